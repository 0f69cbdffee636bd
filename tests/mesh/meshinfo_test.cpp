// The meshinfo tool, run as a program on the hand-written fixtures.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/WorldDump.h"

namespace {

// Runs the built meshinfo executable through a shell and checks its standard output and exit
// status. The tests call meshinfo(), which hands back both in a ToolRun. Most read fixtures by
// paths relative to the repository root, while two write their own input to the temporary
// directory under names holding the process id, so parallel runs stay apart. The expected statuses
// are 0 when every file was read, 1 when a file failed and 2 for a bad command line.
struct ToolRun {
    std::string output;
    int status;
};

// Runs meshinfo from the repository root with the given arguments.
ToolRun meshinfo(const std::string& arguments) {
    // The arguments go in unquoted so that one string can carry several, which leaves quoting of
    // generated paths to the caller. Standard error is dropped, so every message a test expects
    // has to arrive on standard output.
    const std::string command =
        std::string("cd '") + QUORVEL_SOURCE_DIR + "' && '" + MESHINFO_EXE + "' " + arguments + " 2>/dev/null";
    // -1 matches none of the statuses the tests expect, so a run that never started cannot pass.
    ToolRun run{"", -1};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    // The loop has read to the end of the output first; closing earlier could cut off a tool that
    // is still writing.
    const int status = pclose(pipe);
    // pclose gives a wait status, not an exit code: WEXITSTATUS means something only after a
    // normal exit.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Everything after the "File:" line. Extents 2 3 0 around center 0 1.5 0 mean x from -1 to 1, y
// from 0 to 3 and no depth.
const char* const signpostSummary =
    "Num meshSubParts: 2\n"
    "submesh: 0. numVerts: 8 numTri: 2 numTexcoords: 4 numTexTri: 2 \n"
    "\ttexId=0\tpath: \"tests/mesh/data/signpost_board.png\"\n"
    "submesh: 1. numTri: 2 referring to verts in submesh 0 \n"
    "extents: 2 3 0\n"
    "center: 0 1.5 0\n";

const char* const pyramidSummary =
    "Num meshSubParts: 1\n"
    "submesh: 0. numVerts: 5 numTri: 6 \n"
    "extents: 2 3 2\n"
    "center: 1 1.5 1\n";

TEST(meshinfo, ObjWithMaterialsAndTexture) {
    const ToolRun run = meshinfo("tests/mesh/data/signpost.obj");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, std::string("File: tests/mesh/data/signpost.obj\n") + signpostSummary);
}

TEST(meshinfo, OffFile) {
    const ToolRun run = meshinfo("tests/mesh/data/pyramid.off");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, std::string("File: tests/mesh/data/pyramid.off\n") + pyramidSummary);
}

TEST(meshinfo, SeveralFilesAndZUp) {
    const ToolRun run = meshinfo("tests/mesh/data/signpost.obj --z-up tests/mesh/data/pyramid.off");
    EXPECT_EQ(run.status, 0);
    // The option stands between the files yet applies to both. Each point (x, y, z) becomes (x, z,
    // -y): the pyramid's center 1 1.5 1 turns into 1 1 -1.5, and its height of 3 moves to the last
    // extent.
    EXPECT_EQ(run.output,
              "File: tests/mesh/data/signpost.obj\n"
              "Num meshSubParts: 2\n"
              "submesh: 0. numVerts: 8 numTri: 2 numTexcoords: 4 numTexTri: 2 \n"
              "\ttexId=0\tpath: \"tests/mesh/data/signpost_board.png\"\n"
              "submesh: 1. numTri: 2 referring to verts in submesh 0 \n"
              "extents: 2 0 3\n"
              "center: 0 0 -1.5\n"
              "File: tests/mesh/data/pyramid.off\n"
              "Num meshSubParts: 1\n"
              "submesh: 0. numVerts: 5 numTri: 6 \n"
              "extents: 2 2 3\n"
              "center: 1 1 -1.5\n");
}

// Each failed file is named with the reason; the others still print.
TEST(meshinfo, FailedFileGivesExitStatusOneAndTheOthersStillPrint) {
    // The readable file comes second, so the test covers carrying on after a failure as well as
    // failing after a success.
    const ToolRun run = meshinfo(
        "tests/mesh/data/missing.obj tests/mesh/data/pyramid.off tests/mesh/data tests/mesh/data/signpost.mtl");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, std::string("File: tests/mesh/data/missing.obj\n"
                                      "Failed: tests/mesh/data/missing.obj does not exist.\n"
                                      "File: tests/mesh/data/pyramid.off\n") +
                              pyramidSummary +
                              "File: tests/mesh/data\n"
                              "Failed: tests/mesh/data is a directory, not a file.\n"
                              "File: tests/mesh/data/signpost.mtl\n"
                              "Error while trying to load file: tests/mesh/data/signpost.mtl\n. Format .mtl is not "
                              "supported.\n"
                              "Failed: tests/mesh/data/signpost.mtl could not be read.\n");
}

// What the demo would refuse to build from is said, after what was read.
TEST(meshinfo, ModelsTheDemoWouldRefuseFail) {
    const std::string dir = ::testing::TempDir() + "meshinfo_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    const struct {
        const char* name;
        const char* content;
        const char* failure;
    } cases[] = {
        {"empty.obj", "", "the demo would not build from it: it has no triangles to build from."},
        {"far.obj", "v 0 0 0\nv 3e9 0 0\nv 0 1 0\nf 1 2 3\n",
         "the demo would not build from it: it has a vertex at (3e+09, 0, 0), beyond +-1e+06."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool opens it.
        std::ofstream(path) << c.content;
        const ToolRun run = meshinfo("'" + path + "'");
        EXPECT_EQ(run.status, 1);
        // rfind from position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(run.output.rfind("File: " + path + "\nNum meshSubParts: 1\n", 0), 0u) << run.output;
        EXPECT_NE(run.output.find("Failed: " + path + " " + c.failure + "\n"), std::string::npos) << run.output;
    }
    // With an error code remove_all reports failure instead of throwing, so a failed cleanup does
    // not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// The demo's world dump ('=' writes testFile.bullet): what it holds, and the
// triangle mesh of its first shape.
TEST(meshinfo, WorldDumpOfTheDemo) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    btTriangleMesh triangles;
    triangles.addTriangle(btVector3(0, 0, 0), btVector3(4, 0, 0), btVector3(0, 0, 2));
    btBvhTriangleMeshShape ground(&triangles, true);
    btBoxShape box(btVector3(1, 1, 1));
    // Mass 0 makes the floor static, as Bullet expects of a triangle mesh shape; the crate has
    // mass and can move.
    btRigidBody floor(0, nullptr, &ground);
    btRigidBody crate(1, nullptr, &box, btVector3(1, 1, 1));
    world.addRigidBody(&floor);
    world.addRigidBody(&crate);
    btPoint2PointConstraint pin(crate, btVector3(0, 1, 0));
    world.addConstraint(&pin);
    const std::string path = ::testing::TempDir() + "meshinfo_world_" + std::to_string(getpid()) + ".bullet";
    ASSERT_TRUE(writeWorldDump(&world, path.c_str()));
    // The pin refers to the crate, so it goes first. All three are declared after the world and
    // destroyed before it, so they must be out of it by then.
    world.removeConstraint(&pin);
    world.removeRigidBody(&crate);
    world.removeRigidBody(&floor);

    const ToolRun run = meshinfo("'" + path + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("File: " + path + "\nBullet file: 2 collision shapes (", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("), 2 rigid bodies, 1 constraints\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("numVerts: 3 numTri: 1"), std::string::npos) << run.output;
    // The single triangle lies in the plane y = 0 and spans 4 in x and 2 in z.
    EXPECT_NE(run.output.find("extents: 4 0 2\n"), std::string::npos) << run.output;

    // Cut short: refused, with the reason.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    const ToolRun cut = meshinfo("'" + path + "'");
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.output.find("Failed: " + path + " is not a Bullet file"), std::string::npos) << cut.output;
    std::remove(path.c_str());
}

TEST(meshinfo, UsageErrors) {
    // No file at all, then an unknown option beside a readable file: both give 2, not the 1 of a
    // failed file.
    EXPECT_EQ(meshinfo("").status, 2);
    EXPECT_EQ(meshinfo("--frobnicate tests/mesh/data/pyramid.off").status, 2);
}

}  // namespace
