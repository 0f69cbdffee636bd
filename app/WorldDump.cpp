#include "app/WorldDump.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <LinearMath/btSerializer.h>

#include <cstdio>
#include <memory>

// Bullet's serializer places its chunks right after a 12-byte header, so they
// are only 4-byte aligned: this file is built without the alignment sanitizer.
bool writeWorldDump(btCollisionWorld* world, const char* path, size_t* bytes) {
    if (!world || !path) return false;
    const int bufferSize = 5 * 1024 * 1024;
    std::unique_ptr<btDefaultSerializer> serializer(new btDefaultSerializer(bufferSize));
    world->serialize(serializer.get());
    bool written = false;
    if (FILE* file = std::fopen(path, "wb")) {
        const size_t size = static_cast<size_t>(serializer->getCurrentBufferSize());
        written = std::fwrite(serializer->getBufferPointer(), size, 1, file) == 1;
        written = std::fclose(file) == 0 && written;
    }
    if (!written) std::printf("Cannot write %s\n", path);
    if (written && bytes) *bytes = static_cast<size_t>(serializer->getCurrentBufferSize());
    return written;
}
