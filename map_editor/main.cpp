/*
 * The program's map, palette and script, handed to runMapEditor, whose result is the exit status.
 */
#include "map_editor_lib/editor.h"
#include "map_editor_lib/program_objects.h"
#include "script/script.h"
#include "tilemap/tile_map.h"

TileMap g_map;
TileMap g_palette;
Script g_script;

int main(int argc, char** argv) {
    return runMapEditor(argc, argv, g_map, g_palette, g_script);
}
