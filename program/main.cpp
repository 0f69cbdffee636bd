// Entry point: the command line, then one demo scene in one window.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "app/GLDebugDrawer.h"
#include "app/WindowLoop.h"
#include "decomposition/btHACDHullCache.h"
#include "panels/PanelHost.h"
#include "panels/Panels.h"
#ifdef QUORVEL_HACD_RUN_HEAP
#include "program/HacdRunHeap.h"
#endif
#include "program/ProgramOptions.h"
#include "recorder/ReplayMedia.h"
#include "recorder/ReplayReader.h"
#include "scene/Hinge2VehicleDemo.h"
#include "scene/ScenePreload.h"

static GLDebugDrawer debugDrawer;

namespace {

// The replay of path, or the message why it cannot be played here (a
// replay is refused before anything runs). A replay from another program
// version is played after a note.
bool loadReplay(const char* path, const std::string& mediaFolder, ReplayLog& replay) {
    const ReplayReadResult read = ReplayReader::readFile(path, replay);
    if (!read.ok()) {
        std::puts(ReplayReader::message(path, read).c_str());
        return false;
    }
    const ReplayHeader here = currentReplayHeader(mediaFolder);
    const std::string mismatch = ReplayReader::mediaMismatch(path, replay.header, here);
    if (!mismatch.empty()) {
        std::puts(mismatch.c_str());
        return false;
    }
    const std::string note = ReplayReader::versionNote(path, replay.header, here);
    if (!note.empty()) std::puts(note.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Messages must reach a pipe as they are printed, not at exit.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ProgramOptions options;
    const ProgramOptionsOutcome outcome = parseProgramOptions(argc, argv, options, std::cout, std::cerr);
    if (!outcome.run) return outcome.exitStatus;

#ifdef QUORVEL_HACD_RUN_HEAP
    HacdRunHeap::install();
#endif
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
    // A replay is checked against the media this run will read, before any
    // window opens.
    ReplayLog replay;
    if (!options.replayPath.empty() && !loadReplay(options.replayPath.c_str(), demo->media.folder(), replay))
        return 2;
    setWindowLoopFrameLimit(options.frames, options.screenshotPath.c_str());
    demo->dumpAtExitPath = options.dumpAtExitPath;
    if (!options.replayPath.empty()) {
        demo->startReplay(replay);
        demo->quitWhenReplayFinishes =
            !options.dumpAtExitPath.empty() || options.frames > 0 || !options.screenshotPath.empty();
    }
    if (!options.recordPath.empty() && !demo->startRecording(options.recordPath.c_str())) return 2;
    // Nothing of the scene's file work needs the window: it runs while the
    // window is made and the set-up starts, and the build takes its results.
    static ScenePreload preload;
    preload.start(demo->media);
    demo->preload = &preload;
    return runWindowLoop(static_cast<int>(glutArgv.size()) - 1, glutArgv.data(), options.width, options.height,
                         "Quorvel Vehicle Demo.", demo, &debugDrawer, [](GlutDemoApplicationEx& app) {
                             // The panels need the window's GL context, which exists only now.
                             return std::unique_ptr<WindowOverlay>(new Panels(app, dynamic_cast<PanelHost*>(&app)));
                         });
}
