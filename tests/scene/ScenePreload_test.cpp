// The scene built from files read ahead (ScenePreload) prints what the
// build that reads them itself prints, in the same order, and builds the same
// world (the bytes of the '=' dump), with the shipped media and with a model
// missing, a model refused and a texture missing; no texture name of a
// sub-part is left a stand-in of the read ahead.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "SceneTestSupport.h"
#include "app/WorldDump.h"
#include "mesh/TextureHelper.h"
#include "scene/ScenePreload.h"

namespace {

using scene_test::Damage;
using scene_test::TestScene;

// Stand-ins of ModelMessages::deferTexture lie from here up.
const unsigned int firstStandIn = 0xF0000000u;

struct PreloadCase {
    const char* name;
    std::set<std::string> changed;
    Damage damage;
};

void PrintTo(const PreloadCase& c, std::ostream* out) { *out << c.name; }

const PreloadCase preloadCases[] = {
    {"shipped", {}, Damage::missing},
    {"carMissing", {"car.obj"}, Damage::missing},
    {"truckEmpty", {"truckEngine.obj"}, Damage::empty},
    // The forks and the block are read only after the forklift.
    {"forkliftMissing", {"forklift.obj"}, Damage::missing},
    {"trailerTextureMissing", {"trailer.png"}, Damage::missing},
    {"wagon2Empty", {"trainWagon2.obj"}, Damage::empty},
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Built {
    std::string output;
    std::string dump;
};

// The scene in the current directory, read ahead or not; textures are made
// anew for each, as in a new process.
Built build(bool readAhead, const std::string& dumpPath) {
    Built built;
    deleteAllTextures();
    if (!quorvel_test::ensureGlContext()) return built;
    ScenePreload preload;
    std::unique_ptr<TestScene> scene(new TestScene());
    if (readAhead) {
        preload.start(scene->media);
        scene->preload = &preload;
    }
    ::testing::internal::CaptureStdout();
    scene->initGraphics();
    scene->setupPhysics();
    built.output = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(writeWorldDump(scene->world, dumpPath.c_str()));
    built.dump = fileBytes(dumpPath);
    scene->preload = nullptr;
    return built;
}

class ScenePreloadTest : public ::testing::TestWithParam<PreloadCase> {};

TEST_P(ScenePreloadTest, ReadAheadPrintsAndBuildsWhatTheBuildAlonePrintsAndBuilds) {
    const PreloadCase& c = GetParam();
    scene_test::MediaDirectory media(c.changed, false, c.damage);
    scene_test::WorkingDirectory inside(media.path());
    const Built alone = build(false, media.path() + "/alone.bullet");
    const Built ahead = build(true, media.path() + "/ahead.bullet");
    ASSERT_FALSE(alone.output.empty()) << "no GL context";
    EXPECT_EQ(ahead.output, alone.output);
    ASSERT_GT(alone.dump.size(), 1000u);
    EXPECT_TRUE(ahead.dump == alone.dump) << "the worlds differ (" << ahead.dump.size() << " and "
                                          << alone.dump.size() << " bytes)";
}

INSTANTIATE_TEST_SUITE_P(Scene, ScenePreloadTest, ::testing::ValuesIn(preloadCases),
                         [](const ::testing::TestParamInfo<PreloadCase>& info) { return info.param.name; });

// Each model taken as the build takes it: its textures are real names by then.
TEST(ScenePreloadTakeTest, TakenModelsHoldNoStandInTexture) {
    ASSERT_TRUE(quorvel_test::ensureGlContext());
    scene_test::MediaDirectory media({"forks.obj"}, false, Damage::empty);
    scene_test::WorkingDirectory inside(media.path());
    deleteAllTextures();
    TestScene scene;
    ScenePreload preload;
    preload.start(scene.media);
    ::testing::internal::CaptureStdout();
    int textured = 0;
    for (int m = 0; m < ScenePreload::modelCount; ++m) {
        SCOPED_TRACE(ScenePreload::file(m));
        btTriangleMeshEx* mesh = nullptr;
        std::string why;
        const bool loaded = preload.take(m, mesh, why);
        ASSERT_NE(mesh, nullptr);
        if (m == ScenePreload::Forks) {
            EXPECT_FALSE(loaded) << "an empty file was taken";
            EXPECT_EQ(why, "is empty");
        }
        if (m == ScenePreload::Block) {
            EXPECT_TRUE(!loaded && why.empty()) << "read without forks";
        }
        if (!loaded) continue;
        for (int i = 0; i < mesh->meshSubParts.size(); ++i) {
            EXPECT_LT(mesh->meshSubParts[i].texId, firstStandIn) << "sub-part " << i;
            textured += mesh->meshSubParts[i].texId != 0;
        }
    }
    preload.finishDecompositions();
    preload.release();
    ::testing::internal::GetCapturedStdout();
    EXPECT_GT(textured, 0) << "no model was textured";
}

}  // namespace
