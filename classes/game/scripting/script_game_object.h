// script_game_object.h - what the GameObject unit's sources share: the handle cast, the guard on
// script numbers that reach the scene, and the routines the unit's table (game_object.decl) names,
// defined in script_game_object_identity.cpp and script_game_object_placement.cpp. Main thread.
#pragma once

#include <initializer_list>

#include "game/objects/animation_controller.h"
#include "game/objects/collision_inertia.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/track_point.h"
#include "qvrbase/core/enum_names.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/families.h"
#include "script/sandbox/host_routine.h"

// The game object a handle designates; nil for a foreign handle.
inline TXGameObject* XGo(Integer AHandle) { return GetDMScript()->CastGameObject(AHandle); }
// The owner of the running machine when it is a game object; nil otherwise.
TXGameObject* XMyGo();

// Whether every value is finite. A non-finite one is refused: a line goes to the debug log once per
// running state (machine and state name), and the caller returns its failure value, so that the
// space partition and the world grid never see a NaN or an infinity.
bool XGoFinite(const char* ARoutine, std::initializer_list<Single> AValues);

// ---- placement families (the table names them with the vector or the operation)

// The vectors the axis getters read.
TVector4f XGoPosition(TXGameObject* AObject);
// XGoPosition and the getters after it share one exact signature, an object in and a TVector4f by
// value out, because XGoAxis takes such a pointer as its AVector argument; a getter that returned
// a reference would not fit. XGoAxis calls them only once XGo has found an object, so on that path
// AObject is not nil.
TVector4f XGoScale(TXGameObject* AObject);
TVector4f XGoVirtualUp(TXGameObject* AObject);
TVector4f XGoTransformedVirtualDirection(TXGameObject* AObject);
TVector4f XGoTransformedVirtualUp(TXGameObject* AObject);
TVector4f XGoFromGroupDirection(TXGameObject* AObject);

// Float (Integer handle): component AAxis (0 X, 1 Y, 2 Z) of the vector; AFailure (else 0.0) for a
// foreign handle.
template <TVector4f (*AVector)(TXGameObject*), int AAxis, auto... AFailure>
Single XGoAxis(Integer AHandle)
{
  // The whole vector is made and one component taken from it, so a script that reads X, Y and Z
  // through three routines makes it three times. The axis is fixed at compile time:
  // XGoAxis<&XGoScale, 1> calls XGoScale and returns element 1, the Y value.
  if (TXGameObject* O = XGo(AHandle))
    return AVector(O)[AAxis];
  // The optional template argument replaces 0.0 as the answer for a foreign handle. It comes back
  // as an ordinary Single, so a script can tell it from a real reading only when the vector cannot
  // hold that value.
  return XFailureValue<Single, AFailure...>();
}

// void (Integer handle, Float...): one operation of the object, refused when an argument is not
// finite.
template <auto AMethod> struct TXGoCall;
// Takes the class and the parameter list apart from the method pointer. Only non-const methods
// returning void match; the primary template is declared but never defined, so naming a getter or
// a const method here stops the build instead of binding something wrong.
template <typename C, typename... A, void (C::*AMethod)(A...)>
struct TXGoCall<AMethod>
{
  // Static, so its address is a plain function pointer with the handle in front of the method's
  // own parameters: for a method taking three Singles it is void (Integer, Single, Single,
  // Single).
  static void Call(Integer AHandle, A... AArgs)
  {
    // C must be TXGameObject or one of its bases, as the method is applied to this pointer.
    TXGameObject* O = XGo(AHandle);
    // The object is tested first, so a foreign handle ends here without reaching XGoFinite and its
    // log line. The check sees each argument converted to Single, while the method gets the
    // arguments as passed. One NaN among three coordinates refuses the whole call, so the object
    // keeps its former state and never takes two new values and one old. The log text is the same
    // for every method bound this way.
    if (O && XGoFinite("GameObject placement", {Single(AArgs)...}))
      (O->*AMethod)(AArgs...);
  }
};
// Taking the address instantiates the matching TXGoCall, so a table row needs only the method, and
// an unsuitable method shows up where the row is compiled. A void method needs no failure value: a
// refused call simply changes nothing.
template <auto AMethod> inline constexpr auto XGoCall = &TXGoCall<AMethod>::Call;

// ---- identity, names, owner and group
Integer ScrGetGameObjectRaceTag(Integer AHandle);
// The player comes first and by name here. ScrGetGameObjectHandleByIndex takes the index first and
// the player as an Integer, so the two argument orders must not be carried over from one to the
// other.
String ScrGetGameObjectBaseNameByIndex(const String& APlayerName, Integer AIndex);
String ScrGetGameObjectCustomNameByIndex(const String& APlayerName, Integer AIndex);
// Both parameters are Integers, the object first and the player second; swapped arguments compile
// without a complaint.
void ScrSetGameObjectPlayerHandleByHandle(Integer AHandle, Integer APlayer);
Integer ScrGetGameObjectPlayerHandleByHandle(Integer AHandle);
Integer ScrGetGameObjectGrHandleByHandle(Integer AHandle);
void ScrSetGameObjectPickedByHandle(Integer AHandle, bool AValue);
// ---- handles by name, index and unique id
Integer ScrGetGameObjectHandleByCustomName(const String& AName, Integer APlayer);
// The index precedes the player, and both are Integers, so the compiler cannot catch an exchange.
// ScrGetGameObjectIndexByHandle goes the other way but returns the index alone, so a caller that
// wants to come back needs the player as well.
Integer ScrGetGameObjectHandleByIndex(Integer AIndex, Integer APlayer);
Integer ScrGetGameObjectIndexByHandle(Integer AHandle);
// The My routines take no handle, so the object has to come from the running state instead of an
// argument, which is what XMyGo is declared for.
Integer ScrGetGameObjectMyHandle();
Integer ScrGetGameObjectMyIndex();
Integer ScrGetGameObjectHandleByUniqueId(Integer AId);
Integer ScrGameObjectMakeUniqId(Integer AHandle);
void ScrClearGameObjectsUniqId();
// ---- children and hierarchy
Integer ScrGetGameObjectGOHandleChildByHandle(Integer AHandle, Integer AIndex);
Integer ScrGetGameObjectGOHandleChildByBaseName(Integer AHandle, const String& ARace, const String& ABase);
Integer ScrGetGameObjectGOHandleChildByCustomName(Integer AHandle, const String& AName);
// Returns an Integer and has no TDSVar parameter, so the children found are not handed back
// through the argument list.
Integer ScrGetGameObjectAllChildByCustomNameToArrayByHandle(Integer AHandle, const String& AName);
Integer ScrGetGameObjectChildStrExistsBaseNameByHandle(Integer AHandle, const String& APart);
Integer ScrGetGameObjectParentHandle(Integer AHandle);
Integer ScrGetGameObjectRootHandleByHandle(Integer AHandle);
Integer ScrGameObjectAddNewChild(Integer AHandle, const String& ARace, const String& ABase);
void ScrGameObjectRestartAutoChildrenProperty(Integer AHandle);
void ScrGameObjectChildToParent(Integer AHandle);
// The handle to be changed comes first and the target second, both as Integers; the order carries
// the meaning, as the types do not.
void ScrGameObjectParentToChild(Integer AHandle, Integer ATarget);
// ---- pool, destruction and type reload
Integer ScrCreatePoolGameObjectHandle(const String& ARace, const String& ABase, Single AX, Single AY, Single AZ);
void ScrFreeToPoolGameObjectHandle(Integer AHandle);
// Differs from ScrFreeToPoolGameObjectHandle by the timeout argument, a Single, so fractions can
// be passed.
void ScrFreeToPoolGameObjectTimeoutHandle(Integer AHandle, Single ATimeout);
void ScrGameObjectDestroyByHandle(Integer AHandle);
void ScrGameObjectRequestToDestroyByHandle(Integer AHandle);
// This routine and the two after it have identical signatures: handle, race, base. A table row
// that names the wrong one of the three still compiles, so the routine name is the only thing that
// keeps them apart.
void ScrSetGameObjectVisualPropertiesByHandle(Integer AHandle, const String& ARace, const String& ABase);
void ScrReloadGameObjectBaseName(Integer AHandle, const String& ARace, const String& ABase);
void ScrReloadGameObjectProperties(Integer AHandle, const String& ARace, const String& ABase);

// ---- placement, orientation, heights and spatial queries
void ScrSetGameObjectPositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrSetGameObjectScaleByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
// TDSVar goes by value, yet its Set reaches the script's own variable, which is how a routine
// returning void gives back three numbers. The order of the three is the only link between a value
// and its axis.
void ScrGetGameObjectAxisAlignedDimensionsByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ);
Single ScrGetGameObjectSelectionSizeByHandle(Integer AHandle);
void ScrGameObjectMoveAroundByHandle(Integer AHandle, Single APitch, Single ATurn, Single AX, Single AY, Single AZ);
// The first three numbers are the point and the last three the up vector.
// ScrSetGameObjectOrientationByHandle takes its up vector first, so argument lists cannot be
// copied between the two.
void ScrGameObjectPointToByHandle(Integer AHandle, Single APX, Single APY, Single APZ, Single AUpX, Single AUpY,
                                  Single AUpZ);
void ScrGetGameObjectDirectionByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ);
// Up comes before direction, in the same order as ScrSetGameObjectOrientationByHandle takes them,
// so six values read here can be passed on to that setter unchanged.
void ScrGetGameObjectOrientationByHandle(Integer AHandle, TDSVar<Single> AUpX, TDSVar<Single> AUpY, TDSVar<Single> AUpZ,
                                         TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> ADirZ);
void ScrSetGameObjectOrientationByHandle(Integer AHandle, Single AUpX, Single AUpY, Single AUpZ, Single ADirX,
                                         Single ADirY, Single ADirZ);
// After the position the direction comes before up, the reverse of
// ScrSetGameObjectOrientationByHandle. All nine are Singles, so a caller that keeps the other
// order compiles and gives the object exchanged axes.
void ScrSetGameObjectMatrixByHandle(Integer AHandle, Single APosX, Single APosY, Single APosZ, Single ADirX,
                                    Single ADirY, Single ADirZ, Single AUpX, Single AUpY, Single AUpZ);
void ScrGameObjectResetDirUpByHandle(Integer AHandle);
void ScrSetGameObjectVirtualUpByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrSetGameObjectVirtualDirectionByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
// The signature has no separate input point: besides the handle there are only the three script
// variables. ScrGameObjectAbsoluteToLocalByHandle has the same shape, so the two can be exchanged
// in a table row without a compile error.
void ScrGameObjectLocalToAbsoluteByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ);
void ScrGameObjectAbsoluteToLocalByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ);
void ScrSetGameObjectOffsetYByHandle(Integer AHandle, Single AY);
bool ScrGetGameObjectMyAutoOffset();
bool ScrGetGameObjectAutoOffsetByHandle(Integer AHandle);
void ScrSetGameObjectAutoOffsetByHandle(Integer AHandle, bool AValue);
void ScrGameObjectDoRayCastTerrainByHandle(Integer AHandle);
void ScrGameObjectDoRayCastNormalize(Integer AHandle, bool AUseAnimation);
void ScrSetGameObjectRayCastNormalizeFrameChangedByHandle(Integer AHandle, bool AOn);
bool ScrGetGameObjectRayCastNormalizeFrameChangedByHandle(Integer AHandle);
Integer ScrGetGameObjectTileInPositionByHandle(Integer AHandle);
// Finds the other object by player name and custom name, and this one without a handle;
// ScrGetGameObjectDistanceToByHandle takes two handles instead.
Single ScrGetGameObjectMyDistanceTo(const String& APlayerName, const String& ACustomName);
Single ScrGetGameObjectMySqrDistanceTo(const String& APlayerName, const String& ACustomName);
Single ScrGetGameObjectDistanceToByHandle(Integer AHandle, Integer AOther);
Single ScrGetGameObjectSqrDistanceToByHandle(Integer AHandle, Integer AOther);
String ScrGetGameObjectRelativePositionByHandle(Integer AHandle, Integer AOther);
Single ScrGetGameObjectRelativeAngleByHandle(Integer AHandle, Integer AOther);
// The relative quarter comes in String and Integer forms, and the Ext forms add a field-of-view
// argument. The return type must agree with what the script declares, so the forms are not
// interchangeable in the table.
String ScrGetGameObjectRelativeQuarterByHandle(Integer AHandle, Integer ATarget);
Integer ScrGetGameObjectRelativeQuarterIntByHandle(Integer AHandle, Integer ATarget);
String ScrGetGameObjectRelativeQuarterExtByHandle(Integer AHandle, Integer ATarget, Single AFOV);
Integer ScrGetGameObjectRelativeQuarterIntExtByHandle(Integer AHandle, Integer ATarget, Single AFOV);
// Unlike the handle forms, the point form exists with AFOV only. The point takes the place of
// ATarget as three Singles, Y included.
Integer ScrGetGameObjectRelativeQuarterIntByHandleToPoint(Integer AHandle, Single AX, Single AY, Single AZ, Single AFOV);
Single ScrGetGameObjectQuarterDistanceByHandleToPoint(Integer AHandle, Single AX, Single AY, Single AZ);
Integer ScrGetGameObjectNearestToPlayerByHandle(Integer AHandle, Integer APlayer);
bool ScrGetGameObjectExistPlayerInRadiusByHandle(Integer AHandle, Integer APlayer, Single ARadius);
Integer ScrGetGameObjectsBetweenGroupHandle(Integer AHandle, Integer ATarget);
// The six numbers after the handle go in by value and the six results come out through script
// variables, the APX group before the ANX group. The Boolean is the return value, so a script
// should test it before it reads the six variables.
bool ScrOctreeRayCastIntersectChildren(Integer AHandle, Single AX, Single AY, Single AZ, Single ADirX, Single ADirY,
                                       Single ADirZ, TDSVar<Single> APX, TDSVar<Single> APY, TDSVar<Single> APZ,
                                       TDSVar<Single> ANX, TDSVar<Single> ANY, TDSVar<Single> ANZ);

// ---- actor, mesh variant and material (script_game_object_actor.cpp)
String XGoLODActorName(TXGameObject* AObject);   // the library name; empty without an actor
// Routines that take a TXGameObject* expect an object already found from its handle, so the table
// reaches them through a family such as XGet with a cast. The Scr routines take the raw Integer
// handle and can be named directly. Keep a new routine to one of the two shapes.
Integer XGoActorIndex(TXGameObject* AObject);
void ScrSetGameObjectActorIndexByHandle(Integer AHandle, Integer AIndex);
void ScrSetGameObjectLODActorNameByHandle(Integer AHandle, const String& AName);
void ScrSetGameObjectLODActorIndexByHandle(Integer AHandle, Integer AIndex);
bool ScrGetGameObjectLODActorNameExistsByHandle(Integer AHandle, const String& AText);
void ScrReloadGameObjectLodActorByHandle(Integer AHandle, const String& AFrom, const String& ATo);
void ScrSetGameObjectMaterialNameByHandle(Integer AHandle, const String& AName);
Integer ScrGameObjectGetUseableSeasonMaterialCount(Integer AHandle, Integer ASeason);
bool ScrGameObjectIsSeasonMaterialCompatible(Integer AHandle, Integer ASeason);
bool ScrGameObjectIsSeasonMaterialSame(Integer AHandle);
bool ScrIsGameObjectWithTLF(Integer AHandle);
void ScrGetGameObjectTLFTransformedPositionZByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY,
                                                     TDSVar<Single> AZ);
void ScrGameObjectTLFToMatrix(Integer AHandle);
void ScrGameObjectTLFAnimationStop(Integer AHandle);
// ---- frames, modes and blends
String XGoFrameAnimationName(TXGameObject* AObject);
String ScrGetGameObjectAnimationModeByHandle(Integer AHandle);
void ScrSetGameObjectAnimationModeByHandle(Integer AHandle, const String& AName);
// These getters and the XGoSet routines below keep the shapes the XGet and XSet families work
// with, the same as XTrackField has: a value from an object, and void from an object and a value.
Integer XGoCurrentFrame(TXGameObject* AObject);
Integer XGoStartFrame(TXGameObject* AObject);
Integer XGoEndFrame(TXGameObject* AObject);
Integer XGoCurrentFrameBlend(TXGameObject* AObject);
Integer XGoStartFrameBlend(TXGameObject* AObject);
Integer XGoEndFrameBlend(TXGameObject* AObject);
Integer XGoMinFrameBlend(TXGameObject* AObject);
Integer XGoMaxFrameBlend(TXGameObject* AObject);
void XGoSetMinFrameBlend(TXGameObject* AObject, Integer AValue);
void XGoSetMaxFrameBlend(TXGameObject* AObject, Integer AValue);
bool XGoDeferredFrameBlend(TXGameObject* AObject);
void XGoSetDeferredFrameBlend(TXGameObject* AObject, bool AValue);
Single XGoIntervalFactor(TXGameObject* AObject);
void XGoSetIntervalFactor(TXGameObject* AObject, Single AValue);
// The frame setters take the handle themselves, although their getters, such as XGoCurrentFrame,
// take the object. A getter and its setter here are therefore bound in different ways.
void ScrSetGameObjectCurrentFrameByHandle(Integer AHandle, Integer AFrame);
void ScrSetGameObjectStartFrameByHandle(Integer AHandle, Integer AFrame);
void ScrSetGameObjectEndFrameByHandle(Integer AHandle, Integer AFrame);
void ScrSetGameObjectCurrentFrameBlendByHandle(Integer AHandle, Integer AFrame);
void ScrSetGameObjectStartFrameBlendByHandle(Integer AHandle, Integer AFrame);
void ScrSetGameObjectEndFrameBlendByHandle(Integer AHandle, Integer AFrame);
// The delta is a Single, while the frame numbers around it are Integers.
void ScrSetGameObjectCurrentFrameDeltaByHandle(Integer AHandle, Single ADelta);
void ScrGetGameObjectDeferredFramesByHandle(Integer AHandle, TDSVar<Integer> ACurrent, TDSVar<Integer> AStart,
                                            TDSVar<Integer> AEnd);
// Takes the three frames in the order in which ScrGetGameObjectDeferredFramesByHandle gives them:
// current, start, end. Values read there can be put back here as they are.
void ScrSetGameObjectDeferredFramesByHandle(Integer AHandle, Integer ACurrent, Integer AStart, Integer AEnd);
Integer XGoInterval(TXGameObject* AObject);
void XGoSetInterval(TXGameObject* AObject, Integer AValue);
Integer XGoOrignInterval(TXGameObject* AObject);
void XGoSetOrignInterval(TXGameObject* AObject, Integer AValue);
void ScrGameObjectResetFrameAnimationBlend(Integer AHandle);
void ScrGameObjectDoFastFrmAnimProgressChildrenByHandle(Integer AHandle);
// The Boolean result and the two frame numbers travel separately: the frames come back through
// script variables, so the result should be tested before they are used.
bool ScrGetGameObjectFrameAnimationDataByHandle(Integer AHandle, const String& AName, TDSVar<Integer> AStart,
                                                TDSVar<Integer> AEnd);
Integer ScrGetGameObjectFrameAnimationSynchronizeOptionByHandle(Integer AHandle);
void ScrSetGameObjectFrameAnimationSynchronizeOptionByHandle(Integer AHandle, Integer AOption);
// ---- the animation controller and its cycles
bool XGoControllerEnabled(TXGameObject* AObject);
void XGoSetControllerEnabled(TXGameObject* AObject, bool AValue);
String XGoCycleName(TXGameObject* AObject);
String XGoFBCycleName(TXGameObject* AObject);
TXAnimationCyclesMode XGoCyclesMode(TXGameObject* AObject);
void XGoSetCyclesMode(TXGameObject* AObject, TXAnimationCyclesMode AMode);
bool XGoFeedBackPlayed(TXGameObject* AObject);
void ScrGameObjectAnimationControllerStatesInclude(Integer AHandle, Integer AState);
void ScrGameObjectAnimationControllerStatesExclude(Integer AHandle, Integer AState);
Integer ScrGetGameObjectAnimationCycleIndexByName(Integer AHandle, const String& AName);
String ScrGetGameObjectAnimationCycleNameByIndex(Integer AHandle, Integer AIndex);
String ScrGetGameObjectDefaultFrameAnimationCyclesNameByHandle(Integer AHandle);
Integer ScrGetGameObjectAnimationCycleCountFrameByHandle(Integer AHandle, const String& AName);
Integer ScrGetGameObjectAnimationCycleLeftFrameByHandle(Integer AHandle);
// ---- switching animations
void ScrGameObjectSetFrameAnimationByHandle(Integer AHandle, const String& AName, bool ARandom);
void ScrGameObjectSetFBFrameAnimationByHandle(Integer AHandle, const String& AName, bool AUnused);
void ScrGameObjectSwitchToFrameAnimationByHandle(Integer AHandle, const String& AName, bool ARandom);
// The flags go cycles first, then frame, and the FB form keeps that order. The Tree form repeats
// the pair for the FB part, making four Booleans in a row that only their position tells apart.
void ScrGameObjectSwitchToAnimationCyclesByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                  bool ARandomFrame);
void ScrGameObjectSwitchToFBAnimationCyclesByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                    bool ARandomFrame);
void ScrGameObjectSwitchToTreeAnimationCyclesByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                      bool ARandomFrame, bool ARandomFBCycles, bool ARandomFBFrame);
// The Default forms drop the random flags: the caller gives the name alone and has no say over a
// random cycle or frame.
void ScrGameObjectSwitchToAnimationCyclesDefaultByHandle(Integer AHandle, const String& AName);
void ScrGameObjectSwitchToFBAnimationCyclesDefaultByHandle(Integer AHandle, const String& AName);
void ScrGameObjectSwitchToTreeAnimationCyclesDefaultByHandle(Integer AHandle, const String& AName);
// Has the same parameter types as ScrGameObjectSwitchToAnimationCyclesBlendByHandle, but its flags
// mean something else: here random frame then smooth, there random cycles then random frame.
// Passing False, True asks for smooth here and for a random frame there.
void ScrGameObjectSwitchToFrameAnimationBlendByHandle(Integer AHandle, const String& AName, bool ARandomFrame,
                                                      bool ASmooth, Integer AMin, Integer AMax);
void ScrGameObjectSwitchToAnimationCyclesBlendByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                       bool ARandomFrame, Integer AMin, Integer AMax);
void ScrGameObjectSwitchToFBAnimationCyclesBlendByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                         bool ARandomFrame, Integer AMin, Integer AMax);
// The four flags keep the order of the Tree form without a blend, and the minimum and maximum
// follow them as in the other blend forms.
void ScrGameObjectSwitchToTreeAnimationCyclesBlendByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                           bool ARandomFrame, bool ARandomFBCycles,
                                                           bool ARandomFBFrame, Integer AMin, Integer AMax);
// The blend Default forms drop the flags but keep the minimum and maximum, so the blend range is
// still the caller's to choose.
void ScrGameObjectSwitchToAnimationCyclesBlendDefaultByHandle(Integer AHandle, const String& AName, Integer AMin,
                                                              Integer AMax);
void ScrGameObjectSwitchToFBAnimationCyclesBlendDefaultByHandle(Integer AHandle, const String& AName, Integer AMin,
                                                                Integer AMax);
void ScrGameObjectSwitchToTreeAnimationCyclesBlendDefaultByHandle(Integer AHandle, const String& AName,
                                                                  Integer AMin, Integer AMax);

// ---- track points, turning, arrows and paths (script_game_object_track.cpp)
// A field of the object's current track point, for the XGet and XSet families:
// XGet<Cast, &XTrackField<&TXTrackPoint::Fly>::Get>. The setter stores the value alone.
template <auto AField> struct XTrackField;
// M is deduced from the field pointer, so one template serves fields of every type; the field must
// belong to TXTrackPoint itself, as the pointer type has to match exactly.
template <typename M, M TXTrackPoint::*AField>
struct XTrackField<AField>
{
  // The accessor tests neither AObject nor TrackPoint(), so both must be non-nil by the time it is
  // called. XControllerField and XInertiaField, by contrast, test their part and fall back on an
  // empty value.
  static M Get(TXGameObject* AObject) { return AObject->TrackPoint()->*AField; }
  // A bare store: no range or finite check and no other member updated, so use it only for fields
  // whose every value is acceptable as it stands.
  static void Set(TXGameObject* AObject, M AValue) { AObject->TrackPoint()->*AField = AValue; }
};
void ScrGameObjectTrackPointAddByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
// The index stands between the handle and the coordinates, here and in
// ScrGameObjectTrackPointSetByHandle. The two have identical signatures, so only the name decides
// between inserting a point and setting one.
void ScrGameObjectTrackPointInsertByHandle(Integer AHandle, Integer AIndex, Single AX, Single AY, Single AZ);
void ScrGameObjectTrackPointSetByHandle(Integer AHandle, Integer AIndex, Single AX, Single AY, Single AZ);
void ScrGameObjectTrackPointDeleteByHandle(Integer AHandle, Integer AIndex);
void ScrGameObjectMyTrackPointClear();
void ScrGameObjectTrackPointClearByHandle(Integer AHandle);
Integer XGoTrackPointCount(TXGameObject* AObject);
void ScrGetGameObjectTrackPointCoordsByIndexByHandle(Integer AHandle, Integer AIndex, TDSVar<Single> AX,
    TDSVar<Single> AY, TDSVar<Single> AZ);
// Has the signature XGoAxis asks for, so X, Y and Z readers can be made from it;
// XGoAxis<&XGoCurrentPointDirection, 2> would return its Z.
TVector4f XGoCurrentPointDirection(TXGameObject* AObject);
// Here the axis is a run-time argument, while XGoAxis fixes it as a template argument. The X, Y
// and Z forms after it leave the axis out and keep just the handle and the point index.
Single ScrGetGameObjectTrackPointIndexDirectionByHandle(Integer AHandle, Integer AIndex, int AAxis);
Single ScrGetGameObjectTrackPointIndexDirectionXByHandle(Integer AHandle, Integer AIndex);
Single ScrGetGameObjectTrackPointIndexDirectionYByHandle(Integer AHandle, Integer AIndex);
Single ScrGetGameObjectTrackPointIndexDirectionZByHandle(Integer AHandle, Integer AIndex);
String ScrGetGameObjectTrackPointMovementModeByHandle(Integer AHandle);
// Gives the mode as the enumeration; the routine before it gives a String, and the setter takes a
// name, so a script can work with names throughout.
TXMovementMode XGoMovementMode(TXGameObject* AObject);
void ScrSetGameObjectTrackPointMovementModeByHandle(Integer AHandle, const String& AName);
Integer XGoCurrentPointIndex(TXGameObject* AObject);
void ScrSetGameObjectTrackPointCurrentPointIndexByHandle(Integer AHandle, Integer AIndex);
// The parameter has no name but must stay, as it gives the routine the same getter shape as
// XGoEndPointIndex.
Integer XGoStartPointIndex(TXGameObject*);
Integer XGoEndPointIndex(TXGameObject* AObject);
bool XGoIsStartPointIndex(TXGameObject* AObject);
bool XGoIsEndPointIndex(TXGameObject* AObject);
bool XGoIsGreenPointIndex(TXGameObject* AObject);
Integer XGoMoveRelativeQuarter(TXGameObject* AObject);
void ScrSetGameObjectTrackPointAnimationNamesByHandle(Integer AHandle, const String& AMove, const String& AStand);
void XGoSetMoveStep(TXGameObject* AObject, Single AValue);
void XGoSetTurnStep(TXGameObject* AObject, Single AValue);
void XGoSetEpsilonDistance(TXGameObject* AObject, Single AValue);
void XGoSetEpsilonAngle(TXGameObject* AObject, Single AValue);
void XGoSetFly(TXGameObject* AObject, bool AValue);
Single XGoMoveDistanceToEnd(TXGameObject* AObject);
Single XGoMoveDistanceToAlign(TXGameObject* AObject);
void ScrAssignTrackPointFromParent(Integer AHandle);
void ScrGameObjectTrackPointAddFollowPointByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrGameObjectTrackPointClearFollowPointsByHandle(Integer AHandle);
void ScrSetGameObjectTrackPointCurrentPresetByHandle(Integer AHandle, const String& AName);
String XGoCurrentPreset(TXGameObject* AObject);
void ScrSetGameObjectTrackPointNewPresetByHandle(Integer AHandle, const String& AName);
String XGoNewPreset(TXGameObject* AObject);
void ScrSetGameObjectTrackPointPresetForceUpdate(Integer AHandle);
void XGoSetExtPointEnabled(TXGameObject* AObject, bool AValue);
void ScrSetGameObjectTrackPointExtPoint(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrGetGameObjectTrackPointExtPoint(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ);
// The only argument is the target; the object that gets it is not passed. In
// ScrSetGameObjectTargetObjectByHandle the first handle is the object and the second the target.
void ScrSetGameObjectMyTargetObjectByHandle(Integer ATarget);
void ScrSetGameObjectTargetObjectByHandle(Integer AHandle, Integer ATarget);
String ScrGetGameObjectMyTargetObjectPlayerName();
String ScrGetGameObjectMyTargetObjectCustomName();
void ScrSetGameObjectTargetRotatingModeByHandle(Integer AHandle, const String& AName);
void ScrSetGameObjectMyRotatingTargetVector(Single AX, Single AY, Single AZ);
void ScrSetGameObjectMyRotatingTargetCoords(Single AX, Single AY, Single AZ);
// Matches ScrGameObjectMySetupRotatingToTarget in every parameter type, but the first three
// numbers are a direction here and a position there. For something at (100, 0, 100) the other
// routine takes the point itself; this one takes the way to face.
bool ScrGameObjectMySetupRotatingToDirection(Single ADirX, Single ADirY, Single ADirZ, const String& ATurnLeft,
    const String& ATurnRight, const String& AIdle, Single AAnimAngle, Integer AInterval, Single AMinTurnAngle, bool AUseCycles);
bool ScrGameObjectMySetupRotatingToTarget(Single APosX, Single APosY, Single APosZ, const String& ATurnLeft,
    const String& ATurnRight, const String& AIdle, Single AAnimAngle, Integer AInterval, Single AMinTurnAngle, bool AUseCycles);
bool XGoIsObservationRotatingEnd(TXGameObject* AObject);
// Returns a TVector4f by value from an object, so it too fits XGoAxis, while its setter takes the
// handle and three separate numbers.
TVector4f XGoStateTargetPosition(TXGameObject* AObject);
void ScrSetGameObjectStateTargetPositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
Integer ScrGetGameObjectSTOHandleByHandle(Integer AHandle);
void ScrSetGameObjectSTOHandleByHandle(Integer AHandle, Integer ASTO);
Integer ScrGetGameObjectSTOTypeByHandle(Integer AHandle);
// The second group of three numbers is ADX to ADZ, followed by angle, speed and time. The
// TargetCoords forms take target coordinates in that place.
void ScrSetGameObjectArrowByHandle(Integer AHandle, Single ASX, Single ASY, Single ASZ, Single ADX, Single ADY,
    Single ADZ, Single AAngle, Single ASpeed, Single ATime);
// Ends in speed and time, while ScrSetGameObjectArrowTargetCoordsAngleByHandle ends in angle and
// time. Both lists are one Integer and eight Singles, so a speed of 45 given to the wrong one is
// taken as an angle of 45 without a compile error.
void ScrSetGameObjectArrowTargetCoordsByHandle(Integer AHandle, Single ASX, Single ASY, Single ASZ, Single ATX,
    Single ATY, Single ATZ, Single ASpeed, Single ATime);
void ScrSetGameObjectArrowTargetCoordsAngleByHandle(Integer AHandle, Single ASX, Single ASY, Single ASZ, Single ATX,
    Single ATY, Single ATZ, Single AAngle, Single ATime);
// Adds the visible speed after the time, at the very end, so the first nine arguments keep the
// order of the form without it.
void ScrSetGameObjectArrowTargetCoordsAngleExByHandle(Integer AHandle, Single ASX, Single ASY, Single ASZ,
    Single ATX, Single ATY, Single ATZ, Single AAngle, Single ATime, Single AVisibleSpeed);
void XGoSetArrowSpeedFactor(TXGameObject* AObject, Single AValue);
// The unnamed parameters stand in the Y places, so a script still passes X, Y, Z for both points.
// Removing them would shift every later argument.
void ScrGameObjectMyCreatePath(Single AStartX, Single, Single AStartZ, Single AEndX, Single, Single AEndZ);
// Takes only an end point; the start point is given in ScrGameObjectMyCreatePath.
void ScrGameObjectMyAddPath(Single AEndX, Single, Single AEndZ);
// Only X and Z are passed, with no place for Y, unlike in the My path routines.
// ScrGameObjectCalcPathExtByHandle adds an explicit start before the end.
Integer ScrGameObjectCalcPathByHandle(Integer AHandle, Single AEndX, Single AEndZ, bool AUseThread, bool AUseClear);
Integer ScrGameObjectCalcPathExtByHandle(Integer AHandle, Single AStartX, Single AStartZ, Single AEndX, Single AEndZ,
    bool AUseThread, bool AUseClear);
// Keeps the short form's arguments in front, with no explicit start, and adds its own after
// AUseClear. AOnThreadState is a String, as state names are throughout this header.
Integer ScrGameObjectCalcPathAdvByHandle(Integer AHandle, Single AEndX, Single AEndZ, bool AUseThread,
    bool AUseClear, Integer ACurInd, Integer ASkipCount, Integer AMaxWaveDepth, const String& AOnThreadState, bool ACalcASAP);
Integer XGoTagPathDataThread(TXGameObject* AObject);
void XGoSetTagPathDataThread(TXGameObject* AObject, Integer AValue);

// ---- state machine, event states and variables (script_game_object_states.cpp)
// The object's machine while its StateMachine property is enabled; nil otherwise (and for a foreign
// handle), so that no accessor reads or writes the stack of a disabled machine.
TXStateMachine* XGoMachine(Integer AHandle);
// R (Integer handle, A...): a member of the object's machine (XGoMachine); the failure value (else 0,
// 0.0, False, empty) without one.
template <auto AMethod, auto... AFailure> struct TXGoMachineCall;
// Serves const methods, the queries. R is the method's own result type and also picks the failure
// value: an Integer query gives 0 without a machine, or -1 when -1 is passed after the method.
template <typename R, typename... A, R (TXStateMachine::*AMethod)(A...) const, auto... AFailure>
struct TXGoMachineCall<AMethod, AFailure...>
{
  // The handle goes first and the method's own arguments follow unchanged, so the script sees the
  // query with one parameter added.
  static R Call(Integer AHandle, A... AArgs)
  {
    // Nil stands for a foreign handle and for a disabled machine alike, so a script cannot tell
    // the two apart from the result. The pointer is fetched on each call and not kept.
    const TXStateMachine* M = XGoMachine(AHandle);
    return M ? (M->*AMethod)(AArgs...) : XFailureValue<R, AFailure...>();
  }
};
// Serves non-const methods returning void. It accepts no failure value, so adding one to such a
// row fails to compile; so does a non-const method that returns something, as neither
// specialization matches it.
template <typename... A, void (TXStateMachine::*AMethod)(A...)>
struct TXGoMachineCall<AMethod>
{
  static void Call(Integer AHandle, A... AArgs)
  {
    // Without an enabled machine the call is dropped silently: the change is not stored for a
    // later moment when the machine is enabled.
    if (TXStateMachine* M = XGoMachine(AHandle))
      (M->*AMethod)(AArgs...);
  }
};
// Picks the specialization from the method's constness and result, so queries and commands are
// bound with the same spelling. Changing a bound method from const to non-const can break its
// table row.
template <auto AMethod, auto... AFailure> inline constexpr auto XGoMachineCall = &TXGoMachineCall<AMethod, AFailure...>::Call;

// An event-state name of the object's animation controller, for the XGet and XSet families.
template <auto AField> struct XControllerField;
// Only String members of TXAnimationController fit; a field of another type leaves the undefined
// primary template and does not compile.
template <String TXAnimationController::*AField>
struct XControllerField<AField>
{
  static String Get(TXGameObject* AObject)
  {
    // Without a controller the answer is an empty String, the same as for a controller whose name
    // is empty.
    const TXAnimationController* C = AObject->AnimationController();
    return C ? C->*AField : String();
  }
  static void Set(TXGameObject* AObject, const String& AValue)
  {
    // A missing controller is not created: the name is dropped, and a Get afterwards still returns
    // an empty String.
    if (TXAnimationController* C = AObject->AnimationController())
      C->*AField = AValue;
  }
};
// The object's StateMachine property when it is enabled (nil otherwise), and the same when the
// object owns it, not static. Why setters leave a shared or static one: it belongs to the type, and
// the name would change for every object of it.
TXStateMachineProperty* XGoMachineProperty(const TXGameObject* AObject);
// The property must be both enabled and the object's own to be returned, so nil here does not mean
// that the object has no StateMachine property. Write through this one and read through
// XGoMachineProperty.
TXStateMachineProperty* XGoOwnMachineProperty(const TXGameObject* AObject);
// The object's StateMachine property, enabled or not; nil without one.
const TXStateMachineProperty* XGoAnyMachineProperty(const TXGameObject* AObject);
// A state name of that property, for the XGet and XSet families: Get only while the machine is
// enabled, GetKey whenever the property is there.
template <String TXStateMachineProperty::*AName>
struct XMachinePropertyName
{
  static String Get(TXGameObject* AObject)
  {
    // Accepts a shared property as well, since reading changes nothing for the other objects of
    // the type.
    const TXStateMachineProperty* P = XGoMachineProperty(AObject);
    return P ? P->*AName : String();
  }
  static String GetKey(TXGameObject* AObject)
  {
    // Goes through XGoAnyMachineProperty, so a name can be read while the machine is disabled.
    // With a disabled property holding the name Idle, GetKey returns Idle and Get returns an empty
    // String.
    const TXStateMachineProperty* P = XGoAnyMachineProperty(AObject);
    return P ? P->*AName : String();
  }
  static void Set(TXGameObject* AObject, const String& AValue)
  {
    // The strictest of the three: the property must be enabled and owned by the object. For a
    // shared one the write is dropped without notice, and Get goes on returning the type's name.
    if (TXStateMachineProperty* P = XGoOwnMachineProperty(AObject))
      P->*AName = AValue;
  }
};
void XGoSetStateMachineInterval(TXGameObject* AObject, Integer AValue);
// Finds the object by player name and index, so it never goes through a handle as the routines
// around it do.
void ScrGameObjectByIndexSwitchToState(const String& APlayerName, Integer AIndex, const String& AState);
void ScrGameObjectDelayExecuteStateByHandle(Integer AHandle, const String& AState, Single ATime);
// Takes no state name, and the name getter after it returns a single String, so a script deals
// with one delayed state per object through these routines.
void ScrGameObjectCancelDelayExecuteStateByHandle(Integer AHandle);
String ScrGetGameObjectDelayExecuteStateNameByHandle(Integer AHandle);
void ScrGameObjectClearVariablesByHandle(Integer AHandle);
void ScrResetGameObjectPrevStatesTagByHandle(Integer AHandle);
bool XGoStatesTagForceUpdate(TXGameObject* AObject);
void ScrSetGameObjectStatesTagForceUpdateByHandle(Integer AHandle);
String ScrGetGameObjectStringPropertyClassificationValueByKey(Integer AHandle, const String& AKey);
String ScrGetGameObjectStringPropertyClassificationValueByIndex(Integer AHandle, Integer AIndex);
Integer ScrGetGameObjectStringPropertyClassificationsCount(Integer AHandle);
Integer ScrGetGameObjectStringPropertyTag(Integer AHandle);
void ScrSetGameObjectOnStateDistanceToPointByHandle(Integer AHandle, const String& AState, Single ADistance);

// ---- collision, collision rules, walls and combat logic (script_game_object_collision.cpp)
bool XGoCollisionDetection(TXGameObject* AObject);
// Takes an object already found, for the XSet family, while the collided-object routines after it
// take handles.
void XGoSetCollisionDetection(TXGameObject* AObject, bool AValue);
Integer ScrGetGameObjectCollidedGOHandleByHandle(Integer AHandle, Integer AIndex);
Integer ScrGetGameObjectStateCollisionObjectByHandle(Integer AHandle);
void ScrSetGameObjectStateCollisionObjectByHandle(Integer AHandle, Integer AObject);
bool ScrGetGameObjectMyEnemyUnit(Integer AOther);
// void (Integer handle, ceRQ, FOV, ignore-move-mode): one of the object's six collision rules.
template <TXCollidedExecRule TXGameObject::*ARule>
void XGoSetRule(Integer AHandle, Integer ACeRQ, Single AFOV, bool AIgnoreMoveMode)
{
  // The three parts of the rule are replaced together, so a caller that wants to change one must
  // pass the other two again. Byte keeps the low 8 bits of ACeRQ: 257 is stored as 1 and -1 as
  // 255. A foreign handle changes nothing, and AFOV is stored without passing XGoFinite.
  if (TXGameObject* O = XGo(AHandle))
    O->*ARule = {Byte(ACeRQ), AFOV, AIgnoreMoveMode};
}
void ScrSetGameObjectExecuteStateCollidedGameObjectsByHandle(Integer AHandle, const String& AState);
void ScrGameObjectFriendCollidedObjectsExecStateByHandle(Integer AHandle, Integer ACollidedTag, const String& AState);
// Two Booleans in a row, test before write; the types do not guard against an exchange.
void ScrSetGameObjectColIntMaskOptionsByHandle(Integer AHandle, bool ATest, bool AWrite);
void ScrSetGameObjectColIntMaskTestTypeOptionByHandle(Integer AHandle, const String& AName);
void ScrSetGameObjectColIntMaskTestPriorityOptionByHandle(Integer AHandle, const String& AName);
// An inertia setting of the object, for the XGet and XSet families: only while the object has an
// inertia (the getter's failure value otherwise).
template <auto AField> struct XInertiaField;
// M follows the type of the named TXCollisionInertia field, so Single, Integer and Boolean
// settings share this one accessor.
template <typename M, M TXCollisionInertia::*AField>
struct XInertiaField<AField>
{
  static M Get(TXGameObject* AObject)
  {
    const TXCollisionInertia* I = AObject->CollisionInertia();
    // M() is the zero of the field's type: 0, 0.0 or False. A script therefore reads the same from
    // an object without an inertia as from one whose setting is zero.
    return I ? I->*AField : M();
  }
  static void Set(TXGameObject* AObject, M AValue)
  {
    // Does not create an inertia: without one the value is lost, and setting it before the object
    // gets its inertia has no effect.
    if (TXCollisionInertia* I = AObject->CollisionInertia())
      I->*AField = AValue;
  }
};
Single ScrGetGameObjectCIAvoidPointMaxAngleByHandle(Integer AHandle);
void XGoSetBVRayCastIntersect(TXGameObject* AObject, bool AValue);
bool XGoBVUseTrackNode(TXGameObject* AObject);
void XGoSetBVUseTrackNode(TXGameObject* AObject, bool AValue);
// The line goes in as start X, start Z, end X, end Z, with no Y. The result point comes back
// through two script variables, apart from the Integer return value.
Integer ScrGameObjectCheckLine(Integer AHandle, Single ALsx, Single ALsz, Single ALex, Single ALez,
                               TDSVar<Single> AResX, TDSVar<Single> AResZ);
Integer ScrGetGameObjectWallHandleByHandle(Integer AHandle);
Integer ScrGetWallCollidedCount(Integer AHandle);
Integer ScrGetWallMaxCollidedCount(Integer AHandle);
Integer ScrGetGameObjectWantWallCellHandleByHandle(Integer AHandle);
Integer ScrGetGameObjectWantWallHandleByHandle(Integer AHandle);
Integer ScrGetGameObjectActiveWallCellHandleByHandle(Integer AHandle);
void ScrGameObjectDeleteWantWallCellByHandle(Integer AHandle);
// Five of the arguments are Integers, with one Boolean before the last, so position alone tells
// most of them apart. Check a call against this list, not against the neighbouring logic routines,
// whose orders differ.
bool ScrGetGameObjectDoProcessFriendsStateLogic0(Integer AHandle, Integer AFov, Integer AMyCount, Integer AHisTagEqual,
    Integer AHisTagGequal, bool AHisIsEndPoint, Integer AHisQuarterNotEqual);
// Takes two handles, AMine first, where the other logic routines with a handle have AHandle first.
// Returns an Integer, while ScrGetGameObjectDoProcessFriendsStateLogic0 returns a Boolean.
Integer ScrGetGameObjectDoProcessFriendsStateLogic3(Integer AMine, Integer AHandle, Integer AFov, Integer ACount,
    bool AIsEndPoint, Integer AQuarterNotEqual);
void ScrGameObjectDoProcessFriendsStateLogic1(Integer AHandle, Integer AFov, Integer ATagEqual, Integer ACount,
    Integer AGroupIndex, Integer ATagToSet, const String& AState, Integer AHisQuarterEqual, Integer AMyQuarterEqual);
// Takes two state names, at the end first and elsewhere second; both are Strings, so exchanging
// them compiles and swaps the outcomes.
void ScrGObjDoProcFrndsStLog2(Integer AHandle, Integer AFov, Integer ATagEqual, bool AIsEndPoint, Integer ACount,
    Integer AQuarterNotEqual, Integer AGroupIndex, Integer ATagToSet, const String& AStateAtEnd,
    const String& AStateElsewhere);
Integer ScrGetGameObjectDoFindEnemyStateLogic0(Integer AHandle, Integer AStackIndex, Integer AValueNotEqual,
    Integer AValueEqual, Integer AStatesTagAnd, Integer AMoveLequal);
// The four AnimationReached routines take no handle, unlike the logic routines before them. Their
// last arguments are state names, which only position tells apart.
void ScrDoGameObjectProcLogic0AnimationReachedInf(Integer AFight, Integer AResurrect, const String& AContinue,
    const String& ADefence, const String& AResurrectState);
// Extends the Inf form in two places: the weapon index comes third, after the two Integers, and
// the fire state comes last. A call turned from one form into the other needs both changes.
void ScrDoGameObjectProcLogic0AnimationReachedInfArch(Integer AFight, Integer AResurrect, Integer AWeaponIndex,
    const String& AContinue, const String& ADefence, const String& AResurrectState, const String& AFire);
void ScrDoGameObjectProcLogic0AnimationReachedCav(Integer AFight, Integer AActionIndex, Integer AWalk, Integer ARun,
    const String& AContinue, const String& ADefence, const String& ASpeed);
// Relates to the Cav form as the Inf pair do: the weapon index is inserted after the action index,
// which moves walk and run one place on, and the fire state is added at the end.
void ScrDoGameObjectProcLogic0AnimationReachedCavArch(Integer AFight, Integer AActionIndex, Integer AWeaponIndex,
    Integer AWalk, Integer ARun, const String& AContinue, const String& ADefence, const String& ASpeed,
    const String& AFire);
