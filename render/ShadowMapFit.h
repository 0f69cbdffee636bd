#pragma once
// Where the depth maps of a directional light's shadows lie, and how finely
// they sample. A shadow can fall only inside its caster's outline seen from
// the light, so each map covers the outlines of the casters given to it, in
// the light's orthographic view, with texels no larger than a fraction of a
// window pixel where the caster's shadow is nearest to the eye. Casters far
// apart in that need (a wheel under the eye, a rail on the horizon) go to
// separate maps, at most maxMaps, each at most maxSize texels a side; a map
// samples all its casters as finely as its finest needs, and casters join
// the map that grows least for them while that costs less than a map more.
// No GL header here; matrices are column-major as GL takes them.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

struct ShadowMapView {
    btVector3 eye;
    int viewportHeight = 0;
    // Perspective: the vertical field of view in degrees; ortho: the world
    // height the viewport shows.
    bool ortho = false;
    btScalar fieldOfView = 60;
    btScalar orthoHeight = 0;
    btScalar nearPlane = btScalar(0.1);
};

struct ShadowMapCascade {
    int width = 0, height = 0;  // texels
    // World to the light's clip space (x, y, z in [-1, 1] over the map and
    // the depth range of its casters).
    float lightMatrix[16];
    // World to texture space: x, y in [0, 1] over the map, z in [0, 1] over
    // the depth range; its rows are the texture generation planes. No
    // caster of the map shadows a point outside [0, 1]^2: a border of depth
    // 1 keeps it lit.
    float textureMatrix[16];
    // World units per texel across the light, the larger of the map's two
    // axes; on a level floor both axes' texels are this size (unless the
    // light grazes the floor).
    btScalar texelSize = 0;
};

class ShadowMapFit {
public:
    // light: the direction the light travels (any length). texelsPerPixel:
    // texels per window pixel where a shadow is nearest to the eye, measured
    // at the eye's distance as if seen face on; above 1 it also covers the
    // closer sampling an oblique view needs towards the window's corners.
    void begin(const btVector3& light, const ShadowMapView& view, int maxSize, int maxMaps,
               btScalar texelsPerPixel = btScalar(1.5));
    // A caster by its world box and the box its shadow can show in (the box
    // swept by the light as far as the view needs). Returns its number.
    // A caster whose box or shadow box is empty (a min above its max) casts
    // nothing that can show and goes into no map.
    int addCaster(const btVector3& boxMin, const btVector3& boxMax, const btVector3& shadowMin,
                  const btVector3& shadowMax);
    // Shares the casters out among the maps. False when they cannot be
    // sampled finely enough within the limits, or when the light, the view or
    // a caster's box is not finite; then no map is given. With no viewport
    // (height 0) nothing can show: true, no map.
    bool finish();

    int mapCount() const { return maps.size(); }
    const ShadowMapCascade& map(int k) const { return maps[k]; }
    // The map caster i is drawn into (after a true finish); -1 for a caster
    // that goes into no map or a number never given.
    int mapOf(int caster) const { return caster >= 0 && caster < assigned.size() ? assigned[caster] : -1; }

    // The light's frame: axisZ along the light, axisX level where the light
    // is not vertical. Light-space coordinates are dot products with these.
    const btVector3& lightAxisX() const { return axisX; }
    const btVector3& lightAxisY() const { return axisY; }
    const btVector3& lightAxisZ() const { return axisZ; }

private:
    // Window pixels per world unit where a shadow in the box is nearest to
    // the eye; negative when the view is not valid.
    btScalar pixelsPerUnit(const btVector3& boxMin, const btVector3& boxMax) const;
    // Texels per world unit along a light axis needed on a level receiver
    // for each texel per unit needed there seen face on.
    btScalar floorStretch(const btVector3& axis) const;
    bool fail();

    btAlignedObjectArray<ShadowMapCascade> maps;
    btAlignedObjectArray<int> assigned;
    btVector3 light, axisX, axisY, axisZ;
    ShadowMapView view;
    int maxSize = 0, maxMaps = 0;
    btScalar texelsPerPixel = 1;
    btAlignedObjectArray<btVector3> casterMin, casterMax, shadowMin, shadowMax;
};
