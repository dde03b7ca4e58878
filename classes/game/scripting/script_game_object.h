// script_game_object.h - what the GameObject unit's sources share: the handle cast, the guard on
// script numbers that reach the scene, and the routines the unit's table (game_object.decl) names,
// defined in script_game_object_identity.cpp and script_game_object_placement.cpp. Main thread.
#pragma once

#include <initializer_list>

#include "game/objects/game_object.h"
#include "game/scripting/dm_script.h"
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
  if (TXGameObject* O = XGo(AHandle))
    return AVector(O)[AAxis];
  return XFailureValue<Single, AFailure...>();
}

// void (Integer handle, Float...): one operation of the object, refused when an argument is not
// finite.
template <auto AMethod> struct TXGoCall;
template <typename C, typename... A, void (C::*AMethod)(A...)>
struct TXGoCall<AMethod>
{
  static void Call(Integer AHandle, A... AArgs)
  {
    TXGameObject* O = XGo(AHandle);
    if (O && XGoFinite("GameObject placement", {Single(AArgs)...}))
      (O->*AMethod)(AArgs...);
  }
};
template <auto AMethod> inline constexpr auto XGoCall = &TXGoCall<AMethod>::Call;

// ---- identity, names, owner and group
Integer ScrGetGameObjectRaceTag(Integer AHandle);
String ScrGetGameObjectBaseNameByIndex(const String& APlayerName, Integer AIndex);
String ScrGetGameObjectCustomNameByIndex(const String& APlayerName, Integer AIndex);
void ScrSetGameObjectPlayerHandleByHandle(Integer AHandle, Integer APlayer);
Integer ScrGetGameObjectPlayerHandleByHandle(Integer AHandle);
Integer ScrGetGameObjectGrHandleByHandle(Integer AHandle);
void ScrSetGameObjectPickedByHandle(Integer AHandle, bool AValue);
// ---- handles by name, index and unique id
Integer ScrGetGameObjectHandleByCustomName(const String& AName, Integer APlayer);
Integer ScrGetGameObjectHandleByIndex(Integer AIndex, Integer APlayer);
Integer ScrGetGameObjectIndexByHandle(Integer AHandle);
Integer ScrGetGameObjectMyHandle();
Integer ScrGetGameObjectMyIndex();
Integer ScrGetGameObjectHandleByUniqueId(Integer AId);
Integer ScrGameObjectMakeUniqId(Integer AHandle);
void ScrClearGameObjectsUniqId();
// ---- children and hierarchy
Integer ScrGetGameObjectGOHandleChildByHandle(Integer AHandle, Integer AIndex);
Integer ScrGetGameObjectGOHandleChildByBaseName(Integer AHandle, const String& ARace, const String& ABase);
Integer ScrGetGameObjectGOHandleChildByCustomName(Integer AHandle, const String& AName);
Integer ScrGetGameObjectAllChildByCustomNameToArrayByHandle(Integer AHandle, const String& AName);
Integer ScrGetGameObjectChildStrExistsBaseNameByHandle(Integer AHandle, const String& APart);
Integer ScrGetGameObjectParentHandle(Integer AHandle);
Integer ScrGetGameObjectRootHandleByHandle(Integer AHandle);
Integer ScrGameObjectAddNewChild(Integer AHandle, const String& ARace, const String& ABase);
void ScrGameObjectRestartAutoChildrenProperty(Integer AHandle);
void ScrGameObjectChildToParent(Integer AHandle);
void ScrGameObjectParentToChild(Integer AHandle, Integer ATarget);
// ---- pool, destruction and type reload
Integer ScrCreatePoolGameObjectHandle(const String& ARace, const String& ABase, Single AX, Single AY, Single AZ);
void ScrFreeToPoolGameObjectHandle(Integer AHandle);
void ScrFreeToPoolGameObjectTimeoutHandle(Integer AHandle, Single ATimeout);
void ScrGameObjectDestroyByHandle(Integer AHandle);
void ScrGameObjectRequestToDestroyByHandle(Integer AHandle);
void ScrSetGameObjectVisualPropertiesByHandle(Integer AHandle, const String& ARace, const String& ABase);
void ScrReloadGameObjectBaseName(Integer AHandle, const String& ARace, const String& ABase);
void ScrReloadGameObjectProperties(Integer AHandle, const String& ARace, const String& ABase);

// ---- placement, orientation, heights and spatial queries
void ScrSetGameObjectPositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrSetGameObjectScaleByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrGetGameObjectAxisAlignedDimensionsByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ);
Single ScrGetGameObjectSelectionSizeByHandle(Integer AHandle);
void ScrGameObjectMoveAroundByHandle(Integer AHandle, Single APitch, Single ATurn, Single AX, Single AY, Single AZ);
void ScrGameObjectPointToByHandle(Integer AHandle, Single APX, Single APY, Single APZ, Single AUpX, Single AUpY,
                                  Single AUpZ);
void ScrGetGameObjectDirectionByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ);
void ScrGetGameObjectOrientationByHandle(Integer AHandle, TDSVar<Single> AUpX, TDSVar<Single> AUpY, TDSVar<Single> AUpZ,
                                         TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> ADirZ);
void ScrSetGameObjectOrientationByHandle(Integer AHandle, Single AUpX, Single AUpY, Single AUpZ, Single ADirX,
                                         Single ADirY, Single ADirZ);
void ScrSetGameObjectMatrixByHandle(Integer AHandle, Single APosX, Single APosY, Single APosZ, Single ADirX,
                                    Single ADirY, Single ADirZ, Single AUpX, Single AUpY, Single AUpZ);
void ScrGameObjectResetDirUpByHandle(Integer AHandle);
void ScrSetGameObjectVirtualUpByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
void ScrSetGameObjectVirtualDirectionByHandle(Integer AHandle, Single AX, Single AY, Single AZ);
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
Single ScrGetGameObjectMyDistanceTo(const String& APlayerName, const String& ACustomName);
Single ScrGetGameObjectMySqrDistanceTo(const String& APlayerName, const String& ACustomName);
Single ScrGetGameObjectDistanceToByHandle(Integer AHandle, Integer AOther);
Single ScrGetGameObjectSqrDistanceToByHandle(Integer AHandle, Integer AOther);
String ScrGetGameObjectRelativePositionByHandle(Integer AHandle, Integer AOther);
Single ScrGetGameObjectRelativeAngleByHandle(Integer AHandle, Integer AOther);
String ScrGetGameObjectRelativeQuarterByHandle(Integer AHandle, Integer ATarget);
Integer ScrGetGameObjectRelativeQuarterIntByHandle(Integer AHandle, Integer ATarget);
String ScrGetGameObjectRelativeQuarterExtByHandle(Integer AHandle, Integer ATarget, Single AFOV);
Integer ScrGetGameObjectRelativeQuarterIntExtByHandle(Integer AHandle, Integer ATarget, Single AFOV);
Integer ScrGetGameObjectRelativeQuarterIntByHandleToPoint(Integer AHandle, Single AX, Single AY, Single AZ, Single AFOV);
Single ScrGetGameObjectQuarterDistanceByHandleToPoint(Integer AHandle, Single AX, Single AY, Single AZ);
Integer ScrGetGameObjectNearestToPlayerByHandle(Integer AHandle, Integer APlayer);
bool ScrGetGameObjectExistPlayerInRadiusByHandle(Integer AHandle, Integer APlayer, Single ARadius);
Integer ScrGetGameObjectsBetweenGroupHandle(Integer AHandle, Integer ATarget);
bool ScrOctreeRayCastIntersectChildren(Integer AHandle, Single AX, Single AY, Single AZ, Single ADirX, Single ADirY,
                                       Single ADirZ, TDSVar<Single> APX, TDSVar<Single> APY, TDSVar<Single> APZ,
                                       TDSVar<Single> ANX, TDSVar<Single> ANY, TDSVar<Single> ANZ);
