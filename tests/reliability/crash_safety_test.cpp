// A program killed at any moment while saving leaves the previous file or the
// new one, whole: never a mix, an empty file, or a temporary file that a later
// load would take for content.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "foundation/image_files.h"
#include "tilemap/image_folders.h"
#include "script/script.h"
#include "test_support.h"
#include "tilemap/tile_map.h"
#include "tilemap_test_helpers.h"

namespace {

namespace fs = std::filesystem;

// A 255 x 255 map, every cell of the three layers painted, from two images;
// which image goes where depends on variant.
std::vector<std::uint8_t> largeMapFile(const std::string& a, const std::string& b, int variant) {
    MapFileBuilder f;
    f.header(255, 255);
    for (int layer = 0; layer < 3; ++layer) {
        f.byte(2); // the next layer
        std::vector<std::pair<int, int>> first, second;
        for (int column = 0; column < 255; ++column)
            for (int row = 0; row < 255; ++row)
                ((column + row + variant) % 3 == 0 ? first : second).push_back({column, row});
        f.record(a, first).record(b, second);
    }
    return f.byte(3).bytes(); // the end
}

// A name below the folder that is content: not a hidden temporary file.
bool isTemporary(const std::string& name) {
    return name.size() > 5 && name[0] == '.' && name.ends_with(".tmp");
}

TEST(CrashSafety, SavesKilledAtRandomMomentsLeaveTheOldOrTheNewFileWhole) {
    // A large map, a script and an image saved over and over by a child
    // process that is killed at a random moment, forty times.
    TempStartDirectory dir;
    const std::string a = image(dir, "teif\\t\\0_0.bmp", {200, 0, 0});
    const std::string b = image(dir, "teif\\t\\1_0.bmp", {0, 200, 0});
    fs::create_directory(dir.file("tesf"));
    TileMap maps[2];
    Script scripts[2];
    Image images[2];
    const std::string imagePath = dir.file("teif/t/big.teif");
    std::vector<std::uint8_t> mapBytes[2], scriptBytes[2], textBytes[2], imageBytes[2];
    for (int v = 0; v < 2; ++v) {
        writeBytes(dir.file("temf/source.temf"), largeMapFile(a, b, v));
        ASSERT_TRUE(maps[v].load(dir.root(), "source.temf", kMapEditorLoading));
        ASSERT_TRUE(maps[v].save(dir.root(), "saved.temf"));
        mapBytes[v] = readBytes(dir.file("temf/saved.temf"));

        scripts[v].text.clear();
        for (int line = 0; line < 40000; ++line)
            scripts[v].text += (v == 0 ? "; first version, line " : "; second version of line ") +
                             std::to_string(line) + "\r\n";
        scripts[v].save(dir.root(), "saved.tesf");
        scriptBytes[v] = readBytes(dir.file("tesf/saved.tesf"));
        textBytes[v] = readBytes(dir.file("tesf/saved.txt"));

        const Rgb colour{std::uint8_t(v * 200), 100, 50};
        ASSERT_TRUE(decodeBitmap(images[v],
                                 bitmapBytes(512, 512, [&](auto, auto) { return colour; }),
                                 kImageHandlerLoading));
        ASSERT_TRUE(writeImageFile(dir.root(), images[v], imagePath.c_str()));
        imageBytes[v] = readBytes(imagePath);
    }
    ASSERT_NE(mapBytes[0], mapBytes[1]);
    ASSERT_NE(textBytes[0], textBytes[1]) << dir.log();
    ASSERT_GT(mapBytes[0].size(), 100000u);

    std::mt19937 random(12345);
    int killedMidway = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            for (int v = 0;; v = 1 - v) {
                maps[v].save(dir.root(), "saved.temf");
                scripts[v].save(dir.root(), "saved.tesf");
                writeImageFile(dir.root(), images[v], imagePath.c_str());
            }
        }
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto map = readBytes(dir.file("temf/saved.temf"));
        const auto compiled = readBytes(dir.file("tesf/saved.tesf"));
        const auto text = readBytes(dir.file("tesf/saved.txt"));
        EXPECT_TRUE(map == mapBytes[0] || map == mapBytes[1]) << map.size() << " bytes";
        EXPECT_TRUE(compiled == scriptBytes[0] || compiled == scriptBytes[1]);
        EXPECT_TRUE(text == textBytes[0] || text == textBytes[1]) << text.size() << " bytes";
        const auto picture = readBytes(imagePath);
        EXPECT_TRUE(picture == imageBytes[0] || picture == imageBytes[1]) << picture.size();
        // Besides the content, at most a hidden temporary file (named when the
        // kill fell between naming the finished file and the rename).
        const std::pair<const char*, std::set<std::string>> folders[] = {
            {"temf", {"source.temf", "saved.temf"}},
            {"tesf", {"saved.tesf", "saved.txt"}},
            {"teif/t", {"0_0.bmp", "1_0.bmp", "big.teif"}}};
        for (const auto& [folder, content] : folders)
            for (const auto& entry : fs::directory_iterator(dir.file(folder))) {
                const std::string name = entry.path().filename().string();
                if (content.count(name) != 0)
                    continue;
                EXPECT_TRUE(isTemporary(name)) << folder << "/" << name;
                ++killedMidway;
                fs::remove(entry.path());
            }
    }
    // With unnamed temporary files, a stray one only appears when the kill
    // falls between naming the finished file and renaming it.
    EXPECT_LT(killedMidway, 10);

    // What is there loads as content.
    TileMap loaded;
    EXPECT_TRUE(loaded.load(dir.root(), "saved.temf", kMapEditorLoading));
    EXPECT_EQ(loaded.width, 255u);
    for (Image& picture : images)
        picture.release();
}

TEST(CrashSafety, StrayTemporaryFilesAreNotTakenForContent) {
    TempStartDirectory dir;
    const std::string a = image(dir, "teif\\t\\0_0.bmp", {200, 0, 0});
    // A temporary file left by a save killed at the wrong moment.
    writeBytes(dir.file("teif/t/.1_0.bmp.Xy12ab34.tmp"), solidBitmap({0, 0, 200}));
    writeBytes(dir.file("teif/t/.0_0.bmp.Xy12ab35.tmp"), {});
    TileMap map;
    map.create(4, 4);
    EXPECT_TRUE(loadPaletteFolder(dir.root(), map, "t", kMapEditorLoading));
    EXPECT_EQ(map.layerImages[0].count, 1) << "only 0_0.bmp is an image of the folder";
    EXPECT_EQ(dir.log(), "");
}

} // namespace
