#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Progress of a long command, shown on standard error only when it is a
// terminal: one line "<label> [#####     ]  42%" redrawn at most four times a
// second and cleared when the work ends. Nothing is written otherwise, so
// logs and pipes see only the command's real output.

namespace tolm {

// Clears the progress line if one is shown, so that a message printed next
// starts on an empty line (the next update draws the line again).
void clearProgressLine();

class Progress {
public:
    Progress(std::string label, std::uint64_t total);
    ~Progress(); // clears the line
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // done of total units finished; redraws when enough time has passed.
    void update(std::uint64_t done);
    // Clears the line (safe to call more than once).
    void done();

private:
    void draw(std::uint64_t done);

    std::string label_;
    std::uint64_t total_;
    bool shown_ = false;
    bool terminal_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

} // namespace tolm
