#pragma once
// Records the immediate-mode GL calls our drawing code makes, while still
// forwarding every call to the real GL. A test executable that links
// GlCallRecorder.cpp provides these GL entry points itself, so calls from the
// quorvel library reach the recorder first.
#include <GL/gl.h>

#include <array>
#include <functional>
#include <vector>

namespace quorvel_test {

enum class GlCall {
    Begin,
    End,
    Vertex,
    Normal,
    Color,
    TexCoord,
    CallList,
    NewList,
    EndList,
    GenLists,
    DeleteLists,
    PushMatrix,
    PopMatrix,
    MultMatrix,
    Enable,
    Disable,
    BindTexture,
    LightModel,
    Material,
    DeleteTextures,
    Scale,
    Translate,
    LineWidth,
};

struct GlCallRecord {
    GlCall call;
    unsigned int a = 0;  // mode, capability, list, texture name, parameter
    unsigned int b = 0;  // second integer argument (target texture, list mode, count, value)
    double v[4] = {0, 0, 0, 0};
};

// Starts a fresh recording (clears earlier records).
void startRecording();
// Stops recording and returns what was recorded.
std::vector<GlCallRecord> stopRecording();

// One glBegin/glEnd block with its vertices and the normal and colour that
// were current at each vertex.
struct GlBlock {
    GLenum mode = 0;
    struct Corner {
        double position[3];
        double normal[3];
        double color[4];
        double texcoord[2];
        bool hasTexcoord;
    };
    std::vector<Corner> corners;
};

// Blocks in call order. Normal and colour start as GL's initial values
// (0, 0, 1) and (1, 1, 1, 1) unless the records set them first.
std::vector<GlBlock> blocksOf(const std::vector<GlCallRecord>& records);

int countCalls(const std::vector<GlCallRecord>& records, GlCall call);
int countCalls(const std::vector<GlCallRecord>& records, GlCall call, unsigned int a);

// What GL itself produced, read back in feedback mode: the primitives of draw
// with their vertices mapped back to eye coordinates (draw runs with the
// identity model-view, an orthographic projection of +-range on every axis,
// no culling, lighting or texturing unless the caller enables it inside draw).
struct FeedbackPrimitive {
    enum Kind { Point, Line, Polygon } kind;
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<double, 4>> colors;
};
std::vector<FeedbackPrimitive> captureFeedback(const std::function<void()>& draw, double range = 1000);
int countFeedbackVertices(const std::vector<FeedbackPrimitive>& primitives, FeedbackPrimitive::Kind kind);

}  // namespace quorvel_test
