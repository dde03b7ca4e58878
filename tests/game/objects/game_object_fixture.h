// game_object_fixture.h - the shared managers (players_fixture.h) with a sample actor on sectors of 2,
// and types built in code with their state machines.
#pragma once

#include <memory>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/environment/track_point_preset.h"
#include "game/objects/actor_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/players/player.h"
#include "game/script_host/dm_script.h"
#include "players_fixture.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "tools/model-gen/lod_actor_sample.h"

// A host routine of these tests: the running machine's game object destroys itself.
inline void GoDestroySelf()
{
  TXStateMachine* M = GetDMScript()->RunningStateMachine();
  if (M && M->OwnerClass() == &XHandleClassGameObject)
    static_cast<TXGameObject*>(M->Owner())->Destroy();
}

class TGameObjectTest : public TPlayersFixture
{
protected:
  void SetUp() override
  {
    TObjectsFixture::SetUp();
    RegisterRoutineOnce("procedure GoDestroySelf()", &GoDestroySelf);
    auto Actor = SampleLODActor("UnitModel", {"Body", "BodyB", "BodyC"}, {{"Walk", 0, 3}, {"Stand", 10, 10}});
    Actor->SetInterval(40);   // 25 frames a second
    Actor->SetOrignInterval(40);
    auto* Item = FActors.AddItem();
    Item->SetLibActorName("UnitModel");
    Item->SetLODActor(std::move(Actor));
    SetUpPlayers(2);
  }

  // A type with a main property, an actor and a state machine of the given states (name, code).
  TXObjectItem* AddType(const String& ABaseName, std::initializer_list<std::pair<const char*, const char*>> AStates,
                        Integer AInterval = 100)
  {
    TXObjectItem* Item = FRace->ObjectCollection()->AddItem();
    TXProperties* P = Item->Properties();
    P->MainProperty()->Enabled = true;
    P->MainProperty()->BaseName = ABaseName;
    P->MainProperty()->RaceName = "Kingdom";
    P->ActorProperty()->Enabled = true;
    P->ActorProperty()->LODActorName = "UnitModel";
    P->ActorProperty()->DefaultMeshName = "Body";
    TXStateMachineProperty* S = P->StateMachineProperty();
    S->Enabled = true;
    S->Active = true;
    S->StateMachineInterval = AInterval;
    S->StateMachineProgressOption = smpoAlways;
    // The machine that owns the states, as the state-machine library would.
    auto& Machine = *FMachines.emplace_back(std::make_unique<TXStateMachine>());
    for (const auto& [Name, Code] : AStates) {
      auto* State = new TXScriptState;
      State->SetName(Name);
      State->SetCodeText(Code);
      Machine.AddState(State);
    }
    S->SetStateMachine(&Machine);
    if (AStates.size() > 0)
      S->DefaultRunStateName = AStates.begin()->first;
    S->StateMachine()->SetIntValue("n", 0);
    return Item;
  }
  static Integer Ticks(TXGameObject* AObject) { return AObject->GetStateMachine()->GetIntValue("n"); }
  void Frame(Double ADelta)
  {
    FTime += ADelta;
    // The players' project time moves with the frames, as the players' progress sets it.
    FPlayer.SetNewTime(FTime);
    FOther.SetNewTime(FTime);
    const TQVRProgressTimes T{ADelta, FTime};
    FPartition.Advance(T);
  }

  std::vector<std::unique_ptr<TXStateMachine>> FMachines;   // outlive every machine sharing their states
  Double FTime = 0;
};

inline constexpr const char* cCount = "SetIntValueByName('n', GetIntValueByName('n') + 1);";


// A walking preset of one speed range over the sample actor's "Walk" cycle, accelerating and braking
// at one rate, with idle turns beyond AMaxTurnAngle (0: none) on the same cycle.
inline TXTrackPointPreset SampleWalkPreset(Single AMoveStep, Single AAccel, Single AMaxTurnAngle)
{
  TXTrackPointPreset P;
  P.Name = "Walk";
  P.MaxTurnAngle = AMaxTurnAngle;
  P.MinMoveStep = 0.1f;
  P.MaxMoveStep = 1.0f;
  P.AnimIdleTurnLeft = P.AnimIdleTurnRight = "Walk";
  TXTrackPointMoveInfo I;
  I.MoveStep = AMoveStep;
  I.AccelStart = I.AccelStop = AAccel;
  I.AnimCycle = I.AnimStart = I.AnimStop = "Walk";
  I.IntervalMin = 0.5f;
  I.IntervalMax = 2.0f;
  P.Items.push_back(I);
  return P;
}
