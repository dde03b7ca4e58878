// art_tiles.h - the ground of the sample: tile atlases painted from layered noise and colour ramps
// for every kind of ground and its autumn and winter looks, the cliff and water textures.
#pragma once

#include <vector>

#include "tools/art-gen/art_paint.h"

// How an atlas is laid out.
enum TArtTileLayout : Byte
{
  atlFrames,       // frames of 64 x 64 that fit beside each other in any order (single scheme)
  atlWhole,        // one picture that repeats over its own size (double scheme, cliffs, water)
};

struct TArtTileAtlas
{
  const char* Name;        // the file is terrain/tiles/NAME.jpg below the data folder
  Integer Width, Height;
  TArtTileLayout Layout;
};

// Every atlas, in the order they are written.
const std::vector<TArtTileAtlas>& ArtTileAtlases();
// The atlas painted; the same name always gives the same pixels.
TArtCanvas ArtPaintTileAtlas(const TArtTileAtlas& AAtlas);
// The atlas as the JPEG file the tile materials read.
String ArtTileJpeg(const TArtTileAtlas& AAtlas);
