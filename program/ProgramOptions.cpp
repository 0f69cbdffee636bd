/*
 * Reads the command line in two passes: GLUT's options are sorted out first, then CLI11 parses the
 * rest and stores most values straight into the caller's ProgramOptions. Size and shadows pass
 * through local variables and are copied once parsing has succeeded. Help, version and errors do
 * not exit here; they come back as an outcome with run false, after their text has gone to the
 * caller's streams.
 */
#include "program/ProgramOptions.h"

#include <LinearMath/btScalar.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <cstring>
#include <ostream>

#ifndef QUORVEL_VERSION
// Used when the build does not define a version.
#define QUORVEL_VERSION "unknown"
#endif

const char* const programVehicleNames[5] = {"car", "truck", "forklift", "train1", "train2"};

namespace {

const char* const programName = "quorvel-demo";
const char* const usageHint = "Run with --help for more information.";

// Options glutInit takes (freeglut), and whether each takes a value.
struct GlutOption {
    const char* name;
    bool takesValue;
};
const GlutOption glutOptions[] = {{"-display", true}, {"-geometry", true}, {"-direct", false}, {"-indirect", false},
                                  {"-iconic", false},  {"-gldebug", false},  {"-sync", false}};

const GlutOption* findGlutOption(const char* argument) {
    // Only whole words match, so "-geometry=800x600" is not taken as GLUT's and goes to CLI11.
    for (const GlutOption& option : glutOptions)
        if (std::strcmp(argument, option.name) == 0) return &option;
    return nullptr;
}

// "1280x720" into 1280 and 720; false unless both are whole numbers in range.
bool parseSize(const std::string& text, int& width, int& height) {
    // The first x splits the text; a second one, as in "12x3x4", fails the digit test below.
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    // Five digits at most keep atoi within int. Leading zeros count, so "000640x480" is refused.
    if (x > 5 || text.size() - x - 1 > 5) return false;
    const int w = std::atoi(text.substr(0, x).c_str());
    const int h = std::atoi(text.substr(x + 1).c_str());
    if (w < 64 || h < 64 || w > 16384 || h > 16384) return false;
    // Written only after every test has passed, so a refused text leaves the caller's values as
    // they were.
    width = w;
    height = h;
    return true;
}

bool endsWithPng(const std::string& path) {
    // Needs at least one character before the suffix: "a.png" passes, ".png" alone does not.
    if (path.size() < 5) return false;
    std::string suffix = path.substr(path.size() - 4);
    // tolower is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".png";
}

}  // namespace

std::string programVersionText() {
    // Bullet packs its version into one number: 324 gives 324 / 100 = 3 and 324 % 100 = 24,
    // printed as "3.24".
    const int bullet = btGetVersion();
    return std::string(programName) + " " + QUORVEL_VERSION + " (Bullet " + std::to_string(bullet / 100) + "." +
           std::to_string(bullet % 100) + ")";
}

ProgramOptionsOutcome parseProgramOptions(int argc, const char* const* argv, ProgramOptions& options,
                                          std::ostream& out, std::ostream& err) {
    ProgramOptionsOutcome outcome;
    options.glutArguments.clear();
    // glutInit expects a program name first, so an empty argv gets a default one.
    options.glutArguments.push_back(argc > 0 && argv[0] ? argv[0] : programName);

    // GLUT's options are single-dash words CLI11 would read as bundled short
    // flags; they are taken out first and handed to glutInit unchanged.
    std::vector<const char*> own;
    own.push_back(options.glutArguments[0].c_str());
    for (int i = 1; i < argc; ++i) {
        const GlutOption* glut = findGlutOption(argv[i]);
        if (!glut) {
            own.push_back(argv[i]);
            continue;
        }
        if (glut->takesValue && i + 1 >= argc) {
            err << programName << ": " << glut->name << " needs a value" << '\n' << usageHint << std::endl;
            outcome.run = false;
            outcome.exitStatus = 2;
            return outcome;
        }
        options.glutArguments.push_back(argv[i]);
        // The value is taken unread and skipped: from "-geometry 800x600 --frames 3", GLUT gets
        // the first two words and CLI11 the last two.
        if (glut->takesValue) options.glutArguments.push_back(argv[++i]);
    }

    CLI::App app("Quorvel Vehicle Demo: drive a car, a truck, a forklift or two trains.\n"
                 "GLUT's own options (-display, -geometry, -iconic, -direct, -indirect, -gldebug, -sync)\n"
                 "are passed to GLUT.",
                 programName);
    app.get_formatter()->column_width(44);
    app.set_version_flag("--version", programVersionText(), "Print the version and exit");
    app.add_option("--media", options.mediaDir,
                   "Folder of the models and ground.jpg, tried before ./Media and the source\n"
                   "tree's Media")
        ->type_name("DIR")
        ->check(CLI::Validator(CLI::ExistingDirectory).description(""));
    // The names in the help text are written out by hand and must be kept in step with
    // programVehicleNames, which the check uses. The check's own description is blanked so that
    // the help does not list them twice.
    app.add_option("--vehicle", options.vehicle, "Vehicle to start on")
        ->type_name("car|truck|forklift|train1|train2")
        ->check(CLI::Validator(CLI::IsMember(std::vector<std::string>(programVehicleNames, programVehicleNames + 5)))
                   .description(""));
    // The validator only accepts or refuses the text, so it is kept here and parsed into width and
    // height at the end.
    std::string size;
    app.add_option("--size", size, "Window size in pixels, such as 1280x720 (default 640x480)")
        ->type_name("WxH")
        ->check(CLI::Validator(
            [](std::string& value) {
                // These two are thrown away. CLI11 takes an empty string from a validator as
                // success and any other as the error text.
                int w = 0, h = 0;
                return parseSize(value, w, h) ? std::string()
                                              : std::string("expected WxH with each side 64 to 16384, such as "
                                                            "1280x720, not '") +
                                                    value + "'";
            },
            ""));
    bool noShadows = false;
    app.add_flag("--no-shadows", noShadows, "Start with shadows off ('g' turns them on)");
    // Kept for --screenshot, which needs it: without a frame count there is no last frame to save.
    CLI::Option* frames = app.add_option("--frames", options.frames, "Quit after N frames (exit status 0)")
                              ->type_name("N")
                              ->check(CLI::Validator(CLI::Range(1L, 100000000L)).description(""));
    app.add_option("--screenshot", options.screenshotPath, "Save the window as a PNG after the last frame")
        ->type_name("FILE.png")
        ->needs(frames)
        ->check(CLI::Validator(
            [](std::string& value) {
                return endsWithPng(value) ? std::string() : std::string("expected a file name ending in .png");
            },
            ""));

    // Kept so that --replay can exclude it; giving both is a parse error.
    CLI::Option* record =
        app.add_option("--record", options.recordPath, "Record the drive to FILE for --replay")->type_name("FILE");
    app.add_option("--replay", options.replayPath,
                   "Play the drive recorded in FILE instead of the keyboard and mouse\n"
                   "(the camera keys still work)")
        ->type_name("FILE")
        ->excludes(record);
    app.add_option("--dump-at-exit", options.dumpAtExitPath,
                   "Write the world to FILE as '=' does when the program ends; with\n"
                   "--replay, end once the replay has finished")
        ->type_name("FILE");

    try {
        // CLI11 reports help and version as exceptions derived from ParseError, so they must be
        // caught before it; otherwise --help would end with status 2.
        app.parse(static_cast<int>(own.size()), own.data());
    } catch (const CLI::CallForHelp&) {
        out << app.help() << std::flush;
        outcome.run = false;
        return outcome;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << std::endl;
        outcome.run = false;
        return outcome;
    } catch (const CLI::ParseError& error) {
        // CLI11's own text names the option; keep it to one line.
        std::string message = error.what();
        // A line break inside the message would spoil the promised two lines on err.
        for (char& c : message)
            if (c == '\n' || c == '\r') c = ' ';
        err << programName << ": " << message << '\n' << usageHint << std::endl;
        outcome.run = false;
        outcome.exitStatus = 2;
        return outcome;
    }
    // The text has passed the validator, so this succeeds; without --size the defaults of 640 and
    // 480 stay.
    if (!size.empty()) parseSize(size, options.width, options.height);
    options.shadows = !noShadows;
    return outcome;
}
