// windows_font.cpp - the bitmap font generator.
#include "game/gui/windows_font.h"

#include <algorithm>

#include "platform/system_fonts.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"
#include "rtl/numbers.h"

namespace {

// The scratch bitmap a character is drawn into before its ink box is found.
constexpr Integer cScratchSide = 128;

bool AtlasPixelIsBlack(const Byte* APixel) { return APixel[0] == 0 && APixel[1] == 0 && APixel[2] == 0; }

void AtlasSetPixel(TBitmap& AAtlas, Integer AX, Integer AY, Byte ARed, Byte AGreen, Byte ABlue)
{
  Byte* P = AAtlas.ScanLine(AY) + size_t(AX) * 4;
  P[0] = ABlue;
  P[1] = AGreen;
  P[2] = ARed;
}

}  // namespace

const TMetaClass& TQVRWindowsBitmapFont::StaticClass()
{
  static const TMetaClass M("TQVRWindowsBitmapFont", &TQVRCustomBitmapFont::StaticClass(),
                            FactoryOf<TQVRWindowsBitmapFont>());
  return M;
}

TQVRWindowsBitmapFont::TQVRWindowsBitmapFont(TComponent* AOwner) : TQVRCustomBitmapFont(AOwner) {}

TQVRWindowsBitmapFont::~TQVRWindowsBitmapFont() = default;

void TQVRWindowsBitmapFont::ReportChange(TPersistent* ASender)
{
  NotifyUsers();
  TQVRCustomBitmapFont::ReportChange(ASender);
}

void TQVRWindowsBitmapFont::Reset()
{
  if (!FAtlas)
    FAtlas = std::make_unique<TBitmap>(1, 1, pf32bit);
  FAtlas->SetSize(1, 1);
  FInkSumsValid = false;
  SetCharHeight(0);
}

void TQVRWindowsBitmapFont::GrowAtlas(Integer AWidth, Integer AHeight)
{
  auto Grown = std::make_unique<TBitmap>(AWidth, AHeight, pf32bit);
  const Integer CopyW = std::min(AWidth, FAtlas->Width());
  for (Integer Y = 0; Y < std::min(AHeight, FAtlas->Height()); ++Y)
    std::copy_n(FAtlas->ScanLine(Y), size_t(CopyW) * 4, Grown->ScanLine(Y));
  FAtlas = std::move(Grown);
  FInkSumsValid = false;
}

bool TQVRWindowsBitmapFont::CellIsFree(Integer AX, Integer AY, Integer AWidth, Integer AHeight)
{
  const Integer W = FAtlas->Width(), H = FAtlas->Height();
  if (!FInkSumsValid) {
    FInkSums.assign(size_t(W + 1) * size_t(H + 1), 0);
    for (Integer Y = 0; Y < H; ++Y) {
      const Byte* Row = FAtlas->ScanLine(Y);
      Integer RowSum = 0;
      for (Integer X = 0; X < W; ++X) {
        RowSum += AtlasPixelIsBlack(Row + size_t(X) * 4) ? 0 : 1;
        FInkSums[size_t(Y + 1) * size_t(W + 1) + size_t(X + 1)] = FInkSums[size_t(Y) * size_t(W + 1) + size_t(X + 1)] + RowSum;
      }
    }
    FInkSumsValid = true;
  }
  auto Sum = [&](Integer X, Integer Y) { return FInkSums[size_t(Y) * size_t(W + 1) + size_t(X)]; };
  return Sum(AX + AWidth, AY + AHeight) - Sum(AX, AY + AHeight) - Sum(AX + AWidth, AY) + Sum(AX, AY) == 0;
}

bool TQVRWindowsBitmapFont::PlaceGlyph(TQVRCharInfo& AInfo, const std::vector<Byte>& AScratch, Integer AFixedHeight,
                                       Integer AFixedWidth)
{
  const Integer InkLeft = AInfo.OffsX, InkTop = AInfo.OffsY, InkW = AInfo.PixelW, InkH = AInfo.PixelH;
  const Integer CellW = std::max(InkW, AFixedWidth) + 2;
  const Integer CellH = std::max(InkH, AFixedHeight) + 2;
  for (;;) {
    const Integer W = FAtlas->Width(), H = FAtlas->Height();
    for (Integer X = 0; X < W - CellW; ++X)
      for (Integer Y = 0; Y < H - CellH; ++Y) {
        if (!CellIsFree(X, Y, CellW, CellH))
          continue;
        Integer G = 0, Hh = 0;
        if (AInfo.PixelW < AFixedWidth) {
          G = Integer(Round(Extended(AFixedWidth - AInfo.PixelW) / 2));
          AInfo.PixelW = AFixedWidth;
        }
        if (AInfo.PixelH < AFixedHeight) {
          Hh = Integer(Round(Extended(AFixedHeight - AInfo.PixelH) / 2));
          AInfo.PixelH = AFixedHeight;
        }
        // The cell: a green fill in a red frame.
        for (Integer CY = Y; CY < Y + CellH; ++CY)
          for (Integer CX = X; CX < X + CellW; ++CX) {
            const bool Frame = CY == Y || CY == Y + CellH - 1 || CX == X || CX == X + CellW - 1;
            AtlasSetPixel(*FAtlas, CX, CY, Frame ? 255 : 0, Frame ? 0 : 128, 0);
          }
        // The character in white over the cell, its ink box at (X + 1 + G, Y + 1 + Hh).
        for (Integer SY = 0; SY < InkH; ++SY)
          for (Integer SX = 0; SX < InkW; ++SX) {
            const Integer Coverage = AScratch[size_t(InkTop + SY) * cScratchSide + size_t(InkLeft + SX)];
            if (Coverage == 0)
              continue;
            Byte* P = FAtlas->ScanLine(Y + 1 + Hh + SY) + size_t(X + 1 + G + SX) * 4;
            for (int K = 0; K < 3; ++K)
              P[K] = Byte((Integer(P[K]) * (255 - Coverage) + 255 * Coverage + 127) / 255);
          }
        FInkSumsValid = false;
        AInfo.OffsX -= G;
        AInfo.OffsY -= Hh;
        AInfo.Rect = {Single(X + 1), Single(Y + 1), Single(X + 1 + AInfo.PixelW), Single(Y + 1 + AInfo.PixelH)};
        return true;
      }
    // No room: the atlas doubles, its width while it is square or taller.
    const bool Wider = H >= W;
    const Integer Grown = RoundUpToPowerOfTwo((Wider ? W : H) + 1);
    if (Grown > cMaxAtlasSide)
      return false;
    GrowAtlas(Wider ? Grown : W, Wider ? H : Grown);
  }
}

void TQVRWindowsBitmapFont::BuildGlyphs(TSystemFont* AFont, std::string_view AChars, Integer AFixedHeight,
                                        Integer AFixedWidth)
{
  if (!AFont || !FAtlas)
    return;
  AFixedHeight = std::clamp(AFixedHeight, 0, cMaxAtlasSide);
  AFixedWidth = std::clamp(AFixedWidth, 0, cMaxAtlasSide);
  std::vector<Byte> Scratch(size_t(cScratchSide) * cScratchSide);
  TSystemGlyphBitmap G;
  for (const char Ch : AChars) {
    TQVRCharInfo* Info = CharInfo(Byte(Ch));
    if (!Info || Info->Width > 0)
      continue;
    const WideChar Code = AnsiCharToWide(Ch);
    // Measure, then draw the character at (0, 0) of the scratch, its baseline at the ascender.
    Info->Width = Code == 0xFFFF ? 0 : std::clamp(AFont->Advance(Code), -cMaxGlyphValue, cMaxGlyphValue);
    SetCharHeight(std::max(CharHeight(), std::min(AFont->TextHeight(), cMaxGlyphValue)));
    std::fill(Scratch.begin(), Scratch.end(), Byte(0));
    if (Code != 0xFFFF && AFont->RenderGlyph(Code, false, G))
      for (Integer Y = 0; Y < G.Rows; ++Y) {
        const Integer SY = AFont->Ascender() - G.Top + Y;
        for (Integer X = 0; X < G.Width; ++X) {
          const Integer SX = G.Left + X;
          if (SX >= 0 && SX < cScratchSide && SY >= 0 && SY < cScratchSide)
            Scratch[size_t(SY) * cScratchSide + size_t(SX)] = G.Pixels[size_t(Y) * size_t(G.Pitch) + size_t(X)];
        }
      }
    // The ink box.
    Integer Left = cScratchSide, Top = cScratchSide, Right = -1, Bottom = -1;
    for (Integer Y = 0; Y < cScratchSide; ++Y)
      for (Integer X = 0; X < cScratchSide; ++X)
        if (Scratch[size_t(Y) * cScratchSide + size_t(X)] != 0) {
          Left = std::min(Left, X);
          Right = std::max(Right, X);
          Top = std::min(Top, Y);
          Bottom = std::max(Bottom, Y);
        }
    Info->Rect = {};
    if (Right < 0) {
      // A blank: an empty box at offset 0, still given its cell (a fixed size makes it one).
      Info->OffsX = Info->OffsY = Info->PixelW = Info->PixelH = 0;
    } else {
      Info->OffsX = Left;
      Info->OffsY = Top;
      Info->PixelW = Right - Left + 1;
      Info->PixelH = Bottom - Top + 1;
    }
    if (!PlaceGlyph(*Info, Scratch, AFixedHeight, AFixedWidth))
      *Info = TQVRCharInfo();
  }
}

void TQVRWindowsBitmapFont::Finish()
{
  if (!FAtlas)
    return;
  const Single W = Single(FAtlas->Width()), H = Single(FAtlas->Height());
  for (Integer Code = 0; Code < CharCount(); ++Code) {
    TQVRCharInfo& C = *CharInfo(Code);
    if (C.Width <= 0) {
      C.Width = C.OffsX = C.OffsY = 0;
      C.Rect = {};
      continue;
    }
    C.Rect = {C.Rect.X / W, (H - C.Rect.Y) / H, C.Rect.Z / W, (H - C.Rect.W) / H};
  }
  for (Integer Y = 0; Y < FAtlas->Height(); ++Y) {
    Byte* Row = FAtlas->ScanLine(Y);
    for (Integer X = 0; X < FAtlas->Width(); ++X) {
      Byte* P = Row + size_t(X) * 4;
      if (P[0] != 0)
        P[3] = Byte((Integer(P[0]) + P[1] + P[2]) / 3);
    }
  }
  TQVRTexture* Texture = Material()->GetTexture();
  Texture->FreeGLHandles();
  Texture->SetImageClassName("TQVRPersistentImage");
  static_cast<TQVRPersistentImage*>(Texture->Image())->Picture()->SetGraphic(FAtlas.get());
  Texture->SetDisabled(false);
  FAtlas.reset();
  FInkSums.clear();
  FInkSumsValid = false;
  ReportChange(this);
}
