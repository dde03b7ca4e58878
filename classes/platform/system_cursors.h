// system_cursors.h - the screen cursor table: cursors made from pictures and registered under a
// positive number, which a view window shows when its cursor (TCursor) is that number. The table
// keeps the pictures; each window back end makes its own cursor object from a picture on first use
// (SDL colour cursors in the engine, QCursor in the editor) and makes it again when the entry's
// generation changes. Main thread only.
#pragma once

#include <vector>

#include "platform/input.h"

struct TScreenCursorPicture
{
  Integer Width = 0, Height = 0;
  Integer SpotX = 0, SpotY = 0;
  // Rows from the top, Width x Height pixels each: the mask a grey per pixel (255 transparent,
  // 0 opaque) and the colour red, green, blue per pixel.
  std::vector<Byte> Mask;
  std::vector<Byte> Color;
  // Red, green, blue, alpha per pixel (alpha 255 - mask), rows from the top.
  std::vector<Byte> ToRGBA() const;
};

// Registers (or replaces) the cursor of that number; numbers of 0 and below are the built-in shapes
// and are ignored, as is a picture whose sizes do not match its bytes.
void RegisterScreenCursor(TCursor ANumber, TScreenCursorPicture APicture);
void RemoveScreenCursor(TCursor ANumber);
// The picture of a registered number, nullptr otherwise, and a number that changes with every
// registration or removal of that cursor (0 when none).
const TScreenCursorPicture* ScreenCursorPicture(TCursor ANumber);
Cardinal ScreenCursorGeneration(TCursor ANumber);
