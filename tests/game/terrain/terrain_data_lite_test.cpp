// The border regions' lighter grid and its block.
#include <gtest/gtest.h>

#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_data_lite.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// Checks the border regions' grid against the bytes it stores: most comparisons of whole grids go
// through LiteDump, so two grids count as equal when their blocks match byte for byte. Round
// trips, refused blocks and files are judged that way, while brush strokes are compared height by
// height with the map's own grid. Sizes count cells, and a grid has one more vertex than cells
// along each side. Listeners are set on the grid itself and record what a write reports.
std::string LiteDump(const TXTerrainDataLite& AData)
{
  TMemoryStream Stream;
  AData.WriteToStream(&Stream);
  return std::string(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
}

TEST(TXTerrainDataLite, RoundTripsItsBlockAndWritesAnEmptyGridAsSizesAndOneHeight)
{
  TXTerrainDataLite Empty;
  // A grid of 0 x 0 cells still has one vertex: 8 bytes of sizes and one 4-byte height.
  EXPECT_EQ(LiteDump(Empty).size(), 12u);

  TXTerrainDataLite Source;
  Source.SetSize(6, 3);
  Source.RaiseHeights(0, 0, 2, 2, false);
  Source.SetCellTiles(5, 2, TXTileRecord{{1, 2, 3, 4}, 5});
  const std::string Bytes = LiteDump(Source);
  // 6 x 3 cells have 7 x 4 vertices of 4 bytes each, and each cell takes 5 bytes of tile record: 8
  // + 112 + 90 = 210.
  EXPECT_EQ(Bytes.size(), 8u + 7 * 4 * 4 + 6 * 3 * 5);
  TXTerrainDataLite Read;
  TStringStream Stream(Bytes);
  Read.ReadFromStream(&Stream);
  EXPECT_EQ(LiteDump(Read), Bytes);
  EXPECT_EQ(Read.GetCellTiles(5, 2).Tiles[3], 4);
}

TEST(TXTerrainDataLite, RefusesAMalformedBlockAndKeepsItsGrids)
{
  struct TCase { Integer W, H; Int64 Body; const char* Message; };
  // Body is the number of bytes after the sizes. In the last case 2 x 2 cells need 9 * 4 + 4 * 5 =
  // 56 bytes and get one too few.
  const TCase Cases[] = {{-3, 2, 100, "size -3 x 2"}, {2049, 1, 0, "0..2048"}, {5000, 5000, 0, "size 5000 x 5000"},
                         {2, 2, 9 * 4 + 4 * 5 - 1, "needs 56 bytes, only 55"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    TXTerrainDataLite Data;
    Data.SetSize(2, 3);
    Data.SetVertexHeight(1, 1, 7);
    const std::string Before = LiteDump(Data);
    bool Notified = false;
    Data.OnBeforeChange = [&](TXTerrainDataLite*) { Notified = true; };
    TMemoryStream Stream;
    Stream.WriteInteger(C.W);
    Stream.WriteInteger(C.H);
    Stream.SetSize(8 + C.Body);
    Stream.SetPosition(0);
    try {
      Data.ReadFromStream(&Stream);
      ADD_FAILURE() << "no error";
    } catch (const ETerrainData& E) {
      EXPECT_NE(E.Message().find("Terrain data lite block"), String::npos) << E.Message();
      EXPECT_NE(E.Message().find(C.Message), String::npos) << E.Message();
    }
    EXPECT_FALSE(Notified);
    // Notified is declared after Data and so dies before it; the callback that refers to it must
    // not outlive it.
    Data.OnBeforeChange = nullptr;
    EXPECT_EQ(LiteDump(Data), Before);
  }
  TXTerrainDataLite Data;
  EXPECT_THROW(Data.SetSize(2049, 2), ETerrainData);
  Data.SetSize(2048, 1);
  EXPECT_EQ(Data.Width(), 2048);
}

TEST(TXTerrainDataLite, SharesThePlateauHeightAndTheBrushShapesWithTheMapGrid)
{
  TXTerrainData Map;
  Map.SetSize(8, 8);
  Map.SetVertexHeight(4, 4, 3.5f);
  // This call picks the height 3.5 under scene (0, 0), vertex (4, 4). The pick is shared by both
  // grid types: Region never picks, yet flattens to it below.
  Map.PlateauHeights(0, 0, false, 0, true);
  TXTerrainDataLite Region;
  Region.SetSize(8, 8);
  // The grid's corners lie about 5.7 from its centre, so a radius of 8 reaches every vertex.
  Region.PlateauHeights(0, 0, true, 8, false);
  for (Integer I = 0; I <= 8; ++I)
    for (Integer J = 0; J <= 8; ++J)
      EXPECT_FLOAT_EQ(Region.GetVertexHeight(I, J), 3.5f);

  // The same stroke, the same shape.
  Map.FillHeights(0);
  Region.FillHeights(0);
  Map.RaiseHeights(1, -1, 2, 3, false);
  Region.RaiseHeights(1, -1, 2, 3, false);
  Map.SmoothHeights(0, 0, 2, true);
  Region.SmoothHeights(0, 0, 2, true);
  for (Integer I = 0; I <= 8; ++I)
    for (Integer J = 0; J <= 8; ++J)
      EXPECT_FLOAT_EQ(Region.GetVertexHeight(I, J), Map.GetVertexHeight(I, J)) << I << "," << J;
}

TEST(TXTerrainDataLite, NotifiesWritesInsideOnlyAndPaintsTiles)
{
  TXTerrainDataLite Data;
  Data.SetSize(4, 4);
  std::vector<std::tuple<Integer, Integer, Integer>> Changes;
  Data.OnChanged = [&](TXTerrainDataLite*, Integer AX, Integer AY, Integer AKind) { Changes.emplace_back(AX, AY, AKind); };
  // Cells run 0..3 but vertices 0..4, so 4 is outside for a cell and the last valid index for a
  // vertex.
  Data.SetCellTiles(4, 0, TXTileRecord{{9, 9, 9, 9}, 9});
  Data.SetVertexHeight(5, 0, 1);
  EXPECT_TRUE(Changes.empty());
  EXPECT_EQ(Data.GetCellTiles(4, 0).Tiles[0], 0);
  Data.SetVertexHeight(4, 4, 1);
  Data.FillHeights(2);
  // Filling reports nothing here; the one entry comes from the single vertex write, with kind 0.
  ASSERT_EQ(Changes.size(), 1u);
  EXPECT_EQ(Changes[0], std::make_tuple(4, 4, 0));
  TXLevelOperation Op;
  Op.A = 4;
  Op.B = 4;
  Op.Target = 6;
  Data.PaintTiles(Op);
  // The stroke reaches both sides of the corner that cells (1, 1) and (2, 2) share: the last
  // quarter of the first and the first quarter of the second.
  EXPECT_EQ(Data.GetCellTiles(1, 1).Tiles[3], 6);
  EXPECT_EQ(Data.GetCellTiles(2, 2).Tiles[0], 6);
  EXPECT_EQ(std::get<2>(Changes.back()), 1);
}

TEST(TXTerrainDataLite, SavesAndLoadsFilesAndIgnoresAMissingOne)
{
  TTempFolder Folder;
  TXTerrainDataLite Source;
  Source.SetSize(3, 2);
  Source.SetVertexHeight(3, 2, -1.25f);
  const std::string Name = (Folder.Path() / "region.lite").string();
  Source.SaveToFile(Name);
  TXTerrainDataLite Read;
  Read.LoadFromFile(Name);
  EXPECT_EQ(LiteDump(Read), LiteDump(Source));
  Read.LoadFromFile((Folder.Path() / "missing.lite").string());
  EXPECT_EQ(Read.Width(), 3);
  // region.lite is a file, so nothing can be created beneath it.
  EXPECT_THROW(Source.SaveToFile((Folder.Path() / "region.lite" / "x").string()), EFCreateError);
}

}  // namespace
