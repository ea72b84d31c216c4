#pragma once

#include "image_files.h"
#include "textures.h"

class TileMap;

// Makes the textures of every image of map that has pixels and no texture
// yet (the Null Brush and the three layer lists) in owner's context, which
// must be current; frees their pixels unless options.keepPixels. Also deletes
// what owner had queued for deletion. Programs call it after create, load,
// selectBrushImage, resetNullBrush and the palette folder load. Walks the
// lists without moving their cursors.
void uploadTextures(TileMap& map, TextureOwner& owner, const LoaderOptions& options);
