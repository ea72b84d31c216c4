#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "foundation/content_root.h"
#include "test_support.h"

namespace fs = std::filesystem;

TEST(ContentRoot, ResolvesNamesOnlyInsideItsFolder) {
    TempStartDirectory outside;
    writeText(outside.file("art/b.bmp"), "outside");
    TempStartDirectory dir;
    writeText(dir.file("teif/real/a.bmp"), "inside");
    fs::create_directory_symlink(outside.file("art"), dir.file("teif/out"));
    fs::create_directory_symlink("real", dir.file("teif/in"));
    const ContentRoot& root = dir.root();
    const std::string canonicalOutside = fs::canonical(outside.path()).string();
    const std::string canonicalParent = fs::canonical(dir.path().parent_path()).string();

    // Engine names keep their backslashes until a path is made of them.
    EXPECT_EQ(root.path("teif\\real\\a.bmp"), dir.file("teif/real/a.bmp"));

    struct Case {
        const char* name;
        std::string path;
        bool opens;      // open() gives a descriptor
        bool inside;     // resolvesInside() says yes
        std::string why; // reason of a refusal ("" when it opens)
    };
    const Case cases[] = {
        {"a file inside", root.path("teif\\real\\a.bmp"), true, true, ""},
        {"a link that stays inside", root.path("teif\\in\\a.bmp"), true, true, ""},
        {"a new name inside counts by its folder", root.path("teif\\real\\new.teif"), false, true,
         "cannot open (No such file or directory)"},
        {"'..' past the root", root.path("teif\\..\\..\\x.bmp"), false, false,
         "leads outside the content root (to " + canonicalParent + "/x.bmp)"},
        {"an absolute name elsewhere", outside.file("art/b.bmp"), false, false,
         "leads outside the content root (to " + canonicalOutside + "/art/b.bmp)"},
        {"a link leading out", root.path("teif\\out\\b.bmp"), false, false,
         "leads outside the content root (to " + canonicalOutside + "/art/b.bmp)"},
        {"a new name through a link leading out", root.path("teif\\out\\new.teif"), false, false,
         "leads outside the content root (to " + canonicalOutside + "/art/new.teif)"},
    };
    // The same answers from the root as it is and held open for a batch.
    const ContentRoot held = root.heldOpen();
    for (const ContentRoot* asked : {&root, &held})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (asked == &held ? ", held open" : ""));
            std::string reason;
            const int fd = asked->open(c.path, O_RDONLY, 0, &reason);
            EXPECT_EQ(fd >= 0, c.opens) << reason;
            if (fd >= 0)
                ::close(fd);
            else
                EXPECT_EQ(reason, c.why);
            std::string outsideReason;
            EXPECT_EQ(asked->resolvesInside(c.path, &outsideReason), c.inside) << outsideReason;
        }

    // No root: nothing is confined, names open as they are spelt.
    const ContentRoot none;
    EXPECT_TRUE(none.empty());
    const int fd = none.open(outside.file("art/b.bmp"), O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
    EXPECT_TRUE(none.resolvesInside(outside.file("art/b.bmp")));
    // A folder whose path does not fit kPathSize makes no root.
    EXPECT_TRUE(ContentRoot(std::string(300, 'r').c_str()).empty());
    EXPECT_EQ(ContentRoot(std::string(259, 'r').c_str()).size(), 259u);
}

// A root held open resolves names beneath the folder it held, also once the
// path names another folder; its copies share the folder, which closes with
// the last of them.
TEST(ContentRoot, AHeldRootKeepsTheFolderItHeld) {
    TempStartDirectory parent;
    fs::create_directories(parent.file("content/teif"));
    writeText(parent.file("content/teif/a.txt"), "first");
    const ContentRoot root(parent.file("content").c_str());
    std::optional<ContentRoot> held = root.heldOpen();
    const ContentRoot copy = *held;
    held.reset();
    fs::rename(parent.file("content"), parent.file("moved"));
    fs::create_directories(parent.file("content/teif"));
    writeText(parent.file("content/teif/a.txt"), "second");
    const auto firstByte = [](const ContentRoot& from) {
        const int fd = from.open(from.path("teif\\a.txt"), O_RDONLY, 0);
        char byte = 0;
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            EXPECT_EQ(::read(fd, &byte, 1), 1);
            ::close(fd);
        }
        return byte;
    };
    EXPECT_EQ(firstByte(copy), 'f');
    EXPECT_EQ(firstByte(root), 's'); // the plain root follows the path
    // Held twice is held once; an empty root stays empty.
    EXPECT_EQ(firstByte(copy.heldOpen()), 'f');
    EXPECT_TRUE(ContentRoot().heldOpen().empty());
}
