// libFuzzer target: the OFF reader on arbitrary text.
#include "FuzzMeshChecks.h"
#include "mesh/OffReader.h"

#include <cstddef>
#include <cstdint>
#include <istream>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_checks::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Passing false puts a box without texture coordinates into the mesh first, so the indices the
    // reader appends are checked beside vertices already there.
    fuzz_checks::checkReaderAppend(data, size, false, [](btTriangleMeshEx& mesh, std::istream& in, bool zUp) {
        loadOffFromStream(mesh, in, "fuzz.off", zUp);
    });
    return 0;
}
