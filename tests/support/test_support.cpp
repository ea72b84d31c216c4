/*
 * Builds the on-disk setting tests run in: a self-removing temporary directory with a content root
 * over it, byte and text file helpers, a writer of 24-bit bitmap files, and a runner that executes
 * code in a forked child dropped to user nobody. writeSolidBitmap is bitmapBytes fed to
 * writeBytes, and the runner reports back only through the child's exit status.
 */
#include "test_support.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

#include "foundation/utilities.h"

namespace fs = std::filesystem;

TempStartDirectory::TempStartDirectory() {
    std::random_device random;
    // Up to 100 random names are tried; create_directory returns false for a name that already
    // exists, so a collision just moves on to the next draw. If every attempt fails, path_ stays
    // empty and the non-fatal EXPECT lets construction finish.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("tolm-test-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = candidate;
            break;
        }
    }
    EXPECT_FALSE(path_.empty()) << "cannot create a temporary directory";
    root_ = ContentRoot(path_.c_str());
    EXPECT_FALSE(root_.empty()) << "the temporary directory's path is too long for a root";
}

TempStartDirectory::~TempStartDirectory() {
    std::error_code error;
    fs::remove_all(path_, error);
}

std::string TempStartDirectory::log() const {
    std::ifstream in(path_ / "debug.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempStartDirectory::clearLog() const {
    std::error_code error;
    fs::remove(path_ / "debug.txt", error);
}

std::string fixturePath(const std::string& relative) {
    return std::string(TOLM_FIXTURE_DIR) + "/" + relative;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t>
bitmapBytes(std::uint32_t width, std::uint32_t height,
            const std::function<Rgb(std::uint32_t, std::uint32_t)>& pixel) {
    // Rows hold 3 bytes a pixel, rounded up to a multiple of 4: width 5 gives (15 + 3) & ~3 = 16,
    // so one padding byte per row.
    const std::uint32_t rowBytes = (3 * width + 3) & ~3u;
    const std::uint32_t dataBytes = rowBytes * height;
    std::vector<std::uint8_t> bytes;
    auto u16 = [&bytes](std::uint32_t v) {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    bytes.push_back('B');
    bytes.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte information header, which is where the pixel
    // data starts.
    u32(54 + dataBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(width);
    u32(height);
    u16(1);
    u16(24);
    u32(0);
    u32(dataBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (std::uint32_t line = 0; line < height; ++line) { // bottom row first
        const std::uint32_t y = height - 1 - line;
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgb colour = pixel(x, y);
            bytes.push_back(colour.b);
            bytes.push_back(colour.g);
            bytes.push_back(colour.r);
        }
        for (std::uint32_t pad = 3 * width; pad < rowBytes; ++pad)
            bytes.push_back(0);
    }
    return bytes;
}

void writeSolidBitmap(const std::string& path, std::uint32_t width, std::uint32_t height,
                      Rgb colour) {
    writeBytes(path, bitmapBytes(width, height,
                                 [colour](std::uint32_t, std::uint32_t) { return colour; }));
}

bool dropToNobody() {
    if (::geteuid() != 0)
        return true;
    // Groups are changed before the user, since after setuid the process may no longer change
    // them; the last test confirms the effective user really changed.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyId) == 0 && ::setuid(kNobodyId) == 0 &&
           ::geteuid() == kNobodyId;
}

int runUnprivileged(const std::function<int()>& body) {
    // Flushing every stdio stream first keeps buffered output from being written by both processes
    // after the fork.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (!dropToNobody())
            ::_exit(125);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -2;
    // -2 covers a failed fork or waitpid and a child ended by a signal; exit 125 becomes -1, so a
    // body that returns 125 itself cannot be told from a failed drop.
    return WEXITSTATUS(status) == 125 ? -1 : WEXITSTATUS(status);
}
