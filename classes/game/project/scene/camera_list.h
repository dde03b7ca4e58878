// camera_list.h - the game camera and the list of named camera views (camera infos) it can be sent
// to, at once or by a smoothed move; the list's binary and property-tree forms, and the camera's map
// block. The camera is a child of the cameras' dummy cube, which is its target: its Position is the
// eye's offset from the target point. The list owns its infos, not the camera (the dummy does) nor
// the project. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/camera.h"
#include "rtl/destroy_hooks.h"

class TQVRDummyCube;
class TQVRParserStruct;
class TStream;
class TXCameraList;
class TXPlayer;
class TXProject;

enum TXMovingStyle : Byte { movConstantSpeed, movConstantTime };

// Members of the elastic mode set, by bit number.
enum TXElasticMode : Byte {
  emMoveAcceleration, emMoveDeceleration, emMovement, emRotation, emDistance,
  emTargetRaycast, emCameraRaycast, emCameraRestrict, emTargetObjRotate, emVRotation
};
using TXElasticModes = Word;
constexpr TXElasticModes ElasticBit(TXElasticMode AMode) { return static_cast<TXElasticModes>(1u << AMode); }

// The angle in [0, 2 pi) of the point (AC, AS) of the unit circle; within 1e-6 of an axis the
// axis's own angle.
Single FullTurnAngle(Single AS, Single AC);

// The hooks of a record that is copied by value: a copy starts without hooks and an assignment
// keeps the target's, so they stay with the one record they were added to.
struct TXRecordDestroyHooks : TDestroyHooks
{
  TXRecordDestroyHooks() = default;
  TXRecordDestroyHooks(const TXRecordDestroyHooks&) : TDestroyHooks() {}
  TXRecordDestroyHooks& operator=(const TXRecordDestroyHooks&) { return *this; }
};

// The name of a camera info: at most 20 characters, compared without regard to case.
using TCamString = String;

// A named view of the camera.
struct TXCameraInfo
{
  TCamString Name;
  Single TargetX = 0, TargetY = 0, TargetZ = 0;
  Single PosX = 0, PosY = 12, PosZ = 6;
  Single DirX = 0, DirY = 0, DirZ = -1;
  Single UpX = 0, UpY = 1, UpZ = 0;
  Single FocalLength = 50;
  Single DepthOfView = 50;
  Single MoveSpeedToMark = 1;
  Single TurnSpeedToMark = 0.1f;
  TXRelativeQuarter RelativeMarkQuarter = rqBack;
  bool MoveToMarkObject = false, TurnToMarkObject = false, Tracking = false;
  Single TrackingDistance = 1;
  Single TrackingOffsetX = 0, TrackingOffsetY = 1, TrackingOffsetZ = 0;
  String MarkCustomName, MarkPlayerName;
  bool AutoRayCast = false;
  // Run when the list frees the record (the editor's camera info window lets go of it).
  TXRecordDestroyHooks OnDestroy;
};

// The bounds and the height profile of the elastic camera; 36 bytes in files.
struct TXCameraRestrictInfo
{
  Single LeftX = -0.5f, RightX = 0.5f, ForwardY = -0.5f, BackwardY = 0.5f;
  Single HeightTargetMin = 0.1f;
  Single SphereHeight = 10, SphereHeightMin = 0.5f;
  Single SphereLength = 10, SphereLengthMin = 1;
};

// The speeds and step times of the elastic camera; 56 bytes in files.
struct TXCameraElasticInfo
{
  Single HeightVelocityFactor = 0.1f, MoveVelocity = 8, RotationVelocity = 0.2f;
  Single TargetOffset = -0.2f, CameraOffset = 2;
  Integer IntervalTime = 500;
  Single StepTimeMove = 0.05f, StepTimeMoveDirection = 0.05f, StepTimeMoveAccel = 0.05f, StepTimeMoveDecel = 0.05f;
  Single StepTimeRotation = 0.05f, StepTimeTargetRaycast = 0.05f, StepTimeCameraRaycast = 0.05f;
  Single StepTimeCameraDistance = 0.05f;
};

// The pitch limits and target distances of the free-rotation camera.
struct TXCameraFreeRotationInfo
{
  Single MinHeightMinAngle = -20, MinHeightMaxAngle = 80, MaxHeightMinAngle = -60, MaxHeightMaxAngle = 40;
  Single AngleLerpPower = 0.3f, MinDistToTargetObject = 4, MaxDistToTargetObject = 15, MaxHeightLerpFactor = 0.1f;
};

// The ground (terrain or water) height at world (AX, AZ); the project sets it.
using TXCameraGroundEvent = std::function<Single(Single AX, Single AZ)>;

class TXCamera : public TQVRCamera
{
public:
  explicit TXCamera(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The frame step: the inherited one, then the running move.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // The inherited handling, then the view basis.
  bool HandleCoordinateChange(TQVRCoordinates* ACoordinates) override;
  // A destroyed mark object is forgotten.
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  // The view basis, rebuilt on every change of the camera's coordinates: unit vectors from the eye
  // toward the target, to its right, up and left, and the horizontal left (PitchAxis) and forward.
  TVector3f ViewForward{0, 0, 1}, ViewRight{1, 0, 0}, ViewUp{0, 1, 0}, ViewLeft{-1, 0, 0};
  TVector3f PitchAxis{-1, 0, 0}, HorizontalForward{0, 0, 1};
  void RebuildViewBasis();

  // The settings file of the elastic camera: the restriction, elastic and free-rotation structs and
  // the lens and fog values. A missing file changes nothing and answers false; a missing struct
  // leaves its fields, a missing key takes its default.
  bool LoadPropertiesFromFile(const String& AFileName);
  bool SavePropertiesToFile(const String& AFileName);
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct);

  TXCameraList* CameraList() const { return FCameraList; }
  void SetCameraList(TXCameraList* AValue) { FCameraList = AValue; }
  // The controlled player, set by the game manager (not owned).
  TXPlayer* Player() const { return FPlayer; }
  void SetPlayer(TXPlayer* AValue) { FPlayer = AValue; }
  Integer MapW() const;
  Integer MapH() const;
  TXCameraGroundEvent OnGroundHeight;
  // The ground height under world (AX, AZ); 0 without a ground.
  Single GroundHeight(Single AX, Single AZ) const { return OnGroundHeight ? OnGroundHeight(AX, AZ) : 0.f; }
  // Eye height above the ground under it.
  Single CurrentTrnHeight();

  // ---- reset ----
  void ResetView();
  void StopMoving();

  // ---- target (map X and Y are world X and Z; TargetZ is the height) ----
  Single TargetX() const;
  Single TargetY() const;
  Single TargetZ() const;
  void SetTargetX(Single AValue);            // ignored while a mark mode or a move to target runs
  void SetTargetY(Single AValue);
  void SetTargetZ(Single AValue);
  void SetRayCastTargetX(Single AValue);     // sets, then grounds the target
  void SetRayCastTargetY(Single AValue);
  void GroundTarget();
  Single PositionY() const { return Position()->Y(); }
  void SetPositionY(Single AValue);

  // ---- moves ----
  bool MoveToPosition() const { return FMoveToPosition; }
  // Starts (from the current view to MoveEndOffset/MoveEndTarget, set first) or ends the move.
  void SetMoveToPosition(bool AValue);
  bool MoveToTarget() const { return FMoveToTarget; }
  // Starts or ends the move of the target to (MoveToTargetX, MoveToTargetY).
  void SetMoveToTarget(bool AValue);
  TXMovingStyle MoveToTargetStyle() const { return FMoveToTargetStyle; }
  void SetMoveToTargetStyle(TXMovingStyle AValue) { FMoveToTargetStyle = AValue; }
  // World units per second of a movConstantSpeed move.
  Single MoveToTargetSpeed() const { return FMoveToTargetSpeed; }
  void SetMoveToTargetSpeed(Single AValue) { FMoveToTargetSpeed = AValue; }
  Single MoveToTargetX = 0, MoveToTargetY = 0;
  Single MoveToStartX = 0, MoveToStartY = 0;
  Single MoveToTargetTime = 0;
  Single MovePositionTime = 0;
  bool RotateToTargetDir = false;
  TVector3f TargetDirection{1, 0, 0};
  TVector3f MoveStartOffset{}, MoveStartTarget{}, MoveEndOffset{}, MoveEndTarget{};
  TVector3f EyeOffset{0, 12, 6}, TargetPoint{};
  bool ModeDriven = true;

  // ---- mark object (the modes are kept; mark objects are found by the game layer) ----
  bool MoveToMarkObject() const { return FMoveToMarkObject; }
  void SetMoveToMarkObject(bool AValue);
  bool TurnToMarkObject() const { return FTurnToMarkObject; }
  void SetTurnToMarkObject(bool AValue);
  bool Tracking() const { return FTracking; }
  void SetTracking(bool AValue);
  Single MoveSpeedToMark = 1, TurnSpeedToMark = 0.1f;
  TXRelativeQuarter RelativeMarkQuarter = rqBack;
  Single TrackingDistance = 1;
  TVector3f TrackingOffset{0, 1, 0};
  String MarkCustomName, MarkPlayerName;
  bool AutoRayCast = false;
  // The mark object (not owned; watched for its destruction). The getter finds it by the two names
  // when the reference is empty and both names are set.
  TQVRBaseSceneObject* MarkObject();
  // Stores the object and takes its names (OnMarkNames), else clears them.
  void SetMarkObject(TQVRBaseSceneObject* AObject);
  void FindMarkObject(const String& APlayerName, const String& ACustomName);
  // What the game layer answers about marks: the game object of a player's custom name; the player
  // and custom names of an object; a game object's turned virtual direction (false for any other
  // object, which then leaves the camera as it is).
  std::function<TQVRBaseSceneObject*(const String& APlayerName, const String& ACustomName)> OnFindMarkObject;
  std::function<void(TQVRBaseSceneObject* AObject, String& APlayerName, String& ACustomName)> OnMarkNames;
  std::function<bool(TQVRBaseSceneObject* AObject, TVector3f& ADirection)> OnMarkDirection;
  // ---- elastic target object (not owned; watched for its destruction) ----
  TQVRBaseSceneObject* ElasticTargetObject() const { return FElasticTargetObject; }
  // Nothing for the current one. While Bounded an object that OnRefuseElasticTarget refuses (one of
  // an enemy of the player) is not taken. Taking one ends both moves; letting one go while Bounded
  // brings a target outside the restriction polygon back by a correcting move.
  void SetElasticTargetObject(TQVRBaseSceneObject* AObject);
  std::function<bool(TQVRBaseSceneObject* AObject)> OnRefuseElasticTarget;
  // Whether the object may still be followed (playable, or a target object); without an answer any.
  std::function<bool(TQVRBaseSceneObject* AObject)> OnElasticTargetFollowable;
  // The target glides toward the followed object (its height kept in elastic mode); an object that
  // may no longer be followed is let go.
  // The elastic target object, let go (nullptr) once it may no longer be followed.
  TQVRBaseSceneObject* FollowableElasticTarget();
  void FollowElasticTarget(Single ADelta);
  // The mark modes' step: the target walks to the mark, Tracking keeps the eye behind it, the turn
  // modes swing the eye round to the mark's direction.
  void ProgressMarkObject(Single ADelta);

  // ---- camera infos and the map block ----
  bool LoadFromCameraInfo(const TXCameraInfo* AInfo);
  bool SaveToCameraInfo(TXCameraInfo* AInfo);
  void WriteToStream(TStream* AStream);
  void ReadFromStream(TStream* AStream);
  TCamString CameraName;

  // ---- elastic state ----
  TXElasticModes ElasticModes = ElasticBit(emTargetRaycast) | ElasticBit(emCameraRaycast) | ElasticBit(emCameraRestrict);
  bool HasElastic(TXElasticMode AMode) const { return (ElasticModes & ElasticBit(AMode)) != 0; }
  void IncludeElastic(TXElasticMode AMode) { ElasticModes |= ElasticBit(AMode); }
  void ExcludeElastic(TXElasticMode AMode) { ElasticModes &= static_cast<TXElasticModes>(~ElasticBit(AMode)); }
  TXCameraRestrictInfo Restrict;
  TXCameraElasticInfo Elastic;
  TXCameraFreeRotationInfo FreeRotation;
  const TXCameraRestrictInfo& RestrictInfo() const { return Restrict; }
  // Copies the record; the distance and the target height are kept within its limits.
  void SetRestrictInfo(const TXCameraRestrictInfo& AInfo);
  // The restriction bounds of a map of AWidth x AHeight cells: one cell inside its edges; the
  // heights stay.
  void RestrictToMap(Integer AWidth, Integer AHeight);
  Single HeightTarget() const { return FHeightTarget; }
  void SetHeightTarget(Single AValue);         // raised to HeightTargetMin
  Single ElasticCameraDist() const { return FElasticCameraDist; }
  // The zoom: clamped into SphereLengthMin..SphereLength; the distance step eases the eye to it.
  void SetElasticCameraDist(Single AValue);
  // The eye height of the profile at horizontal distance ADistance from the target.
  Single GetElasticHeight(Single ADistance) const;
  bool AllowElasticMode() const { return FAllowElasticMode; }
  // Switching on re-derives the distance from the camera.
  void SetAllowElasticMode(bool AValue);
  void ResyncElastic();
  // Starts (accelerating) or stops (decelerating) the elastic move along the wanted direction.
  void SetElasticMoveMode(bool AValue);
  bool ElasticMoveMode() const { return FAllowElasticMode && HasElastic(emMovement); }
  void SetElasticRotateMode(bool AValue);
  bool ElasticRotateMode() const { return FAllowElasticMode && HasElastic(emRotation); }
  // The free camera's pitching (VRotateFactor).
  void SetElasticVRotateMode(bool AValue) { AValue ? IncludeElastic(emVRotation) : ExcludeElastic(emVRotation); }
  // Ignored for a vector shorter than 1e-3.
  void SetElasticMoveDirection(const TVector3f& AValue);
  const TVector3f& MoveDirection() const { return FMoveDirection; }
  Single MoveSpeed() const { return FMoveSpeed; }
  Single RotateFactor = 0, VRotateFactor = 0, MoveFactor = 1;
  TVector3f WantedMoveDirection{1, 0, 0};
  TVector3f WantedEyeOffset{1, 1, 1};
  Single CurrentTargetOffset = 0, CurrentCameraOffset = 0;
  // The elastic step: movement, rotation, distance, bounds, ground following and the bounded
  // polygon; without AInput only what keeps the camera in place.
  void ProgressElastic(bool AInput, Single ADelta);
  // Turns the eye around the target by ADegrees about the camera's Up, keeping its pitch; ignored
  // while a move or a mark mode runs.
  void TurnAroundTarget(Single ADegrees);
  // The angle (0..pi) between the eye's horizontal offset and the X axis, and that offset's length.
  Single GetElasticTargetAngle() const;
  Single GetElasticTargetDistance() const;
  // The eye offset the elastic target following turns to, by angle or by distance.
  void SetElasticTargetAngle(Single AAngle);
  void SetElasticTargetDistance(Single ADistance);
  bool Bounded = true;
  // Also forgets the nearest group.
  void SetBounded(bool AValue) { Bounded = AValue; NearestGroupIndex = -1; }

  // ---- free rotation: the eye flies between the ground and a ceiling and looks at the target 0.1
  // ahead of itself; the target's height is the flying height ----
  bool FreeRotationMode() const { return FFreeRotationMode; }
  // With the elastic mode on, switching on brings the view into that form and derives the ceiling,
  // the height factor, the pitch and its limits from it.
  void SetFreeRotationMode(bool AValue);
  // Re-derives nothing but ends the re-sync request of the moves and mark modes.
  void ResyncFreeRotation();
  // The free-rotation step: movement, turn and pitch, the eased ceiling, the flying height, the pitch
  // limits of the height, the followed object, bounds and the polygon.
  void ProgressElasticFree(bool AInput, Single ADelta);
  // Turns (about Up) and pitches the view by degrees, around the followed object's pivot when there
  // is one; the pitch stays within its limits.
  void RotateFree(Single ATurn, Single APitch);
  // The target keeps the followed object TargetObjectDistance ahead of the eye.
  void FollowElasticTargetFree(Single AFactor);
  // The pitch limits of the height factor.
  void UpdatePitchLimits();
  // The view's pitch in degrees for an eye offset (looking down is negative).
  static Single CalcPitchAngle(const TVector3f& AOffset);
  // Brings PitchAngle into MinAngle..MaxAngle, turning the offset with it.
  void ClampPitch(TVector3f& AOffset);
  // The height of a target within the ground's floor .. the eased ceiling, 0..1.
  Single CalcHeightFactor(const TVector3f& APoint) const;
  // The same eye, looking the same way, at a target 0.1 ahead of it.
  static void ToFreeRotationForm(TVector3f& ATarget, TVector3f& AOffset);
  Single HeightFactor = 0, PitchAngle = 0, MinAngle = -20, MaxAngle = 80;   // degrees
  Single MaxHeight = 10;                       // the ceiling; DTimeMaxHeight eases toward it
  Single AbsoluteElasticHeight = 0;            // the flying height the zoom eases to
  Single TargetObjectDistance = -1;            // of the followed object ahead of the eye; -1 unset

  // ---- camera infos in either mode's form (target and position) ----
  // Within the bounds, the target and the eye on their height profile over the ground and objects.
  bool NormalizeInfoToElastic(TXCameraInfo* AInfo) const;
  // The free-rotation form within the bounds, the target above its least height.
  bool NormalizeInfoToFreeRotation(TXCameraInfo* AInfo) const;

  // The highest top of the objects that answer rays under world (AX, AZ): the game layer casts
  // downward rays at their actors (OnObjectsTop, which the project sets); false without one.
  std::function<bool(Single AX, Single AZ, Single& ATop)> OnObjectsTop;
  bool RayCastObjectsTop(Single AX, Single AZ, Single& ATop) const { return OnObjectsTop && OnObjectsTop(AX, AZ, ATop); }

  // ---- the bounded polygon (X-Z points, Y 0) ----
  const std::vector<TVector3f>& RestrictPolygon() const { return FRestrictPolygon; }
  Single DistToGroups = 35, ShiftEpsilon = 0.0001f, StepForward = 3;
  // The hull of the group centres (gift-wrapped in X-Z) pushed out by DistToGroups.
  void RebuildRestrictPolygon(const std::vector<TVector3f>& AGroupCentres);
  // The polygon around the centres of the controlled player's and its friends' groups, which the
  // game layer answers (OnGroupCentres; none without an answer). While Bounded the frame rebuilds it
  // every Interval milliseconds of game time (DeltaTime counts them, scaled by OnIntervalFactor,
  // the game clock's speed; 1 without an answer).
  void RebuildGroupsHull() { RebuildRestrictPolygon(OnGroupCentres ? OnGroupCentres() : std::vector<TVector3f>()); }
  std::function<std::vector<TVector3f>()> OnGroupCentres;
  std::function<Single()> OnIntervalFactor;
  Single Interval = 2500, DeltaTime = 0;
  // APoint itself when inside (or without a polygon), else the nearest edge point, ShiftEpsilon inside.
  TVector3f NearestPointInRestrictPolygon(const TVector3f& APoint) const;
  // Keeps ATo inside along the segment from AFrom; from outside, ATo becomes the point of the edge
  // nearest to the segment.
  void ClipToRestrictPolygon(const TVector3f& AFrom, TVector3f& ATo) const;
  bool ScenarioMode = false;
  bool EnableProgress = true;
  Single DTimeMaxHeight = 10;
  Integer NearestGroupIndex = -1;

  // ---- lens, depth of field and fog ----
  bool DynamicFocalLength = false;
  Single MinFocalLength = 45, MaxFocalLength = 50, FocalLengthPower = 0.5f;
  Single StartFocalLength = 45, EndFocalLength = 50;
  bool DynamicDOF = false;
  Single PowerDOF = 0.5f;
  Single LengthDOF = 128, MinLengthDOF = 128, MaxLengthDOF = 128;
  Single NearDOF = 256, MinNearDOF = 256, MaxNearDOF = 256, FarDOF = 256, MinFarDOF = 256, MaxFarDOF = 256;
  bool DynFogDepth = false;
  Single DynFogDistance = 0, DynFogStart = 1, DynFogEnd = 1, DynFogDensity = 1, DynFogPower = 0.5f, DynFogOffset = 0;
  // The lens and depth-of-field figures for the camera's height (dynamic values) or the running move.
  void UpdateLens();
  // The fog of the environment: the greatest fog distance the map allows, the blend factor toward
  // the camera's fog values and the fog distance. AShadowLines (two lines from the shadow frustum,
  // start and end each) take part when given.
  struct TDynamicFog { Single MaxDistance = 0, Factor = 0, FogDistance = 0; };
  TDynamicFog CalcDynamicFog(const TVector3f (*AShadowLines)[2] = nullptr);

private:
  void ProgressMoveToPosition(Single ADelta);
  void ProgressMoveToTarget(Single ADelta);
  // The start and end lens values of a move between two views.
  void PrepareLensForMove(const TVector3f& AFromTarget, const TVector3f& AToTarget, const TVector3f& AFromOffset,
                          const TVector3f& AToOffset);
  void InterpolateLensForMove(const TVector3f& AFrom, const TVector3f& ATo);
  // UpdateLens for a frame in which these moves ran (they may have ended in it).
  void UpdateLensFor(bool APositionMove, bool ATargetMove);
  // The height factor 0..1 of a view: the eye (or in free rotation the target) within its range;
  // the free camera's range ends at the eased ceiling (AEasedCeiling) or at the sphere's length.
  Single LensFactor(const TVector3f& ATarget, const TVector3f& AOffset, bool& AEmptyRange,
                    bool AEasedCeiling = false) const;
  TVector3f TargetPosition() const;
  bool MarkModeOn() const { return FMoveToMarkObject || FTurnToMarkObject || FTracking; }
  void KeepAboveGround(bool ACameraTest, bool ATargetTest, const TVector3f& AStartTarget, const TVector3f& AStartEye);
  Single SmoothingSeconds() const;

  // The fields of a settings struct in its keys' order (0 restriction, 1 elastic, 2 free rotation,
  // 3 top level); nullptr for the elastic IntervalTime, an Integer.
  std::vector<Single*> SettingFields(int AGroup);

  TXCameraList* FCameraList = nullptr;         // not owned
  TXPlayer* FPlayer = nullptr;                 // not owned
  bool FMoveToPosition = false;
  bool FMoveToTarget = false;
  TXMovingStyle FMoveToTargetStyle = movConstantTime;
  Single FMoveToTargetSpeed = 1;
  void DropMarkReference();
  // Lets the elastic target object go without the setter's moves.
  void DropElasticTarget();
  // A target outside the restriction polygon: moved onto it (AMoved) or brought back by a move.
  void CorrectIntoRestrictPolygon(bool AMoved);
  TQVRBaseSceneObject* FElasticTargetObject = nullptr;   // not owned
  TQVRBaseSceneObject* FMarkObject = nullptr;   // not owned
  bool FMoveToMarkObject = false, FTurnToMarkObject = false, FTracking = false;
  Single FHeightTarget = 0;
  Single FElasticCameraDist = 0;
  Single FStartLengthDOF = -1, FEndLengthDOF = -1, FStartNearDOF = -1, FEndNearDOF = -1;
  Single FStartFarDOF = -1, FEndFarDOF = -1;
  // The step timers' accumulators, one per step time.
  Double FMoveAccumulator = 0, FDirectionAccumulator = 0, FAccelAccumulator = 0, FDecelAccumulator = 0;
  Double FRotationAccumulator = 0, FTargetRayAccumulator = 0, FCameraRayAccumulator = 0, FDistanceAccumulator = 0;
  bool FAllowElasticMode = false;
  TVector3f FMoveDirection{1, 0, 0};
  Single FMoveSpeed = 0;
  std::vector<TVector3f> FRestrictPolygon;
  bool PolygonContains(const TVector3f& APoint) const;
  // 1 for a polygon wound counter-clockwise in X-Z, -1 for clockwise.
  Single PolygonWinding() const;
  void ExpandRestrictPolygon(const std::vector<TVector3f>& AHull);
  // A frame's delta in the elastic steps' time: fractions of IntervalTime.
  Single ElasticDt(Single ADelta) const
  {
    return Elastic.IntervalTime > 0 ? ADelta * 1000 / static_cast<Single>(Elastic.IntervalTime) : 0.f;
  }
  // The direction, speed and (with AMoveTarget) the target's step of the elastic move.
  void StepElasticMovement(Single ADt, bool AMoveTarget);
  // The free camera's floor: the ground under the target (the followed object's height) with the
  // target ray test, else 0.
  Single FreeFloor() const;
  // How far an eye at AEye must rise to be 1 above the objects' top under it; 0 when it is.
  Single ObjectClearance(const TVector3f& AEye) const;
  bool FFreeRotationMode = false;
};

class TXCameraList
{
public:
  // Makes the game camera under ACameras (the scene's dummy cube of cameras), which becomes its target.
  explicit TXCameraList(TQVRDummyCube* ACameras);
  ~TXCameraList();
  TXCameraList(const TXCameraList&) = delete;
  TXCameraList& operator=(const TXCameraList&) = delete;

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  TXCamera* Camera() const { return FCamera; }
  TXCamera* MainCamera() const { return FCamera; }
  // The camera the viewer looks through.
  TXCamera* CurrentCamera() const { return FCamera; }
  TQVRDummyCube* Cameras() const { return FCameras; }

  Integer MapW = 1, MapH = 1;
  bool SmoothingChange = true;
  Single SmoothingTime = 3000;                 // milliseconds
  const TXCameraInfo& CurrentInfo() const { return FCurrentInfo; }

  // The defaults (the name kept); false for nullptr.
  static bool InitInfo(TXCameraInfo* AInfo);
  // Every field but the name; false when either is nullptr.
  static bool CopyInfoKeepName(const TXCameraInfo* AFrom, TXCameraInfo* ATo);
  // Forgets the views, resets the camera and the map size.
  void Reset();
  void ClearInfos();
  int Count() const { return static_cast<int>(FInfos.size()); }
  int IndexOfName(const String& AName) const;        // ASCII case ignored; -1 when absent
  int AddInfo(const String& AName);                  // -1 when the name is taken
  bool DeleteInfo(int AIndex);
  bool DeleteInfoByName(const String& AName);
  // The record, or CurrentInfo when there is none (the pointer stays valid until the list changes).
  TXCameraInfo* GetInfo(int AIndex);
  TXCameraInfo* GetInfoByName(const String& AName);
  bool AssignInfoByName(const String& AName, const TXCameraInfo* AInfo);
  // Sends the camera to the view: at once, or with SmoothingChange by a move of SmoothingTime.
  bool ApplyInfo(const TXCameraInfo* AInfo);
  bool ApplyInfoByName(const String& AName);

  // The binary form: the count, the records, SmoothingChange and SmoothingTime. Reading raises
  // EReadError for a truncated stream or a negative count, leaving the list as it was.
  void WriteToStream(TStream* AStream) const;
  void ReadFromStream(TStream* AStream, bool AClear);
  // The property-tree form under AStruct's "Cameras".
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  void LoadFromParserStruct(const TQVRParserStruct* AStruct, bool AClear);
  void SaveToTextFile(const String& AFileName) const;
  void LoadFromTextFile(const String& AFileName, bool AClear);

private:
  // Applies the first record with SmoothingChange off, or the defaults without records.
  void ApplyAfterRead(bool ASmoothing);

  TXProject* FProject = nullptr;               // not owned
  TQVRDummyCube* FCameras;                     // not owned
  TXCamera* FCamera;                           // owned by the cameras' dummy cube
  std::vector<std::unique_ptr<TXCameraInfo>> FInfos;
  TXCameraInfo FCurrentInfo;
};
