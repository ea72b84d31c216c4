#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "script/script.h"

// The texts of every message a compile gave, in order.
inline std::vector<std::string> messageTexts(const CompileResult& result) {
    std::vector<std::string> texts;
    for (const CompileMessage& message : result.messages) {
        texts.push_back(message.text);
    }
    return texts;
}

// Lines joined and ended as the edit control does: CR LF, none after the last.
inline std::string crlf(std::initializer_list<const char*> lines) {
    std::string text;
    bool first = true;
    for (const char* line : lines) {
        if (!first) {
            text += "\r\n";
        }
        text += line;
        first = false;
    }
    return text;
}

// Fills the table directly: (opcode, pattern without blanks).
inline void setTokens(TokenTable& table, const std::vector<std::pair<int, const char*>>& entries) {
    table.count = 0;
    for (const auto& [opcode, pattern] : entries) {
        Token& token = table.tokens[table.count++];
        std::strcpy(token.pattern, pattern);
        token.opcode = opcode;
        token.shape = shapeOfPattern(pattern);
    }
}

// The block-switching and condition instructions plus one of each shape.
inline void setStandardTokens(TokenTable& table) {
    setTokens(table, {{kOpcodeOpenFirstBlock, "first"},
                      {kOpcodeOpenSecondBlock, "second"},
                      {kOpcodeOpenModule, "module$d"},
                      {kOpcodeCloseBlock, "close"},
                      {kOpcodeNeutralCondition, "neutral"},
                      {kOpcodeEndCondition, "end"},
                      {0x10002, "if$d"},
                      {1, "stop"},
                      {2, "wait$d"},
                      {3, "move$d,$d"},
                      {4, "box$d,$d,$d"},
                      {5, "rect$d,$d,$d,$d"},
                      {6, "five$d,$d,$d,$d,$d"},
                      {7, "six$d,$d,$d,$d,$d,$d"},
                      {8, "say$s"},
                      {9, "show$d$s"}});
}

// Every link of a block is consistent: count steps along next return to head,
// prev mirrors next.
inline bool ringIsConsistent(const InstructionList& list) {
    if (list.count == 0) {
        return list.head == nullptr && list.tail == nullptr;
    }
    const Instruction* node = list.head;
    for (int i = 0; i < list.count; ++i) {
        if (node->next->prev != node) {
            return false;
        }
        if (i == list.count - 1 && node != list.tail) {
            return false;
        }
        node = node->next;
    }
    return node == list.head;
}

// A block's records as text: "opcode/shape[ints]\"str\"" joined by spaces.
inline std::string describe(const InstructionList& list) {
    std::string out;
    const Instruction* node = list.head;
    for (int i = 0; i < list.count; ++i) {
        if (!out.empty()) {
            out += ' ';
        }
        out += std::to_string(node->opcode) + "/" + std::to_string(node->shape);
        for (int k = 0; k < node->intCount(); ++k) {
            out += (k == 0 ? "[" : ",") + std::to_string(node->ints()[k]);
        }
        if (node->intCount() > 0) {
            out += "]";
        }
        if (node->hasString()) {
            out += std::string("\"") + node->str() + "\"";
        }
        node = node->next;
    }
    return out;
}

// Every non-empty block of a script as "[index] records ", in file order.
inline std::string describeBlocks(Script& script) {
    std::string out;
    for (int b = 0; b < 2 + kModuleCount; ++b) {
        if (script.block(b).count > 0) {
            out += "[" + std::to_string(b) + "] " + describe(script.block(b)) + " ";
        }
    }
    return out;
}
