// formation_world.h - a player's groups on a map of 128 x 128 units (a world of 256 x 256 cells)
// for the formation tool and its benchmark: one race with one unit type, a space partition, the game
// clock and the sample project side. Groups start side by side along +X; walls are blocked cells.
// Main thread.
#pragma once

#include <array>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/world.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"
#include "game/players/players.h"
#include "game/players/stretch_rows.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/format.h"
#include "tools/tool_world/sample_players.h"

// A group of a priority with its member count.
struct TXFormationGroupSpec
{
  Integer Priority = 0, Members = 1;
};

struct TXFormationWorld
{
  TXFormationWorld()
  {
    Machine.AddState([] {
      auto* S = new TXScriptState;
      S->SetName("Run");
      return S;
    }());
    Race = Races.AddRace();
    Race->Name = "Sample";
    XAddSampleType(Race, "Unit", &Machine, 0, "Run");
    Partition.SetGrid(128, 128, 8, 8);
    Services.Time = 1;
    Players.Races = &Races;
    Players.SpacePartition = &Partition;
    Players.DateTimeManager = &Clock;
    Players.Services = &Services;
    Players.World = &World;
    Players.SetProject(&Project);
    Player = Players.AddPlayer();
    Player->Name = "Plotter";
  }
  ~TXFormationWorld()
  {
    Partition.FreeChildren();
    XFreeDestroyedGameObjects();
    Players.ClearPlayers();
    Races.ClearRaces();
  }
  // The groups side by side from AFrom along +X, four columns at most.
  void AddGroups(const std::vector<TXFormationGroupSpec>& AGroups, const TVector3f& AFrom)
  {
    Single X = AFrom.X;
    for (const TXFormationGroupSpec& D : AGroups) {
      TXGroup* G = Player->AddGroup();
      G->Name = Format("G%d", Integer(Groups.size()));
      G->SetRandomOffset(false);
      const Integer Cols = std::min(D.Members, 4);
      const TVector3f At{X + Single(Cols) * G->MinX() / 2, 0, AFrom.Z};
      for (Integer I = 0; I < D.Members; ++I)
        G->AddGameObject(Player->CreateGameObject("Sample", "Unit", At));
      G->GameObjectsGrid()->SetGridCols(Cols);
      G->GameObjectsGrid()->Rebuild();
      G->Priority = D.Priority;
      G->TargetPosition = At;
      Player->StretchGroups()->AppendGroup(G);
      Groups.push_back(G);
      Starts.push_back(At);
      X += Single(Cols) * G->MinX() + 1;
    }
  }
  // Cells of a wall one unit thick from A to B.
  void AddWall(const TVector3f& A, const TVector3f& B)
  {
    const Single L = group_math::DistXZ(A, B);
    const TVector3f U = L > 0 ? group_math::UnitXZ(group_math::Sub(B, A)) : TVector3f{1, 0, 0};
    const TVector3f S = group_math::Turn(U, group_math::cGroupPi / 2);
    for (Single T = 0; T <= L; T += 0.1f)
      for (Single W = -0.5f; W <= 0.5f; W += 0.1f) {
        const TXCellPoint C = World.WorldToCell(group_math::AddScaled(group_math::AddScaled(A, U, T), S, W));
        World.SetCellTag(C.Y, C.X, 255);
      }
    World.UpdateBlockFlags();
    World.SetDirty(true);
    Walls.push_back({A, B});
  }

  TXStateMachine Machine;
  TXLODActorLibrary Actors;
  TXRaces Races{&Actors};
  TXRace* Race = nullptr;
  TXSpacePartition Partition{nullptr};
  TXDateTimeManager Clock;
  TComponent Project{nullptr};
  TXSamplePlayersServices Services;
  TXWorld World{256, 256};
  TXPlayers Players;
  TXPlayer* Player = nullptr;
  std::vector<TXGroup*> Groups;
  std::vector<TVector3f> Starts;
  std::vector<std::array<TVector3f, 2>> Walls;
};

