// art_paint.h - the painter's tools of the sample art: fractal gradient noise that tiles over a
// period, colour ramps, and a small pixel canvas that converts to the engine's bitmaps.
#pragma once

#include <initializer_list>
#include <vector>

#include "qvrbase/core/perlin_noise.h"
#include "qvrbase/scene/graphics.h"

struct TArtRGB
{
  Single R = 0, G = 0, B = 0;
};

TArtRGB ArtMix(const TArtRGB& A, const TArtRGB& B, Single AT);
TArtRGB ArtScale(const TArtRGB& A, Single AFactor);
// The smooth step of AX from AEdge0 to AEdge1 (0 below, 1 above).
Single ArtSmooth(Single AEdge0, Single AEdge1, Single AX);

// Colours at rising positions 0..1, mixed linearly between them.
class TArtRamp
{
public:
  struct TStop
  {
    Single At;
    TArtRGB Color;
  };
  TArtRamp(std::initializer_list<TStop> AStops) : FStops(AStops) {}
  TArtRGB At(Single AT) const;

private:
  std::vector<TStop> FStops;
};

// Gradient noise from the engine's seeded gradient table, made to repeat: a field of ACells lattice
// cells across APeriod pixels repeats every APeriod pixels on both axes.
class TArtNoise
{
public:
  explicit TArtNoise(Integer ASeed) : FNoise(ASeed) {}
  // One octave, about -0.7..0.7; AShift moves the lattice to give another field of the same period.
  Single Octave(Single AX, Single AY, Single APeriod, Integer ACells, Integer AShift = 0) const;
  // AOctaves octaves, each of twice the cells and APersistence the weight of the one before,
  // mapped to about 0..1 (0.5 on average).
  Single Fractal(Single AX, Single AY, Single APeriod, Integer ACells, Integer AOctaves, Single APersistence = 0.5f,
                 Integer AShift = 0) const;

private:
  TQVRPerlin3DNoise FNoise;
};

// RGB pixels with a depth, row 0 on top; the contact sheet and textures paint into one.
class TArtCanvas
{
public:
  TArtCanvas(Integer AWidth, Integer AHeight, const TArtRGB& AFill = {});
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  const TArtRGB& Get(Integer AX, Integer AY) const { return FPixels[size_t(AY) * size_t(FWidth) + size_t(AX)]; }
  void Set(Integer AX, Integer AY, const TArtRGB& AColor);   // ignored outside
  // Blends AColor over the pixel by AAlpha (0..1); ignored outside.
  void Blend(Integer AX, Integer AY, const TArtRGB& AColor, Single AAlpha);
  Single& Depth(Integer AX, Integer AY) { return FDepth[size_t(AY) * size_t(FWidth) + size_t(AX)]; }
  void Fill(Integer AX, Integer AY, Integer AW, Integer AH, const TArtRGB& AColor);
  // Copies ASource with its top left corner at (AX, AY), clipped.
  void Draw(const TArtCanvas& ASource, Integer AX, Integer AY);
  // AScale times smaller, averaging each AScale x AScale square.
  TArtCanvas Shrunk(Integer AScale) const;
  void ToBitmap(TBitmap& ABitmap) const;
  // The picture as a JPEG file of AQuality (1..100).
  String Jpeg(Integer AQuality) const;
  // 8-bit RGBA rows, top first, for the PNG writer.
  std::vector<Byte> Rgba() const;

private:
  Integer FWidth, FHeight;
  std::vector<TArtRGB> FPixels;
  std::vector<Single> FDepth;
};

// One generated file: its name below the data folder ('/' between folders) and its bytes.
struct TArtFile
{
  String Name;
  String Bytes;
};
