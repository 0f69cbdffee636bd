// The committed Media/ folder is exactly what the generator writes: the
// models can only change through the generator.
#include "MediaSet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    // Binary mode keeps the bytes as stored, with no newline translation. A file that cannot be
    // opened yields an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder of our own under the system temp folder, removed at the end.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer. If it
        // fails, path stays empty, and the tests assert on that before using the folder.
        std::string pattern = (fs::temp_directory_path() / "quorvel-media-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    fs::path path;
};

const fs::path kMedia = fs::path(QUORVEL_SOURCE_DIR) / "Media";

TEST(MediaSet, RegeneratedFilesMatchTheCommittedOnesByteForByte) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto written = mediagen::writeMediaSet(dir.path.string());
    // Without a fixed count, a generator that returned a shorter list would still pass the loop
    // below.
    ASSERT_EQ(written.size(), 26u);
    for (const std::string& rel : written) {
        SCOPED_TRACE(rel);
        const fs::path committed = kMedia / rel;
        ASSERT_TRUE(fs::exists(committed)) << "missing from Media/; run mediagen";
        const std::string fresh = readFile(dir.path / rel);
        // readFile gives "" for an unreadable file, so two failed reads would otherwise compare as
        // equal.
        EXPECT_FALSE(fresh.empty());
        // Comparing inside EXPECT_TRUE keeps a mismatch from dumping both files' contents into the
        // test log.
        EXPECT_TRUE(fresh == readFile(committed)) << "differs from the generator's output; run mediagen";
    }
}

TEST(MediaSet, MediaFolderHoldsNothingTheGeneratorDoesNotWrite) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto written = mediagen::writeMediaSet(dir.path.string());
    const std::set<std::string> expected(written.begin(), written.end());
    for (const auto& entry : fs::recursive_directory_iterator(kMedia)) {
        if (!entry.is_regular_file()) continue;
        // The written names are relative to the target folder and use forward slashes, so the path
        // on disk is brought to the same form before the lookup.
        const std::string rel = fs::relative(entry.path(), kMedia).generic_string();
        EXPECT_TRUE(expected.count(rel)) << rel << " is not made by the generator";
    }
}

TEST(MediaSet, WritesTheTwelveFilesTheSceneReads) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const auto written = mediagen::writeMediaSet(dir.path.string());
    const std::set<std::string> files(written.begin(), written.end());
    for (const char* scenePath :
         {"ground.jpg", "wheel/wheel.obj", "car/car.obj", "truck/engine/truckEngine.obj",
          "truck/trailer/truckTrailer.obj", "forklift/forklift.obj", "forklift/forks.obj",
          "wooddenBlock/wooddenBlock.obj", "train/wheel/trainWheel.obj", "train/locomotive/trainLocomotive.obj",
          "train/wagon/trainWagon.obj", "train/wagon2/trainWagon2.obj"}) {
        EXPECT_TRUE(files.count(scenePath)) << scenePath;
    }
}

// Guards against a generator that half-writes into a folder it cannot use.
TEST(MediaSet, ReportsAnUnwritableFolder) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const fs::path blocker = dir.path / "file";
    // The temporary stream closes at the end of this statement, so a regular file stands where the
    // next line needs a parent folder.
    std::ofstream(blocker) << "x";
    EXPECT_THROW(mediagen::writeMediaSet((blocker / "Media").string()), std::exception);
}

}  // namespace
