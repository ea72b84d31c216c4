/*
 * Tests TokenTable::load, which reads opcode:pattern lines from a text file, drops blanks outside
 * quotes, derives each entry's shape from its placeholders and logs the lines it skips. Each test
 * writes a file into a temporary start directory, loads it with a log at that root, and compares
 * entries as opcode, pattern and shape.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_support.h"
#include "script/token_table.h"

namespace {

struct Loaded {
    bool result = false;
    std::unique_ptr<TokenTable> table = std::make_unique<TokenTable>();
};

// The file goes to tokens.txt in dir, the path the expected log lines name.
Loaded loadText(const TempStartDirectory& dir, const std::string& contents) {
    const std::string path = dir.file("tokens.txt");
    writeText(path, contents);
    Loaded loaded;
    loaded.result = bool(loaded.table->load(path.c_str(), ProgramLog(dir.root())));
    return loaded;
}

std::string entry(const Token& token) {
    return std::to_string(token.opcode) + " " + token.pattern + " " + std::to_string(token.shape);
}

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

TEST(TokenTable, ReadsOpcodePatternAndShapeOfEachLine) {
    struct Row {
        const char* line;
        const char* expected; // opcode, pattern, shape
    };
    // Leading digits are the opcode, and the one character after them is dropped whatever it is.
    // So 12-abc reads like 12:abc, and abc:def has opcode 0 and pattern bc:def. Shapes seen here:
    // none gives 1, one $d 2, two $d 3, six $d 7, $s alone 8, $d then $s 9, and $s before two $d
    // 3; $t is no placeholder.
    const Row rows[] = {
        {"12:abc $d, $d", "12 abc$d,$d 3"},
        {"7:ab cd $s", "7 abcd$s 8"},
        {"9:abc $d $s", "9 abc$d$s 9"},
        {"9:abc $s $d $d", "9 abc$s$d$d 3"},
        {"3:abc $d $d $d $d $d $d", "3 abc$d$d$d$d$d$d 7"},
        {"4:abc", "4 abc 1"},
        {"12-abc", "12 abc 1"},
        {"abc:def", "0 bc:def 1"},
        {"5:ab cd $d", "5 abcd$d 2"},
        {"1:ab", "1 ab 1"},
        {"8:say \"a  b\" $s", "8 say\"a  b\"$s 8"}, // blanks inside quotes stay
        {"6:x$$d $t", "6 x$$d$t 2"},                // "$$d": the second $ starts the placeholder
        {"  #x y", "0 #xy 1"}, // blanks before '#': not a comment, first blank is the separator
    };
    TempStartDirectory dir;
    std::string file;
    for (const Row& row : rows) {
        file += std::string(row.line) + "\n";
    }
    Loaded loaded = loadText(dir, file);
    ASSERT_TRUE(loaded.result);
    ASSERT_EQ(loaded.table->count, static_cast<int>(std::size(rows)));
    for (int i = 0; i < loaded.table->count; ++i) {
        EXPECT_EQ(entry(loaded.table->tokens[i]), rows[i].expected) << "line: " << rows[i].line;
    }
    EXPECT_EQ(dir.log(), "");
}

TEST(TokenTable, SkipsShortCommentAndUnderscoreLinesAndStopsAtEnd) {
    struct Case {
        const char* name;
        const char* contents;
        int count;
        const char* firstEntry;
    };
    // Lines of three characters or fewer, lines starting with # or _, and everything from _end_ on
    // are not entries; an empty file still loads. A lone CR stays in the pattern.
    const Case cases[] = {
        {"empty file", "", 0, nullptr},
        {"comments only", "# one\n#two\n", 0, nullptr},
        {"end first", "_end_\n1:abcd\n", 0, nullptr},
        {"three characters", "1:a\n1:ab\n", 1, "1 ab 1"},
        {"underscore line", "_note\n2:ab\n", 1, "2 ab 1"},
        {"lines after end unread", "1:ab\n_end_\n2:cd\n", 1, "1 ab 1"},
        {"last line without line feed", "1:ab\n2:cd $d", 2, "1 ab 1"},
        {"duplicates both stored", "1:ab\n2:ab\n", 2, "1 ab 1"},
        {"lone CR kept", "3:a\rb\n", 1, "3 a\rb 1"},
    };
    for (const Case& c : cases) {
        TempStartDirectory dir;
        Loaded loaded = loadText(dir, c.contents);
        EXPECT_TRUE(loaded.result) << c.name;
        ASSERT_EQ(loaded.table->count, c.count) << c.name;
        if (c.firstEntry != nullptr) {
            EXPECT_EQ(entry(loaded.table->tokens[0]), c.firstEntry) << c.name;
        }
    }
}

TEST(TokenTable, DropsTheCrOfWindowsLineEnds) {
    TokenTable table;
    ASSERT_TRUE(
        table.load(fixturePath("script/tokens_windows.txt").c_str(), ProgramLog(ContentRoot())));
    // The fixture ends its lines with CR LF and has a line after the terminator.
    ASSERT_EQ(table.count, 10) << "the terminator and the line after it are not entries";
    EXPECT_EQ(entry(table.tokens[0]), "131073 first 1");
    EXPECT_EQ(entry(table.tokens[2]), "131075 module$d 2");
    EXPECT_EQ(entry(table.tokens[9]), "12 move$d,$d 3");
}

TEST(TokenTable, CutsLinesAt255CharactersAndReadsTheRestAsTheNextLine) {
    TempStartDirectory dir;
    // 255 characters, then "77:tail": the rest becomes its own entry.
    const std::string first = "1:" + std::string(120, 'a') + std::string(133, ' ');
    ASSERT_EQ(first.size(), 255u);
    Loaded loaded = loadText(dir, first + "77:tail\n");
    ASSERT_EQ(loaded.table->count, 2);
    EXPECT_EQ(std::string(loaded.table->tokens[0].pattern), std::string(120, 'a'));
    EXPECT_EQ(entry(loaded.table->tokens[1]), "77 tail 1");
}

TEST(TokenTable, SkipsEntriesThatDoNotFitWithOneLogLineEach) {
    TempStartDirectory dir;
    std::string file;
    file += "1:" + std::string(127, 'p') + "\n"; // longest pattern: kept
    file +=
        "2:" + std::string(100, 'p') + " " + std::string(28, 'q') + "\n"; // 128 after blank removal
    file += "3:x $d $d $d $d $d $d $d\n";                                 // seven $d
    file += "2147483647:max\n";
    file += "2147483648:over\n";
    Loaded loaded = loadText(dir, file);
    ASSERT_TRUE(loaded.result);
    ASSERT_EQ(loaded.table->count, 2);
    EXPECT_EQ(loaded.table->tokens[0].opcode, 1);
    EXPECT_EQ(entry(loaded.table->tokens[1]), "2147483647 max 1");
    const std::string path = dir.file("tokens.txt");
    EXPECT_EQ(dir.log(), "Skipped line 2 of " + path + ": pattern longer than 127 characters\r\n" +
                             "Skipped line 3 of " + path + ": more than six $d in the pattern\r\n" +
                             "Skipped line 5 of " + path + ": opcode beyond 2147483647\r\n");
}

TEST(TokenTable, HoldsAtMost1024Entries) {
    TempStartDirectory dir;
    std::string file;
    for (int i = 0; i < 1030; ++i) {
        file += std::to_string(i) + ":op" + std::to_string(i) + "\n";
    }
    Loaded loaded = loadText(dir, file);
    ASSERT_TRUE(loaded.result);
    ASSERT_EQ(loaded.table->count, 1024);
    EXPECT_EQ(entry(loaded.table->tokens[1023]), "1023 op1023 1");
    EXPECT_EQ(countOf(dir.log(), "the table holds at most 1024 instructions\r\n"), 6);
    EXPECT_NE(dir.log().find("Skipped line 1025 of "), std::string::npos);
}

TEST(TokenTable, SkipsOfOneReasonAreListedUpToALimitThenCounted) {
    // A damaged table of 5,000 bad lines gives a bounded log, not 5,000 lines.
    TempStartDirectory dir;
    std::string file;
    // 5,000 lines over the opcode limit, then one over the pattern limit. Each reason is listed
    // for up to kMaxNoticesPerReason lines; then one closing line, at the last skipped line,
    // counts the rest: 4980 here.
    for (int i = 0; i < 5000; ++i) {
        file += "99999999999:op\n";
    }
    file += "1:" + std::string(200, 'p') + "\n";
    Loaded loaded = loadText(dir, file);
    ASSERT_TRUE(loaded.result);
    EXPECT_EQ(countOf(dir.log(), "opcode beyond 2147483647\r\n"), kMaxNoticesPerReason);
    EXPECT_NE(dir.log().find("Skipped line 5000 of " + dir.file("tokens.txt") +
                             ": opcode beyond 2147483647 (and so 4980 further lines up to this "
                             "one, not listed)\r\n"),
              std::string::npos)
        << dir.log();
    // The cap is per reason, so the other reason's single line still appears.
    EXPECT_EQ(countOf(dir.log(), "pattern longer than 127 characters"), 1);
}

TEST(TokenTable, FailsOnlyWhenTheFileCannotBeRead) {
    TempStartDirectory dir;
    TokenTable table;
    EXPECT_FALSE(table.load(dir.file("missing.txt").c_str(), ProgramLog(dir.root())));
    EXPECT_FALSE(table.load(dir.path().c_str(), ProgramLog(dir.root())))
        << "a directory is not a table";
    // An endless device also fails.
    EXPECT_FALSE(table.load("/dev/zero", ProgramLog(dir.root())))
        << "an endless device is not a table";
    // Failed loads leave count at 0.
    EXPECT_EQ(table.count, 0);
}
