#include "render/ShadowDarkeningTarget.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/GlTestContext.h"

using namespace quorvel_test;

namespace {

const int kWidth = 640, kHeight = 480;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "," << c.g << "," << c.b; }

class ShadowDarkeningTargetTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    void TearDown() override { target.release(); }

    // The window's pixel (x, y), y up.
    static Rgb pixel(int x, int y) {
        unsigned char rgb[3] = {0, 0, 0};
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }

    // A lit pass of one window-sized quad, lit colour red and shadow colour
    // green (or the lit one when not shadowed); the stencil count set to
    // count in the lower half and left as cleared (clear) in the upper.
    void drawFrame(int clear, int count, bool notShadowed = false) {
        ASSERT_TRUE(target.begin(kWidth, kHeight, clear));
        const float green[4] = {0, 1, 0, 1};
        target.setNotShadowed(notShadowed);
        target.shadowColor(green, false);
        glColor3f(1, 0, 0);
        glRectf(-1, -1, 1, 1);
        target.endLitPass();
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kWidth, kHeight / 2);
        glClearStencil(count);
        glClear(GL_STENCIL_BUFFER_BIT);
        glClearStencil(0);
        glDisable(GL_SCISSOR_TEST);
    }

    ShadowDarkeningTarget target;
};

}  // namespace

// The stencil count chooses each pixel's colour as the darkening pass's
// stencil test would: above the bias after the biased sweeps, off zero
// after the clamped ones, and only inside the box of the volumes.
TEST_F(ShadowDarkeningTargetTest, StencilCountChoosesTheShadowColourInsideTheBox) {
    ASSERT_TRUE(target.available()) << "llvmpipe offers framebuffer objects, GLSL 1.30 and stencil texturing";
    const Rgb red = {255, 0, 0}, green = {0, 255, 0};
    const int whole[4] = {0, 0, kWidth, kHeight};
    const int leftHalf[4] = {0, 0, kWidth / 2, kHeight};
    const int empty[4] = {100, 100, 0, 0};
    struct Case {
        const char* name;
        int clear, count;  // upper half, lower half
        bool biased;
        const int* box;
        Rgb lowerLeft, lowerRight, upperLeft;
    };
    const Case cases[] = {
        {"above the bias", 128, 129, true, whole, green, green, red},
        {"below the bias", 128, 127, true, whole, red, red, red},
        {"unbiased, off zero", 0, 1, false, whole, green, green, red},
        {"unbiased, off zero both ways", 0, 255, false, whole, green, green, red},
        {"unbiased, everywhere", 3, 1, false, whole, green, green, green},
        {"inside the box only", 128, 130, true, leftHalf, green, red, red},
        {"an empty box", 128, 130, true, empty, red, red, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawFrame(c.clear, c.count);
        target.finish(c.box, c.biased, 128);
        EXPECT_EQ(pixel(10, 10), c.lowerLeft);
        EXPECT_EQ(pixel(kWidth - 10, 10), c.lowerRight);
        EXPECT_EQ(pixel(10, kHeight - 10), c.upperLeft);
        // Rows next to the halves' border: the frame is not upside down.
        EXPECT_EQ(pixel(10, kHeight / 2 - 1), c.lowerLeft);
        EXPECT_EQ(pixel(10, kHeight / 2), c.upperLeft);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Draws not darkened keep their lit colour in shadow; the window's
// framebuffer is bound again afterwards and a resize makes a new frame.
TEST_F(ShadowDarkeningTargetTest, NotShadowedDrawsKeepTheirLitColourAndTheWindowIsBoundAfter) {
    const int whole[4] = {0, 0, kWidth, kHeight};
    drawFrame(128, 200, true);
    target.finish(whole, true, 128);
    EXPECT_EQ(pixel(10, 10), (Rgb{255, 0, 0}));
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);

    ASSERT_TRUE(target.begin(320, 240, 0));
    glColor3f(1, 1, 0);
    glRectf(-1, -1, 1, 1);
    target.endLitPass();
    const int quarter[4] = {0, 0, 320, 240};
    target.finish(quarter, false, 0);
    EXPECT_EQ(pixel(10, 10), (Rgb{255, 255, 0}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each draw keeps its own shadow colour, with more colours in a frame than
// the lit program's palette holds and again in the next frame (which starts
// from the palette the first left), and the same with the colours as
// uniforms. One column of the window per colour, all in shadow.
TEST_F(ShadowDarkeningTargetTest, EveryDrawKeepsItsShadowColourPastThePalette) {
    const int whole[4] = {0, 0, kWidth, kHeight};
    for (const bool uniforms : {false, true}) {
        target.colourAsUniforms = uniforms;
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(testing::Message() << (uniforms ? "uniforms" : "palette") << " frame " << frame);
            ASSERT_TRUE(target.begin(kWidth, kHeight, 129));
            glColor3f(1, 0, 0);
            for (int x = 0; x < kWidth; ++x) {
                const int shift = frame * 7;
                const float color[4] = {float((x + shift) % 251) / 255, float((x + shift) / 251) / 255, 0.5f, 1};
                target.shadowColor(color, false);
                glRectf(-1 + 2.0f * float(x) / kWidth, -1, -1 + 2.0f * float(x + 1) / kWidth, 1);
            }
            target.endLitPass();
            target.finish(whole, true, 128);
            std::vector<unsigned char> row(size_t(kWidth) * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadBuffer(GL_BACK);
            glReadPixels(0, kHeight / 2, kWidth, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
            int wrong = 0;
            for (int x = 0; x < kWidth; ++x) {
                const int shift = frame * 7;
                const Rgb expected = {(x + shift) % 251, (x + shift) / 251, 128};
                const Rgb got = {row[size_t(x) * 3], row[size_t(x) * 3 + 1], row[size_t(x) * 3 + 2]};
                if (!(got == expected) && wrong++ < 3) ADD_FAILURE() << "column " << x << ": " << got << " not " << expected;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// llvmpipe pays for the one pass only with many threads, single-threaded
// softpipe never, any other renderer always, an unknown one never.
TEST(ShadowDarkeningTargetChoice, OnePassWhereTheRendererPaysForIt) {
    struct Case {
        const char* renderer;
        int threads;
        bool pays;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 2, false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", ShadowDarkeningTarget::fewestPayingThreads - 1, false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", ShadowDarkeningTarget::fewestPayingThreads, true},
        {"softpipe", 64, false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", 1, true},
        {nullptr, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.renderer ? c.renderer : "(none)") + ", " + std::to_string(c.threads) + " threads");
        EXPECT_EQ(ShadowDarkeningTarget::paysOn(c.renderer, c.threads), c.pays);
    }
}

TEST(ShadowDarkeningTargetChoice, RasteriserThreadsFollowLpNumThreadsElseTheAllowedCores) {
    const char* saved = std::getenv("LP_NUM_THREADS");
    const std::string kept = saved ? saved : "";
    setenv("LP_NUM_THREADS", "3", 1);
    EXPECT_EQ(ShadowDarkeningTarget::rasteriserThreads(), 3);
    unsetenv("LP_NUM_THREADS");
    const int cores = ShadowDarkeningTarget::rasteriserThreads();
    EXPECT_GE(cores, 1);
    setenv("LP_NUM_THREADS", "lots", 1);  // not a number: the cores again
    EXPECT_EQ(ShadowDarkeningTarget::rasteriserThreads(), cores);
    if (saved)
        setenv("LP_NUM_THREADS", kept.c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
}
