// Compiling a script that fills the instruction pool (256 instructions of each
// of the nine shapes) against a table of 1,024 instructions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "script/script.h"

namespace {

struct Entry {
    std::string word;
    int opcode = 0;
    int shape = 0;
};

// The pattern of a word for a shape, as tokens.txt would declare it (blanks
// are removed when the table is read).
std::string patternOf(const Entry& entry) {
    std::string pattern = entry.word;
    switch (entry.shape) {
    case 1:
        break;
    case 8:
        pattern += "$s";
        break;
    case 9:
        pattern += "$d,$s";
        break;
    default:
        for (int k = 0; k < entry.shape - 1; ++k) {
            pattern += k == 0 ? "$d" : ",$d";
        }
        break;
    }
    return pattern;
}

// A script line for an entry, with blanks as a script author types them.
std::string lineOf(const Entry& entry, std::mt19937& random) {
    std::string line = entry.word;
    auto number = [&] { return std::to_string(random() % 100000); };
    switch (entry.shape) {
    case 1:
        break;
    case 8:
        line += " \"a message of some length ";
        line += number();
        line += "\"";
        break;
    case 9:
        line += " ";
        line += number();
        line += ", \"name ";
        line += number();
        line += "\"";
        break;
    default:
        for (int k = 0; k < entry.shape - 1; ++k) {
            line += k == 0 ? " " : ", ";
            line += number();
        }
        break;
    }
    return line;
}

struct Fixture {
    std::unique_ptr<Script> script = std::make_unique<Script>();
    std::string text; // the script's source
};

// words: 1,024 instruction words, none a prefix of another.
std::unique_ptr<Fixture> makeFixture(const std::vector<std::string>& words) {
    std::mt19937 random(2024);
    std::vector<Entry> entries;
    // The instructions the compiler interprets, then ordinary ones of every shape.
    entries.push_back({"BlockFirst", kOpcodeOpenFirstBlock, 1});
    entries.push_back({"BlockSecond", kOpcodeOpenSecondBlock, 1});
    entries.push_back({"BlockModule", kOpcodeOpenModule, 2});
    entries.push_back({"BlockClose", kOpcodeCloseBlock, 1});
    entries.push_back({"CondEnd", kOpcodeEndCondition, 1});
    entries.push_back({"CondIf", 0x10002, 2});
    for (std::size_t i = 0; entries.size() < kMaxTokens; ++i) {
        entries.push_back({words[i], static_cast<int>(i + 1), static_cast<int>(i % 9) + 1});
    }
    std::shuffle(entries.begin(), entries.end(), random);

    auto fixture = std::make_unique<Fixture>();
    TokenTable& table = fixture->script->tokens;
    table.count = 0;
    for (const Entry& entry : entries) {
        Token& token = table.tokens[table.count++];
        const std::string pattern = patternOf(entry);
        std::strcpy(token.pattern, pattern.c_str());
        token.opcode = entry.opcode;
        token.shape = shapeOfPattern(token.pattern);
    }

    auto find = [&](int opcode) {
        return *std::find_if(entries.begin(), entries.end(),
                             [&](const Entry& e) { return e.opcode == opcode; });
    };
    std::vector<std::vector<const Entry*>> byShape(10);
    for (const Entry& entry : entries) {
        if (entry.opcode > 0 && entry.opcode < 0x10000) {
            byShape[entry.shape].push_back(&entry);
        }
    }

    // 256 of each shape, counting the block and condition instructions: the
    // first block holds a share of the lines, then each of the 32 modules is
    // opened, opens one condition, holds its share and ends the condition.
    int ordinary[10] = {0, 256 - 1 - 32, 256 - 32 - 32, 256, 256, 256, 256, 256, 256, 256};
    std::vector<std::string> body;
    for (int shape = 1; shape <= 9; ++shape) {
        const auto& candidates = byShape[shape];
        for (int i = 0; i < ordinary[shape]; ++i) {
            body.push_back(lineOf(*candidates[random() % candidates.size()], random));
        }
    }
    std::shuffle(body.begin(), body.end(), random);

    const std::size_t share = body.size() / 33;
    std::string text = find(kOpcodeOpenFirstBlock).word + "\r\n";
    std::size_t next = 0;
    for (int chunk = 0; chunk <= kModuleCount; ++chunk) {
        if (chunk > 0) {
            text += "BlockModule " + std::to_string(chunk - 1) + "\r\nCondIf 1\r\n";
        }
        const std::size_t end = chunk == kModuleCount ? body.size() : next + share;
        for (; next < end; ++next) {
            text += body[next] + "\r\n";
        }
        if (chunk > 0) {
            text += "CondEnd\r\n";
        }
    }
    fixture->text = text;
    return fixture;
}

// 32 verbs and 32 nouns, none a prefix of another, combined into 1,024 words.
std::vector<std::string> everydayWords() {
    const char* verbs[] = {"Set",  "Get",  "Move", "Play",  "Show",  "Hide", "Spawn", "Kill",
                           "Give", "Take", "Open", "Lock",  "Fade",  "Turn", "Jump",  "Warp",
                           "Load", "Save", "Add",  "Drop",  "Call",  "Ask",  "Tell",  "Wait",
                           "Push", "Pull", "Mark", "Clear", "Shake", "Zoom", "Heal",  "Hurt"};
    const char* nouns[] = {"Tile",   "Music",  "Sound",  "Player", "Enemy",   "Item",   "Door",
                           "Flag",   "Camera", "Screen", "Text",   "Timer",   "Gold",   "Quest",
                           "Portal", "Map",    "Layer",  "Light",  "Weather", "Party",  "Shop",
                           "Chest",  "Switch", "Var",    "Path",   "Npc",     "Effect", "Image",
                           "Frame",  "Speed",  "Health", "Key"};
    std::vector<std::string> words;
    for (const char* verb : verbs) {
        for (const char* noun : nouns) {
            words.push_back(std::string(verb) + noun);
        }
    }
    return words;
}

// Every word starts with the same letters: the first character tells the
// tokens apart no longer, the search is linear over the whole table.
std::vector<std::string> sharedPrefixWords() {
    std::vector<std::string> words;
    for (int i = 0; i < 1024; ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "Do%c%c%c", 'A' + i % 26, 'a' + (i / 26) % 26,
                      'a' + i / 676);
        words.push_back(word);
    }
    return words;
}

void runCompile(benchmark::State& state, const std::vector<std::string>& words) {
    auto fixture = makeFixture(words);
    const CompileResult result = fixture->script->compile(fixture->text);
    for (int shape = 1; shape <= 9; ++shape) {
        if (fixture->script->pool().used(shape) != kPoolSize) {
            state.SkipWithError(
                ("the script does not fill the pool: " + result.verdict().text).c_str());
            return;
        }
    }
    if (!result.ok()) {
        state.SkipWithError(result.verdict().text.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture->script->compile(fixture->text).messages.size());
        benchmark::DoNotOptimize(fixture->script->firstBlock.count);
    }
    state.counters["lines"] = static_cast<double>(
        std::count(fixture->text.begin(), fixture->text.end(), '\n'));
}

void BM_CompileFullPool(benchmark::State& state) {
    runCompile(state, everydayWords());
}
void BM_CompileFullPoolSharedPrefix(benchmark::State& state) {
    runCompile(state, sharedPrefixWords());
}

} // namespace

BENCHMARK(BM_CompileFullPool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileFullPoolSharedPrefix)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
