#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh temporary directory made the start directory for the lifetime of
// the object; removed afterwards. Tests create temf/, teif/... inside it.
class TempStartDirectory {
public:
    TempStartDirectory();
    ~TempStartDirectory();
    TempStartDirectory(const TempStartDirectory&) = delete;
    TempStartDirectory& operator=(const TempStartDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Absolute path of a file below the directory ('/' separated).
    std::string file(const std::string& relative) const { return (path_ / relative).string(); }
    // Contents of debug.txt ("" when missing).
    std::string log() const;
    // Removes debug.txt.
    void clearLog() const;

private:
    std::filesystem::path path_;
};

// Absolute path of a checked-in fixture under tests/fixtures.
std::string fixturePath(const std::string& relative);

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
