/*
 * Compiles a script's source text into instruction lists, one of which is current at a time.
 * compileScript walks the text line by line: it strips each line, finds its first matching token,
 * reads the arguments into a prototype and appends it to blocks.currentBlock, which opener lines
 * set. Messages collect in the result as they arise. The first line that cannot be compiled ends
 * the run with a fault naming that line; otherwise a closing message reports either the innermost
 * unclosed condition or success. The blocks are cleared first, so after a fault they hold the
 * lines compiled before it.
 */
#include "script/script.h"

#include <cstring>

#include "foundation/utilities.h"

namespace {

constexpr std::size_t kLineSize = kPathSize; // a compiled line holds at most 259 characters

// True for a stripped line left with nothing, or with only the CR of its line end.
bool isBlankOnly(const char* line) {
    return line[0] == '\0' || (line[0] == '\r' && line[1] == '\0');
}

} // namespace

ScriptBlocks::~ScriptBlocks() {
    clearBlocks();
}

InstructionList& ScriptBlocks::block(std::int32_t index) {
    if (index == 0) {
        return firstBlock;
    }
    if (index == 1) {
        return secondBlock;
    }
    // Indices from 2 on are modules, so index 2 is module 0.
    return modules[index - 2];
}

void ScriptBlocks::clearBlocks() {
    firstBlock.clear();
    secondBlock.clear();
    for (InstructionList& module : modules) {
        module.clear();
    }
}

void Script::reset() {
    currentBlock = nullptr;
    name[0] = '\0';
    text.clear();
    clearBlocks();
}

// The text is stored before compiling, so it is kept even when compilation faults.
CompileResult Script::compile(std::string_view source) {
    text.assign(source);
    return compileScript(text, tokens, *this);
}

CompileResult compileScript(const std::string& editor, const TokenTable& tokens,
                            ScriptBlocks& blocks) {
    CompileResult result;
    std::int32_t depth = 0;
    // Lines where the conditions still open began, innermost last.
    std::vector<std::int32_t> openConditions;
    std::int32_t lineNumber = 1;
    // Bound by reference: the block that openers choose stays set in blocks after the call, and a
    // block already set there receives lines until the first opener.
    InstructionList*& currentBlock = blocks.currentBlock;
    auto setStatus = [&](std::string message) {
        result.messages.push_back({lineNumber, std::move(message)});
    };

    // The compiled text ends at the first zero byte and at 1,048,575
    // characters; the first line beyond is reported.
    const std::size_t zero = editor.find('\0');
    std::size_t length = zero == std::string::npos ? editor.size() : zero;
    if (length > kScriptTextSize - 1) {
        length = kScriptTextSize - 1;
    }
    // cut is set when anything of editor lies past length, whether because of a zero byte or
    // because of the size limit; the shortened copy is then the text that gets compiled.
    const bool cut = editor.size() > length;
    std::string kept;
    if (cut) {
        kept.assign(editor, 0, length);
    }
    const char* text = cut ? kept.c_str() : editor.c_str();

    blocks.clearBlocks();
    TokenIndex tokenIndex;
    tokenIndex.build(tokens);

    char line[kLineSize] = {};
    // Returns the result with the messages gathered so far, the offending line without its CR, and
    // faultLine set to the current line.
    auto fault = [&](const char* offending) {
        std::string shown(offending);
        if (!shown.empty() && shown.back() == '\r') {
            shown.pop_back(); // the line's end, not part of the line
        }
        setStatus(kCompileFaultPrefix + shown);
        result.faultLine = lineNumber;
        return result;
    };
    // Shows the line at position from the full editor text rather than from the shortened copy.
    auto faultBeyondBuffer = [&](std::size_t position) {
        stripBlanks(line, editor.c_str() + position, sizeof line);
        return fault(line);
    };
    // Keeps openConditions.size() equal to depth while depth is positive, and keeps it empty
    // otherwise: an end at depth 0 drops depth to -1 with a message and no pop, and the next
    // opener brings it back to 0 without a push, so that opener is never reported as unclosed.
    auto applyConditionRule = [&](std::int32_t opcode) {
        // The end and neutral opcodes are tested before the condition bit, so any bit of their own
        // never opens a condition.
        if (opcode == kOpcodeEndCondition) {
            if (currentBlock == nullptr) {
                setStatus("Using end condition outside of module");
            } else if (--depth < 0) {
                setStatus("Too many end instruction instructions applied");
            } else {
                openConditions.pop_back();
            }
        } else if (opcode == kOpcodeNeutralCondition) {
            // neither opens nor ends a condition
        } else if ((opcode & kConditionBit) != 0) {
            if (currentBlock == nullptr) {
                setStatus("Using if instruction outside of module");
            } else if (++depth > 0) {
                openConditions.push_back(lineNumber);
            }
        }
    };

    std::size_t position = 0;
    for (;; ++lineNumber) {
        // If the text was cut, reaching its end reports the first line beyond the cut.
        if (position >= length) {
            if (cut) {
                return faultBeyondBuffer(position);
            }
            break;
        }
        const char* start = text + position;
        const char* lineFeed =
            static_cast<const char*>(std::memchr(start, '\n', length - position));
        // A cut text's last line has no line feed and may be cut mid-line, so it is reported from
        // its start in the full text.
        if (lineFeed == nullptr && cut) {
            return faultBeyondBuffer(position);
        }
        const std::size_t rawLength =
            lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - start) : length - position;
        const bool endsInCrLf =
            lineFeed != nullptr && rawLength > 0 && start[rawLength - 1] == '\r';
        // Characters of the line before its CR LF (a last line without line
        // feed counts whole, as does a line ended by a bare LF).
        const std::size_t n = endsInCrLf ? rawLength - 1 : rawLength;
        // The following line's start, or length for the last line.
        const std::size_t next = lineFeed != nullptr ? position + rawLength + 1 : length;

        bool overflow = false;
        stripBlanks(line, start, sizeof line, &overflow);
        if (lineFeed != nullptr && !endsInCrLf && n > 0) {
            // A bare LF reads like CR LF: the copy ends in its CR.
            const std::size_t copied = std::strlen(line);
            if (copied + 1 < sizeof line) {
                line[copied] = '\r';
                line[copied + 1] = '\0';
            } else {
                // A line with no room left for its CR counts as overflowing.
                overflow = true;
            }
        }

        // Only comments and lines with no characters at all are skipped, and lineNumber still
        // counts them. A line of blanks has n > 0, so if stripping leaves only its CR it faults
        // below.
        if (line[0] == '#' || n == 0) {
            position = next;
            continue;
        }
        // With an empty token table, the first line that is not skipped faults.
        if (overflow || isBlankOnly(line) || tokens.count <= 0) {
            return fault(line);
        }
        const std::int32_t match = tokenIndex.findFirstMatch(tokens, line);
        if (match < 0) {
            return fault(line);
        }
        const Token& token = tokens.tokens[match];

        InstructionPrototype prototype;
        prototype.opcode = token.opcode;
        prototype.shape = token.shape;
        // Room is checked here, before any block is chosen, so the append below cannot fail for
        // lack of pool room.
        if (readArguments(line, prototype) != ArgumentStatus::ok ||
            !blocks.pool().hasRoom(token.shape)) {
            return fault(line);
        }

        // Block rule.
        switch (token.opcode) {
        // Closing only adds a message when no block is open. currentBlock is left as it was, so
        // the closer itself is appended to the block it closes.
        case kOpcodeCloseBlock:
            if (currentBlock == nullptr) {
                setStatus("Calling to close module, outside of an actual module");
            }
            break;
        case kOpcodeOpenFirstBlock:
            currentBlock = &blocks.firstBlock;
            break;
        case kOpcodeOpenSecondBlock:
            currentBlock = &blocks.secondBlock;
            break;
        case kOpcodeOpenModule: {
            std::int32_t module = 0;
            // A module opener with no digits outside quotes faults. A number too large for i32
            // reads as INT32_MAX and gets the illegal-module message.
            if (!readFirstNumber(line, module)) {
                return fault(line); // names no module
            }
            // On an illegal index currentBlock keeps its earlier block and the opener is appended
            // there; with no earlier block the line faults below.
            if (module < kModuleCount) {
                currentBlock = &blocks.modules[module];
            } else {
                setStatus("Illegal module call. All modules must be in between 0 to 31");
            }
            break;
        }
        default:
            break;
        }

        if (currentBlock == nullptr) {
            // No block to receive the instruction: its messages, then the fault.
            applyConditionRule(token.opcode);
            return fault(line);
        }
        currentBlock->append(prototype);
        applyConditionRule(token.opcode);

        position = next;
    }

    if (depth > 0) {
        lineNumber = openConditions.back();
        setStatus(kConditionsNotClosed);
    } else {
        lineNumber = 0;
        setStatus(kCompiledOk);
    }
    return result;
}
