// dds.cpp - DDS header checks, level sizes, the compressed upload and the S3TC decoders.
#include "qvrbase/scene/dds.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

Cardinal DdsLE32(const Byte* P) { return Cardinal(P[0]) | Cardinal(P[1]) << 8 | Cardinal(P[2]) << 16 | Cardinal(P[3]) << 24; }
Word DdsLE16(const Byte* P) { return Word(P[0] | P[1] << 8); }

// The four colours of a colour block, BGRA each; AOpaqueOnly: DXT3 and DXT5 blocks.
void DdsColorPalette(const Byte* ABlock, bool AOpaqueOnly, Byte APalette[4][4])
{
  const Word C0 = DdsLE16(ABlock), C1 = DdsLE16(ABlock + 2);
  Byte B0, G0, R0, B1, G1, R1;
  DecodeRGB565(C0, B0, G0, R0);
  DecodeRGB565(C1, B1, G1, R1);
  // Widens 5-bit channels by 8 and 6-bit ones by 4 without filling the low bits, so full white
  // decodes as 248, 252, 248 rather than 255.
  const int E0[3] = {B0 * 8, G0 * 4, R0 * 8}, E1[3] = {B1 * 8, G1 * 4, R1 * 8};
  // A DXT1 block signals its mode by the order of its two colours; equal colours select the
  // three-colour mode, whose fourth entry is transparent.
  const bool FourColors = AOpaqueOnly || C1 < C0;
  for (int K = 0; K < 3; ++K) {
    APalette[0][K] = Byte(E0[K]);
    APalette[1][K] = Byte(E1[K]);
    // With end points 248 and 0, four-colour mode gives 165 here and 83 in entry 3; three-colour
    // mode gives the midpoint 124.
    APalette[2][K] = Byte(FourColors ? (2 * E0[K] + E1[K] + 1) / 3 : (E0[K] + E1[K]) / 2);
    APalette[3][K] = Byte((E0[K] + 2 * E1[K] + 1) / 3);
  }
  APalette[0][3] = APalette[1][3] = APalette[2][3] = 255;
  APalette[3][3] = FourColors ? 255 : 0;
}

// Walks the blocks row by row and writes tightly packed BGRA, four bytes a pixel. The buffers
// carry no lengths: the source must hold every block, partly covered ones included, and the output
// AWidth * AHeight * 4 bytes. AAlphaOf receives the whole block, the texel number 0 to 15 and the
// palette alpha.
template <class TAlpha>
void DdsDecodeBlocks(const Byte* ASource, Byte* AOutput, Integer AWidth, Integer AHeight, Integer ABlockSize,
                     bool AOpaqueOnly, TAlpha AAlphaOf)
{
  if (!ASource || !AOutput || AWidth <= 0 || AHeight <= 0)
    return;
  // Rounds up, so a width of 5 takes two blocks.
  const Integer BlocksX = (AWidth + 3) / 4, BlocksY = (AHeight + 3) / 4;
  for (Integer By = 0; By < BlocksY; ++By)
    for (Integer Bx = 0; Bx < BlocksX; ++Bx) {
      const Byte* Block = ASource + (size_t(By) * BlocksX + Bx) * ABlockSize;
      // The colour part is the last 8 bytes: offset 0 in an 8-byte block, offset 8 after the alpha
      // part of a 16-byte one.
      const Byte* ColorBlock = Block + ABlockSize - 8;
      Byte Palette[4][4];
      DdsColorPalette(ColorBlock, AOpaqueOnly, Palette);
      const Cardinal Indices = DdsLE32(ColorBlock + 4);
      for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 4; ++X) {
          const Integer Px = 4 * Bx + X, Py = 4 * By + Y;
          // Edge blocks still store 16 texels; those outside the picture are skipped, or they
          // would land in the next row or past the buffer.
          if (Px >= AWidth || Py >= AHeight)
            continue;
          const int Texel = 4 * Y + X;
          // Two bits per texel, lowest first: texel 5 (row 1, column 1) uses bits 10 and 11.
          const Byte* C = Palette[(Indices >> (2 * Texel)) & 3];
          Byte* D = AOutput + (size_t(Py) * AWidth + Px) * 4;
          D[0] = C[0];
          D[1] = C[1];
          D[2] = C[2];
          D[3] = AAlphaOf(Block, Texel, C[3]);
        }
    }
}

}  // namespace

bool IsDDSFileName(const String& AFileName)
{
  String Ext = ExtractFileExt(AFileName);
  return Ext.size() > 1 && SameText(Ext.substr(1), "DDS");
}

// Returns the raw fields, blue and red 0 to 31 and green 0 to 63; the caller scales them. 0xF800
// gives red 31 and zero for the others.
void DecodeRGB565(Word AColor, Byte& ABlue, Byte& AGreen, Byte& ARed)
{
  ABlue = Byte(AColor & 0x1F);
  AGreen = Byte((AColor >> 5) & 0x3F);
  ARed = Byte(AColor >> 11);
}

void DecodeDXT1(const Byte* ASource, Byte* AOutput, Integer AWidth, Integer AHeight)
{
  DdsDecodeBlocks(ASource, AOutput, AWidth, AHeight, 8, false, [](const Byte*, int, Byte A) { return A; });
}

void DecodeDXT3(const Byte* ASource, Byte* AOutput, Integer AWidth, Integer AHeight)
{
  DdsDecodeBlocks(ASource, AOutput, AWidth, AHeight, 16, true, [](const Byte* ABlock, int ATexel, Byte) {
    // Each row of four texels has one 16-bit word, four bits a texel: texel 6 reads the word at
    // byte 2, shifted right by 8. The factor 17 spreads 0 to 15 over 0 to 255, so 8 becomes 136.
    const Word Row = DdsLE16(ABlock + 2 * (ATexel / 4));
    return Byte(((Row >> (4 * (ATexel % 4))) & 0xF) * 17);
  });
}

void DecodeDXT5(const Byte* ASource, Byte* AOutput, Integer AWidth, Integer AHeight)
{
  DdsDecodeBlocks(ASource, AOutput, AWidth, AHeight, 16, true, [](const Byte* ABlock, int ATexel, Byte) {
    const int A0 = ABlock[0], A1 = ABlock[1];
    // The six bytes after the two end points form one 48-bit little-endian number with three bits
    // a texel; texel 15 takes bits 45 to 47.
    uint64_t Bits = 0;
    for (int I = 0; I < 6; ++I)
      Bits |= uint64_t(ABlock[2 + I]) << (8 * I);
    const int Index = int((Bits >> (3 * ATexel)) & 7);
    if (Index == 0)
      return Byte(A0);
    if (Index == 1)
      return Byte(A1);
    // A larger first end point selects six blended steps: 255 and 0 with index 2 give 1533 / 7 =
    // 219. Otherwise there are four steps, and indices 6 and 7 mean 0 and 255: end points 0 and
    // 255 with index 2 give 257 / 5 = 51.
    if (A1 < A0)
      return Byte(((8 - Index) * A0 + (Index - 1) * A1 + 3) / 7);
    if (Index == 6)
      return Byte(0);
    if (Index == 7)
      return Byte(255);
    return Byte(((6 - Index) * A0 + (Index - 1) * A1 + 2) / 5);
  });
}

Int64 TDDSImage32::LevelSize(Int64 AWidth, Int64 AHeight, Integer ABlockSize)
{
  // Small levels still fill a whole block, and halving may have brought a side to 0: 1 x 1 takes
  // one block, 5 x 3 takes two.
  AWidth = std::max<Int64>(AWidth, 1);
  AHeight = std::max<Int64>(AHeight, 1);
  return ((AWidth + 3) / 4) * ((AHeight + 3) / 4) * ABlockSize;
}

void TDDSImage32::FreeData()
{
  FData.clear();
  // clear alone keeps the capacity; this asks for the memory back.
  FData.shrink_to_fit();
}

void TDDSImage32::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // The old data goes before the new header is checked, so after a rejected file FData is empty
  // and uploading or decoding does nothing. A null stream returns earlier and keeps the old image.
  FreeData();
  FHeader.fill(0);
  // Why: a stream shorter than the header would be read past its end.
  const Int64 Got = std::min<Int64>(AStream->BytesLeft(), HeaderSize);
  if (Got > 0)
    AStream->ReadBuffer(FHeader.data(), Got);
  const Byte* H = FHeader.data();
  if (Got < HeaderSize || std::memcmp(H, "DDS ", 4) != 0)
    throw EDDSException("Invalid DDS file");
  if (!(DdsLE32(H + 108) & 0x1000))
    throw EDDSException("Unsupported DDSCAPS settings");
  if (!(DdsLE32(H + 80) & 0x4))
    throw EDDSException("dds loader supports the loading of compressed formats DXT1, DXT3 and DXT5");
  const String FourCC(reinterpret_cast<const char*>(H + 84), 4);
  Cardinal Format;
  if (FourCC == "DXT1")
    Format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
  else if (FourCC == "DXT3")
    Format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
  else if (FourCC == "DXT5")
    Format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  else
    throw EDDSException(::Format("Unsupported compression type: %s", FourCC));
  if (DdsLE32(H + 20) == 0)
    throw EDDSException("Invalid DDS file : dwPitchOrLinearSize is Null");
  const Int64 Height = Integer(DdsLE32(H + 12)), Width = Integer(DdsLE32(H + 16));
  // Values from 0x80000000 up turn negative here, and the range check below then rejects the mip
  // count.
  const Int64 MipCount = Integer(DdsLE32(H + 28));
  // Why: the header's sizes come from the file; they are checked before anything is allocated for them.
  try {
    CheckPictureSize(Width, Height, "DDS");
  } catch (const EInvalidGraphic& E) {
    // Rethrown so that a bad size reaches the caller as the same exception type as the other
    // header errors.
    throw EDDSException("Invalid DDS file : " + E.Message());
  }
  if (MipCount < 0 || MipCount > MaxMipLevels)
    throw EDDSException(::Format("Invalid DDS file : %d mip-map levels", MipCount));
  // The data read: the top level's linear size, times 2 (DXT1) or 4 (DXT3, DXT5) when the file has
  // mip levels, up to the end of the stream; it must hold every level.
  // Why: a file with less data than its levels need would be read, and uploaded, past its end.
  const Integer Block = Format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16;
  // For an 8 x 8 DXT1 picture with four levels, the linear size 32 doubles to 64, while the levels
  // need 32 + 8 + 8 + 8 = 56.
  Int64 Size = Int64(DdsLE32(H + 20));
  if (MipCount > 1)
    Size *= Format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 2 : 4;
  Size = std::min(Size, AStream->BytesLeft());
  Int64 Needed = 0;
  // A mip count of 0 still means one level, the top one.
  for (Int64 Level = 0, W = Width, Hh = Height; Level < std::max<Int64>(MipCount, 1); ++Level, W /= 2, Hh /= 2)
    Needed += LevelSize(W, Hh, Block);
  if (Size < Needed)
    throw EDDSException(::Format("Invalid DDS file : %d bytes of image data expected, %d present", Needed, Size));
  FData.resize(size_t(Size));
  AStream->ReadBuffer(FData.data(), Size);
  FInternalFormat = Format;
  FWidth = Integer(Width);
  FHeight = Integer(Height);
  FMipMapCount = Integer(MipCount);
  FComponents = Format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 3 : 4;
}

void TDDSImage32::LoadFromFile(const String& AFileName)
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, 0);
  if (Stream)
    LoadFromStream(Stream.get());
}

// Needs a current GL context. The pixel data is released at the end, so a second call uploads
// nothing and DecodeTopLevel has to run before this.
void TDDSImage32::UploadCompressed(Cardinal ATarget)
{
  if (FData.empty())
    return;
  Integer W = FWidth, H = FHeight;
  size_t Offset = 0;
  const Integer Levels = std::max(FMipMapCount, 1);
  for (Integer Level = 0; Level < Levels; ++Level) {
    // The shorter side reaches 0 first: 8 x 2 goes through 4 x 1, 2 x 1 and 1 x 1.
    W = std::max(W, 1);
    H = std::max(H, 1);
    const Int64 Size = LevelSize(W, H, BlockSize());
    // Why: a level that runs past the data would read past the block.
    if (Offset + size_t(Size) > FData.size())
      break;
    glCompressedTexImage2DARB(ATarget, Level, FInternalFormat, W, H, 0, GLsizei(Size), FData.data() + Offset);
    W /= 2;
    H /= 2;
    Offset += size_t(Size);
  }
  FreeData();
}

// The top level lies first in FData, so no offset is needed. AOutput must hold FWidth * FHeight *
// 4 bytes and stays untouched when there is no data.
void TDDSImage32::DecodeTopLevel(Byte* AOutput) const
{
  if (FData.empty())
    return;
  switch (FInternalFormat) {
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: DecodeDXT1(FData.data(), AOutput, FWidth, FHeight); break;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: DecodeDXT3(FData.data(), AOutput, FWidth, FHeight); break;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: DecodeDXT5(FData.data(), AOutput, FWidth, FHeight); break;
    default: break;
  }
}
