// script_game_object_states.cpp - the GameObject unit's state-machine routines: running, switching
// and delaying states, the machine's variables, the states tag, the String property's classification
// and the event-state names held by the object's properties. The plain getters and setters are
// family lines of the table; what needs more than one call is here.
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/scripting/script_game_object.h"
#include "rtl/strings.h"

// Gives the property whether enabled or not, and as const, so it serves for looking only; the two
// lookups below are stricter.
const TXStateMachineProperty* XGoAnyMachineProperty(const TXGameObject* AObject)
{
  return AObject && AObject->Properties() ? AObject->Properties()->StateMachineProperty() : nullptr;
}

// Accepts a null object, so callers can pass a lookup result straight in; a disabled property
// counts as none.
TXStateMachineProperty* XGoMachineProperty(const TXGameObject* AObject)
{
  TXStateMachineProperty* P = AObject && AObject->Properties() ? AObject->Properties()->StateMachineProperty() : nullptr;
  return TXProperties::IsPropertyEnabled(P) ? P : nullptr;
}

TXStateMachineProperty* XGoOwnMachineProperty(const TXGameObject* AObject)
{
  TXStateMachineProperty* P = XGoMachineProperty(AObject);
  // A static property, or one the object's set does not own, gives null, so a caller that changes
  // the result does not alter a record held elsewhere. Properties() needs no test here, because P
  // could not have been found without it.
  return P && !P->Static && AObject->Properties()->Owns(P) ? P : nullptr;
}

namespace {

const TXStringProperty* StatesStringProperty(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  const TXStringProperty* P = O && O->Properties() ? O->Properties()->StringProperty() : nullptr;
  return TXProperties::IsPropertyEnabled(P) ? P : nullptr;
}

} // namespace

TXStateMachine* XGoMachine(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  // An object already being destroyed counts as having no machine, so the routines that go through
  // here leave it alone.
  return O && !O->Destroying() ? O->GetStateMachine() : nullptr;
}

// ---- running and delaying states

void XGoSetStateMachineInterval(TXGameObject* AObject, Integer AValue) { AObject->SetStateMachineIntervalDeferred(AValue); }

void ScrGameObjectByIndexSwitchToState(const String& APlayerName, Integer AIndex, const String& AState)
{
  const TXProject* Project = GetDMScript()->Project();
  // The project, its players and the named player may each be missing; the call then does nothing,
  // as it does when the index yields no object.
  const TXPlayer* P = Project && Project->Players() ? Project->Players()->FindPlayerByName(APlayerName) : nullptr;
  if (TXGameObject* O = P ? P->GetGameObject(AIndex) : nullptr)
    O->SwitchToState(AState);
}

void ScrGameObjectDelayExecuteStateByHandle(Integer AHandle, const String& AState, Single ATime)
{
  TXGameObject* O = XGo(AHandle);
  // Fetched through XGoMachine, so no new delay is started on an object that is being destroyed.
  const TXStateMachine* M = XGoMachine(AHandle);
  if (!O || !M)
    return;
  // A pending delay of the same state keeps running: a state that asks every tick is not postponed.
  if (O->DelayExecuteTime >= 0 && O->DelayedStateNumber > 0 && SameText(M->GetStateName(O->DelayedStateNumber - 1), AState))
    return;
  // Reached when nothing is pending or when the pending state is a different one. The names are
  // compared without regard to case, so asking for "idle" while "Idle" waits does not restart the
  // delay.
  O->DelayExecuteState(AState, ATime);
}

void ScrGameObjectCancelDelayExecuteStateByHandle(Integer AHandle)
{
  // Needs no state machine, unlike starting a delay, so a pending state can still be cancelled
  // while the object is being destroyed.
  if (TXGameObject* O = XGo(AHandle))
    O->CancelDelayExecuteState();
}

String ScrGetGameObjectDelayExecuteStateNameByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  const TXStateMachine* M = XGoMachine(AHandle);
  // O needs no test of its own: M comes from the same handle and is null whenever O is. A negative
  // time or a number of 0 or less means that nothing is pending.
  if (!M || O->DelayExecuteTime < 0 || O->DelayedStateNumber <= 0)
    return String();
  // DelayedStateNumber counts from 1 and the machine's states from 0, so number 3 is the state at
  // index 2.
  return M->GetStateName(O->DelayedStateNumber - 1);
}

void ScrGameObjectClearVariablesByHandle(Integer AHandle)
{
  if (TXStateMachine* M = XGoMachine(AHandle))
    M->Variables().Clear();
}

// ---- the states tag

void ScrResetGameObjectPrevStatesTagByHandle(Integer AHandle)
{
  if (TXGameObject* O = XGo(AHandle))
    O->PrevStatesTag = 0;
}

bool XGoStatesTagForceUpdate(TXGameObject* AObject) { return (AObject->ChangeFlags() & cgoStatesTagForce) != 0; }

void ScrSetGameObjectStatesTagForceUpdateByHandle(Integer AHandle)
{
  // The bit is added to the flags already there; a plain assignment would drop the other pending
  // changes.
  if (TXGameObject* O = XGo(AHandle))
    O->SetChangeFlags(O->ChangeFlags() | cgoStatesTagForce);
}

// ---- the String property

String ScrGetGameObjectStringPropertyClassificationValueByKey(Integer AHandle, const String& AKey)
{
  const TXStringProperty* P = StatesStringProperty(AHandle);
  return P ? P->Classification().Values(AKey) : String();
}

String ScrGetGameObjectStringPropertyClassificationValueByIndex(Integer AHandle, Integer AIndex)
{
  const TXStringProperty* P = StatesStringProperty(AHandle);
  // The index is checked here before the list is asked: with 3 entries 0 to 2 are accepted, and -1
  // or 3 gives an empty string.
  if (!P || AIndex < 0 || AIndex >= P->Classification().Count())
    return String();
  return P->Classification().ValueFromIndex(AIndex);
}

Integer ScrGetGameObjectStringPropertyClassificationsCount(Integer AHandle)
{
  const TXStringProperty* P = StatesStringProperty(AHandle);
  // Goes through the same lookup as the getter by index, so a disabled property counts 0 entries
  // and a script's loop over them does not run.
  return P ? P->Classification().Count() : 0;
}

Integer ScrGetGameObjectStringPropertyTag(Integer AHandle)
{
  const TXStringProperty* P = StatesStringProperty(AHandle);
  return P ? P->StringTag : 0;
}

// ---- event states held by properties and the track point

void ScrSetGameObjectOnStateDistanceToPointByHandle(Integer AHandle, const String& AState, Single ADistance)
{
  if (TXGameObject* O = XGo(AHandle)) {
    // The state name and its distance belong together, so both are replaced in one call and a new
    // state is not left with the previous distance.
    O->TrackPoint()->OnStateDistanceToPoint = AState;
    O->TrackPoint()->DistanceToPoint = ADistance;
  }
}
