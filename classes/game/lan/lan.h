// lan.h - the LAN node TXLan: games announced and found by UDP, a session of one host and its
// clients over TCP (a star), queued sends through the sender thread, and the lobby mode in which the
// client connection leads to a public lobby server instead (lan_lobby.cpp, public_server.h).
// The node reports what happens through virtual operations that the session manager and the record
// manager override; a node ID is an IPv4 address in ID form on the LAN (sockets.h), or the number
// the lobby server assigned; 0 is nobody, and as a target everybody.
// Main thread: socket events arrive while the network context is polled; the sender thread only
// writes queued packages.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "game/lan/lan_info.h"
#include "game/lan/lan_settings.h"
#include "game/lan/package.h"
#include "rtl/types.h"

class TXProject;
class TQVRParserStruct;
class TXLanPublicServer;
class TXLanPublicServerClient;
class TSendDataThread;
class TCustomWinSocket;
class TClientSocket;
class TServerSocket;
class TUdpSocket;
class TNetTimer;

// The node's state.
enum TXLanState : Byte
{
  lsIdle = 0,
  lsClient = 1,       // a client of a session
  lsHosting = 2,      // hosting, open to joins
  lsLocked = 3        // hosting, locked
};

// The status codes of DoStatus, as scripts know them.
enum TXLanStatus : Integer
{
  leServerInfo = 8,
  leShutdown = 10,
  leShellGetAuth = 11,
  leShellValidEmail = 12,
  leShellInvalidEmail = 13,
  leShellLogged = 14,
  leShellCoreVersionFailed = 15,
  leShellDataVersionFailed = 16,
  leShellAuthClientFailed = 17,
  leShellAuthBannedFailed = 18,
  leShellRegClientFailed = 20,
  leShellRegDataFailed = 22,
  leShellMessage = 23,
  leShellSessionMessage = 24,
  leShellSessionCreate = 25,
  leShellSessionJoin = 26,
  leShellSessionLock = 27,
  leShellSessionClose = 28,
  leShellSessionLeave = 29,
  leShellSessionInfo = 30,
  leShellClientInfo = 32,
  leShellClientConnected = 33,
  leShellClientDisconnected = 34,
  leShellClientUpdateInfo = 35,
  leShellUpdateTopList = 36
};

// The lobby protocol's version, sent with every login and registration.
inline constexpr const char* cLobbyProtocolVersion = "1.0.0.7";

// The bounds of a state tree (kind 50) a node takes from a member or sends: its binary form at most
// 1 MiB, its nodes at most 32 levels deep (the root the first).
inline constexpr Int64 cStateTreeMaxBytes = 1024 * 1024;
inline constexpr Integer cStateTreeMaxDepth = 32;
// Whether ATree, whose binary form takes ABytes, keeps within them; AWhy then says which it passes.
bool LanStateTreeFits(const TQVRParserStruct* ATree, Int64 ABytes, String* AWhy = nullptr);

// Dotted text to ID and back (0 for text that is not an address).
Integer LanIpToInt(const String& AText);
String LanIpToString(Integer AID);
// The machine's host name and the default route's IPv4 address, read once.
void InitLocalHostIdentity();
const String& GetLocalHostName();
Integer GetLocalIP();

class TXLan
{
public:
  TXLan(TXProject* AProject, const TXLanSettings& ASettings = TXLanSettings());
  // Stops the sender thread and ends the session. A class that overrides the event operations ends
  // the session in its own destructor (EndSession), so that its overrides still run.
  virtual ~TXLan();
  TXLan(const TXLan&) = delete;
  TXLan& operator=(const TXLan&) = delete;

  // --- what the node reports (subclasses override) ---
  virtual void DoClientConnected(TXLanClientInfoBase* AInfo);
  virtual void DoClientDisconnected(TXLanClientInfoBase* AInfo);
  virtual void DoError(TXLanClientInfoBase* AInfo);
  virtual void DoTerminated(Integer ACode);          // 0 a normal end, 1 refused by the host
  virtual void DoClientInfoChanged(TXLanClientInfoBase* AInfo);
  virtual void DoGamePackage(TXLanClientInfoBase* AInfo, TXPackage* APackage);
  virtual void DoServerListChanged();
  virtual void DoStateReceived(TXLanClientInfoBase* AInfo);
  virtual void DoStatus(Integer ACode);
  virtual void AfterStart();                         // after hosting or joining started
  virtual void HookSocketEvents();
  virtual std::unique_ptr<TXLanClientInfoBase> CreateClientInfo();
  virtual std::unique_ptr<TXLanServerInfoBase> CreateServerInfo();
  // Whether the host admits a new node now: while hosting (open or locked) and below MaxNodes nodes.
  virtual bool AcceptsJoin() const;

  std::function<void(TXLanClientInfoBase* AInfo)> OnClientConnected;
  std::function<void(TXLanClientInfoBase* AInfo)> OnClientDisconnected;
  std::function<void(TXLanClientInfoBase* AInfo, TXPackage* APackage)> OnGamePackage;
  std::function<void(TXLanClientInfoBase* AInfo)> OnError;
  std::function<void(Integer ACode)> OnTerminated;
  std::function<void(TXLanClientInfoBase* AInfo)> OnClientInfoChanged;
  std::function<void()> OnServerListChanged;

  // --- sessions ---
  // Hosts a game; Name, MapFile and MaxPlayers of the server info are set beforehand. False (state
  // 0) when the server cannot listen or its info does not fit a discovery datagram.
  bool CreateGame(const String& APassword);
  // Joins the game at AHost (a host name or dotted address; in lobby mode the master's lobby ID).
  bool JoinGame(const String& APassword, const String& AHost, bool ASpectator);
  void Terminate(Integer ACode);
  void Shutdown(Integer ACode);
  void LockServer();
  void KillClient(Integer AID);

  void SetServerMapFile(const String& AText);
  void SetServerBattleFieldMode(Byte AValue);
  void SetServerFogOfWarMode(bool AValue);
  void SetServerMoney(Integer AValue);
  void SetMyTeam(Byte AValue);
  void SetMyScore(Integer AValue);
  void SetClientScore(Integer AID, Integer AScore);
  void SetMyNick(const String& AText);

  // --- discovery ---
  // Forgets the discovered games and asks the network for hosted ones.
  void RefreshServersList();
  Integer GetServerCount() const { return Integer(FServers.size()); }
  TXLanServerInfoBase* GetServer(Integer AIndex) const;   // nullptr out of range
  TXLanServerInfoBase* FindServer(Integer AID) const;

  // --- the session's nodes ---
  Integer GetClientCount() const { return Integer(FClients.size()); }
  TXLanClientInfoBase* GetClient(Integer AIndex) const;   // nullptr out of range
  TXLanClientInfoBase* FindClient(Integer AID) const;     // searched from the last
  // Takes the own info out of the list and frees the others.
  void ClearClients();

  TXLanClientInfoBase* MyInfo();
  TXLanServerInfoBase* ServerInfo();
  Integer GetMyIP() const { return FLocalIP; }
  Integer OwnID() const { return FOwnID; }
  TXLanState State() const { return TXLanState(FState); }
  bool IsPublicServerMode() const { return FPublicServer != nullptr; }
  TXLanPublicServer* PublicServer() const { return FPublicServer.get(); }
  const TXLanSettings& Settings() const { return FSettings; }
  // Takes other settings while no session runs (state 0): the sockets are set up again. False in a
  // session, which keeps the settings it started with.
  bool ApplySettings(const TXLanSettings& ASettings);
  TXProject* Project() const { return FProject; }
  Int64 BytesReceived() const { return FBytesReceived; }
  Int64 BytesSent() const { return FBytesSent; }
  // Both counters back to 0 (the editor's status line counts per second).
  void ResetByteCounters() { FBytesSent = FBytesReceived = 0; }
  TSendDataThread* SendThread() const { return FSendThread.get(); }

  void SendMyClientInfo();
  void SendServerInfo();
  // Kind 50: AID, then the tree's binary form, from the own node to all. A tree beyond the state
  // tree bounds is not sent (logged): the members would drop it.
  void SendParser(Integer AID, const TQVRParserStruct* ATree);
  // The last state blob (kind 50) taken from a member (or the lobby's top list), and the last
  // message's IDs. The blob is one node for the node's life: what arrives replaces its content.
  TQVRParserStruct* StateBlob() const { return FStateBlob.get(); }
  Integer StateBlobID() const { return FStateBlobID; }
  Integer LastSenderID() const { return FLastSenderID; }
  Integer LastTargetID() const { return FLastTargetID; }

  // --- sending ---
  // From AFrom (nullptr: the own node) to ATo (nullptr: everybody); with ADeliverLocally, or when
  // addressed to the own node, the package is also handled here as if it had been received.
  void SendPackage(TXPackage* APackage, TXLanClientInfoBase* AFrom, bool ADeliverLocally, TXLanClientInfoBase* ATo);
  // The same, with every network send handed to the sender thread. The package stays unchanged
  // while shared.
  void QueuePackage(const TXSharedPackage& APackage, TXLanClientInfoBase* AFrom, bool ADeliverLocally, TXLanClientInfoBase* ATo);
  void Send(TXPackage* APackage, TXLanClientInfoBase* ATo, bool ADeliverLocally);
  void SendQueued(const TXSharedPackage& APackage, TXLanClientInfoBase* ATo, bool ADeliverLocally);
  void QueueToHost(const TXSharedPackage& APackage);
  // Handles a received package: the lobby's kinds in lobby mode, then the host's or the client's.
  // ASocket: the connection it came on, nullptr for a local delivery.
  void DispatchPackage(TXPackage* APackage, TXLanClientInfoBase* AInfo, TCustomWinSocket* ASocket = nullptr);
  // Asks the sender thread to stop and waits for it.
  void StopSendThread();

  // --- lobby mode (lan_lobby.cpp) ---
  void PublicServerEnter(const String& AHost, Word APort);
  void PublicServerLeave();
  void PublicServerLogin();
  void PublicServerRegister();
  void PublicServerUserExist(const String& AEmail);
  void PublicServerForgotPassword(const String& AEmail);
  void PublicServerSendMessage(Integer ATarget, const String& AText);
  void PublicServerSendSessionMessage(Integer ATarget, const String& AText);
  void PublicServerUpdateClientInfo(Integer AID);
  void PublicServerUpdateMySessionInfo();
  void PublicServerUpdateTopUsers(Integer ACount);
  void PublicServerCloseSession();
  void HandlePublicServerPackage(TXPackage* APackage);

  const String& MyNick() const { return FMyNick; }
  const String& MyEmail() const { return FMyEmail; }
  void SetMyEmail(const String& AText) { FMyEmail = AText; }
  // Kept only to be sent; never logged or written, and wiped when replaced or when lobby mode ends.
  void SetMyPassword(const String& AText);
  bool HasMyPassword() const { return !FMyPassword.empty(); }
  const String& MyCountry() const { return FMyCountry; }
  void SetMyCountry(const String& AText) { FMyCountry = AText; }
  const String& MyProfInfo() const { return FMyProfInfo; }
  void SetMyProfInfo(const String& AText) { FMyProfInfo = AText; }
  const String& BuildVersion() const { return FBuildVersion; }
  void SetBuildVersion(const String& AText) { FBuildVersion = AText; }
  Integer MyGameScore() const { return FMyGameScore; }
  Integer MyGamesPlayed() const { return FMyGamesPlayed; }
  Integer MyGamesWon() const { return FMyGamesWon; }
  TDateTime MyLastGame() const { return FMyLastGame; }
  const String& LastMessage() const { return FLastMessage; }
  // Whether the host refused this node's last join (kind 202); cleared when the node joins again.
  bool JoinRefused() const { return FJoinRefused; }

protected:
  // Ends the session once; the destructor of the most derived class calls it first.
  void EndSession();
  void ConfigureSockets();
  void OnUDPRead(std::span<const Byte> AData, Cardinal AFrom, Word AFromPort);
  void OnSocketConnect(TCustomWinSocket* ASocket);
  void OnSocketDisconnect(TCustomWinSocket* ASocket);
  void OnSocketRead(TCustomWinSocket* ASocket);
  void OnSocketError(TCustomWinSocket* ASocket, const String& AMessage);
  void HandleHostPackage(TXPackage* APackage, TXLanClientInfoBase* AInfo, TCustomWinSocket* ASocket);
  void HandleClientPackage(TXPackage* APackage, TXLanClientInfoBase* AInfo);
  void ReadStateBlob(TXPackage* APackage, TXLanClientInfoBase* AInfo);
  // A control package of AKind from the own node to the lobby server.
  void SendToPublicServer(TXPackage* APackage);
  // The editor build logs the node's events and assertions; the engine build runs silent.
  void LanLog(const String& AText) const;
  void LanAssert(bool ACondition, const String& AText) const;

private:
  // What the node knows of one open TCP connection.
  struct TXLanConnection
  {
    TXPackage* Receive = nullptr;        // from the pool; back to it when the connection closes
    std::chrono::steady_clock::time_point Waiting;   // since when the next package is awaited
    std::chrono::steady_clock::time_point Opened;    // when it opened: an accepted one must join in time
    bool Partial = false;                // a package has begun to arrive
    bool Admitted = false;               // host side: the node joined
    Integer ID = 0;                      // host side: the node's ID, its remote address
    bool Accepted = false;               // accepted by the server socket (not the client socket)
  };

  void ForgetConnection(TCustomWinSocket* ASocket);
  void ForgetAllConnections();
  void CheckConnectionTimeouts();
  // Makes room for a connection from AAddress under the caps on accepted connections that have not
  // joined: at a cap the oldest such connection (from that address at its own cap) closes.
  bool AcceptsPendingFrom(Cardinal AAddress);
  TCustomWinSocket* AdmittedConnection(Integer AID) const;
  TXLanClientInfoBase* ClientOfConnection(const TCustomWinSocket* ASocket) const;
  void UnhookSocketEvents();
  void CloseSockets();
  bool Broadcast(TXPackage* APackage, Integer ASenderID);
  bool FitsDatagram(const TXPackage* APackage) const;
  // The kind-2 package of the server info, from the pool (the caller releases it).
  TXPackage* ServerInfoPackage(Word AKind);
  bool JoinRefusedFor(Cardinal AAddress);
  void NoteJoinFailure(Cardinal AAddress);
  // Kind 202 to the joining node; AReason goes to the debug log.
  void RefuseJoin(TCustomWinSocket* ASocket, Integer ATarget, const String& AReason);
  void AdmitJoin(TXPackage* APackage, TXLanClientInfoBase* AInfo, TCustomWinSocket* ASocket);
  // Network sends of SendPackage or QueuePackage; AQueue hands them to the sender thread.
  void Transmit(TXPackage* APackage, const TXSharedPackage& AShared, Integer ASenderID, Integer ATargetID);
  void Deliver(TXPackage* APackage, TXLanClientInfoBase* AFrom, Integer ASenderID, Integer ATargetID);
  // Out of the list, reported and freed (never the own info); AAnnounce first tells everybody (103).
  void DropClient(TXLanClientInfoBase* AInfo, bool AAnnounce);
  // The lobby's handlers (lan_lobby.cpp).
  void LobbyLoginReply(TXPackage* APackage, bool ARegistration);
  void LobbyReadSessionFields(TXPackage* APackage, class TXLanPublicServerSession* ASession);
  void LobbyReadStates(TXPackage* APackage, class TXLanPublicServerSession* AJoin);
  void LobbyDropClientInfo(Integer AID);
  // A chat message: the last message becomes it, the status is reported, the kind goes out.
  void LobbySendMessage(Word AKind, Integer AStatus, Integer ATarget, const String& AText);
  TDateTime LobbyReadDateTime(TXPackage* APackage);
  // A player's profile as the public server sends it in the login reply and in a client's info.
  struct TXLobbyProfile {
    String Nick, Country;
    Integer Score = 0, Played = 0, Won = 0;
    TDateTime Last = 0;
    String Info;
  };
  TXLobbyProfile LobbyReadProfile(TXPackage* APackage);
  void LobbySetMyProfile(const TXLobbyProfile& AProfile);

  TXLanSettings FSettings;
  std::unique_ptr<TServerSocket> FServerSocket;
  std::unique_ptr<TClientSocket> FClientSocket;
  std::unique_ptr<TUdpSocket> FUdp;
  std::vector<std::unique_ptr<TXLanServerInfoBase>> FServers;
  std::vector<TXLanClientInfoBase*> FClients;          // owned, except the own info
  Byte FState = lsIdle;
  std::unique_ptr<TXLanClientInfoBase> FMyInfo;
  std::unique_ptr<TXLanServerInfoBase> FServerInfo;
  Int64 FBytesReceived = 0;
  Int64 FBytesSent = 0;
  TXProject* FProject = nullptr;                       // not owned
  std::unique_ptr<TQVRParserStruct> FStateBlob;
  Integer FStateBlobID = 0;
  Integer FLastSenderID = 0;
  Integer FLastTargetID = 0;
  std::unique_ptr<TXLanPublicServer> FPublicServer;
  Integer FOwnID = 0;
  String FMyNick, FMyEmail, FMyPassword, FMyCountry, FMyProfInfo, FBuildVersion;
  Integer FMyGameScore = 0, FMyGamesPlayed = 0, FMyGamesWon = 0;
  TDateTime FMyLastGame = 0;
  String FLastMessage;
  bool FJoinRefused = false;
  std::unique_ptr<TSendDataThread> FSendThread;

  Integer FLocalIP = 0;
  bool FEnded = false;
  bool FHooked = false;
  Word FLobbyPort = 0;
  std::map<const TCustomWinSocket*, TXLanConnection> FConnections;
  std::unique_ptr<TNetTimer> FTimeoutTimer;
  std::map<Cardinal, std::chrono::steady_clock::time_point> FAnswered;   // searches answered, by source
  struct TJoinFailures { Integer Count = 0; std::chrono::steady_clock::time_point Since; };
  std::map<Cardinal, TJoinFailures> FJoinFailures;
};
