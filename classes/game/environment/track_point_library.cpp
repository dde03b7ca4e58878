// track_point_library.cpp - movement presets, their move infos and the track-point library file.
#include <algorithm>

#include "game/environment/track_point_preset.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/strings.h"

namespace {

// Loading and saving pair these keys with the names by position, so the order has to be that of
// TAnim and of the two pointer lists in AnimName and LoadFromParserStruct.
constexpr const char* cMoveInfoAnimKeys[] = {"AnimCycle", "AnimStart", "AnimStop", "AnimInc",
                                             "AnimDec", "AnimTLeft", "AnimTRight"};
// Same rule as above, with the pointer list in the preset's AnimName.
constexpr const char* cPresetAnimKeys[] = {"AnimIdleTurnLeft", "AnimIdleTurnRight", "AnimIdle", "AnimIdleStop",
                                           "AnimForward", "AnimBackward", "AnimLeft", "AnimRight"};

// A missing key leaves AValue alone, so a value already set, such as a default, survives a file
// that does not mention it.
void PresetReadFloat(const TQVRParserStruct* S, const char* AKey, Single& AValue)
{
  if (S->FindKey(AKey))
    AValue = S->GetFloatValue(AKey, AValue);
}

void PresetReadString(const TQVRParserStruct* S, const char* AKey, String& AValue)
{
  if (S->FindKey(AKey))
    AValue = S->GetValue(AKey, AValue);
}

} // namespace

// A hit needs both an index found earlier and an unchanged name, so editing a name field is
// noticed without a reset. A failed lookup is not kept: after -1 the next call asks AResolve
// again. The resolver is not part of the comparison, so one cache should serve one resolver.
Integer TXAnimationNameCache::Get(const String& AName, const TXAnimationIndexOf& AResolve) const
{
  if (Index >= 0 && Resolved == AName)
    return Index;
  Resolved = AName;
  Index = AName.empty() || !AResolve ? -1 : AResolve(AName);
  return Index;
}

// ---- move info

const String& TXTrackPointMoveInfo::AnimName(TAnim AAnim) const
{
  // The list follows the order of TAnim and is not range checked, so AAnim has to be a real
  // animation and not maCount.
  const String* Names[] = {&AnimCycle, &AnimStart, &AnimStop, &AnimInc, &AnimDec, &AnimTLeft, &AnimTRight};
  return *Names[AAnim];
}

Integer TXTrackPointMoveInfo::GetAnimIndex(TAnim AAnim, const TXAnimationIndexOf& AResolve) const
{
  return Cache[size_t(AAnim)].Get(AnimName(AAnim), AResolve);
}

// Never returns nullptr for an info inside a preset: of three infos, number 1 gives number 2, and
// number 2 gives itself. An info without a preset, or a copy held outside the list, also gives
// itself, because the position is found by address.
const TXTrackPointMoveInfo* TXTrackPointMoveInfo::GetNext() const
{
  const Integer I = Preset ? Preset->IndexOfMoveInfo(this) : -1;
  return I >= 0 && I + 1 < Preset->GetMoveInfoCount() ? Preset->GetMoveInfo(I + 1) : this;
}

const TXTrackPointMoveInfo* TXTrackPointMoveInfo::GetPrevious() const
{
  const Integer I = Preset ? Preset->IndexOfMoveInfo(this) : -1;
  // The test I > 0 covers both the first info and the -1 of an info that was not found.
  return I > 0 ? Preset->GetMoveInfo(I - 1) : this;
}

// Preset, Index and End are not read from the file; the owning preset sets them in SortMoveInfos
// once all infos are loaded.
void TXTrackPointMoveInfo::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!S)
    return;
  PresetReadFloat(S, "MoveStep", MoveStep);
  PresetReadFloat(S, "TurnRadius", TurnRadius);
  PresetReadFloat(S, "IntervalMin", IntervalMin);
  PresetReadFloat(S, "IntervalMax", IntervalMax);
  PresetReadFloat(S, "AccelStart", AccelStart);
  PresetReadFloat(S, "AccelStop", AccelStop);
  PresetReadFloat(S, "MaxTurnAngle", MaxTurnAngle);
  String* Names[] = {&AnimCycle, &AnimStart, &AnimStop, &AnimInc, &AnimDec, &AnimTLeft, &AnimTRight};
  for (size_t I = 0; I < maCount; ++I)
    PresetReadString(S, cMoveInfoAnimKeys[I], *Names[I]);
}

void TXTrackPointMoveInfo::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!S)
    return;
  S->SetFloatValue("MoveStep", MoveStep);
  S->SetFloatValue("TurnRadius", TurnRadius);
  S->SetFloatValue("IntervalMin", IntervalMin);
  S->SetFloatValue("IntervalMax", IntervalMax);
  S->SetFloatValue("AccelStart", AccelStart);
  S->SetFloatValue("AccelStop", AccelStop);
  S->SetFloatValue("MaxTurnAngle", MaxTurnAngle);
  for (size_t I = 0; I < maCount; ++I)
    S->SetValue(cMoveInfoAnimKeys[I], AnimName(TAnim(I)));
}

// ---- preset

TXTrackPointPreset::TXTrackPointPreset(const TXTrackPointPreset& AOther)
{
  *this = AOther;
}

// The copy constructor relies on this too, so a field added to the preset has to be added here or
// both kinds of copy miss it.
TXTrackPointPreset& TXTrackPointPreset::operator=(const TXTrackPointPreset& AOther)
{
  if (this == &AOther)
    return *this;
  Name = AOther.Name;
  MaxTurnAngle = AOther.MaxTurnAngle;
  MaxStrafeDist = AOther.MaxStrafeDist;
  StrafeMoveStep = AOther.StrafeMoveStep;
  MinMoveStep = AOther.MinMoveStep;
  MaxMoveStep = AOther.MaxMoveStep;
  ZeroStart = AOther.ZeroStart;
  SlowSpeedDist = AOther.SlowSpeedDist;
  // AnimName returns a const reference; the cast makes it writable, which is allowed because this
  // object is not const.
  for (size_t I = 0; I < paCount; ++I)
    const_cast<String&>(AnimName(TAnim(I))) = AOther.AnimName(TAnim(I));
  Items = AOther.Items;
  FCache = AOther.FCache;
  // The copied infos still point at AOther. Without this step GetNext and GetPrevious would search
  // the wrong preset, or one already freed.
  Reown();
  return *this;
}

void TXTrackPointPreset::Reown()
{
  for (TXTrackPointMoveInfo& I : Items)
    if (I.Preset)
      I.Preset = this;
}

const String& TXTrackPointPreset::AnimName(TAnim AAnim) const
{
  const String* Names[] = {&AnimIdleTurnLeft, &AnimIdleTurnRight, &AnimIdle, &AnimIdleStop,
                           &AnimForward, &AnimBackward, &AnimLeft, &AnimRight};
  return *Names[AAnim];
}

Integer TXTrackPointPreset::GetAnimIndex(TAnim AAnim, const TXAnimationIndexOf& AResolve) const
{
  return FCache[size_t(AAnim)].Get(AnimName(AAnim), AResolve);
}

// The pointer is meant for immediate use: later adds or deletes can invalidate it, and
// SortMoveInfos may swap another info into its place. The new info gets its sorted position and
// End only from that sort.
TXTrackPointMoveInfo* TXTrackPointPreset::AddMoveInfo()
{
  Items.emplace_back().Preset = this;
  return &Items.back();
}

// The remaining infos keep their old Index and End until SortMoveInfos runs again.
void TXTrackPointPreset::DeleteMoveInfo(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetMoveInfoCount())
    Items.erase(Items.begin() + AIndex);
}

const TXTrackPointMoveInfo* TXTrackPointPreset::GetMoveInfo(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetMoveInfoCount() ? &Items[size_t(AIndex)] : nullptr;
}

// Compares addresses, not contents, so an equal copy is not found and gives -1.
Integer TXTrackPointPreset::IndexOfMoveInfo(const TXTrackPointMoveInfo* AInfo) const
{
  for (size_t I = 0; I < Items.size(); ++I)
    if (&Items[I] == AInfo)
      return Integer(I);
  return -1;
}

// Orders the infos by rising MoveStep and renews what depends on the order. Steps 3, 1, 2 become
// 2, 1, 3 in the first pass and 1, 2, 3 in the second; the infos then have Index 0, 1, 2 and End
// 2, 3 and infinity.
void TXTrackPointPreset::SortMoveInfos()
{
  // Position a takes the largest MoveStep of positions 0..a; equal ones are not exchanged.
  for (size_t A = Items.size(); A-- > 1;)
    for (size_t B = A; B-- > 0;)
      if (Items[B].MoveStep > Items[A].MoveStep)
        std::swap(Items[A], Items[B]);
  for (size_t I = 0; I < Items.size(); ++I) {
    Items[I].Preset = this;
    Items[I].Index = Integer(I);
    // An info ends where the next begins, so two infos with equal steps leave the first with End
    // equal to its MoveStep.
    Items[I].End = I + 1 < Items.size() ? Items[I + 1].MoveStep : std::numeric_limits<Single>::infinity();
  }
}

// The move infos are dropped even when S is nullptr, while the preset's other fields then keep
// their values.
void TXTrackPointPreset::LoadFromParserStruct(const TQVRParserStruct* S)
{
  Items.clear();
  if (!S)
    return;
  PresetReadString(S, "Name", Name);
  PresetReadFloat(S, "MaxTurnAngle", MaxTurnAngle);
  PresetReadFloat(S, "MaxStrafeDist", MaxStrafeDist);
  PresetReadFloat(S, "StrafeMoveStep", StrafeMoveStep);
  PresetReadFloat(S, "MinMoveStep", MinMoveStep);
  PresetReadFloat(S, "MaxMoveStep", MaxMoveStep);
  if (S->FindKey("ZeroStart"))
    ZeroStart = S->GetBoolValue("ZeroStart", ZeroStart);
  PresetReadFloat(S, "SlowSpeedDist", SlowSpeedDist);
  for (size_t I = 0; I < paCount; ++I)
    PresetReadString(S, cPresetAnimKeys[I], const_cast<String&>(AnimName(TAnim(I))));
  if (const TQVRParserStruct* List = S->FindKey("Items"))
    for (int I = 0; I < List->Count(); ++I)
      AddMoveInfo()->LoadFromParserStruct(List->Items(I));
  // Has to follow the whole list, since each End is taken from the next info.
  SortMoveInfos();
}

void TXTrackPointPreset::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!S)
    return;
  S->SetValue("Name", Name);
  S->SetFloatValue("MaxTurnAngle", MaxTurnAngle);
  S->SetFloatValue("MaxStrafeDist", MaxStrafeDist);
  S->SetFloatValue("StrafeMoveStep", StrafeMoveStep);
  S->SetFloatValue("MinMoveStep", MinMoveStep);
  S->SetFloatValue("MaxMoveStep", MaxMoveStep);
  S->SetBoolValue("ZeroStart", ZeroStart);
  S->SetFloatValue("SlowSpeedDist", SlowSpeedDist);
  for (size_t I = 0; I < paCount; ++I)
    S->SetValue(cPresetAnimKeys[I], AnimName(TAnim(I)));
  // Infos are saved in list order without Index and End. The loader reads this list by position
  // and does not look at the key names.
  TQVRParserStruct* List = S->ForceKey("Items");
  for (const TXTrackPointMoveInfo& I : Items)
    I.SaveToParserStruct(List->ForceKey("*"));
}

// ---- library

const TMetaClass& TXTrackPointLibrary::StaticClass()
{
  static const TMetaClass M("TXTrackPointLibrary", &TPersistent::StaticClass(), FactoryOf<TXTrackPointLibrary>());
  return M;
}

void TXTrackPointLibrary::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXTrackPointLibrary*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

// Copies the presets themselves, so the libraries share none. The test for self comes first
// because clearing would destroy the source, and pointers to this library's former presets end
// here.
void TXTrackPointLibrary::Assign(const TXTrackPointLibrary& ASource)
{
  if (&ASource == this)
    return;
  FPresets.clear();
  for (const auto& Preset : ASource.FPresets)
    FPresets.push_back(std::make_unique<TXTrackPointPreset>(*Preset));
  FFileName = ASource.FFileName;
}

// Each preset is allocated on its own, so its address stays the same while the list grows. The
// Preset pointers of its move infos depend on that.
TXTrackPointPreset* TXTrackPointLibrary::AddPreset()
{
  FPresets.push_back(std::make_unique<TXTrackPointPreset>());
  return FPresets.back().get();
}

void TXTrackPointLibrary::DeletePreset(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetPresetCount())
    FPresets.erase(FPresets.begin() + AIndex);
}

TXTrackPointPreset* TXTrackPointLibrary::GetPreset(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetPresetCount() ? FPresets[size_t(AIndex)].get() : nullptr;
}

// Searches from the end, so the last of several equal names wins, and letter case is ignored:
// among "Walk", "Run" and "walk", a search for "WALK" finds the third.
TXTrackPointPreset* TXTrackPointLibrary::FindPreset(const String& AName) const
{
  for (size_t I = FPresets.size(); I-- > 0;)
    if (SameText(FPresets[I]->Name, AName))
      return FPresets[I].get();
  return nullptr;
}

Integer TXTrackPointLibrary::IndexOfPreset(const TXTrackPointPreset* APreset) const
{
  for (size_t I = 0; I < FPresets.size(); ++I)
    if (FPresets[I].get() == APreset)
      return Integer(I);
  return -1;
}

// The name is stored even when loading fails. A missing file keeps the present presets, whereas a
// file that exists but cannot be read clears them.
bool TXTrackPointLibrary::LoadFromFile(const String& AFileName)
{
  FFileName = AFileName;
  if (!FileStreamExists(AFileName))
    return false;
  // A file that does not read, or holds no section, reads as an empty document: no presets.
  TQVRParserEx Document;
  const bool Read = Document.LoadFromFile(AFileName) && Document.Count() >= 1;
  LoadFromParser(Read ? Document.Section(0) : nullptr);
  return Read;
}

// The result tells whether there was a section, not whether presets were found: an empty section
// returns true.
bool TXTrackPointLibrary::LoadFromParser(const TQVRParserStruct* ASection)
{
  Clear();
  if (!ASection)
    return false;
  for (int I = 0; I < ASection->Count(); ++I)
    AddPreset()->LoadFromParserStruct(ASection->Items(I));
  return true;
}

// Puts all presets in one section because LoadFromFile reads only the first. The new file name is
// kept even when writing fails.
bool TXTrackPointLibrary::SaveToFile(const String& AFileName)
{
  FFileName = AFileName;
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  for (const auto& P : FPresets)
    P->SaveToParserStruct(Section->ForceKey("*"));
  return Document.SaveToFile(AFileName);
}
