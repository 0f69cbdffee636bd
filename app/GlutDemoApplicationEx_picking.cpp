// Mouse handling of the extended application: grabbing bodies with the right
// button (a point-to-point joint and a locked 6-dof joint in turn), shooting
// with the middle button, and camera drags with ALT or CTRL held.
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "app/GlutDemoApplicationEx.h"
#include "recorder/InputJournal.h"

namespace {

// GLUT's button and state codes.
const int leftButton = 0;
const int middleButton = 1;
const int rightButton = 2;
const int buttonDown = 0;
const int altOrCtrlBit = 4;

}  // namespace

// Casts the ray and ties the nearest body hit to the world at the hit point. An earlier grab is
// released even if this ray then misses, and static and kinematic bodies are refused.
void GlutDemoApplicationEx::grabAlong(const btVector3& from, const btVector3& to) {
    if (!world) return;
    InputEvent event = InputEvent::of(InputEventKind::grab, -1);
    event.joint = alternatePickJoint ? 1 : 0;
    event.from = InputVector(from);
    event.to = InputVector(to);
    InputJournal::Action action(inputJournal, event);
    if (!action) return;
    GlutDemoApplicationEx& app = *this;
    // A grab whose release never arrived would stay in the world unowned.
    app.releasePickedBody();
    btCollisionWorld::ClosestRayResultCallback rayCallback(from, to);
    rayCallback.m_collisionFilterGroup = 1;
    rayCallback.m_collisionFilterMask = -1;
    app.world->rayTest(from, to, rayCallback);
    if (!rayCallback.hasHit()) return;
    btRigidBody* body = const_cast<btRigidBody*>(btRigidBody::upcast(rayCallback.m_collisionObject));
    if (!body || body->isStaticObject() || body->isKinematicObject()) return;
    // The event names the body by its index in the world's object array, not by its address.
    action.event().value = world->getCollisionObjectArray().findLinearSearch(body);

    pickedBody = body;
    // A body that fell asleep while held would stop following the joint.
    body->setActivationState(DISABLE_DEACTIVATION);
    const btVector3& hitPoint = rayCallback.m_hitPointWorld;
    // The joint wants the pivot in the body's own frame, so the grabbed spot stays the same as the
    // body turns.
    const btVector3 localPivot = body->getCenterOfMassTransform().inverse() * hitPoint;

    if (!alternatePickJoint) {
        btPoint2PointConstraint* joint = new btPoint2PointConstraint(*body, localPivot);
        app.world->addConstraint(joint, false);
        joint->m_setting.m_impulseClamp = pickImpulseClamp;
        joint->m_setting.m_tau = 0.001f;
        app.pickConstraint = joint;
    } else {
        btTransform frameInBody;
        frameInBody.setIdentity();
        frameInBody.setOrigin(localPivot);
        btGeneric6DofConstraint* joint = new btGeneric6DofConstraint(*body, frameInBody, false);
        // Equal lower and upper limits lock an axis; with all six locked the body keeps its
        // orientation, whereas the point-to-point joint lets it swing.
        joint->setLinearLowerLimit(btVector3(0, 0, 0));
        joint->setLinearUpperLimit(btVector3(0, 0, 0));
        joint->setAngularLowerLimit(btVector3(0, 0, 0));
        joint->setAngularUpperLimit(btVector3(0, 0, 0));
        app.world->addConstraint(joint, false);
        // Axes 0 to 2 are linear and 3 to 5 angular. The soft stops let the body trail the mouse
        // instead of snapping to it.
        for (int axis = 0; axis < 6; ++axis) {
            joint->setParam(BT_CONSTRAINT_STOP_CFM, 0.8f, axis);
            joint->setParam(BT_CONSTRAINT_STOP_ERP, 0.1f, axis);
        }
        app.pickConstraint = joint;
    }
    // Reached only after a successful grab, so a miss does not use up a turn of the alternation.
    alternatePickJoint = !alternatePickJoint;
    // dragAlong holds the point at this distance from the ray's origin, so the body neither
    // approaches nor recedes at the start of a drag.
    pickDistance = (hitPoint - from).length();
}

void GlutDemoApplicationEx::dragAlong(const btVector3& from, const btVector3& to) {
    if (!pickConstraint) return;
    InputEvent event = InputEvent::of(InputEventKind::drag);
    event.from = InputVector(from);
    event.to = InputVector(to);
    InputJournal::Action action(inputJournal, event);
    if (!action) return;
    GlutDemoApplicationEx& app = *this;
    btVector3 direction = to - from;
    if (direction.length2() < SIMD_EPSILON) return;
    direction.normalize();
    // From (0, 0, 0) towards (0, 0, 100) with a pickDistance of 5, the point is (0, 0, 5).
    const btVector3 point = from + pickDistance * direction;
    if (app.pickConstraint->getConstraintType() == D6_CONSTRAINT_TYPE) {
        // Frame A belongs to the fixed world side of the joint, so its origin is a world point.
        // Only the origin is moved, which leaves the locked orientation alone.
        static_cast<btGeneric6DofConstraint*>(app.pickConstraint)->getFrameOffsetA().setOrigin(point);
    } else if (app.pickConstraint->getConstraintType() == POINT2POINT_CONSTRAINT_TYPE) {
        static_cast<btPoint2PointConstraint*>(app.pickConstraint)->setPivotB(point);
    }
}

namespace {

// The grab and the drag follow the ray through the pixel.
void grabBody(GlutDemoApplicationEx& app, int x, int y) {
    const btVector3 to = app.rayTargetAt(x, y);
    app.grabAlong(app.rayOriginFor(to), to);
}

void dragGrabbedPoint(GlutDemoApplicationEx& app, int x, int y) {
    const btVector3 to = app.rayTargetAt(x, y);
    app.dragAlong(app.rayOriginFor(to), to);
}

}  // namespace

void GlutDemoApplicationEx::onMouseButton(int button, int state, int x, int y) {
    const bool pressed = state == buttonDown;
    if (pressed) {
        // One bit per button; the bound keeps the shift inside a positive int.
        if (button >= 0 && button < 31) mouseButtons |= 1 << button;
    } else {
        // Any release clears every button, not just the one let go.
        mouseButtons = 0;
    }
    lastMouseX = x;
    lastMouseY = y;
    readModifiers();
    // With ALT or CTRL a press only starts a camera drag.
    if (pressed && (modifierKeys & altOrCtrlBit)) return;

    if (button == middleButton && pressed) launchBox(rayTargetAt(x, y));
    // Not blocked by ALT or CTRL, since the return above is for presses only; a body can be let go
    // with either held.
    if (button == rightButton && !pressed) releasePickedBody();
    if (button == rightButton && pressed && world) grabBody(*this, x, y);
}

void GlutDemoApplicationEx::onMouseMotion(int x, int y) {
    if (pickConstraint) dragGrabbedPoint(*this, x, y);
    const int dx = x - lastMouseX;
    const int dy = y - lastMouseY;
    if (modifierKeys & altOrCtrlBit) {
        // Bit 8 is button 3. Held with the left button it suspends both turning and zooming.
        const bool leftAndExtra = (mouseButtons & 1) && (mouseButtons & 8);
        if (!leftAndExtra) {
            if (mouseButtons & (1 << leftButton)) {
                // A fifth of a degree per pixel: 100 pixels turn the camera by 20 degrees.
                cameraYaw = std::fmod(cameraYaw + 0.2f * float(dx), 360.0f);
                cameraPitch = std::fmod(cameraPitch + 0.2f * float(dy), 180.0f);
            } else if (mouseButtons & (1 << rightButton)) {
                // Dragging 50 pixels down brings the eye one unit closer; the lower limit keeps it
                // from reaching or passing the target.
                cameraDistance -= 0.02f * float(dy);
                if (cameraDistance < 0.1f) cameraDistance = 0.1f;
            }
        }
        updateView();
    }
    // Stored even when no camera drag is on, so that the next one starts without a jump.
    lastMouseX = x;
    lastMouseY = y;
}
