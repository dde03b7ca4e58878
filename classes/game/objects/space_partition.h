// space_partition.h - the scene object every object of a map lives under: a grid of sectors over the
// ground (x and z, centred on the origin) in which each child is registered by the sectors its box
// covers, the uniq-id table that names top-level game objects across saves and messages, and the
// progress pass that advances the children of visible sectors once a pass each.
//
// The partition owns its children (as every scene object does), its sectors and one space child record
// per child; a sector lists its children without owning them. Objects destroyed during the pass are
// freed at its end. Until culling marks sectors, every sector counts as visible. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/scene/base_scene_object.h"

class TXGameObject;
class TXSpacePartition;
class TXSpaceSector;

// Uniq ids above this are refused: stored files and messages name objects by id, and a damaged one
// must not grow the table without bound.
inline constexpr Integer cMaxUniqId = 1 << 20;

enum TXSpacePartitionProgressMode : Byte { sppmNone, sppmVisibledList, sppmFullList };

// The partition's record of one child: the sector range it covers and the pass it last advanced in.
class TXSpaceChild
{
public:
  TXSpaceChild(TXSpacePartition* APartition, TQVRBaseSceneObject* AObject) : FPartition(APartition), FObject(AObject) {}
  ~TXSpaceChild();                             // leaves its sectors
  TQVRBaseSceneObject* Object() const { return FObject; }
  // Registers the child in the sectors its box covers now (the box's centre and half extents).
  void UpdateSectors();
  // Leaves every sector.
  void Detach();
  const std::vector<TXSpaceSector*>& Sectors() const { return FSectors; }
  Integer MinIndexX = 1, MinIndexY = 1, MaxIndexX = -1, MaxIndexY = -1;
  Integer ProgressCount = -1;
  Integer CollisionPriority = 0;
  bool CollisionDetection = false;

private:
  TXSpacePartition* FPartition;                // not owned
  TQVRBaseSceneObject* FObject;                // not owned: the partition's scene child
  std::vector<TXSpaceSector*> FSectors;        // not owned
};

class TXSpaceSector
{
public:
  TXSpaceSector(Integer AColumn, Integer ARow) : Column(AColumn), Row(ARow) {}
  // Each registered child, last to first, unless it advanced in this pass already.
  void ProgressChildren(const TQVRProgressTimes& ATimes, Integer APass);
  void Remove(TXSpaceChild* AChild);
  const Integer Column, Row;
  std::vector<TXSpaceChild*> Children;         // not owned
  bool Visible = true;
  Integer NotifyCount = 0;
  Integer CollisionCount = 0;
};

class TXSpacePartition : public TQVRBaseSceneObject
{
public:
  explicit TXSpacePartition(TComponent* AOwner);
  ~TXSpacePartition() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // ---- grid
  // Extents along x and z and the sector sizes; the grid is rebuilt and every child filed again.
  // Sizes not above 0 count as 1.
  void SetGrid(Single AWidth, Single AHeight, Single AStepX, Single AStepY);
  Integer WidthSectorArray() const { return FColumns; }
  Integer HeightSectorArray() const { return FRows; }
  Integer GetSectorColumn(Single AX) const;    // clamped into the grid
  Integer GetSectorRow(Single AZ) const;
  TXSpaceSector* GetSector(Integer AColumn, Integer ARow) const;   // nil outside the grid
  TXSpaceSector* GetSectorAt(Single AX, Single AZ) const { return GetSector(GetSectorColumn(AX), GetSectorRow(AZ)); }
  bool HasGrid() const { return !FSectors.empty(); }

  // ---- children
  void AppendChild(TQVRBaseSceneObject* AChild) override;
  void InsertChild(Integer AIndex, TQVRBaseSceneObject* AChild) override;
  void RemoveChild(TQVRBaseSceneObject* AChild, bool AKeepChildren) override;
  void FreeChildren() override;
  TXSpaceChild* SpaceChildOf(const TQVRBaseSceneObject* AObject) const;

  // ---- uniq ids
  Integer UniqIdCounter = 0;
  Integer UniqNullIndex = 0;
  // 0 for anything but a top-level game object; a valid id is kept, else the object gets a free one.
  Integer MakeUniqId(TXGameObject* AObject);
  Integer GetUniqId(const TXGameObject* AObject) const;           // -1 when absent
  TXGameObject* GetObjectByUniqId(Integer AId) const;             // nil outside 1..count-1
  void ClearUniqIds();
  // Stores the object under the id (its old valid id emptied first); throws Exception for an id
  // above cMaxUniqId. An id not above 0 only empties the old one.
  void RestoreUniqId(TXGameObject* AObject, Integer AId);
  // ClearUniqIds, the counters to 0, then every game object with a player freed, last to first.
  void ResetUniqIds();
  Integer UniqIdCount() const { return Integer(FUniqueGOList.size()); }
  void ReleaseUniqId(TXGameObject* AObject);

  // ---- progress
  // The children of the visible sectors (every child in full-list mode), each once, then the
  // partition's behaviours; objects destroyed in the pass are freed at its end.
  void Advance(const TQVRProgressTimes& ATimes) override;
  TXSpacePartitionProgressMode ProgressMode = sppmVisibledList;
  bool InProgress() const { return FInProgress; }
  Integer ProgressPass() const { return FProgressPass; }

private:
  friend class TXSpaceChild;
  void FreeSectors();
  void AddSpaceChild(Integer AIndex, TQVRBaseSceneObject* AChild);

  Single FWidth = 1, FHeight = 1, FStepX = 1, FStepY = 1;
  Integer FColumns = 0, FRows = 0;
  std::vector<std::unique_ptr<TXSpaceSector>> FSectors;        // [column * rows + row]
  std::vector<std::unique_ptr<TXSpaceChild>> FSpaceChildren;   // parallel to the scene children
  std::vector<TXGameObject*> FUniqueGOList{nullptr};           // not owned; entry 0 stays nil
  bool FInProgress = false;
  Integer FProgressPass = 0;
};
