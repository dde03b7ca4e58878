// enum_names.h - the game's enumerations and the value names files and scripts store them by.
// Each table lists the names in value order; reading compares without regard to ASCII case.
#pragma once

#include <cstddef>
#include <span>

#include "rtl/types.h"

// Gives scripts and files a stable text for small enumerated values: a table turns a value into
// its name by position, and a lookup turns a name back into an index, which is the value. The
// typed functions at the end offer the same for single enumerations. No enumerator has an explicit
// number, so declaration order fixes both the value and the table row, and an enumeration and its
// table have to change together. All but TXScenarioProgressMode are unscoped, so their enumerators
// need distinct names and convert to the int parameter of EnumValueName without a cast.
enum TXCollisionBoundingMode : Byte { cbmAABB, cbmSphere };
enum TXCollisionBoundingData : Byte { cbdGeometry, cbdCustom };
enum TXCollisionBoundingSpace : Byte { cbsProj, cbsAbs };
enum TXControlMode : Byte { cmNone, cmPC, cmPlayer };
enum TXProjectMode : Byte { pmNone, pmEdit, pmRun };
// Scoped: its values share their names with the selection picking modes.
enum class TXScenarioProgressMode : Byte { spmNone, spmRecording, spmPlaying };
enum TActorAnimationMode : Byte {
  aamNone, aamPlayOnce, aamLoop, aamBounceForward, aamBounceBackward, aamLoopBackward, aamExternal
};
enum TXAnimationCyclesMode : Byte { acmNone, acmPlayOnce, acmLoop };
enum TXMovementMode : Byte {
  mmNone, mmDoTrackOnce, mmDoTrackListLoop, mmDoTrackListBounceForward, mmDoTrackListBounceBackward,
  mmDoTrackPosition
};
enum TXTargetRotatingMode : Byte {
  trmNone, trmToTargetObject, trmToTargetCoordinates, trmToTargetDirectionVector
};
enum TXGridFormat : Byte { gfNone, gfWedge, gfLine, gfChess };
enum TXRelativePosition : Byte { rpNone, rpLeft, rpRight };
// Opposite quarters are two apart: rqBack 0 and rqFront 2, rqLeft 1 and rqRight 3. So (value + 2)
// % 4 gives the opposite quarter as long as this order stands.
enum TXRelativeQuarter : Byte { rqBack, rqLeft, rqFront, rqRight };
enum TXCameraControlMode : Byte { ccmNone, ccmRTS };
// ocoNone comes last, as 3, so a zero-filled field holds ocoTerrain and not ocoNone.
enum TXOffsetCollideOption : Byte { ocoTerrain, ocoWater, ocoTerrainWater, ocoNone };
// aarNone is 2 and sits before aarTransform, so a test such as value < aarNone leaves aarTransform
// out, and a zero-filled field holds aarMorph.
enum TActorAnimationReference : Byte { aarMorph, aarSkeleton, aarNone, aarTransform };
enum TMeshNormalsOrientation : Byte { mnoDefault, mnoInvert };
enum TActorFrameInterpolation : Byte { afpNone, afpLinear, afpSkin, afpLSkin };
enum TMeshAutoCentering : Byte { macCenterX, macCenterY, macCenterZ, macUseBarycenter };
// The second value is stored under the file word "stoRectangle".
enum TXSelectionOption : Byte { stoCircle, stoTexture, stoBox };
// The first value is stored under the file word "achildRequered".
enum TXChildOption : Byte { achildRequered, achildAdditional, achildDisabled };
// A zero-filled field holds fasoInherited, while fasoNone is 3. The material enumeration below
// keeps the same layout.
enum TXFrameAnimationSynchronizeOption : Byte { fasoInherited, fasoFrame, fasoAnimation, fasoNone };
enum TXMaterialAnimationSynchronizeOption : Byte { masoInherited, masoMaterial, masoAnimation, masoNone };
enum TXStateMachineProgressOption : Byte { smpoVisible, smpoAlways, smpoActive, smpoNever };
enum TXStateMachineProgressChildrenOption : Byte {
  smpcoHigherPriority, smpcoLowerPriority, smpcoAnyPriority, smpcoNever
};
// An unqualified spmNone is this enumeration's value. The one of TXScenarioProgressMode has to be
// written with its type name in front.
enum TXSelectionPickingMode : Byte { spmNone, spmClear, spmXor, spmNot, spmRunTime };
enum TXHDRType : Byte { htNone, htPseudoHDR };
// The four parent forms repeat the first four in the same order, 4 higher: halRight is 1 and
// halParentRight is 5. A new form added to one half alone would break that step.
enum TQVRHAlign : Byte {
  halLeft, halRight, halMiddle, halRightWidth, halParentLeft, halParentRight, halParentMiddle,
  halParentRightWidth
};
// Same layout as the horizontal enumeration: valBottom is 1 and valParentBottom is 5.
enum TQVRVAlign : Byte {
  valTop, valBottom, valMiddle, valBottomHeight, valParentTop, valParentBottom, valParentMiddle,
  valParentBottomHeight
};
enum TXTriggerEventType : Byte { tetOneShot, tetContinuous, tetPeriodic };
enum TXTriggerEventMode : Byte { temCadencer };

// A name table: the names in value order.
using TEnumNames = std::span<const char* const>;

// The array length comes from the initialisers, so the compiler does not notice a name left out or
// swapped; the names after it would then stand for the wrong values. Here row 1 is "cbmSphere"
// because cbmSphere is 1. The same holds for the tables below. Being inline, each table is one
// object shared by all sources that include the header.
inline constexpr const char* CollisionBoundingModeNames[] = {"cbmAABB", "cbmSphere"};
inline constexpr const char* CollisionBoundingDataNames[] = {"cbdGeometry", "cbdCustom"};
inline constexpr const char* CollisionBoundingSpaceNames[] = {"cbsProj", "cbsAbs"};
inline constexpr const char* ControlModeNames[] = {"cmNone", "cmPC", "cmPlayer"};
inline constexpr const char* ProjectModeNames[] = {"pmNone", "pmEdit", "pmRun"};
inline constexpr const char* ActorAnimationModeNames[] = {
  "aamNone", "aamPlayOnce", "aamLoop", "aamBounceForward", "aamBounceBackward", "aamLoopBackward",
  "aamExternal"};
inline constexpr const char* AnimationCyclesModeNames[] = {"acmNone", "acmPlayOnce", "acmLoop"};
inline constexpr const char* MovementModeNames[] = {
  "mmNone", "mmDoTrackOnce", "mmDoTrackListLoop", "mmDoTrackListBounceForward",
  "mmDoTrackListBounceBackward", "mmDoTrackPosition"};
inline constexpr const char* TargetRotatingModeNames[] = {
  "trmNone", "trmToTargetObject", "trmToTargetCoordinates", "trmToTargetDirectionVector"};
inline constexpr const char* GridFormatNames[] = {"gfNone", "gfWedge", "gfLine", "gfChess"};
inline constexpr const char* RelativePositionNames[] = {"rpNone", "rpLeft", "rpRight"};
inline constexpr const char* RelativeQuarterNames[] = {"rqBack", "rqLeft", "rqFront", "rqRight"};
inline constexpr const char* CameraControlModeNames[] = {"ccmNone", "ccmRTS"};
inline constexpr const char* OffsetCollideOptionNames[] = {"ocoTerrain", "ocoWater", "ocoTerrainWater", "ocoNone"};
// "aarNone" belongs in row 2, not at an end, to match its value.
inline constexpr const char* ActorAnimationReferenceNames[] = {"aarMorph", "aarSkeleton", "aarNone", "aarTransform"};
inline constexpr const char* MeshNormalsOrientationNames[] = {"mnoDefault", "mnoInvert"};
inline constexpr const char* ActorFrameInterpolationNames[] = {"afpNone", "afpLinear", "afpSkin", "afpLSkin"};
inline constexpr const char* MeshAutoCenteringNames[] = {"macCenterX", "macCenterY", "macCenterZ", "macUseBarycenter"};
// Row 1 stands for stoTexture, so looking up the word "stoTexture" here finds nothing;
// "stoRectangle" gives 1.
inline constexpr const char* SelectionOptionNames[] = {"stoCircle", "stoRectangle", "stoBox"};
// The spelling of the first word is part of the stored format. Changing it here would leave files
// that hold the old word without a match.
inline constexpr const char* ChildOptionNames[] = {"achildRequered", "achildAdditional", "achildDisabled"};
inline constexpr const char* FrameAnimationSynchronizeOptionNames[] = {
  "fasoInherited", "fasoFrame", "fasoAnimation", "fasoNone"};
inline constexpr const char* MaterialAnimationSynchronizeOptionNames[] = {
  "masoInherited", "masoMaterial", "masoAnimation", "masoNone"};
inline constexpr const char* StateMachineProgressOptionNames[] = {
  "smpoVisible", "smpoAlways", "smpoActive", "smpoNever"};
inline constexpr const char* StateMachineProgressChildrenOptionNames[] = {
  "smpcoHigherPriority", "smpcoLowerPriority", "smpcoAnyPriority", "smpcoNever"};
// Belongs to TXSelectionPickingMode. A TXScenarioProgressMode value cast to int must not be looked
// up here: spmRecording is 1 and would come out as "spmClear".
inline constexpr const char* SelectionPickingModeNames[] = {"spmNone", "spmClear", "spmXor", "spmNot", "spmRunTime"};
inline constexpr const char* HDRTypeNames[] = {"htNone", "htPseudoHDR"};
inline constexpr const char* HAlignNames[] = {
  "halLeft", "halRight", "halMiddle", "halRightWidth", "halParentLeft", "halParentRight", "halParentMiddle",
  "halParentRightWidth"};
inline constexpr const char* VAlignNames[] = {
  "valTop", "valBottom", "valMiddle", "valBottomHeight", "valParentTop", "valParentBottom", "valParentMiddle",
  "valParentBottomHeight"};
inline constexpr const char* TriggerEventTypeNames[] = {"tetOneShot", "tetContinuous", "tetPeriodic"};
inline constexpr const char* TriggerEventModeNames[] = {"temCadencer"};

// The name of a value; empty for a value outside the table.
String EnumValueName(TEnumNames ANames, int AValue);
// Index of a name compared without regard to ASCII case, searching from the first name; ADefault when absent.
int EnumIndexOfNameFromFirst(TEnumNames ANames, const String& AName, int ADefault);
// The same, searching from the last name to the first.
int EnumIndexOfNameFromLast(TEnumNames ANames, const String& AName, int ADefault);

// The StrTo functions return a bare enumeration value, so the result itself has no separate sign
// for an unknown name. Code that must tell the two apart can search the table with
// EnumIndexOfNameFromFirst and a default outside it, such as -1. Within each table above the names
// differ even without regard to case, so searching from either end finds the same row.
String BoundingModeToStr(TXCollisionBoundingMode AValue);
TXCollisionBoundingMode StrToBoundingMode(const String& AName);
String BoundingDataToStr(TXCollisionBoundingData AValue);
TXCollisionBoundingData StrToBoundingData(const String& AName);
String BoundingSpaceToStr(TXCollisionBoundingSpace AValue);
TXCollisionBoundingSpace StrToBoundingSpace(const String& AName);
String ControlModeToStr(TXControlMode AValue);
// "pmNone" for any value other than pmEdit and pmRun.
String ProjectModeToStr(TXProjectMode AValue);
TXControlMode StrToControlMode(const String& AName);
String ActorAnimationModeToStr(TActorAnimationMode AValue);
TActorAnimationMode StrToActorAnimationMode(const String& AName);
String AnimationCyclesModeToStr(TXAnimationCyclesMode AValue);
TXAnimationCyclesMode StrToAnimationCyclesMode(const String& AName);
String MovementModeToStr(TXMovementMode AValue);
TXMovementMode StrToMovementMode(const String& AName);
// For the text of a value, pass TargetRotatingModeNames to EnumValueName.
TXTargetRotatingMode StrToTargetRotatingMode(const String& AName);
String GridFormatToStr(TXGridFormat AValue);
TXGridFormat StrToGridFormat(const String& AName);
// To read such a name back, search RelativePositionNames with one of the index functions and
// convert the result.
String RelativePositionToStr(TXRelativePosition AValue);
String RelativeQuarterToStr(TXRelativeQuarter AValue);
TXRelativeQuarter StrToRelativeQuarter(const String& AName);
String CameraControlModeToStr(TXCameraControlMode AValue);
TXCameraControlMode StrToCameraControlMode(const String& AName);
String OffsetCollideOptionToStr(TXOffsetCollideOption AValue);
TXOffsetCollideOption StrToOffsetCollideOption(const String& AName);
String VAlignToStr(TQVRVAlign AValue);
TQVRVAlign StrToVAlign(const String& AName);
String HAlignToStr(TQVRHAlign AValue);
TQVRHAlign StrToHAlign(const String& AName);
// An unknown name gives spmClear.
TXSelectionPickingMode StrToSelectionMode(const String& AName);
String TriggerEventTypeToStr(TXTriggerEventType AValue);
TXTriggerEventType StrToTriggerEventType(const String& AName);
String TriggerEventModeToStr(TXTriggerEventMode AValue);
TXTriggerEventMode StrToTriggerEventMode(const String& AName);
