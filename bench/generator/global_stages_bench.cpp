// The global map generator's stages after the terrain. GlobalWorld/50 and GlobalWorld/200: the whole
// pipeline on a 512 world (two lakes, two rivers traced from their river map and laid as decal
// chains, two countries of 50 or 200 towns with their villages, the road tree, extra and village
// roads with bridges, cover patterns and forest), beside GlobalWorldTerrainOnly: the terrain stages
// of the same world alone. GlobalRiverChain: PutRiverDecals of one 2,000-unit river beside
// GlobalRiverDecalsDirectly: the same number of decals added to the decal manager one by one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>

#include "game/generator/decal_sets.h"
#include "game/generator/global_map_generator.h"
#include "game/objects/track_node_set.h"
#include "game/players/players.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "platform/paths.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

constexpr Integer cGsSide = 512;

// One scheme spans the whole colour range, so the single ground colour painted below falls in it.
// The height zone starts at -100, well under the generator's MaxDepth of -5, so lowered ground
// still finds its tiles.
const char* const cGsSchemes = "section.begin\n RGBStart = 0.0.0\n RGBEnd = 255.255.255\n HeightTileZones : struct.begin\n"
                               "  * : struct.begin\n MinHeight = -100\n MaxHeight = 1000\n BaseTiles : struct.begin\n"
                               "   * : struct.begin\n TileName = grass\n Freq = 1\n struct.end\n struct.end\n"
                               "  AngleTiles : struct.begin\n * : struct.begin\n AngleStart = 25\n AngleEnd = 90\n"
                               "   TileName = rock\n Freq = 0.8\n struct.end\n struct.end\n struct.end\n struct.end\n"
                               "section.end\n";
const char* const cGsSmooth = "section.begin\n SmoothTiles : struct.begin\n * : struct.begin\n TileName = grass\n struct.end\n"
                              " * : struct.begin\n TileName = rock\n struct.end\n struct.end\nsection.end\n";
// The pattern names "block" and "dot" are resolved by the site's FindPattern, and the type name
// "City" is the one the generated countries file gives its towns. Each City lists Village as its
// child type, one or two of them. Renaming any of these means changing both ends.
const char* const cGsTownTypes = "section.begin\n TownTypes : struct.begin\n"
                                 "  * : struct.begin\n Name = City\n Size = 5\n ChildRadius = 16\n"
                                 "   GlobalPatterns : struct.begin\n * : struct.begin\n Pattern = block\n struct.end\n struct.end\n"
                                 "   Childs : struct.begin\n * : struct.begin\n TownType = Village\n MinCount = 1\n MaxCount = 2\n"
                                 "   struct.end\n struct.end\n  struct.end\n"
                                 "  * : struct.begin\n Name = Village\n Size = 2\n MakeRoad = False\n"
                                 "   GlobalPatterns : struct.begin\n * : struct.begin\n Pattern = dot\n struct.end\n struct.end\n"
                                 "  struct.end\n struct.end\nsection.end\n";
// Green = 100 is the key to the forest map, where the woods are painted (0, 100, 0). There are two
// layers, "block" then "dot", and a border of "dot".
const char* const cGsForest = "section.begin\n ForestPatterns : struct.begin\n * : struct.begin\n Green = 100\n"
                              "  PatternLayers : struct.begin\n * : struct.begin\n * : struct.begin\n Pattern = block\n"
                              "   Frequency = 1\n struct.end\n struct.end\n * : struct.begin\n * : struct.begin\n"
                              "   Pattern = dot\n Frequency = 1\n struct.end\n struct.end\n struct.end\n"
                              "  BorderPatterns : struct.begin\n * : struct.begin\n Pattern = dot\n Frequency = 1\n"
                              "   struct.end\n struct.end\n struct.end\n struct.end\nsection.end\n";
// Cover goes on grass of up to 20 degrees, below the 25 degrees at which the schemes bring in
// rock.
const char* const cGsCover = "section.begin\n Tiles : struct.begin\n * : struct.begin\n TileName = grass\n"
                             "  AngleRanges : struct.begin\n * : struct.begin\n MaxAngle = 20\n Patterns : struct.begin\n"
                             "   * : struct.begin\n Pattern = dot\n Frequency = 0.02\n struct.end\n struct.end\n struct.end\n"
                             "  struct.end\n struct.end\n struct.end\nsection.end\n";
// The set's name "Road" is what TownRoadName and VillageRoadName ask for, and its decals "road"
// and "mud" are the two items put in Library. A name changed on one side only would no longer be
// found.
const char* const cGsRoads = "section.begin\n DecalSetList : struct.begin\n  * : struct.begin\n   Name = Road\n"
                             "   CriticalDist = 1\n   TurnStep = 10\n   MaxTurnStep = 90\n   MaxConnectAngle = 20\n"
                             "   DecalInfos : struct.begin\n    * : struct.begin\n     Name = road\n     StartDepth = 1\n"
                             "     EndDepth = 1\n     StartTurnDepth = 1\n     EndTurnDepth = 1\n     MaxRandomAngle = 3\n"
                             "     Frequency = 1\n    struct.end\n   struct.end\n   EndDecalInfo : struct.begin\n    Name = mud\n"
                             "    StartDepth = 1\n    EndDepth = 1\n   struct.end\n  struct.end\n struct.end\nsection.end\n";

// River recipe "R": one stretch of colour AColour with a bridge.
std::string GsRivers(Integer AColour)
{
  // The colour is split into its three channels for the recipe, so that the recipe, the river map
  // and the river points use the same value.
  return Format("section.begin\n RiverDecalSetList : struct.begin\n  * : struct.begin\n   Name = R\n"
                "   RiverDecalSubsets : struct.begin\n    * : struct.begin\n     Name = Brook\n     CriticalDist = 1\n"
                "     TurnStep = 10\n     MaxTurnStep = 90\n     RiverColor.Red = %d\n     RiverColor.Green = %d\n"
                "     RiverColor.Blue = %d\n     DecalInfos : struct.begin\n      * : struct.begin\n       Name = road\n"
                "       StartDepth = 1\n       EndDepth = 1\n       StartTurnDepth = 1\n       EndTurnDepth = 1\n"
                "       MaxRandomAngle = 2\n       Frequency = 1\n      struct.end\n     struct.end\n"
                "     Bridges : struct.begin\n      * : struct.begin\n       Pattern = block\n       Frequency = 1\n"
                "       Size = 6\n      struct.end\n     struct.end\n    struct.end\n   struct.end\n  struct.end\n"
                " struct.end\nsection.end\n",
                GlobalColorRed(AColour), GlobalColorGreen(AColour), GlobalColorBlue(AColour));
}

// Shared by the river map's pixels, the recipe, the generator's RiverColors and the Y of the
// course points, which have to agree for a stretch to find its decals.
constexpr Integer cGsRiverColour = GlobalPackColor(0, 0, 255);

// A world of its own: program folder, images and files, a terrain, decals, players and patterns.
struct TGsWorld
{
  // Gives the generator the world's objects by plain pointer; the world keeps ownership. NewMap
  // resizes the one terrain in place, so pointers to it stay valid from one generation to the
  // next.
  class TSite : public TXGlobalMapSite
  {
  public:
    explicit TSite(TGsWorld* AWorld) : FWorld(AWorld) {}
    TXTerrain* Terrain() override { return &FWorld->Terrain; }
    TXSeasonSet* SeasonSet() override { return &FWorld->Seasons; }
    void NewMap(Integer AWidth, Integer AHeight) override { FWorld->Terrain.SetSize(AWidth, AHeight); }
    TXPlayers* Players() override { return &FWorld->Players; }
    TXTrackNodeList* TownTrackNodes() override { return &FWorld->Nodes; }
    TXDecalSetManager* DecalSetManager() override { return &FWorld->Sets; }
    TXDecalManager* DecalManager() override { return &FWorld->Map; }
    TXPattern* FindPattern(const String& AName) override
    {
      // The names are the ones used in the configuration texts above; any other name gives null.
      return AName == "block" ? FWorld->Block.get() : AName == "dot" ? FWorld->Dot.get() : nullptr;
    }
    void PrepareMap(bool AClearDecals) override
    {
      // Decals go only when the caller asks for it, so a stage can prepare the map and keep those
      // already laid.
      if (AClearDecals)
        FWorld->Map.Clear();
    }

  private:
    TGsWorld* FWorld;
  };

  String OldProgram = NativeProgramFolder();
  std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("tervane-bench-stages-" + std::to_string(std::random_device()()));
  TXTileBlock Blocks[2];
  TXTerrainSet Set{nullptr, nullptr};
  TXSeasonSet Seasons;
  TXTerrain Terrain{nullptr};
  TXPatternSpace Space;
  TXDecalCollection Library;
  TXDecalManager Map;
  TXDecalSetManager Sets;
  TXTrackNodeList Nodes;
  TXPlayers Players;
  // Initialised by the static Pattern below: "block" has 5 x 5 cells and "dot" has one.
  std::unique_ptr<TXPattern> Block = Pattern(5), Dot = Pattern(1);
  // Last of the members, so it is destroyed before the terrain, players, nodes and patterns that
  // its site reaches.
  TXGlobalMapGenerator Gen;

  // Builds a pattern in memory with no file behind it. Width and Height count grid points, one
  // more than the cells: a side of 5 gives 6 x 6 points and a mask of 25 zero bytes.
  static std::unique_ptr<TXPattern> Pattern(Integer ASide)
  {
    auto P = std::make_unique<TXPattern>(nullptr);
    P->Width = P->Height = ASide + 1;
    P->CellMask.assign(size_t(ASide) * size_t(ASide), 0);
    // Marks the three parts as already loaded, as there is no file to read them from.
    P->GridLoaded = P->ObjectsLoaded = P->DecalsLoaded = true;
    return P;
  }
  static void Save(const TBitmap& ABitmap, const std::filesystem::path& APath) { ABitmap.SaveToFile(APath.string()); }

  explicit TGsWorld(Integer ATowns)
  {
    std::filesystem::create_directories(Folder / "data");
    SetNativeProgramFolder(Folder.string());
    const char* Names[] = {"grass", "rock"};
    for (Integer I = 0; I < 2; ++I) {
      Blocks[I].TileBlockName = Names[I];
      Set.AddEntry(&Blocks[I], nullptr);
    }
    for (Byte S = 0; S < 4; ++S)
      Seasons.SetTerrainSet(S, &Set);
    Terrain.SetSize(cGsSide, cGsSide);
    // The only two decals the road and river recipes name, with their width and height: "road" is
    // 2 x 8 and "mud" is 5 x 5.
    for (const auto& [Name, W, H] : {std::tuple{"road", 2, 8}, std::tuple{"mud", 5, 5}}) {
      TXDecalItem* D = Library.AddItem();
      D->Name = Name;
      D->Decal()->SetWidth(Single(W));
      D->Decal()->SetHeight(Single(H));
    }
    // The decal manager gets its space and its library before anything is laid; the benchmarks of
    // single chains lay decals without a call to Generate.
    Map.SetSpacePartition(&Space);
    Map.SetDecalCollection(&Library);
    // These queries hold this, so the world must stay where it was built.
    Sets.SetDecalCollectionQuery([this] { return &Library; });
    Sets.SetDecalManagerQuery([this] { return &Map; });
    Sets.SetGlobalMapGenerator(&Gen);
    // The road and river recipes are read from memory, unlike the other configuration texts, which
    // the generator opens by file name.
    TStringStream Roads(cGsRoads), Rivers(GsRivers(cGsRiverColour));
    Sets.DecalSetList()->LoadFromStream(&Roads);
    Sets.RiverDecalSetList()->LoadFromStream(&Rivers);

    // Images a pixel a cell: rolling heights, one ground, two lakes, two rivers, two forests.
    TBitmap Height(cGsSide, cGsSide), Surface(cGsSide, cGsSide), Depth(cGsSide, cGsSide), River(cGsSide, cGsSide),
      Forest(cGsSide, cGsSide);
    for (Integer Y = 0; Y < cGsSide; ++Y)
      for (Integer X = 0; X < cGsSide; ++X) {
        // Lies between 40 and 160, so it fits a channel before the grey packing: at (0, 0) it is
        // 100 + 0 + 30 = 130.
        Height.SetPixel(X, Y, Integer(100 + 30 * std::sin(X / 41.0) + 30 * std::cos(Y / 29.0)) * 65793);
        Surface.SetPixel(X, Y, GlobalPackColor(60, 160, 60));
        // Two discs, of radius 30 about (120, 380) and 25 about (400, 120). They cover rows 350 to
        // 410 and 95 to 145, clear of both rivers.
        const bool Lake = std::hypot(X - 120, Y - 380) < 30 || std::hypot(X - 400, Y - 120) < 25;
        Depth.SetPixel(X, Y, Lake ? 120 * 65793 : 0);
        // Each river is one pixel per column, the first within rows 150 to 190, the second within
        // 315 to 345. The slopes are at most 20 / 50 = 0.4 and 15 / 40 = 0.375, so neighbouring
        // columns differ by one row at most and the line has no gaps to break the tracing.
        const bool OnRiver = Y == Integer(170 + 20 * std::sin(X / 50.0)) || Y == Integer(330 + 15 * std::cos(X / 40.0));
        // Rivers run from column 11 to 499 and so end short of the image's edges. The white
        // elsewhere must equal BgColor below.
        River.SetPixel(X, Y, OnRiver && X > 10 && X < 500 ? cGsRiverColour : GlobalPackColor(255, 255, 255));
        const bool Wood = std::hypot(X - 300, Y - 420) < 40 || std::hypot(X - 80, Y - 80) < 35;
        Forest.SetPixel(X, Y, Wood ? GlobalPackColor(0, 100, 0) : 0);
      }
    Save(Height, Folder / "data" / "height.bmp");
    Save(Surface, Folder / "data" / "surface.bmp");
    Save(Depth, Folder / "data" / "depth.bmp");
    Save(River, Folder / "data" / "rivers.bmp");
    Save(Forest, Folder / "data" / "forest.bmp");
    ReplaceFileContents(".\\data\\schemes.cfg", cGsSchemes);
    ReplaceFileContents(".\\data\\smooth.cfg", cGsSmooth);
    ReplaceFileContents(".\\data\\towntypes.cfg", cGsTownTypes);
    ReplaceFileContents(".\\data\\forest.cfg", cGsForest);
    ReplaceFileContents(".\\data\\cover.cfg", cGsCover);
    // Two countries, their towns on a jittered grid away from the lakes.
    std::string Countries = "section.begin\n Countries : struct.begin\n";
    // A fixed seed, so a given town count gives the same countries file in each run.
    std::mt19937 Rng(5);
    for (Integer C = 0; C < 2; ++C) {
      Countries += Format("  * : struct.begin\n   PlayerName = Country%d\n   Towns : struct.begin\n", C);
      // The smallest square grid that holds one country's towns: 50 towns are 25 a country and a
      // side of 5, 200 towns give a side of 10, and 2 towns a side of 1.
      const Integer Side = Integer(std::ceil(std::sqrt(Double(ATowns) / 2)));
      // The division drops a remainder, so an odd ATowns would give one town fewer than asked.
      for (Integer T = 0; T < ATowns / 2; ++T) {
        // Cell centres over -240 to 240, in map units about the origin, moved by -4 to 4. With a
        // side of 5 the columns are 96 apart and the first centre is at -240 + 48 = -192.
        const Single X = -240 + 480 * (Single(T % Side) + 0.5f) / Side + Single(Rng() % 9) - 4;
        // The first country takes Z from -240 to -10 and the second from 10 to 240, so they do not
        // overlap. Rows are 46 apart with a side of 5 and 23 with a side of 10; even after two
        // opposite shifts of 4, rows stay 15 apart.
        const Single Z = (C == 0 ? -240 : 10) + 230 * (Single(T / Side) + 0.5f) / Side + Single(Rng() % 9) - 4;
        Countries += Format("    * : struct.begin\n     Name = Town%d_%d\n     TownType = City\n     Position.X = %g\n"
                            "     Position.Z = %g\n    struct.end\n",
                            C, T, Double(X), Double(Z));
      }
      Countries += "   struct.end\n  struct.end\n";
    }
    // Closes the list and the section left open by the loop, and must use the name set in
    // FractionsFileName.
    ReplaceFileContents(".\\data\\countries.cfg", Countries + " struct.end\nsection.end\n");

    Gen.SetSite(std::make_unique<TSite>(this));
    Gen.MapWidth = Gen.MapHeight = cGsSide;
    Gen.MaxHeight = 30;
    Gen.MaxDepth = -5;
    Gen.SmoothPasses = 2;
    Gen.SharpFactor = 0.05f;
    Gen.TileSmoothPasses = 1;
    Gen.HeightDataFileName = ".\\data\\height.bmp";
    Gen.SurfaceFileName = ".\\data\\surface.bmp";
    Gen.DepthDataFileName = ".\\data\\depth.bmp";
    Gen.RiverMapFileName = ".\\data\\rivers.bmp";
    Gen.ForestMapFileName = ".\\data\\forest.bmp";
    Gen.TileCoverFileName = ".\\data\\schemes.cfg";
    Gen.TileSmoothListFileName = ".\\data\\smooth.cfg";
    Gen.TownTypesFileName = ".\\data\\towntypes.cfg";
    Gen.FractionsFileName = ".\\data\\countries.cfg";
    Gen.ForestPatternsFileName = ".\\data\\forest.cfg";
    Gen.GlobalCoverFileName = ".\\data\\cover.cfg";
    Gen.TownRoadName = Gen.VillageRoadName = "Road";
    Gen.ForestPlayerName = "Nature";
    Gen.BridgePlayerName = "Bridges";
    // The colour the river map is painted with, here given a width range of 1 to 9.
    Gen.RiverColors.Add()->Color = cGsRiverColour;
    Gen.RiverColors.GetItem(0)->MinWidth = 1;
    Gen.RiverColors.GetItem(0)->MaxWidth = 9;
    // Equal to the white that the river map has outside the rivers.
    Gen.BgColor = GlobalPackColor(255, 255, 255);
    Gen.GetRiverPoints = true;
    Gen.RiverPointsDistance = 10;
    Gen.RiverDepthFactor = 0.1f;
    Gen.RiverMinPlateauRadius = 1;
    Gen.RiverSmPassesFactor = 0.25f;
    Gen.RoadTerrainMaxAngle = 40;
    Gen.RoadFactor = 2;
    Gen.RoadFailCount = 3;
    Gen.TownFailCount = 5;
    Gen.BridgeCollapseDist = 4;
    Gen.MinBridgeDistance = 20;
    Gen.IsResetHeightField = false;
    Gen.UpdateTerrain = false;
  }
  ~TGsWorld()
  {
    SetNativeProgramFolder(OldProgram);
    std::error_code E;
    std::filesystem::remove_all(Folder, E);
  }
  // Call it after construction and before Generate. It changes flags only, so the images and files
  // are the same as in the full world and the difference in time is that of the later stages.
  void TerrainOnly()
  {
    Gen.IsAddWater = Gen.IsAddRivers = Gen.IsAddTowns = Gen.IsAddRoads = Gen.IsAddPatterns = Gen.IsAddForest = false;
  }
};

void BM_GlobalWorld(benchmark::State& AState)
{
  TGsWorld W(Integer(AState.range(0)));
  // Not set by the constructor, so the full run turns water on itself.
  W.Gen.IsAddWater = true;
  // Why both keys: without a project the chains draw from the manager's own key.
  W.Gen.RandKey = 1;
  W.Sets.RandKey = 1;
  W.Gen.Generate();
  // One condition for each stage that could quietly do nothing: the towns asked for, both painted
  // rivers, at least one road and some forest. If one fails, the timed loop runs no iteration.
  if (W.Gen.AllTowns.Count() < AState.range(0) || W.Gen.Rivers.size() < 2 || W.Gen.Roads.empty() || W.Gen.ForestCount == 0)
    AState.SkipWithError("the stages did not run");
  for (auto _ : AState) {
    // Both keys go back to 1 before each generation, so the iterations start from the same random
    // state and repeat the same work.
    W.Gen.RandKey = 1;
    W.Sets.RandKey = 1;
    W.Gen.Generate();
  }
  // Plain counts, not rates, taken from the last generation: they show how much work the time
  // stands for.
  AState.counters["towns"] = Double(W.Gen.AllTowns.Count());
  AState.counters["roads"] = Double(W.Gen.Roads.size());
  AState.counters["bridges"] = Double(W.Gen.BridgeInfoList.Count());
  AState.counters["decals"] = Double(W.Map.GetCount());
}
BENCHMARK(BM_GlobalWorld)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_GlobalWorldTerrainOnly(benchmark::State& AState)
{
  // The town count matters only to the countries file, and the town stage is off here; 50 gives
  // the same world as GlobalWorld/50.
  TGsWorld W(50);
  W.TerrainOnly();
  W.Gen.RandKey = 1;
  for (auto _ : AState)
    W.Gen.Generate();
}
BENCHMARK(BM_GlobalWorldTerrainOnly)->Unit(benchmark::kMillisecond);

// A river of 2,000 units winding over the map in five rows joined by short bends, a key point
// every 8 units.
void GsRiverCourse(TAffineVectorList& APoints)
{
  APoints.Clear();
  // Rows lie at Z = -200, -120, -40, 40 and 120. Each has 51 points 8 apart, so 400 units, and
  // five rows make the 2,000; the bends come on top.
  for (Integer Row = 0; Row < 5; ++Row) {
    const Single Z = -200 + Single(Row) * 80;
    for (Integer K = 0; K <= 50; ++K) {
      // Odd rows run backwards, so each starts on the side where the one before ended: row 0 ends
      // at X = 200 and row 1 begins there.
      const Single T = Row % 2 == 0 ? Single(K) : Single(50 - K);
      // Y carries the river colour, not a height. A packed 24-bit colour is below 2 to the 24th,
      // so a Single holds it exactly.
      APoints.Add({-200 + 8 * T, Single(cGsRiverColour), Z + 6 * std::sin(T / 4)});
    }
    // Nine points at X = 212 or -212, 12 beyond the row's end, step Z by 8 from Z + 8 to Z + 72;
    // the next row begins at Z + 80. The last row has no bend, which makes 5 x 51 + 4 x 9 = 291
    // points.
    for (Integer K = 1; Row < 4 && K < 10; ++K)
      APoints.Add({Row % 2 == 0 ? 212.0f : -212.0f, Single(cGsRiverColour), Z + Single(K) * 8});
  }
}

void BM_GlobalRiverChain(benchmark::State& AState)
{
  // The smallest world, one town a country, since Generate is never called here: only the decal
  // sets, the library and the sized terrain are needed.
  TGsWorld W(2);
  Integer Decals = 0;
  for (auto _ : AState) {
    // Emptying the map and building the course stay out of the time, so only PutRiverDecals is
    // measured.
    AState.PauseTiming();
    W.Map.Clear();
    // Cleared together with the map's decals, so that the record of laid rivers does not carry
    // over from the iteration before.
    W.Sets.LaidRiverDecals.clear();
    // The same key each time, so that each iteration draws the same random values for its chain.
    W.Sets.RandKey = 7;
    TAffineVectorList Points;
    GsRiverCourse(Points);
    AState.ResumeTiming();
    W.Sets.PutRiverDecals("R", Points, -1, false, false, false, false, false, true);
    Decals = W.Map.GetCount();
  }
  if (Decals < 200)
    AState.SkipWithError("the river was not laid");
  AState.counters["decals"] = Double(Decals);
}
BENCHMARK(BM_GlobalRiverChain)->Unit(benchmark::kMillisecond);

void BM_GlobalRiverDecalsDirectly(benchmark::State& AState)
{
  TGsWorld W(2);
  TAffineVectorList Points;
  GsRiverCourse(Points);
  // Laid once, untimed, only to learn how many decals a river takes; the loop below then adds that
  // number.
  W.Sets.PutRiverDecals("R", Points, -1, false, false, false, false, false, true);
  const Integer Decals = W.Map.GetCount();
  for (auto _ : AState) {
    AState.PauseTiming();
    // Emptied while the clock is stopped, so the removal is not counted as part of the adding.
    W.Map.Clear();
    AState.ResumeTiming();
    for (Integer I = 0; I < Decals; ++I) {
      TXDecal* D = W.Map.AddDecal("road");
      D->SetScaleFactor({1, 1, 0});
      // Spreads the decals over rows of 400, one unit apart: number 450 goes to X = 50 - 200 =
      // -150 and Z = 1.
      D->Position()->SetPoint(Single(I % 400) - 200, 0, Single(I / 400));
      D->SetTexRollAngle(Single(I));
    }
  }
  AState.counters["decals"] = Double(Decals);
}
BENCHMARK(BM_GlobalRiverDecalsDirectly)->Unit(benchmark::kMillisecond);

} // namespace
