// decal_sets.cpp - the road and river recipe libraries, their binding to the decal collection, and
// the manager's random numbers and weighted choices. The road chains are in road_chains.cpp.
#include "game/generator/decal_sets.h"

#include <cmath>

#include "game/generator/generators.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern_services.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/random.h"
#include "rtl/strings.h"

namespace {

// A number of a recipe class under its key; the tables list them in the order they are read and written.
template <class T> struct TDecalSetKey
{
  const char* Key;
  // A member pointer, so one table serves both directions and a field cannot be read under one key
  // and written under another.
  Single T::*Value;
};

template <class T, size_t N> void DecalSetReadKeys(T& AItem, const TQVRParserStruct* ANode, const TDecalSetKey<T> (&AKeys)[N])
{
  // The field's present value is passed as the default, so a key missing in the node leaves the
  // field as it was.
  for (const TDecalSetKey<T>& K : AKeys)
    AItem.*K.Value = ANode->GetFloatValue(K.Key, AItem.*K.Value);
}

template <class T, size_t N> void DecalSetWriteKeys(const T& AItem, TQVRParserStruct* ANode, const TDecalSetKey<T> (&AKeys)[N])
{
  for (const TDecalSetKey<T>& K : AKeys)
    ANode->SetFloatValue(K.Key, AItem.*K.Value);
}

// Frequency is not in this table; TXDecalInfo reads and writes it separately, after the shared
// keys.
const TDecalSetKey<TXDecalInfo> DecalInfoKeys[] = {
  {"StartShift", &TXDecalInfo::StartShift},         {"EndShift", &TXDecalInfo::EndShift},
  {"StartDepth", &TXDecalInfo::StartDepth},         {"EndDepth", &TXDecalInfo::EndDepth},
  {"StartTurnShift", &TXDecalInfo::StartTurnShift}, {"EndTurnShift", &TXDecalInfo::EndTurnShift},
  {"StartTurnDepth", &TXDecalInfo::StartTurnDepth}, {"EndTurnDepth", &TXDecalInfo::EndTurnDepth},
  {"StartAngle", &TXDecalInfo::StartAngle},         {"EndAngle", &TXDecalInfo::EndAngle},
  {"MaxRandomAngle", &TXDecalInfo::MaxRandomAngle},
};
// Those a transition decal keeps: the straight-run values.
const TDecalSetKey<TXDecalInfo> TransitionDecalKeys[] = {
  {"StartShift", &TXDecalInfo::StartShift}, {"EndShift", &TXDecalInfo::EndShift},
  {"StartDepth", &TXDecalInfo::StartDepth}, {"EndDepth", &TXDecalInfo::EndDepth},
  {"StartAngle", &TXDecalInfo::StartAngle}, {"EndAngle", &TXDecalInfo::EndAngle},
  {"MaxRandomAngle", &TXDecalInfo::MaxRandomAngle},
};
const TDecalSetKey<TXDecalSet> DecalSetKeys[] = {
  {"CriticalDist", &TXDecalSet::CriticalDist},     {"TurnStep", &TXDecalSet::TurnStep},
  {"MaxTurnStep", &TXDecalSet::MaxTurnStep},       {"Scale", &TXDecalSet::Scale},
  {"CircularAngle", &TXDecalSet::CircularAngle},   {"BreakLineDist", &TXDecalSet::BreakLineDist},
  {"BreakLineShift", &TXDecalSet::BreakLineShift}, {"StraightDist", &TXDecalSet::StraightDist},
  {"MaxConnectAngle", &TXDecalSet::MaxConnectAngle},
};
const TDecalSetKey<TXRiverDecalSubset> RiverSubsetKeys[] = {
  {"CriticalDist", &TXRiverDecalSubset::CriticalDist},   {"TurnStep", &TXRiverDecalSubset::TurnStep},
  {"MaxTurnStep", &TXRiverDecalSubset::MaxTurnStep},     {"Scale", &TXRiverDecalSubset::Scale},
  {"CircularAngle", &TXRiverDecalSubset::CircularAngle}, {"MergePointsDistance", &TXRiverDecalSubset::MergePointsDistance},
};

// An entry's name, the numbers of the table and "Switch".
template <size_t N> void DecalInfoLoadKeys(TXDecalInfo& AInfo, const TQVRParserStruct* ANode, const TDecalSetKey<TXDecalInfo> (&AKeys)[N])
{
  AInfo.Name = ANode->GetValue("Name", AInfo.Name);
  DecalSetReadKeys(AInfo, ANode, AKeys);
  AInfo.Switch = ANode->GetBoolValue("Switch", AInfo.Switch);
}

template <size_t N> void DecalInfoSaveKeys(const TXDecalInfo& AInfo, TQVRParserStruct* ANode, const TDecalSetKey<TXDecalInfo> (&AKeys)[N])
{
  ANode->SetValue("Name", AInfo.Name);
  DecalSetWriteKeys(AInfo, ANode, AKeys);
  ANode->SetBoolValue("Switch", AInfo.Switch);
}

// A colour key from "<key>.Red", "<key>.Green", "<key>.Blue" (0 each when missing).
Integer DecalSetReadColor(const TQVRParserStruct* ANode, const String& AKey)
{
  const Integer R = ANode->GetIntValue(AKey + ".Red", 0), G = ANode->GetIntValue(AKey + ".Green", 0),
                B = ANode->GetIntValue(AKey + ".Blue", 0);
  // Red takes the lowest byte, green the next, blue the third: 10, 20, 30 gives 10 + 5120 +
  // 1966080 = 1971210. The sum is unsigned so that large components wrap instead of overflowing a
  // signed integer.
  return Integer(Cardinal(R) + Cardinal(G) * 256u + Cardinal(B) * 65536u);
}

// The inverse of DecalSetReadColor: 1971210 splits into 10, 20 and 30 again. The top byte is
// dropped, so a negative "no colour" value would not survive; callers with an optional colour test
// for it first.
void DecalSetWriteColor(TQVRParserStruct* ANode, const String& AKey, Integer AColor)
{
  ANode->SetIntValue(AKey + ".Red", AColor & 255);
  ANode->SetIntValue(AKey + ".Green", (AColor >> 8) & 255);
  ANode->SetIntValue(AKey + ".Blue", (AColor >> 16) & 255);
}

// One entry per child of AKey (the list emptied first); a missing key leaves the list empty.
template <class TList> void DecalSetReadInfos(TList& AList, const TQVRParserStruct* ANode, const char* AKey)
{
  AList.Clear();
  if (const TQVRParserStruct* Items = ANode->FindKey(AKey))
    for (int I = 0; I < Items->Count(); ++I)
      AList.Add()->LoadFromParserStruct(Items->Items(I));
}

template <class TList> void DecalSetWriteInfos(const TList& AList, TQVRParserStruct* ANode, const char* AKey)
{
  // The key is made even for an empty list, and each "*" adds one more child, so the children keep
  // the list's order.
  TQVRParserStruct* Items = ANode->ForceKey(AKey);
  for (const auto& Info : AList)
    Info->SaveToParserStruct(Items->ForceKey("*"));
}

// Binds an entry, logging a miss as the libraries report unknown decals.
void DecalSetBindLogged(TXDecalInfo& AInfo, const TXDecalCollection* ACollection)
{
  if (!AInfo.Bind(ACollection))
    DebugLog("Decal " + AInfo.Name + " doesn't exist!!!");
}

} // namespace

// ---- entries ----

bool TXDecalInfo::Bind(const TXDecalCollection* ACollection)
{
  // Cleared before the search, so an entry whose name is no longer in the collection ends up
  // unbound instead of keeping its earlier decal. A null collection skips the loop and unbinds the
  // entry too.
  FDecal = nullptr;
  FDecalName.clear();
  for (Integer I = 0; ACollection && I < ACollection->GetCount(); ++I) {
    const TXDecalItem* Item = ACollection->GetItem(I);
    // Letter case is ignored and the first match wins; FDecalName then takes the collection's
    // spelling, which may differ from Name.
    if (SameText(Item->Name, Name)) {
      FDecal = Item->Decal();
      FDecalName = Item->Name;
      return true;
    }
  }
  return false;
}

bool TXDecalInfo::Usable() const
{
  // The height is the decal's length along a chain, so a decal without height could not carry the
  // chain forward.
  return FDecal && FDecal->Height() > 0;
}

void TXDecalInfo::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  DecalInfoLoadKeys(*this, ANode, DecalInfoKeys);
  Frequency = ANode->GetFloatValue("Frequency", Frequency);
}

void TXDecalInfo::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  DecalInfoSaveKeys(*this, ANode, DecalInfoKeys);
  ANode->SetFloatValue("Frequency", Frequency);
}

void TXTransitionDecalInfo::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  DecalInfoLoadKeys(*this, ANode, TransitionDecalKeys);
  Scale = ANode->GetFloatValue("Scale", Scale);
  // Unlike the other values, a colour missing in the node does not keep its old value: it becomes
  // 0.
  StartRiverColor = DecalSetReadColor(ANode, "StartRiverColor");
  EndRiverColor = DecalSetReadColor(ANode, "EndRiverColor");
}

void TXTransitionDecalInfo::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  DecalInfoSaveKeys(*this, ANode, TransitionDecalKeys);
  ANode->SetFloatValue("Scale", Scale);
  DecalSetWriteColor(ANode, "StartRiverColor", StartRiverColor);
  DecalSetWriteColor(ANode, "EndRiverColor", EndRiverColor);
}

// The comparison is strict, so the earliest of equals wins: frequencies 2, 5, 5 return the second
// entry. An empty list returns null.
TXRiverDecalInfo* TXRiverDecalInfoList::GetMostFrequent() const
{
  TXRiverDecalInfo* Best = nullptr;
  for (const auto& Info : *this)
    if (!Best || Info->Frequency > Best->Frequency)
      Best = Info.get();
  return Best;
}

// ---- road recipes ----

void TXDecalSet::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  Name = ANode->GetValue("Name", Name);
  DecalSetReadKeys(*this, ANode, DecalSetKeys);
  // A node without "DecalInfos" empties the list, whereas one without "EndDecalInfo" leaves the
  // end entry as it was.
  DecalSetReadInfos(DecalInfos, ANode, "DecalInfos");
  if (const TQVRParserStruct* End = ANode->FindKey("EndDecalInfo"))
    EndDecalInfo.LoadFromParserStruct(End);
}

void TXDecalSet::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  ANode->SetValue("Name", Name);
  DecalSetWriteKeys(*this, ANode, DecalSetKeys);
  DecalSetWriteInfos(DecalInfos, ANode, "DecalInfos");
  EndDecalInfo.SaveToParserStruct(ANode->ForceKey("EndDecalInfo"));
}

// Ignores letter case, unlike the river list's FindByName; of two recipes with the same name the
// earlier is found.
TXDecalSet* TXDecalSetList::FindByName(const String& AName) const
{
  for (const auto& Set : *this)
    if (SameText(Set->Name, AName))
      return Set.get();
  return nullptr;
}

void TXDecalSetList::BindDecals(const TXDecalCollection* ACollection)
{
  for (const auto& Set : *this)
    for (const auto& Info : Set->DecalInfos) {
      DecalSetBindLogged(*Info, ACollection);
      // Why once per entry: the end entry is bound in the same pass, so a recipe without entries
      // leaves it unbound.
      DecalSetBindLogged(Set->EndDecalInfo, ACollection);
    }
}

// ---- river recipes ----

void TXRiverDecalSubset::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  Name = ANode->GetValue("Name", Name);
  DecalSetReadKeys(*this, ANode, RiverSubsetKeys);
  RiverColor = DecalSetReadColor(ANode, "RiverColor");
  DecalSetReadInfos(DecalInfos, ANode, "DecalInfos");
  // The colour key decides for the pair: without it both the colour and its list keep what they
  // had, even if the node holds a "StartDecalList". The delta pair below works the same way.
  if (ANode->FindKey("StartRiverColor")) {
    StartRiverColor = DecalSetReadColor(ANode, "StartRiverColor");
    DecalSetReadInfos(StartDecalList, ANode, "StartDecalList");
  }
  if (ANode->FindKey("DeltaRiverColor")) {
    DeltaRiverColor = DecalSetReadColor(ANode, "DeltaRiverColor");
    DecalSetReadInfos(DeltaDecalList, ANode, "DeltaDecalList");
  }
  Bridges.ReadFromParser(ANode->FindKey("Bridges"));
}

void TXRiverDecalSubset::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  ANode->SetValue("Name", Name);
  DecalSetWriteKeys(*this, ANode, RiverSubsetKeys);
  DecalSetWriteColor(ANode, "RiverColor", RiverColor);
  DecalSetWriteInfos(DecalInfos, ANode, "DecalInfos");
  // A negative colour means that the subset has no start part, and 0 counts as a real colour.
  // Without this test -1 would be written as 255, 255, 255 and read back as 16777215, turning
  // "none" into a colour.
  if (StartRiverColor >= 0) {
    DecalSetWriteColor(ANode, "StartRiverColor", StartRiverColor);
    DecalSetWriteInfos(StartDecalList, ANode, "StartDecalList");
  }
  if (DeltaRiverColor >= 0) {
    DecalSetWriteColor(ANode, "DeltaRiverColor", DeltaRiverColor);
    DecalSetWriteInfos(DeltaDecalList, ANode, "DeltaDecalList");
  }
  TQVRParserStruct* Bridge = ANode->ForceKey("Bridges");
  for (Integer I = 0; I < Bridges.GetCount(); ++I)
    Bridges.GetItem(I)->SaveToParserStruct(Bridge->ForceKey("*"));
}

TXRiverDecalSubset* TXRiverDecalSet::FindSubsetByColor(Integer AColor) const
{
  // When no subset has the colour, the index passed on is -1, so this relies on GetItem accepting
  // an index outside the list.
  return GetItem(IndexOfSubsetByColor(AColor));
}

// Compares the whole packed colour, with no tolerance, and returns the first match or -1.
Integer TXRiverDecalSet::IndexOfSubsetByColor(Integer AColor) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (GetItem(I)->RiverColor == AColor)
      return I;
  return -1;
}

void TXRiverDecalSet::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  Name = ANode->GetValue("Name", Name);
  // The set is itself the list of its subsets, so it is passed as the list to fill; its transition
  // decals are a separate member.
  DecalSetReadInfos(*this, ANode, "RiverDecalSubsets");
  if (ANode->FindKey("TransitionDecals"))
    DecalSetReadInfos(TransitionDecals, ANode, "TransitionDecals");
  else
    TransitionDecals.Clear();
}

void TXRiverDecalSet::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  ANode->SetValue("Name", Name);
  DecalSetWriteInfos(*this, ANode, "RiverDecalSubsets");
  DecalSetWriteInfos(TransitionDecals, ANode, "TransitionDecals");
}

TXRiverDecalSet* TXRiverDecalSetList::FindByName(const String& AName) const
{
  // An exact comparison: a name that differs only in letter case is not found.
  for (const auto& Set : *this)
    if (Set->Name == AName)
      return Set.get();
  return nullptr;
}

// Searches set by set and, within a subset, the main list, then the start list, then the delta
// list; the first exact name wins. Transition decals are not searched.
TXRiverDecalInfo* TXRiverDecalSetList::FindDecalInfo(const String& AName) const
{
  for (const auto& Set : *this)
    for (const auto& Subset : *Set)
      for (const TXRiverDecalInfoList* List : {&Subset->DecalInfos, &Subset->StartDecalList, &Subset->DeltaDecalList})
        for (const auto& Info : *List)
          if (Info->Name == AName)
            return Info.get();
  return nullptr;
}

// Compares addresses, not names, so only an entry owned by one of these start lists counts; a copy
// with the same name does not.
bool TXRiverDecalSetList::IsStartDecalInfo(const TXRiverDecalInfo* AInfo) const
{
  for (const auto& Set : *this)
    for (const auto& Subset : *Set)
      for (const auto& Info : Subset->StartDecalList)
        if (Info.get() == AInfo)
          return true;
  return false;
}

void TXRiverDecalSetList::BindDecals(const TXDecalCollection* ACollection)
{
  for (const auto& Set : *this) {
    for (const auto& Subset : *Set)
      for (const TXRiverDecalInfoList* List : {&Subset->DecalInfos, &Subset->StartDecalList, &Subset->DeltaDecalList})
        for (const auto& Info : *List)
          DecalSetBindLogged(*Info, ACollection);
    // The result is ignored here, so a transition decal missing from the collection leaves no line
    // in the log.
    for (const auto& Transition : Set->TransitionDecals)
      Transition->Bind(ACollection);
  }
}

// ---- the libraries ----

template <class TRecipe> bool TXRecipeLibrary<TRecipe>::LoadFromFile(const String& AFileName)
{
  // A missing file or one that cannot be opened returns false before anything is cleared, so the
  // recipes already loaded stay.
  if (!FileStreamExists(AFileName))
    return false;
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  return Stream && LoadFromStream(Stream.get());
}

template <class TRecipe> bool TXRecipeLibrary<TRecipe>::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (!ParseLibraryStream(AStream, Document, FKey))
    return false;
  // A document that parses but has no section counts as success and keeps the present recipes; one
  // with a section but without the library's key empties them.
  const TQVRParserStruct* Section = Document.Section(0);
  if (!Section)
    return true;
  // Only after parsing has succeeded, so a broken document cannot cost the recipes in use.
  // Pointers to the old recipes must not be kept across a load.
  this->Clear();
  if (const TQVRParserStruct* Recipes = Section->FindKey(FKey))
    for (int I = 0; I < Recipes->Count(); ++I)
      this->Add()->LoadFromParserStruct(Recipes->Items(I));
  // The collection is asked for at each load rather than stored. With no query set, or none
  // available yet, the recipes load without being bound.
  if (TXDecalCollection* Collection = FCollection ? FCollection() : nullptr)
    BindDecals(Collection);
  return true;
}

template <class TRecipe> void TXRecipeLibrary<TRecipe>::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Document;
  TQVRParserStruct* Recipes = Document.AddSection()->ForceKey(FKey);
  for (const auto& Recipe : *this)
    Recipe->SaveToParserStruct(Recipes->ForceKey("*"));
  Document.SaveToStream(AStream);
}

// The member templates are defined in this source file, so other sources can link only to the
// instantiations named here; a further recipe type needs its own line.
template class TXRecipeLibrary<TXDecalSet>;
template class TXRecipeLibrary<TXRiverDecalSet>;

// ---- the manager ----

TXDecalSetManager::TXDecalSetManager()
  : RandKey(RandomInteger(2147483647)), FDecalSetList(std::make_unique<TXDecalSetList>()),
    FRiverDecalSetList(std::make_unique<TXRiverDecalSetList>())
{
}

TXDecalSetManager::~TXDecalSetManager() = default;

void TXDecalSetManager::SetProject(TXProject* AValue)
{
  if (AValue == FProject)
    return;
  FProject = AValue;
  FDecalSetList->SetProject(AValue);
  FRiverDecalSetList->SetProject(AValue);
}

void TXDecalSetManager::SetDecalCollectionQuery(TXDecalCollectionQuery AQuery)
{
  // The copy has to come first: moving the query into the first list would leave nothing for the
  // second.
  FDecalSetList->SetDecalCollectionQuery(AQuery);
  FRiverDecalSetList->SetDecalCollectionQuery(std::move(AQuery));
}

Int64& TXDecalSetManager::ActiveRandKey()
{
  // With a project set and a global map generator present, draws advance the generator's key;
  // otherwise the manager's own. Returning a reference lets Random store the new state in
  // whichever one applies.
  return FProject && FGlobalMapGenerator ? FGlobalMapGenerator->RandKey : RandKey;
}

Single TXDecalSetManager::Random()
{
  Int64& Key = ActiveRandKey();
  // A linear congruential step modulo 2^32. Only the low 32 bits of the key enter, so the product
  // fits in 64 bits. A key of 0 becomes 1013904223, which gives a draw of about 0.236. Changing
  // either constant changes every sequence drawn from a given key.
  Key = Int64((Cardinal(Key) * 64525ull + 1013904223ull) & 0xFFFFFFFFull);
  // The quotient is below 1, but rounding to Single lifts the highest keys, from 4294967168 up, to
  // exactly 1.
  return Single(Double(Key) / 4294967296.0);
}

Integer TXDecalSetManager::RandomInt(Integer AN)
{
  // With AN 5 a draw of 0.236 gives 1.18, hence 1. A draw rounded to 1 gives AN itself, so a
  // caller that uses the result as an index must clamp it.
  return Integer(std::trunc(Single(Random() * Single(AN))));
}

template <class TList, class TWeight>
auto TXDecalSetManager::PickWeighted(const TList& AList, TWeight AWeight) -> decltype(AList.GetItem(0))
{
  Single Total = 0;
  for (const auto& Info : AList)
    Total += AWeight(*Info);
  decltype(AList.GetItem(0)) Chosen = nullptr;
  // No weight at all: each entry gets the same chance. Either branch takes exactly one draw, so
  // the key advances equally whichever is used.
  if (Total == 0) {
    // Why the clamp: a draw of exactly 1 would name the entry one past the list.
    const Integer Index = RandomInt(AList.Count());
    Chosen = AList.GetItem(std::min(Index, AList.Count() - 1));
  } else {
    // Weights 1, 3, 2 total 6; a draw of 0.5 gives R = 3, and the running sums 1, 4 stop at the
    // second entry. The sums are added in the same order as Total, so with weights that are not
    // negative the last one reaches R.
    const Single R = Random() * Total;
    Single Sum = 0;
    for (const auto& Info : AList) {
      Sum += AWeight(*Info);
      if (Sum >= R) {
        Chosen = Info.get();
        break;
      }
    }
  }
  // The weights take no account of binding, so the draw may land on an entry without a usable
  // decal. The first usable one then stands in, whatever its weight, and null means that the list
  // has none.
  if (Chosen && Chosen->Usable())
    return Chosen;
  for (const auto& Info : AList)
    if (Info->Usable())
      return Info.get();
  return nullptr;
}

TXDecalInfo* TXDecalSetManager::PickDecalInfo(const TXDecalSet* ASet)
{
  return ASet ? PickWeighted(ASet->DecalInfos, [](const TXDecalInfo& AInfo) { return AInfo.Frequency; }) : nullptr;
}

TXDecalInfo* TXDecalSetManager::PickDecalInfoWeighted(const TXDecalSet* ASet, Single APower)
{
  if (!ASet)
    return nullptr;
  // The power sharpens or flattens the frequencies: for 1 and 3, power 2 gives weights 1 and 9, so
  // the second is picked nine times in ten. Power 0 makes the entries equal, and a negative power
  // favours the rare ones.
  return PickWeighted(ASet->DecalInfos, [APower](const TXDecalInfo& AInfo) {
    if (APower == 0)
      return Single(1);
    return AInfo.Frequency == 0 && APower > 0 ? Single(0) : Single(std::pow(AInfo.Frequency, APower));
  });
}

TXRiverDecalInfo* TXDecalSetManager::PickRiverDecalInfo(const TXRiverDecalInfoList* AList)
{
  // Returns before any draw, so asking for an empty or null list does not advance the key.
  if (!AList || AList->Count() == 0)
    return nullptr;
  return PickWeighted(*AList, [](const TXRiverDecalInfo& AInfo) { return AInfo.Frequency; });
}

Integer TXDecalSetManager::PickBridgePattern(const TXRiverDecalSubset* ASubset)
{
  Single Sum = 0;
  for (Integer I = 0; I < ASubset->Bridges.GetCount(); ++I)
    Sum += ASubset->Bridges.GetItem(I)->Frequency;
  const Single R = Random();
  Single Running = 0;
  for (Integer I = 0; I < ASubset->Bridges.GetCount(); ++I) {
    // Each frequency is taken as its share of the sum: 1 and 3 run up to 0.25 and 1, so a draw of
    // 0.236 picks bridge 0 and a draw of 0.5 picks bridge 1.
    Running += ASubset->Bridges.GetItem(I)->Frequency / Sum;
    if (Running >= R)
      return I;
  }
  // Reached when rounding leaves the last running share just under the draw, and also when the
  // subset has no bridges. Index 0 therefore does not prove that a bridge exists; the caller has
  // to look at the count.
  return 0;
}
