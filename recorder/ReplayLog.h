#pragma once
// A recorded drive: the header that says what it was recorded with, then
// frame after frame what steered the simulation. This is the one description
// of the replay file (".qrp"), which ReplayWriter writes and ReplayReader reads.
//
// Text, "\n"-terminated lines, one record per line, fields separated by one
// space. Every float is written as the 8 hex digits of its IEEE-754 bits
// (lower case), so a replay restores values exactly; F below means such a
// field, V three of them (x y z).
//
//   quorvel-replay 1              format version (this program plays 1 only)
//   program 0.1.0                 version of the program that recorded it
//   media car/car.obj 0123456789abcdef
//                                 one line per model file, named relative to
//                                 the media folder: XXH64 of its bytes (16 hex
//                                 digits), or "missing"
//   begin
//   ...events and frames...
//   end N H                       N frames; H: XXH64 of every byte before
//                                 this line (16 hex digits)
//
// Events, each applied before the frame that follows it (or at the end):
//   reset | brake | forks-lock | release | remove-last | step
//   vehicle I                     drivable vehicle I becomes the active one
//   grab B J V V                  pick ray from, to; B: index of the body hit
//                                 in the world's object array (-1: none);
//                                 J: 0 point joint, 1 locked 6-dof joint
//   drag V V                      the held point moves onto the ray from, to
//   shot V V F                    origin, unit direction, speed (m/s)
//   deactivation 0|1              1: bodies never go to sleep
//   pause 0|1                     (no frames run while paused)
// Frames:
//   frame F N                     the frame's time in seconds (as measured,
//                                 handed to stepSimulation) and N, the number
//                                 of fixed 1/60 s substeps Bullet ran (0-5),
//                                 or "skipped" when the slow-frame guard
//                                 dropped the frame; N substep lines follow
//   substep C                     controls held during that substep: letters
//                                 of L R U D (arrows), u d (forks up, down),
//                                 in that order, or "-" for none
//
// Every float is finite; positions and directions are within 1e6, speeds
// within 1e4, frame times within 0 and 1e6 s.
//
// Replaying each frame's time bit for bit makes Bullet run the same number
// of substeps and keep the same remainder for its interpolation; the
// substep counts are then a check that the replay has not diverged.
// This header includes no GL header.
#include <cstdint>
#include <string>
#include <vector>

#include "recorder/InputEvent.h"
#include "recorder/SubstepInput.h"

struct ReplayMediaFile {
    std::string path;  // relative to the media folder, "car/car.obj"
    bool present = false;
    uint64_t hash = 0;  // XXH64 (seed 0) of the file's bytes when present

    bool operator==(const ReplayMediaFile& o) const {
        return path == o.path && present == o.present && (!present || hash == o.hash);
    }
};

struct ReplayHeader {
    int formatVersion = 1;
    std::string programVersion;
    std::vector<ReplayMediaFile> media;
};

struct ReplayFrame {
    std::vector<InputEvent> events;  // applied before the frame
    uint32_t frameTimeBits = 0;      // float bits of the frame time
    bool stepped = true;             // false: skipped by the slow-frame guard
    std::vector<SubstepInput> substeps;

    float frameTime() const;
};

struct ReplayLog {
    ReplayHeader header;
    std::vector<ReplayFrame> frames;
    std::vector<InputEvent> trailingEvents;  // after the last frame
};

// The format version this program writes and plays.
const int replayFormatVersion = 1;
// The program's version, as written in the header.
const char* programVersion();

// Float and its bits, without aliasing.
uint32_t floatBits(float value);
float floatFromBits(uint32_t bits);
