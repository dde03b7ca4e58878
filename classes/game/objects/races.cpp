/*
 * Keeps a list of races and loads or saves it as a text document with one section per race. A
 * section holds the plain settings but only file names for the two state machines and the object
 * collection. On loading, the machines are fetched through the list's library and copied into the
 * race, while the collection reads its own file. A race reaches both libraries through the list
 * that holds it, so outside such a list it gets null for them. Races must be destroyed before the
 * state machine library, since their machines share its states.
 */
#include "game/objects/races.h"

#include "game/objects/content_files.h"
#include "game/objects/object_collection.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Clearing the owner and resetting come after the Assign, so they act on the copied content: the
// race's machine starts unowned and at its first state, whatever the source was doing.
void RaceCopyMachine(TXStateMachine& AInto, const TXStateMachine* AFrom)
{
  AInto.Assign(AFrom);
  AInto.SetOwner(nullptr);
  AInto.Reset();
}

} // namespace

// ---- race

TXRace::TXRace(TCollection* ACollection)
  : TCollectionItem(ACollection), FGlobalStateMachine(std::make_unique<TXStateMachine>()),
    FGroupsStateMachine(std::make_unique<TXStateMachine>()),
    FObjectCollection(std::make_unique<TXObjectCollection>(nullptr, this))
{
  // The pointer is handed over once, here, so the collection starts with the library the list
  // holds at the moment the race is added.
  FObjectCollection->SetLODActorLibrary(LODActorLibrary());
}

TXRace::~TXRace()
{
  // The types and machines share the library's states: they go while the library lives.
  FObjectCollection.reset();
  FGroupsStateMachine.reset();
  FGlobalStateMachine.reset();
}

const TMetaClass& TXRace::StaticClass()
{
  static const TMetaClass M("TXRace", &TCollectionItem::StaticClass(), FactoryOf<TXRace>());
  return M;
}

TXRaces* TXRace::Races() const
{
  // Gives null when the race sits in another kind of collection or in none; the two library
  // getters below depend on that check.
  return dynamic_cast<TXRaces*>(Collection());
}

TXLODActorLibrary* TXRace::LODActorLibrary() const
{
  const TXRaces* R = Races();
  return R ? R->LODActorLibrary() : nullptr;
}

TXStateMachineLibrary* TXRace::StateMachineLibrary() const
{
  const TXRaces* R = Races();
  return R ? R->StateMachineLibrary() : nullptr;
}

void TXRace::SetGlobalStateMachine(const TXStateMachine* AMachine)
{
  RaceCopyMachine(*FGlobalStateMachine, AMachine);
}

void TXRace::SetGroupsStateMachine(const TXStateMachine* AMachine)
{
  RaceCopyMachine(*FGroupsStateMachine, AMachine);
}

void TXRace::SetObjectCollection(const TXObjectCollection* AValue)
{
  // Assigning the collection to itself is skipped, and null is ignored rather than emptying the
  // present types.
  if (!AValue || AValue == FObjectCollection.get())
    return;
  FObjectCollection->Assign(AValue);
  // The copy takes the other collection's race; it belongs to this one.
  FObjectCollection->AttachRace(this);
}

Integer TXRace::CountObjectCollection() const
{
  return FObjectCollection->Count();
}

void TXRace::Assign(const TPersistent* ASource)
{
  // A null or foreign source is silently ignored here, while TXRaces::Assign passes such a source
  // to the base class, which raises.
  const auto* S = dynamic_cast<const TXRace*>(ASource);
  if (!S || S == this)
    return;
  Name = S->Name;
  Description = S->Description;
  Priority = S->Priority;
  Enabled = S->Enabled;
  // The machines go through Assign alone, without the owner clearing and Reset that the two
  // setters add.
  FGlobalStateMachine->Assign(S->FGlobalStateMachine.get());
  FGroupsStateMachine->Assign(S->FGroupsStateMachine.get());
  GlobalStateMachineEnabled = S->GlobalStateMachineEnabled;
  GroupsStateMachineEnabled = S->GroupsStateMachineEnabled;
  GlobalStateMachineInterval = S->GlobalStateMachineInterval;
  GroupsStateMachineInterval = S->GroupsStateMachineInterval;
  // Goes through the setter so that the copied collection is attached to this race again and not
  // left with the source's.
  SetObjectCollection(S->FObjectCollection.get());
  Tag = S->Tag;
}

String TXRace::DisplayName() const
{
  return Format("%d - %s", Index(), Name);
}

TXObjectItem* TXRace::GetObjectItem(Integer AIndex) const
{
  return FObjectCollection->GetItem(AIndex);
}

String TXRace::GetObjectBaseName(Integer AIndex) const
{
  const TXObjectItem* Item = GetObjectItem(AIndex);
  return Item ? Item->BaseName() : String();
}

TXObjectItem* TXRace::FindObjectByBaseName(const String& AName) const
{
  return FObjectCollection->FindByBaseName(AName);
}

// ---- races

TXRaces::TXRaces(TXLODActorLibrary* ALibrary)
  : TCollection(&TXRace::StaticClass()), FLODActorLibrary(ALibrary),
    FStateMachineLibrary(std::make_unique<TXStateMachineLibrary>())
{
}

TXRaces::~TXRaces()
{
  // Members are destroyed before the base part, so races left to the base destructor would outlive
  // the library whose states they share.
  ClearRaces();
}

const TMetaClass& TXRaces::StaticClass()
{
  static const TMetaClass M("TXRaces", &TCollection::StaticClass(), FactoryOf<TXRaces>());
  return M;
}

void TXRaces::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXRaces*>(ASource);
  if (!S)
    TPersistent::Assign(ASource);   // raises for nil and anything but races
  else if (S != this)
    TCollection::Assign(S);
}

TXRace* TXRaces::GetRace(Integer AIndex) const
{
  // The static cast holds because the constructor gives TXRace as the item class, so Add creates
  // races.
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXRace*>(Items(AIndex)) : nullptr;
}

TXRace* TXRaces::AddRace()
{
  return static_cast<TXRace*>(Add());
}

void TXRaces::DeleteRace(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < Count())
    Delete(AIndex);
}

void TXRaces::ClearRaces()
{
  Clear();
}

TXRace* TXRaces::RaceByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetRace(I)->Name, AName))
      return GetRace(I);
  return nullptr;
}

void TXRaces::UnloadLODActors()
{
  for (Integer I = 0; I < Count(); ++I)
    GetRace(I)->ObjectCollection()->UnloadLODActors();
}

void TXRaces::SaveToStream(TStream* AStream) const
{
  // Only file names are stored for machines and collections; changes made to their content in
  // memory are not part of this document.
  TQVRParserEx Document;
  for (Integer I = 0; I < Count(); ++I) {
    const TXRace* R = GetRace(I);
    TQVRParserStruct* S = Document.AddSection();
    S->SetValue("Name", R->Name);
    // The last argument must match the one GetTextValue gets in LoadFromStream, so that the text
    // is written and read in the same form.
    S->SetTextValue("Description", R->Description, false);
    S->SetIntValue("Priority", R->Priority);
    S->SetBoolValue("Enabled", R->Enabled);
    S->SetValue("GlobalStateMachine.LoadFromFile", R->GlobalStateMachine()->FileName());
    S->SetValue("GroupsStateMachine.LoadFromFile", R->GroupsStateMachine()->FileName());
    S->SetValue("ObjectCollection.LoadFromFile", R->ObjectCollection()->FileName());
    S->SetBoolValue("GlobalStateMachineEnabled", R->GlobalStateMachineEnabled);
    S->SetBoolValue("GroupsStateMachineEnabled", R->GroupsStateMachineEnabled);
    S->SetIntValue("GlobalStateMachineInterval", R->GlobalStateMachineInterval);
    S->SetIntValue("GroupsStateMachineInterval", R->GroupsStateMachineInterval);
    S->SetIntValue("Tag", R->Tag);
  }
  Document.SaveToStream(AStream);
}

void TXRaces::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  SaveToStream(Stream.get());
}

void TXRaces::LoadFromStream(TStream* AStream)
{
  // The old races go before the stream is checked, so a null stream or one that does not parse
  // leaves an empty list.
  ClearRaces();
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream))
    return;
  for (int I = 0; I < Document.Count(); ++I) {
    const TQVRParserStruct* S = Document.Section(I);
    TXRace* R = AddRace();
    // Returns whether the key exists. A key without a value still counts and sets empty text; a
    // missing key leaves AValue alone, so File may then hold the previous key's name, which is why
    // it is used only after a true result.
    const auto Text = [S](std::string_view AKey, String& AValue) {
      if (const TQVRParserStruct* Node = S->FindKey(AKey)) {
        AValue = Node->HasValue() ? Node->Value() : String();
        return true;
      }
      return false;
    };
    Text("Name", R->Name);
    // The race's own value serves as the default, so a section without these keys keeps what a new
    // race has: priority 100, disabled, and further down intervals of 500.
    R->Priority = S->GetIntValue("Priority", R->Priority);
    R->Enabled = S->GetBoolValue("Enabled", R->Enabled);
    R->Description = S->GetTextValue("Description", false);
    String File;
    // The library hands out its machine for the file and the setter copies it, so the race's
    // current state and owner stay apart from those of other races using the same file.
    if (Text("GlobalStateMachine.LoadFromFile", File))
      R->SetGlobalStateMachine(FStateMachineLibrary->GetOrAdd(File));
    if (Text("GroupsStateMachine.LoadFromFile", File))
      R->SetGroupsStateMachine(FStateMachineLibrary->GetOrAdd(File));
    // The order of the tests matters: the name is checked only when it is not empty, and the file
    // is opened only after the check accepts it.
    if (Text("ObjectCollection.LoadFromFile", File) && !File.empty() && XContentFileAllowed(File, "Races"))
      R->ObjectCollection()->LoadFromFile(File);
    R->GlobalStateMachineEnabled = S->GetBoolValue("GlobalStateMachineEnabled", R->GlobalStateMachineEnabled);
    R->GroupsStateMachineEnabled = S->GetBoolValue("GroupsStateMachineEnabled", R->GroupsStateMachineEnabled);
    R->GlobalStateMachineInterval = S->GetIntValue("GlobalStateMachineInterval", R->GlobalStateMachineInterval);
    R->GroupsStateMachineInterval = S->GetIntValue("GroupsStateMachineInterval", R->GroupsStateMachineInterval);
    R->Tag = S->GetIntValue("Tag", 0);
  }
}

void TXRaces::LoadFromFile(const String& AFileName)
{
  // A missing file leaves the present races untouched, because clearing happens in LoadFromStream;
  // an existing file that does not parse empties the list.
  if (!FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (Stream)
    LoadFromStream(Stream.get());
}
