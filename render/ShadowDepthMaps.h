#pragma once
// The depth maps of a directional light's shadow casters, and the texture
// state the lit pass reads them through. Per map a 24-bit depth texture that
// compares (GL_LEQUAL, nearest, clamped to a border of depth 1, so that
// outside a map is lit) and a framebuffer object to draw it. The maps lie
// where ShadowMapFit put them; the casters come from a ShadowCasterBatch
// that was filled with one index list per map. No GL header here.
#include "render/ShadowCasterBatch.h"
#include "render/ShadowMapFit.h"

class ShadowDepthMaps {
public:
    ShadowDepthMaps() = default;
    // Frees the GL objects: the context that made them must be current.
    ~ShadowDepthMaps();
    ShadowDepthMaps(const ShadowDepthMaps&) = delete;
    ShadowDepthMaps& operator=(const ShadowDepthMaps&) = delete;

    // Whether the current context has framebuffer objects, depth textures
    // that compare, and texture units and coordinate sets for maxMaps maps
    // from firstUnit on; asked once.
    bool available();
    static const int maxMaps = 4;
    static const int firstUnit = 2;

    // Draws every map of fit from its list in casters: viewport the map's
    // size, the light matrix as projection, colour writes off, front or back
    // faces culled as cullFacesTurned says (see below), depth offset by
    // polygon offset. Leaves every state it touches as it found it.
    // False (nothing drawn) when not available or the fit has no map.
    bool draw(const ShadowMapFit& fit, const ShadowCasterBatch& casters);

    // Eye-linear texture generation of each map's texture coordinates on units
    // firstUnit.., and its texture bound there: the modelview must hold the
    // camera's view, so that the coordinates are the texture matrix times
    // the world point for every object drawn after. The active unit is left
    // as it was.
    void bind(const ShadowMapFit& fit);
    // Generation off and the textures unbound on the units bind used.
    void unbind();

    int mapCount() const { return drawnMaps; }
    long long texelCount() const;
    unsigned int texture(int k) const { return textures[k]; }

    // How the depth is offset, in world units along the light: a constant
    // plus slopeTexels times the depth change across one texel of a slanted
    // face (as glPolygonOffset's factor). Lit faces, stored in the map, must
    // not shadow themselves, nor the model drawn inside its hulls.
    float offsetWorld = 0.05f;
    float slopeTexels = 1.5f;
    // 0: none culled; GL_BACK or GL_FRONT numbers: the faces turned away from
    // (or towards) the light are culled. Faces turned away are inside their
    // own shadow whatever the map holds there.
    int cullFacesTurned = 1;  // 1: away from the light

    void release();

private:
    bool prepare(int k, int width, int height);

    int state = 0;  // 0 unknown, 1 available, -1 not
    unsigned int textures[maxMaps] = {0, 0, 0, 0};
    unsigned int framebuffers[maxMaps] = {0, 0, 0, 0};
    int widths[maxMaps] = {0, 0, 0, 0}, heights[maxMaps] = {0, 0, 0, 0};
    int drawnMaps = 0;
    int boundMaps = 0;
};
