// script_camera.cpp - the Camera unit's host functions: the game camera (placement, moves, the
// elastic and free-rotation camera, its restrictions, the marked object and its optics), the camera
// list's named views, the game manager's camera control, and the map's camera tracks.
#include <cmath>

#include "game/objects/behaviours.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/project/camera_track.h"
#include "game/project/game_manager.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_stage.h"
#include "rtl/strings.h"

namespace {

constexpr Single cPi = 3.14159265358979f;

// Both lookups can come back null, so the functions below test the result before they touch a
// track.
TXCameraTrack* XCameraTrack(const String& AName) { return XItemOf<&XCameraTracks, &TXCameraTrackList::FindByName>(AName); }
TXCameraTrack* XCameraTrackAt(Integer AIndex) { return XItemOf<&XCameraTracks, &TXCameraTrackList::GetTrack>(AIndex); }

// ATrack is used without a test, so the caller must pass a real track. Reading a mode back goes
// through the same name table, so the two directions agree on spelling.
void XSetTrackMovementMode(TXCameraTrack* ATrack, const String& AName)
{
  ATrack->SetMovementMode(TXMovementMode(EnumIndexOfNameFromFirst(MovementModeNames, AName, mmNone)));
}
String XTrackMovementModeName(TXCameraTrack* ATrack) { return EnumValueName(MovementModeNames, ATrack->MovementMode()); }

// The mode is a template argument, so each elastic mode becomes its own function taking just a
// camera and a switch, with no mode left to pass at run time.
template <TXElasticMode AMode>
void XSetElasticMode(TXCamera* ACamera, bool AOn)
{
  AOn ? ACamera->IncludeElastic(AMode) : ACamera->ExcludeElastic(AMode);
}

// A camera info by its whole name: the list keeps at most 20 characters of a name, so a longer name
// finds no info.
TXCameraInfo* XCameraInfo(const String& AName)
{
  // Null stands for both a missing list and an unknown name. A non-null result therefore proves
  // that the list exists, and ScrCameraInfoLoadToCurrentView and ScrDeleteCameraInfo rely on that
  // when they call XCameraList() again without a test.
  TXCameraList* L = XCameraList();
  return L && L->IndexOfName(AName) >= 0 ? L->GetInfoByName(AName) : nullptr;
}

// The camera may take a view: it neither tracks nor moves or turns to its mark object.
TXCamera* XFreeCamera()
{
  // Null means either no camera or a busy one, so a caller needs one test to cover both and leaves
  // the view alone in either case.
  TXCamera* C = XCamera();
  return C && !C->Tracking() && !C->MoveToMarkObject() && !C->TurnToMarkObject() ? C : nullptr;
}

// Writes three script variables in the order X, Y, Z. The values need not be a point:
// ScrGetCameraFocalLengthInfo sends its three settings through here too.
void XPut(const TVector3f& AValue, TDSVar<Single>& AX, TDSVar<Single>& AY, TDSVar<Single>& AZ)
{
  AX.Set(AValue.X);
  AY.Set(AValue.Y);
  AZ.Set(AValue.Z);
}

TVector3f XAffine(const TQVRCoordinates* ACoordinates) { return {ACoordinates->X(), ACoordinates->Y(), ACoordinates->Z()}; }

// ---- control mode

void ScrSetCameraControlMode(const String& AMode)
{
  if (TXGameManager* M = XGameManager())
    M->SetCameraControlMode(TXCameraControlMode(EnumIndexOfNameFromFirst(CameraControlModeNames, AMode, ccmNone)));
}

String ScrGetCameraControlMode()
{
  TXGameManager* M = XGameManager();
  // Without a game manager the answer is an empty string instead of a mode name.
  return M ? EnumValueName(CameraControlModeNames, M->CameraControlMode()) : String();
}

// ---- tracks

Integer ScrGetCameraTrackIndexByName(const String& AName)
{
  TXCameraTrackList* L = XCameraTracks();
  // Without a track list the answer is -1, the same value ScrAddCameraTrack gives when it cannot
  // add.
  return L ? L->IndexOfName(AName) : -1;
}

Integer ScrAddCameraTrack()
{
  TXCameraTrackList* L = XCameraTracks();
  if (!L)
    return -1;
  L->AddTrack();
  // The new track is taken to be the last one: with three tracks before the call the count becomes
  // 4 and the result is 3. This holds only as long as AddTrack appends.
  return L->GetCount() - 1;
}

void XSetTrackPoint(TXCameraTrackPoint* APoint, Single ATX, Single ATY, Single ATZ, Single AEX, Single AEY, Single AEZ)
{
  // Both points are stored exactly as given. Unlike ScrCameraInfoSaveWithProperties, nothing here
  // subtracts the target from the eye, so the caller must already pass the eye in the track's
  // local form.
  APoint->TargetCoord()->SetPoint(ATX, ATY, ATZ);
  APoint->LocalEyeCoord()->SetPoint(AEX, AEY, AEZ);
}

void ScrAddCameraTrackPoint(const String& AName, Single ATX, Single ATY, Single ATZ, Single AEX, Single AEY, Single AEZ)
{
  if (TXCameraTrack* T = XCameraTrack(AName))
    XSetTrackPoint(T->AddPoint(), ATX, ATY, ATZ, AEX, AEY, AEZ);
}

void ScrInsertCameraTrackPoint(const String& AName, Integer AIndex, Single ATX, Single ATY, Single ATZ, Single AEX,
                               Single AEY, Single AEZ)
{
  // InsertPoint may refuse and return null; the coordinates are then dropped and no other point is
  // overwritten.
  if (TXCameraTrack* T = XCameraTrack(AName))
    if (TXCameraTrackPoint* P = T->InsertPoint(AIndex))
      XSetTrackPoint(P, ATX, ATY, ATZ, AEX, AEY, AEZ);
}

// A time of 0 would divide by zero: the track stays as it is. Why plain = target path, local = eye
// path: the camera track keeps its steps so, and its file and editor read them that way.
void ScrSetCameraTrackSmoothMoveTime(const String& AName, Single ATime)
{
  if (TXCameraTrack* T = XCameraTrack(AName); T && ATime != 0)
    T->SetSmoothMoveTime(ATime);
}

void ScrSetCameraTrackSmoothLocalMoveTime(const String& AName, Single ATime)
{
  if (TXCameraTrack* T = XCameraTrack(AName); T && ATime != 0)
    T->SetSmoothLocalMoveTime(ATime);
}

// ---- placement and directions

void ScrSetMainCameraRotateXYZ(Single AX, Single AY, Single AZ)
{
  // Replaces the whole direction with the three values as they come; no normalizing happens here.
  if (TXCamera* C = XCamera())
    C->TargetDirection = {AX, AY, AZ};
}

void ScrSetMainCameraPositionXZ(Single AX, Single AZ)
{
  if (TXCamera* C = XCamera()) {
    // The ray cast target has two coordinates on the ground plane, so its Y takes the world Z.
    C->SetRayCastTargetX(AX);
    C->SetRayCastTargetY(AZ);
  }
}

void ScrSetMainCameraMoveToTargetXZ(Single AX, Single AZ)
{
  if (TXCamera* C = XCamera()) {
    // The goal is written before the move is switched on, so the move cannot begin with the goal
    // of an earlier call. As with the ray cast target, Y holds the world Z.
    C->MoveToTargetX = AX;
    C->MoveToTargetY = AZ;
    C->SetMoveToTarget(true);
  }
}

// One stored axis serves two opposite directions through ASign: with a PitchAxis of (1, 0, 0), the
// left function gives (1, 0, 0) and the right one (-1, 0, 0). Without a camera the script's
// variables keep their old values.
template <TVector3f TXCamera::*ADirection, int ASign>
void XGetCameraDirection(TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  if (const TXCamera* C = XCamera()) {
    const TVector3f& D = C->*ADirection;
    XPut({ASign * D.X, ASign * D.Y, ASign * D.Z}, AX, AY, AZ);
  }
}
constexpr auto ScrGetCameraAbsoluteLeftDirection = &XGetCameraDirection<&TXCamera::PitchAxis, 1>;
constexpr auto ScrGetCameraAbsoluteRightDirection = &XGetCameraDirection<&TXCamera::PitchAxis, -1>;
constexpr auto ScrGetCameraAbsoluteForwardDirection = &XGetCameraDirection<&TXCamera::HorizontalForward, 1>;
constexpr auto ScrGetCameraAbsoluteBackwardDirection = &XGetCameraDirection<&TXCamera::HorizontalForward, -1>;

void ScrGetCameraAbsolutePosition(TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  if (TXCamera* C = XCamera()) {
    // Only X, Y and Z of the four-component position are passed on; W is dropped without a
    // division.
    const TVector4f P = C->GetWorldPosition();
    XPut({P.X, P.Y, P.Z}, AX, AY, AZ);
  }
}

void ScrGetCameraPosition(TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  // These are the camera's own coordinates, which this code treats as an offset from the target.
  // For the place in the world use ScrGetCameraAbsolutePosition.
  if (const TXCamera* C = XCamera())
    XPut(XAffine(C->Position()), AX, AY, AZ);
}

void ScrGetCameraTargetPosition(TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  // Needs a target object as well as a camera; if either is missing, the variables are left as
  // they were.
  if (const TXCamera* C = XCamera(); C && C->TargetObject())
    XPut(XAffine(C->TargetObject()->Position()), AX, AY, AZ);
}

Single ScrGetCameraAbsoluteHeightByXZ(Single AX, Single AZ)
{
  TXProject* P = XStageProject();
  return P ? P->TerrainHeightAt(AX, AZ) : 0.f;
}

// With a SphereLength of 0 the profile has no length to divide by: the camera keeps the height
// it has above its target.
Single ScrGetCameraElasticAbsoluteHeightByXZ(Single AX, Single AZ)
{
  const TXCamera* C = XCamera();
  if (!C)
    return 0;
  const TXCameraRestrictInfo& R = C->RestrictInfo();
  // D is the length of (AX, AZ) itself, measured from the origin of those coordinates.
  const Single D = std::sqrt(AX * AX + AZ * AZ);
  // The profile is a sine wave shifted to start at its lowest point. D = 0 gives 0, D =
  // SphereLength gives SphereHeight, and D = 2 * SphereLength gives the peak of twice
  // SphereHeight, after which it falls again. With SphereLength 20, SphereHeight 8 and D = 10, the
  // sine is taken at -pi/4, so H = (1 - 0.707) * 8, about 2.34.
  const Single H = R.SphereLength == 0 ? C->Position()->Y()
                                       : (std::sin(D * cPi / (2 * R.SphereLength) - cPi / 2) + 1) * R.SphereHeight;
  // The profile height sits on top of the terrain at the same X and Z; with no stage project the
  // terrain part is 0 and only H remains.
  return ScrGetCameraAbsoluteHeightByXZ(AX, AZ) + H;
}

Single ScrGetCameraDistanceToTargetObject()
{
  const TXCamera* C = XCamera();
  // The position is an offset from the target, so its length is already the distance and no target
  // needs to be read. A result of 0 can also mean that there is no camera.
  return C ? C->Position()->VectorLength() : 0.f;
}

// ---- elastic camera

void ScrSetCameraElasticMoveDirection(Single AX, Single AY, Single AZ)
{
  if (TXCamera* C = XCamera()) {
    // The direction goes in before the mode is switched on, so the mode does not start with an
    // older direction. It stays on until ScrSetCameraElasticMoveTurnOff.
    C->SetElasticMoveDirection({AX, AY, AZ});
    C->SetElasticMoveMode(true);
  }
}

void ScrSetCameraElasticRotateFactor(Single AFactor)
{
  if (TXCamera* C = XCamera()) {
    // Setting the factor also turns the mode on, even for a factor of 0. Only the horizontal
    // rotation is touched; the vertical one has its own factor and mode.
    C->RotateFactor = AFactor;
    C->SetElasticRotateMode(true);
  }
}

void ScrSetCameraElasticVRotateFactor(Single AFactor)
{
  if (TXCamera* C = XCamera()) {
    C->VRotateFactor = AFactor;
    C->SetElasticVRotateMode(true);
  }
}

void ScrSetCameraElasticMoveTurnOff()
{
  if (TXCamera* C = XCamera())
    C->SetElasticMoveMode(false);
}

void ScrSetCameraElasticRotationTurnOff()
{
  if (TXCamera* C = XCamera()) {
    // The two rotation modes are switched on separately but go off together. The factors keep
    // their values.
    C->SetElasticRotateMode(false);
    C->SetElasticVRotateMode(false);
  }
}

void ScrSetCameraElasticTargetObject(Integer AHandle)
{
  if (TXCamera* C = XCamera())
    C->SetElasticTargetObject(GetDMScript()->CastGameObject(AHandle));
}

// The result 0 covers both no object and a scene object that is not a game object, so a script
// cannot tell the two apart.
Integer XSceneObjectHandle(TQVRBaseSceneObject* AObject)
{
  TXGameObject* O = AObject ? XAsGameObject(AObject) : nullptr;
  return O ? Integer(O->Handle()) : 0;
}

Integer ScrGetCameraElasticTargetObject()
{
  const TXCamera* C = XCamera();
  return C ? XSceneObjectHandle(C->ElasticTargetObject()) : 0;
}

void ScrSetCameraElasticRestrict(Single ALeftX, Single ATopY, Single ARightX, Single ABottomY)
{
  if (TXCamera* C = XCamera()) {
    // A copy is taken and handed back whole, so the height and sphere values set by
    // ScrSetCameraRestrictInfo survive a change of the four borders. Top maps to ForwardY and
    // bottom to BackwardY.
    TXCameraRestrictInfo R = C->RestrictInfo();
    R.LeftX = ALeftX;
    R.RightX = ARightX;
    R.ForwardY = ATopY;
    R.BackwardY = ABottomY;
    C->SetRestrictInfo(R);
  }
}

void ScrGetCameraElasticRestrict(TDSVar<Single> ALeftX, TDSVar<Single> ATopY, TDSVar<Single> ARightX,
                                 TDSVar<Single> ABottomY)
{
  if (const TXCamera* C = XCamera()) {
    const TXCameraRestrictInfo& R = C->RestrictInfo();
    ALeftX.Set(R.LeftX);
    ATopY.Set(R.ForwardY);
    ARightX.Set(R.RightX);
    ABottomY.Set(R.BackwardY);
  }
}

// The height of the new offset is the profile's; without a profile length the height stays.
template <void (TXCamera::*ASet)(Single)>
void XSetElasticTarget(Single AValue)
{
  TXCamera* C = XCamera();
  if (!C)
    return;
  // Read before the setter runs, since the setter may change the height along with the rest of the
  // offset.
  const Single Height = C->WantedEyeOffset.Y;
  (C->*ASet)(AValue);
  // Only Y is put back. The X and Z that the setter worked out for the new distance or angle stay
  // in force.
  if (C->RestrictInfo().SphereLength == 0)
    C->WantedEyeOffset.Y = Height;
}
constexpr auto ScrSetCameraElasticTargetDistance = &XSetElasticTarget<&TXCamera::SetElasticTargetDistance>;
constexpr auto ScrSetCameraElasticTargetAngle = &XSetElasticTarget<&TXCamera::SetElasticTargetAngle>;

void ScrSetCameraRestrictInfo(Single ALeftX, Single ARightX, Single AForwardY, Single ABackwardY, Single AHeightTargetMin,
                              Single ASphereHeight, Single ASphereHeightMin, Single ASphereLength, Single ASphereLengthMin)
{
  // The values fill the structure by position, and they are all of type Single, so a swapped pair
  // would still compile. Keep this order in step with the fields of TXCameraRestrictInfo.
  if (TXCamera* C = XCamera())
    C->SetRestrictInfo({ALeftX, ARightX, AForwardY, ABackwardY, AHeightTargetMin, ASphereHeight, ASphereHeightMin,
                        ASphereLength, ASphereLengthMin});
}

void ScrGetCameraRestrictInfo(TDSVar<Single> ALeftX, TDSVar<Single> ARightX, TDSVar<Single> AForwardY,
                              TDSVar<Single> ABackwardY, TDSVar<Single> AHeightTargetMin, TDSVar<Single> ASphereHeight,
                              TDSVar<Single> ASphereHeightMin, TDSVar<Single> ASphereLength, TDSVar<Single> ASphereLengthMin)
{
  if (const TXCamera* C = XCamera()) {
    const TXCameraRestrictInfo& R = C->RestrictInfo();
    ALeftX.Set(R.LeftX);
    ARightX.Set(R.RightX);
    AForwardY.Set(R.ForwardY);
    ABackwardY.Set(R.BackwardY);
    AHeightTargetMin.Set(R.HeightTargetMin);
    ASphereHeight.Set(R.SphereHeight);
    ASphereHeightMin.Set(R.SphereHeightMin);
    ASphereLength.Set(R.SphereLength);
    ASphereLengthMin.Set(R.SphereLengthMin);
  }
}

void ScrSetCameraFreeRotationInfo(Single AMinHeightMinAngle, Single AMinHeightMaxAngle, Single AMaxHeightMinAngle,
                                  Single AMaxHeightMaxAngle, Single AAngleLerpPower, Single AMinDist, Single AMaxDist,
                                  Single AMaxHeightLerpFactor)
{
  // Filled by position as well, so the order must follow the fields of TXCameraFreeRotationInfo;
  // the getter below shows which value belongs to which field.
  if (TXCamera* C = XCamera())
    C->FreeRotation = {AMinHeightMinAngle, AMinHeightMaxAngle, AMaxHeightMinAngle, AMaxHeightMaxAngle, AAngleLerpPower,
                       AMinDist, AMaxDist, AMaxHeightLerpFactor};
}

void ScrGetCameraFreeRotationInfo(TDSVar<Single> AMinHeightMinAngle, TDSVar<Single> AMinHeightMaxAngle,
                                  TDSVar<Single> AMaxHeightMinAngle, TDSVar<Single> AMaxHeightMaxAngle,
                                  TDSVar<Single> AAngleLerpPower, TDSVar<Single> AMinDist, TDSVar<Single> AMaxDist,
                                  TDSVar<Single> AMaxHeightLerpFactor)
{
  if (const TXCamera* C = XCamera()) {
    const TXCameraFreeRotationInfo& F = C->FreeRotation;
    AMinHeightMinAngle.Set(F.MinHeightMinAngle);
    AMinHeightMaxAngle.Set(F.MinHeightMaxAngle);
    AMaxHeightMinAngle.Set(F.MaxHeightMinAngle);
    AMaxHeightMaxAngle.Set(F.MaxHeightMaxAngle);
    AAngleLerpPower.Set(F.AngleLerpPower);
    AMinDist.Set(F.MinDistToTargetObject);
    AMaxDist.Set(F.MaxDistToTargetObject);
    AMaxHeightLerpFactor.Set(F.MaxHeightLerpFactor);
  }
}

// ---- marked object

void ScrSetCameraRelativeMarkQuarter(const String& AName)
{
  if (TXCamera* C = XCamera())
    C->RelativeMarkQuarter = TXRelativeQuarter(EnumIndexOfNameFromFirst(RelativeQuarterNames, AName, rqBack));
}

String ScrGetCameraRelativeMarkQuarter()
{
  const TXCamera* C = XCamera();
  return C ? EnumValueName(RelativeQuarterNames, C->RelativeMarkQuarter) : String();
}

void ScrSetCameraMarkObjectByHandle(Integer AHandle)
{
  if (TXCamera* C = XCamera())
    C->SetMarkObject(GetDMScript()->CastGameObject(AHandle));
}

Integer ScrGetCameraMarkObjectHandle()
{
  TXCamera* C = XCamera();
  return C ? XSceneObjectHandle(C->MarkObject()) : 0;
}

// ---- camera infos

void ScrAddCameraInfo(const String& AName)
{
  // Because the list shortens long names, an info added under more than 20 characters is not found
  // again by that full name. ScrGetCameraInfoNameByIndex returns the name as it was kept.
  if (TXCameraList* L = XCameraList())
    L->AddInfo(AName);
}

String ScrGetCameraInfoNameByIndex(Integer AIndex)
{
  TXCameraList* L = XCameraList();
  // The range is checked before GetInfo is called: with three infos the indexes 0 to 2 are valid,
  // and others give an empty string.
  return L && AIndex >= 0 && AIndex < L->Count() ? L->GetInfo(AIndex)->Name : String();
}

void ScrCameraInfoSaveFromCurrentView(const String& AName)
{
  // While the camera is tracking or moving or turning to its mark object, nothing is saved and the
  // info keeps its earlier view.
  if (TXCameraInfo* I = XCameraInfo(AName))
    if (TXCamera* C = XFreeCamera())
      C->SaveToCameraInfo(I);
}

void ScrCameraInfoNormalizeToElastic(const String& AName)
{
  if (TXCameraInfo* I = XCameraInfo(AName))
    XCamera()->NormalizeInfoToElastic(I);
}

void ScrCameraInfoNormalizeToFreeRotation(const String& AName)
{
  if (TXCameraInfo* I = XCameraInfo(AName))
    XCamera()->NormalizeInfoToFreeRotation(I);
}

bool ScrCameraInfoLoadWithProperties(Single ATX, Single ATY, Single ATZ, Single ACX, Single ACY, Single ACZ)
{
  TXCamera* C = XFreeCamera();
  TXCameraList* L = XCameraList();
  if (!C || !L)
    return false;
  // The camera stores its eye relative to the target, while scripts pass both in world
  // coordinates. Target (10, 0, 5) and eye (10, 8, -5) give the offset (0, 8, -10).
  const TVector3f T{ATX, ATY, ATZ}, D{ACX - ATX, ACY - ATY, ACZ - ATZ};
  // With smoothing on, the view is only set as the end of a move, and both end values are in place
  // before the move starts. The result true then means that the move was started, not that the
  // camera has arrived.
  if (L->SmoothingChange) {
    C->MoveEndTarget = T;
    C->MoveEndOffset = D;
    C->SetMoveToPosition(true);
  } else {
    // Without a target object the target point is ignored and just the offset is applied.
    if (C->TargetObject())
      C->TargetObject()->Position()->SetPoint(T.X, T.Y, T.Z);
    C->Position()->SetPoint(D.X, D.Y, D.Z);
  }
  return true;
}

bool ScrCameraInfoSaveWithProperties(const String& AName, Single ATX, Single ATY, Single ATZ, Single ACX, Single ACY,
                                     Single ACZ)
{
  TXCameraInfo* I = XCameraInfo(AName);
  if (!I)
    return false;
  XCamera()->SaveToCameraInfo(I);
  // These lines must follow SaveToCameraInfo, which fills the info from the current camera. In the
  // reverse order the current view would replace the target and eye given by the script. The eye
  // is again stored as an offset.
  I->TargetX = ATX, I->TargetY = ATY, I->TargetZ = ATZ;
  I->PosX = ACX - ATX, I->PosY = ACY - ATY, I->PosZ = ACZ - ATZ;
  return true;
}

bool ScrCameraInfoReadProperties(const String& AName, TDSVar<Single> ATX, TDSVar<Single> ATY, TDSVar<Single> ATZ,
                                 TDSVar<Single> ACX, TDSVar<Single> ACY, TDSVar<Single> ACZ)
{
  const TXCameraInfo* I = XCameraInfo(AName);
  if (!I)
    return false;
  XPut({I->TargetX, I->TargetY, I->TargetZ}, ATX, ATY, ATZ);
  // Undoes the subtraction made on saving: target (10, 0, 5) plus offset (0, 8, -10) gives the eye
  // (10, 8, -5). For an unknown name the function returns false earlier and writes no variable.
  XPut({I->TargetX + I->PosX, I->TargetY + I->PosY, I->TargetZ + I->PosZ}, ACX, ACY, ACZ);
  return true;
}

void ScrCameraInfoLoadToCurrentView(const String& AName)
{
  // XFreeCamera serves purely as a permission test here; the view itself is applied by the camera
  // list.
  if (const TXCameraInfo* I = XCameraInfo(AName))
    if (XFreeCamera())
      XCameraList()->ApplyInfo(I);
}

void ScrCameraInfoAssignFromCamera(const String& AName, const String& AFrom)
{
  TXCameraInfo* To = XCameraInfo(AName);
  const TXCameraInfo* From = XCameraInfo(AFrom);
  // Both infos must exist, as none is created here. The target info keeps its own name, so scripts
  // still find it under that name.
  if (To && From)
    TXCameraList::CopyInfoKeepName(From, To);
}

void ScrDeleteCameraInfo(const String& AName)
{
  // The whole-name test comes first, so a name that is too long deletes nothing instead of
  // reaching the list.
  if (XCameraInfo(AName))
    XCameraList()->DeleteInfoByName(AName);
}

void ScrSetCameraInfoSmoothingTime(Single ATime)
{
  // A time of 0 or less is ignored and the earlier smoothing time stays.
  if (TXCameraList* L = XCameraList(); L && ATime > 0)
    L->SmoothingTime = ATime;
}

// Asks whether the list holds a view of this name; it says nothing about the game camera itself.
bool ScrGetCameraExist(const String& AName) { return XCameraInfo(AName) != nullptr; }

Single ScrCameraInfoReadDepthOfView(const String& AName)
{
  const TXCameraInfo* I = XCameraInfo(AName);
  // A result of 0 may be a stored value or an unknown name; ScrGetCameraExist tells them apart.
  return I ? I->DepthOfView : 0.f;
}

void ScrCameraInfoWriteDepthOfView(const String& AName, Single AValue)
{
  if (TXCameraInfo* I = XCameraInfo(AName))
    I->DepthOfView = AValue;
}

// ---- optics, bounds, files and conversions

void ScrSetCameraBounded(bool AValue)
{
  if (TXCamera* C = XCamera()) {
    C->SetBounded(AValue);
    // The index is cleared whether the bound is switched on or off, so none chosen before the
    // change is carried over.
    C->NearestGroupIndex = -1;
  }
}

void ScrSetCameraPropertiesFromFile(const String& AFileName)
{
  TXProject* P = XStageProject();
  if (!P || !P->Resource() || !P->Camera())
    return;
  // Only the name is handed over here, and it goes to the project's resource, not to the camera,
  // although a camera must exist for the call to have an effect.
  P->Resource()->SetCameraElasticFileName(AFileName);
}

String ScrGetCameraPropertieFileName()
{
  TXProject* P = XStageProject();
  return P && P->Resource() ? P->Resource()->Value(rkCameraElasticFileName) : String();
}

void ScrSetCameraFocalLengthInfo(Single AMin, Single AMax, Single APower)
{
  if (TXCamera* C = XCamera()) {
    // The limits are stored as given, with no check that AMin is below AMax.
    C->MinFocalLength = AMin;
    C->MaxFocalLength = AMax;
    C->FocalLengthPower = APower;
  }
}

void ScrGetCameraFocalLengthInfo(TDSVar<Single> AMin, TDSVar<Single> AMax, TDSVar<Single> APower)
{
  if (const TXCamera* C = XCamera())
    XPut({C->MinFocalLength, C->MaxFocalLength, C->FocalLengthPower}, AMin, AMax, APower);
}

void ScrSetCameraSceneScale(Single AX, Single AY)
{
  if (TXCamera* C = XCamera()) {
    C->SetSceneScaleX(AX);
    C->SetSceneScaleY(AY);
  }
}

void ScrGetCameraSceneScale(TDSVar<Single> AX, TDSVar<Single> AY)
{
  if (const TXCamera* C = XCamera()) {
    AX.Set(C->SceneScaleX());
    AY.Set(C->SceneScaleY());
  }
}

void ScrGetCameraFrustumQuadrangle(TDSVar<Single> AX0, TDSVar<Single> AY0, TDSVar<Single> AZ0, TDSVar<Single> AX1,
                                   TDSVar<Single> AY1, TDSVar<Single> AZ1, TDSVar<Single> AX2, TDSVar<Single> AY2,
                                   TDSVar<Single> AZ2, TDSVar<Single> AX3, TDSVar<Single> AY3, TDSVar<Single> AZ3)
{
  TXProject* P = XStageProject();
  // Each link from project to render tree to space partition may be missing; the twelve variables
  // then stay unchanged.
  const TXSpacePartition* S = P && P->RenderTree() ? P->RenderTree()->SpacePartition() : nullptr;
  if (!S)
    return;
  // The corners are those the space partition last stored; nothing is computed from the camera at
  // this point. They are passed on in their stored order.
  const TQuadXZ& Q = S->CameraFootprint;
  XPut(Q[0], AX0, AY0, AZ0);
  XPut(Q[1], AX1, AY1, AZ1);
  XPut(Q[2], AX2, AY2, AZ2);
  XPut(Q[3], AX3, AY3, AZ3);
}

Single ScrGetCameraFieldOfViewByFocalLength(Single AFocalLength, Single AViewport)
{
  if (AFocalLength == 0)
    return 0;
  // Half the viewport over the focal length is the tangent of half the angle, and the result is in
  // degrees. A viewport of 2 and a focal length of 1 give 2 * atan(1), which is 90.
  return 2 * std::atan(AViewport / 2 / AFocalLength) * 180 / cPi;
}

// A field of view of 0 would divide by zero: it gives 0, as a focal length of 0 does the other way.
Single ScrGetCameraFocalLengthByFieldOfView(Single AFieldOfView, Single AViewport)
{
  if (AFieldOfView == 0)
    return 0;
  // The inverse of the function above, with the angle in degrees: 90 and a viewport of 2 give 2 /
  // (2 * tan 45), which is 1. A round trip works only with the same viewport both ways.
  return AViewport / (2 * std::tan(AFieldOfView / 2 * cPi / 180));
}

// The included entries can refer to the functions and constants of this unnamed namespace, so the
// table has to stay inside it and below their definitions.
const std::vector<TXBindingEntry> CameraFunctions{
#include "camera_table.inc"
};

} // namespace

// The span is a view of the table, not a copy. It stays valid because the vector has static
// storage and is const.
std::span<const TXBindingEntry> CameraScriptFunctionTable() { return CameraFunctions; }

void RegisterCameraScriptFunctions(TXDMScript& AHost)
{
  // Registers the same table that CameraScriptFunctionTable exposes, so a new entry shows up in
  // both.
  XRegisterBindingTable(AHost, CameraFunctions);
}
