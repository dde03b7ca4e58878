/*
 * Checks how a panel background is cut into textured rectangles and drawn: a tiled centre framed
 * by sides and corners. The first test takes the rectangles straight from the function that
 * computes them, so its arithmetic needs no scene. The second covers loading settings into the
 * control and copying it. The last two render a small scene and read pixels back, which also
 * exercises the way from material to screen.
 */
#include "game/gui/background.h"

#include "gui_fixture.h"
#include "qvrbase/core/parser.h"

namespace {

// Null means that the part was left out, which a test below relies on. The pointer leads into
// AQuads, so that vector must outlive it.
const TXGuiBackgroundQuad* FindQuad(const std::vector<TXGuiBackgroundQuad>& AQuads, TXGuiBackgroundPart APart)
{
  for (const TXGuiBackgroundQuad& Q : AQuads)
    if (Q.Part == APart)
      return &Q;
  return nullptr;
}

}  // namespace

TEST(TXGuiBackground, TilesEachPartAtItsTexturePixelSizeFromItsOffset)
{
  TXGuiBackgroundTextures T;
  T.Width[bpTile] = T.Height[bpTile] = 16;
  T.Width[bpSideLeft] = T.Width[bpSideRight] = 8;
  T.Height[bpSideLeft] = T.Height[bpSideRight] = 32;
  T.Width[bpCornerLT] = T.Height[bpCornerLT] = 6;
  const std::array<Single, 6> Offsets{0.25f, 0.5f, 0.75f, 0.125f, 0.3f, 0.6f};
  // Sides stand 4 outside the 100 x 60 area and corners 2: the right side runs from 100 + 4 - 8 =
  // 96 to 104.
  const auto Quads = GuiBackgroundQuads(100, 60, 4, 2, T, Offsets);

  const TXGuiBackgroundQuad* Tile = FindQuad(Quads, bpTile);
  ASSERT_NE(Tile, nullptr);
  EXPECT_EQ(Quads.front().Part, bpTile);                    // the centre first
  // The centre starts at the last two offsets and repeats 100 / 16 = 6.25 times across and 60 / 16
  // = 3.75 times down. V1 is the smaller V, so the height is V0 - V1.
  EXPECT_FLOAT_EQ(Tile->U0, 0.3f);
  EXPECT_FLOAT_EQ(Tile->U1 - Tile->U0, 6.25f);
  EXPECT_FLOAT_EQ(Tile->V0, 0.6f);
  EXPECT_FLOAT_EQ(Tile->V0 - Tile->V1, 3.75f);

  struct TCase { TXGuiBackgroundPart Part; Integer Left, Top, Right, Bottom; };
  const TCase Cases[] = {
      {bpSideLeft, -4, 0, 4, 60},  {bpSideRight, 96, 0, 104, 60},   // 8-pixel sides reach 4 outside
      {bpSideTop, 0, -4, 100, -3}, {bpSideBottom, 0, 63, 100, 64},  // no texture: 1 pixel thick
      {bpCornerLT, -2, -2, 4, 4},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(GuiBackgroundPartKeys[C.Part]);
    const TXGuiBackgroundQuad* Q = FindQuad(Quads, C.Part);
    ASSERT_NE(Q, nullptr);
    EXPECT_EQ(Q->Rect.Left, C.Left);
    EXPECT_EQ(Q->Rect.Top, C.Top);
    EXPECT_EQ(Q->Rect.Right, C.Right);
    EXPECT_EQ(Q->Rect.Bottom, C.Bottom);
  }
  EXPECT_FLOAT_EQ(FindQuad(Quads, bpSideLeft)->V0 - FindQuad(Quads, bpSideLeft)->V1, 60.0f / 32);
  // The side without a texture spans its rectangle once; corners without one are left out.
  EXPECT_FLOAT_EQ(FindQuad(Quads, bpSideTop)->U1 - FindQuad(Quads, bpSideTop)->U0, 1.0f);
  EXPECT_EQ(FindQuad(Quads, bpCornerRT), nullptr);
  // One centre, four sides and the single corner that has a texture.
  EXPECT_EQ(Quads.size(), 6u);
  EXPECT_TRUE(GuiBackgroundQuads(0, 60, 4, 2, T, Offsets).empty());
}

TEST(TXGuiBackground, KeepsThePartsItsSettingsDoNotNameAndStartsAtItsOwnOffsets)
{
  TXGuiBackground A(nullptr), B(nullptr);
  EXPECT_NE(A.TextureOffsets(), B.TextureOffsets());
  for (const Single O : A.TextureOffsets()) {
    EXPECT_GE(O, 0);
    EXPECT_LT(O, 1);
  }
  A.SetMatCornerRT("rt");
  A.SetMatCornerRB("rb");
  TQVRParserEx Doc;
  TQVRParserStruct* Node = Doc.AddSection();
  Node->SetValue("MatCornerRT", "new rt");
  Node->SetIntValue("SideOffset", 3);
  // With false, a setting the node lacks keeps its value, so "rb" survives; the same node read
  // with true below empties it.
  A.LoadFromStruct(Node, false);
  EXPECT_EQ(A.MatCornerRT(), "new rt");
  EXPECT_EQ(A.MatCornerRB(), "rb");
  EXPECT_EQ(A.SideOffset(), 3);
  B.Assign(&A);
  EXPECT_EQ(B.MatCornerRB(), "rb");
  EXPECT_EQ(B.SideOffset(), 3);
  // Assign copies the settings but leaves each background its own texture offsets.
  EXPECT_NE(B.TextureOffsets(), A.TextureOffsets());
  A.LoadFromStruct(Node, true);
  EXPECT_EQ(A.MatCornerRB(), "");
}

TEST(TXGuiBackground, DrawsItsFrameAroundTheTiledCentre)
{
  TGuiScene S(96, 64);
  AddGuiColourMaterial(S.Library, "tile", 0x0000FF, 16, 16);
  AddGuiColourMaterial(S.Library, "side", 0xFF0000, 4, 4);
  AddGuiColourMaterial(S.Library, "corner", 0x00FF00, 6, 6);
  auto* Panel = S.Add<TXGuiBackground>();
  PlaceGuiControl(Panel, 20, 10, 50, 40, {});
  Panel->SetMaterialLibrary(&S.Library);
  Panel->SetMatTile("tile");
  for (auto Part : {bpSideLeft, bpSideRight, bpSideTop, bpSideBottom})
    Panel->SetPartName(Part, "side");
  for (auto Part : {bpCornerLT, bpCornerRT, bpCornerLB, bpCornerRB})
    Panel->SetPartName(Part, "corner");
  Panel->SetSideOffset(2);
  S.Render();
  EXPECT_EQ(S.ScreenColor(45, 30), 0x0000FF);               // the centre
  EXPECT_EQ(S.ScreenColor(19, 30), 0xFF0000);               // the left side from x 18 to 22
  EXPECT_EQ(S.ScreenColor(70, 30), 0xFF0000);               // the right side from x 68 to 72
  EXPECT_EQ(S.ScreenColor(17, 30), 0x000000);
  // The side strips end at x 22 and y 12 and start again at x 68 and y 48, so both pixels lie just
  // inside them and only a corner can colour them.
  EXPECT_EQ(S.ScreenColor(22, 12), 0x00FF00);               // the corners over the sides
  EXPECT_EQ(S.ScreenColor(67, 47), 0x00FF00);
}

class TXGuiBackgroundFileTest : public TLocaleFixture
{
};

TEST_F(TXGuiBackgroundFileTest, TilesAPictureFileAtItsOwnSizeOnceItIsUploaded)
{
  TBitmap Tile(16, 16);
  // A checkerboard alternates in every row, so the row read below shows squares whatever the
  // vertical offset.
  for (Integer Y = 0; Y < 16; ++Y)
    for (Integer X = 0; X < 16; ++X)
      Tile.SetPixel(X, Y, (X < 8) == (Y < 8) ? clWhite : clBlack);
  Tile.SaveToFile((FTemp.Path() / "tile.bmp").string());
  TGuiScene S(96, 64);
  TQVRLibMaterial* M = S.Library.CreateTextureMaterial("tile", Name("tile.bmp"), false);
  M->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
  // Nearest filtering without lighting keeps pixels black or white, so the threshold of 127 splits
  // them cleanly.
  M->Material()->GetTexture()->SetMinFilter(miNearest);
  M->Material()->GetTexture()->SetMagFilter(maNearest);
  auto* Panel = S.Add<TXGuiBackground>();
  PlaceGuiControl(Panel, 0, 0, 64, 32, {});
  Panel->SetMaterialLibrary(&S.Library);
  Panel->SetMatTile("tile");
  S.Render();
  EXPECT_EQ(Panel->PartTextures().Width[bpTile], 16);
  // The squares repeat every 16 pixels: 8 lit columns, then 8 dark, across the panel.
  Integer Changes = 0;
  for (Integer X = 1; X < 64; ++X)
    Changes += (S.ScreenRed(X, 20) > 127) != (S.ScreenRed(X - 1, 20) > 127);
  // Edges come every 8 pixels over 63 comparisons. A picture stretched once over the panel would
  // give only 1 or 2.
  EXPECT_GE(Changes, 7);   // 7 or 8 by where the random offset starts the squares
}
