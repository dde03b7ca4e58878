// sample_world.cpp - the simulated world of the object tools.
#include "tools/tool_world/sample_world.h"

#include <random>

#include "game/objects/actor_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/track_point.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "tools/model-gen/lod_actor_box.h"
#include "tools/model-gen/lod_actor_sample.h"

// Adds the types before the objects that name them, so AObjects = 0 leaves the types ready and
// Objects() empty.
TSampleWorld::TSampleWorld(Integer AObjects, unsigned ASeed, const std::function<void(Integer)>& AProgress)
{
  FRace = FRaces.AddRace();
  FRace->Name = "Kingdom";
  FPartition.SetGrid(cMapSize, cMapSize, 8, 8);
  // The race is added earlier because the players get race 0 only if the list already holds one.
  XSetUpSamplePlayers(FPlayer, FOther, &FRaces, &FPartition, &FClock, &FPeers);

  TXLODActor* Tree = AddType("Tree", 0.6f, {0.2f, 0.6f, 0.2f, 1});
  Tree->MeshPooled = true;
  Tree->SetMeshPoolMaxDist(40);
  // The same 40 as the pool's limit, so imposters take over where pooled meshes end.
  SampleBoxImposters(*Tree, 40);
  TXLODActor* Rock = AddType("Rock", 0.4f, {0.5f, 0.5f, 0.5f, 1});
  Rock->ShaderLODList().Add()->SetMaxDist(400);
  Rock->ShaderLODList().Enabled = true;
  Rock->ShaderLODList().UpdateRange();
  TXLODActor* Knight = AddType("Knight", 0.5f, {0.7f, 0.2f, 0.2f, 1});
  Knight->MeshPooled = true;
  Knight->SetMeshPoolMaxDist(1000);
  Knight->Animations()->AddAnimation()->SetAsString("\"Walk\",0,9");
  Knight->Animations()->AddAnimation()->SetAsString("\"Stand\",10,10");
  // Item 2 is the knight, the third type added; a type inserted before it would shift this index.
  TXStateMachineProperty* S = FRace->GetObjectItem(2)->Properties()->StateMachineProperty();
  S->Enabled = true;
  S->Active = true;
  S->StateMachineInterval = 100;
  S->StateMachineProgressOption = smpoAlways;
  for (const char* Name : {"Idle", "Run"}) {
    auto* State = new TXScriptState;
    State->SetName(Name);
    State->SetCodeText("");
    FMachine.AddState(State);
  }
  S->SetStateMachine(&FMachine);
  S->DefaultRunStateName = "Idle";

  std::mt19937 Random(ASeed);
  std::uniform_real_distribution<Single> Place(-cMapSize / 2 + 1, cMapSize / 2 - 1);
  for (Integer I = 0; I < AObjects; ++I) {
    const Single X = Place(Random), Z = Place(Random);
    // Of each four indices, 0 and 1 give trees, 2 a rock and 3 a knight, so 8 objects make 4, 2
    // and 2.
    TXGameObject* G = I % 4 == 3 ? MakeKnight(X, Z) : FPlayer.CreateGameObject("Kingdom", I % 4 == 2 ? "Rock" : "Tree", {X, 0, Z});
    if (G)
      FObjects.push_back(G);
    // Called at 0, 256, 512 and so on; no call marks the end.
    if (AProgress && I % 256 == 0)
      AProgress(I);
  }
}

TSampleWorld::~TSampleWorld()
{
  // The objects are freed here while the players, races and state machine still live, as members
  // are destroyed after this body.
  FPartition.FreeChildren();
  XFreeDestroyedGameObjects();
}

// The library takes over the actor, and the caller gets a plain pointer for further setup. The
// "Model" name links the type to its library item, so both must match.
TXLODActor* TSampleWorld::AddType(const String& ABaseName, Single AHalf, const TVector4f& AColour)
{
  auto Actor = SampleLODActor(ABaseName + "Model", {"Body"}, {}, {AHalf, AHalf * 2, AHalf});
  TXLODActor* Result = Actor.get();
  auto* Lib = FActors.AddItem();
  Lib->SetLibActorName(ABaseName + "Model");
  Lib->SetLODActor(std::move(Actor));
  SampleBoxActor(*Result, {AHalf, AHalf * 2, AHalf}, AColour, FMaterials);
  TXProperties* P = FRace->ObjectCollection()->AddItem()->Properties();
  P->MainProperty()->Enabled = true;
  P->MainProperty()->BaseName = ABaseName;
  P->MainProperty()->RaceName = "Kingdom";
  P->MainProperty()->PlayableObject = true;
  P->ActorProperty()->Enabled = true;
  P->ActorProperty()->LODActorName = ABaseName + "Model";
  P->ActorProperty()->DefaultMeshName = "Body";
  return Result;
}

TXGameObject* TSampleWorld::MakeKnight(Single AX, Single AZ)
{
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {AX, 0, AZ});
  if (!G)
    return nullptr;
  TXTrackPoint* T = G->GetOwnTrackPoint();
  // A knight at X 10, Z 20 gets the points (11, 20.5), (12, 21) and (13, 21.5).
  for (Single D : {1.0f, 2.0f, 3.0f})
    T->AddPoint({AX + D, 0, AZ + D / 2});
  T->MovementMode = mmDoTrackListLoop;
  G->SwitchToState("Run");
  G->SetStatesTag(5);
  G->LODProxyActor()->PlayAnimationByName("Walk", true);
  // The child rock is not put in FObjects, so Objects() lists only the knight.
  G->AddChildObject("Kingdom", "Rock");
  return G;
}
