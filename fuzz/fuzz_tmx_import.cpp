// Feeds arbitrary bytes to the TMX import as the text of a .tmx map in the
// content root. Any crash or sanitizer report is a bug; refusals are expected.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "tolm_commands/map_commands.h"

namespace {
// Images for tiles to name: teif/f/a.bmp and teif/f/b.bmp (1 x 1 pixel).
void makeImages() {
    static bool made = false;
    if (made)
        return;
    made = true;
    static const std::uint8_t bitmap[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                          0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0,
                                          0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0,  0,
                                          0,   0,   0,  0, 0, 0, 0, 0, 0, 9, 9,  9, 0};
    makeFuzzFolder("teif/f");
    writeFuzzInput("teif/f/a.bmp", bitmap, sizeof bitmap);
    writeFuzzInput("teif/f/b.bmp", bitmap, sizeof bitmap);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    makeImages();
    const std::string input = fuzzStartDirectory() + "/input.tmx";
    tolm::importTmx(fuzzRoot(), std::span<const std::uint8_t>(data, size), input, "imported.temf");
    return 0;
}
