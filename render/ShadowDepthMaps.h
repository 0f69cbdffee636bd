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
    // size, the light matrix as projection, colour writes off, depth offset
    // by polygon offset. Leaves every state it touches as it found it.
    // False (nothing drawn) when not available or the fit has no map.
    bool draw(const ShadowMapFit& fit, const ShadowCasterBatch& casters);

    // Each map's texture bound to unit firstUnit + k, and eye-linear texture
    // generation of its coordinates there: the modelview must hold the
    // camera's view, so that the coordinates are the texture matrix times
    // the world point for every object drawn after. Where every map's
    // matrix is the first's scaled and offset per axis (maps of one light
    // view), only the first unit generates, and derived() tells the rest.
    // The active unit is left as it was.
    void bind(const ShadowMapFit& fit);
    // Off: each map generates its own coordinates even where they could be derived.
    bool derivesCoordinates = true;
    // After bind: six floats per map (scale and offset of x, y, z) from the
    // first unit's coordinates, or null when each unit has its own.
    const float* derived() const { return deriving ? derivedCoordinates : nullptr; }
    // Generation off and the textures unbound on the units bind used.
    void unbind();

    int mapCount() const { return drawnMaps; }
    long long texelCount() const;
    unsigned int texture(int k) const { return textures[k]; }

    // How the depth is offset, in world units along the light: a constant
    // plus slopeTexels times the depth change across one texel of a slanted
    // face (glPolygonOffset's factor). The maps hold the casters' faces
    // turned towards the light (see ShadowCasterBatch::setLight), which must
    // not shadow themselves; a model drawn a little inside its hulls is lit
    // in the stencil frame too, where the view ray enters the hull's sweep
    // through the hull's top. Measured against the stencil frames over the
    // benchmark's views: 0.02 and 0.5 differ least (0.05: twice the pixels
    // along shadow edges and the braces of the blocks; 0.01: acne).
    float offsetWorld = 0.02f;
    float slopeTexels = 0.5f;
    void release();

private:
    bool prepare(int k, int width, int height);

    int state = 0;  // 0 unknown, 1 available, -1 not
    unsigned int textures[maxMaps] = {0, 0, 0, 0};
    unsigned int framebuffers[maxMaps] = {0, 0, 0, 0};
    int widths[maxMaps] = {0, 0, 0, 0}, heights[maxMaps] = {0, 0, 0, 0};
    int drawnMaps = 0;
    int boundMaps = 0;     // units generating coordinates
    bool deriving = false;
    float derivedCoordinates[6 * maxMaps];
    unsigned int buffers[2] = {0, 0};  // the casters' vertices and indices
};
