// Feeds arbitrary bytes to the tokens.txt reader. Every stored entry must
// have a shape and a pattern that fits. Any crash or sanitizer report is a
// bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "script/token_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto table = std::make_unique<TokenTable>();
    Notices notices;
    table->read(std::span<const std::uint8_t>(data, size), "tokens.txt", &notices);
    if (table->count < 0 || table->count > kMaxTokens)
        std::abort();
    for (std::int32_t i = 0; i < table->count; ++i) {
        const Token& token = table->tokens[i];
        if (token.shape < 1 || token.shape > 9 || token.opcode < 0 ||
            std::memchr(token.pattern, '\0', kPatternSize) == nullptr)
            std::abort();
    }
    // Repeated complaints of one kind are bounded.
    if (notices.size() > 200)
        std::abort();
    return 0;
}
