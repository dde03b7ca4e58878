// sim_world.h - a small world to try behaviours in: one race "Kingdom" with object types made on
// request, a player "Red" of a players list, a space partition, a game clock, a mini-map with one
// primitive item "Unit", and a flat terrain of a few cells (ground height 0). Used by behaviour-sim,
// its tests and the behaviour benchmark. Main thread only; the world owns everything in it.
#pragma once

#include <memory>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/gui/mini_map.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/players/players.h"
#include "game/terrain/terrain.h"
#include "qvrbase/mesh/lod_actor_library.h"

class TXGameObject;
class TXObjectItem;
class TXStateMachine;

class TXBehaviourSimWorld
{
public:
  explicit TXBehaviourSimWorld(Integer ATerrainCells = 16);
  ~TXBehaviourSimWorld();

  // A type of that base name whose machine holds the given states (name, script); ticking every
  // AInterval ms when AInterval > 0, else running states only when asked. Its machine keeps a
  // variable "n" = 0.
  TXObjectItem* AddType(const String& ABaseName, std::initializer_list<std::pair<const char*, const char*>> AStates,
                        Integer AInterval = 0);
  // A top-level object of the type at the position, on player Red.
  TXGameObject* CreateObject(const String& ABaseName, const TVector3f& APosition);
  // One frame of ADelta seconds through the partition's progress pass; freed objects are freed.
  void Frame(Double ADelta);

  TXLODActorLibrary Actors;
  TXRaces Races{&Actors};
  TXSpacePartition Partition{nullptr};
  TXDateTimeManager Clock;
  TXTerrain Terrain{nullptr};
  TXMiniMap MiniMap;
  TXPlayers Players;
  TXPlayer* Player = nullptr;
  Double Time = 0;

private:
  TXRace* FRace = nullptr;
  std::vector<std::unique_ptr<TXStateMachine>> FMachines;   // outlive the machines sharing their states
};
