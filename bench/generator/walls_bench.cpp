// walls_bench.cpp - the castle walls: crossings of 10,000 random segments with a castle of 40 walls
// beside a bare loop of the same 2-D test over the same 40 extended lines (aim: under 3x), and the
// walls section of that castle saved and loaded beside a raw write and read of the same fields
// through the same stream (aim: under 4x). The castle is a ring of 40 towers 15 apart, joined by
// clicks, each wall of 42 rows. The section's load here reads no castle types files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "game/objects/object_streams.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/streams.h"
#include "tools/castle_world/castle_world.h"

namespace {

constexpr Integer cWalls = 40;
constexpr Integer cSegments = 10000;

// The ring castle and the segments, made once.
struct TWallsBench
{
  TWallsBench() : World(256)
  {
    World.StartKeep(Walls);
    const Single Radius = 15 / (2 * std::sin(3.14159265f / cWalls));
    for (Integer I = 0; I <= cWalls; ++I) {
      const Single A = 2 * 3.14159265f * Single(I % cWalls) / cWalls;
      const Single X = Radius * std::cos(A), Z = Radius * std::sin(A);
      if (I < cWalls) {
        Walls.AddBlock(false, X, Z);
      } else {
        // The last click closes the ring on the first tower: picked, then joined as "Add wall" does.
        World.Site.Picked = {Walls.GetBlockGameObject(Walls.FindMainWallBlock(Walls.CurrentObjectName))};
        Walls.PickExistingBlock(true);
        World.Site.Picked = {Walls.GetBlockGameObject(Walls.Castles()->GetItem(0)->GetMainWallBlock(0))};
        Walls.PickExistingBlock(true);
        Walls.AddBlock(true, Walls.PreviousPoint.X, Walls.PreviousPoint.Z);
      }
    }
    std::mt19937 Random(5);
    std::uniform_real_distribution<Single> At(-128, 128);
    for (Integer I = 0; I < cSegments; ++I)
      Segments.push_back({{At(Random), 0, At(Random)}, {At(Random), 0, At(Random)}});
    for (Integer W = 0; W < Walls.CastleWallCount(); ++W) {
      TVector3f Q, R;
      Walls.GetCastleWallAt(W)->GetExtendedLine(Q, R);
      Lines.push_back({Q, R});
    }
  }

  TCastleWorld World;
  TXWallConstructor Walls;
  std::vector<std::pair<TVector3f, TVector3f>> Segments, Lines;
};

TWallsBench& Bench()
{
  static TWallsBench B;
  return B;
}

void BM_WallsSegmentIntersects(benchmark::State& AState)
{
  TWallsBench& B = Bench();
  if (B.Walls.CastleWallCount() != cWalls)
    AState.SkipWithError("the ring has not 40 walls");
  Integer Crossing = 0;
  for (auto _ : AState)
    for (const auto& [A, E] : B.Segments) {
      TVector3f Out;
      Crossing += B.Walls.SegmentIntersectsWalls(A, E, Out);
      benchmark::DoNotOptimize(Out);
    }
  AState.SetItemsProcessed(AState.iterations() * cSegments);
  AState.counters["crossing"] = Single(Crossing) / Single(AState.iterations());
}

void BM_WallsSegmentBareLoop(benchmark::State& AState)
{
  TWallsBench& B = Bench();
  Integer Crossing = 0;
  for (auto _ : AState)
    for (const auto& [A, E] : B.Segments) {
      bool Any = false;
      TVector3f Out;
      for (const auto& [Q, R] : B.Lines)
        Any = XSegmentsCross2D(A, E, Q, R, Out) || Any;
      Crossing += Any;
      benchmark::DoNotOptimize(Out);
    }
  AState.SetItemsProcessed(AState.iterations() * cSegments);
  AState.counters["crossing"] = Single(Crossing) / Single(AState.iterations());
}

void BM_WallsSectionSaveLoad(benchmark::State& AState)
{
  TWallsBench& B = Bench();
  Int64 Bytes = 0;
  for (auto _ : AState) {
    TMemoryStream S;
    B.Walls.SaveToStream(&S);
    S.SetPosition(0);
    B.Walls.LoadFromStream(&S);
    Bytes += S.Size();
  }
  if (B.Walls.CastleWallCount() != cWalls || B.Walls.GetCastleWallAt(0)->GetRowCount() < 40)
    AState.SkipWithError("the walls did not come back");
  AState.SetBytesProcessed(Bytes);
}

// One field of the section: a string, an int32, a byte or a Single.
struct TWallsField
{
  Integer Kind;
  String Text;
  Integer Value;
};

// The fields of a section in order, read with the section's layout.
std::vector<TWallsField> WallsFields(TStream* AStream)
{
  std::vector<TWallsField> Fields;
  const auto Str = [&] { Fields.push_back({0, ReadStreamString(AStream), 0}); };
  const auto Int = [&] {
    Fields.push_back({1, String(), AStream->ReadInteger()});
    return Fields.back().Value;
  };
  const auto Byte1 = [&](Integer N) {
    for (Integer I = 0; I < N; ++I)
      Fields.push_back({2, String(), AStream->ReadByte()});
  };
  const auto Sgl = [&](Integer N) {
    for (Integer I = 0; I < N; ++I) {
      AStream->ReadValue<Single>();
      Fields.push_back({3, String(), 0});
    }
  };
  const std::function<void()> Part = [&] {
    Str();
    Str();
    for (Integer K = Int(); K > 0; --K)
      Part();
  };
  for (Integer C = Int(); C > 0; --C) {
    Str(), Str(), Str(), Int();
    for (Integer K = Int(); K > 0; --K) {
      Byte1(1), Sgl(1), Str(), Str(), Str(), Str(), Part();
      for (Integer L = Int(); L > 0; --L)
        Part();
    }
  }
  for (Integer I = 0; I < 5; ++I)
    Str();
  Byte1(1), Int();
  for (Integer I = 0; I < 4; ++I)
    Str();
  Sgl(3), Byte1(2), Sgl(1), Byte1(1), Sgl(1), Byte1(1), Str(), Int();
  for (Integer W = Int(); W > 0; --W)
    Str(), Sgl(6);
  return Fields;
}

// The same fields through the same stream calls, without the castles behind them: written, then
// read back with the same checked reads.
void BM_WallsSectionRawCopy(benchmark::State& AState)
{
  TWallsBench& B = Bench();
  TMemoryStream Section;
  B.Walls.SaveToStream(&Section);
  Section.SetPosition(0);
  const std::vector<TWallsField> Fields = WallsFields(&Section);
  Int64 Bytes = 0;
  for (auto _ : AState) {
    TMemoryStream S;
    for (const TWallsField& F : Fields)
      switch (F.Kind) {
      case 0: WriteStreamString(&S, F.Text); break;
      case 1: S.WriteInteger(F.Value); break;
      case 2: S.WriteByte(Byte(F.Value)); break;
      default: S.WriteValue<Single>(1); break;
      }
    S.SetPosition(0);
    for (const TWallsField& F : Fields)
      switch (F.Kind) {
      case 0: benchmark::DoNotOptimize(XReadString(&S, "string")); break;
      case 1: benchmark::DoNotOptimize(S.ReadInteger()); break;
      case 2: benchmark::DoNotOptimize(S.ReadByte()); break;
      default: benchmark::DoNotOptimize(S.ReadValue<Single>()); break;
      }
    Bytes += S.Size();
  }
  if (Bytes / std::max<Int64>(1, AState.iterations()) != Section.Size())
    AState.SkipWithError("the raw copy is not the section's size");
  AState.SetBytesProcessed(Bytes);
}

BENCHMARK(BM_WallsSegmentIntersects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WallsSegmentBareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WallsSectionSaveLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WallsSectionRawCopy)->Unit(benchmark::kMicrosecond);

} // namespace
