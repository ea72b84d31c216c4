#pragma once

// The image handlers' editor pane ("PalWindoClass"): its controls in
// creation order, with their child ids, kinds, initial texts and rectangles in
// pixels relative to the pane before scrolling. Where image_handler uses a
// narrower control, singleFileWidth says so (0: the same width). The first 25
// are the pane's own; Insert (28) came later.

namespace image_handler_resources {

enum class PaneControlKind { label, listBox, scrollBar, edit, button };

struct PaneControlTemplate {
    int id;
    PaneControlKind kind;
    const char* text;
    int x, y, width, height; // height -1: the pane's full height
    int singleFileWidth;
};

inline constexpr PaneControlTemplate kPaneControls[] = {
    {3, PaneControlKind::label, "Image Name", 10, 10, 200, 20, 100},
    {4, PaneControlKind::label, "# frames", 10, 35, 200, 20, 100},
    {5, PaneControlKind::listBox, "", 10, 80, 280, 150, 0},
    {6, PaneControlKind::scrollBar, "", 300, 0, 320, -1, 0},
    {7, PaneControlKind::label, "(x,y)", 10, 250, 100, 20, 0},
    {8, PaneControlKind::edit, "0", 10, 275, 110, 20, 0},
    {9, PaneControlKind::edit, "0", 125, 275, 110, 20, 0},
    {10, PaneControlKind::label, "(x`,y`)", 10, 310, 100, 20, 0},
    {11, PaneControlKind::edit, "0", 10, 335, 110, 20, 0},
    {12, PaneControlKind::edit, "0", 125, 335, 110, 20, 0},
    {13, PaneControlKind::button, "Add", 10, 365, 50, 20, 0},
    {14, PaneControlKind::button, "Remove", 65, 365, 60, 20, 0},
    {15, PaneControlKind::button, "Alter", 135, 365, 50, 20, 0},
    {16, PaneControlKind::edit, "0", 10, 410, 50, 20, 0},
    {17, PaneControlKind::label, "Id", 65, 410, 50, 20, 0},
    {18, PaneControlKind::listBox, "", 10, 445, 280, 150, 0},
    {19, PaneControlKind::label, "Params 0 - 1", 10, 600, 150, 20, 0},
    {20, PaneControlKind::edit, "0", 10, 630, 50, 20, 0},
    {21, PaneControlKind::edit, "0", 75, 630, 50, 20, 0},
    {22, PaneControlKind::label, "Params 2 - 3", 10, 660, 150, 20, 0},
    {23, PaneControlKind::edit, "0", 10, 690, 50, 20, 0},
    {24, PaneControlKind::edit, "0", 75, 690, 50, 20, 0},
    {25, PaneControlKind::label, "X-Y proportions", 10, 730, 150, 20, 0},
    {26, PaneControlKind::edit, "32", 10, 760, 50, 20, 0},
    {27, PaneControlKind::edit, "32", 70, 760, 50, 20, 0},
    {28, PaneControlKind::button, "Insert", 190, 365, 50, 20, 0},
};

} // namespace image_handler_resources
