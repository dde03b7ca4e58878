// The map's terrain grid: accessors, sector bounds, brushes and the stored block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "game/terrain/terrain_data.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

// A readable dump of every grid, for comparing two terrains.
std::string TerrainDump(const TXTerrainData& AData, bool AWithChanged = true)
{
  std::string Out = std::to_string(AData.Width()) + "x" + std::to_string(AData.Height()) + "\n";
  for (Integer I = 0; I <= AData.Width(); ++I)
    for (Integer J = 0; J <= AData.Height(); ++J)
      Out += std::to_string(AData.GetVertexHeight(I, J)) + " ";
  for (Integer X = 0; X < AData.Width(); ++X)
    for (Integer Y = 0; Y < AData.Height(); ++Y) {
      const TXTileRecord T = AData.GetCellTiles(X, Y);
      TXCellInfo C = AData.GetCellInfo(X, Y);
      // The writer clears the changed flags and the reader sets them, so a comparison across a
      // round trip has to leave them out.
      if (!AWithChanged)
        C.Changed = 0;
      // 5 bytes of tile record and 13 of cell record, the 18 bytes a cell also takes in the stored
      // block.
      Byte Bytes[18];
      std::memcpy(Bytes, &T, 5);
      std::memcpy(Bytes + 5, &C, 13);
      Out += "\n";
      for (Byte B : Bytes)
        Out += std::to_string(B) + ",";
    }
  return Out;
}

// A small terrain with every field set to something.
void TerrainFill(TXTerrainData& AData, Integer AWidth, Integer AHeight)
{
  // The size comes first, because writes outside the grid are ignored.
  AData.SetSize(AWidth, AHeight);
  for (Integer I = 0; I <= AWidth; ++I)
    for (Integer J = 0; J <= AHeight; ++J)
      AData.SetVertexHeight(I, J, Single(I) * 0.25f - Single(J));
  for (Integer X = 0; X < AWidth; ++X)
    for (Integer Y = 0; Y < AHeight; ++Y) {
      TXTileRecord T{{Byte(X), Byte(Y), Byte(X + Y), 7}, Byte(X * 3)};
      AData.SetCellTiles(X, Y, T);
      TXCellInfo C;
      C.Levels[0] = ShortInt(X % 3);
      C.Levels[3] = -2;
      C.Ramps[1] = 1;
      C.CliffSet = ShortInt(Y % 4);
      // 200 does not fit a signed byte, so a variant read back with a sign would show in the dump.
      C.CliffVariant = 200;
      C.WaterIndex = X == 1 ? 2 : -1;
      C.WaterLevel = 1;
      C.Changed = Byte((X + Y) % 2);
      AData.SetCellInfo(X, Y, C);
    }
}

TEST(TXTerrainData, RoundTripsItsBlockWithEveryCellReadBackAsChanged)
{
  TXTerrainData Source;
  TerrainFill(Source, 5, 3);
  TMemoryStream Stream;
  Source.WriteToStream(&Stream);
  // 5 x 3 cells have 6 x 4 vertices: 8 + 96 + 270 = 374 bytes.
  EXPECT_EQ(Stream.Size(), 8 + 6 * 4 * 4 + 5 * 3 * 18);
  for (Integer X = 0; X < 5; ++X)
    for (Integer Y = 0; Y < 3; ++Y)
      EXPECT_EQ(Source.GetCellInfo(X, Y).Changed, 0) << "the writer clears the changed flags";

  TXTerrainData Read;
  // Writing left the position at the end, so the stream is rewound before reading.
  Stream.SetPosition(0);
  Read.ReadFromStream(&Stream);
  EXPECT_EQ(TerrainDump(Read, false), TerrainDump(Source, false));
  for (Integer X = 0; X < 5; ++X)
    for (Integer Y = 0; Y < 3; ++Y)
      EXPECT_EQ(Read.GetCellInfo(X, Y).Changed, 1);
  // The reader must stop exactly at the end of its block, since in a map section other data
  // follows it.
  EXPECT_EQ(Stream.Position(), Stream.Size());
}

TEST(TXTerrainData, AnEmptyGridStillHasOneVertexAndOneSector)
{
  TXTerrainData Data;
  Data.SetSize(0, 0);
  Data.SetVertexHeight(0, 0, 2.5f);
  // The single height is both bounds; the minimum and the maximum must not start from a 0 that the
  // grid doesn't hold.
  EXPECT_FLOAT_EQ(Data.GetMinHeight(), 2.5f);
  EXPECT_FLOAT_EQ(Data.MaxHeight(), 2.5f);
  TMemoryStream Stream;
  Data.WriteToStream(&Stream);
  EXPECT_EQ(Stream.Size(), 12);
  TXTerrainData Read;
  Stream.SetPosition(0);
  Read.ReadFromStream(&Stream);
  EXPECT_EQ(Read.Width(), 0);
  EXPECT_FLOAT_EQ(Read.GetVertexHeight(0, 0), 2.5f);
}

// One refused block: the sizes to write, how far the stream then reaches beyond those 8 bytes, and
// the text the error has to contain. A negative BodyBytes cuts into the sizes themselves.
struct TBadBlock
{
  const char* Name;
  Integer Width, Height;
  Int64 BodyBytes;      // bytes after the sizes
  const char* Message;  // part of the error
};

TEST(TXTerrainData, RefusesAMalformedBlockAndKeepsItsGridsAndListenersQuiet)
{
  // For the truncated case, 4 x 4 cells need 25 * 4 + 16 * 18 = 388 bytes and the stream holds
  // 387. For the last case, 8 - 6 leaves 2 bytes, not even one whole size.
  const TBadBlock Cases[] = {
      {"negative width", -1, 4, 1000, "size -1 x 4"},
      {"huge", 5000, 5000, 0, "size 5000 x 5000"},
      {"just above the limit", 1025, 1, 0, "0..1024"},
      {"truncated", 4, 4, 25 * 4 + 16 * 18 - 1, "needs 388 bytes, only 387"},
      {"sizes cut short", 0, 0, -6, "before the sizes"},
  };
  for (const TBadBlock& C : Cases) {
    SCOPED_TRACE(C.Name);
    TXTerrainData Data;
    TerrainFill(Data, 3, 2);
    const std::string Before = TerrainDump(Data);
    Integer Notified = 0;
    Data.OnBeforeChange = [&](TXTerrainData*) { ++Notified; };
    Data.OnCellChanged = [&](TXTerrainData*, Integer, Integer) { ++Notified; };
    TMemoryStream Stream;
    Stream.WriteInteger(C.Width);
    Stream.WriteInteger(C.Height);
    // Resizing after the two writes gives the stream the exact length of the case, longer or
    // shorter than what was written.
    Stream.SetSize(8 + C.BodyBytes);
    Stream.SetPosition(0);
    try {
      Data.ReadFromStream(&Stream);
      ADD_FAILURE() << "no error";
    } catch (const ETerrainData& E) {
      EXPECT_NE(E.Message().find("Terrain data block"), String::npos) << E.Message();
      EXPECT_NE(E.Message().find(C.Message), String::npos) << E.Message();
    }
    EXPECT_EQ(TerrainDump(Data), Before);
    // The refusal has to come before OnBeforeChange, not just before the first cell is written, or
    // listeners would prepare for a change that never happens.
    EXPECT_EQ(Notified, 0);
    // Both callbacks refer to Notified, which is destroyed before Data, so they are dropped here.
    Data.OnBeforeChange = nullptr;
    Data.OnCellChanged = nullptr;
  }
}

TEST(TXTerrainData, SetSizeRefusesTheSizesTheBlockRefuses)
{
  TXTerrainData Data;
  Data.SetSize(4, 2);
  for (const auto& [W, H] : {std::pair{-1, 4}, {4, -1}, {1025, 4}, {5000, 5000}})
    EXPECT_THROW(Data.SetSize(W, H), ETerrainData);
  EXPECT_EQ(Data.Width(), 4);
  EXPECT_EQ(Data.Height(), 2);
  // The limit is inclusive, and a size of 0 along one side is allowed.
  Data.SetSize(1024, 0);
  EXPECT_EQ(Data.Width(), 1024);
}

TEST(TXTerrainData, ReadsOutsideGiveTheDefaultsAndWritesOutsideAreIgnored)
{
  TXTerrainData Data;
  Data.SetSize(2, 2);
  Integer Notified = 0;
  Data.OnCellChanged = [&](TXTerrainData*, Integer, Integer) { ++Notified; };
  Data.SetCellTiles(2, 0, TXTileRecord{{1, 1, 1, 1}, 1});
  Data.SetCellInfo(-1, 0, TXCellInfo());
  Data.SetVertexHeight(3, 0, 9);
  EXPECT_EQ(Notified, 0);
  // The default record is dry: -1 means no water, whereas 0 would name the first water.
  EXPECT_EQ(Data.GetCellInfo(5, 5).WaterIndex, -1);
  EXPECT_EQ(Data.GetCellTiles(5, 5).Tiles[0], 0);
  Data.SetVertexHeight(2, 2, 4);
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(2, 2), 4);
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(3, 0), 0);
  // Only the write to (2, 2) counts, the last vertex of a 2 x 2 grid.
  EXPECT_EQ(Notified, 1);
  // Level points lie two to a cell, so 2 cells give indices 0..3 and 4 is outside.
  EXPECT_TRUE(Data.ContainsLevelPoint(3, 3));
  EXPECT_FALSE(Data.ContainsLevelPoint(4, 0));
}

TEST(TXTerrainData, KeepsSectorBoundsFreshOnNarrowGridsAndAcrossSectorEdges)
{
  // Narrow: a single row of sectors.
  TXTerrainData Narrow;
  Narrow.SetSize(4, 4);
  // Asking for the bound before the write matters: a 0 kept from this call would show in the next
  // check if the write did not refresh it.
  EXPECT_FLOAT_EQ(Narrow.GetMaxHeight(), 0);
  Narrow.SetVertexHeight(2, 2, 3);
  EXPECT_FLOAT_EQ(Narrow.GetMaxHeight(), 3);

  // Vertex (8, 8) lies in sectors (0, 0), (0, 1), (1, 0) and (1, 1).
  TXTerrainData Data;
  Data.SetSize(16, 16);
  // A sector spans 8 cells. Vertex 16 starts a third sector, so a 16-cell side has sector indices
  // 0..2. Reading them all first makes any stale bound visible below.
  for (Integer S = 0; S <= 2; ++S)
    for (Integer T = 0; T <= 2; ++T)
      EXPECT_FLOAT_EQ(Data.GetSectorMaxHeight(S, T), 0);
  Data.SetVertexHeight(8, 8, 5);
  for (const auto& [S, T] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}})
    EXPECT_FLOAT_EQ(Data.GetSectorMaxHeight(S, T), 5) << S << "," << T;
  EXPECT_FLOAT_EQ(Data.GetSectorMaxHeight(2, 2), 0);

  // A cell's first level lifts vertex (x, H - y): cell (8, 8) lifts vertex (8, 8) of all four sectors.
  TXCellInfo Info = Data.GetCellInfo(8, 8);
  Info.Levels[0] = 7;
  Data.SetCellInfo(8, 8, Info);
  // The bound adds level and vertex height: 7 + 5 = 12.
  for (const auto& [S, T] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}})
    EXPECT_FLOAT_EQ(Data.GetSectorMaxHeight(S, T), 12) << S << "," << T;
  EXPECT_FLOAT_EQ(Data.GetMaxHeight(), 12);
  Data.ResetCellInfo(0);
  // Resetting the cell records takes the level away but leaves the vertex height of 5.
  EXPECT_FLOAT_EQ(Data.GetMaxHeight(), 5);
}

TEST(TXTerrainData, BrushesHaveTheirShapesAndProfiles)
{
  TXTerrainData Data;
  Data.SetSize(16, 16);
  std::set<std::pair<Integer, Integer>> Visited;
  Data.OnCellChanged = [&](TXTerrainData*, Integer AI, Integer AJ) { Visited.insert({AI, AJ}); };
  Data.RaiseHeights(0, 0, 1, 1, false);   // the disc
  // Radius 1 takes the centre and its four axis neighbours; the diagonal ones lie 1.41 away.
  EXPECT_EQ(Visited, (std::set<std::pair<Integer, Integer>>{{8, 8}, {7, 8}, {9, 8}, {8, 7}, {8, 9}}));
  Visited.clear();
  // The disc at the centre looks the same either way up, because 16 - 8 is 8. Only an off-centre
  // vertex shows that the reported row is turned: vertex row 10 gives cell row 6.
  Data.RaiseHeights(2, 2, 1, 0, false);
  EXPECT_EQ(Visited, (std::set<std::pair<Integer, Integer>>{{10, 16 - 10}})) << "the cell the vertex begins";
  Data.OnCellChanged = nullptr;

  Data.FillHeights(0);
  Data.RaiseHeights(0, 0, 1, 2, true);   // the square
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(8, 8), 1);
  // The square falls off from its centre: half the strength at the middle of an edge and nothing
  // at a corner.
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(10, 8), 0.5f);
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(8, 6), 0.5f);
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(10, 10), 0);
  Data.LowerHeights(0, 0, 1, 2, true);
  // Lowering uses the same profile as raising, so equal strokes cancel out.
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(8, 8), 0);

  // A large disc keeps its full radius: the vertex at distance 255 along an axis is inside.
  TXTerrainData Big;
  Big.SetSize(512, 512);
  Big.RaiseHeights(0, 0, 2, 255, false);
  // A strength of 2 has fallen to half at the rim, which gives 1. In the diagonal check below,
  // 181^2 * 2 = 65522 is just above 255^2 = 65025, so that vertex stays outside.
  EXPECT_FLOAT_EQ(Big.GetVertexHeight(256 + 255, 256), 1);
  EXPECT_FLOAT_EQ(Big.GetVertexHeight(256 + 181, 256 + 181), 0);   // 181^2 * 2 > 255^2

  // Plateau: pick, then flatten; smoothing pulls a spike half-way toward its neighbours.
  Data.FillHeights(0);
  Data.SetVertexHeight(8, 8, 4);
  Data.PlateauHeights(0, 0, false, 0, true);
  Data.PlateauHeights(3, 3, true, 1, true);
  // Around vertex (11, 11) with radius 1, the axis neighbour takes the picked 4 and the diagonal
  // one keeps 0.
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(11, 12), 4);
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(12, 12), 0);
  Data.SmoothHeights(0, 0, 0, true);
  // The plateau covers nothing next to the spike, so its neighbours are all 0 and 4 goes half-way
  // to 2.
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(8, 8), 2);
}

TEST(TXTerrainData, ReproducesARandomReliefUnderAPinnedSeed)
{
  TRandSeedKeeper Keep;
  SetPinnedRandomSeed(1234);
  const auto Relief = [] {
    TXTerrainData Data;
    Data.SetSize(48, 32);
    Data.FillTiles(3);
    Data.RegenerateHeights();
    Data.RandomHeights(4, -2, 3, 5, true);
    return TerrainDump(Data);
  };
  const std::string First = Relief();
  // Nothing is seeded again between the two calls, so the pin has to hold for every terrain made
  // under it, not just for the first.
  EXPECT_EQ(Relief(), First);
  ClearPinnedRandomSeed();
  TXTerrainData Data;
  Data.SetSize(48, 32);
  // With the pin gone, the plain seed is fixed instead, so that this relief does not vary from run
  // to run.
  RandSeed = 99;
  Data.RegenerateHeights();
  const Single Low = Data.GetMinHeight();
  EXPECT_LT(Low, Data.MaxHeight()) << "hills were raised";
}

TEST(TXTerrainData, DryCornersOfWateredCellsStayAboveZero)
{
  TXTerrainData Data;
  Data.SetSize(8, 8);
  TXCellInfo Info = Data.GetCellInfo(4, 4);
  Info.WaterIndex = 0;
  Info.WaterLevel = 0;
  // Level 1 stands above water level 0, so this quarter is dry while the other three are under
  // water.
  Info.Levels[3] = 1;   // one dry quarter: corner (5, 8 - 4 - 1)
  Data.SetCellInfo(4, 4, Info);
  Data.LowerHeights(0, 0, 3, 3, true);
  // The stroke's radius of 3 covers this corner too, but a dry corner is held at 0 so that it
  // can't sink below the water beside it. The wet corner (4, 4) is free to go down.
  EXPECT_FLOAT_EQ(Data.GetVertexHeight(5, 3), 0);
  EXPECT_LT(Data.GetVertexHeight(4, 4), 0);
  EXPECT_EQ(Data.GetCellInfo(4, 4).Changed, 1);

  Info = Data.GetCellInfo(4, 4);
  Info.WaterLevel = -1;
  Info.Levels[3] = 0;
  Data.SetCellInfo(4, 4, Info);
  // All four quarters are now at level 0, above water at level -1. Nothing of the water would
  // show, so the cell loses it.
  Data.DropSubmergedWater(4, 4);
  EXPECT_EQ(Data.GetCellInfo(4, 4).WaterIndex, -1);
}

TEST(TXTerrainData, OffersTheMapSizesOfNewMaps)
{
  EXPECT_EQ(std::string(TerrainMapSizes[0].Label), "1024");
  EXPECT_EQ(TerrainMapSizes[12].Cells, 32);
  // The list runs from the largest to the smallest; its first entry, 1024, is also the largest
  // size SetSize accepts.
  EXPECT_TRUE(std::is_sorted(std::begin(TerrainMapSizes), std::end(TerrainMapSizes),
                             [](const TXMapSize& A, const TXMapSize& B) { return A.Cells > B.Cells; }));
}

}  // namespace
