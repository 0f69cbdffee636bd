#pragma once
// Collects the collision objects of the broadphase leaves that a k-DOP query
// over the broadphase trees reports (the frustum culling of the render pass).
// GL-free.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <LinearMath/btAlignedObjectArray.h>

class btCollisionObject;
class btDbvtBroadphase;

struct DbvtBroadphaseFrustumCulling : btDbvt::ICollide {
    DbvtBroadphaseFrustumCulling(btAlignedObjectArray<btCollisionObject*>* targets = nullptr,
                                 short collisionFilterMask = -17, btCollisionObject* excluded = nullptr)
        : targets(targets), collisionFilterMask(collisionFilterMask), excluded(excluded) {}
    ~DbvtBroadphaseFrustumCulling() override = default;

    using btDbvt::ICollide::Process;
    // Appends the leaf's object when its filter group meets the mask and it
    // is not the excluded one.
    void Process(const btDbvtNode* leaf) override;
    void Process(const btDbvtNode* leaf, btScalar) override { Process(leaf); }

    // Runs the k-DOP query with the planes (inside: normal . p + offset >= 0)
    // over the broadphase's static tree, then its dynamic tree.
    void collectInside(const btDbvtBroadphase& broadphase, const btVector3* normals, const btScalar* offsets,
                       int count);

    btAlignedObjectArray<btCollisionObject*>* targets;  // not owned; null collects nothing
    short collisionFilterMask;
    btCollisionObject* excluded;
};

// The render pass's collector.
extern DbvtBroadphaseFrustumCulling frustumCollector;
