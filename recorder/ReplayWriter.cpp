/*
 * Turns header data, events and frames into lines of text and appends them to one open file,
 * feeding the same bytes to a running XXH64 hash. Floats are written as the hex digits of their
 * bits, so reading them back gives the exact value, with no decimal rounding. A recording runs
 * from open through any number of writeEvent and writeFrame calls to close, which appends the
 * frame count and the hash of what came before. A failed write sets a flag that stays set until
 * the next successful open, and close reports it.
 */
#include "recorder/ReplayWriter.h"

#include <xxhash.h>

#include <cinttypes>
#include <cstring>

namespace {

std::string hex32(uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08" PRIx32, bits);
    return text;
}

std::string hex64(uint64_t bits) {
    char text[24];
    std::snprintf(text, sizeof(text), "%016" PRIx64, bits);
    return text;
}

std::string floatField(float value) { return " " + hex32(floatBits(value)); }

std::string vectorField(const InputVector& v) { return floatField(v.x) + floatField(v.y) + floatField(v.z); }

// Left and up held (1 + 4 = 5) give "LU"; nothing held gives "-", so the field is not left blank.
// Case matters: U and D are up and down, u and d the forks.
std::string heldLetters(const SubstepInput& input) {
    static const struct {
        SubstepInput::Held control;
        char letter;
    } letters[] = {{SubstepInput::left, 'L'}, {SubstepInput::right, 'R'},   {SubstepInput::up, 'U'},
                   {SubstepInput::down, 'D'}, {SubstepInput::forksUp, 'u'}, {SubstepInput::forksDown, 'd'}};
    std::string text;
    for (const auto& entry : letters)
        if (input.has(entry.control)) text += entry.letter;
    return text.empty() ? "-" : text;
}

}  // namespace

const char* programVersion() { return QUORVEL_PROGRAM_VERSION; }

uint32_t floatBits(float value) {
    uint32_t bits;
    // memcpy keeps the bit pattern as it is, without the undefined behaviour of a pointer cast;
    // 1.0f ends up in the file as 3f800000.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float ReplayFrame::frameTime() const { return floatFromBits(frameTimeBits); }

std::string formatReplayEvent(const InputEvent& event) {
    switch (event.kind) {
        case InputEventKind::reset:
            return "reset";
        case InputEventKind::vehicle:
            return "vehicle " + std::to_string(event.value);
        case InputEventKind::brake:
            return "brake";
        case InputEventKind::forksLock:
            return "forks-lock";
        case InputEventKind::grab:
            return "grab " + std::to_string(event.value) + " " + std::to_string(event.joint) + vectorField(event.from) +
                   vectorField(event.to);
        case InputEventKind::drag:
            return "drag" + vectorField(event.from) + vectorField(event.to);
        case InputEventKind::release:
            return "release";
        case InputEventKind::shot:
            return "shot" + vectorField(event.from) + vectorField(event.to) + floatField(event.speed);
        case InputEventKind::removeLast:
            return "remove-last";
        case InputEventKind::deactivation:
            return "deactivation " + std::to_string(event.value ? 1 : 0);
        case InputEventKind::pause:
            return "pause " + std::to_string(event.value ? 1 : 0);
        case InputEventKind::step:
            return "step";
    }
    return "reset";
}

std::string formatReplayHeader(const ReplayHeader& header) {
    std::string text = "quorvel-replay " + std::to_string(header.formatVersion) + "\n";
    text += "program " + header.programVersion + "\n";
    for (const ReplayMediaFile& file : header.media)
        text += "media " + file.path + " " + (file.present ? hex64(file.hash) : std::string("missing")) + "\n";
    text += "begin\n";
    return text;
}

ReplayWriter::ReplayWriter() : out(nullptr), checksum(XXH64_createState()), frames(0), failed(false) {}

ReplayWriter::~ReplayWriter() {
    // close takes the digest, so it has to run before the hash state is freed.
    close();
    XXH64_freeState(checksum);
}

bool ReplayWriter::open(const char* path, const ReplayHeader& header) {
    // Ends a recording still in progress, so that its closing line is written before the hash and
    // the counters start again.
    close();
    out = std::fopen(path, "wb");
    if (!out) return false;
    XXH64_reset(checksum, 0);
    frames = 0;
    failed = false;
    const std::string text = formatReplayHeader(header);
    XXH64_update(checksum, text.data(), text.size());
    // A header that could not be written does not make open return false; the failure shows in the
    // result of close.
    failed = std::fwrite(text.data(), 1, text.size(), out) != text.size();
    return true;
}

void ReplayWriter::writeLine(const std::string& line) {
    if (!out) return;
    const std::string text = line + "\n";
    XXH64_update(checksum, text.data(), text.size());
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) failed = true;
}

void ReplayWriter::writeEvent(const InputEvent& event) { writeLine(formatReplayEvent(event)); }

void ReplayWriter::writeFrame(const ReplayFrame& frame) {
    if (!out) return;
    std::string line = "frame " + hex32(frame.frameTimeBits) + " ";
    // "0" is a stepped frame that had no substeps, "skipped" one that was not stepped, so the two
    // stay distinct in the file.
    line += frame.stepped ? std::to_string(frame.substeps.size()) : std::string("skipped");
    writeLine(line);
    for (const SubstepInput& input : frame.substeps) writeLine("substep " + heldLetters(input));
    ++frames;
    if (std::fflush(out) != 0) failed = true;
}

bool ReplayWriter::close() {
    // A repeated close, as from the destructor after an explicit one, writes nothing and gives the
    // earlier result again.
    if (!out) return !failed;
    // The closing line itself is not hashed, because it carries the hash.
    const std::string line = "end " + std::to_string(frames) + " " + hex64(XXH64_digest(checksum)) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) failed = true;
    if (std::fclose(out) != 0) failed = true;
    out = nullptr;
    return !failed;
}
