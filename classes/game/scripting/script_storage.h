// script_storage.h - the Misc unit's storage functions (script_storage.cpp): the text slots, the
// debug values, the file stream and whole-file copy, delete and move, named here for the unit's
// table in script_misc.cpp.
//
// File names from scripts are confined: the file stream writes, and files are copied, deleted and
// moved, only inside the player's save folder (its "scripts" folder included) and, in the editor,
// the program folder, where its tool scripts write, and the folders a person chose in the editor; reads also reach the program folder and the
// archives. A name that leaves those roots (an absolute name elsewhere, a drive letter, "..", a
// symbolic link out of the save folder) is refused: nothing is done and a line is logged.
#pragma once

#include "qvrbase/core/debug_log.h"
#include "rtl/exceptions.h"
#include "script/sandbox/host_routine.h"

// ---- the cross product, which the call benchmark also calls from C++
void ScrVectorCross(Single X1, Single Y1, Single Z1, Single X2, Single Y2, Single Z2, TDSVar<Single> RX, TDSVar<Single> RY,
                    TDSVar<Single> RZ);

// ---- text slots
void ScrWideStringLoadWideLocaleTableItem(Integer ARes, const String& AKey);
void ScrWideStringLoadStringLocaleTableItem(Integer ARes, const String& AKey);
void ScrWideStringLoadWideLocaleTableListItemByIndex(Integer ARes, Integer AIndex, const String& AKey);
void ScrWideStringLoadStringLocaleTableListItemByIndex(Integer ARes, Integer AIndex, const String& AKey);
void ScrWideStringLoadWideLocaleTableListItemByID(Integer ARes, const String& AID, const String& AKey);
void ScrWideStringLoadStringLocaleTableListItemByID(Integer ARes, const String& AID, const String& AKey);
void ScrWideStringLoadToString(TDSVar<String> AStr, Integer ARes);
void ScrWideStringLoadToStringCoded(TDSVar<String> AStr, Integer ARes);
void ScrWideStringAssignString(Integer ARes, const String& AStr);
void ScrWideStringAssignStringCoded(Integer ARes, const String& AStr);
void ScrWideStringAssign(Integer ARes, Integer A1);
void ScrWideStringAdd(Integer ARes, Integer A1, Integer A2);
void ScrWideStringEmpty(Integer ARes);
void ScrWideStringReplace(Integer ARes, Integer ASource, Integer AWhat, Integer AWith);
Integer ScrWideStringLength(Integer ASlot);

// ---- debug values 0..4 (in the game: no effect, failure values)
Integer XDebugIntValue(Integer AIndex);
void XSetDebugIntValue(Integer AIndex, Integer AValue);
Single XDebugFloatValue(Integer AIndex);
void XSetDebugFloatValue(Integer AIndex, Single AValue);
bool XDebugBoolValue(Integer AIndex);
void XSetDebugBoolValue(Integer AIndex, bool AValue);
String XDebugStringValue(Integer AIndex);
void XSetDebugStringValue(Integer AIndex, const String& AValue);

template <int N> Integer ScrDebugInt() { return XDebugIntValue(N); }
template <int N> void ScrSetDebugInt(Integer AValue) { XSetDebugIntValue(N, AValue); }
template <int N> Single ScrDebugFloat() { return XDebugFloatValue(N); }
template <int N> void ScrSetDebugFloat(Single AValue) { XSetDebugFloatValue(N, AValue); }
template <int N> bool ScrDebugBool() { return XDebugBoolValue(N); }
template <int N> void ScrSetDebugBool(bool AValue) { XSetDebugBoolValue(N, AValue); }
template <int N> String ScrDebugString() { return XDebugStringValue(N); }
template <int N> void ScrSetDebugString(const String& AValue) { XSetDebugStringValue(N, AValue); }

// ---- files
void ScrOpenFileStreamForRead(const String& AFileName);
void ScrOpenFileStreamForWrite(const String& AFileName);
void ScrCloseFileStream();
void ScrFileStreamWriteInteger(Integer AValue);
Integer ScrFileStreamReadInteger();
void ScrSavePresetStatsToBMP(const String& AStatsFileName, const String& ABmpFileName);
// Raises EDSScriptError when the source cannot be opened, the target cannot be created or a name
// is refused.
void ScrCopyFileStream(const String& ASource, const String& ATarget);
void ScrDeleteFileStream(const String& AFileName);
void ScrMoveFileStream(const String& ASource, const String& ATarget);

// The native path of a file name a script gives, for reading or (AWrite) writing under the rules
// above; empty when refused: the refusal is logged as "<operation> : <name> refused: <why>" and
// counted.
String XScriptFileName(const char* AOperation, const String& AName, bool AWrite);

// AOperate(*AObject) on a file name under the rules above: nothing for a nil object or a refused
// name; what it throws is logged as "<operation> : <name>: <message>" and goes no further.
template <typename T, typename F>
void XScriptFileOperation(const char* AOperation, const String& AFileName, bool AWrite, T* AObject, F AOperate)
{
  if (!AObject || XScriptFileName(AOperation, AFileName, AWrite).empty())
    return;
  try {
    AOperate(*AObject);
  } catch (const Exception& E) {
    DebugErrorLogFmt("%s : %s: %s", AOperation, AFileName, E.Message());
  }
}

// In the editor, a folder a person chose there (where a map was opened or saved through the file
// dialog): scripts may write into it and read from it too, until the program ends.
void XAllowScriptFolder(const String& ANativeFolder);

// How many file names from scripts were refused since the program started (script-host reports a
// run that had any as failed).
Integer XRefusedScriptFileNames();

// The Safe... log functions' pause and Sleep: the main thread sleeps AMilliseconds (nothing for 0
// or less).
void XScriptSleep(Integer AMilliseconds);
