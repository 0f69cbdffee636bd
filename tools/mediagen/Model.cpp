/*
 * Grows a model by appending, with each add call returning the index that later calls refer to.
 * Materials and positions must therefore exist before the triangles that use them, and indices
 * stay valid because nothing is removed or reordered here.
 */
#include "Model.h"

#include <stdexcept>

namespace mediagen {

int Model::addMaterial(const Material& material) {
    for (const Material& m : materials) {
        if (m.name == material.name) throw std::logic_error("duplicate material " + material.name);
    }
    materials.push_back(material);
    // Keeps groups parallel to materials, so one index serves both.
    groups.emplace_back();
    return static_cast<int>(materials.size()) - 1;
}

int Model::addPosition(Vec3 p) {
    positions.push_back(p);
    return static_cast<int>(positions.size()) - 1;
}

int Model::addTexcoord(Vec2 t) {
    texcoords.push_back(t);
    return static_cast<int>(texcoords.size()) - 1;
}

void Model::addTriangle(int material, Corner a, Corner b, Corner c, Vec3 outward) {
    if (material < 0 || material >= static_cast<int>(groups.size())) throw std::logic_error("bad material index");
    // The checked access throws std::out_of_range for a corner left at its default index of -1.
    const Vec3 pa = positions.at(a.v), pb = positions.at(b.v), pc = positions.at(c.v);
    Vec3 n = cross(pb - pa, pc - pa);
    // Areas below 1e-5 square units vanish once coordinates are written with
    // four decimals.
    if (length(n) < 2e-5) {
        ++droppedTriangles;
        return;
    }
    if (dot(n, outward) < 0) std::swap(b, c);
    groups[material].push_back(Triangle{{a, b, c}});
}

void Model::transform(const Xform& xf) {
    for (Vec3& p : positions) p = xf.point(p);
    // A negative determinant means a mirroring, which turns counter-clockwise triangles clockwise;
    // swapping two corners restores the outward winding.
    if (xf.basis.determinant() < 0) {
        for (auto& group : groups) {
            for (Triangle& t : group) std::swap(t.c[1], t.c[2]);
        }
    }
}

}  // namespace mediagen
