/*
 * Checks font lookup, glyph bitmaps, glyph outlines and the registry of fonts held in memory.
 * Expected numbers come from a small bitmap test font whose boxes are known exactly, while DejaVu
 * faces serve where a scalable font is needed, mostly with ranges instead of exact values. The
 * private registry is shared by the whole process, so the test that uses it clears it before and
 * during its run.
 */
#include "platform/system_fonts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "font_support.h"

namespace {

std::vector<Byte> TestFontBytes()
{
  std::ifstream F(TERVANE_TEST_FONTS_DIR "/tervane-boxes.bdf", std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(F), {});
}

} // namespace

TEST(TSystemFont, FindsFacesByFamilyAndStyleAndFallsBackToDejaVuSans)
{
  (void)TestFontConfigSet;
  struct TCase { const char* Face; Byte Style; const char* Family; const char* File; };
  // The cases cover an unknown family with and without a style, a family name in another letter
  // case, and the bitmap test font. The style survives the fallback: Arial in bold ends at the
  // bold DejaVu Sans file, not the regular one.
  const TCase Cases[] = {
      {"Arial", 0, "DejaVu Sans", "DejaVuSans.ttf"},
      {"Arial", sfsBold, "DejaVu Sans", "DejaVuSans-Bold.ttf"},
      {"No Such Family", sfsItalic, "DejaVu Sans", "DejaVuSans-Oblique.ttf"},
      {"dejavu serif", sfsBold | sfsItalic, "DejaVu Serif", "DejaVuSerif-BoldItalic.ttf"},
      {"Tervane Boxes", 0, "Tervane Boxes", "tervane-boxes.bdf"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Face);
    const auto Font = TSystemFont::Create(C.Face, C.Style, -16);
    EXPECT_EQ(Font->FamilyName(), C.Family);
    EXPECT_NE(Font->SourceName().find(C.File), String::npos) << Font->SourceName();
  }
}

TEST(TSystemFont, RendersTheTestFontsBoxesAtTheirKnownSizes)
{
  const auto Font = TSystemFont::Create("Tervane Boxes", 0, -16);
  EXPECT_FALSE(Font->IsScalable());
  EXPECT_EQ(Font->Ascender(), TestFontAscent);
  EXPECT_EQ(Font->Descender(), TestFontDescent);
  for (const TTestGlyphBox& B : TestGlyphBoxes)
    for (const bool Mono : {false, true}) {
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << Integer(B.Code) << (Mono ? " mono" : " grey"));
      TSystemGlyphBitmap G;
      ASSERT_TRUE(Font->RenderGlyph(B.Code, Mono, G));
      EXPECT_EQ(G.Width, B.Width);
      EXPECT_EQ(G.Rows, B.Height);
      EXPECT_EQ(G.Left, B.X);
      // Top is the height of the upper edge above the baseline, while the table gives a box by its
      // lower edge, hence Y plus Height.
      EXPECT_EQ(G.Top, B.Y + B.Height);
      EXPECT_EQ(G.AdvanceX, B.Advance);
      EXPECT_EQ(Font->Advance(B.Code), B.Advance);
      for (Integer Y = 0; Y < G.Rows; ++Y)
        for (Integer X = 0; X < G.Width; ++X) {
          // Mono rows pack eight pixels to a byte, leftmost in the highest bit; grey rows use a
          // byte per pixel. For X = 10 the mono pixel is in byte 1 and is shifted down by 7 - 2 =
          // 5. Rows are Pitch bytes apart, which need not equal the width.
          const Byte P = G.Pixels[size_t(Y * G.Pitch + (Mono ? X / 8 : X))];
          ASSERT_EQ(Mono ? (P >> (7 - X % 8)) & 1 : P, Mono ? 1 : 255) << X << "," << Y;
        }
    }
  TSystemGlyphBitmap Missing;
  // A character the face lacks is refused and has no width; no substitute box is drawn for it.
  EXPECT_FALSE(Font->HasGlyph(U'\u0417'));
  EXPECT_FALSE(Font->RenderGlyph(U'\u0417', false, Missing));
  EXPECT_EQ(Font->Advance(U'\u0417'), 0);
  // Never kerned: a width is the sum of the advances.
  EXPECT_EQ(Font->TextWidth(U"AVA"), 8 + 7 + 8);
}

TEST(TSystemFont, SizesScalableFacesByEmOrByCellAndOutlinesThemInEmUnits)
{
  // The sign of the size picks its meaning: -40 makes the em 40 pixels, 40 makes the whole cell 40
  // pixels high. The cell check allows one pixel for rounding.
  const auto Em = TSystemFont::Create("DejaVu Sans", 0, -40);
  const auto Cell = TSystemFont::Create("DejaVu Sans", 0, 40);
  EXPECT_TRUE(Em->IsScalable());
  EXPECT_GT(Em->TextHeight(), 40);                        // the em is smaller than the cell
  EXPECT_NEAR(Cell->TextHeight(), 40, 1);
  const Integer A = Em->Advance(U'A'), V = Em->Advance(U'V');
  EXPECT_EQ(Em->TextWidth(U"AV"), A + V);

  TSystemGlyphOutline Coarse, Fine;
  // The second argument is the deviation allowed when curves become line segments, so 5 gives a
  // rough ring and 0 a fine one.
  ASSERT_TRUE(Em->OutlineGlyph(U'O', 5, Coarse));
  ASSERT_TRUE(Em->OutlineGlyph(U'O', 0, Fine));
  ASSERT_EQ(Coarse.Contours.size(), 2u);                  // the ring and its hole
  EXPECT_GT(Fine.Contours[0].size(), 4 * Coarse.Contours[0].size());
  // Outline measures are fractions of the em, not pixels: an O is between half an em and one em
  // wide, although the font was created at 40 pixels.
  EXPECT_GT(Fine.AdvanceX, 0.5);
  EXPECT_LT(Fine.AdvanceX, 1.0);
  EXPECT_GT(Fine.Left, 0.0);
  EXPECT_LT(Fine.Right, Fine.AdvanceX);
  EXPECT_LT(Fine.Top, 1.0);
  // Flattening is capped however small the deviation.
  TSystemGlyphOutline Capped;
  ASSERT_TRUE(Em->OutlineGlyph(U'O', 1e-30, Capped));
  // Without a cap, so small a deviation would ask for an enormous number of points. The bound
  // allows cMaxCurveSegments for each point of the fine contour.
  EXPECT_LE(Capped.Contours[0].size(), Fine.Contours[0].size() * size_t(cMaxCurveSegments));
  TSystemGlyphOutline Blank;
  // A blank succeeds with no contours but keeps its advance, so callers must not take an empty
  // outline for a failure.
  ASSERT_TRUE(Em->OutlineGlyph(U' ', 0, Blank));
  EXPECT_TRUE(Blank.Contours.empty());
  EXPECT_GT(Blank.AdvanceX, 0.2);
  const auto Boxes = TSystemFont::Create("Tervane Boxes", 0, -16);
  EXPECT_FALSE(Boxes->OutlineGlyph(U'A', 0, Blank));     // a bitmap face has no outlines
}

TEST(TSystemFont, ThePrivateRegistryIsSearchedFirstAndRefusesWhatIsNoFont)
{
  ClearPrivateFonts();
  // The result is the number of faces found in the bytes: 0 for junk, which also leaves no family
  // behind, and 1 for the test font.
  EXPECT_EQ(RegisterPrivateFont("junk.ttf", {'n', 'o', 't'}), 0);
  EXPECT_TRUE(PrivateFontFamilies().empty());
  ASSERT_EQ(RegisterPrivateFont(".\\data\\fonts\\boxes.bdf", TestFontBytes()), 1);
  // The name differs from the previous one only in letter case, so it counts as the same entry and
  // the family is still listed once.
  EXPECT_EQ(RegisterPrivateFont(".\\DATA\\fonts\\boxes.bdf", TestFontBytes()), 1);   // replaces
  ASSERT_EQ(PrivateFontFamilies(), std::vector<String>{"Tervane Boxes"});
  {
    const auto Font = TSystemFont::Create("tervane boxes", sfsBold, -16);
    // The source shows the spelling of the second registration, which proves that the entry was
    // replaced and that memory is searched before the installed copy of the same family.
    EXPECT_EQ(Font->SourceName(), "memory:.\\DATA\\fonts\\boxes.bdf");
    ClearPrivateFonts();                                  // the font keeps its bytes
    TSystemGlyphBitmap G;
    EXPECT_TRUE(Font->RenderGlyph(U'A', false, G));
  }
  // With the registry empty the same family is found again as an installed file.
  EXPECT_NE(TSystemFont::Create("Tervane Boxes", 0, -16)->SourceName().find("tervane-boxes.bdf"), String::npos);
}

TEST(TSystemFont, UnderlineAndStrikeOutDrawTheirLinesOverTheWholeAdvance)
{
  // Rows of ink across every column of the advance: below the baseline for the underline, about
  // half the x-height up for the strike-out; a blank carries them too.
  const auto InkedRows = [](const TSystemGlyphBitmap& G) {
    std::vector<Integer> Heights;                        // above the baseline
    for (Integer Y = 0; Y < G.Rows; ++Y) {
      bool Full = G.Width >= G.AdvanceX;
      // Bitmap column 0 lies Left pixels from the pen, so the advance covers columns -Left up to
      // AdvanceX - Left. With Left = -1 and an advance of 10 these are columns 1 to 10. A column
      // outside the bitmap has no ink and disqualifies the row.
      for (Integer X = -G.Left; Full && X < G.AdvanceX - G.Left; ++X)
        Full = X >= 0 && X < G.Width && G.Pixels[size_t(Y * G.Pitch + X)] == 255;
      if (Full)
        Heights.push_back(G.Top - Y);
    }
    return Heights;
  };
  for (const char32_t Code : {U'x', U' '}) {
    SCOPED_TRACE(Integer(Code));
    TSystemGlyphBitmap Plain, Under, Strike;
    ASSERT_TRUE(TSystemFont::Create("DejaVu Sans", 0, -32)->RenderGlyph(Code, false, Plain));
    ASSERT_TRUE(TSystemFont::Create("DejaVu Sans", sfsUnderline, -32)->RenderGlyph(Code, false, Under));
    ASSERT_TRUE(TSystemFont::Create("DejaVu Sans", sfsStrikeOut, -32)->RenderGlyph(Code, false, Strike));
    EXPECT_TRUE(InkedRows(Plain).empty());
    EXPECT_EQ(Under.AdvanceX, Plain.AdvanceX);
    const std::vector<Integer> U = InkedRows(Under), S = InkedRows(Strike);
    ASSERT_FALSE(U.empty());
    ASSERT_FALSE(S.empty());
    // Rows run from top to bottom, so front is the highest inked row and back the lowest. Height 0
    // is the first row under the baseline, and the underline may not start above it.
    EXPECT_LE(U.front(), 0);
    EXPECT_GT(S.back(), 4);
    EXPECT_LT(S.front(), 16);
  }
  TSystemGlyphOutline Plain, Under;
  ASSERT_TRUE(TSystemFont::Create("DejaVu Sans", 0, -32)->OutlineGlyph(U'o', 0, Plain));
  ASSERT_TRUE(TSystemFont::Create("DejaVu Sans", sfsUnderline | sfsStrikeOut, -32)->OutlineGlyph(U'o', 0, Under));
  // Each line adds one contour of its own after those of the glyph.
  ASSERT_EQ(Under.Contours.size(), Plain.Contours.size() + 2);
  EXPECT_LT(Under.Bottom, Plain.Bottom);                 // the underline reaches below the o
  // Point 2 of the last contour is a corner on its right edge, which has to end exactly at the
  // advance so that the lines of neighbouring glyphs join.
  EXPECT_DOUBLE_EQ(Under.Contours.back()[2].X, Under.AdvanceX);
}
