/*
 * Lists and loads the image folders inside teif under the content root. readDirectory opens a
 * directory through the root, lists its entries with a directory flag and sorts them by name.
 * listImageFolders keeps the subdirectories of teif; loadPaletteFolder builds a kPaletteSize grid,
 * checks the folder's name and that its path resolves inside the root, then adds each .bmp or
 * .teif file to layer 0's list and puts it on the cell its file name encodes. Every failure adds a
 * notice and returns a failed Result.
 */
#include "tilemap/image_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/content_root.h"
#include "foundation/image_files.h"
#include "foundation/image_list.h"

namespace {

// One listed entry, with links and unknown types already resolved to whether they are directories.
struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;
};

// The entries of a directory sorted by name, "." and ".." left out. False
// when the directory cannot be searched.
bool readDirectory(const ContentRoot& root, const std::string& path,
                   std::vector<DirectoryEntry>& entries, std::string* why = nullptr) {
    entries.clear();
    // Opened beneath the content root by the kernel: a folder swapped for
    // a link out of it is not listed.
    std::string reason;
    const int fd = root.open(path, O_RDONLY | O_DIRECTORY, 0, &reason);
    // On success the DIR owns fd and closedir closes it; when fdopendir fails fd is still open and
    // is closed below.
    DIR* directory = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (directory == nullptr) {
        if (fd >= 0) {
            reason = "cannot open (" + std::string(std::strerror(errno)) + ")";
            ::close(fd);
        }
        // "cannot open (" is 13 characters, so "cannot open (Permission denied)" becomes "cannot
        // be searched (Permission denied)"; other reasons pass unchanged.
        if (why != nullptr)
            *why = reason.starts_with("cannot open (")
                       ? "cannot be searched (" + reason.substr(13)
                       : reason;
        return false;
    }
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems report DT_UNKNOWN; fstatat with flags 0 follows links relative to the
        // open directory, so a link to a folder counts as a folder and a failed stat as a file.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info {};
            isDirectory = ::fstatat(::dirfd(directory), entry->d_name, &info, 0) == 0 &&
                          S_ISDIR(info.st_mode);
        }
        entries.push_back({std::move(name), isDirectory});
    }
    ::closedir(directory);
    // readdir's order depends on the file system; this gives a byte-wise name order.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return true;
}

// Value of the digit run at text[position] (count digits), saturating;
// position moves past the run.
std::uint32_t readDigitRun(const std::string& text, std::size_t& position) {
    const std::int32_t digits = countLeadingDigits(text.c_str() + position);
    std::uint64_t value = 0;
    // value never exceeds UINT32_MAX, so value * 10 + 9 fits in 64 bits: "0005" gives 5, "123456"
    // gives 123456, and a very long run gives UINT32_MAX.
    for (std::int32_t i = 0; i < digits; ++i, ++position)
        value =
            std::min<std::uint64_t>(value * 10 + std::uint64_t(text[position] - '0'), UINT32_MAX);
    return static_cast<std::uint32_t>(value);
}

// A single folder name inside teif.
bool isFolderName(const char* name) {
    // Path separators are rejected, so "a/b" is not one folder.
    return isSafeRelativeName(name) && std::strpbrk(name, "/\\") == nullptr;
}

bool isPaletteExtension(const std::string& fileName) {
    // Sized for the longest extension plus its terminator; the resize drops the unused zeros. The
    // match is case-sensitive: ".BMP" is not taken.
    std::string extension(fileName.size() + 1, '\0');
    getExtension(fileName.c_str(), extension.data());
    extension.resize(std::strlen(extension.c_str()));
    return extension == ".bmp" || extension == ".teif";
}

} // namespace

CellPosition paletteCellFromFileName(const char* fileName) {
    std::string base(std::strlen(fileName) + 1, '\0');
    stripExtension(fileName, base.data());
    base.resize(std::strlen(base.c_str()));
    CellPosition cell;
    std::size_t position = 0;
    // For "03_17.bmp" the base is "03_17": column 3, the '_' is skipped, row 17. For "x7" the
    // column is 0 and the row 7; for "5" no row run is read and row keeps its default.
    cell.column = readDigitRun(base, position);
    // The row's run starts one character after the column's, whatever that
    // character is.
    if (position < base.size()) {
        ++position;
        cell.row = readDigitRun(base, position);
    }
    return cell;
}

Result listImageFolders(const ContentRoot& root, std::vector<std::string>& folders,
                        Notices* notices) {
    folders.clear();
    std::vector<DirectoryEntry> entries;
    if (!readDirectory(root, root.path("teif"), entries)) {
        addNotice(notices, NoticeKind::paletteFoldersUnlisted,
                  std::string(root.directory()) + "\\teif\\*.*", "cannot be searched");
        return Result::failure("cannot be searched");
    }
    for (DirectoryEntry& entry : entries)
        if (entry.isDirectory)
            folders.push_back(std::move(entry.name));
    return Result::success();
}

Result loadPaletteFolder(const ContentRoot& root, TileMap& map, const char* folderName,
                         const LoaderOptions& options, Notices* notices) {
    const std::string folder = folderName == nullptr ? "" : folderName;
    // The grid is built before any check, so a failed load leaves an empty grid of palette size.
    map.buildGrid(kPaletteSize, kPaletteSize);

    std::vector<DirectoryEntry> entries;
    const std::string path = root.path(("teif\\" + folder).c_str());
    std::string outside;
    std::string unsearchable;
    // The name is checked first; the || stops before a bad name reaches resolvesInside or
    // readDirectory.
    if (!isFolderName(folder.c_str()) || !root.resolvesInside(path, &outside) ||
        !readDirectory(root, path, entries, &unsearchable)) {
        // A folder that is a link out of the content root is not one of its
        // image folders: nothing is read from it, nothing written there.
        const std::string reason = !isFolderName(folder.c_str()) ? "not one safe folder name"
                                   : !outside.empty()            ? outside
                                                                 : unsearchable;
        addNotice(notices, NoticeKind::paletteRootMissing,
                  std::string(root.directory()) + "\\teif\\" + folder + "\\*.*", reason);
        return Result::failure(reason);
    }

    ImageList& list = map.layerImages[0];
    const ContentRoot imageRoot = root.heldOpen(); // for the folder's images
    for (const DirectoryEntry& entry : entries) {
        // Entries are filtered by extension only; isDirectory is not consulted.
        if (!isPaletteExtension(entry.name))
            continue;
        const CellPosition cell = paletteCellFromFileName(entry.name.c_str());
        const std::string relativePath = "teif\\" + folder + "\\" + entry.name;
        if (Result added =
                addImageFile(imageRoot, list, relativePath.c_str(), options, notices);
            !added) {
            addNotice(notices, NoticeKind::paletteAddFailed, relativePath,
                      added.isMissing() || added.reason().empty() ? "cannot be read"
                                                                  : added.reason());
            continue;
        }
        // list.tail is the entry just added. A later file with the same numbers takes the cell;
        // one beyond 31 stays in the list but in no cell.
        if (cell.column < kPaletteSize && cell.row < kPaletteSize)
            map.setCell(0, cell.column, cell.row, &list.tail->image);
    }

    // The extents are set only on success; a failed load returns before this.
    map.worldWidth = kTileSize * map.width;
    map.worldHeight = kTileSize * map.height;
    return Result::success();
}
