// tga_image.h - Truevision Targa pictures (24 and 32 bits, uncompressed or run-length encoded),
// read into and written from a bitmap, and their entry in the picture-format registry.
// Main thread.
#pragma once

#include "qvrbase/scene/graphics.h"

// A Targa file the reader refuses. An EInvalidGraphic, so that picture loading names the file.
class ETGAException : public EInvalidGraphic { public: using EInvalidGraphic::EInvalidGraphic; };

class TTGAImage : public TBitmap
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Image types 0 (no image: 0 x 0), 2 (raw) and 10 (run-length), 24 or 32 bits, rows bottom-up
  // or top-down by bit 5 of the descriptor. Raises ETGAException for a colour map, another depth
  // or type, a size CheckPictureSize refuses, pixel data cut short or a run past the image.
  void LoadFromStream(TStream* AStream) override;
  // Image type 2, rows bottom-up, the bitmap's depth.
  void SaveToStream(TStream* AStream) const override;
};

// Decode run-length packets of ADest.size() / pixel-size pixels from ASource. Return the source
// bytes consumed; raise ETGAException when a packet runs past the image or the source ends first.
Int64 UnpackTGARLE24(const Byte* ASource, Int64 ASourceSize, Byte* ADest, Int64 ADestSize);
Int64 UnpackTGARLE32(const Byte* ASource, Int64 ASourceSize, Byte* ADest, Int64 ADestSize);

// Enters TTGAImage for "tga" ("Targa") in the picture-format registry, once.
void RegisterTGAImage();
