/*
 * Renders shadow casters into one depth texture per map, as seen from the light, and then offers
 * those textures to the lit pass on consecutive texture units with generated coordinates. Textures
 * and framebuffers are made on first use and kept until the size changes or they are released. A
 * frame calls draw(), then bind() with the same fit while the modelview holds the view, and
 * unbind() after the lit draws. The number of maps drawn links the three steps, so a failed draw()
 * leaves nothing to bind.
 */
#include "render/ShadowDepthMaps.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <vector>

#include "render/GlVersion.h"

// Needs the context that made the objects to be current; without objects it makes no GL call.
ShadowDepthMaps::~ShadowDepthMaps() { release(); }

void ShadowDepthMaps::release() {
    for (int k = 0; k < maxMaps; ++k) {
        if (framebuffers[k]) glDeleteFramebuffers(1, &framebuffers[k]);
        if (textures[k]) glDeleteTextures(1, &textures[k]);
        framebuffers[k] = textures[k] = 0;
        widths[k] = heights[k] = 0;
    }
    // Both names are generated together, so the first one tells for the pair.
    if (buffers[0]) glDeleteBuffers(2, buffers);
    buffers[0] = buffers[1] = 0;
    drawnMaps = boundMaps = 0;
    deriving = false;
    // Back to unknown, so the next available() asks the then current context again.
    state = 0;
}

bool ShadowDepthMaps::available() {
    if (state != 0) return state > 0;
    // Set before the checks, so an early return is remembered as a no.
    state = -1;
    if (glVersionNumber(glGetString(GL_VERSION)) < 300 || glVersionNumber(glGetString(GL_SHADING_LANGUAGE_VERSION)) < 120)
        return false;
    GLint units = 0, coordinateSets = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coordinateSets);
    // Checked for maxMaps rather than for the maps of one frame, so a single answer holds for
    // every count draw() accepts.
    if (units < firstUnit + maxMaps || coordinateSets < firstUnit + maxMaps) return false;
    state = 1;
    return true;
}

// Counts the maps of the last successful draw(), zero after a failed one. The cast comes before
// the product, so large maps don't overflow int.
long long ShadowDepthMaps::texelCount() const {
    long long count = 0;
    for (int k = 0; k < drawnMaps; ++k) count += (long long)widths[k] * heights[k];
    return count;
}

// Makes map k's texture and framebuffer, or returns at once when the size is unchanged. The new
// size is noted only after the completeness check, so a size that failed is not taken as ready
// next time.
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
    // Outside the map the lookup reads depth 1, the farthest, so the comparison passes there and
    // the fragment counts as lit.
    const GLfloat border[4] = {1, 1, 1, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    // A lookup yields whether the fragment's r is at most the stored depth: with 0.4 stored, r 0.3
    // passes and is lit, r 0.6 fails and is in shadow.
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
    // There is no colour attachment, so colour drawing and reading must be off for completeness.
    // Both settings belong to this framebuffer, not to the window's.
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
    // Every map is prepared before any drawing state is touched, so failing here needs no
    // restoring.
    for (int k = 0; k < count; ++k)
        if (!prepare(k, fit.map(k).width, fit.map(k).height)) return false;

    GLint bound = 0, viewport[4], mode = GL_MODELVIEW;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // The attribute stack covers the enables, masks, depth function and polygon state below.
    // Framebuffer, viewport, matrix mode and buffer bindings are not in these groups and are put
    // back by hand.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Nothing is textured or lit: the vertex stage computes positions only.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_NORMALIZE);
    glDisable(GL_FOG);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Only the faces turned towards the light are in the batch, either winding.
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Projection stays the current matrix through the loop, so each lightMatrix is loaded there
    // and, with an identity modelview, alone takes the vertices to clip space.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // One upload of the frame's casters into buffers: the maps' draws then
    // need no scan of their indices for the vertices they use.
    if (!buffers[0]) glGenBuffers(2, buffers);
    GLint arrayBuffer = 0, elementBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(casters.vertexCount()) * 3 * GLsizeiptr(sizeof(float)),
                 casters.vertexData(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    // Byte offsets of each map's indices in the one shared buffer: 300 and 600 indices of four
    // bytes give offsets 0 and 1200 and a total of 3600.
    std::vector<GLintptr> offsets(size_t(count), 0);
    GLsizeiptr total = 0;
    for (int k = 0; k < count && k < casters.mapCount(); ++k) {
        offsets[size_t(k)] = GLintptr(total);
        total += GLsizeiptr(casters.indices(k).size()) * GLsizeiptr(sizeof(unsigned int));
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, total, nullptr, GL_STREAM_DRAW);
    for (int k = 0; k < count && k < casters.mapCount(); ++k)
        if (casters.indices(k).size() > 0)
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, offsets[size_t(k)],
                            GLsizeiptr(casters.indices(k).size()) * GLsizeiptr(sizeof(unsigned int)),
                            &casters.indices(k)[0]);
    glEnableClientState(GL_VERTEX_ARRAY);
    // With a buffer bound the null pointer means offset zero in it.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    for (int k = 0; k < count; ++k) {
        const ShadowMapCascade& map = fit.map(k);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[k]);
        glViewport(0, 0, map.width, map.height);
        // Cleared even when the map has no casters, else it would keep an earlier frame's shadows.
        // The clear relies on the depth mask being on and the scissor test off.
        glClear(GL_DEPTH_BUFFER_BIT);
        glLoadMatrixf(map.lightMatrix);
        // Window depth per world unit along the light: half the z row's length.
        const float* m = map.lightMatrix;
        // For example, a z row of length 0.02 gives 0.01 depth per world unit; an offsetWorld of
        // 0.05 would then be 0.0005 of depth, about 8389 offset units.
        const float depthPerUnit = 0.5f * std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10]);
        // One polygon offset unit is 2^-24 of the depth range (24 bits); the
        // factor scales the face's depth slope per texel.
        glPolygonOffset(slopeTexels, offsetWorld * depthPerUnit * 16777216.0f);
        if (k < casters.mapCount() && casters.indices(k).size() > 0)
            glDrawElements(GL_TRIANGLES, casters.indices(k).size(), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(offsets[size_t(k)]));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer));
    // Pops the projection, still the current mode, before switching to the modelview.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GLenum(mode));
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    drawnMaps = count;
    return true;
}

void ShadowDepthMaps::bind(const ShadowMapFit& fit) {
    GLint active = GL_TEXTURE0, mode = GL_MODELVIEW;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    const int maps = drawnMaps < fit.mapCount() ? drawnMaps : fit.mapCount();
    // Map k's rows as the first's times a scale plus an offset?
    deriving = derivesCoordinates && maps > 1;
    const float* first = maps > 0 ? fit.map(0).textureMatrix : nullptr;
    for (int k = 0; k < maps && deriving; ++k) {
        const float* t = fit.map(k).textureMatrix;
        // Only a matrix that keeps q at 1 qualifies, since a scale and offset cannot stand in for
        // a division by q.
        deriving = t[3] == 0 && t[7] == 0 && t[11] == 0 && t[15] == 1;
        for (int row = 0; row < 3 && deriving; ++row) {
            // The largest entry of the first's row gives the scale.
            int column = 0;
            for (int c = 1; c < 3; ++c)
                if (std::fabs(first[c * 4 + row]) > std::fabs(first[column * 4 + row])) column = c;
            const float scale = t[column * 4 + row] / first[column * 4 + row];
            // The other entries must follow the same scale within a millionth of the entry it came
            // from; otherwise the planes differ in direction.
            for (int c = 0; c < 3 && deriving; ++c)
                deriving = std::fabs(t[c * 4 + row] - scale * first[c * 4 + row]) <=
                           1e-6f * std::fabs(t[column * 4 + row]);
            derivedCoordinates[6 * k + row] = scale;
            // With a first row of 0.1 x + 0.5 and this one 0.2 x + 0.3, the scale is 2 and the
            // offset 0.3 - 2 * 0.5 = -0.7; at x = 3 both ways give 0.9.
            derivedCoordinates[6 * k + 3 + row] = t[12 + row] - scale * first[12 + row];
        }
    }
    // Counts the units with generated coordinates, not the textures: all maps' textures are bound
    // below even when only the first unit generates.
    boundMaps = deriving ? 1 : maps;
    const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    const GLenum generated[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int k = 0; k < maps; ++k) {
        glActiveTexture(GLenum(GL_TEXTURE0 + firstUnit + k));
        glBindTexture(GL_TEXTURE_2D, textures[k]);
    }
    for (int k = 0; k < boundMaps; ++k) {
        glActiveTexture(GLenum(GL_TEXTURE0 + firstUnit + k));
        // GL moves an eye plane by the inverse of the modelview as it is
        // now (the view): planes of world coordinates.
        const float* t = fit.map(k).textureMatrix;
        for (int row = 0; row < 4; ++row) {
            // The matrix is stored by columns, so a row is gathered with a stride of four.
            const GLfloat plane[4] = {t[row], t[4 + row], t[8 + row], t[12 + row]};
            glTexGeni(coordinates[row], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            glTexGenfv(coordinates[row], GL_EYE_PLANE, plane);
            glEnable(generated[row]);
        }
        // Fixed function applies the unit's texture matrix to generated coordinates, so it must be
        // identity to leave them unchanged.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
    }
    glMatrixMode(GLenum(mode));
    glActiveTexture(GLenum(active));
}

// Clears every drawn map's texture binding, but switches generation off only where bind() enabled
// it. The drawn count stays, so the same maps can be bound again.
void ShadowDepthMaps::unbind() {
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int k = 0; k < drawnMaps; ++k) {
        glActiveTexture(GLenum(GL_TEXTURE0 + firstUnit + k));
        if (k < boundMaps) {
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            glDisable(GL_TEXTURE_GEN_Q);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GLenum(active));
    boundMaps = 0;
}
