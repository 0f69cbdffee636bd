#pragma once
// The world in Bullet's own serialization format (".bullet"), written in one
// block. Needs no GL.
#include <cstddef>

class btCollisionWorld;

// False, with a message on standard output, when the file cannot be written;
// nothing is written without a world. bytes, when given, gets the size written.
bool writeWorldDump(btCollisionWorld* world, const char* path, size_t* bytes = nullptr);
