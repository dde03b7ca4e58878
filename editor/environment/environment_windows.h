// environment_windows.h - the rows of the environment and effect tool windows in the editor's window
// table.
#pragma once

// Adds the rows of the light pattern window and of the environment's windows (environment,
// date-time, cadencer, colour tables and viewer, sky dome, stars, moon, air, cloud layer, cloud
// definitions); the program calls it before any window is made.
void RegisterEnvironmentWindows();
