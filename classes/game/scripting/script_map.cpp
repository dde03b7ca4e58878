// script_map.cpp - the Map unit's host functions: the map's state machine and unique id, the world
// grid's collision tags (by radius or by the unit's custom mask), the slope-angle tags of the
// resource, the track-node lists of the world and the settings of the path request thread; in the
// game also the unique-object numbering of the space partition.
//
// Without a project, a map or a world the functions give their failure values. Work a script sizes
// is bounded by the map: the custom mask is at most the world grid's size and a drawing walks only
// the grid's cells. The path thread's settings go through its own setters, which refuse a divisor
// below 1 and keep the priorities within the platform's levels; a pause is counted and taken at the
// worker's next request boundary. Why files go through the script file rules (script_storage.h): a
// map's script could otherwise read and write any file.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/path.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_node_set.h"
#include "game/objects/world.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/families.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_state_machine.h"
#include "game/scripting/script_storage.h"
#include "game/terrain/collision_tags.h"
#include "qvrbase/core/geometry.h"

namespace {

TXMap* MpMap()
{
  const TXProject* P = GetDMScript()->Project();
  return P ? P->Map() : nullptr;
}

TXWorld* MpWorld()
{
  const TXMap* M = MpMap();
  return M ? M->World() : nullptr;
}

TXStateMachine* MpMachine(Integer)
{
  const TXMap* M = MpMap();
  return M ? M->StateMachine() : nullptr;
}

Integer MpMachineHandle()
{
  TXStateMachine* M = MpMachine(0);
  return M ? Integer(M->Handle()) : 0;
}

TXTrackNodeSet* MpNodeSet()
{
  const TXWorld* W = MpWorld();
  return W ? W->TrackNodeSet() : nullptr;
}

TXTrackNodeList* MpList()
{
  const TXTrackNodeSet* S = MpNodeSet();
  return S ? S->GetActiveList() : nullptr;
}

TPathDataThread* MpThread()
{
  const TXWorld* W = MpWorld();
  return W ? W->PathDataThread() : nullptr;
}

TXAngleCollisionTagCollection* MpAngleTags()
{
  const TXProject* P = GetDMScript()->Project();
  return P && P->Resource() ? P->Resource()->AngleCollisionTags() : nullptr;
}

TXSpacePartition* MpPartition()
{
  const TXProject* P = GetDMScript()->Project();
  return P && P->RenderTree() ? P->RenderTree()->SpacePartition() : nullptr;
}

TXTrackNode* MpNode(Integer AHandle) { return GetDMScript()->CastTrackNode(AHandle); }
Integer MpNodeHandle(TXTrackNode* ANode) { return ANode ? Integer(ANode->Handle()) : 0; }

// ---- the map state machine's variables (the families' by-handle accessors on the map's machine)

template <typename T> T ScrGetMapVar(const String& AKey) { return TXVariables<&MpMachine, T>::Get(0, AKey); }
template <typename T> void ScrSetMapVar(const String& AKey, typename TXScriptKind<T>::Param AValue)
{
  TXVariables<&MpMachine, T>::Set(0, AKey, AValue);
}
template <typename T> T ScrGetMapVarInd(Integer AIndex) { return TXVariables<&MpMachine, T>::GetInd(0, AIndex); }
template <typename T> void ScrSetMapVarInd(Integer AIndex, typename TXScriptKind<T>::Param AValue)
{
  TXVariables<&MpMachine, T>::SetInd(0, AIndex, AValue);
}

// ---- the map state machine and the map's identity

void ScrMapExecuteState(const String& AState)
{
  if (TXStateMachine* M = MpMachine(0))
    M->ExecuteState(AState);
}

void ScrMapClearStateMachine() { ScrStateMachineClear(MpMachineHandle()); }
void ScrMapClearStates() { ScrStateMachineClearStates(MpMachineHandle()); }
void ScrMapStateAdd(const String& AState) { ScrStateMachineStateAdd(MpMachineHandle(), AState); }
void ScrMapStateAddCodeLine(const String& AState, const String& ALine)
{
  ScrStateMachineStateAddCodeLine(MpMachineHandle(), AState, ALine);
}
void ScrMapInitMachineLoadFromFile(const String& AFileName) { ScrStateMachineLoadFromFile(MpMachineHandle(), AFileName); }
Integer ScrGetMapInitMachineHandle() { return MpMachineHandle(); }

void ScrMapSetInitState(const String& AState)
{
  if (TXMap* M = MpMap())
    M->SetStartState(AState);
}

void ScrMapGenerateUniqueId()
{
  if (TXMap* M = MpMap())
    M->NewUID();
}

String ScrGetMapUniqueId()
{
  const TXMap* M = MpMap();
  return M ? M->UIDText() : String();
}

// ---- collision tags of the world grid

TXCellPoint MpCell(const TXWorld& AWorld, Single AX, Single AY) { return AWorld.WorldToCell({AX, 0, AY}); }
bool MpInGrid(const TXWorld& AWorld, const TXCellPoint& ACell)
{
  return ACell.X >= 0 && ACell.X < AWorld.ColumnCount() && ACell.Y >= 0 && ACell.Y < AWorld.RowCount();
}

Integer ScrGetMapCollisionTag(Single AX, Single AY, bool AUseLayers)
{
  const TXWorld* W = MpWorld();
  if (!W)
    return 0;
  const TXCellPoint C = MpCell(*W, AX, AY);
  if (!MpInGrid(*W, C))
    return 0;
  Integer Result = W->GetCellTag(C.Y, C.X);
  if (AUseLayers)
    for (const TXCollisionInterface* I : W->CellInterfaces(C.Y, C.X))
      if (I)
        Result = std::max(Result, I->Priority());
  return Result;
}

// Round: only the cells strictly inside the circle of the unrounded radius. The walk visits only the
// cells of the square that lie on the grid, so a radius of any size costs at most the grid.
void ScrMapDrawCollision(Single AX, Single AY, Integer ATag, Single ARadius, bool ARound)
{
  TXWorld* W = MpWorld();
  // Why: a point or radius that is no number names no cell (its rounding is undefined).
  if (!W || !std::isfinite(AX) || !std::isfinite(AY) || std::isnan(ARadius))
    return;
  // Beyond this every cell of any grid lies in the square, and the offsets stay integers.
  constexpr Integer cMpFarRadius = 1 << 30;
  const Int64 N = ARadius >= Single(cMpFarRadius) ? cMpFarRadius : FloatRound(ARadius);
  if (N < 0)
    return;
  const TXCellPoint C = MpCell(*W, AX, AY);
  const Int64 X0 = std::max<Int64>(C.X - N, 0), X1 = std::min<Int64>(C.X + N, W->ColumnCount() - 1);
  const Int64 Z0 = std::max<Int64>(C.Y - N, 0), Z1 = std::min<Int64>(C.Y + N, W->RowCount() - 1);
  if (X0 > X1 || Z0 > Z1)
    return;
  const double R2 = double(ARadius) * double(ARadius);
  for (Int64 Z = Z0; Z <= Z1; ++Z)
    for (Int64 X = X0; X <= X1; ++X) {
      const double DX = double(X - C.X), DZ = double(Z - C.Y);
      if (ARound && DX * DX + DZ * DZ >= R2)
        continue;
      W->SetCellTag(Integer(Z), Integer(X), ATag);
    }
  W->PrepareAStarRect(Integer(X0), Integer(X1), Integer(Z0), Integer(Z1));
}

// The unit's mask, shared by every script for the life of the program.
TXCollisionMask& MpCustomMask()
{
  static const std::unique_ptr<TXCollisionMask> Mask = std::make_unique<TXCollisionMask>(1, 1);
  return *Mask;
}

// Why the bounds: sides beyond the world grid's draw nothing more (100000 x 100000 would take 10^10
// bytes); before a map is loaded the mask's own limit stands in for the grid.
void ScrMapSetCustomMaskSize(Integer AW, Integer AH)
{
  const TXWorld* W = MpWorld();
  const Integer MaxW = std::min(W ? W->ColumnCount() : cCollisionMaskMaxSide, cCollisionMaskMaxSide);
  const Integer MaxH = std::min(W ? W->RowCount() : cCollisionMaskMaxSide, cCollisionMaskMaxSide);
  TXCollisionMask& Mask = MpCustomMask();
  Mask.SetSize(std::clamp(AH, 0, MaxH), std::clamp(AW, 0, MaxW));
  Mask.ClearValues();
}

void ScrMapSetCustomMaskItem(Integer AX, Integer AY, bool AValue)
{
  TXCollisionMask& Mask = MpCustomMask();
  if (AX >= 0 && AX < Mask.Width() && AY >= 0 && AY < Mask.Height())
    Mask.SetValue(AY, AX, AValue ? 1 : 0);
}

void ScrMapDrawCustomMaskCollision(Single AX, Single AY, Single AAngle, Integer ATag)
{
  TXWorld* W = MpWorld();
  if (!W || !std::isfinite(AX) || !std::isfinite(AY) || !std::isfinite(AAngle))
    return;
  const TXCellPoint C = MpCell(*W, AX, AY);
  W->DrawMask(&MpCustomMask(), C.X, C.Y, AAngle * std::numbers::pi_v<Single> / 180, ATag);
}

// The object's heading in whole degrees from the X axis, counted through +Z up to 360.
Integer MpHeading(TXGameObject& AObject)
{
  const TVector3f D = AObject.GetTransformedVirtualDirection();
  const Single Length = std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z);
  if (!(Length > 0) || !std::isfinite(Length))
    return 0;
  const Single Cos = std::clamp(D.X / Length, -1.0f, 1.0f);
  Integer H = FloatRound(std::acos(Cos) * 180 / std::numbers::pi_v<Single>);
  if (D.Z < 0)                                 // the Y of D x (1, 0, 0)
    H = 360 - H;
  return H;
}

void ScrMapDrawCustomMaskCollisionInGameObject(Integer AHandle, Integer ATag)
{
  TXWorld* W = MpWorld();
  TXGameObject* O = GetDMScript()->CastGameObject(AHandle);
  if (!W || !O)
    return;
  const TVector4f P = O->Position()->AsVector();
  const TXCellPoint C = MpCell(*W, P.X, P.Z);
  const TXCollisionMask& Mask = MpCustomMask();
  W->DrawMask(&Mask, C.X, C.Y, Single(MpHeading(*O)) * std::numbers::pi_v<Single> / 180, ATag);
  const Integer F = std::max(Mask.Width(), Mask.Height()) / 2 + 1;
  if (TXCollisionInterface* I = W->CollisionInterface(); I && I->Path())
    I->Path()->PrepareCells(C.Y - F, C.X - F, C.Y + F, C.X + F);
}

// ---- angle collision tags

void ScrMapAngleCollisionTagClear()
{
  if (TXAngleCollisionTagCollection* T = MpAngleTags())
    T->Clear();
}

Integer ScrMapAngleCollisionTagCount()
{
  const TXAngleCollisionTagCollection* T = MpAngleTags();
  return T ? T->Count() : 0;
}

Integer ScrMapAngleCollisionTagAdd(Single AStart, Single AEnd, Integer ATag)
{
  TXAngleCollisionTagCollection* T = MpAngleTags();
  if (!T)
    return 0;
  TXAngleCollisionTag* Item = T->AddTag();
  Item->SetStartAngle(AStart);
  Item->SetEndAngle(AEnd);
  Item->SetTag(ATag);
  return Item->Index();
}

void ScrMapAngleCollisionTagDelete(Integer AIndex)
{
  if (TXAngleCollisionTagCollection* T = MpAngleTags())
    T->DeleteTag(AIndex);
}

void ScrGetMapAngleCollisionTagByIndex(Integer AIndex, TDSVar<Single> AStart, TDSVar<Single> AEnd, TDSVar<Integer> ATag)
{
  const TXAngleCollisionTagCollection* T = MpAngleTags();
  const TXAngleCollisionTag* Item = T ? T->GetTag(AIndex) : nullptr;
  if (!Item)
    return;
  AStart.Set(Item->StartAngle());
  AEnd.Set(Item->EndAngle());
  ATag.Set(Item->Tag());
}

bool ScrGetMapAngleCollisionTagExists(Integer ATag)
{
  const TXAngleCollisionTagCollection* T = MpAngleTags();
  return T && T->HasTag(ATag);
}

Integer ScrGetMapAngleCollisionTagByAngle(Single AAngle)
{
  const TXAngleCollisionTagCollection* T = MpAngleTags();
  return T ? T->TagForAngle(AAngle) : 0;
}

void ScrMapAngleCollisionTagLoadFromFile(const String& AFileName)
{
  XScriptFileOperation("MapAngleCollisionTagLoadFromFile", AFileName, false, MpAngleTags(),
                       [&](TXAngleCollisionTagCollection& T) { T.LoadFromFile(AFileName); });
}

// A file that cannot be created writes nothing; the script goes on.
void ScrMapAngleCollisionTagSaveToFile(const String& AFileName)
{
  XScriptFileOperation("MapAngleCollisionTagSaveToFile", AFileName, true, MpAngleTags(),
                       [&](const TXAngleCollisionTagCollection& T) { T.SaveToFile(AFileName); });
}

// ---- track nodes of the active list

void ScrClearTrackNodeList(const String& AGroup)
{
  if (TXTrackNodeList* L = MpList())
    L->DeleteByGroup(AGroup);
}

Integer ScrAddTrackNode(const String& AGroup, Single AX, Single AY, Single AZ, Integer ALayer)
{
  TXTrackNodeList* L = MpList();
  return L ? MpNodeHandle(L->AddNode(AGroup, ALayer, AX, AY, AZ)) : 0;
}

Integer ScrGetTrackNodeCount()
{
  const TXTrackNodeList* L = MpList();
  return L ? L->Count() : 0;
}

Integer ScrGetTrackNodeHandleByIndex(Integer AIndex)
{
  const TXTrackNodeList* L = MpList();
  return L ? MpNodeHandle(L->GetNode(AIndex)) : 0;
}

Integer ScrGetTrackNodeHandleByPosition(Single AX, Single AY, Single AZ)
{
  const TXTrackNodeList* L = MpList();
  return L ? MpNodeHandle(L->FindAtPosition({AX, AY, AZ})) : 0;
}

void MpWritePosition(const TXTrackNode* ANode, TDSVar<Single>& AX, TDSVar<Single>& AY, TDSVar<Single>& AZ)
{
  const TVector3f P = ANode ? ANode->Position : TVector3f{0, 0, 0};
  AX.Set(P.X);
  AY.Set(P.Y);
  AZ.Set(P.Z);
}

void ScrGetTrackNodePositionByIndex(Integer AIndex, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  const TXTrackNodeList* L = MpList();
  MpWritePosition(L ? L->GetNode(AIndex) : nullptr, AX, AY, AZ);
}

void ScrGetTrackNodePositionByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  MpWritePosition(MpNode(AHandle), AX, AY, AZ);
}

Integer ScrGetTrackNodeHandleByGOHandle(Integer AHandle)
{
  const TXTrackNodeList* L = MpList();
  TXGameObject* O = GetDMScript()->CastGameObject(AHandle);
  if (!L || !O)
    return 0;
  const TVector4f P = O->Position()->AsVector();
  return MpNodeHandle(L->FindAtPosition({P.X, P.Y, P.Z}));
}

void ScrConnectTrackNodesByHandle(Integer AHandle1, Integer AHandle2)
{
  TXTrackNode *A = MpNode(AHandle1), *B = MpNode(AHandle2);
  if (A && B && A->List())
    A->List()->LinkNodes(A, B);
}

void ScrReflectTrackNodeConnections()
{
  if (TXTrackNodeList* L = MpList())
    L->ResolveNeighbourLinks();
}

void ScrBreakConnectionsByTrackNodes(Single ADist)
{
  if (TXTrackNodeList* L = MpList())
    L->BreakConnectionsByDistance(ADist);
}

Integer ScrGetTrackNodeNeighbourHandleByHandleByIndex(Integer AHandle, Integer AIndex)
{
  const TXTrackNode* N = MpNode(AHandle);
  return N ? MpNodeHandle(N->GetNeighbour(AIndex)) : 0;
}

Integer ScrGetLayerTrackNodesCount(Integer ALayer)
{
  const TXTrackNodeList* L = MpList();
  return L ? L->CountInLayer(ALayer) : 0;
}

Integer ScrGetTrackNodeHandleByLayerByIndex(Integer ALayer, Integer AIndex)
{
  const TXTrackNodeList* L = MpList();
  return L ? MpNodeHandle(L->GetNodeOfLayer(ALayer, AIndex)) : 0;
}

bool ScrGetTrackNodePathByHandle(Integer AHandle1, Integer AHandle2)
{
  TXTrackNode *A = MpNode(AHandle1), *B = MpNode(AHandle2);
  return A && B && A->List() && A->List() == B->List() && A->List()->FindPath(A, B, true);
}

bool ScrTrackNodePathExistByHandle(Integer AHandle1, Integer AHandle2)
{
  TXTrackNode *A = MpNode(AHandle1), *B = MpNode(AHandle2);
  return A && B && A->List() && A->List() == B->List() && A->List()->IsReachable(A, B);
}

bool ScrGetTrackNodesConnectedByHandle(Integer AHandle1, Integer AHandle2)
{
  const TXTrackNode *A = MpNode(AHandle1), *B = MpNode(AHandle2);
  if (!A || !B)
    return false;
  const auto Lists = [](const TXTrackNode* ANode, const TXTrackNode* AOther) {
    return std::find(ANode->Neighbours.begin(), ANode->Neighbours.end(), AOther) != ANode->Neighbours.end();
  };
  return Lists(A, B) || Lists(B, A);
}

Integer ScrGetTrackNodesCountByGroup(const String& AGroup)
{
  const TXTrackNodeList* L = MpList();
  return L ? L->CountByGroup(AGroup) : 0;
}

void ScrSetTrackNodePositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  if (TXTrackNode* N = MpNode(AHandle))
    N->SetPosition({AX, AY, AZ});
}

void ScrSetTrackNodeBoundingPositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  if (TXTrackNode* N = MpNode(AHandle))
    N->BoundingPosition = {AX, AY, AZ};
}

void ScrSetTrackNodeBoundingDirectionByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  if (TXTrackNode* N = MpNode(AHandle))
    N->BoundingDirection = {AX, AY, AZ};
}

Integer ScrGetTrackNodeTPCount()
{
  const TXTrackNodeList* L = MpList();
  return L ? L->TrackPoints()->Count() : 0;
}

void ScrGetTrackNodeTPByIndex(Integer AIndex, TDSVar<Single> AX, TDSVar<Single> AY)
{
  const TXTrackNodeList* L = MpList();
  const bool In = L && AIndex >= 0 && AIndex < L->TrackPoints()->Count();
  AX.Set(In ? (*L->TrackPoints())[AIndex].X : 0);
  AY.Set(In ? (*L->TrackPoints())[AIndex].Z : 0);
}

Integer ScrGetNearestTrackNodeHandle(Single AX, Single AY, Integer ALayer)
{
  const TXTrackNodeList* L = MpList();
  return L ? MpNodeHandle(L->FindNearestNode(ALayer, AX, AY)) : 0;
}

Single ScrGetTrackNodePathLength()
{
  const TXTrackNodeList* L = MpList();
  return L ? L->PathLength : 0;
}

Integer ScrGetOrCreateTrackNodeList(Integer AIndex)
{
  TXTrackNodeSet* S = MpNodeSet();
  if (!S)
    return 0;
  TXTrackNodeList* L = S->GetList(AIndex);
  if (!L) {
    L = S->AddList();
    AIndex = S->ListCount() - 1;
  }
  S->SetActiveListIndex(AIndex);
  return Integer(L->Handle());
}

void ScrSetActiveTrackNodeList(Integer AIndex)
{
  TXTrackNodeSet* S = MpNodeSet();
  if (S && S->GetList(AIndex))
    S->SetActiveListIndex(AIndex);
}

Integer ScrGetActiveTrackNodeListIndex()
{
  const TXTrackNodeSet* S = MpNodeSet();
  return S ? S->ActiveListIndex() : 0;
}

// ---- the path request thread

TPathDataThread* MpRunningThread(Integer)
{
  TPathDataThread* T = MpThread();
  return T && !T->Stopped() ? T : nullptr;
}

template <auto AOperation> void ScrPathThread()
{
  if (TPathDataThread* T = MpRunningThread(0))
    (T->*AOperation)();
}

template <auto ASetter, typename V> void ScrPathThreadSet(V AValue)
{
  if (TPathDataThread* T = MpThread())
    (T->*ASetter)(AValue);
}

// Only the low byte of the Integer is a priority level (and the dynamic flag); the thread clamps
// the level to its seven.
template <auto ASetter> void ScrPathThreadLevel(Integer AValue) { ScrPathThreadSet<ASetter, Integer>(Integer(Byte(AValue))); }

// A divisor below 1 is refused by the thread, which keeps the one it has.
void ScrPathDataThreadDeltaPriority(Integer AValue)
{
  if (TPathDataThread* T = MpThread())
    T->SetDeltaPriority(AValue);
}

void ScrPathDataThreadTerminate()
{
  if (TPathDataThread* T = MpRunningThread(0))
    T->Stop();
}

// A counted pause at the worker's next request boundary: the script's call returns once it is parked.
// Why not a suspend: a POSIX thread cannot be stopped from outside at an arbitrary point.
void ScrPathDataThreadSuspend() { ScrPathThread<&TPathDataThread::Suspend>(); }

// Undoes one pause; a stopped thread stays stopped.
void ScrPathDataThreadResume()
{
  TPathDataThread* T = MpRunningThread(0);
  if (T && T->Paused())
    T->Resume();
}

bool ScrPathDataThreadSuspended()
{
  const TPathDataThread* T = MpRunningThread(0);
  return T && T->Paused();
}

Integer ScrPathDataThreadCount()
{
  const TPathDataThread* T = MpThread();
  return T ? T->GetRequestCount() : 0;
}

// ---- unique objects of the space partition (game)

Integer ScrMapUniqIdCounter()
{
  const TXSpacePartition* S = MpPartition();
  return S ? S->UniqIdCounter : 0;
}

Integer ScrMapUniqNullIndex()
{
  const TXSpacePartition* S = MpPartition();
  return S ? S->UniqNullIndex : 0;
}

Integer ScrMapUniqueGOListCount()
{
  const TXSpacePartition* S = MpPartition();
  return S ? S->UniqIdCount() : 0;
}

Integer ScrMapUniqueGOListByIndex(Integer AIndex)
{
  const TXSpacePartition* S = MpPartition();
  TXGameObject* O = S && AIndex >= 1 ? S->GetObjectByUniqId(AIndex) : nullptr;
  return O ? Integer(O->Handle()) : 0;
}

const std::vector<TXBindingEntry> MapFunctions{
#include "map_table.inc"
};

} // namespace

std::span<const TXBindingEntry> MapScriptFunctionTable() { return MapFunctions; }

void RegisterMapScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, MapFunctions);
}
