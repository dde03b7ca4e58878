// sample_types.cpp - object types built in code.
#include "game/objects/sample_types.h"

#include "game/objects/actor_property.h"
#include "game/objects/collision_property.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/state_machine_property.h"

void XSetWalkerSample(TXProperties* ASet, const TXWalkerSample& ASample)
{
  if (!ASet)
    return;
  ASet->MoveProperty()->Enabled = true;
  ASet->MoveProperty()->MoveStep = ASample.MoveStep;
  // The step is a distance per interval, so the default MoveStep of 0.5 every 100 ms makes 5 units
  // a second.
  ASet->MoveProperty()->MoveStepInterval = 100;
  ASet->MoveProperty()->EpsilonDistance = ASample.EpsilonDistance;
  ASet->RotateProperty()->Enabled = true;
  ASet->RotateProperty()->TurnStep = ASample.TurnStep;
  // The same 100 ms base applies to turning: the default 90 degrees per step is 900 degrees a
  // second.
  ASet->RotateProperty()->TurnStepInterval = 100;
  TXCollisionMeshProperty* M = ASet->CollisionMeshProperty();
  M->Enabled = true;
  M->Detection = true;
  M->BoundingMode = cbmSphere;
  // The custom setting goes together with CustomBoundingSphere below, which carries the sample's
  // radius.
  M->BoundingData = cbdCustom;
  M->CustomBoundingSphere = ASample.Radius;
}

TXObjectItem* XAddSampleType(TXRace* ARace, const String& ABaseName, TXStateMachine* AMachine, Integer AInterval,
                             const String& ARunState)
{
  // The item is created inside the race's collection; the returned pointer is for further setup
  // and is not the caller's to delete.
  TXObjectItem* Item = ARace->ObjectCollection()->AddItem();
  TXProperties* P = Item->Properties();
  P->MainProperty()->Enabled = true;
  P->MainProperty()->BaseName = ABaseName;
  // The race's name is taken as it is now, so give the race its Name before adding types to it.
  P->MainProperty()->RaceName = ARace->Name;
  TXStateMachineProperty* S = P->StateMachineProperty();
  S->Enabled = true;
  S->Active = true;
  S->StateMachineInterval = AInterval;
  S->StateMachineProgressOption = smpoAlways;
  S->SetStateMachine(AMachine);
  S->DefaultRunStateName = ARunState;
  return Item;
}

TXObjectItem* XAddBlockSampleType(TXRace* ARace, const String& ABaseName, const TVector3f& AScale,
                                  const String& ALODActorName)
{
  TXObjectItem* Item = ARace->ObjectCollection()->AddItem();
  TXProperties* P = Item->Properties();
  P->MainProperty()->Enabled = true;
  P->MainProperty()->BaseName = ABaseName;
  P->MainProperty()->CustomName = ABaseName;
  P->MainProperty()->RaceName = ARace->Name;
  P->DirectionUpProperty()->Enabled = true;
  // Direction and up must stay at right angles to each other; here they are world Y and world X.
  // The fourth component is 0 because these are directions, not points.
  P->DirectionUpProperty()->DefaultDirection = {0, 1, 0, 0};
  P->DirectionUpProperty()->DefaultUp = {1, 0, 0, 0};
  P->ScaleProperty()->Enabled = true;
  P->ScaleProperty()->DefaultScale = AScale;
  P->ScaleProperty()->DefaultScaleFactor = 1;
  // Without a name the actor property is left just as the new item has it.
  if (!ALODActorName.empty()) {
    P->ActorProperty()->Enabled = true;
    P->ActorProperty()->LODActorName = ALODActorName;
  }
  return Item;
}
