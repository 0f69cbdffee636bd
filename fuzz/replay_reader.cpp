// libFuzzer target: the replay reader on arbitrary bytes. Whatever it
// accepts must be playable: frame shapes, controls and floats in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "recorder/ReplayReader.h"

namespace {

// Calls abort itself instead of using assert, so the checks also hold in builds that define
// NDEBUG.
void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The limit itself is allowed on both sides: with 1e6, the values 1e6 and -1e6 pass, while
// infinities and NaN fail on isfinite.
bool inRange(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }
bool finite(const InputVector& v) { return inRange(v.x, 1e6f) && inRange(v.y, 1e6f) && inRange(v.z, 1e6f); }

void checkEvents(const std::vector<InputEvent>& events) {
    for (const InputEvent& event : events) {
        require(finite(event.from) && finite(event.to) && inRange(event.speed, 1e4f), "a float out of range");
        require(event.joint == 0 || event.joint == 1, "an unknown grab joint");
        // An event value of -1 is still accepted; -2 aborts.
        require(event.value >= -1, "a negative index");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplayLog log;
    const ReplayReadResult result = ReplayReader::parse(reinterpret_cast<const char*>(data), size, log);
    // Refusing an input is a normal outcome, but the user must then be told something, so an empty
    // message counts as a failure.
    if (!result.ok()) {
        require(!ReplayReader::message("fuzz.qrp", result).empty(), "a problem without a message");
        return 0;
    }
    require(log.header.formatVersion == replayFormatVersion, "another format version accepted");
    for (const ReplayFrame& frame : log.frames) {
        require(frame.substeps.size() <= 5, "more substeps than a frame runs");
        require(frame.stepped || frame.substeps.empty(), "substeps in a skipped frame");
        require(std::isfinite(frame.frameTime()) && frame.frameTime() >= 0, "a frame time out of range");
        for (const SubstepInput& input : frame.substeps)
            require(input.held <= SubstepInput::allHeld, "unknown controls");
        checkEvents(frame.events);
    }
    // Events that belong to no frame are kept apart from the frames, so the loop above has not
    // seen them.
    checkEvents(log.trailingEvents);
    return 0;
}
