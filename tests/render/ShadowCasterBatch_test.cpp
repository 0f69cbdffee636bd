// The casters' world triangles for the depth maps, without a window: the
// hulls the stencil volumes sweep, reached through compounds and scaling,
// the faces turned away from the light left out, concave parts as they are.
#include "render/ShadowCasterBatch.h"

#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/GL_ShapeDrawer.h"

namespace {

using Triangle = std::array<btVector3, 3>;

// Corners in a fixed order, so that triangles compare whatever their winding and start.
Triangle sorted(Triangle t) {
    std::sort(t.begin(), t.end(), [](const btVector3& a, const btVector3& b) {
        if (a.x() != b.x()) return a.x() < b.x();
        if (a.y() != b.y()) return a.y() < b.y();
        return a.z() < b.z();
    });
    return t;
}

std::vector<Triangle> batchTriangles(const ShadowCasterBatch& batch, int map) {
    std::vector<Triangle> out;
    const btAlignedObjectArray<unsigned int>& list = batch.indices(map);
    for (int i = 0; i + 2 < list.size(); i += 3) {
        for (int k = 0; k < 3; ++k) EXPECT_LT(int(list[i + k]), batch.vertexCount());
        out.push_back(sorted({batch.vertex(int(list[i])), batch.vertex(int(list[i + 1])), batch.vertex(int(list[i + 2]))}));
    }
    return out;
}

// A piece as the test expects it: its shape and its frame in the object's.
struct Piece {
    const btConvexShape* shape;
    btTransform local;
};

std::vector<Triangle> hullTriangles(GL_ShapeDrawer& drawer, const btTransform& frame, const std::vector<Piece>& pieces) {
    std::vector<Triangle> out;
    for (const Piece& piece : pieces) {
        const btShapeHull& hull = drawer.getShapeCache(piece.shape)->hull;
        const btVector3* v = hull.getVertexPointer();
        const unsigned int* index = hull.getIndexPointer();
        const btTransform world = frame * piece.local;
        for (int i = 0; i + 2 < hull.numIndices(); i += 3)
            out.push_back(sorted({world * v[index[i]], world * v[index[i + 1]], world * v[index[i + 2]]}));
    }
    return out;
}

// Every triangle of one list matched by one of the other, corner by corner.
void expectSameTriangles(std::vector<Triangle> got, std::vector<Triangle> want) {
    ASSERT_EQ(got.size(), want.size());
    std::vector<bool> used(want.size(), false);
    for (const Triangle& t : got) {
        bool found = false;
        for (size_t w = 0; w < want.size() && !found; ++w) {
            if (used[w]) continue;
            bool same = true;
            for (int k = 0; k < 3 && same; ++k) same = (t[k] - want[w][k]).length() < 1e-4f;
            if (same) used[w] = found = true;
        }
        EXPECT_TRUE(found) << t[0].x() << "," << t[0].y() << "," << t[0].z();
    }
}

btTransform scaledFrame(btScalar s) { return btTransform(btMatrix3x3(s, 0, 0, 0, s, 0, 0, 0, s), btVector3(0, 0, 0)); }

}  // namespace

// Guards the walk shared with the stencil volumes: a child's frame applied
// after its parent's, a scaling wrapper's factor in the frame, every piece once.
TEST(ShadowCasterBatch, HullTrianglesInWorldSpaceThroughCompoundsAndScaling) {
    GL_ShapeDrawer drawer;
    btBoxShape box(btVector3(1, 0.5f, 2));
    btCylinderShape cylinder(btVector3(0.5f, 1, 0.5f));
    const btTransform turned(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(0, 0, 2));
    const btTransform tilted(btQuaternion(btVector3(1, 0, 0), 0.3f), btVector3(3, 0, 0));
    const btTransform shifted(btQuaternion(btVector3(0, 0, 1), 0.5f), btVector3(-3, 1, 0));
    btCompoundShape inner;
    inner.addChildShape(turned, &cylinder);
    btCompoundShape outer;
    outer.addChildShape(tilted, &box);
    outer.addChildShape(shifted, &inner);
    btUniformScalingShape scaled(&box, 2);
    btCompoundShape scaledInCompound;
    scaledInCompound.addChildShape(tilted, &scaled);

    struct Case {
        const char* name;
        const btCollisionShape* shape;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"a box", &box, {{&box, btTransform::getIdentity()}}},
        {"nested compounds", &outer, {{&box, tilted}, {&cylinder, shifted * turned}}},
        {"a scaling wrapper", &scaled, {{&box, scaledFrame(2)}}},
        {"scaled inside a compound", &scaledInCompound, {{&box, tilted * scaledFrame(2)}}},
    };
    const btTransform frame(btQuaternion(btVector3(0, 1, 1).normalized(), 0.7f), btVector3(10, 5, -4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowCasterBatch batch;
        batch.clear(1);
        batch.add(drawer, frame, c.shape, 0);
        const std::vector<Triangle> want = hullTriangles(drawer, frame, c.pieces);
        ASSERT_GT(want.size(), 10u);
        expectSameTriangles(batchTriangles(batch, 0), want);
        EXPECT_EQ(batch.triangleCount(), int(want.size()));
    }
}

// A closed hull covers its outline seen from the light twice, once by the
// faces turned towards the light: those kept must cover exactly half of
// what all faces cover, and none may be turned away.
TEST(ShadowCasterBatch, OnlyTheFacesTurnedTowardsTheLightAreKept) {
    GL_ShapeDrawer drawer;
    btBoxShape box(btVector3(1, 0.5f, 2));
    btConeShape cone(1, 2);
    btCompoundShape compound;
    compound.addChildShape(btTransform(btQuaternion(btVector3(1, 0, 0), 0.4f), btVector3(0, 3, 0)), &cone);
    compound.addChildShape(btTransform::getIdentity(), &box);
    const btVector3 light(1, -2, 1);
    const btTransform frame(btQuaternion(btVector3(1, 1, 0).normalized(), 0.9f), btVector3(-2, 4, 1));
    auto projectedArea = [&](const std::vector<Triangle>& triangles) {
        double area = 0;
        for (const Triangle& t : triangles) area += std::fabs((t[1] - t[0]).cross(t[2] - t[0]).dot(light.normalized())) / 2;
        return area;
    };
    ShadowCasterBatch all, towards;
    all.clear(1);
    towards.clear(1);
    towards.setLight(light);
    all.add(drawer, frame, &compound, 0);
    towards.add(drawer, frame, &compound, 0);
    const std::vector<Triangle> kept = batchTriangles(towards, 0);
    ASSERT_GT(kept.size(), 4u);
    EXPECT_LT(kept.size(), size_t(all.triangleCount()));
    EXPECT_NEAR(projectedArea(kept), projectedArea(batchTriangles(all, 0)) / 2, 1e-3);
    // Each kept face, turned outward by its own piece's centre, faces the light.
    const btVector3 centres[2] = {frame * compound.getChildTransform(0).getOrigin(), frame.getOrigin()};
    for (const Triangle& t : kept) {
        btVector3 normal = (t[1] - t[0]).cross(t[2] - t[0]);
        const btVector3 middle = (t[0] + t[1] + t[2]) / 3;
        const btVector3& centre = (middle - centres[0]).length() < (middle - centres[1]).length() ? centres[0] : centres[1];
        if (normal.dot(middle - centre) < 0) normal = -normal;
        EXPECT_LT(normal.dot(light), 0);
    }
    // Vertices no kept triangle uses are not sent.
    std::vector<bool> used(size_t(towards.vertexCount()), false);
    for (int i = 0; i < towards.indices(0).size(); ++i) used[towards.indices(0)[i]] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

// A triangle mesh casts its own triangles, each once, whatever the light;
// casters added map by map fill each map's list from their own vertices;
// a map number out of range adds nothing.
TEST(ShadowCasterBatch, MeshTrianglesGoToTheirMapsList) {
    GL_ShapeDrawer drawer;
    btTriangleMesh mesh;
    mesh.addTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 1));
    mesh.addTriangle(btVector3(1, 0, 0), btVector3(1, 0, 1), btVector3(0, 0, 1));
    btBvhTriangleMeshShape ground(&mesh, true);
    btBoxShape box(btVector3(1, 1, 1));
    const btTransform frame(btQuaternion(btVector3(0, 1, 0), 0.5f), btVector3(3, -1, 2));
    ShadowCasterBatch batch;
    batch.clear(2);
    batch.setLight(btVector3(0, -1, 0));
    batch.add(drawer, frame, &box, 0);
    const int boxVertices = batch.vertexCount();
    batch.add(drawer, frame, &ground, 1);
    batch.add(drawer, frame, &box, 2);
    batch.add(drawer, frame, &box, -1);
    EXPECT_EQ(batch.mapCount(), 2);
    const std::vector<Triangle> meshTriangles = batchTriangles(batch, 1);
    expectSameTriangles(meshTriangles, {sorted({frame * btVector3(0, 0, 0), frame * btVector3(1, 0, 0), frame * btVector3(0, 0, 1)}),
                                        sorted({frame * btVector3(1, 0, 0), frame * btVector3(1, 0, 1), frame * btVector3(0, 0, 1)})});
    for (int i = 0; i < batch.indices(1).size(); ++i) EXPECT_GE(int(batch.indices(1)[i]), boxVertices);
    for (int i = 0; i < batch.indices(0).size(); ++i) EXPECT_LT(int(batch.indices(0)[i]), boxVertices);
    // The box from straight above: its top face, two triangles.
    EXPECT_EQ(batch.indices(0).size(), 6);
    batch.clear(0);
    EXPECT_EQ(batch.mapCount(), 1);
    EXPECT_EQ(batch.vertexCount(), 0);
    EXPECT_EQ(batch.triangleCount(), 0);
}
