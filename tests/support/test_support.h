#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/content_root.h"
#include "foundation/notices.h"

// A fresh temporary directory and a content root over it (what a program
// makes of its start directory), for the lifetime of the object; removed
// afterwards. Tests create temf/, teif/... inside it and hand root() to the
// loaders and savers.
class TempStartDirectory {
public:
    TempStartDirectory();
    ~TempStartDirectory();
    TempStartDirectory(const TempStartDirectory&) = delete;
    TempStartDirectory& operator=(const TempStartDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const ContentRoot& root() const { return root_; }
    // Absolute path of a file below the directory ('/' separated).
    std::string file(const std::string& relative) const { return (path_ / relative).string(); }
    // Contents of debug.txt ("" when missing).
    std::string log() const;
    // Removes debug.txt.
    void clearLog() const;

private:
    std::filesystem::path path_;
    ContentRoot root_;
};

// Stands where a program passes its Notices to a library call and then logs
// them: a temporary ProgramLog(root) writes the call's debug.txt lines to
// root's log at the end of the statement, so tests check the log the
// programs write.
struct ProgramLog {
    explicit ProgramLog(const ContentRoot& logRoot) : root(logRoot) {}
    const ContentRoot& root;
    Notices notices;
    operator Notices*() { return &notices; }
    ~ProgramLog() { logNotices(root, notices); }
};

// Absolute path of a checked-in fixture under tests/fixtures.
std::string fixturePath(const std::string& relative);

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb kMagenta{255, 0, 255};

// A 24-bit bitmap file (40-byte information header, rows padded to 4 bytes,
// bottom row first); pixel(x, y) gives the colour, y counted from the top.
std::vector<std::uint8_t>
bitmapBytes(std::uint32_t width, std::uint32_t height,
            const std::function<Rgb(std::uint32_t, std::uint32_t)>& pixel);
// Writes a bitmap of one colour to path (folders are created).
void writeSolidBitmap(const std::string& path, std::uint32_t width, std::uint32_t height,
                      Rgb colour);

// Faults that only an ordinary user meets (a file it may not read, a folder it
// may not search) are tested as user nobody: as root the checks would pass
// whatever the code does.
constexpr unsigned kNobodyId = 65534;
// Drops this process to user nobody (a child after fork); false when it cannot.
bool dropToNobody();
// Runs body in a forked child as user nobody and returns its exit code, or -1
// when privileges cannot be dropped. Uses _exit: no gtest assertions in body.
int runUnprivileged(const std::function<int()>& body);
