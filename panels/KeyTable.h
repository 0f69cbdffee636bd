#pragma once
// The one list of every key and mouse action, grouped as the README shows
// them. The help panel draws it; a test holds the README's tables to it.
// This header includes no GL header.
#include <cstddef>

struct KeyBinding {
    const char* group;   // README heading without its colon
    const char* keys;    // as the README writes them
    const char* action;
};

extern const KeyBinding keyTable[];
extern const size_t keyTableSize;
