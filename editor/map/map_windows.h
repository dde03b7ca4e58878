// map_windows.h - the rows of the map and terrain tool windows in the editor's window table.
#pragma once

// Adds the rows of the palette, the pattern window and the collision windows; the program calls it
// before any window is made.
void RegisterMapWindows();
