// ai_regions.h - AI regions: named rectangles of the map that watch the game objects and groups
// inside them. A scanning region rescans its rectangle every Interval and then runs its machine's
// current state; an event region hears from the space partition when an object crosses a sector
// border of the sectors it covers and runs its OnInclude or OnDeclude state as objects or groups
// enter and leave. Every region raises the NotifyCount of the sectors it covers, so the partition
// reports only the moves that matter.
//
// The project owns one TXAIRegionManager; the manager owns the collection, the collection its
// regions, a region its machine. Regions keep what they found by registry handle, so an object or
// group freed by a state is never reached again; regions deleted while an event or step runs are
// freed when the outermost one ends. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/script_host/handles.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/cadencer.h"
#include "rtl/collection.h"

class TQVRParserStruct;
class TStream;
class TXAIRegionManager;
class TXAIRegions;
class TXDateTimeManager;
class TXGameObject;
class TXGroup;
class TXPlayer;
class TXPlayers;
class TXSpaceChild;
class TXSpacePartition;
class TXStateMachine;

enum TXAIRegionScanMode : Byte { airsmGameObjects, airsmGroups };
extern const char* const AIRegionScanModeNames[2];

// The region and subject of the event that runs now (and of the last one), as the script functions
// read them: the subject's script handle (a registry handle, or a packed group handle) and the
// region's name.
struct TXAIRegionEventSubject
{
  Cardinal Handle = 0;
  String RegionName;
};
TXAIRegionEventSubject& XAIRegionEventSubject();

// A sector index rectangle (columns X, rows Y, bounds included); empty when a minimum exceeds its
// maximum.
struct TXSectorRect
{
  Integer MinX = 1, MinY = 1, MaxX = -1, MaxY = -1;
  bool Empty() const { return MinX > MaxX || MinY > MaxY; }
  bool Holds(Integer AX, Integer AY) const { return AX >= MinX && AX <= MaxX && AY >= MinY && AY <= MaxY; }
  // One of the four corners of AOther lies inside; never for an empty AOther.
  bool HoldsCornerOf(const TXSectorRect& AOther) const;
};

class TXAIRegion : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  // Joins ACollection (a TXAIRegions) as "AIRegion<index>" with the defaults, then covers
  // (-1, -1)..(1, 1).
  explicit TXAIRegion(TCollection* ACollection);
  ~TXAIRegion() override;                      // leaves its sectors first
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another region: everything but the scan player, with ScanMode airsmGroups.
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override { return Name; }

  TXAIRegions* AIRegions() const;
  TXAIRegionManager* Manager() const;          // nil when detached
  TXSpacePartition* SpacePartition() const;
  TXPlayers* Players() const;
  TXDateTimeManager* DateTimeManager() const;  // the players' clock
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassAIRegion); }

  String Name;
  bool Enabled = false;

  // ---- the rectangle (world X and Z) and the sectors it covers
  Single MinX() const { return FMinX; }
  Single MinY() const { return FMinY; }
  Single MaxX() const { return FMaxX; }
  Single MaxY() const { return FMaxY; }
  // Leaves the sectors covered, stores the rectangle as given, covers the sectors of its corners and
  // rescans. An inverted rectangle covers no sector and scans nothing.
  void SetBounds(Single AMinX, Single AMinY, Single AMaxX, Single AMaxY);
  void SetMinX(Single AValue) { SetBounds(AValue, FMinY, FMaxX, FMaxY); }
  void SetMinY(Single AValue) { SetBounds(FMinX, AValue, FMaxX, FMaxY); }
  void SetMaxX(Single AValue) { SetBounds(FMinX, FMinY, AValue, FMaxY); }
  void SetMaxY(Single AValue) { SetBounds(FMinX, FMinY, FMaxX, AValue); }
  // Swaps a minimum above its maximum.
  void NormalizeBounds();
  Integer MinXIndex() const { return FIndex.MinX; }
  Integer MinYIndex() const { return FIndex.MinY; }
  Integer MaxXIndex() const { return FIndex.MaxX; }
  Integer MaxYIndex() const { return FIndex.MaxY; }
  const TXSectorRect& IndexRect() const { return FIndex; }
  // The index rectangle was taken from the rectangle (inverted ones too); not for one that is not
  // finite or without a sector grid.
  bool IndexRectKnown() const { return FCovered != nullptr; }
  // The partition changes: the sectors of the old one are left, those of the new one covered.
  void ReleaseSectors();
  void CoverSectors();

  // ---- the machine, the scan and the events
  TXStateMachine* StateMachine() const { return FStateMachine.get(); }
  // Shares AMachine's states and takes its current state and variables.
  void SetStateMachine(const TXStateMachine* AMachine);
  String ExecuteState() const;                 // the current state's name
  void SetExecuteState(const String& AName);   // switches (an unknown name: no current state)
  bool GetScanObjects() const { return FScanObjects; }
  void SetScanObjects(bool AValue) { FScanObjects = AValue; }
  Integer Interval = 1000;                     // milliseconds
  Single DeltaTime = 0;                        // fraction of the interval gathered
  TXPlayer* ScanPlayer() const;                // nil: any player (or not looked up yet)
  void SetScanPlayer(TXPlayer* APlayer);       // also sets ScanPlayerName
  const String& ScanPlayerName() const { return FScanPlayerName; }
  void SetScanPlayerName(const String& AName); // looked up again at the next scan
  String OnInclude, OnDeclude, NotifyState;
  TXAIRegionScanMode ScanMode = airsmGroups;

  // Refills the found lists from the partition (of the scan player when set); runs no event.
  // Nothing without a partition or for an inverted rectangle.
  void ScanObjects();
  void ClearObjects();
  // One frame of a scanning region (see the manager's Advance).
  void Advance(const TQVRProgressTimes& ATimes);
  // The partition moved AObject from AOld to ANew sectors.
  void ObjectMoved(TXGameObject* AObject, const TXSectorRect& AOld, const TXSectorRect& ANew);

  // ---- membership; the answers say whether an event is due
  bool AddObject(TXGameObject* AObject);
  bool RemoveObject(TXGameObject* AObject);
  bool AddGroup(TXGroup* AGroup);
  bool RemoveGroup(TXGroup* AGroup);
  // Drops the group without an event (it is being freed).
  void ForgetGroup(TXGroup* AGroup);
  // Drops a dying object without an event.
  void ForgetObject(TXGameObject* AObject);
  bool ListsObject(TXGameObject* AObject);

  // ---- what was found (nil and -1 answers out of range)
  Integer GetGameObjectCount() const { return Integer(FObjects.size()); }
  TXGameObject* GetGameObject(Integer AIndex) const;
  Integer GetGroupCount() const { return Integer(FGroups.size()); }
  TXGroup* GetGroup(Integer AIndex) const;
  Integer GetGroupMemberCount(Integer AIndex) const;
  bool ObjectExists(const String& APlayerName) const;
  bool ObjectExists2(const String& APlayerName, const String& ABaseName) const;
  Integer IndexOfObject(const String& APlayerName, const String& ABaseName) const;
  bool GroupExists(const String& APlayerName) const;
  bool GroupExists2(const String& APlayerName, const String& AGroupName) const;
  Integer IndexOfGroup(const String& APlayerName, const String& AGroupName) const;

  // ---- stored forms; reading swaps inverted bounds and throws EReadError on a damaged record
  void SaveToStream(TStream* AStream) const;
  void LoadFromStream(TStream* AStream);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);

private:
  struct TFoundGroup
  {
    Cardinal Handle;                           // the group's registry handle
    Integer Count;
  };
  void ApplyCovered(Integer ADelta);
  bool BoundsFinite() const;
  Integer FindGroup(TXGroup* AGroup);
  void ReadTail(const String& AExecuteState);

  Single FMinX = -1, FMinY = -1, FMaxX = 1, FMaxY = 1;
  TXSectorRect FIndex;                         // the sectors covered (empty: none)
  TXSpacePartition* FCovered = nullptr;        // not owned: the partition whose counts we raised
  std::unique_ptr<TXStateMachine> FStateMachine;
  bool FScanObjects = false;
  Cardinal FScanPlayer = 0;                    // registry handle
  String FScanPlayerName;
  std::vector<Cardinal> FObjects;              // registry handles of the found objects
  std::vector<TFoundGroup> FGroups;
  TXScriptHandle FHandle;
};

class TXAIRegions : public TCollection
{
public:
  explicit TXAIRegions(TXAIRegionManager* AManager);
  ~TXAIRegions() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;

  TXAIRegionManager* AIRegionManager() const { return FManager; }
  TXAIRegion* AddAIRegion();
  TXAIRegion* GetAIRegion(Integer AIndex) const;   // nil out of range
  TXAIRegion* FindAIRegionByName(const String& AName) const;
  // Frees the region, or, while the manager runs an event or its step, takes it out of the list and
  // frees it when the outermost one ends.
  void DeleteAIRegion(TXAIRegion* ARegion);

  // A count, then the regions; a count the bytes left cannot hold raises EReadError.
  void SaveToStream(TStream* AStream) const;
  void LoadFromStream(TStream* AStream);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);

private:
  TXAIRegionManager* FManager;                 // not owned
};

class TXAIRegionManager : public TQVRCustomCadencedComponent
{
public:
  explicit TXAIRegionManager(TComponent* AOwner);
  ~TXAIRegionManager() override;               // lets go of the partition, the players and the cadencer
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXPlayers* Players() const { return FPlayers; }
  void SetPlayers(TXPlayers* AValue);          // the players tell us of removed group members
  TXSpacePartition* SpacePartition() const { return FSpacePartition; }
  // Becomes the partition's OnChange; the regions move their notify counts over.
  void SetSpacePartition(TXSpacePartition* AValue);
  bool Enabled = true;
  TXAIRegions* AIRegions() const { return FAIRegions.get(); }
  TXAIRegion* CurrentAIRegion() const { return FCurrentAIRegion; }
  bool CurrentIncludeEv() const { return FCurrentIncludeEv; }

  // Every enabled region's interval step, the last first; then the deferred deletions.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // The partition's OnChange: the child's record holds its new sector rectangle.
  void SpaceObjectMoved(TXSpaceChild* AChild, Integer AOldMinX, Integer AOldMinY, Integer AOldMaxX, Integer AOldMaxY);
  // AMember left AGroup: each region that lists the member counts the group down, and the last
  // member out runs the region's OnDeclude.
  void GroupMemberRemoved(TXGroup* AGroup, TXGameObject* AMember);
  // AGroup is being freed: every region drops it without an event.
  void GroupDeleting(TXGroup* AGroup);

  // An include or exclude event of ARegion for AObject (its group in group mode); AGroup overrides
  // the object's group.
  void RunEvent(TXAIRegion* ARegion, TXGameObject* AObject, TXGroup* AGroup, bool AInclude);

  // The module record of map files: Enabled, then the regions.
  void SaveToMapStream(TStream* AStream) const;
  void LoadFromMapStream(TStream* AStream);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  // The property-tree file; a missing file loads nothing; a file that does not parse raises
  // EReadError naming it.
  void SaveToFile(const String& AFileName) const;
  void LoadFromFile(const String& AFileName);

  // Inside an event or step (nested ones count): region deletions wait for its end.
  bool Busy() const { return FBusy > 0; }
  void Defer(std::unique_ptr<TXAIRegion> ARegion);

private:
  class TBusyScope;
  void FreeDeferred();

  TXPlayers* FPlayers = nullptr;               // not owned
  TXSpacePartition* FSpacePartition = nullptr; // not owned
  std::unique_ptr<TXAIRegions> FAIRegions;
  TXAIRegion* FCurrentAIRegion = nullptr;      // not owned
  bool FCurrentIncludeEv = false;
  Integer FBusy = 0;
  std::vector<std::unique_ptr<TXAIRegion>> FDeferred;
};
