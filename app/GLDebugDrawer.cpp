/*
 * Draws Bullet's debug shapes in OpenGL immediate mode and prints its warnings to standard output.
 * Coordinates are passed on in world space, so the caller must have loaded the camera matrices.
 * The shape methods set the current colour and leave it set, and lighting and blending stay as the
 * caller had them.
 */
#include "app/GLDebugDrawer.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

void GLDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
    drawLine(from, to, color, color);
}

void GLDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                             const btVector3& toColor) {
    glBegin(GL_LINES);
    glColor3f(fromColor.x(), fromColor.y(), fromColor.z());
    glVertex3d(from.x(), from.y(), from.z());
    glColor3f(toColor.x(), toColor.y(), toColor.z());
    glVertex3d(to.x(), to.y(), to.z());
    glEnd();
}

void GLDebugDrawer::drawSphere(const btVector3& centre, btScalar radius, const btVector3& color) {
    glColor4f(color.x(), color.y(), color.z(), 1.0f);
    glPushMatrix();
    glTranslatef(centre.x(), centre.y(), centre.z());
    const int lats = 5;
    const int longs = 5;
    // Band 0 starts beyond the south pole; the overlap is part of the tessellation.
    for (int i = 0; i <= lats; ++i) {
        // Five steps of 36 degrees span the latitudes. Band 0 runs from -126 to -90 degrees and
        // band 5 from 54 to 90, which reaches the north pole.
        const double lat0 = SIMD_PI * (-0.5 + static_cast<double>(i - 1) / lats);
        const double z0 = radius * std::sin(lat0);
        const double zr0 = radius * std::cos(lat0);
        const double lat1 = SIMD_PI * (-0.5 + static_cast<double>(i) / lats);
        const double z1 = radius * std::sin(lat1);
        const double zr1 = radius * std::cos(lat1);
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= longs; ++j) {
            // Starts at -72 degrees for j = 0 and reaches 288 for j = 5, the same direction, so
            // the strip closes on itself.
            const double lng = 2 * SIMD_PI * static_cast<double>(j - 1) / longs;
            const double x = std::cos(lng);
            const double y = std::sin(lng);
            glNormal3d(x * zr0, y * zr0, z0);
            glVertex3d(x * zr0, y * zr0, z0);
            glNormal3d(x * zr1, y * zr1, z1);
            glVertex3d(x * zr1, y * zr1, z1);
        }
        glEnd();
    }
    glPopMatrix();
}

void GLDebugDrawer::drawTriangle(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& color,
                                 btScalar alpha) {
    // The normal follows the right-hand rule, so swapping two corners flips the side that is lit.
    const btVector3 cross = (b - a).cross(c - a);
    // A degenerate triangle keeps a zero normal instead of dividing by zero.
    const btVector3 n = cross.length2() > SIMD_EPSILON * SIMD_EPSILON ? cross.normalized() : btVector3(0, 0, 0);
    glBegin(GL_TRIANGLES);
    // Alpha shows as transparency just while the caller has blending enabled.
    glColor4f(color.x(), color.y(), color.z(), alpha);
    glNormal3d(n.x(), n.y(), n.z());
    glVertex3d(a.x(), a.y(), a.z());
    glVertex3d(b.x(), b.y(), b.z());
    glVertex3d(c.x(), c.y(), c.z());
    glEnd();
}

void GLDebugDrawer::drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance, int lifeTime,
                                     const btVector3& color) {
    // The normal is drawn at its own length, so a unit normal gives a line one world unit long.
    const btVector3 end = point + normal;
    glBegin(GL_LINES);
    glColor4f(color.x(), color.y(), color.z(), 1.0f);
    glVertex3d(point.x(), point.y(), point.z());
    glVertex3d(end.x(), end.y(), end.z());
    glEnd();
}

// The text is passed as an argument, not as the format, so percent signs in it print unchanged;
// null prints an empty line.
void GLDebugDrawer::reportErrorWarning(const char* text) { std::printf("%s\n", text ? text : ""); }

void GLDebugDrawer::draw3dText(const btVector3& location, const char* text) {
    glRasterPos3f(location.x(), location.y(), location.z());
}
