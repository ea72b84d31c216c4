#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/token_table.h"

// What an editor needs to know of a script's words: the command words of the
// instruction table with the arguments they take, how the parts of a line are
// coloured, and which lines of a block go together.

enum class WordKind : std::uint8_t {
    none,            // not a word of the table
    command,         // an ordinary instruction
    blockOpen,       // opens a block: the first, the second, a module
    blockClose,      // closes a block
    conditionOpen,   // opens a condition
    conditionMiddle, // stands inside a condition, neither opens nor closes it
    conditionClose,  // ends a condition
};

struct ScriptWord {
    std::string word;      // as the table spells it
    std::string arguments; // "number, \"text\"", empty for none
    WordKind kind = WordKind::command;
};

// The command words of a table in table order, each once (the first pattern
// of a word gives its arguments and kind). A word is the pattern's leading run
// of letters and underscores; patterns without one give none.
class ScriptWords {
public:
    ScriptWords() = default;
    explicit ScriptWords(const TokenTable& table);

    const std::vector<ScriptWord>& all() const { return words_; }
    // The entry of word (case counts), or null.
    const ScriptWord* find(std::string_view word) const;
    // The words starting with prefix, case ignored, in table order.
    std::vector<const ScriptWord*> startingWith(std::string_view prefix) const;

private:
    std::vector<ScriptWord> words_;
    std::unordered_map<std::string, std::size_t> index_;
};

enum class SpanKind : std::uint8_t { comment, word, number, string };

struct LineSpan {
    int start = 0;
    int length = 0;
    SpanKind kind = SpanKind::word;
    WordKind word = WordKind::none; // for SpanKind::word
    bool operator==(const LineSpan&) const = default;
};

// The coloured parts of one line (one byte a character, no line end): a line
// whose first character past its blanks is '#' is a comment; otherwise its
// leading word when it is the table's, then each double-quoted run (to the
// next quote or the line's end) and each run of digits outside them.
std::vector<LineSpan> lineSpans(std::string_view line, const ScriptWords& words);

// The table's kind of a line's leading word (WordKind::none for comments and
// unknown words).
WordKind lineWordKind(std::string_view line, const ScriptWords& words);

// The leading word of a line, past its blanks: its start and length (length
// 0 when the line does not start with one).
std::pair<int, int> leadingWord(std::string_view line);

// The lines that belong with line (0-based) as one block or one condition,
// line itself excluded, in order: a block opener and the next block closer (no
// other opener between); a condition's opener, its middles and its closer at
// the same depth, within its block. kindOf gives each line's kind; lineCount
// bounds the search. Empty when line holds no block word or its partner is
// missing.
std::vector<int> partnerLines(int line, int lineCount, const std::function<WordKind(int)>& kindOf);
