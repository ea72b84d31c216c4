/*
 * Draws a one-line progress bar on standard error when that is a terminal, redrawing at most every
 * 250 ms, and erases it when the Progress ends or clearProgressLine is called. g_lineShown records
 * whether any bar is on screen, so clearing does nothing when none is.
 */
#include "tolm_commands/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace tolm {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr int kBarWidth = 30;

bool g_lineShown = false; // one command, one progress line at a time

} // namespace

void clearProgressLine() {
    if (!g_lineShown)
        return;
    // \r returns to column 0 and ESC [K erases to the end of the line.
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    g_lineShown = false;
}

Progress::Progress(std::string label, std::uint64_t total)
    : label_(std::move(label)), total_(total), terminal_(::isatty(STDERR_FILENO) == 1) {
    if (terminal_)
        draw(0);
}

Progress::~Progress() {
    done();
}

void Progress::update(std::uint64_t done) {
    if (!terminal_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Calls closer together than kRedrawInterval are dropped, so a tight loop costs only a clock
    // read.
    if (now - lastDraw_ < kRedrawInterval)
        return;
    draw(done);
}

void Progress::draw(std::uint64_t done) {
    lastDraw_ = std::chrono::steady_clock::now();
    // done is capped at total, and a total of 0 shows 100%. For 37 of 200: 3700 / 200 = 18%, and
    // 18 x 30 / 100 = 5 filled cells.
    const std::uint64_t percent = total_ == 0 ? 100 : std::min<std::uint64_t>(done, total_) * 100 / total_;
    const int filled = static_cast<int>(percent * kBarWidth / 100);
    // %.*s prints the first filled marks of the 30-character string; %*s pads the rest of the bar
    // with spaces.
    std::fprintf(stderr, "\r%s [%.*s%*s] %3u%%", label_.c_str(), filled,
                 "##############################", kBarWidth - filled, "",
                 static_cast<unsigned>(percent));
    std::fflush(stderr);
    shown_ = true;
    g_lineShown = true;
}

void Progress::done() {
    if (!shown_)
        return;
    clearProgressLine();
    shown_ = false;
}

} // namespace tolm
