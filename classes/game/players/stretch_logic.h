// stretch_logic.h - the logics that arrange a player's stretch rows, and the drag-line logic the
// user's mouse drag uses: the dragged segment becomes up to 32 parallel lines of groups, each group
// widened column by column to fill its line, optionally in the line order of a formation, or laid
// onto the cells of a castle wall. A logic writes the groups' stretch values; nothing moves until the
// rows are applied. The players list owns one instance of each logic; the logics hold settings only.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/objects/world.h"
#include "game/players/stretch_rows.h"

class TXFormationLogicBase;
class TXGameObject;
class TXGroup;
class TXWallCellLink;

// ---- the collision world as the logics see it (two cells a world unit)
namespace stretch_world {
// The step of the walks past a blocked cell.
inline constexpr Single cBlockedStep = 0.005f;
// The world spans x in [-W/4, W/4] and z in [-H/4, H/4], bounds included.
bool Inside(const TXWorld* AWorld, const TVector3f& APoint);
// Outside the map: moved half a cell inside the border on each axis that leaves it.
TVector3f ClampInside(const TXWorld* AWorld, const TVector3f& APoint);
// A finite point with a finite direction (the entries refuse anything else).
bool Finite(const TVector3f& APoint);
}  // namespace stretch_world

class TXStretchLogicBase
{
public:
  TXStretchLogicBase() = default;
  virtual ~TXStretchLogicBase() = default;
  TXStretchLogicBase(const TXStretchLogicBase&) = delete;
  TXStretchLogicBase& operator=(const TXStretchLogicBase&) = delete;

  // Arranges the rows; their Completed tells success.
  virtual void Process(TXStretchGroupCollection* ARows) = 0;
  // The six settings below.
  void AssignSettings(const TXStretchLogicBase* ASource);

  Single GroupSpacing = 0.5f;                  // gap between groups in a line and between lines
  Single SearchDistance = 5.5f;                // how far a group slides along its line
  Single MaxSpreadDistance = 20.0f;
  TVector3f Direction{1, 0, 0};
  bool UseDirection = false;
  bool LimitSpread = true;
};

// A castle wall as the wall mode fills it: positions along the wall by places across it.
class TXStretchWall
{
public:
  virtual ~TXStretchWall() = default;
  virtual Integer GetRowCount() const = 0;     // positions along the wall
  virtual Integer GetColCount() const = 0;     // places across it
  virtual TXWallCellLink* GetCell(Integer ARow, Integer ACol) const = 0;
  virtual Integer GetRowAt(const TVector3f& APoint) const = 0;   // nearest position; -1 without rows
  virtual TVector3f GetLine() const = 0;       // unit, first end to second
  virtual TVector3f GetDirection() const = 0;  // the up axis crossed with the line
};

// The map's castle walls (the wall constructor's, through an adapter above the players).
class TXStretchWallSource
{
public:
  struct TBlock
  {
    TVector3f Position{0, 0, 0};
    TVector3f Facing{0, 0, 1};                 // its game object's
    bool Excluded = false;
    const void* Key = nullptr;                 // the block, for WallOf
  };
  virtual ~TXStretchWallSource() = default;
  virtual std::vector<TBlock> MainWallBlocks() = 0;
  // The wall holding the block whose game object bears the custom name; nil when none.
  virtual TXStretchWall* WallOfObject(const TXGameObject* AObject) = 0;
  virtual TXStretchWall* WallOf(const void* ABlockKey) = 0;
  // The segment crosses a wall line lengthened at both ends by twice the wall's width.
  virtual bool SegmentCrossesWalls(const TVector3f& A, const TVector3f& B) = 0;
};

// One line of groups between Start and End.
class TXStretchLogicLine : public TXStretchLogicBase
{
public:
  void Process(TXStretchGroupCollection* ARows) override;

  TXStretchGroupCollection* Collection = nullptr;   // not owned
  TVector3f Start{0, 0, 0}, End{0, 0, 0};
  Single TransferDist = 8.0f;                  // farthest push from a slot before the line breaks
  TVector3f LineDir{0, 0, 1}, BackDir{1, 0, 0};
  Single LineLength = 0;
  Single LineDepth = 0;                        // result: the deepest rear behind Start
  Single LineAngle = 0;                        // heading of BackDir, degrees
  TXFormationLogicBase* Formation = nullptr;   // not owned

private:
  // The first free place at or after AFrom along LineDir; AEdge when the walk left the map, was
  // clamped into the restriction or ran out of steps.
  TVector3f FindFreeAlong(const TXGroup* AGroup, const TVector3f& AFrom, bool& AEdge) const;
  bool PlaceOnLine(Integer AIndex, bool& ANewLine);
  // The line is free for the group from AFrom along LineDir for ALength: a widened footprint does
  // not reach into a blocked cell.
  bool SpanFree(const TXGroup* AGroup, const TVector3f& AFrom, Single ALength) const;
  // One pass; True when it ran over the end. AWidened: some row gained a column.
  bool FitPass(Integer AFirst, Integer ALast, bool& AWidened);
  void FitSegment(Integer AFirst, Integer ALast);
  void FillSegment(Integer AFirst, Integer ALast);
  Single Along(const TVector3f& APoint) const;   // signed distance from Start along LineDir
  TXGroup* RowGroup(Integer AIndex) const { return Collection->Rows[size_t(AIndex)].Group; }
};

// The drag: From..To becomes RowsCount parallel lines, the second behind the first.
class TXStretchLogicLinesCollection : public TXStretchLogicBase
{
public:
  TXStretchLogicLinesCollection();
  ~TXStretchLogicLinesCollection() override;
  void Process(TXStretchGroupCollection* ARows) override;
  // The logic and its line imitate the formation (nil for none).
  void SetFormation(TXFormationLogicBase* AFormation);
  TXFormationLogicBase* Formation() const { return FFormation; }
  TXStretchLogicLine* Line() const { return FLine.get(); }
  Single GetTransferDist() const { return FLine->TransferDist; }
  void SetTransferDist(Single AValue) { FLine->TransferDist = AValue; }
  Integer ActiveLineCount() const { return FActiveLines; }
  TXStretchGroupCollection* LineCollection(Integer AIndex) const;   // nil out of range

  TVector3f From{0, 0, 0}, To{0, 0, 0};
  bool WallMode = false;
  TXGameObject* WallObject = nullptr;          // names the wall of a drag without length (not owned)
  TXStretchWallSource* Walls = nullptr;        // not owned

private:
  void AssignLinesByFormation(TXStretchGroupCollection* ARows);
  void PlaceOnWall(TXStretchGroupCollection* ARows);
  TXStretchWall* FindWall();

  std::unique_ptr<TXStretchLogicLine> FLine;
  TXFormationLogicBase* FFormation = nullptr;  // not owned
  Integer FActiveLines = 0;
  std::vector<std::unique_ptr<TXStretchGroupCollection>> FLines;
};

// The script entry of the drag line: both points clamped by the rows, then the logic on them.
// Points that are not finite are refused (nothing changes); the answer is the rows' Completed.
bool ProcessStretchLogicLines(TXStretchLogicLinesCollection* ALogic, TXStretchGroupCollection* ARows, Single AFromX,
                              Single AFromZ, Single AToX, Single AToZ);
