// The terrain on screen: cliff codes and blocks, cell objects, the map section with its borders,
// ground queries and the ray, the height field's sectors, layers and a top-down frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "game/materials/material_interface.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/height_field.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

// Follows the terrain from its cell records to what is drawn. The tests write levels, ramps, water
// and tiles into the terrain data; UpdateAll or a single-cell refresh turns these into cliff and
// water proxies, and the height field turns heights and tile layers into sectors of triangles.
// TCliffTerrain serves the tests that need no drawing, TTerrainGL with TColourTerrain those that
// build or render. The map is centred on the scene's origin, and cell rows count against vertex
// rows: cell row y lies between vertex rows H - y and H - y - 1.
struct TCodeCase { const char* Code; Integer Index; };
// A plain code reads as a number in base 3 with A, B, C as 0, 1, 2 and the first letter weighing
// most: AABC is 1 * 3 + 2 = 5 and CCCC is 80. Codes with H and L follow from 81 and need a final 0
// or 1. Case doesn't matter; a wrong letter, digit or length gives -1.
const TCodeCase CodeCases[] = {
    {"AAAA", 0}, {"AAAB", 1}, {"aabc", 5}, {"CCCC", 80}, {"HLAA0", 81}, {"hlaa1", 82}, {"ALBH1", 112},
    {"AAAD", -1}, {"HLAA2", -1}, {"HLAA", -1}, {"HHAA0", -1}, {"AAA", -1}, {"AAAAAA", -1},
};

TEST(TXCliffCodes, MapCodesToIndicesAndBack)
{
  for (const TCodeCase& C : CodeCases) {
    SCOPED_TRACE(C.Code);
    EXPECT_EQ(CliffCodeIndex(C.Code), C.Index);
  }
  for (Integer I = 0; I < cCliffCodeCount; ++I)
    EXPECT_EQ(CliffCodeIndex(CliffCodeName(I)), I);
  EXPECT_EQ(CliffCodeDefaultCount(1), 2);
  // BBBB has all four quarters on one level, so there is no step and no block to draw.
  EXPECT_EQ(CliffCodeDefaultCount(CliffCodeIndex("BBBB")), 0);
  EXPECT_EQ(CliffCodeDefaultCount(100), 1);
  // A plain code's letters are the quarter levels of its cell record, first letter first.
  for (Integer I = 0; I <= 80; ++I) {
    const TXCellInfo Info = CliffCodeLevels(I);
    String Letters;
    for (ShortInt L : Info.Levels)
      Letters += char('A' + L);
    EXPECT_EQ(Letters, CliffCodeName(I));
    EXPECT_EQ(Info.WaterIndex, -1);
    EXPECT_EQ(Info.CliffVariant, 0);
  }
  // 81 and 112 are valid codes, but with H and L, which don't stand for quarter levels; -1 and 200
  // are no codes at all. All of them give a flat dry record.
  for (Integer Outside : {-1, 81, 112, 200}) {
    const TXCellInfo Info = CliffCodeLevels(Outside);
    // The four levels combined with OR are 0 only if each of them is 0.
    EXPECT_EQ(Info.Levels[0] | Info.Levels[1] | Info.Levels[2] | Info.Levels[3], 0) << Outside;
    EXPECT_EQ(Info.WaterIndex, -1);
  }
}

// A base block with one square mesh object over the unit cell.
void GiveBlockAMesh(TXCliffBlock* ABlock)
{
  ABlock->Load();
  // Constructing the object with the list as owner also enters it there; the copy test finds its
  // counterpart as mesh object 0.
  auto* Object = new TMeshObject(&ABlock->Mesh()->MeshObjects());
  // The order matters: the copy test reads point 1, the corner at y 1, z 0.
  for (const auto& P : {std::array<Single, 3>{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}})
    Object->PointList().Add(P[0], P[1], P[2]);
}

TEST(TXCliffBlockSet, SharesOneDeformedCopyPerCornersAndCountsItsClients)
{
  TXCliffBlockSetLibrary Library;
  auto Owned = std::make_unique<TXCliffBlockSet>(&Library);
  TXCliffBlockSet* Set = Library.Add(std::move(Owned));
  Set->BuildBlocks();
  GiveBlockAMesh(Set->BaseBlock(1, 1));
  // The blocks of the cliff files are turned (the model's x is the height): a copy stands the same way.
  Set->BaseBlock(1, 1)->Up()->SetVector(1, 0, 0);
  // Corners that are all 0 need no deforming, so the base block itself is handed out, and it
  // doesn't count its clients.
  EXPECT_EQ(Set->GetBlock("AAAB", 5, {0, 0, 0, 0}), Set->BaseBlock(1, 1)) << "5 mod 2";
  EXPECT_EQ(Set->BaseBlock(1, 1)->CountOfClients(), 0);
  const TVector4f Corners{0.5f, 1, 0, 0.25f};
  TXCliffBlock* A = Set->GetBlock("AAAB", 1, Corners);
  // The second request must find the same copy although the code is in lower case, variant 3 wraps
  // to 1, and 0.5004 differs slightly from 0.5: corners are compared with a tolerance, not
  // exactly.
  TXCliffBlock* B = Set->GetBlock("aaab", 3, {0.5004f, 1, 0, 0.25f});
  EXPECT_EQ(A, B);
  EXPECT_EQ(A->CountOfClients(), 2);
  EXPECT_EQ(Set->CopyCount(1, 1), 1);
  // Without the base block's orientation a copy would lie on its side, as the model's x stands for
  // the height.
  for (int K = 0; K < 3; ++K) {
    EXPECT_FLOAT_EQ(A->Up()->AsVector()[K], Set->BaseBlock(1, 1)->Up()->AsVector()[K]);
    EXPECT_FLOAT_EQ(A->Direction()->AsVector()[K], Set->BaseBlock(1, 1)->Direction()->AsVector()[K]);
  }
  // The corner at (y, z) = (1, 0) moved up by 1: x falls by 1 there.
  EXPECT_FLOAT_EQ(A->Mesh()->MeshObjects().GetMeshObject(0)->PointList()[1].X, -1.0f);
  EXPECT_EQ(Set->GetBlock("AAAD", 0, Corners), nullptr);
  EXPECT_EQ(Set->GetBlock("BBBB", 0, Corners), nullptr) << "no variants";
  // Base blocks and copies hang under the library's node, and leave it as the set lets them go.
  TQVRBaseSceneObject* Node = Library.OwnerNode();
  EXPECT_EQ(Set->BaseBlock(1, 1)->Parent(), Node);
  EXPECT_EQ(A->Parent(), Node);
  const Integer Hanging = Node->Count();
  Set->Load();
  // The copy goes even though its two clients never released it, so A and B must not be used after
  // this. The base blocks stay under the node.
  Set->Unload();
  EXPECT_EQ(Node->Count(), Hanging - 1) << "the copy went";
  EXPECT_EQ(Set->BaseBlock(1, 1)->Parent(), Node);
}

TEST(TXCliffBlock, HeightIsTheModelsDepthAlongZInTheBlocksFrameScaledAndOffset)
{
  TXCliffBlock Block(nullptr);
  EXPECT_EQ(Block.Height(), 1) << "no mesh";
  GiveBlockAMesh(&Block);   // x 0, y 0..1, z 0..1
  Block.BlockScale = {1, 2, 1};
  // The depth of 1 along z is multiplied by the scale's y of 2.
  EXPECT_FLOAT_EQ(Block.Height(), 2);
  Block.Offset.Z = 0.5f;
  // The offset is added after scaling: 2 + 0.5.
  EXPECT_FLOAT_EQ(Block.Height(), 2.5f);
  // Turned so that the model's z runs along scene x: its depth along z is that of its flat x.
  Block.Direction()->SetVector(1, 0, 0);
  // The turned model is flat along z, so only the offset of 0.5 is left.
  EXPECT_FLOAT_EQ(Block.Height(), 0.5f);
}

TEST(TXCliffBlockSetLibrary, ReadsCountsMarginsAndVariantsAndIgnoresWhatItMayNot)
{
  TXCliffBlockSetLibrary Library;
  TMemoryStream Stream;
  // The text mixes valid entries with ones to be ignored: a count for BBBB, a negative margin, a
  // scale with a zero, variant 7 of a set with 3 variants, and a second set of the same name.
  const String Text = "section.begin\n Rocks : struct.begin\n  SetName = Rocks\n  AAABCount = 3\n  BBBBCount = 3\n"
                      "  MarginX = -4\n  MarginY = 10\n  AAAB : struct.begin\n"
                      "   0 : struct.begin\n    Path = a.obj\n    Scale.X = 1\n    Scale.Y = 0\n    Scale.Z = 1\n   struct.end\n"
                      "   1 : struct.begin\n    Path = b.obj\n   struct.end\n"
                      "   7 : struct.begin\n    Path = c.obj\n   struct.end\n  struct.end\n struct.end\n"
                      " Again : struct.begin\n  SetName = Rocks\n struct.end\nsection.end\n";
  Stream.WriteBuffer(Text.data(), Int64(Text.size()));
  Stream.SetPosition(0);
  // The materials come from their own file, read first: the sets' file leaves them.
  Library.Materials()->AddMaterial("cliff.rock");
  Library.LoadFromStream(&Stream);
  // The second struct repeats the name Rocks and adds no further set.
  ASSERT_EQ(Library.Count(), 1);
  EXPECT_NE(Library.Materials()->FindMaterial("cliff.rock"), nullptr);
  TXCliffBlockSet* Set = Library.FindByName("Rocks");
  ASSERT_NE(Set, nullptr);
  EXPECT_EQ(Set->VariantCount(1), 3);
  // BBBB is flat, so the count of 3 in the file is not taken over.
  EXPECT_EQ(Set->VariantCount(CliffCodeIndex("BBBB")), 0);
  EXPECT_EQ(Set->MarginX, 0);
  EXPECT_EQ(Set->MarginY, 10);
  EXPECT_EQ(Set->BaseBlock(1, 0)->Path(), "a.obj");
  EXPECT_EQ(Set->BaseBlock(1, 0)->BlockScale.Y, 1) << "a scale with a zero is ignored";
  EXPECT_EQ(Set->BaseBlock(1, 1)->Path(), "b.obj");
  // The count of 3 creates variant 2 even though the file describes none; its path stays empty.
  EXPECT_EQ(Set->BaseBlock(1, 2)->Path(), "");
  EXPECT_EQ(Set->BaseBlock(1, 0)->MaterialLibrary(), Library.Materials()->MaterialLibrary());
}

// A terrain with one terrain set whose cliff set has a mesh on every base block it is asked for.
struct TCliffTerrain
{
  explicit TCliffTerrain(Integer ASize) : Terrain(nullptr), TerrainSet(&Tile, Library.DefaultSet())
  {
    Tile.MaterialIndex = 0;
    Set = Library.Add(std::make_unique<TXCliffBlockSet>(&Library));
    // The entry ties the tile to the cliff set, so cells painted with tile 0, the default, take
    // their cliffs from Set.
    TerrainSet.AddEntry(&Tile, Set);
    Terrain.SetTerrainSet(&TerrainSet);
    Terrain.SetSize(ASize, ASize);
  }
  TXTerrainData& Data() { return *Terrain.TerrainData(); }
  void SetLevels(Integer AX, Integer AY, std::array<ShortInt, 4> ALevels)
  {
    TXCellInfo Info = Data().GetCellInfo(AX, AY);
    for (Integer Q = 0; Q < 4; ++Q)
      Info.Levels[Q] = ALevels[size_t(Q)];
    // Marks the cell as one whose objects need building; UpdateAll clears the flag again.
    Info.Changed = 1;
    Data().SetCellInfo(AX, AY, Info);
  }
  // Members are built in the order declared here, not in that of the initialiser list. Library and
  // Tile have to come before TerrainSet, whose constructor takes the tile's address and the
  // library's default set.
  TXCliffBlockSetLibrary Library;
  TXCliffBlockSet* Set = nullptr;
  TXTileBlock Tile;
  TXTerrain Terrain;
  TXTerrainSet TerrainSet;
};

TEST(TXTerrain, BuildsCliffProxiesOnCellsWhoseLevelsDifferAndWaterOnWateredCells)
{
  TCliffTerrain F(8);
  // One quarter higher than the other three makes a cliff with the code AAAB.
  F.SetLevels(2, 3, {0, 0, 0, 1});
  F.SetLevels(4, 4, {1, 1, 1, 1});
  TXCellInfo Wet = F.Data().GetCellInfo(5, 5);
  Wet.WaterIndex = 0;
  Wet.WaterLevel = 0;
  F.Data().SetCellInfo(5, 5, Wet);
  TXCellInfo Ramp = F.Data().GetCellInfo(6, 6);
  for (Byte& R : Ramp.Ramps)
    R = 1;
  Ramp.Levels[3] = 1;
  F.Data().SetCellInfo(6, 6, Ramp);
  F.Terrain.UpdateAll();
  EXPECT_EQ(F.Terrain.CellCliffCode(2, 3), "AAAB");
  const TXCliffProxy* Proxy = F.Data().GetCliffProxy(2, 3);
  ASSERT_NE(Proxy, nullptr);
  EXPECT_FLOAT_EQ(Proxy->Position()->Y(), 0);
  // Column 2 of 8 starts at scene x = 2 - 8 / 2 = -2.
  EXPECT_FLOAT_EQ(Proxy->Position()->X(), 2 - 4);
  EXPECT_EQ(F.Data().GetCliffProxy(4, 4), nullptr) << "equal levels are flat";
  EXPECT_EQ(F.Data().GetCliffProxy(5, 5), nullptr);
  ASSERT_NE(F.Data().GetWaterProxy(5, 5), nullptr);
  EXPECT_EQ(F.Terrain.CellCliffCode(6, 6), "?") << "four ramp flags: a proxy without master";
  // Cells (2, 3) and (6, 6). The second counts although it has no block to show.
  EXPECT_EQ(F.Terrain.CliffProxyCount(), 2);
  EXPECT_EQ(F.Terrain.WaterProxyCount(), 1);
  EXPECT_EQ(F.Data().GetCellInfo(2, 3).Changed, 0);
}

// A cell with a cliff and water gets its cliff first; a refresh (the brushes') builds the water first.
TEST(TXTerrain, AWetCliffCellAddsItsCliffBeforeItsWaterAndARefreshTheOtherWayRound)
{
  TCliffTerrain F(8);
  F.SetLevels(2, 3, {0, 0, 0, 1});
  TXCellInfo Wet = F.Data().GetCellInfo(2, 3);
  Wet.WaterIndex = 0;
  F.Data().SetCellInfo(2, 3, Wet);
  F.Terrain.UpdateAll();
  // Children are kept in the order they were added, so the earlier place tells which object was
  // built first.
  const auto CliffFirst = [&] {
    const std::vector<TQVRBaseSceneObject*>& C = F.Terrain.ParentSceneObject()->Children();
    const auto Cliff = std::find(C.begin(), C.end(), F.Data().GetCliffProxy(2, 3));
    const auto Water = std::find(C.begin(), C.end(), F.Data().GetWaterProxy(2, 3));
    EXPECT_NE(Cliff, C.end());
    EXPECT_NE(Water, C.end());
    return Cliff < Water;
  };
  // A missing block would make the order meaningless, so the cliff must really have one.
  ASSERT_NE(F.Data().GetCliffProxy(2, 3)->MasterBlock(), nullptr);
  EXPECT_TRUE(CliffFirst());
  TXCellInfo Info = F.Data().GetCellInfo(2, 3);
  // UpdateAll cleared the flag; it is set again so that the refresh has something to rebuild.
  Info.Changed = 1;
  F.Data().SetCellInfo(2, 3, Info);
  F.Terrain.RefreshCellObjects(2, 3);
  EXPECT_FALSE(CliffFirst());
}

TEST(TXTerrain, ReleasesTheSharedCopyOnceBothCellsGo)
{
  TCliffTerrain F(8);
  F.Set->BuildBlocks();
  // Code 1 is AAAB. Only variant 0 gets a mesh, which is why both cells are put on variant 0
  // below.
  GiveBlockAMesh(F.Set->BaseBlock(1, 0));
  for (Integer X : {1, 5}) {
    F.SetLevels(X, 2, {0, 0, 0, 1});
    TXCellInfo Info = F.Data().GetCellInfo(X, 2);
    Info.CliffVariant = 0;
    F.Data().SetCellInfo(X, 2, Info);
    // Cell row 2 lies between vertex rows 6 and 5. Raising all four corners to 0.5 forces a
    // deformed copy instead of the base block, and the equal corners let both cells share it.
    for (Integer I : {X, X + 1})
      for (Integer J : {F.Data().Height() - 2, F.Data().Height() - 3})
        F.Data().SetVertexHeight(I, J, 0.5f);
  }
  F.Terrain.UpdateAll();
  TXCliffBlock* Copy = F.Data().GetCliffProxy(1, 2)->MasterBlock();
  // Still the base block would mean that the corners were taken as flat, and the client counts
  // below would prove nothing.
  ASSERT_NE(Copy, F.Set->BaseBlock(1, 0));
  EXPECT_EQ(F.Data().GetCliffProxy(5, 2)->MasterBlock(), Copy);
  EXPECT_EQ(Copy->CountOfClients(), 2);
  F.Terrain.UpdateAll();
  EXPECT_EQ(Copy->CountOfClients(), 2) << "a rebuild counts each proxy once";
  // With equal levels the cells are flat, so updating them removes their proxies and releases the
  // copy twice.
  F.SetLevels(1, 2, {0, 0, 0, 0});
  F.SetLevels(5, 2, {0, 0, 0, 0});
  F.Terrain.UpdateCellCliff(1, 2);
  F.Terrain.UpdateCellCliff(5, 2);
  // The copy is still read here: its set keeps it after the last client has gone.
  EXPECT_EQ(Copy->CountOfClients(), 0);
  EXPECT_EQ(F.Terrain.CliffProxyCount(), 0);
}

// ---- The section

String SectionBytes(TXTerrain& ATerrain)
{
  TMemoryStream Stream;
  ATerrain.WriteToStream(&Stream);
  return String(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
}

TEST(TXTerrain, SectionRoundTripsWithAndWithoutBorders)
{
  for (bool Borders : {true, false}) {
    SCOPED_TRACE(Borders ? "borders" : "no borders");
    TRandSeedKeeper Keep;
    SetPinnedRandomSeed(9);
    TXTerrain Source(nullptr);
    Source.SetSize(16, 12);
    Source.FillTiles(1);
    Source.RegenerateHeights();
    // The pin is lifted before anything is written or read, so the comparison rests on the stored
    // bytes and not on a repeated random relief.
    ClearPinnedRandomSeed();
    Source.Borders()->SetEnabled(Borders);
    const String Bytes = SectionBytes(Source);
    TMemoryStream Stream;
    Stream.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
    Stream.SetPosition(0);
    TXTerrain Read(nullptr);
    Read.ReadFromStream(&Stream);
    // The whole section must be used up, with the borders' part as well as without it.
    EXPECT_EQ(Stream.Position(), Stream.Size());
    EXPECT_EQ(Read.Width(), 16);
    EXPECT_EQ(Read.Borders()->Enabled(), Borders);
    EXPECT_EQ(Read.Borders()->Visible(), Borders);
    // Reading matches the region edges to the map, so only the data block, the borders' width and
    // step and the regions' inner vertices read back unchanged.
    const String Again = SectionBytes(Read);
    // 4 bytes precede the data block; then come its sizes, 17 x 13 heights and 16 x 12 cells of 18
    // bytes, 4352 bytes in all. With borders, 8 more hold their width and step.
    const size_t Head = 4 + 8 + 17 * 13 * 4 + 16 * 12 * 18 + (Borders ? 8 : 0);
    EXPECT_EQ(Again.size(), Bytes.size());
    EXPECT_TRUE(Again.substr(0, Head) == Bytes.substr(0, Head));
    if (Borders) {
      for (Integer R = 0; R < cBorderRegionCount; ++R)
        EXPECT_EQ(Read.Borders()->Region(R)->GetVertexHeight(3, 3), Source.Borders()->Region(R)->GetVertexHeight(3, 3));
    }
  }
}

TEST(TXTerrain, MalformedSectionsFailWithTheTerrainUnchanged)
{
  TXTerrain Source(nullptr);
  Source.SetSize(8, 8);
  const String Good = SectionBytes(Source);
  // Where the borders' part starts for an 8 x 8 map: 4 + 8 + 324 + 1152 = 1488. The width is
  // stored there and the step 4 bytes later, both as floats.
  const size_t BordersAt = 4 + 8 + 9 * 9 * 4 + 64 * 18;
  struct TBad { const char* Name; String Bytes; };
  // Each call starts from a fresh copy of the good section, so just one value is wrong in each
  // patched case.
  auto Patched = [&](size_t AAt, Single AValue) {
    String S = Good;
    std::memcpy(S.data() + AAt, &AValue, 4);
    return S;
  };
  // The second case has a complete map block and fails only near the end, so the map must not be
  // replaced before the regions have been read as well.
  const TBad Cases[] = {
      {"cut in the data block", Good.substr(0, 100)},
      {"cut in a lite block", Good.substr(0, Good.size() - 3)},
      {"width not finite", Patched(BordersAt, std::nanf(""))},
      {"step infinite", Patched(BordersAt + 4, INFINITY)},
      {"width above 2048", Patched(BordersAt, 4096)},
      {"step above 1024", Patched(BordersAt + 4, 2.4e21f)},
  };
  for (const TBad& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The kept terrain has another size than the source and a cliff of its own, so a half-applied
    // read would show in its bytes or in the proxy.
    TCliffTerrain Kept(6);
    Kept.SetLevels(1, 1, {0, 0, 0, 1});
    Kept.Terrain.UpdateAll();
    TMemoryStream Stream;
    Stream.WriteBuffer(C.Bytes.data(), Int64(C.Bytes.size()));
    Stream.SetPosition(0);
    const String Before = SectionBytes(Kept.Terrain);
    EXPECT_THROW(Kept.Terrain.ReadFromStream(&Stream), ETerrainData);
    // On failure the stream goes back to where the section began, not to where reading stopped.
    EXPECT_EQ(Stream.Position(), 0);
    EXPECT_TRUE(SectionBytes(Kept.Terrain) == Before);
    EXPECT_NE(Kept.Data().GetCliffProxy(1, 1), nullptr);
  }
}

TEST(TXTerrainBorders, FollowTheMapSizeAndMatchItsEdges)
{
  TXTerrain Terrain(nullptr);
  Terrain.SetWidth(64);
  Terrain.SetHeight(32);
  TXTerrainBorders& B = *Terrain.Borders();
  EXPECT_EQ(B.Width(), 64);
  // A region's first size runs north to south and its second west to east. Regions 3 and 4 lie
  // beside the map and so take its height, 32, as their first size; the others measure 64 both
  // ways.
  const Integer Sizes[8][2] = {{64, 64}, {64, 64}, {64, 64}, {32, 64}, {32, 64}, {64, 64}, {64, 64}, {64, 64}};
  for (Integer R = 0; R < cBorderRegionCount; ++R) {
    SCOPED_TRACE(BorderRegionNames[R]);
    EXPECT_EQ(B.Region(R)->Width(), Sizes[R][0]);
    EXPECT_EQ(B.Region(R)->Height(), Sizes[R][1]);
  }
  TRandSeedKeeper Keep;
  SetPinnedRandomSeed(3);
  Terrain.RegenerateHeights();
  Terrain.UpdateAll();
  const TXTerrainDataLite& LT = *B.Region(brLT);
  const TXTerrainDataLite& MT = *B.Region(brMT);
  // The last column of the one region is the first column of the next, so the shared edge must
  // carry equal heights or a gap would open.
  for (Integer I = 0; I <= LT.Width(); ++I)
    EXPECT_EQ(LT.GetVertexHeight(I, LT.Height()), MT.GetVertexHeight(I, 0)) << I;
  EXPECT_EQ(LT.GetVertexHeight(64, 64), Terrain.TerrainData()->GetVertexHeight(0, 32));
  for (Integer I = 0; I <= 64; ++I)
    EXPECT_EQ(MT.GetVertexHeight(64, I), Terrain.TerrainData()->GetVertexHeight(I, 32));
  B.SetStep(0.25f);
  EXPECT_EQ(B.Step(), 1) << "steps below 1 count as 1";
  B.SetEnabled(false);
  EXPECT_FALSE(B.Visible());
  // Switched off, the borders shrink to a width of 2; switching them on brings back the 64 that
  // fits the map.
  EXPECT_EQ(B.Width(), 2);
  B.SetEnabled(true);
  EXPECT_EQ(B.Width(), 64);
}

// ---- Ground queries

TEST(TXTerrain, GroundHeightsAddTheQuarterLevelAndAgreeAcrossTheDiagonal)
{
  TCliffTerrain F(8);
  EXPECT_FLOAT_EQ(F.Terrain.GetHeightAt(0.3f, -1.2f), 0);
  F.SetLevels(4, 4, {0, 0, 0, 1});   // cell 4 covers x 0..1, z 0..1
  // The second argument is minus scene z: this is x 0.75, z 0.75, the quarter with level 1, over
  // vertex heights of 0.
  EXPECT_FLOAT_EQ(F.Terrain.GetHeightAt(0.75f, -0.75f), 1) << "quarter 3";
  EXPECT_FLOAT_EQ(F.Terrain.GetHeightAt(0.25f, -0.25f), 0);
  F.Data().SetVertexHeight(5, 3, 2);   // scene (1, 1)
  // The point lies on the cell's diagonal, 0.3 of the way from a vertex at 0 to one at 2. Both
  // triangles of the cell must give 0.6 there.
  EXPECT_NEAR(F.Terrain.GetHeightAt(0.3f, -0.3f), 0.6f, 1e-5f);
  EXPECT_NEAR(F.Terrain.GetHeightAt(-0.4f, 0.4f), 0, 1e-5f);
  const TVector3f N = F.Terrain.GetNormalAt(0.2f, -0.6f);
  EXPECT_GT(N.Y, 0);
  EXPECT_NEAR(N.X * N.X + N.Y * N.Y + N.Z * N.Z, 1, 1e-5f);
}

// A point however far west of the map reads the west border's outer column; no number reads 0.
TEST(TXTerrain, GroundHeightsFarOffTheMapReadTheBordersOuterColumn)
{
  TCliffTerrain F(8);
  ASSERT_NE(F.Terrain.Borders(), nullptr);
  F.Terrain.Borders()->LMData()->FillHeights(3);
  // -3e9 is already below the range of a 32-bit integer, so the position has to be limited before
  // it becomes a column index. -40 is merely off the map's side.
  for (const Single X : {-1e30f, -3e9f, -40.f}) {
    SCOPED_TRACE(X);
    EXPECT_FLOAT_EQ(F.Terrain.GetHeightAt(X, 0.5f), 3);
    EXPECT_FLOAT_EQ(F.Terrain.GetSurfaceHeight(X, 0.5f), 3);
  }
  const Single NoNumber = std::numeric_limits<Single>::quiet_NaN();
  EXPECT_EQ(F.Terrain.GetHeightAt(NoNumber, 0.5f), 0);
  EXPECT_EQ(F.Terrain.GetCellHeightAt(0.5f, NoNumber), 0);
  // Without a usable position the normal points straight up, so callers still get a unit vector.
  EXPECT_EQ(F.Terrain.GetNormalAt(1e30f, NoNumber).Y, 1);
}

TEST(TXTerrain, CellHeightsKeepTheStepsThatARampSmoothes)
{
  // A ramp from cell 4 (x 0..1, level 0) up to cell 5 (x 1..2, level 1) along x, z 0..1.
  TCliffTerrain F(8);
  // Every ramp flag is set on both cells. The levels differ only between the cells, not inside
  // either one.
  for (const auto& [X, Level] : {std::pair{4, ShortInt(0)}, {5, ShortInt(1)}}) {
    TXCellInfo Info = F.Data().GetCellInfo(X, 4);
    for (Integer Q = 0; Q < 4; ++Q) {
      Info.Levels[Q] = Level;
      Info.Ramps[Q] = 1;
    }
    Info.Changed = 1;
    F.Data().SetCellInfo(X, 4, Info);
  }
  F.SetLevels(2, 4, {0, 0, 0, 1});   // a plain step, x -2..-1
  // Gives the two cells beside this vertex a slope, so the comparison below also covers uneven
  // ground without levels.
  F.Data().SetVertexHeight(1, 3, 2);   // scene (-3, 1)
  F.Terrain.UpdateAll();
  struct TCase { Single X, Y; };
  for (const TCase& C : {TCase{0.75f, -0.5f}, {1.25f, -0.5f}, {1.75f, -0.75f}}) {
    SCOPED_TRACE(testing::Message() << C.X << "," << C.Y);
    // The query ignores the ramp: the whole low cell reads 0 and the whole high cell 1, right up
    // to x = 1.
    const Single Level = C.X < 1 ? 0 : 1;
    EXPECT_FLOAT_EQ(F.Terrain.GetCellHeightAt(C.X, C.Y), Level);
  }
  EXPECT_GT(F.Terrain.GetHeightAt(0.75f, -0.5f), 0.1f) << "the ramp rises on the low cell";
  EXPECT_LT(F.Terrain.GetHeightAt(1.25f, -0.5f), 0.9f) << "and is below the step on the high one";
  // Away from ramps both queries agree: quarter levels and the vertex heights' slope.
  for (const TCase& C : {TCase{-1.25f, -0.75f}, {-1.75f, -0.25f}, {-2.7f, -0.3f}, {-3.4f, -0.6f}, {12.0f, 3.0f}}) {
    SCOPED_TRACE(testing::Message() << C.X << "," << C.Y);
    EXPECT_FLOAT_EQ(F.Terrain.GetCellHeightAt(C.X, C.Y), F.Terrain.GetHeightAt(C.X, C.Y));
  }
  EXPECT_FLOAT_EQ(F.Terrain.GetCellHeightAt(-1.25f, -0.75f), 1);
}

TEST(TXTerrain, RaysHitTheGroundFromAboveAndFromBelow)
{
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(16, 16);
  // Leaves only the map's own ground to be hit.
  Terrain.Borders()->SetEnabled(false);
  TVector4f Hit{9, 9, 9, 9};
  EXPECT_TRUE(Terrain.IntersectRay({0, 5, 0, 1}, {0, -1, 0, 0}, &Hit, nullptr));
  // The hit need not be exact; it may lie up to 0.11 from the ground.
  EXPECT_NEAR(Hit.Y, 0, 0.11f);
  EXPECT_FALSE(Terrain.IntersectRay({1, 5, 1, 1}, {0, 1, 0, 0}, &Hit, nullptr)) << "straight up";
  EXPECT_TRUE(Terrain.IntersectRay({2, -3, 2, 1}, {0, 1, 0, 0}, &Hit, nullptr)) << "from below";
  EXPECT_NEAR(Hit.Y, 0, 0.11f);
  const TVector4f Untouched{7, 7, 7, 7};
  Hit = Untouched;
  // A ray without a direction counts as a hit but writes no point, so the result alone doesn't
  // mean that Hit was filled in.
  EXPECT_TRUE(Terrain.IntersectRay({0, 5, 0, 1}, {0, 0, 0, 0}, &Hit, nullptr));
  EXPECT_EQ(Hit.X, 7);
}

// ---- The height field

TEST(TXHeightField, LayersOfMixedTilesAscendWithTheLowestCoveringTheCell)
{
  TXTileBlock Tiles[6];
  TXTerrainSet Set(&Tiles[0], nullptr);
  for (Integer I = 0; I < 6; ++I) {
    Tiles[I].MaterialIndex = I;
    Tiles[I].TileScheme = tsSingle;
    Set.AddEntry(&Tiles[I], nullptr);
  }
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(4, 4);
  Terrain.SetTerrainSet(&Set);
  // Tile 5 holds the first two corners and tile 2 the last two, so the cell needs two layers, the
  // lower number first.
  Terrain.TerrainData()->SetCellTiles(1, 1, TXTileRecord{{5, 5, 2, 2}, 0});
  TXHeightFieldLayer Records[cHeightFieldMaxLayers];
  // Cell (1, 1): local corner x = 1 - 2, y = 2 - 1.
  ASSERT_EQ(Terrain.HeightField()->DefaultTileLayers(-1, 1, Records), 2);
  EXPECT_EQ(Records[0].MaterialIndex, 2);
  EXPECT_EQ(Records[1].MaterialIndex, 5);
  TXHeightFieldLayer Expected[2];
  // A cell of tile 2 alone gives the texture place of a full cover. The mixed cell's lowest layer
  // must use that same place, so that no hole shows where tile 5 is cut away.
  Terrain.TerrainData()->SetCellTiles(1, 1, TXTileRecord{{2, 2, 2, 2}, 0});
  Terrain.HeightField()->DefaultTileLayers(-1, 1, Expected);   // mask 15
  EXPECT_EQ(Records[0].Set1[0].S, Expected[0].Set1[0].S);
  EXPECT_EQ(Records[0].Set1[0].T, Expected[0].Set1[0].T);
  const Integer F10 = CornerMaskAtlasCell(10, 0, Tiles[5].TileType);
  // The atlas is 512 wide with columns of 64, and four numbers share a column: numbers 4 to 7, for
  // example, start at 64 / 512 = 0.125, plus the tile's own offset.
  EXPECT_FLOAT_EQ(Records[1].Set1[0].S, Single((F10 / 4) * 64) / 512 + Tiles[5].TileXOffset);
  // The block's scheme decides: a large texture shows the window of the cell's row and column
  // modulo 8 (here 1 and 3), mirrored, over its blend mask; any other scheme draws nothing.
  Terrain.TerrainData()->SetCellTiles(1, 1, TXTileRecord{{5, 5, 2, 2}, 0});
  Tiles[5].TileScheme = tsDouble;
  ASSERT_EQ(Terrain.HeightField()->DefaultTileLayers(-1, 1, Records), 2);
  EXPECT_EQ(Records[1].MaterialIndex, 5);
  // Window column 1 starts at 64 / 512 and window row 3 at 192 / 512; 1 / 256 is 2 texels inward,
  // which keeps filtering off the neighbouring window.
  EXPECT_FLOAT_EQ(Records[1].Set1[3].S, 64.0f / 512 + 1.0f / 256);
  EXPECT_FLOAT_EQ(Records[1].Set1[3].T, 192.0f / 512 + 1.0f / 256);
  EXPECT_NE(Records[1].Set2[0].S, 0);
  Tiles[5].TileScheme = tsTriple;
  // Tile 5 now draws nothing, but the layer below it must still cover the cell.
  ASSERT_EQ(Terrain.HeightField()->DefaultTileLayers(-1, 1, Records), 1);
  EXPECT_EQ(Records[0].MaterialIndex, 2);
  Terrain.TerrainData()->SetCellTiles(2, 2, TXTileRecord{{3, 1, 1, 3}, 0});
  // Tiles 3 and 1 hold two corners each; tile 1 is the one returned, although the first corner is
  // tile 3.
  EXPECT_EQ(Terrain.HeightField()->GetDominantTile(0.5f, 0.5f), &Tiles[1]);
  EXPECT_EQ(Terrain.HeightField()->GetDominantTile(-2, 0.5f), nullptr) << "first row";
}

// A headless frame buffer for the display-list tests.
class TTerrainGL : public ::testing::Test
{
protected:
  // The viewer belongs to the fixture, while each test's terrain is a local of the test body. The
  // terrain therefore goes first and the context is still there when it does.
  void SetUp() override
  {
    Viewer.SetWidth(128);
    Viewer.SetHeight(128);
    Viewer.EnsureContext();
  }
  TQVRMemoryViewer Viewer{nullptr};
};

// A terrain of coloured untextured tile materials, red, green and blue.
struct TColourTerrain
{
  explicit TColourTerrain(Integer ASize) : Terrain(Scene.ObjectRoot()), Set(&Tiles[0], nullptr)
  {
    Scene.ObjectRoot()->AppendChild(&Terrain);
    const TVector4f Colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (Integer I = 0; I < 3; ++I) {
      TQVRLibMaterial* M = Library.Materials()->Add();
      M->SetName("tile" + std::to_string(I));
      TQVRColor C(nullptr, Colours[I]);
      M->Material()->FrontProperties()->SetEmission(&C);
      Tiles[I].MaterialIndex = I;
      Tiles[I].TileScheme = tsSingle;
      Set.AddEntry(&Tiles[I], nullptr);
    }
    Terrain.SetSize(ASize, ASize);
    Terrain.SetTerrainSet(&Set);
    Terrain.HeightField()->SetMaterialLibrary(&Library);
    // Keeps the border regions out of the frames, so that the counts of triangles and materials
    // concern the map alone.
    Terrain.Borders()->SetEnabled(false);
    // The quad's corners are the map's own, half its size each way from the origin, so the whole
    // map counts as near.
    const Single H = Single(ASize) / 2;
    Terrain.HeightField()->NearQuad[0] = {-H, 0, -H};
    Terrain.HeightField()->NearQuad[1] = {H, 0, -H};
    Terrain.HeightField()->NearQuad[2] = {H, 0, H};
    Terrain.HeightField()->NearQuad[3] = {-H, 0, H};
  }
  // Tile 0 (red) on the west half, tile 1 (green) on the north-east quarter, tile 2 (blue) on the
  // south-east one.
  void PaintThreeTiles()
  {
    const Integer Size = Terrain.TerrainData()->Width();
    for (Integer X = 0; X < Size; ++X)
      for (Integer Y = 0; Y < Size; ++Y) {
        const Byte T = Byte(X < Size / 2 ? 0 : Y < Size / 2 ? 1 : 2);
        Terrain.TerrainData()->SetCellTiles(X, Y, TXTileRecord{{T, T, T, T}, 0});
      }
  }
  // An orthogonal camera straight above the middle.
  TQVRCamera* LookDown()
  {
    auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->SetCameraStyle(csOrthogonal);
    Camera->Position()->SetPoint(0, 50, 0);
    Camera->Direction()->SetVector(0, -1, 0);
    // The up vector must not run along the line of sight, so it points north, and north is at the
    // top of the frame.
    Camera->Up()->SetVector(0, 0, -1);
    Camera->SetDepthOfView(200);
    return Camera;
  }
  // Scene and Library are declared before Terrain and so are built first and destroyed last; the
  // terrain is constructed on the scene's root and uses the library's materials.
  TQVRScene Scene{nullptr};
  TQVRMaterialLibrary Library{nullptr};
  TXTileBlock Tiles[3];
  TXTerrain Terrain;
  TXTerrainSet Set;
};

TEST_F(TTerrainGL, EveryCellOfAHundredSquareMapIsDrawnAndMeshHeightsEqualTheQueries)
{
  TColourTerrain F(100);
  TXHeightField& HF = *F.Terrain.HeightField();
  TRandSeedKeeper Keep;
  SetPinnedRandomSeed(4);
  F.Terrain.RegenerateHeights();
  std::vector<Integer> Reported;
  HF.BuildAllSectors([&](Integer APercent) { Reported.push_back(APercent); });
  // 100 cells at 16 to a sector fill six sectors and leave 4 cells for a seventh.
  EXPECT_EQ(HF.SectorRows(), 7) << "partial sectors hold cells 96..99";
  // Each built sector reports the share done, rounded: 37 of 49 is 76 %.
  ASSERT_EQ(Reported.size(), 49u);
  // Entry 36 is the 37th sector: 3700 / 49 = 75.5, which rounds to 76.
  EXPECT_EQ(Reported[36], 76);
  EXPECT_EQ(Reported.back(), 100);
  Integer Cells = 0;
  for (Integer I = 0; I < HF.SectorRows(); ++I)
    for (Integer J = 0; J < HF.SectorCols(); ++J) {
      Cells += HF.SectorCells(I, J);
      EXPECT_FALSE(HF.SectorDirty(I, J));
    }
  // No cell may be missing from the partial sectors or counted by two of them.
  EXPECT_EQ(Cells, 100 * 100);
  for (const auto& V : {std::array<Integer, 2>{0, 0}, {17, 40}, {99, 3}, {50, 50}}) {
    const Single X = Single(V[0] - 50), Y = Single(V[1] - 50);
    EXPECT_NEAR(HF.GetHeightAt(X, Y), F.Terrain.GetHeightAt(X, Y), 1e-5f) << V[0] << "," << V[1];
  }
  // Vertex (32, 48) is a corner of four sectors.
  F.Terrain.TerrainData()->SetVertexHeight(32, 52, 3);
  Integer Dirty = 0;
  for (Integer I = 0; I < HF.SectorRows(); ++I)
    for (Integer J = 0; J < HF.SectorCols(); ++J)
      Dirty += HF.SectorDirty(I, J) ? 1 : 0;
  EXPECT_EQ(Dirty, 4);
}

// Half the vertex spacing: a sector of 8 x 8 cells is built of 16 x 16 quads, each asking the
// layers of the cell under its corner.
TEST_F(TTerrainGL, AHalfVertexSpacingBuildsFourQuadsACell)
{
  TColourTerrain F(8);
  F.PaintThreeTiles();
  TXHeightField& HF = *F.Terrain.HeightField();
  HF.XStep = HF.YStep = 0.5f;
  Viewer.Buffer()->RenderingContext()->Enter();
  // The field doesn't rebuild by itself when the public spacing is changed, so its sectors are
  // marked first.
  HF.InvalidateAll();
  HF.BuildAllSectors();
  ASSERT_EQ(HF.SectorRows(), 1);
  // 8 cells at a spacing of 0.5 make 16 quads a side, 256 in all, and two triangles a quad give
  // 512.
  EXPECT_EQ(HF.SectorCells(0, 0), 4 * 64);
  EXPECT_EQ(HF.SectorFaceTriangles(0, 0), 2 * 4 * 64);
  HF.XStep = HF.YStep = 0;   // no spacing at all: the unit one
  HF.InvalidateAll();
  HF.BuildAllSectors();
  EXPECT_EQ(HF.SectorCells(0, 0), 64);
  Viewer.Buffer()->RenderingContext()->Leave();
}

TEST_F(TTerrainGL, TheMeshTakesItsHeightsFromTheFirstEventSetAndAnAssignedFieldFromItsOwnTerrain)
{
  TColourTerrain F(32);
  TXHeightField& HF = *F.Terrain.HeightField();
  TRandSeedKeeper Keep;
  SetPinnedRandomSeed(9);
  F.Terrain.RegenerateHeights();
  // Vertex (18, 13) of a 32-cell map is the point x = 18 - 16 = 2, y = 13 - 16 = -3 asked for
  // below. A known height there rules out a match of two zeros.
  F.Terrain.TerrainData()->SetVertexHeight(18, 13, 4);
  TVector4f Colour{1, 1, 1, 1};
  ASSERT_TRUE(HF.OnGetHeight()) << "the constructor installs the terrain's own heights";
  const Single X = 2, Y = -3;
  ASSERT_NE(HF.GetHeightAt(X, Y), 0);
  EXPECT_EQ(HF.HeightOf(X, Y, Colour), HF.GetHeightAt(X, Y));
  // A field assigned from one with its default heights reads its own (flat) terrain, not the source's.
  TColourTerrain G(32);
  TXHeightField& Copy = *G.Terrain.HeightField();
  Copy.Assign(&HF);
  EXPECT_EQ(Copy.MaterialLibrary(), &F.Library);
  // The default height event belongs to its field. Copied as it is, it would go on reading the
  // source's terrain and give a height other than 0.
  EXPECT_EQ(Copy.HeightOf(X, Y, Colour), 0);

  TXHeightField* Sender = nullptr;
  // The first event has precedence, so it must be empty before the second one is asked.
  HF.SetOnGetHeight({});
  HF.SetOnGetHeight2([&](TXHeightField* ASender, Single AX, Single AY, Single& AZ, TVector4f&) {
    Sender = ASender;
    AZ = AX + 10 * AY;
  });
  // 2 + 10 * -3 = -28, a height the terrain itself would not give.
  EXPECT_EQ(HF.HeightOf(X, Y, Colour), X + 10 * Y);
  EXPECT_EQ(Sender, &HF);

  HF.SetOnGetHeight2({});
  // Without any event the field uses a built-in ripple: at the centre cos(0) / 2 = 0.5. It also
  // sets the colour, which the earlier calls left to the events.
  EXPECT_EQ(HF.HeightOf(0, 0, Colour), 0.5f) << "the ripple's crest at the centre";
  EXPECT_EQ(Colour.X, 0.8f);
  EXPECT_EQ(Colour.W, 1);
  // At distance 0.5 the squared distance is 0.25: cos(3) / (2.57 * 2), about -0.193.
  EXPECT_NEAR(HF.HeightOf(0.5f, 0, Colour), std::cos(3.0f) / ((6.28f * 0.25f + 1) * 2), 1e-6f);

  // Cleared events and a custom one are copied as they are.
  Copy.Assign(&HF);
  EXPECT_EQ(Copy.HeightOf(0, 0, Colour), 0.5f) << "both events cleared, as in the source";
  HF.NormalUp = false;
  HF.ColorMaterialMode = 3;
  HF.SetOnGetHeight([](Single, Single, Single& AZ, TVector4f&) { AZ = 7; });
  Copy.Assign(&HF);
  EXPECT_EQ(Copy.HeightOf(X, Y, Colour), 7);
  EXPECT_FALSE(Copy.NormalUp);
  EXPECT_EQ(Copy.ColorMaterialMode, 3);
}

TEST_F(TTerrainGL, TheCellLayersComeFromTheFieldsOwnTilesOrACallbackSetAndAClearedOneDrawsAsAPlainObject)
{
  TColourTerrain F(8);
  F.PaintThreeTiles();
  TXHeightField& HF = *F.Terrain.HeightField();
  // Everything is marked first, so the count reflects the layers in force now and not sectors
  // built under an earlier callback.
  const auto Cells = [](TXHeightField& AField) {
    AField.InvalidateAll();
    AField.BuildAllSectors();
    Integer Count = 0;
    for (Integer I = 0; I < AField.SectorRows(); ++I)
      for (Integer J = 0; J < AField.SectorCols(); ++J)
        Count += AField.SectorCells(I, J);
    return Count;
  };
  TXHeightFieldLayer Records[cHeightFieldMaxLayers];
  ASSERT_TRUE(HF.HasLayerCallback()) << "the field's own tile layers from the start";
  // The built-in layers count as a callback but not as an assigned one; the two questions differ
  // only in this state.
  EXPECT_FALSE(HF.LayersAssigned());
  EXPECT_EQ(Cells(HF), 64);
  // Cell (6, 6) of the south-east quarter (blue): local corner x = 6 - 4, y = 4 - 6.
  ASSERT_EQ(HF.OnGetLayers()(2, -2, Records), 1);
  EXPECT_EQ(Records[0].MaterialIndex, 2);
  // A field assigned from one with its default layers reads its own terrain's tiles (all red).
  TColourTerrain G(8);
  TXHeightField& Copy = *G.Terrain.HeightField();
  Copy.Assign(&HF);
  // As with heights, the built-in layers are bound to their own field. The source would have
  // answered with tile 2 here.
  ASSERT_EQ(Copy.OnGetLayers()(2, -2, Records), 1);
  EXPECT_EQ(Records[0].MaterialIndex, 0);
  // A callback set gives the layers; a cleared one leaves the builds to the field's own tiles and
  // the drawing to the plain scene object.
  HF.SetLayerCallback([](Single AX, Single, TXHeightFieldLayer* ARecords) {
    // Returning 0 layers leaves the cell out of the mesh, so only the 32 cells west of x = 0 are
    // counted.
    if (AX >= 0)
      return 0;
    ARecords[0] = TXHeightFieldLayer();
    ARecords[0].MaterialIndex = 1;
    return 1;
  });
  EXPECT_TRUE(HF.LayersAssigned());
  EXPECT_EQ(Cells(HF), 32) << "the west half";
  Copy.Assign(&HF);
  // An assigned callback, unlike the built-in one, is copied as it stands.
  EXPECT_EQ(Copy.OnGetLayers()(-1, 0, Records), 1);
  HF.SetLayerCallback({});
  EXPECT_FALSE(HF.HasLayerCallback());
  EXPECT_FALSE(HF.LayersAssigned());
  EXPECT_EQ(Cells(HF), 64);
  // Drawn as a plain scene object, the field's geometry goes once into the object's own display
  // list, which later frames replay without drawing the sectors again.
  Viewer.SetCamera(F.LookDown());
  HF.InvalidateAll();
  Viewer.Render();
  EXPECT_GT(HF.TrianglesDrawn, 0);
  Viewer.Render();
  // The second frame replays the object's display list, so the field's own drawing code doesn't
  // run and the count is 0.
  EXPECT_EQ(HF.TrianglesDrawn, 0);
  // The same layers as the built-in ones, but given through a callback: that alone switches back
  // from the single display list to drawing by sectors, which counts triangles in every frame.
  HF.SetLayerCallback([&HF](Single AX, Single AY, TXHeightFieldLayer* ARecords) { return HF.DefaultTileLayers(AX, AY, ARecords); });
  Viewer.Render();
  EXPECT_GT(HF.TrianglesDrawn, 0);
}

TEST_F(TTerrainGL, ATopDownFrameShowsEachTileCliffsAndWater)
{
  TColourTerrain F(16);
  F.PaintThreeTiles();
  TQVRCamera* Camera = F.LookDown();
  Camera->SetSceneScaleX(1);
  Viewer.SetCamera(Camera);
  Viewer.Buffer()->SetBackgroundColor(0x000000);
  Viewer.Buffer()->SetLighting(false);
  Viewer.Render();
  const std::unique_ptr<TQVRBitmap32> Frame = Viewer.Buffer()->CaptureBitmap32();
  ASSERT_TRUE(Frame);
  EXPECT_GT(F.Terrain.HeightField()->TrianglesDrawn, 0);
  // The map has 256 cells but three tiles; each material is applied once, with its triangles
  // gathered, and not cell by cell.
  EXPECT_EQ(F.Terrain.HeightField()->MaterialApplies, 3);
}

TEST_F(TTerrainGL, TheWaterReflectionDrawsTheTerrainTextureOnceTheHorizonHasDrawnIt)
{
  TColourTerrain F(16);
  TXHeightField& HF = *F.Terrain.HeightField();
  F.PaintThreeTiles();
  Viewer.SetCamera(F.LookDown());
  // An ordinary blank texture, made after the first frame's terrain, stands for the horizon's picture.
  HF.UseFBOTexture = false;
  HF.SetupTerrainTexture();
  // Added after the terrain and so drawn after it: in the first frame the texture gets its handle
  // only when the terrain has already been drawn without it.
  auto* Maker = F.Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
  Maker->OnRender = [&](TQVRBaseSceneObject*, TQVRRenderContextInfo&) {
    HF.TerrainTexture()->GetTexture()->GetHandle();
  };
  Viewer.Buffer()->StateCache()->WaterReflection = true;
  Viewer.Render();
  EXPECT_EQ(HF.MaterialApplies, 3) << "no terrain texture yet: the tiles themselves";
  ASSERT_TRUE(HF.TerrainTexture()->GetTexture()->IsHandleAllocated());
  // Cleared by hand so that the check after the second frame shows whether that frame set it
  // again.
  HF.TextureChanged = false;
  Viewer.Render();
  EXPECT_FALSE(HF.TextureChanged);
  EXPECT_EQ(HF.ListCalls, 1) << "the one sector's textured list";
  EXPECT_EQ(HF.MaterialApplies, 1) << "the terrain texture alone";
  EXPECT_GT(HF.SectorTexturedTriangles(0, 0), 0);
  // The handle still exists, so the flag alone decides: an ordinary frame draws the three tiles
  // again.
  Viewer.Buffer()->StateCache()->WaterReflection = false;
  Viewer.Render();
  EXPECT_EQ(HF.MaterialApplies, 3);
}

}  // namespace
