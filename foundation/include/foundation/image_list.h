#pragma once

#include <cstdint>

#include "foundation/image.h"
#include "foundation/image_files.h"
#include "foundation/notices.h"
#include "foundation/result.h"
#include "foundation/utilities.h"

// Circular doubly linked lists with a count and a built-in iteration position.
//
// RingList holds the links and the walk; it neither allocates nor frees. The
// node type provides `next` and `prev` pointers. ImageList owns heap nodes
// holding Images; the script compiler's InstructionList links records that
// live in fixed pools.
//
// Invariants: with one entry its next and prev point to itself and head ==
// tail; following next `count` times from head returns to head; head->prev is
// tail. Walks are counted with `count`, never run until a null pointer.
//
// Gotcha: next() wraps one call after the ring closes. From rewind(), the
// calls visit entries 1 .. count-1, then the head again (cursor == count),
// then the head once more (cursor reset to 0). A full walk is rewind()
// followed by `count` next() calls.
template <class Node> struct RingList {
    std::int32_t count = 0;
    std::int32_t cursor = 0;
    Node* head = nullptr;
    Node* tail = nullptr;
    Node* current = nullptr;

    void rewind() {
        cursor = 0;
        current = head;
    }

    void next() {
        ++cursor;
        if (cursor > count) {
            cursor = 0;
            current = head;
        } else {
            current = current->next;
        }
    }

    // Links node as the new tail; current = node; cursor unchanged.
    void linkTail(Node* node) {
        if (count <= 0 || head == nullptr) {
            node->next = node;
            node->prev = node;
            head = node;
            tail = node;
        } else {
            node->prev = tail;
            tail->next = node;
            node->next = head;
            head->prev = node;
            tail = node;
        }
        ++count;
        current = node;
    }

    // Unlinks the head and returns it; count -= 1. cursor and current are not
    // touched: rewind before using current again. Requires count >= 1.
    Node* unlinkHead() {
        Node* old = head;
        if (count == 1) {
            old->next = nullptr;
            old->prev = nullptr;
            head = nullptr;
            tail = nullptr;
        } else if (count == 2) {
            head = tail;
            tail->next = tail;
            tail->prev = tail;
        } else {
            tail->next = head->next;
            head->next->prev = tail;
            head = old->next;
        }
        --count;
        return old;
    }

    // Unlinks every entry head first, handing each to dispose(Node*), with
    // cursor = 0 and current = head before each. A head missing while entries
    // remain stops the emptying. count ends at 0. Returns the entries that
    // could not be reached (0 when the list emptied whole); the programs
    // report a broken list (NoticeKind::listEmptyingFailed).
    template <class Dispose> std::int32_t clearWith(Dispose dispose) {
        if (count <= 0) {
            count = 0;
            return 0;
        }
        std::int32_t unreached = 0;
        const std::int32_t start = count;
        for (std::int32_t i = 0; i < start; ++i) {
            cursor = 0;
            current = head;
            if (head == nullptr) {
                unreached = start - i;
                break;
            }
            dispose(unlinkHead());
        }
        count = 0;
        cursor = 0;
        current = nullptr;
        return unreached;
    }
};

struct ImageNode {
    ImageNode* next = nullptr;
    ImageNode* prev = nullptr;
    Image image;
};

// Owns its nodes and, through them, the images' textures and pixels.
struct ImageList : RingList<ImageNode> {
    ImageList() = default;
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;
    ~ImageList() { clear(); }

    // Adds a copy of image as the new tail (current = it). The entry becomes
    // the owner of the texture and pixels named in image: the caller drops its
    // record without releasing it.
    void append(const Image& image);
    // The entry whose name equals name (case-sensitive), current left on it;
    // null when none (cursor == count, current == head).
    Image* findByName(const char* name);
    // Releases and frees the head. Requires count >= 1.
    void removeHead();
    // Releases and frees every entry, head first; returns the entries a
    // broken list left unreached (clearWith).
    std::int32_t clear();
};

// Reads the image at relativePath (engine form, below root) as loadImage does
// (no GL: the caller uploads its texture) and appends it to list under that
// name; the appended entry becomes list.current and list.tail. Fails with the
// list unchanged when the path is absolute or leaves the root (also through a
// symbolic link, followed), when the full path would exceed 259 characters,
// or when the reader fails (its notice added where it has one: a missing file
// has none). The reason says which.
Result addImageFile(const ContentRoot& root, ImageList& list, const char* relativePath,
                    const LoaderOptions& options, Notices* notices = nullptr);
// The reading half of addImageFile: the image at relativePath into image
// (a cleared record; on failure it owns nothing), with the same checks.
Result readImageBelow(const ContentRoot& root, Image& image, const char* relativePath,
                      const LoaderOptions& options, Notices* notices = nullptr);
