/*
 * Sorts the world's collision objects into kinds, then draws fenced frames in which one kind at a
 * time may cast and reports the wall and main-thread CPU time of the volumes pass. Casting is
 * switched through bit 0x800 of the collision flags, so the flags are saved before the cases and
 * put back after them. A callback that receives pass names takes the times: it restarts both
 * clocks whenever it runs, so the volumes pass is charged from the end of the pass before it. A
 * second series redraws the scene in three batch layouts and then restores the layout and the
 * shadow switch.
 */
#include "VolumeClasses.h"

#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "scene/Hinge2VehicleDemo.h"

namespace {

using Clock = std::chrono::steady_clock;

// The clock counts the calling thread alone, so work done on rasteriser threads is not in it. 2 s
// and 500000 ns give 2000.5 ms.
double threadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// kindCount must stay last because it sizes kindNames, and the names must keep the enumerators'
// order because a kind is used directly as their index.
enum Kind { floorKind, railKind, wheelKind, blockKind, vehicleKind, kindCount };
const char* const kindNames[kindCount] = {"the floor", "rails", "wheels", "blocks", "vehicle bodies"};

// Wheels by their shapes' names; the blocks share one decomposed shape,
// each vehicle body has its own.
std::vector<int> classify(const Hinge2VehicleDemo& app) {
    const btCollisionObjectArray& objects = app.world->getCollisionObjectArray();
    std::map<const btCollisionShape*, int> users;
    // Counting takes a pass of its own, since the block test below needs the final number of users
    // of a shape.
    for (int i = 0; i < objects.size(); ++i) users[objects[i]->getCollisionShape()] += 1;
    // Entry i belongs to object i of the world's array, so the result holds only while no object
    // is added or removed.
    std::vector<int> kinds(size_t(objects.size()));
    for (int i = 0; i < objects.size(); ++i) {
        const btCollisionObject* object = objects[i];
        const btCollisionShape* shape = object->getCollisionShape();
        // Whatever no test claims stays a vehicle body. The floor is matched by address before the
        // static test, which could otherwise take it for a rail. A compound shape with five users
        // makes blocks, one with four leaves its objects vehicles.
        Kind kind = vehicleKind;
        if (object == app.shadowFloor)
            kind = floorKind;
        else if (object->isStaticObject())
            kind = railKind;
        else if (shape && std::strncmp(shape->getName(), "btWheel", 7) == 0)
            kind = wheelKind;
        else if (shape && shape->isCompound() && users[shape] >= 5)
            kind = blockKind;
        kinds[size_t(i)] = kind;
    }
    return kinds;
}

struct PassTimes {
    Samples wall, cpu;
};

// One fenced shadowed frame; adds its volumes pass to times.
void fencedFrame(Hinge2VehicleDemo& app, PassTimes* times) {
    Clock::time_point last;
    double lastCpu = 0;
    app.shadowPassDone = [&](const char* pass) {
        // Waits until the pass is really drawn. Without it the clock would stop at submission and
        // the fill would be charged to a later pass.
        glFinish();
        // A null times marks a warm-up frame, which is fenced in the same way but leaves no
        // sample.
        if (times && std::strcmp(pass, "volumes") == 0) {
            times->wall.add(std::chrono::duration<double, std::milli>(Clock::now() - last).count());
            times->cpu.add(threadCpuMs() - lastCpu);
        }
        last = Clock::now();
        lastCpu = threadCpuMs();
    };
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Finishes the clear and earlier work first, so that the first pass is not charged for them.
    glFinish();
    last = Clock::now();
    lastCpu = threadCpuMs();
    app.drawFrame();
    app.presentFrame();
    glFinish();
    // The callback refers to this function's local clocks, so it must be gone before they are.
    app.shadowPassDone = nullptr;
}

}  // namespace

void measureVolumeClasses(Hinge2VehicleDemo& app, BenchReport& report, int frames) {
    report.section("The volumes pass by kind of caster, 640x480 mode 2");
    report.text("each kind alone casting, the fast passes; volumes pass fenced: wall (submission and fill) and main CPU");
    btCollisionObjectArray& objects = app.world->getCollisionObjectArray();
    const std::vector<int> kinds = classify(app);
    std::vector<int> savedFlags(size_t(objects.size()));
    for (int i = 0; i < objects.size(); ++i) savedFlags[size_t(i)] = objects[i]->getCollisionFlags();
    const bool savedShadows = app.shadowsEnabled;
    app.shadowsEnabled = true;
    // -1: every kind, as drawn; then the decomposed kinds with their hulls merged.
    struct Case {
        int only;
        bool merged;
    };
    const Case cases[] = {{-1, false}, {floorKind, false}, {railKind, false},    {wheelKind, false},
                          {blockKind, false}, {vehicleKind, false}, {-1, true}, {blockKind, true},
                          {vehicleKind, true}};
    for (const Case& c : cases) {
        const int only = c.only;
        shadowMergesHulls = c.merged;
        // Builds on the saved flags, not the current ones, so the mark of the previous case falls
        // away. With only = wheelKind a wheel gets its own flags back and a rail gets its own plus
        // 0x800.
        for (int i = 0; i < objects.size(); ++i)
            objects[i]->setCollisionFlags(only < 0 || kinds[size_t(i)] == only ? savedFlags[size_t(i)]
                                                                                : savedFlags[size_t(i)] | 0x800);
        PassTimes times;
        for (int f = 0; f < 3; ++f) fencedFrame(app, nullptr);
        for (int f = 0; f < frames; ++f) fencedFrame(app, &times);
        // An object whose saved flags already held 0x800 is not counted, not even in the case of
        // every kind.
        int casting = 0;
        for (int i = 0; i < app.visibleObjects.size(); ++i) {
            const btCollisionObject* object = app.visibleObjects[i];
            if (object && !(object->getCollisionFlags() & 0x800)) ++casting;
        }
        const std::string name = (only < 0 ? std::string("every kind") : std::string(kindNames[only])) +
                                 (c.merged ? std::string(", hulls merged,") : std::string(""));
        report.timing("volumes pass, " + name + " casting (fenced)", times.wall, "ms",
                      format("main CPU %.2f ms; %d casters in view, %d sides (%d outside the view not sent)",
                             times.cpu.median(), casting, app.shadowBatch.quadCount(),
                             app.shadowBatch.clippedCount()));
    }
    shadowMergesHulls = false;
    for (int i = 0; i < objects.size(); ++i) objects[i]->setCollisionFlags(savedFlags[size_t(i)]);

    // The same sides in each layout, frame about frame.
    const ShadowVolumeBatch::Layout savedLayout = app.shadowBatch.currentLayout();
    struct LayoutCase {
        const char* name;
        ShadowVolumeBatch::Layout layout;
    };
    const LayoutCase layouts[] = {{"GL_QUADS, 4 corners a side", ShadowVolumeBatch::separateQuads},
                                  {"GL_TRIANGLES, 6 corners a side", ShadowVolumeBatch::separateTriangles},
                                  {"indexed GL_TRIANGLES on shared corners", ShadowVolumeBatch::sharedTriangles}};
    const int layoutCount = int(sizeof layouts / sizeof layouts[0]);
    std::vector<PassTimes> byLayout(layoutCount);
    std::vector<int> corners(layoutCount);
    // Round 0 warms up each layout unrecorded, which leaves exactly `frames` samples for each.
    for (int f = 0; f < frames + 1; ++f)
        for (int l = 0; l < layoutCount; ++l) {
            app.shadowBatch.setLayout(layouts[l].layout);
            fencedFrame(app, f == 0 ? nullptr : &byLayout[size_t(l)]);
            corners[size_t(l)] = app.shadowBatch.vertexCount();
        }
    for (int l = 0; l < layoutCount; ++l)
        report.timing(format("volumes pass, %s (fenced)", layouts[l].name), byLayout[size_t(l)].wall, "ms",
                      format("main CPU %.2f ms; %d corners", byLayout[size_t(l)].cpu.median(), corners[size_t(l)]));
    app.shadowBatch.setLayout(savedLayout);
    app.shadowsEnabled = savedShadows;
}
