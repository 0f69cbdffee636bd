#pragma once
// The model files whose contents shape the scene's world, and their hashes,
// for the header of a replay. Needs no GL.
#include <string>
#include <vector>

#include "recorder/ReplayLog.h"

// Every model file the scene reads from the media folder, named relative to
// it ("car/car.obj"), each with the XXH64 of its bytes (or not present): the
// same models compare equal from whatever folder they are read.
std::vector<ReplayMediaFile> hashSceneMedia(const std::string& folder);
// folder/name; present is false when it cannot be read.
ReplayMediaFile hashMediaFile(const std::string& folder, const char* name);
// The header of a replay recorded here and now with the media of mediaFolder.
ReplayHeader currentReplayHeader(const std::string& mediaFolder = "./Media");
