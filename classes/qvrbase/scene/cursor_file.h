// cursor_file.h - mouse cursor pictures: the reader of Windows cursor files (".cur", the icon
// directory with a hot spot in every entry) and the split of a picture with alpha into the mask and
// colour pictures a screen cursor is made of. Stateless.
#pragma once

#include "qvrbase/scene/graphics.h"

class TStream;

// The largest side of a cursor image.
inline constexpr Integer cMaxCursorSide = 256;

struct TCursorImage
{
  TBitmap Picture{0, 0, pf32bit};    // 32 bits, alpha from the entry's own alpha or its AND mask
  Integer SpotX = 0, SpotY = 0;
};

// The largest entry of a cursor file from the stream's position; raises EInvalidGraphic for a file
// that is not a cursor, a directory or image outside the bytes, an image above 256 x 256 or only
// PNG-compressed entries.
void ReadCursorFile(TStream* AStream, TCursorImage& AOut);

// From a 32-bit picture: the mask (each pixel grey 255 - alpha: white where transparent) and the
// colour picture (its red, green and blue), both 24 bits.
void CursorMaskAndColor(const TBitmap& APicture, TBitmap& AMask, TBitmap& AColor);
