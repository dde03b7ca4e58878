// environment_windows.h - the rows of the environment and effect tool windows in the editor's window
// table.
#pragma once

// Adds the rows of the light pattern window; the program calls it before any window is made.
void RegisterEnvironmentWindows();
