// script_player_army.cpp - the Player unit's army functions: building armies of a player's groups,
// their rectangles, the geometry of one army, distances, quarters, directions and free lines between
// armies, groups and points, and each army's keyed values (their accessors are families of
// families.h over XPlArmyValues).
#include <algorithm>
#include <cmath>

#include "game/objects/state_machine_stack.h"
#include "game/players/group.h"
#include "game/players/players.h"
#include "game/scripting/script_player.h"
#include "qvrbase/core/game_geometry.h"

namespace {

// Lets scripts build, measure and query a player's armies, addressed by player handle and army
// index. A player has two lists, its own armies and its enemy armies, and a flag or the helper
// used decides which list an index refers to. A typical entry resolves the list or army, gives a
// neutral result such as 0, -1 or false when that fails, and otherwise passes the work on.
// Rectangle, direction and front centre are read as stored on the army, while the centre is worked
// out by CalcGroupsGeometry during the call.
TXArmies* ArOwn(Integer AHandle) { return XPlArmies(XPl(AHandle), false); }
TXArmies* ArList(Integer AHandle, bool AEnemy) { return XPlArmies(XPl(AHandle), AEnemy); }
TXArmy* ArOwnArmy(Integer AHandle, Integer AIndex) { return XPlArmy(AHandle, AIndex, false); }
TXArmy* ArEnemyArmy(Integer AHandle, Integer AIndex) { return XPlArmy(AHandle, AIndex, true); }

// Drops the height so that directions are compared on the ground plane; the vector is taken by
// value, so the caller's copy keeps its Y.
TVector3f ArFlat(TVector3f V)
{
  V.Y = 0;
  return V;
}
Single ArLength(const TVector3f& V) { return std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z); }
// A zero vector comes back unchanged instead of being divided by zero, so a caller can still meet
// length 0 here. For example {3, 0, 4} has length 5 and gives {0.6, 0, 0.8}.
TVector3f ArNormal(const TVector3f& V)
{
  const Single L = ArLength(V);
  return L > 0 ? TVector3f{V.X / L, V.Y / L, V.Z / L} : V;
}
TVector3f ArSub(const TVector3f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }

// The second script output receives world Z, even where the calling function names it Y.
void ArSetXZ(const TVector3f& AValue, TDSVar<Single> AX, TDSVar<Single> AZ)
{
  AX.Set(AValue.X);
  AZ.Set(AValue.Z);
}

// The direction outputs of a vector from a start to an end point: unit X and Z (a vector of length
// 1e-6 or less reads +X) and the angle from +Z towards +X in degrees.
void ArSetDirection(TVector3f D, bool ATestShort, TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle)
{
  // Height goes before the length test, so a start and an end that differ only in height count as
  // the short case.
  D.Y = 0;
  // With ATestShort false a zero vector passes through ArNormal as it is and is written as
  // direction 0, 0 with an angle of 90, because acos(0) is 90 degrees.
  if (ATestShort && ArLength(D) <= 1e-6f)
    D = {1, 0, 0};
  else
    D = ArNormal(D);
  ADirX.Set(D.X);
  ADirY.Set(D.Z);
  // Rounding can leave a unit Z slightly outside -1..1, where acos gives NaN, hence the clamp.
  // acos yields only 0 to 180, so the sign of X picks the side: {1, 0, 0} gives 90, {-1, 0, 0}
  // gives -90 and {0, 0, -1} gives 180.
  const Single A = Single(std::acos(std::clamp(Double(D.Z), -1.0, 1.0)) * 180.0 / M_PI);
  AAngle.Set(D.X < 0 ? -A : A);
}

// The result for a missing army is +Z with angle 0. Two armies on the same spot give +X with angle
// 90 through ArSetDirection, so a script can tell the two cases apart.
void ArDirectionDefaults(TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle)
{
  ADirX.Set(0);
  ADirY.Set(1);
  AAngle.Set(0);
}

// The first group of an army for the line tests; nil for a missing army or an army without groups.
TXGroup* ArLineGroup(const TXArmy* AArmy) { return AArmy ? AArmy->GetGroup(0) : nullptr; }

// The CheckLine and TestLine calls below share this step, so a check and a test of one line are
// made with the same setting.
constexpr Single cLineStep = 0.5f;

// The guard for ArDistAndDir: the measuring lambdas use ArOwn and XPl results without testing them
// and rely on this having succeeded. The target army is looked up among the target player's own
// armies.
bool ArBothExist(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex)
{
  return ArOwnArmy(APlHandle, AArmyIndex) && XPlArmy(AToPlHandle, AToArmyIndex, false);
}

// Both indexes belong to the same player handle, the second one counting in that player's enemy
// list.
bool ArBothExistEnemy(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex)
{
  return ArOwnArmy(APlHandle, AArmyIndex) && ArEnemyArmy(APlHandle, AEnemyArmyIndex);
}

} // namespace

// ---- building armies and their rectangles

Integer ScrPlayerAddArmyByHandle(Integer APlHandle, bool AEnemyArmy)
{
  TXArmies* L = ArList(APlHandle, AEnemyArmy);
  if (!L)
    return -1;
  L->AddArmy();
  // The new army is taken to be the last in the list, so a count of 3 after the add returns index
  // 2.
  return L->GetArmyCount() - 1;
}

void ScrPlayerRemoveArmyByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy)
{
  TXArmies* L = ArList(APlHandle, AEnemyArmy);
  // An index that finds no army is ignored, so DeleteArmy is reached only with one the list has
  // just resolved.
  if (L && L->GetArmy(AArmyIndex))
    L->DeleteArmy(AArmyIndex);
}

Integer ScrPlayerAddGroupToArmyByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Integer AGroupHandle)
{
  TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy);
  TXGroup* G = GetDMScript()->GroupFromHandle(AGroupHandle);
  // Both lookups are tested before anything changes, so a bad army or group handle leaves the army
  // and the group untouched.
  if (!A || !G)
    return -1;
  A->AddGroup(G);
  // Only membership in an own army is recorded on the group. Putting it into an enemy army leaves
  // its ArmyIndex alone, since that index counts in the other list.
  if (!AEnemyArmy)
    G->ArmyIndex = AArmyIndex;
  // The position is looked up, not derived from the count, so it holds wherever AddGroup has
  // placed the group.
  return A->IndexOfGroup(G);
}

void ScrPlayerRemoveGroupFromArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AGroupIndex, bool AEnemyArmy)
{
  TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy);
  // The group is resolved from its index first because RemoveGroup takes the group itself; a
  // missing army or group ends here without a change.
  if (const TXGroup* G = A ? A->GetGroup(AGroupIndex) : nullptr)
    A->RemoveGroup(G);
}

void ScrPlayerArmySetNameByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, const String& AName)
{
  if (TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy))
    A->Name = AName;
}

String ScrGetPlayerArmyNameOfIndex(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy)
{
  const TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy);
  // A missing army and an army without a name both read as an empty string, so the name cannot
  // serve as a test for existence.
  return A ? A->Name : String();
}

Integer ScrGetPlayerArmyIndexOfNameByHandle(Integer APlHandle, const String& AName, bool AEnemyArmy)
{
  const TXArmies* L = ArList(APlHandle, AEnemyArmy);
  // A missing list gives -1, which cannot be mistaken for the first army at index 0.
  return L ? L->IndexOfArmyName(AName) : -1;
}

Integer ScrGetPlayerArmiesCountByHandle(Integer APlHandle, bool AEnemyArmies)
{
  const TXArmies* L = ArList(APlHandle, AEnemyArmies);
  return L ? L->GetArmyCount() : 0;
}

Integer ScrGetPlayerGroupsCountInArmyByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy)
{
  const TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy);
  return A ? A->GetGroupCount() : 0;
}

Integer ScrGetPlayerGRHandleInArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AGroupIndex, bool AEnemyArmy)
{
  const TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy);
  return A ? XGroupScriptHandle(A->GetGroup(AGroupIndex)) : 0;
}

void ScrSetPlayerArmyTagByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, const String& ACTag)
{
  if (TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy))
    A->Tag = ACTag;
}

String ScrGetPlayerArmyTagByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy)
{
  const TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy);
  return A ? A->Tag : String();
}

void ScrPlayerCalcGroupsInArmiesByHandle(Integer APlHandle, bool AEnemyArmies)
{
  TXArmies* L = ArList(APlHandle, AEnemyArmies);
  if (!L)
    return;
  // The two lists are divided by different methods: enemy armies by CalcGroupsInArmies, own armies
  // by CalcGroupsInArmiesByDistance. A change to one method therefore does not reach the other
  // side.
  if (AEnemyArmies)
    L->CalcGroupsInArmies();
  else
    L->CalcGroupsInArmiesByDistance();
}

void ScrPlayerCalcRectanglesInArmiesByHandle(Integer APlHandle, bool AEnemyArmies)
{
  // The same calculation as the Ext variant with the direction option off.
  if (TXArmies* L = ArList(APlHandle, AEnemyArmies))
    L->CalcRectanglesInArmies(false);
}

void ScrPlayerCalcRectanglesInArmiesExtByHandle(Integer APlHandle, bool AEnemyArmies, bool AUseDirection)
{
  if (TXArmies* L = ArList(APlHandle, AEnemyArmies))
    L->CalcRectanglesInArmies(AUseDirection);
}

void ScrPlayerCalcRectangleInArmyByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy)
{
  ScrPlayerCalcRectangleInArmyExtByHandle(APlHandle, AArmyIndex, AEnemyArmy, false);
}

void ScrPlayerCalcRectangleInArmyExtByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, bool AUseDirection)
{
  TXArmies* L = ArList(APlHandle, AEnemyArmy);
  // The index is checked here, so CalcRectangleInArmy runs only for an army that the list can
  // return.
  if (L && L->GetArmy(AArmyIndex))
    L->CalcRectangleInArmy(AArmyIndex, AUseDirection);
}

void ScrPlayerSaveCurrentArmiesRectanglesByHandle(Integer APlHandle, bool AEnemyArmies)
{
  if (TXArmies* L = ArList(APlHandle, AEnemyArmies))
    L->SaveCurrentRectangles();
}

bool ScrGetPlayerArmiesCalcNeededByHandle(Integer APlHandle, bool AEnemyArmies)
{
  const TXArmies* L = ArList(APlHandle, AEnemyArmies);
  // A missing list reads as nothing to calculate, the same answer as a list that is up to date.
  return L && L->GetCalcNeeded();
}

// The distance is kept on the players object and takes no player handle, so one value is shared by
// the players.
Single ScrGetPlayersInitialArmyDist()
{
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  return Players ? Players->InitialArmyDist : 0;
}

void ScrSetPlayersInitialArmyDist(Single AValue)
{
  if (TXPlayers* Players = GetDMScript()->GetPlayers())
    Players->InitialArmyDist = AValue;
}

Single ScrGetPlayersDistKoef()
{
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  return Players ? Players->ArmyDistKoef : 0;
}

// Like InitialArmyDist, the coefficient belongs to the players object and not to one player or
// army. Without that object the value is dropped.
void ScrSetPlayersDistKoef(Single AValue)
{
  if (TXPlayers* Players = GetDMScript()->GetPlayers())
    Players->ArmyDistKoef = AValue;
}

// ---- geometry of one army

void ScrGetPlayerArmyPositionByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, TDSVar<Single> APosX,
                                      TDSVar<Single> APosY)
{
  // The outputs are zeroed first, so a missing army reads as the world origin. A script that must
  // tell the two apart has to check the army by other means.
  APosX.Set(0);
  APosY.Set(0);
  if (TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy))
    ArSetXZ(A->CalcGroupsGeometry(), APosX, APosY);
}

Single ScrGetPlayerArmyWidthByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy)
{
  const TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy);
  // Width is the side between corners 0 and 1 and height the side between corners 1 and 2, so both
  // depend on the corner order of the stored rectangle. Corners at (0, 0, 0) and (6, 0, 8) give
  // 10. Nothing is recalculated here, so the rectangle has to be calculated beforehand.
  return A ? ArLength(ArSub(A->Rectangle[1], A->Rectangle[0])) : 0;
}

Single ScrGetPlayerArmyHeightByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy)
{
  const TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy);
  return A ? ArLength(ArSub(A->Rectangle[2], A->Rectangle[1])) : 0;
}

void ScrGetPlayerArmyDirectionByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, TDSVar<Single> ADirX,
                                       TDSVar<Single> ADirY)
{
  // A missing army gives the zero vector, which no unit direction can equal. The stored Direction
  // is passed on without being normalised here.
  ADirX.Set(0);
  ADirY.Set(0);
  if (const TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy))
    ArSetXZ(A->Direction, ADirX, ADirY);
}

void ScrGetPlayerArmyFrontCenterByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, TDSVar<Single> APosX,
                                         TDSVar<Single> APosZ)
{
  APosX.Set(0);
  APosZ.Set(0);
  if (const TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy))
    ArSetXZ(A->FrontCentre, APosX, APosZ);
}

void ScrSetPlayerArmyStretchPosByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Single APosX, Single APosZ)
{
  // The point is placed at height 0, since scripts supply only ground coordinates.
  if (TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy))
    A->StretchPosition = {APosX, 0, APosZ};
}

void ScrGetPlayerArmyStretchPosByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, TDSVar<Single> APosX,
                                        TDSVar<Single> APosZ)
{
  // The outputs are not cleared first as in the getters above: for a missing army the script's
  // variables are left unset by this call.
  if (const TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy))
    ArSetXZ(A->StretchPosition, APosX, APosZ);
}

Single ScrGetPlayerArmyDistanceToPointByHandle(Integer APlHandle, Integer AArmyIndex, Single APx, Single APz)
{
  const TXArmies* L = ArOwn(APlHandle);
  // Only the list is tested here and the index goes on to GetDistanceToPoint. A result of 0 can
  // mean a missing list as well as a point at no distance.
  return L ? L->GetDistanceToPoint(AArmyIndex, APx, APz) : 0;
}

Single ScrGetPlayerEnemyArmyDistanceToPointByHandle(Integer APlHandle, Integer AArmyIndex, Single APx, Single APz)
{
  const TXArmies* L = ArList(APlHandle, true);
  return L ? L->GetDistanceToPoint(AArmyIndex, APx, APz) : 0;
}

Single ScrPlayerGetArmySegmentDistanceByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Single AX1, Single AZ1,
                                               Single AX2, Single AZ2)
{
  (void)AEnemyArmy;   // always the own army
  const TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  // Failure is -1 because 0 is a real answer here, for a segment that touches the rectangle.
  if (!A)
    return -1;
  // Works on a copy, so flattening the corners to height 0 does not alter the army's rectangle.
  // Both segment ends are at height 0 too, which makes this a pure ground distance.
  TQuadXZ Q = A->Rectangle;
  for (TVector3f& C : Q)
    C.Y = 0;
  return SegmentQuadDistance(Q, {AX1, 0, AZ1}, {AX2, 0, AZ2});
}

Integer ScrPlayerArmyGroupSideLeftRight(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Integer AGroupIndex)
{
  (void)AEnemyArmy;   // always the own army
  TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  const TXGroup* G = A ? A->GetGroup(AGroupIndex) : nullptr;
  if (!G)
    return 0;
  const TVector3f C = A->CalcGroupsGeometry();
  // The army's facing and the vector from its centre to the group are flattened and normalised, so
  // only their angle on the ground decides the side.
  const TVector3f D = ArNormal(ArFlat(A->Direction));
  const TVector3f V = ArNormal(ArFlat(ArSub(G->CentralPosition, C)));
  // The sign of the cross product gives the side. Facing +Z, a group towards +X gives 1 and
  // returns 2, while one towards -X gives -1 and returns 1. A group straight ahead, straight
  // behind or exactly at the centre gives 0 and also returns 2. The value 0 is kept for a missing
  // army or group.
  const Single CrossY = D.Z * V.X - D.X * V.Z;
  return CrossY < 0 ? 1 : 2;
}

// ---- between armies, groups and points

Single ScrGetPlayerArmyDistanceByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex)
{
  const TXArmies* L = ArOwn(APlHandle);
  TXPlayer* To = XPl(AToPlHandle);
  return L && To ? L->GetArmyDistance(AArmyIndex, To, AToArmyIndex) : 0;
}

Single ScrGetPlayerArmyDistToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex)
{
  const TXArmies* L = ArOwn(APlHandle);
  // Both armies are confirmed before the list is asked, so an index without an army gives 0 and
  // never reaches GetArmyDistToEnemyArmy.
  if (!L || !ArOwnArmy(APlHandle, AArmyIndex) || !ArEnemyArmy(APlHandle, AEnemyArmyIndex))
    return 0;
  return L->GetArmyDistToEnemyArmy(AArmyIndex, AEnemyArmyIndex);
}

Single ScrGetPlayerArmyFrontCenterDistToArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle,
                                                     Integer AToArmyIndex)
{
  TXArmies* Own = ArOwn(APlHandle);
  TXPlayer* To = XPl(AToPlHandle);
  return Own && To ? Own->GetArmyFrontCenterDistToArmy(AArmyIndex, To, AToArmyIndex) : 0;
}

Single ScrGetPlayerArmyFrontCenterDistToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex)
{
  TXArmies* Own = ArOwn(APlHandle);
  return Own ? Own->GetArmyFrontCenterDistToEnemyArmy(AArmyIndex, AEnemyArmyIndex) : 0;
}

Integer ScrGetPlayerArmyRelativeQuarterByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle,
                                                Integer AToArmyIndex, Single AFOV)
{
  TXArmies* Own = ArOwn(APlHandle);
  TXPlayer* To = XPl(AToPlHandle);
  // The quarter reaches scripts as a plain integer, and 0 is also the answer when the list or the
  // target player is missing.
  return Own && To ? Integer(Own->GetArmyRelativeQuarter(To, AArmyIndex, AFOV, AToArmyIndex)) : 0;
}

Integer ScrGetPlayerArmyRelativeQuarterToGroupByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToGRHandle,
                                                       Single AFOV, bool AEnemyArmy)
{
  TXGroup* G = GetDMScript()->GroupFromHandle(AToGRHandle);
  if (!XPlArmy(APlHandle, AArmyIndex, AEnemyArmy) || !G)
    return 0;
  // The list is used without its own test because the army was just found in it through the same
  // handle and flag.
  return Integer(ArList(APlHandle, AEnemyArmy)->GetArmyRelativeQuarterToGroup(AArmyIndex, G, AFOV));
}

Integer ScrGetPlayerArmyRelativeQuarterToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex,
                                                           Single AFOV)
{
  if (!ArBothExistEnemy(APlHandle, AArmyIndex, AEnemyArmyIndex))
    return 0;
  return Integer(ArOwn(APlHandle)->GetArmyRelativeQuarterToEnemyArmy(AArmyIndex, AEnemyArmyIndex, AFOV));
}

bool ScrGetPlayerArmyDirectPathToArmy(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex)
{
  const TXArmies* L = ArOwn(APlHandle);
  TXPlayer* To = XPl(AToPlHandle);
  // False covers a missing list or target player as well as a blocked path, so a script cannot
  // read it as proof of an obstacle.
  return L && To && L->GetArmyDirectPathToArmy(AArmyIndex, To, AToArmyIndex);
}

bool ScrGetPlayerArmyDirectPathToEnemyArmy(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex)
{
  const TXArmies* L = ArOwn(APlHandle);
  return L && L->GetArmyDirectPathToEnemyArmy(AArmyIndex, AEnemyArmyIndex);
}

namespace {

// The outputs of a distance and direction measured between two armies, or Dist 0 and +X when
// either is missing.
template <typename TMeasure>
void ArDistAndDir(bool AArmiesExist, TMeasure AMeasure, TDSVar<Single> ADist, TDSVar<Single> ADirX, TDSVar<Single> ADirY)
{
  // Defaults are written before the existence test, so the three outputs have values on both ways
  // out.
  ADist.Set(0);
  ADirX.Set(1);
  ADirY.Set(0);
  if (!AArmiesExist)
    return;
  // The locals start at +X and 0, so a measure that leaves one of them alone still yields the same
  // values as the defaults.
  TVector3f D{1, 0, 0};
  Single Dist = 0;
  AMeasure(D, Dist);
  ADist.Set(Dist);
  ADirX.Set(D.X);
  ADirY.Set(D.Z);
}

} // namespace

void ScrGetPlayerArmyDistAndDirToArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle,
                                              Integer AToArmyIndex, TDSVar<Single> ADist, TDSVar<Single> ADirX,
                                              TDSVar<Single> ADirY)
{
  // The guard is evaluated before ArDistAndDir is entered, and the lambda runs only if it was
  // true; this is what allows the unchecked ArOwn and XPl inside.
  ArDistAndDir(ArBothExist(APlHandle, AArmyIndex, AToPlHandle, AToArmyIndex), [&](TVector3f& D, Single& Dist) {
    ArOwn(APlHandle)->GetArmyDistAndDirToArmy(AArmyIndex, XPl(AToPlHandle), D, Dist, AToArmyIndex);
  }, ADist, ADirX, ADirY);
}

void ScrGetPlayerArmyDistAndDirToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex,
                                                   TDSVar<Single> ADist, TDSVar<Single> ADirX, TDSVar<Single> ADirY)
{
  ArDistAndDir(ArBothExistEnemy(APlHandle, AArmyIndex, AEnemyArmyIndex), [&](TVector3f& D, Single& Dist) {
    ArOwn(APlHandle)->GetArmyDistAndDirToEnemyArmy(AArmyIndex, AEnemyArmyIndex, D, Dist);
  }, ADist, ADirX, ADirY);
}

void ScrGetPlayerArmyStretchPosDistAndDirToArmy(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle,
                                                Integer AToArmyIndex, TDSVar<Single> ADist, TDSVar<Single> ADirX,
                                                TDSVar<Single> ADirY)
{
  // Differs from the plain distance and direction query only in the list method called; guard and
  // defaults are the same.
  ArDistAndDir(ArBothExist(APlHandle, AArmyIndex, AToPlHandle, AToArmyIndex), [&](TVector3f& D, Single& Dist) {
    ArOwn(APlHandle)->GetArmyStretchPosDistAndDirToArmy(AArmyIndex, XPl(AToPlHandle), D, Dist, AToArmyIndex);
  }, ADist, ADirX, ADirY);
}

void ScrGetPlayerArmyStretchPosDistAndDirToEnemyArmy(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex,
                                                     TDSVar<Single> ADist, TDSVar<Single> ADirX, TDSVar<Single> ADirY)
{
  ArDistAndDir(ArBothExistEnemy(APlHandle, AArmyIndex, AEnemyArmyIndex), [&](TVector3f& D, Single& Dist) {
    ArOwn(APlHandle)->GetArmyStretchPosDistAndDirToEnemyArmy(AArmyIndex, AEnemyArmyIndex, D, Dist);
  }, ADist, ADirX, ADirY);
}

// ---- directions between armies and to groups

void ScrGetPlayerArmyDirectionToArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle, Integer AToArmyIndex,
                                             TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle)
{
  ArDirectionDefaults(ADirX, ADirY, AAngle);
  TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  TXArmy* B = XPlArmy(AToPlHandle, AToArmyIndex, false);
  // The vector is target centre minus own centre, so it points at the other army. From (0, 0) to a
  // target at X 10, Z 0 the result is direction 1, 0 and angle 90.
  if (A && B)
    ArSetDirection(ArSub(B->CalcGroupsGeometry(), A->CalcGroupsGeometry()), true, ADirX, ADirY, AAngle);
}

void ScrGetPlayerArmyDirectionToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex,
                                                  TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle)
{
  ArDirectionDefaults(ADirX, ADirY, AAngle);
  TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  TXArmy* B = ArEnemyArmy(APlHandle, AEnemyArmyIndex);
  if (A && B)
    ArSetDirection(ArSub(B->CalcGroupsGeometry(), A->CalcGroupsGeometry()), true, ADirX, ADirY, AAngle);
}

void ScrGetPlayerArmyFrontCenterDirToArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToPlHandle,
                                                  Integer AToArmyIndex, TDSVar<Single> ADirX, TDSVar<Single> ADirY,
                                                  TDSVar<Single> AAngle)
{
  ArDirectionDefaults(ADirX, ADirY, AAngle);
  const TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  TXArmy* B = XPlArmy(AToPlHandle, AToArmyIndex, false);
  if (A && B)
    ArSetDirection(ArSub(A->FrontCentre, B->CalcGroupsGeometry()), true, ADirX, ADirY, AAngle);
}

void ScrGetPlayerArmyFrontCenterDirToEnemyArmyByHandle(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex,
                                                       TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle)
{
  ArDirectionDefaults(ADirX, ADirY, AAngle);
  const TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  TXArmy* B = ArEnemyArmy(APlHandle, AEnemyArmyIndex);
  if (A && B)
    ArSetDirection(ArSub(A->FrontCentre, B->CalcGroupsGeometry()), true, ADirX, ADirY, AAngle);
}

void ScrGetPlayerArmyDirectionToGroupByHandle(Integer APlHandle, Integer AArmyIndex, Integer AToGRHandle, bool AEnemyArmy,
                                              TDSVar<Single> ADirX, TDSVar<Single> ADirY, TDSVar<Single> AAngle)
{
  // These defaults differ from ArDirectionDefaults: a missing army or group gives a zero
  // direction, not +Z.
  ADirX.Set(0);
  ADirY.Set(0);
  AAngle.Set(0);
  const TXArmy* A = XPlArmy(APlHandle, AArmyIndex, AEnemyArmy);
  TXGroup* G = GetDMScript()->GroupFromHandle(AToGRHandle);
  if (!A || !G)
    return;
  // The group's centre is refreshed before CentralPosition is read below; otherwise the direction
  // would use whatever position was stored last.
  G->CalcCentralPositionFast();
  // The mean first-row centre as it is, Y kept and no stand-in for the origin.
  TVector3f Mean{0, 0, 0};
  const std::vector<TXGroup*> Groups = A->Groups();
  // Sums the first-row centres, refreshing each group before its row is read. Two groups at X 2
  // and X 4 give a mean of 3, whatever their sizes, as groups are not weighted.
  for (TXGroup* M : Groups) {
    M->CalcCentralPositionFast();
    const TVector3f C = M->GetFirstRowCenter();
    Mean = {Mean.X + C.X, Mean.Y + C.Y, Mean.Z + C.Z};
  }
  // Without groups the division is skipped and the mean stays at the world origin, so the
  // direction is then measured from there.
  if (!Groups.empty())
    Mean = {Mean.X / Single(Groups.size()), Mean.Y / Single(Groups.size()), Mean.Z / Single(Groups.size())};
  // The short-vector test is off, so a group exactly at the mean gives direction 0, 0 and angle 90
  // instead of +X.
  ArSetDirection(ArSub(G->CentralPosition, Mean), false, ADirX, ADirY, AAngle);
}

// ---- free lines: an army that cannot be tested (a foreign player, a missing army) is never free;
// an army without groups has nothing that a line could block

bool ScrPlayerArmyCheckLineToEnemyArmy(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex)
{
  TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  TXArmy* E = ArEnemyArmy(APlHandle, AEnemyArmyIndex);
  if (!A || !E)
    return false;
  const TXGroup* G = ArLineGroup(A);
  // The army's first group alone tests the line, which runs from the stored front centre to the
  // enemy's freshly calculated centre.
  return !G || G->CheckLine(A->FrontCentre, E->CalcGroupsGeometry(), cLineStep);
}

bool ScrPlayerArmyCheckLineToPoint(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Single AX, Single AY)
{
  (void)AEnemyArmy;   // always the own army
  TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  if (!A)
    return false;
  const TXGroup* G = ArLineGroup(A);
  // This line starts at the calculated centre, while ScrPlayerArmyTestLineToPoint starts at the
  // stored front centre, so the two may answer differently for one target point.
  return !G || G->CheckLine(A->CalcGroupsGeometry(), {AX, 0, AY}, cLineStep);
}

bool ScrPlayerArmyCheckLinePointToPoint(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Single AX1, Single AY1,
                                        Single AX2, Single AY2)
{
  (void)AEnemyArmy;   // always the own army
  TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  if (!A)
    return false;
  const TXGroup* G = ArLineGroup(A);
  // Both ends come from the script; the army only supplies the group that does the testing.
  return !G || G->CheckLine({AX1, 0, AY1}, {AX2, 0, AY2}, cLineStep);
}

bool ScrPlayerArmyTestLineToEnemyArmy(Integer APlHandle, Integer AArmyIndex, Integer AEnemyArmyIndex, TDSVar<Single> AResX,
                                      TDSVar<Single> AResY)
{
  TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  TXArmy* E = ArEnemyArmy(APlHandle, AEnemyArmyIndex);
  if (!A || !E)
    return false;
  const TXGroup* G = ArLineGroup(A);
  // The line counts as free, but the result outputs are not set, so a script must not rely on them
  // after a true answer from an army without groups.
  if (!G)
    return true;
  TVector3f Out{0, 0, 0};
  const bool Free = G->TestLine(A->FrontCentre, E->CalcGroupsGeometry(), cLineStep, Out);
  // The point is written for a free line as well as for a blocked one, so the return value and not
  // the outputs tells which it was.
  ArSetXZ(Out, AResX, AResY);
  return Free;
}

bool ScrPlayerArmyTestLineToPoint(Integer APlHandle, Integer AArmyIndex, Single AX, Single AY, TDSVar<Single> AResX,
                                  TDSVar<Single> AResY)
{
  const TXArmy* A = ArOwnArmy(APlHandle, AArmyIndex);
  if (!A)
    return false;
  const TXGroup* G = ArLineGroup(A);
  if (!G)
    return true;
  TVector3f Out{0, 0, 0};
  const bool Free = G->TestLine(A->FrontCentre, {AX, 0, AY}, cLineStep, Out);
  ArSetXZ(Out, AResX, AResY);
  return Free;
}

// ---- values of an army beyond the accessor families

bool ScrGetPlayerArmyValueKeyExistedByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, const String& AKey)
{
  const TXStateMachineStack* S = XPlArmyValues(APlHandle, AArmyIndex, AEnemyArmy);
  // An army without values gives false, the same as an unknown key.
  return S && S->Exists(AKey);
}

bool ScrGetPlayerArmyValueIndExistedByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Integer AIndex)
{
  const TXStateMachineStack* S = XPlArmyValues(APlHandle, AArmyIndex, AEnemyArmy);
  return S && S->IsIndexValid(AIndex);
}

Integer ScrGetPlayerArmyStackCountByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy)
{
  const TXStateMachineStack* S = XPlArmyValues(APlHandle, AArmyIndex, AEnemyArmy);
  // The count bounds the indexes for ScrGetPlayerArmyStackKeyValueByHandle: a count of 3 means
  // entries 0 to 2.
  return S ? S->GetCount() : 0;
}

void ScrGetPlayerArmyStackKeyValueByHandle(Integer APlHandle, Integer AArmyIndex, bool AEnemyArmy, Integer AStackIndex,
                                           TDSVar<String> AKey, TDSVar<String> AValue)
{
  const TXStateMachineStack* S = XPlArmyValues(APlHandle, AArmyIndex, AEnemyArmy);
  // An index out of range leaves both outputs unset, so key and value change together or not at
  // all.
  if (!S || !S->IsIndexValid(AStackIndex))
    return;
  AKey.Set(S->GetName(AStackIndex));
  AValue.Set(S->GetValueInd(AStackIndex));
}
