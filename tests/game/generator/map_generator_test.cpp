// The random map generator on a bare terrain: its parameter files, random numbers, sizes and cells,
// relief, tiles, tile smoothing and the writing into the terrain and its borders.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "game/generator/map_generator.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_data_lite.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

// CellsResolution = 2 gives the 6 by 6 grid of cells that later tests count on. Size is a starting
// value that Prepare overwrites from the terrain: a map of 256 without a border gets 256.
const char* const cGlobalText = R"(section.begin
   Size = 64
   Sharpness = 0.7
   TileChangeFactor = 0.3
   CellsResolution = 2
   TileSmoothPasses = 1
   PatternPlayerName = Nature
section.end
)";

// The order matters. Tests take flat as item 0 and hilly as item 1, and flat, being first, is also
// the set an unresolved preset entry falls back to. The keys left out of flat, such as
// SmoothFactor, are needed to show what a missing key reads as.
const char* const cLocalText = R"(section.begin
   LocalTerrainParams : struct.begin
      A : struct.begin
         Name = flat
         HillPointsDensity = 0
         MaxHillsHeight = 0
         GlobalMixFactor = 1
         LocalMixFactor = 0
         OffsetRadius = 4
         SmoothLevel = 0.01
         SmoothPasses = 2
      struct.end
      B : struct.begin
         Name = hilly
         HillPointsDensity = 0.01
         MaxHillsHeight = 10
         HillsHeightFactor = 0.7
         GlobalMixFactor = 0.3
         LocalMixFactor = 0.7
         OffsetRadius = 6
         SmoothLevel = 0.05
         SmoothPasses = 3
         MinHeight = 0
         MaxHeight = 5
         CriticalPointsDist = 2
      struct.end
   struct.end
section.end
)";

// The tiles of the four seasons are the same blocks of the fixture's one terrain set.
#define GEN_SEASONS(T) "SummerTileName = " T "\n AutumnTileName = " T "\n WinterTileName = " T "\n SpringTileName = " T "\n"

// The two height zones meet at 2, so a height of 5 can draw only meadow or rock, and snow comes
// from slopes alone. Pattern P carries the old key MaxCount and pattern Q almost nothing, to
// exercise the reading of old and sparse files. Preset Flat has an entry for the map but none for
// the border.
const char* const cCoverText = "section.begin\n ClimaticZones : struct.begin\n Z : struct.begin\n Name = Test\n"
                               " HeightTileZones : struct.begin\n"
                               "  A : struct.begin\n Name = Low\n MinHeight = -1\n MaxHeight = 2\n Tiles : struct.begin\n"
                               "   T : struct.begin\n Frequency = 1\n " GEN_SEASONS("grass") " struct.end\n struct.end\n struct.end\n"
                               "  B : struct.begin\n Name = High\n MinHeight = 2\n MaxHeight = 1000\n Tiles : struct.begin\n"
                               "   T : struct.begin\n Frequency = 1\n " GEN_SEASONS("meadow") " struct.end\n"
                               "   U : struct.begin\n Frequency = 1\n " GEN_SEASONS("rock") " struct.end\n struct.end\n struct.end\n"
                               " struct.end\n"
                               " AngleTileZones : struct.begin\n A : struct.begin\n MinAngle = 20\n MaxAngle = 90\n Probability = 1\n"
                               " " GEN_SEASONS("snow") " struct.end\n struct.end\n"
                               " PatternCovers : struct.begin\n P : struct.begin\n PatternName = hill\n MaxCount = 7\n OnMap = True\n"
                               " OnBorder = True\n Pattern Local Zones : struct.begin\n L : struct.begin\n LocalItemName = hilly\n"
                               " Frequency = 2\n struct.end\n struct.end\n struct.end\n"
                               "  Q : struct.begin\n PatternName = rock\n struct.end\n struct.end\n"
                               " LocalPresets : struct.begin\n"
                               "  A : struct.begin\n Name = Mixed\n Color.Red = 10\n Color.Green = 20\n Color.Blue = 30\n"
                               "  LocalParams : struct.begin\n E : struct.begin\n ItemName = flat\n MapFrequency = 1\n BorderFrequency = 0\n"
                               "  OnMap = True\n OnBorder = False\n struct.end\n F : struct.begin\n ItemName = hilly\n MapFrequency = 1\n"
                               "  BorderFrequency = 1\n OnMap = True\n OnBorder = True\n struct.end\n struct.end\n struct.end\n"
                               "  B : struct.begin\n Name = Flat\n LocalParams : struct.begin\n E : struct.begin\n ItemName = flat\n"
                               "  MapFrequency = 1\n OnMap = True\n struct.end\n struct.end\n struct.end\n"
                               " struct.end\n"
                               " LightPatterns : struct.begin\n Summer : struct.begin\n A : struct.begin\n ID = Day\n Frequency = 1\n"
                               " struct.end\n struct.end\n struct.end\n"
                               " struct.end\n struct.end\nsection.end\n";

// The order of the entries is the chain itself: grass, meadow, rock, snow. Two tiles that are not
// neighbours in it need the ones between them as a transition.
const char* const cSmoothText = "section.begin\n SmoothTiles : struct.begin\n A : struct.begin\n TileName = grass\n struct.end\n"
                                " B : struct.begin\n TileName = meadow\n struct.end\n C : struct.begin\n TileName = rock\n struct.end\n"
                                " D : struct.begin\n TileName = snow\n struct.end\n struct.end\nsection.end\n";

// These values are positions in the terrain set, so they must stay in step with GenTileNames,
// whose order the constructor uses to add the blocks.
enum : Integer { mgGrass, mgMeadow, mgRock, mgSnow };
const char* const GenTileNames[] = {"grass", "meadow", "rock", "snow"};

// A terrain of the fixture's size with its borders, one terrain set of four tiles for every season,
// and a generator that works on them with the fixture's files.
struct TGenWorld
{
  // The generator owns the site, while the site only points back to the world. A TGenWorld must
  // therefore stay at the address where it was built; a copied or moved one would leave the site
  // pointing at the old object.
  class TSite : public TXMapGeneratorSite
  {
  public:
    explicit TSite(TGenWorld* AWorld) : FWorld(AWorld) {}
    TXTerrain* Terrain() override { return &FWorld->Terrain; }
    TXSeasonSet* SeasonSet() override { return &FWorld->Seasons; }

  private:
    TGenWorld* FWorld;
  };

  // Members are destroyed in reverse order, so Gen goes before the terrain and seasons its site
  // hands out, and the blocks go last, after the set that was given their addresses. Keep this
  // order when adding members.
  TXTileBlock Blocks[4];
  TXTerrainSet Set{nullptr, nullptr};
  TXSeasonSet Seasons;
  TXTerrain Terrain{nullptr};
  TXMapGenerator Gen;

  TGenWorld(Integer AWidth, Integer AHeight, Integer ABorder)
  {
    for (Integer I = 0; I < 4; ++I) {
      Blocks[I].TileBlockName = GenTileNames[I];
      Set.AddEntry(&Blocks[I], nullptr);
    }
    for (Byte S = 0; S < 4; ++S)
      Seasons.SetTerrainSet(S, &Set);
    Terrain.SetSize(AWidth, AHeight);
    // A border of 0 switches the borders off and leaves their width alone, which is how the tests
    // ask for a bare map.
    Terrain.Borders()->SetEnabled(ABorder > 0);
    if (ABorder > 0)
      Terrain.Borders()->SetWidth(Single(ABorder));
    Gen.SetSite(std::make_unique<TSite>(this));
    Load(*Gen.GlobalParams(), cGlobalText);
    Load(*Gen.LocalParams(), cLocalText);
    Load(*Gen.ClimaticZones(), cCoverText);
    TStringStream Smooth(cSmoothText);
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and gtest
    // does not allow that in a constructor.
    EXPECT_TRUE(Gen.TileSmoothList()->LoadFromStream(&Smooth));
  }
  template <class T> static void Load(T& AObject, const char* AText)
  {
    TStringStream S(AText);
    EXPECT_TRUE(AObject.LoadFromStream(&S));
  }
  // The calling order of a generate request.
  void Generate(Integer ALow, Integer AHigh, const char* APreset = "Mixed")
  {
    Gen.Prepare();
    Gen.ClimaticZones()->SetCurrentIndex(0);
    // The preset must be chosen after the zone, since making a zone current puts its preset index
    // back to 0.
    Gen.ClimaticZones()->GetCurrent()->TerrainLocalPresetList.SetCurrentName(APreset);
    // The key has to be set before GenerateCellsInfo, which already draws one number for each
    // cell. Seeding later would leave the cells dependent on whatever was drawn before.
    Gen.SetRandomKey(ALow, AHigh);
    Gen.GenerateCellsInfo();
    Gen.Generate(String(), false);
  }
  // The heights and corner tiles of the map and its border pieces (not the tiles' random variants).
  std::vector<Single> TerrainDump() const
  {
    // Heights and tile bytes share one list of Single, which holds each byte value exactly, so two
    // dumps can be compared with == and no tolerance. Maps of different sizes give lists of
    // different lengths and compare unequal.
    std::vector<Single> Dump;
    const auto Grid = [&](const auto& G) {
      for (Integer X = 0; X <= G.Width(); ++X)
        for (Integer Y = 0; Y <= G.Height(); ++Y) {
          Dump.push_back(G.GetVertexHeight(X, Y));
          for (const Byte T : G.GetCellTiles(X, Y).Tiles)
            Dump.push_back(T);
        }
    };
    Grid(*Terrain.TerrainData());
    for (Integer R = 0; R < cBorderRegionCount; ++R)
      Grid(*Terrain.Borders()->Region(R));
    return Dump;
  }
};

template <class T> String GenSaved(const T& AObject)
{
  TMemoryStream M;
  AObject.SaveToStream(&M);
  // The length is passed explicitly because the stream's memory is not known to end in a zero.
  return String(reinterpret_cast<const char*>(M.Memory()), size_t(M.Size()));
}

} // namespace

// ---- parameter files

TEST(TXGeneratorParams, TheThreeFilesRoundTripWithEveryField)
{
  TGenWorld W(32, 32, 0);
  TXMapGenerator Fresh;
  const String Global = GenSaved(*W.Gen.GlobalParams()), Local = GenSaved(*W.Gen.LocalParams()),
               Cover = GenSaved(*W.Gen.ClimaticZones());
  // Each file goes from text to object to text and once more through a fresh generator, and the
  // two saved texts must match. A value lost in the very first load would be missing from both
  // texts, so a few values are also checked directly below.
  TGenWorld::Load(*Fresh.GlobalParams(), Global.c_str());
  TGenWorld::Load(*Fresh.LocalParams(), Local.c_str());
  TGenWorld::Load(*Fresh.ClimaticZones(), Cover.c_str());
  EXPECT_EQ(GenSaved(*Fresh.GlobalParams()), Global);
  EXPECT_EQ(GenSaved(*Fresh.LocalParams()), Local);
  EXPECT_EQ(GenSaved(*Fresh.ClimaticZones()), Cover);
  const TXClimaticZoneItem* Zone = Fresh.ClimaticZones()->GetItem(0);
  ASSERT_NE(Zone, nullptr);
  const TXTerrainLocalPreset* Mixed = Zone->TerrainLocalPresetList.GetItem(0);
  EXPECT_EQ(Mixed->Red, 10);
  EXPECT_EQ(Mixed->Blue, 30);
  // List 0 belongs to Summer, the one season the cover text fills.
  EXPECT_EQ(Zone->LightPatterns[0].GetItem(0)->ID, "Day");
  EXPECT_EQ(Fresh.LocalParams()->GetItem(1)->CriticalPointsDist, 2.0f);
  EXPECT_EQ(Fresh.LocalParams()->GetItem(0)->SmoothFactor, 1.0f) << "a missing SmoothFactor keeps the constructor's";
}

TEST(TXGeneratorParams, OldLimitsMissingKeysAndSectionsReadAsTheFormSays)
{
  TGenWorld W(32, 32, 0);
  const TXClimaticZoneItem* Zone = W.Gen.ClimaticZones()->GetItem(0);
  const TXPatternCover* Old = Zone->PatternCoverList.GetItem(0);
  // The single old limit MaxCount = 7 fills both the map and the border limit. Saving then writes
  // the new keys and drops the old one, so an old file changes form on its first save.
  EXPECT_EQ(Old->MaxMapCount, 7);
  EXPECT_EQ(Old->MaxBorderCount, 7);
  TQVRParserEx Saved;
  TQVRParserStruct* S = Saved.AddSection();
  Old->SaveToStruct(S);
  EXPECT_EQ(S->FindKey("MaxCount"), nullptr);
  EXPECT_EQ(S->GetIntValue("MaxMapCount"), 7);
  // Pattern Q names only its pattern. Missing keys do not share one default: OnMap becomes false,
  // while RandomAngle stays true and the name gets a standard text. Changing any of these alters
  // how existing files load.
  const TXPatternCover* Bare = Zone->PatternCoverList.GetItem(1);
  EXPECT_FALSE(Bare->OnMap) << "a missing OnMap reads false";
  EXPECT_TRUE(Bare->RandomAngle);
  EXPECT_EQ(Bare->Name, "Pattern Item");
  EXPECT_FALSE(Zone->TerrainLocalPresetList.GetItem(1)->GetItem(0)->OnBorder);

  // Two sections: the second wins, and a missing CellsResolution reads 0.
  TXGlobalParams& P = *W.Gen.GlobalParams();
  // CellsResolution = 9 stands only in the first section. It ends as 0, not 9, because reading the
  // second section resets the keys it lacks instead of keeping the earlier values.
  TGenWorld::Load(P, "section.begin\n CellsResolution = 9\n Sharpness = 0.5\nsection.end\nsection.begin\n Sharpness = 0.25\nsection.end\n");
  EXPECT_EQ(P.CellsResolution, 0);
  EXPECT_EQ(P.Sharpness, 0.25f);
  // The section is never closed, and this must be reported as a failed load.
  TStringStream Broken("section.begin\n Size = 3\n");
  EXPECT_FALSE(P.LoadFromStream(&Broken));
}

TEST(TXGeneratorParams, PresetsAreChosenByIndexAndNameAndDeletedFromTheLast)
{
  TGenWorld W(32, 32, 0);
  TXClimaticZonesCollection& Zones = *W.Gen.ClimaticZones();
  TXTerrainLocalPresetList& Presets = Zones.GetItem(0)->TerrainLocalPresetList;
  // Starts away from 0 so that the reset by SetCurrentIndex can be seen.
  Presets.CurrentIndex = 1;
  Zones.SetCurrentIndex(0);
  EXPECT_EQ(Presets.CurrentIndex, 0) << "a zone made current starts at its first preset";
  // Names match without regard to case. A name that is not found, as with "none" below, leaves the
  // current index as it was.
  Presets.SetCurrentName("FLAT");
  EXPECT_EQ(Presets.CurrentName(), "Flat");
  Presets.SetCurrentName("none");
  EXPECT_EQ(Presets.CurrentIndex, 1);
  // There is one zone, so index 4 is accepted but has no item behind it; callers of GetCurrent
  // must be ready for null.
  Zones.SetCurrentIndex(4);
  EXPECT_EQ(Zones.GetCurrent(), nullptr);
  Presets.AddTerrainLocalPreset()->Name = "Flat";
  // The list is now Mixed, Flat, Flat, and the red value of 99 marks the newer Flat. After the
  // deletion, item 1 with red 0 proves that the older one survived and that only one was removed.
  Presets.GetItem(2)->Red = 99;
  Presets.DeleteByName("flat");
  ASSERT_EQ(Presets.Count(), 2);
  EXPECT_EQ(Presets.GetItem(1)->Red, 0) << "the last preset of the name goes";
}

// ---- random numbers

TEST(TXMapGenerator, RandomNumbersFollowTheirRecurrence)
{
  TXMapGenerator Gen;
  Gen.SetRandomKey(0, 0);
  // Each step is state = state * 64525 + 1013904223 modulo 2^32, and the result is the state
  // divided by 2^32. From key 0 the first state is 1013904223, which gives 0.23606797.
  for (const Single Expected : {0.23606797f, 0.52201575f, 0.30311424f})
    EXPECT_FLOAT_EQ(Gen.RandomFloat(), Expected);
  Gen.SetRandomKey(5, 1);
  Gen.RandomFloat();
  // 1013904223 + 5 * 64525 = 1014226848. The high part of the key, 1, does not show, because the
  // state is reduced modulo 2^32.
  EXPECT_EQ(Gen.RandomState, 1014226848);

  // The 128 highest states give exactly 1.0: reach each through the inverse of the multiplier.
  uint32_t Inverse = 1;
  // Newton's iteration for an inverse modulo 2^32. An odd multiplier has at least one low bit
  // right at the start and each step doubles the right bits: 1, 2, 4, 8, 16, 32, hence five steps.
  for (int I = 0; I < 5; ++I)
    Inverse *= 2 - 64525u * Inverse;
  ASSERT_EQ(uint32_t(64525u * Inverse), 1u);
  const auto Before = [&](uint32_t AState) { return Int64(uint32_t((AState - 1013904223u) * Inverse)); };
  // Single has steps of 2^-24 just below 1, which is 256 states, so states from 2^32 - 128 =
  // 4294967168 upwards round to 1.0. The loop starts one state lower to pin the boundary and ends
  // when the unsigned counter wraps to 0.
  for (uint32_t State = 4294967167u; State != 0; ++State) {
    Gen.RandomState = Before(State);
    const Single V = Gen.RandomFloat();
    ASSERT_EQ(Gen.RandomState, Int64(State));
    EXPECT_EQ(V == 1.0f, State >= 4294967168u) << State;
  }
  Gen.RandomState = Before(4294967295u);
  // With a draw of exactly 1.0, RandomInt(10) reaches 10. Anything used as an array index must
  // therefore come from RandomIndex, which is held to 9 for the same state.
  EXPECT_EQ(Gen.RandomInt(10), 10);
  Gen.RandomState = Before(4294967295u);
  EXPECT_EQ(Gen.RandomIndex(10), 9) << "an index into 10 entries stays below 10";
  Gen.SetRandomKey(3, 0);
  for (int I = 0; I < 200; ++I) {
    // The draws lie on a grid of thousandths that starts at -2.5, so shifting by 2.5 and scaling
    // by 1000 must give nearly whole numbers; the tolerance covers Single rounding.
    const Single S = Gen.RandomSym(2.5f);
    EXPECT_LE(std::fabs(S), 2.5f);
    EXPECT_NEAR(std::nearbyint((S + 2.5f) * 1000), (S + 2.5f) * 1000, 0.01);
  }
}

// ---- sizes and cells

TEST(TXMapGenerator, SizesAndCellsFollowTheTerrainAndItsBorders)
{
  struct TCase
  {
    Integer Border, Size, GenWidth, Margin, First, Last;
    std::vector<std::pair<Integer, Integer>> Cells;   // sample x -> cell x (R = 5)
  };
  // Without a border the map takes cells 5 to 9, each 256 / 5 = 51.2 samples wide, so sample 51 is
  // in cell 5 and 52 in cell 6. With a border of 32 the area is 256 + 2 * 32 = 320 and Size the
  // next power of two, 512. Samples 0 to 31 spread over cells 0 to 4, the map starts at 32 and the
  // far border at 288. Samples past the end stay in the last cell.
  const TCase Cases[] = {
      {0, 256, 256, 1, 5, 9, {{0, 5}, {51, 5}, {52, 6}, {255, 9}, {256, 9}}},
      {32, 512, 320, 3, 0, 14, {{0, 0}, {31, 4}, {32, 5}, {33, 5}, {288, 10}, {289, 10}, {320, 14}, {330, 14}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Border);
    TGenWorld W(256, 256, C.Border);
    W.Gen.GlobalParams()->CellsResolution = 5;
    // The resolution must be set before Prepare, which derives the cell range from it.
    W.Gen.Prepare();
    EXPECT_EQ(W.Gen.GlobalParams()->Size, C.Size);
    EXPECT_EQ(W.Gen.GenWidth, C.GenWidth);
    EXPECT_EQ(W.Gen.Margin, C.Margin);
    EXPECT_EQ(W.Gen.GlobalParams()->FirstCell, C.First);
    EXPECT_EQ(W.Gen.GlobalParams()->LastCell, C.Last);
    for (const auto& [Sample, Cell] : C.Cells) {
      EXPECT_EQ(W.Gen.MapToCell(Sample, 0).X, Cell) << "sample " << Sample;
      EXPECT_EQ(W.Gen.MapToCell(0, Sample).Y, Cell) << "sample " << Sample;
    }
  }
  // Without CellsResolution the cells are one.
  TGenWorld W(64, 64, 0);
  W.Gen.GlobalParams()->CellsResolution = 0;
  W.Gen.Prepare();
  // With one cell for each third of the grid, cell 1 is the map's, between the two border cells.
  EXPECT_EQ(W.Gen.MapToCell(63, 63).X, 1);

  // Without a terrain nothing is sized: freed grids stay freed.
  TXMapGenerator Alone;
  Alone.FreeGrids();
  Alone.ComputeSize();
  EXPECT_EQ(Alone.Heights.Side, 0);
  EXPECT_EQ(Alone.Tiles.Side, 0);
}

TEST(TXMapGenerator, CellsInfoDrawsForEveryCellAndFallsBackToTheFirstSet)
{
  TGenWorld W(64, 64, 8);
  TXMapGenerator& Gen = W.Gen;
  Gen.Prepare();
  Gen.ClimaticZones()->SetCurrentIndex(0);
  TXTerrainLocalPreset* Mixed = Gen.ClimaticZones()->GetCurrent()->TerrainLocalPresetList.GetCurrent();
  const Integer R = 2;
  // Zero sums still draw 9 R^2 numbers.
  for (const auto& E : *Mixed)
    E->MapFrequency = E->BorderFrequency = 0;
  Gen.SetRandomKey(11, 0);
  Gen.GenerateCellsInfo();
  // A second generator without a terrain serves as a counter: after the same key and 9 * 2 * 2 =
  // 36 draws it must be in the same state. The fixed number of draws keeps the random sequence
  // after the cells independent of the frequencies.
  TXMapGenerator Count;
  Count.SetRandomKey(11, 0);
  for (Integer I = 0; I < 9 * R * R; ++I)
    Count.RandomFloat();
  EXPECT_EQ(Gen.RandomState, Count.RandomState);
  // Only the hilly set on the map; the flat set, whose entry names no set, on the border.
  TXTerrainLocalParamsItem* Flat = Gen.LocalParams()->GetItem(0);
  TXTerrainLocalParamsItem* Hilly = Gen.LocalParams()->GetItem(1);
  Mixed->GetItem(0)->OnMap = false;
  Mixed->GetItem(1)->MapFrequency = 1;
  Mixed->GetItem(1)->BorderFrequency = 1;
  Mixed->GetItem(1)->OnBorder = true;
  Mixed->GetItem(1)->LocalItem = nullptr;
  Gen.FillCellParams();
  // Fills the border cells too, because GenerateCellsInfo leaves a cell untouched when no entry
  // applies to it, and the checks below need a known value there.
  for (Integer X = 0; X < 3 * R; ++X)
    for (Integer Y = 0; Y < 3 * R; ++Y)
      Gen.SetCellItem(X, Y, Hilly);
  Mixed->GetItem(1)->LocalItem = Hilly;
  Mixed->GetItem(1)->OnBorder = false;
  Gen.GenerateCellsInfo();
  for (Integer X = 0; X < 3 * R; ++X)
    for (Integer Y = 0; Y < 3 * R; ++Y)
      EXPECT_EQ(Gen.CellItem(X, Y), Hilly) << X << "," << Y;
  // Clearing the pointer stands for a name that was not found. GenerateCellsInfo uses LocalItem as
  // it is and does not look the name up again.
  Mixed->GetItem(1)->LocalItem = nullptr;
  Gen.GenerateCellsInfo();
  // Of the 6 cells a side, 2 and 3 are the map's, so (2, 2) is a map cell that was redrawn and (0,
  // 0) a border cell that was not.
  EXPECT_EQ(Gen.CellItem(R, R), Flat) << "an unresolved entry gives the first set";
  EXPECT_EQ(Gen.CellItem(0, 0), Hilly) << "border cells without a border entry keep theirs";
}

// ---- relief

TEST(TXMapGenerator, TheBaseReliefCornersLieWithinTheAmplitudeInThousandths)
{
  TGenWorld W(64, 64, 0);
  W.Gen.Prepare();
  const Integer S = W.Gen.GlobalParams()->Size;
  for (Integer Key = 0; Key < 20; ++Key) {
    W.Gen.SetRandomKey(Key, 0);
    W.Gen.BaseReliefStage();
    // The grid runs from 0 to S inclusive, so its far corners are at S and not at S - 1.
    for (const Single V : {W.Gen.BaseRelief(0, 0), W.Gen.BaseRelief(0, S), W.Gen.BaseRelief(S, 0), W.Gen.BaseRelief(S, S)}) {
      EXPECT_LE(std::fabs(V), 5.0f);
      EXPECT_NEAR(V * 1000, std::nearbyint(V * 1000), 0.01);
    }
  }
}

TEST(TXMapGenerator, DisplacementsAreDrawnForEverySampleOfTheWarpedArea)
{
  // 56 + 2 x 4 is a power of two: the area (GenWidth + Margin) reaches Size + 3 samples a side.
  const struct { Integer Width, Border; } Cases[] = {{64, 0}, {56, 4}, {50, 4}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Border);
    TGenWorld W(C.Width, C.Width, C.Border);
    W.Gen.Prepare();
    // Margin is 1 without a border and 3 with one, so the three cases give 64 + 1 = 65, 64 + 3 =
    // 67 and 58 + 3 = 61 samples a side.
    const Integer Side = W.Gen.GenWidth + W.Gen.Margin;
    W.Gen.SetRandomKey(9, 0);
    W.Gen.DisplacementStage();
    const Int64 After = W.Gen.RandomState;
    W.Gen.SetRandomKey(9, 0);
    // Each sample takes two numbers, for example 2 * 65 * 65 = 8450 in the first case. Equal
    // states show that none was skipped, which would shift the later stages of a generation.
    for (Integer I = 0; I < 2 * Side * Side; ++I)
      W.Gen.RandomFloat();
    EXPECT_EQ(After, W.Gen.RandomState) << Side << " samples a side";
  }
}

TEST(TXMapGenerator, HillPointsMergeWithinOneSetOnlyAndTheFieldMatchesThePlainSearch)
{
  TGenWorld W(64, 64, 0);
  TXMapGenerator& Gen = W.Gen;
  Gen.Prepare();
  TXTerrainLocalParamsItem* Flat = Gen.LocalParams()->GetItem(0);
  TXTerrainLocalParamsItem* Hilly = Gen.LocalParams()->GetItem(1);
  // Both sets get the same distance of 4, so a pair 3 apart is close enough in either, and only
  // the difference of sets can keep it from merging.
  Hilly->CriticalPointsDist = 4;
  Flat->CriticalPointsDist = 4;
  for (Integer X = 0; X < 6; ++X)
    for (Integer Y = 0; Y < 6; ++Y)
      Gen.SetCellItem(X, Y, Hilly);
  Gen.SetCellItem(3, 2, Flat);   // samples 32..63 along x, 0..31 along y
  // Two pairs 3 apart: one inside the hilly cells, one across the cells of two sets.
  Gen.HillPoints = {{10, 40, 0}, {13, 40, 0}, {30, 10, 0}, {33, 10, 0}};
  // The points at x 10 and 13 lie in one hilly cell and merge into their midpoint, 11.5. Those at
  // 30 and 33 fall on both sides of the cell edge at 32, one hilly and one flat, so both stay.
  Gen.MergeHillPoints();
  ASSERT_EQ(Gen.HillPoints.size(), 3u);
  EXPECT_EQ(Gen.HillPoints[0][0], 11.5f);
  EXPECT_EQ(Gen.HillPoints[1][0], 30.0f);
  EXPECT_EQ(Gen.HillPoints[2][0], 33.0f);

  // The bucketed field is the plain search's, ties included (points on whole samples, repeated).
  Gen.SetRandomKey(5, 0);
  Gen.HillPoints.clear();
  for (Integer I = 0; I < 120; ++I) {
    // Halving and doubling makes y even, so more samples lie at equal distance from several points
    // and the tie rule is put to use.
    const Single X = Single(Gen.RandomInt(64)), Y = Single(Gen.RandomInt(64) / 2 * 2);
    Gen.HillPoints.push_back({X, Y, Gen.RandomFloat()});
    // A second point at the same place with a different third value makes the result depend on
    // which of the two wins, so both searches must break ties alike.
    if (I % 10 == 0)
      Gen.HillPoints.push_back({X, Y, 0.5f});
  }
  Gen.HillFieldStage();
  // This has to be a copy, because HillFieldBrute writes into the same HillField. The comparison
  // is exact, without a tolerance.
  const std::vector<Single> Fast = Gen.HillField.Data;
  Gen.HillFieldBrute();
  EXPECT_EQ(Fast, Gen.HillField.Data);
}

TEST(TXMapGenerator, GenerationsRepeatForAKeyGiveFiniteHeightsAndDifferForAnother)
{
  TGenWorld A(48, 40, 6), B(48, 40, 6), C(48, 40, 6);
  A.Generate(7, 0);
  B.Generate(7, 0);
  C.Generate(8, 0);
  EXPECT_TRUE(A.TerrainDump() == B.TerrainDump());
  EXPECT_FALSE(A.TerrainDump() == C.TerrainDump());
  EXPECT_TRUE(A.Gen.Heights.Empty()) << "Generate frees its grids";
  // A generator that keeps the storage of its last grids, from another key and from a larger map
  // (a first draw over the stale values would show), builds the same map again.
  C.Generate(7, 0);
  EXPECT_TRUE(A.TerrainDump() == C.TerrainDump()) << "after another key";
  TGenWorld D(48, 40, 6);
  // Both worlds go through the same resizing, but only C generates at the larger size. Any
  // difference in the final maps can then come only from grid storage C kept.
  for (TGenWorld* W : {&C, &D}) {
    W->Terrain.SetSize(80, 72);
    if (W == &C)
      W->Generate(7, 0);
    W->Terrain.SetSize(48, 40);
    W->Generate(7, 0);
  }
  EXPECT_TRUE(D.TerrainDump() == C.TerrainDump()) << "after a larger map";
  // The flat preset: a set without hill points and an empty height range.
  TGenWorld Flat(48, 40, 0);
  Flat.Generate(3, 0, "Flat");
  std::set<Integer> Tiles;
  const TXTerrainData& Data = *Flat.Terrain.TerrainData();
  // The bound is inclusive because a map of 48 by 40 cells has 49 by 41 vertices. A division by
  // the empty height range would show here as an infinite or undefined height.
  for (Integer X = 0; X <= 48; ++X)
    for (Integer Y = 0; Y <= 40; ++Y)
      ASSERT_TRUE(std::isfinite(Data.GetVertexHeight(X, Y))) << X << "," << Y;
  const TXTerrainData& Mixed = *A.Terrain.TerrainData();
  Single Low = 1e9f, High = -1e9f;
  for (Integer X = 0; X <= 48; ++X)
    for (Integer Y = 0; Y <= 40; ++Y) {
      Low = std::min(Low, Mixed.GetVertexHeight(X, Y));
      High = std::max(High, Mixed.GetVertexHeight(X, Y));
      // There is one cell fewer than vertices along each axis, so the last row and column have a
      // height but no cell to read.
      if (X < 48 && Y < 40)
        Tiles.insert(Mixed.GetCellTiles(X, Y).Tiles[0]);
    }
  EXPECT_GT(High - Low, 1.0f) << "hills and valleys";
  EXPECT_GE(Tiles.size(), 2u);
}

// ---- tiles

TEST(TXMapGenerator, TileLevelsKeepOrRedrawByTheChangeFactorAndMatchZonesStrictly)
{
  TGenWorld W(16, 16, 0);
  TXMapGenerator& Gen = W.Gen;
  Gen.Prepare();
  Gen.ClimaticZones()->SetCurrentIndex(0);
  // The stages are called one by one here, without Generate, so the references and MinHeight are
  // prepared by hand.
  Gen.ClimaticZones()->ResolveReferences();
  Gen.MinHeight = 0;
  // Height 5 everywhere: only the High zone (2..1000) matches.
  std::fill(Gen.Heights.Data.begin(), Gen.Heights.Data.end(), 5.0f);
  for (const Single Factor : {1.0f, 0.0f}) {
    Gen.GlobalParams()->TileChangeFactor = Factor;
    // The starting values tell three outcomes apart: snow is a tile kept from the parent level,
    // meadow or rock a fresh draw from the High zone, and grass a sample that was not written at
    // all.
    std::fill(Gen.PrevTiles.Data.begin(), Gen.PrevTiles.Data.end(), Byte(mgSnow));
    std::fill(Gen.Tiles.Data.begin(), Gen.Tiles.Data.end(), Byte(mgGrass));
    Gen.RefineTiles(8, 4);
    std::set<Integer> Seen;
    for (Integer X = 0; X < 12; ++X)
      for (Integer Y = 0; Y < 12; ++Y)
        Seen.insert(Gen.Tiles(X, Y));
    if (Factor == 1.0f)
      EXPECT_EQ(Seen, (std::set<Integer>{mgMeadow, mgRock})) << "every block redrawn";
    else
      EXPECT_EQ(Seen, (std::set<Integer>{mgSnow})) << "every parent tile kept";
  }
  // A zone from 0 never takes the lowest samples; one from -1 does.
  std::fill(Gen.Heights.Data.begin(), Gen.Heights.Data.end(), 0.0f);
  TXHeightTileZoneItem* Low = Gen.ClimaticZones()->GetCurrent()->HeightTileZonesCollection.GetItem(0);
  // At height 0 a zone from 0 to 2 fails because its lower bound is exclusive, and with no zone
  // matching the snow stays. From -1 the same height lies inside the zone and gives grass.
  for (const auto& [From, Tile] : {std::pair{0.0f, Integer(mgSnow)}, std::pair{-1.0f, Integer(mgGrass)}}) {
    Low->MinHeight = From;
    std::fill(Gen.PrevTiles.Data.begin(), Gen.PrevTiles.Data.end(), Byte(mgSnow));
    Gen.FirstTileLevel();
    EXPECT_EQ(Gen.PrevTiles(3, 3), Tile) << From;
  }
  // Slopes on an angle zone's bounds do not match it (20..90).
  std::fill(Gen.Tiles.Data.begin(), Gen.Tiles.Data.end(), Byte(mgGrass));
  // Both bounds are exclusive: 20 and 90 fail and 20.5 passes. The zone's probability of 1 takes
  // chance out of the matching case.
  Gen.Slopes(1, 1) = 20;
  Gen.Slopes(2, 2) = 20.5f;
  Gen.Slopes(3, 3) = 90;
  Gen.SlopeTiles();
  EXPECT_EQ(Gen.Tiles(1, 1), mgGrass);
  EXPECT_EQ(Gen.Tiles(2, 2), mgSnow);
  EXPECT_EQ(Gen.Tiles(3, 3), mgGrass);
}

// ---- smoothing

TEST(TXTileSmoothList, ChainsMoveTheLaterTileOneStepAndTheCloserRuleDecides)
{
  TGenWorld W(16, 16, 0);
  const TXTileSmoothList& L = *W.Gen.TileSmoothList();
  struct TCase
  {
    Integer A, B, NewA, NewB;
  };
  // The tile later in the chain becomes the entry right after the earlier one, whichever side it
  // is on: grass (0) with snow (3) turns the snow into meadow (1), and meadow with snow turns it
  // into rock. Neighbours in the chain stay, and -1 means no change.
  const TCase Cases[] = {
      {mgGrass, mgSnow, -1, mgMeadow}, {mgSnow, mgGrass, mgMeadow, -1}, {mgMeadow, mgSnow, -1, mgRock},
      {mgGrass, mgMeadow, -1, -1},    {mgRock, mgSnow, -1, -1},
  };
  for (const TCase& C : Cases) {
    const TXTileSmoothList::TPair P = L.ResolvePair(C.A, C.B);
    EXPECT_EQ(P.A, C.NewA) << C.A << "," << C.B;
    EXPECT_EQ(P.B, C.NewB) << C.A << "," << C.B;
  }
  // A second rule that holds grass and snow closer (rock between them) decides; a name missing in
  // the terrain set resolves to -1 and is never written.
  TXTileSmoothList Two;
  Two.SeasonSet = [&] { return &W.Seasons; };
  TStringStream Rules(String(cSmoothText) +
                      "section.begin\n SmoothTiles : struct.begin\n A : struct.begin\n TileName = grass\n struct.end\n"
                      " B : struct.begin\n TileName = rock\n struct.end\n C : struct.begin\n TileName = snow\n struct.end\n"
                      " struct.end\nsection.end\nsection.begin\n SmoothTiles : struct.begin\n A : struct.begin\n TileName = rock\n"
                      " struct.end\n B : struct.begin\n TileName = lava\n struct.end\n C : struct.begin\n TileName = meadow\n"
                      " struct.end\n struct.end\nsection.end\n");
  ASSERT_TRUE(Two.LoadFromStream(&Rules));
  // The first rule holds grass and snow three steps apart, the second only two, so the second
  // decides and the snow becomes rock instead of meadow.
  EXPECT_EQ(Two.ResolvePair(mgGrass, mgSnow).B, mgRock);
  EXPECT_EQ(Two.GetItem(2)->Chain[1].TileIndex, -1);
  EXPECT_EQ(Two.ResolvePair(mgRock, mgMeadow).B, -1) << "the chain's next entry is not in the set";

  // A pass over a row: grass beside snow grows a meadow-rock transition.
  std::vector<Byte> Grid(size_t(5) * 5, Byte(mgGrass));
  TXTileGridRef Ref{Grid.data(), 5};
  for (Integer Y = 0; Y < 5; ++Y)
    for (Integer X = 2; X < 5; ++X)
      Ref.At(X, Y) = mgSnow;
  // The row starts as grass, grass, snow, snow, snow. The snow at 2 becomes meadow beside grass,
  // the snow at 3 becomes rock beside that meadow, and rock beside the snow at 4 is already a
  // neighbour, so the change ends there.
  L.SmoothPass(0, 0, 4, 4, Ref, 2);
  EXPECT_EQ(Ref.At(1, 0), mgGrass);
  EXPECT_EQ(Ref.At(2, 0), mgMeadow);
  EXPECT_EQ(Ref.At(3, 0), mgRock);
  EXPECT_EQ(Ref.At(4, 0), mgSnow);
}

// ---- the terrain

TEST(TXMapGenerator, HeightsAndCornerTilesGoIntoTheMapAndTheEightBorderPieces)
{
  // Width, height and border all differ, so swapped axes or a wrong offset cannot give the right
  // values by chance.
  const Integer Wt = 8, Ht = 6, Bw = 4;
  TGenWorld W(Wt, Ht, Bw);
  TXMapGenerator& Gen = W.Gen;
  Gen.Prepare();
  // While y stays below 100 the value names its sample: 503 is x 5, y 3. A failed check thus shows
  // directly which sample was read.
  const auto HeightAt = [](Integer X, Integer Y) { return Single(X * 100 + Y); };
  const auto TileAt = [](Integer X, Integer Y) { return Byte((X * 7 + Y * 3) % 251); };
  for (Integer X = 0; X < Gen.Heights.Side; ++X)
    for (Integer Y = 0; Y < Gen.Heights.Side; ++Y) {
      Gen.Heights(X, Y) = HeightAt(X, Y);
      Gen.Tiles(X, Y) = TileAt(X, Y);
    }
  Gen.WriteToTerrain();
  const TXTerrainData& Map = *W.Terrain.TerrainData();
  // Heights are flipped in y on their way into the map: sample row Bw + 1 lands in the last vertex
  // row, Ht.
  for (Integer X = 0; X <= Wt; ++X)
    for (Integer Y = 0; Y <= Ht; ++Y)
      ASSERT_EQ(Map.GetVertexHeight(X, Ht - Y), HeightAt(X + Bw + 1, Y + Bw + 1)) << X << "," << Y;
  // Unlike the heights, tiles are not flipped and start at sample Bw, without the extra 1. Cell
  // (0, 0) takes samples (4, 4), (4, 5), (5, 4) and (5, 5) for its corners 0 to 3, as Q / 2 steps
  // x and Q % 2 steps y.
  for (Integer X = 0; X < Wt; ++X)
    for (Integer Y = 0; Y < Ht; ++Y)
      for (Integer Q = 0; Q < 4; ++Q)
        ASSERT_EQ(Map.GetCellTiles(X, Y).Tiles[Q], TileAt(Bw + X + Q / 2, Bw + Y + Q % 2)) << X << "," << Y << " " << Q;
  // The table of pieces: x range, y range and the first sample of each.
  struct TPiece
  {
    TXBorderRegion Region;
    Integer XCount, YCount, X0, Y0;
  };
  // Pieces share no height samples with their neighbours. Along x they take 0 to 4, 5 to 13 and 14
  // to 18, which is 19 samples, the GenWidth of 16 plus the Margin of 3.
  const TPiece Pieces[] = {
      {brLT, Bw, Bw, 0, 0},           {brMT, Wt, Bw, Bw + 1, 0},           {brRT, Bw, Bw, Wt + Bw + 2, 0},
      {brLM, Bw, Ht, 0, Bw + 1},      {brRM, Bw, Ht, Wt + Bw + 2, Bw + 1}, {brLB, Bw, Bw, 0, Ht + Bw + 2},
      {brMB, Wt, Bw, Bw + 1, Ht + Bw + 2}, {brRB, Bw, Bw, Wt + Bw + 2, Ht + Bw + 2},
  };
  for (const TPiece& P : Pieces) {
    SCOPED_TRACE(BorderRegionNames[P.Region]);
    const TXTerrainDataLite& Piece = *W.Terrain.Borders()->Region(P.Region);
    // A border piece stores its axes swapped: the sample's y is its first coordinate and x its
    // second.
    for (Integer X = 0; X <= P.XCount; ++X)
      for (Integer Y = 0; Y <= P.YCount; ++Y)
        ASSERT_EQ(Piece.GetVertexHeight(Y, X), HeightAt(P.X0 + X, P.Y0 + Y)) << X << "," << Y;
  }
  // Quarter (i, j) of the whole area goes to piece cell (band end - 1 - j div 2, i div 2 - band
  // start), corner (i mod 2) + 2 (1 - j mod 2), with the tile of its nearest vertex.
  const auto BandOf = [&](Integer A, Integer Extent) { return A < Bw ? 0 : A < Bw + Extent ? 1 : 2; };
  // The first index is the band along x, the second along y. The middle entry only fills the
  // table; the loop skips the map itself before looking it up.
  const TXBorderRegion ByBands[3][3] = {{brLT, brLM, brLB}, {brMT, brLT, brMB}, {brRT, brRM, brRB}};
  const Integer Start[3] = {0, Bw, Bw + Wt}, End[3] = {Bw, Bw + Ht, 2 * Bw + Ht};
  Integer Checked = 0;
  for (Integer I = 0; I < 4 * Bw + 2 * Wt; ++I)
    for (Integer J = 0; J < 4 * Bw + 2 * Ht; ++J) {
      const Integer BX = BandOf(I / 2, Wt), BY = BandOf(J / 2, Ht);
      if (BX == 1 && BY == 1)
        continue;
      const TXTerrainDataLite& Piece = *W.Terrain.Borders()->Region(ByBands[BX][BY]);
      // For quarter (0, 0) this is cell (3, 0), corner 2, with the tile of vertex (0, 0). Quarter
      // (1, 1) is in the same cell at corner 1 and takes vertex (1, 1).
      const TXTileRecord R = Piece.GetCellTiles(End[BY] - 1 - J / 2, I / 2 - Start[BX]);
      ASSERT_EQ(R.Tiles[(I % 2) + 2 * (1 - J % 2)], TileAt((I + 1) / 2, (J + 1) / 2)) << I << "," << J;
      ++Checked;
    }
  // Four quarters for each border cell: 4 * (16 * 14 - 8 * 6) = 704. The count guards against a
  // band error that would silently skip quarters.
  EXPECT_EQ(Checked, 4 * ((2 * Bw + Wt) * (2 * Bw + Ht) - Wt * Ht));
}

TEST(TXMapGenerator, SmoothTerrainAfterAGenerationAveragesWithoutGrids)
{
  TGenWorld W(16, 16, 0);
  W.Generate(2, 0);
  ASSERT_TRUE(W.Gen.SmoothMask.Empty());
  TXTerrainData& Data = *W.Terrain.TerrainData();
  // The generated relief is wiped so that one peak of 5 is the only source of height. Smoothing
  // must lower it and raise its neighbour, while a vertex four steps away stays exactly 0.
  Data.FillHeights(0);
  Data.SetVertexHeight(8, 8, 5);
  W.Gen.SmoothTerrain(0, 0, 1, 1.5f);
  EXPECT_LT(Data.GetVertexHeight(8, 8), 5.0f);
  EXPECT_GT(Data.GetVertexHeight(9, 8), 0.0f);
  EXPECT_EQ(Data.GetVertexHeight(12, 12), 0.0f);
}
