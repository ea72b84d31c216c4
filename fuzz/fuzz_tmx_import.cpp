// Feeds arbitrary bytes to the TMX import as a .tmx file. Any crash or
// sanitizer report is a bug; refusals are expected.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "map_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = writeFuzzInput("input.tmx", data, size);
    tolm::mapImportTmx(path, "imported.temf");
    return 0;
}
