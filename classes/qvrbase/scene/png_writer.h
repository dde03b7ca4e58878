// png_writer.h - writes an engine pixel buffer as an 8-bit RGBA PNG file.
#pragma once

#include <functional>

#include "rtl/types.h"

class TQVRBitmap32;

// The buffer's rows go top first. Raises Exception "<path>: no such folder <folder>", "<path>:
// cannot create the file (<reason>)" or "<path>: cannot write the PNG file".
void WriteBitmapPng(const String& APath, const TQVRBitmap32& ABitmap);
// AWidth x AHeight pixels; ARow (0 is the top row) gives AWidth RGBA pixels. Raises as above.
void WriteRowsPng(const String& APath, Integer AWidth, Integer AHeight, const std::function<const Byte*(Integer ARow)>& ARow);
