// script_game_object_track.cpp - the GameObject unit's movement routines: the track point's points,
// modes and steps, following and presets, the external point, turning towards a direction or a point,
// the state target, arrows on a ballistic curve and path requests (at once or on the world's path
// thread). Every routine works on the object's current track point, which may be the shared default
// (a setter then changes it for every object sharing it); the Fly setters make an own one first.
#include <algorithm>
#include <cmath>

#include "game/environment/track_point_preset.h"
#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/path.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/players/player.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/scripting/script_game_object.h"
#include "qvrbase/core/game_utils.h"

namespace {

// 180 divided by pi, so that the radians from std::acos can be compared with the degree arguments
// of SetupRotating.
constexpr Single cDegreesPerRadian = 57.29578f;
// Read when a handle finds no object: the X form of the point direction then gives 1, the Y and Z
// forms 0.
constexpr TVector3f cDefaultDirection{1, 0, 0};

// Null means that the handle finds no object. Callers test the pointer, so a script call with a
// stale handle does nothing or reads a default.
TXTrackPoint* TrackOf(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  return O ? O->TrackPoint() : nullptr;
}

// Drops the height and scales X and Z to length 1. For example (3, 9, 4) has the ground length 5
// and gives (0.6, 0, 0.8).
TVector3f GroundUnit(const TVector3f& AV, const TVector3f& AFallback)
{
  const Single L = std::hypot(AV.X, AV.Z);
  // A vector that is vertical or zero has no heading on the ground; dividing by its length would
  // give infinite or undefined parts, so the caller's fallback is used.
  return L > 1e-6f ? TVector3f{AV.X / L, 0, AV.Z / L} : AFallback;
}

// Stores the target, asks the track point how far and to which side it lies, then splits the turn
// into whole animation cycles and starts the rotating mode. Returns false when there is no current
// object, an input is not finite or the angle is below AMinTurnAngle.
bool SetupRotating(Byte AMode, const TVector3f& ATarget, const String& ATurnLeft, const String& ATurnRight,
                   const String& AIdle, Single AAnimAngle, Integer AInterval, Single AMinTurnAngle, bool AUseCycles)
{
  TXGameObject* O = XMyGo();
  if (!O || !XGoFinite("GameObjectMySetupRotating", {ATarget.X, ATarget.Y, ATarget.Z, AAnimAngle, AMinTurnAngle}))
    return false;
  TXTrackPoint* T = O->TrackPoint();
  (AMode == trmToTargetCoordinates ? T->RotatingTargetCoords : T->RotatingTargetVector) = ATarget;
  // Despite the method's name the value is used as a cosine: 1 means already facing the target, 0
  // means 90 degrees off, -1 means straight behind. The target is stored before this so that the
  // track point measures against the new one.
  const Single Cos = T->GetRotatingAngleLeft(AMode);
  // Used here as the side of the turn: true takes the left animation, false the right one.
  const bool Left = T->GetRotatingEndReached(AMode);
  const Single Angle = std::acos(Cos) * cDegreesPerRadian;
  // A turn that is too small leaves the animations, turn step and mode as they were, but the new
  // target stays stored.
  if (Angle < AMinTurnAngle)
    return false;
  T->AnimationNameMove = Left ? ATurnLeft : ATurnRight;
  T->AnimationNameStand = AIdle;
  T->UseAnimationCycles = AUseCycles;
  // An interval of 0 or less becomes 1000, which also keeps the divisor of TurnStep above zero.
  const Integer Interval = AInterval > 0 ? AInterval : 1000;
  // The angle that one animation cycle covers; 0 or less becomes 45, as it is a divisor just
  // below.
  const Single Step = AAnimAngle > 0 ? AAnimAngle : 45.0f;
  // Rounds Angle / Step to the nearest whole number of cycles, an exact half going down, with at
  // least one. With Step 45, an angle of 100 gives ceil(2.72) - 1 = 2, and an angle of 10 gives
  // ceil(0.72) - 1 = 0, raised to 1.
  const Integer N = std::max(1, Integer(std::ceil((Step / 2 + Angle) / Step)) - 1);
  // Spreads the whole angle evenly over N cycles of Interval. With a TurnStepInterval of 20, an
  // angle of 90, Interval 1000 and N 2, each step turns 20 * 90 / 2000 = 0.9 degrees, and 100
  // steps make the 90.
  T->TurnStep = Single(T->TurnStepInterval) * Angle / Single(Interval * N);
  T->TurnCounter = N;
  // May run the movement's stop state; nothing of the object is touched after it.
  T->SetTargetRotatingMode(AMode);
  return true;
}

// A missing project, resource or track point library gives null. The preset setters hand that null
// on to the track point instead of keeping the old preset themselves.
const TXTrackPointPreset* FindPreset(const String& AName)
{
  TXProject* P = GetDMScript()->Project();
  TXTrackPointLibrary* L = P && P->Resource() ? P->Resource()->TrackPointLibrary() : nullptr;
  return L ? L->FindPreset(AName) : nullptr;
}

// No preset reads as an empty name.
String PresetName(const TXTrackPointPreset* APreset) { return APreset ? APreset->Name : String(); }

// Places the object at the arrow's start, as a script move does.
void PlaceAt(TXGameObject* AObject, const TVector3f& AStart)
{
  ScrSetGameObjectPositionByHandle(Integer(AObject->Handle()), AStart.X, AStart.Y, AStart.Z);
}

// The arrow towards a target point: speed given (AAngleForm false) or angle given; AVisible the
// visible speed of the angle forms (the speed factor is AVisible / the launch speed).
void ArrowToTarget(Integer AHandle, const TVector3f& S, const TVector3f& ATarget, Single ASpeedOrAngle, Single ATime,
                   bool AAngleForm, Single AVisible)
{
  TXGameObject* O = XGo(AHandle);
  // AVisible is not in this list; the isfinite test on the quotient below keeps a non-finite one
  // out of ArrowSpeedFactor.
  if (!O || !XGoFinite("SetGameObjectArrowTargetCoords", {S.X, S.Y, S.Z, ATarget.X, ATarget.Y, ATarget.Z,
                                                           ASpeedOrAngle, ATime}))
    return;
  TXTrackPoint* T = O->TrackPoint();
  T->ArrowTargetPosition = ATarget;
  T->ArrowStartPosition = S;
  PlaceAt(O, S);
  // Only the heading on the ground is kept, since the climb is held in ArrowAngle. A target
  // straight above or below the start has no heading, so the previous direction stays.
  T->ArrowDirection = GroundUnit({ATarget.X - S.X, 0, ATarget.Z - S.Z}, T->ArrowDirection);
  if (AAngleForm) {
    T->ArrowAngle = ASpeedOrAngle;
    // With the angle given, the speed that reaches the target is worked out from both points. It
    // may have no usable value, which is why the factor below is guarded; ArrowSpeed itself is
    // stored either way.
    T->ArrowSpeed = ThrowSpeedToTarget(S, ATarget, ASpeedOrAngle);
    // Why guarded: a launch speed of 0 (or none) would give an infinite factor.
    if (std::isfinite(T->ArrowSpeed) && T->ArrowSpeed != 0 && std::isfinite(AVisible / T->ArrowSpeed))
      T->ArrowSpeedFactor = AVisible / T->ArrowSpeed;
  } else {
    // With the speed given, the angle is worked out instead. ArrowSpeedFactor is not touched in
    // this form and keeps its last value.
    T->ArrowAngle = ThrowAngleToTarget(S, ATarget, ASpeedOrAngle);
    T->ArrowSpeed = ASpeedOrAngle;
  }
  T->ArrowTime = ATime;
}

// The owner's path finder on its player's world; nil without one.
TXPath* PathOf(TXGameObject* AObject)
{
  // The world comes from the object's player here, while CalcPath asks the object itself.
  TXWorld* World = AObject->Player() ? AObject->Player()->GetWorld() : nullptr;
  if (!World)
    return nullptr;
  TXCollisionInterface* I = AObject->GetOwnCollisionInterface();
  // The interface and its path finder each hold a world, and both are set before the path is
  // handed out: GridPath reads Path->World() without a test to turn points into cells.
  I->SetWorld(World);
  I->Path()->SetWorld(World);
  return I->Path();
}

// Searches at once between the cells of two points and appends the result to the points already on
// the track point. Nothing is cleared first.
void GridPath(TXGameObject* AObject, const TVector3f& AStart, const TVector3f& AEnd)
{
  TXPath* Path = PathOf(AObject);
  if (!Path)
    return;
  // Cells are looked up by X and Z; the height is put to 0 for both ends.
  Path->SetStartCell(Path->World()->WorldToCell({AStart.X, 0, AStart.Z}));
  Path->SetGoalCell(Path->World()->WorldToCell({AEnd.X, 0, AEnd.Z}));
  // A failed search leaves the track point's list as it was.
  if (Path->FindPath())
    Path->AppendToTrackPoint();
}

// ScrGameObjectCalcPathAdvByHandle fills this struct by position. Moving a field would silently
// swap arguments, because neighbouring fields share a type.
struct TPathOptions
{
  // UseThread chooses between the queued and the immediate form. ASAP has an effect in the queued
  // form alone.
  bool UseThread = false, UseClear = false, ASAP = false;
  Integer CurInd = 0, SkipCount = 0, MaxWaveDepth = 60;
  // Passed on with a queued request; the immediate form ignores it, and the short forms leave it
  // empty.
  String OnThreadState;
};

// The options of the two short forms: wave depth 60, from point 0, none skipped; a threaded request
// always clears the points (useClear is for the immediate form).
TPathOptions ShortFormOptions(bool AUseThread, bool AUseClear)
{
  TPathOptions O;
  O.UseThread = AUseThread;
  O.UseClear = AUseThread || AUseClear;
  return O;
}

// Gives 0 when the request can't be made, the result of the object's own CalcPath for the
// immediate form, and the object's thread tag for a queued one. A null AStart means the object's
// present position.
Integer CalcPath(Integer AHandle, const TVector3f* AStart, Single AEndX, Single AEndZ, const TPathOptions& AOptions)
{
  TXGameObject* O = XGo(AHandle);
  if (!O || !XGoFinite("GameObjectCalcPath", {AEndX, AEndZ}) || (AStart && !XGoFinite("GameObjectCalcPath", {AStart->X, AStart->Z})))
    return 0;
  // Copied by value, so AStart need not outlive this call even when the request is queued.
  const TVector3f Start = AStart ? *AStart : XObjectPosition(O);
  const TVector3f Goal{AEndX, 0, AEndZ};
  TXWorld* World = O->GetWorld();
  if (!World)
    return 0;
  TXCollisionInterface* I = O->GetOwnCollisionInterface();
  // The collision interface has to be on the object's world before either form uses it; the call
  // is skipped when it already is.
  if (I->World() != World)
    I->SetWorld(World);
  if (!AOptions.UseThread)
    return O->CalcPath(Start, Goal, AOptions.MaxWaveDepth, AOptions.SkipCount, AOptions.CurInd, AOptions.UseClear);
  TPathDataThread* Thread = World->PathDataThread();
  if (!Thread)
    return 0;
  // The goal comes last here, after the options, whereas O->CalcPath takes it second. Both are
  // TVector3f, so a swap with the start would still compile.
  Thread->AddRequest(I, Start, AOptions.ASAP, AOptions.OnThreadState, AOptions.MaxWaveDepth, AOptions.SkipCount,
                     AOptions.CurInd, AOptions.UseClear, Goal);
  // This is the tag as it stands after queueing, not the outcome of the search.
  return O->TagPathDataThread();
}

} // namespace

// ---- points

void ScrGameObjectTrackPointAddByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXTrackPoint* T = TrackOf(AHandle);
  if (T && XGoFinite("GameObjectTrackPointAdd", {AX, AY, AZ})) {
    T->AddPoint({AX, AY, AZ});
    // Adding, inserting, setting and deleting a point each end with this call, so that the target
    // follows the changed list. A new routine that edits the points needs it too.
    T->UpdateTargetPoint();
  }
}

void ScrGameObjectTrackPointInsertByHandle(Integer AHandle, Integer AIndex, Single AX, Single AY, Single AZ)
{
  TXTrackPoint* T = TrackOf(AHandle);
  if (T && XGoFinite("GameObjectTrackPointInsert", {AX, AY, AZ})) {
    // The index goes to InsertPoint as given; no range is tested here.
    T->InsertPoint(AIndex, {AX, AY, AZ});
    T->UpdateTargetPoint();
  }
}

void ScrGameObjectTrackPointSetByHandle(Integer AHandle, Integer AIndex, Single AX, Single AY, Single AZ)
{
  TXTrackPoint* T = TrackOf(AHandle);
  // Points is indexed directly below, so the range is tested here: with 3 points, 0 to 2 are
  // accepted and anything else is ignored.
  if (T && AIndex >= 0 && AIndex < T->GetPointCount() && XGoFinite("GameObjectTrackPointSetByHandle", {AX, AY, AZ})) {
    // Replaces the position alone; whatever else the point holds is kept.
    T->Points[size_t(AIndex)].Position = {AX, AY, AZ};
    T->UpdateTargetPoint();
  }
}

void ScrGameObjectTrackPointDeleteByHandle(Integer AHandle, Integer AIndex)
{
  if (TXTrackPoint* T = TrackOf(AHandle)) {
    T->DeletePoint(AIndex);
    T->UpdateTargetPoint();
  }
}

void ScrGameObjectMyTrackPointClear()
{
  // A member waiting at its group's collecting point leaves the count first.
  if (TXGameObject* O = XMyGo()) {
    if (TXGroup* G = O->Group())
      G->ClearMemberTrackPoint(O);
    // Comes after the group's call, which still has to find the member's points as they were.
    O->TrackPoint()->ClearPoints();
  }
}

// Clears the points alone, without the step through the object's group that
// ScrGameObjectMyTrackPointClear takes.
void ScrGameObjectTrackPointClearByHandle(Integer AHandle)
{
  if (TXTrackPoint* T = TrackOf(AHandle))
    T->ClearPoints();
}

// The XGo routines take an object that has already been looked up and use it without a test, so it
// must not be null.
Integer XGoTrackPointCount(TXGameObject* AObject) { return AObject->TrackPoint()->GetPointCount(); }

void ScrGetGameObjectTrackPointCoordsByIndexByHandle(Integer AHandle, Integer AIndex, TDSVar<Single> AX,
                                                     TDSVar<Single> AY, TDSVar<Single> AZ)
{
  const TXTrackPoint* T = TrackOf(AHandle);
  // On an unknown object or a bad index the three script variables keep their old values.
  if (!T || AIndex < 0 || AIndex >= T->GetPointCount())
    return;
  const TVector3f P = T->GetPoint(AIndex);
  AX.Set(P.X);
  AY.Set(P.Y);
  AZ.Set(P.Z);
}

TVector4f XGoCurrentPointDirection(TXGameObject* AObject)
{
  const TVector3f D = AObject->TrackPoint()->GetCurrentPointDirection();
  // The fourth part is filled with 0 just to fit the four-part vector type.
  return {D.X, D.Y, D.Z, 0};
}

// AAxis 0 gives X, 1 gives Y and any other value Z.
Single ScrGetGameObjectTrackPointIndexDirectionByHandle(Integer AHandle, Integer AIndex, int AAxis)
{
  const TXTrackPoint* T = TrackOf(AHandle);
  const TVector3f D = T ? T->GetPointDirection(AIndex) : cDefaultDirection;
  return AAxis == 0 ? D.X : AAxis == 1 ? D.Y : D.Z;
}

// Each of the three axis forms asks for the whole direction and keeps one part, so a script that
// reads X, Y and Z has it fetched three times.
Single ScrGetGameObjectTrackPointIndexDirectionXByHandle(Integer AHandle, Integer AIndex)
{
  return ScrGetGameObjectTrackPointIndexDirectionByHandle(AHandle, AIndex, 0);
}
Single ScrGetGameObjectTrackPointIndexDirectionYByHandle(Integer AHandle, Integer AIndex)
{
  return ScrGetGameObjectTrackPointIndexDirectionByHandle(AHandle, AIndex, 1);
}
Single ScrGetGameObjectTrackPointIndexDirectionZByHandle(Integer AHandle, Integer AIndex)
{
  return ScrGetGameObjectTrackPointIndexDirectionByHandle(AHandle, AIndex, 2);
}

// ---- modes and indices

String ScrGetGameObjectTrackPointMovementModeByHandle(Integer AHandle)
{
  const TXTrackPoint* T = TrackOf(AHandle);
  // An unknown object reads as the name of mmNone, the same as one that stands still.
  return EnumValueName(MovementModeNames, T ? T->GetMovementMode() : mmNone);
}

TXMovementMode XGoMovementMode(TXGameObject* AObject) { return AObject->TrackPoint()->GetMovementMode(); }

// A name that is not in the list falls back to mmNone, so a misspelt mode ends the movement mode
// rather than keeping it.
void ScrSetGameObjectTrackPointMovementModeByHandle(Integer AHandle, const String& AName)
{
  if (TXTrackPoint* T = TrackOf(AHandle))
    T->SetMovementMode(TXMovementMode(EnumIndexOfNameFromLast(MovementModeNames, AName, mmNone)));
}

Integer XGoCurrentPointIndex(TXGameObject* AObject) { return AObject->TrackPoint()->CurrentPointIndex(); }

void ScrSetGameObjectTrackPointCurrentPointIndexByHandle(Integer AHandle, Integer AIndex)
{
  if (TXTrackPoint* T = TrackOf(AHandle))
    T->SetCurrentPointIndex(AIndex);
}

Integer XGoStartPointIndex(TXGameObject* AObject) { return AObject->TrackPoint()->GetStartPointIndex(); }
Integer XGoEndPointIndex(TXGameObject* AObject) { return AObject->TrackPoint()->GetEndPointIndex(); }
bool XGoIsStartPointIndex(TXGameObject* AObject) { return AObject->TrackPoint()->IsStartPointIndex(); }
bool XGoIsEndPointIndex(TXGameObject* AObject) { return AObject->TrackPoint()->IsEndPointIndex(); }

bool XGoIsGreenPointIndex(TXGameObject* AObject) { return AObject->TrackPoint()->IsGreenPointIndex(); }

Integer XGoMoveRelativeQuarter(TXGameObject* AObject) { return AObject->TrackPoint()->GetMoveRelativeQuarter(); }

// ---- animation names, flags and steps


void ScrSetGameObjectTrackPointAnimationNamesByHandle(Integer AHandle, const String& AMove, const String& AStand)
{
  // Both names are replaced together; an empty argument overwrites the old name as well.
  if (TXTrackPoint* T = TrackOf(AHandle)) {
    T->AnimationNameMove = AMove;
    T->AnimationNameStand = AStand;
  }
}

void XGoSetMoveStep(TXGameObject* AObject, Single AValue)
{
  if (XGoFinite("SetGameObjectTrackPointMoveStep", {AValue}))
    AObject->TrackPoint()->SetMoveStep(AValue);
}
void XGoSetTurnStep(TXGameObject* AObject, Single AValue)
{
  if (XGoFinite("SetGameObjectTrackPointTurnStep", {AValue}))
    AObject->TrackPoint()->TurnStep = AValue;
}
void XGoSetEpsilonDistance(TXGameObject* AObject, Single AValue)
{
  if (XGoFinite("SetGameObjectEpsilonDistance", {AValue}))
    AObject->TrackPoint()->EpsilonDistance = AValue;
}
void XGoSetEpsilonAngle(TXGameObject* AObject, Single AValue)
{
  if (XGoFinite("SetGameObjectEpsilonAngle", {AValue}))
    AObject->TrackPoint()->EpsilonAngle = AValue;
}

void XGoSetFly(TXGameObject* AObject, bool AValue) { AObject->GetOwnTrackPoint()->Fly = AValue; }

Single XGoMoveDistanceToEnd(TXGameObject* AObject)
{
  const TXTrackPoint& T = *AObject->TrackPoint();
  // The stored distance counts only while a movement mode is set; without one the field is ignored
  // and the answer is 0.
  return T.GetMovementMode() != mmNone ? T.MoveDistanceToEnd : 0.0f;
}

// GrAlignKey in script_group.cpp sorts members by this value, so a member without a movement mode
// counts there as 0.
Single XGoMoveDistanceToAlign(TXGameObject* AObject)
{
  const TXTrackPoint& T = *AObject->TrackPoint();
  return T.GetMovementMode() != mmNone ? T.MoveDistanceToAlign : 0.0f;
}

void ScrAssignTrackPointFromParent(Integer AHandle)
{
  if (TXGameObject* O = XGo(AHandle))
    O->AssignTrackPointFromParent();
}

// ---- following, flagman, presets and the external point


void ScrGameObjectTrackPointAddFollowPointByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXTrackPoint* T = TrackOf(AHandle);
  // Follow points are added without the UpdateTargetPoint call that the path points need here.
  if (T && XGoFinite("GameObjectTrackPointAddFollowPointByHandle", {AX, AY, AZ}))
    T->AddFollowPoint({AX, AY, AZ});
}

void ScrGameObjectTrackPointClearFollowPointsByHandle(Integer AHandle)
{
  if (TXTrackPoint* T = TrackOf(AHandle))
    T->ClearFollowPoints();
}


void ScrSetGameObjectTrackPointCurrentPresetByHandle(Integer AHandle, const String& AName)
{
  if (TXTrackPoint* T = TrackOf(AHandle))
    T->SetPreset(FindPreset(AName));
}

String XGoCurrentPreset(TXGameObject* AObject) { return PresetName(AObject->TrackPoint()->CurrentPreset); }

void ScrSetGameObjectTrackPointNewPresetByHandle(Integer AHandle, const String& AName)
{
  if (TXTrackPoint* T = TrackOf(AHandle))
    T->SetNewPreset(FindPreset(AName));
}

String XGoNewPreset(TXGameObject* AObject) { return PresetName(AObject->TrackPoint()->NewPreset); }

void ScrSetGameObjectTrackPointPresetForceUpdate(Integer AHandle)
{
  // Without a current preset there is nothing to apply again, so the call is skipped.
  if (TXTrackPoint* T = TrackOf(AHandle); T && T->CurrentPreset)
    T->PresetForceUpdate();
}

void XGoSetExtPointEnabled(TXGameObject* AObject, bool AValue) { AObject->TrackPoint()->SetExtPointEnabled(AValue); }

void ScrSetGameObjectTrackPointExtPoint(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXTrackPoint* T = TrackOf(AHandle);
  if (T && XGoFinite("SetGameObjectTrackPointExtPoint", {AX, AY, AZ}))
    T->SetExtPoint({AX, AY, AZ});
}

void ScrGetGameObjectTrackPointExtPoint(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  if (const TXTrackPoint* T = TrackOf(AHandle)) {
    AX.Set(T->ExtPoint.X);
    AY.Set(T->ExtPoint.Y);
    AZ.Set(T->ExtPoint.Z);
  }
}

// ---- targets, turning and state targets

void ScrSetGameObjectMyTargetObjectByHandle(Integer ATarget) { ScrSetGameObjectTargetObjectByHandle(ScrGetGameObjectMyHandle(), ATarget); }

// The target is kept as a handle, not a pointer, so its removal shows up at the next lookup. An
// unknown ATarget stores 0, which clears the target.
void ScrSetGameObjectTargetObjectByHandle(Integer AHandle, Integer ATarget)
{
  if (TXTrackPoint* T = TrackOf(AHandle))
    T->TargetObject = XGo(ATarget) ? Cardinal(ATarget) : 0;
}

// Looks the stored handle up again on each call; null stands for no current object, no target and
// a target that has gone.
static TXGameObject* TrackMyTargetObject()
{
  TXGameObject* O = XMyGo();
  return O ? XGo(Integer(O->TrackPoint()->TargetObject)) : nullptr;
}

String ScrGetGameObjectMyTargetObjectPlayerName()
{
  TXGameObject* T = TrackMyTargetObject();
  return T ? T->GetPlayerName() : String();
}

String ScrGetGameObjectMyTargetObjectCustomName()
{
  TXGameObject* T = TrackMyTargetObject();
  return T ? T->GetCustomName() : String();
}

// An unknown name falls back to trmNone. The setter may run the movement's stop state, so code
// added after it must not rely on the object still being there.
void ScrSetGameObjectTargetRotatingModeByHandle(Integer AHandle, const String& AName)
{
  if (TXTrackPoint* T = TrackOf(AHandle))
    T->SetTargetRotatingMode(Byte(EnumIndexOfNameFromLast(TargetRotatingModeNames, AName, trmNone)));
}

// Stores the direction and leaves the rotating mode alone; the mode has to be set by its own call,
// whereas SetupRotating does both.
void ScrSetGameObjectMyRotatingTargetVector(Single AX, Single AY, Single AZ)
{
  TXGameObject* O = XMyGo();
  if (O && XGoFinite("SetGameObjectMyRotatingTargetVector", {AX, AY, AZ}))
    O->TrackPoint()->RotatingTargetVector = {AX, AY, AZ};
}

void ScrSetGameObjectMyRotatingTargetCoords(Single AX, Single AY, Single AZ)
{
  TXGameObject* O = XMyGo();
  if (O && XGoFinite("SetGameObjectMyRotatingTargetCoords", {AX, AY, AZ}))
    O->TrackPoint()->RotatingTargetCoords = {AX, AY, AZ};
}

bool ScrGameObjectMySetupRotatingToDirection(Single ADirX, Single ADirY, Single ADirZ, const String& ATurnLeft,
                                             const String& ATurnRight, const String& AIdle, Single AAnimAngle,
                                             Integer AInterval, Single AMinTurnAngle, bool AUseCycles)
{
  // The mode also decides which field takes the target: this one writes RotatingTargetVector, the
  // coordinate mode RotatingTargetCoords.
  return SetupRotating(trmToTargetDirectionVector, {ADirX, ADirY, ADirZ}, ATurnLeft, ATurnRight, AIdle, AAnimAngle,
                       AInterval, AMinTurnAngle, AUseCycles);
}

bool ScrGameObjectMySetupRotatingToTarget(Single APosX, Single APosY, Single APosZ, const String& ATurnLeft,
                                          const String& ATurnRight, const String& AIdle, Single AAnimAngle,
                                          Integer AInterval, Single AMinTurnAngle, bool AUseCycles)
{
  return SetupRotating(trmToTargetCoordinates, {APosX, APosY, APosZ}, ATurnLeft, ATurnRight, AIdle, AAnimAngle,
                       AInterval, AMinTurnAngle, AUseCycles);
}

bool XGoIsObservationRotatingEnd(TXGameObject* AObject) { return AObject->TrackPoint()->IsObservationRotatingEnd(); }

TVector4f XGoStateTargetPosition(TXGameObject* AObject)
{
  const TVector3f& P = AObject->StateTargetPosition;
  return {P.X, P.Y, P.Z, 0};
}

void ScrSetGameObjectStateTargetPositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  if (TXGameObject* O = XGo(AHandle))
    O->StateTargetPosition = {AX, AY, AZ};
}

Integer ScrGetGameObjectSTOHandleByHandle(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  // A stored handle that no longer finds an object reads as 0, though the field itself is left as
  // it is.
  return O && XGo(Integer(O->STOHandle())) ? Integer(O->STOHandle()) : 0;
}

void ScrSetGameObjectSTOHandleByHandle(Integer AHandle, Integer ASTO)
{
  if (TXGameObject* O = XGo(AHandle))
    O->SetSTOHandle(XGo(ASTO) ? Cardinal(ASTO) : 0);
}

// The answer is 1 for a group, 2 for a game object, and 0 when no handle is stored or it finds
// neither. Groups are asked first.
Integer ScrGetGameObjectSTOTypeByHandle(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  if (!O || O->STOHandle() == 0)
    return 0;
  if (GetDMScript()->GroupFromHandle(Integer(O->STOHandle())))
    return 1;
  return XGo(Integer(O->STOHandle())) ? 2 : 0;
}

// ---- arrow flight

void ScrSetGameObjectArrowByHandle(Integer AHandle, Single ASX, Single ASY, Single ASZ, Single ADX, Single ADY,
                                   Single ADZ, Single AAngle, Single ASpeed, Single ATime)
{
  TXGameObject* O = XGo(AHandle);
  if (!O || !XGoFinite("SetGameObjectArrowByHandle", {ASX, ASY, ASZ, ADX, ADY, ADZ, AAngle, ASpeed, ATime}))
    return;
  TXTrackPoint* T = O->TrackPoint();
  T->ArrowStartPosition = {ASX, ASY, ASZ};
  PlaceAt(O, {ASX, ASY, ASZ});
  // Taken as passed: it is not scaled to length 1 and keeps its height part, unlike the heading
  // ArrowToTarget makes. The target position and the speed factor are left alone too.
  T->ArrowDirection = {ADX, ADY, ADZ};
  T->ArrowAngle = AAngle;
  T->ArrowSpeed = ASpeed;
  T->ArrowTime = ATime;
}

void ScrSetGameObjectArrowTargetCoordsByHandle(Integer AHandle, Single ASX, Single ASY, Single ASZ, Single ATX,
                                               Single ATY, Single ATZ, Single ASpeed, Single ATime)
{
  // The last 0 is unused, since the visible speed matters in the angle forms alone.
  ArrowToTarget(AHandle, {ASX, ASY, ASZ}, {ATX, ATY, ATZ}, ASpeed, ATime, false, 0);
}

void ScrSetGameObjectArrowTargetCoordsAngleByHandle(Integer AHandle, Single ASX, Single ASY, Single ASZ, Single ATX,
                                                    Single ATY, Single ATZ, Single AAngle, Single ATime)
{
  // The visible speed is fixed at 7: a worked-out launch speed of 14 gives a speed factor of 0.5.
  ArrowToTarget(AHandle, {ASX, ASY, ASZ}, {ATX, ATY, ATZ}, AAngle, ATime, true, 7.0f);
}

void ScrSetGameObjectArrowTargetCoordsAngleExByHandle(Integer AHandle, Single ASX, Single ASY, Single ASZ, Single ATX,
                                                      Single ATY, Single ATZ, Single AAngle, Single ATime,
                                                      Single AVisibleSpeed)
{
  ArrowToTarget(AHandle, {ASX, ASY, ASZ}, {ATX, ATY, ATZ}, AAngle, ATime, true, AVisibleSpeed);
}

// Holds until the next angle form with a usable launch speed, which works the factor out again.
void XGoSetArrowSpeedFactor(TXGameObject* AObject, Single AValue)
{
  if (XGoFinite("SetGameObjectArrowSpeedFactor", {AValue}))
    AObject->TrackPoint()->ArrowSpeedFactor = AValue;
}



// ---- paths

void ScrGameObjectMyCreatePath(Single AStartX, Single, Single AStartZ, Single AEndX, Single, Single AEndZ)
{
  // The unnamed parameters are the two heights. Scripts pass them, but the search runs on the
  // ground grid and ignores them.
  TXGameObject* O = XMyGo();
  if (O && XGoFinite("GameObjectMyCreatePath", {AStartX, AStartZ, AEndX, AEndZ}))
    GridPath(O, {AStartX, 0, AStartZ}, {AEndX, 0, AEndZ});
}

void ScrGameObjectMyAddPath(Single AEndX, Single, Single AEndZ)
{
  TXGameObject* O = XMyGo();
  if (!O || !XGoFinite("GameObjectMyAddPath", {AEndX, AEndZ}))
    return;
  const TXTrackPoint* T = O->TrackPoint();
  // Starts from the last point already there, so repeated calls chain: a path to A followed by one
  // to B goes on from A's end. With no points it starts at the object.
  const TVector3f Start = T->GetPointCount() > 0 ? T->GetPoint(T->GetPointCount() - 1) : XObjectPosition(O);
  GridPath(O, Start, {AEndX, 0, AEndZ});
}

Integer ScrGameObjectCalcPathByHandle(Integer AHandle, Single AEndX, Single AEndZ, bool AUseThread, bool AUseClear)
{
  return CalcPath(AHandle, nullptr, AEndX, AEndZ, ShortFormOptions(AUseThread, AUseClear));
}

Integer ScrGameObjectCalcPathExtByHandle(Integer AHandle, Single AStartX, Single AStartZ, Single AEndX, Single AEndZ,
                                         bool AUseThread, bool AUseClear)
{
  const TVector3f Start{AStartX, 0, AStartZ};
  return CalcPath(AHandle, &Start, AEndX, AEndZ, ShortFormOptions(AUseThread, AUseClear));
}

Integer ScrGameObjectCalcPathAdvByHandle(Integer AHandle, Single AEndX, Single AEndZ, bool AUseThread, bool AUseClear,
                                         Integer ACurInd, Integer ASkipCount, Integer AMaxWaveDepth,
                                         const String& AOnThreadState, bool ACalcASAP)
{
  // AUseClear is passed on as given even for a queued request, while the short forms force it on
  // there.
  return CalcPath(AHandle, nullptr, AEndX, AEndZ,
                  {AUseThread, AUseClear, ACalcASAP, ACurInd, ASkipCount, AMaxWaveDepth, AOnThreadState});
}

// The same tag that CalcPath returns for a queued request.
Integer XGoTagPathDataThread(TXGameObject* AObject) { return AObject->TagPathDataThread(); }
void XGoSetTagPathDataThread(TXGameObject* AObject, Integer AValue) { AObject->SetTagPathDataThread(AValue); }
