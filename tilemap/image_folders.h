#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_list.h"
#include "tile_map.h"

// Image folders: the directories directly inside <start>/teif. A folder's
// .bmp and .teif files are laid out on a 32 x 32 grid by the numbers in their
// file names. Images are named by their path relative to the start directory
// in the engine's form, teif\<folder>\<file>.
//
// Directory entries are taken in name order (byte-wise), "." and ".."
// skipped by name. Failures go to debug.txt; nothing throws.

constexpr std::uint32_t kPaletteSize = 32; // columns and rows of a folder grid

// The cell a file name places an image on: the column is the run of digits
// at the start of the base name (the text before the first '.'), the row the
// run that starts one character after it; a missing run counts 0. Runs of
// any length are read whole (values saturate), so 0005 is 5 and 123456 lies
// outside the grid.
CellPosition paletteCellFromFileName(const char* fileName);

// The names of the image folders, sorted. False (folders empty) when teif
// cannot be searched; logs "Could not set up the pallete's folder selection :%s"
// with the search pattern. Files in teif are ignored.
bool listImageFolders(std::vector<std::string>& folders);

// Reads the image at relativePath (engine form, below the start directory)
// as loadImage does and appends it to list under that name; the appended
// entry becomes list.current and list.tail. False with the list unchanged
// when the path is absolute or leaves the start directory, when the full path
// would exceed 259 characters, or when the reader fails (its own log line
// where it has one: a missing file has none).
bool addImageFile(ImageList& list, const char* relativePath);

// Rebuilds map as the palette of folderName: unloads what it held (the
// previous folder's images and textures are released), builds a 32 x 32 grid
// of Null Brush cells and loads every .bmp/.teif file of teif/<folderName>
// into layer 0's list, placing it on the cell its name encodes (a later file
// with the same numbers wins the cell; numbers above 31 place the image in no
// cell). A file that cannot be added logs "Couldt not add to pallete %s".
// Then worldWidth = worldHeight = 1024, cameraX = 0, cameraY = 1024 -
// viewHeight. Runs while the palette view's context is current.
// False when the folder cannot be searched or its name is not a single safe
// folder name: "Could not Find Root File in :%s" is logged, the palette is
// loaded and empty, extents and camera keep their values.
bool loadPaletteFolder(TileMap& map, const char* folderName);
