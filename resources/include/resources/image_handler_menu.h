#pragma once

#include "foundation_gui/command_menu.h"

// Menu 102 of the image handlers: the same layout in both programs, the File
// entries named after what they load and save. Only the single-file program
// zooms: its View menu ends with the zoom commands (keys: its accelerators).
// Items added later follow the items their menu had, with ids after theirs.

namespace image_handler_resources {

enum MenuCommand {
    kCommandLoad = 40003,
    kCommandQuit = 40004,
    kCommandAbout = 40005,
    kCommandNew = 40006,
    kCommandSave = 40007,
    kCommandStretch1 = 40008,
    kCommandStretch2 = 40009,
    kCommandStretch4 = 40010,
    kCommandStretchFill = 40011,
    kCommandFullSprite = 40012,
    kCommandCurrentSelection = 40013,
    kCommandSnapToPixels = 40014,
    kCommandZoomIn = 40015,
    kCommandZoomOut = 40016,
    kCommandActualSize = 40017,
    kCommandUndo = 40018,
    kCommandRedo = 40019,
    kCommandSliceByGrid = 40020,
    kCommandDuplicateFrame = 40021,
    kCommandInsertFrame = 40022,
    kCommandSaveAs = 40023,
    // The eight items of Recent Files, the last opened or saved first.
    kCommandRecentFile = 40024,
    kCommandPlayPause = 40032,
    kCommandStepBack = 40033,
    kCommandStepForward = 40034,
    kCommandOnionSkin = 40035,
    // The preview speeds 0.25x, 0.5x, 1x, 2x and 4x.
    kCommandSpeed = 40036,
};
inline constexpr int kRecentFileCount = 8;
inline constexpr int kSpeedCount = 5;
inline constexpr double kPreviewSpeeds[kSpeedCount] = {0.25, 0.5, 1.0, 2.0, 4.0};
inline constexpr int kNormalSpeed = 2; // 1x

// The Edit menu's item texts when there is no step to name; with one they
// read "&Undo Add\tCtrl+Z" and so on (HandlerWindow keeps them up to date).
inline constexpr char kUndoText[] = "&Undo\tCtrl+Z";
inline constexpr char kRedoText[] = "&Redo\tCtrl+Y";

// The keys of both programs: Load and Save, Undo and Redo (Ctrl+Shift+Z
// redoes too).
inline constexpr AcceleratorEntry kEditAccelerators[] = {
    {"Ctrl+Z", kCommandUndo}, {"Ctrl+Y", kCommandRedo}, {"Ctrl+Shift+Z", kCommandRedo},
    {"Ctrl+O", kCommandLoad}, {"Ctrl+S", kCommandSave},
};

// The single-file program's own keys besides its zoom keys.
inline constexpr AcceleratorEntry kSingleFileAccelerators[] = {
    {"Ctrl+D", kCommandDuplicateFrame},
    {"Ctrl+P", kCommandPlayPause},
    {"Ctrl+Left", kCommandStepBack},
    {"Ctrl+Right", kCommandStepForward},
};

inline constexpr MenuEntry kFolderMenu[] = {
    {MenuEntry::Kind::popup, "&File", 0},
    {MenuEntry::Kind::item, "New", kCommandNew},
    {MenuEntry::Kind::item, "Save Dir\tCtrl+S", kCommandSave},
    {MenuEntry::Kind::item, "Load Dir\tCtrl+O", kCommandLoad},
    {MenuEntry::Kind::separator, "", 0},
    {MenuEntry::Kind::item, "Quit", kCommandQuit},
    {MenuEntry::Kind::endPopup, "", 0},
    {MenuEntry::Kind::popup, "&Edit", 0},
    {MenuEntry::Kind::item, kUndoText, kCommandUndo},
    {MenuEntry::Kind::item, kRedoText, kCommandRedo},
    {MenuEntry::Kind::endPopup, "", 0},
    {MenuEntry::Kind::popup, "&View", 0},
    {MenuEntry::Kind::item, "Current Selection", kCommandCurrentSelection},
    {MenuEntry::Kind::item, "Stretch x1", kCommandStretch1},
    {MenuEntry::Kind::item, "Stretch x2", kCommandStretch2},
    {MenuEntry::Kind::item, "Stretch x4", kCommandStretch4},
    {MenuEntry::Kind::item, "Stretch Fill", kCommandStretchFill},
    {MenuEntry::Kind::item, "View Full Sprite", kCommandFullSprite},
    {MenuEntry::Kind::item, "Snap to &Pixels", kCommandSnapToPixels},
    {MenuEntry::Kind::endPopup, "", 0},
    {MenuEntry::Kind::item, "&About...", kCommandAbout},
};

inline constexpr MenuEntry kSingleFileMenu[] = {
    {MenuEntry::Kind::popup, "&File", 0},
    {MenuEntry::Kind::item, "New", kCommandNew},
    {MenuEntry::Kind::item, "Save\tCtrl+S", kCommandSave},
    {MenuEntry::Kind::item, "Load Image\tCtrl+O", kCommandLoad},
    {MenuEntry::Kind::separator, "", 0},
    {MenuEntry::Kind::item, "Quit", kCommandQuit},
    {MenuEntry::Kind::separator, "", 0},
    {MenuEntry::Kind::item, "Save &As...", kCommandSaveAs},
    {MenuEntry::Kind::popup, "Recent &Files", 0},
    {MenuEntry::Kind::item, "1", kCommandRecentFile + 0},
    {MenuEntry::Kind::item, "2", kCommandRecentFile + 1},
    {MenuEntry::Kind::item, "3", kCommandRecentFile + 2},
    {MenuEntry::Kind::item, "4", kCommandRecentFile + 3},
    {MenuEntry::Kind::item, "5", kCommandRecentFile + 4},
    {MenuEntry::Kind::item, "6", kCommandRecentFile + 5},
    {MenuEntry::Kind::item, "7", kCommandRecentFile + 6},
    {MenuEntry::Kind::item, "8", kCommandRecentFile + 7},
    {MenuEntry::Kind::endPopup, "", 0},
    {MenuEntry::Kind::endPopup, "", 0},
    {MenuEntry::Kind::popup, "&Edit", 0},
    {MenuEntry::Kind::item, kUndoText, kCommandUndo},
    {MenuEntry::Kind::item, kRedoText, kCommandRedo},
    {MenuEntry::Kind::separator, "", 0},
    {MenuEntry::Kind::item, "Slice by &Grid...", kCommandSliceByGrid},
    {MenuEntry::Kind::item, "&Duplicate Frame\tCtrl+D", kCommandDuplicateFrame},
    {MenuEntry::Kind::item, "&Insert Frame", kCommandInsertFrame},
    {MenuEntry::Kind::endPopup, "", 0},
    {MenuEntry::Kind::popup, "&View", 0},
    {MenuEntry::Kind::item, "Current Selection", kCommandCurrentSelection},
    {MenuEntry::Kind::item, "Stretch x1", kCommandStretch1},
    {MenuEntry::Kind::item, "Stretch x2", kCommandStretch2},
    {MenuEntry::Kind::item, "Stretch x4", kCommandStretch4},
    {MenuEntry::Kind::item, "Stretch Fill", kCommandStretchFill},
    {MenuEntry::Kind::item, "View Full Sprite", kCommandFullSprite},
    {MenuEntry::Kind::item, "Snap to &Pixels", kCommandSnapToPixels},
    {MenuEntry::Kind::item, "Zoom &In\tCtrl++", kCommandZoomIn},
    {MenuEntry::Kind::item, "Zoom &Out\tCtrl+-", kCommandZoomOut},
    {MenuEntry::Kind::item, "&Actual Size\tCtrl+0", kCommandActualSize},
    {MenuEntry::Kind::separator, "", 0},
    {MenuEntry::Kind::item, "&Play/Pause\tCtrl+P", kCommandPlayPause},
    {MenuEntry::Kind::item, "Step &Back\tCtrl+Left", kCommandStepBack},
    {MenuEntry::Kind::item, "Step &Forward\tCtrl+Right", kCommandStepForward},
    {MenuEntry::Kind::popup, "Preview &Speed", 0},
    {MenuEntry::Kind::item, "0.25x", kCommandSpeed + 0},
    {MenuEntry::Kind::item, "0.5x", kCommandSpeed + 1},
    {MenuEntry::Kind::item, "1x", kCommandSpeed + 2},
    {MenuEntry::Kind::item, "2x", kCommandSpeed + 3},
    {MenuEntry::Kind::item, "4x", kCommandSpeed + 4},
    {MenuEntry::Kind::endPopup, "", 0},
    {MenuEntry::Kind::item, "&Onion Skin", kCommandOnionSkin},
    {MenuEntry::Kind::endPopup, "", 0},
    {MenuEntry::Kind::item, "&About...", kCommandAbout},
};

} // namespace image_handler_resources
