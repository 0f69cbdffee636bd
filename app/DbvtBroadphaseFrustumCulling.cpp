// Bullet's plane classification (btDbvtAabbMm::Classify, inlined into the
// k-DOP query here) switches over all eight sign cases without a default,
// which GCC reports as a possibly uninitialised corner.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "app/DbvtBroadphaseFrustumCulling.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

DbvtBroadphaseFrustumCulling frustumCollector(nullptr, -17, nullptr);

void DbvtBroadphaseFrustumCulling::Process(const btDbvtNode* leaf) {
    if (!targets || !leaf) return;
    const btBroadphaseProxy* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
    if (!proxy || !(proxy->m_collisionFilterGroup & collisionFilterMask)) return;
    btCollisionObject* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (object && object != excluded) targets->push_back(object);
}

void DbvtBroadphaseFrustumCulling::collectInside(const btDbvtBroadphase& broadphase, const btVector3* normals,
                                                 const btScalar* offsets, int count) {
    btDbvt::collideKDOP(broadphase.m_sets[1].m_root, normals, offsets, count, *this);
    btDbvt::collideKDOP(broadphase.m_sets[0].m_root, normals, offsets, count, *this);
}
