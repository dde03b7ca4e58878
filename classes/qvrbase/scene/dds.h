// dds.h - the DDS reader: S3TC-compressed images (DXT1, DXT3, DXT5) with their mip levels, handed to
// OpenGL as they are or decoded to 32-bit pixels. Main thread; the upload needs the current context.
#pragma once

#include <array>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

class TStream;

class EDDSException : public Exception { public: using Exception::Exception; };

// The extension without its dot is "DDS" in any letter case.
bool IsDDSFileName(const String& AFileName);

class TDDSImage32
{
public:
  static constexpr Integer HeaderSize = 128;
  static constexpr Integer MaxMipLevels = 32;

  TDDSImage32() = default;

  // Opens the file through the engine file system; a file that cannot be opened reads nothing.
  void LoadFromFile(const String& AFileName);
  // Reads the header and the top level's linear size of data (twice that for DXT1 with mip levels,
  // four times for DXT3 and DXT5), stopping at the end of the stream. Raises EDDSException for a
  // foreign or unsupported header, and for data shorter than its levels need (each level's size
  // comes from its width, height and block size). Nothing for nullptr.
  void LoadFromStream(TStream* AStream);
  void FreeData();
  // Uploads every level with glCompressedTexImage2DARB, then frees the data. Nothing without data.
  void UploadCompressed(Cardinal ATarget);

  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  Integer Components() const { return FComponents; }
  Cardinal InternalFormat() const { return FInternalFormat; }
  Integer MipMapCount() const { return FMipMapCount; }
  const Byte* Data() const { return FData.empty() ? nullptr : FData.data(); }
  Integer DataSize() const { return Integer(FData.size()); }
  bool HasData() const { return !FData.empty(); }
  const std::array<Byte, HeaderSize>& Header() const { return FHeader; }
  Integer BlockSize() const { return FInternalFormat == 0x83F1 ? 8 : 16; }
  // Bytes of one level of a AWidth x AHeight image (sides of 0 count as 1).
  static Int64 LevelSize(Int64 AWidth, Int64 AHeight, Integer ABlockSize);
  // Decodes the top level by the format into AWidth x AHeight BGRA pixels; nothing without data.
  void DecodeTopLevel(Byte* AOutput) const;

private:
  std::array<Byte, HeaderSize> FHeader{};
  Integer FHeight = 0;
  Integer FWidth = 0;
  Integer FComponents = 0;
  Cardinal FInternalFormat = 0;
  Integer FMipMapCount = 0;
  std::vector<Byte> FData;
};

// Blue (low 5 bits), green (middle 6), red (high 5), unexpanded.
void DecodeRGB565(Word AColor, Byte& ABlue, Byte& AGreen, Byte& ARed);
// Each writes AWidth x AHeight pixels (blue, green, red, alpha) into AOutput; ASource holds at least
// ((AWidth + 3) div 4) x ((AHeight + 3) div 4) blocks. Nothing when either is nullptr.
void DecodeDXT1(const Byte* ASource, Byte* AOutput, Integer AWidth, Integer AHeight);
void DecodeDXT3(const Byte* ASource, Byte* AOutput, Integer AWidth, Integer AHeight);
void DecodeDXT5(const Byte* ASource, Byte* AOutput, Integer AWidth, Integer AHeight);
