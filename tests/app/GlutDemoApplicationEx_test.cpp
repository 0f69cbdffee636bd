// The extended application in a GL context: resize, matrices loaded into GL,
// keys, camera drags, picking, shooting and the world's lifetime.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "ExtendedAppSupport.h"
#include "render/btCollisionObjectUserPointer.h"
#include "support/GlTestContext.h"
#include "support/PhysicsWorld.h"

using namespace quorvel_test;

namespace {

class ExtendedApp : public GlTest {
protected:
    // The picked body and the joint choice are globals that outlive an application, so they are
    // reset here and each test's first grab makes a point joint. The base set-up runs before any
    // GL call, and the resize fixes the 640 x 480 window in which pixel (320, 240) is the centre.
    void SetUp() override {
        GlTest::SetUp();
        pickedBody = nullptr;
        alternatePickJoint = false;
        app = makeApplication();
        app->initGraphics();
        app->onResize(640, 480);
    }
    // Resetting an empty pointer does nothing, so a test may destroy the application itself.
    void TearDown() override { app.reset(); }

    // A world with a ground and a 2 x 2 x 2 box at (0, 1, 0); the camera
    // looks at the box's centre along +z from 10 units away.
    btRigidBody* makeWorldWithBox() {
        // The world has to exist before bodies are added. The arguments of addBox are half
        // extents, so the box spans y from 0 to 2 and its near face is at z = -1, 9 units from the
        // eye at z = -10.
        app->createWorld(false);
        app->addGround();
        btRigidBody* box = app->addBox(btVector3(1, 1, 1), 1, btVector3(0, 1, 0));
        app->aimAt(btVector3(0, 1, 0), 10);
        return box;
    }

    std::unique_ptr<TestApplication> app;
};

// Reads back what GL holds, in the same column-major order as the expected array. The bound is
// partly relative, so large translations are not held to an absolute 1e-5.
void expectMatrix(GLenum which, const float expected[16]) {
    float actual[16];
    glGetFloatv(which, actual);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f * (1 + std::fabs(expected[i]))) << i;
}

}  // namespace

TEST_F(ExtendedApp, InitGraphicsSetsTheSkyAndTheNearPlane) {
    float clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.6f);
    EXPECT_FLOAT_EQ(clear[1], 0.8f);
    EXPECT_FLOAT_EQ(clear[2], 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FLOAT_EQ(app->nearPlane, 0.1f);
}

TEST_F(ExtendedApp, RaycastImageSizeFollowsTheWindowShape) {
    struct SizeCase {
        int w, h, imageW, imageH;
    };
    // The longer side gets 256 pixels and the other follows the window's shape: 480 * 256 / 640 =
    // 192. For 1000 x 3 the result 0.768 is cut to 0, so an image height of zero is possible.
    const SizeCase cases[] = {{640, 480, 256, 192}, {480, 640, 192, 256}, {300, 300, 256, 256}, {1000, 3, 256, 0}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        app->onResize(c.w, c.h);
        EXPECT_EQ(app->windowWidth, c.w);
        EXPECT_EQ(app->windowHeight, c.h);
        EXPECT_EQ(app->raycastWidth, c.imageW);
        EXPECT_EQ(app->raycastHeight, c.imageH);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.w);
        EXPECT_EQ(viewport[3], c.h);
    }
}

TEST_F(ExtendedApp, ResizeToZeroHeightIsIgnored) {
    app->onResize(800, 0);
    EXPECT_EQ(app->windowWidth, 640);
    EXPECT_EQ(app->windowHeight, 480);
    // A negative width is refused in the same way, and the earlier size stays in force.
    app->onResize(-5, 100);
    EXPECT_EQ(app->windowWidth, 640);
}

TEST_F(ExtendedApp, LoadedMatricesAreTheComputedOnes) {
    app->cameraTarget = btVector3(1, 2, 3);
    app->cameraYaw = 30;
    // Recomputes the camera from the orbit values and loads both matrices, so the transform read
    // below is already the new one.
    app->updateView();
    float view[16], projection[16];
    GlutDemoApplicationEx::computeViewMatrix(app->cameraTransform, view);
    app->computeProjectionMatrix(640, 480, projection);
    expectMatrix(GL_MODELVIEW_MATRIX, view);
    expectMatrix(GL_PROJECTION_MATRIX, projection);
    // The application also keeps its own copy of the matrix it loaded.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(app->viewMatrix[i], view[i]);
    GLint mode;
    // Loading the projection switches the matrix mode, and drawing code that follows expects
    // modelview to be current again.
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(ExtendedApp, OrthoTwiceReturnsToPerspectiveAtTheSameSize) {
    float perspective[16];
    app->computeProjectionMatrix(640, 480, perspective);
    app->onKeyDown('o', 0, 0);
    EXPECT_TRUE(app->orthoMode);
    app->updateView();
    // Entry 15 tells the two projections apart: it is 1 for orthographic and 0 for perspective.
    EXPECT_FLOAT_EQ(app->projectionMatrix[15], 1);
    // No updateView follows this press, so the key handler itself has to recompute the projection
    // and load it into GL, although the window size has not changed.
    app->onKeyDown('o', 0, 0);
    EXPECT_FALSE(app->orthoMode);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(app->projectionMatrix[i], perspective[i]) << i;
    expectMatrix(GL_PROJECTION_MATRIX, perspective);
}

TEST_F(ExtendedApp, WheelZoomsInAndOut) {
    app->cameraDistance = 10;
    app->onMouseWheel(0, 1, 0, 0);
    EXPECT_FLOAT_EQ(app->cameraDistance, 10 - app->zoomStep);
    app->onMouseWheel(0, -1, 0, 0);
    // A direction of zero counts as zooming out. The distance goes from 10 - step to 10 and then
    // to 10 + step.
    app->onMouseWheel(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(app->cameraDistance, 10 + app->zoomStep);
}

TEST_F(ExtendedApp, AltOrCtrlLeftDragTurnsTheOrbit) {
    app->heldModifiers = altOrCtrl;
    app->onMouseButton(leftButton, released, 0, 0);  // clears the initial -1
    app->onMouseButton(leftButton, pressed, 100, 100);
    // The left button is bit 0, so the word is exactly 1 while it is held alone.
    EXPECT_EQ(app->mouseButtons, 1);
    app->cameraYaw = 0;
    app->cameraPitch = 20;
    // Fifty pixels turn the camera by 10 degrees, which is 0.2 degrees per pixel.
    app->onMouseMotion(150, 100);
    EXPECT_NEAR(app->cameraYaw, 10, 1e-4f);
    EXPECT_NEAR(app->cameraPitch, 20, 1e-4f);
    // The 1000 pixels downwards add 200 degrees to the pitch of 20, and the wrap at 180 leaves 40.
    app->onMouseMotion(150, 1100);
    EXPECT_NEAR(app->cameraPitch, 40, 1e-3f);  // fmod(220, 180)
    // Each motion is measured from the last stored position. Without this update the next event
    // would count the same distance again.
    EXPECT_EQ(app->lastMouseX, 150);
    EXPECT_EQ(app->lastMouseY, 1100);
    // The view follows at once.
    float view[16];
    GlutDemoApplicationEx::computeViewMatrix(app->cameraTransform, view);
    expectMatrix(GL_MODELVIEW_MATRIX, view);
}

TEST_F(ExtendedApp, AltOrCtrlRightDragZoomsWithAFloor) {
    app->heldModifiers = altOrCtrl;
    app->onMouseButton(rightButton, released, 0, 0);
    app->onMouseButton(rightButton, pressed, 0, 100);
    app->cameraDistance = 5;
    // Moving up by 50 pixels adds 1 to the distance, or 0.02 per pixel.
    app->onMouseMotion(0, 50);
    EXPECT_NEAR(app->cameraDistance, 6, 1e-4f);
    // At that rate 950 pixels down would take 19 from a distance of 6. The floor of 0.1 keeps the
    // eye from reaching or passing the target.
    app->onMouseMotion(0, 1000);
    EXPECT_FLOAT_EQ(app->cameraDistance, 0.1f);
}

TEST_F(ExtendedApp, DragsNeedTheModifierAndNotTheInitialButtonWord) {
    app->cameraYaw = 0;
    // All bits are set until the first release, which bars the drag.
    app->heldModifiers = altOrCtrl;
    // Adding the left bit to a word of -1 leaves it at -1, so it does not look like the left
    // button held alone.
    app->onMouseButton(leftButton, pressed, 0, 0);
    app->onMouseMotion(50, 0);
    EXPECT_FLOAT_EQ(app->cameraYaw, 0);
    // Without the modifier, plain motion leaves the camera alone.
    app->heldModifiers = 0;
    // This release brings the word to 0 and the next press to 1, so the missing modifier is the
    // one thing left that can stop the drag.
    app->onMouseButton(leftButton, released, 50, 0);
    app->onMouseButton(leftButton, pressed, 50, 0);
    app->onMouseMotion(100, 0);
    EXPECT_FLOAT_EQ(app->cameraYaw, 0);
}

TEST_F(ExtendedApp, ReleasingAnyButtonClearsAllButtonBits) {
    app->heldModifiers = altOrCtrl;  // no shooting or grabbing on the presses
    app->onMouseButton(leftButton, released, 0, 0);
    app->onMouseButton(leftButton, pressed, 0, 0);
    app->onMouseButton(middleButton, pressed, 0, 0);
    app->onMouseButton(rightButton, pressed, 0, 0);
    // Left, middle and right contribute 1, 2 and 4.
    EXPECT_EQ(app->mouseButtons, 7);
    // A release wipes the whole word, not just its own bit, so the two buttons still held no
    // longer count as pressed.
    app->onMouseButton(middleButton, released, 0, 0);
    EXPECT_EQ(app->mouseButtons, 0);
}

// Guards against an undefined shift for buttons GLUT numbers beyond the word.
TEST_F(ExtendedApp, OddButtonNumbersAreHarmless) {
    // Starts from a word of zero. With the initial -1 a stray bit would not be visible.
    app->onMouseButton(leftButton, released, 0, 0);
    // Shifting a 32-bit value by 40 or by -1 is undefined in C++, so such buttons must be dropped
    // before the shift.
    app->onMouseButton(40, pressed, 0, 0);
    app->onMouseButton(-1, pressed, 0, 0);
    EXPECT_EQ(app->mouseButtons, 0);
}

TEST_F(ExtendedApp, TwoGrabsMakeAPointJointThenALockedSixDofJoint) {
    btRigidBody* box = makeWorldWithBox();
    ASSERT_EQ(app->world->getNumConstraints(), 0);

    // The ray through the window's centre runs along +z at height 1 and meets the middle of the
    // box's near face.
    app->onMouseButton(rightButton, pressed, 320, 240);
    ASSERT_NE(app->pickConstraint, nullptr);
    EXPECT_EQ(app->pickConstraint->getConstraintType(), POINT2POINT_CONSTRAINT_TYPE);
    EXPECT_EQ(pickedBody, box);
    // A held body must not fall asleep, or it would stop following the mouse. The release below
    // puts the normal state back.
    EXPECT_EQ(box->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_NEAR(pickDistance, 9, 0.05f);  // the box's near face
    auto* pointJoint = static_cast<btPoint2PointConstraint*>(app->pickConstraint);
    // The clamp limits the impulse the joint may apply, and the small tau makes it pull softly, so
    // a grabbed body is drawn along rather than snapped to the cursor.
    EXPECT_FLOAT_EQ(pointJoint->m_setting.m_impulseClamp, 30);
    EXPECT_FLOAT_EQ(pointJoint->m_setting.m_tau, 0.001f);
    // The pivot is in the body's own space: the hit point (0, 1, -1) minus the centre (0, 1, 0).
    EXPECT_NEAR_VEC(pointJoint->getPivotInA(), btVector3(0, 0, -1), 0.05f);
    EXPECT_EQ(app->world->getNumConstraints(), 1);
    // A successful grab flips this flag, and the next grab reads it to choose the other kind of
    // joint.
    EXPECT_TRUE(alternatePickJoint);

    app->onMouseButton(rightButton, released, 320, 240);
    EXPECT_EQ(app->pickConstraint, nullptr);
    EXPECT_EQ(pickedBody, nullptr);
    EXPECT_EQ(app->world->getNumConstraints(), 0);
    EXPECT_EQ(box->getActivationState(), ACTIVE_TAG);

    app->onMouseButton(rightButton, pressed, 320, 240);
    ASSERT_NE(app->pickConstraint, nullptr);
    ASSERT_EQ(app->pickConstraint->getConstraintType(), D6_CONSTRAINT_TYPE);
    // The cast relies on the type asserted just above.
    auto* lockedJoint = static_cast<btGeneric6DofConstraint*>(app->pickConstraint);
    btVector3 lower, upper;
    lockedJoint->getLinearLowerLimit(lower);
    lockedJoint->getLinearUpperLimit(upper);
    // Equal lower and upper limits lock an axis. With all six locked, the body keeps its
    // orientation to the grab as well as its position.
    EXPECT_NEAR_VEC(lower, btVector3(0, 0, 0), 0);
    EXPECT_NEAR_VEC(upper, btVector3(0, 0, 0), 0);
    lockedJoint->getAngularLowerLimit(lower);
    lockedJoint->getAngularUpperLimit(upper);
    EXPECT_NEAR_VEC(lower, btVector3(0, 0, 0), 0);
    EXPECT_NEAR_VEC(upper, btVector3(0, 0, 0), 0);
    // Axes 0 to 2 are linear and 3 to 5 angular. The high CFM softens the locked stops and the low
    // ERP corrects a small part of the error in each step.
    for (int axis = 0; axis < 6; ++axis) {
        EXPECT_FLOAT_EQ(lockedJoint->getParam(BT_CONSTRAINT_STOP_CFM, axis), 0.8f) << axis;
        EXPECT_FLOAT_EQ(lockedJoint->getParam(BT_CONSTRAINT_STOP_ERP, axis), 0.1f) << axis;
    }
    // Here the grabbed box is body B, whereas in the point joint it is body A. Code that moves the
    // grab has to change the opposite side in each case.
    EXPECT_NEAR_VEC(lockedJoint->getFrameOffsetB().getOrigin(), btVector3(0, 0, -1), 0.05f);
    EXPECT_FALSE(alternatePickJoint);
}

TEST_F(ExtendedApp, DraggingMovesTheGrabbedPointAlongTheRayAtItsDistance) {
    makeWorldWithBox();
    app->heldModifiers = 0;
    // The joint kind alternates from grab to grab, so two rounds cover both.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "point joint" : "6-dof joint");
        app->onMouseButton(rightButton, pressed, 320, 240);
        ASSERT_NE(app->pickConstraint, nullptr);
        app->onMouseMotion(400, 200);
        const btVector3 to = app->rayTargetAt(400, 200);
        // The distance measured at the press is kept for the whole drag, so the point slides over
        // a sphere around the eye. The ray's direction is normalized first because its target lies
        // out on the far plane.
        const btVector3 expected = app->cameraPosition + pickDistance * (to - app->cameraPosition).normalized();
        if (round == 0)
            EXPECT_NEAR_VEC(static_cast<btPoint2PointConstraint*>(app->pickConstraint)->getPivotInB(), expected, 1e-3f);
        else
            EXPECT_NEAR_VEC(static_cast<btGeneric6DofConstraint*>(app->pickConstraint)->getFrameOffsetA().getOrigin(),
                            expected, 1e-3f);
        app->onMouseButton(rightButton, released, 400, 200);
    }
}

TEST_F(ExtendedApp, GrabsNothingStaticOrEmpty) {
    makeWorldWithBox();
    // This ray drops about 0.55 for each unit forward. From an eye at height 1 it comes down to
    // height 0 less than 2 units ahead, well short of the box.
    app->onMouseButton(rightButton, pressed, 320, 470);  // the static ground
    EXPECT_EQ(app->pickConstraint, nullptr);
    app->onMouseButton(rightButton, released, 320, 470);
    // This one rises about as steeply and passes some 6 units high where the box stands, whose top
    // is at 2.
    app->onMouseButton(rightButton, pressed, 320, 5);  // the sky
    EXPECT_EQ(app->pickConstraint, nullptr);
    // A press that catches nothing leaves the choice of joint for the next grab unchanged.
    EXPECT_FALSE(alternatePickJoint);
    EXPECT_EQ(app->world->getNumConstraints(), 0);
}

// Guards against a second joint left in the world when a press arrives
// while a grab is still held.
TEST_F(ExtendedApp, APressDuringAGrabReplacesTheJoint) {
    makeWorldWithBox();
    app->onMouseButton(rightButton, pressed, 320, 240);
    // No release comes between the presses, so the first joint has to leave the world before the
    // second is added.
    app->onMouseButton(rightButton, pressed, 320, 240);
    EXPECT_EQ(app->world->getNumConstraints(), 1);
}

TEST_F(ExtendedApp, ResetSceneDropsTheGrab) {
    btRigidBody* box = makeWorldWithBox();
    app->onMouseButton(rightButton, pressed, 320, 240);
    ASSERT_NE(app->pickConstraint, nullptr);
    // The reset has to let go of the body as a release would, including its activation state,
    // since the mouse button may still be down.
    app->resetScene();
    EXPECT_EQ(app->pickConstraint, nullptr);
    EXPECT_EQ(pickedBody, nullptr);
    EXPECT_EQ(app->world->getNumConstraints(), 0);
    EXPECT_EQ(box->getActivationState(), ACTIVE_TAG);
}

TEST_F(ExtendedApp, MiddleClickWithAltOrCtrlShootsNothing) {
    makeWorldWithBox();
    const int before = app->world->getNumCollisionObjects();
    app->heldModifiers = altOrCtrl;
    app->onMouseButton(middleButton, pressed, 320, 240);
    EXPECT_EQ(app->world->getNumCollisionObjects(), before);
    // The shooting shape is built on the first shot, so a null pointer shows that no shot was even
    // prepared.
    EXPECT_EQ(app->shootShape, nullptr);
}

TEST_F(ExtendedApp, AShotBoxFliesFromTheEyeTowardsTheTarget) {
    makeWorldWithBox();
    app->shootSpeed = 40;
    // New objects are appended to the world's array, so the old count is also the index of the
    // shot box.
    const int before = app->world->getNumCollisionObjects();
    app->onMouseButton(middleButton, pressed, 100, 50);
    ASSERT_EQ(app->world->getNumCollisionObjects(), before + 1);
    btRigidBody* shot = btRigidBody::upcast(app->world->getCollisionObjectArray()[before]);
    ASSERT_NE(shot, nullptr);
    const btVector3 eye = app->cameraTransform.getOrigin();
    // The target is far away, so the direction is normalized before it is scaled. The launch speed
    // is then shootSpeed whatever pixel was clicked.
    const btVector3 direction = (app->rayTargetAt(100, 50) - eye).normalized();
    EXPECT_NEAR_VEC(shot->getWorldTransform().getOrigin(), eye, 1e-4f);
    EXPECT_NEAR_VEC(shot->getLinearVelocity(), direction * 40, 1e-3f);
    EXPECT_NEAR_VEC(shot->getAngularVelocity(), btVector3(0, 0, 0), 0);
    EXPECT_FLOAT_EQ(shot->getInvMass(), 1);
    EXPECT_EQ(shot->getCollisionShape(), app->shootShape);
    // Bullet sweeps a body that moves further than this threshold in one step. At speed 40 and
    // 1/60 second the box covers about 0.67, more than 0.5, so it is swept as a sphere of radius
    // 0.9 and does not tunnel through thin objects.
    EXPECT_FLOAT_EQ(shot->getCcdMotionThreshold(), 0.5f);
    EXPECT_FLOAT_EQ(shot->getCcdSweptSphereRadius(), 0.9f);
    EXPECT_FLOAT_EQ(shot->getContactProcessingThreshold(), app->contactProcessingThreshold);
    // Group 1 is Bullet's default filter group and a mask of -1 accepts all groups.
    EXPECT_EQ(shot->getBroadphaseHandle()->m_collisionFilterGroup, 1);
    EXPECT_EQ(shot->getBroadphaseHandle()->m_collisionFilterMask, -1);

    // The shot box carries the yellow box mesh, built once.
    auto* record = static_cast<ShapeGraphicsRecord*>(app->shootShape->getUserPointer());
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->footprint, nullptr);
    ASSERT_EQ(record->footprint->size(), 1);
    const btMeshMaterial& material = (*record->footprint)[0].material;
    EXPECT_FLOAT_EQ(material.dif[0], 1.0f);
    EXPECT_FLOAT_EQ(material.dif[2], 0.0f);
    EXPECT_FLOAT_EQ(material.amb[2], 0.2f);
    EXPECT_FLOAT_EQ(material.shi, 0.2f);
    // All shots share one shape and its mesh. The pointer is kept to show that the second shot,
    // fired with the key, does not build the mesh again.
    btTriangleMeshExFootPrint* first = record->footprint;
    app->onKeyDown('.', 320, 240);
    EXPECT_EQ(app->world->getNumCollisionObjects(), before + 2);
    EXPECT_EQ(record->footprint, first);
}

TEST_F(ExtendedApp, InOrthoModeTheShotStartsOnTheViewPlane) {
    makeWorldWithBox();
    app->orthoMode = true;
    // Aims again after the mode change, so that the camera and the projection both belong to
    // orthographic mode.
    app->aimAt(btVector3(0, 1, 0), 10);
    const btVector3 target = app->rayTargetAt(100, 50);
    app->launchBox(target);
    btCollisionObject* shot = app->world->getCollisionObjectArray()[app->world->getNumCollisionObjects() - 1];
    // The start lies one far-plane distance back from the target along the viewing direction, so
    // the box flies parallel to the view instead of spreading out from the eye.
    const btVector3 start = target - app->farPlane * app->cameraTransform.getBasis().getColumn(2);
    EXPECT_NEAR_VEC(shot->getWorldTransform().getOrigin(), start, 1e-2f);
}

TEST_F(ExtendedApp, NothingIsShotOrGrabbedWithoutAWorld) {
    // Mouse and key events can arrive before any world is created, so both shooting paths and the
    // grab have to check for one.
    app->onMouseButton(middleButton, pressed, 320, 240);
    app->onMouseButton(rightButton, pressed, 320, 240);
    app->onKeyDown('.', 320, 240);
    EXPECT_EQ(app->world, nullptr);
    EXPECT_EQ(app->pickConstraint, nullptr);
}

TEST_F(ExtendedApp, CreateWorldMakesADbvtWorldWithGravityAndTheGhostCallback) {
    app->createWorld(false);
    ASSERT_NE(app->world, nullptr);
    // The members have base class types, so the casts check which classes were really created.
    EXPECT_NE(dynamic_cast<btDbvtBroadphase*>(app->broadphase), nullptr);
    EXPECT_NE(dynamic_cast<btDiscreteDynamicsWorld*>(app->world), nullptr);
    EXPECT_NEAR_VEC(app->world->getGravity(), btVector3(0, -10, 0), 0);
    EXPECT_EQ(app->broadphase->getOverlappingPairCache()->getOverlappingPairArray().size(), 0);
    EXPECT_NE(app->ghostPairCallback, nullptr);
    // The application keeps its own pointers to the parts the world uses and has to release them
    // itself, because a Bullet world does not delete its broadphase or dispatcher.
    EXPECT_EQ(app->world->getBroadphase(), app->broadphase);
    EXPECT_EQ(app->world->getDispatcher(), app->dispatcher);
}

TEST_F(ExtendedApp, SoftBodyWorldVariant) {
    app->createWorld(true);
    ASSERT_NE(app->world, nullptr);
    EXPECT_NE(app->softBodyWorldInfo, nullptr);
    app->addGround();
    // The soft body record goes together with the world it was made for.
    app->destroyWorld(false);
    EXPECT_EQ(app->softBodyWorldInfo, nullptr);
}

// Runs under the address sanitizer too: every object, motion state, graphics
// record, shared and nested shape and joint is freed exactly once.
TEST_F(ExtendedApp, DestroyWorldFreesEverythingOnce) {
    btRigidBody* box = makeWorldWithBox();
    // Two bodies use this one shape, so freeing shapes body by body would delete it twice.
    btCollisionShape* shared = new btSphereShape(0.5f);
    app->addBody(shared, 1, btVector3(3, 1, 0));
    app->addBody(shared, 1, btVector3(-3, 1, 0));
    // The compound holds another compound, so the search for shapes to free has to go down through
    // every level of children.
    btCompoundShape* compound = new btCompoundShape();
    btCompoundShape* inner = new btCompoundShape();
    inner->addChildShape(btTransform::getIdentity(), new btBoxShape(btVector3(0.2f, 0.2f, 0.2f)));
    compound->addChildShape(btTransform::getIdentity(), inner);
    compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(1, 0, 0)), new btSphereShape(0.3f));
    btRigidBody* compoundBody = app->addBody(compound, 2, btVector3(0, 5, 0));
    // This joint is the world's and not the mouse grab's. It has to go before the two bodies it
    // refers to.
    app->world->addConstraint(
        new btPoint2PointConstraint(*box, *compoundBody, btVector3(0, 1, 0), btVector3(0, -1, 0)));
    btCollisionObjectUserPointer::setUserValue(box, 7);
    app->onMouseButton(middleButton, pressed, 320, 240);  // a shot box with the shared shooting shape
    app->onKeyDown('.', 300, 200);
    app->onMouseButton(rightButton, pressed, 320, 240);  // and a grab
    // Fills the list of visible objects with pointers to bodies that are about to be deleted, so
    // the list has to be emptied as well.
    app->cullVisibleObjects();
    ASSERT_NE(app->pickConstraint, nullptr);

    app->destroyWorld(false);
    EXPECT_EQ(app->world, nullptr);
    EXPECT_EQ(app->broadphase, nullptr);
    EXPECT_EQ(app->dispatcher, nullptr);
    EXPECT_EQ(app->solver, nullptr);
    EXPECT_EQ(app->collisionConfiguration, nullptr);
    EXPECT_EQ(app->ghostPairCallback, nullptr);
    EXPECT_EQ(app->pickConstraint, nullptr);
    EXPECT_EQ(pickedBody, nullptr);
    EXPECT_EQ(app->visibleObjects.size(), 0);
    EXPECT_EQ(app->shapeList.shapes.size(), 0);
    EXPECT_NE(app->shootShape, nullptr);  // owned by the application, kept for the next world

    // A second world works, and a second tear-down finds nothing to free.
    makeWorldWithBox();
    app->onMouseButton(middleButton, pressed, 320, 240);
    app->destroyWorld(false);
    // The world pointer is null by now, and the call has to return without touching anything.
    app->destroyWorld(false);
}

TEST_F(ExtendedApp, DestroyWorldWithDrawerReleaseStartsAFreshDrawer) {
    makeWorldWithBox();
    app->onMouseButton(middleButton, pressed, 320, 240);
    // Used for comparison alone, since the object it points to is gone after the tear-down.
    const GL_ShapeDrawer* oldDrawer = app->shapeDrawer;
    // Marks the old drawer, so that a drawer carried over would show by its disabled textures.
    app->shapeDrawer->textureEnabled = false;
    app->destroyWorld(true);
    EXPECT_NE(app->shapeDrawer, oldDrawer);
    EXPECT_TRUE(app->shapeDrawer->textureEnabled);
    // The new drawer has to be connected to the application's flag again, as at construction.
    EXPECT_EQ(app->texturedDrawer()->texGenActive, &app->texGenActive);
    // The shooting shape carries a mesh record tied to the old drawer, so it goes along with it.
    // When the drawer is kept, the shape is kept too.
    EXPECT_EQ(app->shootShape, nullptr);
    EXPECT_EQ(registeredFootPrints().size(), 0);
    // The next shot makes a new shooting shape with its mesh in the new drawer.
    makeWorldWithBox();
    app->onMouseButton(middleButton, pressed, 320, 240);
    ASSERT_NE(app->shootShape, nullptr);
    EXPECT_EQ(app->texturedDrawer()->getNumShapeRecords(), 1);
}

// Guards against leaking the world when the application goes first.
TEST_F(ExtendedApp, DestructionReleasesAWorldLeftStanding) {
    makeWorldWithBox();
    app->onMouseButton(middleButton, pressed, 320, 240);
    app->onMouseButton(rightButton, pressed, 320, 240);
    // The destructor meets a world, a shot and a live grab at once. It has to clear the global
    // picked body, or the next application would start with a dangling pointer.
    app.reset();
    EXPECT_EQ(pickedBody, nullptr);
    EXPECT_EQ(registeredFootPrints().size(), 0);
    EXPECT_EQ(registeredDisplayLists().size(), 0);
}

TEST_F(ExtendedApp, RaycastKeys) {
    makeWorldWithBox();
    app->onKeyDown('R', 0, 0);
    EXPECT_TRUE(app->raycastShown);
    // The texture is created when the image is first shown, and hiding keeps it, so later key
    // presses reuse the same name.
    const unsigned int texture = app->raycastTexture;
    EXPECT_NE(texture, 0u);
    app->onKeyDown('R', 0, 0);  // shown: hide
    EXPECT_FALSE(app->raycastShown);
    EXPECT_EQ(app->raycastTexture, texture);
    app->onKeyDown('R', 0, 0);
    EXPECT_TRUE(app->raycastShown);
    const float yaw = app->cameraYaw;
    app->onKeyDown('r', 0, 0);  // always hides, and does not turn the camera
    EXPECT_FALSE(app->raycastShown);
    app->onKeyDown('r', 0, 0);
    EXPECT_FALSE(app->raycastShown);
    EXPECT_FLOAT_EQ(app->cameraYaw, yaw);
}

// Keys the extended application does not handle itself are passed on: '+' raises the shooting
// speed by 10 and 'g' toggles the shadows.
TEST_F(ExtendedApp, OtherKeysReachTheDefaultMap) {
    const float speed = app->shootSpeed;
    app->onKeyDown('+', 0, 0);
    EXPECT_FLOAT_EQ(app->shootSpeed, speed + 10);
    const bool shadows = app->shadowsEnabled;
    app->onKeyDown('g', 0, 0);
    EXPECT_NE(app->shadowsEnabled, shadows);
}

TEST_F(ExtendedApp, FreeFlightTurnsAndMovesTheCameraAndOrbitResumes) {
    app->cameraTarget = btVector3(0, 0, 0);
    app->cameraDistance = 10;
    app->cameraPitch = 0;
    app->updateView();
    // This key switches between orbit and free flight. In free flight the arrow keys change the
    // camera transform directly instead of the orbit angles.
    app->onKeyDown('a', 0, 0);
    ASSERT_TRUE(app->cameraSetup.freeCamera);
    const btVector3 start = app->cameraTransform.getOrigin();
    app->onSpecialKeyDown(101 /* up */, 0, 0);
    EXPECT_NEAR_VEC(app->cameraTransform.getOrigin(), start + btVector3(0, 0, 1), 1e-4f);
    app->cameraSetup.moveSpeed = 3;
    // One step forward at the default speed of 1, followed by one step back at 3, ends 2 units
    // behind the start.
    app->onSpecialKeyDown(103 /* down */, 0, 0);
    EXPECT_NEAR_VEC(app->cameraTransform.getOrigin(), start + btVector3(0, 0, -2), 1e-4f);
    // Each press turns by 5 degrees, and 18 of them bring the view from +z round to +x, which is
    // the left of the screen.
    for (int i = 0; i < 18; ++i) app->onSpecialKeyDown(100 /* left */, 0, 0);  // 90 degrees
    EXPECT_NEAR_VEC(app->cameraTransform.getBasis().getColumn(2), btVector3(1, 0, 0), 1e-4f);
    // Free flight keeps the target one camera distance ahead of the eye, so orbit mode has a point
    // to return to.
    EXPECT_NEAR_VEC(app->cameraTarget, app->cameraPosition + btVector3(10, 0, 0), 1e-3f);
    // Back in orbit mode, around the point free flight looked at.
    const btVector3 lookedAt = app->cameraTarget;
    app->onKeyDown('a', 0, 0);
    EXPECT_FALSE(app->cameraSetup.freeCamera);
    // The orbit angles were not changed by the turn, so the camera looks along +z again, 10 units
    // back from the new target. The heading from free flight is lost and the point it looked at is
    // kept.
    EXPECT_NEAR_VEC(app->cameraTransform.getOrigin(), lookedAt + btVector3(0, 0, -10), 1e-3f);
}
