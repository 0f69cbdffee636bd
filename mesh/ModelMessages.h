#pragma once
// The messages of the model readers, the texture helper and the
// decomposition cache. Normally printed on standard output at once; on a
// thread that reads the scene's files ahead of its build they are kept in a
// log instead, together with the textures asked for, so that the build can
// print them, and make those textures in its GL context, at the point where
// it would have read the file itself. GL-free.
#include <string>
#include <vector>

class btTriangleMeshEx;

class ModelMessages {
public:
    // What one read ahead said, in order: text, or a texture to make there.
    struct Entry {
        std::string text;
        std::string texturePath;  // not empty: a TextureHelper::Get to run here
    };
    struct Log {
        std::vector<Entry> entries;
    };

    // printf, or into the log kept on this thread.
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Keeps this thread's messages in `log` while it lives.
    class Capture {
    public:
        explicit Capture(Log& log);
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

    private:
        Log* previous;
    };

    // The log of this thread, or null when messages are printed.
    static Log* capturing();

    // A texture asked for while capturing: noted in the log; the value
    // returned stands in for its texture name until replay().
    static unsigned int deferTexture(const char* path);

    // On the thread with the GL context: prints the log's text and makes its
    // textures in order, and gives the sub-parts of `mesh` (if any) that
    // hold a stand-in the real texture name.
    static void replay(const Log& log, btTriangleMeshEx* mesh);
};
