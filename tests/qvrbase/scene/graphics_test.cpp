// graphics_test.cpp - BMP, ICO and JPEG reading and writing, and refusal of malformed files.
#include "qvrbase/scene/graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "rtl/streams.h"

namespace {

// Checks the picture classes by building small files byte by byte, loading them and comparing
// pixels, and by saving and reloading pictures. This helper writes a number low byte first, so
// 0x0102 in two bytes is stored as 02 01; the string must already be long enough. Bad data has to
// end in EInvalidGraphic and no other exception, which the tests check with chosen faults and with
// random damage. The rest covers the picture holder's copying and change events, and the flood
// fill.
void PutLE(String& S, size_t AAt, uint64_t AValue, int ABytes)
{
  for (int I = 0; I < ABytes; ++I)
    S[AAt + I] = char((AValue >> (8 * I)) & 0xFF);
}

// A BMP file with the given header fields, palette and raw pixel rows.
String MakeBmp(Integer AWidth, Integer AHeight, Word ABits, const String& APalette, const String& APixels)
{
  // 54 bytes are the 14-byte file header and the 40-byte info header. The palette follows
  // directly, so the pixels start at 54 plus its size, as stored at offset 10.
  String S(54, '\0');
  S[0] = 'B';
  S[1] = 'M';
  PutLE(S, 2, 54 + APalette.size() + APixels.size(), 4);
  PutLE(S, 10, 54 + APalette.size(), 4);
  PutLE(S, 14, 40, 4);
  PutLE(S, 18, Cardinal(AWidth), 4);
  // A negative height means the rows are stored top-down. The conversion keeps its two's
  // complement bits, so -2 is written as FE FF FF FF.
  PutLE(S, 22, Cardinal(AHeight), 4);
  PutLE(S, 26, 1, 2);
  PutLE(S, 28, ABits, 2);
  return S + APalette + APixels;
}

std::unique_ptr<TBitmap> LoadBitmap(const String& AData)
{
  TStringStream Stream(AData);
  auto B = std::make_unique<TBitmap>();
  B->LoadFromStream(&Stream);
  return B;
}

void ExpectBGR(const TBitmap& B, Integer X, Integer Y, int ABlue, int AGreen, int ARed)
{
  // Pixels lie in memory as blue, green, red, with a fourth byte in 32-bit bitmaps, so the step
  // between pixels comes from the bitmap.
  const Byte* P = B.ScanLine(Y) + X * B.BytesPerPixel();
  EXPECT_EQ(P[0], ABlue) << X << "," << Y;
  EXPECT_EQ(P[1], AGreen) << X << "," << Y;
  EXPECT_EQ(P[2], ARed) << X << "," << Y;
}

}  // namespace

TEST(TBitmap, ReadsBottomUpAndTopDownTwentyFourBitFiles)
{
  // Two rows of 2 pixels, each row padded to 8 bytes; the first stored row is the bottom one.
  const String Rows = String("\x01\x02\x03\x04\x05\x06\0\0", 8) + String("\x11\x12\x13\x14\x15\x16\0\0", 8);
  auto UpOwner = LoadBitmap(MakeBmp(2, 2, 24, "", Rows));
  TBitmap& Up = *UpOwner;
  ASSERT_EQ(Up.Width(), 2);
  ASSERT_EQ(Up.Height(), 2);
  EXPECT_EQ(Up.PixelFormat(), pf24bit);
  ExpectBGR(Up, 0, 1, 1, 2, 3);
  // The second stored row is the top one, and its second pixel starts at byte 3: 14 15 16.
  ExpectBGR(Up, 1, 0, 0x14, 0x15, 0x16);
  auto DownOwner = LoadBitmap(MakeBmp(2, -2, 24, "", Rows));
  TBitmap& Down = *DownOwner;
  // With a height of -2 the same bytes load with the rows the other way up: the first stored row
  // is row 0.
  ExpectBGR(Down, 0, 0, 1, 2, 3);
  ExpectBGR(Down, 1, 1, 0x14, 0x15, 0x16);
}

TEST(TBitmap, ExpandsPaletteFilesOfOneFourAndEightBits)
{
  // A palette entry takes four bytes, blue, green, red and one unused, so 00 00 FF 00 is red.
  const String Palette = String("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8);   // red, green
  struct TCase { Word Bits; String Row; };
  // Pixels are packed from the high bits down: 0x40 is 0100 0000, which reads 0, 1, 0 at one bit
  // each, and 0x01 0x00 gives the same at four bits. Rows are padded to 4 bytes.
  const TCase Cases[] = {
      {1, String("\x40\0\0\0", 4)},          // pixels 0 1 0
      {4, String("\x01\x00\0\0", 4)},        // pixels 0 1 0
      {8, String("\x00\x01\x00\0", 4)},      // pixels 0 1 0
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Bits);
    String P = Palette;
    // A full palette is supplied, 2, 16 or 256 entries of 4 bytes, because the header leaves the
    // count of colours used at 0.
    P.resize((size_t(1) << C.Bits) * 4, '\0');
    auto Owner = LoadBitmap(MakeBmp(3, 1, C.Bits, P, C.Row));
    TBitmap& B = *Owner;
    ASSERT_EQ(B.Width(), 3);
    ExpectBGR(B, 0, 0, 0, 0, 255);
    ExpectBGR(B, 1, 0, 0, 255, 0);
    ExpectBGR(B, 2, 0, 0, 0, 255);
  }
}

TEST(TBitmap, SavesAndLoadsBackWithAlpha)
{
  TBitmap B(3, 2, pf32bit);
  for (Integer Y = 0; Y < 2; ++Y)
    for (Integer X = 0; X < 3; ++X) {
      Byte* P = B.ScanLine(Y) + X * 4;
      P[0] = Byte(X * 10);
      P[1] = Byte(Y * 20);
      P[2] = 7;
      // Alpha varies with the position, so a reader that dropped it or filled in a constant would
      // fail the comparison.
      P[3] = Byte(100 + X + Y);
    }
  TMemoryStream Stream;
  B.SaveToStream(&Stream);
  Stream.SetPosition(0);
  TBitmap Back;
  Back.LoadFromStream(&Stream);
  ASSERT_EQ(Back.Width(), 3);
  ASSERT_EQ(Back.Height(), 2);
  ASSERT_EQ(Back.PixelFormat(), pf32bit);
  // 24 bytes are both rows, 2 * 3 pixels * 4 bytes, compared in one go because 32-bit rows need no
  // padding.
  EXPECT_EQ(std::memcmp(Back.ScanLine(0), B.ScanLine(0), 24), 0);
}

TEST(TBitmap, RefusesMalformedFilesWithClearErrors)
{
  // Two pixels of 3 bytes are padded to 8 a row, so 16 bytes are exactly enough and each case
  // below is wrong in one respect.
  const String Good = MakeBmp(2, 2, 24, "", String(16, '\0'));
  struct TCase { const char* Name; String Data; const char* Expected; };
  String Truncated = Good.substr(0, Good.size() - 3);
  String Huge = MakeBmp(100000, 100000, 24, "", String(16, '\0'));
  String BadBits = MakeBmp(2, 2, 7, "", String(16, '\0'));
  String Compressed = Good;
  // Offset 30 holds the compression field, which MakeBmp leaves at 0 for uncompressed.
  PutLE(Compressed, 30, 1, 4);
  String BadOffset = Good;
  PutLE(BadOffset, 10, 0x7FFFFFFF, 4);
  const TCase Cases[] = {
      {"empty", "", "not a BMP"},
      {"a JPEG", String("\xFF\xD8\xFF\xE0", 4) + String(60, '\0'), "is a JPEG picture, not BMP"},
      {"truncated pixels", Truncated, "ends early"},
      {"absurd size", Huge, "too large"},
      {"bit count 7", BadBits, "bit count"},
      {"RLE compression", Compressed, "compression"},
      {"pixel offset beyond the file", BadOffset, "outside"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStringStream Stream(C.Data);
    TBitmap B;
    try {
      B.LoadFromStream(&Stream);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& E) {
      // Matching a piece of the message shows that the file was refused for its own fault and not
      // for some other one.
      EXPECT_NE(E.Message().find(C.Expected), String::npos) << E.Message();
    }
  }
}

TEST(TIcon, ReadsTheLargestImageWithItsMaskAndRoundTrips)
{
  // One 2 x 2 icon of 24 bits whose mask makes the top-left pixel transparent.
  String Dib(40, '\0');
  PutLE(Dib, 0, 40, 4);
  PutLE(Dib, 4, 2, 4);
  // An icon's bitmap header declares twice the height, 4 for 2 rows, because the colour rows and
  // the mask rows are counted together.
  PutLE(Dib, 8, 4, 4);
  PutLE(Dib, 12, 1, 2);
  PutLE(Dib, 14, 24, 2);
  Dib += String("\x01\x01\x01\x02\x02\x02\0\0", 8);   // bottom row
  Dib += String("\x03\x03\x03\x04\x04\x04\0\0", 8);   // top row
  Dib += String("\x00\0\0\0", 4);                       // mask, bottom row
  Dib += String("\x80\0\0\0", 4);                       // mask, top row: first pixel transparent
  // The 22 bytes are the 6-byte directory header and one 16-byte entry. The entry gives the size
  // of the image data and its offset, 22, directly behind it.
  String Ico(22, '\0');
  PutLE(Ico, 2, 1, 2);
  PutLE(Ico, 4, 1, 2);
  Ico[6] = 2;
  Ico[7] = 2;
  PutLE(Ico, 12, 24, 2);
  PutLE(Ico, 14, Dib.size(), 4);
  PutLE(Ico, 18, 22, 4);
  TStringStream Stream(Ico + Dib);
  TIcon Icon;
  Icon.LoadFromStream(&Stream);
  ASSERT_EQ(Icon.Width(), 2);
  ASSERT_EQ(Icon.Height(), 2);
  const TBitmap* P = Icon.Pixels();
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->ScanLine(0)[0], 3);
  // The pixels are held at 4 bytes each, so byte 3 is the first pixel's alpha and byte 7 the
  // second's. A set mask bit becomes alpha 0, a clear one 255.
  EXPECT_EQ(P->ScanLine(0)[3], 0);
  EXPECT_EQ(P->ScanLine(0)[7], 255);
  EXPECT_EQ(P->ScanLine(1)[0], 1);

  TIcon Fresh;
  Fresh.Assign(P);
  TMemoryStream Saved;
  Fresh.SaveToStream(&Saved);
  Saved.SetPosition(0);
  TIcon Back;
  Back.LoadFromStream(&Saved);
  ASSERT_EQ(Back.Width(), 2);
  // 16 bytes are 2 rows of 2 pixels with alpha, so the transparent corner must survive saving too.
  EXPECT_EQ(std::memcmp(Back.Pixels()->ScanLine(0), P->ScanLine(0), 16), 0);
}

TEST(TIcon, RefusesDirectoriesThatPointOutsideTheFile)
{
  String Ico(22, '\0');
  PutLE(Ico, 2, 1, 2);
  PutLE(Ico, 4, 1, 2);
  // The entry claims 1000 bytes at offset 22 of a file that is 22 bytes long.
  PutLE(Ico, 14, 1000, 4);
  PutLE(Ico, 18, 22, 4);
  String ManyEntries(6, '\0');
  PutLE(ManyEntries, 2, 1, 2);
  // 5000 entries are declared, but the data ends after the directory header.
  PutLE(ManyEntries, 4, 5000, 2);
  for (const String& Data : {Ico, ManyEntries, String("BM"), String()}) {
    TStringStream Stream(Data);
    TIcon Icon;
    EXPECT_THROW(Icon.LoadFromStream(&Stream), EInvalidGraphic);
  }
}

TEST(TJPEGImage, EncodesAndDecodesAPicture)
{
  TBitmap B(16, 8, pf24bit);
  // A TColor has red in its low byte and blue in its third, so 0x0000FF is red and 0xFF0000 blue.
  for (Integer Y = 0; Y < 8; ++Y)
    for (Integer X = 0; X < 16; ++X)
      B.SetPixel(X, Y, X < 8 ? 0x0000FF : 0xFF0000);   // red left, blue right
  TJPEGImage Jpeg;
  Jpeg.Assign(&B);
  TMemoryStream Stream;
  Jpeg.SaveToStream(&Stream);
  Stream.SetPosition(0);
  TJPEGImage Back;
  Back.LoadFromStream(&Stream);
  ASSERT_EQ(Back.Width(), 16);
  ASSERT_EQ(Back.Height(), 8);
  // JPEG is lossy and blurs edges, so the samples are taken away from the border at X = 8 and
  // compared with limits instead of exact values.
  const TColor Left = Back.Pixels()->GetPixel(2, 4), Right = Back.Pixels()->GetPixel(13, 4);
  EXPECT_GT(Left & 0xFF, 200);
  EXPECT_LT((Left >> 16) & 0xFF, 60);
  EXPECT_GT((Right >> 16) & 0xFF, 200);
  EXPECT_LT(Right & 0xFF, 60);
}

TEST(TJPEGImage, RefusesTruncatedAndForeignData)
{
  TBitmap B(32, 32, pf24bit);
  TJPEGImage Jpeg;
  Jpeg.Assign(&B);
  TMemoryStream Stream;
  Jpeg.SaveToStream(&Stream);
  const String Whole(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
  // Half a picture, a fragment of the headers, another format's signature, and a JPEG start
  // followed by junk.
  for (const String& Data : {Whole.substr(0, Whole.size() / 2), Whole.substr(0, 20), String("BM\0\0", 4),
                             String("\xFF\xD8\xFF") + String(100, '\x55')}) {
    TStringStream In(Data);
    TJPEGImage Image;
    EXPECT_THROW(Image.LoadFromStream(&In), EInvalidGraphic);
    // A failed load must not leave a half-decoded picture behind.
    EXPECT_TRUE(Image.Empty());
  }
}

namespace {

String JpegOfSize(Integer AWidth, Integer AHeight)
{
  // The pattern changes from pixel to pixel, so the encoded data is longer than a plain colour
  // would give and there is something to cut.
  TBitmap B(AWidth, AHeight, pf24bit);
  for (Integer Y = 0; Y < AHeight; ++Y)
    for (Integer X = 0; X < AWidth; ++X)
      B.SetPixel(X, Y, (X * 7 + Y * 13) & 0xFFFFFF);
  TJPEGImage Jpeg;
  Jpeg.Assign(&B);
  TStringStream Stream;
  Jpeg.SaveToStream(&Stream);
  return Stream.DataString();
}

// The offset of the first segment with marker AMarker (0xFF AMarker); npos when none.
size_t JpegSegment(const String& AData, Byte AMarker)
{
  for (size_t I = 2; I + 4 <= AData.size();) {
    if (Byte(AData[I + 1]) == AMarker)
      return I;
    // The length is stored high byte first and counts its own two bytes but not the marker, hence
    // the 2 added: length bytes 00 10 mean a step of 18.
    I += 2 + (size_t(Byte(AData[I + 2])) << 8 | Byte(AData[I + 3]));
  }
  return String::npos;
}

} // namespace

TEST(TJPEGImage, RefusesAPictureWhoseDataEndsBeforeItsLastRowOrHoldsTooFewBytesForItsSize)
{
  const String Whole = JpegOfSize(64, 64);
  const size_t Sos = JpegSegment(Whole, 0xDA);
  ASSERT_NE(Sos, String::npos);
  // This keeps everything through the scan header, so the tables are complete but no coded pixel
  // data follows.
  const String Tables = Whole.substr(0, Sos + 2 + (size_t(Byte(Whole[Sos + 2])) << 8 | Byte(Whole[Sos + 3])));
  String Declared = Tables;                  // 16384 x 4096 declared, nothing after the tables
  const size_t Sof = JpegSegment(Declared, 0xC0);
  ASSERT_NE(Sof, String::npos);
  // The frame header has a 2-byte marker, a 2-byte length and a 1-byte precision before the size,
  // hence + 5. Height comes first: 0x1000 is 4096 rows, 0x4000 is 16384 columns.
  Declared.replace(Sof + 5, 4, String("\x10\x00\x40\x00", 4));
  const String Eoi("\xFF\xD9", 2);
  struct TCase
  {
    const char* Name;
    String Data;
    const char* Message;
  };
  const TCase Cases[] = {
    {"cut after the tables", Tables, "the data ends early"},
    {"end marker after the tables", Tables + Eoi, "the data ends early"},
    {"end marker in the middle of the data", Whole.substr(0, (Tables.size() + Whole.size()) / 2) + Eoi, "the data ends early"},
    {"a large size declared", Declared, "picture size 16384 x 4096 is out of proportion"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStringStream In(C.Data);
    TJPEGImage Image;
    try {
      Image.LoadFromStream(&In);
      ADD_FAILURE() << "loaded as " << Image.Width() << " x " << Image.Height();
    } catch (const EInvalidGraphic& E) {
      EXPECT_NE(E.Message().find(C.Message), String::npos) << E.Message();
    }
    // After a refusal the image must be empty, not a picture whose missing rows are filled with
    // something.
    EXPECT_TRUE(Image.Empty());
  }
  // A whole picture above the size that always passes keeps to the proportion.
  TStringStream Large(JpegOfSize(1200, 1000));
  TJPEGImage Image;
  Image.LoadFromStream(&Large);
  EXPECT_EQ(Image.Width(), 1200);
}

TEST(TPicture, KeepsACopyOfTheGraphicAndReportsChanges)
{
  TPicture Picture;
  int Changes = 0;
  Picture.OnChange = [&](TPersistent*) { ++Changes; };
  TBitmap B(4, 4);
  Picture.SetGraphic(&B);
  EXPECT_EQ(Changes, 1);
  // The picture holds a copy, so the caller keeps ownership of its own bitmap, and changing that
  // one later doesn't alter the picture.
  EXPECT_NE(Picture.Graphic(), &B);
  EXPECT_EQ(Picture.Width(), 4);
  Picture.Bitmap()->SetSize(8, 2);
  // Resizing the bitmap reached through the picture also raises the picture's OnChange, so owners
  // hear of edits made in place.
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(Picture.Height(), 2);
  Picture.Assign(nullptr);
  EXPECT_EQ(Picture.Graphic(), nullptr);
  EXPECT_EQ(TPicture::GraphicClassForExtension("JPG"), &TJPEGImage::StaticClass());
  EXPECT_EQ(TPicture::GraphicClassForExtension("png"), nullptr);
}

TEST(TGraphic, ReadersSurviveDamagedFilesWithTheirOwnErrors)
{
  // Valid files of each kind, then many copies with bytes changed, cut or grown; every read must
  // either succeed or raise EInvalidGraphic.
  std::vector<std::pair<TGraphicClass, String>> Samples;
  auto Saved = [](TGraphic& AGraphic) {
    TMemoryStream S;
    AGraphic.SaveToStream(&S);
    return String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
  };
  TBitmap B(5, 3, pf24bit);
  Samples.push_back({&TBitmap::StaticClass(), Saved(B)});
  TBitmap Wide(3, 2, pf32bit);
  Samples.push_back({&TBitmap::StaticClass(), Saved(Wide)});
  TIcon Icon;
  Icon.Assign(&Wide);
  Samples.push_back({&TIcon::StaticClass(), Saved(Icon)});
  TJPEGImage Jpeg;
  Jpeg.Assign(&B);
  Samples.push_back({&TJPEGImage::StaticClass(), Saved(Jpeg)});
  // The seed is fixed, so each run damages the same bytes and a failure can be repeated. The shift
  // drops the low bits, which in this kind of generator repeat after very short cycles.
  uint32_t Seed = 12345;
  auto Next = [&] { Seed = Seed * 1103515245u + 12345u; return Seed >> 8; };
  for (const auto& [Class, Data] : Samples) {
    int Loaded = 0, Refused = 0;
    for (int Round = 0; Round < 400; ++Round) {
      String Damaged = Data;
      // Either four bytes are overwritten, or the data is cut to a shorter length that may be 0,
      // or up to 63 bytes are appended.
      switch (Next() % 3) {
        case 0:
          for (int K = 0; K < 4; ++K)
            Damaged[Next() % Damaged.size()] = char(Next());
          break;
        case 1: Damaged.resize(Next() % Damaged.size()); break;
        default: Damaged += String(Next() % 64, char(Next())); break;
      }
      // The object is made from its metaclass, so one loop serves each format, and the pointer
      // frees it even when the load throws.
      std::unique_ptr<TGraphic> G(static_cast<TGraphic*>(Class->Create()));
      TStringStream Stream(Damaged);
      try {
        G->LoadFromStream(&Stream);
        ++Loaded;
      } catch (const EInvalidGraphic&) {
        ++Refused;
      }
    }
    // Any other exception fails the test on its own; the damage must also have been refused.
    EXPECT_EQ(Loaded + Refused, 400) << Class->ClassName();
    EXPECT_GT(Refused, 0) << Class->ClassName();
  }
}

TEST(TBitmap, FloodFillPaintsTheFourConnectedAreaOfOneExactColour)
{
  // A ring of 1 around a hole of 2, a diagonal neighbour of 1 outside it and a near colour inside.
  TBitmap B(8, 6);
  // The digits index the colour table. The 3 is 0x0000FE, one step from the ring's 0x0000FF, so a
  // fill that tolerated near colours would spread into it.
  const char* const Rows[] = {"........", ".1111...", ".1221...", ".1231...", ".1111...", "......1."};
  const TColor Colours[] = {0x000000, 0x0000FF, 0x00FF00, 0x0000FE};
  for (Integer Y = 0; Y < 6; ++Y)
    for (Integer X = 0; X < 8; ++X)
      B.SetPixel(X, Y, Rows[Y][X] == '.' ? Colours[0] : Colours[Rows[Y][X] - '0']);
  B.FloodFill(1, 1, 0xABCDEF);
  for (Integer Y = 0; Y < 6; ++Y)
    for (Integer X = 0; X < 8; ++X) {
      const char C = Rows[Y][X];
      // Ones turn into the new colour except the one at (6, 5), which no side-by-side path joins
      // to the ring; dots and the other digits keep what they had.
      EXPECT_EQ(B.GetPixel(X, Y), C == '1' && !(X == 6 && Y == 5) ? 0xABCDEF : C == '.' ? 0 : Colours[C - '0']) << X << "," << Y;
    }
  B.FloodFill(8, 0, 0x111111);   // outside: nothing
  B.FloodFill(0, 0, 0x000000);   // the same colour: nothing
  EXPECT_EQ(B.GetPixel(0, 0), 0);
  // A large area needs no deep recursion.
  TBitmap Big(2048, 2048);
  // The area is 2048 * 2048, about 4.2 million pixels. Opposite corners are read to show that the
  // fill from near the middle reached the far ends.
  Big.FloodFill(1000, 1000, 0x123456);
  EXPECT_EQ(Big.GetPixel(0, 0), 0x123456);
  EXPECT_EQ(Big.GetPixel(2047, 2047), 0x123456);
}
