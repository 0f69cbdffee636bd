// Hulls left out of a shadow volume because another hull's sweep covers
// them: which ones, kept decisions, and the stencil they leave, pixel for
// pixel against every hull drawn, over a table of poses, lights and eyes.
#include "render/ShadowSweepCover.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <vector>

#include "render/GL_ShapeDrawer.h"
#include "render/ShadowVolumeBatch.h"
#include "support/GlTestContext.h"
#include "support/ShadowStencilMask.h"

using namespace quorvel_test;

namespace {

const btVector3 boundsMin(-1e18f, -1e18f, -1e18f);
const btVector3 boundsMax(1e18f, 1e18f, 1e18f);

// A model as a decomposition leaves it: a wide deck (child 0), a small box
// right under it (covered for a light from above), a box beside the deck, a
// box half under its edge, and a thin plate on top of the deck.
struct Model {
    // Box sizes are half extents: placed at y 2, the deck fills y 1.75 to 2.25, x -2 to 2 and z -1
    // to 1. The compound only points at its children, so the boxes are members beside it and,
    // declared earlier, outlive it.
    btBoxShape deck{btVector3(2, 0.25f, 1)};
    btBoxShape under{btVector3(0.4f, 0.3f, 0.3f)};
    btBoxShape beside{btVector3(0.5f, 0.5f, 0.5f)};
    btBoxShape halfUnder{btVector3(0.5f, 0.3f, 0.4f)};
    btBoxShape plate{btVector3(1.5f, 0.05f, 0.7f)};
    btCompoundShape compound;
    Model() {
        compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)), &deck);
        // Fills y 0.9 to 1.5, leaving a gap of 0.25 below the deck. Turned about y, its corners
        // stay within 0.5 of the axis, well inside the deck's outline.
        compound.addChildShape(btTransform(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(0, 1.2f, 0)), &under);
        // Starts at x 3, one unit past the deck's edge.
        compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(3.5f, 0.5f, 0)), &beside);
        // Spans x 1.5 to 2.5, so the deck's edge at x 2 cuts it in half.
        compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(2, 1.2f, 0)), &halfUnder);
        // Its underside at y 2.25 touches the deck's top. It is smaller than the deck in x and z,
        // so it cannot cover the deck from above.
        compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 2.3f, 0)), &plate);
    }
};

// Pieces are listed last child first.
int pieceOf(int child, int children) { return children - 1 - child; }

// Only the test that reads the stencil uses this fixture; the others work on shapes alone and are
// plain tests.
class ShadowSweepCoverTest : public GlTest {};

}  // namespace

// Checks sweepContains pair by pair first, then findCovered on the whole model, so a failure shows
// whether the geometry or the choice among hulls is at fault.
TEST(ShadowSweepCoverPieces, SweepInsideAnotherHullsSweepAndNoOther) {
    GL_ShapeDrawer drawer;
    Model model;
    btAlignedObjectArray<ShadowSweepCover::Piece> pieces;
    ASSERT_TRUE(ShadowSweepCover::collectPieces(drawer, &model.compound, pieces));
    ASSERT_EQ(pieces.size(), 5);
    const int n = pieces.size();
    // These references point into the array, so it must not grow or shrink while they are in use.
    // With five pieces, child 0 is at index 4.
    const ShadowSweepCover::Piece& deck = pieces[pieceOf(0, n)];
    const ShadowSweepCover::Piece& under = pieces[pieceOf(1, n)];
    const ShadowSweepCover::Piece& beside = pieces[pieceOf(2, n)];
    const ShadowSweepCover::Piece& halfUnder = pieces[pieceOf(3, n)];
    const ShadowSweepCover::Piece& plate = pieces[pieceOf(4, n)];
    const btVector3 down(0, -10, 0);
    struct Case {
        const char* name;
        const ShadowSweepCover::Piece& outer;
        const ShadowSweepCover::Piece& inner;
        btVector3 sweep;
        bool contained;
    };
    // Nearly level light: to come down from 1.75 to the box's bottom at 0.9, the deck must drop
    // 0.85 and so moves 8.5 along x. Its sweep at that height starts at x 6.5, far from the box
    // around x 0.
    const Case cases[] = {
        {"under the deck, light from above", deck, under, down, true},
        {"under the deck, slanted light", deck, under, btVector3(1, -10, 0.5f), true},
        {"under the deck, light nearly level", deck, under, btVector3(10, -1, 0), false},
        {"the deck is not under the box", under, deck, down, false},
        {"beside the deck", deck, beside, down, false},
        {"half under the deck's edge", deck, halfUnder, down, false},
        {"the deck under the plate on it", plate, deck, down, false},
        {"the plate on the deck", deck, plate, down, false},
        {"a hull in itself", deck, deck, down, false},  // on its own boundary: not inside by the margin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShadowSweepCover::sweepContains(c.outer, c.inner, c.sweep, btScalar(1e-4)), c.contained);
        // Whatever the length.
        EXPECT_EQ(ShadowSweepCover::sweepContains(c.outer, c.inner, c.sweep * 0.01f, btScalar(1e-4)), c.contained);
    }

    btAlignedObjectArray<char> covered;
    ShadowSweepCover::findCovered(pieces, down, covered);
    ASSERT_EQ(covered.size(), n);
    // Exactly one hull may go, the box under the deck. A flag too many would remove a hull whose
    // shadow nothing else supplies.
    for (int child = 0; child < n; ++child) EXPECT_EQ(covered[pieceOf(child, n)] != 0, child == 1) << child;
}

// If equal hulls could cover each other, both would be left out and their shadow would vanish.
TEST(ShadowSweepCoverPieces, AHullInsideEqualHullsGoesAndTheyStay) {
    GL_ShapeDrawer drawer;
    btBoxShape box(btVector3(1, 1, 1));
    btBoxShape inner(btVector3(0.5f, 0.5f, 0.5f));
    btCompoundShape compound;
    // The same box twice, and a smaller one inside both.
    compound.addChildShape(btTransform::getIdentity(), &box);
    // Adding the same shape again makes a second piece, so three pieces are expected from two
    // boxes.
    compound.addChildShape(btTransform::getIdentity(), &box);
    compound.addChildShape(btTransform::getIdentity(), &inner);
    btAlignedObjectArray<ShadowSweepCover::Piece> pieces;
    ASSERT_TRUE(ShadowSweepCover::collectPieces(drawer, &compound, pieces));
    btAlignedObjectArray<char> covered;
    // The small box lies 0.5 inside every face of the large ones, so it is covered whatever the
    // direction. This slanted sweep is just one choice.
    ShadowSweepCover::findCovered(pieces, btVector3(1, -5, 2), covered);
    ASSERT_EQ(covered.size(), 3);
    EXPECT_TRUE(covered[0]);  // the inner box
    // Equal sweeps are not inside each other by the margin: both stay.
    EXPECT_FALSE(covered[1]);
    EXPECT_FALSE(covered[2]);
}

// A null result means that no hull is left out. The three shapes reach it for different reasons: a
// concave child, a scaled child, and a shape with no second hull to cover it.
TEST(ShadowSweepCoverPieces, ConcaveOrScaledPartsAndSinglePiecesLeaveNothingOut) {
    GL_ShapeDrawer drawer;
    ShadowSweepCover cover;
    btCollisionObject object;
    // The mesh shape reads its triangles from this object, so it must be declared first and
    // outlive the shape.
    btTriangleMesh triangles;
    triangles.addTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 1));
    btBvhTriangleMeshShape mesh(&triangles, true);
    btBoxShape box(btVector3(1, 1, 1));
    btBoxShape small(btVector3(0.1f, 0.1f, 0.1f));
    // Scaled to half extents of 0.05, the box lies deep inside the unit box. It would be covered
    // by size and place, so the null result comes from the scaling.
    btUniformScalingShape scaled(&small, 0.5f);
    btCompoundShape withMesh, withScaled;
    withMesh.addChildShape(btTransform::getIdentity(), &box);
    withMesh.addChildShape(btTransform::getIdentity(), &mesh);
    withScaled.addChildShape(btTransform::getIdentity(), &box);
    withScaled.addChildShape(btTransform::getIdentity(), &scaled);
    const btCollisionShape* shapes[] = {&withMesh, &withScaled, &box};
    for (const btCollisionShape* shape : shapes) {
        SCOPED_TRACE(shape->getName());
        EXPECT_EQ(cover.coveredPieces(drawer, &object, shape, btVector3(0, -10, 0)), nullptr);
    }
}

// The steps run in order on one cover and one object, each building on the decision the step
// before left behind. decisionsMade tells a kept decision from a new one that happens to give the
// same flags.
TEST(ShadowSweepCoverPieces, ADecisionIsKeptWhileTheSweepKeepsItsDirection) {
    GL_ShapeDrawer drawer;
    Model model;
    ShadowSweepCover cover;
    btCollisionObject object;
    const btVector3 sweep(1, -10, 0.5f);
    ASSERT_NE(cover.coveredPieces(drawer, &object, &model.compound, sweep), nullptr);
    EXPECT_EQ(cover.decisionsMade(), 1);
    struct Step {
        const char* name;
        btVector3 sweep;
        bool anew;
    };
    // The first four steps change only the length, by factors from 0.5 to 4, and must not add a
    // decision. The last one flips x from 1 to -1, which turns the sweep and must add exactly one.
    const Step steps[] = {
        {"same sweep", sweep, false},
        {"longer", sweep * 4, false},
        {"back to the first length", sweep, false},
        {"shorter", sweep * 0.5f, false},
        {"turned", btVector3(-1, -10, 0.5f), true},
    };
    int made = cover.decisionsMade();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The list is fetched again at every step instead of being held across calls, since a new
        // decision may change it.
        const btAlignedObjectArray<char>* covered = cover.coveredPieces(drawer, &object, &model.compound, step.sweep);
        if (step.anew) ++made;
        EXPECT_EQ(cover.decisionsMade(), made);
        ASSERT_NE(covered, nullptr);
        // The box stays under the deck for the turned sweep too, so its flag, at index 3, is
        // expected at every step.
        EXPECT_TRUE((*covered)[pieceOf(1, 5)]);
    }
}

// The stencil of the model's volume with the skipped hulls left out.
std::vector<bool> shadowMask(GL_ShapeDrawer& drawer, const btTransform& pose, const btCollisionShape* shape,
                             const btVector3& light, const btVector3& eye, const btAlignedObjectArray<char>* skip,
                             int* shadowedPixels) {
    ShadowVolumeBatch batch;
    // The batch takes the light in the shape's own frame. The transpose of a rotation is its
    // inverse, so it turns the world direction back. A null skip list draws every hull.
    batch.add(drawer, pose, shape, pose.getBasis().transpose() * light, skip);
    return shadowStencilMask(drawer, pose, shape, eye, [&] { batch.draw(); }, shadowedPixels);
}

// Four lights, three poses and four eyes give 48 cases. Each draws the volume twice, once with
// every hull and once without the covered ones, and compares the two masks.
TEST_F(ShadowSweepCoverTest, LeavingCoveredHullsOutChangesNoShadowedPixel) {
    GL_ShapeDrawer drawer;
    Model model;
    // Directions, not positions. Scaled by 0.004 below, the first becomes a sweep of (4, -8, 4).
    const btVector3 lights[] = {btVector3(1000, -2000, 1000), btVector3(100, -2000, 50), btVector3(-1500, -2000, 300),
                                btVector3(200, -2000, -1200)};
    // Unturned, turned about the vertical, and tilted; the last two show whether the light is
    // brought into the shape's frame correctly.
    const btTransform poses[] = {
        btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0)),
        btTransform(btQuaternion(btVector3(0, 1, 0), 1.1f), btVector3(3, 0.2f, -2)),
        btTransform(btQuaternion(btVector3(1, 0, 1).normalized(), 0.3f), btVector3(-2, 0.5f, 1)),
    };
    const btVector3 eyes[] = {btVector3(0, 14, 16), btVector3(-12, 6, 3), btVector3(9, 3, -9), btVector3(2, 25, 1)};
    int cases = 0, withLeftOut = 0;
    for (const btVector3& light : lights)
        for (const btTransform& pose : poses)
            for (const btVector3& eye : eyes) {
                SCOPED_TRACE(testing::Message() << "light " << light.x() << "," << light.y() << "," << light.z()
                                                << " pose at " << pose.getOrigin().x() << " eye " << eye.x()
                                                << "," << eye.y() << "," << eye.z());
                // The sweep as the frame draws it: to a little below the floor.
                const btVector3 sweep = light * btScalar(0.004);
                // A new cover for each case, so no decision is carried over from another light or
                // pose.
                ShadowSweepCover cover;
                btCollisionObject object;
                const btAlignedObjectArray<char>* covered =
                    cover.coveredPieces(drawer, &object, &model.compound, pose.getBasis().transpose() * sweep);
                int allShadowed = 0, keptShadowed = 0;
                // Both masks use the same sweep and eye, so a difference can come only from the
                // hulls left out.
                const std::vector<bool> all = shadowMask(drawer, pose, &model.compound, sweep, eye, nullptr, &allShadowed);
                const std::vector<bool> kept =
                    shadowMask(drawer, pose, &model.compound, sweep, eye, covered, &keptShadowed);
                ++cases;
                // With a null list both masks draw the same hulls and the comparison proves
                // nothing, so these cases are counted apart and checked after the loops.
                withLeftOut += covered != nullptr;
                // Two empty masks would agree as well, so the shadow has to cover a fair number of
                // pixels.
                EXPECT_GT(allShadowed, 30);
                size_t differing = 0;
                // Counts the differing pixels instead of stopping at the first, so a failure shows
                // how large the damage is.
                for (size_t i = 0; i < all.size(); ++i) differing += all[i] != kept[i];
                EXPECT_EQ(differing, 0u);
            }
    // Most lights and poses here have the small box under the deck.
    EXPECT_GT(withLeftOut, cases / 2);
}
