#pragma once
// Checks a Bullet serialization file (".bullet", ".bcs") before Bullet's
// importer reads it. The library's parser trusts every length, count, index
// and pointer in the file, so a truncated or malformed file would make it read
// out of bounds. The check accepts files written by this build of the library
// (same type catalogue, pointer size and byte order) and rebuilds from them a
// file that holds only the first collision shape and the data it refers to,
// every part of it checked: chunk bounds, chunk types, counts against the
// arrays they index, triangle indices against vertex counts, nesting depth
// and cycles. Pointers the importer does not need (names, stored BVHs,
// triangle info maps) are cleared, so it rebuilds those from checked data.
// Only the first shape keeps the shape chunk code; the shapes it refers to
// are reached through its pointers.
#include <cstddef>
#include <string>
#include <vector>

enum class btBulletFileVerdict {
    ok,         // rebuilt holds the checked file
    noShape,    // a well-formed start, but no collision shape at all
    malformed,  // problem says why
};

struct btBulletFileCheckResult {
    btBulletFileVerdict verdict = btBulletFileVerdict::malformed;
    std::string problem;
    // The rebuilt file followed by zero padding (the importer's marker search
    // reads a few bytes past the end); size is the file's own length.
    std::vector<char> rebuilt;
    int size = 0;
};

btBulletFileCheckResult checkBulletFile(const unsigned char* data, size_t size);

// Index of a struct in this build's type catalogue (the dna_nr of its chunks),
// -1 when there is none by that name.
int bulletStructIndex(const char* name);
