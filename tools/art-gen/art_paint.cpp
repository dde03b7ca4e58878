// art_paint.cpp - noise, ramps and the canvas of the sample art.
#include "tools/art-gen/art_paint.h"

#include <algorithm>
#include <cmath>

#include "rtl/streams.h"

// Mixes float colours, reads them off ramps, makes repeating noise and paints into a canvas that
// can be turned into bytes. Ramps, Blend and Shrunk rest on ArtMix and ArtScale, while Fractal
// sums calls of Octave into a value that can drive a ramp or a colour factor. Channels may leave
// 0..1 while painting, because only ArtByte clamps them, on the way out through ToBitmap, Jpeg or
// Rgba.
TArtRGB ArtMix(const TArtRGB& A, const TArtRGB& B, Single AT)
{
  return {A.R + (B.R - A.R) * AT, A.G + (B.G - A.G) * AT, A.B + (B.B - A.B) * AT};
}

TArtRGB ArtScale(const TArtRGB& A, Single AFactor) { return {A.R * AFactor, A.G * AFactor, A.B * AFactor}; }

// The edges must differ, since their distance is the divisor. The cubic is flat at both ends: a
// quarter of the way gives 0.0625 * 2.5 = 0.15625, halfway gives 0.5.
Single ArtSmooth(Single AEdge0, Single AEdge1, Single AX)
{
  const Single T = std::clamp((AX - AEdge0) / (AEdge1 - AEdge0), 0.0f, 1.0f);
  return T * T * (3 - 2 * T);
}

// Needs at least one stop, in rising order, because the first stop at or above AT ends the search.
// With stops at 0.2 and 0.6, AT = 0.3 mixes a quarter of the second colour into the first; outside
// the stops the end colours hold.
TArtRGB TArtRamp::At(Single AT) const
{
  if (AT <= FStops.front().At)
    return FStops.front().Color;
  for (size_t I = 1; I < FStops.size(); ++I)
    if (AT <= FStops[I].At) {
      const TStop& A = FStops[I - 1];
      const TStop& B = FStops[I];
      return ArtMix(A.Color, B.Color, (AT - A.At) / std::max(B.At - A.At, 1e-6f));
    }
  return FStops.back().Color;
}

Single TArtNoise::Octave(Single AX, Single AY, Single APeriod, Integer ACells, Integer AShift) const
{
  // Pixels become lattice units: with a period of 64 and 16 cells, AX = 10 gives U = 2.5, so cell
  // 2 and DX = 0.5.
  const Single U = AX * Single(ACells) / APeriod, V = AY * Single(ACells) / APeriod;
  const Single FU = std::floor(U), FV = std::floor(V);
  const Single DX = U - FU, DY = V - FV;
  // The remainder of a negative number is negative in C++, so ACells is added and the remainder
  // taken again: -1 of 8 cells becomes 7.
  const auto Wrap = [ACells](Integer A) { return ((A % ACells) + ACells) % ACells; };
  const Integer I0 = Wrap(Integer(FU)), J0 = Wrap(Integer(FV));
  const Integer I1 = Wrap(I0 + 1), J1 = Wrap(J0 + 1);
  // Why: the shift moves whole lattice rows and columns, so the field still repeats every ACells.
  const Integer SI = AShift * 37, SJ = AShift * 101;
  const Single G00 = FNoise.GradientDot(I0 + SI, J0 + SJ, DX, DY);
  const Single G10 = FNoise.GradientDot(I1 + SI, J0 + SJ, DX - 1, DY);
  const Single G01 = FNoise.GradientDot(I0 + SI, J1 + SJ, DX, DY - 1);
  const Single G11 = FNoise.GradientDot(I1 + SI, J1 + SJ, DX - 1, DY - 1);
  const Single SU = NoiseFade(DX), SV = NoiseFade(DY);
  const Single A = G00 + (G10 - G00) * SU, B = G01 + (G11 - G01) * SU;
  return A + (B - A) * SV;
}

Single TArtNoise::Fractal(Single AX, Single AY, Single APeriod, Integer ACells, Integer AOctaves, Single APersistence,
                          Integer AShift) const
{
  Single Sum = 0, Weight = 1, Total = 0;
  Integer Cells = ACells;
  // Doubling a whole number of cells keeps every octave repeating over the same APeriod. Each
  // octave also gets its own shift, so the layers don't line up.
  for (Integer O = 0; O < AOctaves; ++O) {
    Sum += Octave(AX, AY, APeriod, Cells, AShift + O) * Weight;
    Total += Weight;
    Weight *= APersistence;
    Cells *= 2;
  }
  // Dividing by the summed weights keeps the range the same for any number of octaves, which must
  // be at least 1 or this divides zero by zero. Rare extremes are cut off by the clamp.
  return std::clamp(0.5f + 0.9f * Sum / Total, 0.0f, 1.0f);
}

TArtCanvas::TArtCanvas(Integer AWidth, Integer AHeight, const TArtRGB& AFill)
  : FWidth(AWidth), FHeight(AHeight), FPixels(size_t(AWidth) * size_t(AHeight), AFill),
    FDepth(size_t(AWidth) * size_t(AHeight), 1e30f)
{
}

// The bounds test here is what clips Fill and Draw, which pass on coordinates unchecked. Get has
// no such test, so its callers must stay inside.
void TArtCanvas::Set(Integer AX, Integer AY, const TArtRGB& AColor)
{
  if (AX >= 0 && AY >= 0 && AX < FWidth && AY < FHeight)
    FPixels[size_t(AY) * size_t(FWidth) + size_t(AX)] = AColor;
}

void TArtCanvas::Blend(Integer AX, Integer AY, const TArtRGB& AColor, Single AAlpha)
{
  if (AX >= 0 && AY >= 0 && AX < FWidth && AY < FHeight) {
    TArtRGB& P = FPixels[size_t(AY) * size_t(FWidth) + size_t(AX)];
    P = ArtMix(P, AColor, std::clamp(AAlpha, 0.0f, 1.0f));
  }
}

void TArtCanvas::Fill(Integer AX, Integer AY, Integer AW, Integer AH, const TArtRGB& AColor)
{
  for (Integer Y = AY; Y < AY + AH; ++Y)
    for (Integer X = AX; X < AX + AW; ++X)
      Set(X, Y, AColor);
}

void TArtCanvas::Draw(const TArtCanvas& ASource, Integer AX, Integer AY)
{
  for (Integer Y = 0; Y < ASource.Height(); ++Y)
    for (Integer X = 0; X < ASource.Width(); ++X)
      Set(AX + X, AY + Y, ASource.Get(X, Y));
}

TArtCanvas TArtCanvas::Shrunk(Integer AScale) const
{
  // Whole division drops leftover columns and rows at the right and bottom: 130 pixels at a scale
  // of 4 give 32, and the last 2 are not read.
  TArtCanvas Out(FWidth / AScale, FHeight / AScale);
  const Single Area = Single(AScale * AScale);
  for (Integer Y = 0; Y < Out.Height(); ++Y)
    for (Integer X = 0; X < Out.Width(); ++X) {
      TArtRGB Sum;
      for (Integer DY = 0; DY < AScale; ++DY)
        for (Integer DX = 0; DX < AScale; ++DX) {
          const TArtRGB& P = Get(X * AScale + DX, Y * AScale + DY);
          Sum = {Sum.R + P.R, Sum.G + P.G, Sum.B + P.B};
        }
      Out.Set(X, Y, ArtScale(Sum, 1 / Area));
    }
  return Out;
}

namespace {

Byte ArtByte(Single AValue) { return Byte(std::lround(std::clamp(AValue, 0.0f, 1.0f) * 255)); }

}  // namespace

void TArtCanvas::ToBitmap(TBitmap& ABitmap) const
{
  ABitmap.SetSize(FWidth, FHeight);
  for (Integer Y = 0; Y < FHeight; ++Y)
    for (Integer X = 0; X < FWidth; ++X) {
      const TArtRGB& P = Get(X, Y);
      // Red goes in the lowest byte, so pure red is 0x0000FF and pure blue 0xFF0000.
      ABitmap.SetPixel(X, Y, ArtByte(P.R) | (ArtByte(P.G) << 8) | (ArtByte(P.B) << 16));
    }
}

String TArtCanvas::Jpeg(Integer AQuality) const
{
  TBitmap Bitmap;
  ToBitmap(Bitmap);
  TJPEGImage Image;
  Image.SetCompressionQuality(AQuality);
  Image.Assign(&Bitmap);
  // The string stream serves as a byte buffer; the result is binary and may hold zero bytes.
  TStringStream Stream("");
  Image.SaveToStream(&Stream);
  return Stream.DataString();
}

std::vector<Byte> TArtCanvas::Rgba() const
{
  std::vector<Byte> Out;
  Out.reserve(FPixels.size() * 4);
  for (const TArtRGB& P : FPixels)
    for (const Byte B : {ArtByte(P.R), ArtByte(P.G), ArtByte(P.B), Byte(255)})
      Out.push_back(B);
  return Out;
}
