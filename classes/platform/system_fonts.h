// system_fonts.h - the system fonts the engine's text is made from: a face found by family and
// style, first among the fonts the program registered from its own files, then through fontconfig
// (aliases included; DejaVu Sans in the asked style when fontconfig has nothing for the family),
// sized, measured, rasterised and outlined by FreeType. Kerning is never applied.
// Main thread only. A font keeps the bytes of a registered face alive while it lives.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

// "font creation failed" and the other failures of this layer; the message names the face.
class ESystemFont : public Exception { public: using Exception::Exception; };

// Style bits of a font request. Underline and strike-out select no face: every glyph's picture and
// outline carries the line over its advance (at the face's underline and strike-out places).
enum TSystemFontStyleBit : Byte { sfsBold = 1, sfsItalic = 2, sfsUnderline = 4, sfsStrikeOut = 8 };

// The family used when the asked one is unknown.
inline constexpr const char* cDefaultFontFamily = "DejaVu Sans";

// One rasterised glyph. Rows go top first; grey pixels are one byte of coverage (0..255), mono
// rows hold one bit per pixel, the highest bit first, Pitch bytes a row.
struct TSystemGlyphBitmap
{
  Integer Width = 0;
  Integer Rows = 0;
  Integer Pitch = 0;
  Integer Left = 0;                          // from the pen to the first column, pixels
  Integer Top = 0;                           // from the baseline up to the first row, pixels
  Integer AdvanceX = 0;                      // pixels
  bool Mono = false;
  std::vector<Byte> Pixels;
};

struct TSystemOutlinePoint
{
  Double X = 0, Y = 0;
};

// A glyph outline in em units (the em is 1), y up, flattened: every contour is a closed polygon
// (its last point joins its first).
struct TSystemGlyphOutline
{
  std::vector<std::vector<TSystemOutlinePoint>> Contours;
  Double AdvanceX = 0;                       // em units
  Double Left = 0, Bottom = 0, Right = 0, Top = 0;  // black box, em units
};

// Most segments a curve is flattened into, however small the allowed deviation.
inline constexpr Integer cMaxCurveSegments = 64;

class TSystemFont
{
public:
  // AFace in the code page; AStyle the TSystemFontStyleBit bits. AHeight below 0 is the em size in
  // pixels, above 0 the cell height (ascender + descender), 0 a default of 16 pixels. Throws
  // ESystemFont "font creation failed: <face>" when no face at all can be opened.
  static std::unique_ptr<TSystemFont> Create(const String& AFace, Byte AStyle, Integer AHeight);
  virtual ~TSystemFont();

  // What was found: the face's family (UTF-8), the file ("memory:<name>" for a registered one).
  virtual const String& FamilyName() const = 0;
  virtual const String& SourceName() const = 0;
  virtual bool IsScalable() const = 0;
  virtual Integer UnitsPerEm() const = 0;
  virtual Integer Ascender() const = 0;      // pixels above the baseline
  virtual Integer Descender() const = 0;     // pixels below the baseline, not negative
  Integer TextHeight() const { return Ascender() + Descender(); }

  virtual bool HasGlyph(char32_t ACode) = 0;
  // The advance in whole pixels; 0 for a missing glyph.
  virtual Integer Advance(char32_t ACode) = 0;
  // The sum of the advances, clamped to the Integer range.
  Integer TextWidth(std::u32string_view AText);
  // Grey (anti-aliased) or mono pixels; a glyph without ink has Width 0 and keeps its advance.
  // False for a code the face lacks.
  virtual bool RenderGlyph(char32_t ACode, bool AMono, TSystemGlyphBitmap& AGlyph) = 0;
  // The outline flattened so that no chord strays more than ADeviation em from its curve (0 or
  // less: one design unit), with at most cMaxCurveSegments per curve. False for a code the face
  // lacks and for faces without outlines.
  virtual bool OutlineGlyph(char32_t ACode, Double ADeviation, TSystemGlyphOutline& AOutline) = 0;
};

// Adds the faces of a font file's bytes to the program's private registry, which every Create
// searches before fontconfig. Nothing is installed for other programs. Returns the number of
// faces read; 0 (nothing kept) when FreeType cannot read the bytes. Registering the same name
// again replaces its faces.
Integer RegisterPrivateFont(const String& AName, std::vector<Byte> ABytes);
// The family names (UTF-8) of the registered faces, in order of registration.
std::vector<String> PrivateFontFamilies();
void ClearPrivateFonts();
