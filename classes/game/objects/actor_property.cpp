/*
 * Holds the settings of an actor (flags for useable meshes, material names per mesh, child entries
 * per mesh) and moves them between objects, parser structs and binary streams. Material and child
 * settings are lists of further properties, and the Act templates give those lists one shared way
 * to load, save, read, write, copy and delete. The load, save, assign, merge and stream methods
 * run the TXBaseProperty part first, and those that return bool stop when it refuses. The stream
 * carries no field names, so each ReadFromStream must take the fields in the exact order
 * WriteToStream puts them. Entries belong to their list, and replacing the list frees them, so
 * pointers from the Add and Get methods do not outlive it.
 */
#include "game/objects/actor_property.h"

#include "game/objects/object_streams.h"
#include "game/objects/property_io.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// The least stored entries take: their base bytes and empty strings and lists.
constexpr Integer ActMinMeshMaterialBytes = 2 + 4 + 1 + 4 + 1 + 4 * 4;
// A mesh entry without children takes 6 bytes: 2 of the base and 4 for the child count.
constexpr Integer ActMinMeshChildrenBytes = 2 + 4;
// In stream order: base 2, three strings 12, flag 1, mesh list 4, material name 4, flag 1,
// material list 4, option 1, state name 4, flag 1, which makes 34. A field added to
// TXChildProperty::WriteToStream has to be added to this sum too.
constexpr Integer ActMinChildBytes = 2 + 3 * 4 + 1 + 4 + 4 + 1 + 4 + 1 + 4 + 1;

// The list owns its entries through pointers, so an entry keeps its address when the vector grows
// or a neighbour is erased.
template <class T>
using TActEntries = std::vector<std::unique_ptr<T>>;

// One child per entry, named by its index from "0", each a complete struct of the entry.
template <class T>
void ActSaveEntries(TQVRParserStruct* AStruct, const char* AKey, const TActEntries<T>& AEntries)
{
  // The list key is requested even for an empty list; ActLoadEntries ends with no entries whether
  // the key has no children or is absent.
  TQVRParserStruct* List = AStruct->ForceKey(AKey);
  // Three entries become the children "0", "1" and "2". The loader goes by position and does not
  // look at these names.
  for (size_t I = 0; I < AEntries.size(); ++I)
    AEntries[I]->SaveToParserStruct(List->ForceKey(IntToStr(Integer(I))));
}

// Replaces the entries with those under AKey, one per child and in the children's order, each
// created for AOwner.
template <class T>
void ActLoadEntries(const TQVRParserStruct* AStruct, const char* AKey, TActEntries<T>& AEntries, TXProperties* AOwner)
{
  // Cleared before the key is looked up, so a struct without the key gives an empty list and not
  // the previous entries.
  AEntries.clear();
  const TQVRParserStruct* List = AStruct->FindKey(AKey);
  if (!List)
    return;
  for (int I = 0; I < List->Count(); ++I) {
    AEntries.push_back(std::make_unique<T>(AOwner));
    // The result is not looked at: an entry whose load returns false still keeps its place, so the
    // indexes match the children's positions.
    AEntries.back()->LoadFromParserStruct(List->Items(I));
  }
}

// Writes the count and then the entries back to back, without any length per entry; ActReadEntries
// can only find the next entry by reading the one before it completely.
template <class T>
void ActWriteEntries(TStream* AStream, const TActEntries<T>& AEntries)
{
  AStream->WriteInteger(Integer(AEntries.size()));
  for (const auto& E : AEntries)
    E->WriteToStream(AStream);
}

// Read apart first, so that a damaged stream leaves the list as it was.
template <class T>
void ActReadEntries(TStream* AStream, TActEntries<T>& AEntries, TXProperties* AOwner, Integer AMinBytes, const char* AWhat)
{
  TActEntries<T> Read;
  // AMinBytes is the size of an entry with empty strings and lists, a lower bound and not the real
  // size; entries with content take more.
  const Integer Count = XReadCount(AStream, AMinBytes, AWhat);
  for (Integer I = 0; I < Count; ++I) {
    Read.push_back(std::make_unique<T>(AOwner));
    Read.back()->ReadFromStream(AStream);
  }
  // Reached only when all entries were read. The move frees the old entries, so pointers to them
  // end here.
  AEntries = std::move(Read);
}

// Full copies (Enabled and Static included), created for AOwner.
template <class T>
void ActCopyEntries(TActEntries<T>& AEntries, const TActEntries<T>& ASource, TXProperties* AOwner)
{
  // The copies are built apart and swapped in at the end, so an exception during copying leaves
  // the old list in place.
  TActEntries<T> Copy;
  for (const auto& E : ASource) {
    Copy.push_back(std::make_unique<T>(AOwner));
    // Assign is virtual work per entry: a mesh entry copies its own children in turn, which makes
    // the copy deep at each level.
    Copy.back()->Assign(E.get());
  }
  AEntries = std::move(Copy);
}

// The negative test comes before the cast to size_t, where -1 would turn into a huge index. The
// entry stays owned by the list.
template <class T>
T* ActEntry(const TActEntries<T>& AEntries, Integer AIndex)
{
  return AIndex >= 0 && AIndex < Integer(AEntries.size()) ? AEntries[size_t(AIndex)].get() : nullptr;
}

// Frees the entry and moves those after it down by one, so a loop that deletes while counting up
// would skip entries. An index outside the list changes nothing.
template <class T>
void ActDelete(TActEntries<T>& AEntries, Integer AIndex)
{
  if (AIndex >= 0 && AIndex < Integer(AEntries.size()))
    AEntries.erase(AEntries.begin() + AIndex);
}

} // namespace

// ---- actor

bool TXActorProperty::GetUseable(Integer AIndex) const
{
  // An index without a stored flag, negative or past the end, counts as not useable.
  return AIndex >= 0 && AIndex < GetUseableCount() && FUseableMeshes[size_t(AIndex)];
}

// Grows the list when needed: with 2 flags, setting index 4 makes it 5 long, with 2 and 3 false.
// Setting false past the end grows it just the same; a negative index is ignored.
void TXActorProperty::SetUseable(Integer AIndex, bool AValue)
{
  if (AIndex < 0)
    return;
  if (AIndex >= GetUseableCount())
    FUseableMeshes.resize(size_t(AIndex) + 1, false);
  FUseableMeshes[size_t(AIndex)] = AValue;
}

// Removes the flag itself and does not just set it to false, so later flags move down: 1, 0, 1
// without index 0 becomes 0, 1.
void TXActorProperty::DeleteUseable(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetUseableCount())
    FUseableMeshes.erase(FUseableMeshes.begin() + AIndex);
}

// Cuts flags off the end or adds false ones; a negative count empties the list.
void TXActorProperty::SetCountUseableMeshes(Integer ACount)
{
  FUseableMeshes.resize(size_t(std::max(ACount, 0)), false);
}

bool TXActorProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  // Emptied only after the base has accepted the struct; without a "UseableMeshes" key the list
  // then stays empty.
  FUseableMeshes.clear();
  PropKept(S, "LODActorName", LODActorName);
  PropKept(S, "RandomMeshName", RandomMeshName);
  PropKept(S, "DefaultMeshName", DefaultMeshName);
  // A missing key sets this to false, whatever it held before.
  UseParentTLFToPosition = S->GetBoolValue("UseParentTLFToPosition", false);
  // The flags are taken in the order of the children, not by the numbers in their names.
  if (const TQVRParserStruct* List = S->FindKey("UseableMeshes"))
    for (int I = 0; I < List->Count(); ++I)
      FUseableMeshes.push_back(List->Items(I)->GetAsBoolean());
  return true;
}

bool TXActorProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "LODActorName", LODActorName);
  PropWrite(S, "RandomMeshName", RandomMeshName);
  PropWrite(S, "DefaultMeshName", DefaultMeshName);
  PropWrite(S, "UseParentTLFToPosition", UseParentTLFToPosition);
  // One boolean per mesh, named by its index: flags 1, 0, 1 are stored as "0", "1" and "2".
  TQVRParserStruct* List = S->ForceKey("UseableMeshes");
  for (size_t I = 0; I < FUseableMeshes.size(); ++I)
    List->SetBoolValue(IntToStr(Integer(I)), FUseableMeshes[I]);
  return true;
}

// A source of another type still passes through the base's Assign; only the actor fields need an
// actor property.
void TXActorProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  const auto* S = dynamic_cast<const TXActorProperty*>(ASource);
  if (!S || S == this)
    return;
  LODActorName = S->LODActorName;
  RandomMeshName = S->RandomMeshName;
  DefaultMeshName = S->DefaultMeshName;
  UseParentTLFToPosition = S->UseParentTLFToPosition;
  FUseableMeshes = S->FUseableMeshes;
}

// Takes the names, the random choice and the mesh flags, but leaves UseParentTLFToPosition as it
// is here, which Assign does copy. With a source of another type the result is false, though the
// base part has already run.
bool TXActorProperty::MergeFrom(const TXBaseProperty* ASource)
{
  if (!TXBaseProperty::MergeFrom(ASource))
    return false;
  const auto* S = dynamic_cast<const TXActorProperty*>(ASource);
  if (!S)
    return false;
  LODActorName = S->LODActorName;
  RandomMeshName = S->RandomMeshName;
  DefaultMeshName = S->DefaultMeshName;
  FUseableMeshes = S->FUseableMeshes;
  return true;
}

void TXActorProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  WriteStreamString(AStream, LODActorName);
  // Two flags share one byte: bit 0 is RandomMeshName and bit 1 UseParentTLFToPosition, so both
  // set gives 3 and only the second gives 2. ReadFromStream takes them apart with the same masks.
  AStream->WriteByte(Byte((RandomMeshName ? 1 : 0) | (UseParentTLFToPosition ? 2 : 0)));
  WriteStreamString(AStream, DefaultMeshName);
  AStream->WriteInteger(GetUseableCount());
  for (bool B : FUseableMeshes)
    AStream->WriteBoolean(B);
}

void TXActorProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  LODActorName = XReadString(AStream, "ActorProperty: LODActorName");
  const Byte Flags = AStream->ReadByte();
  RandomMeshName = (Flags & 1) != 0;
  UseParentTLFToPosition = (Flags & 2) != 0;
  DefaultMeshName = XReadString(AStream, "ActorProperty: DefaultMeshName");
  // Each flag takes one byte in the stream, hence the least entry size of 1.
  const Integer Count = XReadCount(AStream, 1, "ActorProperty: UseableMeshes");
  // Sized and reset to false first, since the loop below writes by index and does not append.
  FUseableMeshes.assign(size_t(Count), false);
  for (Integer I = 0; I < Count; ++I)
    FUseableMeshes[size_t(I)] = AStream->ReadBoolean();
}

// ---- mesh material

void TXMeshMaterialProperty::CopyFields(const TXMeshMaterialProperty& S)
{
  // Copies only the fields of this class and leaves those of the base alone;
  // TXMaterialProperty::MergeFrom depends on that. The test for the same object is here, so
  // callers need none.
  if (&S == this)
    return;
  DefaultMaterialName = S.DefaultMaterialName;
  RandomMaterialName = S.RandomMaterialName;
  FUseableMaterials.Assign(&S.FUseableMaterials);
  UseSeasonMaterial = S.UseSeasonMaterial;
  FUseableSummerMaterials.Assign(&S.FUseableSummerMaterials);
  FUseableAutumnMaterials.Assign(&S.FUseableAutumnMaterials);
  FUseableWinterMaterials.Assign(&S.FUseableWinterMaterials);
  FUseableSpringMaterials.Assign(&S.FUseableSpringMaterials);
}

bool TXMeshMaterialProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "DefaultMaterialName", DefaultMaterialName);
  PropKept(S, "RandomMaterialName", RandomMaterialName);
  PropList(S, "UseableMaterials", FUseableMaterials);
  PropKept(S, "UseSeasonMaterial", UseSeasonMaterial);
  // The season lists are loaded whatever UseSeasonMaterial says.
  PropList(S, "UseableSummerMaterials", FUseableSummerMaterials);
  PropList(S, "UseableAutumnMaterials", FUseableAutumnMaterials);
  PropList(S, "UseableWinterMaterials", FUseableWinterMaterials);
  PropList(S, "UseableSpringMaterials", FUseableSpringMaterials);
  return true;
}

bool TXMeshMaterialProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "DefaultMaterialName", DefaultMaterialName);
  PropWrite(S, "RandomMaterialName", RandomMaterialName);
  PropWriteList(S, "UseableMaterials", FUseableMaterials);
  PropWrite(S, "UseSeasonMaterial", UseSeasonMaterial);
  // Written even while UseSeasonMaterial is false, so switching the seasons off does not lose
  // their lists on a save.
  PropWriteList(S, "UseableSummerMaterials", FUseableSummerMaterials);
  PropWriteList(S, "UseableAutumnMaterials", FUseableAutumnMaterials);
  PropWriteList(S, "UseableWinterMaterials", FUseableWinterMaterials);
  PropWriteList(S, "UseableSpringMaterials", FUseableSpringMaterials);
  return true;
}

void TXMeshMaterialProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  if (const auto* S = dynamic_cast<const TXMeshMaterialProperty*>(ASource))
    CopyFields(*S);
}

// The order is fixed by ReadFromStream, and the sizes by ActMinMeshMaterialBytes: with nothing
// filled in this writes 2 + 4 + 1 + 4 + 1 + 16 = 28 bytes. A new field means changing all three.
void TXMeshMaterialProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  WriteStreamString(AStream, DefaultMaterialName);
  AStream->WriteBoolean(RandomMaterialName);
  XWriteStrings(AStream, FUseableMaterials);
  AStream->WriteBoolean(UseSeasonMaterial);
  XWriteStrings(AStream, FUseableSummerMaterials);
  XWriteStrings(AStream, FUseableAutumnMaterials);
  XWriteStrings(AStream, FUseableWinterMaterials);
  XWriteStrings(AStream, FUseableSpringMaterials);
}

void TXMeshMaterialProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  DefaultMaterialName = XReadString(AStream, "MeshMaterialProperty: DefaultMaterialName");
  RandomMaterialName = AStream->ReadBoolean();
  XReadStrings(AStream, FUseableMaterials, "MeshMaterialProperty: UseableMaterials");
  UseSeasonMaterial = AStream->ReadBoolean();
  // Summer, autumn, winter, spring, as written. The lists look alike in the stream, so a swapped
  // pair would read without any error and exchange the seasons.
  XReadStrings(AStream, FUseableSummerMaterials, "MeshMaterialProperty: UseableSummerMaterials");
  XReadStrings(AStream, FUseableAutumnMaterials, "MeshMaterialProperty: UseableAutumnMaterials");
  XReadStrings(AStream, FUseableWinterMaterials, "MeshMaterialProperty: UseableWinterMaterials");
  XReadStrings(AStream, FUseableSpringMaterials, "MeshMaterialProperty: UseableSpringMaterials");
}

// ---- material

TXMaterialProperty::~TXMaterialProperty() = default;

// The new entry goes to the end and stays owned by the list; the caller may fill it in but must
// not free it.
TXMeshMaterialProperty* TXMaterialProperty::AddMesh()
{
  FMeshes.push_back(std::make_unique<TXMeshMaterialProperty>(Properties()));
  return FMeshes.back().get();
}

TXMeshMaterialProperty* TXMaterialProperty::GetMesh(Integer AIndex) const { return ActEntry(FMeshes, AIndex); }

// Only ever adds: with 3 meshes a count of 5 appends two empty entries, while a count of 1 changes
// nothing. Use DeleteMesh or ClearMeshes to shorten the list.
void TXMaterialProperty::SetMeshCount(Integer ACount)
{
  while (GetMeshCount() < ACount)
    AddMesh();
}

void TXMaterialProperty::DeleteMesh(Integer AIndex) { ActDelete(FMeshes, AIndex); }
void TXMaterialProperty::ClearMeshes() { FMeshes.clear(); }

bool TXMaterialProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  // The entries are replaced and not matched up with the existing ones; no "Mesh" key means no
  // meshes.
  ActLoadEntries(S, "Mesh", FMeshes, Properties());
  return true;
}

bool TXMaterialProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  ActSaveEntries(S, "Mesh", FMeshes);
  return true;
}

void TXMaterialProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  // The copies are created for this object's Properties(), not the source's, so the two lists
  // share no entries.
  if (const auto* S = dynamic_cast<const TXMaterialProperty*>(ASource); S && S != this)
    ActCopyEntries(FMeshes, S->FMeshes, Properties());
}

bool TXMaterialProperty::MergeFrom(const TXBaseProperty* ASource)
{
  if (!TXBaseProperty::MergeFrom(ASource))
    return false;
  const auto* S = dynamic_cast<const TXMaterialProperty*>(ASource);
  if (!S)
    return false;
  // Unlike Assign, a merge does not copy the base fields of the entries: each new entry keeps the
  // base values it was constructed with and takes only what CopyFields copies. Changing this to
  // ActCopyEntries would bring Enabled and Static along.
  TActEntries<TXMeshMaterialProperty> Merged;
  for (const auto& E : S->FMeshes) {
    Merged.push_back(std::make_unique<TXMeshMaterialProperty>(Properties()));
    Merged.back()->CopyFields(*E);
  }
  // Replaced only now, so the source list was still whole while it was being read, even when the
  // source is this object.
  FMeshes = std::move(Merged);
  return true;
}

void TXMaterialProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  ActWriteEntries(AStream, FMeshes);
}

void TXMaterialProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  ActReadEntries(AStream, FMeshes, Properties(), ActMinMeshMaterialBytes, "MaterialProperty: the mesh count");
}

// ---- child

void TXChildProperty::CopyFrom(const TXChildProperty& S)
{
  // Copies the child's own fields and leaves the base to Assign and MergeFrom, which both run
  // their base version before this.
  BaseName = S.BaseName;
  RaceName = S.RaceName;
  DefaultMeshName = S.DefaultMeshName;
  RandomMeshName = S.RandomMeshName;
  Mesh.Assign(&S.Mesh);
  DefaultMaterialName = S.DefaultMaterialName;
  RandomMaterialName = S.RandomMaterialName;
  Materials.Assign(&S.Materials);
  Option = S.Option;
  StartStateName = S.StartStateName;
  Useable = S.Useable;
}

bool TXChildProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  PropKept(S, "BaseName", BaseName);
  PropKept(S, "RaceName", RaceName);
  // The mesh and material names and their random flags are set from the struct on each load; a
  // random flag whose key is missing becomes false.
  DefaultMeshName = PropText(S, "DefaultMeshName");
  RandomMeshName = S->GetBoolValue("RandomMeshName", false);
  PropList(S, "Mesh", Mesh);
  DefaultMaterialName = PropText(S, "DefaultMaterialName");
  RandomMaterialName = S->GetBoolValue("RandomMaterialName", false);
  PropList(S, "Materials", Materials);
  // The option is stored here as a name from ChildOptionNames, whereas the binary stream stores
  // its number.
  PropNameKept(S, "Option", ChildOptionNames, Option);
  PropKept(S, "StartStateName", StartStateName);
  PropKept(S, "Useable", Useable);
  return true;
}

bool TXChildProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  PropWrite(S, "BaseName", BaseName);
  PropWrite(S, "RaceName", RaceName);
  PropWrite(S, "DefaultMeshName", DefaultMeshName);
  PropWrite(S, "RandomMeshName", RandomMeshName);
  PropWriteList(S, "Mesh", Mesh);
  PropWrite(S, "DefaultMaterialName", DefaultMaterialName);
  PropWrite(S, "RandomMaterialName", RandomMaterialName);
  PropWriteList(S, "Materials", Materials);
  PropWriteName(S, "Option", ChildOptionNames, Option);
  PropWrite(S, "StartStateName", StartStateName);
  PropWrite(S, "Useable", Useable);
  return true;
}

// The base runs for any source; the child's fields are copied only from another child property.
void TXChildProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  if (const auto* S = dynamic_cast<const TXChildProperty*>(ASource); S && S != this)
    CopyFrom(*S);
}

bool TXChildProperty::MergeFrom(const TXBaseProperty* ASource)
{
  if (!TXBaseProperty::MergeFrom(ASource))
    return false;
  const auto* S = dynamic_cast<const TXChildProperty*>(ASource);
  if (!S)
    return false;
  CopyFrom(*S);
  return true;
}

void TXChildProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  WriteStreamString(AStream, BaseName);
  WriteStreamString(AStream, RaceName);
  WriteStreamString(AStream, DefaultMeshName);
  AStream->WriteBoolean(RandomMeshName);
  XWriteStrings(AStream, Mesh);
  WriteStreamString(AStream, DefaultMaterialName);
  AStream->WriteBoolean(RandomMaterialName);
  XWriteStrings(AStream, Materials);
  // The option's number is part of the stream format, so renumbering TXChildOption would change
  // the meaning of streams already written.
  AStream->WriteByte(Option);
  WriteStreamString(AStream, StartStateName);
  AStream->WriteBoolean(Useable);
}

void TXChildProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  BaseName = XReadString(AStream, "ChildProperty: BaseName");
  RaceName = XReadString(AStream, "ChildProperty: RaceName");
  DefaultMeshName = XReadString(AStream, "ChildProperty: DefaultMeshName");
  RandomMeshName = AStream->ReadBoolean();
  // The two string lists sit between single fields and differ in length, so each field after them
  // is found only by reading the lists in full.
  XReadStrings(AStream, Mesh, "ChildProperty: Mesh");
  DefaultMaterialName = XReadString(AStream, "ChildProperty: DefaultMaterialName");
  RandomMaterialName = AStream->ReadBoolean();
  XReadStrings(AStream, Materials, "ChildProperty: Materials");
  Option = TXChildOption(AStream->ReadByte());
  StartStateName = XReadString(AStream, "ChildProperty: StartStateName");
  Useable = AStream->ReadBoolean();
}

// ---- mesh children

TXMeshChildrenProperty::~TXMeshChildrenProperty() = default;

// Appends an empty child for the same Properties() as this object; the list keeps ownership of
// what is returned.
TXChildProperty* TXMeshChildrenProperty::AddChild()
{
  FChildren.push_back(std::make_unique<TXChildProperty>(Properties()));
  return FChildren.back().get();
}

TXChildProperty* TXMeshChildrenProperty::GetChild(Integer AIndex) const { return ActEntry(FChildren, AIndex); }
void TXMeshChildrenProperty::DeleteChild(Integer AIndex) { ActDelete(FChildren, AIndex); }
void TXMeshChildrenProperty::ClearChildren() { FChildren.clear(); }

// Shared by Assign and MergeFrom, so here a merge takes full copies of the children, with Enabled
// and Static, unlike the merge of TXMaterialProperty.
void TXMeshChildrenProperty::CopyEntries(const TXMeshChildrenProperty& S)
{
  if (&S != this)
    ActCopyEntries(FChildren, S.FChildren, Properties());
}

bool TXMeshChildrenProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  ActLoadEntries(S, "Children", FChildren, Properties());
  return true;
}

bool TXMeshChildrenProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  ActSaveEntries(S, "Children", FChildren);
  return true;
}

void TXMeshChildrenProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  if (const auto* S = dynamic_cast<const TXMeshChildrenProperty*>(ASource))
    CopyEntries(*S);
}

// The source's children take the place of the present ones and are not added to them: merging 2
// children into 3 leaves 2.
bool TXMeshChildrenProperty::MergeFrom(const TXBaseProperty* ASource)
{
  if (!TXBaseProperty::MergeFrom(ASource))
    return false;
  const auto* S = dynamic_cast<const TXMeshChildrenProperty*>(ASource);
  if (!S)
    return false;
  CopyEntries(*S);
  return true;
}

void TXMeshChildrenProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  ActWriteEntries(AStream, FChildren);
}

void TXMeshChildrenProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  // The least size belongs to the entry type being read, a child here, and not to this property.
  ActReadEntries(AStream, FChildren, Properties(), ActMinChildBytes, "MeshChildrenProperty: the child count");
}

// ---- auto children

TXAutoChildrenProperty::~TXAutoChildrenProperty() = default;

// Appends a mesh entry without children; fill it through its AddChild.
TXMeshChildrenProperty* TXAutoChildrenProperty::AddMesh()
{
  FMeshList.push_back(std::make_unique<TXMeshChildrenProperty>(Properties()));
  return FMeshList.back().get();
}

TXMeshChildrenProperty* TXAutoChildrenProperty::GetMesh(Integer AIndex) const { return ActEntry(FMeshList, AIndex); }
void TXAutoChildrenProperty::DeleteMesh(Integer AIndex) { ActDelete(FMeshList, AIndex); }
void TXAutoChildrenProperty::ClearMeshes() { FMeshList.clear(); }

// Copies two levels: each mesh entry's Assign copies its children through its own CopyEntries.
// Nothing is done for the same object, whose entries would otherwise be replaced and pointers to
// them lost.
void TXAutoChildrenProperty::CopyEntries(const TXAutoChildrenProperty& S)
{
  if (&S != this)
    ActCopyEntries(FMeshList, S.FMeshList, Properties());
}

bool TXAutoChildrenProperty::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!TXBaseProperty::LoadFromParserStruct(S))
    return false;
  // The nesting follows the keys: "Mesh", then one child per mesh, then that mesh's "Children"
  // with one child per entry.
  ActLoadEntries(S, "Mesh", FMeshList, Properties());
  return true;
}

bool TXAutoChildrenProperty::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!TXBaseProperty::SaveToParserStruct(S))
    return false;
  ActSaveEntries(S, "Mesh", FMeshList);
  return true;
}

void TXAutoChildrenProperty::Assign(const TXBaseProperty* ASource)
{
  TXBaseProperty::Assign(ASource);
  if (const auto* S = dynamic_cast<const TXAutoChildrenProperty*>(ASource))
    CopyEntries(*S);
}

// Both the base and the type test must pass before the list is touched; then the source's whole
// mesh list replaces this one.
bool TXAutoChildrenProperty::MergeFrom(const TXBaseProperty* ASource)
{
  if (!TXBaseProperty::MergeFrom(ASource))
    return false;
  const auto* S = dynamic_cast<const TXAutoChildrenProperty*>(ASource);
  if (!S)
    return false;
  CopyEntries(*S);
  return true;
}

// Nested counts: the mesh count, then for each mesh its base, child count and children. Two meshes
// without children take 2 + 4 + 2 * 6 = 18 bytes.
void TXAutoChildrenProperty::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TXBaseProperty::WriteToStream(AStream);
  ActWriteEntries(AStream, FMeshList);
}

void TXAutoChildrenProperty::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXBaseProperty::ReadFromStream(AStream);
  // The whole tree is read before FMeshList changes, so an exception in a child of the last mesh
  // still leaves the previous meshes in place.
  ActReadEntries(AStream, FMeshList, Properties(), ActMinMeshChildrenBytes, "AutoChildrenProperty: the mesh count");
}
