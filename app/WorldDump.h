#pragma once
// The world in Bullet's own serialization format (".bullet"), written in one
// block. Needs no GL.
class btCollisionWorld;

// False, with a message on standard output, when the file cannot be written;
// nothing is written without a world.
bool writeWorldDump(btCollisionWorld* world, const char* path);
