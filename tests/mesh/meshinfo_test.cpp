// The meshinfo tool, run as a program on the hand-written fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct ToolRun {
    std::string output;
    int status;
};

// Runs meshinfo from the repository root with the given arguments.
ToolRun meshinfo(const std::string& arguments) {
    const std::string command = std::string("cd '") + QUORVEL_SOURCE_DIR + "' && '" + MESHINFO_EXE + "' " + arguments +
                                " 2>/dev/null";
    ToolRun run{"", -1};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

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
    EXPECT_EQ(run.output, signpostSummary);
}

TEST(meshinfo, OffFile) {
    const ToolRun run = meshinfo("tests/mesh/data/pyramid.off");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, pyramidSummary);
}

TEST(meshinfo, SeveralFilesAndZUp) {
    const ToolRun run = meshinfo("tests/mesh/data/signpost.obj --z-up tests/mesh/data/pyramid.off");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "Num meshSubParts: 2\n"
              "submesh: 0. numVerts: 8 numTri: 2 numTexcoords: 4 numTexTri: 2 \n"
              "\ttexId=0\tpath: \"tests/mesh/data/signpost_board.png\"\n"
              "submesh: 1. numTri: 2 referring to verts in submesh 0 \n"
              "extents: 2 0 3\n"
              "center: 0 0 -1.5\n"
              "Num meshSubParts: 1\n"
              "submesh: 0. numVerts: 5 numTri: 6 \n"
              "extents: 2 2 3\n"
              "center: 1 1 -1.5\n");
}

TEST(meshinfo, FailedFileGivesExitStatusOneAndTheOthersStillPrint) {
    const ToolRun run = meshinfo("tests/mesh/data/missing.obj tests/mesh/data/pyramid.off tests/mesh/data/pyramid.stl");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, std::string(pyramidSummary) +
                              "Error while trying to load file: tests/mesh/data/pyramid.stl\n. Format .stl is not "
                              "supported.\n");
}

TEST(meshinfo, UsageErrors) {
    EXPECT_EQ(meshinfo("").status, 2);
    EXPECT_EQ(meshinfo("--frobnicate tests/mesh/data/pyramid.off").status, 2);
}

}  // namespace
