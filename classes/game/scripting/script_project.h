// script_project.h - what the Project unit (script_project.cpp) offers C++ beside its table: the
// options by key, which the option benchmark calls directly, and the start of another of the
// product's programs behind SwitchApplication. Main thread only.
#pragma once

#include <vector>

#include "platform/process.h"
#include "rtl/types.h"

// The option of that key (compared in any case) set from its text: True only when a "qual." file
// name changed and was stored; False for every other key and for a key that is no option.
bool ScrSetProjectOptionAsString(const String& AOption, const String& AValue);
// The option's text ("-1" or "0" for the switches); empty for a key that is no option.
String ScrGetProjectOptionAsString(const String& AOption);

// The parameter text as arguments: split at blanks and tabs, a double-quoted part kept whole
// without its quotes ("" inside quotes is one quote).
std::vector<String> XSplitProgramParameters(const String& AParams);
// Starts the product's program AApp names ("engine", "editor" or "update", in any case, ".exe"
// allowed) from the program folder with the parameters as arguments, never through a shell nor a
// search of $PATH; -1 with AError set for another name or a start that failed.
TProcessId XStartProductProgram(const String& AApp, const String& AParams, String* AError);
// The child the last successful SwitchApplication started; -1 before one.
TProcessId XLastSwitchedProgram();
