// cursors.h - the mouse cursors of the 3D view: their collection (kept as read until cursors are
// drawn) and the layer that shows the current one over the viewer. The layer owns nothing.
// Main thread only.
#pragma once

#include "qvrbase/core/tree_file.h"

class TXViewer;

class TXCursorsCollection : public TQVRTreeFile
{
};

class TXCursorLayer
{
public:
  TXViewer* Viewer() const { return FViewer; }
  void SetViewer(TXViewer* AValue) { FViewer = AValue; }
  TXCursorsCollection* Cursors() const { return FCursors; }
  void SetCursors(TXCursorsCollection* AValue) { FCursors = AValue; }
  Integer CursorIndex() const { return FCursorIndex; }
  void SetCursorIndex(Integer AValue) { FCursorIndex = AValue; }
  // Whether the cursor is drawn over the 3D view (off while the mouse navigates).
  bool ModeFlag() const { return FModeFlag; }
  void SetModeFlag(bool AValue) { FModeFlag = AValue; }

private:
  TXViewer* FViewer = nullptr;                 // not owned
  TXCursorsCollection* FCursors = nullptr;     // not owned
  Integer FCursorIndex = 0;
  bool FModeFlag = true;
};
