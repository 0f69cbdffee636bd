// libFuzzer target: the ".bullet"/".bcs" path, from the file check through
// Bullet's importer to the copy of the mesh. An input without a type
// catalogue gets this build's appended, so that mutations of the small seeds
// reach the chunk checks instead of dying at the catalogue comparison.
#include "FuzzMeshChecks.h"
#include "mesh/ModelFileLoader.h"

#include <BulletWorldImporter/btBulletWorldImporter.h>
#include <LinearMath/btSerializer.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_checks::silenceStandardOutput();
    return 0;
}

namespace {

bool holdsCatalogue(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 4 <= size; ++i)
        if (std::memcmp(data + i, "DNA1", 4) == 0) return true;
    return false;
}

std::vector<uint8_t> withCatalogue(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    btChunk head;
    head.m_chunkCode = BT_DNA_CODE;
    head.m_length = btDefaultSerializer::getMemoryDnaSizeInBytes();
    head.m_oldPtr = reinterpret_cast<void*>(uintptr_t(0x7fff0000));
    head.m_dna_nr = -1;
    head.m_number = 1;
    const uint8_t* h = reinterpret_cast<const uint8_t*>(&head);
    file.insert(file.end(), h, h + sizeof(head));
    const uint8_t* dna = reinterpret_cast<const uint8_t*>(btDefaultSerializer::getMemoryDna());
    file.insert(file.end(), dna, dna + head.m_length);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file = holdsCatalogue(data, size) ? std::vector<uint8_t>(data, data + size)
                                                           : withCatalogue(data, size);
    btBulletWorldImporter* importer = nullptr;
    btCollisionShape* shape = importFirstCollisionShape(file.data(), file.size(), "fuzz.bullet", &importer);
    if (shape) {
        btTriangleMeshEx mesh;
        mesh.addCollisionShape(shape, size > 0 && (data[0] & 1));
        fuzz_checks::checkMesh(mesh, 0);
        mesh.getMeshInterface();
    }
    if (importer) {
        importer->deleteAllData();
        delete importer;
    }
    return 0;
}
