// The shared rail mesh: one steel bar footprint drawn for every rail box,
// stretched per box (display lists: needs a GL context).
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "SceneBuildWorld.h"
#include "render/GL_MyShapeDrawer.h"
#include "support/GlTestContext.h"
#include "vehicle/Railway.h"
#include "vehicle/btRailwayCompoundShape.h"

namespace {

// Checks how rail boxes get their graphics from one template box. After setupGraphics, the
// compound holds a template whose footprint is shared by the records of the rail boxes, and a
// per-box scaling stretches that bar to the box's length. The tests cover boxes made before and
// after the set-up, a repeated set-up, and rails laid by buildRailway. The drawer has to outlive
// the shapes whose records it serves, and the scopes and member order below are arranged for that.
class RailwayGraphics : public quorvel_test::GlTest {};

// The compound, then its boxes, go before the drawer and its records.
struct DrawnRailway {
    std::unique_ptr<GL_MyShapeDrawer> drawer{new GL_MyShapeDrawer()};
    std::unique_ptr<btRailwayCompoundShape> shape{
        new btRailwayCompoundShape(1.5f, 0.075f, 0.15f, 1.125f, 2, 50, 0.01f)};
    ~DrawnRailway() {
        // The set removes duplicates, so a box listed more than once is still deleted once. The
        // pointers are gathered before the reset because the list belongs to the compound.
        std::set<btCollisionShape*> boxes;
        for (int i = 0; i < shape->boxShapes.size(); ++i) boxes.insert(shape->boxShapes[i]);
        shape.reset();
        for (btCollisionShape* box : boxes) delete box;
    }
    void add(const btVector3& a, const btVector3& b) {
        const btVector3 points[2] = {a, b};
        shape->addPoints(points, 2);
    }
    ShapeGraphicsRecord* record(btCollisionShape* s) { return drawer->getShapeRecord(s); }
};

TEST_F(RailwayGraphics, EveryBoxDrawsTheOneBarScaledToItsSize) {
    DrawnRailway r;
    r.add(btVector3(0, 0, 0), btVector3(0, 0, 10));
    ASSERT_EQ(r.shape->boxShapes.size(), 1);
    r.shape->setupGraphics(r.drawer.get(), true, 0, 1, 1, 0, 0);
    EXPECT_EQ(r.shape->graphicsDrawer, r.drawer.get());
    ASSERT_NE(r.shape->graphicsBoxShape, nullptr);
    // The template has the rails' cross-section and a half length of 15, so a rail needs scaling
    // along Z alone.
    EXPECT_NEAR_VEC(r.shape->graphicsBoxHalfExtents, btVector3(0.075f, 0.15f, 15), 1e-6f);

    ShapeGraphicsRecord* bar = r.record(r.shape->graphicsBoxShape);
    ASSERT_NE(bar->footprint, nullptr);
    ASSERT_EQ(bar->footprint->size(), 1);
    const btMeshSubPartFootPrint& entry = (*bar->footprint)[0];
    EXPECT_NE(entry.displayList, 0u);
    EXPECT_EQ(entry.texId, 0u);
    EXPECT_FLOAT_EQ(entry.material.dif[0], 0.424802f);
    EXPECT_FLOAT_EQ(entry.material.dif[1], 0.366001f);
    EXPECT_FLOAT_EQ(entry.material.dif[2], 0.421578f);
    // The ambient colour is half the diffuse one and the specular colour is the diffuse one plus
    // 0.35.
    EXPECT_FLOAT_EQ(entry.material.amb[0], 0.424802f * 0.5f);
    EXPECT_FLOAT_EQ(entry.material.spe[0], 0.424802f + 0.35f);
    EXPECT_FLOAT_EQ(entry.material.shi, 0.03125f);
    EXPECT_TRUE(bar->graphicsOptions.avoidGlNormalizeCallsWhenScaling);

    // The existing box, and one made afterwards for a longer segment.
    r.shape->addPoints(nullptr, 0);
    const btVector3 next(0, 0, 40);
    // The line stands at z = 10 after the first segment, so this one is 30 long. Its half length
    // of 15 differs from the existing 5 and forces a second box.
    r.shape->addSegment(next);
    ASSERT_EQ(r.shape->boxShapes.size(), 2);
    const btScalar lengths[2] = {5, 15};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ShapeGraphicsRecord* rail = r.record(r.shape->boxShapes[i]);
        EXPECT_EQ(rail->footprint, bar->footprint);
        // Scale is the box's half length over the template's: 5 / 15 = 1/3 for the first box and
        // 15 / 15 = 1 for the second.
        EXPECT_NEAR_VEC(rail->graphicsOptions.scaling, btVector3(1, 1, lengths[i] / 15), 1e-6f);
        EXPECT_EQ(rail->graphicsOptions.scaling[3], 0);
        EXPECT_TRUE(rail->graphicsOptions.avoidGlNormalizeCallsWhenScaling);
    }
}

TEST_F(RailwayGraphics, TexturedBarAndRepeatedSetup) {
    DrawnRailway r;
    r.add(btVector3(0, 0, 0), btVector3(0, 0, 10));
    r.shape->setupGraphics(r.drawer.get(), true, 7, 2, 1, 0, 0);
    ShapeGraphicsRecord* bar = r.record(r.shape->graphicsBoxShape);
    ASSERT_NE(bar->footprint, nullptr);
    EXPECT_EQ((*bar->footprint)[0].texId, 7u);
    // A second set-up replaces the template box and reshares every box.
    r.shape->setupGraphics(r.drawer.get(), false, 0, 1, 1, 0, 0);
    // The record is looked up again through the new template box; the earlier pointer belongs to
    // the box that was replaced and is not used past the second set-up.
    ShapeGraphicsRecord* again = r.record(r.shape->graphicsBoxShape);
    EXPECT_EQ((*again->footprint)[0].texId, 0u);
    EXPECT_EQ(r.record(r.shape->boxShapes[0])->footprint, again->footprint);
}

TEST_F(RailwayGraphics, LaidRailsShareOneFootprint) {
    // Declared outside the inner block so that the world and its rails are gone before the drawer
    // is destroyed.
    std::unique_ptr<GL_MyShapeDrawer> drawer(new GL_MyShapeDrawer());
    {
        vehicle_test::SceneBuildWorld w(false);
        btAlignedObjectArray<btCollisionObject*> rails = buildRailway(w.physics.world(), drawer.get());
        // Stops the test on an empty result, since reading the first element of an empty set below
        // would be undefined.
        ASSERT_GT(rails.size(), 0);
        std::set<const btTriangleMeshExFootPrint*> footprints;
        for (int i = 0; i < rails.size(); ++i)
            footprints.insert(drawer->getShapeRecord(rails[i]->getCollisionShape())->footprint);
        EXPECT_EQ(footprints.size(), 1u);
        // One shared null pointer would also give a set of size one, so the footprint itself has
        // to be checked.
        EXPECT_NE(*footprints.begin(), nullptr);
    }
}

}  // namespace
