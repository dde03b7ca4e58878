// preset_stats.h - the picture of a preset statistics file: which local preset of which climatic
// zone each cell of a map got, as one pixel per cell in the preset's colour.
//
// The file is a plain array of 32-bit little-endian integers: width, height, then for each column
// x and within it each row y the zone index and the preset index of cell (x, y). Scripts write it
// with their file stream. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "rtl/types.h"

class TBitmap;
class TStream;
class TXMapGenerator;

struct TXPresetColour
{
  Byte Red = 0, Green = 0, Blue = 0;
};

// The colour of local preset APreset of climatic zone AZone of the generator; none while the
// generator keeps no zones with presets (or for an index that names none).
std::optional<TXPresetColour> XPresetColour(const TXMapGenerator* AGenerator, Integer AZone, Integer APreset);

inline constexpr Integer XPresetStatsMaxSide = 8192;

// The picture of the statistics in AStats (read from its position): each cell whose indices name a
// preset in that preset's colour, every other cell black. Nil, with AError saying why, for a size
// below 1 or above 8192 on a side, or one with more cells than the stream holds pairs for.
std::unique_ptr<TBitmap> XPresetStatsBitmap(TStream& AStats,
                                            const std::function<std::optional<TXPresetColour>(Integer, Integer)>& AColour,
                                            String& AError);
