#include "foundation/utilities.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/content_root.h"

Clock g_clock;

void DebugLog(const ContentRoot& root, const char* format, ...) {
    char message[kLogMessageSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);

    // One rule for every program: the log is appended to, never emptied, and
    // only a regular file reached inside the start directory is written (a
    // FIFO named debug.txt must not block the program, a link must not carry
    // lines, or a new file, outside). Before the start directory is known the
    // log is the current directory's, under the same rule.
    const int folder =
        ::open(root.empty() ? "." : root.directory(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    int error = 0;
    const int fd = openBeneath(folder, "debug.txt",
                               O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY, 0666, error);
    ::close(folder);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string line(message);
        line += "\r\n";
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    }
    ::close(fd);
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
    // Both separators count ('\\' becomes '/' where a file is opened).
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (separator(engineName[0]) || engineName[1] == ':')
        return false; // absolute, or a drive letter
    const char* part = engineName;
    for (const char* p = engineName;; ++p) {
        if (*p != '\0' && !separator(*p))
            continue;
        const std::size_t length = static_cast<std::size_t>(p - part);
        if (length == 0 || (part[0] == '.' && (length == 1 || (length == 2 && part[1] == '.'))))
            return false; // an empty, "." or ".." component
        if (*p == '\0')
            return true;
        part = p + 1;
    }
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

int openBeneath(int folder, const std::string& relative, int flags, unsigned mode, int& error) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        how.mode = mode;
    // Every component, links included, is resolved by the kernel and must stay
    // below folder; no /proc "magic" link may jump elsewhere.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        error = errno;
        // EAGAIN: a rename elsewhere raced with a ".." step; EINTR: a signal.
        if (error != EAGAIN && error != EINTR)
            break;
    }
    return -1;
}
