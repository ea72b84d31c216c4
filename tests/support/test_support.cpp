#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "utilities.h"

namespace fs = std::filesystem;

TempStartDirectory::TempStartDirectory() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("tolm-test-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = candidate;
            break;
        }
    }
    EXPECT_FALSE(path_.empty()) << "cannot create a temporary directory";
    EXPECT_TRUE(setStartDirectory(path_.c_str()));
}

TempStartDirectory::~TempStartDirectory() {
    std::error_code error;
    fs::remove_all(path_, error);
    setStartDirectory("");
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
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}
