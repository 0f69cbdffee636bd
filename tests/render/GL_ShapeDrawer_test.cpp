/*
 * Checks what GL_ShapeDrawer sends to OpenGL for Bullet collision shapes, and the GL and cache
 * state it leaves behind. A typical test builds a shape, records one draw, and has the recorded
 * calls grouped into glBegin/glEnd blocks whose modes, corners, normals and colours are compared
 * with hand-worked values. Recording has to be started before the draw and stopped before the
 * calls are examined. Some tests look past the recording, at feedback primitives, the live matrix
 * stack or texture contents, to confirm that GL itself agrees. Shadow tests use drawShadowVolume,
 * and some attach a listener that collects what is reported for each piece.
 */
#include "render/GL_ShapeDrawer.h"

#include <GL/gl.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/GlCallRecorder.h"
#include "support/GlTestContext.h"
#include "support/PhysicsWorld.h"

using namespace quorvel_test;

namespace {

// World bounds wide enough that no test shape is cut away by them. In single precision 1e18 can
// still be squared (1e36) without overflowing.
const btVector3 kBoundsMin(-1e18f, -1e18f, -1e18f);
const btVector3 kBoundsMax(1e18f, 1e18f, 1e18f);
// Differs from white and from pure red, green and blue, so a test that expects one of those proves
// the drawer chose it instead of passing this colour through.
const btVector3 kColor(0.25f, 0.5f, 0.75f);

// Exposes the protected parts for tests.
class TestDrawer : public GL_ShapeDrawer {
public:
    using GL_ShapeDrawer::drawnTriangleNormal;
    using GL_ShapeDrawer::drawSilhouetteQuads;
    // Lets a test see that setup has run even when no texture was made, which the texture name
    // alone cannot tell.
    bool initialised() const { return textureInitialised; }
};

// Returns a pointer to one static array that is refilled on each call, so the result stays valid
// after return but all callers share it.
btScalar* identityMatrix() {
    static btScalar m[16];
    btTransform::getIdentity().getOpenGLMatrix(m);
    return m;
}

// Records exactly one drawShape call. The drawer is passed by reference, so its caches and texture
// carry over from one recording to the next, which the caching and late-texture tests rely on.
std::vector<GlCallRecord> recordDraw(GL_ShapeDrawer& drawer, const btCollisionShape* shape, int debugMode = 0,
                                     const btScalar* m = identityMatrix()) {
    startRecording();
    drawer.drawShape(m, shape, kColor, debugMode, kBoundsMin, kBoundsMax);
    return stopRecording();
}

// Adds up corners over all blocks, so zero means nothing was drawn whether there were no blocks or
// just empty glBegin/glEnd pairs.
int totalCorners(const std::vector<GlBlock>& blocks) {
    int n = 0;
    for (const GlBlock& b : blocks) n += static_cast<int>(b.corners.size());
    return n;
}

btVector3 position(const GlBlock::Corner& c) { return btVector3(c.position[0], c.position[1], c.position[2]); }
btVector3 normalOf(const GlBlock::Corner& c) { return btVector3(c.normal[0], c.normal[1], c.normal[2]); }
btVector3 colorOf(const GlBlock::Corner& c) { return btVector3(c.color[0], c.color[1], c.color[2]); }

// Asks GL for the real stack depth. Tests compare the value before and after a draw instead of
// assuming a starting depth, which catches an imbalance that counting recorded calls might not.
GLint modelViewDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
}

// Two triangles in the y = 0 plane.
struct TwoTriangleMesh {
    // Declared before the shape because the shape keeps a pointer to it: members are destroyed in
    // reverse order, so the mesh outlives its user.
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    TwoTriangleMesh() {
        mesh.addTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 1));
        mesh.addTriangle(btVector3(1, 0, 0), btVector3(1, 0, 1), btVector3(0, 0, 1));
        // Built after both triangles are added, since the constructor builds the bounding volume
        // tree from the mesh as it stands at that moment.
        shape.reset(new btBvhTriangleMeshShape(&mesh, true));
    }
};

class ShapeDrawerTest : public GlTest {
protected:
    // The base SetUp has to come first, because the glDisable calls need a current context. With
    // culling left on, back faces would be missing from the feedback counts.
    void SetUp() override {
        GlTest::SetUp();
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
    }
};

TEST_F(ShapeDrawerTest, BoxGivesThirtySixVerticesWithTheDrawnNormalRule) {
    TestDrawer drawer;
    btBoxShape box(btVector3(1, 2, 3));  // half extents including the margin
    const std::vector<GlBlock> blocks = blocksOf(recordDraw(drawer, &box));
    // A fatal assertion, because the lines below index blocks[0] and would read out of range if
    // the draw gave no block.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mode, static_cast<GLenum>(GL_TRIANGLES));
    ASSERT_EQ(blocks[0].corners.size(), 36u);

    // Triangles 4 and 5, (5,1,4) and (4,1,0), form the +y face: normal (0, -1, 0).
    for (int t = 4; t <= 5; ++t) {
        // Triangle t owns corners t * 3 to t * 3 + 2, so these two triangles cover corners 12 to
        // 17.
        for (int k = 0; k < 3; ++k) {
            const GlBlock::Corner& c = blocks[0].corners[t * 3 + k];
            EXPECT_FLOAT_EQ(c.position[1], 2);
            EXPECT_NEAR_VEC(normalOf(c), btVector3(0, -1, 0), 1e-6f);
        }
    }
    for (int t = 0; t < 12; ++t) {
        const btVector3 a = position(blocks[0].corners[t * 3]);
        const btVector3 b = position(blocks[0].corners[t * 3 + 1]);
        const btVector3 c = position(blocks[0].corners[t * 3 + 2]);
        // The cross product takes c - a first, the reverse of the usual order, so a triangle that
        // is counter-clockwise from outside gets a normal pointing into the box.
        EXPECT_NEAR_VEC(normalOf(blocks[0].corners[t * 3]), (c - a).cross(b - a).normalized(), 1e-6f);
        for (int k = 0; k < 3; ++k) {
            const btVector3 p = position(blocks[0].corners[t * 3 + k]);
            // With half extents (1, 2, 3) every corner must be (±1, ±2, ±3); a box drawn without
            // its margin would fall short of these.
            EXPECT_FLOAT_EQ(std::fabs(p.x()), 1);
            EXPECT_FLOAT_EQ(std::fabs(p.y()), 2);
            EXPECT_FLOAT_EQ(std::fabs(p.z()), 3);
        }
    }

    // GL itself receives 12 triangles.
    const std::vector<FeedbackPrimitive> fed =
        captureFeedback([&] { drawer.drawShape(identityMatrix(), &box, kColor, 0, kBoundsMin, kBoundsMax); });
    // Feedback is taken after clipping and culling, so 12 * 3 = 36 is the count when all triangles
    // get through whole.
    EXPECT_EQ(countFeedbackVertices(fed, FeedbackPrimitive::Polygon), 36);
}

TEST_F(ShapeDrawerTest, SphereGivesElevenStripsOfTwentyTwoVertices) {
    TestDrawer drawer;
    btSphereShape sphere(0.5f);
    const std::vector<GlBlock> blocks = blocksOf(recordDraw(drawer, &sphere));
    ASSERT_EQ(blocks.size(), 11u);
    for (const GlBlock& b : blocks) {
        EXPECT_EQ(b.mode, static_cast<GLenum>(GL_QUAD_STRIP));
        // 22 corners are 11 pairs, which a quad strip joins into 10 quads.
        ASSERT_EQ(b.corners.size(), 22u);
        for (const GlBlock::Corner& c : b.corners) {
            // The normal is the position itself, of length r (not normalised).
            EXPECT_NEAR_VEC(normalOf(c), position(c), 1e-6f);
            EXPECT_NEAR(position(c).length(), 0.5f, 1e-5f);
        }
    }
}

TEST_F(ShapeDrawerTest, StaticPlaneGivesTwoCrossingSegments) {
    TestDrawer drawer;
    btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
    const std::vector<GlBlock> blocks = blocksOf(recordDraw(drawer, &plane));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mode, static_cast<GLenum>(GL_LINES));
    ASSERT_EQ(blocks[0].corners.size(), 4u);
    // These are the tangents that btPlaneSpace1 gives for a +y normal, (-1, 0, 0) and (0, 0, 1),
    // scaled by 100 about the plane's origin with the positive end first. That is why the first
    // segment starts at -x and the second at +z.
    const btVector3 expected[4] = {btVector3(-100, 0, 0), btVector3(100, 0, 0), btVector3(0, 0, 100),
                                   btVector3(0, 0, -100)};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR_VEC(position(blocks[0].corners[i]), expected[i], 1e-4f);

    const std::vector<FeedbackPrimitive> fed =
        captureFeedback([&] { drawer.drawShape(identityMatrix(), &plane, kColor, 0, kBoundsMin, kBoundsMax); });
    EXPECT_EQ(countFeedbackVertices(fed, FeedbackPrimitive::Line), 4);
}

TEST_F(ShapeDrawerTest, WireframeBitSuppressesEveryConvexSolid) {
    TestDrawer drawer;
    btBoxShape box(btVector3(1, 1, 1));
    btSphereShape sphere(1);
    btCylinderShape cylinder(btVector3(1, 1, 1));
    btCapsuleShape capsule(0.5f, 1);
    btConeShape cone(1, 2);
    const btCollisionShape* shapes[] = {&box, &sphere, &cylinder, &capsule, &cone};
    for (const btCollisionShape* shape : shapes) {
        SCOPED_TRACE(shape->getName());
        // Bit 0x1 is btIDebugDraw's DBG_DrawWireframe. Corners are summed instead of counting
        // blocks, so an empty block would still pass.
        EXPECT_EQ(totalCorners(blocksOf(recordDraw(drawer, shape, 0x1))), 0);
        // Keeps the check above from passing for nothing: the same shape on the same drawer must
        // give corners once the bit is clear.
        EXPECT_GT(totalCorners(blocksOf(recordDraw(drawer, shape, 0))), 0);
    }
}

TEST_F(ShapeDrawerTest, TriangleMeshIsDrawnAsColouredEdgesInWireframe) {
    TestDrawer drawer;
    TwoTriangleMesh mesh;
    // Unlike the convex solids, a mesh still draws when the wireframe bit is set, with one block
    // of three edges for each of its two triangles.
    const std::vector<GlBlock> blocks = blocksOf(recordDraw(drawer, mesh.shape.get(), 0x1));
    ASSERT_EQ(blocks.size(), 2u);
    const btVector3 colours[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
    for (const GlBlock& b : blocks) {
        EXPECT_EQ(b.mode, static_cast<GLenum>(GL_LINES));
        ASSERT_EQ(b.corners.size(), 6u);
        // k / 2 gives both ends of an edge the same colour: corners 0 and 1 red, 2 and 3 green, 4
        // and 5 blue.
        for (int k = 0; k < 6; ++k) EXPECT_NEAR_VEC(colorOf(b.corners[k]), colours[k / 2], 0);
        // p0-p1, p2-p1, p2-p0.
        EXPECT_NEAR_VEC(position(b.corners[1]), position(b.corners[3]), 0);
        EXPECT_NEAR_VEC(position(b.corners[2]), position(b.corners[4]), 0);
        EXPECT_NEAR_VEC(position(b.corners[0]), position(b.corners[5]), 0);
    }
}

TEST_F(ShapeDrawerTest, SolidTriangleMeshShowsBothSidesWithTheUpNormal) {
    TestDrawer drawer;
    TwoTriangleMesh mesh;
    const std::vector<GlBlock> blocks = blocksOf(recordDraw(drawer, mesh.shape.get(), 0));
    ASSERT_EQ(blocks.size(), 2u);
    for (const GlBlock& b : blocks) {
        EXPECT_EQ(b.mode, static_cast<GLenum>(GL_TRIANGLES));
        ASSERT_EQ(b.corners.size(), 6u);
        // The second triangle is the first in reverse order, p0 p1 p2 p2 p1 p0, so one of the two
        // faces the viewer from either side.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR_VEC(position(b.corners[k]), position(b.corners[5 - k]), 0);
        // Both windings carry the same normal. For the first triangle (c - a) x (b - a) is (0, 0,
        // 1) x (1, 0, 0) = (0, 1, 0), and the second triangle gives the same.
        for (const GlBlock::Corner& c : b.corners) EXPECT_NEAR_VEC(normalOf(c), btVector3(0, 1, 0), 0);
    }
}

TEST_F(ShapeDrawerTest, TriangleMeshOutsideTheWorldBoundsDrawsNothing) {
    TestDrawer drawer;
    TwoTriangleMesh mesh;
    startRecording();
    // Calls drawShape directly because recordDraw fixes the bounds at ±1e18. The mesh lies within
    // 0 to 1 on x and z, well clear of the box from 10 to 20.
    drawer.drawShape(identityMatrix(), mesh.shape.get(), kColor, 0, btVector3(10, 10, 10), btVector3(20, 20, 20));
    EXPECT_EQ(totalCorners(blocksOf(stopRecording())), 0);
}

TEST_F(ShapeDrawerTest, CompoundDrawsChildrenLastToFirstAndKeepsTheStackBalanced) {
    TestDrawer drawer;
    btBoxShape box(btVector3(1, 1, 1));
    btSphereShape sphere(0.5f);
    btCompoundShape compound;
    // The box is child 0 and the sphere child 1, so drawing from last to first puts the sphere's
    // strips ahead of the box's triangles.
    compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(5, 0, 0)), &box);
    compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-5, 0, 0)), &sphere);

    const GLint depthBefore = modelViewDepth();
    const std::vector<GlCallRecord> records = recordDraw(drawer, &compound);
    EXPECT_EQ(modelViewDepth(), depthBefore);
    EXPECT_EQ(countCalls(records, GlCall::PushMatrix), countCalls(records, GlCall::PopMatrix));
    const std::vector<GlBlock> blocks = blocksOf(records);
    ASSERT_EQ(blocks.size(), 12u);  // 11 sphere strips, then the box
    EXPECT_EQ(blocks.front().mode, static_cast<GLenum>(GL_QUAD_STRIP));
    EXPECT_EQ(blocks.back().mode, static_cast<GLenum>(GL_TRIANGLES));

    // With no children the loop from last to first must not start at all, and the matrix stack
    // must still come back to where it was.
    btCompoundShape empty;
    const std::vector<GlCallRecord> emptyRecords = recordDraw(drawer, &empty);
    EXPECT_EQ(totalCorners(blocksOf(emptyRecords)), 0);
    EXPECT_EQ(countCalls(emptyRecords, GlCall::PushMatrix), countCalls(emptyRecords, GlCall::PopMatrix));
    EXPECT_EQ(modelViewDepth(), depthBefore);
}

TEST_F(ShapeDrawerTest, MultiSphereDrawsOneSpherePerComponentLastToFirst) {
    TestDrawer drawer;
    const btVector3 positions[2] = {btVector3(1, 0, 0), btVector3(-1, 0, 0)};
    const btScalar radii[2] = {0.5f, 0.25f};
    btMultiSphereShape multi(positions, radii, 2);
    const GLint depthBefore = modelViewDepth();
    const std::vector<GlCallRecord> records = recordDraw(drawer, &multi);
    EXPECT_EQ(modelViewDepth(), depthBefore);
    EXPECT_EQ(countCalls(records, GlCall::PushMatrix), countCalls(records, GlCall::PopMatrix));
    const std::vector<GlBlock> blocks = blocksOf(records);
    // Two spheres of 11 strips each: blocks 0 to 10 belong to component 1 and blocks 11 to 21 to
    // component 0.
    ASSERT_EQ(blocks.size(), 22u);
    // Component 1 (radius 0.25) first; each sphere is drawn about its own origin.
    EXPECT_NEAR(position(blocks[0].corners[5]).length(), 0.25f, 1e-5f);
    EXPECT_NEAR(position(blocks[11].corners[5]).length(), 0.5f, 1e-5f);

    btMultiSphereShape none(positions, radii, 0);
    const std::vector<GlCallRecord> noneRecords = recordDraw(drawer, &none);
    EXPECT_EQ(totalCorners(blocksOf(noneRecords)), 0);
    EXPECT_EQ(modelViewDepth(), depthBefore);
}

TEST_F(ShapeDrawerTest, UniformScalingDrawsTheChildScaled) {
    TestDrawer drawer;
    btSphereShape sphere(1);
    btUniformScalingShape scaled(&sphere, 3);
    const std::vector<GlCallRecord> records = recordDraw(drawer, &scaled);
    EXPECT_EQ(blocksOf(records).size(), 11u);
    // The outer matrix and the diag(3, 3, 3, 1) of the child.
    int scaleMatrices = 0;
    // The outer matrix is the identity and holds no 3, so a match can come only from the scaling,
    // which must be applied once.
    for (const GlCallRecord& r : records)
        if (r.call == GlCall::MultMatrix && r.v[3] == 3) ++scaleMatrices;
    EXPECT_EQ(scaleMatrices, 1);
}

TEST_F(ShapeDrawerTest, HullIsBuiltOncePerShape) {
    TestDrawer drawer;
    btCylinderShape cylinder(btVector3(1, 2, 1));
    recordDraw(drawer, &cylinder);
    // The drawer keeps its hull cache in the shape's user pointer, so that slot is not free for
    // other data once such a shape has been drawn. The cast from void* is unchecked.
    ShapeHullCache* first = static_cast<ShapeHullCache*>(cylinder.getUserPointer());
    ASSERT_NE(first, nullptr);
    recordDraw(drawer, &cylinder);
    // The second draw has to find the cache of the first. The same pointer and a count of 1 show
    // that nothing was rebuilt or added.
    EXPECT_EQ(cylinder.getUserPointer(), first);
    EXPECT_EQ(drawer.getNumShapeCaches(), 1);
    EXPECT_EQ(drawer.getShapeCache(&cylinder), first);
    EXPECT_GT(first->hull.numTriangles(), 0);
}

TEST_F(ShapeDrawerTest, EdgeListHoldsEveryHullEdgeOnceWithBothFaceNormals) {
    TestDrawer drawer;
    btBoxShape box(btVector3(1, 1, 1));
    // Asking for the cache builds the hull and its edge list without drawing anything.
    const ShapeHullCache* cache = drawer.getShapeCache(&box);
    const int triangles = cache->hull.numTriangles();
    ASSERT_GT(triangles, 0);
    // A closed triangulated hull: every edge is shared by two triangles.
    EXPECT_EQ(cache->edges.size(), triangles * 3 / 2);
    for (int i = 0; i < cache->edges.size(); ++i) {
        const HullEdge& e = cache->edges[i];
        // Both normals must be filled in as unit vectors, so an edge that was met by one triangle
        // and never paired with its second would be noticed.
        EXPECT_NEAR(e.normals[0].length(), 1, 1e-5f);
        EXPECT_NEAR(e.normals[1].length(), 1, 1e-5f);
        EXPECT_EQ(e.normals[0].w(), 0);
        EXPECT_EQ(e.normals[1].w(), 0);
        EXPECT_NE(e.vertices[0], e.vertices[1]);
    }
}

// Guards against treating a face exactly parallel to the light as a silhouette.
TEST_F(ShapeDrawerTest, EdgeParallelToTheExtrusionIsNeverASilhouette) {
    TestDrawer drawer;
    btBoxShape box(btVector3(1, 1, 1));
    ShapeHullCache* cache = drawer.getShapeCache(&box);
    // The hand-made edges below refer to hull vertices 0 and 1, so both must exist.
    ASSERT_GE(cache->hull.numVertices(), 2);
    // Along x, so the dot product with a face normal is simply the normal's x component. An edge
    // is a silhouette when the product of its two dots is strictly negative: 1 * -1 gives a quad,
    // while 0 * 1 and 1 * 0.5 do not.
    const btVector3 extrusion(1, 0, 0);
    struct Case {
        btVector3 n0, n1;
        bool silhouette;
    } cases[] = {
        {btVector3(0, 1, 0), btVector3(1, 0, 0), false},   // product 0: one face parallel
        {btVector3(0, 1, 0), btVector3(0, -1, 0), false},  // both parallel
        {btVector3(1, 0, 0), btVector3(-1, 0, 0), true},       {btVector3(-1, 0, 0), btVector3(1, 0, 0), true},
        {btVector3(1, 0, 0), btVector3(0.5f, 0.5f, 0), false},
    };
    for (const Case& c : cases) {
        // Replaces the box's real edges with a single made-up one, so the number of corners
        // depends on that edge alone. The drawer is local, so the altered cache reaches no other
        // test.
        cache->edges.clear();
        HullEdge edge;
        edge.normals[0] = c.n0;
        edge.normals[1] = c.n1;
        edge.vertices[0] = 0;
        edge.vertices[1] = 1;
        cache->edges.push_back(edge);
        startRecording();
        TestDrawer::drawSilhouetteQuads(*cache, extrusion);
        const std::vector<GlBlock> blocks = blocksOf(stopRecording());
        // The block is opened and closed even when no edge qualifies, so a rejected edge shows up
        // as an empty block and not as a missing one.
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].mode, static_cast<GLenum>(GL_QUADS));
        EXPECT_EQ(blocks[0].corners.size(), c.silhouette ? 4u : 0u);
        // The size is tested again because the EXPECT above does not stop the test, and the
        // indexing below needs four corners.
        if (c.silhouette && blocks[0].corners.size() == 4) {
            // q picks the start vertex by the sign of the first face.
            const int q = c.n0.dot(extrusion) < 0 ? 1 : 0;
            const btVector3 a = cache->hull.getVertexPointer()[edge.vertices[q]];
            const btVector3 b = cache->hull.getVertexPointer()[edge.vertices[1 - q]];
            EXPECT_NEAR_VEC(position(blocks[0].corners[0]), a, 1e-6f);
            EXPECT_NEAR_VEC(position(blocks[0].corners[1]), b, 1e-6f);
            EXPECT_NEAR_VEC(position(blocks[0].corners[2]), b + extrusion, 1e-6f);
            EXPECT_NEAR_VEC(position(blocks[0].corners[3]), a + extrusion, 1e-6f);
        }
    }
}

TEST_F(ShapeDrawerTest, ShadowVolumeOfASphereHasSidesAndSetsNoColour) {
    TestDrawer drawer;
    btSphereShape sphere(1);
    startRecording();
    drawer.drawShadowVolume(identityMatrix(), btVector3(0, -10, 0), &sphere, kBoundsMin, kBoundsMax);
    const std::vector<GlCallRecord> records = stopRecording();
    // The volume must leave the current colour alone, so whatever the caller set beforehand stays
    // in force.
    EXPECT_EQ(countCalls(records, GlCall::Color), 0);
    const std::vector<GlBlock> blocks = blocksOf(records);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_GT(blocks[0].corners.size(), 0u);
    // Silhouette edges add four corners apiece, so any remainder would mean a broken quad.
    EXPECT_EQ(blocks[0].corners.size() % 4, 0u);
}

TEST_F(ShapeDrawerTest, CompoundShadowVolumeExpressesTheExtrusionInTheChildFrame) {
    TestDrawer drawer;
    btBoxShape box(btVector3(1, 1, 1));
    btCompoundShape compound;
    // Child turned 90 degrees about z: world -y is the child's +x... checked by the quads' offsets.
    compound.addChildShape(btTransform(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI)), &box);
    // Three unequal components, so a swapped axis or a wrong sign cannot go unnoticed.
    const btVector3 extrusion(0.3f, -10, 0.2f);
    startRecording();
    drawer.drawShadowVolume(identityMatrix(), extrusion, &compound, kBoundsMin, kBoundsMax);
    const std::vector<GlBlock> blocks = blocksOf(stopRecording());
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_GT(blocks[0].corners.size(), 0u);
    // A rotation's transpose is its inverse, so this takes the extrusion into the child's frame.
    // Here (x, y, z) becomes (y, -x, z), and (0.3, -10, 0.2) becomes (-10, -0.3, 0.2).
    const btVector3 expected = btMatrix3x3(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI)).transpose() * extrusion;
    for (size_t i = 0; i + 3 < blocks[0].corners.size(); i += 4) {
        // Corner 3 of a quad is corner 0 moved by the extrusion, so their difference is the
        // extrusion as the child received it. Recorded positions are those passed to GL, before
        // the matrix is applied.
        EXPECT_NEAR_VEC(position(blocks[0].corners[i + 3]) - position(blocks[0].corners[i]), expected, 1e-4f);
    }
}

// What a shadow-piece listener hears: one report per convex or concave
// piece, with the world box and the world sweep of that piece.
struct PieceReport {
    // Read the vectors only when this is true. For an unbounded piece they come from btVector3's
    // default constructor, which sets nothing.
    bool bounded;
    btVector3 worldMin, worldMax, sweep;
};
class RecordingListener : public ShadowPieceListener {
public:
    // The report is stored before the answer is given, so declined pieces are listed too. The
    // unbounded callback returns nothing and so cannot decline.
    bool beforeShadowPiece(const btVector3& worldMin, const btVector3& worldMax, const btVector3& sweep) override {
        reports.push_back({true, worldMin, worldMax, sweep});
        return drawPieces;
    }
    void beforeUnboundedShadowPiece() override { reports.push_back({false, btVector3(), btVector3(), btVector3()}); }
    std::vector<PieceReport> reports;
    bool drawPieces = true;
};

TEST_F(ShapeDrawerTest, ShadowPiecesAreReportedInWorldSpaceThroughNestedCompounds) {
    TestDrawer drawer;
    RecordingListener listener;
    drawer.shadowPieceListener = &listener;
    btBoxShape box(btVector3(1, 1, 1));
    btSphereShape sphere(0.5f);
    const btQuaternion quarterTurn(btVector3(0, 1, 0), SIMD_HALF_PI);
    btCompoundShape inner;
    // The turns send z to x, so this offset becomes (2, 0, 0) in the outer compound and, with -3,
    // (-1, 0, 0). The object's own turn and position then put the sphere's centre at (10, 5, 1).
    inner.addChildShape(btTransform(quarterTurn, btVector3(0, 0, 2)), &sphere);
    btCompoundShape outer;
    outer.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(3, 0, 0)), &box);
    outer.addChildShape(btTransform(quarterTurn, btVector3(-3, 0, 0)), &inner);
    btUniformScalingShape scaled(&box, 2);
    TwoTriangleMesh mesh;

    // The object at (10, 5, 0) turned a quarter about y; the render pass hands
    // each drawer the light in the object's frame.
    const btTransform object(quarterTurn, btVector3(10, 5, 0));
    btScalar m[16];
    object.getOpenGLMatrix(m);
    const btVector3 light(1000, -2000, 1000);
    // The world light brought into the object's frame: (1000, -2000, 1000) becomes (-1000, -2000,
    // 1000). The listener has to get the world vector back, whatever the nesting.
    const btVector3 localLight = object.getBasis().transpose() * light;
    drawer.drawShadowVolume(m, localLight, &outer, kBoundsMin, kBoundsMax);
    drawer.drawShadowVolume(m, localLight, &scaled, kBoundsMin, kBoundsMax);
    drawer.drawShadowVolume(m, localLight, mesh.shape.get(), kBoundsMin, kBoundsMax);
    // The draw after this must add no report, which is why four are expected from five pieces:
    // sphere, box, scaled box and mesh, then the unheard box.
    drawer.shadowPieceListener = nullptr;
    drawer.drawShadowVolume(m, localLight, &box, kBoundsMin, kBoundsMax);

    ASSERT_EQ(listener.reports.size(), 4u) << "children are drawn last to first; nothing once unset";
    // The sphere: object * (-3,0,0 turned) * (0,0,2 turned).
    const btTransform sphereFrame = object * btTransform(quarterTurn, btVector3(-3, 0, 0)) *
                                    btTransform(quarterTurn, btVector3(0, 0, 2));
    btVector3 lo, hi;
    sphere.getAabb(sphereFrame, lo, hi);
    ASSERT_TRUE(listener.reports[0].bounded);
    EXPECT_NEAR_VEC(listener.reports[0].worldMin, lo, 1e-4f);
    EXPECT_NEAR_VEC(listener.reports[0].worldMax, hi, 1e-4f);
    box.getAabb(object * btTransform(btQuaternion::getIdentity(), btVector3(3, 0, 0)), lo, hi);
    ASSERT_TRUE(listener.reports[1].bounded);
    EXPECT_NEAR_VEC(listener.reports[1].worldMin, lo, 1e-4f);
    EXPECT_NEAR_VEC(listener.reports[1].worldMax, hi, 1e-4f);
    // The tolerance is wider than for the boxes because the components are in the thousands and
    // pass through several float rotations; 0.05 is still tiny beside them.
    for (int i : {0, 1}) EXPECT_NEAR_VEC(listener.reports[i].sweep, light, 0.05f) << "the world light, piece " << i;
    EXPECT_FALSE(listener.reports[2].bounded) << "a scaling wrapper's frame is not rigid";
    mesh.shape.get()->getAabb(object, lo, hi);
    ASSERT_TRUE(listener.reports[3].bounded);
    EXPECT_NEAR_VEC(listener.reports[3].worldMin, lo, 1e-4f);
    EXPECT_NEAR_VEC(listener.reports[3].worldMax, hi, 1e-4f);
}

TEST_F(ShapeDrawerTest, AShadowPieceTheListenerDeclinesIsNotDrawnButKeepsItsCache) {
    TestDrawer drawer;
    RecordingListener listener;
    listener.drawPieces = false;
    drawer.shadowPieceListener = &listener;
    btBoxShape box(btVector3(1, 1, 1));
    startRecording();
    drawer.drawShadowVolume(identityMatrix(), btVector3(1, -2, 1), &box, kBoundsMin, kBoundsMax);
    const std::vector<GlCallRecord> declined = stopRecording();
    EXPECT_EQ(listener.reports.size(), 1u);
    EXPECT_TRUE(blocksOf(declined).empty());
    EXPECT_EQ(countCalls(declined, GlCall::PushMatrix), countCalls(declined, GlCall::PopMatrix));
    // The cache exists although nothing was drawn, so declining a piece saves the drawing but not
    // the hull building.
    EXPECT_EQ(drawer.getNumShapeCaches(), 1);

    listener.drawPieces = true;
    startRecording();
    drawer.drawShadowVolume(identityMatrix(), btVector3(1, -2, 1), &box, kBoundsMin, kBoundsMax);
    EXPECT_EQ(blocksOf(stopRecording()).size(), 1u);
}

TEST_F(ShapeDrawerTest, FastWireframeBoxIsAWorldSpaceOutline) {
    TestDrawer drawer;
    btBoxShape box(btVector3(1, 2, 3));
    btScalar m[16];
    btTransform(btQuaternion::getIdentity(), btVector3(10, 0, 0)).getOpenGLMatrix(m);
    // 0x2000 is btIDebugDraw's DBG_FastWireframe. The corners are transformed before they reach
    // GL, so no matrix is pushed and the x offset of 10 shows up in the positions: 10 - 1 = 9 and
    // 10 + 1 = 11.
    const std::vector<GlCallRecord> records = recordDraw(drawer, &box, 0x2000, m);
    EXPECT_EQ(countCalls(records, GlCall::PushMatrix), 0);
    const std::vector<GlBlock> blocks = blocksOf(records);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].mode, static_cast<GLenum>(GL_LINE_LOOP));
    // A loop of 8 corners draws 8 edges and the 8 line corners below draw 4 more, which makes the
    // box's 12.
    EXPECT_EQ(blocks[0].corners.size(), 8u);
    EXPECT_EQ(blocks[1].mode, static_cast<GLenum>(GL_LINES));
    EXPECT_EQ(blocks[1].corners.size(), 8u);
    EXPECT_NEAR_VEC(position(blocks[0].corners[0]), btVector3(9, -2, -3), 1e-5f);
    EXPECT_NEAR_VEC(position(blocks[0].corners[5]), btVector3(11, 2, 3), 1e-5f);
}

TEST_F(ShapeDrawerTest, CheckerTextureHasSixteenTexelSquares) {
    TestDrawer drawer;
    drawer.textureEnabled = true;
    btBoxShape box(btVector3(1, 1, 1));
    const std::vector<GlCallRecord> records = recordDraw(drawer, &box);
    const unsigned int texture = drawer.getCheckerTexture();
    ASSERT_NE(texture, 0u);
    EXPECT_GT(countCalls(records, GlCall::BindTexture, texture), 0);

    // Exactly the size of a 256 by 256 RGB image with unpadded rows, 196608 bytes. glGetTexImage
    // does not check the buffer, so this must grow if the texture does.
    std::vector<unsigned char> pixels(256 * 256 * 3);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // Reads the red byte alone. The squares alternate with the parity of x / 16 + y / 16: (16, 16)
    // gives 2, even, so 180, and (255, 0) gives 15, odd, so 255.
    auto texel = [&](int x, int y) { return pixels[(y * 256 + x) * 3]; };
    EXPECT_EQ(texel(0, 0), 180);
    EXPECT_EQ(texel(16, 0), 255);
    EXPECT_EQ(texel(0, 16), 255);
    EXPECT_EQ(texel(16, 16), 180);
    EXPECT_EQ(texel(255, 0), 255);

    GLfloat textureMatrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix);
    // Elements 0 and 10 are the x and z scales of a column-major matrix. At 0.025 a texture
    // coordinate of 40 spans one repeat.
    EXPECT_FLOAT_EQ(textureMatrix[0], 0.025f);
    EXPECT_FLOAT_EQ(textureMatrix[10], 0.025f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
}

// Guards against texturing switched on after the first draw binding texture 0 forever.
TEST_F(ShapeDrawerTest, TextureSwitchedOnLaterIsStillCreated) {
    TestDrawer drawer;
    btBoxShape box(btVector3(1, 1, 1));
    recordDraw(drawer, &box);
    // Setup counts as done although no texture was made, so this flag alone cannot decide whether
    // the texture still has to be created.
    EXPECT_TRUE(drawer.initialised());
    EXPECT_EQ(drawer.getCheckerTexture(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    drawer.textureEnabled = true;
    const std::vector<GlCallRecord> records = recordDraw(drawer, &box);
    ASSERT_NE(drawer.getCheckerTexture(), 0u);
    EXPECT_EQ(countCalls(records, GlCall::BindTexture, 0), 0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(ShapeDrawerTest, DestructorDeletesTheCheckerTextureOnce) {
    unsigned int texture = 0;
    // Starts before the drawer's scope and stops after it, so that the calls made by the
    // destructor are recorded as well.
    startRecording();
    {
        TestDrawer drawer;
        drawer.textureEnabled = true;
        btBoxShape box(btVector3(1, 1, 1));
        btCylinderShape cylinder(btVector3(1, 1, 1));
        drawer.drawShape(identityMatrix(), &box, kColor, 0, kBoundsMin, kBoundsMax);
        drawer.drawShape(identityMatrix(), &cylinder, kColor, 0, kBoundsMin, kBoundsMax);
        // Saved now because the drawer is gone when the name is checked. The shapes were declared
        // after the drawer, so they are destroyed before its destructor runs.
        texture = drawer.getCheckerTexture();
    }
    const std::vector<GlCallRecord> records = stopRecording();
    EXPECT_EQ(countCalls(records, GlCall::DeleteTextures, texture), 1);
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(ShapeDrawerTest, CustomConvexTypeIsAWhiteRectangleOutline) {
    // A cylinder relabelled with the custom convex code: its implicit dimensions give the rectangle.
    class CustomConvex : public btCylinderShape {
    public:
        // The type code is a protected member, so it takes a derived class to change it.
        CustomConvex() : btCylinderShape(btVector3(1, 2, 3)) { m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE; }
    } custom;
    TestDrawer drawer;
    const std::vector<GlCallRecord> records = recordDraw(drawer, &custom);
    EXPECT_EQ(countCalls(records, GlCall::PushMatrix), 0);
    const std::vector<GlBlock> blocks = blocksOf(records);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mode, static_cast<GLenum>(GL_LINE_LOOP));
    ASSERT_EQ(blocks[0].corners.size(), 4u);
    EXPECT_NEAR_VEC(colorOf(blocks[0].corners[0]), btVector3(1, 1, 1), 0);
    // Corners 0 and 2 are opposite ends of the rectangle. They use the x and y half extents in
    // full, and the z half extent of 3 plays no part.
    EXPECT_NEAR_VEC(position(blocks[0].corners[0]), btVector3(-1, -2, 0), 1e-5f);
    EXPECT_NEAR_VEC(position(blocks[0].corners[2]), btVector3(1, 2, 0), 1e-5f);
}

TEST_F(ShapeDrawerTest, DrawnTriangleNormalPointsInwardForCounterClockwiseTriangles) {
    // (c - a) x (b - a) is (0, 1, 0) x (1, 0, 0) = (0, 0, -1), away from a viewer who sees the
    // triangle counter-clockwise.
    const btVector3 n = TestDrawer::drawnTriangleNormal(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 1, 0));
    EXPECT_NEAR_VEC(n, btVector3(0, 0, -1), 1e-6f);
    // A degenerate triangle gets a finite normal.
    const btVector3 d = TestDrawer::drawnTriangleNormal(btVector3(1, 1, 1), btVector3(1, 1, 1), btVector3(1, 1, 1));
    EXPECT_TRUE(std::isfinite(d.x()) && std::isfinite(d.y()) && std::isfinite(d.z()));
}

}  // namespace
