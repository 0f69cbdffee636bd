#pragma once
// A textured, multi-material triangle model as it is written to OBJ/MTL:
// positions and texture coordinates indexed separately, triangles grouped by
// material in the order the materials were added (that order is the order of
// the `usemtl` groups, which the scene relies on for repainting).
#include <string>
#include <vector>

#include "Geometry.h"

namespace mediagen {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

struct Material {
    std::string name;
    Rgb ambient{0.2, 0.2, 0.2};
    Rgb diffuse{0.8, 0.8, 0.8};
    Rgb specular{0, 0, 0};
    double shininess = 0;    // MTL Ns, 0..1000 (the reader divides by 1000)
    double alpha = 1;        // MTL d
    std::string diffuseMap;  // texture file next to the MTL; empty = none
};

// One corner of a triangle: a position index and an optional texture index.
struct Corner {
    int v = -1;
    int t = -1;
};

struct Triangle {
    Corner c[3];
};

class Model {
public:
    explicit Model(std::string name) : name(std::move(name)) {}

    // Returns the material's index; triangles of it form one `usemtl` group.
    int addMaterial(const Material& material);

    int addPosition(Vec3 p);
    int addTexcoord(Vec2 t);

    // Appends a triangle wound counter-clockwise when seen from the side
    // `outward` points to, so its normal faces out of the solid. Triangles
    // whose area is (nearly) zero are dropped: they add nothing and upset
    // normal computation and the convex decomposition.
    void addTriangle(int material, Corner a, Corner b, Corner c, Vec3 outward);

    // Moves every position (used to turn a whole model, e.g. front to -z).
    void transform(const Xform& xf);

    const std::string name;
    std::vector<Material> materials;
    std::vector<Vec3> positions;
    std::vector<Vec2> texcoords;
    std::vector<std::vector<Triangle>> groups;  // by material index
    int droppedTriangles = 0;
};

}  // namespace mediagen
