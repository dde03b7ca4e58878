// stretch_rows.h - a player's stretch rows: the groups that the next formation or drag arranges, one
// row record per group with a copy of the group's stretch values and the measures the logics and the
// brush read, plus the options of the arrangement (queueing behind current routes, a restriction
// rectangle, an offset, the number of lines). The collection refers to its groups and does not own
// them; a group that goes must leave every collection first. Main thread only.
#pragma once

#include <vector>

#include "qvrbase/core/vector_types.h"

class TXGameObject;
class TXGroup;
class TXPlayer;
class TXWorld;

// Drag lines a collection can hold.
inline constexpr Integer cMaxStretchLines = 32;

// One row: the group's stretch values and what is measured from them when the row is read.
struct TXStretchGroupInfo
{
  TXGroup* Group = nullptr;                    // not owned
  Integer Cols = 0;                            // StretchBrushCols
  Single TrgAngle = 0;                         // StretchBrushTrgAngle, degrees
  Integer Tag = 0;                             // StretchBrushTag
  TVector3f TrgPos{0, 0, 0};                   // StretchBrushTrgPos
  TVector3f HDir{0, 0, 1};                     // StretchBrushHDir
  bool Additive = false;                       // StretchBrushAdditive
  bool WallMode = false;                       // StretchWallMode
  Single Width = 0, Depth = 0;                 // GroupStretchWidth, GroupStretchDepth
  Integer StretchRows = 0;                     // member rows for Cols columns
  TVector3f Front{0, 0, 0};                    // HDir turned by -90 degrees
  TVector3f Center{0, 0, 0};                   // the group's CentralPosition
  TXGameObject* HitObject = nullptr;           // hit by the wall ray (not owned)
  TVector3f HitPoint{0, 0, 0};
  bool Hit = false;
  Single HitHeight = 0;
};
using TXStretchGroupInfoArray = std::vector<TXStretchGroupInfo>;

// ---- per-group measures of the logics
// (StretchBrushCols + AExtra) x MinX.
Single GroupStretchWidth(const TXGroup* AGroup, Integer AExtra = 0);
// The member rows StretchBrushCols columns need, x MinY.
Single GroupStretchDepth(const TXGroup* AGroup);
// Members that the grid places (doubled for the chess format).
Integer GroupStretchPlaces(const TXGroup* AGroup);
// Cols from the grid (GridCols when static or a wedge, else min(MinCols, places); at least 1), the
// target at the origin, angle 0, front direction +Z.
void InitGroupStretchValues(TXGroup* AGroup);
// Not a wedge, below MaxCols and below the places.
bool CanGroupWiden(const TXGroup* AGroup);

// Copies the group's values into the row and measures it; a wall row casts its ray through the
// project's picking (from 100 above the target down to it).
void ReadStretchGroupInfo(TXStretchGroupInfo& ARow);
// Cols, TrgAngle, Tag, TrgPos, HDir, Additive and WallMode back into the group.
void WriteStretchGroupInfo(const TXStretchGroupInfo& ARow);

class TXStretchGroupCollection
{
public:
  explicit TXStretchGroupCollection(TXPlayer* APlayer = nullptr);
  virtual ~TXStretchGroupCollection();
  TXStretchGroupCollection(const TXStretchGroupCollection&) = delete;
  TXStretchGroupCollection& operator=(const TXStretchGroupCollection&) = delete;

  // The options (line priorities, additive and restrict modes, restriction points, offset); not the
  // rows.
  virtual void Assign(const TXStretchGroupCollection* ASource);
  // Appends and reads a row for the group; Completed := False. Nil is ignored. The row's index, -1
  // for nil.
  virtual Integer AppendGroup(TXGroup* AGroup);
  // Clear, a row for every group of the other, then its Completed.
  virtual void CopyRows(const TXStretchGroupCollection* ASource);
  virtual void DeleteRow(Integer AIndex);      // later rows move up; out of range is ignored
  virtual void ClearGroups();                      // no rows; Completed := False

  Integer GetCount() const { return Integer(Rows.size()); }
  TXGroup* GetGroup(Integer AIndex) const;     // nil out of range
  Integer IndexOfGroup(const TXGroup* AGroup) const;   // from the last row; -1 when absent
  void Swap(Integer A, Integer B);             // Completed := False; out of range is ignored
  Integer GetRowsCount() const { return Integer(RowPriorities.size()); }
  void SetRowsCount(Integer AValue);           // into 1..cMaxStretchLines
  void SetRowPriority(Integer ALine, Integer AValue);   // lines outside the count are ignored
  // Every row from its group, and back, the last first.
  void ReadAll();
  void WriteAll();
  // Into the restriction rectangle with RestrictMode, else into -(w div 2)..(w div 2) of the map
  // (its size from the player's world; unclamped without one).
  Single ClampX(Single AX) const;
  Single ClampY(Single AZ) const;

  TXPlayer* Player() const { return FPlayer; }
  TXWorld* World() const;                      // the player's; nil without one

  TXStretchGroupInfoArray Rows;
  bool Completed = false;
  std::vector<Integer> RowPriorities = std::vector<Integer>(1, 0);
  bool AdditiveMode = false;
  bool RestrictMode = false;
  TVector3f RestrictLTPoint{0, 0, 0}, RestrictRBPoint{0, 0, 0};
  bool UseOffset = false;
  TVector3f Offset{0, 0, 0};
  bool UserRows = false;                       // the game manager's own rows

private:
  TXPlayer* FPlayer = nullptr;                 // not owned
};
