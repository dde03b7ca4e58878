// map_windows.h - the rows of the map and terrain tool windows in the editor's window table.
#pragma once

// Adds the rows of the palette, the pattern window, the collision windows, the terrain generator, the
// global map and the decal connection windows, the new-map, height, border, tile, cover, map
// information and mini-map windows, and their menu commands; the program calls it before any window
// is made.
void RegisterMapWindows();
