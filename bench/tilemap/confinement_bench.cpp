// The price of resolving image names beneath the start directory in the
// kernel, on the image reads of a 1,024-image map load: each round loads the
// 1,024 images (32 x 32 bitmaps in 8 folders) once the earlier way (a
// user-space check of the name with a 2 s cache of plain folders, then a
// plain open) and once the way loads go now (addImageFile: openat2 beneath
// the start directory, no cache), alternating, and prints the medians and the
// median of the per-round ratios.
//
//   build/bench/tilemap/confinement_bench [rounds]

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/content_root.h"
#include "foundation/image_files.h"
#include "foundation/image_list.h"
#include "test_support.h"
#include "foundation/utilities.h"

namespace fs = std::filesystem;

namespace {

constexpr int kImages = 1024;

// The check the loads made before, kept here to compare against: a name is
// inside when no component below the root is a link, plain folders being
// remembered for 2 s; otherwise realpath decides.
class EarlierCheck {
public:
    explicit EarlierCheck(const ContentRoot& root) : root_(root) {}
    bool inside(const std::string& path) {
        if (plainlyInside(path))
            return true;
        const std::string root = resolved(root_.directory());
        const std::string target = resolved(path);
        return !root.empty() && !target.empty() &&
               (target == root || target.compare(0, root.size() + 1, root + "/") == 0);
    }

private:
    static std::string resolved(const std::string& path) {
        char buffer[PATH_MAX];
        return ::realpath(path.c_str(), buffer) != nullptr ? buffer : "";
    }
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
    bool plainlyInside(const std::string& path) {
        const std::string root = root_.directory();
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
            if (last || !known(prefix)) {
                struct stat info {};
                if (::lstat(prefix.c_str(), &info) != 0)
                    return errno == ENOENT;
                if (S_ISLNK(info.st_mode))
                    return false;
                if (!last) {
                    if (!S_ISDIR(info.st_mode))
                        return false;
                    add(prefix);
                }
            }
            if (last)
                return true;
            start = slash + 1;
        }
    }

    static constexpr std::chrono::seconds kLifetime{2};
    const ContentRoot& root_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> seen_;
};

std::string imageName(int i) {
    return "teif\\folder" + std::to_string(i % 8) + "\\" + std::to_string(i / 8) + "_0.bmp";
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const fs::path root =
        fs::temp_directory_path() / ("tolm-confinement-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const ContentRoot content(fs::canonical(root).c_str());
    for (int i = 0; i < kImages; ++i)
        writeSolidBitmap(content.path(imageName(i).c_str()), 32, 32,
                         Rgb{std::uint8_t(i), std::uint8_t(i >> 8), 7});

    EarlierCheck earlier(content);
    // Both keep every image in a list, as a map load does.
    auto loadEarlier = [&] {
        ImageList list;
        int loaded = 0;
        for (int i = 0; i < kImages; ++i) {
            const std::string path = content.path(imageName(i).c_str());
            Image image;
            if (earlier.inside(path) && loadImage(image, path.c_str(), kMapEditorLoading)) {
                list.append(image);
                copyName(list.tail->image.name, kPathSize, imageName(i).c_str());
                ++loaded;
            }
        }
        list.clear();
        return loaded;
    };
    auto loadNow = [&] {
        ImageList list;
        int loaded = 0;
        for (int i = 0; i < kImages; ++i)
            if (addImageFile(content, list, imageName(i).c_str(), kMapEditorLoading))
                ++loaded;
        list.clear();
        return loaded;
    };
    if (loadEarlier() != kImages || loadNow() != kImages) {
        std::fprintf(stderr, "not every image loaded\n");
        return 1;
    }
    std::vector<double> before, after, ratios;
    for (int round = 0; round < rounds; ++round) {
        // Alternating which goes first, so neither always meets a warmer cache.
        double earlierSeconds = 0;
        double nowSeconds = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const bool earlierTurn = (round + pass) % 2 == 0;
            const auto start = std::chrono::steady_clock::now();
            if (earlierTurn)
                loadEarlier();
            else
                loadNow();
            (earlierTurn ? earlierSeconds : nowSeconds) =
                seconds(std::chrono::steady_clock::now() - start);
        }
        before.push_back(earlierSeconds);
        after.push_back(nowSeconds);
        ratios.push_back(nowSeconds / earlierSeconds);
    }
    std::printf("1,024 image loads, %d rounds alternating\n", rounds);
    std::printf("  earlier check + open: median %.2f ms\n", median(before) * 1000);
    std::printf("  openat2 beneath root: median %.2f ms\n", median(after) * 1000);
    std::printf("  median ratio (now / earlier): %.3f\n", median(ratios));
    std::error_code error;
    fs::remove_all(root, error);
    return 0;
}
