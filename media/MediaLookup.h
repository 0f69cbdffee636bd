#pragma once
// Where the run-time models and the ground image are read from. One folder is
// chosen at start, the first of these that holds any of the media files: the
// folder given with --media, ./Media, then the Media folder of the source tree
// the program was built from. Files missing from the chosen folder are
// reported one by one as usual; they are not looked for elsewhere, so one
// run never mixes models of two folders. GL-free.
#include <string>
#include <vector>

class MediaLookup {
public:
    // The files of a media folder, relative to it: the ground image first,
    // then the models in the order the scene reads them.
    static const char* const mediaFiles[12];
    // The one of mediaFiles that is an image, not a model: "ground.jpg".
    static const char* const groundImage;
    // The folder used when none holds the media: the working directory's.
    static const char* const defaultFolder;  // "./Media"

    // Reads from ./Media, as when nothing was looked for.
    MediaLookup();

    // Chooses the folder: optionFolder (empty: not given), ./Media, then
    // sourceFolder (empty: not looked in). report() tells what came of it.
    void locate(const std::string& optionFolder, const std::string& sourceFolder);

    // folder() + "/" + relative ("car/car.obj").
    std::string path(const char* relative) const;
    const std::string& folder() const { return chosen; }
    // False when no folder looked in holds any of the media files.
    bool found() const { return foundMedia; }
    // One line (no line break) to print after locate, or "" when there is
    // nothing to say: the media came from the folder asked for (--media, or
    // ./Media when --media was not given).
    const std::string& report() const { return message; }

    // True when folder holds at least one of mediaFiles as a regular file.
    static bool holdsMedia(const std::string& folder);

private:
    std::string chosen;
    bool foundMedia = true;
    std::string message;
};
