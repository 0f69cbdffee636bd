// libFuzzer target: the OBJ reader on arbitrary text. The model "lives" in a
// directory that does not exist, so mtllib lines find no files.
#include "FuzzMeshChecks.h"
#include "mesh/ObjReader.h"

#include <cstddef>
#include <cstdint>
#include <istream>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_checks::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_checks::checkReaderAppend(data, size, true, [](btTriangleMeshEx& mesh, std::istream& in, bool zUp) {
        loadObjFromStream(mesh, in, "/nonexistent/quorvel-fuzz/model.obj", zUp);
    });
    return 0;
}
