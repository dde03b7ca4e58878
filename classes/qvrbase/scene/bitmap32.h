// bitmap32.h - the engine's RGBA pixel buffer, rows stored bottom row first as OpenGL expects, with
// the colour corrections textures apply, the normal-map conversion and the GL upload and read-back.
// The GL operations need the thread of the current context.
#pragma once

#include <vector>

#include "qvrbase/scene/graphics.h"
#include "rtl/persistent.h"

// Minification and magnification filters of textures (the upload only asks which kind a filter is).
enum TQVRMinFilter
{
  miNearest, miLinear, miNearestMipmapNearest, miLinearMipmapNearest, miNearestMipmapLinear, miLinearMipmapLinear
};
enum TQVRMagFilter { maNearest, maLinear };

class TQVRBitmap32 : public TPersistent
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRBitmap32() = default;

  // Another TQVRBitmap32, a graphic (converted, see the source) or nil (empties).
  void Assign(const TPersistent* ASource) override;

  Integer Width() const { return FWidth; }
  void SetWidth(Integer AWidth);     // rounded up to a multiple of 4; contents not kept as pixels
  Integer Height() const { return FHeight; }
  void SetHeight(Integer AHeight);
  Integer DataSize() const { return Integer(FData.size()); }
  Byte* Data() { return FData.empty() ? nullptr : FData.data(); }
  const Byte* Data() const { return FData.empty() ? nullptr : FData.data(); }
  Byte* ScanLine(Integer ARow) { return FData.data() + size_t(ARow) * size_t(FWidth) * 4; }
  const Byte* ScanLine(Integer ARow) const { return FData.data() + size_t(ARow) * size_t(FWidth) * 4; }
  bool IsEmpty() const { return FWidth == 0 || FHeight == 0; }
  bool VerticalFlip() const { return FVerticalFlip; }
  void SetVerticalFlip(bool AValue) { FVerticalFlip = AValue; }

  // A 32-bit bitmap of the same size (ABitmap, or a new one the caller owns), top row first, BGRA.
  TBitmap* ToBitmap(TBitmap* ABitmap = nullptr) const;
  // Width: the rectangle's width rounded down to a multiple of 4; reads from (0, 0) of the read buffer.
  void ReadFromFrameBuffer(const TRect& ARect);

  void SetAlphaFromIntensity();
  void SetAlphaFromSqrtIntensity();
  void SetAlphaTransparentForColor(TColor AColor);
  void SetAlphaTransparentForRGBA(Cardinal ARGBA);   // low three bytes red, green, blue
  void SetAlphaToValue(Byte AValue);
  void InvertAlpha();
  void BrightnessCorrect(Single AFactor);
  void GammaCorrect(Single AGamma);
  // The green channel as a height field; wrapping uses modulo, so any size wraps correctly.
  void ConvertToNormalMap(bool AWrapHorizontally, bool AWrapVertically, Single AScale);

  void UploadAsTexture(Cardinal ATarget, TQVRMinFilter AMinFilter, Cardinal AInternalFormat);
  void UploadAsTextureSized(Cardinal ATarget, TQVRMinFilter AMinFilter, Integer& AWidth, Integer& AHeight,
                            Cardinal AInternalFormat);

private:
  void Resize();
  void AssignFromBitmap(const TBitmap& ABitmap);

  std::vector<Byte> FData;
  Integer FWidth = 0;
  Integer FHeight = 0;
  bool FVerticalFlip = false;
};

// Row converters: blue, green, red (alpha) in; red, green, blue, alpha out.
void Bgr24RowToRgba(const Byte* ASource, Byte* ADest, Integer APixelCount);
void Bgra32RowToRgba(const Byte* ASource, Byte* ADest, Integer APixelCount);
