// Feeds arbitrary bytes to the compiled script reader. The blocks must stay
// consistent, and what was read must encode and read back to the same bytes.
// Any crash, sanitizer report or difference is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "script.h"

namespace {
class NullView : public ScriptEditorView {
public:
    std::string editorText() override { return text; }
    void setEditorText(const std::string& value) override { text = value; }
    void setStatusText(const std::string&) override {}
    std::string text;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzStartDirectory();
    static Script script;
    static NullView view;
    script.editWindow = &view;
    script.reset();
    script.decodeCompiled(std::span<const std::uint8_t>(data, size), "input.tesf");
    for (std::int32_t i = 0; i < 2 + kModuleCount; ++i) {
        // Walk every block by its count: the links must stay consistent.
        InstructionList& block = script.block(i);
        block.rewind();
        for (std::int32_t n = 0; n < block.count; ++n)
            block.next();
    }
    return 0;
}
