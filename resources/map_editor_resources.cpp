/*
 * Holds the map editor's fixed user-interface data as constant tables: the main menu, its keyboard
 * accelerators and the control layouts of four dialogs. Accessor functions hand these tables out.
 * The tables sit in an unnamed namespace, so the accessors are their only way out. Menu and
 * accelerators come as spans sized by their arrays, and dialog templates come as references. Menu
 * items and accelerators are joined only by command ids, and some keys send ids other than those
 * of the items whose labels show them. All data is constexpr at namespace scope, so the returned
 * spans and references stay valid for the whole run.
 */
#include "resources/map_editor_resources.h"

namespace {

using Kind = MenuEntry::Kind;

// Read in order as a tree: a popup opens a submenu holding every entry up to its matching
// endPopup. Recent Maps is nested inside File, so two endPopups follow in a row, and the six
// popups and six endPopups must stay balanced. Popups and separators carry id 0, and text after a
// tab is the shortcut shown beside the label. Set Up is a top-level item outside every popup. The
// recent-map slots take consecutive ids, slot n being 40132 + n, so slot 3 is 40135.
constexpr MenuEntry kMenu[] = {
    {Kind::popup, "&File", 0},
    {Kind::item, "&New...\tCtrl+N", 40001},
    {Kind::item, "&Save\tCtrl+S", 40003},
    {Kind::item, "Save &As..", 40004},
    {Kind::item, "Sa&ve and Compile All", 40023},
    {Kind::item, "&Load...\tCtrl+L", 40002},
    {Kind::separator, nullptr, 0},
    {Kind::item, "&Quit", 40005},
    {Kind::separator, nullptr, 0},
    {Kind::popup, "Recent &Maps", 0},
    {Kind::item, "1", 40133},
    {Kind::item, "2", 40134},
    {Kind::item, "3", 40135},
    {Kind::item, "4", 40136},
    {Kind::item, "5", 40137},
    {Kind::item, "6", 40138},
    {Kind::item, "7", 40139},
    {Kind::item, "8", 40140},
    {Kind::separator, nullptr, 0},
    {Kind::item, "&Remove Missing Maps", 40141},
    {Kind::endPopup, nullptr, 0},
    {Kind::endPopup, nullptr, 0},
    {Kind::popup, "&Edit", 0},
    {Kind::item, "&Undo\tCtrl+Z", 40036},
    {Kind::item, "&Redo\tCtrl+Y", 40037},
    {Kind::item, "Cu&t\tCtrl+X", 40107},
    {Kind::item, "&Copy\tCtrl+C", 40108},
    {Kind::item, "&Paste\tCtrl+V", 40109},
    {Kind::item, "&Delete\tDel", 40110},
    {Kind::item, "Select &All\tCtrl+A", 40111},
    {Kind::item, "Dese&lect\tCtrl+Shift+A", 40112},
    {Kind::endPopup, nullptr, 0},
    {Kind::item, "&Set Up...", 40012},
    {Kind::popup, "View", 0},
    {Kind::item, "&Pallete\tF1", 40010},
    {Kind::item, "&Script Editor\tF2", 40013},
    {Kind::separator, nullptr, 0},
    {Kind::item, "Layer 1\tAlt+1", 40024},
    {Kind::item, "Layer 2\tAlt+2", 40025},
    {Kind::item, "Layer 3\tAlt+3", 40026},
    {Kind::item, "Zoom &In\tCtrl++", 40032},
    {Kind::item, "Zoom &Out\tCtrl+-", 40033},
    {Kind::item, "&Actual Size\tCtrl+0", 40034},
    {Kind::item, "&Grid\tCtrl+G", 40035},
    {Kind::item, "&Whole Map\tCtrl+9", 40113},
    {Kind::item, "&Minimap\tCtrl+Shift+M", 40121},
    {Kind::item, "&Starts and Portals", 40122},
    {Kind::item, "&Docked Windows", 40131},
    {Kind::endPopup, nullptr, 0},
    {Kind::popup, "&Script", 0},
    {Kind::item, "&New Script\tCtrl+M", 40030},
    {Kind::item, "&Save and Compile Script\tCtrl+D", 40006},
    {Kind::item, "S&ave Script As...     ", 40007},
    {Kind::item, "&Load...\tCtrl+K", 40008},
    {Kind::separator, nullptr, 0},
    {Kind::item, "&Compile\tF5", 40009},
    {Kind::endPopup, nullptr, 0},
    // The map view's tools; their one-key shortcuts work while the map view
    // (the main window) has the keyboard.
    {Kind::popup, "&Tools", 0},
    {Kind::item, "&Brush\tB", 40101},
    {Kind::item, "&Eraser\tE", 40102},
    {Kind::item, "&Ink Drop\tI", 40103},
    {Kind::item, "&Rectangle\tR", 40104},
    {Kind::item, "&Fill\tF", 40105},
    {Kind::item, "&Select\tS", 40106},
    {Kind::endPopup, nullptr, 0},
};

// Maps a key name to the command id it sends. The layer, file and script keys send ids of their
// own, not the ids of the items that display them: Alt+1 sends 40027 where the Layer 1 item is
// 40024, and F5 sends 40019 where Compile is 40009. The edit, zoom, grid, Whole Map and Minimap
// keys reuse the item ids. Redo has two keys, Ctrl+Y and Ctrl+Shift+Z. The tool keys B, E, I, R, F
// and S have no entry here.
constexpr AcceleratorEntry kAccelerators[] = {
    {"Alt+1", 40027},  {"Alt+2", 40028},  {"Alt+3", 40029},  {"Ctrl+D", 40021},
    {"Ctrl+K", 40022}, {"Ctrl+L", 40018}, {"Ctrl+M", 40031}, {"Ctrl+N", 40014},
    {"Ctrl+S", 40016}, {"F1", 40015},     {"F2", 40017},     {"F5", 40019},
    {"Ctrl+Z", 40036}, {"Ctrl+Y", 40037}, {"Ctrl+Shift+Z", 40037},
    // The view's zoom and grid: the menu items' own ids. Ctrl+= is Ctrl++
    // without Shift on keyboards that put + over =.
    {"Ctrl++", 40032}, {"Ctrl+=", 40032}, {"Ctrl+-", 40033}, {"Ctrl+0", 40034},
    {"Ctrl+G", 40035},
    // Cut, copy and paste of cells and Whole Map. A text field with the
    // keyboard keeps its own Ctrl+X, Ctrl+C, Ctrl+V, Ctrl+A and Del.
    {"Ctrl+X", 40107}, {"Ctrl+C", 40108}, {"Ctrl+V", 40109}, {"Del", 40110},
    {"Ctrl+A", 40111}, {"Ctrl+Shift+A", 40112}, {"Ctrl+9", 40113},
    {"Ctrl+Shift+M", 40121},
};

// Each control reads as id, kind, x, y, width, height and text. Controls with kNoControlId are
// only decoration, and number edits 1001 and 1002 take the x and y tile counts. The limits in the
// note label are text only, since nothing in this template checks the values. OK and Cancel carry
// ids 1 and 2, as they do in the set-up dialog.
constexpr ControlTemplate kNewMapControls[] = {
    {1, ControlKind::defaultPushButton, 193, 65, 50, 14, "OK"},
    {2, ControlKind::pushButton, 193, 84, 50, 14, "Cancel"},
    {kNoControlId, ControlKind::groupBox, 10, 7, 97, 55, "Tilemap Proportions"},
    {1001, ControlKind::numberEdit, 21, 20, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 64, 23, 20, 8, "x tiles"},
    {1002, ControlKind::numberEdit, 21, 38, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 64, 41, 20, 8, "y tiles"},
    {kNoControlId, ControlKind::label, 115, 17, 119, 8, "Note: The values must be in between"},
    {kNoControlId, ControlKind::label, 135, 27, 33, 8, "0 and 256"},
};
// Caption set when the dialog opens.
constexpr DialogTemplate kNewMapDialog{nullptr, 250, 105, 8, kNewMapControls};

// Labels the template gives no size are sized to their text.
constexpr ControlTemplate kSetUpControls[] = {
    {kNoControlId, ControlKind::label, 8, 9, 62, 8, "Player Start Pos 0 "},
    {1001, ControlKind::numberEdit, 73, 7, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 115, 10, 8, 8, "x"},
    {1002, ControlKind::numberEdit, 126, 7, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 168, 10, 8, 8, "y"},
    {kNoControlId, ControlKind::label, 8, 25, 62, 8, "Player Start Pos 1"},
    {1004, ControlKind::numberEdit, 73, 23, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 115, 26, 8, 8, "x"},
    {1003, ControlKind::numberEdit, 126, 23, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 168, 26, 8, 8, "y"},
    {kNoControlId, ControlKind::label, 5, 42, 62, 8, "Player Start Pos 2 "},
    {1005, ControlKind::numberEdit, 73, 40, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 115, 43, 8, 8, "x"},
    {1006, ControlKind::numberEdit, 125, 40, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 167, 43, 8, 8, "y"},
    {kNoControlId, ControlKind::label, 5, 58, 62, 8, "Player Start Pos 3"},
    {1007, ControlKind::numberEdit, 73, 57, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 115, 60, 8, 8, "x"},
    {1008, ControlKind::numberEdit, 125, 57, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 167, 60, 8, 8, "y"},
    {kNoControlId, ControlKind::label, 191, 9, 62, 8, "Player Start Pos 4 "},
    {1009, ControlKind::numberEdit, 256, 7, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 298, 10, 8, 8, "x"},
    {1010, ControlKind::numberEdit, 308, 7, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 350, 10, 8, 8, "y"},
    {kNoControlId, ControlKind::label, 191, 25, 62, 8, "Player Start Pos 5 "},
    {1011, ControlKind::numberEdit, 256, 23, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 298, 26, 8, 8, "x"},
    {1012, ControlKind::numberEdit, 308, 23, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 350, 26, 8, 8, "y"},
    {kNoControlId, ControlKind::label, 190, 42, 62, 8, "Player Start Pos 6"},
    {1013, ControlKind::numberEdit, 256, 40, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 298, 43, 8, 8, "x"},
    {1014, ControlKind::numberEdit, 308, 40, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 350, 43, 8, 8, "y"},
    {kNoControlId, ControlKind::label, 190, 58, 62, 8, "Player Start Pos 7"},
    {1015, ControlKind::numberEdit, 256, 57, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 298, 60, 8, 8, "x"},
    {1016, ControlKind::numberEdit, 308, 57, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 350, 60, 8, 8, "y"},
    {kNoControlId, ControlKind::label, 20, 89, 24, 8, "script"},
    {1017, ControlKind::edit, 50, 86, 72, 14, nullptr},
    {1046, ControlKind::pushButton, 128, 86, 34, 14, "..."},
    {1019, ControlKind::checkBox, 19, 111, 51, 10, "Dark Room"},
    {1054, ControlKind::checkBox, 13, 130, 51, 10, "Portal 0"},
    {1020, ControlKind::numberEdit, 69, 128, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 111, 131, 8, 8, "x"},
    {1021, ControlKind::numberEdit, 121, 128, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 163, 131, 8, 8, "y"},
    {1038, ControlKind::numberEdit, 176, 128, 90, 14, nullptr},
    {1018, ControlKind::pushButton, 269, 128, 34, 14, "..."},
    {kNoControlId, ControlKind::label, 309, 131, 50, 8, "portal 0 image"},
    {1055, ControlKind::checkBox, 13, 147, 51, 10, "Portal 1"},
    {1022, ControlKind::numberEdit, 69, 145, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 111, 148, 8, 8, "x"},
    {1023, ControlKind::numberEdit, 121, 145, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 163, 148, 8, 8, "y"},
    {1039, ControlKind::numberEdit, 176, 145, 90, 14, nullptr},
    {1047, ControlKind::pushButton, 270, 145, 34, 14, "..."},
    {kNoControlId, ControlKind::label, 309, 148, 50, 8, "portal 1 image"},
    {1056, ControlKind::checkBox, 13, 163, 51, 10, "Portal 2"},
    {1024, ControlKind::numberEdit, 69, 161, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 111, 164, 8, 8, "x"},
    {1025, ControlKind::numberEdit, 121, 161, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 163, 164, 8, 8, "y"},
    {1040, ControlKind::numberEdit, 176, 161, 90, 14, nullptr},
    {1048, ControlKind::pushButton, 270, 161, 34, 14, "..."},
    {kNoControlId, ControlKind::label, 309, 164, 50, 8, "portal 2 image"},
    {1057, ControlKind::checkBox, 13, 180, 51, 10, "Portal 3"},
    {1026, ControlKind::numberEdit, 69, 178, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 111, 181, 8, 8, "x"},
    {1027, ControlKind::numberEdit, 121, 178, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 163, 181, 8, 8, "y"},
    {1041, ControlKind::numberEdit, 176, 178, 90, 14, nullptr},
    {1049, ControlKind::pushButton, 270, 178, 34, 14, "..."},
    {kNoControlId, ControlKind::label, 309, 181, 50, 8, "portal 3 image"},
    {1058, ControlKind::checkBox, 13, 197, 51, 10, "Portal 4"},
    {1028, ControlKind::numberEdit, 69, 195, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 111, 198, 8, 8, "x"},
    {1029, ControlKind::numberEdit, 121, 195, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 163, 198, 8, 8, "y"},
    {1042, ControlKind::numberEdit, 176, 195, 90, 14, nullptr},
    {1050, ControlKind::pushButton, 270, 195, 34, 14, "..."},
    {kNoControlId, ControlKind::label, 309, 198, 50, 8, "portal 4 image"},
    {1059, ControlKind::checkBox, 13, 214, 51, 10, "Portal 5"},
    {1030, ControlKind::numberEdit, 69, 212, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 111, 215, 8, 8, "x"},
    {1031, ControlKind::numberEdit, 121, 212, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 163, 215, 8, 8, "y"},
    {1043, ControlKind::numberEdit, 176, 212, 90, 14, nullptr},
    {1051, ControlKind::pushButton, 270, 212, 34, 14, "..."},
    {kNoControlId, ControlKind::label, 309, 215, 50, 8, "portal 5 image"},
    {1060, ControlKind::checkBox, 13, 230, 51, 10, "Portal 6"},
    {1032, ControlKind::numberEdit, 69, 228, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 111, 231, 8, 8, "x"},
    {1033, ControlKind::numberEdit, 121, 228, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 163, 231, 8, 8, "y"},
    {1044, ControlKind::numberEdit, 176, 228, 90, 14, nullptr},
    {1052, ControlKind::pushButton, 270, 228, 34, 14, "..."},
    {kNoControlId, ControlKind::label, 309, 231, 50, 8, "portal 6 image"},
    {1061, ControlKind::checkBox, 13, 251, 51, 10, "Portal 7"},
    {1034, ControlKind::numberEdit, 69, 245, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 111, 248, 8, 8, "x"},
    {1035, ControlKind::numberEdit, 121, 245, 40, 14, nullptr},
    {kNoControlId, ControlKind::label, 163, 248, 8, 8, "y"},
    {1045, ControlKind::numberEdit, 176, 245, 90, 14, nullptr},
    {1053, ControlKind::pushButton, 270, 245, 34, 14, "..."},
    {kNoControlId, ControlKind::label, 309, 248, 50, 8, "portal 7 image"},
    {kNoControlId, ControlKind::label, 5, 278, 46, 8, "default music"},
    {1036, ControlKind::edit, 54, 274, 76, 14, nullptr},
    {1037, ControlKind::pushButton, 135, 274, 32, 14, "..."},
    {1, ControlKind::defaultPushButton, 354, 265, 50, 14, "OK"},
    {2, ControlKind::pushButton, 354, 284, 50, 14, "Cancel"},
};
// Built from kSetUpControls and has no caption of its own. Start positions use number edits 1001
// to 1016, two per position. For portals, portal i has check box 1054 + i, x and y edits 1020 + 2i
// and 1021 + 2i, and image edit 1038 + i, so portal 3 uses 1057, 1026, 1027 and 1041. Its browse
// button is 1018 for portal 0 and 1046 + i for the others, while 1046 itself is the button beside
// script edit 1017. Music uses edit 1036 with button 1037, and Dark Room is check box 1019.
constexpr DialogTemplate kSetUpDialog{nullptr, 411, 305, 8, kSetUpControls};

// The three labels showing "Static" carry ids 1069 to 1071, unlike the decorative labels
// elsewhere, so they can be reached by id. The list box is 1073. Buttons 1005 to 1007 pick the
// 1x1, 3x3 and 5x5 sizes, and radio buttons 1074 to 1076 pick layer 1 to 3 for insertion.
constexpr ControlTemplate kPaletteControls[] = {
    {1073, ControlKind::listBox, 7, 7, 321, 66, nullptr},
    {1069, ControlKind::label, 15, 325, 124, 8, "Static"},
    {1070, ControlKind::label, 15, 335, 125, 8, "Static"},
    {1071, ControlKind::label, 15, 345, 130, 8, "Static"},
    {1077, ControlKind::pushButton, 155, 344, 47, 14, "Eraser"},
    {1005, ControlKind::pushButton, 7, 362, 32, 14, "1x1"},
    {1006, ControlKind::pushButton, 55, 362, 32, 14, "3x3"},
    {1007, ControlKind::pushButton, 105, 362, 32, 14, "5x5"},
    {1008, ControlKind::pushButton, 155, 362, 46, 14, "Ink Drop"},
    {kNoControlId, ControlKind::groupBox, 225, 330, 56, 46, "Insert In : "},
    {1074, ControlKind::radioButton, 233, 340, 39, 10, "Layer 1"},
    {1075, ControlKind::radioButton, 233, 350, 39, 10, "Layer 2"},
    {1076, ControlKind::radioButton, 233, 360, 39, 10, "Layer 3"},
};
// Unlike the new-map and set-up templates, this one names its own caption.
constexpr DialogTemplate kPaletteDialog{"Pallete", 335, 384, 8, kPaletteControls};

constexpr ControlTemplate kScriptEditorControls[] = {
    {1001, ControlKind::multiLineEdit, 7, 7, 288, 224, nullptr},
    {1005, ControlKind::pushButton, 235, 237, 60, 14, "Compile"},
    {1006, ControlKind::pushButton, 235, 253, 60, 14, "Compile And Save"},
    {1078, ControlKind::label, 7, 241, 224, 26, "Compile message : <none>"},
    {1079, ControlKind::label, 7, 234, 214, 8, "Player Char # : 0"},
};
// A caption bar without text.
constexpr DialogTemplate kScriptEditorDialog{"", 302, 276, 12, kScriptEditorControls};

} // namespace

// The span takes its length from the array, so entries can be added without changing any count.
std::span<const MenuEntry> mapEditorMenu() {
    return kMenu;
}
// Sized by its array like the menu, and valid for the whole run.
std::span<const AcceleratorEntry> mapEditorAccelerators() {
    return kAccelerators;
}
// Returns a reference to the one static template, the same object on every call.
const DialogTemplate& newMapDialogTemplate() {
    return kNewMapDialog;
}
// The set-up template's caption is null, like the new-map one.
const DialogTemplate& setUpDialogTemplate() {
    return kSetUpDialog;
}
const DialogTemplate& paletteDialogTemplate() {
    return kPaletteDialog;
}
const DialogTemplate& scriptEditorTemplate() {
    return kScriptEditorDialog;
}
