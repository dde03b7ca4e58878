// progress_partition.cpp - a player's game objects in sections by state-machine interval.
#include "game/players/progress_partition.h"

#include <algorithm>

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/players/player.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

// Without a clock the factor is 1, so fractions grow at the plain rate.
Single PartitionIntervalFactor(const TXProgressPartition* APartition)
{
  const TXDateTimeManager* Clock = APartition ? APartition->GetDateTimeManager() : nullptr;
  return Clock ? Clock->GetCurrentIntervalFactor() : 1.0f;
}

// Why the front first, then from the back: a player's objects are freed first to last when it
// clears them, and leave one by one mostly in the order opposite to their arrival.
template <class T>
Integer PartitionIndexFromBack(const std::vector<T*>& AList, const T* AItem)
{
  if (!AList.empty() && AList.front() == AItem)
    return 0;
  for (size_t I = AList.size(); I-- > 0;)
    if (AList[I] == AItem)
      return Integer(I);
  return -1;
}

// F * delta * 1000 / interval added to a fraction, as stored: a Single.
Single PartitionAccumulate(Single AFraction, Single AFactor, Double ADelta, Integer AInterval)
{
  // A delta of 0.016 with factor 1 and interval 100 adds 0.16, so 1 means one full interval. The
  // interval is a divisor: both callers turn back on values below 1 first.
  return Single(Extended(AFraction) + Extended(AFactor) * (Extended(ADelta) * 1000) / AInterval);
}

}  // namespace

// ---- TXProgressSection

TXProgressSection::TXProgressSection(TXProgressPartition* APartition, Integer AInterval)
  : FPartition(APartition), FInterval(AInterval)
{
}

TXProgressSection::~TXProgressSection()
{
  // Resets the objects' pointers back to this section; the objects themselves are not freed.
  Clear();
}

TXGameObject* TXProgressSection::GetGameObject(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FObjects[size_t(AIndex)] : nullptr;
}

void TXProgressSection::AddGameObject(TXGameObject* AObject)
{
  if (!AObject)
    return;
  // An object is in one section at a time. Removal comes first because it resets ProgressSection,
  // which is set afterwards; adding to the same section again moves the object to the end.
  if (AObject->ProgressSection)
    AObject->ProgressSection->RemoveGameObject(AObject);
  FObjects.push_back(AObject);
  AObject->ProgressSection = this;
}

void TXProgressSection::RemoveGameObject(TXGameObject* AObject)
{
  const Integer I = PartitionIndexFromBack(FObjects, AObject);
  if (I >= 0)
    DeleteGameObject(I);
}

void TXProgressSection::DeleteGameObject(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= GetCount())
    return;
  TXGameObject* O = FObjects[size_t(AIndex)];
  if (O->ProgressSection == this)
    O->ProgressSection = nullptr;
  FObjects.erase(FObjects.begin() + AIndex);
}

void TXProgressSection::Clear()
{
  for (Integer I = GetCount(); I-- > 0;)
    DeleteGameObject(I);
}

// A pass starts when the fraction exceeds 1, goes from the last object to the first and is split
// over calls: with a slice size of 40, 100 objects would run as 99 to 60, 59 to 20 and 19 to 0.
// FCursor above 0 means a pass is under way, and its next slice does not wait for the fraction.
void TXProgressSection::Advance(const TQVRProgressTimes& ATimes)
{
  FLastSlice = TXSectionSlice();
  // Objects that do not tick are filed under interval 0, so their section stops here.
  if (FInterval < 1)
    return;
  FDeltaTime = PartitionAccumulate(FDeltaTime, PartitionIntervalFactor(FPartition), ATimes.DeltaTime, FInterval);
  FAccumulated.DeltaTime += ATimes.DeltaTime;
  FAccumulated.NewTime = ATimes.NewTime;
  if (!(FDeltaTime > 1.0f) && FCursor <= 0)
    return;
  // Starts a new pass at the end of the list, or restarts there when removals since the last slice
  // left the cursor past it.
  if (FCursor <= 0 || FCursor > GetCount())
    FCursor = GetCount();
  Integer Stop = std::max(FCursor - cProgressSliceSize, 0);
  // Keeps only the remainder: 2.3 becomes 0.3, and the objects run once with the accumulated time
  // rather than twice.
  const Single Fraction = Single(Frac(FDeltaTime));
  const TQVRProgressTimes Times = FAccumulated;
  FLastSlice.From = FCursor - 1;
  FLastSlice.Times = Times;
  // The objects' states may add, move or remove objects of this list: every index is checked again.
  if (FPartition && FPartition->UpdateSection) {
    // Cleared before the objects run, so one section takes up the request and a state that sets
    // the flag again is not lost. The whole list is gone through here, not a slice.
    FPartition->UpdateSection = false;
    FLastSlice.Refiled = true;
    FLastSlice.From = GetCount() - 1;
    for (Integer I = GetCount() - 1; I >= 0; --I) {
      if (I >= GetCount())
        continue;
      TXGameObject* O = FObjects[size_t(I)];
      if (TXProgressPartition::SectionIntervalOf(O) != FInterval) {
        DeleteGameObject(I);
        // This may add to the partition's sections in the middle of its walk; they are held by
        // pointer, so this section does not move. The object still runs below, though it has left
        // this list.
        FPartition->GetOrAddSection(TXProgressPartition::SectionIntervalOf(O))->AddGameObject(O);
      }
      O->ProgressInSection(Times);
    }
    Stop = 0;
  } else
    for (Integer I = FCursor - 1; I >= Stop; --I)
      if (I < GetCount())
        FObjects[size_t(I)]->ProgressInSection(Times);
  FLastSlice.To = Stop;
  if (FLastSlice.From < Stop)
    FLastSlice = TXSectionSlice{-1, -1, FLastSlice.Refiled, Times};
  FAccumulated = {0, 0};
  FDeltaTime = Fraction;
  FCursor = Stop;
}

// The cursor is not checked here, since RestoreTicks sets the phase before the objects are added;
// Advance brings it into range.
void TXProgressSection::SetPhase(const TXSectionPhase& AValue)
{
  FDeltaTime = AValue.DeltaTime;
  FAccumulated = AValue.Accumulated;
  FCursor = AValue.Cursor;
}

// ---- TXProgressPartition

TXProgressPartition::TXProgressPartition(TXPlayer* APlayer) : FPlayer(APlayer)
{
}

TXProgressPartition::~TXProgressPartition()
{
  ClearSections();
}

TXDateTimeManager* TXProgressPartition::GetDateTimeManager() const
{
  return FPlayer ? FPlayer->GetDateTimeManager() : nullptr;
}

void TXProgressPartition::SetAutoClearInterval(Integer AValue)
{
  FAutoClearInterval = AValue;
  if (AValue <= 0)
    DebugLog(Format("AutoClearInterval %d: the game objects of player %s are no longer updated", AValue,
                    FPlayer ? FPlayer->Name.c_str() : ""));
}

Integer TXProgressPartition::SectionIntervalOf(const TXGameObject* AObject)
{
  return AObject && AObject->TicksInSection() ? AObject->GetStateMachineInterval() : 0;
}

void TXProgressPartition::Advance(const TQVRProgressTimes& ATimes)
{
  if (AutoClearSection) {
    // Leaves the whole call, so the sections stand still too, as the message in
    // SetAutoClearInterval says.
    if (FAutoClearInterval <= 0)
      return;
    FAutoClearDeltaTime = PartitionAccumulate(FAutoClearDeltaTime, PartitionIntervalFactor(this), ATimes.DeltaTime,
                                              FAutoClearInterval);
    if (FAutoClearDeltaTime > 1.0f) {
      // Done before the walk because a section writes its own fields after running its objects and
      // must still exist then.
      DeleteEmptySections();
      FAutoClearDeltaTime = 0;
    }
  }
  // Sections added by the objects' states wait for the next frame; none is freed during the walk.
  for (Integer I = GetSectionCount() - 1; I >= 0; --I)
    if (TXProgressSection* S = GetSection(I)) {
      S->Advance(ATimes);
      // A state may doom the player, so this is asked after each section and the rest are not run.
      if (FPlayer && FPlayer->Doomed())
        return;
    }
}

Integer TXProgressPartition::AddGameObject(TXGameObject* AObject)
{
  if (!AObject)
    return -1;
  // Relies on Player() still naming the old owner; otherwise its partition would go on listing the
  // object.
  if (AObject->Player() && AObject->Player() != FPlayer && AObject->Player()->Partition() != this)
    AObject->Player()->Partition()->RemoveGameObject(AObject);
  // An object already listed is filed again too, so a repeated call moves it to the section of its
  // current interval without a second entry in FObjects.
  GetOrAddSection(SectionIntervalOf(AObject))->AddGameObject(AObject);
  Integer I = PartitionIndexFromBack(FObjects, AObject);
  if (I < 0) {
    FObjects.push_back(AObject);
    I = GetGameObjectCount() - 1;
  }
  return I;
}

void TXProgressPartition::RemoveGameObject(TXGameObject* AObject)
{
  const Integer I = PartitionIndexFromBack(FObjects, AObject);
  if (I >= 0)
    DeleteGameObject(I);
}

void TXProgressPartition::DeleteGameObject(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= GetGameObjectCount())
    return;
  TXGameObject* O = FObjects[size_t(AIndex)];
  if (O->ProgressSection)
    O->ProgressSection->RemoveGameObject(O);
  FObjects.erase(FObjects.begin() + AIndex);
}

TXGameObject* TXProgressPartition::GetGameObject(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetGameObjectCount() ? FObjects[size_t(AIndex)] : nullptr;
}

Integer TXProgressPartition::IndexOfGameObject(const TXGameObject* AObject) const
{
  const auto It = std::find(FObjects.begin(), FObjects.end(), AObject);
  return It == FObjects.end() ? -1 : Integer(It - FObjects.begin());
}

TXGameObject* TXProgressPartition::FindByCustomName(const String& AName) const
{
  for (TXGameObject* O : FObjects)
    if (SameText(O->GetCustomName(), AName))
      return O;
  return nullptr;
}

TXProgressSection* TXProgressPartition::GetSection(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetSectionCount() ? FSections[size_t(AIndex)].get() : nullptr;
}

TXProgressSection* TXProgressPartition::FindSection(Integer AInterval) const
{
  for (const auto& S : FSections)
    if (S->Interval() == AInterval)
      return S.get();
  return nullptr;
}

TXProgressSection* TXProgressPartition::AddSection(Integer AInterval)
{
  return FSections.emplace_back(std::make_unique<TXProgressSection>(this, AInterval)).get();
}

TXProgressSection* TXProgressPartition::GetOrAddSection(Integer AInterval)
{
  TXProgressSection* S = FindSection(AInterval);
  return S ? S : AddSection(AInterval);
}

void TXProgressPartition::DeleteSection(Integer AIndex)
{
  // Destroying the section unfiles its objects, which stay in FObjects without a section.
  if (AIndex >= 0 && AIndex < GetSectionCount())
    FSections.erase(FSections.begin() + AIndex);
}

void TXProgressPartition::ClearSections()
{
  while (!FSections.empty())
    FSections.pop_back();
  FObjects.clear();
}

void TXProgressPartition::DeleteEmptySections()
{
  for (Integer I = GetSectionCount() - 1; I >= 0; --I)
    if (FSections[size_t(I)]->GetCount() == 0)
      DeleteSection(I);
}

TXSavedTicks TXProgressPartition::SavedTicks() const
{
  TXSavedTicks T{FAutoClearDeltaTime, UpdateSection, {}};
  for (const auto& S : FSections) {
    TXSavedSection& Saved = T.Sections.emplace_back(TXSavedSection{S->Interval(), S->Phase(), {}});
    for (Integer I = 0; I < S->GetCount(); ++I) {
      // Objects are saved as positions in FObjects, so the ticks fit only a partition with the
      // same objects in the same order.
      const Integer At = IndexOfGameObject(S->GetGameObject(I));
      if (At >= 0)
        Saved.Objects.push_back(At);
    }
  }
  return T;
}

void TXProgressPartition::RestoreTicks(const TXSavedTicks& ATicks)
{
  // Freeing the old sections sets their objects' ProgressSection to null, which the last loop
  // needs to find those the saved sections do not name.
  while (!FSections.empty())
    FSections.pop_back();
  for (const TXSavedSection& Saved : ATicks.Sections) {
    TXProgressSection* S = AddSection(Saved.Interval);
    S->SetPhase(Saved.Phase);
    for (Integer I : Saved.Objects)
      if (TXGameObject* O = GetGameObject(I))
        S->AddGameObject(O);
  }
  for (TXGameObject* O : FObjects)
    if (!O->ProgressSection)
      GetOrAddSection(SectionIntervalOf(O))->AddGameObject(O);
  FAutoClearDeltaTime = ATicks.AutoClearDeltaTime;
  UpdateSection = ATicks.UpdateSection;
}
