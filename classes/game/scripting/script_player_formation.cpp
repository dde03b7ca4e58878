// script_player_formation.cpp - the Player unit's stretch brush and formation functions: a player's
// stretch rows and their options, the stretch data of a group, the formation logics and the drag
// line run on a player's rows at clamped targets, the logics' shared settings, the path and line
// queries on the world grid, and the castle queries on the wall constructor's castles.
#include <algorithm>
#include <cmath>

#include "game/generator/castles.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/path.h"
#include "game/objects/world.h"
#include "game/players/formations.h"
#include "game/players/group.h"
#include "game/players/players.h"
#include "game/players/point_formations.h"
#include "game/project/game_manager.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/scripting/script_player.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/vector_lists.h"

namespace {

// Gives scripts control over stretch rows, formation layouts, path queries and castle lookups. The
// Fm helpers fetch the group, world, wall constructor or logic and give nil when something is
// missing, which the entries turn into a neutral result or no action. A script fills a player's
// rows with groups, has a logic lay them out at a target, and then applies the rows to the groups.
// A path search leaves its points on the world, where the track functions read them afterwards.
TXGroup* FmGroup(Integer AHandle) { return GetDMScript()->GroupFromHandle(AHandle); }

TXWorld* FmWorld()
{
  // Project and map are tested in turn because either may be absent; callers must still test the
  // world for nil.
  const TXProject* Project = GetDMScript()->Project();
  return Project && Project->Map() ? Project->Map()->World() : nullptr;
}

// The map's extents in world units; 0 without a project.
Single FmMapWidth()
{
  const TXProject* Project = GetDMScript()->Project();
  return Project ? Single(Project->MapWidth()) : 0;
}
Single FmMapHeight()
{
  const TXProject* Project = GetDMScript()->Project();
  return Project ? Single(Project->MapHeight()) : 0;
}

TXWallConstructor* FmWalls()
{
  const TXProject* Project = GetDMScript()->Project();
  return Project ? Project->WallConstructor() : nullptr;
}

TXFormationLogicBase* FmLogic(TXFormationKind AKind)
{
  // The logics are fetched without a player handle, so a setting changed through one of them
  // applies to whichever player is laid out next.
  const TXFormationLogics* L = XPlLogics();
  return L ? L->Get(AKind) : nullptr;
}

TXFormationLogicPoint* FmPoint()
{
  const TXFormationLogics* L = XPlLogics();
  return L ? L->Point() : nullptr;
}

TXStretchLogicLinesCollection* FmLines()
{
  const TXFormationLogics* L = XPlLogics();
  return L ? L->Lines() : nullptr;
}

} // namespace

// ---- stretch rows of a player

void ScrAddPlayerStretchBrushGroupHandle(Integer AGRHandle)
{
  TXGroup* G = FmGroup(AGRHandle);
  // The player is found through the group, so a group without a player is ignored.
  TXStretchGroupCollection* R = G && G->Player() ? G->Player()->StretchGroups() : nullptr;
  // A group already in the rows is not added again, so repeated calls keep one row for it.
  if (R && R->IndexOfGroup(G) < 0)
    R->AppendGroup(G);
}

void ScrSetPlayerStretchBrushGroupHandle(Integer AGRHandle)
{
  TXGroup* G = FmGroup(AGRHandle);
  TXStretchGroupCollection* R = G && G->Player() ? G->Player()->StretchGroups() : nullptr;
  if (!R)
    return;
  // Clearing first makes this group the only row, whereas ScrAddPlayerStretchBrushGroupHandle
  // keeps the rows already there.
  R->ClearGroups();
  R->AppendGroup(G);
}

Integer ScrGetPlayerStretchBrushGroupHandleByIndex(Integer APlHandle, Integer AIndex)
{
  const TXStretchGroupCollection* R = XPlRows(APlHandle);
  return R ? XGroupScriptHandle(R->GetGroup(AIndex)) : 0;
}

void ScrApplyPlayerStretchBrush(Integer APlHandle)
{
  const TXStretchGroupCollection* R = XPlRows(APlHandle);
  // Rows that are not marked Completed are not applied, so an unfinished stretch gives the groups
  // no new targets.
  if (!R || !R->Completed)
    return;
  // Walks from last to first: a count of 3 visits 2, 1, 0. Later steps use only lower indexes,
  // which stay valid even if applying a group should drop its row.
  for (Integer I = R->GetCount(); I-- > 0;)
    if (TXGroup* G = R->GetGroup(I))
      G->ApplyStretchBrush();
}

void ScrPlayerStretchBrushRayTrace(Integer APlHandle)
{
  TXStretchGroupCollection* R = XPlRows(APlHandle);
  TXProject* Project = GetDMScript()->Project();
  if (R && Project && Project->GameManager())
    Project->GameManager()->RayTraceStretchGroups(R);
}

void ScrSetPlayerStretchBrushRestrictLTPoint(Integer APlHandle, Single ALTPointX, Single ALTPointY)
{
  if (TXStretchGroupCollection* R = XPlRows(APlHandle))
    R->RestrictLTPoint = {ALTPointX, 0, ALTPointY};
}

void ScrSetPlayerStretchBrushRestrictRBPoint(Integer APlHandle, Single ARBPointX, Single ARBPointY)
{
  if (TXStretchGroupCollection* R = XPlRows(APlHandle))
    R->RestrictRBPoint = {ARBPointX, 0, ARBPointY};
}

void ScrGetPlayerStretchBrushRestrictLTPoint(Integer APlHandle, TDSVar<Single> ALTPointX, TDSVar<Single> ALTPointY)
{
  const TXStretchGroupCollection* R = XPlRows(APlHandle);
  // Without rows the outputs become 0, unlike ScrGetPlayerStretchBrushUseOffset, which leaves its
  // outputs unset.
  ALTPointX.Set(R ? R->RestrictLTPoint.X : 0);
  ALTPointY.Set(R ? R->RestrictLTPoint.Z : 0);
}

void ScrGetPlayerStretchBrushRestrictRBPoint(Integer APlHandle, TDSVar<Single> ARBPointX, TDSVar<Single> ARBPointY)
{
  const TXStretchGroupCollection* R = XPlRows(APlHandle);
  ARBPointX.Set(R ? R->RestrictRBPoint.X : 0);
  ARBPointY.Set(R ? R->RestrictRBPoint.Z : 0);
}

void ScrSetPlayerStretchBrushUseOffset(Integer APlHandle, bool AUseOffset, Single AOffsetX, Single AOffsetY, Single AOffsetZ)
{
  if (TXStretchGroupCollection* R = XPlRows(APlHandle)) {
    R->UseOffset = AUseOffset;
    // The offset is stored even when the flag is off, and it is a full 3D vector: here Y really is
    // height.
    R->Offset = {AOffsetX, AOffsetY, AOffsetZ};
  }
}

void ScrGetPlayerStretchBrushUseOffset(Integer APlHandle, TDSVar<bool> AUseOffset, TDSVar<Single> AOffsetX,
                                       TDSVar<Single> AOffsetY, TDSVar<Single> AOffsetZ)
{
  const TXStretchGroupCollection* R = XPlRows(APlHandle);
  if (!R)
    return;
  AUseOffset.Set(R->UseOffset);
  AOffsetX.Set(R->Offset.X);
  AOffsetY.Set(R->Offset.Y);
  AOffsetZ.Set(R->Offset.Z);
}

// ---- stretch data of a group

Single ScrGetPlayerStretchBrushGroupTargetPositionX(Integer AGRHandle)
{
  const TXGroup* G = FmGroup(AGRHandle);
  // A missing group reads as 1, not 0, in both this function and its Y counterpart, which returns
  // world Z.
  return G ? G->StretchBrushTrgPos.X : 1.0f;
}

Single ScrGetPlayerStretchBrushGroupTargetPositionY(Integer AGRHandle)
{
  const TXGroup* G = FmGroup(AGRHandle);
  return G ? G->StretchBrushTrgPos.Z : 1.0f;
}

void ScrSetPlayerStretchBrushGroupTargetAngle(Integer AGRHandle, Single AAngle)
{
  TXGroup* G = FmGroup(AGRHandle);
  if (!G)
    return;
  // Angle and direction vector are stored together so that they agree; setting only one would
  // leave them contradicting each other. 0 degrees gives {1, 0, 0} and 90 degrees gives {0, 0,
  // -1}, the minus sign turning +X towards -Z.
  const Double R = Double(AAngle) * M_PI / 180.0;
  G->StretchBrushTrgAngle = AAngle;
  G->StretchBrushHDir = {Single(std::cos(R)), 0, Single(-std::sin(R))};
}

void ScrSetPlayerStretchBrushGroupTargetPosition(Integer AGRHandle, Single AX, Single AZ)
{
  if (TXGroup* G = FmGroup(AGRHandle))
    G->StretchBrushTrgPos = {AX, 0, AZ};
}

// ---- formation layouts

bool XPlLayOut(TXFormationKind AKind, Integer APlHandle, Single AX, Single AZ, bool AUseDirection, Single ADirX,
               Single ADirZ)
{
  const TXPlayer* P = XPl(APlHandle);
  TXFormationLogicBase* L = FmLogic(AKind);
  // A missing player or logic gives false before the rows are touched; otherwise the answer is
  // that of ProcessFormation.
  return P && L && ProcessFormation(L, P->StretchGroups(), AX, AZ, AUseDirection, ADirX, ADirZ);
}

// The point-dot and spreading layouts take no direction: the logic's own UseDirection passes through.
bool ScrProcessPlayerSLogicFrmPointDot(Integer APlHandle, Single APosX, Single APosY)
{
  const TXFormationLogicBase* L = FmLogic(fkPointDot);
  // The logic is tested here because its UseDirection is read before XPlLayOut does its own
  // lookup.
  return L && XPlLayOut(fkPointDot, APlHandle, APosX, APosY, L->UseDirection, 0, 0);
}

bool ScrProcessPlayerSLogicFrmAntiCover(Integer APlHandle)
{
  const TXFormationLogicBase* L = FmLogic(fkAntiCover);
  // This layout takes no target from the script, so 0, 0 is passed for both position and
  // direction.
  return L && XPlLayOut(fkAntiCover, APlHandle, 0, 0, L->UseDirection, 0, 0);
}

bool ScrProcessPlayerStretchBrushLogicLines(Integer APlHandle, Single AFromX, Single AFromY, Single AToX, Single AToY)
{
  const TXPlayer* P = XPl(APlHandle);
  TXStretchLogicLinesCollection* L = FmLines();
  return P && L && ProcessStretchLogicLines(L, P->StretchGroups(), AFromX, AFromY, AToX, AToY);
}

// ---- settings of the logics

void ScrSetPlayersStretchBrushesMinDistance(Single AMinDistance)
{
  if (TXFormationLogics* L = XPlLogics())
    L->SetMinDistance(AMinDistance);
}

Single ScrGetSLogicFrmMaxWidth()
{
  // The width is read from the classic defence logic alone; the setter below goes through the
  // whole set.
  const TXFormationLogicBase* L = FmLogic(fkClassicDefence);
  return L ? L->MaxWidth : 0;
}

void ScrSetAllFormationLogicsMaxWidth(Single ACMaxWidth)
{
  if (TXFormationLogics* L = XPlLogics())
    L->SetMaxWidth(ACMaxWidth);
}

Single ScrGetPlayersLogicPointMaxDistance()
{
  const TXFormationLogicPoint* L = FmPoint();
  return L ? L->MaxDistance : 0;
}

void ScrSetPlayersLogicPointMaxDistance(Single AAMaxDistance)
{
  if (TXFormationLogicPoint* L = FmPoint())
    L->MaxDistance = AAMaxDistance;
}

Single ScrGetPlayersLogicPointMaxAngle()
{
  const TXFormationLogicPoint* L = FmPoint();
  return L ? L->MaxAngle : 0;
}

void ScrSetPlayersLogicPointMaxAngle(Single AAMaxAngle)
{
  if (TXFormationLogicPoint* L = FmPoint())
    L->MaxAngle = AAMaxAngle;
}

void ScrSetPlayersSLogicFrmPoint(Single AMinDistance, Single AMaxDistance, Single AMaxAngle)
{
  if (TXFormationLogicPoint* L = FmPoint()) {
    L->MinDistance = AMinDistance;
    L->MaxDistance = AMaxDistance;
    L->MaxAngle = AMaxAngle;
  }
}

void ScrGetPlayersSLogicFrmPoint(TDSVar<Single> AMinDistance, TDSVar<Single> AMaxDistance, TDSVar<Single> AMaxAngle)
{
  // Without the point logic none of the three outputs is set.
  if (const TXFormationLogicPoint* L = FmPoint()) {
    AMinDistance.Set(L->MinDistance);
    AMaxDistance.Set(L->MaxDistance);
    AMaxAngle.Set(L->MaxAngle);
  }
}

bool ScrGetPlayersStretchLogicLinesWallMode()
{
  const TXStretchLogicLinesCollection* L = FmLines();
  return L && L->WallMode;
}

void ScrSetPlayersStretchLogicLinesWallMode(bool AAWallMode)
{
  if (TXStretchLogicLinesCollection* L = FmLines())
    L->WallMode = AAWallMode;
}

Single ScrGetPlayersStretchTransferDist()
{
  const TXStretchLogicLinesCollection* L = FmLines();
  return L ? L->GetTransferDist() : 0;
}

void ScrSetPlayersStretchTransferDist(Single AADist)
{
  if (TXStretchLogicLinesCollection* L = FmLines())
    L->SetTransferDist(AADist);
}

Integer ScrGetPlayerStretchLogicLinesGO(Integer APlHandle)
{
  const TXStretchLogicLinesCollection* L = FmLines();
  // The wall object sits on the shared lines logic. The player handle only has to be valid, so two
  // valid handles read the same object.
  if (!XPl(APlHandle) || !L || !L->WallObject)
    return 0;
  return Integer(L->WallObject->Handle());
}

void ScrSetPlayerStretchLogicLinesGO(Integer APlHandle, Integer AGoHandle)
{
  if (TXStretchLogicLinesCollection* L = FmLines(); L && XPl(APlHandle))
    L->WallObject = GetDMScript()->CastGameObject(AGoHandle);
}

// ---- path and line queries on the world grid

bool ScrSLogicFrmPointGetPath(Single AStartX, Single AStartY, Single AEndX, Single AEndY)
{
  TXWorld* World = FmWorld();
  TXFormationLogicPoint* L = FmPoint();
  if (!World || !L)
    return false;
  TXCollisionInterface* I = L->CollisionInterface();
  // The world is set before the path is used, since the cell search and the path search below work
  // on that grid.
  I->SetWorld(World);
  TXPath* Path = I->Path();
  // Each end moves to the nearest cell where the footprint fits, within 10 cells.
  const auto FreeCell = [&](Single AX, Single AZ) {
    const TXCellPoint C = World->WorldToCell({AX, 0, AZ});
    TXCellPoint Free = C;
    // If no free cell is found, the original cell is restored, whatever the search may have
    // written, and the path search itself decides the outcome.
    if (!Path->FindFreeCell(C.Y, C.X, Free.X, Free.Y, 10))
      Free = C;
    return Free;
  };
  Path->SetStartCell(FreeCell(AStartX, AStartY));
  Path->SetGoalCell(FreeCell(AEndX, AEndY));
  const bool Found = Path->FindPath();
  // The old track is cleared even after a failed search, so a script cannot read points of an
  // earlier path as the new one.
  World->PathPoints()->Clear();
  Path->GetPathPoints(World->PathPoints());
  return Found;
}

Integer ScrSLogicGetTrackPointsCount()
{
  TXWorld* World = FmWorld();
  // -1 means there is no world, which differs from 0 for an empty track.
  return World ? World->PathPoints()->Count() : -1;
}

void ScrSLogicGetTrackPointByIndex(Integer AInd, TDSVar<Single> APosX, TDSVar<Single> APosY)
{
  TXWorld* World = FmWorld();
  if (!World || AInd < 0 || AInd >= World->PathPoints()->Count())
    return;
  const TVector3f P = (*World->PathPoints())[AInd];
  APosX.Set(P.X);
  APosY.Set(P.Z);
}

Single ScrGetSLogicTestLineDistance(Single AVStartX, Single AVStartZ, Single AVDirX, Single AVDirZ)
{
  TXWorld* World = FmWorld();
  const TXFormationLogicBase* L = FmLogic(fkClassicAttack);
  if (!World || !L)
    return 0;
  TXCollisionInterface* I = L->CollisionInterface();
  // Only an interface without a world is prepared here, over the full grid; later calls reuse what
  // is there and skip this cost.
  if (!I->World()) {
    I->SetWorld(World);
    I->Path()->PrepareCells(0, 0, World->RowCount(), World->ColumnCount());
    World->SetDirty(false);
  }
  // Twice the larger side exceeds the map's diagonal, so a walk from inside the map can reach its
  // edge: a 100 by 100 map gives 200 against a diagonal of about 141.
  const Single Length = 2 * std::max(FmMapWidth(), FmMapHeight());
  const Single DL = std::sqrt(AVDirX * AVDirX + AVDirZ * AVDirZ);
  // Why 0: a zero or non-finite direction cannot be normalised, and the walk would go nowhere.
  if (!std::isfinite(AVStartX) || !std::isfinite(AVStartZ) || !std::isfinite(DL) || DL == 0)
    return 0;
  const TVector3f S{AVStartX, 0, AVStartZ}, D{AVDirX / DL, 0, AVDirZ / DL}, Back{-D.X, 0, -D.Z};
  TVector3f R1, E1, R2, E2;
  // Walks both ways from the start. For each way R marks where the blocked stretch is left and E
  // where the free stretch ends, which is how the code below uses them.
  I->TestLineDistance(S, D, R1, E1, Length);
  I->TestLineDistance(S, Back, R2, E2, Length);
  const auto Dist = [](const TVector3f& A, const TVector3f& B) { return std::hypot(A.X - B.X, A.Z - B.Z); };
  const TXCellPoint C = World->WorldToCell(S);
  // With a free start the two ends enclose it, so the result is the whole free length through the
  // point: 30 ahead and 20 behind give 50.
  if (I->CanPlaceAt(C.X, C.Y))
    return Dist(E1, E2);
  // Inside a blocked stretch: the free stretch beyond its nearer side.
  const bool Forward = Dist(S, R1) <= Dist(S, R2);
  const TVector3f Dir = Forward ? D : Back;
  const TVector3f From = Forward ? R1 : R2;
  const TVector3f Start{From.X + Dir.X * 1e-6f, 0, From.Z + Dir.Z * 1e-6f};
  TVector3f R, E;
  I->TestLineDistance(Start, Dir, R, E, Length);
  return Dist(Start, E);
}

// ---- castle queries

namespace {

// The castles of the player: its name exactly, letter case counting.
template <typename TVisit>
void FmForEachCastle(const TXPlayer* APlayer, TVisit AVisit)
{
  // Visits matching castles in list order. A return inside a visitor ends only that castle's turn,
  // not the loop.
  const TXWallConstructor* W = FmWalls();
  if (!W || !W->Castles())
    return;
  for (Integer I = 0; I < W->Castles()->Count(); ++I)
    if (TXCastleItem* C = W->Castles()->GetItem(I); C && C->PlayerName == APlayer->Name)
      AVisit(C);
}

} // namespace

// Castles without blocks are skipped: they have no extent to add (taken, they would give inverted
// bounds of +-3.4e38).
void ScrGetCastlePlayerBounds(Integer APlHandle, TDSVar<Single> AMinX, TDSVar<Single> AMaxX, TDSVar<Single> AMinY,
                              TDSVar<Single> AMaxY)
{
  const Single HalfW = FmMapWidth() / 2, HalfH = FmMapHeight() / 2;
  // The limits start inverted so that the first block's position replaces all four.
  Single MinX = 3.4e38f, MaxX = -3.4e38f, MinY = 3.4e38f, MaxY = -3.4e38f;
  bool Any = false;
  if (TXPlayer* P = XPl(APlHandle))
    FmForEachCastle(P, [&](const TXCastleItem* C) {
      const TXMainWallBlockCollection* Blocks = C->MainWallBlocks();
      if (Blocks->Count() == 0)
        return;
      const String& FirstName = C->GetMainWallBlock(0)->GameObjectCustomName;
      TXGameObject* First = FirstName.empty() ? nullptr : P->FindGameObjectByCustomName(FirstName);
      // One radius, from the object of the castle's first block, pads the bounds, since positions
      // mark only block centres. If that block has no name or its object is not found, the radius
      // is 0.
      const Single R = First ? First->GetBoundingSphereRadius() : 0;
      for (Integer I = 0; I < Blocks->Count(); ++I) {
        const TVector3f& B = Blocks->GetItem(I)->Position;
        MinX = std::min(MinX, B.X), MaxX = std::max(MaxX, B.X);
        MinY = std::min(MinY, B.Z), MaxY = std::max(MaxY, B.Z);
      }
      // Blocks from X 0 to 10 with radius 2 give -2 to 12.
      MinX -= R, MaxX += R, MinY -= R, MaxY += R;
      Any = true;
    });
  // A missing player, or one without castle blocks, gets the whole map centred on the origin: a
  // width of 200 gives X from -100 to 100.
  if (!Any)
    MinX = -HalfW, MaxX = HalfW, MinY = -HalfH, MaxY = HalfH;
  AMinX.Set(MinX);
  AMaxX.Set(MaxX);
  AMinY.Set(MinY);
  AMaxY.Set(MaxY);
}

Integer ScrGetCastlePlayerOuterBarbakanHandle(Integer APlHandle)
{
  TXPlayer* P = XPl(APlHandle);
  const TXWallConstructor* W = FmWalls();
  if (!P || !W)
    return 0;
  const Single MW = FmMapWidth(), MH = FmMapHeight();
  // The corners go round the map in order, so each one and its successor form an edge, and the
  // modulo below closes the last edge.
  const TVector3f Corners[4] = {{-MW / 2, 0, -MH / 2}, {-MW / 2, 0, MH / 2}, {MW / 2, 0, MH / 2}, {MW / 2, 0, -MH / 2}};
  // Starting below zero lets a gate with distance 0 still be chosen when there is no better one.
  Single Best = -1;
  TXGameObject* Result = nullptr;
  FmForEachCastle(P, [&](const TXCastleItem* C) {
    for (Integer B = 0; B < C->MainWallBlocks()->Count(); ++B) {
      const TXMainWallBlockItem* Block = C->GetMainWallBlock(B);
      if (Block->BlockType != btGates || Block->GameObjectCustomName.empty())
        continue;
      TXGameObject* G = P->FindGameObjectByCustomName(Block->GameObjectCustomName);
      if (!G)
        continue;
      const TVector4f Pos4 = G->GetWorldPosition();
      const TVector3f Pos{Pos4.X, 0, Pos4.Z};
      const Single R = G->GetBoundingSphereRadius();
      const TVector4f Up = G->GetWorldUp();
      // The ray leaves the gate along the reverse of its world Up vector, flattened to the ground.
      // If that has no ground part, the direction stays zero and the ray shrinks to a point.
      Single BX = -Up.X, BZ = -Up.Z;
      const Single BL = std::hypot(BX, BZ);
      if (BL > 0)
        BX /= BL, BZ /= BL;
      // Width plus height is at least the map's diagonal, so a ray from a gate inside the map is
      // long enough to reach the edge.
      const TVector3f End{Pos.X + BX * (MW + MH), 0, Pos.Z + BZ * (MW + MH)};
      bool Inner = false;
      // The walls tested are those of the whole constructor, not just this castle's, so another
      // castle's wall can also make a gate an inner one.
      for (const auto& Wall : W->CastleWalls()) {
        const TVector3f A = Wall->StartPoint, E = Wall->EndPoint;
        if (R > std::hypot(Pos.X - A.X, Pos.Z - A.Z) || R > std::hypot(Pos.X - E.X, Pos.Z - E.Z))
          continue;   // the gate stands at this wall's end
        Single EX = A.X - E.X, EZ = A.Z - E.Z;
        const Single EL = std::hypot(EX, EZ);
        if (EL > 0)
          EX /= EL, EZ /= EL;
        Single X = 0, Z = 0;
        // The wall is lengthened by the gate's radius at both ends, so a ray cannot slip past just
        // beside a wall's end. Ends at X 0 and 10 with radius 2 are tested as -2 to 12.
        if (SegmentIntersect2D(X, Z, A.X + EX * R, A.Z + EZ * R, E.X - EX * R, E.Z - EZ * R, Pos.X, Pos.Z, End.X, End.Z)) {
          Inner = true;
          break;
        }
      }
      if (Inner)
        continue;
      Single T = 0;
      for (Integer I = 0; I < 4; ++I) {
        const TVector3f &A = Corners[I], &E = Corners[(I + 1) % 4];
        Single X = 0, Z = 0;
        if (SegmentIntersect2D(X, Z, A.X, A.Z, E.X, E.Z, Pos.X, Pos.Z, End.X, End.Z)) {
          // Distance from the gate to the first map edge its ray meets; it stays 0 if no edge is
          // met.
          T = std::hypot(X - Pos.X, Z - Pos.Z);
          break;
        }
      }
      // The gate with the longest unblocked run to the map edge wins. The strict comparison keeps
      // the earlier gate on a tie.
      if (T > Best) {
        Best = T;
        Result = G;
      }
    }
  });
  return Result ? Integer(Result->Handle()) : 0;
}
