// The depth maps and the lit program that shades from them, in a real GL
// context: boxes over a floor seen from straight above, the floor drawn red
// where lit and green where the maps say shadow.
#include "render/ShadowDepthMaps.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/GL_ShapeDrawer.h"
#include "render/ShadowDarkeningTarget.h"
#include "support/GlTestContext.h"

using namespace quorvel_test;

namespace {

const int kWidth = 640, kHeight = 480;
const btVector3 light(1, -2, 1);

class ShadowDepthMapsTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glEnable(GL_DEPTH_TEST);
        glViewport(0, 0, kWidth, kHeight);
        // Straight down on the floor y = 0: x to the right, z up the window,
        // 16 by 12 world units.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-8, 8, -6, 6, -50, 50);
        glMatrixMode(GL_MODELVIEW);
        const GLfloat view[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        glLoadMatrixf(view);
    }
    void TearDown() override {
        maps.release();
        target.release();
    }

    // Casters by their box centres and half extents; the view the fit
    // samples for has its eye at eye.
    void fit(const std::vector<std::pair<btVector3, btVector3>>& boxes, const btVector3& eye) {
        ShadowMapView view;
        view.eye = eye;
        view.viewportHeight = kHeight;
        fitted.begin(light, view, 2048, ShadowDepthMaps::maxMaps);
        casters.clear(1);
        for (const auto& box : boxes) {
            const btVector3 lo = box.first - box.second, hi = box.first + box.second;
            const btVector3 reach = light * (hi.y() / -light.y());
            btVector3 shadowLo = lo, shadowHi = hi;
            shadowLo.setMin(lo + reach);
            shadowHi.setMax(hi + reach);
            fitted.addCaster(lo, hi, shadowLo, shadowHi);
        }
        ASSERT_TRUE(fitted.finish());
        casters.clear(fitted.mapCount());
        shapes.clear();
        for (size_t i = 0; i < boxes.size(); ++i) shapes.emplace_back(new btBoxShape(boxes[i].second));
        casters.setLight(light);
        for (int k = 0; k < fitted.mapCount(); ++k)
            for (size_t i = 0; i < boxes.size(); ++i)
                if (fitted.mapOf(int(i)) == k)
                    casters.add(drawer, btTransform(btQuaternion::getIdentity(), boxes[i].first), shapes[i].get(), k);
    }

    // The maps drawn, then the floor shaded from them; the frame read back.
    std::vector<unsigned char> shadedFloor() {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EXPECT_TRUE(maps.draw(fitted, casters));
        maps.bind(fitted);
        const float eye[4] = {0, 0, 0, 0};  // not a caster: unused
        EXPECT_TRUE(target.beginShaded(maps.mapCount(), ShadowDepthMaps::firstUnit, maps.derived(), eye));
        const float green[4] = {0, 1, 0, 1};
        target.shadowColor(green, false);
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex3f(-8, 0, -6);
        glVertex3f(8, 0, -6);
        glVertex3f(8, 0, 6);
        glVertex3f(-8, 0, 6);
        glEnd();
        target.endLitPass();
        maps.unbind();
        glFinish();
        std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    // Whether the floor at world (x, z) came out green.
    static bool shadowedAt(const std::vector<unsigned char>& rgb, float x, float z) {
        const int px = int((x + 8) / 16 * kWidth), py = int((z + 6) / 12 * kHeight);
        const size_t i = (size_t(py) * kWidth + size_t(px)) * 3;
        EXPECT_TRUE((rgb[i] == 255 && rgb[i + 1] == 0) || (rgb[i] == 0 && rgb[i + 1] == 255)) << x << "," << z;
        return rgb[i + 1] == 255;
    }

    GL_ShapeDrawer drawer;
    ShadowMapFit fitted;
    ShadowCasterBatch casters;
    ShadowDepthMaps maps;
    ShadowDarkeningTarget target;
    std::vector<std::unique_ptr<btBoxShape>> shapes;
};

}  // namespace

// A box from height 2 to 3 throws its shadow along the light: the floor's
// points p with p - t * light in the box for t in [1, 1.5]. Inside that
// outline green, outside red, and red past the map (its border is lit).
TEST_F(ShadowDepthMapsTest, ABoxShadowsTheFloorUnderItsOutlineAlongTheLight) {
    ASSERT_TRUE(maps.available());
    fit({{btVector3(-3, 2.5f, -2), btVector3(1, 0.5f, 1)}}, btVector3(-3, 10, -2));
    ASSERT_EQ(fitted.mapCount(), 1);
    const std::vector<unsigned char> rgb = shadedFloor();
    struct Point {
        float x, z;
        bool shadowed;
    };
    const Point points[] = {
        {-3 + 1.25f, -2 + 1.25f, true},   // the middle of the shadow
        {-3 + 0.2f, -2 + 0.2f, true},     // near its corner nearest the box
        {-3 + 2.3f, -2 + 2.3f, true},     // near its far corner
        {-3 - 0.5f, -2 - 0.5f, false},    // under the box, towards the light
        {-3 + 3.0f, -2 + 3.0f, false},    // past the shadow
        {-3 + 1.25f, -2 - 1.2f, false},   // beside it
        {6, 5, false},                    // far outside the map
    };
    for (const Point& p : points) EXPECT_EQ(shadowedAt(rgb, p.x, p.z), p.shadowed) << p.x << "," << p.z;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Casters far apart in need get maps of their own; whether each map's
// coordinates are generated on its own unit or derived from the first's,
// the floor comes out the same, pixel for pixel, with both shadows.
TEST_F(ShadowDepthMapsTest, DerivedCoordinatesShadeAsEachMapsOwn) {
    fit({{btVector3(-5, 2.5f, -3), btVector3(1, 0.5f, 1)}, {btVector3(4, 2.5f, 2), btVector3(1, 0.5f, 1)}},
        btVector3(-5, 6, -3));
    ASSERT_GT(fitted.mapCount(), 1) << "the near and the far caster share a map";
    const std::vector<unsigned char> derived = shadedFloor();
    ASSERT_NE(maps.derived(), nullptr) << "maps of one light view";
    maps.derivesCoordinates = false;
    const std::vector<unsigned char> own = shadedFloor();
    EXPECT_EQ(maps.derived(), nullptr);
    EXPECT_TRUE(derived == own);
    EXPECT_TRUE(shadowedAt(own, -5 + 1.25f, -3 + 1.25f));
    EXPECT_TRUE(shadowedAt(own, 4 + 1.25f, 2 + 1.25f));
    EXPECT_FALSE(shadowedAt(own, 0, 6 - 0.5f));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
