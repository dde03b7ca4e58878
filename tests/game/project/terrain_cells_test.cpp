// The terrain's cliff and water cells in the map's view: they stand in the space partition and are
// drawn from its pools (the cliffs by the terrain's shader levels of detail and their material, the
// water in the water manager's one pass), and the terrain forgets the cells the partition frees.
#include <gtest/gtest.h>

#include <functional>

#include "game/objects/space_partition.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/water_fields.h"
#include "game/render/render.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/mesh/render_pools.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "game/materials/material_interface.h"
#include "project_fixture.h"

namespace {

// Counts the members a pool's callback is called with, then draws them as before.
void CellsCountDrawn(TXRenderPoolItem* APool, Integer* ACount)
{
  TXRenderPoolEvent Draw = APool->OnRender;
  APool->OnRender = [Draw, ACount](TXRenderPoolItem& APoolItem, TQVRRenderContextInfo& ARci) {
    *ACount += Integer(APoolItem.Members.size());
    if (Draw)
      Draw(APoolItem, ARci);
  };
}

// Pixels of the snapshot that are of the magenta the test paints the cliffs with.
Integer CellsMagenta(const TBitmap* APicture)
{
  Integer Count = 0;
  for (Integer Y = 0; Y < APicture->Height(); ++Y)
    for (Integer X = 0; X < APicture->Width(); ++X) {
      const Byte* P = APicture->ScanLine(Y) + X * APicture->BytesPerPixel();   // blue, green, red
      Count += P[2] > 150 && P[0] > 150 && P[1] < 90 ? 1 : 0;
    }
  return Count;
}

}  // namespace

class TTerrainCellsTest : public TProjectTest
{
};

TEST_F(TTerrainCellsTest, CliffsAndWaterStandInThePartitionAndAreDrawnFromItsPools)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  TXTerrain* Terrain = Project->Terrain();
  TXSpacePartition* Partition = Project->RenderTree()->SpacePartition();
  EXPECT_EQ(Terrain->ParentSceneObject(), Partition);
  // A disc one level up at the centre of the view, its bank all round; a pool of water beside it.
  TXPaintBrush Brush = RaisedDiscBrush();
  Terrain->Paint(Brush, true, 0, 0);
  TXPaintBrush Pond;
  Pond.cliffBrush = 0;
  Pond.waterBrush = 0;
  Pond.cliffApply = 1;
  Pond.size = 1;
  Terrain->Paint(Pond, true, -6, 0);
  ASSERT_GT(Terrain->CliffProxyCount(), 8);
  ASSERT_GT(Terrain->WaterProxyCount(), 0);

  TXTerrainData* Data = Terrain->TerrainData();
  TQVRLibMaterial* Grass = Project->Resource()->CliffBlockSetLibrary()->Materials()->FindMaterial("cliff.grass");
  ASSERT_NE(Grass, nullptr);
  TXRenderShaderLODList* Cliffs = nullptr;
  TXRenderPoolItem* Water = nullptr;
  for (Integer X = 0; X < Data->Width(); ++X)
    for (Integer Y = 0; Y < Data->Height(); ++Y) {
      if (TXCliffProxy* P = Data->GetCliffProxy(X, Y)) {
        ASSERT_EQ(P->Parent(), Partition);
        const TXSpaceChild* Child = Partition->SpaceChildOf(P);
        ASSERT_NE(Child, nullptr);
        ASSERT_NE(P->RenderPool, nullptr) << X << ", " << Y;
        EXPECT_EQ(Child->RSLODPool, P->RenderPool) << "the partition places it in the terrain's pools";
        EXPECT_EQ(P->RenderPool->ShaderLODList(), &Terrain->ShaderLODList());
        EXPECT_EQ(P->RenderPool->GetLibItem(), Grass) << "the pools of its master's material";
        Cliffs = P->RenderPool;
      }
      if (TXWaterProxy* W = Data->GetWaterProxy(X, Y)) {
        ASSERT_EQ(W->Parent(), Partition);
        ASSERT_NE(W->PoolItem, nullptr);
        EXPECT_EQ(Partition->SpaceChildOf(W)->MeshPool, W->PoolItem);
        EXPECT_TRUE(Water == nullptr || Water == W->PoolItem) << "one pool for the water";
        Water = W->PoolItem;
      }
    }
  ASSERT_TRUE(Cliffs && Water);
  EXPECT_EQ(Water->SortValue, 100) << "drawn after the other pools";
  EXPECT_EQ(Terrain->WaterManager()->CurrentPoolItem, Water);
  EXPECT_EQ(Water->Owner, Partition) << "drawn by the partition's water pool";
  EXPECT_TRUE(bool(Partition->OnAfterRender)) << "the map ends the water pass after every partition pass";
  // A water field of the map joins the same pool: one water pass a frame.
  TXWaterField* Field = Project->Map()->WaterFields()->Add();
  ASSERT_NE(Field, nullptr);
  EXPECT_EQ(Partition->SpaceChildOf(Field)->MeshPool, Water);
  Project->Map()->WaterFields()->Clear();

  // Drawn from their pools: the pools' callbacks get the cells of the view, and where the bank
  // stands the picture takes the cliff material's colour.
  Grass->Material()->GetTexture()->SetDisabled(true);
  Grass->Material()->FrontProperties()->Diffuse()->SetColor(TVector4f{0, 0, 0, 1});
  Grass->Material()->FrontProperties()->Ambient()->SetColor(TVector4f{0, 0, 0, 1});
  Grass->Material()->FrontProperties()->Emission()->SetColor(TVector4f{1, 0, 1, 1});
  Integer CliffsDrawn = 0, WaterDrawn = 0;
  CellsCountDrawn(Cliffs->GetEntry(0).RenderPool, &CliffsDrawn);
  CellsCountDrawn(Water, &WaterDrawn);
  ASSERT_TRUE(Project->TakeSnapShot());
  EXPECT_GT(CliffsDrawn, 8);
  EXPECT_GT(WaterDrawn, 0);
  EXPECT_GT(CellsMagenta(Project->SnapShotBitmap()), 100) << "the bank shows in the view";
  // Beyond the list's range (the camera far above) the cliffs are not drawn.
  Terrain->ShaderLODList().GetItem(0)->SetMaxDist(1);
  Terrain->ShaderLODList().UpdateRange();
  CliffsDrawn = 0;
  ASSERT_TRUE(Project->TakeSnapShot());
  EXPECT_EQ(CliffsDrawn, 0);
  EXPECT_EQ(CellsMagenta(Project->SnapShotBitmap()), 0);
}

TEST_F(TTerrainCellsTest, TheTerrainForgetsTheCellsThePartitionFrees)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  TXTerrain* Terrain = Project->Terrain();
  TXSpacePartition* Partition = Project->RenderTree()->SpacePartition();
  const Integer Objects = Partition->Count();
  TXPaintBrush Brush;
  Brush.cliffBrush = 0;
  Brush.waterBrush = 0;
  Brush.cliffApply = 1;
  Brush.size = 2;
  Terrain->Paint(Brush, true, 0, 0);
  const Integer Cliffs = Terrain->CliffProxyCount(), Water = Terrain->WaterProxyCount();
  ASSERT_GT(Cliffs, 0);
  ASSERT_GT(Water, 0);
  TXTerrainData* Data = Terrain->TerrainData();
  // An unloaded world frees the partition's children: the cells let their objects go with them.
  Partition->FreeChildren();
  EXPECT_EQ(Terrain->CliffProxyCount(), 0);
  EXPECT_EQ(Terrain->WaterProxyCount(), 0);
  for (Integer X = 0; X < Data->Width(); ++X)
    for (Integer Y = 0; Y < Data->Height(); ++Y) {
      ASSERT_EQ(Data->GetCliffProxy(X, Y), nullptr);
      ASSERT_EQ(Data->GetWaterProxy(X, Y), nullptr);
    }
  // Rebuilt, the cells stand again, and a new size frees them cleanly.
  Terrain->UpdateAll();
  EXPECT_EQ(Terrain->CliffProxyCount(), Cliffs);
  EXPECT_EQ(Terrain->WaterProxyCount(), Water);
  Terrain->SetSize(16, 16);
  EXPECT_EQ(Terrain->CliffProxyCount(), 0);
  EXPECT_EQ(Partition->Count(), 0) << Objects << " before the cells";
}
