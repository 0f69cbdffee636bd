/*
 * Serializes small Bullet shapes in memory, damages chosen bytes and expects the checker to
 * accept, rebuild or refuse the result with an exact reason. FileBytes holds such a file: it walks
 * the chunk chain behind the 12-byte header, finds a chunk by its struct's index and copies
 * structs out and back in. meshFile and compoundFile make the valid starting files, and the tests
 * change them before passing the bytes to check. Accepted files are walked again or loaded by
 * Bullet's own importer, to show what the rebuild kept.
 */
#include "mesh/BulletFileCheck.h"

#include "BulletTestFiles.h"
#include "ReaderTestFiles.h"
#include "mesh/ModelFileLoader.h"
#include "mesh/btTriangleMeshEx.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletWorldImporter/btBulletWorldImporter.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using readers_test::captureOutput;
using readers_test::serializeShape;
using readers_test::Tetrahedron;

namespace {

// A chunk's offset in the file together with a copy of its head. Changing the copy leaves the file
// as it was until it is written back at header. The offset goes stale once bytes before it are
// inserted or erased.
struct ChunkAt {
    size_t header;
    btChunk head;
    size_t data() const { return header + sizeof(btChunk); }
};

// A serialized file whose chunks can be found by struct name and edited.
struct FileBytes {
    std::vector<unsigned char> bytes;

    // Lists the chunks in file order, stepping by the head's size plus m_length. With a 24-byte
    // head and 64 bytes of data, the first chunk is at 12 and the second at 12 + 24 + 64 = 100.
    std::vector<ChunkAt> chunks() const {
        std::vector<ChunkAt> list;
        size_t at = 12;
        while (at + sizeof(btChunk) <= bytes.size()) {
            ChunkAt c;
            c.header = at;
            std::memcpy(&c.head, bytes.data() + at, sizeof(btChunk));
            list.push_back(c);
            // The chunk is listed before this test, so in a valid file chunks().back() is the type
            // catalogue. A negative length cast to size_t would wrap the offset, so the walk ends
            // there as well.
            if (c.head.m_chunkCode == BT_DNA_CODE || c.head.m_length < 0) break;
            at += sizeof(btChunk) + size_t(c.head.m_length);
        }
        return list;
    }
    ChunkAt chunkOf(const char* structName, int k = 0) const {
        const int index = bulletStructIndex(structName);
        // k-- runs only for a chunk whose struct index matches, so k counts matches from zero: k =
        // 1 passes over the first match and returns the second.
        for (const ChunkAt& c : chunks())
            if (c.head.m_dna_nr == index && k-- == 0) return c;
        // This records a failure without ending the test, so a value still has to be returned.
        ADD_FAILURE() << "no chunk of " << structName;
        return ChunkAt{0, btChunk()};
    }
    // Copies with memcpy because the bytes need not be aligned for T: behind a 12-byte header and
    // a 24-byte head the first data starts at 36, which is no multiple of 8. The caller must keep
    // at + sizeof(T) within the file, here and in set.
    template <class T>
    T get(size_t at) const {
        T v;
        std::memcpy(&v, bytes.data() + at, sizeof(T));
        return v;
    }
    template <class T>
    void set(size_t at, const T& v) {
        std::memcpy(bytes.data() + at, &v, sizeof(T));
    }
    // Edits the struct of type T at the start of the k-th chunk of that type.
    template <class T>
    void edit(const char* structName, const std::function<void(T&)>& change, int k = 0) {
        // Only one struct is changed even where the chunk holds an array, so editing
        // btIntIndexData touches just the first of the twelve indices. T may also be the leading
        // member of the named struct, as when btCollisionShapeData is edited inside a mesh shape.
        const size_t at = chunkOf(structName, k).data();
        T value = get<T>(at);
        change(value);
        set(at, value);
    }
    // Rewrites the head alone. The data behind it neither moves nor changes size, so a new
    // m_length puts the head at odds with the bytes that follow.
    void editHead(const char* structName, const std::function<void(btChunk&)>& change) {
        ChunkAt c = chunkOf(structName);
        change(c.head);
        set(c.header, c.head);
    }
};

// One triangle mesh shape with its bounding volume tree, which the serializer stores along with
// the mesh. The shape only refers to the mesh interface, and that to the arrays in tetra, so they
// are declared in this order and destroyed in reverse. The returned bytes are a copy and outlive
// all three.
FileBytes meshFile() {
    Tetrahedron tetra;
    auto interface = tetra.meshInterface();
    btBvhTriangleMeshShape shape(interface.get(), true);
    return FileBytes{serializeShape(&shape)};
}

// A compound with two children, the mesh first and the box second. Tests that edit the first
// child's entry or step to the second one rely on this order.
FileBytes compoundFile() {
    Tetrahedron tetra;
    auto interface = tetra.meshInterface();
    btBvhTriangleMeshShape mesh(interface.get(), true);
    btBoxShape box(btVector3(1, 2, 3));
    btCompoundShape compound;
    compound.addChildShape(btTransform::getIdentity(), &mesh);
    compound.addChildShape(btTransform::getIdentity(), &box);
    return FileBytes{serializeShape(&compound)};
}

// The checker gets the exact byte count, so a shortened vector stands for a truncated file.
btBulletFileCheckResult check(const FileBytes& f) { return checkBulletFile(f.bytes.data(), f.bytes.size()); }

TEST(BulletFileCheck, WellFormedFileIsRebuiltWithoutUnneededChunks) {
    const FileBytes original = meshFile();
    const btBulletFileCheckResult result = check(original);
    ASSERT_EQ(result.verdict, btBulletFileVerdict::ok) << result.problem;
    // The rebuilt buffer is 16 bytes longer than the file in it. That is why the code below copies
    // and imports only result.size bytes.
    ASSERT_EQ(result.rebuilt.size(), size_t(result.size) + 16);

    FileBytes rebuilt{std::vector<unsigned char>(result.rebuilt.begin(), result.rebuilt.begin() + result.size)};
    std::vector<int> kinds;
    // The struct indices show both which chunks remain and their order: vertices come before
    // indices. The catalogue is no struct listed in itself, hence the -1 at the end.
    for (const ChunkAt& c : rebuilt.chunks()) kinds.push_back(c.head.m_dna_nr);
    // The shape, its mesh part, indices and vertices, then the catalogue: no
    // stored BVH any more.
    EXPECT_EQ(kinds, (std::vector<int>{bulletStructIndex("btTriangleMeshShapeData"), bulletStructIndex("btMeshPartData"),
                                       bulletStructIndex("btVector3FloatData"), bulletStructIndex("btIntIndexData"), -1}));
    const btTriangleMeshShapeData shape = rebuilt.get<btTriangleMeshShapeData>(rebuilt.chunks()[0].data());
    // A pointer to a chunk that was left out would match nothing when the importer resolves it, so
    // it must be null.
    EXPECT_EQ(shape.m_quantizedFloatBvh, nullptr);
    EXPECT_EQ(shape.m_triangleInfoMap, nullptr);
    EXPECT_EQ(shape.m_collisionShapeData.m_name, nullptr);

    // No dynamics world is needed to create shapes. The importer owns what it creates, and
    // deleteAllData at the end frees it.
    btBulletWorldImporter importer(nullptr);
    ASSERT_TRUE(importer.loadFileFromMemory(const_cast<char*>(result.rebuilt.data()), result.size));
    ASSERT_EQ(importer.getNumCollisionShapes(), 1);
    EXPECT_EQ(importer.getCollisionShapeByIndex(0)->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
    importer.deleteAllData();
}

// Guards against the input's version digits reaching the parser, which
// treats some old versions' files specially.
TEST(BulletFileCheck, RebuiltFileCarriesThisBuildsHeader) {
    // The header's last three bytes, at offsets 9 to 11, are the version digits. Other digits
    // alone do not make the checker refuse the file, but the rebuilt header must equal the one
    // saved here before the change.
    FileBytes f = meshFile();
    const std::string own(f.bytes.begin(), f.bytes.begin() + 12);
    std::memcpy(f.bytes.data() + 9, "276", 3);
    const btBulletFileCheckResult result = check(f);
    ASSERT_EQ(result.verdict, btBulletFileVerdict::ok) << result.problem;
    EXPECT_EQ(std::string(result.rebuilt.begin(), result.rebuilt.begin() + 12), own);
}

TEST(BulletFileCheck, ChildShapesAreReachedOnlyThroughTheirCompound) {
    const btBulletFileCheckResult result = check(compoundFile());
    ASSERT_EQ(result.verdict, btBulletFileVerdict::ok) << result.problem;
    FileBytes rebuilt{std::vector<unsigned char>(result.rebuilt.begin(), result.rebuilt.begin() + result.size)};
    // Counts the chunks marked as shapes. The importer creates a shape for each of these and
    // follows a compound to its children, so a child still marked would be imported a second time.
    int shapes = 0;
    for (const ChunkAt& c : rebuilt.chunks()) shapes += c.head.m_chunkCode == BT_SHAPE_CODE;
    EXPECT_EQ(shapes, 1);
    btBulletWorldImporter importer(nullptr);
    ASSERT_TRUE(importer.loadFileFromMemory(const_cast<char*>(result.rebuilt.data()), result.size));
    // One compound plus its mesh and box. The compound is created before its children, which puts
    // it at index 0.
    ASSERT_EQ(importer.getNumCollisionShapes(), 3);
    btCollisionShape* compound = importer.getCollisionShapeByIndex(0);
    ASSERT_EQ(compound->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    EXPECT_EQ(static_cast<btCompoundShape*>(compound)->getNumChildShapes(), 2);
    importer.deleteAllData();
}

TEST(BulletFileCheck, FileWithoutShapes) {
    FileBytes f = meshFile();
    // chunks() returns copies of the heads, so the file can be changed while the list is walked.
    for (const ChunkAt& c : f.chunks())
        if (c.head.m_chunkCode == BT_SHAPE_CODE) {
            btChunk head = c.head;
            // The data stays in place and only the marking changes, leaving a well-formed file
            // with nothing to import. That has a verdict of its own, apart from malformed.
            head.m_chunkCode = BT_ARRAY_CODE;
            f.set(c.header, head);
        }
    EXPECT_EQ(check(f).verdict, btBulletFileVerdict::noShape);
}

// One damaged file: what labels the case in failure output, make builds the bytes anew, and
// problem is the full text the checker must report.
struct BadCase {
    const char* what;
    std::function<FileBytes()> make;
    const char* problem;
};

// Each case guards against one way a malformed or truncated file would make
// Bullet's parser or importer read out of bounds, loop or crash.
TEST(BulletFileCheck, MalformedFilesAreRefused) {
    // Apart from the empty file, each case starts from a fresh valid file and changes one thing,
    // so the reported problem can be traced to that change.
    const BadCase cases[] = {
        {"empty", [] { return FileBytes{}; }, "too short for a Bullet file"},
        {"header only", [] { FileBytes f = meshFile(); f.bytes.resize(12); return f; },
         "truncated: no type catalogue"},
        {"wrong magic", [] { FileBytes f = meshFile(); f.bytes[0] = 'b'; return f; }, "not a Bullet file"},
        {"precision mark", [] { FileBytes f = meshFile(); f.bytes[6] = 'x'; return f; }, "not a Bullet file"},
        {"pointer size", [] { FileBytes f = meshFile(); f.bytes[7] = sizeof(void*) == 8 ? '_' : '-'; return f; },
         "written for another pointer size"},
        {"byte order", [] { FileBytes f = meshFile(); f.bytes[8] = 'V'; return f; }, "written for another byte order"},
        {"version digits", [] { FileBytes f = meshFile(); f.bytes[10] = 'x'; return f; }, "not a Bullet file"},
        {"cut in a chunk", [] { FileBytes f = meshFile(); f.bytes.resize(150); return f; }, "truncated chunk"},
        {"cut in the catalogue", [] { FileBytes f = meshFile(); f.bytes.pop_back(); return f; }, "truncated chunk"},
        {"negative length",
         [] {
             FileBytes f = meshFile();
             // Adding this length to the offset would lead a reader backwards through the file.
             f.editHead("btMeshPartData", [](btChunk& h) { h.m_length = -8; });
             return f;
         },
         "a chunk with a negative length"},
        {"huge length",
         [] {
             FileBytes f = meshFile();
             // The largest 32-bit length, far beyond the end of this small file.
             f.editHead("btMeshPartData", [](btChunk& h) { h.m_length = 0x7fffffff; });
             return f;
         },
         "truncated chunk"},
        {"foreign catalogue",
         [] {
             FileBytes f = meshFile();
             // Flips one bit inside the catalogue, the last chunk. Lengths and heads still agree,
             // so only a comparison of the contents can notice it.
             f.bytes[f.chunks().back().data() + 100] ^= 1;
             return f;
         },
         "its type catalogue is not this Bullet build's (another version?)"},
        {"duplicate address",
         [] {
             FileBytes f = meshFile();
             void* shapePtr = f.chunks()[0].head.m_oldPtr;
             // Pointers in the file are resolved by matching m_oldPtr. With the shape's value on
             // the mesh part too, one pointer would have two possible targets.
             f.editHead("btMeshPartData", [&](btChunk& h) { h.m_oldPtr = shapePtr; });
             return f;
         },
         "two chunks with one address"},
        {"too many vertices",
         [] {
             FileBytes f = meshFile();
             // The vertex chunk holds 4 entries, so a count of 5 would read one entry past it.
             f.edit<btMeshPartData>("btMeshPartData", [](btMeshPartData& p) { p.m_numVertices = 5; });
             return f;
         },
         "an array shorter than its count"},
        {"too many triangles",
         [] {
             FileBytes f = meshFile();
             // Five triangles need 5 * 3 = 15 indices, and the array holds 12.
             f.edit<btMeshPartData>("btMeshPartData", [](btMeshPartData& p) { p.m_numTriangles = 5; });
             return f;
         },
         "an array shorter than its count"},
        {"negative triangle count",
         [] {
             FileBytes f = meshFile();
             f.edit<btMeshPartData>("btMeshPartData", [](btMeshPartData& p) { p.m_numTriangles = -1; });
             return f;
         },
         "a mesh part with a negative count"},
        {"index beyond the vertices",
         [] {
             FileBytes f = meshFile();
             // With 4 vertices the valid indices are 0 to 3, so 4 is the first one out of range.
             f.edit<btIntIndexData>("btIntIndexData", [](btIntIndexData& i) { i.m_value = 4; });
             return f;
         },
         "a triangle index beyond the vertices"},
        {"negative index",
         [] {
             FileBytes f = meshFile();
             f.edit<btIntIndexData>("btIntIndexData", [](btIntIndexData& i) { i.m_value = -7; });
             return f;
         },
         "a triangle index beyond the vertices"},
        {"vertex not a number",
         [] {
             FileBytes f = meshFile();
             f.edit<btVector3FloatData>("btVector3FloatData",
                                        [](btVector3FloatData& v) { v.m_floats[1] = std::numeric_limits<float>::quiet_NaN(); });
             return f;
         },
         "a vertex that is not a number"},
        {"vertices missing",
         [] {
             FileBytes f = meshFile();
             // The count stays at 4 while the array is gone.
             f.edit<btMeshPartData>("btMeshPartData", [](btMeshPartData& p) { p.m_vertices3f = nullptr; });
             return f;
         },
         "a mesh part without its vertices"},
        {"indices missing",
         [] {
             FileBytes f = meshFile();
             f.edit<btMeshPartData>("btMeshPartData", [](btMeshPartData& p) { p.m_indices32 = nullptr; });
             return f;
         },
         "a mesh part without its triangles"},
        {"dangling vertex pointer",
         [] {
             FileBytes f = meshFile();
             f.edit<btMeshPartData>("btMeshPartData", [](btMeshPartData& p) {
                 // No chunk was saved under this value, so the pointer cannot be resolved.
                 p.m_vertices3f = reinterpret_cast<btVector3FloatData*>(uintptr_t(0x1234));
             });
             return f;
         },
         "a pointer to missing data"},
        {"vertices read as indices",
         [] {
             FileBytes f = meshFile();
             f.edit<btMeshPartData>("btMeshPartData", [](btMeshPartData& p) {
                 // Both pointers now lead to the vertex chunk. It exists, so the lookup succeeds,
                 // and the refusal has to come from comparing how the data is used.
                 p.m_indices32 = reinterpret_cast<btIntIndexData*>(p.m_vertices3f);
             });
             return f;
         },
         "one array used as two types"},
        {"mesh parts missing",
         [] {
             FileBytes f = meshFile();
             // The part count stays at 1 with no array behind it; the next case is the reverse, a
             // count of 0 with the array still there.
             f.edit<btTriangleMeshShapeData>("btTriangleMeshShapeData",
                                             [](btTriangleMeshShapeData& s) { s.m_meshInterface.m_meshPartsPtr = nullptr; });
             return f;
         },
         "a count without its array"},
        {"no mesh parts",
         [] {
             FileBytes f = meshFile();
             f.edit<btTriangleMeshShapeData>("btTriangleMeshShapeData",
                                             [](btTriangleMeshShapeData& s) { s.m_meshInterface.m_numMeshParts = 0; });
             return f;
         },
         "a mesh without triangles"},
        {"infinite scaling",
         [] {
             FileBytes f = meshFile();
             f.edit<btTriangleMeshShapeData>("btTriangleMeshShapeData", [](btTriangleMeshShapeData& s) {
                 s.m_meshInterface.m_scaling.m_floats[0] = std::numeric_limits<float>::infinity();
             });
             return f;
         },
         "a mesh with an invalid scaling"},
        {"unknown shape type",
         [] {
             FileBytes f = meshFile();
             f.edit<btCollisionShapeData>("btTriangleMeshShapeData",
                                          [](btCollisionShapeData& s) { s.m_shapeType = TERRAIN_SHAPE_PROXYTYPE; });
             return f;
         },
         "a shape type this reader does not import"},
        {"shape type against its data",
         [] {
             FileBytes f = meshFile();
             f.edit<btCollisionShapeData>("btTriangleMeshShapeData",
                                          [](btCollisionShapeData& s) { s.m_shapeType = COMPOUND_SHAPE_PROXYTYPE; });
             return f;
         },
         "shape data of the wrong type"},
        {"shape too short",
         [] {
             FileBytes f = meshFile();
             const ChunkAt c = f.chunkOf("btTriangleMeshShapeData");
             btChunk head = c.head;
             head.m_length = 8;
             f.set(c.header, head);
             // The surplus data is removed along with the change of length, so the later chunks
             // stay in step and the short shape is the only thing wrong. c.head still has the old
             // length, which marks the end of the range to erase.
             f.bytes.erase(f.bytes.begin() + long(c.data()) + 8, f.bytes.begin() + long(c.data()) + c.head.m_length);
             return f;
         },
         "a truncated shape"},
        {"compound child missing",
         [] {
             FileBytes f = compoundFile();
             f.edit<btCompoundShapeChildData>("btCompoundShapeChildData",
                                              [](btCompoundShapeChildData& c) { c.m_childShape = nullptr; });
             return f;
         },
         "a compound child without a shape"},
        {"compound holding itself",
         [] {
             FileBytes f = compoundFile();
             // The child pointer will name the compound's own chunk, so following children would
             // never end.
             void* self = f.chunkOf("btCompoundShapeData").head.m_oldPtr;
             f.edit<btCompoundShapeChildData>("btCompoundShapeChildData", [&](btCompoundShapeChildData& c) {
                 c.m_childShape = static_cast<btCollisionShapeData*>(self);
             });
             return f;
         },
         "a shape that contains itself"},
        {"too many children",
         [] {
             FileBytes f = compoundFile();
             f.edit<btCompoundShapeData>("btCompoundShapeData", [](btCompoundShapeData& c) { c.m_numChildShapes = 3; });
             return f;
         },
         "an array shorter than its count"},
        {"child is not a shape",
         [] {
             FileBytes f = compoundFile();
             // The second child names the first child's vertex array.
             void* vertices = f.chunkOf("btVector3FloatData").head.m_oldPtr;
             // edit reaches only the first entry of an array, so the second child is read and
             // written by its offset, one struct further on. The first child stays intact and
             // still uses the vertices as an array.
             const size_t second = f.chunkOf("btCompoundShapeChildData").data() + sizeof(btCompoundShapeChildData);
             btCompoundShapeChildData child = f.get<btCompoundShapeChildData>(second);
             child.m_childShape = static_cast<btCollisionShapeData*>(vertices);
             f.set(second, child);
             return f;
         },
         "array data used as a shape"},
    };
    // The checks in the loop are non-fatal, so one failing case does not hide those after it. A
    // refused file must also leave no rebuilt bytes that could be loaded by mistake.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FileBytes f = c.make();
        const btBulletFileCheckResult result = check(f);
        EXPECT_EQ(result.verdict, btBulletFileVerdict::malformed);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_TRUE(result.rebuilt.empty());
    }
}

TEST(BulletFileCheck, ShapesNestedTooDeeply) {
    btBoxShape box(btVector3(1, 1, 1));
    // A compound keeps plain pointers to its children, so the chain owns the 40 compounds until
    // the outermost one has been serialized.
    std::vector<std::unique_ptr<btCompoundShape>> chain;
    btCollisionShape* inner = &box;
    for (int i = 0; i < 40; ++i) {
        chain.emplace_back(new btCompoundShape());
        chain.back()->addChildShape(btTransform::getIdentity(), inner);
        // Each new compound wraps the one before it, and after the loop inner is the outermost. No
        // shape contains itself here, so depth is the only ground for refusal.
        inner = chain.back().get();
    }
    FileBytes f{serializeShape(inner)};
    const btBulletFileCheckResult result = check(f);
    EXPECT_EQ(result.verdict, btBulletFileVerdict::malformed);
    EXPECT_EQ(result.problem, "shapes nested too deeply");
}

TEST(BulletFileCheck, PrimitiveShapesAreChecked) {
    // Each of the three shapes is first accepted unedited, which ties the later problem to the
    // edit.
    btCapsuleShape capsule(1, 2);
    FileBytes f{serializeShape(&capsule)};
    EXPECT_EQ(check(f).verdict, btBulletFileVerdict::ok);
    // The axis is an index into x, y and z, so only 0 to 2 are usable.
    f.edit<btCapsuleShapeData>("btCapsuleShapeData", [](btCapsuleShapeData& c) { c.m_upAxis = 7; });
    EXPECT_EQ(check(f).problem, "a capsule without an axis");

    btVector3 positions[2] = {btVector3(0, 0, 0), btVector3(1, 0, 0)};
    btScalar radii[2] = {1, 2};
    btMultiSphereShape spheres(positions, radii, 2);
    FileBytes m{serializeShape(&spheres)};
    EXPECT_EQ(check(m).verdict, btBulletFileVerdict::ok);
    m.edit<btMultiSphereShapeData>("btMultiSphereShapeData",
                                   [](btMultiSphereShapeData& s) { s.m_localPositionArraySize = 0; });
    EXPECT_EQ(check(m).problem, "a multi-sphere without spheres");

    Tetrahedron tetra;
    // Four points, 16 bytes apart: each takes four floats of verts.
    btConvexHullShape hull(tetra.verts, 4, 16);
    FileBytes h{serializeShape(&hull)};
    EXPECT_EQ(check(h).verdict, btBulletFileVerdict::ok);
    // The point count is left at 4, so an importer would go on to read through the null pointer.
    h.edit<btConvexHullShapeData>("btConvexHullShapeData",
                                  [](btConvexHullShapeData& s) { s.m_unscaledPointsFloatPtr = nullptr; });
    EXPECT_EQ(check(h).problem, "a convex hull without its points");
}

// The library finds its catalogue by searching for markers; a vertex whose
// bytes spell one must not reach it.
TEST(BulletFileCheck, DataSpellingABlockMarkerIsRefused) {
    FileBytes f = meshFile();
    float rend;
    // The four letters are copied as raw bytes. On a little-endian machine they form a finite
    // float of about 825, so the test for vertices that are not numbers lets them through and the
    // marker has to be looked for separately.
    std::memcpy(&rend, "REND", 4);
    f.edit<btVector3FloatData>("btVector3FloatData", [&](btVector3FloatData& v) { v.m_floats[0] = rend; });
    EXPECT_EQ(check(f).problem, "data that reads as a block marker");
}

TEST(BulletFileCheck, MalformedFileMessageNamesTheFile) {
    FileBytes f = meshFile();
    f.edit<btIntIndexData>("btIntIndexData", [](btIntIndexData& i) { i.m_value = 9; });
    btBulletWorldImporter* importer = nullptr;
    const std::string output = captureOutput([&] {
        // On refusal the caller gets neither a shape nor an importer to free. The message repeats
        // the path as passed in, capitals included, and index 9 is out of range for 4 vertices.
        EXPECT_EQ(importFirstCollisionShape(f.bytes.data(), f.bytes.size(), "dir/model.BCS", &importer), nullptr);
    });
    EXPECT_EQ(importer, nullptr);
    EXPECT_EQ(output, ".bcs parsing error. \"dir/model.BCS\": a triangle index beyond the vertices.\n");
}

}  // namespace
