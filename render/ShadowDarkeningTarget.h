#pragma once
// The shadowed frame with one geometry pass. The lit pass draws into an
// offscreen frame with two colours: the lit one, and the one the darkening
// pass would give the same fragment (told by the drawer through
// ShadowColorListener). After the volumes have counted into its stencil, one
// window-sized quad draws the frame into the window, taking the second
// colour where the stencil count says shadow, the first elsewhere. Only the
// fragment stage is a shader: positions, lighting, texture coordinates and
// depth are fixed function's, so the lit colour is the window frame's and
// the shadow colour that of the fragment that won the depth test. No GL
// header here.
#include "render/GL_ShapeDrawer.h"

class ShadowDarkeningTarget : public ShadowColorListener {
public:
    ShadowDarkeningTarget() = default;
    // Frees the GL objects: the context that made them must be current.
    ~ShadowDarkeningTarget();
    ShadowDarkeningTarget(const ShadowDarkeningTarget&) = delete;
    ShadowDarkeningTarget& operator=(const ShadowDarkeningTarget&) = delete;

    // Whether the current context can (framebuffer objects, two draw
    // buffers, GLSL 1.30, two texture coordinate sets,
    // stencil texturing, Mesa's flipped framebuffers,
    // the window's 8-bit colours, 24-bit depth and 8-bit stencil);
    // found out once, the programs compiled then.
    bool available();
    // From now on draws go to the offscreen frame of width x height (made or
    // resized here), both colours cleared to the clear colour, depth to its
    // clear value and stencil to stencilClear; the lit program in use.
    // False (nothing changed) when not available.
    bool begin(int width, int height, int stencilClear);
    // Fixed function again (still offscreen): the lit pass is over.
    void endLitPass();
    // The frame to the window's back buffer, whose framebuffer is bound
    // again: the shadow colour where the stencil count says shadow (above
    // bias if biased, else off zero) inside box (x, y, width, height in
    // window pixels), the lit colour elsewhere. Leaves the other state as
    // it found it.
    void finish(const int box[4], bool biased, int bias);

    // The lit pass shading the shadow itself from depth maps, straight into
    // the bound framebuffer: a fragment is in shadow when the comparison of
    // some map k < maps fails at its coordinates, and then takes the shadow
    // colour, else the lit one. Map k is bound to unit firstMapUnit + k
    // (see ShadowDepthMaps); its coordinates are those of that unit, or,
    // given derived (six floats per map: scale and offset of x, y, z), the
    // coordinates of unit firstMapUnit scaled and offset so (maps whose
    // planes differ only so need one generated set). False (nothing changed)
    // when the context has no GLSL 1.20 or the program fails.
    // eye: the eye in the first unit's coordinates (w 1), or in an
    // orthographic view the viewing direction there (w 0). A caster's face
    // whose visible side is turned away from the light lies in its own
    // shadow wherever the maps sample it (see setCasting).
    bool beginShaded(int maps, int firstMapUnit, const float* derived, const float eye[4]);
    static const int maxShadedMaps = 4;

    // Whether the one pass is the faster way on this renderer. llvmpipe
    // fills fragments on one thread per core
    // after the main thread has submitted the frame; the one pass takes the
    // redraw off the main thread but writes two colours per fragment and
    // composes the frame, which pays only with many such threads (measured
    // at 640x480 and 1280x960: slower on 2, 4 and 8 threads, faster on 15).
    // Asks the current context once.
    bool pays();
    // The rule itself: renderer is GL_RENDERER's string (null: unknown),
    // threads the software rasteriser's thread count.
    static bool paysOn(const char* renderer, int threads);
    static const int fewestPayingThreads = 12;
    // The software rasteriser's threads: LP_NUM_THREADS when set, else the
    // cores the process could run on when it started.
    static int rasteriserThreads();

    // The next draws are not darkened: their shadow colour is their lit one.
    void setNotShadowed(bool notShadowed) { notShadowedDraws = notShadowed; }
    // The next draws are of a caster of the maps (shaded lit pass only).
    void setCasting(bool casting) { castingDraws = casting; }

    void shadowColor(const float color[4], bool textured) override;
    void sameInShadow(bool textured) override;

    // The colour and flags as uniforms changed per draw, the former way
    // (slower: each change costs llvmpipe a constant upload and a state
    // validation), for the benchmark's comparison; from the next begin().
    bool colourAsUniforms = false;

    // Frees every GL object (the context is current); available() checks again.
    void release();

private:
    void setAttributes(const float color[4], bool textured, bool same);
    // Unit 1 as the colour code needs it and the attribute cache reset.
    void prepareLitState();
    // The palette into the program in use at location, if not there yet.
    void uploadPalette(int location, int& version);
    bool compileUniformProgram();
    void setUniforms(const float color[4], bool textured, bool same);

    int state = 0;  // 0 unknown, 1 available, -1 not
    int paying = 0;  // as state, for pays()
    unsigned int framebuffer = 0;
    unsigned int textures[3] = {0, 0, 0};  // lit colour, shadow colour, depth and stencil
    int width = 0, height = 0;
    unsigned int litProgram = 0, uniformLitProgram = 0, composeProgram = 0;
    int shadowColorLocation = -1, texturedLocation = -1, sameLocation = -1;
    bool usingUniforms = false;
    int heightLocation = -1, boxLocation = -1, biasedLocation = -1, biasLocation = -1;
    // The lit program's palette of shadow colours, filled as they come.
    static const int paletteCapacity = 256;
    float palette[paletteCapacity][4];
    int paletteSize = 0;
    int paletteLocation = -1;  // in the program in use
    int litPaletteLocation = -1;
    int paletteVersion = 0;     // counts the palette's changes
    int litPaletteVersion = 0;  // as the lit program holds it
    int* usedPaletteVersion = nullptr;  // that of the program in use
    // Per map count, own coordinates then derived ones; compiled when first asked for.
    struct ShadedProgram {
        unsigned int program = 0;
        int paletteLocation = -1, paletteVersion = -1, firstUnit = -1, derivedLocation = -1, eyeLocation = -1;
    };
    ShadedProgram shaded[2 * (maxShadedMaps + 1)];
    bool shadedFailed = false;
    int lastCode = -1, lastIndex = -1;  // unit 1's coordinate, the palette entry
    // As last handed to the lit program.
    float lastColor[4] = {-1, -1, -1, -1};
    int lastTextured = -1, lastSame = -1;
    bool notShadowedDraws = false;
    bool castingDraws = false;
    bool shading = false;  // the shaded program in use
};
