// font_collection.h - the font library: named bitmap fonts with their texture files, loaded from
// and saved to one property-tree file (".collection"), one section a font.
// Main thread only. The library owns its items; each item owns its font.
#pragma once

#include <memory>

#include "rtl/collection.h"

class TQVRBitmapFont;
class TQVRParserStruct;

// The most glyphs all fonts of one library file may ask for together ("MaxChar" summed).
inline constexpr Integer cMaxLibraryChars = 16 * 65536;

class TXFontItem : public TCollectionItem
{
public:
  explicit TXFontItem(TCollection* ACollection);
  ~TXFontItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Name, FontFile and the font (an item whose source has no font ends without one).
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override { return FName; }

  const String& Name() const { return FName; }
  void SetName(const String& AValue) { FName = AValue; }
  const String& FontFile() const { return FFontFile; }
  void SetFontFile(const String& AValue) { FFontFile = AValue; }
  TQVRBitmapFont* Font() const { return FFont.get(); }

  // When FontFile exists: loads it into the font material's texture and frees the texture's GL
  // handles, so that the next draw uploads it. A missing file leaves the texture as it was.
  void LoadFont();

  void SaveToParserStruct(TQVRParserStruct* ANode) const;
  // The keys present in ANode; glyph values are clamped to the font's bounds.
  void LoadFromParserStruct(TQVRParserStruct* ANode);

private:
  String FName;
  String FFontFile;
  std::unique_ptr<TQVRBitmapFont> FFont;
};

class TXFontCollection : public TCollection
{
public:
  TXFontCollection();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // An item named "DefaultName" and its index.
  TXFontItem* AddFont();
  // Callers pass a valid index (EListError otherwise).
  TXFontItem* GetItem(Integer AIndex) const { return static_cast<TXFontItem*>(Items(AIndex)); }
  // The first item whose Name equals AName, ASCII letters folded; nullptr when none.
  TXFontItem* FindByName(const String& AName) const;

  // False and the library unchanged when the file is missing. Raises EReadError naming the file
  // when it is not a property-tree document or its fonts ask for more than cMaxLibraryChars
  // glyphs; the library is then unchanged too.
  bool LoadFromFile(const String& AFileName);
  // Raises EFCreateError when the file cannot be written.
  void SaveToFile(const String& AFileName) const;
  // LoadFont of every item.
  void RebuildFonts();
};
