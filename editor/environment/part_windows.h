// part_windows.h - the rows of the windows of the environment's parts in the editor's window table
// (light sources, lens flares, weather particle cubes, their kinds and materials, the material
// library window and the list of material library interfaces), their Module menu commands, and the
// texture image editors.
#pragma once

// Adds the rows and the menu commands and registers the texture image editors (they stay until the
// program ends); the program calls it before any window is made.
void RegisterEnvironmentPartWindows();
