// environment_windows.h - the rows of the environment and effect tool windows in the editor's window
// table and their menu commands; the texture image editors are registered with them.
#pragma once

// Adds the rows of the light pattern, light source, lens flare, particle cube and material library
// windows and registers the texture image editors; the program calls it before any window is made.
void RegisterEnvironmentWindows();
