#pragma once

#include <span>

#include "foundation_gui/command_menu.h"
#include "foundation_gui/dialog_template.h"

// The map editor's menu (resource 101), accelerators (116) and dialog
// templates: the new-map dialog (105), Set Up (106), the palette (107) and the
// script editor (113). Ids, texts and order as the editor has always had them.

namespace map_editor_ids {

// Menu commands and their accelerator twins.
enum Command : int {
    kNew = 40001,
    kLoad = 40002,
    kSave = 40003,
    kSaveAs = 40004,
    kQuit = 40005,
    kSaveAndCompileScript = 40006,
    kSaveScriptAs = 40007,
    kLoadScript = 40008,
    kCompile = 40009,
    kPalette = 40010,
    kNothing1 = 40011,
    kSetUp = 40012,
    kScriptEditor = 40013,
    kNewAccelerator = 40014,
    kPaletteAccelerator = 40015,
    kSaveAccelerator = 40016,
    kScriptEditorAccelerator = 40017,
    kLoadAccelerator = 40018,
    kCompileAccelerator = 40019,
    kNothing2 = 40020,
    kSaveAndCompileScriptAccelerator = 40021,
    kLoadScriptAccelerator = 40022,
    kSaveAndCompileAll = 40023,
    kLayer1 = 40024,
    kLayer2 = 40025,
    kLayer3 = 40026,
    kLayer1Accelerator = 40027,
    kLayer2Accelerator = 40028,
    kLayer3Accelerator = 40029,
    kNewScript = 40030,
    kNewScriptAccelerator = 40031,
    // The View menu's zoom and grid items; their accelerators carry the
    // same ids.
    kZoomIn = 40032,
    kZoomOut = 40033,
    kActualSize = 40034,
    kGrid = 40035,
    kUndo = 40036, // also its accelerators Ctrl+Z
    kRedo = 40037, // and Ctrl+Y, Ctrl+Shift+Z
    // The Tools menu (one-key shortcuts in the map view).
    kToolBrush = 40101,
    kToolEraser = 40102,
    kToolInkDrop = 40103,
    kToolRectangle = 40104,
    kToolFill = 40105,
    kToolSelect = 40106,
    // Cells of the map: the Edit menu's items and their accelerators.
    kCut = 40107,
    kCopy = 40108,
    kPaste = 40109,
    kDelete = 40110,
    kSelectAll = 40111,
    kDeselect = 40112,
    kWholeMap = 40113, // View, Ctrl+9
    // The View menu's overview window and the set-up's markers over the map.
    kMinimap = 40121, // also its accelerator Ctrl+Shift+M
    kStartsAndPortals = 40122,
    // View: the palette and the script editor as docks of the main window.
    kDockedWindows = 40131,
    // File, Recent Maps: the last maps opened or saved, newest first, and
    // the item that drops those no longer there.
    kRecentMap = 40133, // to 40140
    kRemoveMissingMaps = 40141,
};
constexpr int kRecentMapCount = 8;
constexpr int kFirstCommand = 40001;
constexpr int kLastCommand = 40037;

// Dialog buttons.
constexpr int kOk = 1;
constexpr int kCancel = 2;

// New-map dialog.
constexpr int kColumnsEdit = 1001;
constexpr int kRowsEdit = 1002;

// Set Up dialog.
constexpr int kScriptNameEdit = 1017;
constexpr int kPortalImageBrowse0 = 1018; // portal 0's "..."; portals 1-7: kScriptBrowse + i
constexpr int kDarkRoom = 1019;
constexpr int kPortalEditsFirst = 1020; // portal i: x 1020 + 2i, y 1021 + 2i
constexpr int kMusicNameEdit = 1036;
constexpr int kMusicBrowse = 1037;
constexpr int kPortalImageEditsFirst = 1038; // 1038 + i
constexpr int kScriptBrowse = 1046;
constexpr int kPortalChecksFirst = 1054; // 1054 + i
// Player i's x and y edits, left edit first (player 1's ids are the other
// way round from the rest: the left edit is 1004).
constexpr int kPlayerEdits[8][2] = {{1001, 1002}, {1004, 1003}, {1005, 1006}, {1007, 1008},
                                    {1009, 1010}, {1011, 1012}, {1013, 1014}, {1015, 1016}};

// Palette dialog.
constexpr int kBrush1x1 = 1005;
constexpr int kBrush3x3 = 1006;
constexpr int kBrush5x5 = 1007;
constexpr int kInkDrop = 1008;
constexpr int kEraser = 1077;
constexpr int kMouseLine = 1069;
constexpr int kCameraLine = 1070;
constexpr int kCharacterLine = 1071;
constexpr int kFolderList = 1073;
constexpr int kLayerButton1 = 1074;
constexpr int kLayerButton2 = 1075;
constexpr int kLayerButton3 = 1076;

// Script editor.
constexpr int kScriptText = 1001;
constexpr int kCompileButton = 1005;
constexpr int kCompileAndSaveButton = 1006;
constexpr int kCompileStatusLine = 1078;
constexpr int kPlayerCharLine = 1079;

} // namespace map_editor_ids

std::span<const MenuEntry> mapEditorMenu();
std::span<const AcceleratorEntry> mapEditorAccelerators();

const DialogTemplate& newMapDialogTemplate();
const DialogTemplate& setUpDialogTemplate();
const DialogTemplate& paletteDialogTemplate();
const DialogTemplate& scriptEditorTemplate();
