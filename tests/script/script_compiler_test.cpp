/*
 * Drives Script::compile through a fixture that installs the standard tokens before each test. It
 * reads results as status texts and as block listings in the form opcode/shape[ints]"string". The
 * tests pin down how a line is matched against the token table, which block each record lands in,
 * and the messages for misplaced or unbalanced instructions. They also cover the limits of pools,
 * lines, strings and the text buffer, and the line each message names. Each compile starts from
 * empty blocks but keeps the previous call's current block, while reset clears both; TokenIndex is
 * checked against a first-match linear search.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/script.h"
#include "script_test_helpers.h"

namespace {

using Statuses = std::vector<std::string>;
using Tokens = std::vector<std::pair<int, const char*>>;

// The OK verdict ends in a blank; a fault's text is followed by the failing line, with its blanks
// removed and without its line end.
const char* const kOk = "Compilation: OK! ";
const char* const kFault = "Compilation fault. Could not compile ";

class CompileTest : public ::testing::Test {
protected:
    void SetUp() override { setStandardTokens(script->tokens); }

    Statuses compile(const std::string& text) { return messageTexts(script->compile(text)); }

    void useTokens(const Tokens& tokens) { setTokens(script->tokens, tokens); }

    std::string allBlocks() { return describeBlocks(*script); }

    std::unique_ptr<Script> script = std::make_unique<Script>();
};

} // namespace

// An empty line and a line starting with # make no record, even when indented; a line of blanks
// only is a fault instead.
TEST_F(CompileTest, EmptyAndCommentOnlyScriptsCompileToEmptyBlocks) {
    for (const std::string& text :
         {std::string(), crlf({"# a comment", "", "   # indented comment", "#"}) + "\r\n"}) {
        EXPECT_EQ(compile(text), Statuses{kOk});
        EXPECT_EQ(allBlocks(), "");
    }
}

// Each opener line selects the current block and also appends its own record to it, and later
// lines go to that block until the next opener.
TEST_F(CompileTest, FilesEachInstructionIntoTheBlockItsOpenerNamed) {
    const std::string text =
        crlf({"first", "stop", "wait 5", "second", "say \"hello world\"", "module 3", "move 1, 2",
              "close", "stop", "module 31", "box 1,2,3", "first", "stop"});
    EXPECT_EQ(compile(text), Statuses{kOk});
    EXPECT_EQ(describe(script->firstBlock), "131073/1 1/1 2/2[5] 131073/1 1/1");
    EXPECT_EQ(describe(script->secondBlock), "131074/1 8/8\"hello world\"");
    EXPECT_EQ(describe(script->modules[3]), "131075/2[3] 3/3[1,2] 131072/1 1/1")
        << "closing a block does not end it";
    EXPECT_EQ(describe(script->modules[31]), "131075/2[31] 4/4[1,2,3]");
    EXPECT_EQ(script->currentBlock, &script->firstBlock);
    EXPECT_TRUE(ringIsConsistent(script->modules[3]));
}

TEST_F(CompileTest, FirstMatchingTokenAndArgumentRule) {
    struct Row {
        const char* name;
        Tokens tokens; // the first-block opener is added in front
        const char* line;
        const char* firstBlockAfterOpener;
        const char* status;
    };
    const std::string faultAb = std::string(kFault) + "ab";
    // With blanks removed, go2 7 reads as go27 and go2$d yields 27, so the 2 of the word is read
    // into the number. Against abc$d, ab\r\n faults because the CR is a character, while a bare ab
    // ends early and matches with 0. For shape 8 the last quoted run before a number is kept, here
    // two.
    const Row rows[] = {
        {"ab$d before abc", {{1, "ab$d"}, {2, "abc"}}, "abc", "2/1", kOk},
        {"abc before ab$d", {{2, "abc"}, {1, "ab$d"}}, "ab5", "1/2[5]", kOk},
        {"rest of the line ignored", {{1, "abc$d"}}, "abc12xyz", "1/2[12]", kOk},
        {"last line ending early", {{1, "abc$d"}}, "ab", "1/2[0]", kOk},
        {"the CR ends no line early", {{1, "abc$d"}}, "ab\r\n", "", faultAb.c_str()},
        {"blanks removed", {{3, "move$d,$d"}}, "  move\t1 , 2 ", "3/3[1,2]", kOk},
        {"digits of the word count first", {{5, "go2$d"}}, "go2 7", "5/2[27]", kOk},
        {"quoted digits are no numbers", {{3, "pair$s$d,$d"}}, "pair \"x9\" 1, 2", "3/3[1,2]", kOk},
        {"shape 9, string first", {{9, "show$s$d"}}, "show \"a b\" 4, 5", "9/9[4]\"a b\"", kOk},
        {"shape 9, number first", {{9, "show$d$s"}}, "show 4 \"a b\" 5", "9/9[4]\"a b\"", kOk},
        {"shape 8, last run before a number",
         {{8, "say$s"}},
         "say \"one\" \"two\" 3 \"three\"",
         "8/8\"two\"",
         kOk},
        {"shape 8, unclosed quote", {{8, "say$s"}}, "say \"a  b", "8/8\"a  b\"", kOk},
        {"shape 8 ending early", {{8, "say$s"}}, "say", "8/8\"\"", kOk},
        {"case counts", {{1, "stop"}}, "Stop", "", "Compilation fault. Could not compile Stop"},
        {"largest number", {{2, "wait$d"}}, "wait 2147483647", "2/2[2147483647]", kOk},
        {"number beyond i32",
         {{2, "wait$d"}},
         "wait 2147483648",
         "",
         "Compilation fault. Could not compile wait2147483648"},
        {"unstored number may be large", {{8, "say$s"}}, "say\"x\"99999999999", "8/8\"x\"", kOk},
        {"empty pattern matches anything", {{1, "stop"}, {7, ""}}, "whatever", "7/1", kOk},
    };
    for (const Row& row : rows) {
        Tokens tokens{{kOpcodeOpenFirstBlock, "first"}};
        tokens.insert(tokens.end(), row.tokens.begin(), row.tokens.end());
        useTokens(tokens);
        EXPECT_EQ(compile("first\r\n" + std::string(row.line)), Statuses{row.status}) << row.name;
        // The expected listing is the opener record alone when the row appends nothing; otherwise
        // it is the opener, a blank and the row's records.
        const std::string expected = std::string("131073/1") +
                                     (row.firstBlockAfterOpener[0] ? " " : "") +
                                     row.firstBlockAfterOpener;
        EXPECT_EQ(describe(script->firstBlock), expected) << row.name;
    }
}

// An index out of range gives a message but not a fault, so compilation goes on to OK. The module
// 32 record and the wait land in module 31, which is still current.
TEST_F(CompileTest, ModuleIndex31IsTheLastAnd32IsRefused) {
    EXPECT_EQ(compile(crlf({"module 31", "stop", "module 32", "wait 1"})),
              (Statuses{"Illegal module call. All modules must be in between 0 to 31", kOk}));
    EXPECT_EQ(describe(script->modules[31]), "131075/2[31] 1/1 131075/2[32] 2/2[1]");
}

TEST_F(CompileTest, ConditionMessagesAndVerdicts) {
    struct Row {
        const char* text;
        Statuses statuses;
    };
    const char* const tooMany = "Too many end instruction instructions applied";
    // A surplus end draws its message each time, and compilation goes on to OK. Ifs still open at
    // the end replace the OK verdict. In the third row, the two ifs after two surplus ends are not
    // reported as open.
    const Row rows[] = {
        {"first\r\nif 1\r\nif 2\r\nend", {"Not all if conditions were closed"}},
        {"first\r\nif 1\r\nend\r\nend", {tooMany, kOk}},
        {"first\r\nend\r\nend\r\nif 1\r\nif 1", {tooMany, tooMany, kOk}},
        {"first\r\nif 1\r\nneutral\r\nend", {kOk}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(compile(row.text), row.statuses) << row.text;
    }
}

// With no current block, every row faults on its first instruction and nothing is recorded. Close,
// if, end and an illegal module index give their own message before the fault.
TEST_F(CompileTest, InstructionsWithoutABlockEndCompilationAfterTheirMessage) {
    struct Row {
        const char* text;
        Statuses statuses;
    };
    const Row rows[] = {
        {"stop", {std::string(kFault) + "stop"}},
        {"close",
         {"Calling to close module, outside of an actual module", std::string(kFault) + "close"}},
        {"if 1", {"Using if instruction outside of module", std::string(kFault) + "if1"}},
        {"end", {"Using end condition outside of module", std::string(kFault) + "end"}},
        {"module 40\r\nstop",
         {"Illegal module call. All modules must be in between 0 to 31",
          std::string(kFault) + "module40"}},
        {"module", {std::string(kFault) + "module"}}, // ends early: names no module
    };
    for (const Row& row : rows) {
        script->reset();
        EXPECT_EQ(compile(row.text), row.statuses) << row.text;
        EXPECT_EQ(allBlocks(), "") << row.text;
    }
}

// Here wait 3 alone lands in module 2, opened by the previous call, while that call's opener and
// stop are gone. After reset no block is current, so the same line faults.
TEST_F(CompileTest, TheCurrentBlockCarriesOverToTheNextCompilation) {
    compile("module 2\r\nstop");
    EXPECT_EQ(compile("wait 3"), Statuses{kOk});
    EXPECT_EQ(allBlocks(), "[4] 2/2[3] ");
    script->reset();
    EXPECT_EQ(compile("wait 3"), Statuses{std::string(kFault) + "wait3"});
}

TEST_F(CompileTest, AFaultKeepsTheLinesBeforeIt) {
    EXPECT_EQ(compile(crlf({"first", "stop", "bogus 1", "stop"})),
              Statuses{std::string(kFault) + "bogus1"});
    EXPECT_EQ(describe(script->firstBlock), "131073/1 1/1");

    // With an empty token table, comments and empty lines still compile, but any other line
    // faults.
    script->tokens.count = 0;
    EXPECT_EQ(compile("# comment\r\n\r\n"), Statuses{kOk});
    EXPECT_EQ(compile("# comment\r\nfirst"), Statuses{std::string(kFault) + "first"});
}

TEST_F(CompileTest, BlankOnlyLinesAreFaults) {
    // A blanks-only line faults with nothing after the fault text, whether it ends in CRLF, in LF
    // or at the end of the text, and the opener before it stays.
    for (const char* text : {"first\r\n  \t \r\nstop", "first\n  \t \nstop", "first\r\n   "}) {
        EXPECT_EQ(compile(text), Statuses{kFault}) << text;
        EXPECT_EQ(describe(script->firstBlock), "131073/1");
    }
}

TEST_F(CompileTest, BareLineFeedsReadLikeCrLf) {
    const std::vector<std::string> scripts = {
        crlf({"first", "wait 5", "", "# note", "say \"a\"", "module 4", "show 1 \"b\"", "close"}),
        crlf({"first", "stop", "st", "stop"}), // "st" with its CR matches no pattern
    };
    for (const std::string& withCrLf : scripts) {
        const Statuses statuses = compile(withCrLf);
        const std::string blocks = allBlocks();
        std::string withLf;
        // Dropping every CR turns CRLF into bare LF, and the statuses and blocks must match those
        // of the CRLF text.
        for (char c : withCrLf) {
            if (c != '\r') {
                withLf += c;
            }
        }
        EXPECT_EQ(compile(withLf), statuses) << withLf;
        EXPECT_EQ(allBlocks(), blocks) << withLf;
    }
}

// The opener is a shape 1 record, so it and 255 stops fill the 256-record pool.
TEST_F(CompileTest, PoolOfOneShapeHolds256Instructions) {
    std::string text = "first"; // shape 1 as well
    for (int i = 0; i < 255; ++i) {
        text += "\r\nstop";
    }
    EXPECT_EQ(compile(text), Statuses{kOk});
    EXPECT_EQ(script->firstBlock.count, 256);
    // Recompiling starts afresh: 256 shape 1 records fit again, and wait 1 is shape 2 and still
    // fits. The next stop would be the 257th shape 1 record and is refused, leaving 257 records in
    // all.
    EXPECT_EQ(compile(text + "\r\nwait 1\r\nstop"), Statuses{std::string(kFault) + "stop"});
    EXPECT_EQ(script->firstBlock.count, 257);
    EXPECT_EQ(script->firstBlock.tail->opcode, 2) << "the 257th stop is not appended";
}

TEST_F(CompileTest, LinesAndStringsBeyondTheirBuffers) {
    useTokens({{kOpcodeOpenFirstBlock, "first"}, {8, "$s"}, {1, "stop"}});
    // Two quotes around 255 x's make 257 characters, which with the CR still fit a line; 256 x's
    // are refused, and the fault shows the whole quoted string.
    const std::string longest = "\"" + std::string(255, 'x') + "\""; // 257 + CR fits the line
    EXPECT_EQ(compile("first\r\n" + longest + "\r\n"), Statuses{kOk});
    EXPECT_EQ(std::string(script->firstBlock.tail->str()), std::string(255, 'x'));

    const std::string tooLongString = "\"" + std::string(256, 'x') + "\"";
    EXPECT_EQ(compile("first\r\n" + tooLongString + "\r\n"), Statuses{kFault + tooLongString});

    const std::string tooLongLine = "stop" + std::string(255, 'y') + "\r\n"; // 259 + CR
    const Statuses statuses = compile("first\r\n" + tooLongLine);
    // The 259-character line is refused even though it starts with stop; the fault text is those
    // 259 characters, and nothing is appended.
    EXPECT_EQ(statuses, Statuses{kFault + tooLongLine.substr(0, 259)});
    EXPECT_EQ(describe(script->firstBlock), "131073/1");
}

TEST_F(CompileTest, TextBeyondTheTextBufferIsReportedNotDropped) {
    const std::string head = "first\r\n#";
    // The "stop" line starts exactly where the buffer ends.
    std::string text = head + std::string(kScriptTextSize - 1 - head.size() - 2, 'c') + "\r\n";
    ASSERT_EQ(text.size(), kScriptTextSize - 1);
    EXPECT_EQ(compile(text + "stop"), Statuses{std::string(kFault) + "stop"});
    // The buffer ends inside the "wait" line.
    EXPECT_EQ(compile(text.substr(0, text.size() - 4) + "\r\nwait 12345"),
              Statuses{std::string(kFault) + "wait12345"});
    EXPECT_EQ(describe(script->firstBlock), "131073/1");
}

// Every line is tried against the same table twice: once with token 9 a plain word, and once with
// it empty, which then catches every line the earlier tokens miss. The index must return the table
// position that the first-match scan gives, or -1.
TEST(TokenIndex, ChoosesWhatALinearSearchInTableOrderChooses) {
    const std::vector<const char*> lines = {
        "12,3",       "1",           "ab",          "abc",    "abcdefghij5",  "abcdefghik",
        "abcdefgh",   "abcdefghijk", "\"q\"5",      "\"q",    "$x",           "$",
        "zz",         "zq",          "q",           "a",      "abcdefghij\r", "\r",
        "abcdefghi7", "7abc",        "abcdefgh$d9", "\"\"\"", "ab\r"};
    auto table = std::make_unique<TokenTable>();
    for (bool withEmptyPattern : {false, true}) {
        setTokens(*table, {{1, "$d,$d"},
                           {2, "abc$d"},
                           {3, "abcdefghij$d"},
                           {4, "abcdefghik"},
                           {5, "$s$d"},
                           {6, "$x"},
                           {7, "ab"},
                           {8, "abcdefgh$d"},
                           {9, withEmptyPattern ? "" : "none"},
                           {10, "zz"},
                           {11, "a"}});
        TokenIndex index;
        index.build(*table);
        for (const char* line : lines) {
            int linear = -1;
            for (int i = 0; i < table->count && linear < 0; ++i) {
                if (matchesPattern(table->tokens[i].pattern, line)) {
                    linear = i;
                }
            }
            EXPECT_EQ(index.findFirstMatch(*table, line), linear) << line;
        }
    }
}

TEST_F(CompileTest, EachScriptKeepsItsOwnRecords) {
    // A second script compiling, filling its pool and being reset leaves the
    // first one's blocks and pool untouched.
    ASSERT_EQ(compile(crlf({"first", "stop", "wait 5", "module 2", "say \"kept\""})),
              Statuses{kOk});
    const std::string before = allBlocks();
    auto other = std::make_unique<Script>();
    setStandardTokens(other->tokens);
    std::string full = "first\r\n";
    for (int i = 0; i < kPoolSize; ++i)
        full += "wait 1\r\n";
    other->compile(full);
    EXPECT_EQ(other->pool().used(2), kPoolSize);
    // This script used two shape 2 records, wait 5 and the module 2 opener, and two shape 1
    // records, its opener and stop; the other script's full pool changes neither count.
    EXPECT_EQ(script->pool().used(2), 2);
    other->reset();
    // Destroying the other script after its reset must leave this script's records intact.
    other.reset();
    EXPECT_EQ(allBlocks(), before);
    EXPECT_EQ(script->pool().used(1), 2);
    EXPECT_TRUE(ringIsConsistent(script->firstBlock));
}

TEST_F(CompileTest, EachMessageNamesTheLineItIsAbout) {
    // Every message the compiler gives, each with the line it names: the
    // verdict last; "Compilation: OK! " names none; a condition left open
    // names where the innermost one still open began.
    using Lines = std::vector<std::pair<int, std::string>>;
    const std::string fault = kFault;
    const char* const tooMany = "Too many end instruction instructions applied";
    const char* const illegal = "Illegal module call. All modules must be in between 0 to 31";
    struct Row {
        std::string text;
        Lines messages;
        int faultLine;
    };
    // A comment line that ends where the compiled text does.
    const std::string toTheEnd(kScriptTextSize - 1 - 9, '#');
    const Row rows[] = {
        {crlf({"first", "stop"}), {{0, kOk}}, 0},
        {crlf({"# a", "", "first", "  bogus 1", "stop"}), {{4, fault + "bogus1"}}, 4},
        {"first\nstop\n\nwait x\n", {{4, fault + "waitx"}}, 4},
        {crlf({"first", "stop", "   "}), {{3, fault}}, 3},
        {crlf({"first", "wait 9999999999"}), {{2, fault + "wait9999999999"}}, 2},
        {"first\r\nsay \"" + std::string(256, 'x') + "\"",
         {{2, fault + "say\"" + std::string(255, 'x')}},
         2},
        {crlf({"first", "if 1", "if 2", "end", "stop"}), {{2, kConditionsNotClosed}}, 0},
        {crlf({"first", "if 1", "end", "if 2", "if 3", "stop"}), {{5, kConditionsNotClosed}}, 0},
        {crlf({"first", "module 40", "stop", "if 1", "# open"}),
         {{2, illegal}, {4, kConditionsNotClosed}},
         0},
        {crlf({"first", "end", "if 1", "end", "end"}), {{2, tooMany}, {4, tooMany}, {5, tooMany}, {0, kOk}}, 0},
        {crlf({"# x", "close", "stop"}),
         {{2, "Calling to close module, outside of an actual module"}, {2, fault + "close"}},
         2},
        {crlf({"", "if 1"}), {{2, "Using if instruction outside of module"}, {2, fault + "if1"}}, 2},
        {crlf({"end"}), {{1, "Using end condition outside of module"}, {1, fault + "end"}}, 1},
        {crlf({"first", "module"}), {{2, fault + "module"}}, 2},
        {std::string("first\r\nstop\r\nsto\0p\r\nstop", 23), {{3, fault + "sto"}}, 3},
        {"first\r\n" + toTheEnd + "\r\nstop", {{3, fault + "stop"}}, 3},
    };
    for (const Row& row : rows) {
        script->reset();
        const CompileResult result = script->compile(row.text);
        Lines messages;
        for (const CompileMessage& message : result.messages)
            messages.push_back({message.line, message.text});
        const std::string shown = row.text.substr(0, 60);
        EXPECT_EQ(messages, row.messages) << shown;
        EXPECT_EQ(result.faultLine, row.faultLine) << shown;
        // ok() must be true exactly when the last message is the OK verdict.
        EXPECT_EQ(result.ok(), row.messages.back().second == kOk) << shown;
    }
}
