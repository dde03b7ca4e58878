// players_world.h - a players list of its own for the players tests: a race "Kingdom" whose global
// and groups machines hold the states the tests give, an object type per state-machine interval, a
// space partition, the game clock, and the project's side (mode, record authority, scenario mode)
// as plain settings the tests turn. Host routines let states count ticks and delete their own
// player or group.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/players/players.h"
#include "game/objects/objects_fixture.h"
#include "game/script_host/dm_script.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "tools/tool_world/sample_players.h"

// The project's side of the players, as settings, remembering what the players told it.
class TPlayersTestServices : public TXSamplePlayersServices
{
public:
  void AdvanceScenarioList(const TQVRProgressTimes&) override { ++ScenarioSteps; }
  void RecordGroupAction(TXGroup* AGroup) override { Recorded.push_back(AGroup->Name); }
  void EndGroupAction() override { Recorded.push_back("end"); }
  void PlayerDeleting(TXPlayer* APlayer) override { DeletingPlayers.push_back(APlayer->Name); }
  void GroupDeleting(TXGroup* AGroup) override { DeletingGroups.push_back(AGroup->Name); }
  void GameObjectLeaving(TXGameObject*) override { ++ObjectsLeaving; }
  bool LanSessionActive() const override { return Lan; }
  bool MapGeometry(Integer& AWidth, Integer& AHeight, Integer& ACellsPerUnit) const override
  {
    AWidth = MapWidth, AHeight = MapHeight, ACellsPerUnit = CellsPerUnit;
    return MapWidth > 0;
  }
  Integer MapWidth = 0, MapHeight = 0, CellsPerUnit = 2;   // no map while the width is 0
  bool PickGameObject(const TVector3f& AStart, const TVector3f& AEnd, TXGameObject*& AObject, TVector3f& APoint) override
  {
    AObject = Pick ? Pick(AStart, AEnd) : nullptr;
    APoint = AEnd;
    return AObject != nullptr;
  }
  void SceneBeginUpdate() override { ++SceneUpdates, ++SceneDepth; }
  void SceneEndUpdate() override { --SceneDepth; }

  Integer ScenarioSteps = 0, ObjectsLeaving = 0, SceneUpdates = 0, SceneDepth = 0;
  bool Lan = false;
  std::function<TXGameObject*(const TVector3f&, const TVector3f&)> Pick;   // the project's picking
  std::vector<String> Recorded, DeletingPlayers, DeletingGroups;
};

// Host routines of these tests: a C++ count of the ticks of each running owner's kind, and the
// running machine's player or group deleting itself.
inline Integer& PlayersTestTicks() { static Integer Ticks = 0; return Ticks; }
inline void PtCountTick() { ++PlayersTestTicks(); }
inline void PtDeleteMyPlayer()
{
  TXStateMachine* M = GetDMScript()->RunningStateMachine();
  if (M && M->OwnerClass() == &XHandleClassPlayer) {
    auto* P = static_cast<TXPlayer*>(M->Owner());
    P->Players()->DeletePlayer(P);
  }
}
inline void PtDeleteMyGroup()
{
  TXStateMachine* M = GetDMScript()->RunningStateMachine();
  if (M && M->OwnerClass() == &XHandleClassGroup) {
    auto* G = static_cast<TXGroup*>(M->Owner());
    G->GetPlayer()->DeleteGroup(G);
  }
}

inline constexpr const char* cPtCount = "SetIntValueByName('n', GetIntValueByName('n') + 1); CountTick();";

class TPlayersWorld : public TObjectsFixture
{
protected:
  void SetUp() override
  {
    TObjectsFixture::SetUp();
    RegisterRoutineOnce("procedure CountTick()", &PtCountTick);
    RegisterRoutineOnce("procedure DeleteMyPlayer()", &PtDeleteMyPlayer);
    RegisterRoutineOnce("procedure DeleteMyGroup()", &PtDeleteMyGroup);
    PlayersTestTicks() = 0;
    FRace = FRaces.AddRace();
    FRace->Name = "Kingdom";
    FRace->GlobalStateMachineEnabled = true;
    FRace->GroupsStateMachineEnabled = true;
    FPartition.SetGrid(128, 128, 8, 8);
    FPlayers.Races = &FRaces;
    FPlayers.SpacePartition = &FPartition;
    FPlayers.DateTimeManager = &FClock;
    FPlayers.Services = &FServices;
    FPlayers.SetProject(&FProject);
  }
  void TearDown() override
  {
    FPartition.FreeChildren();
    XFreeDestroyedGameObjects();
    FPlayers.ClearPlayers();
    FRaces.ClearRaces();
    TObjectsFixture::TearDown();
  }

  // A machine owning states of these names and codes, kept to the end of the test.
  TXStateMachine* MakeMachine(std::initializer_list<std::pair<const char*, const char*>> AStates)
  {
    TXStateMachine& M = *FMachines.emplace_back(std::make_unique<TXStateMachine>());
    for (const auto& [Name, Code] : AStates) {
      auto* S = new TXScriptState;
      S->SetName(Name);
      S->SetCodeText(Code);
      M.AddState(S);
    }
    return &M;
  }
  // The race's global and groups machines; players added from now on take them.
  void SetRaceMachines(TXStateMachine* AGlobal, TXStateMachine* AGroups)
  {
    if (AGlobal)
      FRace->SetGlobalStateMachine(AGlobal);
    if (AGroups)
      FRace->SetGroupsStateMachine(AGroups);
  }
  // An object type of the race ticking every AInterval ms (or, with another option, not by itself).
  TXObjectItem* AddType(const String& ABaseName, Integer AInterval,
                        TXStateMachineProgressOption AOption = smpoAlways)
  {
    TXObjectItem* Item = XAddSampleType(FRace, ABaseName, MakeMachine({{"Run", ""}}), AInterval, "Run");
    Item->Properties()->StateMachineProperty()->StateMachineProgressOption = AOption;
    return Item;
  }
  TXPlayer* AddPlayer(const String& AName)
  {
    TXPlayer* P = FPlayers.AddPlayer();
    P->Name = AName;
    return P;
  }
  // One frame of the players list.
  void Frame(Double ADelta)
  {
    FTime += ADelta;
    FServices.Time = FTime;
    FPlayers.Advance({ADelta, FTime});
  }
  static Integer Var(TXStateMachine* AMachine, const char* AName) { return AMachine->GetIntValue(AName); }

  std::vector<std::unique_ptr<TXStateMachine>> FMachines;   // outlive every machine sharing their states
  TXLODActorLibrary FActors;
  TXRaces FRaces{&FActors};
  TXRace* FRace = nullptr;
  TXSpacePartition FPartition{nullptr};
  TXDateTimeManager FClock;
  TComponent FProject{nullptr};
  TPlayersTestServices FServices;
  TXPlayers FPlayers;
  Double FTime = 0;
};
