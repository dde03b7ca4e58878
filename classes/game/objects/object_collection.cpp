/*
 * Keeps a list of object types and finds them by index, base name or category. A type holds a set
 * of properties, and its priority, names and category are read from and written to those
 * properties rather than stored twice. Its LOD actor is looked up by name in the collection's
 * library when first needed, and the entry found is remembered. Base names are searched through an
 * index that list changes mark stale and the next search rebuilds. A saved collection holds just
 * the properties' file names; loading reads the properties from those files.
 */
#include "game/objects/object_collection.h"

#include <algorithm>

#include "game/objects/actor_property.h"
#include "game/objects/content_files.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

// ---- object types

TXObjectItem::TXObjectItem(TCollection* ACollection)
  : TCollectionItem(ACollection), FProperties(std::make_unique<TXProperties>())
{
  // The base constructor has already set the collection, so its race can be read here. An item
  // outside a TXObjectCollection keeps the defaults.
  if (const TXObjectCollection* C = ObjectCollection()) {
    if (const TXRace* R = C->Race())
      FProperties->SetStateMachineLibrary(R->StateMachineLibrary());
    FProperties->MainProperty()->RaceName = C->RaceName();
  }
}

TXObjectItem::~TXObjectItem() = default;

const TMetaClass& TXObjectItem::StaticClass()
{
  static const TMetaClass M("TXObjectItem", &TCollectionItem::StaticClass(), FactoryOf<TXObjectItem>());
  return M;
}

TXObjectCollection* TXObjectItem::ObjectCollection() const
{
  return dynamic_cast<TXObjectCollection*>(Collection());
}

void TXObjectItem::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXObjectItem*>(ASource);
  if (!S || S == this)
    return;
  // Copies the contents into this item's own properties; the two items do not share them.
  FProperties->AssignFrom(S->FProperties.get());
  FPropertiesFileName = S->FPropertiesFileName;
  FLODActorLibItem = S->FLODActorLibItem;
}

String TXObjectItem::DisplayName() const
{
  return Format("%d - %d - %s", Index(), Priority(), BaseName());
}

void TXObjectItem::SetProperties(const TXProperties* AValue)
{
  FProperties->AssignFrom(AValue);
}

// Without a main property this gives 0, and the setter drops its value. The name accessors below
// do the same with an empty string.
Integer TXObjectItem::Priority() const
{
  const TXMainProperty* M = FProperties->MainProperty();
  return M ? M->Priority : 0;
}

void TXObjectItem::SetPriority(Integer AValue)
{
  if (TXMainProperty* M = FProperties->MainProperty())
    M->Priority = AValue;
}

String TXObjectItem::BaseName() const
{
  const TXMainProperty* M = FProperties->MainProperty();
  return M ? M->BaseName : String();
}

void TXObjectItem::SetBaseName(const String& AValue)
{
  if (TXMainProperty* M = FProperties->MainProperty())
    M->BaseName = AValue;
}

String TXObjectItem::RaceName() const
{
  const TXMainProperty* M = FProperties->MainProperty();
  return M ? M->RaceName : String();
}

void TXObjectItem::SetRaceName(const String& AValue)
{
  if (TXMainProperty* M = FProperties->MainProperty())
    M->RaceName = AValue;
}

String TXObjectItem::CategorieName() const
{
  const TXStringProperty* S = FProperties->StringProperty();
  return S ? S->CategorieName : String();
}

void TXObjectItem::SetCategorieName(const String& AValue)
{
  if (TXStringProperty* S = FProperties->StringProperty())
    S->CategorieName = AValue;
}

String TXObjectItem::LODActorName() const
{
  const TXActorProperty* A = FProperties->ActorProperty();
  return A ? A->LODActorName : String();
}

// Only a successful search is remembered. While the result is nullptr each call searches again, so
// an entry added to the library later is still found.
TXLODActorLibItem* TXObjectItem::LODActorLibItem()
{
  if (!FLODActorLibItem)
    if (const TXObjectCollection* C = ObjectCollection(); C && C->LODActorLibrary())
      FLODActorLibItem = C->LODActorLibrary()->FindByName(LODActorName());
  return FLODActorLibItem;
}

// Marks the entry as requested and returns what it holds now, whereas LODActor sets it loaded
// first. Callers must expect nullptr.
TXLODActor* TXObjectItem::LODActorRequest()
{
  TXLODActorLibItem* Item = LODActorLibItem();
  if (!Item)
    return nullptr;
  Item->MarkRequested();
  return Item->LODActor();
}

TXLODActor* TXObjectItem::LODActor()
{
  TXLODActorLibItem* Item = LODActorLibItem();
  if (!Item)
    return nullptr;
  Item->SetLODActorLoaded(true);
  return Item->LODActor();
}

String TXObjectItem::LODActorFileName()
{
  const TXLODActorLibItem* Item = LODActorLibItem();
  return Item ? Item->LODActorFileName() : String();
}

bool TXObjectItem::LODActorLoaded()
{
  const TXLODActorLibItem* Item = LODActorLibItem();
  return Item && Item->LODActorLoaded();
}

void TXObjectItem::SetLODActorLoaded(bool AValue)
{
  if (TXLODActorLibItem* Item = LODActorLibItem())
    Item->SetLODActorLoaded(AValue);
}

// ---- collections

TXObjectCollection::TXObjectCollection(TXLODActorLibrary* ALibrary, TXRace* ARace)
  : TCollection(&TXObjectItem::StaticClass()), FLODActorLibrary(ALibrary), FRace(ARace)
{
}

TXObjectCollection::~TXObjectCollection()
{
  // Runs before the base class and the members are destroyed, so the handlers can still read the
  // items.
  OnDestroy.RunAll();
}

const TMetaClass& TXObjectCollection::StaticClass()
{
  static const TMetaClass M("TXObjectCollection", &TCollection::StaticClass(), FactoryOf<TXObjectCollection>());
  return M;
}

void TXObjectCollection::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXObjectCollection*>(ASource);
  if (!S || S == this)
    return;
  // Library and race must be set before the items are copied, because a new item's constructor
  // takes its race from the collection.
  FLODActorLibrary = S->FLODActorLibrary;
  FRace = S->FRace;
  FIndexStale = true;
  TCollection::Assign(S);
}

void TXObjectCollection::SetLODActorLibrary(TXLODActorLibrary* AValue)
{
  FLODActorLibrary = AValue;
  // The entries remembered by the items belong to the old library and must be looked up again in
  // the new one.
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->ForgetLODActorLibItem();
}

// Overwrites the race name of each item; nullptr makes those names empty.
void TXObjectCollection::SetRace(TXRace* AValue)
{
  FRace = AValue;
  const String Name = RaceName();
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->SetRaceName(Name);
}

String TXObjectCollection::RaceName() const
{
  return FRace ? FRace->Name : String();
}

TXObjectItem* TXObjectCollection::GetItem(Integer AIndex) const
{
  // The cast relies on the constructor, which gives TCollection the item class TXObjectItem.
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXObjectItem*>(Items(AIndex)) : nullptr;
}

TXObjectItem* TXObjectCollection::AddItem()
{
  FIndexStale = true;
  return static_cast<TXObjectItem*>(Add());
}

void TXObjectCollection::Notify(TCollectionItem*, TCollectionNotification)
{
  // Whatever the change, positions may have moved: removing type 0 turns 1 into 0, and the index
  // stores positions.
  FIndexStale = true;
}

void TXObjectCollection::RebuildIndex()
{
  FIndex.clear();
  // Keys are in upper case, like the search key, which makes the search ignore case.
  for (Integer I = Count(); I-- > 0;)
    FIndex.emplace(UpperCase(GetItem(I)->BaseName()), I);
  FIndexStale = false;
}

// Of several types with the same name the lowest index wins: "Tank" at 0 and "TANK" at 3 give 0.
// If type 2 was renamed from "Jeep" to "Truck", a search for "Jeep" hits 2, fails the check,
// rebuilds, and gives -1 on the second pass.
Integer TXObjectCollection::IndexOfBaseName(const String& AName)
{
  if (AName.empty())
    return -1;
  const String Key = UpperCase(AName);
  // Why checked: a base name changed since the last rebuild would otherwise answer a wrong type (a
  // renamed type may still be missed until the next rebuild).
  for (int Pass = 0; Pass < 2; ++Pass) {
    if (FIndexStale)
      RebuildIndex();
    const auto [First, Last] = FIndex.equal_range(Key);
    Integer Found = -1;
    bool Valid = true;
    for (auto It = First; It != Last; ++It) {
      const TXObjectItem* Item = GetItem(It->second);
      if (!Item || !SameText(Item->BaseName(), AName))
        Valid = false;
      else if (Found < 0 || It->second < Found)
        Found = It->second;
    }
    if (Valid)
      return Found;
    FIndexStale = true;
  }
  // Reached when even a fresh index fails the check, which takes a name that UpperCase and
  // SameText treat differently.
  return -1;
}

// An empty ARaceName lists the categories of all races. They come in the order first met, and
// types without a category add one empty entry.
void TXObjectCollection::ListCategories(TStrings& AList, const String& ARaceName) const
{
  AList.Clear();
  for (Integer I = 0; I < Count(); ++I) {
    const TXObjectItem* Item = GetItem(I);
    if (!ARaceName.empty() && !SameText(Item->RaceName(), ARaceName))
      continue;
    const String Category = Item->CategorieName();
    if (AList.IndexOf(Category) < 0)
      AList.Add(Category);
  }
}

// The pointers still belong to the collection and end with their items.
void TXObjectCollection::ListCategoryItems(std::vector<TXObjectItem*>& AList, const String& ACategory) const
{
  AList.clear();
  for (Integer I = 0; I < Count(); ++I) {
    TXObjectItem* Item = GetItem(I);
    if (SameText(Item->CategorieName(), ACategory) && std::find(AList.begin(), AList.end(), Item) == AList.end())
      AList.push_back(Item);
  }
}

// Writes one numbered key per type with its file name. Changed properties are not saved here and
// need their own file written.
void TXObjectCollection::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Document;
  TQVRParserStruct* Items = Document.AddSection()->ForceKey("ObjectItems");
  for (Integer I = 0; I < Count(); ++I)
    Items->ForceKey(IntToStr(I))->SetValue("PropertiesFileName", GetItem(I)->PropertiesFileName());
  Document.SaveToStream(AStream);
}

void TXObjectCollection::SaveToFile(const String& AFileName) const
{
  // A failure throws here, while LoadFromFile returns silently.
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  SaveToStream(Stream.get());
}

void TXObjectCollection::LoadFromStream(TStream* AStream)
{
  FIndexStale = true;
  // Cleared before reading, so a missing or unreadable stream leaves the collection empty.
  Clear();
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream))
    return;
  const TQVRParserStruct* Section = Document.Section(0);
  const TQVRParserStruct* Items = Section ? Section->FindKey("ObjectItems") : nullptr;
  if (!Items)
    return;
  for (int I = 0; I < Items->Count(); ++I) {
    const TQVRParserStruct* File = Items->Items(I)->FindKey("PropertiesFileName");
    // A skipped entry closes the gap: with keys 0, 1 and 2 and no file name under 1, entry 2
    // becomes type 1.
    if (!File)
      continue;
    const String Name = File->HasValue() ? File->Value() : String();
    TXObjectItem* Item = AddItem();
    // A type whose file is empty or not allowed is still added, with default properties. It keeps
    // its place and its name, so saving writes the entry back.
    if (!Name.empty() && XContentFileAllowed(Name, "Object collection"))
      Item->Properties()->LoadFromFile(Name);
    Item->SetPropertiesFileName(Name);
  }
}

void TXObjectCollection::LoadFromFile(const String& AFileName)
{
  // A file that is missing or cannot be opened leaves the present items and FFileName as they
  // were, since clearing happens in LoadFromStream.
  if (!FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (!Stream)
    return;
  LoadFromStream(Stream.get());
  FFileName = AFileName;
}

// Acts on library entries, so it also affects others that use the same entry, such as a second
// type with the same LODActorName.
void TXObjectCollection::UnloadLODActors()
{
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->SetLODActorLoaded(false);
}
