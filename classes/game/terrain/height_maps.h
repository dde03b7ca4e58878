// height_maps.h - whole-grid height operations of the editor's height tools, alike for the map's
// grid and the border regions: the height range, the grey picture of the heights and the heights
// of a grey picture, requantising onto a new range, filling and shifting by whole vertices. They
// write the heights in place (TXTerrainGrid::VertexHeights) without a notice a vertex: the caller
// refreshes the view once afterwards (TXTerrain::HeightsChanged, HeightsReplaced of a grid).
#pragma once

#include <span>

#include "qvrbase/scene/grey_bitmap.h"
#include "rtl/types.h"

class TStream;

// The heights of a grid of Width x Height cells: vertex (i, j) at i * (Height + 1) + j.
struct TXHeightGrid
{
  Integer Width = 0, Height = 0;
  std::span<Single> Heights;

  template <class G> static TXHeightGrid Of(G& AGrid) { return {AGrid.Width(), AGrid.Height(), AGrid.VertexHeights()}; }
  Single& At(Integer AI, Integer AJ) const { return Heights[size_t(AI) * size_t(Height + 1) + size_t(AJ)]; }
};

struct TXHeightRange
{
  Single Lo = 0, Hi = 0;
};

// The lowest and highest vertex height.
TXHeightRange HeightMapRange(const TXHeightGrid& AGrid);
// The picture of Width + 1 x Height + 1 pixels whose pixel (column i, row j) is
// round((h[i][j] - Lo) / (Hi - Lo) x 255), kept to 0..255; a flat range gives 0 everywhere.
TGreyPicture HeightMapToGrey(const TXHeightGrid& AGrid, const TXHeightRange& ARange);
// WriteGreyBitmap of that picture, made in one pass over the heights without the picture.
void WriteHeightMapBitmap(TStream* AStream, const TXHeightGrid& AGrid, const TXHeightRange& ARange);
// h[i][j] := AMin + (AMax - AMin) x level / ADivisor for every vertex whose pixel (column i, row j)
// lies in the picture; the others keep their heights. The map's heights divide by 255, the border
// regions' by 256 (their brightest pixel stays one level below AMax).
void HeightMapFromGrey(const TXHeightGrid& AGrid, const TGreyPicture& APicture, Single AMin, Single AMax,
                       Integer ADivisor = 255);
// Every height quantised to 256 levels of AFrom and laid onto AMin..AMax: d := round((h - Lo) /
// (Hi - Lo) x 255) kept to 0..255 (a height outside AFrom takes the nearer end, it does not wrap),
// h := AMin + (AMax - AMin) x d / 255; a flat range maps every height to AMin.
void HeightMapRequantise(const TXHeightGrid& AGrid, const TXHeightRange& AFrom, Single AMin, Single AMax);
void HeightMapFill(const TXHeightGrid& AGrid, Single AHeight);

// "<" h[i - k][j] := h[i][j], ">" h[i + k][j], "^" h[i][j - k], "!" h[i][j + k]; targets outside the
// grid are dropped and the k trailing rows or columns keep their heights. k below 1 shifts nothing.
enum TXHeightShift { hsLeft, hsRight, hsUp, hsDown };
void HeightMapShift(const TXHeightGrid& AGrid, TXHeightShift AShift, Integer AK);
