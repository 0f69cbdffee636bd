// The shadowed frame from depth maps: the casters the stencil volumes would
// sweep are drawn from the light into depth maps where ShadowMapFit puts
// them, and the one lit pass shades each fragment lit or in shadow by them.
#include <GL/gl.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "app/GlutDemoApplicationEx.h"

bool shadowUsesDepthMaps = false;

namespace {

const int castsNoShadowFlag = 0x800;

}  // namespace

bool GlutDemoApplicationEx::fitShadowMaps(const btAlignedObjectArray<btCollisionObject*>& objects) {
    shadowCasterObjects.resize(0);
    // Each object's box where the shadow passes draw it, once (empty without a shape).
    shadowObjectMin.resize(objects.size());
    shadowObjectMax.resize(objects.size());
    // A shadow shows no lower than the lowest object drawn, nor, while the
    // floor hides what lies under it, below the floor's top.
    btScalar lowest = SIMD_INFINITY;
    for (int i = 0; i < objects.size(); ++i) {
        btVector3& lo = shadowObjectMin[i];
        btVector3& hi = shadowObjectMax[i];
        lo = btVector3(SIMD_INFINITY, SIMD_INFINITY, SIMD_INFINITY);
        hi = -lo;
        if (!objects[i] || !objects[i]->getCollisionShape()) continue;
        objects[i]->getCollisionShape()->getAabb(shadowTransform(objects[i]), lo, hi);
        lowest = btMin(lowest, lo.y());
    }
    const bool floorHidden = floorHidesItsVolume(objects);
    // The floor's shadow falls below its top: only on what lies there.
    btVector3 underMin(SIMD_INFINITY, SIMD_INFINITY, SIMD_INFINITY), underMax = -underMin;
    if (shadowFloor && shadowFloor->getCollisionShape()) {
        btVector3 lo, hi;
        shadowFloor->getCollisionShape()->getAabb(shadowFloor->getWorldTransform(), lo, hi);
        const btScalar top = hi.y();
        if (floorHidden) lowest = top;
        for (int i = 0; i < objects.size() && !floorHidden; ++i) {
            if (!objects[i] || objects[i] == shadowFloor || !objects[i]->getCollisionShape()) continue;
            const btVector3 &objectMin = shadowObjectMin[i], &objectMax = shadowObjectMax[i];
            if (!(objectMin.y() < top)) continue;
            underMin.setMin(objectMin);
            underMax.setMax(btVector3(objectMax.x(), btMin(objectMax.y(), top), objectMax.z()));
        }
    }
    ShadowMapView view;
    view.eye = cameraTransform.getOrigin();
    view.viewportHeight = windowHeight;
    view.ortho = orthoMode;
    view.fieldOfView = fieldOfView;
    view.orthoHeight = btScalar(2 * std::tan(fieldOfView * SIMD_PI / 360) * cameraDistance);
    view.nearPlane = nearPlane;
    shadowFit.begin(lightDirection, view, shadowMapSize, ShadowDepthMaps::maxMaps);
    // As the volumes: a shadow reaching less than a quarter pixel past its
    // caster's outline on the floor (a rail far off) is not cast.
    const bool skipsSlivers = shadowSkipsSlivers && beginShadowScissor(objects, shadowScissor);
    for (int i = 0; i < objects.size(); ++i) {
        btCollisionObject* object = objects[i];
        if (!object || (object->getCollisionFlags() & castsNoShadowFlag) || !object->getCollisionShape()) continue;
        const bool floor = object == shadowFloor;
        btVector3 lo = shadowObjectMin[i], hi = shadowObjectMax[i];
        // Inside a caster's volume (or so near that the near plane cuts it)
        // the stencil counts miss it, and the picture is theirs.
        if (!(floor && floorHidden) &&
            ShadowReceivers::nearSweptBox(view.eye, lo, hi, lightDirection, btScalar(2) * nearPlane))
            return false;
        // Nothing lies under the floor for its shadow (its own sides are
        // turned away from the light, in shadow without a map).
        if (floor && (floorHidden || underMin.x() > underMax.x())) continue;
        if (skipsSlivers && !floor) {
            const btScalar reach = shadowScissor.floorShadowReach(lo, hi, lightDirection);
            if (reach >= 0 && reach < btScalar(0.25)) continue;
        }
        // The light swept as far as the lowest place a shadow can show.
        btScalar reach = 1;
        if (lightDirection.y() < 0 && lowest < SIMD_INFINITY)
            reach = btMax(btScalar(0), btMin(btScalar(1), (hi.y() - lowest) / -lightDirection.y()));
        btVector3 shadowMin = lo, shadowMax = hi;
        shadowMin.setMin(lo + lightDirection * reach);
        shadowMax.setMax(hi + lightDirection * reach);
        if (floor) {
            // Only the part of the floor above what lies under it (towards
            // the light) can cast there; the map need cover no more.
            shadowMin = underMin;
            shadowMax = underMax;
            btVector3 upMin = underMin, upMax = underMax;
            if (lightDirection.y() < 0) {
                const btVector3 back = lightDirection * ((hi.y() - underMin.y()) / lightDirection.y());
                upMin.setMin(underMin + back);
                upMax.setMax(underMax + back);
            }
            lo.setMax(upMin);
            hi.setMin(upMax);
            if (lo.x() > hi.x() || lo.y() > hi.y() || lo.z() > hi.z()) continue;
        }
        shadowFit.addCaster(lo, hi, shadowMin, shadowMax);
        shadowCasterObjects.push_back(object);
    }
    if (!shadowFit.finish()) return false;
    shadowCasters.clear(shadowFit.mapCount());
    shadowCasters.setLight(lightDirection);
    GL_MyShapeDrawer* drawer = texturedDrawer();
    // Map by map, so that each map's triangles use one range of the vertices.
    for (int k = 0; k < shadowFit.mapCount(); ++k)
        for (int i = 0; i < shadowCasterObjects.size(); ++i) {
            if (shadowFit.mapOf(i) != k) continue;
            const btCollisionObject* object = shadowCasterObjects[i];
            shadowCasters.add(*drawer, shadowTransform(object), object->getCollisionShape(), k);
        }
    return true;
}

bool GlutDemoApplicationEx::drawShadowedWithMaps() {
    shadowDrawnWithMaps = false;
    if (!world || (debugMode & debugBitWireframe) || !shadowMaps.available()) return false;
    const btCollisionObjectArray& objects = frustumCullingEnabled ? visibleObjects : world->getCollisionObjectArray();
    if (!fitShadowMaps(objects)) return false;
    if (shadowPassDone) shadowPassDone("gather");
    const bool drawn = shadowFit.mapCount() > 0 && shadowMaps.draw(shadowFit, shadowCasters);
    if (shadowFit.mapCount() > 0 && !drawn) return false;
    if (shadowPassDone) shadowPassDone("maps");
    if (drawn) shadowMaps.bind(shadowFit);
    // The eye (or the viewing direction) in the first map's coordinates.
    float eye[4] = {0, 0, 0, 0};
    if (drawn) {
        const float* t = shadowFit.map(0).textureMatrix;
        const btVector3 p = orthoMode ? cameraTransform.getBasis().getColumn(2) : cameraTransform.getOrigin();
        const float w = orthoMode ? 0.0f : 1.0f;
        for (int row = 0; row < 3; ++row)
            eye[row] = t[row] * float(p.x()) + t[4 + row] * float(p.y()) + t[8 + row] * float(p.z()) + w * t[12 + row];
        eye[3] = w;
    }
    if (!shadowDarkening.beginShaded(drawn ? shadowMaps.mapCount() : 0, ShadowDepthMaps::firstUnit,
                                     drawn ? shadowMaps.derived() : nullptr, eye)) {
        if (drawn) shadowMaps.unbind();
        return false;
    }
    if (cullFaces) glEnable(GL_CULL_FACE);
    texturedDrawer()->shadowColorListener = &shadowDarkening;
    drawObjects(0);
    texturedDrawer()->shadowColorListener = nullptr;
    shadowDarkening.endLitPass();
    if (drawn) shadowMaps.unbind();
    if (shadowPassDone) shadowPassDone("lit");
    shadowDrawnWithMaps = true;
    return true;
}
