/*
 * Chooses the one folder that the models and the ground image are read from, and builds paths
 * inside it. locate tries its candidates in order with holdsMedia, keeps the first hit, and
 * composes a report line when an earlier candidate was passed over or none fitted. Before locate
 * runs, and after it finds nothing, paths lead into the default folder.
 */
#include "media/MediaLookup.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

const char* const MediaLookup::mediaFiles[12] = {
    "ground.jpg",
    "wheel/wheel.obj",
    "car/car.obj",
    "truck/engine/truckEngine.obj",
    "truck/trailer/truckTrailer.obj",
    "forklift/forklift.obj",
    "forklift/forks.obj",
    "wooddenBlock/wooddenBlock.obj",
    "train/wheel/trainWheel.obj",
    "train/locomotive/trainLocomotive.obj",
    "train/wagon/trainWagon.obj",
    "train/wagon2/trainWagon2.obj",
};

// A literal, not mediaFiles[0], so that it is set before any dynamic initialisation.
const char* const MediaLookup::groundImage = "ground.jpg";

const char* const MediaLookup::defaultFolder = "./Media";

namespace {

// "./Media" also as an absolute path, so the user sees which folder it was.
std::string described(const std::string& folder) {
    // Run from /opt/app, the default becomes "./Media (/opt/app/Media)"; if the absolute path
    // cannot be had, the folder is shown as given.
    if (folder != MediaLookup::defaultFolder) return folder;
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    return error ? folder : folder + " (" + absolute.lexically_normal().string() + ")";
}

}  // namespace

MediaLookup::MediaLookup() : chosen(defaultFolder) {}

bool MediaLookup::holdsMedia(const std::string& folder) {
    // An empty folder would turn the names into paths relative to the working directory.
    if (folder.empty()) return false;
    for (const char* file : mediaFiles) {
        // With an error code the query does not throw: a folder that is missing or cannot be read
        // just holds no media.
        std::error_code error;
        if (fs::is_regular_file(fs::path(folder) / file, error)) return true;
    }
    return false;
}

void MediaLookup::locate(const std::string& optionFolder, const std::string& sourceFolder) {
    std::vector<std::string> candidates;
    if (!optionFolder.empty()) candidates.push_back(optionFolder);
    candidates.push_back(defaultFolder);
    if (!sourceFolder.empty()) candidates.push_back(sourceFolder);

    message.clear();
    std::string without;  // the folders passed over, for the report
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (holdsMedia(candidates[i])) {
            chosen = candidates[i];
            foundMedia = true;
            if (i > 0) message = "Media: no models in " + without + "; reading them from " + chosen + ".";
            return;
        }
        without += (without.empty() ? "" : ", ") + described(candidates[i]);
    }
    // Undoes the choice of an earlier call, so path does not go on pointing to a folder this
    // search did not find.
    chosen = defaultFolder;
    foundMedia = false;
    message = "Error. No media found: looked for the models and ground.jpg in " + without +
              ". Point to the Media folder with --media DIR. Building the scene without them.";
}

std::string MediaLookup::path(const char* relative) const { return chosen + "/" + relative; }
