// The gathered shadow volumes in a real GL context: one array draws what the
// shape drawer's drawShadowVolume draws for the same shapes, frames and light.
#include "render/ShadowVolumeBatch.h"

#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <GL/gl.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/GL_ShapeDrawer.h"
#include "render/GlCallRecorder.h"
#include "support/GlTestContext.h"

using namespace quorvel_test;

namespace {

const btVector3 boundsMin(-1e18f, -1e18f, -1e18f);
const btVector3 boundsMax(1e18f, 1e18f, 1e18f);

class ShadowVolumeBatchTest : public GlTest {};

}  // namespace

TEST_F(ShadowVolumeBatchTest, OneArrayDrawsTheDrawersVolumesThroughCompoundsAndScaling) {
    GL_ShapeDrawer drawer;
    btBoxShape box(btVector3(1, 0.5f, 2));
    btCylinderShape cylinder(btVector3(0.5f, 1, 0.5f));
    const btQuaternion quarterTurn(btVector3(0, 1, 0), SIMD_HALF_PI);
    btCompoundShape inner;
    inner.addChildShape(btTransform(quarterTurn, btVector3(0, 0, 2)), &cylinder);
    btCompoundShape outer;
    outer.addChildShape(btTransform(btQuaternion(btVector3(1, 0, 0), 0.3f), btVector3(3, 0, 0)), &box);
    outer.addChildShape(btTransform(quarterTurn, btVector3(-3, 0, 0)), &inner);
    btUniformScalingShape scaled(&box, 2);
    const btCollisionShape* shapes[] = {&outer, &scaled, &box};

    const btTransform object(btQuaternion(btVector3(0, 1, 1).normalized(), 0.7f), btVector3(10, 5, -4));
    btScalar m[16];
    object.getOpenGLMatrix(m);
    // The light in the object's frame, as the render pass hands it over.
    const btVector3 extrusion = object.getBasis().transpose() * btVector3(10, -20, 10);

    const std::vector<FeedbackPrimitive> expected = captureFeedback([&] {
        for (const btCollisionShape* shape : shapes) drawer.drawShadowVolume(m, extrusion, shape, boundsMin, boundsMax);
    });
    ASSERT_GT(expected.size(), 20u);
    // Feedback gives each quad as two triangles. Every layout draws the same
    // corners, quad by quad, in the same winding.
    ASSERT_EQ(expected.size() % 2, 0u);
    const ShadowVolumeBatch::Layout layouts[] = {ShadowVolumeBatch::separateQuads, ShadowVolumeBatch::separateTriangles,
                                                 ShadowVolumeBatch::sharedTriangles};
    auto winding = [](const FeedbackPrimitive& t) {
        const auto& v = t.vertices;
        return (v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) - (v[1][1] - v[0][1]) * (v[2][0] - v[0][0]);
    };
    for (ShadowVolumeBatch::Layout layout : layouts) {
        SCOPED_TRACE(testing::Message() << "layout " << int(layout));
        ShadowVolumeBatch batch(layout);
        for (const btCollisionShape* shape : shapes) EXPECT_TRUE(batch.add(drawer, object, shape, extrusion));
        EXPECT_EQ(batch.quadCount(), int(expected.size() / 2));
        const std::vector<FeedbackPrimitive> drawn = captureFeedback([&] { batch.draw(); });
        ASSERT_EQ(drawn.size(), expected.size());
        for (size_t p = 0; p < expected.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "triangle " << p);
            ASSERT_EQ(drawn[p].vertices.size(), 3u);
            ASSERT_EQ(expected[p].vertices.size(), 3u);
            EXPECT_EQ(winding(drawn[p]) > 0, winding(expected[p]) > 0);
            // Each drawn corner is a corner of the same quad.
            const size_t quad = p / 2 * 2;
            for (const auto& v : drawn[p].vertices) {
                double nearest = 1e30;
                for (size_t e = quad; e < quad + 2; ++e)
                    for (const auto& w : expected[e].vertices) {
                        double d = 0;
                        for (int k = 0; k < 3; ++k) d = std::max(d, double(std::fabs(v[k] - w[k])));
                        nearest = std::min(nearest, d);
                    }
                EXPECT_LT(nearest, 1e-2);
            }
        }
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));

        batch.clear();
        EXPECT_EQ(batch.quadCount(), 0);
        EXPECT_TRUE(captureFeedback([&] { batch.draw(); }).empty());
    }
}

TEST_F(ShadowVolumeBatchTest, ConcaveAndScaledPartsAreToldApart) {
    GL_ShapeDrawer drawer;
    btTriangleMesh triangles;
    triangles.addTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 1));
    btBvhTriangleMeshShape mesh(&triangles, true);
    btBoxShape box(btVector3(1, 1, 1));
    btCompoundShape withMesh;
    withMesh.addChildShape(btTransform::getIdentity(), &box);
    withMesh.addChildShape(btTransform::getIdentity(), &mesh);
    btUniformScalingShape scaled(&box, 3);
    btCompoundShape withScaled;
    withScaled.addChildShape(btTransform::getIdentity(), &scaled);

    struct Case {
        const char* name;
        const btCollisionShape* shape;
        bool concave, scaled;
    };
    const Case cases[] = {{"box", &box, false, false},
                          {"mesh", &mesh, true, false},
                          {"compound with a mesh", &withMesh, true, false},
                          {"compound with a scaled box", &withScaled, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShadowVolumeBatch::hasConcavePart(c.shape), c.concave);
        EXPECT_EQ(ShadowVolumeBatch::hasScaledPart(c.shape), c.scaled);
        ShadowVolumeBatch batch;
        EXPECT_EQ(batch.add(drawer, btTransform::getIdentity(), c.shape, btVector3(1, -2, 1)), !c.concave);
        if (c.concave) EXPECT_EQ(batch.quadCount(), 0) << "nothing is added";
        else EXPECT_GT(batch.quadCount(), 0);
    }
}

// Cut at a level, each quad keeps its silhouette edge and ends where its
// uncut sweep crosses the level, or where it ended if above the level.
TEST(ShadowVolumeBatchCut, ACutLevelEndsEachSideWhereItsSweepCrossesTheLevel) {
    GL_ShapeDrawer drawer;
    btBoxShape box(btVector3(1, 0.5f, 2));
    btBoxShape small(btVector3(0.3f, 0.3f, 0.3f));
    btCompoundShape compound;
    compound.addChildShape(btTransform(btQuaternion(btVector3(1, 0, 0), 0.3f), btVector3(0, 3, 0)), &box);
    compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(2, 0.5f, 0)), &small);
    const btTransform object(btQuaternion(btVector3(0, 1, 0), 0.7f), btVector3(10, 0.2f, -4));
    const btVector3 light(0.5f, -1, 0.5f);
    const btVector3 extrusion = object.getBasis().transpose() * light * 6;
    const btScalar level = -2;
    ShadowVolumeBatch whole, cut;
    ASSERT_TRUE(whole.add(drawer, object, &compound, extrusion));
    ASSERT_TRUE(cut.add(drawer, object, &compound, extrusion, nullptr, level));
    ASSERT_GT(whole.quadCount(), 8);
    ASSERT_EQ(cut.quadCount(), whole.quadCount());
    int ended = 0;
    for (int q = 0; q < whole.quadCount(); ++q) {
        SCOPED_TRACE(testing::Message() << "quad " << q);
        for (int k = 0; k < 4; ++k) {
            const btVector3 wk = whole.corner(q, k), ck = cut.corner(q, k);
            if (k < 2 || wk.y() >= level) {
                // Silhouette points and sweeps that end above the level are as they were.
                EXPECT_LT((ck - wk).length(), 1e-4f) << k;
                continue;
            }
            // On the level, on the line from its edge point along the light.
            const btVector3 from = whole.corner(q, 3 - k);
            EXPECT_NEAR(ck.y(), level, 1e-4f);
            EXPECT_LT((ck - from).normalized().cross(light.normalized()).length(), 1e-4f);
            ++ended;
        }
    }
    EXPECT_GT(ended, 8);
}

namespace {

// clip = P * V * point, column-major: a 60 degree perspective (near 1, far
// 100, aspect 4:3) looking down -z from the origin.
void perspectiveAtOrigin(float m[16]) {
    const float f = 1 / std::tan(0.5f * 60 * SIMD_PI / 180), n = 1, fa = 100;
    std::fill(m, m + 16, 0.0f);
    m[0] = f / (4.0f / 3);
    m[5] = f;
    m[10] = (fa + n) / (n - fa);
    m[11] = -1;
    m[14] = 2 * fa * n / (n - fa);
}

// Whether clip point c = m * p lies outside plane p of the clip volume.
bool outsidePlane(const float m[16], const btVector3& p, int plane) {
    float c[4];
    for (int r = 0; r < 4; ++r) c[r] = m[r] * p.x() + m[4 + r] * p.y() + m[8 + r] * p.z() + m[12 + r];
    const float v = c[plane / 2];
    return plane % 2 == 0 ? v < -c[3] : v > c[3];
}

}  // namespace

// With the clip matrix set, the batch leaves out exactly the sides that
// lie wholly outside one clip plane (GL would draw nothing of them): every
// side of a box behind the eye or beyond the window's edge, none of one in
// front, some of one across the near plane; the rest as without.
TEST(ShadowVolumeBatchClip, SidesWhollyOutsideTheClipVolumeAreLeftOut) {
    GL_ShapeDrawer drawer;
    btBoxShape box(btVector3(1, 0.5f, 2));
    float m[16];
    perspectiveAtOrigin(m);
    const btVector3 light(0.5f, -1, 0.5f);
    struct Case {
        const char* name;
        btVector3 at;
        int expectKept;  // -1: all, 0: none, 1: some but not all
    };
    const Case cases[] = {{"in front", btVector3(0, 0, -20), -1},
                          {"behind the eye", btVector3(0, 0, 10), 0},
                          {"beyond the left edge", btVector3(-60, 0, -20), 0},
                          {"beyond the far plane", btVector3(0, 0, -150), 0},
                          {"across the near plane", btVector3(0, 0, -0.5f), 1}};
    for (const ShadowVolumeBatch::Layout layout : {ShadowVolumeBatch::sharedTriangles, ShadowVolumeBatch::separateQuads})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", layout " << int(layout));
            const btTransform frame(btQuaternion(btVector3(0, 1, 0), 0.4f), c.at);
            const btVector3 extrusion = frame.getBasis().transpose() * light * 3;
            ShadowVolumeBatch whole(layout), clipped(layout);
            ASSERT_TRUE(whole.add(drawer, frame, &box, extrusion));
            clipped.setClipMatrix(m);
            ASSERT_TRUE(clipped.add(drawer, frame, &box, extrusion));
            ASSERT_GT(whole.quadCount(), 3);
            EXPECT_EQ(clipped.quadCount() + clipped.clippedCount(), whole.quadCount());
            if (c.expectKept < 0) {
                EXPECT_EQ(clipped.quadCount(), whole.quadCount());
            }
            if (c.expectKept == 0) {
                EXPECT_EQ(clipped.quadCount(), 0);
            }
            if (c.expectKept == 1) {
                EXPECT_GT(clipped.quadCount(), 0);
                EXPECT_LT(clipped.quadCount(), whole.quadCount());
            }
            // The kept sides are the whole batch's that reach inside every plane, in order.
            int kept = 0;
            for (int q = 0; q < whole.quadCount(); ++q) {
                bool outside = false;
                for (int plane = 0; plane < 6 && !outside; ++plane) {
                    bool all = true;
                    for (int k = 0; k < 4 && all; ++k) all = outsidePlane(m, whole.corner(q, k), plane);
                    outside = all;
                }
                if (outside) continue;
                ASSERT_LT(kept, clipped.quadCount());
                for (int k = 0; k < 4; ++k) EXPECT_LT((clipped.corner(kept, k) - whole.corner(q, k)).length(), 1e-5f);
                ++kept;
            }
            EXPECT_EQ(kept, clipped.quadCount());
            // Cleared, the batch still clips.
            clipped.clear();
            clipped.add(drawer, frame, &box, extrusion);
            EXPECT_EQ(clipped.quadCount(), kept);
        }
}

namespace {

btScalar distanceToSegment(const btVector3& p, const btVector3& a, const btVector3& b) {
    const btVector3 d = b - a;
    const btScalar t = d.length2() > 0 ? btMax(btScalar(0), btMin(btScalar(1), (p - a).dot(d) / d.length2())) : 0;
    return (p - (a + d * t)).length();
}

}  // namespace

// A hull's margin rounds each box edge into several short silhouette edges.
// With a corner tolerance the batch joins them: fewer sides, still closed
// loops corner to corner, and every corner left out lies within the
// tolerance of the side that now spans it. A hull without rounding keeps
// every side; tolerance 0 keeps the drawer's sides.
TEST(ShadowVolumeBatchCorners, CornersWithinTheToleranceOfTheOutlineAreJoined) {
    GL_ShapeDrawer drawer;
    const btScalar points[8][3] = {{-1, -0.5f, -2}, {1, -0.5f, -2}, {-1, 0.5f, -2}, {1, 0.5f, -2},
                                   {-1, -0.5f, 2},  {1, -0.5f, 2},  {-1, 0.5f, 2},  {1, 0.5f, 2}};
    btConvexHullShape rounded(&points[0][0], 8, sizeof points[0]);
    rounded.setMargin(0.04f);
    btConvexHullShape sharp(&points[0][0], 8, sizeof points[0]);
    sharp.setMargin(0);
    const btTransform frame(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(2, 1, -3));
    const btVector3 extrusion = frame.getBasis().transpose() * btVector3(0.5f, -1, 0.5f) * 3;
    const btScalar tolerance = 0.5f;
    struct Case {
        const char* name;
        btConvexHullShape* shape;
        bool fewer;
    };
    const Case cases[] = {{"rounded", &rounded, true}, {"sharp", &sharp, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowVolumeBatch whole, none, joined;
        ASSERT_TRUE(whole.add(drawer, frame, c.shape, extrusion));
        none.setCornerTolerance(0);
        none.add(drawer, frame, c.shape, extrusion);
        EXPECT_EQ(none.quadCount(), whole.quadCount());
        joined.setCornerTolerance(tolerance);
        joined.add(drawer, frame, c.shape, extrusion);
        ASSERT_GE(joined.quadCount(), 4);
        if (c.fewer) EXPECT_LT(joined.quadCount(), whole.quadCount());
        else EXPECT_EQ(joined.quadCount(), whole.quadCount());
        // Closed: each side's end is exactly one side's start, and sweeps alike.
        for (int q = 0; q < joined.quadCount(); ++q) {
            int starts = 0;
            for (int r = 0; r < joined.quadCount(); ++r)
                if ((joined.corner(r, 0) - joined.corner(q, 1)).length() < 1e-6f) {
                    ++starts;
                    EXPECT_LT((joined.corner(r, 3) - joined.corner(q, 2)).length(), 1e-5f);
                }
            EXPECT_EQ(starts, 1) << "side " << q;
        }
        // The outline stays within the tolerance: every corner of the drawer's sides is near a joined side.
        for (int q = 0; q < whole.quadCount(); ++q) {
            btScalar nearest = SIMD_INFINITY;
            for (int r = 0; r < joined.quadCount(); ++r)
                nearest = btMin(nearest, distanceToSegment(whole.corner(q, 0), joined.corner(r, 0), joined.corner(r, 1)));
            EXPECT_LE(nearest, tolerance * c.shape->getMargin() + 1e-5f) << "corner of side " << q;
        }
    }
}
