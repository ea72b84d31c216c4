// tolm image info, image convert and folder pack.

#include <gtest/gtest.h>

#include <filesystem>

#include "content_builder.h"
#include "test_support.h"
#include "tolm_runner.h"

namespace {

namespace fs = std::filesystem;

// One conversion to check: the fixture under tolm/ to convert, the options added after the output
// name, and the fixture under tolm/ that the output must equal byte for byte.
struct ConvertCase {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    std::string golden;
};

TEST(TolmImageConvert, WritesTheGoldenEngineImage) {
    // The first two rows start from a bitmap and the last two from an engine image. Converting
    // tile_4x2_options.teif with no options must give the same bytes back. The last row sets id,
    // flag, params and frame size but passes no --frame, and its golden is a separate fixture.
    const ConvertCase cases[] = {
        // A bitmap brings no frames, frame size 32 x 32, magenta transparent.
        {"bitmap, no options", "tile_4x2.bmp", {}, "tile_4x2_plain.teif"},
        {"bitmap, every option",
         "tile_4x2.bmp",
         {"--id", "7", "--flag", "2", "--params=-1,2,3,400", "--frame-size", "64,16", "--frame",
          "0,0,0.5,1", "--frame", "0.5,0,1,1"},
         "tile_4x2_options.teif"},
        // An engine image keeps what it holds.
        {"engine image, no options", "tile_4x2_options.teif", {}, "tile_4x2_options.teif"},
        {"engine image, options replace",
         "tile_4x2_options.teif",
         {"--id", "0", "--flag", "0", "--params", "0,0,0,0", "--frame-size", "32,32"},
         "tile_4x2_plain_frames.teif"},
    };
    for (const ConvertCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a new start directory, so an out.teif left by an earlier case can never
        // pass for this one's output; runTolm resolves the relative name "out.teif" there.
        TempStartDirectory root;
        std::vector<std::string> arguments = {"image", "convert", fixturePath("tolm/" + test.input),
                                              "out.teif"};
        // The options follow the two positional arguments, in the order the case lists them.
        arguments.insert(arguments.end(), test.options.begin(), test.options.end());
        const RunResult result = runTolm(root.path(), arguments);
        // ASSERT_EQ returns from the whole test, so a conversion that fails also skips the cases
        // after it.
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readBytes(root.file("out.teif")), readBytes(fixturePath("tolm/" + test.golden)));
    }
}

// tile_4x2_options.teif holds two frames (see PrintsWhatTheFileHolds), so seeing "frames: 1" shows
// that one --frame replaces the stored frames instead of adding to them.
TEST(TolmImageConvert, ReplacedFramesKeepTheirOrder) {
    TempStartDirectory root;
    const RunResult result =
        runTolm(root.path(), {"image", "convert", fixturePath("tolm/tile_4x2_options.teif"),
                              "out.teif", "--frame", "0.25,0,0.75,0.5"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const RunResult info = runTolm(root.path(), {"image", "info", "out.teif"});
    // Only the frame lines are checked, with find, so the other lines of the info output do not
    // matter here.
    EXPECT_NE(info.out.find("frames: 1\nframe 0: left 0.25, bottom 0, right 0.75, top 0.5\n"),
              std::string::npos)
        << info.out;
}

TEST(TolmImageInfo, PrintsWhatTheFileHolds) {
    TempStartDirectory root;
    // For an engine image the whole output is compared, including the file line with the path as
    // it was given.
    RunResult result =
        runTolm(root.path(), {"image", "info", fixturePath("tolm/tile_4x2_options.teif")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(result.out, "file: " + fixturePath("tolm/tile_4x2_options.teif") +
                              "\n"
                              "kind: engine image\n"
                              "pixel size: 4 x 2\n"
                              "transparent pixels: 1\n"
                              "frame size: 64 x 16\n"
                              "id: 7\n"
                              "flag: 2 (Brekable flag)\n"
                              "params: -1, 2, 3, 400\n"
                              "frames: 2\n"
                              "frame 0: left 0, bottom 0, right 0.5, top 1\n"
                              "frame 1: left 0.5, bottom 0, right 1, top 1\n");

    result = runTolm(root.path(), {"image", "info", fixturePath("tolm/tile_4x2.bmp")});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // The bitmap's output is matched by substrings, so the "file:" line with its long fixture path
    // and the lines between frame size and frames are left out; the frame size is 32 x 32 and
    // frames is 0, as for any bitmap.
    EXPECT_NE(
        result.out.find(
            "kind: 24-bit bitmap\npixel size: 4 x 2\ntransparent pixels: 1\nframe size: 32 x 32\n"),
        std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("frames: 0\n"), std::string::npos) << result.out;
}

TEST(TolmImageInfo, ExtensionIsTakenFromTheFirstDotOfTheFileName) {
    TempStartDirectory root;
    // The dot in the directory "my.dir" is not a file-name dot, so this file still counts as a
    // .bmp.
    writeBytes(root.file("my.dir/tile.bmp"), readBytes(fixturePath("tolm/tile_4x2.bmp")));
    writeBytes(root.file("tile.old.bmp"), readBytes(fixturePath("tolm/tile_4x2.bmp")));
    EXPECT_EQ(runTolm(root.path(), {"image", "info", "my.dir/tile.bmp"}).exitCode, 0);
    // In "tile.old.bmp" the first dot of the file name gives the extension ".old.bmp", so it is
    // refused.
    EXPECT_TRUE(failedWithMessage(runTolm(root.path(), {"image", "info", "tile.old.bmp"}),
                                  "not a .bmp or .teif"));
}

TEST(TolmFolderPack, WritesTheBitmapsOnTheGridBesideThem) {
    TempStartDirectory root;
    // Pack is given only "forest" and finds the folder under teif/, and each bitmap name gives its
    // cell as column_row.
    const std::string folder = root.file("teif/forest/");
    writeBytes(folder + "0_0.bmp", readBytes(fixturePath("tolm/tile_4x2.bmp")));
    writeSolidBitmap(folder + "1_0.bmp", 32, 32, {0, 255, 0});
    // A .teif already in cell (1, 0) means 1_0.bmp gets only a warning and the existing file stays
    // as it was.
    writeBytes(folder + "1_0.teif",
               readBytes(fixturePath("tolm/tile_4x2_options.teif"))); // takes cell (1, 0)
    writeSolidBitmap(folder + "40_2.bmp", 32, 32, {0, 0, 255});       // on no cell
    writeText(folder + "notes.txt", "not an image");
    // Cutting the bitmap to 60 bytes leaves it unreadable, so packing it must fail with its path
    // in the message.
    std::vector<std::uint8_t> broken = readBytes(fixturePath("tolm/tile_4x2.bmp"));
    broken.resize(60);
    writeBytes(folder + "2_0.bmp", broken);

    const RunResult result = runTolm(root.path(), {"folder", "pack", "forest"});
    // The run fails overall, yet it still writes 0_0.teif and gives the warnings checked below.
    EXPECT_TRUE(failedWithMessage(result, "teif/forest/2_0.bmp")); // the damaged bitmap
    EXPECT_NE(result.err.find("warning: teif/forest/40_2.bmp: not written"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("warning: teif/forest/1_0.bmp: not written"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "wrote teif/forest/0_0.teif\n");

    // Folder mode's image of a bitmap: one frame over the whole picture.
    const RunResult reference =
        runTolm(root.path(), {"image", "convert", fixturePath("tolm/tile_4x2.bmp"),
                              "reference.teif", "--frame", "0,0,1,1"});
    ASSERT_EQ(reference.exitCode, 0) << describe(reference);
    EXPECT_EQ(readBytes(folder + "0_0.teif"), readBytes(root.file("reference.teif")));
    EXPECT_EQ(readBytes(folder + "1_0.teif"), readBytes(fixturePath("tolm/tile_4x2_options.teif")));
    EXPECT_FALSE(fs::exists(folder + "40_2.teif"));
    EXPECT_FALSE(fs::exists(folder + "2_0.teif"));
}

TEST(TolmFolderPack, MissingFolderIsBadInput) {
    TempStartDirectory root;
    // The error names teif/forest, the folder that the short name "forest" resolved to.
    EXPECT_TRUE(
        failedWithMessage(runTolm(root.path(), {"folder", "pack", "forest"}), "teif/forest"));
}

} // namespace
