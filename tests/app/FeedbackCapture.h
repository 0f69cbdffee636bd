/*
 * Turns a draw callback into data a test can check: the buffer GL fills is parsed into primitives,
 * polygons are grouped into glyph cells, and glyphs are sorted into strings. Data flows only in
 * that direction. Capturing needs a current GL context, while the two decoding steps work on plain
 * vectors.
 */
#pragma once
// Records what GL draws through feedback mode (window coordinates, colour and
// texture coordinates per vertex) and reads bitmap-font text back from the
// glyph quads' texture coordinates.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvel_test {

// Field order is the parsing contract: captureFeedback fills eleven floats in sequence starting at
// x, in the order GL writes them for GL_3D_COLOR_TEXTURE.
struct FeedbackVertex {
    float x, y, z;     // window coordinates, y up
    float r, g, b, a;  // colour
    float s, t, p, q;  // texture coordinates
};

struct FeedbackPrimitive {
    GLenum kind;  // GL_POINT_TOKEN, GL_LINE_TOKEN, GL_POLYGON_TOKEN, ...
    std::vector<FeedbackVertex> vertices;
};

// The capacity counts floats, not bytes. A triangle takes 35 of them: token, vertex count and 3 *
// 11 values.
inline std::vector<FeedbackPrimitive> captureFeedback(const std::function<void()>& draw, int capacity = 1 << 20) {
    std::vector<GLfloat> buffer(static_cast<size_t>(capacity));
    glFeedbackBuffer(capacity, GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode yields the number of floats written, or a negative value if the buffer
    // was too small; the loop then never runs and the result is empty, just as when nothing was
    // drawn.
    const GLint count = glRenderMode(GL_RENDER);
    std::vector<FeedbackPrimitive> primitives;
    auto readVertex = [&](GLint& i) {
        FeedbackVertex v;
        float* out = &v.x;
        for (int k = 0; k < 11; ++k) out[k] = buffer[static_cast<size_t>(i++)];
        return v;
    };
    for (GLint i = 0; i < count;) {
        const GLenum token = static_cast<GLenum>(buffer[static_cast<size_t>(i++)]);
        FeedbackPrimitive primitive{token, {}};
        int vertices = 0;
        switch (token) {
            case GL_POINT_TOKEN:
            case GL_BITMAP_TOKEN:
            case GL_DRAW_PIXEL_TOKEN:
            case GL_COPY_PIXEL_TOKEN:
                vertices = 1;
                break;
            case GL_LINE_TOKEN:
            case GL_LINE_RESET_TOKEN:
                primitive.kind = GL_LINE_TOKEN;
                vertices = 2;
                break;
            case GL_POLYGON_TOKEN:
                vertices = static_cast<int>(buffer[static_cast<size_t>(i++)]);
                break;
            case GL_PASS_THROUGH_TOKEN:
                // The marker's single value must be stepped over, or it would be read as the next
                // token.
                ++i;
                break;
            default:
                return primitives;  // overflow (count -1) or unknown token
        }
        for (int k = 0; k < vertices; ++k) primitive.vertices.push_back(readVertex(i));
        if (token != GL_PASS_THROUGH_TOKEN) primitives.push_back(primitive);
    }
    return primitives;
}

struct DecodedGlyph {
    int x, y;  // bottom-left corner in window pixels, y up
    int code;  // character code of the glyph cell
};

// One glyph per fan of textured polygons sharing a bottom-left corner.
inline std::vector<DecodedGlyph> decodeGlyphs(const std::vector<FeedbackPrimitive>& primitives) {
    struct Box {
        float s0 = 1e9f, t1 = -1e9f;
    };
    std::map<std::pair<int, int>, Box> boxes;
    std::vector<std::pair<int, int>> order;
    for (const FeedbackPrimitive& primitive : primitives) {
        if (primitive.kind != GL_POLYGON_TOKEN || primitive.vertices.empty()) continue;
        float minX = 1e9f, minY = 1e9f;
        for (const FeedbackVertex& v : primitive.vertices) {
            minX = std::min(minX, v.x);
            minY = std::min(minY, v.y);
        }
        // The triangles of a split upright quad share the same lowest x and y, so the pieces meet
        // under one key; rounding absorbs float noise.
        const std::pair<int, int> key(static_cast<int>(std::lround(minX)), static_cast<int>(std::lround(minY)));
        if (!boxes.count(key)) order.push_back(key);
        Box& box = boxes[key];
        for (const FeedbackVertex& v : primitive.vertices) {
            box.s0 = std::min(box.s0, v.s);
            box.t1 = std::max(box.t1, v.t);
        }
    }
    std::vector<DecodedGlyph> glyphs;
    for (const auto& key : order) {
        const Box& box = boxes[key];
        // The texture is read as 16 by 16 cells, top row at t = 1. With s0 = 0.0625 and t1 =
        // 0.875, column is 1 and row is 2, so the code is 32 + 32 + 1 = 65, 'A'.
        const int column = static_cast<int>(std::lround(box.s0 * 16.0f));
        const int row = static_cast<int>(std::lround((1.0f - box.t1) * 16.0f));
        glyphs.push_back({key.first, key.second, 32 + row * 16 + column});
    }
    return glyphs;
}

// Text lines from top to bottom, each read left to right.
inline std::vector<std::string> decodeTextLines(const std::vector<FeedbackPrimitive>& primitives) {
    std::map<int, std::vector<DecodedGlyph>, std::greater<int>> rows;
    for (const DecodedGlyph& glyph : decodeGlyphs(primitives)) rows[glyph.y].push_back(glyph);
    std::vector<std::string> lines;
    for (auto& [y, glyphs] : rows) {
        std::sort(glyphs.begin(), glyphs.end(), [](const DecodedGlyph& a, const DecodedGlyph& b) { return a.x < b.x; });
        std::string line;
        // Gaps in x add nothing to the string; a space appears only if a quad was drawn for it.
        for (const DecodedGlyph& glyph : glyphs) line += static_cast<char>(glyph.code);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace quorvel_test
