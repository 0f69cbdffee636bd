/*
 * Sweeps a point along a segment against one placed convex shape and passes an accepted hit to the
 * caller's callback. cast() leaves shapes that direct() refuses to rayTestSingle; for the rest,
 * the sub-simplex caster queries the member point through its support overrides.
 */
#include "app/RaycastConvexCast.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btSubSimplexConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>

btVector3 RaycastConvexCast::Point::localGetSupportingVertex(const btVector3& direction) const {
    // A non-finite direction makes Bullet's answer NaN: leave that to it.
    // (The sum of finite parts may overflow too: that only costs Bullet's call.)
    if (!std::isfinite(direction.x() + direction.y() + direction.z()))
        return btSphereShape::localGetSupportingVertex(direction);
    return btVector3(0, 0, 0);
}

btVector3 RaycastConvexCast::Point::localGetSupportingVertexWithoutMargin(const btVector3&) const {
    return btVector3(0, 0, 0);
}

RaycastConvexCast::RaycastConvexCast() = default;

// cast() relies on this before its static_cast: both types derive from btConvexShape.
bool RaycastConvexCast::direct(const btCollisionShape* shape) {
    const int type = shape->getShapeType();
    return type == BOX_SHAPE_PROXYTYPE || type == CONVEX_HULL_SHAPE_PROXYTYPE;
}

void RaycastConvexCast::cast(const btTransform& from, const btTransform& to, const btCollisionObject* object,
                             const btCollisionShape* shape, const btTransform& transform,
                             btCollisionWorld::RayResultCallback& result) const {
    const bool gjk = (result.m_flags & btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest) != 0;
    if (!direct(shape) || gjk) {
        btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(object),
                                        const_cast<btCollisionShape*>(shape), transform, result);
        return;
    }
    // As rayTestSingle's convex branch does it, step by step.
    btConvexCast::CastResult castResult;
    castResult.m_fraction = result.m_closestHitFraction;
    btVoronoiSimplexSolver simplexSolver;
    btSubsimplexConvexCast caster(&point, static_cast<const btConvexShape*>(shape), &simplexSolver);
    // The shape's transform is given twice because it stands still while the point moves.
    if (!caster.calcTimeOfImpact(from, to, transform, transform, castResult)) return;
    // A normal of length 0.01 or less is too short to normalise reliably.
    if (castResult.m_normal.length2() <= btScalar(0.0001)) return;
    // With a closest hit at 0.4, a new one at 0.4 is dropped and one at 0.3 goes on.
    if (castResult.m_fraction >= result.m_closestHitFraction) return;
    castResult.m_normal = from.getBasis() * castResult.m_normal;
    castResult.m_normal.normalize();
    btCollisionWorld::LocalRayResult hit(object, nullptr, castResult.m_normal, castResult.m_fraction);
    // True marks the normal as already in world space, so the callback does not rotate it by the
    // object's transform.
    result.addSingleResult(hit, true);
}
