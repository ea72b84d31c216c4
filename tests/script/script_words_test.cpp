/*
 * Tests ScriptWords, which takes the words from a token table's patterns for listing, exact lookup
 * and prefix completion. It also tests the free functions lineSpans, which marks the parts of one
 * line, and partnerLines, which matches block and condition words across lines. Each test builds
 * the same small table.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/script.h"
#include "script/script_words.h"
#include "script_test_helpers.h"

namespace {

// Block and condition words, commands with number and text arguments, a word repeated with other
// arguments, and a pattern with no word.
std::unique_ptr<TokenTable> demoLikeTable() {
    auto table = std::make_unique<TokenTable>();
    setTokens(*table, {{kOpcodeOpenFirstBlock, "OnLoad"},
                       {kOpcodeOpenModule, "Module$d"},
                       {kOpcodeCloseBlock, "EndBlock"},
                       {kOpcodeEndCondition, "EndIf"},
                       {kOpcodeNeutralCondition, "Else"},
                       {0x10002, "IfFlag$d"},
                       {0x10004, "IfPlayerAt$d,$d"},
                       {5, "SayAs$d,$s"},
                       {6, "Say$s"},
                       {7, "Teleport$d,$d"},
                       {8, "Teleport$d"}, // the same word again: the first one counts
                       {9, "$d,$d"}});    // no word
    return table;
}

} // namespace

TEST(ScriptWords, TheTablesWordsWithTheirArgumentsAndKinds) {
    const ScriptWords words(*demoLikeTable());
    std::vector<std::string> listed;
    // Listing keeps table order. Each $d becomes number and each $s a quoted text, joined by comma
    // and blank. The second Teleport and the wordless pattern are absent.
    for (const ScriptWord& entry : words.all())
        listed.push_back(entry.word + "|" + entry.arguments);
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "OnLoad|", "Module|number", "EndBlock|", "EndIf|", "Else|",
                          "IfFlag|number", "IfPlayerAt|number, number", "SayAs|number, \"text\"",
                          "Say|\"text\"", "Teleport|number, number"}));
    EXPECT_EQ(words.find("Module")->kind, WordKind::blockOpen);
    EXPECT_EQ(words.find("EndBlock")->kind, WordKind::blockClose);
    EXPECT_EQ(words.find("IfFlag")->kind, WordKind::conditionOpen);
    EXPECT_EQ(words.find("Else")->kind, WordKind::conditionMiddle);
    EXPECT_EQ(words.find("EndIf")->kind, WordKind::conditionClose);
    EXPECT_EQ(words.find("Say")->kind, WordKind::command);
    // find matches case exactly, while startingWith below ignores case.
    EXPECT_EQ(words.find("say"), nullptr) << "case counts, as in the compiler";
}

TEST(ScriptWords, CompletionOffersExactlyTheWordsStartingWithThePrefix) {
    const ScriptWords words(*demoLikeTable());
    auto offered = [&](const char* prefix) {
        std::vector<std::string> found;
        for (const ScriptWord* entry : words.startingWith(prefix))
            found.push_back(entry->word);
        return found;
    };
    EXPECT_EQ(offered("If"), (std::vector<std::string>{"IfFlag", "IfPlayerAt"}));
    // Case is ignored: "sa" offers SayAs and Say, in table order.
    EXPECT_EQ(offered("sa"), (std::vector<std::string>{"SayAs", "Say"}));
    EXPECT_EQ(offered("End"), (std::vector<std::string>{"EndBlock", "EndIf"}));
    // A prefix longer than every word offers nothing.
    EXPECT_EQ(offered("Teleports"), std::vector<std::string>{});
    EXPECT_EQ(offered("x"), std::vector<std::string>{});
}

TEST(ScriptWords, LineSpansAsATable) {
    const ScriptWords words(*demoLikeTable());
    using S = SpanKind;
    using W = WordKind;
    struct Row {
        const char* line;
        std::vector<LineSpan> spans;
    };
    // A span is start, length, kind and, for words, the word kind. A comment runs from # to the
    // line end: from 4 in a 22-character line, length 18. An unclosed string also runs to the end:
    // 15 of 19. An unknown word gets no span, but its numbers do.
    const Row rows[] = {
        {"    # a comment \"x\" 12", {{4, 18, S::comment}}},
        {"Module 3", {{0, 6, S::word, W::blockOpen}, {7, 1, S::number}}},
        {"  IfPlayerAt 27, 15",
         {{2, 10, S::word, W::conditionOpen}, {13, 2, S::number}, {17, 2, S::number}}},
        {"SayAs 3, \"Go on, 2 of\" 4",
         {{0, 5, S::word, W::command}, {6, 1, S::number}, {9, 13, S::string}, {23, 1, S::number}}},
        {"Say \"never closed 5", {{0, 3, S::word, W::command}, {4, 15, S::string}}},
        {"Teleprt 3, 4", {{8, 1, S::number}, {11, 1, S::number}}}, // no word of the table
        {"EndIf", {{0, 5, S::word, W::conditionClose}}},
        {"x2y 7", {{4, 1, S::number}}}, // digits inside a word are the word's
        {"", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(lineSpans(row.line, words), row.spans) << row.line;
}

TEST(ScriptWords, BlockWordsFindTheirPartners) {
    const ScriptWords words(*demoLikeTable());
    const std::vector<std::string> lines = {
        "OnLoad",              // 0
        "  IfFlag 1",          // 1
        "    IfPlayerAt 2, 3", // 2
        "      Say \"x\"",     // 3
        "    EndIf",           // 4
        "  Else",              // 5
        "    Say \"y\"",       // 6
        "  EndIf",             // 7
        "EndBlock",            // 8
        "Module 2",            // 9
        "  IfFlag 4",          // 10 (never closed inside its block)
        "EndBlock",            // 11
        "  EndIf",             // 12 (its opener is beyond a block word)
    };
    auto kindOf = [&](int line) { return lineWordKind(lines[std::size_t(line)], words); };
    const int count = static_cast<int>(lines.size());
    const std::map<int, std::vector<int>> expected = {
        {0, {8}},    {1, {5, 7}}, {2, {4}},  {3, {}},  {4, {2}},  {5, {1, 7}},
        {7, {1, 5}}, {8, {0}},    {9, {11}}, {10, {}}, {11, {9}}, {12, {}},
    };
    for (const auto& [line, partners] : expected)
        EXPECT_EQ(partnerLines(line, count, kindOf), partners) << "line " << line;
}
