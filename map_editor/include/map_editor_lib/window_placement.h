#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the editor's tool windows open: wholly inside the screen area they
// belong to (a screen's available geometry), in the same coordinates as the
// rectangles given.

// The top-left corner that keeps a window of frame size `size` whose corner
// would be at `wanted` wholly inside `available`; a window larger than the
// area is aligned with its top-left corner.
QPoint clampIntoArea(QPoint wanted, QSize size, const QRect& available);

// Where a tool window of frame size `size` first opens next to the main
// window's frame `mainFrame`: beside it (right, else left) for `beside`,
// below it (else above) otherwise, `gap` pixels away, where the area has
// room; else overlapping the main window. Always wholly inside `available`
// (clampIntoArea).
QPoint placeNextTo(const QRect& mainFrame, QSize size, const QRect& available, bool beside,
                   int gap);
