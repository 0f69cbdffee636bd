#include "recorder/ReplayMedia.h"

#include <xxhash.h>

#include <cstdio>

namespace {

// The models buildScene and the vehicle builders read (the ground image only
// colours the ground, so it cannot change a replay).
const char* const sceneModelFiles[] = {
    "./Media/wheel/wheel.obj",
    "./Media/car/car.obj",
    "./Media/truck/engine/truckEngine.obj",
    "./Media/truck/trailer/truckTrailer.obj",
    "./Media/forklift/forklift.obj",
    "./Media/forklift/forks.obj",
    "./Media/wooddenBlock/wooddenBlock.obj",
    "./Media/train/wheel/trainWheel.obj",
    "./Media/train/locomotive/trainLocomotive.obj",
    "./Media/train/wagon/trainWagon.obj",
    "./Media/train/wagon2/trainWagon2.obj",
};

}  // namespace

ReplayMediaFile hashMediaFile(const char* path) {
    ReplayMediaFile file;
    file.path = path;
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return file;
    XXH64_state_t* state = XXH64_createState();
    XXH64_reset(state, 0);
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) XXH64_update(state, buffer, got);
    file.present = !std::ferror(in);
    file.hash = file.present ? XXH64_digest(state) : 0;
    XXH64_freeState(state);
    std::fclose(in);
    return file;
}

std::vector<ReplayMediaFile> hashSceneMedia() {
    std::vector<ReplayMediaFile> files;
    for (const char* path : sceneModelFiles) files.push_back(hashMediaFile(path));
    return files;
}

ReplayHeader currentReplayHeader() {
    ReplayHeader header;
    header.formatVersion = replayFormatVersion;
    header.programVersion = programVersion();
    header.media = hashSceneMedia();
    return header;
}
