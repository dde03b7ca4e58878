// space_text.h - text drawn in the scene from system fonts: bitmap glyphs of a pixel height placed
// at the raster position, or polygon outlines extruded to a depth, both as display lists that one
// font manager builds once per face, style and size and shares among every text using them.
// Main thread only. The manager owns its entries and their lists; a text holds one reference to
// its entry and is told (directly) when the entry goes away.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/sets.h"

class TQVRListHandle;
class TQVRVirtualHandle;
class TSystemFont;

enum TFontStyle : Byte { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, fsStrikeOut>;
using TFontName = String;
using TFontCharset = Byte;

// The style bits of the system font layer.
Byte SystemFontStyleBits(const TFontStyles& AStyle);

enum TSpaceTextCharRange : Byte { stcrAlphaNum, stcrNumbers, stcrAll, stcrUnicode };
enum TQVRTextHorzAdjust : Byte { haLeft, haCenter, haRight };
enum TQVRTextVertAdjust : Byte { vaTop, vaCenter, vaBottom };

// The largest UTF-16 code a range reaches, and the largest pixel height of bitmap glyphs.
inline constexpr Integer cMaxSpaceTextCode = 65535;
inline constexpr Single cMaxSpaceTextFontHeight = 512;

class TQVRTextAdjust : public TPersistent
{
public:
  TQVRTextAdjust() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Both values of another adjust, then one change event.
  void Assign(const TPersistent* ASource) override;
  TQVRTextHorzAdjust Horz() const { return FHorz; }
  void SetHorz(TQVRTextHorzAdjust AValue);
  TQVRTextVertAdjust Vert() const { return FVert; }
  void SetVert(TQVRTextVertAdjust AValue);

  std::function<void(TQVRTextAdjust* ASender)> OnChange;

private:
  TQVRTextHorzAdjust FHorz = haLeft;
  TQVRTextVertAdjust FVert = vaTop;
};

// Per code: the black box, the glyph origin (from the pen: right, and up from the baseline) and
// the cell increment (the advance). Pixels for bitmap glyphs, em units for outlines.
struct TFontGlyphMetrics
{
  Single BlackBoxX = 0, BlackBoxY = 0;
  Single OriginX = 0, OriginY = 0;
  Single CellIncX = 0, CellIncY = 0;
  bool Read = false;                                       // the metrics were asked for
};

class TQVRSpaceText;

struct TFontEntry
{
  TFontEntry();
  ~TFontEntry();

  TFontName FaceName;                                      // compared with ASCII letters folded
  TFontStyles Style;
  Single Extrusion = 0;
  Single Deviation = 0;
  Integer Height = 0;                                      // pixels; 0 or less: outlines
  Integer First = 0, Last = 0;
  // Codes of a block range are code-page bytes of 8-bit text, of a Unicode range UTF-16 units; the
  // two never share an entry.
  bool Unicode = false;
  Integer RefCount = 0;
  std::vector<TQVRSpaceText*> Users;                       // not owned
  // A range within 0..255: one block of Last - First + 1 lists.
  std::unique_ptr<TQVRVirtualHandle> BlockHandle;
  // A range reaching beyond 255: one list per code, made when first drawn.
  std::vector<std::unique_ptr<TQVRListHandle>> CharHandles;
  std::vector<TFontGlyphMetrics> Metrics;                  // Last - First + 1 rows
  std::unique_ptr<TSystemFont> Font;                       // made when glyphs are first needed

  bool IsBlock() const { return First >= 0 && Last <= 255; }
  bool HasBlockLists() const;
  bool InRange(Integer ACode) const { return ACode >= First && ACode <= Last; }
  TFontGlyphMetrics& MetricsOf(Integer ACode) { return Metrics[size_t(ACode - First)]; }
};

class TFontManager
{
public:
  TFontManager() = default;
  ~TFontManager();                                         // frees every entry and tells its users
  TFontManager(const TFontManager&) = delete;
  TFontManager& operator=(const TFontManager&) = delete;

  // The shared entry of these keys, with one more reference held by AText. Needs a current
  // context. Raises "FontManager: no more display lists available" and "FontManager: font
  // creation failed". nullptr for an empty range (ALast below AFirst).
  TFontEntry* GetFont(const TFontName& AFace, Integer AHeight, TQVRSpaceText* AText, Integer ALast, Integer AFirst,
                      Single ADeviation, Single AExtrusion, const TFontStyles& AStyle, bool AUnicode);
  // One reference less; the last frees the entry's lists and tells the remaining users.
  void ReleaseFont(TFontEntry* AEntry, TQVRSpaceText* AText);
  // Metrics of the text's characters in range (entries beyond 255 with a height only).
  void EnsureMetrics(TFontEntry* AEntry, std::u16string_view AText);
  // Lists of the text's characters in range (entries beyond 255).
  void BuildChars(TFontEntry* AEntry, std::u16string_view AText);

  Integer Count() const { return Integer(FEntries.size()); }
  TFontEntry* Entry(Integer AIndex) const { return FEntries[size_t(AIndex)].get(); }

private:
  void BuildBlock(TFontEntry* AEntry);
  // AList compiled with the glyph of ACode; its metrics filled. False when the face lacks it.
  bool BuildGlyph(TFontEntry* AEntry, Cardinal AList, Integer ACode);
  void ReadMetrics(TFontEntry* AEntry, Integer ACode);
  TSystemFont& FontOf(TFontEntry* AEntry);

  std::vector<std::unique_ptr<TFontEntry>> FEntries;
};

// The program's font manager, made on first use; FreeFontManager frees it (and it goes at exit).
TFontManager* GetFontManager();
void FreeFontManager();

struct TQVRSpaceTextSize
{
  Single Width = 0;
  Single Height = 0;
};

class TQVRSpaceText : public TQVRSceneObject
{
public:
  explicit TQVRSpaceText(TComponent* AOwner);
  ~TQVRSpaceText() override;                               // releases the entry
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  // Fetches the entry, then draws the text and the children.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  // Losing the context's objects flags a rebuild.
  void FreeGLHandles() override;

  // The font manager's word that the entry is gone: forgets it and flags a rebuild.
  void FontEntryReleased();
  TFontEntry* FontEntry() const { return FEntry; }
  bool RebuildPending() const { return FRebuild; }

  const TFontName& FontName() const { return FFontName; }
  void SetFontName(const TFontName& AValue);
  TFontCharset FontCharset() const { return FFontCharset; }
  void SetFontCharset(TFontCharset AValue);
  const TFontStyles& FontStyle() const { return FFontStyle; }
  void SetFontStyle(const TFontStyles& AValue);
  const String& Text() const { return FText; }
  void SetText(const String& AValue);
  const WideString& WideText() const { return FWideText; }
  void SetWideText(const WideString& AValue);
  Single Extrusion() const { return FExtrusion; }
  void SetExtrusion(Single AValue);
  Single AllowedDeviation() const { return FAllowedDeviation; }
  void SetAllowedDeviation(Single AValue);                 // below 0 becomes 0
  TSpaceTextCharRange CharacterRange() const { return FCharacterRange; }
  void SetCharacterRange(TSpaceTextCharRange AValue);
  Integer CharacterRangeFirst() const { return FCharacterRangeFirst; }
  void SetCharacterRangeFirst(Integer AValue);             // clamped to 0..65535
  Integer CharacterRangeLast() const { return FCharacterRangeLast; }
  void SetCharacterRangeLast(Integer AValue);
  TQVRTextAdjust* Adjust() const { return FAdjust.get(); }
  void SetAdjust(const TQVRTextAdjust* AValue) { FAdjust->Assign(AValue); }
  Single AspectRatio() const { return FAspectRatio; }
  void SetAspectRatio(Single AValue);
  Single Oblique() const { return FOblique; }
  void SetOblique(Single AValue);
  Single FontHeight() const { return FFontHeight; }
  void SetFontHeight(Single AValue);                       // at most 512
  const TVector4f& Color() const { return FColor; }
  void SetColor(const TVector4f& AValue) { FColor = AValue; }
  Single HSpace() const { return FHSpace; }
  void SetHSpace(Single AValue) { FHSpace = AValue; }
  Single VSpace() const { return FVSpace; }
  void SetVSpace(Single AValue) { FVSpace = AValue; }
  Single XOffset() const { return FXOffset; }
  void SetXOffset(Single AValue) { FXOffset = AValue; }
  Single YOffset() const { return FYOffset; }
  void SetYOffset(Single AValue) { FYOffset = AValue; }

  // The first and last code CharacterRange covers.
  void GetCodeRange(Integer& AFirst, Integer& ALast) const;
  // Size of the text (or of Text / WideText when none is given); width 0 and height FontHeight
  // before the entry exists.
  TQVRSpaceTextSize MeasureText(const String* AText = nullptr);
  TQVRSpaceTextSize MeasureWideText(const WideString* AText = nullptr);
  String WrapText(std::string_view AText, char ABreak, Single AWidth);
  WideString WrapWideText(std::u16string_view AText, char16_t ABreak, Single AWidth);
  // Draws the text translated by APoint's x and y, converting between 8-bit and UTF-16 text
  // through the code page as the character range asks.
  void RenderTextAt(TQVRRenderContextInfo& ARci, const String& AText, const TVector4f& APoint);
  void RenderWideTextAt(TQVRRenderContextInfo& ARci, const WideString& AText, const TVector4f& APoint);

private:
  void FlagRebuild();
  void FetchEntry();
  // The codes drawn and measured: the wide text for stcrUnicode, else the 8-bit text's bytes.
  std::u16string DrawnCodes() const;
  TQVRSpaceTextSize MeasureCodes(std::u16string_view ACodes);
  Single MeasureCode(char16_t ACode);
  Single LineAdvance(std::u16string_view ACodes, size_t AFrom);
  void StartLine(std::u16string_view ACodes, size_t AFrom);
  template <class TChar>
  std::basic_string<TChar> WrapCodes(std::basic_string_view<TChar> AText, TChar ABreak, Single AWidth);

  TFontName FFontName = "Arial";
  TFontCharset FFontCharset = 1;
  TFontStyles FFontStyle;
  String FText;
  WideString FWideText;
  Single FExtrusion = 0;
  Single FAllowedDeviation = 0;
  TSpaceTextCharRange FCharacterRange = stcrAll;
  Integer FCharacterRangeFirst = 0;
  Integer FCharacterRangeLast = 0;
  std::unique_ptr<TQVRTextAdjust> FAdjust;
  Single FAspectRatio = 0;
  Single FOblique = 0;
  Single FFontHeight = 0;
  TVector4f FColor{1, 1, 1, 1};
  Single FHSpace = 0;
  Single FVSpace = 1;
  Single FXOffset = 0;
  Single FYOffset = 0;
  bool FRebuild = true;
  TFontEntry* FEntry = nullptr;                            // a reference held at the manager
};

// The class the Unicode font library hands out; it behaves as its base.
class TQVRSpaceText2D : public TQVRSpaceText
{
public:
  using TQVRSpaceText::TQVRSpaceText;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};
