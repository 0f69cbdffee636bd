// The window rectangles that shadow volumes are scissored to, with numbers
// and without GL: what they must contain, what they may cut, and every view
// or object for which nothing may be cut.
#include "app/ShadowVolumeScissor.h"

#include <gtest/gtest.h>

#include "ExtendedAppSupport.h"

using quorvel_test::makeApplication;

namespace {

const btVector3 light(1000, -2000, 1000);

// The view of an orbit camera at target from distance with pitch and yaw
// (degrees), 640 x 480, as the application computes its matrices.
struct Camera {
    btVector3 target = btVector3(0, 1, 0);
    float distance = 12, pitch = 30, yaw = 0;
    float nearPlane = 0.1f;
    bool ortho = false;
    int depthBits = 24;
};

bool makeView(const Camera& camera, ShadowScissorView& view) {
    std::unique_ptr<quorvel_test::TestApplication> app = makeApplication();
    app->windowWidth = 640;
    app->windowHeight = 480;
    app->nearPlane = camera.nearPlane;
    app->orthoMode = camera.ortho;
    app->cameraTarget = camera.target;
    app->cameraDistance = camera.distance;
    app->cameraPitch = camera.pitch;
    app->cameraYaw = camera.yaw;
    app->computeCamera();
    app->computeViewMatrix(app->cameraTransform, app->viewMatrix);
    app->computeProjectionMatrix(640, 480, app->projectionMatrix);
    const int viewport[4] = {0, 0, 640, 480};
    return view.setFromMatrices(app->viewMatrix, app->projectionMatrix, viewport, camera.depthBits);
}

ShadowFloor floorOf(btScalar halfSize) {
    ShadowFloor floor;
    floor.top = 0;
    floor.minX = floor.minZ = -halfSize;
    floor.maxX = floor.maxZ = halfSize;
    return floor;
}

// Window position of a world point; false behind the eye.
bool project(const ShadowScissorView& view, const btVector3& p, btScalar& x, btScalar& y) {
    btScalar clip[4];
    const float* m = view.viewProjection;
    for (int row = 0; row < 4; ++row)
        clip[row] = m[row] * p.x() + m[4 + row] * p.y() + m[8 + row] * p.z() + m[12 + row];
    if (clip[3] <= 0) return false;
    x = (clip[0] / clip[3] + 1) * 320;
    y = (clip[1] / clip[3] + 1) * 240;
    return true;
}

bool inside(const int rect[4], btScalar x, btScalar y) {
    return x >= rect[0] && x <= rect[0] + rect[2] && y >= rect[1] && y <= rect[1] + rect[3];
}

btVector3 corner(const btVector3& lo, const btVector3& hi, int i) {
    return btVector3(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
}

}  // namespace

TEST(ShadowVolumeScissor, TheViewComesFromTheLoadedMatrices) {
    Camera camera;
    ShadowScissorView view;
    ASSERT_TRUE(makeView(camera, view));
    // The orbit eye: distance back along the viewing direction, pitched up 30 degrees.
    EXPECT_NEAR(view.eye.y(), 1 + 12 * 0.5f, 1e-3f);
    EXPECT_NEAR(view.eye.z(), -12 * std::cos(SIMD_PI / 6), 1e-3f);
    EXPECT_NEAR(view.nearPlane, 0.1f, 1e-5f);
    EXPECT_NEAR(view.farPlane, 10000, 100) << "from a float matrix";
    // Vertical field 60 degrees at 4:3: corner tangent tan(30) * sqrt(1 + (4/3)^2).
    EXPECT_NEAR(view.cornerTangent, std::tan(SIMD_PI / 6) * 5.0f / 3.0f, 1e-4f);

    camera.ortho = true;
    EXPECT_FALSE(makeView(camera, view)) << "only a perspective frustum";
}

// The kept part, the object and its sweep to a metre under the floor, lies
// inside the rectangle; the deeper sweep that is on screen lies outside.
TEST(ShadowVolumeScissor, KeepsTheSweepDownToTheFloorAndCutsWhatLiesBelow) {
    ShadowScissorView view;
    ASSERT_TRUE(makeView(Camera(), view));
    ShadowVolumeScissor scissor;
    ASSERT_TRUE(scissor.begin(view, floorOf(50)));
    const btVector3 lo(-1, 0, -1), hi(1, 2, 1);
    int rect[4];
    ASSERT_TRUE(scissor.rectangle(lo, hi, light, rect));
    EXPECT_LT(rect[2] * rect[3], 640 * 480 / 4);
    for (int i = 0; i < 8; ++i) {
        btScalar x, y;
        for (btScalar s : {btScalar(0), btScalar(3.0 / 2000)}) {
            ASSERT_TRUE(project(view, corner(lo, hi, i) + s * light, x, y));
            EXPECT_TRUE(inside(rect, x, y)) << "corner " << i << " swept " << s;
        }
    }
    // Ten metres under the floor, still inside the window.
    btScalar x, y;
    ASSERT_TRUE(project(view, btVector3(0, 1, 0) + btScalar(11.0 / 2000) * light, x, y));
    ASSERT_TRUE(x > 0 && x < 640 && y > 0 && y < 480);
    EXPECT_FALSE(inside(rect, x, y));
}

// Far away the depth buffer tells the floor from what lies under it only a
// few resolution steps deeper; with 16 bits and the eye 800 units off that
// is tens of units, so the kept sweep reaches 40 units under the floor.
TEST(ShadowVolumeScissor, KeepsMoreOfTheSweepWhereTheDepthBufferIsCoarse) {
    struct Case {
        int depthBits;
        bool keepsFortyUnitsDown;
    };
    for (const Case& c : {Case{24, false}, Case{16, true}}) {
        SCOPED_TRACE(c.depthBits);
        Camera camera;
        camera.distance = 20;
        camera.pitch = 10;
        camera.nearPlane = 1;
        camera.depthBits = c.depthBits;
        ShadowScissorView view;
        ASSERT_TRUE(makeView(camera, view));
        ShadowVolumeScissor scissor;
        ASSERT_TRUE(scissor.begin(view, floorOf(1000)));
        const btVector3 lo(-1, 0, 799), hi(1, 2, 801);
        int rect[4];
        ASSERT_TRUE(scissor.rectangle(lo, hi, light, rect));
        btScalar x, y;
        ASSERT_TRUE(project(view, btVector3(-1, 2, 799) + btScalar(42.0 / 2000) * light, x, y));
        ASSERT_TRUE(x > 0 && x < 640 && y > 0 && y < 480);
        EXPECT_EQ(inside(rect, x, y), c.keepsFortyUnitsDown);
    }
}

TEST(ShadowVolumeScissor, ViewsWhereTheFloorHidesNothingCutNothing) {
    struct Case {
        const char* name;
        Camera camera;
        int depthBits;
    };
    Camera low;
    low.target = btVector3(0, 0.5f, 0);
    low.pitch = 0;
    Camera under;
    under.pitch = -30;
    const Case cases[] = {
        {"eye half a metre above the floor", low, 24},
        {"eye under the floor", under, 24},
        {"no depth buffer", Camera(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowScissorView view;
        ASSERT_TRUE(makeView(c.camera, view));
        view.depthBits = c.depthBits;
        ShadowVolumeScissor scissor;
        EXPECT_FALSE(scissor.begin(view, floorOf(50)));
        int rect[4];
        EXPECT_FALSE(scissor.rectangle(btVector3(-1, 0, -1), btVector3(1, 2, 1), light, rect));
    }
}

TEST(ShadowVolumeScissor, ObjectsWhoseCutCouldShowKeepTheWholeViewport) {
    struct Case {
        const char* name;
        btVector3 lo, hi;
        btVector3 light;
    };
    const Case cases[] = {
        // Standing beyond the edge at x = 50, its sweep is seen past the floor.
        {"beyond the floor's edge", btVector3(60, 0, 2), btVector3(62, 2, 4), light},
        {"behind the eye", btVector3(-1, 0, -30), btVector3(1, 2, -28), light},
        {"around the eye", btVector3(-1, 0, -12), btVector3(1, 8, -9), light},
        // Even the whole sweep ends less than a metre under the floor.
        {"light grazing", btVector3(-1, 0, -1), btVector3(1, 2, 1), btVector3(1000, -2, 1000)},
        {"light level", btVector3(-1, 0, -1), btVector3(1, 2, 1), btVector3(1000, 0, 1000)},
        {"light rising", btVector3(-1, 0, -1), btVector3(1, 2, 1), btVector3(1000, 2000, 1000)},
        {"sweep not finite", btVector3(-1, 0, -1), btVector3(1, 2, 1), btVector3(SIMD_INFINITY, -2000, 0)},
        {"empty box", btVector3(1, 0, 1), btVector3(-1, 2, -1), light},
    };
    ShadowScissorView view;
    ASSERT_TRUE(makeView(Camera(), view));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowVolumeScissor scissor;
        ASSERT_TRUE(scissor.begin(view, floorOf(50)));
        int rect[4];
        EXPECT_FALSE(scissor.rectangle(c.lo, c.hi, c.light, rect));
    }
}

TEST(ShadowVolumeScissor, AVolumeOutsideTheWindowGetsAnEmptyRectangle) {
    ShadowScissorView view;
    ASSERT_TRUE(makeView(Camera(), view));
    ShadowVolumeScissor scissor;
    ASSERT_TRUE(scissor.begin(view, floorOf(1000)));
    // In front of the eye, far to the left of the frustum, its shadow falling further left.
    int rect[4] = {1, 1, 1, 1};
    ASSERT_TRUE(scissor.rectangle(btVector3(60, 0, 10), btVector3(62, 2, 12), light, rect));
    EXPECT_EQ(rect[2], 0);
    EXPECT_EQ(rect[3], 0);
}

// Sweeping each point only down to one level under the floor: the level is
// a little under it, not under where the kept sweep takes the box top; none
// where nothing is cut or the box reaches under that level.
TEST(ShadowVolumeScissor, CutsEachPointsSweepAtOneLevelUnderTheFloor) {
    struct Case {
        const char* name;
        btVector3 lo, hi;
        bool cut;
    };
    const Case cases[] = {
        {"on the floor", btVector3(-1, 0, -1), btVector3(1, 2, 1), true},
        {"lifted", btVector3(2, 3, 1), btVector3(3, 4, 2), true},
        {"beyond the floor's edge", btVector3(60, 0, 2), btVector3(62, 2, 4), false},
        {"sunk deep under the floor", btVector3(-1, -30, -1), btVector3(1, 2, 1), false},
    };
    ShadowScissorView view;
    ASSERT_TRUE(makeView(Camera(), view));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowVolumeScissor scissor;
        ASSERT_TRUE(scissor.begin(view, floorOf(50)));
        int rect[4];
        btScalar kept = 0, level = 0;
        if (!scissor.rectangle(c.lo, c.hi, light, rect, &kept, &level)) {
            EXPECT_FALSE(c.cut) << "no rectangle";
            EXPECT_EQ(level, -SIMD_INFINITY);
            continue;
        }
        if (!c.cut) {
            EXPECT_EQ(level, -SIMD_INFINITY);
            continue;
        }
        EXPECT_LE(level, -0.25);
        EXPECT_GT(level, -0.5) << "a quarter unit under the floor is deep enough here";
        // No lower than the box top swept by the kept share (the box has a little slack).
        EXPECT_GE(level, c.hi.y() + kept * light.y() - 0.11);
    }
}
