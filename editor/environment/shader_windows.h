// shader_windows.h - the rows of the pseudo-HDR and shader windows in the editor's window table.
#pragma once

// Adds the rows of the pseudo-HDR, depth of field and gamma windows (bound to the map's presets)
// and of the light shader, custom shader library and custom shader windows (bound to the render
// tree's light shader); the program calls it before any window is made.
void RegisterShaderWindows();
