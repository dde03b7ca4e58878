// bmp.cpp - fuzz target: BMP pictures (1, 4, 8, 24 and 32 bits, bottom-up or top-down) as the
// picture registry reads them. A picture that loads saves as a BMP that loads to the same pixels.
// fuzz-link: qvr_scene
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/streams.h"

namespace {

String BmpSaved(const TBitmap& ABitmap)
{
  TStringStream Stream;
  ABitmap.SaveToStream(&Stream);
  return Stream.DataString();
}

// The bytes vary with column and row, so swapped rows or shifted pixels change the comparison. Row
// 0 starts 0, 31, 62 and row 1 starts 7, 38, 69.
std::unique_ptr<TBitmap> BmpSeedBitmap(Integer AWidth, Integer AHeight, TPixelFormat AFormat)
{
  auto Bitmap = std::make_unique<TBitmap>(AWidth, AHeight, AFormat);
  for (Integer Y = 0; Y < AHeight; ++Y) {
    Byte* Row = Bitmap->ScanLine(Y);
    for (Integer I = 0; I < AWidth * Bitmap->BytesPerPixel(); ++I)
      Row[I] = Byte(I * 31 + Y * 7);
  }
  return Bitmap;
}

// Writes the low ABytes bytes of AValue, lowest first, over bytes that must already exist in S;
// the string is not grown.
void BmpPut(String& S, size_t AAt, Cardinal AValue, int ABytes)
{
  for (int I = 0; I < ABytes; ++I)
    S[AAt + size_t(I)] = char((AValue >> (8 * I)) & 0xFF);
}

// A palette file of ABits bits per pixel, AHeight negative for top-down rows.
String BmpPaletteSeed(Word ABits, Integer AWidth, Integer AHeight)
{
  const size_t Colours = size_t(1) << ABits;
  // Rows are padded to a multiple of four bytes: 9 pixels of 1 bit give (9 + 31) / 32 = 1 unit, so
  // 4 bytes.
  const size_t RowBytes = ((size_t(AWidth) * ABits + 31) / 32) * 4;
  // A palette entry takes four bytes. The sign of AHeight only tells the row order, so the pixel
  // size uses its absolute value.
  String Palette(Colours * 4, '\0'), Pixels(RowBytes * size_t(AHeight < 0 ? -AHeight : AHeight), '\0');
  for (size_t I = 0; I < Palette.size(); ++I)
    Palette[I] = char(I * 13);
  for (size_t I = 0; I < Pixels.size(); ++I)
    Pixels[I] = char(I * 5 + 1);
  // The 54 bytes are the 14-byte file header and the 40-byte info header; fields not set below
  // stay zero.
  String S(54, '\0');
  S[0] = 'B';
  S[1] = 'M';
  BmpPut(S, 2, Cardinal(54 + Palette.size() + Pixels.size()), 4);
  // Pixels start after the headers and the palette: with 1 bit there are two colours, so 54 + 8 =
  // 62.
  BmpPut(S, 10, Cardinal(54 + Palette.size()), 4);
  BmpPut(S, 14, 40, 4);
  BmpPut(S, 18, Cardinal(AWidth), 4);
  // The cast keeps the bit pattern of a negative height, so -3 is stored as 0xFFFFFFFD.
  BmpPut(S, 22, Cardinal(AHeight), 4);
  BmpPut(S, 26, 1, 2);
  BmpPut(S, 28, ABits, 2);
  return S + Palette + Pixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TBitmap Bitmap;
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    Bitmap.LoadFromStream(&Stream);
  } catch (const Exception&) {
    return 0;
  }
  if (Bitmap.Empty())
    return 0;
  TBitmap Again;
  TStringStream Saved(BmpSaved(Bitmap));
  // This load stands outside the try block: a picture that was just saved has no excuse for
  // failing.
  Again.LoadFromStream(&Saved);
  FuzzCheck(Again.Width() == Bitmap.Width() && Again.Height() == Bitmap.Height() &&
              Again.PixelFormat() == Bitmap.PixelFormat(),
            "a saved BMP loads with the same size and pixel format");
  // Only Width times BytesPerPixel bytes of each row are compared, which leaves out anything
  // beyond the pixels.
  for (Integer Y = 0; Y < Bitmap.Height(); ++Y)
    FuzzCheck(std::memcmp(Again.ScanLine(Y), Bitmap.ScanLine(Y), size_t(Bitmap.Width()) * size_t(Bitmap.BytesPerPixel())) == 0,
              "a saved BMP loads with the same pixels");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  // The first two seeds come from the bitmap's own writer; the palette ones are built by hand,
  // byte by byte.
  return {{"rgb-5x3.bmp", BmpSaved(*BmpSeedBitmap(5, 3, pf24bit))},
          {"rgba-4x4.bmp", BmpSaved(*BmpSeedBitmap(4, 4, pf32bit))},
          {"mono-9x2.bmp", BmpPaletteSeed(1, 9, 2)},
          {"nibbles-5x3-top-down.bmp", BmpPaletteSeed(4, 5, -3)},
          {"bytes-3x3.bmp", BmpPaletteSeed(8, 3, 3)}};
}
