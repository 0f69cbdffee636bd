/*
 * Feeds made-up command lines to parseProgramOptions inside the test process and checks the
 * options it fills in, the outcome it returns and the text it writes to its two streams. Each test
 * goes through parse(), which builds an argv as main would receive it and returns everything in
 * one Parsed, starting from fresh options on each call. Accepted lines are judged by outcome.run
 * and the option fields. Help, version and refused lines are judged by the exit status and by
 * which stream got the text.
 */
#include "program/ProgramOptions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Parsed {
    ProgramOptions options;
    ProgramOptionsOutcome outcome;
    std::string out;
    std::string err;
};

// Takes the arguments by value because it puts the program name in front of them, so tests list
// just what a user would type after it.
Parsed parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "quorvel-demo");
    std::vector<const char*> argv;
    // These pointers go into the strings of arguments, so the vector must not change from here
    // until the parser has returned.
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    // C and C++ promise that argv[argc] is null. The count passed below comes from arguments, so
    // it leaves this entry out: {"--frames", "2"} gives argc 3 and four pointers.
    argv.push_back(nullptr);
    Parsed parsed;
    std::ostringstream out, err;
    parsed.outcome = parseProgramOptions(static_cast<int>(arguments.size()), argv.data(), parsed.options, out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

// Labels a failing table row in the trace; the space left at the end does no harm there.
std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) text += argument + " ";
    return text;
}

TEST(ProgramOptions, NoArgumentsRunWithTheDefaults) {
    const Parsed parsed = parse({});
    EXPECT_TRUE(parsed.outcome.run);
    EXPECT_EQ(parsed.options.width, 640);
    EXPECT_EQ(parsed.options.height, 480);
    EXPECT_TRUE(parsed.options.shadows);
    EXPECT_EQ(parsed.options.frames, 0);
    EXPECT_TRUE(parsed.options.mediaDir.empty());
    EXPECT_TRUE(parsed.options.vehicle.empty());
    EXPECT_TRUE(parsed.options.screenshotPath.empty());
    // The program name stays first even when nothing is set aside, since glutInit expects a whole
    // argv.
    EXPECT_EQ(parsed.options.glutArguments, std::vector<std::string>{"quorvel-demo"});
    EXPECT_EQ(parsed.out + parsed.err, "");
}

TEST(ProgramOptions, EveryOptionIsRead) {
    // The folder must exist, as the refused /nonexistent row further down shows, and "." does
    // wherever the test runs. The capital .PNG checks that the ending's case does not matter.
    const Parsed parsed = parse({"--media", ".", "--vehicle", "train2", "--size", "1280x720", "--no-shadows",
                                 "--frames", "30", "--screenshot", "shot.PNG"});
    ASSERT_TRUE(parsed.outcome.run) << parsed.err;
    EXPECT_EQ(parsed.options.mediaDir, ".");
    EXPECT_EQ(parsed.options.vehicle, "train2");
    EXPECT_EQ(parsed.options.width, 1280);
    EXPECT_EQ(parsed.options.height, 720);
    EXPECT_FALSE(parsed.options.shadows);
    EXPECT_EQ(parsed.options.frames, 30);
    EXPECT_EQ(parsed.options.screenshotPath, "shot.PNG");
}

TEST(ProgramOptions, RecordingAndReplayOptionsAreRead) {
    const Parsed recording = parse({"--record", "drive.qrp", "--dump-at-exit", "end.bullet"});
    ASSERT_TRUE(recording.outcome.run) << recording.err;
    EXPECT_EQ(recording.options.recordPath, "drive.qrp");
    EXPECT_EQ(recording.options.replayPath, "");
    EXPECT_EQ(recording.options.dumpAtExitPath, "end.bullet");
    // Replay needs a command line of its own, because --record and --replay together are refused.
    const Parsed replay = parse({"--replay", "drive.qrp"});
    ASSERT_TRUE(replay.outcome.run) << replay.err;
    EXPECT_EQ(replay.options.replayPath, "drive.qrp");
    EXPECT_EQ(replay.options.recordPath, "");
    EXPECT_EQ(replay.options.dumpAtExitPath, "");
}

TEST(ProgramOptions, EveryVehicleNameIsAccepted) {
    for (const char* name : programVehicleNames) {
        SCOPED_TRACE(name);
        const Parsed parsed = parse({"--vehicle", name});
        EXPECT_TRUE(parsed.outcome.run) << parsed.err;
        EXPECT_EQ(parsed.options.vehicle, name);
    }
}

// GLUT's single-dash options would otherwise be read as bundled short flags
// and refused; they reach glutInit in their order, with their values.
TEST(ProgramOptions, GlutOptionsAreSetAsideForGlut) {
    // --frames stands between GLUT's options to show that it is taken out while the rest close up.
    // -display and -geometry bring a value along; -iconic, -sync and -gldebug stand alone.
    const Parsed parsed =
        parse({"-display", ":33", "--frames", "2", "-iconic", "-geometry", "320x200+5+5", "-sync", "-gldebug"});
    ASSERT_TRUE(parsed.outcome.run) << parsed.err;
    EXPECT_EQ(parsed.options.frames, 2);
    const std::vector<std::string> expected = {"quorvel-demo", "-display",     ":33",   "-iconic",
                                               "-geometry",    "320x200+5+5", "-sync", "-gldebug"};
    EXPECT_EQ(parsed.options.glutArguments, expected);
}

TEST(ProgramOptions, HelpAndVersionPrintAndEndWithStatusZero) {
    const Parsed help = parse({"--help"});
    EXPECT_FALSE(help.outcome.run);
    EXPECT_EQ(help.outcome.exitStatus, 0);
    for (const char* option :
         {"--help", "--version", "--media", "--vehicle", "--size", "--no-shadows", "--frames", "--screenshot",
          "--record", "--replay", "--dump-at-exit"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_NE(help.out.find("car|truck|forklift|train1|train2"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const Parsed version = parse({"--version"});
    EXPECT_FALSE(version.outcome.run);
    EXPECT_EQ(version.outcome.exitStatus, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(version.out.rfind("quorvel-demo ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("Bullet "), std::string::npos);
    EXPECT_EQ(version.out.back(), '\n');
}

struct BadCommandLine {
    std::vector<std::string> arguments;
    // A word the message must contain: what is wrong.
    std::string named;
};

// Each bad command line: one line naming the fault, the usage hint on the
// next, nothing on standard output, status 2, and the program does not run.
TEST(ProgramOptions, BadCommandLinesEndWithStatusTwoAndTwoLines) {
    // The word looked for is not always the bad value: --screenshot without --frames must name the
    // missing option, and a .jpg file the ending that is accepted. An option given last without
    // its value must be named itself.
    const BadCommandLine cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-x"}, "-x"},
        {{"stray"}, "stray"},
        {{"--vehicle", "bus"}, "bus"},
        {{"--vehicle"}, "--vehicle"},
        {{"--size", "640"}, "640"},
        {{"--size", "0x480"}, "0x480"},
        {{"--size", "640x-1"}, "640x-1"},
        {{"--size", "99999999x480"}, "99999999x480"},
        {{"--size", "64x64x64"}, "64x64x64"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "ten"}, "ten"},
        {{"--frames", "-3"}, "--frames"},
        {{"--screenshot", "shot.png"}, "--frames"},
        {{"--frames", "3", "--screenshot", "shot.jpg"}, ".png"},
        {{"--media", "/nonexistent/quorvel/media"}, "/nonexistent/quorvel/media"},
        {{"--no-shadows=maybe"}, "--no-shadows"},
        {{"-display"}, "-display"},
        {{"--replay"}, "--replay"},
        {{"--record"}, "--record"},
        {{"--dump-at-exit"}, "--dump-at-exit"},
        {{"--record", "a.qrp", "--replay", "b.qrp"}, "--replay"},
    };
    for (const BadCommandLine& bad : cases) {
        SCOPED_TRACE(joined(bad.arguments));
        const Parsed parsed = parse(bad.arguments);
        EXPECT_FALSE(parsed.outcome.run);
        EXPECT_EQ(parsed.outcome.exitStatus, 2);
        EXPECT_EQ(parsed.out, "");
        const std::size_t firstEnd = parsed.err.find('\n');
        // Must stop the test here: with npos, firstEnd + 1 wraps to 0 and rest would be the whole
        // text.
        ASSERT_NE(firstEnd, std::string::npos) << parsed.err;
        const std::string first = parsed.err.substr(0, firstEnd);
        const std::string rest = parsed.err.substr(firstEnd + 1);
        EXPECT_EQ(first.rfind("quorvel-demo: ", 0), 0u) << first;
        EXPECT_NE(first.find(bad.named), std::string::npos) << first;
        // Comparing the whole remainder also rules out a third line.
        EXPECT_EQ(rest, "Run with --help for more information.\n");
    }
}

}  // namespace
