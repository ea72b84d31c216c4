/*
 * Scales the base extent along the client's longer side by the whole-number ratio of the sides, so
 * an 800 by 300 client with a 640 by 480 base gets right 1280 and top 480.
 */
#include "foundation/view_extent.h"

ViewExtent projectionExtent(std::uint32_t clientWidth, std::uint32_t clientHeight,
                            std::uint32_t baseWidth, std::uint32_t baseHeight) {
    // Zero sizes become 1 so the divisions below never divide by zero.
    const std::uint32_t width = clientWidth == 0 ? 1 : clientWidth;
    const std::uint32_t height = clientHeight == 0 ? 1 : clientHeight;
    const float baseRight = static_cast<float>(baseWidth);
    const float baseTop = static_cast<float>(baseHeight);
    ViewExtent extent;
    if (width > height) {
        const std::uint32_t q = width / height;
        extent.right = static_cast<float>(q) * baseRight;
        extent.top = baseTop;
    } else {
        const std::uint32_t q = height / width;
        extent.right = baseRight;
        extent.top = static_cast<float>(q) * baseTop;
    }
    return extent;
}
