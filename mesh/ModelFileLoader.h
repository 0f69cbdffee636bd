#pragma once
// Model file dispatch and the import of Bullet collision meshes
// (btTriangleMeshEx::loadFromFile, addCollisionShape and
// addStridingMeshInterface are defined in ModelFileLoader.cpp). ".obj" and
// ".off" files go to their readers; ".bullet" and ".bcs" files, Bullet's own
// serialization format, are checked (mesh/BulletFileCheck.h) and read with
// Bullet's world importer, and the triangle mesh inside their first collision
// shape is copied.
#include <cstddef>

class btBulletWorldImporter;
class btCollisionShape;
class btStridingMeshInterface;
class btTransform;
class btVector3;

// The first collision shape of a Bullet file, or null (unreadable file, no
// shape, or a malformed file, which gets a message). The shape and everything
// the import made with it stay allocated until releaseLoadedCollisionShapes().
btCollisionShape* loadFirstCollisionShape(const char* path);

// Deletes every shape (and its meshes, BVHs and names) that
// loadFirstCollisionShape has returned.
void releaseLoadedCollisionShapes();

// The first collision shape of a Bullet file held in memory. fileName names
// it in messages. *importer receives the importer that owns what was made
// (release it with deleteAllData() and delete), or null when nothing was.
btCollisionShape* importFirstCollisionShape(const unsigned char* data, size_t size, const char* fileName,
                                            btBulletWorldImporter** importer);

// Walks shape down to its triangle mesh: a (scaled) BVH triangle mesh, a
// GImpact mesh, or the first child of a compound, again and again. scaling
// gathers the local scalings met on the way (component-wise), transform the
// child transforms. Null when there is no triangle mesh.
btStridingMeshInterface* findMeshInterface(btCollisionShape* shape, btVector3& scaling, btTransform& transform);
