#pragma once
// Helpers for scene tests: a scene whose frame time, modifier keys and
// physics ticks the test controls or counts, a copy of Media/ without chosen
// files in a temporary working directory, and a world stepped with the fixed
// 1/60 s substep (never real time).
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "scene/Hinge2VehicleDemo.h"
#include "support/AppRunner.h"
#include "support/GlTestContext.h"
#include "vehicle/btHinge2Vehicle.h"

namespace scene_test {

class TestScene : public Hinge2VehicleDemo {
public:
    // Frame time handed to stepAndDraw; negative: the real frame clock.
    float frameTime = -1;
    // modifierKeys as readModifiers leaves them (bit 0: SHIFT).
    int heldModifiers = 0;
    int ticks = 0;

    void readModifiers() override { modifierKeys = heldModifiers; }
    void onPhysicsTick() override {
        ++ticks;
        Hinge2VehicleDemo::onPhysicsTick();
    }

protected:
    float measureFrameTime() override {
        if (frameTime < 0) return Hinge2VehicleDemo::measureFrameTime();
        frameClock.reset();
        return frameTime;
    }
};

// What stands in a media file's place.
enum class Damage {
    missing,       // nothing
    empty,         // an empty file
    directory,     // a directory of that name
    fifo,          // a FIFO, which would block a reader that opened it
    farVertex,     // the model with one more vertex at x = 1e38
    facesDropped,  // vertices only, every face naming vertices that do not exist
};

inline const char* damageName(Damage damage) {
    static const char* const names[] = {"missing", "empty", "directory", "fifo", "farVertex", "facesDropped"};
    return names[int(damage)];
}

inline void PrintTo(Damage damage, std::ostream* out) { *out << damageName(damage); }

// Writes what `damage` puts in place of the file at original into target.
inline void writeDamaged(const std::filesystem::path& original, const std::filesystem::path& target, Damage damage) {
    namespace fs = std::filesystem;
    fs::create_directories(target.parent_path());
    switch (damage) {
        case Damage::missing:
            break;
        case Damage::empty:
            std::ofstream(target, std::ios::binary);
            break;
        case Damage::directory:
            fs::create_directories(target);
            break;
        case Damage::fifo:
            mkfifo(target.c_str(), 0600);
            break;
        case Damage::farVertex: {
            std::ifstream in(original, std::ios::binary);
            std::ofstream out(target, std::ios::binary);
            out << in.rdbuf() << "\nv 1e38 0 0\n";
            break;
        }
        case Damage::facesDropped:
            std::ofstream(target, std::ios::binary) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 4 5 6\nf 1 2 9\n";
            break;
    }
}

// Makes the demo's working directory: Media/ of the repository with every
// file except those in `missing` linked in; those are left out or damaged as
// `damage` says. An empty set of present files (allMissing) leaves no Media/
// at all.
class MediaDirectory {
public:
    explicit MediaDirectory(const std::set<std::string>& missing, bool allMissing = false,
                            Damage damage = Damage::missing) {
        namespace fs = std::filesystem;
        if (allMissing) return;
        const fs::path source = fs::path(QUORVEL_SOURCE_DIR) / "Media";
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
            if (!entry.is_regular_file()) continue;
            if (missing.count(entry.path().filename().string())) {
                writeDamaged(entry.path(), fs::path(directory.path()) / "Media" / fs::relative(entry.path(), source),
                             damage);
                continue;
            }
            const fs::path target = fs::path(directory.path()) / "Media" / fs::relative(entry.path(), source);
            fs::create_directories(target.parent_path());
            fs::create_symlink(entry.path(), target);
        }
    }
    const std::string& path() const { return directory.path(); }

private:
    quorvel_test::TempDirectory directory;
};

// Enters a directory for the lifetime of the object.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

// The scene as the window loop sets it up, in the current working
// directory; output receives what set-up printed. startVehicle is the
// --vehicle choice.
inline TestScene* makeScene(std::string* output = nullptr, const std::string& startVehicle = "") {
    if (!quorvel_test::ensureGlContext()) return nullptr;
    TestScene* scene = new TestScene();
    scene->startVehicle = startVehicle;
    ::testing::internal::CaptureStdout();
    scene->initGraphics();
    scene->setupPhysics();
    scene->onResize(640, 480);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (output) *output = printed;
    return scene;
}

// The scene as makeScene builds it, in a copy of Media/ without `missing`.
inline TestScene* makeSceneWithout(const std::set<std::string>& missing, std::string* output = nullptr,
                                   bool allMissing = false, Damage damage = Damage::missing) {
    MediaDirectory media(missing, allMissing, damage);
    WorkingDirectory inside(media.path());
    return makeScene(output);
}

inline void resetHeldKeys() {
    leftKeyHeld = rightKeyHeld = upKeyHeld = downKeyHeld = false;
    f7KeyHeld = f8KeyHeld = false;
}

// Fixed 1/60 s substeps; every one calls the scene's tick.
inline void stepSubsteps(Hinge2VehicleDemo& scene, int substeps) {
    for (int i = 0; i < substeps; ++i) scene.world->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
}

inline void simulate(Hinge2VehicleDemo& scene, float seconds) { stepSubsteps(scene, int(seconds * 60.0f + 0.5f)); }

// Rigid bodies of the world with the given mass.
inline int countBodiesOfMass(btDynamicsWorld* world, btScalar mass) {
    int count = 0;
    for (int i = 0; i < world->getNumCollisionObjects(); ++i) {
        const btRigidBody* body = btRigidBody::upcast(world->getCollisionObjectArray()[i]);
        if (body && body->getInvMass() > 0 && std::abs(1 / body->getInvMass() - mass) < 1e-3f) ++count;
    }
    return count;
}

inline int countConstraints(btDynamicsWorld* world, btTypedConstraintType type) {
    int count = 0;
    for (int i = 0; i < world->getNumConstraints(); ++i) count += world->getConstraint(i)->getConstraintType() == type;
    return count;
}

// Every position and velocity of the world's bodies is finite.
inline bool worldIsFinite(btDynamicsWorld* world) {
    for (int i = 0; i < world->getNumCollisionObjects(); ++i) {
        const btCollisionObject* object = world->getCollisionObjectArray()[i];
        const btVector3 p = object->getWorldTransform().getOrigin();
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z())) return false;
        if (const btRigidBody* body = btRigidBody::upcast(object)) {
            const btVector3 v = body->getLinearVelocity();
            if (!std::isfinite(v.x()) || !std::isfinite(v.y()) || !std::isfinite(v.z())) return false;
        }
    }
    return true;
}

}  // namespace scene_test
