// start_up.h - the pieces of the game program's start that need no window: its command line and the
// crash-guard file "video.info"; what the editor shares with it (the updater's move, the warning of
// a second copy, the restart) is in forms/program_start.h. Main thread only.
#pragma once

#include <vector>

#include "forms/program_start.h"
#include "rtl/types.h"

// The options people and tests give the game; every other argument is left to the settings dialog
// ("ShowDetectInfo").
struct TXEngineOptions
{
  bool Windowed = false;          // a window of the viewer's size in place of full screen
  Integer Frames = -1;            // frames to render after the start map, then close; -1: no limit
  String Screenshot;              // native name of the PNG the last frame goes to; empty: none
};

// False with AError set for a malformed option ("--frames" without a count of at least 1, ...).
bool ParseEngineOptions(const std::vector<String>& AArguments, TXEngineOptions& AOptions, String& AError);

// "video.info" in the program folder (ASaveToGameRoot) or the per-user save folder.
String VideoInfoFileName(bool ASaveToGameRoot);
// Reads "Run" (0 when the file or the key is missing), then stores "Run" = 1 at once.
Integer BeginCrashGuard(const String& AFileName);
// Stores "Run" = 0 (the start reached its first paint).
void EndCrashGuard(const String& AFileName);
