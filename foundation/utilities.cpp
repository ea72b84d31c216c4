#include "utilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

char startDirectory[kPathSize] = {};
namespace {
LogOpening g_logOpening = LogOpening::append;
}
Clock g_clock;

bool readStartDirectory() {
    char buffer[kPathSize];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        startDirectory[0] = '\0';
        return false;
    }
    return setStartDirectory(buffer);
}

bool setStartDirectory(const char* directory) {
    if (directory == nullptr || std::strlen(directory) >= kPathSize) {
        startDirectory[0] = '\0';
        return false;
    }
    std::strcpy(startDirectory, directory);
    return true;
}

namespace {

// Appends the message and CR LF with one write; false when the file cannot be
// opened. Only a regular file is written, and when appending only one inside
// the start directory: a FIFO named debug.txt must not block the program, nor
// a link carry lines outside. (The image handlers' fallback, truncate, is the
// current directory's log.)
bool appendLine(const char* path, bool truncate, const char* message) {
    if (!truncate && !resolvesInsideStartDirectory(path))
        return false;
    const int fd = ::open(path,
                          O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                              (truncate ? O_TRUNC : O_APPEND),
                          0666);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string line(message);
    line += "\r\n";
    const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    return written >= 0;
}

} // namespace

void DebugLog(const char* format, ...) {
    char message[kLogMessageSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);

    // Before the start directory is known the log goes to the current
    // directory, never to the file system's root.
    char path[kPathSize + 16];
    if (startDirectory[0] == '\0')
        std::snprintf(path, sizeof path, "debug.txt");
    else
        std::snprintf(path, sizeof path, "%s/debug.txt", startDirectory);
    if (g_logOpening == LogOpening::append) {
        appendLine(path, false, message);
        return;
    }
    if (!appendLine(path, false, message))
        appendLine("debug.txt", true, message);
}

void setDebugLogOpening(LogOpening opening) {
    g_logOpening = opening;
}

void Clock::init() {
    // steady_clock counts in its own period; express it as counts per second.
    using Period = std::chrono::steady_clock::period;
    frequency = static_cast<std::int64_t>(Period::den / Period::num);
}

void Clock::beginFrame() {
    frameTick = read();
}

std::int64_t Clock::read() const {
    return static_cast<std::int64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

double Clock::seconds(std::int64_t a, std::int64_t b) const {
    const std::int64_t counts =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a));
    return static_cast<double>(counts) / static_cast<double>(frequency);
}

namespace {
// The clock's frequency is read while the globals are set up, before main.
struct ClockInitialiser {
    ClockInitialiser() { g_clock.init(); }
} g_clockInitialiser;
} // namespace

std::int32_t alignDown32(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & ~31u);
}

void getExtension(const char* source, char* destination) {
    if (source == nullptr)
        return;
    const char* dot = std::strchr(source, '.');
    if (dot == nullptr) {
        destination[0] = '\0';
        return;
    }
    std::memmove(destination, dot, std::strlen(dot) + 1);
}

void stripExtension(const char* source, char* destination) {
    const std::size_t length = std::strcspn(source, ".");
    std::memmove(destination, source, length);
    destination[length] = '\0';
}

std::int32_t countLeadingDigits(const char* text) {
    std::int32_t count = 0;
    while (text[count] >= '0' && text[count] <= '9')
        ++count;
    return count;
}

std::int32_t stripBlanks(char* destination, const char* text, std::size_t capacity,
                         bool* overflow) {
    if (overflow != nullptr)
        *overflow = false;
    if (text[0] == '\n') {
        if (capacity > 0)
            destination[0] = '\0';
        return 0;
    }
    std::size_t out = 0;
    bool cut = false;
    bool quoted = false;
    auto put = [&](char c) {
        if (out + 1 < capacity)
            destination[out++] = c;
        else
            cut = true;
    };
    std::size_t i = 0;
    for (;; ++i) {
        const char c = text[i];
        if (c == '\0')
            break; // the terminating zero has been handled
        if (c == '"') {
            quoted = !quoted;
            put(c);
        } else if (quoted || (c != ' ' && c != '\t')) {
            put(c);
        }
        if (text[i + 1] == '\n') {
            ++i; // i is now the index of the line feed
            break;
        }
    }
    if (capacity > 0)
        destination[out] = '\0';
    if (overflow != nullptr)
        *overflow = cut;
    if (text[i] == '\n')
        return static_cast<std::int32_t>(i) - 1;
    return static_cast<std::int32_t>(i);
}

std::string toNativePath(const char* engineName) {
    std::string path(engineName == nullptr ? "" : engineName);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string pathInStartDirectory(const char* engineName) {
    return std::string(startDirectory) + "/" + toNativePath(engineName);
}

const char* fileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

bool isSafeRelativeName(const char* engineName) {
    if (engineName == nullptr || engineName[0] == '\0')
        return false;
    const std::string name = toNativePath(engineName);
    if (name[0] == '/' || (name.size() >= 2 && name[1] == ':'))
        return false; // absolute, or a drive letter
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool copyName(char* destination, std::size_t capacity, const char* source) {
    if (capacity == 0)
        return false;
    const std::size_t length = std::strlen(source);
    const std::size_t kept = length < capacity ? length : capacity - 1;
    std::memmove(destination, source, kept);
    destination[kept] = '\0';
    return kept == length;
}

namespace {

// The path with every symbolic link and "." / ".." resolved; for a name that
// does not exist yet, its folder resolved plus the name. Empty when neither
// resolves.
std::string resolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) != nullptr)
        return buffer;
    if (errno != ENOENT)
        return {};
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return {}; // a dangling link: where it leads is not known to be safe
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    const std::string resolvedFolder = resolvedPath(folder.empty() ? "/" : folder);
    if (resolvedFolder.empty())
        return {};
    return resolvedFolder == "/" ? "/" + name : resolvedFolder + "/" + name;
}

} // namespace

namespace {

// Folders below the start directory seen lately to be real folders (no
// links): a map load asks about thousands of images in a few folders, and a
// full resolution of each costs more than the load itself.
class RecentFolders {
public:
    bool known(const std::string& folder) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto it = seen_.find(folder);
        return it != seen_.end() && std::chrono::steady_clock::now() - it->second < kLifetime;
    }
    void add(const std::string& folder) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (seen_.size() > 4096)
            seen_.clear();
        seen_[folder] = std::chrono::steady_clock::now();
    }

private:
    static constexpr std::chrono::seconds kLifetime{2};
    std::mutex mutex_;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> seen_;
};

RecentFolders g_recentFolders;

// The quick answer for a plain name below the root: true when no component
// below the root is a symbolic link (the last one may not exist yet).
// False means "not known": the full resolution decides.
bool plainlyInside(const std::string& path) {
    const std::string root = startDirectory;
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/')
        return false;
    std::size_t start = root.size() + 1;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        const std::string prefix = path.substr(0, slash);
        const bool last = slash == std::string::npos;
        if (last || !g_recentFolders.known(prefix)) {
            struct stat info {};
            if (::lstat(prefix.c_str(), &info) != 0)
                return errno == ENOENT; // nothing below it exists to lead anywhere
            if (S_ISLNK(info.st_mode))
                return false;
            if (!last) {
                if (!S_ISDIR(info.st_mode))
                    return false;
                g_recentFolders.add(prefix);
            }
        }
        if (last)
            return true;
        start = slash + 1;
    }
}

} // namespace

bool resolvesInsideStartDirectory(const std::string& path, std::string* reason) {
    if (startDirectory[0] == '\0')
        return true; // no content root: nothing to stay inside
    if (plainlyInside(path))
        return true;
    const std::string root = resolvedPath(startDirectory);
    const std::string resolved = resolvedPath(path);
    if (root.empty() || resolved.empty()) {
        if (reason != nullptr)
            *reason = "cannot resolve the path (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    if (resolved == root || resolved.compare(0, root.size() + 1, root + "/") == 0 || root == "/")
        return true;
    if (reason != nullptr)
        *reason = "leads outside the content root (to " + resolved + ")";
    return false;
}
