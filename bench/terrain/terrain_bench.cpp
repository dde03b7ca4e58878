// The terrain data block of a 1024 x 1024 map written and read beside a raw copy of its bytes, and
// the random relief of a 1024 x 1024 map beside as many height updates in a plain loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/terrain/terrain_data.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

// Times saving and loading a terrain block and generating relief, each beside a loop that moves as
// many bytes or sets as many heights. The map, its block and the number of relief updates are each
// built on first use and kept in statics, so the benchmarks share them, and they are fetched
// outside the timed loops. The relief pair depends on one seed: the count is taken with the same
// seed that the timed generation uses.
constexpr Integer cBenchSide = 1024;

TXTerrainData& BenchTerrain()
{
  static TXTerrainData* Data = [] {
    auto* D = new TXTerrainData();
    TRandSeedKeeper Keep;
    // Pinned before SetSize and FillTiles, so that any random choice they make is the same in
    // every run; the heights below come from a formula instead.
    SetPinnedRandomSeed(7);
    D->SetSize(cBenchSide, cBenchSide);
    D->FillTiles(1);
    ClearPinnedRandomSeed();
    // The bounds are inclusive because 1024 cells have 1025 vertices a side. Vertex (5, 7) gets 5
    // * 31 + 7 * 17 = 274, 274 % 101 = 72, so 0.72.
    for (Integer I = 0; I <= cBenchSide; ++I)
      for (Integer J = 0; J <= cBenchSide; ++J)
        D->SetVertexHeight(I, J, Single((I * 31 + J * 17) % 101) * 0.01f);
    return D;
  }();
  return *Data;
}

const TMemoryStream& BenchBlock()
{
  static TMemoryStream* Block = [] {
    auto* S = new TMemoryStream();
    BenchTerrain().WriteToStream(S);
    return S;
  }();
  return *Block;
}

void BM_RawCopyWrite(benchmark::State& AState)
{
  const TMemoryStream& Block = BenchBlock();
  TMemoryStream Out;
  for (auto _ : AState) {
    // Rewinding makes each pass overwrite the last; without it Out would grow by one block per
    // iteration.
    Out.SetPosition(0);
    Out.WriteBuffer(Block.Memory(), Block.Size());
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * Block.Size());
}
BENCHMARK(BM_RawCopyWrite)->Unit(benchmark::kMillisecond);

void BM_TerrainBlockWrite(benchmark::State& AState)
{
  TXTerrainData& Data = BenchTerrain();
  TMemoryStream Out;
  for (auto _ : AState) {
    Out.SetPosition(0);
    Data.WriteToStream(&Out);
    benchmark::ClobberMemory();
  }
  if (Out.Size() != BenchBlock().Size())
    AState.SkipWithError("the block has another size");
  AState.SetBytesProcessed(int64_t(AState.iterations()) * Out.Size());
}
BENCHMARK(BM_TerrainBlockWrite)->Unit(benchmark::kMillisecond);

// Why a fresh buffer each time: a reader of the block fills memory it has just taken.
void BM_RawCopyRead(benchmark::State& AState)
{
  TMemoryStream In;
  In.LoadFromStream(const_cast<TMemoryStream*>(&BenchBlock()));
  for (auto _ : AState) {
    // A plain new leaves the bytes unset, where make_unique would zero them first and add a second
    // pass over the buffer to the timing.
    std::unique_ptr<Byte[]> Copy(new Byte[size_t(In.Size())]);
    In.SetPosition(0);
    In.ReadBuffer(Copy.get(), In.Size());
    benchmark::DoNotOptimize(Copy.get());
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * In.Size());
}
BENCHMARK(BM_RawCopyRead)->Unit(benchmark::kMillisecond);

void BM_TerrainBlockRead(benchmark::State& AState)
{
  TMemoryStream In;
  In.LoadFromStream(const_cast<TMemoryStream*>(&BenchBlock()));
  TXTerrainData Data;
  for (auto _ : AState) {
    In.SetPosition(0);
    Data.ReadFromStream(&In);
    benchmark::ClobberMemory();
  }
  // The heights are compared exactly, so the block has to carry them without rounding.
  if (Data.Width() != cBenchSide || Data.GetVertexHeight(5, 7) != BenchTerrain().GetVertexHeight(5, 7))
    AState.SkipWithError("the block read back differs");
  AState.SetBytesProcessed(int64_t(AState.iterations()) * In.Size());
}
BENCHMARK(BM_TerrainBlockRead)->Unit(benchmark::kMillisecond);

// How many heights the relief sets, counted once.
Int64 BenchReliefUpdates()
{
  static const Int64 Count = [] {
    TXTerrainData Data;
    Data.SetSize(cBenchSide, cBenchSide);
    Int64 N = 0;
    // Attached after SetSize, so that only changes made by RegenerateHeights are counted.
    Data.OnCellChanged = [&](TXTerrainData*, Integer, Integer) { ++N; };
    TRandSeedKeeper Keep;
    RandSeed = 11;
    Data.RegenerateHeights();
    return N;
  }();
  return Count;
}

void BM_PlainHeightUpdates(benchmark::State& AState)
{
  TXTerrainData Data;
  Data.SetSize(cBenchSide, cBenchSide);
  const Int64 Updates = BenchReliefUpdates();
  for (auto _ : AState) {
    Int64 Done = 0;
    // Walks the rows and wraps from 1024 back to 0 until exactly Updates heights are set, stopping
    // inside a row if need be: 3000 updates would take rows 0 and 1 whole and 950 vertices of row
    // 2.
    for (Integer I = 0; Done < Updates; I = (I + 1) % (cBenchSide + 1))
      for (Integer J = 0; J <= cBenchSide && Done < Updates; ++J, ++Done)
        Data.SetVertexHeight(I, J, Data.GetVertexHeight(I, J) + 0.001f);
    benchmark::ClobberMemory();
  }
  AState.counters["updates"] = double(Updates);
  AState.SetItemsProcessed(int64_t(AState.iterations()) * Updates);
}
BENCHMARK(BM_PlainHeightUpdates)->Unit(benchmark::kMillisecond);

void BM_RegenerateHeights(benchmark::State& AState)
{
  TXTerrainData Data;
  Data.SetSize(cBenchSide, cBenchSide);
  const Int64 Updates = BenchReliefUpdates();
  TRandSeedKeeper Keep;
  for (auto _ : AState) {
    // Reseeded in each iteration to repeat the random sequence that BenchReliefUpdates counted;
    // otherwise Updates might not match the work timed.
    RandSeed = 11;
    Data.RegenerateHeights();
    benchmark::ClobberMemory();
  }
  if (Data.GetMinHeight() >= Data.MaxHeight())
    AState.SkipWithError("no relief");
  AState.counters["updates"] = double(Updates);
  AState.SetItemsProcessed(int64_t(AState.iterations()) * Updates);
}
BENCHMARK(BM_RegenerateHeights)->Unit(benchmark::kMillisecond);

}  // namespace
