// The world grid: sizes, tags and block flags, coordinates, views, and the tags from the terrain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/objects/world_terrain.h"
#include "game/terrain/collision_tags.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/tile_block.h"
#include "path_fixtures.h"

namespace {

// A terrain of R x C cells whose height function and tiles the test gives.
class TTestTerrain : public TXWorldTerrainSource
{
public:
  // Just the size varies. Heights are 0, tiles are empty and there are no tag collections, so this
  // terrain brings no tags of its own to a smoothing run.
  TTestTerrain(Integer ARows, Integer AColumns) : FRows(ARows), FColumns(AColumns) {}
  Integer TerrainRows() const override { return FRows; }
  Integer TerrainColumns() const override { return FColumns; }
  Single Height(Integer, Integer) const override { return 0; }
  TXTileRecord CellTiles(Integer, Integer) const override { return {}; }
  String TileBlockName(Integer) const override { return ""; }
  const TXAngleCollisionTagCollection* AngleTags() const override { return nullptr; }
  const TXTileCollisionTagCollection* TileTags() const override { return nullptr; }

private:
  // Counted in terrain cells, each two world cells wide: 5 x 5 goes with a 10 x 10 world.
  Integer FRows, FColumns;
};

}  // namespace

// Blocks are 16 cells wide, so 20 rows need 2 and 37 columns need 3. The A* grid has one row and
// one column more than the world.
TEST(TXWorld, SizesTheGridWithBlocksRoundedUpAndRefusesSidesItCannotIndex)
{
  TXWorld World(20, 37);
  EXPECT_EQ(World.RowCount(), 20);
  EXPECT_EQ(World.ColumnCount(), 37);
  EXPECT_EQ(World.Cells().BlockRows(), 2);
  EXPECT_EQ(World.Cells().BlockColumns(), 3);
  EXPECT_EQ(World.AStar().Rows(), 21);
  EXPECT_EQ(World.AStar().Columns(), 38);
  EXPECT_TRUE(World.Dirty());
  // The last cell's block exists: tags, flags and footprints there stay inside the block array.
  World.SetCellTag(19, 36, 5);
  EXPECT_EQ(World.GetCellTag(19, 36), 5);
  EXPECT_TRUE(World.GetBlockHasBlocked(19, 36));

  World.SetDirty(false);
  World.SetSize(16, 16);
  EXPECT_TRUE(World.Dirty());
  EXPECT_EQ(World.GetCellTag(15, 15), 0);
  // A refused size must throw before anything is changed, so the world stays at 16 x 16.
  EXPECT_THROW(World.SetSize(-1, 16), ECollisionData);
  EXPECT_THROW(World.SetSize(16, cWorldMaxSide + 1), ECollisionData);
  EXPECT_EQ(World.RowCount(), 16);
  EXPECT_THROW(TXWorld(40000, 4), ECollisionData);
}

TEST(TXWorld, SetCellTagKeepsTheBlockFlagsAndIgnoresCellsOutside)
{
  TXWorld World(32, 32);
  World.SetCellTag(3, 3, 2);
  EXPECT_TRUE(World.GetBlockHasBlocked(0, 0));
  World.SetCellTag(3, 3, 0);
  // The flag goes off again because no other blocked cell is left in the block; lowering one tag
  // must not clear it while another remains.
  EXPECT_FALSE(World.GetBlockHasBlocked(0, 0));
  World.SetCellTag(20, 20, 1);
  // Tag 1 is not a blocking tag, so it does not set the flag although it is not 0.
  EXPECT_FALSE(World.GetBlockHasBlocked(20, 20));
  // The row 1 << 30 would overflow if it were multiplied into an index before the range check.
  // Writes outside are dropped and reads there give 0.
  for (const auto& [R, C] : std::vector<std::pair<Integer, Integer>>{{-1, 0}, {0, -1}, {32, 0}, {0, 32}, {1 << 30, 5}}) {
    World.SetCellTag(R, C, 9);
    EXPECT_EQ(World.GetCellTag(R, C), 0);
  }
  World.ClearTags();
  EXPECT_FALSE(World.GetBlockHasBlocked(3, 3));
}

TEST(TXWorld, Tag1FreesItsAStarCellAndResetKeepsBlockedCells)
{
  TXWorld World(32, 32);
  DrawTags(World, {"#.", ".."});
  // The tags were drawn first; this call carries them into the A* costs for rows and columns 0 to
  // 31.
  World.PrepareAStarRect(0, 31, 0, 31);
  TXAStarGrid& A = World.AStar();
  EXPECT_EQ(A.Cell(0, 0).Cost, cAStarBlocked);
  EXPECT_EQ(A.Cell(0, 1).Cost, cAStarFree);
  // A search writes a cost and a closed flag next to it; the reset leaves the blocked cell alone.
  A.Cell(0, 1).Cost = 4;
  A.Cell(0, 1).Closed = 1;
  // ResetChangedBlocks visits marked blocks, so a search that writes to cells must mark them or
  // its costs stay behind.
  A.MarkChanged(0, 1);
  World.ResetChangedBlocks();
  EXPECT_EQ(A.Cell(0, 0).Cost, cAStarBlocked);
  EXPECT_EQ(A.Cell(0, 1).Cost, cAStarFree);
  EXPECT_EQ(A.Cell(0, 1).Closed, 0);
  World.SetCellTag(0, 0, 1);
  // The new tag reaches the A* cell at once, without another PrepareAStarRect.
  EXPECT_EQ(A.Cell(0, 0).Cost, cAStarFree);
  // Reset clears both flags of every block: the next reset of changed blocks touches nothing.
  World.SetCellTag(20, 20, 2);
  A.Cell(0, 1).Cost = 4;
  A.MarkChanged(0, 1);
  World.Reset();
  EXPECT_FALSE(World.GetBlockHasBlocked(20, 20));
  EXPECT_FALSE(A.BlockChanged(0, 0));
  World.ResetChangedBlocks();
  // The 4 is still there because Reset dropped the mark without restoring costs, so a later
  // ResetChangedBlocks passes this block by.
  EXPECT_EQ(A.Cell(0, 1).Cost, 4);
}

TEST(TXWorld, TurnsPositionsIntoCellsAndBackWhateverTheSideAndOutsideForNonFinitePositions)
{
  // A multiple of the block size, another even side and an odd one: the half side used as the
  // origin differs in kind, and each cell must still come back to itself.
  for (const Integer Side : {16, 18, 17}) {
    SCOPED_TRACE(Side);
    TXWorld World(Side, Side);
    for (Integer C = 0; C < Side; ++C) {
      const TXCellPoint Cell = World.WorldToCell(World.CellToWorld(C, C));
      EXPECT_EQ(Cell, (TXCellPoint{C, C}));
    }
  }
  TXWorld World(16, 16);
  EXPECT_EQ(World.WorldToCell({0, 0, 0}), (TXCellPoint{8, 8}));
  // -0.01 falls in cell 7, so positions are rounded down; cutting toward zero would put it in cell
  // 8 with its neighbour.
  EXPECT_EQ(World.WorldToCell({-0.01f, 0, 0.49f}), (TXCellPoint{7, 8}));
  const Single Inf = std::numeric_limits<Single>::infinity(), NaN = std::numeric_limits<Single>::quiet_NaN();
  // 3e30 is finite but far beyond Integer, where a plain conversion is undefined. It has to be
  // caught like the infinities and NaN.
  for (const TVector3f& P : {TVector3f{NaN, 0, 0}, TVector3f{0, 0, Inf}, TVector3f{-Inf, 0, 1}, TVector3f{3e30f, 0, 0}})
    EXPECT_EQ(World.WorldToCell(P), (TXCellPoint{-1, -1}));
}

TEST(TXWorld, AViewKeepsTheCellsAsTheyWereWhenLaterWritesChangeTheWorld)
{
  TXWorld World(40, 40);
  World.SetCellTag(5, 5, 3);
  TTestInterface Standing(&World, 1, 1);
  // The interface is allowed to write, so its moves leave entries in the cells that the view can
  // be compared by.
  Standing.Interface.SetOptions({coTest, coWrite});
  Standing.Interface.MoveTo(30, 30);
  const std::shared_ptr<const TXCellGrid> View = World.MakeView();
  World.TakeAStarEdits();
  EXPECT_FALSE(World.ViewChanged());
  World.SetCellTag(5, 5, 7);
  World.SetCellTag(39, 39, 2);
  // MoveTo takes the column first, whereas the cell calls take the row first: this is row 30,
  // column 31.
  Standing.Interface.MoveTo(31, 30);
  EXPECT_TRUE(World.ViewChanged());
  EXPECT_EQ(View->Tag(5, 5), 3);
  EXPECT_EQ(View->Tag(39, 39), 0);
  // The view still counts the entry where it stood when the view was made, although the world has
  // moved it on.
  EXPECT_EQ(View->BlockOf(30, 30).EntryCounts[TXCellGrid::LocalCell(30, 30)], 1);
  EXPECT_EQ(View->BlockOf(30, 31).EntryCounts[TXCellGrid::LocalCell(30, 31)], 0);
  EXPECT_EQ(World.GetCellTag(5, 5), 7);
  EXPECT_EQ(World.CellInterfaces(30, 31).size(), 1u);
  EXPECT_TRUE(World.CellInterfaces(30, 30).empty());
  // Untouched blocks stay shared.
  EXPECT_EQ(&View->BlockOf(20, 5), &World.Cells().BlockOf(20, 5));
  EXPECT_NE(&View->BlockOf(5, 5), &World.Cells().BlockOf(5, 5));
}

TEST(TXWorld, RebuildsSlopeTagsFromASmallHeightGrid)
{
  TXTerrainData Data;
  Data.SetSize(4, 4);
  // One raised vertex makes slopes around the middle of the terrain, at world cells 2 to 5, and
  // leaves the rest flat.
  Data.SetVertexHeight(2, 2, 2.0f);
  TXAngleCollisionTagCollection Angles;
  TXAngleCollisionTag* Steep = Angles.AddTag();
  Steep->SetStartAngle(30);
  Steep->SetEndAngle(90);
  Steep->SetTag(3);
  TXTileBlockLibrary Blocks;
  const TXTerrainDataWorldSource Source(&Data, &Blocks, &Angles, nullptr);
  TXWorld World(8, 8);
  // A tag written by other means survives; an old angle tag is replaced.
  World.SetCellTag(3, 3, 7);
  // The ground at this corner is flat, and 3 is the tag of the angle collection, so the rebuild
  // takes it for an old slope tag and clears it.
  World.SetCellTag(7, 7, 3);
  World.UpdateTerrainData(&Source);
  const std::vector<std::string> After = {
      "........",
      "........",
      "..333...",
      "..3733..",
      "..3333..",
      "...333..",
      "........",
      "........",
  };
  EXPECT_EQ(TagRows(World), After);
  EXPECT_TRUE(World.GetBlockHasBlocked(2, 2));
  // Without a source the call leaves the tags alone instead of clearing them.
  World.UpdateTerrainData(nullptr);
  EXPECT_EQ(TagRows(World), After);
}

TEST(TXWorld, RebuildsTileTagsWhereNoOtherTagStands)
{
  TXTerrainData Data;
  Data.SetSize(2, 2);
  TXTileRecord Rock;
  Rock.Tiles[0] = 1;   // cell (2i, 2j)
  Rock.Tiles[3] = 1;   // cell (2i + 1, 2j + 1)
  // The column comes first here, so this terrain cell covers world rows 0 and 1, columns 2 and 3.
  // Its two rock tiles fall on (0, 2) and (1, 3).
  Data.SetCellTiles(1, 0, Rock);   // terrain row 0, column 1
  TXTileBlockLibrary Blocks;
  for (const char* Name : {"Grass", "Rock"}) {
    auto Block = std::make_unique<TXTileBlock>();
    Block->TileBlockName = Name;
    Blocks.Add(std::move(Block));
  }
  TXTileCollisionTagCollection Tiles;
  TXTileCollisionTag* Tag = Tiles.AddTag();
  // Tile 1 is the second block added, "Rock"; the differing case shows that the tag finds its
  // block without regard to it.
  Tag->SetTileBlock("ROCK");
  Tag->SetTag(4);
  const TXTerrainDataWorldSource Source(&Data, &Blocks, nullptr, &Tiles);
  TXWorld World(4, 4);
  // One of the two rock cells already has tag 6. It keeps it, and only the other gets tag 4.
  World.SetCellTag(1, 3, 6);
  World.UpdateTerrainData(&Source);
  EXPECT_EQ(TagRows(World), (std::vector<std::string>{"..4.", "...6", "....", "...."}));
}

namespace {

// Rule names the case in a failure message; Before and After are whole grids, one character for
// each cell.
struct TSmoothCase
{
  const char* Rule;
  std::vector<std::string> Before, After;
};

// A 10 x 10 grid of cells without tags with the given rows in place.
std::vector<std::string> Grid10(std::initializer_list<std::pair<size_t, const char*>> ARows)
{
  std::vector<std::string> Grid(10, "..........");
  for (const auto& [Row, Text] : ARows)
    Grid[Row] = Text;
  return Grid;
}

} // namespace

// Each case is shaped so that one rule shows. In the dead end, columns 1 to 5 of row 3 lie between
// two walls and are closed by the 3 in column 6, so they take 3 and not the walls' 2.
TEST(TXWorld, SmoothingAppliesItsFiveRulesInOnePass)
{
  const TSmoothCase Cases[] = {
      {"an isolated cell goes, except on the outer ring",
       Grid10({{0, ".......2.."}, {2, "....2....."}, {9, ".........2"}}),
       Grid10({{0, ".......2.."}, {9, ".........2"}})},
      {"a diagonal gap closes", Grid10({{2, "..3......."}, {3, "...3......"}}),
       Grid10({{2, "..33......"}, {3, "..33......"}})},
      {"a dead end fills up to its mouth with the tag of its end",
       Grid10({{2, ".222222..."}, {3, "......3..."}, {4, ".222222..."}}),
       Grid10({{2, ".222222..."}, {3, ".333333..."}, {4, ".222222..."}})},
      {"a two-cell piece standing alone goes, a three-cell one stays",
       Grid10({{4, "....22...."}, {6, "......2..."}, {7, "......22.."}}),
       Grid10({{6, "......2..."}, {7, "......22.."}})},
  };
  for (const TSmoothCase& C : Cases) {
    SCOPED_TRACE(C.Rule);
    auto World = MakeWorld(C.Before);
    const TTestTerrain Terrain(5, 5);
    World->SmoothTerrainTags(&Terrain);
    EXPECT_EQ(TagRows(*World), C.After);
  }
}

// Row 3 is one cell high between the long wall and the stub. Columns 2 to 5 are filled with the
// stub's 4, not the wall's 5; column 1 and the part beyond the stub stay open.
TEST(TXWorld, SmoothingClosesANarrowGapBesideAStub)
{
  auto World = MakeWorld({
      "............",
      "............",
      ".5555555555.",
      "............",
      ".44444......",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............",
  });
  const TTestTerrain Terrain(6, 6);
  World->SmoothTerrainTags(&Terrain);
  EXPECT_EQ(TagRows(*World), (std::vector<std::string>{
                                 "............",
                                 "............",
                                 ".5555555555.",
                                 "..4444......",
                                 ".44444......",
                                 "............",
                                 "............",
                                 "............",
                                 "............",
                                 "............",
                                 "............",
                                 "............",
                             }));
}
