#include "game/terrain/height_maps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TXHeightRange HeightMapRange(const TXHeightGrid& AGrid)
{
  if (AGrid.Heights.empty())
    return {};
  const auto [Lo, Hi] = std::minmax_element(AGrid.Heights.begin(), AGrid.Heights.end());
  return {*Lo, *Hi};
}

TGreyPicture HeightMapToGrey(const TXHeightGrid& AGrid, const TXHeightRange& ARange)
{
  const Integer W = AGrid.Width + 1, H = AGrid.Height + 1;
  TGreyPicture Picture(W, H);
  const Single Span = ARange.Hi - ARange.Lo;
  if (!(Span > 0))
    return Picture;
  const Single Scale = 255 / Span;
  // Columns of the grid are rows of the picture's transpose: tiles keep both sides in the cache.
  constexpr Integer Tile = 64;
  for (Integer I0 = 0; I0 < W; I0 += Tile)
    for (Integer J0 = 0; J0 < H; J0 += Tile)
      for (Integer I = I0; I < std::min(W, I0 + Tile); ++I) {
        const Single* Column = &AGrid.At(I, 0);
        for (Integer J = J0; J < std::min(H, J0 + Tile); ++J)
          Picture.Levels[size_t(J) * size_t(W) + size_t(I)] =
              Byte(std::clamp(std::nearbyint((Column[J] - ARange.Lo) * Scale), 0.0f, 255.0f));
      }
  return Picture;
}

void HeightMapFromGrey(const TXHeightGrid& AGrid, const TGreyPicture& APicture, Single AMin, Single AMax)
{
  const Integer W = std::min(AGrid.Width + 1, APicture.Width), H = std::min(AGrid.Height + 1, APicture.Height);
  Single Levels[256];
  for (Integer L = 0; L < 256; ++L)
    Levels[L] = AMin + (AMax - AMin) * Single(L) / 255;
  for (Integer I = 0; I < W; ++I) {
    Single* Column = &AGrid.At(I, 0);
    for (Integer J = 0; J < H; ++J)
      Column[J] = Levels[APicture.Level(I, J)];
  }
}

void HeightMapRequantise(const TXHeightGrid& AGrid, const TXHeightRange& AFrom, Single AMin, Single AMax)
{
  const Single Span = AFrom.Hi - AFrom.Lo;
  if (!(Span > 0)) {
    HeightMapFill(AGrid, AMin);
    return;
  }
  Single Levels[256];
  for (Integer L = 0; L < 256; ++L)
    Levels[L] = AMin + (AMax - AMin) * Single(L) / 255;
  const Single Scale = 255 / Span;
  for (Single& H : AGrid.Heights)
    H = Levels[Byte(Integer(std::nearbyint((H - AFrom.Lo) * Scale)) & 0xFF)];
}

void HeightMapFill(const TXHeightGrid& AGrid, Single AHeight) { std::fill(AGrid.Heights.begin(), AGrid.Heights.end(), AHeight); }

void HeightMapShift(const TXHeightGrid& AGrid, TXHeightShift AShift, Integer AK)
{
  const Integer W = AGrid.Width + 1, H = AGrid.Height + 1;
  if (AK < 1 || AGrid.Heights.empty())
    return;
  Single* Data = AGrid.Heights.data();
  const size_t Column = size_t(H);
  switch (AShift) {
    case hsLeft:
    case hsRight:
      if (AK >= W)
        return;
      // Whole columns move; memmove copies as if from the far end.
      if (AShift == hsLeft)
        std::memmove(Data, Data + size_t(AK) * Column, size_t(W - AK) * Column * sizeof(Single));
      else
        std::memmove(Data + size_t(AK) * Column, Data, size_t(W - AK) * Column * sizeof(Single));
      return;
    case hsUp:
    case hsDown:
      if (AK >= H)
        return;
      for (Integer I = 0; I < W; ++I) {
        Single* C = Data + size_t(I) * Column;
        if (AShift == hsUp)
          std::memmove(C, C + AK, size_t(H - AK) * sizeof(Single));
        else
          std::memmove(C + AK, C, size_t(H - AK) * sizeof(Single));
      }
      return;
  }
}
