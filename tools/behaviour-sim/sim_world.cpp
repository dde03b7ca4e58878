// sim_world.cpp - the behaviour simulation world.
#include "sim_world.h"

#include "game/objects/actor_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/sample_types.h"
#include "game/objects/property.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "qvrbase/mesh/lod_actor.h"
#include "tools/model-gen/lod_actor_sample.h"

// Builds a minimal game around one race and one player, so that behaviours can run without a real
// map. The constructor fills the model library, the race, the terrain and the partition and hands
// them to the players list; AddType then gives the race a type, CreateObject places an object of
// it, and Frame moves time on. The names "UnitModel", "Body" and "Kingdom" tie these steps
// together and must stay the same in all of them.
TXBehaviourSimWorld::TXBehaviourSimWorld(Integer ATerrainCells)
{
  auto Actor = SampleLODActor("UnitModel", {"Body"}, {{"Walk", 0, 9}});
  auto* Item = Actors.AddItem();
  Item->SetLibActorName("UnitModel");
  Item->SetLODActor(std::move(Actor));
  FRace = Races.AddRace();
  FRace->Name = "Kingdom";
  Terrain.SetSize(ATerrainCells, ATerrainCells);
  Terrain.TerrainData()->ResetCellInfo(0);
  Partition.SetGrid(ATerrainCells * 4, ATerrainCells * 4, 2, 2);
  MiniMap.PrimitiveItems().Add("Unit");
  Players.Races = &Races;
  Players.SpacePartition = &Partition;
  Players.DateTimeManager = &Clock;
  Players.Terrain = &Terrain;
  Players.MiniMap = &MiniMap;
  Player = Players.AddPlayer();
  Player->Name = "Red";
}

TXBehaviourSimWorld::~TXBehaviourSimWorld()
{
  // The objects go first, while the players, terrain and races they were made with still exist;
  // the next call frees those merely marked as destroyed.
  Partition.FreeChildren();
  XFreeDestroyedGameObjects();
  // The types' machines share the states of FMachines, which are freed before the races would be.
  Races.ClearRaces();
}

TXObjectItem* TXBehaviourSimWorld::AddType(const String& ABaseName,
                                           std::initializer_list<std::pair<const char*, const char*>> AStates,
                                           Integer AInterval)
{
  // The vector holds pointers, so this reference and the address passed on below stay valid when
  // later types make the vector grow.
  auto& Machine = *FMachines.emplace_back(std::make_unique<TXStateMachine>());
  for (const auto& [Name, Code] : AStates) {
    auto* State = new TXScriptState;
    State->SetName(Name);
    State->SetCodeText(Code);
    Machine.AddState(State);
  }
  // Why a billion milliseconds without an interval: states run on request only while the machine is
  // active, and that interval never comes round.
  TXObjectItem* Item = XAddSampleType(FRace, ABaseName, &Machine, AInterval > 0 ? AInterval : 1000000000, String());
  // Type settings that point at the model from the constructor: the library name "UnitModel" and
  // its mesh "Body".
  TXProperties* P = Item->Properties();
  P->ActorProperty()->Enabled = true;
  P->ActorProperty()->LODActorName = "UnitModel";
  P->ActorProperty()->DefaultMeshName = "Body";
  P->StateMachineProperty()->StateMachine()->SetIntValue("n", 0);
  return Item;
}

TXGameObject* TXBehaviourSimWorld::CreateObject(const String& ABaseName, const TVector3f& APosition)
{
  return Player->CreateGameObject("Kingdom", ABaseName, APosition);
}

void TXBehaviourSimWorld::Frame(Double ADelta)
{
  // Time moves before the pass, so the objects see the time at the end of the frame: with steps of
  // 0.01 the first pass gets 0.01, not 0.
  Time += ADelta;
  Partition.Advance(TQVRProgressTimes{ADelta, Time});
  // Runs after the pass, when the partition is no longer walking its objects. A pointer kept by
  // the caller may be dead once Frame returns.
  XFreeDestroyedGameObjects();
}
