#pragma once

// Which of the three programs is running. The programs differ in a few
// places (how the log is opened, where decoded pixels live, whether a bitmap
// load appends a whole-texture frame, whether a .teif load resets the
// animation range). Each program sets its kind once at start-up, before it
// loads anything; tests switch it freely. The default is the map editor.
enum class ProgramKind { MapEditor, FolderImageHandler, ImageHandler };

void setProgramKind(ProgramKind kind);
ProgramKind programKind();

// Images keep their own heap copy of the pixels (folder mode) instead of the
// shared static buffer.
bool imagesOwnPixels();
// A bitmap load appends a frame covering the whole texture.
bool bitmapLoadAddsWholeFrame();
