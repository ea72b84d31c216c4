#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_handler_core/view_rules.h"
#include "tilemap/tile_map.h"
#include "tilemap/view_mapping.h"

// Folder mode over its grid (a TileMap of 32 x 32 cells, images on layer 0):
// the outlines the view draws, scrolling, and writing the folder back.

// Extents of the folder grid's view.
constexpr std::uint32_t kFolderViewWidth = 640;
constexpr std::uint32_t kFolderViewHeight = 480;

// The outline around the cell under client point (x, y) (y down), relative to
// the camera, in unsigned arithmetic as the grid's own cell lookup uses.
Outline hoverOutline(const MapViewState& view, std::int32_t x, std::int32_t y);
// The outline around cell (column, row) relative to the view's camera.
Outline cellOutline(const TileMap& grid, const MapViewState& view, std::uint32_t column,
                    std::uint32_t row);

// One mouse move while the right button is held, from (lastX, lastY) to
// (x, y): the camera follows the mouse (pixels taken as world units), kept
// within the world; the selection outline moves with the camera so that it
// stays on its cell.
void scrollByDrag(MapViewState& view, const TileMap& grid, Outline& selection, std::int32_t lastX,
                  std::int32_t lastY, std::int32_t x, std::int32_t y);
// The selection outline after the camera moved by (cameraDx, cameraDy) world
// units: it moves by as much the other way, so that it stays on its cell. The
// camera's own change counts, not the pointer's: at the world's edge the
// camera stops short of the pointer's step.
void followCamera(Outline& selection, std::int32_t cameraDx, std::int32_t cameraDy);

enum class ArrowKey { left, right, up, down };

// The cell an arrow key selects after (column, row): the neighbour that
// way (up: the row above, row - 1), or the cell itself at the grid's edge.
CellPosition cellBeside(const TileMap& grid, CellPosition cell, ArrowKey key);
// Moves the camera the least that shows the whole cell (column, row) in a
// view of viewWidth x viewHeight units, within the world as a drag keeps it.
void keepCellInView(MapViewState& view, const TileMap& grid, std::uint32_t column,
                    std::uint32_t row);

// The bitmap beside a .teif image of the folder (engine names:
// teif\f\x.teif -> teif\f\x.bmp), whose pixels it may have been made from;
// empty for a name that is no .teif.
std::string bitmapBeside(const char* name);

// Where Save Dir writes an image named `name` (engine form, teif\f\x.bmp):
// a bitmap's content goes to the .teif beside it (teif\f\x.teif) so the
// bitmap stays readable; a .teif is written in place.
std::string saveDirTarget(const char* name);

// One image Save Dir could not write.
struct SaveFailure {
    std::string name; // engine name of the file that was to be written
    std::string reason;
};

// Writes every image on a cell of layer 0, column by column and row by row,
// each to saveDirTarget(name) below root, each file atomically
// (a failed write leaves the previous file as it was). Cells holding the
// empty image are skipped; a file that already holds exactly the bytes to
// write is left as it is. Nothing happens when the grid is not loaded.
// Returns the failures; written counts the images saved (written or already
// up to date).
std::vector<SaveFailure> saveFolder(const ContentRoot& root, const TileMap& grid,
                                    std::size_t* written = nullptr);
