/*
 * Draws a floor and a model to fill the depth buffer, lets the caller draw shadow volumes that
 * change only the stencil, then reads the stencil back as one flag per pixel, bottom row first.
 * The solid scene has to come first, because volume faces are counted only where they pass the
 * depth test against it. A current GL context with a stencil buffer is required.
 */
#include "support/ShadowStencilMask.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

namespace quorvel_test {

std::vector<bool> shadowStencilMask(GL_ShapeDrawer& drawer, const btTransform& pose, const btCollisionShape* shape,
                                    const btVector3& eye, const std::function<void()>& volumes, int* shadowedPixels) {
    const btVector3 boundsMin(-1e18f, -1e18f, -1e18f), boundsMax(1e18f, 1e18f, 1e18f);
    const int w = 320, h = 240;
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50, double(w) / h, 0.1, 500);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x(), eye.y(), eye.z(), pose.getOrigin().x(), 0, pose.getOrigin().z(), 0, 1, 0);
    // Starting in the middle of the 8-bit range lets the count drop below the start without
    // wrapping: one back face alone gives 127.
    glClearStencil(128);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glBegin(GL_QUADS);
    glVertex3f(-100, 0, -100);
    glVertex3f(-100, 0, 100);
    glVertex3f(100, 0, 100);
    glVertex3f(100, 0, -100);
    glEnd();
    btScalar m[16];
    pose.getOpenGLMatrix(m);
    drawer.drawShape(m, shape, btVector3(1, 1, 1), 0, boundsMin, boundsMax);
    // Depth is now tested but not written, so volume faces cannot hide one another whatever order
    // they are drawn in.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
    // Only faces passing the depth test count. A surface point inside a volume has the front face
    // before it and the back face hidden behind it, giving 129; a point beyond both returns to
    // 128.
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    volumes();
    glFinish();
    std::vector<unsigned char> stencil(size_t(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearStencil(0);
    std::vector<bool> mask(stencil.size());
    *shadowedPixels = 0;
    for (size_t i = 0; i < stencil.size(); ++i) {
        mask[i] = stencil[i] > 128;
        *shadowedPixels += mask[i];
    }
    return mask;
}

}  // namespace quorvel_test
