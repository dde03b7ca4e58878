// players.cpp - the players list: its frame step, the list, lookups, deferred deletion and the map's
// after-load and before-save states.
#include "game/players/players.h"

#include <algorithm>

#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/players/formations.h"
#include "game/script_host/dm_script.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

namespace {

Integer PlayersStepDepth = 0;

// Runs a state of the machine for an owner and puts the machine's state and owner back afterwards;
// without the record manager's permission. A name the machine lacks runs nothing.
void PlayersRunAndRestore(TXStateMachine* AMachine, Integer AIndex, void* AOwner, const TXHandleClass* AClass)
{
  if (!AMachine || AIndex < 0 || AIndex >= AMachine->GetStateCount())
    return;
  const Integer SavedIndex = AMachine->CurrentStateIndex();
  void* SavedOwner = AMachine->Owner();
  const TXHandleClass* SavedClass = AMachine->OwnerClass();
  const Cardinal Machine = AMachine->Handle();
  AMachine->SwitchToIndex(AIndex);
  AMachine->SetOwner(AOwner, AClass);
  AMachine->ExecuteCurrentStateDirect();
  // The state may have freed the machine (its owner deleted and freed outside a step).
  if (XHandles().Resolve(Machine, &XHandleClassStateMachine) != AMachine)
    return;
  AMachine->SetOwner(SavedOwner, SavedClass);
  AMachine->SwitchToIndex(SavedIndex);
}

}  // namespace

bool XPlayersDeferDeletions()
{
  return PlayersStepDepth > 0 || GetDMScript()->RunDepth() > 0;
}

TXPlayersStepScope::TXPlayersStepScope() { ++PlayersStepDepth; }
TXPlayersStepScope::~TXPlayersStepScope() { --PlayersStepDepth; }

// ---- creation

TXPlayers::TXPlayers(TComponent* AOwner) : TQVRCadenceAbleComponent(AOwner), FLogics(std::make_unique<TXFormationLogics>())
{
}

TXPlayers::~TXPlayers()
{
  ClearPlayers();
  FDoomed.clear();
}

const TMetaClass& TXPlayers::StaticClass()
{
  static const TMetaClass M("TXPlayers", &TQVRCadenceAbleComponent::StaticClass(), FactoryOf<TXPlayers>());
  return M;
}

void TXPlayers::SetProject(TComponent* AValue)
{
  if (AValue == FProject)
    return;
  ClearPlayers();
  FProject = AValue;
}

void TXPlayers::SetUpdateSection(bool AValue)
{
  FUpdateSection = AValue;
  for (TXPlayer* P : FPeers)
    P->SetUpdateSection(AValue);
}

void TXPlayers::SetAutoClearSection(bool AValue)
{
  FAutoClearSection = AValue;
  for (TXPlayer* P : FPeers)
    P->SetAutoClearSection(AValue);
}

void TXPlayers::SetAutoClearInterval(Integer AValue)
{
  FAutoClearInterval = AValue;
  for (TXPlayer* P : FPeers)
    P->SetAutoClearInterval(AValue);
}

// ---- the frame step

void TXPlayers::Advance(const TQVRProgressTimes& ATimes)
{
  FLastProgressTimes = ATimes;
  if (!Enabled())
    return;
  {
    TXPlayersStepScope Step;
    if (Services)
      Services->AdvanceScenarioList(ATimes);
    // Over the players there at the start: a state may delete players (they stay valid but doomed)
    // or add new ones, which wait for the next frame.
    const std::vector<TXPlayer*> Walk = FPeers;
    for (size_t I = Walk.size(); I-- > 0;)
      if (!Walk[I]->Doomed())
        Walk[I]->Advance(ATimes);
  }
  if (!XPlayersDeferDeletions())
    FreeDoomed();
}

// ---- the list

TXPlayer* TXPlayers::AddPlayer()
{
  if (GetPlayerCount() > cMaxPackedHandleIndex) {
    DebugErrorLog(Format("Player %d refused: a group handle holds 15 bits of the player's index", GetPlayerCount()));
    return nullptr;
  }
  auto P = std::make_unique<TXPlayer>(this);
  FPeers.push_back(P.get());
  return FPlayers.emplace_back(std::move(P)).get();
}

TXPlayer* TXPlayers::GetPlayer(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetPlayerCount() ? FPeers[size_t(AIndex)] : nullptr;
}

Integer TXPlayers::IndexOfPlayer(const TXPlayer* APlayer) const
{
  const auto It = std::find(FPeers.begin(), FPeers.end(), APlayer);
  return APlayer && It != FPeers.end() ? Integer(It - FPeers.begin()) : -1;
}

void TXPlayers::MovePlayer(Integer AFrom, Integer ATo)
{
  if (!GetPlayer(AFrom) || !GetPlayer(ATo) || AFrom == ATo)
    return;
  const auto From = FPeers.begin() + AFrom, To = FPeers.begin() + ATo;
  if (AFrom < ATo)
    std::rotate(From, From + 1, To + 1);
  else
    std::rotate(To, From, From + 1);
}

void TXPlayers::DeletePlayerAt(Integer AIndex)
{
  TXPlayer* P = GetPlayer(AIndex);
  if (!P)
    return;
  if (Services)
    Services->PlayerDeleting(P);
  // Why the count: clearing a list of many players would otherwise scan every list for each one.
  for (size_t I = FPeers.size(); FRelations > 0 && I-- > 0;) {
    FPeers[I]->RemoveFriendPlayer(P);
    FPeers[I]->RemoveEnemyPlayer(P);
  }
  P->ClearFriendPlayers();
  P->ClearEnemyPlayers();
  // Why by the pointer: MovePlayer reorders the players' order alone, so that the owning list,
  // kept in the order of creation, holds this player at another place once a player moved.
  const auto It = std::find_if(FPlayers.begin(), FPlayers.end(), [P](const auto& AOwned) { return AOwned.get() == P; });
  std::unique_ptr<TXPlayer> Owned = std::move(*It);
  FPlayers.erase(It);
  FPeers.erase(FPeers.begin() + AIndex);
  if (XPlayersDeferDeletions()) {
    // Gone from the list for everyone now; its memory lives until the step ends.
    P->FDoomed = true;
    FDoomed.push_back(std::move(Owned));
  }
}

void TXPlayers::DeletePlayer(TXPlayer* APlayer)
{
  DeletePlayerAt(IndexOfPlayer(APlayer));
}

void TXPlayers::ClearPlayers()
{
  while (!FPeers.empty())
    DeletePlayerAt(GetPlayerCount() - 1);
}

void TXPlayers::FreeDoomed()
{
  FDoomed.clear();
  for (TXPlayer* P : FPeers)
    P->Groups()->FreeDoomedGroups();
  XFreeDestroyedGameObjects();
}

// ---- lookups

TXPlayer* TXPlayers::FindPlayerByName(const String& AName) const
{
  for (TXPlayer* P : FPeers)
    if (SameText(P->Name, AName))
      return P;
  return nullptr;
}

TXPlayer* TXPlayers::FindHumanPlayer(const String& AName) const
{
  TXPlayer* Named = FindPlayerByName(AName);
  if (Named && Named->ControlMode() == cmPlayer)
    return Named;
  for (TXPlayer* P : FPeers)
    if (P->ControlMode() == cmPlayer)
      return P;
  return Named;
}

void TXPlayers::GetPlayerNames(TStringList* AList) const
{
  if (!AList)
    return;
  AList->Clear();
  for (const TXPlayer* P : FPeers)
    AList->Add(P->Name);
}

void TXPlayers::GetPlayerNamesByControlMode(TStringList* AList, TXControlMode AMode) const
{
  if (!AList)
    return;
  AList->Clear();
  for (const TXPlayer* P : FPeers)
    if (P->ControlMode() == AMode)
      AList->Add(P->Name);
}

TXGameObject* TXPlayers::FindGameObjectByCustomName(const String& APlayerName, const String& ACustomName) const
{
  const TXPlayer* P = FindPlayerByName(APlayerName);
  return P ? P->FindGameObjectByCustomName(ACustomName) : nullptr;
}

Integer TXPlayers::FindUniqIdByGameObject(TXGameObject* AObject) const
{
  return SpacePartition && AObject ? SpacePartition->GetUniqId(AObject) : 0;
}

TXGameObject* TXPlayers::FindGameObjectByUniqId(Integer AId) const
{
  return SpacePartition ? SpacePartition->GetObjectByUniqId(AId) : nullptr;
}

TXGroup* TXPlayers::FindGroupByHandle(Cardinal AHandle) const
{
  if ((AHandle & 0x80008000u) != 0x80008000u)
    return nullptr;
  const TXPlayer* P = GetPlayer(Integer(AHandle & 0x7FFFu));
  const Integer Index = Integer((AHandle >> 16) & 0x7FFFu);
  return P && Index < P->GroupCount() ? P->GetGroup(Index) : nullptr;
}

// ---- after-load and before-save states

void TXPlayers::RunAfterLoadStates()
{
  RunLoadSaveStates(true);
}

void TXPlayers::RunBeforeSaveStates()
{
  RunLoadSaveStates(false);
}

void TXPlayers::RunLoadSaveStates(bool AAfterLoad)
{
  {
    TXPlayersStepScope Step;
    RunLoadSaveStateSteps(AAfterLoad);
  }
  if (!XPlayersDeferDeletions())
    FreeDoomed();
}

void TXPlayers::RunLoadSaveStateSteps(bool AAfterLoad)
{
  // Each step walks a copy: the states may delete players, groups and objects, which wait.
  const std::vector<TXPlayer*> Walk = FPeers;
  for (size_t I = Walk.size(); I-- > 0;) {
    TXPlayer* P = Walk[I];
    std::vector<Cardinal> Objects;
    for (Integer J = P->GetGameObjectCount(); J-- > 0;)
      Objects.push_back(P->GetGameObject(J)->Handle());
    for (Cardinal H : Objects) {
      auto* O = static_cast<TXGameObject*>(XHandles().Resolve(H, &XHandleClassGameObject));
      TXStateMachine* M = O && !P->Doomed() ? O->GetStateMachine() : nullptr;
      const TXStateMachineProperty* Prop = M && O->Properties() ? O->Properties()->StateMachineProperty() : nullptr;
      if (Prop)
        PlayersRunAndRestore(M, AAfterLoad ? Prop->AfterLoadStateIndex() : Prop->BeforeSaveStateIndex(), O,
                             &XHandleClassGameObject);
    }
  }
  for (size_t I = Walk.size(); I-- > 0;) {
    TXPlayer* P = Walk[I];
    std::vector<TXGroup*> Groups;
    for (Integer J = P->GroupCount(); J-- > 0;)
      Groups.push_back(P->GetGroup(J));
    for (TXGroup* G : Groups)
      if (!P->Doomed() && G->Collection() == P->Groups() && G->StateMachine())
        PlayersRunAndRestore(G->StateMachine(),
                             G->StateMachine()->IndexOfState(AAfterLoad ? P->GroupsAfterLoadStateName
                                                                        : P->GroupsBeforeSaveStateName),
                             G, &XHandleClassGroup);
  }
  for (size_t I = Walk.size(); I-- > 0;) {
    TXPlayer* P = Walk[I];
    if (!P->Doomed())
      PlayersRunAndRestore(P->GlobalStateMachine(),
                           P->GlobalStateMachine()->IndexOfState(AAfterLoad ? P->GlobalAfterLoadStateName
                                                                            : P->GlobalBeforeSaveStateName),
                           P, &XHandleClassPlayer);
  }
}
