// regions_world.h - a players list of its own with AI regions watching it, for the regions tool and
// benchmark: one race "Kingdom" with a playable "Scout" type (a machine of one empty state), a
// 256 x 256 space partition of 8 x 8 sectors, the game clock, the sample project side, a player
// "Red" and a region manager over them. Main thread.
#pragma once

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/ai_regions.h"
#include "game/players/players.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "tools/tool_world/sample_players.h"

class TRegionsWorld
{
public:
  TRegionsWorld()
  {
    auto* Idle = new TXScriptState;
    Idle->SetName("Idle");
    FTypeMachine.AddState(Idle);
    TXRace* Race = FRaces.AddRace();
    Race->Name = "Kingdom";
    XAddSampleType(Race, "Scout", &FTypeMachine, 0, "Idle")->Properties()->MainProperty()->PlayableObject = true;
    Partition.SetGrid(256, 256, 8, 8);
    Players.Races = &FRaces;
    Players.SpacePartition = &Partition;
    Players.DateTimeManager = &Clock;
    Players.Services = &Services;
    Players.SetProject(&FProject);
    Manager.SetPlayers(&Players);
    Manager.SetSpacePartition(&Partition);
    Red = Players.AddPlayer();
    Red->Name = "Red";
  }
  ~TRegionsWorld()
  {
    Manager.AIRegions()->Clear();
    Manager.SetSpacePartition(nullptr);
    Partition.FreeChildren();
    XFreeDestroyedGameObjects();
    Players.ClearPlayers();
    FRaces.ClearRaces();
  }
  TRegionsWorld(const TRegionsWorld&) = delete;
  TRegionsWorld& operator=(const TRegionsWorld&) = delete;

  TXGameObject* Scout(const TVector3f& APosition) { return Red->CreateGameObject("Kingdom", "Scout", APosition); }

  TXSpacePartition Partition{nullptr};
  TXDateTimeManager Clock;
  TXSamplePlayersServices Services;
  TXPlayers Players;
  TXAIRegionManager Manager{nullptr};
  TXPlayer* Red = nullptr;

private:
  TXStateMachine FTypeMachine;
  TXLODActorLibrary FActors;
  TXRaces FRaces{&FActors};
  TComponent FProject{nullptr};
};
