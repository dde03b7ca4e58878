// space_partition.h - the scene object every object of a map lives under: a grid of sectors over the
// ground (x and z, centred on the origin) in which each child is registered by the sectors its box
// covers, the uniq-id table that names top-level game objects across saves and messages, and the
// progress pass that advances the children of visible sectors once a pass each.
//
// The partition owns its children (as every scene object does), its sectors and one space child record
// per child; a sector lists its children without owning them. Objects destroyed during the pass are
// freed at its end. Until culling marks sectors, every sector counts as visible. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/scene/base_scene_object.h"

class TStream;
class TXCollisionInertia;
class TXGameObject;
class TXSpacePartition;
class TXSpaceSector;

// Uniq ids above this are refused: stored files and messages name objects by id, and a damaged one
// must not grow the table without bound.
inline constexpr Integer cMaxUniqId = 1 << 20;

enum TXSpacePartitionProgressMode : Byte { sppmNone, sppmVisibledList, sppmFullList };

// Size of the collision settings record in saved objects.
inline constexpr Integer cSpaceChildCollisionRecordSize = 46;

// The partition's record of one child: the sector range it covers, the pass it last advanced in, and
// its collision shape with the list of the children it touches now. Contacts are symmetric: each of
// the two lists holds the other. The collided and uncollided events go to the game objects of a pair
// (the higher collision priority first, on equal ones the child being updated); their states may
// move or destroy objects, so the walks below re-check their lists after every event.
class TXSpaceChild
{
public:
  TXSpaceChild(TXSpacePartition* APartition, TQVRBaseSceneObject* AObject);
  ~TXSpaceChild();                             // runs OnDestroy, ends every contact, leaves its sectors
  TQVRBaseSceneObject* Object() const { return FObject; }
  TXGameObject* GameObject() const { return FGameObject; }
  // Registers the child in the sectors its box covers now (the custom box with
  // CollisionUseCustAABBinSP), then runs the collision update when detection is on.
  void UpdateSectors();
  // Leaves every sector.
  void Detach();
  const std::vector<TXSpaceSector*>& Sectors() const { return FSectors; }
  Integer MinIndexX = 1, MinIndexY = 1, MaxIndexX = -1, MaxIndexY = -1;
  Integer ProgressCount = -1;

  // ---- collisions
  bool CollisionDetection() const { return FCollisionDetection; }
  // Ends every contact, counts the child in (or out of) its sectors' collision counts and, switched
  // on, tests at once.
  void SetCollisionDetection(bool AValue);
  // The same, but switching on does not test: contacts appear at the next move.
  void SetGroupCollisionDetection(bool AValue);
  TXCollisionBoundingMode CollisionBoundingMode() const { return FBoundingMode; }
  void SetCollisionBoundingMode(TXCollisionBoundingMode AValue);
  TXCollisionBoundingData CollisionBoundingData() const { return FBoundingData; }
  void SetCollisionBoundingData(TXCollisionBoundingData AValue);
  TXCollisionBoundingSpace CollisionBoundingSpace() const { return FBoundingSpace; }
  void SetCollisionBoundingSpace(TXCollisionBoundingSpace AValue);
  const TAABB& CollisionCustomBox() const { return FCustomBox; }
  void SetCollisionCustomBox(const TVector3f& AMin, const TVector3f& AMax);
  Single CollisionCustomBoundingSphere() const { return FCustomSphere; }
  void SetCollisionCustomBoundingSphere(Single AValue);
  bool CollisionUseCustAABBinSP() const { return FUseCustAABBinSP; }
  void SetCollisionUseCustAABBinSP(bool AValue);
  Single CollisionUncollideDelta = 0;
  bool CollisionUseCameraColl = false;
  Integer CollisionPriority = 0;
  Integer CollisionStamp = -1;
  TXCollisionInertia* CollisionInertia = nullptr;   // not owned: the game object's
  Integer GetCollidedCount() const { return Integer(FCollided.size()); }
  TXSpaceChild* GetCollided(Integer AIndex) const;   // nil outside the list
  bool IsCollidedWith(const TXSpaceChild* AOther) const;
  // Ends every contact, last to first, with the uncollided events.
  void UncollideAll();
  // Re-tests the current contacts (with the uncollide delta) and looks for new ones in the sectors.
  void UpdateCollisions();
  // Whether the two touch now; AExisting adds both uncollide deltas where the shapes use them.
  bool Touches(TXSpaceChild& AOther, bool AExisting);
  // The 46-byte settings record. Reading checks the bytes and the enumeration values before it changes
  // anything and raises ECollisionData; the detection flag is applied last, through its setter.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;
  // Run first by the destructor, while the contacts still stand.
  std::function<void(TXSpaceChild*)> OnDestroy;

private:
  struct TShape;
  TShape Shape();
  void AdjustSectorCounts(bool AOn);
  void RemoveCollided(TXSpaceChild* AOther);
  void ShapeChanged(bool ATest);
  // The event of the pair, on the object of the higher priority (this child's on equal ones).
  void FireEvent(TXSpaceChild* AOther, bool ACollided);

  TXSpacePartition* FPartition;                // not owned
  TQVRBaseSceneObject* FObject;                // not owned: the partition's scene child
  TXGameObject* FGameObject;                   // the same object when it is a game object
  std::vector<TXSpaceSector*> FSectors;        // not owned
  std::vector<TXSpaceChild*> FCollided;        // not owned
  bool FCollisionDetection = false;
  TXCollisionBoundingMode FBoundingMode = cbmAABB;
  TXCollisionBoundingData FBoundingData = cbdGeometry;
  TXCollisionBoundingSpace FBoundingSpace = cbsProj;
  TAABB FCustomBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  Single FCustomSphere = 0.5f;
  bool FUseCustAABBinSP = false;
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
  // Counts collision updates: a child tested in the current one carries its number.
  Integer CollisionPass = 0;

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
