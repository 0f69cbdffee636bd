// The real program with --record and --replay in a window on the current
// display: a drive made with xdotool replays to the world the recorded run
// ended in, also while keys and the mouse are pressed during the replay;
// a replay that cannot be played ends the program with status 2 and a
// message before anything runs.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileBytes.h"
#include "WorldDumpBodies.h"
#include "recorder/ReplayMedia.h"
#include "recorder/ReplayWriter.h"
#include "scene/SceneTestSupport.h"
#include "support/AppRunner.h"

namespace {

using quorvel_test::AppRunner;
using recorder_test::BodyBits;
using recorder_test::readAll;
using recorder_test::writeAll;

// Waits in real time while the started program goes on running; it gives input time to act but
// promises no exact number of frames.
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class ReplayProgramTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no program is started
    // without a display.
    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)"; }
    std::string file(const std::string& name) const { return work.path() + "/" + name; }

    // A replay of two frames recorded with this program and the shipped
    // media; `header` may be changed first.
    std::string validReplay(void (*change)(ReplayHeader&) = nullptr) {
        ReplayHeader header;
        {
            // No folder is passed to currentReplayHeader, so the working directory decides which
            // media it hashes. It must be the folder the program is started in later, or the
            // replay would be refused for other media.
            scene_test::WorkingDirectory inside(media.path());
            header = currentReplayHeader();
        }
        // Has to come before open, which takes the header: the checksum then covers the change,
        // and the file is intact apart from what its header says.
        if (change) change(header);
        const std::string path = file("made.qrp");
        ReplayWriter writer;
        EXPECT_TRUE(writer.open(path.c_str(), header));
        ReplayFrame frame;
        frame.frameTimeBits = floatBits(1.0f / 60);
        frame.substeps.resize(1);
        // Written once, ahead of the first frame, so it belongs to that one; the second copy of
        // the frame has no event.
        writer.writeEvent(InputEvent::of(InputEventKind::vehicle, 1));
        writer.writeFrame(frame);
        writer.writeFrame(frame);
        EXPECT_TRUE(writer.close());
        return readAll(path);
    }

    quorvel_test::TempDirectory work;
    scene_test::MediaDirectory media{std::set<std::string>()};
};

// The bytes function turns a valid replay into the file to be played. Null means that no file is
// written, which is what the Missing case needs.
struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the replay file
    std::string (*bytes)(const std::string& valid);
    const char* message;  // "@" stands for the replay file's path
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedReplay : public ReplayProgramTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedReplay, EndsWithStatusTwoBeforeAnythingRuns) {
    const RefusedCase& c = GetParam();
    // Editing the finished bytes would leave a stale checksum, so for this case the header is
    // changed while recording. The case is picked by its name: renaming it in the table turns the
    // change off.
    const bool otherMedia = std::string(c.name) == "OtherMedia";
    // Flipping the lowest bit is sure to give a different hash. Index 1 is the entry of
    // car/car.obj, the file named in the expected message.
    void (*changeCarHash)(ReplayHeader&) = [](ReplayHeader& h) { h.media[1].hash ^= 1; };
    const std::string valid = validReplay(otherMedia ? changeCarHash : nullptr);
    const std::string path = file("bad.qrp");
    if (c.bytes) writeAll(path, c.bytes(valid));
    std::vector<std::string> command = {QUORVEL_DEMO_EXE};
    // Only an argument that is exactly @ is replaced; in the message it is the first @.
    for (const std::string& argument : c.arguments) command.push_back(argument == "@" ? path : argument);
    std::string message = c.message;
    if (message.find('@') != std::string::npos) message.replace(message.find('@'), 1, path);

    AppRunner runner;
    ASSERT_TRUE(runner.start(media.path(), command)) << runner.error();
    ASSERT_TRUE(runner.waitForExit(60)) << runner.output();
    EXPECT_EQ(runner.exitStatus(), 2);
    const std::string output = runner.output();
    EXPECT_NE(output.find(message + "\n"), std::string::npos) << output;
    // The scene was never built: its help text is printed at the end of set-up.
    EXPECT_EQ(output.find("GENERAL KEYS"), std::string::npos) << output;
}

// Messages starting with quorvel-demo come from reading the command line. Truncated drops 30
// bytes: with a one-digit frame count and 16 hash digits the end line has 4 + 1 + 1 + 16 + 1 = 23,
// so the cut also reaches into the record before it.
const RefusedCase refusedCases[] = {
    {"Missing", {"--replay", "@"}, nullptr, "Error. Can't read replay \"@\""},
    {"NoFileNamed", {"--replay"}, nullptr, "quorvel-demo: --replay: 1 required FILE missing"},
    {"RecordAndReplay",
     {"--record", "x.qrp", "--replay", "@"},
     [](const std::string& v) { return v; },
     "quorvel-demo: --record excludes --replay"},
    {"NotAReplay",
     {"--replay", "@"},
     [](const std::string&) { return std::string("# an OBJ file\nv 0 0 0\n"); },
     "Error. \"@\" is not a replay file"},
    {"OtherFormatVersion",
     {"--replay", "@"},
     [](const std::string& v) { return "quorvel-replay 2" + v.substr(v.find('\n')); },
     "Error. Replay \"@\" has format version 2; this program plays version 1"},
    {"Truncated",
     {"--replay", "@"},
     [](const std::string& v) { return v.substr(0, v.size() - 30); },
     "Error. Replay \"@\" is truncated"},
    {"Corrupt",
     {"--replay", "@"},
     [](const std::string& v) {
         std::string bad = v;
         // The word vehicle and its space are 8 characters, so this is the digit. The line stays
         // well formed with a 2, and only the checksum can tell.
         bad[bad.find("vehicle 1") + 8] = '2';
         return bad;
     },
     "Error. Replay \"@\" is corrupt: its checksum does not match"},
    {"CorruptLine",
     {"--replay", "@"},
     [](const std::string& v) {
         const size_t end = v.rfind("\nend ") + 1;
         return v.substr(0, end) + "frame 3c888889 9\n" + v.substr(end);
     },
     "Error. Replay \"@\" is corrupt at line 20"},
    {"OtherMedia",
     {"--replay", "@"},
     [](const std::string& v) { return v; },
     "Error. Replay \"@\" was recorded with other media: car/car.obj differs"},
    {"RecordWhereNothingCanBeWritten",
     {"--record", "no/such/folder/drive.qrp"},
     nullptr,
     "Error. Can't write replay \"no/such/folder/drive.qrp\""},
};

INSTANTIATE_TEST_SUITE_P(Program, RefusedReplay, ::testing::ValuesIn(refusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ReplayProgramTest, TheWindowSaysWhenTheReplayHasFinishedAndStaysOpen) {
    validReplay();
    AppRunner runner;
    ASSERT_TRUE(runner.start(media.path(), {QUORVEL_DEMO_EXE, "--replay", file("made.qrp")})) << runner.error();
    ASSERT_NE(runner.findWindow(180), 0u) << runner.output();
    ASSERT_TRUE(runner.waitForOutput("\nreplay finished\n", 60)) << runner.output();
    // The output line can arrive before the window shows the text, so some time is left before the
    // screenshot.
    pause(500);
    quorvel_test::Screenshot shot;
    ASSERT_TRUE(runner.screenshot(shot));
    // Yellow letters on black cells at the bottom left.
    int yellow = 0;
    // Looks at 25 rows of 175 pixels. The condition adds 1 for a pixel with high red and green and
    // low blue, and more than 100 are required, so a few stray pixels are not enough.
    for (int y = 450; y < 475; ++y) {
        for (int x = 5; x < 180; ++x) {
            unsigned char p[3];
            shot.pixel(x, y, p);
            yellow += p[0] > 200 && p[1] > 200 && p[2] < 80;
        }
    }
    EXPECT_GT(yellow, 100);
    // Without --dump-at-exit the program goes on after the replay until it is closed. The drive
    // test below passes that option and waits for the program to end by itself.
    EXPECT_TRUE(runner.running());
    ASSERT_TRUE(runner.requestClose());
    ASSERT_TRUE(runner.waitForExit(60));
    EXPECT_EQ(runner.exitStatus(), 0);
}

// Drives, switches through all vehicles, shoots and grabs in the window.
void driveByHand(AppRunner& runner) {
    runner.keyDown("Up");
    pause(1200);
    runner.keyDown("Left");
    pause(500);
    runner.keyUp("Left");
    runner.keyUp("Up");
    runner.mouseMove(320, 300);
    runner.click(2);  // shoot
    pause(300);
    runner.key("F4");
    runner.mouseMove(330, 330);
    runner.mouseDown(3);  // grab whatever is under the pointer, drag it
    // Leaves the button down for a moment before moving, so that the grab is taken up first and
    // the move arrives as a drag.
    pause(200);
    runner.mouseMove(300, 250);
    pause(300);
    runner.mouseUp(3);
    runner.key("F4");
    runner.keyDown("F7");
    pause(600);
    runner.keyUp("F7");
    runner.key("space");
    runner.key("F4");
    runner.keyDown("Up");
    pause(700);
    runner.keyUp("Up");
    runner.key("F4");
    runner.click(2);
    pause(400);
}

bool readBodies(const std::string& path, std::vector<BodyBits>& bodies) {
    // A dump without bodies counts as a failure, since two empty dumps would compare equal and
    // prove nothing.
    return recorder_test::readDumpBodies(path, bodies) && !bodies.empty();
}

TEST_F(ReplayProgramTest, AHandMadeDriveReplaysToTheRecordedWorldWhateverTheUserPresses) {
    {
        AppRunner runner;
        ASSERT_TRUE(runner.start(
            media.path(), {QUORVEL_DEMO_EXE, "--record", file("hand.qrp"), "--dump-at-exit", file("recorded.bullet")}))
            << runner.error();
        ASSERT_NE(runner.findWindow(180), 0u) << runner.output();
        // The help text is printed at the end of set-up, so from here on the input meets a
        // finished scene.
        ASSERT_TRUE(runner.waitForOutput("GENERAL KEYS", 60));
        driveByHand(runner);
        // Closing the window ends the recording as 'q' does.
        ASSERT_TRUE(runner.requestClose());
        // The dump is made at exit and the recording ends with the program, so neither file may be
        // read before this.
        ASSERT_TRUE(runner.waitForExit(60)) << runner.output();
        EXPECT_EQ(runner.exitStatus(), 0) << runner.output();
    }
    std::vector<BodyBits> recorded;
    ASSERT_TRUE(readBodies(file("recorded.bullet"), recorded));
    const std::string replayText = readAll(file("hand.qrp"));
    // Shows that the input really reached the program: without it an idle world would replay to
    // itself and the comparison below would still pass.
    EXPECT_NE(replayText.find("\nshot "), std::string::npos);
    EXPECT_NE(replayText.find("\nvehicle 4\n"), std::string::npos);

    AppRunner runner;
    ASSERT_TRUE(runner.start(
        media.path(), {QUORVEL_DEMO_EXE, "--replay", file("hand.qrp"), "--dump-at-exit", file("replayed.bullet")}))
        << runner.error();
    ASSERT_NE(runner.findWindow(180), 0u) << runner.output();
    // None of this steers the replayed world; the camera and view keys work.
    runner.keyDown("Up");
    runner.key("space");
    runner.key("F4");
    runner.click(2);
    runner.key("shift+Left");
    // View keys: models / shapes, ortho, the ray-cast screenshot (rays into the world).
    runner.key("r");
    runner.key("o");
    runner.key("R");
    runner.keyUp("Up");
    ASSERT_TRUE(runner.waitForExit(120)) << runner.output();
    EXPECT_EQ(runner.exitStatus(), 0) << runner.output();
    EXPECT_NE(runner.output().find("\nreplay finished\n"), std::string::npos) << runner.output();
    EXPECT_EQ(runner.output().find("diverged"), std::string::npos) << runner.output();
    std::vector<BodyBits> replayed;
    ASSERT_TRUE(readBodies(file("replayed.bullet"), replayed));
    // Fatal, because the loop below uses the indexes of one list on both.
    ASSERT_EQ(replayed.size(), recorded.size());
    int differing = 0;
    // Bodies are paired by their order in the dumps. Counting them gives one failure with the
    // number of differing bodies instead of one failure for each.
    for (size_t i = 0; i < recorded.size(); ++i) differing += !(replayed[i] == recorded[i]);
    EXPECT_EQ(differing, 0);
}

}  // namespace
