// Script::save and Script::load: the compiled script file and its source text.
//
// Compiled file, little-endian: version byte 21, i32 section count (2 + used
// modules), then sections. A section is a tag byte (1 firstBlock, 2
// secondBlock, 4 module), for modules a module index byte, an i32 record
// count and the records. A record is i32 shape, i32 opcode and the payload:
// shapes 2 to 7 (shape - 1) i32 values, shape 8 a 256-byte zero-terminated
// string field, shape 9 one i32 and the string field.

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "script/script.h"
#include "foundation/utilities.h"

namespace {

constexpr std::uint8_t kFirstBlockTag = 1;
constexpr std::uint8_t kSecondBlockTag = 2;
constexpr std::uint8_t kModuleTag = 4;
constexpr std::int32_t kBlockCount = 2 + kModuleCount;
// The largest file the writer can produce is about 172 KB (every pool full).
constexpr std::size_t kMaxCompiledFileSize = 1024 * 1024;
constexpr std::size_t kMaxTextFileSize = 64 * 1024 * 1024;

// The compiled file's path for fileName; false for names that do not fit
// `name` or would leave the tesf folder.
bool compiledFilePath(const ContentRoot& root, const char* fileName, std::string& path) {
    const std::size_t length = std::strlen(fileName);
    if (length == 0 || length >= kScriptNameSize) {
        return false;
    }
    const std::string engineName = std::string("tesf\\") + fileName;
    if (!isSafeRelativeName(engineName.c_str())) {
        return false;
    }
    // A name such as "a.txt" would put the compiled file over its own source.
    char base[kScriptNameSize] = {};
    stripExtension(fileName, base);
    if (std::string(base) + ".txt" == fileName) {
        return false;
    }
    path = root.path(engineName.c_str());
    return true;
}

// The text file's path: the file name up to its first dot, with ".txt".
std::string textFilePath(const ContentRoot& root, const char* fileName) {
    char base[kScriptNameSize] = {};
    stripExtension(fileName, base);
    return root.path((std::string("tesf\\") + base + ".txt").c_str());
}

void writeBlock(ByteWriter& writer, const InstructionList& block) {
    writer.writeI32LE(block.count);
    const Instruction* record = block.head;
    for (std::int32_t i = 0; i < block.count; ++i) {
        writer.writeI32LE(record->shape);
        writer.writeI32LE(record->opcode);
        const std::int32_t* ints = record->ints();
        for (std::int32_t k = 0; k < record->intCount(); ++k) {
            writer.writeI32LE(ints[k]);
        }
        if (const char* str = record->str()) {
            // The bytes after the terminator are written as zeros.
            char field[kInstructionStringSize] = {};
            std::memcpy(field, str, strnlen(str, kInstructionStringSize - 1));
            writer.writeBytes(field, sizeof field);
        }
        record = record->next;
    }
}

// Reads one section's records into block; returns the reason when the file is
// damaged, empty otherwise.
std::string readBlock(ByteReader& reader, InstructionList& block) {
    const std::int32_t count = reader.readI32LE();
    if (reader.truncated()) {
        return "it ends early";
    }
    if (count < 0) {
        return "negative record count " + std::to_string(count);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        InstructionPrototype prototype;
        prototype.shape = reader.readI32LE();
        prototype.opcode = reader.readI32LE();
        if (reader.truncated()) {
            return "it ends early";
        }
        if (prototype.shape < 1 || prototype.shape > kShapeCount) {
            return "unknown instruction shape " + std::to_string(prototype.shape);
        }
        const std::int32_t intCount = Instruction::intCountOfShape(prototype.shape);
        for (std::int32_t k = 0; k < intCount; ++k) {
            prototype.ints[k] = reader.readI32LE();
        }
        if (prototype.shape == 8 || prototype.shape == 9) {
            reader.readBytes(prototype.str, kInstructionStringSize);
        }
        if (reader.truncated()) {
            return "it ends early";
        }
        if (std::memchr(prototype.str, '\0', kInstructionStringSize) == nullptr) {
            return "a string without its terminator";
        }
        if (block.append(prototype) == nullptr) {
            return "more instructions of shape " + std::to_string(prototype.shape) +
                   " than the pool holds";
        }
    }
    return {};
}

std::string readBlocks(ByteReader& reader, Script& script) {
    const std::int32_t sections = reader.readI32LE();
    if (reader.truncated()) {
        return "it ends early";
    }
    if (sections < 2 || sections > kBlockCount) {
        return "section count " + std::to_string(sections);
    }
    for (InstructionList* block : {&script.firstBlock, &script.secondBlock}) {
        reader.readU8(); // the tag: read and ignored
        std::string problem = readBlock(reader, *block);
        if (!problem.empty()) {
            return problem;
        }
    }
    for (std::int32_t section = 2; section < sections; ++section) {
        reader.readU8(); // the tag: read and ignored
        const std::uint8_t module = reader.readU8();
        if (reader.truncated()) {
            return "it ends early";
        }
        if (module >= kModuleCount) {
            return "module index " + std::to_string(module);
        }
        std::string problem = readBlock(reader, script.modules[module]);
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

// The text's form of a text file: up to its first zero, every bare
// LF made CR LF.
std::string editorTextOf(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (c == '\n' && (text.empty() || text.back() != '\r')) {
            text.push_back('\r');
        }
        text.push_back(c);
    }
    return text;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

Result Script::save(const ContentRoot& root, const char* fileName, Notices* notices) {
    std::string compiledPath;
    if (!compiledFilePath(root, fileName, compiledPath)) {
        const std::string reason = "not a script file name below tesf";
        addNotice(notices, NoticeKind::scriptSaveFailed, fileName == nullptr ? "" : fileName,
                  reason);
        return Result::failure(reason);
    }

    ByteWriter writer;
    writer.writeU8(kScriptFileVersion);
    std::int32_t sections = 2;
    for (const InstructionList& module : modules) {
        sections += module.count > 0 ? 1 : 0;
    }
    writer.writeI32LE(sections);
    writer.writeU8(kFirstBlockTag);
    writeBlock(writer, firstBlock);
    writer.writeU8(kSecondBlockTag);
    writeBlock(writer, secondBlock);
    for (std::int32_t m = 0; m < kModuleCount; ++m) {
        if (modules[m].count > 0) {
            writer.writeU8(kModuleTag);
            writer.writeU8(static_cast<std::uint8_t>(m));
            writeBlock(writer, modules[m]);
        }
    }
    std::string reason;
    if (!writeContentFile(root, compiledPath, writer.bytes(), &reason)) {
        addNotice(notices, NoticeKind::scriptSaveFailed, fileName, reason);
        return Result::failure(reason);
    }
    copyName(name, sizeof name, fileName);

    const std::string textPath = textFilePath(root, fileName);
    if (!writeContentFile(root, textPath, bytesOf(text), &reason)) {
        addNotice(notices, NoticeKind::scriptTextSaveFailed, textPath, reason);
        return Result::failure(textPath + ": " + reason);
    }
    return Result::success();
}

Result Script::load(const ContentRoot& root, const char* fileName, Notices* notices) {
    std::string compiledPath;
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string reason = "not a script file name below tesf";
    if (compiledFilePath(root, fileName, compiledPath)) {
        bytes = readContentFile(root, compiledPath, kMaxCompiledFileSize, &reason);
    }
    if (!bytes) {
        addNotice(notices, NoticeKind::scriptLoadFailed, fileName == nullptr ? "" : fileName,
                  reason);
        return reason.rfind("cannot open", 0) == 0 ? Result::missing(reason)
                                                   : Result::failure(reason);
    }
    if (Result decoded = decodeCompiled(*bytes, fileName, notices); !decoded) {
        return decoded;
    }

    const std::string textPath = textFilePath(root, fileName);
    const auto source = readContentFile(root, textPath, kMaxTextFileSize, &reason);
    if (!source) {
        addNotice(notices, NoticeKind::scriptTextLoadFailed, textPath, reason);
        return Result::success();
    }
    // The edit control ends its text at a zero byte: a source holding one
    // would be shown, and then saved, cut short. It is not loaded.
    if (const void* zero = std::memchr(source->data(), 0, source->size())) {
        const auto at = static_cast<const std::uint8_t*>(zero) - source->data();
        addNotice(notices, NoticeKind::scriptTextRefused, textPath,
                  "holds a zero byte at byte " + std::to_string(at) + " of " +
                      std::to_string(source->size()) +
                      "; the editor would cut it there, so it is not loaded");
        return Result::success();
    }
    text = editorTextOf(*source);
    return Result::success();
}

Result Script::decodeCompiled(std::span<const std::uint8_t> bytes, const char* fileName,
                              Notices* notices) {
    copyName(name, sizeof name, fileName);
    ByteReader reader(bytes);
    if (reader.readU8() != kScriptFileVersion) {
        const std::string reason =
            "not a compiled script of version " + std::to_string(kScriptFileVersion);
        addNotice(notices, NoticeKind::scriptVersion, fileName, reason);
        return Result::failure(reason);
    }
    clearBlocks();
    const std::string problem = readBlocks(reader, *this);
    if (!problem.empty()) {
        addNotice(notices, NoticeKind::scriptDamaged, fileName, problem);
    }
    return Result::success();
}
