// script_group_geometry.cpp - the Group unit's geometry routines: moving and turning a group, its
// position, direction, central values, grid corners and row centres, its track positions, and its
// relations to other groups (distances, angles, quarters, the enemy and friend data, points to come
// to or evade to).
#include "game/objects/state_machine_stack.h"
#include "game/players/group_math.h"
#include "game/scripting/script_game_object.h"
#include "game/scripting/script_group.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/game_geometry.h"
#include "rtl/format.h"

using namespace group_math;

namespace {

// Both groups of a relation; false when either handle is foreign.
bool GrPair(Integer AHandle, Integer AOther, TXGroup*& AGroup, TXGroup*& AOtherGroup)
{
  // Both outputs are written before the test, so on false one of them may still name a real group.
  // Callers must use neither unless the result is true. Nothing here requires two different
  // groups: the same handle twice passes.
  AGroup = XGr(AHandle);
  AOtherGroup = XGr(AOther);
  return AGroup && AOtherGroup;
}

// Setters in this unit call this after the handle test and change the group only on true, so a
// refused number leaves the group as it was.
bool GrFinite(const char* ARoutine, std::initializer_list<Single> AValues) { return XGoFinite(ARoutine, AValues); }

// Height is dropped: callers hold a full vector but hand the script only its ground-plane part, so
// Y never reaches the script by this way.
void GrSetXZ(const TVector3f& AValue, TDSVar<Single> AX, TDSVar<Single> AZ)
{
  AX.Set(AValue.X);
  AZ.Set(AValue.Z);
}

} // namespace

// ---- position, direction and layout

void ScrGroupSetPositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXGroup* G = XGr(AHandle);
  // The handle is tested first, so for a foreign one the numbers are not looked at and nothing is
  // set.
  if (G && GrFinite("GroupSetPositionByHandle", {AX, AY, AZ}))
    G->SetPosition({AX, AY, AZ});
}

void ScrGroupSetPositionTrackNodesByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXGroup* G = XGr(AHandle);
  if (G && GrFinite("GroupSetPositionTrackNodesByHandle", {AX, AY, AZ}))
    G->SetPositionTrackNodes({AX, AY, AZ}, nullptr);
}

void ScrGroupSetDirectionByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXGroup* G = XGr(AHandle);
  // The vector is stored as passed, without being scaled to length 1 here.
  // ScrGetGroupTrackTargetProp later derives its angle from this same value when the group has no
  // track.
  if (G && GrFinite("GroupSetDirectionByHandle", {AX, AY, AZ}))
    G->TargetDirection = {AX, AY, AZ};
}

void ScrGroupSetDirectionViaAngleByHandle(Integer AHandle, Single AAngle)
{
  TXGroup* G = XGr(AHandle);
  // The angle becomes a vector before it is stored, so both direction setters end in the one
  // TargetDirection and the later call wins.
  if (G && GrFinite("GroupSetDirectionViaAngleByHandle", {AAngle}))
    G->TargetDirection = HeadingFromAngle(AAngle);
}

void ScrGroupSetObjectsDirectionByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  TXGroup* G = XGr(AHandle);
  // Goes through the group's method instead of assigning TargetDirection as the two setters above
  // do.
  if (G && GrFinite("GroupSetObjectsDirectionByHandle", {AX, AY, AZ}))
    G->SetObjectsDirection({AX, AY, AZ});
}

void ScrGetGroupCenterDirectionByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  const TXGroup* G = XGr(AHandle);
  // A foreign handle yields the unit vector along X, not zero, so a script that divides by the
  // length still gets a usable direction. The stored value is read as it stands; unlike
  // GrTurnPosition, no recalculation is asked for first.
  const TVector3f D = G ? G->CentralDirection : TVector3f{1, 0, 0};
  AX.Set(D.X);
  AY.Set(D.Y);
  AZ.Set(D.Z);
}

// This accessor and those after it take a group already resolved and dereference it without a
// test, so the caller must rule out nil beforehand.
TVector3f XGroupPosition(TXGroup* AGroup) { return AGroup->TargetPosition; }
TVector3f XGroupDirection(TXGroup* AGroup) { return AGroup->TargetDirection; }
TVector3f XGroupCentralPosition(TXGroup* AGroup) { return AGroup->CentralPosition; }
TVector3f XGroupTopLeft(TXGroup* AGroup) { return AGroup->GetTopLeftCorner(); }
TVector3f XGroupTopRight(TXGroup* AGroup) { return AGroup->GetTopRightCorner(); }
TVector3f XGroupBottomLeft(TXGroup* AGroup) { return AGroup->GetBottomLeftCorner(); }
TVector3f XGroupBottomRight(TXGroup* AGroup) { return AGroup->GetBottomRightCorner(); }
TVector3f XGroupFirstRowCenter(TXGroup* AGroup) { return AGroup->GetFirstRowCenter(); }
TVector3f XGroupLastRowCenter(TXGroup* AGroup) { return AGroup->GetLastRowCenter(); }

namespace {

// The member pointer selects which centre is computed, so the four routines below differ in that
// argument alone. A foreign handle gives (0, 0), which a script cannot tell from a centre at the
// origin.
void GrCentreOf(Integer AHandle, TVector3f (TXGroup::*ACentre)() const, TDSVar<Single> AX, TDSVar<Single> AZ)
{
  const TXGroup* G = XGr(AHandle);
  GrSetXZ(G ? (G->*ACentre)() : TVector3f{0, 0, 0}, AX, AZ);
}

} // namespace

void ScrGroupGetCenterFirstRowByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AZ)
{
  GrCentreOf(AHandle, &TXGroup::GetFirstRowCenter, AX, AZ);
}

void ScrGroupGetCenterLastRowByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AZ)
{
  GrCentreOf(AHandle, &TXGroup::GetLastRowCenter, AX, AZ);
}

void ScrGroupGetCenterFirstColByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AZ)
{
  GrCentreOf(AHandle, &TXGroup::GetFirstColCenter, AX, AZ);
}

void ScrGroupGetCenterLastColByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AZ)
{
  GrCentreOf(AHandle, &TXGroup::GetLastColCenter, AX, AZ);
}

// ---- track positions

void ScrGroupAddTrackPosition(Integer AHandle)
{
  TXGroup* G = XGr(AHandle);
  if (!G)
    return;
  // Why: a saved group carries at most this many; one with more could not be loaded again.
  if (G->GetTrackPositionCount() >= TXGroup::cMaxTrackPositions) {
    // The test is "at least", so the list can reach the maximum but not pass it: with a maximum of
    // N, a group holding N - 1 accepts one more and the next call ends here. The routine returns
    // nothing, so the log is the only notice of a refusal.
    DebugErrorLog(Format("GroupAddTrackPosition: more than %d track positions refused", TXGroup::cMaxTrackPositions));
    return;
  }
  G->AddTrackPosition();
}

bool ScrGetGroupIsTrackMode(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  // Track mode is no flag of its own: it holds exactly while the list of track positions is not
  // empty.
  return G && G->GetTrackPositionCount() > 0;
}

bool ScrGroupGetTrackPositionByIndex(Integer AHandle, Integer AIndex, TDSVar<Single> AX, TDSVar<Single> AZ)
{
  const TXGroup* G = XGr(AHandle);
  TVector3f P{0, 0, 0};
  // P starts at zero because a foreign handle skips the getter, and the outputs are written either
  // way. The index is not checked here; the getter's answer becomes the script's result.
  const bool Found = G && G->GetTrackPosition(AIndex, P);
  GrSetXZ(P, AX, AZ);
  return Found;
}

bool ScrGroupGetTrackAngleByIndex(Integer AHandle, Integer AIndex, TDSVar<Single> AAngle)
{
  const TXGroup* G = XGr(AHandle);
  Single A = 0;
  // Since 0 can also be a real angle, the script has to go by the returned Boolean, not by the
  // value.
  const bool Found = G && G->GetTrackAngle(AIndex, A);
  AAngle.Set(A);
  return Found;
}

bool ScrGroupGetTrackColsByIndex(Integer AHandle, Integer AIndex, TDSVar<Integer> ACols)
{
  const TXGroup* G = XGr(AHandle);
  Integer C = 0;
  const bool Found = G && G->GetTrackCols(AIndex, C);
  ACols.Set(C);
  return Found;
}

void ScrGetGroupTrackTargetProp(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AZ, TDSVar<Single> AAngle,
                                TDSVar<Integer> ACols)
{
  const TXGroup* G = XGr(AHandle);
  TVector3f P{0, 0, 0};
  Single Angle = 0;
  Integer Cols = 0;
  if (G && G->GetTrackPositionCount() > 0) {
    // The target is the last stop: with 3 positions this is index 2. The count was tested just
    // before, so the index is inside the list and the getters' results are not needed.
    const Integer Last = G->GetTrackPositionCount() - 1;
    G->GetTrackPosition(Last, P);
    G->GetTrackAngle(Last, Angle);
    G->GetTrackCols(Last, Cols);
  } else if (G) {
    // Without a track the group's own target stands in for the last stop, so a script gets a
    // usable answer in both cases. A foreign handle takes neither branch and leaves four zeros.
    P = G->TargetPosition;
    // The angle is measured from (0, 0, -1) and its sign is turned, so a group whose target
    // direction is (0, 0, -1) reports 0.
    Angle = -Vec3SignedAngleDeg({0, 0, -1}, G->TargetDirection);
    Cols = G->GameObjectsGrid()->GridCols();
  }
  GrSetXZ(P, AX, AZ);
  AAngle.Set(Angle);
  ACols.Set(Cols);
}

// ---- relations to other groups

Single ScrGroupGetDistanceByHandle(Integer AHandle, Integer AOther)
{
  TXGroup *G, *O;
  // Failure gives 0, the value of two groups in one spot, while the fast variant below gives cFar.
  // A script that looks for the nearest group must therefore check its handles before using this
  // one.
  return GrPair(AHandle, AOther, G, O) ? G->GetDistance(O) : 0;
}

Single ScrGetGroupFastDistanceToGroupByHandle(Integer AHandle, Integer AOther)
{
  TXGroup *G, *O;
  // cFar on failure lets a "closer than" test fail for a foreign handle.
  return GrPair(AHandle, AOther, G, O) ? G->GetFastDistanceToGroup(O) : cFar;
}

Single ScrGroupGetAngleToGroup(Integer AHandle, Integer AOther)
{
  TXGroup *G, *O;
  return GrPair(AHandle, AOther, G, O) ? G->GetAngleToGroup(O) : 0;
}

void ScrGroupTurnToGroupByHandle(Integer AHandle, Integer AOther)
{
  TXGroup *G, *O;
  if (GrPair(AHandle, AOther, G, O))
    G->TurnToGroup(O);
}

namespace {

// The walk from this group's fast centre along the other group's central direction (ASign -1: the
// opposite way) over speed times time.
void GrTurnPosition(Integer AHandle, Integer AOther, Single ASpeed, Single ATime, Single ASign, TDSVar<Single> AX,
                  TDSVar<Single> AZ)
{
  TXGroup *G, *O;
  TVector3f Out{0, 0, 0};
  // Both the handles and the two numbers must pass; otherwise Out keeps its zeros and the script
  // receives (0, 0).
  if (GrPair(AHandle, AOther, G, O) && GrFinite("GroupTurnPositionToGroupByHandle", {ASpeed, ATime})) {
    // Keep this ahead of the next line: the other group's central values are recalculated first
    // and its CentralDirection is read after that.
    O->CalcCentralPositionFast();
    // Unit removes the length of the direction, so only its course and ASign count: (0, 0, 2)
    // becomes (0, 0, 1), or (0, 0, -1) for the inverted call.
    G->TurnPositionToGroup(Scale(Unit(O->CentralDirection), ASign), Out, ASpeed, ATime);
  }
  GrSetXZ(Out, AX, AZ);
}

} // namespace

void ScrGroupTurnPositionToGroupByHandle(Integer AHandle, Integer AOther, Single ASpeed, Single ATime,
                                         TDSVar<Single> AX, TDSVar<Single> AZ)
{
  GrTurnPosition(AHandle, AOther, ASpeed, ATime, 1, AX, AZ);
}

void ScrGroupInvertTurnPositionToGroupByHandle(Integer AHandle, Integer AOther, Single ASpeed, Single ATime,
                                               TDSVar<Single> AX, TDSVar<Single> AZ)
{
  GrTurnPosition(AHandle, AOther, ASpeed, ATime, -1, AX, AZ);
}

bool ScrGetGroupDirectPathToGroup(Integer AHandle, Integer AOther)
{
  TXGroup *G, *O;
  return GrPair(AHandle, AOther, G, O) && G->GetDirectPathToGroup(O);
}

bool ScrGetGroupCheckLineToGroup(Integer AHandle, Integer AOther, Integer APriority)
{
  TXGroup *G, *O;
  // Priority 0 answers false before the handles are even decoded. The routine below has no such
  // rule and hands a 0 on to its method.
  return APriority != 0 && GrPair(AHandle, AOther, G, O) && G->CheckLineToGroup(O, APriority);
}

bool ScrGetGroupDirectVisibleGroupByHandle(Integer AHandle, Integer AOther, Single AOffset, Integer APriority)
{
  TXGroup *G, *O;
  // Mind the order: the script gives the offset before the priority, the method takes the priority
  // first.
  return GrPair(AHandle, AOther, G, O) && G->GetDirectVisibleGroup(O, APriority, AOffset);
}

bool ScrGetGroupInFrontOfGroupByHandle(Integer AHandle, Integer AOther)
{
  TXGroup *G, *O;
  return GrPair(AHandle, AOther, G, O) && G->InFrontOfGroup(O);
}

Integer ScrGetGroupRelativeQuarterExtByHandle(Integer AHandle, Integer AOther, Single AFov)
{
  TXGroup *G, *O;
  // The mask keeps the low seven bits, so a script sees 0 to 127: a raw 0x85 (133) comes out as 5.
  // It applies to the found value only, and a foreign handle gives plain 0.
  return GrPair(AHandle, AOther, G, O) ? Integer(G->GetRelativeQuarterExt(O, AFov)) & 0x7F : 0;
}

Integer ScrGetGroupRelativeQuarterPointExtByHandle(Integer AHandle, Single AX, Single AY, Single AFov)
{
  const TXGroup* G = XGr(AHandle);
  // Same mask as above, so results for a point and for a group can be compared bit by bit.
  return G ? Integer(G->GetRelativeQuarterPointExt(AX, AY, AFov)) & 0x7F : 0;
}

namespace {

// One field of an entry of the enemy or friend data; AOutOfRange for an index outside the list,
// AForeign for a foreign handle.
template <typename R, typename F>
R GrEntry(Integer AHandle, Integer AIndex, bool AEnemies, R AOutOfRange, R AForeign, F AField)
{
  // AField runs only after the index has passed, so the group's accessors are not called with an
  // index outside the list. With 3 entries, 0 to 2 reach AField, while -1 and 3 give AOutOfRange.
  const TXGroup* G = XGr(AHandle);
  if (!G)
    return AForeign;
  // AEnemies picks the list whose length is checked. It must match the list AField reads, or an
  // index valid for one would be used on the other.
  const Integer Count = AEnemies ? G->GetEnemyGroupCount() : G->GetFriendGroupCount();
  return AIndex >= 0 && AIndex < Count ? R(AField(G)) : AOutOfRange;
}

} // namespace

Integer ScrGetGroupEnemyGroupDataHandleByHandle(Integer AHandle, Integer AIndex)
{
  return GrEntry<Integer>(AHandle, AIndex, true, 0, 0,
                        [AIndex](const TXGroup* G) { return XGroupHandleOf(G->GetEnemyGroupDataGroup(AIndex)); });
}

Single ScrGetGroupEnemyGroupDataDistByHandle(Integer AHandle, Integer AIndex)
{
  // The two failure values differ here: an index past the end gives cFar, a foreign handle 0. Both
  // are Single, so swapping them would compile unnoticed.
  return GrEntry<Single>(AHandle, AIndex, true, cFar, 0,
                       [AIndex](const TXGroup* G) { return G->GetEnemyGroupDataDist(AIndex); });
}

Integer ScrGetGroupEnemyGroupDataMyRQByHandle(Integer AHandle, Integer AIndex)
{
  // The value is passed on whole, without the 0x7F mask that the relative quarter routines apply.
  return GrEntry<Integer>(AHandle, AIndex, true, 0, 0,
                        [AIndex](const TXGroup* G) { return G->GetEnemyGroupDataMyRQ(AIndex); });
}

Integer ScrGetGroupEnemyGroupDataHisRQByHandle(Integer AHandle, Integer AIndex)
{
  return GrEntry<Integer>(AHandle, AIndex, true, 0, 0,
                        [AIndex](const TXGroup* G) { return G->GetEnemyGroupDataHisRQ(AIndex); });
}

Integer ScrGetGroupFriendGroupDataHandleByHandle(Integer AHandle, Integer AIndex)
{
  // With false the friend count is the limit, so the lambda has to read the friend data too.
  return GrEntry<Integer>(AHandle, AIndex, false, 0, 0,
                        [AIndex](const TXGroup* G) { return XGroupHandleOf(G->GetFriendGroupDataGroup(AIndex)); });
}

Single ScrGetGroupFriendGroupDataDistByHandle(Integer AHandle, Integer AIndex)
{
  return GrEntry<Single>(AHandle, AIndex, false, cFar, 0,
                       [AIndex](const TXGroup* G) { return G->GetFriendGroupDataDist(AIndex); });
}

Integer ScrGetGroupFriendGroupDataMyRQByHandle(Integer AHandle, Integer AIndex)
{
  return GrEntry<Integer>(AHandle, AIndex, false, 0, 0,
                        [AIndex](const TXGroup* G) { return G->GetFriendGroupDataMyRQ(AIndex); });
}

Integer ScrGetGroupFriendGroupDataHisRQByHandle(Integer AHandle, Integer AIndex)
{
  return GrEntry<Integer>(AHandle, AIndex, false, 0, 0,
                        [AIndex](const TXGroup* G) { return G->GetFriendGroupDataHisRQ(AIndex); });
}

Integer ScrGetGroupMinDistHandleToEnemyGroupByHandle(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  return G ? XGroupHandleOf(G->GetNearestEnemyGroup()) : 0;
}

Integer ScrGetGroupMinDistHandleToFriendGroupByHandle(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  return G ? XGroupHandleOf(G->GetNearestFriendGroup()) : 0;
}

namespace {

// The searches are not const members, which is why the group is held by a plain pointer here. The
// group found goes back to the script as a handle.
Integer GrBetween(Integer AHandle, Integer AOther, TXGroup* (TXGroup::*ASearch)(TXGroup*))
{
  TXGroup *G, *O;
  return GrPair(AHandle, AOther, G, O) ? XGroupHandleOf((G->*ASearch)(O)) : 0;
}

// Kept apart from GrBetween because these searches take the field of view as a second argument and
// so have another pointer type.
Integer GrBetweenInFov(Integer AHandle, Integer AOther, Single AFov, TXGroup* (TXGroup::*ASearch)(TXGroup*, Single))
{
  TXGroup *G, *O;
  return GrPair(AHandle, AOther, G, O) ? XGroupHandleOf((G->*ASearch)(O, AFov)) : 0;
}

} // namespace

Integer ScrGetGroupFriendGroupBetweenGroupByHandle(Integer AHandle, Integer AOther)
{
  return GrBetween(AHandle, AOther, &TXGroup::GetFriendGroupBetweenGroup);
}

Integer ScrGetGroupFriendGroupBetweenGroupLineByHandle(Integer AHandle, Integer AOther)
{
  return GrBetween(AHandle, AOther, &TXGroup::GetFriendGroupBetweenGroupLine);
}

Integer ScrGetGroupFriendGroupBetweenGroupInMyFOVByHandle(Integer AHandle, Integer AOther, Single AFov)
{
  return GrBetweenInFov(AHandle, AOther, AFov, &TXGroup::GetFriendGroupBetweenGroupInMyFOV);
}

Integer ScrGetEnemyGroupBetweenGroupByHandle(Integer AHandle, Integer AOther)
{
  return GrBetween(AHandle, AOther, &TXGroup::GetEnemyGroupBetweenGroup);
}

Integer ScrGetEnemyGroupBetweenGroupLineByHandle(Integer AHandle, Integer AOther)
{
  return GrBetween(AHandle, AOther, &TXGroup::GetEnemyGroupBetweenGroupLine);
}

Integer ScrGetEnemyGroupBetweenGroupInMyFOVByHandle(Integer AHandle, Integer AOther, Single AFov)
{
  return GrBetweenInFov(AHandle, AOther, AFov, &TXGroup::GetEnemyGroupBetweenGroupInMyFOV);
}

Integer ScrGetGroupBetweenCoordsHandle(Integer AHandle, Single AStartX, Single AStartZ, Single AEndX, Single AEndZ)
{
  TXGroup* G = XGr(AHandle);
  // Both ends are placed at height 0, as the script supplies ground coordinates only.
  return G ? XGroupHandleOf(G->GetGroupBetweenPoints({AStartX, 0, AStartZ}, {AEndX, 0, AEndZ})) : 0;
}

void ScrGetGroupComeToGroupByHandle(Integer AHandle, Integer AOther, Single ADist, TDSVar<Single> AX, TDSVar<Single> AZ)
{
  TXGroup *G, *O;
  if (!GrPair(AHandle, AOther, G, O))
    return;                                    // the outputs stay as the script passed them
  TVector3f Out{0, 0, 0};
  // From here on the outputs are overwritten in every case: should the method leave Out alone, the
  // script receives (0, 0) and not its old values.
  G->ComeToGroup(O, ADist, Out);
  GrSetXZ(Out, AX, AZ);
}

void ScrGetGroupComeToGroupNoTestByHandle(Integer AHandle, Integer AOther, Single ADist, TDSVar<Single> AX,
                                          TDSVar<Single> AZ)
{
  TXGroup *G, *O;
  // As in ScrGetGroupComeToGroupByHandle, a foreign handle leaves the script's variables
  // untouched.
  if (!GrPair(AHandle, AOther, G, O))
    return;
  TVector3f Out{0, 0, 0};
  G->ComeToGroupNoTest(O, ADist, Out);
  GrSetXZ(Out, AX, AZ);
}

void ScrGetGroupEvadeFromGroupByHandle(Integer AHandle, Integer AOther, Single ADist, TDSVar<Single> AX,
                                       TDSVar<Single> AZ)
{
  TXGroup *G, *O;
  TVector3f Out{0, 0, 0};
  if (GrPair(AHandle, AOther, G, O))
    G->EvadeFromGroup(O, ADist, Out);
  // Unlike the two routines above, this writes even for a foreign handle, so a default that the
  // script put in its variables is replaced by (0, 0).
  GrSetXZ(Out, AX, AZ);
}

void ScrGetGroupRetreatVector(Integer AHandle, Single ARadius, Single ADistance, TDSVar<Single> AX, TDSVar<Single> AY,
                              TDSVar<Single> AZ)
{
  TXGroup* G = XGr(AHandle);
  TVector3f Out{0, 0, 0};
  if (G)
    G->GetRetreatVector(Out, ARadius, ADistance);
  // Height is returned as well, so GrSetXZ does not fit here. A foreign handle gives three zeros.
  AX.Set(Out.X);
  AY.Set(Out.Y);
  AZ.Set(Out.Z);
}
