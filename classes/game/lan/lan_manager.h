// lan_manager.h - the LAN session manager on the LAN node: it brings every node of a session through
// waiting, loading and running, asks the project for the one map every node loads (a map file, or a
// random map generated from the descriptor in the server info's map text), and hands the game-action
// packages the nodes exchange to the record manager, its subclass.
// Main thread; received actions are handed over under the manager's lock.
#pragma once

#include <map>
#include <mutex>

#include "game/lan/lan.h"

// A node's info with the two bytes of the start handshake.
class TXLanClientInfo : public TXLanClientInfoBase
{
public:
  // The base fields, then Byte IsHost, Byte Ready.
  void ReadFromPackage(TXPackage* APackage) override;
  void WriteToPackage(TXPackage* APackage) const override;
  void Reset() override;                       // also both bytes to 0

  Byte IsHost = 0;                             // 1 on the host's own info
  Byte Ready = 0;                              // 0 nothing yet, 1 asked to start, 2 has loaded
};

// The map a session asks the project for: a file, or the fields of a generated map.
struct TXLanMapRequest
{
  bool Generate = false;
  String MapFileName;                          // not generated: the map file
  String MapFile, Zone, Preset;
  Integer Width = 256, Height = 256, NumCells = 5;
  Int64 RandKey = 1;
  Integer SeasonInd = 0, WaterInd = 0;
  String MapInfoFile, TrigFile, SndVolFile, AmbSndFile, InitMachineFile, InitMachineState, GuiFile, GuiState;
  String LightName;
};

// The server info's map text as a request. A descriptor is a text that holds "|" after its leading
// blanks and control characters and splits (as delimited text, quotes allowed) into at least 20
// fields; anything else is a map file name. False, with the reason, when a descriptor's size is out
// of range (sides 16 to 1024, cells 1 to 16). A file field that is absolute, climbs with "..", or
// lacks its extension is dropped (emptied) and named in ADropped.
bool LanMapRequestFromText(const String& AText, TXLanMapRequest& ARequest, String& AError, String* ADropped = nullptr);

// The session state.
enum TXLanSessionState : Byte { lssNone = 0, lssWaiting = 1, lssLoading = 2, lssRunning = 3 };

// The game kinds of the session.
enum : Word { lkRequestStart = 1110, lkStart = 1111, lkLoaded = 1120, lkGo = 1121, lkFrame = 1200 };

class TXLanManager : public TXLan
{
public:
  explicit TXLanManager(TXProject* AProject, const TXLanSettings& ASettings = TXLanSettings());
  // Ends the session while this class's overrides still run. A subclass does the same in its own.
  ~TXLanManager() override;

  void DoClientDisconnected(TXLanClientInfoBase* AInfo) override;
  void DoTerminated(Integer ACode) override;
  void DoGamePackage(TXLanClientInfoBase* AInfo, TXPackage* APackage) override;
  void AfterStart() override;
  std::unique_ptr<TXLanClientInfoBase> CreateClientInfo() override;
  // Joins only while the session waits (state 1): a node that came later would wait for ever.
  bool AcceptsJoin() const override;
  // The session runs: every node has loaded.
  virtual void DoGameStart();
  // A copy of a received frame package (from the pool): returned to the pool here.
  virtual void ReceiveGamePackage(TXPackage* APackage);
  // The project carries the map request out between frames; false refuses it.
  std::function<bool(const TXLanMapRequest& ARequest)> OnMapRequest;

  TXLanClientInfo* GetMyInfo() { return static_cast<TXLanClientInfo*>(MyInfo()); }
  TXLanSessionState SessionState() const { return TXLanSessionState(FSessionState); }
  bool IsHost() const { return State() == lsHosting || State() == lsLocked; }
  // The host's node ID as this node knows it (its own on the host).
  Integer HostID();
  // Script LanDoStart: in state 1 the own Ready := 1 and kind 1110 to all and here.
  void RequestStart();
  // Script LanDoReady: in state 2 the own Ready := 2 and kind 1120 to all and here.
  void ReportLoaded();
  // Nothing for an empty payload; a client queues it to the host, the host to every client.
  void SendGamePackage(const TXSharedPackage& APackage);
  // Host: the player a member plays for, frozen when the start (1111) went out (the host's own
  // first, then each member's unless another has it); empty for a spectator, a member without a
  // player, or an unknown node.
  String AssignedPlayer(Integer AID) const;
  // Host: the member AID plays APlayer from now on (empty: none). False, and nothing changes, when
  // another member plays it already (names compared without regard to case).
  bool AssignPlayer(Integer AID, const String& APlayer);
  // Why the last start of this session was refused here (the map request); empty when none was.
  const String& LastRefusal() const { return FLastRefusal; }

protected:
  std::mutex FReceiveLock;                     // guards the hand-over of received actions

private:
  bool AllReady(Byte ALevel);
  void SendSessionKind(Word AKind);
  void StartLoading();

  Byte FSessionState = lssNone;
  std::map<Integer, String> FAssignedPlayers;
  String FLastRefusal;
};
