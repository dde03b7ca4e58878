// material_windows.h - the rows of the shared dialogs and the material, texture, decal and button
// windows in the editor's window table, and their commands in the main window's Module menu. The
// program calls it at start, beside the other libraries' registrations.
#pragma once

void RegisterMaterialWindows();
