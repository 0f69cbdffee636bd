#pragma once
// The one triangle-model container: an ordered list of sub-parts, each with
// triangles, optional texture coordinates, a material and a texture. It feeds
// rendering (footprints, one display list per sub-part) and physics (a
// btTriangleIndexVertexArray view over the sub-parts' arrays, built lazily).
//
// GL-free: nothing here includes an OpenGL header.
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "mesh/btMeshMaterial.h"

class btCollisionShape;
class btTriangleMeshExFootPrint;

// One (u, v) texture coordinate.
struct btMeshTexcoord {
    float u;
    float v;
};

// One sub-part; a value type (copying copies every array and the path).
struct btMeshSubPart {
    enum { PATH_CAPACITY = 1025 };  // at most 1024 characters plus NUL

    // Vertex positions owned by this sub-part (the fourth float is unused).
    btAlignedObjectArray<btVector3> verts;
    // Triangle list, three entries per triangle, indexing the vertex source.
    btAlignedObjectArray<int> inds;
    // Sub-part whose verts this one uses (may be its own index); -1 = none,
    // then the nearest earlier sub-part with vertices is used.
    int vertsSubmesh;
    btAlignedObjectArray<btMeshTexcoord> texcoords;
    // One texture-coordinate index per entry of inds.
    btAlignedObjectArray<int> texcoordInds;
    int texcoordsSubmesh;
    // When set, inds also index the texture coordinates; texcoordInds ignored.
    bool useIndsAsTexcoordInds;
    btMeshMaterial material;
    unsigned int texId;        // OpenGL texture name, 0 = untextured
    char path[PATH_CAPACITY];  // texture file path, NUL-terminated

    btMeshSubPart();
    btMeshSubPart(int vertsSubmesh, int texcoordsSubmesh, bool useIndsAsTexcoordInds);

    // Empties the four arrays and restores every other field to its default.
    void reset();

    // Copies at most 1024 characters of p into path (null gives "").
    void setPath(const char* p);
};

class btTriangleMeshEx {
public:
    // Render form of one sub-part; defined with the footprints
    // (mesh/btTriangleMeshExFootPrint.h).
    struct btMeshSubPartFootPrint;

    // Public: readers, builders and the scene index and append directly.
    // Reserved for 500 sub-parts, so up to 500 appends never move them.
    // Do not copy this array wholesale (Bullet's array copy leaks elements
    // with arrays inside); copy the mesh, or push_back element by element.
    btAlignedObjectArray<btMeshSubPart> meshSubParts;
    // Physics view, owned; built on demand by getMeshInterface().
    btTriangleIndexVertexArray* meshInterface;
    // Set by every operation that adds, removes or rebuilds sub-parts.
    bool meshInterfaceDirty;

    btTriangleMeshEx();
    btTriangleMeshEx(const btTriangleMeshEx& other);
    btTriangleMeshEx& operator=(const btTriangleMeshEx& other);
    virtual ~btTriangleMeshEx();

    // Destroys all sub-parts and releases their storage; sets the dirty flag.
    void clear();

    // The physics view, rebuilt when dirty (or missing). Entry k is sub-part
    // k. The view points into the sub-parts' arrays: use it only while the
    // mesh lives unchanged. A rebuild deletes the previous view.
    btTriangleIndexVertexArray* getMeshInterface();

    // Prints the sub-part summary.
    void print() const;

    // Vertex / texture-coordinate source of sub-part i (the index of the
    // sub-part whose arrays it draws with); -1 when i is out of range.
    int getVertsSource(int i) const;
    int getTexcoordsSource(int i) const;

    // --- Transforms. meshIndex < 0 selects every sub-part; k >= 0 selects
    // the k-th of the sub-parts that own at least one vertex. Only owned
    // vertices change; sub-parts referring to them follow. None of these sets
    // meshInterfaceDirty: an existing physics view sees the new positions.

    // Half extents of the selected vertices' bounding box; centre optional.
    // Both (0,0,0) when nothing is selected.
    btVector3 getAabb(int meshIndex = -1, btVector3* center = nullptr) const;
    btVector3 getHalfExtents(int meshIndex = -1) const;
    btVector3 getExtents(int meshIndex = -1) const;
    btVector3 getCenter(int meshIndex = -1) const;

    void translate(const btVector3& t, int meshIndex = -1);
    // Component-wise scale.
    void scale(const btVector3& s, int meshIndex = -1);
    // v = B * v (row i of B dotted with v gives component i).
    void rotate(const btMatrix3x3& basis, int meshIndex = -1);
    // Rotates by btMatrix3x3(q); the zero quaternion leaves vertices as they are.
    void rotate(const btQuaternion& q, int meshIndex = -1);
    // v = B * v + origin.
    void transform(const btTransform& t, int meshIndex = -1);

    // Moves the selection's box centre to the origin; returns the old centre.
    btVector3 centerAtOrigin(int meshIndex = -1);

    // Uniform scale to the wanted X / Y / Z extent; returns (f, f, f). An
    // extent below the float epsilon counts as the epsilon.
    btVector3 scaleToWidth(btScalar width, int meshIndex = -1);
    btVector3 scaleToHeight(btScalar height, int meshIndex = -1);
    btVector3 scaleToDepth(btScalar depth, int meshIndex = -1);
    // Per-axis scale to the wanted full / half size; returns the factors.
    btVector3 scaleToSize(const btVector3& size, int meshIndex = -1);
    btVector3 scaleToHalfSize(const btVector3& halfSize, int meshIndex = -1);

    // --- Primitives (set meshInterfaceDirty).

    // Appends a box sub-part centred at the origin: 8 vertices and the first
    // faceCount faces of +y, -x, +x, -y, +z, -z (faceCount read as 16 bits;
    // above 6 counts as 6). Texture coordinates span repeat around 0.5 +
    // offset. Returns false (nothing added) for a face count of 0.
    bool addBox(const btVector3& halfExtents, bool withTexcoords = false, btScalar repeatU = 1, btScalar repeatV = 1,
                btScalar offsetU = 0, btScalar offsetV = 0, int faceCount = 6);

    // Appends a rectangle through the origin with half sizes a and b. Axis
    // code 2 and anything unlisted: the y = 0 plane (a on x, b on z) facing
    // +y, -2 facing -y; 3/-3: z = 0 (a on x, b on y) facing +z/-z; 1/-1:
    // x = 0 (a on z, b on y) facing -x/+x. Inds double as texture indices.
    // doubleSided also adds the back-facing triangles.
    bool addPlane(int axisCode, btScalar a, btScalar b, btScalar repeatU = 1, btScalar repeatV = 1,
                  btScalar offsetU = 0, btScalar offsetV = 0, bool doubleSided = false);

    // Appends a closed cylinder sub-part centred at the origin with its axis
    // along x (a wheel's axle): radius, half the width, and `segments` sides
    // (at least 3). False (nothing added) for a radius or width that is not
    // positive.
    bool addCylinderX(btScalar radius, btScalar halfWidth, int segments = 24);

    // --- Readers (mesh/ObjReader, OffReader, ModelFile). Each appends
    // sub-parts, returns true on success and leaves the mesh as it was on
    // failure; zUpToYUp stores (x, y, z) as (x, z, -y).
    bool loadObj(const char* path, bool zUpToYUp = false);
    bool loadOff(const char* path, bool zUpToYUp = false);
    bool saveOff(const char* path) const;
    bool loadFromFile(const char* path, bool zUpToYUp = false);
    bool addCollisionShape(btCollisionShape* shape, bool zUpToYUp = false);
    bool addStridingMeshInterface(btStridingMeshInterface* meshInterface, bool zUpToYUp = false,
                                  const btVector3* scaling = nullptr, const btTransform* transform = nullptr);

    // --- Footprints (mesh/btTriangleMeshExFootPrint). Always creates a new
    // footprint into *footPrint; needs a current GL context. Override arrays
    // are indexed by sub-part number.
    void createMeshFootPrint(btTriangleMeshExFootPrint** footPrint, const btVector3& scaling, bool flatNormals,
                             const btAlignedObjectArray<btMeshMaterial*>* materialOverrides = nullptr,
                             const btAlignedObjectArray<unsigned int>* textureOverrides = nullptr,
                             const btAlignedObjectArray<int>* subParts = nullptr) const;

private:
    void copySubPartsFrom(const btTriangleMeshEx& other);
    void deleteMeshInterface();
};
