// Feeds arbitrary bytes to the compiled script reader. The blocks must stay
// consistent, and what was read must save and read back to the same bytes.
// Any crash, sanitizer report or difference is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "fuzz_support.h"
#include "script/script.h"
#include "foundation/utilities.h"

namespace {
void walkBlocks(Script& script) {
    for (std::int32_t i = 0; i < 2 + kModuleCount; ++i) {
        // Walk every block by its count: the links must stay consistent.
        InstructionList& block = script.block(i);
        block.rewind();
        for (std::int32_t n = 0; n < block.count; ++n)
            block.next();
    }
}

std::vector<std::uint8_t> savedBytes(Script& script) {
    if (!script.save(fuzzRoot(), "output.tesf"))
        std::abort(); // the folder is there and the name is good
    auto bytes = readWholeFile(fuzzRoot().path("tesf\\output.tesf"), 1 << 24);
    if (!bytes)
        std::abort();
    return *bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzRoot(); // the saves go below it
    static Script script;
    script.reset();
    const bool whole = static_cast<bool>(
        script.decodeCompiled(std::span<const std::uint8_t>(data, size), "input.tesf"));
    walkBlocks(script);
    if (!whole)
        return 0;
    const std::vector<std::uint8_t> first = savedBytes(script);
    script.reset();
    if (!script.decodeCompiled(first, "output.tesf"))
        std::abort();
    walkBlocks(script);
    if (savedBytes(script) != first)
        std::abort();
    return 0;
}
