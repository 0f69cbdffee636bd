/*
 * Covers measuring and moving vertices in place: bounds, translation, scaling, rotation, centring
 * and fitting to a target size. Small hand-built meshes mix sub-parts that own vertices with ones
 * that refer to another's, because the selector argument counts owners and not positions in
 * meshSubParts. The expected numbers follow from the vertices by hand, and many are compared
 * exactly. The last test ties this to the collision view, whose pointers must stay good while
 * vertices change in place.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "mesh/btTriangleMeshEx.h"
#include "support/PhysicsWorld.h"

namespace {

void addOwner(btTriangleMeshEx& mesh, const std::vector<btVector3>& verts) {
    // The size before the push is the index the new sub-part will get, so it names itself as its
    // vertex source.
    btMeshSubPart p(mesh.meshSubParts.size(), -1, false);
    for (const btVector3& v : verts) p.verts.push_back(v);
    mesh.meshSubParts.push_back(p);
}

void addReferrer(btTriangleMeshEx& mesh, int to) { mesh.meshSubParts.push_back(btMeshSubPart(to, -1, false)); }

// Sub-parts 0 and 2 own vertices, 1 refers to 0.
btTriangleMeshEx threePartMesh() {
    btTriangleMeshEx mesh;
    addOwner(mesh, {btVector3(-1, 0, 0), btVector3(3, 2, 0)});
    addReferrer(mesh, 0);
    addOwner(mesh, {btVector3(10, 10, 10), btVector3(12, 14, 18)});
    return mesh;
}

TEST(btTriangleMeshExTransforms, AabbOfAllSubParts) {
    btTriangleMeshEx mesh;
    addOwner(mesh, {btVector3(-1, 0, 0), btVector3(3, 2, 0)});
    btVector3 center;
    EXPECT_EQ(mesh.getAabb(-1, &center), btVector3(2, 1, 0));
    EXPECT_EQ(center, btVector3(1, 1, 0));
    EXPECT_EQ(mesh.getHalfExtents(-1), btVector3(2, 1, 0));
    EXPECT_EQ(mesh.getExtents(-1), btVector3(4, 2, 0));
    EXPECT_EQ(mesh.getCenter(-1), btVector3(1, 1, 0));
}

// One row: the selector, and the half extents and centre expected for it on threePartMesh.
struct SelectorCase {
    int meshIndex;
    btVector3 halfExtents;
    btVector3 center;
};

TEST(btTriangleMeshExTransforms, SelectorCountsOnlyVertexOwningSubParts) {
    // A negative selector takes all owners: x runs from -1 to 12, giving half extent 6.5 and
    // centre 5.5. There are two owners, so 2 and 5 match nothing and give zeros.
    const SelectorCase cases[] = {
        {-1, btVector3(6.5f, 7, 9), btVector3(5.5f, 7, 9)},
        {-7, btVector3(6.5f, 7, 9), btVector3(5.5f, 7, 9)},
        {0, btVector3(2, 1, 0), btVector3(1, 1, 0)},
        {1, btVector3(1, 2, 4), btVector3(11, 12, 14)},  // sub-part 2: 1 owns nothing
        {2, btVector3(0, 0, 0), btVector3(0, 0, 0)},
        {5, btVector3(0, 0, 0), btVector3(0, 0, 0)},
    };
    const btTriangleMeshEx mesh = threePartMesh();
    for (const SelectorCase& c : cases) {
        SCOPED_TRACE(c.meshIndex);
        // Starts non-zero to show that the centre is written even when the selector matches
        // nothing.
        btVector3 center(9, 9, 9);
        EXPECT_EQ(mesh.getAabb(c.meshIndex, &center), c.halfExtents);
        EXPECT_EQ(center, c.center);
    }
}

TEST(btTriangleMeshExTransforms, SelectorMatchingNothingChangesNothing) {
    btTriangleMeshEx mesh = threePartMesh();
    mesh.translate(btVector3(1, 1, 1), 5);
    // Selector 2 is a valid position in meshSubParts, but there is no third owner, so sub-part 2
    // must keep its vertices.
    mesh.scale(btVector3(3, 3, 3), 2);
    mesh.rotate(btQuaternion(btVector3(0, 1, 0), 1), 5);
    EXPECT_EQ(mesh.meshSubParts[0].verts[0], btVector3(-1, 0, 0));
    EXPECT_EQ(mesh.meshSubParts[2].verts[1], btVector3(12, 14, 18));
}

TEST(btTriangleMeshExTransforms, TranslateAndScaleOnlySelectedSubPart) {
    btTriangleMeshEx mesh = threePartMesh();
    mesh.translate(btVector3(1, 2, 3), 1);
    EXPECT_EQ(mesh.meshSubParts[0].verts[0], btVector3(-1, 0, 0));
    EXPECT_EQ(mesh.meshSubParts[2].verts[0], btVector3(11, 12, 13));
    // Scaling is about the origin, per axis: (3, 2, 0) times (2, 3, 4) is (6, 6, 0).
    mesh.scale(btVector3(2, 3, 4), 0);
    EXPECT_EQ(mesh.meshSubParts[0].verts[1], btVector3(6, 6, 0));
    EXPECT_EQ(mesh.meshSubParts[2].verts[0], btVector3(11, 12, 13));
    mesh.translate(btVector3(-1, -1, -1));
    EXPECT_EQ(mesh.meshSubParts[0].verts[1], btVector3(5, 5, -1));
    EXPECT_EQ(mesh.meshSubParts[2].verts[0], btVector3(10, 11, 12));
}

TEST(btTriangleMeshExTransforms, RotationsMultiplyRowsAndZeroTheFourthComponent) {
    btTriangleMeshEx mesh;
    addOwner(mesh, {btVector3(1, 2, 3)});
    // A stale fourth component would make later exact comparisons fail, since btVector3's ==
    // compares it too.
    mesh.meshSubParts[0].verts[0].setW(7);
    const btMatrix3x3 basis(0, 1, 0, 0, 0, 1, 1, 0, 0);  // rows (0,1,0), (0,0,1), (1,0,0)
    mesh.rotate(basis);
    // Each result component is a row dotted with (1, 2, 3), giving (2, 3, 1). Using the columns
    // instead would give (3, 1, 2).
    EXPECT_EQ(mesh.meshSubParts[0].verts[0], btVector3(2, 3, 1));
    EXPECT_EQ(mesh.meshSubParts[0].verts[0].w(), 0);

    // A non-unit quaternion rotates like the unit one (s = 2 / |q|^2).
    mesh.meshSubParts[0].verts[0] = btVector3(1, 0, 0);
    // Three times a unit quaternion has |q|^2 = 9, so the factor becomes 2 / 9 and the extra
    // length cancels out.
    const btQuaternion q = btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI) * btScalar(3);
    mesh.rotate(q);
    EXPECT_NEAR_VEC(mesh.meshSubParts[0].verts[0], btVector3(0, 1, 0), 1e-6);
    EXPECT_EQ(mesh.meshSubParts[0].verts[0].w(), 0);

    btTransform t(btQuaternion(btVector3(0, 1, 0), SIMD_PI), btVector3(10, 0, 0));
    mesh.meshSubParts[0].verts[0] = btVector3(1, 2, 3);
    mesh.meshSubParts[0].verts[0].setW(5);
    mesh.transform(t);
    // The rotation comes first: half a turn about y takes (1, 2, 3) to (-1, 2, -3), and adding 10
    // to x gives 9. Moving first would end at x = -11.
    EXPECT_NEAR_VEC(mesh.meshSubParts[0].verts[0], btVector3(9, 2, -3), 1e-5);
    EXPECT_EQ(mesh.meshSubParts[0].verts[0].w(), 0);
}

// Guards against the zero quaternion (divided by |q|^2) turning vertices into NaN.
TEST(btTriangleMeshExTransforms, ZeroQuaternionLeavesVerticesUnchanged) {
    btTriangleMeshEx mesh;
    addOwner(mesh, {btVector3(1, 2, 3)});
    mesh.rotate(btQuaternion(0, 0, 0, 0));
    EXPECT_EQ(mesh.meshSubParts[0].verts[0], btVector3(1, 2, 3));
}

TEST(btTriangleMeshExTransforms, CenterAtOriginReturnsRemovedCentre) {
    btTriangleMeshEx mesh;
    addOwner(mesh, {btVector3(-1, 0, 0), btVector3(3, 2, 0)});
    EXPECT_EQ(mesh.centerAtOrigin(), btVector3(1, 1, 0));
    EXPECT_EQ(mesh.getCenter(), btVector3(0, 0, 0));
    // A mesh that is already centred returns zero and keeps its vertices, so a repeated call does
    // no harm.
    EXPECT_EQ(mesh.centerAtOrigin(), btVector3(0, 0, 0));
    EXPECT_EQ(mesh.meshSubParts[0].verts[0], btVector3(-2, -1, 0));
}

struct ScaleToCase {
    const char* name;
    int which;  // 0 width, 1 height, 2 depth, 3 size, 4 half size
    btVector3 target;
    btVector3 expectedFactor;
};

TEST(btTriangleMeshExTransforms, ScaleToTable) {
    // Model extents (3, 1.5, 6).
    const ScaleToCase cases[] = {
        {"width", 0, btVector3(6, 0, 0), btVector3(2, 2, 2)},
        {"height 3 on 1.5 high", 1, btVector3(3, 0, 0), btVector3(2, 2, 2)},
        {"depth", 2, btVector3(3, 0, 0), btVector3(0.5f, 0.5f, 0.5f)},
        {"size", 3, btVector3(6, 3, 3), btVector3(2, 2, 0.5f)},
        {"half size", 4, btVector3(3, 3, 3), btVector3(2, 4, 1)},
    };
    for (const ScaleToCase& c : cases) {
        SCOPED_TRACE(c.name);
        btTriangleMeshEx mesh;
        addOwner(mesh, {btVector3(0, 0, 0), btVector3(3, 1.5f, 6)});
        btVector3 f;
        switch (c.which) {
            case 0:
                f = mesh.scaleToWidth(c.target.x());
                break;
            case 1:
                f = mesh.scaleToHeight(c.target.x());
                break;
            case 2:
                f = mesh.scaleToDepth(c.target.x());
                break;
            case 3:
                f = mesh.scaleToSize(c.target);
                break;
            default:
                f = mesh.scaleToHalfSize(c.target);
                break;
        }
        EXPECT_NEAR_VEC(f, c.expectedFactor, 1e-6);
        EXPECT_EQ(f.w(), 0);
        // The other vertex is the origin, so this one holds the full extents and lands on the
        // fitted size.
        EXPECT_NEAR_VEC(mesh.meshSubParts[0].verts[1], btVector3(3, 1.5f, 6) * c.expectedFactor, 1e-5);
    }
}

// Guards against a division by zero when fitting a flat model.
TEST(btTriangleMeshExTransforms, FlatExtentIsReplacedByEpsilon) {
    btTriangleMeshEx mesh;
    addOwner(mesh, {btVector3(0, 0, 0), btVector3(2, 0, 1)});
    // The y extent is 0, so FLT_EPSILON is used as the divisor: 1 / 2^-23 = 8388608, large but
    // finite.
    const btVector3 f = mesh.scaleToHeight(1);
    EXPECT_FLOAT_EQ(f.y(), 1.0f / 1.1920929e-7f);
    EXPECT_TRUE(std::isfinite(f.x()));
    // The earlier call multiplied a y extent of 0, which is still 0, so the epsilon applies again.
    const btVector3 g = mesh.scaleToSize(btVector3(1, 2, 1));
    EXPECT_FLOAT_EQ(g.y(), 2.0f / FLT_EPSILON);
    btTriangleMeshEx empty;
    EXPECT_FLOAT_EQ(empty.scaleToWidth(3).x(), 3.0f / FLT_EPSILON);
}

TEST(btTriangleMeshExTransforms, ReferringSubPartsFollowTheirSource) {
    btTriangleMeshEx mesh = threePartMesh();
    mesh.meshSubParts[1].inds.push_back(0);
    mesh.meshSubParts[1].inds.push_back(1);
    mesh.meshSubParts[1].inds.push_back(0);
    mesh.meshInterfaceDirty = true;
    btTriangleIndexVertexArray* view = mesh.getMeshInterface();
    // The view was built before this call. It stays usable because scaling writes into the
    // existing vertex array and doesn't reallocate it.
    mesh.scale(btVector3(2, 2, 2), 0);
    EXPECT_FALSE(mesh.meshInterfaceDirty);
    const float* v = reinterpret_cast<const float*>(view->getIndexedMeshArray()[1].m_vertexBase);
    EXPECT_FLOAT_EQ(v[4], 6.0f);  // vertex 1 x of sub-part 0, seen through sub-part 1
}

}  // namespace
