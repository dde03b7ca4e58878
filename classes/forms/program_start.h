// program_start.h - the start-up pieces the game and the editor share: the move of a new updater
// over the old one, the warning of a second copy, the restart of the program and the look of the
// main view. Main thread only.
#pragma once

#include <vector>

#include "platform/display.h"
#include "rtl/types.h"

class TQVRSceneBuffer;

// Moves "update.bin" over "update.exe" in the current folder when the updater left one, in one
// rename (never a half-written file; the new file's mode, its executable bit, stays). A failure is
// logged. True when a file was moved.
bool InstallUpdatedUpdater();

// "Can not be run twice" / "Warning": always on standard error and in the log, and in a message box
// when a person can answer it (PersonCanAnswer).
void WarnRunTwice();

// Starts the program file again with AArguments, without a shell; false (logged) when it cannot.
bool RestartProgram(const std::vector<String>& AArguments);

// The look the main windows give their view: fog from 25 to 50 by the eye's distance, a black
// background, white ambient light, fog on, smooth shading, two-sided lighting.
void SetUpMainViewBuffer(TQVRSceneBuffer& ABuffer);
