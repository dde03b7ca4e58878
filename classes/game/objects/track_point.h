// track_point.h - the movement controller of a game object: its points and the movement mode over
// them (once, loop, bounce, hold a position), an external point that overrides them, the step limits
// (a move step and a turn step per interval of game time) and the states run on point events. The
// point walk turns the object towards its target at its turn rate (at once inside the turning circles
// or when nearly facing it), steps forward and carries the time left when a point is reached early.
// The track point belongs to its game object (or is the unit's shared default, which moves nothing).
// Main thread only.
#pragma once

#include <functional>
#include <vector>


#include "game/objects/path_client.h"
#include "qvrbase/core/enum_names.h"

class TStream;
class TXGameObject;
class TXRecordReader;
class TXWallCellLink;
struct TXTrackPointMoveInfo;
struct TXTrackPointPreset;

// The ground (x-z) distance of two points; an object's position.
Single XGroundDistance(const TVector3f& A, const TVector3f& B);
TVector3f XObjectPosition(const TXGameObject* AObject);

// Finds a movement preset of the project's library by name; nil for an unknown one.
using TXTrackPointPresetFinder = std::function<const TXTrackPointPreset*(const String& AName)>;

struct TXTrackPointPointInfo
{
  TVector3f Position{0, 0, 0};
  Integer GreenIndex = 0;
};

class TXTrackPoint : public TXTrackPointSink
{
public:
  explicit TXTrackPoint(TXGameObject* AOwner) : FOwner(AOwner) {}
  // The owner leaves the wall cell it stands on; the cells referred to forget this track point.
  ~TXTrackPoint() override;
  TXTrackPoint(const TXTrackPoint&) = delete;
  TXTrackPoint& operator=(const TXTrackPoint&) = delete;
  TXGameObject* Owner() const { return FOwner; }
  void SetOwner(TXGameObject* AOwner) { FOwner = AOwner; }
  // Points, steps, mode, event states and the external point of another track point.
  void Assign(const TXTrackPoint& ASource);

  // ---- points
  void ClearPoints() override { Points.clear(); }
  void AddPoint(const TVector3f& APosition) override { Points.push_back({APosition, 0}); }
  void InsertPoint(Integer AIndex, const TVector3f& APosition);   // 0..count, else ignored
  void DeletePoint(Integer AIndex) override;
  Integer GetPointCount() const override { return Integer(Points.size()); }
  Integer GetStartPointIndex() const { return 0; }
  Integer GetEndPointIndex() const { return GetPointCount() - 1; }
  // At index 0 and nearer than EpsilonDistance to point 0 on the ground.
  bool IsStartPointIndex() const;
  // Never with the external point on; in a formation slot: at the target point; past the points:
  // always; else at the last point (the group's random offset widens the distance).
  bool IsEndPointIndex() const;
  // The quarter (0 back, 1 left, 2 front, 3 right) in which the target point lies seen from the owner.
  Byte GetMoveRelativeQuarter() const;
  // Unit ground vectors: from the point before the current one to it ((1, 0, 0) at index 0 or
  // outside), and from point i to the point after it in the walking order (a loop wraps, a bounce
  // turns back, a single walk past its end keeps the last segment, a held position has none).
  TVector3f GetCurrentPointDirection() const;
  TVector3f GetPointDirection(Integer AIndex) const;
  // Clamps, stores, then moves on to the next index; the point states run when that differs from the
  // old index.
  void SetCurrentPointIndexClamped(Integer AIndex);
  // The target point, and the external point while it is on; else the current point (the last one
  // past the end) moves there.
  void SetTargetPoint(const TVector3f& AValue);
  // The end-point and collecting-point states' indices in the owner's machine, looked up by name on
  // first use (-1 without one); setting a name forgets the index.
  void SetOnStateEndPointReached(const String& AName);
  void SetOnStateCollectingPointReached(const String& AName);
  Integer GetEndPointStateIndex();
  Integer GetCollectingPointStateIndex();
  virtual String GetOwnerInfoText() const;
  // The owner's animation as the editor shows it: the current cycles with UseAnimationCycles, else
  // the proxy's frame animation.
  String GetCurrentAnimationName() const;
  // Animation starts of a movement: cycles by name through the controller with UseAnimationCycles,
  // else the owner's frame animation; with a preset the new one blends in from the running one.
  void StartAnimation(const String& AName);
  void StartAnimationIndex(Integer AIndex, bool AOption);
  void SwitchFrameAnimation(const String& AName, bool AOption);
  void SwitchFrameAnimationIndex(Integer AIndex, bool AOption);
  TVector3f GetPoint(Integer AIndex) const override;
  Integer FindGreenPoint(Integer AN) const;
  // The point before the current one carries a collecting number: the object has reached it and
  // waits there for its group (never while it walks in a formation slot).
  bool IsGreenPointIndex() const;
  // Runs OnStatePointChanged (and OnStateStartPointReached at index 0) on a change, clamped.
  void SetCurrentPointIndex(Integer AIndex) override;
  void SetPathStartIndex(Integer AIndex) override { PathStartIndex = AIndex; }
  void UpdateTargetPoint() override;
  // The point the owner walks to now: the external point when enabled, else its slot in the group's
  // formation, else the current point; false (ATarget untouched) past the points.
  bool GetCurrentTarget(TVector3f& ATarget) const;
  Integer CurrentPointIndex() const { return FCurrentPointIndex; }
  TXMovementMode GetMovementMode() const;
  // A change tells the owner's group; with a preset a starting walk begins a new step, and a walk
  // stopped in its step queues the preset's idle-stop animation.
  void SetMovementMode(TXMovementMode AMode);
  Integer GetNextPointIndex() const;
  void SetExtPointEnabled(bool AValue);
  void SetExtPoint(const TVector3f& AValue);
  void SetMoveStep(Single AValue) { MoveStep = BaseMoveStep = AValue; }
  // The index as stored, even past the points (a finished or cleared track keeps it), without the
  // point states: for loading.
  void RestorePointIndex(Integer AIndex) { FCurrentPointIndex = AIndex; }
  bool ShowTrackPoints = false;                // the object draws its points (a debugging overlay)

  // In ballistic flight: the ground does not hold the object.
  bool Flying() const { return Fly; }

  // ---- ballistic flight (an arrow from the start to the target, angle in degrees)
  bool Fly = false;
  TVector3f ArrowStartPosition{0, 0, 0}, ArrowTargetPosition{0, 0, 0}, ArrowDirection{1, 0, 0};
  Single ArrowAngle = 0, ArrowSpeed = 0, ArrowSpeedFactor = 0, ArrowTime = 0, ArrowTargetEpsilonDistance = 0;
  bool AutoChangeDirection = true;
  bool RaycastArrow = true;                    // the landing height comes from the terrain
  String OnStateArrowTargetReached;

  // ---- turning on the spot: 1 towards TargetObject, 2 towards RotatingTargetCoords, 3 along
  // RotatingTargetVector; 0 none
  Byte TargetRotatingMode = 0;
  Cardinal TargetObject = 0;                   // a game object's script handle (weak)
  TVector3f RotatingTargetCoords{0, 0, 0}, RotatingTargetVector{0, 0, 0};
  String OnStateDirectionReached;
  // Starting a turn stops a running movement and starts the move animation; ending one starts the
  // stand animation when no movement runs.
  void SetTargetRotatingMode(Byte AMode);
  // The cosine between the heading and the direction of the turn of AMode, and whether the turn
  // has gone past it (the y of target x heading below 0); the current turn is done when the
  // cosine reaches EpsilonAngle.
  Single GetRotatingAngleLeft(Byte AMode) const;
  bool GetRotatingEndReached(Byte AMode) const;
  bool IsObservationRotatingEnd() const;

  // ---- formation: the slot in the group's formation (-1: own points), the slot offsets a leader
  // keeps, and the limits of the follower's steps
  Integer FollowTheFlagmanPointIndex = -1;
  std::vector<TVector3f> FollowPoints;
  void AddFollowPoint(const TVector3f& AOffset) { FollowPoints.push_back(AOffset); }
  void ClearFollowPoints() { FollowPoints.clear(); }
  // The slot's offset turned and moved into world space by the owner (the zero offset past the list).
  TVector3f GetFollowPoint(Integer AIndex) const;
  bool FollowAutoMovement = false;
  Single FollowMinMoveStep = 0, FollowMaxMoveStep = 0, FollowMinTurnStep = 0, FollowMaxTurnStep = 0,
         FollowMoveMaxRange = 0;
  String OnStateFollowStart;
  String FollowAnimMove, FollowAnimStand;     // the move and stand animations in a formation slot
  bool FollowStarted = false;
  // Moves the target along a steep wall the ground placement met (positions before and after, the
  // ground normal and the hit point).
  void SlideTargetAlongWall(const TVector3f& AP0, const TVector3f& AP1, const TVector3f& AN, const TVector3f& AHit);

  // ---- castle wall cells: the one the owner stands on, the one it wants and the one a formation
  // gave it (not owned; a cell that goes is forgotten)
  TXWallCellLink* WallCell() const { return FWallCell; }
  void SetWallCell(TXWallCellLink* ACell);
  TXWallCellLink* WantWallCell() const { return FWantWallCell; }
  // Given a cell while one is held: the held cell is emptied and forgotten; then the wanted one is set.
  void SetWantWallCell(TXWallCellLink* ACell);
  TXWallCellLink* FormationWallCell() const { return FFormationWallCell; }
  void SetFormationWallCell(TXWallCellLink* ACell);
  // Clears every reference to the cell.
  void ForgetWallCell(const TXWallCellLink* ACell);

  // ---- preset movement: walking like an animated character, a step chosen at each animation event
  const TXTrackPointPreset* CurrentPreset = nullptr;
  // The name of the preset that drives the walk; empty without one.
  String GetPresetName() const;
  const TXTrackPointPreset* NewPreset = nullptr;
  String PresetFBAnimation, OnStatePresetSwitchReached;
  Single Speed = 0, TargetSpeed = 0, MoveDistanceToEnd = 0, MoveDistanceToAlign = 0, RotatingAngle = 0;
  bool CorrectInterval = false;
  // 0 none, 1..4 strafe left, right, forward, backward, 5 move, 6 and 7 idle turn left and right.
  Byte StepKind = 0, StepPhase = 0, RequestedStepKind = 0;
  // Applied at the next animation event while a step runs, else at once.
  void SetNewPreset(const TXTrackPointPreset* APreset);
  void SetPreset(const TXTrackPointPreset* APreset);
  void SelectMoveInfo(Single AValue);
  void SetSpeedClamped(Single AValue);
  void StartPresetStep();
  void PresetForceUpdate() { OwnerAnimationEvent(); }
  // The owner's animation reached the end of a cycle: the preset's next step is chosen. True when
  // the event was handled here.
  bool OwnerAnimationEvent();
  // The preset's step handler listens to the owner's animation events (while a preset walks).
  bool PresetEventsInstalled() const { return FPresetEvents; }
  void UpdateMoveDistances();
  const TXTrackPointMoveInfo* CurrentMoveInfo() const;

  // ---- binary form (part of the game object's saved state)
  void WriteToStream(TStream* AStream) const;
  // Replaces the points and settings with the stored ones, looking presets up with AFind (none
  // without it). Raises EReadError with the offset and the field for a damaged form (a point count
  // past the bytes left, a string longer than them, an unknown mode), changing nothing then.
  void ReadFromStream(TStream* AStream, const TXTrackPointPresetFinder& AFind = {});
  void ReadRecord(TXRecordReader& AReader, const TXTrackPointPresetFinder& AFind = {});
  String AnimationNameMove, AnimationNameStand;
  bool UseAnimationCycles = false;             // animations play as cycles of the animation controller
  Byte OtherFlags = 2;                         // the flag bits kept for the form
  Single ArrowScriptValue = 0;                 // stored and copied for scripts; nothing reads it
  // UpdatePath: the owner is updated by its progress section this frame (else by the scene), set
  // by the owner each frame; AlignToFlagman: the member follows its group flagman's pace even when
  // the group does not ask for it; SpeedAdapted: its speed was changed for the flagman.
  bool UpdatePath = false, AlignToFlagman = false, SpeedAdapted = false;
  Integer TurnCounter = 0;
  Integer PathTag = 0;

  // ---- progress, with the frame's delta time in seconds
  void ProgressMovement(Double ADeltaTime);
  void ProgressRotation(Double ADeltaTime);
  void ProgressFly(Double ADeltaTime);

  // The step limits for a time in seconds (the game-time factor included) and the turning radius.
  Single DistanceFor(Double ASeconds) const;
  Single AngleFor(Double ASeconds) const;
  Single TurnRadius() const;
  // The owner's moving direction on the ground, unit length.
  TVector3f Heading() const;
  // Turns the owner about the vertical by the angle in degrees (positive turns x towards z); its roll
  // angle then reports its right vector.
  void RotateBy(Single AAngle);

  std::vector<TXTrackPointPointInfo> Points;
  TVector3f ExtPoint{0, 0, 0};
  bool ExtPointEnabled = false;
  TVector3f TargetPoint{0, 0, 0};
  Integer MoveStepInterval = 100;
  Single MoveStep = 1.0f;
  Single BaseMoveStep = 0;
  Integer TurnStepInterval = 100;
  Single TurnStep = 10.0f;
  Single EpsilonDistance = 1.0f;
  Single EpsilonAngle = 0.988f;
  TXMovementMode MovementMode = mmNone;
  Single DistanceToPoint = 0;
  String OnStatePointChanged, OnStateEndPointReached, OnStateStartPointReached, OnStateDistanceToPoint,
      OnStateExtPointReached, OnStateCollectingPointReached;
  Integer PathStartIndex = -1;
  Double CarriedTime = 0;                      // time left over when a point was reached early

private:
  void RunState(const String& AName);
  void RunStateIndex(Integer AIndex);
  // The ground direction of the turn of AMode (the heading when it has none).
  TVector3f RotatingDirection(Byte AMode) const;
  // The frame animation by index on the owner, blended in from the running one with a preset.
  void StartOwnerFrameAnimation(Integer AIndex, bool AOption);
  // Runs the start: without a preset as it is, with one after a frame blend from the running
  // animation is set up (AController: the blend frames are kept across the controller's switch).
  void StartAnimated(const std::function<void()>& AStart, bool AController);
  Integer CachedStateIndex(const String& AName, Integer& AIndex, String& ACachedName);
  // The owner leaves the wall cell it occupies.
  void ReleaseWallCell();
  // Sets one of the three cell references, keeping this track point among the cells' watchers.
  void RelinkWallCell(TXWallCellLink*& ARef, TXWallCellLink* ACell);
  // Cosine of the angle between the heading and the target direction on the ground, and the sign
  // of the turn towards it.
  void AngleTo(const TVector3f& ATarget, Single& ACos, Single& ASign) const;
  // The y of (direction to the target point x heading): its sign tells the side of the target.
  Single TargetCrossY() const;
  // Moves forward by the time: true when the target point was reached (ATime keeps what is left).
  void StepForward(Double& ATime);
  // Faces the target at once inside the turning circles or when nearly facing it, else turns at the
  // turn rate.
  void TurnForStep(Double ATime);
  // Turns towards the ground direction by at most the angle of the time: true while still turning.
  bool TurnTowardsVector(const TVector3f& ADirection, Double ATime);
  void ProgressPointMovement(Double ADeltaTime);
  void ProgressGroupSlot(Double ADeltaTime);
  bool PresetWalks() const;
  void PresetStepHandler(bool& AHandled, Integer ADepth);
  bool ChooseNextStep();
  void AdvancePresetPoint();
  void ProgressPresetMovement(Double ADeltaTime);
  // After a preset step: the flagman slows near its end, the members keep pace with it.
  void AdaptSpeedToGroup();
  void PresetMoveStep(Double& ATime);
  void PresetStrafeStep(Double& ATime);
  void PresetIdleTurnStep(Double& ATime);
  // Switches the owner to the named animation when it exists and is not the current one.
  void SwitchPresetAnimation(const String& AName);
  bool HasAnimation(const String& AName) const;
  bool IsCurrentAnimation(const String& AName) const;
  // The end of a step: a push is cleared and the owner told of its new place.
  void FinishStep(bool AMoved);
  bool InSlot() const;

  TXGameObject* FOwner;                        // not owned
  TXWallCellLink* FWallCell = nullptr;         // not owned
  TXWallCellLink* FWantWallCell = nullptr;     // not owned
  TXWallCellLink* FFormationWallCell = nullptr;   // not owned
  Integer FCurrentPointIndex = 0;
  Integer FEndPointStateIndex = -1, FCollectingPointStateIndex = -1;
  String FEndPointStateName, FCollectingPointStateName;   // the names the two indices were looked up for
  bool FPresetEvents = false;                  // the owner's animation events drive the preset
  Integer FInfo = -1, FPrevInfo = -1;          // into CurrentPreset->Items, and the previous one's
  const TXTrackPointPreset* FPrevPreset = nullptr;
};
