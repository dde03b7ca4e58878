/*
 * Tests the bitmap font library, its wide counterpart and font file installation by writing small
 * files through the locale fixture, loading them and checking the result. The bitmap tests compare
 * whole libraries as text through one dump helper, so a save and a load must agree on every font
 * and on each glyph the dump prints. The loading tests fix the shared contract: out-of-range
 * values are brought into bounds, a missing file gives false, and a damaged bitmap library throws
 * EReadError and leaves the old content.
 */
#include "game/gui/font_collection.h"

#include "game/gui/bitmap_font.h"
#include "game/gui/wide_font_collection.h"
#include "locale_fixture.h"
#include "platform/program.h"
#include "platform/system_fonts.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"

namespace {

// Every field of every font, for whole-library comparisons.
String FontLibraryDump(const TXFontCollection& ALibrary)
{
  String S;
  for (Integer I = 0; I < ALibrary.Count(); ++I) {
    const TXFontItem* Item = ALibrary.GetItem(I);
    const TQVRBitmapFont* F = Item->Font();
    // The glyph count goes into the header, so two tables of different size differ even when the
    // extra entries are blank.
    S += Format("[%s|%s|%d %d %d %d]", Item->Name(), Item->FontFile(), F->HSpace(), F->VSpace(), F->CharHeight(),
                F->CharCount());
    for (Integer C = 0; C < F->CharCount(); ++C) {
      const TQVRCharInfo* G = F->GetCharInfo(C);
      // Entries with these three fields at zero are left out, which keeps the dump of a large,
      // mostly empty table short. A printed glyph starts with a space, its code and a colon, and a
      // later test searches for that form.
      if (G->Width != 0 || G->PixelW != 0 || G->OffsX != 0)
        S += Format(" %d:%d,%d,%d,%d,%d,%g,%g,%g,%g", C, G->Width, G->OffsX, G->OffsY, G->PixelW, G->PixelH,
                    Double(G->Rect.X), Double(G->Rect.Y), Double(G->Rect.Z), Double(G->Rect.W));
    }
  }
  return S;
}

class TXFontCollectionTest : public TLocaleFixture {};

} // namespace

TEST_F(TXFontCollectionTest, SavesAndLoadsEveryFontWithItsGlyphs)
{
  TXFontCollection Library;
  TXFontItem* A = Library.AddFont();
  EXPECT_EQ(A->Name(), "DefaultName0");
  A->SetName("Main");
  A->SetFontFile(".\\data\\fonts\\main.bmp");
  A->Font()->SetHSpace(2);
  A->Font()->SetCharHeight(14);
  *A->Font()->CharInfo('A') = {9, {0.25f, 0.75f, 0.5f, 0.5f}, 8, 11, 1, 2};
  *A->Font()->CharInfo(' ') = {4, {}, 0, 0, 0, 0};
  TXFontItem* B = Library.AddFont();
  // The default name follows the item's index, here 1, although the first font has been renamed by
  // now.
  EXPECT_EQ(B->Name(), "DefaultName1");
  // The table must grow before the next line: 0x416 is 1046, beyond the 256 entries a font starts
  // with and inside the 1200 set here.
  B->Font()->SetCharCount(1200);
  *B->Font()->CharInfo(0x416) = {12, {0.125f, 1, 0.375f, 0.5f}, 11, 12, 0, 1};
  Library.SaveToFile(Name("fonts.collection"));
  // The path must reach the file with its backslashes as they were set, neither escaped nor
  // converted.
  EXPECT_NE(Read("fonts.collection").find("image = .\\data\\fonts\\main.bmp"), String::npos);

  TXFontCollection Loaded;
  // A font that is already there shows that a successful load replaces the content: were the
  // file's fonts appended, the dumps would differ and index 0 would not be "Main".
  Loaded.AddFont()->SetName("to be cleared");
  ASSERT_TRUE(Loaded.LoadFromFile(Name("fonts.collection")));
  EXPECT_EQ(FontLibraryDump(Loaded), FontLibraryDump(Library));
  EXPECT_EQ(Loaded.FindByName("MAIN"), Loaded.GetItem(0));
  EXPECT_EQ(Loaded.FindByName("Other"), nullptr);
}

TEST_F(TXFontCollectionTest, ReadsOnlyWhatTheFileHoldsWithinTheBounds)
{
  // Each entry probes one rule: numbers below and above the bounds, a glyph code past the table
  // (300 with 256 entries), and a key that is no number (x1). Name and MaxChar are absent on
  // purpose, to show the defaults.
  Write("fonts.collection", "section.begin\n"
                            "   HSpace = -3\n"
                            "   VSpace = 7\n"
                            "   CharHeight = 99999999\n"
                            "   info : struct.begin\n"
                            "      65 : struct.begin\n"
                            "         Width = 2147483647\n"
                            "         OffsX = -2147483647\n"
                            "         PixelW = 5\n"
                            "      struct.end\n"
                            "      300 : struct.begin\n"
                            "         Width = 4\n"
                            "      struct.end\n"
                            "      x1 : struct.begin\n"
                            "         Width = 4\n"
                            "      struct.end\n"
                            "   struct.end\n"
                            "section.end\n");
  TXFontCollection Library;
  ASSERT_TRUE(Library.LoadFromFile(Name("fonts.collection")));
  ASSERT_EQ(Library.Count(), 1);
  const TQVRBitmapFont* F = Library.GetItem(0)->Font();
  EXPECT_EQ(Library.GetItem(0)->Name(), "DefaultName0");   // no "Name": the default stays
  // Spacing has a floor of 0, so -3 becomes 0, while the glyph offset further down may be negative
  // as far as -cMaxGlyphValue.
  EXPECT_EQ(F->HSpace(), 0);
  EXPECT_EQ(F->VSpace(), 7);
  EXPECT_EQ(F->CharHeight(), cMaxGlyphValue);
  EXPECT_EQ(F->CharCount(), 256);                           // no "MaxChar": the table keeps its size
  EXPECT_EQ(F->GetCharInfo('A')->Width, cMaxGlyphValue);
  EXPECT_EQ(F->GetCharInfo('A')->OffsX, -cMaxGlyphValue);
  EXPECT_EQ(F->GetCharInfo('A')->PixelW, 5);
  EXPECT_EQ(F->GetCharInfo('A')->PixelH, 0);              // missing glyph keys read 0
  EXPECT_EQ(F->GetCharInfo('A')->Rect.Z, 0);
  // The leading space and the colon match only a glyph code in the dump, since the values after it
  // are followed by commas or spaces.
  EXPECT_EQ(FontLibraryDump(Library).find(" 300:"), String::npos);

  // The widths of a huge text never overflow.
  TQVRBitmapFont Wide(nullptr);
  Wide.SetCharWidth('W', cMaxGlyphValue);
  // The sum of 100000 such widths exceeds the 32-bit range, so both measurements must stop at
  // 2147483647 instead of wrapping to a negative width.
  EXPECT_EQ(Wide.MeasureText(String(100000, 'W')).Width, 2147483647);
  EXPECT_EQ(Wide.GetLineWidth(String(100000, 'W')), 2147483647);
}

TEST_F(TXFontCollectionTest, LeavesTheLibraryAsItWasForMissingOrBrokenFiles)
{
  TXFontCollection Library;
  Library.AddFont()->SetName("Kept");
  EXPECT_FALSE(Library.LoadFromFile(Name("missing.collection")));
  EXPECT_EQ(Library.Count(), 1);

  // The text ends inside the info struct, with neither struct.end nor section.end.
  Write("broken.collection", "section.begin\n   Name = x\n   info : struct.begin\n");
  EXPECT_THROW(Library.LoadFromFile(Name("broken.collection")), EReadError);
  String Huge;
  // Seventeen tables of 65536 entries ask for 1114112 glyph records from a very short file, so the
  // limit has to hold for the library as a whole.
  for (int I = 0; I < 17; ++I)
    Huge += "section.begin\n   MaxChar = 65536\nsection.end\n";
  Write("huge.collection", Huge);
  // A try block is used because the message is examined too: it must name the file that was
  // refused.
  try {
    Library.LoadFromFile(Name("huge.collection"));
    FAIL() << "a library of more than the bound was read";
  } catch (const EReadError& E) {
    EXPECT_NE(E.Message().find("huge.collection"), String::npos);
  }
  // Both failed loads came after "Kept" was added, so a loader may replace the items only once the
  // whole file has been accepted.
  ASSERT_EQ(Library.Count(), 1);
  EXPECT_EQ(Library.GetItem(0)->Name(), "Kept");
}

TEST_F(TXFontCollectionTest, TheUnicodeLibraryReadsItsKeysWithTheFileDefaults)
{
  Write("wide.cfg", "section.begin\n"
                    "   ID = Title\n"
                    "   FontName = DejaVu Sans\n"
                    "   FontHeight = 5000\n"
                    "   HSpace = 1.5\n"
                    "   FontStyle.Bold = True\n"
                    "   CharacterRangeFirst = -1\n"
                    "   CharacterRangeLast = -1\n"
                    "   AdjustH = 2\n"
                    "   AdjustV = 9\n"
                    "section.end\n"
                    "section.begin\n"
                    "   CharacterRange = 2\n"
                    "   CharacterRangeLast = 70000\n"
                    "section.end\n");
  TXWideFontCollection Library;
  // This range has to be set before the first GetFont, because an item whose range ends are -1
  // takes it from the library when its text object is built.
  Library.SetCharacterRange(0x20, 0x44F);
  ASSERT_TRUE(Library.LoadFromFile(Name("wide.cfg")));
  ASSERT_EQ(Library.Count(), 2);
  TXWideFontItem* Title = Library.FindByID("TITLE");
  ASSERT_EQ(Title, Library.GetItem(0));
  EXPECT_EQ(Title->FontName(), "DejaVu Sans");
  EXPECT_EQ(Title->FontCharset(), 1);
  EXPECT_EQ(Title->CharacterRange(), stcrUnicode);        // a missing key gives stcrUnicode
  EXPECT_EQ(Title->VSpace(), 0);                          // and VSpace 0
  EXPECT_EQ(Title->AllowedDeviation(), 5);
  // The file asks for 5000 and the height is cut to 512; in the same way AdjustV = 9 ends as
  // vaBottom below.
  EXPECT_EQ(Title->FontHeight(), 512);
  EXPECT_TRUE(Title->FontStyle().Contains(fsBold));
  EXPECT_EQ(Title->Adjust()->Horz(), haRight);
  EXPECT_EQ(Title->Adjust()->Vert(), vaBottom);

  // The first GetFont builds the text object from the item's current settings and later calls
  // return the same one, so settings must be complete before it is called.
  TQVRSpaceText2D* Text = Title->GetFont();
  EXPECT_EQ(Title->GetFont(), Text);
  EXPECT_EQ(Text->CharacterRangeFirst(), 0x20);           // -1: the main wide table's range
  EXPECT_EQ(Text->CharacterRangeLast(), 0x44F);
  EXPECT_EQ(Text->HSpace(), 1.5f);
  EXPECT_EQ(Text->FontHeight(), 512);
  Title->SetHSpace(9);                                    // later changes do not reach the text
  EXPECT_EQ(Title->GetFont()->HSpace(), 1.5f);

  TXWideFontItem* Second = Library.GetItem(1);
  EXPECT_EQ(Second->ID(), "");
  EXPECT_EQ(Second->FontName(), "Arial");
  EXPECT_EQ(Second->CharacterRange(), stcrAll);
  // The file's 70000 is cut to 65535, the last 16-bit character code.
  EXPECT_EQ(Second->GetFont()->CharacterRangeLast(), 65535);
  // An item added in code gets its index as its ID, whereas the section loaded without an ID keeps
  // an empty one.
  EXPECT_EQ(Library.AddItem()->ID(), "2");

  EXPECT_FALSE(Library.LoadFromFile(Name("missing.cfg")));
  EXPECT_EQ(Library.Count(), 3);
}

TEST_F(TXFontCollectionTest, InstallsFontFilesThroughTheEngineFileSystemAndTheEditorLogsAFailure)
{
  // Private fonts outlive a single test, so they are cleared here for the check on an empty family
  // list to speak only of the files below.
  ClearPrivateFonts();
  std::filesystem::create_directories(FTemp.Path() / "data" / "fonts");
  Write("data/fonts/bad.ttf", "not a font");
  Write("outside.ttf", "not a font");
  struct TCase { const char* Name; const char* Why; };
  const TCase Cases[] = {
      {"/etc/passwd", "cannot open"},                        // outside the program's folders
      {".\\data\\..\\..\\outside.ttf", "cannot open"},
      {".\\data\\fonts\\missing.ttf", "cannot open"},
      {".\\data\\fonts\\bad.ttf", "not a font file"},
      {".\\outside.ttf", "not a font file"},                 // the program folder, not only its data
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    String Error;
    EXPECT_FALSE(InstallFontFile(C.Name, &Error));
    EXPECT_NE(Error.find(C.Why), String::npos) << Error;
  }
  EXPECT_TRUE(PrivateFontFamilies().empty());

  // The editor logs a font file it cannot install; the game stays silent.
  TXWideFontCollection Library;
  Library.AddItem()->SetFontFile(".\\outside.ttf");
  const size_t Before = FLog.size();
  SetProgramKind(pkEditor);
  Library.AddItem()->SetFontFile(".\\data\\fonts\\bad.ttf");
  // The program kind is global and ASSERT_EQ leaves the test on failure, so it is set back before
  // the checks; otherwise later tests could run as the editor.
  SetProgramKind(pkEngine);
  ASSERT_EQ(FLog.size(), Before + 1);
  EXPECT_EQ(FLog.back(), "Can't load font file : .\\data\\fonts\\bad.ttf");
}
