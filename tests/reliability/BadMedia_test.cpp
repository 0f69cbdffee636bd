// The real executable with one of its twelve media files missing, empty, cut
// at half its size, replaced by random bytes, by a directory or by a FIFO, or
// (a model) given one vertex far out: it starts, reports that file as the
// scene's messages say and why, builds the rest, draws frames and quits with
// status 0 on 'q'. Every case runs in a temporary working directory with a
// copy of Media/ and on an X server of its own, so cases run in parallel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mesh/ModelFileCheck.h"
#include "mesh/btTriangleMeshEx.h"
#include "support/AppRunner.h"

namespace {

namespace fs = std::filesystem;

struct MediaFile {
    const char* name;     // case name
    const char* path;     // below the working directory
    const char* message;  // the scene's line when the model cannot be read; null: none
};

const MediaFile kMediaFiles[] = {
    {"ground", "Media/ground.jpg", nullptr},
    {"wheel", "Media/wheel/wheel.obj", "Error. Can't load file \"wheel.obj\""},
    {"car", "Media/car/car.obj", "Error. Can't load file \"car.obj\""},
    {"truckEngine", "Media/truck/engine/truckEngine.obj", "Error. I can't load \"truckEngine.obj\""},
    {"truckTrailer", "Media/truck/trailer/truckTrailer.obj", "Error. I can't load \"truckTrailer.obj\""},
    {"forklift", "Media/forklift/forklift.obj", "Error. Can't load file \"forklift.obj\""},
    {"forks", "Media/forklift/forks.obj", "Error. Can't load file \"forks.obj\""},
    {"wooddenBlock", "Media/wooddenBlock/wooddenBlock.obj", nullptr},
    {"trainWheel", "Media/train/wheel/trainWheel.obj", "Error. Can't load file \"trainWheel.obj\""},
    {"trainLocomotive", "Media/train/locomotive/trainLocomotive.obj", "Error. Can't load file \"trainLocomotive.obj\""},
    {"trainWagon", "Media/train/wagon/trainWagon.obj", "Error. Can't load file \"trainWagon.obj\""},
    {"trainWagon2", "Media/train/wagon2/trainWagon2.obj", "Error. Can't load file \"trainWagon2.obj\""},
};

const char* const kGroundMissing = "Error in TextureHelper::Get(...). File: \"./Media/ground.jpg\" does not exist.";
const char* const kGroundUndecodable = "Error. Can't load image file: ./Media/ground.jpg \n";
const char* const kLastHelpLine = "And please do it while the OpenGL window has focus.";

enum class Damage { missing, empty, truncated, randomBytes, directory, fifo, farVertex };
const char* damageName(Damage d) {
    switch (d) {
        case Damage::directory:
            return "directory";
        case Damage::fifo:
            return "fifo";
        case Damage::farVertex:
            return "farVertex";
        case Damage::missing:
            return "missing";
        case Damage::empty:
            return "empty";
        case Damage::truncated:
            return "truncated";
        case Damage::randomBytes:
            return "randomBytes";
    }
    return "";
}

struct BadMediaCase {
    const MediaFile* file;
    Damage damage;
};

void PrintTo(const BadMediaCase& c, std::ostream* out) { *out << c.file->path << " " << damageName(c.damage); }

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string damaged(const std::string& original, Damage damage, unsigned seed) {
    switch (damage) {
        case Damage::missing:
        case Damage::empty:
        case Damage::directory:
        case Damage::fifo:
            return std::string();
        case Damage::farVertex:
            return original + "\nv 1e38 0 0\n";
        case Damage::truncated:
            return original.substr(0, original.size() / 2);
        case Damage::randomBytes: {
            std::mt19937 random(seed);
            std::string bytes(original.size(), '\0');
            for (char& c : bytes) c = static_cast<char>(random() & 0xff);
            return bytes;
        }
    }
    return original;
}

// An Xvfb server on a display of its own, ended with the object.
class PrivateDisplay {
public:
    PrivateDisplay() {
        // The server locks its display number itself (with -displayfd it
        // would not, and xvfb-run -a elsewhere could start a second server on
        // the same number); a taken number makes it exit and another is tried.
        std::mt19937 random(static_cast<unsigned>(getpid()));
        for (int attempt = 0; attempt < 20 && name.empty(); ++attempt) {
            const std::string number = std::to_string(400 + random() % 500);
            if (startServer(number))
                name = ":" + number;
            else
                stopServer();
        }
    }
    ~PrivateDisplay() { stopServer(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    std::string name;

private:
    bool startServer(const std::string& number) {
        server = fork();
        if (server < 0) return false;
        if (server == 0) {
            setpgid(0, 0);
            // The server goes with the test even when a timeout kills it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            const std::string display = ":" + number;
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once the lock names this server and its socket exists.
        for (int i = 0; i < 300; ++i) {
            if (waitpid(server, nullptr, WNOHANG) != 0) {
                server = -1;
                return false;
            }
            std::ifstream lock("/tmp/.X" + number + "-lock");
            long pid = 0;
            if (lock >> pid && pid == server && fs::exists("/tmp/.X11-unix/X" + number)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void stopServer() {
        if (server <= 0) return;
        kill(server, SIGTERM);
        int status = 0;
        waitpid(server, &status, 0);
        server = -1;
    }

    pid_t server = -1;
};

// The messages the scene prints for the damaged file: read it as the scene
// would (the OBJ reader, or stb_image for the ground texture) and pick the
// message of the outcome.
std::vector<std::string> expectedMessages(const BadMediaCase& c, const fs::path& damagedPath) {
    const bool ground = std::string(c.file->name) == "ground";
    const std::string shown = std::string("./") + c.file->path;
    if (ground && c.damage == Damage::missing) return {kGroundMissing};
    if (ground && (c.damage == Damage::directory || c.damage == Damage::fifo))
        return {"Error in TextureHelper::Get(...). File: \"" + shown + "\" " + filePathProblem(damagedPath.c_str()) +
                ".\n"};
    if (ground) {
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(damagedPath.c_str(), &w, &h, &channels, 0);
        stbi_image_free(pixels);
        return pixels ? std::vector<std::string>{} : std::vector<std::string>{kGroundUndecodable};
    }
    // The scene's failure message, if the model has one, then the file and
    // why on the next line (for the wooden block only when the file is there).
    btTriangleMeshEx mesh;
    std::string why;
    ::testing::internal::CaptureStdout();
    const bool loaded = loadCheckedModel(mesh, damagedPath.c_str(), why);
    ::testing::internal::GetCapturedStdout();
    if (loaded) return {};
    std::vector<std::string> messages;
    const std::string reason = "\"" + shown + "\" " + why + ".\n";
    if (c.file->message)
        messages.push_back(std::string(c.file->message) + "\n" + reason);
    else if (why != "does not exist")
        messages.push_back(reason);
    if (std::string(c.file->name) == "wheel") messages.push_back("Wheels: a plain cylinder 0.75 across and 0.3 wide");
    return messages;
}

// Every message the scene prints for a media file it cannot use.
std::vector<std::string> allMediaMessages() {
    std::vector<std::string> all = {kGroundMissing, kGroundUndecodable};
    for (const MediaFile& f : kMediaFiles)
        if (f.message) all.push_back(f.message);
    return all;
}

class BadMediaTest : public ::testing::TestWithParam<BadMediaCase> {};

// Guards against a crash, hang, sanitizer report or wrong message when one
// media file is damaged in any of the four ways.
TEST_P(BadMediaTest, StartsReportsTheFileBuildsTheRestAndQuitsCleanly) {
    const BadMediaCase& c = GetParam();
    quorvel_test::TempDirectory work;
    ASSERT_FALSE(work.path().empty());
    const fs::path source = fs::path(QUORVEL_SOURCE_DIR) / "Media";
    const fs::path target = fs::path(work.path()) / c.file->path;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file()) continue;
        const fs::path copy = fs::path(work.path()) / "Media" / fs::relative(entry.path(), source);
        fs::create_directories(copy.parent_path());
        if (copy != target) fs::create_symlink(entry.path(), copy);
    }
    const std::string original = readBytes(source / fs::relative(c.file->path, "Media"));
    ASSERT_FALSE(original.empty()) << "the shipped " << c.file->path << " is missing";
    if (c.damage == Damage::directory) {
        fs::create_directories(target);
    } else if (c.damage == Damage::fifo) {
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    } else if (c.damage != Damage::missing) {
        std::ofstream out(target, std::ios::binary);
        const std::string bytes = damaged(original, c.damage, 1234u + static_cast<unsigned>(original.size()));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::vector<std::string> expected = expectedMessages(c, target);

    PrivateDisplay display;
    ASSERT_FALSE(display.name.empty()) << "cannot start Xvfb";
    setenv("DISPLAY", display.name.c_str(), 1);

    quorvel_test::AppRunner runner;
    ASSERT_TRUE(runner.start(work.path())) << runner.error();
    // Start-up decomposes every model; the sanitizer build is several times slower.
    ASSERT_TRUE(runner.waitForOutput(kLastHelpLine, 240)) << runner.output();
    ASSERT_NE(runner.findWindow(60), 0u) << runner.error() << "\n" << runner.output();
    // A few frames with the damaged file in place.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(runner.running()) << runner.output();
    // Only the press: the program may be gone before a release would arrive.
    ASSERT_TRUE(runner.keyDown("q"));
    EXPECT_TRUE(runner.waitForExit(60)) << "no exit after 'q'";
    EXPECT_EQ(runner.exitStatus(), 0) << runner.output();

    const std::string output = runner.output();
    for (const std::string& message : expected) EXPECT_NE(output.find(message), std::string::npos) << message;
    for (const std::string& message : allMediaMessages()) {
        bool isExpected = false;
        for (const std::string& e : expected) isExpected |= e.rfind(message, 0) == 0;
        if (!isExpected) {
            EXPECT_EQ(output.find(message), std::string::npos) << "unexpected: " << message;
        }
    }
    for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer", "Segmentation fault"})
        EXPECT_EQ(output.find(report), std::string::npos) << output;
}

std::vector<BadMediaCase> allCases() {
    std::vector<BadMediaCase> cases;
    for (const MediaFile& file : kMediaFiles) {
        for (Damage d :
             {Damage::missing, Damage::empty, Damage::truncated, Damage::randomBytes, Damage::directory, Damage::fifo})
            cases.push_back({&file, d});
        if (std::string(file.path).find(".obj") != std::string::npos) cases.push_back({&file, Damage::farVertex});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryMediaFile, BadMediaTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<BadMediaCase>& info) {
                             return std::string(info.param.file->name) + "_" + damageName(info.param.damage);
                         });

}  // namespace
