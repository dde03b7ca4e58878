// script_game_object_placement.cpp - the GameObject unit's placement routines: position, scale and
// orientation, heights over the terrain and water, and the spatial questions between objects,
// points, players and groups. Script numbers that would reach the scene are finite or refused.
#include <algorithm>
#include <cmath>

#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/scripting/script_game_object.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_set.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/lod_proxy_actor.h"

namespace {

// W is 0, the homogeneous form of a direction: a matrix turns and scales such a vector, but its
// translation does not move it.
TVector4f Vector4(const TVector3f& AV) { return {AV.X, AV.Y, AV.Z, 0}; }

// The getter comes in as a member pointer, so one helper serves the selection size and the
// direction reset. Callers need a single null test, because a missing property set, a missing
// property and a disabled one all end as null.
template <typename T>
T* EnabledProperty(const TXGameObject* AObject, T* (TXProperties::*AGet)() const)
{
  // P may be null here; the next line then returns null whichever way the enabled test answers.
  T* P = AObject->Properties() ? (AObject->Properties()->*AGet)() : nullptr;
  return TXProperties::IsPropertyEnabled(P) ? P : nullptr;
}

// Writes X, Y and Z of a vector to three var outputs.
void SetOutputs(TDSVar<Single>& AX, TDSVar<Single>& AY, TDSVar<Single>& AZ, const TVector4f& AV)
{
  AX.Set(AV.X);
  AY.Set(AV.Y);
  AZ.Set(AV.Z);
}

// Unlike EnabledProperty this does not ask whether the property is enabled, so the offset routines
// below read and write a disabled record too.
TXOffsetProperty* OffsetRecord(const TXGameObject* AObject)
{
  return AObject->Properties() ? AObject->Properties()->OffsetProperty() : nullptr;
}

} // namespace

// ---- the vectors of the axis getters

TVector4f XGoPosition(TXGameObject* AObject) { return AObject->Position()->AsVector(); }
TVector4f XGoScale(TXGameObject* AObject) { return AObject->Scale()->AsVector(); }
TVector4f XGoVirtualUp(TXGameObject* AObject) { return Vector4(AObject->VirtualUp); }
TVector4f XGoTransformedVirtualDirection(TXGameObject* AObject) { return Vector4(AObject->GetTransformedVirtualDirection()); }
TVector4f XGoTransformedVirtualUp(TXGameObject* AObject) { return Vector4(AObject->GetTransformedVirtualUp()); }
TVector4f XGoFromGroupDirection(TXGameObject* AObject) { return Vector4(AObject->GetFromGroupDirection()); }

// ---- position, scale and extents

void ScrSetGameObjectPositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXGameObject* O = XGo(AHandle);
  if (!O || !XGoFinite("SetGameObjectPositionByHandle", {AX, AY, AZ}))
    return;
  const TVector4f& P = O->Position()->AsVector();
  // The silent write keeps the old W and tells nobody, so the three calls after it do the
  // follow-up by hand. The local matrix is rebuilt before HandleCoordinateChange, so whatever that
  // call reaches finds a matrix that already matches the new position.
  O->Position()->SetVector4NoNotify({AX, AY, AZ, P.W});
  O->MarkTransformationChanged();
  O->RebuildLocalMatrix();
  O->HandleCoordinateChange(O->Position());
}

void ScrSetGameObjectScaleByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXGameObject* O = XGo(AHandle);
  // One number that is not finite refuses the whole call, so the scale is never changed on some
  // axes only.
  if (O && XGoFinite("SetGameObjectScaleByHandle", {AX, AY, AZ}))
    O->Scale()->SetVector(AX, AY, AZ);
}

void ScrGetGameObjectAxisAlignedDimensionsByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  TXGameObject* O = XGo(AHandle);
  // An unresolved handle writes zeros, so the script's variables do not keep values from an
  // earlier call.
  SetOutputs(AX, AY, AZ, O ? O->GetAxisAlignedDimensions() : TVector4f{0, 0, 0, 0});
}

Single ScrGetGameObjectSelectionSizeByHandle(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  const TXSelectionProperty* P = O ? EnabledProperty(O, &TXProperties::SelectionProperty) : nullptr;
  // Only the X scale counts: a SelectionSize of 2 on an object scaled (1.5, 3, 1) gives 3. Without
  // an object or an enabled selection property the size is 0.
  return P ? P->SelectionSize * O->Scale()->X() : 0.0f;
}

// ---- movement

void ScrGameObjectMoveAroundByHandle(Integer AHandle, Single APitch, Single ATurn, Single AX, Single AY, Single AZ)
{
  TXGameObject* O = XGo(AHandle);
  if (O && XGoFinite("GameObjectMoveAroundByHandle", {APitch, ATurn, AX, AY, AZ}))
    O->MoveAround({AX, AY, AZ}, APitch, ATurn);
}

void ScrGameObjectPointToByHandle(Integer AHandle, Single APX, Single APY, Single APZ, Single AUpX, Single AUpY,
                                  Single AUpZ)
{
  TXGameObject* O = XGo(AHandle);
  // W tells the two vectors apart: 1 makes the target a point in space, 0 makes the up vector a
  // pure direction.
  if (O && XGoFinite("GameObjectPointToByHandle", {APX, APY, APZ, AUpX, AUpY, AUpZ}))
    O->AimAt({APX, APY, APZ, 1}, {AUpX, AUpY, AUpZ, 0});
}

// ---- orientation vectors

void ScrGetGameObjectDirectionByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  // An unresolved handle leaves the three variables as the script had them; the orientation getter
  // below writes defaults instead.
  if (const TXGameObject* O = XGo(AHandle))
    SetOutputs(AX, AY, AZ, O->Direction()->AsVector());
}

void ScrGetGameObjectOrientationByHandle(Integer AHandle, TDSVar<Single> AUpX, TDSVar<Single> AUpY, TDSVar<Single> AUpZ,
                                         TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> ADirZ)
{
  const TXGameObject* O = XGo(AHandle);
  // Without an object the script still gets two unit vectors at right angles, up along +Y and
  // direction along +X, not zeros.
  SetOutputs(AUpX, AUpY, AUpZ, O ? O->Up()->AsVector() : TVector4f{0, 1, 0, 0});
  SetOutputs(ADirX, ADirY, ADirZ, O ? O->Direction()->AsVector() : TVector4f{1, 0, 0, 0});
}

void ScrSetGameObjectOrientationByHandle(Integer AHandle, Single AUpX, Single AUpY, Single AUpZ, Single ADirX,
                                         Single ADirY, Single ADirZ)
{
  TXGameObject* O = XGo(AHandle);
  if (!O || !XGoFinite("SetGameObjectOrientationByHandle", {AUpX, AUpY, AUpZ, ADirX, ADirY, ADirZ}))
    return;
  const TVector4f& U = O->Up()->AsVector();
  // Up is stored silently and the write to Direction, which is not a silent one, comes last. In
  // the reverse order the object would react while the new direction was still paired with the old
  // up vector.
  O->Up()->SetVector4NoNotify({AUpX, AUpY, AUpZ, U.W});
  O->Direction()->SetVector(ADirX, ADirY, ADirZ);
}

void ScrSetGameObjectMatrixByHandle(Integer AHandle, Single APosX, Single APosY, Single APosZ, Single ADirX,
                                    Single ADirY, Single ADirZ, Single AUpX, Single AUpY, Single AUpZ)
{
  TXGameObject* O = XGo(AHandle);
  // All nine numbers are tested before the first write, so a refused call cannot leave a new
  // position with an old orientation.
  if (!O || !XGoFinite("SetGameObjectMatrixByHandle", {APosX, APosY, APosZ, ADirX, ADirY, ADirZ, AUpX, AUpY, AUpZ}))
    return;
  // Three silent writes, each keeping its own W, followed by one HandleCoordinateChange at the
  // end, so the object does not react to a half-written matrix.
  O->Position()->SetVector4NoNotify({APosX, APosY, APosZ, O->Position()->W()});
  O->Direction()->SetVector4NoNotify({ADirX, ADirY, ADirZ, O->Direction()->W()});
  O->Up()->SetVector4NoNotify({AUpX, AUpY, AUpZ, O->Up()->W()});
  const TVector4f& S = O->Scale()->AsVector();
  // The comparison is exact, with no tolerance. Position (0, 0, 0), direction (0, 0, 1), up (0, 1,
  // 0) and a scale of 1 on each axis count as identity; a position X of 0.001 does not. Scale is
  // not a parameter, so it is read from the object: a scaled object must not pass for identity.
  const bool Identity = APosX == 0 && APosY == 0 && APosZ == 0 && ADirX == 0 && ADirY == 0 && ADirZ == 1 &&
                        AUpX == 0 && AUpY == 1 && AUpZ == 0 && S.X == 1 && S.Y == 1 && S.Z == 1;
  // Written for both outcomes, so an object that shared its parent's matrix stops doing so as soon
  // as it is given a place of its own.
  O->SetShareParentMatrix(Identity);
  if (Identity)
    O->UpdateChildrenSharing();
  O->HandleCoordinateChange(O->Up());
}

void ScrGameObjectResetDirUpByHandle(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  // The defaults live in the direction-up property, so without an enabled one there is nothing to
  // go back to and the orientation stays as it is.
  const TXDirectionUpProperty* P = O ? EnabledProperty(O, &TXProperties::DirectionUpProperty) : nullptr;
  if (!P)
    return;
  O->Direction()->SetAsVector(P->DefaultDirection);
  O->Up()->SetAsVector(P->DefaultUp);
}

void ScrSetGameObjectVirtualUpByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXGameObject* O = XGo(AHandle);
  if (O && XGoFinite("SetGameObjectVirtualUpByHandle", {AX, AY, AZ}))
    O->SetVirtualUp({AX, AY, AZ});
}

void ScrSetGameObjectVirtualDirectionByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXGameObject* O = XGo(AHandle);
  if (O && XGoFinite("SetGameObjectVirtualDirectionByHandle", {AX, AY, AZ}))
    O->SetVirtualDirection({AX, AY, AZ});
}

namespace {

// The conversion is a template argument, so the two public routines below differ only in the
// member they name. The three variables are both input and output; with an unresolved handle the
// script's point comes back unconverted.
template <TVector3f (TQVRBaseSceneObject::*ATurn)(const TVector3f&)>
void TurnPoint(Integer AHandle, TDSVar<Single>& AX, TDSVar<Single>& AY, TDSVar<Single>& AZ)
{
  TXGameObject* O = XGo(AHandle);
  if (!O)
    return;
  // All three coordinates are read before any is written, since each result may depend on all of
  // them; writing X early would spoil Y and Z.
  const TVector3f P = (O->*ATurn)({AX.Get(), AY.Get(), AZ.Get()});
  SetOutputs(AX, AY, AZ, {P.X, P.Y, P.Z, 0});
}

} // namespace

void ScrGameObjectLocalToAbsoluteByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  TurnPoint<&TQVRBaseSceneObject::LocalToWorldAffine>(AHandle, AX, AY, AZ);
}

void ScrGameObjectAbsoluteToLocalByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  TurnPoint<&TQVRBaseSceneObject::WorldToLocalAffine>(AHandle, AX, AY, AZ);
}

// ---- height, terrain and water

void ScrSetGameObjectOffsetYByHandle(Integer AHandle, Single AY)
{
  TXGameObject* O = XGo(AHandle);
  // Convention of the unit: the record itself is written, shared or not.
  if (TXOffsetProperty* P = O ? OffsetRecord(O) : nullptr; P && XGoFinite("SetGameObjectOffsetYByHandle", {AY}))
    P->Offset.Y = AY;
}

bool ScrGetGameObjectMyAutoOffset()
{
  const TXGameObject* O = XMyGo();
  const TXOffsetProperty* P = O ? OffsetRecord(O) : nullptr;
  // With no current object or no offset record the answer is false.
  return P && P->AutoOffset;
}

bool ScrGetGameObjectAutoOffsetByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  const TXOffsetProperty* P = O ? OffsetRecord(O) : nullptr;
  // The default is the opposite of the routine above: a missing object or record answers true
  // here. Merging the two would change what scripts see.
  return !P || P->AutoOffset;
}

void ScrSetGameObjectAutoOffsetByHandle(Integer AHandle, bool AValue)
{
  TXGameObject* O = XGo(AHandle);
  if (TXOffsetProperty* P = O ? OffsetRecord(O) : nullptr)
    P->AutoOffset = AValue;
}

void ScrGameObjectDoRayCastTerrainByHandle(Integer AHandle)
{
  if (TXGameObject* O = XGo(AHandle)) {
    // The flag is lowered first, so DoRayCastTerrain does not find it still set from an earlier
    // cast.
    O->TerrainRayCastDone = false;
    O->DoRayCastTerrain(false);
  }
}

void ScrGameObjectDoRayCastNormalize(Integer AHandle, bool AUseAnimation)
{
  // The frame is taken from the LOD proxy actor at the time of the call, so the result belongs to
  // the pose the actor has now.
  if (TXGameObject* O = XGo(AHandle))
    O->DoRayCastNormalize(O->LODProxyActor()->CurrentFrame(), AUseAnimation);
}

void ScrSetGameObjectRayCastNormalizeFrameChangedByHandle(Integer AHandle, bool AOn)
{
  TXGameObject* O = XGo(AHandle);
  if (!O)
    return;
  // The handler captures nothing and works on the object passed to it, so it keeps neither the
  // handle nor this pointer. It passes true for the animation argument, where the direct call
  // above leaves that choice to the script. Switching off clears OnFrameChanged whatever handler
  // it held.
  if (AOn)
    O->OnFrameChanged = [](TXGameObject* AObject) {
      AObject->DoRayCastNormalize(AObject->LODProxyActor()->CurrentFrame(), true);
    };
  else
    O->OnFrameChanged = nullptr;
}

bool ScrGetGameObjectRayCastNormalizeFrameChangedByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  // Tells only that some handler is set, not that it is the one installed above.
  return O && O->OnFrameChanged;
}

Integer ScrGetGameObjectTileInPositionByHandle(Integer AHandle)
{
  // The block's entry in the terrain's set, counted from 1.
  const TXGameObject* O = XGo(AHandle);
  // The project, its terrain and the tile set may each be absent, so every step is tested before
  // the search; any gap gives 0.
  const TXTileBlock* Block = O ? O->GetTileInPosition() : nullptr;
  const TXProject* Project = GetDMScript()->Project();
  const TXTerrainSet* Set = Project && Project->Terrain() ? Project->Terrain()->TerrainSet() : nullptr;
  if (!Block || !Set)
    return 0;
  // Blocks are matched by address, not by content. A match at I = 2 returns 3, which leaves 0 free
  // to mean that no tile was found.
  for (Integer I = 0; I < Set->GetCount(); ++I)
    if (Set->GetTileBlock(I) == Block)
      return I + 1;
  return 0;
}

// ---- relations between objects, points, players and groups

namespace {

// The players list, the player and the object are looked up in turn, and a miss at any step gives
// null, so the two distance routines below need only one test.
TXGameObject* ObjectOfPlayerNamed(const String& APlayerName, const String& ACustomName)
{
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  const TXPlayer* Player = Players ? Players->FindPlayerByName(APlayerName) : nullptr;
  return Player ? Player->FindGameObjectByCustomName(ACustomName) : nullptr;
}

// Drops W, because the distance and group searches below work on three components.
TVector3f WorldPoint(TXGameObject* AObject)
{
  const TVector4f P = AObject->GetWorldPosition();
  return {P.X, P.Y, P.Z};
}

} // namespace

Single ScrGetGameObjectMyDistanceTo(const String& APlayerName, const String& ACustomName)
{
  TXGameObject* O = XMyGo();
  TXGameObject* To = O ? ObjectOfPlayerNamed(APlayerName, ACustomName) : nullptr;
  // The answer 0 stands both for a missing object and for two objects at the same place.
  return To ? O->DistanceTo(To) : 0.0f;
}

Single ScrGetGameObjectMySqrDistanceTo(const String& APlayerName, const String& ACustomName)
{
  TXGameObject* O = XMyGo();
  TXGameObject* To = O ? ObjectOfPlayerNamed(APlayerName, ACustomName) : nullptr;
  return To ? O->SqrDistanceTo(To) : 0.0f;
}

Single ScrGetGameObjectDistanceToByHandle(Integer AHandle, Integer AOther)
{
  TXGameObject* O = XGo(AHandle);
  TXGameObject* To = XGo(AOther);
  return O && To ? O->DistanceTo(To) : 0.0f;
}

Single ScrGetGameObjectSqrDistanceToByHandle(Integer AHandle, Integer AOther)
{
  TXGameObject* O = XGo(AHandle);
  TXGameObject* To = XGo(AOther);
  return O && To ? O->SqrDistanceTo(To) : 0.0f;
}

String ScrGetGameObjectRelativePositionByHandle(Integer AHandle, Integer AOther)
{
  TXGameObject* O = XGo(AHandle);
  TXGameObject* To = XGo(AOther);
  // An empty string marks an unresolved handle, so it cannot be mistaken for a named position.
  return O && To ? EnumValueName(RelativePositionNames, O->GetRelativePosition(To)) : String();
}

Single ScrGetGameObjectRelativeAngleByHandle(Integer AHandle, Integer AOther)
{
  TXGameObject* O = XGo(AHandle);
  TXGameObject* To = XGo(AOther);
  return O && To ? O->GetRelativeAngle(To) : 0.0f;
}

namespace {

// The quarter in which the target lies seen from the object, with the field of view when given;
// -1 when either handle is foreign.
Integer Quarter(Integer AHandle, Integer ATarget, const Single* AFOV = nullptr)
{
  // The field of view is passed by pointer so that null can mean none was given; each Single, 0
  // included, remains a valid value.
  TXGameObject* O = XGo(AHandle);
  TXGameObject* To = XGo(ATarget);
  if (!O || !To)
    return -1;
  return AFOV ? O->GetRelativeQuarterExt(To, *AFOV) : O->GetRelativeQuarter(To);
}

// The negative result is caught before the lookup, so -1 never reaches the table of names.
String QuarterName(Integer AQuarter) { return AQuarter < 0 ? String() : EnumValueName(RelativeQuarterNames, AQuarter); }

} // namespace

Integer ScrGetGameObjectRelativeQuarterIntByHandle(Integer AHandle, Integer ATarget)
{
  // The -1 of an unresolved handle becomes 0, so the number alone cannot tell a missing object
  // from quarter 0. The name form below can, as it returns an empty string.
  return std::max(Quarter(AHandle, ATarget), 0);
}

String ScrGetGameObjectRelativeQuarterByHandle(Integer AHandle, Integer ATarget)
{
  return QuarterName(Quarter(AHandle, ATarget));
}

Integer ScrGetGameObjectRelativeQuarterIntExtByHandle(Integer AHandle, Integer ATarget, Single AFOV)
{
  return std::max(Quarter(AHandle, ATarget, &AFOV), 0);
}

String ScrGetGameObjectRelativeQuarterExtByHandle(Integer AHandle, Integer ATarget, Single AFOV)
{
  return QuarterName(Quarter(AHandle, ATarget, &AFOV));
}

Integer ScrGetGameObjectRelativeQuarterIntByHandleToPoint(Integer AHandle, Single AX, Single AY, Single AZ, Single AFOV)
{
  TXGameObject* O = XGo(AHandle);
  return O ? O->GetRelativeQuarterToPoint(AFOV, {AX, AY, AZ}) : 0;
}

Single ScrGetGameObjectQuarterDistanceByHandleToPoint(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXGameObject* O = XGo(AHandle);
  if (!O)
    return 0.0f;
  // The dot product of the object's left vector with the offset to the point: a signed distance,
  // positive on the left and negative on the right. With left (1, 0, 0), position (2, 0, 0) and
  // point (5, 7, 0) it is 1 * (5 - 2) = 3; the 7 along Y adds nothing. It is in world units as
  // long as the left vector has length 1.
  const TVector4f L = O->GetWorldLeft();
  const TVector4f P = O->GetWorldPosition();
  return L.X * (AX - P.X) + L.Y * (AY - P.Y) + L.Z * (AZ - P.Z);
}

Integer ScrGetGameObjectNearestToPlayerByHandle(Integer AHandle, Integer APlayer)
{
  TXGameObject* O = XGo(AHandle);
  const TXPlayer* P = GetDMScript()->CastPlayer(APlayer);
  if (!O || !P)
    return 0;
  const TVector3f From = WorldPoint(O);
  // Just under the largest Single, so any ordinary squared distance beats it and the first object
  // found becomes the first candidate.
  Single Best = 3.4e38f;
  TXGameObject* Nearest = nullptr;
  for (Integer I = 0; I < P->GetGameObjectCount(); ++I)
    if (TXGameObject* G = P->GetGameObject(I)) {
      // Squared distances sort in the same order as distances and save the root. The comparison is
      // strict, so of two objects equally near the earlier in the player's list wins.
      const Single D = Vec3DistanceSquaredAlt(WorldPoint(G), From);
      if (D < Best) {
        Best = D;
        Nearest = G;
      }
    }
  return Nearest ? Integer(Nearest->Handle()) : 0;
}

bool ScrGetGameObjectExistPlayerInRadiusByHandle(Integer AHandle, Integer APlayer, Single ARadius)
{
  TXGameObject* O = XGo(AHandle);
  const TXPlayer* P = GetDMScript()->CastPlayer(APlayer);
  if (!O || !P)
    return false;
  const TVector3f From = WorldPoint(O);
  // The radius is squared once to match the squared distances. For a radius of 5 an object at
  // offset (3, 4, 0) gives 9 + 16 = 25, which is not below 25, so an object exactly on the edge
  // does not count.
  const Single R2 = ARadius * ARadius;
  for (Integer I = 0; I < P->GetGameObjectCount(); ++I)
    if (TXGameObject* G = P->GetGameObject(I); G && Vec3DistanceSquaredAlt(WorldPoint(G), From) < R2)
      return true;
  return false;
}

Integer ScrGetGameObjectsBetweenGroupHandle(Integer AHandle, Integer ATarget)
{
  TXGameObject* O = XGo(AHandle);
  TXGameObject* T = XGo(ATarget);
  // The group search runs on the first object's own group, so that object must be in one; the
  // target needs no group.
  if (!O || !T || !O->Group())
    return 0;
  return XGroupScriptHandle(O->Group()->GetGroupBetweenPoints(WorldPoint(O), WorldPoint(T)));
}

bool ScrOctreeRayCastIntersectChildren(Integer AHandle, Single AX, Single AY, Single AZ, Single ADirX, Single ADirY,
                                       Single ADirZ, TDSVar<Single> APX, TDSVar<Single> APY, TDSVar<Single> APZ,
                                       TDSVar<Single> ANX, TDSVar<Single> ANY, TDSVar<Single> ANZ)
{
  TXGameObject* O = XGo(AHandle);
  if (!O || !XGoFinite("OctreeRayCastIntersectChildren", {AX, AY, AZ, ADirX, ADirY, ADirZ}))
    return false;
  TVector4f Point{}, Normal{};
  // The origin has W 1 as a point and the ray W 0 as a direction. The normal goes in before the
  // point, the reverse of the order in which the script receives them. Both are locals, so a miss
  // leaves the script's six variables untouched.
  if (!O->OctreeRayCastIntersectChildren({AX, AY, AZ, 1}, {ADirX, ADirY, ADirZ, 0}, &Normal, &Point))
    return false;
  SetOutputs(APX, APY, APZ, Point);
  SetOutputs(ANX, ANY, ANZ, Normal);
  return true;
}
