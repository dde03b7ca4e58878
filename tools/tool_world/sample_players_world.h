// sample_players_world.h - a players list of its own for the players' section tool, its tests and
// benchmarks: one race "Kingdom" with a knight and an archer type (a machine of one empty state),
// a 256 x 256 space partition, the game clock and the sample project side. Populate fills it with
// players, their objects in rows, groups that split them and armies built by distance. Main thread.
#pragma once

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/armies.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/players.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/format.h"
#include "tools/tool_world/sample_players.h"

class TSamplePlayersWorld
{
public:
  TSamplePlayersWorld()
  {
    auto* Idle = new TXScriptState;
    Idle->SetName("Idle");
    FMachine.AddState(Idle);
    TXRace* Race = FRaces.AddRace();
    Race->Name = "Kingdom";
    for (const char* Base : {"Knight", "Archer"})
      XAddSampleType(Race, Base, &FMachine, 500, "Idle");
    FPartition.SetGrid(256, 256, 8, 8);
    Players.Races = &FRaces;
    Players.SpacePartition = &FPartition;
    Players.DateTimeManager = &FClock;
    Players.Services = &Services;
    Players.SetProject(&FProject);
    // Every world runs at the same frame time, so that what one writes another reads and writes
    // again alike.
    Services.Time = 1;
  }
  ~TSamplePlayersWorld()
  {
    FPartition.FreeChildren();
    XFreeDestroyedGameObjects();
    Players.ClearPlayers();
  }
  TSamplePlayersWorld(const TSamplePlayersWorld&) = delete;
  TSamplePlayersWorld& operator=(const TSamplePlayersWorld&) = delete;

  // APlayers players "Player<i>" with AObjects objects each (knights and archers in turn, 16 to a
  // row, named "p<i>u<j>"), AGroups groups each splitting them in order, every player the enemy of
  // the next; the player at AStatic (none when -1) is static. The players' armies are built.
  void Populate(Integer APlayers, Integer AObjects, Integer AGroups, Integer AStatic = -1)
  {
    for (Integer P = 0; P < APlayers; ++P) {
      TXPlayer* Player = Players.AddPlayer();
      Player->Name = Format("Player%d", P);
      Player->StaticPlayer = P == AStatic;
      const Single Z = Single(P) * 40 - 100;
      std::vector<TXGameObject*> Units;
      for (Integer I = 0; I < AObjects; ++I) {
        TXGameObject* O = Player->CreateGameObject("Kingdom", I % 2 ? "Archer" : "Knight",
                                                   {Single(I % 16) - 100, 0, Z + Single(I / 16 % 16)});
        O->SetCustomName(Format("p%du%d", P, I));
        Units.push_back(O);
      }
      for (Integer G = 0; G < AGroups; ++G) {
        TXGroup* Group = Player->AddGroup();
        Group->Name = Format("G%d.%d", P, G);
        for (size_t I = size_t(G) * Units.size() / size_t(AGroups); I < size_t(G + 1) * Units.size() / size_t(AGroups); ++I)
          Group->AddGameObject(Units[I]);
        Group->GameObjectsGrid()->SetGridCols(4);
        Group->GameObjectsGrid()->Rebuild();
      }
    }
    for (Integer P = 0; P + 1 < APlayers; ++P)
      Players.GetPlayer(P)->AddEnemyPlayer(Players.GetPlayer(P + 1));
    for (TXPlayer* P : Players.Peers()) {
      P->Armies()->CalcGroupsInArmiesByDistance();
      P->Armies()->CalcRectanglesInArmies(false);
    }
  }

  TXSamplePlayersServices Services;
  TXPlayers Players;

private:
  TXStateMachine FMachine;
  TXLODActorLibrary FActors;
  TXRaces FRaces{&FActors};
  TXSpacePartition FPartition{nullptr};
  TXDateTimeManager FClock;
  TComponent FProject{nullptr};
};
