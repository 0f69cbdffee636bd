// The demo scene built from the shipped Media/ in a real GL context, driven
// through its key handlers and stepped with the fixed 1/60 s substep.
#include "scene/Hinge2VehicleDemo.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "decomposition/btHACDCompoundShape.h"
#include "mesh/TextureHelper.h"
#include "mesh/btTriangleMeshEx.h"
#include "render/GL_MyShapeDrawer.h"
#include "render/btCollisionObjectUserPointer.h"
#include "support/PhysicsWorld.h"
#include "vehicle/ForkRecord.h"
#include "vehicle/WheelContactCallback.h"
#include "vehicle/btHinge2Vehicle.h"
#include "vehicle/btMyDefaultMotionState.h"

namespace {

using scene_test::TestScene;

// Order of allVehicles with every model present.
enum VehicleIndex { car = 0, truck = 1, trailer = 2, forklift = 3, firstLocomotive = 4, secondLocomotive = 17 };

btTransform modelTransform(btHinge2Vehicle* vehicle) {
    btMotionState* state = vehicle->getChassis()->getMotionState();
    if (btMyDefaultMotionState* shifted = dynamic_cast<btMyDefaultMotionState*>(state))
        return shifted->getModelTransform();
    btTransform t;
    state->getWorldTransform(t);
    return t;
}

btScalar halfDiagonal(const btCollisionShape* shape) {
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    return ((hi - lo) * btScalar(0.5)).length();
}

// Width of the forklift model as the scene fits it (3 high).
btScalar fittedForkliftWidth() {
    btTriangleMeshEx mesh;
    EXPECT_TRUE(mesh.loadObj("./Media/forklift/forklift.obj"));
    mesh.scaleToHeight(3);
    return mesh.getExtents().x();
}

class FullSceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scene = scene_test::makeScene(&setupOutput); }
    static void TearDownTestSuite() {
        delete scene;
        scene = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(scene, nullptr) << "no GL context";
        scene_test::resetHeldKeys();
        scene->heldModifiers = 0;
        scene->frameTime = -1;
        // The same passes whatever the machine's core count.
        shadowOnePassWhereItCosts = true;
    }
    void TearDown() override { shadowOnePassWhereItCosts = false; }

    btHinge2Vehicle* vehicle(int index) const { return scene->allVehicles[index]; }

    // One whole frame of the 640 x 480 test window, read back as RGB.
    static std::vector<unsigned char> frame() {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->drawFrame();
        glFinish();
        std::vector<unsigned char> rgb(640 * 480 * 3);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    // Pixels that differ between two such frames, and the most differing
    // neighbours any of them has (0: every one stands alone).
    struct FrameDifference {
        int pixels = 0;
        int mostNeighbours = 0;
    };
    static FrameDifference difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        auto differs = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= 640 || y >= 480) return false;
            const size_t i = (size_t(y) * 640 + size_t(x)) * 3;
            return a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        };
        FrameDifference d;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                if (!differs(x, y)) continue;
                ++d.pixels;
                int neighbours = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && differs(x + dx, y + dy);
                d.mostNeighbours = std::max(d.mostNeighbours, neighbours);
            }
        return d;
    }

    // Each vehicle's follow camera at these pitches and headings, in both
    // render modes (F4 goes through the five and back to the car); the
    // render mode and camera are restored after.
    static void forEachView(std::initializer_list<float> pitches, std::initializer_list<float> yaws,
                            const std::function<void()>& view) {
        const int savedMode = renderMode;
        const float savedPitch = scene->cameraPitch, savedYaw = scene->cameraYaw;
        const float savedDistance = scene->cameraDistance;
        scene->activeVehicle = 0;
        for (int vehicleIndex = 0; vehicleIndex < 5; ++vehicleIndex) {
            for (const float pitch : pitches) {
                for (const float yaw : yaws) {
                    for (const int mode : {1, 2}) {
                        SCOPED_TRACE(testing::Message() << "vehicle " << vehicleIndex << " pitch " << pitch << " yaw "
                                                        << yaw << " mode " << mode);
                        renderMode = mode;
                        scene->cameraPitch = pitch;
                        scene->cameraYaw = yaw;
                        scene->cameraDistance = pitch > 60 ? 60 : savedDistance;
                        view();
                    }
                }
            }
            scene->onSpecialKeyUp(GLUT_KEY_F4, 0, 0);
        }
        EXPECT_EQ(scene->activeVehicle, 0);
        renderMode = savedMode;
        scene->cameraPitch = savedPitch;
        scene->cameraYaw = savedYaw;
        scene->cameraDistance = savedDistance;
        scene->updateMinCameraDistance();
    }

    static TestScene* scene;
    static std::string setupOutput;
};

TestScene* FullSceneTest::scene = nullptr;
std::string FullSceneTest::setupOutput;

TEST_F(FullSceneTest, StartsWithEveryVehicleInOrderAndTheHelpTextLast) {
    ASSERT_EQ(scene->allVehicles.size(), 26);
    ASSERT_EQ(scene->drivableVehicles.size(), 5);
    const int drivable[] = {car, truck, forklift, firstLocomotive, secondLocomotive};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene->drivableVehicles[i], vehicle(drivable[i]));
    }
    EXPECT_EQ(scene->activeVehicle, 0);
    EXPECT_EQ(scene->getActiveVehicle(), vehicle(car));

    struct Start {
        int index;
        btVector3 origin;
    };
    const Start starts[] = {
        {car, btVector3(0, 1.5f, 0)}, {truck, btVector3(20, 3, 0)}, {forklift, btVector3(-20, 3, 0)}};
    for (const Start& start : starts) {
        SCOPED_TRACE(start.index);
        EXPECT_NEAR_VEC(modelTransform(vehicle(start.index)).getOrigin(), start.origin, 1e-3f);
    }
    // The trailer and the wagons follow; the arrow keys never reach them.
    EXPECT_TRUE(vehicle(trailer)->engineLocked);
    EXPECT_TRUE(vehicle(trailer)->steeringLocked);
    for (int i = firstLocomotive + 1; i < 26; ++i) {
        if (i == secondLocomotive) continue;
        SCOPED_TRACE(i);
        EXPECT_TRUE(vehicle(i)->engineLocked);
        EXPECT_EQ(scene->drivableVehicles.findLinearSearch(vehicle(i)), scene->drivableVehicles.size());
    }
    // Hitch, forks slider and the 12 + 8 couplings.
    EXPECT_EQ(scene_test::countConstraints(scene->world, HINGE_CONSTRAINT_TYPE), 1);
    EXPECT_EQ(scene_test::countConstraints(scene->world, SLIDER_CONSTRAINT_TYPE), 1);
    EXPECT_EQ(scene_test::countConstraints(scene->world, D6_CONSTRAINT_TYPE), 20);
    ASSERT_EQ(forkRecords.size(), 1);
    EXPECT_EQ(btCollisionObjectUserPointer::getUserValue(vehicle(forklift)->getChassis()), 1);

    const std::vector<const char*> helpLines = {
        "",
        "----------------",
        "GENERAL KEYS:",
        "----------------",
        "Use 'arrow keys' to drive vehicles (use one tap in the opposite direction to brake).",
        "Use SHIFT + 'arrow keys' to adjust camera.",
        "Press 'PgUp/PgDw'' or use 'mouse wheel'' to zoom.",
        "Press 'F4' to change vehicle.",
        "Press 'F7/F8'' to operate the forklift.",
        "Press 'SPACE' to reset the simulation.",
        "Press 'r' to see the collision shapes.",
        "Press 'g' to toggle shadows on and off.",
        "Press 'o' to toggle ortho mode.",
        "Press 'R (uppercase)' to show/hide raycast screenshot.",
        "Use RMB to grab and MMB to shoot a box.",
        "Press 'h' and 'w' to see debug stuff.",
        "Press 'q' to quit.",
        "And please do it while the OpenGL window has focus."};
    std::string help;
    for (const char* line : helpLines) help += std::string(line) + "\n";
    EXPECT_EQ(help, sceneHelpText);
    // puts adds one more newline: an empty line ends the output.
    const std::string printed = help + "\n";
    ASSERT_GE(setupOutput.size(), printed.size());
    EXPECT_EQ(setupOutput.substr(setupOutput.size() - printed.size()), printed);
    EXPECT_EQ(setupOutput.find("Error."), std::string::npos) << setupOutput;
}

TEST_F(FullSceneTest, SetsUpRenderingContactsCameraAndTheTickHook) {
    EXPECT_EQ(renderMode, 2);
    EXPECT_TRUE(colorCompoundChildren);
    EXPECT_TRUE(scene->shadowsEnabled);
    EXPECT_TRUE(scene->shapeDrawer->textureEnabled);
    EXPECT_TRUE(gContactAddedCallback == wheelContactCallback);
    EXPECT_FLOAT_EQ(scene->cameraDistance, 10.0f);
    EXPECT_FLOAT_EQ(scene->cameraPitch, 22.5f);
    EXPECT_NE(scene->debugMode & debugBitNoHelpText, 0);
    EXPECT_EQ(tickScene, scene);
    EXPECT_FLOAT_EQ(scene->minCameraDistance, halfDiagonal(vehicle(car)->getChassis()->getCollisionShape()));

    const int before = scene->ticks;
    scene_test::stepSubsteps(*scene, 3);
    EXPECT_EQ(scene->ticks - before, 3) << "one tick per fixed substep";
}

TEST_F(FullSceneTest, GroundIsAStaticTexturedBoxWithItsTopAtZero) {
    btRigidBody* ground = btRigidBody::upcast(scene->world->getCollisionObjectArray()[0]);
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(ground->isStaticObject());
    EXPECT_NE(ground->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT, 0);
    EXPECT_FLOAT_EQ(ground->getFriction(), 0.75f);
    EXPECT_NEAR_VEC(ground->getWorldTransform().getOrigin(), btVector3(0, -20, 0), 1e-6f);
    ASSERT_EQ(ground->getCollisionShape()->getShapeType(), BOX_SHAPE_PROXYTYPE);
    const btBoxShape* box = static_cast<const btBoxShape*>(ground->getCollisionShape());
    EXPECT_NEAR_VEC(box->getHalfExtentsWithMargin(), btVector3(1000, 20, 1000), 1e-3f);

    ShapeGraphicsRecord* record = scene->texturedDrawer()->getShapeRecord(box);
    ASSERT_NE(record->footprint, nullptr) << "the ground plane is attached";
    EXPECT_EQ(record->footprint->size(), 1);
    EXPECT_NEAR_VEC(record->graphicsOptions.offset, btVector3(0, 20, 0), 1e-6f);
    ASSERT_EQ(record->graphicsOptions.textureArray.size(), 1);
    const unsigned int groundTexture = TextureHelper::Get("./Media/ground.jpg");
    EXPECT_NE(groundTexture, 0u);
    EXPECT_EQ(record->graphicsOptions.textureArray[0], groundTexture);
    const btMeshMaterial& material = (*record->footprint)[0].material;
    EXPECT_EQ(material.spe[0] + material.spe[1] + material.spe[2] + material.shi, 0.0f);
    EXPECT_EQ(scene->shadowFloor, ground) << "its top face hides what shadow volumes sweep below it";
}

// The whole scene as the user sees it, from every vehicle's follow camera
// at several pitches and headings, in both render modes: the scissored
// shadow volumes give the frame that the whole volumes give. The whole
// volumes now and then darken a lone pixel far outside any shadow (llvmpipe
// interpolates depth poorly on long sliver triangles, so a fragment deep
// under the ground passes the depth test); the scissor drops such fragments.
// So a frame may differ in a few lone pixels, never in a patch or a strip,
// which is what a rectangle cutting real shadow would leave.
TEST_F(FullSceneTest, ScissoredShadowVolumesDrawTheSameFramesAsWholeOnes) {
    scene->shadowsEnabled = true;
    shadowPassesFast = false;  // the reference passes, each volume through the drawer
    int framesCompared = 0, lonePixels = 0;
    forEachView({10.0f, 20.0f, 45.0f, 75.0f}, {0.0f, 100.0f, 200.0f}, [&]() {
        shadowVolumeScissor = false;
        const std::vector<unsigned char> whole = frame();
        shadowVolumeScissor = true;
        const FrameDifference d = difference(whole, frame());
        EXPECT_LE(d.pixels, 8);
        EXPECT_EQ(d.mostNeighbours, 0) << d.pixels << " differing pixels";
        ++framesCompared;
        lonePixels += d.pixels;
    });
    std::printf("%d frames compared, %d lone pixels differ\n", framesCompared, lonePixels);
    shadowPassesFast = true;
}

// The darkening pass leaves out the objects no volume can reach, but they
// still make their colour changes: the frames must be those of darkening
// every object, pixel for pixel, each drawn after a frame of its own kind
// (so that state one frame leaves for the next is compared too).
TEST_F(FullSceneTest, DarkeningOnlyTheReceiversDrawsTheSameFrames) {
    scene->shadowsEnabled = true;
    shadowPassesFast = true;
    shadowDarkensInOnePass = false;  // the pass that draws the receivers again
    int framesCompared = 0, leftOut = 0;
    forEachView({10.0f, 30.0f, 75.0f}, {0.0f, 200.0f}, [&]() {
        shadowDarkensReceiversOnly = false;
        frame();
        const std::vector<unsigned char> everyObject = frame();
        shadowDarkensReceiversOnly = true;
        frame();
        const std::vector<unsigned char> receiversOnly = frame();
        leftOut += scene->shadowObjectsSkipped;
        EXPECT_TRUE(receiversOnly == everyObject);
        ++framesCompared;
    });
    std::printf("%d frames compared, %d objects left out of their darkening passes\n", framesCompared, leftOut);
    EXPECT_GT(leftOut, framesCompared) << "the pass leaves objects out";
    shadowDarkensInOnePass = true;
}

// The lit pass of the one-pass darkening is fixed function's: drawn through
// the offscreen frame with its shader, the unshadowed frame comes out the
// same, pixel for pixel, over the scene's models, shapes and textures.
TEST_F(FullSceneTest, LitPassThroughTheDarkeningTargetDrawsTheFixedFunctionFrames) {
    ASSERT_TRUE(scene->shadowDarkening.available()) << "llvmpipe offers framebuffer objects and GLSL 1.30";
    scene->shadowsEnabled = false;
    int framesCompared = 0, worst = 0;
    forEachView({10.0f, 75.0f}, {0.0f, 200.0f}, [&]() {
        const std::vector<unsigned char> fixedFunction = frame();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ASSERT_TRUE(scene->shadowDarkening.begin(640, 480, 0));
        scene->texturedDrawer()->shadowColorListener = &scene->shadowDarkening;
        scene->drawFrame();
        scene->texturedDrawer()->shadowColorListener = nullptr;
        scene->shadowDarkening.endLitPass();
        const int noBox[4] = {0, 0, 0, 0};
        scene->shadowDarkening.finish(noBox, true, 0);
        glFinish();
        std::vector<unsigned char> shaded(640 * 480 * 3);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, shaded.data());
        const int count = difference(fixedFunction, shaded).pixels;
        EXPECT_EQ(count, 0);
        worst = std::max(worst, count);
        ++framesCompared;
    });
    std::printf("%d frames compared, at most %d pixels differ\n", framesCompared, worst);
    scene->shadowsEnabled = true;
}

// Darkened in one pass, the frames are those of drawing the receivers again,
// but where two surfaces meet at one depth: the second drawing darkened the
// last one drawn there (GL_LEQUAL), the one pass the one the lit pass kept.
// The trailer's back, whose faces fight in depth where its own volume meets
// it, differs so in up to 0.4 % of the frame.
TEST_F(FullSceneTest, DarkeningInOnePassDrawsTheFramesOfTheSecondDrawing) {
    scene->shadowsEnabled = true;
    shadowPassesFast = true;
    int framesCompared = 0, worst = 0;
    forEachView({10.0f, 30.0f, 75.0f}, {0.0f, 200.0f}, [&]() {
        shadowDarkensInOnePass = false;
        frame();
        const std::vector<unsigned char> drawnAgain = frame();
        shadowDarkensInOnePass = true;
        frame();
        const std::vector<unsigned char> onePass = frame();
        EXPECT_TRUE(scene->shadowDarkenedInOnePass);
        scene->shadowsEnabled = false;
        const std::vector<unsigned char> unshadowed = frame();
        scene->shadowsEnabled = true;
        const int count = difference(drawnAgain, onePass).pixels;
        EXPECT_LE(count, 640 * 480 / 200);
        EXPECT_GT(difference(unshadowed, onePass).pixels, 100) << "shadows show";
        worst = std::max(worst, count);
        ++framesCompared;
    });
    std::printf("%d frames compared, at most %d pixels differ\n", framesCompared, worst);
}

// The fast shadow passes against the reference ones over the same views:
// a volume's corners moved to world space by the CPU rather than the GL may
// flip a pixel on a volume's edge; at most 0.1 % of a frame may differ (the
// budget allows 0.5 %), and the shadows must be there.
TEST_F(FullSceneTest, FastShadowPassesDrawTheReferenceFrames) {
    // The rails: the static objects but the ground.
    std::vector<btCollisionObject*> rails;
    for (int i = 0; i < scene->world->getNumCollisionObjects(); ++i) {
        btCollisionObject* object = scene->world->getCollisionObjectArray()[i];
        if (object->isStaticObject() && object != scene->shadowFloor && !(object->getCollisionFlags() & 0x800))
            rails.push_back(object);
    }
    ASSERT_GT(rails.size(), 100u);
    // The volumes compared: the darkening as the reference does it (in one
    // pass it differs where faces fight in depth, tested on its own).
    shadowDarkensInOnePass = false;
    int framesCompared = 0, worst = 0;
    forEachView({10.0f, 30.0f, 75.0f}, {0.0f, 200.0f}, [&]() {
        // Also with the rails casting none, so that the darkening meets
        // other objects before the ground.
        for (const bool railsCast : {true, false}) {
            SCOPED_TRACE(railsCast ? "rails cast" : "rails cast none");
            for (btCollisionObject* rail : rails)
                rail->setCollisionFlags(railsCast ? rail->getCollisionFlags() & ~0x800
                                                  : rail->getCollisionFlags() | 0x800);
            scene->shadowsEnabled = true;
            shadowPassesFast = false;
            const std::vector<unsigned char> reference = frame();
            shadowPassesFast = true;
            const std::vector<unsigned char> fast = frame();
            scene->shadowsEnabled = false;
            const std::vector<unsigned char> unshadowed = frame();
            const int count = difference(reference, fast).pixels;
            EXPECT_LE(count, 640 * 480 / 1000);
            EXPECT_GT(difference(unshadowed, fast).pixels, 100) << "shadows show";
            worst = std::max(worst, count);
            ++framesCompared;
        }
    });
    for (btCollisionObject* rail : rails) rail->setCollisionFlags(rail->getCollisionFlags() & ~0x800);
    std::printf("%d frames compared, at most %d pixels differ\n", framesCompared, worst);
    scene->shadowsEnabled = true;
    shadowDarkensInOnePass = true;
}

// Sweeping each point only to one level under the floor changes no shadow:
// over the views of every vehicle, the frame against the same frame swept
// by one length. A side ending elsewhere may flip a pixel where it meets
// the floor (the shadow's edge), no more.
TEST_F(FullSceneTest, SweepsCutAtTheFloorChangeNoShadow) {
    scene->shadowsEnabled = true;
    int framesCompared = 0, worst = 0;
    forEachView({10.0f, 30.0f, 75.0f}, {0.0f, 130.0f, 250.0f}, [&]() {
        shadowCutsAtFloor = false;
        const std::vector<unsigned char> plain = frame();
        shadowCutsAtFloor = true;
        const FrameDifference d = difference(plain, frame());
        // Flipped pixels lie along edges: none with more than two differing neighbours.
        EXPECT_LE(d.pixels, 640 * 480 / 2000);
        EXPECT_LE(d.mostNeighbours, 2) << d.pixels << " differing pixels";
        worst = std::max(worst, d.pixels);
        ++framesCompared;
    });
    std::printf("%d frames compared, at most %d pixels differ\n", framesCompared, worst);
}

// Sides that lie wholly outside the view volume are not sent, which GL
// would clip to nothing: the frames are the same to the pixel, and views
// with objects behind the eye leave sides out.
TEST_F(FullSceneTest, SidesOutsideTheViewVolumeChangeNoPixel) {
    scene->shadowsEnabled = true;
    shadowPassesFast = true;
    int framesCompared = 0, clipped = 0;
    forEachView({10.0f, 30.0f, 75.0f}, {0.0f, 130.0f, 250.0f}, [&]() {
        shadowClipsSides = false;
        const std::vector<unsigned char> every = frame();
        shadowClipsSides = true;
        const std::vector<unsigned char> inside = frame();
        clipped += scene->shadowBatch.clippedCount();
        EXPECT_EQ(difference(every, inside).pixels, 0);
        ++framesCompared;
    });
    std::printf("%d frames compared, %d sides left out\n", framesCompared, clipped);
    EXPECT_GT(clipped, 100 * framesCompared);
}

TEST_F(FullSceneTest, TwentyWoodenBlocksShareOneDecomposedShapeInTwoRowsOfTen) {
    const btScalar X = 0.875f * fittedForkliftWidth();
    std::vector<btRigidBody*> blocks;
    for (int i = 0; i < scene->world->getNumCollisionObjects(); ++i) {
        btRigidBody* body = btRigidBody::upcast(scene->world->getCollisionObjectArray()[i]);
        if (body && body->getInvMass() > 0 && std::abs(1 / body->getInvMass() - 80) < 1e-3f) blocks.push_back(body);
    }
    ASSERT_EQ(blocks.size(), 20u);
    const btCollisionShape* shape = blocks[0]->getCollisionShape();
    EXPECT_STREQ(shape->getName(), btHACDCompoundShape(nullptr, btHACDCompoundShapeParams()).getName());
    EXPECT_NE(scene->texturedDrawer()->getShapeRecord(shape)->footprint, nullptr);
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    EXPECT_NEAR_VEC((hi - lo) * 0.5f, btVector3(X, X / 2, X / 2), 0.1f * X);
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i]->getCollisionShape(), shape);
        EXPECT_FLOAT_EQ(blocks[i]->getFriction(), 2.0f);
        EXPECT_FLOAT_EQ(blocks[i]->getRestitution(), 0.0f);
        // Start transforms: k = -5 ... 4, lower block then upper block.
        const btTransform start = static_cast<btDefaultMotionState*>(blocks[i]->getMotionState())->m_startWorldTrans;
        const int k = int(i / 2) - 5;
        const btScalar y = (i % 2) ? 3 + 1.5f * X : 3;
        EXPECT_NEAR_VEC(start.getOrigin(), btVector3(-20 + 3 * X * k, y, 15), 1e-3f);
    }
}

TEST_F(FullSceneTest, F4CyclesTheFiveVehiclesAndMinCameraDistanceFollows) {
    scene->activeVehicle = 0;
    for (int press = 1; press <= 6; ++press) {
        SCOPED_TRACE(press);
        scene->onSpecialKeyUp(GLUT_KEY_F4, 0, 0);
        const int expected = press % 5;
        EXPECT_EQ(scene->activeVehicle, expected);
        EXPECT_FLOAT_EQ(scene->minCameraDistance,
                        halfDiagonal(scene->drivableVehicles[expected]->getChassis()->getCollisionShape()));
        EXPECT_GT(scene->minCameraDistance, 1.0f);
    }
    scene->activeVehicle = 0;
    scene->updateMinCameraDistance();
}

TEST_F(FullSceneTest, HoldingUpDrivesTheCarAwayFromTheCameraAndATapOfDownBrakes) {
    scene->activeVehicle = 0;
    btHinge2Vehicle* theCar = vehicle(car);
    btRigidBody* chassis = theCar->getChassis();
    scene_test::simulate(*scene, 1.0f);  // settle on the wheels
    EXPECT_FALSE(theCar->isMovingForward());
    scene->computeCamera();
    const btVector3 eye = scene->cameraPosition;
    const btVector3 start = modelTransform(theCar).getOrigin();
    // The camera sits behind the car, looking along its heading.
    const btVector3 heading = modelTransform(theCar).getBasis().getColumn(2);
    EXPECT_GT((start - eye).dot(heading), 5.0f);

    scene->onSpecialKeyDown(GLUT_KEY_UP, 0, 0);
    EXPECT_TRUE(upKeyHeld);
    scene_test::simulate(*scene, 3.0f);
    EXPECT_TRUE(theCar->isMovingForward());
    const btVector3 moved = modelTransform(theCar).getOrigin();
    EXPECT_GT((moved - start).dot(heading), 1.5f) << "the car drives forward";
    EXPECT_GT((moved - eye).length(), (start - eye).length() + 1.5f) << "away from the camera";
    scene->onSpecialKeyUp(GLUT_KEY_UP, 0, 0);
    EXPECT_FALSE(upKeyHeld);

    scene->onSpecialKeyDown(GLUT_KEY_DOWN, 0, 0);
    EXPECT_FALSE(downKeyHeld) << "a tap against the motion brakes";
    EXPECT_FALSE(theCar->isMovingForward());
    EXPECT_FALSE(theCar->isMovingBackward());
    scene->onSpecialKeyUp(GLUT_KEY_DOWN, 0, 0);
    scene_test::simulate(*scene, 3.0f);
    EXPECT_LT(chassis->getLinearVelocity().length(), 0.5f);

    // The follow camera keeps behind the chassis.
    scene->computeCamera();
    const btTransform now = modelTransform(theCar);
    EXPECT_NEAR_VEC(scene->cameraTarget, now.getOrigin(), 1e-4f);
    EXPECT_GT((now.getOrigin() - scene->cameraPosition).dot(now.getBasis().getColumn(2)), 5.0f);
    EXPECT_GT(scene->cameraPosition.y(), now.getOrigin().y());
}

// The forks' slider and its position along the vertical axis, measured where
// the bodies are now.
btSliderConstraint* forksSlider(btHinge2Vehicle* forkliftVehicle) {
    ForkRecord* forks = findForkRecord(forkliftVehicle->getChassis());
    return forks ? forks->slider : nullptr;
}

btScalar sliderPosition(btSliderConstraint* slider) {
    slider->calculateTransforms(slider->getRigidBodyA().getCenterOfMassTransform(),
                                slider->getRigidBodyB().getCenterOfMassTransform());
    slider->testLinLimits();  // where the position is taken from
    return slider->getLinearPos();
}

// Normalised device coordinates of a world point in the scene's current view
// of a 640 x 480 window; false behind the eye.
bool projectInView(const TestScene& scene, const btVector3& p, btScalar& x, btScalar& y) {
    float view[16], projection[16];
    GlutDemoApplicationEx::computeViewMatrix(scene.cameraTransform, view);
    scene.computeProjectionMatrix(640, 480, projection);
    btScalar eye[4], clip[4];
    for (int r = 0; r < 4; ++r) eye[r] = view[r] * p.x() + view[4 + r] * p.y() + view[8 + r] * p.z() + view[12 + r];
    for (int r = 0; r < 4; ++r)
        clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] + projection[12 + r] * eye[3];
    if (clip[3] <= 0) return false;
    x = clip[0] / clip[3];
    y = clip[1] / clip[3];
    return true;
}

// Guards against follow views that lose part of their vehicle (the truck's
// cab, the forklift's forks) and against F4 and the settings panel's vehicle
// choice taking different paths.
TEST_F(FullSceneTest, EachVehicleIsNamedAndSelectedWithItsOwnViewThatFramesAllOfIt) {
    struct Case {
        int index;
        const char* name;
        std::vector<const btRigidBody*> parts;  // must all lie inside the view
    };
    btSliderConstraint* slider = forksSlider(vehicle(forklift));
    const btRigidBody* forks = slider ? &slider->getRigidBodyB() : nullptr;
    ASSERT_NE(forks, nullptr);
    const Case cases[] = {
        {0, "car", {vehicle(car)->getChassis()}},
        {1, "truck", {vehicle(truck)->getChassis(), vehicle(trailer)->getChassis()}},
        {2, "forklift", {vehicle(forklift)->getChassis(), forks}},
        {3, "train 1", {vehicle(firstLocomotive)->getChassis()}},
        {4, "train 2", {vehicle(secondLocomotive)->getChassis()}},
    };
    ASSERT_EQ(scene->drivableVehicleCount(), 5);
    EXPECT_STREQ(scene->drivableVehicleName(5), "vehicle");
    EXPECT_STREQ(scene->drivableVehicleName(-1), "vehicle");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(scene->drivableVehicleName(c.index), c.name);

        // F4 from the previous vehicle and a direct choice end in the same state.
        scene->selectVehicle(c.index - 1);
        scene->cameraYaw = 123;
        scene->onSpecialKeyUp(GLUT_KEY_F4, 0, 0);
        ASSERT_EQ(scene->activeVehicleIndex(), c.index);
        const float distance = scene->cameraDistance, pitch = scene->cameraPitch, yaw = scene->cameraYaw;
        scene->selectVehicle(c.index);
        EXPECT_EQ(scene->activeVehicle, c.index);
        EXPECT_FLOAT_EQ(scene->cameraDistance, distance);
        EXPECT_FLOAT_EQ(scene->cameraPitch, pitch);
        EXPECT_FLOAT_EQ(scene->cameraYaw, yaw);
        EXPECT_NE(yaw, 123) << "the vehicle's own view, not the last one";

        // 'v' brings the camera back to it after SHIFT + arrows and zoom.
        scene->cameraYaw = 200;
        scene->cameraPitch = 5;
        scene->cameraDistance = 40;
        scene->onKeyDown('v', 0, 0);
        EXPECT_FLOAT_EQ(scene->cameraDistance, distance);
        EXPECT_FLOAT_EQ(scene->cameraPitch, pitch);
        EXPECT_FLOAT_EQ(scene->cameraYaw, yaw);

        scene->computeCamera();
        for (const btRigidBody* part : c.parts) {
            btVector3 lo, hi;
            part->getCollisionShape()->getAabb(part->getWorldTransform(), lo, hi);
            for (int corner = 0; corner < 8; ++corner) {
                const btVector3 p(corner & 1 ? hi.x() : lo.x(), corner & 2 ? hi.y() : lo.y(), corner & 4 ? hi.z() : lo.z());
                btScalar x = 0, y = 0;
                ASSERT_TRUE(projectInView(*scene, p, x, y));
                EXPECT_TRUE(std::fabs(x) < 1 && std::fabs(y) < 1) << "corner " << corner << " at " << x << ", " << y;
            }
        }
    }
    scene->selectVehicle(6);
    EXPECT_EQ(scene->activeVehicle, 1) << "wrapped";
    scene->selectVehicle(-1);
    EXPECT_EQ(scene->activeVehicle, 4) << "wrapped";
    scene->selectVehicle(0);
}

TEST_F(FullSceneTest, SpeedAndForkHeightComeFromTheActiveVehicle) {
    scene->selectVehicle(0);
    float height = 0;
    EXPECT_FALSE(scene->activeForkHeight(height)) << "the car has no forks";
    scene->onSpecialKeyDown(GLUT_KEY_UP, 0, 0);
    scene_test::simulate(*scene, 1.5f);
    scene->onSpecialKeyUp(GLUT_KEY_UP, 0, 0);
    const float speed = vehicle(car)->getChassis()->getLinearVelocity().length() * 3.6f;
    EXPECT_GT(speed, 5.0f);
    EXPECT_FLOAT_EQ(scene->activeVehicleSpeedKmh(), speed);

    scene->selectVehicle(2);
    ASSERT_TRUE(scene->activeForkHeight(height));
    EXPECT_NEAR(height, 0.0f, 0.1f) << "resting at the lowest position";
    scene->onSpecialKeyDown(GLUT_KEY_F7, 0, 0);
    scene_test::simulate(*scene, 0.5f);
    scene->onSpecialKeyUp(GLUT_KEY_F7, 0, 0);
    ASSERT_TRUE(scene->activeForkHeight(height));
    EXPECT_NEAR(height, sliderPosition(forksSlider(vehicle(forklift))) + 0.45f, 0.05f);
    EXPECT_GT(height, 0.5f);
    scene->selectVehicle(0);
}

TEST_F(FullSceneTest, F7RaisesTheForksAndReleasingItHoldsThemThere) {
    scene->activeVehicle = 2;
    ASSERT_EQ(scene->getActiveVehicle(), vehicle(forklift));
    btSliderConstraint* slider = forksSlider(vehicle(forklift));
    ASSERT_NE(slider, nullptr);
    scene_test::simulate(*scene, 0.5f);
    const btScalar low = sliderPosition(slider);
    EXPECT_NEAR(low, -0.45f, 0.1f) << "locked before any F7 or F8";

    scene->onSpecialKeyDown(GLUT_KEY_F7, 0, 0);
    EXPECT_TRUE(f7KeyHeld);
    scene_test::simulate(*scene, 0.5f);
    EXPECT_TRUE(slider->getPoweredLinMotor());
    EXPECT_FLOAT_EQ(slider->getTargetLinMotorVelocity(), 1.75f);
    EXPECT_FLOAT_EQ(slider->getLowerLinLimit(), -0.45f);
    EXPECT_FLOAT_EQ(slider->getUpperLinLimit(), 2.5f);
    const btScalar raised = sliderPosition(slider);
    EXPECT_GT(raised, low + 0.5f) << "the forks rise";
    scene->onSpecialKeyUp(GLUT_KEY_F7, 0, 0);
    EXPECT_FALSE(f7KeyHeld);
    EXPECT_FALSE(slider->getPoweredLinMotor());
    EXPECT_FLOAT_EQ(slider->getLowerLinLimit(), slider->getUpperLinLimit());
    EXPECT_NEAR(slider->getLowerLinLimit(), raised, 0.1f);
    scene_test::simulate(*scene, 1.0f);
    EXPECT_NEAR(sliderPosition(slider), raised, 0.1f) << "held where released";

    // F8 drives them down again; when both are held F8 wins.
    scene->onSpecialKeyDown(GLUT_KEY_F7, 0, 0);
    scene->onSpecialKeyDown(GLUT_KEY_F8, 0, 0);
    scene_test::simulate(*scene, 0.1f);
    EXPECT_FLOAT_EQ(slider->getTargetLinMotorVelocity(), -1.75f);
    scene_test::simulate(*scene, 1.0f);
    scene->onSpecialKeyUp(GLUT_KEY_F8, 0, 0);
    EXPECT_FALSE(f8KeyHeld);
    scene->onSpecialKeyUp(GLUT_KEY_F7, 0, 0);
    EXPECT_LT(sliderPosition(slider), raised - 0.5f);
}

TEST_F(FullSceneTest, ReleasingF8LocksTheForksWhereTheyAreWithinTheirRange) {
    scene->activeVehicle = 2;
    btSliderConstraint* slider = forksSlider(vehicle(forklift));
    ASSERT_NE(slider, nullptr);
    struct Case {
        btScalar position;
        btScalar locked;
    };
    const Case cases[] = {{3.0f, 2.5f}, {-1.0f, -0.45f}, {1.2f, 1.2f}};
    btRigidBody& forksBody = const_cast<btRigidBody&>(slider->getRigidBodyB());
    const btTransform held = forksBody.getCenterOfMassTransform();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const btScalar now = sliderPosition(slider);
        const btVector3 axis = slider->getCalculatedTransformA().getBasis().getColumn(0);
        btTransform moved = forksBody.getCenterOfMassTransform();
        moved.setOrigin(moved.getOrigin() + axis * (c.position - now));
        forksBody.setCenterOfMassTransform(moved);
        ASSERT_NEAR(sliderPosition(slider), c.position, 1e-3f);
        scene->onSpecialKeyDown(GLUT_KEY_F8, 0, 0);
        EXPECT_TRUE(f8KeyHeld);
        scene->onSpecialKeyUp(GLUT_KEY_F8, 0, 0);
        EXPECT_FALSE(f8KeyHeld);
        EXPECT_FALSE(slider->getPoweredLinMotor());
        EXPECT_FLOAT_EQ(slider->getLowerLinLimit(), c.locked);
        EXPECT_FLOAT_EQ(slider->getUpperLinLimit(), c.locked);
    }
    forksBody.setCenterOfMassTransform(held);

    // A vehicle without forks ignores F7.
    scene->activeVehicle = 0;
    scene->onSpecialKeyDown(GLUT_KEY_F7, 0, 0);
    EXPECT_TRUE(f7KeyHeld);
    scene_test::simulate(*scene, 0.1f);
    EXPECT_FALSE(slider->getPoweredLinMotor());
    scene->onSpecialKeyUp(GLUT_KEY_F7, 0, 0);
    EXPECT_FALSE(slider->getPoweredLinMotor());
}

TEST_F(FullSceneTest, SceneKeysZoomSwitchRenderModeAndIgnoreFreeFlight) {
    scene->activeVehicle = 0;
    scene->cameraDistance = 2.0f;
    scene->minCameraDistance = 1.9f;
    scene->onSpecialKeyDown(GLUT_KEY_PAGE_UP, 0, 0);
    EXPECT_FLOAT_EQ(scene->cameraDistance, 1.9f) << "not 1.7";
    scene->onSpecialKeyDown(GLUT_KEY_PAGE_DOWN, 0, 0);
    EXPECT_FLOAT_EQ(scene->cameraDistance, 2.2f);
    scene->updateMinCameraDistance();
    scene->setCameraDistance(10);

    // HOME does not pause here; INSERT does nothing either.
    scene->onSpecialKeyDown(GLUT_KEY_HOME, 0, 0);
    scene->onSpecialKeyDown(GLUT_KEY_INSERT, 0, 0);
    EXPECT_FALSE(scene->idle);

    // SHIFT + arrows adjust the camera instead of driving.
    scene->heldModifiers = 1;
    const float pitch = scene->cameraPitch;
    scene->onSpecialKeyDown(GLUT_KEY_UP, 0, 0);
    EXPECT_FALSE(upKeyHeld);
    EXPECT_FLOAT_EQ(scene->cameraPitch, pitch + 5);
    scene->onSpecialKeyDown(GLUT_KEY_DOWN, 0, 0);
    EXPECT_FLOAT_EQ(scene->cameraPitch, pitch);
    scene->heldModifiers = 0;

    scene->raycastShown = true;
    scene->onKeyDown('r', 0, 0);
    EXPECT_EQ(renderMode, 1);
    EXPECT_FALSE(scene->raycastShown);
    scene->onKeyDown('r', 0, 0);
    EXPECT_EQ(renderMode, 2);
    renderMode = -1;
    scene->onKeyDown('r', 0, 0);
    EXPECT_EQ(renderMode, 1);
    scene->onKeyDown('r', 0, 0);
    EXPECT_EQ(renderMode, 2);

    const bool freeCamera = scene->cameraSetup.freeCamera;
    scene->onKeyDown('a', 0, 0);
    EXPECT_EQ(scene->cameraSetup.freeCamera, freeCamera);
    scene->onKeyDown('f', 0, 0);
    EXPECT_FLOAT_EQ(scene->cameraPitch, pitch);
}

TEST_F(FullSceneTest, ASlowFrameIsSteppedAsFrameThreeAndSkippedAsFrameSeven) {
    scene->frameTime = 0.2f;
    struct Case {
        unsigned int frame;
        int ticks;
        bool reported;
    };
    const Case cases[] = {{3, 5, false}, {5, 5, false}, {6, 0, true}, {7, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        frameCounter = c.frame - 1;
        scene->ticks = 0;
        ::testing::internal::CaptureStdout();
        scene->stepAndDraw();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(frameCounter, c.frame);
        EXPECT_EQ(scene->ticks, c.ticks);
        const std::string message =
            "Error. CPU is not fast enough to produce physic support at frame n." + std::to_string(c.frame) + "\n";
        EXPECT_EQ(printed.find(message) != std::string::npos, c.reported) << printed;
    }
    // A frame of exactly 0.1 s is not slow (the library rounds it to 5 or 6 substeps).
    scene->frameTime = 0.1f;
    frameCounter = 10;
    scene->ticks = 0;
    scene->stepAndDraw();
    EXPECT_GE(scene->ticks, 5);
    EXPECT_LE(scene->ticks, 6);
}

// Guards against a single step after a pause being taken for a slow frame
// (the clock ran through the pause) and dropped.
TEST_F(FullSceneTest, ASingleStepWhilePausedRunsOneSubstepAfterAnyPause) {
    scene->onKeyDown('i', 0, 0);
    ASSERT_TRUE(scene->idle);
    for (float measured : {2.0f, 0.001f}) {
        SCOPED_TRACE(measured);
        scene->frameTime = measured;
        frameCounter = 10;
        scene->ticks = 0;
        ::testing::internal::CaptureStdout();
        scene->onKeyDown('s', 0, 0);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(scene->ticks, 1);
        EXPECT_EQ(printed.find("CPU is not fast enough"), std::string::npos) << printed;
    }
    scene->onKeyDown('i', 0, 0);
    EXPECT_FALSE(scene->idle);
}

// Guards against the vehicles and their shared wheel shapes outliving the
// tear-down (leaks in the sanitizer run, a double delete of railway wheels'
// children) and against frames stepping freed wheels afterwards.
TEST_F(FullSceneTest, TeardownReleasesWheelsJointsListsAndForksButKeepsTheWorld) {
    btRigidBody* carChassis = vehicle(car)->getChassis();
    btRigidBody* someWheel = vehicle(car)->steeredWheels[0];
    const int objectsBefore = scene->world->getNumCollisionObjects();
    int wheels = 0;
    for (int i = 0; i < scene->allVehicles.size(); ++i)
        wheels += vehicle(i)->steeredWheels.size() + vehicle(i)->otherWheels.size();
    EXPECT_EQ(wheels, 4 + 6 + 4 + 4 + 22 * 4);

    scene->teardownPhysics();
    EXPECT_EQ(scene->allVehicles.size(), 0);
    EXPECT_EQ(scene->drivableVehicles.size(), 0);
    EXPECT_EQ(scene->activeVehicle, 0);
    EXPECT_EQ(forkRecords.size(), 0);
    EXPECT_EQ(scene->world->getNumCollisionObjects(), objectsBefore - wheels);
    EXPECT_GE(scene->world->getCollisionObjectArray().findLinearSearch(carChassis), 0);
    EXPECT_LT(scene->world->getCollisionObjectArray().findLinearSearch(carChassis),
              scene->world->getNumCollisionObjects());
    EXPECT_EQ(scene->world->getCollisionObjectArray().findLinearSearch(someWheel),
              scene->world->getNumCollisionObjects());
    EXPECT_EQ(scene_test::countConstraints(scene->world, D6_SPRING_2_CONSTRAINT_TYPE), 0);

    // Nothing is driven any more; frames go on.
    scene->onSpecialKeyDown(GLUT_KEY_UP, 0, 0);
    EXPECT_FALSE(upKeyHeld);
    scene->frameTime = 1.0f / 60.0f;
    scene->stepAndDraw();
    EXPECT_TRUE(scene_test::worldIsFinite(scene->world));
    scene->teardownPhysics();  // a second tear-down finds nothing to do
}

// Scenes without a world or without vehicles.
class BareSceneTest : public quorvel_test::GlTest {};

TEST_F(BareSceneTest, WithoutVehiclesKeysFallThroughToTheCameraAndF4StaysAtZero) {
    TestScene scene;
    scene_test::resetHeldKeys();
    scene.onSpecialKeyUp(GLUT_KEY_F4, 0, 0);
    EXPECT_EQ(scene.activeVehicle, 0);
    EXPECT_FLOAT_EQ(scene.minCameraDistance, 1.0f);
    const float pitch = scene.cameraPitch;
    scene.onSpecialKeyDown(GLUT_KEY_UP, 0, 0);
    EXPECT_FALSE(upKeyHeld);
    EXPECT_FLOAT_EQ(scene.cameraPitch, pitch + 5);
    scene.onSpecialKeyDown(GLUT_KEY_F7, 0, 0);
    EXPECT_FALSE(f7KeyHeld);
    scene.onPhysicsTick();  // nothing to drive
    scene.computeCamera();
    EXPECT_NEAR_VEC(scene.cameraTarget, btVector3(0, 0, 0), 1e-6f);
}

// Guards against the world's tick hook reaching a scene that no longer exists.
TEST_F(BareSceneTest, TheTickHookFollowsTheSceneThatCreatedTheWorld) {
    {
        TestScene scene;
        scene.createWorld(false);
        ASSERT_NE(scene.world, nullptr);
        EXPECT_EQ(tickScene, &scene);
        scene.world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
        EXPECT_EQ(scene.ticks, 1);
    }
    EXPECT_EQ(tickScene, nullptr);
    physicsTickCallback(nullptr, 0);  // does nothing now
}

TEST_F(BareSceneTest, BuildVehicleUsesTheScenesWorldListAndDrawer) {
    TestScene scene;
    scene.createWorld(false);
    btTriangleMeshEx chassisMesh;
    chassisMesh.addBox(btVector3(1, 0.5f, 2));
    btTriangleMeshEx wheelMesh;
    wheelMesh.addBox(btVector3(0.2f, 0.4f, 0.4f));
    btHACDCompoundShapeParams params;
    btHinge2Vehicle* built = scene.buildVehicle(btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)), 4, 2, 0,
                                                0, 0, chassisMesh, wheelMesh, params, true, -1, -1, btVector3(0, 0, 0),
                                                btVector3(0, 0, 0), btVector3(0, 0, 0), 1, nullptr, nullptr, -1);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(scene.allVehicles.size(), 1);
    EXPECT_EQ(scene.allVehicles[0], built);
    EXPECT_EQ(scene.drivableVehicles.size(), 0) << "the builder does not make it drivable";
    EXPECT_EQ(built->world, scene.world);
    EXPECT_EQ(scene.world->getNumCollisionObjects(), 5);
    EXPECT_FLOAT_EQ(built->getChassis()->getContactProcessingThreshold(), scene.contactProcessingThreshold);
    EXPECT_NE(scene.texturedDrawer()->getShapeRecord(built->getChassis()->getCollisionShape())->footprint, nullptr);
}

TEST_F(BareSceneTest, MinCameraDistanceIsHalfTheChassisDiagonal) {
    TestScene scene;
    btBoxShape box(btVector3(1, 0.5f, 2));  // 2 x 1 x 4
    btRigidBody chassis(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &box));
    btHinge2Vehicle vehicle;
    scene.drivableVehicles.push_back(&vehicle);
    scene.updateMinCameraDistance();
    EXPECT_FLOAT_EQ(scene.minCameraDistance, 1.0f) << "no chassis yet";
    vehicle.chassis = &chassis;
    scene.updateMinCameraDistance();
    EXPECT_NEAR(scene.minCameraDistance, std::sqrt(5.25f), 1e-5f);
    scene.activeVehicle = 1;
    scene.updateMinCameraDistance();
    EXPECT_FLOAT_EQ(scene.minCameraDistance, 1.0f) << "no such vehicle";
    vehicle.chassis = nullptr;
    scene.drivableVehicles.clear();
}

TEST_F(BareSceneTest, WoodenBlocksForATwoUnitForkliftStandInColumns5Point25Apart) {
    TestScene scene;
    scene.createWorld(false);
    scene.buildWoodenBlocks(2, btVector3(-20, 3, 0), nullptr);
    ASSERT_EQ(scene.world->getNumCollisionObjects(), 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const btRigidBody* block = btRigidBody::upcast(scene.world->getCollisionObjectArray()[i]);
        ASSERT_NE(block, nullptr);
        EXPECT_NEAR(1 / block->getInvMass(), 80, 1e-3f);
        const btVector3 expected(-46.25f + 5.25f * (i / 2), (i % 2) ? 5.625f : 3.0f, 15);
        EXPECT_NEAR_VEC(block->getWorldTransform().getOrigin(), expected, 1e-4f);
    }
    EXPECT_NEAR(scene.world->getCollisionObjectArray()[19]->getWorldTransform().getOrigin().x(), 1.0f, 1e-4f);
}

TEST_F(BareSceneTest, FollowCameraLooksAlongTheChassisHeading) {
    TestScene scene;
    btRigidBody chassis(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, nullptr));
    btHinge2Vehicle vehicle;
    vehicle.chassis = &chassis;
    scene.drivableVehicles.push_back(&vehicle);
    scene.cameraPitch = 0;
    scene.cameraYaw = 0;
    scene.cameraDistance = 10;
    struct Case {
        const char* name;
        btScalar headingRadians;
        btVector3 eye;  // relative to the chassis at (5, 1, 5)
    };
    const Case cases[] = {{"+z", 0, btVector3(0, 0, -10)},
                          {"+x", SIMD_HALF_PI, btVector3(-10, 0, 0)},
                          {"-z", SIMD_PI, btVector3(0, 0, 10)},
                          {"-x", -SIMD_HALF_PI, btVector3(10, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        btMyDefaultMotionState state(
            btTransform(btQuaternion(btVector3(0, 1, 0), c.headingRadians), btVector3(5, 1, 5)),
            btVector3(0, -0.5f, 0));
        chassis.setMotionState(&state);
        scene.computeCamera();
        EXPECT_NEAR_VEC(scene.cameraTarget, btVector3(5, 1, 5), 1e-4f);
        EXPECT_NEAR_VEC(scene.cameraPosition - scene.cameraTarget, c.eye, 1e-3f);
        EXPECT_NEAR_VEC(scene.cameraTransform.getOrigin(), scene.cameraPosition, 1e-6f);
        EXPECT_NEAR_VEC(scene.cameraUp, btVector3(0, 1, 0), 1e-6f);
    }
    // Pitch raises the eye and tilts the view down; yaw turns it about y.
    btDefaultMotionState plain(btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(0, 0, 0)));
    chassis.setMotionState(&plain);
    scene.cameraPitch = 22.5f;
    scene.computeCamera();
    const btScalar a = 22.5f * SIMD_RADS_PER_DEG;
    EXPECT_NEAR_VEC(scene.cameraPosition, btVector3(-10 * std::cos(a), 10 * std::sin(a), 0), 1e-3f);
    EXPECT_NEAR_VEC(scene.cameraTransform.getBasis().getColumn(2), btVector3(std::cos(a), -std::sin(a), 0), 1e-4f);
    scene.cameraPitch = 0;
    scene.cameraYaw = 90;
    scene.computeCamera();
    EXPECT_NEAR_VEC(scene.cameraPosition, btVector3(0, 0, 10), 1e-3f);
    // The distance never goes below minCameraDistance.
    scene.minCameraDistance = 12;
    scene.computeCamera();
    EXPECT_FLOAT_EQ(scene.cameraDistance, 12);
    chassis.setMotionState(nullptr);
    vehicle.chassis = nullptr;
    scene.drivableVehicles.clear();
}

}  // namespace
