/*
 * Turns property-tree text into collections of collision tags and back, and answers which tag
 * belongs to a tile block name or a slope angle. The base collection does the file and stream work
 * and walks the document's sections; the two derived collections supply ReadItem and WriteItem,
 * which map one section to one item. Loading appends, so items from several files can pile up in
 * one collection. Both lookups scan from index 0 and stop at the first match, so item order
 * decides between overlapping entries.
 */
#include "game/terrain/collision_tags.h"

#include "game/terrain/terrain_grid.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/strings.h"

// The factory is nullptr because the class is abstract: ReadItem and WriteItem are pure virtual,
// so only the derived collections can be created.
const TMetaClass& TXCollisionTagCollection::StaticClass()
{
  using T = TXCollisionTagCollection;
  static const TMetaClass M("TXCollisionTagCollection", &TCollection::StaticClass(), nullptr,
                            {StringProperty<T>("FileName", &T::FileName, &T::SetFileName)});
  return M;
}

void TXCollisionTagCollection::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream.get());
  // Set once the file was found, even if LoadFromStream took no items from it.
  FFileName = AFileName;
}

// Every check comes before the first ReadItem, so an exception leaves both the items and FFileName
// as they were.
void TXCollisionTagCollection::ReadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    throw ETerrainData(AFileName + ": no such file");
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  TQVRParserEx Document;
  if (!Stream || !Document.LoadFromStream(Stream.get()))
    throw ETerrainData(AFileName + ": not a collision tag library (the text does not parse)");
  // A file of zero bytes passes as an empty collection and adds nothing; text that parses but
  // yields no section is refused.
  if (Document.Count() == 0 && Stream->Size() > 0)
    throw ETerrainData(AFileName + ": not a collision tag library (no tag section)");
  for (int S = 0; S < Document.Count(); ++S)
    ReadItem(Document.Section(S));
  FFileName = AFileName;
}

void TXCollisionTagCollection::LoadFromStream(TStream* AStream)
{
  // The whole text is parsed before any item is added, so a null stream or a failed parse changes
  // nothing.
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream))
    return;
  for (int S = 0; S < Document.Count(); ++S)
    ReadItem(Document.Section(S));
}

void TXCollisionTagCollection::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  SaveToStream(Stream.get());
}

void TXCollisionTagCollection::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Document;
  // Sections are written in index order; a reload must give the same order, as the first match
  // wins in the lookups.
  for (Integer I = 0; I < Count(); ++I)
    WriteItem(I, Document.AddSection());
  Document.SaveToStream(AStream);
}

const TMetaClass& TXTileCollisionTag::StaticClass()
{
  using T = TXTileCollisionTag;
  static const TMetaClass M("TXTileCollisionTag", &TCollectionItem::StaticClass(), FactoryOf<T>(),
                            {StringProperty<T>("TileBlock", &T::TileBlock, &T::SetTileBlock),
                             IntegerProperty<T>("Tag", &T::Tag, &T::SetTag)});
  return M;
}

void TXTileCollisionTag::Assign(const TPersistent* ASource)
{
  // A null source or one of another class fails the cast and is left to the base class.
  if (const auto* Source = dynamic_cast<const TXTileCollisionTag*>(ASource)) {
    FTileBlock = Source->FTileBlock;
    FTag = Source->FTag;
  } else
    TCollectionItem::Assign(ASource);
}

const TMetaClass& TXAngleCollisionTag::StaticClass()
{
  using T = TXAngleCollisionTag;
  static const TMetaClass M("TXAngleCollisionTag", &TCollectionItem::StaticClass(), FactoryOf<T>(),
                            {FloatProperty<T>("StartAngle", &T::StartAngle, &T::SetStartAngle),
                             FloatProperty<T>("EndAngle", &T::EndAngle, &T::SetEndAngle),
                             IntegerProperty<T>("Tag", &T::Tag, &T::SetTag)});
  return M;
}

void TXAngleCollisionTag::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXAngleCollisionTag*>(ASource)) {
    FStartAngle = Source->FStartAngle;
    FEndAngle = Source->FEndAngle;
    FTag = Source->FTag;
  } else
    TCollectionItem::Assign(ASource);
}

// The item class passed here is what Add creates; the static_casts in AddTag and GetTag rely on
// it.
TXTileCollisionTagCollection::TXTileCollisionTagCollection()
    : TXCollisionTagCollection(&TXTileCollisionTag::StaticClass())
{
}

const TMetaClass& TXTileCollisionTagCollection::StaticClass()
{
  static const TMetaClass M("TXTileCollisionTagCollection", &TXCollisionTagCollection::StaticClass(),
                            FactoryOf<TXTileCollisionTagCollection>());
  return M;
}

TXTileCollisionTag* TXTileCollisionTagCollection::GetTag(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXTileCollisionTag*>(Items(AIndex)) : nullptr;
}

// A result of 0 can also be a stored tag, so it does not prove that the name is absent.
Integer TXTileCollisionTagCollection::TagForTileBlock(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetTag(I)->TileBlock(), AName))
      return GetTag(I)->Tag();
  return 0;
}

// The keys must stay the same as in WriteItem, or saved files no longer read back.
void TXTileCollisionTagCollection::ReadItem(const TQVRParserStruct* ASection)
{
  TXTileCollisionTag* Tag = AddTag();
  Tag->SetTileBlock(ASection->GetValue("TileBlock"));
  Tag->SetTag(ASection->GetIntValue("Tag"));
}

void TXTileCollisionTagCollection::WriteItem(Integer AIndex, TQVRParserStruct* ASection) const
{
  ASection->SetValue("TileBlock", GetTag(AIndex)->TileBlock());
  ASection->SetIntValue("Tag", GetTag(AIndex)->Tag());
}

TXAngleCollisionTagCollection::TXAngleCollisionTagCollection()
    : TXCollisionTagCollection(&TXAngleCollisionTag::StaticClass())
{
}

const TMetaClass& TXAngleCollisionTagCollection::StaticClass()
{
  static const TMetaClass M("TXAngleCollisionTagCollection", &TXCollisionTagCollection::StaticClass(),
                            FactoryOf<TXAngleCollisionTagCollection>());
  return M;
}

void TXAngleCollisionTagCollection::DeleteTag(Integer AIndex)
{
  // Deleting moves later items down by one, so a loop that deletes should run from the end.
  if (AIndex >= 0 && AIndex < Count())
    Delete(AIndex);
}

TXAngleCollisionTag* TXAngleCollisionTagCollection::GetTag(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXAngleCollisionTag*>(Items(AIndex)) : nullptr;
}

bool TXAngleCollisionTagCollection::HasTag(Integer ATag) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (GetTag(I)->Tag() == ATag)
      return true;
  return false;
}

// With ranges 0..30 tag 1 and 30..60 tag 2, an angle of 30 gives 1, 45 gives 2 and 70 gives 0.
// Angles are compared as they are, without wrapping.
Integer TXAngleCollisionTagCollection::TagForAngle(Single AAngle) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (GetTag(I)->StartAngle() <= AAngle && AAngle <= GetTag(I)->EndAngle())
      return GetTag(I)->Tag();
  return 0;
}

// The bounds are stored unchecked; a range whose start lies above its end matches no angle.
void TXAngleCollisionTagCollection::ReadItem(const TQVRParserStruct* ASection)
{
  TXAngleCollisionTag* Tag = AddTag();
  Tag->SetStartAngle(ASection->GetFloatValue("StartAngle"));
  Tag->SetEndAngle(ASection->GetFloatValue("EndAngle"));
  Tag->SetTag(ASection->GetIntValue("Tag"));
}

void TXAngleCollisionTagCollection::WriteItem(Integer AIndex, TQVRParserStruct* ASection) const
{
  ASection->SetFloatValue("StartAngle", GetTag(AIndex)->StartAngle());
  ASection->SetFloatValue("EndAngle", GetTag(AIndex)->EndAngle());
  ASection->SetIntValue("Tag", GetTag(AIndex)->Tag());
}
