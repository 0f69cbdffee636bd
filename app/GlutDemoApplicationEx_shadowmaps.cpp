// The shadowed frame from depth maps: the casters the stencil volumes would
// sweep are drawn from the light into depth maps where ShadowMapFit puts
// them, and the one lit pass shades each fragment lit or in shadow by them.
#include <GL/gl.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "app/GlutDemoApplicationEx.h"

bool shadowUsesDepthMaps = true;

namespace {

const int castsNoShadowFlag = 0x800;

}  // namespace

bool GlutDemoApplicationEx::fitShadowMaps(const btAlignedObjectArray<btCollisionObject*>& objects) {
    shadowCasterObjects.resize(0);
    const bool floorHidden = floorHidesItsVolume(objects);
    btScalar floorTop = -SIMD_INFINITY;
    if (shadowFloor && shadowFloor->getCollisionShape()) {
        btVector3 lo, hi;
        shadowFloor->getCollisionShape()->getAabb(shadowFloor->getWorldTransform(), lo, hi);
        floorTop = hi.y();
    }
    ShadowMapView view;
    view.eye = cameraTransform.getOrigin();
    view.viewportHeight = windowHeight;
    view.ortho = orthoMode;
    view.fieldOfView = fieldOfView;
    view.orthoHeight = btScalar(2 * std::tan(fieldOfView * SIMD_PI / 360) * cameraDistance);
    view.nearPlane = nearPlane;
    shadowFit.begin(lightDirection, view, shadowMapSize, ShadowDepthMaps::maxMaps);
    for (int i = 0; i < objects.size(); ++i) {
        btCollisionObject* object = objects[i];
        if (!object || (object->getCollisionFlags() & castsNoShadowFlag) || !object->getCollisionShape()) continue;
        if (object == shadowFloor && floorHidden) continue;
        btVector3 lo, hi;
        object->getCollisionShape()->getAabb(shadowTransform(object), lo, hi);
        // The shadow shows down to the floor, or along the whole light.
        btScalar reach = 1;
        if (lightDirection.y() < 0 && lo.y() > floorTop && floorTop > -SIMD_INFINITY)
            reach = btMin(btScalar(1), (hi.y() - floorTop) / -lightDirection.y());
        btVector3 shadowMin = lo, shadowMax = hi;
        shadowMin.setMin(lo + lightDirection * reach);
        shadowMax.setMax(hi + lightDirection * reach);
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
    if (!shadowDarkening.beginShaded(drawn ? shadowMaps.mapCount() : 0, ShadowDepthMaps::firstUnit,
                                     drawn ? shadowMaps.derived() : nullptr)) {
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
