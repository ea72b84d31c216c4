// Feeds arbitrary bytes to the bitmap and engine image decoders with every
// program's loader options, and encodes what they accept. Any crash or
// sanitizer report is a bug.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const LoaderOptions& options :
         {kMapEditorLoading, kFolderImageHandlerLoading, kImageHandlerLoading}) {
        for (const char* name : {"input.bmp", "input.teif"}) {
            Image image;
            if (decodeImage(image, name, bytes, options)) {
                std::vector<std::uint8_t> encoded;
                encodeImageFile(image, encoded);
            }
            image.release();
        }
    }
    return 0;
}
