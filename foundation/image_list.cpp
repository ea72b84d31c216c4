#include "foundation/image_list.h"

#include <cstring>

#include "foundation/content_root.h"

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

std::int32_t ImageList::clear() {
    return clearWith([](ImageNode* node) {
        node->image.release();
        delete node;
    });
}

Result addImageFile(const ContentRoot& root, ImageList& list, const char* relativePath,
                    const LoaderOptions& options, Notices* notices) {
    Image image;
    Result loaded = readImageBelow(root, image, relativePath, options, notices);
    if (!loaded)
        return loaded;
    list.append(image); // the list entry now owns the texture and pixels
    copyName(list.tail->image.name, kPathSize, relativePath);
    return loaded;
}

Result readImageBelow(const ContentRoot& root, Image& image, const char* relativePath,
                      const LoaderOptions& options, Notices* notices) {
    if (relativePath == nullptr || !isSafeRelativeName(relativePath))
        return Result::failure("name leaves the start directory");
    // The root, a separator and the relative path in 259 characters.
    if (root.size() + 1 + std::strlen(relativePath) >= kPathSize)
        return Result::failure("path longer than 259 characters");
    // A folder or file that is a symbolic link must not lead the name out of
    // the content root: the kernel resolves the whole name beneath it.
    LoaderOptions confined = options;
    confined.root = &root;
    return loadImage(image, root.path(relativePath).c_str(), confined, notices);
}
