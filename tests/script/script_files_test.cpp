/*
 * Exercises saving a script as a compiled .tesf file plus a .txt source, and loading it back,
 * under a tesf folder in a temporary start directory. Tests check the bytes written, the restored
 * blocks, the script's name and the program log. Each test compiles a script or builds a file by
 * hand, calls save or load with the directory root and a log, then compares blocks through
 * describeBlocks and ring links through ringIsConsistent. The hand-built files are laid out as a
 * version byte and a four-byte little-endian section count. Then, for each fixed section, come a
 * tag byte, a four-byte record count and records; a shape-1 record is a four-byte shape followed
 * by a four-byte opcode.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "script/script.h"
#include "script_test_helpers.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ScriptFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // save and load work in tesf below the root, so the folder must exist before any test
        // writes; FailedSavesKeepThePreviousFiles later removes it to show that a missing folder
        // makes a save fail.
        std::filesystem::create_directory(dir.path() / "tesf");
        // The compiler needs a token table; this one gives the block words and one instruction of
        // each shape.
        setStandardTokens(script->tokens);
    }

    std::string allBlocks() { return describeBlocks(*script); }

    bool allRingsConsistent() {
        // Two fixed blocks plus one per module, the same range describeBlocks walks.
        for (int b = 0; b < 2 + kModuleCount; ++b) {
            if (!ringIsConsistent(script->block(b))) {
                return false;
            }
        }
        return true;
    }

    // Compiles text and expects it to succeed.
    void compileOk(const std::string& text) {
        // The verdict must match exactly, trailing blank included.
        ASSERT_EQ(script->compile(text).verdict().text, "Compilation: OK! ") << text;
    }

    TempStartDirectory dir;
    std::unique_ptr<Script> script = std::make_unique<Script>();
};

// Little-endian, low byte first: 2 gives 02 00 00 00 and -1 gives ff ff ff ff, the form the
// damaged-file rows below patch byte by byte.
void appendI32(Bytes& bytes, std::int32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
    }
}

// A file with only firstBlock, holding the given shape-1 records.
Bytes firstBlockFile(int records) {
    // Version byte 21 and two sections. Section 1 holds records of shape 1 with opcodes 100, 101
    // and so on; section 2 holds none. Byte 5 is the first tag, bytes 6 to 9 the record count, and
    // record i starts at 10 + 8 * i.
    Bytes bytes{21};
    appendI32(bytes, 2);
    bytes.push_back(1);
    appendI32(bytes, records);
    for (int i = 0; i < records; ++i) {
        appendI32(bytes, 1);
        appendI32(bytes, 100 + i);
    }
    bytes.push_back(2);
    appendI32(bytes, 0);
    return bytes;
}

} // namespace

// The compiled file must equal the fixture byte for byte, and the text file holds the text's raw
// bytes with CR LF kept.
TEST_F(ScriptFilesTest, SavesTheExampleScriptByteForByte) {
    compileOk(crlf({"first", "module 3"}));
    script->save(dir.root(), "example.tesf", ProgramLog(dir.root()));
    EXPECT_EQ(readBytes(dir.file("tesf/example.tesf")),
              readBytes(fixturePath("script/example.tesf")));
    EXPECT_EQ(readBytes(dir.file("tesf/example.txt")),
              Bytes(script->text.begin(), script->text.end()));
    EXPECT_STREQ(script->name, "example.tesf");
    EXPECT_EQ(dir.log(), "");
}

TEST_F(ScriptFilesTest, LoadsTheExampleScript) {
    writeBytes(dir.file("tesf/example.tesf"), readBytes(fixturePath("script/example.tesf")));
    writeText(dir.file("tesf/example.txt"), "first\r\nmodule 3");
    script->load(dir.root(), "example.tesf", ProgramLog(dir.root()));
    // Block 5 is module 3, two past the fixed blocks. The word that opens a block is stored as
    // that block's first record, here with its module number 3.
    EXPECT_EQ(allBlocks(), "[0] 131073/1 [5] 131075/2[3] ");
    EXPECT_EQ(script->text, "first\r\nmodule 3");
    EXPECT_STREQ(script->name, "example.tesf");
    EXPECT_EQ(script->currentBlock, nullptr) << "loading selects no block";
}

TEST_F(ScriptFilesTest, SaveThenLoadRestoresEveryBlock) {
    // One instruction of each shape, the largest int, empty strings and a 240-character string,
    // spread over both fixed blocks and modules 0 and 5, so every record form passes through save
    // and load.
    const std::string source =
        crlf({"first", "stop", "wait 1", "move 1,2", "box 1,2,3", "rect 1,2,3,4", "five 1,2,3,4,5",
              "six 1,2,3,4,5,2147483647", "say \"a b\"", "show 9 \"\"", "second", "say \"\"",
              "module 0", "if 1", "end", "module 5", "close"}) +
        "\r\nshow 4 \"" + std::string(240, 'z') + "\"\r\n";
    compileOk(source);
    const std::string compiled = allBlocks();
    script->save(dir.root(), "round.tesf", ProgramLog(dir.root()));

    const Bytes bytes = readBytes(dir.file("tesf/round.tesf"));
    ASSERT_GE(bytes.size(), 5u);
    // Byte 1 is the low byte of the section count: both fixed sections are written, but modules
    // with no records are not.
    EXPECT_EQ(bytes[1], 4) << "two fixed sections and modules 0 and 5";

    // Resetting and replacing the text make sure that everything compared after the load came from
    // the files.
    script->reset();
    script->text = "replaced";
    script->load(dir.root(), "round.tesf", ProgramLog(dir.root()));
    EXPECT_EQ(allBlocks(), compiled);
    EXPECT_TRUE(allRingsConsistent());
    EXPECT_EQ(script->text, source);
    EXPECT_EQ(dir.log(), "");

    // Saved again, the file is the same.
    script->save(dir.root(), "again.tesf", ProgramLog(dir.root()));
    // A loaded script writes back exactly the bytes it was read from.
    EXPECT_EQ(readBytes(dir.file("tesf/again.tesf")), bytes);
}

TEST_F(ScriptFilesTest, AScriptWithoutModulesHasTwoSections) {
    compileOk("second\r\nstop");
    script->save(dir.root(), "plain.tesf", ProgramLog(dir.root()));
    const Bytes bytes = readBytes(dir.file("tesf/plain.tesf"));
    // An empty first section is still written. The second holds the record of its own opening
    // word, then stop.
    Bytes expected{21};
    appendI32(expected, 2);
    expected.push_back(1);
    appendI32(expected, 0);
    expected.push_back(2);
    appendI32(expected, 2);
    for (int opcode : {kOpcodeOpenSecondBlock, 1}) {
        appendI32(expected, 1);
        appendI32(expected, opcode);
    }
    EXPECT_EQ(bytes, expected);
}

TEST_F(ScriptFilesTest, TheTextGoesUnderTheNameUpToItsFirstDot) {
    compileOk("first");
    // The text file's name is cut at the first dot, so a.b.tesf pairs with a.txt.
    script->save(dir.root(), "a.b.tesf", ProgramLog(dir.root()));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "tesf/a.b.tesf"));
    EXPECT_EQ(readBytes(dir.file("tesf/a.txt")), Bytes({'f', 'i', 'r', 's', 't'}));
    script->text.clear();
    script->load(dir.root(), "a.b.tesf", ProgramLog(dir.root()));
    EXPECT_EQ(script->text, "first");
}

TEST_F(ScriptFilesTest, RejectsOtherVersionsButTakesTheName) {
    compileOk("first\r\nstop");
    const std::string before = allBlocks();
    Bytes bytes = firstBlockFile(1);
    // Only byte 0 differs. The name is still taken, but blocks and text stay as they were, so the
    // version check comes before the blocks are cleared.
    bytes[0] = 20;
    writeBytes(dir.file("tesf/old.tesf"), bytes);
    writeText(dir.file("tesf/old.txt"), "new text");
    script->load(dir.root(), "old.tesf", ProgramLog(dir.root()));
    EXPECT_EQ(dir.log(), "Incompatible script version with script editor\r\n");
    EXPECT_STREQ(script->name, "old.tesf");
    EXPECT_EQ(allBlocks(), before);
    EXPECT_EQ(script->text, "first\r\nstop");
}

TEST_F(ScriptFilesTest, MissingFilesAreLogged) {
    compileOk("first\r\nstop");
    const std::string before = allBlocks();
    // A name set by hand shows that failed loads leave it alone.
    std::strcpy(script->name, "kept.tesf");

    script->load(dir.root(), "missing.tesf", ProgramLog(dir.root()));
    script->load(dir.root(), "", ProgramLog(dir.root())); // a map without a script
    EXPECT_EQ(dir.log(),
              "Couldn't load script file missing.tesf\r\nCouldn't load script file \r\n");
    EXPECT_STREQ(script->name, "kept.tesf");
    EXPECT_EQ(allBlocks(), before);

    dir.clearLog();
    writeBytes(dir.file("tesf/notext.tesf"), firstBlockFile(2));
    // With no text file the blocks are still replaced; the miss is logged and the previous text is
    // kept.
    script->load(dir.root(), "notext.tesf", ProgramLog(dir.root()));
    EXPECT_EQ(dir.log(), "Coult not open file: " + dir.file("tesf/notext.txt") + "\r\n");
    EXPECT_EQ(allBlocks(), "[0] 100/1 101/1 ");
    EXPECT_EQ(script->text, "first\r\nstop");
}

TEST_F(ScriptFilesTest, FailedSavesKeepThePreviousFiles) {
    compileOk("first");
    std::strcpy(script->name, "kept.tesf");
    writeText(dir.file("tesf/own.txt"), "source\r\n");
    // own.txt would be its own text file.
    for (const std::string& bad : {std::string("../escape.tesf"), std::string(256, 'n'),
                                   std::string(), std::string("own.txt")}) {
        dir.clearLog();
        script->save(dir.root(), bad.c_str(), ProgramLog(dir.root()));
        EXPECT_EQ(dir.log(), "Couldn't save script file " + bad + "\r\n");
        EXPECT_STREQ(script->name, "kept.tesf");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.tesf"));
    const Bytes own = readBytes(dir.file("tesf/own.txt"));
    EXPECT_EQ(std::string(own.begin(), own.end()), "source\r\n");

    // The text file cannot be written: the compiled file is, and names the script.
    dir.clearLog();
    // A directory in the text file's place makes only the text write fail; the compiled file is
    // written and the name changes.
    std::filesystem::create_directory(dir.path() / "tesf/locked.txt");
    script->save(dir.root(), "locked.tesf", ProgramLog(dir.root()));
    EXPECT_EQ(dir.log(), "Coult not save .txt file " + dir.file("tesf/locked.txt") + "\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "tesf/locked.tesf"));
    EXPECT_STREQ(script->name, "locked.tesf");

    // No tesf folder: nothing is written.
    dir.clearLog();
    std::filesystem::remove_all(dir.path() / "tesf");
    script->save(dir.root(), "nofolder.tesf", ProgramLog(dir.root()));
    EXPECT_EQ(dir.log(), "Couldn't save script file nofolder.tesf\r\n");
    EXPECT_STREQ(script->name, "locked.tesf");
}

TEST_F(ScriptFilesTest, AZeroByteIsACompileFaultAndTheTextIsSavedWhole) {
    // 18 bytes with a zero inside "sto\0p"; the length constructor keeps the bytes after the zero.
    const std::string text("first\r\nsto\0p\r\nstop", 18);
    // Compilation reads that line only up to the zero byte, yet save writes the whole text.
    EXPECT_EQ(script->compile(text).verdict().text, "Compilation fault. Could not compile sto");
    script->save(dir.root(), "zero.tesf");
    const Bytes saved = readBytes(dir.file("tesf/zero.txt"));
    EXPECT_EQ(std::string(saved.begin(), saved.end()), text);
}

TEST_F(ScriptFilesTest, LoadingMakesBareLineFeedsCrLf) {
    writeBytes(dir.file("tesf/unix.tesf"), firstBlockFile(0));
    // Bare LF becomes CR LF, and an existing CR LF is not doubled.
    writeText(dir.file("tesf/unix.txt"), "first\nstop\r\nwait 1\n");
    script->load(dir.root(), "unix.tesf", ProgramLog(dir.root()));
    EXPECT_EQ(script->text, "first\r\nstop\r\nwait 1\r\n");
}

TEST_F(ScriptFilesTest, EveryTruncatedPrefixStopsWithOneLogLine) {
    compileOk(
        crlf({"first", "stop", "say \"abc\"", "module 7", "show 3 \"x\"", "six 1,2,3,4,5,6"}));
    script->save(dir.root(), "whole.tesf", ProgramLog(dir.root()));
    const Bytes whole = readBytes(dir.file("tesf/whole.tesf"));
    // Every proper prefix, from the version byte alone to all but the last byte, must end the load
    // with the early-end message, then the missing cut.txt message, and leave the rings linked.
    for (std::size_t length = 1; length < whole.size(); ++length) {
        writeBytes(dir.file("tesf/cut.tesf"), Bytes(whole.begin(), whole.begin() + length));
        dir.clearLog();
        script->load(dir.root(), "cut.tesf", ProgramLog(dir.root()));
        ASSERT_EQ(
            dir.log(),
            "Damaged script file cut.tesf: it ends early; the records before it are loaded\r\n"
            "Coult not open file: " +
                dir.file("tesf/cut.txt") + "\r\n")
            << length;
        ASSERT_TRUE(allRingsConsistent()) << length;
    }
}

TEST_F(ScriptFilesTest, DamagedFilesStopWithOneLogLine) {
    struct Row {
        const char* name;
        Bytes bytes;
        const char* reason;
        const char* blocks;
    };
    Bytes unknownShape = firstBlockFile(2);
    // Byte 18 is the low byte of the second record's shape (10 + 8).
    unknownShape[18] = 10; // second record's shape
    Bytes moduleBeyond = firstBlockFile(1);
    // Section count 3, then a third section naming module 32 with no records.
    moduleBeyond[1] = 3; // three sections
    moduleBeyond.insert(moduleBeyond.end(), {4, 32});
    appendI32(moduleBeyond, 0);
    Bytes negativeCount = firstBlockFile(0);
    // Bytes 6 to 9 are the first section's record count, now -1.
    negativeCount[6] = 0xff;
    negativeCount[7] = 0xff;
    negativeCount[8] = 0xff;
    negativeCount[9] = 0xff;
    Bytes tooManySections = firstBlockFile(0);
    tooManySections[1] = 35;
    // One shape-8 record (the shape of a pattern holding only $s) with opcode 7, whose string is
    // 256 'q' bytes with no terminator before the next section.
    Bytes unterminated{21};
    appendI32(unterminated, 2);
    unterminated.push_back(1);
    appendI32(unterminated, 1);
    appendI32(unterminated, 8);
    appendI32(unterminated, 7);
    unterminated.insert(unterminated.end(), 256, 'q');
    unterminated.push_back(2);
    appendI32(unterminated, 0);

    // blocks is what describeBlocks shows after the failed load. Rows that fail before the first
    // record show nothing even though the row before left records, so load clears the blocks
    // before reading. A null entry means a pool-size check instead.
    const Row rows[] = {
        {"unknown shape", unknownShape, "unknown instruction shape 10", "[0] 100/1 "},
        {"module 32", moduleBeyond, "module index 32", "[0] 100/1 "},
        {"negative count", negativeCount, "negative record count -1", ""},
        {"35 sections", tooManySections, "section count 35", ""},
        {"more records than the pool", firstBlockFile(257),
         "more instructions of shape 1 than the pool holds", nullptr},
        {"unterminated string", unterminated, "a string without its terminator", ""},
    };
    writeText(dir.file("tesf/bad.txt"), "source");
    for (const Row& row : rows) {
        writeBytes(dir.file("tesf/bad.tesf"), row.bytes);
        dir.clearLog();
        script->load(dir.root(), "bad.tesf", ProgramLog(dir.root()));
        EXPECT_EQ(dir.log(), std::string("Damaged script file bad.tesf: ") + row.reason +
                                 "; the records before it are loaded\r\n")
            << row.name;
        if (row.blocks != nullptr) {
            EXPECT_EQ(allBlocks(), row.blocks) << row.name;
        } else {
            // With 257 records the pool fills; the kPoolSize records that fit stay in the first
            // block.
            EXPECT_EQ(script->firstBlock.count, kPoolSize) << row.name;
        }
        EXPECT_TRUE(allRingsConsistent()) << row.name;
        // A damaged compiled file still lets the text file load.
        EXPECT_EQ(script->text, "source") << "the text file is still read: " << row.name;
    }
}
