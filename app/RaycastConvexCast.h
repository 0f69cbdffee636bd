#pragma once
// Bullet's ray test against one convex part, without the per-call set-up
// of btCollisionWorld::rayTestSingle: the same sub-simplex convex cast of a
// point along the segment, on the same inputs, so the hit is Bullet's to
// the bit. What is saved is the point's support mapping (a normalisation
// per iteration for a point whose answer is always the origin) and the
// wrappers around the call. A part of another kind goes to rayTestSingle.
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

class RaycastConvexCast {
public:
    RaycastConvexCast();

    // Whether cast() answers for this shape itself (boxes and convex hulls).
    static bool direct(const btCollisionShape* shape);

    // Bullet's single-object ray test of the segment against the shape
    // placed at transform, into result (its closest hit so far the limit).
    void cast(const btTransform& from, const btTransform& to, const btCollisionObject* object,
              const btCollisionShape* shape, const btTransform& transform,
              btCollisionWorld::RayResultCallback& result) const;

private:
    // The zero-radius sphere Bullet casts, with its support answered
    // without the normalisation (identical: the origin, for a finite
    // direction).
    class Point : public btSphereShape {
    public:
        Point() : btSphereShape(0) { setMargin(0); }
        btVector3 localGetSupportingVertex(const btVector3& direction) const override;
        btVector3 localGetSupportingVertexWithoutMargin(const btVector3& direction) const override;
    };
    Point point;
};
