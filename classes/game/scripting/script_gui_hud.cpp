// script_gui_hud.cpp - the Gui unit's HUD markers (a collection or one of its items by GUI handle,
// their targets by group, player or game-object handle) and the render tree's group data viewer,
// which scripts reach without a handle: its group items, fixed items, group zones, the players'
// selection viewers, the zone borders and the player and free zones. Markers and viewer items hold
// their targets by registry handle, so a group that is gone is nothing to them.
#include "game/materials/material_interface.h"
#include "game/players/group.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "game/scripting/script_gui.h"

namespace {

// Handles are resolved through the script object on every call and no pointer is kept between
// calls. Most callers below drop the operation when the result is null, so a stale handle from a
// script ends quietly.
TXGroup* HudGroup(Integer AHandle) { return GetDMScript()->GroupFromHandle(AHandle); }
TXPlayer* HudPlayer(Integer AHandle) { return GetDMScript()->CastPlayer(AHandle); }

}  // namespace

// Walks from the script's project to its render tree and on to the viewer, giving null when there
// is no project or no tree. Nothing is cached, so each script call works on the viewer of the
// project current at that moment.
TXGroupDataViewer* XGuiDataViewer()
{
  const TXProject* P = GetDMScript()->Project();
  return P && P->RenderTree() ? P->RenderTree()->GroupDataViewer() : nullptr;
}

// Null either because the viewer cannot be reached or because it has no current selection viewer;
// callers need only the one test.
TXGroupSelectionViewer* XGuiSelectionViewer()
{
  const TXGroupDataViewer* V = XGuiDataViewer();
  return V ? V->CurrentSelectionViewer() : nullptr;
}

TXGroupZonesCollection* XGuiGroupZones()
{
  TXGroupDataViewer* V = XGuiDataViewer();
  return V ? V->GroupZonesCollection() : nullptr;
}

TXPlayerZonesCollection* XGuiPlayerZones()
{
  TXGroupDataViewer* V = XGuiDataViewer();
  return V ? V->PlayerZonesCollection() : nullptr;
}

// ---- HUD markers

TXGroupHUDSettings* XGuiHudSettings(Integer AHandle)
{
  // A dynamic_cast of null gives null, so an unknown handle falls through both casts and needs no
  // test of its own. The returned pointer points into the element itself, so it must not be kept
  // beyond the element's life.
  TQVRBaseGui* E = XGuiElement(AHandle);
  if (auto* C = dynamic_cast<TXGroupHUDCollection*>(E))
    return &C->Settings;
  auto* Item = dynamic_cast<TXGroupHUDItem*>(E);
  return Item ? &Item->Settings : nullptr;
}

// One entry point serves both kinds of handle: a collection resets through its own Reset, a single
// item through its own, and an element of another class is left untouched.
void ScrSetGUIGroupHUDReset(Integer AIndex)
{
  TQVRBaseGui* E = XGuiElement(AIndex);
  if (auto* C = dynamic_cast<TXGroupHUDCollection*>(E))
    C->Reset();
  else if (auto* Item = dynamic_cast<TXGroupHUDItem*>(E))
    Item->Reset();
}

Integer ScrGetGUIGroupHUDCollectionItemByGroup(Integer AIndex, Integer AGroup)
{
  const TXGroupHUDCollection* C = XGuiHudCollection(AIndex);
  // The group is looked up only once the collection is found, so a non-null G also proves C
  // non-null. That is why the next line uses C without testing it; keep this order if the lookup
  // changes. The functions below rely on the same chain.
  const TXGroup* G = C ? HudGroup(AGroup) : nullptr;
  return G ? XGuiHandleOf(C->FindByGroup(G)) : 0;
}

Integer ScrGUIGroupHUDCollectionAddGroup(Integer AIndex, Integer AGroup)
{
  TXGroupHUDCollection* C = XGuiHudCollection(AIndex);
  TXGroup* G = C ? HudGroup(AGroup) : nullptr;
  return G ? XGuiHandleOf(C->AddGroup(G)) : 0;
}

void ScrGUIGroupHUDCollectionDeleteGroup(Integer AIndex, Integer AGroup)
{
  TXGroupHUDCollection* C = XGuiHudCollection(AIndex);
  if (const TXGroup* G = C ? HudGroup(AGroup) : nullptr)
    C->DeleteGroup(G);
}

void ScrGUIGroupHUDCollectionDeletePlayer(Integer AIndex, Integer APlayer)
{
  TXGroupHUDCollection* C = XGuiHudCollection(AIndex);
  if (const TXPlayer* P = C ? HudPlayer(APlayer) : nullptr)
    C->DeletePlayer(P);
}

Integer ScrGetGUIGroupHUDCollectionItemByGameObject(Integer AIndex, Integer AGameObject)
{
  const TXGroupHUDCollection* C = XGuiHudCollection(AIndex);
  const TXGameObject* O = C ? GetDMScript()->CastGameObject(AGameObject) : nullptr;
  return O ? XGuiHandleOf(C->FindByGameObject(O)) : 0;
}

Integer ScrGUIGroupHUDCollectionAddGameObject(Integer AIndex, Integer AGameObject)
{
  TXGroupHUDCollection* C = XGuiHudCollection(AIndex);
  // The object handle goes through CastGameObject, so a handle that yields no game object adds
  // nothing and the script gets 0.
  TXGameObject* O = C ? GetDMScript()->CastGameObject(AGameObject) : nullptr;
  return O ? XGuiHandleOf(C->AddGameObject(O)) : 0;
}

void ScrGUIGroupHUDCollectionDeleteGameObject(Integer AIndex, Integer AGameObject)
{
  TXGroupHUDCollection* C = XGuiHudCollection(AIndex);
  if (const TXGameObject* O = C ? GetDMScript()->CastGameObject(AGameObject) : nullptr)
    C->DeleteGameObject(O);
}

// ---- the data viewer's settings and item collections

void ScrGUISetGroupDataViewerMatName(const String& AMatName)
{
  // The viewer stores an index, not the name: the name is resolved once, here, against the
  // viewer's own library. Without a library the index becomes -1.
  if (TXGroupDataViewer* V = XGuiDataViewer())
    V->CurrentLibMaterialIndex = V->MaterialLibrary() ? V->MaterialLibrary()->IndexOfMaterial(AMatName) : -1;
}

// AddGroup makes the item first and SetGroup then ties it to the group. Resolving the handle
// before either step means a dead handle leaves no item without a group behind. No test for a
// group already listed is made here; XGuiViewerHas answers that question.
void XGuiViewerAddTo(TXGroupDataViewerCollection* AItems, Integer AGroup)
{
  if (TXGroup* G = AItems ? HudGroup(AGroup) : nullptr)
    AItems->AddGroup()->SetGroup(G);
}

bool XGuiViewerHas(TXGroupDataViewerCollection* AItems, Integer AGroup)
{
  TXGroup* G = AItems ? HudGroup(AGroup) : nullptr;
  // IndexOfGroup gives a position, so 0 is a hit and the comparison has to be >= 0.
  return G && AItems->IndexOfGroup(G) >= 0;
}

void XGuiViewerDeleteFrom(TXGroupDataViewerCollection* AItems, Integer AGroup)
{
  if (TXGroup* G = AItems ? HudGroup(AGroup) : nullptr)
    AItems->DeleteGroup(G);
}

void ScrGUIAddGroupDataViewerZone(Integer AGroup)
{
  TXGroupZonesCollection* Z = XGuiGroupZones();
  if (TXGroup* G = Z ? HudGroup(AGroup) : nullptr)
    Z->AddZone(G);
}

void ScrGUIDeleteGroupDataViewerZone(Integer AGroup)
{
  TXGroupZonesCollection* Z = XGuiGroupZones();
  if (TXGroup* G = Z ? HudGroup(AGroup) : nullptr)
    Z->DeleteZone(G);
}

bool ScrGUIGetGroupDataViewerZoneExist(Integer AGroup)
{
  TXGroupZonesCollection* Z = XGuiGroupZones();
  TXGroup* G = Z ? HudGroup(AGroup) : nullptr;
  return G && Z->IndexOfZone(G);
}

// Empties the group zones only; player and free zones live in a separate collection and stay.
void ScrGUIClearGroupDataViewerZones()
{
  if (TXGroupZonesCollection* Z = XGuiGroupZones())
    Z->Clear();
}

// ---- selection viewers

void ScrGUISetCurrentGroupDataViewerSelectionByPlayerHandle(Integer APlayer)
{
  // The player is not tested here, unlike in the zone functions: a handle without a player passes
  // null on to the viewer.
  if (TXGroupDataViewer* V = XGuiDataViewer())
    V->SetCurrentSelectionByPlayer(HudPlayer(APlayer));
}

// The answer concerns only the selection viewer that is current now, so it can change for the same
// group after another player's selection is made current.
bool ScrGUIGetGroupDataViewerCurrentSelectionExist(Integer AGroup)
{
  const TXGroupSelectionViewer* S = XGuiSelectionViewer();
  TXGroup* G = S ? HudGroup(AGroup) : nullptr;
  return G && S->IndexOfGroup(G) >= 0;
}

// ---- player zones and free zones

namespace {

void HudZoneColors(TXPlayerZoneItem& AZone, Single AInR, Single AInG, Single AInB, Single AInA, Single AOutR,
                   Single AOutG, Single AOutB, Single AOutA)
{
  AZone.ColorInside = TVector4f{AInR, AInG, AInB, AInA};
  AZone.ColorOutside = TVector4f{AOutR, AOutG, AOutB, AOutA};
}

// AIndex is a position in the collection that holds player zones and free zones alike, as handed
// out by the functions that add free zones.
TXPlayerZoneItem* HudZone(Integer AIndex)
{
  TXPlayerZonesCollection* Z = XGuiPlayerZones();
  return Z ? Z->GetZone(AIndex) : nullptr;
}

// A new free zone and its index; nil and -1 without a data viewer.
TXPlayerZoneItem* HudAddZone(Integer& AIndex)
{
  TXPlayerZonesCollection* Z = XGuiPlayerZones();
  TXPlayerZoneItem* Zone = Z ? Z->AddZone() : nullptr;
  // AIndex is written on both paths, which lets callers pass an uninitialised variable and return
  // it whatever happened.
  AIndex = Zone ? Z->IndexOf(Zone) : -1;
  return Zone;
}

}  // namespace

void ScrGUIAddPlayerDataViewerZone(Integer APlayer)
{
  TXPlayerZonesCollection* Z = XGuiPlayerZones();
  if (TXPlayer* P = Z ? HudPlayer(APlayer) : nullptr)
    Z->AddPlayerZone(P);
}

void ScrGUIAddPlayerWithColorDataViewerZone(Integer APlayer, Single AInR, Single AInG, Single AInB, Single AInA, Single AOutR,
                                            Single AOutG, Single AOutB, Single AOutA)
{
  TXPlayerZonesCollection* Z = XGuiPlayerZones();
  if (TXPlayer* P = Z ? HudPlayer(APlayer) : nullptr)
    HudZoneColors(*Z->AddPlayerZone(P), AInR, AInG, AInB, AInA, AOutR, AOutG, AOutB, AOutA);
}

void ScrGUIDeletePlayerDataViewerZone(Integer APlayer)
{
  TXPlayerZonesCollection* Z = XGuiPlayerZones();
  TXPlayer* P = Z ? HudPlayer(APlayer) : nullptr;
  // Here IndexOfZone returns the zone item, not a number, while Delete wants a position; hence the
  // second lookup through IndexOf.
  if (const TXPlayerZoneItem* Zone = P ? Z->IndexOfZone(P) : nullptr)
    Z->Delete(Z->IndexOf(Zone));
}

bool ScrGUIGetPlayerDataViewerZoneExist(Integer APlayer)
{
  TXPlayerZonesCollection* Z = XGuiPlayerZones();
  TXPlayer* P = Z ? HudPlayer(APlayer) : nullptr;
  // The result is a pointer tested for null, so a player's zone at position 0 still counts as
  // present.
  return P && Z->IndexOfZone(P);
}

Integer ScrGUIAddDataViewerZone()
{
  Integer Index;
  HudAddZone(Index);
  return Index;
}

Integer ScrGUIAddDataViewerZoneColor(Single AInR, Single AInG, Single AInB, Single AInA, Single AOutR, Single AOutG,
                                     Single AOutB, Single AOutA)
{
  Integer Index;
  if (TXPlayerZoneItem* Zone = HudAddZone(Index))
    HudZoneColors(*Zone, AInR, AInG, AInB, AInA, AOutR, AOutG, AOutB, AOutA);
  return Index;
}

void ScrGUISetDataViewerZoneColor(Integer AIndex, Single AInR, Single AInG, Single AInB, Single AInA, Single AOutR,
                                  Single AOutG, Single AOutB, Single AOutA)
{
  if (TXPlayerZoneItem* Zone = HudZone(AIndex))
    HudZoneColors(*Zone, AInR, AInG, AInB, AInA, AOutR, AOutG, AOutB, AOutA);
}

Integer ScrGUIAddDataViewerZoneColorExt(Single ASizeScale, Single AInR, Single AInG, Single AInB, Single AInA, Single AOutR,
                                        Single AOutG, Single AOutB, Single AOutA)
{
  Integer Index;
  if (TXPlayerZoneItem* Zone = HudAddZone(Index)) {
    // Only the Ext variants write the scale; the plain colour functions leave it as it was.
    Zone->SizeScale = ASizeScale;
    HudZoneColors(*Zone, AInR, AInG, AInB, AInA, AOutR, AOutG, AOutB, AOutA);
  }
  return Index;
}

void ScrGUISetDataViewerZoneColorExt(Integer AIndex, Single ASizeScale, Single AInR, Single AInG, Single AInB, Single AInA,
                                     Single AOutR, Single AOutG, Single AOutB, Single AOutA)
{
  if (TXPlayerZoneItem* Zone = HudZone(AIndex)) {
    Zone->SizeScale = ASizeScale;
    HudZoneColors(*Zone, AInR, AInG, AInB, AInA, AOutR, AOutG, AOutB, AOutA);
  }
}

void ScrGUIDataViewerZonePointListClear(Integer AIndex)
{
  // Drops the points but keeps the zone, its index, colours and scale, so a script can rebuild an
  // outline by clearing and then adding points again.
  if (TXPlayerZoneItem* Zone = HudZone(AIndex))
    Zone->PointList.clear();
}

void ScrGUIDataViewerZonePointListAdd(Integer AIndex, Single AX, Single AY, Single AZ)
{
  // Points are kept in the order of the calls, and a repeated point is stored again.
  if (TXPlayerZoneItem* Zone = HudZone(AIndex))
    Zone->PointList.push_back(TVector3f{AX, AY, AZ});
}

void ScrGUISetupDataViewerZone(bool ARayCastEnabled, Single ASize, Single AOffset, Single AStep)
{
  // These values belong to the whole collection, not to one zone. Without a viewer they are
  // dropped rather than remembered, so a script has to call this once the viewer exists.
  if (TXPlayerZonesCollection* Z = XGuiPlayerZones()) {
    Z->ZoneRayCastEnabled = ARayCastEnabled;
    Z->ZoneSize = ASize;
    Z->ZoneOffset = AOffset;
    Z->ZoneStep = AStep;
  }
}
