/*
 * Feeds small OBJ and MTL texts to the readers and checks the sub-parts, materials, texture paths
 * and printed messages that come out. OBJ text is written to scratch files, since the reader takes
 * a path and looks for libraries and textures beside the model; MTL text goes to the stream reader
 * through readMtl. File indices count from 1 and stored ones from 0, while line numbers in
 * messages count from 0. Within a loaded model the first sub-part holds the vertices and later
 * ones refer to it, which is why many tests look at part 0.
 */
#include "mesh/ObjReader.h"

#include "ReaderTestFiles.h"
#include "mesh/btTriangleMeshEx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using readers_test::captureOutput;
using readers_test::loadScratchFile;
using readers_test::scratchDirectory;
using readers_test::toVector;
using readers_test::writeFile;

namespace {

// The printed summary stands in for a comparison of whole meshes: it shows part numbers, vertex
// and triangle counts and which part lends its vertices, but no coordinates.
std::string summary(const btTriangleMeshEx& mesh) {
    return captureOutput([&] { mesh.print(); });
}

// Loads OBJ text written to a scratch file; output receives what was printed.
bool loadObjText(btTriangleMeshEx& mesh, const std::string& text, std::string* output = nullptr,
                 bool zUp = false, std::string* path = nullptr) {
    return loadScratchFile(
        "model.obj", text, [&](const char* file) { return mesh.loadObj(file, zUp); }, output, path);
}

const char* const tenVertices =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 5 0 0\nv 6 0 0\nv 7 0 0\nv 8 0 0\nv 9 0 0\n";

TEST(ObjReader, EmptyFileGivesOneEmptySubPart) {
    btTriangleMeshEx mesh;
    ASSERT_TRUE(loadObjText(mesh, ""));
    ASSERT_EQ(mesh.meshSubParts.size(), 1);
    EXPECT_EQ(mesh.meshSubParts[0].verts.size(), 0);
    EXPECT_EQ(mesh.meshSubParts[0].inds.size(), 0);
    EXPECT_TRUE(mesh.meshInterfaceDirty);
    EXPECT_EQ(summary(mesh), "Num meshSubParts: 1\nsubmesh: 0. numTri: 0 \n");
}

TEST(ObjReader, MissingFileFailsQuietly) {
    btTriangleMeshEx mesh;
    const std::string printed = captureOutput([&] { EXPECT_FALSE(mesh.loadObj("no/such/model.obj")); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(mesh.meshSubParts.size(), 0);
}

TEST(ObjReader, FacesOfThreeFourAndFiveFields) {
    // Four fields become two triangles, (0, 1, 2) and (3, 0, 2); a fifth is ignored with a
    // message. A doubled space makes an empty field that takes index 0, so the line counts as a
    // quad: 0, 0, 1, 2 gives (0, 0, 1) and (2, 0, 1). Faces of two fields are only counted and
    // reported in one sum, those of one field by line.
    struct Case {
        const char* face;
        std::vector<int> inds;
        const char* message;
    } cases[] = {
        {"f 1 2 3", {0, 1, 2}, ""},
        {"f 1 2 3 4", {0, 1, 2, 3, 0, 2}, ""},
        {"f 1 2 3 4 5", {0, 1, 2, 3, 0, 2}, "Line 10: \"f 1 2 3 4 5\" :only first 4 indices added\n"},
        {"f 1/1 2/2 3/3", {0, 1, 2}, ""},
        {"f 1//1 2//2 3//3 4//4", {0, 1, 2, 3, 0, 2}, ""},
        {"f -1 -2 -3", {9, 8, 7}, ""},
        {"f 1  2 3", {0, 0, 1, 2, 0, 1}, ""},
        {"f 1 2", {}, "Skipped 1 faces with just two indices.\n"},
        {"f 1", {}, "Line 10: \"f 1\" :skipped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        btTriangleMeshEx mesh;
        std::string output;
        ASSERT_TRUE(loadObjText(mesh, std::string(tenVertices) + c.face + "\n", &output));
        EXPECT_EQ(toVector(mesh.meshSubParts[0].inds), c.inds);
        EXPECT_EQ(output, c.message);
    }
}

TEST(ObjReader, TextureIndices) {
    const std::string head = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n";
    // Triangles and quads follow different rules for texture indices: a triangle stores those it
    // has, a quad stores all or none. So texcoordInds may be shorter than inds, and the two cannot
    // be assumed to run in step. A negative index counts back from the last one read: -4 of four
    // gives 0. The part after a second slash is not used.
    struct Case {
        const char* face;
        std::vector<int> inds;
        std::vector<int> texcoordInds;
    } cases[] = {
        {"f 1/1 2/2 3/3", {0, 1, 2}, {0, 1, 2}},
        // The third reference has no texture part: three vertex, two texture indices.
        {"f 1/1 2/2 3", {0, 1, 2}, {0, 1}},
        {"f 1/4 2/3 3/2 4/1", {0, 1, 2, 3, 0, 2}, {3, 2, 1, 0, 3, 1}},
        // A quad with one untextured corner stores no texture indices at all.
        {"f 1/1 2/2 3/3 4", {0, 1, 2, 3, 0, 2}, {}},
        {"f 1/-1 2/-2 3/-4", {0, 1, 2}, {3, 2, 0}},
        {"f 1//4 2//3 3//2", {0, 1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        btTriangleMeshEx mesh;
        ASSERT_TRUE(loadObjText(mesh, head + c.face + "\n"));
        EXPECT_EQ(toVector(mesh.meshSubParts[0].inds), c.inds);
        EXPECT_EQ(toVector(mesh.meshSubParts[0].texcoordInds), c.texcoordInds);
        EXPECT_EQ(mesh.meshSubParts[0].texcoords.size(), 4);
    }
}

TEST(ObjReader, TextureIndicesAreNotReadBeforeAnyTexcoord) {
    btTriangleMeshEx mesh;
    // The texture line comes after the face. While no texture coordinate has been read, the
    // texture parts of a face are passed over, even if coordinates follow.
    ASSERT_TRUE(loadObjText(mesh, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/2 3/3\nvt 0 0\n"));
    EXPECT_EQ(mesh.meshSubParts[0].texcoordInds.size(), 0);
    EXPECT_EQ(mesh.meshSubParts[0].texcoords.size(), 1);
}

TEST(ObjReader, VertexFieldsAndZUp) {
    // Fields that are missing or no number read as 0, and fields after the third are ignored.
    struct Case {
        const char* line;
        bool zUp;
        btVector3 expected;
    } cases[] = {
        {"v 1 2 3", false, btVector3(1, 2, 3)},
        {"v 1 2 3", true, btVector3(1, 3, -2)},
        // Two spaces make an empty second field; the numbers after it shift.
        {"v 1  2 3", false, btVector3(1, 0, 2)},
        {"v 1.5e1 -2.25 .5", false, btVector3(15, -2.25f, 0.5f)},
        {"v 4", false, btVector3(4, 0, 0)},
        {"v x y z", false, btVector3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        btTriangleMeshEx mesh;
        ASSERT_TRUE(loadObjText(mesh, std::string(c.line) + "\n", nullptr, c.zUp));
        ASSERT_EQ(mesh.meshSubParts[0].verts.size(), 1);
        const btVector3& v = mesh.meshSubParts[0].verts[0];
        EXPECT_FLOAT_EQ(v.x(), c.expected.x());
        EXPECT_FLOAT_EQ(v.y(), c.expected.y());
        EXPECT_FLOAT_EQ(v.z(), c.expected.z());
    }
}

TEST(ObjReader, TexcoordLinesKeepTwoValues) {
    btTriangleMeshEx mesh;
    ASSERT_TRUE(loadObjText(mesh, "vt 0.25 0.75 0.5\nvt 0.5\n"));
    ASSERT_EQ(mesh.meshSubParts[0].texcoords.size(), 2);
    EXPECT_FLOAT_EQ(mesh.meshSubParts[0].texcoords[0].u, 0.25f);
    EXPECT_FLOAT_EQ(mesh.meshSubParts[0].texcoords[0].v, 0.75f);
    EXPECT_FLOAT_EQ(mesh.meshSubParts[0].texcoords[1].v, 0.0f);
}

TEST(ObjReader, FailuresRestoreTheMeshExactly) {
    // Negative indices are resolved before they are judged, so the message shows the result: -5
    // with three vertices is 3 - 5 = -2, and -3 with one texture coordinate is also -2. The last
    // text fails because the number does not fit an int. In the third, the unknown material is
    // reported before the bad face stops the load.
    struct Case {
        const char* text;
        const char* message;  // %s is the file path
    } cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf -5 1 2\n",
         ".obj parsing error. %s has a face with a negative index: -2\n\nf -5 1 2\n\n"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/-3 2/1 3/1\n",
         ".obj parsing error. %s has a face with a negative texture index: -2\n\nf 1/-3 2/1 3/1\n\n"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 x 3\n",
         "Material \"a\" not found.\n.obj parsing error. %s exception thrown while parsing line:\n\nf 1 x 3\n\n"},
        {"v 0 0 0\nf 99999999999 1 1\n",
         ".obj parsing error. %s exception thrown while parsing line:\n\nf 99999999999 1 1\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        btTriangleMeshEx mesh;
        // Gives the mesh a state a failed load could disturb: a part, a texture number, a path and
        // a flag cleared by hand. The summary and the index list taken before the load are
        // compared with those after it, so parts added before the bad line must be gone again.
        mesh.addBox(btVector3(1, 2, 3), true);
        mesh.meshSubParts[0].texId = 4;
        mesh.meshSubParts[0].setPath("box.png");
        mesh.meshInterfaceDirty = false;
        const std::string before = summary(mesh);
        const std::vector<int> indsBefore = toVector(mesh.meshSubParts[0].inds);

        std::string output, path;
        EXPECT_FALSE(loadObjText(mesh, c.text, &output, false, &path));
        char expected[512];
        std::snprintf(expected, sizeof(expected), c.message, path.c_str());
        EXPECT_EQ(output, expected);
        EXPECT_EQ(summary(mesh), before);
        EXPECT_EQ(toVector(mesh.meshSubParts[0].inds), indsBefore);
        EXPECT_FALSE(mesh.meshInterfaceDirty);
    }
}

// Guards against triangles whose indices reach past the vertex or texture
// arrays: every consumer (drawing, physics view, decomposition) would read
// out of bounds.
TEST(ObjReader, TrianglesBeyondTheArraysAreDropped) {
    btTriangleMeshEx mesh;
    std::string output, path;
    ASSERT_TRUE(loadObjText(mesh,
                            "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
                            "f 1/1 2/2 3/1\n"  // kept
                            "f 1/1 2/2 4/1\n"  // vertex 4 does not exist
                            "f 1/1 2/3 3/1\n"  // texture 3 does not exist
                            "f 0 1 2\n"        // 0 is no OBJ index: resolves to 3, one past the end
                            "f 1/2 2/1 3/2\n"  // kept
                            "f 1 2 3 9\n",     // quad: (1 2 3) kept, (9 1 3) dropped
                            &output, false, &path));
    const btMeshSubPart& part = mesh.meshSubParts[0];
    EXPECT_EQ(toVector(part.inds), (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(toVector(part.texcoordInds), (std::vector<int>{0, 1, 0, 1, 0, 1}));
    const std::string expected =
        "Line 6: \"f 1/1 2/2 4/1\" :triangle dropped from " + path + ", vertex index 3 out of range (3 vertices)\n" +
        "Line 7: \"f 1/1 2/3 3/1\" :triangle dropped from " + path +
        ", texture index 2 out of range (2 texture coordinates)\n" + "Line 8: \"f 0 1 2\" :triangle dropped from " +
        path + ", vertex index 3 out of range (3 vertices)\n" + "Line 10: \"f 1 2 3 9\" :triangle dropped from " +
        path + ", vertex index 8 out of range (3 vertices)\n";
    EXPECT_EQ(output, expected);
}

// A face may name vertices that come later in the file; only the final
// counts decide.
TEST(ObjReader, ForwardReferencesAreKept) {
    btTriangleMeshEx mesh;
    std::string output;
    ASSERT_TRUE(loadObjText(mesh, "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n", &output));
    EXPECT_EQ(output, "");
    // The face is read while there are no vertices, and all three indices then come out as 0
    // rather than 0, 1, 2. The final count of 3 keeps the triangle.
    EXPECT_EQ(toVector(mesh.meshSubParts[0].inds), (std::vector<int>{0, 0, 0}));
}

TEST(ObjReader, FaceWithoutAnyVertexIsDropped) {
    btTriangleMeshEx mesh;
    std::string output;
    ASSERT_TRUE(loadObjText(mesh, "f 1 2 3\n", &output));
    EXPECT_EQ(mesh.meshSubParts[0].inds.size(), 0);
    EXPECT_NE(output.find("vertex index 0 out of range (0 vertices)"), std::string::npos);
}

TEST(ObjReader, UsemtlSplitsSubPartsThatShareTheVertices) {
    const std::string dir = scratchDirectory();
    writeFile(dir + "colors.mtl", "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n");
    const std::string obj = writeFile(dir + "colors.obj",
                                      "mtllib colors.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                      "usemtl red\nf 1 2 3\nusemtl green\nf 2 4 3\nusemtl blue\nf 1 2 4\n");
    btTriangleMeshEx mesh;
    // The box takes part 0, so the model's vertices land in part 1 and references to them must say
    // 1.
    mesh.addBox(btVector3(1, 1, 1));
    std::string output = captureOutput([&] { EXPECT_TRUE(mesh.loadObj(obj.c_str())); });
    EXPECT_EQ(output, "Material \"blue\" not found.\n");
    ASSERT_EQ(mesh.meshSubParts.size(), 4);
    const btMeshSubPart& vertexPart = mesh.meshSubParts[1];
    EXPECT_EQ(vertexPart.verts.size(), 4);
    EXPECT_EQ(vertexPart.vertsSubmesh, 1);  // its own: drawing must not take the box's vertices
    EXPECT_EQ(mesh.getVertsSource(1), 1);
    EXPECT_FLOAT_EQ(vertexPart.material.dif[0], 1.0f);
    EXPECT_FLOAT_EQ(vertexPart.material.dif[1], 0.0f);
    // The vertices are stored once, in the model's first part. The -1 says there are no texture
    // coordinates to refer to, as the file has none.
    for (int i = 2; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh.meshSubParts[i].verts.size(), 0);
        EXPECT_EQ(mesh.meshSubParts[i].vertsSubmesh, 1);
        EXPECT_EQ(mesh.meshSubParts[i].texcoordsSubmesh, -1);
        EXPECT_FALSE(mesh.meshSubParts[i].useIndsAsTexcoordInds);
    }
    EXPECT_FLOAT_EQ(mesh.meshSubParts[2].material.dif[1], 1.0f);
    EXPECT_FLOAT_EQ(mesh.meshSubParts[3].material.dif[0], 0.85f);  // default: blue is unknown
    // The indices count over the model's whole vertex list, not over the part: f 2 4 3 gives 1, 3,
    // 2.
    EXPECT_EQ(toVector(mesh.meshSubParts[2].inds), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(summary(mesh),
              "Num meshSubParts: 4\nsubmesh: 0. numVerts: 8 numTri: 12 \nsubmesh: 1. numVerts: 4 numTri: 1 \n"
              "submesh: 2. numTri: 1 referring to verts in submesh 1 \n"
              "submesh: 3. numTri: 1 referring to verts in submesh 1 \n");
}

// Guards against references to sub-parts held across appends: past the 500
// reserved, the array moves.
TEST(ObjReader, MoreSubPartsThanReserved) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n";
    for (int i = 0; i < 600; ++i) text += "usemtl m" + std::to_string(i) + "\nf 1/1 2/1 3/1\n";
    btTriangleMeshEx mesh;
    // The extra face names a missing vertex, so a triangle is also removed from the last part
    // after the array has moved.
    ASSERT_TRUE(loadObjText(mesh, text + "f 1 2 9\n"));
    // 600 and not 601: the first usemtl fills the part that the load starts with, while that part
    // is still without faces.
    ASSERT_EQ(mesh.meshSubParts.size(), 600);
    for (int i = 0; i < 600; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(toVector(mesh.meshSubParts[i].inds), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(toVector(mesh.meshSubParts[i].texcoordInds), (std::vector<int>{0, 0, 0}));
    }
}

TEST(ObjReader, MissingMtlFileIsReported) {
    btTriangleMeshEx mesh;
    std::string output, path;
    ASSERT_TRUE(loadObjText(mesh, "mtllib absent.mtl\nv 0 0 0\n", &output, false, &path));
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    EXPECT_EQ(output, "File path: \"" + dir + "absent.mtl\" doesn't exist. File not found.\n");
}

TEST(ObjReader, ModelWithoutDirectoryFindsItsMtlInTheCurrentDirectory) {
    const std::string dir = scratchDirectory();
    writeFile(dir + "here.mtl", "newmtl m\nKd 0.2 0.4 0.6\n");
    writeFile(dir + "here.obj", "mtllib here.mtl\nv 0 0 0\nusemtl m\n");
    char previous[4096];
    // The working directory belongs to the whole process, so it is saved and put back before the
    // results are checked; later tests would otherwise run in the scratch directory.
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    btTriangleMeshEx mesh;
    const std::string output = captureOutput([&] { EXPECT_TRUE(mesh.loadObj("here.obj")); });
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(output, "");
    EXPECT_FLOAT_EQ(mesh.meshSubParts[0].material.dif[2], 0.6f);
}

TEST(ObjReader, DirectoryPrefix) {
    // The prefix ends after the last slash or backslash, whichever comes later; both kinds may be
    // mixed. A bare name gives ./ so that files are looked up in the working directory, and a
    // drive such as C: gets a slash added.
    struct Case {
        const char* path;
        const char* prefix;
    } cases[] = {
        {"Media/car/car.obj", "Media/car/"},
        {"car.obj", "./"},
        {"models\\car.obj", "models\\"},
        {"a/b\\c.obj", "a/b\\"},
        {"a\\b/c.obj", "a\\b/"},
        {"/abs.obj", "/"},
        {"C:", "C:/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(modelDirectoryPrefix(c.path), c.prefix);
    }
}

// ---------------------------------------------------------------- MTL

struct MtlResult {
    btMtlMaterialTable materials;
    btMtlTextureTable textures;
    std::string output;
};

MtlResult readMtl(const std::string& text, const std::string& base = "./") {
    MtlResult r;
    std::istringstream in(text);
    r.output = captureOutput([&] { loadMtlFromStream(r.materials, r.textures, in, base.c_str()); });
    return r;
}

void expectColour(const float* actual, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(actual[0], r);
    EXPECT_FLOAT_EQ(actual[1], g);
    EXPECT_FLOAT_EQ(actual[2], b);
    EXPECT_FLOAT_EQ(actual[3], a);
}

TEST(MtlReader, DefaultsAndMissingKa) {
    // Neither material has a Ka line, so the ambient colour is derived as half the diffuse one:
    // 0.85 gives 0.425 and 0.8 gives 0.4. The alpha is not halved. The single value after Kd
    // serves all three channels.
    MtlResult r = readMtl("newmtl plain\nnewmtl lit\nKd 0.8\n");
    ASSERT_EQ(r.materials.size(), 2u);
    const btMeshMaterial& plain = r.materials["plain"];
    expectColour(plain.dif, 0.85f, 0.85f, 0.85f, 1);
    expectColour(plain.amb, 0.425f, 0.425f, 0.425f, 1);  // half the diffuse colour
    expectColour(plain.spe, 0, 0, 0, 1);
    expectColour(plain.emi, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(plain.shi, 0.8984375f);
    const btMeshMaterial& lit = r.materials["lit"];
    expectColour(lit.dif, 0.8f, 0.8f, 0.8f, 1);
    expectColour(lit.amb, 0.4f, 0.4f, 0.4f, 1);
}

TEST(MtlReader, ColourRule) {
    // A missing channel repeats the last one given, so 0.1 0.2 becomes (0.1, 0.2, 0.2), and values
    // are clamped to 0 to 1. Alpha comes from a fourth value or from d, before or after Kd, and a
    // fifth value is ignored.
    struct Case {
        const char* lines;
        float dif[4];
    } cases[] = {
        {"Kd 0.5", {0.5f, 0.5f, 0.5f, 1}},
        {"Kd 0.1 0.2", {0.1f, 0.2f, 0.2f, 1}},
        {"Kd 0.1 0.2 0.3", {0.1f, 0.2f, 0.3f, 1}},
        {"Kd 0.1 0.2 0.3 0.4", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"Kd 0.1 0.2 0.3 0.4 0.9", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"Kd 2 -1 0.5", {1, 0, 0.5f, 1}},
        {"d 0.25\nKd 0.1 0.2 0.3", {0.1f, 0.2f, 0.3f, 0.25f}},
        {"Kd 0.1 0.2 0.3\nd 0.25", {0.1f, 0.2f, 0.3f, 0.25f}},
        {"d 7", {0.85f, 0.85f, 0.85f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        MtlResult r = readMtl(std::string("newmtl m\n") + c.lines + "\n");
        expectColour(r.materials["m"].dif, c.dif[0], c.dif[1], c.dif[2], c.dif[3]);
    }
}

TEST(MtlReader, KaAndKsTakeTheCurrentAlpha) {
    MtlResult r = readMtl("newmtl m\nd 0.5\nKa 0.1 0.2 0.3\nKs 0.9\n");
    const btMeshMaterial& m = r.materials["m"];
    expectColour(m.amb, 0.1f, 0.2f, 0.3f, 0.5f);
    expectColour(m.spe, 0.9f, 0.9f, 0.9f, 0.5f);
    expectColour(m.dif, 0.85f, 0.85f, 0.85f, 0.5f);
}

TEST(MtlReader, ShininessLimits) {
    // Shininess is Ns divided by 1000 and then clamped to 0 to 1: 500 gives 0.5, while 2000 would
    // give 2 and stops at 1.
    struct Case {
        const char* value;
        float shi;
    } cases[] = {{"500", 0.5f}, {"2000", 1.0f}, {"-1", 0.0f}, {"0", 0.0f}, {"1000", 1.0f}, {"96.078431", 0.096078431f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MtlResult r = readMtl(std::string("newmtl m\nNs ") + c.value + "\n");
        EXPECT_FLOAT_EQ(r.materials["m"].shi, c.shi);
    }
}

TEST(MtlReader, SecondNewmtlWithTheSameNameReplacesTheFirst) {
    MtlResult r = readMtl("newmtl m\nKd 1 0 0\nnewmtl other\nnewmtl m\nKd 0 0 1\n");
    ASSERT_EQ(r.materials.size(), 2u);
    expectColour(r.materials["m"].dif, 0, 0, 1, 1);
}

TEST(MtlReader, BlankNameAndLinesBeforeAnyNewmtlAreIgnored) {
    MtlResult r = readMtl("Kd 1 0 0\nnewmtl    \nKd 0 1 0\n# comment\nillum 2\n");
    EXPECT_TRUE(r.materials.empty());
    EXPECT_EQ(r.output, "");
}

TEST(MtlReader, TextureLookup) {
    const std::string dir = scratchDirectory();
    // Only the presence of the file counts in this lookup, so its content need not be an image.
    writeFile(dir + "wood.png", "not really a png");
    MtlResult r = readMtl("newmtl wood\nmap_Kd wood.png  \nnewmtl gone\nmap_Kd missing.png\n", dir);
    EXPECT_EQ(r.textures["wood"], dir + "wood.png");
    EXPECT_EQ(r.textures.count("gone"), 0u);
    EXPECT_EQ(r.output, "File: \"missing.png\" is not present.\n");

    // Not in the base directory, but as given (relative to the working directory).
    MtlResult asGiven = readMtl("newmtl wood\nmap_Kd " + dir + "wood.png\n", "/nonexistent/");
    EXPECT_EQ(asGiven.textures["wood"], dir + "wood.png");
}

TEST(MtlReader, MissingMtlFileIsSilent) {
    btMtlMaterialTable materials;
    btMtlTextureTable textures;
    // loadMtl itself says nothing; for a missing mtllib file the message comes from the OBJ side.
    const std::string output = captureOutput([&] { loadMtl(materials, textures, "/nonexistent/x.mtl", "/"); });
    EXPECT_EQ(output, "");
    EXPECT_TRUE(materials.empty());
}

TEST(ObjReader, UsemtlTexturesWithoutAContext) {
    const std::string dir = scratchDirectory();
    writeFile(dir + "skin.png", "x");
    writeFile(dir + "tex.mtl", "newmtl skin\nmap_Kd skin.png\nnewmtl bare\nmap_Kd nothing.png\n");
    const std::string obj =
        writeFile(dir + "tex.obj", "mtllib tex.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\nusemtl bare\n");
    btTriangleMeshEx mesh;
    const std::string output = captureOutput([&] { EXPECT_TRUE(mesh.loadObj(obj.c_str())); });
    EXPECT_EQ(output, "File: \"nothing.png\" is not present.\n");
    ASSERT_EQ(mesh.meshSubParts.size(), 2);
    EXPECT_STREQ(mesh.meshSubParts[0].path, (dir + "skin.png").c_str());
    EXPECT_EQ(mesh.meshSubParts[0].texId, 0u);  // no GL context in this test
    EXPECT_STREQ(mesh.meshSubParts[1].path, "");
}

TEST(ObjReader, TexturePathsLongerThan1024CharactersLeaveThePartUntextured) {
    std::string dir = scratchDirectory();
    const std::string component(200, 'd');
    // One level at a time, because mkdir creates only the last directory of a path. Five names of
    // 200 characters and their slashes make 1005, and the scratch directory takes the sum past
    // 1024, which the assertion confirms.
    for (int i = 0; i < 5; ++i) {
        dir += component + "/";
        mkdir(dir.c_str(), 0700);
    }
    ASSERT_GT(dir.size(), 1024u);
    writeFile(dir + "t.png", "x");
    writeFile(dir + "long.mtl", "newmtl m\nmap_Kd t.png\n");
    const std::string obj = writeFile(dir + "long.obj", "mtllib long.mtl\nusemtl m\n");
    btTriangleMeshEx mesh;
    EXPECT_TRUE(mesh.loadObj(obj.c_str()));
    // The load goes on; a path that is too long is left out as a whole and not cut short, since a
    // cut path would name another file.
    EXPECT_STREQ(mesh.meshSubParts[0].path, "");
    EXPECT_EQ(mesh.meshSubParts[0].texId, 0u);
}

}  // namespace
