// font_library.cpp - fuzz target: the font library (".collection") and the Unicode font library,
// read by file name as the resource configuration reads them; a font library that was read saves
// and reads back to the same fonts.
// fuzz-link: game_fonts
#include "fuzz_support.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/font_collection.h"
#include "game/gui/wide_font_collection.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"

namespace {

// Reads one scratch file as both kinds of font library. A font library that loads is saved, loaded
// again and compared through a text dump, while the Unicode library only has its ranges and
// heights checked. The path access is set during static initialisation, before any input or seed
// touches a file; the comma expression gives the constant its value.
const bool FontFuzzPaths = (SetDefaultPathAccess(paAny), true);

// Turns a library into text so that two can be compared as strings. The glyph bounds are checked
// on the way, so they hold for the loaded and the reloaded library alike.
String FontFuzzDump(const TXFontCollection& ALibrary)
{
  String S;
  for (Integer I = 0; I < ALibrary.Count(); ++I) {
    const TQVRBitmapFont* F = ALibrary.GetItem(I)->Font();
    S += Format("[%s|%s|%d %d %d %d]", ALibrary.GetItem(I)->Name(), ALibrary.GetItem(I)->FontFile(), F->HSpace(),
                F->VSpace(), F->CharHeight(), F->CharCount());
    for (Integer C = 0; C < F->CharCount(); ++C) {
      const TQVRCharInfo* G = F->GetCharInfo(C);
      FuzzCheck(std::abs(G->Width) <= cMaxGlyphValue && std::abs(G->OffsX) <= cMaxGlyphValue &&
                    std::abs(G->PixelH) <= cMaxGlyphValue,
                "glyph values stay within their bounds");
      // Glyphs without a positive width stay out of the text, so differences in their other fields
      // go uncompared. The code C is written with each glyph, so a glyph that moved to another
      // code still shows.
      if (G->Width > 0)
        S += Format(" %d:%d,%d,%d,%d,%d", C, G->Width, G->OffsX, G->OffsY, G->PixelW, G->PixelH);
    }
  }
  return S;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)FontFuzzPaths;
  const String Name = NativeToEngineName(FuzzWriteScratchFile("input.collection", FuzzBytes(AData, ASize)));
  TXFontCollection Fonts;
  // Stays false when the load throws, so a library refused halfway is never saved or compared.
  bool Read = false;
  try {
    Read = Fonts.LoadFromFile(Name);
  } catch (const EReadError&) {
  }
  if (Read) {
    // Names hold what the text form can carry back; the dump compares what was read.
    const String Saved = NativeToEngineName(FuzzScratchFolder() + "/saved.collection");
    Fonts.SaveToFile(Saved);
    TXFontCollection Again;
    FuzzCheck(Again.LoadFromFile(Saved), "a saved library reads back");
    FuzzCheck(FontFuzzDump(Again) == FontFuzzDump(Fonts), "a saved library reads back the same");
  }
  TXWideFontCollection Wide;
  try {
    Wide.LoadFromFile(Name);
  } catch (const EReadError&) {
  }
  // Runs after a refusal too: whatever items the failed load left behind must keep the bounds as
  // well.
  for (Integer I = 0; I < Wide.Count(); ++I) {
    TQVRSpaceText2D* Text = Wide.GetItem(I)->GetFont();
    FuzzCheck(Text->CharacterRangeFirst() >= 0 && Text->CharacterRangeLast() <= 65535, "ranges are UTF-16 codes");
    FuzzCheck(Text->FontHeight() <= 512, "the font height is bounded");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXFontCollection Fonts;
  TXFontItem* Item = Fonts.AddFont();
  Item->SetName("Main");
  Item->SetFontFile(".\\data\\fonts\\main.bmp");
  *Item->Font()->CharInfo('A') = {9, {0.25f, 0.75f, 0.5f, 0.5f}, 8, 11, 1, 2};
  // A second font with 300 characters takes the seed past the 256 codes that fit in one byte.
  Fonts.AddFont()->Font()->SetCharCount(300);
  const String Name = NativeToEngineName(FuzzScratchFolder() + "/seed.collection");
  Fonts.SaveToFile(Name);
  // The Unicode seed asks for a first character of -1, below the range checked above, so a reader
  // that kept it as written would fail that check.
  return {{"fonts.collection", FuzzReadFile(FuzzScratchFolder() + "/seed.collection")},
          {"wide.cfg", "section.begin\n   ID = Title\n   FontName = DejaVu Sans\n   FontHeight = 16\n"
                       "   CharacterRangeFirst = -1\n   FontStyle.Bold = True\nsection.end\n"}};
}
