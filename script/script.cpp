#include "script/script.h"

#include <cstring>

#include "foundation/utilities.h"

namespace {

constexpr std::size_t kLineSize = kPathSize; // a compiled line holds at most 259 characters

bool isBlankOnly(const char* line) {
    return line[0] == '\0' || (line[0] == '\r' && line[1] == '\0');
}

} // namespace

Script::Script() : text(std::make_unique<char[]>(kScriptTextSize)) {}

Script::~Script() {
    clearBlocks();
}

InstructionList& Script::block(std::int32_t index) {
    if (index == 0) {
        return firstBlock;
    }
    if (index == 1) {
        return secondBlock;
    }
    return modules[index - 2];
}

void Script::clearBlocks() {
    firstBlock.clear();
    secondBlock.clear();
    for (InstructionList& module : modules) {
        module.clear();
    }
}

void Script::reset() {
    currentBlock = nullptr;
    name[0] = '\0';
    text[0] = '\0';
    clearBlocks();
}

void Script::setStatus(const std::string& message) {
    if (editWindow != nullptr) {
        editWindow->setStatusText(message);
    }
}

std::string Script::takeEditorText() {
    std::string editor = editWindow != nullptr ? editWindow->editorText() : std::string();
    // The buffer's copy ends at the first zero byte; the text itself is kept
    // whole, so that compile reports the line holding a zero and save writes
    // it back unshortened.
    const std::size_t length = editor.size();
    const std::size_t kept = length < kScriptTextSize - 1 ? length : kScriptTextSize - 1;
    std::memcpy(text.get(), editor.data(), kept);
    text[kept] = '\0';
    return editor;
}

void Script::compile() {
    if (editWindow == nullptr) {
        return;
    }
    std::int32_t depth = 0;
    const std::string editor = takeEditorText();
    const std::size_t length = std::strlen(text.get());
    // Text beyond the buffer is not compiled; its first line is reported.
    const bool cut = editor.size() > length;

    clearBlocks();
    tokenIndex_.build(tokens);

    char line[kLineSize] = {};
    auto fault = [&](const char* offending) {
        std::string shown(offending);
        if (!shown.empty() && shown.back() == '\r') {
            shown.pop_back(); // the line's end, not part of the line
        }
        setStatus("Compilation fault. Could not compile " + shown);
    };
    auto faultBeyondBuffer = [&](std::size_t position) {
        stripBlanks(line, editor.c_str() + position, sizeof line);
        fault(line);
    };
    auto applyConditionRule = [&](std::int32_t opcode) {
        if (opcode == kOpcodeEndCondition) {
            if (currentBlock == nullptr) {
                setStatus("Using end condition outside of module");
            } else if (--depth < 0) {
                setStatus("Too many end instruction instructions applied");
            }
        } else if (opcode == kOpcodeNeutralCondition) {
            // neither opens nor ends a condition
        } else if ((opcode & kConditionBit) != 0) {
            if (currentBlock == nullptr) {
                setStatus("Using if instruction outside of module");
            } else {
                ++depth;
            }
        }
    };

    std::size_t position = 0;
    while (true) {
        if (position >= length) {
            if (cut) {
                faultBeyondBuffer(position);
                return;
            }
            break;
        }
        const char* start = text.get() + position;
        const char* lineFeed =
            static_cast<const char*>(std::memchr(start, '\n', length - position));
        if (lineFeed == nullptr && cut) {
            faultBeyondBuffer(position);
            return;
        }
        const std::size_t rawLength =
            lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - start) : length - position;
        const bool endsInCrLf =
            lineFeed != nullptr && rawLength > 0 && start[rawLength - 1] == '\r';
        // Characters of the line before its CR LF (a last line without line
        // feed counts whole, as does a line ended by a bare LF).
        const std::size_t n = endsInCrLf ? rawLength - 1 : rawLength;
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
                overflow = true;
            }
        }

        if (line[0] == '#' || n == 0) {
            position = next;
            continue;
        }
        if (overflow || isBlankOnly(line) || tokens.count <= 0) {
            fault(line);
            return;
        }
        const std::int32_t match = tokenIndex_.findFirstMatch(tokens, line);
        if (match < 0) {
            fault(line);
            return;
        }
        const Token& token = tokens.tokens[match];

        InstructionPrototype prototype;
        prototype.opcode = token.opcode;
        prototype.shape = token.shape;
        if (readArguments(line, prototype) != ArgumentStatus::ok ||
            !pool_->hasRoom(token.shape)) {
            fault(line);
            return;
        }

        // Block rule.
        switch (token.opcode) {
        case kOpcodeCloseBlock:
            if (currentBlock == nullptr) {
                setStatus("Calling to close module, outside of an actual module");
            }
            break;
        case kOpcodeOpenFirstBlock:
            currentBlock = &firstBlock;
            break;
        case kOpcodeOpenSecondBlock:
            currentBlock = &secondBlock;
            break;
        case kOpcodeOpenModule: {
            std::int32_t module = 0;
            if (!readFirstNumber(line, module)) {
                fault(line); // names no module
                return;
            }
            if (module < kModuleCount) {
                currentBlock = &modules[module];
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
            fault(line);
            return;
        }
        currentBlock->append(prototype);
        applyConditionRule(token.opcode);

        position = next;
    }

    setStatus(depth > 0 ? "Not all if conditions were closed" : "Compilation: OK! ");
}
