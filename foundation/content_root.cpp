#include "foundation/content_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/utilities.h"

ContentRoot::ContentRoot(const char* directory) {
    if (directory != nullptr && std::strlen(directory) < kPathSize)
        directory_ = directory;
}

ContentRoot ContentRoot::currentDirectory() {
    char buffer[kPathSize];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return ContentRoot();
    return ContentRoot(buffer);
}

std::string ContentRoot::path(const char* engineName) const {
    return directory_ + "/" + toNativePath(engineName);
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

// name as a path relative to folder when it lies below it by its spelling
// ("." for the folder itself).
bool relativeBelow(const std::string& name, const std::string& folder, std::string& relative) {
    if (name == folder) {
        relative = ".";
        return true;
    }
    if (folder == "/" && !name.empty() && name[0] == '/') {
        relative = name.substr(1);
    } else if (name.size() > folder.size() + 1 && name.compare(0, folder.size(), folder) == 0 &&
               name[folder.size()] == '/') {
        relative = name.substr(folder.size() + 1);
    } else {
        return false;
    }
    while (!relative.empty() && relative[0] == '/')
        relative.erase(0, 1);
    if (relative.empty())
        relative = ".";
    return true;
}

} // namespace

int ContentRoot::open(const std::string& path, int flags, unsigned mode,
                      std::string* reason) const {
    auto failed = [&](const std::string& why) {
        if (reason != nullptr)
            *reason = why;
        return -1;
    };
    if (empty()) {
        // No content root: nothing to stay inside.
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        return fd >= 0 ? fd : failed("cannot open (" + std::string(std::strerror(errno)) + ")");
    }
    const int root = held_ ? held_->fd : ::open(directory(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return failed("cannot open the content root (" + std::string(std::strerror(errno)) + ")");
    std::string relative;
    int error = EXDEV;
    int fd = -1;
    if (relativeBelow(path, directory_, relative))
        fd = openBeneath(root, relative, flags, mode, error);
    std::string resolved;
    if (fd < 0 && error == EXDEV) {
        // Named another way (through a link to the root, or an absolute link
        // that points inside it): opened again by where it resolves now, and
        // that name too is resolved beneath the root by the kernel.
        resolved = resolvedPath(path);
        const std::string resolvedRoot = resolvedPath(directory_);
        if (!resolved.empty() && !resolvedRoot.empty() &&
            relativeBelow(resolved, resolvedRoot, relative))
            fd = openBeneath(root, relative, flags, mode, error);
        else
            error = EXDEV;
    }
    if (!held_)
        ::close(root);
    if (fd >= 0)
        return fd;
    if (error == EXDEV)
        return failed("leads outside the content root (to " + (resolved.empty() ? path : resolved) +
                      ")");
    if (error == ENOSYS)
        return failed("this system cannot keep paths inside the content root (no openat2): "
                      "refused");
    return failed("cannot open (" + std::string(std::strerror(error)) + ")");
}

ContentRoot::HeldFolder::~HeldFolder() {
    if (fd >= 0)
        ::close(fd);
}

ContentRoot ContentRoot::heldOpen() const {
    ContentRoot copy = *this;
    if (empty() || held_)
        return copy;
    auto held = std::make_shared<HeldFolder>();
    held->fd = ::open(directory(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held->fd >= 0)
        copy.held_ = std::move(held);
    return copy;
}

bool ContentRoot::resolvesInside(const std::string& path, std::string* reason) const {
    if (empty())
        return true; // no content root: nothing to stay inside
    std::string why;
    int fd = open(path, O_PATH, 0, &why);
    if (fd < 0 && why == "cannot open (" + std::string(std::strerror(ENOENT)) + ")") {
        // A name that does not exist yet counts by its folder.
        const std::size_t slash = path.rfind('/');
        fd = open(slash == std::string::npos ? "." : path.substr(0, slash), O_PATH | O_DIRECTORY, 0,
                  &why);
    }
    if (fd < 0) {
        if (reason != nullptr)
            *reason = why;
        return false;
    }
    ::close(fd);
    return true;
}
