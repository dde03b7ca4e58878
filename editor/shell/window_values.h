// window_values.h - what the editor's material and collection windows share when they show and
// store values: singles as the shortest text that reads back as the same single, numbers typed by a
// person (either decimal separator, a default for anything else), and file names chosen in a dialog
// kept relative to the program folder. Main thread only.
#pragma once

#include "rtl/types.h"

class QWidget;

// The general float text (15 significant digits at most) of the shortest form that gives AValue again.
String SingleToStr(Single AValue);

// ".\NAME" for a name inside the program folder (an engine name, as the file dialogs give it); false
// and the message "<name> lies outside the program folder" in AError for any other name.
bool ProgramRelativeFileName(const String& AChosen, String& ARelative, String& AError);
// The same, showing the message as an error box when the name is refused.
bool ProgramRelativeFileNameOrSay(const String& AChosen, String& ARelative);
