#include "image_list.h"

#include <cstring>

void ImageList::append(const Image& image) {
    auto* node = new ImageNode;
    node->image = image;
    linkTail(node);
}

Image* ImageList::findByName(const char* name) {
    rewind();
    for (std::int32_t i = 0; i < count; ++i) {
        if (std::strcmp(current->image.name, name) == 0)
            return &current->image;
        next();
    }
    return nullptr;
}

void ImageList::removeHead() {
    ImageNode* old = unlinkHead();
    old->image.release();
    delete old;
}

void ImageList::clear() {
    clearWith([](ImageNode* node) {
        node->image.release();
        delete node;
    });
}
