// player.cpp - a player: race and machines, the frame step with the global catch-up, delayed states,
// random numbers, friends and enemies, and the game objects through the partition.
#include "game/players/player.h"

#include <algorithm>

#include "game/environment/date_time_manager.h"
#include "game/objects/actor_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/formations.h"
#include "game/players/players.h"
#include "game/players/stretch_rows.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/random.h"
#include "rtl/strings.h"

namespace {

// Steps one player through a frame and keeps its lists consistent while states change them.
// Advance ticks the global machine, walks the groups, fires expired delays and then updates the
// partition; a state may delete the player, so FDoomed is tested between these stages. A delay
// lives in two places: the timer inside the object or group, and a raw pointer in FDelayedObjects
// or FDelayedGroups, and code that moves or removes an entry must keep the two in step. Time, mode
// and authority come from the players list's services, or from the player's own fields when it is
// detached.
template <class T>
void PlayerSwapRemove(std::vector<T*>& AList, size_t AIndex)
{
  AList[AIndex] = AList.back();
  AList.pop_back();
}

// Searches from the end and fills the hole with the last entry, so order is not kept: removing B
// from A, B, C, D leaves A, D, C. Returns whether an entry went, which the callers use to keep
// their counts right. It takes one entry only, so the lists must hold no duplicates.
template <class T>
bool PlayerRemoveFromList(std::vector<T*>& AList, const T* AItem)
{
  for (size_t I = AList.size(); I-- > 0;)
    if (AList[I] == AItem) {
      PlayerSwapRemove(AList, I);
      return true;
    }
  return false;
}

// Counts the timers of a delayed list down by AStep, the last entry first; an expired entry leaves
// the list by swap-with-last removal and fires. The states fired may set and cancel the delays of
// others: every index is checked against the list as it is then. Destroyed objects and deleted
// groups have left their lists already.
template <class T, class TTimer, class TFire>
void PlayerExpireDelays(std::vector<T*>& AList, Single AStep, const bool& AStop, TTimer ATimer, TFire AFire)
{
  // AStop is a reference to the player's FDoomed, so it is read anew on each turn and a state that
  // deletes the player ends the walk. Going from the end also suits the swap removal: if B of A,
  // B, C expires, C drops into B's slot, but C has been counted down already and the walk goes on
  // with A.
  for (Integer I = Integer(AList.size()) - 1; I >= 0 && !AStop; --I) {
    if (size_t(I) >= AList.size())
      continue;
    T* Entry = AList[size_t(I)];
    // The timer is the entry's own field, so the reduced value is kept for the next step.
    Single& Timer = ATimer(Entry);
    Timer = Single(Timer - AStep);
    if (Timer > 0)
      continue;
    // The entry leaves the list before it fires, because its state may set a new delay and so
    // append the same entry again.
    PlayerSwapRemove(AList, size_t(I));
    AFire(Entry);
  }
}

template <class T>
bool PlayerListHolds(const std::vector<T*>& AList, const T* AItem)
{
  return std::find(AList.begin(), AList.end(), AItem) != AList.end();
}

}  // namespace

// ---- creation and destruction

TXPlayer::TXPlayer(TXPlayers* APlayers) : FPlayers(APlayers)
{
  FGlobalStateMachine = std::make_unique<TXStateMachine>();
  FGroupsStateMachine = std::make_unique<TXStateMachine>();
  FGlobalStateMachine->SetOwner(this, &XHandleClassPlayer);
  FGroupsStateMachine->SetOwner(this, &XHandleClassPlayer);
  FStretchGroups = std::make_unique<TXStretchGroupCollection>(this);
  if (APlayers) {
    FRaces = APlayers->Races;
    FWorld = APlayers->World;
    FSpacePartition = APlayers->SpacePartition;
    FDateTimeManager = APlayers->DateTimeManager;
    FTerrain = APlayers->Terrain;
    SoundLibraries = APlayers->SoundLibraries;
    PFXSourceLibrary = APlayers->PFXSourceLibrary;
    MaterialInterfaces = APlayers->MaterialInterfaces;
    DecalManager = APlayers->DecalManager;
    SeasonSet = APlayers->SeasonSet;
    TrackPointLibrary = APlayers->TrackPointLibrary;
    AnimationsLibrary = APlayers->AnimationsLibrary;
  }
  // The first race is the default. Both machines must exist by now, since SetPlayerRace assigns
  // the race's machines into them.
  if (FRaces && FRaces->GetRaceCount() > 0)
    SetPlayerRace(FRaces->GetRace(0));
  // The new player is not in the list yet, so the count is its future index: the first one is
  // Player0, and so is a detached player.
  Name = Format("Player%d", APlayers ? APlayers->GetPlayerCount() : 0);
  FPartition = std::make_unique<TXProgressPartition>(this);
  FGroups = std::make_unique<TXGroups>(this);
  FArmies = std::make_unique<TXArmies>(this);
  FEnemyArmies = std::make_unique<TXArmies>(this);
  if (APlayers) {
    FPartition->UpdateSection = APlayers->UpdateSection();
    FPartition->AutoClearSection = APlayers->AutoClearSection();
    FPartition->SetAutoClearInterval(APlayers->AutoClearInterval());
  }
  // The seed may exceed cPlayerRandomModulus. Casting the dice steps the generator twice, which
  // brings the key into 0 to 233279 before GetRandomValue is used.
  RandomKey = Integer(Round(RandomFloat() * 1024.0 * 1024.0));
  CastCubes2d6();
}

TXPlayer::~TXPlayer()
{
  // Set before anything is torn down: from here on Relate leaves the list's count alone, and loops
  // that watch the flag stop.
  FDoomed = true;
  FDelayedObjects.clear();
  FDelayedGroups.clear();
  FGroups->Clear();
  ClearGameObjects();
  // At a safe point the destroyed objects go now, while they still find their player; otherwise
  // they forget it and go at the next one.
  if (!XPlayersDeferDeletions())
    XFreeDestroyedGameObjects();
  // Objects still filed here outlive the player, so their back pointers are cleared. The FPlayer
  // test leaves alone an object that already belongs to another player.
  for (Integer I = FPartition->GetGameObjectCount(); I-- > 0;)
    if (TXGameObject* O = FPartition->GetGameObject(I); O->FPlayer == this) {
      O->FPlayer = nullptr;
      O->ProgressSection = nullptr;
    }
  // The destroy states may have made groups again.
  FGroups->Clear();
  FGroups->FreeDoomedGroups();
  // The destroy states may have started delays since the first clearing.
  FDelayedObjects.clear();
  FDelayedGroups.clear();
}

// ---- the players list and the project

TXPlayersServices* TXPlayer::Services() const
{
  // Null without a list and also for a list without services; the getters below then fall back to
  // the player's own values.
  return FPlayers ? FPlayers->Services : nullptr;
}

Integer TXPlayer::GetPlayerIndex() const
{
  return FPlayers ? FPlayers->IndexOfPlayer(this) : FPlayerIndex;
}

Double TXPlayer::GetNewTime() const
{
  const TXPlayersServices* S = Services();
  return S ? S->NewTime() : FNewTime;
}

TXProjectMode TXPlayer::ProjectMode() const
{
  if (const TXPlayersServices* S = Services())
    return S->ProjectMode();
  return FEditMode ? pmEdit : pmRun;
}

TXScenarioProgressMode TXPlayer::ScenarioProgressMode() const
{
  const TXPlayersServices* S = Services();
  return S ? S->ScenarioProgressMode() : TXScenarioProgressMode::spmNone;
}

bool TXPlayer::LocalAuthority() const
{
  const TXPlayersServices* S = Services();
  // Without services nobody else could decide, so the player has authority and a detached player
  // runs its own machines.
  return !S || S->IsLocalAuthority();
}

const std::vector<TXPlayer*>* TXPlayer::Peers() const
{
  return FPlayers ? &FPlayers->Peers() : FPeers;
}

TXPlayer* TXPlayer::FindPlayerByName(const String& AName) const
{
  if (FPlayers)
    return FPlayers->FindPlayerByName(AName);
  if (FPeers)
    for (TXPlayer* P : *FPeers)
      if (P && SameText(P->Name, AName))
        return P;
  return nullptr;
}

bool TXPlayer::Enabled() const
{
  return FDateTimeManager && FSpacePartition && FPlayerRace && FEnabled;
}

Single TXPlayer::IntervalFactor() const
{
  return FDateTimeManager ? FDateTimeManager->GetCurrentIntervalFactor() : 1.0f;
}

// ---- race and machines

void TXPlayer::SetPlayerRace(TXRace* ARace)
{
  // Setting the current race again must not restart anything: going on would reassign both
  // machines and drop the carried fractions.
  if (!ARace || ARace == FPlayerRace)
    return;
  FPlayerRace = ARace;
  SetGlobalStateMachine(ARace->GlobalStateMachine());
  SetGroupsStateMachine(ARace->GroupsStateMachine());
  GlobalStateMachineEnabled = ARace->GlobalStateMachineEnabled;
  GroupsStateMachineEnabled = ARace->GroupsStateMachineEnabled;
  SetGlobalStateMachineInterval(ARace->GlobalStateMachineInterval);
  SetGroupsStateMachineInterval(ARace->GroupsStateMachineInterval);
  GlobalStateMachineDeltaTime = 0;
  GroupsStateMachineDeltaTime = 0;
}

void TXPlayer::SetGlobalStateMachine(const TXStateMachine* AMachine)
{
  FGlobalStateMachine->Assign(AMachine);
  // The owner is set after Assign, so the player is the machine's owner whatever Assign took over
  // from the source.
  FGlobalStateMachine->SetOwner(this, &XHandleClassPlayer);
}

void TXPlayer::SetGroupsStateMachine(const TXStateMachine* AMachine)
{
  FGroupsStateMachine->Assign(AMachine);
  FGroupsStateMachine->SetOwner(this, &XHandleClassPlayer);
}

void TXPlayer::SetGlobalStateMachineInterval(Integer AValue)
{
  // ProgressGlobalStateMachine divides by this interval, so 0 must not get in, and a negative
  // value would make the tick count run backwards.
  if (AValue > 0)
    FGlobalStateMachineInterval = AValue;
}

void TXPlayer::SetGroupsStateMachineInterval(Integer AValue)
{
  if (AValue > 0)
    FGroupsStateMachineInterval = AValue;
}

void TXPlayer::SwitchGlobalStateMachineTo(const String& AName)
{
  FGlobalStateMachine->SwitchTo(AName);
}

void TXPlayer::SwitchGlobalStateMachineToIndex(Integer AIndex)
{
  FGlobalStateMachine->SwitchToIndex(AIndex);
}

bool TXPlayer::ExecuteGlobalStateIndex(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= FGlobalStateMachine->GetStateCount()) {
    DebugErrorLog(Format("Player %s: global state index %d refused (%d states)", Name.c_str(), AIndex,
                         FGlobalStateMachine->GetStateCount()));
    return false;
  }
  FGlobalStateMachine->SetOwner(this, &XHandleClassPlayer);
  // The switch has to come first, because ExecuteCurrentState runs whichever state is current.
  FGlobalStateMachine->SwitchToIndex(AIndex);
  FGlobalStateMachine->ExecuteCurrentState();
  return true;
}

// ---- friends and enemies

void TXPlayer::Relate(Integer ADelta)
{
  // Callers pass the number of entries they really added or removed, so a refused duplicate or a
  // missing name does not change the total.
  if (FPlayers && !FDoomed)
    FPlayers->FRelations += ADelta;
}

void TXPlayer::AddFriendPlayer(TXPlayer* APlayer)
{
  // Only this list is checked. The same player may also stand among the enemies, and the other
  // player's lists are not touched.
  if (APlayer && !IsFriendPlayer(APlayer)) {
    FFriends.push_back(APlayer);
    Relate(1);
  }
}

void TXPlayer::AddEnemyPlayer(TXPlayer* APlayer)
{
  if (APlayer && !IsEnemyPlayer(APlayer)) {
    FEnemies.push_back(APlayer);
    Relate(1);
  }
}

void TXPlayer::RemoveFriendPlayer(const TXPlayer* APlayer)
{
  if (PlayerRemoveFromList(FFriends, APlayer))
    Relate(-1);
}

void TXPlayer::RemoveEnemyPlayer(const TXPlayer* APlayer)
{
  if (PlayerRemoveFromList(FEnemies, APlayer))
    Relate(-1);
}

void TXPlayer::ClearFriendPlayers()
{
  // The count is taken before the list is emptied; afterwards it would be 0 and the total would
  // stay too high.
  Relate(-GetFriendPlayerCount());
  FFriends.clear();
}

void TXPlayer::ClearEnemyPlayers()
{
  // As with the friends, the total is lowered while the entries can still be counted.
  Relate(-GetEnemyPlayerCount());
  FEnemies.clear();
}

TXPlayer* TXPlayer::GetFriendPlayer(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetFriendPlayerCount() ? FFriends[size_t(AIndex)] : nullptr;
}

TXPlayer* TXPlayer::GetEnemyPlayer(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetEnemyPlayerCount() ? FEnemies[size_t(AIndex)] : nullptr;
}

bool TXPlayer::IsFriendPlayer(const TXPlayer* APlayer) const { return APlayer && PlayerListHolds(FFriends, APlayer); }
bool TXPlayer::IsEnemyPlayer(const TXPlayer* APlayer) const { return APlayer && PlayerListHolds(FEnemies, APlayer); }

// ---- groups

TXGroup* TXPlayer::AddGroup()
{
  TXGroup* G = FGroups->AddGroup();
  if (G)
    G->SetStateMachine(FGroupsStateMachine.get());
  return G;
}

Integer TXPlayer::GroupCount() const { return FGroups->Count(); }

TXGroup* TXPlayer::GetGroup(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GroupCount() ? FGroups->GetGroup(AIndex) : nullptr;
}

TXGroup* TXPlayer::FindGroupByName(const String& AName) const { return FGroups->FindGroupByName(AName); }

// ---- game objects

TXGameObject* TXPlayer::CreateGameObject(const String& ARaceName, const String& ABaseName, const TVector3f& APosition)
{
  return CreateGameObject(ARaceName, ABaseName, APosition, TXSetupOverrides{});
}

TXGameObject* TXPlayer::CreateGameObject(const String& ARaceName, const String& ABaseName, const TVector3f& APosition,
                                         const TXSetupOverrides& AOverrides)
{
  // The space partition is checked here too, because the new object is appended to it below. If it
  // or the races are missing, no race is looked up and the call ends with nil before anything is
  // allocated.
  TXRace* Race = FRaces && FSpacePartition ? FRaces->RaceByName(ARaceName) : nullptr;
  TXObjectItem* Item = Race ? Race->FindObjectByBaseName(ABaseName) : nullptr;
  if (!Item || !Item->Properties())
    return nullptr;
  auto* Object = new TXGameObject(nullptr);
  FSpacePartition->AppendChild(Object);
  const TXActorProperty* A = Item->Properties()->ActorProperty();
  // The LOD actor is optional: without a library, an actor property or a matching name, the object
  // is still created.
  if (TXLODActorLibItem* L = FRaces->LODActorLibrary() && A ? FRaces->LODActorLibrary()->FindByName(A->LODActorName) : nullptr)
    Object->SetLODActor(L->LODActor());
  Object->SetPlayer(this);
  Object->SetupFromProperties(Item->Properties(), APosition, AOverrides);
  // If setup has already started a delay for the object, the list check in AddGameObject keeps it
  // from being entered twice.
  AddGameObject(Object);
  // Setup may have destroyed the object again. The caller then gets nil instead of a pointer to
  // something about to be freed.
  return Object->Destroying() ? nullptr : Object;
}

void TXPlayer::AddGameObject(TXGameObject* AObject)
{
  if (!AObject)
    return;
  FPartition->AddGameObject(AObject);
  // Why: an object that comes from another player with its delay running keeps counting down here.
  if (AObject->DelayExecuteTime > 0 && !PlayerListHolds(FDelayedObjects, AObject))
    FDelayedObjects.push_back(AObject);
}

void TXPlayer::RemoveGameObject(TXGameObject* AObject)
{
  if (!AObject)
    return;
  if (TXGroup* G = AObject->Group())
    G->RemoveMember(AObject);
  if (TXPlayersServices* S = Services())
    S->GameObjectLeaving(AObject);
  FPartition->RemoveGameObject(AObject);
  // Only the list entry goes; the remaining time stays in the object. AddGameObject of the next
  // player reads it from there.
  if (AObject->DelayExecuteTime > 0)
    PlayerRemoveFromList(FDelayedObjects, AObject);
}

void TXPlayer::MoveGameObjectToPlayer(TXGameObject* AObject, TXPlayer* APlayer)
{
  // Why its own player does nothing: removing and adding would take it out of its group and the selections.
  if (!AObject || !APlayer || APlayer == this)
    return;
  // The order matters: the object leaves this player's group, partition and delayed list before it
  // changes hands. A delay with 2.5 seconds left stays in the object, so the new player lists it
  // and counts on from 2.5.
  RemoveGameObject(AObject);
  AObject->SetPlayer(APlayer);
  APlayer->AddGameObject(AObject);
}

void TXPlayer::FreeGameObject(TXGameObject* AObject)
{
  if (AObject)
    AObject->Destroy();
}

void TXPlayer::ClearGameObjects()
{
  // Runs from the end because destroying may shorten the list. If a destroy state removes several
  // objects at once, the index can lie past the end, where GetGameObject gives nil.
  for (Integer I = FPartition->GetGameObjectCount(); I-- > 0;)
    if (TXGameObject* O = FPartition->GetGameObject(I))
      O->Destroy();
}

void TXPlayer::MoveAllToPlayer(TXPlayer* APlayer)
{
  if (!APlayer || APlayer == this)
    return;
  for (Integer I = FPartition->GetGameObjectCount(); I-- > 0;) {
    TXGameObject* O = FPartition->GetGameObject(I);
    // The delay entry is handed over first, so AddGameObject finds the object already listed and
    // does not append it again.
    if (O->DelayExecuteTime > 0 && PlayerRemoveFromList(FDelayedObjects, O))
      APlayer->FDelayedObjects.push_back(O);
    APlayer->AddGameObject(O);
    O->FPlayer = APlayer;
  }
  // The partition is emptied in one go after the loop. Calling RemoveGameObject for each object
  // would take it out of its group, and the groups are to move with their members.
  FPartition->ClearSections();
  // Changing the collection takes the group out of FGroups, so the walk goes from the end to keep
  // the remaining indices valid.
  for (Integer I = FGroups->Count(); I-- > 0;) {
    TXGroup* G = FGroups->GetGroup(I);
    if (G->DirectDelayExecuteTime > 0 && PlayerRemoveFromList(FDelayedGroups, G))
      APlayer->FDelayedGroups.push_back(G);
    G->SetCollection(APlayer->FGroups.get());
  }
  // FEnemyArmies is not moved; only the player's own armies go over.
  for (Integer I = FArmies->GetArmyCount(); I-- > 0;)
    FArmies->GetArmy(I)->SetArmies(APlayer->FArmies.get());
}

TXGameObject* TXPlayer::GetGameObject(Integer AIndex) const { return FPartition->GetGameObject(AIndex); }
Integer TXPlayer::GetGameObjectCount() const { return FPartition->GetGameObjectCount(); }
Integer TXPlayer::IndexOfGameObject(const TXGameObject* AObject) const { return FPartition->IndexOfGameObject(AObject); }

TXGameObject* TXPlayer::FindGameObjectByCustomName(const String& AName) const
{
  return FPartition->FindByCustomName(AName);
}

// ---- delayed states

void TXPlayer::SetDelayedState(TXGameObject* AObject, Integer AIndex, Single ADelay)
{
  // A running delay wins over a new request. To replace it, a caller has to cancel it first.
  if (!AObject || AObject->DelayExecuteTime > 0)
    return;
  AObject->DelayExecuteTime = ADelay;
  // Stored plus one so that 0 can mean no state: state 3 is kept as 4, and ProgressDelayedStates
  // subtracts the one again before running it.
  AObject->DelayedStateNumber = AIndex + 1;
  FDelayedObjects.push_back(AObject);
}

void TXPlayer::CancelDelayedState(TXGameObject* AObject)
{
  if (!AObject || AObject->DelayExecuteTime <= 0)
    return;
  AObject->DelayExecuteTime = -1;
  AObject->DelayedStateNumber = 0;
  PlayerRemoveFromList(FDelayedObjects, AObject);
}

void TXPlayer::SetGroupDelayedState(TXGroup* AGroup, Integer AIndex, Single ADelay)
{
  if (!AGroup || AGroup->DirectDelayExecuteTime > 0)
    return;
  AGroup->DirectDelayExecuteTime = ADelay;
  // Unlike an object's number, a group's index is stored as it is, and -1 means none.
  AGroup->DirectDelayExecuteState = AIndex;
  FDelayedGroups.push_back(AGroup);
}

void TXPlayer::CancelGroupDelayedState(TXGroup* AGroup)
{
  if (!AGroup || AGroup->DirectDelayExecuteTime <= 0)
    return;
  AGroup->DirectDelayExecuteTime = -1;
  AGroup->DirectDelayExecuteState = -1;
  PlayerRemoveFromList(FDelayedGroups, AGroup);
}

void TXPlayer::ProgressDelayedStates(const TQVRProgressTimes& ATimes)
{
  // The timers run in game time: a frame of 0.02 seconds at factor 2 takes 0.04 off each timer.
  const Single D = Single(Extended(IntervalFactor()) * ATimes.DeltaTime);
  PlayerExpireDelays(FDelayedObjects, D, FDoomed, [](TXGameObject* O) -> Single& { return O->DelayExecuteTime; },
                     [](TXGameObject* O) {
                       // Number and timer are read and reset before the state runs. Resetting them
                       // afterwards would wipe a new delay that the state sets for its own object.
                       const Integer S = O->DelayedStateNumber;
                       O->DelayedStateNumber = 0;
                       O->DelayExecuteTime = -1;
                       if (S > 0)
                         O->ExecuteStateIndex(S - 1);
                     });
  // Groups come second, so a group delay set by an object's state just above is already counted
  // down in this same step: a delay of 0.03 with a step of 0.04 fires at once.
  PlayerExpireDelays(FDelayedGroups, D, FDoomed, [](TXGroup* G) -> Single& { return G->DirectDelayExecuteTime; },
                     [](TXGroup* G) {
                       const Integer S = G->DirectDelayExecuteState;
                       G->DirectDelayExecuteState = -1;
                       G->DirectDelayExecuteTime = -1;
                       if (S >= 0)
                         G->ExecuteStateByIndex(S);
                     });
}

// ---- random numbers

Single TXPlayer::NextRandom()
{
  // The product needs 64 bits: even the largest reduced key, 233279, times 9301 is 2169727979,
  // more than a 32-bit Integer holds. As an example, key 0 steps to 49297, which gives a value of
  // about 0.211.
  Int64 Key = (Int64(RandomKey) * 9301 + 49297) % cPlayerRandomModulus;
  // Why: a negative key (set by a script or a damaged map) would give negative values and dice of 0.
  if (Key < 0)
    Key += cPlayerRandomModulus;
  RandomKey = Integer(Key);
  return GetRandomValue();
}

void TXPlayer::CastCubes2d6()
{
  // Values below 1 times 5.999 truncate to 0 to 5, and adding 1 gives 1 to 6; 0.211 gives 1.27, so
  // the die shows 2. Each die steps the generator once, first die first, so a stored key always
  // gives the same pair.
  FirstCube = Integer(Trunc(Extended(NextRandom()) * 5.999L)) + 1;
  SecondCube = Integer(Trunc(Extended(NextRandom()) * 5.999L)) + 1;
}

// ---- the frame step

void TXPlayer::ProgressGlobalStateMachine(const TQVRProgressTimes& ATimes)
{
  if (!GlobalStateMachineEnabled)
    return;
  // DeltaTime is in seconds and the interval in milliseconds, so this adds the frame's share of a
  // tick. With the interval at 500 and factor 1, a frame of 0.25 seconds adds 0.5.
  GlobalStateMachineDeltaTime = Single(Extended(GlobalStateMachineDeltaTime) +
                                       Extended(IntervalFactor()) * (Extended(ATimes.DeltaTime) * 1000) /
                                           FGlobalStateMachineInterval);
  // The comparison is strict: a sum of exactly 1 waits for the next frame.
  if (!(GlobalStateMachineDeltaTime > 1.0f))
    return;
  // The sum is split before any state runs. At 2.5 the loop runs the current state twice and 0.5
  // is carried into the next frame.
  const Single Fraction = Single(Frac(GlobalStateMachineDeltaTime));
  const Int64 Ticks = Trunc(GlobalStateMachineDeltaTime);
  // Each run may delete the player, so the ticks still owed are dropped once FDoomed is set.
  for (Int64 I = 0; I < Ticks && !FDoomed; ++I) {
    FGlobalStateMachine->SetOwner(this, &XHandleClassPlayer);
    FGlobalStateMachine->ExecuteCurrentState();
  }
  GlobalStateMachineDeltaTime = Fraction;
}

void TXPlayer::Advance(const TQVRProgressTimes& ATimes)
{
  // The mode is read once, so the whole step works with the same one even if a state changes it.
  const TXProjectMode Mode = ProjectMode();
  if (!Enabled() || Mode == pmNone || FDoomed)
    return;
  {
    // Lives for the inner block only, so the step has ended before the clean-up below asks whether
    // deletions are still deferred.
    TXPlayersStepScope Step;
    // With cmNone only the delayed states go on; the machines, groups and partition stand still.
    if (FControlMode != cmNone) {
      // Without authority or in edit mode neither the global machine nor the groups run, but
      // delays still expire and the partition still updates its objects.
      if (LocalAuthority() && Mode != pmEdit) {
        ProgressGlobalStateMachine(ATimes);
        if (GroupsStateMachineEnabled && !FDoomed)
          FGroups->Advance(ATimes);
      }
      // The states run so far may have deleted the player; the remaining stages are then skipped.
      if (!FDoomed)
        ProgressDelayedStates(ATimes);
      if (!FDoomed)
        FPartition->Advance(ATimes);
    } else
      ProgressDelayedStates(ATimes);
  }
  // A detached player's step ends here: what it deleted goes now.
  if (!FPlayers && !XPlayersDeferDeletions()) {
    FGroups->FreeDoomedGroups();
    XFreeDestroyedGameObjects();
  }
}

void TXPlayer::ForgetStretchGroup(const TXGroup* AGroup)
{
  // The index is looked up again after each deletion, since the rows shift and the group may stand
  // in more than one of them.
  if (FStretchGroups)
    for (Integer I = FStretchGroups->IndexOfGroup(AGroup); I >= 0; I = FStretchGroups->IndexOfGroup(AGroup))
      FStretchGroups->DeleteRow(I);
  if (FPlayers)
    FPlayers->Logics()->ForgetGroup(AGroup);
}
