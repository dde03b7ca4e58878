// player.cpp - a player's groups, progress sections, delayed states and object creation.
#include "game/players/player.h"

#include <algorithm>

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/track_point.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "game/objects/actor_property.h"
#include "game/objects/properties.h"
#include "rtl/strings.h"

const TXHandleClass XHandleClassPlayer{"TXPlayer"};
const TXHandleClass XHandleClassGroup{"TXGroup"};

namespace {

TXGameObject* LiveObject(Cardinal AHandle)
{
  auto* G = static_cast<TXGameObject*>(XHandles().Resolve(AHandle, &XHandleClassGameObject));
  return G && !G->Destroying() ? G : nullptr;
}

} // namespace

// ---- group

TXGroup::~TXGroup()
{
  for (TXGameObject* O : FMembers)
    O->SetGroup(nullptr);
}

void TXGroup::AddGameObject(TXGameObject* AObject)
{
  if (!AObject || AObject->Group() == this)
    return;
  if (AObject->Group())
    AObject->Group()->RemoveMember(AObject);
  FMembers.push_back(AObject);
  AObject->SetGroup(this);
}

void TXGroup::RemoveMember(TXGameObject* AObject)
{
  const auto It = std::find(FMembers.begin(), FMembers.end(), AObject);
  if (It == FMembers.end())
    return;
  FMembers.erase(It);
  AObject->SetGroup(nullptr);
  if (UnitMinAlign() == AObject)
    FUnitMinAlign = 0;
  if (UnitMaxAlign() == AObject)
    FUnitMaxAlign = 0;
}

TXGameObject* TXGroup::Member(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < MemberCount() ? FMembers[size_t(AIndex)] : nullptr;
}

void TXGroup::MemberMovementModeChanged(TXGameObject* AObject, bool AMoving)
{
  if (!AMoving && FMoving > 0 && --FMoving == 0)
    LastMovementTime = FPlayer ? FPlayer->GetNewTime() : 0;
  else if (AMoving)
    ++FMoving;
  (void)AObject;
}

void TXGroup::SetAlignIndex(Integer AValue)
{
  if (AValue == FAlignIndex)
    return;
  FUnitMinAlign = FUnitMaxAlign = 0;
  FAlignIndex = AValue;
}

void TXGroup::MemberReachedAlignPoint(TXGameObject* AObject, Integer AIndex)
{
  (void)AObject;
  if (AIndex != FAlignIndex || ++FAlignCount < MemberCount())
    return;
  FAlignCount = 0;
  SetAlignIndex(FAlignIndex + 1);
  FUnitMinAlign = FUnitMaxAlign = 0;
}

void TXGroup::MemberReachedCollectingPoint(TXGameObject* AObject, Integer ANumber)
{
  (void)AObject;
  if (!Settings.MakeCollectingPoints || ++FCollectingCount < MemberCount())
    return;
  SetCollectingIndex(FCollectingIndex + 1);
  SetAlignIndex(FCollectingIndex);
  FUnitMinAlign = FUnitMaxAlign = 0;
  // The members go on from the point together: one still at or before it walks on to the point
  // after it, one already past it keeps its place (sent back, it would count in again). By handle,
  // as a state run below may free one.
  std::vector<Cardinal> Members;
  for (TXGameObject* O : FMembers)
    Members.push_back(O->Handle());
  for (Cardinal H : Members)
    if (TXGameObject* O = LiveObject(H); O && O->Group() == this && O->HasOwnTrackPoint()) {
      TXTrackPoint* T = O->TrackPoint();
      if (const Integer I = T->FindGreenPoint(ANumber); I >= 0 && T->CurrentPointIndex() <= I)
        T->SetCurrentPointIndex(I + 1);
    }
  CollectingPointReached(ANumber);
}

void TXGroup::CollectingPointReached(Integer ANumber)
{
  FCollectingCount = 0;
  if (OnCollectingPointReached)
    OnCollectingPointReached(this, ANumber);
}

TXGameObject* TXGroup::UnitMinAlign() const { return LiveObject(FUnitMinAlign); }
TXGameObject* TXGroup::UnitMaxAlign() const { return LiveObject(FUnitMaxAlign); }

void TXGroup::OfferAlignDistance(TXGameObject* AObject, Single ADistance)
{
  if (!AObject)
    return;
  if (!UnitMinAlign() || ADistance < FMinAlign || UnitMinAlign() == AObject) {
    FUnitMinAlign = AObject->Handle();
    FMinAlign = ADistance;
  }
  if (!UnitMaxAlign() || ADistance > FMaxAlign || UnitMaxAlign() == AObject) {
    FUnitMaxAlign = AObject->Handle();
    FMaxAlign = ADistance;
  }
}

// ---- progress section

void TXProgressSection::Progress(const TQVRProgressTimes& ATimes)
{
  if (Interval < 1 || Objects.empty())
    return;
  const Double Delta = LastTime < 0 ? ATimes.DeltaTime : ATimes.NewTime - LastTime;
  LastTime = ATimes.NewTime;
  if (Cursor >= Objects.size())
    Cursor = 0;
  const size_t End = std::min(Objects.size(), Cursor + size_t(cProgressSliceSize));
  // A snapshot by handle: the states run may destroy objects or re-file them.
  std::vector<Cardinal> Slice;
  Slice.reserve(End - Cursor);
  for (size_t I = Cursor; I < End; ++I)
    Slice.push_back(Objects[I]->Handle());
  Cursor = End >= Objects.size() ? 0 : End;
  const TQVRProgressTimes Times{Delta, ATimes.NewTime};
  for (Cardinal H : Slice)
    if (TXGameObject* G = LiveObject(H))
      G->ProgressInSection(Times);
}

// ---- player

TXPlayer::TXPlayer()
{
  FSections.push_back(std::make_unique<TXProgressSection>(0));
}

TXPlayer::~TXPlayer()
{
  for (TXGameObject* O : std::vector<TXGameObject*>(FObjects))
    if (O->FPlayer == this)
      O->FPlayer = nullptr;
  for (auto& G : FGroups)
    for (Integer I = G->MemberCount(); I-- > 0;)
      G->RemoveMember(G->Member(I));
}

TXPlayer* TXPlayer::FindPlayerByName(const String& AName) const
{
  if (!FPeers)
    return nullptr;
  for (TXPlayer* P : *FPeers)
    if (P && SameText(P->Name, AName))
      return P;
  return nullptr;
}

TXGameObject* TXPlayer::FindGameObjectByCustomName(const String& AName) const
{
  if (AName.empty())
    return nullptr;
  for (TXGameObject* O : FObjects)
    if (O && SameText(O->GetCustomName(), AName))
      return O;
  return nullptr;
}

void TXPlayer::AddFriend(TXPlayer* APlayer)
{
  if (APlayer && !IsFriendPlayer(APlayer))
    FFriends.push_back(APlayer);
}

void TXPlayer::AddEnemy(TXPlayer* APlayer)
{
  if (APlayer && !IsEnemyPlayer(APlayer))
    FEnemies.push_back(APlayer);
}

bool TXPlayer::IsFriendPlayer(const TXPlayer* APlayer) const
{
  return std::find(FFriends.begin(), FFriends.end(), APlayer) != FFriends.end();
}

bool TXPlayer::IsEnemyPlayer(const TXPlayer* APlayer) const
{
  return std::find(FEnemies.begin(), FEnemies.end(), APlayer) != FEnemies.end();
}

TXGroup* TXPlayer::AddGroup()
{
  FGroups.push_back(std::make_unique<TXGroup>(this));
  return FGroups.back().get();
}

TXGroup* TXPlayer::GetGroup(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GroupCount() ? FGroups[size_t(AIndex)].get() : nullptr;
}

TXGroup* TXPlayer::FindGroupByName(const String& AName) const
{
  for (const auto& G : FGroups)
    if (SameText(G->Name, AName))
      return G.get();
  return nullptr;
}

TXGameObject* TXPlayer::CreateGameObject(const String& ARaceName, const String& ABaseName, const TVector3f& APosition)
{
  TXRace* Race = FRaces && FSpacePartition ? FRaces->RaceByName(ARaceName) : nullptr;
  TXObjectItem* Item = Race ? Race->FindObjectByBaseName(ABaseName) : nullptr;
  if (!Item || !Item->Properties())
    return nullptr;
  auto* Object = new TXGameObject(nullptr);
  FSpacePartition->AppendChild(Object);
  const TXActorProperty* A = Item->Properties()->ActorProperty();
  if (TXLODActorLibItem* L = FRaces->LODActorLibrary() && A ? FRaces->LODActorLibrary()->FindByName(A->LODActorName) : nullptr)
    Object->SetLODActor(L->LODActor());
  Object->SetPlayer(this);
  Object->SetupFromProperties(Item->Properties(), APosition);
  AddGameObject(Object);
  return Object->Destroying() ? nullptr : Object;
}

TXProgressSection* TXPlayer::SectionForInterval(Integer AInterval)
{
  for (auto& S : FSections)
    if (S->Interval == AInterval)
      return S.get();
  FSections.push_back(std::make_unique<TXProgressSection>(AInterval));
  return FSections.back().get();
}

TXProgressSection* TXPlayer::SectionOf(const TXGameObject* AObject) const
{
  for (const auto& S : FSections)
    if (std::find(S->Objects.begin(), S->Objects.end(), AObject) != S->Objects.end())
      return S.get();
  return nullptr;
}

void TXPlayer::AddGameObject(TXGameObject* AObject)
{
  if (!AObject)
    return;
  if (std::find(FObjects.begin(), FObjects.end(), AObject) == FObjects.end())
    FObjects.push_back(AObject);
  Refile(AObject);
}

void TXPlayer::Refile(TXGameObject* AObject)
{
  for (auto& S : FSections)
    S->Objects.erase(std::remove(S->Objects.begin(), S->Objects.end(), AObject), S->Objects.end());
  TXProgressSection* S = AObject->TopLevel() && AObject->TicksInSection()
                             ? SectionForInterval(AObject->GetStateMachineInterval())
                             : FSections.front().get();
  S->Objects.push_back(AObject);
  AObject->ProgressSection = S;
}

void TXPlayer::RefileAll()
{
  UpdateSection = false;
  for (TXGameObject* O : std::vector<TXGameObject*>(FObjects))
    Refile(O);
}

void TXPlayer::RemoveGameObject(TXGameObject* AObject)
{
  if (!AObject)
    return;
  if (AObject->Group())
    AObject->Group()->RemoveMember(AObject);
  FObjects.erase(std::remove(FObjects.begin(), FObjects.end(), AObject), FObjects.end());
  for (auto& S : FSections)
    S->Objects.erase(std::remove(S->Objects.begin(), S->Objects.end(), AObject), S->Objects.end());
  AObject->ProgressSection = nullptr;
  FDelayed.erase(std::remove(FDelayed.begin(), FDelayed.end(), AObject), FDelayed.end());
}

void TXPlayer::SetDelayedState(TXGameObject* AObject, Integer AIndex, Single ASeconds)
{
  if (!AObject || AObject->DelayExecuteTime > 0)
    return;
  AObject->DelayExecuteTime = ASeconds;
  AObject->DelayedStateNumber = AIndex + 1;
  FDelayed.push_back(AObject);
}

void TXPlayer::CancelDelayedState(TXGameObject* AObject)
{
  if (!AObject)
    return;
  AObject->DelayExecuteTime = -1;
  AObject->DelayedStateNumber = 0;
  FDelayed.erase(std::remove(FDelayed.begin(), FDelayed.end(), AObject), FDelayed.end());
}

void TXPlayer::Progress(const TQVRProgressTimes& ATimes)
{
  if (UpdateSection)
    RefileAll();
  const Double Factor = FDateTimeManager ? FDateTimeManager->GetCurrentIntervalFactor() : 1.0;
  const Single Step = Single(Factor * ATimes.DeltaTime);
  std::vector<Cardinal> Due;
  for (TXGameObject* O : FDelayed) {
    O->DelayExecuteTime -= Step;
    if (O->DelayExecuteTime <= 0)
      Due.push_back(O->Handle());
  }
  for (Cardinal H : Due)
    if (TXGameObject* O = LiveObject(H)) {
      const Integer Index = O->DelayedStateNumber - 1;
      CancelDelayedState(O);
      O->SwitchToStateIndex(Index);
      O->ExecuteCurrentState();
    }
  for (size_t I = 0; I < FSections.size(); ++I)
    FSections[I]->Progress(ATimes);
  XFreeDestroyedGameObjects();
}
