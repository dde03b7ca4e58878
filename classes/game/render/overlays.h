// overlays.h - what the render tree draws over the world of groups, zones and AI regions: the group
// data viewer (highlight quads under the members of chosen groups, which may blink or fade, each
// player's selection display by distance, bands round the union of circles about groups, and bands
// along polylines of players' zones) and the AI region viewer (every enabled region as a translucent
// quad over the terrain).
//
// The render tree owns both viewers; a viewer owns its items, zones and selection viewers. Items,
// zones and selections name their groups and players by registry handle, so a group freed under
// them draws nothing. The material library interface, the regions and the terrain are not owned.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/base_scene_object.h"

class TXAIRegions;
class TXGroup;
class TXMaterialLibraryInterface;
class TXPlayer;
class TXGroupDataViewer;

// The ground height z under the point (x, y), y being the world Z.
using TRayCastFunction = std::function<void(Single AX, Single AY, Single& AZ)>;

// Whether an item is drawn at its Time, and with which alpha.
struct TXOverlayState
{
  bool On = false;
  Single Alpha = 1;
};

class TXGroupDataViewerItem
{
public:
  TXGroup* Group() const;                      // nil when none or freed
  void SetGroup(TXGroup* AGroup);
  Cardinal GroupHandle() const { return FGroup; }
  // The twelve settings.
  void Assign(const TXGroupDataViewerItem& ASource);
  // Blinking: on for the first half of each period while Time x BlinkingFreq < BlinkingCount; fading:
  // alpha 1 - 2p then 2p - 1 over each period p while Time x FadeFreq < FadeCount.
  TXOverlayState State() const;
  // Blinked or Fade, and still within its count (not above it).
  bool StillAnimating() const;

  Integer LibMaterialIndex = -1;
  bool Blinked = false;
  Integer BlinkingCount = 3;
  Single BlinkingFreq = 1;
  bool BlinkingHold = false;
  bool Fade = false;
  Integer FadeCount = 3;
  Single FadeFreq = 1;
  bool FadeHold = false;
  Single Time = 0;
  Single Size = 1;                             // 0 or less: each member's own size

private:
  Cardinal FGroup = 0;                         // the group's registry handle
};

class TXGroupDataViewerCollection
{
public:
  explicit TXGroupDataViewerCollection(TXGroupDataViewer* AViewer) : FViewer(AViewer) {}
  // A new item with the viewer's current settings; the caller sets its group.
  TXGroupDataViewerItem* AddGroup();
  void DeleteGroup(TXGroup* AGroup);
  TXGroupDataViewerItem* GetItem(Integer AIndex) const;   // nil out of range
  TXGroupDataViewerItem* FindGroup(TXGroup* AGroup) const;
  Integer IndexOfGroup(TXGroup* AGroup) const;             // -1 when none
  Integer Count() const { return Integer(FItems.size()); }
  void Delete(Integer AIndex);
  void Clear() { FItems.clear(); }
  // Drops the items whose group is gone.
  void DropGone();

private:
  TXGroupDataViewer* FViewer;                  // not owned
  std::vector<std::unique_ptr<TXGroupDataViewerItem>> FItems;
};

struct TXGroupZoneItem
{
  Integer LibMaterialIndex = -1;
  Single Radius = 0;
  Cardinal Group = 0;                          // registry handle
};

class TXGroupZonesCollection
{
public:
  explicit TXGroupZonesCollection(TXGroupDataViewer* AViewer) : FViewer(AViewer) {}
  // The group's zone (or a new one) with the viewer's current material and size as radius.
  TXGroupZoneItem* AddZone(TXGroup* AGroup);
  TXGroupZoneItem* IndexOfZone(TXGroup* AGroup);           // from the last; nil when none
  void DeleteZone(TXGroup* AGroup);
  Integer Count() const { return Integer(FItems.size()); }
  TXGroupZoneItem* GetItem(Integer AIndex) { return AIndex >= 0 && AIndex < Count() ? &FItems[size_t(AIndex)] : nullptr; }
  void Clear() { FItems.clear(); }
  // Drops the zones whose group is gone.
  void DropGone();
  // The outline of the union of the zones' circles as arcs: (x, z, radius) and (start, end, 0).
  std::vector<TVector3f> OutlineArcs() const;

  bool BorderRayCastEnabled = true;
  TVector4f BorderColorInside{1, 0, 0, 0}, BorderColorOutside{1, 0, 0, 1};
  Single BorderSize = 0.5f, BorderOffset = 0;
  Single BorderTouchLength = 1, BorderTouchEmptyLength = 0.5f;
  bool BorderTouchEnabled = false;
  Single BorderAngleStep = 0.2617994f;

private:
  TXGroupDataViewer* FViewer;                  // not owned
  std::vector<TXGroupZoneItem> FItems;
};

struct TXPlayerZoneItem
{
  Cardinal Player = 0;                         // registry handle; 0 for a zone without player
  TVector4f ColorInside{1, 0, 0, 0}, ColorOutside{1, 0, 0, 1};
  std::vector<TVector3f> PointList;
  Single SizeScale = 1;
};

class TXPlayerZonesCollection
{
public:
  TXPlayerZoneItem* AddPlayerZone(TXPlayer* APlayer);      // the player's zone or a new one
  TXPlayerZoneItem* AddZone();                             // a new zone without player
  TXPlayerZoneItem* GetZone(Integer AIndex) { return AIndex >= 0 && AIndex < Count() ? &FItems[size_t(AIndex)] : nullptr; }
  TXPlayerZoneItem* IndexOfZone(TXPlayer* APlayer);        // from the last; nil when none
  Integer IndexOf(const TXPlayerZoneItem* AZone) const;
  void Delete(Integer AIndex);
  Integer Count() const { return Integer(FItems.size()); }
  void Clear() { FItems.clear(); }
  // Each zone with a player becomes the closed rectangle of the player's stretch restriction.
  void BuildRestrictZones();

  bool ZoneRayCastEnabled = true;
  Single ZoneSize = 0.5f, ZoneOffset = 0, ZoneStep = 1;

private:
  std::vector<TXPlayerZoneItem> FItems;
};

class TXGroupSelectionViewer
{
public:
  TXGroupSelectionViewer(TXGroupDataViewer* AViewer, TXPlayer* APlayer);   // the viewer's current values
  ~TXGroupSelectionViewer();                   // clears the viewer's CurrentSelectionViewer when it is this
  TXPlayer* Player() const;
  // Only a group with members that is not listed yet.
  void AddCurrentSelection(TXGroup* AGroup);
  void RemoveGroup(TXGroup* AGroup);
  Integer IndexOfGroup(TXGroup* AGroup) const;
  void Clear() { FGroups.clear(); }
  void ApplyProperties();
  // The alpha an unselected group at ADistance from the camera is drawn with (ABase for a selected
  // one); below 0 when it is not drawn.
  Single GroupAlpha(bool ASelected, Single ADistance, Single ABase) const;

  bool Enabled = true;
  Integer LibMaterialIndex = -1;
  Single Size = 0, MinDistance = 0, MidDistance = 0, MaxDistance = 0;
  bool AutoDestroy = false;

private:
  friend class TXGroupDataViewer;
  TXGroupDataViewer* FViewer;                  // not owned
  Cardinal FPlayer = 0;
  std::vector<Cardinal> FGroups;               // registry handles of the selected groups
};

class TXGroupDataViewer : public TQVRBaseSceneObject
{
public:
  explicit TXGroupDataViewer(TComponent* AOwner = nullptr);
  ~TXGroupDataViewer() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Time of the active and fixed items; the published and fixed items and the group zones whose group
  // is gone are dropped.
  void Advance(const TQVRProgressTimes& ATimes) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  TXGroupDataViewerCollection* GroupDataViewerCollection() { return &FItems; }
  TXGroupDataViewerCollection* ActiveItems() { return &FActive; }
  TXGroupDataViewerCollection* GroupDataViewerCollectionRenderFix() { return &FFixed; }
  TXGroupZonesCollection* GroupZonesCollection() { return &FGroupZones; }
  TXPlayerZonesCollection* PlayerZonesCollection() { return &FPlayerZones; }
  const std::vector<std::unique_ptr<TXGroupSelectionViewer>>& SelectionViewers() const { return FSelectionViewers; }
  TXMaterialLibraryInterface* MaterialLibrary() const { return FMaterialLibrary; }
  void SetMaterialLibrary(TXMaterialLibraryInterface* AValue) { FMaterialLibrary = AValue; }
  TRayCastFunction RayCast;

  // The three item collections, both zone collections and the selection viewers.
  void Clear();
  void ClearSelectionViewers();
  // The player's selection viewer (a new one when it has none) becomes current; nil clears.
  void SetCurrentSelectionByPlayer(TXPlayer* APlayer);
  TXGroupSelectionViewer* CurrentSelectionViewer() const { return FCurrentSelectionViewer; }
  // Brings ActiveItems in step with the published items (drawing does it first).
  void SyncActiveItems();
  // The view volume of the last draw: member quads outside it are not drawn.
  const TFrustum& Frustum() const { return FFrustum; }

  Integer CurrentLibMaterialIndex = 0;
  bool CurrentBlinked = false;
  Integer CurrentBlinkingCount = 0;
  Single CurrentBlinkingFreq = 0;
  bool CurrentFade = false;
  Integer CurrentFadeCount = 0;
  Single CurrentFadeFreq = 0;
  Single CurrentSize = 0, CurrentMinDistance = 0, CurrentMidDistance = 0, CurrentMaxDistance = 0;
  bool CurrentAutoDestroy = false;

private:
  friend class TXGroupSelectionViewer;
  Single Height(Single AX, Single AZ, bool ARayCast, Single AOffset) const;
  void DrawMembers(TQVRRenderContextInfo& ARci, TXGroup* AGroup, Integer AMaterial, Single ASize, Single AAlpha, bool ABlend);
  void DrawItems(TQVRRenderContextInfo& ARci, TXGroupDataViewerCollection& AItems);
  void DrawSelection(TQVRRenderContextInfo& ARci, TXGroupSelectionViewer& AViewer);
  void DrawGroupZones();
  void DrawPlayerZones();

  TXGroupDataViewerCollection FItems{this}, FActive{this}, FFixed{this};
  TXGroupZonesCollection FGroupZones{this};
  TXPlayerZonesCollection FPlayerZones;
  std::vector<std::unique_ptr<TXGroupSelectionViewer>> FSelectionViewers;
  TXGroupSelectionViewer* FCurrentSelectionViewer = nullptr;   // one of FSelectionViewers
  TXMaterialLibraryInterface* FMaterialLibrary = nullptr;     // not owned
  TFrustum FFrustum{};
  TVector3f FCameraPosition{0, 0, 0};
};

class TXAIRegionViewer : public TQVRBaseSceneObject
{
public:
  explicit TXAIRegionViewer(TComponent* AOwner = nullptr);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  TXAIRegions* AIRegions = nullptr;            // not owned
  // The ground height under a world point (x, z); without one nothing is drawn.
  std::function<Single(Single AX, Single AZ)> Terrain;
  Single Offset = 0.05f;
  TVector4f Color{0, 0, 0.3f, 1};
  // The quads the last draw made (for tools and tests).
  Integer QuadsDrawn() const { return FQuadsDrawn; }

private:
  Integer FQuadsDrawn = 0;
};
