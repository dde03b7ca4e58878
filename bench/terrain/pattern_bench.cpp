// A 64 x 64 pattern stamped without edge smoothing at 0, 90 and 45 degrees into a 256 x 256 map,
// beside the same grid writes (heights, tiles, world tags) in a plain loop; and the fill of a free
// 1024 x 1024 pattern mask beside a plain scan that reads each cell's four neighbours.
#include <benchmark/benchmark.h>

#include <numbers>
#include <vector>

#include "game/terrain/pattern.h"
#include "game/terrain/pattern_services.h"
#include "game/terrain/terrain.h"

namespace {

constexpr Integer cStampSide = 64;

// The world grid the map gives the collection in the game: two cells per unit of the 256 x 256 map.
class TBenchWorld : public TXPatternWorld
{
public:
  Integer RowCount() const override { return cSide; }
  Integer ColumnCount() const override { return cSide; }
  Integer GetTag(Integer ARow, Integer AColumn) const override { return Inside(ARow, AColumn) ? FTags[Index(ARow, AColumn)] : 0; }
  void SetTag(Integer ARow, Integer AColumn, Integer ATag) override
  {
    if (Inside(ARow, AColumn))
      FTags[Index(ARow, AColumn)] = ATag;
  }

private:
  static constexpr Integer cSide = 512;
  static bool Inside(Integer ARow, Integer AColumn) { return ARow >= 0 && AColumn >= 0 && ARow < cSide && AColumn < cSide; }
  static size_t Index(Integer ARow, Integer AColumn) { return size_t(ARow) * cSide + size_t(AColumn); }
  std::vector<Integer> FTags = std::vector<Integer>(size_t(cSide) * cSide, 0);
};

struct TStampBench
{
  TStampBench()
  {
    Terrain.SetSize(256, 256);
    Mask.SetSize(256, 256);
    Library.SetTerrain(&Terrain);
    Library.SetPatternMask(&Mask);
    Library.SetWorld(&World);
    Pattern = Library.AddPattern();
    Pattern->Width = Pattern->Height = cStampSide + 1;
    const size_t Cells = size_t(cStampSide) * cStampSide;
    Pattern->CellMask.assign(Cells, 0);
    for (Integer I = 0; I < (cStampSide + 1) * (cStampSide + 1); ++I)
      Pattern->Heights.push_back(Single(I % 97) * 0.01f);
    Pattern->CellTiles.assign(Cells, TXTileRecord{{1, 2, 3, 4}, 0});
    Pattern->WorldTags.assign(Cells, TXWorldTags{1, 2, 3, 4});
    Pattern->GridLoaded = Pattern->ObjectsLoaded = Pattern->DecalsLoaded = true;
    Pattern->HeightFieldSmooth = false;
    Pattern->ConvertSeasons = false;
  }
  TXTerrain Terrain{nullptr};
  TXPatternMask Mask;
  TBenchWorld World;
  TXPatternCollection Library;
  TXPattern* Pattern = nullptr;
};

TStampBench& StampBench()
{
  static TStampBench* B = new TStampBench();
  return *B;
}

void BM_StandPattern(benchmark::State& AState)
{
  TStampBench& B = StampBench();
  const Single Angle = Single(AState.range(0) * std::numbers::pi / 180);
  for (auto _ : AState) {
    B.Library.World()->SetTag(0, 0, 0);
    B.Pattern->Stand(nullptr, false, 0.5f, 0.5f, Angle);
  }
  AState.SetItemsProcessed(AState.iterations() * cStampSide * cStampSide);
  AState.SetLabel("cells/s");
}
BENCHMARK(BM_StandPattern)->Arg(0)->Arg(90)->Arg(45);

// The baseline: the same heights, tiles and tags written straight into the grids.
void BM_PlainGridWrites(benchmark::State& AState)
{
  TStampBench& B = StampBench();
  TXTerrainData& D = *B.Terrain.TerrainData();
  TXPatternWorld& W = *B.Library.World();
  const Integer N = cStampSide + 1;
  for (auto _ : AState) {
    for (Integer M = 0; M < N; ++M)
      for (Integer I = 0; I < N; ++I)
        D.SetVertexHeight(96 + I, 96 + M, D.GetVertexHeight(96 + I, 96 + M) * 0.5f + B.Pattern->Heights[size_t(M * N + I)]);
    for (Integer M = 0; M < cStampSide; ++M)
      for (Integer I = 0; I < cStampSide; ++I) {
        const size_t K = size_t(M * cStampSide + I);
        D.SetCellTiles(96 + I, 96 + M, B.Pattern->CellTiles[K]);
        for (Integer T = 0; T < 4; ++T)
          if (W.GetTag(192 + 2 * M + T / 2, 192 + 2 * I + T % 2) == 0)
            W.SetTag(192 + 2 * M + T / 2, 192 + 2 * I + T % 2, B.Pattern->WorldTags[K][size_t(T)]);
      }
    benchmark::ClobberMemory();
  }
  AState.SetItemsProcessed(AState.iterations() * cStampSide * cStampSide);
  AState.SetLabel("cells/s");
}
BENCHMARK(BM_PlainGridWrites);

void BM_FillFreeMask(benchmark::State& AState)
{
  TXPatternMask Mask;
  Mask.SetSize(1024, 1024);
  Mask.Corner1 = {-512, 0, 512};
  Mask.Corner2 = {511, 0, -511};
  for (auto _ : AState) {
    Mask.Clear();
    Mask.FillAt(0, 0);
    benchmark::DoNotOptimize(Mask.Cells().data());
  }
  if (Mask.GetValue(1023, 1023) != 1)
    AState.SkipWithError("the fill missed a corner");
  AState.SetItemsProcessed(AState.iterations() * 1024 * 1024);
  AState.SetLabel("cells/s");
}
BENCHMARK(BM_FillFreeMask);

// The baseline: one pass over the cells reading each cell's four neighbours.
void BM_ScanFourNeighbours(benchmark::State& AState)
{
  TXPatternMask Mask;
  Mask.SetSize(1024, 1024);
  for (auto _ : AState) {
    Integer Free = 0;
    for (Integer R = 0; R < 1024; ++R)
      for (Integer C = 0; C < 1024; ++C)
        Free += (Mask.GetValue(R - 1, C) | Mask.GetValue(R + 1, C) | Mask.GetValue(R, C - 1) | Mask.GetValue(R, C + 1)) == 0;
    benchmark::DoNotOptimize(Free);
  }
  AState.SetItemsProcessed(AState.iterations() * 1024 * 1024);
  AState.SetLabel("cells/s");
}
BENCHMARK(BM_ScanFourNeighbours);

}  // namespace

BENCHMARK_MAIN();
