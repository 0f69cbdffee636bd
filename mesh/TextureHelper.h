#pragma once
// Image files to OpenGL 2D textures, once per path string (no
// normalisation: "a.png" and "./a.png" are two textures). Every texture made
// is registered so that shutdown can delete them all together.
//
// No GL header here (texture names are unsigned int): the GL-free OBJ reader
// calls Get for map_Kd. Without a current GL context (command-line tools)
// Get only checks that the file exists and returns 0.
#include <LinearMath/btAlignedObjectArray.h>

#include <map>
#include <string>

class TextureHelper {
public:
    // Texture name for the image at path, loading it on the first request;
    // 0 on failure (untextured drawing). *fileMissing (when given) is set to
    // whether the file could not be opened. Leaves the new texture bound and
    // GL_UNPACK_ALIGNMENT at 1.
    static unsigned int Get(const char* path, bool* fileMissing = nullptr);

    // Decodes the image at path on the calling thread (any thread) for a
    // later Get of the same path string, which then only uploads it. An
    // image that does not decode is left to Get, which reports it.
    static void decodeAhead(const char* path);
    // Frees images decoded ahead and never asked for.
    static void forgetDecodedAhead();

    // Reverses the row order of a tightly packed image in place (stb_image
    // gives the top row first, OpenGL wants the bottom row first); the middle
    // row of an odd height stays where it is.
    static void flipRows(unsigned char* pixels, int width, int height, int channels);

    // Path as passed in -> texture name.
    static std::map<std::string, unsigned int> textureCache;
};

// Adds name to the texture registry unless it is 0 or already there.
void registerTexture(unsigned int name);

// Deletes every registered texture (when a GL context is current), then
// empties the registry and the cache, so later requests load files again.
void deleteAllTextures();

// The registered texture names, without duplicates and without 0.
const btAlignedObjectArray<unsigned int>& registeredTextures();
