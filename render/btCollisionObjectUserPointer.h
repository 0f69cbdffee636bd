#pragma once
// Graphics data of one collision object, kept in the object's Bullet user
// pointer and created on first access: the object's own mesh footprint, its
// draw options and an index the scene stores. Nothing else in the system uses
// the user pointer of a collision object.
//
// No GL header here; the mesh attachments need a current GL context.
#include "mesh/btTriangleMeshExFootPrint.h"

class btCollisionObject;

ATTRIBUTE_ALIGNED16(class) btCollisionObjectUserPointer {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    btCollisionObjectUserPointer();
    // Frees the override arrays' storage only: neither the materials they point
    // to nor the footprint (owned by the footprint registry) are deleted.
    virtual ~btCollisionObjectUserPointer();

    btTriangleMeshExFootPrint* footprint;  // may be null; not owned
    btMeshGraphicsOptions graphicsOptions;
    int userValue;  // 0 = none

    // Operations on an object's record. A null object is ignored (or yields
    // null / 0). Every one that returns or writes a record creates it first.
    static btCollisionObjectUserPointer* getOrCreateUserPointer(btCollisionObject * object);
    static btMeshGraphicsOptions* getGraphicsOptions(btCollisionObject * object);
    static void setUserValue(btCollisionObject * object, int value);
    // Never creates a record: 0 for an object without one.
    static int getUserValue(const btCollisionObject* object);
    // Deletes the record and clears the user pointer.
    static void deleteUserPointer(btCollisionObject * object);

    // Build a new footprint of mesh for the object (the registry owns it) and
    // reset the object's options. Override arrays are indexed by sub-part.
    static void attachMesh(btCollisionObject * object, const btTriangleMeshEx& mesh, bool flatNormals,
                           const btVector3& scaling, const btAlignedObjectArray<btMeshMaterial*>* materials = nullptr,
                           const btAlignedObjectArray<unsigned int>* textures = nullptr,
                           const btAlignedObjectArray<int>* subParts = nullptr);
    static void attachMeshWithMaterial(btCollisionObject * object, const btTriangleMeshEx& mesh, bool flatNormals,
                                       const btVector3& scaling, btMeshMaterial* material);
    static void attachMeshWithTexture(btCollisionObject * object, const btTriangleMeshEx& mesh, bool flatNormals,
                                      const btVector3& scaling, unsigned int texId);
    static void attachMeshWithMaterialAndTexture(btCollisionObject * object, const btTriangleMeshEx& mesh,
                                                 bool flatNormals, const btVector3& scaling, btMeshMaterial* material,
                                                 unsigned int texId);

    // object draws source's footprint with a deep copy of its options.
    static void shareObjectGraphics(btCollisionObject * object, btCollisionObject * source);
};
