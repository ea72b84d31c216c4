/*
 * Exercises image textures and drawing against a real 64 x 64 GL context. Each test gets an
 * ImageGl fixture that owns a temporary directory, the context and a TextureOwner. It writes a
 * small bitmap, loads it through loadTexture, then reads GL state or framebuffer pixels back as
 * 0xRRGGBBAA values. Releasing an image only clears its own record, and a texture name is checked
 * as gone only after the owner's deleteRetired runs, so that call always follows the releases it
 * verifies.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "gl_context.h"
#include "foundation/image_files.h"
#include "foundation/image_list.h"
#include "test_support.h"
#include "foundation_gl/textures.h"
#include "foundation_gl/image_draw.h"

namespace {

// A 2 x 2 bitmap: top row blue, magenta; bottom row red, green.
std::vector<std::uint8_t> quadrantBitmap() {
    // Rows are indexed [y][x] with row 0 at the top, so the callback hands bitmapBytes
    // colours[y][x] for each pixel; magenta is the texel the drawing test expects to see through.
    const Rgb colours[2][2] = {{{0, 0, 255}, kMagenta}, {{255, 0, 0}, {0, 255, 0}}};
    return bitmapBytes(2, 2, [&](std::uint32_t x, std::uint32_t y) { return colours[y][x]; });
}

class ImageGl : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs, so no test body touches GL without a
    // context.
    void SetUp() override { ASSERT_TRUE(gl.valid()) << "no GL context (is the X display up?)"; }
    // Decodes the file and makes its texture in this test's context.
    Result loadTexture(Image& image, const std::string& path) {
        // No texture is made when decoding fails, and the failing Result goes back for the
        // caller's ASSERT; keepPixels comes from the same settings used to decode.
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
    // The name is saved because release sets image.texture to 0.
    const GLuint name = image.texture;
    image.release();
    EXPECT_EQ(image.texture, 0u);
    // The saved name is checked as no longer a texture only after the owner deletes its retired
    // textures.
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
    // The cleared colour is read back first, so the transparent and outside checks compare with
    // what the framebuffer really holds.
    const std::uint32_t background = gl.pixel(0, 0);
    // Drawn 16 x 16 at (8, 20), the quad covers x 8..24 and y 20..36, with bottom texels on y
    // 20..28 and top ones on y 28..36; so (10, 22) falls in red, (20, 33) in magenta, and (7, 22)
    // and (10, 36) just outside.
    drawImageFrame(image, 0);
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
    drawImageFrame(image, 1);
    // 8 x 8 at (40, 40) covers 40..48 both ways, so (44, 44) lies inside the blue frame.
    EXPECT_EQ(gl.pixel(44, 44), 0x0000ffffu);
    // x -40 with width 8 covers -40..-32: nothing visible. Shift the view
    // by +44 to see it land at 4..12.
    gl.clear();
    // The translation must go to the modelview matrix to move the drawn quad; glLoadIdentity
    // afterwards takes it off again.
    glMatrixMode(GL_MODELVIEW);
    glTranslated(44, 0, 0);
    image.x = -40;
    drawImageFrame(image, 1);
    glLoadIdentity();
    EXPECT_EQ(gl.pixel(5, 44), 0x0000ffffu);
    EXPECT_EQ(gl.pixel(11, 44), 0x0000ffffu);
    // x 13 is past the 4..12 quad, so it shows the cleared colour, opaque black.
    EXPECT_EQ(gl.pixel(13, 44), 0x000000ffu);
    image.release();
}

TEST_F(ImageGl, OutlineFollowsTheRectangle) {
    // Texturing and blending are off so the outline comes out in the plain opaque white the scan
    // below looks for.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glTranslated(0.5, 0.5, 0); // put integer coordinates on pixel centres
    drawOutline(10, 20, 30, 40);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Every white pixel must lie on the border from (10, 20) to (30, 40); that border holds 2 x 21
    // + 2 x 19 = 80 pixels, and at least 70 must be lit.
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
        // Clearing alone is not checked; the names are tested only after the owner deletes what
        // the clear retired.
        list.clear();
        textures.deleteRetired();
        for (GLuint name : names)
            EXPECT_FALSE(glIsTexture(name));
        Image image;
        ASSERT_TRUE(loadTexture(image, dir.file("q.bmp")));
        // names is reset to the one texture the list still owns, which its destructor must retire.
        names = {image.texture};
        list.append(image);
    } // destroying the list clears it
    textures.deleteRetired();
    EXPECT_FALSE(glIsTexture(names[0]));
}

// A reducing owner reduces every frame of the table as it uploads (packed
// or not), the same as reduceFrame from the pixels; an image whose frame or
// size changed since, one released, one uploaded again (its old record
// names an upload no longer its own) and one uploaded without reducing
// have none; a deleted texture takes its reductions along.
TEST_F(ImageGl, ReducingOwnerReducesFramesAsItUploads) {
    // Each image has 16 x 16 texels drawn at 32 x 24, with two frames; the seed varies the texel
    // bytes so the two passes reduce different data.
    const auto makeImage = [](std::uint32_t seed) {
        Image image;
        image.pixelWidth = image.pixelHeight = 16;
        image.frameWidth = 32;
        image.frameHeight = 24;
        image.frameCount = 2;
        image.endFrame = 2;
        image.frames[0] = {1.0, 0.0, 0.0, 1.0};
        image.frames[1] = {0.5, 0.0, 0.5, 1.0};
        image.pixels = static_cast<std::uint8_t*>(std::malloc(16 * 16 * 4));
        for (std::size_t i = 0; i < 16 * 16 * 4; ++i)
            image.pixels[i] = static_cast<std::uint8_t>(i * seed + i / 5);
        return image;
    };
    textures.setReducing(true);
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "own texture");
        textures.setPacking(packed);
        Image image = makeImage(packed ? 7 : 13);
        // The texels are copied before the upload, since upload is told not to keep pixels, and
        // the copy gives reduceFrame the same bytes.
        const std::vector<std::uint8_t> pixels(image.pixels, image.pixels + 16 * 16 * 4);
        textures.upload(image, false);
        ASSERT_NE(image.texture, 0u);
        for (std::uint32_t frame = 0; frame < 2; ++frame)
            for (std::uint32_t level = 0; level < TextureOwner::kReducedLevels; ++level) {
                const ReducedFrame* made = textures.reduced(image, frame, level);
                ASSERT_NE(made, nullptr);
                const ReducedFrame expected = reduceFrame(
                    image, frame, TextureOwner::kReducedUnit << level, {pixels.data(), 16});
                EXPECT_TRUE(made->rgba == expected.rgba) << "frame " << frame << " level " << level;
            }
        EXPECT_EQ(textures.reduced(image, 2, 0), nullptr) << "past the table";
        // Copies keep the upload but change one field, so a lookup checks the frame and drawn size
        // it was reduced for; changing frame 1 still leaves frame 0 found.
        Image changed = image;
        changed.frames[1].left = 0.25;
        EXPECT_EQ(textures.reduced(changed, 1, 0), nullptr) << "a frame changed";
        EXPECT_NE(textures.reduced(changed, 0, 0), nullptr) << "the frame that did not";
        changed = image;
        changed.frameWidth = 31;
        EXPECT_EQ(textures.reduced(changed, 0, 0), nullptr) << "the drawn size changed";

        // The copy keeps the texture and upload that the released image no longer holds, so it can
        // still ask after the texture is deleted.
        const Image before = image; // the record as it was
        image.release();
        EXPECT_EQ(textures.reduced(image, 0, 0), nullptr) << "released";
        const std::uint64_t version = textures.reducedVersion();
        textures.deleteRetired();
        EXPECT_NE(textures.reducedVersion(), version) << "the texture went";
        EXPECT_EQ(textures.reduced(before, 0, 0), nullptr) << "the texture went";
        Image again = makeImage(3);
        textures.upload(again, false);
        // The new upload is told apart from the deleted one, so the old record cannot claim its
        // reductions.
        EXPECT_NE(again.upload, before.upload);
        EXPECT_NE(textures.reduced(again, 0, 0), nullptr);
        again.release();
    }
    textures.setReducing(false);
    Image plain = makeImage(5);
    textures.upload(plain, false);
    EXPECT_EQ(textures.reduced(plain, 0, 0), nullptr) << "not reducing";
    plain.release();
}
