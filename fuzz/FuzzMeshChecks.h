#pragma once
// What every fuzz target asserts about a mesh a reader produced: each index
// lies inside the array it names, as drawing and the physics view require.
// A violation aborts, so libFuzzer keeps the input.
#include "mesh/btTriangleMeshEx.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz_checks {

inline void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void checkMesh(const btTriangleMeshEx& mesh, int subPartsBefore) {
    require(mesh.meshSubParts.size() >= subPartsBefore, "sub-parts lost");
    for (int i = 0; i < mesh.meshSubParts.size(); ++i) {
        const btMeshSubPart& part = mesh.meshSubParts[i];
        const int vertices = mesh.meshSubParts[mesh.getVertsSource(i)].verts.size();
        const int texcoords = mesh.meshSubParts[mesh.getTexcoordsSource(i)].texcoords.size();
        require(part.inds.size() % 3 == 0, "a partial triangle");
        for (int k = 0; k < part.inds.size(); ++k)
            require(part.inds[k] >= 0 && part.inds[k] < vertices, "vertex index out of range");
        for (int k = 0; k < part.texcoordInds.size(); ++k)
            require(part.texcoordInds[k] >= 0 && part.texcoordInds[k] < texcoords, "texture index out of range");
    }
}

// Reader messages would flood the terminal and slow the run down.
inline void silenceStandardOutput() {
    if (!std::freopen("/dev/null", "w", stdout)) std::fprintf(stderr, "cannot silence stdout\n");
}

}  // namespace fuzz_checks
