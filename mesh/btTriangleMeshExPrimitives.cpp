// The primitive meshes: a box, a textured rectangle and a cylinder.
#include "mesh/btTriangleMeshEx.h"

#include <cmath>

namespace {

// Corners (uLow, vLow), (uHigh, vLow), (uHigh, vHigh), (uLow, vHigh): the
// texture repeats `repeat` times around the centre 0.5 + offset.
void addQuadTexcoords(btMeshSubPart& part, btScalar repeatU, btScalar repeatV, btScalar offsetU, btScalar offsetV) {
    // With repeat 1 and offset 0 the range is 0 to 1. With repeatU 2 it is 0.5 - 1 = -0.5 to 0.5 +
    // 1 = 1.5, and an offsetU of 0.25 moves that to -0.25 to 1.75. A negative repeat swaps low and
    // high, which mirrors the texture.
    const float uLow = float(offsetU + 0.5f - repeatU * 0.5f), uHigh = float(offsetU + 0.5f + repeatU * 0.5f);
    const float vLow = float(offsetV + 0.5f - repeatV * 0.5f), vHigh = float(offsetV + 0.5f + repeatV * 0.5f);
    part.texcoords.push_back(btMeshTexcoord{uLow, vLow});
    part.texcoords.push_back(btMeshTexcoord{uHigh, vLow});
    part.texcoords.push_back(btMeshTexcoord{uHigh, vHigh});
    part.texcoords.push_back(btMeshTexcoord{uLow, vHigh});
}

// Splits the quad along its a-c diagonal into the triangles a, b, c and c, d, a. Both keep the
// winding of a, b, c, d, so the order in which a caller passes the corners decides which side is
// the front.
void addQuad(btAlignedObjectArray<int>& inds, int a, int b, int c, int d) {
    inds.push_back(a);
    inds.push_back(b);
    inds.push_back(c);
    inds.push_back(c);
    inds.push_back(d);
    inds.push_back(a);
}

void setCorners(btVector3* v, const btVector3& c0, const btVector3& c1, const btVector3& c2, const btVector3& c3) {
    v[0] = c0;
    v[1] = c1;
    v[2] = c2;
    v[3] = c3;
}

}  // namespace

// Appends one sub-part holding the first faceCount faces of the table below, so 5 gives a box
// without its -z side. When it returns false the mesh is unchanged.
bool btTriangleMeshEx::addBox(const btVector3& halfExtents, bool withTexcoords, btScalar repeatU, btScalar repeatV,
                              btScalar offsetU, btScalar offsetV, int faceCount) {
    // The cast keeps the low 16 bits: 65536 becomes 0 and is refused, while -1 becomes 65535 and
    // is then cut to all 6 faces.
    int n = static_cast<unsigned short>(faceCount);
    if (n == 0) return false;
    if (n > 6) n = 6;

    // The size is read before expand, so index is the new sub-part's own position. The reference
    // points into the array's storage: adding another sub-part while it is in use could move that
    // storage.
    const int index = meshSubParts.size();
    btMeshSubPart& part = meshSubParts.expand();
    part.vertsSubmesh = index;
    if (withTexcoords) part.texcoordsSubmesh = index;

    const btScalar hx = halfExtents.x(), hy = halfExtents.y(), hz = halfExtents.z();
    // Corners 0 to 3 go around the top and corner i + 4 lies directly below corner i. The face
    // table refers to these positions, so the order of the pushes must not change.
    part.verts.reserve(8);
    part.verts.push_back(btVector3(-hx, hy, hz));
    part.verts.push_back(btVector3(hx, hy, hz));
    part.verts.push_back(btVector3(hx, hy, -hz));
    part.verts.push_back(btVector3(-hx, hy, -hz));
    part.verts.push_back(btVector3(-hx, -hy, hz));
    part.verts.push_back(btVector3(hx, -hy, hz));
    part.verts.push_back(btVector3(hx, -hy, -hz));
    part.verts.push_back(btVector3(-hx, -hy, -hz));
    // The faces share four texture corners but need an index list of their own, because a box
    // corner has a different place in each quad: vertex 0 is the first corner of +y, the third of
    // -x and the fourth of +z.
    if (withTexcoords) addQuadTexcoords(part, repeatU, repeatV, offsetU, offsetV);

    // +y, -x, +x, -y, +z, -z; each quad's corners run counter-clockwise seen
    // from outside.
    static const int faces[6][4] = {{0, 1, 2, 3}, {7, 4, 0, 3}, {5, 6, 2, 1}, {7, 6, 5, 4}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    part.inds.reserve(6 * n);
    if (withTexcoords) part.texcoordInds.reserve(6 * n);
    for (int f = 0; f < n; ++f) {
        addQuad(part.inds, faces[f][0], faces[f][1], faces[f][2], faces[f][3]);
        if (withTexcoords) addQuad(part.texcoordInds, 0, 1, 2, 3);
    }
    meshInterfaceDirty = true;
    return true;
}

// Appends a rectangle through the origin that measures 2a by 2b, since a and b are half sizes. The
// corner order chosen by axisCode sets both the winding and the way the texture lies.
bool btTriangleMeshEx::addPlane(int axisCode, btScalar a, btScalar b, btScalar repeatU, btScalar repeatV,
                                btScalar offsetU, btScalar offsetV, bool doubleSided) {
    const int index = meshSubParts.size();
    btMeshSubPart& part = meshSubParts.expand();
    part.vertsSubmesh = index;
    part.texcoordsSubmesh = index;
    // One index list serves both arrays because vertices and texture corners are pushed in the
    // same order, four of each. Changing one order means changing the other.
    part.useIndsAsTexcoordInds = true;

    btVector3 v[4];
    switch (axisCode) {
        case 1:
            setCorners(v, btVector3(0, -b, -a), btVector3(0, -b, a), btVector3(0, b, a), btVector3(0, b, -a));
            break;
        case -1:
            setCorners(v, btVector3(0, -b, a), btVector3(0, -b, -a), btVector3(0, b, -a), btVector3(0, b, a));
            break;
        case -2:
            setCorners(v, btVector3(a, 0, b), btVector3(-a, 0, b), btVector3(-a, 0, -b), btVector3(a, 0, -b));
            break;
        case 3:
            setCorners(v, btVector3(-a, -b, 0), btVector3(a, -b, 0), btVector3(a, b, 0), btVector3(-a, b, 0));
            break;
        case -3:
            setCorners(v, btVector3(a, -b, 0), btVector3(-a, -b, 0), btVector3(-a, b, 0), btVector3(a, b, 0));
            break;
        default:  // 2 and every code not listed: the y = 0 plane facing +y
            setCorners(v, btVector3(-a, 0, b), btVector3(a, 0, b), btVector3(a, 0, -b), btVector3(-a, 0, -b));
            break;
    }
    for (const btVector3& p : v) part.verts.push_back(p);
    addQuadTexcoords(part, repeatU, repeatV, offsetU, offsetV);
    addQuad(part.inds, 0, 1, 2, 3);
    // The back reuses the four vertices in reverse order, as triangles 0, 3, 2 and 2, 1, 0. It
    // shares the texture corners too, so the image appears mirrored from behind.
    if (doubleSided) addQuad(part.inds, 0, 3, 2, 1);
    meshInterfaceDirty = true;
    return true;
}

// Builds a closed cylinder around the x axis, centred at the origin and without texture
// coordinates. Fewer than 3 segments are raised to 3, the smallest number that encloses a volume.
bool btTriangleMeshEx::addCylinderX(btScalar radius, btScalar halfWidth, int segments) {
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes,
    // before a sub-part is added.
    if (!(radius > 0) || !(halfWidth > 0)) return false;
    if (segments < 3) segments = 3;
    const int index = meshSubParts.size();
    btMeshSubPart& part = meshSubParts.expand();
    part.vertsSubmesh = index;
    // Rings at -x (0 .. n-1) and +x (n .. 2n-1), then the two cap centres.
    part.verts.reserve(2 * segments + 2);
    for (int side = 0; side < 2; ++side) {
        const btScalar x = side == 0 ? -halfWidth : halfWidth;
        for (int i = 0; i < segments; ++i) {
            // Angle 0 lies on +y and the ring turns towards +z. The full turn is not stored as a
            // second copy of the first vertex.
            const btScalar angle = SIMD_2_PI * btScalar(i) / btScalar(segments);
            part.verts.push_back(btVector3(x, radius * std::cos(angle), radius * std::sin(angle)));
        }
    }
    // With 3 segments the rings fill 0 to 5, so the centres are 6 and 7. They must be pushed in
    // this order, right after the rings.
    const int left = 2 * segments, right = 2 * segments + 1;
    part.verts.push_back(btVector3(-halfWidth, 0, 0));
    part.verts.push_back(btVector3(halfWidth, 0, 0));
    // Counter-clockwise seen from outside.
    for (int i = 0; i < segments; ++i) {
        // The remainder joins the last segment to the first: with 8 segments, i = 7 gives j = 0.
        // Each pass adds 12 indices, two triangles for the side and one for each cap.
        const int j = (i + 1) % segments;
        addQuad(part.inds, i, j, segments + j, segments + i);
        const int rightCap[3] = {right, segments + i, segments + j};
        const int leftCap[3] = {left, j, i};
        for (int k : rightCap) part.inds.push_back(k);
        for (int k : leftCap) part.inds.push_back(k);
    }
    meshInterfaceDirty = true;
    return true;
}
