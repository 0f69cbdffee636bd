#include "mesh/ModelMessages.h"

#include <cstdarg>
#include <cstdio>

#include "mesh/TextureHelper.h"
#include "mesh/btTriangleMeshEx.h"

namespace {

thread_local ModelMessages::Log* threadLog = nullptr;

// Stand-ins lie far above any name a GL driver hands out in this program.
const unsigned int firstStandIn = 0xF0000000u;

}  // namespace

void ModelMessages::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (!threadLog) {
        std::vprintf(format, args);
        va_end(args);
        return;
    }
    // The measuring vsnprintf uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        std::string text(size_t(n) + 1, '\0');
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(size_t(n));
        // Text joins the last entry unless that is a texture; a new entry then keeps the order for
        // replay.
        if (threadLog->entries.empty() || !threadLog->entries.back().texturePath.empty())
            threadLog->entries.push_back(Entry());
        threadLog->entries.back().text += text;
    }
    va_end(again);
}

// Remembering the previous log lets captures nest; they must end in reverse order.
ModelMessages::Capture::Capture(Log& log) : previous(threadLog) { threadLog = &log; }

ModelMessages::Capture::~Capture() { threadLog = previous; }

ModelMessages::Log* ModelMessages::capturing() { return threadLog; }

unsigned int ModelMessages::deferTexture(const char* path) {
    if (!threadLog) return 0;
    unsigned int textures = 0;
    // With two textures logged, the next gets firstStandIn + 2.
    for (const Entry& entry : threadLog->entries) textures += entry.texturePath.empty() ? 0 : 1;
    Entry entry;
    entry.texturePath = path;
    threadLog->entries.push_back(entry);
    return firstStandIn + textures;
}

void ModelMessages::replay(const Log& log, btTriangleMeshEx* mesh) {
    unsigned int textures = 0;
    for (const Entry& entry : log.entries) {
        if (entry.texturePath.empty()) {
            std::fputs(entry.text.c_str(), stdout);
            continue;
        }
        const unsigned int standIn = firstStandIn + textures++;
        const unsigned int name = TextureHelper::Get(entry.texturePath.c_str());
        if (!mesh) continue;
        for (int i = 0; i < mesh->meshSubParts.size(); ++i)
            if (mesh->meshSubParts[i].texId == standIn) mesh->meshSubParts[i].texId = name;
    }
}
