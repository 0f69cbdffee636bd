/*
 * Draws text as textured quads through fixed-function OpenGL. A static builder turns the character
 * rows into an RGB image before main starts, the first resizeFont uploads it, and the draw calls
 * pick one cell of it per character. Window size and texture name are shared by these steps, so
 * drawing needs an earlier resizeFont with a positive size.
 */
#include "app/BitmapFont.h"

#include <GL/gl.h>

#include <cstring>

#include "app/FontBitmap.h"

unsigned char fontBitmap[fontBitmapSize];

namespace {

int screenWidth = -1;
int screenHeight = -1;
GLuint texture = 0;
bool initialised = false;

constexpr int glyphCells = 16;
constexpr float cellStep = 1.0f / glyphCells;
constexpr float glyphSize = 15.0f;
constexpr float glyphAdvance = 10.0f;

// Expands the generated text rows into the RGB texture (bottom row first).
struct FontBitmapBuilder {
    FontBitmapBuilder() {
        std::memset(fontBitmap, 0, sizeof(fontBitmap));
        for (int row = 0; row < fontGlyphRowCount; ++row) {
            const char* text = fontGlyphRows[row];
            // Text row 0 lands in texel row 255, at byte 255 * 256 * 3 = 195840. The 128 text rows
            // fill the upper half; the lower half keeps the zeros from memset.
            unsigned char* out = fontBitmap + static_cast<size_t>(fontBitmapSide - 1 - row) * fontBitmapSide * 3;
            for (int x = 0; x < fontBitmapSide && text[x]; ++x) {
                const char* level = std::strchr(fontGlyphRamp, text[x]);
                // Ramp index times 17 spreads 0..15 over the byte range: 10 gives 170, 15 gives
                // 255. A character outside the ramp becomes black.
                const unsigned char value = level ? static_cast<unsigned char>((level - fontGlyphRamp) * 17) : 0;
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = value;
            }
        }
    }
} fontBitmapBuilder;

}  // namespace

void resizeFont(int width, int height) {
    if (width == screenWidth && height == screenHeight) return;
    screenWidth = width;
    screenHeight = height;
    // Later resizes change just the layout size; without this return each would create another
    // texture.
    if (initialised) return;
    initialised = true;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, fontBitmapSide, fontBitmapSide, 0, GL_RGB, GL_UNSIGNED_BYTE, fontBitmap);
}

void drawString(int x, int y, const char* text) { drawText(x, y, text, 1.0f, 1.0f, 1.0f, true); }

void drawText(int x, int y, const char* text, float r, float g, float b, bool blend) {
    if (text == nullptr || *text == '\0') return;
    // No layout before the first resize: the projection would be degenerate.
    if (!initialised || screenWidth <= 0 || screenHeight <= 0) return;
    glColor4f(r, g, b, 1.0f);
    // The end of this function leaves a 0.025 scale in the texture matrix, which would shrink the
    // glyph coordinates of the next string.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthFunc(GL_LEQUAL);
    if (blend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDisable(GL_DEPTH_TEST);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, screenWidth, 0, screenHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The projection has y upwards, so y is flipped: height 600 and y 20 give a baseline at 580.
    glTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(screenHeight - y), 0);

    static const GLfloat quad[12] = {0, 0, 0, glyphSize, 0, 0, glyphSize, glyphSize, 0, 0, glyphSize, 0};
    GLfloat texCoords[8];
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, quad);
    // GL reads the array at glDrawArrays, so refilling texCoords for each glyph is enough and the
    // pointer is set once.
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    for (const char* p = text; *p; ++p) {
        // Codes below 32 and from 160 up fall outside the glyph cells.
        const signed char c = static_cast<signed char>(static_cast<unsigned char>(*p) - 32);
        if (c < 0) continue;
        // Cells run left to right from the top row. 'A' is 65 - 32 = 33: column 1, row 2, so s0 =
        // 0.0625, t1 = 0.875 and t0 = 0.8125.
        const float s0 = (c % glyphCells) * cellStep;
        const float t1 = 1.0f - (c / glyphCells) * cellStep;
        const float t0 = t1 - cellStep;
        const GLfloat coords[8] = {s0, t0, s0 + cellStep, t0, s0 + cellStep, t1, s0, t1};
        std::memcpy(texCoords, coords, sizeof(coords));
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glTranslatef(glyphAdvance, 0, 0);
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // The state set from here on is fixed, not what the caller had: depth test on, blending and 2D
    // texturing off.
    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(0.025f, 0.025f, 0.025f);
    glMatrixMode(GL_MODELVIEW);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

int fontScreenWidth() { return screenWidth; }
int fontScreenHeight() { return screenHeight; }
unsigned int fontTextureName() { return texture; }
