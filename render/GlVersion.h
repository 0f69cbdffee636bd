#pragma once
// A GL version string ("4.5 (Compatibility Profile) Mesa ...", "1.30") as
// major * 100 + minor; 0 when there is none or it does not start so.
// No GL header here: GLubyte is unsigned char.
#include <cstdio>

inline int glVersionNumber(const unsigned char* text) {
    int major = 0, minor = 0;
    if (!text || std::sscanf(reinterpret_cast<const char*>(text), "%d.%d", &major, &minor) != 2) return 0;
    return major * 100 + minor;
}
