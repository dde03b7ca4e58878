// wide_font_collection.cpp - the Unicode font library, its file and the font files it installs.
#include "game/gui/wide_font_collection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/paths.h"
#include "platform/program.h"
#include "platform/system_fonts.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// A value that reads as infinity or NaN counts as missing, so the default replaces it before it
// can reach the item's layout fields.
Single WideFontFloat(const TQVRParserStruct* ANode, std::string_view AKey, Single ADefault)
{
  const Single V = ANode->GetFloatValue(AKey, ADefault);
  return std::isfinite(V) ? V : ADefault;
}

}  // namespace

// Reads the whole file into memory and hands the bytes to the private font registry. AError is
// written only on failure; after a success it still holds whatever the caller had in it.
bool InstallFontFile(const String& AFileName, String* AError)
{
  auto Fail = [&](const String& AWhy) {
    if (AError)
      *AError = AWhy;
    return false;
  };
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName);
  if (!Stream)
    return Fail(AFileName + ": cannot open the file");
  const Int64 Size = Stream->Size();
  // Why the upper bound: one stream read takes a 32-bit count.
  if (Size <= 0 || Size > std::numeric_limits<Integer>::max())
    return Fail(AFileName + ": not a font file");
  std::vector<Byte> Bytes(static_cast<size_t>(Size));
  // The size check above makes the narrowing to Integer exact; a read that returns fewer bytes
  // than asked for counts as a failure.
  if (Stream->Read(Bytes.data(), Integer(Size)) != Integer(Size))
    return Fail(AFileName + ": cannot read the file");
  if (RegisterPrivateFont(AFileName, std::move(Bytes)) == 0)
    return Fail(AFileName + ": not a font file");
  return true;
}

// TXWideFontItem ---------------------------------------------------------------------------------

const TMetaClass& TXWideFontItem::StaticClass()
{
  using T = TXWideFontItem;
  // The defaults given here equal the initial values of the fields, such as 5 for AllowedDeviation
  // and 255 for CharacterRangeLast, so change both together. The enum names must stay in the order
  // of TSpaceTextCharRange.
  static const TMetaClass M(
      "TXWideFontItem", &TCollectionItem::StaticClass(), FactoryOf<T>(),
      {StringProperty<T>("FontName", &T::FontName, &T::SetFontName, String("Arial")),
       IntegerProperty<T>("FontCharset", &T::FontCharset, &T::SetFontCharset, 1),
       StringProperty<T>("FontFile", &T::FontFile, &T::SetFontFile),
       FloatProperty<T>("Extrusion", &T::Extrusion, &T::SetExtrusion, 0),
       FloatProperty<T>("AllowedDeviation", &T::AllowedDeviation, &T::SetAllowedDeviation, 5),
       EnumProperty<T>("CharacterRange", {"stcrAlphaNum", "stcrNumbers", "stcrAll", "stcrUnicode"}, &T::CharacterRange,
                       &T::SetCharacterRange, stcrAll),
       IntegerProperty<T>("CharacterRangeFirst", &T::CharacterRangeFirst, &T::SetCharacterRangeFirst, 0),
       IntegerProperty<T>("CharacterRangeLast", &T::CharacterRangeLast, &T::SetCharacterRangeLast, 255),
       FloatProperty<T>("AspectRatio", &T::AspectRatio, &T::SetAspectRatio, 0),
       FloatProperty<T>("Oblique", &T::Oblique, &T::SetOblique, 0),
       FloatProperty<T>("FontHeight", &T::FontHeight, &T::SetFontHeight, 1),
       FloatProperty<T>("HSpace", &T::HSpace, &T::SetHSpace, 0), FloatProperty<T>("VSpace", &T::VSpace, &T::SetVSpace, 1),
       FloatProperty<T>("XOffset", &T::XOffset, &T::SetXOffset, 0),
       FloatProperty<T>("YOffset", &T::YOffset, &T::SetYOffset, 0), StringProperty<T>("ID", &T::ID, &T::SetID)});
  return M;
}

TXWideFontItem::TXWideFontItem(TCollection* ACollection)
    : TCollectionItem(ACollection), FAdjust(std::make_unique<TQVRTextAdjust>())
{
}

TXWideFontItem::~TXWideFontItem() = default;

TXWideFontCollection* TXWideFontItem::FontCollection() const
{
  // Gives nullptr for an item that has no collection or sits in one of another class; GetFont
  // relies on this to choose its fallback range.
  return dynamic_cast<TXWideFontCollection*>(Collection());
}

void TXWideFontItem::Assign(const TPersistent* ASource)
{
  if (auto* S = dynamic_cast<const TXWideFontItem*>(ASource)) {
    FFontName = S->FFontName;
    FFontCharset = S->FFontCharset;
    FFontStyle = S->FFontStyle;
    // Goes through the setter, unlike its neighbours, so that a new file name is also installed.
    // The text object is not copied: each item makes its own in GetFont.
    SetFontFile(S->FFontFile);
    FExtrusion = S->FExtrusion;
    FAllowedDeviation = S->FAllowedDeviation;
    FCharacterRange = S->FCharacterRange;
    FCharacterRangeFirst = S->FCharacterRangeFirst;
    FCharacterRangeLast = S->FCharacterRangeLast;
    FAdjust->Assign(S->FAdjust.get());
    FAspectRatio = S->FAspectRatio;
    FOblique = S->FOblique;
    FFontHeight = S->FFontHeight;
    FHSpace = S->FHSpace;
    FVSpace = S->FVSpace;
    FXOffset = S->FXOffset;
    FYOffset = S->FYOffset;
    FID = S->FID;
    return;
  }
  TCollectionItem::Assign(ASource);
}

void TXWideFontItem::SetFontFile(const String& AValue)
{
  // An equal name returns early, so a file is not read again on each assignment; a failed install
  // is therefore not retried by setting the same name.
  if (SameText(AValue, FFontFile))
    return;
  FFontFile = AValue;
  if (FFontFile.empty())
    return;
  String Error;
  // The install must stay the left operand: it has to run in every kind of program, while only the
  // editor logs its failure. The name stays stored either way.
  if (!InstallFontFile(FFontFile) && ProgramKind() == pkEditor)
    DebugErrorLog("Can't load font file : " + FFontFile);
}

void TXWideFontItem::SetFontHeight(Single AValue)
{
  // The finite test comes first because std::clamp would let NaN through. Infinity and NaN leave
  // the previous height in place, while 600 becomes 512.
  if (std::isfinite(AValue))
    FFontHeight = std::clamp(AValue, -cMaxSpaceTextFontHeight, cMaxSpaceTextFontHeight);
}

// The defaults for missing keys differ from those of a freshly made item: VSpace is 0 instead of
// 1, and the range is stcrUnicode instead of stcrAll.
void TXWideFontItem::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  // Clamped before the cast to a byte, which would otherwise wrap: 300 becomes 255, not 44.
  FFontCharset = TFontCharset(std::clamp(ANode->GetIntValue("FontCharset", 1), 0, 255));
  FFontName = ANode->GetValue("FontName", "Arial");
  // Installs the file during loading, so its faces are registered before GetFont makes a text that
  // asks for FontName.
  SetFontFile(ANode->GetValue("FontFile"));
  SetFontHeight(WideFontFloat(ANode, "FontHeight", 1));
  FVSpace = WideFontFloat(ANode, "VSpace", 0);
  FHSpace = WideFontFloat(ANode, "HSpace", 0);
  FXOffset = WideFontFloat(ANode, "XOffset", 0);
  FYOffset = WideFontFloat(ANode, "YOffset", 0);
  // The loop below only adds styles, so without this reset a style set earlier would survive a
  // section that does not name it.
  FFontStyle = TFontStyles();
  static const std::pair<const char*, TFontStyle> Styles[] = {{"FontStyle.Bold", fsBold},
                                                              {"FontStyle.Italic", fsItalic},
                                                              {"FontStyle.Underline", fsUnderline},
                                                              {"FontStyle.StrikeOut", fsStrikeOut}};
  for (const auto& [Key, Style] : Styles)
    if (ANode->GetBoolValue(Key, false))
      FFontStyle.Include(Style);
  FExtrusion = WideFontFloat(ANode, "Extrusion", 0);
  FAllowedDeviation = WideFontFloat(ANode, "AllowedDeviation", 5);
  FCharacterRange = TSpaceTextCharRange(std::clamp(ANode->GetIntValue("CharacterRange", stcrUnicode), 0, 3));
  // Only the upper end is limited: 70000 becomes 65535, but -1 must stay -1, because GetFont reads
  // a negative bound as the library's default.
  FCharacterRangeFirst = std::min(ANode->GetIntValue("CharacterRangeFirst", 0), cMaxSpaceTextCode);
  FCharacterRangeLast = std::min(ANode->GetIntValue("CharacterRangeLast", 255), cMaxSpaceTextCode);
  FAdjust->SetHorz(TQVRTextHorzAdjust(std::clamp(ANode->GetIntValue("AdjustH", haLeft), 0, 2)));
  FAdjust->SetVert(TQVRTextVertAdjust(std::clamp(ANode->GetIntValue("AdjustV", vaTop), 0, 2)));
  FAspectRatio = WideFontFloat(ANode, "AspectRatio", 0);
  FOblique = WideFontFloat(ANode, "Oblique", 0);
  // Replaces the index ID that AddItem gave the item just before this call.
  FID = ANode->GetValue("ID");
}

TQVRSpaceText2D* TXWideFontItem::GetFont()
{
  // An existing text is returned as it is, so later changes to the item's fields do not reach it;
  // set them before the first request.
  if (FFont)
    return FFont.get();
  // Made without an owner component, so that the unique_ptr alone frees it.
  FFont = std::make_unique<TQVRSpaceText2D>(nullptr);
  TXWideFontCollection* Library = FontCollection();
  const Integer DefaultFirst = Library ? Library->DefaultFirstChar() : 0;
  const Integer DefaultLast = Library ? Library->DefaultLastChar() : 255;
  FFont->SetExtrusion(FExtrusion);
  FFont->SetFontCharset(FFontCharset);
  FFont->SetFontStyle(FFontStyle);
  FFont->SetFontName(FFontName);
  FFont->SetAllowedDeviation(FAllowedDeviation);
  FFont->SetCharacterRange(FCharacterRange);
  // With a library range of 32..1023, a first code of -1 becomes 32, while 0 stays 0. The choice
  // is made once, so the library's range must be set before this call.
  FFont->SetCharacterRangeFirst(FCharacterRangeFirst < 0 ? DefaultFirst : FCharacterRangeFirst);
  FFont->SetCharacterRangeLast(FCharacterRangeLast < 0 ? DefaultLast : FCharacterRangeLast);
  FFont->SetAspectRatio(FAspectRatio);
  FFont->SetFontHeight(FFontHeight);
  FFont->SetVSpace(FVSpace);
  FFont->SetHSpace(FHSpace);
  FFont->SetOblique(FOblique);
  // Copies the two alignment values into the text's own adjust object; the item's object is not
  // shared.
  FFont->SetAdjust(FAdjust.get());
  FFont->SetXOffset(FXOffset);
  FFont->SetYOffset(FYOffset);
  return FFont.get();
}

// TXWideFontCollection ---------------------------------------------------------------------------

const TMetaClass& TXWideFontCollection::StaticClass()
{
  static const TMetaClass M("TXWideFontCollection", &TCollection::StaticClass(), FactoryOf<TXWideFontCollection>());
  return M;
}

// The item class given here is what Add creates, and the static casts in AddItem and GetItem
// depend on it.
TXWideFontCollection::TXWideFontCollection() : TCollection(&TXWideFontItem::StaticClass()) {}

TXWideFontItem* TXWideFontCollection::AddItem()
{
  auto* Item = static_cast<TXWideFontItem*>(Add());
  // The ID is not renumbered when positions shift. If the first of items 0, 1 and 2 is removed,
  // the next one added has index 2 and a second ID "2"; FindByID then returns the earlier one.
  Item->SetID(IntToStr(Item->Index()));
  return Item;
}

TXWideFontItem* TXWideFontCollection::FindByID(const String& AID) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetItem(I)->ID(), AID))
      return GetItem(I);
  return nullptr;
}

bool TXWideFontCollection::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return false;
  // Parsed into a local document before Clear, which is why a file that does not parse leaves the
  // current items alone.
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName))
    throw EReadError(Format("%s: not a Unicode font library (line %d)", AFileName, Document.ErrorLine() + 1));
  BeginUpdate();
  // Frees the old items along with their text objects, so pointers obtained earlier from FindByID
  // or GetFont must not be used after a reload.
  Clear();
  for (int I = 0; I < Document.Count(); ++I)
    AddItem()->LoadFromParserStruct(Document.Section(I));
  EndUpdate();
  return true;
}

void TXWideFontCollection::SetCharacterRange(Integer AFirst, Integer ALast)
{
  // Each bound is clamped on its own, so -1 and 70000 become 0 and 65535. Neither may stay
  // negative, since GetFont uses them as real codes.
  FDefaultFirstChar = std::clamp(AFirst, 0, cMaxSpaceTextCode);
  FDefaultLastChar = std::clamp(ALast, 0, cMaxSpaceTextCode);
}
