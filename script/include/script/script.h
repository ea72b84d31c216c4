#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/instruction_list.h"
#include "foundation/notices.h"
#include "foundation/result.h"
#include "script/script_compiler.h"
#include "script/token_table.h"

// The script document: its text, its name, its compiled blocks and the
// instruction table it is compiled against.

constexpr std::size_t kScriptTextSize = 1048576; // compiled text at most, a terminating zero included
constexpr std::size_t kScriptNameSize = 256;     // at most 255 characters
constexpr std::int32_t kModuleCount = 32;
constexpr std::uint8_t kScriptFileVersion = 21;

// Opcodes the compiler itself interprets; every other value is an ordinary
// instruction.
constexpr std::int32_t kOpcodeCloseBlock = 0x20000;
constexpr std::int32_t kOpcodeOpenFirstBlock = 0x20001;
constexpr std::int32_t kOpcodeOpenSecondBlock = 0x20002;
constexpr std::int32_t kOpcodeOpenModule = 0x20003; // the line's first number is the module
constexpr std::int32_t kOpcodeEndCondition = 0x10000;
constexpr std::int32_t kOpcodeNeutralCondition = 0x10001; // neither opens nor ends a condition
constexpr std::int32_t kConditionBit = 0x10000;           // set: opens a condition

namespace script_detail {
template <std::size_t> InstructionPool& samePool(InstructionPool& pool) {
    return pool;
}
template <std::size_t... I>
std::array<InstructionList, sizeof...(I)> listsOver(InstructionPool& pool,
                                                    std::index_sequence<I...>) {
    return {{InstructionList(samePool<I>(pool))...}};
}
} // namespace script_detail

// The compiled blocks of one script and the pool their records come from.
// Each owns its pool, so compiling, loading or resetting one leaves every
// other alone.
class ScriptBlocks {
public:
    ScriptBlocks() = default;
    ~ScriptBlocks();
    ScriptBlocks(const ScriptBlocks&) = delete;
    ScriptBlocks& operator=(const ScriptBlocks&) = delete;

    // The 34 blocks in file order: 0 firstBlock, 1 secondBlock, 2 + m module m.
    // index must be 0 to 33.
    InstructionList& block(std::int32_t index);
    // The records the blocks link: how many of each shape are in use.
    const InstructionPool& pool() const { return *pool_; }
    // Every block emptied (and with them the pool).
    void clearBlocks();

private:
    // Made before the blocks below and destroyed after them.
    std::unique_ptr<InstructionPool> pool_ = std::make_unique<InstructionPool>();

public:
    InstructionList firstBlock{*pool_};
    InstructionList secondBlock{*pool_};
    std::array<InstructionList, kModuleCount> modules =
        script_detail::listsOver(*pool_, std::make_index_sequence<kModuleCount>());
    InstructionList* currentBlock = nullptr; // receives the next compiled instruction
};

// What the compiler said, in the words of the status line.
constexpr char kCompiledOk[] = "Compilation: OK! ";
constexpr char kConditionsNotClosed[] = "Not all if conditions were closed";
constexpr char kCompileFaultPrefix[] = "Compilation fault. Could not compile ";

struct CompileMessage {
    std::int32_t line = 0; // 1-based line it is about; 0 when it names none ("Compilation: OK! ")
    std::string text;
};

struct CompileResult {
    // Every message in the order the compiler gave it; the last, never
    // missing, is the verdict that stays on the status line.
    std::vector<CompileMessage> messages;
    // The line that could not be compiled (compilation stopped there); 0 when
    // every line was compiled.
    std::int32_t faultLine = 0;

    const CompileMessage& verdict() const { return messages.back(); }
    bool ok() const { return verdict().text == kCompiledOk; }
};

// Compiles text (lines ended by CR LF or a bare LF) line by line against
// tokens into blocks, which are cleared first. Messages for misplaced block
// and condition instructions do not stop compilation; the verdict is
// "Compilation: OK! ", "Not all if conditions were closed" (its line: where
// the innermost condition left open began), or "Compilation fault. Could not
// compile %s" naming the first line that cannot be compiled, with the blocks
// holding the lines before it. A line cannot be compiled when it matches no
// token, has no block to go to, would exceed the pool of its shape, is longer
// than 259 characters without its blanks, holds a number beyond 2147483647 or
// a string over 255 characters, opens a module without naming one, holds only
// blanks, or lies beyond the first 1,048,575 characters of the text or after
// a zero byte (the line holding the zero is the one reported). The fault
// message shows the line without blanks and without its CR, cut to 259
// characters. blocks.currentBlock carries over from the previous compilation.
CompileResult compileScript(const std::string& text, const TokenTable& tokens,
                            ScriptBlocks& blocks);

// The script document: its text, its name, its compiled blocks and the
// instruction table it is compiled against. The map editor keeps one Script
// for the whole run; any number may be constructed (tests do).
class Script : public ScriptBlocks {
public:
    Script() = default;

    // Takes source as the script's text and compiles it into the blocks
    // against tokens (compileScript).
    CompileResult compile(std::string_view source);

    // currentBlock none, name and text emptied, all blocks cleared (and with
    // them the script's pool).
    void reset();

    // Writes the blocks to <root>/tesf/<fileName> and the text to
    // <root>/tesf/<base>.txt, where base is fileName up to its first dot. The
    // whole text is saved, also beyond the 1,048,575 characters compiled. Each
    // file is replaced atomically; a failure leaves the previous file and adds
    // a notice (scriptSaveFailed, scriptTextSaveFailed). name becomes fileName
    // once the compiled file is written. Names of 256 characters or more,
    // names whose compiled file would be their own text file ("a.txt"), and
    // names that would leave the tesf folder, are refused like a file that
    // cannot be created. Fails when either file could not be written.
    Result save(const ContentRoot& root, const char* fileName, Notices* notices = nullptr);

    // Reads <root>/tesf/<fileName> into the blocks and <root>/tesf/<base>.txt
    // into text (bare LF line ends become CR LF). Fails when the compiled file
    // cannot be read (notice scriptLoadFailed, nothing changes; Result::missing
    // when it cannot be opened) or has another version (notice scriptVersion;
    // name set, blocks and text kept). A source text that cannot be read adds
    // scriptTextLoadFailed (blocks loaded, text kept); so does one holding a
    // zero byte, with the notice scriptTextRefused (an edit control could only
    // hold it cut short). A damaged compiled file (truncated, unknown shape,
    // module index 32 or more, more records than the pool holds, a string
    // without its terminator) stops reading with the notice scriptDamaged; the
    // blocks keep the records read before the damage and the text file is
    // still read; the load succeeds. currentBlock is not changed.
    Result load(const ContentRoot& root, const char* fileName, Notices* notices = nullptr);
    // The compiled half of load, from the file's bytes: name = fileName, the
    // version checked, the blocks read (notices and results as for load). The
    // text is not touched.
    Result decodeCompiled(std::span<const std::uint8_t> bytes, const char* fileName,
                          Notices* notices = nullptr);

    std::string text;                // the source, lines ended by CR LF
    char name[kScriptNameSize] = {}; // document file name without folder; empty when unnamed
    TokenTable tokens;
};
