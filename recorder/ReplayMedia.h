#pragma once
// The model files whose contents shape the scene's world, and their hashes,
// for the header of a replay. Needs no GL.
#include <vector>

#include "recorder/ReplayLog.h"

// Every model file the scene reads, relative to the working directory, each
// with the XXH64 of its bytes (or not present).
std::vector<ReplayMediaFile> hashSceneMedia();
// One file; present is false when it cannot be read.
ReplayMediaFile hashMediaFile(const char* path);
// The header of a replay recorded here and now.
ReplayHeader currentReplayHeader();
