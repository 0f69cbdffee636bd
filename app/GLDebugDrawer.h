#pragma once
// Bullet's debug-draw interface on OpenGL immediate mode: lines, triangles,
// spheres and contact normals in world coordinates. Warnings from Bullet are
// printed on standard output. This header includes no GL header; the drawing
// operations need the current GL context.
#include <LinearMath/btIDebugDraw.h>

class GLDebugDrawer : public btIDebugDraw {
public:
    GLDebugDrawer() = default;
    ~GLDebugDrawer() override = default;

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                  const btVector3& toColor) override;
    using btIDebugDraw::drawSphere;
    // A coarse 5 x 5 latitude-longitude sphere of quad strips about centre.
    void drawSphere(const btVector3& centre, btScalar radius, const btVector3& color) override;
    using btIDebugDraw::drawTriangle;
    void drawTriangle(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& color,
                      btScalar alpha) override;
    // The normal is drawn at full length from the point; distance and lifeTime are unused.
    void drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance, int lifeTime,
                          const btVector3& color) override;
    void reportErrorWarning(const char* text) override;
    // Moves the raster position only; the text is not drawn.
    void draw3dText(const btVector3& location, const char* text) override;
    void setDebugMode(int mode) override { debugMode = mode; }
    int getDebugMode() const override { return debugMode; }

    int debugMode = 0;
};
