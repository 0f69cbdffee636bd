// The replay file on its own: what the writer writes the reader gives back
// bit for bit, and every kind of damaged, foreign or mismatched file is
// refused with its own problem before anything would be played.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "FileBytes.h"
#include "recorder/ReplayMedia.h"
#include "recorder/ReplayReader.h"
#include "recorder/ReplayWriter.h"
#include "support/AppRunner.h"

namespace {

using quorvel_test::TempDirectory;
using recorder_test::readAll;
using recorder_test::writeAll;

InputVector vec(float x, float y, float z) {
    InputVector v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// One of every event, frames of 0 to 5 substeps, a skipped frame, every
// held control, and floats that a decimal format would not keep.
ReplayLog sampleLog() {
    // The damage cases below search and edit the text of this log, so changing a value such as
    // vehicle 4 or grab 42 1, or the order of the events, means changing the matching strings in
    // damageCases too.
    ReplayLog log;
    log.header.programVersion = "9.8.7";
    ReplayMediaFile present;
    present.path = "car/car.obj";
    present.present = true;
    present.hash = 0xfedcba9876543210ull;
    ReplayMediaFile missing;
    missing.path = "truck/engine/truckEngine.obj";
    log.header.media = {present, missing};

    // Negative zero equals zero under ==, the smallest denormal is easily flushed to zero, and 1/3
    // has no exact decimal form; whatever does not work on the bits can lose them.
    const float odd[] = {-0.0f, std::numeric_limits<float>::denorm_min(), 1.0f / 3.0f, -123456.789f};
    ReplayFrame first;
    InputEvent grab = InputEvent::of(InputEventKind::grab, 42);
    grab.joint = 1;
    grab.from = vec(odd[0], odd[1], odd[2]);
    grab.to = vec(odd[3], 5, -6);
    InputEvent drag = InputEvent::of(InputEventKind::drag);
    drag.from = vec(1, 2, 3);
    drag.to = vec(odd[2], odd[1], odd[0]);
    InputEvent shot = InputEvent::of(InputEventKind::shot);
    shot.from = vec(0.1f, 0.2f, 0.3f);
    shot.to = vec(0, 0, 1);
    // -10 is written as c1200000 and ends the shot record. With removeLast as the next event this
    // gives the two-line text that the ShotFasterThanLight case replaces.
    shot.speed = -10;
    first.events = {InputEvent::of(InputEventKind::reset),
                    InputEvent::of(InputEventKind::vehicle, 4),
                    InputEvent::of(InputEventKind::brake),
                    InputEvent::of(InputEventKind::forksLock),
                    grab,
                    drag,
                    InputEvent::of(InputEventKind::release),
                    shot,
                    InputEvent::of(InputEventKind::removeLast),
                    InputEvent::of(InputEventKind::deactivation, 1),
                    InputEvent::of(InputEventKind::pause, 1),
                    InputEvent::of(InputEventKind::step)};
    // The frame time is kept as the bits of the float: 1/60 becomes 3c888889, which the round trip
    // test looks for in the file.
    first.frameTimeBits = floatBits(1.0f / 60.0f);
    // Gives 0, 13, 26, 39 and 52, five different patterns of the six control bits; the modulo
    // would keep further values below 64.
    for (unsigned held = 0; held < 5; ++held) {
        SubstepInput input;
        input.held = held * 13 % 64;
        first.substeps.push_back(input);
    }
    log.frames.push_back(first);

    // This frame has no substeps but leaves stepped alone, while the next one clears it, so the
    // reader has to tell a count of zero from a skipped frame.
    ReplayFrame none;
    none.frameTimeBits = floatBits(0.004f);
    log.frames.push_back(none);
    ReplayFrame skipped;
    skipped.frameTimeBits = floatBits(0.25f);
    skipped.stepped = false;
    log.frames.push_back(skipped);
    ReplayFrame all;
    all.frameTimeBits = floatBits(0.034f);
    SubstepInput everything;
    everything.held = SubstepInput::allHeld;
    all.substeps = {everything, SubstepInput()};
    log.frames.push_back(all);
    // These come after the last frame and belong to none; the reader must hand them back apart
    // from the events of the frames.
    log.trailingEvents = {InputEvent::of(InputEventKind::pause, 0), InputEvent::of(InputEventKind::reset)};
    return log;
}

// Makes the calls in recording order: the events of a frame before the frame itself, the trailing
// events last. The file is read back only after close, when it is complete. EXPECT is used because
// ASSERT cannot stand in a function that returns a value.
std::string writeLog(const ReplayLog& log, const std::string& path) {
    ReplayWriter writer;
    EXPECT_TRUE(writer.open(path.c_str(), log.header));
    for (const ReplayFrame& frame : log.frames) {
        for (const InputEvent& event : frame.events) writer.writeEvent(event);
        writer.writeFrame(frame);
    }
    for (const InputEvent& event : log.trailingEvents) writer.writeEvent(event);
    EXPECT_TRUE(writer.close());
    return readAll(path);
}

// Compares bits, not values: with == a sign lost from -0.0 would go unnoticed, and a NaN would
// differ from itself.
void expectSameVector(const InputVector& a, const InputVector& b) {
    EXPECT_EQ(floatBits(a.x), floatBits(b.x));
    EXPECT_EQ(floatBits(a.y), floatBits(b.y));
    EXPECT_EQ(floatBits(a.z), floatBits(b.z));
}

void expectSameEvents(const std::vector<InputEvent>& a, const std::vector<InputEvent>& b) {
    // A failed ASSERT leaves just this function, not the calling test; it keeps the loop from
    // indexing b past its end.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(formatReplayEvent(a[i]));
        EXPECT_EQ(int(a[i].kind), int(b[i].kind));
        EXPECT_EQ(a[i].value, b[i].value);
        EXPECT_EQ(a[i].joint, b[i].joint);
        expectSameVector(a[i].from, b[i].from);
        expectSameVector(a[i].to, b[i].to);
        EXPECT_EQ(floatBits(a[i].speed), floatBits(b[i].speed));
    }
}

class ReplayFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return directory.path() + "/" + name; }
    // GoogleTest builds a new fixture object for each test, so a file name such as good.qrp can be
    // used in several tests.
    TempDirectory directory;
};

TEST_F(ReplayFileTest, WhatIsWrittenReadsBackBitForBit) {
    const ReplayLog written = sampleLog();
    const std::string bytes = writeLog(written, path("drive.qrp"));
    ReplayLog read;
    const ReplayReadResult result = ReplayReader::readFile(path("drive.qrp").c_str(), read);
    ASSERT_TRUE(result.ok()) << ReplayReader::message("drive.qrp", result) << "\n" << bytes;

    EXPECT_EQ(read.header.formatVersion, replayFormatVersion);
    EXPECT_EQ(read.header.programVersion, "9.8.7");
    ASSERT_EQ(read.header.media.size(), 2u);
    EXPECT_TRUE(read.header.media[0] == written.header.media[0]);
    EXPECT_FALSE(read.header.media[1].present);
    // Fatal, as are the other count checks, because the loops index both logs with the same
    // number.
    ASSERT_EQ(read.frames.size(), written.frames.size());
    for (size_t i = 0; i < read.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const ReplayFrame& a = written.frames[i];
        const ReplayFrame& b = read.frames[i];
        expectSameEvents(a.events, b.events);
        EXPECT_EQ(a.frameTimeBits, b.frameTimeBits);
        EXPECT_EQ(a.stepped, b.stepped);
        ASSERT_EQ(a.substeps.size(), b.substeps.size());
        for (size_t s = 0; s < a.substeps.size(); ++s) EXPECT_EQ(a.substeps[s].held, b.substeps[s].held);
    }
    expectSameEvents(written.trailingEvents, read.trailingEvents);
    // Readable by a person: the held controls are letters.
    EXPECT_NE(bytes.find("\nsubstep LRUDud\n"), std::string::npos);
    // The line breaks on both sides make the search match a whole line. 3e800000 in the next check
    // is 0.25, the frame that has the word skipped in place of a substep count.
    EXPECT_NE(bytes.find("\nframe 3c888889 5\n"), std::string::npos);
    EXPECT_NE(bytes.find("\nframe 3e800000 skipped\n"), std::string::npos);
}

// The closing line of bytes recomputed, so that an edit of the body is not
// caught by the checksum alone.
std::string resealed(const std::string& bytes) {
    // The text must have an end line. The + 1 steps over the line break, so body keeps it and
    // endLine is where the word end starts. With a frame count of 4, the search from endLine + 4
    // finds the space at endLine + 5, and the length 5 - 4 = 1 leaves just the digit.
    const size_t endLine = bytes.rfind("\nend ") + 1;
    const std::string body = bytes.substr(0, endLine);
    const std::string frames = bytes.substr(endLine + 4, bytes.find(' ', endLine + 4) - endLine - 4);
    char hash[24];
    // The checksum is XXH64 with seed 0 over everything before the end line, written as 16 hex
    // digits with leading zeros; with the closing null it takes 17 of the 24 bytes. The cast fits
    // %llx also where the hash type is unsigned long.
    std::snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(XXH64(body.data(), body.size(), 0)));
    return body + "end " + frames + " " + hash + "\n";
}

// Changes the first match only, in its own copy of the text. A string that is not found is
// recorded as a failure, so a case whose pattern has vanished from the sample log cannot pass by
// accident.
std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
    const size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

// One way to spoil a good file, and the problem expected for it. The damage member is a plain
// function pointer, so the lambdas in the table must not capture anything.
struct DamageCase {
    const char* name;
    std::string (*damage)(const std::string& good);
    ReplayReadResult::Problem problem;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name of the case
// instead of the bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedReplay : public ReplayFileTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedReplay, IsRefusedWithItsProblem) {
    const std::string good = writeLog(sampleLog(), path("good.qrp"));
    const std::string bad = GetParam().damage(good);
    // Guards the case itself: a damage that changed nothing would only test the intact file.
    ASSERT_NE(bad, good);
    ReplayLog log;
    const ReplayReadResult result = ReplayReader::parse(bad.data(), bad.size(), log);
    EXPECT_EQ(result.problem, GetParam().problem) << ReplayReader::message("bad.qrp", result);
    const std::string message = ReplayReader::message("bad.qrp", result);
    // With position 0, rfind can match only at the very start, which makes this a starts-with
    // check.
    EXPECT_EQ(message.rfind("Error. ", 0), 0u) << message;
    EXPECT_NE(message.find("bad.qrp"), std::string::npos);
}

// The cuts remove the end line and count as truncated even where they fall on a line break. Edits
// wrapped in resealed carry a matching checksum, so the reader has to object to the content
// itself. OneByteChanged is not resealed: vehicle 3 is as well formed as vehicle 4, and the
// checksum must give it away. In FrameCountWrong the count lies outside the hashed body, so it has
// to be compared with the 4 frames read.
const DamageCase damageCases[] = {
    {"Empty", [](const std::string&) { return std::string(); }, ReplayReadResult::notReplay},
    {"AnotherFile", [](const std::string&) { return std::string("v 0 0 0\nv 1 0 0\n"); }, ReplayReadResult::notReplay},
    {"BinaryNoise",
     [](const std::string&) {
         // The length is given because the text holds null bytes, where a plain C string would
         // end: 1 + 3 + 3 + 2 = 9. The literal is split after the first escape because E is a hex
         // digit and would be taken as part of it.
         return std::string(
             "\x7f"
             "ELF\x02\x01\x01\0\0",
             9);
     },
     ReplayReadResult::notReplay},
    {"FormatVersion2", [](const std::string& g) { return replaced(g, "quorvel-replay 1", "quorvel-replay 2"); },
     ReplayReadResult::otherVersion},
    {"CutInTheHeader", [](const std::string& g) { return g.substr(0, g.find("media") + 9); },
     ReplayReadResult::truncated},
    {"CutAtALineEnd", [](const std::string& g) { return g.substr(0, g.find("\nframe", g.find("begin")) + 1); },
     ReplayReadResult::truncated},
    {"CutInAFrame", [](const std::string& g) { return g.substr(0, g.find("substep") + 3); },
     ReplayReadResult::truncated},
    {"WithoutItsLastLine", [](const std::string& g) { return g.substr(0, g.rfind("\nend ") + 1); },
     ReplayReadResult::truncated},
    {"OneByteChanged", [](const std::string& g) { return replaced(g, "vehicle 4", "vehicle 3"); },
     ReplayReadResult::corrupt},
    {"UnknownRecord", [](const std::string& g) { return resealed(replaced(g, "brake\n", "fly away\n")); },
     ReplayReadResult::corrupt},
    {"ControlsOutOfOrder",
     [](const std::string& g) { return resealed(replaced(g, "substep LRUDud", "substep RLUDud")); },
     ReplayReadResult::corrupt},
    {"SixSubsteps", [](const std::string& g) { return resealed(replaced(g, " 5\n", " 6\n")); },
     ReplayReadResult::corrupt},
    {"NotANumber", [](const std::string& g) { return resealed(replaced(g, "shot 3dcccccd", "shot 7fc00000")); },
     ReplayReadResult::corrupt},
    {"ShotFasterThanLight",
     [](const std::string& g) { return resealed(replaced(g, "c1200000\nremove-last", "7f7fffff\nremove-last")); },
     ReplayReadResult::corrupt},
    {"FarOutside", [](const std::string& g) { return resealed(replaced(g, "shot 3dcccccd", "shot 7f000000")); },
     ReplayReadResult::corrupt},
    {"ShortHex", [](const std::string& g) { return resealed(replaced(g, "shot 3dcccccd", "shot 3dccccc")); },
     ReplayReadResult::corrupt},
    {"GrabJointTwo", [](const std::string& g) { return resealed(replaced(g, "grab 42 1", "grab 42 2")); },
     ReplayReadResult::corrupt},
    {"MissingSubstep", [](const std::string& g) { return resealed(replaced(g, "substep LRUDud\n", "")); },
     ReplayReadResult::corrupt},
    {"FrameCountWrong", [](const std::string& g) { return replaced(resealed(g), "end 4 ", "end 5 "); },
     ReplayReadResult::corrupt},
    {"BytesAfterTheEnd", [](const std::string& g) { return g + "reset\n"; }, ReplayReadResult::corrupt},
    {"CarriageReturns", [](const std::string& g) { return resealed(replaced(g, "begin\n", "begin\r\n")); },
     ReplayReadResult::corrupt},
};

// The case name becomes the last part of the test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, DamagedReplay, ::testing::ValuesIn(damageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(ReplayFileTest, ACorruptLineIsNamedAndAChangedByteIsCaughtByTheChecksum) {
    const std::string good = writeLog(sampleLog(), path("good.qrp"));
    struct Case {
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {resealed(replaced(good, "brake\n", "brake 1\n")), "Error. Replay \"r.qrp\" is corrupt at line 8"},
        {replaced(good, "vehicle 4", "vehicle 5"), "Error. Replay \"r.qrp\" is corrupt: its checksum does not match"},
    };
    for (const Case& c : cases) {
        ReplayLog log;
        EXPECT_EQ(ReplayReader::message("r.qrp", ReplayReader::parse(c.bytes.data(), c.bytes.size(), log)), c.message);
    }
}

TEST_F(ReplayFileTest, AMissingFileCannotBeRead) {
    ReplayLog log;
    const ReplayReadResult result = ReplayReader::readFile(path("none.qrp").c_str(), log);
    EXPECT_EQ(result.problem, ReplayReadResult::unreadable);
    // The message carries the name it is given, here the bare none.qrp and not the path that
    // readFile tried.
    EXPECT_EQ(ReplayReader::message("none.qrp", result), "Error. Can't read replay \"none.qrp\"");
}

TEST_F(ReplayFileTest, TheVersionMessageNamesBothVersions) {
    // The second line is no valid record, yet the version is what gets reported, so it has to be
    // judged before anything after the first line.
    const std::string bytes = "quorvel-replay 17\nwhatever follows\n";
    ReplayLog log;
    const ReplayReadResult result = ReplayReader::parse(bytes.data(), bytes.size(), log);
    EXPECT_EQ(ReplayReader::message("x.qrp", result),
              "Error. Replay \"x.qrp\" has format version 17; this program plays version 1");
}

TEST_F(ReplayFileTest, MediaAreComparedFileByFile) {
    writeAll(path("a.obj"), "v 0 0 0\n");
    writeAll(path("b.obj"), "v 0 0 1\n");
    const ReplayMediaFile a = hashMediaFile(directory.path(), "a.obj");
    const ReplayMediaFile b = hashMediaFile(directory.path(), "b.obj");
    ReplayMediaFile gone = hashMediaFile(directory.path(), "gone.obj");
    EXPECT_TRUE(a.present);
    EXPECT_NE(a.hash, b.hash);
    EXPECT_FALSE(gone.present);

    // Both altered entries take the path of a, so that the paths agree and the difference lies in
    // the hash or in the presence of the file.
    ReplayMediaFile bAtA = b;
    bAtA.path = a.path;
    ReplayMediaFile goneAtA = gone;
    goneAtA.path = a.path;
    ReplayHeader here;
    here.media = {a, b};
    struct Case {
        const char* name;
        std::vector<ReplayMediaFile> recorded;
        const char* expected;  // the message's end, "" when it matches
    };
    // In the last case the recording lists one file fewer than there is here, and the entry
    // without a partner, b.obj, is the one named.
    const Case cases[] = {
        {"same", {a, b}, ""},
        {"other bytes", {bAtA, b}, "a.obj differs"},
        {"missing then", {goneAtA, b}, "a.obj was missing when it was recorded"},
        {"other list", {a}, "b.obj is not the same model file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayHeader recorded;
        recorded.media = c.recorded;
        const std::string message = ReplayReader::mediaMismatch("r.qrp", recorded, here);
        // An empty expectation needs its own branch: every string ends with the empty string, so
        // the suffix check below would accept any message.
        if (*c.expected == '\0') {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_EQ(message.rfind("Error. Replay \"r.qrp\" was recorded with other media: ", 0), 0u) << message;
            EXPECT_EQ(message.substr(message.size() - std::strlen(c.expected)), c.expected) << message;
        }
    }
    // The opposite of the "missing then" case: recorded with the file and played without it, which
    // has its own wording.
    ReplayHeader missingHere;
    missingHere.media = {goneAtA, b};
    ReplayHeader recorded;
    recorded.media = {a, b};
    const std::string message = ReplayReader::mediaMismatch("r.qrp", recorded, missingHere);
    EXPECT_NE(message.find("a.obj is missing here"), std::string::npos) << message;
}

TEST_F(ReplayFileTest, TheHeaderOfThisProgramNamesEveryModelOfTheScene) {
    const std::string shipped = std::string(QUORVEL_SOURCE_DIR) + "/Media";
    const ReplayHeader header = currentReplayHeader(shipped);
    EXPECT_EQ(header.programVersion, programVersion());
    // This count has to follow the list of models in the header; it also keeps the loop from
    // passing on an empty list.
    ASSERT_EQ(header.media.size(), 11u);
    for (const ReplayMediaFile& file : header.media) {
        SCOPED_TRACE(file.path);
        EXPECT_TRUE(file.present);
        // The paths are relative to the media folder. If the folder's name got into them, the
        // comparison with the copy below would fail.
        EXPECT_EQ(file.path.find("Media"), std::string::npos);
    }
    // The same models read from another folder compare equal.
    const std::string copy = directory.path() + "/copy";
    std::filesystem::copy(shipped, copy, std::filesystem::copy_options::recursive);
    EXPECT_EQ(ReplayReader::mediaMismatch("r.qrp", header, currentReplayHeader(copy)), "");
    // A folder that does not exist still yields a header, with its models marked as not present,
    // so the comparison can name one of them.
    ReplayHeader none = currentReplayHeader(directory.path() + "/nothing");
    EXPECT_NE(ReplayReader::mediaMismatch("r.qrp", header, none).find("wheel/wheel.obj is missing here"),
              std::string::npos);
}

TEST_F(ReplayFileTest, AnotherProgramVersionIsOnlyNoted) {
    ReplayHeader recorded;
    recorded.programVersion = "0.9.0";
    ReplayHeader here;
    here.programVersion = "1.0.0";
    // The recorded header comes first in the call. A different program version gives a note to
    // print, and equal versions give an empty string.
    EXPECT_EQ(ReplayReader::versionNote("r.qrp", recorded, here),
              "Replay \"r.qrp\" was recorded by version 0.9.0, this is 1.0.0: it may not play back exactly");
    EXPECT_EQ(ReplayReader::versionNote("r.qrp", here, here), "");
}

TEST_F(ReplayFileTest, AnUnwritablePathIsRefusedAtOpen) {
    ReplayWriter writer;
    // The folders above the file do not exist, and open must fail at once instead of leaving the
    // error to a later write. The writer then still has to report that it is not open.
    EXPECT_FALSE(writer.open(path("no/such/dir/drive.qrp").c_str(), ReplayHeader()));
    EXPECT_FALSE(writer.isOpen());
}

}  // namespace
