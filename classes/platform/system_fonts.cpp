// system_fonts.cpp - system fonts over FreeType and fontconfig.
#include "platform/system_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cmath>

#include "rtl/codepage.h"
#include "rtl/strings.h"

namespace {

// Starts FreeType on the first call and hands out the same handle afterwards. A throw leaves the
// static uninitialised, so the next call tries again.
FT_Library SystemFontLibrary()
{
  static FT_Library Library = [] {
    FT_Library L = nullptr;
    if (FT_Init_FreeType(&L) != 0)
      throw ESystemFont("font creation failed: FreeType cannot start");
    return L;
  }();
  return Library;
}

// One face of a registered font file. The faces of a collection share one Bytes block and differ
// in Index.
struct TPrivateFace
{
  String Name;                                   // the registered file's name
  std::shared_ptr<const std::vector<Byte>> Bytes;
  FT_Long Index = 0;
  String Family;                                 // UTF-8
  Byte Style = 0;                                // sfsBold and sfsItalic of the face
};

// The order is that of registration, and it matters: of two faces that answer a request equally
// well, FindPrivateFace takes the earlier one.
std::vector<TPrivateFace>& PrivateFaces()
{
  static std::vector<TPrivateFace> Faces;
  return Faces;
}

Byte SystemFontFaceStyle(FT_Face AFace)
{
  Byte Result = 0;
  if (AFace->style_flags & FT_STYLE_FLAG_BOLD)
    Result |= sfsBold;
  if (AFace->style_flags & FT_STYLE_FLAG_ITALIC)
    Result |= sfsItalic;
  return Result;
}

// How well a face's style answers the asked one: each of bold and italic that agrees counts.
Integer SystemFontStyleScore(Byte AFace, Byte AAsked)
{
  // Bold weighs more than italic. When bold italic is asked, a bold face scores 2, an italic one 1
  // and a regular one 0. The underline and strikeout bits play no part.
  return ((AFace & sfsBold) == (AAsked & sfsBold) ? 2 : 0) + ((AFace & sfsItalic) == (AAsked & sfsItalic) ? 1 : 0);
}

// Returns a face whenever the family is registered, even one that scores 0, because BestScore
// starts at -1; TFreeTypeFont then imitates the missing style. The pointer leads into the
// PrivateFaces vector and lasts only until the next registration or clearing.
const TPrivateFace* FindPrivateFace(const String& AFamily, Byte AStyle)
{
  const TPrivateFace* Best = nullptr;
  Integer BestScore = -1;
  for (const TPrivateFace& F : PrivateFaces())
    if (SameText(F.Family, AFamily)) {
      const Integer Score = SystemFontStyleScore(F.Style, AStyle);
      if (Score > BestScore) {
        Best = &F;
        BestScore = Score;
      }
    }
  return Best;
}

// MatchFontconfig uses these names to see where the aliases of a family end and the general
// fallbacks begin.
bool IsGenericFamily(const String& AFamily)
{
  static const char* const Generic[] = {"sans-serif", "serif", "monospace", "sans", "mono", "cursive",
                                        "fantasy", "system-ui", "emoji", "math"};
  for (const char* G : Generic)
    if (SameText(AFamily, G))
      return true;
  return false;
}

struct TFontFile
{
  String Path;
  Integer Index = 0;
};

// Fontconfig's face for the family, when the family (or an alias fontconfig knows for it) has
// one: the match must be one of the families the substitution put before the generic fallback.
bool MatchFontconfig(const String& AFamily, Byte AStyle, bool AAnyMatch, TFontFile& AFile)
{
  // Fontconfig is started once and the outcome is kept: after a failure every later call returns
  // false at once.
  static const bool Ready = FcInit() == FcTrue;
  if (!Ready)
    return false;
  FcPattern* Pattern = FcPatternCreate();
  FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(AFamily.c_str()));
  FcPatternAddInteger(Pattern, FC_WEIGHT, (AStyle & sfsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(Pattern, FC_SLANT, (AStyle & sfsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Substitution adds the configured aliases and fallbacks to the family list of Pattern itself.
  // The loop below reads that extended list, so Pattern has to live until the loop is done.
  FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
  FcDefaultSubstitute(Pattern);
  FcResult Result = FcResultNoMatch;
  // Fontconfig answers with the nearest font it has, however unrelated, so a match alone does not
  // prove that the family exists.
  FcPattern* Match = FcFontMatch(nullptr, Pattern, &Result);
  bool Found = false;
  if (Match) {
    std::vector<String> Matched;
    FcChar8* Value = nullptr;
    // A font can carry several family names, for instance in different languages, and any one of
    // them may be the one asked for.
    for (int I = 0; FcPatternGetString(Match, FC_FAMILY, I, &Value) == FcResultMatch; ++I)
      Matched.emplace_back(reinterpret_cast<const char*>(Value));
    Found = AAnyMatch;
    const bool AskedGeneric = IsGenericFamily(AFamily);
    for (int I = 0; !Found && FcPatternGetString(Pattern, FC_FAMILY, I, &Value) == FcResultMatch; ++I) {
      const String Family(reinterpret_cast<const char*>(Value));
      // If the list reads "Foo", "Foo Alias", "sans-serif", "Bar", a match on "Bar" is refused,
      // because the search stops at "sans-serif". When the asked family is itself generic, the
      // whole list counts.
      if (!AskedGeneric && IsGenericFamily(Family))
        break;
      Found = std::any_of(Matched.begin(), Matched.end(), [&](const String& M) { return SameText(M, Family); });
    }
    int Index = 0;
    if (Found && FcPatternGetString(Match, FC_FILE, 0, &Value) == FcResultMatch) {
      // The string belongs to Match, so it is copied before the pattern is destroyed.
      AFile.Path = reinterpret_cast<const char*>(Value);
      if (FcPatternGetInteger(Match, FC_INDEX, 0, &Index) == FcResultMatch)
        AFile.Index = Index;
    } else
      Found = false;
    FcPatternDestroy(Match);
  }
  FcPatternDestroy(Pattern);
  return Found;
}

// A font over one FreeType face, which it owns. Every glyph call loads into the face's single
// glyph slot and overwrites what the previous call left there, so results are copied out before
// returning. The destructor body closes the face before the members go, so the bytes in FBytes
// outlive the face that reads them.
class TFreeTypeFont : public TSystemFont
{
public:
  TFreeTypeFont(FT_Face AFace, std::shared_ptr<const std::vector<Byte>> ABytes, String ASource, Byte AStyle)
      : FFace(AFace), FBytes(std::move(ABytes)), FSource(std::move(ASource))
  {
    FFamily = FFace->family_name ? FFace->family_name : "";
    const Byte Has = SystemFontFaceStyle(FFace);
    // Bold and italic are imitated only when the face lacks them; a real bold face is not
    // thickened again.
    FEmbolden = (AStyle & sfsBold) && !(Has & sfsBold);
    FOblique = (AStyle & sfsItalic) && !(Has & sfsItalic);
    FUnderline = (AStyle & sfsUnderline) != 0;
    FStrikeOut = (AStyle & sfsStrikeOut) != 0;
  }
  ~TFreeTypeFont() override { FT_Done_Face(FFace); }

  void SetHeight(Integer AHeight)
  {
    // A negative height asks for the em size in pixels, a positive one for the whole cell from
    // ascender to descender, and 0 stands for an em of 16 pixels.
    const Integer Pixels = std::clamp(AHeight == 0 ? -16 : AHeight, -1024, 1024);
    if (!FT_IS_SCALABLE(FFace) && FFace->num_fixed_sizes > 0) {
      // A bitmap face: the strike nearest to the asked size.
      Integer Best = 0;
      Integer BestDistance = INT_MAX;
      for (Integer I = 0; I < FFace->num_fixed_sizes; ++I) {
        const FT_Bitmap_Size& S = FFace->available_sizes[I];
        // y_ppem is in 64ths of a pixel and height in whole pixels. With -12 asked and strikes of
        // 10 and 13, the distances are 2 and 1, so 13 is chosen; on a tie the earlier strike
        // stays.
        const Integer Size = Pixels < 0 ? Integer((S.y_ppem + 32) >> 6) : Integer(S.height);
        const Integer Distance = std::abs(Size - std::abs(Pixels));
        if (Distance < BestDistance) {
          Best = I;
          BestDistance = Distance;
        }
      }
      FT_Select_Size(FFace, Best);
    } else if (Pixels < 0) {
      FT_Set_Pixel_Sizes(FFace, 0, FT_UInt(-Pixels));
    } else {
      // The request is in 64ths of a pixel, so a cell of 20 pixels is passed as 1280. The width of
      // 0 makes it follow the height.
      FT_Size_RequestRec Request{FT_SIZE_REQUEST_TYPE_CELL, 0, FT_Long(Pixels) * 64, 0, 0};
      FT_Request_Size(FFace, &Request);
    }
    // Both are rounded up to whole pixels so that no part of a row is lost: an ascender of 784
    // (12.25 pixels) gives 13. FreeType's descender is normally negative below the baseline, hence
    // the changed sign; one above the baseline counts as 0.
    FAscender = Integer((FFace->size->metrics.ascender + 63) >> 6);
    FDescender = std::max<Integer>(0, Integer((-FFace->size->metrics.descender + 63) >> 6));
  }

  const String& FamilyName() const override { return FFamily; }
  const String& SourceName() const override { return FSource; }
  bool IsScalable() const override { return FT_IS_SCALABLE(FFace); }
  // Bitmap faces may have no em size; 1 keeps the divisions by it valid.
  Integer UnitsPerEm() const override { return FFace->units_per_EM > 0 ? FFace->units_per_EM : 1; }
  Integer Ascender() const override { return FAscender; }
  Integer Descender() const override { return FDescender; }

  // Index 0 is FreeType's answer for a character that the face does not map.
  bool HasGlyph(char32_t ACode) override { return FT_Get_Char_Index(FFace, FT_ULong(ACode)) != 0; }

  Integer Advance(char32_t ACode) override
  {
    // Goes through LoadGlyph with the flags of grey rendering, so the widening by imitated bold is
    // included. The advance is rounded to the nearest pixel: 480 (7.5 pixels) gives 8.
    if (!LoadGlyph(ACode, FT_LOAD_DEFAULT))
      return 0;
    return Integer((FFace->glyph->advance.x + 32) >> 6);
  }

  // False means that the glyph could not be loaded. A glyph without a picture, such as a space,
  // still returns true with its advance, and with its part of the underline or strikeout so that
  // the line runs on between words.
  bool RenderGlyph(char32_t ACode, bool AMono, TSystemGlyphBitmap& AGlyph) override
  {
    AGlyph = TSystemGlyphBitmap();
    AGlyph.Mono = AMono;
    if (!LoadGlyph(ACode, AMono ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT))
      return false;
    FT_GlyphSlot Slot = FFace->glyph;
    AGlyph.AdvanceX = Integer((Slot->advance.x + 32) >> 6);
    if (Slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(Slot, AMono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
      AddLineBands(AGlyph);
      return true;
    }
    const FT_Bitmap& B = Slot->bitmap;
    if (B.width == 0 || B.rows == 0 || !B.buffer) {
      AddLineBands(AGlyph);
      return true;
    }
    AGlyph.Width = Integer(B.width);
    AGlyph.Rows = Integer(B.rows);
    AGlyph.Left = Slot->bitmap_left;
    AGlyph.Top = Slot->bitmap_top;
    // Rows are packed without padding beyond the last byte: a mono glyph 10 pixels wide takes 2
    // bytes a row, a grey one 10.
    AGlyph.Pitch = AMono ? (AGlyph.Width + 7) / 8 : AGlyph.Width;
    AGlyph.Pixels.assign(size_t(AGlyph.Pitch) * size_t(AGlyph.Rows), 0);
    for (Integer Y = 0; Y < AGlyph.Rows; ++Y) {
      // With a negative pitch the rows lie bottom first in memory, so of 10 rows the top one
      // starts at 9 times the row size. The copy runs from the top in both cases.
      const Byte* Row = B.pitch >= 0 ? B.buffer + size_t(Y) * size_t(B.pitch)
                                     : B.buffer + size_t(AGlyph.Rows - 1 - Y) * size_t(-B.pitch);
      Byte* Out = AGlyph.Pixels.data() + size_t(Y) * size_t(AGlyph.Pitch);
      for (Integer X = 0; X < AGlyph.Width; ++X) {
        const bool IsMonoSource = B.pixel_mode == FT_PIXEL_MODE_MONO;
        // Brings all sources to 0..255. Single bits become 0 or 255, and a grey picture with fewer
        // levels is stretched: value 2 of 5 levels gives 2 * 255 / 4 = 127. A mono result keeps
        // only coverage from 128 up, so that pixel would stay clear.
        const Byte Coverage = IsMonoSource ? ((Row[X >> 3] & (0x80 >> (X & 7))) ? 255 : 0)
                              : B.pixel_mode == FT_PIXEL_MODE_GRAY && B.num_grays > 1
                                  ? Byte(Integer(Row[X]) * 255 / (B.num_grays - 1))
                                  : Row[X];
        if (AMono) {
          if (Coverage >= 128)
            Out[X >> 3] |= Byte(0x80 >> (X & 7));
        } else
          Out[X] = Coverage;
      }
    }
    AddLineBands(AGlyph);
    return true;
  }

  bool OutlineGlyph(char32_t ACode, Double ADeviation, TSystemGlyphOutline& AOutline) override
  {
    AOutline = TSystemGlyphOutline();
    const FT_UInt Index = FT_Get_Char_Index(FFace, FT_ULong(ACode));
    // The outline is loaded unscaled and unhinted, in font units, so it does not depend on the
    // height set with SetHeight.
    if (Index == 0 || !FT_IS_SCALABLE(FFace) ||
        FT_Load_Glyph(FFace, Index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
      return false;
    FT_GlyphSlot Slot = FFace->glyph;
    if (Slot->format != FT_GLYPH_FORMAT_OUTLINE)
      return false;
    const Double Em = Double(UnitsPerEm());
    // The strength is in font units here: with 2048 units per em it is 85. The advance below grows
    // by the same 1/24 em so that thickened glyphs do not crowd together.
    if (FEmbolden)
      FT_Outline_Embolden(&Slot->outline, FT_Pos(Em / 24));
    if (FOblique) {
      // The matrix is in 16.16 fixed point, where 0x10000 is 1. The second entry, about 0.21,
      // moves a point 1000 units above the baseline some 212 units to the right, while points on
      // the baseline stay.
      FT_Matrix Shear{0x10000, 0x0366A, 0, 0x10000};
      FT_Outline_Transform(&Slot->outline, &Shear);
    }
    AOutline.AdvanceX = Double(Slot->metrics.horiAdvance) / Em + (FEmbolden ? 1.0 / 24 : 0);
    // Without a usable deviation, one font unit is the tolerance, which also keeps Segments from
    // dividing by zero.
    TOutlineWalk Walk{&AOutline, 1.0 / Em, ADeviation > 0 ? ADeviation : 1.0 / Em, {}};
    static const FT_Outline_Funcs Funcs{&TOutlineWalk::MoveTo, &TOutlineWalk::LineTo, &TOutlineWalk::ConicTo,
                                        &TOutlineWalk::CubicTo, 0, 0};
    if (FT_Outline_Decompose(&Slot->outline, &Funcs, &Walk) != 0)
      return false;
    // FreeType reports the start of a contour but not its end. MoveTo closes the contour before
    // it, so the last one has to be closed here, before the lines are added.
    Walk.Close();
    // The lines as rectangles over the advance, turning as the glyph's filled contours do.
    const bool Clockwise = FT_Outline_Get_Orientation(&Slot->outline) == FT_ORIENTATION_TRUETYPE;
    for (const TLineBand& Band : LineBands(true)) {
      const Double X0 = 0, X1 = AOutline.AdvanceX, Y0 = Band.Top - Band.Thickness, Y1 = Band.Top;
      if (Clockwise)
        AOutline.Contours.push_back({{X0, Y0}, {X0, Y1}, {X1, Y1}, {X1, Y0}});
      else
        AOutline.Contours.push_back({{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}});
    }
    // The bounds include the lines. The first point sets all four sides, so a glyph lying wholly
    // to one side of the origin is not stretched to reach it.
    bool First = true;
    for (const auto& C : AOutline.Contours)
      for (const TSystemOutlinePoint& P : C) {
        if (First || P.X < AOutline.Left) AOutline.Left = P.X;
        if (First || P.X > AOutline.Right) AOutline.Right = P.X;
        if (First || P.Y < AOutline.Bottom) AOutline.Bottom = P.Y;
        if (First || P.Y > AOutline.Top) AOutline.Top = P.Y;
        First = false;
      }
    return true;
  }

private:
  // Collects the flattened contours while FreeType walks an outline in font units.
  struct TOutlineWalk
  {
    TSystemGlyphOutline* Outline;
    Double Scale;                                // font units to em
    Double Deviation;                            // em
    TSystemOutlinePoint Last;

    TSystemOutlinePoint Em(const FT_Vector* V) const { return {Double(V->x) * Scale, Double(V->y) * Scale}; }
    void Add(const TSystemOutlinePoint& P)
    {
      // The contour must already exist: MoveTo opens it before any line or curve arrives. Last is
      // the pen position from which the next curve starts.
      Outline->Contours.back().push_back(P);
      Last = P;
    }
    void Close()
    {
      if (Outline->Contours.empty())
        return;
      auto& C = Outline->Contours.back();
      // Consumers get contours that close implicitly, so a final point equal to the first is
      // dropped. What then has fewer than three points encloses no area and is removed.
      if (C.size() > 1 && C.front().X == C.back().X && C.front().Y == C.back().Y)
        C.pop_back();
      if (C.size() < 3)
        Outline->Contours.pop_back();
    }
    // Segments for a curve whose second differences reach ASpan em: the chord of each stays
    // within the deviation.
    Integer Segments(Double ASpan, Double AFactor) const
    {
      // The error of a chord falls with the square of the segment count. For a conic with a span
      // of 0.16 and a deviation of 0.001, the root of 0.25 * 0.16 / 0.001 = 40 is 6.3, so 7
      // segments are used. The cap takes precedence over the deviation, and a result that is not
      // finite uses the cap too.
      const Double N = std::ceil(std::sqrt(AFactor * ASpan / Deviation));
      return std::isfinite(N) ? Integer(std::clamp(N, 1.0, Double(cMaxCurveSegments))) : cMaxCurveSegments;
    }
    static TOutlineWalk& Of(void* AUser) { return *static_cast<TOutlineWalk*>(AUser); }
    static int MoveTo(const FT_Vector* ATo, void* AUser)
    {
      TOutlineWalk& W = Of(AUser);
      W.Close();
      W.Outline->Contours.emplace_back();
      W.Add(W.Em(ATo));
      return 0;
    }
    static int LineTo(const FT_Vector* ATo, void* AUser)
    {
      Of(AUser).Add(Of(AUser).Em(ATo));
      return 0;
    }
    static int ConicTo(const FT_Vector* AControl, const FT_Vector* ATo, void* AUser)
    {
      TOutlineWalk& W = Of(AUser);
      const TSystemOutlinePoint P0 = W.Last, P1 = W.Em(AControl), P2 = W.Em(ATo);
      const Integer N = W.Segments(std::hypot(P0.X - 2 * P1.X + P2.X, P0.Y - 2 * P1.Y + P2.Y), 0.25);
      for (Integer I = 1; I <= N; ++I) {
        const Double T = Double(I) / N, U = 1 - T;
        W.Add({U * U * P0.X + 2 * U * T * P1.X + T * T * P2.X, U * U * P0.Y + 2 * U * T * P1.Y + T * T * P2.Y});
      }
      return 0;
    }
    static int CubicTo(const FT_Vector* AControl1, const FT_Vector* AControl2, const FT_Vector* ATo, void* AUser)
    {
      TOutlineWalk& W = Of(AUser);
      const TSystemOutlinePoint P0 = W.Last, P1 = W.Em(AControl1), P2 = W.Em(AControl2), P3 = W.Em(ATo);
      // The second derivative of a cubic runs linearly between these two differences, so the
      // larger one bounds the bend of the whole curve.
      const Double Span = std::max(std::hypot(P0.X - 2 * P1.X + P2.X, P0.Y - 2 * P1.Y + P2.Y),
                                   std::hypot(P1.X - 2 * P2.X + P3.X, P1.Y - 2 * P2.Y + P3.Y));
      const Integer N = W.Segments(Span, 0.75);
      for (Integer I = 1; I <= N; ++I) {
        const Double T = Double(I) / N, U = 1 - T;
        const Double A = U * U * U, B = 3 * U * U * T, C = 3 * U * T * T, D = T * T * T;
        W.Add({A * P0.X + B * P1.X + C * P2.X + D * P3.X, A * P0.Y + B * P1.Y + C * P2.Y + D * P3.Y});
      }
      return 0;
    }
  };

  bool LoadGlyph(char32_t ACode, FT_Int32 AFlags)
  {
    // Advance and RenderGlyph both load here, so imitated styles affect measuring and drawing
    // alike. An unmapped character fails instead of yielding the face's placeholder glyph.
    const FT_UInt Index = FT_Get_Char_Index(FFace, FT_ULong(ACode));
    if (Index == 0 || FT_Load_Glyph(FFace, Index, AFlags) != 0)
      return false;
    // Only outlines are slanted and thickened; a glyph that comes as a bitmap keeps its own look.
    // This has to happen before the caller reads the advance or renders.
    if (FFace->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (FOblique)
        FT_GlyphSlot_Oblique(FFace->glyph);
      if (FEmbolden)
        FT_GlyphSlot_Embolden(FFace->glyph);
    }
    return true;
  }

  // A line drawn with every glyph: its top above the baseline and its thickness, in pixels, or in
  // em units for AEm.
  struct TLineBand
  {
    Double Top = 0, Thickness = 0;
  };

  // Works out the underline and strikeout from the face's own measures, with fallbacks where it
  // has none. Pixel results depend on the size chosen by SetHeight, em results do not.
  std::vector<TLineBand> LineBands(bool AEm) const
  {
    std::vector<TLineBand> Bands;
    if (!FUnderline && !FStrikeOut)
      return Bands;
    const Double Em = Double(FFace->units_per_EM > 0 ? FFace->units_per_EM : 1);
    // Font units to pixels at the current size (or to em units).
    const auto Scale = [&](Double AUnits) {
      // y_scale turns font units into 64ths of a pixel. At 16 pixels with 2048 units per em it is
      // one half, so 100 units become 50, or 0.78 pixel.
      return AEm ? AUnits / Em : Double(FT_MulFix(FT_Long(AUnits), FFace->size->metrics.y_scale)) / 64.0;
    };
    const bool Scalable = FT_IS_SCALABLE(FFace);
    const Double Ascent = AEm ? Double(FFace->ascender) / Em : Double(FAscender);
    const Double Descent = AEm ? -Double(FFace->descender) / Em : Double(FDescender);
    Double UnderThick = Scalable && FFace->underline_thickness > 0 ? Scale(FFace->underline_thickness) : 0;
    // Also catches a thickness that scaled down to nothing.
    if (UnderThick <= 0)
      UnderThick = AEm ? 1.0 / 16 : 1;
    if (FUnderline) {
      // FreeType gives the centre of the underline, while a band is stored by its top, hence the
      // added half thickness. Without a position the line is centred halfway down the descent.
      const Double Centre = Scalable && FFace->underline_position != 0 ? Scale(FFace->underline_position) : -Descent / 2;
      Bands.push_back({Centre + UnderThick / 2, UnderThick});
    }
    if (FStrikeOut) {
      const auto* OS2 = Scalable ? static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_OS2)) : nullptr;
      // A version of 0xFFFF marks a font without this table.
      const bool HasStrike = OS2 && OS2->version != 0xFFFF && OS2->yStrikeoutSize > 0;
      const Double Thick = HasStrike ? Scale(OS2->yStrikeoutSize) : UnderThick;
      // The table's position is already the top edge. The fallback centres the line at 0.3 of the
      // ascent: an ascent of 10 and a thickness of 1 give 3.5, which becomes 4 in pixels.
      const Double Top = HasStrike ? Scale(OS2->yStrikeoutPosition) : Ascent * 0.3 + Thick / 2;
      Bands.push_back({Top, Thick});
    }
    // Whole pixels keep a thin line at least one row high, and AddLineBands can convert the values
    // to integers without losing anything.
    if (!AEm)
      for (TLineBand& B : Bands) {
        B.Thickness = std::max(1.0, std::round(B.Thickness));
        B.Top = std::round(B.Top);
      }
    return Bands;
  }

  // Widens the glyph's picture to hold the lines over its whole advance and draws them.
  void AddLineBands(TSystemGlyphBitmap& AGlyph) const
  {
    const std::vector<TLineBand> Bands = LineBands(false);
    // A glyph that does not advance, such as many combining marks, gets no line of its own.
    if (Bands.empty() || AGlyph.AdvanceX <= 0)
      return;
    // The new picture covers both the glyph and the span from 0 to the advance. A glyph with Left
    // -1, Width 6 and AdvanceX 8 gives columns -1 to 8, so Width becomes 9.
    Integer Left = AGlyph.Width > 0 ? std::min(AGlyph.Left, 0) : 0;
    Integer Right = AGlyph.Width > 0 ? std::max(AGlyph.Left + AGlyph.Width, AGlyph.AdvanceX) : AGlyph.AdvanceX;
    // Without a picture the extremes give way to the first band, and there is at least one here.
    // Bottom is the edge below the last row: a glyph with Top 9 and 9 rows has Bottom 0, and an
    // underline with Top -1 and Thickness 1 lowers it to -2, making 11 rows.
    Integer Top = AGlyph.Width > 0 ? AGlyph.Top : INT_MIN, Bottom = AGlyph.Width > 0 ? AGlyph.Top - AGlyph.Rows : INT_MAX;
    for (const TLineBand& B : Bands) {
      Top = std::max(Top, Integer(B.Top));
      Bottom = std::min(Bottom, Integer(B.Top - B.Thickness));
    }
    // Starts as a copy so that the advance and the mono flag carry over.
    TSystemGlyphBitmap Wide = AGlyph;
    Wide.Left = Left;
    Wide.Top = Top;
    Wide.Width = Right - Left;
    Wide.Rows = Top - Bottom;
    Wide.Pitch = AGlyph.Mono ? (Wide.Width + 7) / 8 : Wide.Width;
    Wide.Pixels.assign(size_t(Wide.Pitch) * size_t(Wide.Rows), 0);
    const auto Put = [&](Integer AX, Integer AY, Byte ACoverage) {
      Byte* Row = Wide.Pixels.data() + size_t(AY) * size_t(Wide.Pitch);
      if (Wide.Mono) {
        if (ACoverage >= 128)
          Row[AX >> 3] |= Byte(0x80 >> (AX & 7));
      } else
        Row[AX] = std::max(Row[AX], ACoverage);
    };
    for (Integer Y = 0; Y < AGlyph.Rows; ++Y)
      for (Integer X = 0; X < AGlyph.Width; ++X) {
        const Byte* Row = AGlyph.Pixels.data() + size_t(Y) * size_t(AGlyph.Pitch);
        const Byte C = AGlyph.Mono ? ((Row[X >> 3] & (0x80 >> (X & 7))) ? 255 : 0) : Row[X];
        // Moves the pixel from the old origin to the new one. Clear pixels are skipped, as the new
        // picture starts out clear.
        if (C)
          Put(X + AGlyph.Left - Left, Y + Top - AGlyph.Top, C);
      }
    for (const TLineBand& B : Bands)
      for (Integer Y = Top - Integer(B.Top); Y < Top - Integer(B.Top) + Integer(B.Thickness); ++Y)
        for (Integer X = -Left; X < AGlyph.AdvanceX - Left; ++X)
          Put(X, Y, 255);
    AGlyph = std::move(Wide);
  }

  FT_Face FFace;
  std::shared_ptr<const std::vector<Byte>> FBytes;   // the memory a registered face reads
  String FSource;
  String FFamily;
  Integer FAscender = 0;
  Integer FDescender = 0;
  bool FEmbolden = false;
  bool FOblique = false;
  bool FUnderline = false;
  bool FStrikeOut = false;
};

}  // namespace

TSystemFont::~TSystemFont() = default;

Integer TSystemFont::TextWidth(std::u32string_view AText)
{
  // Adds the rounded advances one by one, without kerning. The sum stops at INT_MAX instead of
  // overflowing, and characters that the face lacks add 0.
  Int64 Sum = 0;
  for (char32_t C : AText)
    Sum = std::min<Int64>(Sum + Advance(C), INT_MAX);
  return Integer(Sum);
}

std::unique_ptr<TSystemFont> TSystemFont::Create(const String& AFace, Byte AStyle, Integer AHeight)
{
  FT_Library Library = SystemFontLibrary();
  const String Family = AnsiToUtf8(AFace);
  FT_Face Face = nullptr;
  std::shared_ptr<const std::vector<Byte>> Bytes;
  String Source;
  // Registered faces come before installed ones. If the registered face cannot be opened, Face
  // stays null and the search goes on with fontconfig.
  if (const TPrivateFace* P = FindPrivateFace(Family, AStyle)) {
    if (FT_New_Memory_Face(Library, P->Bytes->data(), FT_Long(P->Bytes->size()), P->Index, &Face) == 0) {
      // The font shares ownership of the bytes, so it keeps working after the registration is
      // replaced or cleared.
      Bytes = P->Bytes;
      Source = "memory:" + P->Name;
    }
  }
  if (!Face) {
    TFontFile File;
    // Tries the asked family, then the default family, then whatever fontconfig offers for the
    // default. The first match decides: if its file cannot be opened, no further one is tried and
    // the exception follows.
    if (MatchFontconfig(Family, AStyle, false, File) || MatchFontconfig(cDefaultFontFamily, AStyle, false, File) ||
        MatchFontconfig(cDefaultFontFamily, AStyle, true, File))
      if (FT_New_Face(Library, File.Path.c_str(), File.Index, &Face) == 0)
        Source = File.Path;
  }
  if (!Face)
    throw ESystemFont("font creation failed: " + Family);
  // Characters are looked up by their Unicode code, so the face must use its Unicode map.
  FT_Select_Charmap(Face, FT_ENCODING_UNICODE);
  auto Font = std::make_unique<TFreeTypeFont>(Face, std::move(Bytes), std::move(Source), AStyle);
  // Has to come before the font is handed out: it selects the size that glyph loading needs and
  // fills in the ascender and descender.
  Font->SetHeight(AHeight);
  return Font;
}

Integer RegisterPrivateFont(const String& AName, std::vector<Byte> ABytes)
{
  FT_Library Library = SystemFontLibrary();
  auto Bytes = std::make_shared<const std::vector<Byte>>(std::move(ABytes));
  std::vector<TPrivateFace> Found;
  // The real number of faces is known only once one is open, so the loop starts with 1 and takes
  // the count from the face. A collection of three is read at indexes 0, 1 and 2.
  FT_Long Count = 1;
  for (FT_Long I = 0; I < Count && I < 64; ++I) {
    FT_Face Face = nullptr;
    if (FT_New_Memory_Face(Library, Bytes->data(), FT_Long(Bytes->size()), I, &Face) != 0)
      break;
    Count = Face->num_faces;
    // A face without a family name could not be found later, so it is left out.
    if (Face->family_name)
      Found.push_back({AName, Bytes, I, Face->family_name, SystemFontFaceStyle(Face)});
    FT_Done_Face(Face);
  }
  // Leaves before the table is touched, so bytes that yield no face keep an earlier registration
  // of that name intact.
  if (Found.empty())
    return 0;
  auto& Faces = PrivateFaces();
  // Registering a name again replaces all its faces, whatever the case of the letters, and the new
  // ones go to the end.
  std::erase_if(Faces, [&](const TPrivateFace& F) { return SameText(F.Name, AName); });
  Faces.insert(Faces.end(), Found.begin(), Found.end());
  return Integer(Found.size());
}

// Gives one entry per face, so a family registered with a regular and a bold face appears twice.
std::vector<String> PrivateFontFamilies()
{
  std::vector<String> Result;
  for (const TPrivateFace& F : PrivateFaces())
    Result.push_back(F.Family);
  return Result;
}

void ClearPrivateFonts() { PrivateFaces().clear(); }
