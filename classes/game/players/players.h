// players.h - the players of a project: the list owns them and is a cadenced component whose frame
// step advances the scenario list and then every player, the last first. It gives each new player the
// map's managers and finds players by name, control mode and handle. What the players need of the
// project above them (its mode, the record manager's authority, the scenario, the managers' player
// and selections) comes through TXPlayersServices, which the project installs. Players and groups
// deleted during a step, or while a script runs, are freed when the outermost step ends.
// Owned by the project. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/players/group_record_hook.h"
#include "game/players/player.h"

class TStream;
class TStringList;
class TXAIRegionManager;
class TXMiniMapPrimitives;
class TXScenarioList;
class TXFormationLogics;

// The project's side of the players; the players answer on their own without one (a detached list
// runs as pmRun, with the local node deciding and no scenario).
class TXPlayersServices
{
public:
  virtual ~TXPlayersServices() = default;
  virtual TXProjectMode ProjectMode() const = 0;
  virtual Double NewTime() const = 0;
  // The record manager: this node decides by itself (no replay playing, not a LAN client).
  virtual bool IsLocalAuthority() const = 0;
  // The record manager's hooks: whether the group may carry the action out now (the record manager
  // records it when it records). ATarget is the move's target point, AIndex the deleted track
  // position. Without a record manager the node decides by itself.
  virtual bool RecordGroupHook(TXGroup* AGroup, TXGroupRecordHook AHook, const TVector3f& ATarget, Integer AIndex)
  {
    (void)AGroup, (void)AHook, (void)ATarget, (void)AIndex;
    return IsLocalAuthority();
  }
  // After a movement step or mode change of a grouped object's track point; the answer does not stop
  // the walk.
  virtual void RecordTrackPointMove(TXGameObject* AObject) { (void)AObject; }
  virtual void AdvanceScenarioList(const TQVRProgressTimes& ATimes) = 0;
  virtual TXScenarioProgressMode ScenarioProgressMode() const = 0;
  // A recording scenario opens and closes a group action around a group's switched state.
  virtual void RecordGroupAction(TXGroup* AGroup) = 0;
  virtual void EndGroupAction() = 0;
  // The record manager runs a LAN session: loaded players start as cmNone.
  virtual bool LanSessionActive() const { return false; }
  // The scenario list's record inside the players' section; without a project an empty list.
  virtual void WriteScenarioList(TStream* AStream);
  virtual void ReadScenarioList(TStream* AStream);
  // Before a player is deleted: the game manager lets go of it.
  virtual void PlayerDeleting(TXPlayer* APlayer) = 0;
  // Before a group is deleted: the game manager's selection lets go of it.
  virtual void GroupDeleting(TXGroup* AGroup) = 0;
  // A game object leaves its player: the game and edit managers unpick it.
  virtual void GameObjectLeaving(TXGameObject* AObject) = 0;
  // The project's scene gathers its change reports while the players' section loads (nested; the
  // outermost end reports once).
  virtual void SceneBeginUpdate() {}
  virtual void SceneEndUpdate() {}
  // The map's size in world units and its world cells per unit (the integer nearest to the square
  // root of its WorldResolution); false without a map.
  virtual bool MapGeometry(Integer& AWidth, Integer& AHeight, Integer& ACellsPerUnit) const
  {
    (void)AWidth, (void)AHeight, (void)ACellsPerUnit;
    return false;
  }
  // The project's picking of game objects along a segment: the nearest hit and where (none without
  // a project).
  virtual bool PickGameObject(const TVector3f& AStart, const TVector3f& AEnd, TXGameObject*& AObject, TVector3f& APoint)
  {
    (void)AStart, (void)AEnd, (void)APoint;
    AObject = nullptr;
    return false;
  }
};

// The packed handle keeps 15 bits of each index: at most this many players, and groups per player.
inline constexpr Integer cMaxPackedHandleIndex = 0x7FFF;

class TXPlayers : public TQVRCadenceAbleComponent
{
public:
  explicit TXPlayers(TComponent* AOwner = nullptr);
  ~TXPlayers() override;                       // the players, the last first
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The frame step: nothing while disabled; the scenario list, then every player, the last first.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // The times of the last frame step (the cadencer's), for objects that animate on their own.
  const TQVRProgressTimes& LastProgressTimes() const { return FLastProgressTimes; }

  // The managers every player added from now on gets (not owned).
  TXRaces* Races = nullptr;
  TXWorld* World = nullptr;
  TXSpacePartition* SpacePartition = nullptr;
  TXDateTimeManager* DateTimeManager = nullptr;
  TXTerrain* Terrain = nullptr;
  TXMiniMapPrimitives* MiniMap = nullptr;     // the mini-map's primitives, where objects show themselves
  TXSoundLibraryCollection* SoundLibraries = nullptr;
  TXPFXSourceLibrary* PFXSourceLibrary = nullptr;
  TXMaterialLibraryInterfaceCollection* MaterialInterfaces = nullptr;
  TXDecalManager* DecalManager = nullptr;
  TXSeasonSet* SeasonSet = nullptr;
  TXTrackPointLibrary* TrackPointLibrary = nullptr;
  TXAnimationsLibrary* AnimationsLibrary = nullptr;
  TXPlayersServices* Services = nullptr;       // not owned
  // Hears of the members that leave groups (set by the manager itself; not owned).
  TXAIRegionManager* AIRegionManager = nullptr;

  // The owning project; a different one first deletes every player.
  TComponent* Project() const { return FProject; }
  void SetProject(TComponent* AValue);
  TXRaces* GetRaces() const { return Races; }
  // The project's scenario list (not owned).
  TXScenarioList* ScenarioList() const { return FScenarioList; }
  void SetScenarioList(TXScenarioList* AValue) { FScenarioList = AValue; }
  // False while there is no project.
  bool Enabled() const { return FEnabled && FProject; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  // Copied into every player's partition when set.
  bool UpdateSection() const { return FUpdateSection; }
  void SetUpdateSection(bool AValue);
  bool AutoClearSection() const { return FAutoClearSection; }
  void SetAutoClearSection(bool AValue);
  Integer AutoClearInterval() const { return FAutoClearInterval; }
  void SetAutoClearInterval(Integer AValue);
  Single InitialArmyDist = 8.0f;
  // One instance of each formation logic and the drag line, shared by the players (owned).
  TXFormationLogics* Logics() const { return FLogics.get(); }
  Single ArmyDistKoef = 0.2f;

  // ---- the list
  // A new player "Player<count>" at the end; nil (logged) once its index would not fit the packed
  // group handle.
  TXPlayer* AddPlayer();
  TXPlayer* GetPlayer(Integer AIndex) const;   // nil outside the list
  Integer GetPlayerCount() const { return Integer(FPeers.size()); }
  Integer Count() const { return GetPlayerCount(); }
  Integer IndexOfPlayer(const TXPlayer* APlayer) const;
  // Moves the player at AFrom to ATo, the others closing up (nothing unless both lie inside the
  // list): a saved game's static players take their places back after a load kept them first.
  void MovePlayer(Integer AFrom, Integer ATo);
  const std::vector<TXPlayer*>& Peers() const { return FPeers; }
  // Resets the game manager's player when it is this one, takes it out of every friend and enemy
  // list and frees it. While a step or a script runs it leaves the list at once and is freed at the
  // step's end. Nothing outside the list.
  void DeletePlayerAt(Integer AIndex);
  void DeletePlayer(TXPlayer* APlayer);
  void ClearPlayers();                         // the last first
  // Frees what was deleted during a step; the step's end and the project's frame call it.
  void FreeDoomed();

  // ---- lookups
  TXPlayer* FindPlayerByName(const String& AName) const;   // the first in any case; nil when none
  // The named player when it is cmPlayer, else the first cmPlayer player, else the named one (or nil).
  TXPlayer* FindHumanPlayer(const String& AName) const;
  void GetPlayerNames(TStringList* AList) const;
  void GetPlayerNamesByControlMode(TStringList* AList, TXControlMode AMode) const;
  TXGameObject* FindGameObjectByCustomName(const String& APlayerName, const String& ACustomName) const;
  Integer FindUniqIdByGameObject(TXGameObject* AObject) const;
  TXGameObject* FindGameObjectByUniqId(Integer AId) const;
  // The group of a packed group handle (TXGroup::GetHandle); nil for anything else.
  TXGroup* FindGroupByHandle(Cardinal AHandle) const;

  // ---- the players' section (players_section.cpp): the settings, every non-static player's record,
  // the friend and enemy lists (indices among the saved players) and the scenario list between
  // "PlayersBegin" and "PlayersEnd".
  void SaveToStream(TStream* AStream) const;
  // Only the players of that control mode (static ones included), with empty relation lists.
  void SaveToStreamByControlMode(TStream* AStream, TXControlMode AMode) const;
  // Deletes every player, then reads the section found from the position (none: no players).
  // AKeep (a reload of the same map, whose world stays) keeps the static players, which the section
  // leaves out, ahead of the loaded ones. Raises EReadError "Players section: offset <n>: ..." on a
  // damaged section; objects of unknown types are skipped and their faults kept in LoadFaults. The
  // space partition prepares its children afterwards.
  void LoadFromStream(TStream* AStream, bool AKeep = false);
  std::vector<String> LoadFaults;

  // ---- a saved game's ticks (players_section.cpp): per saved player its tick sections, their order,
  // objects and gathered phases, which a map's records do not hold; so a loaded game ticks on as the
  // saved one would have. ReadTicks checks the record against the players loaded (raising
  // EReadError on a damaged one) and hands the ticks back for RestoreTicks.
  void WriteTicks(TStream* AStream) const;
  std::vector<TXSavedTicks> ReadTicks(TStream* AStream) const;
  void RestoreTicks(const std::vector<TXSavedTicks>& ATicks);

  // ---- the map's after-load and before-save states (each run without the record manager's
  // permission, the machine's state and owner put back afterwards)
  void RunAfterLoadStates();
  void RunBeforeSaveStates();

private:
  TQVRProgressTimes FLastProgressTimes;
  void WriteSectionHead(TStream* AStream) const;
  void WriteSectionTail(TStream* AStream) const;
  void RunLoadSaveStates(bool AAfterLoad);
  void RunLoadSaveStateSteps(bool AAfterLoad);

  TComponent* FProject = nullptr;              // not owned
  std::unique_ptr<TXFormationLogics> FLogics;
  TXScenarioList* FScenarioList = nullptr;     // not owned
  bool FEnabled = true;
  bool FUpdateSection = true, FAutoClearSection = true;
  Integer FAutoClearInterval = 60000;
  std::vector<std::unique_ptr<TXPlayer>> FPlayers;
  std::vector<TXPlayer*> FPeers;
  std::vector<std::unique_ptr<TXPlayer>> FDoomed;
  friend class TXPlayer;
  Integer FRelations = 0;                      // friend and enemy entries of all players
};

// The scenario list's record of a list without scenarios: count 0, an empty machine, no name.
void XWriteEmptyScenarioList(TStream* AStream);

// Inside a players' step or a script run: deletions of players and groups wait for the step's end.
bool XPlayersDeferDeletions();
// Marks a players' step for its scope (nested steps count).
class TXPlayersStepScope
{
public:
  TXPlayersStepScope();
  ~TXPlayersStepScope();
  TXPlayersStepScope(const TXPlayersStepScope&) = delete;
  TXPlayersStepScope& operator=(const TXPlayersStepScope&) = delete;
};
