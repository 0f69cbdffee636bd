// The real executable with its command-line options: exit status and
// messages, and the --screenshot image of the last of --frames frames, which
// must have the --size asked for and show the scene the options chose.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "decomposition/btHACDCompoundShape.h"
#include "decomposition/btHACDHullCache.h"
#include "decomposition/btHACDParallelDecomposer.h"
#include "mesh/ModelFileCheck.h"
#include "mesh/btTriangleMeshEx.h"
#include "scene/ScenePreload.h"
#include "support/AppRunner.h"

namespace {

namespace fs = std::filesystem;
using quorvel_test::AppRunner;
using quorvel_test::TempDirectory;

constexpr double runTimeout = 240.0;  // start-up decomposes every model; slower under sanitizers
const char* const lastHelpLine = "And please do it while the OpenGL window has focus.";

struct DemoRun {
    bool ended = false;
    int status = -1;
    std::string output;
};

DemoRun runDemo(const std::string& directory, const std::vector<std::string>& arguments, double timeout = runTimeout) {
    std::vector<std::string> command = {QUORVEL_DEMO_EXE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    AppRunner runner;
    DemoRun run;
    if (!runner.start(directory, command)) {
        run.output = runner.error();
        return run;
    }
    run.ended = runner.waitForExit(timeout);
    run.status = runner.exitStatus();
    run.output = runner.output();
    return run;
}

// A working directory with the shipped Media/ linked in, or without it.
std::string linkMedia(const TempDirectory& directory) {
    fs::create_directory_symlink(fs::path(QUORVEL_SOURCE_DIR) / "Media", fs::path(directory.path()) / "Media");
    return directory.path();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool load(const std::string& path) {
        int channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
        if (!pixels) return false;
        rgb.assign(pixels, pixels + size_t(width) * size_t(height) * 3);
        stbi_image_free(pixels);
        return true;
    }
    // Share of the pixels in [x0, x1) x [y0, y1), given as fractions of the
    // image (y down), that pass the test.
    double share(double x0, double y0, double x1, double y1, const std::function<bool(int, int, int)>& test) const {
        int hits = 0, total = 0;
        for (int y = int(y0 * height); y < int(y1 * height); ++y)
            for (int x = int(x0 * width); x < int(x1 * width); ++x) {
                const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
                hits += test(p[0], p[1], p[2]);
                ++total;
            }
        return total ? double(hits) / total : 0;
    }
};

bool sky(int r, int g, int b) { return std::abs(r - 153) <= 4 && std::abs(g - 204) <= 4 && b >= 250; }
bool grass(int r, int g, int b) { return g > r && g > b + 20; }
bool carRed(int r, int g, int b) { return r > 150 && g < 90 && b < 90; }
bool forkliftYellow(int r, int g, int b) { return r > 150 && g > 130 && b < 80; }

struct BadCommandLine {
    std::vector<std::string> arguments;
    const char* named;  // what the message line must name
};

// A bad command line ends at once with status 2, one line naming the fault
// and the usage hint, before any window (no help text, no GLUT message).
TEST(ProgramRun, BadCommandLinesEndWithStatusTwoBeforeAnyWindow) {
    const BadCommandLine cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--vehicle", "bus"}, "bus"},
        {{"--size", "wide"}, "wide"},
        {{"--frames", "0"}, "--frames"},
        {{"--screenshot", "x.png"}, "--frames"},
        {{"--media", "/nonexistent/quorvel"}, "/nonexistent/quorvel"},
    };
    TempDirectory directory;
    for (const BadCommandLine& c : cases) {
        SCOPED_TRACE(c.named);
        // No display: a window could not even be tried.
        const char* display = std::getenv("DISPLAY");
        const std::string saved = display ? display : "";
        unsetenv("DISPLAY");
        const DemoRun run = runDemo(directory.path(), c.arguments, 30);
        if (display) setenv("DISPLAY", saved.c_str(), 1);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, 2) << run.output;
        const size_t end = run.output.find('\n');
        ASSERT_NE(end, std::string::npos) << run.output;
        EXPECT_EQ(run.output.rfind("quorvel-demo: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.substr(0, end).find(c.named), std::string::npos) << run.output;
        EXPECT_EQ(run.output.substr(end + 1), "Run with --help for more information.\n");
    }
}

TEST(ProgramRun, HelpAndVersionPrintAndEndWithStatusZero) {
    TempDirectory directory;
    const DemoRun help = runDemo(directory.path(), {"--help"}, 30);
    ASSERT_TRUE(help.ended);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Quorvel Vehicle Demo", 0), 0u) << help.output;
    for (const char* option : {"--media DIR", "--vehicle car|truck|forklift|train1|train2", "--size WxH",
                               "--no-shadows", "--frames N", "--screenshot FILE.png", "-geometry"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option << "\n" << help.output;
    EXPECT_EQ(help.output.find(lastHelpLine), std::string::npos) << "no scene was built";

    const DemoRun version = runDemo(directory.path(), {"--version"}, 30);
    ASSERT_TRUE(version.ended);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("quorvel-demo 1.", 0), 0u) << version.output;
    EXPECT_EQ(std::count(version.output.begin(), version.output.end(), '\n'), 1);
}

// --frames ends the program by itself with status 0; --screenshot holds the
// last frame at the --size asked for: the sky, the textured ground and the
// red car ahead of the camera. GLUT's own options still reach GLUT.
TEST(ProgramRun, FramesEndTheRunAndTheScreenshotShowsTheSceneAtTheSize) {
    TempDirectory directory;
    const std::string shot = directory.path() + "/shot.png";
    const DemoRun run =
        runDemo(linkMedia(directory), {"--frames", "30", "--size", "800x500", "-sync", "--screenshot", shot});
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(lastHelpLine), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Screenshot saved: \"" + shot + "\"\n"), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(image.load(shot));
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 500);
    EXPECT_GT(image.share(0, 0, 1, 0.04, sky), 0.9) << "sky above the horizon";
    EXPECT_GT(image.share(0, 0.5, 1, 1, grass), 0.6) << "the textured ground";
    EXPECT_GT(image.share(0.35, 0.4, 0.65, 0.75, carRed), 0.05) << "the car ahead of the camera";

    // GLUT's -geometry sets the window as GLUT documents it.
    const DemoRun geometry = runDemo(directory.path(), {"-geometry", "400x300+20+10", "--frames", "5", "--screenshot",
                                                        directory.path() + "/geometry.png"});
    ASSERT_TRUE(geometry.ended);
    EXPECT_EQ(geometry.status, 0) << geometry.output;
    Image small;
    ASSERT_TRUE(small.load(directory.path() + "/geometry.png")) << geometry.output;
    EXPECT_EQ(small.width, 400);
    EXPECT_EQ(small.height, 300);

    // A single frame is the one stepped before GLUT's loop starts; the run
    // must end there too, not wait in the loop for ever.
    const DemoRun single = runDemo(directory.path(), {"--frames", "1", "--screenshot", directory.path() + "/one.png"});
    ASSERT_TRUE(single.ended) << single.output;
    EXPECT_EQ(single.status, 0) << single.output;
    Image one;
    EXPECT_TRUE(one.load(directory.path() + "/one.png")) << single.output;

    // A file that cannot be written is reported and the status says so.
    const DemoRun unwritable =
        runDemo(directory.path(), {"--frames", "2", "--screenshot", directory.path() + "/absent/shot.png"});
    ASSERT_TRUE(unwritable.ended);
    EXPECT_EQ(unwritable.status, 1) << unwritable.output;
    EXPECT_NE(
        unwritable.output.find("Error. Can't write the screenshot \"" + directory.path() + "/absent/shot.png\"\n"),
        std::string::npos)
        << unwritable.output;
}

// --vehicle moves the follow camera to that vehicle from the first frame;
// --no-shadows starts without the shadows that darken the ground.
TEST(ProgramRun, VehicleAndNoShadowsChooseTheFirstView) {
    TempDirectory directory;
    const std::string folder = linkMedia(directory);
    const auto shoot = [&](const std::vector<std::string>& options, Image& image) {
        const std::string shot = folder + "/" + std::to_string(std::hash<std::string>()(options.back())) + ".png";
        std::vector<std::string> arguments = {"--frames", "30", "--screenshot", shot};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const DemoRun run = runDemo(folder, arguments);
        ASSERT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        ASSERT_TRUE(image.load(shot)) << run.output;
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 480);
    };
    Image car, forklift, noShadows;
    shoot({"--vehicle", "car"}, car);
    shoot({"--vehicle", "forklift"}, forklift);
    shoot({"--no-shadows"}, noShadows);
    EXPECT_GT(car.share(0.3, 0.35, 0.7, 0.8, carRed), 0.05);
    EXPECT_LT(forklift.share(0.3, 0.35, 0.7, 0.8, carRed), 0.01) << "the car is out of view";
    EXPECT_GT(forklift.share(0.3, 0.35, 0.7, 0.8, forkliftYellow), 0.005) << "the forklift in its own view";
    // Without shadows the ground around the car is brighter and nowhere darker.
    int brighter = 0, darker = 0;
    for (size_t i = car.rgb.size() / 2; i + 2 < car.rgb.size(); i += 3) {
        const int d = (noShadows.rgb[i] + noShadows.rgb[i + 1] + noShadows.rgb[i + 2]) -
                      (car.rgb[i] + car.rgb[i + 1] + car.rgb[i + 2]);
        brighter += d > 60;
        darker += d < -60;
    }
    EXPECT_GT(brighter, 300) << "the shadows were left out";
    EXPECT_LT(darker, brighter / 4);
}

struct MediaPlace {
    const char* name;
    bool localMedia;          // ./Media in the working directory
    const char* option;       // --media: "shipped", "empty" (a folder without models) or none
    bool sourceTreeLookedIn;  // QUORVEL_SOURCE_MEDIA left alone, else set empty
    // The line about the media folder ("": none); {DIR} stands for the folder
    // without models, {WORK} for the working directory, {SRC} for the source
    // tree's Media.
    const char* report;
    bool scene;  // the models and the ground texture were read
};

// Run from a folder other than the source tree, the program finds its media
// through --media, ./Media or the source tree's Media folder, says where when
// it is not the folder asked for, and says where it looked when none has them.
TEST(ProgramRun, MediaAreFoundFromAnyFolderOrTheMessageSaysWhereItLooked) {
    const MediaPlace cases[] = {
        {"sourceTree", false, nullptr, true, "Media: no models in ./Media ({WORK}/Media); reading them from {SRC}.",
         true},
        {"option", false, "shipped", false, "", true},
        {"optionWithoutModels", true, "empty", true, "Media: no models in {DIR}; reading them from ./Media.", true},
        {"nowhere", false, "empty", false,
         "Error. No media found: looked for the models and ground.jpg in {DIR}, ./Media ({WORK}/Media). Point to the "
         "Media folder with --media DIR. Building the scene without them.",
         false},
    };
    const std::string source = (fs::path(QUORVEL_SOURCE_DIR) / "Media").string();
    for (const MediaPlace& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory work;
        const std::string empty = work.path() + "/noModels";
        fs::create_directory(empty);
        if (c.localMedia) linkMedia(work);
        std::vector<std::string> arguments = {"--frames", "20", "--screenshot", work.path() + "/shot.png"};
        if (c.option)
            arguments.insert(arguments.end(), {"--media", std::string(c.option) == "shipped" ? source : empty});
        if (!c.sourceTreeLookedIn) setenv("QUORVEL_SOURCE_MEDIA", "", 1);
        const DemoRun run = runDemo(work.path(), arguments);
        unsetenv("QUORVEL_SOURCE_MEDIA");
        ASSERT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;

        std::string report = c.report;
        for (const auto& [word, value] :
             {std::pair<std::string, std::string>{"{DIR}", empty}, {"{WORK}", work.path()}, {"{SRC}", source}})
            for (size_t at = report.find(word); at != std::string::npos; at = report.find(word, at + value.size()))
                report.replace(at, word.size(), value);
        if (report.empty()) {
            EXPECT_EQ(run.output.find("Media: "), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("No media found"), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output.rfind(report + "\n", 0), 0u) << report << "\n" << run.output;
        }
        EXPECT_EQ(run.output.find("Error. Can't load file \"car.obj\"") == std::string::npos, c.scene) << run.output;

        Image image;
        ASSERT_TRUE(image.load(work.path() + "/shot.png")) << run.output;
        EXPECT_GT(image.share(0, 0, 1, 0.04, sky), 0.9);
        if (c.scene) {
            EXPECT_GT(image.share(0, 0.5, 1, 1, grass), 0.6) << "the textured ground";
            EXPECT_GT(image.share(0.3, 0.35, 0.7, 0.8, carRed), 0.05) << "the car";
        } else {
            EXPECT_LT(image.share(0, 0.5, 1, 1, grass), 0.1) << "no ground texture";
        }
    }
}

}  // namespace

namespace {

// The hull cache entries a start without a cache writes hold the hulls it
// computed on its decomposition threads (in the program's own allocator
// set-up); they must be byte for byte those computed here, in this process.
TEST(ProgramRun, ColdStartComputesTheHullsThisProcessComputes) {
    TempDirectory directory;
    const std::string cache = directory.path() + "/cache";
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const DemoRun run = runDemo(linkMedia(directory), {"--frames", "1"});
    saved ? setenv("XDG_CACHE_HOME", savedValue.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(run.ended) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;

    btTriangleMeshEx meshes[ScenePreload::modelCount];
    btTriangleMeshEx* planned[ScenePreload::modelCount] = {};
    for (int m = 0; m < ScenePreload::modelCount; ++m) {
        std::string why;
        const std::string path = std::string(QUORVEL_SOURCE_DIR) + "/Media/" + ScenePreload::file(m);
        ASSERT_TRUE(loadCheckedModel(meshes[m], path.c_str(), why)) << path << ": " << why;
        if (m != ScenePreload::Wheel && m != ScenePreload::TrainWheel) planned[m] = &meshes[m];
    }
    btHACDParallelDecomposer plan;
    std::list<btTriangleMeshEx> fitted;
    ScenePreload::planDecompositions(plan, fitted, planned);
    ASSERT_EQ(plan.jobs().size(), 9u);
    const btHACDHullCache written(cache + "/quorvel/hulls");
    const btHACDHullCache here(directory.path() + "/here");
    fs::create_directories(here.folderPath());
    for (const auto& job : plan.jobs()) {
        SCOPED_TRACE(job->name);
        here.store(job->key, btHACDCompoundShape::computeHulls(*job->meshInterface, job->params));
        const std::string program = readFile(written.entryPath(job->key));
        EXPECT_FALSE(program.empty());
        EXPECT_EQ(program, readFile(here.entryPath(job->key)));
    }
}

}  // namespace
