// group.h - a group: game objects of one player that act as one body. It runs its own copy of the
// player's groups state machine (at most one tick a frame), keeps a delayed state, counts its members
// at collecting and align points while they walk, and holds the formation settings, track positions,
// action stores and nearby objects that scripts keep on it. Scripts reach a group through its packed
// handle (GetHandle). The group's collection (the player's TXGroups) owns it; the group owns its
// machine, commands, collision interface and lists, not its members, which refer back to it.
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "game/players/group_record_hook.h"
#include "game/script_host/handles.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/collection.h"
#include "rtl/destroy_hooks.h"

class TQVRBaseSceneObject;
class TXCmds;
class TXCollisionInterface;
class TXCollisionMask;
class TXDateTimeManager;
class TXGameObject;
class TXGameObjectsGrid;
class TXGroups;
class TXTrackNodeList;
class TAffineVectorList;
class TXPlayer;
class TStream;
class TXRecordReader;
class TXStateMachine;
class TXStateMachineStack;

// The state and formation settings of a group that scenarios capture and restore (their file keys
// add "GR" or "GOG" to these names).
struct TXGroupSettings
{
  TVector4f StateTargetPosition{0, 0, 0, 0};
  Single StateTargetArrowAngle = 0;
  Single MinX = 0, MinY = 0, OffsetX = 0, OffsetY = 0;
  bool RandomOffset = false;
  Single Angle = 0;
  bool PermitWidthReflection = false, PermitHeightReflection = false, MakeCollectingPoints = false;
  bool SmoothPointsEnd = false, SmoothPointsStart = false, UseArrowAngle = false;
  Single StretchFactor = 0;
  Integer GridCols = 0;                        // the member grid's
  bool NeedDefragmentation = false;
  Byte GridFormat = 0;
  Integer MinCols = 0, MaxCols = 0;
  Integer StretchBrushCols = 0;                // the stretch-brush formation
  TVector3f StretchBrushTrgPos{0, 0, 0};
  Single StretchBrushTrgAngle = 0;
  TVector3f StretchBrushHDir{0, 0, 0};
  Integer StretchBrushTag = 0;
};

// A stored track position: x, z, arrow angle (degrees) and columns (read back rounded).
using TXGroupTrackPosition = std::array<Single, 4>;

class TXGroup : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  // Joins ACollection (a TXGroups) and takes the defaults, a copy of its groups machine among them.
  explicit TXGroup(TCollection* ACollection);
  // Cancels the delayed state, unpicks and releases the members, frees what it owns, leaves the
  // collection.
  ~TXGroup() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another group: its name, its members (which leave it), its machine and the settings the
  // record keeps; any other source raises EConvertError.
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override;         // "<index> - <name> - <player name>"
  // Run first when the group goes, while it is whole (the editor's windows let go of it).
  TDestroyHooks OnDestroy;

  TXGroups* Groups() const;
  TXPlayer* GetPlayer() const;
  TXPlayer* Player() const { return GetPlayer(); }
  String GetPlayerName() const;                // empty without a player
  // The script handle: ((group index | 0x8000) << 16) | ((player index & 0xFFFF) | 0x8000); 0 for nil.
  static Cardinal GetHandle(const TXGroup* AGroup);
  Cardinal GetHandle() const { return GetHandle(this); }
  // Index, looked for only when the group no longer stands where it stood when asked last: scripts
  // ask for their group's handle on every state run.
  Integer GroupIndex() const;
  // The engine's own weak link to the group (a registry handle, never handed to scripts).
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassGroup); }

  // ---- members (not owned; a game object belongs to one group at a time)
  // Takes the object out of its group first (also out of this one: it moves to the end).
  void AddGameObject(TXGameObject* AObject);
  void AddGameObjects(const std::vector<TXGameObject*>* AList);   // nil entries are skipped
  void RemoveGameObject(TXGameObject* AObject);
  // The bookkeeping of a leaving member without the command rebuild; nothing for a stranger.
  void RemoveMember(TXGameObject* AObject);
  void ClearGameObjects();
  TXGameObject* GetGameObject(Integer AIndex) const;   // nil outside the list
  Integer GetCountGameObjects() const { return Integer(FGameObjects.size()); }
  Integer IndexOfGameObject(const TXGameObject* AObject) const;
  const std::vector<TXGameObject*>& GameObjects() const { return FGameObjects; }
  // Some member's base name is AName in any case.
  bool GameObjectExists(const String& AName) const;
  // The member nearest to the object (the earlier on a tie); nil for nil or without members.
  TXGameObject* GetNearestGameObject(TQVRBaseSceneObject* AObject) const;
  // Cmds := the union of the members' commands, in member order.
  void RebuildCmds();
  TXCmds* Cmds() const { return FCmds.get(); }

  // ---- the state machine (a copy of the player's groups machine; the group is its owner)
  TXStateMachine* StateMachine() const { return FStateMachine.get(); }
  void SetStateMachine(const TXStateMachine* AMachine);
  // One frame: DeltaTime gathers F * delta * 1000 / Interval; above 1.0 one tick runs and the whole
  // ticks beyond the first are dropped. Nothing while disabled, without clock or machine, or with an
  // Interval below 1.
  void Advance(const TQVRProgressTimes& ATimes);
  void RunStateMachine();
  // Switches without running; an unknown name switches to nothing.
  void SetCurrentState(const String& AName);
  // The state target (a game object's or a group's registry handle, or a packed group handle; 0 for
  // none), its position, then the switch (to no state for a name the machine lacks). A target that
  // names nothing live of those classes is refused: logged, nothing changes. False then.
  bool SetStateTargetAndSwitch(const String& AName, Cardinal ATarget, const TVector3f& APosition);
  // Switch and run (recorded by a recording scenario). An unknown name or an index outside the
  // machine's states switches to no state, and nothing runs.
  void ExecuteState(const String& AName);
  void ExecuteStateByIndex(Integer AIndex);
  // Runs a pending delayed state at once, then schedules the named one after ADelay seconds of game
  // time (at once for a delay of 0 or less); an unknown name ends the call.
  void DelayExecuteState(const String& AName, Single ADelay);
  void CancelDelayExecuteState();
  Single DirectDelayExecuteTime = -1;          // above 0 while a delayed state is pending
  Integer DirectDelayExecuteState = -1;

  Integer Priority = 0;
  Integer Interval = 100;                      // milliseconds a tick
  Double DeltaTime = 0;                        // fraction of a tick carried between frames
  bool Enabled = true;

  // ---- the state target: a game object or a group, by registry handle (weak)
  TXGameObject* StateTargetGameObject() const;
  TXGroup* StateTargetGroup() const;
  Cardinal StateTargetHandle() const { return FStateTargetHandle; }
  void SetStateTargetObject(TXGameObject* AObject);
  void SetStateTargetObject(TXGroup* AGroup);
  void ClearStateTargetObject() { FStateTargetHandle = 0; }
  TQVRCoordinates* StateTargetPosition() const { return FStateTargetPosition.get(); }
  void SetStateTargetPosition(const TQVRCoordinates* AValue);
  void SetStateTargetPosition(const TVector3f& AValue);
  Single StateTargetArrowAngle() const { return FStateTargetArrowAngle; }
  void SetStateTargetArrowAngle(Single AValue) { FStateTargetArrowAngle = AValue; }

  // ---- member callbacks of the track points
  // Before a member's moving flag changes: counts the moving members, and stamps LastMovementTime
  // when the last one stops.
  void MemberMovingChanged(TXGameObject* AMember, bool AMoving);
  void MemberReachedAlignPoint(TXGameObject* AMember, Integer AIndex);
  void MemberReachedCollectingPoint(TXGameObject* AMember, Integer ANumber);
  // A member leaves the group, or its track points are cleared, while it waits at a collecting point.
  void MemberLeftCollecting(TXGameObject* AMember);
  // A script clears a member's track points: it no longer waits at a collecting point.
  void ClearMemberTrackPoint(TXGameObject* AMember) { MemberLeftCollecting(AMember); }
  // CollectingCount := 0, then StateCollectingPointReached runs.
  void CollectingPointReached(Integer ANumber);
  void CancelCollecting();
  // The members nearest to and farthest from the align point (weak; nil when none or freed): the
  // preset walk offers each member's distance after its step.
  TXGameObject* UnitMinAlign() const;
  TXGameObject* UnitMaxAlign() const;
  void OfferAlignDistance(TXGameObject* AMember, Single ADistance);
  // Both at once, with their distances (nil forgets one).
  void SetAlignMembers(TXGameObject* AMin, Single AMinDistance, TXGameObject* AMax, Single AMaxDistance);

  Integer CollectingCount() const { return FCollectingCount; }
  Integer CollectingIndex() const { return FCollectingIndex; }
  void SetCollectingIndex(Integer AValue) { FCollectingIndex = AValue < 1 ? 1 : AValue; }
  Integer AlignCount() const { return FAlignCount; }
  Integer AlignIndex() const { return FAlignIndex; }
  void SetAlignIndex(Integer AValue);          // a change forgets the front and rear members
  Integer MovementGameObjects() const { return FMovementGameObjects; }
  Single LastMovementTime() const { return FLastMovementTime; }
  String StateCollectingPointReached;

  // ---- actions: keyed value stores for scripts (owned)
  TXStateMachineStack* AddAction();
  Integer GetActionsCount() const { return Integer(FActions.size()); }
  TXStateMachineStack* GetActionValueStack(Integer AIndex) const;   // nil outside the list
  void RemoveActionByIndex(Integer AIndex);
  void ClearActions();

  // ---- stored track positions (each change asks the record manager first)
  // The most a group's record reads back: a group with more could not be loaded again.
  static constexpr Integer cMaxTrackPositions = 1 << 20;
  void AddTrackPosition();                     // the stretch target, angle and columns
  // A position as the group's record stores it, without asking.
  void AddStoredTrackPosition(const TXGroupTrackPosition& APosition) { FTrackPositions.push_back(APosition); }
  void ClearTrackPositions();
  void DeleteTrackPosition(Integer AIndex);
  bool GetTrackPosition(Integer AIndex, TVector3f& APoint) const;   // (x, 0, z)
  bool GetTrackAngle(Integer AIndex, Single& AAngle) const;
  bool GetTrackCols(Integer AIndex, Integer& ACols) const;
  Integer GetTrackPositionCount() const { return Integer(FTrackPositions.size()); }

  // ---- nearby objects (the list owned, the objects not)
  // The player's game objects whose ground rectangles meet the rectangle of AWidth along X and
  // AHeight along Z centred at (AX, AZ).
  void FindNearestObjectsInArea(Single AX, Single AZ, Single AWidth, Single AHeight);
  TXGameObject* GetNearestObject(Integer AIndex) const;   // nil outside the list
  Integer GetNearestObjectCount() const { return Integer(FNearestObjects.size()); }
  void ClearNearestObjects() { FNearestObjects.clear(); }

  // ---- stored positions for the record and LAN managers
  void SetPositionAndDirection(const TVector3f& APosition, const TVector3f& ADirection);
  void SetCentralPositionAndDirection(const TVector3f& APosition, const TVector3f& ADirection);
  void ResetLastTimeFastCalcCentralPosition() { LastFastCentreTime = -1; }

  // ---- formation settings
  Single MinX() const { return FMinX; }
  Single MinY() const { return FMinY; }
  Single OffsetX() const { return FOffsetX; }
  Single OffsetY() const { return FOffsetY; }
  bool RandomOffset() const { return FRandomOffset; }
  // Each stores the value and sets FormationChanged when it differs.
  void SetMinX(Single AValue);
  void SetMinY(Single AValue);
  void SetOffsetX(Single AValue);
  void SetOffsetY(Single AValue);
  void SetRandomOffset(bool AValue);
  bool FormationChanged = true;
  bool DesignTime = true;                      // layouts move members at once
  void SetDesignTime(bool AValue) { DesignTime = AValue; }
  TXMovementMode MovementMode = mmDoTrackOnce;
  void SetMovementMode(TXMovementMode AValue) { MovementMode = AValue; }
  Single Angle = 0;                            // degrees; the heading when UseArrowAngle
  void SetAngle(Single AValue) { Angle = AValue; }
  // The scenario's capture of the state and formation settings, and their restore (through the
  // setters).
  TXGroupSettings GetSettings() const;
  void ApplySettings(const TXGroupSettings& ASettings);
  // The members' rows and columns (owned).
  TXGameObjectsGrid* GameObjectsGrid() const { return FGrid.get(); }
  // The record manager lets the group carry the action out now (and records it when it records); True
  // without a players list.
  bool RecordManagerAllows(TXGroupRecordHook AHook, const TVector3f& ATarget = {0, 0, 0}, Integer AIndex = 0);
  // A member's track point moved or changed its mode: the record manager records it when it records
  // (not inside a recordable action of the group, which the action's record covers).
  void RecordMemberTrackPointMove(TXGameObject* AMember);
  // The command the group was last given (its order vectors).
  TVector3f CommandPoint{0, 0, 0};
  TVector3f CommandDirection{0, 0, 1};
  void SetCommand(const TVector3f& APoint, const TVector3f& ADirection)
  {
    CommandPoint = APoint;
    CommandDirection = ADirection;
  }

  // ---- selection and visibility, copied to the members
  bool Picked() const { return FPicked; }
  void SetPicked(bool AValue);
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);
  // A member that the others follow at design time (weak). Set only to nil or a member.
  TXGameObject* Flagman() const;
  void SetFlagman(TXGameObject* AObject);

  TXCollisionInterface* CollisionInterface() const { return FCollisionInterface.get(); }

  // ---- formation layout (group_layout.cpp): rows, rings or wall cells at TargetPosition facing
  // TargetDirection; members move at once at design time and get their last track point at run time.
  // Jittered places draw two numbers each from the player's generator, x first.
  void ApplyFormation();
  // Run time: the rows fitted between the obstacles behind and in front of the target.
  void ApplyFormationExt();
  void SetObjectsDirection(const TVector3f& ADirection);
  TVector3f GetObjectsDirection() const { return ObjectsDirection; }
  void ApplyStretchBrush();
  Integer GetStretchRowCount() const;
  TVector3f GetStretchForward() const;
  TVector3f GetStretchStartPoint(bool AAdditive) const;
  TVector3f GetStartPoint(bool AAdditive);
  TVector3f GetStretchStartDirection(bool AAdditive) const;
  TVector3f GetStartDirection(bool AAdditive) const;
  // Places of ring ARing (1, 2, ...) of the ring layout: Trunc(2 pi k MinY / MinX).
  Integer RingCapacity(Integer ARing) const;
  Single GetCircularRadius() const;
  // Whether this group at APosA facing ADirA and AOther at APosB facing ADirB would overlap.
  bool FootprintsIntersect(const TVector3f& APosA, const TVector3f& APosB, const TVector3f& ADirA,
                           const TVector3f& ADirB, const TXGroup* AOther) const;
  TVector3f GetTargetTopLeftCorner() const;
  TVector3f GetTargetTopRightCorner() const;
  TVector3f GetTargetBottomLeftCorner() const;
  TVector3f GetTargetBottomRightCorner() const;
  static Single GetTargetFootprintDistance(const TXGroup* A, const TXGroup* B);

  // ---- spatial queries (group_queries.cpp). Queries that compare groups refresh both fast
  // centres first; missing groups or entries answer nil, -1, False, 0 or 3.4e38.
  void CalcCentralPosition();
  void CalcCentralDirection();
  void CalcCentralPositionAndDirection();
  // At most once a project time stamp, from no more than four corner members of the grid.
  void CalcCentralPositionFast();
  TVector3f GetFirstRowCenter() const;
  TVector3f GetLastRowCenter() const;
  TVector3f GetFirstColCenter() const;
  TVector3f GetLastColCenter() const;
  TVector3f GetTopLeftCorner() const;
  TVector3f GetTopRightCorner() const;
  TVector3f GetBottomLeftCorner() const;
  TVector3f GetBottomRightCorner() const;
  // The footprint enlarged for the "between" tests, around it in order.
  void GetFootprintCorners(TVector3f& A1, TVector3f& A2, TVector3f& A3, TVector3f& A4) const;
  Single GetAbsoluteHeight() const;
  Single GetAbsoluteWidth() const;
  Single GetRadius() const;
  Single GetFastDistanceToGroup(TXGroup* AOther);
  Single GetDistance(TXGroup* AOther);
  Single GetAngleViaDirection() const;         // heading angles in degrees, 0 to below 360
  Single GetInvertAngleViaDirection() const;
  Single GetAngleViaCentralDirection() const;
  Single GetAngleToGroup(TXGroup* AOther);
  bool GetDirectPathToGroup(TXGroup* AOther);
  bool CheckLineToGroup(TXGroup* AOther, Integer APriority);
  bool GetDirectVisibleGroup(TXGroup* AOther, Integer APriority, Single AHeightOffset);
  bool InFrontOfGroup(TXGroup* AOther);
  TXRelativeQuarter GetRelativeQuarterExt(TXGroup* AOther, Single AFov);
  TXRelativeQuarter GetRelativeQuarterPointExt(Single AX, Single AZ, Single AFov) const;
  // The neighbour lists: once a project time stamp, the groups within AMaxDistance.
  void CalcEnemyGroupData(Single AMaxDistance);
  void CalcFriendGroupData(Single AMaxDistance);
  Integer GetEnemyGroupCount() const { return Integer(FEnemyGroupData.size()); }
  Integer GetFriendGroupCount() const { return Integer(FFriendGroupData.size()); }
  TXGroup* GetEnemyGroupDataGroup(Integer AIndex) const;
  Single GetEnemyGroupDataDist(Integer AIndex) const;
  TXRelativeQuarter GetEnemyGroupDataMyRQ(Integer AIndex) const;
  TXRelativeQuarter GetEnemyGroupDataHisRQ(Integer AIndex) const;
  TXGroup* GetFriendGroupDataGroup(Integer AIndex) const;
  Single GetFriendGroupDataDist(Integer AIndex) const;
  TXRelativeQuarter GetFriendGroupDataMyRQ(Integer AIndex) const;
  TXRelativeQuarter GetFriendGroupDataHisRQ(Integer AIndex) const;
  Single GetMinDistToEnemyGroup() const;
  Single GetMinDistToFriendGroup() const;
  TXGroup* GetNearestEnemyGroup() const;
  TXGroup* GetNearestFriendGroup() const;
  Integer GetEnemyCountInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const;
  Integer GetFriendCountInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const;
  Integer GetNearestEnemyIndexInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const;
  Integer GetNearestFriendIndexInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const;
  Integer GetNearestEnemyIndexInDist(Single AMaxDistance) const;
  Integer GetNearestFriendIndexInDist(Single AMaxDistance) const;
  bool ExistEnemyInDist(Single AMaxDistance) const { return GetNearestEnemyIndexInDist(AMaxDistance) >= 0; }
  bool ExistFriendInDist(Single AMaxDistance) const { return GetNearestFriendIndexInDist(AMaxDistance) >= 0; }
  bool ExistEnemyInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const;
  bool ExistFriendInQuarter(TXRelativeQuarter AQuarter, Single AMaxDistance) const;
  Integer GetNearestEnemyIndexInFront(Single AMaxDistance);
  Integer GetNearestEnemyIndexInMyFront(Single AMaxDistance);
  TXGroup* GetEnemyGroupBetweenGroup(TXGroup* AOther);
  TXGroup* GetFriendGroupBetweenGroup(TXGroup* AOther);
  TXGroup* GetEnemyGroupBetweenGroupLine(TXGroup* AOther);
  TXGroup* GetFriendGroupBetweenGroupLine(TXGroup* AOther);
  TXGroup* GetEnemyGroupBetweenGroupInMyFOV(TXGroup* AOther, Single AFov);
  TXGroup* GetFriendGroupBetweenGroupInMyFOV(TXGroup* AOther, Single AFov);
  TXGroup* GetGroupBetweenPoints(const TVector3f& AStart, const TVector3f& AEnd);
  void ComeToGroupNoTest(TXGroup* AOther, Single ADistance, TVector3f& AOut);
  void ComeToGroup(TXGroup* AOther, Single ADistance, TVector3f& AOut);
  void EvadeFromGroup(TXGroup* AOther, Single ADistance, TVector3f& AOut);
  void TurnPositionToGroup(const TVector3f& ADirection, TVector3f& AOut, Single ASpeed, Single ATime);
  void TurnToGroup(TXGroup* AOther);
  void GetRetreatVector(TVector3f& AOut, Single ARadius, Single ARetreatDistance);

  // ---- line tests and route planning (group_route.cpp), 2 cells per world unit.
  // Plans one route to ATarget and gives every member its track points; see group_route.cpp. A call
  // made while another runs is refused (logged, nothing moves).
  void SetPosition(const TVector3f& ATarget);
  // The same over a route of the track nodes (AList may be nil: then the world's active list).
  void SetPositionTrackNodes(const TVector3f& ATarget, TXTrackNodeList* AList);
  // Whether the straight line is free for the group; a walk that leaves the world answers True.
  bool CheckLine(const TVector3f& AStart, const TVector3f& AEnd, Single AStep) const;
  bool CheckLineWithPriority(const TVector3f& AStart, const TVector3f& AEnd, Single AStep, Integer APriority);
  // Like CheckLine, looking past a blockage: AOut the first free point after it.
  bool TestLine(const TVector3f& AStart, const TVector3f& AEnd, Single AStep, TVector3f& AOut) const;
  // The farthest free point along ADirection within ADistance (AStart when none).
  void WalkLine(const TVector3f& AStart, const TVector3f& ADirection, TVector3f& AOut, Single AStep,
                Single ADistance) const;
  // 0 reached, 1 left the world, 2 blocked; AOut the last point reached.
  Integer TraceLineToTarget(const TVector3f& AStart, const TVector3f& ATarget, TVector3f& AOut) const;
  // For the tools that draw a route: called with 0 once the corridor's cross-sections are sampled and
  // with 1 once they are widened, while the world's lists 7 and 8 hold their +90 and -90 ends.
  std::function<void(Integer AStage)> OnRouteStage;
  // The route's track-node list while SetPositionTrackNodes runs (not owned).
  TAffineVectorList* PrebuiltRoute = nullptr;

  // ---- read-only results of the layout and route (their Parts write them)
  bool FindPath() const { return FFindPath; }
  bool DirectPath() const { return FDirectPath; }
  bool BaseReflect() const { return FBaseReflect; }
  bool FinalReflect() const { return FFinalReflect; }
  bool PosCorrected() const { return FPosCorrected; }
  Integer MinDistIndexToEnemyGroup() const { return FMinDistIndexToEnemyGroup; }
  Integer MinDistIndexToFriendGroup() const { return FMinDistIndexToFriendGroup; }

  // ---- the group record (group_record.cpp): members by custom name, machine, settings, grid,
  // commands, route and collecting state, track positions and actions. Reading raises EReadError with
  // its offset on counts the bytes left cannot hold, unknown versions or a short record.
  void WriteToStream(TStream* AStream) const;
  void ReadFromStream(TStream* AStream);
  // AMembers: the player's objects by upper-case custom name, in player order (made here when nil).
  using TMemberIndex = std::unordered_map<String, std::vector<TXGameObject*>>;
  void ReadRecord(TXRecordReader& AReader, const TMemberIndex* AMembers = nullptr);
  static TMemberIndex MemberIndexOf(const TXPlayer* APlayer);

  String Name;
  Integer TagControl = 0;                      // other groups ignore a group of 8 in their retreat
  Integer StoredValue1 = 0, StoredValue2 = 0;
  TVector3f CentralPosition{0, 0, 0};
  TVector3f CentralDirection{0, 0, 0};
  bool NearestPoint = false;
  TVector3f TargetPosition{0, 0, 0};
  TVector3f TargetDirection{0, 0, 1};
  TVector3f ObjectsDirection{0, 0, 1};
  bool DirectPathColPointCancel = false;
  bool Circular = false;
  bool CircularBuilded = false;
  bool PermitWidthReflection = true, PermitHeightReflection = true;
  bool MakeCollectingPoints = true;
  bool SmoothPointsStart = true, SmoothPointsEnd = true;
  bool UseArrowAngle = true;
  Single StretchFactor = 0.8f;
  Single CollectingPointsMinAngle = 0;
  Integer Tag = 0;
  Single TagFloat = 0;
  String TagString;
  Integer StretchBrushCols = 0;
  TVector3f StretchBrushTrgPos{0, 0, 0};
  Single StretchBrushTrgAngle = 0;
  TVector3f StretchBrushHDir{0, 0, 0};
  bool StretchBrushAdditive = false;
  Integer StretchBrushTag = 0;
  // Time stamps of the last computations; -1 before the first (game time 0 is a time like any other).
  Double LastFastCentreTime = -1;
  Double EnemyGroupDataTime = -1, FriendGroupDataTime = -1;
  Single RQFOV = 45;
  bool AdditingMode = false;
  bool CCDirToPos = true;
  bool PositionChanged = true;
  Integer ArmyIndex = -1;
  Integer StretchMatIndex = -1;
  Single IntersectionKoef = 0.8f;
  bool ExtPointsBuild = true;
  Single ExtPointsMinDist = 0.025f;
  Single ExtPointsMaxDist = 0;
  Single ExtPointsAngle = 1.5707963267948966f;
  bool EnabledAlignToFlagman = false;          // members adapt their pace to the flagman's
  Integer BVRayCastIntersected = 0;            // sum of the members' ray-cast values
  bool StretchWallMode = false;
  bool StretchBrushTrackMode = false;          // a stroke laid the group out along a track
  std::vector<TXGameObject*> OrderedMembers;   // working copy of the ring layout (not owned)

private:
  // Runs a switched state, recorded by the player's scenario while it records.
  void RunSwitchedState();
  TXDateTimeManager* GetDateTimeManager() const;
  Double ProjectTime() const;

  std::vector<TXGameObject*> FGameObjects;     // not owned
  mutable Integer FIndexHint = 0;
  std::unique_ptr<TXStateMachine> FStateMachine;
  std::unique_ptr<TQVRCoordinates> FStateTargetPosition;
  std::unique_ptr<TXCmds> FCmds;
  std::unique_ptr<TXCollisionMask> FCollisionMask;
  std::unique_ptr<TXCollisionInterface> FCollisionInterface;
  std::unique_ptr<TXGameObjectsGrid> FGrid;
  struct TNeighbourEntry
  {
    Cardinal Group = 0;                        // registry handle (weak)
    Single Distance = 0;
    TXRelativeQuarter MyRQ = rqBack, HisRQ = rqBack;
  };
  std::vector<TNeighbourEntry> FEnemyGroupData, FFriendGroupData;
  bool FInSetPosition = false;
  // The recordable actions running now, innermost first: an action inside one whose hook was asked
  // (a move's formation, a stretch brush's grid) is part of it, recorded with it, and not asked again.
  struct TActionScope
  {
    TActionScope(TXGroup* AGroup, TXGroupRecordHook AHook) : Group(AGroup), Outer(AGroup->FActionScope), Hook(AHook)
    {
      Group->FActionScope = this;
    }
    ~TActionScope() { Group->FActionScope = Outer; }
    TActionScope(const TActionScope&) = delete;
    TActionScope& operator=(const TActionScope&) = delete;
    TXGroup* Group;
    TActionScope* Outer;
    TXGroupRecordHook Hook;                    // the action's own hook: asking it makes the rest nested
    bool Asked = false;
  };
  TActionScope* FActionScope = nullptr;
  // Layout steps (group_layout.cpp).
  TVector3f Jitter(const TVector3f& APlace);
  void PlaceMember(TXGameObject* AMember, const TVector3f& APlace, bool AAppend);
  bool RingFits();
  void LayoutRings(bool AAppend);
  void FinishLayout();
  // Query steps (group_queries.cpp).
  void CalcNeighbourData(bool AEnemies, Single AMaxDistance);
  Integer NearestIndex(const std::vector<TNeighbourEntry>& AData, Single AMaxDistance, Integer AQuarter) const;
  TXGroup* EntryGroup(const std::vector<TNeighbourEntry>& AData, Integer AIndex) const;
  TXGroup* BetweenGroup(const std::vector<TNeighbourEntry>& AData, TXGroup* AOther);
  TXGroup* BetweenGroupLine(const std::vector<TNeighbourEntry>& AData, const TVector3f& AStart, const TVector3f& AEnd);
  TXGroup* BetweenGroupInFOV(const std::vector<TNeighbourEntry>& AData, TXGroup* AOther, Single AFov);
  // Route steps (group_route.cpp).
  bool CellPassable(const TVector3f& APoint) const;
  void PlanRoute(const TVector3f& ATarget);
  // The game object the vertical line from 50 above to 10 below the point hits, through the project.
  bool PickVertical(const TVector3f& APoint, TXGameObject*& AObject) const;
  // Members whose way to their current point is blocked or leaves the world take a route over the
  // active track nodes in front of their points (only while a member's ray casts hit something).
  void RouteBlockedMembers();
  std::vector<TXGameObject*> FNearestObjects;  // not owned
  std::vector<TXGroupTrackPosition> FTrackPositions;
  std::vector<std::unique_ptr<TXStateMachineStack>> FActions;
  Cardinal FStateTargetHandle = 0;
  Single FStateTargetArrowAngle = 0;
  Single FMinX = 0.5f, FMinY = 0.5f, FOffsetX = 0.1f, FOffsetY = 0.1f;
  bool FRandomOffset = true;
  bool FPicked = false;
  bool FVisible = true;
  bool FFindPath = false, FDirectPath = false, FBaseReflect = false, FFinalReflect = false, FPosCorrected = false;
  Integer FCollectingCount = 0, FCollectingIndex = 0, FAlignCount = 0, FAlignIndex = 0;
  Integer FMovementGameObjects = 0;
  Single FLastMovementTime = 0;
  Integer FMinDistIndexToEnemyGroup = 0, FMinDistIndexToFriendGroup = 0;
  Cardinal FFlagman = 0;                       // registry handles (weak)
  Cardinal FUnitMinAlign = 0, FUnitMaxAlign = 0;
  Single FMinAlign = 0, FMaxAlign = 0;
  TXScriptHandle FHandle;
  friend class TXGroups;
  bool FDoomed = false;                        // deleted during a step; freed at its end
};
