// script_state_machine.h - the StateMachine unit's functions on a machine by handle that other units
// run on machines of their own (the map unit on the map's machine). A handle that is no live state
// machine does nothing.
#pragma once

#include "rtl/types.h"

// Clearing keeps the machine's owner; a state that runs now keeps its code until its run ends.
void ScrStateMachineClear(Integer AHandle);
void ScrStateMachineClearStates(Integer AHandle);
void ScrStateMachineStateAdd(Integer AHandle, const String& AState);
// Appends the line to the state found by name in any case, made first when there is none.
void ScrStateMachineStateAddCodeLine(Integer AHandle, const String& AState, const String& ALine);
// Under the script file-name rules (script_storage.h): a refused name reads nothing.
void ScrStateMachineLoadFromFile(Integer AHandle, const String& AFileName);
