// brushes.h - the interaction overlays drawn on the ground: the selection rectangle of both managers
// and the arrow of run-mode commands. Until they are drawn each keeps its settings file as read; the
// brush material library interface is not owned. Held by the render tree. Main thread only.
#pragma once

#include "qvrbase/core/tree_file.h"

class TXMaterialLibraryInterface;

class TXGroundBrush : public TQVRTreeFile
{
public:
  TXMaterialLibraryInterface* MaterialLibrary() const { return FMaterialLibrary; }
  void SetMaterialLibrary(TXMaterialLibraryInterface* AValue) { FMaterialLibrary = AValue; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue) { FVisible = AValue; }

private:
  TXMaterialLibraryInterface* FMaterialLibrary = nullptr;   // not owned
  bool FVisible = false;
};

class TXSelectionBrush : public TXGroundBrush
{
};

class TXArrowBrush : public TXGroundBrush
{
};
