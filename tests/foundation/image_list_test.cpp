/*
 * Tests ImageList, a ring of ImageNode entries linked both ways whose count, cursor, head, tail
 * and current are read directly, and addImageFile, which adds a decoded file to a list. next moves
 * current one node and counts the cursor up, append leaves current on the new node, and findByName
 * moves current and cursor as it searches. RingList::clearWith reports how many entries it could
 * not reach. A content root from TempStartDirectory bounds every file addImageFile may load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/image_files.h"
#include "foundation/image_list.h"
#include "test_support.h"

namespace {

Image named(const char* name) {
    Image image;
    std::strcpy(image.name, name);
    return image;
}

// Records name@cursor after each next, so a test can see where the cursor wraps.
std::vector<std::string> walk(ImageList& list, int steps) {
    std::vector<std::string> seen;
    for (int i = 0; i < steps; ++i) {
        list.next();
        seen.push_back(std::string(list.current->image.name) + "@" + std::to_string(list.cursor));
    }
    return seen;
}

} // namespace

TEST(ImageList, ConstructedEmpty) {
    ImageList list;
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.cursor, 0);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.current, nullptr);
    EXPECT_EQ(list.findByName("x"), nullptr);
}

TEST(ImageList, NextWrapsOneCallAfterTheRingCloses) {
    ImageList one;
    one.append(named("A"));
    one.rewind();
    // With one node the first next stays on A with cursor 1, and the second wraps the cursor to 0.
    EXPECT_EQ(walk(one, 2), (std::vector<std::string>{"A@1", "A@0"}));

    ImageList three;
    for (const char* name : {"A", "B", "C"})
        three.append(named(name));
    EXPECT_STREQ(three.current->image.name, "C") << "append leaves current on the new node";
    three.rewind();
    // After rewind, next walks B at 1, C at 2, then back to A at 3, which equals count; only the
    // following call resets the cursor to 0, without moving.
    EXPECT_EQ(walk(three, 5), (std::vector<std::string>{"B@1", "C@2", "A@3", "A@0", "B@1"}));
    // Ring links both ways.
    EXPECT_EQ(three.head->prev, three.tail);
    EXPECT_EQ(three.tail->next, three.head);
}

TEST(ImageList, FindByName) {
    ImageList list;
    for (const char* name : {"A", "B", "C"})
        list.append(named(name));
    Image* found = list.findByName("B");
    ASSERT_NE(found, nullptr);
    // A hit leaves current on B and the cursor at its index 1; a miss walks the whole ring, ending
    // with cursor 3 and current back at the head.
    EXPECT_EQ(found, &list.current->image);
    EXPECT_EQ(list.cursor, 1);
    EXPECT_EQ(list.findByName("b"), nullptr) << "names compare case-sensitively";
    EXPECT_EQ(list.cursor, 3);
    EXPECT_EQ(list.current, list.head);
}

TEST(ImageList, RemoveHeadRelinks) {
    ImageList list;
    for (const char* name : {"A", "B", "C"})
        list.append(named(name));
    ImageNode* b = list.head->next;
    ImageNode* c = list.tail;

    // Removing A relinks the tail and B into the ring; with one node left it links to itself, and
    // the last removal nulls head and tail.
    list.removeHead();
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.head, b);
    EXPECT_EQ(b->prev, c);
    EXPECT_EQ(c->next, b);

    list.removeHead();
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.head, c);
    EXPECT_EQ(list.tail, c);
    EXPECT_EQ(c->next, c);
    EXPECT_EQ(c->prev, c);

    list.removeHead();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}

TEST(ImageList, ClearReleasesEveryEntryAndCanBeRefilled) {
    TempStartDirectory dir;
    ImageList list;
    for (const char* name : {"A", "B", "C"}) {
        Image image = named(name);
        image.frameCount = 1;
        image.id = 7;
        list.append(image);
    }
    list.clear();
    EXPECT_EQ(list.count, 0);
    list.count = -3;
    list.clear();
    EXPECT_EQ(list.count, 0) << "a negative count is set to 0";
    list.append(named("D"));
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.head, list.tail);
    // Clearing a sound list writes nothing to the start directory's log.
    EXPECT_EQ(dir.log(), "");
}

TEST(ImageList, ClearWithoutHeadLogsAndEmpties) {
    TempStartDirectory dir;
    RingList<ImageNode> broken;
    broken.count = 2; // entries claimed, but no head
    int disposed = 0;
    // The list reports what it could not reach; the program logs the notice.
    const std::int32_t unreached = broken.clearWith([&](ImageNode*) { ++disposed; });
    Notices notices;
    if (unreached > 0)
        addNotice(&notices, NoticeKind::listEmptyingFailed, {});
    logNotices(dir.root(), notices);
    EXPECT_EQ(unreached, 2);
    EXPECT_EQ(disposed, 0);
    EXPECT_EQ(broken.count, 0);
    EXPECT_EQ(dir.log(), "Error in List Emptying\r\n");
}

// The loader itself keeps every name beneath the content root, whoever calls
// it: a name climbing out through "..", an absolute name, and links (a folder
// or a file) leading out are refused, and the list is left as it was; a link
// that stays inside the root is followed.
TEST(AddImageFile, KeepsEveryLoadBeneathTheContentRoot) {
    namespace fs = std::filesystem;
    TempStartDirectory outside;
    // The secret bitmap lies outside the content root; the links below reach it as a folder and as
    // a file, while 2_0.bmp links to its sibling in the same folder.
    writeSolidBitmap(outside.file("secret/0_0.bmp"), 32, 32, {1, 2, 3});
    TempStartDirectory dir;
    writeSolidBitmap(dir.file("teif/land/0_0.bmp"), 32, 32, {0, 200, 0});
    fs::create_directory_symlink(outside.file("secret"), dir.file("teif/linked"));
    fs::create_symlink(outside.file("secret/0_0.bmp"), dir.file("teif/land/1_0.bmp"));
    fs::create_symlink("0_0.bmp", dir.file("teif/land/2_0.bmp"));

    ImageList list;
    ASSERT_TRUE(addImageFile(dir.root(), list, "teif\\land\\0_0.bmp", kMapEditorLoading, nullptr));
    // Two .. steps leave teif and the root, so this name reaches the other temporary directory
    // only when both share a parent.
    const std::string climbing =
        "teif\\..\\..\\" + outside.path().filename().string() + "\\secret\\0_0.bmp";
    const std::string absolute = outside.file("secret/0_0.bmp");
    for (const std::string& name :
         {std::string("teif\\linked\\0_0.bmp"), std::string("teif\\land\\1_0.bmp"), climbing,
          absolute}) {
        Notices notices;
        EXPECT_FALSE(addImageFile(dir.root(), list, name.c_str(), kMapEditorLoading, &notices))
            << name;
        // Each refusal leaves the one earlier entry as the only one.
        EXPECT_EQ(list.count, 1) << name;
    }
    EXPECT_TRUE(addImageFile(dir.root(), list, "teif\\land\\2_0.bmp", kMapEditorLoading, nullptr))
        << "a link that stays inside the root";
    EXPECT_EQ(list.count, 2);
    list.clear();
}
