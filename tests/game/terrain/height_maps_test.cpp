// The whole-grid height operations of the height tools and the grey bitmaps they trade with image
// programs: round trips, flat ranges, shifts, remapping, partial pictures, and refused pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "game/terrain/height_maps.h"
#include "game/terrain/terrain_data_lite.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/grey_bitmap.h"
#include "rtl/streams.h"

namespace {

// A grid of W x H cells whose heights run from ALo at (0, 0) to AHi at (W, H).
struct THeightsFixture
{
  // The heights rise evenly with I + J. On a grid of 10 by 10 from -3 to 5, vertex (3, 4) gets -3
  // + 8 * 7 / 20 = -0.2. Both loops include the last index, as a grid has one vertex more than
  // cells on each side.
  THeightsFixture(Integer AWidth, Integer AHeight, Single ALo, Single AHi)
  {
    Grid.SetSize(AWidth, AHeight);
    for (Integer I = 0; I <= AWidth; ++I)
      for (Integer J = 0; J <= AHeight; ++J)
        Grid.SetVertexHeight(I, J, ALo + (AHi - ALo) * Single(I + J) / Single(AWidth + AHeight));
  }
  // What is written through the view lands in Grid, so the tests change heights through View() and
  // read them back from Grid. The fixture must outlive its views.
  TXHeightGrid View() { return TXHeightGrid::Of(Grid); }
  TXTerrainDataLite Grid;
};

// Copies the bytes instead of casting the pointer, since header fields such as the one at 2 are
// not aligned. S must hold at least four bytes from AAt on.
Cardinal Le32(const String& S, size_t AAt)
{
  Cardinal V = 0;
  std::memcpy(&V, S.data() + AAt, 4);
  return V;
}

}  // namespace

TEST(GreyBitmap, WritesA24BitBitmapWithPaddedBottomUpRowsAndReadsItBack)
{
  // A side of 65 makes rows of 195 bytes, which need one byte of padding to reach 196. The file is
  // then 54 + 196 * 65 = 12794 bytes long.
  TGreyPicture Picture(65, 65);
  for (Integer Y = 0; Y < 65; ++Y)
    for (Integer X = 0; X < 65; ++X)
      Picture.Levels[size_t(Y) * 65 + size_t(X)] = Byte((X * 4 + Y) % 256);
  TStringStream Out;
  WriteGreyBitmap(&Out, Picture);
  const String& B = Out.DataString();
  const Int64 Row = (65 * 3 + 3) / 4 * 4;
  ASSERT_EQ(Int64(B.size()), 54 + Row * 65);
  EXPECT_EQ(B.substr(0, 2), "BM");
  // Bitmap header fields: the file size at 2, the start of the pixels at 10, the info header's
  // size at 14, width and height at 18 and 22, and the bits per pixel at 28.
  EXPECT_EQ(Le32(B, 2), Cardinal(B.size()));
  EXPECT_EQ(Le32(B, 10), 54u);
  EXPECT_EQ(Le32(B, 14), 40u);
  EXPECT_EQ(Le32(B, 18), 65u);
  EXPECT_EQ(Le32(B, 22), 65u);
  EXPECT_EQ(Byte(B[28]), 24);
  // The last row of the picture comes first, grey in all three components.
  EXPECT_EQ(Byte(B[54 + 3 * 5]), Picture.Level(5, 64));
  // Column 5 of row 64 has the level 5 * 4 + 64 = 84. Rows written top down would put row 0 here,
  // with the level 20.
  EXPECT_EQ(Byte(B[54 + 3 * 5 + 1]), Picture.Level(5, 64));
  TStringStream In(B);
  EXPECT_EQ(ReadGreyBitmap(&In, 1025).Levels, Picture.Levels);
}

TEST(GreyBitmap, RefusesAPictureLargerThanTheLimitBeforeItsPixelsAndBytesThatAreNoPicture)
{
  TStringStream Small;
  WriteGreyBitmap(&Small, TGreyPicture(2, 2));
  // Only the two sides in the header are changed and the pixels stay those of a 2 by 2 picture.
  // The message must name the sides, which shows that the limit was checked and not that the data
  // ran out.
  String Huge = Small.DataString();
  const Integer Side = 60000;
  std::memcpy(Huge.data() + 18, &Side, 4);
  std::memcpy(Huge.data() + 22, &Side, 4);
  TStringStream In(Huge);
  try {
    ReadGreyBitmap(&In, 1025);
    FAIL() << "a 60000 x 60000 header was taken";
  } catch (const EInvalidGraphic& E) {
    EXPECT_NE(E.Message().find("60000 x 60000"), String::npos) << E.Message();
  }
  TStringStream Noise(String("not a picture at all, but long enough for a header"));
  EXPECT_THROW(ReadGreyBitmap(&Noise, 1025), EInvalidGraphic);
}

TEST(HeightMaps, GreyLevelsRoundTripWithinOneStepAndAFlatRangeIsBlack)
{
  THeightsFixture F(64, 32, -3.5f, 7.25f);
  const TXHeightRange Range = HeightMapRange(F.View());
  EXPECT_FLOAT_EQ(Range.Lo, -3.5f);
  EXPECT_FLOAT_EQ(Range.Hi, 7.25f);
  const TGreyPicture Picture = HeightMapToGrey(F.View(), Range);
  ASSERT_EQ(Picture.Width, 65);
  ASSERT_EQ(Picture.Height, 33);
  EXPECT_EQ(Picture.Level(0, 0), 0);
  EXPECT_EQ(Picture.Level(64, 32), 255);
  THeightsFixture Back(64, 32, 0, 0);
  HeightMapFromGrey(Back.View(), Picture, Range.Lo, Range.Hi);
  // One grey step is 10.75 / 255, about 0.042. Rounding to the nearest level is off by half a step
  // at most, which is the range divided by 510.
  for (Integer I = 0; I <= 64; ++I)
    for (Integer J = 0; J <= 32; ++J)
      ASSERT_NEAR(Back.Grid.GetVertexHeight(I, J), F.Grid.GetVertexHeight(I, J), (Range.Hi - Range.Lo) / 510 + 1e-5f);
  // Both ends come back exactly: the import divides by 255 as the export multiplies.
  EXPECT_FLOAT_EQ(Back.Grid.GetVertexHeight(64, 32), 7.25f);

  // With Lo equal to Hi there is no range to divide by, so each of the 9 * 9 = 81 vertices must
  // come out as level 0.
  THeightsFixture Flat(8, 8, 2, 2);
  const TGreyPicture Black = HeightMapToGrey(Flat.View(), HeightMapRange(Flat.View()));
  EXPECT_EQ(std::count(Black.Levels.begin(), Black.Levels.end(), 0), 81);
  HeightMapRequantise(Flat.View(), HeightMapRange(Flat.View()), -1, 5);
  EXPECT_FLOAT_EQ(Flat.Grid.GetVertexHeight(3, 3), -1) << "a flat range maps every height to Min";
}

TEST(HeightMaps, TheOnePassBitmapHasTheBytesOfThePictureWritten)
{
  // Sides across the block of 64 and the row padding (a side of 63 cells makes rows of 64 pixels,
  // unpadded); uneven heights, and a flat grid.
  struct TCase { Integer W, H; bool Flat; };
  // The rows are 64, 65, 131, 3 and 67 pixels wide, which needs 0, 1, 3, 3 and 3 bytes of padding.
  for (const TCase C : {TCase{63, 63, false}, TCase{64, 129, false}, TCase{130, 70, false}, TCase{2, 1, false},
                        TCase{66, 65, true}}) {
    THeightsFixture F(C.W, C.H, 0, 0);
    for (Integer I = 0; I <= C.W; ++I)
      for (Integer J = 0; J <= C.H; ++J)
        F.Grid.SetVertexHeight(I, J, C.Flat ? 1.5f : Single((I * 37 + J * 101) % 97) * 0.37f - Single(I % 5));
    // Both writers get the same range, so a difference in the bytes can only come from the way
    // they write.
    const TXHeightRange Range = HeightMapRange(F.View());
    TMemoryStream Picture, OnePass;
    WriteGreyBitmap(&Picture, HeightMapToGrey(F.View(), Range));
    WriteHeightMapBitmap(&OnePass, F.View(), Range);
    // The sizes must agree before the bytes are compared, or memcmp would read past the end of the
    // shorter stream.
    ASSERT_EQ(OnePass.Size(), Picture.Size()) << C.W << " x " << C.H;
    EXPECT_EQ(std::memcmp(OnePass.Memory(), Picture.Memory(), size_t(Picture.Size())), 0) << C.W << " x " << C.H;
  }
}

TEST(HeightMaps, RequantisingMapsTheRangeOntoMinMaxAndScaleOneKeepsIt)
{
  THeightsFixture F(10, 10, -3, 5);
  HeightMapRequantise(F.View(), HeightMapRange(F.View()), 0, 10);
  EXPECT_FLOAT_EQ(F.Grid.GetVertexHeight(0, 0), 0);
  EXPECT_FLOAT_EQ(F.Grid.GetVertexHeight(10, 10), 10);
  THeightsFixture Keep(10, 10, -3, 5);
  const TXHeightRange R = HeightMapRange(Keep.View());
  HeightMapRequantise(Keep.View(), R, R.Lo * 1, R.Hi * 1);
  const TXHeightRange After = HeightMapRange(Keep.View());
  EXPECT_FLOAT_EQ(After.Lo, -3);
  EXPECT_FLOAT_EQ(After.Hi, 5);
  // Heights between the ends pass through 256 levels, so they come back only to within one step of
  // 8 / 255. The ends are levels 0 and 255 and return exactly.
  EXPECT_NEAR(Keep.Grid.GetVertexHeight(3, 4), -3 + 8 * 7.0f / 20, 8.0f / 255);
  // Heights outside the range taken keep to its ends: the top does not wrap round to the bottom.
  THeightsFixture Wide(10, 10, -3, 5);
  HeightMapRequantise(Wide.View(), {-1, 1}, 0, 10);
  EXPECT_FLOAT_EQ(Wide.Grid.GetVertexHeight(0, 0), 0);
  EXPECT_FLOAT_EQ(Wide.Grid.GetVertexHeight(10, 10), 10);
  // Vertex (4, 4) has the height -3 + 8 * 8 / 20 = 0.2. In the range -1 to 1 that is 0.6 of the
  // way, and so 6 on the scale from 0 to 10.
  EXPECT_FLOAT_EQ(Wide.Grid.GetVertexHeight(4, 4), 6) << "0.2 lies inside: level 153 of 255";
}

TEST(HeightMaps, ShiftsCopyFromTheFarEndAndKeepTheTrailingVertices)
{
  // K vertices at the trailing end have no source and keep their heights: a left shift by 2 turns
  // 1, 2, 3, 4 into 3, 4, 3, 4. A shift by the whole row of four, or by 0, changes nothing.
  struct TCase { TXHeightShift Shift; Integer K; std::vector<Single> Row; };
  // The row of four vertices (1, 2, 3, 4) along the shifted axis.
  const TCase Cases[] = {
      {hsLeft, 1, {2, 3, 4, 4}}, {hsRight, 1, {1, 1, 2, 3}}, {hsUp, 1, {2, 3, 4, 4}}, {hsDown, 1, {1, 1, 2, 3}},
      {hsLeft, 2, {3, 4, 3, 4}}, {hsLeft, 4, {1, 2, 3, 4}}, {hsLeft, 0, {1, 2, 3, 4}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Shift) * 10 + C.K);
    TXTerrainDataLite Grid;
    Grid.SetSize(3, 3);
    // Heights vary along the shifted axis only, so each line across the grid must show the same
    // expected row.
    const bool AlongI = C.Shift == hsLeft || C.Shift == hsRight;
    for (Integer A = 0; A <= 3; ++A)
      for (Integer B = 0; B <= 3; ++B)
        Grid.SetVertexHeight(A, B, Single((AlongI ? A : B) + 1));
    // The shift works in place, so the order of copying matters. A right shift by 1 that started
    // at the low end would spread the first height over the row as 1, 1, 1, 1 instead of 1, 1, 2,
    // 3.
    HeightMapShift(TXHeightGrid::Of(Grid), C.Shift, C.K);
    for (Integer A = 0; A <= 3; ++A)
      for (Integer Other = 0; Other <= 3; ++Other)
        ASSERT_FLOAT_EQ(AlongI ? Grid.GetVertexHeight(A, Other) : Grid.GetVertexHeight(Other, A), C.Row[size_t(A)]);
  }
}

TEST(HeightMaps, APictureSmallerThanTheGridChangesOnlyTheVerticesItCovers)
{
  THeightsFixture F(8, 8, 1, 1);
  // Covers the vertices 0 to 2 by 0 to 1. (2, 1) is the last one inside and takes the top height
  // of 10, while its neighbours (3, 1) and (2, 2) keep their 1.
  TGreyPicture Picture(3, 2);
  std::fill(Picture.Levels.begin(), Picture.Levels.end(), Byte(255));
  HeightMapFromGrey(F.View(), Picture, 0, 10);
  EXPECT_FLOAT_EQ(F.Grid.GetVertexHeight(2, 1), 10);
  EXPECT_FLOAT_EQ(F.Grid.GetVertexHeight(3, 1), 1);
  EXPECT_FLOAT_EQ(F.Grid.GetVertexHeight(2, 2), 1);
}
