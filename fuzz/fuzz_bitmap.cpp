// Feeds arbitrary bytes to the bitmap decoder with each program's loader
// options. A decoded bitmap must encode as an engine image that decodes again.
// Any crash, sanitizer report or failed round trip is a bug.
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
        if (decodeBitmap(image, bytes, options)) {
            std::vector<std::uint8_t> encoded;
            if (!encodeImageFile(image, encoded))
                std::abort();
            Image again;
            if (!decodeImageFile(again, encoded, options) || again.pixelWidth != image.pixelWidth ||
                again.pixelHeight != image.pixelHeight || again.frameCount != image.frameCount)
                std::abort();
            again.release();
        }
        image.release();
    }
    return 0;
}
