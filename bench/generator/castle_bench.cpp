// The pattern stage and the castle scheme scan. Patterns: the pattern stage of a 256 map without
// border with the sample covers and patterns (grids read from data/pattern), beside StandOnly, the
// same number of TXPattern::Stand calls at fixed positions; the ratio is what planning, the random
// tries and the overlap tests add to the stamps. CastleScan: the scan of a 512 x 512 scheme with
// a ring of towers and walls, beside CastlePixels, one GetPixel pass over the same image.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "game/generator/castle_generator.h"
#include "game/generator/map_generator.h"
#include "game/generator/wall_constructor.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// Measures the generator's pattern stage and its castle scan next to plain loops over the same
// number of stamps or the same pixels. Three of the four benchmarks build a TCbWorld, whose
// constructor loads the sample data and prepares the generator before any timing starts. The
// stand-only run first performs one untimed pattern stage to learn how many stamps it has to
// repeat. The scan and the pixel pass both take their picture from CbScheme, so they cover the
// same image.
String CbRead(const String& AFile)
{
  std::ifstream In(String(TERVANE_SOURCE_DIR) + "/data/" + AFile, std::ios::binary);
  std::stringstream Text;
  // A file that cannot be opened adds no characters here, so the caller gets an empty string and
  // no exception.
  Text << In.rdbuf();
  return Text.str();
}

struct TCbWorld
{
  // Hands the generator pointers into the world that owns it. The back pointer is raw, so a
  // TCbWorld must stay where it was built.
  class TSite : public TXMapGeneratorSite
  {
  public:
    explicit TSite(TCbWorld* AWorld) : FWorld(AWorld) {}
    TXTerrain* Terrain() override { return &FWorld->Terrain; }
    TXSeasonSet* SeasonSet() override { return nullptr; }
    TXPatternCollection* Patterns() override { return &FWorld->Patterns; }
    TXWallConstructor* WallConstructor() override { return &FWorld->Walls; }

  private:
    TCbWorld* FWorld;
  };

  // Members are destroyed in reverse order, so Gen and its site go before the walls, patterns and
  // terrain the site points to.
  TXTerrain Terrain{nullptr};
  TXPatternCollection Patterns;
  TXWallConstructor Walls;
  TXMapGenerator Gen;

  TCbWorld()
  {
    Terrain.SetSize(256, 256);
    Terrain.Borders()->SetEnabled(false);
    Patterns.SetTerrain(&Terrain);
    TStringStream Library(CbRead("pattern/pattern.cfg"));
    if (!Patterns.LoadFromStream(&Library))
      throw Exception("pattern.cfg: not read");
    // The library only lists the patterns here; each grid comes from a file named after its
    // pattern and is then marked as loaded by hand.
    for (Integer I = 0; I < Patterns.GetCount(); ++I) {
      TXPattern* P = Patterns.GetPattern(I);
      TStringStream Grid(CbRead("pattern/" + P->Name + ".pattern"));
      P->ReadGridFromStream(&Grid);
      P->GridLoaded = true;
    }
    Gen.SetSite(std::make_unique<TSite>(this));
    TStringStream Cover(CbRead("generator/mapcover.cfg"));
    if (!Gen.ClimaticZones()->LoadFromStream(&Cover))
      throw Exception("mapcover.cfg: not read");
    Gen.Prepare();
  }
  // Sums the counts held by the current climatic zone's covers, so both pattern benchmarks read it
  // after PatternStage has run.
  Integer Stamps() const
  {
    Integer N = 0;
    for (const auto& C : Gen.ClimaticZones()->GetCurrent()->PatternCoverList)
      N += C->StampCount;
    return N;
  }
};

void BM_Patterns(benchmark::State& AState)
{
  TCbWorld W;
  for (auto _ : AState) {
    AState.PauseTiming();
    // Grids and key are reset outside the timed part, so each stage starts from the same random
    // key.
    W.Gen.AllocateGrids();
    W.Gen.SetRandomKey(7, 0);
    AState.ResumeTiming();
    W.Gen.PatternStage();
  }
  AState.counters["stamps"] = Double(W.Stamps());
}
BENCHMARK(BM_Patterns)->Unit(benchmark::kMillisecond);

void BM_PatternsStandOnly(benchmark::State& AState)
{
  TCbWorld W;
  W.Gen.SetRandomKey(7, 0);
  W.Gen.PatternStage();
  const Integer Count = W.Stamps();
  for (auto _ : AState)
    for (Integer I = 0; I < Count; ++I) {
      TXPattern* P = W.Patterns.GetPattern(I % W.Patterns.GetCount());
      // Positions are whole numbers from -100 to 99 and repeat after 200 stamps: I = 3 gives 111 -
      // 100 = 11 and 159 - 100 = 59.
      P->Stand(nullptr, false, Single((I * 37) % 200 - 100), Single((I * 53) % 200 - 100), 0);
    }
  AState.counters["stamps"] = Double(Count);
}
BENCHMARK(BM_PatternsStandOnly)->Unit(benchmark::kMillisecond);

// A 512 x 512 scheme: a ring of eight towers joined by walls on a green ground.
std::unique_ptr<TBitmap> CbScheme()
{
  auto B = std::make_unique<TBitmap>(512, 512);
  for (Integer X = 0; X < 512; ++X)
    for (Integer Y = 0; Y < 512; ++Y)
      B->SetPixel(X, Y, 0x40C040);
  const Integer Lo = 64, Hi = 448, Mid = 256;
  for (Integer I = Lo; I <= Hi; ++I)
    for (const Integer Line : {Lo, Hi}) {
      B->SetPixel(I, Line, 0xFF0000);
      B->SetPixel(Line, I, 0xFF0000);
    }
  for (const Integer X : {Lo, Mid, Hi})
    for (const Integer Y : {Lo, Mid, Hi}) {
      if (X == Mid && Y == Mid)
        continue;
      // Painted after the walls, so each 13 x 13 block replaces the wall pixels under it.
      for (Integer I = -6; I <= 6; ++I)
        for (Integer J = -6; J <= 6; ++J)
          B->SetPixel(X + I, Y + J, 0x0000FF);
    }
  return B;
}

void BM_CastleScan(benchmark::State& AState)
{
  TCbWorld W;
  TXCastleItem* Type = W.Walls.CastleTypes()->AddCastle();
  Type->Name = "Keep";
  for (const auto& [Name, Kind] : {std::pair{"Tower", btTower}, std::pair{"Wall", btWall}}) {
    TXMainWallBlockItem* Block = Type->MainWallBlocks()->AddMainBlock();
    Block->Name = Name;
    Block->BlockType = Kind;
  }
  TXCastleGenerator& C = *W.Gen.CastleGenerator();
  TXCastleColorMapItem* Map = C.CastleColorMaps.Add();
  Map->Name = "Keep";
  for (const auto& [Colour, Name] : {std::pair{0x0000FF, "Tower"}, std::pair{0xFF0000, "Wall"}}) {
    TXCastleBlockSet* Set = Map->CastleBlockSetList.Add();
    // Red is the low byte and blue the third: 0x0000FF gives Red 255 and Blue 0, 0xFF0000 the
    // reverse. These must match the colours CbScheme paints.
    Set->Red = Colour & 255;
    Set->Blue = Colour >> 16;
    TXCastleBlock* Block = Set->Add();
    Block->CastleName = "Keep";
    Block->BlockName = Name;
  }
  C.CastleSchemes.Add()->CastleSchemeList.Add();
  C.CastleSchemes.GetItem(0)->Name = "Keep";
  TXCastleTypeItem* Kind = C.GeneratorTypes.Add();
  Kind->Name = Kind->CastleColorMapName = Kind->CastleSchemesName = "Keep";
  C.FillColor = 0x808080;
  C.WallPercent = 60;
  // The items above refer to each other by name, so this comes after all the names are set.
  C.ResolveReferences();
  C.CastleTypeName = "Keep";
  C.SelectCastleType();
  Integer Links = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    // Without this the tower count checked after the loop could include earlier scans.
    C.Towers.Clear();
    C.SchemeBitmap = CbScheme();
    AState.ResumeTiming();
    C.Recognize();
    Links = 0;
    for (const auto& T : C.Towers)
      Links += Integer(T->Neighbours.size());
  }
  // Each of the eight towers has two neighbours in the ring, and a wall counts once from either
  // end: 8 x 2 = 16.
  if (C.Towers.Count() != 8 || Links != 16)
    AState.SkipWithError("the ring was not recognised");
  AState.counters["towers"] = Double(C.Towers.Count());
}
BENCHMARK(BM_CastleScan)->Unit(benchmark::kMillisecond);

void BM_CastlePixels(benchmark::State& AState)
{
  const std::unique_ptr<TBitmap> B = CbScheme();
  for (auto _ : AState) {
    Integer Sum = 0;
    // Only tower pixels have the low bit set, so the sum is 8 x 169 = 1352.
    for (Integer X = 0; X < 512; ++X)
      for (Integer Y = 0; Y < 512; ++Y)
        Sum += B->GetPixel(X, Y) & 1;
    benchmark::DoNotOptimize(Sum);
  }
}
BENCHMARK(BM_CastlePixels)->Unit(benchmark::kMillisecond);

} // namespace
