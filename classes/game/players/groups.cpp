// groups.cpp - a player's groups.
#include "game/players/groups.h"

#include "game/players/player.h"
#include "game/players/players.h"
#include "game/script_host/handles.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"
#include "rtl/strings.h"

// Owns one player's groups and steps them in index order. Settings the groups need (machine,
// interval, clock) are read through FPlayer at each call, with fallbacks when there is no player.
// DeleteGroup frees a group at once when nothing is running; otherwise it takes the group out of
// the collection and parks it in FDoomed until FreeDoomedGroups is called.
TXGroups::TXGroups(TXPlayer* APlayer) : TCollection(&TXGroup::StaticClass()), FPlayer(APlayer)
{
}

TXGroups::~TXGroups()
{
  Clear();
  FDoomed.clear();
}

const TMetaClass& TXGroups::StaticClass()
{
  static const TMetaClass M("TXGroups", &TCollection::StaticClass(), nullptr);
  return M;
}

TXStateMachine* TXGroups::StateMachine() const
{
  return FPlayer ? FPlayer->GroupsStateMachine() : nullptr;
}

Integer TXGroups::Interval() const
{
  return FPlayer ? FPlayer->GroupsStateMachineInterval() : 100;
}

TXDateTimeManager* TXGroups::DateTimeManager() const
{
  return FPlayer ? FPlayer->GetDateTimeManager() : nullptr;
}

TXGroup* TXGroups::AddGroup()
{
  // Count() is the index the new group would get, so the limit is tested before Add and a refused
  // call leaves the collection unchanged.
  if (Count() > cMaxPackedHandleIndex) {
    DebugErrorLog(Format("Player %s: group %d refused: a group handle holds 15 bits of the index",
                         FPlayer ? FPlayer->Name.c_str() : "", Count()));
    return nullptr;
  }
  return static_cast<TXGroup*>(Add());
}

TXGroup* TXGroups::GetGroup(Integer AIndex) const
{
  return static_cast<TXGroup*>(Items(AIndex));
}

TXGroup* TXGroups::FindGroupByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (TXGroup* G = GetGroup(I); SameText(G->Name, AName))
      return G;
  return nullptr;
}

void TXGroups::Advance(const TQVRProgressTimes& ATimes)
{
  // By handle: a state may delete groups (they stay valid but doomed) or add new ones, which wait.
  std::vector<TXGroup*> Walk;
  Walk.reserve(size_t(Count()));
  for (Integer I = 0; I < Count(); ++I)
    Walk.push_back(GetGroup(I));
  for (TXGroup* G : Walk) {
    if (FPlayer && FPlayer->Doomed())
      return;
    // The collection test also skips a group that an earlier state in this walk moved to another
    // player.
    if (!G->FDoomed && G->Collection() == this)
      G->Advance(ATimes);
  }
}

void TXGroups::DeleteGroup(TXGroup* AGroup)
{
  // A group already deleted in this step has no collection any more, so a second call stops here
  // and cannot enter it in FDoomed twice.
  if (!AGroup || AGroup->Collection() != this)
    return;
  if (!XPlayersDeferDeletions()) {
    delete AGroup;
    return;
  }
  // Deleted now for everyone (index, members, delayed state); its memory lives until the step ends.
  if (TXPlayersServices* S = FPlayer && FPlayer->Players() ? FPlayer->Players()->Services : nullptr)
    S->GroupDeleting(AGroup);
  if (FPlayer)
    FPlayer->ForgetStretchGroup(AGroup);
  AGroup->FDoomed = true;
  AGroup->CancelDelayExecuteState();
  AGroup->MakeCollectingPoints = false;      // no collecting state runs while the members leave
  AGroup->ClearGameObjects();
  // The group must leave the collection before FDoomed takes ownership, or both would free it.
  AGroup->SetCollection(nullptr);
  FDoomed.emplace_back(AGroup);
}

void TXGroups::FreeDoomedGroups()
{
  FDoomed.clear();
}
