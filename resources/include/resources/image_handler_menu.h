#pragma once

#include "foundation_gui/command_menu.h"

// Menu 102 of the image handlers: the same layout in both programs, the File
// entries named after what they load and save. Only the single-file program
// zooms: its View menu ends with the zoom commands (keys: its accelerators).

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
};

// The Edit menu's item texts when there is no step to name; with one they
// read "&Undo Add\tCtrl+Z" and so on (HandlerWindow keeps them up to date).
inline constexpr char kUndoText[] = "&Undo\tCtrl+Z";
inline constexpr char kRedoText[] = "&Redo\tCtrl+Y";

// The Edit menu's keys (Ctrl+Shift+Z redoes too).
inline constexpr AcceleratorEntry kEditAccelerators[] = {
    {"Ctrl+Z", kCommandUndo},
    {"Ctrl+Y", kCommandRedo},
    {"Ctrl+Shift+Z", kCommandRedo},
};

inline constexpr MenuEntry kFolderMenu[] = {
    {MenuEntry::Kind::popup, "&File", 0},
    {MenuEntry::Kind::item, "New", kCommandNew},
    {MenuEntry::Kind::item, "Save Dir", kCommandSave},
    {MenuEntry::Kind::item, "Load Dir", kCommandLoad},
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
    {MenuEntry::Kind::item, "Save", kCommandSave},
    {MenuEntry::Kind::item, "Load Image", kCommandLoad},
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
    {MenuEntry::Kind::item, "Zoom &In\tCtrl++", kCommandZoomIn},
    {MenuEntry::Kind::item, "Zoom &Out\tCtrl+-", kCommandZoomOut},
    {MenuEntry::Kind::item, "&Actual Size\tCtrl+0", kCommandActualSize},
    {MenuEntry::Kind::endPopup, "", 0},
    {MenuEntry::Kind::item, "&About...", kCommandAbout},
};

} // namespace image_handler_resources
