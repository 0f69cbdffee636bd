// Driving the real scene the way a user does: each row picks a vehicle with
// F4 after Space, plays a timeline of key presses and releases through the
// scene's key handlers, steps the world with the fixed 1/60 s substep and
// checks a measured outcome (heading, travel, steering, load height). The
// figures are printed, so a failing row says by how much.
#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "vehicle/ForkRecord.h"
#include "vehicle/RoadVehicles.h"
#include "vehicle/btHinge2Vehicle.h"
#include "vehicle/btMyDefaultMotionState.h"

namespace {

using scene_test::TestScene;

// drivableVehicles of the full scene.
enum Drivable { car = 0, truck = 1, forklift = 2 };

const btScalar degrees = btScalar(180) / SIMD_PI;

btScalar headingOf(const btRigidBody* chassis) {
    const btVector3 z = chassis->getWorldTransform().getBasis().getColumn(2);
    return btAtan2(z.x(), z.z());
}

btVector3 flat(const btVector3& v) { return btVector3(v.x(), 0, v.z()); }

// Where a body's model is drawn (its centre of mass may lie elsewhere).
btTransform modelTransform(const btRigidBody* body) {
    if (const btMyDefaultMotionState* shifted = dynamic_cast<const btMyDefaultMotionState*>(body->getMotionState()))
        return shifted->getModelTransform();
    return body->getWorldTransform();
}

// The wooden blocks (the only 80 kg bodies) stand in front of the car and
// the forklift. Rows that only drive move their start far to the side
// (Space then puts them there); lifting rows put them back.
std::vector<std::pair<btDefaultMotionState*, btTransform>> blockStarts;

void placeWoodenBlocks(btDynamicsWorld* world, bool aside) {
    std::vector<std::pair<btDefaultMotionState*, btTransform>>& starts = blockStarts;
    if (starts.empty()) {
        for (int i = 0; i < world->getNumCollisionObjects(); ++i) {
            btRigidBody* body = btRigidBody::upcast(world->getCollisionObjectArray()[i]);
            if (!body || body->getInvMass() == 0 || std::abs(1 / body->getInvMass() - 80) > 1e-3f) continue;
            btDefaultMotionState* state = static_cast<btDefaultMotionState*>(body->getMotionState());
            starts.emplace_back(state, state->m_startWorldTrans);
        }
    }
    for (auto& start : starts) {
        start.first->m_startWorldTrans = start.second;
        if (aside) start.first->m_startWorldTrans.getOrigin() += btVector3(-300, 0, 0);
    }
}

// The scene as a driver meets it: keys through the handlers, time in
// substeps; the heading of the active chassis is followed, unwrapped.
class Driver {
public:
    explicit Driver(TestScene& scene) : scene(scene) {}

    btHinge2Vehicle* vehicle() { return scene.getActiveVehicle(); }
    btRigidBody* chassis() { return vehicle()->getChassis(); }

    void press(int key) { scene.onSpecialKeyDown(key, 0, 0); }
    void release(int key) { scene.onSpecialKeyUp(key, 0, 0); }
    // A short press, held for three substeps as a quick tap of a real key
    // is held for a frame or more.
    void tap(int key) {
        press(key);
        drive(0.05f);
        release(key);
    }
    // F4 and other keys that act on release, between two substeps.
    void click(int key) {
        press(key);
        release(key);
    }
    // Space, then F4 until the given drivable vehicle is active; the wooden
    // blocks at their start or aside.
    void startWith(int drivable, bool blocksAside = true) {
        scene_test::resetHeldKeys();
        placeWoodenBlocks(scene.world, blocksAside);
        scene.onKeyDown(' ', 0, 0);
        while (scene.activeVehicle != drivable) click(GLUT_KEY_F4);
        turned = 0;
        lastHeading = headingOf(chassis());
    }
    void drive(float seconds, const std::function<void()>& perSubstep = nullptr) {
        const int substeps = int(seconds * 60 + 0.5f);
        for (int i = 0; i < substeps; ++i) {
            scene_test::stepSubsteps(scene, 1);
            const btScalar h = headingOf(chassis());
            turned += btNormalizeAngle(h - lastHeading);
            lastHeading = h;
            if (perSubstep) perSubstep();
        }
    }
    void hold(int key, float seconds, const std::function<void()>& perSubstep = nullptr) {
        press(key);
        drive(seconds, perSubstep);
        release(key);
    }
    // Degrees turned since the last call (or the start).
    btScalar turnedDegrees() {
        const btScalar t = turned * degrees;
        turned = 0;
        return t;
    }
    btScalar speed() { return chassis()->getLinearVelocity().length(); }
    // Mean steering angle of the steered wheels against the chassis, as the
    // joints measure it (degrees), over the given time: the joints jitter by
    // a tenth of a degree or two under the drive, a turned wheel stays turned.
    btScalar wheelSteering(float seconds) {
        btScalar sum = 0;
        int samples = 0;
        drive(seconds, [&] {
            for (int i = 0; i < vehicle()->steeredJoints.size(); ++i) {
                btHinge2Constraint* joint = vehicle()->steeredJoints[i];
                joint->calculateTransforms();
                sum += joint->getAngle(2) * degrees;
                ++samples;
            }
        });
        return samples ? sum / btScalar(samples) : 0;
    }

    TestScene& scene;

private:
    btScalar turned = 0;
    btScalar lastHeading = 0;
};

// One scene for the whole process (the scene's globals allow no second
// one), shared by every suite below and deleted at the end.
TestScene* sharedScene = nullptr;

class SharedSceneEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete sharedScene;
        sharedScene = nullptr;
    }
};
::testing::Environment* const sharedSceneEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedSceneEnvironment);

class DrivingTimelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!sharedScene) sharedScene = scene_test::makeScene();
        scene = sharedScene;
    }
    void SetUp() override {
        ASSERT_NE(scene, nullptr) << "no GL context";
        ASSERT_EQ(scene->drivableVehicles.size(), 5);
    }
    static TestScene* scene;
};
TestScene* DrivingTimelineTest::scene = nullptr;

// After steering (a full-lock turn, a few taps), the keys released: the
// wheels come back to straight within a second and the vehicle then keeps
// its heading under Up.
struct SteeringCase {
    const char* name;
    int drivable;
    float lockSeconds;  // Left held at speed; 0: taps only
    int leftTaps;
    int rightTaps;
};
// gtest names a failing case by this instead of the struct's bytes.
void PrintTo(const SteeringCase& c, std::ostream* os) { *os << c.name; }

class SteeringReturns : public DrivingTimelineTest, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(SteeringReturns, ToStraightOnceTheKeysAreReleased) {
    const SteeringCase& c = GetParam();
    Driver d(*scene);
    d.startWith(c.drivable);
    d.drive(1);
    d.press(GLUT_KEY_UP);
    d.drive(3);
    if (c.lockSeconds > 0) d.hold(GLUT_KEY_LEFT, c.lockSeconds, nullptr);
    for (int i = 0; i < c.leftTaps; ++i) {
        d.tap(GLUT_KEY_LEFT);
        d.drive(0.1f);
    }
    for (int i = 0; i < c.rightTaps; ++i) {
        d.tap(GLUT_KEY_RIGHT);
        d.drive(0.1f);
    }
    d.drive(1);
    const btScalar commanded = btFabs(d.vehicle()->steeringAngle) * degrees;
    const btScalar measured = btFabs(d.wheelSteering(1));
    d.turnedDegrees();
    d.drive(8);
    const btScalar drift = d.turnedDegrees();
    d.release(GLUT_KEY_UP);
    std::printf("%s: steering %.3f deg commanded 1 s after release, %.3f deg measured over the next second; "
                "%.2f deg turned in 8 s "
                "of Up at %.1f\n",
                c.name, commanded, measured, drift, d.speed());
    EXPECT_LT(commanded, 0.1f);
    EXPECT_LT(measured, 0.1f);
    EXPECT_LT(btFabs(drift), 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Vehicles, SteeringReturns,
                         ::testing::Values(SteeringCase{"car_full_lock", car, 2.0f, 0, 0},
                                           SteeringCase{"car_taps", car, 0, 3, 1},
                                           SteeringCase{"truck_full_lock", truck, 2.0f, 0, 0},
                                           SteeringCase{"forklift_taps", forklift, 0, 2, 0}),
                         [](const ::testing::TestParamInfo<SteeringCase>& info) { return info.param.name; });

struct BodyStart {
    btRigidBody* body;
    btTransform start;
};

// Every dynamic body of the world with its start transform.
std::vector<BodyStart> bodyStarts(btDynamicsWorld* world) {
    std::vector<BodyStart> starts;
    for (int i = 0; i < world->getNumCollisionObjects(); ++i) {
        btRigidBody* body = btRigidBody::upcast(world->getCollisionObjectArray()[i]);
        if (!body || body->isStaticOrKinematicObject()) continue;
        btDefaultMotionState* state = dynamic_cast<btDefaultMotionState*>(body->getMotionState());
        if (state) starts.push_back(BodyStart{body, state->m_startWorldTrans});
    }
    return starts;
}

// Space after driving: every road vehicle stands at its start with its
// controls at rest, the forks locked at their start, and each one drives
// off at once under Up, also 10 s later.
TEST_F(DrivingTimelineTest, SpaceLeavesEveryRoadVehicleAtItsStartReadyToDrive) {
    Driver d(*scene);
    // Cruise the car with the wheels turned, lift the forks.
    d.startWith(car);
    d.press(GLUT_KEY_UP);
    d.drive(3);
    d.tap(GLUT_KEY_LEFT);
    d.drive(1);
    d.startWith(forklift);
    d.hold(GLUT_KEY_F7, 1);

    scene->onKeyDown(' ', 0, 0);
    scene_test::resetHeldKeys();
    const std::vector<BodyStart> starts = bodyStarts(scene->world);
    for (const BodyStart& s : starts)
        ASSERT_LT(s.body->getCenterOfMassPosition().distance(s.start.getOrigin()), 1e-3f);
    for (int v = car; v <= forklift; ++v) {
        btHinge2Vehicle* vehicle = scene->drivableVehicles[v];
        SCOPED_TRACE(v);
        EXPECT_EQ(vehicle->engineVelocity, 0);
        EXPECT_EQ(vehicle->steeringAngle, 0);
    }
    ForkRecord* forks = findForkRecord(scene->drivableVehicles[forklift]->getChassis());
    ASSERT_NE(forks, nullptr);
    EXPECT_FLOAT_EQ(forks->slider->getLowerLinLimit(), forks->lowerLimit);
    EXPECT_FLOAT_EQ(forks->slider->getUpperLinLimit(), forks->lowerLimit);

    // Standing still with no key: the car that was cruising stays put.
    const btVector3 carStart = scene->drivableVehicles[car]->getChassis()->getCenterOfMassPosition();
    d.drive(6);
    const btScalar crept = flat(scene->drivableVehicles[car]->getChassis()->getCenterOfMassPosition() - carStart).length();
    std::printf("car moved %.3f in 6 s after Space with no key\n", crept);
    EXPECT_LT(crept, 0.05f);

    for (float wait : {0.0f, 10.0f}) {
        for (int v = car; v <= forklift; ++v) {
            SCOPED_TRACE(::testing::Message() << "vehicle " << v << " after " << wait << " s");
            scene->onKeyDown(' ', 0, 0);
            d.startWith(v);
            d.drive(wait);
            const btVector3 before = d.chassis()->getCenterOfMassPosition();
            d.hold(GLUT_KEY_UP, 2);
            const btScalar moved = flat(d.chassis()->getCenterOfMassPosition() - before).length();
            std::printf("vehicle %d, %.0f s after Space: %.2f in 2 s of Up\n", v, wait, moved);
            EXPECT_GT(moved, 1.0f);
        }
    }
}

// Parked with no key held, a road vehicle stays where it stopped: at its
// start after Space, and after driving and braking to a stop.
TEST_F(DrivingTimelineTest, ParkedVehiclesDoNotCreep) {
    Driver d(*scene);
    for (bool driven : {false, true}) {
        for (int v = car; v <= forklift; ++v) {
            SCOPED_TRACE(::testing::Message() << "vehicle " << v << (driven ? " after driving" : " at its start"));
            d.startWith(v);
            if (driven) {
                d.hold(GLUT_KEY_UP, 2);
                d.tap(GLUT_KEY_DOWN);
            }
            // Settled: the truck's trailer rocks it for a few seconds after
            // a stop (about 1 cm between 5 and 8 s).
            d.drive(8);
            const btVector3 parked = d.chassis()->getCenterOfMassPosition();
            d.turnedDegrees();
            d.drive(60);
            const btScalar moved = d.chassis()->getCenterOfMassPosition().distance(parked);
            const btScalar turned = d.turnedDegrees();
            std::printf("vehicle %d parked%s: moved %.4f, turned %.3f deg in 60 s\n", v,
                        driven ? " after driving" : "", moved, turned);
            EXPECT_LT(moved, 0.01f);
            // And it drives off at once.
            d.hold(GLUT_KEY_UP, 1);
            EXPECT_GT(d.chassis()->getCenterOfMassPosition().distance(parked), 0.3f);
        }
    }
}

// Braking from top speed in a straight line keeps the heading.
TEST_F(DrivingTimelineTest, StraightLineBrakingKeepsTheHeading) {
    Driver d(*scene);
    for (int v : {car, truck, forklift}) {
        SCOPED_TRACE(v);
        d.startWith(v);
        d.drive(1);
        d.hold(GLUT_KEY_UP, v == forklift ? 5 : 9);
        const btScalar top = d.speed();
        d.turnedDegrees();
        d.tap(GLUT_KEY_DOWN);
        d.drive(6);
        const btScalar turned = d.turnedDegrees();
        std::printf("vehicle %d: braking from %.1f turned %.2f deg, %.2f left\n", v, top, turned, d.speed());
        EXPECT_LT(btFabs(turned), 1.0f);
        EXPECT_LT(d.speed(), 0.5f);
    }
}

// Full lock at top speed: the car corners without rolling over, the
// forklift without sliding out (its chassis follows where it points).
TEST_F(DrivingTimelineTest, FullLockAtTopSpeedNeitherRollsNorSlides) {
    Driver d(*scene);
    for (int v : {car, forklift}) {
        SCOPED_TRACE(v);
        d.startWith(v);
        d.drive(1);
        d.press(GLUT_KEY_UP);
        d.drive(v == forklift ? 5 : 9);
        btScalar lowestUp = 1, widestSlip = 0;
        d.hold(GLUT_KEY_LEFT, 4, [&] {
            const btMatrix3x3& basis = d.chassis()->getWorldTransform().getBasis();
            lowestUp = btMin(lowestUp, basis.getColumn(1).y());
            const btVector3 velocity = flat(d.chassis()->getLinearVelocity());
            if (velocity.length() > 1) {
                const btVector3 forward = flat(basis.getColumn(2)).normalized();
                widestSlip = btMax(widestSlip, btAcos(btClamped(btFabs(forward.dot(velocity.normalized())),
                                                              btScalar(-1), btScalar(1))) *
                                                   degrees);
            }
        });
        d.release(GLUT_KEY_UP);
        std::printf("vehicle %d at full lock: lowest up %.3f, widest slip %.1f deg, turned %.0f deg\n", v, lowestUp,
                    widestSlip, d.turnedDegrees());
        EXPECT_GT(lowestUp, 0.9f);
        EXPECT_LT(widestSlip, 15.0f);
    }
}

// Where the forks are on their slider (up from the chassis).
btScalar sliderPositionOf(ForkRecord& forks) {
    forks.slider->calculateTransforms(forks.slider->getRigidBodyA().getCenterOfMassTransform(),
                                      forks.slider->getRigidBodyB().getCenterOfMassTransform());
    return forks.slider->getLinearPos();
}

// The wooden block whose start is nearest to p (the bottom or the top one
// of a stack).
btRigidBody* blockNear(const btVector3& p) {
    btRigidBody* best = nullptr;
    btScalar nearest = BT_LARGE_FLOAT;
    for (auto& start : blockStarts) {
        const btScalar d = start.second.getOrigin().distance(p);
        if (d < nearest) {
            nearest = d;
            best = static_cast<btRigidBody*>(nullptr);
            for (int i = 0; i < sharedScene->world->getNumCollisionObjects(); ++i) {
                btRigidBody* body = btRigidBody::upcast(sharedScene->world->getCollisionObjectArray()[i]);
                if (body && body->getMotionState() == start.first) best = body;
            }
        }
    }
    return best;
}

// Without a load, the forks stop on their slider where F7 or F8 is let go.
TEST_F(DrivingTimelineTest, ForksStopWhereF7OrF8IsReleased) {
    Driver d(*scene);
    d.startWith(forklift);
    ForkRecord* forks = findForkRecord(d.chassis());
    ASSERT_NE(forks, nullptr);
    d.drive(1);
    struct Move {
        int key;
        float seconds;
    };
    for (const Move& move : {Move{GLUT_KEY_F7, 1.0f}, Move{GLUT_KEY_F8, 0.5f}, Move{GLUT_KEY_F7, 0.3f}}) {
        SCOPED_TRACE(move.key == GLUT_KEY_F7 ? "F7" : "F8");
        const btScalar before = sliderPositionOf(*forks);
        d.hold(move.key, move.seconds);
        const btScalar released = sliderPositionOf(*forks);
        d.drive(2);
        const btScalar ranOn = sliderPositionOf(*forks) - released;
        std::printf("forks moved %.3f in %.1f s, ran on %.3f after release\n", released - before, move.seconds, ranOn);
        EXPECT_GT(btFabs(released - before), 0.3f);
        EXPECT_LT(btFabs(ranOn), 0.05f);
    }
}

// A tap quicker than a substep (press and release within one frame, as
// xdotool's key sends it) still reaches the vehicle: Left steers the car,
// F7 moves the forklift's forks, which then hold where the tap left them.
TEST_F(DrivingTimelineTest, ATapWithinOneFrameStillDrives) {
    Driver d(*scene);
    d.startWith(car);
    d.drive(1);
    const btScalar straight = d.vehicle()->steeringAngle;
    d.click(GLUT_KEY_LEFT);
    d.drive(1.0f / 60);
    const btScalar steered = d.vehicle()->steeringAngle;
    std::printf("car: steering %.3f deg before the tap of Left, %.3f deg one substep after\n", straight * degrees,
                steered * degrees);
    EXPECT_EQ(straight, 0);
    EXPECT_GT(btFabs(steered) * degrees, 0.5f);

    d.startWith(forklift);
    ForkRecord* forks = findForkRecord(d.chassis());
    ASSERT_NE(forks, nullptr);
    d.drive(1);
    const btScalar before = sliderPositionOf(*forks);
    d.click(GLUT_KEY_F7);
    d.drive(0.5f);
    const btScalar after = sliderPositionOf(*forks);
    d.drive(1);
    const btScalar ranOn = sliderPositionOf(*forks) - after;
    std::printf("forks moved %.4f on a tap of F7, ran on %.4f in the next second\n", after - before, ranOn);
    EXPECT_GT(after - before, 0.005f);
    EXPECT_FALSE(forks->slider->getPoweredLinMotor());
    EXPECT_LT(btFabs(ranOn), 0.005f);
}

struct LiftCase {
    const char* name;
    bool stack;  // the bottom block of a stack of two, else one block
    btScalar minimumRise;
};
void PrintTo(const LiftCase& c, std::ostream* os) { *os << c.name; }

class ForkliftLifts : public DrivingTimelineTest, public ::testing::WithParamInterface<LiftCase> {};

TEST_P(ForkliftLifts, ALoadHoldsWhereF7IsReleasedAndRidesAlong) {
    const LiftCase& c = GetParam();
    Driver d(*scene);
    d.startWith(forklift, false);
    const btVector3 start = d.chassis()->getCenterOfMassPosition();
    ForkRecord* forks = findForkRecord(d.chassis());
    ASSERT_NE(forks, nullptr);
    const btRigidBody* forksBody = &forks->slider->getRigidBodyB();
    // The stack straight ahead of the forklift; for a single block its top
    // block starts far aside.
    btRigidBody* bottom = blockNear(btVector3(start.x(), 3, start.z() + 15));
    btRigidBody* top = blockNear(btVector3(start.x(), 6, start.z() + 15));
    ASSERT_TRUE(bottom && top && bottom != top);
    if (!c.stack) {
        for (auto& s : blockStarts)
            if (s.first == top->getMotionState()) s.first->m_startWorldTrans.getOrigin() += btVector3(-300, 0, 0);
        scene->onKeyDown(' ', 0, 0);
    }
    d.drive(2);
    const btScalar blockRest = bottom->getCenterOfMassPosition().y();
    // Creep up, steering with taps so that the tines go in under the
    // middle of the block, until it rests against the forks' back; brake.
    d.hold(GLUT_KEY_UP, 0.4f);
    btScalar gap = BT_LARGE_FLOAT;
    for (int i = 0; i < 60 * 10 && gap > 0.95f; ++i) {
        d.drive(1.0f / 60);
        gap = forksBody->getWorldTransform().invXform(bottom->getCenterOfMassPosition()).z();
        // The forks hang in the middle of the forklift model (its x = 0).
        const btScalar aside = modelTransform(d.chassis()).invXform(modelTransform(bottom).getOrigin()).x();
        if (i % 6 == 0 && gap > 2 && btFabs(aside) > 0.05f) d.tap(aside > 0 ? GLUT_KEY_LEFT : GLUT_KEY_RIGHT);
    }
    const btScalar offCentre = modelTransform(d.chassis()).invXform(modelTransform(bottom).getOrigin()).x();
    d.tap(GLUT_KEY_DOWN);
    d.drive(1);
    ASSERT_LT(gap, 1.0f) << "the forks never reached the block";
    ASSERT_LT(btFabs(offCentre), 0.3f) << "the tines are not under the block's middle";

    // Lift; the forks stop where F7 is released and hold the load there.
    d.press(GLUT_KEY_F7);
    btScalar rise = 0;
    for (int i = 0; i < 60 * 4 && rise < c.minimumRise + 0.2f; ++i) {
        d.drive(1.0f / 60);
        rise = bottom->getCenterOfMassPosition().y() - blockRest;
    }
    const btScalar forksAtRelease = sliderPositionOf(*forks);
    d.release(GLUT_KEY_F7);
    // The stop rocks the forklift on its tyres for about a second; the
    // forks' place on their slider is what the driver set.
    d.drive(1);
    const btScalar overrun = sliderPositionOf(*forks) - forksAtRelease;
    // The load's height on the forklift (which rocks on its tyres a little
    // as a whole), the farthest it strays over the next 10 s.
    auto loadHeight = [&] { return modelTransform(d.chassis()).invXform(bottom->getCenterOfMassPosition()).y(); };
    const btScalar held = loadHeight();
    btScalar sank = 0;
    d.drive(10, [&] {
        if (btFabs(held - loadHeight()) > btFabs(sank)) sank = held - loadHeight();
    });

    // Carry it 20 at the forklift's cruising speed.
    const btVector3 from = d.chassis()->getCenterOfMassPosition();
    d.press(GLUT_KEY_UP);
    int seconds = 0;
    while (flat(d.chassis()->getCenterOfMassPosition() - from).length() < 20 && seconds++ < 20) d.drive(1);
    d.release(GLUT_KEY_UP);
    const btScalar carried = flat(d.chassis()->getCenterOfMassPosition() - from).length();
    const btScalar onForks = flat(bottom->getCenterOfMassPosition() - forksBody->getCenterOfMassPosition()).length();
    d.tap(GLUT_KEY_DOWN);
    d.drive(2);
    const btScalar risenAfter = bottom->getCenterOfMassPosition().y() - blockRest;

    // Lowered a little with F8, the loaded forks stop where it is let go.
    const btScalar beforeLowering = sliderPositionOf(*forks);
    d.hold(GLUT_KEY_F8, 0.2f);
    const btScalar lowered = sliderPositionOf(*forks);
    d.drive(1);
    const btScalar loweringOverrun = sliderPositionOf(*forks) - lowered;
    std::printf("%s: rose %.2f, forks ran on %.3f on the slider after F7, the load moved at most %.3f on the forklift in the next 10 s, "
                "carried %.1f with the load %.2f from the forks and %.2f up; F8 lowered %.3f, ran on %.3f\n",
                c.name, rise, overrun, sank, carried, onForks, risenAfter, beforeLowering - lowered,
                loweringOverrun);
    EXPECT_GE(rise, c.minimumRise);
    EXPECT_LT(btFabs(overrun), 0.05f);
    EXPECT_LT(btFabs(sank), 0.02f);
    EXPECT_GE(carried, 20);
    EXPECT_LT(onForks, 1.5f) << "slid along the 1.7 long tines";
    EXPECT_GT(risenAfter, c.minimumRise - 0.1f);
    EXPECT_GT(beforeLowering - lowered, 0.1f);
    EXPECT_LT(btFabs(loweringOverrun), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Loads, ForkliftLifts,
                         ::testing::Values(LiftCase{"one_block", false, 1.5f},
                                           LiftCase{"stack_of_two", true, 0.5f}),
                         [](const ::testing::TestParamInfo<LiftCase>& info) { return info.param.name; });

}  // namespace
