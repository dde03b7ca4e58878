// program.h - which program this process is, its build version and its command line.
// Set once at start-up, read from anywhere.
#pragma once

#include <vector>

#include "rtl/types.h"

// The program kind the build differences read; pkEngine until a program sets another.
enum TProgramKind { pkEngine, pkEditor, pkUpdate };

TProgramKind ProgramKind();
void SetProgramKind(TProgramKind AKind);
// "engine", "editor" or "update".
const char* ProgramKindName(TProgramKind AKind);

struct TVersionNumbers
{
  Word Major = 0;
  Word Minor = 0;
  Word Release = 0;
  Word Build = 0;
};

// The file version of the programs of this build, as map headers carry it: "1.0.0.0".
TVersionNumbers BuildVersionNumbers();
String BuildVersion();

// Keeps the command line; ParamStr(0) is the program file in engine form (from /proc when not set).
void SetProgramArguments(int AArgc, const char* const* AArgv);
Integer ParamCount();                      // arguments after the program name
String ParamStr(Integer AIndex);           // "" outside 0..ParamCount()
// ParamStr(1) .. ParamStr(ParamCount()).
std::vector<String> ProgramArgumentList();
