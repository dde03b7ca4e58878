// bitmap32.cpp - conversions, corrections and GL transfers of the RGBA pixel buffer.
#include "qvrbase/scene/bitmap32.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "qvrbase/scene/opengl.h"
#include "rtl/numbers.h"

namespace {

// Fills a buffer of four bytes per pixel, in the order R, G, B, A, from bitmaps, graphics or the
// frame buffer, corrects it in place and hands it on as a bitmap or a GL texture. Rows are
// normally kept bottom first, as GL expects, so exchanges with top-first bitmaps reverse them.
// Sources are brought to a width divisible by four on the way in. Changing the size clears the
// pixels, so size comes before content. Reading the frame buffer and uploading need a current GL
// context.
std::array<Byte, 256> Bitmap32Table(auto AFunction)
{
  std::array<Byte, 256> T{};
  for (int I = 0; I < 256; ++I)
    T[I] = Byte(std::clamp<Int64>(AFunction(I), 0, 255));
  return T;
}

void Bitmap32ApplyRGBTable(std::vector<Byte>& AData, const std::array<Byte, 256>& ATable)
{
  // Alpha is left alone. The bound I + 3 also covers empty data.
  for (size_t I = 0; I + 3 < AData.size(); I += 4) {
    AData[I] = ATable[AData[I]];
    AData[I + 1] = ATable[AData[I + 1]];
    AData[I + 2] = ATable[AData[I + 2]];
  }
}

Integer Bitmap32PowerOfTwoAtLeast(Integer AValue)
{
  Integer R = 1;
  // Gives 300 as 512 and 256 as 256; zero gives 1. The limit stops the shift before it would
  // overflow a signed integer.
  while (R < AValue && R < (1 << 30))
    R <<= 1;
  return R;
}

bool Bitmap32IsFloatFormat(Cardinal AFormat)
{
  return AFormat == 0x8814 || AFormat == 0x881A || AFormat == 0x888A || AFormat == 0x888B;
}

}  // namespace

void Bgr24RowToRgba(const Byte* ASource, Byte* ADest, Integer APixelCount)
{
  for (Integer I = 0; I < APixelCount; ++I, ASource += 3, ADest += 4) {
    ADest[0] = ASource[2];
    ADest[1] = ASource[1];
    ADest[2] = ASource[0];
    ADest[3] = 255;
  }
}

void Bgra32RowToRgba(const Byte* ASource, Byte* ADest, Integer APixelCount)
{
  for (Integer I = 0; I < APixelCount; ++I, ASource += 4, ADest += 4) {
    ADest[0] = ASource[2];
    ADest[1] = ASource[1];
    ADest[2] = ASource[0];
    ADest[3] = ASource[3];
  }
}

const TMetaClass& TQVRBitmap32::StaticClass()
{
  static const TMetaClass M("TQVRBitmap32", &TPersistent::StaticClass(), FactoryOf<TQVRBitmap32>());
  return M;
}

void TQVRBitmap32::Resize()
{
  // All pixels become transparent black, and the old content is lost. The factors are widened
  // first so that the product is not computed in Integer.
  FData.assign(size_t(FWidth) * size_t(FHeight) * 4, 0);
}

void TQVRBitmap32::SetWidth(Integer AWidth)
{
  AWidth = std::max(0, AWidth);
  // Rounds up: 5 has remainder 1, so 3 is added to give 8. The comparison below uses the rounded
  // value, so asking for 5 when the width is already 8 keeps the pixels.
  if (AWidth % 4)
    AWidth += 4 - AWidth % 4;
  if (AWidth != FWidth) {
    FWidth = AWidth;
    Resize();
  }
}

void TQVRBitmap32::SetHeight(Integer AHeight)
{
  AHeight = std::max(0, AHeight);
  if (AHeight != FHeight) {
    FHeight = AHeight;
    Resize();
  }
}

void TQVRBitmap32::AssignFromBitmap(const TBitmap& ABitmap)
{
  // The width is taken as it is, without SetWidth's rounding, so callers must pass a bitmap whose
  // width is divisible by four.
  FWidth = ABitmap.Width();
  FHeight = ABitmap.Height();
  Resize();
  const bool Wide = ABitmap.PixelFormat() == pf32bit;
  for (Integer Y = 0; Y < FHeight; ++Y) {
    // With height 4 and no flip, source row 0 lands in buffer row 3. With the flip, source row 3
    // lands there, so the source order is kept.
    const Byte* Source = ABitmap.ScanLine(FVerticalFlip ? FHeight - 1 - Y : Y);
    Byte* Dest = ScanLine(FHeight - 1 - Y);
    if (Wide)
      Bgra32RowToRgba(Source, Dest, FWidth);
    else
      Bgr24RowToRgba(Source, Dest, FWidth);
  }
}

void TQVRBitmap32::Assign(const TPersistent* ASource)
{
  if (!ASource) {
    FWidth = FHeight = 0;
    FData.clear();
    // Clearing alone would keep the memory reserved.
    FData.shrink_to_fit();
    return;
  }
  if (auto* Other = dynamic_cast<const TQVRBitmap32*>(ASource)) {
    // Size and pixels are copied; FVerticalFlip keeps its own setting.
    if (Other != this) {
      FWidth = Other->FWidth;
      FHeight = Other->FHeight;
      FData = Other->FData;
    }
    return;
  }
  if (auto* Bitmap = dynamic_cast<const TBitmap*>(ASource); Bitmap && Bitmap->Width() % 4 == 0) {
    AssignFromBitmap(*Bitmap);
    return;
  }
  if (auto* Graphic = dynamic_cast<const TGraphic*>(ASource)) {
    if (Graphic->Empty()) {
      Assign(nullptr);
      return;
    }
    // Rounds up to the next multiple of four, so a width of 10 becomes 12 and the picture is
    // stretched to fill it. The temporary has 24 bits per pixel, so alpha comes out as 255.
    const Integer W = Graphic->Width() % 4 ? (Graphic->Width() / 4) * 4 + 4 : Graphic->Width();
    TBitmap Temporary(W, Graphic->Height(), pf24bit);
    Temporary.StretchDraw(*Graphic);
    AssignFromBitmap(Temporary);
    return;
  }
  TPersistent::Assign(ASource);
}

TBitmap* TQVRBitmap32::ToBitmap(TBitmap* ABitmap) const
{
  // Holds a bitmap made here so that it is freed if a later step throws. The release at the end
  // passes it to the caller, who then owns it; a bitmap the caller supplied is only filled.
  std::unique_ptr<TBitmap> Created;
  if (!ABitmap) {
    Created = std::make_unique<TBitmap>();
    ABitmap = Created.get();
  }
  ABitmap->SetPixelFormat(pf32bit);
  ABitmap->SetSize(FWidth, FHeight);
  for (Integer Y = 0; Y < FHeight; ++Y) {
    const Byte* S = ScanLine(FHeight - 1 - Y);
    Byte* D = ABitmap->ScanLine(Y);
    for (Integer X = 0; X < FWidth; ++X, S += 4, D += 4) {
      D[0] = S[2];
      D[1] = S[1];
      D[2] = S[0];
      D[3] = S[3];
    }
  }
  Created.release();
  return ABitmap;
}

void TQVRBitmap32::ReadFromFrameBuffer(const TRect& ARect)
{
  // Rounds down, unlike SetWidth, so no more pixels are read than the rectangle is wide: 10
  // becomes 8. Rows are then multiples of 16 bytes, and no GL pack alignment adds padding.
  FWidth = std::max(0, ARect.Width()) / 4 * 4;
  FHeight = std::max(0, ARect.Height());
  Resize();
  if (!FData.empty())
    glReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, FData.data());
}

void TQVRBitmap32::SetAlphaFromIntensity()
{
  // The sum is formed as int, so it does not wrap at 255; 10, 20 and 40 give 23.
  for (size_t I = 0; I < FData.size(); I += 4)
    FData[I + 3] = Byte((FData[I] + FData[I + 1] + FData[I + 2]) / 3);
}

void TQVRBitmap32::SetAlphaFromSqrtIntensity()
{
  // The table is indexed by the mean of the three colours: a mean of 64 gives 128, so dark pixels
  // stay more opaque than with the plain mean.
  const auto Table = Bitmap32Table([](int I) { return Round(std::sqrt(I / 255.0) * 255); });
  for (size_t I = 0; I < FData.size(); I += 4)
    FData[I + 3] = Table[(FData[I] + FData[I + 1] + FData[I + 2]) / 3];
}

void TQVRBitmap32::SetAlphaTransparentForColor(TColor AColor)
{
  SetAlphaTransparentForRGBA(Cardinal(AColor) & 0xFFFFFF);
}

void TQVRBitmap32::SetAlphaTransparentForRGBA(Cardinal ARGBA)
{
  const Byte R = Byte(ARGBA), G = Byte(ARGBA >> 8), B = Byte(ARGBA >> 16);
  // The match must be exact. Every other pixel becomes fully opaque, so earlier alpha values are
  // lost.
  for (size_t I = 0; I < FData.size(); I += 4)
    FData[I + 3] = FData[I] == R && FData[I + 1] == G && FData[I + 2] == B ? 0 : 255;
}

void TQVRBitmap32::SetAlphaToValue(Byte AValue)
{
  for (size_t I = 0; I < FData.size(); I += 4)
    FData[I + 3] = AValue;
}

void TQVRBitmap32::InvertAlpha()
{
  for (size_t I = 0; I < FData.size(); I += 4)
    FData[I + 3] = Byte(255 - FData[I + 3]);
}

void TQVRBitmap32::BrightnessCorrect(Single AFactor)
{
  if (FData.empty())
    return;
  // Values saturate: with factor 1.5, 200 would be 300 and becomes 255. Detail lost this way does
  // not return with a later darker factor.
  Bitmap32ApplyRGBTable(FData, Bitmap32Table([AFactor](int I) { return std::min<Int64>(255, Round(I * AFactor)); }));
}

void TQVRBitmap32::GammaCorrect(Single AGamma)
{
  if (FData.empty())
    return;
  // Small, zero and negative gammas share the exponent 10, which avoids dividing by zero and joins
  // up with 1 / 0.1. Gamma 2 gives exponent 0.5 and lifts 64 to 128.
  const double Exponent = AGamma < 0.1f ? 10.0 : 1.0 / AGamma;
  Bitmap32ApplyRGBTable(FData, Bitmap32Table([Exponent](int I) { return Round(std::pow(I / 255.0, Exponent) * 255); }));
}

void TQVRBitmap32::ConvertToNormalMap(bool AWrapHorizontally, bool AWrapVertically, Single AScale)
{
  if (FData.empty())
    return;
  const Integer W = FWidth, H = FHeight;
  // Written to a second buffer because each pixel needs the original values of its neighbours. The
  // height is taken from the green byte alone.
  std::vector<Byte> Result(FData.size());
  auto G = [&](Integer ARow, Integer AColumn) { return Single(FData[(size_t(ARow) * W + AColumn) * 4 + 1]); };
  for (Integer I = 0; I < H; ++I) {
    Integer Above, Below;
    if (AWrapVertically) {
      // Adding H keeps the left operand of % from being negative in row 0.
      Above = (I - 1 + H) % H;
      Below = (I + 1) % H;
    } else {
      Above = I > 0 ? I - 1 : I;
      Below = I < H - 1 ? I + 1 : I;
    }
    for (Integer J = 0; J < W; ++J) {
      Single Dx;
      if (AWrapHorizontally)
        Dx = AScale * (G(I, (J - 1 + W) % W) - G(I, (J + 1) % W));
      else if (W == 1)
        Dx = 0;
      else if (J == 0)
        Dx = AScale * (G(I, 0) - G(I, 1));
      else if (J == W - 1)
        Dx = AScale * (G(I, J - 1) - G(I, J));
      else
        Dx = AScale * (G(I, J - 1) - G(I, J + 1));
      const Single Dy = AScale * (G(Above, J) - G(Below, J));
      // Scales the vector (Dx, Dy, 1) to length 127, and 128 is then added to each part. A flat
      // area gives 128, 128, 255; Dx = 1 with Dy = 0 gives Len of about 89.8 and the bytes 218,
      // 128, 218.
      const Single Len = 127.0f / std::sqrt(Dx * Dx + Dy * Dy + 1);
      Byte* D = &Result[(size_t(I) * W + J) * 4];
      // Why lrint: it rounds halves to even in the default rounding mode, as Round does, but fast.
      D[0] = Byte(std::lrint(std::clamp(Dx * Len, -128.0f, 127.0f) + 128));
      D[1] = Byte(std::lrint(std::clamp(Dy * Len, -128.0f, 127.0f) + 128));
      D[2] = Byte(std::lrint(std::clamp(Len, -128.0f, 127.0f) + 128));
      D[3] = 255;
    }
  }
  FData = std::move(Result);
}

void TQVRBitmap32::UploadAsTexture(Cardinal ATarget, TQVRMinFilter AMinFilter, Cardinal AInternalFormat)
{
  Integer W, H;
  UploadAsTextureSized(ATarget, AMinFilter, W, H, AInternalFormat);
}

void TQVRBitmap32::UploadAsTextureSized(Cardinal ATarget, TQVRMinFilter AMinFilter, Integer& AWidth, Integer& AHeight,
                                        Cardinal AInternalFormat)
{
  // AWidth and AHeight are left untouched for an empty bitmap, so a caller that reads them must
  // set them beforehand.
  if (FData.empty())
    return;
  GLint MaxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &MaxSize);
  // Keeps a usable limit when the query leaves the value at zero.
  if (MaxSize <= 0)
    MaxSize = 1024;
  // A 300 by 200 bitmap becomes 512 by 256, or 256 by 256 where the limit is 256.
  const Integer W = std::min(Bitmap32PowerOfTwoAtLeast(FWidth), MaxSize);
  const Integer H = std::min(Bitmap32PowerOfTwoAtLeast(FHeight), MaxSize);
  AWidth = W;
  AHeight = H;
  const bool Float = Bitmap32IsFloatFormat(AInternalFormat);
  std::vector<Byte> Scaled;
  const Byte* Pixels = FData.data();
  if (!Float && (W != FWidth || H != FHeight)) {
    Scaled.resize(size_t(W) * H * 4);
    gluScaleImage(GL_RGBA, FWidth, FHeight, GL_UNSIGNED_BYTE, FData.data(), W, H, GL_UNSIGNED_BYTE, Scaled.data());
    Pixels = Scaled.data();
  }
  // A float format only gets its storage reserved: the null pointer uploads no pixels, which is
  // why the scaling above is skipped.
  if (Float)
    glTexImage2D(ATarget, 0, GLint(AInternalFormat), W, H, 0, GL_RGBA, GL_FLOAT, nullptr);
  else if (AMinFilter == miNearest || AMinFilter == miLinear)
    glTexImage2D(ATarget, 0, GLint(AInternalFormat), W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
  else if (GL_SGIS_generate_mipmap && ATarget == GL_TEXTURE_2D) {
    // Must be set before the upload, because it is the upload of level 0 that makes GL build the
    // smaller levels. Without the extension, or for another target, GLU builds them.
    glTexParameteri(ATarget, GL_GENERATE_MIPMAP_SGIS, 1);
    glTexImage2D(ATarget, 0, GLint(AInternalFormat), W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
  } else
    gluBuild2DMipmaps(ATarget, GLint(AInternalFormat), W, H, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
}
