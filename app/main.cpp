// Entry point: one demo scene in one window.
#include <cstdio>
#include <new>

#include "app/GLDebugDrawer.h"
#include "app/WindowLoop.h"
#include "decomposition/btHACDHullCache.h"
#include "scene/Hinge2VehicleDemo.h"

static GLDebugDrawer debugDrawer;

int main(int argc, char** argv) {
    // Messages must reach a pipe as they are printed, not at exit.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Decompositions are kept between runs in the user's cache folder.
    static btHACDHullCache hullCache(btHACDHullCache::userCacheFolder());
    btHACDHullCache::active = &hullCache;
    // The class's aligned operator new gives the 16-byte alignment its
    // vector members need. The object lives until the process ends.
    Hinge2VehicleDemo* demo = new Hinge2VehicleDemo();
    return runWindowLoop(argc, argv, 640, 480, "Quorvel Vehicle Demo.", demo, &debugDrawer);
}
