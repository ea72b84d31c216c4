/*
 * Sets up a private scratch tree under /tmp for the fuzzers and fills it with the inputs they
 * need. The start directory is made once per process on first use, and `fuzzRoot` is built over
 * it, so calling either creates the tree. The helpers below write input bytes and folders relative
 * to that directory.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/utilities.h"

const std::string& fuzzStartDirectory() {
    static const std::string directory = [] {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array; if it fails,
        // everything falls back to /tmp itself.
        char pattern[] = "/tmp/tolm-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string path = made == nullptr ? "/tmp" : made;
        // The subfolders are the ones the savers and loaders address by relative path, such as
        // tesf\output.tesf.
        for (const char* folder : {"teif", "temf", "tesf"})
            std::filesystem::create_directories(path + "/" + folder);
        return path;
    }();
    return directory;
}

const ContentRoot& fuzzRoot() {
    static const ContentRoot root(fuzzStartDirectory().c_str());
    return root;
}

std::string writeFuzzInput(const std::string& relative, const std::uint8_t* data,
                           std::size_t size) {
    const std::string path = fuzzStartDirectory() + "/" + relative;
    // A file that cannot be opened is silently skipped; the path is returned either way.
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

void makeFuzzFolder(const std::string& relative) {
    std::error_code error;
    // The error_code overload keeps a failure from throwing, and it is ignored.
    std::filesystem::create_directories(fuzzStartDirectory() + "/" + relative, error);
}

void makeFuzzImages() {
    static bool made = false;
    if (made)
        return;
    // The flag is set before writing, so a failed write is not retried on later inputs.
    made = true;
    static const std::uint8_t bitmap[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                          0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0,
                                          0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0,  0,
                                          0,   0,   0,  0, 0, 0, 0, 0, 0, 9, 9,  9, 0};
    makeFuzzFolder("teif/f");
    // Both files get identical bytes, so a record naming either one finds a readable bitmap.
    writeFuzzInput("teif/f/a.bmp", bitmap, sizeof bitmap);
    writeFuzzInput("teif/f/b.bmp", bitmap, sizeof bitmap);
}
