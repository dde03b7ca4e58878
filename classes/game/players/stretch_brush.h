// stretch_brush.h - the brush that draws the rows of a formation line on the ground. Until it is
// drawn it keeps its settings file as read; its material library interface is not owned.
// Held by the render tree. Main thread only.
#pragma once

#include "qvrbase/core/tree_file.h"

class TXMaterialLibraryInterface;

class TXStretchBrush : public TQVRTreeFile
{
public:
  TXMaterialLibraryInterface* MaterialLibrary() const { return FMaterialLibrary; }
  void SetMaterialLibrary(TXMaterialLibraryInterface* AValue) { FMaterialLibrary = AValue; }

private:
  TXMaterialLibraryInterface* FMaterialLibrary = nullptr;   // not owned
};
