// Targa pictures: raw and run-length rows in both orders, the writer, the refusals, the registry.
#include <gtest/gtest.h>

#include <memory>

#include "qvrbase/mesh/tga_image.h"
#include "qvrbase/scene/graphic_formats.h"
#include "rtl/streams.h"

namespace {

// An 18-byte header followed by ABody.
String TgaFile(Byte AType, Integer AWidth, Integer AHeight, Byte ADepth, Byte ADescriptor, const String& ABody,
               Byte AColorMap = 0, Byte AIdLength = 0)
{
  // The header starts as zeros and only the fields under test are set. Sizes are stored low byte
  // first: a width of 300 (0x012C) becomes 0x2C, 0x01.
  String H(18, '\0');
  H[0] = char(AIdLength);
  H[1] = char(AColorMap);
  H[2] = char(AType);
  H[12] = char(AWidth & 0xFF);
  H[13] = char(AWidth >> 8);
  H[14] = char(AHeight & 0xFF);
  H[15] = char(AHeight >> 8);
  H[16] = char(ADepth);
  H[17] = char(ADescriptor);
  // The image id stands between header and pixels, as many bytes long as the header says, so a
  // reader that does not skip it would take the letters i for pixels.
  return H + String(AIdLength, 'i') + ABody;
}

// An exception from loading passes through to the caller, and the pointer frees the half-loaded
// image on the way.
std::unique_ptr<TTGAImage> TgaLoad(const String& AFile)
{
  auto Image = std::make_unique<TTGAImage>();
  TStringStream Stream(AFile);
  Image->LoadFromStream(&Stream);
  return Image;
}

// Takes exactly width times bytes per pixel, which leaves out any padding at the end of a row.
String TgaRow(const TBitmap& ABitmap, Integer ARow)
{
  return String(reinterpret_cast<const char*>(ABitmap.ScanLine(ARow)), size_t(ABitmap.Width() * ABitmap.BytesPerPixel()));
}

}  // namespace

TEST(TTGAImage, RawRowsFillTheBitmapBottomUpOrTopDownByTheDescriptor)
{
  // Each half is one row of two 3-byte pixels. With descriptor 0 the first half is the bottom row,
  // row 1; with 0x20 it becomes row 0.
  const String Body = "abcdef" "ghijkl";
  const auto BottomUp = TgaLoad(TgaFile(2, 2, 2, 24, 0, Body));
  ASSERT_EQ(BottomUp->Width(), 2);
  ASSERT_EQ(BottomUp->PixelFormat(), pf24bit);
  EXPECT_EQ(TgaRow(*BottomUp, 1), "abcdef");
  EXPECT_EQ(TgaRow(*BottomUp, 0), "ghijkl");
  const auto TopDown = TgaLoad(TgaFile(2, 2, 2, 24, 0x20, Body));
  EXPECT_EQ(TgaRow(*TopDown, 0), "abcdef");
  EXPECT_EQ(TgaRow(*TopDown, 1), "ghijkl");
}

TEST(TTGAImage, RunLengthPacketsRepeatOnePixelOrCopyRawPixels)
{
  // 0x83: one pixel four times; 0x01: two raw pixels. A 3 x 2 image, 32 bits, with an image id.
  const String Body = String("\x83") + "RGBA" + "\x01" + "abcdefgh";
  // The low seven bits plus one give the pixel count: 0x83 repeats RGBA four times, filling row 0
  // and the first pixel of row 1, so a packet may cross a row end. The five id bytes have to be
  // skipped first.
  const auto Image = TgaLoad(TgaFile(10, 3, 2, 32, 0x20, Body, 0, 5));
  ASSERT_EQ(Image->PixelFormat(), pf32bit);
  EXPECT_EQ(TgaRow(*Image, 0), "RGBARGBARGBA");
  EXPECT_EQ(TgaRow(*Image, 1), "RGBAabcdefgh");
  const auto Bottom = TgaLoad(TgaFile(10, 2, 1, 24, 0, String("\x81") + "xyz"));
  EXPECT_EQ(TgaRow(*Bottom, 0), "xyzxyz");
}

TEST(TTGAImage, ImageTypeZeroGivesAnEmptyBitmap)
{
  // The header names 7 x 7 pixels but no data follows; type 0 must neither allocate that size nor
  // complain about the missing bytes.
  EXPECT_TRUE(TgaLoad(TgaFile(0, 7, 7, 24, 0, ""))->Empty());
}

TEST(TTGAImage, WritingThenReadingGivesTheSamePixels)
{
  for (const TPixelFormat Format : {pf24bit, pf32bit}) {
    TTGAImage Image;
    Image.SetPixelFormat(Format);
    Image.SetSize(5, 3);
    // The pattern varies by row and by byte, and its largest value, 2 x 40 + 19 x 7 = 213, still
    // fits a byte, so misplaced bytes are noticed.
    for (Integer Y = 0; Y < 3; ++Y)
      for (Integer I = 0; I < 5 * Image.BytesPerPixel(); ++I)
        Image.ScanLine(Y)[I] = Byte(Y * 40 + I * 7);
    TStringStream Stream;
    Image.SaveToStream(&Stream);
    const String& Bytes = Stream.DataString();
    // Rows are written without padding: 18 + 45 = 63 bytes at 24 bits and 18 + 60 = 78 at 32 bits.
    ASSERT_EQ(Bytes.size(), 18u + 15u * Image.BytesPerPixel());
    // The writer makes raw files of type 2 with descriptor 0, that is, with the bottom row first.
    EXPECT_EQ(Bytes[2], 2);
    EXPECT_EQ(Byte(Bytes[16]), Image.BytesPerPixel() * 8);
    EXPECT_EQ(Bytes[17], 0);
    const auto Back = TgaLoad(Bytes);
    ASSERT_EQ(Back->PixelFormat(), Format);
    for (Integer Y = 0; Y < 3; ++Y)
      EXPECT_EQ(TgaRow(*Back, Y), TgaRow(Image, Y));
  }
}

struct TTgaBadCase { const char* Name; String File; const char* Message; };

TEST(TTGAImage, MalformedFilesAreRefusedWithTheirReason)
{
  // Each file breaks one rule. The raw body has 11 of the 2 x 2 x 3 = 12 bytes; 0x82 announces
  // three pixels for an image of two; 0x81 fills two of four pixels and then the data ends.
  const TTgaBadCase Cases[] = {
      {"short header", String(10, '\0'), "TGA: the file is shorter than its 18-byte header"},
      {"colour map", TgaFile(1, 2, 2, 24, 0, "", 1), "ColorMapped TGA unsupported"},
      {"8-bit grey", TgaFile(3, 2, 2, 8, 0, String(4, 'x')), "Unsupported TGA ImageType"},
      {"24-bit type 3", TgaFile(3, 2, 2, 24, 0, String(12, 'x')), "Unsupported TGA ImageType 3"},
      {"zero width", TgaFile(2, 0, 2, 24, 0, ""), "TGA: invalid picture size 0 x 2"},
      {"huge size", TgaFile(2, 65535, 65535, 32, 0, ""), "TGA: picture size 65535 x 65535 is too large"},
      {"cut raw rows", TgaFile(2, 2, 2, 24, 0, String(11, 'x')), "TGA: the pixel data is cut short (11 of 12 bytes)"},
      {"cut image id", TgaFile(2, 1, 1, 24, 0, "", 0, 9).substr(0, 20), "TGA: the file ends inside its image id"},
      {"run past the end", TgaFile(10, 2, 1, 24, 0, String("\x82") + "abc"), "TGA: a run-length packet runs past the end of the image"},
      {"raw packet past the end", TgaFile(10, 1, 1, 24, 0, String("\x01") + "abcdef"), "TGA: a run-length packet runs past the end of the image"},
      {"packets cut short", TgaFile(10, 4, 1, 24, 0, String("\x81") + "abc"), "TGA: the run-length data ends before the image is full"},
      {"pixel of a run cut", TgaFile(10, 4, 1, 24, 0, String("\x83") + "ab"), "TGA: the run-length data ends before the image is full"},
  };
  for (const TTgaBadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTGAImage Image;
    TStringStream Stream(C.File);
    try {
      Image.LoadFromStream(&Stream);
      ADD_FAILURE() << "loaded";
    } catch (const ETGAException& E) {
      EXPECT_EQ(E.Message(), C.Message);
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
  // The bitmap keeps the size and format the header gave before the type was refused.
  TTGAImage Image;
  // The body has all 5 x 3 x 4 = 60 bytes, so the type is the only reason to refuse the file.
  TStringStream Stream(TgaFile(3, 5, 3, 32, 0, String(60, 'x')));
  EXPECT_THROW(Image.LoadFromStream(&Stream), ETGAException);
  EXPECT_EQ(Image.Width(), 5);
  EXPECT_EQ(Image.Height(), 3);
  EXPECT_EQ(Image.PixelFormat(), pf32bit);
}

TEST(TTGAImage, RegisteredPicturesLoadByTheirExtension)
{
  // Registering twice must leave a single entry, which the count below confirms.
  RegisterTGAImage();
  RegisterTGAImage();
  Integer Entries = 0;
  for (Integer I = 0; I < GraphicFormats().Count(); ++I)
    if (GraphicFormats().Items(I)->Extension == "tga") {
      ++Entries;
      EXPECT_EQ(GraphicFormats().Items(I)->Description, "Targa");
    }
  EXPECT_EQ(Entries, 1);
  TPicture Picture;
  TStringStream Stream(TgaFile(2, 1, 1, 24, 0, "bgr"));
  // The extension is matched without regard to case.
  ASSERT_TRUE(TQVRGraphicFormats::LoadPicture("texture.TGA", &Picture, &Stream));
  ASSERT_NE(Picture.Graphic(), nullptr);
  EXPECT_EQ(Picture.Graphic()->ClassType(), &TTGAImage::StaticClass());
  // The file stores blue, green, red, while a TColor keeps red in its lowest byte.
  EXPECT_EQ(Picture.Graphic()->Pixels()->GetPixel(0, 0), TColor('r' | 'g' << 8 | 'b' << 16));
  TStringStream Bad(TgaFile(3, 1, 1, 24, 0, "bgr"));
  try {
    TQVRGraphicFormats::LoadPicture("bad.tga", &Picture, &Bad);
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& E) {
    // Loading by name puts the file name in front of the reader's message and reports it as
    // EInvalidGraphic.
    EXPECT_EQ(E.Message(), "bad.tga: Unsupported TGA ImageType 3");
  }
}
