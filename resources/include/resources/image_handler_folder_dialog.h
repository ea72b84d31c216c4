/*
 * Control ids and layout of the folder dialog: a label, a list box of folders, and OK and Cancel
 * buttons to its right, with OK as the default button.
 */
#pragma once

#include "foundation_gui/dialog_template.h"

// Dialog 103 of folder_image_handler: choose the image folder to load.

namespace image_handler_resources {

// OK and Cancel use the ids 1 and 2; the list box uses 1000.
enum FolderDialogId { kFolderOk = 1, kFolderCancel = 2, kFolderList = 1000 };

inline constexpr ControlTemplate kFolderDialogControls[] = {
    {kNoControlId, ControlKind::label, 7, 7, 115, 8, "Selete a directory"},
    {kFolderList, ControlKind::listBox, 7, 18, 115, 110, nullptr},
    {kFolderOk, ControlKind::defaultPushButton, 129, 18, 50, 14, "OK"},
    {kFolderCancel, ControlKind::pushButton, 129, 36, 50, 14, "Cancel"},
};

inline constexpr DialogTemplate kFolderDialog{"Dialog", 186, 135, 8, kFolderDialogControls};

} // namespace image_handler_resources
