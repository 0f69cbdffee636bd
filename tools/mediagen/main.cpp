// mediagen: writes the demo's models and textures.
// Usage: mediagen [media-folder]   (default: ./Media)
#include <cstdio>
#include <exception>

#include "MediaSet.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [media-folder]\n", argv[0]);
        return 2;
    }
    const char* dir = argc == 2 ? argv[1] : "./Media";
    try {
        for (const std::string& path : mediagen::writeMediaSet(dir)) std::printf("wrote %s/%s\n", dir, path.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mediagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
