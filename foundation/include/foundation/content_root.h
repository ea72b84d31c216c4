#pragma once

#include <memory>
#include <string>

// The folder a program works in (its start directory): every content file is
// named below it by an engine name (teif\folder\file.bmp, temf\a.temf), and
// nothing outside input names may lead out of it.
//
// Each program makes one at start-up and hands it to the loaders and savers;
// tests make one over a temporary folder. An empty root (the default) stands
// for "no content root": names are opened as they are spelt, and the log is
// the current directory's.
class ContentRoot {
public:
    ContentRoot() = default;
    // The root at directory; an empty root when directory is null or does
    // not fit kPathSize characters (kPathSize - 1 and a terminating zero).
    explicit ContentRoot(const char* directory);
    // The root at the process's current directory (empty when it cannot be
    // read or does not fit).
    static ContentRoot currentDirectory();

    bool empty() const { return directory_.empty(); }
    // The folder's path as given, without a trailing separator.
    const char* directory() const { return directory_.c_str(); }
    std::size_t size() const { return directory_.size(); }

    // directory + "/" + the engine name with its backslashes as '/'.
    std::string path(const char* engineName) const;

    // True when path, with its symbolic links followed, names something inside
    // the root; a name that does not exist yet counts by its folder. Always
    // true for an empty root. Otherwise false with a reason ("leads outside
    // the content root (to ...)"). Only an answer for now: what is then
    // opened must be opened with open().
    bool resolvesInside(const std::string& path, std::string* reason = nullptr) const;

    // open(2) of path confined to the root as openBeneath does: every
    // component, links and ".." included, is resolved by the kernel without
    // leaving the root, so a link swapped in at any moment cannot lead out.
    // path is normally directory() + "/" + a name; another spelling is taken
    // by where it resolves. For an empty root, a plain open. -1 with the reason
    // otherwise: "leads outside the content root (to ...)", "cannot open
    // (...)", or that the system cannot confine paths.
    int open(const std::string& path, int flags, unsigned mode,
             std::string* reason = nullptr) const;

    // A copy of this root that holds the root folder open while it or a
    // copy of it lives, for a batch of opens (the images of a map or a
    // folder): open() then resolves names beneath that held folder instead of
    // opening the folder again for each name, two system calls fewer. A
    // folder renamed or replaced meanwhile is still the held one. An empty
    // root, or one whose folder cannot be opened, gives a plain copy.
    ContentRoot heldOpen() const;

private:
    // An open O_PATH descriptor of the folder, closed with the last copy.
    struct HeldFolder {
        int fd = -1;
        HeldFolder() = default;
        HeldFolder(const HeldFolder&) = delete;
        HeldFolder& operator=(const HeldFolder&) = delete;
        ~HeldFolder();
    };

    std::string directory_;
    std::shared_ptr<const HeldFolder> held_;
};
