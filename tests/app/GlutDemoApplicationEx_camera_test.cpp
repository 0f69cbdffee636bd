// Camera maths of the extended application, with numbers and without GL.
#include <gtest/gtest.h>

#include <cmath>

#include "ExtendedAppSupport.h"
#include "support/PhysicsWorld.h"

using quorvel_test::makeApplication;

namespace {

// Absolute bound for values near one. Tests with longer arms scale it, for example by the orbit
// distance, because rounding grows with the coordinates.
const float tolerance = 1e-4f;

// Column i is the world direction of the camera's local axis i. Column 2 is the viewing direction
// and column 0 points to the left of the screen.
btVector3 column(const btTransform& t, int i) { return t.getBasis().getColumn(i); }

// Column-major matrix times a point (w = 1).
btVector3 transformPoint(const float m[16], const btVector3& p, float* w = nullptr) {
    float out[4];
    // Each row gathers entries four apart, so the translation sits in m[12] to m[14]. The result
    // is not divided by w, which suits the view matrices passed in here.
    for (int row = 0; row < 4; ++row) out[row] = m[row] * p.x() + m[4 + row] * p.y() + m[8 + row] * p.z() + m[12 + row];
    if (w) *w = out[3];
    return btVector3(out[0], out[1], out[2]);
}

}  // namespace

// Angles are in degrees, and the columns are where the local x, y and z axes end up.
struct EulerCase {
    float yaw, pitch, roll;
    btVector3 column0, column1, column2;
};

TEST(ExtendedCamera, EulerBasisTurnsYawAboutYPitchAboutXRollAboutZ) {
    // The single-angle rows fix the sign of each turn, and the last row fixes their order. There,
    // pitch takes y to z and yaw then takes z to x, giving column 1 = (1, 0, 0). In the opposite
    // order yaw would leave y alone and the result would be (0, 0, 1).
    const EulerCase cases[] = {
        {0, 0, 0, btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)},
        {180, 0, 0, btVector3(-1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, -1)},
        {90, 0, 0, btVector3(0, 0, -1), btVector3(0, 1, 0), btVector3(1, 0, 0)},
        {0, 90, 0, btVector3(1, 0, 0), btVector3(0, 0, 1), btVector3(0, -1, 0)},
        {0, 0, 90, btVector3(0, 1, 0), btVector3(-1, 0, 0), btVector3(0, 0, 1)},
        // Yaw applies last: Ry(90) * Rx(90).
        {90, 90, 0, btVector3(0, 0, -1), btVector3(1, 0, 0), btVector3(0, -1, 0)},
    };
    for (const EulerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch << " roll " << c.roll);
        const btMatrix3x3 basis = GlutDemoApplicationEx::eulerBasis(c.yaw, c.pitch, c.roll);
        EXPECT_NEAR_VEC(basis.getColumn(0), c.column0, tolerance);
        EXPECT_NEAR_VEC(basis.getColumn(1), c.column1, tolerance);
        EXPECT_NEAR_VEC(basis.getColumn(2), c.column2, tolerance);
    }
}

TEST(ExtendedCamera, ConstructionSeedsTheCameraFromTheSetupRecord) {
    CameraSetup setup;
    setup.position = btVector3(0, 25, -100);
    setup.yaw = 180;
    auto app = makeApplication(setup);
    EXPECT_NEAR_VEC(app->cameraTransform.getOrigin(), btVector3(0, 25, -100), tolerance);
    EXPECT_NEAR_VEC(column(app->cameraTransform, 2), btVector3(0, 0, -1), tolerance);
    // -1 is a button word with all bits set, and it stays so until a button is released.
    EXPECT_EQ(app->mouseButtons, -1);
    EXPECT_TRUE(app->frustumCullingEnabled);
    // -17 has every bit set except the one worth 16, so that one group is masked out.
    EXPECT_EQ(app->cullGroupMask, -17);
    EXPECT_FLOAT_EQ(app->fieldOfView, 60);
    EXPECT_EQ(app->raycastWidth, 256);
    EXPECT_EQ(app->raycastHeight, 256);
    EXPECT_TRUE(app->shadowsEnabled);
    EXPECT_TRUE(app->shapeDrawer->textureEnabled);
    // The drawer holds a pointer to the application's flag, not a copy, so both see the same
    // value.
    EXPECT_EQ(app->texturedDrawer()->texGenActive, &app->texGenActive);
}

struct OrbitCase {
    float yaw, pitch;
    btVector3 eyeOffset;  // eye - target
};

TEST(ExtendedCamera, OrbitCameraSetsTheEyeBackAlongTheForwardAxis) {
    const float d = 15;
    const float r30 = 30 * SIMD_PI / 180;
    // A positive pitch raises the eye. At 30 degrees and distance 15 the offset is (0, 7.5,
    // -12.99), which keeps the eye 15 away from the target.
    const OrbitCase cases[] = {
        {0, 0, btVector3(0, 0, -d)},
        {0, 30, btVector3(0, d * std::sin(r30), -d * std::cos(r30))},
        {0, -30, btVector3(0, -d * std::sin(r30), -d * std::cos(r30))},
        {90, 0, btVector3(-d, 0, 0)},
        {180, 0, btVector3(0, 0, d)},
    };
    auto app = makeApplication();
    const btVector3 target(1, 2, 3);
    for (const OrbitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        // One application serves all the cases, so every orbit input is set again before
        // computeCamera turns them into the transform, position and up vector.
        app->cameraTarget = target;
        app->cameraDistance = d;
        app->cameraYaw = c.yaw;
        app->cameraPitch = c.pitch;
        app->computeCamera();
        EXPECT_NEAR_VEC(app->cameraTransform.getOrigin(), target + c.eyeOffset, tolerance * d);
        // The tolerance is zero because the position has to be the very origin of the transform,
        // not a second calculation of it.
        EXPECT_NEAR_VEC(app->cameraPosition, app->cameraTransform.getOrigin(), 0);
        // The camera looks at the target.
        EXPECT_NEAR_VEC(column(app->cameraTransform, 2), -c.eyeOffset / d, tolerance);
        // The up vector stays the world's y axis even when the camera is pitched.
        EXPECT_NEAR_VEC(app->cameraUp, btVector3(0, 1, 0), 0);
    }
}

TEST(ExtendedCamera, OrbitCameraOnAnotherForwardAxis) {
    auto app = makeApplication();
    // Axis 0 makes +x the forward direction, so a distance of 4 puts the eye at x = -4 instead of
    // on the z axis.
    app->forwardAxis = 0;
    app->cameraDistance = 4;
    app->cameraPitch = 0;
    app->computeCamera();
    EXPECT_NEAR_VEC(app->cameraTransform.getOrigin(), btVector3(-4, 0, 0), tolerance);
}

TEST(ExtendedCamera, ViewMatrixIsTheInverseCameraWithColumnsZeroAndTwoNegated) {
    auto app = makeApplication();
    app->cameraTarget = btVector3(0, 0, 0);
    app->cameraDistance = 10;
    app->cameraPitch = 0;
    app->computeCamera();
    float view[16];
    GlutDemoApplicationEx::computeViewMatrix(app->cameraTransform, view);
    // The camera stands at (0, 0, -10) and looks along +z. Its inverse puts the world origin at z
    // = +10, and the negated axis turns that into the -10 in entry 14, since GL looks along -z.
    const float expected[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(view[i], expected[i], tolerance) << "entry " << i;

    // For any camera, the eye maps to the origin, the viewing direction to
    // -z and the camera's x axis (screen left) to -x.
    app->cameraTarget = btVector3(3, -2, 7);
    // Angles off the main axes expose swapped rows or signs that the simple camera above could
    // hide.
    app->cameraYaw = 37;
    app->cameraPitch = 21;
    app->computeCamera();
    GlutDemoApplicationEx::computeViewMatrix(app->cameraTransform, view);
    const btVector3 eye = app->cameraTransform.getOrigin();
    EXPECT_NEAR_VEC(transformPoint(view, eye), btVector3(0, 0, 0), tolerance * 10);
    EXPECT_NEAR_VEC(transformPoint(view, eye + column(app->cameraTransform, 2)), btVector3(0, 0, -1), tolerance * 10);
    EXPECT_NEAR_VEC(transformPoint(view, eye + column(app->cameraTransform, 0)), btVector3(-1, 0, 0), tolerance * 10);
    EXPECT_NEAR_VEC(transformPoint(view, eye + column(app->cameraTransform, 1)), btVector3(0, 1, 0), tolerance * 10);
}

TEST(ExtendedCamera, PerspectiveProjection) {
    auto app = makeApplication();
    app->nearPlane = 0.1f;
    app->farPlane = 10000;
    float p[16];
    app->computeProjectionMatrix(640, 480, p);
    // Half of the default 60 degree field of view. The near plane cancels out of the first two
    // scales, so entry 5 is 1 / 0.577 = 1.732 and entry 0 is that divided by 4/3, about 1.299.
    const float t = std::tan(30 * SIMD_PI / 180);
    const float expected[16] = {
        1 / (t * 640.0f / 480.0f),   0, 0, 0, 0, 1 / t, 0, 0, 0, 0, -10000.1f / 9999.9f, -1, 0, 0,
        -2 * 10000 * 0.1f / 9999.9f, 0};
    // The bound is relative to each entry, with a small floor so that the zero entries can be
    // compared too.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], expected[i], 1e-4f * std::fabs(expected[i]) + 1e-6f) << i;
}

TEST(ExtendedCamera, OrthographicProjection) {
    auto app = makeApplication();
    app->orthoMode = true;
    app->cameraDistance = 15;
    app->farPlane = 10000;
    float p[16];
    app->computeProjectionMatrix(640, 480, p);
    // Without perspective the extent depends on the orbit distance: 0.577 * 15 gives a half height
    // of about 8.66. This is how zooming still changes the size of the picture.
    const float halfHeight = std::tan(30 * SIMD_PI / 180) * 15;
    const float halfWidth = halfHeight * 640.0f / 480.0f;
    // Depth is -z / farPlane with no offset. The eye plane maps to 0 and the far plane to 1, so
    // points behind the eye down to -farPlane are still inside the volume.
    const float expected[16] = {1 / halfWidth, 0, 0, 0, 0, 1 / halfHeight, 0, 0, 0, 0, -1 / 10000.0f, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], expected[i], 1e-5f) << i;
}

// Guards against infinite matrix entries when an extent collapses to zero.
TEST(ExtendedCamera, ZeroDenominatorsBecomeTheLargeReciprocal) {
    const float large = 8388608;
    auto app = makeApplication();
    float p[16];

    app->fieldOfView = 0;
    app->computeProjectionMatrix(640, 480, p);
    EXPECT_FLOAT_EQ(p[0], app->nearPlane * large);
    EXPECT_FLOAT_EQ(p[5], app->nearPlane * large);

    app->fieldOfView = 60;
    app->farPlane = app->nearPlane = 2;
    app->computeProjectionMatrix(640, 480, p);
    // With both planes at 2, the sum 4 and the doubled product 8 are multiplied by the large value
    // in place of 1 / (far - near).
    EXPECT_FLOAT_EQ(p[10], -4 * large);
    EXPECT_FLOAT_EQ(p[14], -8 * large);

    app->orthoMode = true;
    app->cameraDistance = 0;
    app->farPlane = 0;
    app->computeProjectionMatrix(640, 480, p);
    EXPECT_FLOAT_EQ(p[0], large);
    EXPECT_FLOAT_EQ(p[5], large);
    EXPECT_FLOAT_EQ(p[10], -large);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(p[i])) << i;
}

struct RayCase {
    int x, y;
    float across, up;  // multiples of the half extent along camera x and y
};

TEST(ExtendedCamera, RayTargetAtReachesTheFarPlaneThroughThePixel) {
    // Across is positive to the left. Pixel x = 480 lies halfway from the centre to the right
    // edge, hence -0.5, and y = 120 lies halfway up to the top edge, hence 0.5.
    const RayCase cases[] = {
        {320, 240, 0, 0}, {0, 0, 1, 1}, {640, 480, -1, -1}, {0, 480, 1, -1}, {480, 120, -0.5f, 0.5f}};
    for (bool ortho : {false, true}) {
        auto app = makeApplication();
        app->windowWidth = 640;
        app->windowHeight = 480;
        app->farPlane = 1000;
        app->orthoMode = ortho;
        app->aimAt(btVector3(0, 0, 10), 10);  // eye at the origin looking along +z
        // A perspective ray spreads until the far plane, so the half height is 577.35 there. An
        // orthographic one keeps the 5.77 that belongs to distance 10.
        const float extent = std::tan(30 * SIMD_PI / 180) * (ortho ? 10.0f : 1000.0f);
        for (const RayCase& c : cases) {
            SCOPED_TRACE(testing::Message() << (ortho ? "ortho " : "perspective ") << c.x << ", " << c.y);
            // Camera x is world +x here, which is the left of the screen.
            const btVector3 expected(c.across * extent * 640 / 480, c.up * extent, 1000);
            EXPECT_NEAR_VEC(app->rayTargetAt(c.x, c.y), expected, 1e-2f);
            // Perspective rays share the eye as their origin. Orthographic rays are parallel, so
            // each one starts beside the eye, straight behind its own target.
            const btVector3 origin = app->rayOriginFor(app->rayTargetAt(c.x, c.y));
            EXPECT_NEAR_VEC(origin, ortho ? btVector3(expected.x(), expected.y(), 0) : btVector3(0, 0, 0), 1e-2f);
        }
    }
}

// Guards against a division by a zero window size before the first resize.
TEST(ExtendedCamera, RayTargetWithoutAWindowAimsThroughTheCentre) {
    auto app = makeApplication();
    app->farPlane = 100;
    app->aimAt(btVector3(0, 0, 10), 10);
    // No resize has run, so the pixel cannot be scaled and the ray falls back to the middle of the
    // view.
    const btVector3 target = app->rayTargetAt(5, 5);
    EXPECT_NEAR_VEC(target, btVector3(0, 0, 100), 1e-3f);
}
