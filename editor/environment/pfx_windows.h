// pfx_windows.h - the rows of the particle-effect windows in the editor's window table and their
// Module menu commands; and the picture of an effect burning in the main view, which the window
// tool's --scene takes for these windows. Main thread only.
#pragma once

#include <functional>

class QImage;
class TMainForm;
class TQVRBaseSceneObject;
class TXPFXItem;

// Adds the rows of the PFX manager, source editor and the five effect editors; the program calls it
// before any window is made.
void RegisterPFXWindows();

// The main view after a second of ticks with AAttach's effects on a small holder that circles at the
// camera's target, then taken away; without AAttach the view as it is. A null picture when the scene
// cannot be drawn.
QImage PFXPreviewScene(TMainForm& AMain, const std::function<void(TQVRBaseSceneObject& AHolder)>& AAttach);
// An effect of AItem's kind bound to its manager on AHolder (nothing for pfxNone).
void AttachPFXItemEffect(TXPFXItem& AItem, TQVRBaseSceneObject& AHolder);
