// record_manager.h - the record manager: the project's LAN node, which records the actions that change
// the course of a game into one frame package a frame, keeps them as records (saved in the map file's
// record section), plays them back on the record clock, and in a LAN session lets the host decide and
// the clients carry out what the host's packages say. The action writers and readers are in
// record_actions.cpp. Owned by the project, which reaches it through TXRecordServices. Main thread;
// received packages arrive under the session manager's lock.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/lan/lan_manager.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/cadencer.h"

class TQVRParserStruct;
class TStream;
class TXBaseControl;
class TXGameObject;
class TXGroup;
class TXPlayer;
class TXPlayers;
class TXSpacePartition;
class TXStateMachine;
class TXWallConstructor;

// 0 none, 1 playback, 2 recording, 3 LAN session.
enum TXRecordMode : Byte { rmNone, rmPlayback, rmRecording, rmLanSession };

// The action ids of a frame package.
enum TXRecordAction : Byte
{
  raFormationSettings = 0,
  raGroupMove = 1,
  raApplyFormation = 2,
  raApplyFormationExt = 3,
  raGroupGrid = 4,
  raStretchBrush = 5,
  raTrackPointMove = 6,
  raSynch = 7,
  raChangedObjects = 8,
  raAddTrackPosition = 9,
  raClearTrackPositions = 10,
  raDeleteTrackPosition = 11
};

// The owner kinds of a synchronisation (action 7).
enum TXSynchOwner : Byte { soNone = 0, soGroup = 1, soGameObject = 2, soPlayer = 3, soGui = 4 };

// What the record manager needs of the project above it.
class TXRecordServices
{
public:
  virtual ~TXRecordServices() = default;
  virtual TXPlayers* Players() const = 0;
  virtual TXSpacePartition* SpacePartition() const = 0;
  virtual TXWallConstructor* WallConstructor() const = 0;
  virtual TXBaseControl* GuiRoot() const = 0;
  // The project runs (pmRun): the LAN events reach the GUI root.
  virtual bool ProjectRuns() const = 0;
  // The clock's advance this frame: the speed factor times the frame's delta, 0 while paused.
  virtual Double ClockAdvance() const = 0;
  virtual Single TerrainHeightAt(Single AX, Single AZ) const = 0;
  virtual Single MapWidth() const = 0;
  virtual Single MapHeight() const = 0;
  // The map being read is a replay (gmtReplay).
  virtual bool ReplayMap() const = 0;
  // This frame's step: its length, the clock time it reached and the frame's new time; false while
  // the clock is paused (the game does not step).
  virtual bool FrameTimes(TQVRPlannedStep& ATimes) const = 0;
  // The game's clock goes on from these times (the step's and the new time; DeltaTime unused).
  virtual void RebaseTimes(const TQVRPlannedStep& ATimes) = 0;
};

class TXRecordManager : public TXLanManager
{
public:
  explicit TXRecordManager(TXProject* AProject, const TXLanSettings& ASettings = TXLanSettings());
  // Ends the session while this class's overrides still run; frees the records.
  ~TXRecordManager() override;

  // Not owned; the project installs it. Without one the manager records nothing it cannot reach.
  void SetServices(TXRecordServices* AServices) { FServices = AServices; }
  TXRecordServices* Services() const { return FServices; }

  TXRecordMode Mode() const { return FMode; }
  void SetMode(TXRecordMode AValue) { FMode = AValue; }
  // Non-zero while a LAN session is active.
  Integer LanRole() const { return State() != 0 ? 1 : 0; }
  // The project's build version, written into the records.
  const String& ProjectBuildVersion() const { return BuildVersion(); }
  void SetProjectBuildVersion(const String& AText) { SetBuildVersion(AText); }
  bool Playing() const { return FPlaying; }
  bool RecordEnabled() const { return FRecordEnabled; }
  void SetRecordEnabled(bool AValue) { FRecordEnabled = AValue; }
  bool RecordInitializeEnabled() const { return FRecordInitializeEnabled; }
  void SetRecordInitializeEnabled(bool AValue) { FRecordInitializeEnabled = AValue; }
  TQVRParserStruct* RecordTree() const { return FRecordTree.get(); }

  // ---- the frame
  // Frame begin: in recording, what was recorded since the last frame's end is stored with its clock;
  // then clock += the clock's advance of the frame.
  void AdvanceClock();
  // Frame end: plays what is due, records the changed objects, stores and sends the frame package,
  // runs the tag states of flagged objects.
  void EndFrame();
  Double Clock() const { return FClock; }
  void SetClock(Double AValue) { FClock = AValue; }
  // Called after each stored or played package's object pass (the session tool's digest).
  std::function<void(const TXPackage* APackage)> OnPackageDone;

  // ---- records
  // Recording off; records and received packages let go; clock, play index and tree back to empty.
  void ClearRecords();
  void RestoreRecordEnabled() { FRecordEnabled = FRecordInitializeEnabled; }
  // Script CleanRecordManager: ClearRecords, then RestoreRecordEnabled.
  void Clean();
  Integer RecordCount() const { return Integer(FRecords.size()); }
  const TXPackage* GetRecord(Integer AIndex) const;   // nullptr outside the list
  Integer PlayIndex() const { return FPlayIndex; }
  const TXPackage* FramePackage() const { return FFramePackage.get(); }
  Integer ReceivedCount() const { return Integer(FReceived.size()); }
  // False for an empty payload; else stamped with the clock (as a single) and kept.
  bool StoreRecord(const TXSharedPackage& APackage);
  // The record block of the map file. Reading raises EReadError on a damaged block (the records
  // read so far stay); the clock starts at 0 for a replay, and a replay that holds its frames puts
  // the game's clock at the times its recording started from.
  void SaveToStream(TStream* AStream) const;
  void LoadFromStream(TStream* AStream);

  // ---- the frames: each step the recorded game made, so that a replay makes the same ones
  // In recording and LAN modes every unpaused frame after the records were cleared is kept (each
  // step's times from the project); the block keeps them after the records, marked in its reserved
  // bytes, so that older readers skip them. A replay that has them steps by them: PlanStep is the
  // cadencer's step plan. A replay written before has none and steps by the clock.
  void RecordFrame(const TQVRPlannedStep& AFrame) { FFrames.push_back(AFrame); }
  Integer FrameCount() const { return Integer(FFrames.size()); }
  const TQVRPlannedStep& FrameBase() const { return FFrameBase; }
  void SetFrameBase(const TQVRPlannedStep& ABase) { FFrameBase = ABase; }
  Integer FrameIndex() const { return FFrameIndex; }
  // The next recorded step once AGathered (the clock's time since the last one) covers it, in
  // playback of a replay that has its frames; paNone otherwise and once they are all played.
  TQVRPlanAnswer PlanStep(Double AGathered, TQVRPlannedStep& AStep);

  // ---- authority and permission
  // Whether this node decides the game by itself: in playback only while recording is disabled; in a
  // LAN session the host; otherwise True.
  bool IsLocalAuthority() const;
  // Whether the state may run now; flagged states are synchronised on the way.
  bool CanRunState(TXStateMachine* AMachine, Integer AStateIndex);

  // ---- the recording hooks: whether the caller may carry the action out now
  bool RecordGroupMove(TXGroup* AGroup, const TVector3f& ATarget);
  bool RecordGroupApplyFormation(TXGroup* AGroup);
  bool RecordGroupApplyFormationExt(TXGroup* AGroup);
  bool RecordGroupGrid(TXGroup* AGroup);
  bool RecordGroupStretchBrush(TXGroup* AGroup);
  bool RecordGroupAddTrackPosition(TXGroup* AGroup);
  bool RecordGroupClearTrackPositions(TXGroup* AGroup);
  bool RecordGroupDeleteTrackPosition(TXGroup* AGroup, Integer AIndex);
  // Notes the move of a group's member; its action 6 is written at the end of the frame.
  bool RecordTrackPointMove(TXGameObject* AObject);
  // The track-point moves of the frame (action 6), one per object that moved, as the objects stand
  // at the end of the frame; the node that records them stands where every player puts them.
  void RecordMovedObjects();
  // Action 8 for every unique object flagged changed.
  void RecordChangedObjects();

  // ---- synchronisation (action 7)
  bool BeginSynch(TXStateMachine* AMachine);
  void EndSynch();
  void SynchState(Integer AStateIndex);
  void SynchIntValue(Integer AIndex, bool AOnlyChanged);
  void SynchFloatValue(Integer AIndex, bool AOnlyChanged);
  void SynchStringValue(Integer AIndex, bool AOnlyChanged);
  void SynchIntRegister(Integer ARegister);
  void SynchFloatRegister(Integer ARegister);
  void SynchStringRegister(Integer ARegister);
  bool SynchOpen() const { return FSynch != nullptr; }

  // ---- playing
  // Plays the actions in order; an unknown id or a failing action drops the rest (False).
  bool PlayPackage(TXPackage* APackage);
  // The host's check of a client's package: only actions 4, 5 and 7 of the client's own player, 7
  // only for states flagged LanClientRecord. False for the first action refused; the actions before
  // it have been played.
  bool PlayClientPackage(TXPackage* APackage, Integer ASenderID);
  // The actions of a package as text, one a line, for a person; stops at an unknown id or a cut.
  static std::vector<String> DescribeActions(TXPackage* APackage);

  // ---- LAN events: inherited, then the GUI root's routine when the project runs
  void DoClientConnected(TXLanClientInfoBase* AInfo) override;
  void DoClientDisconnected(TXLanClientInfoBase* AInfo) override;
  void DoError(TXLanClientInfoBase* AInfo) override;
  void DoTerminated(Integer ACode) override;
  void DoClientInfoChanged(TXLanClientInfoBase* AInfo) override;
  void DoServerListChanged() override;
  void DoStateReceived(TXLanClientInfoBase* AInfo) override;
  void DoStatus(Integer ACode) override;
  void DoGameStart() override;
  void ReceiveGamePackage(TXPackage* APackage) override;

  // ---- ending the session from a script
  // Ends the session (Terminate), with ALeaveLobby also lobby mode (Shutdown): at once, or, while a
  // LAN event's GUI state runs or a TXLanEndHold lives, once the outermost of them has returned,
  // so that no session ends under the operation that raised the event.
  void RequestSessionEnd(bool ALeaveLobby);
  bool SessionEndPending() const { return FPendingEnd != peNone; }

  // ---- engine build: objects whose destruction scripts requested during the frame
  void AddDestroyRequest(TXGameObject* AObject);
  void FreeDestroyRequests();

  // The manager whose CanRunState the state machines ask (the last one made); nullptr when none.
  static TXRecordManager* Active();

private:
  friend class TXLanEndHold;
  enum TXPendingEnd : Byte { peNone, peTerminate, peShutdown };
  void HoldEnds() { ++FEndHolds; }
  // The outermost release carries out the end asked for meanwhile.
  void ReleaseEnds();

  // The gate of the hooks: whether to record into the frame package, and the answer.
  enum class THookGate { Allow, Deny, Record, RecordAndDeny };
  THookGate Gate(TXRecordAction AAction) const;
  bool Hook(TXRecordAction AAction, const std::function<bool(TXPackage*)>& AWrite);
  // Action 0 before a move or formation of a group whose formation changed.
  void WriteFormationIfChanged(TXGroup* AGroup);
  // The object pass of the end of the frame.
  void ObjectPass();
  void PlayStored(const TXSharedPackage& APackage);
  bool DuePlayback() const;
  void NewFramePackage();
  void GuiLanEvent(const std::function<void(TXBaseControl&)>& AEvent);
  // The action readers (record_actions.cpp); false fails the action.
  bool PlayAction(TXPackage* APackage, Byte AAction);
  bool ClientMayPlay(TXPackage* APackage, Byte AAction, const String& APlayer);
  void WriteSynchOwner(TXPackage* APackage, TXSynchOwner AKind, void* AOwner);
  void WriteGroupRef(TXPackage* APackage, const TXGroup* AGroup) const;
  // The references of a package; nullptr for none and for one that names nothing. ANone tells
  // "none" (255), AID gives the object's unique id as read.
  TXGroup* ReadGroupRef(TXPackage* APackage, bool* ANone = nullptr) const;
  TXPlayer* ReadPlayerRef(TXPackage* APackage) const;
  TXGameObject* ReadObjectRef(TXPackage* APackage, Integer* AID = nullptr) const;
  Integer ObjectRef(const TXGameObject* AObject) const;
  bool PlaySynch(TXPackage* APackage, const String* AClientPlayer);
  // Logs a package's action that did not play, and why (the rest of the package is dropped).
  void LogRefusedAction(const TXPackage* APackage, Byte AAction, const String& AWhy) const;
  // Where a played track-point move or object synchronisation puts the object (y: ground + 3.25,
  // from where its coordinate change drops it onto the ground).
  void PlaceTrackPointMove(TXGameObject* AObject, Single AAngle, Byte AIndex, Single AX, Single AZ);
  void PlaceObject(TXGameObject* AObject, Single AX, Single AZ);

  TXRecordServices* FServices = nullptr;       // not owned
  bool FPlaying = false;
  bool FPlaysHostPackages = false;             // this node joined the running session as a client
  TXRecordMode FMode = rmNone;
  TXSharedPackage FFramePackage;
  std::vector<Integer> FMovedObjects;          // unique ids of the frame's track-point moves, in order
  std::vector<TXPackage*> FReceived;           // owned, oldest first; back to the pool when played
  std::vector<TXSharedPackage> FRecords;
  Integer FPlayIndex = 0;
  Double FClock = 0;
  TXPackage* FSynch = nullptr;                 // the open synchronisation, from the pool
  TXStateMachine* FSynchMachine = nullptr;
  Integer FSeedBase = 0;
  bool FRecordEnabled = true;
  bool FRecordInitializeEnabled = true;
  std::unique_ptr<TQVRParserStruct> FRecordTree;
  std::vector<Cardinal> FDestroyList;          // handles of the objects
  Integer FEndHolds = 0;
  TXPendingEnd FPendingEnd = peNone;
  // The random state the frames start from: the program-wide generator, the global seed and the
  // seed counter (the weather reseeds from it), pinned from the start of a game's recording on.
  struct TXRecordSeeds
  {
    Integer Program = 0;
    Integer Global = 0;
    bool Pinned = false;
    Int64 CounterNext = 0, CounterStep = 0;
  };
  // The frames start now: the clock's times and the random state.
  void TakeFrameStart();
  // A replay's game starts from its recording's times and random state.
  void PutFrameStart();

  std::vector<TQVRPlannedStep> FFrames;        // the recorded frames' steps, oldest first
  TQVRPlannedStep FFrameBase;                  // the times the frames start from (no DeltaTime)
  TXRecordSeeds FFrameSeeds;
  Integer FFrameIndex = 0;                     // the next frame a replay plays
  bool FFrameOpen = false;                     // a frame began since the records were cleared
};

// Holds the session ends scripts ask for while it lives (see RequestSessionEnd); nil holds nothing.
class TXLanEndHold
{
public:
  explicit TXLanEndHold(TXRecordManager* AManager) : FManager(AManager)
  {
    if (FManager)
      FManager->HoldEnds();
  }
  ~TXLanEndHold();
  TXLanEndHold(const TXLanEndHold&) = delete;
  TXLanEndHold& operator=(const TXLanEndHold&) = delete;

private:
  TXRecordManager* FManager;                   // not owned
};
