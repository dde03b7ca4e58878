// display.h - whether a window system answers: the Wayland compositor of WAYLAND_DISPLAY or the X
// server of DISPLAY, reached by a connection to its socket. The window toolkits end the process when
// their start finds no display, so programs ask here first. And whether a person is there to answer
// a box. Any thread.
#pragma once

#include "rtl/types.h"

// True when a Wayland compositor or an X server takes a connection. False with AWhy (when given)
// saying what was tried: no variable set, or the display named and why it did not answer.
bool DisplayReachable(String* AWhy = nullptr);

// Whether message boxes and dialogs can be shown to a person: a display answers and the toolkit is
// not told to draw off screen (QT_QPA_PLATFORM=offscreen, the tests' choice).
bool DisplayAvailable();

// Marks the run as one that no person answers (a script drives it: the game's --frames, --screenshot
// or input script). Set at start-up, before the first box could show.
void SetUnattendedRun(bool AUnattended);
bool UnattendedRun();
// Whether a box waits for a person who can answer it: a display is available and the run is not
// unattended. Where not, a box's text goes to standard error and the log and its default answer is
// taken.
bool PersonCanAnswer();
