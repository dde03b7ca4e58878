// The castle generator and the castle stage: the schemes file, the content files, the scan of scheme
// images drawn here, the random choices, and a castle built on a bare terrain by the wall constructor
// of the castle fixture.
#include <gtest/gtest.h>

#include <cmath>

#include "castle_fixture.h"
#include "game/generator/castle_generator.h"
#include "game/generator/map_generator.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/scene/graphics.h"

namespace {

struct TCgColour
{
  Integer R, G, B;
  TColor Packed() const { return R | G << 8 | B << 16; }
};
const TCgColour CgBack{200, 255, 200}, CgTower{255, 0, 0}, CgGates{255, 255, 0}, CgWall{0, 255, 255}, CgOddWall{0, 50, 255},
    CgRoad{255, 0, 255}, CgRoadLink{160, 200, 160}, CgInside{64, 0, 64}, CgPattern{96, 0, 96};

const char* const cCgSettings = R"(section.begin
   VariationsFileName = .\colours.cfg
   DonjonsFileName = .\donjons.cfg
   PatternsFileName = .\patterns.cfg
   SchemesFileName = .\schemes.cfg
   CastleTypesFileName = .\types.cfg
   WallSouth = 255
   WallNorth = 254
   WallMaskRadius = 1
   GatesMaskRadius = 2
   RoadPointsColor.Red = 255
   RoadPointsColor.Blue = 255
   RoadConnectionsColor.Red = 160
   RoadConnectionsColor.Green = 200
   RoadConnectionsColor.Blue = 160
   WallPercent = 60
   SchemeScale = 1
   FillColor.Red = 128
   FillColor.Green = 255
   FillColor.Blue = 128
   PatternColor.Red = 96
   PatternColor.Blue = 96
section.end
)";

// The castle colour map "Keep": a set each for towers, gates and walls, one block of the fixture's
// castle type in each with its two variations.
String CgColours()
{
  // The ground rules of the terrain smoothing: a wall keeps the ground within 1 of its height and
  // levels a plateau of radius 2, a tower one of 1.5; nothing is smoothed.
  const struct
  {
    const char* Colour;
    const char* Block;
    const char* Variations[2];
    const char* Ground;
  } Sets[] = {{"Red = 255", "Tower", {"Full", "Bare"}, " PlateauRadius = 1.5\n"},
              {"Red = 255\n Green = 255", "Gates", {"Open", "Shut"}, ""},
              {"Green = 255\n Blue = 255", "Wall", {"Plain", "Shield"}, " MinHeight = -1\n MaxHeight = 1\n PlateauRadius = 2\n"}};
  String Text = "section.begin\n CastleColorMaps : struct.begin\n M : struct.begin\n Name = Keep\n CastleBlockSetList : struct.begin\n";
  for (const auto& Set : Sets) {
    Text += String(" ") + Set.Block + " : struct.begin\n " + Set.Colour + "\n CastleBlocks : struct.begin\n B : struct.begin\n CastleName = Keep\n";
    Text += String(" BlockName = ") + Set.Block + "\n Frequency = 1\n DeltaHeight = 0.5\n PatternMaskRadius = 1\n" + Set.Ground +
            " Variations : struct.begin\n";
    for (const char* V : Set.Variations)
      Text += String(" ") + V + " : struct.begin\n VariationName = " + V + "\n Frequency = 1\n struct.end\n";
    Text += " struct.end\n struct.end\n struct.end\n struct.end\n";
  }
  return Text + " struct.end\n struct.end\n struct.end\nsection.end\n";
}

const char* const cCgDonjons = "section.begin\n DonjonColorMaps : struct.begin\n M : struct.begin\n Name = Keep\n"
                               " DonjonColorList : struct.begin\n D : struct.begin\n Name = Keep\n Green = 200\n"
                               " DonjonPatterns : struct.begin\n P : struct.begin\n Pattern = block\n Frequency = 1\n struct.end\n"
                               " struct.end\n struct.end\n struct.end\n struct.end\n struct.end\nsection.end\n";
const char* const cCgPatterns = "section.begin\n CastlePatternLists : struct.begin\n L : struct.begin\n Name = Keep\n"
                                " PatternList : struct.begin\n P : struct.begin\n Pattern = block\n Frequency = 1\n struct.end\n"
                                " struct.end\n struct.end\n struct.end\nsection.end\n";
const char* const cCgSchemes = "section.begin\n CastleSchemeLists : struct.begin\n Note = spare\n"
                               " A : struct.begin\n Name = Keep\n Schemes : struct.begin\n Note = spare\n S : struct.begin\n FileName = first.bmp\n"
                               " Green = 0\n PlateauHeight = 2.5\n struct.end\n struct.end\n struct.end\n"
                               " B : struct.begin\n Name = Keep\n Schemes : struct.begin\n S : struct.begin\n FileName = second.bmp\n"
                               " struct.end\n struct.end\n struct.end\n struct.end\nsection.end\n";
const char* const cCgTypes = "section.begin\n CastleTypes : struct.begin\n T : struct.begin\n Name = Keep\n CastleColorMap = Keep\n"
                             " DonjonColorMap = Keep\n PatternList = Keep\n CastleSchemeList = Keep\n struct.end\n struct.end\nsection.end\n";

struct TCgRect
{
  Integer X0, Y0, X1, Y1;
  TCgColour Colour;
};

class TCastleGeneratorTest : public TCastleFixture
{
protected:
  class TSite : public TXMapGeneratorSite
  {
  public:
    explicit TSite(TCastleGeneratorTest* ATest) : FTest(ATest) {}
    TXTerrain* Terrain() override { return &FTest->Terrain; }
    TXSeasonSet* SeasonSet() override { return nullptr; }
    TXPatternCollection* Patterns() override { return &FTest->Patterns; }
    TXPlayers* Players() override { return &FTest->FWorld->Players; }
    TXWallConstructor* WallConstructor() override { return &FTest->Walls; }

  private:
    TCastleGeneratorTest* FTest;
  };

  void SetUp() override
  {
    TCastleFixture::SetUp();
    const String Colours = CgColours();
    for (const auto& [File, Text] : {std::pair{"castlegen.cfg", cCgSettings}, std::pair{"colours.cfg", Colours.c_str()},
                                     std::pair{"donjons.cfg", cCgDonjons}, std::pair{"patterns.cfg", cCgPatterns},
                                     std::pair{"schemes.cfg", cCgSchemes}, std::pair{"types.cfg", cCgTypes}})
      Write(File, Text);
    TXPlayer* Castle = FWorld->Players.AddPlayer();
    Castle->Name = "castle";
    Castle->SetPlayerRace(FWorld->Race);
    Block = Patterns.AddPattern();
    Block->Name = "block";
    Block->Width = Block->Height = 3;
    Block->CellMask.assign(4, 0);
    Terrain.SetSize(64, 64);
    Terrain.Borders()->SetEnabled(false);
    Gen.SetSite(std::make_unique<TSite>(this));
    Gen.GlobalParams()->CastlesFileName = Name("castlegen.cfg");
    Gen.Prepare();
    ASSERT_TRUE(CG().LoadFromFile(Name("castlegen.cfg")));
    CG().CastleTypeName = "Keep";
    CG().SelectCastleType();
  }

  TXCastleGenerator& CG() { return *Gen.CastleGenerator(); }
  // The scheme image: the background, then the rectangles in order (corners included).
  void Draw(Integer AW, Integer AH, const std::vector<TCgRect>& ARects)
  {
    CG().SchemeBitmap = std::make_unique<TBitmap>(AW, AH);
    for (Integer X = 0; X < AW; ++X)
      for (Integer Y = 0; Y < AH; ++Y)
        CG().SchemeBitmap->SetPixel(X, Y, CgBack.Packed());
    for (const TCgRect& R : ARects)
      for (Integer X = R.X0; X <= R.X1; ++X)
        for (Integer Y = R.Y0; Y <= R.Y1; ++Y)
          CG().SchemeBitmap->SetPixel(X, Y, R.Colour.Packed());
  }
  // Scans a fresh drawing.
  void Scan(Integer AW, Integer AH, const std::vector<TCgRect>& ARects)
  {
    CG().Towers.Clear();
    CG().Donjons.Clear();
    CG().RoadNodes.Clear();
    Draw(AW, AH, ARects);
    CG().Recognize();
  }
  static bool Linked(const TXSchemeTower* A, const TXSchemeTower* B)
  {
    return std::find(A->Neighbours.begin(), A->Neighbours.end(), B) != A->Neighbours.end();
  }

  TXTerrain Terrain{nullptr};
  TXPatternCollection Patterns;
  TXPattern* Block = nullptr;
  TXMapGenerator Gen;
};

} // namespace

TEST_F(TCastleGeneratorTest, ContentFilesLoadAndResolveAndTheFirstSchemeListOfANameWins)
{
  const TXCastleTypeItem* Type = CG().GeneratorType;
  ASSERT_NE(Type, nullptr);
  ASSERT_NE(Type->CastleColorMap, nullptr);
  ASSERT_EQ(Type->CastleColorMap->CastleBlockSetList.Count(), 3);
  const TXCastleBlock* TowerBlock = Type->CastleColorMap->CastleBlockSetList.GetItem(0)->GetItem(0);
  ASSERT_NE(TowerBlock->MainWallBlock, nullptr);
  EXPECT_EQ(TowerBlock->MainWallBlock->BlockType, btTower);
  EXPECT_EQ(TowerBlock->Variations.GetItem(1)->VariationItem->Name, "Bare");
  EXPECT_FLOAT_EQ(TowerBlock->MinHeight, -3.4e38f) << "a missing key keeps the default";
  EXPECT_EQ(Type->CastleColorMap->CastleBlockSetList.FindBlockByMainName("Gates"),
            Type->CastleColorMap->CastleBlockSetList.GetItem(1)->GetItem(0));
  EXPECT_EQ(Type->DonjonColorMap->DonjonColorList.GetItem(0)->DonjonPatterns.GetItem(0)->PatternRef, Block);
  EXPECT_EQ(CG().FillColor, 128 | 255 << 8 | 128 << 16);
  // Two lists named Keep: the first; its scheme reads what it has, the second's misses read 0. Plain
  // keys beside the lists and the schemes add none.
  ASSERT_EQ(CG().CastleSchemes.Count(), 2);
  EXPECT_EQ(CG().CastleSchemes.GetItem(0)->CastleSchemeList.Count(), 1);
  ASSERT_NE(CG().Scheme, nullptr);
  EXPECT_EQ(CG().Scheme->FileName, "first.bmp");
  EXPECT_FLOAT_EQ(CG().Scheme->PlateauHeight, 2.5f);
  const TXCastleScheme* Second = CG().CastleSchemes.GetItem(1)->CastleSchemeList.GetItem(0);
  EXPECT_EQ(Second->Green, 0);
  EXPECT_EQ(Second->PlateauHeight, 0);
  // A settings file that does not parse changes nothing; a missing one neither.
  Write("bad.cfg", "section.begin\n struct.begin\n");
  EXPECT_FALSE(CG().LoadFromFile(Name("bad.cfg")));
  EXPECT_TRUE(CG().LoadFromFile(Name("missing.cfg")));
  EXPECT_EQ(CG().GeneratorTypes.Count(), 1);
}

TEST_F(TCastleGeneratorTest, TheScanFindsRegionsCentresAndLinks)
{
  // A one-pixel tower: its centre offset is (x + x + 1) / 2 - (w + 1) / 2, its pixel centre x; it is
  // painted over with the fill colour.
  Scan(16, 10, {{5, 3, 5, 3, CgTower}});
  ASSERT_EQ(CG().Towers.Count(), 1);
  const TXSchemeTower* T = CG().Towers.GetItem(0);
  EXPECT_FLOAT_EQ(T->CentreOffsetX, (5 + 6) / 2.0f - 17 / 2.0f);
  EXPECT_FLOAT_EQ(T->CentreOffsetY, (3 + 4) / 2.0f - 11 / 2.0f);
  EXPECT_EQ(T->PixelX, 5);
  EXPECT_EQ(T->PixelY, 3);
  EXPECT_EQ(CG().SchemeBitmap->GetPixel(5, 3), CG().FillColor);
  EXPECT_NE(T->BlockType, nullptr);

  const struct
  {
    const char* Case;
    Single WallPercent;
    std::vector<TCgRect> Rects;
    std::vector<std::pair<Integer, Integer>> Links;
  } Cases[] = {
      {"two towers and a wall", 60, {{2, 4, 4, 6, CgTower}, {5, 5, 14, 5, CgWall}, {15, 4, 17, 6, CgTower}}, {{0, 1}}},
      {"no line passes at 100 percent", 100, {{2, 4, 4, 6, CgTower}, {5, 5, 14, 5, CgWall}, {15, 4, 17, 6, CgTower}}, {}},
      {"a third tower on the line",
       60,
       {{2, 4, 4, 6, CgTower}, {5, 5, 9, 5, CgWall}, {10, 4, 12, 6, CgGates}, {13, 5, 17, 5, CgWall}, {18, 4, 20, 6, CgTower}},
       {{0, 1}, {1, 2}}},
      {"only the exact colour counts", 60, {{2, 4, 4, 6, CgTower}, {5, 5, 5, 5, CgOddWall}, {6, 5, 14, 5, CgWall}, {15, 4, 17, 6, CgTower}}, {}},
  };
  for (const auto& C : Cases) {
    CG().WallPercent = C.WallPercent;
    Scan(24, 12, C.Rects);
    const Integer N = CG().Towers.Count();
    for (Integer I = 0; I < N; ++I)
      for (Integer J = I + 1; J < N; ++J) {
        const bool Expected = std::find(C.Links.begin(), C.Links.end(), std::pair{I, J}) != C.Links.end();
        EXPECT_EQ(Linked(CG().Towers.GetItem(I), CG().Towers.GetItem(J)), Expected) << C.Case << " " << I << "-" << J;
        EXPECT_EQ(Linked(CG().Towers.GetItem(J), CG().Towers.GetItem(I)), Expected) << C.Case;
      }
  }
  CG().WallPercent = 60;
  Scan(24, 12, {{2, 4, 4, 6, CgTower}, {5, 5, 14, 5, CgWall}, {15, 4, 17, 6, CgTower}});
  EXPECT_EQ(CG().LastWall.Blue, 255);
  EXPECT_FLOAT_EQ(CG().LastWall.Direction.Z, 1) << "blue WallSouth faces +z";

  // Road points whose filled regions touch on the line are linked (no pixel but the fill colour);
  // one pixel of background between them is not; a link-coloured line is.
  for (const auto& [Apart, Expected] : {std::pair{0, true}, std::pair{1, false}}) {
    Scan(20, 20, {{2, 2, 5, 5, CgRoad}, {6 + Apart, 6 + Apart, 9 + Apart, 9 + Apart, CgRoad}});
    ASSERT_EQ(CG().RoadNodes.Count(), 2);
    EXPECT_EQ(CG().RoadNodes.GetNode(0)->NeighbourCount(), Expected ? 1 : 0) << Apart;
  }
  Scan(20, 12, {{2, 4, 5, 7, CgRoad}, {6, 6, 11, 6, CgRoadLink}, {12, 4, 15, 7, CgRoad}});
  ASSERT_EQ(CG().RoadNodes.Count(), 2);
  EXPECT_EQ(CG().RoadNodes.GetNode(1)->GetNeighbour(0), CG().RoadNodes.GetNode(0));
  EXPECT_FLOAT_EQ(CG().RoadNodes.GetNode(0)->Position.X, 4 - 21 / 2.0f) << "node positions from the image centre, scaled";

  // A pattern pixel sets the mask.
  Scan(8, 8, {{3, 4, 3, 4, CgPattern}});
  EXPECT_EQ(CG().GetMask(3, 4), 1);
  EXPECT_EQ(CG().GetMask(4, 4), 0);
  EXPECT_EQ(CG().GetMask(-1, 40), 0);
}

TEST_F(TCastleGeneratorTest, WeightedChoicesDrawFromTheMapGeneratorAndZeroWeightsAreUniform)
{
  TXCastleBlockSet Set;
  for (Integer I = 0; I < 3; ++I)
    Set.Add();
  std::set<const TXCastleBlock*> Seen;
  for (Integer Key = 1; Key < 40; ++Key) {
    const Integer Low = Integer(uint32_t(Key) * 2654435761u);
    TXMapGenerator Probe;
    Probe.SetRandomKey(Low, 0);
    const Integer Expected = std::min(Probe.RandomInt(3), 2);
    Gen.SetRandomKey(Low, 0);
    const TXCastleBlock* Picked = CG().PickBlock(&Set);
    EXPECT_EQ(Picked, Set.GetItem(Expected));
    Seen.insert(Picked);
  }
  EXPECT_EQ(Seen.size(), 3u);
  Set.GetItem(1)->Frequency = 1;
  Gen.SetRandomKey(5, 0);
  EXPECT_EQ(CG().PickBlock(&Set), Set.GetItem(1)) << "only the weighted item can be reached";
  EXPECT_EQ(CG().PickVariation(nullptr), nullptr);
}

TEST_F(TCastleGeneratorTest, TheCastleStageBuildsLevelledTowersAWallAndItsCorridorAndAPlateau)
{
  // Ground rising along x; two towers 20 cells apart on one row, the wall between them, and a patch
  // of the plateau's green below them.
  TXTerrainData& Data = *Terrain.TerrainData();
  for (Integer I = 0; I <= 64; ++I)
    for (Integer J = 0; J <= 64; ++J)
      Data.SetVertexHeight(I, J, I * 0.1f);
  Draw(31, 21, {{4, 9, 6, 11, CgTower}, {7, 10, 23, 10, CgWall}, {24, 9, 26, 11, CgTower}, {8, 14, 12, 18, CgInside}});
  Gen.CastleStage();
  ASSERT_EQ(CG().Towers.Count(), 2);
  const TXCastleItem* Castle = Walls.CurrentCastle();
  ASSERT_NE(Castle, nullptr);
  const auto Towers = BlocksOf(Castle, btTower);
  ASSERT_EQ(Towers.size(), 2u);
  EXPECT_GT(BlocksOf(Castle, btWall).size(), 5u);
  EXPECT_EQ(Walls.CastleWallCount(), 1);
  EXPECT_NEAR(std::fabs(Towers[0]->Position.Y - Towers[1]->Position.Y), 0.5f, 1e-5f)
      << "the ground differs by 2, the lesser DeltaHeight is 0.5";
  // The corridor: no pattern across the wall, one away from it may be stamped.
  const Integer MidX = 64 / 2 + Integer(std::floor((Towers[0]->Position.X + Towers[1]->Position.X) / 2));
  const Integer MidY = 64 / 2 + Integer(std::floor(Towers[0]->Position.Z));
  EXPECT_EQ(Gen.NoIntersectMap(MidX, MidY), 1);
  EXPECT_FALSE(Gen.CanStamp(Block, MidX, MidY + 1, 0, false));
  EXPECT_TRUE(Gen.CanStamp(Block, MidX, MidY + 12, 0, false));
  // The plateau: a pixel of the scheme's Green takes the towers' weighted height (their objects
  // stood at 0) plus PlateauHeight; a background pixel keeps the ground.
  const auto Vertex = [&](Integer AU, Integer AV) { return Data.GetVertexHeight(32 + AU - 15, 32 - (AV - 10)); };
  EXPECT_FLOAT_EQ(Vertex(10, 16), 2.5f);
  EXPECT_FLOAT_EQ(Vertex(28, 2), (32 + 28 - 15) * 0.1f);
  for (Integer I = 0; I <= 64; ++I)
    for (Integer J = 0; J <= 64; ++J)
      ASSERT_TRUE(std::isfinite(Data.GetVertexHeight(I, J))) << I << " " << J;
  // Without a castle type there is no castle, and the log says why.
  Walls.Clear();
  CG().GeneratorType = nullptr;
  Gen.CastleStage();
  EXPECT_EQ(Walls.CurrentCastle(), nullptr);
  EXPECT_EQ(LogCount("Unknown castle type"), 1);
}

TEST_F(TCastleGeneratorTest, TheCastleTerrainStageLevelsTheGroundAtWallsAndTowersByTheirRules)
{
  // Built on flat ground at 0; then the ground rises to 5 everywhere and the stage runs.
  TXTerrainData& Data = *Terrain.TerrainData();
  const auto Ground = [&](Single AHeight) {
    for (Integer I = 0; I <= 64; ++I)
      for (Integer J = 0; J <= 64; ++J)
        Data.SetVertexHeight(I, J, AHeight);
  };
  Ground(0);
  Draw(31, 21, {{4, 9, 6, 11, CgTower}, {7, 10, 23, 10, CgWall}, {24, 9, 26, 11, CgTower}});
  Gen.CastleStage();
  const TXCastleItem* Castle = Walls.CurrentCastle();
  ASSERT_NE(Castle, nullptr);
  const auto Towers = BlocksOf(Castle, btTower);
  const auto Wall = BlocksOf(Castle, btWall);
  ASSERT_EQ(Towers.size(), 2u);
  ASSERT_GT(Wall.size(), 2u);
  Ground(5);
  Gen.CastleTerrainStage();
  // The vertex of a wall block: its position rounded (halves to even), ADi and ADj from it.
  const auto At = [&](Single AX, Single AZ, Integer ADi = 0, Integer ADj = 0) {
    return Data.GetVertexHeight(Integer(std::nearbyint(AX)) + 32 + ADi, 32 - Integer(std::nearbyint(AZ)) + ADj);
  };
  const TVector3f Middle = Wall[Wall.size() / 2]->Position;
  EXPECT_FLOAT_EQ(At(Middle.X, Middle.Z), Middle.Y) << "the wall's plateau";
  EXPECT_FLOAT_EQ(At(Middle.X, Middle.Z, 0, 2), Middle.Y) << "2 away: on the plateau";
  EXPECT_FLOAT_EQ(At(Middle.X, Middle.Z, 0, 4), 5) << "beyond every plateau";
  for (const TXMainWallBlockItem* Tower : Towers) {
    const Integer I0 = Integer(std::floor(32 + Tower->Position.X)), J0 = Integer(std::floor(32 - Tower->Position.Z));
    EXPECT_FLOAT_EQ(Data.GetVertexHeight(I0, J0), Tower->Position.Y) << "the tower's plateau";
  }
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(0, 0), 5);
  EXPECT_EQ(LogCount("Smoothing castle terrain"), 1);

  // Without a castle the stage does nothing.
  Walls.Clear();
  Ground(5);
  Gen.CastleTerrainStage();
  EXPECT_FLOAT_EQ(At(Middle.X, Middle.Z), 5);
  EXPECT_EQ(LogCount("Smoothing castle terrain"), 1);
}
