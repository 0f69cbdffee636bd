#pragma once
// What every fuzz target asserts about a mesh a reader produced: each index
// lies inside the array it names, as drawing and the physics view require.
// A violation aborts, so libFuzzer keeps the input.
#include "mesh/btTriangleMeshEx.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <sstream>
#include <string>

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

// Runs read(mesh, stream, zUpToYUp) on the input as text, appending to a
// mesh that already holds a box (with texture coordinates when boxTexcoords),
// and checks the result; the first byte's low bit chooses zUpToYUp. Each
// reader keeps one mesh for the whole run: cleared, it grows from nothing
// again, so appends that move the sub-parts are exercised too.
template <typename Read>
void checkReaderAppend(const uint8_t* data, size_t size, bool boxTexcoords, Read read) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static btTriangleMeshEx mesh;
    mesh.clear();
    mesh.addBox(btVector3(1, 1, 1), boxTexcoords);
    std::istringstream in(text);
    read(mesh, in, size > 0 && (data[0] & 1));
    checkMesh(mesh, 1);
}

// Reader messages would flood the terminal and slow the run down.
inline void silenceStandardOutput() {
    if (!std::freopen("/dev/null", "w", stdout)) std::fprintf(stderr, "cannot silence stdout\n");
}

}  // namespace fuzz_checks
