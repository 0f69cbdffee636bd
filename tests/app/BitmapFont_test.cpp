/*
 * Tests the bitmap font in two layers: the raw texel array, read directly, and the text drawing,
 * checked through GL feedback that returns the vertices' positions, texture coordinates and
 * colours. Both rest on the same layout, sixteen cells a row starting at code 32, with sixteen
 * texels to a cell side. The drawing tests inherit a fixture that sets viewport and font to 640 x
 * 480 before each one, so feedback coordinates compare directly with pixels.
 */
#include "app/BitmapFont.h"

#include <gtest/gtest.h>

#include "FeedbackCapture.h"
#include "app/FontBitmap.h"
#include "support/GlTestContext.h"

namespace {

using quorvel_test::captureFeedback;
using quorvel_test::decodeGlyphs;
using quorvel_test::decodeTextLines;

class BitmapFontTest : public quorvel_test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glViewport(0, 0, 640, 480);
        resizeFont(640, 480);
    }

    // Draws in feedback mode, where nothing is rasterised and the glyphs are recovered from the
    // vertices sent.
    static std::vector<quorvel_test::DecodedGlyph> glyphsOf(int x, int y, const char* text) {
        return decodeGlyphs(captureFeedback([&] { drawString(x, y, text); }));
    }
};

// Brightest texel of the glyph cell of code ch (rows of fontBitmap are bottom-up).
int cellPeak(int ch) {
    // 'A' is 65, so 33 cells past the space: column 1, row 2.
    const int column = (ch - 32) % 16;
    const int row = (ch - 32) / 16;
    int peak = 0;
    for (int y = 0; y < 16; ++y) {
        // Cell rows count from the top while the array starts at the bottom, so the row is
        // flipped; the factor 3 below steps over a texel's three channels.
        const int textureRow = fontBitmapSide - 1 - (row * 16 + y);
        for (int x = 0; x < 16; ++x) {
            peak = std::max<int>(peak, fontBitmap[(textureRow * fontBitmapSide + column * 16 + x) * 3]);
        }
    }
    return peak;
}

TEST(FontBitmapTest, EveryPrintableCodeHasInkAndSpaceHasNone) {
    EXPECT_EQ(cellPeak(' '), 0);
    for (int ch = 33; ch < 160; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_GT(cellPeak(ch), 128) << "glyph cell is empty";
    }
}

TEST(FontBitmapTest, LowerHalfIsBlankAndTexelsAreGrey) {
    // The 128 codes from 32 to 159 fill eight rows of sixteen texels, which is the upper 128 rows
    // of 256. Rows are stored bottom-up, so the blank half comes first in the array.
    for (int i = 0; i < fontBitmapSize / 2; ++i) ASSERT_EQ(fontBitmap[i], 0) << "at byte " << i;
    for (int i = fontBitmapSize / 2; i < fontBitmapSize; i += 3) {
        ASSERT_EQ(fontBitmap[i], fontBitmap[i + 1]);
        ASSERT_EQ(fontBitmap[i], fontBitmap[i + 2]);
    }
}

TEST(FontBitmapTest, DistinctLettersHaveDistinctGlyphs) {
    auto cell = [](int ch) {
        std::vector<unsigned char> texels;
        const int column = (ch - 32) % 16, row = (ch - 32) / 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                texels.push_back(
                    fontBitmap[((fontBitmapSide - 1 - (row * 16 + y)) * fontBitmapSide + column * 16 + x) * 3]);
        return texels;
    };
    // Pairs that look alike, where a cell copied or addressed wrongly would be easiest to miss by
    // eye.
    for (const char* pair : {"Il", "O0", "il", "oe", "mn"}) {
        SCOPED_TRACE(pair);
        EXPECT_NE(cell(pair[0]), cell(pair[1]));
    }
}

TEST_F(BitmapFontTest, ResizeCreatesTheTextureOnceAndKeepsTheLatestSize) {
    const unsigned int texture = fontTextureName();
    EXPECT_NE(texture, 0u);
    EXPECT_TRUE(glIsTexture(texture));
    resizeFont(800, 600);
    // A second resize must reuse the texture name, or each window resize would leave a texture
    // behind.
    EXPECT_EQ(fontTextureName(), texture);
    EXPECT_EQ(fontScreenWidth(), 800);
    EXPECT_EQ(fontScreenHeight(), 600);
    resizeFont(640, 480);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 256);
}

TEST_F(BitmapFontTest, FiveLettersAdvanceFiftyPixels) {
    const auto glyphs = glyphsOf(100, 200, "Hello");
    ASSERT_EQ(glyphs.size(), 5u);
    // The advance is 10 pixels although a glyph is 15 wide, so neighbours overlap by 5.
    for (size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(glyphs[i].x, 100 + 10 * static_cast<int>(i));
    // The pen then stands at 150: a following string drawn there continues the line.
    const auto next = glyphsOf(150, 200, "!");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].x, glyphs.back().x + 10);
}

TEST_F(BitmapFontTest, GlyphIsFifteenPixelsWithYCountedFromTheTop) {
    const auto primitives = captureFeedback([] { drawString(30, 100, "W"); });
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& primitive : primitives) {
        for (const auto& v : primitive.vertices) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
        }
    }
    EXPECT_FLOAT_EQ(minX, 30.0f);
    EXPECT_FLOAT_EQ(maxX, 45.0f);
    // Window y grows upwards in GL: the y passed in is the glyph's lower edge, 480 - 100 = 380,
    // and the glyph rises 15 pixels to 395.
    EXPECT_FLOAT_EQ(minY, 480.0f - 100.0f);
    EXPECT_FLOAT_EQ(maxY, 480.0f - 85.0f);
}

struct SkipCase {
    const char* name;
    std::string text;
    std::string drawn;
};

void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.name; }

class BitmapFontSkipTest : public BitmapFontTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(BitmapFontSkipTest, SkippedBytesDoNotAdvance) {
    const SkipCase& c = GetParam();
    const auto glyphs = glyphsOf(10, 50, c.text.c_str());
    ASSERT_EQ(glyphs.size(), c.drawn.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_EQ(glyphs[i].x, 10 + 10 * static_cast<int>(i));
        // The cast keeps codes from 128 up positive where char is signed.
        EXPECT_EQ(glyphs[i].code, static_cast<unsigned char>(c.drawn[i]));
    }
}

// Bytes below 32 and from 160 up are dropped without moving the pen. The literal for the high
// bytes is split before b, which would otherwise be read as another hex digit of \xFF.
INSTANTIATE_TEST_SUITE_P(Bytes, BitmapFontSkipTest,
                         ::testing::Values(SkipCase{"newline_and_tab", "ab\ncd\te", "abcde"},
                                           SkipCase{"latin1_high",
                                                    "a\xA0\xE9\xFF"
                                                    "b",
                                                    "ab"},
                                           SkipCase{"del_and_c1_are_drawn", "a\x7F\x80\x9F", "a\x7F\x80\x9F"},
                                           SkipCase{"only_control", "\x01\x1F", ""}),
                         [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

TEST_F(BitmapFontTest, Code159UsesTheLastCellOfRowSeven) {
    const auto primitives = captureFeedback([] { drawString(0, 40, "\x9F"); });
    ASSERT_FALSE(primitives.empty());
    float s0 = 1, s1 = 0, t0 = 1, t1 = 0;
    for (const auto& primitive : primitives) {
        for (const auto& v : primitive.vertices) {
            s0 = std::min(s0, v.s);
            s1 = std::max(s1, v.s);
            t0 = std::min(t0, v.t);
            t1 = std::max(t1, v.t);
        }
    }
    // 159 - 32 = 127 gives column 15, row 7. The top of row 7 lies 7/16 below the top of the
    // texture, so the cell spans t from 8/16 to 9/16.
    EXPECT_FLOAT_EQ(s0, 15.0f / 16.0f);
    EXPECT_FLOAT_EQ(s1, 1.0f);
    EXPECT_FLOAT_EQ(t0, 0.5f);
    EXPECT_FLOAT_EQ(t1, 0.5f + 1.0f / 16.0f);
}

TEST_F(BitmapFontTest, EmptyOrNullTextDrawsNothing) {
    EXPECT_TRUE(captureFeedback([] { drawString(0, 0, ""); }).empty());
    EXPECT_TRUE(captureFeedback([] { drawString(0, 0, nullptr); }).empty());
}

TEST_F(BitmapFontTest, TextReadsBackAndIsWhite) {
    const auto primitives = captureFeedback([] { drawString(20, 60, "Profiling: 1.25 ms (3 calls)"); });
    const auto lines = decodeTextLines(primitives);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Profiling: 1.25 ms (3 calls)");
    for (const auto& primitive : primitives) {
        for (const auto& v : primitive.vertices) {
            EXPECT_FLOAT_EQ(v.r, 1.0f);
            EXPECT_FLOAT_EQ(v.g, 1.0f);
            EXPECT_FLOAT_EQ(v.b, 1.0f);
        }
    }
}

TEST_F(BitmapFontTest, StateAfterDrawingIsRestored) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Different shifts on the two matrices show a swapped or forgotten restore; elements 12 and 13
    // hold the x and y translation in GL's column order.
    glTranslatef(0.25f, 0, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0.5f, 0);
    drawString(5, 5, "state");
    GLfloat projection[16], modelview[16], texture[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_TEXTURE_MATRIX, texture);
    EXPECT_FLOAT_EQ(projection[12], 0.25f);
    EXPECT_FLOAT_EQ(modelview[13], 0.5f);
    // The texture matrix is the exception: its scale stays as the drawing left it.
    EXPECT_FLOAT_EQ(texture[0], 0.025f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
