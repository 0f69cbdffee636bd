/*
 * Feeds small OFF texts to btTriangleMeshEx::loadOff and checks the sub-part it appends, the exact
 * text it prints and the mesh's state when it refuses a file. loadOffText carries each text
 * through a scratch file, so the messages contain a real path. The last two tests turn to saveOff,
 * and one of them reads the written file back through loadOff.
 */
#include "mesh/OffReader.h"

#include "ReaderTestFiles.h"
#include "mesh/btTriangleMeshEx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using readers_test::captureOutput;
using readers_test::loadScratchFile;
using readers_test::readFile;
using readers_test::scratchDirectory;
using readers_test::toVector;

namespace {

// Printed text is captured on each call, even when output is null. A test that expects a message
// naming the file also needs path, because the directory depends on the process and the test.
bool loadOffText(btTriangleMeshEx& mesh, const std::string& text, std::string* output = nullptr, bool zUp = false,
                 std::string* path = nullptr) {
    return loadScratchFile(
        "model.off", text, [&](const char* file) { return mesh.loadOff(file, zUp); }, output, path);
}

const char* const fiveVertices = "OFF\n5 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n-1 0.5 0\n";

TEST(OffReader, HeaderForms) {
    struct Case {
        const char* text;
        int vertices;
        std::vector<int> inds;
    } cases[] = {
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 3, {0, 1, 2}},
        {"off\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 3, {0, 1, 2}},
        {"oFf\r\n3 1 0\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n3 2 1 0\r\n", 3, {2, 1, 0}},
        // Counts on the header line are ignored: the second line is the counts line.
        {"OFF 4 2 0\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 3, {0, 1, 2}},
        {"  OFF  \n  3 1 0  \n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 3, {0, 1, 2}},
        // A blank line among the vertex lines is a vertex line.
        {"OFF\n3 1 0\n0 0 0\n\n0 1 0\n3 0 1 2\n", 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        btTriangleMeshEx mesh;
        std::string output;
        ASSERT_TRUE(loadOffText(mesh, c.text, &output));
        EXPECT_EQ(output, "");
        ASSERT_EQ(mesh.meshSubParts.size(), 1);
        EXPECT_EQ(mesh.meshSubParts[0].verts.size(), c.vertices);
        EXPECT_EQ(toVector(mesh.meshSubParts[0].inds), c.inds);
        EXPECT_TRUE(mesh.meshInterfaceDirty);
    }
}

// Polygons become a fan around their first index: 5 0 1 2 3 4 gives 0 1 2, then 2 3 0, then 3 4 0.
// The leading number limits how many indices are used, so extra numbers are ignored. A quad with
// three indices still gives one triangle, while a pentagon with three is skipped whole.
TEST(OffReader, FaceForms) {
    struct Case {
        const char* face;
        std::vector<int> inds;
        const char* message;
    } cases[] = {
        {"3 0 1 2", {0, 1, 2}, ""},
        {"3 0 1 2 3", {0, 1, 2}, ""},
        {"4 0 1 2 3", {0, 1, 2, 2, 3, 0}, ""},
        {"5 0 1 2 3 4", {0, 1, 2, 2, 3, 0, 3, 4, 0}, ""},
        {"4 0 1 2", {0, 1, 2}, ""},
        {"4 0 1 2 3 1.0 0.0 0.0", {0, 1, 2, 2, 3, 0}, ""},
        {"3 0 1", {}, "Line 7: \"3 0 1\" :skipped\n"},
        {"2 0 1", {}, "Skipped 1 faces with just two indices.\n"},
        {"1 0", {}, "Line 7: \"1 0\" :skipped\n"},
        {"0 1", {}, "Line 7: \"0 1\" :skipped\n"},
        {"5 0 1 2", {}, "Line 7: \"5 0 1 2\" :skipped\n"},
        {"3", {}, "Line 7: \"3\" :skipped\n"},
        {"", {}, "Line 7: \"\" :skipped\n"},
        {"3\t0 1 2", {}, "Line 7: \"3\t0 1 2\" :skipped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        btTriangleMeshEx mesh;
        std::string output;
        // Skipping the only face is not a failure: the load still returns true and leaves no
        // indices.
        ASSERT_TRUE(loadOffText(mesh, std::string(fiveVertices) + c.face + "\n", &output));
        EXPECT_EQ(toVector(mesh.meshSubParts[0].inds), c.inds);
        EXPECT_EQ(output, c.message);
    }
}

TEST(OffReader, ZUpSwapsAxes) {
    btTriangleMeshEx mesh;
    // (x, y, z) becomes (x, z, -y). The negated axis keeps this a rotation; a plain swap would
    // mirror the mesh.
    ASSERT_TRUE(loadOffText(mesh, "OFF\n1 0 0\n1 2 3\n", nullptr, true));
    const btVector3& v = mesh.meshSubParts[0].verts[0];
    EXPECT_FLOAT_EQ(v.x(), 1);
    EXPECT_FLOAT_EQ(v.y(), 3);
    EXPECT_FLOAT_EQ(v.z(), -2);
}

TEST(OffReader, FailuresRestoreTheMeshExactly) {
    struct Case {
        const char* text;
        const char* message;  // %s is the file path
    } cases[] = {
        {"", ".off parsing error. \"%s\" is empty.\n"},
        {"OFF\n", ".off parsing error. \"%s\" is empty.\n"},
        {"# comment\nOFF\n", ".off parsing error. \"%s\": Format tag not present.\n"},
        {"COFF\n3 1 0\n", ".off parsing error. \"%s\": Format tag not present.\n"},
        {"OFF\n3\n", ".off parsing error. \"%s\": I Can't read the number of vertices/triangles.\n"},
        {"OFF\nthree 1\n", ".off parsing error. \"%s\": I Can't read the number of vertices/triangles.\n"},
        {"OFF\n353535235358 6 0\n", ".off parsing error. \"%s\": I Can't read the number of vertices/triangles.\n"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n",
         ".off parsing error. %s has a face with a negative index:\n\n3 0 -1 2\n\n"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 x 2\n",
         ".off parsing error. %s exception thrown while parsing line:\n\n3 0 x 2\n\n"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4  0 1 2 3\n",
         ".off parsing error. %s exception thrown while parsing line:\n\n4  0 1 2 3\n\n"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n# a comment\n",
         ".off parsing error. %s exception thrown while parsing line:\n\n# a comment\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        btTriangleMeshEx mesh;
        // Gives the failed load something to damage. Some texts fail only after their vertex
        // lines, when a half-filled sub-part could be left behind.
        mesh.addBox(btVector3(1, 1, 1));
        mesh.meshInterfaceDirty = false;
        const std::string before = captureOutput([&] { mesh.print(); });
        std::string output, path;
        EXPECT_FALSE(loadOffText(mesh, c.text, &output, false, &path));
        char expected[512];
        // message serves as the format string, so a new case may hold at most one %s and no other
        // conversion, and the result must fit in expected.
        std::snprintf(expected, sizeof(expected), c.message, path.c_str());
        EXPECT_EQ(output, expected);
        EXPECT_EQ(captureOutput([&] { mesh.print(); }), before);
        EXPECT_FALSE(mesh.meshInterfaceDirty);
    }
}

TEST(OffReader, MissingFileFailsQuietly) {
    btTriangleMeshEx mesh;
    EXPECT_EQ(captureOutput([&] { EXPECT_FALSE(mesh.loadOff("/nonexistent/m.off")); }), "");
    EXPECT_EQ(mesh.meshSubParts.size(), 0);
}

// Guards against triangles naming vertices that do not exist: every consumer
// would read past the vertex array.
TEST(OffReader, TrianglesBeyondTheVerticesAreDropped) {
    btTriangleMeshEx mesh;
    std::string output, path;
    // The range check works per triangle, not per face: 5 0 1 2 3 7 splits into 0 1 2, 2 3 0 and 3
    // 7 0, and just the last is dropped. The header announces one face, yet the two further face
    // lines are read as well.
    ASSERT_TRUE(loadOffText(mesh, std::string(fiveVertices) + "3 0 1 5\n5 0 1 2 3 7\n3 4 3 2\n", &output, false, &path));
    EXPECT_EQ(toVector(mesh.meshSubParts[0].inds), (std::vector<int>{0, 1, 2, 2, 3, 0, 4, 3, 2}));
    EXPECT_EQ(output, "Line 7: \"3 0 1 5\" :triangle dropped from " + path +
                          ", vertex index 5 out of range (5 vertices)\n"
                          "Line 8: \"5 0 1 2 3 7\" :triangle dropped from " +
                          path + ", vertex index 7 out of range (5 vertices)\n");
}

// Guards against a header announcing billions of vertices or faces: the
// reader must not reserve memory the file cannot fill.
TEST(OffReader, HugeCountsReserveOnlyWhatTheFileCanHold) {
    btTriangleMeshEx mesh;
    std::string output;
    // The text is under 50 bytes, so a limit of 64 allows a reserve based on file size but not one
    // based on the header. Running out of vertex lines is no error.
    ASSERT_TRUE(loadOffText(mesh, "OFF\n2000000000 2000000000 0\n0 0 0\n1 0 0\n0 1 0\n", &output));
    EXPECT_EQ(mesh.meshSubParts[0].verts.size(), 3);
    EXPECT_LE(mesh.meshSubParts[0].verts.capacity(), 64);
    EXPECT_LE(mesh.meshSubParts[0].inds.capacity(), 64);

    // The first text ends among its vertices. A true vertex count is needed to reach the face
    // lines with a huge face count.
    btTriangleMeshEx faces;
    ASSERT_TRUE(loadOffText(faces, "OFF\n3 2000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"));
    EXPECT_EQ(faces.meshSubParts[0].inds.size(), 3);
    EXPECT_LE(faces.meshSubParts[0].inds.capacity(), 64);
}

TEST(OffReader, LoadAppendsOneSubPartOwningItsVertices) {
    btTriangleMeshEx mesh;
    mesh.addBox(btVector3(1, 1, 1));
    ASSERT_TRUE(loadOffText(mesh, "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"));
    ASSERT_EQ(mesh.meshSubParts.size(), 2);
    // A source equal to the sub-part's own index means it uses its own vertices; 0 would make its
    // triangles index the box.
    EXPECT_EQ(mesh.getVertsSource(1), 1);
    EXPECT_EQ(mesh.meshSubParts[1].texcoords.size(), 0);
    EXPECT_EQ(mesh.meshSubParts[1].texId, 0u);
}

// The file has one vertex list, so indices are shifted by where the owner's vertices start. a
// fills 0 to 2 and b 3 to 5: b's 2 1 0 becomes 5 4 3, c borrows from a and stays 1 2 0, and d
// follows b and becomes 3 4 5.
TEST(OffWriter, WritesOwnedVerticesAndOffsetTriangles) {
    btTriangleMeshEx mesh;
    btMeshSubPart a;
    a.verts.push_back(btVector3(0, 0, 0));
    a.verts.push_back(btVector3(1.5f, 0, 0));
    a.verts.push_back(btVector3(0, 1, 0.1234567f));
    a.inds.push_back(0), a.inds.push_back(1), a.inds.push_back(2);
    mesh.meshSubParts.push_back(a);
    btMeshSubPart b;  // own vertices
    b.verts.push_back(btVector3(5, 5, 5));
    b.verts.push_back(btVector3(6, 5, 5));
    b.verts.push_back(btVector3(5, 6, 5));
    b.inds.push_back(2), b.inds.push_back(1), b.inds.push_back(0);
    mesh.meshSubParts.push_back(b);
    btMeshSubPart c(0, -1, false);  // refers to the first sub-part
    c.inds.push_back(1), c.inds.push_back(2), c.inds.push_back(0);
    mesh.meshSubParts.push_back(c);
    btMeshSubPart d;  // no vertices, no reference: nearest earlier owner (b)
    d.inds.push_back(0), d.inds.push_back(1), d.inds.push_back(2);
    mesh.meshSubParts.push_back(d);

    const std::string path = scratchDirectory() + "out.off";
    ASSERT_TRUE(mesh.saveOff(path.c_str()));
    EXPECT_EQ(readFile(path),
              "OFF\n6 4 0\n0 0 0\n1.5 0 0\n0 1 0.123457\n5 5 5\n6 5 5\n5 6 5\n"
              "3 0 1 2\n3 5 4 3\n3 1 2 0\n3 3 4 5\n");

    btTriangleMeshEx back;
    ASSERT_TRUE(back.loadOff(path.c_str()));
    // Sub-part boundaries are not kept in the file: the four parts come back as one, with 4 times
    // 3 indices.
    EXPECT_EQ(back.meshSubParts[0].verts.size(), 6);
    EXPECT_EQ(back.meshSubParts[0].inds.size(), 12);
}

TEST(OffWriter, UnwritablePathFails) {
    btTriangleMeshEx mesh;
    EXPECT_FALSE(mesh.saveOff("/nonexistent/dir/out.off"));
}

}  // namespace
