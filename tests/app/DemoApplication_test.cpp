/*
 * Drives the demo application's key handlers, reset, world dump and profiling overlay against a
 * real Bullet world inside a GL test context. The fixture owns the world and lends it to a small
 * application subclass that counts steps and resets and notes the camera distance at each view
 * update, while a recording debug drawer catches the debug word handed over after a key. Tests
 * press keys or call the application directly, then read its public fields and the world. Teardown
 * must take the world away from the application before freeing it, and puts the global
 * deactivation switch back.
 */
#include "app/DemoApplication.h"

#include <BulletDynamics/ConstraintSolver/btHinge2Constraint.h>
#include <BulletWorldImporter/btBulletWorldImporter.h>
#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "FeedbackCapture.h"
#include "app/BitmapFont.h"
#include "app/GlutDemoApplication.h"
#include "app/ProfileTree.h"
#include "render/GL_ShapeDrawer.h"
#include "render/btCollisionObjectUserPointer.h"
#include "support/AppRunner.h"
#include "support/GlTestContext.h"
#include "support/PhysicsWorld.h"

namespace {

// Leaves the physics set-up empty so that the fixture can supply the world, and steps without
// drawing. The other hooks count or note their calls, and a reset still runs the base class's own.
class TestApplication : public GlutDemoApplication {
public:
    void setupPhysics() override {}
    void stepAndDraw() override {
        ++steps;
        if (world) world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
    }
    // The distance is noted at the moment of the update, which lets a test see a value that the
    // key handler corrects afterwards.
    void updateView() override { distancesSeenByView.push_back(cameraDistance); }
    void resetScene() override {
        ++resets;
        GlutDemoApplication::resetScene();
    }

    int steps = 0;
    int resets = 0;
    std::vector<float> distancesSeenByView;
};

// Counts across instances, so SetUp must zero it; a test then reads how many motion states were
// destroyed since.
int destroyedMotionStates = 0;

struct CountingMotionState : btDefaultMotionState {
    explicit CountingMotionState(const btTransform& start) : btDefaultMotionState(start) {}
    ~CountingMotionState() override { ++destroyedMotionStates; }
};

// Records the debug-mode word the key map hands over.
struct ModeRecorder : btIDebugDraw {
    void drawLine(const btVector3&, const btVector3&, const btVector3&) override {}
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int m) override {
        mode = m;
        ++calls;
    }
    int getDebugMode() const override { return mode; }
    // Starts at a value no test hands over, so a drawer that was never called cannot pass for one
    // that got 0.
    int mode = -1;
    int calls = 0;
};

// A world the application does not own; the test owns the world and all in it.
class DemoApplicationTest : public quorvel_test::GlTest {
protected:
    // The application gets a borrowed pointer only. The deactivation switch is a Bullet global
    // that a key can change, so its value is saved for TearDown.
    void SetUp() override {
        GlTest::SetUp();
        world = new btDiscreteDynamicsWorld(&dispatcher, &broadphase, &solver, &configuration);
        world->setGravity(btVector3(0, -10, 0));
        world->setDebugDrawer(&recorder);
        app.world = world;
        destroyedMotionStates = 0;
        savedDisableDeactivation = gDisableDeactivation;
    }

    // The order matters: the grab is let go while its world is still there, the application then
    // forgets the world, and constraints go before the bodies they point at. Shapes are freed
    // after the bodies that use them, and the world goes before the dispatcher, broadphase and
    // solver, which are members and outlive TearDown.
    void TearDown() override {
        app.releasePickedBody();
        app.world = nullptr;
        for (int i = world->getNumConstraints() - 1; i >= 0; --i) {
            btTypedConstraint* constraint = world->getConstraint(i);
            world->removeConstraint(constraint);
            delete constraint;
        }
        for (int i = world->getNumCollisionObjects() - 1; i >= 0; --i) {
            btCollisionObject* object = world->getCollisionObjectArray()[i];
            // Null for an object that is not a rigid body and so has no motion state to free.
            if (btRigidBody* body = btRigidBody::upcast(object)) delete body->getMotionState();
            world->removeCollisionObject(object);
            delete object;
        }
        delete world;
        for (btCollisionShape* shape : shapes) delete shape;
        gDisableDeactivation = savedDisableDeactivation;
    }

    btRigidBody* addBody(float mass, const btVector3& position,
                         const btVector3& halfExtents = btVector3(0.5f, 0.5f, 0.5f)) {
        btCollisionShape* shape = new btBoxShape(halfExtents);
        shapes.push_back(shape);
        btVector3 inertia(0, 0, 0);
        // Mass 0 makes a static body in Bullet, which keeps zero inertia.
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btTransform start(btQuaternion::getIdentity(), position);
        // The motion state holds the start transform that a reset goes back to; the body does not
        // own it, so TearDown or the End key has to delete it.
        btRigidBody* body = new btRigidBody(mass, new CountingMotionState(start), shape, inertia);
        world->addRigidBody(body);
        return body;
    }

    void press(unsigned char key, int times = 1) {
        for (int i = 0; i < times; ++i) app.onKeyDown(key, 0, 0);
    }
    void pressSpecial(int key) { app.onSpecialKeyDown(key, 0, 0); }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld* world = nullptr;
    std::vector<btCollisionShape*> shapes;
    ModeRecorder recorder;
    TestApplication app;
    bool savedDisableDeactivation = false;
};

TEST_F(DemoApplicationTest, ConstructionSetsTheDocumentedDefaults) {
    TestApplication fresh;
    EXPECT_FLOAT_EQ(fresh.cameraDistance, 15.0f);
    EXPECT_FLOAT_EQ(fresh.cameraPitch, 20.0f);
    EXPECT_FLOAT_EQ(fresh.cameraYaw, 0.0f);
    EXPECT_EQ(fresh.debugMode, 0);
    EXPECT_EQ(fresh.forwardAxis, 2);
    EXPECT_FLOAT_EQ(fresh.zoomStep, 0.4f);
    EXPECT_FLOAT_EQ(fresh.nearPlane, 1.0f);
    EXPECT_FLOAT_EQ(fresh.farPlane, 10000.0f);
    EXPECT_FLOAT_EQ(fresh.shootSpeed, 40.0f);
    EXPECT_FLOAT_EQ(fresh.contactProcessingThreshold, 1e18f);
    EXPECT_NEAR_VEC(fresh.cameraUp, btVector3(0, 1, 0), 0);
    EXPECT_NEAR_VEC(fresh.lightDirection, btVector3(1000, -2000, 1000), 0);
    EXPECT_EQ(fresh.world, nullptr);
    EXPECT_EQ(fresh.pickConstraint, nullptr);
    EXPECT_EQ(fresh.shootShape, nullptr);
    ASSERT_NE(fresh.shapeDrawer, nullptr);
    EXPECT_TRUE(fresh.shapeDrawer->textureEnabled);
    EXPECT_NE(fresh.profileIterator, nullptr);
    EXPECT_FALSE(fresh.idle);
    EXPECT_FALSE(fresh.orthoMode);
    EXPECT_FALSE(fresh.shadowsEnabled);
    EXPECT_FLOAT_EQ(pickImpulseClamp, 30.0f);
}

TEST_F(DemoApplicationTest, DigitOneEntersAProfilerChildAndTogglesCcdWhileZeroGoesUpTouchingNoBit) {
    // A few steps of a real contact scene give the profiler zones under its root, without which
    // the digit would have no child to enter.
    addBody(0, btVector3(0, -1, 0), btVector3(20, 1, 20));
    addBody(1, btVector3(0, 2, 0));
    for (int i = 0; i < 3; ++i) world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
    ProfileNode* firstChild = ProfileManager::getRoot()->getChild();
    ASSERT_NE(firstChild, nullptr);

    press('1');
    EXPECT_STREQ(app.profileIterator->getCurrentParentName(), firstChild->getName());
    EXPECT_EQ(app.debugMode, debugBitCcd);
    EXPECT_EQ(recorder.mode, debugBitCcd);

    // A second bit is set by hand so the check shows '0' leaving several bits alone, not just the
    // one its neighbour key toggled.
    app.debugMode |= debugBitAabb;
    press('0');
    EXPECT_TRUE(app.profileIterator->isRoot());
    EXPECT_EQ(app.debugMode, debugBitCcd | debugBitAabb);
    EXPECT_EQ(recorder.mode, debugBitCcd | debugBitAabb) << "the word is still handed over after '0'";
}

// Guards against boxes shot backwards (a negative speed) and without limit.
TEST_F(DemoApplicationTest, PlusAndMinusStepTheShootingSpeedWithinItsBounds) {
    press('-', 3);
    EXPECT_FLOAT_EQ(app.shootSpeed, 10.0f) << "40 less three steps of 10, stopped at the floor";
    press('+');
    EXPECT_FLOAT_EQ(app.shootSpeed, 20.0f);
    // From 20, thirty steps of 10 would reach 320 without the upper bound.
    press('+', 30);
    EXPECT_FLOAT_EQ(app.shootSpeed, maxShootSpeed);
    // The setter clamps too, so the bounds hold for callers that bypass the keys.
    app.setShootSpeed(-5.0f);
    EXPECT_FLOAT_EQ(app.shootSpeed, minShootSpeed);
}

// Guards against the 0.1 floor being applied before the view update.
TEST_F(DemoApplicationTest, ZoomInClampsAfterTheViewUpdate) {
    // One zoom step is 0.4, so the view update sees exactly 0 before the distance is raised to
    // 0.1; zooming out then starts from 0.1 and gives 0.5.
    app.cameraDistance = 0.4f;
    press('z');
    ASSERT_EQ(app.distancesSeenByView.size(), 1u);
    EXPECT_FLOAT_EQ(app.distancesSeenByView[0], 0.0f);
    EXPECT_FLOAT_EQ(app.cameraDistance, 0.1f);
    press('x');
    EXPECT_FLOAT_EQ(app.cameraDistance, 0.5f);
    EXPECT_FLOAT_EQ(app.distancesSeenByView.back(), 0.5f);
}

TEST_F(DemoApplicationTest, PageKeysZoomLikeZAndX) {
    app.cameraDistance = 0.3f;
    // 0.3 - 0.4 is below zero: the update sees about -0.1 and the floor follows, the same order as
    // with the letter key.
    pressSpecial(GLUT_KEY_PAGE_UP);
    EXPECT_FLOAT_EQ(app.cameraDistance, 0.1f);
    EXPECT_LT(app.distancesSeenByView.back(), 0.0f);
    pressSpecial(GLUT_KEY_PAGE_DOWN);
    EXPECT_FLOAT_EQ(app.cameraDistance, 0.5f);
}

// One key press, with the angle before it and the one expected after. special chooses the handler,
// because the two sets of codes overlap: GLUT_KEY_LEFT and 'd' are both 100.
struct AngleCase {
    const char* name;
    bool special;
    int key;
    bool pitch;  // else yaw
    float before;
    float after;
};
void PrintTo(const AngleCase& c, std::ostream* out) { *out << c.name; }

class DemoApplicationAngleTest : public DemoApplicationTest, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(DemoApplicationAngleTest, StepsWrapIntoAFullTurn) {
    const AngleCase& c = GetParam();
    float& angle = c.pitch ? app.cameraPitch : app.cameraYaw;
    angle = c.before;
    if (c.special)
        pressSpecial(c.key);
    else
        press(static_cast<unsigned char>(c.key));
    EXPECT_FLOAT_EQ(angle, c.after);
    EXPECT_EQ(app.distancesSeenByView.size(), 1u) << "one view update per step";
}

// Steps are 5 degrees and results stay from 0 up to but not including 360: 3 - 5 gives 358, 357 +
// 5 gives 2, and 355 + 5 gives 0 rather than 360.
INSTANTIATE_TEST_SUITE_P(Keys, DemoApplicationAngleTest,
                         ::testing::Values(AngleCase{"b_below_zero", false, 'b', true, 3, 358},
                                           AngleCase{"f_past_full", false, 'f', true, 357, 2},
                                           AngleCase{"f_reaches_full", false, 'f', true, 355, 0},
                                           AngleCase{"l_below_zero", false, 'l', false, 2, 357},
                                           AngleCase{"r_past_full", false, 'r', false, 358, 3},
                                           AngleCase{"b_plain", false, 'b', true, 20, 15},
                                           AngleCase{"up_past_full", true, GLUT_KEY_UP, true, 357, 2},
                                           AngleCase{"down_below_zero", true, GLUT_KEY_DOWN, true, 3, 358},
                                           AngleCase{"left_below_zero", true, GLUT_KEY_LEFT, false, 3, 358},
                                           AngleCase{"right_past_full", true, GLUT_KEY_RIGHT, false, 357, 2}),
                         [](const ::testing::TestParamInfo<AngleCase>& info) { return std::string(info.param.name); });

TEST_F(DemoApplicationTest, DTogglesTheGlobalDeactivationSwitch) {
    // Set to a known value first, so that the change after the press can only come from the key.
    gDisableDeactivation = false;
    press('d');
    EXPECT_EQ(app.debugMode, debugBitNoDeactivation);
    EXPECT_TRUE(gDisableDeactivation);
    EXPECT_EQ(recorder.mode, debugBitNoDeactivation);
    press('d');
    EXPECT_EQ(app.debugMode, 0);
    EXPECT_FALSE(gDisableDeactivation);
}

struct BitCase {
    unsigned char key;
    int bit;
};
void PrintTo(const BitCase& c, std::ostream* out) { *out << "key '" << c.key << "' bit " << c.bit; }

class DemoApplicationBitTest : public DemoApplicationTest, public ::testing::WithParamInterface<BitCase> {};

TEST_P(DemoApplicationBitTest, KeyTogglesItsDebugBitAndHandsTheWordOver) {
    const BitCase& c = GetParam();
    // Bit 32 is set beforehand and belongs to none of the keys tested, so it shows that the toggle
    // leaves other bits alone.
    app.debugMode = 32;
    press(c.key);
    EXPECT_EQ(app.debugMode, 32 | c.bit);
    EXPECT_EQ(recorder.mode, 32 | c.bit);
    press(c.key);
    EXPECT_EQ(app.debugMode, 32);
    EXPECT_EQ(recorder.mode, 32);
}

// Each key flips one bit, so the values are powers of two; upper and lower case are different
// keys, as 'c' with 8 and 'C' with 2048.
INSTANTIATE_TEST_SUITE_P(Bits, DemoApplicationBitTest,
                         ::testing::Values(BitCase{'w', 1}, BitCase{'a', 2}, BitCase{'y', 4}, BitCase{'c', 8},
                                           BitCase{'t', 64}, BitCase{'p', 128}, BitCase{'m', 256}, BitCase{'n', 512},
                                           BitCase{'C', 2048}, BitCase{'L', 4096}, BitCase{'N', 16384}),
                         [](const ::testing::TestParamInfo<BitCase>& info) {
                             // The suffix keeps names such as C and c apart where case is ignored;
                             // Google Test accepts only letters, digits and underscores here.
                             return std::string(1, static_cast<char>(info.param.key)) +
                                    (std::isupper(info.param.key) ? "_upper" : "");
                         });

TEST_F(DemoApplicationTest, HTogglesTheHelpBit) {
    press('h');
    EXPECT_EQ(app.debugMode, debugBitNoHelpText);
    press('h');
    EXPECT_EQ(app.debugMode, 0);
}

TEST_F(DemoApplicationTest, SwitchKeysToggleTheirFlags) {
    press('g');
    EXPECT_TRUE(app.shadowsEnabled);
    press('i');
    EXPECT_TRUE(app.idle);
    press('o');
    EXPECT_TRUE(app.orthoMode);
    press('u');
    EXPECT_FALSE(app.shapeDrawer->textureEnabled);
    pressSpecial(GLUT_KEY_HOME);
    EXPECT_FALSE(app.idle);
    press('u');
    EXPECT_TRUE(app.shapeDrawer->textureEnabled);
}

TEST_F(DemoApplicationTest, SStepsOnceEvenWhileIdleAndSpaceResets) {
    // Idle is set first to show that it does not block a step asked for by key.
    app.idle = true;
    press('s');
    EXPECT_EQ(app.steps, 1);
    press(' ');
    EXPECT_EQ(app.resets, 1);
}

TEST_F(DemoApplicationTest, UnknownKeysChangeNothingButStillHandTheWordOver) {
    app.debugMode = 5;
    const int before = recorder.calls;
    press('#');
    press('.');
    EXPECT_EQ(app.debugMode, 5);
    EXPECT_EQ(recorder.calls, before + 2);
    // Only the application's pointer is cleared; the fixture keeps its own and still frees the
    // world.
    app.world = nullptr;
    press('#');  // no world: nothing to hand over, and no crash
    EXPECT_EQ(recorder.calls, before + 2);
}

TEST_F(DemoApplicationTest, ResetPutsBodiesBackAtRestAndReenablesConstraints) {
    btRigidBody* ground = addBody(0, btVector3(0, -1, 0), btVector3(20, 1, 20));
    btRigidBody* box = addBody(1, btVector3(0, 3, 0));
    btRigidBody* other = addBody(1, btVector3(3, 3, 0));
    // The pivots meet halfway between the bodies, at x = 0 + 1.5 = 3 - 1.5, so the joint starts
    // without strain and gives no jolt when it is enabled again after the reset.
    btPoint2PointConstraint* joint =
        new btPoint2PointConstraint(*box, *other, btVector3(1.5f, 0, 0), btVector3(-1.5f, 0, 0));
    world->addConstraint(joint);
    joint->setEnabled(false);
    // 5 m/s over 30 steps of 1/60 s is about 2.5 m, well past the 0.5 m the check below needs.
    box->setLinearVelocity(btVector3(5, 0, 0));
    for (int i = 0; i < 30; ++i) world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
    // Makes sure the box really moved; otherwise a reset that did nothing would pass.
    ASSERT_GT((box->getWorldTransform().getOrigin() - btVector3(0, 3, 0)).length(), 0.5f);

    app.resetScene();
    EXPECT_TRUE(joint->isEnabled());
    for (btRigidBody* body : {box, other}) {
        btTransform start;
        // A default motion state is overwritten while the world steps, so after the reset both it
        // and the body must be back. Agreement between the two does not prove the place, which is
        // why the box and the ground are checked against literal positions afterwards.
        body->getMotionState()->getWorldTransform(start);
        EXPECT_NEAR_VEC(body->getCenterOfMassPosition(), start.getOrigin(), 1e-6f);
        // Bullet derives the drawn transform from the interpolation transform, so a stale one
        // could show the body in its old place for a while.
        EXPECT_NEAR_VEC(body->getInterpolationWorldTransform().getOrigin(), start.getOrigin(), 1e-6f);
        EXPECT_NEAR_VEC(body->getLinearVelocity(), btVector3(0, 0, 0), 0);
        EXPECT_NEAR_VEC(body->getAngularVelocity(), btVector3(0, 0, 0), 0);
        EXPECT_EQ(body->getActivationState(), ACTIVE_TAG);
    }
    EXPECT_NEAR_VEC(box->getCenterOfMassPosition(), btVector3(0, 3, 0), 1e-6f);
    EXPECT_NEAR_VEC(ground->getCenterOfMassPosition(), btVector3(0, -1, 0), 1e-6f);
    // The world steps on normally afterwards.
    for (int i = 0; i < 5; ++i) world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
}

TEST_F(DemoApplicationTest, ResetReleasesTheGrab) {
    btRigidBody* box = addBody(1, btVector3(0, 3, 0));
    // Built by hand in place of a mouse grab: the joint in the world, the application's pointer to
    // it and the global pickedBody have to be set together.
    btPoint2PointConstraint* grab = new btPoint2PointConstraint(*box, btVector3(0, 0, 0));
    world->addConstraint(grab);
    app.pickConstraint = grab;
    pickedBody = box;
    // This state keeps a body from falling asleep; a reset that left it would keep the box awake
    // for good.
    box->setActivationState(DISABLE_DEACTIVATION);
    app.resetScene();
    EXPECT_EQ(app.pickConstraint, nullptr);
    EXPECT_EQ(pickedBody, nullptr);
    EXPECT_EQ(world->getNumConstraints(), 0);
    EXPECT_EQ(box->getActivationState(), ACTIVE_TAG);
}

TEST_F(DemoApplicationTest, EnsureShootShapeMakesOneUnitBoxOnce) {
    app.ensureShootShape();
    ASSERT_NE(app.shootShape, nullptr);
    ASSERT_EQ(app.shootShape->getShapeType(), BOX_SHAPE_PROXYTYPE);
    const btCollisionShape* first = app.shootShape;
    btVector3 minimum, maximum;
    app.shootShape->getAabb(btTransform::getIdentity(), minimum, maximum);
    EXPECT_NEAR_VEC(maximum - minimum, btVector3(1, 1, 1), 1e-5f);
    app.ensureShootShape();
    EXPECT_EQ(app.shootShape, first);
}

TEST_F(DemoApplicationTest, SetShapeDrawerPassesTheTextureSwitchOn) {
    // The two drawers start with opposite settings, so the check fails unless the old drawer's
    // switch is copied to the new one.
    app.shapeDrawer->textureEnabled = false;
    GL_ShapeDrawer* drawer = new GL_ShapeDrawer();
    drawer->textureEnabled = true;
    app.setShapeDrawer(drawer);
    EXPECT_EQ(app.shapeDrawer, drawer);
    EXPECT_FALSE(drawer->textureEnabled);
    // Guards against installing the drawer in use deleting it.
    app.setShapeDrawer(drawer);
    EXPECT_EQ(app.shapeDrawer, drawer);
    EXPECT_FALSE(drawer->textureEnabled);
}

TEST_F(DemoApplicationTest, InitGraphicsSetsTwoOppositeLightsAndTheClearColour) {
    app.initGraphics();
    GLfloat position[4], clear[4];
    glGetLightfv(GL_LIGHT1, GL_POSITION, position);
    EXPECT_FLOAT_EQ(position[1], -10.0f);
    EXPECT_FLOAT_EQ(position[3], 0.0f);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.7f);
    EXPECT_FLOAT_EQ(clear[3], 0.0f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // GL state belongs to the context and not to the fixture, so lighting is switched off before
    // another test draws.
    glDisable(GL_LIGHTING);
}

TEST_F(DemoApplicationTest, EndOnAnEmptyWorldDoesNothing) {
    pressSpecial(GLUT_KEY_END);
    EXPECT_EQ(world->getNumCollisionObjects(), 0);
    app.world = nullptr;
    pressSpecial(GLUT_KEY_END);  // and without a world neither
}

TEST_F(DemoApplicationTest, EndOnAStaticBodyRemovesItAndDeletesItsMotionState) {
    // End takes the object added last, so the order of these two calls decides that the ground
    // goes and the box stays.
    btRigidBody* kept = addBody(1, btVector3(0, 3, 0));
    addBody(0, btVector3(0, -1, 0), btVector3(20, 1, 20));
    pressSpecial(GLUT_KEY_END);
    ASSERT_EQ(world->getNumCollisionObjects(), 1);
    EXPECT_EQ(world->getCollisionObjectArray()[0], kept);
    EXPECT_EQ(destroyedMotionStates, 1);
    // Stepping on would touch a pointer to the deleted body, had one been left in the world or its
    // broadphase.
    for (int i = 0; i < 3; ++i) world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
}

// Guards against End leaking the removed object's graphics record.
TEST_F(DemoApplicationTest, EndDeletesTheGraphicsRecordOfTheRemovedObject) {
    btRigidBody* box = addBody(1, btVector3(0, 3, 0));
    // Setting a value creates the record that the user pointer then refers to.
    btCollisionObjectUserPointer::setUserValue(box, 7);
    ASSERT_NE(box->getUserPointer(), nullptr);
    pressSpecial(GLUT_KEY_END);
    EXPECT_EQ(world->getNumCollisionObjects(), 0);
    // Leak checking in the sanitizer build reports a record left behind.
}

TEST_F(DemoApplicationTest, EndRemovesAPlainCollisionObject) {
    // Is no rigid body and has no motion state, so End has to remove it without relying on either.
    btCollisionObject* object = new btCollisionObject();
    btCollisionShape* shape = new btSphereShape(1);
    shapes.push_back(shape);
    object->setCollisionShape(shape);
    world->addCollisionObject(object);
    pressSpecial(GLUT_KEY_END);
    EXPECT_EQ(world->getNumCollisionObjects(), 0);
}

// Guards against End deleting a wheel that a joint still holds (use after free in the next step).
TEST_F(DemoApplicationTest, EndKeepsABodyThatAConstraintHolds) {
    btRigidBody* chassis = addBody(1, btVector3(0, 3, 0));
    btRigidBody* wheel = addBody(1, btVector3(1.5f, 2.5f, 0));
    btVector3 anchor = wheel->getCenterOfMassPosition(), axisA(0, 1, 0), axisB(1, 0, 0);
    btHinge2Constraint* joint = new btHinge2Constraint(*chassis, *wheel, anchor, axisA, axisB);
    // The joint now refers to the wheel, the last object and so the one End would take.
    world->addConstraint(joint, true);

    pressSpecial(GLUT_KEY_END);
    EXPECT_EQ(world->getNumCollisionObjects(), 2);
    EXPECT_EQ(world->getCollisionObjectArray()[1], wheel);
    EXPECT_EQ(destroyedMotionStates, 0);
    for (int i = 0; i < 5; ++i) world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);

    // Once the joint is gone, End removes the wheel.
    world->removeConstraint(joint);
    // Once removed from the world the joint has to be deleted here, as TearDown finds only
    // constraints that the world still holds.
    delete joint;
    pressSpecial(GLUT_KEY_END);
    EXPECT_EQ(world->getNumCollisionObjects(), 1);
    EXPECT_EQ(destroyedMotionStates, 1);
}

// Guards against End deleting the grabbed body while the grab joint still points at it.
TEST_F(DemoApplicationTest, EndReleasesTheGrabOfTheRemovedBody) {
    btRigidBody* box = addBody(1, btVector3(0, 3, 0));
    // A grab is a constraint as well, yet it must not keep the body in the world as a wheel joint
    // does; End has to let go of it and still remove the body.
    btPoint2PointConstraint* grab = new btPoint2PointConstraint(*box, btVector3(0, 0, 0));
    world->addConstraint(grab);
    app.pickConstraint = grab;
    pickedBody = box;

    pressSpecial(GLUT_KEY_END);
    EXPECT_EQ(app.pickConstraint, nullptr);
    EXPECT_EQ(pickedBody, nullptr);
    EXPECT_EQ(world->getNumConstraints(), 0);
    EXPECT_EQ(world->getNumCollisionObjects(), 0);
    EXPECT_EQ(destroyedMotionStates, 1);
    world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
}

TEST_F(DemoApplicationTest, EndKeepsTheGrabOfAnotherBody) {
    btRigidBody* held = addBody(1, btVector3(0, 3, 0));
    addBody(1, btVector3(3, 3, 0));
    // The grab is on the first body while End takes the second. TearDown releases it through the
    // application before the world goes.
    btPoint2PointConstraint* grab = new btPoint2PointConstraint(*held, btVector3(0, 0, 0));
    world->addConstraint(grab);
    app.pickConstraint = grab;
    pickedBody = held;
    pressSpecial(GLUT_KEY_END);
    EXPECT_EQ(app.pickConstraint, grab);
    EXPECT_EQ(pickedBody, held);
    EXPECT_EQ(world->getNumCollisionObjects(), 1);
}

// Changes the process's current directory for the life of the object, so the file the '=' key
// writes under a relative name lands in a temporary directory. Restoring in the destructor also
// covers an early exit from the block. Objects must be nested, not interleaved, or the wrong
// directory comes back.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

TEST_F(DemoApplicationTest, EqualsDumpsTheWorldThatTheImporterReadsBack) {
    addBody(0, btVector3(0, -1, 0), btVector3(20, 1, 20));
    btRigidBody* box = addBody(1, btVector3(0.5f, 3, -2));
    btRigidBody* tilted = addBody(2, btVector3(4, 2, 1));
    // Tilted by 0.6 radians so that the comparison covers rotation as well as position.
    tilted->setCenterOfMassTransform(btTransform(btQuaternion(btVector3(0, 0, 1), 0.6f), btVector3(4, 2, 1)));
    for (int i = 0; i < 20; ++i) world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
    (void)box;

    quorvel_test::TempDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    ::testing::internal::CaptureStdout();
    {
        WorkingDirectory inside(directory.path());
        press('=');
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string file = directory.path() + "/testFile.bullet";
    ASSERT_TRUE(std::filesystem::exists(file));
    // The user is told where the world went and how big it is, on stdout and in the status line.
    const std::string message =
        "world written to testFile.bullet (" + std::to_string(std::filesystem::file_size(file)) + " bytes)";
    EXPECT_NE(printed.find(message + "\n"), std::string::npos) << printed;
    EXPECT_EQ(app.statusMessage, message);
    EXPECT_EQ(app.statusSerial, 1u);

    // Without a world to fill, the importer keeps the loaded bodies to itself, and deleteAllData
    // frees them at the end.
    btBulletWorldImporter importer(nullptr);
    ASSERT_TRUE(importer.loadFile(file.c_str()));
    // Bodies are matched by index below, which relies on the file keeping the world's order.
    ASSERT_EQ(importer.getNumRigidBodies(), world->getNumCollisionObjects());
    for (int i = 0; i < importer.getNumRigidBodies(); ++i) {
        SCOPED_TRACE(i);
        const btTransform& original = world->getCollisionObjectArray()[i]->getWorldTransform();
        const btTransform& loaded = importer.getRigidBodyByIndex(i)->getWorldTransform();
        EXPECT_NEAR_VEC(loaded.getOrigin(), original.getOrigin(), 1e-5f);
        // The angle between the two rotations is compared, not the quaternion components, since q
        // and -q stand for the same rotation.
        EXPECT_NEAR(loaded.getRotation().angleShortestPath(original.getRotation()), 0.0f, 1e-3f);
    }
    importer.deleteAllData();
}

TEST_F(DemoApplicationTest, DumpThatCannotBeWrittenSaysSoAndWritesNothing) {
    addBody(1, btVector3(0, 3, 0));
    quorvel_test::TempDirectory directory;
    // A directory in the file's place cannot be opened for writing.
    std::filesystem::create_directory(directory.path() + "/testFile.bullet");
    ::testing::internal::CaptureStdout();
    // Starts as true so that false can only come from dumpWorld.
    bool written = true;
    {
        WorkingDirectory inside(directory.path());
        written = app.dumpWorld("testFile.bullet");
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(written);
    EXPECT_NE(printed.find("testFile.bullet"), std::string::npos);
    app.world = nullptr;
    EXPECT_FALSE(app.dumpWorld("unused.bullet"));
}

class DemoApplicationProfileTextTest : public DemoApplicationTest {
protected:
    void SetUp() override {
        DemoApplicationTest::SetUp();
        // Wide enough that no profiling line is clipped at the right edge.
        glViewport(0, 0, 1280, 480);
        resizeFont(1280, 480);
        // The zones' times and calls show with the profile-timings bit ('p').
        app.debugMode |= debugBitProfileTimings;
    }

    void TearDown() override {
        glViewport(0, 0, 640, 480);
        // Undoes the wide layout for the tests that follow, as the font's size outlives the
        // fixture.
        resizeFont(640, 480);
        DemoApplicationTest::TearDown();
    }

    std::vector<std::string> drawText(int& yAfter) {
        int x = 10, y = 20;
        // y goes in by reference: drawing moves it down a line at a time, and yAfter reports where
        // it stopped.
        const auto primitives = quorvel_test::captureFeedback([&] { app.drawProfileText(x, y, 20); });
        yAfter = y;
        return quorvel_test::decodeTextLines(primitives);
    }

    // Index of the child named name on the cursor's level, -1 when absent.
    int childIndex(const char* name) {
        int index = 0;
        // Walks the cursor itself, so the index is the one the digit keys use: child 0 answers to
        // '1'.
        for (app.profileIterator->first(); !app.profileIterator->isDone(); app.profileIterator->next(), ++index) {
            if (std::string(app.profileIterator->getCurrentName()) == name) return index;
        }
        return -1;
    }
};

TEST_F(DemoApplicationProfileTextTest, ShowsBulletZonesWithCallsAndTimesAndTheCursorMoves) {
    addBody(0, btVector3(0, -1, 0), btVector3(20, 1, 20));
    for (int i = 0; i < 4; ++i) addBody(1, btVector3(0, 1 + 1.1f * i, 0));
    // Clears the counts left by earlier steps, so the 12 steps below show as exactly 12 calls.
    ProfileManager::reset();
    for (int i = 0; i < 12; ++i) world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);

    int y = 0;
    std::vector<std::string> lines = drawText(y);
    ASSERT_GE(lines.size(), 5u);
    // One line height of 20 per line drawn: 7 lines move y from 20 to 160.
    EXPECT_EQ(y, 20 + 20 * static_cast<int>(lines.size()));
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex(R"(--- Profiling: Root \(total running time: \d+\.\d{3} ms\) ---)")))
        << lines[0];
    EXPECT_EQ(lines[1], "press (1,2...) to display child timings, or 0 for parent");
    const std::regex childLine(R"((\d+) -- (.+?) \((\d+\.\d{2}) %\) :: (\d+\.\d{3}) ms / frame \((\d+) calls\))");
    std::smatch match;
    bool stepFound = false;
    for (size_t i = 2; i + 2 < lines.size(); ++i) {
        ASSERT_TRUE(std::regex_match(lines[i], match, childLine)) << lines[i];
        EXPECT_EQ(std::stoi(match[1]), static_cast<int>(i) - 1);
        if (match[2] == "internalSingleStepSimulation") {
            stepFound = true;
            EXPECT_EQ(match[5], "12");
        }
    }
    EXPECT_TRUE(stepFound);
    // The pattern allows a minus sign: the remainder is a difference of measured times and may
    // fall below zero.
    EXPECT_TRUE(
        std::regex_match(lines[lines.size() - 2], std::regex(R"(Unaccounted \(-?\d+\.\d{3} %\) :: -?\d+\.\d{3} ms)")))
        << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), std::string(49, '-'));

    const int stepIndex = childIndex("internalSingleStepSimulation");
    ASSERT_GE(stepIndex, 0);
    // Only nine children can be reached by the keys '1' to '9'.
    ASSERT_LT(stepIndex, 9);
    press(static_cast<unsigned char>('1' + stepIndex));
    lines = drawText(y);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(R"(--- Profiling: internalSingleStepSimulation \(total running time: \d+\.\d{3} ms\) ---)")))
        << lines[0];
    bool innerFound = false;
    for (size_t i = 2; i + 2 < lines.size(); ++i) {
        ASSERT_TRUE(std::regex_match(lines[i], match, childLine)) << lines[i];
        if (match[2] == "solveConstraints") {
            innerFound = true;
            EXPECT_EQ(match[5], "12");
            EXPECT_GT(std::stod(match[3]), 0.0);
        }
    }
    EXPECT_TRUE(innerFound);

    press('0');
    lines = drawText(y);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("--- Profiling: Root ", 0), 0u) << lines[0];
}

// Guards against the kept running time moving on while the simulation is paused.
// Guards against overlay lines running off the right edge of a 640-wide window.
TEST(FitTextLine, CutsAtSpacesIntoIndentedLinesOfAtMostTheColumns) {
    struct Case {
        const char* text;
        int columns;
        std::vector<std::string> lines;
    };
    // A limit of 0 means no limit. In the 40-column case the first part is exactly 40 characters,
    // and later lines spend four on the indent. A word longer than the line is cut hard: 8
    // letters, then 4 after each indent. Both spaces at a cut are dropped.
    const Case cases[] = {
        {"short line", 62, {"short line"}},
        {"exactly ten", 11, {"exactly ten"}},
        {"no limit at all here", 0, {"no limit at all here"}},
        {"1 -- solveConstraints (12.50 %) :: 0.123 ms / frame (60 calls)", 40,
         {"1 -- solveConstraints (12.50 %) :: 0.123", "    ms / frame (60 calls)"}},
        {"abcdefghijklmnop", 8, {"abcdefgh", "    ijkl", "    mnop"}},
        {"two  spaces", 10, {"two", "    spaces"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.columns));
        const std::vector<std::string> lines = fitTextLine(c.text, c.columns);
        EXPECT_EQ(lines, c.lines);
        for (const std::string& line : lines) {
            // With four columns or fewer the indent alone would fill the line, so the limit is
            // checked only above that.
            if (c.columns > 4) {
                EXPECT_LE(int(line.size()), c.columns) << line;
            }
        }
    }
}

TEST_F(DemoApplicationProfileTextTest, WithoutPZonesShowTheirShareAndFitTheColumns) {
    addBody(0, btVector3(0, -1, 0), btVector3(20, 1, 20));
    addBody(1, btVector3(0, 1, 0));
    ProfileManager::reset();
    for (int i = 0; i < 6; ++i) world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);

    // The fixture switched the timings on, so this first press turns them off.
    press('p');
    ASSERT_FALSE(app.debugMode & debugBitProfileTimings);
    const std::vector<std::string> brief = app.profileTextLines(62);
    ASSERT_GE(brief.size(), 5u);
    bool stepFound = false;
    for (const std::string& line : brief) {
        EXPECT_LE(line.size(), 62u) << line;
        EXPECT_EQ(line.find("ms / frame"), std::string::npos) << line;
        stepFound |= std::regex_match(line, std::regex(R"(\d+ -- internalSingleStepSimulation \(\d+\.\d{2} %\))"));
    }
    EXPECT_TRUE(stepFound);

    press('p');
    const std::vector<std::string> timed = app.profileTextLines(62);
    EXPECT_GT(timed.size(), brief.size()) << "each zone's times, cut onto a second line";
    for (const std::string& line : timed) EXPECT_LE(line.size(), 62u) << line;
}

TEST_F(DemoApplicationProfileTextTest, IdleFreezesTheRunningTime) {
    int y = 0;
    // Drawn once while running, so there is a time to freeze when idle begins.
    drawText(y);
    app.idle = true;
    const std::vector<std::string> first = drawText(y);
    // 20 ms would show clearly in a time printed to a thousandth of a millisecond.
    usleep(20000);
    const std::vector<std::string> second = drawText(y);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(first[0], second[0]);
}

}  // namespace
