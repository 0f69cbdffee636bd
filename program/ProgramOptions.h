#pragma once
// The program's command line: its own options, parsed with CLI11, and GLUT's
// options, which are set aside unparsed for glutInit. New options go into
// ProgramOptions and parseProgramOptions only.
// This header includes no GL header.
#include <iosfwd>
#include <string>
#include <vector>

// The names --vehicle accepts, in the order F4 cycles through the vehicles.
extern const char* const programVehicleNames[5];

struct ProgramOptions {
    // --media DIR: looked in before ./Media and the source tree's Media.
    std::string mediaDir;
    // --vehicle NAME: one of programVehicleNames; empty starts on the car.
    std::string vehicle;
    // --size WxH: the window's client size in pixels.
    int width = 640;
    int height = 480;
    // --no-shadows clears it.
    bool shadows = true;
    // --frames N: leave the main loop after N frames; 0 runs until closed.
    long frames = 0;
    // --screenshot FILE.png: the window after the last of --frames.
    std::string screenshotPath;
    // --record FILE: the drive is written to FILE as it runs.
    std::string recordPath;
    // --replay FILE: FILE is played instead of the keyboard and mouse.
    std::string replayPath;
    // --dump-at-exit FILE: the world, as '=' writes it, when the program
    // ends (a replay given with it ends the program once it has finished).
    std::string dumpAtExitPath;
    // argv[0], then GLUT's own options (-display, -geometry, ...) in their
    // order, for glutInit.
    std::vector<std::string> glutArguments;
};

struct ProgramOptionsOutcome {
    // False when the program should end now with exitStatus: --help and
    // --version (0, text on out) or a bad command line (2, two lines on err:
    // what is wrong, then the usage hint).
    bool run = true;
    int exitStatus = 0;
};

ProgramOptionsOutcome parseProgramOptions(int argc, const char* const* argv, ProgramOptions& options,
                                          std::ostream& out, std::ostream& err);

// "quorvel-demo 1.0.0 (Bullet 3.24)".
std::string programVersionText();
