/*
 * Checks how TextureHelper::Get turns an image path into an OpenGL texture: what it prints, what
 * it reports through missing, how the texels and parameters end up, and what it remembers. Images
 * are generated in a temporary directory by ImageDir, loaded through Get and read back from the
 * texture that Get leaves bound. The cache, the list of registered names and the GL context
 * outlive a single test, so the fixture empties the first two around each test, and the test
 * without a context has to come first. The last test covers btMeshMaterial::apply in the same
 * context.
 */
#include "mesh/TextureHelper.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mesh/btMeshMaterial.h"
#include "support/GlTestContext.h"

// Last: Xlib defines None and Bool as macros, which gtest uses as names.
#include <GL/glx.h>

namespace {

// A fresh directory per test for the images the test writes.
class ImageDir {
public:
    ImageDir() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/quorvel-texture-XXXXXX";
        const char* made = mkdtemp(templ);
        dir = made ? made : "/tmp";
    }
    // The files go first because std::remove can't delete a directory that still has entries.
    // Names that were never created just make their remove call fail, which is ignored.
    ~ImageDir() {
        for (const std::string& f : files) std::remove(f.c_str());
        std::remove(dir.c_str());
    }
    // Records the name for deletion whether or not the test creates the file, so it also serves
    // for paths that must stay absent.
    std::string path(const std::string& name) {
        files.push_back(dir + "/" + name);
        return files.back();
    }
    // Pixels are generated from (x, y, channel); row 0 is the image's top row.
    std::string writePng(const std::string& name, int w, int h, int channels,
                         unsigned char (*pixel)(int x, int y, int c)) {
        // Rows are packed without padding. With w = 4 and 3 channels, channel 0 of pixel (1, 2)
        // lies at (2 * 4 + 1) * 3 = 27, which matches the stride of w * channels given to the PNG
        // writer.
        std::vector<unsigned char> data(size_t(w) * h * channels);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) data[(size_t(y) * w + x) * channels + c] = pixel(x, y, c);
        const std::string p = path(name);
        EXPECT_NE(stbi_write_png(p.c_str(), w, h, channels, data.data(), w * channels), 0);
        return p;
    }
    std::string writeText(const std::string& name, const char* text) {
        const std::string p = path(name);
        FILE* f = std::fopen(p.c_str(), "wb");
        // EXPECT_NE records a failure but lets the test go on, so the null check below is still
        // needed.
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fputs(text, f);
            std::fclose(f);
        }
        return p;
    }

private:
    std::string dir;
    std::vector<std::string> files;
};

// Large values wrap around at 256: x = 6, y = 0, c = 2 gives 360, stored as 104. That does no
// harm, since the tests using it don't compare texels.
unsigned char gradient(int x, int y, int c) { return static_cast<unsigned char>(40 * x + 20 * y + 60 * c); }

// Top half red, bottom half blue, opaque. Each 4x4 block is one colour, so
// compressed storage keeps it.
unsigned char halves(int, int y, int c) {
    if (c == 3) return 255;
    return (y < 4 ? c == 0 : c == 2) ? 255 : 0;
}

// Meant for up to four rows: channel 0 runs 10, 60, 110, 160 and channel 1 runs 200, 160, 120, 80.
// Neighbouring rows differ, so a missing flip shows.
unsigned char greyRows(int, int y, int c) { return static_cast<unsigned char>(c == 0 ? 50 * y + 10 : 200 - 40 * y); }

// Runs first: a context made by a later test would stay current in the process.
TEST(TextureHelperNoContext, SkipsLoadingWithoutACurrentContext) {
    if (glXGetCurrentContext()) GTEST_SKIP() << "a GL context is already current in this process";
    ImageDir dir;
    const std::string image = dir.writePng("plain.png", 2, 2, 3, gradient);
    // Starts as true so that the check below proves Get wrote false: the file exists, it just
    // can't be uploaded. The empty cache matters too, as a remembered 0 would block a later load.
    bool missing = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(TextureHelper::Get(image.c_str(), &missing), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(TextureHelper::textureCache.empty());

    // An absent file is reported even without a context, so the check for existence must come
    // before the check for a context.
    const std::string absent = dir.path("absent.png");
    testing::internal::CaptureStdout();
    EXPECT_EQ(TextureHelper::Get(absent.c_str(), &missing), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in TextureHelper::Get(...). File: \"" + absent + "\" does not exist.\n");
    EXPECT_TRUE(missing);
    deleteAllTextures();  // without a context: forgets names, calls no GL
}

TEST(TextureHelperFlip, SwapsRowsAndKeepsTheMiddleRow) {
    for (int channels = 1; channels <= 4; ++channels) {
        // Height 1 has nothing to swap, 2 has one pair, and 3 and 5 have a middle row that must
        // stay in place.
        for (int height : {1, 2, 3, 5}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, height " << height);
            const int width = 3;
            const int rowBytes = width * channels;
            std::vector<unsigned char> pixels(size_t(rowBytes) * height);
            // The largest buffer is 3 * 4 * 5 = 60 bytes, so no value repeats and any misplaced
            // byte is noticed.
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i);
            const std::vector<unsigned char> original = pixels;
            TextureHelper::flipRows(pixels.data(), width, height, channels);
            for (int y = 0; y < height; ++y)
                for (int k = 0; k < rowBytes; ++k)
                    ASSERT_EQ(pixels[size_t(y) * rowBytes + k], original[size_t(height - 1 - y) * rowBytes + k]);
        }
    }
}

// Gives each test an empty cache and an empty list of registered names, which tests that count
// entries rely on.
class TextureHelperTest : public quorvel_test::GlTest {
protected:
    void SetUp() override {
        // The base class goes first because deleteAllTextures calls GL only when a context is
        // current.
        quorvel_test::GlTest::SetUp();
        deleteAllTextures();
    }
    void TearDown() override { deleteAllTextures(); }
    ImageDir dir;
};

// Reads level 0 of whatever texture is bound, so it must follow a Get that loaded one. The value
// stays -1 if GL rejects the query.
GLint texLevelParameter(GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

GLint texParameter(GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

TEST_F(TextureHelperTest, NullOrEmptyPathGivesZeroSilently) {
    bool missing = true;
    testing::internal::CaptureStdout();
    // A null path counts as no texture rather than a missing file, so missing must be turned to
    // false and nothing is printed.
    EXPECT_EQ(TextureHelper::Get(nullptr, &missing), 0u);
    EXPECT_FALSE(missing);
    EXPECT_EQ(TextureHelper::Get(""), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(registeredTextures().size(), 0);
}

TEST_F(TextureHelperTest, SamePathStringLoadsOnce) {
    const std::string image = dir.writePng("a.png", 4, 4, 3, gradient);
    testing::internal::CaptureStdout();
    const unsigned int first = TextureHelper::Get(image.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loaded texture: \"" + image + "\"\n");
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(glIsTexture(first));

    testing::internal::CaptureStdout();
    bool missing = true;
    EXPECT_EQ(TextureHelper::Get(image.c_str(), &missing), first);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(missing);

    // The same file under another spelling is another texture.
    const std::string other = image.substr(0, image.rfind('/')) + "/./a.png";
    // The cache compares path strings and does not normalise them, so /./a.png is loaded again
    // under a new name.
    const unsigned int second = TextureHelper::Get(other.c_str());
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(TextureHelper::textureCache.size(), 2u);
    ASSERT_EQ(registeredTextures().size(), 2);
    EXPECT_EQ(registeredTextures()[0], first);
    EXPECT_EQ(registeredTextures()[1], second);
}

// The message once ran into the next one on the same line.
TEST_F(TextureHelperTest, MissingFileMessageEndsItsLine) {
    const std::string absent = dir.path("nothing-here.png");
    bool missing = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(TextureHelper::Get(absent.c_str(), &missing), 0u);
    // Printed right after the message, so the expected text shows that the newline belongs to the
    // message itself.
    std::printf("next");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in TextureHelper::Get(...). File: \"" + absent + "\" does not exist.\nnext");
    EXPECT_TRUE(missing);
    EXPECT_TRUE(TextureHelper::textureCache.empty());
}

TEST_F(TextureHelperTest, FileThatIsNotAnImageIsReportedAndNotCached) {
    const std::string bogus = dir.writeText("bogus.png", "this is not an image\n");
    // The second round must print the same error again, which shows that a failed decode is not
    // remembered. missing stays false because the file does exist.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        bool missing = true;
        testing::internal::CaptureStdout();
        EXPECT_EQ(TextureHelper::Get(bogus.c_str(), &missing), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error. Can't load image file: " + bogus + " \n");
        EXPECT_FALSE(missing);
    }
    EXPECT_TRUE(TextureHelper::textureCache.empty());
    EXPECT_EQ(registeredTextures().size(), 0);

    const std::string empty = dir.writeText("empty.jpg", "");
    EXPECT_EQ(TextureHelper::Get(empty.c_str()), 0u);
    EXPECT_EQ(TextureHelper::Get(dir.path("").c_str()), 0u);  // a directory opens but does not decode
}

// The flags tell which components the stored texture must have: luminance for 1 and 2 channels,
// colour for 3 and 4, alpha for 2 and 4.
struct ChannelCase {
    int channels;
    int width, height;
    bool luminance, alpha, rgb;
};

TEST_F(TextureHelperTest, ChannelsAndOddSizes) {
    const ChannelCase cases[] = {
        {1, 4, 4, true, false, false}, {1, 3, 5, true, false, false}, {2, 4, 4, true, true, false},
        {2, 5, 3, true, true, false},  {3, 3, 3, false, false, true}, {3, 7, 1, false, false, true},
        {4, 1, 1, false, true, true},  {4, 5, 7, false, true, true},
    };
    int index = 0;
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.width << "x" << c.height);
        const std::string image =
            dir.writePng("img" + std::to_string(index++) + ".png", c.width, c.height, c.channels, gradient);
        // Set to 4 so that the later check for 1 proves Get changed it. A 3 pixel wide RGB row has
        // 9 bytes, and with an alignment of 4 GL would step 12 bytes per row and skew the image.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const unsigned int name = TextureHelper::Get(image.c_str());
        ASSERT_NE(name, 0u);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GLint bound = 0, alignment = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(GLuint(bound), name);
        EXPECT_EQ(alignment, 1);
        EXPECT_EQ(texLevelParameter(GL_TEXTURE_LUMINANCE_SIZE) > 0, c.luminance);
        EXPECT_EQ(texLevelParameter(GL_TEXTURE_ALPHA_SIZE) > 0, c.alpha);
        EXPECT_EQ(texLevelParameter(GL_TEXTURE_RED_SIZE) > 0, c.rgb);
        EXPECT_GT(texLevelParameter(GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(texParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
        // The minifying filter reads mipmaps, so without generated levels the texture would be
        // incomplete and could not be sampled properly.
        EXPECT_EQ(texParameter(GL_GENERATE_MIPMAP), 1);
    }
    EXPECT_EQ(registeredTextures().size(), 8);
}

TEST_F(TextureHelperTest, ImageArrivesBottomRowFirst) {
    const std::string image = dir.writePng("halves.png", 4, 8, 4, halves);
    ASSERT_NE(TextureHelper::Get(image.c_str()), 0u);
    // These sizes have to be asserted before the read below, because glGetTexImage writes the
    // whole level into a buffer made for exactly 4 by 8 RGBA texels.
    ASSERT_EQ(texLevelParameter(GL_TEXTURE_WIDTH), 4);
    ASSERT_EQ(texLevelParameter(GL_TEXTURE_HEIGHT), 8);
    unsigned char texels[4 * 8 * 4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Texture rows 0-3 are the image's bottom half (blue), rows 4-7 its top
    // (red); compressed storage may round colours a little.
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 4; ++x) {
            const unsigned char* t = &texels[(row * 4 + x) * 4];
            // Row 5, for example, belongs to the image's top half, so red must be near 255 and
            // blue near 0. The tolerance of 8 is for compression.
            EXPECT_NEAR(t[0], row < 4 ? 0 : 255, 8) << "row " << row << " x " << x;
            EXPECT_NEAR(t[2], row < 4 ? 255 : 0, 8) << "row " << row << " x " << x;
        }
}

// Guards against one-channel images arriving black: grey data uploaded as
// GL_ALPHA into a one-component texture loses every value.
TEST_F(TextureHelperTest, GreyImagesKeepTheirValues) {
    for (int channels = 1; channels <= 2; ++channels) {
        SCOPED_TRACE(channels);
        const std::string image = dir.writePng("grey" + std::to_string(channels) + ".png", 2, 4, channels, greyRows);
        ASSERT_NE(TextureHelper::Get(image.c_str()), 0u);
        unsigned char texels[2 * 4 * 2];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels);
        for (int row = 0; row < 4; ++row) {
            // Texture row 0 is image row 3, so its grey value must be 50 * 3 + 10 = 160 and, with
            // two channels, its alpha 200 - 40 * 3 = 80. A luminance texture without alpha reads
            // back as 255.
            const int imageRow = 3 - row;
            EXPECT_EQ(texels[row * 4], greyRows(0, imageRow, 0)) << "row " << row;
            EXPECT_EQ(texels[row * 4 + 1], channels == 2 ? greyRows(0, imageRow, 1) : 255) << "row " << row;
        }
    }
}

TEST_F(TextureHelperTest, DeleteAllTexturesForgetsEverything) {
    const std::string image = dir.writePng("d.png", 2, 2, 3, gradient);
    const unsigned int first = TextureHelper::Get(image.c_str());
    ASSERT_NE(first, 0u);
    deleteAllTextures();
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_TRUE(TextureHelper::textureCache.empty());
    EXPECT_EQ(registeredTextures().size(), 0);

    testing::internal::CaptureStdout();
    // The message is what proves a real reload. The new name is not compared with the first one,
    // since GL may hand out a deleted name again.
    const unsigned int again = TextureHelper::Get(image.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loaded texture: \"" + image + "\"\n");
    EXPECT_NE(again, 0u);
    EXPECT_TRUE(glIsTexture(again));
}

TEST_F(TextureHelperTest, RegisterTextureSkipsZeroAndDuplicates) {
    // Zero is never the name of a texture object, so it must not enter the list. The repeated 41
    // keeps its first position.
    registerTexture(0);
    registerTexture(41);
    registerTexture(42);
    registerTexture(41);
    ASSERT_EQ(registeredTextures().size(), 2);
    EXPECT_EQ(registeredTextures()[0], 41u);
    EXPECT_EQ(registeredTextures()[1], 42u);
    deleteAllTextures();  // names never made by glGenTextures are ignored by GL
    EXPECT_EQ(registeredTextures().size(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureHelperTest, MaterialApplySetsFrontFaces) {
    btMeshMaterial m;
    m.setFromColor(0.9f, 0.1f, 0.5f, true, 0.5f, 0.35f, 0.25f);
    m.emi[2] = 0.3f;
    btMeshMaterial back;
    back.setFromColor(0, 0, 0, false, 0, 0, 0);
    // Makes the back diffuse colour black beforehand, so that an apply() that also set back faces
    // would show up as 0.9 in the last check.
    glMaterialfv(GL_BACK, GL_DIFFUSE, back.dif);
    m.apply();
    GLfloat v[4];
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, v);
    // The expected values follow from the arguments: ambient red is 0.9 * 0.5 = 0.45, specular
    // green is 0.1 + 0.35 = 0.45, and shininess is 0.25 * 128 = 32.
    EXPECT_NEAR(v[0], 0.45f, 1e-6);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
    EXPECT_NEAR(v[2], 0.5f, 1e-6);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
    EXPECT_NEAR(v[1], 0.45f, 1e-6);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
    EXPECT_NEAR(v[0], 32.0f, 1e-4);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, v);
    EXPECT_NEAR(v[2], 0.3f, 1e-6);
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, v);
    EXPECT_NEAR(v[0], 0.0f, 1e-6);  // back faces untouched
}

}  // namespace
