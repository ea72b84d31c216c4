#include "editor.h"
#include "program_objects.h"
#include "script.h"
#include "tile_map.h"

TileMap g_map;
TileMap g_palette;
Script g_script;

int main(int argc, char** argv) {
    return runMapEditor(argc, argv, g_map, g_palette, g_script);
}
