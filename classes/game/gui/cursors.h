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
  // Where the cursor sprite is drawn: viewer pixels, y downwards.
  void SetPosition(Integer AX, Integer AY)
  {
    FX = AX;
    FY = AY;
  }
  Integer X() const { return FX; }
  Integer Y() const { return FY; }

private:
  TXViewer* FViewer = nullptr;                 // not owned
  TXCursorsCollection* FCursors = nullptr;     // not owned
  Integer FCursorIndex = 0;
  bool FModeFlag = true;
  Integer FX = 0, FY = 0;
};
