// Replays the fuzz targets' seed corpora through the targets' own entry
// points, so the harnesses and seeds keep working in every build (the fuzz
// targets themselves need clang and libFuzzer).
#include "ReaderTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int fuzzObjReader(const uint8_t* data, size_t size);
extern "C" int fuzzMtlReader(const uint8_t* data, size_t size);
extern "C" int fuzzOffReader(const uint8_t* data, size_t size);
extern "C" int fuzzBulletFile(const uint8_t* data, size_t size);
extern "C" int fuzzReplayReader(const uint8_t* data, size_t size);

namespace {

struct Target {
    const char* corpus;
    int (*run)(const uint8_t*, size_t);
};
void PrintTo(const Target& c, std::ostream* out) { *out << c.corpus; }

class FuzzSeeds : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzSeeds, EverySeedRunsCleanly) {
    const std::string dir = std::string(QUORVEL_SOURCE_DIR) + "/fuzz/corpus/" + GetParam().corpus;
    std::vector<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) seeds.push_back(entry.path().string());
    std::sort(seeds.begin(), seeds.end());
    ASSERT_GE(seeds.size(), 3u) << dir;
    for (const std::string& seed : seeds) {
        SCOPED_TRACE(seed);
        const std::string bytes = readers_test::readFile(seed);
        readers_test::captureOutput([&] {
            EXPECT_EQ(GetParam().run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        });
    }
    // The empty input too (libFuzzer passes a valid pointer with it).
    static const uint8_t none = 0;
    readers_test::captureOutput([&] { GetParam().run(&none, 0); });
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzSeeds,
                         ::testing::Values(Target{"obj_reader", fuzzObjReader}, Target{"mtl_reader", fuzzMtlReader},
                                           Target{"off_reader", fuzzOffReader},
                                           Target{"bullet_file", fuzzBulletFile},
                                           Target{"replay_reader", fuzzReplayReader}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.corpus); });

}  // namespace
