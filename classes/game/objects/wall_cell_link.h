// wall_cell_link.h - a cell of a castle wall as the track points of game objects see it: the object
// standing on it and the track points that refer to it (as the cell their owner stands on, wants, or
// was given by a formation). The castle walls above implement it. A cell that goes makes every track
// point that refers to it forget it; a track point that goes leaves the cells it refers to. Main
// thread only.
#pragma once

#include <vector>

#include "game/script_host/handles.h"
#include "qvrbase/core/vector_types.h"

class TXGameObject;
class TXTrackPoint;

// The class of a wall cell's script handle.
extern const TXHandleClass XHandleClassWallCell;

class TXWallCellLink
{
public:
  TXWallCellLink() = default;
  TXWallCellLink(const TXWallCellLink&) = delete;
  TXWallCellLink& operator=(const TXWallCellLink&) = delete;
  virtual ~TXWallCellLink();

  virtual TXGameObject* GetObject() const = 0;
  virtual void SetObject(TXGameObject* AObject) = 0;
  // Where the cell lies in the world (a formation on the wall places its member there).
  virtual TVector3f GetCellPosition() const = 0;
  // The cell's extent: its length along the wall's line and its width along the wall's normal (both
  // unit ground vectors); false for a cell that belongs to no wall.
  virtual bool GetCellShape(TVector3f& ALine, TVector3f& ANormal, Single& ALength, Single& AWidth) const
  {
    (void)ALine, (void)ANormal, (void)ALength, (void)AWidth;
    return false;
  }
  // The track points that refer to the cell (not owned).
  const std::vector<TXTrackPoint*>& Watchers() const { return FWatchers; }
  // The cell's script handle; released when the cell goes.
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassWallCell); }

private:
  friend class TXTrackPoint;
  std::vector<TXTrackPoint*> FWatchers;
  TXScriptHandle FHandle;
};
