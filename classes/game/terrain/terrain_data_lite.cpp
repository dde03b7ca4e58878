#include "game/terrain/terrain_data_lite.h"

#include <algorithm>

#include "game/terrain/terrain_grids.h"
#include "qvrbase/core/file_io.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

constexpr const char* cTerrainLiteBlock = "Terrain data lite block";

Integer LiteQuarter(Integer A, Integer B) { return (A & 1) * 2 + (B & 1); }

}  // namespace

TXTerrainDataLite::~TXTerrainDataLite()
{
  if (OnBeforeChange)
    OnBeforeChange(this);
}

void TXTerrainDataLite::SetSize(Integer AWidth, Integer AHeight)
{
  CheckTerrainSize("Terrain data lite", AWidth, AHeight, cTerrainLiteMaxSide);
  if (OnBeforeChange)
    OnBeforeChange(this);
  FWidth = AWidth;
  FHeight = AHeight;
  FTiles.assign(size_t(AWidth) * size_t(AHeight), TXTileRecord());
  FHeights.assign(size_t(AWidth + 1) * size_t(AHeight + 1), 0.0f);
  FillTiles(0);
  FillHeights(0);
}

TXTileRecord TXTerrainDataLite::GetCellTiles(Integer AX, Integer AY) const
{
  return ContainsCell(AX, AY) ? FTiles[CellIndex(AX, AY)] : TXTileRecord();
}

void TXTerrainDataLite::SetCellTiles(Integer AX, Integer AY, const TXTileRecord& ARecord)
{
  if (!ContainsCell(AX, AY))
    return;
  FTiles[CellIndex(AX, AY)] = ARecord;
  if (OnChanged)
    OnChanged(this, AX, AY, 1);
}

Single TXTerrainDataLite::GetVertexHeight(Integer AI, Integer AJ) const
{
  if (AI < 0 || AI > FWidth || AJ < 0 || AJ > FHeight)
    return 0;
  return FHeights[VertexIndex(AI, AJ)];
}

void TXTerrainDataLite::SetVertexHeight(Integer AI, Integer AJ, Single AHeight)
{
  if (AI < 0 || AI > FWidth || AJ < 0 || AJ > FHeight)
    return;
  FHeights[VertexIndex(AI, AJ)] = AHeight;
  if (OnChanged)
    OnChanged(this, AI, AJ, 0);
}

void TXTerrainDataLite::FillTiles(Byte ATile)
{
  Randomize();
  for (Integer X = 0; X < FWidth; ++X)
    for (Integer Y = 0; Y < FHeight; ++Y) {
      TXTileRecord R;
      std::fill(std::begin(R.Tiles), std::end(R.Tiles), ATile);
      R.Variant = Byte(Random(256));
      SetCellTiles(X, Y, R);
    }
}

void TXTerrainDataLite::FillHeights(Single AHeight) { std::fill(FHeights.begin(), FHeights.end(), AHeight); }

bool TXTerrainDataLite::ContainsVertex(Integer A, Integer B) const
{
  return A >= -(FWidth / 2) && A <= FWidth / 2 && B >= -(FHeight / 2) && B <= FHeight / 2;
}

bool TXTerrainDataLite::ContainsLevelPoint(Integer A, Integer B) const
{
  return A >= 0 && A <= 2 * FWidth - 1 && B >= 0 && B <= 2 * FHeight - 1;
}

void TXTerrainDataLite::RaiseHeights(Integer A, Integer B, Single ADelta, Byte AR, bool AFlag)
{
  TerrainChangeHeights(*this, A, B, ADelta, AR, AFlag);
}

void TXTerrainDataLite::LowerHeights(Integer A, Integer B, Single ADelta, Byte AR, bool AFlag)
{
  TerrainChangeHeights(*this, A, B, -ADelta, AR, AFlag);
}

void TXTerrainDataLite::PlateauHeights(Integer A, Integer B, bool AApply, Byte AR, bool AFlag)
{
  TerrainPlateauHeights(*this, A, B, AApply, AR, AFlag);
}

void TXTerrainDataLite::SmoothHeights(Integer A, Integer B, Byte AR, bool AFlag) { TerrainSmoothHeights(*this, A, B, AR, AFlag); }

void TXTerrainDataLite::RandomHeights(Integer A, Integer B, Single AAmplitude, Byte AR, bool AFlag)
{
  TerrainRandomHeights(*this, A, B, AAmplitude, AR, AFlag);
}

void TXTerrainDataLite::SmoothAll() { TerrainSmoothAll(*this); }

void TXTerrainDataLite::RegenerateHeights() { TerrainRegenerateHeights(*this); }

void TXTerrainDataLite::PaintTiles(const TXLevelOperation& AOp)
{
  if (AOp.Mode != lmTiles || AOp.Target < 0 || !ContainsLevelPoint(AOp.A, AOp.B))
    return;
  TerrainForBrushArea(AOp.A, AOp.B, AOp.Size, AOp.Round != 0,
                      [&](Integer I, Integer J) { SetTileAt(I, J, Byte(AOp.Target)); });
}

void TXTerrainDataLite::SetTileAt(Integer A, Integer B, Byte ATile)
{
  TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
    if (!ContainsLevelPoint(I, J))
      return;
    TXTileRecord R = FTiles[CellIndex(I / 2, J / 2)];
    R.Tiles[LiteQuarter(I, J)] = ATile;
    R.Variant = Byte(Random(256));
    SetCellTiles(I / 2, J / 2, R);
  });
}

void TXTerrainDataLite::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  if (AStream->BytesLeft() < 8)
    throw ETerrainData(Format("%s: the stream ends before the sizes", cTerrainLiteBlock));
  const Integer W = AStream->ReadInteger();
  const Integer H = AStream->ReadInteger();
  CheckTerrainBlock(cTerrainLiteBlock, W, H, cTerrainLiteMaxSide, Int64(sizeof(TXTileRecord)), AStream);
  std::vector<Single> Heights(size_t(W + 1) * size_t(H + 1));
  std::vector<TXTileRecord> Tiles(size_t(W) * size_t(H));
  try {
    AStream->ReadBuffer(Heights.data(), Int64(Heights.size()) * 4);
    AStream->ReadBuffer(Tiles.data(), Int64(Tiles.size()) * Int64(sizeof(TXTileRecord)));
  } catch (const EStreamError& E) {
    throw ETerrainData(Format("%s: %s", cTerrainLiteBlock, E.Message()));
  }
  if (OnBeforeChange)
    OnBeforeChange(this);
  FWidth = W;
  FHeight = H;
  FHeights.swap(Heights);
  FTiles.swap(Tiles);
}

void TXTerrainDataLite::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteInteger(FWidth);
  AStream->WriteInteger(FHeight);
  AStream->WriteBuffer(FHeights.data(), Int64(FHeights.size()) * 4);
  AStream->WriteBuffer(FTiles.data(), Int64(FTiles.size()) * Int64(sizeof(TXTileRecord)));
}

void TXTerrainDataLite::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (Stream)
    ReadFromStream(Stream.get());
}

void TXTerrainDataLite::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  WriteToStream(Stream.get());
}
