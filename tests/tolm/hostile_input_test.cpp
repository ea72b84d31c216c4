// Every command given a missing, empty, truncated or hostile file exits 1
// with a message and without a crash; a FIFO or an endless device in place of
// any input ends it promptly instead of hanging it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "content_builder.h"
#include "test_support.h"
#include "tolm_runner.h"

namespace {

namespace fs = std::filesystem;

enum class Damage { missing, empty, truncated, garbage, fifo, endless };

const char* damageName(Damage damage) {
    switch (damage) {
    case Damage::missing:
        return "missing";
    case Damage::empty:
        return "empty";
    case Damage::truncated:
        return "truncated";
    case Damage::garbage:
        return "garbage";
    case Damage::fifo:
        return "FIFO";
    case Damage::endless:
        return "link to /dev/zero";
    }
    return "";
}

// Replaces the file at path (a valid one) by its damaged form.
void damage(const std::string& path, Damage kind) {
    std::vector<std::uint8_t> bytes = readBytes(path);
    switch (kind) {
    case Damage::fifo:
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return;
    case Damage::endless:
        fs::remove(path);
        fs::create_symlink("/dev/zero", path);
        return;
    case Damage::missing:
        fs::remove(path);
        return;
    case Damage::empty:
        bytes.clear();
        break;
    case Damage::truncated:
        bytes.resize(bytes.size() / 2);
        break;
    case Damage::garbage:
        // Large counts and sizes everywhere, no end marker.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0xff : 0xab + i % 3);
        break;
    }
    writeBytes(path, bytes);
}

struct CommandCase {
    const char* name;
    std::string file;                   // the file damaged, below the root
    std::vector<std::string> arguments; // the command
    std::string output;                 // a file that must not be written ("" for none)
    std::vector<Damage> damages = {Damage::missing, Damage::empty, Damage::truncated,
                                   Damage::garbage, Damage::fifo,  Damage::endless};
};

// Valid content for every command: images, a map, an exported TMX map, a
// compiled script with its text and tokens.
void writeValidContent(const TempStartDirectory& root) {
    writeBytes(root.file("teif/t/0_0.bmp"), readBytes(fixturePath("tolm/tile_4x2.bmp")));
    writeBytes(root.file("teif/t/1_0.teif"), readBytes(fixturePath("tolm/tile_4x2_options.teif")));
    saveMap(root.root(), "level.temf", 3, 2,
            {{0, 0, 0, "teif\\t\\0_0.bmp"}, {1, 2, 1, "teif\\t\\1_0.teif"}});
    writeBytes(root.file("tokens.txt"), readBytes(fixturePath("tolm/script/tokens.txt")));
    writeBytes(root.file("tesf/level.txt"), readBytes(fixturePath("tolm/script/level.txt")));
    writeBytes(root.file("tesf/level.tesf"), readBytes(fixturePath("tolm/script/level.tesf")));
    writeText(root.file("level.tmx"), R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" width="2" height="1" tilewidth="32" tileheight="32">
 <tileset firstgid="1" name="set"><tile id="0"><image width="32" height="32" source="teif/t/0_0.bmp"/></tile></tileset>
 <layer id="1" name="Ground" width="2" height="1"><data encoding="csv">1,0</data></layer>
</map>
)");
}

TEST(TolmHostileInput, EveryCommandExitsOneWithAMessage) {
    const CommandCase commands[] = {
        {"image info bitmap", "teif/t/0_0.bmp", {"image", "info", "teif/t/0_0.bmp"}, ""},
        {"image info engine image", "teif/t/1_0.teif", {"image", "info", "teif/t/1_0.teif"}, ""},
        {"image convert bitmap",
         "teif/t/0_0.bmp",
         {"image", "convert", "teif/t/0_0.bmp", "out.teif"},
         "out.teif"},
        {"image convert engine image",
         "teif/t/1_0.teif",
         {"image", "convert", "teif/t/1_0.teif", "out.teif"},
         "out.teif"},
        {"folder pack", "teif/t/0_0.bmp", {"folder", "pack", "t"}, "teif/t/0_0.teif"},
        {"map info", "temf/level.temf", {"map", "info", "level.temf"}, ""},
        {"map check", "temf/level.temf", {"map", "check", "level.temf"}, ""},
        {"map render", "temf/level.temf", {"map", "render", "level.temf", "out.png"}, "out.png"},
        {"map render image",
         "teif/t/1_0.teif",
         {"map", "render", "level.temf", "out.png"},
         "out.png"},
        {"map export-tmx",
         "temf/level.temf",
         {"map", "export-tmx", "level.temf", "out.tmx"},
         "out.tmx"},
        {"map import-tmx",
         "level.tmx",
         {"map", "import-tmx", "level.tmx", "new.temf"},
         "temf/new.temf"},
        {"map import-tmx image",
         "teif/t/0_0.bmp",
         {"map", "import-tmx", "level.tmx", "new.temf"},
         "temf/new.temf"},
        {"script dump", "tesf/level.tesf", {"script", "dump", "level.tesf"}, ""},
        // An empty or cut script text can still compile.
        {"script compile text",
         "tesf/level.txt",
         {"script", "compile", "level.tesf"},
         "",
         {Damage::missing, Damage::garbage, Damage::fifo, Damage::endless}},
        {"script compile tokens", "tokens.txt", {"script", "compile", "level.tesf"}, ""},
    };
    for (const CommandCase& command : commands) {
        for (Damage kind : command.damages) {
            SCOPED_TRACE(std::string(command.name) + ", " + damageName(kind) + " " + command.file);
            TempStartDirectory root;
            writeValidContent(root);
            damage(root.file(command.file), kind);
            const RunResult result = runTolm(root.path(), command.arguments);
            if (std::string(command.name) == "folder pack" && kind == Damage::missing) {
                // The folder then holds no bitmap: nothing to do.
                EXPECT_EQ(result.exitCode, 0) << describe(result);
                continue;
            }
            EXPECT_TRUE(failedWithMessage(result, ""));
            if (!command.output.empty()) {
                EXPECT_FALSE(fs::exists(root.file(command.output))) << command.output;
            }
        }
    }
}

} // namespace
