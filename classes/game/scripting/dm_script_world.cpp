// dm_script_world.cpp - the host's view of the world: the project's parts, groups by name and by
// packed handle, and the owner of the running machine. Built with the binding units, above the
// project (the host itself stands below the game objects).
#include "game/gui/gui_root.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "rtl/strings.h"

TXDateTimeManager* TXDMScript::GetDateTimeManager() const { return FProject ? FProject->DateTimeManager() : nullptr; }
TXPlayers* TXDMScript::GetPlayers() const { return FProject ? FProject->Players() : nullptr; }
TXEnvironment* TXDMScript::GetEnvironment() const { return FProject ? FProject->Environment() : nullptr; }

TXTriggerManager* TXDMScript::GetTriggerManager() const
{
  return FProject && FProject->Map() ? FProject->Map()->TriggerManager() : nullptr;
}

TXCameraTrackList* TXDMScript::GetCameraTrackList() const
{
  return FProject && FProject->Map() ? FProject->Map()->CameraTrackList() : nullptr;
}

TXAIRegionManager* TXDMScript::GetAIRegionManager() const { return FProject ? FProject->AIRegionManager() : nullptr; }

TXGroup* TXDMScript::FindGroup(const String& APlayer, const String& AGroup) const
{
  const TXPlayers* Players = GetPlayers();
  const TXPlayer* Player = Players ? Players->FindPlayerByName(APlayer) : nullptr;
  return Player ? Player->FindGroupByName(AGroup) : nullptr;
}

TXGroup* TXDMScript::GroupFromHandle(Integer AHandle) const
{
  Integer P = 0, G = 0;
  const TXPlayers* Players = GetPlayers();
  if (!Players || !XUnpackGroupHandle(AHandle, P, G))
    return nullptr;
  const TXPlayer* Player = Players->GetPlayer(P);
  return Player ? Player->GetGroup(G) : nullptr;
}

Integer XGroupScriptHandle(const TXGroup* AGroup)
{
  const TXPlayer* Player = AGroup ? AGroup->Player() : nullptr;
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  if (!Player || !Players)
    return 0;
  // Why the places first: a group's state asks for its handle on every run. The walk is for a
  // group whose collection is not its player's list.
  if (const Integer P = Players->IndexOfPlayer(Player), G = AGroup->GroupIndex(); Player->GetGroup(G) == AGroup && P >= 0)
    return XPackGroupHandle(P, G);
  for (Integer P = 0; P < Players->Count(); ++P)
    if (Players->GetPlayer(P) == Player)
      for (Integer G = 0; G < Player->GroupCount(); ++G)
        if (Player->GetGroup(G) == AGroup)
          return XPackGroupHandle(P, G);
  return 0;
}

// ---- the running machine's owner

void* TXDMScript::GetMyObject() const
{
  const TXStateMachine* M = RunningStateMachine();
  return M ? M->Owner() : nullptr;
}

const TXHandleClass* TXDMScript::GetMyObjectClass() const
{
  const TXStateMachine* M = RunningStateMachine();
  return M && M->Owner() ? M->OwnerClass() : nullptr;
}

bool TXDMScript::IsMyGameObject() const { return XHandleClassInherits(GetMyObjectClass(), &XHandleClassGameObject); }
bool TXDMScript::IsMyGroup() const { return XHandleClassInherits(GetMyObjectClass(), &XHandleClassGroup); }
bool TXDMScript::IsMyPlayer() const { return XHandleClassInherits(GetMyObjectClass(), &XHandleClassPlayer); }

Integer TXDMScript::GetMyHandle() const
{
  // One lookup of the machine: the My forms of every unit pass through here.
  const TXStateMachine* M = RunningStateMachine();
  void* Owner = M ? M->Owner() : nullptr;
  const TXHandleClass* Class = Owner ? M->OwnerClass() : nullptr;
  if (XHandleClassInherits(Class, &XHandleClassGameObject))
    return Integer(static_cast<TXGameObject*>(Owner)->Handle());
  if (XHandleClassInherits(Class, &XHandleClassPlayer))
    return Integer(static_cast<TXPlayer*>(Owner)->Handle());
  if (XHandleClassInherits(Class, &XHandleClassGroup))
    return XGroupScriptHandle(static_cast<TXGroup*>(Owner));
  return 0;
}

TQVRBaseGui* TXDMScript::GUIControlFromHandle(Integer AHandle) const
{
  TXBaseControl* Root = FProject ? FProject->GuiBaseControl() : nullptr;
  switch (AHandle) {
  case 0: return nullptr;
  case -4: return Root;
  case -1: return Root ? Root->Layer1() : nullptr;
  case -2: return Root ? Root->Layer2() : nullptr;
  case -3: return Root ? Root->Layer3() : nullptr;
  default: return static_cast<TQVRBaseGui*>(XHandles().Resolve(Cardinal(AHandle), &XHandleClassGuiElement));
  }
}
