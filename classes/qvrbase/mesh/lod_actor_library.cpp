// lod_actor_library.cpp - the LOD actor library, its items, the library file and the animation
// group rule file.
#include "qvrbase/mesh/lod_actor_library.h"

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/mesh/render_seams.h"
#include "qvrbase/scene/materials.h"
#include "rtl/format.h"
#include "rtl/strings.h"

// Keeps a collection of named items, each owning one actor object that lives as long as the item
// and is filled from its description file only on demand. Reading a library file creates items
// holding names and settings; the levels come later, through LoadLODActor, which also keeps the
// two state bits current. Lookups by name go through a lazily rebuilt upper-case index, which the
// animation group search uses as well. Group rules have to be read, and the items named and given
// their groups, before BuildAAGroups links the actors. The links are plain pointers into other
// items' actors, so they must be built again when actors are replaced or the rules change.
const TMetaClass& TXDummyCollection::StaticClass()
{
  static const TMetaClass M("TXDummyCollection", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXDummyCollection>());
  return M;
}

// ---- TXLODActorLibItem ----

TXLODActorLibItem::TXLODActorLibItem(TCollection* ACollection)
    : TCollectionItem(ACollection), FLODActor(std::make_unique<TXLODActor>(nullptr))
{
  AdoptActor();
  // The first item of a library and an item without a collection both get "LibActor1". Default
  // names can repeat: with three items, deleting one and adding another gives "LibActor3" a second
  // time.
  FLODActor->LibActorName = Format("LibActor%d", ACollection ? ACollection->Count() : 1);
}

// Defined here because the unique_ptr needs the complete TXLODActor to delete it, and the header
// only forward-declares that class.
TXLODActorLibItem::~TXLODActorLibItem() = default;

const TMetaClass& TXLODActorLibItem::StaticClass()
{
  using C = TXLODActorLibItem;
  // Built once, on the first call. The LODActor entry uses a lambda because SetLODActor is
  // overloaded; its raw pointer picks the overload that copies into the owned actor.
  static const TMetaClass M(
      "TXLODActorLibItem", &TCollectionItem::StaticClass(), FactoryOf<TXLODActorLibItem>(),
      {ObjectProperty<C>("LODActor", &C::LODActor, [](C& AItem, TXLODActor* AActor) { AItem.SetLODActor(AActor); }),
       StringProperty<C>("LibActorName", &C::LibActorName, &C::SetLibActorName),
       StringProperty<C>("LODActorFileName", &C::LODActorFileName, &C::SetLODActorFileName),
       BooleanProperty<C>("LODActorLoaded", &C::LODActorLoaded, &C::SetLODActorLoaded, false),
       BooleanProperty<C>("LODActorRequested", &C::LODActorRequested, nullptr),
       StringProperty<C>("MaterialLibraryInterfaceName", &C::MaterialLibraryInterfaceName,
                         &C::SetMaterialLibraryInterfaceName),
       // The game's interface collection and interfaces are persistent objects behind the links.
       ObjectProperty<C>("MaterialLibraryInterfaceCollection",
                         [](const C& AItem) {
                           return dynamic_cast<TPersistent*>(AItem.Library() ? AItem.Library()->MaterialLibraryInterfaceCollection() : nullptr);
                         },
                         nullptr),
       ObjectProperty<C>("MaterialLibraryInterface",
                         [](const C& AItem) {
                           return AItem.MaterialLibraryInterface() ? AItem.MaterialLibraryInterface()->InterfaceObject() : nullptr;
                         },
                         nullptr),
       ObjectProperty<C>("DummyCollection",
                         [](const C& AItem) { return AItem.Library() ? AItem.Library()->DummyCollection() : nullptr; },
                         nullptr),
       BooleanProperty<C>("HoldRequested", &C::HoldRequested, nullptr)});
  return M;
}

// Null when the item has no collection or sits in one of another class, so callers check the
// result.
TXLODActorLibrary* TXLODActorLibItem::Library() const { return dynamic_cast<TXLODActorLibrary*>(Collection()); }

// Ties the current actor to this item and its library. It has to run each time FLODActor points to
// a new object, or that actor would lack its owner link, material library and shared mesh objects
// library. Without a dummy collection the actor's parent is left alone.
void TXLODActorLibItem::AdoptActor()
{
  FLODActor->LibItemOwner = this;
  FLODActor->Material()->SetMaterialLibrary(FInterface ? FInterface->MaterialLibrary() : nullptr);
  TXLODActorLibrary* L = Library();
  FLODActor->MeshObjectsLibrary = L ? &L->MeshObjectsLibrary() : nullptr;
  if (L && L->FDummyCollection && FLODActor->Parent() != L->FDummyCollection)
    FLODActor->Reparent(L->FDummyCollection);
}

void TXLODActorLibItem::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXLODActorLibItem*>(ASource);
  if (!S || S == this)
    return;
  // The fields are written directly: SetLODActorFileName would read the file again on a loaded
  // item. The count of load requests is not copied.
  FLODActorFileName = S->FLODActorFileName;
  FMaterialLibraryInterfaceName = S->FMaterialLibraryInterfaceName;
  FInterface = S->FInterface;
  // Copies into the existing actor, so pointers handed out by LODActor() stay valid.
  FLODActor->Assign(S->FLODActor.get());
  FLODActor->LibActorName = S->FLODActor->LibActorName;
  FState = S->FState;
  FHoldRequested = S->FHoldRequested;
}

void TXLODActorLibItem::SetLODActor(const TXLODActor* AActor)
{
  if (AActor && AActor != FLODActor.get())
    FLODActor->Assign(AActor);
}

void TXLODActorLibItem::SetLODActor(std::unique_ptr<TXLODActor> AActor)
{
  if (!AActor)
    return;
  // The old name is kept for an actor that arrives unnamed, so the item can still be found by
  // name. It must be copied before the move below destroys the old actor.
  const String Name = FLODActor->LibActorName;
  FLODActor = std::move(AActor);
  if (FLODActor->LibActorName.empty())
    FLODActor->LibActorName = Name;
  AdoptActor();
  // Both bits are set although no file was read, and FLoadRequests does not change.
  FState = 3;
}

const String& TXLODActorLibItem::LibActorName() const { return FLODActor->LibActorName; }

void TXLODActorLibItem::SetLibActorName(const String& AName) { FLODActor->LibActorName = AName; }

Integer TXLODActorLibItem::AAGroup() const { return FLODActor->AAGroup; }

void TXLODActorLibItem::SetAAGroup(Integer AValue) { FLODActor->AAGroup = AValue; }

void TXLODActorLibItem::SetLODActorFileName(const String& AName)
{
  if (SameText(AName, FLODActorFileName))
    return;
  FLODActorFileName = AName;
  // An item that is not loaded just stores the name; the file is read at its first load.
  if (LODActorLoaded())
    LoadLODActor();
}

void TXLODActorLibItem::SetMaterialLibraryInterfaceName(const String& AName)
{
  // Cleared first, so an empty or unresolved name leaves no link to the former interface. The name
  // itself is kept and can be resolved once the library gets an interface collection.
  FInterface = nullptr;
  FMaterialLibraryInterfaceName = AName;
  TXLODActorLibrary* L = Library();
  if (L && L->FInterfaces && !AName.empty())
    FInterface = L->FInterfaces->FindItemByName(AName);
  FLODActor->Material()->SetMaterialLibrary(FInterface ? FInterface->MaterialLibrary() : nullptr);
}

void TXLODActorLibItem::SetLODActorLoaded(bool AValue)
{
  if (LODActorLoaded()) {
    // Sets the bit directly, so this works even when FHoldRequested makes FlagRequested do
    // nothing.
    if (AValue)
      FState |= 2;
    else
      UnloadLODActor();
  } else if (AValue) {
    // The result is dropped: with a missing file LODActorLoaded() is still false after this call.
    LoadLODActor();
  }
}

void TXLODActorLibItem::FlagRequested()
{
  if (!FHoldRequested)
    FState |= 2;
}

bool TXLODActorLibItem::LoadLODActor()
{
  // Counted before the checks, so failed attempts count too.
  ++FLoadRequests;
  if (FLODActorFileName.empty() || !FileStreamExists(FLODActorFileName)) {
    FState = 2;
    return false;
  }
  // The interface is loaded before the description is read, and the material is then given the
  // library the interface returns after loading.
  if (FInterface && !FInterface->GetMaterialLibraryInterfaceLoaded()) {
    FInterface->SetMaterialLibraryInterfaceLoaded(true);
    FLODActor->Material()->SetMaterialLibrary(FInterface->MaterialLibrary());
  }
  // Reading can throw, so the loaded bit is dropped first and set again only after success. State
  // goes to 2 here, then to 3.
  FState = 2;
  FLODActor->LoadFromFile(FLODActorFileName);
  FState = 3;
  return true;
}

// Clears both bits and the levels, but keeps the actor object, its name and the file name, so the
// item can be loaded again and pointers to the actor stay valid.
void TXLODActorLibItem::UnloadLODActor()
{
  FState = 0;
  FLODActor->DeleteAllActors();
}

// ---- TXLODActorLibrary ----

TXLODActorLibrary::TXLODActorLibrary()
    : TCollection(&TXLODActorLibItem::StaticClass()), FMeshObjectsLibrary(std::make_unique<TXMeshObjectsLibrary>())
{
}

// Members are destroyed before the TCollection base, so without the explicit Clear the items would
// outlive FMeshObjectsLibrary.
TXLODActorLibrary::~TXLODActorLibrary()
{
  // The items first: their levels release the shared data the mesh objects library lists.
  Clear();
}

const TMetaClass& TXLODActorLibrary::StaticClass()
{
  static const TMetaClass M("TXLODActorLibrary", &TCollection::StaticClass(), FactoryOf<TXLODActorLibrary>());
  return M;
}

void TXLODActorLibrary::Assign(const TPersistent* ASource)
{
  TCollection::Assign(ASource);
  if (const auto* Other = dynamic_cast<const TXLODActorLibrary*>(ASource)) {
    SetDummyCollection(Other->FDummyCollection);
    // Set directly, so the items' interface names are not resolved again as the setter would do.
    FInterfaces = Other->FInterfaces;
  }
  FIndexStale = true;
}

TXLODActorLibItem* TXLODActorLibrary::AddItem()
{
  FIndexStale = true;
  return static_cast<TXLODActorLibItem*>(Add());
}

TXLODActorLibItem* TXLODActorLibrary::GetItem(Integer AIndex) const
{
  // The range check also turns the -1 of a failed IndexOfName into null, which FindByName relies
  // on.
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXLODActorLibItem*>(Items(AIndex)) : nullptr;
}

Integer TXLODActorLibrary::IndexOfName(const String& AName)
{
  if (AName.empty())
    return -1;
  if (FIndexStale) {
    FIndex.clear();
    for (Integer I = Count() - 1; I >= 0; --I)
      FIndex.emplace(UpperCase(GetItem(I)->LibActorName()), I);
    FIndexStale = false;
  }
  // Picks the smallest index among equal keys. With "Tank" at 2 and "TANK" at 5, both are stored
  // under "TANK" and the result is 2. Entries at or beyond Count() are ignored, since the index
  // may date from when there were more items.
  const auto [First, Last] = FIndex.equal_range(UpperCase(AName));
  Integer Found = -1;
  for (auto It = First; It != Last; ++It)
    if (It->second < Count() && (Found < 0 || It->second < Found))
      Found = It->second;
  return Found;
}

void TXLODActorLibrary::SetDummyCollection(TXDummyCollection* AValue)
{
  if (AValue == FDummyCollection)
    return;
  // Stored before the loop; actors adopted later are put under it by AdoptActor.
  FDummyCollection = AValue;
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->LODActor()->Reparent(AValue);
}

void TXLODActorLibrary::SetMaterialLibraryInterfaceCollection(TXMaterialInterfaceLookup* AValue)
{
  // Passing the same collection again returns here, so names are not resolved anew when only its
  // contents have changed.
  if (AValue == FInterfaces)
    return;
  FInterfaces = AValue;
  // The setter gets a reference to its own field, so it must not clear that field before reading
  // the name.
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->SetMaterialLibraryInterfaceName(GetItem(I)->MaterialLibraryInterfaceName());
}

void TXLODActorLibrary::LoadFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (Stream)
    LoadFromStream(Stream.get());
}

void TXLODActorLibrary::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream))
    return;
  // New items are not loaded, so setting their file names here reads no description files. A
  // section without "LODActorName" keeps the default name.
  for (int I = 0; I < Document.Count(); ++I) {
    const TQVRParserStruct* S = Document.Section(I);
    TXLODActorLibItem* Item = AddItem();
    if (S->FindKey("LODActorName"))
      Item->SetLibActorName(S->GetStringValue("LODActorName"));
    if (S->FindKey("LODActorFileName"))
      Item->SetLODActorFileName(S->GetStringValue("LODActorFileName"));
    if (S->FindKey("MaterialLibraryInterfaceName"))
      Item->SetMaterialLibraryInterfaceName(S->GetStringValue("MaterialLibraryInterfaceName"));
    Item->SetHoldRequested(S->GetBoolValue("HoldRequested", false));
    Item->SetAAGroup(S->GetIntValue("AAGroup", -1));
  }
}

void TXLODActorLibrary::SaveToFile(const String& AFileName)
{
  // fmCreate replaces an existing file. A failure raises an error, whereas loading from a missing
  // file returns quietly.
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError("Cannot create file \"" + AFileName + "\"");
  SaveToStream(Stream.get());
}

void TXLODActorLibrary::SaveToStream(TStream* AStream)
{
  TQVRParserEx Document;
  for (Integer I = 0; I < Count(); ++I) {
    const TXLODActorLibItem* Item = GetItem(I);
    TQVRParserStruct* S = Document.AddSection();
    S->SetName("LODActor");
    S->SetValue("LODActorName", Item->LibActorName());
    S->SetValue("LODActorFileName", Item->LODActorFileName());
    S->SetValue("MaterialLibraryInterfaceName", Item->MaterialLibraryInterfaceName());
    S->SetBoolValue("HoldRequested", Item->HoldRequested());
    // A negative group means none and is left out; LoadFromStream reads the missing key back as
    // -1. The load state is not saved.
    if (Item->AAGroup() >= 0)
      S->SetIntValue("AAGroup", Item->AAGroup());
  }
  Document.SaveToStream(AStream);
}

void TXLODActorLibrary::UnloadAll()
{
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->UnloadLODActor();
}

void TXLODActorLibrary::InvalidateAllImposters()
{
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->LODActor()->InvalidateImposters();
}

void TXLODActorLibrary::LoadAAGroupPatternsFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (Stream)
    LoadAAGroupPatterns(Stream.get());
}

void TXLODActorLibrary::LoadAAGroupPatterns(TStream* AStream)
{
  // Cleared before the stream is checked, so an unreadable rule stream leaves no patterns, while a
  // missing rule file returns earlier and keeps the old ones.
  FPatterns.clear();
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream) || !Document.Section(0))
    return;
  const TQVRParserStruct* S = Document.Section(0);
  for (int I = 0; I < S->Count(); ++I) {
    const TQVRParserStruct* Node = S->Items(I);
    Integer Group = -1;
    if (!TryStrToInt(Node->Value(), Group) || Group < 0)
      continue;
    // The list grows to the group number, so this limit bounds its size.
    if (Group > MaxAAGroup) {
      DebugLog(Format("Animation group rule \"%s\": group %d is above %d and skipped", Node->Name(), Group, MaxAAGroup));
      continue;
    }
    // Gaps become empty patterns: groups 0 and 3 alone give four entries, with 1 and 2 empty. If a
    // group number occurs twice, the later pattern wins.
    if (Integer(FPatterns.size()) <= Group)
      FPatterns.resize(size_t(Group) + 1);
    FPatterns[size_t(Group)] = Node->Name();
  }
}

void TXLODActorLibrary::BuildAAGroups()
{
  const Integer Patterns = Integer(FPatterns.size());
  for (Integer I = 0; I < Count(); ++I) {
    TXLODActorLibItem* Item = GetItem(I);
    TXLODActor* Actor = Item->LODActor();
    // Resets links from an earlier build. An actor whose group has no pattern slot keeps a list of
    // nulls, one per pattern.
    Actor->AAGroups.assign(size_t(Patterns), nullptr);
    if (Actor->AAGroup < 0 || Actor->AAGroup >= Patterns)
      continue;
    for (Integer J = 0; J < Patterns; ++J)
      if (TXLODActorLibItem* Member = FindAAGroupMember(Item, J))
        Actor->AAGroups[size_t(J)] = Member->LODActor();
  }
}

// Swaps the item's own pattern in its name for that of the wanted group and looks the result up.
// With "_idle" as group 0 and "_walk" as group 1, "Tank_idle" in group 0 finds "Tank_walk" for
// group 1. Each occurrence is replaced, in any letter case. Null means a group out of range or no
// item of that name.
TXLODActorLibItem* TXLODActorLibrary::FindAAGroupMember(TXLODActorLibItem* AItem, Integer AGroup)
{
  if (!AItem)
    return nullptr;
  const Integer Own = AItem->AAGroup();
  const Integer Patterns = Integer(FPatterns.size());
  if (Own < 0 || Own >= Patterns || AGroup < 0 || AGroup >= Patterns)
    return nullptr;
  // An empty own pattern occurs nowhere: the name stays and the item finds itself.
  const String Name = StringReplace(AItem->LibActorName(), FPatterns[size_t(Own)], FPatterns[size_t(AGroup)],
                                    {rfReplaceAll, rfIgnoreCase});
  return FindByName(Name);
}
