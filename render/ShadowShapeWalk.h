#pragma once
// How the shadow passes reach the pieces of a collision shape: a uniform
// scaling wrapper scales the frame (which is then affine, not rigid), a
// compound's children are walked last first as the drawer draws them, with
// the extrusion carried into each child's frame. The stencil volumes and the
// depth maps' casters walk alike, so they shadow the same pieces. No GL header.
#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <LinearMath/btTransform.h>

// convex(frame, shape, extrusion) for each convex piece, concave(frame,
// shape, extrusion) for each concave one; frame takes the piece to world
// space, extrusion is in the piece's own frame.
template <class Convex, class Concave>
void forEachShadowPiece(const btCollisionShape* shape, const btTransform& frame, const btVector3& extrusion,
                        Convex& convex, Concave& concave) {
    if (!shape) return;
    const int code = shape->getShapeType();
    if (code == UNIFORM_SCALING_SHAPE_PROXYTYPE) {
        const btUniformScalingShape* scaling = static_cast<const btUniformScalingShape*>(shape);
        const btScalar s = scaling->getUniformScalingFactor();
        const btTransform scaled(frame.getBasis() * btMatrix3x3(s, 0, 0, 0, s, 0, 0, 0, s), frame.getOrigin());
        forEachShadowPiece(scaling->getChildShape(), scaled, extrusion, convex, concave);
    } else if (code == COMPOUND_SHAPE_PROXYTYPE) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = compound->getNumChildShapes() - 1; i >= 0; --i) {
            const btTransform& child = compound->getChildTransform(i);
            forEachShadowPiece(compound->getChildShape(i), frame * child, child.getBasis().transpose() * extrusion,
                               convex, concave);
        }
    } else if (code <= CUSTOM_CONVEX_SHAPE_TYPE) {
        convex(frame, static_cast<const btConvexShape*>(shape), extrusion);
    } else if (code > CONCAVE_SHAPES_START_HERE && code < CONCAVE_SHAPES_END_HERE) {
        concave(frame, shape, extrusion);
    }
}
