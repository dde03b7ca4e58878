// windows_font.h - the generator of bitmap fonts: renders chosen characters of a system font once
// into an atlas, fills the glyph table and hands the atlas to the font texture. An editor-time tool.
// Main thread only. The font owns the atlas between Reset and Finish.
#pragma once

#include <map>
#include <memory>
#include <string_view>

#include "game/gui/bitmap_font.h"

class TBitmap;
class TSystemFont;

// The largest side the atlas grows to.
inline constexpr Integer cMaxAtlasSide = 1024;

class TQVRWindowsBitmapFont : public TQVRCustomBitmapFont
{
public:
  explicit TQVRWindowsBitmapFont(TComponent* AOwner);
  ~TQVRWindowsBitmapFont() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The users first, then up to the owner.
  void ReportChange(TPersistent* ASender) override;

  // The atlas becomes 1 x 1 black (made when missing); CharHeight 0.
  void Reset();
  // The glyphs of AChars (8-bit codes, in order) whose table entries are still empty, drawn white
  // on black with AFont (the baseline at its ascender) and placed in the atlas. Nothing without a
  // font or an atlas; negative fixed sizes count as 0.
  void BuildGlyphs(TSystemFont* AFont, std::string_view AChars, Integer AFixedHeight, Integer AFixedWidth);
  // Texture coordinates and alpha; the atlas goes into the font texture and is freed.
  void Finish();

  // 32 bits, top row first; nullptr outside Reset..Finish. While generating, glyph Rects hold
  // atlas pixels.
  const TBitmap* Atlas() const { return FAtlas.get(); }

private:
  // Right and Bottom exclusive.
  struct TAtlasCell { Integer Left, Top, Right, Bottom; };
  bool PlaceGlyph(TQVRCharInfo& AInfo, const std::vector<Byte>& AScratch, Integer AFixedHeight, Integer AFixedWidth);
  void GrowAtlas(Integer AWidth, Integer AHeight);

  std::unique_ptr<TBitmap> FAtlas;
  // The cells placed since Reset, by their right edge. Every pixel of a cell is drawn (fill, frame, ink) and nothing
  // else is, so a position is free, all its pixels black, exactly when its cell meets none of them.
  std::vector<TAtlasCell> FCells;
  // By cell width and height: the columns before have no room for such a cell (until it grows).
  std::map<std::pair<Integer, Integer>, Integer> FNoRoomBefore;
};
