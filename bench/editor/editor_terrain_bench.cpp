// The whole-map operations of the height and tile tools on a 1024 x 1024 map (Fill, Import, Apply
// Min Max, each Shift, Replace Tiles), each with the terrain's one refresh and the borders matched
// after it, beside a bare loop writing the same 1025^2 heights (or 1024^2 tile records) into a
// plain array in the same run; and the grey bitmap export of 1025^2 heights beside writing the
// same bytes to a memory stream. No GL context: the refresh marks what the next frame draws.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "editor/map/replace_tiles_dlg.h"
#include "game/terrain/height_maps.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "qvrbase/scene/grey_bitmap.h"
#include "rtl/streams.h"

namespace {

constexpr Integer cSide = 1024;

struct TTerrainBench
{
  TTerrainBench() : Terrain(nullptr)
  {
    Terrain.SetSize(cSide, cSide);
    const TXHeightGrid Grid = TXHeightGrid::Of(*Terrain.TerrainData());
    for (size_t I = 0; I < Grid.Heights.size(); ++I)
      Grid.Heights[I] = std::sin(Single(I) * 0.001f) * 4;
    Picture = HeightMapToGrey(Grid, HeightMapRange(Grid));
  }
  TXHeightGrid Grid() { return TXHeightGrid::Of(*Terrain.TerrainData()); }
  // What the reset dialog does after every operation.
  void Finish()
  {
    Terrain.HeightsChanged();
    Terrain.Borders()->MatchEdges();
    Terrain.Borders()->UpdateLayout();
  }
  TXTerrain Terrain;
  TGreyPicture Picture;
};

TTerrainBench& Bench()
{
  static TTerrainBench B;
  return B;
}

void BM_BareHeightLoop(benchmark::State& AState)
{
  std::vector<Single> Heights(size_t(cSide + 1) * size_t(cSide + 1));
  Single Value = 0;
  for (auto _ : AState) {
    Value += 1;
    for (Single& H : Heights)
      H = Value;
    benchmark::DoNotOptimize(Heights.data());
  }
  AState.SetItemsProcessed(AState.iterations() * Int64(Heights.size()));
}
BENCHMARK(BM_BareHeightLoop)->Unit(benchmark::kMillisecond);

void BM_Fill(benchmark::State& AState)
{
  TTerrainBench& B = Bench();
  Single Value = 0;
  for (auto _ : AState) {
    HeightMapFill(B.Grid(), Value += 1);
    B.Finish();
  }
  AState.SetItemsProcessed(AState.iterations() * Int64(B.Grid().Heights.size()));
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_Import(benchmark::State& AState)
{
  TTerrainBench& B = Bench();
  for (auto _ : AState) {
    HeightMapFromGrey(B.Grid(), B.Picture, -4, 4);
    B.Finish();
  }
  AState.SetItemsProcessed(AState.iterations() * Int64(B.Grid().Heights.size()));
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

void BM_ApplyMinMax(benchmark::State& AState)
{
  TTerrainBench& B = Bench();
  HeightMapFromGrey(B.Grid(), B.Picture, -4, 4);
  for (auto _ : AState) {
    HeightMapRequantise(B.Grid(), HeightMapRange(B.Grid()), -4, 4);
    B.Finish();
  }
  AState.SetItemsProcessed(AState.iterations() * Int64(B.Grid().Heights.size()));
}
BENCHMARK(BM_ApplyMinMax)->Unit(benchmark::kMillisecond);

void BM_Shift(benchmark::State& AState)
{
  TTerrainBench& B = Bench();
  const TXHeightShift Shift = TXHeightShift(AState.range(0));
  for (auto _ : AState) {
    HeightMapShift(B.Grid(), Shift, 1);
    B.Finish();
  }
  AState.SetItemsProcessed(AState.iterations() * Int64(B.Grid().Heights.size()));
}
BENCHMARK(BM_Shift)->Arg(hsLeft)->Arg(hsRight)->Arg(hsUp)->Arg(hsDown)->Unit(benchmark::kMillisecond);

void BM_BareTileLoop(benchmark::State& AState)
{
  std::vector<TXTileRecord> Tiles(size_t(cSide) * size_t(cSide));
  for (auto _ : AState) {
    for (TXTileRecord& R : Tiles)
      for (Byte& T : R.Tiles)
        T = T == 2 ? 5 : T == 5 ? 2 : T;
    benchmark::DoNotOptimize(Tiles.data());
  }
  AState.SetItemsProcessed(AState.iterations() * Int64(Tiles.size()));
}
BENCHMARK(BM_BareTileLoop)->Unit(benchmark::kMillisecond);

void BM_ReplaceTiles(benchmark::State& AState)
{
  TTerrainBench& B = Bench();
  for (auto _ : AState)
    ReplaceTerrainTiles(B.Terrain, 2, 5, true);
  AState.SetItemsProcessed(AState.iterations() * Int64(cSide) * cSide);
}
BENCHMARK(BM_ReplaceTiles)->Unit(benchmark::kMillisecond);

void BM_BareBitmapBytes(benchmark::State& AState)
{
  const Int64 Size = GreyBitmapSize(cSide + 1, cSide + 1);
  const std::vector<Byte> Bytes(size_t(Size), 7);
  const Int64 Row = (Int64(cSide + 1) * 3 + 3) / 4 * 4;
  for (auto _ : AState) {
    TMemoryStream Out;
    Out.WriteBuffer(Bytes.data(), 54);
    for (Int64 R = 0; R <= cSide; ++R)
      Out.WriteBuffer(Bytes.data() + 54 + R * Row, Row);
    benchmark::DoNotOptimize(Out.Memory());
  }
  AState.SetBytesProcessed(AState.iterations() * Size);
}
BENCHMARK(BM_BareBitmapBytes)->Unit(benchmark::kMillisecond);

void BM_ExportBitmap(benchmark::State& AState)
{
  TTerrainBench& B = Bench();
  // The heights of the picture again: the shifts before have made the map flat, and a flat map
  // exports without a level to compute.
  HeightMapFromGrey(B.Grid(), B.Picture, -4, 4);
  const Int64 Size = GreyBitmapSize(cSide + 1, cSide + 1);
  for (auto _ : AState) {
    TMemoryStream Out;
    WriteHeightMapBitmap(&Out, B.Grid(), HeightMapRange(B.Grid()));
    if (Out.Size() != Size)
      AState.SkipWithError("the bitmap has the wrong size");
    benchmark::DoNotOptimize(Out.Memory());
  }
  AState.SetBytesProcessed(AState.iterations() * Size);
}
BENCHMARK(BM_ExportBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
