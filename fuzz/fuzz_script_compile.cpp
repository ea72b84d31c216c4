// Compiles arbitrary script text against an arbitrary instruction table. The
// input is the table's text, a line "---", then the script's text. The
// verdict must be one of the compiler's, and the blocks consistent. Any
// crash or sanitizer report is a bug.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "script/script.h"

namespace {
bool knownVerdict(const std::string& status) {
    for (std::string_view verdict : {"Compilation: OK! ", "Not all if conditions were closed",
                                     "Compilation fault. Could not compile "})
        if (std::string_view(status).substr(0, verdict.size()) == verdict)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n---\n");
    if (split == std::string_view::npos)
        return 0;
    static Script script;
    script.reset();
    script.tokens.read(std::span<const std::uint8_t>(data, split), "tokens.txt");
    const CompileResult result = script.compile(input.substr(split + 5));
    if (!knownVerdict(result.verdict().text))
        std::abort();
    // Each message names a line of the text (the verdict "Compilation: OK! "
    // none), and a fault's line is the verdict's.
    const std::int64_t lines = std::count(script.text.begin(), script.text.end(), '\n') + 1;
    for (const CompileMessage& message : result.messages)
        if (message.line < 0 || message.line > lines ||
            (message.line == 0) != (&message == &result.verdict() && result.ok()))
            std::abort();
    if (result.faultLine != 0 && result.faultLine != result.verdict().line)
        std::abort();
    for (std::int32_t i = 0; i < 2 + kModuleCount; ++i) {
        InstructionList& block = script.block(i);
        block.rewind();
        for (std::int32_t n = 0; n < block.count; ++n)
            block.next();
    }
    return 0;
}
