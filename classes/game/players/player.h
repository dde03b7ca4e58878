// player.h - a player of a map as its game objects see it: its name and index, the managers of the
// map it plays on (races, world, space partition, clock), its friends and enemies, the groups, the
// progress partition that ticks its top-level objects in sections by state-machine interval (at most
// 1000 objects a call), and the objects whose delayed state counts down. The player refers to its
// objects and managers, it owns none of them; its groups it owns. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/vector_types.h"
#include "game/scripting/handles.h"

class TXDateTimeManager;
class TXDecalManager;
class TXMaterialLibraryInterfaceCollection;
class TXPFXSourceLibrary;
class TXSeasonSet;
class TXSoundLibraryCollection;
class TXGameObject;
class TXPlayer;
class TXPlayers;
class TXRace;
class TXRaces;
class TXSpacePartition;
class TXTerrain;
class TXWorld;

extern const TXHandleClass XHandleClassPlayer;
extern const TXHandleClass XHandleClassGroup;

// The most objects one progress call of a section reaches.
inline constexpr Integer cProgressSliceSize = 1000;

// The state and formation settings of a group that scenarios capture and restore (their file keys
// add "GR" or "GOG" to these names).
struct TXGroupSettings
{
  TVector4f StateTargetPosition{0, 0, 0, 0};
  Single StateTargetArrowAngle = 0;
  Single MinX = 0, MinY = 0, OffsetX = 0, OffsetY = 0;
  bool RandomOffset = false;
  Single Angle = 0;
  bool PermitWidthReflection = false, PermitHeightReflection = false, MakeCollectingPoints = false;
  bool SmoothPointsEnd = false, SmoothPointsStart = false, UseArrowAngle = false;
  Single StretchFactor = 0;
  Integer GridCols = 0;                        // the member grid's
  bool NeedDefragmentation = false;
  Byte GridFormat = 0;
  Integer MinCols = 0, MaxCols = 0;
  Integer StretchBrushCols = 0;                // the stretch-brush formation
  TVector3f StretchBrushTrgPos{0, 0, 0};
  Single StretchBrushTrgAngle = 0;
  TVector3f StretchBrushHDir{0, 0, 0};
  Integer StretchBrushTag = 0;
};

class TXGroup
{
public:
  explicit TXGroup(TXPlayer* APlayer) : FPlayer(APlayer) {}
  ~TXGroup();                                  // the members leave the group
  TXGroup(const TXGroup&) = delete;
  TXGroup& operator=(const TXGroup&) = delete;

  TXPlayer* Player() const { return FPlayer; }
  // Files the object here, taking it out of its previous group.
  void AddGameObject(TXGameObject* AObject);
  void RemoveMember(TXGameObject* AObject);    // nothing for an object of another group
  Integer MemberCount() const { return Integer(FMembers.size()); }
  TXGameObject* Member(Integer AIndex) const;  // nil outside the list
  // Counts the moving members: +1 when a standing member starts, -1 when a moving one stops.
  void MemberMovementModeChanged(TXGameObject* AObject, bool AMoving);
  Integer MovementGameObjects() const { return FMoving; }
  Double LastMovementTime = 0;                 // the player's clock when the last mover stopped
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassGroup); }

  // ---- align and collecting points: the members' green points numbered from 1. Members count in
  // at the align point n = AlignIndex and at the collecting point n = CollectingIndex; when all have,
  // the index moves on (a collecting point also puts every member's walk at its point n and runs the
  // group's follow-up).
  Integer AlignIndex() const { return FAlignIndex; }
  void SetAlignIndex(Integer AValue);          // a change forgets the front and rear members
  Integer AlignCount() const { return FAlignCount; }
  Integer CollectingIndex() const { return FCollectingIndex; }
  void SetCollectingIndex(Integer AValue) { FCollectingIndex = AValue < 1 ? 1 : AValue; }
  Integer CollectingCount() const { return FCollectingCount; }
  void MemberReachedAlignPoint(TXGameObject* AObject, Integer AIndex);
  void MemberReachedCollectingPoint(TXGameObject* AObject, Integer ANumber);
  // CollectingCount := 0, then the follow-up.
  void CollectingPointReached(Integer ANumber);
  std::function<void(TXGroup* AGroup, Integer ANumber)> OnCollectingPointReached;
  // Members adapt their walking speed to the flagman's.
  bool AlignmentToFlagman = false;
  // The members nearest to and farthest from the align point (weak; nil when none or freed): the
  // preset walk offers each member after its step.
  TXGameObject* UnitMinAlign() const;
  TXGameObject* UnitMaxAlign() const;
  void OfferAlignDistance(TXGameObject* AObject, Single ADistance);

  String Name;
  bool Enabled = true;
  // Picked by the controlled player's selection; the picked list sets it with the members' flags.
  bool Picked = false;
  // The group's state: its name, whether scenarios record entering it, the state target (a group or
  // a game object, not owned) and the machine's variables as "name=value" lines.
  String StateName;
  bool StateScenarioRecord = false;
  TXGroup* StateTargetGroup = nullptr;
  TXGameObject* StateTargetObject = nullptr;
  std::vector<String> StateVariables;
  TXGroupSettings Settings;
  Cardinal Flagman = 0;                        // the leader's script handle (weak)
  Integer BVRayCastIntersected = 0;            // members touching a sweep target that uses the track nodes
  TVector3f Position{0, 0, 0};

private:
  TXPlayer* FPlayer;                           // not owned
  std::vector<TXGameObject*> FMembers;         // not owned
  Integer FMoving = 0;
  Integer FAlignIndex = 1, FAlignCount = 0, FCollectingIndex = 1, FCollectingCount = 0;
  Cardinal FUnitMinAlign = 0, FUnitMaxAlign = 0;
  Single FMinAlign = 0, FMaxAlign = 0;
  TXScriptHandle FHandle;
};

// The objects of one state-machine interval. A section of interval below 1 progresses nothing.
class TXProgressSection
{
public:
  explicit TXProgressSection(Integer AInterval) : Interval(AInterval) {}
  // The next slice of at most cProgressSliceSize objects, with the delta since this section's
  // previous call. Objects destroyed or moved by the states they run are skipped.
  void Progress(const TQVRProgressTimes& ATimes);

  const Integer Interval;
  std::vector<TXGameObject*> Objects;          // not owned
  size_t Cursor = 0;
  Double LastTime = -1;
};

class TXPlayer
{
public:
  TXPlayer();
  ~TXPlayer();                                 // the objects' links to the player are cleared
  TXPlayer(const TXPlayer&) = delete;
  TXPlayer& operator=(const TXPlayer&) = delete;

  String Name;
  bool Enabled = true;
  Integer GetPlayerIndex() const { return FPlayerIndex; }
  void SetPlayerIndex(Integer AValue) { FPlayerIndex = AValue; }
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassPlayer); }

  // ---- the map's managers (not owned), set by whoever makes the player
  TXRaces* GetRaces() const { return FRaces; }
  void SetRaces(TXRaces* AValue) { FRaces = AValue; }
  TXWorld* GetWorld() const { return FWorld; }
  void SetWorld(TXWorld* AValue) { FWorld = AValue; }
  TXSpacePartition* GetSpacePartition() const { return FSpacePartition; }
  void SetSpacePartition(TXSpacePartition* AValue) { FSpacePartition = AValue; }
  TXTerrain* GetTerrain() const { return FTerrain; }
  void SetTerrain(TXTerrain* AValue) { FTerrain = AValue; }
  TXDateTimeManager* GetDateTimeManager() const { return FDateTimeManager; }
  void SetDateTimeManager(TXDateTimeManager* AValue) { FDateTimeManager = AValue; }
  // The resource's libraries and the map's decals and seasons, as the objects' properties use them
  // (not owned; nil when the project has none).
  TXSoundLibraryCollection* SoundLibraries = nullptr;
  TXPFXSourceLibrary* PFXSourceLibrary = nullptr;
  TXMaterialLibraryInterfaceCollection* MaterialInterfaces = nullptr;
  TXDecalManager* DecalManager = nullptr;
  TXSeasonSet* SeasonSet = nullptr;
  // The project's clock time, as objects set up now take it.
  Double GetNewTime() const { return FNewTime; }
  void SetNewTime(Double AValue) { FNewTime = AValue; }
  // The project runs in edit mode (the editor).
  bool InEditMode() const { return FEditMode; }
  void SetEditMode(bool AValue) { FEditMode = AValue; }
  // The list that owns the player, when one does.
  TXPlayers* Players() const { return FPlayers; }
  void SetPlayers(TXPlayers* AValue) { FPlayers = AValue; }
  TXRace* PlayerRace = nullptr;                // not owned
  Byte ControlMode = 0;                        // TXControlMode
  bool ExcludedFromSave = false;               // kept out of the saved player list
  // The players of the map, this one among them (not owned).
  const std::vector<TXPlayer*>* Peers() const { return FPeers; }
  void SetPeers(const std::vector<TXPlayer*>* APeers) { FPeers = APeers; }
  // The first peer of that name in any case; nil when none.
  TXPlayer* FindPlayerByName(const String& AName) const;

  // ---- friends and enemies
  void AddFriend(TXPlayer* APlayer);
  void AddEnemy(TXPlayer* APlayer);
  bool IsFriendPlayer(const TXPlayer* APlayer) const;
  bool IsEnemyPlayer(const TXPlayer* APlayer) const;
  bool IsNeutralPlayer(const TXPlayer* APlayer) const { return !IsFriendPlayer(APlayer) && !IsEnemyPlayer(APlayer); }

  // ---- groups (owned)
  TXGroup* AddGroup();
  Integer GroupCount() const { return Integer(FGroups.size()); }
  TXGroup* GetGroup(Integer AIndex) const;     // nil outside the list
  TXGroup* FindGroupByName(const String& AName) const;

  // ---- objects
  // A new top-level object of the race's type of that base name under the space partition, set up
  // from its type's properties at the position and filed here; nil when the partition, the race or the
  // type is missing.
  TXGameObject* CreateGameObject(const String& ARaceName, const String& ABaseName, const TVector3f& APosition);
  // Files the object in the progress section of its state-machine interval (section 0 when it does
  // not tick on its own).
  void AddGameObject(TXGameObject* AObject);
  void OwnsGameObject(TXGameObject* AObject) { AddGameObject(AObject); }
  // Group membership, the progress partition and the delayed list.
  void RemoveGameObject(TXGameObject* AObject);
  // The first object filed here whose custom name is AName in any case; nil when none or empty.
  TXGameObject* FindGameObjectByCustomName(const String& AName) const;
  bool UpdateSection = false;                  // re-file every object at the next progress
  TXProgressSection* SectionOf(const TXGameObject* AObject) const;
  const std::vector<std::unique_ptr<TXProgressSection>>& Sections() const { return FSections; }

  // ---- delayed states
  // Ignored while one is pending for the object; otherwise stores the time and the index + 1.
  void SetDelayedState(TXGameObject* AObject, Integer AIndex, Single ASeconds);
  void CancelDelayedState(TXGameObject* AObject);
  Integer DelayedCount() const { return Integer(FDelayed.size()); }

  // One frame: the delayed states count down by the scaled delta (those that expire run, in the order
  // they were set), then every section progresses its next slice.
  void Progress(const TQVRProgressTimes& ATimes);

private:
  void Refile(TXGameObject* AObject);
  void RefileAll();
  TXProgressSection* SectionForInterval(Integer AInterval);

  Integer FPlayerIndex = 0;
  TXRaces* FRaces = nullptr;
  TXWorld* FWorld = nullptr;
  TXSpacePartition* FSpacePartition = nullptr;
  TXDateTimeManager* FDateTimeManager = nullptr;
  TXTerrain* FTerrain = nullptr;
  Double FNewTime = 0;
  bool FEditMode = false;
  const std::vector<TXPlayer*>* FPeers = nullptr;
  TXPlayers* FPlayers = nullptr;
  std::vector<const TXPlayer*> FFriends, FEnemies;
  std::vector<std::unique_ptr<TXGroup>> FGroups;
  std::vector<std::unique_ptr<TXProgressSection>> FSections;   // section 0 first
  std::vector<TXGameObject*> FObjects;         // every object filed here
  std::vector<TXGameObject*> FDelayed;
  TXScriptHandle FHandle;
};
