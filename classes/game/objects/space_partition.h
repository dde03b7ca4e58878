// space_partition.h - the scene object every object of a map lives under: a grid of sectors over the
// ground (x and z, centred on the origin) in which each child is registered by the sectors its box
// covers, the uniq-id table that names top-level game objects across saves and messages, and the
// progress pass that advances the children of visible sectors once a pass each.
//
// The partition owns its children (as every scene object does), its sectors and one space child record
// per child; a sector lists its children without owning them. Objects destroyed during the pass are
// freed at its end. Until culling marks sectors, every sector counts as visible. Main thread only.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/enum_names.h"
#include "game/objects/space_partition_render.h"
#include "game/script_host/handles.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/mesh/render_pools.h"
#include "qvrbase/scene/base_scene_object.h"

class TStream;
class TXCollisionInertia;
class TXDynamicUniforms;
class TXGameObject;
class TXLightShaderInterface;
class TXTerrainWater;
class TXGroup;
class TXSpacePartition;
class TXSpaceSector;

// Uniq ids above this are refused: stored files and messages name objects by id, and a damaged one
// must not grow the table without bound.
inline constexpr Integer cMaxUniqId = 1 << 20;

// The class of the partition's script handle (scripts see it as a game object's scene parent).
extern const TXHandleClass XHandleClassSpacePartition;

enum TXSpacePartitionProgressMode : Byte { sppmNone, sppmVisibledList, sppmFullList };
// The world axis a ground axis of the grid runs along (the component index of a world vector).
enum TXSpacePartitionAxis : Byte { spaX, spaY, spaZ };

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
  // Leaves every sector; a watched one tells the partition's OnChange.
  void Detach();
  // The sectors are going (a grid rebuild): they are dropped without telling anyone.
  void ForgetSectors() { FSectors.clear(); }
  const std::vector<TXSpaceSector*>& Sectors() const { return FSectors; }
  Integer MinIndexX = 1, MinIndexY = 1, MaxIndexX = -1, MaxIndexY = -1;
  Integer ProgressCount = -1;

  // ---- collisions
  bool CollisionDetection() const { return FCollisionDetection; }
  // The same flag, switched by SetGroupCollisionDetection.
  bool CollisionDetectionNoCollide() const { return FCollisionDetection; }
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
  // Replaces the contacts without events, in the given order (a saved game's); the other children's
  // lists are the caller's to match.
  void ReplaceContacts(std::vector<TXSpaceChild*> AList) { FCollided = std::move(AList); }
  const std::vector<TXSpaceChild*>& Contacts() const { return FCollided; }
  void AddContact(TXSpaceChild* AOther) { FCollided.push_back(AOther); }   // without events, as ReplaceContacts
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

  // ---- drawing and queries (space_partition_render.cpp)
  // The child's ground rectangle: its box moved to its world position, in x and z.
  TGameRect GetGroundRect() const;
  // Once a pass: D2ToCam from the camera (0 for pdNear), then into the pool that distance chooses;
  // whether it joined one.
  bool DispatchToPools(const TVector3f& ACamera, Integer APass, TXPoolDispatch AKind);
  // The pool rules for the D2ToCam as it stands.
  bool AddToPools(TXPoolDispatch AKind);
  bool FirstSectorVisibleFull() const;
  Integer RenderCount = 0;
  Single D2ToCam = 0;
  TXRenderPoolItem* MeshPool = nullptr;        // not owned: pools of the partition
  TXRenderPoolItem* ImpPool = nullptr;
  TXRenderShaderLODList* RSLODPool = nullptr;

private:
  struct TShape;
  TShape Shape();
  bool Touches(const TShape& AMine, TXSpaceChild& AOther, bool AExisting);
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
  Single FCustomSphere = 1.0f;
  bool FUseCustAABBinSP = false;
  // Alive while this child is: the object's change events re-file it only then.
  std::shared_ptr<TXSpaceChild*> FAlive;
};

class TXSpaceSector
{
public:
  TXSpaceSector(TXSpacePartition* APartition, Integer AColumn, Integer ARow)
      : Column(AColumn), Row(ARow), FPartition(APartition) {}
  TXSpacePartition* SpacePartition() const { return FPartition; }
  Integer IndexXSectorArray() const { return Column; }
  Integer IndexYSectorArray() const { return Row; }
  // The centre and the plain bounds (first ground axis x, second y); the extended bounds reach over
  // the horizon's terrain borders for the outer ring of the grid while those are on.
  Single PositionX() const;
  Single PositionY() const;
  TGameRect GetBounds() const;
  TGameRect GetExtendedBounds() const;
  Single MinX() const { return GetBounds().X1; }
  Single MaxX() const { return GetBounds().X2; }
  Single MinY() const { return GetBounds().Y1; }
  Single MaxY() const { return GetBounds().Y2; }
  // Whether a registered child takes part in collisions.
  bool CollisionDetection() const { return CollisionCount > 0; }
  Integer Count() const { return Integer(Children.size()); }
  TXSpaceChild* GetChild(Integer AIndex) const   // nil outside the list
  {
    return AIndex >= 0 && AIndex < Count() ? Children[size_t(AIndex)] : nullptr;
  }
  // Each registered child, last to first, unless it advanced in this pass already.
  void ProgressChildren(const TQVRProgressTimes& ATimes, Integer APass);
  void Remove(TXSpaceChild* AChild);
  // Appends the registered children that pass (collision on; game objects, of APlayer when given).
  void CollectChildren(std::vector<TXSpaceChild*>& AList, bool ACollisionOnly, bool AGameObjectsOnly,
                       const TXPlayer* APlayer) const;
  // Appends once the group of each visible game object (of APlayer when given) that has one.
  void CollectGroups(std::vector<TXGroup*>& AList, const TXPlayer* APlayer) const;
  const Integer Column, Row;
  Integer RenderCount = 0;                     // the pass that last visited the sector
  bool VisibleFull = false;                    // wholly inside the camera footprint
  std::vector<TXSpaceChild*> Children;         // not owned
  bool Visible = false;                        // met the camera footprint in the last render pass
  // The watchers of the sector (AI regions raise it over their rectangles); never below 0.
  Integer NotifyCount() const { return FNotifyCount; }
  void SetNotifyCount(Integer AValue)
  {
    if (AValue >= 0)
      FNotifyCount = AValue;
  }
  Integer CollisionCount = 0;

private:
  TXSpacePartition* FPartition;                // not owned: the owner
  Integer FNotifyCount = 0;
};

// A child's set of sectors changed while a watched sector was among those it entered or left; the
// range is the one before the change.
using TXSpaceChange = std::function<void(TXSpaceChild* AChild, Integer AOldMinX, Integer AOldMinY, Integer AOldMaxX,
                                         Integer AOldMaxY)>;

// What the partition asks of the light shader while it draws: to take the program of a shader
// LOD's ID around its pools, and an object's own uniform values; and the light shader itself, whose
// programs the objects' shader LODs are matched with when they join their pools. The default does
// nothing and has no light shader.
class TXPartitionShading
{
public:
  virtual ~TXPartitionShading() = default;
  virtual TXLightShaderInterface* LightShader() { return nullptr; }
  // The terrain's water manager (nullptr while the terrain has none).
  virtual TXTerrainWater* WaterManager() { return nullptr; }
  // Around the shader pools: the light shader taken off the state cache while it is applied (its
  // program ID kept; true when it was), and put back with that ID afterwards.
  virtual bool SuspendLightShader(TQVRRenderContextInfo& ARci)
  {
    (void)ARci;
    return false;
  }
  virtual void RestoreLightShader(TQVRRenderContextInfo& ARci) { (void)ARci; }
  // The light shader's own program for a shader pool's ID, applied and pushed (false without one),
  // and popped again.
  virtual bool PushCustomShader(TQVRRenderContextInfo& ARci, Integer AShaderID)
  {
    (void)ARci;
    (void)AShaderID;
    return false;
  }
  virtual void PopCustomShader(TQVRRenderContextInfo& ARci) { (void)ARci; }
  // The shadows taken off around the passes' mesh pools and put back after them.
  virtual void SuspendShadows(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void ResumeShadows(TQVRRenderContextInfo& ARci) { (void)ARci; }
  // Whether the light shader is on and the driver runs its programs.
  virtual bool UsesLightShader() { return false; }
  virtual void ApplyDynamicUniforms(TQVRRenderContextInfo& ARci, const TXDynamicUniforms& AUniforms)
  {
    (void)ARci;
    (void)AUniforms;
  }
};

class TXSpacePartition : public TQVRBaseSceneObject
{
public:
  explicit TXSpacePartition(TComponent* AOwner);
  ~TXSpacePartition() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // The partition's script handle; released when it is freed.
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassSpacePartition); }

  // Another partition's extents, modes, axes, pass counters and after-render handler, then the grid
  // rebuilt; any other source goes to the scene object's Assign.
  void Assign(const TPersistent* ASource) override;
  // Drawn in its own passes; the scene sorts it among the blended objects.
  bool IsBlended() override { return true; }

  // ---- grid
  // Extents along x and z and the sector sizes; the grid is rebuilt and every child filed again.
  // Sizes not above 0 count as 1.
  void SetGrid(Single AWidth, Single AHeight, Single AStepX, Single AStepY);
  // The four extents one by one: a value not above 0, or the one it has, is ignored; another one
  // rebuilds the grid.
  Single Width() const { return FWidth; }
  void SetWidth(Single AValue);
  Single Height() const { return FHeight; }
  void SetHeight(Single AValue);
  Single StepX() const { return FStepX; }
  void SetStepX(Single AValue);
  Single StepY() const { return FStepY; }
  void SetStepY(Single AValue);
  bool IsColumnValid(Integer AColumn) const { return AColumn >= 0 && AColumn < FColumns; }
  bool IsRowValid(Integer ARow) const { return ARow >= 0 && ARow < FRows; }
  // Draws the sector lines under the camera footprint (white, unlit, without depth test).
  bool VisibleDebug = false;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  Integer WidthSectorArray() const { return FColumns; }
  Integer HeightSectorArray() const { return FRows; }
  Integer GetSectorColumn(Single AX) const;    // clamped into the grid
  Integer GetSectorRow(Single AZ) const;
  TXSpaceSector* GetSector(Integer AColumn, Integer ARow) const;   // nil outside the grid
  TXSpaceSector* GetSectorAt(Single AX, Single AZ) const { return GetSector(GetSectorColumn(AX), GetSectorRow(AZ)); }
  bool HasGrid() const { return !FSectors.empty(); }
  // The world coordinate of a column's (a row's) centre, also for indices outside the grid.
  Single GetSectorCenterX(Integer AColumn) const;
  Single GetSectorCenterY(Integer ARow) const;
  // From the centre of column (row) 0 to that of the column (row) just past the grid.
  TGameRect GetBounds() const;
  // The world axes the grid's first and second ground axes run along (x and z from the start);
  // changing one files every child again. AxisX and AxisZ are their component indices.
  TXSpacePartitionAxis DirAxis() const { return FDirAxis; }
  void SetDirAxis(TXSpacePartitionAxis AValue);
  TXSpacePartitionAxis UpAxis() const { return FUpAxis; }
  void SetUpAxis(TXSpacePartitionAxis AValue);
  Byte AxisX() const { return Byte(FDirAxis); }
  Byte AxisZ() const { return Byte(FUpAxis); }
  // The largest half height (scaled) of the children standing inside the grid's bounds, as the
  // last UpdateMaxSpaceChildHeight found it; 0 after a grid build.
  Single MaxSpaceChildHeight() const { return FMaxSpaceChildHeight; }
  void UpdateMaxSpaceChildHeight();
  // What a load runs once the objects stand: the children's height.
  void PrepareSpaceChildren() { UpdateMaxSpaceChildHeight(); }
  // Room for ACount more objects (a loader that knows how many follow).
  void SetObjectCapacity(Integer ACount) { FSpaceChildren.reserve(FSpaceChildren.size() + size_t(std::max(ACount, 0))); }

  // ---- children
  void AppendChild(TQVRBaseSceneObject* AChild) override;
  void InsertChild(Integer AIndex, TQVRBaseSceneObject* AChild) override;
  void RemoveChild(TQVRBaseSceneObject* AChild, bool AKeepChildren) override;
  void FreeChildren() override;
  // Every child freed, a 1 x 1 grid of unit sectors, the default progress and render modes and axes,
  // no camera sectors, and the pass counters, the progress flag and the highest object height 0.
  void ResetDefaults();
  TXSpaceChild* SpaceChildOf(const TQVRBaseSceneObject* AObject) const;

  // Told when a child enters or leaves a watched sector (see TXSpaceChange); the AI regions' hook.
  TXSpaceChange OnChange;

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
  // The uniq-id list as long as a saved game had it, so that the next new object takes the id it
  // took there: free ids at the end beyond the count go, and the list grows to it.
  void SetUniqIdCount(Integer ACount);
  // ClearUniqIds, the counters to 0, then every game object with a player freed, last to first.
  void ResetUniqIds();
  Integer UniqIdCount() const { return Integer(FUniqueGOList.size()); }
  // The uniq-id table: entry n is the object with id n, entry 0 is nil.
  const std::vector<TXGameObject*>& UniqueGOList() const { return FUniqueGOList; }
  void ReleaseUniqId(TXGameObject* AObject);
  // The ids of objects that took cgoChanged while holding them (told by the object, or by its
  // flags when it gets its id), each kept once: every object here with cgoChanged is among them.
  void NoteChanged(TXGameObject* AObject);
  // Those ids since the last call, highest first and each once; the list starts again empty.
  std::vector<Integer> TakeChangedIds();

  // ---- progress
  // The children of the visible sectors (every child in full-list mode), each once, then the
  // partition's behaviours; objects destroyed in the pass are freed at its end.
  void Advance(const TQVRProgressTimes& ATimes) override;
  TXSpacePartitionProgressMode ProgressMode = sppmVisibledList;
  bool InProgress() const { return FInProgress; }
  Integer ProgressPass() const { return FProgressPass; }
  // Counts collision updates: a child tested in the current one carries its number.
  Integer CollisionPass = 0;
  // While a map loads, contacts are found but the collision inertia pushes nobody: the stored
  // places stand.
  bool HoldPushes = false;

  // ---- drawing (space_partition_render.cpp)
  // The normal pass, and the depth pass when the record ignores materials: the sectors of the camera
  // footprint culled, their children dispatched into pools, the pools drawn in their order.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // The horizon render's pass over the sectors of the horizon footprint.
  void RenderHorizon(TQVRRenderContextInfo& ARci);
  void RenderReflection(TQVRRenderContextInfo& ARci);
  TGameRect SectorBounds(const TXSpaceSector* ASector) const;
  // Widened by BorderWidth for the outer ring.
  TGameRect ExtendedSectorBounds(const TXSpaceSector* ASector) const;
  TXSectorRange SectorRangeOf(const TQuadXZ& AQuad) const;
  // The sectors the object's box covers at its world position.
  TXSectorRange SectorRangeOfObject(TQVRBaseSceneObject* AObject);
  const TXSectorRange& CameraRange() const { return FCameraRange; }
  // While a pass runs: pools take members only then, as every pass empties them at its end.
  bool Rendering() const { return FRendering; }
  TXRenderPoolEvent PoolCallback(TXPartitionPoolCallback AKind);
  // Whether the passes take the light shader's custom programs: it is on and the driver runs GLSL.
  bool UsesLightShaders() const;
  void RenderShaderPools(TQVRRenderContextInfo& ARci, bool AUseShaders);
  void RenderMeshPools(TQVRRenderContextInfo& ARci);
  void RenderChildShaderPools(TQVRRenderContextInfo& ARci, bool AUseShaders);
  void RenderChildMeshPools(TQVRRenderContextInfo& ARci);
  void RenderImposterPools(TQVRRenderContextInfo& ARci);
  void RenderPoolWithShader(TQVRRenderContextInfo& ARci, TXShaderPoolItem* AShaderPool, bool AUseShaders,
                            TXRenderPoolItem* APool);
  void RenderPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem* APool);
  void RenderImposterPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool);
  void RenderShaderLODPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool);
  void RenderChildShaderLODPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool);
  void RenderLODBatchPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool, bool AChildren);
  void RenderPoolMembers(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool);
  // Decals: depth writes off, the material (with its extra shader textures), clamped wrapping.
  void RenderDecalPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool);
  // The water cells and fields with the water manager's shader; with a reflection of the world
  // (wrmHigh, wrmUltra) the sectors they cover make the water list that the reflection draws.
  void RenderWaterPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool);
  // The sectors of the last water drawing that hold more than one child.
  const std::vector<TXSpaceSector*>& WaterList() const { return FWaterList; }

  TXSpacePartitionRenderMode RenderMode = sprmVisibilityCulling;
  // Written by the render tree before the partition renders.
  TQuadXZ CameraFootprint{}, HorizonFootprint{};
  Single BorderWidth = 0;                      // the horizon's terrain borders; 0 while they are off
  Integer RenderCount = 0;
  TXRenderPoolCollection MeshPoolCollection, ImpPoolCollection, MeshPoolChildren;
  TXRenderShaderLODPoolCollection RSLPoolCollection, RSLPoolChildren;
  std::function<void(TXSpacePartition* ASender, TQVRRenderContextInfo& ARci)> OnAfterRender;
  // The light shader's part in the passes (not owned; nullptr: none).
  TXPartitionShading* Shading = nullptr;
  TXPartitionRenderStats RenderStats;

  // ---- queries (space_partition_queries.cpp); a nil list returns at once, items are added once
  void CollectObjectsInRect(TXObjectList* AList, Single AX1, Single AZ1, Single AX2, Single AZ2);
  void CollectObjectsInRadius(TXObjectList* AList, Single AX, Single AZ, Single ARadius);
  void CollectObjectsAtPoint(TXObjectList* AList, Single AX, Single AZ);
  void CollectObjectsInRadiusFiltered(TXObjectList* AList, const TXRadiusFilter& AFilter, Single AX, Single AZ,
                                      Single ARadius);
  // Space children of the sector under the point whose ground rectangle grown by AMargin holds it;
  // hidden ones stay.
  void CollectObjectsNearPoint(std::vector<TXSpaceChild*>* AList, Single AX, Single AZ, Single AMargin);
  void CollectObjectsForAIRegion(TXObjectList* AList, bool ACollisionOnly, Single AX1, Single AZ1, Single AX2,
                                 Single AZ2, bool AGameObjectsOnly, const TXPlayer* APlayer);
  void CollectObjectsInCircle(TXObjectList* AList, bool ACollisionOnly, Single AX, Single AZ, Single ARadius,
                              bool AGameObjectsOnly, const TXPlayer* APlayer);
  void CollectGroupsInRect(std::vector<TXGroup*>* AList, const TXPlayer* APlayer, Single AX1, Single AZ1, Single AX2,
                           Single AZ2);
  // Groups of the visible game objects inside a dragged quadrilateral.
  void CollectObjectsInBox(const TQuadXZ& AQuad, std::vector<TXGroup*>* AList, const TXPlayer* APlayer);
  bool IsChildInCircle(const TXPlayer* APlayer, const String& ABaseName, Single AX, Single AZ, Single ARadius) const;
  // A visible decal of the material (any with an empty name) whose ground rectangle meets the circle.
  bool IsDecalInCircle(const String& AMaterialName, Single AX, Single AZ, Single ARadius) const;
  void SortByDistance(TXObjectList* AList, const TVector3f& APoint);
  // Visible playable game objects along the segment (boxes or spheres), then filtered by distance.
  void CollectObjectsOnRay(TXObjectList* AList, const TVector3f& AStart, const TVector3f& AEnd);
  // Visible game objects whose bounding spheres (with their children's) reach the segment.
  void RayCastObjects(TXObjectList* AList, const TVector3f& AStart, const TVector3f& AEnd);
  // Of RayCastObjects' finds, the one nearest the start along the segment; nil for none.
  TQVRBaseSceneObject* NearestOnRay(const TVector3f& AStart, const TVector3f& AEnd);

private:
  friend class TXSpaceChild;
  void FreeSectors();
  void NotifyChange(TXSpaceChild* AChild, Integer ANotify, Integer AOldMinX, Integer AOldMinY, Integer AOldMaxX,
                    Integer AOldMaxY);
  void AddSpaceChild(Integer AIndex, TQVRBaseSceneObject* AChild);
  // The space child of AObject, or the end; searched from the end, where appended children stand.
  std::vector<std::unique_ptr<TXSpaceChild>>::const_iterator FindSpaceChild(const TQVRBaseSceneObject* AObject) const;
  // Every child leaves its sectors and is filed again; when the space children no longer match the
  // scene children one to one, they are made again.
  void RebuildChildren();
  void RecreateSpaceChildren();

  Single FWidth = 1, FHeight = 1, FStepX = 1, FStepY = 1;
  Integer FColumns = 0, FRows = 0;
  TXSpacePartitionAxis FDirAxis = spaX, FUpAxis = spaZ;
  Single FMaxSpaceChildHeight = 0;
  std::vector<std::unique_ptr<TXSpaceSector>> FSectors;        // [column * rows + row]
  std::vector<std::unique_ptr<TXSpaceChild>> FSpaceChildren;   // parallel to the scene children
  std::vector<TXGameObject*> FUniqueGOList{nullptr};           // not owned; entry 0 stays nil
  std::vector<Integer> FChangedIds;                            // see NoteChanged
  std::vector<bool> FChangedNoted;                             // by id: in FChangedIds
  void NoteChangedId(Integer AId);
  void HoldUniqId(TXGameObject* AObject, Integer AId);
  bool FInProgress = false;
  Integer FProgressPass = 0;

  // ---- drawing and queries
  TXSpaceSector* SectorDue(Integer AColumn, Integer ARow);
  void VisitSectorChildren(TXSpaceSector* ASector, const TVector3f& ACamera, TXPoolDispatch AKind);
  void BorderVisit(TXSpaceSector* ASector, const TVector3f& ACamera);
  void BeginPass(TQVRRenderContextInfo& ARci);
  void EndPass(TQVRRenderContextInfo& ARci);
  void DrawPool(TXRenderPoolItem& APool, TQVRRenderContextInfo& ARci);
  // The normal order suspends the shadows around the mesh pools; the horizon's does not.
  void DrawPoolOrder(TQVRRenderContextInfo& ARci, bool AHorizon);
  void DrawDepthOrder(TQVRRenderContextInfo& ARci);
  void SuspendShadows(TQVRRenderContextInfo& ARci, bool AWorkaround);
  void ResumeShadows(TQVRRenderContextInfo& ARci);
  void DrawDeferred(std::vector<TXRenderPoolItem*>& ADeferred, TQVRRenderContextInfo& ARci, TXShaderPoolItem* AShaderPool);
  void RenderShaderPoolList(TXShaderPoolCollection& APools, TQVRRenderContextInfo& ARci, bool AUseShaders);
  void EmptyAllPools();
  void ForEachPool(const std::function<void(TXRenderPoolItem&)>& AVisit);
  // A pass begun inside a pass (the water's reflection): the outer pass's pending pools and
  // deferred choices are kept aside and put back afterwards.
  void RenderNestedPass(TQVRRenderContextInfo& ARci);
  void ScratchSectors(Single AX1, Single AZ1, Single AX2, Single AZ2, const std::function<bool(const TXSpaceSector*)>& AFilter);
  void MarchRay(const TVector3f& AStart, const TVector3f& AEnd, const std::function<void(const TXSpaceSector*)>& AVisit) const;
  TXSectorRange FCameraRange;
  TXRenderPoolItem *FDeferred100 = nullptr, *FDeferred200 = nullptr, *FDeferred300 = nullptr;   // not owned
  TXShaderPoolItem* FShaderPool300 = nullptr;  // not owned
  bool FRememberOrder300 = false;
  bool FRendering = false;
  TQVRVisibilityCulling FSavedCulling = vcInherited;
  TQVRObjectsSorting FSavedSorting = osInherited;
  std::vector<TXSpaceChild*> FScratch;         // not owned
  std::vector<TXSpaceSector*> FWaterList;      // not owned
  // The scene buffer's frame in which water was last drawn (-1: none; 0 without a buffer).
  Integer FWaterFrame = -1;
  // The reflection check once the pools are drawn: when water was drawn in this frame.
  void CheckWaterReflection(TQVRRenderContextInfo& ARci);
  TXScriptHandle FHandle;
};
