// The media folder is chosen once: --media, ./Media, then the source tree's,
// the first that holds any media file; the report says what was passed over.
#include "media/MediaLookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/AppRunner.h"

namespace {

namespace fs = std::filesystem;

// Runs in a scratch working directory so that ./Media is the test's own.
class MediaLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(work.path().empty());
        previous = fs::current_path();
        fs::current_path(work.path());
    }
    void TearDown() override { fs::current_path(previous); }

    // A folder holding the given media file (relative to it), or nothing.
    std::string folder(const std::string& name, const char* file = nullptr) {
        const fs::path dir = fs::path(work.path()) / name;
        fs::create_directories(dir);
        if (file) {
            fs::create_directories((dir / file).parent_path());
            std::ofstream(dir / file) << "v 0 0 0\n";
        }
        return dir.string();
    }

    quorvel_test::TempDirectory work;
    fs::path previous;
};

struct LookupCase {
    const char* name;
    bool option, local, source;  // which of the three folders hold a media file
    const char* chosen;          // "option", "local", "source" or "none"
};

TEST_F(MediaLookupTest, TheFirstFolderHoldingMediaIsChosen) {
    const LookupCase cases[] = {
        {"all", true, true, true, "option"},          {"noOption", false, true, true, "local"},
        {"onlySource", false, false, true, "source"}, {"optionAndSource", true, false, true, "option"},
        {"none", false, false, false, "none"},
    };
    int round = 0;
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders per case; ./Media is renamed out of the way.
        const std::string tag = std::to_string(round++);
        if (fs::exists("Media")) fs::rename("Media", "Media-" + tag);
        const std::string option = folder("option" + tag, c.option ? "car/car.obj" : nullptr);
        if (c.local) folder("Media", "ground.jpg");
        const std::string source = folder("source" + tag, c.source ? "train/wagon2/trainWagon2.obj" : nullptr);

        MediaLookup lookup;
        lookup.locate(option, source);
        const std::string chosen = std::string(c.chosen);
        const std::string expected = chosen == "option"   ? option
                                     : chosen == "source" ? source
                                                          : std::string(MediaLookup::defaultFolder);
        EXPECT_EQ(lookup.folder(), expected);
        EXPECT_EQ(lookup.found(), chosen != "none");
        EXPECT_EQ(lookup.path("car/car.obj"), expected + "/car/car.obj");
        const std::string& report = lookup.report();
        EXPECT_EQ(report.find('\n'), std::string::npos) << report;
        if (chosen == "option") {
            EXPECT_EQ(report, "");
        } else if (chosen == "local") {
            EXPECT_NE(report.find("no models in " + option), std::string::npos) << report;
            EXPECT_NE(report.find("reading them from ./Media"), std::string::npos) << report;
        } else if (chosen == "source") {
            EXPECT_NE(report.find(option), std::string::npos) << report;
            // ./Media is named with the folder it stands for.
            EXPECT_NE(report.find("./Media (" + (fs::path(work.path()) / "Media").string() + ")"), std::string::npos)
                << report;
            EXPECT_NE(report.find("reading them from " + source), std::string::npos) << report;
        } else {
            for (const std::string& place : {option, std::string("./Media"), source})
                EXPECT_NE(report.find(place), std::string::npos) << place << "\n" << report;
            EXPECT_NE(report.find("--media"), std::string::npos) << report;
        }
    }
}

TEST_F(MediaLookupTest, WithoutAnOptionOrSourceFolderOnlyMediaIsLookedIn) {
    MediaLookup untouched;
    EXPECT_EQ(untouched.path("ground.jpg"), "./Media/ground.jpg");
    EXPECT_EQ(untouched.report(), "");

    folder("Media", "wooddenBlock/wooddenBlock.obj");
    MediaLookup lookup;
    lookup.locate("", "");
    EXPECT_EQ(lookup.folder(), "./Media");
    EXPECT_TRUE(lookup.found());
    EXPECT_EQ(lookup.report(), "");
}

// Only regular files count: a folder of empty sub-folders, or one where the
// media names are directories, holds no media.
TEST_F(MediaLookupTest, FoldersWithoutMediaFilesAreNotChosen) {
    const std::string hollow = folder("hollow");
    for (const char* file : MediaLookup::mediaFiles) fs::create_directories(fs::path(hollow) / file);
    EXPECT_FALSE(MediaLookup::holdsMedia(hollow));
    EXPECT_FALSE(MediaLookup::holdsMedia(folder("empty")));
    EXPECT_FALSE(MediaLookup::holdsMedia((fs::path(work.path()) / "absent").string()));
    EXPECT_FALSE(MediaLookup::holdsMedia(""));
    for (const char* file : MediaLookup::mediaFiles) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(MediaLookup::holdsMedia(
            folder(std::string("one-") + std::to_string(std::hash<std::string>()(file)), file)));
    }
    // The shipped folder holds all of them.
    for (const char* file : MediaLookup::mediaFiles)
        EXPECT_TRUE(fs::is_regular_file(fs::path(QUORVEL_SOURCE_DIR) / "Media" / file)) << file;
}

}  // namespace
