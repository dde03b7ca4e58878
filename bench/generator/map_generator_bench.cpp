// The random map generator. Generate: a whole generation of a 128, 256 and 512 map with borders 32
// and the sample parameters, beside PlainFill, the write of constant heights and tile 0 into the same
// terrain and borders (the generation's own last step); the ratio is the generator's cost per
// written sample. HillField: the hill field of a 512 map with borders 32 beside a bare loop of the
// same number of distance evaluations (every sample against every hill point).
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "game/generator/map_generator.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

template <class T> void GbLoad(T& AObject, const char* AFile)
{
  std::ifstream In(std::string(TERVANE_SOURCE_DIR) + "/data/generator/" + AFile, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  TStringStream S(Text.str());
  if (!AObject.LoadFromStream(&S))
    throw Exception(String(AFile) + ": not read");
}

// The sample terrain sets (summer and winter tiles), a terrain of ASide cells with borders 32 and a
// generator with the sample files.
struct TBenchWorld
{
  class TSite : public TXMapGeneratorSite
  {
  public:
    explicit TSite(TBenchWorld* AWorld) : FWorld(AWorld) {}
    TXTerrain* Terrain() override { return &FWorld->Terrain; }
    TXSeasonSet* SeasonSet() override { return &FWorld->Seasons; }

  private:
    TBenchWorld* FWorld;
  };

  TXTileBlock Blocks[5];
  TXTerrainSet Summer{nullptr, nullptr}, Winter{nullptr, nullptr};
  TXSeasonSet Seasons;
  TXTerrain Terrain{nullptr};
  TXMapGenerator Gen;

  explicit TBenchWorld(Integer ASide)
  {
    const char* Names[] = {"grass", "rock", "sand", "snow", "ice"};
    for (Integer I = 0; I < 5; ++I)
      Blocks[I].TileBlockName = Names[I];
    for (Integer I : {0, 1, 2})
      Summer.AddEntry(&Blocks[I], nullptr);
    for (Integer I : {3, 4, 2})
      Winter.AddEntry(&Blocks[I], nullptr);
    for (Byte S = 0; S < 4; ++S)
      Seasons.SetTerrainSet(S, S == 2 ? &Winter : &Summer);
    Terrain.SetSize(ASide, ASide);
    Terrain.Borders()->SetEnabled(true);
    Terrain.Borders()->SetWidth(32);
    Gen.SetSite(std::make_unique<TSite>(this));
    GbLoad(*Gen.GlobalParams(), "globalparams.cfg");
    GbLoad(*Gen.LocalParams(), "localparams.cfg");
    GbLoad(*Gen.ClimaticZones(), "mapcover.cfg");
    Gen.GlobalParams()->TileSmoothPasses = 0;   // the rules' file is named relative to the program folder
  }
  void Generate()
  {
    Gen.Prepare();
    Gen.ClimaticZones()->SetCurrentIndex(0);
    Gen.ClimaticZones()->GetCurrent()->TerrainLocalPresetList.SetCurrentName("Hills");
    Gen.SetRandomKey(7, 0);
    Gen.GenerateCellsInfo();
    Gen.Generate(String(), false);
  }
};

void BM_Generate(benchmark::State& AState)
{
  TBenchWorld W(Integer(AState.range(0)));
  W.Generate();
  TXTerrainData& Data = *W.Terrain.TerrainData();
  if (!(Data.GetMaxHeight() - Data.GetMinHeight() > 1))
    AState.SkipWithError("the generated map is flat");
  for (auto _ : AState)
    W.Generate();
  AState.counters["maps/s"] = benchmark::Counter(Double(AState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Generate)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_PlainFill(benchmark::State& AState)
{
  TBenchWorld W(Integer(AState.range(0)));
  W.Gen.Prepare();
  std::fill(W.Gen.Heights.Data.begin(), W.Gen.Heights.Data.end(), 1.5f);
  std::fill(W.Gen.Tiles.Data.begin(), W.Gen.Tiles.Data.end(), Byte(0));
  W.Gen.WriteToTerrain();
  if (W.Terrain.TerrainData()->GetVertexHeight(3, 3) != 1.5f)
    AState.SkipWithError("the fill did not reach the terrain");
  for (auto _ : AState)
    W.Gen.WriteToTerrain();
  AState.counters["maps/s"] = benchmark::Counter(Double(AState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainFill)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// The hill points of the sample's 512 map, ready for the field.
TBenchWorld& HillWorld()
{
  static TBenchWorld W(512);
  static bool Ready = false;
  if (!Ready) {
    W.Gen.Prepare();
    W.Gen.ClimaticZones()->SetCurrentIndex(0);
    W.Gen.ClimaticZones()->GetCurrent()->TerrainLocalPresetList.SetCurrentName("Hills");
    W.Gen.SetRandomKey(7, 0);
    W.Gen.GenerateCellsInfo();
    W.Gen.HillPointsStage();
    W.Gen.MergeHillPoints();
    W.Gen.HillHeightsStage();
    Ready = true;
  }
  return W;
}

void BM_HillField(benchmark::State& AState)
{
  TXMapGenerator& Gen = HillWorld().Gen;
  for (auto _ : AState) {
    Gen.HillFieldStage();
    benchmark::DoNotOptimize(Gen.HillField.Data.data());
  }
  AState.counters["points"] = Double(Gen.HillPoints.size());
  AState.counters["samples/s"] = benchmark::Counter(Double(AState.iterations()) * (Gen.GenWidth + 1) * (Gen.GenHeight + 1),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HillField)->Unit(benchmark::kMillisecond);

void BM_HillFieldBareLoop(benchmark::State& AState)
{
  TXMapGenerator& Gen = HillWorld().Gen;
  const auto& Points = Gen.HillPoints;
  for (auto _ : AState) {
    Double Sum = 0;
    for (Integer X = 0; X <= Gen.GenWidth; ++X)
      for (Integer Y = 0; Y <= Gen.GenHeight; ++Y) {
        Double D1 = 2147483648.0;
        for (const TVector3f& P : Points) {
          const Double DX = Double(P[0]) - X, DY = Double(P[1]) - Y;
          D1 = std::min(D1, DX * DX + DY * DY);
        }
        Sum += D1;
      }
    benchmark::DoNotOptimize(Sum);
  }
  AState.counters["samples/s"] = benchmark::Counter(Double(AState.iterations()) * (Gen.GenWidth + 1) * (Gen.GenHeight + 1),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HillFieldBareLoop)->Unit(benchmark::kMillisecond);

}  // namespace
