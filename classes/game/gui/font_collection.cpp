// font_collection.cpp - the font library and its file.
#include "game/gui/font_collection.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "game/gui/bitmap_font.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// The range is symmetric because the offsets OffsX and OffsY may be negative; a value beyond
// either end is pulled to that end, not rejected.
Integer FontClampGlyphValue(Integer AValue) { return std::clamp(AValue, -cMaxGlyphValue, cMaxGlyphValue); }

// NaN and both infinities become 0, so a damaged "Rect" entry cannot carry a non-finite texture
// coordinate into the glyph table.
Single FontFiniteOrZero(Single AValue) { return std::isfinite(AValue) ? AValue : 0; }

// The decimal code a child of "info" is named by, or -1.
Integer FontGlyphCode(const String& AName)
{
  // The whole name must parse: "65" gives 65, while "65a" stops before the end, "" has no digits
  // and a number too big for Integer sets Error, so those three give -1. A name such as "-5" still
  // comes back as -5; the loader depends on CharInfo to answer nullptr for a code that has no
  // glyph.
  Integer Code = -1;
  const char* End = AName.data() + AName.size();
  const auto [Ptr, Error] = std::from_chars(AName.data(), End, Code);
  return Error == std::errc() && Ptr == End && !AName.empty() ? Code : -1;
}

}  // namespace

// TXFontItem -------------------------------------------------------------------------------------

const TMetaClass& TXFontItem::StaticClass()
{
  using T = TXFontItem;
  static const TMetaClass M("TXFontItem", &TCollectionItem::StaticClass(), FactoryOf<T>(),
                            {StringProperty<T>("Name", &T::Name, &T::SetName),
                             StringProperty<T>("FontFile", &T::FontFile, &T::SetFontFile)});
  return M;
}

// The font is created without an owner component, which leaves the unique_ptr as its owner.
TXFontItem::TXFontItem(TCollection* ACollection)
    : TCollectionItem(ACollection), FFont(std::make_unique<TQVRBitmapFont>(nullptr))
{
}

TXFontItem::~TXFontItem() = default;

void TXFontItem::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TXFontItem*>(ASource)) {
    FName = Source->FName;
    FFontFile = Source->FFontFile;
    // The font is copied by content, never shared, so the two items can be changed or destroyed
    // independently. An item that had lost its font gets a new one before the copy.
    if (!Source->FFont)
      FFont.reset();
    else {
      if (!FFont)
        FFont = std::make_unique<TQVRBitmapFont>(nullptr);
      FFont->Assign(Source->FFont.get());
    }
    return;
  }
  TCollectionItem::Assign(ASource);
}

void TXFontItem::LoadFont()
{
  // The existence check comes before the material is touched, so a missing file leaves the texture
  // and its handles as they are.
  if (!FFont || FFontFile.empty() || !FileStreamExists(FFontFile))
    return;
  TQVRTexture* Texture = FFont->Material()->GetTexture();
  // The image class is chosen before Image() is asked for, because the object it returns has to be
  // one that can load a picture file.
  Texture->SetImageClassName("TQVRPicFileImage");
  Texture->Image()->LoadFromFile(FFontFile);
  Texture->SetDisabled(false);
  Texture->FreeGLHandles();
}

void TXFontItem::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  ANode->SetValue("Name", FName);
  ANode->SetValue("FontFile", FFontFile);
  if (!FFont)
    return;
  ANode->SetIntValue("HSpace", FFont->HSpace());
  ANode->SetIntValue("VSpace", FFont->VSpace());
  ANode->SetIntValue("CharHeight", FFont->CharHeight());
  ANode->SetIntValue("MaxChar", FFont->CharCount());
  TQVRParserStruct* Material = ANode->ForceKey("Material");
  FFont->Material()->SaveToParserStruct(Material);
  // Written after the material has saved itself, so that this key holds FFontFile whatever the
  // material put there.
  Material->SetValue("Texture.Image", FFontFile);
  TQVRParserStruct* Info = ANode->ForceKey("info");
  for (Integer Code = 0; Code < FFont->CharCount(); ++Code) {
    const TQVRCharInfo* C = FFont->GetCharInfo(Code);
    // Glyphs without a width are left out to keep the file short. A font with 256 codes and 90
    // visible glyphs writes 90 children, each named by its decimal code.
    if (C->Width <= 0)
      continue;
    TQVRParserStruct* Glyph = Info->ForceKey(IntToStr(Code));
    Glyph->SetIntValue("Width", C->Width);
    Glyph->SetIntValue("OffsX", C->OffsX);
    Glyph->SetIntValue("OffsY", C->OffsY);
    Glyph->SetIntValue("PixelW", C->PixelW);
    Glyph->SetIntValue("PixelH", C->PixelH);
    Glyph->SetVectorValue("Rect", C->Rect);
  }
}

void TXFontItem::LoadFromParserStruct(TQVRParserStruct* ANode)
{
  // A section without "Name" keeps the name the item already has, which for a new item is the
  // default one given by AddFont.
  if (ANode->FindKey("Name"))
    FName = ANode->GetValue("Name");
  FFontFile = ANode->GetValue("FontFile");
  if (!FFont)
    FFont = std::make_unique<TQVRBitmapFont>(nullptr);
  TQVRBitmapFont* Font = FFont.get();
  if (ANode->FindKey("HSpace"))
    Font->SetHSpace(FontClampGlyphValue(ANode->GetIntValue("HSpace")));
  if (ANode->FindKey("VSpace"))
    Font->SetVSpace(FontClampGlyphValue(ANode->GetIntValue("VSpace")));
  if (ANode->FindKey("CharHeight"))
    Font->SetCharHeight(FontClampGlyphValue(ANode->GetIntValue("CharHeight")));
  // The glyph count is set before the "info" loop, since that loop asks the font for glyph entries
  // by code and skips those the font does not have.
  if (ANode->FindKey("MaxChar"))
    Font->SetCharCount(ANode->GetIntValue("MaxChar"));
  // An absent "Material" reads as an empty one: the material's defaults.
  TQVRParserStruct Empty;
  TQVRParserStruct* Material = ANode->FindKey("Material");
  Font->Material()->LoadFromParserStruct(Material ? Material : &Empty);
  if (TQVRParserStruct* Info = ANode->FindKey("info"))
    for (int I = 0; I < Info->Count(); ++I) {
      TQVRParserStruct* Glyph = Info->Items(I);
      // Names that are not a code of this font give no entry and are skipped, so one bad child
      // does not stop the others from loading.
      TQVRCharInfo* C = Font->CharInfo(FontGlyphCode(Glyph->Name()));
      if (!C)
        continue;
      C->Width = FontClampGlyphValue(Glyph->GetIntValue("Width"));
      C->OffsX = FontClampGlyphValue(Glyph->GetIntValue("OffsX"));
      C->OffsY = FontClampGlyphValue(Glyph->GetIntValue("OffsY"));
      C->PixelW = FontClampGlyphValue(Glyph->GetIntValue("PixelW"));
      C->PixelH = FontClampGlyphValue(Glyph->GetIntValue("PixelH"));
      const TVector4f R = Glyph->GetVectorValue("Rect", TVector4f{});
      // Each component is checked by itself: {0.5, NaN, 1, 1} is stored as {0.5, 0, 1, 1}.
      C->Rect = {FontFiniteOrZero(R.X), FontFiniteOrZero(R.Y), FontFiniteOrZero(R.Z), FontFiniteOrZero(R.W)};
    }
}

// TXFontCollection -------------------------------------------------------------------------------

const TMetaClass& TXFontCollection::StaticClass()
{
  static const TMetaClass M("TXFontCollection", &TCollection::StaticClass(), FactoryOf<TXFontCollection>());
  return M;
}

// The item class given here is what Add() creates, and it is the ground for the static_casts in
// AddFont and GetItem.
TXFontCollection::TXFontCollection() : TCollection(&TXFontItem::StaticClass()) {}

TXFontItem* TXFontCollection::AddFont()
{
  auto* Item = static_cast<TXFontItem*>(Add());
  // The index is read after Add(), so the first font of an empty library becomes "DefaultName0".
  Item->SetName("DefaultName" + IntToStr(Item->Index()));
  return Item;
}

TXFontItem* TXFontCollection::FindByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetItem(I)->Name(), AName))
      return GetItem(I);
  return nullptr;
}

bool TXFontCollection::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return false;
  // The document is parsed and its glyph total checked before Clear(), so both errors below leave
  // the current fonts in place.
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName))
    throw EReadError(Format("%s: not a font library (line %d)", AFileName, Document.ErrorLine() + 1));
  // The total is 64 bits wide and each share is clamped first, so a huge or negative "MaxChar"
  // cannot wrap the sum or lower it. A section without the key counts as 256 glyphs.
  Int64 Chars = 0;
  for (int I = 0; I < Document.Count(); ++I) {
    const TQVRParserStruct* Section = Document.Section(I);
    Chars += Section->FindKey("MaxChar") ? std::clamp(Section->GetIntValue("MaxChar"), 0, cMaxFontChars) : 256;
    if (Chars > cMaxLibraryChars)
      throw EReadError(Format("%s: the fonts ask for more than %d glyphs", AFileName, cMaxLibraryChars));
  }
  BeginUpdate();
  // The old items go here, and with them the pointers that AddFont, GetItem or FindByName returned
  // earlier.
  Clear();
  for (int I = 0; I < Document.Count(); ++I)
    AddFont()->LoadFromParserStruct(Document.Section(I));
  EndUpdate();
  return true;
}

void TXFontCollection::SaveToFile(const String& AFileName) const
{
  TQVRParserEx Document;
  // Sections are written in index order and read back in that order, which keeps the answer of
  // FindByName the same when two fonts share a name.
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->SaveToParserStruct(Document.AddSection());
  if (!Document.SaveToFile(AFileName))
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
}

void TXFontCollection::RebuildFonts()
{
  // LoadFromFile reads the settings and glyph tables but does not call LoadFont, so a caller that
  // wants the textures read from the FontFile pictures calls this afterwards.
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->LoadFont();
}
