/*
 * Lays castle walls block by block, keeps them consistent with the players' game objects, and
 * stores them in a section of the map. AddBlock and FillGap place end blocks and runs of segments
 * as copies of type blocks. LaySegments links each run and has CreateCastleWall turn it into one
 * TXCastleWall, a line that the crossing tests use. Blocks find their objects by player and custom
 * name through a cached handle, and types and variations are found again by name after a reload or
 * a load. Most type lookups go through FCurrentCastle, so it has to be set first. Whatever deletes
 * blocks must afterwards drop the walls that those blocks owned.
 */
#include "game/generator/wall_constructor.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "game/objects/game_object.h"
#include "game/objects/object_streams.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/players/players.h"
#include "game/script_host/handles.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/core/vector_ops.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

using namespace XVecOps;

namespace {

// Separates the settings from the list of walls. A section without it is accepted as one that has
// no stored walls.
constexpr const char* cWallsExtensionTag = "EXT.0";
// Both CreateCastleWall and BreakWall lift the end points by this much above the block positions.
// They must agree, or the halves of a broken wall would lie at another height than the whole one.
constexpr Single cWallLineHeight = 3.25f;
// A wall record: the owner's name (an empty string) and two vectors.
constexpr Integer cWallRecordBytes = 4 + 2 * 12;
// The rows of all walls of one section together: far more than a 1024 map holds, far less than a
// damaged count would allocate.
constexpr Int64 cMaxSectionWallRows = 65536;

// Turned about the Y axis by degrees (x' = cos x + sin z, z' = cos z - sin x).
TVector3f WallTurnY(const TVector3f& AV, Single ADegrees)
{
  // By this formula (0, 0, 1) turned by 90 degrees becomes (1, 0, 0), and (1, 0, 0) becomes (0, 0,
  // -1).
  TVector3f Out;
  Vec3RotateAroundY(AV, Out, ADegrees * cPiDiv180);
  return Out;
}

TVector3f WallFlat(TVector3f AV)
{
  AV.Y = 0;
  return AV;
}

Single WallDistanceXZ(const TVector3f& A, const TVector3f& B)
{
  return Length(WallFlat(A - B));
}

TVector3f WallObjectPosition(TXGameObject* AObject)
{
  return Affine(AObject->GetWorldPosition());
}

// The race of the player's objects; empty without a race.
String WallRaceName(const TXPlayer* APlayer)
{
  return APlayer && APlayer->PlayerRace() ? APlayer->PlayerRace()->Name : String();
}

// The size that wall segments are laid by, or 0 (logged) for a type that cannot be laid.
Single WallSegmentSize(const TXMainWallBlockItem* AType, const char* AWhere)
{
  if (!AType) {
    DebugLog(Format("TXWallConstructor.%s: no wall type; no segments are laid", AWhere));
    return 0;
  }
  // The negated comparison also catches NaN, for which Size <= 0 would be false. Callers divide a
  // length by the result and round it to a count, so they must stop at 0.
  if (!(AType->Size > 0) || !std::isfinite(AType->Size)) {
    DebugLog(Format("TXWallConstructor.%s: the wall type %s has the size %g; no segments are laid", AWhere,
                    AType->Name, AType->Size));
    return 0;
  }
  return AType->Size;
}

Single HalfSize(const TXMainWallBlockItem* ABlock)
{
  // A missing block counts as having no size, so a length is then measured from the bare point.
  return ABlock ? ABlock->Size / 2 : 0;
}

void WallWriteVector(TStream* AStream, const TVector3f& AV)
{
  AStream->WriteValue<Single>(AV.X);
  AStream->WriteValue<Single>(AV.Y);
  AStream->WriteValue<Single>(AV.Z);
}

TVector3f WallReadVector(TStream* AStream, std::string_view AWhat)
{
  // The length is tested before the first read, so a cut-off section is reported with the name of
  // the damaged value and no half-read vector is returned.
  if (AStream->BytesLeft() < 12)
    throw EReadError(Format("walls: %s is cut off", AWhat));
  TVector3f V;
  V.X = AStream->ReadValue<Single>();
  V.Y = AStream->ReadValue<Single>();
  V.Z = AStream->ReadValue<Single>();
  return V;
}

Byte WallReadByte(TStream* AStream, std::string_view AWhat)
{
  if (AStream->BytesLeft() < 1)
    throw EReadError(Format("walls: %s is cut off", AWhat));
  return AStream->ReadByte();
}

Integer WallReadInt(TStream* AStream, std::string_view AWhat)
{
  if (AStream->BytesLeft() < 4)
    throw EReadError(Format("walls: %s is cut off", AWhat));
  return AStream->ReadInteger();
}

Single WallReadSingle(TStream* AStream, std::string_view AWhat)
{
  if (AStream->BytesLeft() < 4)
    throw EReadError(Format("walls: %s is cut off", AWhat));
  return AStream->ReadValue<Single>();
}

String BlockName(const TXMainWallBlockItem* ABlock)
{
  return ABlock ? ABlock->Name : String();
}

} // namespace

// Solves A + T * (B - A) = C + U * (D - C) in the XZ plane with 2D cross products. With (X, Z)
// pairs A (0, 0), B (4, 0), C (2, -1), D (2, 3): Den is 16, T is 8 / 16 = 0.5, U is 4 / 16 = 0.25,
// and the crossing is (2, 0). AOut is written only on success and has Y 0.
bool XSegmentsCross2D(const TVector3f& A, const TVector3f& B, const TVector3f& C, const TVector3f& D, TVector3f& AOut)
{
  const Single Rx = B.X - A.X, Rz = B.Z - A.Z;
  const Single Sx = D.X - C.X, Sz = D.Z - C.Z;
  const Single Den = Rx * Sz - Rz * Sx;
  // Zero means parallel segments or one of no length. Two segments that overlap on the same line
  // therefore count as not crossing.
  if (Den == 0)
    return false;
  const Single Qx = C.X - A.X, Qz = C.Z - A.Z;
  const Single T = (Qx * Sz - Qz * Sx) / Den;
  const Single U = (Qx * Rz - Qz * Rx) / Den;
  // The ends belong to the segments, so walls that merely touch do cross. Written as a negation,
  // the test also turns down NaN.
  if (!(T >= 0 && T <= 1 && U >= 0 && U <= 1))
    return false;
  AOut = {A.X + Rx * T, 0, A.Z + Rz * T};
  return true;
}

// ---- construction ----

TXWallConstructor::TXWallConstructor()
    : FCastleTypes(std::make_unique<TXCastleCollection>()), FCastles(std::make_unique<TXCastleCollection>())
{
}

TXWallConstructor::~TXWallConstructor()
{
  // The walls go while the blocks that their OwnerBlock points at still exist; the castles are
  // freed only after this body.
  FCastleWalls.clear();
}

TXCastleWall* TXWallConstructor::GetCastleWallAt(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < CastleWallCount() ? FCastleWalls[size_t(AIndex)].get() : nullptr;
}

void TXWallConstructor::LoadCastleTypes(const String& ATypesFileName, const String& AVariationsFileName)
{
  // Both files are read inside one reload, so the names are bound once, after the variations are
  // in. An empty file name skips that file.
  ReloadCastleTypes([&](TXCastleCollection* ATypes) {
    if (!ATypesFileName.empty())
      ATypes->LoadFromFile(ATypesFileName);
    if (!AVariationsFileName.empty())
      ATypes->LoadVariationsFromFile(AVariationsFileName);
  });
}

// Saves the names of the chosen types, empties and refills the collection, then looks the names up
// again. The names must be copied before Clear, which frees the blocks they are read from. The
// five block settings are searched in the type of the current castle, so without a current castle
// they end up nullptr.
void TXWallConstructor::ReloadCastleTypes(const std::function<void(TXCastleCollection* ATypes)>& ALoad)
{
  // The settings name type blocks: they are found again by name in the new types.
  const String CastleTypeName = CastleType ? CastleType->Name : String();
  const String Tower = BlockName(DefaultTowerType), Wall = BlockName(DefaultWallType),
               Gates = BlockName(DefaultGatesType), End = BlockName(EndBlockType), Reserved = BlockName(ReservedBlock2);
  FCastleTypes->Clear();
  if (ALoad)
    ALoad(FCastleTypes.get());
  CastleType = CastleTypeName.empty() ? nullptr : FCastleTypes->FindByName(CastleTypeName);
  DefaultTowerType = CurrentTypeBlock(Tower);
  DefaultWallType = CurrentTypeBlock(Wall);
  DefaultGatesType = CurrentTypeBlock(Gates);
  EndBlockType = CurrentTypeBlock(End);
  ReservedBlock2 = CurrentTypeBlock(Reserved);
  // Built blocks are not types and survive the reload, but their CurrentVariation points into the
  // old types. It is found again through the castle's name, the block's name and VariationName; a
  // name that is gone gives nullptr.
  for (Integer C = 0; C < FCastles->Count(); ++C) {
    const TXCastleItem* Castle = FCastles->GetItem(C);
    const TXCastleItem* Kind = FCastleTypes->FindByName(Castle->Name);
    for (Integer B = 0; B < Castle->MainWallBlocks()->Count(); ++B) {
      TXMainWallBlockItem* Block = Castle->GetMainWallBlock(B);
      const TXMainWallBlockItem* TypeBlock = Kind ? Kind->FindMainWallBlock(Block->Name) : nullptr;
      Block->CurrentVariation = TypeBlock ? TypeBlock->BlockVariations()->FindByName(Block->VariationName) : nullptr;
    }
  }
}

bool TXWallConstructor::HasNoPoints() const
{
  // ResetCurrent puts cUnsetPoint in all three coordinates, which makes a vector longer than
  // cUnsetPoint, so the length alone tells an unset point. One unset point of the two is enough
  // for true.
  return Length(CurrentPoint) > cUnsetPoint || Length(PreviousPoint) > cUnsetPoint;
}

// ---- castles and lookups ----

TXCastleItem* TXWallConstructor::NewCastle(const String& ACastleTypeName)
{
  // An unknown type name still gives a castle, only without a type, and it becomes the current
  // one. The points are reset so that the next block is not joined to a block of the castle before
  // it.
  TXCastleItem* Castle = FCastles->AddCastle();
  if (const TXCastleItem* Type = FCastleTypes->FindByName(ACastleTypeName))
    Castle->AssignType(Type);
  FCurrentCastle = Castle;
  ResetCurrent();
  return Castle;
}

void TXWallConstructor::ResetCurrent()
{
  PreviousPoint = CurrentPoint = {cUnsetPoint, cUnsetPoint, cUnsetPoint};
  PreviousObjectName.clear();
  CurrentObjectName.clear();
}

// Answers with the type that bears the current castle's name, not with the built castle, which is
// FCurrentCastle itself.
TXCastleItem* TXWallConstructor::GetCurrentCastle() const
{
  return FCurrentCastle ? FCastleTypes->FindByName(FCurrentCastle->Name) : nullptr;
}

TXMainWallBlockItem* TXWallConstructor::GetCurrentBlock() const
{
  // The current block is simply the last one in the current castle's list, so after a run is laid
  // it is a wall segment rather than the tower at CurrentPoint.
  return FCurrentCastle ? FCurrentCastle->GetLastMainWallBlock() : nullptr;
}

TXMainWallBlockItem* TXWallConstructor::GetCurrentBlockType() const
{
  const TXMainWallBlockItem* Block = GetCurrentBlock();
  return Block ? CurrentTypeBlock(Block->Name) : nullptr;
}

// Looks only among the blocks of the current castle's type. An empty name, no current castle or an
// unknown type gives nullptr, which callers take as "not chosen".
TXMainWallBlockItem* TXWallConstructor::CurrentTypeBlock(const String& AName) const
{
  const TXCastleItem* Type = GetCurrentCastle();
  return Type && !AName.empty() ? Type->FindMainWallBlock(AName) : nullptr;
}

TXPlayer* TXWallConstructor::GetCastlePlayer(const String& ACastleName) const
{
  const TXCastleItem* Castle = FCastles->FindByName(ACastleName);
  return Castle && FPlayers ? FPlayers->FindPlayerByName(Castle->PlayerName) : nullptr;
}

TXPlayer* TXWallConstructor::GetCastlePlayerByIndex(Integer AIndex) const
{
  const TXCastleItem* Castle = FCastles->GetItem(AIndex);
  return Castle && FPlayers ? FPlayers->FindPlayerByName(Castle->PlayerName) : nullptr;
}

// Finds the block's object by the cached handle first and searches the player's objects by name
// only when the handle no longer fits. A handle fits when it resolves to an object of this player
// that is not being destroyed and still bears the block's name in any letter case.
TXGameObject* TXWallConstructor::PlayerBlockObject(const TXPlayer* APlayer, const TXMainWallBlockItem* ABlock) const
{
  if (!APlayer || ABlock->GameObjectCustomName.empty())
    return nullptr;
  auto* Known = static_cast<TXGameObject*>(XHandles().Resolve(ABlock->ObjectHandle, &XHandleClassGameObject));
  if (Known && Known->Player() == APlayer && !Known->Destroying() &&
      SameText(Known->GetCustomName(), ABlock->GameObjectCustomName))
    return Known;
  TXGameObject* Object = APlayer->FindGameObjectByCustomName(ABlock->GameObjectCustomName);
  if (Object && Object->Destroying())
    Object = nullptr;
  // The search result is cached although the block is const here. A 0 after a failed search makes
  // the next call search again, so an object that appears later is still found.
  ABlock->ObjectHandle = Object ? Object->Handle() : 0;
  return Object;
}

void TXWallConstructor::PrimeObjectHandles()
{
  // Fills the handles in bulk: one pass over the objects of each player instead of one name search
  // per block. When every handle already resolves there is nothing to gain and the method ends.
  bool Known = true;
  for (Integer C = 0; C < FCastles->Count() && Known; ++C) {
    const TXMainWallBlockCollection* Blocks = FCastles->GetItem(C)->MainWallBlocks();
    for (Integer B = 0; B < Blocks->Count() && Known; ++B)
      Known = XHandles().Resolve(Blocks->GetItem(B)->ObjectHandle, &XHandleClassGameObject) != nullptr;
  }
  if (Known)
    return;
  struct TFound
  {
    TXGameObject* Object;
    Integer Count;
  };
  std::unordered_map<const TXPlayer*, std::unordered_map<String, TFound>> Names;
  for (Integer C = 0; C < FCastles->Count(); ++C) {
    TXPlayer* Player = GetCastlePlayerByIndex(C);
    // A player with several castles is gone through once. A player without a space partition gets
    // no entry, and the blocks of its castles are left to the search in PlayerBlockObject.
    if (!Player || !Player->GetSpacePartition() || Names.contains(Player))
      continue;
    auto& Own = Names[Player];
    for (TQVRBaseSceneObject* Child : Player->GetSpacePartition()->Children())
      if (auto* G = dynamic_cast<TXGameObject*>(Child); G && G->Player() == Player && !G->Destroying()) {
        // try_emplace keeps the first object of a name, and the count starts at 0 and is raised
        // for each object met. Two objects of one name thus end with Count 2 and are passed over
        // below.
        auto [It, Added] = Own.try_emplace(LowerCase(G->GetCustomName()), TFound{G, 0});
        ++It->second.Count;
      }
  }
  for (Integer C = 0; C < FCastles->Count(); ++C) {
    const auto Own = Names.find(GetCastlePlayerByIndex(C));
    if (Own == Names.end())
      continue;
    const TXMainWallBlockCollection* Blocks = FCastles->GetItem(C)->MainWallBlocks();
    for (Integer B = 0; B < Blocks->Count(); ++B) {
      const auto Found = Own->second.find(LowerCase(Blocks->GetItem(B)->GameObjectCustomName));
      // Why only names borne once: of two objects of one name the search takes the one filed first.
      if (Found != Own->second.end() && Found->second.Count == 1)
        Blocks->GetItem(B)->ObjectHandle = Found->second.Object->Handle();
    }
  }
}

TXGameObject* TXWallConstructor::GetBlockGameObject(const TXMainWallBlockItem* ABlock) const
{
  // The player comes from the castle the block belongs to, so a block whose Castle is not set yet
  // has no object here.
  if (!ABlock || !ABlock->Castle || !FPlayers)
    return nullptr;
  return PlayerBlockObject(FPlayers->FindPlayerByName(ABlock->Castle->PlayerName), ABlock);
}

TXGameObject* TXWallConstructor::FindCastleObject(const TXMainWallBlockItem* ABlock) const
{
  // Unlike GetBlockGameObject, this does not need the block's Castle: it tries the player of each
  // castle in turn and takes the first that has the object.
  for (Integer I = 0; ABlock && I < FCastles->Count(); ++I)
    if (TXGameObject* Object = PlayerBlockObject(GetCastlePlayerByIndex(I), ABlock))
      return Object;
  return nullptr;
}

TXGameObject* TXWallConstructor::GetPickedGameObject() const
{
  // Goes from the last picked entry to the first, so the latest pick that is a game object wins.
  for (Integer I = FSite->PickedCount(); I-- > 0;)
    if (TXGameObject* Object = FSite->PickedGameObject(I))
      return Object;
  return nullptr;
}

// Compares names in any letter case and answers with the first match in the order of castles and
// blocks. ReadSection builds a map that gives the same answer, so a change of this rule must be
// made there too.
TXMainWallBlockItem* TXWallConstructor::FindMainWallBlock(const String& ACustomName) const
{
  if (ACustomName.empty())
    return nullptr;
  for (Integer C = 0; C < FCastles->Count(); ++C) {
    const TXMainWallBlockCollection* Blocks = FCastles->GetItem(C)->MainWallBlocks();
    for (Integer B = 0; B < Blocks->Count(); ++B)
      if (SameText(Blocks->GetItem(B)->GameObjectCustomName, ACustomName))
        return Blocks->GetItem(B);
  }
  return nullptr;
}

// The last wall segment reached from the block along its links; a walk never takes more steps than
// there are blocks, so a damaged chain that closes on itself ends.
static TXMainWallBlockItem* WallChainEnd(TXMainWallBlockItem* ABlock, bool AForward, Integer ALimit)
{
  // The walk starts on the block itself, so a block without wall neighbours is its own end in both
  // directions.
  TXMainWallBlockItem* Block = ABlock;
  for (Integer Steps = 0; Steps < ALimit; ++Steps) {
    TXMainWallBlockItem* Next = AForward ? Block->NextBlock : Block->PreviousBlock;
    if (!Next || Next->BlockType != btWall)
      break;
    Block = Next;
  }
  return Block;
}

// Every wall segment reached from the block along one direction, in order, the block not included.
static std::vector<TXMainWallBlockItem*> WallChain(TXMainWallBlockItem* ABlock, bool AForward, Integer ALimit)
{
  std::vector<TXMainWallBlockItem*> Chain;
  TXMainWallBlockItem* Block = ABlock;
  for (Integer Steps = 0; Steps < ALimit; ++Steps) {
    Block = AForward ? Block->NextBlock : Block->PreviousBlock;
    // Meeting the starting block again means that the links form a ring; stopping there keeps the
    // block out of its own chain.
    if (!Block || Block->BlockType != btWall || Block == ABlock)
      break;
    Chain.push_back(Block);
  }
  return Chain;
}

// The number of built blocks: the longest a chain can be.
static Integer WallBlockLimit(const TXCastleCollection* ACastles)
{
  Integer N = 0;
  for (Integer I = 0; I < ACastles->Count(); ++I)
    N += ACastles->GetItem(I)->MainWallBlocks()->Count();
  return N;
}

// Finds the wall of the block's run by looking for one that is owned by either end of the run,
// newest first. That is enough because CreateCastleWall makes one of the two ends the owner. When
// none is found a wall is made on the spot, which can still fail and give nullptr.
TXCastleWall* TXWallConstructor::GetCastleWall(TXMainWallBlockItem* ABlock)
{
  if (!ABlock)
    return nullptr;
  const Integer Limit = WallBlockLimit(FCastles.get());
  TXMainWallBlockItem* S = WallChainEnd(ABlock, false, Limit);
  TXMainWallBlockItem* E = WallChainEnd(ABlock, true, Limit);
  for (size_t I = FCastleWalls.size(); I-- > 0;)
    if (FCastleWalls[I]->OwnerBlock == S || FCastleWalls[I]->OwnerBlock == E)
      return FCastleWalls[I].get();
  return CreateCastleWall(S, E);
}

// ---- building ----

bool TXWallConstructor::PickExistingBlock(bool AMakeCurrent)
{
  // True means that the picked object belongs to a built block, of whatever kind. Only towers and
  // gates are counted and can become the current point, since runs start and end at them.
  TXGameObject* Object = GetPickedGameObject();
  if (!Object)
    return false;
  const TXMainWallBlockItem* Block = FCastles->FindMainWallBlockByObjectName(Object->GetCustomName());
  if (!Block)
    return false;
  if (Block->BlockType == btTower || Block->BlockType == btGates) {
    // The count stops at 2, as a run needs no more than its two ends.
    PickCount = std::min(PickCount + 1, 2);
    if (AMakeCurrent) {
      PreviousPoint = CurrentPoint;
      TVector3f P = WallObjectPosition(Object);
      // The height is taken from the terrain plus the object's own offset, not from where the
      // object stands now. The terrain is asked with Z negated.
      P.Y = FSite->TerrainHeightAt(P.X, -P.Z) + Object->GetOffsetY();
      CurrentPoint = P;
      PreviousObjectName = CurrentObjectName;
      CurrentObjectName = Object->GetCustomName();
    }
  }
  return true;
}

TXGameObject* TXWallConstructor::CreateBlockObject(TXPlayer* APlayer, TXMainWallBlockItem* ABlock, const TVector3f& APosition)
{
  // The player's race and the block's BaseName select the object. A failure is logged here and
  // returned as nullptr, and each caller decides what becomes of the block.
  TXGameObject* Object = APlayer->CreateGameObject(WallRaceName(APlayer), ABlock->BaseName, APosition);
  if (!Object)
    DebugLog("TXWallConstructor: no object of the type " + ABlock->BaseName + " for the race " + WallRaceName(APlayer));
  return Object;
}

// Places a tower or gates at the clicked point, or uses the existing block that is picked, and
// then fills the way back to the previous end block with wall segments. Returns the new end block,
// and nullptr when an existing one was used or nothing was placed. The points and names of the
// last two end blocks carry the state from one call to the next.
TXMainWallBlockItem* TXWallConstructor::AddBlock(bool AJoinToPrevious, Single AX, Single AZ)
{
  if (!FCurrentCastle)
    return nullptr;
  TXPlayer* Player = GetCastlePlayer(FCurrentCastle->Name);
  if (!Player)
    return nullptr;
  BlockAdded = false;
  // A is the end block at the current point, from which the new run departs. Without one its half
  // size counts as 0.
  TXMainWallBlockItem* A = CurrentObjectName.empty() ? nullptr : FindMainWallBlock(CurrentObjectName);
  EndBlockType = ConstructorMode == 0 ? DefaultTowerType : DefaultGatesType;

  const bool CurrentSet = Length(CurrentPoint) < cUnsetPoint;
  TVector3f P{AX, 0, AZ};
  TVector3f D = WallFlat(P - CurrentPoint);
  // Why: a click on the current point has no direction to normalise and would stack a second end block there.
  if (CurrentSet && Length(D) < 1e-4f)
    return nullptr;
  // L is the free length between the faces of the two end blocks, not between their centres.
  Single L = Length(D) - HalfSize(A) - HalfSize(EndBlockType);
  D = Normal(D);
  // R is D turned by 90 degrees about Y. It is used as the up vector of the segments, which
  // therefore lies flat and across the run.
  TVector3f R{D.Z, 0, -D.X};
  Integer N = 0;
  const Single WallSize = AJoinToPrevious ? WallSegmentSize(DefaultWallType, "AddBlock") : 0;
  if (AJoinToPrevious) {
    // Rounds up to whole segments and stretches the run to fit them. With centres 10 apart, end
    // blocks of size 2 and segments of size 3, L is 8, N is 3 and the new distance is 9 + 1 + 1 =
    // 11. With ModifyPosition the end block moves there.
    N = WallSize > 0 ? Integer(std::ceil(L / WallSize)) : 0;
    L = Single(N) * WallSize + HalfSize(A) + HalfSize(EndBlockType);
    TXGameObject* CurrentObject = GetBlockGameObject(GetCurrentBlock());
    // The direction now comes from the object of the castle's last block, turned by WallAngle.
    // With ModifyPosition the click then decides only how long the run is.
    if (UseWallAngle && A && CurrentObject) {
      Vec3RotateAroundAxis(CurrentObject->GetWorldSideAxis(), Affine(CurrentObject->GetWorldDirection()), D,
                           WallAngle * cPiDiv180);
      R = {D.Z, D.Y, -D.X};
    }
    if (CurrentSet) {
      // Without walls N is 0, so with ModifyPosition the new block is set directly against the one
      // before it.
      if (!AddWalls) {
        L = HalfSize(GetCurrentBlock()) + HalfSize(EndBlockType);
        N = 0;
      }
      if (ModifyPosition)
        P = CurrentPoint + D * L;
    }
    L = Single(N) * WallSize + HalfSize(A) + HalfSize(EndBlockType);
  }

  TXMainWallBlockItem* Placed = nullptr;
  // With an existing block picked nothing is placed, and the points stay as earlier picks or
  // placements left them. The run is then laid between those two.
  if (!PickExistingBlock(false)) {
    if (CurrentSet && ModifyPosition)
      P = CurrentPoint + D * L;
    if (!EndBlockType)
      return nullptr;
    Placed = FCurrentCastle->MainWallBlocks()->AddCopy(EndBlockType);
    TXGameObject* Object = CreateBlockObject(Player, Placed, P);
    if (!Object)
      return Placed;
    // The position is read back from the object, so the points hold where it really stands, height
    // included.
    P = WallObjectPosition(Object);
    Placed->Position = P;
    // The current point and name move to the previous ones before they are overwritten; the
    // segments below need both ends.
    PreviousPoint = CurrentPoint;
    CurrentPoint = P;
    PreviousObjectName = CurrentObjectName;
    CurrentObjectName = Placed->GameObjectCustomName = Object->GetCustomName();
    Placed->Castle = FCurrentCastle;
    // Has to follow the name and Castle above, because the block's object is found through these
    // two.
    SetBlockVariation(Placed, 0);
    if (UseObjectAngle) {
      const TVector3f Up = WallTurnY(R, ObjectAngle);
      Object->SetWorldUp({Up.X, Up.Y, Up.Z, 0});
    }
    PickCount = 0;
    ClearPicked();
    BlockAdded = true;
  }
  if (Placed)
    D = -D;

  // Looked up anew, since placing a block has changed both names: E is now the new end block and
  // Previous the one that A was. The first block of a castle has no Previous and so gets no run.
  TXMainWallBlockItem* E = CurrentObjectName.empty() ? nullptr : FindMainWallBlock(CurrentObjectName);
  TXMainWallBlockItem* Previous = PreviousObjectName.empty() ? nullptr : FindMainWallBlock(PreviousObjectName);
  if ((Placed || AJoinToPrevious) && !HasNoPoints() && E && Previous) {
    const Single Size = WallSegmentSize(DefaultWallType, "AddBlock");
    if (Size > 0) {
      D = Normal(WallFlat(PreviousPoint - CurrentPoint));
      const Single L0 = WallDistanceXZ(PreviousPoint, CurrentPoint);
      const Single H = HalfSize(E);
      const Single Gap = L0 - HalfSize(Previous) - HalfSize(E);
      const Integer Segments = Integer(std::ceil(Gap / Size));
      if (Segments > 0) {
        const Single W = Single(Segments) * Size;
        // Why the guard: two blocks of no size leave no room to share out (0 / 0).
        const Single Ends = L0 - Gap;
        // Shares the surplus of the rounded-up run between the end blocks in proportion to their
        // sizes. With centres 10 apart, sizes 2 and 2 and segments of 3: Gap is 8, W is 9 and T is
        // 1 - 1 * 1 / 2 = 0.5. The run covers 0.5 to 9.5 and reaches 0.5 into each end block.
        const Single T = Ends > 0 ? H - (W - Gap) * H / Ends : H;
        TVector3f Start = CurrentPoint + D * T;
        Start.Y = std::min(PreviousPoint.Y, CurrentPoint.Y);
        // Positions are segment centres, so the first one lies half a segment in. Without
        // ModifyPosition the offset is 0 here because LaySegments adds that half itself; adding it
        // in both places would shift the run.
        LaySegments(Player, E, DefaultWallType, Segments, Start, D, ModifyPosition ? 0.5f * Size : 0, Size, R);
      }
    }
  }
  return Placed;
}

// Lays up to ACount copies of AType along AD, AStep apart, links them in order and makes one
// castle wall of the run. AD must have length 1, as distances are multiplied by it. The segments
// go into the current castle, which must be set.
void TXWallConstructor::LaySegments(TXPlayer* APlayer, TXMainWallBlockItem* APrevious, TXMainWallBlockItem* AType,
                                    Integer ACount, const TVector3f& AStart, const TVector3f& AD, Single AFirstOffset,
                                    Single AStep, const TVector3f& AUp)
{
  TXMainWallBlockItem* First = nullptr;
  TXMainWallBlockItem* Last = nullptr;
  TXMainWallBlockItem* Previous = APrevious;
  Single S = AFirstOffset;
  for (Integer K = 0; K < ACount; ++K) {
    TVector3f Pos = AStart + AD * S;
    if (!ModifyPosition)
      Pos = Pos + AD * (AType->Size / 2);
    TXMainWallBlockItem* Segment = FCurrentCastle->MainWallBlocks()->AddCopy(AType);
    TXGameObject* Object = CreateBlockObject(APlayer, Segment, Pos);
    // Why: a segment whose object cannot be made is freed and laying stops; going on would use a nil object.
    if (!Object) {
      delete Segment;
      break;
    }
    // Why: w 0, as SetWorldUp maps through the parent's inverse matrix, where w 1 would add its translation to a direction.
    Object->SetWorldUp({AUp.X, AUp.Y, AUp.Z, 0});
    // The position, name and Castle must be in place before SetBlockVariation, which finds the
    // object through them.
    Segment->Position = WallObjectPosition(Object);
    Segment->UpVector = AUp;
    Segment->GameObjectCustomName = Object->GetCustomName();
    Segment->Castle = FCurrentCastle;
    SetBlockVariation(Segment, 0);
    // Only segments are linked to segments. A tower or gates as APrevious leaves the first segment
    // without a PreviousBlock, and this is what ends the chain walks at the end of a run.
    if (Previous && Previous->BlockType == btWall && Segment->BlockType == btWall) {
      Previous->NextBlock = Segment;
      Segment->PreviousBlock = Previous;
    }
    Previous = Segment;
    if (!First)
      First = Segment;
    Last = Segment;
    S += AStep;
  }
  // A run that stopped early still gets a wall over the segments that stand; a run of none gets no
  // wall.
  if (First)
    CreateCastleWall(First, Last);
}

TXMainWallBlockItem* TXWallConstructor::AddBlockWithVariation(TXBlockVariationItem* AVariation, bool AJoinToPrevious,
                                                              Single AX, Single AZ)
{
  // AddBlock has already applied the first variation, so this replaces it on the end block only.
  // The segments laid in the same call keep theirs.
  TXMainWallBlockItem* Block = AddBlock(AJoinToPrevious, AX, AZ);
  if (Block && AVariation)
    UpdateBlockObject(Block, AVariation);
  return Block;
}

// Lays a run of AWallType between two blocks that already stand, from B towards A, and centres it
// on the free space between them.
void TXWallConstructor::FillGap(TXMainWallBlockItem* A, TXMainWallBlockItem* B, TXMainWallBlockItem* AWallType)
{
  if (!FCurrentCastle || !A || !B)
    return;
  TXPlayer* Player = GetCastlePlayer(FCurrentCastle->Name);
  if (!Player)
    return;
  const Single Size = WallSegmentSize(AWallType, "FillGap");
  // Why the default wall type: the segments step by its size; without one, by the given type's.
  const Single Step = DefaultWallType ? WallSegmentSize(DefaultWallType, "FillGap") : Size;
  if (Size <= 0 || Step <= 0)
    return;
  const TVector3f D = Normal(WallFlat(A->Position - B->Position));
  const TVector3f R = WallTurnY(D, 90);
  const Single Distance = WallDistanceXZ(A->Position, B->Position);
  const Single Gap = Distance - HalfSize(A) - HalfSize(B);
  // The middle of the free space, not of the two centres. With A of size 4, B of size 2 and
  // centres 10 apart, Gap is 7 and Mid is 4.5 from B. Three segments of size 3 make 9, so Start is
  // 4.5 - 4.5 = 0, and the surplus of 2 is split evenly.
  const TVector3f Mid = B->Position + D * ((B->Size + Gap) / 2);
  const Integer N = Integer(std::ceil(Gap / Size));
  // Blocks that touch or overlap leave a gap of 0 or less, and nothing is laid.
  if (N <= 0)
    return;
  TVector3f Start = Mid - D * (Single(N) * Size / 2);
  Start.Y = std::max(A->Position.Y, B->Position.Y);
  LaySegments(Player, B, AWallType, N, Start, D, 0, Step, R);
}

// Rebuilds the child objects of the block's object from the parts of a variation and records the
// variation on the block. It needs a current castle with a player, and takes the kinds of children
// to keep from that castle's type.
void TXWallConstructor::UpdateBlockObject(TXMainWallBlockItem* ABlock, TXBlockVariationItem* AVariation)
{
  if (!ABlock || !AVariation || !FCurrentCastle || !GetCastlePlayer(FCurrentCastle->Name))
    return;
  ABlock->Children()->Clear();
  TXGameObject* Object = GetBlockGameObject(ABlock);
  if (!Object)
    return;
  const TXCastleItem* Type = GetCurrentCastle();
  // A child whose base name is that of a wall block of the current type is kept when the others
  // are destroyed. Without a type none is kept.
  const auto KeptChild = [Type](const TXGameObject* AChild) {
    if (!Type)
      return false;
    const String Base = AChild->GetBaseName();
    for (Integer I = 0; I < Type->MainWallBlocks()->Count(); ++I) {
      const TXMainWallBlockItem* Block = Type->GetMainWallBlock(I);
      if (Block->BlockType == btWall && Block->BaseName == Base)
        return true;
    }
    return false;
  };
  const auto DestroyChildren = [&KeptChild](TXGameObject* AObject) {
    // Runs from the last child down, so a child that leaves the list when destroyed does not make
    // the loop skip another.
    for (Integer I = AObject->GetChildCount(); I-- > 0;)
      if (TXGameObject* Child = AObject->GetChild(I); Child && !Child->Destroying() && !KeptChild(Child))
        Child->Destroy();
  };
  DestroyChildren(Object);
  const String Race = WallRaceName(Object->Player());
  const TVector3f Up = Affine(Object->GetWorldUp());
  const Single UpLength = Length(Up);
  Single Theta = 0;
  if (UpLength > 0) {
    // Cross(X, Up) is (0, -Up.Z, Up.Y): its length gives the size of the sine and its Y the sign.
    // For Up (0, 0, 1) Cos is 0, Sin is -1 and Theta is -90 degrees. An Up of no length never gets
    // here, which avoids a division by zero, and Theta stays 0.
    const TVector3f C = Cross(XAxis3f, Up);
    const Single Cos = Dot(XAxis3f, Up) / UpLength;
    const Single Sin = std::copysign(Length(C) / UpLength, C.Y);
    Theta = std::atan2(Sin, Cos);
  }
  for (TXWallBlockItem* Part : AVariation->IncludedWallBlocks) {
    if (!Part)
      continue;
    TXGameObject* Child = Object->AddChildObject(Race, Part->BaseName);
    if (!Child)
      continue;
    TVector3f Offset{Part->OffsetX, Part->OffsetY, Part->OffsetZ};
    // A part without an offset skips this step and keeps following its parent's matrix.
    if (Offset.X != 0 || Offset.Y != 0 || Offset.Z != 0) {
      Vec3RotateAroundYInPlace(Offset, -Theta);
      const TVector3f At = WallObjectPosition(Child) + Offset;
      // A child follows its parent's matrix until it has a place of its own.
      Object->SetChildrenIgnoreTransform(false);
      Child->SetShareParentMatrix(false);
      Child->SetWorldPosition({At.X, At.Y, At.Z, 1});
    }
    // A part may itself be named like a main block of some castle type. It then gets the parts of
    // that block's first variation as its own children. This goes one level deep and applies no
    // offsets to the inner parts.
    const TXMainWallBlockItem* AsBlock = FCastleTypes->FindMainWallBlockByName(Part->Name);
    const TXBlockVariationItem* First = AsBlock ? AsBlock->BlockVariations()->GetItem(0) : nullptr;
    if (!AsBlock)
      continue;
    DestroyChildren(Child);
    for (TXWallBlockItem* Inner : First ? First->IncludedWallBlocks : std::vector<TXWallBlockItem*>())
      if (Inner)
        Child->AddChildObject(Race, Inner->BaseName);
  }
  // The name is stored with the pointer because only the name outlives a reload or a save;
  // ReloadCastleTypes and RelinkBlocks find the pointer again from it.
  ABlock->VariationName = AVariation->Name;
  ABlock->CurrentVariation = AVariation;
}

void TXWallConstructor::SetBlockVariation(TXMainWallBlockItem* ABlock, Integer AIndex)
{
  // Takes the variation by its place in the block's type. An unknown type or an index without a
  // variation leaves the block as it is.
  const TXMainWallBlockItem* Type = ABlock ? CurrentTypeBlock(ABlock->Name) : nullptr;
  if (TXBlockVariationItem* Variation = Type ? Type->BlockVariations()->GetItem(AIndex) : nullptr)
    UpdateBlockObject(ABlock, Variation);
}

void TXWallConstructor::UpdateWall(TXMainWallBlockItem* ABlock, TXBlockVariationItem* AVariation)
{
  if (!ABlock || ABlock->BlockType != btWall)
    return;
  // Gives one variation to the whole run: the block itself, then the segments before it, then
  // those after it. The walk stops at towers and gates, so these keep their look.
  const Integer Limit = WallBlockLimit(FCastles.get());
  UpdateBlockObject(ABlock, AVariation);
  for (TXMainWallBlockItem* Block : WallChain(ABlock, false, Limit))
    UpdateBlockObject(Block, AVariation);
  for (TXMainWallBlockItem* Block : WallChain(ABlock, true, Limit))
    UpdateBlockObject(Block, AVariation);
}

void TXWallConstructor::FlipWall(TXMainWallBlockItem* ABlock)
{
  if (!ABlock || ABlock->BlockType != btWall)
    return;
  TXGameObject* Object = GetBlockGameObject(ABlock);
  if (!Object)
    return;
  // The new direction is taken once, from the given block, and set on the entire run. Segments
  // that differed before end up alike instead of each being turned about separately.
  const TVector3f Up = -Affine(Object->GetWorldUp());
  const Integer Limit = WallBlockLimit(FCastles.get());
  std::vector<TXMainWallBlockItem*> Blocks{ABlock};
  for (TXMainWallBlockItem* Block : WallChain(ABlock, false, Limit))
    Blocks.push_back(Block);
  for (TXMainWallBlockItem* Block : WallChain(ABlock, true, Limit))
    Blocks.push_back(Block);
  // A segment without an object is passed over and keeps its UpVector, so the stored vector still
  // describes what stands.
  for (TXMainWallBlockItem* Block : Blocks)
    if (TXGameObject* O = GetBlockGameObject(Block)) {
      O->SetWorldUp({Up.X, Up.Y, Up.Z, 0});
      Block->UpVector = Up;
    }
}

void TXWallConstructor::OffsetWall(TXMainWallBlockItem* ABlock, Single AHeight)
{
  if (!ABlock)
    return;
  // Goes back to the head of the run, then forward through it, setting each object's height.
  // AHeight replaces the old Y and is not added to it. Both loops are bounded by the number of
  // blocks, so links in a ring cannot keep them going.
  const Integer Limit = WallBlockLimit(FCastles.get());
  TXMainWallBlockItem* Block = ABlock;
  for (Integer Steps = 0; Steps < Limit && Block->PreviousBlock && Block->PreviousBlock != ABlock; ++Steps)
    Block = Block->PreviousBlock;
  for (Integer Steps = 0; Block && Steps < Limit; ++Steps, Block = Block->NextBlock) {
    // The walk ends at the first block without an object; the ones behind it keep their height.
    TXGameObject* Object = GetBlockGameObject(Block);
    if (!Object)
      break;
    TVector4f P = Object->GetWorldPosition();
    P.Y = AHeight;
    Object->SetWorldPosition(P);
  }
}

void TXWallConstructor::RotateObject(TXGameObject* AObject, Single AAngle)
{
  if (!AObject)
    return;
  const TVector3f Up = WallTurnY(Affine(AObject->GetWorldUp()), AAngle);
  AObject->SetWorldUp({Up.X, Up.Y, Up.Z, 0});
}

void TXWallConstructor::ClearPicked()
{
  FSite->ClearPicked();
}

// Makes the line of one run, lifted to wall height and lengthened beyond the outer blocks, and
// adds it to the list. OwnerBlock is the end block that stands at StartPoint, a rule that
// BreakWall builds on. Returns nullptr when either end has no object.
TXCastleWall* TXWallConstructor::CreateCastleWall(TXMainWallBlockItem* AFirst, TXMainWallBlockItem* ALast)
{
  TXGameObject* O1 = GetBlockGameObject(AFirst);
  TXGameObject* O2 = GetBlockGameObject(ALast);
  if (!O1 || !O2) {
    DebugLog("TXWallConstructor.CreateCastleWall: a block of the run has no object; no wall is made");
    return nullptr;
  }
  const Single A = O1->GetAxisAlignedBox().Max.X;
  const TVector4f U = O1->Up()->AsVector();
  // S points along the run, away from its inside. A run laid along +X has up (0, 0, -1), which
  // turned by 90 degrees gives (-1, 0, 0). With A 1.5 and blocks at X 0 and 6, the line goes from
  // -1.5 to 7.5.
  const TVector3f S = WallTurnY({U.X, U.Y, U.Z}, 90);
  const TVector3f P1 = WallObjectPosition(O1), P2 = WallObjectPosition(O2);
  const TVector3f Dir = Normal(P2 - P1);
  const TVector3f V = O1->GetTransformedVirtualDirection();
  const TVector3f Lift{0, cWallLineHeight, 0};
  auto Wall = std::make_unique<TXCastleWall>();
  // Both branches use the same two points. The way the first object faces only decides which of
  // them is the start and so which block is the owner.
  if (Dot(V, Dir) < 0) {
    Wall->OwnerBlock = AFirst;
    Wall->StartPoint = P1 + Lift + S * A;
    Wall->EndPoint = P2 + Lift - S * A;
  } else {
    Wall->OwnerBlock = ALast;
    Wall->StartPoint = P2 + Lift - S * A;
    Wall->EndPoint = P1 + Lift + S * A;
  }
  // Needs the end points, so it comes after they are set.
  Wall->BuildCells(this);
  FCastleWalls.push_back(std::move(Wall));
  return FCastleWalls.back().get();
}

// ---- walls for the game ----

bool TXWallConstructor::SegmentIntersectsWalls(const TVector3f& A, const TVector3f& B, TVector3f& AOut) const
{
  // The result and AOut answer different questions. The result is true as soon as one wall is
  // crossed. AOut is the nearest crossing on a stretch of wall that other walls meet on both
  // sides, and it stays (0, 0, 0) when there is none, even with a true result.
  AOut = {0, 0, 0};
  bool Result = false;
  Single Best = 3.4e38f;
  const size_t N = FCastleWalls.size();
  for (size_t I = 0; I < N; ++I) {
    const TXCastleWall& Wall = *FCastleWalls[I];
    TVector3f Q, R, X;
    Wall.GetExtendedLine(Q, R);
    if (!XSegmentsCross2D(A, B, Q, R, X))
      continue;
    Result = true;
    const Single Distance = WallDistanceXZ(X, A);
    // Why the distance first: only a nearer crossing can change AOut, and the frame test is the costly part.
    if (!(Distance < Best))
      continue;
    // Why the walls nearest in the list first: the flags only gather, so the order cannot change
    // them, and the walls made one after another are the ones met beyond a wall's ends.
    bool Flag1 = false, Flag2 = false;
    for (size_t Step = 1; Step < N && !(Flag1 && Flag2); ++Step) {
      const size_t J = Step % 2 ? (I + (Step + 1) / 2) % N : (I + N - Step / 2) % N;
      TVector3f QJ, RJ, Scratch;
      FCastleWalls[J]->GetExtendedLine(QJ, RJ);
      // The crossing X cuts the wall's line into the parts Q to X and R to X. Each part must be
      // crossed by some other wall, which means that the crossing lies between two joints and not
      // on a loose end.
      Flag1 = Flag1 || XSegmentsCross2D(Q, X, QJ, RJ, Scratch);
      Flag2 = Flag2 || XSegmentsCross2D(R, X, QJ, RJ, Scratch);
    }
    if (Flag1 && Flag2) {
      Best = Distance;
      AOut = {X.X, 0, X.Z};
    }
  }
  return Result;
}

bool TXWallConstructor::IsPointInsideCastle(const TVector3f& APoint) const
{
  // A point is inside when the lines to eight points on the map's border, the corners and the
  // middles of the sides, each cross a wall. One free line is enough for false. The walls crossed
  // need not belong to one castle.
  const Integer W = FSite->MapWidth(), H = FSite->MapHeight();
  TVector3f Crossing;
  for (Integer I = 0; I < 3; ++I)
    for (Integer J = 0; J < 3; ++J) {
      if (I == 1 && J == 1)
        continue;
      // For a W of 1024 the three X values are -512, 0 and 512. The pair (1, 1) would be the
      // centre of the map, not a border point, and is left out above.
      const TVector3f Probe{Single(-(W / 2) + (I * W) / 2), 0, Single(-(H / 2) + (J * H) / 2)};
      if (!SegmentIntersectsWalls(APoint, Probe, Crossing))
        return false;
    }
  return true;
}

void TXWallConstructor::BreakWall(const String& ACustomName)
{
  // Takes one block out of its run: the old wall is replaced by one for each side that still has a
  // neighbour, the wall's objects are handed over, and the block is freed. Nothing is changed
  // until both the object and the wall have been found.
  TXMainWallBlockItem* Block = FindMainWallBlock(ACustomName);
  if (!Block)
    return;
  TXGameObject* Object = GetBlockGameObject(Block);
  if (!Object) {
    DebugLog("TXWallConstructor.BreakWall: the block " + ACustomName + " has no object; the wall stays");
    return;
  }
  const Single A = Object->GetAxisAlignedBox().Max.X;
  // Must run while the links are whole, because it walks along them to the ends of the run. It may
  // make the wall if the run has none yet.
  TXCastleWall* Old = GetCastleWall(Block);
  if (!Old) {
    DebugLog("TXWallConstructor.BreakWall: the run of " + ACustomName + " has no wall; it stays");
    return;
  }
  TXMainWallBlockItem* P = Block->PreviousBlock;
  TXMainWallBlockItem* N = Block->NextBlock;
  // With the links cut on both sides, WallChainEnd from a neighbour stays on that neighbour's
  // side.
  if (P)
    P->NextBlock = nullptr;
  if (N)
    N->PreviousBlock = nullptr;
  Block->PreviousBlock = Block->NextBlock = nullptr;
  const TVector3f BlockAt = WallObjectPosition(Object);
  const TVector3f Lift{0, cWallLineHeight, 0};
  const Integer Limit = WallBlockLimit(FCastles.get());
  // Where a neighbour stands: its object, else where it was placed.
  const auto At = [this](const TXMainWallBlockItem* ABlock) {
    TXGameObject* O = GetBlockGameObject(ABlock);
    return O ? WallObjectPosition(O) : ABlock->Position;
  };
  // A new end point beside the neighbour, towards the broken block.
  const auto EndBeside = [&](const TXMainWallBlockItem* ANeighbour) {
    const TVector3f Near = At(ANeighbour);
    // With the neighbour at X 0, the broken block at X 3 and A 1.5, the new end lies at 1.5.
    return Near + Lift + Normal(BlockAt - Near) * A;
  };
  // The wall of one side, from the neighbour ANeighbour on that side (ALone: none on the other side).
  // Its end point beside the broken block: the old wall's end when the run's far end owned the old
  // wall, else its start with the neighbour as the owner; alone, the end point nearer to ANear.
  const auto SideWall = [&](TXMainWallBlockItem* ANeighbour, bool AForward, bool ALone, const TVector3f& ANear) {
    auto Wall = std::make_unique<TXCastleWall>();
    Wall->StartPoint = Old->StartPoint;
    Wall->EndPoint = Old->EndPoint;
    Wall->OwnerBlock = Old->OwnerBlock;
    const TVector3f E = EndBeside(ANeighbour);
    if (ALone) {
      // Here the broken block was an end of the run and may have owned the old wall. Naming the
      // neighbour as owner keeps the new wall from pointing at a block that is about to be freed.
      Wall->OwnerBlock = ANeighbour;
      if (WallDistanceXZ(Wall->StartPoint, ANear) <= WallDistanceXZ(Wall->EndPoint, ANear))
        Wall->StartPoint = E;
      else
        Wall->EndPoint = E;
    } else if (WallChainEnd(ANeighbour, AForward, Limit) == Old->OwnerBlock) {
      Wall->EndPoint = E;
    } else {
      // The old owner stands on the other side, so this side keeps the old far end and starts at
      // the gap, with the neighbour there as its owner.
      Wall->OwnerBlock = ANeighbour;
      Wall->StartPoint = E;
    }
    return Wall;
  };
  // Take blocks at X 0, 3, 6, 9 and 12, A 1.5 and a wall from -1.5 to 13.5 owned by the first.
  // Breaking the one at 6 gives Left from -1.5 to 4.5 with the old owner, and Right from 7.5 to
  // 13.5 owned by the block at 9.
  std::unique_ptr<TXCastleWall> Left = P ? SideWall(P, false, !N, At(P)) : nullptr;
  std::unique_ptr<TXCastleWall> Right = N ? SideWall(N, true, !P, BlockAt) : nullptr;
  if (Left && Right) {
    // Seen from a point between the ends of a line, the two ends lie in opposite directions and
    // the dot product is negative. So this tests whether Left starts within Right, and swaps ends
    // until the two lie apart. With Left from -1.5 and Right from 7.5 to 13.5 it is -15 * -9 =
    // 135, and nothing is swapped.
    if (Dot(Left->StartPoint - Right->EndPoint, Left->StartPoint - Right->StartPoint) < 0) {
      std::swap(Left->StartPoint, Right->EndPoint);
      std::swap(Left->OwnerBlock, Right->OwnerBlock);
    }
    if (Dot(Left->EndPoint - Right->EndPoint, Left->EndPoint - Right->StartPoint) < 0)
      std::swap(Left->EndPoint, Right->StartPoint);
  }
  // Plain pointers are kept because the unique pointers are emptied when the walls move into the
  // list.
  TXCastleWall* NewLeft = Left.get();
  TXCastleWall* NewRight = Right.get();
  for (std::unique_ptr<TXCastleWall>* Wall : {&Left, &Right})
    if (*Wall) {
      (*Wall)->BuildCells(nullptr);
      FCastleWalls.push_back(std::move(*Wall));
    }
  // The objects must change over before RemoveWall frees the old wall. Old stays valid while the
  // list grows, as the list holds pointers and not the walls themselves. A side without a
  // neighbour is passed as nullptr.
  Old->TransferObjects(NewLeft, NewRight);
  RemoveWall(Old);
  // ReservedBlock1 points at a built block and would outlive it otherwise.
  if (ReservedBlock1 == Block)
    ReservedBlock1 = nullptr;
  delete Block;
  DropOwnerlessWalls();
}

// ---- keeping the data consistent ----

void TXWallConstructor::RemoveWall(TXCastleWall* AWall)
{
  // Erasing the entry frees the wall, so AWall must not be used afterwards. A wall that is not in
  // the list is left alone.
  const auto It = std::find_if(FCastleWalls.begin(), FCastleWalls.end(),
                               [AWall](const std::unique_ptr<TXCastleWall>& W) { return W.get() == AWall; });
  if (It != FCastleWalls.end())
    FCastleWalls.erase(It);
}

void TXWallConstructor::DropOwnerlessWalls()
{
  // Gathers the blocks that exist and drops the walls whose owner is not among them. Owners are
  // compared as addresses and never followed, so this may run after blocks have been freed.
  std::unordered_set<const TXMainWallBlockItem*> Built;
  for (Integer C = 0; C < FCastles->Count(); ++C) {
    const TXMainWallBlockCollection* Blocks = FCastles->GetItem(C)->MainWallBlocks();
    for (Integer B = 0; B < Blocks->Count(); ++B)
      Built.insert(Blocks->GetItem(B));
  }
  std::erase_if(FCastleWalls, [&Built](const std::unique_ptr<TXCastleWall>& W) { return !Built.contains(W->OwnerBlock); });
  if (ReservedBlock1 && !Built.contains(ReservedBlock1))
    ReservedBlock1 = nullptr;
}

void TXWallConstructor::RemoveOrphans()
{
  // Comes first so that the check of each block below mostly finds a ready handle instead of
  // searching by name.
  PrimeObjectHandles();
  bool Dropped = false;
  // Both loops count down because entries are deleted on the way, and the indexes still to come
  // must not shift.
  for (Integer C = FCastles->Count(); C-- > 0;) {
    TXCastleItem* Castle = FCastles->GetItem(C);
    const TXPlayer* Player = FPlayers ? FPlayers->FindPlayerByName(Castle->PlayerName) : nullptr;
    // A castle goes as a whole when its player is gone or has another race than the castle was
    // built with. Otherwise only the blocks without an object go.
    if (!Player || WallRaceName(Player) != Castle->RaceName) {
      if (FCurrentCastle == Castle)
        FCurrentCastle = nullptr;
      FCastles->Delete(C);
      Dropped = true;
      continue;
    }
    TXMainWallBlockCollection* Blocks = Castle->MainWallBlocks();
    for (Integer B = Blocks->Count(); B-- > 0;)
      if (!PlayerBlockObject(Player, Blocks->GetItem(B))) {
        Blocks->Delete(B);
        Dropped = true;
      }
  }
  if (Dropped)
    DropOwnerlessWalls();
}

void TXWallConstructor::RepairVariations()
{
  // A block whose stored variation is unknown to its type gets the type's first one, by name and
  // pointer; its objects are not rebuilt. FCurrentCastle is moved along because CurrentTypeBlock
  // searches through it, and it is left on the last castle.
  for (Integer C = 0; C < FCastles->Count(); ++C) {
    FCurrentCastle = FCastles->GetItem(C);
    for (Integer B = 0; B < FCurrentCastle->MainWallBlocks()->Count(); ++B) {
      TXMainWallBlockItem* Block = FCurrentCastle->GetMainWallBlock(B);
      const TXMainWallBlockItem* Type = CurrentTypeBlock(Block->Name);
      TXBlockVariationItem* First = Type ? Type->BlockVariations()->GetItem(0) : nullptr;
      if (First && !Type->BlockVariations()->FindByName(Block->VariationName)) {
        Block->VariationName = First->Name;
        Block->CurrentVariation = First;
      }
    }
  }
}

void TXWallConstructor::RelinkAfterLoad()
{
  // The order matters: orphans go first so that no link is made to a block that is then deleted,
  // and variation names are repaired before RelinkBlocks looks them up.
  RemoveOrphans();
  RepairVariations();
  RelinkBlocks();
}

void TXWallConstructor::RelinkBlocks()
{
  // Turns the stored names of variations and neighbours back into pointers, castle by castle.
  // Links never lead into another castle. The last castle is the current one afterwards, as it is
  // after a save.
  for (Integer C = 0; C < FCastles->Count(); ++C) {
    FCurrentCastle = FCastles->GetItem(C);
    const TXMainWallBlockCollection* Blocks = FCurrentCastle->MainWallBlocks();
    // The first block of each object name, as FindByObjectName answers.
    std::unordered_map<std::string_view, TXMainWallBlockItem*> ByName;
    // The keys are views into the blocks' own names, so these names must not change while the map
    // is in use.
    for (Integer B = 0; B < Blocks->Count(); ++B)
      ByName.try_emplace(Blocks->GetItem(B)->GameObjectCustomName, Blocks->GetItem(B));
    for (Integer B = 0; B < Blocks->Count(); ++B) {
      TXMainWallBlockItem* Block = Blocks->GetItem(B);
      if (const TXMainWallBlockItem* Type = CurrentTypeBlock(Block->Name))
        Block->CurrentVariation = Type->BlockVariations()->FindByName(Block->VariationName);
      const auto Neighbour = [&ByName, Block](const String& AName) -> TXMainWallBlockItem* {
        // An empty name means no neighbour, and a block that names itself gets none, so no link
        // leads from a block to itself.
        const auto Found = AName.empty() ? ByName.end() : ByName.find(AName);
        return Found == ByName.end() || Found->second == Block ? nullptr : Found->second;
      };
      Block->PreviousBlock = Neighbour(Block->PreviousCustomName);
      Block->NextBlock = Neighbour(Block->NextCustomName);
    }
    // A damaged section may link one way only; a block that goes clears the links back to it, so
    // every link kept is answered by the other block.
    for (Integer B = 0; B < Blocks->Count(); ++B) {
      TXMainWallBlockItem* Block = Blocks->GetItem(B);
      if (Block->NextBlock && Block->NextBlock->PreviousBlock != Block)
        Block->NextBlock = nullptr;
      if (Block->PreviousBlock && Block->PreviousBlock->NextBlock != Block)
        Block->PreviousBlock = nullptr;
    }
  }
}

// ---- the map section ----

// Why: the points, names and ReservedBlock1 go too; a "Modify position" click would place against the old map's.
void TXWallConstructor::Clear()
{
  // The walls go before the castles, since they point at the castles' blocks. The loaded castle
  // types and the chosen default types stay.
  FCastleWalls.clear();
  FCurrentCastle = nullptr;
  ReservedBlock1 = nullptr;
  FCastles->Clear();
  ResetCurrent();
}

void TXWallConstructor::SaveToStream(TStream* AStream)
{
  // Drops blocks without an object first, so none is written. This and the choice of the last
  // castle as the current one happen even without a stream.
  RemoveOrphans();
  FCurrentCastle = FCastles->GetItem(FCastles->Count() - 1);
  if (!AStream)
    return;
  FCastles->WriteToStream(AStream);
  WriteStreamString(AStream, FCurrentCastle ? FCurrentCastle->Name : String());
  WriteStreamString(AStream, BlockName(ReservedBlock1));
  WriteStreamString(AStream, BlockName(ReservedBlock2));
  // The wall type is written here and again after the tower type. ReadSection reads both and keeps
  // the second, so leaving one out would shift everything behind it.
  WriteStreamString(AStream, BlockName(DefaultWallType));
  WriteStreamString(AStream, BlockName(EndBlockType));
  AStream->WriteByte(ConstructorMode);
  AStream->WriteInteger(PickCount);
  WriteStreamString(AStream, CastleType ? CastleType->Name : String());
  WriteStreamString(AStream, BlockName(DefaultTowerType));
  WriteStreamString(AStream, BlockName(DefaultWallType));
  WriteStreamString(AStream, BlockName(DefaultGatesType));
  WallWriteVector(AStream, LastClickPoint);
  AStream->WriteByte(AddWalls ? 1 : 0);
  AStream->WriteByte(UseObjectAngle ? 1 : 0);
  AStream->WriteValue<Single>(ObjectAngle);
  AStream->WriteByte(UseWallAngle ? 1 : 0);
  AStream->WriteValue<Single>(WallAngle);
  AStream->WriteByte(ModifyPosition ? 1 : 0);
  WriteStreamString(AStream, cWallsExtensionTag);
  AStream->WriteInteger(1);
  AStream->WriteInteger(CastleWallCount());
  for (const auto& Wall : FCastleWalls) {
    // The owner is stored by its object's name, as a pointer means nothing in the next session. On
    // loading, a wall whose owner name is not found is dropped.
    WriteStreamString(AStream, Wall->OwnerBlock ? Wall->OwnerBlock->GameObjectCustomName : String());
    WallWriteVector(AStream, Wall->StartPoint);
    WallWriteVector(AStream, Wall->EndPoint);
  }
}

void TXWallConstructor::LoadFromStream(TStream* AStream)
{
  // Empties the data, loads the types and only then reads the section, whose names are looked up
  // in those types. Without a stream the data simply stays empty.
  Clear();
  if (AStream) {
    LoadCastleTypes(FSite->CastleTypesFileName(), FSite->CastleVariationsFileName());
    try {
      ReadSection(AStream);
    } catch (...) {
      // A section that breaks off halfway leaves no castles or walls behind, and the caller still
      // gets the exception. The relinking below is then not reached.
      Clear();
      throw;
    }
  }
  RelinkAfterLoad();
}

void TXWallConstructor::ReadSection(TStream* AStream)
{
  // Reads in exactly the order of SaveToStream. The current castle has to be known before the type
  // names, because CurrentTypeBlock looks in its type.
  FCastles->ReadFromStream(AStream);
  const String Current = XReadString(AStream, "walls: current castle");
  FCurrentCastle = Current.empty() ? nullptr : FCastles->FindByName(Current);
  const String Reserved1 = XReadString(AStream, "walls: reserved block");
  // The two reserved blocks differ: the first is a built block of the current castle, found by its
  // block name, and the second is a block of the castle's type.
  ReservedBlock1 = FCurrentCastle && !Reserved1.empty() ? FCurrentCastle->FindMainWallBlock(Reserved1) : nullptr;
  ReservedBlock2 = CurrentTypeBlock(XReadString(AStream, "walls: reserved block"));
  DefaultWallType = CurrentTypeBlock(XReadString(AStream, "walls: wall type"));
  EndBlockType = CurrentTypeBlock(XReadString(AStream, "walls: end block type"));
  ConstructorMode = WallReadByte(AStream, "the constructor mode");
  PickCount = WallReadInt(AStream, "the pick count");
  const String TypeName = XReadString(AStream, "walls: castle type");
  CastleType = TypeName.empty() ? nullptr : FCastleTypes->FindByName(TypeName);
  DefaultTowerType = CurrentTypeBlock(XReadString(AStream, "walls: tower type"));
  DefaultWallType = CurrentTypeBlock(XReadString(AStream, "walls: wall type"));
  DefaultGatesType = CurrentTypeBlock(XReadString(AStream, "walls: gates type"));
  LastClickPoint = WallReadVector(AStream, "the last click point");
  AddWalls = WallReadByte(AStream, "AddWalls") != 0;
  UseObjectAngle = WallReadByte(AStream, "UseObjectAngle") != 0;
  ObjectAngle = WallReadSingle(AStream, "ObjectAngle");
  UseWallAngle = WallReadByte(AStream, "UseWallAngle") != 0;
  WallAngle = WallReadSingle(AStream, "WallAngle");
  ModifyPosition = WallReadByte(AStream, "ModifyPosition") != 0;
  // A section that ends without the tag is complete and just holds no walls; GetCastleWall can
  // make them later when they are asked for.
  if (!ReadStreamTag(AStream, cWallsExtensionTag, true))
    return;
  const Integer Version = WallReadInt(AStream, "the extension version");
  if (Version <= 0)
    return;
  const Integer Count = XReadCount(AStream, cWallRecordBytes, "walls: walls");
  if (Count <= 0)
    return;
  PrimeObjectHandles();
  // The first built block of each object name in any case, as FindMainWallBlock answers.
  std::unordered_map<String, TXMainWallBlockItem*> Owners;
  for (Integer C = 0; C < FCastles->Count(); ++C) {
    const TXMainWallBlockCollection* Blocks = FCastles->GetItem(C)->MainWallBlocks();
    for (Integer B = 0; B < Blocks->Count(); ++B)
      if (!Blocks->GetItem(B)->GameObjectCustomName.empty())
        Owners.try_emplace(LowerCase(Blocks->GetItem(B)->GameObjectCustomName), Blocks->GetItem(B));
  }
  Int64 Rows = 0;
  for (Integer I = 0; I < Count; ++I) {
    const auto Owner = Owners.find(LowerCase(XReadString(AStream, "walls: wall owner")));
    auto Wall = std::make_unique<TXCastleWall>();
    Wall->StartPoint = WallReadVector(AStream, "a wall's start point");
    Wall->EndPoint = WallReadVector(AStream, "a wall's end point");
    Wall->OwnerBlock = Owner == Owners.end() ? nullptr : Owner->second;
    // The record has been read to its end by now, so skipping a wall without an owner leaves the
    // stream at the next record.
    if (!Wall->OwnerBlock)
      continue;
    Wall->BuildCells(this);
    // The rows are summed over the walls and tested after each one, so damaged end points stop the
    // load early. The exception makes LoadFromStream clear what was read so far.
    Rows += Wall->GetRowCount();
    if (Rows > cMaxSectionWallRows)
      throw EReadError(Format("walls: the walls hold more than %d rows of cells", Integer(cMaxSectionWallRows)));
    FCastleWalls.push_back(std::move(Wall));
  }
}
