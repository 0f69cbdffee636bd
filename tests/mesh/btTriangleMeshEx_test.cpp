/*
 * Covers the sub-part type and the mesh that holds it, above all the view that hands the mesh's
 * arrays to Bullet. The view stores raw pointers into the sub-parts, so most tests turn on when it
 * is built, which arrays its entries point at and when it must be replaced. Tests that fill
 * meshSubParts directly set meshInterfaceDirty themselves before asking for the view, as a caller
 * has to after such an edit. The rest deal with finding the vertex source, refusing bad indices,
 * copying, clearing and the printed summary.
 */
#include "mesh/btTriangleMeshEx.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Vertices and texcoords get their position as first coordinate. No indices are added, so such a
// part serves source lookups and has no triangles.
btMeshSubPart makePart(int vertsSubmesh, int numVerts, int texcoordsSubmesh = -1, int numTexcoords = 0) {
    btMeshSubPart p(vertsSubmesh, texcoordsSubmesh, false);
    for (int i = 0; i < numVerts; ++i) p.verts.push_back(btVector3(btScalar(i), 0, 0));
    for (int i = 0; i < numTexcoords; ++i) p.texcoords.push_back(btMeshTexcoord{float(i), 0});
    return p;
}

// A unit triangle in the y = 0 plane, shifted by x0 along x.
void addTriangle(btMeshSubPart& p, btScalar x0) {
    // Taken before the pushes so that a second triangle in the same part gets indices 3, 4, 5 and
    // not 0, 1, 2 again.
    const int base = p.verts.size();
    p.verts.push_back(btVector3(x0, 0, 0));
    p.verts.push_back(btVector3(x0 + 1, 0, 0));
    p.verts.push_back(btVector3(x0, 0, 1));
    p.inds.push_back(base);
    p.inds.push_back(base + 1);
    p.inds.push_back(base + 2);
}

TEST(btMeshSubPart, DefaultsAndThreeArgumentConstructor) {
    btMeshSubPart d;
    EXPECT_EQ(d.verts.size(), 0);
    EXPECT_EQ(d.inds.size(), 0);
    EXPECT_EQ(d.texcoords.size(), 0);
    EXPECT_EQ(d.texcoordInds.size(), 0);
    EXPECT_EQ(d.vertsSubmesh, -1);
    EXPECT_EQ(d.texcoordsSubmesh, -1);
    EXPECT_FALSE(d.useIndsAsTexcoordInds);
    EXPECT_EQ(d.texId, 0u);
    EXPECT_STREQ(d.path, "");
    EXPECT_FLOAT_EQ(d.material.dif[0], 0.85f);

    btMeshSubPart p(3, 4, true);
    EXPECT_EQ(p.vertsSubmesh, 3);
    EXPECT_EQ(p.texcoordsSubmesh, 4);
    EXPECT_TRUE(p.useIndsAsTexcoordInds);
    EXPECT_EQ(p.texId, 0u);
    EXPECT_STREQ(p.path, "");
}

TEST(btMeshSubPart, ResetRestoresDefaults) {
    btMeshSubPart p = makePart(2, 3, 1, 2);
    p.inds.push_back(0);
    p.texcoordInds.push_back(0);
    p.useIndsAsTexcoordInds = true;
    p.texId = 7;
    p.setPath("tex.png");
    p.material.setFromColor(1, 0, 0, true, 1, 0, 1);
    p.reset();
    // Sizes can't be negative, so a sum of 0 means all four arrays are empty.
    EXPECT_EQ(p.verts.size() + p.inds.size() + p.texcoords.size() + p.texcoordInds.size(), 0);
    EXPECT_EQ(p.vertsSubmesh, -1);
    EXPECT_EQ(p.texcoordsSubmesh, -1);
    EXPECT_FALSE(p.useIndsAsTexcoordInds);
    EXPECT_EQ(p.texId, 0u);
    EXPECT_STREQ(p.path, "");
    EXPECT_FLOAT_EQ(p.material.dif[1], 0.85f);
    EXPECT_FLOAT_EQ(p.material.shi, 0.0f);
}

// Guards against overrunning the 1025-byte path buffer with a long name.
TEST(btMeshSubPart, SetPathKeepsAtMost1024Characters) {
    btMeshSubPart p;
    const std::string longPath(2000, 'a');
    p.setPath(longPath.c_str());
    // 1024 characters and the terminating zero fill the 1025 bytes exactly.
    EXPECT_EQ(std::string(p.path), std::string(1024, 'a'));
    // A null path clears the name, which must also remove the long one set before.
    p.setPath(nullptr);
    EXPECT_STREQ(p.path, "");
}

TEST(btMeshSubPart, CopyIsDeep) {
    btMeshSubPart a = makePart(0, 3, 0, 2);
    a.setPath("x.png");
    btMeshSubPart b = a;
    // The edits go to the copy, so the original shows whether the vertex array or the path buffer
    // is shared.
    b.verts[0].setX(42);
    b.path[0] = 'y';
    EXPECT_EQ(a.verts[0].x(), 0);
    EXPECT_STREQ(a.path, "x.png");
    EXPECT_EQ(b.texcoords.size(), 2);
}

TEST(btTriangleMeshEx, ConstructorReservesFiveHundredSubParts) {
    btTriangleMeshEx mesh;
    EXPECT_EQ(mesh.meshSubParts.size(), 0);
    EXPECT_GE(mesh.meshSubParts.capacity(), 500);
    EXPECT_EQ(mesh.meshInterface, nullptr);
    EXPECT_FALSE(mesh.meshInterfaceDirty);
    mesh.meshSubParts.push_back(makePart(0, 1));
    const btMeshSubPart* first = &mesh.meshSubParts[0];
    // Grows the array from 1 to 500 elements. Within the reserved capacity nothing moves, so
    // pointers to earlier sub-parts stay valid; going beyond it would reallocate and leave them
    // dangling.
    for (int i = 1; i < 500; ++i) mesh.meshSubParts.expand();
    EXPECT_EQ(first, &mesh.meshSubParts[0]);
}

// One mesh and the source index expected for each of its sub-parts, with vertices and texcoords
// listed apart because they are resolved apart.
struct SourceCase {
    const char* name;
    std::vector<btMeshSubPart> parts;
    std::vector<int> vertsSource;
    std::vector<int> texcoordsSource;
};

TEST(btTriangleMeshEx, VertexAndTexcoordSourcesFollowTheRules) {
    // A valid reference is followed for one step: in the second case sub-part 1 names 2 and gets
    // 2, although 2 is empty and itself names 0. In the third, sub-part 2 takes vertices from 1
    // but texcoords from 0, since 1 has no texcoords.
    const SourceCase cases[] = {
        {"own index", {makePart(0, 3, 0, 3)}, {0}, {0}},
        {"valid reference, even to an empty sub-part",
         {makePart(0, 3, 0, 3), makePart(2, 0, 2, 0), makePart(0, 0, 0, 0)},
         {0, 2, 0},
         {0, 2, 0}},
        {"-1 uses the nearest earlier sub-part with data",
         {makePart(0, 3, 0, 2), makePart(1, 4, -1, 0), makePart(-1, 0, -1, 0)},
         {0, 1, 1},
         {0, 0, 0}},
        // Guards against a second model loaded into the same mesh being drawn
        // with the first model's vertices.
        {"-1 with arrays of its own uses them", {makePart(0, 3, 0, 3), makePart(-1, 4, -1, 2)}, {0, 1}, {0, 1}},
        {"out of range acts like -1; none earlier gives the own arrays",
         {makePart(7, 0, 9, 0), makePart(5, 0, -3, 0)},
         {0, 1},
         {0, 1}},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        btTriangleMeshEx mesh;
        for (const btMeshSubPart& p : c.parts) mesh.meshSubParts.push_back(p);
        for (size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(mesh.getVertsSource(int(i)), c.vertsSource[i]) << "sub-part " << i;
            EXPECT_EQ(mesh.getTexcoordsSource(int(i)), c.texcoordsSource[i]) << "sub-part " << i;
        }
        // An index outside the mesh gives -1 instead of a fallback, so a caller can tell it from a
        // real source.
        EXPECT_EQ(mesh.getVertsSource(-1), -1);
        EXPECT_EQ(mesh.getVertsSource(int(c.parts.size())), -1);
    }
}

TEST(btTriangleMeshEx, EmptyMeshGivesViewWithoutIndexedMeshes) {
    btTriangleMeshEx mesh;
    // The flag is still false here, so a missing view has to be enough to get one built.
    btTriangleIndexVertexArray* view = mesh.getMeshInterface();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getNumSubParts(), 0);
    EXPECT_EQ(view->getScaling(), btVector3(1, 1, 1));
    EXPECT_FALSE(mesh.meshInterfaceDirty);
}

TEST(btTriangleMeshEx, ViewHasOneEntryPerSubPartPointingIntoItsArrays) {
    btTriangleMeshEx mesh;
    btMeshSubPart owner(0, -1, false);
    addTriangle(owner, 0);
    addTriangle(owner, 2);
    mesh.meshSubParts.push_back(owner);
    mesh.meshSubParts.push_back(btMeshSubPart(-1, -1, false));  // empty
    btMeshSubPart referring(0, -1, false);
    referring.inds.push_back(3);
    referring.inds.push_back(4);
    referring.inds.push_back(5);
    mesh.meshSubParts.push_back(referring);
    mesh.meshInterfaceDirty = true;

    btTriangleIndexVertexArray* view = mesh.getMeshInterface();
    ASSERT_EQ(view->getNumSubParts(), 3);
    IndexedMeshArray& entries = view->getIndexedMeshArray();
    // push_back stored copies, so the pointers must be compared with the mesh's arrays and not
    // with those of the local owner.
    const btMeshSubPart& p0 = mesh.meshSubParts[0];
    EXPECT_EQ(entries[0].m_numTriangles, 2);
    EXPECT_EQ(entries[0].m_numVertices, 6);
    EXPECT_EQ(entries[0].m_vertexBase, reinterpret_cast<const unsigned char*>(&p0.verts[0]));
    EXPECT_EQ(entries[0].m_triangleIndexBase, reinterpret_cast<const unsigned char*>(&p0.inds[0]));
    // One triangle is three 4-byte ints, and one vertex is a btVector3 of four floats, the fourth
    // being padding.
    EXPECT_EQ(entries[0].m_triangleIndexStride, 12);
    EXPECT_EQ(entries[0].m_vertexStride, 16);
    EXPECT_EQ(entries[0].m_indexType, PHY_INTEGER);
    EXPECT_EQ(entries[0].m_vertexType, PHY_FLOAT);
    EXPECT_EQ(entries[1].m_numTriangles, 0);
    EXPECT_EQ(entries[1].m_vertexBase, entries[0].m_vertexBase);  // same array as the one before
    // Indices 3 to 5 of this entry pick the second triangle of sub-part 0, whose vertices it
    // borrows while keeping its own index array.
    EXPECT_EQ(entries[2].m_numTriangles, 1);
    EXPECT_EQ(entries[2].m_vertexBase, entries[0].m_vertexBase);
    EXPECT_EQ(entries[2].m_triangleIndexBase, reinterpret_cast<const unsigned char*>(&mesh.meshSubParts[2].inds[0]));
}

TEST(btTriangleMeshEx, ViewVertexSourceTable) {
    // Sub-parts: 0 owns, 1 owns, 2 refers to 0, 3 refers to the empty 4,
    // 4 refers to -1 (empty itself), 5 refers out of range.
    btTriangleMeshEx mesh;
    mesh.meshSubParts.push_back(makePart(0, 3));
    mesh.meshSubParts.push_back(makePart(1, 4));
    mesh.meshSubParts.push_back(makePart(0, 0));
    mesh.meshSubParts.push_back(makePart(4, 0));
    mesh.meshSubParts.push_back(makePart(-1, 0));
    mesh.meshSubParts.push_back(makePart(99, 0));
    mesh.meshInterfaceDirty = true;
    IndexedMeshArray& e = mesh.getMeshInterface()->getIndexedMeshArray();
    const unsigned char* own0 = reinterpret_cast<const unsigned char*>(&mesh.meshSubParts[0].verts[0]);
    const unsigned char* own1 = reinterpret_cast<const unsigned char*>(&mesh.meshSubParts[1].verts[0]);
    // Entries 3 to 5 find no vertices through their own references and end up with the array of
    // the entry before them. That is the one sub-part 2 took from 0, so the four vertices of
    // sub-part 1 are passed over although 1 is the nearer owner.
    const unsigned char* expected[] = {own0, own1, own0, own0, own0, own0};
    const int counts[] = {3, 4, 3, 3, 3, 3};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].m_vertexBase, expected[i]);
        EXPECT_EQ(e[i].m_numVertices, counts[i]);
    }
}

TEST(btTriangleMeshEx, ViewIsRebuiltOnlyWhenDirty) {
    btTriangleMeshEx mesh;
    btMeshSubPart p(0, -1, false);
    addTriangle(p, 0);
    mesh.meshSubParts.push_back(p);
    mesh.meshInterfaceDirty = true;
    btTriangleIndexVertexArray* first = mesh.getMeshInterface();
    EXPECT_EQ(mesh.getMeshInterface(), first);
    EXPECT_EQ(first->getNumSubParts(), 1);

    // Vertex edits in place are seen without a rebuild.
    mesh.translate(btVector3(0, 5, 0));
    EXPECT_FALSE(mesh.meshInterfaceDirty);
    EXPECT_EQ(mesh.getMeshInterface(), first);
    // Float 1 of the vertex array is the y of vertex 0, moved from 0 to 5 and read through the
    // view built before the move.
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(first->getIndexedMeshArray()[0].m_vertexBase)[1], 5.0f);

    ASSERT_TRUE(mesh.addBox(btVector3(1, 1, 1)));
    EXPECT_TRUE(mesh.meshInterfaceDirty);
    btTriangleIndexVertexArray* second = mesh.getMeshInterface();
    // The first pointer is dead from here on. Comparing the two addresses would prove nothing, as
    // the allocator may reuse the old one, so the entry count shows that the view is new.
    EXPECT_EQ(second->getNumSubParts(), 2);  // the old view was replaced (ASan checks it is freed)
    EXPECT_EQ(mesh.meshInterface, second);
    EXPECT_FALSE(mesh.meshInterfaceDirty);
}

// Guards against Bullet reading past a sub-part's vertices when a model's
// indices point outside them (or there are no vertices at all).
TEST(btTriangleMeshEx, ViewGivesNoTrianglesForOutOfRangeIndices) {
    btTriangleMeshEx mesh;
    btMeshSubPart bad(0, -1, false);
    addTriangle(bad, 0);
    // With three vertices the valid indices are 0 to 2, so 3 is just one too far. A single such
    // index takes all triangles away from the entry.
    bad.inds[1] = 3;
    mesh.meshSubParts.push_back(bad);
    btMeshSubPart negative(0, -1, false);
    negative.inds.push_back(0);
    negative.inds.push_back(-1);
    negative.inds.push_back(2);
    mesh.meshSubParts.push_back(negative);
    // Uses the same vertices as the two entries before it, which shows that a bad index list
    // disables its own entry and leaves the source usable for others.
    btMeshSubPart good(0, -1, false);
    for (int i = 0; i < 3; ++i) good.inds.push_back(i);
    mesh.meshSubParts.push_back(good);
    mesh.meshInterfaceDirty = true;
    IndexedMeshArray& e = mesh.getMeshInterface()->getIndexedMeshArray();
    EXPECT_EQ(e[0].m_numTriangles, 0);
    EXPECT_EQ(e[1].m_numTriangles, 0);
    EXPECT_EQ(e[2].m_numTriangles, 1);

    btTriangleMeshEx noVerts;
    // Indices 0 to 2 would suit a triangle, but no sub-part has vertices, so there is nothing they
    // could point at.
    btMeshSubPart orphan(-1, -1, false);
    for (int i = 0; i < 3; ++i) orphan.inds.push_back(i);
    noVerts.meshSubParts.push_back(orphan);
    noVerts.meshInterfaceDirty = true;
    EXPECT_EQ(noVerts.getMeshInterface()->getIndexedMeshArray()[0].m_numTriangles, 0);
    EXPECT_EQ(noVerts.getMeshInterface()->getIndexedMeshArray()[0].m_numVertices, 0);
}

// Casts a ray against the shape and returns the point of the nearest hit, or the end point if
// there is none.
btVector3 rayHit(btBvhTriangleMeshShape& shape, const btVector3& from, const btVector3& to) {
    struct Callback : btTriangleRaycastCallback {
        // Stays 1 without a hit, which makes the interpolation below return the far end.
        btScalar hitFraction = 1;
        Callback(const btVector3& f, const btVector3& t) : btTriangleRaycastCallback(f, t) {}
        btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
            hitFraction = fraction;
            // Bullet takes the returned fraction as the new limit of the ray, so a later call can
            // report a nearer hit but not a farther one.
            return fraction;
        }
    } callback(from, to);
    shape.performRaycast(&callback, from, to);
    return from.lerp(to, callback.hitFraction);
}

TEST(btTriangleMeshEx, ReferringSubPartCollidesWithReferencedVertices) {
    btTriangleMeshEx mesh;
    btMeshSubPart owner(0, -1, false);
    addTriangle(owner, 0);
    // These three vertices belong to the owner, but its own indices don't use them. A hit near x =
    // 10 can therefore come from the referring sub-part alone.
    owner.verts.push_back(btVector3(10, 0, 0));
    owner.verts.push_back(btVector3(11, 0, 0));
    owner.verts.push_back(btVector3(10, 0, 1));
    mesh.meshSubParts.push_back(owner);
    btMeshSubPart referring(-1, -1, false);  // nearest earlier owner
    referring.inds.push_back(3);
    referring.inds.push_back(4);
    referring.inds.push_back(5);
    mesh.meshSubParts.push_back(referring);
    mesh.meshInterfaceDirty = true;
    // The shape keeps a pointer to the view and doesn't own it, so the mesh must outlive the
    // shape. Declaring the mesh first ensures that.
    btBvhTriangleMeshShape shape(mesh.getMeshInterface(), true);
    // The point (0.2, 0.2) lies inside the unit triangle because 0.2 + 0.2 is below 1. The ray
    // runs from y = 5 to -5 and meets the plane halfway, at y = 0.
    EXPECT_NEAR(rayHit(shape, btVector3(10.2f, 5, 0.2f), btVector3(10.2f, -5, 0.2f)).y(), 0, 1e-4);
    EXPECT_NEAR(rayHit(shape, btVector3(5, 5, 0.2f), btVector3(5, -5, 0.2f)).y(), -5, 1e-4);  // no triangle there
}

TEST(btTriangleMeshEx, CopyHasNoViewAndBuildsItsOwn) {
    btTriangleMeshEx mesh;
    btMeshSubPart p(0, -1, false);
    addTriangle(p, 0);
    p.setPath("a.png");
    p.texId = 3;
    mesh.meshSubParts.push_back(p);
    mesh.meshInterfaceDirty = true;
    ASSERT_NE(mesh.getMeshInterface(), nullptr);

    btTriangleMeshEx copy(mesh);
    // A copied view pointer would refer to the source's arrays and leave two meshes holding one
    // view, so the copy starts without any.
    EXPECT_EQ(copy.meshInterface, nullptr);
    ASSERT_EQ(copy.meshSubParts.size(), 1);
    EXPECT_STREQ(copy.meshSubParts[0].path, "a.png");
    EXPECT_EQ(copy.meshSubParts[0].texId, 3u);
    // The reservation has to be made again for the copy, since copying the elements alone wouldn't
    // give it room for 500.
    EXPECT_GE(copy.meshSubParts.capacity(), 500);
    btTriangleIndexVertexArray* view = copy.getMeshInterface();
    EXPECT_EQ(view->getIndexedMeshArray()[0].m_vertexBase,
              reinterpret_cast<const unsigned char*>(&copy.meshSubParts[0].verts[0]));

    btTriangleMeshEx assigned;
    assigned.addBox(btVector3(1, 1, 1));
    // Gives the target a view of its box, which the assignment has to drop because the arrays
    // behind it are replaced.
    assigned.getMeshInterface();
    assigned = mesh;
    EXPECT_EQ(assigned.meshInterface, nullptr);
    EXPECT_EQ(assigned.meshSubParts.size(), 1);
    EXPECT_EQ(assigned.meshSubParts[0].verts.size(), 3);
    // Emptying the target before copying would lose the data here, as source and target are the
    // same object.
    assigned = assigned;  // self-assignment keeps the data
    EXPECT_EQ(assigned.meshSubParts.size(), 1);
}

TEST(btTriangleMeshEx, ClearEmptiesAndMarksDirty) {
    btTriangleMeshEx mesh;
    mesh.addBox(btVector3(1, 1, 1));
    mesh.getMeshInterface();
    mesh.clear();
    EXPECT_EQ(mesh.meshSubParts.size(), 0);
    // The memory is released, and the room reserved by the constructor goes with it. Sub-parts
    // added afterwards may move when the array grows.
    EXPECT_EQ(mesh.meshSubParts.capacity(), 0);
    // The old view still points into the released arrays, so the flag must force a rebuild before
    // the next use.
    EXPECT_TRUE(mesh.meshInterfaceDirty);
    EXPECT_EQ(mesh.getMeshInterface()->getNumSubParts(), 0);
}

TEST(btTriangleMeshEx, PrintSummary) {
    btTriangleMeshEx mesh;
    btMeshSubPart owner(0, 0, false);
    addTriangle(owner, 0);
    owner.texcoords.push_back(btMeshTexcoord{0, 0});
    owner.texcoords.push_back(btMeshTexcoord{1, 0});
    // Gives 0, 1, 0, which stays within the two texcoords.
    for (int i = 0; i < 3; ++i) owner.texcoordInds.push_back(i % 2);
    owner.texId = 5;
    owner.setPath("Media/a.png");
    mesh.meshSubParts.push_back(owner);
    btMeshSubPart referring(0, 0, false);
    // Six indices make the two triangles printed for sub-part 1. It has no vertices or texcoords,
    // so its line names sub-part 0 as the source of both.
    for (int i = 0; i < 6; ++i) {
        referring.inds.push_back(i % 3);
        referring.texcoordInds.push_back(0);
    }
    mesh.meshSubParts.push_back(referring);
    btMeshSubPart plane(2, 2, true);
    plane.verts.push_back(btVector3(0, 0, 0));
    plane.texcoords.push_back(btMeshTexcoord{0, 0});
    mesh.meshSubParts.push_back(plane);
    btMeshSubPart flagOnly(-1, -1, true);  // flag without texture data is not mentioned
    mesh.meshSubParts.push_back(flagOnly);

    // Starts collecting standard output. It must be paired with GetCapturedStdout, which ends the
    // capture and returns the text.
    testing::internal::CaptureStdout();
    mesh.print();
    // The comparison is exact, down to trailing and double spaces. The texture line appears for
    // sub-part 0, the one given an id and a path.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Num meshSubParts: 4\n"
              "submesh: 0. numVerts: 3 numTri: 1 numTexcoords: 2 numTexTri: 1 \n"
              "\ttexId=5\tpath: \"Media/a.png\"\n"
              "submesh: 1. numTri: 2 referring to verts in submesh 0 numTexTri: 2 referring to texcoords in submesh 0\n"
              "submesh: 2. numVerts: 1 numTri: 0 numTexcoords: 1  useIndsAsTexcoordInds = true\n"
              "submesh: 3. numTri: 0 \n");
}

}  // namespace
