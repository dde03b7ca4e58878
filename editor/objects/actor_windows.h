// actor_windows.h - the actor tool windows in the editor's window table: the actor editor, the
// animation list and animations library windows, the animation preview, the track point and
// preset editors and the LOD actor library window, with the main window's commands on the current
// game object that open them. Main thread only.
#pragma once

// Adds the rows and commands; the program calls it before it makes the main window.
void RegisterActorWindows();
