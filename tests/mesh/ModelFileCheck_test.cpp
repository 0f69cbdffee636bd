// Model files that give nothing to build from are refused with a reason, and
// paths that are not regular files are never opened.
#include "mesh/ModelFileCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <string>

#include "ReaderTestFiles.h"
#include "mesh/TextureHelper.h"
#include "mesh/btTriangleMeshEx.h"

namespace {

using readers_test::captureOutput;
using readers_test::scratchDirectory;
using readers_test::writeFile;

const char* const triangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

struct RefusedModel {
    const char* name;
    const char* content;  // written to name; null: made by the test (see below)
    const char* why;      // the reason, or its start
};

// Guards against a model with nothing to build from being accepted (an empty
// car.obj once gave a static, shapeless chassis) and against a huge
// coordinate setting the size every vehicle is fitted to.
TEST(ModelFileCheck, ModelsWithNothingToBuildFromAreRefusedWithTheReason) {
    const RefusedModel cases[] = {
        {"absent.obj", nullptr, "does not exist"},
        {"folder.obj", nullptr, "is a directory, not a file"},
        {"fifo.obj", nullptr, "is a FIFO, not a regular file"},
        {"empty.obj", "", "is empty"},
        {"empty.off", "", "could not be read"},
        {"comments.obj", "# nothing\n\n", "has no triangles to build from"},
        {"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "has no triangles to build from"},
        // Every face names a vertex that does not exist, so every face is dropped.
        {"dropped.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\nf 7 8 9\n", "has no triangles to build from"},
        {"far.obj", "v 0 0 0\nv 1e38 0 0\nv 0 1 0\nf 1 2 3\n", "has a vertex at (1e+38, 0, 0), beyond +-1e+06"},
        {"farBelow.obj", "v 0 0 0\nv 1 0 0\nv 0 -2e6 0\nf 1 2 3\n", "has a vertex at (0, -2e+06, 0), beyond +-1e+06"},
        // A stray vertex outside every face still sets the fitted size.
        {"strayFar.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5e7 0 0\nf 1 2 3\n", "has a vertex at (5e+07, 0, 0)"},
        {"far.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 0 3e9\n3 0 1 2\n", "has a vertex at (0, 0, 3e+09)"},
        {"unsupported.stl", "solid x\n", "could not be read"},
    };
    const std::string dir = scratchDirectory();
    mkdir((dir + "folder.obj").c_str(), 0700);
    mkfifo((dir + "fifo.obj").c_str(), 0600);
    for (const RefusedModel& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + c.name;
        if (c.content) writeFile(path, c.content);
        btTriangleMeshEx mesh;
        ASSERT_TRUE(mesh.addBox(btVector3(1, 1, 1)));
        std::string why;
        captureOutput([&] { EXPECT_FALSE(loadCheckedModel(mesh, path.c_str(), why)); });
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        // The mesh is as it was: only the box.
        EXPECT_EQ(mesh.meshSubParts.size(), 1);
    }
}

TEST(ModelFileCheck, UsableModelsAreAppended) {
    const std::string dir = scratchDirectory();
    const std::pair<const char*, const char*> cases[] = {
        {"triangle.obj", triangleObj},
        // The limit itself is accepted.
        {"edge.obj", "v -1e6 0 0\nv 1e6 0 0\nv 0 1e6 0\nf 1 2 3\n"},
        {"quad.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string path = writeFile(dir + c.first, c.second);
        btTriangleMeshEx mesh;
        std::string why = "not cleared";
        EXPECT_TRUE(loadCheckedModel(mesh, path.c_str(), why));
        EXPECT_EQ(why, "");
        ASSERT_EQ(mesh.meshSubParts.size(), 1);
        EXPECT_GE(mesh.meshSubParts[0].inds.size(), 3);
    }
}

TEST(ModelFileCheck, GeometryOfEarlierSubPartsIsNotJudged) {
    btTriangleMeshEx mesh;
    mesh.meshSubParts.expand().verts.push_back(btVector3(1e30f, 0, 0));
    ASSERT_TRUE(mesh.addBox(btVector3(1, 1, 1)));
    EXPECT_EQ(modelGeometryProblem(mesh, 1), "");
    EXPECT_NE(modelGeometryProblem(mesh, 0), "");
    btTriangleMeshEx nan;
    ASSERT_TRUE(nan.addBox(btVector3(1, 1, 1)));
    nan.meshSubParts[0].verts[3].setY(std::numeric_limits<btScalar>::quiet_NaN());
    EXPECT_EQ(modelGeometryProblem(nan, 0).rfind("has a vertex (number 4) whose coordinates are not all finite", 0),
              0u);
}

// A FIFO in place of a model, its material library or its texture once
// blocked the start for ever: no reader opens anything but a regular file.
TEST(ModelFileCheck, ReadersDoNotOpenWhatIsNotARegularFile) {
    const std::string dir = scratchDirectory();
    const std::string fifo = dir + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char* extension : {".obj", ".off", ".bullet", ".bcs"}) {
        SCOPED_TRACE(extension);
        const std::string path = fifo + extension;
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        btTriangleMeshEx mesh;
        captureOutput([&] { EXPECT_FALSE(mesh.loadFromFile(path.c_str())); });
        EXPECT_EQ(mesh.meshSubParts.size(), 0);
    }
    // A model whose material library and texture are FIFOs still loads.
    writeFile(dir + "model.obj", std::string("mtllib fifo\nmtllib paint.mtl\nusemtl paint\n") + triangleObj);
    writeFile(dir + "paint.mtl", "newmtl paint\nmap_Kd fifo\n");
    btTriangleMeshEx mesh;
    const std::string output = captureOutput([&] { EXPECT_TRUE(mesh.loadObj((dir + "model.obj").c_str())); });
    EXPECT_NE(output.find("File path: \"" + fifo + "\" doesn't exist. File not found.\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("File: \"fifo\" is not present.\n"), std::string::npos) << output;
    EXPECT_EQ(mesh.meshSubParts[0].inds.size(), 3);
    EXPECT_EQ(captureOutput([&] { EXPECT_EQ(TextureHelper::Get(fifo.c_str()), 0u); }),
              "Error in TextureHelper::Get(...). File: \"" + fifo + "\" is a FIFO, not a regular file.\n");

    EXPECT_FALSE(isRegularFile(fifo.c_str()));
    EXPECT_FALSE(isRegularFile(dir.c_str()));
    EXPECT_FALSE(isRegularFile("/dev/null"));
    EXPECT_FALSE(isRegularFile(""));
    EXPECT_FALSE(isRegularFile(nullptr));
    EXPECT_TRUE(isRegularFile((dir + "model.obj").c_str()));
    EXPECT_EQ(filePathProblem("/dev/null"), "is a device, not a regular file");
}

}  // namespace
