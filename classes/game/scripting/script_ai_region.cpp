// script_ai_region.cpp - the Project unit's AI region functions: the manager and the region whose
// event runs now, regions by name, by index and by handle, what their last scan found, the regions
// as files and property trees, and the evade-portal scan that places regions near the corners of
// the map's largest open area.
//
// Names of regions, players, base names and group names are compared in any case. Without a project
// every function gives its failure value. A region deleted while an event or a step of the manager
// runs is taken out of the collection at once and freed when the outermost one ends, so the current
// region of an event stays readable to the end of the event. Files are written only into the save
// folder (in the editor also the program folder).
#include "game/scripting/script_ai_region.h"

#include <cmath>

#include "game/objects/game_object.h"
#include "game/objects/world.h"
#include "game/players/ai_regions.h"
#include "game/players/group.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/evade_portal_scan.h"
#include "game/scripting/script_storage.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "script/sandbox/sandbox.h"

namespace {

TXAIRegionManager* ArManager() { return GetDMScript()->GetAIRegionManager(); }

TXAIRegions* ArRegions()
{
  const TXAIRegionManager* M = ArManager();
  return M ? M->AIRegions() : nullptr;
}

TXAIRegion* ArByName(const String& AName)
{
  const TXAIRegions* R = ArRegions();
  return R ? R->FindAIRegionByName(AName) : nullptr;
}

TXAIRegion* ArByHandle(Integer AHandle) { return GetDMScript()->CastAIRegion(AHandle); }
Integer ArHandle(TXAIRegion* ARegion) { return ARegion ? Integer(ARegion->Handle()) : 0; }

TXAIRegion* ArCurrent()
{
  const TXAIRegionManager* M = ArManager();
  return M ? M->CurrentAIRegion() : nullptr;
}

void ArWriteExtents(const TXAIRegion* ARegion, TDSVar<Single>& AMinX, TDSVar<Single>& AMinY, TDSVar<Single>& AMaxX,
                    TDSVar<Single>& AMaxY)
{
  AMinX.Set(ARegion ? ARegion->MinX() : 0);
  AMinY.Set(ARegion ? ARegion->MinY() : 0);
  AMaxX.Set(ARegion ? ARegion->MaxX() : 0);
  AMaxY.Set(ARegion ? ARegion->MaxY() : 0);
}

// A file operation of the manager on a confined name.
template <typename F>
void ArFile(const char* AOperation, const String& AFileName, bool AWrite, F AOperate)
{
  XScriptFileOperation(AOperation, AFileName, AWrite, ArManager(), AOperate);
}

// ---- the evade-portal scan

// A region of the notify state with a corner closer than 10 units to the point (ground plane).
bool ArPortalBlocked(const TXAIRegions& ARegions, const String& ANotifyState, Single AX, Single AZ)
{
  for (Integer I = 0; I < ARegions.Count(); ++I) {
    const TXAIRegion* R = ARegions.GetAIRegion(I);
    if (!SameText(R->NotifyState, ANotifyState))
      continue;
    for (const Single X : {R->MinX(), R->MaxX()})
      for (const Single Z : {R->MinY(), R->MaxY()})
        if (std::hypot(X - AX, Z - AZ) < 10)
          return true;
  }
  return false;
}

} // namespace

// ---- the manager and the current region

bool ScrGetAIRegionManagerEnabled()
{
  const TXAIRegionManager* M = ArManager();
  return M && M->Enabled;
}

void ScrSetAIRegionManager(bool AEnabled)
{
  if (TXAIRegionManager* M = ArManager())
    M->Enabled = AEnabled;
}

String ScrGetCurrentAIRegionName()
{
  const TXAIRegion* R = ArCurrent();
  return R ? R->Name : String();
}

bool ScrGetCurrentAIRegionIncludeEvent() { return ArCurrent() && ArManager()->CurrentIncludeEv(); }
Integer ScrGetCurrentAIRegionHandle() { return ArHandle(ArCurrent()); }

Integer ScrCountOfAIRegions()
{
  const TXAIRegions* R = ArRegions();
  return R ? R->Count() : 0;
}

// ---- by name

bool ScrGetAIRegionEnabled(const String& AName)
{
  const TXAIRegion* R = ArByName(AName);
  return R && R->Enabled;
}

void ScrSetAIRegionEnabled(const String& AName, bool AEnabled)
{
  if (TXAIRegion* R = ArByName(AName))
    R->Enabled = AEnabled;
}

Integer ScrGetAIRegionCountOfGameObjects(const String& AName)
{
  const TXAIRegion* R = ArByName(AName);
  return R ? R->GetGameObjectCount() : 0;
}

String ScrGetAIRegionPlayerNameByIndex(const String& AName, Integer AIndex)
{
  const TXAIRegion* R = ArByName(AName);
  const TXGameObject* O = R ? R->GetGameObject(AIndex) : nullptr;
  return O ? O->GetPlayerName() : String();
}

String ScrGetAIRegionCustomNameByIndex(const String& AName, Integer AIndex)
{
  const TXAIRegion* R = ArByName(AName);
  const TXGameObject* O = R ? R->GetGameObject(AIndex) : nullptr;
  return O ? O->GetCustomName() : String();
}

Integer ScrAIRegionDoScanObjects(const String& AName)
{
  TXAIRegion* R = ArByName(AName);
  if (!R)
    return 0;
  R->ScanObjects();
  return R->GetGameObjectCount();
}

void ScrAIRegionDoClearObjects(const String& AName)
{
  if (TXAIRegion* R = ArByName(AName))
    R->ClearObjects();
}

Integer ScrGetAIRegionCountOfGroups(const String& AName)
{
  const TXAIRegion* R = ArByName(AName);
  return R ? R->GetGroupCount() : 0;
}

String ScrGetAIRegionPlayerNameByGroupIndex(const String& AName, Integer AIndex)
{
  const TXAIRegion* R = ArByName(AName);
  const TXGroup* G = R ? R->GetGroup(AIndex) : nullptr;
  return G ? G->GetPlayerName() : String();
}

String ScrGetAIRegionGroupNameByGroupIndex(const String& AName, Integer AIndex)
{
  const TXAIRegion* R = ArByName(AName);
  const TXGroup* G = R ? R->GetGroup(AIndex) : nullptr;
  return G ? G->Name : String();
}

Integer ScrGetAIRegionGRHandleByGroupIndex(const String& AName, Integer AIndex)
{
  const TXAIRegion* R = ArByName(AName);
  return R ? XGroupScriptHandle(R->GetGroup(AIndex)) : 0;
}

bool ScrGetAIRegionObjectExists(const String& AName, const String& APlayer)
{
  const TXAIRegion* R = ArByName(AName);
  return R && R->ObjectExists(APlayer);
}

bool ScrGetAIRegionObjectExists2(const String& AName, const String& APlayer, const String& ABaseName)
{
  const TXAIRegion* R = ArByName(AName);
  return R && R->ObjectExists2(APlayer, ABaseName);
}

Integer ScrGetAIRegionObjectIndex(const String& AName, const String& APlayer, const String& ABaseName)
{
  const TXAIRegion* R = ArByName(AName);
  return R ? R->IndexOfObject(APlayer, ABaseName) : -1;
}

bool ScrGetAIRegionGroupExists(const String& AName, const String& APlayer)
{
  const TXAIRegion* R = ArByName(AName);
  return R && R->GroupExists(APlayer);
}

bool ScrGetAIRegionGroupExists2(const String& AName, const String& APlayer, const String& AGroup)
{
  const TXAIRegion* R = ArByName(AName);
  return R && R->GroupExists2(APlayer, AGroup);
}

Integer ScrGetAIRegionGroupIndex(const String& AName, const String& APlayer, const String& AGroup)
{
  const TXAIRegion* R = ArByName(AName);
  return R ? R->IndexOfGroup(APlayer, AGroup) : -1;
}

String ScrGetAIRegionNotifyStateName(const String& AName)
{
  const TXAIRegion* R = ArByName(AName);
  return R ? R->NotifyState : String();
}

void ScrGetAIRegionExtends(const String& AName, TDSVar<Single> AMinX, TDSVar<Single> AMinY, TDSVar<Single> AMaxX,
                           TDSVar<Single> AMaxY)
{
  ArWriteExtents(ArByName(AName), AMinX, AMinY, AMaxX, AMaxY);
}

// ---- by index and by handle

String ScrGetAIRegionNameByIndex(Integer AIndex)
{
  const TXAIRegions* R = ArRegions();
  const TXAIRegion* A = R ? R->GetAIRegion(AIndex) : nullptr;
  return A ? A->Name : String();
}

Integer ScrGetAIRegionHandleByIndex(Integer AIndex)
{
  const TXAIRegions* R = ArRegions();
  return R ? ArHandle(R->GetAIRegion(AIndex)) : 0;
}

Integer ScrGetAIRegionHandleByName(const String& AName) { return ArHandle(ArByName(AName)); }

// A region deleted during an event is out of the collection already: -1.
Integer ScrGetAIRegionIndexByHandle(Integer AHandle)
{
  const TXAIRegion* R = ArByHandle(AHandle);
  return R ? R->Index() : -1;
}

Integer ScrCreateAIRegion(const String& AName)
{
  TXAIRegions* R = ArRegions();
  if (!R)
    return 0;
  TXAIRegion* A = R->AddAIRegion();
  A->Name = AName;
  return ArHandle(A);
}

void ScrSetAIRegionNameByHandle(Integer AHandle, const String& AName)
{
  if (TXAIRegion* R = ArByHandle(AHandle))
    R->Name = AName;
}

String ScrGetAIRegionNameByHandle(Integer AHandle)
{
  const TXAIRegion* R = ArByHandle(AHandle);
  return R ? R->Name : String();
}

bool ScrGetAIRegionEnabledByHandle(Integer AHandle)
{
  const TXAIRegion* R = ArByHandle(AHandle);
  return R && R->Enabled;
}

void ScrSetAIRegionEnabledByHandle(Integer AHandle, bool AEnabled)
{
  if (TXAIRegion* R = ArByHandle(AHandle))
    R->Enabled = AEnabled;
}

Integer ScrGetAIRegionCountOfGroupsByHandle(Integer AHandle)
{
  const TXAIRegion* R = ArByHandle(AHandle);
  return R ? R->GetGroupCount() : 0;
}

Integer ScrGetAIRegionGRHandleByGroupIndexByHandle(Integer AHandle, Integer AIndex)
{
  const TXAIRegion* R = ArByHandle(AHandle);
  return R ? XGroupScriptHandle(R->GetGroup(AIndex)) : 0;
}

String ScrGetAIRegionNotifyStateNameByHandle(Integer AHandle)
{
  const TXAIRegion* R = ArByHandle(AHandle);
  return R ? R->NotifyState : String();
}

void ScrSetAIRegionNotifyStateNameByHandle(Integer AHandle, const String& AState)
{
  if (TXAIRegion* R = ArByHandle(AHandle))
    R->NotifyState = AState;
}

void ScrGetAIRegionExtendsByHandle(Integer AHandle, TDSVar<Single> AMinX, TDSVar<Single> AMinY, TDSVar<Single> AMaxX,
                                   TDSVar<Single> AMaxY)
{
  ArWriteExtents(ArByHandle(AHandle), AMinX, AMinY, AMaxX, AMaxY);
}

// Each bound through its setter, which moves the region's sectors.
void ScrSetAIRegionExtendsByHandle(Integer AHandle, Single AMinX, Single AMinY, Single AMaxX, Single AMaxY)
{
  TXAIRegion* R = ArByHandle(AHandle);
  if (!R)
    return;
  R->SetMinX(AMinX);
  R->SetMinY(AMinY);
  R->SetMaxX(AMaxX);
  R->SetMaxY(AMaxY);
}

void ScrDeleteAIRegionByHandle(Integer AHandle)
{
  TXAIRegion* R = ArByHandle(AHandle);
  if (R && R->AIRegions())
    R->AIRegions()->DeleteAIRegion(R);
}

// The one function of the regions that ends the script: an index outside the collection raises the
// collection's index error.
void ScrDeleteAIRegionByIndex(Integer AIndex)
{
  TXAIRegions* R = ArRegions();
  if (!R)
    return;
  if (AIndex < 0 || AIndex >= R->Count())
    throw EDSScriptError(Format("List index out of bounds (%d)", AIndex));
  R->DeleteAIRegion(R->GetAIRegion(AIndex));
}

// ---- the whole collection

void ScrAIRegionSaveToTextFile(const String& AFileName)
{
  ArFile("AIRegionSaveToTextFile", AFileName, true, [&](TXAIRegionManager& M) { M.SaveToFile(AFileName); });
}

void ScrAIRegionLoadFromTextFile(const String& AFileName)
{
  ArFile("AIRegionLoadFromTextFile", AFileName, false, [&](TXAIRegionManager& M) { M.LoadFromFile(AFileName); });
}

void ScrAIRegionFromParserStruct(Integer AHandle)
{
  TXAIRegionManager* M = ArManager();
  if (const TQVRParserStruct* Node = XParserNodeOf(AHandle); M && Node)
    M->LoadFromParserStruct(Node);
}

void ScrAIRegionToParserStruct(Integer AHandle)
{
  const TXAIRegionManager* M = ArManager();
  if (TQVRParserStruct* Node = XParserNodeOf(AHandle); M && Node)
    M->SaveToParserStruct(Node);
}

// ---- the evade-portal scan

Integer ScrAutoScanAIRegionEvadePortal(const String& ANotifyState)
{
  const TXProject* P = GetDMScript()->Project();
  TXAIRegions* Regions = ArRegions();
  const TXWorld* W = P && P->Map() ? P->Map()->World() : nullptr;
  if (ANotifyState.empty() || !Regions || !W)
    return 0;
  const std::array<TXEvadeCell, 4> Cells = XEvadePortalScan(*W);
  Integer Made = 0;
  for (Integer K = 0; K < 4; ++K) {
    if (!Cells[K].Found)
      continue;
    const TVector3f Centre = W->CellToWorld(2 * Cells[K].Row, 2 * Cells[K].Column);
    if (ArPortalBlocked(*Regions, ANotifyState, Centre.X, Centre.Z))
      continue;
    TXAIRegion* R = Regions->AddAIRegion();
    R->Name = String("@EvadePortal.") + EvadeCornerNames[K];
    R->NotifyState = ANotifyState;
    R->SetBounds(Centre.X - 6, Centre.Z - 6, Centre.X + 6, Centre.Z + 6);
    R->SetScanObjects(false);
    R->ScanMode = airsmGroups;
    R->Enabled = true;
    ++Made;
  }
  return Made;
}
