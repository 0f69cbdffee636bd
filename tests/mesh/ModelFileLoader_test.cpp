/*
 * Loads meshes by file name and from Bullet shapes in memory, and compares the resulting sub-parts
 * with the geometry that went in. Text models are written as they stand; Bullet files are made by
 * serializing a live shape, so the expected values come from the same geometry that was saved.
 * loadFirstCollisionShape hands out a shape that lives until releaseLoadedCollisionShapes, so a
 * test reads the shape before that call. Some tests put a box into the mesh first, which shows
 * whether sub-part numbers count from the start of the whole mesh and whether earlier parts
 * survive.
 */
#include "mesh/ModelFileLoader.h"

#include "BulletTestFiles.h"
#include "ReaderTestFiles.h"
#include "mesh/btTriangleMeshEx.h"
#include "support/PhysicsWorld.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

using readers_test::captureOutput;
using readers_test::scratchDirectory;
using readers_test::serializeShape;
using readers_test::Tetrahedron;
using readers_test::toVector;
using readers_test::writeFile;

namespace {

// Building the string from a range of bytes keeps the zero bytes a binary file contains; a plain
// character pointer would end at the first of them.
std::string writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    return writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// Midpoint of the bounding box, not the mean of the vertices: x values 0, 4 and 4 give 2. With no
// vertices the two start values cancel out and the result is the origin.
btVector3 centerOf(const btAlignedObjectArray<btVector3>& verts) {
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (int i = 0; i < verts.size(); ++i) {
        lo.setMin(verts[i]);
        hi.setMax(verts[i]);
    }
    return (lo + hi) * 0.5f;
}

TEST(ModelFileLoader, DispatchByExtension) {
    const std::string dir = scratchDirectory();
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string off = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    // The texts describe the same single triangle and only the names vary: letter case is ignored,
    // and in a name with two dots the last one decides.
    struct Case {
        const char* name;
        const std::string* content;
    } cases[] = {
        {"a.obj", &obj}, {"b.OBJ", &obj}, {"c.Obj", &obj}, {"d.off", &off}, {"e.OFF", &off}, {"f.Off", &off},
        {"dotted.name.obj", &obj},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFile(dir + c.name, *c.content);
        btTriangleMeshEx mesh;
        EXPECT_EQ(captureOutput([&] { EXPECT_TRUE(mesh.loadFromFile(path.c_str())); }), "");
        ASSERT_EQ(mesh.meshSubParts.size(), 1);
        EXPECT_EQ(mesh.meshSubParts[0].inds.size(), 3);
    }
}

TEST(ModelFileLoader, UnsupportedFormats) {
    // The format in the message runs from the last dot to the end in lower case, so model.PLY
    // gives .ply, a name ending in a dot gives just the dot, and a name without one gives nothing.
    // The test creates none of these files: the name alone is enough for the refusal.
    struct Case {
        const char* path;
        const char* format;
    } cases[] = {{"Media/model", ""}, {"model.stl", ".stl"}, {"model.PLY", ".ply"}, {"model.", "."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        btTriangleMeshEx mesh;
        const std::string output = captureOutput([&] { EXPECT_FALSE(mesh.loadFromFile(c.path)); });
        EXPECT_EQ(output, std::string("Error while trying to load file: ") + c.path + "\n. Format " + c.format +
                              " is not supported.\n");
        EXPECT_EQ(mesh.meshSubParts.size(), 0);
    }
}

TEST(ModelFileLoader, ZUpFlagReachesTheReaders) {
    // A vertex without a face is enough for loadFromFile. Z-up input turns (x, y, z) into (x, z,
    // -y), so (1, 2, 3) must arrive as (1, 3, -2); a flag lost on the way to the reader would
    // leave it unchanged.
    const std::string path = writeFile(scratchDirectory() + "up.obj", "v 1 2 3\n");
    btTriangleMeshEx mesh;
    ASSERT_TRUE(mesh.loadFromFile(path.c_str(), true));
    EXPECT_NEAR_VEC(mesh.meshSubParts[0].verts[0], btVector3(1, 3, -2), 1e-6f);
}

TEST(ModelFileLoader, BulletFileWithAScaledTriangleMesh) {
    Tetrahedron tetra;
    // The Bullet shape keeps a pointer to this interface and does not own it, so the interface is
    // declared first and destroyed after the shape. The same order matters in the tests below.
    auto interface = tetra.meshInterface();
    btBvhTriangleMeshShape shape(interface.get(), true);
    shape.setLocalScaling(btVector3(2, 2, 2));
    const std::string path = writeBytes(scratchDirectory() + "mesh.bullet", serializeShape(&shape));

    btTriangleMeshEx mesh;
    EXPECT_EQ(captureOutput([&] { EXPECT_TRUE(mesh.loadFromFile(path.c_str())); }), "");
    ASSERT_EQ(mesh.meshSubParts.size(), 1);
    const btMeshSubPart& part = mesh.meshSubParts[0];
    ASSERT_EQ(part.verts.size(), 4);
    // Source vertices are four scalars apart, hence 4 * i. The shape's scaling is worked into the
    // copied vertices: the tip (0, 0, 1) must arrive as (0, 0, 2).
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR_VEC(part.verts[i], 2 * btVector3(tetra.verts[4 * i], tetra.verts[4 * i + 1], tetra.verts[4 * i + 2]),
                        1e-6f);
    EXPECT_EQ(toVector(part.inds), std::vector<int>(tetra.inds, tetra.inds + 12));
    EXPECT_EQ(part.vertsSubmesh, 0);
    EXPECT_EQ(part.texcoordsSubmesh, 0);
    EXPECT_TRUE(mesh.meshInterfaceDirty);
}

// Guards against taking the inner mesh of a btScaledBvhTriangleMeshShape
// (Bullet creates it first) for the file's shape, which loses the scaling.
TEST(ModelFileLoader, BulletFileWithAScaledBvhTriangleMeshShape) {
    Tetrahedron tetra;
    auto interface = tetra.meshInterface();
    btBvhTriangleMeshShape inner(interface.get(), true);
    btScaledBvhTriangleMeshShape scaled(&inner, btVector3(3, 1, 2));
    const std::string path = writeBytes(scratchDirectory() + "scaled.bullet", serializeShape(&scaled));

    btCollisionShape* shape = loadFirstCollisionShape(path.c_str());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getShapeType(), SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE);
    releaseLoadedCollisionShapes();

    btTriangleMeshEx mesh;
    ASSERT_TRUE(mesh.loadFromFile(path.c_str()));
    // Different factors on each axis would reveal swapped axes: (0, 0, 1) times (3, 1, 2) is (0,
    // 0, 2), and (1, -1, -1) becomes (3, -1, -2).
    EXPECT_NEAR_VEC(mesh.meshSubParts[0].verts[3], btVector3(0, 0, 2), 1e-6f);
    EXPECT_NEAR_VEC(mesh.meshSubParts[0].verts[1], btVector3(3, -1, -2), 1e-6f);
}

// Bullet passes a compound's scaling on to the children present at the time, multiplying both
// their scaling and their offset, so the child has to be added first. Here the child ends up
// scaled by (2, 1, 1) at (2, 0, 0). The compound does not own its children: the caller deletes the
// shape returned through scaled.
btCompoundShape* compoundWithScaledMeshChild(btBvhTriangleMeshShape& inner, btScaledBvhTriangleMeshShape*& scaled,
                                             btCompoundShape& compound) {
    scaled = new btScaledBvhTriangleMeshShape(&inner, btVector3(1, 1, 1));
    btTransform offset;
    offset.setIdentity();
    offset.setOrigin(btVector3(1, 0, 0));
    compound.addChildShape(offset, scaled);
    compound.setLocalScaling(btVector3(2, 1, 1));
    return &compound;
}

// The compound's scaling is already in its children: applying it again
// would place the mesh around (4, 0, 0), twice as wide.
TEST(ModelFileLoader, CompoundWhoseFirstChildIsAScaledMesh) {
    Tetrahedron tetra;
    auto interface = tetra.meshInterface();
    btBvhTriangleMeshShape inner(interface.get(), true);
    btScaledBvhTriangleMeshShape* scaled = nullptr;
    btCompoundShape compound;
    compoundWithScaledMeshChild(inner, scaled, compound);

    btTriangleMeshEx inMemory;
    ASSERT_TRUE(inMemory.addCollisionShape(&compound));
    // The tetrahedron spans x from -1 to 1. Scaled by 2 and moved by 2 it spans 0 to 4, so its
    // centre is at 2 and the corner (-1, -1, -1) lands on x = 0.
    EXPECT_NEAR_VEC(centerOf(inMemory.meshSubParts[0].verts), btVector3(2, 0, -0.0f), 1e-5f);
    EXPECT_NEAR_VEC(inMemory.meshSubParts[0].verts[0], btVector3(0, -1, -1), 1e-5f);

    const std::string path = writeBytes(scratchDirectory() + "compound.bullet", serializeShape(&compound));
    btTriangleMeshEx fromFile;
    ASSERT_TRUE(fromFile.loadFromFile(path.c_str()));
    ASSERT_EQ(fromFile.meshSubParts.size(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR_VEC(fromFile.meshSubParts[0].verts[i], inMemory.meshSubParts[0].verts[i], 1e-5f);
    delete scaled;
}

TEST(ModelFileLoader, CompoundChildTransformAndZUp) {
    Tetrahedron tetra;
    auto interface = tetra.meshInterface();
    btBvhTriangleMeshShape inner(interface.get(), true);
    btCompoundShape compound;
    // A transform turns first and then shifts, so the offset of 5 is not turned itself. The change
    // from z-up comes last and acts on the placed vertex.
    btTransform t(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(0, 5, 0));
    compound.addChildShape(t, &inner);
    btTriangleMeshEx mesh;
    ASSERT_TRUE(mesh.addCollisionShape(&compound, true));
    // (0, 0, 1) stays on the z axis, is moved to (0, 5, 1), then z-up gives (0, 1, -5).
    EXPECT_NEAR_VEC(mesh.meshSubParts[0].verts[3], btVector3(0, 1, -5), 1e-5f);
    // (1, -1, -1) turns a quarter around z to (1, 1, -1), moves to (1, 6, -1): (1, -1, -6).
    EXPECT_NEAR_VEC(mesh.meshSubParts[0].verts[1], btVector3(1, -1, -6), 1e-5f);
}

TEST(ModelFileLoader, ShapesWithoutATriangleMesh) {
    btBoxShape box(btVector3(1, 1, 1));
    btCompoundShape empty;
    btCompoundShape boxFirst;
    boxFirst.addChildShape(btTransform::getIdentity(), &box);
    btCollisionShape* shapes[] = {&box, &empty, &boxFirst};
    for (btCollisionShape* shape : shapes) {
        SCOPED_TRACE(shape->getName());
        btTriangleMeshEx mesh;
        EXPECT_FALSE(mesh.addCollisionShape(shape));
        EXPECT_EQ(mesh.meshSubParts.size(), 0);
    }
    btTriangleMeshEx mesh;
    EXPECT_FALSE(mesh.addCollisionShape(nullptr));
}

// A ".bcs" file as the convex decomposition writes it: a compound of hulls.
TEST(ModelFileLoader, BcsFileOfConvexHullsHasNoTriangleMesh) {
    Tetrahedron tetra;
    btConvexHullShape hull(tetra.verts, 4, 16);
    btCompoundShape compound;
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(0, 1, 0));
    compound.addChildShape(at, &hull);
    const std::string path = writeBytes(scratchDirectory() + "hulls.bcs", serializeShape(&compound));

    btCollisionShape* shape = loadFirstCollisionShape(path.c_str());
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    btCompoundShape* loaded = static_cast<btCompoundShape*>(shape);
    ASSERT_EQ(loaded->getNumChildShapes(), 1);
    EXPECT_EQ(loaded->getChildShape(0)->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    EXPECT_EQ(static_cast<btConvexHullShape*>(loaded->getChildShape(0))->getNumPoints(), 4);
    EXPECT_NEAR_VEC(loaded->getChildTransform(0).getOrigin(), btVector3(0, 1, 0), 1e-6f);
    releaseLoadedCollisionShapes();

    // The file can be read and holds a shape, so there is no message: false means only that the
    // shape has no triangle mesh.
    btTriangleMeshEx mesh;
    EXPECT_EQ(captureOutput([&] { EXPECT_FALSE(mesh.loadFromFile(path.c_str())); }), "");
    EXPECT_EQ(mesh.meshSubParts.size(), 0);
}

TEST(ModelFileLoader, MissingBulletFileFailsQuietly) {
    // A missing file is told from a damaged one by silence: the two tests below expect a printed
    // reason.
    btTriangleMeshEx mesh;
    EXPECT_EQ(captureOutput([&] { EXPECT_FALSE(mesh.loadFromFile("/nonexistent/world.bullet")); }), "");
    EXPECT_EQ(loadFirstCollisionShape("/nonexistent/world.bullet"), nullptr);
}

TEST(ModelFileLoader, TruncatedBulletFileFailsWithAMessage) {
    Tetrahedron tetra;
    auto interface = tetra.meshInterface();
    btBvhTriangleMeshShape shape(interface.get(), true);
    std::vector<unsigned char> bytes = serializeShape(&shape);
    // Half the bytes still include the whole header, so the check gets as far as a chunk that
    // claims more bytes than are left.
    bytes.resize(bytes.size() / 2);
    const std::string path = writeBytes(scratchDirectory() + "cut.bullet", bytes);
    btTriangleMeshEx mesh;
    const std::string output = captureOutput([&] { EXPECT_FALSE(mesh.loadFromFile(path.c_str())); });
    EXPECT_EQ(output, ".bullet parsing error. \"" + path + "\": truncated chunk.\n");
    EXPECT_EQ(mesh.meshSubParts.size(), 0);
}

TEST(ModelFileLoader, EmptyOrUnreadableBulletFilesFailWithAMessage) {
    const std::string dir = scratchDirectory();
    const std::string empty = writeFile(dir + "empty.bullet", "");
    const std::string folder = dir + "folder.bcs";
    mkdir(folder.c_str(), 0700);
    btTriangleMeshEx mesh;
    EXPECT_EQ(captureOutput([&] { EXPECT_FALSE(mesh.loadFromFile(empty.c_str())); }),
              ".bullet parsing error. \"" + empty + "\": too short for a Bullet file.\n");
    EXPECT_EQ(captureOutput([&] { EXPECT_FALSE(mesh.loadFromFile(folder.c_str())); }),
              ".bcs parsing error. \"" + folder + "\": is a directory, not a file.\n");
    EXPECT_EQ(mesh.meshSubParts.size(), 0);
}

TEST(ModelFileLoader, GImpactMesh) {
    Tetrahedron tetra;
    auto interface = tetra.meshInterface(PHY_SHORT);
    btGImpactMeshShape gimpact(interface.get());
    gimpact.setLocalScaling(btVector3(1, 2, 3));
    gimpact.updateBound();

    btTriangleMeshEx inMemory;
    ASSERT_TRUE(inMemory.addCollisionShape(&gimpact));
    EXPECT_NEAR_VEC(inMemory.meshSubParts[0].verts[3], btVector3(0, 0, 3), 1e-6f);
    EXPECT_EQ(toVector(inMemory.meshSubParts[0].inds), std::vector<int>(tetra.inds, tetra.inds + 12));

    // This Bullet build's importer makes no GImpact shapes: the file passes
    // the check, holds no shape the importer reads, and fails quietly.
    const std::string path = writeBytes(scratchDirectory() + "gimpact.bullet", serializeShape(&gimpact));
    btTriangleMeshEx fromFile;
    EXPECT_EQ(captureOutput([&] { EXPECT_FALSE(fromFile.loadFromFile(path.c_str())); }), "");
    EXPECT_EQ(fromFile.meshSubParts.size(), 0);
}

TEST(ModelFileLoader, UcharIndicesGiveVerticesWithoutTriangles) {
    Tetrahedron tetra;
    auto interface = tetra.meshInterface(PHY_UCHAR);
    btTriangleMeshEx inMemory;
    // Byte indices are not copied, yet the call succeeds: the part has its four vertices and no
    // triangle. A caller that needs triangles has to look at inds and not only at the result.
    ASSERT_TRUE(inMemory.addStridingMeshInterface(interface.get()));
    EXPECT_EQ(inMemory.meshSubParts[0].verts.size(), 4);
    EXPECT_EQ(inMemory.meshSubParts[0].inds.size(), 0);

    btBvhTriangleMeshShape shape(interface.get(), true);
    const std::string path = writeBytes(scratchDirectory() + "uchar.bullet", serializeShape(&shape));
    btTriangleMeshEx fromFile;
    ASSERT_TRUE(fromFile.loadFromFile(path.c_str()));
    EXPECT_EQ(fromFile.meshSubParts[0].verts.size(), 4);
    EXPECT_EQ(fromFile.meshSubParts[0].inds.size(), 0);
}

TEST(ModelFileLoader, SharedVertexArraysAreCopiedOnce) {
    Tetrahedron tetra;
    btTriangleIndexVertexArray interface;
    interface.addIndexedMesh(tetra.indexedMesh());
    // Uses the same vertex array as the first mesh but starts at index 6, which is the third
    // triangle, and takes two triangles.
    btIndexedMesh second = tetra.indexedMesh();
    second.m_numTriangles = 2;
    second.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(tetra.inds + 6);
    interface.addIndexedMesh(second);

    btTriangleMeshEx mesh;
    mesh.addBox(btVector3(1, 1, 1));
    ASSERT_TRUE(mesh.addStridingMeshInterface(&interface));
    ASSERT_EQ(mesh.meshSubParts.size(), 3);
    EXPECT_EQ(mesh.meshSubParts[1].verts.size(), 4);
    EXPECT_EQ(mesh.meshSubParts[1].vertsSubmesh, 1);
    // The second part holds no vertices of its own and points at part 1. Its indices are copied
    // without an offset, because they count within the shared array.
    EXPECT_EQ(mesh.meshSubParts[2].verts.size(), 0);
    EXPECT_EQ(mesh.meshSubParts[2].vertsSubmesh, 1);
    EXPECT_EQ(mesh.meshSubParts[2].texcoordsSubmesh, 1);
    EXPECT_EQ(toVector(mesh.meshSubParts[2].inds), (std::vector<int>{1, 2, 3, 2, 0, 3}));

    // The physics view of the copy sees the shared vertices.
    btTriangleIndexVertexArray* view = mesh.getMeshInterface();
    ASSERT_EQ(view->getNumSubParts(), 3);
    EXPECT_EQ(view->getIndexedMeshArray()[2].m_numVertices, 4);
    EXPECT_EQ(view->getIndexedMeshArray()[2].m_numTriangles, 2);
}

TEST(ModelFileLoader, StridesTypesScalingAndTransform) {
    // Double vertices with a padded stride of 40 bytes, short indices.
    double verts[3 * 5] = {};
    const double positions[3][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) verts[5 * i + k] = positions[i][k];
    // A stride of 8 bytes is three shorts for one triangle and one to skip; 99 fills the gap and
    // must not turn up among the indices.
    unsigned short inds[4] = {2, 1, 0, 99};  // 8-byte index stride
    btIndexedMesh m;
    m.m_numTriangles = 1;
    m.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(inds);
    m.m_triangleIndexStride = 8;
    m.m_numVertices = 3;
    m.m_vertexBase = reinterpret_cast<const unsigned char*>(verts);
    m.m_vertexStride = 40;
    m.m_vertexType = PHY_DOUBLE;
    m.m_indexType = PHY_SHORT;
    btTriangleIndexVertexArray interface;
    // The index type has to be passed as well: addIndexedMesh overwrites m_indexType with its
    // second argument, which defaults to int.
    interface.addIndexedMesh(m, PHY_SHORT);

    const btVector3 scaling(2, 2, 2);
    const btTransform shift(btQuaternion::getIdentity(), btVector3(0, 0, 10));
    btTriangleMeshEx mesh;
    ASSERT_TRUE(mesh.addStridingMeshInterface(&interface, true, &scaling, &shift));
    const btMeshSubPart& part = mesh.meshSubParts[0];
    ASSERT_EQ(part.verts.size(), 3);
    // Scaling comes first, then the shift, then the change from z-up. Vertex 2 goes from (0, 0, 3)
    // to (0, 0, 6), (0, 0, 16) and (0, 16, 0); shifting before scaling would give 26 instead of
    // 16.
    EXPECT_NEAR_VEC(part.verts[0], btVector3(2, 10, 0), 1e-6f);
    EXPECT_NEAR_VEC(part.verts[1], btVector3(0, 10, -4), 1e-6f);
    EXPECT_NEAR_VEC(part.verts[2], btVector3(0, 16, 0), 1e-6f);
    EXPECT_FLOAT_EQ(part.verts[2].w(), 0.0f);
    EXPECT_EQ(toVector(part.inds), (std::vector<int>{2, 1, 0}));
}

// Guards against an in-memory mesh interface whose triangles reach past its
// vertices: the copy would carry them to every consumer.
TEST(ModelFileLoader, InterfaceTrianglesBeyondTheVerticesAreDropped) {
    Tetrahedron tetra;
    // Position 4 lies in triangle 1 and position 8 in triangle 2. The value 4 is one past the last
    // vertex and -1 is below the first, so both ends of the range are tested.
    tetra.inds[4] = 4;
    tetra.inds[8] = -1;
    auto interface = tetra.meshInterface();
    btTriangleMeshEx mesh;
    const std::string output = captureOutput([&] { EXPECT_TRUE(mesh.addStridingMeshInterface(interface.get())); });
    EXPECT_EQ(toVector(mesh.meshSubParts[0].inds), (std::vector<int>{0, 1, 2, 2, 0, 3}));
    EXPECT_EQ(output,
              "Mesh interface part 0: 2 triangles dropped, the first (1) has vertex index 4 out of range (4 vertices)\n");
}

TEST(ModelFileLoader, APartThatCannotBeCopiedRemovesThoseBeforeIt) {
    Tetrahedron tetra;
    btTriangleIndexVertexArray interface;
    interface.addIndexedMesh(tetra.indexedMesh());
    btIndexedMesh broken = tetra.indexedMesh();
    broken.m_numVertices = -1;
    interface.addIndexedMesh(broken);
    Tetrahedron other;
    other.verts[0] = 7;
    interface.addIndexedMesh(other.indexedMesh());

    btTriangleMeshEx mesh;
    mesh.addBox(btVector3(1, 1, 1));
    ASSERT_TRUE(mesh.addStridingMeshInterface(&interface));
    // What remains is the box and the part after the broken one; the good part before it is gone.
    // The survivor refers to itself as part 1, its place in the mesh and not in the interface.
    ASSERT_EQ(mesh.meshSubParts.size(), 2);
    EXPECT_EQ(mesh.meshSubParts[1].vertsSubmesh, 1);
    EXPECT_FLOAT_EQ(mesh.meshSubParts[1].verts[0].x(), 7);
    EXPECT_EQ(mesh.meshSubParts[1].inds.size(), 12);
}

// Guards against clearing a dirty flag set by an earlier load when nothing is
// added: getMeshInterface would then hand out a view of freed arrays.
TEST(ModelFileLoader, NothingAddedKeepsTheDirtyFlag) {
    btTriangleMeshEx mesh;
    mesh.addBox(btVector3(1, 1, 1));
    // Building the view once matters: the second box then leaves an existing view out of date,
    // which is the state the flag protects.
    mesh.getMeshInterface();
    mesh.addBox(btVector3(2, 2, 2));
    ASSERT_TRUE(mesh.meshInterfaceDirty);
    btTriangleIndexVertexArray empty;
    EXPECT_FALSE(mesh.addStridingMeshInterface(&empty));
    EXPECT_FALSE(mesh.addStridingMeshInterface(nullptr));
    EXPECT_TRUE(mesh.meshInterfaceDirty);
    EXPECT_EQ(mesh.meshSubParts.size(), 2);
    EXPECT_EQ(mesh.getMeshInterface()->getNumSubParts(), 2);
}

TEST(ModelFileLoader, LoadFirstCollisionShapeKeepsTheShapeUntilReleased) {
    btSphereShape sphere(2.5f);
    const std::string path = writeBytes(scratchDirectory() + "sphere.bullet", serializeShape(&sphere));
    btCollisionShape* shape = loadFirstCollisionShape(path.c_str());
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(shape)->getRadius(), 2.5f);
    btTriangleMeshEx mesh;
    // A sphere has no triangles, so this fails although the same path has just given a valid
    // shape.
    EXPECT_FALSE(mesh.loadFromFile(path.c_str()));
    releaseLoadedCollisionShapes();
}

}  // namespace
