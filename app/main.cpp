// Entry point: one demo scene in one window.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/GLDebugDrawer.h"
#include "app/WindowLoop.h"
#include "recorder/ReplayMedia.h"
#include "recorder/ReplayReader.h"
#include "scene/Hinge2VehicleDemo.h"

static GLDebugDrawer debugDrawer;

namespace {

struct RecorderOptions {
    std::string record;
    std::string replay;
    std::string dumpAtExit;
};

// Takes --record, --replay and --dump-at-exit (each with a FILE) out of
// argv; the rest is GLUT's. False, with a message, on a missing FILE.
bool takeRecorderOptions(int& argc, char** argv, RecorderOptions& options) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string* target = nullptr;
        if (std::strcmp(argv[i], "--record") == 0) target = &options.record;
        if (std::strcmp(argv[i], "--replay") == 0) target = &options.replay;
        if (std::strcmp(argv[i], "--dump-at-exit") == 0) target = &options.dumpAtExit;
        if (!target) {
            argv[kept++] = argv[i];
            continue;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            std::printf("Error. %s needs a FILE\n", argv[i]);
            return false;
        }
        *target = argv[++i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (!options.record.empty() && !options.replay.empty()) {
        std::printf("Error. --record and --replay can't be used together\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Messages must reach a pipe as they are printed, not at exit.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    RecorderOptions options;
    if (!takeRecorderOptions(argc, argv, options)) return 2;

    // A replay that cannot be played is refused before anything runs.
    ReplayLog replay;
    if (!options.replay.empty()) {
        const char* path = options.replay.c_str();
        const ReplayReadResult read = ReplayReader::readFile(path, replay);
        if (!read.ok()) {
            std::puts(ReplayReader::message(path, read).c_str());
            return 2;
        }
        const ReplayHeader here = currentReplayHeader();
        const std::string mismatch = ReplayReader::mediaMismatch(path, replay.header, here);
        if (!mismatch.empty()) {
            std::puts(mismatch.c_str());
            return 2;
        }
        const std::string note = ReplayReader::versionNote(path, replay.header, here);
        if (!note.empty()) std::puts(note.c_str());
    }

    // The class's aligned operator new gives the 16-byte alignment its
    // vector members need. The object lives until the process ends.
    Hinge2VehicleDemo* demo = new Hinge2VehicleDemo();
    demo->dumpAtExitPath = options.dumpAtExit;
    if (!options.replay.empty()) {
        demo->startReplay(replay);
        demo->quitWhenReplayFinishes = !options.dumpAtExit.empty();
    }
    if (!options.record.empty() && !demo->startRecording(options.record.c_str())) return 2;
    return runWindowLoop(argc, argv, 640, 480, "Quorvel Vehicle Demo.", demo, &debugDrawer);
}
