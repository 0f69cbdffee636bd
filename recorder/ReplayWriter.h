#pragma once
// Writes a replay file (format in ReplayLog.h) as the drive happens: the
// header at open, each event and each frame as they come, and the closing
// line with the frame count and checksum at close. Every frame is flushed,
// so the file is complete up to the last frame even before close.
// Needs no GL.
#include <cstdint>
#include <cstdio>
#include <string>

#include "recorder/ReplayLog.h"

struct XXH64_state_s;

class ReplayWriter {
public:
    ReplayWriter();
    ~ReplayWriter();  // closes
    ReplayWriter(const ReplayWriter&) = delete;
    ReplayWriter& operator=(const ReplayWriter&) = delete;

    // False when the file cannot be created.
    bool open(const char* path, const ReplayHeader& header);
    bool isOpen() const { return out != nullptr; }
    void writeEvent(const InputEvent& event);
    // The frame's own line and its substeps (its events were written before).
    void writeFrame(const ReplayFrame& frame);
    // Writes the closing line; false when anything could not be written.
    bool close();

    int framesWritten() const { return frames; }

private:
    void writeLine(const std::string& line);

    std::FILE* out;
    XXH64_state_s* checksum;
    int frames;
    bool failed;
};

// One event as its line (without the newline).
std::string formatReplayEvent(const InputEvent& event);
// The header lines up to and including "begin".
std::string formatReplayHeader(const ReplayHeader& header);
