/*
 * Fingerprints the model files so that two runs can tell whether they read the same bytes.
 * Recording and the check before a replay both build their header here, which is what makes the
 * two comparable.
 */
#include "recorder/ReplayMedia.h"

#include <xxhash.h>

#include <cstdio>
#include <cstring>

#include "media/MediaLookup.h"

ReplayMediaFile hashMediaFile(const std::string& folder, const char* name) {
    ReplayMediaFile file;
    file.path = name;
    const std::string path = folder + "/" + name;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    // An unopened file keeps present false and hash 0, which the header treats as missing, not as
    // an error.
    if (!in) return file;
    XXH64_state_t* state = XXH64_createState();
    XXH64_reset(state, 0);
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) XXH64_update(state, buffer, got);
    // A read error also ends the loop, so it is checked before the digest of a partial file could
    // count.
    file.present = !std::ferror(in);
    file.hash = file.present ? XXH64_digest(state) : 0;
    XXH64_freeState(state);
    std::fclose(in);
    return file;
}

std::vector<ReplayMediaFile> hashSceneMedia(const std::string& folder) {
    std::vector<ReplayMediaFile> files;
    // The ground image only colours the ground, so it cannot change a replay;
    // the models keep the media list's order, which replay headers depend on.
    for (const char* name : MediaLookup::mediaFiles)
        if (std::strcmp(name, MediaLookup::groundImage) != 0) files.push_back(hashMediaFile(folder, name));
    return files;
}

ReplayHeader currentReplayHeader(const std::string& mediaFolder) {
    ReplayHeader header;
    header.formatVersion = replayFormatVersion;
    header.programVersion = programVersion();
    header.media = hashSceneMedia(mediaFolder);
    return header;
}
