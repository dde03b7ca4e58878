/*
 * Replaces, fills and stores a grid of tile records and vertex heights. Resizing and loading both
 * run OnBeforeChange while the old grid is still in place, and only then swap in the new size and
 * contents. The file methods only open a stream and hand it to the stream methods, which fix the
 * block's order.
 */
#include "game/terrain/terrain_data_lite.h"

#include <algorithm>

#include "qvrbase/core/file_io.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

constexpr const char* cTerrainLiteBlock = "Terrain data lite block";

}  // namespace

const TMetaClass& TXTerrainDataLite::StaticClass()
{
  static const TMetaClass M("TXTerrainDataLite", &TPersistent::StaticClass(), FactoryOf<TXTerrainDataLite>());
  return M;
}

TXTerrainDataLite::~TXTerrainDataLite()
{
  // The grids still exist here, since members are destroyed after this body, so the handler can
  // read them.
  if (OnBeforeChange)
    OnBeforeChange(this);
}

void TXTerrainDataLite::SetSize(Integer AWidth, Integer AHeight)
{
  // Why the side limit: a negative or huge side would allocate without bound.
  CheckTerrainSize("Terrain data lite", AWidth, AHeight, cTerrainLiteMaxSide);
  if (OnBeforeChange)
    OnBeforeChange(this);
  ResizeGrid(AWidth, AHeight);
  FTiles.assign(size_t(AWidth) * size_t(AHeight), TXTileRecord());
  FillTiles(0);
  FillHeights(0);
}

void TXTerrainDataLite::TilesChanged(Integer AX, Integer AY)
{
  if (OnChanged)
    OnChanged(this, AX, AY, 1);
}

void TXTerrainDataLite::HeightChanged(Integer AI, Integer AJ)
{
  if (OnChanged)
    OnChanged(this, AI, AJ, 0);
}

void TXTerrainDataLite::FillHeights(Single AHeight) { std::fill(FHeights.begin(), FHeights.end(), AHeight); }

void TXTerrainDataLite::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  Integer W = 0, H = 0;
  std::vector<Single> Heights;
  // Everything is read into locals, so a failure on the way leaves the grid and its listeners
  // untouched.
  ReadTerrainBlockHeights(AStream, cTerrainLiteBlock, cTerrainLiteMaxSide, Int64(sizeof(TXTileRecord)), W, H, Heights);
  std::vector<TXTileRecord> Tiles(size_t(W) * size_t(H));
  try {
    AStream->ReadBuffer(Tiles.data(), Int64(Tiles.size()) * Int64(sizeof(TXTileRecord)));
  } catch (const EStreamError& E) {
    throw ETerrainData(Format("%s: %s", cTerrainLiteBlock, E.Message()));
  }
  if (OnBeforeChange)
    OnBeforeChange(this);
  // Sizes and arrays must change together, as indices derive from FHeight: with H = 3, cell (1, 2)
  // is at 1 * 3 + 2 = 5. OnChanged does not run here.
  FWidth = W;
  FHeight = H;
  FHeights.swap(Heights);
  FTiles.swap(Tiles);
}

void TXTerrainDataLite::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // Heights precede tiles, the order ReadFromStream expects.
  WriteTerrainBlockHeights(AStream, FWidth, FHeight, FHeights);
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
