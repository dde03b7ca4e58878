#include "game/terrain/height_maps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "rtl/streams.h"

namespace {

// The grey level of a height already scaled onto 0..255: the nearest level, half-way values up, kept
// to 0..255 (a NaN height gives 0). Inline, so that the whole-map loops need no library call.
inline Byte GreyLevelOf(Single AScaled)
{
  Single Kept = AScaled > 0 ? AScaled : 0;
  Kept = Kept < 255 ? Kept : 255;
  return Byte(Integer(Kept + 0.5f));
}

// Four heights, or four levels, in one vector register (the compiler's vector extension): the
// whole-map loops take four vertices a step.
typedef Single TFourHeights __attribute__((vector_size(16)));
typedef Integer TFourLevels __attribute__((vector_size(16)));

inline TFourHeights FourHeightsAt(const Single* AAt)
{
  TFourHeights Result;
  std::memcpy(&Result, AAt, sizeof(Result));
  return Result;
}

inline TFourHeights FourOf(Single AValue) { return TFourHeights{AValue, AValue, AValue, AValue}; }

// GreyLevelOf of four heights (lo, scale: FourOf the range's low end and scale).
inline TFourLevels FourGreyLevels(TFourHeights AHeights, TFourHeights ALo, TFourHeights AScale)
{
  const TFourHeights Zero = FourOf(0), Top = FourOf(255);
  TFourHeights Kept = (AHeights - ALo) * AScale;
  Kept = Kept > Zero ? Kept : Zero;
  Kept = Kept < Top ? Kept : Top;
  return __builtin_convertvector(Kept + FourOf(0.5f), TFourLevels);
}

// The heights of the levels 0..255 laid onto AMin..AMax in steps of 1 / ADivisor; with 255, level 255 is AMax exactly.
std::array<Single, 256> HeightLevels(Single AMin, Single AMax, Integer ADivisor = 255)
{
  std::array<Single, 256> Levels;
  for (Integer L = 0; L < 256; ++L)
    Levels[size_t(L)] = AMin + (AMax - AMin) * Single(L) / Single(ADivisor);
  return Levels;
}

// The picture and the column-major grid are each other's transpose: they are traded in square
// blocks through a block of levels of their own. The picture's rows lie a map side apart, and
// addresses that far apart meet in a few sets of the cache; a block of whole picture rows copied at
// once leaves the scattered accesses to the small block, whose rows take consecutive sets.
constexpr Integer cGreyBlock = 64;
using TGreyBlock = Byte[cGreyBlock][cGreyBlock];   // [row j - J0][column i - I0]

// The levels of the AColumns x ARows vertices from (AI0, AJ0) into ABlock, heights scaled from
// ALo by AScale.
void GreyBlockOf(const TXHeightGrid& AGrid, Integer AI0, Integer AJ0, Integer AColumns, Integer ARows, Single ALo,
                 Single AScale, TGreyBlock& ABlock)
{
  const TFourHeights Lo4 = FourOf(ALo), Scale4 = FourOf(AScale);
  for (Integer I = 0; I < AColumns; ++I) {
    const Single* Column = &AGrid.At(AI0 + I, AJ0);
    Integer J = 0;
    for (; J + 4 <= ARows; J += 4) {
      const TFourLevels Levels = FourGreyLevels(FourHeightsAt(Column + J), Lo4, Scale4);
      for (Integer K = 0; K < 4; ++K)
        ABlock[J + K][I] = Byte(Levels[K]);
    }
    for (; J < ARows; ++J)
      ABlock[J][I] = GreyLevelOf((Column[J] - ALo) * AScale);
  }
}

}  // namespace

TXHeightRange HeightMapRange(const TXHeightGrid& AGrid)
{
  const Single* H = AGrid.Heights.data();
  const size_t N = AGrid.Heights.size();
  if (N == 0)
    return {};
  Single Lo = H[0], Hi = H[0];
  size_t I = 0;
  if (N >= 8) {
    // Eight heights a step in two registers of four, each with its own minimum and maximum.
    TFourHeights Lo0 = FourHeightsAt(H), Lo1 = FourHeightsAt(H + 4), Hi0 = Lo0, Hi1 = Lo1;
    for (I = 8; I + 8 <= N; I += 8) {
      const TFourHeights A = FourHeightsAt(H + I), B = FourHeightsAt(H + I + 4);
      Lo0 = A < Lo0 ? A : Lo0;
      Lo1 = B < Lo1 ? B : Lo1;
      Hi0 = A > Hi0 ? A : Hi0;
      Hi1 = B > Hi1 ? B : Hi1;
    }
    for (int L = 0; L < 4; ++L) {
      Lo = std::min({Lo, Lo0[L], Lo1[L]});
      Hi = std::max({Hi, Hi0[L], Hi1[L]});
    }
  }
  for (; I < N; ++I) {
    Lo = std::min(Lo, H[I]);
    Hi = std::max(Hi, H[I]);
  }
  return {Lo, Hi};
}

TGreyPicture HeightMapToGrey(const TXHeightGrid& AGrid, const TXHeightRange& ARange)
{
  const Integer W = AGrid.Width + 1, H = AGrid.Height + 1;
  TGreyPicture Picture(W, H);
  const Single Span = ARange.Hi - ARange.Lo;
  if (!(Span > 0))
    return Picture;
  TGreyBlock Block;
  for (Integer I0 = 0; I0 < W; I0 += cGreyBlock)
    for (Integer J0 = 0; J0 < H; J0 += cGreyBlock) {
      const Integer Columns = std::min(W - I0, cGreyBlock), Rows = std::min(H - J0, cGreyBlock);
      GreyBlockOf(AGrid, I0, J0, Columns, Rows, ARange.Lo, 255 / Span, Block);
      for (Integer J = 0; J < Rows; ++J)
        std::memcpy(Picture.Levels.data() + size_t(J0 + J) * size_t(W) + size_t(I0), Block[J], size_t(Columns));
    }
  return Picture;
}

void WriteHeightMapBitmap(TStream* AStream, const TXHeightGrid& AGrid, const TXHeightRange& ARange)
{
  const Integer W = AGrid.Width + 1, H = AGrid.Height + 1;
  WriteGreyBitmapHeaders(AStream, W, H);
  const Single Span = ARange.Hi - ARange.Lo;
  const bool Flat = !(Span > 0);
  // Bands of cGreyBlock picture rows, the bottom band first: each band's blocks are traded through
  // the block of levels (as HeightMapToGrey does) and spread into pixels (d, d, d) of the band's
  // rows, kept bottom row first, which go out in one write. A pixel goes in as one four-byte store
  // whose last byte the next pixel overwrites; the last of a block, whose fourth byte can be the
  // start of a row already made, as three.
  const size_t RowBytes = size_t(GreyRowBytes(W));
  std::vector<Byte> Band(RowBytes * size_t(cGreyBlock), 0);
  TGreyBlock Block{};
  for (Integer J0 = (H - 1) / cGreyBlock * cGreyBlock; J0 >= 0; J0 -= cGreyBlock) {
    const Integer Rows = std::min(H - J0, cGreyBlock);
    for (Integer I0 = 0; I0 < W; I0 += cGreyBlock) {
      const Integer Columns = std::min(W - I0, cGreyBlock);
      if (!Flat)
        GreyBlockOf(AGrid, I0, J0, Columns, Rows, ARange.Lo, 255 / Span, Block);
      for (Integer J = 0; J < Rows; ++J) {
        Byte* Out = Band.data() + size_t(Rows - 1 - J) * RowBytes + size_t(I0) * 3;
        for (Integer I = 0; I + 1 < Columns; ++I, Out += 3) {
          const uint32_t Grey = uint32_t(Block[J][I]) * 0x01010101u;
          std::memcpy(Out, &Grey, 4);
        }
        Out[0] = Out[1] = Out[2] = Block[J][Columns - 1];
      }
    }
    for (Integer J = 0; J < Rows; ++J)
      std::fill_n(Band.data() + size_t(J) * RowBytes + size_t(W) * 3, RowBytes - size_t(W) * 3, Byte(0));
    AStream->WriteBuffer(Band.data(), Int64(RowBytes) * Rows);
  }
}

void HeightMapFromGrey(const TXHeightGrid& AGrid, const TGreyPicture& APicture, Single AMin, Single AMax, Integer ADivisor)
{
  const Integer W = std::min(AGrid.Width + 1, APicture.Width), H = std::min(AGrid.Height + 1, APicture.Height);
  const std::array<Single, 256> Levels = HeightLevels(AMin, AMax, ADivisor);
  const Byte* Picture = APicture.Levels.data();
  const size_t Row = size_t(APicture.Width);
  TGreyBlock Block;
  for (Integer I0 = 0; I0 < W; I0 += cGreyBlock)
    for (Integer J0 = 0; J0 < H; J0 += cGreyBlock) {
      const Integer Columns = std::min(W - I0, cGreyBlock), Rows = std::min(H - J0, cGreyBlock);
      for (Integer J = 0; J < Rows; ++J)
        std::memcpy(Block[J], Picture + size_t(J0 + J) * Row + size_t(I0), size_t(Columns));
      for (Integer I = 0; I < Columns; ++I) {
        Single* Column = &AGrid.At(I0 + I, J0);
        for (Integer J = 0; J < Rows; ++J)
          Column[J] = Levels[Block[J][I]];
      }
    }
}

void HeightMapRequantise(const TXHeightGrid& AGrid, const TXHeightRange& AFrom, Single AMin, Single AMax)
{
  const Single Span = AFrom.Hi - AFrom.Lo;
  if (!(Span > 0)) {
    HeightMapFill(AGrid, AMin);
    return;
  }
  const std::array<Single, 256> Levels = HeightLevels(AMin, AMax);
  const Single Lo = AFrom.Lo, Scale = 255 / Span;
  const TFourHeights Lo4 = FourOf(Lo), Scale4 = FourOf(Scale);
  Single* H = AGrid.Heights.data();
  const size_t N = AGrid.Heights.size();
  size_t I = 0;
  for (; I + 4 <= N; I += 4) {
    const TFourLevels Quantised = FourGreyLevels(FourHeightsAt(H + I), Lo4, Scale4);
    for (size_t K = 0; K < 4; ++K)
      H[I + K] = Levels[size_t(Quantised[K])];
  }
  for (; I < N; ++I)
    H[I] = Levels[GreyLevelOf((H[I] - Lo) * Scale)];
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
