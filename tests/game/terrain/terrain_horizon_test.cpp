// The terrain borders' brushes, normalisation and drawing, and the horizon pass with the terrain
// texture, checked on real pixels of a headless frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "game/terrain/cliff_block_set.h"
#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/graph.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/render_statistics.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/random.h"
#include "texture_readback.h"

namespace {

// ---- Brushes and normalisation

struct TBorderedTerrain
{
  // The map is sized before its borders are fetched, so B's regions are measured against the final
  // map. B only points at what Terrain hands out, which is why it starts as null and is set in the
  // body.
  explicit TBorderedTerrain(Integer ASize) : Terrain(nullptr)
  {
    Terrain.SetSize(ASize, ASize);
    B = Terrain.Borders();
  }
  // Copies a region's heights into one list, so a whole region can be compared with an earlier
  // copy by a single equality. Vertex (I, J) lands at index I * (Height + 1) + J.
  std::vector<Single> RegionHeights(Integer ARegion) const
  {
    const TXTerrainDataLite& G = *B->Region(ARegion);
    std::vector<Single> H;
    // Both loops include their upper bound, because a grid of W x H cells has (W + 1) x (H + 1)
    // vertices and the last row and column are the ones shared with a neighbour.
    for (Integer I = 0; I <= G.Width(); ++I)
      for (Integer J = 0; J <= G.Height(); ++J)
        H.push_back(G.GetVertexHeight(I, J));
    return H;
  }
  TXTerrain Terrain;
  TXTerrainBorders* B = nullptr;
};

// Copies every region first, strokes the middle of the map, then its top edge, and compares after
// each stroke. The brush takes plane coordinates centred on the map, while the grids count from 0,
// so on this 32 x 32 map a plane value p is vertex p + 16.
TEST(TXTerrainBorders, BrushesContinueAcrossTheMapEdgeOnly)
{
  TBorderedTerrain F(32);
  std::array<std::vector<Single>, cBorderRegionCount> Before;
  for (Integer R = 0; R < cBorderRegionCount; ++R)
    Before[size_t(R)] = F.RegionHeights(R);
  // Plane (0, 0) is vertex (16, 16), 16 units from each edge, so the stroke has no reason to reach
  // a region and the copies must match exactly.
  F.Terrain.RaiseBrush(0, 0, 1, 3, false);
  for (Integer R = 0; R < cBorderRegionCount; ++R)
    EXPECT_EQ(F.RegionHeights(R), Before[size_t(R)]) << BorderRegionNames[R] << ": a stroke inside the map";
  // On the top edge (b = H div 2): the map and MT rise, the sides stay.
  F.Terrain.RaiseBrush(2, 16, 1, 3, false);
  // Plane (2, 16) is vertex (2 + 16, 16 + 16) = (18, 32), on the map's last row.
  EXPECT_GT(F.Terrain.TerrainData()->GetVertexHeight(18, 32), 0);
  // MT's first index runs across the map edge and its second along it. Row MT.Width() is the joint
  // with the map, so row MT.Width() - 1 is one step outside it, and column 18 is the map's x of
  // 18.
  const TXTerrainDataLite& MT = *F.B->Region(brMT);
  EXPECT_GT(MT.GetVertexHeight(MT.Width() - 1, 18), 0) << "one row out of the map";
  EXPECT_EQ(F.RegionHeights(brMB), Before[brMB]);
  // Map and region each store their own copy of the shared edge. The exact comparison below holds
  // once MatchEdges has made the two copies equal.
  F.B->MatchEdges();
  for (Integer I = 0; I <= MT.Height(); ++I)
    EXPECT_EQ(MT.GetVertexHeight(MT.Width(), I), F.Terrain.TerrainData()->GetVertexHeight(I, 32)) << I;
  // Picking the plateau height on the MT/RT joint takes RT's value, the later region.
  F.B->Region(brMT)->SetVertexHeight(MT.Width() - 2, MT.Height(), 5);
  F.B->Region(brRT)->SetVertexHeight(MT.Width() - 2, 0, 7);
  // Plane (16, 18) is the right edge in x and two units above the top edge at 16, which is the
  // vertex in row MT.Width() - 2 set just above.
  F.Terrain.PlateauBrush(16, 18, false, 0, false);
  EXPECT_EQ(TerrainPlateauHeight(), 7);
}

TEST(TXTerrainBorders, PaintsTilesOnlyWithARealTileAndNoRamp)
{
  TBorderedTerrain F(16);
  TXPaintBrush Brush;
  Brush.tileBrush = 3;
  Brush.size = 0;
  // Reads the region afresh on each call, so it shows the tile as it is now. Cell (0, 8) is in the
  // row next to the map's bottom edge, and column 8 is plane x = 8 - 16 / 2 = 0.
  const auto MBTile = [&] { return F.B->Region(brMB)->GetCellTiles(0, 8).Tiles[0]; };
  // The starting tile is read and kept rather than assumed, so the refused strokes are judged
  // against whatever the region held at first.
  const Byte Was = MBTile();
  // Plane point (0, -8.25): just beyond the bottom edge, in MB's first cells.
  for (const auto& [Tile, Ramp, Apply] : {std::tuple{ShortInt(-1), Byte(0), true}, {ShortInt(3), Byte(1), true},
                                          {ShortInt(3), Byte(0), false}}) {
    // Works on a copy, so Brush itself keeps tile 3 and no ramp for the stroke that must succeed.
    // Each case spoils one condition: no tile, a ramp, or a stroke that is not applied.
    TXPaintBrush B = Brush;
    B.tileBrush = Tile;
    B.ramp = Ramp;
    F.B->PaintTiles(B, Apply, 0, -8.25f);
    EXPECT_EQ(MBTile(), Was) << Tile << " " << Integer(Ramp) << " " << Apply;
  }
  // The same point with all three conditions met. Without this stroke the refusals above could
  // pass simply because the point misses the region.
  F.B->PaintTiles(Brush, true, 0, -8.25f);
  // Counts corners across the whole region that hold tile 3, so the check does not depend on which
  // cell or corner the brush picks.
  Integer Painted = 0;
  const TXTerrainDataLite& MB = *F.B->Region(brMB);
  for (Integer X = 0; X < MB.Width(); ++X)
    for (Integer Y = 0; Y < MB.Height(); ++Y)
      for (Byte T : MB.GetCellTiles(X, Y).Tiles)
        Painted += T == 3 ? 1 : 0;
  EXPECT_GT(Painted, 0);
  // Bit 2 is the flag a change of tiles raises on a region; the frame tests below expect it to be
  // cleared again once the region has been drawn.
  EXPECT_TRUE(F.B->RegionFlags(brMB) & 2);
}

TEST(TXTerrainBorders, LayerWritersPlaceTheInsetFrameCornersByRotationMirrorAndFlip)
{
  // Frame (64, 128) of a 256 x 512 atlas, insets 1/256 and 1/512: corners 0..3 before turning.
  const Single S0 = 64.0f / 256 + 1.0f / 256, S1 = 128.0f / 256 - 1.0f / 256;
  // The frame is 64 texels wide and high, and each side is pulled inwards by its inset. S runs
  // from 0.25390625 to 0.49609375 and T from 0.251953125 to 0.373046875, so filtering at the
  // border does not pick up the neighbouring frame.
  const Single T0 = 128.0f / 512 + 1.0f / 512, T1 = 192.0f / 512 - 1.0f / 512;
  // The corners go round the frame in order, so a quarter turn is a shift of the index and a
  // mirror is the same walk backwards.
  const TTexPoint Corner[4] = {{S0, T0}, {S1, T0}, {S1, T1}, {S0, T1}};
  for (const auto& [Rotation, Mirrored, Flipped] :
       {std::tuple{0, false, false}, {0, false, true}, {1, false, false}, {2, true, true}, {3, true, false}}) {
    // Two layers are passed but only index 1 is written, so layer 0 can show that its neighbour
    // was left alone. The flag is preset to 7 so that a result of 0 proves the writer cleared it.
    TXHeightFieldLayer Layers[2];
    Layers[1].LayerFlag = 7;
    FillLayerTexCoords(Layers, 1, 9, 256, 512, 64, 128, Rotation, Mirrored, Flipped, 1.0f / 256, 1.0f / 512);
    // The mask call passes material 4 after the texture call passed 9. The order matters for the
    // check below: 9 must survive the second call.
    FillLayerMaskCoords(Layers, 1, 4, 256, 512, 64, 128, Rotation, Mirrored, Flipped, 1.0f / 256, 1.0f / 512);
    EXPECT_EQ(Layers[1].MaterialIndex, 9) << "the mask writer keeps the material";
    EXPECT_EQ(Layers[1].LayerFlag, 0);
    EXPECT_EQ(Layers[0].MaterialIndex, -1);
    for (Integer K = 0; K < 4; ++K) {
      const Integer Slot = LayerCornerSlot(K, Rotation, Mirrored);
      // With rotation 1 and no mirror, corner 3 goes to slot (3 + 1) % 4 = 0. With rotation 2 and
      // mirror, corner 1 goes to slot 3 - (1 + 2) % 4 = 0.
      EXPECT_EQ(Slot, Mirrored ? 3 - (K + Rotation) % 4 : (K + Rotation) % 4);
      // Both writers got the same frame and turning, so the two coordinate sets must agree corner
      // by corner.
      for (const TTexPoint* Set : {Layers[1].Set1, Layers[1].Set2}) {
        EXPECT_FLOAT_EQ(Set[Slot].S, Corner[K].S) << Rotation << Mirrored << Flipped << " corner " << K;
        // A flip changes the T value and not the slot: 0.251953125 becomes 0.748046875.
        EXPECT_FLOAT_EQ(Set[Slot].T, Flipped ? 1 - Corner[K].T : Corner[K].T) << Rotation << " corner " << K;
      }
    }
  }
}

// Writes one cell at a time into the LT region, builds its layers and compares them with layers
// filled in by hand through the same writers that the previous test checks.
TEST(TXTerrainBorders, RegionCellLayersAscendByTileWithTheLowestCoveringTheCell)
{
  TXTileBlock Tiles[6];
  TXTerrainSet Set(&Tiles[0], nullptr);
  for (Integer I = 0; I < 6; ++I) {
    // Materials are 10 + tile, so a layer's material tells which tile made it: 12 is tile 2 and 15
    // is tile 5.
    Tiles[I].MaterialIndex = 10 + I;
    Tiles[I].TileScheme = tsSingle;
    Tiles[I].TileType = ttUsual;
    Set.AddEntry(&Tiles[I], nullptr);
  }
  Tiles[3].TileScheme = tsDouble;
  Tiles[4].TileScheme = tsTriple;   // a scheme the regions do not draw
  // Declared after Tiles and Set, so it is destroyed before them and the terrain does not outlive
  // the tile set it points to.
  TBorderedTerrain F(16);
  F.Terrain.SetTerrainSet(&Set);
  TXTerrainDataLite& G = *F.B->Region(brLT);
  // In this region's grid Width counts the rows and Height the columns, so the halves subtracted
  // below must not be swapped.
  const Integer Rows = G.Width(), Cols = G.Height();
  // Writes the record into the cell, then builds its layers and returns how many there are. The
  // builder takes positions measured from the region's middle, hence the subtraction of half the
  // rows and columns.
  const auto Layers = [&](Integer AR, Integer AC, const TXTileRecord& ARecord, TXHeightFieldLayer* AOut) {
    G.SetCellTiles(AR, AC, ARecord);
    return F.B->BuildCellLayers(G, Single(AR - Rows / 2), Single(AC - Cols / 2), AOut);
  };
  // The S of slot 0 is enough to tell which column of the atlas a layer's frame lies in, as long
  // as both layers turn their frame alike.
  const auto FrameS = [](const TXHeightFieldLayer& AL) { return AL.Set1[0].S; };
  TXHeightFieldLayer One[4], Two[4], Whole[4];
  // A cell of tile 2 alone is the reference: its one layer covers the whole cell, and the base
  // layer of the mixed cell is compared with it.
  ASSERT_EQ(Layers(1, 2, {{2, 2, 2, 2}, 0}, Whole), 1);
  // The same cell now holds two different tiles, which gives two layers. The lower tile, 2, comes
  // first as the base and tile 5 is laid over it through its corner mask.
  ASSERT_EQ(Layers(1, 2, {{5, 5, 2, 2}, 0}, Two), 2);
  EXPECT_EQ(Two[0].MaterialIndex, 12);
  EXPECT_EQ(Two[1].MaterialIndex, 15);
  EXPECT_EQ(FrameS(Two[0]), FrameS(Whole[0])) << "the lowest tile takes mask 15";
  TXHeightFieldLayer Expected[1];
  // Tile 5 holds two of the four corners, which add up to mask 8 + 2 = 10. The returned cell
  // number counts down the columns of a 4 x 4 atlas: cell 6 would be column 6 / 4 = 1 and row 6 %
  // 4 = 2, at texel (64, 128).
  const Integer F10 = CornerMaskAtlasCell(10, 0, ttUsual);
  FillLayerTexCoords(Expected, 0, 15, 256, 256, Single((F10 / 4) * 64), Single((F10 % 4) * 64), 0, false, true,
                     Tiles[5].TileXOffset, Tiles[5].TileYOffset);
  for (Integer K = 0; K < 4; ++K)
    EXPECT_FLOAT_EQ(Two[1].Set1[K].T, Expected[0].Set1[K].T) << "tile 5 with mask 8 + 2, corner " << K;
  EXPECT_FLOAT_EQ(FrameS(Two[1]), FrameS(Expected[0]));
  // The large tile: the 64-texel window of (row mod 8, column mod 8), its mask that of mask 0.
  ASSERT_EQ(Layers(11, 13, {{3, 3, 3, 3}, 0}, One), 1);
  EXPECT_EQ(One[0].MaterialIndex, 13);
  FillLayerTexCoords(Expected, 0, 13, 512, 512, 3 * 64, 5 * 64, 0, true, false, 1.0f / 256, 1.0f / 256);
  const Integer M0 = CornerMaskAtlasCellMirrored(0, 0);
  // Adds the mask coordinates to the same expected layer, whose first set was filled just above.
  // This atlas is 512 wide and 256 high, so the cell number still splits by 4, with four cells of
  // 64 texels in each column.
  FillLayerMaskCoords(Expected, 0, 13, 512, 256, Single((M0 / 4) * 64), Single((M0 % 4) * 64), 2, false, true,
                      1.0f / 256, 1.0f / 256);
  for (Integer K = 0; K < 4; ++K) {
    EXPECT_FLOAT_EQ(One[0].Set1[K].S, Expected[0].Set1[K].S);
    EXPECT_FLOAT_EQ(One[0].Set1[K].T, Expected[0].Set1[K].T);
    EXPECT_FLOAT_EQ(One[0].Set2[K].S, Expected[0].Set2[K].S);
    EXPECT_FLOAT_EQ(One[0].Set2[K].T, Expected[0].Set2[K].T);
  }
  // Tile 1 is the lowest of the cell and covers it, which leaves one layer, material 11, although
  // three of the corners hold tile 4.
  EXPECT_EQ(Layers(4, 4, {{4, 4, 1, 4}, 0}, One), 1) << "tile 4's scheme adds no layer";
  EXPECT_EQ(One[0].MaterialIndex, 11);
}

// Reads and writes through the property tables and compares with the plain accessors, so a
// property wired to the wrong member is caught. A property without a Set function is read only.
TEST(TXTerrainBorders, PublishedPropertiesReachTheBordersTheTerrainAndTheHorizon)
{
  TXHorizonRender Horizon(nullptr);
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(16, 16);
  Horizon.SetTerrain(&Terrain);
  TXTerrainBorders& B = *Horizon.TerrainBorders();
  const TMetaClass& Borders = TXTerrainBorders::StaticClass();
  const TPropInfo* Step = Borders.FindProperty("Step");
  ASSERT_TRUE(Step && Step->Set);
  // The number goes in as Extended, the floating-point kind of property value; Enabled further
  // down takes its boolean as an Int64.
  Step->Set(B, TPropValue(Extended(4)));
  EXPECT_EQ(B.Step(), 4);
  EXPECT_EQ(std::get<TPersistent*>(Borders.FindProperty("MBHF")->Get(B)), B.MBHF());
  EXPECT_FALSE(Borders.FindProperty("MBHF")->Set) << "a region's height field is read only";
  Borders.FindProperty("Enabled")->Set(B, TPropValue(Int64(0)));
  EXPECT_FALSE(B.Enabled());
  EXPECT_FALSE(B.Visible());
  EXPECT_EQ(std::get<TPersistent*>(Borders.FindProperty("LTData")->Get(B)), B.LTData());
  EXPECT_EQ(std::get<TPersistent*>(Borders.FindProperty("RBData")->Get(B)), B.RBData());
  EXPECT_FALSE(Borders.FindProperty("RBData")->Set) << "a region's grid is read only";
  const TMetaClass& Meta = TXTerrain::StaticClass();
  // Object properties come back as the base class TPersistent, so the std::get must name that type
  // and not the object's own class.
  const auto Object = [&](const char* AName) { return std::get<TPersistent*>(Meta.FindProperty(AName)->Get(Terrain)); };
  EXPECT_EQ(Object("HeightField"), Terrain.HeightField());
  EXPECT_EQ(Object("TerrainData"), Terrain.TerrainData());
  EXPECT_FALSE(Meta.FindProperty("TerrainData")->Set);
  TXTerrainSet Set(nullptr, nullptr);
  Meta.FindProperty("TerrainSet")->Set(Terrain, TPropValue(static_cast<TPersistent*>(&Set)));
  EXPECT_EQ(Terrain.TerrainSet(), &Set);
  EXPECT_EQ(Terrain.HeightField()->TerrainSet(), &Set) << "through SetTerrainSet";
  // The terrain data is an object of another class than the property expects. The setter has to
  // check the class, and the earlier tile set must still be there afterwards.
  Meta.FindProperty("TerrainSet")->Set(Terrain, TPropValue(static_cast<TPersistent*>(Terrain.TerrainData())));
  EXPECT_EQ(Object("TerrainSet"), &Set) << "no terrain set: ignored";
  TXTerrainWater Water;
  Meta.FindProperty("WaterManager")->Set(Terrain, TPropValue(static_cast<TPersistent*>(&Water)));
  EXPECT_EQ(Terrain.WaterManager(), &Water);
  TXWaterProxy Proxy(nullptr);
  const TPropInfo* ProxyWater = TXWaterProxy::StaticClass().FindProperty("WaterManager");
  ASSERT_TRUE(ProxyWater);
  EXPECT_FALSE(ProxyWater->Set);
  EXPECT_EQ(std::get<TPersistent*>(ProxyWater->Get(Proxy)), nullptr) << "no terrain";
  Proxy.SetTerrain(&Terrain);
  EXPECT_EQ(std::get<TPersistent*>(ProxyWater->Get(Proxy)), &Water);
  // Water was declared after Terrain and so is destroyed first. The terrain lets go of it while
  // both still exist.
  Terrain.SetWaterManager(nullptr);
  EXPECT_EQ(std::get<TPersistent*>(TXHorizonRender::StaticClass().FindProperty("TerrainBorders")->Get(Horizon)), &B);
  TXCliffBlock Block(nullptr);
  EXPECT_EQ(std::get<Extended>(TXCliffBlock::StaticClass().FindProperty("Height")->Get(Block)), 1) << "no mesh";
  // Horizon was declared before Terrain and outlives it, so it must drop the terrain before the
  // test ends.
  Horizon.SetTerrain(nullptr);
}

// Checks three things: step 1 leaves the heights alone, a second pass at step 4 changes nothing
// more, and one vertex is worked out by hand from the corners of its step cell.
TEST(TXTerrainBorders, NormalisingPutsEveryVertexOnItsStepTriangle)
{
  TBorderedTerrain F(16);
  TRandSeedKeeper Keep;
  // The seed is set before the heights are made, so each run checks the same relief.
  SetPinnedRandomSeed(8);
  F.Terrain.RegenerateHeights();
  // With step 1 each vertex is a corner of a step cell, so there is nothing in between to move
  // onto a plane.
  F.B->SetStep(1);
  const std::vector<Single> Rough = F.RegionHeights(brLT);
  F.B->NormalizeRegion(*F.B->Region(brLT));
  const std::vector<Single> Same = F.RegionHeights(brLT);
  for (size_t I = 0; I < Rough.size(); ++I)
    ASSERT_NEAR(Same[I], Rough[I], 1e-4f) << "step 1 changes nothing";
  // From here vertices between multiples of 4 are moved onto the triangles of the 4 x 4 step
  // cells.
  F.B->SetStep(4);
  F.B->NormalizeToStep();
  const std::vector<Single> Flat = F.RegionHeights(brLT);
  F.B->NormalizeRegion(*F.B->Region(brLT));
  const std::vector<Single> Again = F.RegionHeights(brLT);
  for (size_t I = 0; I < Flat.size(); ++I)
    ASSERT_NEAR(Again[I], Flat[I], 1e-3f) << "heights on their planes stay";
  const TXTerrainDataLite& LT = *F.B->Region(brLT);
  // Vertex (1, 2) lies on the triangle (0, 0), (4, 4), (0, 4) of its step cell.
  const Single H00 = LT.GetVertexHeight(0, 0), H44 = LT.GetVertexHeight(4, 4), H04 = LT.GetVertexHeight(0, 4);
  // Going from (0, 0), the point is 2/4 of the way to (0, 4) and then 1/4 of the way to (4, 4).
  // With heights H00 = 0, H04 = 4 and H44 = 8 the result would be 0 + 2 + 1 = 3.
  EXPECT_NEAR(LT.GetVertexHeight(1, 2), H00 + (H04 - H00) * 0.5f + (H44 - H04) * 0.25f, 1e-3f);
}

// Given the render tree, each pass takes the frame of the object it draws (the height-field pass
// that of the terrain's height field), also when its own frame was worked out before, and the
// published space partition is the tree's.
TEST(TXHorizonRender, EachPassTakesTheFrameOfTheObjectItDraws)
{
  // Stands in for the editor's objects. Each cube gets its own position, and two also their own
  // direction, so a pass that took the wrong object's frame would not match.
  struct TSources : TXHorizonSources
  {
    TQVRDummyCube Partition{nullptr}, Brush{nullptr}, Viewer{nullptr};
    TQVRBaseSceneObject* SpacePartition() override { return &Partition; }
    TQVRBaseSceneObject* StretchBrush() override { return &Brush; }
    TQVRBaseSceneObject* GroupDataViewer() override { return &Viewer; }
  } Sources;
  Sources.Partition.Position()->SetPoint(1, 2, 3);
  Sources.Partition.Direction()->SetVector(1, 0, 0);
  Sources.Brush.Position()->SetPoint(4, 0, 0);
  Sources.Viewer.Position()->SetPoint(0, 0, 5);
  Sources.Viewer.Direction()->SetVector(0, 0, -1);
  TQVRDummyCube Tree(nullptr);
  TXTerrain Terrain(nullptr);
  TXHorizonRender Horizon;
  Horizon.SetSources(&Sources);
  Horizon.SetTerrain(&Terrain);
  // Has to run before SetRenderTree: asking for the matrix makes each pass work out its own frame,
  // so a pass that went on using that result would fail below.
  for (TQVRBaseSceneObject* Pass :
       {Horizon.PartitionPass, Horizon.HeightFieldPass, Horizon.BrushesPass, Horizon.GroupDataPass})
    Pass->GetLocalMatrix();
  Horizon.SetRenderTree(&Tree);
  EXPECT_EQ(Horizon.SpacePartition(), &Sources.Partition);
  // Compares the two 4 x 4 matrices element by element, allowing 1e-6 for rounding.
  const auto SameFrame = [](TQVRBaseSceneObject* APass, TQVRBaseSceneObject* AObject) {
    const TMatrix4f& P = APass->GetLocalMatrix();
    const TMatrix4f& O = AObject->GetLocalMatrix();
    for (Integer R = 0; R < 4; ++R)
      for (Integer C = 0; C < 4; ++C)
        if (std::fabs(P[R][C] - O[R][C]) > 1e-6f)
          return false;
    return true;
  };
  EXPECT_TRUE(SameFrame(Horizon.PartitionPass, &Sources.Partition));
  EXPECT_TRUE(SameFrame(Horizon.HeightFieldPass, Terrain.HeightField()));
  EXPECT_TRUE(SameFrame(Horizon.BrushesPass, &Sources.Brush));
  EXPECT_TRUE(SameFrame(Horizon.GroupDataPass, &Sources.Viewer));
  // The counter-check: the partition stands at (1, 2, 3) and the brush at (4, 0, 0), so SameFrame
  // must be able to say no.
  EXPECT_FALSE(SameFrame(Horizon.PartitionPass, &Sources.Brush));
  Horizon.SetTerrain(nullptr);
}

TEST(TXHorizonRender, FarDistanceAndExtentsFollowTheMapAndItsBorders)
{
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(256, 256);
  TXHorizonRender Horizon;
  Horizon.SetTerrain(&Terrain);
  EXPECT_EQ(Terrain.Borders(), Horizon.TerrainBorders());
  Horizon.TerrainBorders()->SetWidth(64);
  // The diagonal of the widened square: 384 * sqrt(2) is about 543.06.
  EXPECT_NEAR(Horizon.GetFarDistance(), 543.1f, 0.05f);
  // The map's 256 plus a border of 64 on both sides is 256 + 2 * 64 = 384.
  EXPECT_EQ(Horizon.GetExtentX(), 384);
  Horizon.TerrainBorders()->SetVisible(false);
  EXPECT_EQ(Horizon.GetExtentX(), 256) << "enabled but hidden borders do not widen";
  EXPECT_EQ(Horizon.TerrainBorders()->RegionPrimitiveCount(*Horizon.TerrainBorders()->Region(brLT)), 64);
  Horizon.SetTerrain(nullptr);
  // Once detached, the terrain no longer uses the horizon's borders.
  EXPECT_NE(Terrain.Borders(), Horizon.TerrainBorders());
}

// ---- Drawing, on real pixels

// Solid 4 x 4 texture of (R, G, B) that replaces the fragment colour; AChecker halves every other
// texel and modulates the fragment colour instead.
void GiveSolidTexture(TQVRLibMaterial* AItem, Byte AR, Byte AG, Byte AB, bool AChecker = false)
{
  TQVRTexture* T = AItem->Material()->GetTexture();
  // The image class is chosen first, because the cast on the next line relies on the texture
  // holding a TQVRPersistentImage.
  T->SetImageClassName("TQVRPersistentImage");
  TBitmap* Bitmap = static_cast<TQVRPersistentImage*>(T->Image())->Picture()->Bitmap();
  Bitmap->SetSize(4, 4);
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 4; ++X) {
      // Three bytes to a pixel, stored blue, green, red, which is why AB goes into byte 0 and AR
      // into byte 2.
      Byte* P = Bitmap->ScanLine(Y) + 3 * X;
      // One bit of shift halves the colour of the odd texels: 255 becomes 127 and 64 becomes 32.
      const Integer Shift = AChecker && (X + Y) % 2 ? 1 : 0;
      P[0] = Byte(AB >> Shift);
      P[1] = Byte(AG >> Shift);
      P[2] = Byte(AR >> Shift);
    }
  // The notification comes after the pixels are written, so the texture is uploaded with the
  // finished bitmap.
  T->NotifyImageChange();
  // Nearest filtering keeps texels from blending, so pixels can be compared with exact colours.
  T->SetMinFilter(miNearest);
  T->SetMagFilter(maNearest);
  T->SetTextureMode(AChecker ? tmModulate : tmReplace);
  T->SetDisabled(false);
}

// Draws a scene object from straight above into the terrain texture in the viewer's own context,
// through the frame buffer or the frame, as the GUI's mini-map does in the game; it counts its
// draws of each kind.
class TTopDownTexture : public TXTerrainMiniMap
{
public:
  // Puts its camera in the scene that the viewer's present camera belongs to, so the viewer must
  // already have a camera when this is constructed.
  TTopDownTexture(TQVRMemoryViewer& AViewer, TQVRBaseSceneObject* ARoot, Single AExtent) : FViewer(AViewer), FRoot(ARoot)
  {
    FCamera = AViewer.Buffer()->Camera()->Scene()->CameraRoot()->AddNewChild<TQVRCamera>();
    FCamera->SetCameraStyle(csOrthogonal);
    FCamera->Position()->SetPoint(0, 50, 0);
    FCamera->Direction()->SetVector(0, -1, 0);
    // With up along -z and the view straight down, the picture has x to the right and -z at its
    // top, like the main camera of these tests.
    FCamera->Up()->SetVector(0, 0, -1);
    FCamera->SetDepthOfView(200);
    // The focal length falls as the extent grows: 16 units give 6.25 and 64 units give 1.5625.
    FCamera->SetFocalLength(100.0f / AExtent);
  }
  bool RenderToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TQVRSceneBuffer*) override
  {
    // Counted before the draw, so an attempt that fails is counted too.
    ++FBODraws;
    return FViewer.Buffer()->RenderPictureInto(FCamera, ATexture, AFrameBuffer, 0, false, false, dsPrinting, FRoot);
  }
  bool RenderToBuffer(TQVRTexture* ATexture, TQVRSceneBuffer*) override
  {
    ++FrameDraws;
    // The same picture as RenderToFBO, but with a null frame buffer, which makes it go through the
    // frame.
    return FViewer.Buffer()->RenderPictureInto(FCamera, ATexture, nullptr, 0, false, false, dsPrinting, FRoot);
  }
  void InvalidatePicture() override { ++Invalidated; }
  Integer FBODraws = 0, FrameDraws = 0, Invalidated = 0;

private:
  TQVRMemoryViewer& FViewer;
  TQVRBaseSceneObject* FRoot;
  TQVRCamera* FCamera = nullptr;
};

// A 16 x 16 map, red left, green top right and blue bottom right (cells count y from the top), with borders of width 16 and step 4
// all blue but MB, which is red, drawn from straight above over 48 x 48 units.
class THorizonFrame : public ::testing::Test
{
protected:
  // Terrain needs the scene and Set needs the tiles. Members are constructed in the order of their
  // declaration, not of this list, so Scene and Tiles must stay declared above them.
  THorizonFrame() : Terrain(Scene.ObjectRoot()), Set(&Tiles[0], nullptr)
  {
    Viewer.SetWidth(96);
    Viewer.SetHeight(96);
    Viewer.EnsureContext();
    const Byte Colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (Integer I = 0; I < 3; ++I) {
      TQVRLibMaterial* M = Library.Materials()->Add();
      M->SetName("tile" + std::to_string(I));
      GiveSolidTexture(M, Colours[I][0], Colours[I][1], Colours[I][2]);
      Tiles[I].MaterialIndex = I;
      Tiles[I].TileScheme = tsSingle;
      Set.AddEntry(&Tiles[I], nullptr);
    }
    Horizon = Scene.ObjectRoot()->AddNewChild<TXHorizonRender>();
    // Appended after the horizon was added, so the terrain follows it among the root's children.
    Scene.ObjectRoot()->AppendChild(&Terrain);
    Terrain.SetSize(16, 16);
    Terrain.SetTerrainSet(&Set);
    Terrain.HeightField()->SetMaterialLibrary(&Library);
    Horizon->SetTerrain(&Terrain);
    Horizon->SetRenderTree(Scene.ObjectRoot());
    Horizon->SetEnabled(true);
    // A border of 16 on each side of the 16-unit map makes 48 units, the width the camera and At
    // both count on.
    Horizon->TerrainBorders()->SetWidthAndStep(16, 4);
    TXTerrainData& D = *Terrain.TerrainData();
    for (Integer X = 0; X < 16; ++X)
      for (Integer Y = 0; Y < 16; ++Y) {
        // Cell (10, 3) gets tile 1 and cell (10, 12) tile 2, while a cell with X below 8 gets tile
        // 0 whatever its Y.
        const Byte T = Byte(X < 8 ? 0 : Y < 8 ? 1 : 2);
        D.SetCellTiles(X, Y, TXTileRecord{{T, T, T, T}, 0});
      }
    // All regions are filled first and MB after them; the other way round, MB's red would be
    // overwritten.
    Horizon->TerrainBorders()->FillTiles(2);
    Horizon->TerrainBorders()->Region(brMB)->FillTiles(0);
    Horizon->SetWholeMapFootprints();
    auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->SetCameraStyle(csOrthogonal);
    Camera->Position()->SetPoint(0, 50, 0);
    Camera->Direction()->SetVector(0, -1, 0);
    Camera->Up()->SetVector(0, 0, -1);
    Camera->SetDepthOfView(200);
    Camera->SetFocalLength(100.0f / 48);
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetBackgroundColor(0x000000);
    // Without lighting the tile colours reach the frame unchanged, so they can be compared
    // exactly.
    Viewer.Buffer()->SetLighting(false);
  }
  // The horizon belongs to the scene, which is destroyed after Terrain. Dropping the terrain here,
  // before any member goes, keeps the horizon from holding a dead one.
  ~THorizonFrame() override { Horizon->SetTerrain(nullptr); }

  // The frame's colour at scene point (x, z).
  std::array<Byte, 3> At(const TBitmap& AFrame, Single AX, Single AZ) const
  {
    const Integer PX = Integer((AX + 24) / 48 * Single(AFrame.Width()));
    const Integer PY = Integer((AZ + 24) / 48 * Single(AFrame.Height()));
    const Byte* P = AFrame.ScanLine(PY) + AFrame.BytesPerPixel() * PX;
    // The bitmap stores blue first, so the bytes are turned round to red, green, blue.
    return {P[2], P[1], P[0]};
  }

  TQVRMemoryViewer Viewer{nullptr};
  TQVRScene Scene{nullptr};
  TQVRMaterialLibrary Library{nullptr};
  TXTileBlock Tiles[3];
  TXTerrain Terrain;
  TXTerrainSet Set;
  TXHorizonRender* Horizon = nullptr;
};

using TRGB = std::array<Byte, 3>;
const TRGB Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255}, Black{0, 0, 0};

TEST_F(THorizonFrame, ShowsTheMapTilesAndEachBorderRegionsTiles)
{
  Viewer.Render();
  const std::unique_ptr<TBitmap> Frame = Viewer.Buffer()->CaptureBitmap();
  ASSERT_TRUE(Frame);
  EXPECT_TRUE(Horizon->Drew);
  EXPECT_EQ(TerrainBordersDrawCount, 8);
  struct TPoint { Single X, Z; TRGB Colour; const char* What; };
  // The map reaches from -8 to 8 and the borders from there to 24, so a coordinate of 16 or -16 is
  // the middle of a border strip, clear of the joints.
  const TPoint Points[] = {
      {-4, -4, Red, "map, left"},      {-4, 4, Red, "map, left"},       {4, -4, Green, "map, top right"},
      {4, 4, Blue, "map, bottom right"}, {0, 16, Red, "MB"},            {0, -16, Blue, "MT"},
      {-16, -16, Blue, "LT"},          {16, 0, Blue, "RM"},             {-16, 16, Blue, "LB"},
  };
  // Captures the frame anew on each call, so the same points can be checked after each render.
  const auto ShowsPoints = [&](const char* AFrame) {
    const std::unique_ptr<TBitmap> Shown = Viewer.Buffer()->CaptureBitmap();
    ASSERT_TRUE(Shown);
    for (const TPoint& P : Points)
      EXPECT_EQ(At(*Shown, P.X, P.Z), P.Colour) << AFrame << ": " << P.What << " at " << P.X << ", " << P.Z;
  };
  ShowsPoints("first frame");
  // The next frame draws the new tile textures once more, into the same frame buffers, which keep
  // the textures attached; then nothing is due.
  Viewer.Render();
  ShowsPoints("second frame");
  for (Integer R = 0; R < cBorderRegionCount; ++R) {
    // Flags of 0 mean that nothing is left to draw again for the region.
    EXPECT_EQ(Horizon->TerrainBorders()->RegionFlags(R), 0) << BorderRegionNames[R];
    EXPECT_TRUE(Horizon->TerrainBorders()->RegionListed(R));
    EXPECT_TRUE(Horizon->TerrainBorders()->RegionTextureAttached(R)) << BorderRegionNames[R];
  }
  // A region painted later is drawn again.
  Horizon->TerrainBorders()->Region(brMB)->FillTiles(1);
  ASSERT_TRUE(Horizon->TerrainBorders()->RegionFlags(brMB) & 2);
  // Rendered twice, like the first frames above, so the check reads a frame in which the new
  // texture is in place.
  Viewer.Render();
  Viewer.Render();
  const std::unique_ptr<TBitmap> Painted = Viewer.Buffer()->CaptureBitmap();
  EXPECT_EQ(At(*Painted, 0, 16), Green) << "MB painted";
  // Repainting one region must leave the others as they were.
  EXPECT_EQ(At(*Painted, 0, -16), Blue) << "MT as it was";
}

TEST_F(THorizonFrame, WaterCoversItsCellOnly)
{
  TXTerrainData& D = *Terrain.TerrainData();
  // Reads the cell's record and writes it back, so its other fields stay as they were.
  TXCellInfo Wet = D.GetCellInfo(2, 12);
  Wet.WaterIndex = 0;
  Wet.WaterLevel = 0;
  D.SetCellInfo(2, 12, Wet);
  // The water proxies follow the cell records at this update, so it has to come after SetCellInfo
  // and before the render.
  Terrain.UpdateAll();
  ASSERT_EQ(Terrain.WaterProxyCount(), 1);
  Viewer.Render();
  const std::unique_ptr<TBitmap> Frame = Viewer.Buffer()->CaptureBitmap();
  // Cell (2, 12) spans x -6..-5 and z 4..5 (cells count y from the top).
  EXPECT_NE(At(*Frame, -5.5f, 4.5f), Red) << "the water quad";
  // These two points are in cells (4, 12) and (2, 14), each with one cell between it and the
  // water, so pixels on the water's very edge do not matter.
  EXPECT_EQ(At(*Frame, -3.5f, 4.5f), Red) << "the dry cell beside it";
  EXPECT_EQ(At(*Frame, -5.5f, 6.5f), Red) << "the dry cell below it";
}

TEST_F(THorizonFrame, SeamsJoinTheSidesToTheMapEdge)
{
  TXTerrainBorders& B = *Horizon->TerrainBorders();
  B.SetWidthAndStep(16, 16);
  Terrain.SetSize(64, 64);
  // Width and step are set again once the map has its new size, because the counts below rest on
  // both.
  B.SetWidthAndStep(16, 16);
  B.DLEnabled = false;
  Viewer.Render();
  // 64 edge cells give 64 triangles, and 64 / 16 = 4 steps give one closing triangle each, 68 in
  // all.
  EXPECT_EQ(B.SeamTriangles(brMB), 64 + 4) << "a fan triangle per edge cell and a closing one per step";
  // A corner region touches the map in one point and has no edge to join.
  EXPECT_EQ(B.SeamTriangles(brLT), 0);
  EXPECT_FALSE(B.RegionListed(brMB)) << "no lists while DLEnabled is off";
  B.SetStep(1);
  Viewer.Render();
  // With step 1 there are as many steps as cells: 64 + 64 = 128.
  EXPECT_EQ(B.SeamTriangles(brMB), 2 * 64);
}

// A region's texture holds its tiles' own colours, whatever the diffuse colour of their materials
// (the region is lit again when it is drawn).
TEST_F(THorizonFrame, RegionTexturesHoldTheTilesOwnColours)
{
  const TQVRColor Grey(nullptr, {0.5f, 0.5f, 0.5f, 1});
  for (Integer I = 0; I < 3; ++I) {
    TQVRMaterial* M = Library.Materials()->GetItem(I)->Material();
    M->FrontProperties()->SetDiffuse(&Grey);
    // Modulating multiplies the texture by the material's colour. In replace mode the grey would
    // have no effect and the test would prove nothing; here a texture that took it in would hold
    // about half the blue.
    M->GetTexture()->SetTextureMode(tmModulate);
  }
  Viewer.Render();
  Viewer.Render();
  for (const auto& [Region, Colour] : {std::pair{brMT, Blue}, std::pair{brMB, Red}, std::pair{brRB, Blue}}) {
    TQVRTexture* T = Horizon->TerrainBorders()->RegionHeightField(Region)->Material()->GetTexture();
    ASSERT_TRUE(T->IsHandleAllocated());
    // Reads the texture itself and not the frame, so the region's own shading when it is drawn
    // cannot enter the result.
    EXPECT_EQ(ReadTextureRGB(Viewer.Buffer()->RenderingContext(), T).At(0.5f, 0.5f), Colour) << BorderRegionNames[Region];
  }
}

// The height field's shadow map steps aside while the pass draws, and only then.
TEST_F(THorizonFrame, TheHeightFieldsShadowMapStepsAsideWhileThePassDraws)
{
  struct TCountingShadows : TXTerrainShadowMap
  {
    Integer Suspended = 0, Resumed = 0;
    void SuspendShadows(TQVRRenderContextInfo&) override { ++Suspended; }
    void ResumeShadows(TQVRRenderContextInfo&) override { ++Resumed; }
  } Shadows;
  Terrain.HeightField()->SetShadowMap(&Shadows);
  Viewer.Render();
  // One frame makes one pair of calls; a suspend without its resume would leave the counts
  // unequal.
  EXPECT_EQ(Shadows.Suspended, 1);
  EXPECT_EQ(Shadows.Resumed, 1);
  // With the pass disabled the frame must not touch the shadow map, so the count stays at 1.
  Horizon->SetEnabled(false);
  Viewer.Render();
  EXPECT_EQ(Shadows.Suspended, 1);
  // Shadows is a local of this test while Terrain lives on in the fixture, so the pointer is
  // cleared before Shadows goes.
  Terrain.HeightField()->SetShadowMap(nullptr);
}

TEST_F(THorizonFrame, DrawsNothingWhileDisabled)
{
  Horizon->SetEnabled(false);
  // The terrain is hidden as well, so nothing but the background is left to be seen at a point in
  // MB, which would otherwise be red.
  Terrain.SetVisible(false);
  Viewer.Render();
  EXPECT_FALSE(Horizon->Drew);
  const std::unique_ptr<TBitmap> Frame = Viewer.Buffer()->CaptureBitmap();
  EXPECT_EQ(At(*Frame, 0, 16), Black);
}

// The terrain texture is drawn only by a mini-map, through the terrain's frame buffer or, without
// frame buffer objects for it, through the frame; it stays due while nothing could draw it.
TEST_F(THorizonFrame, TheTerrainTextureIsTheMapFromAboveDrawnByTheMiniMap)
{
  Viewer.Render();
  EXPECT_TRUE(Horizon->NeedsTextureUpdate());
  Horizon->UpdateHorizonTexture();
  EXPECT_TRUE(Horizon->NeedsTextureUpdate()) << "no mini-map: nothing draws it";
  // An extent of 16 is the size of the map, so the map fills the texture from edge to edge.
  TTopDownTexture MiniMap(Viewer, &Terrain, 16);
  Horizon->SetMiniMap(&MiniMap);
  TXHeightField& HF = *Terrain.HeightField();
  TQVRTexture* T = HF.TerrainTexture()->GetTexture();
  // Samples the middles of three quarters, in the order bottom left, bottom right, top right,
  // which is why Expected lists red, blue, green.
  const auto Texels = [&] {
    const TTextureRGB Picture = ReadTextureRGB(Viewer.Buffer()->RenderingContext(), T);
    // s along x, t along the height field's y (= -z): t 0.75 is the top half.
    return std::array<TRGB, 3>{Picture.At(0.25f, 0.25f), Picture.At(0.75f, 0.25f), Picture.At(0.75f, 0.75f)};
  };
  const std::array<TRGB, 3> Expected{Red, Blue, Green};
  Horizon->UpdateHorizonTexture();
  EXPECT_FALSE(Horizon->NeedsTextureUpdate());
  EXPECT_EQ(MiniMap.FBODraws, 1);
  EXPECT_EQ(MiniMap.Invalidated, 1) << "the mini-map's picture is out of date too";
  ASSERT_TRUE(T->IsHandleAllocated());
  EXPECT_EQ(Texels(), Expected) << "through the frame buffer";
  Horizon->UpdateHorizonTexture();
  EXPECT_EQ(MiniMap.FBODraws, 1) << "nothing due";

  HF.UseFBOTexture = false;
  // Marks the texture as due again; without this the next update would do nothing, as the call
  // before it showed.
  HF.TextureChanged = true;
  // The old texture is freed, so the texels checked next can come only from the new draw and not
  // from the frame-buffer one.
  T->FreeGLHandles();
  Horizon->UpdateHorizonTexture();
  EXPECT_EQ(MiniMap.FrameDraws, 1);
  EXPECT_FALSE(Horizon->NeedsTextureUpdate());
  EXPECT_EQ(Texels(), Expected) << "through the frame";
  // The far ground is drawn from the texture now.
  Viewer.Render();
  const std::unique_ptr<TBitmap> Frame = Viewer.Buffer()->CaptureBitmap();
  EXPECT_EQ(At(*Frame, -4, 4), Red);
  // MiniMap is a local and ends before the fixture's horizon, so the horizon must let go of it.
  Horizon->SetMiniMap(nullptr);
}

// A 64 x 64 map of 4 x 4 sectors (centres at -24, -8, 8, 24), the main view over its left half with
// its far plane keeping z < 30, scaled as the view's frustum is (its value at a point is far below the
// point's distance). The horizon draws the right half, outside the main view, and of the left half
// only the row of sectors whose centres lie within half a sector's diagonal (11.31) of the far plane.
TEST(THeightFieldHorizon, LeavesSectorsWellInsideTheMainViewToIt)
{
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(16);
  Viewer.SetHeight(16);
  Viewer.EnsureContext();
  TQVRScene Scene(nullptr);
  TQVRMaterialLibrary Library(nullptr);
  TXTileBlock Tile;
  TXTerrain Terrain(Scene.ObjectRoot());
  TXTerrainSet Set(&Tile, nullptr);
  GiveSolidTexture(Library.Materials()->Add(), 255, 0, 0);
  Tile.MaterialIndex = 0;
  Set.AddEntry(&Tile, nullptr);
  Terrain.SetSize(64, 64);
  Terrain.SetTerrainSet(&Set);
  TXHeightField& HF = *Terrain.HeightField();
  HF.SetMaterialLibrary(&Library);
  HF.DrawMode = 2;                               // collect the sectors, draw nothing
  const TVector3f Whole[4] = {{-32, 0, -32}, {32, 0, -32}, {32, 0, 32}, {-32, 0, 32}};
  // The near quad ends at x = -1, so the sector centres at -24 and -8 are inside it and those at 8
  // and 24 outside.
  const TVector3f Left[4] = {{-32, 0, -32}, {-1, 0, -32}, {-1, 0, 32}, {-32, 0, 32}};
  std::copy(std::begin(Whole), std::end(Whole), HF.HorizonQuad);
  std::copy(std::begin(Left), std::end(Left), HF.NearQuad);
  TQVRRenderContextInfo Rci;
  Rci.RCI.Frustum.Far = {0, 0, -1, 30};
  // This scales all four numbers by 1 / sqrt(901), about 1 / 30.02. At z = 8 the plane then gives
  // about 0.73 although the point is 22 away, so the value must be divided by the normal's length
  // before it is compared with 11.31.
  Vec4NormalizeFullInPlace(Rci.RCI.Frustum.Far);
  // Drawing sectors makes OpenGL calls, which need the context to be current, hence the Enter and
  // Leave around it.
  Viewer.Buffer()->RenderingContext()->Enter();
  HF.TrianglesDrawn = 0;
  HF.DrawHorizon(Rci);
  Viewer.Buffer()->RenderingContext()->Leave();
  // The map is flat with one tile, so the largest count stands for each sector's share.
  Integer PerSector = 0;
  for (Integer R = 0; R < HF.SectorRows(); ++R)
    for (Integer C = 0; C < HF.SectorCols(); ++C)
      PerSector = std::max(PerSector, HF.SectorTexturedTriangles(R, C));
  // Guards the next check, which would pass as 0 = 0 if no sector had triangles.
  ASSERT_GT(PerSector, 0);
  // The right half gives 2 x 4 = 8 sectors. In the left half, centres at z = 24 are 6 from the far
  // plane and count, while z = 8 is already 22 away, which leaves 2.
  EXPECT_EQ(HF.TrianglesDrawn, (8 + 2) * PerSector);
}

// ---- The sectors' two paths

// A 64 x 64 map of relief under light, from above: three checkered tile materials
// mixed within the cells (the middle one with a second texture), vertex colours, and the horizon
// pass's textured groups beyond a near quad of one quarter. The sectors drawn from buffer objects
// give the pixels of the sectors compiled into display lists.
TEST(THeightFieldPaths, BufferAndListSectorsDrawTheSamePixels)
{
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(160);
  Viewer.SetHeight(120);
  Viewer.EnsureContext();
  TQVRScene Scene(nullptr);
  TQVRMaterialLibrary Library(nullptr);
  TXTileBlock Tiles[3];
  TXTerrain Terrain(Scene.ObjectRoot());
  TXTerrainSet Set(&Tiles[0], nullptr);
  const Byte Colours[3][3] = {{255, 64, 64}, {64, 255, 64}, {64, 64, 255}};
  for (Integer I = 0; I < 3; ++I) {
    TQVRLibMaterial* M = Library.Materials()->Add();
    M->SetName("tile" + std::to_string(I));
    GiveSolidTexture(M, Colours[I][0], Colours[I][1], Colours[I][2], true);
    Tiles[I].MaterialIndex = I;
    Tiles[I].TileScheme = tsSingle;
    Set.AddEntry(&Tiles[I], nullptr);
  }
  // Refers to the material by the name given in the loop above, so the names must be set first. It
  // is the same material 2 that tile 1 names as its second.
  Library.Materials()->GetItem(1)->SetTexture2Name("tile2");
  Tiles[1].SecondMaterialIndex = 2;
  Tiles[1].TileScheme = tsDouble;
  auto* Horizon = Scene.ObjectRoot()->AddNewChild<TXHorizonRender>();
  Scene.ObjectRoot()->AppendChild(&Terrain);
  Terrain.SetSize(64, 64);
  Terrain.SetTerrainSet(&Set);
  Terrain.Borders()->SetEnabled(false);
  TXHeightField& HF = *Terrain.HeightField();
  HF.SetMaterialLibrary(&Library);
  HF.ColorMaterialMode = 1;
  Horizon->SetTerrain(&Terrain);
  Horizon->SetRenderTree(Scene.ObjectRoot());
  Horizon->SetEnabled(true);
  TRandSeedKeeper Keep;
  SetPinnedRandomSeed(7);
  Terrain.RegenerateHeights();
  TXTerrainData& D = *Terrain.TerrainData();
  // Bands 8 cells wide in x, y and x + y give cells of mixed corners: cell (9, 20) gets tiles 1,
  // 0, 2, 1 and the second field 29. The largest sum, 126, fits a Byte.
  for (Integer X = 0; X < 64; ++X)
    for (Integer Y = 0; Y < 64; ++Y)
      D.SetCellTiles(X, Y, TXTileRecord{{Byte(X / 8 % 3), Byte((X + Y) / 8 % 3), Byte(Y / 8 % 3), Byte(X / 8 % 3)}, Byte(X + Y)});
  Horizon->SetWholeMapFootprints();
  // Set after SetWholeMapFootprints, which would otherwise overwrite it. The quad covers x and z
  // from -32 to 0.
  HF.NearQuad[0] = {-32, 0, -32};
  HF.NearQuad[1] = {0, 0, -32};
  HF.NearQuad[2] = {0, 0, 0};
  HF.NearQuad[3] = {-32, 0, 0};
  auto* Light = Scene.ObjectRoot()->AddNewChild<TQVRLightSource>();
  Light->Position()->SetPoint(-20, 60, 10);
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->SetCameraStyle(csOrthogonal);
  Camera->Position()->SetPoint(0, 50, 0);
  Camera->Direction()->SetVector(0, -1, 0);
  Camera->Up()->SetVector(0, 0, -1);
  Camera->SetDepthOfView(200);
  Camera->SetFocalLength(100.0f / 70);
  Viewer.SetCamera(Camera);
  Viewer.Buffer()->SetBackgroundColor(0x000000);
  // Constructed after SetCamera, since it looks up the scene through the viewer's camera.
  TTopDownTexture MiniMap(Viewer, &Terrain, 64);
  Horizon->SetMiniMap(&MiniMap);
  // Draws the same scene by the chosen path. All sectors are invalidated and the terrain texture
  // marked as due, so nothing built for the other path is used again.
  const auto Frame = [&](bool ALists, Integer& AListCalls) {
    HF.UseDisplayLists = ALists;
    HF.InvalidateAll();
    HF.TextureChanged = true;
    Horizon->UpdateHorizonTexture();
    // Read after the texture update, so the difference counts the display lists of the two renders
    // and not those of the mini-map's draw.
    const Integer Before = RenderStatistics.DisplayListCalls;
    Viewer.Render();
    Viewer.Render();
    AListCalls = RenderStatistics.DisplayListCalls - Before;
    return Viewer.Buffer()->CaptureBitmap();
  };
  Integer ListCalls = 0, BufferListCalls = 0;
  const std::unique_ptr<TBitmap> Lists = Frame(true, ListCalls);
  const std::unique_ptr<TBitmap> Buffers = Frame(false, BufferListCalls);
  ASSERT_TRUE(Lists && Buffers);
  // Proves that the two frames came by different paths: lists were called in the first and none in
  // the second. Otherwise the pixel comparison could be one path against itself.
  EXPECT_GT(ListCalls, 0);
  EXPECT_EQ(BufferListCalls, 0);
  std::set<std::array<Byte, 3>> Seen;
  Integer Differ = 0;
  for (Integer Y = 0; Y < Lists->Height(); ++Y)
    for (Integer X = 0; X < Lists->Width(); ++X) {
      const Byte* A = Lists->ScanLine(Y) + Lists->BytesPerPixel() * X;
      const Byte* B = Buffers->ScanLine(Y) + Buffers->BytesPerPixel() * X;
      // The conditional takes the whole chain of comparisons, so a pixel counts once however many
      // of its channels differ.
      Differ += A[0] != B[0] || A[1] != B[1] || A[2] != B[2] ? 1 : 0;
      Seen.insert({A[0], A[1], A[2]});
    }
  EXPECT_EQ(Differ, 0);
  // Two blank frames would also be equal; more than 50 different colours show that there was
  // something to compare.
  EXPECT_GT(Seen.size(), 50u) << "lit relief in three checkered tiles";
  // MiniMap and Terrain are destroyed before Scene, which owns the horizon, so both are detached
  // while they still exist.
  Horizon->SetMiniMap(nullptr);
  Horizon->SetTerrain(nullptr);
}

}  // namespace
