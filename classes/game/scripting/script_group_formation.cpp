// script_group_formation.cpp - the Group unit's settings routines: the formation, movement and
// bookkeeping settings that need more than one property read or written, and the member grid.
#include "game/materials/material_interface.h"
#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/players/stretch_brush.h"
#include "game/project/game_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "game/scripting/script_game_object.h"
#include "game/scripting/script_group.h"

// ---- formation, movement and bookkeeping settings

Integer ScrGetGroupCollisionPriorityByHandle(Integer AHandle)
{
  // A result of 0 is ambiguous: the group may really have priority 0, the handle may be foreign,
  // or the group may have no collision interface.
  const TXGroup* G = XGr(AHandle);
  return G && G->CollisionInterface() ? G->CollisionInterface()->Priority() : 0;
}

void ScrSetGroupCollisionPriorityByHandle(Integer AHandle, Integer AValue)
{
  const TXGroup* G = XGr(AHandle);
  if (G && G->CollisionInterface())
    G->CollisionInterface()->SetPriority(AValue);
}

// The priority comes first here and the handle second, the reverse of the other setters. Both are
// Integer, so swapped arguments would compile without complaint.
void ScrSetGroupPriorityByHandle(Integer APriority, Integer AHandle)
{
  if (TXGroup* G = XGr(AHandle))
    G->Priority = APriority;
}

void ScrGroupSetPickedByHandle(Integer AHandle, bool AValue)
{
  TXGroup* G = XGr(AHandle);
  // An unchanged flag ends the call here, so Pick and Unpick run only on a real change of state.
  if (!G || G->Picked() == AValue)
    return;
  G->SetPicked(AValue);
  // The group's own flag is already set by now in every project mode. Only the manager's list of
  // picked objects depends on a project in run mode with a game manager.
  const TXProject* Project = GetDMScript()->Project();
  if (!Project || Project->Mode() != pmRun || !Project->GameManager())
    return;
  if (TXPickedGameObjects* Picked = Project->GameManager()->PickedObjects()) {
    if (AValue)
      Picked->Pick(G);
    else
      Picked->Unpick(G);
  }
}

void ScrSetGroupFlagmanHandleByHandle(Integer AHandle, Integer AObject)
{
  if (TXGroup* G = XGr(AHandle))
    G->SetFlagman(XGo(AObject));
}

Integer ScrGetGroupFlagmanHandleByHandle(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  return G ? XObjectHandleOf(G->Flagman()) : 0;
}

namespace {

// The material library interface of the render tree's stretch brush; nil when there is none.
TXMaterialLibraryInterface* GrStretchMaterials()
{
  const TXProject* Project = GetDMScript()->Project();
  const TXRenderTree* Tree = Project ? Project->RenderTree() : nullptr;
  return Tree && Tree->StretchBrush() ? Tree->StretchBrush()->MaterialLibrary() : nullptr;
}

} // namespace

void ScrSetGroupStretchBrushMatName(Integer AHandle, const String& AName)
{
  TXGroup* G = XGr(AHandle);
  if (!G)
    return;
  const TXMaterialLibraryInterface* M = GrStretchMaterials();
  // The name is resolved once and only the index is kept, with -1 when there is no library. The
  // getter turns that index back into a name through whatever library is present when it is
  // called.
  G->StretchMatIndex = M ? M->IndexOfMaterial(AName) : -1;
}

String ScrGetGroupStretchBrushMatName(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  // M stays nil for a foreign handle, so the single test of M below also guards the use of G.
  const TXMaterialLibraryInterface* M = G ? GrStretchMaterials() : nullptr;
  return M ? M->GetMaterialName(G->StretchMatIndex) : String();
}

void ScrSetGroupStateTargetPositionByHandle(Integer AHandle, Single AX, Single AY, Single AZ)
{
  const TXGroup* G = XGr(AHandle);
  // All three values are checked together before the first write, so a refused point leaves the
  // previous target whole instead of half replaced.
  if (!G || !XGoFinite("SetGroupStateTargetPositionByHandle", {AX, AY, AZ}))
    return;
  TQVRCoordinates* P = G->StateTargetPosition();
  P->SetCoordinate(0, AX);
  P->SetCoordinate(1, AY);
  P->SetCoordinate(2, AZ);
}

// AGroup must not be nil. XGrAxis meets this by decoding the handle before it calls a vector
// getter of this shape.
TVector3f XGroupStateTargetPosition(TXGroup* AGroup) { return AGroup->StateTargetPosition()->GetAsAffineVector(); }

void ScrSetGroupSTOHandleByHandle(Integer AHandle, Integer ATarget)
{
  TXGroup* G = XGr(AHandle);
  if (!G)
    return;
  // The handle is tried as a group first, then as a game object. One that names neither, such as a
  // foreign handle, clears the current target instead of leaving it in place.
  if (TXGroup* Target = XGr(ATarget))
    G->SetStateTargetObject(Target);
  else if (TXGameObject* O = XGo(ATarget))
    G->SetStateTargetObject(O);
  else
    G->ClearStateTargetObject();
}

Integer ScrGetGroupSTOHandleByHandle(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  if (!G)
    return 0;
  if (const TXGroup* Target = G->StateTargetGroup())
    return XGroupHandleOf(Target);
  return XObjectHandleOf(G->StateTargetGameObject());
}

Integer ScrGetGroupSTOTypeByHandle(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  if (!G)
    return 0;
  // 1 stands for a group, 2 for a game object, and 0 for no target or a foreign handle. The group
  // is tested first, as in the handle getter, so type and handle agree.
  return G->StateTargetGroup() ? 1 : G->StateTargetGameObject() ? 2 : 0;
}

// ---- the member grid

void ScrSetMinMaxGridCols(Integer AHandle, Integer AMin, Integer AMax)
{
  if (TXGameObjectsGrid* Grid = XGroupGrid(AHandle)) {
    Grid->MinCols = AMin;
    Grid->MaxCols = AMax;
  }
}

void ScrGetMinMaxGridCols(Integer AHandle, TDSVar<Integer> AMin, TDSVar<Integer> AMax)
{
  // For a foreign handle the script's variables keep their old values, whereas the defrag getters
  // below write false.
  if (const TXGameObjectsGrid* Grid = XGroupGrid(AHandle)) {
    AMin.Set(Grid->MinCols);
    AMax.Set(Grid->MaxCols);
  }
}

// AMode is a bit position. For a mode of value 2 the mask is 4: switching it on turns bits 0001
// into 0101, switching it off turns 0101 back into 0001, and other modes are untouched. The
// arithmetic is done in int, hence the cast back to Byte.
template <TXGridDefragMode AMode>
void XSetDefragMode(Integer AHandle, bool AOn)
{
  if (TXGameObjectsGrid* Grid = XGroupGrid(AHandle))
    Grid->DefragModes.Bits = Byte(AOn ? Grid->DefragModes.Bits | (1 << AMode) : Grid->DefragModes.Bits & ~(1 << AMode));
}
// The header only declares the template and its body is here, so other sources can link only to
// the modes instantiated below. A further mode needs its own line.
template void XSetDefragMode<gdmHoleVertical>(Integer, bool);
template void XSetDefragMode<gdmBalanceVertical>(Integer, bool);
template void XSetDefragMode<gdmHoleHorizontal>(Integer, bool);
template void XSetDefragMode<gdmBalanceHorizontal>(Integer, bool);

namespace {

// Horizontal comes before vertical in both the modes and the outputs. Each pair shares one type,
// so the compiler would not catch a swap.
void GrDefragPair(Integer AHandle, TXGridDefragMode AHorizontal, TXGridDefragMode AVertical, TDSVar<bool> AH,
                TDSVar<bool> AV)
{
  const TXGameObjectsGrid* Grid = XGroupGrid(AHandle);
  AH.Set(Grid && Grid->DefragModes.Has(AHorizontal));
  AV.Set(Grid && Grid->DefragModes.Has(AVertical));
}

} // namespace

void ScrGetGroupDefragHoleModes(Integer AHandle, TDSVar<bool> AH, TDSVar<bool> AV)
{
  GrDefragPair(AHandle, gdmHoleHorizontal, gdmHoleVertical, AH, AV);
}

void ScrGetGroupDefragBalanceModes(Integer AHandle, TDSVar<bool> AH, TDSVar<bool> AV)
{
  GrDefragPair(AHandle, gdmBalanceHorizontal, gdmBalanceVertical, AH, AV);
}

Integer ScrGroupGameObjectsGridGetCountNullCellsHandle(Integer AHandle)
{
  const TXGroup* G = XGr(AHandle);
  // This is a difference of two counts, not a scan of cells: 20 members with 17 counted by the
  // grid give 3.
  return G ? G->GetCountGameObjects() - G->GameObjectsGrid()->BuildedGameObjectsCount() : 0;
}

Integer ScrGetGroupGameObjectHandleByGridColRow(Integer AHandle, Integer ACol, Integer ARow)
{
  const TXGameObjectsGrid* Grid = XGroupGrid(AHandle);
  // Scripts give column then row, while the grid takes row then column: column 2, row 0 becomes
  // GetCell(0, 2).
  return Grid ? XObjectHandleOf(Grid->GetCell(ARow, ACol)) : 0;
}

Integer ScrGetGroupGameObjectHandleByGridColRowNearest(Integer AHandle, Integer ACol, Integer ARow, bool AColNearest,
                                                        bool ARowNearest)
{
  // The grid searches along the row when asked for the nearest column, along the column for the row.
  const TXGameObjectsGrid* Grid = XGroupGrid(AHandle);
  // Only the coordinates change places; the two flags stay in column, row order.
  return Grid ? XObjectHandleOf(Grid->GetCellNearest(ARow, ACol, AColNearest, ARowNearest)) : 0;
}

bool ScrGetGroupGameObjectsGridIsGameObjectInRowByHandle(Integer AHandle, Integer AObject, Integer AIndex)
{
  const TXGameObjectsGrid* Grid = XGroupGrid(AHandle);
  TXGameObject* O = XGo(AObject);
  return Grid && O && Grid->IsGameObjectInRow(O, AIndex);
}

bool ScrGetGroupGameObjectsGridIsGameObjectInColByHandle(Integer AHandle, Integer AObject, Integer AIndex)
{
  const TXGameObjectsGrid* Grid = XGroupGrid(AHandle);
  TXGameObject* O = XGo(AObject);
  return Grid && O && Grid->IsGameObjectInCol(O, AIndex);
}

bool ScrGroupGameObjectsGridGetGameObjectHandlePosition(Integer AObject, TDSVar<Integer> ACol, TDSVar<Integer> ARow)
{
  TXGameObject* O = XGo(AObject);
  const TXGroup* G = O ? O->Group() : nullptr;
  // The group is found through the object, so no group handle is needed. An unknown object or one
  // without a group yields a default cell, and both outputs are written even then.
  const TXGridCell Cell = G ? G->GameObjectsGrid()->GetGameObjectPosition(O) : TXGridCell{};
  ACol.Set(Cell.Col);
  ARow.Set(Cell.Row);
  // Indices count from 0, so column 0, row 0 is a valid place and a negative value in either means
  // none. Scripts should test this result before using the outputs.
  return Cell.Col >= 0 && Cell.Row >= 0;
}
