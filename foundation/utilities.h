#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Start directory, debug.txt log, clock, tile rounding and the path and
// script-line helpers shared by every program.

constexpr std::size_t kPathSize = 260;       // names and paths, terminating zero included
constexpr std::size_t kLogMessageSize = 512; // a log line is cut to 511 characters

// The process's current directory, read once by readStartDirectory() early in
// main. Every file the programs open is built from it; the current directory
// itself may change after a file dialog and is never used again.
extern char startDirectory[kPathSize];

// Fills startDirectory from the current directory. Returns false (and leaves
// it empty) when the directory does not fit in kPathSize characters.
bool readStartDirectory();
// Sets startDirectory explicitly (tests, command-line tools). Same limit.
bool setStartDirectory(const char* directory);

// Appends exactly the formatted message plus CR LF to <startDirectory>/debug.txt,
// opening and closing the file for every call. Messages longer than 511
// characters are cut. Only the programs write the log (the libraries hand
// their reasons back; see notices.h).
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How DebugLog opens the file when it cannot be appended to: the map editor
// drops the line (append, the default); the image handlers fall back to
// ./debug.txt, created anew (appendOrCreateHere). Each program sets it once at
// start-up.
enum class LogOpening { append, appendOrCreateHere };
void setDebugLogOpening(LogOpening opening);

// Monotonic high-resolution counter. frequency is counts per second;
// frameTick is read once per main-loop pass and is what animation steps use.
struct Clock {
    std::int64_t frequency = 0;
    std::int64_t frameTick = 0;

    void init();
    void beginFrame();
    std::int64_t read() const;
    // Seconds between two counter values (b - a).
    double seconds(std::int64_t a, std::int64_t b) const;
};

extern Clock g_clock;

// value with its five lowest bits cleared; rounds towards minus infinity.
std::int32_t alignDown32(std::int32_t value);

// From the first '.' of source to its end into destination (empty when there
// is no dot). A null source leaves destination untouched. destination must
// hold strlen(source) + 1 bytes.
void getExtension(const char* source, char* destination);
// The characters before the first '.' of source.
void stripExtension(const char* source, char* destination);
// Number of ASCII digits at the start of text.
std::int32_t countLeadingDigits(const char* text);

// Copies the first line of text into destination without blanks and tabs
// outside double quotes; the CR of a CR LF pair stays in the copy. Returns how
// far the line reaches: for a line ended by a line feed at index k, k - 1; for
// a last line without line feed, the length of text; 0 when text starts with a
// line feed. Callers advance by result + 2.
//
// At most capacity - 1 characters are stored; when the line holds more,
// *overflow (if given) is set to true and the copy is cut, the result is
// unchanged. text must not be empty.
std::int32_t stripBlanks(char* destination, const char* text, std::size_t capacity = kPathSize,
                         bool* overflow = nullptr);

// Engine names use backslashes (teif\folder\file.bmp). This converts one to a
// path usable with the file system: backslashes become '/'.
std::string toNativePath(const char* engineName);
// startDirectory + "/" + the engine name converted by toNativePath.
std::string pathInStartDirectory(const char* engineName);
// The file-name component of a path (after the last '/' or '\\').
const char* fileNamePart(const char* path);
// True when an engine name is relative and has no empty, "." or ".."
// component, so that it cannot leave the start directory.
bool isSafeRelativeName(const char* engineName);
// Copies source into a buffer of capacity bytes; false (destination holds a
// cut copy) when it does not fit.
bool copyName(char* destination, std::size_t capacity, const char* source);
// True when path, with its symbolic links followed, names something inside
// the start directory (also followed); a name that does not exist yet counts
// by its folder. When there is no start directory, always true. Otherwise
// false with a reason ("leads outside the content root (to ...)").
bool resolvesInsideStartDirectory(const std::string& path, std::string* reason = nullptr);
