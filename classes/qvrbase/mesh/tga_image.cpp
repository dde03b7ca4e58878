// tga_image.cpp - Targa reading, run-length decoding and writing.
#include "qvrbase/mesh/tga_image.h"

#include <cstring>
#include <vector>

#include "qvrbase/scene/graphic_formats.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// Reads Targa pictures into a bitmap, unpacks their run-length packets and writes bitmaps back
// out. Loading checks the header, sets the pixel format and size, then either reads raw rows
// straight into the scan lines or decodes the whole image in memory and copies its rows over. One
// template decodes both depths, and the byte count it returns tells the loader where the stream
// must stand afterwards. Saving writes uncompressed rows, bottom row first.
constexpr Integer cTGAHeaderSize = 18;
constexpr Byte cTGATopDown = 0x20;

// Targa sizes are little-endian: the bytes 0x80, 0x02 give 0x0280, which is 640.
Word TGAWord(const Byte* P) { return Word(P[0] | P[1] << 8); }

// Fills the image as one run of pixels, so a packet may cross a row's end. Both buffers are
// checked before each copy. ADestSize has to be a whole number of pixels, or the last packet is
// refused.
template <Integer TPixelSize>
Int64 TGAUnpackRLE(const Byte* ASource, Int64 ASourceSize, Byte* ADest, Int64 ADestSize)
{
  const Byte* Source = ASource;
  const Byte* SourceEnd = ASource + ASourceSize;
  Byte* Dest = ADest;
  Byte* DestEnd = ADest + ADestSize;
  while (Dest < DestEnd) {
    if (Source >= SourceEnd)
      throw ETGAException("TGA: the run-length data ends before the image is full");
    const Byte Packet = *Source++;
    // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x02 is followed
    // by 3 literal pixels.
    const Int64 Count = (Packet & 127) + 1;
    if (Count * TPixelSize > DestEnd - Dest)
      throw ETGAException("TGA: a run-length packet runs past the end of the image");
    if (Packet & 128) {
      if (SourceEnd - Source < TPixelSize)
        throw ETGAException("TGA: the run-length data ends before the image is full");
      Byte Pixel[TPixelSize];
      std::memcpy(Pixel, Source, TPixelSize);
      Source += TPixelSize;
      for (Int64 I = 0; I < Count; ++I, Dest += TPixelSize)
        std::memcpy(Dest, Pixel, TPixelSize);
    } else {
      const Int64 Bytes = Count * TPixelSize;
      if (SourceEnd - Source < Bytes)
        throw ETGAException("TGA: the run-length data ends before the image is full");
      std::memcpy(Dest, Source, size_t(Bytes));
      Source += Bytes;
      Dest += Bytes;
    }
  }
  return Source - ASource;
}

}  // namespace

Int64 UnpackTGARLE24(const Byte* ASource, Int64 ASourceSize, Byte* ADest, Int64 ADestSize)
{
  return TGAUnpackRLE<3>(ASource, ASourceSize, ADest, ADestSize);
}

Int64 UnpackTGARLE32(const Byte* ASource, Int64 ASourceSize, Byte* ADest, Int64 ADestSize)
{
  return TGAUnpackRLE<4>(ASource, ASourceSize, ADest, ADestSize);
}

const TMetaClass& TTGAImage::StaticClass()
{
  static const TMetaClass M("TTGAImage", &TBitmap::StaticClass(), FactoryOf<TTGAImage>());
  return M;
}

void TTGAImage::LoadFromStream(TStream* AStream)
{
  Byte Header[cTGAHeaderSize];
  if (AStream->BytesLeft() < cTGAHeaderSize)
    throw ETGAException("TGA: the file is shorter than its 18-byte header");
  AStream->ReadBuffer(Header, cTGAHeaderSize);
  const Byte IdLength = Header[0];
  const Byte ImageType = Header[2];
  const Integer Width = TGAWord(Header + 12);
  const Integer Height = TGAWord(Header + 14);
  const Byte Depth = Header[16];
  // A colour map or a wrong depth is refused before the picture is touched; once SetSize has run,
  // a failure finds the old picture gone.
  if (Header[1] != 0)
    throw ETGAException("ColorMapped TGA unsupported");
  if (Depth != 24 && Depth != 32)
    throw ETGAException("Unsupported TGA ImageType");
  SetSize(0, 0);
  SetPixelFormat(Depth == 32 ? pf32bit : pf24bit);
  if (ImageType == 0) {
    if (AStream->BytesLeft() >= IdLength)
      AStream->Seek(IdLength, soCurrent);
    return;
  }
  CheckPictureSize(Width, Height, "TGA");
  SetSize(Width, Height);
  if (AStream->BytesLeft() < IdLength)
    throw ETGAException("TGA: the file ends inside its image id");
  AStream->Seek(IdLength, soCurrent);
  if (ImageType != 2 && ImageType != 10)
    throw ETGAException(Format("Unsupported TGA ImageType %d", Integer(ImageType)));

  const Int64 RowBytes = Int64(Width) * (Depth / 8);
  const Int64 ImageBytes = RowBytes * Height;
  const bool TopDown = (Header[17] & cTGATopDown) != 0;
  auto TargetRow = [&](Integer ARead) { return TopDown ? ARead : Height - 1 - ARead; };
  if (ImageType == 2) {
    if (AStream->BytesLeft() < ImageBytes)
      throw ETGAException(Format("TGA: the pixel data is cut short (%d of %d bytes)", AStream->BytesLeft(), ImageBytes));
    for (Integer R = 0; R < Height; ++R)
      AStream->ReadBuffer(ScanLine(TargetRow(R)), RowBytes);
  } else {
    // The packets of an image never take more than one byte beyond each pixel.
    const Int64 Available = std::min<Int64>(AStream->BytesLeft(), ImageBytes + ImageBytes / (Depth / 8) + 1);
    // For a 2 x 2 picture at 24 bits at most 12 + 4 + 1 = 17 bytes are read, however long the
    // stream is.
    std::vector<Byte> Packed(static_cast<size_t>(Available));
    const Int64 Start = AStream->Position();
    AStream->ReadBuffer(Packed.data(), Available);
    std::vector<Byte> Decoded(static_cast<size_t>(ImageBytes));
    const Int64 Used = Depth == 24 ? UnpackTGARLE24(Packed.data(), Available, Decoded.data(), ImageBytes)
                                   : UnpackTGARLE32(Packed.data(), Available, Decoded.data(), ImageBytes);
    // The block read above may reach past the packets, so the stream is set back to the byte just
    // behind the image.
    AStream->SetPosition(Start + Used);
    for (Integer R = 0; R < Height; ++R)
      std::memcpy(ScanLine(TargetRow(R)), Decoded.data() + size_t(R) * size_t(RowBytes), size_t(RowBytes));
  }
  Changed();
}

void TTGAImage::SaveToStream(TStream* AStream) const
{
  if (PixelFormat() != pf24bit && PixelFormat() != pf32bit)
    throw ETGAException("Unsupported Bitmap format");
  if (Width() > 0xFFFF || Height() > 0xFFFF)
    throw ETGAException(Format("TGA: a picture of %d x %d does not fit the format's 16-bit sizes", Width(), Height()));
  // The zeroed descriptor byte means bottom-up rows, which the loop below has to match; id length
  // and colour map stay 0 too.
  Byte Header[cTGAHeaderSize] = {};
  Header[2] = 2;
  Header[12] = Byte(Width());
  Header[13] = Byte(Width() >> 8);
  Header[14] = Byte(Height());
  Header[15] = Byte(Height() >> 8);
  Header[16] = Byte(BytesPerPixel() * 8);
  AStream->WriteBuffer(Header, cTGAHeaderSize);
  for (Integer R = Height() - 1; R >= 0; --R)
    AStream->WriteBuffer(ScanLine(R), Int64(Width()) * BytesPerPixel());
}

void RegisterTGAImage()
{
  // A second call finds the class in place and adds nothing.
  if (FindGraphicClass("tga") != &TTGAImage::StaticClass())
    RegisterGraphicFormat("tga", "Targa", &TTGAImage::StaticClass());
}
