/*
 * Checks the way of a mouse cursor from the bytes of a .cur file to what the viewer shows. The
 * files are built in memory byte by byte, so each malformed variant differs from a good one in a
 * known spot. A library item loads its file and registers the picture under its cursor number; the
 * layer then takes a number and shows either that system cursor or a sprite of its own. The
 * fixture sets up one item with number 7 and connects the layer to the viewer and the library.
 */
#include "game/gui/cursors.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/system_cursors.h"
#include "qvrbase/scene/cursor_file.h"
#include "qvrbase/scene/viewer.h"
#include "qvrbase/scene/scene_viewer.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// Writes the low byte first: 22 in four bytes becomes 16 00 00 00 in hexadecimal. ABytes may be 4
// at most, because a shift by 32 or more is undefined for a 32-bit value.
void PutLE(std::string& AOut, uint32_t AValue, int ABytes)
{
  for (int I = 0; I < ABytes; ++I)
    AOut += char((AValue >> (8 * I)) & 0xFF);
}

// A cursor file of one 32-bit image of AW x AH (pixels from APixel(x, y) as 0xAARRGGBB, y from
// the top) with the hot spot (AX, AY).
template <class TPixel> std::string CursorFileBytes(int AW, int AH, int AX, int AY, TPixel APixel)
{
  std::string Dib;
  PutLE(Dib, 40, 4);
  PutLE(Dib, uint32_t(AW), 4);
  // The header counts the colour rows and the mask rows together, hence twice the image height.
  PutLE(Dib, uint32_t(AH * 2), 4);
  PutLE(Dib, 1, 2);
  PutLE(Dib, 32, 2);
  // Six zero fields of 4 bytes fill the header up to its stated size: 16 bytes are written above,
  // and 16 + 24 = 40.
  for (int I = 0; I < 6; ++I)
    PutLE(Dib, 0, 4);
  // Rows are stored from the bottom up, while APixel counts y from the top.
  for (int Y = AH - 1; Y >= 0; --Y)
    for (int X = 0; X < AW; ++X) {
      const uint32_t P = APixel(X, Y);
      Dib += char(P & 0xFF);
      Dib += char((P >> 8) & 0xFF);
      Dib += char((P >> 16) & 0xFF);
      Dib += char(P >> 24);
    }
  // The mask has one bit per pixel, each row padded to a multiple of 4 bytes: a width of 4 gives
  // 35 / 32 * 4 = 4 bytes, so two rows take 8.
  Dib += std::string(size_t((AW + 31) / 32 * 4 * AH), '\0');   // the AND mask: all drawn
  std::string F;
  PutLE(F, 0, 2);
  PutLE(F, 2, 2);
  PutLE(F, 1, 2);
  // Width and height have one byte each in the directory, so larger images would be cut to their
  // low byte here.
  F += char(AW);
  F += char(AH);
  F += '\0';
  F += '\0';
  PutLE(F, uint32_t(AX), 2);
  PutLE(F, uint32_t(AY), 2);
  PutLE(F, uint32_t(Dib.size()), 4);
  // The image starts behind the 6-byte header and one directory entry of 16 bytes: 6 + 16 = 22.
  PutLE(F, 22, 4);
  return F + Dib;
}

// Opaque red but for a transparent top-left pixel.
uint32_t RedWithAHole(int AX, int AY) { return AX == 0 && AY == 0 ? 0x00000000u : 0xFFFF0000u; }

// Binary mode keeps line-feed bytes in the image unchanged. The temporary stream closes at the end
// of the statement, so the file is complete when the function returns.
void WriteFile(const std::filesystem::path& APath, const std::string& ABytes)
{
  std::ofstream(APath, std::ios::binary) << ABytes;
}

} // namespace

TEST(ReadCursorFile, ReadsTheImageAndHotSpotAndRefusesMalformedFiles)
{
  TMemoryStream Good;
  const std::string Bytes = CursorFileBytes(4, 2, 3, 1, RedWithAHole);
  Good.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  Good.SetPosition(0);
  TCursorImage Image;
  ReadCursorFile(&Good, Image);
  EXPECT_EQ(Image.Picture.Width(), 4);
  EXPECT_EQ(Image.Picture.Height(), 2);
  EXPECT_EQ(Image.SpotX, 3);
  EXPECT_EQ(Image.SpotY, 1);
  TBitmap Mask, Color;
  CursorMaskAndColor(Image.Picture, Mask, Color);
  EXPECT_EQ(Mask.ScanLine(0)[0], 255) << "a transparent pixel gives a white mask pixel";
  EXPECT_EQ(Mask.ScanLine(0)[3], 0) << "an opaque one a black mask pixel";
  EXPECT_EQ(Color.ScanLine(1)[2], 255) << "the colour keeps the red";

  // Takes a copy of the bytes and reads it with a fresh stream and image, so no case affects the
  // next. The size is printed to tell the cases apart.
  const auto Refused = [](std::string ABytes) {
    TMemoryStream S;
    S.WriteBuffer(ABytes.data(), Int64(ABytes.size()));
    S.SetPosition(0);
    TCursorImage I;
    EXPECT_THROW(ReadCursorFile(&S, I), EInvalidGraphic) << ABytes.size();
  };
  Refused(Bytes.substr(0, 5));                       // the header ends early
  Refused(Bytes.substr(0, 30));                      // the image lies outside the file
  std::string Icon = Bytes;
  Icon[2] = 1;                                       // an icon, not a cursor
  Refused(Icon);
  std::string Many = Bytes;
  // 255 entries would need 6 + 255 * 16 = 4086 bytes, while the whole file has 22 + 80 = 102.
  Many[4] = char(0xFF);                              // a directory beyond the bytes
  Refused(Many);
  // An image without width: the file ends right after the bitmap header, at 22 + 40 = 62 bytes.
  // The string needs its explicit length because it begins with a null byte.
  Refused(CursorFileBytes(0, 1, 0, 0, RedWithAHole).replace(6, 2, std::string("\0\x01", 2)));
}

class TCursorsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    WriteFile(Folder.Path() / "arrow.cur", CursorFileBytes(8, 8, 1, 2, RedWithAHole));
    Arrow = Library.AddCursor();
    Arrow->Name = "arrow";
    Arrow->Cursor = 7;
    Arrow->CursorWidth = 8;
    Arrow->CursorHeight = 8;
    // The path has to be set before LoadCursorFile, which takes no argument and reads the file
    // named here.
    Arrow->FileIcon = (Folder.Path() / "arrow.cur").string();
    Arrow->LoadCursorFile();
    Layer.SetViewer(&Viewer);
    Layer.SetCursors(&Library);
  }
  // Asks the viewer's window rather than the layer, so the tests see the cursor that really took
  // effect.
  TCursor Shown() const { return Viewer.WindowViewer()->Cursor(); }

  // Members are destroyed in reverse order: the layer goes before the viewer and the library it
  // was given, and the folder with the cursor file goes last.
  TTempFolder Folder;
  TXCursorsCollection Library;
  // Belongs to Library; after Library.Clear() it must no longer be used.
  TXCursorItem* Arrow = nullptr;
  TXViewer Viewer{nullptr};
  TXCursorLayer Layer;
};

TEST_F(TCursorsTest, AnIconFileBecomesTheScreenCursorOfItsNumberAndABadOneIsLeftOut)
{
  const TScreenCursorPicture* P = ScreenCursorPicture(7);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->SpotX, 1);
  EXPECT_EQ(P->SpotY, 2);
  EXPECT_EQ(P->Mask[0], 255);
  EXPECT_EQ(P->Mask[1], 0);
  EXPECT_EQ(P->Color[3], 255);

  WriteFile(Folder.Path() / "broken.cur", "\0\0\2\0\1\0");
  TXCursorItem* Broken = Library.AddCursor();
  Broken->Cursor = 8;
  Broken->FileIcon = (Folder.Path() / "broken.cur").string();
  // A file that can't be read raises no exception here: the item stays in the library without a
  // system cursor, and its number 8 stays unregistered.
  Broken->LoadCursorFile();
  EXPECT_FALSE(Broken->HasSystemCursor());
  EXPECT_EQ(ScreenCursorPicture(8), nullptr);
  Library.Clear();
  EXPECT_EQ(ScreenCursorPicture(7), nullptr) << "an item takes its screen cursor with it";
}

TEST_F(TCursorsTest, UseIconCursorsSwitchesBetweenTheSystemCursorAndTheSprite)
{
  Layer.SetCursorIndex(7);
  EXPECT_EQ(Shown(), 7);
  EXPECT_FALSE(Layer.Visible());
  Library.SetUseIconCursors(false);
  EXPECT_EQ(Shown(), crNone);
  EXPECT_TRUE(Layer.Visible());
  EXPECT_FLOAT_EQ(Layer.Width(), 8);
  Layer.SetCursorIndex(99);
  EXPECT_FALSE(Layer.Visible()) << "an unknown number hides the sprite";
  // Returns to a known number first, so that the sprite hidden next is the work of the mode flag
  // and not of the unknown number.
  Layer.SetCursorIndex(7);
  Layer.SetModeFlag(false);
  EXPECT_FALSE(Layer.Visible());
  Library.SetUseIconCursors(true);
  EXPECT_EQ(Shown(), crNone) << "not shown: no cursor";
  Layer.SetModeFlag(true);
  EXPECT_EQ(Shown(), 7);
}

TEST_F(TCursorsTest, SetCursorIndexWithTheCurrentNumberDoesNothing)
{
  Layer.SetCursorIndex(7);
  // Changes the cursor behind the layer's back. If the repeated 7 below were applied again, it
  // would replace crCross.
  Viewer.SetCursor(crCross);
  Layer.SetCursorIndex(7);
  EXPECT_EQ(Shown(), crCross);
  // A different number is applied even though the library has no item for it, so 0 goes through to
  // the viewer.
  Layer.SetCursorIndex(0);
  EXPECT_EQ(Shown(), 0);
}

TEST_F(TCursorsTest, TheLibraryFileRoundTripsAndAMissingFileChangesNothing)
{
  TMemoryStream S;
  // A new library has icon cursors on, so storing False proves that the value comes from the
  // stream.
  Library.SetUseIconCursors(false);
  Library.SaveToStream(&S);
  S.SetPosition(0);
  TXCursorsCollection Copy;
  ASSERT_TRUE(Copy.LoadFromStream(&S));
  ASSERT_EQ(Copy.Count(), 1);
  EXPECT_FALSE(Copy.UseIconCursors());
  EXPECT_EQ(Copy.FindByName("ARROW"), Copy.GetItem(0));
  EXPECT_EQ(Copy.FindByCursor(7)->FileIcon, Arrow->FileIcon);
  // The picture itself isn't compared here; loading the library makes each item read its icon file
  // again.
  EXPECT_TRUE(Copy.GetItem(0)->HasSystemCursor());
  EXPECT_EQ(ScreenCursorPicture(7)->SpotY, 2) << "the hot spot of a .cur file is its entry's";
  EXPECT_FALSE(Copy.LoadFromFile((Folder.Path() / "none.cfg").string()));
  EXPECT_EQ(Copy.Count(), 1);

  const std::string Sizes = "section.begin\n   Cursors : struct.begin\n      [*] : struct.begin\n         Name = big\n"
                            "         CurWidth = 5000\n         CurHeight = -3\n      struct.end\n   struct.end\nsection.end\n";
  TMemoryStream Text;
  Text.WriteBuffer(Sizes.data(), Int64(Sizes.size()));
  Text.SetPosition(0);
  // Loading replaces the items instead of adding to them, so the count stays 1. The odd sizes
  // arrive as written: nothing limits 5000 or lifts -3.
  ASSERT_TRUE(Copy.LoadFromStream(&Text));
  ASSERT_EQ(Copy.Count(), 1);
  EXPECT_EQ(Copy.GetItem(0)->CursorWidth, 5000);
  EXPECT_EQ(Copy.GetItem(0)->CursorHeight, -3);
}
