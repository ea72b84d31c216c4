#include "tile_map.h"

// In a file of their own so that only the programs that use them link them.
TileMap g_map;
TileMap g_palette;
