/*
 * Loads image files into mipmapped OpenGL textures and keeps track of them until they are deleted
 * together. Get answers from the cache if it can; otherwise it checks the file, takes pixels
 * decoded ahead or decodes them itself, uploads them, and records the name in both the cache and
 * the registry. While ModelMessages is capturing, it defers the texture and only decodes, touching
 * neither. The mutex guards the decoded images alone, so cache and registry must not be used from
 * two threads at once.
 */
#include "mesh/TextureHelper.h"

#include "mesh/ModelFileCheck.h"
#include "mesh/ModelMessages.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <stb_image.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

// Holds successes only: a path that failed is tried again at the next request.
std::map<std::string, unsigned int> TextureHelper::textureCache;

namespace {

// Built on first use, so it is ready even for a call made during static initialisation.
btAlignedObjectArray<unsigned int>& textureRegistry() {
    static btAlignedObjectArray<unsigned int> registry;
    return registry;
}

// Command-line tools read models without a window; GL calls would crash.
bool haveGlContext() { return glXGetCurrentContext() != nullptr; }

// Images decoded ahead on another thread, by path, each taken once.
struct DecodedImage {
    // Copying the struct copies just the pointer, and nothing frees it automatically: whoever
    // holds the entry last must call stbi_image_free.
    unsigned char* pixels = nullptr;  // stb_image's, rows already flipped
    int width = 0, height = 0, channels = 0;
};
// Must be held for every access to decodedImages().
std::mutex decodedMutex;
std::map<std::string, DecodedImage>& decodedImages() {
    static std::map<std::string, DecodedImage> images;
    return images;
}

// Removing the entry passes the pixels to the caller, who must free them; forgetDecodedAhead can
// no longer reach them.
bool takeDecoded(const char* path, DecodedImage& out) {
    std::lock_guard<std::mutex> lock(decodedMutex);
    const auto found = decodedImages().find(path);
    if (found == decodedImages().end()) return false;
    out = found->second;
    decodedImages().erase(found);
    return true;
}

}  // namespace

void TextureHelper::flipRows(unsigned char* pixels, int width, int height, int channels) {
    if (!pixels || width <= 0 || height <= 1 || channels <= 0) return;
    const size_t rowBytes = size_t(width) * size_t(channels);
    std::vector<unsigned char> row(rowBytes);
    // For height 5 this swaps rows 0 and 4, then 1 and 3.
    for (int i = 0; i < height / 2; ++i) {
        unsigned char* top = pixels + size_t(i) * rowBytes;
        unsigned char* bottom = pixels + size_t(height - 1 - i) * rowBytes;
        std::memcpy(row.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, row.data(), rowBytes);
    }
}

void TextureHelper::decodeAhead(const char* path) {
    if (!path || !path[0] || !isRegularFile(path)) return;
    {
        // The lock is dropped before the slow decode so that other threads can work meanwhile.
        std::lock_guard<std::mutex> lock(decodedMutex);
        if (decodedImages().count(path)) return;
    }
    DecodedImage image;
    image.pixels = stbi_load(path, &image.width, &image.height, &image.channels, 0);
    // What Get would refuse it decodes again, and says why then.
    if (!image.pixels || image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4) {
        if (image.pixels) stbi_image_free(image.pixels);
        return;
    }
    flipRows(image.pixels, image.width, image.height, image.channels);
    std::lock_guard<std::mutex> lock(decodedMutex);
    // Two threads may both have decoded the same path; the first entry stays and the later copy is
    // freed here.
    if (!decodedImages().emplace(path, image).second) stbi_image_free(image.pixels);
}

void TextureHelper::forgetDecodedAhead() {
    std::lock_guard<std::mutex> lock(decodedMutex);
    for (auto& entry : decodedImages()) stbi_image_free(entry.second.pixels);
    decodedImages().clear();
}

unsigned int TextureHelper::Get(const char* path, bool* fileMissing) {
    if (fileMissing) *fileMissing = false;
    if (!path || !path[0]) return 0;
    // A model read ahead of the build: the texture is made when the build
    // replays the read, in the window's context; its image is decoded now.
    if (ModelMessages::capturing()) {
        const unsigned int standIn = ModelMessages::deferTexture(path);
        decodeAhead(path);
        return standIn;
    }

    // A hit needs neither the file nor a GL context.
    const auto cached = textureCache.find(path);
    if (cached != textureCache.end()) return cached->second;

    // A FIFO or device in place of an image would block the start for ever.
    const std::string problem = filePathProblem(path);
    // Opened only to prove that it can be read; the decoder opens the path itself.
    FILE* file = problem.empty() ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        printf("Error in TextureHelper::Get(...). File: \"%s\" %s.\n", path,
               problem.empty() || problem == "does not exist" ? "does not exist" : problem.c_str());
        if (fileMissing) *fileMissing = true;
        return 0;
    }
    std::fclose(file);
    // Comes after the file check, so a missing file is reported even without a window. Nothing is
    // cached, and pixels decoded ahead stay stored for a later call.
    if (!haveGlContext()) return 0;

    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = nullptr;
    DecodedImage decoded;
    // These pixels have passed the same size and channel checks and are already flipped; flipping
    // again would turn the image upside down.
    if (takeDecoded(path, decoded)) {
        pixels = decoded.pixels;
        width = decoded.width;
        height = decoded.height;
        channels = decoded.channels;
    } else {
        pixels = stbi_load(path, &width, &height, &channels, 0);
        if (!pixels || width <= 0 || height <= 0 || channels < 1 || channels > 4) {
            if (pixels) stbi_image_free(pixels);
            printf("Error. Can't load image file: %s \n", path);
            return 0;
        }
        flipRows(pixels, width, height, channels);
    }

    // Rows are packed without padding. Under GL's default alignment of 4, a row of 5 RGB pixels,
    // 15 bytes, would be read as 16 and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);

    // One channel is grey (luminance): uploaded as GL_ALPHA into a
    // one-component texture it would arrive all black.
    GLint internalFormat = 1;
    GLenum format = GL_LUMINANCE;
    // channels is 1 to 4 here, so the default case is one channel and keeps the values set above.
    switch (channels) {
        case 2:
            internalFormat = 2;
            format = GL_LUMINANCE_ALPHA;
            break;
        case 3:
            internalFormat = GL_COMPRESSED_RGB_ARB;
            format = GL_RGB;
            break;
        case 4:
            internalFormat = GL_COMPRESSED_RGBA_ARB;
            format = GL_RGBA;
            break;
        default:
            break;
    }
    // Builds every level down to 1x1; the mipmapped minifying filter set below needs the full
    // chain.
    gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, width, height, format, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);

    // The cache finds the texture by path, the registry gets it deleted at shutdown.
    textureCache[path] = name;
    registerTexture(name);
    // GL has its own copy by now. This frees the pixels from either source.
    stbi_image_free(pixels);
    printf("Loaded texture: \"%s\"\n", path);
    return name;
}

void registerTexture(unsigned int name) {
    btAlignedObjectArray<unsigned int>& registry = textureRegistry();
    // findLinearSearch returns size() when the name is absent.
    if (name == 0 || registry.findLinearSearch(name) != registry.size()) return;
    registry.push_back(name);
}

void deleteAllTextures() {
    btAlignedObjectArray<unsigned int>& registry = textureRegistry();
    // Without a context the names are just forgotten, with no GL call. The cache is cleared in
    // both cases, or Get would hand out deleted names.
    if (haveGlContext()) {
        for (int i = 0; i < registry.size(); ++i) {
            const GLuint name = registry[i];
            if (name != 0) glDeleteTextures(1, &name);
        }
    }
    registry.clear();
    TextureHelper::textureCache.clear();
}

// A live view, not a copy: later registrations and deleteAllTextures change it.
const btAlignedObjectArray<unsigned int>& registeredTextures() { return textureRegistry(); }
