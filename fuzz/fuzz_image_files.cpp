// Feeds arbitrary bytes to the bitmap and engine image readers in every
// program mode. Any crash or sanitizer report is a bug.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "image_files.h"
#include "program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bmp = writeFuzzInput("input.bmp", data, size);
    const std::string teif = writeFuzzInput("input.teif", data, size);
    for (ProgramKind kind :
         {ProgramKind::MapEditor, ProgramKind::FolderImageHandler, ProgramKind::ImageHandler}) {
        setProgramKind(kind);
        for (const std::string& path : {bmp, teif}) {
            Image image;
            if (loadImage(image, path.c_str())) {
                std::vector<std::uint8_t> bytes;
                encodeImageFile(image, bytes);
            }
            image.release();
        }
    }
    return 0;
}
