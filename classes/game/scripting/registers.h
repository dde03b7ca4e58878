// registers.h - the script host's register variables: IntRegister0 and BoolRegister0, host variables
// in the sandbox's static region that host code fills before it runs a state, so that the state can
// read what called it (a behaviour's handle, a flag). Declared into the process's host when it is
// made. Main thread only.
#pragma once

#include "rtl/types.h"

class TXDMScript;

// Declares the two variables to the process's host; GetDMScript calls it once.
void XDeclareScriptRegisters(TXDMScript& AHost);

void XSetIntRegister0(Integer AValue);
void XSetBoolRegister0(bool AValue);
Integer XIntRegister0();
bool XBoolRegister0();
