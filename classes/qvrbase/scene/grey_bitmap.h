// grey_bitmap.h - grey pictures of heights: the 24-bit Windows bitmap a height map goes out as (the
// 14-byte file header and 40-byte info header, rows bottom-up, each padded to 4 bytes, every pixel
// (d, d, d)), and the reader that takes a picture back as one grey level a pixel, its red
// component, refusing a picture larger than the caller can use before any pixel is decoded.
#pragma once

#include <functional>
#include <vector>

#include "rtl/types.h"

class TStream;

// One level a pixel, row 0 the picture's top row.
struct TGreyPicture
{
  Integer Width = 0, Height = 0;
  std::vector<Byte> Levels;   // Levels[row * Width + column]

  TGreyPicture() = default;
  TGreyPicture(Integer AWidth, Integer AHeight)
      : Width(AWidth), Height(AHeight), Levels(size_t(AWidth) * size_t(AHeight), 0) {}
  Byte Level(Integer AColumn, Integer ARow) const { return Levels[size_t(ARow) * size_t(Width) + size_t(AColumn)]; }
};

// The bytes a 24-bit bitmap of AWidth x AHeight takes, headers included.
Int64 GreyBitmapSize(Integer AWidth, Integer AHeight);
void WriteGreyBitmap(TStream* AStream, const TGreyPicture& APicture);
// The two headers of that bitmap, for a writer that makes its rows itself: then Height rows of
// GreyRowBytes(Width) bytes, the bottom row first, each pixel (d, d, d) and the padding zero.
void WriteGreyBitmapHeaders(TStream* AStream, Integer AWidth, Integer AHeight);
Int64 GreyRowBytes(Integer AWidth);
// Writes the bitmap through ReplaceFileContents (engine name); raises EFCreateError when it cannot.
void SaveGreyBitmap(const String& AFileName, const TGreyPicture& APicture);
// The same with the bytes AWrite writes.
void SaveGreyBitmap(const String& AFileName, const std::function<void(TStream* AStream)>& AWrite);

// A Windows bitmap (any depth the bitmap reader takes) from the stream's position. Raises
// EInvalidGraphic for a malformed picture, and for one wider or higher than AMaxSide pixels before
// its pixels are read.
TGreyPicture ReadGreyBitmap(TStream* AStream, Integer AMaxSide);
// A picture file of any registered format, through the engine file system: a bitmap through
// ReadGreyBitmap, another format through its own reader and then checked against AMaxSide. Raises
// EInvalidGraphic naming the file for one it cannot take or that does not exist.
TGreyPicture LoadGreyPicture(const String& AFileName, Integer AMaxSide);
