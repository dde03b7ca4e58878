// enum_names.cpp - lookups over the enumeration name tables.
#include "qvrbase/core/enum_names.h"

namespace {

// Folds only A to Z, independent of the locale; every other byte, including those of multi-byte
// characters, must match exactly.
bool EnumNamesSameAscii(const char* A, const String& B)
{
  std::size_t I = 0;
  for (; A[I] != '\0'; ++I) {
    // B ran out before A did, so B is at best a prefix; the test also keeps B[I] within its
    // length.
    if (I >= B.size())
      return false;
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X = char(X - 'A' + 'a');
    if (Y >= 'A' && Y <= 'Z') Y = char(Y - 'A' + 'a');
    if (X != Y)
      return false;
  }
  // Reaching the end of A is not enough, as B may go on: "cmNone" against "cmNoneX" stops with I =
  // 6 while the size is 7, so they differ.
  return I == B.size();
}

// Casts the found index straight back to E, so a table must list its names in the order of the
// enumeration's values, starting at 0 without gaps. ADefault passes through as an int and need not
// have an entry in the table.
template <class E>
E EnumNamesFirst(TEnumNames ANames, const String& AName, E ADefault)
{
  return E(EnumIndexOfNameFromFirst(ANames, AName, int(ADefault)));
}

// Differs from EnumNamesFirst only for a table that holds the same name more than once, letter
// case aside: here the highest index wins.
template <class E>
E EnumNamesLast(TEnumNames ANames, const String& AName, E ADefault)
{
  return E(EnumIndexOfNameFromLast(ANames, AName, int(ADefault)));
}

}  // namespace

String EnumValueName(TEnumNames ANames, int AValue)
{
  // Both bounds are tested before the table is read, since a cast or a stored number can give an
  // enumeration variable a value without a name. With 3 names, 2 gives the last one, while 3 and
  // -1 give an empty string.
  if (AValue < 0 || std::size_t(AValue) >= ANames.size())
    return String();
  return ANames[std::size_t(AValue)];
}

int EnumIndexOfNameFromFirst(TEnumNames ANames, const String& AName, int ADefault)
{
  for (std::size_t I = 0; I < ANames.size(); ++I)
    if (EnumNamesSameAscii(ANames[I], AName))
      return int(I);
  return ADefault;
}

int EnumIndexOfNameFromLast(TEnumNames ANames, const String& AName, int ADefault)
{
  // The index is unsigned, so it is tested and then lowered in the loop condition: 3 names are
  // visited as 2, 1, 0. An empty table fails the test at once and gives ADefault.
  for (std::size_t I = ANames.size(); I-- > 0;)
    if (EnumNamesSameAscii(ANames[I], AName))
      return int(I);
  return ADefault;
}

String BoundingModeToStr(TXCollisionBoundingMode AValue) { return EnumValueName(CollisionBoundingModeNames, AValue); }
// An unknown name gives the default instead of an error, here and in the other lookups by name, so
// a caller cannot tell a misspelt name from the default's own.
TXCollisionBoundingMode StrToBoundingMode(const String& AName) { return EnumNamesFirst(CollisionBoundingModeNames, AName, cbmAABB); }
String BoundingDataToStr(TXCollisionBoundingData AValue) { return EnumValueName(CollisionBoundingDataNames, AValue); }
TXCollisionBoundingData StrToBoundingData(const String& AName) { return EnumNamesFirst(CollisionBoundingDataNames, AName, cbdGeometry); }
String BoundingSpaceToStr(TXCollisionBoundingSpace AValue) { return EnumValueName(CollisionBoundingSpaceNames, AValue); }
TXCollisionBoundingSpace StrToBoundingSpace(const String& AName) { return EnumNamesFirst(CollisionBoundingSpaceNames, AName, cbsProj); }
String ControlModeToStr(TXControlMode AValue) { return EnumValueName(ControlModeNames, AValue); }
// Only these two values index the table; any other, in range or not, gives the literal "pmNone",
// where the other conversions give an empty string for a value outside their table.
String ProjectModeToStr(TXProjectMode AValue) { return AValue == pmEdit || AValue == pmRun ? ProjectModeNames[AValue] : "pmNone"; }
TXControlMode StrToControlMode(const String& AName) { return EnumNamesFirst(ControlModeNames, AName, cmNone); }
String ActorAnimationModeToStr(TActorAnimationMode AValue) { return EnumValueName(ActorAnimationModeNames, AValue); }
TActorAnimationMode StrToActorAnimationMode(const String& AName) { return EnumNamesFirst(ActorAnimationModeNames, AName, aamNone); }
String AnimationCyclesModeToStr(TXAnimationCyclesMode AValue) { return EnumValueName(AnimationCyclesModeNames, AValue); }
TXAnimationCyclesMode StrToAnimationCyclesMode(const String& AName) { return EnumNamesFirst(AnimationCyclesModeNames, AName, acmNone); }
String MovementModeToStr(TXMovementMode AValue) { return EnumValueName(MovementModeNames, AValue); }
TXMovementMode StrToMovementMode(const String& AName) { return EnumNamesFirst(MovementModeNames, AName, mmNone); }
TXTargetRotatingMode StrToTargetRotatingMode(const String& AName) { return EnumNamesFirst(TargetRotatingModeNames, AName, trmNone); }
String GridFormatToStr(TXGridFormat AValue) { return EnumValueName(GridFormatNames, AValue); }
TXGridFormat StrToGridFormat(const String& AName) { return EnumNamesFirst(GridFormatNames, AName, gfNone); }
String RelativePositionToStr(TXRelativePosition AValue) { return EnumValueName(RelativePositionNames, AValue); }
String RelativeQuarterToStr(TXRelativeQuarter AValue) { return EnumValueName(RelativeQuarterNames, AValue); }
TXRelativeQuarter StrToRelativeQuarter(const String& AName) { return EnumNamesFirst(RelativeQuarterNames, AName, rqBack); }
String CameraControlModeToStr(TXCameraControlMode AValue) { return EnumValueName(CameraControlModeNames, AValue); }
TXCameraControlMode StrToCameraControlMode(const String& AName) { return EnumNamesFirst(CameraControlModeNames, AName, ccmNone); }
String OffsetCollideOptionToStr(TXOffsetCollideOption AValue) { return EnumValueName(OffsetCollideOptionNames, AValue); }
TXOffsetCollideOption StrToOffsetCollideOption(const String& AName) { return EnumNamesFirst(OffsetCollideOptionNames, AName, ocoTerrain); }
String VAlignToStr(TQVRVAlign AValue) { return EnumValueName(VAlignNames, AValue); }
// The lookups by name from here to the end search backwards, so for a repeated name the later
// entry decides. Changing one to EnumNamesFirst would alter its result only for such a table.
TQVRVAlign StrToVAlign(const String& AName) { return EnumNamesLast(VAlignNames, AName, valTop); }
String HAlignToStr(TQVRHAlign AValue) { return EnumValueName(HAlignNames, AValue); }
TQVRHAlign StrToHAlign(const String& AName) { return EnumNamesLast(HAlignNames, AName, halLeft); }
TXSelectionPickingMode StrToSelectionMode(const String& AName) { return EnumNamesLast(SelectionPickingModeNames, AName, spmClear); }
String TriggerEventTypeToStr(TXTriggerEventType AValue) { return EnumValueName(TriggerEventTypeNames, AValue); }
TXTriggerEventType StrToTriggerEventType(const String& AName) { return EnumNamesLast(TriggerEventTypeNames, AName, tetOneShot); }
String TriggerEventModeToStr(TXTriggerEventMode AValue) { return EnumValueName(TriggerEventModeNames, AValue); }
TXTriggerEventMode StrToTriggerEventMode(const String& AName) { return EnumNamesLast(TriggerEventModeNames, AName, temCadencer); }
