// preset_stats.cpp - the picture of a preset statistics file.
#include "game/generator/preset_stats.h"

#include "game/generator/map_generator.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/format.h"
#include "rtl/streams.h"

// Each lookup is tested before the next one uses it, so a missing generator, zone or preset gives
// no colour.
std::optional<TXPresetColour> XPresetColour(const TXMapGenerator* AGenerator, Integer AZone, Integer APreset)
{
  const TXClimaticZoneItem* Zone = AGenerator ? AGenerator->ClimaticZones()->GetItem(AZone) : nullptr;
  const TXTerrainLocalPreset* Preset = Zone ? Zone->TerrainLocalPresetList.GetItem(APreset) : nullptr;
  if (!Preset)
    return std::nullopt;
  return TXPresetColour{Byte(Preset->Red), Byte(Preset->Green), Byte(Preset->Blue)};
}

namespace {

// Builds the value byte by byte, so the host's byte order does not matter: 44, 1, 0, 0 reads as
// 300. A short read leaves AValue as it was.
bool PsRead(TStream& AStream, Integer& AValue)
{
  Byte B[4];
  if (AStream.Read(B, 4) != 4)
    return false;
  AValue = Integer(uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24);
  return true;
}

} // namespace

std::unique_ptr<TBitmap> XPresetStatsBitmap(TStream& AStats,
                                            const std::function<std::optional<TXPresetColour>(Integer, Integer)>& AColour,
                                            String& AError)
{
  Integer Width = 0, Height = 0;
  if (!PsRead(AStats, Width) || !PsRead(AStats, Height)) {
    AError = "the file ends before its width and height";
    return nullptr;
  }
  if (Width < 1 || Height < 1 || Width > XPresetStatsMaxSide || Height > XPresetStatsMaxSide) {
    AError = Format("a size of %d x %d (each side 1 to %d)", Width, Height, XPresetStatsMaxSide);
    return nullptr;
  }
  // A cell takes two integers of 4 bytes, hence 8. Checking before the bitmap is made keeps a
  // false header from costing a large allocation.
  const Int64 Pairs = (AStats.Size() - AStats.Position()) / 8;
  if (Int64(Width) * Height > Pairs) {
    AError = Format("%d x %d cells, but the file holds %d", Width, Height, Pairs);
    return nullptr;
  }
  auto Bitmap = std::make_unique<TBitmap>(Width, Height, pf24bit);
  // The file runs column by column, so x must be the outer loop although the bitmap is stored in
  // rows.
  for (Integer X = 0; X < Width; ++X)
    for (Integer Y = 0; Y < Height; ++Y) {
      // The -1 stays if a read fails, and a negative index leaves the pixel black without asking
      // AColour.
      Integer Zone = -1, Preset = -1;
      PsRead(AStats, Zone);
      PsRead(AStats, Preset);
      const std::optional<TXPresetColour> C = Zone >= 0 && Preset >= 0 ? AColour(Zone, Preset) : std::nullopt;
      Byte* Pixel = Bitmap->ScanLine(Y) + size_t(X) * 3;
      // A 24-bit bitmap stores its pixels as blue, green, red.
      Pixel[0] = C ? C->Blue : 0;
      Pixel[1] = C ? C->Green : 0;
      Pixel[2] = C ? C->Red : 0;
    }
  return Bitmap;
}
