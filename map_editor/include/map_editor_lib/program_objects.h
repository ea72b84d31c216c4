#pragma once

class Script;
class TileMap;

// The map editor program's own objects, defined in main.cpp for the whole
// run: the map being edited, the palette of the open image folder and the
// script document. Only main.cpp names them; everything else is handed the
// objects it works on.
extern TileMap g_map;
extern TileMap g_palette;
extern Script g_script;
