// wide_font_collection.h - the Unicode font library: fonts drawn at run time from system fonts
// through space text, found by their ID, read from one property-tree file (no writer exists).
// Main thread only. The library owns its items; each item owns its text object from first use.
#pragma once

#include <memory>

#include "game/gui/space_text.h"
#include "rtl/collection.h"

class TQVRParserStruct;
class TXWideFontCollection;


class TXWideFontItem : public TCollectionItem
{
public:
  explicit TXWideFontItem(TCollection* ACollection);
  ~TXWideFontItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override { return FID; }
  TXWideFontCollection* FontCollection() const;

  // The keys of one library section; missing keys give the file defaults.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);

  const TFontName& FontName() const { return FFontName; }
  void SetFontName(const TFontName& AValue) { FFontName = AValue; }
  TFontCharset FontCharset() const { return FFontCharset; }
  void SetFontCharset(TFontCharset AValue) { FFontCharset = AValue; }
  const TFontStyles& FontStyle() const { return FFontStyle; }
  void SetFontStyle(const TFontStyles& AValue) { FFontStyle = AValue; }
  const String& FontFile() const { return FFontFile; }
  // A new name (ASCII letters folded) is stored and, when not empty, its font file installed for
  // the program (see InstallFontFile).
  void SetFontFile(const String& AValue);
  Single Extrusion() const { return FExtrusion; }
  void SetExtrusion(Single AValue) { FExtrusion = AValue; }
  Single AllowedDeviation() const { return FAllowedDeviation; }
  void SetAllowedDeviation(Single AValue) { FAllowedDeviation = AValue; }
  TSpaceTextCharRange CharacterRange() const { return FCharacterRange; }
  void SetCharacterRange(TSpaceTextCharRange AValue) { FCharacterRange = AValue; }
  Integer CharacterRangeFirst() const { return FCharacterRangeFirst; }   // below 0: the library's default
  void SetCharacterRangeFirst(Integer AValue) { FCharacterRangeFirst = AValue; }
  Integer CharacterRangeLast() const { return FCharacterRangeLast; }
  void SetCharacterRangeLast(Integer AValue) { FCharacterRangeLast = AValue; }
  TQVRTextAdjust* Adjust() const { return FAdjust.get(); }
  Single AspectRatio() const { return FAspectRatio; }
  void SetAspectRatio(Single AValue) { FAspectRatio = AValue; }
  Single Oblique() const { return FOblique; }
  void SetOblique(Single AValue) { FOblique = AValue; }
  Single FontHeight() const { return FFontHeight; }
  void SetFontHeight(Single AValue);                         // clamped to -512..512
  Single HSpace() const { return FHSpace; }
  void SetHSpace(Single AValue) { FHSpace = AValue; }
  Single VSpace() const { return FVSpace; }
  void SetVSpace(Single AValue) { FVSpace = AValue; }
  Single XOffset() const { return FXOffset; }
  void SetXOffset(Single AValue) { FXOffset = AValue; }
  Single YOffset() const { return FYOffset; }
  void SetYOffset(Single AValue) { FYOffset = AValue; }
  const String& ID() const { return FID; }
  void SetID(const String& AValue) { FID = AValue; }

  // The item's text object, made and configured on the first request only.
  TQVRSpaceText2D* GetFont();
  bool HasFont() const { return FFont != nullptr; }

private:
  TFontName FFontName = "Arial";
  TFontCharset FFontCharset = 1;
  TFontStyles FFontStyle;
  String FFontFile;
  Single FExtrusion = 0;
  Single FAllowedDeviation = 5;
  TSpaceTextCharRange FCharacterRange = stcrAll;
  Integer FCharacterRangeFirst = 0;
  Integer FCharacterRangeLast = 255;
  std::unique_ptr<TQVRTextAdjust> FAdjust;
  Single FAspectRatio = 0;
  Single FOblique = 0;
  Single FFontHeight = 1;
  Single FHSpace = 0;
  Single FVSpace = 1;
  Single FXOffset = 0;
  Single FYOffset = 0;
  String FID;
  std::unique_ptr<TQVRSpaceText2D> FFont;
};

class TXWideFontCollection : public TCollection
{
public:
  TXWideFontCollection();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // An item whose ID is its decimal index.
  TXWideFontItem* AddItem();
  // Callers pass a valid index (EListError otherwise).
  TXWideFontItem* GetItem(Integer AIndex) const { return static_cast<TXWideFontItem*>(Items(AIndex)); }
  // The first item whose ID equals AID, ASCII letters folded; nullptr when none.
  TXWideFontItem* FindByID(const String& AID) const;

  // False and the library unchanged when the file is missing. Raises EReadError naming the file
  // when it is not a property-tree document; the library is then unchanged too.
  bool LoadFromFile(const String& AFileName);

  // The codes an item's range takes when its own are below 0: the main wide table's range,
  // clamped to 0..65535 (0..255 until the resource configuration sets it).
  Integer DefaultFirstChar() const { return FDefaultFirstChar; }
  Integer DefaultLastChar() const { return FDefaultLastChar; }
  void SetCharacterRange(Integer AFirst, Integer ALast);

private:
  Integer FDefaultFirstChar = 0;
  Integer FDefaultLastChar = 255;
};

// Installs a font file for this program only: the file is read through the engine file system (a
// name from content stays inside the program's folders) and its faces join the private registry
// that font lookups search before the system's fonts. False when the name is refused, the file is
// missing, or FreeType cannot read it.
bool InstallFontFile(const String& AFileName, String* AError = nullptr);
