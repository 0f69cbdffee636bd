// The frame's render pass in a real GL context: which objects reach the
// drawer in which pass, with which colour and transform, the stencil-shadow
// scheme, and a read-back of a shadow on the ground.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ExtendedAppSupport.h"
#include "app/GLDebugDrawer.h"
#include "mesh/btTriangleMeshEx.h"
#include "render/btCollisionObjectUserPointer.h"
#include "support/GlTestContext.h"
#include "support/PhysicsWorld.h"
#include "vehicle/btMyDefaultMotionState.h"

using namespace quorvel_test;

namespace {

// Goes up through the glClear below. drawOneFrame sets it back to zero after its own clear, so a
// test reads only the clears made inside drawFrame.
int stencilClears = 0;

}  // namespace

// Counts the stencil clears of this test program and hands every clear on to
// the driver's glClear.
extern "C" void glClear(GLbitfield mask) {
    using ClearFunction = void (*)(GLbitfield);
    // RTLD_NEXT looks past this program's own definition to the next library that has the symbol;
    // a plain call to glClear here would come back to this function without end. The static keeps
    // the lookup to the first call.
    static ClearFunction driverClear = reinterpret_cast<ClearFunction>(dlsym(RTLD_NEXT, "glClear"));
    // The mask is tested by bit, so a clear of colour, depth and stencil together counts as one
    // stencil clear.
    if (mask & GL_STENCIL_BUFFER_BIT) ++stencilClears;
    driverClear(mask);
}

namespace {

// Both counters run on from frame to frame; a test that reads them sets them to zero right before
// the frame it measures.
int scissorCalls = 0;
int narrowScissorCalls = 0;  // smaller than the viewport

}  // namespace

// Counts the scissor boxes the shadow pass sets and hands them on.
extern "C" void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    using ScissorFunction = void (*)(GLint, GLint, GLsizei, GLsizei);
    static ScissorFunction driverScissor = reinterpret_cast<ScissorFunction>(dlsym(RTLD_NEXT, "glScissor"));
    // The viewport is asked for at each call, because the box has to be judged against the one in
    // force at that moment. A box equal to it, such as 0, 0, 640, 480 in a 640 by 480 window, cuts
    // nothing and adds only to scissorCalls.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    ++scissorCalls;
    if (x != viewport[0] || y != viewport[1] || width != viewport[2] || height != viewport[3]) ++narrowScissorCalls;
    driverScissor(x, y, width, height);
}

namespace {

// What the drawer was handed in one call. Colour and transform are copied, since the matrix passed
// in need not outlive the call; the shape is kept as a pointer and serves to tell the objects
// apart.
struct DrawCall {
    const btCollisionShape* shape;
    int pass;  // 1 = shadow volume
    btVector3 color;
    int debugMode;
    btTransform transform;
    // Zero for calls that came through drawShapeInPass, which is given no extrusion.
    btVector3 extrusion;
};

// The textured drawer, recording every call before drawing.
class RecordingDrawer : public GL_MyShapeDrawer {
public:
    // Records first and then draws through the base class, so the picture is still there to be
    // read back. The matrix is the 16-float column layout of OpenGL, turned back into a
    // btTransform for comparison.
    void drawShapeInPass(const btScalar* m, const btCollisionShape* shape, const btVector3& color, int debugMode,
                         const btVector3& worldBoundsMin, const btVector3& worldBoundsMax, int pass) override {
        btTransform transform;
        transform.setFromOpenGLMatrix(m);
        calls.push_back({shape, pass, color, debugMode, transform, btVector3(0, 0, 0)});
        GL_MyShapeDrawer::drawShapeInPass(m, shape, color, debugMode, worldBoundsMin, worldBoundsMax, pass);
    }
    // Volumes arrive here without a pass number, so they are filed as pass 1. The black colour and
    // debug mode 0 only fill the record, and tests should not read a meaning into them.
    void drawShadowVolume(const btScalar* m, const btVector3& extrusion, const btCollisionShape* shape,
                          const btVector3& worldBoundsMin, const btVector3& worldBoundsMax) override {
        btTransform transform;
        transform.setFromOpenGLMatrix(m);
        calls.push_back({shape, 1, btVector3(0, 0, 0), 0, transform, extrusion});
        GL_MyShapeDrawer::drawShadowVolume(m, extrusion, shape, worldBoundsMin, worldBoundsMax);
    }
    // A negative pass counts over all passes. For a box drawn with shadows on, count(shape) gives
    // 4 and count(shape, 1) gives 2, one for each sweep.
    int count(const btCollisionShape* shape, int pass = -1) const {
        int n = 0;
        for (const DrawCall& call : calls)
            if (call.shape == shape && (pass < 0 || call.pass == pass)) ++n;
        return n;
    }
    // Gives the first match, so for pass 1 the call from the first sweep, or null if there is
    // none. The pointer leads into the calls vector and is good only until the next frame clears
    // it.
    const DrawCall* find(const btCollisionShape* shape, int pass) const {
        for (const DrawCall& call : calls)
            if (call.shape == shape && call.pass == pass) return &call;
        return nullptr;
    }

    std::vector<DrawCall> calls;
};

class RenderPass : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        renderMode = 1;
        // The passes as each object reaches the drawer in them; the one-pass
        // darkening (no pass 2) is compared frame by frame over the scene.
        shadowDarkensInOnePass = false;
        // The stencil passes; the depth maps' tests switch them on.
        shadowUsesDepthMaps = false;
        app = makeApplication();
        app->initGraphics();
        app->onResize(640, 480);
        app->debugMode = debugBitNoHelpText;
        drawer = new RecordingDrawer();
        app->setShapeDrawer(drawer);
        drawer->texGenActive = &app->texGenActive;
        app->createWorld(false);
        app->cameraTarget = btVector3(0, 1, 0);
        app->cameraDistance = 12;
        app->cameraPitch = 30;
    }
    void TearDown() override {
        app.reset();
        renderMode = 2;
        shadowDarkensInOnePass = true;
        shadowUsesDepthMaps = false;
    }

    // Draws one frame and leaves calls and stencilClears describing that frame alone. Colour and
    // depth are cleared here, before drawFrame. The stencil is left out of the mask, so clearing
    // it stays the work of the shadow pass.
    void drawOneFrame() {
        drawer->calls.clear();
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        stencilClears = 0;
        app->drawFrame();
        // Waits until the GL has carried out the whole frame before the test goes on to look at
        // it.
        glFinish();
    }

    std::unique_ptr<TestApplication> app;
    RecordingDrawer* drawer = nullptr;  // owned by app
};

// Window pixel of a world point through the matrices the frame loaded.
void projectToWindow(const TestApplication& app, const btVector3& p, int& x, int& y) {
    // The application keeps its matrices as floats while gluProject takes doubles, hence the copy.
    // They are the ones last loaded, so the view must be up to date before this is called. The
    // resulting y counts from the bottom of the window, as glReadPixels does.
    GLdouble model[16], projection[16];
    for (int i = 0; i < 16; ++i) {
        model[i] = app.viewMatrix[i];
        projection[i] = app.projectionMatrix[i];
    }
    const GLint viewport[4] = {0, 0, app.windowWidth, app.windowHeight};
    GLdouble wx, wy, wz;
    gluProject(p.x(), p.y(), p.z(), model, projection, viewport, &wx, &wy, &wz);
    x = int(wx);
    y = int(wy);
}

// Returns three bytes a pixel, bottom row first, with no gaps between rows.
std::vector<unsigned char> readFrame(int width, int height) {
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    glReadBuffer(GL_BACK);
    // By default rows are padded to a multiple of 4 bytes. A row of 101 pixels takes 303 bytes and
    // would be written as 304, running past the end of a buffer sized without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// A pixel counts once however many of its channels differ, and a difference of a single step is
// enough. If the sizes are unequal, only the pixels both frames have are compared.
int differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int count = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return count;
}

// The sum of the three channels, from 0 for black to 765 for white.
int brightness(int x, int y) {
    unsigned char rgb[3] = {0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return rgb[0] + rgb[1] + rgb[2];
}

}  // namespace

TEST_F(RenderPass, WithShadowsEachObjectReachesTheDrawerFourTimesAndTheStencilIsClearedOnce) {
    btRigidBody* ground = app->addGround();
    btRigidBody* box = app->addBox(btVector3(1, 1, 1), 1, btVector3(0, 3, 0));
    app->shadowsEnabled = true;
    drawOneFrame();
    EXPECT_EQ(stencilClears, 1);
    for (btRigidBody* body : {ground, box}) {
        EXPECT_EQ(drawer->count(body->getCollisionShape()), 4);
        EXPECT_EQ(drawer->count(body->getCollisionShape(), 0), 1);
        EXPECT_EQ(drawer->count(body->getCollisionShape(), 1), 2);
        EXPECT_EQ(drawer->count(body->getCollisionShape(), 2), 1);
    }
    // Pass order: every lit draw, then both volume sweeps, then the darkening.
    ASSERT_EQ(drawer->calls.size(), 8u);
    // Two objects, each with one lit draw, two volume draws and one darkening, make the 8 calls.
    // The size is asserted first because the loop indexes calls directly.
    const int passes[8] = {0, 0, 1, 1, 1, 1, 2, 2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(drawer->calls[i].pass, passes[i]) << i;
    // The frame has to leave the stencil test off and face culling on, whatever the volume sweeps
    // switched in between; the next frame and the text drawing start from this state.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    app->shadowsEnabled = false;
    drawOneFrame();
    EXPECT_EQ(stencilClears, 0);
    EXPECT_EQ(drawer->count(box->getCollisionShape()), 1);
    EXPECT_EQ(drawer->count(box->getCollisionShape(), 0), 1);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(RenderPass, ShadowFlagsSkipTheirPasses) {
    btRigidBody* noShadow = app->addBox(btVector3(1, 1, 1), 1, btVector3(-2, 1, 0));
    btRigidBody* notShadowed = app->addBox(btVector3(1, 1, 1), 1, btVector3(2, 1, 0));
    // Flags are added to those the body already has. 0x800 keeps an object out of the volume
    // sweeps while it is still darkened; 0x1000 does the reverse, leaving out the darkening while
    // it still casts.
    noShadow->setCollisionFlags(noShadow->getCollisionFlags() | 0x800);
    notShadowed->setCollisionFlags(notShadowed->getCollisionFlags() | 0x1000);
    drawOneFrame();
    EXPECT_EQ(drawer->count(noShadow->getCollisionShape(), 1), 0);
    EXPECT_EQ(drawer->count(noShadow->getCollisionShape(), 2), 1);
    EXPECT_EQ(drawer->count(notShadowed->getCollisionShape(), 1), 2);
    EXPECT_EQ(drawer->count(notShadowed->getCollisionShape(), 2), 0);
}

TEST_F(RenderPass, GroupSixteenIsNeverDrawnWhileCulling) {
    // The box sits exactly at the camera's target, so it is certainly in view and only its
    // collision group, 16, can be the reason it is left out.
    btRigidBody* hidden = app->addBody(new btBoxShape(btVector3(1, 1, 1)), 1, btVector3(0, 1, 0), 16, -1);
    btRigidBody* shown = app->addBox(btVector3(1, 1, 1), 1, btVector3(0, 1, 3));
    drawOneFrame();
    EXPECT_EQ(drawer->count(hidden->getCollisionShape()), 0);
    EXPECT_EQ(drawer->count(shown->getCollisionShape()), 4);

    // Without culling the whole world is drawn.
    app->frustumCullingEnabled = false;
    drawOneFrame();
    EXPECT_EQ(drawer->count(hidden->getCollisionShape()), 4);
}

TEST_F(RenderPass, OnlyObjectsTouchingTheFrustumAreDrawn) {
    app->cameraPitch = 0;
    app->cameraTarget = btVector3(0, 0, 0);
    app->cameraDistance = 10;  // eye at (0, 0, -10) looking along +z
    btRigidBody* outside = app->addBox(btVector3(1, 1, 1), 1, btVector3(500, 0, 0));
    // This slab spans z from -15.5 to -14.5, wholly behind the eye at -10, and is still expected
    // to be drawn. Being 60 wide to each side, it reaches the inner side of every side plane taken
    // singly, so lying behind the eye must not reject it.
    btRigidBody* behind = app->addBox(btVector3(60, 60, 0.5f), 1, btVector3(0, 0, -15));
    app->shadowsEnabled = false;
    drawOneFrame();
    EXPECT_EQ(drawer->count(outside->getCollisionShape()), 0);
    EXPECT_EQ(drawer->count(behind->getCollisionShape()), 1);
}

TEST_F(RenderPass, TheWireframeBitDrawsNothingThroughTheDrawer) {
    app->addGround();
    app->addBox(btVector3(1, 1, 1), 1, btVector3(0, 3, 0));
    app->debugMode |= debugBitWireframe;
    drawOneFrame();
    EXPECT_TRUE(drawer->calls.empty());
}

TEST_F(RenderPass, ActivationStatesGiveTheirColoursInCollisionShapeMode) {
    struct ColourCase {
        int state;
        btVector3 color;
    };
    const ColourCase cases[] = {{ACTIVE_TAG, btVector3(1, 1, 0.4f)},
                                {ISLAND_SLEEPING, btVector3(0, 1, 0)},
                                {WANTS_DEACTIVATION, btVector3(0, 1, 1)},
                                {DISABLE_SIMULATION, btVector3(1, 1, 0)},
                                {DISABLE_DEACTIVATION, btVector3(1, 0, 0)}};
    std::vector<btRigidBody*> bodies;
    for (int i = 0; i < 5; ++i)
        bodies.push_back(app->addBox(btVector3(0.5f, 0.5f, 0.5f), 1, btVector3(i * 1.5f - 3, 1, 0)));
    // Forced, because Bullet's setActivationState refuses to change a body that is already in one
    // of the two disabled states.
    for (int i = 0; i < 5; ++i) bodies[i]->forceActivationState(cases[i].state);
    renderMode = 1;
    drawOneFrame();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << "activation state " << cases[i].state);
        const DrawCall* lit = drawer->find(bodies[i]->getCollisionShape(), 0);
        const DrawCall* dimmed = drawer->find(bodies[i]->getCollisionShape(), 2);
        ASSERT_NE(lit, nullptr);
        ASSERT_NE(dimmed, nullptr);
        EXPECT_NEAR_VEC(lit->color, cases[i].color, 1e-6f);
        EXPECT_EQ(lit->debugMode, app->debugMode);
        // The darkening pass repeats the object in 0.3 of its colour, so an active body's (1, 1,
        // 0.4) becomes (0.3, 0.3, 0.12). It also goes without the debug bits that the lit draw
        // gets.
        EXPECT_NEAR_VEC(dimmed->color, cases[i].color * 0.3f, 1e-6f);
        EXPECT_EQ(dimmed->debugMode, 0);
    }
}

TEST_F(RenderPass, ShadowVolumesGetTheLightInTheObjectsFrame) {
    btRigidBody* box = app->addBox(btVector3(1, 1, 1), 1, btVector3(0, 1, 0));
    const btQuaternion quarterTurn(btVector3(0, 1, 0), SIMD_HALF_PI);
    btTransform turned(quarterTurn, btVector3(0, 1, 0));
    box->setWorldTransform(turned);
    // The body's transform and the one in its motion state are both turned, so the frame sees the
    // same rotation whichever of them it reads.
    static_cast<btDefaultMotionState*>(box->getMotionState())->m_graphicsWorldTrans = turned;
    drawOneFrame();
    const DrawCall* volume = drawer->find(box->getCollisionShape(), 1);
    ASSERT_NE(volume, nullptr);
    // The transpose of a rotation is its inverse, which takes the world's light direction into the
    // box's own axes. With a quarter turn about y, a light along (1, -2, 1) becomes (-1, -2, 1).
    EXPECT_NEAR_VEC(volume->extrusion, turned.getBasis().transpose() * app->lightDirection, 1e-2f);
    EXPECT_NEAR_VEC(volume->transform.getOrigin(), btVector3(0, 1, 0), 1e-5f);
}

TEST_F(RenderPass, MeshModeDrawsAttachedMeshesAtTheModelTransform) {
    renderMode = 2;
    btBoxShape* shape = new btBoxShape(btVector3(1, 0.5f, 2));
    btTriangleMeshEx mesh;
    mesh.addBox(btVector3(1, 0.5f, 2));
    app->attachShapeMesh(shape, mesh, true, btVector3(1, 1, 1));
    // A chassis whose centre of mass lies 1 below its model origin.
    btMyDefaultMotionState* state =
        new btMyDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)), btVector3(0, -1, 0));
    // The body is built by hand because it needs its own motion state, so its inertia has to be
    // worked out here too. Bullet takes the start transform from that motion state when the body
    // is constructed.
    btVector3 inertia;
    shape->calculateLocalInertia(1, inertia);
    btRigidBody* chassis = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1, state, shape, inertia));
    app->world->addRigidBody(chassis);
    btCollisionObjectUserPointer::setUserValue(chassis, 3);  // an object record without a footprint

    drawOneFrame();
    const DrawCall* lit = drawer->find(shape, 0);
    const DrawCall* volume = drawer->find(shape, 1);
    const DrawCall* dimmed = drawer->find(shape, 2);
    ASSERT_TRUE(lit && volume && dimmed);
    // The model origin is at y = 2 and the centre of mass at 2 - 1 = 1. The mesh is lit and
    // darkened at the model origin, while the volume, extruded from the collision shape, stands at
    // the physics transform.
    EXPECT_NEAR_VEC(lit->transform.getOrigin(), btVector3(0, 2, 0), 1e-5f);
    EXPECT_NEAR_VEC(dimmed->transform.getOrigin(), btVector3(0, 2, 0), 1e-5f);
    EXPECT_NEAR_VEC(volume->transform.getOrigin(), btVector3(0, 1, 0), 1e-5f);
    // The drawer consumed the per-object slots.
    const ShapeGraphicsRecord* record = app->texturedDrawer()->getShapeRecord(shape);
    EXPECT_EQ(record->frameFootprint, nullptr);
    EXPECT_EQ(record->frameGraphicsOptions, nullptr);

    // In collision-shape mode the physics transform is used throughout.
    renderMode = 1;
    // This clears the recorded calls, so lit, volume and dimmed above no longer point at valid
    // records and the shape is looked up again.
    drawOneFrame();
    EXPECT_NEAR_VEC(drawer->find(shape, 0)->transform.getOrigin(), btVector3(0, 1, 0), 1e-5f);
}

TEST_F(RenderPass, FrameSetUpFollowsTheRenderMode) {
    struct ModeCase {
        int mode;
        bool texGen;
    };
    // The mode without texture generation stands between two that have it, so the set-up must
    // switch it off after mode 1 and on again for mode 0. Merely leaving the earlier state alone
    // would fail.
    const ModeCase cases[] = {{1, true}, {2, false}, {0, true}};
    app->destroyWorld(false);  // the set-up only: no object draws change it afterwards
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "render mode " << c.mode);
        renderMode = c.mode;
        app->drawFrame();
        EXPECT_EQ(app->texGenActive, c.texGen);
        EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_GEN_S)), c.texGen);
        EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_GEN_T)), c.texGen);
        glMatrixMode(GL_TEXTURE);
        float texture[16];
        glGetFloatv(GL_TEXTURE_MATRIX, texture);
        glMatrixMode(GL_MODELVIEW);
        // Entries 0 and 5 scale s and t. At 0.025 the texture repeats every 1 / 0.025 = 40 units
        // of the object; without generation the mesh's own coordinates pass unscaled.
        EXPECT_FLOAT_EQ(texture[0], c.texGen ? 0.025f : 1.0f);
        EXPECT_FLOAT_EQ(texture[5], c.texGen ? 0.025f : 1.0f);
        EXPECT_FLOAT_EQ(texture[10], 1.0f);
        float plane[4];
        // The t plane follows the object's z axis, and the planes and the linear mode are set even
        // when generation is off.
        glGetTexGenfv(GL_T, GL_OBJECT_PLANE, plane);
        EXPECT_FLOAT_EQ(plane[2], 1.0f);
        GLint mode;
        glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
        EXPECT_EQ(mode, GL_OBJECT_LINEAR);
    }
}

TEST_F(RenderPass, MatrixStacksStayBalancedInEveryMode) {
    app->addGround();
    app->addBox(btVector3(1, 1, 1), 1, btVector3(0, 3, 0));
    app->debugMode = 0;  // with the profiling text
    // The depths before any frame are the measure. A push without its pop would add one level per
    // frame until the stack overflows, and GL promises only two levels for the projection stack.
    GLint modelDepth, projectionDepth, textureDepth;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelDepth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    for (bool shadows : {false, true}) {
        for (int mode : {1, 2}) {
            for (bool ortho : {false, true}) {
                SCOPED_TRACE(testing::Message() << shadows << mode << ortho);
                app->shadowsEnabled = shadows;
                renderMode = mode;
                app->orthoMode = ortho;
                drawOneFrame();
                GLint depth;
                glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
                EXPECT_EQ(depth, modelDepth);
                glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
                EXPECT_EQ(depth, projectionDepth);
                glMatrixMode(GL_TEXTURE);
                glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &textureDepth);
                glMatrixMode(GL_MODELVIEW);
                EXPECT_EQ(textureDepth, 1);
                // Reading the error also resets it, so an error is reported under the combination
                // of shadows, mode and projection that raised it.
                EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
                EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
                EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
            }
        }
    }
}

TEST_F(RenderPass, ABoxShadowDarkensTheGroundOnlyWithShadowsOn) {
    app->addGround();
    btRigidBody* box = app->addBox(btVector3(1, 1, 1), 0, btVector3(0, 3, 0));
    (void)box;
    // Looking down from above; the light falls along (1, -2, 1), so the box
    // at height 2 to 4 throws its shadow over x and z from 0 to 3.
    app->cameraTarget = btVector3(0, 0, 0);
    app->cameraDistance = 25;
    app->cameraPitch = 80;
    int shadowX, shadowY, litX, litY;
    // Loads the matrices for the new camera; without it the points would be projected through the
    // old view.
    app->updateView();
    // The top face at height 4 is shifted by 2 along x and z and covers 1 to 3, so 2.5 lies well
    // inside the shadow. The second point lies on the opposite side of the box, away from the
    // light's fall.
    projectToWindow(*app, btVector3(2.5f, 0, 2.5f), shadowX, shadowY);
    projectToWindow(*app, btVector3(-2.5f, 0, -2.5f), litX, litY);
    ASSERT_TRUE(shadowX > 0 && shadowX < 640 && shadowY > 0 && shadowY < 480);

    app->shadowsEnabled = false;
    drawOneFrame();
    const int plainShadowSpot = brightness(shadowX, shadowY);
    const int plainLitSpot = brightness(litX, litY);

    app->shadowsEnabled = true;
    drawOneFrame();
    const int shadowedSpot = brightness(shadowX, shadowY);
    const int litSpot = brightness(litX, litY);

    // The same pixel is compared with and without shadows, so the ground's texture cancels out: a
    // plain value of 300 needs a shadowed one under 150. The last check, that the plain spot is
    // above 100, keeps a nearly black ground from making this meaningless.
    EXPECT_LT(shadowedSpot, plainShadowSpot / 2) << "shadow " << shadowedSpot << " plain " << plainShadowSpot;
    EXPECT_NEAR(litSpot, plainLitSpot, 6);
    EXPECT_GT(plainShadowSpot, 100);
}

// Guards against debug lines drawn before the models, which then covered
// them: a joint's frame inside a solid box shows, lit or in wireframe.
TEST_F(RenderPass, DebugLinesInsideASolidModelShowOverIt) {
    btRigidBody* box = app->addBox(btVector3(1, 1, 1), 1, btVector3(0, 1, 0));
    btPoint2PointConstraint joint(*box, btVector3(0, 0, 0));
    // The joint sits at the box's centre and its axes are 0.8 long against a half size of 1, so
    // they lie wholly inside and show only if drawn over the model.
    joint.setDbgDrawSize(0.8f);
    app->world->addConstraint(&joint);
    GLDebugDrawer debugDrawer;
    app->world->setDebugDrawer(&debugDrawer);
    app->shadowsEnabled = false;
    const int modes[] = {0, debugBitWireframe};
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        app->debugMode = debugBitNoHelpText | mode;
        // The debug drawer keeps its own copy of the mode, which must be set along with the
        // application's each time it changes.
        debugDrawer.setDebugMode(app->debugMode);
        drawOneFrame();
        const std::vector<unsigned char> without = readFrame(640, 480);
        app->debugMode |= debugBitConstraints;
        debugDrawer.setDebugMode(app->debugMode);
        drawOneFrame();
        const std::vector<unsigned char> with = readFrame(640, 480);
        EXPECT_GT(differingPixels(without, with), 40);
    }
    // The joint and the debug drawer live on this test's stack while the world lasts until
    // TearDown, so the world has to let go of both first.
    app->world->removeConstraint(&joint);
    app->world->setDebugDrawer(nullptr);
}

namespace {

// Objects high up, near the edge, tilted, hollow, under the ground and off
// screen, on a shadow floor.
void addScissorScene(TestApplication& app) {
    app.shadowFloor = app.addGround();
    app.addBox(btVector3(1, 1, 1), 0, btVector3(0, 1, 0));
    app.addBox(btVector3(0.5f, 2, 0.5f), 0, btVector3(4, 6, 3));
    app.addBox(btVector3(1, 1, 1), 0, btVector3(48, 1, 20));
    app.addBox(btVector3(1, 1, 1), 0, btVector3(44, 1, 18));
    app.addBox(btVector3(1, 1, 1), 0, btVector3(-3, -4, 2));
    app.addBox(btVector3(3, 0.2f, 3), 0, btVector3(-6, 12, -4));
    // The hollow object: two thin slabs 3 apart, leaning away from each other at the top, with
    // open space between them.
    btCompoundShape* frame = new btCompoundShape();
    frame->addChildShape(btTransform(btQuaternion(btVector3(0, 0, 1), 0.6f), btVector3(-1.5f, 0, 0)),
                         new btBoxShape(btVector3(0.2f, 1.5f, 1)));
    frame->addChildShape(btTransform(btQuaternion(btVector3(0, 0, 1), -0.6f), btVector3(1.5f, 0, 0)),
                         new btBoxShape(btVector3(0.2f, 1.5f, 1)));
    app.addBody(frame, 0, btVector3(-8, 2, 6));
}

// Views where the floor hides much (looking down at the ground) and where it
// must not count (the eye low, beyond the ground's edge, under it, in ortho mode).
struct ScissorView {
    const char* name;
    btVector3 target;
    float distance, pitch, yaw;
    bool ortho, expectCut;
};
const ScissorView scissorViews[] = {
    {"oblique from above", btVector3(0, 1, 0), 14, 30, 20, false, true},
    {"straight down", btVector3(0, 0, 0), 30, 89, 0, false, true},
    {"against the light", btVector3(2, 1, 2), 16, 25, 225, false, true},
    {"towards the edge", btVector3(40, 1, 20), 12, 20, 90, false, true},
    {"eye under a metre up", btVector3(0, 0.6f, -6), 6, 2, 0, false, false},
    {"eye beyond the edge", btVector3(45, 1, 0), 15, 20, 270, false, false},
    {"eye under the ground", btVector3(0, 1, 0), 12, -30, 0, false, false},
    {"ortho", btVector3(0, 1, 0), 14, 30, 20, true, false},
};

void lookFrom(TestApplication& app, const ScissorView& view) {
    app.cameraTarget = view.target;
    app.cameraDistance = view.distance;
    app.cameraPitch = view.pitch;
    app.cameraYaw = view.yaw;
    app.orthoMode = view.ortho;
    // Perspective and ortho need different projections, so the matrix is loaded anew once the mode
    // is set.
    app.loadProjectionMatrix(-1, -1);
}

}  // namespace

// The scissor may only drop volume fragments that the ground hides: with the
// reference passes (each volume drawn whole through the drawer) the frame
// must come out the same, pixel for pixel, scissored or not.
TEST_F(RenderPass, ScissoredShadowVolumesLeaveEveryPixelAsItWas) {
    addScissorScene(*app);
    app->shadowsEnabled = true;
    // A global, like shadowVolumeScissor below; it is switched back on after the loop for the
    // tests that follow.
    shadowPassesFast = false;
    for (const ScissorView& view : scissorViews) {
        SCOPED_TRACE(view.name);
        lookFrom(*app, view);

        shadowVolumeScissor = false;
        drawOneFrame();
        const std::vector<unsigned char> whole = readFrame(640, 480);
        shadowVolumeScissor = true;
        // Set to zero after the unscissored frame, so the counts belong to the scissored one only.
        scissorCalls = narrowScissorCalls = 0;
        drawOneFrame();
        const std::vector<unsigned char> scissored = readFrame(640, 480);
        EXPECT_EQ(differingPixels(whole, scissored), 0);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        if (view.expectCut) {
            EXPECT_GT(narrowScissorCalls, 0);
        } else {
            EXPECT_EQ(narrowScissorCalls, 0) << "nothing is cut";
        }

        // A third frame without shadows shows that this view has visible shadows at all. Two
        // frames with no shadow in them would also be equal and prove nothing.
        app->shadowsEnabled = false;
        drawOneFrame();
        if (view.expectCut) {
            EXPECT_GT(differingPixels(readFrame(640, 480), scissored), 100) << "shadows show";
        }
        app->shadowsEnabled = true;
    }
    shadowPassesFast = true;
    app->orthoMode = false;
    app->loadProjectionMatrix(-1, -1);
}

// The fast passes (volumes cut below the floor, gathered into one array, the
// darkening scissored to them) against the reference passes: the volumes'
// corners are moved to world space by the CPU instead of the GL, which may
// flip the odd pixel on a volume's edge, never a patch. Where the floor
// hides nothing the frame is the reference one and nothing is scissored.
TEST_F(RenderPass, FastShadowPassesDrawTheReferenceFrame) {
    addScissorScene(*app);
    app->shadowsEnabled = true;
    for (const ScissorView& view : scissorViews) {
        SCOPED_TRACE(view.name);
        lookFrom(*app, view);

        shadowPassesFast = false;
        drawOneFrame();
        const std::vector<unsigned char> reference = readFrame(640, 480);
        shadowPassesFast = true;
        scissorCalls = narrowScissorCalls = 0;
        drawOneFrame();
        const std::vector<unsigned char> fast = readFrame(640, 480);
        // At most 8 of the 307,200 pixels may differ, enough for stray edge pixels but not for a
        // missing or misplaced patch.
        EXPECT_LE(differingPixels(reference, fast), 8);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        if (view.expectCut) {
            EXPECT_GT(narrowScissorCalls, 0) << "the darkening is scissored";
            // Shows that the volumes really went through the gathered array and that the frame
            // didn't match merely by falling back on the reference passes.
            EXPECT_GT(app->shadowBatch.quadCount(), 0);
        } else {
            EXPECT_EQ(narrowScissorCalls, 0) << "nothing is cut";
        }

        app->shadowsEnabled = false;
        drawOneFrame();
        if (view.expectCut) {
            EXPECT_GT(differingPixels(readFrame(640, 480), fast), 100) << "shadows show";
        }
        app->shadowsEnabled = true;
    }
    app->orthoMode = false;
    app->loadProjectionMatrix(-1, -1);
}

// The depth maps against the stencil passes over the same views, in both
// render modes: a shadow's edge falls where a texel's centre does, so
// pixels along edges may flip, no more than 0.1 % of the frame, and the
// shadows must be there. The frame is one geometry pass: each object
// reaches the drawer once, lit, and no stencil is cleared or tested.
TEST_F(RenderPass, DepthMapShadowsDrawTheStencilFrames) {
    addScissorScene(*app);
    app->shadowsEnabled = true;
    int worst = 0;
    for (const int mode : {1, 2}) {
        renderMode = mode;
        for (const ScissorView& view : scissorViews) {
            SCOPED_TRACE(testing::Message() << view.name << " mode " << mode);
            lookFrom(*app, view);
            shadowUsesDepthMaps = false;
            shadowPassesFast = false;
            drawOneFrame();
            const std::vector<unsigned char> reference = readFrame(640, 480);
            shadowPassesFast = true;
            shadowUsesDepthMaps = true;
            drawOneFrame();
            const std::vector<unsigned char> mapped = readFrame(640, 480);
            // With the eye inside the ground's volume the stencil counts
            // miss it, and the stencil passes draw the frame they draw.
            if (std::string(view.name) == "eye under the ground") {
                EXPECT_FALSE(app->shadowDrawnWithMaps);
                shadowUsesDepthMaps = false;
                drawOneFrame();
                EXPECT_EQ(differingPixels(readFrame(640, 480), mapped), 0);
                continue;
            }
            ASSERT_TRUE(app->shadowDrawnWithMaps);
            EXPECT_GT(app->shadowMaps.mapCount(), 0);
            for (const DrawCall& call : drawer->calls) EXPECT_EQ(call.pass, 0);
            EXPECT_EQ(stencilClears, 0);
            const int differing = differingPixels(reference, mapped);
            EXPECT_LE(differing, 640 * 480 / 1000);
            worst = std::max(worst, differing);
            EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

            app->shadowsEnabled = false;
            drawOneFrame();
            EXPECT_GT(differingPixels(readFrame(640, 480), mapped), 100) << "shadows show";
            app->shadowsEnabled = true;
        }
    }
    std::printf("at most %d pixels differ\n", worst);
    renderMode = 1;
    app->orthoMode = false;
    app->loadProjectionMatrix(-1, -1);
}

// Where the maps cannot be fitted (here: a map of at most one texel a
// side) or the objects are drawn in wireframe, the stencil passes draw the
// frame, pixel for pixel as with the maps switched off.
TEST_F(RenderPass, WithoutAFitTheStencilPassesDrawTheFrame) {
    addScissorScene(*app);
    app->shadowsEnabled = true;
    lookFrom(*app, scissorViews[0]);
    struct Case {
        const char* name;
        int mapSize, debugMode;
    };
    const Case cases[] = {
        {"no fit", 1, debugBitNoHelpText},
        {"wireframe", 2048, debugBitNoHelpText | debugBitWireframe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->debugMode = c.debugMode;
        shadowUsesDepthMaps = false;
        drawOneFrame();
        const std::vector<unsigned char> stencil = readFrame(640, 480);
        const size_t stencilCalls = drawer->calls.size();
        shadowUsesDepthMaps = true;
        app->shadowMapSize = c.mapSize;
        drawOneFrame();
        EXPECT_FALSE(app->shadowDrawnWithMaps);
        EXPECT_EQ(differingPixels(stencil, readFrame(640, 480)), 0);
        EXPECT_EQ(drawer->calls.size(), stencilCalls);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    app->shadowMapSize = 2048;
    app->debugMode = debugBitNoHelpText;
}

// The maps' passes leave the state as the frame found it: the window's
// framebuffer and viewport, fixed function on unit 0, no coordinate
// generation on the maps' units, no polygon offset, colour writes on.
TEST_F(RenderPass, DepthMapShadowsLeaveTheStateAsTheyFoundIt) {
    addScissorScene(*app);
    app->shadowsEnabled = true;
    shadowUsesDepthMaps = true;
    for (const ScissorView& view : {scissorViews[0], scissorViews[7]}) {
        SCOPED_TRACE(view.name);
        lookFrom(*app, view);
        drawOneFrame();
        ASSERT_TRUE(app->shadowDrawnWithMaps);
        GLint value = -1, viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
        EXPECT_EQ(value, 0);
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 640);
        EXPECT_EQ(viewport[3], 480);
        glGetIntegerv(GL_CURRENT_PROGRAM, &value);
        EXPECT_EQ(value, 0);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
        EXPECT_EQ(value, GL_TEXTURE0);
        glGetIntegerv(GL_MATRIX_MODE, &value);
        EXPECT_EQ(value, GL_MODELVIEW);
        EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
        GLboolean colourMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
        for (GLboolean on : colourMask) EXPECT_TRUE(on);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        for (int unit = 2; unit < 2 + 4; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            for (GLenum generation : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
                EXPECT_FALSE(glIsEnabled(generation)) << "unit " << unit;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
            EXPECT_EQ(value, 0) << "unit " << unit;
        }
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    app->orthoMode = false;
    app->loadProjectionMatrix(-1, -1);
}

// The floor pointer must not outlive its object.
TEST_F(RenderPass, TheShadowFloorIsForgottenWhenEndRemovesItOrTheWorldGoes) {
    btRigidBody* ground = app->addGround();
    // A plain pointer that doesn't keep the body alive, so whatever removes the body has to clear
    // it.
    app->shadowFloor = ground;
    // END leaves the shape of what it removes to its owner.
    std::unique_ptr<btCollisionShape> groundShape(ground->getCollisionShape());
    app->onSpecialKeyDown(GLUT_KEY_END, 0, 0);
    EXPECT_EQ(app->shadowFloor, nullptr);
    // Draws once after the removal, so that a use of the removed floor during the frame would come
    // to light here.
    drawOneFrame();

    app->shadowFloor = app->addGround();
    std::unique_ptr<btCollisionShape> boxShape(
        app->addBox(btVector3(1, 1, 1), 0, btVector3(0, 1, 0))->getCollisionShape());
    // END takes the object added last, here the box. The floor stays in the world, so its pointer
    // must survive: clearing it on every END would be wrong too.
    app->onSpecialKeyDown(GLUT_KEY_END, 0, 0);
    EXPECT_NE(app->shadowFloor, nullptr) << "END removed the box";
    app->destroyWorld(false);
    EXPECT_EQ(app->shadowFloor, nullptr);
}
