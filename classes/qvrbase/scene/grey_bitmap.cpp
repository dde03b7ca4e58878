#include "qvrbase/scene/grey_bitmap.h"

#include <cstring>

#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

constexpr Int64 cGreyHeaderBytes = 14 + 40;

// The red component of every pixel of a decoded bitmap.
TGreyPicture GreyOfBitmap(const TBitmap& ABitmap)
{
  TGreyPicture Result(ABitmap.Width(), ABitmap.Height());
  const Integer Bpp = ABitmap.BytesPerPixel();
  for (Integer Y = 0; Y < Result.Height; ++Y) {
    const Byte* Row = ABitmap.ScanLine(Y);
    Byte* Out = Result.Levels.data() + size_t(Y) * size_t(Result.Width);
    for (Integer X = 0; X < Result.Width; ++X)
      Out[X] = Row[size_t(X) * size_t(Bpp) + 2];
  }
  return Result;
}

void CheckGreySide(Int64 AWidth, Int64 AHeight, Integer AMaxSide, const String& AWhat)
{
  if (AWidth > AMaxSide || AHeight > AMaxSide)
    throw EInvalidGraphic(Format("%s: the picture is %d x %d pixels, at most %d x %d are taken", AWhat, AWidth, AHeight,
                                 AMaxSide, AMaxSide));
}

}  // namespace

Int64 GreyRowBytes(Integer AWidth) { return (Int64(AWidth) * 3 + 3) / 4 * 4; }

Int64 GreyBitmapSize(Integer AWidth, Integer AHeight) { return cGreyHeaderBytes + GreyRowBytes(AWidth) * AHeight; }

void WriteGreyBitmapHeaders(TStream* AStream, Integer AWidth, Integer AHeight)
{
  const Int64 ImageBytes = GreyRowBytes(AWidth) * AHeight;
  // A memory stream grows by a small step a write and copies itself whenever it cannot grow in
  // place: grown once here, it takes the rows without a copy.
  if (auto* Memory = dynamic_cast<TMemoryStream*>(AStream)) {
    const Int64 End = Memory->Position() + cGreyHeaderBytes + ImageBytes;
    if (End > Memory->Capacity())
      Memory->SetCapacity(End);
  }
  // BITMAPFILEHEADER
  AStream->WriteWord(0x4D42);   // "BM"
  AStream->WriteCardinal(Cardinal(cGreyHeaderBytes + ImageBytes));
  AStream->WriteWord(0);
  AStream->WriteWord(0);
  AStream->WriteCardinal(Cardinal(cGreyHeaderBytes));
  // BITMAPINFOHEADER
  AStream->WriteCardinal(40);
  AStream->WriteInteger(AWidth);
  AStream->WriteInteger(AHeight);           // positive: bottom-up
  AStream->WriteWord(1);                    // planes
  AStream->WriteWord(24);                   // bits a pixel
  AStream->WriteCardinal(0);                // no compression
  AStream->WriteCardinal(Cardinal(ImageBytes));
  AStream->WriteInteger(2835);              // 72 dots an inch
  AStream->WriteInteger(2835);
  AStream->WriteCardinal(0);                // colours used
  AStream->WriteCardinal(0);                // colours important
}

void WriteGreyBitmap(TStream* AStream, const TGreyPicture& APicture)
{
  const Int64 RowBytes = GreyRowBytes(APicture.Width);
  WriteGreyBitmapHeaders(AStream, APicture.Width, APicture.Height);
  // Each pixel goes in as one four-byte store (d, d, d, d) whose last byte the next pixel
  // overwrites: the row has one spare byte behind its padding, and the padding is set after.
  std::vector<Byte> Row(size_t(RowBytes) + 1, 0);
  const size_t PixelBytes = size_t(APicture.Width) * 3;
  for (Integer Y = APicture.Height - 1; Y >= 0; --Y) {
    const Byte* In = APicture.Levels.data() + size_t(Y) * size_t(APicture.Width);
    Byte* Out = Row.data();
    for (Integer X = 0; X < APicture.Width; ++X, Out += 3) {
      const uint32_t Grey = uint32_t(In[X]) * 0x01010101u;
      std::memcpy(Out, &Grey, 4);
    }
    std::fill(Row.begin() + std::ptrdiff_t(PixelBytes), Row.end(), Byte(0));
    AStream->WriteBuffer(Row.data(), RowBytes);
  }
}

void SaveGreyBitmap(const String& AFileName, const TGreyPicture& APicture)
{
  SaveGreyBitmap(AFileName, [&APicture](TStream* AStream) { WriteGreyBitmap(AStream, APicture); });
}

void SaveGreyBitmap(const String& AFileName, const std::function<void(TStream* AStream)>& AWrite)
{
  TMemoryStream Bytes;
  AWrite(&Bytes);
  if (!ReplaceFileContents(AFileName, std::string_view(reinterpret_cast<const char*>(Bytes.Memory()), size_t(Bytes.Size()))))
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
}

TGreyPicture ReadGreyBitmap(TStream* AStream, Integer AMaxSide)
{
  // The sizes first, from the info header, so that a picture too large is refused before the
  // bitmap reader allocates its pixels.
  const Int64 Start = AStream->Position();
  Byte Head[26] = {};
  const Int64 Got = std::min<Int64>(AStream->BytesLeft(), sizeof(Head));
  AStream->ReadBuffer(Head, Got);
  AStream->SetPosition(Start);
  if (Got == Int64(sizeof(Head)) && Head[0] == 'B' && Head[1] == 'M') {
    Integer Width = 0, Height = 0;
    std::memcpy(&Width, Head + 18, 4);
    std::memcpy(&Height, Head + 22, 4);
    CheckGreySide(Width, Height < 0 ? -Int64(Height) : Int64(Height), AMaxSide, "Bitmap image is not valid");
  }
  TBitmap Bitmap;
  Bitmap.LoadFromStream(AStream);
  return GreyOfBitmap(Bitmap);
}

TGreyPicture LoadGreyPicture(const String& AFileName, Integer AMaxSide)
{
  std::unique_ptr<TStream> Stream = FileStreamExists(AFileName) ? CreateFileStream(AFileName) : nullptr;
  if (!Stream)
    throw EInvalidGraphic(Format("%s: the picture cannot be opened", AFileName));
  try {
    Byte Signature[2] = {};
    if (Stream->BytesLeft() >= 2) {
      Stream->ReadBuffer(Signature, 2);
      Stream->SetPosition(0);
    }
    if (Signature[0] == 'B' && Signature[1] == 'M')
      return ReadGreyBitmap(Stream.get(), AMaxSide);
    TPicture Picture;
    if (!TQVRGraphicFormats::LoadPicture(AFileName, &Picture, Stream.get()) || !Picture.Graphic() ||
        !Picture.Graphic()->Pixels())
      throw EInvalidGraphic("not a picture of a known format");
    CheckGreySide(Picture.Width(), Picture.Height(), AMaxSide, "the picture");
    return GreyOfBitmap(*Picture.Graphic()->Pixels());
  } catch (const EInvalidGraphic& E) {
    throw EInvalidGraphic(Format("%s: %s", AFileName, E.Message()));
  }
}
