/*
 * Positions a window inside an available screen area, keeping it whole where it fits.
 * placeNextTo() tries beside or below the main window, then the opposite side, and clampIntoArea()
 * then pulls the result inside the area on each axis.
 */
#include "map_editor_lib/window_placement.h"

#include <algorithm>

namespace {

int clampAxis(int wanted, int extent, int areaStart, int areaExtent) {
    // Too large for the area: aligned with its start.
    const int last = areaStart + std::max(0, areaExtent - extent);
    return std::clamp(wanted, areaStart, last);
}

} // namespace

QPoint clampIntoArea(QPoint wanted, QSize size, const QRect& available) {
    return {clampAxis(wanted.x(), size.width(), available.left(), available.width()),
            clampAxis(wanted.y(), size.height(), available.top(), available.height())};
}

QPoint placeNextTo(const QRect& mainFrame, QSize size, const QRect& available, bool beside,
                   int gap) {
    QPoint wanted;
    if (beside) {
        // QRect::right() is the last pixel inside the rectangle, so the next free column is
        // right() + 1.
        const int right = mainFrame.right() + 1 + gap;
        const int left = mainFrame.left() - gap - size.width();
        wanted.setY(mainFrame.top());
        if (right + size.width() <= available.right() + 1)
            wanted.setX(right);
        else if (left >= available.left())
            wanted.setX(left);
        else
            wanted.setX(right); // no room on either side: clamped over the main window
    } else {
        const int below = mainFrame.bottom() + 1 + gap;
        const int above = mainFrame.top() - gap - size.height();
        wanted.setX(mainFrame.left());
        if (below + size.height() <= available.bottom() + 1)
            wanted.setY(below);
        else if (above >= available.top())
            wanted.setY(above);
        else
            wanted.setY(below);
    }
    return clampIntoArea(wanted, size, available);
}
