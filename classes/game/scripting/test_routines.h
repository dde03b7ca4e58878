// test_routines.h - the few host routines that state machines run against until the binding units
// are registered: the debug log and the registers (the Misc unit's, when the host has no units),
// the running machine's states and variables, and clearing a machine by handle. Their declaration texts are those of the bindings, so that scripts written against them
// keep compiling. Registered once into the script host. Main thread only.
#pragma once

// Registers the routines into GetDMScript(); later calls do nothing.
void XRegisterTestRoutines();
