/*
 * Tests the shared helpers without a window. The debug log appends CR LF lines to debug.txt under
 * the start directory, cuts long messages and drops a line it cannot open. The clock turns tick
 * differences into seconds. The path and text helpers split extensions, count digits, strip blanks
 * from script lines and judge engine-relative names. Each table-driven case prints its input on
 * failure, so one bad case is named without stopping the rest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"
#include "foundation/utilities.h"

// Two earlier lines must survive, and each call adds exactly one line ending in CR LF. The third
// call shows printf-style formatting with a backslash path passed through unchanged.
TEST(DebugLog, AppendsCrLfLinesAndKeepsEarlierContent) {
    TempStartDirectory dir;
    writeText(dir.file("debug.txt"), "old\r\n");
    DebugLog(dir.root(), "a");
    DebugLog(dir.root(), "b");
    DebugLog(dir.root(), "Couldnt save file : %s", "temf\\x.temf");
    EXPECT_EQ(dir.log(), "old\r\na\r\nb\r\nCouldnt save file : temf\\x.temf\r\n");
}

// A 2000-character message comes back as 511 characters plus the line end, so an overlong line is
// cut and still written rather than refused.
TEST(DebugLog, CutsOverlongMessagesTo511Characters) {
    TempStartDirectory dir;
    DebugLog(dir.root(), "%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(dir.log(), std::string(511, 'x') + "\r\n");
}

TEST(DebugLog, UnopenableLogDropsTheLineAndCreatesNothingElsewhere) {
    // Every program: no log in the start directory means no line, neither a
    // folder made nor a debug.txt in the current directory emptied.
    TempStartDirectory dir;
    writeText(dir.file("debug.txt"), "kept\r\n");
    const auto previous = std::filesystem::current_path();
    // The current directory is moved into the temporary start directory, so a log opened relative
    // to it would land on the kept debug.txt and show up in the check below.
    std::filesystem::current_path(dir.path());
    // The root names a folder that does not exist, so the log cannot be opened there.
    DebugLog(ContentRoot((dir.path() / "missing-folder").c_str()), "lost");
    // The previous directory is restored before any check can fail, so later tests do not run from
    // a removed folder.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing-folder"));
    EXPECT_EQ(dir.log(), "kept\r\n");
}

TEST(Clock, ElapsedSecondsAndFrameTick) {
    Clock clock;
    clock.init();
    ASSERT_GT(clock.frequency, 0);
    // seconds(a, b) gives (b − a) / frequency. One frequency's worth of ticks is 1.0 second, and
    // the same span reversed is −1.0.
    EXPECT_DOUBLE_EQ(clock.seconds(0, clock.frequency), 1.0);
    EXPECT_DOUBLE_EQ(clock.seconds(clock.frequency, 0), -1.0);
    const auto before = clock.read();
    clock.beginFrame();
    // frameTick is taken after the earlier read, so it cannot be smaller.
    EXPECT_GE(clock.frameTick, before);
    EXPECT_GT(g_clock.frequency, 0) << "the program clock is initialised before main";
}

// Clearing the five lowest bits rounds toward minus infinity in two's complement. So 63 gives 32,
// while −1 gives −32 and −33 gives −64.
TEST(AlignDown32, ClearsFiveLowestBits) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0}, {31, 0}, {32, 32}, {63, 32}, {-1, -32}, {-32, -32}, {-33, -64}};
    for (auto [in, out] : cases)
        EXPECT_EQ(alignDown32(in), out) << in;
}

// The extension starts at the first dot, so "a.b.bmp" gives ".b.bmp" and strips to "a". A leading
// dot makes the whole name the extension, and a name without a dot has an empty one.
TEST(PathHelpers, ExtensionStripAndDigits) {
    struct {
        const char* source;
        const char* extension;
        const char* stripped;
    } cases[] = {
        {"x.bmp", ".bmp", "x"}, {"x", "", "x"},           {"a.b.bmp", ".b.bmp", "a"},
        {".teif", ".teif", ""}, {"x.tesf", ".tesf", "x"}, {"", "", ""},
    };
    for (const auto& c : cases) {
        char extension[64] = "untouched";
        char stripped[64] = "untouched";
        getExtension(c.source, extension);
        stripExtension(c.source, stripped);
        EXPECT_STREQ(extension, c.extension) << c.source;
        EXPECT_STREQ(stripped, c.stripped) << c.source;
    }
    // A null source leaves the destination as it was.
    char destination[16] = "keep";
    getExtension(nullptr, destination);
    EXPECT_STREQ(destination, "keep");

    // Only leading ASCII digits count. A non-ASCII first byte gives 0. The literal is split in two
    // because a hex escape would otherwise swallow the following "1" as another hex digit.
    const std::pair<const char*, int> digits[] = {{"12ab", 2},
                                                  {"ab12", 0},
                                                  {"", 0},
                                                  {"007", 3},
                                                  {"\xb2"
                                                   "1",
                                                   0}};
    for (auto [text, count] : digits)
        EXPECT_EQ(countLeadingDigits(text), count) << text;
}

// The result counts the source characters before a CR or the end of the text, e.g. 9 for "set  x,
// 1". A line ended by a bare LF gives 0 even though its text is copied. Blanks and tabs are
// dropped outside quotes and kept inside them, and an unclosed quote keeps them to the line end.
// The CR is copied but the LF is not.
TEST(StripBlanks, Examples) {
    struct {
        std::string text;
        std::string destination;
        int result;
    } cases[] = {
        {"set  x, 1\r\nnext", "setx,1\r", 9},
        {"say \"a b\"\r\n", "say\"a b\"\r", 9},
        {"end", "end", 3},
        {"\r\n", "\r", 0},
        {"\nabc", "", 0},
        {"x\r\n", "x\r", 1},
        {"x\n", "x", 0},
        {"say \"a  b\tc\r\nrest", "say\"a  b\tc\r", 11},
        {"\t a\tb \r\n", "ab\r", 6},
    };
    for (const auto& c : cases) {
        char destination[kPathSize];
        // overflow starts true, so the check below proves stripBlanks clears it when nothing is
        // cut.
        bool overflow = true;
        EXPECT_EQ(stripBlanks(destination, c.text.c_str(), sizeof destination, &overflow), c.result)
            << c.text;
        EXPECT_EQ(std::string(destination), c.destination) << c.text;
        EXPECT_FALSE(overflow);
    }
}

// A 300-character line is cut to fit the destination with its terminator and reported through
// overflow. The result still counts all 300 source characters, so the caller steps past the whole
// line.
TEST(StripBlanks, LongLineIsCutAndReported) {
    const std::string line = std::string(300, 'a') + "\r\nnext";
    char destination[kPathSize];
    bool overflow = false;
    EXPECT_EQ(stripBlanks(destination, line.c_str(), sizeof destination, &overflow), 300);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(std::strlen(destination), kPathSize - 1);
}

// Backslashes become slashes, and fileNamePart takes what follows the last separator of either
// kind. Names with "..", ".", empty segments, a leading separator, a drive or no characters at all
// are unsafe.
TEST(EngineNames, NativePathsAndSafety) {
    EXPECT_EQ(toNativePath("teif\\tiles\\01.bmp"), "teif/tiles/01.bmp");
    EXPECT_STREQ(fileNamePart("teif\\old.set\\tile.teif"), "tile.teif");
    EXPECT_STREQ(fileNamePart("/a/b.c/d"), "d");
    const std::pair<const char*, bool> names[] = {
        {"teif\\tiles\\01.bmp", true}, {"teif/a.b/c.bmp", true},
        {"..\\secret.bmp", false},     {"teif\\..\\..\\x.bmp", false},
        {"/etc/passwd", false},        {"\\x.bmp", false},
        {"C:\\x.bmp", false},          {"teif\\\\x.bmp", false},
        {"teif\\.\\x.bmp", false},     {"", false},
    };
    for (auto [name, safe] : names)
        EXPECT_EQ(isSafeRelativeName(name), safe) << name;
    // copyName needs room for the terminator: "abc" fits in 4 bytes and "abcd" is refused. After
    // the refusal small still reads "abc".
    char small[4];
    EXPECT_TRUE(copyName(small, sizeof small, "abc"));
    EXPECT_FALSE(copyName(small, sizeof small, "abcd"));
    EXPECT_STREQ(small, "abc");
}
