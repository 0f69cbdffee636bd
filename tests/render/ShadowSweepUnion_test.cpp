// One object's shadow volume as the union of its hulls' sweeps: the sides it
// keeps, kept results, and the stencil it leaves, pixel for pixel against
// one volume per hull, over a table of models, poses, lights and eyes.
#include "render/ShadowSweepUnion.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "render/GL_ShapeDrawer.h"
#include "render/ShadowVolumeBatch.h"
#include "support/GlTestContext.h"
#include "support/ShadowStencilMask.h"

using namespace quorvel_test;

namespace {

const btVector3 boundsMin(-1e18f, -1e18f, -1e18f);
const btVector3 boundsMax(1e18f, 1e18f, 1e18f);

// Hulls as a decomposition leaves them: a block above the floor cut into touching
// slabs (one turned a little, so that faces meet at angles too), and a deck with
// boxes under, beside and half under it and a plate on it.
struct Models {
    // The compounds keep pointers to these boxes, not copies. The boxes are members declared
    // before the compound that uses them, so they are destroyed after it, and a copied Models
    // would still point into the one it was copied from.
    btBoxShape slab{btVector3(0.5f, 0.45f, 0.85f)};
    btBoxShape thin{btVector3(0.5f, 0.1f, 0.85f)};
    btCompoundShape block;
    btBoxShape deck{btVector3(2, 0.25f, 1)};
    btBoxShape under{btVector3(0.4f, 0.3f, 0.3f)};
    btBoxShape beside{btVector3(0.5f, 0.5f, 0.5f)};
    btBoxShape halfUnder{btVector3(0.5f, 0.3f, 0.4f)};
    btBoxShape plate{btVector3(1.5f, 0.05f, 0.7f)};
    btCompoundShape deckModel;
    Models() {
        // Centres at x -1.5, -0.5, 0.5 and 1.5 with a half width of 0.5 make each slab share a
        // whole face with the next. The row reaches from y 0.3 to 1.2.
        for (int i = 0; i < 4; ++i)
            block.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-1.5f + i, 0.75f, 0)), &slab);
        // At y 1.3 with half height 0.1 the thin pieces rest exactly on the slabs' tops at 1.2.
        block.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-1.5f, 1.3f, 0)), &thin);
        block.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-0.5f, 1.3f, 0)), &thin);
        // Turned 0.2 radians about z, this piece has its lowest corner at about y 1.203, so it
        // clears the slabs by a hair instead of sharing a face.
        block.addChildShape(btTransform(btQuaternion(btVector3(0, 0, 1), 0.2f), btVector3(1.0f, 1.4f, 0)), &thin);
        deckModel.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)), &deck);
        // The top at y 1.5 leaves a gap of 0.25 below the deck's underside at 1.75, so this box
        // lies in the deck's sweep without touching it.
        deckModel.addChildShape(btTransform(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(0, 1.2f, 0)), &under);
        deckModel.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(3.5f, 0.5f, 0)), &beside);
        // This box spans x 1.5 to 2.5 and the deck ends at x 2, so the deck's edge passes over its
        // middle.
        deckModel.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(2, 1.2f, 0)), &halfUnder);
        deckModel.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 2.3f, 0)), &plate);
    }
};

class ShadowSweepUnionTest : public GlTest {};

// The area of the sides a batch draws.
btScalar sideArea(const ShadowVolumeBatch& batch) {
    // Half the length of the cross product of a quad's diagonals is its area when it is flat,
    // whichever way it winds. For a unit square the diagonals (1,1) and (-1,1) give 2 / 2 = 1.
    btScalar area = 0;
    for (int q = 0; q < batch.quadCount(); ++q)
        area += (batch.corner(q, 2) - batch.corner(q, 0)).cross(batch.corner(q, 3) - batch.corner(q, 1)).length() / 2;
    return area;
}

}  // namespace

TEST_F(ShadowSweepUnionTest, TheUnionShadowsThePixelsThatEveryHullsVolumeShadows) {
    GL_ShapeDrawer drawer;
    Models models;
    const btCompoundShape* shapes[] = {&models.block, &models.deckModel};
    // The lights differ in slant and heading but all fall by 2000, so after the 0.004 scaling
    // below each sweep drops 8 units.
    const btVector3 lights[] = {btVector3(1000, -2000, 1000), btVector3(100, -2000, 50), btVector3(-1500, -2000, 300),
                                btVector3(200, -2000, -1200)};
    const btTransform poses[] = {
        btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0)),
        btTransform(btQuaternion(btVector3(0, 1, 0), 1.1f), btVector3(3, 0.2f, -2)),
        btTransform(btQuaternion(btVector3(1, 0, 1).normalized(), 0.3f), btVector3(-2, 0.5f, 1)),
    };
    const btVector3 eyes[] = {btVector3(0, 14, 16), btVector3(-12, 6, 3), btVector3(9, 3, -9), btVector3(2, 25, 1)};
    int cases = 0;
    size_t totalDiffering = 0, totalPixels = 0;
    for (const btCompoundShape* shape : shapes)
        for (const btVector3& light : lights)
            for (const btTransform& pose : poses)
                for (const btVector3& eye : eyes) {
                    SCOPED_TRACE(testing::Message() << "model " << (shape == &models.block ? "block" : "deck")
                                                    << " light " << light.x() << "," << light.y() << ","
                                                    << light.z() << " pose at " << pose.getOrigin().x() << " eye "
                                                    << eye.x() << "," << eye.y() << "," << eye.z());
                    // The sweep as the frame draws it: to a little below the floor.
                    const btVector3 sweep = light * btScalar(0.004);
                    // The sides are worked out in the object's frame. The transpose of a rotation
                    // is its inverse, so this turns the world sweep into that frame, and the pose
                    // given to the batches turns it back.
                    const btVector3 local = pose.getBasis().transpose() * sweep;
                    // A new union and a new object for each case, so that no result kept from an
                    // earlier pose or light can be handed back.
                    ShadowSweepUnion merged;
                    btCollisionObject object;
                    const btAlignedObjectArray<ShadowSweepUnion::Side>* sides =
                        merged.sidesFor(drawer, &object, shape, local);
                    // Null means the shape was not merged. The test has to stop here because the
                    // sides are dereferenced below.
                    ASSERT_NE(sides, nullptr);
                    // Both batches get the same pose and the same local sweep, so they differ only
                    // in which sides they hold.
                    ShadowVolumeBatch perHull, union_;
                    perHull.add(drawer, pose, shape, local);
                    union_.addSides(pose, *sides, local);
                    int allShadowed = 0, unionShadowed = 0;
                    // The two masks share drawer, pose, shape and eye, and only the volume drawn
                    // by the callback changes. A differing pixel therefore comes from the sides
                    // alone.
                    const std::vector<bool> all =
                        shadowStencilMask(drawer, pose, shape, eye, [&] { perHull.draw(); }, &allShadowed);
                    const std::vector<bool> one =
                        shadowStencilMask(drawer, pose, shape, eye, [&] { union_.draw(); }, &unionShadowed);
                    ++cases;
                    // Two empty masks would agree perfectly, so a case counts only if the shadow
                    // covers more than 30 pixels.
                    EXPECT_GT(allShadowed, 30);
                    size_t differing = 0;
                    // Each mismatch adds one, in either direction: a pixel only the union shadows
                    // counts like one it misses.
                    for (size_t i = 0; i < all.size(); ++i) differing += all[i] != one[i];
                    // Where a side runs nearly in a drawn face the depth test
                    // decides a pixel or two along a hull seam either way.
                    EXPECT_LE(differing, all.size() / 1000)
                        << unionShadowed << " shadowed, " << allShadowed << " per hull";
                    totalDiffering += differing;
                    totalPixels += all.size();
                    // What the sides of one hull inside another's sweep cost is gone.
                    EXPECT_LT(sideArea(union_), btScalar(0.8) * sideArea(perHull));
                }
    // 2 shapes, 4 lights, 3 poses and 4 eyes make 96. The count shows that no loop was cut short.
    EXPECT_EQ(cases, 96);
    // Over all cases the limit is one pixel in ten thousand, ten times tighter than for a single
    // case. A few seams may come near the limit above, but not all of them.
    EXPECT_LT(double(totalDiffering), 1e-4 * double(totalPixels));
}

// Makes one result, then asks again with one thing changed at a time and watches resultsMade to
// see whether the answer was worked out anew. Length must not matter, since only the direction
// decides which edges are silhouette.
TEST(ShadowSweepUnionSides, AResultIsKeptWhileTheSweepKeepsItsDirection) {
    GL_ShapeDrawer drawer;
    Models models;
    ShadowSweepUnion merged;
    btCollisionObject object;
    const btVector3 sweep(1, -10, 0.5f);
    const btAlignedObjectArray<ShadowSweepUnion::Side>* first = merged.sidesFor(drawer, &object, &models.block, sweep);
    ASSERT_NE(first, nullptr);
    // The number is copied so that later steps compare with the first result, not with what a
    // later call leaves behind the pointer.
    const int sides = first->size();
    EXPECT_GT(sides, 0);
    struct Step {
        const char* name;
        const btCollisionShape* shape;
        btVector3 sweep;
        bool anew;
    };
    // The steps run in order on one object, each judged against the call before it. The last one
    // repeats the turned sweep, so the shape is all that changes there. The count should grow by
    // 0, 0, 1 and 1.
    const Step steps[] = {
        {"same sweep", &models.block, sweep, false},
        {"longer", &models.block, sweep * 4, false},
        {"turned", &models.block, btVector3(-1, -10, 0.5f), true},
        {"another shape", &models.deckModel, btVector3(-1, -10, 0.5f), true},
    };
    // Read after the first call, so that only results made by the steps are counted.
    int made = merged.resultsMade();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const btAlignedObjectArray<ShadowSweepUnion::Side>* result = merged.sidesFor(drawer, &object, step.shape, step.sweep);
        if (step.anew) ++made;
        EXPECT_EQ(merged.resultsMade(), made);
        ASSERT_NE(result, nullptr);
        // A new direction or shape may have another number of sides, so the size is compared only
        // for kept results.
        if (!step.anew) {
            EXPECT_EQ(result->size(), sides);
        }
    }
}

// Null is the answer for every shape that is not merged. The two mixed compounds also hold a plain
// box, so one unsuitable part is enough to refuse the whole.
TEST(ShadowSweepUnionSides, SinglePiecesConcaveOrScaledPartsAreNotMerged) {
    GL_ShapeDrawer drawer;
    ShadowSweepUnion merged;
    btCollisionObject object;
    btTriangleMesh triangles;
    triangles.addTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 1));
    // The mesh shape reads its triangles through the pointer it is given, so they are declared
    // first and outlive it.
    btBvhTriangleMeshShape mesh(&triangles, true);
    btBoxShape box(btVector3(1, 1, 1));
    btUniformScalingShape scaled(&box, 0.5f);
    btCompoundShape withMesh, withScaled, single;
    withMesh.addChildShape(btTransform::getIdentity(), &box);
    withMesh.addChildShape(btTransform::getIdentity(), &mesh);
    withScaled.addChildShape(btTransform::getIdentity(), &box);
    withScaled.addChildShape(btTransform::getIdentity(), &scaled);
    single.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)), &box);
    // The last entry is a bare box, which is no compound at all. Together with the compound of one
    // child it covers both ways of having a single piece.
    const btCollisionShape* shapes[] = {&withMesh, &withScaled, &single, &box};
    for (const btCollisionShape* shape : shapes) {
        SCOPED_TRACE(shape->getName());
        EXPECT_EQ(merged.sidesFor(drawer, &object, shape, btVector3(0, -10, 0)), nullptr);
    }
}

// A box inside another adds no side, and the outer one keeps its own whole.
TEST(ShadowSweepUnionSides, AHullInsideAnotherAddsNoSide) {
    GL_ShapeDrawer drawer;
    btBoxShape box(btVector3(1, 1, 1));
    btBoxShape inner(btVector3(0.5f, 0.5f, 0.5f));
    btCompoundShape nested;
    nested.addChildShape(btTransform::getIdentity(), &box);
    nested.addChildShape(btTransform::getIdentity(), &inner);
    btAlignedObjectArray<ShadowSweepCover::Piece> pieces;
    ASSERT_TRUE(ShadowSweepCover::collectPieces(drawer, &nested, pieces));
    btAlignedObjectArray<ShadowSweepUnion::Side> sides;
    // No component is zero, so no face of the boxes is edge-on to the light and the silhouette is
    // unambiguous.
    const btVector3 down(0.3f, -1, 0.2f);
    ShadowSweepUnion::build(pieces, down, sides);
    ShadowVolumeBatch alone;
    // The box on its own gives the number of sides to expect. The factor 10 only lengthens the
    // sweep and leaves the silhouette as it is for build's direction.
    alone.add(drawer, btTransform::getIdentity(), &box, down * 10);
    // The outer box's sides, whole; nothing of the inner one.
    EXPECT_EQ(sides.size(), alone.quadCount());
    for (int i = 0; i < sides.size(); ++i) {
        // An infinite length at both ends marks a side that nothing cuts short. A finite one would
        // mean that the inner box had trimmed the outer one's side.
        EXPECT_EQ(sides[i].lengthA, SIMD_INFINITY);
        EXPECT_EQ(sides[i].lengthB, SIMD_INFINITY);
    }
}
