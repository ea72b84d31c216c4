#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The debug.txt log, clock, tile rounding and the path and script-line
// helpers shared by every program (the content root is content_root.h).

constexpr std::size_t kPathSize = 260;       // names and paths, terminating zero included
constexpr std::size_t kLogMessageSize = 512; // a log line is cut to 511 characters

class ContentRoot;

// Appends exactly the formatted message plus CR LF to debug.txt in the root,
// opening and closing the file for every call. Messages longer than 511
// characters are cut. The log is never emptied, and written only when it is
// a regular file reached inside the root (a link leading out of it, or a
// dangling one, is neither written through nor followed to create a file);
// otherwise the line is dropped. With an empty root (before the program knows
// its start directory) the log is the current directory's. Only the programs
// write the log (the libraries hand their reasons back; see notices.h).
void DebugLog(const ContentRoot& root, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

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
// The file-name component of a path (after the last '/' or '\\').
const char* fileNamePart(const char* path);
// True when an engine name is relative and has no empty, "." or ".."
// component, so that it cannot leave the folder it is named in.
bool isSafeRelativeName(const char* engineName);
// Copies source into a buffer of capacity bytes; false (destination holds a
// cut copy) when it does not fit.
bool copyName(char* destination, std::size_t capacity, const char* source);
// open(2) of relative below the folder descriptor, every component (links
// and ".." included) resolved by the kernel without leaving that folder
// (openat2, RESOLVE_BENEATH): a link swapped in at any moment cannot lead
// out. -1 with errno in error (EXDEV: it would leave the folder; ENOSYS: the
// kernel cannot confine it, and nothing is opened).
int openBeneath(int folder, const std::string& relative, int flags, unsigned mode, int& error);
