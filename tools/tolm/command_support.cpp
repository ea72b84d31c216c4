/*
 * Provides shared helpers for the tolm commands: printing messages, parsing numbers and lists,
 * checking file names, listing a content root's files, and keeping an output from overwriting an
 * input. Error, warning and usage messages share one shape: the subject's control bytes are shown
 * escaped, the reason is flattened onto one line, and clearProgressLine is called before each is
 * written. Checks that fail print their own message and return an exit code or true, so callers
 * only pass the result on.
 */
#include "tolm_commands/command_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/content_root.h"
#include "tolm_commands/progress.h"
#include "foundation/utilities.h"

namespace tolm {

// Replaces each control byte and DEL with a space, so a reason holding line breaks still prints as
// one line; bytes 0x80 and up pass through.
std::string oneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return line;
}

// Writes each control byte and DEL as a backslash, x and two lower-case hex digits, so a newline
// in a name shows as x0a after the backslash; every other byte is kept.
std::string escapedText(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

void printError(const std::string& subject, const std::string& reason) {
    clearProgressLine();
    std::fprintf(stderr, "tolm: %s: %s\n", escapedText(subject).c_str(), oneLine(reason).c_str());
}

void printWarning(const std::string& subject, const std::string& reason) {
    clearProgressLine();
    std::fprintf(stderr, "tolm: warning: %s: %s\n", escapedText(subject).c_str(),
                 oneLine(reason).c_str());
}

// Strips the root directory and one slash from the front, since rfind from position 0 only matches
// a prefix. With root /data, /data/maps/a.map gives maps/a.map; a path outside the root, or the
// root itself without a slash, comes back unchanged.
std::string pathBelowRoot(const ContentRoot& root, const std::string& path) {
    const std::string start = std::string(root.directory()) + "/";
    return path.rfind(start, 0) == 0 ? path.substr(start.size()) : path;
}

std::string formatDouble(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {
// The whole text as one number (a leading '+' allowed), nothing after it.
template <class Number> bool parseNumber(const std::string& text, Number& value) {
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a leading '-' but no '+', so one '+' is skipped here.
    if (*first == '+')
        ++first;
    const auto result = std::from_chars(first, last, value);
    // Fails on values out of range and on any text around the number: "12x" and " 12" both fail.
    return result.ec == std::errc() && result.ptr == last;
}
} // namespace

bool parseInt32(const std::string& text, std::int32_t& value) {
    return parseNumber(text, value);
}

bool parseDouble(const std::string& text, double& value) {
    // from_chars accepts inf and nan, which isfinite rejects here.
    return parseNumber(text, value) && std::isfinite(value);
}

// Always yields at least one part and keeps empty ones: "" gives one empty part, "a,,b" gives a,
// an empty part and b, and "a," gives a and an empty part.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// Accepts only a name that stays within its folder: non-empty, shorter than kPathSize, with no
// slash, backslash or NUL, and neither . nor ..
bool isBareFileName(const std::string& name) {
    return !name.empty() && name.size() < kPathSize &&
           name.find_first_of("/\\") == std::string::npos && name != "." && name != ".." &&
           name.find('\0') == std::string::npos;
}

int checkBareName(const std::string& name, const char* folder) {
    if (isBareFileName(name))
        return kExitOk;
    printError(name, std::string("not a bare file name (it names a file in the content root's ") +
                         folder + " folder, without a folder part)");
    return kExitUsage;
}

int usageError(const std::string& text) {
    clearProgressLine();
    std::fprintf(stderr, "tolm: usage: %s\n", oneLine(text).c_str());
    return kExitUsage;
}

// Lists the regular files in the root's folder whose first '.' starts the extension: with
// extension .map, a.map matches while a.b.map and .map do not. A non-empty replacement swaps the
// extension. A failing directory read ends the listing early, and the names found are returned
// sorted.
std::vector<std::string> contentFiles(const ContentRoot& root, const char* folder,
                                      const std::string& extension,
                                      const std::string& replacement) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(fs::path(root.directory()) / folder, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!entry->is_regular_file(error) || name.size() <= extension.size() ||
            name.find('.') != name.size() - extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        names.push_back(replacement.empty()
                            ? name
                            : name.substr(0, name.size() - extension.size()) + replacement);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Compares device and inode, so a hard link or another spelling of an input's path is caught. "-",
// a name that does not exist yet and a non-regular file never count as inputs.
bool outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat target {};
    if (output == "-" || ::stat(output.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        return false; // a new name, standard output, a device or a pipe
    for (const std::string& input : inputs) {
        struct stat source {};
        if (::stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
            source.st_ino == target.st_ino) {
            printError(output, "is also an input of this command (" + input +
                                   "); writing it would destroy what is read: choose another "
                                   "output");
            return true;
        }
    }
    return false;
}

// A load that failed for another reason shows the loader's reason, or damaged when it gives none.
// For a missing file the path is checked again with stat: if it exists or is absent (ENOENT) the
// text is does not exist; otherwise errno's text says why it cannot be reached.
std::string unreadableText(const std::string& path, const Result& loaded) {
    if (!loaded.isMissing())
        return "cannot be read: " + (loaded.reason().empty() ? "damaged" : loaded.reason());
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 || errno == ENOENT)
        return "does not exist";
    // A folder on the way that may not be searched, a name too long...
    return std::string("cannot be reached: ") + std::strerror(errno);
}

std::string shownName(const std::string& engineName) {
    return toNativePath(engineName.c_str());
}

} // namespace tolm
