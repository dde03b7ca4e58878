// The global map generator's water, river, road, town and forest stages on a bare site that lends
// a decal manager and the sample decal library: water fields from a depth image, river preparation
// and key points over images drawn here, river and road chains with their bridges, pattern
// footprints, forest layers, village chains, the extra roads' route rule and the list of towns.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <array>
#include <map>
#include <numbers>
#include <set>

#include "game/generator/decal_sets.h"
#include "game/generator/global_map_generator.h"
#include "game/objects/track_node_set.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// The river tests use these two colours as stretch keys as well as pixel values: a point carries
// its key as a Single in Y and it is cast back to Integer. A Single holds whole numbers exactly up
// to 2^24, so a key made of three bytes comes back unchanged.
constexpr Integer cBrook = GlobalPackColor(0, 0, 255), cWide = GlobalPackColor(0, 0, 128);
constexpr Integer cWhite = GlobalPackColor(255, 255, 255), cBlack = 0;

// Reads the file in binary, so its bytes arrive unaltered. A file that cannot be opened gives an
// empty string and no error here, so its absence can show only when the caller parses the text.
std::string GsSourceFile(const char* ARelative)
{
  std::ifstream In(std::filesystem::path(TERVANE_SOURCE_DIR) / ARelative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// Draws the image by asking AColor(X, Y) for each pixel, with Y counted as the row. An existing
// file of that name is replaced, which the water test uses to change its depth image between two
// runs.
template <class F> void GsBitmap(const std::filesystem::path& APath, Integer AW, Integer AH, F AColor)
{
  TBitmap B(AW, AH);
  for (Integer Y = 0; Y < AH; ++Y)
    for (Integer X = 0; X < AW; ++X)
      B.SetPixel(X, Y, TColor(AColor(X, Y)));
  std::filesystem::create_directories(APath.parent_path());
  B.SaveToFile(APath.string());
}

// River recipe "R": a narrow stretch (Brook, colour cBrook) with a source list and a wide one
// (Wide, cWide) with a mouth list and a bridge of size 6, over the sample decals "road" (2 x 8)
// and "mud" (5 x 5); ATransition adds a transition decal between the two.
std::string GsRivers(bool ATransition, const std::string& ABrookExtra = "")
{
  // One decal entry of a recipe list. The four depths of 1 make neighbouring decals overlap by 1
  // at each end, on straight runs and turns alike; only the name and the frequency differ between
  // lists.
  const auto Entry = [](const char* AName, const char* AFreq) {
    return std::string("     * : struct.begin\n      Name = ") + AName +
           "\n      StartDepth = 1\n      EndDepth = 1\n      StartTurnDepth = 1\n      EndTurnDepth = 1\n      Frequency = " +
           AFreq + "\n     struct.end\n";
  };
  // Writes a colour as the three separate keys AKey.Red, AKey.Green and AKey.Blue, so one packed
  // constant serves both the recipe and the points that must match it.
  const auto Colour = [](const char* AKey, Integer AC) {
    return Format("    %s.Red = %d\n    %s.Green = %d\n    %s.Blue = %d\n", AKey, GlobalColorRed(AC), AKey, GlobalColorGreen(AC), AKey,
                  GlobalColorBlue(AC));
  };
  // The text is built in nested pieces: this opens the section, the set R and its list of
  // stretches, and the two pieces after it each open and close one stretch. The list, the set and
  // the section are closed further down, so a new stretch has to be added before the list is
  // closed.
  std::string S = "section.begin\n RiverDecalSetList : struct.begin\n  * : struct.begin\n   Name = R\n"
                  "   RiverDecalSubsets : struct.begin\n";
  // ABrookExtra is pasted between two keys, so it must consist of complete lines that end in a
  // newline. The bridge entry sits in this narrow stretch and Wide has none, which is why the
  // bridge tests below draw their rivers in cBrook.
  S += "   * : struct.begin\n    Name = Brook\n    CriticalDist = 1\n    TurnStep = 10\n    MaxTurnStep = 90\n" + ABrookExtra +
       Colour("RiverColor", cBrook) + "    DecalInfos : struct.begin\n" + Entry("road", "1") + "    struct.end\n" +
       Colour("StartRiverColor", GlobalPackColor(0, 128, 255)) + "    StartDecalList : struct.begin\n" + Entry("mud", "1") +
       "    struct.end\n    Bridges : struct.begin\n     * : struct.begin\n      Pattern = ramp\n      Frequency = 1\n"
       "      Size = 6\n     struct.end\n    struct.end\n   struct.end\n";
  // Wide has a delta list and no start list, the reverse of Brook. A test of sources therefore
  // needs points keyed cBrook, and a test of mouths points keyed cWide.
  S += "   * : struct.begin\n    Name = Wide\n    CriticalDist = 1\n    TurnStep = 10\n    MaxTurnStep = 90\n" +
       Colour("RiverColor", cWide) + "    DecalInfos : struct.begin\n" + Entry("road", "1") + "    struct.end\n" +
       Colour("DeltaRiverColor", GlobalPackColor(0, 64, 128)) + "    DeltaDecalList : struct.begin\n" + Entry("mud", "1") +
       "    struct.end\n   struct.end\n";
  S += "   struct.end\n";
  // The transition is a list of the set, beside the stretches and not inside one. It names the
  // pair of colours it joins, Brook to Wide in that direction.
  if (ATransition)
    S += "   TransitionDecals : struct.begin\n    * : struct.begin\n     Name = mud\n     Scale = 1\n" +
         Colour("StartRiverColor", cBrook) + Colour("EndRiverColor", cWide) + "    struct.end\n   struct.end\n";
  return S + "  struct.end\n struct.end\nsection.end\n";
}

// A road recipe "Road" of "road" decals (overlapping by 1 at each end) closed by "mud" decals.
const char* const cGsRoads = R"(section.begin
 DecalSetList : struct.begin
  * : struct.begin
   Name = Road
   CriticalDist = 1
   TurnStep = 10
   MaxTurnStep = 90
   MaxConnectAngle = 15
   DecalInfos : struct.begin
    * : struct.begin
     Name = road
     StartDepth = 1
     EndDepth = 1
     StartTurnDepth = 1
     EndTurnDepth = 1
     Frequency = 1
    struct.end
   struct.end
   EndDecalInfo : struct.begin
    Name = mud
    StartDepth = 1
    EndDepth = 1
   struct.end
  struct.end
 struct.end
section.end
)";

// A 512-cell generator on a bare site with a decal manager, the sample decals and the recipes above.
struct TGsWorld
{
  // The least a site can offer: no terrain and no season set, so the stages under test have to
  // work on the generator's own maps. What the generator hands over, water rectangles and cell
  // tags, is kept in the world for the tests to inspect.
  class TSite : public TXGlobalMapSite
  {
  public:
    explicit TSite(TGsWorld* AWorld) : FWorld(AWorld) {}
    TXTerrain* Terrain() override { return nullptr; }
    TXSeasonSet* SeasonSet() override { return nullptr; }
    void NewMap(Integer, Integer) override {}
    TXTrackNodeList* TownTrackNodes() override { return &FWorld->Nodes; }
    TXDecalSetManager* DecalSetManager() override { return &FWorld->Sets; }
    TXDecalManager* DecalManager() override { return &FWorld->Map; }
    bool AddWaterField(Single AX1, Single AZ1, Single AX2, Single AZ2, Single AOffset, Single& ALevel, Single& AAmplitude) override
    {
      // Keeps the rectangle and answers with fixed numbers the test can predict. With an offset of
      // -5 the level is -4.5 and the amplitude 0.05, so the lowest water is -4.55, the WaterMinY
      // expected below.
      FWorld->Fields.push_back({AX1, AZ1, AX2, AZ2});
      ALevel = 0.5f + AOffset;
      AAmplitude = 0.05f;
      return true;
    }
    // Keyed by (row, column), so tagging the same cell twice leaves one entry and count() tells
    // whether a cell was tagged at all.
    void SetWorldCellTag(Integer ARow, Integer AColumn, Integer ATag) override { FWorld->Tags[{ARow, AColumn}] = ATag; }

  private:
    TGsWorld* FWorld;
  };

  // The order of these members matters. They are destroyed in reverse, so Gen goes first while the
  // lists its site points to still exist, Sets goes before Map and Decals, and the temporary
  // folder goes last.
  TTempFolder Temp;
  // Read by the member initialiser, before the constructor body changes the program folder;
  // reading it any later would save the temporary folder instead.
  String OldProgram = NativeProgramFolder();
  TXPatternSpace Space;
  TXDecalCollection Decals;
  TXDecalManager Map;
  TXDecalSetManager Sets;
  TXTrackNodeList Nodes;
  std::vector<std::array<Single, 4>> Fields;
  std::map<std::pair<Integer, Integer>, Integer> Tags;
  TXGlobalMapGenerator Gen;

  explicit TGsWorld(bool ATransition = false, const std::string& ABrookExtra = "")
  {
    // Points the program folder at the temporary one, so that the names made by Name(), which
    // start with a dot and a backslash, lead to the files written through File().
    SetNativeProgramFolder(Temp.Str());
    TStringStream Library(GsSourceFile("data/decals/decals.cfg"));
    EXPECT_TRUE(Decals.LoadFromStream(&Library));
    Map.SetSpacePartition(&Space);
    Map.SetDecalCollection(&Decals);
    // These queries, like the site, capture the address of this world, so a TGsWorld must stay
    // where it was built and must not be copied or moved.
    Sets.SetDecalCollectionQuery([this] { return &Decals; });
    Sets.SetDecalManagerQuery([this] { return &Map; });
    Sets.SetGlobalMapGenerator(&Gen);
    // Fixed keys here and for Gen make the random draws repeat from run to run. Two worlds built
    // alike lay the same decals, which the comparison of river beds relies on.
    Sets.RandKey = 3;
    TStringStream Rivers(GsRivers(ATransition, ABrookExtra)), Roads(cGsRoads);
    EXPECT_TRUE(Sets.RiverDecalSetList()->LoadFromStream(&Rivers));
    EXPECT_TRUE(Sets.DecalSetList()->LoadFromStream(&Roads));
    Gen.SetSite(std::make_unique<TSite>(this));
    Gen.RandKey = 11;
    Gen.RiverDepthFactor = 0.2f;
    Gen.RoadTerrainMaxAngle = 30;
    // Turns these stages off, so that a test either switches on the one it wants before Generate()
    // or calls the stage's method directly.
    Gen.IsGenerateTerrain = Gen.IsAddPatterns = Gen.IsAddTowns = Gen.IsAddRoads = Gen.IsAddRivers = Gen.IsAddForest = false;
    Gen.IsResetHeightField = false;
    Gen.UpdateTerrain = false;
    // Black on white is what the undivided river images use. The colour classes added below must
    // differ from this river colour, or PrepareRivers() refuses them.
    Gen.RiverColor = cBlack;
    Gen.BgColor = cWhite;
    Gen.UnrecognizedColor = GlobalPackColor(255, 0, 255);
    // The classes join without a gap: widths 1 and 2 are Brook, 3 to 6 Wide. Their colours are the
    // same constants as in the recipe, so a prepared pixel names a stretch of set R.
    for (const auto& [Min, Max, Colour] : {std::tuple{1, 2, cBrook}, std::tuple{3, 6, cWide}}) {
      TXRiverColor* C = Gen.RiverColors.Add();
      C->MinWidth = Min;
      C->MaxWidth = Max;
      C->Color = Colour;
    }
    // Comes after the settings. The tests read and write maps such as OccupiedMask right after
    // construction, without calling Generate(), so the maps have to exist from here on.
    Gen.Initialize();
  }
  // Puts back the folder found at construction. Worlds that overlap must end in the reverse order
  // of their making, as W and Curved do in one scope: Curved restores W's folder, then W restores
  // the first one.
  ~TGsWorld() { SetNativeProgramFolder(OldProgram); }

  std::filesystem::path File(const char* AName) const { return Temp.Path() / AName; }
  static String Name(const char* AName) { return String(".\\") + AName; }
  // Lays a straight river along z = AZ from x = AX0 to AX1 with key points every 8 units, of
  // colour AKey(x) each.
  template <class F> void River(Single AZ, Single AX0, Single AX1, F AKey, bool AEndIsMouth = false)
  {
    TAffineVectorList Points;
    // The small tolerance keeps the end point in. From -40 to 40 this gives 11 points, the number
    // of placed decals the chain tests expect. The colour key goes into Y, which is no height
    // here.
    for (Single X = AX0; X <= AX1 + 1e-3f; X += 8)
      Points.Add({X, Single(AKey(X)), AZ});
    // The -1 says that the chain continues no earlier decal; a test that does continue one passes
    // an index into LaidRiverDecals in its place.
    Sets.PutRiverDecals("R", Points, -1, false, false, false, AEndIsMouth, false, true);
  }
  // The subset names of the laid river decals' entries.
  std::vector<const TXDecalInfo*> RiverInfos() const
  {
    // The entries are returned as pointers, so the tests can compare identity. Both stretches use
    // the decal "road", and the name alone would not tell a Brook entry from a Wide one.
    std::vector<const TXDecalInfo*> Out;
    for (const auto& D : Sets.LaidRiverDecals)
      Out.push_back(D.Info);
    return Out;
  }
  // Index 0 is Brook and 1 is Wide, the order in which the recipe lists them. RiverMap holds the
  // same indices.
  const TXRiverDecalSubset* Subset(Integer AIndex) const { return Sets.RiverDecalSetList()->GetItem(0)->GetSubset(AIndex); }
  bool Road(Single AX0, Single AZ0, Single AX1, Single AZ1, bool AStrict = true, TVector3f AHeading = {0, 0, 0})
  {
    // A road of a single segment with no decal to start from. A heading of zero stands for the
    // direction of that segment. The result is the verdict on the road; a false does not mean that
    // nothing was recorded, as the bridge tests show.
    TAffineVectorList Points;
    Points.Add({AX0, 0, AZ0});
    Points.Add({AX1, 0, AZ1});
    return Sets.PutRoadDecals("Road", Points, nullptr, nullptr, AHeading, false, AStrict, 0);
  }
};

// A test pattern of AW x AH cells whose mask covers the cells AMask answers true for (row, column).
template <class F> std::unique_ptr<TXPattern> GsPattern(Integer AW, Integer AH, F AMask)
{
  auto P = std::make_unique<TXPattern>(nullptr);
  P->Name = "test";
  // Width and Height are one more than the cells they span, while CellMask has one entry per cell:
  // a 3 x 1 bar has Width 4, Height 2 and 3 mask entries.
  P->Width = AW + 1;
  P->Height = AH + 1;
  P->CellMask.assign(size_t(AW) * size_t(AH), 1);
  // The mask is stored row by row and reads the other way round from AMask: 0 marks a covered
  // cell, 1 a cell left free.
  for (Integer R = 0; R < AH; ++R)
    for (Integer C = 0; C < AW; ++C)
      P->CellMask[size_t(R) * size_t(AW) + size_t(C)] = AMask(R, C) ? 0 : 1;
  // The pattern exists in memory alone, so its three parts are marked as loaded already.
  P->GridLoaded = P->ObjectsLoaded = P->DecalsLoaded = true;
  return P;
}

std::set<std::pair<Integer, Integer>> GsOccupied(const TXGlobalMapGenerator& AGen)
{
  // Collecting the cells in a set lets a test demand the exact footprint: one cell too many fails
  // as surely as one missing.
  std::set<std::pair<Integer, Integer>> Out;
  for (Integer I = 0; I < AGen.MapWidth; ++I)
    for (Integer J = 0; J < AGen.MapHeight; ++J)
      if (AGen.OccupiedMask(I, J))
        Out.insert({I, J});
  return Out;
}

} // namespace

// ---- water

TEST(TXGlobalMapWater, FieldsCoverTheBlocksWithDepthCellsAndTheirCellsSinkByTheirGrey)
{
  TGsWorld W;
  // Two lakes on black land: one across the two northern blocks, one in the south-western block.
  GsBitmap(W.File("depth.bmp"), 512, 512, [](Integer X, Integer Y) {
    // Multiplying by 65793, which is 0x010101, repeats a grey in all three channels. This lake
    // spans x from 217 to 295 and so crosses the border at 256 between the two northern blocks;
    // black pixels count as land.
    if (std::hypot(X - 256, Y - 100) < 40)
      return 100 * 65793;
    return std::hypot(X - 100, Y - 400) < 30 ? 255 * 65793 : 0;
  });
  W.Gen.DepthDataFileName = W.Name("depth.bmp");
  W.Gen.IsAddWater = true;
  W.Gen.WaterOffset = -5;
  // Two blocks a side cut the 512 cells into four squares of 256. With the map centred on the
  // origin, these are the rectangles between -256, 0 and 256 checked below.
  W.Gen.WaterBlocks = 2;
  W.Gen.MinHeight = 0;
  W.Gen.MaxDepth = -10;
  W.Gen.Generate();
  ASSERT_EQ(W.Fields.size(), 3u) << "the south-eastern block holds no depth cell";
  const std::set<std::array<Single, 4>> Rects(W.Fields.begin(), W.Fields.end());
  EXPECT_TRUE(Rects.count({-256, -256, 0, 0}) && Rects.count({0, -256, 256, 0}) && Rects.count({-256, 0, 0, 256}));
  EXPECT_EQ(W.Gen.WaterFieldCount, 3);
  EXPECT_FLOAT_EQ(W.Gen.WaterMinY, -4.55f);
  // Grey 100 with the darkest grey 100: MaxDepth; grey 255: MinHeight.
  EXPECT_FLOAT_EQ(W.Gen.Heights(256, 100), -10);
  EXPECT_FLOAT_EQ(W.Gen.Heights(100, 400), 0);
  EXPECT_TRUE(W.Gen.DepthMask(256, 100) && W.Gen.OccupiedMask(256, 100));
  EXPECT_FALSE(W.Gen.OccupiedMask(400, 400));
  // A generator cell is two world cells wide, and the row comes first: cell (256, 100) becomes row
  // 2 x 100 and column 2 x 256. The dry cell (400, 400) would be row 800, column 800 and must stay
  // untagged.
  W.Gen.TagWaterCells();
  EXPECT_EQ(W.Tags.count({200, 512}), 1u) << "the lake's cell (256, 100) tags world row 200, column 512";
  EXPECT_EQ(W.Tags.count({800, 800}), 0u);

  // A lake only of grey 255 (the darkest is 255): every water cell gets MinHeight, no division by 0.
  GsBitmap(W.File("depth.bmp"), 512, 512, [](Integer X, Integer Y) { return std::hypot(X - 256, Y - 256) < 20 ? 255 * 65793 : 0; });
  // MinHeight changes from 0 to 3 so that the expected height cannot be left over from the first
  // run or be the map's initial zero.
  W.Gen.MinHeight = 3;
  W.Gen.Generate();
  EXPECT_FLOAT_EQ(W.Gen.Heights(256, 256), 3);
}

// ---- river preparation and key points

TEST(TXGlobalMapRivers, PreparationColoursEachPixelOfALineByItsWidthClass)
{
  TGsWorld W;
  // One river between two white areas: one pixel wide from x = 4 to 30, three wide on to 58.
  GsBitmap(W.File("raw.bmp"), 64, 32, [](Integer X, Integer Y) {
    // The line is one pixel wide up to x = 30 and covers rows 15 to 17 after it, which makes width
    // 1 for the Brook class and width 3 for the Wide class.
    return (X >= 4 && X <= 30 && Y == 16) || (X > 30 && X <= 58 && Y >= 15 && Y <= 17) ? cBlack : cWhite;
  });
  W.Gen.UnpreparedRiversFileName = W.Name("raw.bmp");
  W.Gen.RiverMapFileName = W.Name("prepared.bmp");
  ASSERT_TRUE(W.Gen.PrepareRivers());
  // Reads the written file back, so the checks cover what was saved and not just what
  // PrepareRivers() held in memory.
  ASSERT_TRUE(W.Gen.LoadBitmapFile(W.Gen.RiverMapFileName));
  const TBitmap& B = W.Gen.BitMap;
  // The checked ranges, 4 to 28 and 34 to 56, leave out the pixels around the change of width at
  // 30 and the last ones before the blunt end at 58, where the measured width is not the point of
  // the test.
  for (Integer X = 4; X <= 28; ++X)
    EXPECT_EQ(Integer(B.GetPixel(X, 16)), cBrook) << X;
  for (Integer X = 34; X <= 56; ++X)
    EXPECT_EQ(Integer(B.GetPixel(X, 16)), cWide) << X;
  EXPECT_EQ(Integer(B.GetPixel(40, 15)), cBlack) << "the wide line's edges stay as drawn";
  EXPECT_EQ(Integer(B.GetPixel(10, 10)), cWhite);

  // A river that widens to 51 pixels: its widest stretch takes the class of 41 to 80.
  constexpr Integer cBroad = GlobalPackColor(0, 0, 40), cHuge = GlobalPackColor(0, 0, 20);
  // These continue the classes without a gap up to 80, so each width the next image can show has a
  // class; a width without one would be refused.
  for (const auto& [Min, Max, Colour] : {std::tuple{7, 40, cBroad}, std::tuple{41, 80, cHuge}}) {
    TXRiverColor* C = W.Gen.RiverColors.Add();
    C->MinWidth = Min;
    C->MaxWidth = Max;
    C->Color = Colour;
  }
  GsBitmap(W.File("broad.bmp"), 128, 128, [](Integer X, Integer Y) {
    // The half width is 0 above row 16 and then grows by one a row: 1 at row 16, which is 3 pixels
    // across, up to 25 at row 40, which is 51 pixels and stays so to row 110. The line thus passes
    // through several classes.
    const Integer Half = Y < 16 ? 0 : std::min(Y - 15, 25);
    return Y >= 4 && Y <= 110 && std::abs(X - 64) <= Half ? cBlack : cWhite;
  });
  W.Gen.UnpreparedRiversFileName = W.Name("broad.bmp");
  ASSERT_TRUE(W.Gen.PrepareRivers());
  ASSERT_TRUE(W.Gen.LoadBitmapFile(W.Gen.RiverMapFileName));
  std::set<Integer> Classes;
  for (Integer Y = 0; Y < 128; ++Y)
    for (Integer X = 0; X < 128; ++X)
      Classes.insert(Integer(W.Gen.BitMap.GetPixel(X, Y)));
  EXPECT_TRUE(Classes.count(cHuge)) << "a width above 40 is measured";
  EXPECT_TRUE(Classes.count(cBroad));
  // The higher index goes first, as deleting item 2 would move item 3 down. This brings back the
  // two classes of the constructor for the refusals below.
  W.Gen.RiverColors.Delete(3);
  W.Gen.RiverColors.Delete(2);

  // Refused settings, before any pixel is read.
  W.Gen.RiverColors.GetItem(0)->MinWidth = 2;
  // Returns the message of the exception, or an empty string when PrepareRivers() does not throw,
  // so a missing refusal fails the comparison instead of ending the test.
  const auto Refusal = [&] {
    try {
      W.Gen.PrepareRivers();
    } catch (const Exception& E) {
      return E.Message();
    }
    return String();
  };
  EXPECT_EQ(Refusal(), "No river colour class for width 1");
  W.Gen.RiverColors.GetItem(0)->MinWidth = 1;
  W.Gen.RiverColors.GetItem(1)->Color = cBlack;
  EXPECT_NE(Refusal().find("has the colour of the river"), String::npos) << "a class of the river's own colour would never end";
  W.Gen.RiverColors.GetItem(1)->Color = cWide;
  // With the classes valid again, a missing image is the one thing wrong. It is reported by a
  // false result, not by an exception.
  W.Gen.UnpreparedRiversFileName = W.Name("none.bmp");
  EXPECT_FALSE(W.Gen.PrepareRivers());
}

// Draws small images whose key points can be worked out by hand, and compares positions, colour
// keys and links. A point's world position is its pixel scaled by map size over image size, less
// half the map.
TEST(TXGlobalMapRivers, KeyPointsLieAtTheEndsAtEveryWalkedDistanceAndAtEveryClassChange)
{
  TGsWorld W;
  // A 64-unit map under a 64-pixel image makes a pixel one unit, so world x is the pixel's x less
  // 32.
  W.Gen.MapWidth = W.Gen.MapHeight = 64;
  W.Gen.RiverPointsDistance = 10;
  // A prepared line on a 64-pixel map: Brook from x = 4 to 31, Wide from 32 to 60.
  GsBitmap(W.File("map.bmp"), 64, 64, [](Integer X, Integer Y) {
    return Y == 32 && X >= 4 && X <= 60 ? (X < 32 ? cBrook : cWide) : cWhite;
  });
  ASSERT_TRUE(W.Gen.LoadBitmapFile(W.Name("map.bmp")));
  W.Gen.BuildRiverKeyPoints();
  // Keyed by x, so the order in which the points were made does not matter to the comparison.
  std::map<Single, Integer> Points;   // x -> colour key
  const TXRiverKeyPointsList& L = *W.Gen.RiverKeyPoints;
  for (Integer K = 0; K < L.Count(); ++K) {
    EXPECT_FLOAT_EQ(L.GetNode(K)->Position.Z, 0);
    Points[L.GetNode(K)->Position.X] = Integer(L.GetNode(K)->Position.Y);
  }
  // The line starts at pixel 4, which is -28, and gets a point every 10: -18 and -8. The change at
  // pixel 32 adds one at 0, which still has the Brook key, and the distance starts again from
  // there: 10, 20, then the end at pixel 60, which is 28.
  const std::map<Single, Integer> Expected{{-28, cBrook}, {-18, cBrook}, {-8, cBrook}, {0, cBrook},
                                           {10, cWide},   {20, cWide},   {28, cWide}};
  EXPECT_EQ(Points, Expected);
  // A chain: every point linked to its neighbours along the line.
  Integer Links = 0;
  // Each link is counted from both of its ends, so an unbroken chain of 7 points gives 2 x 6 = 12.
  for (Integer K = 0; K < L.Count(); ++K)
    Links += L.GetNode(K)->NeighbourCount();
  EXPECT_EQ(Links, 2 * (L.Count() - 1));

  // A forked river: three ends and a junction, and no two points within 1 unit (the image's pixels
  // are half a unit here, so points made a pixel apart merge).
  W.Gen.MapWidth = W.Gen.MapHeight = 32;
  GsBitmap(W.File("fork.bmp"), 64, 64, [](Integer X, Integer Y) {
    const bool Stem = Y == 32 && X >= 4 && X <= 30;
    const bool Up = X > 30 && X <= 54 && Y == 32 - (X - 30);
    const bool Down = X > 30 && X <= 54 && Y == 32 + (X - 30);
    return Stem || Up || Down ? cBrook : cWhite;
  });
  ASSERT_TRUE(W.Gen.LoadBitmapFile(W.Name("fork.bmp")));
  // The list is not emptied by the build itself, as the last case here depends on, so the points
  // of the previous image must be cleared first.
  W.Gen.RiverKeyPoints->Clear();
  W.Gen.BuildRiverKeyPoints();
  ASSERT_GE(L.Count(), 4);
  Integer Ends = 0, Junctions = 0;
  for (Integer K = 0; K < L.Count(); ++K) {
    // The number of neighbours tells the kinds apart: 1 at an end, 3 where the stem meets both
    // arms. Points set along the way have 2 and are counted in neither sum.
    Ends += L.GetNode(K)->NeighbourCount() == 1 ? 1 : 0;
    Junctions += L.GetNode(K)->NeighbourCount() == 3 ? 1 : 0;
    for (Integer M = K + 1; M < L.Count(); ++M)
      EXPECT_GE(std::hypot(L.GetNode(K)->Position.X - L.GetNode(M)->Position.X, L.GetNode(K)->Position.Z - L.GetNode(M)->Position.Z),
                1.0f);
  }
  EXPECT_EQ(Ends, 3);
  EXPECT_EQ(Junctions, 1);

  // A key point already in the list counts for the spurs too: the line's end two pixels beside it
  // is wiped before the lines are traced, so no line reaches the key point made at that end.
  W.Gen.MapWidth = W.Gen.MapHeight = 64;
  GsBitmap(W.File("stub.bmp"), 64, 64, [](Integer X, Integer Y) { return Y == 20 && X >= 5 && X <= 50 ? cBrook : cWhite; });
  ASSERT_TRUE(W.Gen.LoadBitmapFile(W.Name("stub.bmp")));
  W.Gen.RiverKeyPoints->Clear();
  // A point put in before the build is given in image pixels, (48, 20), two short of the line's
  // end at 50. After the build positions are in map units, which is why the end is looked up at 50
  // - 32 and 20 - 32.
  W.Gen.RiverKeyPoints->NewKeyPoint()->SetPosition({48, Single(cBrook), 20});
  W.Gen.BuildRiverKeyPoints();
  const TXTrackNode* End = W.Gen.RiverKeyPoints->FindAtPosition({50 - 32, Single(cBrook), 20 - 32});
  ASSERT_NE(End, nullptr);
  EXPECT_EQ(End->NeighbourCount(), 0);
  EXPECT_EQ(W.Gen.RiverKeyPoints->GetNode(0)->NeighbourCount(), 1) << "the line runs from the kept key point";
}

// ---- river chains

TEST(TXDecalSetManagerRivers, ChainsFollowTheirStretchesAndRecordOnePointEach)
{
  {
    SCOPED_TRACE("one colour key: one stretch, no transition, beds dug and the river map written");
    TGsWorld W(true);
    // World x = 0 is cell 256, so the river runs along cells 216 to 296 at z cell 256. RiverMap
    // gives the stretch's index on it and -1 fourteen cells beside it.
    W.River(0, -40, 40, [](Single) { return cBrook; });
    ASSERT_FALSE(W.Sets.LaidRiverDecals.empty());
    for (const TXDecalInfo* I : W.RiverInfos())
      EXPECT_EQ(I, W.Subset(0)->DecalInfos.GetItem(0));
    EXPECT_EQ(W.Sets.PlacedDecals.size(), 11u);
    EXPECT_EQ(W.Gen.RiverMap(256, 256), 0);
    EXPECT_EQ(W.Gen.RiverMap(256, 270), -1);
    EXPECT_LT(W.Gen.HeightDelta(256, 256), 0) << "the bed is dug";
  }
  {
    SCOPED_TRACE("a key change without a transition decal goes on with the new stretch");
    TGsWorld W(false);
    // The points up to x = 0 have the Brook key and those from 8 on the Wide key. RiverMap is read
    // 20 cells to either side of the change, well within each stretch.
    W.River(0, -40, 40, [](Single X) { return X <= 0 ? cBrook : cWide; });
    const std::vector<const TXDecalInfo*> Infos = W.RiverInfos();
    EXPECT_EQ(Infos.front(), W.Subset(0)->DecalInfos.GetItem(0));
    EXPECT_EQ(Infos.back(), W.Subset(1)->DecalInfos.GetItem(0));
    EXPECT_EQ(W.Gen.RiverMap(256 - 20, 256), 0);
    EXPECT_EQ(W.Gen.RiverMap(256 + 20, 256), 1);
    EXPECT_EQ(W.Sets.PlacedDecals.size(), 11u);
  }
  {
    SCOPED_TRACE("with a transition decal, it joins the two stretches");
    TGsWorld W(true);
    W.River(0, -40, 40, [](Single X) { return X <= 0 ? cBrook : cWide; });
    const std::vector<const TXDecalInfo*> Infos = W.RiverInfos();
    const TXDecalInfo* Joint = W.Sets.RiverDecalSetList()->GetItem(0)->TransitionDecals.GetItem(0);
    EXPECT_EQ(std::count(Infos.begin(), Infos.end(), Joint), 1);
  }
  {
    SCOPED_TRACE("a segment whose end key matches no stretch records nothing");
    TGsWorld W;
    // The single point at x = 8 has the key 7, which is neither stretch's colour. Of the 11 points
    // one goes unrecorded, leaving 10, and the decal and info lists must stay equally long.
    W.River(0, -40, 40, [](Single X) { return X == 8 ? 7 : cBrook; });
    EXPECT_EQ(W.Sets.PlacedDecals.size(), 10u);
    EXPECT_EQ(W.Sets.PlacedRiverInfos.size(), 10u);
  }
  {
    SCOPED_TRACE("a source starts from the start list; a mouth ends with the delta list, reversed when a source too");
    TGsWorld W;
    TAffineVectorList Points;
    for (Single X = -40; X <= 40; X += 8)
      Points.Add({X, Single(cWide), 0});
    // LaidRiverDecals keeps growing over both rounds, so the last entry is the one just laid. The
    // flag that the river is a source too leaves the choice of decal alone and changes just its
    // direction.
    for (const bool AlsoSource : {false, true}) {
      W.Sets.PutRiverDecals("R", Points, -1, false, false, AlsoSource, true, false, true);
      EXPECT_EQ(W.Sets.LaidRiverDecals.back().Info, W.Subset(1)->DeltaDecalList.GetItem(0)) << AlsoSource;
      EXPECT_EQ(W.Sets.LaidRiverDecals.back().Reversed, AlsoSource);
    }
    // The keys change to Brook because the start list belongs to that stretch. The record is then
    // cleared so that front() is the first decal of the new chain.
    for (Integer K = 0; K < Points.Count(); ++K)
      Points[K].Y = Single(cBrook);
    W.Sets.LaidRiverDecals.clear();
    W.Sets.PutRiverDecals("R", Points, -1, true, false, false, false, false, true);
    EXPECT_EQ(W.Sets.LaidRiverDecals.front().Info, W.Subset(0)->StartDecalList.GetItem(0));
  }
  {
    SCOPED_TRACE("a river continued against its start decal's heading records the given flag first");
    TGsWorld W;
    W.River(0, -40, 0, [](Single) { return cWide; });
    ASSERT_FALSE(W.Sets.LaidRiverDecals.back().Reversed);
    // The index of the last decal of the first river, which the second chain continues.
    const Integer From = Integer(W.Sets.LaidRiverDecals.size()) - 1;
    TAffineVectorList Back;
    // The first river runs towards +x and ends at 0. These points lead back towards -x and
    // sideways, so the new chain leaves its start decal against that decal's heading.
    for (Single T = 1; T <= 4; ++T)
      Back.Add({-8 * T, Single(cWide), 8 * T});
    W.Sets.PutRiverDecals("R", Back, From, false, false, false, false, false, true);
    ASSERT_FALSE(W.Sets.PlacedFlags.empty());
    EXPECT_EQ(W.Sets.PlacedFlags.front(), 0);
    EXPECT_EQ(W.Sets.PlacedDecals.front(), W.Sets.LaidRiverDecals[size_t(From)].Decal);
  }
  {
    SCOPED_TRACE("the bed is smoothed round(L x factor) times over round(L x factor), past 64 and the map's side");
    // Each bed comes from a fresh world with the same keys, so two beds can differ only through
    // the two factors.
    const auto Bed = [](Single APasses, Single ARadius) {
      TGsWorld W;
      W.Gen.RiverSmPassesFactor = APasses;
      W.Gen.RiverSmRadiusFactor = ARadius;
      W.River(0, -8, 8, [](Single) { return cBrook; });
      return W.Gen.HeightDelta.Data;
    };
    // The sample's road decal is 8 long: 64 passes over 600, then 100 passes, then a radius of 1000.
    const std::vector<Single> Base = Bed(8, 75);
    // Were the passes capped at 64 or the radius at the map's 512 cells, these beds would equal
    // the first one: 8 x 12.5 is 100 passes against 64, and 8 x 125 is a radius of 1000 against
    // 600.
    EXPECT_NE(Bed(12.5f, 75), Base);
    EXPECT_NE(Bed(8, 125), Base);
  }
}

// ---- road chains and bridges

TEST(TXDecalSetManagerRoads, RoadsAreJudgedBySlopeAndWaterAndBridgeRiversByTheirRules)
{
  {
    SCOPED_TRACE("no river: slope and depth only; a zero heading follows the first segment");
    TGsWorld W;
    EXPECT_TRUE(W.Road(-30, 0, 30, 0, true));
    EXPECT_FALSE(W.Sets.BridgeAdded);
    const TVector3f First = W.Map.GetDecal(0)->Position()->GetAsAffineVector();
    EXPECT_NEAR(First.Z, 0, 1e-4) << "laid along the segment";
    EXPECT_LT(First.X, -25);
    // Cells 266 to 275 are x = 10 to 19, in the middle of the road's path. Their angle of 80 is
    // above the RoadTerrainMaxAngle of 30 set by the constructor.
    for (Integer I = 266; I < 276; ++I)
      W.Gen.AngleMap(I, 256) = 80;
    EXPECT_FALSE(W.Road(-30, 0, 30, 0, true));
    // The slope is levelled before the water is laid, so the next refusal can come from the depth
    // cells at x = -10 to -1 alone.
    W.Gen.AngleMap.Fill(0);
    for (Integer I = 246; I < 256; ++I)
      W.Gen.DepthMask(I, 256) = 1;
    EXPECT_FALSE(W.Road(-30, 0, 30, 0, true));
    EXPECT_TRUE(W.Road(-30, 0, 30, 0, false)) << "water fails only a strict road";
  }
  {
    SCOPED_TRACE("a road continued from a decal lays no first decal, heads the way the flag says and records it");
    TGsWorld W;
    EXPECT_TRUE(W.Road(-30, 0, 0, 0, true));
    // The first road runs from -30 to 0, so its first placed decal lies at the -30 end, and the
    // second road goes on from there to -60.
    TXDecal* Start = W.Sets.PlacedDecals.front();
    TXDecalInfo* StartInfo = W.Sets.PlacedInfos.front();
    const TVector3f At = Start->Position()->GetAsAffineVector();
    const Integer Before = W.Map.GetCount();
    TAffineVectorList Points;
    Points.Add({-30, 0, 0});
    Points.Add({-60, 0, 0});
    std::vector<const TXDecalInfo*> Laid;
    // Set after the first road is finished, so the list holds the decals of the second road alone.
    W.Sets.OnDecalLaid = [&](const TXLaidDecal& ADecal) { Laid.push_back(ADecal.Info); };
    // The initial heading {0, 0, 1} is deliberately across the road. With a start decal it must be
    // ignored in favour of that decal's own direction, reversed by the flag, or the next decal
    // would drift off along z.
    EXPECT_TRUE(W.Sets.PutRoadDecals("Road", Points, Start, StartInfo, {0, 0, 1}, true, true, 0));
    ASSERT_GT(W.Map.GetCount(), Before);
    EXPECT_EQ(W.Sets.PlacedDecals.front(), Start);
    EXPECT_EQ(W.Sets.PlacedInfos.front(), StartInfo);
    EXPECT_EQ(W.Sets.PlacedFlags.front(), 1);
    const TVector3f Next = W.Map.GetDecal(Before)->Position()->GetAsAffineVector();
    EXPECT_LT(Next.X, At.X) << "back along the start decal, not along the initial direction";
    EXPECT_NEAR(Next.Z, 0, 1);
    ASSERT_FALSE(Laid.empty());
    EXPECT_EQ(Laid.front(), W.Sets.DecalSetList()->GetItem(0)->DecalInfos.GetItem(0)) << "a body decal first";
  }
  {
    SCOPED_TRACE("a road across a river records one bridge; a second road over the same decal none");
    TGsWorld W;
    // A minimum distance of 0 takes that rule out of play, so the second road half a unit away is
    // accepted and just shares the first bridge.
    W.Gen.MinBridgeDistance = 0;
    W.Gen.BridgeCollapseDist = 4;
    W.River(0, -60, 60, [](Single) { return cBrook; });
    // Tells the generator which decals of the manager belong to the river. It must be set before
    // the road is laid, while the river's decals are still the last ones.
    W.Gen.RiverDecalFirstInd = 0;
    W.Gen.RiverDecalLastInd = W.Map.GetCount() - 1;
    EXPECT_TRUE(W.Road(0, -30, 0, 30));
    ASSERT_TRUE(W.Sets.BridgeAdded);
    ASSERT_EQ(W.Gen.BridgeInfoList.Count(), 1);
    const TXBridgeInfo* Bridge = W.Gen.BridgeInfoList.GetItem(0);
    EXPECT_NEAR(Bridge->Position.Z, 0, 1.5f);
    EXPECT_EQ(Integer(Bridge->Position.Y), cBrook) << "the colour key rides in Y";
    EXPECT_NEAR(std::fabs(Bridge->Direction.Z), 1, 0.2f) << "across the river";
    EXPECT_TRUE(W.Road(0.5f, -30, 0.5f, 30));
    EXPECT_EQ(W.Gen.BridgeInfoList.Count(), 1) << "within BridgeCollapseDist or on the same decal";
  }
  {
    SCOPED_TRACE("BridgeCollapseDist and MinBridgeDistance");
    TGsWorld W;
    W.River(0, -60, 60, [](Single) { return cBrook; });
    // With a collapse distance of 0 the roads at x = -20 and 0 each record a bridge of their own.
    // The two are 20 apart, less than the 40 of MinBridgeDistance, and so the second road is
    // refused.
    W.Gen.BridgeCollapseDist = 0;
    W.Gen.MinBridgeDistance = 40;
    W.Gen.LastBridgeIndex = -1;
    EXPECT_TRUE(W.Road(-20, -30, -20, 30));
    ASSERT_EQ(W.Gen.BridgeInfoList.Count(), 1);
    EXPECT_FALSE(W.Road(0, -30, 0, 30)) << "a bridge of this attempt lies within MinBridgeDistance";
    EXPECT_EQ(W.Gen.BridgeInfoList.Count(), 2) << "the bridge is still recorded";
    // Bridges up to this index count as those of earlier attempts. The bridge at x = 0 is again
    // just 20 from the next road, yet it no longer causes a refusal.
    W.Gen.LastBridgeIndex = W.Gen.BridgeInfoList.Count() - 1;
    EXPECT_TRUE(W.Road(20, -30, 20, 30)) << "earlier attempts' bridges do not count";
    W.Gen.BridgeCollapseDist = 100;
    W.Gen.LastBridgeIndex = W.Gen.BridgeInfoList.Count() - 1;
    EXPECT_TRUE(W.Road(40, -30, 40, 30));
    EXPECT_FALSE(W.Sets.BridgeAdded) << "within BridgeCollapseDist of a bridge";
  }
  {
    SCOPED_TRACE("too shallow an angle, a source stretch or a curved decal clear the result");
    TGsWorld W;
    W.Gen.MinBridgeAngle = 80;
    W.River(0, -60, 60, [](Single) { return cBrook; });
    // The road goes 20 across while it goes 60 forward, which crosses the river at about 72
    // degrees, below the 80 asked for.
    EXPECT_FALSE(W.Road(-10, -30, 10, 30));
    EXPECT_EQ(W.Gen.BridgeInfoList.Count(), 1) << "the bridge is added all the same";
    TGsWorld Curved(false, "");
    // A limit of -1 is exceeded even by a straight decal, whose curve is 0. The road crosses at a
    // right angle, so the angle is not what refuses it.
    Curved.Gen.RiverDecalCurve = -1;
    Curved.River(0, -60, 60, [](Single) { return cBrook; });
    EXPECT_FALSE(Curved.Road(0, -30, 0, 30));
  }
}

// ---- pattern footprints and forest

TEST(TXGlobalMapPatterns, FootprintsClaimTheirMaskCellsTurnedAndTestedAgainstTakenCells)
{
  TGsWorld W;
  const auto Centre = GsPattern(3, 3, [](Integer R, Integer C) { return R == 1 && C == 1; });
  W.Gen.OccupyPatternCells(256, 256, Centre.get(), 0);
  EXPECT_EQ(GsOccupied(W.Gen), (std::set<std::pair<Integer, Integer>>{{256, 256}}));
  // World position (5.5, 0.5) falls into cell (261, 256), half the map's 512 being added. The
  // first call claims that cell, and so the same call fails when repeated.
  EXPECT_TRUE(W.Gen.PlacePatternIfFits(nullptr, Centre.get(), String(), 5.5f, 0.5f, 0));
  EXPECT_FALSE(W.Gen.PlacePatternIfFits(nullptr, Centre.get(), String(), 5.5f, 0.5f, 0)) << "its cell is taken";
  EXPECT_EQ(GsOccupied(W.Gen).count({261, 256}), 1u);
  // The one masked cell would be inside at (0, 0), but the 3 x 3 box around it starts at -1. The
  // box decides, not the mask.
  EXPECT_FALSE(W.Gen.PatternFits(0, 0, Centre.get(), 0)) << "the box reaches past the map";

  // A 3 x 1 bar turned by a quarter stands along z; half of it over a taken cell is 50 percent.
  const auto Bar = GsPattern(3, 1, [](Integer, Integer) { return true; });
  TXGlobalMapGenerator& G = W.Gen;
  G.OccupiedMask.Fill(0);
  G.OccupyPatternCells(100, 100, Bar.get(), std::numbers::pi_v<Single> / 2);
  EXPECT_EQ(GsOccupied(G), (std::set<std::pair<Integer, Integer>>{{100, 99}, {100, 100}, {100, 101}}));
  G.OccupiedMask.Fill(0);
  // The bar at (50, 50) covers the cells 49 to 51, one of which is taken, giving a third or 33.3
  // percent. The world position -205.5 below is that same cell 50: an allowance of 0 refuses the
  // bar, one of 50 admits it.
  G.OccupiedMask(51, 50) = 1;
  EXPECT_NEAR(G.PatternOverlapPercent(50, 50, Bar.get(), 0), 100.0f / 3, 1e-3);
  EXPECT_EQ(G.PatternOverlapPercent(-50, -50, Bar.get(), 0), 0) << "no cell inside";
  EXPECT_FALSE(G.PlacePatternIfFree(nullptr, Bar.get(), String(), -205.5f, -205.5f, 0, 0));
  EXPECT_TRUE(G.PlacePatternIfFree(nullptr, Bar.get(), String(), -205.5f, -205.5f, 0, 50));
  // Placing the bar marks its cells in ForestMask as well, including those that were free before.
  EXPECT_TRUE(G.ForestMask(50, 50) && G.ForestMask(49, 50));
}

// Runs the cover stage with and without claiming cells, then two forest layers in both orders, to
// show that a later layer gets just the cells an earlier one left.
TEST(TXGlobalMapPatterns, CoverWithoutNoIntersectClaimsNothingAndForestLayersFillRoundEachOther)
{
  TGsWorld W;
  TXGlobalMapGenerator& G = W.Gen;
  const auto Single1 = GsPattern(1, 1, [](Integer, Integer) { return true; });
  const auto Block = GsPattern(3, 3, [](Integer, Integer) { return true; });
  // Cover: every cell of tile 0 on flat ground draws the one pattern.
  TXGlobalTile* Tile = G.GlobalCover.Add();
  Tile->TileIndex = 0;
  TXAngleRange* Range = Tile->AngleRanges.Add();
  Range->MaxAngle = 90;
  TXGlobalPattern* Entry = Range->Patterns.Add();
  Entry->PatternRef = Block.get();
  Entry->Frequency = 0.5f;
  G.NoIntersect = false;
  G.AddPatterns();
  // The entry's frequency of 0.5 should fill about half of the 262144 cells; asking for more than
  // a quarter leaves room for the luck of the draws.
  EXPECT_GT(G.PatternCount, 512 * 512 / 4);
  EXPECT_TRUE(GsOccupied(G).empty());
  G.NoIntersect = true;
  G.AddPatterns();
  EXPECT_FALSE(GsOccupied(G).empty());

  // Forest: green 100 in a 20 x 20 square; layer 0 takes every cell, so layer 1 finds none free.
  G.OccupiedMask.Fill(0);
  G.ForestMask.Fill(0);
  GsBitmap(W.File("forest.bmp"), 512, 512, [](Integer X, Integer Y) {
    // The image has a pixel for each cell, so the square is the cells 100 to 119 both ways, 400 in
    // all. The item is found by its green value of 100.
    return X >= 100 && X < 120 && Y >= 100 && Y < 120 ? GlobalPackColor(0, 100, 0) : 0;
  });
  G.ForestMapFileName = W.Name("forest.bmp");
  TXColorPatternsItem* Item = G.ForestPatterns.Add();
  Item->Green = 100;
  // Layer 0 gets the one-cell pattern and layer 1 the block. With frequency 1 the first layer
  // leaves no cell out, and each block would then meet a taken cell.
  for (TXPattern* P : {Single1.get(), Block.get()}) {
    TXPatternFreq* F = Item->PatternLayers.Add()->Patterns.AddItem();
    F->PatternRef = P;
    F->Frequency = 1;
  }
  G.AddForest();
  EXPECT_EQ(G.ForestCount, 400) << "one layer-0 pattern a cell, no layer-1 pattern";
  EXPECT_TRUE(G.ForestMask(100, 100) && G.ForestMask(119, 119) && !G.ForestMask(120, 119));
  Integer Borders = 0;
  for (const Byte B : G.ForestBorderMask.Data)
    Borders += B;
  EXPECT_EQ(Borders, 0) << "an item without border patterns makes no border cells";

  // With the square's first layer a 3 x 3 block, layer 1 fills only what it left.
  G.OccupiedMask.Fill(0);
  G.ForestMask.Fill(0);
  // The layers swap patterns. A block takes several cells at once, so the count falls below 400,
  // and the one-cell pattern can close any gap the blocks leave.
  Item->PatternLayers.GetItem(0)->Patterns.GetItem(0)->PatternRef = Block.get();
  Item->PatternLayers.GetItem(1)->Patterns.GetItem(0)->PatternRef = Single1.get();
  G.AddForest();
  EXPECT_LT(G.ForestCount, 400);
  Integer Covered = 0;
  for (Integer I = 100; I < 120; ++I)
    for (Integer J = 100; J < 120; ++J)
      Covered += G.ForestMask(I, J);
  EXPECT_EQ(Covered, 400) << "layer 1 fills round layer 0";
}

// A cover draw of exactly 1.0 picks no entry: that repetition places nothing.
TEST(TXGlobalMapPatterns, ACoverDrawOfOnePlacesNothing)
{
  TGsWorld W;
  TXGlobalMapGenerator& G = W.Gen;
  const auto Block = GsPattern(1, 1, [](Integer, Integer) { return true; });
  // Tile 1 has no entry in the cover, so no other cell uses up a random number and the first draw
  // from RandKey is the one that decides at (0, 0).
  G.TileMap.Fill(1);
  G.TileMap(0, 0) = 0;                          // the one cell that draws
  G.AngleMap.Fill(0);
  TXGlobalTile* Tile = G.GlobalCover.Add();
  Tile->TileIndex = 0;
  TXAngleRange* Range = Tile->AngleRanges.Add();
  Range->MaxAngle = 90;
  TXGlobalPattern* Entry = Range->Patterns.Add();
  Entry->PatternRef = Block.get();
  Entry->Frequency = 2;                          // above every p
  G.NoIntersect = false;
  G.RandKey = 11;
  G.AddPatterns();
  // Shows that an ordinary draw does place the pattern, so the 0 further down is owed to the
  // special key and not to the setup.
  EXPECT_EQ(G.PatternCount, 1);
  // The key whose next state is 2^32 - 1, which reads as the single 1.0.
  uint32_t Inverse = 64525u;
  for (int I = 0; I < 5; ++I)
    Inverse *= 2u - 64525u * Inverse;
  // The next state is 64525 x key + 1013904223 modulo 2^32; solved for the key, that is (2^32 - 1
  // - 1013904223) times the inverse. Divided by 2^32 the state is so near 1 that a Single rounds
  // it to 1.0.
  G.RandKey = Int64(uint32_t((0xFFFFFFFFu - 1013904223u) * Inverse));
  G.AddPatterns();
  EXPECT_EQ(G.PatternCount, 0);
}

// ---- towns and roads

TEST(TXGlobalMapTowns, MainRoadsWithoutTheirRoadSetLeaveTheTownLinksAlone)
{
  TGsWorld W;
  TXGlobalMapGenerator& G = W.Gen;
  // The world's one road set is called "Road", so this name finds none.
  G.TownRoadName = "NoSuchRoad";
  for (const Single X : {-60.0f, 0.0f, 60.0f})
    W.Nodes.NewNode()->SetPosition({X, 0, 0});
  G.ConnectTownNodes();
  const auto Links = [&] {
    Integer N = 0;
    for (Integer K = 0; K < W.Nodes.Count(); ++K)
      N += W.Nodes.GetNode(K)->NeighbourCount();
    return N;
  };
  const Integer Made = Links();
  // Without any links to begin with, the comparison after GenerateMainRoads() would hold for
  // nothing.
  ASSERT_GT(Made, 0);
  G.GenerateMainRoads();
  EXPECT_EQ(Links(), Made);
  EXPECT_EQ(W.Map.GetCount(), 0) << "no road laid";
}

// Counts village chains by the angle between neighbours, then checks when a pair of joined towns
// still gets a direct road, and last how many attempts a failing road is given.
TEST(TXGlobalMapTowns, VillageChainsExtraRoadRulesAndTheListOfTowns)
{
  TGsWorld W;
  TXGlobalMapGenerator& G = W.Gen;
  G.VillageRoadName = G.TownRoadName = "Road";
  // Three villages at 0, 10 and 20 degrees round their parent form one chain (MaxConnectAngle 15).
  TXTown Parent;
  Parent.Name = "Hub";
  std::vector<std::unique_ptr<TXTown>> Villages;
  const auto Villagers = [&](std::initializer_list<Single> ADegrees) {
    // AllTowns holds bare pointers, so it is emptied before the villages it points to are
    // destroyed. Each village lies 40 units out at its angle, with z running against the sine.
    G.AllTowns.Clear();
    Villages.clear();
    for (const Single A : ADegrees) {
      auto V = std::make_unique<TXTown>();
      V->Parent = &Parent;
      V->Position = {40 * std::cos(A * std::numbers::pi_v<Single> / 180), 0, -40 * std::sin(A * std::numbers::pi_v<Single> / 180)};
      G.AllTowns.Add(V.get());
      Villages.push_back(std::move(V));
    }
  };
  Villagers({0, 10, 20});
  G.AddVillageRoads();
  EXPECT_EQ(G.VillageRoads, 1);
  // Steps of 30 degrees exceed the connect angle of 15, so each village forms a chain of its own.
  // The result is 3 and not 4, as the count starts afresh with each call.
  Villagers({0, 30, 60});
  G.AddVillageRoads();
  EXPECT_EQ(G.VillageRoads, 3);

  // Extra roads: a pair joined by a route is skipped unless the route is longer than RoadFactor
  // times their distance.
  const auto Node = [&](const char* AName, Single AX, Single AZ) {
    TXTrackNode* N = W.Nodes.NewNode();
    N->Name = AName;
    N->SetPosition({AX, 0, AZ});
    return N;
  };
  // The route from A by B to C is twice 84.85, about 169.7, while the straight distance is 120.
  // The ratio of 1.41 is above the factor 1.2 used below, and so A and C get a road.
  TXTrackNode* A = Node("A", -60, 0);
  TXTrackNode* B = Node("B", 0, 60);
  TXTrackNode* C = Node("C", 60, 0);
  W.Nodes.LinkNodes(A, B);
  W.Nodes.LinkNodes(B, C);
  G.RoadFactor = cGlobalNoLimit;
  G.GenerateAdditionalRoads();
  EXPECT_FALSE(A->HasNeighbourName("C")) << "with no limit, joined pairs get no road";
  G.RoadFactor = 1.2f;
  G.GenerateAdditionalRoads();
  EXPECT_TRUE(A->HasNeighbourName("C") && C->HasNeighbourName("A")) << "the route is 1.41 times the distance";
  ASSERT_FALSE(G.Roads.empty());
  EXPECT_EQ(G.Roads.back().From, "A");

  // With RoadFailCount 0 a road that always fails gets one attempt (a first decal and the steep one).
  G.AngleMap.Fill(80);
  Integer Laid = 0;
  W.Sets.OnDecalLaid = [&](const TXLaidDecal&) { ++Laid; };
  G.RoadFailCount = 0;
  const Integer Before = W.Map.GetCount();
  EXPECT_FALSE(G.LayRoad(A, B));
  EXPECT_EQ(Laid, 2);
  // The value counts repeats after the first attempt: 2 gives three attempts of two decals each,
  // which makes 6.
  G.RoadFailCount = 2;
  Laid = 0;
  EXPECT_FALSE(G.LayRoad(A, B));
  EXPECT_EQ(Laid, 6);
  EXPECT_EQ(W.Map.GetCount(), Before) << "failed attempts leave no decal";
}

// Writes the list of towns for one country town with a village and a castle, parses it back, and
// then tries output names that lead out of the program folder.
TEST(TXGlobalMapTowns, TheListOfTownsNamesCastlesUnderTheirCountryTownAndTheOutputNameIsConfined)
{
  TGsWorld W;
  TXGlobalMapGenerator& G = W.Gen;
  TXFraction* Country = G.Fractions.Add();
  Country->PlayerName = "North";
  TXTown* Capital = Country->Towns.Add();
  Capital->Name = "Capital";
  Capital->PlayerName = "North";
  Capital->CustomName = "capital.keep";
  TXTown Village, Castle;
  Village.TownType = "Village";
  Village.CustomName = "v1";
  // Root names the country town under which a place is listed. The castle's Parent is the village,
  // yet its Root is the capital, so it is expected in the capital's own list.
  Village.Root = Capital;
  // The type is "BigCastle" and not plain "Castle", and it must still be listed among the castles.
  Castle.TownType = "BigCastle";
  Castle.CustomName = "c1";
  Castle.Parent = &Village;
  Castle.Root = Capital;
  G.AllTowns.Add(Capital);
  G.AllTowns.Add(&Village);
  G.AllTowns.Add(&Castle);
  const std::string Out = (W.Temp.Path() / "towns.cfg").string();
  ASSERT_TRUE(G.WriteTownsFile(Out));
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromFile(Out));
  ASSERT_EQ(Doc.Count(), 1);
  const TQVRParserStruct* Towns = Doc.Section(0)->FindKey("Towns");
  ASSERT_NE(Towns, nullptr);
  // The village and the castle are in AllTowns too, but they must appear inside the capital's
  // entry and not as towns of their own.
  ASSERT_EQ(Towns->Count(), 1);
  const TQVRParserStruct* T = Towns->Items(0);
  EXPECT_EQ(T->GetValue("Name"), "Capital");
  EXPECT_EQ(T->GetValue("CustomName"), "capital.keep");
  EXPECT_EQ(T->FindKey("Castles")->Items(0)->GetValue("CustomName"), "c1") << "a castle of one of its villages";
  EXPECT_EQ(T->FindKey("Villages")->Items(0)->GetValue("CustomName"), "v1");
  // AllTowns refers to towns that are local to this test; it is emptied so that the runs of
  // Generate() below work without them.
  G.AllTowns.Clear();

  // Four ways out of the folder: a step up, a rooted path, a drive letter, and a path that enters
  // a subfolder and then climbs two levels, ending one above the start.
  for (const char* Bad : {"..\\towns.cfg", "/tmp/towns.cfg", "C:\\towns.cfg", "out\\..\\..\\towns.cfg"}) {
    G.OutputDataFileName = Bad;
    EXPECT_THROW(G.Generate(), Exception) << Bad;
  }
  // A subfolder is allowed. Nothing in this test creates "out", so Generate() has to make it, and
  // has to read the backslash as a separator on whatever platform it runs.
  G.OutputDataFileName = "out\\towns.cfg";
  EXPECT_NO_THROW(G.Generate());
  EXPECT_TRUE(std::filesystem::exists(W.Temp.Path() / "out" / "towns.cfg"));
}
