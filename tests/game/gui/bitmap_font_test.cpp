#include "game/gui/bitmap_font.h"

#include "font_fixture.h"
#include "game/gui/windows_font.h"
#include "platform/system_fonts.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"

namespace {

// Letters 10 wide, the blank 5, HSpace 1, lines 12 high with VSpace 2.
void LetterFont(TQVRCustomBitmapFont& AFont)
{
  for (Integer C = 'a'; C <= 'z'; ++C)
    AFont.SetCharWidth(C, 10);
  AFont.SetCharWidth(' ', 5);
  AFont.SetCharHeight(12);
  AFont.SetVSpace(2);
}

// The test font's glyphs "A", "V", the blank and U+0416 (0xC6 in Windows-1251), made into an atlas.
const char* const AtlasChars = "AV \xC6";

struct TGeneratedFont
{
  TGeneratedFont()
  {
    (void)TestFontConfigSet;
    Boxes = TSystemFont::Create("Tervane Boxes", 0, -16);
    Font.Reset();
    Font.BuildGlyphs(Boxes.get(), AtlasChars, 0, 0);
  }
  std::unique_ptr<TSystemFont> Boxes;
  TQVRWindowsBitmapFont Font{nullptr};
};

const TTestGlyphBox& BoxOf(char AChar) { return TestGlyphBox(AChar == '\xC6' ? U'\u0416' : char32_t(AChar)); }

// The atlas pixel as (red, green, blue, alpha).
std::array<Byte, 4> AtlasPixel(const TBitmap& AAtlas, Integer AX, Integer AY)
{
  const Byte* P = AAtlas.ScanLine(AY) + size_t(AX) * 4;
  return {P[2], P[1], P[0], P[3]};
}

} // namespace

TEST(TQVRCustomBitmapFont, MeasuresLinesWithHSpaceAfterEveryCharacter)
{
  TQVRBitmapFont Font(nullptr);
  LetterFont(Font);
  Font.SetCharWidth('x', 12);
  struct TCase { const char* Text; Integer Width, Height; };
  const TCase Cases[] = {
      {"", 0, 0},
      {"ax", 10 + 12 + 2, 12},
      {"ax\r", 24, 12},                          // a closing CR adds no line
      {"ax\r\nab", 24, 12 + 14},                 // CR LF is one break
      {"a\r\r\nb", 11, 12 + 14 + 14},
      {"a b", 10 + 5 + 10 + 3, 12},
      {"a\tb", 10 + 5 + 10 + 3, 12},             // a tab without glyph measures as the blank
      {"a\x01" "b", 10 + 10 + 3, 12},            // control characters add HSpace
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TQVRTextSize S = Font.MeasureText(C.Text);
    EXPECT_EQ(S.Width, C.Width);
    EXPECT_EQ(S.Height, C.Height);
  }
  EXPECT_EQ(Font.GetLineWidth("a\x01 b\rxxxx"), 10 + 5 + 10 + 3);   // no HSpace for the control
  Font.SetHSpace(-4);
  EXPECT_EQ(Font.HSpace(), 0);
  EXPECT_EQ(Font.GetCharWidth(256), 0);
  Font.SetCharWidth(-1, 7);
  EXPECT_EQ(Font.GetCharInfo(-1), nullptr);
  Font.SetCharCount(-5);
  EXPECT_EQ(Font.CharCount(), 0);
  Font.SetCharCount(70000);
  EXPECT_EQ(Font.CharCount(), cMaxFontChars);
}

TEST(TQVRCustomBitmapFont, WrapsBeforeTheWordThatOverflowsOrInsideAWordThatCannotFit)
{
  TQVRBitmapFont Font(nullptr);
  LetterFont(Font);
  struct TCase { const char* Text; Integer Width; const char* Wrapped; };
  const TCase Cases[] = {
      {"ab cd", 100, "ab cd"},
      {"ab cd ef", 50, "ab cd \ref"},
      {"ab cdefgh", 35, "ab \rcdef\rgh"},       // the second word breaks inside, and the walk ends
      {"abc", 5, "\ra\rb\rc"},                   // narrower than every glyph: a CR before each
      {"ab\rcd ef", 40, "ab\rcd \ref"},          // a CR starts a new line
      {"a\x01\x01\x01" "b", 22, "a\x01\x01\x01\rb"},   // glyphs of width 0 are passed over
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Font.WrapText(C.Text, C.Width), C.Wrapped);
  }
}

TEST(TQVRWindowsBitmapFont, BuildsAnAtlasOfInkBoxesInFramedCells)
{
  TGeneratedFont G;
  const TBitmap* Atlas = G.Font.Atlas();
  ASSERT_NE(Atlas, nullptr);
  EXPECT_EQ(G.Font.CharHeight(), TestFontAscent + TestFontDescent);
  for (const char* P = AtlasChars; *P; ++P) {
    const TTestGlyphBox& B = BoxOf(*P);
    const TQVRCharInfo& I = *G.Font.GetCharInfo(Byte(*P));
    SCOPED_TRACE(Integer(Byte(*P)));
    EXPECT_EQ(I.Width, B.Advance);
    if (B.Width == 0) {                        // the blank: its advance and an empty quad
      EXPECT_EQ(I.PixelW + I.PixelH + I.OffsX + I.OffsY, 0);
      continue;
    }
    EXPECT_EQ(I.OffsX, B.X);
    EXPECT_EQ(I.OffsY, TestFontAscent - B.Y - B.Height);   // the baseline at the ascender
    EXPECT_EQ(I.PixelW, B.Width);
    EXPECT_EQ(I.PixelH, B.Height);
    const Integer X = Integer(I.Rect.X), Y = Integer(I.Rect.Y);
    EXPECT_EQ(I.Rect.Z - I.Rect.X, B.Width);
    EXPECT_EQ(I.Rect.W - I.Rect.Y, B.Height);
    // The ink is white, the frame around it red.
    for (Integer CY = Y - 1; CY <= Y + B.Height; ++CY)
      for (Integer CX = X - 1; CX <= X + B.Width; ++CX) {
        const bool Frame = CY == Y - 1 || CY == Y + B.Height || CX == X - 1 || CX == X + B.Width;
        const std::array<Byte, 4> Expected = Frame ? std::array<Byte, 4>{255, 0, 0, 0} : std::array<Byte, 4>{255, 255, 255, 0};
        ASSERT_EQ(AtlasPixel(*Atlas, CX, CY), Expected) << CX << "," << CY;
      }
  }
  const Integer AtlasW = Atlas->Width(), AtlasH = Atlas->Height();
  EXPECT_EQ(AtlasW & (AtlasW - 1), 0);
  EXPECT_EQ(AtlasH & (AtlasH - 1), 0);
  const TQVRCharInfo A = *G.Font.GetCharInfo('A');

  G.Font.Finish();
  EXPECT_EQ(G.Font.Atlas(), nullptr);
  const TQVRCharInfo& T = *G.Font.GetCharInfo('A');
  EXPECT_FLOAT_EQ(T.Rect.X, A.Rect.X / Single(AtlasW));
  EXPECT_FLOAT_EQ(T.Rect.Y, (Single(AtlasH) - A.Rect.Y) / Single(AtlasH));
  EXPECT_FLOAT_EQ(T.Rect.Z, A.Rect.Z / Single(AtlasW));
  EXPECT_FLOAT_EQ(T.Rect.W, (Single(AtlasH) - A.Rect.W) / Single(AtlasH));
  EXPECT_EQ(G.Font.GetCharInfo('B')->Width, 0);          // never asked for
  // The texture holds the atlas with alpha: opaque ink, transparent cells.
  auto* Image = dynamic_cast<TQVRPersistentImage*>(G.Font.Material()->GetTexture()->Image());
  ASSERT_NE(Image, nullptr);
  const TBitmap* Texture = Image->Picture()->Graphic()->Pixels();
  ASSERT_NE(Texture, nullptr);
  const Integer X = Integer(A.Rect.X), Y = Integer(A.Rect.Y);
  EXPECT_EQ(AtlasPixel(*Texture, X, Y), (std::array<Byte, 4>{255, 255, 255, 255}));
  EXPECT_EQ(AtlasPixel(*Texture, X - 1, Y)[3], 0);
  EXPECT_FALSE(G.Font.Material()->GetTexture()->Disabled());
}

TEST(TQVRWindowsBitmapFont, CentresNarrowGlyphsInFixedCellsAndLeavesWhatNoLongerFitsEmpty)
{
  TGeneratedFont G;
  TQVRWindowsBitmapFont& F = G.Font;
  F.SetCharCount(0);
  F.SetCharCount(256);
  F.Reset();
  F.BuildGlyphs(G.Boxes.get(), "V", 10, 10);
  const TQVRCharInfo& V = *F.GetCharInfo('V');
  // 5 x 9 in 10 x 10: widened by 5 (2 left, a half rounding to even) and by 1 (0 above).
  EXPECT_EQ(V.PixelW, 10);
  EXPECT_EQ(V.PixelH, 10);
  EXPECT_EQ(V.OffsX, 1 - 2);
  EXPECT_EQ(V.OffsY, TestFontAscent - 9 - 0);
  const Integer X = Integer(V.Rect.X), Y = Integer(V.Rect.Y);
  EXPECT_EQ(AtlasPixel(*F.Atlas(), X + 1, Y)[1], 128);     // the green fill left of the ink
  EXPECT_EQ(AtlasPixel(*F.Atlas(), X + 2, Y)[1], 255);     // the ink

  // Cells of 502 x 502: four fit into 1024 x 1024, the fifth stays empty, generation goes on.
  F.Reset();
  F.BuildGlyphs(G.Boxes.get(), "ABCDEF", 500, 500);
  EXPECT_EQ(F.Atlas()->Width(), cMaxAtlasSide);
  EXPECT_EQ(F.Atlas()->Height(), cMaxAtlasSide);
  for (const char C : String("ABCD"))
    EXPECT_EQ(F.GetCharInfo(Byte(C))->PixelW, 500) << C;
  EXPECT_EQ(F.GetCharInfo('E')->Width, 0);
  EXPECT_EQ(F.GetCharInfo('F')->Width, 0);
  F.BuildGlyphs(nullptr, "E", 0, 0);                         // nothing without a font
  EXPECT_EQ(F.GetCharInfo('E')->Width, 0);
}

TEST(TQVRWindowsBitmapFont, PlacesEveryCellAtTheFirstPositionWhosePixelsAreAllBlack)
{
  (void)TestFontConfigSet;
  const auto System = TSystemFont::Create("DejaVu Sans", 0, -15);
  for (const Integer Fixed : {0, 13}) {
    SCOPED_TRACE(Fixed);
    TQVRWindowsBitmapFont Font(nullptr);
    Font.SetCharCount(256);
    Font.Reset();
    for (Integer Code = 33; Code < 127; ++Code) {
      TBitmap Before;
      Before.Assign(Font.Atlas());
      Font.BuildGlyphs(System.get(), String(1, char(Code)), Fixed + 4, Fixed);
      const TQVRCharInfo& I = *Font.GetCharInfo(Code);
      ASSERT_GT(I.Width, 0) << Code;
      if (Font.Atlas()->Width() != Before.Width() || Font.Atlas()->Height() != Before.Height())
        continue;                              // placed after the atlas grew
      // The search of the rule, pixel by pixel: columns from the left, rows from the top.
      const Integer CellW = I.PixelW + 2, CellH = I.PixelH + 2;
      Integer FreeX = -1, FreeY = -1;
      for (Integer X = 0; X < Before.Width() - CellW && FreeX < 0; ++X)
        for (Integer Y = 0; Y < Before.Height() - CellH && FreeX < 0; ++Y) {
          bool Black = true;
          for (Integer CY = Y; CY < Y + CellH && Black; ++CY)
            for (Integer CX = X; CX < X + CellW && Black; ++CX)
              Black = Before.GetPixel(CX, CY) == 0;
          if (Black) {
            FreeX = X;
            FreeY = Y;
          }
        }
      EXPECT_EQ(Integer(I.Rect.X) - 1, FreeX) << Code;
      EXPECT_EQ(Integer(I.Rect.Y) - 1, FreeY) << Code;
    }
  }
}

TEST(TQVRCustomBitmapFont, DrawsEachBoxOnThePixelsItsMetricsGive)
{
  TGeneratedFont G;
  G.Font.Finish();
  G.Font.SetHSpace(2);
  const String Text = "AV \xC6";
  EXPECT_EQ(G.Font.MeasureText("AV").Width, 8 + 7 + 2 * 2);
  TTextScene S;
  std::vector<TVector4f> Pens;
  const TVector4f Start{10, 50, 0, 1};
  S.Draw([&](TQVRRenderContextInfo& ARci) {
    Pens.clear();
    G.Font.RenderString(ARci, Text, [&](TQVRCustomBitmapFont*, Integer, const TVector4f& APen, const TQVRCharInfo*) {
      Pens.push_back(APen);
    }, &Start, TVector4f{1, 1, 1, 1}, 0, 0);
  });
  S.Render();
  ASSERT_EQ(Pens.size(), 4u);
  Single Pen = Start.X;
  Integer Lit = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    const TTestGlyphBox& B = BoxOf(Text[I]);
    SCOPED_TRACE(I);
    if (B.Width > 0) {
      // The quad's top lies OffsY below the line's top; y grows upward.
      const Integer Top = Integer(Start.Y) - (TestFontAscent - B.Y - B.Height);
      EXPECT_TRUE(S.BoxLit(Integer(Pen) + B.X, Top - B.Height, Integer(Pen) + B.X + B.Width, Top)) << S.LitPicture();
      Lit += B.Width * B.Height;
    }
    Pen += Single(B.Advance + (B.Width > 0 ? 2 : 0));      // a blank advances without HSpace
    EXPECT_EQ(Pens[I].X, Pen);
  }
  EXPECT_EQ(S.LitCount(), Lit);
}

TEST(TQVRCustomBitmapFont, RightAndCentredLinesAlignByTheLineWidthWithHSpaceAfterBlanks)
{
  TGeneratedFont G;
  G.Font.Finish();
  G.Font.SetHSpace(3);
  TTextScene S;
  const char* Text = "A V";
  Integer Alignment = 1;
  Single LastPen = 0;
  const TVector4f Start{100, 40, 0, 1};
  S.Draw([&](TQVRRenderContextInfo& ARci) {
    G.Font.RenderString(ARci, Text, [&](TQVRCustomBitmapFont*, Integer, const TVector4f& APen, const TQVRCharInfo*) {
      LastPen = APen.X;
    }, &Start, TVector4f{1, 1, 1, 1}, 2, Alignment);
  });
  // A 8, the blank 5, V 7: measured 29 with HSpace after each, drawn 26 (the blank without it).
  struct TCase { const char* Text; Integer Alignment; Single LastPen; };
  const TCase Cases[] = {
    {"A V", 1, Start.X - 3},                      // the blank's HSpace short of the start point
    {"AV", 1, Start.X},                           // no blank: the line ends at the start point
    {"A V", 2, Start.X - 14 + 26},                // half of 29 to the even neighbour
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text + std::string(" ") + std::to_string(C.Alignment));
    Text = C.Text;
    Alignment = C.Alignment;
    S.Render();
    EXPECT_EQ(LastPen, C.LastPen);
  }
  // Bottom layout: the line's bottom (CharHeight below its top) sits on the start point.
  EXPECT_GT(S.Red(Integer(Start.X) - 14 + 1 + 2, Integer(Start.Y) + 16 - 3), 127) << S.LitPicture();
}

TEST(TQVRFlatText, DrawsItsTextWithTheFontUntilTheFontGoes)
{
  auto G = std::make_unique<TGeneratedFont>();
  G->Font.Finish();
  TTextScene S;
  auto* Flat = S.Scene.ObjectRoot()->AddNewChild<TQVRFlatText>();
  Flat->SetBitmapFont(&G->Font);
  Flat->SetText("AV");
  Flat->Position()->SetPoint(10, 50, 0);
  EXPECT_EQ(G->Font.Users(), std::vector<TQVRBaseSceneObject*>{Flat});
  S.Render();
  const TTestGlyphBox& A = TestGlyphBox(U'A');
  const Integer Top = 50 - (TestFontAscent - A.Y - A.Height);   // the line's top at the origin
  EXPECT_TRUE(S.BoxLit(10 + A.X, Top - A.Height, 10 + A.X + A.Width, Top)) << S.LitPicture();
  EXPECT_EQ(S.LitCount(), 6 * 10 + 5 * 9);
  G.reset();
  EXPECT_EQ(Flat->BitmapFont(), nullptr);
  S.Render();
  EXPECT_EQ(S.LitCount(), 0);
}
