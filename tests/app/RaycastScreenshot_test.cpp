// The ray-cast screenshot: pixel rules, storage reuse, messages and the
// overlay's place in the window.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "ExtendedAppSupport.h"
#include "app/RaycastShapes.h"
#include "support/GlTestContext.h"

using namespace quorvel_test;

namespace {

class RaycastScreenshot : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        raycastBoundsTest = true;
        app = makeApplication();
        app->initGraphics();
        app->onResize(640, 480);
        app->debugMode = debugBitNoHelpText;
        app->createWorld(false);
        app->farPlane = 1000;
        // Eye at the origin looking along +z.
        app->cameraTarget = btVector3(0, 0, 10);
        app->cameraDistance = 10;
        app->cameraPitch = 0;
        app->updateView();
    }
    void TearDown() override {
        app.reset();
        raycastBoundsTest = true;
        raycastExactShapes = true;
        raycastThreads = 0;
        raycastAnswered = 0;
    }

    // A static plane n . p = constant.
    btRigidBody* addPlane(const btVector3& normal, btScalar constant) {
        return app->addBody(new btStaticPlaneShape(normal, constant), 0, btVector3(0, 0, 0));
    }

    // The capture as a frame would see it: culled through the current view.
    void capture() {
        app->updateView();
        app->cullVisibleObjects();
        app->captureRaycastImage();
    }

    unsigned char pixel(int row, int column) const { return app->raycastPixels[row * app->raycastWidth + column]; }

    std::vector<unsigned char> image() const {
        return std::vector<unsigned char>(app->raycastPixels,
                                          app->raycastPixels + app->raycastWidth * app->raycastHeight);
    }

    std::unique_ptr<TestApplication> app;
};

}  // namespace

TEST_F(RaycastScreenshot, AMissGivesThreeInEveryPixel) {
    testing::internal::CaptureStdout();
    capture();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "Generating raytrace image... please wait...  \nRaytrace image generated\n");
    ASSERT_TRUE(app->raycastShown);
    ASSERT_EQ(app->raycastWidth, 256);
    ASSERT_EQ(app->raycastHeight, 192);
    for (unsigned char value : image()) ASSERT_EQ(value, 3);
}

TEST_F(RaycastScreenshot, AHeadOnSurfaceAtTheCentreDistanceGives255) {
    addPlane(btVector3(0, 0, -1), -20);  // z = 20, facing the camera
    for (bool culling : {true, false}) {
        SCOPED_TRACE(culling ? "culled list" : "whole world");
        app->frustumCullingEnabled = culling;
        capture();
        EXPECT_EQ(pixel(96, 128), 255);
        for (unsigned char value : image()) ASSERT_EQ(value, 255);
    }
}

TEST_F(RaycastScreenshot, FartherSurfacesAreDimmerInPerspective) {
    // The centre hits a wall at z = 20; a strip of the same wall pushed back
    // to z = 40 in the upper part is half as bright.
    app->addBox(btVector3(100, 1, 1), 0, btVector3(0, 0, 21));
    addPlane(btVector3(0, 0, -1), -40);
    capture();
    EXPECT_EQ(pixel(96, 128), 255);
    const unsigned char far = pixel(180, 128);
    EXPECT_EQ(far, static_cast<unsigned char>(255 * (0.5f + 0.015f))) << int(far);
}

TEST_F(RaycastScreenshot, AnEdgeOnSurfaceGivesThree) {
    // The plane x = 1 contains the viewing direction: rays to the camera's
    // +x side (the left of the image) meet it edge-on.
    addPlane(btVector3(-1, 0, 0), -1);
    capture();
    EXPECT_EQ(pixel(96, 0), 3);
    EXPECT_EQ(pixel(96, 250), 3);  // those rays miss it
}

TEST_F(RaycastScreenshot, OrthographicRaysAreParallelAndNotDistanceShaded) {
    app->orthoMode = true;
    addPlane(btVector3(0, 0, -1), -20);
    app->addBox(btVector3(1, 1, 1), 0, btVector3(0, 0, 5));
    capture();
    for (unsigned char value : image()) ASSERT_EQ(value, 255);
}

TEST_F(RaycastScreenshot, TwoCapturesReuseTheTextureName) {
    capture();
    const unsigned int texture = app->raycastTexture;
    const unsigned char* pixels = app->raycastPixels;
    ASSERT_NE(texture, 0u);
    capture();
    EXPECT_EQ(app->raycastTexture, texture);
    EXPECT_EQ(app->raycastPixels, pixels);
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 192);

    // A resize drops the buffer; the next capture rebuilds both at the new size.
    app->onResize(480, 640);
    EXPECT_EQ(app->raycastPixels, nullptr);
    capture();
    ASSERT_NE(app->raycastPixels, nullptr);
    glBindTexture(GL_TEXTURE_2D, app->raycastTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 192);
}

TEST_F(RaycastScreenshot, NothingIsCapturedWithoutAWorldOrAWindow) {
    app->raycastShown = true;
    app->destroyWorld(false);
    app->captureRaycastImage();
    EXPECT_FALSE(app->raycastShown);
    EXPECT_EQ(app->raycastTexture, 0u);

    auto fresh = makeApplication();
    fresh->createWorld(false);
    fresh->raycastShown = true;
    fresh->captureRaycastImage();  // no window size yet
    EXPECT_FALSE(fresh->raycastShown);
    EXPECT_EQ(fresh->raycastPixels, nullptr);
}

// Guards against casting at an object freed since the last frame (the End
// key removes the world's last object between frames).
TEST_F(RaycastScreenshot, AnObjectRemovedAfterCullingIsNotCastAt) {
    btRigidBody* box = app->addBox(btVector3(1, 1, 1), 0, btVector3(0, 0, 20));
    app->cullVisibleObjects();
    ASSERT_EQ(app->visibleObjects.size(), 1);
    btCollisionShape* shape = box->getCollisionShape();
    ASSERT_TRUE(app->removeLastObject());
    app->captureRaycastImage();
    for (unsigned char value : image()) ASSERT_EQ(value, 3);
    delete shape;  // the End key leaves shapes alone
}

// The bounds test in front of the single-object ray test must not change a
// single pixel, seen from several places; the timing is printed for the
// record only.
//
// With the bounds test the index walks each ray only a little past its
// neighbour's hit (the whole segment again when the hit lies beyond): the
// boxes and hulls at staggered depths make neighbours' hits far apart.
TEST_F(RaycastScreenshot, BoundsRejectionKeepsTheImageIdentical) {
    raycastAnswered = 0;
    app->addGround();
    const btVector3 corners[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-0.5f, 1.5f, 0}, {0.5f, 1.2f, 0.3f}};
    for (const btVector3& at : {btVector3(5, 0.5f, 9), btVector3(-2, 3, 26)}) {
        btConvexHullShape* hull = new btConvexHullShape(&corners[0][0], 6, sizeof(btVector3));
        hull->initializePolyhedralFeatures();
        app->addBody(hull, 0, at);
    }
    for (int i = 0; i < 8; ++i) {
        app->addBox(btVector3(1, 1 + 0.2f * i, 1), 0, btVector3(-8 + 2.2f * i, 1, 20 + 3 * i));
        app->addBody(new btSphereShape(0.8f), 0, btVector3(-6 + 1.7f * i, 4, 15 + 2 * i));
    }
    btCompoundShape* compound = new btCompoundShape();
    compound->addChildShape(btTransform(btQuaternion(btVector3(0, 1, 0), 0.5f), btVector3(0, 0, 0)),
                            new btCylinderShape(btVector3(1, 2, 1)));
    compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(2, 1, 0)), new btConeShape(1, 2));
    app->addBody(compound, 0, btVector3(3, 2, 12));
    btCapsuleShape* capsule = new btCapsuleShape(0.5f, 2);
    btRigidBody* tilted = app->addBody(capsule, 0, btVector3(-3, 2, 10));
    tilted->setWorldTransform(btTransform(btQuaternion(btVector3(1, 0, 1).normalized(), 0.7f), btVector3(-3, 2, 10)));

    struct View {
        float yaw, pitch, distance;
        bool ortho;
    };
    const View views[] = {{10, 15, 20, false}, {-35, 8, 25, false}, {160, 30, 18, false},
                          {70, 3, 30, false},  {0, 45, 15, false},  {20, 20, 20, true}};
    double plainMs = 0, boundedMs = 0;
    for (const View& view : views) {
        SCOPED_TRACE(testing::Message() << "yaw " << view.yaw << " pitch " << view.pitch);
        app->cameraTarget = btVector3(0, 1, 18);
        app->cameraDistance = view.distance;
        app->cameraPitch = view.pitch;
        app->cameraYaw = view.yaw;
        app->orthoMode = view.ortho;

        raycastBoundsTest = false;
        auto start = std::chrono::steady_clock::now();
        capture();
        plainMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const std::vector<unsigned char> plain = image();

        raycastBoundsTest = true;
        for (const int threads : {1, 0}) {
            SCOPED_TRACE(threads ? "one thread" : "every core");
            raycastThreads = threads;
            start = std::chrono::steady_clock::now();
            capture();
            boundedMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const std::vector<unsigned char> bounded = image();
            int differing = 0, hits = 0;
            for (size_t i = 0; i < plain.size(); ++i) {
                differing += plain[i] != bounded[i];
                hits += plain[i] != 3;
            }
            EXPECT_EQ(differing, 0);
            EXPECT_GT(hits, 1000);
        }
    }
    std::printf("ray-cast of %d objects, %d views: %.1f ms without the bounds test, %.1f ms with it\n",
                app->world->getNumCollisionObjects(), int(sizeof(views) / sizeof(views[0])), plainMs, boundedMs);
}

TEST_F(RaycastScreenshot, TheOverlayOccupiesTheLowerMiddleOfTheWindow) {
    capture();  // an empty world: a dark image
    ASSERT_TRUE(app->raycastShown);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    app->drawFrame();
    glFinish();
    auto brightness = [](int x, int y) {
        unsigned char rgb[3];
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return rgb[0] + rgb[1] + rgb[2];
    };
    // x from -0.3 to 0.5 and y from -0.95 to -0.15 in device coordinates:
    // pixels 224 to 480 across and 12 to 204 up.
    struct Spot {
        int x, y;
        bool inside;
    };
    const Spot spots[] = {{352, 108, true},  {230, 20, true},   {474, 198, true}, {352, 300, false},
                          {100, 108, false}, {560, 108, false}, {352, 4, false},  {215, 108, false}};
    for (const Spot& spot : spots) {
        SCOPED_TRACE(testing::Message() << spot.x << ", " << spot.y);
        if (spot.inside)
            EXPECT_LT(brightness(spot.x, spot.y), 30);
        else
            EXPECT_GT(brightness(spot.x, spot.y), 400);  // the sky
    }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    // Hidden again, the frame shows the sky there.
    app->onKeyDown('r', 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    app->drawFrame();
    glFinish();
    EXPECT_GT(brightness(352, 108), 400);
}

TEST_F(RaycastScreenshot, InstallingTheDrawerDropsTheImage) {
    capture();
    ASSERT_TRUE(app->raycastShown);
    app->installTexturedDrawer();
    EXPECT_FALSE(app->raycastShown);
    EXPECT_EQ(app->raycastTexture, 0u);
    EXPECT_EQ(app->raycastPixels, nullptr);
}

// The exact tests and the rows spread over threads against Bullet's test on
// one thread, seen from several places over boxes, hulls, a compound of
// them and shapes only Bullet tests. The threads change nothing. With
// Bullet's test on every hit only Bullet's hits off the shapes are gone (it
// reports some for rays passing up to half a unit off a box, placed behind
// it); box hits answered exactly also differ where Bullet's normals and
// fractions are noisy: a few grey levels on up to 1 % of the pixels.
TEST_F(RaycastScreenshot, ExactShapesAndThreadsKeepTheImage) {
    app->addGround();
    const btVector3 wedge[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-0.6f, 1.2f, -0.8f}, {0.6f, 1.2f, -0.8f}};
    for (int i = 0; i < 6; ++i) {
        app->addBox(btVector3(1, 0.5f + 0.3f * i, 1), 0, btVector3(-7 + 2.6f * i, 0.5f + 0.3f * i, 20 + 2 * i));
        btConvexHullShape* hull = new btConvexHullShape(&wedge[0][0], 6, sizeof(btVector3));
        hull->setMargin(0.01f);
        btCompoundShape* compound = new btCompoundShape(true);
        compound->addChildShape(btTransform(btQuaternion(btVector3(0, 1, 0), 0.3f * i), btVector3(0, 0, 0)), hull);
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 1.5f, 0)),
                                new btBoxShape(btVector3(0.8f, 0.3f, 0.6f)));
        app->addBody(compound, 0, btVector3(-6 + 2.4f * i, 0, 14 + 1.5f * i));
        app->addBody(new btCylinderShape(btVector3(0.5f, 1, 0.5f)), 0, btVector3(-5 + 2 * i, 1, 10 + i));
    }
    struct View {
        float yaw, pitch, distance;
        bool ortho;
    };
    const View views[] = {{10, 15, 20, false}, {-35, 8, 25, false}, {160, 30, 18, false}, {20, 20, 20, true}};
    struct Variant {
        const char* name;
        int answered;
        int mostApart;  // pixels more than a grey level from Bullet's
    };
    // Answered boxes: wrong faces or normals would put thousands apart.
    const Variant variants[] = {{"Bullet's test on every hit", 0, 5}, {"boxes answered", 1, 490}};
    for (const View& view : views) {
        SCOPED_TRACE(testing::Message() << "yaw " << view.yaw << " pitch " << view.pitch);
        app->cameraTarget = btVector3(0, 1, 18);
        app->cameraDistance = view.distance;
        app->cameraPitch = view.pitch;
        app->cameraYaw = view.yaw;
        app->orthoMode = view.ortho;
        raycastExactShapes = false;
        raycastThreads = 1;
        capture();
        const std::vector<unsigned char> bullet = image();
        raycastExactShapes = true;
        int hits = 0;
        for (unsigned char value : bullet) hits += value != 3;
        EXPECT_GT(hits, 1000);
        for (const Variant& variant : variants) {
            SCOPED_TRACE(variant.name);
            raycastAnswered = variant.answered;
            raycastThreads = 1;
            capture();
            const std::vector<unsigned char> exact = image();
            raycastThreads = 4;
            capture();
            EXPECT_EQ(image(), exact) << "four threads";
            int apart = 0, differing = 0;
            for (size_t i = 0; i < bullet.size(); ++i) {
                apart += std::abs(exact[i] - bullet[i]) > 1;
                differing += exact[i] != bullet[i];
            }
            EXPECT_LE(apart, variant.mostApart);
            if (variant.answered == 0) {
                EXPECT_LE(differing, variant.mostApart);
            }
        }
    }
}
