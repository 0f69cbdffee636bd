// The readers against real-world model files from other projects' test
// suites, some malformed on purpose: each must load or fail with a message,
// and whatever loads must index only inside its arrays.
#include "ReaderTestFiles.h"
#include "mesh/ModelFileCheck.h"
#include "mesh/btTriangleMeshEx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using readers_test::captureOutput;

namespace {

const std::string corpus = std::string(QUORVEL_TESTDATA_DIR) + "/models/";

std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    // With an error code a missing directory gives an empty list instead of an exception, and the
    // file count in the first test then reports where the corpus was expected.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus, error))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes runs and their failure output comparable.
    std::sort(files.begin(), files.end());
    return files;
}

// Keeps the dot and lowers the letters, so "cube.OBJ" gives ".obj". The cast matters because
// tolower is undefined for negative char values.
std::string lowerExtension(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// Every index inside the arrays it names, as drawing and physics require.
void expectIndicesInRange(const btTriangleMeshEx& mesh, const std::string& file) {
    for (int i = 0; i < mesh.meshSubParts.size(); ++i) {
        SCOPED_TRACE(file + " sub-part " + std::to_string(i));
        const btMeshSubPart& part = mesh.meshSubParts[i];
        // A sub-part can use the vertices or texture coordinates of another one, so the limits
        // come from the source sub-part and not from the part itself.
        const int vertices = mesh.meshSubParts[mesh.getVertsSource(i)].verts.size();
        const int texcoords = mesh.meshSubParts[mesh.getTexcoordsSource(i)].texcoords.size();
        EXPECT_EQ(part.inds.size() % 3, 0);
        // The assertions leave this function at the first bad index, which avoids one failure line
        // per index in a large model.
        for (int k = 0; k < part.inds.size(); ++k) {
            ASSERT_GE(part.inds[k], 0);
            ASSERT_LT(part.inds[k], vertices);
        }
        // A part without texture coordinates has no such indices, and the loop does nothing.
        for (int k = 0; k < part.texcoordInds.size(); ++k) {
            ASSERT_GE(part.texcoordInds[k], 0);
            ASSERT_LT(part.texcoordInds[k], texcoords);
        }
    }
}

TEST(ModelCorpus, EveryModelLoadsOrFailsCleanly) {
    const std::vector<std::string> files = corpusFiles();
    // Without this check an absent corpus would pass, since there would be nothing to loop over.
    ASSERT_GT(files.size(), 100u) << "corpus missing at " << corpus;
    int models = 0, loaded = 0;
    for (const std::string& file : files) {
        const std::string extension = lowerExtension(file);
        if (extension != ".obj" && extension != ".off") continue;
        ++models;
        btTriangleMeshEx mesh;
        bool ok = false;
        captureOutput([&] { ok = mesh.loadFromFile(file.c_str()); });
        if (!ok) {
            // A failed load must not leave a half-read model behind.
            EXPECT_EQ(mesh.meshSubParts.size(), 0) << file;
            continue;
        }
        ++loaded;
        expectIndicesInRange(mesh, file);
    }
    // These floors catch a reader that starts to refuse models it used to load, which the loop
    // itself would count as clean failures.
    EXPECT_GT(models, 150);
    EXPECT_GT(loaded, 130);
}

// Images, MTL files, texts and extension-less models read as either format:
// arbitrary bytes must not upset the readers either.
TEST(ModelCorpus, EveryFileReadAsEitherFormat) {
    // Success is not checked, as most bytes here need not be a model at all. Both readers run on
    // the same mesh in turn, and whatever it holds afterwards must still have its indices in
    // range.
    for (const std::string& file : corpusFiles()) {
        btTriangleMeshEx mesh;
        captureOutput([&] {
            mesh.loadObj(file.c_str());
            mesh.loadOff(file.c_str());
        });
        expectIndicesInRange(mesh, file);
    }
}

// The vertex and triangle numbers are totals over the sub-parts: a hundred cubes of 8 vertices and
// 12 triangles give 800 and 1200.
TEST(ModelCorpus, KnownCounts) {
    struct Case {
        const char* file;
        int subParts;
        int vertices;
        int triangles;
    } cases[] = {
        {"assimp/OFF/Cube.off", 1, 8, 12},
        {"assimp/OFF/Wuson.off", 1, 3205, 3732},
        {"pmp-library/obj/suzanne.obj", 1, 507, 968},
        {"pmp-library/off/fandisk_quads.off", 1, 766, 1528},
        {"online3dviewer/obj/hundred_cubes.obj", 100, 800, 1200},
        {"tinyobjloader/cornell_box.obj", 10, 76, 36},
        {"trimesh/cube.OBJ", 1, 8, 12},
        // Out-of-range faces are dropped: 6 quads, 3 of their triangles bad.
        {"assimp/invalid/malformed.obj", 1, 8, 9},
        {"tobj/invalid_index.obj", 1, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        btTriangleMeshEx mesh;
        bool ok = false;
        captureOutput([&] { ok = mesh.loadFromFile((corpus + c.file).c_str()); });
        // Ends the test at once, because the counts of a model that did not load would mean
        // nothing.
        ASSERT_TRUE(ok);
        EXPECT_EQ(mesh.meshSubParts.size(), c.subParts);
        int vertices = 0, triangles = 0;
        for (int i = 0; i < mesh.meshSubParts.size(); ++i) {
            vertices += mesh.meshSubParts[i].verts.size();
            triangles += mesh.meshSubParts[i].inds.size() / 3;
        }
        EXPECT_EQ(vertices, c.vertices);
        EXPECT_EQ(triangles, c.triangles);
    }
}

TEST(ModelCorpus, MalformedFilesFailWithTheirMessages) {
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"assimp/invalid/OutOfMemory.off", "I Can't read the number of vertices/triangles."},
        {"assimp/invalid/empty.off", "is empty."},
        {"off-rs/cube.off", "Format tag not present."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        btTriangleMeshEx mesh;
        const std::string output = captureOutput([&] { EXPECT_FALSE(mesh.loadFromFile((corpus + c.file).c_str())); });
        // Looks for a part of the output only, so the text around the message may differ.
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    // This model does load, with one triangle left, so the message about the dropped face is a
    // warning and the return value is not checked.
    btTriangleMeshEx mesh;
    const std::string output =
        captureOutput([&] { mesh.loadFromFile((corpus + "tobj/invalid_index.obj").c_str()); });
    EXPECT_NE(output.find("Line 11: \"f 4 5 7\" :triangle dropped from"), std::string::npos) << output;
}

// What the scene does with a model: each real-world file is either accepted
// with triangles and in-range indices or refused with a reason, the mesh left
// as it was.
TEST(ModelCorpus, EveryModelIsAcceptedForBuildingOrRefusedWithAReason) {
    int accepted = 0, refused = 0;
    for (const std::string& file : corpusFiles()) {
        const std::string extension = lowerExtension(file);
        if (extension != ".obj" && extension != ".off") continue;
        SCOPED_TRACE(file);
        btTriangleMeshEx mesh;
        std::string why;
        bool ok = false;
        // why starts empty and must stay so on success, while a refusal has to fill it in.
        captureOutput([&] { ok = loadCheckedModel(mesh, file.c_str(), why); });
        if (ok) {
            ++accepted;
            EXPECT_EQ(why, "");
            // Runs the geometry check once more on the finished mesh, which must agree that there
            // is nothing to report.
            EXPECT_EQ(modelGeometryProblem(mesh, 0), "");
            expectIndicesInRange(mesh, file);
        } else {
            ++refused;
            EXPECT_NE(why, "");
            // The mesh was empty before the call, so unchanged means no sub-parts.
            EXPECT_EQ(mesh.meshSubParts.size(), 0);
        }
    }
    // Both outcomes have a floor, so neither accepting everything nor refusing nearly everything
    // can pass.
    EXPECT_GT(accepted, 120);
    EXPECT_GT(refused, 5);
    // The corpus's own empty files and point clouds are among those refused.
    const std::pair<const char*, const char*> known[] = {
        {"assimp/invalid/empty.obj", "is empty"},
        {"tinyobjloader/points-prim.obj", "has no triangles to build from"},
    };
    for (const auto& k : known) {
        btTriangleMeshEx mesh;
        std::string why;
        captureOutput([&] { EXPECT_FALSE(loadCheckedModel(mesh, (corpus + k.first).c_str(), why)) << k.first; });
        // The whole reason is compared here, not just a part of it, so it must not contain the
        // file name.
        EXPECT_EQ(why, k.second) << k.first;
    }
}

}  // namespace
