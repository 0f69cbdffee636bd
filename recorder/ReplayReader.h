#pragma once
// Reads a replay file (format in ReplayLog.h) whole and checks it before
// anything of it is played: the format version, every line's shape and
// range, the frame count and the checksum. Bad bytes give a problem, never a
// crash. Needs no GL.
#include <cstddef>
#include <string>

#include "recorder/ReplayLog.h"

struct ReplayReadResult {
    enum Problem { none, unreadable, notReplay, otherVersion, truncated, corrupt };
    Problem problem = none;
    int line = 0;         // 1-based line of a corrupt record; 0: the checksum
    std::string version;  // the version an otherVersion file names

    bool ok() const { return problem == none; }
};

class ReplayReader {
public:
    // Largest file read (a replay of hours of driving is a few tens of MB).
    static const size_t maxFileSize = size_t(256) << 20;

    // Parses bytes into log; on a problem log is left partly filled.
    static ReplayReadResult parse(const char* data, size_t size, ReplayLog& log);
    static ReplayReadResult readFile(const char* path, ReplayLog& log);

    // The message for a problem, naming the file; "" when there is none.
    static std::string message(const char* path, const ReplayReadResult& result);
    // "" when the replay was recorded with the media of `current`, else the
    // message naming the first model file that differs.
    static std::string mediaMismatch(const char* path, const ReplayHeader& recorded, const ReplayHeader& current);
    // A note when another program version recorded it (it is played all the same); else "".
    static std::string versionNote(const char* path, const ReplayHeader& recorded, const ReplayHeader& current);
};
