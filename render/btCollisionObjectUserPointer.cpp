/*
 * Keeps a graphics record behind a Bullet collision object's void user pointer and makes it on
 * first use. The functions that hand out or change a record get it from getOrCreateUserPointer,
 * while reading the user value and deleting look at the raw pointer and so allocate nothing. The
 * attach variants with a material or texture wrap their argument in one-element arrays and end in
 * attachMesh, which builds the footprint and then resets the options. The casts from void* rely on
 * the pointer holding nothing but a record of this class.
 */
#include "render/btCollisionObjectUserPointer.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <new>

btCollisionObjectUserPointer::btCollisionObjectUserPointer() : footprint(nullptr), userValue(0) {}

btCollisionObjectUserPointer::~btCollisionObjectUserPointer() {
    // The arrays free their own storage; materials and footprint are not ours.
    graphicsOptions.materialArray.clear();
    graphicsOptions.textureArray.clear();
}

btCollisionObjectUserPointer* btCollisionObjectUserPointer::getOrCreateUserPointer(btCollisionObject* object) {
    if (!object) return nullptr;
    // A later call for the same object returns the record made by the first, so pointers into it
    // stay good until deleteUserPointer.
    if (void* existing = object->getUserPointer()) return static_cast<btCollisionObjectUserPointer*>(existing);
    btCollisionObjectUserPointer* record = new btCollisionObjectUserPointer();  // aligned allocator
    object->setUserPointer(record);
    return record;
}

// The result points into the record and dies with it. Merely asking for the options creates a
// record on an object that had none.
btMeshGraphicsOptions* btCollisionObjectUserPointer::getGraphicsOptions(btCollisionObject* object) {
    btCollisionObjectUserPointer* record = getOrCreateUserPointer(object);
    return record ? &record->graphicsOptions : nullptr;
}

void btCollisionObjectUserPointer::setUserValue(btCollisionObject* object, int value) {
    if (btCollisionObjectUserPointer* record = getOrCreateUserPointer(object)) record->userValue = value;
}

int btCollisionObjectUserPointer::getUserValue(const btCollisionObject* object) {
    // The object is const and gets no record here. A missing record reads as 0, the value a fresh
    // record also starts with, so a caller cannot tell the two apart.
    if (!object || !object->getUserPointer()) return 0;
    return static_cast<const btCollisionObjectUserPointer*>(object->getUserPointer())->userValue;
}

void btCollisionObjectUserPointer::deleteUserPointer(btCollisionObject* object) {
    if (!object) return;
    // Deleting null does nothing, so an object without a record is fine. Clearing the pointer
    // afterwards lets a second call pass and a later access start a new record.
    delete static_cast<btCollisionObjectUserPointer*>(object->getUserPointer());
    object->setUserPointer(nullptr);
}

void btCollisionObjectUserPointer::attachMesh(btCollisionObject* object, const btTriangleMeshEx& mesh, bool flatNormals,
                                              const btVector3& scaling,
                                              const btAlignedObjectArray<btMeshMaterial*>* materials,
                                              const btAlignedObjectArray<unsigned int>* textures,
                                              const btAlignedObjectArray<int>* subParts) {
    btCollisionObjectUserPointer* record = getOrCreateUserPointer(object);
    if (!record) return;
    mesh.createMeshFootPrint(&record->footprint, scaling, flatNormals, materials, textures, subParts);
    // Options set before an attach do not outlast it: set the offset or overrides after this call.
    record->graphicsOptions.reset();
}

void btCollisionObjectUserPointer::attachMeshWithMaterial(btCollisionObject* object, const btTriangleMeshEx& mesh,
                                                          bool flatNormals, const btVector3& scaling,
                                                          btMeshMaterial* material) {
    btAlignedObjectArray<btMeshMaterial*> materials;
    // Entry i stands for sub-part i, so this single entry names sub-part 0.
    materials.push_back(material);
    attachMesh(object, mesh, flatNormals, scaling, &materials);
}

void btCollisionObjectUserPointer::attachMeshWithTexture(btCollisionObject* object, const btTriangleMeshEx& mesh,
                                                         bool flatNormals, const btVector3& scaling,
                                                         unsigned int texId) {
    btAlignedObjectArray<unsigned int> textures;
    textures.push_back(texId);
    attachMesh(object, mesh, flatNormals, scaling, nullptr, &textures);
}

void btCollisionObjectUserPointer::attachMeshWithMaterialAndTexture(btCollisionObject* object,
                                                                    const btTriangleMeshEx& mesh, bool flatNormals,
                                                                    const btVector3& scaling, btMeshMaterial* material,
                                                                    unsigned int texId) {
    btAlignedObjectArray<btMeshMaterial*> materials;
    materials.push_back(material);
    btAlignedObjectArray<unsigned int> textures;
    textures.push_back(texId);
    attachMesh(object, mesh, flatNormals, scaling, &materials, &textures);
}

void btCollisionObjectUserPointer::shareObjectGraphics(btCollisionObject* object, btCollisionObject* source) {
    if (!object || !source) return;
    btCollisionObjectUserPointer* target = getOrCreateUserPointer(object);
    btCollisionObjectUserPointer* from = getOrCreateUserPointer(source);
    // The records are the same when both arguments are one object; there is nothing to copy then.
    if (target == from) return;
    // Both objects now point at one footprint, while their options can change separately. A source
    // without a record was just given an empty one, so the target then ends up with a null
    // footprint.
    target->footprint = from->footprint;
    target->graphicsOptions = from->graphicsOptions;
}
