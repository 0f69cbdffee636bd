// The full scene stepped for a long simulated time under a seeded random
// stream of user input, through the scene's own virtual operations and its
// real frame (stepAndDraw with frames of five fixed 1/60 s substeps). After
// every simulated second: every transform and velocity is finite, no vehicle
// is below the ground, and the heap held through new and Bullet's allocator
// has grown by no more than the shot boxes still in the world account for
// (the GL driver's own buffers come and go with what is on screen).
//
// QUORVEL_SOAK_SECONDS sets the simulated time (default 120; the full run
// of tools/run-soak.sh uses 1800), QUORVEL_SOAK_SEED the input stream, and
// QUORVEL_SOAK_TRACE=1 prints every input and the heap every second.
#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>

#include "HeapUsage.h"
#include "app/GLDebugDrawer.h"
#include "render/GL_MyShapeDrawer.h"
#include "scene/Hinge2VehicleDemo.h"
#include "scene/SceneTestSupport.h"
#include "support/GlTestContext.h"
#include "vehicle/btHinge2Vehicle.h"

namespace {

constexpr int kSubstepsPerFrame = 5;
constexpr int kTicksPerSecond = 60;
// The frames are drawn into a quarter of the window: the driver's pixel
// work dominates the run time, and nothing checked here depends on it.
constexpr int kViewWidth = 320, kViewHeight = 240;
// A chassis or wheel whose centre is this far below the ground's top face
// (y = 0) has gone through it.
constexpr btScalar kBelowGround = -1.0f;
// Heap a shot box may account for: body, motion state, broadphase proxy,
// contact pairs and manifolds, with the sanitizer's red zones.
constexpr long long kBytesPerShotBox = 48 * 1024;
// Caches that grow once and then stay (solver pools, pair tables, graphics
// records of objects first seen later).
constexpr long long kHeapSlack = 2 * 1024 * 1024;

long long environmentNumber(const char* name, long long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return end && *end == '\0' && value > 0 ? value : fallback;
}

// Frames of kSubstepsPerFrame fixed substeps, with the modifier keys under
// the test's control and the ticks counted.
using SoakScene = scene_test::TestScene;

bool finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

bool finite(const btTransform& t) {
    return finite(t.getOrigin()) && finite(t.getBasis().getRow(0)) && finite(t.getBasis().getRow(1)) &&
           finite(t.getBasis().getRow(2));
}

// Plays the random user: every action is begun at a random frame and, when
// it is held (keys, forks, grabs), ended some frames later.
class InputScript {
public:
    InputScript(SoakScene& scene, unsigned seed) : scene(scene), random(seed) {}

    void playFrame() {
        ++frame;
        if (heldKey && frame >= keyRelease) releaseKey();
        if (forkKey && frame >= forkRelease) {
            scene.onSpecialKeyUp(forkKey, mouseX, mouseY);
            note("up F" + std::to_string(forkKey));
            forkKey = 0;
        }
        if (grabbing) dragOrRelease();
        if (frame >= nextAction) {
            act();
            nextAction = frame + uniform(3, 40);
        }
    }

    // Ends every held key and grab, as a user letting go.
    void releaseAll() {
        if (heldKey) releaseKey();
        if (forkKey) scene.onSpecialKeyUp(forkKey, mouseX, mouseY);
        forkKey = 0;
        if (grabbing) scene.onMouseButton(GLUT_RIGHT_BUTTON, GLUT_UP, mouseX, mouseY);
        grabbing = false;
    }

    // The last actions, for the failure message.
    std::string recent() const {
        std::ostringstream out;
        for (const std::string& line : log) out << "  " << line << "\n";
        return out.str();
    }

    long long shots = 0;
    long long grabs = 0;
    long long heldGrabs = 0;  // grabs that caught a body

private:
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    void note(const std::string& what) {
        log.push_back("frame " + std::to_string(frame) + ": " + what);
        if (std::getenv("QUORVEL_SOAK_TRACE")) std::printf("%s\n", log.back().c_str());
        if (log.size() > 40) log.pop_front();
    }

    void key(unsigned char k) {
        scene.onKeyDown(k, mouseX, mouseY);
        scene.onKeyUp(k, mouseX, mouseY);
        note(std::string("key '") + char(k) + "'");
    }

    void releaseKey() {
        scene.onSpecialKeyUp(heldKey, mouseX, mouseY);
        note("up special " + std::to_string(heldKey));
        heldKey = 0;
        scene.heldModifiers = 0;
    }

    void dragOrRelease() {
        if (frame >= grabRelease) {
            scene.onMouseButton(GLUT_RIGHT_BUTTON, GLUT_UP, mouseX, mouseY);
            note("release right button");
            grabbing = false;
            return;
        }
        mouseX = std::max(0, std::min(kViewWidth - 1, mouseX + uniform(-12, 12)));
        mouseY = std::max(0, std::min(kViewHeight - 1, mouseY + uniform(-12, 12)));
        scene.onMouseMotion(mouseX, mouseY);
    }

    void act() {
        const int roll = uniform(0, 99);
        if (roll < 30) {
            if (heldKey) return;
            static const int arrows[] = {GLUT_KEY_LEFT, GLUT_KEY_UP, GLUT_KEY_RIGHT, GLUT_KEY_DOWN};
            heldKey = arrows[uniform(0, 3)];
            // Now and then the arrows turn the camera instead.
            scene.heldModifiers = uniform(0, 9) == 0 ? 1 : 0;
            scene.onSpecialKeyDown(heldKey, mouseX, mouseY);
            keyRelease = frame + uniform(2, 90);
            note("down special " + std::to_string(heldKey) + (scene.heldModifiers ? " with SHIFT" : ""));
        } else if (roll < 36) {
            scene.onSpecialKeyDown(GLUT_KEY_F4, mouseX, mouseY);
            scene.onSpecialKeyUp(GLUT_KEY_F4, mouseX, mouseY);
            note("F4");
        } else if (roll < 44) {
            if (forkKey) return;
            forkKey = uniform(0, 1) ? GLUT_KEY_F7 : GLUT_KEY_F8;
            scene.onSpecialKeyDown(forkKey, mouseX, mouseY);
            forkRelease = frame + uniform(5, 60);
            note("down F" + std::to_string(forkKey));
        } else if (roll < 46) {
            key(' ');
        } else if (roll < 50) {
            key('r');
        } else if (roll < 54) {
            key('g');
        } else if (roll < 57) {
            key('o');
        } else if (roll < 58) {
            key('R');
        } else if (roll < 70) {
            if (grabbing) return;
            // The follow camera keeps the active vehicle near the middle.
            mouseX = uniform(kViewWidth / 4, kViewWidth * 3 / 4);
            mouseY = uniform(kViewHeight / 4, kViewHeight * 3 / 4);
            scene.onMouseButton(GLUT_RIGHT_BUTTON, GLUT_DOWN, mouseX, mouseY);
            ++grabs;
            if (scene.pickConstraint) ++heldGrabs;
            grabbing = true;
            grabRelease = frame + uniform(3, 40);
            note("grab at " + std::to_string(mouseX) + "," + std::to_string(mouseY));
        } else if (roll < 85) {
            mouseX = uniform(0, kViewWidth - 1);
            mouseY = uniform(0, kViewHeight - 1);
            scene.onMouseButton(GLUT_MIDDLE_BUTTON, GLUT_DOWN, mouseX, mouseY);
            scene.onMouseButton(GLUT_MIDDLE_BUTTON, GLUT_UP, mouseX, mouseY);
            ++shots;
            note("shoot at " + std::to_string(mouseX) + "," + std::to_string(mouseY));
        } else {
            scene.onSpecialKeyDown(GLUT_KEY_END, mouseX, mouseY);
            scene.onSpecialKeyUp(GLUT_KEY_END, mouseX, mouseY);
            note("End");
        }
    }

    SoakScene& scene;
    std::mt19937 random;
    long long frame = 0;
    long long nextAction = 0;
    int heldKey = 0;
    long long keyRelease = 0;
    int forkKey = 0;
    long long forkRelease = 0;
    bool grabbing = false;
    long long grabRelease = 0;
    int mouseX = kViewWidth / 2;
    int mouseY = kViewHeight / 2;
    std::deque<std::string> log;
};

int liveShotBoxes(const SoakScene& scene) {
    int count = 0;
    for (int i = 0; i < scene.world->getNumCollisionObjects(); ++i)
        count += scene.world->getCollisionObjectArray()[i]->getCollisionShape() == scene.shootShape;
    return count;
}

// Removes the shot boxes at the end of the world's object list with End, as
// a user would; stops at the first object the scene built.
void removeTrailingShotBoxes(SoakScene& scene) {
    while (scene.world->getNumCollisionObjects() > 0) {
        const btCollisionObject* last =
            scene.world->getCollisionObjectArray()[scene.world->getNumCollisionObjects() - 1];
        if (last->getCollisionShape() != scene.shootShape) break;
        scene.onSpecialKeyDown(GLUT_KEY_END, 0, 0);
    }
}

// Every object's transform and every body's velocities are finite.
::testing::AssertionResult worldIsFinite(const btDynamicsWorld* world) {
    for (int i = 0; i < world->getNumCollisionObjects(); ++i) {
        const btCollisionObject* object = world->getCollisionObjectArray()[i];
        if (!finite(object->getWorldTransform()))
            return ::testing::AssertionFailure() << "object " << i << " has a non-finite transform";
        if (const btRigidBody* body = btRigidBody::upcast(object)) {
            if (!finite(body->getLinearVelocity()) || !finite(body->getAngularVelocity()))
                return ::testing::AssertionFailure() << "body " << i << " has a non-finite velocity";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult noVehicleBelowGround(const SoakScene& scene) {
    for (int v = 0; v < scene.allVehicles.size(); ++v) {
        const btHinge2Vehicle* vehicle = scene.allVehicles[v];
        auto check = [&](const btRigidBody* body, const char* part) -> ::testing::AssertionResult {
            if (!body) return ::testing::AssertionSuccess();
            const btScalar y = body->getCenterOfMassPosition().y();
            if (y >= kBelowGround) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "vehicle " << v << ": " << part << " at y = " << y;
        };
        ::testing::AssertionResult result = check(vehicle->chassis, "chassis");
        for (int w = 0; result && w < vehicle->steeredWheels.size(); ++w)
            result = check(vehicle->steeredWheels[w], "steered wheel");
        for (int w = 0; result && w < vehicle->otherWheels.size(); ++w)
            result = check(vehicle->otherWheels[w], "wheel");
        if (!result) return result;
    }
    return ::testing::AssertionSuccess();
}

TEST(SceneSoak, RandomInputKeepsTheWorldFiniteAboveGroundAndTheHeapBounded) {
    ASSERT_TRUE(quorvel_test::ensureGlContext()) << "no GL context";
    const long long seconds = environmentNumber("QUORVEL_SOAK_SECONDS", 120);
    const unsigned seed = static_cast<unsigned>(environmentNumber("QUORVEL_SOAK_SEED", 20240611));
    std::printf("soak: %lld simulated seconds, seed %u\n", seconds, seed);

    GLDebugDrawer debugDrawer;
    SoakScene* scene = new SoakScene();
    scene->frameTime = kSubstepsPerFrame / 60.0f;
    ::testing::internal::CaptureStdout();
    scene->initGraphics();
    scene->setupPhysics();
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(scene->world, nullptr);
    scene->world->setDebugDrawer(&debugDrawer);
    scene->onResize(kViewWidth, kViewHeight);
    ASSERT_EQ(scene->drivableVehicles.size(), 5) << "the soak needs the full scene (run from the repository root)";

    // Graphics caches are made on first use (hulls, display lists, the
    // ray-cast image): show every vehicle in both render modes, the ortho view
    // and the ray-cast screenshot once before the heap is first measured.
    for (int mode = 0; mode < 2; ++mode) {
        for (int v = 0; v < scene->drivableVehicles.size(); ++v) {
            scene->stepAndDraw();
            scene->onSpecialKeyUp(GLUT_KEY_F4, 0, 0);
        }
        scene->onKeyDown('r', 0, 0);
    }
    for (unsigned char key : {'o', 'o', 'R', 'R'}) {
        scene->onKeyDown(key, 0, 0);
        scene->stepAndDraw();
    }

    InputScript input(*scene, seed);
    long long baseBytes = -1;
    int baseShots = 0;
    long long peakBytes = 0;
    long long nextCheck = kTicksPerSecond;
    while (scene->ticks < seconds * kTicksPerSecond) {
        input.playFrame();
        scene->stepAndDraw();
        if (scene->ticks < nextCheck) continue;
        nextCheck += kTicksPerSecond;
        const long long second = scene->ticks / kTicksPerSecond;
        SCOPED_TRACE("simulated second " + std::to_string(second) + ", last input:\n" + input.recent());
        ASSERT_TRUE(worldIsFinite(scene->world));
        ASSERT_TRUE(noVehicleBelowGround(*scene));
        const long long bytes = quorvel_test::trackedHeapBytes();
        const int shots = liveShotBoxes(*scene);
        if (baseBytes < 0) {
            baseBytes = bytes;
            baseShots = shots;
        }
        peakBytes = std::max(peakBytes, bytes);
        if (std::getenv("QUORVEL_SOAK_TRACE"))
            std::printf("second %lld: heap %lld (process %lld), %d shot boxes, render mode %d, %d objects\n", second,
                        bytes, quorvel_test::heapBytesInUse(), shots, renderMode,
                        scene->world->getNumCollisionObjects());
        const long long allowed = baseBytes + std::max(0, shots - baseShots) * kBytesPerShotBox + kHeapSlack;
        ASSERT_LE(bytes, allowed) << shots << " shot boxes in the world, " << baseShots << " at the first check";
    }
    input.releaseAll();
    removeTrailingShotBoxes(*scene);
    scene->stepAndDraw();
    const long long endBytes = quorvel_test::trackedHeapBytes();
    std::printf(
        "soak: %lld shots, %lld grabs (%lld caught a body), %d shot boxes left, heap %lld KiB at 1 s, "
        "peak %lld KiB, end %lld KiB\n",
        input.shots, input.grabs, input.heldGrabs, liveShotBoxes(*scene), baseBytes / 1024, peakBytes / 1024,
        endBytes / 1024);
    EXPECT_LE(endBytes, baseBytes + std::max(0, liveShotBoxes(*scene) - baseShots) * kBytesPerShotBox + kHeapSlack);

    // Tear-down as at exit, then everything the scene owns is released; the
    // leak checker of the sanitizer build sees what was not.
    scene->teardownPhysics();
    delete scene;
}

}  // namespace
