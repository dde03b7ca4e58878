// player.h - one side of a map: its game objects (through its progress partition), its groups, the
// global and groups state machines its race provides, friends and enemies, a private random
// generator with a pair of dice, and the timers that run a state of a game object or group after a
// delay. The player's per-frame step ticks its global machine (catching up every interval it fell
// behind) and its groups, fires the delayed states and updates its objects in slices.
//
// The players list owns its players; a player owns its partition, machines and groups, not its game
// objects' memory (objects free themselves at the next safe point) nor the map's managers it refers
// to. A player made without a list takes its managers from its own setters (tests and tools).
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/players/armies.h"
#include "game/players/groups.h"
#include "game/players/progress_partition.h"
#include "game/script_host/handles.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/vector_types.h"

class TXDateTimeManager;
class TXDecalManager;
class TXMaterialLibraryInterfaceCollection;
class TXPFXSourceLibrary;
class TXSeasonSet;
class TXSoundLibraryCollection;
class TXTrackPointLibrary;
class TXAnimationsLibrary;
class TXGameObject;
struct TXSetupOverrides;
class TXPlayers;
class TXPlayersServices;
class TXRace;
class TXRecordReader;
class TXStretchGroupCollection;
class TStream;
class TXRaces;
class TXSpacePartition;
class TXStateMachine;
class TXTerrain;
class TXWorld;

// The generator's modulus: RandomKey := (RandomKey * 9301 + 49297) mod 233280.
inline constexpr Integer cPlayerRandomModulus = 233280;

class TXPlayer
{
public:
  // Joins nothing: TXPlayers::AddPlayer appends it. APlayers gives the managers, the race and the
  // section settings; nil makes a detached player.
  explicit TXPlayer(TXPlayers* APlayers = nullptr);
  // Empties the delayed lists, frees the groups, destroys every game object and detaches them.
  ~TXPlayer();
  TXPlayer(const TXPlayer&) = delete;
  TXPlayer& operator=(const TXPlayer&) = delete;

  String Name;                                 // PlayerName: "Player<n>"
  const String& PlayerName() const { return Name; }
  void SetPlayerName(const String& AValue) { Name = AValue; }
  Integer GetPlayerIndex() const;              // the index in the owner list
  void SetPlayerIndex(Integer AValue) { FPlayerIndex = AValue; }   // a detached player's
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassPlayer); }
  TXPlayers* Players() const { return FPlayers; }
  void SetPlayers(TXPlayers* AValue) { FPlayers = AValue; }
  // Deleted during a step: everything it would still do this frame is skipped.
  bool Doomed() const { return FDoomed; }

  // ---- the map's managers (not owned)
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
  // The resource's movement presets, where a track point read from a save finds its preset by name.
  TXTrackPointLibrary* TrackPointLibrary = nullptr;
  // The resource's animation cycles, where the objects' types find their cycles lists.
  TXAnimationsLibrary* AnimationsLibrary = nullptr;
  // The project's frame time (a detached player's own).
  Double GetNewTime() const;
  void SetNewTime(Double AValue) { FNewTime = AValue; }
  // The project's mode; a detached player is in pmRun, or pmEdit after SetEditMode.
  TXProjectMode ProjectMode() const;
  bool InEditMode() const { return ProjectMode() == pmEdit; }
  void SetEditMode(bool AValue) { FEditMode = AValue; }
  TXScenarioProgressMode ScenarioProgressMode() const;
  // The players of the map, this one among them (not owned): a detached player's peers.
  const std::vector<TXPlayer*>* Peers() const;
  void SetPeers(const std::vector<TXPlayer*>* APeers) { FPeers = APeers; }
  // The first peer of that name in any case; nil when none.
  TXPlayer* FindPlayerByName(const String& AName) const;

  // ---- race and state machines
  TXRace* PlayerRace() const { return FPlayerRace; }
  // Nil or the current race does nothing; else both machines, their flags and intervals from the
  // race, and both carried fractions 0.
  void SetPlayerRace(TXRace* ARace);
  // No race any more (the machines and settings taken from one stay); the player is then disabled.
  void ClearPlayerRace() { FPlayerRace = nullptr; }
  TXStateMachine* GlobalStateMachine() const { return FGlobalStateMachine.get(); }
  TXStateMachine* GroupsStateMachine() const { return FGroupsStateMachine.get(); }
  // Shares the machine's states and takes its current state; the player stays the owner.
  void SetGlobalStateMachine(const TXStateMachine* AMachine);
  void SetGroupsStateMachine(const TXStateMachine* AMachine);
  bool GlobalStateMachineEnabled = false;
  bool GroupsStateMachineEnabled = false;
  Integer GlobalStateMachineInterval() const { return FGlobalStateMachineInterval; }
  Integer GroupsStateMachineInterval() const { return FGroupsStateMachineInterval; }
  void SetGlobalStateMachineInterval(Integer AValue);   // 0 or less is ignored
  void SetGroupsStateMachineInterval(Integer AValue);   // 0 or less is ignored
  Single GlobalStateMachineDeltaTime = 0;      // fraction of a global tick carried between frames
  Single GroupsStateMachineDeltaTime = 0;
  void SwitchGlobalStateMachineTo(const String& AName);
  void SwitchGlobalStateMachineToIndex(Integer AIndex);
  // Switches the global machine and runs the state (the record manager's replay of a synchronised
  // state). An index outside the machine's states is refused: logged, nothing runs. False then.
  bool ExecuteGlobalStateIndex(Integer AIndex);
  String GlobalBeforeSaveStateName = "OnBeforeSave", GlobalAfterLoadStateName = "OnAfterLoad";
  String GroupsBeforeSaveStateName = "OnBeforeSave", GroupsAfterLoadStateName = "OnAfterLoad";

  // ---- control and flags
  TXControlMode ControlMode() const { return FControlMode; }
  void SetControlMode(TXControlMode AValue) { FControlMode = AValue; }
  // Effective: the clock and the space partition exist, the race is set and the flag is on.
  bool Enabled() const;
  bool EnabledFlag() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  Integer Priority = 0;
  bool Selectable = true;
  bool StaticPlayer = false;                   // kept out of the saved players section

  // ---- friends and enemies (one-way, no duplicates, not owned)
  void AddFriendPlayer(TXPlayer* APlayer);
  void AddEnemyPlayer(TXPlayer* APlayer);
  void RemoveFriendPlayer(const TXPlayer* APlayer);
  void RemoveEnemyPlayer(const TXPlayer* APlayer);
  void ClearFriendPlayers();
  void ClearEnemyPlayers();
  TXPlayer* GetFriendPlayer(Integer AIndex) const;   // nil outside the list
  TXPlayer* GetEnemyPlayer(Integer AIndex) const;
  Integer GetFriendPlayerCount() const { return Integer(FFriends.size()); }
  Integer GetEnemyPlayerCount() const { return Integer(FEnemies.size()); }
  bool IsFriendPlayer(const TXPlayer* APlayer) const;
  bool IsEnemyPlayer(const TXPlayer* APlayer) const;
  bool IsNeutralPlayer(const TXPlayer* APlayer) const { return !IsFriendPlayer(APlayer) && !IsEnemyPlayer(APlayer); }

  // ---- groups (owned)
  TXGroups* Groups() const { return FGroups.get(); }
  // A new group with the groups machine; nil (logged) when the packed handle could not tell it apart.
  TXGroup* AddGroup();
  Integer GroupCount() const;
  TXGroup* GetGroup(Integer AIndex) const;     // nil outside the list
  TXGroup* FindGroupByName(const String& AName) const;
  void DeleteGroup(TXGroup* AGroup) { FGroups->DeleteGroup(AGroup); }
  // The groups that the next formation or drag arranges (owned).
  TXStretchGroupCollection* StretchGroups() const { return FStretchGroups.get(); }
  // A group that goes leaves the player's rows and the shared logics' working rows.
  void ForgetStretchGroup(const TXGroup* AGroup);

  // ---- armies (owned): its own groups' and those of the enemy groups its first group sees
  TXArmies* Armies() const { return FArmies.get(); }
  TXArmies* EnemyArmies() const { return FEnemyArmies.get(); }

  // ---- game objects (through the partition)
  TXProgressPartition* Partition() const { return FPartition.get(); }
  // A new top-level object of the race's type of that base name under the space partition, set up
  // from its type's properties at the position and filed here; nil when the partition, the race or the
  // type is missing.
  TXGameObject* CreateGameObject(const String& ARaceName, const String& ABaseName, const TVector3f& APosition);
  // The same with properties that stand in for the type's own of their kinds (nil: the own one).
  TXGameObject* CreateGameObject(const String& ARaceName, const String& ABaseName, const TVector3f& APosition,
                                 const TXSetupOverrides& AOverrides);
  void AddGameObject(TXGameObject* AObject);
  // Its group, the managers' selections, the partition and the delayed list; nothing for nil.
  void RemoveGameObject(TXGameObject* AObject);
  void MoveGameObjectToPlayer(TXGameObject* AObject, TXPlayer* APlayer);
  // Destroys the object (freed at the next safe point).
  void FreeGameObject(TXGameObject* AObject);
  void ClearGameObjects();                     // every object, the last first
  // Every object, group and delayed entry moves to APlayer; nothing for nil or this player.
  void MoveAllToPlayer(TXPlayer* APlayer);
  TXGameObject* GetGameObject(Integer AIndex) const;   // nil outside the list
  Integer GetGameObjectCount() const;
  Integer IndexOfGameObject(const TXGameObject* AObject) const;
  // The first object whose custom name is AName in any case (an empty name finds an unnamed one); nil when none.
  TXGameObject* FindGameObjectByCustomName(const String& AName) const;
  bool UpdateSection() const { return FPartition->UpdateSection; }
  void SetUpdateSection(bool AValue) { FPartition->UpdateSection = AValue; }
  bool AutoClearSection() const { return FPartition->AutoClearSection; }
  void SetAutoClearSection(bool AValue) { FPartition->AutoClearSection = AValue; }
  Integer AutoClearInterval() const { return FPartition->AutoClearInterval(); }
  void SetAutoClearInterval(Integer AValue) { FPartition->SetAutoClearInterval(AValue); }

  // ---- delayed states (seconds of game-speed-scaled time)
  // Ignored while one is pending for the object; otherwise stores the delay and the index + 1.
  void SetDelayedState(TXGameObject* AObject, Integer AIndex, Single ADelay);
  void CancelDelayedState(TXGameObject* AObject);
  void SetGroupDelayedState(TXGroup* AGroup, Integer AIndex, Single ADelay);
  void CancelGroupDelayedState(TXGroup* AGroup);
  Integer DelayedCount() const { return Integer(FDelayedObjects.size()); }
  Integer DelayedGroupCount() const { return Integer(FDelayedGroups.size()); }
  // Counts every timer down by the scaled delta; those that expire run (objects, then groups).
  void ProgressDelayedStates(const TQVRProgressTimes& ATimes);

  // ---- random numbers (reproducible: the map stores RandomKey)
  Integer RandomKey = 0;
  Integer FirstCube = 1, SecondCube = 1;
  Single NextRandom();                         // steps the generator: a value in [0, 1)
  Single GetRandomValue() const { return Single(RandomKey) / cPlayerRandomModulus; }
  Single RandomValue() const { return GetRandomValue(); }
  void CastCubes2d6();                         // both dice, 1 to 6 each

  // ---- the player record of the players' section (players_section.cpp): race, name, control,
  // both machines, the game-object frames, groups, generator and armies between "PlayerBegin" and
  // "PlayerEnd". Reading frees the objects first, stops where a marker is missing (False) and raises
  // EReadError with its offset on a damaged record; objects of unknown types are skipped, their
  // faults added to AFaults.
  void SaveToStream(TStream* AStream) const;
  bool LoadFromStream(TStream* AStream, std::vector<String>* AFaults = nullptr);
  bool ReadRecord(TXRecordReader& AReader, std::vector<String>* AFaults);
  void SaveToFile(const String& AFileName) const;
  void LoadFromFile(const String& AFileName);   // nothing when the file is missing

  // ---- the frame step
  void Advance(const TQVRProgressTimes& ATimes);
  // The global machine's ticks owed since the last frame, every whole interval at once.
  void ProgressGlobalStateMachine(const TQVRProgressTimes& ATimes);

private:
  friend class TXPlayers;
  TXPlayersServices* Services() const;
  void Relate(Integer ADelta);                 // the list's count of friend and enemy entries
  bool LocalAuthority() const;
  Single IntervalFactor() const;

  Integer FPlayerIndex = 0;
  TXPlayers* FPlayers = nullptr;               // not owned
  TXRaces* FRaces = nullptr;
  TXWorld* FWorld = nullptr;
  TXSpacePartition* FSpacePartition = nullptr;
  TXDateTimeManager* FDateTimeManager = nullptr;
  TXTerrain* FTerrain = nullptr;
  Double FNewTime = 0;
  bool FEditMode = false;
  const std::vector<TXPlayer*>* FPeers = nullptr;
  TXRace* FPlayerRace = nullptr;               // not owned
  std::unique_ptr<TXStateMachine> FGlobalStateMachine, FGroupsStateMachine;
  Integer FGlobalStateMachineInterval = 500, FGroupsStateMachineInterval = 500;
  TXControlMode FControlMode = cmPlayer;
  bool FEnabled = true;
  std::vector<TXPlayer*> FFriends, FEnemies;   // not owned
  std::unique_ptr<TXProgressPartition> FPartition;
  std::unique_ptr<TXGroups> FGroups;
  std::unique_ptr<TXStretchGroupCollection> FStretchGroups;
  std::unique_ptr<TXArmies> FArmies, FEnemyArmies;
  std::vector<TXGameObject*> FDelayedObjects;  // not owned
  std::vector<TXGroup*> FDelayedGroups;        // not owned
  bool FDoomed = false;
  TXScriptHandle FHandle;
};
