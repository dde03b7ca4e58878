// staging_windows.h - the window table's rows of the windows that stage and tune the game: the
// scenario windows, the track point preset library, the camera track, camera info and camera
// windows, the GUI state editor, the AI region window and the memory info window.
#pragma once

// Adds the rows; the program calls it before it makes the main window.
void RegisterStagingWindows();
// Frees the windows the rows made (tests).
void FreeStagingWindows();
