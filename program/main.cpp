// Entry point: the command line, then one demo scene in one window.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <vector>

#include "app/GLDebugDrawer.h"
#include "app/WindowLoop.h"
#include "decomposition/btHACDHullCache.h"
#include "program/ProgramOptions.h"
#include "scene/Hinge2VehicleDemo.h"

static GLDebugDrawer debugDrawer;

int main(int argc, char** argv) {
    // Messages must reach a pipe as they are printed, not at exit.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ProgramOptions options;
    const ProgramOptionsOutcome outcome = parseProgramOptions(argc, argv, options, std::cout, std::cerr);
    if (!outcome.run) return outcome.exitStatus;

    // Decompositions are kept between runs in the user's cache folder.
    static btHACDHullCache hullCache(btHACDHullCache::userCacheFolder());
    btHACDHullCache::active = &hullCache;

    // glutInit may remove what it reads, so it gets its own vector.
    std::vector<char*> glutArgv;
    for (std::string& argument : options.glutArguments) glutArgv.push_back(&argument[0]);
    glutArgv.push_back(nullptr);

    // The class's aligned operator new gives the 16-byte alignment its
    // vector members need. The object lives until the process ends.
    Hinge2VehicleDemo* demo = new Hinge2VehicleDemo();
    demo->startWithShadows = options.shadows;
    demo->startVehicle = options.vehicle;
    // QUORVEL_SOURCE_MEDIA replaces the source tree's folder (empty: do not
    // look there), so a run can be made with no media at all.
    const char* sourceMedia = std::getenv("QUORVEL_SOURCE_MEDIA");
    demo->media.locate(options.mediaDir, sourceMedia ? sourceMedia : QUORVEL_SOURCE_MEDIA_DIR);
    if (!demo->media.report().empty()) std::puts(demo->media.report().c_str());
    setWindowLoopFrameLimit(options.frames, options.screenshotPath.c_str());
    return runWindowLoop(static_cast<int>(glutArgv.size()) - 1, glutArgv.data(), options.width, options.height,
                         "Quorvel Vehicle Demo.", demo, &debugDrawer);
}
