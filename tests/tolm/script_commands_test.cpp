// tolm script compile and dump.

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"
#include "tolm_runner.h"

namespace {

namespace fs = std::filesystem;

// Runs tolm's script compile and dump commands on fixture scripts copied into a temporary content
// root and compares the results byte for byte with golden files. A successful compile must write
// the golden compiled script and re-save the text with CR LF line ends. A failed compile must give
// the verdict once, on standard error, and leave both files as they were. A dump must print every
// block and instruction even when the source text is absent. copyFixture places each fixture under
// the root before each run.
void copyFixture(const TempStartDirectory& root, const std::string& fixture,
                 const std::string& target) {
    writeBytes(root.file(target), readBytes(fixturePath("tolm/script/" + fixture)));
}

TEST(TolmScriptCompile, SavesTheGoldenScriptAndItsText) {
    TempStartDirectory root;
    copyFixture(root, "tokens.txt", "tokens.txt");
    copyFixture(root, "level.txt", "tesf/level.txt"); // lines end in bare line feeds
    const RunResult result = runTolm(root.path(), {"script", "compile", "level.tesf"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    // The success verdict goes to standard output, and standard error must stay empty.
    EXPECT_EQ(result.out, "Compilation: OK! \n");
    EXPECT_EQ(result.err, "");
    // The compiled script must match the golden file exactly.
    EXPECT_EQ(readBytes(root.file("tesf/level.tesf")),
              readBytes(fixturePath("tolm/script/level.tesf")));
    // Saved as the editor holds it: CR LF line ends.
    EXPECT_EQ(readBytes(root.file("tesf/level.txt")),
              readBytes(fixturePath("tolm/script/level_saved.txt")));
}

TEST(TolmScriptCompile, TokensFromAnotherFile) {
    TempStartDirectory root;
    copyFixture(root, "tokens.txt", "tables/instructions.txt");
    copyFixture(root, "level.txt", "tesf/level.txt");
    const RunResult result = runTolm(
        root.path(), {"script", "compile", "level.tesf", "--tokens", "tables/instructions.txt"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(readBytes(root.file("tesf/level.tesf")),
              readBytes(fixturePath("tolm/script/level.tesf")));
}

TEST(TolmScriptCompile, AnyOtherVerdictExitsOneAndSavesNothing) {
    struct VerdictCase {
        std::string text;
        const char* status;
    };
    // The third text is built with an explicit length of 21 because the char-pointer constructor
    // would stop at the zero byte, leaving only "first\r\nsto".
    const VerdictCase cases[] = {
        {"first\r\nsay \"a\"\r\nbogus 12\r\nclose\r\n",
         "Compilation fault. Could not compile bogus12"},
        {"module 3\r\nif 1\r\nif 2\r\nend\r\n", "Not all if conditions were closed"},
        // A zero byte is a fault of its line, never a silent end of the text.
        {std::string("first\r\nsto\0p\r\nclose\r\n", 21),
         "Compilation fault. Could not compile sto"}};
    for (const VerdictCase& test : cases) {
        SCOPED_TRACE(test.status);
        TempStartDirectory root;
        copyFixture(root, "tokens.txt", "tokens.txt");
        writeText(root.file("tesf/broken.txt"), test.text);
        // A compiled script is put in place first, so the test can tell whether a failed compile
        // overwrote it.
        copyFixture(root, "level.tesf", "tesf/broken.tesf");
        const auto previous = readBytes(root.file("tesf/broken.tesf"));
        const RunResult result = runTolm(root.path(), {"script", "compile", "broken.tesf"});
        EXPECT_EQ(result.exitCode, 1) << describe(result);
        // The verdict once, as the error line.
        EXPECT_EQ(result.out, "");
        // The error line is the program name, the source text's path relative to the root, then
        // the verdict.
        EXPECT_EQ(result.err, std::string("tolm: tesf/broken.txt: ") + test.status + "\n");
        // Unlike the editor's Save and Compile, the command keeps the
        // previous compiled script and the text as they were.
        EXPECT_EQ(readBytes(root.file("tesf/broken.tesf")), previous);
        // The source text must keep its CR LF line ends, so the failed compile did not re-save it.
        const auto source = readBytes(root.file("tesf/broken.txt"));
        EXPECT_EQ(std::string(source.begin(), source.end()), test.text);
    }
}

TEST(TolmScriptDump, PrintsEveryBlockAndInstruction) {
    TempStartDirectory root;
    copyFixture(root, "level.tesf", "tesf/level.tesf");
    const RunResult result = runTolm(root.path(), {"script", "dump", "level.tesf"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    // Opcodes are printed in decimal, then in hex with a name where one is known, followed by the
    // shape and its arguments.
    EXPECT_EQ(result.out, "script: level.tesf\n"
                          "first block: 4 instructions\n"
                          "  0: opcode 131073 (0x20001, open first block), shape 1\n"
                          "  1: opcode 11 (0xb), shape 3: 3, 4\n"
                          "  2: opcode 10 (0xa), shape 8: \"hi there\"\n"
                          "  3: opcode 131072 (0x20000, close block), shape 1\n"
                          "second block: 3 instructions\n"
                          "  0: opcode 131074 (0x20002, open second block), shape 1\n"
                          "  1: opcode 12 (0xc), shape 9: 5, \"sword\"\n"
                          "  2: opcode 131072 (0x20000, close block), shape 1\n"
                          "module 31: 5 instructions\n"
                          "  0: opcode 131075 (0x20003, open module), shape 2: 31\n"
                          "  1: opcode 65538 (0x10002, condition), shape 2: 2\n"
                          "  2: opcode 10 (0xa), shape 8: \"x 1\"\n"
                          "  3: opcode 65536 (0x10000, end condition), shape 1\n"
                          "  4: opcode 131072 (0x20000, close block), shape 1\n");
    // The source text is not needed for a dump.
    EXPECT_NE(result.err.find("warning: tesf/level.txt"), std::string::npos) << result.err;
}

} // namespace
