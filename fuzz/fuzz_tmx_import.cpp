// Feeds arbitrary bytes to the TMX import as the text of a .tmx map in the
// content root. Any crash or sanitizer report is a bug; refusals are expected.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "tolm_commands/map_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    makeFuzzImages();
    const std::string input = fuzzStartDirectory() + "/input.tmx";
    tolm::importTmx(fuzzRoot(), std::span<const std::uint8_t>(data, size), input, "imported.temf");
    return 0;
}
