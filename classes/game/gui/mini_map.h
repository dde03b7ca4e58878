// mini_map.h - the mini map of the in-game GUI. Until it is drawn it keeps its settings file as read.
// Held by the render tree. Main thread only.
#pragma once

#include "qvrbase/core/tree_file.h"

class TXMiniMap : public TQVRTreeFile
{
public:
  Integer MapWidth() const { return FMapWidth; }
  Integer MapHeight() const { return FMapHeight; }
  void SetMapSize(Integer AWidth, Integer AHeight)
  {
    FMapWidth = AWidth;
    FMapHeight = AHeight;
  }

private:
  Integer FMapWidth = 0;
  Integer FMapHeight = 0;
};
