// The world viewer's choice of cells and its terrain heights (the drawing itself is a loop over them).
#include <gtest/gtest.h>

#include "game/objects/collision.h"
#include "game/objects/world.h"
#include "game/objects/world_viewer.h"
#include "game/terrain/terrain_data.h"

TEST(TXWorldViewer, BlockedCellsAreThoseWithATagAboveOneOrInterfacesOnATagOtherThanOne)
{
  TXWorld World(32, 32);
  TXCollisionInterface Standing;
  World.SetCellTag(2, 3, 2);                      // blocked by its tag
  World.SetCellTag(4, 4, 1);
  World.MutableCells().AddEntry(4, 4, &Standing, 0);   // tag 1: never drawn, even with interfaces
  World.MutableCells().AddEntry(6, 5, &Standing, 0);   // free, but something stands on it
  TXWorldViewer Viewer(nullptr);
  Viewer.SetWorld(&World);
  Viewer.SetMap(16, 16, 4);
  EXPECT_TRUE(Viewer.CellBlocked(2, 3));
  EXPECT_FALSE(Viewer.CellBlocked(4, 4));
  EXPECT_TRUE(Viewer.CellBlocked(6, 5));
  EXPECT_FALSE(Viewer.CellBlocked(0, 0));
  const TQuadXZ Whole = {{{-8, 0, -8}, {-8, 0, 8}, {8, 0, 8}, {8, 0, -8}}};
  const std::vector<TXCellPoint> Cells = Viewer.CellsUnder(Whole);
  EXPECT_EQ(Cells, (std::vector<TXCellPoint>{{3, 2}, {5, 6}}));
  // A footprint far from both cells visits only its own rectangle, one cell around.
  EXPECT_TRUE(Viewer.CellsUnder({{{6, 0, 6}, {6, 0, 7}, {7, 0, 7}, {7, 0, 6}}}).empty());
  World.MutableCells().RemoveEntries(4, 4, &Standing);
  World.MutableCells().RemoveEntries(6, 5, &Standing);
}

TEST(TXWorldViewer, TheTerrainHeightFollowsTheTileTriangleAndItsLevelAndIsZeroWithoutTerrain)
{
  TXWorldViewer Viewer(nullptr);
  EXPECT_EQ(Viewer.GetTerrainHeight(1, 1), 0.0f);
  TXTerrainData Terrain;
  Terrain.SetSize(4, 4);
  Terrain.SetVertexHeight(2, 2, 0);
  Terrain.SetVertexHeight(3, 2, 2);
  Terrain.SetVertexHeight(2, 3, 4);
  Terrain.SetVertexHeight(3, 3, 6);
  Viewer.SetTerrain(&Terrain);
  // Tile (2, 2) is at world x, z 0..1: the near triangle is the plane 2u + 4v.
  EXPECT_NEAR(Viewer.GetTerrainHeight(0.25f, 0.25f), 1.5f, 1e-5f);
  EXPECT_NEAR(Viewer.GetTerrainHeight(0.75f, 0.75f), 4.5f, 1e-5f);
  TXCellInfo Cell = Terrain.GetCellInfo(2, 2);
  Cell.Levels[3] = 1;
  Terrain.SetCellInfo(2, 2, Cell);
  EXPECT_NEAR(Viewer.GetTerrainHeight(0.75f, 0.75f), 5.5f, 1e-5f);
}
