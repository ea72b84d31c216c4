#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>

#include "gl_context.h"
#include "foundation/image_files.h"
#include "foundation/image_list.h"
#include "test_support.h"
#include "foundation_gl/textures.h"

namespace {

// A 2 x 2 bitmap: top row blue, magenta; bottom row red, green.
std::vector<std::uint8_t> quadrantBitmap() {
    const Rgb colours[2][2] = {{{0, 0, 255}, kMagenta}, {{255, 0, 0}, {0, 255, 0}}};
    return bitmapBytes(2, 2, [&](std::uint32_t x, std::uint32_t y) { return colours[y][x]; });
}

class ImageGl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.valid()) << "no GL context (is the X display up?)"; }
    // Decodes the file and makes its texture in this test's context.
    Result loadTexture(Image& image, const std::string& path) {
        Result loaded = loadImage(image, path.c_str(), kMapEditorLoading);
        if (loaded)
            textures.upload(image, kMapEditorLoading.keepPixels);
        return loaded;
    }

    TempStartDirectory dir;
    TestGlContext gl{64, 64};
    TextureOwner textures;
};

} // namespace

TEST_F(ImageGl, TextureIsCreatedWithTheViewsSettings) {
    writeBytes(dir.file("q.bmp"), quadrantBitmap());
    Image image;
    ASSERT_TRUE(loadTexture(image, dir.file("q.bmp")));
    ASSERT_NE(image.texture, 0u);
    EXPECT_TRUE(glIsTexture(image.texture));
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, image.texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_REPEAT);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 2);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    EXPECT_EQ(value, GL_MODULATE);
    const GLuint name = image.texture;
    image.release();
    EXPECT_EQ(image.texture, 0u);
    textures.deleteRetired();
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(ImageGl, DrawnQuadShowsThePictureUprightAtItsPlace) {
    writeBytes(dir.file("q.bmp"), quadrantBitmap());
    Image image;
    ASSERT_TRUE(loadTexture(image, dir.file("q.bmp")));
    image.frameWidth = 16;
    image.frameHeight = 16;
    image.x = 8;
    image.y = 20;
    gl.clear(0.5f, 0.5f, 0.5f, 1.0f);
    const std::uint32_t background = gl.pixel(0, 0);
    image.drawFrame(0);
    // Each texel covers 8 x 8 pixels; y grows upwards.
    EXPECT_EQ(gl.pixel(10, 22), 0xff0000ffu) << "bottom-left red";
    EXPECT_EQ(gl.pixel(20, 22), 0x00ff00ffu) << "bottom-right green";
    EXPECT_EQ(gl.pixel(10, 33), 0x0000ffffu) << "top-left blue";
    EXPECT_EQ(gl.pixel(20, 33), background) << "magenta is transparent: background shows";
    EXPECT_EQ(gl.pixel(7, 22), background) << "left of the quad";
    EXPECT_EQ(gl.pixel(10, 36), background) << "above the quad";
    image.release();
}

TEST_F(ImageGl, FramesCutRectanglesAndNegativePositionsDrawLeftOfOrigin) {
    writeBytes(dir.file("q.bmp"), quadrantBitmap());
    Image image;
    ASSERT_TRUE(loadTexture(image, dir.file("q.bmp")));
    image.frames[1] = {1.0, 0.5, 0.0, 0.5}; // the top-left quarter: blue
    image.frameCount = 2;
    image.frameWidth = 8;
    image.frameHeight = 8;
    image.x = 40;
    image.y = 40;
    image.drawFrame(1);
    EXPECT_EQ(gl.pixel(44, 44), 0x0000ffffu);
    // x -40 with width 8 covers -40..-32: nothing visible. Shift the view
    // by +44 to see it land at 4..12.
    gl.clear();
    glMatrixMode(GL_MODELVIEW);
    glTranslated(44, 0, 0);
    image.x = -40;
    image.drawFrame(1);
    glLoadIdentity();
    EXPECT_EQ(gl.pixel(5, 44), 0x0000ffffu);
    EXPECT_EQ(gl.pixel(11, 44), 0x0000ffffu);
    EXPECT_EQ(gl.pixel(13, 44), 0x000000ffu);
    image.release();
}

TEST_F(ImageGl, OutlineFollowsTheRectangle) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glTranslated(0.5, 0.5, 0); // put integer coordinates on pixel centres
    drawOutline(10, 20, 30, 40);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    int lit = 0;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            if (gl.pixel(x, y) == 0xffffffffu) {
                ++lit;
                const bool onEdge = x == 10 || x == 30 || y == 20 || y == 40;
                EXPECT_TRUE(onEdge && x >= 10 && x <= 30 && y >= 20 && y <= 40) << x << "," << y;
            }
    EXPECT_GE(lit, 70);
}

TEST_F(ImageGl, ClearingAListDeletesEveryTexture) {
    writeBytes(dir.file("q.bmp"), quadrantBitmap());
    std::vector<GLuint> names;
    {
        ImageList list;
        for (int i = 0; i < 3; ++i) {
            Image image;
            ASSERT_TRUE(loadTexture(image, dir.file("q.bmp")));
            names.push_back(image.texture);
            list.append(image); // the list owns the texture now
        }
        for (GLuint name : names)
            EXPECT_TRUE(glIsTexture(name));
        list.clear();
        textures.deleteRetired();
        for (GLuint name : names)
            EXPECT_FALSE(glIsTexture(name));
        Image image;
        ASSERT_TRUE(loadTexture(image, dir.file("q.bmp")));
        names = {image.texture};
        list.append(image);
    } // destroying the list clears it
    textures.deleteRetired();
    EXPECT_FALSE(glIsTexture(names[0]));
}
