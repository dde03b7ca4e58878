// program_names.h - what the shell's windows take from the program: file names chosen in dialogs
// as the windows store them, relative to the program folder (".\data\fonts\x.bmp", the rule of
// MakePathRelativeTo with the program folder as the base), and the texts of the locale table.
#pragma once

#include "rtl/types.h"

class TXProject;

// AName (an engine name) with the program folder taken off its front and ".\" put before the rest;
// a name outside the program folder stays absolute.
String ProgramRelativeName(const String& AName);
// Whether AName (absolute or relative to the program folder) lies inside the program folder.
bool InsideProgramFolder(const String& AName);
// The text of AKey in the project's main locale table; ADefault when the table has no such key.
String ProjectLocaleText(const TXProject* AProject, const char* AKey, const char* ADefault);
