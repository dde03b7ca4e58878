// sample_world.h - a simulated world for the object tools and benchmarks: a 128 x 128 map of 8-unit
// sectors, one race of pooled trees (mesh pool near, imposter beyond 40), rocks drawn through shader
// levels and knights with a state machine, a walked track and a child, two players, and objects at
// seeded positions. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/player.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/mesh/shader_lod.h"
#include "qvrbase/scene/material_library.h"

class TXGameObject;

// The two players of the sample worlds: "Red" and "Blue" (index 1), of the races (the first race is
// theirs), on the partition and the clock, knowing each other through APeers.
inline void XSetUpSamplePlayers(TXPlayer& ARed, TXPlayer& ABlue, TXRaces* ARaces, TXSpacePartition* APartition,
                                TXDateTimeManager* AClock, const std::vector<TXPlayer*>* APeers)
{
  for (TXPlayer* P : {&ARed, &ABlue}) {
    P->SetRaces(ARaces);
    P->SetSpacePartition(APartition);
    P->SetDateTimeManager(AClock);
    P->SetPeers(APeers);
    if (ARaces && ARaces->GetRaceCount() > 0)
      P->SetPlayerRace(ARaces->GetRace(0));
  }
  ARed.Name = "Red";
  ABlue.Name = "Blue";
  ABlue.SetPlayerIndex(1);
}

class TSampleWorld
{
public:
  static constexpr Single cMapSize = 128;

  // AObjects objects spread over the map (a quarter knights, the rest trees and rocks); 0 makes
  // the types only, for a world to read records into. AProgress hears the objects made so far.
  explicit TSampleWorld(Integer AObjects, unsigned ASeed = 33, const std::function<void(Integer)>& AProgress = {});
  ~TSampleWorld();
  TSampleWorld(const TSampleWorld&) = delete;
  TSampleWorld& operator=(const TSampleWorld&) = delete;

  TXSpacePartition& Partition() { return FPartition; }
  TXPlayer& Player() { return FPlayer; }
  const std::vector<TXGameObject*>& Objects() const { return FObjects; }

private:
  TXLODActor* AddType(const String& ABaseName, Single AHalf, const TVector4f& AColour);
  TXGameObject* MakeKnight(Single AX, Single AZ);

  TXStateMachine FMachine;
  TQVRMaterialLibrary FMaterials{nullptr};   // the types' material "box"
  TXLODActorLibrary FActors;
  TXRaces FRaces{&FActors};
  TXRace* FRace = nullptr;
  TXSpacePartition FPartition{nullptr};
  TXDateTimeManager FClock;
  TXPlayer FPlayer, FOther;
  std::vector<TXPlayer*> FPeers{&FPlayer, &FOther};
  std::vector<TXGameObject*> FObjects;         // not owned: the partition's children
};
