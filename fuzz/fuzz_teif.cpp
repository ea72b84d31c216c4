// Feeds arbitrary bytes to the engine image (.teif) decoder with each
// program's loader options. What decodes must encode, and encoding what that
// decodes to must give the same bytes again. Any crash, sanitizer report or
// difference is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "foundation/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const LoaderOptions& options :
         {kMapEditorLoading, kFolderImageHandlerLoading, kImageHandlerLoading}) {
        Image image;
        if (decodeImageFile(image, bytes, options)) {
            std::vector<std::uint8_t> first;
            if (!encodeImageFile(image, first))
                std::abort();
            Image again;
            std::vector<std::uint8_t> second;
            if (!decodeImageFile(again, first, options) || !encodeImageFile(again, second) ||
                first != second)
                std::abort();
            again.release();
        }
        image.release();
    }
    return 0;
}
