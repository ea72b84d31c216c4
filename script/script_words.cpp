/*
 * Builds a lookup of script command words from a loaded token table and uses it to classify and
 * mark up single lines of script text. The constructor takes each token pattern's leading run of
 * letters and underscores as its word, keeps only the first token for each word, and turns the
 * rest of the pattern into an argument hint and the opcode into a WordKind. find and startingWith
 * answer exact and case-insensitive prefix queries. leadingWord, lineWordKind and lineSpans read a
 * line's first word and split the line into comment, word, string and number spans. partnerLines
 * uses a caller-supplied kind for each line to find the lines that pair with a block or condition
 * line.
 */
#include "script/script_words.h"

#include <cctype>

#include "script/script.h"

namespace {

// Digits are not word characters, so a pattern's word ends at its first digit, '$' or blank.
bool isWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The named opcodes are matched first, so they keep their kinds whatever bits they hold; only the
// remaining opcodes are sorted by kConditionBit into condition openers and plain commands.
WordKind kindOfOpcode(std::int32_t opcode) {
    switch (opcode) {
    case kOpcodeOpenFirstBlock:
    case kOpcodeOpenSecondBlock:
    case kOpcodeOpenModule:
        return WordKind::blockOpen;
    case kOpcodeCloseBlock:
        return WordKind::blockClose;
    case kOpcodeEndCondition:
        return WordKind::conditionClose;
    case kOpcodeNeutralCondition:
        return WordKind::conditionMiddle;
    default:
        return (opcode & kConditionBit) != 0 ? WordKind::conditionOpen : WordKind::command;
    }
}

// "$d,$d$s" as "number, number, \"text\"".
std::string argumentsOf(std::string_view rest) {
    std::string arguments;
    // A separator is added only after some text that does not already end in a blank. For
    // "$d,$d$s" the ',' gives "number, ", the next "$d" adds nothing before itself because of the
    // trailing blank, and "$s" adds ", " before "\"text\"".
    auto separate = [&] {
        if (!arguments.empty() && arguments.back() != ' ')
            arguments += ", ";
    };
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Only "$d" and "$s" are placeholders; a '$' followed by anything else, or at the very
        // end, is copied as it stands.
        if (rest[i] == '$' && i + 1 < rest.size() && (rest[i + 1] == 'd' || rest[i + 1] == 's')) {
            separate();
            arguments += rest[i + 1] == 'd' ? "number" : "\"text\"";
            // Skips the placeholder letter already handled.
            ++i;
        } else if (rest[i] == ',') {
            separate();
        } else {
            arguments += rest[i];
        }
    }
    // Drops separators left at the end, so "$d," gives "number, " in the loop and "number" after
    // trimming.
    while (!arguments.empty() && (arguments.back() == ' ' || arguments.back() == ','))
        arguments.pop_back();
    return arguments;
}

char lower(char c) {
    // std::tolower needs a value that fits unsigned char or is EOF, so a byte above 127 held in a
    // signed char goes through unsigned char first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

ScriptWords::ScriptWords(const TokenTable& table) {
    // A negative count reads as an empty table, and the count is capped at kMaxTokens so the loop
    // never reads past the tokens array.
    const std::int32_t count = table.count < 0 ? 0 : std::min(table.count, kMaxTokens);
    for (std::int32_t i = 0; i < count; ++i) {
        const Token& token = table.tokens[i];
        const std::string_view pattern(token.pattern);
        std::size_t length = 0;
        while (length < pattern.size() && isWordCharacter(pattern[length]))
            ++length;
        // A pattern that starts with a digit, '$' or blank has no word and gets no entry.
        if (length == 0)
            continue;
        std::string word(pattern.substr(0, length));
        // The first token for a word wins; later tokens with the same word but other arguments or
        // opcodes are ignored, so hint and kind come from the earliest one.
        if (index_.count(word) != 0)
            continue;
        // The index keeps a position rather than a pointer because words_ may reallocate as it
        // grows.
        index_.emplace(word, words_.size());
        words_.push_back(
            {std::move(word), argumentsOf(pattern.substr(length)), kindOfOpcode(token.opcode)});
    }
}

const ScriptWord* ScriptWords::find(std::string_view word) const {
    // The match is exact and case-sensitive; the returned pointer points into words_ and lives as
    // long as this object.
    const auto found = index_.find(std::string(word));
    return found == index_.end() ? nullptr : &words_[found->second];
}

// Matches ignore case and come back in table order; an empty prefix returns every word.
std::vector<const ScriptWord*> ScriptWords::startingWith(std::string_view prefix) const {
    std::vector<const ScriptWord*> found;
    for (const ScriptWord& entry : words_) {
        if (entry.word.size() < prefix.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < prefix.size() && same; ++i)
            same = lower(entry.word[i]) == lower(prefix[i]);
        if (same)
            found.push_back(&entry);
    }
    return found;
}

// Returns the word's offset and length; blanks are only space and tab. For "  IF x" it gives {2,
// 2}; an empty line, an all-blank line or one whose first non-blank is not a letter or '_' gives
// length 0.
std::pair<int, int> leadingWord(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    std::size_t end = start;
    while (end < line.size() && isWordCharacter(line[end]))
        ++end;
    return {static_cast<int>(start), static_cast<int>(end - start)};
}

// The lookup is exact, so a word spelt in another case than the table's gives WordKind::none.
WordKind lineWordKind(std::string_view line, const ScriptWords& words) {
    const auto [start, length] = leadingWord(line);
    if (length == 0)
        return WordKind::none;
    const ScriptWord* word =
        words.find(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
    return word == nullptr ? WordKind::none : word->kind;
}

std::vector<LineSpan> lineSpans(std::string_view line, const ScriptWords& words) {
    std::vector<LineSpan> spans;
    const auto [start, length] = leadingWord(line);
    const auto size = static_cast<int>(line.size());
    // Only a '#' as the first non-blank makes a comment, and it covers the rest of the line; a
    // later '#' is skipped like any other sign.
    if (start < size && line[static_cast<std::size_t>(start)] == '#') {
        spans.push_back({start, size - start, SpanKind::comment});
        return spans;
    }
    // Scanning starts at the first non-blank, or after the leading word when there is one.
    int i = start;
    if (length > 0) {
        const WordKind kind = lineWordKind(line, words);
        i = start + length;
        if (kind != WordKind::none)
            spans.push_back({start, length, SpanKind::word, kind});
        else
            // An unknown word's digits are its own, not a number.
            while (i < size && (isWordCharacter(line[static_cast<std::size_t>(i)]) ||
                                isDigit(line[static_cast<std::size_t>(i)])))
                ++i;
    }
    while (i < size) {
        const char c = line[static_cast<std::size_t>(i)];
        // A string without a closing quote runs to the end of the line: in a line of 4 characters,
        // "abc starting at 0 ends with end at 4 and gives the span {0, 4}.
        if (c == '"') {
            int end = i + 1;
            while (end < size && line[static_cast<std::size_t>(end)] != '"')
                ++end;
            // Includes the closing quote in the span.
            end = end < size ? end + 1 : size;
            spans.push_back({i, end - i, SpanKind::string});
            i = end;
        } else if (isDigit(c)) {
            int end = i;
            while (end < size && isDigit(line[static_cast<std::size_t>(end)]))
                ++end;
            spans.push_back({i, end - i, SpanKind::number});
            i = end;
        } else if (isWordCharacter(c)) {
            // Digits inside a word are part of it.
            while (i < size && (isWordCharacter(line[static_cast<std::size_t>(i)]) ||
                                isDigit(line[static_cast<std::size_t>(i)])))
                ++i;
        } else {
            // Blanks, punctuation and '$' produce no span.
            ++i;
        }
    }
    return spans;
}

std::vector<int> partnerLines(int line, int lineCount, const std::function<WordKind(int)>& kindOf) {
    std::vector<int> partners;
    if (line < 0 || line >= lineCount)
        return partners;
    const WordKind kind = kindOf(line);
    auto isBlockWord = [](WordKind k) {
        return k == WordKind::blockOpen || k == WordKind::blockClose;
    };
    if (kind == WordKind::blockOpen || kind == WordKind::blockClose) {
        const int step = kind == WordKind::blockOpen ? 1 : -1;
        const WordKind wanted =
            kind == WordKind::blockOpen ? WordKind::blockClose : WordKind::blockOpen;
        for (int other = line + step; other >= 0 && other < lineCount; other += step) {
            const WordKind k = kindOf(other);
            if (k == wanted)
                partners.push_back(other);
            if (isBlockWord(k))
                break;
        }
        return partners;
    }
    if (kind != WordKind::conditionOpen && kind != WordKind::conditionMiddle &&
        kind != WordKind::conditionClose)
        return partners;

    // The opener: upwards, counting the conditions closed on the way.
    int opener = line;
    // From a middle or closer the walk goes up, counting closers to step over nested conditions; a
    // block word ends the search.
    if (kind != WordKind::conditionOpen) {
        opener = -1;
        int depth = 0;
        for (int other = line - 1; other >= 0; --other) {
            const WordKind k = kindOf(other);
            if (isBlockWord(k))
                break;
            if (k == WordKind::conditionClose) {
                ++depth;
            } else if (k == WordKind::conditionOpen) {
                if (depth == 0) {
                    opener = other;
                    break;
                }
                --depth;
            }
        }
        // Without an opener at the same depth there are no partners.
        if (opener < 0)
            return partners;
    }
    // Then downwards from the opener: its middles and its closer.
    std::vector<int> group{opener};
    bool closed = false;
    int depth = 0;
    // The walk down from the opener takes middles and the first closer at depth 0; nested openers
    // raise the depth and their closers lower it again, and a block word ends the group.
    for (int other = opener + 1; other < lineCount && !closed; ++other) {
        const WordKind k = kindOf(other);
        if (isBlockWord(k))
            break;
        if (k == WordKind::conditionOpen) {
            ++depth;
        } else if (k == WordKind::conditionClose) {
            if (depth == 0) {
                group.push_back(other);
                closed = true;
            } else {
                --depth;
            }
        } else if (k == WordKind::conditionMiddle && depth == 0) {
            group.push_back(other);
        }
    }
    // The answer is the group minus the asked line, and only if that line is in the group: opener
    // 3, middle 5, closer 8 asked from 5 gives {3, 8}.
    bool found = false;
    for (int member : group) {
        if (member == line)
            found = true;
        else
            partners.push_back(member);
    }
    if (!found)
        partners.clear();
    return partners;
}
