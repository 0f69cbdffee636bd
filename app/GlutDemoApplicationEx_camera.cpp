// The application's camera: the orbit camera, the free-flight camera, the
// view and projection matrices built from cameraTransform, and the world
// point under a window pixel.
#include <GL/gl.h>

#include <cmath>

#include "app/GlutDemoApplicationEx.h"

namespace {

const float degreesToRadians = 0.017453292f;

// The camera maths divides by extents that a user can drive to zero (a zero
// distance in ortho mode, a zero field of view): a huge factor keeps the
// matrix finite.
float reciprocal(float denominator) { return denominator == 0.0f ? 8388608.0f : 1.0f / denominator; }

// Half the vertical field of view, as a tangent.
float halfFieldTangent(float fieldOfView) { return std::tan(fieldOfView * 1.5707964f / 180.0f); }

}  // namespace

// Angles are in degrees and halved for the quaternion. The product is yaw about y times pitch
// about x times roll about z, so roll acts first and yaw last.
btMatrix3x3 GlutDemoApplicationEx::eulerBasis(float yaw, float pitch, float roll) {
    const float y = yaw * degreesToRadians * 0.5f;
    const float p = pitch * degreesToRadians * 0.5f;
    const float r = roll * degreesToRadians * 0.5f;
    const float cy = std::cos(y), sy = std::sin(y);
    const float cp = std::cos(p), sp = std::sin(p);
    const float cr = std::cos(r), sr = std::sin(r);
    const btQuaternion q(cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy, sr * cp * cy - cr * sp * sy,
                         cr * cp * cy + sr * sp * sy);
    return btMatrix3x3(q);
}

// Derives cameraPosition from cameraTransform in free flight, but rebuilds cameraTransform from
// yaw, pitch, distance and target when orbiting. Either way the transform must be current before a
// view matrix or a picking ray is taken from it.
void GlutDemoApplicationEx::computeCamera() {
    if (cameraSetup.freeCamera) {
        // Free flight keeps cameraTransform as turned and moved; the target
        // is the point at the orbit distance straight ahead.
        const btMatrix3x3& basis = cameraTransform.getBasis();
        cameraPosition = cameraTransform.getOrigin();
        cameraTarget = cameraPosition + basis.getColumn(2) * cameraDistance;
        cameraUp = basis.getColumn(1);
        return;
    }
    const float elevation = cameraPitch * degreesToRadians;
    const float azimuth = cameraYaw * degreesToRadians;
    // Normalised on a copy: a zero up vector would otherwise give the yaw quaternion no axis.
    btVector3 up = cameraUp;
    if (up.length2() < SIMD_EPSILON) up.setValue(0, 1, 0);
    up.normalize();
    const btQuaternion yawRotation(up, azimuth);

    btVector3 eyeOffset(0, 0, 0);
    // The eye starts behind the target on the forward axis. With axis 2, distance 10 and no yaw or
    // pitch it sits at target + (0, 0, -10), and basis column 2 points at the target; a yaw of 90
    // about y moves it to target + (-10, 0, 0).
    if (forwardAxis >= 0 && forwardAxis < 3) eyeOffset[forwardAxis] = -cameraDistance;
    btVector3 forward = eyeOffset;
    if (forward.length2() < SIMD_EPSILON) forward.setValue(1, 0, 0);
    btVector3 right = cameraUp.cross(forward);
    // An up vector along the forward axis leaves no pitch axis: pitch about x.
    if (right.length2() < SIMD_EPSILON) right.setValue(1, 0, 0);
    right.normalize();
    const btQuaternion pitchRotation(right, -elevation);

    // Pitch acts first, about the unturned right axis, then yaw swings the result about up. The
    // reverse order would tilt the horizon.
    const btMatrix3x3 basis(yawRotation * pitchRotation);
    cameraTransform.setBasis(basis);
    cameraTransform.setOrigin(basis * eyeOffset + cameraTarget);
    cameraPosition = cameraTransform.getOrigin();
}

// Inverts the camera transform into a column-major GL matrix. The basis must be orthonormal,
// because its transpose serves as the inverse.
void GlutDemoApplicationEx::computeViewMatrix(const btTransform& camera, float out[16]) {
    btMatrix3x3 basis = camera.getBasis();
    for (int row = 0; row < 3; ++row) {
        // The camera looks along +column 2 but GL looks along -z. Negating columns 0 and 2
        // together is a half turn about y, so handedness is kept; as a result column 0 points to
        // the left of the screen.
        basis[row][0] = -basis[row][0];
        basis[row][2] = -basis[row][2];
    }
    const btMatrix3x3 rotation = basis.transpose();
    // Brings the eye to the origin: with an identity basis and the eye at (0, 0, -10) this is (0,
    // 0, -10), which puts the world origin 10 units ahead.
    const btVector3 translation = -(rotation * camera.getOrigin());
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) out[column * 4 + row] = rotation[row][column];
        out[column * 4 + 3] = 0;
    }
    out[12] = translation.x();
    out[13] = translation.y();
    out[14] = translation.z();
    out[15] = 1;
}

// Needs a non-zero h, since the aspect ratio divides by it.
void GlutDemoApplicationEx::computeProjectionMatrix(int w, int h, float out[16]) const {
    for (int i = 0; i < 16; ++i) out[i] = 0;
    const float aspect = float(w) / float(h);
    const float tangent = halfFieldTangent(fieldOfView);
    if (orthoMode) {
        // Ortho shows the height that perspective would show at cameraDistance: a 60 degree field
        // at distance 10 gives a half height of about 5.77.
        const float halfHeight = tangent * cameraDistance;
        const float halfWidth = aspect * halfHeight;
        out[0] = reciprocal(halfWidth);
        out[5] = reciprocal(halfHeight);
        // With no depth translation, the range runs from farPlane behind the eye to farPlane ahead
        // of it.
        out[10] = -reciprocal(farPlane);
        out[15] = 1;
    } else {
        const float top = nearPlane * tangent;
        const float right = aspect * top;
        const float depth = reciprocal(farPlane - nearPlane);
        out[0] = nearPlane * reciprocal(right);
        out[5] = nearPlane * reciprocal(top);
        // Together with the -1 that copies -z into w, this maps the near plane to depth -1 and the
        // far plane to 1.
        out[10] = -(farPlane + nearPlane) * depth;
        out[11] = -1;
        out[14] = -2 * farPlane * nearPlane * depth;
    }
}

// A size of zero or less stands for the window's own. Without a usable window size nothing is
// loaded, and otherwise the matrix mode is left at modelview.
void GlutDemoApplicationEx::loadProjectionMatrix(int w, int h) {
    if (w <= 0) w = windowWidth;
    if (h <= 0) h = windowHeight;
    if (w <= 0 || h <= 0) return;
    glMatrixMode(GL_PROJECTION);
    computeProjectionMatrix(w, h, projectionMatrix);
    glLoadMatrixf(projectionMatrix);
    glMatrixMode(GL_MODELVIEW);
}

void GlutDemoApplicationEx::loadViewMatrix() {
    computeViewMatrix(cameraTransform, viewMatrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(viewMatrix);
}

void GlutDemoApplicationEx::updateView() {
    computeCamera();
    // The ortho extents scale with cameraDistance, which a zoom changes; the perspective matrix
    // does not depend on it.
    if (orthoMode) loadProjectionMatrix(-1, -1);
    loadViewMatrix();
}

btVector3 GlutDemoApplicationEx::rayTargetAt(int x, int y) const {
    const btMatrix3x3& basis = cameraTransform.getBasis();
    const btVector3 centre = cameraTransform.getOrigin() + farPlane * basis.getColumn(2);
    // Without a window size there is no pixel grid: aim through the centre.
    if (windowWidth <= 0 || windowHeight <= 0) return centre;
    const float extent = halfFieldTangent(fieldOfView) * (orthoMode ? cameraDistance : farPlane);
    const float aspect = float(windowWidth) / float(windowHeight);
    // Negated because column 0 points left on screen, and py because window y grows downwards. In
    // an 800 by 600 window, pixel (0, 0) gives +aspect * extent and +extent, the top left corner,
    // and (400, 300) gives the centre.
    const float px = -(2.0f * float(x) / float(windowWidth) - 1.0f) * aspect * extent;
    const float py = -(2.0f * float(y) / float(windowHeight) - 1.0f) * extent;
    return centre + px * basis.getColumn(0) + py * basis.getColumn(1);
}

btVector3 GlutDemoApplicationEx::rayOriginFor(const btVector3& to) const {
    // Ortho rays are parallel, so each starts straight behind its own target, in the plane of the
    // eye, instead of at the eye.
    if (orthoMode) return to - farPlane * cameraTransform.getBasis().getColumn(2);
    return cameraPosition;
}

// Yaw turns about the world's y axis, pitch and roll about the camera's present axes. The turn
// lasts only while cameraSetup.freeCamera is set, as updateView otherwise rebuilds the transform
// from the orbit angles.
void GlutDemoApplicationEx::turnFreeCamera(float yaw, float pitch, float roll) {
    const btMatrix3x3& basis = cameraTransform.getBasis();
    const btQuaternion yawRotation(btVector3(0, 1, 0), yaw * degreesToRadians);
    const btQuaternion pitchRotation(basis.getColumn(0), pitch * degreesToRadians);
    const btQuaternion rollRotation(basis.getColumn(2), roll * degreesToRadians);
    btQuaternion turned = yawRotation * pitchRotation * rollRotation;
    btQuaternion current;
    basis.getRotation(current);
    // Through quaternions so that repeated turns stay orthonormal.
    turned = (turned * current).normalized();
    cameraTransform.setRotation(turned);
    freeCameraRoll = std::fmod(freeCameraRoll + roll, 360.0f);
    updateView();
}

// The displacement is in camera axes: z ahead, y up, x to the left of the screen. (0, 0, 1) at a
// moveSpeed of 2 flies two units forward.
void GlutDemoApplicationEx::moveFreeCamera(const btVector3& displacement) {
    const btVector3 step = cameraTransform.getBasis() * displacement * cameraSetup.moveSpeed;
    cameraTransform.setOrigin(cameraTransform.getOrigin() + step);
    updateView();
}
