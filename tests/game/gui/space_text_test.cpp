#include "game/gui/space_text.h"

#include "font_fixture.h"
#include "rtl/codepage.h"

namespace {

// A text of the test font in 16-pixel bitmap glyphs at (AX, AY).
TQVRSpaceText* AddBoxText(TTextScene& AScene, Single AX, Single AY, TSpaceTextCharRange ARange = stcrAll)
{
  auto* Text = AScene.Scene.ObjectRoot()->AddNewChild<TQVRSpaceText>();
  Text->SetFontName("Tervane Boxes");
  Text->SetFontHeight(16);
  Text->SetCharacterRange(ARange);
  if (ARange == stcrUnicode) {
    Text->SetCharacterRangeFirst(0x20);
    Text->SetCharacterRangeLast(0x44F);
  }
  Text->Position()->SetPoint(AX, AY, 0);
  return Text;
}

// The boxes of a line of the test font drawn from pen APen on baseline ABaseline, with AHSpace
// moved before each glyph, lit where they lie in the frame.
bool LineLit(const TTextScene& AScene, std::u32string_view ALine, Integer APen, Integer ABaseline, Integer AHSpace = 0)
{
  for (const char32_t C : ALine) {
    const TTestGlyphBox& B = TestGlyphBox(C);
    APen += AHSpace;
    if (B.Width > 0 && !AScene.BoxLit(APen + B.X, ABaseline + B.Y, APen + B.X + B.Width, ABaseline + B.Y + B.Height))
      return false;
    APen += B.Advance;
  }
  return true;
}

} // namespace

TEST(TQVRSpaceText, DrawsBitmapGlyphsAtTheRasterPositionBelowTheTop)
{
  TTextScene S;
  TQVRSpaceText* Text = AddBoxText(S, 10, 50);
  Text->SetText("AV");
  EXPECT_EQ(Text->MeasureText().Width, 0);                 // no entry before the first draw
  EXPECT_EQ(Text->MeasureText().Height, 16);
  S.Render();
  EXPECT_TRUE(LineLit(S, U"AV", 10, 50 - 16)) << S.LitPicture();
  EXPECT_EQ(S.LitCount(), 6 * 10 + 5 * 9);

  Text->SetHSpace(3);
  S.Render();
  EXPECT_TRUE(LineLit(S, U"AV", 10, 50 - 16, 3)) << S.LitPicture();
  struct TCase { const char* Text; Single Width, Height; };
  const TCase Cases[] = {
      {"AV", 8 + 7 + 2 * 3, 16},
      {"AV\r", 21, 16},                                      // a closing CR adds no line
      {"AV\r\nA", 21, 16 + 17},                              // CR LF is one break
      {"AV\r\n", 21, 16 + 17},                               // a closing CR LF adds one
      {"A\r\rA", 11, 16 + 17 + 17},
      {"A\x01", 11 + 3, 16},                                 // a code without glyph: HSpace only
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    const String T = C.Text;
    EXPECT_EQ(Text->MeasureText(&T).Width, C.Width);
    EXPECT_EQ(Text->MeasureText(&T).Height, C.Height);
  }

  // Right-adjusted and bottom-aligned: the line ends at the origin, its top one line up.
  Text->SetHSpace(0);
  Text->SetText("AV\rA");
  Text->Adjust()->SetHorz(haRight);
  Text->Adjust()->SetVert(vaBottom);
  Text->Position()->SetPoint(20, 20, 0);
  S.Render();
  EXPECT_TRUE(LineLit(S, U"AV", 20 - 15, 20 + 17)) << S.LitPicture();
  EXPECT_TRUE(LineLit(S, U"A", 20 - 8, 20)) << S.LitPicture();
}

TEST(TQVRSpaceText, TheSameCyrillicInTheCodePageAndInUnicodeGivesTheSamePixels)
{
  TTextScene S;
  TQVRSpaceText* Ansi = AddBoxText(S, 4, 60);
  Ansi->SetText("\xC6" "A \xC6");
  S.Render();
  const String Picture = S.LitPicture();
  EXPECT_TRUE(LineLit(S, U"\u0416A \u0416", 4, 60 - 16)) << Picture;
  Ansi->SetVisible(false);
  TQVRSpaceText* Wide = AddBoxText(S, 4, 60, stcrUnicode);
  Wide->SetWideText(u"\u0416A \u0416");
  S.Render();
  EXPECT_EQ(S.LitPicture(), Picture);
  EXPECT_EQ(Wide->MeasureWideText().Width, Ansi->MeasureText().Width);

  // A text outside the scene drawn through the converting entry points: 8-bit text into a
  // Unicode range goes through the code page.
  Wide->SetVisible(false);
  TQVRSpaceText Free(nullptr);
  Free.SetFontName("Tervane Boxes");
  Free.SetFontHeight(16);
  Free.SetCharacterRange(stcrUnicode);
  Free.SetCharacterRangeFirst(0x20);
  Free.SetCharacterRangeLast(0x44F);
  S.Draw([&](TQVRRenderContextInfo& ARci) { Free.RenderTextAt(ARci, "\xC6" "A \xC6", TVector4f{4, 60, 0, 1}); });
  S.Render();
  EXPECT_EQ(Free.WideText(), u"\u0416A \u0416");
  EXPECT_EQ(S.LitPicture(), Picture);
}

TEST(TQVRSpaceText, ALineThatStartsLeftOfTheWindowShowsItsVisiblePart)
{
  TTextScene S;
  TQVRSpaceText* Text = AddBoxText(S, -5, 40);
  Text->SetText("AVA");
  S.Render();
  EXPECT_TRUE(LineLit(S, U"VA", -5 + 8, 40 - 16)) << S.LitPicture();
  for (Integer Y = 40 - 16; Y < 40 - 16 + 10; ++Y)           // the first box's last two columns
    for (Integer X = 0; X < 2; ++X)
      EXPECT_GT(S.Red(X, Y), 127) << X << "," << Y << "\n" << S.LitPicture();
  EXPECT_EQ(S.LitCount(), 2 * 10 + 5 * 9 + 6 * 10);
}

TEST(TQVRSpaceText, TextsOfOneFontShareAnEntryThatARecreatedContextRebuilds)
{
  for (const TSpaceTextCharRange Range : {stcrAll, stcrUnicode}) {
    SCOPED_TRACE(Integer(Range));
    TTextScene S;
    TQVRSpaceText* First = AddBoxText(S, 2, 60, Range);
    TQVRSpaceText* Second = AddBoxText(S, 2, 30, Range);
    First->SetText("AV");
    First->SetWideText(u"AV");
    Second->SetText("VA");
    Second->SetWideText(u"VA");
    S.Render();
    ASSERT_NE(First->FontEntry(), nullptr);
    EXPECT_EQ(First->FontEntry(), Second->FontEntry());
    EXPECT_EQ(GetFontManager()->Count(), 1);
    EXPECT_EQ(First->FontEntry()->RefCount, 2);
    const String Picture = S.LitPicture();
    EXPECT_TRUE(LineLit(S, U"AV", 2, 60 - 16)) << Picture;

    S.Viewer.Buffer()->ReleaseContext();                      // the lists go with the context
    S.Render();
    EXPECT_EQ(S.LitPicture(), Picture);

    delete First;
    EXPECT_EQ(GetFontManager()->Count(), 1);
    S.Render();
    EXPECT_TRUE(LineLit(S, U"VA", 2, 30 - 16)) << S.LitPicture();
    EXPECT_EQ(S.LitCount(), 5 * 9 + 6 * 10);
  }
  EXPECT_EQ(GetFontManager()->Count(), 0);
}

TEST(TQVRSpaceText, CodesOutsideTheRangeAreNeitherMeasuredNorDrawn)
{
  TTextScene S;
  TQVRSpaceText* Text = AddBoxText(S, 10, 50, stcrUnicode);
  Text->SetCharacterRangeLast(0x7F);
  Text->SetWideText(u"A\u0416V");
  S.Render();
  EXPECT_EQ(Text->MeasureWideText().Width, 8 + 7);
  EXPECT_TRUE(LineLit(S, U"AV", 10, 50 - 16)) << S.LitPicture();
  // Glyphs beyond 255 are measured on demand, before they are drawn.
  Text->SetCharacterRangeLast(0x44F);
  Text->SetWideText(u"A");
  S.Render();
  const WideString Other = u"\u0416\u03A9";
  EXPECT_EQ(Text->MeasureWideText(&Other).Width, 12 + 10);
  EXPECT_EQ(Text->FontEntry()->CharHandles[0x416 - 0x20]->Name(), 0u);
}

TEST(TQVRSpaceText, WrapsAtSeparatorsAndBreaksWordsThatCannotFit)
{
  TTextScene S;
  TQVRSpaceText* Text = AddBoxText(S, 0, 60, stcrUnicode);
  Text->SetWideText(u"A");
  S.Render();
  struct TCase { const char16_t* Text; Single Width; const char16_t* Wrapped; };
  const TCase Cases[] = {
      {u"AV AV", 100, u"AV AV"},
      {u"AV AV", 30, u"AV \rAV"},                            // the second word moves whole
      {u"AVAVAV", 30, u"AVA\rVAV"},                          // a first word breaks inside
      {u"AVA", 3, u"\rA\rV\rA"},                            // narrower than one glyph: before each
      {u"AV\rAV AV", 30, u"AV\rAV \rAV"},
      {u"A\u0417V", 100, u"AV"},                             // a code without width is dropped
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(WideToUtf8(C.Text));
    EXPECT_EQ(Text->WrapWideText(C.Text, u'\r', C.Width), C.Wrapped);
  }
  Text->SetCharacterRange(stcrAll);
  Text->SetText("A");
  S.Render();
  EXPECT_EQ(Text->WrapText("AV AV", '\r', 30), "AV \rAV");
}

TEST(TQVRSpaceText, AskedForArialDrawsDejaVuSans)
{
  TTextScene S(128, 32);
  TQVRSpaceText* Text = S.Scene.ObjectRoot()->AddNewChild<TQVRSpaceText>();
  Text->SetFontHeight(20);
  Text->SetText("AVg");
  Text->Position()->SetPoint(4, 28, 0);
  S.Render();
  const String Arial = S.LitPicture();
  EXPECT_GT(S.LitCount(), 40);
  Text->SetFontName("DejaVu Sans");
  S.Render();
  EXPECT_EQ(S.LitPicture(), Arial);
}

TEST(TQVRSpaceText, OutlineGlyphsAreFilledFacesInEmUnits)
{
  TTextScene S;
  TQVRSpaceText* Text = S.Scene.ObjectRoot()->AddNewChild<TQVRSpaceText>();
  Text->SetFontName("DejaVu Sans");
  Text->SetFontHeight(0);                                     // outlines
  Text->SetExtrusion(0.2f);
  Text->SetText("O");
  Text->Position()->SetPoint(20, 10, 0);
  Text->Scale()->SetVector(40, 40, 40);
  S.Render();
  EXPECT_GT(S.Red(20 + Integer(0.1 * 40), 10 + Integer(0.37 * 40)), 127) << S.LitPicture();   // the ring
  EXPECT_EQ(S.Red(20 + Integer(0.39 * 40), 10 + Integer(0.37 * 40)), 0) << S.LitPicture();    // its hole
  EXPECT_EQ(S.Red(20 + Integer(0.39 * 40), 10 + Integer(0.9 * 40)), 0);
  EXPECT_GT(Text->MeasureText().Width, 0.6f);
  EXPECT_LT(Text->MeasureText().Width, 1.0f);
}
