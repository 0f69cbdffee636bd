#include "render/ShadowDarkeningTarget.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "render/GlVersion.h"

namespace {

// Fixed function's fragment stage under GL_MODULATE (texture times colour,
// then the separate specular added, which is zero otherwise), and the
// darkening pass's colour of the same fragment. Which colour, and the flags,
// come as one current texture coordinate of unit 1 set between draws: an
// index into a palette of the colours seen so far, plus 256 if textured and
// 512 if the same in shadow. A uniform change costs llvmpipe a constant
// upload and a state validation; the palette changes only when a colour is
// first seen, so a frame like the last changes none. The coordinate is
// interpolated with perspective, a few ulps off: a whole number rounds back.
// 1024 marks a caster's draws in the shaded program.
const char* const colourSource = R"(
uniform sampler2D image;
uniform vec4 palette[256];
void colours(out vec4 lit, out vec4 shadow, out bool casting) {
    int code = int(gl_TexCoord[1].x + 0.5);
    casting = code >= 1024;
    code -= casting ? 1024 : 0;
    bool sameInShadow = code >= 512;
    bool textured = code - (sameInShadow ? 512 : 0) >= 256;
    vec4 shadowColor = palette[code - (code / 256) * 256];
    vec4 texel = textured ? texture2DProj(image, gl_TexCoord[0]) : vec4(1.0);
    lit = textured ? texel * gl_Color : gl_Color;
    lit.rgb += gl_SecondaryColor.rgb;
    shadow = sameInShadow ? lit : (textured ? texel * shadowColor : shadowColor);
}
)";

const std::string litSource = std::string("#version 120") + colourSource + R"(void main() {
    vec4 lit, shadow;
    bool casting;
    colours(lit, shadow, casting);
    gl_FragData[0] = lit;
    gl_FragData[1] = shadow;
}
)";

// The same with the colour and flags as uniforms, changed per draw: the
// former way, kept for the benchmark's comparison.
const char* const uniformLitSource = R"(#version 120
uniform sampler2D image;
uniform bool textured;
uniform bool sameInShadow;
uniform vec4 shadowColor;
void main() {
    vec4 texel = textured ? texture2DProj(image, gl_TexCoord[0]) : vec4(1.0);
    vec4 lit = textured ? texel * gl_Color : gl_Color;
    lit.rgb += gl_SecondaryColor.rgb;
    gl_FragData[0] = lit;
    gl_FragData[1] = sameInShadow ? lit : (textured ? texel * shadowColor : shadowColor);
}
)";

// The frame to the window: the shadow colour where the stencil count says
// shadow (above the bias, or off zero without one) inside the box, the lit
// colour elsewhere. The offscreen frame is stored top row first (see begin):
// row y of the window is texel row height - 1 - y.
const char* const composeSource = R"(#version 130
uniform sampler2D lit;
uniform sampler2D shadowed;
uniform usampler2D stencil;
uniform int height;
uniform ivec4 box;
uniform bool biased;
uniform int bias;
void main() {
    ivec2 window = ivec2(gl_FragCoord.xy);
    ivec2 texel = ivec2(window.x, height - 1 - window.y);
    int count = int(texelFetch(stencil, texel, 0).r);
    bool inBox = all(greaterThanEqual(window, box.xy)) && all(lessThan(window, box.zw));
    bool shadow = inBox && (biased ? count > bias : count != 0);
    gl_FragColor = shadow ? texelFetch(shadowed, texel, 0) : texelFetch(lit, texel, 0);
}
)";

// The lit program that shades the shadow from maps depth maps on units
// first..: what the depth maps hold at a fragment's light-space point is
// nearer the light than the point in some map. Beyond a map's depth range
// the point compares as at its far end, where only a caster is nearer.
// Derived: every map's point is the first unit's scaled and offset.
std::string shadedSource(int maps, int first, bool derived) {
    std::string source = std::string("#version 120") + colourSource;
    for (int k = 0; k < maps; ++k) source += "uniform sampler2DShadow map" + std::to_string(k) + ";\n";
    if (derived && maps > 0) source += "uniform vec3 derived[" + std::to_string(2 * maps) + "];\n";
    source += "uniform vec4 eye;\n";
    source += R"(bool inShadow(sampler2DShadow map, vec3 point) {
    return shadow2D(map, vec3(point.xy, min(point.z, 1.0))).r == 0.0;
}
void main() {
    vec4 lit, shadow;
    bool casting;
    colours(lit, shadow, casting);
    bool shadowed = false;
)";
    const std::string base = "gl_TexCoord[" + std::to_string(first) + "].xyz";
    for (int k = 0; k < maps; ++k) {
        const std::string n = std::to_string(k);
        const std::string point = derived ? base + " * derived[" + std::to_string(2 * k) + "] + derived[" +
                                                std::to_string(2 * k + 1) + "]"
                                          : "gl_TexCoord[" + std::to_string(first + k) + "].xyz";
        source += "    shadowed = shadowed || inShadow(map" + n + ", " + point + ");\n";
    }
    // A caster's face seen from the side the light does not reach: the
    // face's plane from the point's change across the pixel, the eye and
    // the light (along -z) on its two sides. The maps sample such a face
    // where it meets the caster's outline on either side of it.
    if (maps > 0)
        source += "    vec3 point = " + base + R"(;
    vec3 across = cross(dFdx(point), dFdy(point));
    vec3 toEye = eye.w > 0.5 ? eye.xyz - point : -eye.xyz;
    shadowed = shadowed || (casting && dot(across, toEye) * across.z > 0.0);
)";
    source += R"(    gl_FragColor = shadowed ? shadow : lit;
}
)";
    return source;
}

GLuint compileProgram(const char* source) {
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);  // freed with the program
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool hasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* extension = glGetStringi(GL_EXTENSIONS, GLuint(i));
        if (extension && std::strcmp(reinterpret_cast<const char*>(extension), name) == 0) return true;
    }
    return false;
}

// A texture of one level, read texel by texel.
GLuint makeTexture(GLint format, int width, int height, GLenum layout, GLenum type) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, layout, type, nullptr);
    return texture;
}

}  // namespace

ShadowDarkeningTarget::~ShadowDarkeningTarget() { release(); }

void ShadowDarkeningTarget::release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (textures[0]) glDeleteTextures(3, textures);
    if (litProgram) glDeleteProgram(litProgram);
    if (uniformLitProgram) glDeleteProgram(uniformLitProgram);
    for (ShadedProgram& p : shaded) {
        if (p.program) glDeleteProgram(p.program);
        p = ShadedProgram();
    }
    shadedFailed = false;
    litPaletteVersion = paletteVersion = 0;
    if (composeProgram) glDeleteProgram(composeProgram);
    framebuffer = litProgram = uniformLitProgram = composeProgram = 0;
    textures[0] = textures[1] = textures[2] = 0;
    width = height = 0;
    paletteSize = 0;
    lastTextured = lastSame = lastCode = lastIndex = -1;
    for (float& c : lastColor) c = -1;
    state = 0;
}

bool ShadowDarkeningTarget::paysOn(const char* renderer, int threads) {
    if (!renderer) return false;
    // softpipe rasterises on the submitting thread alone.
    if (std::strstr(renderer, "softpipe")) return false;
    return !std::strstr(renderer, "llvmpipe") || threads >= fewestPayingThreads;
}

namespace {

int allowedCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    return CPU_COUNT(&cores);
}

// As the process started: llvmpipe counts its threads when the first
// context is made, and a thread may be pinned afterwards (the benchmark's).
const int coresAtStart = allowedCores();

}  // namespace

int ShadowDarkeningTarget::rasteriserThreads() {
    if (const char* set = std::getenv("LP_NUM_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(set, &end, 10);
        if (end != set && *end == '\0' && n >= 0 && n < 1024) return int(n);
    }
    return coresAtStart;
}

bool ShadowDarkeningTarget::pays() {
    if (paying == 0)
        paying = paysOn(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), rasteriserThreads()) ? 1 : -1;
    return paying > 0;
}

bool ShadowDarkeningTarget::available() {
    if (state != 0) return state > 0;
    state = -1;
    // The window's own frame: 8 bits a colour, 24-bit depth and 8-bit
    // stencil, as the offscreen one, so that both count and round alike.
    GLint bound = 0, bits[6] = {0, 0, 0, 0, 0, 0};
    if (glVersionNumber(glGetString(GL_VERSION)) < 300 || glVersionNumber(glGetString(GL_SHADING_LANGUAGE_VERSION)) < 130)
        return false;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_DEPTH_BITS, &bits[3]);
    glGetIntegerv(GL_STENCIL_BITS, &bits[4]);
    if (!hasExtension("GL_MESA_framebuffer_flip_y") || !hasExtension("GL_ARB_stencil_texturing")) return false;
    GLint drawBuffers = 0, coordinateSets = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coordinateSets);
    if (bound != 0 || bits[0] != 8 || bits[1] != 8 || bits[2] != 8 || bits[3] != 24 || bits[4] != 8 ||
        drawBuffers < 2 || coordinateSets < 2)
        return false;
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    litProgram = compileProgram(litSource.c_str());
    composeProgram = compileProgram(composeSource);
    if (!litProgram || !composeProgram) {
        release();
        state = -1;
        return false;
    }
    glUseProgram(litProgram);
    glUniform1i(glGetUniformLocation(litProgram, "image"), 0);
    paletteLocation = litPaletteLocation = glGetUniformLocation(litProgram, "palette");
    glUseProgram(composeProgram);
    glUniform1i(glGetUniformLocation(composeProgram, "lit"), 0);
    glUniform1i(glGetUniformLocation(composeProgram, "shadowed"), 1);
    glUniform1i(glGetUniformLocation(composeProgram, "stencil"), 2);
    heightLocation = glGetUniformLocation(composeProgram, "height");
    boxLocation = glGetUniformLocation(composeProgram, "box");
    biasedLocation = glGetUniformLocation(composeProgram, "biased");
    biasLocation = glGetUniformLocation(composeProgram, "bias");
    glUseProgram(GLuint(program));
    state = 1;
    return true;
}

// Only the benchmark's comparison asks for it: compiled then, not in every
// first shadowed frame.
bool ShadowDarkeningTarget::compileUniformProgram() {
    if (uniformLitProgram) return true;
    uniformLitProgram = compileProgram(uniformLitSource);
    if (!uniformLitProgram) return false;
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUseProgram(uniformLitProgram);
    glUniform1i(glGetUniformLocation(uniformLitProgram, "image"), 0);
    shadowColorLocation = glGetUniformLocation(uniformLitProgram, "shadowColor");
    texturedLocation = glGetUniformLocation(uniformLitProgram, "textured");
    sameLocation = glGetUniformLocation(uniformLitProgram, "sameInShadow");
    glUseProgram(GLuint(program));
    return true;
}

bool ShadowDarkeningTarget::begin(int frameWidth, int frameHeight, int stencilClear) {
    if (frameWidth <= 0 || frameHeight <= 0 || !available()) return false;
    if (frameWidth != width || frameHeight != height) {
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        if (!framebuffer) glGenFramebuffers(1, &framebuffer);
        if (textures[0]) glDeleteTextures(3, textures);
        textures[0] = makeTexture(GL_RGBA8, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE);
        textures[1] = makeTexture(GL_RGBA8, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE);
        textures[2] = makeTexture(GL_DEPTH24_STENCIL8, frameWidth, frameHeight, GL_DEPTH_STENCIL,
                                  GL_UNSIGNED_INT_24_8);
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, textures[1], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, textures[2], 0);
        // Mesa rasterises the window's frame top row first; the same
        // triangles rasterised the other way up interpolate slightly
        // differently (a grey level off here and there on textures).
        glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) {
            release();
            state = -1;
            return false;
        }
        width = frameWidth;
        height = frameHeight;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    static const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, both);
    glClearStencil(stencilClear);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearStencil(0);
    prepareLitState();
    usingUniforms = colourAsUniforms && compileUniformProgram();
    glUseProgram(usingUniforms ? uniformLitProgram : litProgram);
    paletteLocation = litPaletteLocation;
    usedPaletteVersion = &litPaletteVersion;
    shading = false;
    if (!usingUniforms) uploadPalette(litPaletteLocation, litPaletteVersion);
    notShadowedDraws = false;
    return true;
}

bool ShadowDarkeningTarget::beginShaded(int maps, int firstMapUnit, const float* derived, const float eye[4]) {
    if (maps < 0 || maps > maxShadedMaps || shadedFailed) return false;
    ShadedProgram& p = shaded[maps + (derived ? maxShadedMaps + 1 : 0)];
    if (!p.program || p.firstUnit != firstMapUnit) {
        if (p.program) glDeleteProgram(p.program);
        p = ShadedProgram();
        if (glVersionNumber(glGetString(GL_SHADING_LANGUAGE_VERSION)) < 120) {
            shadedFailed = true;
            return false;
        }
        const std::string source = shadedSource(maps, firstMapUnit, derived != nullptr);
        const GLuint program = compileProgram(source.c_str());
        if (!program) {
            shadedFailed = true;
            return false;
        }
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "image"), 0);
        for (int k = 0; k < maps; ++k)
            glUniform1i(glGetUniformLocation(program, ("map" + std::to_string(k)).c_str()), firstMapUnit + k);
        glUseProgram(GLuint(current));
        p.program = program;
        p.paletteLocation = glGetUniformLocation(program, "palette");
        p.derivedLocation = glGetUniformLocation(program, "derived");
        p.eyeLocation = glGetUniformLocation(program, "eye");
        p.firstUnit = firstMapUnit;
    }
    prepareLitState();
    usingUniforms = false;
    glUseProgram(p.program);
    if (derived && maps > 0) glUniform3fv(p.derivedLocation, 2 * maps, derived);
    if (eye) glUniform4fv(p.eyeLocation, 1, eye);
    shading = true;
    castingDraws = false;
    paletteLocation = p.paletteLocation;
    usedPaletteVersion = &p.paletteVersion;
    uploadPalette(paletteLocation, p.paletteVersion);
    notShadowedDraws = false;
    return true;
}

void ShadowDarkeningTarget::uploadPalette(int location, int& version) {
    if (version == paletteVersion) return;
    if (paletteSize > 0) glUniform4fv(location, paletteSize, &palette[0][0]);
    version = paletteVersion;
}

void ShadowDarkeningTarget::prepareLitState() {
    // Unit 1 carries the shadow colour and the flags: nothing else uses
    // it, but its coordinates must pass through untouched.
    GLint activeUnit = GL_TEXTURE0, mode = GL_MODELVIEW;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_TEXTURE);
    glActiveTexture(GL_TEXTURE1);
    glLoadIdentity();
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glActiveTexture(GLenum(activeUnit));
    glMatrixMode(GLenum(mode));
    lastTextured = lastSame = lastCode = lastIndex = -1;
    for (float& c : lastColor) c = -1;
}

void ShadowDarkeningTarget::setAttributes(const float color[4], bool textured, bool same) {
    if (usingUniforms) {
        setUniforms(color, textured, same);
        return;
    }
    if (!same && std::memcmp(color, lastColor, sizeof lastColor) != 0) {
        std::memcpy(lastColor, color, sizeof lastColor);
        lastIndex = -1;
        for (int i = 0; i < paletteSize && lastIndex < 0; ++i)
            if (std::memcmp(color, palette[i], sizeof palette[i]) == 0) lastIndex = i;
        if (lastIndex < 0) {
            // A full palette starts again: draws already made keep the
            // colours they were made with.
            if (paletteSize == paletteCapacity) paletteSize = 0;
            lastIndex = paletteSize++;
            std::memcpy(palette[lastIndex], color, sizeof palette[lastIndex]);
            glUniform4fv(paletteLocation + lastIndex, 1, color);
            // Only the program in use has the new entry.
            ++paletteVersion;
            if (usedPaletteVersion) *usedPaletteVersion = paletteVersion;
        }
    }
    const int code = (shading && castingDraws ? 1024 : 0) + (same ? 512 : 0) + (textured ? 256 : 0) +
                     (lastIndex < 0 ? 0 : lastIndex);
    if (code != lastCode) {
        glMultiTexCoord1f(GL_TEXTURE1, float(code));
        lastCode = code;
    }
}

void ShadowDarkeningTarget::setUniforms(const float color[4], bool textured, bool same) {
    if (textured != bool(lastTextured) || lastTextured < 0) {
        glUniform1i(texturedLocation, textured);
        lastTextured = textured;
    }
    if (same != bool(lastSame) || lastSame < 0) {
        glUniform1i(sameLocation, same);
        lastSame = same;
    }
    if (!same && std::memcmp(color, lastColor, sizeof lastColor) != 0) {
        glUniform4fv(shadowColorLocation, 1, color);
        std::memcpy(lastColor, color, sizeof lastColor);
    }
}

void ShadowDarkeningTarget::shadowColor(const float color[4], bool textured) {
    setAttributes(color, textured, notShadowedDraws);
}

void ShadowDarkeningTarget::sameInShadow(bool textured) { setAttributes(lastColor, textured, true); }

void ShadowDarkeningTarget::endLitPass() {
    glUseProgram(0);
    shading = false;
}

void ShadowDarkeningTarget::finish(const int box[4], bool biased, int bias) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint activeUnit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (int unit = 2; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
    }
    glUseProgram(composeProgram);
    glUniform1i(heightLocation, height);
    glUniform4i(boxLocation, box[0], box[1], box[0] + box[2], box[1] + box[3]);
    glUniform1i(biasedLocation, biased);
    glUniform1i(biasLocation, bias);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRectf(-1, -1, 1, 1);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glUseProgram(0);
    glPopAttrib();  // the bindings of every unit and the matrix mode too
    glActiveTexture(GLenum(activeUnit));
}
