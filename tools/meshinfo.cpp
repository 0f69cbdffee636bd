// meshinfo: loads model files the way the demo does and prints what the mesh
// container holds: the sub-part summary, then the extents and the centre of
// all sub-parts. Runs without a display (textures are only looked up).
//
//   meshinfo [--z-up] FILE...
//
// Exits 1 when any file fails to load, 2 on a usage error.
#include "mesh/btTriangleMeshEx.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: meshinfo [--z-up] FILE...\n"
                         "  Loads each .obj, .off, .bullet or .bcs file and prints its sub-parts,\n"
                         "  extents and centre. --z-up stores (x, y, z) as (x, z, -y).\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool zUpToYUp = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--z-up") == 0)
            zUpToYUp = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage();
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return usage();
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) return usage();

    int result = 0;
    for (const char* file : files) {
        btTriangleMeshEx mesh;
        if (!mesh.loadFromFile(file, zUpToYUp)) {
            std::fflush(stdout);
            std::fprintf(stderr, "meshinfo: cannot load %s\n", file);
            result = 1;
            continue;
        }
        mesh.print();
        const btVector3 extents = mesh.getExtents();
        const btVector3 center = mesh.getCenter();
        std::printf("extents: %g %g %g\n", extents.x(), extents.y(), extents.z());
        std::printf("center: %g %g %g\n", center.x(), center.y(), center.z());
    }
    std::fflush(stdout);
    return result;
}
