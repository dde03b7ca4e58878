// program_names.h - file names chosen in the editor's dialogs as the windows store them: relative
// to the program folder (".\data\fonts\x.bmp"), the rule of MakePathRelativeTo with the program
// folder as the base.
#pragma once

#include "rtl/types.h"

// AName (an engine name) with the program folder taken off its front and ".\" put before the rest;
// a name outside the program folder stays absolute.
String ProgramRelativeName(const String& AName);
// Whether AName (absolute or relative to the program folder) lies inside the program folder.
bool InsideProgramFolder(const String& AName);
