/*
 * Holds a triangle model as an array of sub-parts and lends their vertex and index arrays to
 * Bullet without copying them. A copied mesh duplicates the sub-parts but starts without a physics
 * view, because a view points into the arrays of the mesh that built it. getMeshInterface() builds
 * the view when it is missing or meshInterfaceDirty is set, while the source getters tell drawing
 * code which sub-part's arrays to read. Code that adds or removes sub-parts, or resizes their
 * arrays, has to set that flag, or Bullet goes on reading the old addresses.
 */
#include "mesh/btTriangleMeshEx.h"

#include <cstdio>
#include <cstring>

// A Bullet build with double-precision btScalar stops here; getMeshInterface() also declares the
// vertices as PHY_FLOAT.
static_assert(sizeof(btVector3) == 16, "the physics view hands Bullet a 16-byte vertex stride");
static_assert(sizeof(btMeshMaterial) == 17 * sizeof(float), "the material is 17 floats copied as a whole");

btMeshSubPart::btMeshSubPart() : btMeshSubPart(-1, -1, false) {}

btMeshSubPart::btMeshSubPart(int vertsSubmesh_, int texcoordsSubmesh_, bool useIndsAsTexcoordInds_)
    : vertsSubmesh(vertsSubmesh_),
      texcoordsSubmesh(texcoordsSubmesh_),
      useIndsAsTexcoordInds(useIndsAsTexcoordInds_),
      texId(0) {
    path[0] = '\0';
}

void btMeshSubPart::reset() {
    verts.clear();
    inds.clear();
    texcoords.clear();
    texcoordInds.clear();
    vertsSubmesh = -1;
    texcoordsSubmesh = -1;
    useIndsAsTexcoordInds = false;
    material.setDefault();
    texId = 0;
    path[0] = '\0';
}

void btMeshSubPart::setPath(const char* p) {
    if (!p) {
        path[0] = '\0';
        return;
    }
    std::strncpy(path, p, PATH_CAPACITY - 1);
    // strncpy writes no terminator when p has 1024 characters or more, so the last byte is set by
    // hand; a path of 1030 characters keeps its first 1024.
    path[PATH_CAPACITY - 1] = '\0';
}

btTriangleMeshEx::btTriangleMeshEx() : meshInterface(nullptr), meshInterfaceDirty(false) { meshSubParts.reserve(500); }

btTriangleMeshEx::btTriangleMeshEx(const btTriangleMeshEx& other) : meshInterface(nullptr), meshInterfaceDirty(true) {
    meshSubParts.reserve(500);
    copySubPartsFrom(other);
}

btTriangleMeshEx& btTriangleMeshEx::operator=(const btTriangleMeshEx& other) {
    if (this == &other) return *this;
    // The view goes first because it points into the arrays that the next line destroys. resize(0)
    // keeps the allocated slots for the new sub-parts.
    deleteMeshInterface();
    meshSubParts.resize(0);
    copySubPartsFrom(other);
    meshInterfaceDirty = true;
    return *this;
}

btTriangleMeshEx::~btTriangleMeshEx() {
    deleteMeshInterface();
    meshSubParts.clear();
}

void btTriangleMeshEx::copySubPartsFrom(const btTriangleMeshEx& other) {
    // Element by element: Bullet's whole-array copy constructs over live
    // elements and would leak their arrays.
    const int n = other.meshSubParts.size();
    if (meshSubParts.capacity() < n) meshSubParts.reserve(n);
    for (int i = 0; i < n; ++i) meshSubParts.push_back(other.meshSubParts[i]);
}

void btTriangleMeshEx::deleteMeshInterface() {
    delete meshInterface;
    // Null makes a second call harmless and tells getMeshInterface() that it has to build.
    meshInterface = nullptr;
}

void btTriangleMeshEx::clear() {
    meshSubParts.clear();
    // The old view stays allocated, with stale addresses, until the next getMeshInterface() or the
    // destructor deletes it; it must not be used in between.
    meshInterfaceDirty = true;
}

namespace {

// The sub-part whose `data` array sub-part i uses: the one its `reference`
// names, else its own when it holds any, else the nearest earlier one that
// does. Its own entries win over an earlier sub-part's: otherwise drawing
// would disagree with the physics view.
template <typename Data>
int dataSource(const btAlignedObjectArray<btMeshSubPart>& parts, int i, int btMeshSubPart::*reference,
               Data btMeshSubPart::*data) {
    const int n = parts.size();
    if (i < 0 || i >= n) return -1;
    const int ref = parts[i].*reference;
    if (ref == i) return i;
    // An explicit reference wins even if the sub-part it names holds no data, and a reference of
    // that sub-part is not followed further.
    if (ref >= 0 && ref < n) return ref;
    if ((parts[i].*data).size() > 0) return i;
    // With no references and vertex counts 8, 0, 4, 0, sub-part 1 gets source 0 and sub-part 3
    // gets source 2.
    for (int k = i - 1; k >= 0; --k)
        if ((parts[k].*data).size() > 0) return k;
    // Nothing was found: the caller gets i itself, whose array is empty, and must cope with that.
    return i;
}

}  // namespace

int btTriangleMeshEx::getVertsSource(int i) const {
    return dataSource(meshSubParts, i, &btMeshSubPart::vertsSubmesh, &btMeshSubPart::verts);
}

int btTriangleMeshEx::getTexcoordsSource(int i) const {
    return dataSource(meshSubParts, i, &btMeshSubPart::texcoordsSubmesh, &btMeshSubPart::texcoords);
}

namespace {

// True when every index lies inside a vertex array of vertexCount entries.
bool indicesInRange(const btAlignedObjectArray<int>& inds, int triangleCount, int vertexCount) {
    // Reads triangleCount * 3 entries, so the count must not exceed what inds holds; a count of 0
    // passes.
    const int n = triangleCount * 3;
    for (int k = 0; k < n; ++k)
        if (inds[k] < 0 || inds[k] >= vertexCount) return false;
    return true;
}

}  // namespace

btTriangleIndexVertexArray* btTriangleMeshEx::getMeshInterface() {
    if (meshInterface && !meshInterfaceDirty) return meshInterface;
    deleteMeshInterface();
    meshInterfaceDirty = false;
    meshInterface = new btTriangleIndexVertexArray();
    meshInterface->setScaling(btVector3(1, 1, 1));

    const int n = meshSubParts.size();
    const btAlignedObjectArray<btVector3>* previous = nullptr;
    for (int i = 0; i < n; ++i) {
        const btMeshSubPart& part = meshSubParts[i];
        const btAlignedObjectArray<btVector3>* source = &part.verts;
        // Own vertices come first; a sub-part without them takes the array it refers to, else the
        // one used by the sub-part before it.
        if (part.verts.size() == 0) {
            const int ref = part.vertsSubmesh;
            if (ref >= 0 && ref < n && meshSubParts[ref].verts.size() > 0)
                source = &meshSubParts[ref].verts;
            else if (previous)
                source = previous;
        }
        previous = source;

        btIndexedMesh mesh;
        // Integer division drops an incomplete last triangle: 7 indices give 2 triangles.
        mesh.m_numTriangles = part.inds.size() / 3;
        mesh.m_triangleIndexBase =
            part.inds.size() > 0 ? reinterpret_cast<const unsigned char*>(&part.inds[0]) : nullptr;
        mesh.m_triangleIndexStride = 3 * sizeof(int);
        mesh.m_numVertices = source->size();
        mesh.m_vertexBase = source->size() > 0 ? reinterpret_cast<const unsigned char*>(&(*source)[0]) : nullptr;
        mesh.m_vertexStride = sizeof(btVector3);
        mesh.m_indexType = PHY_INTEGER;
        mesh.m_vertexType = PHY_FLOAT;
        // Bullet trusts the indices; a sub-part with any index outside its
        // vertex source would make it read out of bounds, so it collides as empty.
        if (!indicesInRange(part.inds, mesh.m_numTriangles, mesh.m_numVertices)) mesh.m_numTriangles = 0;
        // Added even without triangles, so that entry numbers stay equal to sub-part numbers.
        meshInterface->addIndexedMesh(mesh, PHY_INTEGER);
    }
    return meshInterface;
}

void btTriangleMeshEx::print() const {
    const int n = meshSubParts.size();
    printf("Num meshSubParts: %1d\n", n);
    for (int i = 0; i < n; ++i) {
        const btMeshSubPart& p = meshSubParts[i];
        printf("submesh: %1d. ", i);
        if (p.verts.size() > 0) printf("numVerts: %1d ", p.verts.size());
        printf("numTri: %1d ", p.inds.size() / 3);
        if (p.verts.size() == 0 && p.vertsSubmesh >= 0) printf("referring to verts in submesh %1d ", p.vertsSubmesh);
        if (p.texcoords.size() > 0) printf("numTexcoords: %1d ", p.texcoords.size());
        // A texture reference is printed only in this branch, so a sub-part without texcoordInds
        // shows none.
        if (p.texcoordInds.size() > 0) {
            printf("numTexTri: %1d ", p.texcoordInds.size() / 3);
            if (p.texcoords.size() == 0 && p.texcoordsSubmesh >= 0)
                printf("referring to texcoords in submesh %1d", p.texcoordsSubmesh);
        }
        if (p.useIndsAsTexcoordInds && (p.texcoords.size() > 0 || p.texcoordInds.size() > 0))
            printf(" useIndsAsTexcoordInds = true");
        printf("\n");
        if (p.path[0] != '\0' || p.texId != 0) printf("\ttexId=%d\tpath: \"%s\"\n", static_cast<int>(p.texId), p.path);
    }
}
