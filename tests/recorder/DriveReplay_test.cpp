// A scripted drive of the real scene, recorded as it runs (all five
// vehicles, a slow frame, brakes, a reset, forks up and down, two grabs with
// drags, shots, End, deactivation, a pause with single steps), then played
// back twice by the real program: every body's transform and velocity must
// come out identical to the recorded run, bit for bit.
#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "WorldDumpBodies.h"
#include "recorder/ReplayReader.h"
#include "scene/SceneTestSupport.h"
#include "support/AppRunner.h"

namespace {

using quorvel_test::AppRunner;
using recorder_test::BodyBits;
using scene_test::TestScene;

const int glutMiddleButton = 1;
const int glutRightButton = 2;
const int glutDown = 0;
const int glutUp = 1;

// The scene driven through its key and mouse handlers, one frame at a time,
// with frame times that make Bullet run 0, 1 or 2 substeps and keep
// remainders (the real clock never gives whole substeps either).
class ScriptedDrive {
public:
    explicit ScriptedDrive(TestScene& scene) : scene(scene) {}

    void frames(int n) {
        static const float times[] = {1.0f / 60, 0.021f, 0.009f, 0.034f, 0.0125f, 0.0171f};
        for (int i = 0; i < n; ++i) {
            scene.frameTime = times[count++ % 6];
            scene.stepAndDraw();
        }
    }
    void press(int key) { scene.onSpecialKeyDown(key, 0, 0); }
    void release(int key) { scene.onSpecialKeyUp(key, 0, 0); }
    void hold(int key, int frameCount) {
        press(key);
        frames(frameCount);
        release(key);
    }
    void key(unsigned char k) { scene.onKeyDown(k, 0, 0); }

    TestScene& scene;
    int count = 0;
};

// The first wooden block (80 kg) of the world.
btRigidBody* firstBlock(btDynamicsWorld* world) {
    for (int i = 0; i < world->getNumCollisionObjects(); ++i) {
        btRigidBody* body = btRigidBody::upcast(world->getCollisionObjectArray()[i]);
        if (body && body->getInvMass() > 0 && std::abs(1 / body->getInvMass() - 80) < 1e-3f) return body;
    }
    return nullptr;
}

class DriveReplayTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return work.path() + "/" + name; }

    // The program replays the drive in the Media/ copy and writes its world.
    void replay(const std::string& dump, std::string& output) {
        AppRunner runner;
        ASSERT_TRUE(
            runner.start(media.path(), {QUORVEL_DEMO_EXE, "--replay", file("drive.qrp"), "--dump-at-exit", file(dump)}))
            << runner.error();
        ASSERT_TRUE(runner.waitForExit(240)) << runner.output();
        output = runner.output();
        EXPECT_EQ(runner.exitStatus(), 0) << output;
    }

    quorvel_test::TempDirectory work;
    scene_test::MediaDirectory media{std::set<std::string>()};
};

TEST_F(DriveReplayTest, TwoReplaysEndInTheRecordedWorldBitForBit) {
    TestScene* scene = nullptr;
    {
        scene_test::WorkingDirectory inside(media.path());
        scene = scene_test::makeScene();
    }
    ASSERT_NE(scene, nullptr) << "no GL context";
    ASSERT_EQ(scene->drivableVehicles.size(), 5);
    ASSERT_TRUE(scene->startRecording(file("drive.qrp").c_str()));
    ScriptedDrive drive(*scene);
    ::testing::internal::CaptureStdout();

    drive.frames(6);
    // Car: throttle, steer, a tap against the motion (brake), a slow frame.
    drive.press(GLUT_KEY_UP);
    drive.frames(40);
    drive.hold(GLUT_KEY_LEFT, 15);
    drive.release(GLUT_KEY_UP);
    drive.hold(GLUT_KEY_DOWN, 1);
    scene->frameTime = 0.2f;
    scene->stepAndDraw();
    drive.frames(5);
    // Truck, then a shot through the mouse and one aimed by hand.
    drive.release(GLUT_KEY_F4);
    drive.press(GLUT_KEY_UP);
    drive.hold(GLUT_KEY_RIGHT, 20);
    drive.release(GLUT_KEY_UP);
    scene->onMouseButton(glutMiddleButton, glutDown, 320, 240);
    scene->onMouseButton(glutMiddleButton, glutUp, 320, 240);
    drive.frames(5);
    btRigidBody* block = firstBlock(scene->world);
    ASSERT_NE(block, nullptr);
    const btVector3 blockAt = block->getWorldTransform().getOrigin();
    scene->shootBox(blockAt + btVector3(0, 3, -12), btVector3(0, 0, 1), 30);
    drive.frames(10);
    drive.key(' ');
    // Forklift: forks up and down, each locked on release, then forward.
    drive.release(GLUT_KEY_F4);
    drive.hold(GLUT_KEY_F7, 20);
    drive.hold(GLUT_KEY_F8, 12);
    drive.hold(GLUT_KEY_UP, 15);
    // Two grabs (a point joint, then a locked 6-dof one), each dragged.
    for (int grab = 0; grab < 2; ++grab) {
        const btVector3 from = blockAt + btVector3(0, 30, 0);
        const btVector3 to = blockAt - btVector3(0, 30, 0);
        scene->grabAlong(from, to);
        ASSERT_NE(pickedBody, nullptr) << grab;
        drive.frames(3);
        scene->dragAlong(from + btVector3(1, 0, 0), to + btVector3(1, 0, 0));
        drive.frames(8);
        scene->onMouseButton(glutRightButton, glutUp, 0, 0);
        drive.frames(3);
    }
    // End removes the last shot box; deactivation off and on again.
    scene->onSpecialKeyDown(GLUT_KEY_END, 0, 0);
    drive.key('d');
    drive.frames(4);
    drive.key('d');
    // Paused: only single steps run.
    drive.key('i');
    drive.key('s');
    drive.key('s');
    drive.key('i');
    drive.frames(3);
    // Both trains.
    drive.release(GLUT_KEY_F4);
    drive.hold(GLUT_KEY_UP, 30);
    drive.release(GLUT_KEY_F4);
    drive.hold(GLUT_KEY_UP, 30);
    // A shot after the last frame: the replay applies it at its end.
    scene->shootBox(blockAt + btVector3(5, 2, 0), btVector3(-1, 0, 0), 20);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("CPU is not fast enough"), std::string::npos) << printed;

    ASSERT_TRUE(scene->journal.stop());
    scene->dumpAtExitPath = file("recorded.bullet");
    scene->writeExitDump();
    delete scene;

    // The file holds every kind of action and of frame the drive made.
    ReplayLog log;
    const ReplayReadResult read = ReplayReader::readFile(file("drive.qrp").c_str(), log);
    ASSERT_TRUE(read.ok()) << ReplayReader::message("drive.qrp", read);
    std::set<int> kinds;
    std::set<int> vehicles;
    int skipped = 0, idle = 0, multiple = 0, grabsThatHit = 0;
    for (const ReplayFrame& frame : log.frames) {
        for (const InputEvent& event : frame.events) {
            kinds.insert(int(event.kind));
            if (event.kind == InputEventKind::vehicle) vehicles.insert(event.value);
            if (event.kind == InputEventKind::grab && event.value >= 0) ++grabsThatHit;
        }
        skipped += !frame.stepped;
        idle += frame.stepped && frame.substeps.empty();
        multiple += frame.substeps.size() >= 2;
    }
    EXPECT_EQ(kinds.size(), 12u);
    EXPECT_EQ(vehicles, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(grabsThatHit, 2);
    EXPECT_EQ(skipped, 1);
    EXPECT_GT(idle, 0);
    EXPECT_GT(multiple, 0);
    ASSERT_EQ(log.trailingEvents.size(), 1u);

    std::vector<BodyBits> recorded;
    ASSERT_TRUE(recorder_test::readDumpBodies(file("recorded.bullet"), recorded));
    ASSERT_GT(recorded.size(), 100u);
    for (const char* dump : {"first.bullet", "second.bullet"}) {
        SCOPED_TRACE(dump);
        std::string output;
        replay(dump, output);
        EXPECT_NE(output.find("\nreplay finished\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("diverged"), std::string::npos) << output;
        std::vector<BodyBits> replayed;
        ASSERT_TRUE(recorder_test::readDumpBodies(file(dump), replayed));
        ASSERT_EQ(replayed.size(), recorded.size());
        int differing = 0;
        for (size_t i = 0; i < recorded.size(); ++i) differing += !(replayed[i] == recorded[i]);
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
