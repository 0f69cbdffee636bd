#include "render/ShadowDepthMaps.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>

namespace {

int versionOf(const GLubyte* text) {
    int major = 0, minor = 0;
    if (!text || std::sscanf(reinterpret_cast<const char*>(text), "%d.%d", &major, &minor) != 2) return 0;
    return major * 100 + minor;
}

// The sign of the light matrix's 3x3 part: negative for a view as GL's
// cameras look (depth away from the eye), where a face turned towards the
// light and counter-clockwise seen from outside is a front face.
float handedness(const float* m) {
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

}  // namespace

ShadowDepthMaps::~ShadowDepthMaps() { release(); }

void ShadowDepthMaps::release() {
    for (int k = 0; k < maxMaps; ++k) {
        if (framebuffers[k]) glDeleteFramebuffers(1, &framebuffers[k]);
        if (textures[k]) glDeleteTextures(1, &textures[k]);
        framebuffers[k] = textures[k] = 0;
        widths[k] = heights[k] = 0;
    }
    drawnMaps = boundMaps = 0;
    state = 0;
}

bool ShadowDepthMaps::available() {
    if (state != 0) return state > 0;
    state = -1;
    if (versionOf(glGetString(GL_VERSION)) < 300 || versionOf(glGetString(GL_SHADING_LANGUAGE_VERSION)) < 120)
        return false;
    GLint units = 0, coordinateSets = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coordinateSets);
    if (units < firstUnit + maxMaps || coordinateSets < firstUnit + maxMaps) return false;
    state = 1;
    return true;
}

long long ShadowDepthMaps::texelCount() const {
    long long count = 0;
    for (int k = 0; k < drawnMaps; ++k) count += (long long)widths[k] * heights[k];
    return count;
}

bool ShadowDepthMaps::prepare(int k, int width, int height) {
    if (textures[k] && widths[k] == width && heights[k] == height) return true;
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    if (!textures[k]) glGenTextures(1, &textures[k]);
    glBindTexture(GL_TEXTURE_2D, textures[k]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const GLfloat border[4] = {1, 1, 1, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (!framebuffers[k]) glGenFramebuffers(1, &framebuffers[k]);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[k]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, textures[k], 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    if (!complete) return false;
    widths[k] = width;
    heights[k] = height;
    return true;
}

bool ShadowDepthMaps::draw(const ShadowMapFit& fit, const ShadowCasterBatch& casters) {
    drawnMaps = 0;
    const int count = fit.mapCount() < maxMaps ? fit.mapCount() : maxMaps;
    if (count <= 0 || !available()) return false;
    for (int k = 0; k < count; ++k)
        if (!prepare(k, fit.map(k).width, fit.map(k).height)) return false;

    GLint bound = 0, viewport[4], mode = GL_MODELVIEW, cullMode = GL_BACK;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    GLint frontFace = GL_CCW;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glFrontFace(GL_CCW);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, casters.vertexData());
    for (int k = 0; k < count; ++k) {
        const ShadowMapCascade& map = fit.map(k);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[k]);
        glViewport(0, 0, map.width, map.height);
        glClear(GL_DEPTH_BUFFER_BIT);
        glLoadMatrixf(map.lightMatrix);
        // Window depth per world unit along the light: half the z row's length.
        const float* m = map.lightMatrix;
        const float depthPerUnit = 0.5f * std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10]);
        // One polygon offset unit is 2^-24 of the depth range (24 bits); the
        // factor scales the face's depth slope per texel.
        glPolygonOffset(slopeTexels, offsetWorld * depthPerUnit * 16777216.0f);
        if (cullFacesTurned != 0) {
            glEnable(GL_CULL_FACE);
            const bool towardsFront = handedness(m) < 0;
            const bool cullAway = cullFacesTurned > 0;
            glCullFace(towardsFront == cullAway ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        const btAlignedObjectArray<unsigned int>& list = casters.indices(k < casters.mapCount() ? k : 0);
        if (k < casters.mapCount() && list.size() > 0)
            glDrawElements(GL_TRIANGLES, list.size(), GL_UNSIGNED_INT, &list[0]);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GLenum(mode));
    glPopAttrib();
    glCullFace(GLenum(cullMode));
    glFrontFace(GLenum(frontFace));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    drawnMaps = count;
    return true;
}

void ShadowDepthMaps::bind(const ShadowMapFit& fit) {
    GLint active = GL_TEXTURE0, mode = GL_MODELVIEW;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    boundMaps = drawnMaps < fit.mapCount() ? drawnMaps : fit.mapCount();
    const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    const GLenum generated[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int k = 0; k < boundMaps; ++k) {
        glActiveTexture(GLenum(GL_TEXTURE0 + firstUnit + k));
        glBindTexture(GL_TEXTURE_2D, textures[k]);
        // GL moves an eye plane by the inverse of the modelview as it is
        // now (the view): planes of world coordinates.
        const float* t = fit.map(k).textureMatrix;
        for (int row = 0; row < 4; ++row) {
            const GLfloat plane[4] = {t[row], t[4 + row], t[8 + row], t[12 + row]};
            glTexGeni(coordinates[row], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            glTexGenfv(coordinates[row], GL_EYE_PLANE, plane);
            glEnable(generated[row]);
        }
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
    }
    glMatrixMode(GLenum(mode));
    glActiveTexture(GLenum(active));
}

void ShadowDepthMaps::unbind() {
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int k = 0; k < boundMaps; ++k) {
        glActiveTexture(GLenum(GL_TEXTURE0 + firstUnit + k));
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GLenum(active));
    boundMaps = 0;
}
