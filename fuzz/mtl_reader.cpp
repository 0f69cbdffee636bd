// libFuzzer target: the MTL reader on arbitrary text; every stored colour
// must stay inside [0,1].
#include "FuzzMeshChecks.h"
#include "mesh/ObjReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_checks::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    btMtlMaterialTable materials;
    btMtlTextureTable textures;
    std::istringstream in(text);
    loadMtlFromStream(materials, textures, in, "/nonexistent/quorvel-fuzz/");
    for (const auto& entry : materials) {
        // The material is read below as 17 plain floats. A field added or removed stops the build
        // here, so the check cannot silently miss one.
        static_assert(sizeof(btMeshMaterial) == 17 * sizeof(float), "17 floats");
        float values[17];
        std::memcpy(values, &entry.second, sizeof(values));
        // Both comparisons are false for NaN, so a NaN aborts just as a value of 1.5 does.
        for (int i = 0; i < 17; ++i)
            fuzz_checks::require(values[i] >= 0.0f && values[i] <= 1.0f, "material value outside [0,1]");
    }
    return 0;
}
