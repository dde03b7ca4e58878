// graphics.h - the picture classes pictures are read into: BMP bitmaps, icons, JPEG images and the
// picture that holds one of them. Every reader is bounded: it checks its signature, its header
// against the bytes the stream still holds, and refuses absurd sizes with EInvalidGraphic.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/persistent.h"

class TStream;
class TBitmap;

// A Windows colour value: red in the low byte, then green and blue; negative values are system colours.
using TColor = Integer;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

struct TRect
{
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
  Integer Width() const { return Right - Left; }
  Integer Height() const { return Bottom - Top; }
};

class EInvalidGraphic : public Exception { public: using Exception::Exception; };

// The largest picture side and pixel count any reader accepts.
constexpr Integer MaxPictureSide = 16384;
constexpr Int64 MaxPicturePixels = Int64(64) * 1024 * 1024;
// Raises EInvalidGraphic naming AWhat when the size is not positive or too large.
void CheckPictureSize(Int64 AWidth, Int64 AHeight, const char* AWhat);
// What the first bytes of a picture say it is ("BMP", "JPEG", "ICO", "PNG", "DDS", "TGA?"), or empty.
String PictureSignatureName(const Byte* AData, Int64 ACount);

// Abstract graphic: a picture of some format that decodes into a bitmap.
class TGraphic : public TPersistent
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;
  bool Empty() const { return Width() <= 0 || Height() <= 0; }
  // Reads from the stream's position; raises EInvalidGraphic for malformed data.
  virtual void LoadFromStream(TStream* AStream) = 0;
  virtual void SaveToStream(TStream* AStream) const = 0;
  void LoadFromFile(const String& APath);   // native path
  void SaveToFile(const String& APath) const;
  // The decoded pixels (the bitmap itself for a TBitmap); nullptr while empty. Owned by the graphic.
  virtual const TBitmap* Pixels() const = 0;

  std::function<void(TGraphic* ASender)> OnChange;

protected:
  void Changed();
};

using TGraphicClass = TClass;

enum TPixelFormat { pf24bit, pf32bit };

// Pixels in memory top row first, each row Width x 3 (BGR) or Width x 4 (BGRA) bytes without padding.
class TBitmap : public TGraphic
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TBitmap() = default;
  TBitmap(Integer AWidth, Integer AHeight, TPixelFormat AFormat = pf24bit);

  Integer Width() const override { return FWidth; }
  Integer Height() const override { return FHeight; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat AFormat);      // converts the pixels; alpha 255 when widening
  void SetSize(Integer AWidth, Integer AHeight);  // contents cleared to zero
  Integer BytesPerPixel() const { return FPixelFormat == pf32bit ? 4 : 3; }
  Byte* ScanLine(Integer ARow) { return FData.data() + size_t(ARow) * size_t(FWidth) * size_t(BytesPerPixel()); }
  const Byte* ScanLine(Integer ARow) const { return FData.data() + size_t(ARow) * size_t(FWidth) * size_t(BytesPerPixel()); }
  // Pixel as a Windows colour (alpha not included); the caller keeps to the bounds.
  TColor GetPixel(Integer AX, Integer AY) const;
  void SetPixel(Integer AX, Integer AY, TColor AColor);
  // Paints AColor over the 4-connected area of the exact colour of pixel (AX, AY); nothing outside
  // the bitmap or when the area already has AColor. Works from an explicit stack, so any area size
  // is safe.
  void FloodFill(Integer AX, Integer AY, TColor AColor);

  void Assign(const TPersistent* ASource) override;   // a graphic (its pixels) or nil
  // BMP: 1, 4, 8 (palette, optionally RLE-free), 24 and 32 bits, bottom-up or top-down.
  void LoadFromStream(TStream* AStream) override;
  // BMP with file header, 24 or 32 bits, bottom-up.
  void SaveToStream(TStream* AStream) const override;
  const TBitmap* Pixels() const override { return Empty() ? nullptr : this; }
  // Draws ASource scaled to this bitmap's size (nearest pixel); alpha of 32-bit sources is copied
  // when this bitmap has 32 bits.
  void StretchDraw(const TGraphic& ASource);

private:
  Integer FWidth = 0;
  Integer FHeight = 0;
  TPixelFormat FPixelFormat = pf24bit;
  std::vector<Byte> FData;
};

// Reads a BITMAPINFOHEADER-described DIB (header at the stream's position) into ABitmap; used by
// the BMP and icon readers. AAvailable: the bytes of the DIB; AIconForm: the height holds the image
// and its mask; APixelPosition: where the pixels start in the stream (-1: right after the palette).
void ReadDIB(TStream* AStream, Int64 AAvailable, TBitmap& ABitmap, bool AIconForm, const char* AWhat,
             Int64 APixelPosition = -1);
// The picture of an icon or cursor file held whole in AData (its 6-byte header checked by the
// caller): the largest image of its directory that is not PNG-compressed, among equal sizes the one
// of most bits when AByDepth (icons; a cursor keeps its hot spot in those bytes). AEntry points at
// the chosen 16-byte directory entry. AKind names the images in the refusal ("icon", "cursor").
void ReadDirectoryPicture(const Byte* AData, Int64 ASize, bool AByDepth, const char* AWhat, const char* AKind,
                          TBitmap& APicture, const Byte*& AEntry);

// Icons (.ico): the largest image of the file; PNG-compressed entries are refused.
class TIcon : public TGraphic
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer Width() const override { return FBitmap.Width(); }
  Integer Height() const override { return FBitmap.Height(); }
  void Assign(const TPersistent* ASource) override;
  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) const override;   // the file as read, or one 32-bit image
  const TBitmap* Pixels() const override { return FBitmap.Pixels(); }

private:
  TBitmap FBitmap;      // 32 bits
  String FOriginal;     // the bytes read
};

// JPEG through libjpeg; decoded to 24 bits on load, encoded again when saved after an assignment.
class TJPEGImage : public TGraphic
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer Width() const override { return FBitmap.Width(); }
  Integer Height() const override { return FBitmap.Height(); }
  void Assign(const TPersistent* ASource) override;
  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) const override;
  const TBitmap* Pixels() const override { return FBitmap.Pixels(); }
  Integer CompressionQuality() const { return FQuality; }
  void SetCompressionQuality(Integer AValue) { FQuality = AValue; }

private:
  TBitmap FBitmap;
  String FOriginal;
  Integer FQuality = 90;
};

// Holds one graphic (owned) and reports its changes.
class TPicture : public TPersistent
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return FGraphic.get(); }
  // Keeps a copy of AGraphic (nullptr clears), then reports the change.
  void SetGraphic(const TGraphic* AGraphic);
  TBitmap* Bitmap();   // the graphic as a bitmap: replaces another kind of graphic by an empty bitmap
  Integer Width() const { return FGraphic ? FGraphic->Width() : 0; }
  Integer Height() const { return FGraphic ? FGraphic->Height() : 0; }
  void Assign(const TPersistent* ASource) override;   // a picture, a graphic or nil

  // Native paths; the format by the extension from the picture's own format list. Loading an
  // unknown extension raises EInvalidGraphic "Unknown picture file extension (.x)".
  void LoadFromFile(const String& APath);
  void SaveToFile(const String& APath) const;

  std::function<void(TPersistent* ASender)> OnChange;

  // The picture's own list of formats (the graphic-format registry mirrors its registrations here).
  static void RegisterFileFormat(const String& AExtension, const String& ADescription, TGraphicClass AClass);
  static void UnregisterGraphicClass(TGraphicClass AClass);
  static TGraphicClass GraphicClassForExtension(const String& AExtension);   // without the dot; ASCII case

private:
  void GraphicChanged(TGraphic* ASender);
  std::unique_ptr<TGraphic> FGraphic;
};
