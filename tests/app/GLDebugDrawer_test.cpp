/*
 * Checks a Bullet debug drawer by calling it under feedback capture and comparing the returned
 * vertices with the world coordinates and colours passed in. The fixture sets up a projection that
 * makes this comparison a plain offset, and most tests rely on it. What feedback does not report,
 * such as the current normal and raster position, is queried from GL state after the call. The
 * last test lets a physics world do the calling instead of the test.
 */
#include "app/GLDebugDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "FeedbackCapture.h"
#include "support/GlTestContext.h"
#include "support/PhysicsWorld.h"

namespace {

using quorvel_test::captureFeedback;
using quorvel_test::FeedbackPrimitive;
using quorvel_test::FeedbackVertex;

// World units map to window pixels 1:1 with the origin at (320, 240, depth 0.5).
class GLDebugDrawerTest : public quorvel_test::GlTest {
protected:
    // The base set-up runs first, before any GL call here. The 640 by 480 volume matches the
    // viewport, which gives the 1:1 scale. Lighting would replace the colours under test, and
    // culling could drop triangles according to their winding.
    void SetUp() override {
        GlTest::SetUp();
        glViewport(0, 0, 640, 480);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-320, 320, -240, 240, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
    }

    // Undoes the viewport offset, so window (360, 290) becomes (40, 50, 0). Depth is discarded, so
    // exact comparisons suit only points drawn at z = 0.
    static btVector3 world(const FeedbackVertex& v) { return btVector3(v.x - 320.0f, v.y - 240.0f, 0); }

    GLDebugDrawer drawer;
};

TEST_F(GLDebugDrawerTest, DebugModeRoundTrips) {
    EXPECT_EQ(drawer.getDebugMode(), 0);
    drawer.setDebugMode(1 | 8 | 2048);
    EXPECT_EQ(drawer.getDebugMode(), 1 | 8 | 2048);
}

TEST_F(GLDebugDrawerTest, OneColourLineEqualsTwoColourLineWithEqualColours) {
    const btVector3 from(-100, 20, 0), to(50, -60, 0), colour(0.25f, 0.5f, 1.0f);
    const auto one = captureFeedback([&] { drawer.drawLine(from, to, colour); });
    const auto two = captureFeedback([&] { drawer.drawLine(from, to, colour, colour); });
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    ASSERT_EQ(one[0].kind, static_cast<GLenum>(GL_LINE_TOKEN));
    for (int k = 0; k < 2; ++k) {
        const float* a = &one[0].vertices[k].x;
        const float* b = &two[0].vertices[k].x;
        // The first seven floats are position and colour; texture coordinates are left out because
        // they have no bearing on a line.
        for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(a[i], b[i]) << "vertex " << k << " value " << i;
    }
    EXPECT_NEAR_VEC(world(one[0].vertices[0]), from, 1e-3f);
    EXPECT_NEAR_VEC(world(one[0].vertices[1]), to, 1e-3f);
}

TEST_F(GLDebugDrawerTest, TwoColourLineColoursEachEnd) {
    // Different end colours survive only with smooth shading; under flat shading both ends would
    // report the second vertex's colour.
    const auto lines = captureFeedback(
        [&] { drawer.drawLine(btVector3(0, 0, 0), btVector3(100, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 1)); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0].vertices[0].r, 1.0f);
    EXPECT_FLOAT_EQ(lines[0].vertices[0].b, 0.0f);
    EXPECT_FLOAT_EQ(lines[0].vertices[1].r, 0.0f);
    EXPECT_FLOAT_EQ(lines[0].vertices[1].b, 1.0f);
}

struct ContactCase {
    const char* name;
    float distance;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ContactCase; failures then show the case name.
void PrintTo(const ContactCase& c, std::ostream* out) { *out << c.name; }

class GLDebugDrawerContactTest : public GLDebugDrawerTest, public ::testing::WithParamInterface<ContactCase> {};

// Guards against the contact distance shortening the drawn normal.
TEST_P(GLDebugDrawerContactTest, ContactPointDrawsTheFullNormal) {
    // The line must run from (10, 20) to (10, 100) for every distance. A drawer that scaled the
    // normal by it would end at y = -20, 20 or 180 for -0.5, 0 and 2.
    const btVector3 point(10, 20, 0), normal(0, 80, 0), colour(1, 1, 0);
    const auto lines = captureFeedback([&] { drawer.drawContactPoint(point, normal, GetParam().distance, 3, colour); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR_VEC(world(lines[0].vertices[0]), point, 1e-3f);
    EXPECT_NEAR_VEC(world(lines[0].vertices[1]), point + normal, 1e-3f);
    EXPECT_FLOAT_EQ(lines[0].vertices[1].a, 1.0f);
    EXPECT_FLOAT_EQ(lines[0].vertices[1].g, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Distances, GLDebugDrawerContactTest,
                         ::testing::Values(ContactCase{"penetrating", -0.5f}, ContactCase{"touching", 0.0f},
                                           ContactCase{"separated", 2.0f}),
                         [](const ::testing::TestParamInfo<ContactCase>& info) {
                             // The name becomes the test's suffix, so each case needs a unique one
                             // made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(GLDebugDrawerTest, TriangleCarriesColourAlphaAndFaceNormal) {
    glEnable(GL_BLEND);
    const auto primitives = captureFeedback([&] {
        drawer.drawTriangle(btVector3(0, 0, 0), btVector3(100, 0, 0), btVector3(0, 100, 0), btVector3(0, 1, 0), 0.5f);
    });
    glDisable(GL_BLEND);
    ASSERT_EQ(primitives.size(), 1u);
    ASSERT_EQ(primitives[0].vertices.size(), 3u);
    EXPECT_FLOAT_EQ(primitives[0].vertices[0].g, 1.0f);
    EXPECT_FLOAT_EQ(primitives[0].vertices[0].a, 0.5f);
    GLfloat normal[4];
    // Feedback vertices carry no normal, so the last one set is read back. The edges (100, 0, 0)
    // and (0, 100, 0) have cross product (0, 0, 10000), which normalises to (0, 0, 1).
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_FLOAT_EQ(normal[0], 0.0f);
    EXPECT_FLOAT_EQ(normal[1], 0.0f);
    EXPECT_FLOAT_EQ(normal[2], 1.0f);
}

// Guards against a degenerate triangle producing a NaN normal.
TEST_F(GLDebugDrawerTest, DegenerateTriangleHasAFiniteNormal) {
    // The first two corners coincide, so one edge is zero and so is the cross product; dividing it
    // by its own length would be 0 / 0.
    drawer.drawTriangle(btVector3(1, 1, 1), btVector3(1, 1, 1), btVector3(2, 2, 2), btVector3(1, 0, 0), 1.0f);
    GLfloat normal[4];
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(normal[i]));
}

TEST_F(GLDebugDrawerTest, SphereIsSixQuadStripsOnTheRadius) {
    // The sphere spans x from -20 to 80 and y from -70 to 30, well inside the view volume, so
    // clipping neither removes polygons nor adds vertices.
    const btVector3 centre(30, -20, 0);
    const float radius = 50.0f;
    glPushMatrix();
    const auto primitives = captureFeedback([&] { drawer.drawSphere(centre, radius, btVector3(1, 0, 0)); });
    GLint depth = 0, depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glPopMatrix();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    EXPECT_EQ(depth, depthBefore + 1) << "the sphere left the matrix stack changed";
    // 6 bands of 5 quads, each quad fed back as polygons (at least one per quad).
    ASSERT_GE(primitives.size(), 30u);
    for (const FeedbackPrimitive& primitive : primitives) {
        for (const FeedbackVertex& v : primitive.vertices) {
            // Orthographic: only x and y survive; their distance from the centre is at most the radius.
            EXPECT_LE((world(v) - centre).length(), radius + 1e-2f);
            EXPECT_FLOAT_EQ(v.r, 1.0f);
        }
    }
}

TEST_F(GLDebugDrawerTest, Draw3dTextMovesOnlyTheRasterPosition) {
    const auto primitives = captureFeedback([&] { drawer.draw3dText(btVector3(40, 50, 0), "label"); });
    // Setting a raster position emits no feedback token, whereas drawing bitmap characters would.
    EXPECT_TRUE(primitives.empty());
    GLfloat raster[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    // The anchor (40, 50) plus the window origin (320, 240) gives (360, 290).
    EXPECT_FLOAT_EQ(raster[0], 360.0f);
    EXPECT_FLOAT_EQ(raster[1], 290.0f);
}

TEST_F(GLDebugDrawerTest, WarningsArePrintedAsLines) {
    ::testing::internal::CaptureStdout();
    drawer.reportErrorWarning("btCollisionDispatcher: too many manifolds");
    // A null message is expected to print as an empty line, which accounts for the second newline
    // in the expected text.
    drawer.reportErrorWarning(nullptr);
    // Buffered output has to reach the captured stream before it is read back.
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "btCollisionDispatcher: too many manifolds\n\n");
}

TEST_F(GLDebugDrawerTest, WorldDebugDrawingGoesThroughTheDrawer) {
    quorvel_test::PhysicsWorld physics;
    physics.addGround();
    physics.addBox(btVector3(1, 1, 1), 1.0f, btVector3(0, 0.9f, 0));
    physics.world()->setDebugDrawer(&drawer);
    drawer.setDebugMode(btIDebugDraw::DBG_DrawWireframe | btIDebugDraw::DBG_DrawContactPoints);
    physics.step(5);
    const auto primitives = captureFeedback([&] { physics.world()->debugDrawWorld(); });
    // The world holds only a plain pointer to the drawer, which belongs to the fixture, so it is
    // detached once drawing is done.
    physics.world()->setDebugDrawer(nullptr);
    size_t lines = 0;
    // The comparison adds 1 for a line and 0 for anything else. Lines wholly outside the view
    // volume are clipped and not counted. A single box has 12 edges, so the total must exceed
    // that.
    for (const FeedbackPrimitive& primitive : primitives) lines += primitive.kind == GL_LINE_TOKEN;
    EXPECT_GT(lines, 12u) << "wireframe boxes and contact normals expected";
}

}  // namespace
