// sound_windows.h - the rows of the sound windows in the editor's window table: the sound library
// collection and library windows, the sound volumes, ambient sound and sound manager windows.
#pragma once

// Adds the rows; the program calls it (through the environment windows' registration) before any
// window is made.
void RegisterSoundWindows();
