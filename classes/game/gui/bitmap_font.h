// bitmap_font.h - bitmap fonts: 8-bit text (one byte a character, the code page's) measured,
// wrapped and drawn as textured quads cut from one font texture, and the flat text object that
// draws a text with one in its own plane. Every measure is in pixels of the font texture.
// Main thread only. A font owns its material; its users (scene objects drawing with it) are not
// owned and are told of every change.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/scene_objects.h"

class TQVRBaseSceneObject;
class TQVRColor;
class TQVRCustomBitmapFont;
class TQVRMaterial;
struct TQVRRenderContextInfo;

// The bound of every glyph value a font reads: Width, sizes and offsets stay within ±32,768.
inline constexpr Integer cMaxGlyphValue = 32768;
// The most glyphs one font holds.
inline constexpr Integer cMaxFontChars = 65536;

// One glyph: its advance, where it sits in the texture and how its quad lies beside the pen.
struct TQVRCharInfo
{
  Integer Width = 0;                 // advance; 0 counts as no glyph when measuring and wrapping
  TVector4f Rect{};                  // texture coordinates: left, top (X, Y), right, bottom (Z, W)
  Integer PixelW = 0;                // size of the quad
  Integer PixelH = 0;
  Integer OffsX = 0;                 // quad to the right of the pen
  Integer OffsY = 0;                 // quad down from the line's top
};
using TQVRCharInfoArray = std::vector<TQVRCharInfo>;

struct TQVRTextSize
{
  Integer Width = 0;
  Integer Height = 0;
};

// Called after each drawn or skipped blank: the 1-based position of the character, the pen after
// it (the callback may move it: the next character starts there) and the glyph (nullptr for a
// blank without one).
using TQVRCharRenderEvent =
    std::function<void(TQVRCustomBitmapFont* AFont, Integer APosition, TVector4f& APen, const TQVRCharInfo* AInfo)>;

class TQVRCustomBitmapFont : public TQVRUpdateAbleComponent
{
public:
  explicit TQVRCustomBitmapFont(TComponent* AOwner);
  ~TQVRCustomBitmapFont() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // HSpace, VSpace, the glyph table and CharHeight of another bitmap font (not the material).
  void Assign(const TPersistent* ASource) override;

  virtual void RegisterUser(TQVRBaseSceneObject* AUser);      // once
  virtual void UnRegisterUser(TQVRBaseSceneObject* AUser);
  const std::vector<TQVRBaseSceneObject*>& Users() const { return FUsers; }

  Integer HSpace() const { return FHSpace; }
  void SetHSpace(Integer AValue);    // negative values become 0
  Integer VSpace() const { return FVSpace; }
  void SetVSpace(Integer AValue);
  Integer CharHeight() const { return FCharHeight; }
  void SetCharHeight(Integer AValue) { FCharHeight = AValue; }
  TQVRMaterial* Material() const { return FMaterial.get(); }

  Integer CharCount() const { return Integer(FChars.size()); }
  // Negative counts give 0, counts above cMaxFontChars that many; glyphs below the count stay.
  void SetCharCount(Integer ACount);
  Integer GetCharWidth(Integer ACode) const;                  // 0 outside the table
  void SetCharWidth(Integer ACode, Integer AWidth);           // ignored outside the table
  const TQVRCharInfo* GetCharInfo(Integer ACode) const;       // nullptr outside the table
  TQVRCharInfo* CharInfo(Integer ACode);                      // nullptr outside the table
  const TQVRCharInfoArray& Chars() const { return FChars; }

  // The width of the text up to its end or its first CR.
  Integer GetLineWidth(std::string_view AText) const;
  // The widest line and the height of all lines.
  TQVRTextSize MeasureText(std::string_view AText) const;
  // The text with CR inserted so that lines stay narrower than AWidth.
  String WrapText(std::string_view AText, Integer AWidth) const;
  // Draws the text from AStart (nullptr: the origin), y upward, lines downward. ALayout 0 top,
  // 1 centre, 2 bottom; AAlignment 0 left, 1 right, 2 centre, by GetLineWidth, while blanks are
  // drawn without HSpace (a right-aligned line with blanks ends short of AStart).
  void RenderString(TQVRRenderContextInfo& ARci, std::string_view AText, const TQVRCharRenderEvent& AOnChar,
                    const TVector4f* AStart, const TVector4f& AColor, Integer ALayout, Integer AAlignment);

protected:
  // Each user's change report, the last registered first.
  void NotifyUsers();

private:
  Integer FHSpace = 1;
  Integer FVSpace = 1;
  Integer FCharHeight = 0;
  TQVRCharInfoArray FChars;
  std::unique_ptr<TQVRMaterial> FMaterial;
  std::vector<TQVRBaseSceneObject*> FUsers;                   // not owned
};

// The font class of the font library.
class TQVRBitmapFont : public TQVRCustomBitmapFont
{
public:
  using TQVRCustomBitmapFont::TQVRCustomBitmapFont;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // Then tells every user.
  void Assign(const TPersistent* ASource) override;
};

enum TAlignment : Byte { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout : Byte { tlTop, tlCenter, tlBottom };
enum TQVRFlatTextOption : Byte { ftoTwoSided };
using TQVRFlatTextOptions = TSet<TQVRFlatTextOption, ftoTwoSided>;

// A text drawn with a bitmap font at the object's origin, in its own plane.
class TQVRFlatText : public TQVRImmaterialSceneObject
{
public:
  explicit TQVRFlatText(TComponent* AOwner);
  ~TQVRFlatText() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  TQVRCustomBitmapFont* BitmapFont() const { return FBitmapFont; }
  void SetBitmapFont(TQVRCustomBitmapFont* AValue);
  const String& Text() const { return FText; }
  void SetText(const String& AValue);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout AValue);
  TQVRColor* ModulateColor() const { return FModulateColor.get(); }
  void SetModulateColor(const TQVRColor* AValue);
  TQVRFlatTextOptions Options() const { return FOptions; }
  void SetOptions(TQVRFlatTextOptions AValue);

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  TQVRCustomBitmapFont* FBitmapFont = nullptr;                // not owned; a free notification is held
  String FText;
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  std::unique_ptr<TQVRColor> FModulateColor;
  TQVRFlatTextOptions FOptions;
};
