// The terrain object: level, water, ramp and tile painting, the script brushes and its map block.
#include <gtest/gtest.h>

#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

// A terrain of the given size, flat, tile 0, every cell at ALevel.
struct TTerrainFixture
{
  explicit TTerrainFixture(Integer ASize, ShortInt ALevel = 0) : Terrain(nullptr)
  {
    Terrain.SetSize(ASize, ASize);
    Data().ResetCellInfo(ALevel);
  }
  TXTerrainData& Data() { return *Terrain.TerrainData(); }
  Integer WidestSpan()
  {
    Integer Widest = 0;
    for (Integer X = 0; X < Data().Width(); ++X)
      for (Integer Y = 0; Y < Data().Height(); ++Y) {
        const TXCellInfo I = Data().GetCellInfo(X, Y);
        Widest = std::max(Widest, CellMaxLevel(I) - CellMinLevel(I));
      }
    return Widest;
  }
  // Half-tiles run two to a cell in each direction, so a 32-cell grid is walked as 64 by 64. A
  // flag reads as 0 or 1, so the sum is the number set.
  Integer RampFlags()
  {
    Integer Count = 0;
    for (Integer A = 0; A < 2 * Data().Width(); ++A)
      for (Integer B = 0; B < 2 * Data().Height(); ++B)
        Count += Data().GetRampFlagAt(A, B);
    return Count;
  }
  // Raises to level 1 every vertex block for which AInside holds (level points a, b even).
  template <class F> void RaiseVertices(F AInside)
  {
    // The ends are included because a row of cells has one more vertex than cells: 32 cells give A
    // = 0, 2, ... 64, which is 33 vertices.
    for (Integer A = 0; A <= 2 * Data().Width(); A += 2)
      for (Integer B = 0; B <= 2 * Data().Height(); B += 2)
        if (AInside(A, B))
          Data().SetLevelAt(A, B, 1, 0);
  }
  void ClearStrayEverywhere()
  {
    for (Integer A = 0; A < 2 * Data().Width(); ++A)
      for (Integer B = 0; B < 2 * Data().Height(); ++B)
        Terrain.ClearStrayRampFlags(A, B);
  }

  TXTerrain Terrain;
};

TEST(TXTerrain, PaintingALevelThreeUpSpreadsSoThatNoCellSpansMoreThanTwo)
{
  TTerrainFixture F(32);
  TXPaintBrush Brush;
  Brush.cliffBrush = 0;
  Brush.cliffApply = 4;
  Brush.level = 3;
  F.Terrain.Paint(Brush, true, 0, 0);   // level point (32, 32)
  EXPECT_EQ(F.Terrain.GetLevelAt(32, 32), 3);
  // Half-tiles 31 and 32 in each direction meet at vertex 16, so painting point (32, 32) moves
  // (31, 31) as well.
  EXPECT_EQ(F.Terrain.GetLevelAt(31, 31), 3);
  // Cell (16, 16) holds half-tiles 32 and 33, and 33 moves with point 34. With 3 on one side, the
  // other needs at least 1 to keep the span at 3 - 1 = 2.
  EXPECT_GE(F.Terrain.GetLevelAt(34, 32), 1) << "the first ring was raised";
  EXPECT_EQ(F.Terrain.GetLevelAt(60, 60), 0);
  EXPECT_LE(F.WidestSpan(), 2);
  EXPECT_EQ(F.Data().GetCellInfo(16, 16).CliffSet, 0);
  EXPECT_EQ(F.Data().GetCellInfo(16, 16).Changed, 0) << "the cell objects were rebuilt";
}

TEST(TXTerrain, PickingStoresTheLevelUnderThePointPlusTheChange)
{
  TTerrainFixture F(8, 1);
  TXPaintBrush Brush;
  Brush.cliffApply = 4;
  // With false the ground stays as it is: the call stores the ground's level plus (cliffApply - 2)
  // in the brush, here 1 + 2 = 3.
  F.Terrain.Paint(Brush, false, 0.3f, -0.2f);
  EXPECT_EQ(Brush.level, 3);
  Brush.cliffApply = 0;
  // Selector 0 stands for -2. The result is 1 - 2 = -1, counted from the ground and not from the 3
  // stored before, which would give 1.
  F.Terrain.Paint(Brush, false, 0.3f, -0.2f);
  EXPECT_EQ(Brush.level, -1);
  // Levels saturate at the ends of a signed byte instead of wrapping.
  F.Data().SetLevelAt(8, 8, 200, 0);
  EXPECT_EQ(F.Terrain.GetLevelAt(8, 8), 127);
  F.Data().AddLevelAt(8, 8, 1, 0);
  EXPECT_EQ(F.Terrain.GetLevelAt(8, 8), 127);
  Brush.cliffApply = 4;
  F.Terrain.Paint(Brush, false, 0, 0);
  EXPECT_EQ(Brush.level, 127);
  F.Data().AddLevelAt(8, 8, -300, 0);
  EXPECT_EQ(F.Terrain.GetLevelAt(8, 8), -128);
}

TEST(TXTerrain, PaintsWaterAboveOrAtTheLoweredGroundBySelector)
{
  // The brush level is 0 for both selectors, so the selector decides only where the water lies: 0
  // puts it one above the lowered ground, 1 puts it level with the ground.
  for (Byte Selector : {Byte(0), Byte(1)}) {
    SCOPED_TRACE(Selector);
    TTerrainFixture F(32, 1);
    TXPaintBrush Brush;
    Brush.cliffBrush = 0;
    Brush.waterBrush = 2;
    Brush.cliffApply = Selector;
    Brush.level = 0;
    F.Terrain.Paint(Brush, true, 0, 0);
    EXPECT_EQ(F.Terrain.GetLevelAt(32, 32), 0);
    for (const auto& [X, Y] : {std::pair{15, 15}, {16, 16}}) {
      const TXCellInfo Cell = F.Data().GetCellInfo(X, Y);
      EXPECT_EQ(Cell.WaterIndex, 2);
      EXPECT_EQ(Cell.WaterLevel, Selector == 0 ? 1 : 0);
    }
    EXPECT_EQ(F.Data().GetCellInfo(20, 20).WaterIndex, -1);
    EXPECT_LE(F.WidestSpan(), 2);
  }
  // Raising selectors lay no water.
  TTerrainFixture F(16, 1);
  TXPaintBrush Brush;
  Brush.cliffBrush = 0;
  Brush.waterBrush = 2;
  Brush.cliffApply = 3;
  F.Terrain.Paint(Brush, true, 0, 0);
  EXPECT_EQ(F.Data().GetCellInfo(8, 8).WaterIndex, -1);
}

// One shape of raised ground around level point (32, 32), and how many ramp flags painting there
// must leave.
struct TRampCase
{
  const char* Name;
  bool (*Raised)(Integer A, Integer B);   // the vertex blocks at level 1
  Integer Flags;                          // flags the ramp sets
};

// The predicates get even level points, so A <= 32 raises the vertex at 32 and with it half-tile
// 32, but not 33. The straight edge gets 12 flags: six half-tiles across by two along.
const TRampCase RampCases[] = {
    {"one raised quarter: a plateau corner", [](Integer A, Integer B) { return A <= 32 && B <= 32; }, 36},
    {"two raised quarters: a straight edge", [](Integer A, Integer) { return A <= 32; }, 12},
    {"three raised quarters: an inner corner", [](Integer A, Integer B) { return A <= 32 || B <= 32; }, 36},
};

TEST(TXTerrain, PlacesRampsForOneTwoAndThreeRaisedQuartersAndClearsStrayFlags)
{
  for (const TRampCase& C : RampCases) {
    SCOPED_TRACE(C.Name);
    TTerrainFixture F(32);
    F.RaiseVertices(C.Raised);
    ASSERT_EQ(F.Terrain.GetLevelAt(32, 32), 1);
    F.Data().SetRampFlagAt(40, 41, true);   // a stray flag on flat ground
    TXPaintBrush Brush;
    Brush.ramp = 1;
    Brush.cliffBrush = 3;
    F.Terrain.Paint(Brush, true, 0, 0);   // level point (32, 32), cell (16, 16)
    EXPECT_EQ(F.Data().GetRampFlagAt(40, 41), 0);
    EXPECT_EQ(F.Data().GetRampFlagAt(32, 32), 1);
    EXPECT_EQ(F.Data().GetCellInfo(16, 16).CliffSet, 3);
    EXPECT_TRUE(F.Terrain.IsRampPoint(32, 32));
    // The total catches two errors: a leftover stray flag would add one, and a cleanup that took
    // the ramp's own flags would leave too few.
    EXPECT_EQ(F.RampFlags(), C.Flags) << "the ramp keeps every flag it set";

    // Flattened ground leaves every flag stray.
    F.Data().ResetCellInfo(0);
    F.ClearStrayEverywhere();
    EXPECT_EQ(F.RampFlags(), 0);
  }
}

// The raised end of a ramp that runs along a step: cell (4, 4) has its quarters 0 and 1 one level up,
// the four half-tiles from (8, 8) along the first index lie at the cell's lowest level, and the row
// beside them across the cell's border is one level up and flagged.
TEST(TXTerrain, TheRaisedEndOfARampAlongAStepIsARampPoint)
{
  struct TCase { const char* Name; Integer A, B, Level; bool Flag; bool Valid; };
  const TCase Cases[] = {
      {"the ramp's end beside the step", 0, 0, 0, false, true},
      {"a half-tile beside it without its flag", 11, 7, 1, false, false},
      {"a half-tile along it one level up", 11, 8, 1, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTerrainFixture F(16);
    // Writes one half-tile straight into its cell, without the spreading and ramp placement of a
    // brush. (11, 7) is cell (5, 3), quarter 1 * 2 + 1 = 3.
    const auto Set = [&](Integer A, Integer B, ShortInt ALevel, bool AFlag) {
      TXCellInfo Info = F.Data().GetCellInfo(A / 2, B / 2);
      Info.Levels[(A & 1) * 2 + (B & 1)] = ALevel;
      Info.Ramps[(A & 1) * 2 + (B & 1)] = AFlag ? 1 : 0;
      F.Data().SetCellInfo(A / 2, B / 2, Info);
    };
    Set(8, 8, 1, true);
    Set(8, 9, 1, false);
    for (Integer A = 8; A <= 12; ++A)
      Set(A, 7, 1, true);
    // A = 0 marks the case with no extra half-tile. The change comes last so that it overwrites
    // what was set above.
    if (C.A > 0)
      Set(C.A, C.B, ShortInt(C.Level), C.Flag);
    EXPECT_EQ(F.Terrain.IsRampPoint(8, 8), C.Valid);
  }
}

TEST(TXTerrain, AStraightRampPairsItsCellsAndLiftsTheFoot)
{
  TTerrainFixture F(32);
  F.RaiseVertices([](Integer A, Integer) { return A <= 32; });
  TXLevelOperation Op;
  Op.A = 32;
  Op.B = 32;
  Op.Mode = lmRamp;
  Op.Target = 1;
  Op.CliffSet = 0;
  F.Data().PlaceRamp(Op);
  // Flags on half-tiles 31..36 across, 31..32 along the edge.
  EXPECT_EQ(F.Data().GetRampFlagAt(36, 31), 1);
  EXPECT_EQ(F.Data().GetRampFlagAt(37, 31), 0);
  EXPECT_EQ(F.Data().GetRampFlagAt(33, 33), 0);
  Integer PX = -1, PY = -1;
  // The slope runs along the first index, so cell 16 pairs with 17 in the same row. Row 14 holds
  // half-tiles 28 and 29, short of the flagged 31..32, and has no pair.
  ASSERT_TRUE(F.Data().FindRampPair(16, 16, PX, PY));
  EXPECT_EQ(PX, 17);
  EXPECT_EQ(PY, 16);
  EXPECT_FALSE(F.Data().FindRampPair(16, 14, PX, PY));
  // The ground at the ramp's foot, vertex (17, 16) of cell (17, 16), is half a level up.
  EXPECT_FLOAT_EQ(F.Data().GetGroundHeight(17, 16), 0.5f);
  EXPECT_FLOAT_EQ(F.Data().GetGroundHeight(20, 16), 0);
}

TEST(TXTerrain, LevelSpreadingEndsAtTheGridEvenBesideACellThatSpansFourLevels)
{
  TTerrainFixture F(16);
  // Beside the painted point, on a quarter no ring reaches, as a file or a stamp may leave it.
  TXCellInfo Bad = F.Data().GetCellInfo(11, 10);
  // Quarter 3 of cell (11, 10) is half-tile (23, 21). It stays at 4 beside ground at 0, so
  // spreading that stopped only once every cell was within range would never end.
  Bad.Levels[3] = 4;
  F.Data().SetCellInfo(11, 10, Bad);
  TXLevelOperation Op;
  Op.A = 20;
  Op.B = 20;
  Op.Mode = lmLevels;
  Op.CliffSet = 0;
  Op.Target = 1;
  const Integer Radius = F.Data().MoveLevelTo(Op);
  EXPECT_EQ(F.Terrain.GetLevelAt(20, 20), 1);
  // Point 20 is vertex 10 on a grid of vertices 0 to 16, so the farther edge is 10 rings away and
  // the nearer one 6.
  EXPECT_EQ(Radius, 10) << "the rings ran out to the grid's edge";
  EXPECT_EQ(F.Data().GetCellInfo(11, 10).Levels[3], 4);
}

TEST(TXTerrain, LevelQueriesFindTheirNeighbours)
{
  TTerrainFixture F(8, -1);
  TXCellInfo Info = F.Data().GetCellInfo(4, 3);
  Info.CliffSet = 2;
  F.Data().SetCellInfo(4, 3, Info);
  // Cell (3, 3) was given no set of its own and answers with its neighbour's; (9, 9) lies outside
  // the grid and finds none.
  EXPECT_EQ(F.Data().GetCellCliffSet(3, 3), 2);
  EXPECT_EQ(F.Data().GetCellCliffSet(9, 9), -1);
  EXPECT_EQ(F.Data().GetMinLevelAround(100, 100), 127);
  Integer CliffSet = 7;
  F.Data().GetCliffSetAtPoint(6, 6, CliffSet);
  EXPECT_EQ(CliffSet, 7) << "no cell shows a cliff block";
  // Eight cells have half-tiles 0 to 15. Beyond them the level reads 0, though the ground is at
  // -1.
  EXPECT_EQ(F.Terrain.GetLevelAt(16, 0), 0);
  EXPECT_EQ(F.Terrain.GetRampFlagAt(-1, 0), 0);
}

TEST(TXTerrain, PaintsTilesOverTheBrushArea)
{
  TRandSeedKeeper Keep;
  TTerrainFixture F(16);
  TXPaintBrush Brush;
  Brush.tileBrush = 5;
  Brush.size = 1;
  Brush.round = 1;
  F.Terrain.Paint(Brush, true, 0, 0);
  // The disc of one cell: level points (16 + 2i, 16 + 2j) with i^2 + j^2 <= 1, each the four
  // quarters around a vertex.
  EXPECT_EQ(F.Data().GetCellTiles(7, 7).Tiles[3], 5);
  EXPECT_EQ(F.Data().GetCellTiles(8, 8).Tiles[0], 5);
  EXPECT_EQ(F.Data().GetCellTiles(9, 8).Tiles[0], 5);
  EXPECT_EQ(F.Data().GetCellTiles(9, 9).Tiles[0], 0) << "the disc leaves the diagonal out";
  // Quarter 3 of cell (8, 8) belongs to vertex (9, 9), where 1 + 1 > 1, so one cell can hold both
  // tiles.
  EXPECT_EQ(F.Data().GetCellTiles(8, 8).Tiles[3], 0);
}

TEST(TXTerrain, BrushesFlagTheCellsTheyCover)
{
  TTerrainFixture F(16);
  // Writing with no stream leaves Changed at 0 in every cell, so the flags seen later come from
  // the brush.
  F.Data().WriteToStream(nullptr);
  for (Integer X = 0; X < 16; ++X)
    for (Integer Y = 0; Y < 16; ++Y)
      EXPECT_EQ(F.Data().GetCellInfo(X, Y).Changed, 0);
  F.Terrain.RaiseBrush(0, 0, 1, 1, true);
  EXPECT_FLOAT_EQ(F.Data().GetVertexHeight(8, 8), 1);
  EXPECT_EQ(F.Data().GetCellInfo(8, 8).Changed, 1);
  EXPECT_EQ(F.Data().GetCellInfo(6, 6).Changed, 1);
  EXPECT_EQ(F.Data().GetCellInfo(12, 12).Changed, 0);
}

TEST(TXTerrain, WritesAndReadsItsMapBlockAndRefusesABlockCutShort)
{
  TRandSeedKeeper Keep;
  SetPinnedRandomSeed(5);
  TXTerrain Source(nullptr);
  Source.SetSize(12, 8);
  Source.Borders()->SetEnabled(false);
  Source.FillTiles(2);
  Source.RegenerateHeights();
  ClearPinnedRandomSeed();
  TMemoryStream Stream;
  Source.WriteToStream(&Stream);
  Stream.SetPosition(0);
  EXPECT_EQ(Stream.ReadInteger(), 0) << "borders flag";

  TXTerrain Read(nullptr);
  Stream.SetPosition(0);
  Read.ReadFromStream(&Stream);
  EXPECT_EQ(Read.Width(), 12);
  EXPECT_EQ(Read.Height(), 8);
  EXPECT_FLOAT_EQ(Read.TerrainData()->GetVertexHeight(5, 5), Source.TerrainData()->GetVertexHeight(5, 5));

  TMemoryStream WithBorders;
  // The flag promises borders, but the stream ends after the terrain data.
  WithBorders.WriteInteger(1);
  Source.TerrainData()->WriteToStream(&WithBorders);
  WithBorders.SetPosition(0);
  TXTerrain Kept(nullptr);
  // A size unlike the stream's 12 by 8 shows whether a failed read left anything behind.
  Kept.SetSize(3, 3);
  EXPECT_THROW(Kept.ReadFromStream(&WithBorders), ETerrainData);
  EXPECT_EQ(Kept.Width(), 3);
  // Refused before either size changes: the terrain's own and its data's both stay 3.
  EXPECT_THROW(Kept.SetSize(2000, 3), ETerrainData);
  EXPECT_EQ(Kept.Width(), 3);
  EXPECT_EQ(Kept.TerrainData()->Width(), 3);
  Kept.SetTerrainSet(nullptr);
  EXPECT_EQ(Kept.TerrainSet(), nullptr);
  Kept.SetWidth(6);
  EXPECT_EQ(Kept.TerrainData()->Width(), 6);
  EXPECT_EQ(Kept.TerrainData()->Height(), 3);
  Kept.Reset();
  EXPECT_EQ(Kept.Width(), 0);
}

}  // namespace
