// partition_fixture.h - a partition of 128 x 128 with 8-unit sectors, two players of one race and
// object types whose shared actor the test sets up for pooling; objects made by the players.
#pragma once

#include <memory>

#include "game/environment/date_time_manager.h"
#include "game/objects/actor_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/players/player.h"
#include "players_fixture.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "tools/model-gen/lod_actor_box.h"
#include "tools/model-gen/lod_actor_sample.h"

class TPartitionFixture : public TPlayersFixture
{
protected:
  void SetUp() override
  {
    TObjectsFixture::SetUp();
    SetUpPlayers(8);
    FRace->Tag = 7;
  }

  // An actor of the given box half size and a type that shows it; the actor is returned for its
  // pooling settings, which take effect for objects made afterwards.
  TXLODActor* AddType(const String& ABaseName, Single AHalf = 0.5f, bool APlayable = true)
  {
    auto Actor = SampleLODActor(ABaseName + "Model", {"Body"}, {}, {AHalf, AHalf, AHalf});
    TXLODActor* Result = Actor.get();
    auto* Lib = FActors.AddItem();
    Lib->SetLibActorName(ABaseName + "Model");
    Lib->SetLODActor(std::move(Actor));
    TXObjectItem* Item = FRace->ObjectCollection()->AddItem();
    TXProperties* P = Item->Properties();
    P->MainProperty()->Enabled = true;
    P->MainProperty()->BaseName = ABaseName;
    P->MainProperty()->RaceName = "Kingdom";
    P->MainProperty()->PlayableObject = APlayable;
    P->ActorProperty()->Enabled = true;
    P->ActorProperty()->LODActorName = ABaseName + "Model";
    P->ActorProperty()->DefaultMeshName = "Body";
    return Result;
  }
  TXGameObject* Make(const String& ABaseName, Single AX, Single AZ, TXPlayer* APlayer = nullptr)
  {
    return (APlayer ? APlayer : &FPlayer)->CreateGameObject("Kingdom", ABaseName, {AX, 0, AZ});
  }
  static TQuadXZ Rect(Single AX1, Single AZ1, Single AX2, Single AZ2)
  {
    return {{{AX1, 0, AZ1}, {AX1, 0, AZ2}, {AX2, 0, AZ2}, {AX2, 0, AZ1}}};
  }
};
