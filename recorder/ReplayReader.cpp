/*
 * Turns the bytes of a replay file into a ReplayLog, or into a problem with the line where it was
 * found, and words the messages for the user. readFile loads the bytes and parse walks them line
 * by line through four sections, with small field parsers that check range as well as syntax. A
 * log is complete only after the end line's frame count and checksum have matched. The header
 * comparisons come afterwards and work on headers alone, without touching the file.
 */
#include "recorder/ReplayReader.h"

#include <xxhash.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const size_t maxMediaFiles = 64;
const size_t maxFieldLength = 256;
const int maxSubsteps = 5;
// 1048576, a plain bound for vehicle and body indices; the parser has no world to compare them
// with.
const int maxIndex = 1 << 20;

// The line's fields, split at single spaces; false on an empty field.
bool splitFields(const char* begin, const char* end, std::vector<std::string>& fields) {
    fields.clear();
    const char* start = begin;
    for (const char* p = begin;; ++p) {
        if (p == end || *p == ' ') {
            // Catches an empty line, a leading or trailing space and two spaces in a row, since
            // each leaves a field of no length.
            if (p == start || size_t(p - start) > maxFieldLength) return false;
            fields.emplace_back(start, p);
            if (p == end) return true;
            start = p + 1;
        } else if (static_cast<unsigned char>(*p) < 0x21 || static_cast<unsigned char>(*p) > 0x7e) {
            // Fields hold printable ASCII only. A carriage return fails here too, so a file
            // converted to CRLF line ends is refused.
            return false;
        }
    }
}

// Wants exactly the given number of digits, in lower case, so each value has a single spelling.
bool parseHex(const std::string& text, size_t digits, uint64_t& value) {
    if (text.size() != digits) return false;
    value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        // Each digit shifts the earlier ones up four bits: "1f" gives 1, then 16 + 15 = 31.
        value = value << 4 | uint64_t(digit);
    }
    return true;
}

// Far beyond anything the scene makes (its ground is 2 km wide), yet small
// enough that no sum or product of them overflows in the world.
const float maxCoordinate = 1e6f;
const float maxSpeed = 1e4f;
const float maxFrameTime = 1e6f;

bool parseFloat(const std::string& text, float& value, float limit = maxCoordinate) {
    uint64_t bits;
    if (!parseHex(text, 8, bits)) return false;
    // Eight hex digits fill 32 bits, so the cast loses nothing: "3f800000" becomes 1.0.
    value = floatFromBits(uint32_t(bits));
    // Bit patterns can spell NaN and infinity, which must not reach the simulation.
    return std::isfinite(value) && std::fabs(value) <= limit;
}

bool parseInt(const std::string& text, int low, int high, int& value) {
    // At most 8 characters keep the sum below 100000000, so it cannot overflow, and the range
    // check runs before the value is narrowed to int.
    if (text.empty() || text.size() > 8) return false;
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative) i = 1;
    // A lone minus sign has no digits.
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    if (v < low || v > high) return false;
    value = int(v);
    return true;
}

// The caller must have checked that f holds three fields from index at onwards.
bool parseVector(const std::vector<std::string>& f, size_t at, InputVector& v) {
    return parseFloat(f[at], v.x) && parseFloat(f[at + 1], v.y) && parseFloat(f[at + 2], v.z);
}

bool parseHeld(const std::string& text, SubstepInput& input) {
    input.held = 0;
    if (text == "-") return true;
    static const char order[] = "LRUDud";
    size_t next = 0;
    for (char c : text) {
        // Searching from just past the last match enforces order and refuses repeats. "Lu" finds L
        // at 0 and u at 4, so held is 1 + 16 = 17; in "uL" the search for L starts at d and fails.
        const char* found = std::strchr(order + next, c);
        if (!found || c == '\0') return false;  // unknown, repeated or out of order
        next = size_t(found - order) + 1;
        input.held |= 1u << (found - order);
    }
    return true;
}

// Each branch tests the field count before it indexes f, and && stops at the first failure. f[0]
// is there because splitFields succeeds with at least one field.
bool parseEvent(const std::vector<std::string>& f, InputEvent& event) {
    const std::string& name = f[0];
    const size_t n = f.size();
    event = InputEvent();
    struct Plain {
        const char* name;
        InputEventKind kind;
    };
    static const Plain plain[] = {{"reset", InputEventKind::reset},
                                  {"brake", InputEventKind::brake},
                                  {"forks-lock", InputEventKind::forksLock},
                                  {"release", InputEventKind::release},
                                  {"remove-last", InputEventKind::removeLast},
                                  {"step", InputEventKind::step}};
    for (const Plain& p : plain) {
        if (name == p.name) {
            event.kind = p.kind;
            return n == 1;
        }
    }
    if (name == "vehicle") {
        event.kind = InputEventKind::vehicle;
        return n == 2 && parseInt(f[1], 0, maxIndex, event.value);
    }
    if (name == "deactivation" || name == "pause") {
        event.kind = name == "pause" ? InputEventKind::pause : InputEventKind::deactivation;
        return n == 2 && parseInt(f[1], 0, 1, event.value);
    }
    if (name == "grab") {
        event.kind = InputEventKind::grab;
        // Nine fields: the name, the body, the joint and two vectors of three.
        return n == 9 && parseInt(f[1], -1, maxIndex, event.value) && parseInt(f[2], 0, 1, event.joint) &&
               parseVector(f, 3, event.from) && parseVector(f, 6, event.to);
    }
    if (name == "drag") {
        event.kind = InputEventKind::drag;
        return n == 7 && parseVector(f, 1, event.from) && parseVector(f, 4, event.to);
    }
    if (name == "shot") {
        event.kind = InputEventKind::shot;
        return n == 8 && parseVector(f, 1, event.from) && parseVector(f, 4, event.to) &&
               parseFloat(f[7], event.speed, maxSpeed);
    }
    return false;
}

}  // namespace

// On failure log keeps what was parsed so far, so the result must be checked before the log is
// used.
ReplayReadResult ReplayReader::parse(const char* data, size_t size, ReplayLog& log) {
    log = ReplayLog();
    ReplayReadResult result;
    const char* const end = data + size;
    const char* cursor = data;
    int lineNumber = 0;
    std::vector<std::string> f;
    enum Section { magic, program, media, body } section = magic;
    // Events collect here until their frame line arrives, which is how each frame gets the events
    // written before it.
    ReplayFrame frame;
    int substepsLeft = 0;
    bool inFrame = false;

    auto fail = [&](ReplayReadResult::Problem problem) {
        result.problem = problem;
        result.line = lineNumber;
        return result;
    };

    while (true) {
        // The one successful exit is the end line, so running out of data means an empty file or a
        // cut one.
        if (cursor == end) return fail(lineNumber == 0 ? ReplayReadResult::notReplay : ReplayReadResult::truncated);
        const char* lineEnd = static_cast<const char*>(std::memchr(cursor, '\n', size_t(end - cursor)));
        const char* const lineStart = cursor;
        ++lineNumber;
        const bool complete = lineEnd != nullptr;
        // An unterminated last line is still split, so that the first line can tell a foreign file
        // from a replay cut short.
        if (!complete) lineEnd = end;
        cursor = complete ? lineEnd + 1 : end;
        const bool fieldsOk = splitFields(lineStart, lineEnd, f);

        if (section == magic) {
            if (!fieldsOk || f.size() != 2 || f[0] != "quorvel-replay") return fail(ReplayReadResult::notReplay);
            int version = 0;
            // Checked before completeness and before any other line, because another format
            // version may lay out the rest differently.
            if (!parseInt(f[1], 0, 99999999, version) || version != replayFormatVersion) {
                result.version = f[1];
                return fail(ReplayReadResult::otherVersion);
            }
            if (!complete) return fail(ReplayReadResult::truncated);
            log.header.formatVersion = version;
            section = program;
            continue;
        }
        if (!complete) return fail(ReplayReadResult::truncated);
        if (!fieldsOk) return fail(ReplayReadResult::corrupt);

        if (section == program) {
            if (f.size() != 2 || f[0] != "program") return fail(ReplayReadResult::corrupt);
            log.header.programVersion = f[1];
            section = media;
            continue;
        }
        if (section == media) {
            if (f.size() == 1 && f[0] == "begin") {
                section = body;
                continue;
            }
            // The cap bounds the list however many media lines a file holds.
            if (f.size() != 3 || f[0] != "media" || log.header.media.size() >= maxMediaFiles)
                return fail(ReplayReadResult::corrupt);
            ReplayMediaFile file;
            file.path = f[1];
            if (f[2] != "missing") {
                if (!parseHex(f[2], 16, file.hash)) return fail(ReplayReadResult::corrupt);
                file.present = true;
            }
            log.header.media.push_back(file);
            continue;
        }

        // Body.
        if (inFrame) {
            // While substep lines are due nothing else is accepted, so an event or end line here
            // is corrupt.
            SubstepInput input;
            if (f.size() != 2 || f[0] != "substep" || !parseHeld(f[1], input)) return fail(ReplayReadResult::corrupt);
            frame.substeps.push_back(input);
            if (--substepsLeft == 0) {
                log.frames.push_back(std::move(frame));
                // A moved-from frame has unspecified contents, so it is replaced before the next
                // events are added.
                frame = ReplayFrame();
                inFrame = false;
            }
            continue;
        }
        if (f[0] == "frame") {
            float time;
            if (f.size() != 3 || !parseFloat(f[1], time, maxFrameTime) || time < 0)
                return fail(ReplayReadResult::corrupt);
            // The conversion there and back restores the bits that were read.
            frame.frameTimeBits = floatBits(time);
            int substeps = 0;
            if (f[2] == "skipped") {
                frame.stepped = false;
            } else if (!parseInt(f[2], 0, maxSubsteps, substeps)) {
                return fail(ReplayReadResult::corrupt);
            }
            // A skipped frame leaves substeps at 0 and closes at once, as does a frame that ran
            // none; stepped tells them apart.
            if (substeps == 0) {
                log.frames.push_back(std::move(frame));
                frame = ReplayFrame();
            } else {
                substepsLeft = substeps;
                inFrame = true;
            }
            continue;
        }
        if (f[0] == "end") {
            int frames = 0;
            uint64_t checksum = 0;
            if (f.size() != 3 || !parseInt(f[1], 0, 99999999, frames) || !parseHex(f[2], 16, checksum))
                return fail(ReplayReadResult::corrupt);
            // Bytes after the end line are refused, as is a wrong frame count.
            if (size_t(frames) != log.frames.size() || cursor != end) return fail(ReplayReadResult::corrupt);
            // The hash covers everything up to the start of the end line, which cannot include its
            // own checksum.
            if (XXH64(data, size_t(lineStart - data), 0) != checksum) {
                // Every line parsed, yet some byte changed: no line to name.
                fail(ReplayReadResult::corrupt);
                result.line = 0;
                return result;
            }
            // What is left in frame are events that no frame line followed.
            log.trailingEvents = std::move(frame.events);
            return result;
        }
        InputEvent event;
        if (!parseEvent(f, event)) return fail(ReplayReadResult::corrupt);
        frame.events.push_back(event);
    }
}

ReplayReadResult ReplayReader::readFile(const char* path, ReplayLog& log) {
    ReplayReadResult result;
    std::FILE* in = std::fopen(path, "rb");
    if (!in) {
        result.problem = ReplayReadResult::unreadable;
        return result;
    }
    std::string bytes;
    char buffer[1 << 16];
    size_t got;
    bool tooLarge = false;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) {
        // Tested before appending, so bytes stays within maxFileSize; a larger file is reported as
        // unreadable and log is left untouched.
        if (bytes.size() + got > maxFileSize) {
            tooLarge = true;
            break;
        }
        bytes.append(buffer, got);
    }
    // The stream's error flag has to be read before fclose.
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (readError || tooLarge) {
        result.problem = ReplayReadResult::unreadable;
        return result;
    }
    return parse(bytes.data(), bytes.size(), log);
}

std::string ReplayReader::message(const char* path, const ReplayReadResult& result) {
    char text[1024];
    switch (result.problem) {
        case ReplayReadResult::none:
            return "";
        case ReplayReadResult::unreadable:
            std::snprintf(text, sizeof(text), "Error. Can't read replay \"%s\"", path);
            break;
        case ReplayReadResult::notReplay:
            std::snprintf(text, sizeof(text), "Error. \"%s\" is not a replay file", path);
            break;
        case ReplayReadResult::otherVersion:
            // The version field may be up to 256 characters long; the precision shows 32 of them.
            // A long path is cut to fit the buffer by snprintf.
            std::snprintf(text, sizeof(text),
                          "Error. Replay \"%s\" has format version %.32s; this program plays version %d", path,
                          result.version.c_str(), replayFormatVersion);
            break;
        case ReplayReadResult::truncated:
            std::snprintf(text, sizeof(text), "Error. Replay \"%s\" is truncated", path);
            break;
        case ReplayReadResult::corrupt:
            if (result.line > 0)
                std::snprintf(text, sizeof(text), "Error. Replay \"%s\" is corrupt at line %d", path, result.line);
            else
                std::snprintf(text, sizeof(text), "Error. Replay \"%s\" is corrupt: its checksum does not match", path);
            break;
    }
    return text;
}

// Compares position by position, so the order of the lists counts, and names the first difference
// only. With three files recorded and two here, index 2 has no current entry and the recorded path
// is named.
std::string ReplayReader::mediaMismatch(const char* path, const ReplayHeader& recorded, const ReplayHeader& current) {
    char text[1024];
    const size_t n = std::max(recorded.media.size(), current.media.size());
    for (size_t i = 0; i < n; ++i) {
        const ReplayMediaFile* r = i < recorded.media.size() ? &recorded.media[i] : nullptr;
        const ReplayMediaFile* c = i < current.media.size() ? &current.media[i] : nullptr;
        if (r && c && *r == *c) continue;
        const std::string& name = c ? c->path : r->path;
        // The order matters: the first test rules out null pointers for the later ones. Two files
        // missing on both sides compare equal above, so "differs" is left for files present in
        // both with unequal hashes.
        const char* how = !r || !c || r->path != c->path ? "is not the same model file"
                          : !c->present                  ? "is missing here"
                          : !r->present                  ? "was missing when it was recorded"
                                                         : "differs";
        std::snprintf(text, sizeof(text), "Error. Replay \"%s\" was recorded with other media: %s %s", path,
                      name.c_str(), how);
        return text;
    }
    return "";
}

// A different program version yields a note and not a refusal: main prints it and plays the
// replay.
std::string ReplayReader::versionNote(const char* path, const ReplayHeader& recorded, const ReplayHeader& current) {
    if (recorded.programVersion == current.programVersion) return "";
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "Replay \"%s\" was recorded by version %s, this is %s: it may not play back exactly", path,
                  recorded.programVersion.c_str(), current.programVersion.c_str());
    return text;
}
