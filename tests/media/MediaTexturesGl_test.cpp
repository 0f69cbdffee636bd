// The models and the ground image load as the scene loads them (paths
// relative to the working directory, textures uploaded into a real GL
// context): every texture is found and nothing else is printed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "mesh/TextureHelper.h"
#include "mesh/btTriangleMeshEx.h"
#include "support/GlTestContext.h"

namespace {

class MediaGl : public quorvel_test::GlTest {};

// Every line the load printed, each of which must announce a texture.
void expectOnlyTextureLines(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) EXPECT_EQ(line.rfind("Loaded texture: \"./Media/", 0), 0u) << line;
}

TEST_F(MediaGl, ScenePathsLoadWithTheirTextures) {
    const char* paths[] = {"./Media/wheel/wheel.obj",
                           "./Media/car/car.obj",
                           "./Media/truck/engine/truckEngine.obj",
                           "./Media/truck/trailer/truckTrailer.obj",
                           "./Media/forklift/forklift.obj",
                           "./Media/forklift/forks.obj",
                           "./Media/wooddenBlock/wooddenBlock.obj",
                           "./Media/train/wheel/trainWheel.obj",
                           "./Media/train/locomotive/trainLocomotive.obj",
                           "./Media/train/wagon/trainWagon.obj",
                           "./Media/train/wagon2/trainWagon2.obj"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        btTriangleMeshEx mesh;
        testing::internal::CaptureStdout();
        const bool ok = mesh.loadObj(path);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok);
        expectOnlyTextureLines(out);
        for (int i = 0; i < mesh.meshSubParts.size(); ++i) {
            const btMeshSubPart& part = mesh.meshSubParts[i];
            if (part.path[0]) {
                EXPECT_NE(part.texId, 0u) << "sub-part " << i << " " << part.path;
            }
        }
    }
}

TEST_F(MediaGl, GroundImageUploads) {
    testing::internal::CaptureStdout();
    const unsigned int id = TextureHelper::Get("./Media/ground.jpg");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(id, 0u);
    expectOnlyTextureLines(out);
}

}  // namespace
