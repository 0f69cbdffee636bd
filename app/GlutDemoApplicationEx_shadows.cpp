// The fast stencil-shadow passes. While the floor hides everything a volume
// sweeps below it (see ShadowVolumeScissor), each object's volume is swept
// only as far as can show, and all volumes are gathered once per frame into
// one world-space vertex array that both stencil sweeps draw with one call.
// The stencil can then be marked only inside the window box of the gathered
// volumes, so the darkening pass is scissored to it.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "app/GlutDemoApplicationEx.h"

bool shadowDropsCoveredHulls = false;
bool shadowCutsAtFloor = true;
bool shadowMergesHulls = false;
bool shadowClipsSides = true;
bool shadowStraightensSilhouettes = true;

namespace {

const int castsNoShadowFlag = 0x800;
// As the scissor's: the floor counts as hiding only this far inside its edges.
const btScalar floorInset = 1;

void includeBox(int box[4], const int rect[4]) {
    if (rect[2] <= 0 || rect[3] <= 0) return;
    if (box[2] <= 0 || box[3] <= 0) {
        std::copy(rect, rect + 4, box);
        return;
    }
    const int right = std::max(box[0] + box[2], rect[0] + rect[2]);
    const int top = std::max(box[1] + box[3], rect[1] + rect[3]);
    box[0] = std::min(box[0], rect[0]);
    box[1] = std::min(box[1], rect[1]);
    box[2] = right - box[0];
    box[3] = top - box[1];
}

// With the eye this close to a volume the near plane may cut it, and inside
// one the counts no longer add one per volume: no hull is left out then.
const btScalar eyeClearance = 1;

}  // namespace

btTransform GlutDemoApplicationEx::shadowTransform(const btCollisionObject* object) {
    const btRigidBody* body = btRigidBody::upcast(object);
    if (body && body->getMotionState()) {
        const btMotionState* motionState = body->getMotionState();
        if (const btDefaultMotionState* defaultState = dynamic_cast<const btDefaultMotionState*>(motionState))
            return defaultState->m_graphicsWorldTrans;
        btTransform transform;
        motionState->getWorldTransform(transform);
        return transform;
    }
    return object->getWorldTransform();
}

bool GlutDemoApplicationEx::floorHidesItsVolume(const btAlignedObjectArray<btCollisionObject*>& drawn) const {
    // The floor's volume lies under the floor's top face. With the eye above
    // that face and inside its edges, whatever lies inside the edges or above
    // the face is either hidden by the face or seen from above it, where the
    // volume is not; only the floor's own far rim touches its volume.
    if (!shadowFloor || !shadowFloor->getCollisionShape()) return false;
    btVector3 floorMin, floorMax;
    shadowFloor->getCollisionShape()->getAabb(shadowFloor->getWorldTransform(), floorMin, floorMax);
    const btScalar top = floorMax.y();
    auto inside = [&](const btVector3& lo, const btVector3& hi) {
        return lo.x() >= floorMin.x() + floorInset && hi.x() <= floorMax.x() - floorInset &&
               lo.z() >= floorMin.z() + floorInset && hi.z() <= floorMax.z() - floorInset;
    };
    const btVector3 eye = cameraTransform.getOrigin();
    if (!(eye.y() > top) || !inside(eye, eye)) return false;
    for (int i = 0; i < drawn.size(); ++i) {
        const btCollisionObject* object = drawn[i];
        if (!object || object == shadowFloor || !object->getCollisionShape()) continue;
        btVector3 lo, hi;
        object->getCollisionShape()->getAabb(shadowTransform(object), lo, hi);
        if (!(lo.y() >= top || inside(lo, hi))) return false;
    }
    return true;
}

bool GlutDemoApplicationEx::gatherShadowVolumes() {
    shadowBatch.clear();
    shadowDrawnByDrawer.resize(0);
    shadowBox[0] = shadowBox[1] = shadowBox[2] = shadowBox[3] = 0;
    shadowFloorHidden = false;
    shadowReceiversOnly = false;
    shadowHullsLeftOut = 0;
    shadowObjectsMerged = 0;
    if (!world) return false;
    const btCollisionObjectArray& objects = frustumCullingEnabled ? visibleObjects : world->getCollisionObjectArray();
    ShadowVolumeScissor& scissor = shadowScissor;
    if (!beginShadowScissor(objects, scissor)) return false;
    updateViewProjection();
    // Sides GL would clip away entirely are not sent (the GL matrices are these).
    shadowBatch.setClipMatrix(shadowClipsSides ? viewProjectionMatrix : nullptr);
    // Within 0.4 of a margin, below the rounding the margin gives a hull (0.5
    // joins more but flips more pixels along shadow edges; see the bench).
    shadowBatch.setCornerTolerance(shadowStraightensSilhouettes ? btScalar(0.4) : btScalar(0));
    shadowReceivers.begin(viewProjectionMatrix, scissor.viewport(), nearPlane, cameraTransform.getOrigin());
    shadowFloorHidden = floorHidesItsVolume(objects);
    if (!gatherVolumes(objects, shadowDropsCoveredHulls)) {
        // The eye is next to a volume: every hull is drawn after all.
        shadowBatch.clear();
        shadowDrawnByDrawer.resize(0);
        shadowBox[0] = shadowBox[1] = shadowBox[2] = shadowBox[3] = 0;
        shadowHullsLeftOut = 0;
        shadowObjectsMerged = 0;
        shadowReceivers.begin(viewProjectionMatrix, scissor.viewport(), nearPlane, cameraTransform.getOrigin());
        gatherVolumes(objects, false);
    }
    return true;
}

bool GlutDemoApplicationEx::gatherVolumes(const btAlignedObjectArray<btCollisionObject*>& objects, bool leaveOut) {
    const ShadowVolumeScissor& scissor = shadowScissor;
    const int* viewport = scissor.viewport();
    GL_MyShapeDrawer* drawer = texturedDrawer();
    const btVector3 eye = cameraTransform.getOrigin();
    bool eyeNearVolume = false;

    for (int i = 0; i < objects.size(); ++i) {
        btCollisionObject* object = objects[i];
        if (!object || (object->getCollisionFlags() & castsNoShadowFlag)) continue;
        const btCollisionShape* shape = object->getCollisionShape();
        if (!shape) continue;
        const btTransform transform = shadowTransform(object);
        btScalar kept = 1;
        btScalar cutLevel = -SIMD_INFINITY;
        int rect[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
        btVector3 boxMin, boxMax;
        shape->getAabb(transform, boxMin, boxMax);
        // A scaled part is swept by the scaled light, which the box does not bound.
        const bool scaled = ShadowVolumeBatch::hasScaledPart(shape);
        if (object == shadowFloor || scaled ||
            !scissor.rectangle(boxMin, boxMax, lightDirection, rect, &kept, shadowCutsAtFloor ? &cutLevel : nullptr)) {
            kept = 1;
            cutLevel = -SIMD_INFINITY;
            std::copy(viewport, viewport + 4, rect);
        }
        if (rect[2] == 0 || rect[3] == 0) continue;  // nothing of it can show
        // A shadow reaching less than a quarter pixel past the object's own
        // outline on the floor (a rail far off) cannot be told from its edge.
        if (shadowSkipsSlivers && object != shadowFloor) {
            const btScalar reach = scissor.floorShadowReach(boxMin, boxMax, lightDirection);
            if (reach >= 0 && reach < btScalar(0.25)) continue;
        }
        if (object == shadowFloor) {
            if (shadowFloorHidden) continue;
        } else {
            includeBox(shadowBox, rect);
            // Swept by at most the light, unless a part is scaled.
            shadowReceivers.addVolume(rect, boxMin, boxMax, lightDirection, !scaled, object);
        }
        const btVector3 extrusion = transform.getBasis().transpose() * lightDirection * kept;
        if (leaveOut) {
            // The drawer sweeps a concave part by the whole light.
            const bool concave = ShadowVolumeBatch::hasConcavePart(shape);
            eyeNearVolume = eyeNearVolume || scaled ||
                            ShadowReceivers::nearSweptBox(eye, boxMin, boxMax, lightDirection * (concave ? 1 : kept),
                                                          eyeClearance);
            if (eyeNearVolume) return false;
        }
        // The union of the hulls' sweeps counts as they do while the eye is
        // outside all of them (see ShadowSweepUnion).
        if (shadowMergesHulls && object != shadowFloor && !scaled && !ShadowVolumeBatch::hasConcavePart(shape) &&
            !ShadowReceivers::nearSweptBox(eye, boxMin, boxMax, lightDirection * kept, eyeClearance)) {
            if (const btAlignedObjectArray<ShadowSweepUnion::Side>* sides =
                    shadowUnion.sidesFor(*drawer, object, shape, extrusion)) {
                shadowBatch.addSides(transform, *sides, extrusion, cutLevel);
                ++shadowObjectsMerged;
                continue;
            }
        }
        const btAlignedObjectArray<char>* covered =
            leaveOut ? shadowCover.coveredPieces(*drawer, object, shape, extrusion) : nullptr;
        if (covered)
            for (int k = 0; k < covered->size(); ++k) shadowHullsLeftOut += (*covered)[k];
        if (!shadowBatch.add(*drawer, transform, shape, extrusion, covered, cutLevel))
            shadowDrawnByDrawer.push_back(object);
    }
    return true;
}

void GlutDemoApplicationEx::drawGatheredShadowVolumes() {
    // The drawer's shadow colour, as its own volumes leave it.
    glColor3f(0.2f, 0.2f, 0.2f);
    glDisable(GL_CULL_FACE);
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    shadowBatch.draw();
    if (shadowDrawnByDrawer.size() > 0) drawVolumesThroughDrawer();
    if (cullFaces) glEnable(GL_CULL_FACE);
}

void GlutDemoApplicationEx::drawVolumesThroughDrawer() {
    GL_MyShapeDrawer* drawer = texturedDrawer();
    btVector3 boundsMin, boundsMax;
    world->getBroadphase()->getBroadphaseAabb(boundsMin, boundsMax);
    boundsMin -= btVector3(btScalar(1e18), btScalar(1e18), btScalar(1e18));
    boundsMax += btVector3(btScalar(1e18), btScalar(1e18), btScalar(1e18));
    for (int i = 0; i < shadowDrawnByDrawer.size(); ++i) {
        const btCollisionObject* object = shadowDrawnByDrawer[i];
        const btTransform transform = shadowTransform(object);
        btScalar m[16];
        transform.getOpenGLMatrix(m);
        drawer->drawShadowVolume(m, transform.getBasis().transpose() * lightDirection, object->getCollisionShape(),
                                 boundsMin, boundsMax);
    }
}

void GlutDemoApplicationEx::drawShadowedObjects() {
    const bool boxed = shadowFloorHidden;
    // Shadowed: the count ended above the bias.
    glStencilFunc(GL_LESS, shadowStencilBias, 0xFFFFFFFFu);
    if (!boxed) {
        drawObjects(2);
        return;
    }
    if (shadowBox[2] <= 0 || shadowBox[3] <= 0) return;  // no volume marked the stencil
    GLint saved[4];
    glGetIntegerv(GL_SCISSOR_BOX, saved);
    glScissor(shadowBox[0], shadowBox[1], shadowBox[2], shadowBox[3]);
    glEnable(GL_SCISSOR_TEST);
    // Only the objects that may meet a volume's box are drawn; the others
    // leave their colour state as if drawn (see drawObjects).
    shadowReceiversOnly = shadowDarkensReceiversOnly;
    shadowObjectsSkipped = 0;
    drawObjects(2);
    shadowReceiversOnly = false;

    glDisable(GL_SCISSOR_TEST);
    glScissor(saved[0], saved[1], saved[2], saved[3]);
}
