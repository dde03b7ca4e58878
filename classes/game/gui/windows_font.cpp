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

// A pixel is four bytes: blue, green, red, alpha. Alpha is left alone here and worked out in
// Finish.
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

// Starts a run: Reset, then BuildGlyphs as often as needed, then Finish. The cells and the columns
// known to be full describe the former atlas, so they go with it.
void TQVRWindowsBitmapFont::Reset()
{
  if (!FAtlas)
    FAtlas = std::make_unique<TBitmap>(1, 1, pf32bit);
  FAtlas->SetSize(1, 1);
  FCells.clear();
  FNoRoomBefore.clear();
  SetCharHeight(0);
}

// Copies the old atlas into the top left corner of the new one, so the pixel positions of cells
// and glyphs placed before stay right.
void TQVRWindowsBitmapFont::GrowAtlas(Integer AWidth, Integer AHeight)
{
  auto Grown = std::make_unique<TBitmap>(AWidth, AHeight, pf32bit);
  const Integer CopyW = std::min(AWidth, FAtlas->Width());
  for (Integer Y = 0; Y < std::min(AHeight, FAtlas->Height()); ++Y)
    std::copy_n(FAtlas->ScanLine(Y), size_t(CopyW) * 4, Grown->ScanLine(Y));
  FAtlas = std::move(Grown);
  // These columns were full at the old size only; the new area may give them room.
  FNoRoomBefore.clear();
}

// Finds the first free place, column by column from the left and downwards in each, draws the cell
// there and records it. AInfo comes in with the ink box in the scratch and leaves with its atlas
// pixels in Rect. False means that the atlas would have to pass cMaxAtlasSide; AInfo is then
// unchanged.
bool TQVRWindowsBitmapFont::PlaceGlyph(TQVRCharInfo& AInfo, const std::vector<Byte>& AScratch, Integer AFixedHeight,
                                       Integer AFixedWidth)
{
  const Integer InkLeft = AInfo.OffsX, InkTop = AInfo.OffsY, InkW = AInfo.PixelW, InkH = AInfo.PixelH;
  // Two more than the content, for a frame of one pixel on each side: a 7 x 9 glyph without fixed
  // sizes takes a 9 x 11 cell.
  const Integer CellW = std::max(InkW, AFixedWidth) + 2;
  const Integer CellH = std::max(InkH, AFixedHeight) + 2;
  std::vector<const TAtlasCell*> Strip;
  for (;;) {
    const Integer W = FAtlas->Width(), H = FAtlas->Height();
    // Cells only come: a column without room for this size stays so until the atlas grows.
    Integer& FirstX = FNoRoomBefore[{CellW, CellH}];
    // The loop step stores X in FirstX, also after a continue, so the next glyph of this cell size
    // starts where this search got to. A successful placement leaves FirstX at its column, which
    // may have room for more.
    for (Integer X = FirstX; X < W - CellW; FirstX = X) {
      // The cells the column's strip meets; the strip opens only where the first of them ends.
      Strip.clear();
      Integer Opens = W;
      // FCells is sorted by Right, so a binary search skips the cells that end at or before X.
      const auto Past = std::upper_bound(FCells.begin(), FCells.end(), X,
                                         [](Integer AX, const TAtlasCell& C) { return AX < C.Right; });
      for (auto C = Past; C != FCells.end(); ++C)
        if (C->Left < X + CellW) {
          Strip.push_back(&*C);
          // Moving right can only add cells to the strip until the first of these ends, so Opens
          // is the next column worth trying.
          Opens = std::min(Opens, C->Right);
        }
      Integer Y = 0;
      // Y jumps to the bottom of the cell met instead of going row by row. The step reads Hit only
      // when it is set, since a free place leaves by the break.
      for (const TAtlasCell* Hit = nullptr; Y < H - CellH; Y = Hit->Bottom) {
        Hit = nullptr;
        for (const TAtlasCell* C : Strip)
          if (C->Top < Y + CellH && C->Bottom > Y) {
            Hit = C;
            break;
          }
        // Every row down to the bottom of the cell met meets it too.
        if (!Hit)
          break;
      }
      if (Y >= H - CellH) {
        // No row fits although nothing is in the way: the cell is too tall for the atlas, and no
        // other column can help.
        if (Strip.empty())
          break;
        X = std::max(X + 1, Opens);
        continue;
      }
      Integer G = 0, Hh = 0;
      // Centres a narrow glyph: 5 wide in a fixed width of 9 gives G = 2 and a stored width of 9.
      // The ink is still drawn InkW wide.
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
          // Blends white over the cell by coverage; the 127 rounds to nearest. Coverage 128 over
          // the green value 128 gives (128 * 127 + 255 * 128 + 127) / 255 = 192.
          for (int K = 0; K < 3; ++K)
            P[K] = Byte((Integer(P[K]) * (255 - Coverage) + 255 * Coverage + 127) / 255);
        }
      const TAtlasCell Cell{X, Y, X + CellW, Y + CellH};
      // Inserted in order of Right, which the binary search above needs. The insert may move the
      // cells that Strip points to, so Strip is not used after it.
      FCells.insert(std::upper_bound(FCells.begin(), FCells.end(), Cell,
                                     [](const TAtlasCell& A, const TAtlasCell& B) { return A.Right < B.Right; }),
                    Cell);
      // The box has grown by G to the left and Hh upwards; shifting the offsets by as much keeps
      // the ink in its place in the text line.
      AInfo.OffsX -= G;
      AInfo.OffsY -= Hh;
      AInfo.Rect = {Single(X + 1), Single(Y + 1), Single(X + 1 + AInfo.PixelW), Single(Y + 1 + AInfo.PixelH)};
      return true;
    }
    // No room: the atlas doubles, its width while it is square or taller.
    const bool Wider = H >= W;
    // Adding 1 before rounding gives the next power of two, 64 becoming 128. From 1 x 1 the atlas
    // grows to 2 x 1, 2 x 2, 4 x 2 and so on.
    const Integer Grown = RoundUpToPowerOfTwo((Wider ? W : H) + 1);
    if (Grown > cMaxAtlasSide)
      return false;
    GrowAtlas(Wider ? Grown : W, Wider ? H : Grown);
  }
}

// Each character is measured, rendered into the scratch, boxed, placed and wiped again. A Width
// above 0 marks an entry as done, so a character repeated in AChars is passed over.
void TQVRWindowsBitmapFont::BuildGlyphs(TSystemFont* AFont, std::string_view AChars, Integer AFixedHeight,
                                        Integer AFixedWidth)
{
  if (!AFont || !FAtlas)
    return;
  // The upper bound also keeps the frame added in PlaceGlyph from overflowing.
  AFixedHeight = std::clamp(AFixedHeight, 0, cMaxAtlasSide);
  AFixedWidth = std::clamp(AFixedWidth, 0, cMaxAtlasSide);
  std::vector<Byte> Scratch(size_t(cScratchSide) * cScratchSide);
  TSystemGlyphBitmap G;
  for (const char Ch : AChars) {
    TQVRCharInfo* Info = CharInfo(Byte(Ch));
    if (!Info || Info->Width > 0)
      continue;
    // A code of 0xFFFF counts as no character: its width is 0 and nothing is rendered.
    const WideChar Code = AnsiCharToWide(Ch);
    // Measure, then draw the character at (0, 0) of the scratch, its baseline at the ascender.
    Info->Width = Code == 0xFFFF ? 0 : std::clamp(AFont->Advance(Code), -cMaxGlyphValue, cMaxGlyphValue);
    SetCharHeight(std::max(CharHeight(), std::min(AFont->TextHeight(), cMaxGlyphValue)));
    // The ink box is found while the glyph is copied; only what was copied is cleared afterwards.
    Integer Left = cScratchSide, Top = cScratchSide, Right = -1, Bottom = -1;
    if (Code != 0xFFFF && AFont->RenderGlyph(Code, false, G))
      for (Integer Y = 0; Y < G.Rows; ++Y) {
        // Top counts upwards from the baseline: an ascender of 20 and a Top of 14 put the first
        // row at scratch row 6.
        const Integer SY = AFont->Ascender() - G.Top + Y;
        for (Integer X = 0; X < G.Width; ++X) {
          const Integer SX = G.Left + X;
          const Byte Coverage = G.Pixels[size_t(Y) * size_t(G.Pitch) + size_t(X)];
          // Ink outside the scratch is cut off, for instance where a negative G.Left reaches left
          // of 0.
          if (Coverage == 0 || SX < 0 || SX >= cScratchSide || SY < 0 || SY >= cScratchSide)
            continue;
          Scratch[size_t(SY) * cScratchSide + size_t(SX)] = Coverage;
          Left = std::min(Left, SX);
          Right = std::max(Right, SX);
          Top = std::min(Top, SY);
          Bottom = std::max(Bottom, SY);
        }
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
    const bool Placed = PlaceGlyph(*Info, Scratch, AFixedHeight, AFixedWidth);
    // A blank still has Top 128 and Bottom -1, so the loop does not run. Otherwise clearing the
    // ink box leaves the scratch all zero for the next character.
    for (Integer Y = Top; Y <= Bottom; ++Y)
      std::fill_n(Scratch.begin() + Y * cScratchSide + Left, Right - Left + 1, Byte(0));
    // Without room the half-filled entry is replaced by a fresh one, and the characters after it
    // are still tried.
    if (!Placed)
      *Info = TQVRCharInfo();
  }
}

// Ends the run. A second call finds no atlas and does nothing, which also keeps the Rects from
// being divided twice.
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
    // Texture rows count from the bottom and atlas rows from the top, hence H minus Y: in an atlas
    // 64 high, a box from row 16 to row 32 becomes 0.75 to 0.5.
    C.Rect = {C.Rect.X / W, (H - C.Rect.Y) / H, C.Rect.Z / W, (H - C.Rect.W) / H};
  }
  for (Integer Y = 0; Y < FAtlas->Height(); ++Y) {
    Byte* Row = FAtlas->ScanLine(Y);
    for (Integer X = 0; X < FAtlas->Width(); ++X) {
      Byte* P = Row + size_t(X) * 4;
      // Frame and fill have blue 0 and only the white ink raises it, so blue tells ink from cell.
      // Full ink gets alpha 255.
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
  FCells.clear();
  FNoRoomBefore.clear();
  ReportChange(this);
}
