// libFuzzer target: the OBJ reader on arbitrary text. The model "lives" in a
// directory that does not exist, so mtllib lines find no files.
#include "FuzzMeshChecks.h"
#include "mesh/ObjReader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_checks::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // One mesh for the whole run: cleared, it grows from nothing again, so
    // appends that move the sub-parts are exercised too.
    static btTriangleMeshEx mesh;
    mesh.clear();
    mesh.addBox(btVector3(1, 1, 1), true);  // a load appends after what is there
    std::istringstream in(text);
    const bool zUp = size > 0 && (data[0] & 1);
    loadObjFromStream(mesh, in, "/nonexistent/quorvel-fuzz/model.obj", zUp);
    fuzz_checks::checkMesh(mesh, 1);
    return 0;
}
