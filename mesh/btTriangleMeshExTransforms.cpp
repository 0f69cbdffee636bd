// Measuring and fitting: bounding box, translate, scale, rotate, scale-to.
#include <cfloat>

#include "mesh/btTriangleMeshEx.h"

namespace {

// Lower limit of an extent used as a divisor (2^-23).
const btScalar kExtentEpsilon = FLT_EPSILON;

// Calls fn(subPart) for every selected sub-part: all when meshIndex < 0,
// else the meshIndex-th of those that own vertices (none when there is no such).
template <typename Parts, typename Fn>
void forEachSelected(Parts& parts, int meshIndex, Fn fn) {
    // Counts the sub-parts with vertices passed so far, so meshIndex is not a position in the
    // array. If the second of three sub-parts has no vertices, meshIndex 1 selects the third.
    int owning = 0;
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].verts.size() == 0) continue;
        if (meshIndex < 0) {
            fn(parts[i]);
        } else if (owning++ == meshIndex) {
            fn(parts[i]);
            return;
        }
    }
}

// Hands op each stored vertex of the selection once, by reference, so op changes the mesh in
// place. A vertex shared by several triangles is therefore not transformed twice.
template <typename Op>
void forEachVertex(btAlignedObjectArray<btMeshSubPart>& parts, int meshIndex, Op op) {
    forEachSelected(parts, meshIndex, [&](btMeshSubPart& part) {
        for (int k = 0; k < part.verts.size(); ++k) op(part.verts[k]);
    });
}

// Keeps the divisions below finite for a flat mesh: extent 0 and size 2 give a factor of 2 / 2^-23
// = 16777216, which leaves coordinates at 0 where they are. A NaN extent fails the comparison and
// also yields the limit.
btScalar atLeastEpsilon(btScalar extent) { return extent > kExtentEpsilon ? extent : kExtentEpsilon; }

// Scales uniformly so that the extent along axis becomes size.
btVector3 scaleExtentTo(btTriangleMeshEx& mesh, btScalar size, int axis, int meshIndex) {
    // An extent of 4 and a size of 2 give f = 0.5 for all three axes, which keeps the proportions.
    // Measuring and scaling must use the same meshIndex.
    const btScalar f = size / atLeastEpsilon(mesh.getExtents(meshIndex)[axis]);
    const btVector3 s(f, f, f);
    mesh.scale(s, meshIndex);
    return s;
}

}  // namespace

// Returns half the size of the box around the selection and, if center is not null, stores its
// midpoint there. Both are zero when no vertex is selected.
btVector3 btTriangleMeshEx::getAabb(int meshIndex, btVector3* center) const {
    bool any = false;
    btVector3 lo(0, 0, 0), hi(0, 0, 0);
    forEachSelected(meshSubParts, meshIndex, [&](const btMeshSubPart& part) {
        for (int k = 0; k < part.verts.size(); ++k) {
            const btVector3& v = part.verts[k];
            // The first vertex starts both corners. Starting from zero would stretch the box to
            // the origin: x values from 2 to 6 must give half extent 2 and centre 4.
            if (!any) {
                lo = hi = v;
                any = true;
            } else {
                lo.setMin(v);
                hi.setMax(v);
            }
        }
    });
    const btVector3 halfExtents = any ? btVector3((hi - lo) * btScalar(0.5)) : btVector3(0, 0, 0);
    if (center) *center = any ? btVector3((lo + hi) * btScalar(0.5)) : btVector3(0, 0, 0);
    // Rebuilding the vector from x, y and z sets its unused fourth component to 0, since the
    // minimum and maximum above also cover that component.
    return btVector3(halfExtents.x(), halfExtents.y(), halfExtents.z());
}

btVector3 btTriangleMeshEx::getHalfExtents(int meshIndex) const { return getAabb(meshIndex); }

btVector3 btTriangleMeshEx::getExtents(int meshIndex) const { return getAabb(meshIndex) * btScalar(2); }

btVector3 btTriangleMeshEx::getCenter(int meshIndex) const {
    btVector3 center;
    getAabb(meshIndex, &center);
    return btVector3(center.x(), center.y(), center.z());
}

void btTriangleMeshEx::translate(const btVector3& t, int meshIndex) {
    forEachVertex(meshSubParts, meshIndex, [&](btVector3& v) { v += t; });
}

// Scales about the origin, not the mesh's centre, so a mesh that lies off the origin also moves.
// An odd number of negative factors mirrors it and reverses the winding of its triangles.
void btTriangleMeshEx::scale(const btVector3& s, int meshIndex) {
    forEachVertex(meshSubParts, meshIndex, [&](btVector3& v) { v *= s; });
}

void btTriangleMeshEx::rotate(const btMatrix3x3& basis, int meshIndex) {
    forEachVertex(meshSubParts, meshIndex, [&](btVector3& v) {
        v = basis * v;
        v.setW(0);
    });
}

void btTriangleMeshEx::rotate(const btQuaternion& q, int meshIndex) {
    // btMatrix3x3(q) divides by |q|^2: the zero quaternion would turn every
    // vertex into NaN.
    if (q.length2() == btScalar(0)) return;
    // Because of that division the quaternion need not have unit length: its multiples give the
    // same rotation.
    rotate(btMatrix3x3(q), meshIndex);
}

void btTriangleMeshEx::transform(const btTransform& t, int meshIndex) {
    const btMatrix3x3& basis = t.getBasis();
    const btVector3& origin = t.getOrigin();
    forEachVertex(meshSubParts, meshIndex, [&](btVector3& v) {
        // The basis is applied first and the origin added after, so the translation itself is not
        // rotated.
        v = basis * v + origin;
        v.setW(0);
    });
}

// Returns the centre from before the move; translating the same selection by it puts the mesh
// back, up to rounding.
btVector3 btTriangleMeshEx::centerAtOrigin(int meshIndex) {
    const btVector3 center = getCenter(meshIndex);
    translate(-center, meshIndex);
    return center;
}

btVector3 btTriangleMeshEx::scaleToWidth(btScalar width, int meshIndex) {
    return scaleExtentTo(*this, width, 0, meshIndex);
}

btVector3 btTriangleMeshEx::scaleToHeight(btScalar height, int meshIndex) {
    return scaleExtentTo(*this, height, 1, meshIndex);
}

btVector3 btTriangleMeshEx::scaleToDepth(btScalar depth, int meshIndex) {
    return scaleExtentTo(*this, depth, 2, meshIndex);
}

// Each axis gets its own factor, so proportions may change: extents (2, 4, 1) fitted to (1, 1, 1)
// give (0.5, 0.25, 1). The factors are returned.
btVector3 btTriangleMeshEx::scaleToSize(const btVector3& size, int meshIndex) {
    const btVector3 e = getExtents(meshIndex);
    const btVector3 s(size.x() / atLeastEpsilon(e.x()), size.y() / atLeastEpsilon(e.y()),
                      size.z() / atLeastEpsilon(e.z()));
    scale(s, meshIndex);
    return s;
}

// Works like scaleToSize but divides half by half, so the lower limit applies to the half extent
// here.
btVector3 btTriangleMeshEx::scaleToHalfSize(const btVector3& halfSize, int meshIndex) {
    const btVector3 h = getHalfExtents(meshIndex);
    const btVector3 s(halfSize.x() / atLeastEpsilon(h.x()), halfSize.y() / atLeastEpsilon(h.y()),
                      halfSize.z() / atLeastEpsilon(h.z()));
    scale(s, meshIndex);
    return s;
}
