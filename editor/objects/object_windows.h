// object_windows.h - the object tool windows of the editor in its window table (the property
// editor, the scene object window, the collision mask window, the animation cycles editor) and the
// main window's "View In Property Editor" and "Catch object" commands. Main thread only.
#pragma once

class TMainForm;
class TXGameObject;

// Adds the rows and the command; the program calls it before it makes the main window.
void RegisterObjectWindows();
// The command: the current game object's set in the property editor, modally and under the
// editing lock, then the object and every other picked object of its type placed again.
void EditViewInPropertyEditor(TMainForm& AMain);
