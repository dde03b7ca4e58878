// players_fixture.h - the map's managers the game-object tests share: races over a level-of-detail
// actor library, a space partition of 128 x 128, a clock, and two players of the race "Kingdom" that
// know each other ("Red" and "Blue", index 1). The objects made go with each test.
#pragma once

#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/players/player.h"
#include "objects_fixture.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/material_library.h"
#include "tools/tool_world/sample_world.h"

class TPlayersFixture : public TObjectsFixture
{
protected:
  // The race and the players, on sectors of the given size.
  void SetUpPlayers(Single ASectorSize)
  {
    FRace = FRaces.AddRace();
    FRace->Name = "Kingdom";
    FPartition.SetGrid(128, 128, ASectorSize, ASectorSize);
    XSetUpSamplePlayers(FPlayer, FOther, &FRaces, &FPartition, &FClock, &FPeers);
  }
  void TearDown() override
  {
    FPartition.FreeChildren();
    XFreeDestroyedGameObjects();
    // The types go now: their machines share the states of machines that derived fixtures hold,
    // which die before this base's races would.
    FRaces.ClearRaces();
    TObjectsFixture::TearDown();
  }

  TQVRMaterialLibrary FMaterials{nullptr};    // shared by the types' actors (box actors use "box")
  TXLODActorLibrary FActors;
  TXRaces FRaces{&FActors};
  TXRace* FRace = nullptr;
  TXSpacePartition FPartition{nullptr};
  TXDateTimeManager FClock;
  TXPlayer FPlayer, FOther;
  std::vector<TXPlayer*> FPeers{&FPlayer, &FOther};
};
