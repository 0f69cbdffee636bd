/*
 * Checks the shapes btTriangleMeshEx builds itself: boxes, axis-aligned planes and a cylinder
 * along x. The tests add a shape to a mesh, then read the new sub-part's vertices, indices and
 * texture coordinates straight from meshSubParts. Facing is worked out from the index order
 * through a triangle normal or a signed volume, so a reversed winding fails even when every corner
 * is in place. Two side effects are checked as well: an accepted shape sets meshInterfaceDirty,
 * and a refused one adds no sub-part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "mesh/btTriangleMeshEx.h"
#include "support/PhysicsWorld.h"

namespace {

// Normal of triangle t, as the drawing computes it: (V2 - V1) x (V0 - V1).
btVector3 triangleNormal(const btMeshSubPart& p, int t) {
    // Triangle t takes three consecutive indices starting at 3 * t, so t must be below inds.size()
    // / 3. Swapping two of them flips the result, which is how the tests tell the front of a face
    // from its back.
    const btVector3& v0 = p.verts[p.inds[3 * t]];
    const btVector3& v1 = p.verts[p.inds[3 * t + 1]];
    const btVector3& v2 = p.verts[p.inds[3 * t + 2]];
    return (v2 - v1).cross(v0 - v1).normalized();
}

void expectTexcoord(const btMeshTexcoord& t, float u, float v) {
    EXPECT_FLOAT_EQ(t.u, u);
    EXPECT_FLOAT_EQ(t.v, v);
}

TEST(btTriangleMeshExPrimitives, BoxGeometryAndTexcoords) {
    btTriangleMeshEx mesh;
    mesh.addBox(btVector3(9, 9, 9));  // the new box goes after an existing sub-part
    // Cleared so that the flag seen after the second addBox comes from that call and not from the
    // first.
    mesh.meshInterfaceDirty = false;
    // The vector holds half extents, and its three different values make a swapped axis visible in
    // the corner list below.
    ASSERT_TRUE(mesh.addBox(btVector3(1, 2, 3), true, 1, 1, 0, 0, 6));
    EXPECT_TRUE(mesh.meshInterfaceDirty);
    ASSERT_EQ(mesh.meshSubParts.size(), 2);
    const btMeshSubPart& p = mesh.meshSubParts[1];
    // The box names its own index as the source of its vertices and texcoords. A fixed 0 would
    // give it the corners of the first box.
    EXPECT_EQ(p.vertsSubmesh, 1);
    EXPECT_EQ(p.texcoordsSubmesh, 1);
    // Three faces share each corner but need different texcoords there, so the vertex indices
    // can't serve for both. Corner 0, for example, takes texcoord 0 on the top face, 2 on the -x
    // face and 3 on the +z face.
    EXPECT_FALSE(p.useIndsAsTexcoordInds);
    ASSERT_EQ(p.verts.size(), 8);
    EXPECT_EQ(p.inds.size(), 36);
    ASSERT_EQ(p.texcoordInds.size(), 36);
    // Corners 0 to 3 go round the top (y = +2) and 4 to 7 repeat the same x and z values at the
    // bottom.
    const btVector3 corners[8] = {btVector3(-1, 2, 3),  btVector3(1, 2, 3),   btVector3(1, 2, -3),
                                  btVector3(-1, 2, -3), btVector3(-1, -2, 3), btVector3(1, -2, 3),
                                  btVector3(1, -2, -3), btVector3(-1, -2, -3)};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.verts[i], corners[i]) << "vertex " << i;
    ASSERT_EQ(p.texcoords.size(), 4);
    expectTexcoord(p.texcoords[0], 0, 0);
    expectTexcoord(p.texcoords[1], 1, 0);
    expectTexcoord(p.texcoords[2], 1, 1);
    expectTexcoord(p.texcoords[3], 0, 1);
    const int texInds[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 36; ++i) EXPECT_EQ(p.texcoordInds[i], texInds[i % 6]) << "entry " << i;

    // Each row lists a face's four corners in order, split below into triangles (0, 1, 2) and (2,
    // 3, 0). The order of the rows matters too, because a smaller face count keeps the leading
    // ones.
    const int faceCorners[6][4] = {{0, 1, 2, 3}, {7, 4, 0, 3}, {5, 6, 2, 1}, {7, 6, 5, 4}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    const btVector3 outward[6] = {btVector3(0, 1, 0),  btVector3(-1, 0, 0), btVector3(1, 0, 0),
                                  btVector3(0, -1, 0), btVector3(0, 0, 1),  btVector3(0, 0, -1)};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const int* c = faceCorners[f];
        const int expected[6] = {c[0], c[1], c[2], c[2], c[3], c[0]};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(p.inds[6 * f + k], expected[k]);
        EXPECT_NEAR_VEC(triangleNormal(p, 2 * f), outward[f], 1e-6);
        EXPECT_NEAR_VEC(triangleNormal(p, 2 * f + 1), outward[f], 1e-6);
    }
}

TEST(btTriangleMeshExPrimitives, BoxTexcoordRepeatAndOffset) {
    btTriangleMeshEx mesh;
    // The texture range is centred on 0.5 and then shifted by the offset: low = 0.5 - repeat / 2 +
    // offset, high = 0.5 + repeat / 2 + offset. Repeat 2 in u gives -0.5 to 1.5, while repeat 1 in
    // v stays at 0 to 1.
    ASSERT_TRUE(mesh.addBox(btVector3(1, 1, 1), true, 2, 1, 0, 0, 6));
    const btMeshSubPart& p = mesh.meshSubParts[0];
    expectTexcoord(p.texcoords[0], -0.5f, 0);
    expectTexcoord(p.texcoords[2], 1.5f, 1);

    // In v, repeat 3 and offset -1 give 0.5 - 1.5 - 1 = -2 and 0.5 + 1.5 - 1 = 1.
    ASSERT_TRUE(mesh.addBox(btVector3(1, 1, 1), true, 1, 3, 0.25f, -1, 6));
    const btMeshSubPart& q = mesh.meshSubParts[1];
    expectTexcoord(q.texcoords[0], 0.25f, -2);
    expectTexcoord(q.texcoords[1], 1.25f, -2);
    expectTexcoord(q.texcoords[2], 1.25f, 1);
    expectTexcoord(q.texcoords[3], 0.25f, 1);
}

TEST(btTriangleMeshExPrimitives, BoxWithoutTexcoords) {
    btTriangleMeshEx mesh;
    ASSERT_TRUE(mesh.addBox(btVector3(1, 1, 1)));
    const btMeshSubPart& p = mesh.meshSubParts[0];
    EXPECT_EQ(p.vertsSubmesh, 0);
    // Without texcoords the source is -1, not the sub-part's own index as it is for the vertices.
    EXPECT_EQ(p.texcoordsSubmesh, -1);
    EXPECT_EQ(p.texcoords.size(), 0);
    EXPECT_EQ(p.texcoordInds.size(), 0);
    EXPECT_EQ(p.inds.size(), 36);
}

// One row of the table: the count passed to addBox, whether a box is added, and the resulting
// index count at six per face.
struct FaceCountCase {
    int faceCount;
    bool added;
    int indices;
};

TEST(btTriangleMeshExPrimitives, BoxFaceCountTable) {
    // The low 16 bits are taken as an unsigned number and capped at 6. So -1 becomes 65535 and
    // gives a full box, 65536 becomes 0 and is refused, and 65539 becomes 3, which gives 3 * 6 =
    // 18 indices.
    const FaceCountCase cases[] = {
        {0, false, 0}, {1, true, 6},   {3, true, 18},     {6, true, 36},
        {7, true, 36}, {-1, true, 36}, {65536, false, 0}, {65539, true, 18},  // read as 16 bits
    };
    for (const FaceCountCase& c : cases) {
        SCOPED_TRACE(c.faceCount);
        btTriangleMeshEx mesh;
        EXPECT_EQ(mesh.addBox(btVector3(1, 1, 1), true, 1, 1, 0, 0, c.faceCount), c.added);
        EXPECT_EQ(mesh.meshSubParts.size(), c.added ? 1 : 0);
        EXPECT_EQ(mesh.meshInterfaceDirty, c.added);
        if (c.added) {
            EXPECT_EQ(mesh.meshSubParts[0].inds.size(), c.indices);
            EXPECT_EQ(mesh.meshSubParts[0].texcoordInds.size(), c.indices);
        }
    }
}

TEST(btTriangleMeshExPrimitives, ThreeFacesAreTopAndTheTwoXSides) {
    btTriangleMeshEx mesh;
    ASSERT_TRUE(mesh.addBox(btVector3(1, 1, 15), false, 1, 1, 0, 0, 3));
    const btMeshSubPart& p = mesh.meshSubParts[0];
    // Each face has two triangles, so triangles 0, 2 and 4 are the first ones of faces 0, 1 and 2.
    EXPECT_NEAR_VEC(triangleNormal(p, 0), btVector3(0, 1, 0), 1e-6);
    EXPECT_NEAR_VEC(triangleNormal(p, 2), btVector3(-1, 0, 0), 1e-6);
    EXPECT_NEAR_VEC(triangleNormal(p, 4), btVector3(1, 0, 0), 1e-6);
}

struct PlaneCase {
    int axisCode;
    btVector3 v[4];
    btVector3 normal;
};

// The x planes wind the other way round from the y and z ones: code 1 faces -x.
TEST(btTriangleMeshExPrimitives, PlaneAxisCodeTable) {
    const btScalar a = 2, b = 3;
    // For the x codes a runs along z and b along y, for the y codes a is x and b is z, and for the
    // z codes a is x and b is y. Unequal a and b expose a mix-up. A negative code mirrors the
    // corners to turn the normal round, and the unknown codes 0 and 17 give the same plane as code
    // 2.
    const PlaneCase cases[] = {
        {1, {btVector3(0, -b, -a), btVector3(0, -b, a), btVector3(0, b, a), btVector3(0, b, -a)}, btVector3(-1, 0, 0)},
        {-1, {btVector3(0, -b, a), btVector3(0, -b, -a), btVector3(0, b, -a), btVector3(0, b, a)}, btVector3(1, 0, 0)},
        {2, {btVector3(-a, 0, b), btVector3(a, 0, b), btVector3(a, 0, -b), btVector3(-a, 0, -b)}, btVector3(0, 1, 0)},
        {-2, {btVector3(a, 0, b), btVector3(-a, 0, b), btVector3(-a, 0, -b), btVector3(a, 0, -b)}, btVector3(0, -1, 0)},
        {3, {btVector3(-a, -b, 0), btVector3(a, -b, 0), btVector3(a, b, 0), btVector3(-a, b, 0)}, btVector3(0, 0, 1)},
        {-3, {btVector3(a, -b, 0), btVector3(-a, -b, 0), btVector3(-a, b, 0), btVector3(a, b, 0)}, btVector3(0, 0, -1)},
        {0, {btVector3(-a, 0, b), btVector3(a, 0, b), btVector3(a, 0, -b), btVector3(-a, 0, -b)}, btVector3(0, 1, 0)},
        {17, {btVector3(-a, 0, b), btVector3(a, 0, b), btVector3(a, 0, -b), btVector3(-a, 0, -b)}, btVector3(0, 1, 0)},
    };
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(c.axisCode);
        btTriangleMeshEx mesh;
        ASSERT_TRUE(mesh.addPlane(c.axisCode, a, b, 1, 1, 0, 0));
        EXPECT_TRUE(mesh.meshInterfaceDirty);
        const btMeshSubPart& p = mesh.meshSubParts[0];
        EXPECT_EQ(p.vertsSubmesh, 0);
        EXPECT_EQ(p.texcoordsSubmesh, 0);
        // Four corners pair one to one with four texcoords, so the vertex indices can serve for
        // both, unlike in a box.
        EXPECT_TRUE(p.useIndsAsTexcoordInds);
        ASSERT_EQ(p.verts.size(), 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.verts[i], c.v[i]) << "vertex " << i;
        ASSERT_EQ(p.inds.size(), 6);
        const int inds[6] = {0, 1, 2, 2, 3, 0};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(p.inds[i], inds[i]);
        EXPECT_NEAR_VEC(triangleNormal(p, 0), c.normal, 1e-6);
        EXPECT_NEAR_VEC(triangleNormal(p, 1), c.normal, 1e-6);
    }
}

TEST(btTriangleMeshExPrimitives, GroundPlane) {
    btTriangleMeshEx mesh;
    // Repeat 250 centred on 0.5 runs from 0.5 - 125 = -124.5 to 0.5 + 125 = 125.5.
    ASSERT_TRUE(mesh.addPlane(2, 1000, 1000, 250, 250, 0, 0));
    const btMeshSubPart& p = mesh.meshSubParts[0];
    btVector3 center;
    EXPECT_EQ(mesh.getAabb(-1, &center), btVector3(1000, 0, 1000));
    EXPECT_EQ(center, btVector3(0, 0, 0));
    ASSERT_EQ(p.texcoords.size(), 4);
    expectTexcoord(p.texcoords[0], -124.5f, -124.5f);
    expectTexcoord(p.texcoords[1], 125.5f, -124.5f);
    expectTexcoord(p.texcoords[2], 125.5f, 125.5f);
    expectTexcoord(p.texcoords[3], -124.5f, 125.5f);
}

TEST(btTriangleMeshExPrimitives, DoubleSidedPlaneAddsBackFaces) {
    btTriangleMeshEx mesh;
    ASSERT_TRUE(mesh.addPlane(2, 1, 1, 1, 1, 0, 0, true));
    const btMeshSubPart& p = mesh.meshSubParts[0];
    ASSERT_EQ(p.inds.size(), 12);
    EXPECT_NEAR_VEC(triangleNormal(p, 0), btVector3(0, 1, 0), 1e-6);
    // The back faces follow the two front triangles, so triangles 2 and 3 must point down.
    EXPECT_NEAR_VEC(triangleNormal(p, 2), btVector3(0, -1, 0), 1e-6);
    EXPECT_NEAR_VEC(triangleNormal(p, 3), btVector3(0, -1, 0), 1e-6);
}

}  // namespace

// The stand-in wheel: a closed cylinder along x whose faces all point
// outwards, so that it draws lit and gives a convex shape of the right size.
TEST(btTriangleMeshExPrimitives, CylinderAlongXIsClosedAndFacesOutwards) {
    const int segmentCounts[] = {3, 8, 24};
    for (int n : segmentCounts) {
        SCOPED_TRACE(n);
        btTriangleMeshEx mesh;
        mesh.meshInterfaceDirty = false;
        ASSERT_TRUE(mesh.addCylinderX(0.5f, 0.15f, n));
        EXPECT_TRUE(mesh.meshInterfaceDirty);
        ASSERT_EQ(mesh.meshSubParts.size(), 1);
        const btMeshSubPart& part = mesh.meshSubParts[0];
        EXPECT_EQ(part.vertsSubmesh, 0);
        // Two triangles per side and n per end cap make 4 * n triangles, which is 96 indices for n
        // = 8.
        EXPECT_EQ(part.inds.size(), 3 * 4 * n);
        const btVector3 extents = mesh.getExtents();
        EXPECT_NEAR(extents.x(), 0.3f, 1e-5f);
        // With a multiple of four sides the rim reaches the full diameter
        // on both axes across the axle (the builder reads the radius from z).
        if (n % 4 == 0) {
            EXPECT_NEAR(extents.y(), 1.0f, 1e-5f);
            EXPECT_NEAR(extents.z(), 1.0f, 1e-5f);
        }
        EXPECT_LE(extents.y(), 1.0f + 1e-5f);
        EXPECT_LE(extents.z(), 1.0f + 1e-5f);
        // Closed and consistently wound: every directed edge appears once and
        // its reverse once; the signed volume is then the polygon prism's.
        std::map<std::pair<int, int>, int> edges;
        double volume = 0;
        for (int t = 0; t < part.inds.size(); t += 3) {
            const int a = part.inds[t], b = part.inds[t + 1], c = part.inds[t + 2];
            ++edges[{a, b}];
            ++edges[{b, c}];
            ++edges[{c, a}];
            // Each triangle adds the signed volume of the tetrahedron it forms with the origin.
            // The sum is positive when the faces wind outwards and turns negative if all of them
            // are reversed.
            volume += part.verts[a].dot(part.verts[b].cross(part.verts[c])) / 6.0;
        }
        for (const auto& edge : edges) {
            EXPECT_EQ(edge.second, 1);
            EXPECT_EQ(edges.count({edge.first.second, edge.first.first}), 1u);
        }
        // The end is a regular n-gon of area n / 2 * r^2 * sin(2 * pi / n) with r^2 = 0.25, times
        // the length 0.3. For n = 8 that is about 0.7071 * 0.3 = 0.2121, less than the round
        // cylinder's 0.2356.
        const double prism = 0.5 * n * 0.25 * std::sin(2 * M_PI / n) * 0.3;
        EXPECT_NEAR(volume, prism, 1e-5);
    }
    btTriangleMeshEx none;
    EXPECT_FALSE(none.addCylinderX(0, 1));
    EXPECT_FALSE(none.addCylinderX(1, -1));
    // NaN makes every ordered comparison false, so a check written as "radius <= 0" would let it
    // through.
    EXPECT_FALSE(none.addCylinderX(std::numeric_limits<btScalar>::quiet_NaN(), 1));
    EXPECT_EQ(none.meshSubParts.size(), 0);
}
