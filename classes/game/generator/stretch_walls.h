// stretch_walls.h - the wall constructor's castle walls as the drag line's wall mode and the spreading
// formation see them: the main wall blocks with their positions and facings, the wall that holds a
// block, and the crossing test. It views the constructor and owns nothing of it; a wall it answers is
// valid until the next call. Main thread only.
#pragma once

#include "game/players/stretch_logic.h"

class TXCastleWall;
class TXWallConstructor;

class TXWallConstructorStretchWalls : public TXStretchWallSource
{
public:
  explicit TXWallConstructorStretchWalls(TXWallConstructor* AConstructor) : FConstructor(AConstructor) {}

  std::vector<TBlock> MainWallBlocks() override;
  TXStretchWall* WallOfObject(const TXGameObject* AObject) override;
  TXStretchWall* WallOf(const void* ABlockKey) override;
  bool SegmentCrossesWalls(const TVector3f& A, const TVector3f& B) override;

private:
  class TWallView : public TXStretchWall
  {
  public:
    TXCastleWall* Wall = nullptr;              // not owned
    Integer GetRowCount() const override;
    Integer GetColCount() const override;
    TXWallCellLink* GetCell(Integer ARow, Integer ACol) const override;
    Integer GetRowAt(const TVector3f& APoint) const override;
    TVector3f GetLine() const override;
    TVector3f GetDirection() const override;
  };
  TXStretchWall* View(TXCastleWall* AWall);

  TXWallConstructor* FConstructor;             // not owned
  TWallView FView;
};
