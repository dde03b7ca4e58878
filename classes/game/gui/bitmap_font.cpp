// bitmap_font.cpp - bitmap fonts and the flat text object.
#include "game/gui/bitmap_font.h"

#include <algorithm>
#include <climits>

#include "qvrbase/core/geometry.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"
#include "rtl/numbers.h"

namespace {

// Measures, wraps and draws one-byte text from a table of glyphs cut from one texture, and gives
// the scene an object that shows such a text. The glyph table and the texture have to be filled
// first; measuring and wrapping read the glyph widths, while drawing walks the text with a pen and
// emits a quad per glyph. A CR ends a line in all three, so wrapped text can be measured or drawn
// as it is. The text object registers with its font as a user and holds a free notification, so
// either one can go first.
constexpr char cBitmapFontCR = '\r';
constexpr char cBitmapFontTab = '\t';

// Sums run in 64 bits and are cut to the Integer range here, so a huge text gives INT_MAX instead
// of wrapping round to a negative size.
Integer ClampedSum(Int64 ASum) { return Integer(std::clamp<Int64>(ASum, INT_MIN, INT_MAX)); }

}  // namespace

// TQVRCustomBitmapFont ---------------------------------------------------------------------------

const TMetaClass& TQVRCustomBitmapFont::StaticClass()
{
  static const TMetaClass M("TQVRCustomBitmapFont", &TQVRUpdateAbleComponent::StaticClass(),
                            FactoryOf<TQVRCustomBitmapFont>());
  return M;
}

// The table starts with 256 entries, one for each value a byte can have, all with Width 0 until
// they are filled in.
TQVRCustomBitmapFont::TQVRCustomBitmapFont(TComponent* AOwner)
    : TQVRUpdateAbleComponent(AOwner), FChars(256), FMaterial(std::make_unique<TQVRMaterial>(this))
{
  // Text is drawn unlit and blended by the texture's alpha, one texel a screen pixel.
  FMaterial->SetBlendingMode(bmTransparency);
  FMaterial->SetMaterialOptions(MaterialOptionBit(moIgnoreFog) | MaterialOptionBit(moNoLighting));
  TQVRTexture* Texture = FMaterial->GetTexture();
  // Modulate multiplies each texel by the current colour, which is how the AColor of RenderString
  // tints the glyphs.
  Texture->SetTextureMode(tmModulate);
  Texture->SetMinFilter(miNearest);
  Texture->SetMagFilter(maNearest);
}

TQVRCustomBitmapFont::~TQVRCustomBitmapFont() = default;

// The copied Rects now point into this font's own texture, so that texture must have the same
// glyph layout as the source's. The users stay registered where they were.
void TQVRCustomBitmapFont::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRCustomBitmapFont*>(ASource)) {
    FHSpace = Source->FHSpace;
    FVSpace = Source->FVSpace;
    FChars = Source->FChars;
    FCharHeight = Source->FCharHeight;
    return;
  }
  TQVRUpdateAbleComponent::Assign(ASource);
}

void TQVRCustomBitmapFont::RegisterUser(TQVRBaseSceneObject* AUser)
{
  // A user listed twice would be told twice of one change, and a null one would be called through
  // in NotifyUsers.
  if (AUser && std::find(FUsers.begin(), FUsers.end(), AUser) == FUsers.end())
    FUsers.push_back(AUser);
}

void TQVRCustomBitmapFont::UnRegisterUser(TQVRBaseSceneObject* AUser) { std::erase(FUsers, AUser); }

void TQVRCustomBitmapFont::NotifyUsers()
{
  // ReportChange may unregister users while the loop runs. Walking from the back and testing the
  // index again keeps the access inside the shortened list.
  for (Integer I = Integer(FUsers.size()) - 1; I >= 0; --I)
    if (I < Integer(FUsers.size()))
      FUsers[size_t(I)]->ReportChange(this);
}

void TQVRCustomBitmapFont::SetHSpace(Integer AValue) { FHSpace = std::max(AValue, 0); }

void TQVRCustomBitmapFont::SetVSpace(Integer AValue) { FVSpace = std::max(AValue, 0); }

void TQVRCustomBitmapFont::SetCharCount(Integer ACount)
{
  // New entries are default glyphs with Width 0. Resizing may move the table, so pointers from
  // CharInfo or GetCharInfo must not be kept across this call.
  FChars.resize(size_t(std::clamp(ACount, 0, cMaxFontChars)));
}

Integer TQVRCustomBitmapFont::GetCharWidth(Integer ACode) const
{
  const TQVRCharInfo* Info = GetCharInfo(ACode);
  return Info ? Info->Width : 0;
}

void TQVRCustomBitmapFont::SetCharWidth(Integer ACode, Integer AWidth)
{
  if (TQVRCharInfo* Info = CharInfo(ACode))
    Info->Width = AWidth;
}

const TQVRCharInfo* TQVRCustomBitmapFont::GetCharInfo(Integer ACode) const
{
  return ACode >= 0 && ACode < CharCount() ? &FChars[size_t(ACode)] : nullptr;
}

TQVRCharInfo* TQVRCustomBitmapFont::CharInfo(Integer ACode)
{
  return ACode >= 0 && ACode < CharCount() ? &FChars[size_t(ACode)] : nullptr;
}

// Each counted character adds its width plus HSpace, the last one too: widths 5 and 6 with HSpace
// 1 give 13. RenderString passes the rest of the text from a line's start and relies on the stop
// at the CR.
Integer TQVRCustomBitmapFont::GetLineWidth(std::string_view AText) const
{
  Int64 Result = 0;
  for (const char Ch : AText) {
    const Byte C = Byte(Ch);
    if (Ch == cBitmapFontCR)
      break;
    if (C >= 32)
      Result += GetCharWidth(C) + FHSpace;
    else if (Ch == cBitmapFontTab) {
      const Integer W = GetCharWidth(C);
      // A tab without a width of its own counts as a space; other codes below 32 add nothing.
      Result += (W != 0 ? W : GetCharWidth(' ')) + FHSpace;
    }
  }
  return ClampedSum(Result);
}

// Keeps a running line width and the widest so far, and adds one line step for a CR that has text
// after it. With CharHeight 10 and VSpace 1, "a", CR, "b" is 21 high, while "a", CR stays at 10.
TQVRTextSize TQVRCustomBitmapFont::MeasureText(std::string_view AText) const
{
  if (AText.empty())
    return {};
  Int64 Height = FCharHeight;
  Int64 Line = 0;
  Int64 Widest = 0;
  for (size_t I = 0; I < AText.size(); ++I) {
    const char Ch = AText[I];
    if (Ch != cBitmapFontCR) {
      const Byte C = Byte(Ch);
      Integer W = GetCharWidth(C);
      if (Ch == cBitmapFontTab && W < 1)
        W = GetCharWidth(' ');
      Line = std::min<Int64>(Line + W + FHSpace, INT_MAX);
      continue;
    }
    Widest = std::max(Widest, Line);
    Line = 0;
    // Control codes right after a CR, such as the LF of a CR LF pair, belong to the line break and
    // must not widen the next line. Tabs and further CRs are kept, as they have a meaning of their
    // own.
    while (I + 1 < AText.size() && Byte(AText[I + 1]) < 32 && AText[I + 1] != cBitmapFontTab &&
           AText[I + 1] != cBitmapFontCR)
      ++I;
    if (I + 1 < AText.size())
      Height = std::min<Int64>(Height + FCharHeight + FVSpace, INT_MAX);
  }
  // The last line has no CR to close it, so it is compared here.
  Widest = std::max(Widest, Line);
  return {ClampedSum(Widest), ClampedSum(Height)};
}

// Works on a copy that grows while it is walked, so positions refer to Result and not to AText.
// With widths of 5, HSpace 1 and AWidth 20, "ab cd" reaches 24 at the "d" and the CR goes in
// before the "c"; the blank stays at the end of the first line.
String TQVRCustomBitmapFont::WrapText(std::string_view AText, Integer AWidth) const
{
  String Result(AText);
  Int64 Line = 0;
  size_t WordStart = String::npos;          // in Result, on the current line
  bool NextStartsWord = false;
  for (size_t I = 0; I < Result.size(); ++I) {
    const char Ch = Result[I];
    if (Ch == cBitmapFontCR) {
      Line = 0;
      WordStart = String::npos;
      NextStartsWord = true;
      continue;
    }
    if (Ch == ' ' || Ch == cBitmapFontTab) {
      NextStartsWord = true;
      continue;
    }
    const Integer W = GetCharWidth(Byte(Ch));
    // Glyphs without a width, such as an LF with no entry of its own, neither start a word nor
    // cause a break.
    if (W <= 0)
      continue;
    if (NextStartsWord) {
      WordStart = I;
      NextStartsWord = false;
    }
    Line += W + FHSpace;
    if (Line < AWidth)
      continue;
    if (WordStart != String::npos) {
      // The word moves to a new line; the walk goes on at its second character.
      Result.insert(WordStart, 1, cBitmapFontCR);
      I = WordStart + 1;
      // A moved word has no start any more, so if it is still too long it is cut between glyphs by
      // the other branch.
      WordStart = String::npos;
    } else {
      // No word start on this line, so the break falls before the current glyph: at AWidth 20 and
      // 6 a glyph, "abcdef" becomes "abc", CR, "def". The index then steps back onto that glyph,
      // which is not examined again.
      Result.insert(I, 1, cBitmapFontCR);
      ++I;
    }
    Line = 0;
  }
  return Result;
}

// Emits the text as one batch of quads under the font's material. The pen stands at the top left
// of the next glyph and alignment is worked out again for each line.
void TQVRCustomBitmapFont::RenderString(TQVRRenderContextInfo& ARci, std::string_view AText,
                                        const TQVRCharRenderEvent& AOnChar, const TVector4f* AStart,
                                        const TVector4f& AColor, Integer ALayout, Integer AAlignment)
{
  if (AText.empty())
    return;
  const TVector4f Start = AStart ? *AStart : TVector4f{0, 0, 0, 1};
  auto AlignOffset = [&](size_t AFrom) -> Single {
    if (AAlignment != 1 && AAlignment != 2)
      return 0;
    const Integer W = GetLineWidth(AText.substr(AFrom));
    return AAlignment == 1 ? -Single(W) : -Single(Round(Extended(W) / 2));
  };
  const Int64 Lines = std::count(AText.begin(), AText.end(), cBitmapFontCR) + 1;
  // The gap lies between lines only: three lines of height 10 with VSpace 1 are 33 - 1 = 32 high.
  // Bottom layout starts the pen at 32, so the line tops are 32, 21 and 10 and the last line ends
  // at 0.
  const Int64 H = Lines * (Int64(FCharHeight) + FVSpace) - FVSpace;
  const Single LayoutOffset = ALayout == 2 ? Single(H) : ALayout == 1 ? Single(Round(Extended(H) / 2)) : 0;
  TVector4f Pen{AlignOffset(0) + Start.X, LayoutOffset + Start.Y, 0, 1};
  const Single LineStep = Single(Int64(FCharHeight) + FVSpace);

  FMaterial->Apply(ARci);
  // Set after Apply, so that nothing the material sets can replace the text colour.
  glColor4f(AColor.X, AColor.Y, AColor.Z, AColor.W);
  // AOnChar runs between glBegin and glEnd, where OpenGL accepts little besides vertex data; a
  // callback must not change other GL state there.
  glBegin(GL_QUADS);
  for (size_t I = 0; I < AText.size(); ++I) {
    const char Ch = AText[I];
    const Byte C = Byte(Ch);
    const Integer Position = Integer(std::min<size_t>(I + 1, INT_MAX));
    if (Ch == ' ' || Ch == cBitmapFontTab) {
      Pen.X += Single(GetCharWidth(' '));
      if (AOnChar)
        AOnChar(this, Position, Pen, GetCharInfo(C));
    } else if (Ch == cBitmapFontCR) {
      // After a trailing CR, I + 1 equals the text size, which substr still accepts and which
      // gives an empty line of width 0.
      Pen.X = AlignOffset(I + 1) + Start.X;
      Pen.Y -= LineStep;
    } else if (C > 32) {
      const TQVRCharInfo* Info = GetCharInfo(C);
      // SetCharCount can make the table shorter than 256; a byte beyond it draws nothing, moves
      // nothing and is not reported.
      if (!Info)
        continue;
      const Single L = Pen.X + Single(Info->OffsX), T = Pen.Y - Single(Info->OffsY);
      const Single R = L + Single(Info->PixelW), B = T - Single(Info->PixelH);
      // The corners run top left, bottom left, bottom right, top right, counter-clockwise with y
      // upward, which is OpenGL's default front face.
      glTexCoord2f(Info->Rect.X, Info->Rect.Y);
      glVertex2f(L, T);
      glTexCoord2f(Info->Rect.X, Info->Rect.W);
      glVertex2f(L, B);
      glTexCoord2f(Info->Rect.Z, Info->Rect.W);
      glVertex2f(R, B);
      glTexCoord2f(Info->Rect.Z, Info->Rect.Y);
      glVertex2f(R, T);
      // The advance is Width, not the quad's PixelW, so a glyph may be drawn wider or narrower
      // than the room it takes.
      Pen.X += Single(Info->Width + FHSpace);
      if (AOnChar)
        AOnChar(this, Position, Pen, Info);
    }
  }
  glEnd();
  FMaterial->Revert(ARci);
}

// TQVRBitmapFont ---------------------------------------------------------------------------------

const TMetaClass& TQVRBitmapFont::StaticClass()
{
  using T = TQVRBitmapFont;
  static const TMetaClass M("TQVRBitmapFont", &TQVRCustomBitmapFont::StaticClass(), FactoryOf<T>(),
                            {IntegerProperty<T>("HSpace", &T::HSpace, &T::SetHSpace, 1),
                             IntegerProperty<T>("VSpace", &T::VSpace, &T::SetVSpace, 1)});
  return M;
}

void TQVRBitmapFont::Assign(const TPersistent* ASource)
{
  TQVRCustomBitmapFont::Assign(ASource);
  // Told last, when the new table and spacing are in place for users that measure again at once.
  NotifyUsers();
}

// TQVRFlatText -----------------------------------------------------------------------------------

const TMetaClass& TQVRFlatText::StaticClass()
{
  using T = TQVRFlatText;
  // The enum names stand in the order of the TAlignment and TTextLayout values; a new value needs
  // its name at the same place.
  static const TMetaClass M(
      "TQVRFlatText", &TQVRImmaterialSceneObject::StaticClass(), FactoryOf<T>(),
      {StringProperty<T>("Text", &T::Text, &T::SetText),
       EnumProperty<T>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}, &T::Alignment, &T::SetAlignment,
                       taLeftJustify),
       EnumProperty<T>("Layout", {"tlTop", "tlCenter", "tlBottom"}, &T::Layout, &T::SetLayout, tlTop)});
  return M;
}

TQVRFlatText::TQVRFlatText(TComponent* AOwner)
    : TQVRImmaterialSceneObject(AOwner), FModulateColor(std::make_unique<TQVRColor>(this, TVector4f{1, 1, 1, 1}))
{
  FObjectStyle.Include(osDirectDraw);
  FObjectStyle.Include(osNoVisibilityCulling);
}

// Takes the object out of the font's user list, which would otherwise keep a dangling pointer.
TQVRFlatText::~TQVRFlatText() { SetBitmapFont(nullptr); }

void TQVRFlatText::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRFlatText*>(ASource)) {
    SetBitmapFont(Source->FBitmapFont);
    SetText(Source->FText);
    SetAlignment(Source->FAlignment);
    SetLayout(Source->FLayout);
    SetModulateColor(Source->FModulateColor.get());
    SetOptions(Source->FOptions);
  }
  TQVRImmaterialSceneObject::Assign(ASource);
}

// Registration and free notification are taken and given up together, the old font's before the
// new one's. Null simply detaches the text.
void TQVRFlatText::SetBitmapFont(TQVRCustomBitmapFont* AValue)
{
  if (AValue == FBitmapFont)
    return;
  if (FBitmapFont) {
    FBitmapFont->UnRegisterUser(this);
    FBitmapFont->RemoveFreeNotification(this);
  }
  FBitmapFont = AValue;
  if (FBitmapFont) {
    FBitmapFont->RegisterUser(this);
    FBitmapFont->FreeNotification(this);
  }
  MarkStructureChanged();
}

void TQVRFlatText::SetText(const String& AValue)
{
  FText = AValue;
  MarkStructureChanged();
}

void TQVRFlatText::SetAlignment(TAlignment AValue)
{
  FAlignment = AValue;
  MarkStructureChanged();
}

void TQVRFlatText::SetLayout(TTextLayout AValue)
{
  FLayout = AValue;
  MarkStructureChanged();
}

void TQVRFlatText::SetModulateColor(const TQVRColor* AValue) { FModulateColor->Assign(AValue); }

void TQVRFlatText::SetOptions(TQVRFlatTextOptions AValue)
{
  if (AValue == FOptions)
    return;
  FOptions = AValue;
  MarkStructureChanged();
}

void TQVRFlatText::Notification(TComponent* AComponent, TOperation AOperation)
{
  // The font is going away, so the pointer is just dropped; SetBitmapFont would call back into it.
  if (AOperation == opRemove && AComponent == FBitmapFont)
    FBitmapFont = nullptr;
  TQVRImmaterialSceneObject::Notification(AComponent, AOperation);
}

void TQVRFlatText::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (!FBitmapFont || FText.empty())
    return;
  TQVRStateCache* Cache = ARci.GLStates;
  // Both states are read before anything changes them, so that they can be put back for the
  // objects drawn next.
  const bool WasBlend = Cache->StateEnabled(glsBlend);
  const bool WasCull = Cache->StateEnabled(glsCullFace);
  Cache->SetPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (FModulateColor->Alpha() != 1) {
    Cache->EnableState(glsBlend);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (FOptions.Contains(ftoTwoSided))
    Cache->DisableState(glsCullFace);
  // FLayout is passed as its number: tlTop, tlCenter and tlBottom are 0, 1 and 2, just what
  // ALayout expects.
  FBitmapFont->RenderString(ARci, FText, nullptr, nullptr, FModulateColor->Color(), FLayout,
                            FAlignment == taRightJustify ? 1 : FAlignment == taCenter ? 2 : 0);
  WasBlend ? Cache->EnableState(glsBlend) : Cache->DisableState(glsBlend);
  WasCull ? Cache->EnableState(glsCullFace) : Cache->DisableState(glsCullFace);
}
