/*
 * Holds the running program's kind in one file-local variable and derives from it the two
 * behaviours that differ by program.
 */
#include "program.h"

namespace {
ProgramKind g_programKind = ProgramKind::MapEditor;
}

void setProgramKind(ProgramKind kind) {
    g_programKind = kind;
}

ProgramKind programKind() {
    return g_programKind;
}

bool imagesOwnPixels() {
    return g_programKind == ProgramKind::FolderImageHandler;
}

bool bitmapLoadAddsWholeFrame() {
    return g_programKind != ProgramKind::ImageHandler;
}
