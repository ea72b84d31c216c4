#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/image_files.h"
#include "foundation/image_list.h"
#include "foundation/notices.h"
#include "foundation/result.h"
#include "tilemap/tile_map.h"

// Image folders: the directories directly inside <root>/teif. A folder's
// .bmp and .teif files are laid out on a 32 x 32 grid by the numbers in their
// file names. Images are named by their path relative to the content root in
// the engine's form, teif\<folder>\<file>.
//
// Directory entries are taken in name order (byte-wise), "." and ".."
// skipped by name. Failures are returned and added as notices for the
// programs' log; nothing throws. No GL: the program uploads the palette's
// textures (uploadTextures, map_textures.h).

constexpr std::uint32_t kPaletteSize = 32; // columns and rows of a folder grid

// The cell a file name places an image on: the column is the run of digits
// at the start of the base name (the text before the first '.'), the row the
// run that starts one character after it; a missing run counts 0. Runs of
// any length are read whole (values saturate), so 0005 is 5 and 123456 lies
// outside the grid.
CellPosition paletteCellFromFileName(const char* fileName);

// The names of the image folders, sorted. Fails (folders empty) when teif
// cannot be searched, with the notice paletteFoldersUnlisted naming the
// search pattern. Files in teif are ignored.
Result listImageFolders(const ContentRoot& root, std::vector<std::string>& folders,
                        Notices* notices = nullptr);

// addImageFile (appending one image file to a list) is in image_list.h.

// Rebuilds map as the palette of folderName: unloads what it held (the
// previous folder's images and textures are released), builds a 32 x 32 grid
// of Null Brush cells and loads every .bmp/.teif file of teif/<folderName>
// into layer 0's list, placing it on the cell its name encodes (a later file
// with the same numbers wins the cell; numbers above 31 place the image in no
// cell). A file that cannot be added adds the notice paletteAddFailed (after
// its reader's own notice, where it has one).
// Then worldWidth = worldHeight = 1024 (the view then shows its top-left
// corner: showTopLeft, map_view_state.h). Fails when the folder cannot be
// searched or its name is not a single safe folder name (notice
// paletteRootMissing naming the search pattern): the palette is loaded and
// empty, the extents keep their values. Images are decoded with options; textures are left to
// uploadTextures.
Result loadPaletteFolder(const ContentRoot& root, TileMap& map, const char* folderName,
                         const LoaderOptions& options, Notices* notices = nullptr);
