#include "render/ShadowVolumeBatch.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <GL/gl.h>

#include "render/GL_ShapeDrawer.h"

namespace {

inline bool isConvexCode(int code) { return code <= CUSTOM_CONVEX_SHAPE_TYPE; }

}  // namespace

namespace {

// Whether test holds for a leaf shape of shape, through compounds and scaling wrappers.
template <typename Test>
bool anyPart(const btCollisionShape* shape, bool scaled, Test test) {
    if (!shape) return false;
    const int code = shape->getShapeType();
    if (code == UNIFORM_SCALING_SHAPE_PROXYTYPE)
        return anyPart(static_cast<const btUniformScalingShape*>(shape)->getChildShape(), true, test);
    if (code == COMPOUND_SHAPE_PROXYTYPE) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            if (anyPart(compound->getChildShape(i), scaled, test)) return true;
        return false;
    }
    return test(code, scaled);
}

}  // namespace

bool ShadowVolumeBatch::hasConcavePart(const btCollisionShape* shape) {
    return anyPart(shape, false,
                   [](int code, bool) { return code > CONCAVE_SHAPES_START_HERE && code < CONCAVE_SHAPES_END_HERE; });
}

bool ShadowVolumeBatch::hasScaledPart(const btCollisionShape* shape) {
    return anyPart(shape, false, [](int, bool scaled) { return scaled; });
}

bool ShadowVolumeBatch::add(GL_ShapeDrawer& drawer, const btTransform& frame, const btCollisionShape* shape,
                            const btVector3& extrusion, const btAlignedObjectArray<char>* skip,
                            btScalar cutLevel) {
    if (hasConcavePart(shape)) return false;
    int piece = 0;
    addPiece(drawer, frame, shape, extrusion, skip, cutLevel, piece);
    return true;
}

void ShadowVolumeBatch::addPiece(GL_ShapeDrawer& drawer, const btTransform& frame, const btCollisionShape* shape,
                                 const btVector3& extrusion, const btAlignedObjectArray<char>* skip,
                                 btScalar cutLevel, int& piece) {
    if (!shape) return;
    const int code = shape->getShapeType();
    if (code == UNIFORM_SCALING_SHAPE_PROXYTYPE) {
        const btUniformScalingShape* scaling = static_cast<const btUniformScalingShape*>(shape);
        const btScalar s = scaling->getUniformScalingFactor();
        btTransform scaled(frame.getBasis() * btMatrix3x3(s, 0, 0, 0, s, 0, 0, 0, s), frame.getOrigin());
        addPiece(drawer, scaled, scaling->getChildShape(), extrusion, skip, cutLevel, piece);
    } else if (code == COMPOUND_SHAPE_PROXYTYPE) {
        // Last child first, as the drawer walks them.
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = compound->getNumChildShapes() - 1; i >= 0; --i) {
            const btTransform& child = compound->getChildTransform(i);
            addPiece(drawer, frame * child, compound->getChildShape(i), child.getBasis().transpose() * extrusion, skip,
                     cutLevel, piece);
        }
    } else if (isConvexCode(code)) {
        const int index = piece++;
        if (skip && index < skip->size() && (*skip)[index]) return;
        const ShapeHullCache& cache = *drawer.getShapeCache(static_cast<const btConvexShape*>(shape));
        const btVector3 sweep = frame.getBasis() * extrusion;  // world
        if (cutLevel > -SIMD_INFINITY && sweep.y() < 0) {
            const btScalar fall = -sweep.y();
            auto swept = [&](const btVector3& p) {
                return p + sweep * btMax(btScalar(0), btMin(btScalar(1), (p.y() - cutLevel) / fall));
            };
            forEachSilhouetteQuad(cache, extrusion, [&](const btVector3& a, const btVector3& b, const btVector3&,
                                                        const btVector3&) {
                const btVector3 worldA = frame * a, worldB = frame * b;
                push(worldA);
                push(worldB);
                push(swept(worldB));
                push(swept(worldA));
            });
            return;
        }
        forEachSilhouetteQuad(cache, extrusion,
                              [&](const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& d) {
                                  push(frame * a);
                                  push(frame * b);
                                  push(frame * c);
                                  push(frame * d);
                              });
    }
}

void ShadowVolumeBatch::draw() const {
    if (vertices.size() == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, &vertices[0]);
    glDrawArrays(GL_QUADS, 0, vertices.size() / 3);
    glDisableClientState(GL_VERTEX_ARRAY);
}
