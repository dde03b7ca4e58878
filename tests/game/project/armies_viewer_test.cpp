/*
 * Checks the ground height the viewer reads from a terrain, the clearing of the graph debugger's
 * lists, and the references the viewer holds to a project's players and terrain. The height is
 * that of the cell's vertices plus the level of the quarter the point falls in. The references are
 * set by property name and must turn null when the project is destroyed.
 */
#include <gtest/gtest.h>

#include "game/players/players.h"
#include "game/project/diagnostics/armies_viewer.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "project_fixture.h"
#include "qvrbase/core/vector_lists.h"

TEST_F(TProjectTest, TheArmiesViewerLiftsPointsOntoTheCellPlaneAndTheQuarterLevel)
{
  const auto Project = Start();
  Project->NewMap(8, 8, 0);
  TXTerrain* Terrain = Project->Terrain();
  TXArmiesViewer Viewer(nullptr);
  EXPECT_FLOAT_EQ(Viewer.GroundHeight(1.5f, 1.5f), 0);          // no terrain: 0
  Viewer.SetTerrain(Terrain);
  TXTerrainData* Data = Terrain->TerrainData();
  // The cell of world x 1..2, z 1..2: vertices (5, 2), (6, 2), (5, 3), (6, 3) in the grid (W/2 = H/2 = 4).
  Data->SetVertexHeight(5, 2, 2);
  Data->SetVertexHeight(6, 3, 2);
  Data->SetVertexHeight(6, 2, 2);
  Data->SetVertexHeight(5, 3, 2);
  EXPECT_NEAR(Viewer.GroundHeight(1.5f, 1.5f), 2, 1e-5);
  // A corner exactly on an integer z takes the same cell formula.
  EXPECT_NEAR(Viewer.GroundHeight(1.25f, 1.0f), 2, 1e-5);
  // Cell rows grow with z, 4 + 1 = 5, while the vertex rows above run the other way, 4 - 1 = 3 and
  // 4 - 2 = 2.
  TXCellInfo Info = Data->GetCellInfo(5, 5);
  Info.Levels[3] = 3;                         // the quarter with both fractions above one half
  Data->SetCellInfo(5, 5, Info);
  // The plane's 2 plus the quarter's level 3 make 5; the quarter at (1.25, 1.25) has no level and
  // stays at 2.
  EXPECT_NEAR(Viewer.GroundHeight(1.75f, 1.75f), 5, 1e-5);
  EXPECT_NEAR(Viewer.GroundHeight(1.25f, 1.25f), 2, 1e-5);
}

TEST(TXGraphDebugger, ClearEmptiesTheThreeLists)
{
  TXGraphDebugger Graph(nullptr);
  Graph.Starts()->Add(0, 0, 0);
  Graph.Ends()->Add(1, 0, 0);
  Graph.Points()->Add(2, 0, 0);
  Graph.Clear();
  EXPECT_EQ(Graph.Starts()->Count() + Graph.Ends()->Count() + Graph.Points()->Count(), 0);
}

TEST_F(TProjectTest, TheArmiesViewerPublishesItsReferencesAndForgetsThemWhenTheyGo)
{
  // Declared outside the block, so that the viewer outlives the project whose objects it refers
  // to.
  TXArmiesViewer Viewer(nullptr);
  {
    const auto Project = Start();
    const TMetaClass& Class = *Viewer.ClassType();
    for (const char* Name : {"Terrain", "Offset", "Players"})
      EXPECT_NE(Class.FindProperty(Name), nullptr) << Name;
    Class.FindProperty("Players")->Set(Viewer, TPropValue(static_cast<TPersistent*>(Project->Players())));
    Class.FindProperty("Terrain")->Set(Viewer, TPropValue(static_cast<TPersistent*>(Project->Terrain())));
    Class.FindProperty("Offset")->Set(Viewer, TPropValue(Extended(2.5)));
    EXPECT_EQ(Viewer.Players(), Project->Players());
    EXPECT_EQ(Viewer.Terrain(), Project->Terrain());
    EXPECT_EQ(Viewer.Offset(), 2.5f);
  }
  EXPECT_EQ(Viewer.Players(), nullptr);
  EXPECT_EQ(Viewer.Terrain(), nullptr);
}
