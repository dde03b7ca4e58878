// start_up.h - the pieces of the game program's start that need no window: its command line and the
// crash-guard file "video.info"; what the editor shares with it (the updater's move, the warning of
// a second copy, the restart) is in forms/program_start.h. Main thread only.
#pragma once

#include <vector>

#include "forms/program_start.h"
#include "rtl/types.h"

// The options people and tests give the game; the word "ShowDetectInfo" is the settings dialog's.
struct TXEngineOptions
{
  bool Windowed = false;          // a window of the viewer's size in place of full screen
  Integer Frames = -1;            // frames to render after the start map, then close; -1: no limit
  String Screenshot;              // native name of the PNG the last frame goes to; empty: none
  bool FirstRunDefaults = false;  // a first start writes this machine's "hardware.info" without the dialog
  String Map;                     // native name of the map to start on in place of the project's StartMapFile
  bool Help = false;              // print the usage and end
};

// The usage text, one option a line.
const char* EngineUsage();
// False with AError set for an unknown or malformed option ("--frames" without a count of at least
// 1, ...).
bool ParseEngineOptions(const std::vector<String>& AArguments, TXEngineOptions& AOptions, String& AError);
// Whether the run draws into its screenshot alone and can do without a display: a bounded number
// of frames and a screenshot to write them to.
bool EngineRunsWithoutDisplay(const TXEngineOptions& AOptions);
// Whether a script drives the run, so that no person answers its boxes: a bounded number of frames,
// a screenshot, or an input script (TERVANE_INPUT_SCRIPT).
bool EngineRunsUnattended(const TXEngineOptions& AOptions);

// The project file's SaveToGameRoot (false when the file or the key is missing).
bool ReadSaveToGameRoot();
// "engine.log", where the per-machine files lie: in the program folder (ASaveToGameRoot) or in the
// per-user save folder; a native path.
String EngineLogFileName(bool ASaveToGameRoot);

// "video.info" in the program folder (ASaveToGameRoot) or the per-user save folder.
String VideoInfoFileName(bool ASaveToGameRoot);
// Reads "Run" (0 when the file or the key is missing), then stores "Run" = 1 at once.
Integer BeginCrashGuard(const String& AFileName);
// Stores "Run" = 0 (the start reached its first paint).
void EndCrashGuard(const String& AFileName);
