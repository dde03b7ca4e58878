// lan.cpp - the LAN node: discovery, the TCP star of a session, sending and the sender thread.
// Who sent a package is never taken from its header where a connection can tell: the host stamps
// every package with the ID of the connection it came on (its remote address), a client hears only
// its host, and a joining connection is admitted only after its password was checked on it.
#include "game/lan/lan.h"

#include <algorithm>

#include "game/lan/public_server.h"
#include "game/lan/send_data_thread.h"
#include "platform/local_host.h"
#include "platform/net_context.h"
#include "platform/program.h"
#include "platform/sockets.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

using TLanClock = std::chrono::steady_clock;

namespace {

// Game kinds the host carries out itself and never passes on between clients (Why: a member could
// otherwise make the others start, or feed them frames the host never sent).
bool LanHostOnlyKind(Word AKind)
{
  return (AKind >= 1110 && AKind <= 1121) || AKind == 1200;
}

// The flag, not the values, tells whether the lookup has run, so an empty name or an address of 0
// is not looked up again by the getters.
String LanHostName;
Integer LanLocalIP = 0;
bool LanIdentityRead = false;

} // namespace

// --- identity ---------------------------------------------------------------------------------

Integer LanIpToInt(const String& AText)
{
  Cardinal Address = 0;
  return StringToIPv4(AText, Address) ? Integer(Address) : 0;
}

// The cast undoes the one in LanIpToInt: an address with the top bit set is a negative ID and
// still comes back as the same text.
String LanIpToString(Integer AID) { return IPv4ToString(Cardinal(AID)); }

namespace {

// The levels of nodes from ANode down (ANode the first); stops counting past ALimit.
Integer LanTreeDepth(const TQVRParserStruct* ANode, Integer ALimit)
{
  // The limit shrinks by one per level, so it bounds the recursion too. With a limit of 2 a chain
  // of five nodes returns 3, which is enough to be over it.
  Integer Deepest = 0;
  for (Integer I = 0; I < ANode->Count() && Deepest < ALimit; ++I)
    Deepest = std::max(Deepest, LanTreeDepth(ANode->Items(I), ALimit - 1));
  return Deepest + 1;
}

} // namespace

// A null ATree checks the size alone; ReadStateBlob uses that before it parses. AWhy, when given,
// is written in either case, an empty text meaning that the tree fits.
bool LanStateTreeFits(const TQVRParserStruct* ATree, Int64 ABytes, String* AWhy)
{
  String Why;
  if (ABytes > cStateTreeMaxBytes)
    Why = Format("%d bytes, more than %d", Integer(std::min<Int64>(ABytes, 0x7FFFFFFF)), Integer(cStateTreeMaxBytes));
  else if (ATree && LanTreeDepth(ATree, cStateTreeMaxDepth) > cStateTreeMaxDepth)
    Why = Format("more than %d levels deep", cStateTreeMaxDepth);
  if (AWhy)
    *AWhy = Why;
  return Why.empty();
}

void InitLocalHostIdentity()
{
  LanHostName = LocalHostName();
  LanLocalIP = Integer(DefaultRouteIPv4());
  LanIdentityRead = true;
}

const String& GetLocalHostName()
{
  if (!LanIdentityRead)
    InitLocalHostIdentity();
  return LanHostName;
}

Integer GetLocalIP()
{
  if (!LanIdentityRead)
    InitLocalHostIdentity();
  return LanLocalIP;
}

// --- construction -----------------------------------------------------------------------------

TXLan::TXLan(TXProject* AProject, const TXLanSettings& ASettings)
  : FSettings(ASettings), FServerSocket(std::make_unique<TServerSocket>()),
    FClientSocket(std::make_unique<TClientSocket>()), FProject(AProject),
    FStateBlob(std::make_unique<TQVRParserStruct>()), FBuildVersion(::BuildVersion()),
    FSendThread(std::make_unique<TSendDataThread>()), FTimeoutTimer(std::make_unique<TNetTimer>())
{
  // Discovery, when enabled, opens here, before any session; the TCP sockets open only in
  // CreateGame or JoinGame.
  ConfigureSockets();
}

void TXLan::ConfigureSockets()
{
  // An explicit local address wins, then a bind address that names one interface, then the address
  // of the default route. FLocalIP is this node's ID until a connection shows which address it
  // really uses.
  if (!FSettings.LocalAddress.empty())
    FLocalIP = LanIpToInt(FSettings.LocalAddress);
  else if (!FSettings.BindAddress.empty() && FSettings.BindAddress != "0.0.0.0")
    FLocalIP = LanIpToInt(FSettings.BindAddress);
  else
    FLocalIP = GetLocalIP();

  // Both sockets share one set of limits; connecting is bounded by the receive timeout.
  TSocketLimits Limits;
  Limits.MaxPendingOutput = FSettings.MaxPendingOutput;
  Limits.SendTimeoutMs = FSettings.SendTimeoutMs;
  Limits.ConnectTimeoutMs = FSettings.ReceiveTimeoutMs;
  FServerSocket->BindAddress = FSettings.BindAddress;
  FServerSocket->Port = FSettings.TcpPort;
  FServerSocket->Limits = Limits;
  FClientSocket->BindAddress = FSettings.BindAddress;
  FClientSocket->Port = FSettings.TcpPort;
  FClientSocket->Limits = Limits;
  // The error handlers and the accept filter stay set between sessions. HookSocketEvents and
  // UnhookSocketEvents switch only connect, disconnect and read.
  FServerSocket->OnClientError = [this](TCustomWinSocket* ASocket, const String& AMessage) { OnSocketError(ASocket, AMessage); };
  FServerSocket->AcceptFilter = [this](Cardinal AAddress) { return AcceptsPendingFrom(AAddress); };
  FClientSocket->OnError = [this](TCustomWinSocket* ASocket, const String& AMessage) { OnSocketError(ASocket, AMessage); };

  if (FSettings.DiscoveryEnabled) {
    FUdp = std::make_unique<TUdpSocket>();
    FUdp->DatagramBudget = FSettings.DatagramBudget;
    FUdp->OnRead = [this](std::span<const Byte> AData, Cardinal AFrom, Word AFromPort) { OnUDPRead(AData, AFrom, AFromPort); };
    String Error;
    // A port that cannot be opened is not fatal: with FUdp null, Broadcast returns false, and the
    // node can still host or join by address.
    if (!FUdp->Open(FSettings.BindAddress, FSettings.UdpPort, &Error)) {
      LanLog("TXLan: " + Error);
      FUdp.reset();
    }
  }
}

bool TXLan::ApplySettings(const TXLanSettings& ASettings)
{
  // Refused while FState is not 0, so addresses and limits do not change under a running session.
  if (FState != 0)
    return false;
  // ConfigureSockets makes a new discovery socket only when discovery is on; without this line the
  // old one would live on when the new settings turn it off.
  FUdp.reset();
  FSettings = ASettings;
  ConfigureSockets();
  return true;
}

TXLan::~TXLan() { EndSession(); }

// FEnded lets the steps run once, also when the destructor follows an explicit call. The sender
// thread stops first, so it no longer sends while Terminate closes the sockets.
void TXLan::EndSession()
{
  if (FEnded)
    return;
  FEnded = true;
  StopSendThread();
  Terminate(0);
  if (IsPublicServerMode())
    PublicServerLeave();
  ClearClients();
  FTimeoutTimer->Stop();
}

void TXLan::StopSendThread() { FSendThread->Stop(); }

// Made at first use. FMyInfo keeps the ownership even while FClients lists the same object, which
// is why ClearClients and DropClient spare it.
TXLanClientInfoBase* TXLan::MyInfo()
{
  if (!FMyInfo) {
    FMyInfo = CreateClientInfo();
    FMyInfo->SetID(FLocalIP);
  }
  return FMyInfo.get();
}

TXLanServerInfoBase* TXLan::ServerInfo()
{
  if (!FServerInfo) {
    FServerInfo = CreateServerInfo();
    FServerInfo->SetID(FLocalIP);
    FServerInfo->SetHost(GetLocalHostName());
  }
  return FServerInfo.get();
}

// --- virtual operations -----------------------------------------------------------------------

void TXLan::LanLog(const String& AText) const
{
  if (ProgramKind() == pkEditor)
    DebugLog(AText);
}

namespace {

void LanPackageAssertion(bool ACondition, const String& AText)
{
  DebugAssert(ACondition, AText);
}

// Every program with a LAN node hands its packages the debug log's assertion.
[[maybe_unused]] const bool cPackageAssertionSet = (SetPackageAssertion(LanPackageAssertion), true);

}  // namespace

void TXLan::LanAssert(bool ACondition, const String& AText) const
{
  if (ProgramKind() == pkEditor)
    DebugAssert(ACondition, AText);
}

// The info is in FClients by now. The handler may end the session, so AdmitJoin looks at the list
// again after this call and CreateGame at the state.
void TXLan::DoClientConnected(TXLanClientInfoBase* AInfo)
{
  LanLog("Connecting");
  if (OnClientConnected)
    OnClientConnected(AInfo);
}

void TXLan::DoClientDisconnected(TXLanClientInfoBase* AInfo)
{
  LanLog("Disconnecting");
  if (OnClientDisconnected)
    OnClientDisconnected(AInfo);
}

void TXLan::DoError(TXLanClientInfoBase* AInfo)
{
  LanLog("Error");
  if (OnError)
    OnError(AInfo);
}

void TXLan::DoTerminated(Integer ACode)
{
  LanLog("Terminated");
  if (OnTerminated)
    OnTerminated(ACode);
}

void TXLan::DoClientInfoChanged(TXLanClientInfoBase* AInfo)
{
  if (OnClientInfoChanged)
    OnClientInfoChanged(AInfo);
}

void TXLan::DoGamePackage(TXLanClientInfoBase* AInfo, TXPackage* APackage)
{
  if (OnGamePackage)
    OnGamePackage(AInfo, APackage);
}

void TXLan::DoServerListChanged()
{
  if (OnServerListChanged)
    OnServerListChanged();
}

void TXLan::DoStateReceived(TXLanClientInfoBase*) {}
void TXLan::DoStatus(Integer) {}
void TXLan::AfterStart() {}

// Called just before a socket opens, so that its first connect event is not missed.
void TXLan::HookSocketEvents()
{
  FHooked = true;
  FClientSocket->OnConnect = [this](TCustomWinSocket* ASocket) { OnSocketConnect(ASocket); };
  FClientSocket->OnDisconnect = [this](TCustomWinSocket* ASocket) { OnSocketDisconnect(ASocket); };
  FClientSocket->OnRead = [this](TCustomWinSocket* ASocket) { OnSocketRead(ASocket); };
  FServerSocket->OnClientConnect = [this](TCustomWinSocket* ASocket) { OnSocketConnect(ASocket); };
  FServerSocket->OnClientDisconnect = [this](TCustomWinSocket* ASocket) { OnSocketDisconnect(ASocket); };
  FServerSocket->OnClientRead = [this](TCustomWinSocket* ASocket) { OnSocketRead(ASocket); };
}

// Called before the sockets close, so that closing them does not come back through
// OnSocketDisconnect, which itself calls Terminate.
void TXLan::UnhookSocketEvents()
{
  FHooked = false;
  FClientSocket->OnConnect = nullptr;
  FClientSocket->OnDisconnect = nullptr;
  FClientSocket->OnRead = nullptr;
  FServerSocket->OnClientConnect = nullptr;
  FServerSocket->OnClientDisconnect = nullptr;
  FServerSocket->OnClientRead = nullptr;
}

std::unique_ptr<TXLanClientInfoBase> TXLan::CreateClientInfo() { return std::make_unique<TXLanClientInfoBase>(); }
std::unique_ptr<TXLanServerInfoBase> TXLan::CreateServerInfo() { return std::make_unique<TXLanServerInfoBase>(); }

bool TXLan::AcceptsJoin() const
{
  // Why MaxNodes: a peer joining from many addresses would grow the session and every send without bound.
  return (FState == lsHosting || FState == lsLocked) && GetClientCount() < FSettings.MaxNodes;
}

// --- lists ------------------------------------------------------------------------------------

TXLanServerInfoBase* TXLan::GetServer(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetServerCount() ? FServers[size_t(AIndex)].get() : nullptr;
}

TXLanServerInfoBase* TXLan::FindServer(Integer AID) const
{
  for (auto It = FServers.rbegin(); It != FServers.rend(); ++It)
    if ((*It)->ID() == AID)
      return It->get();
  return nullptr;
}

TXLanClientInfoBase* TXLan::GetClient(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetClientCount() ? FClients[size_t(AIndex)] : nullptr;
}

TXLanClientInfoBase* TXLan::FindClient(Integer AID) const
{
  for (auto It = FClients.rbegin(); It != FClients.rend(); ++It)
    if ((*It)->ID() == AID)
      return *It;
  return nullptr;
}

void TXLan::ClearClients()
{
  std::vector<TXLanClientInfoBase*> Clients;
  // The list is emptied before the infos are deleted, so nothing reaches a deleted info through
  // FClients.
  Clients.swap(FClients);
  for (TXLanClientInfoBase* Info : Clients)
    if (Info != FMyInfo.get())
      delete Info;
}

void TXLan::DropClient(TXLanClientInfoBase* AInfo, bool AAnnounce)
{
  // A null info stands for a connection that was never admitted; there is nobody to drop then.
  if (!AInfo || AInfo == FMyInfo.get())
    return;
  if (AAnnounce) {
    // Kind 103 carries the leaver's ID as its sender, and that is how the clients know whom to
    // remove.
    TXPooledPackage Left(103);
    SendPackage(Left.Get(), AInfo, false, nullptr);
  }
  // The order matters: the info leaves the list, the handler may still read it, and only then is
  // it deleted.
  FClients.erase(std::remove(FClients.begin(), FClients.end(), AInfo), FClients.end());
  DoClientDisconnected(AInfo);
  delete AInfo;
}

// --- discovery --------------------------------------------------------------------------------

bool TXLan::FitsDatagram(const TXPackage* APackage) const
{
  return APackage->HeldSize() <= FSettings.MaxDatagramSize;
}

// The caller has to hand the package back with ReleasePackage.
TXPackage* TXLan::ServerInfoPackage(Word AKind)
{
  TXPackage* Package = AcquirePackage();
  Package->Reset(AKind);
  ServerInfo()->WriteToPackage(Package);
  return Package;
}

// False when discovery is off, the package is too big or the address cannot be read. The callers
// here go on regardless, since a game can be joined by address without discovery.
bool TXLan::Broadcast(TXPackage* APackage, Integer ASenderID)
{
  if (!FUdp || !FitsDatagram(APackage))
    return false;
  Cardinal Address = 0;
  if (!StringToIPv4(FSettings.DiscoveryAddress, Address))
    return false;
  FUdp->SetTarget(Address, FSettings.UdpPort, true);
  return APackage->SendUDP(ASenderID, 0, FUdp.get());
}

// Only asks: the answers arrive later in OnUDPRead, which adds the hosts and reports the change.
// The emptied list is not reported.
void TXLan::RefreshServersList()
{
  FServers.clear();
  TXPooledPackage Ask(1);
  Broadcast(Ask.Get(), MyInfo()->ID());
}

// Handles four kinds: 1 asks for games, 2 and 4 bring a host's info, and 3 takes a host off the
// list. Hosts are looked up by the address the datagram came from, not by the sender ID in its
// header.
void TXLan::OnUDPRead(std::span<const Byte> AData, Cardinal AFrom, Word)
{
  // Why: a datagram from beyond the local network is a hostile peer's (made-up games, reflected searches).
  if (!IsLocalNetworkIPv4(AFrom))
    return;
  TXPooledPackage Package(0);
  if (Package->LoadFromDatagram(AData, FSettings.Limits) != rsComplete) {
    LanAssert(false, "UDP Internal error");
    return;
  }
  const Word Kind = Package->GetKind();
  if (Kind == 1) {
    // Only an open game on the local network answers; a locked game, a client and an idle node
    // stay silent.
    if (FState != lsHosting || IsPublicServerMode() || !FUdp)
      return;
    // Why one answer per source and interval: a flood of searches would make this host flood back.
    const auto Now = TLanClock::now();
    const auto Interval = std::chrono::milliseconds(FSettings.AnswerIntervalMs);
    // The time is noted only when an answer goes out. With an interval of 500 ms, a question 200
    // ms after an answered one gets nothing, and one 600 ms after it is answered, whatever came in
    // between.
    auto Answered = FAnswered.find(AFrom);
    if (Answered != FAnswered.end() && Now - Answered->second < Interval)
      return;
    // Entries whose interval has run out would not hold back an answer any more, so forgetting
    // them changes nothing.
    if (FAnswered.size() >= 1024)
      std::erase_if(FAnswered, [&](const auto& AEntry) { return Now - AEntry.second >= Interval; });
    FAnswered[AFrom] = Now;
    TXPackage* Answer = ServerInfoPackage(2);
    if (FitsDatagram(Answer)) {
      FUdp->SetTarget(AFrom, FSettings.UdpPort);
      Answer->SendUDP(ServerInfo()->ID(), 0, FUdp.get());
    }
    ReleasePackage(Answer);
    return;
  }
  // The sender test drops this node's own announcement, which a broadcast can bring back to it.
  if (Kind < 2 || Kind > 4 || Package->GetSenderID() == FLocalIP)
    return;
  const Integer ID = Integer(AFrom);
  if (Kind == 3) {
    auto It = std::find_if(FServers.begin(), FServers.end(), [ID](const auto& AServer) { return AServer->ID() == ID; });
    if (It == FServers.end())
      return;
    FServers.erase(It);
    DoServerListChanged();
    return;
  }
  TXLanServerInfoBase* Server = FindServer(ID);
  std::unique_ptr<TXLanServerInfoBase> Created;
  if (!Server) {
    // Why capped, and kept only once read whole: made-up announcements would grow the list for ever.
    if (GetServerCount() >= FSettings.MaxServers)
      return;
    Created = CreateServerInfo();
    Created->SetID(ID);
    Server = Created.get();
  }
  try {
    Server->ReadFromPackage(Package.Get());
  } catch (const EXPackageRead&) {
    LanAssert(false, "UDP Internal error");
    return;
  }
  if (Created)
    FServers.push_back(std::move(Created));
  DoServerListChanged();
}

// --- sessions ---------------------------------------------------------------------------------

bool TXLan::CreateGame(const String& APassword)
{
  // Ends a session that is still running. On an idle node it returns at once, so values set in
  // ServerInfo() beforehand are kept.
  Terminate(0);
  if (!IsPublicServerMode()) {
    // The game is announced by datagrams: an info too big for one is refused at once.
    TXPackage* Info = ServerInfoPackage(2);
    const bool Fits = FitsDatagram(Info);
    ReleasePackage(Info);
    if (!Fits)
      return false;
  }
  // Set before the server listens, because DispatchPackage hands join requests to the host's
  // handler only in a hosting state.
  FState = lsHosting;
  ServerInfo()->SetHost(GetLocalHostName());
  MyInfo()->SetSpectator(false);
  FClients.push_back(MyInfo());
  // In this mode the node does not listen itself. Package 412 describes the game to the public
  // server and carries the password, and FOwnID is used as it stands instead of the local address.
  if (IsPublicServerMode()) {
    ServerInfo()->SetSecured(false);
    ServerInfo()->SetPassword(String());
    ServerInfo()->SetID(FOwnID);
    MyInfo()->SetID(FOwnID);
    TXPooledPackage Create(412);
    Create->WriteInteger(ServerInfo()->MaxPlayers());
    Create->WriteShortString(APassword);
    Create->WriteShortString(ServerInfo()->Name());
    Create->WriteShortString(ServerInfo()->MapFile());
    Create->WriteInteger(ServerInfo()->Money());
    Create->WriteBoolean(ServerInfo()->FogOfWar());
    Create->WriteByte(ServerInfo()->BattleField());
    SendToPublicServer(Create.Get());
    AfterStart();
    DoClientConnected(MyInfo());
    // AfterStart or the connect handler may have ended the game already, so the state is asked
    // again rather than true returned.
    return FState == lsHosting || FState == lsLocked;
  }
  ServerInfo()->SetSecured(!APassword.empty());
  ServerInfo()->SetPassword(APassword);
  FOwnID = FLocalIP;
  ServerInfo()->SetID(FOwnID);
  MyInfo()->SetID(FOwnID);
  HookSocketEvents();
  String Error;
  // Why False when the server cannot listen: a game nobody can join is not hosted.
  if (!FServerSocket->Open(&Error)) {
    LanLog("TXLan.CreateGame: " + Error);
    // Undone step by step instead of through Terminate, so that DoTerminated does not report a
    // game that never began.
    FState = lsIdle;
    UnhookSocketEvents();
    ClearClients();
    FOwnID = 0;
    return false;
  }
  AfterStart();
  DoClientConnected(MyInfo());
  TXPackage* Announce = ServerInfoPackage(2);
  Broadcast(Announce, ServerInfo()->ID());
  ReleasePackage(Announce);
  return FState == lsHosting || FState == lsLocked;
}

// True only means that the attempt has begun. On a direct connection OnSocketConnect sends the
// request, kind 101, once the connection stands; the host's 201 or 202 then decides in
// HandleClientPackage.
bool TXLan::JoinGame(const String& APassword, const String& AHost, bool ASpectator)
{
  Terminate(0);
  FJoinRefused = false;
  FState = lsClient;
  ServerInfo()->SetPassword(APassword);
  MyInfo()->SetSpectator(ASpectator);
  if (IsPublicServerMode()) {
    // Here AHost is a number and not an address; a text that is no number gives 0.
    ServerInfo()->SetID(StrToIntDef(AHost, 0));
    MyInfo()->SetID(FOwnID);
    TXPooledPackage Join(414);
    Join->WriteInteger(ServerInfo()->ID());
    SendToPublicServer(Join.Get());
    // The same layout as the request in OnSocketConnect: the password, then this node's info.
    TXPooledPackage Request(101);
    Request->WriteString(APassword);
    MyInfo()->WriteToPackage(Request.Get());
    SendToPublicServer(Request.Get());
    AfterStart();
    return true;
  }
  FOwnID = FLocalIP;
  // The host's ID is not known yet and comes with its 201. The own ID is provisional too, until
  // OnSocketConnect sees the local address of the connection.
  ServerInfo()->SetID(0);
  MyInfo()->SetID(FOwnID);
  // The client socket also serves as the connection to the public server, so host, port and TLS
  // options are all set anew for a direct join.
  FClientSocket->Host = AHost;
  FClientSocket->Port = FSettings.TcpPort;
  FClientSocket->Tls = TTlsClientOptions();
  HookSocketEvents();
  FClientSocket->Open();
  AfterStart();
  return true;
}

// Ends the session but not the connection to the public server, which is left to Shutdown. FState
// becomes idle before anything else, so a further call from a handler returns at once.
void TXLan::Terminate(Integer ACode)
{
  if (FState == lsIdle)
    return;
  LanLog("TXLan.Terminate");
  // Kept because the goodbye further down is sent only by a former host, and FState no longer
  // tells.
  const Byte Former = FState;
  FState = lsIdle;
  const bool Lobby = IsPublicServerMode();
  if (Lobby) {
    if (TXLanPublicServerClient* Own = FPublicServer->FindClient(FOwnID))
      FPublicServer->LeaveSession(Own);
  } else
    UnhookSocketEvents();
  DoTerminated(ACode);
  // Walks a copy, as a handler may change FClients. An info that has left the list may be deleted
  // already, so it is compared by its pointer and not read.
  const std::vector<TXLanClientInfoBase*> Clients = FClients;
  for (TXLanClientInfoBase* Info : Clients)
    if (std::find(FClients.begin(), FClients.end(), Info) != FClients.end())
      DoClientDisconnected(Info);
  ClearClients();
  if (Lobby) {
    TXPooledPackage Leave(416);
    SendToPublicServer(Leave.Get());
  } else {
    if (Former == lsHosting || Former == lsLocked) {
      // Kind 3 takes the game off the other nodes' lists. After LockServer it is a repeat, which a
      // node without such an entry ignores.
      TXPooledPackage Gone(3);
      Broadcast(Gone.Get(), ServerInfo()->ID());
    }
    // A direct session's ID ends with it. With the public server FOwnID is kept, as the next
    // CreateGame or JoinGame needs it.
    FOwnID = 0;
  }
  // Reset only now, because the goodbye above still needs the ID in ServerInfo().
  MyInfo()->Reset();
  ServerInfo()->Reset();
  // With the public server the client socket stays open, so the node can start another session
  // over it.
  if (!Lobby)
    CloseSockets();
}

// With the events unhooked, closing no longer reaches OnSocketDisconnect, so the connection
// records have to be dropped here.
void TXLan::CloseSockets()
{
  UnhookSocketEvents();
  FServerSocket->Close();
  FClientSocket->Close();
  ForgetAllConnections();
}

void TXLan::Shutdown(Integer ACode)
{
  Terminate(ACode);
  if (IsPublicServerMode())
    PublicServerLeave();
}

// Takes the game off the lists: kind 3 removes the entry that other nodes hold, and in lsLocked
// OnUDPRead no longer answers searches. A second call does nothing.
void TXLan::LockServer()
{
  if (FState != lsHosting)
    return;
  FState = lsLocked;
  if (IsPublicServerMode()) {
    TXPooledPackage Lock(418);
    Lock->WriteInteger(GetClientCount());
    for (TXLanClientInfoBase* Info : FClients) {
      Lock->WriteInteger(Info->ID());
      Lock->WriteByte(Info->Team());
    }
    SendToPublicServer(Lock.Get());
    return;
  }
  TXPooledPackage Gone(3);
  Broadcast(Gone.Get(), ServerInfo()->ID());
}

void TXLan::KillClient(Integer AID)
{
  if ((FState != lsHosting && FState != lsLocked) || !FindClient(AID))
    return;
  if (IsPublicServerMode()) {
    TXPooledPackage Kill(437);
    Kill->WriteInteger(AID);
    SendToPublicServer(Kill.Get());
    return;
  }
  // Only closes the connection. Dropping the info and telling the others is the work of
  // OnSocketDisconnect.
  if (TCustomWinSocket* Connection = AdmittedConnection(AID))
    Connection->Close();
}

// Like the setters after it, this changes ServerInfo() at once in any state; SendServerInfo sends
// something only while this node hosts.
void TXLan::SetServerMapFile(const String& AText)
{
  ServerInfo()->SetMapFile(AText);
  SendServerInfo();
}

void TXLan::SetServerBattleFieldMode(Byte AValue)
{
  ServerInfo()->SetBattleField(AValue);
  SendServerInfo();
}

void TXLan::SetServerFogOfWarMode(bool AValue)
{
  ServerInfo()->SetFogOfWar(AValue);
  SendServerInfo();
}

void TXLan::SetServerMoney(Integer AValue)
{
  ServerInfo()->SetMoney(AValue);
  SendServerInfo();
}

void TXLan::SetMyTeam(Byte AValue)
{
  MyInfo()->SetTeam(AValue);
  SendMyClientInfo();
}

// Changes the own info only; unlike SetMyTeam it sends nothing.
void TXLan::SetMyScore(Integer AValue) { MyInfo()->SetScore(AValue); }

void TXLan::SetClientScore(Integer AID, Integer AScore)
{
  if (TXLanClientInfoBase* Info = FindClient(AID))
    Info->SetScore(AScore);
  // Only the public server is told. In a direct session the score changes on this node alone.
  if ((FState == lsHosting || FState == lsLocked) && IsPublicServerMode()) {
    TXPooledPackage Score(439);
    Score->WriteInteger(AID);
    Score->WriteInteger(AScore);
    SendToPublicServer(Score.Get());
  }
}

void TXLan::SetMyNick(const String& AText)
{
  MyInfo()->SetNick(AText);
  FMyNick = AText;
}

void TXLan::SetMyPassword(const String& AText)
{
  // Wiped before the assignment, which may give up the old buffer with its contents.
  WipeSecret(FMyPassword);
  FMyPassword = AText;
}

// Speaks to up to three audiences: searching nodes by kind 4, while the game is open and direct;
// the members by kind 200; and the public server by kind 426.
void TXLan::SendServerInfo()
{
  if (FState != lsHosting && FState != lsLocked)
    return;
  if (FState == lsHosting && !IsPublicServerMode()) {
    TXPackage* Announce = ServerInfoPackage(4);
    Broadcast(Announce, ServerInfo()->ID());
    ReleasePackage(Announce);
  }
  TXPackage* Changed = ServerInfoPackage(200);
  Send(Changed, nullptr, false);
  ReleasePackage(Changed);
  if (IsPublicServerMode()) {
    TXPooledPackage Info(426);
    Info->WriteShortString(ServerInfo()->Name());
    Info->WriteShortString(ServerInfo()->MapFile());
    Info->WriteInteger(ServerInfo()->Money());
    Info->WriteBoolean(ServerInfo()->FogOfWar());
    Info->WriteByte(ServerInfo()->BattleField());
    SendToPublicServer(Info.Get());
  }
}

void TXLan::SendMyClientInfo()
{
  if (FState == lsIdle)
    return;
  TXPooledPackage Info(100);
  MyInfo()->WriteToPackage(Info.Get());
  // Delivered locally as well, so that DoClientInfoChanged also runs on this node.
  Send(Info.Get(), nullptr, true);
  if (IsPublicServerMode()) {
    TXPooledPackage Team(427);
    Team->WriteByte(MyInfo()->Team());
    SendToPublicServer(Team.Get());
  }
}

void TXLan::SendParser(Integer AID, const TQVRParserStruct* ATree)
{
  if (FState == lsIdle || !ATree)
    return;
  String Bytes;
  ATree->SaveToBytes(Bytes);
  String Why;
  // Why not sent beyond the bounds: every member would drop it.
  if (!LanStateTreeFits(ATree, Int64(Bytes.size()), &Why)) {
    DebugErrorLog("TXLan.SendParser: the tree is not sent: " + Why);
    return;
  }
  // The layout ReadStateBlob expects: the ID, then the tree's bytes up to the end of the payload,
  // without a length of their own.
  TXPooledPackage Blob(50);
  Blob->WriteInteger(AID);
  Blob->WriteBuffer(Bytes.data(), Integer(Bytes.size()));
  Send(Blob.Get(), nullptr, false);
}

// --- sending ----------------------------------------------------------------------------------

void TXLan::Transmit(TXPackage* APackage, const TXSharedPackage& AShared, Integer ASenderID, Integer ATargetID)
{
  // With AShared set, the package and the socket go to the sender thread as shared pointers, so
  // both may outlive this call. Otherwise the package is sent here, before the call returns.
  auto Put = [&](TCustomWinSocket* ASocket, const std::shared_ptr<TCustomWinSocket>& AShareSocket) {
    if (AShared) {
      FSendThread->EnsureStarted();
      FSendThread->Add(AShared, ASenderID, ATargetID, AShareSocket);
    } else
      APackage->SendToSocket(ASenderID, ATargetID, ASocket);
    // Counted once per receiver, so a package to three clients adds three times its size; a queued
    // one counts before it has gone out.
    FBytesSent += APackage->GetDataSize();
  };
  // A client has one connection, to its host or to the public server, and so has a host that plays
  // through the public server. ATargetID goes along with the package for the other side to act on.
  if (FState == lsClient || ((FState == lsHosting || FState == lsLocked) && IsPublicServerMode())) {
    if (std::shared_ptr<TCustomWinSocket> Socket = FClientSocket->SharedSocket())
      Put(Socket.get(), Socket);
    return;
  }
  if (FState != lsHosting && FState != lsLocked)
    return;
  // Only admitted connections hear the session; a joining one hears nothing before its 201 (Why: it
  // has not passed the password yet).
  for (Integer I = FServerSocket->ActiveConnections() - 1; I >= 0; --I) {
    TCustomWinSocket* Socket = FServerSocket->Connection(I);
    auto It = FConnections.find(Socket);
    // Target 0 reaches each admitted connection. Another target reaches the one with that ID, and
    // the loop ends there because a second join from the same address is refused.
    if (It == FConnections.end() || !It->second.Admitted || (ATargetID != 0 && It->second.ID != ATargetID))
      continue;
    Put(Socket, FServerSocket->SharedConnection(Socket));
    if (ATargetID != 0)
      return;
  }
}

// Runs a package of this node through the same dispatch as a received one. It is rewound so that
// the handlers read it from the start, and the null socket tells them that it came from no
// connection.
void TXLan::Deliver(TXPackage* APackage, TXLanClientInfoBase* AFrom, Integer ASenderID, Integer ATargetID)
{
  APackage->Rewind();
  APackage->SetSenderID(ASenderID);
  APackage->SetTargetID(ATargetID);
  DispatchPackage(APackage, AFrom ? AFrom : MyInfo(), nullptr);
}

// A package whose target is this node is not sent but handled here, whatever ADeliverLocally says.
// Without ATo the target is 0: the others get it, and this node too if ADeliverLocally asks for
// it.
void TXLan::SendPackage(TXPackage* APackage, TXLanClientInfoBase* AFrom, bool ADeliverLocally, TXLanClientInfoBase* ATo)
{
  if (!APackage)
    return;
  const Integer Sender = AFrom ? AFrom->ID() : MyInfo()->ID();
  const Integer Target = ATo ? ATo->ID() : 0;
  if (Target != MyInfo()->ID())
    Transmit(APackage, nullptr, Sender, Target);
  if (Target == MyInfo()->ID() || ADeliverLocally)
    Deliver(APackage, AFrom, Sender, Target);
}

// Routes as SendPackage does but leaves the sending to the sender thread. The IDs are queued
// beside the package, so one package can wait for several receivers.
void TXLan::QueuePackage(const TXSharedPackage& APackage, TXLanClientInfoBase* AFrom, bool ADeliverLocally, TXLanClientInfoBase* ATo)
{
  if (!APackage)
    return;
  const Integer Sender = AFrom ? AFrom->ID() : MyInfo()->ID();
  const Integer Target = ATo ? ATo->ID() : 0;
  if (Target != MyInfo()->ID())
    Transmit(APackage.get(), APackage, Sender, Target);
  if (Target == MyInfo()->ID() || ADeliverLocally)
    Deliver(APackage.get(), AFrom, Sender, Target);
}

void TXLan::Send(TXPackage* APackage, TXLanClientInfoBase* ATo, bool ADeliverLocally)
{
  if (FState != lsIdle)
    SendPackage(APackage, nullptr, ADeliverLocally, ATo);
}

void TXLan::SendQueued(const TXSharedPackage& APackage, TXLanClientInfoBase* ATo, bool ADeliverLocally)
{
  if (FState != lsIdle)
    QueuePackage(APackage, nullptr, ADeliverLocally, ATo);
}

void TXLan::QueueToHost(const TXSharedPackage& APackage)
{
  // On the host the server's ID is this node's own, so nothing is queued and the package is
  // handled at once.
  if (FState != lsIdle)
    QueuePackage(APackage, nullptr, false, FindClient(ServerInfo()->ID()));
}

// --- connections ------------------------------------------------------------------------------

TCustomWinSocket* TXLan::AdmittedConnection(Integer AID) const
{
  for (const auto& [Socket, Connection] : FConnections)
    if (Connection.Accepted && Connection.Admitted && Connection.ID == AID)
      return const_cast<TCustomWinSocket*>(Socket);
  return nullptr;
}

// Null before admission, even if a member has the same ID: a second connection from a member's
// address that closes must not take that member out of the game.
TXLanClientInfoBase* TXLan::ClientOfConnection(const TCustomWinSocket* ASocket) const
{
  auto It = FConnections.find(ASocket);
  if (It == FConnections.end() || !It->second.Admitted)
    return nullptr;
  return FindClient(It->second.ID);
}

// Gives back the receive package and drops what the sender thread still holds for the socket. The
// timer runs only while there are connections; OnSocketConnect starts it again.
void TXLan::ForgetConnection(TCustomWinSocket* ASocket)
{
  auto It = FConnections.find(ASocket);
  if (It == FConnections.end())
    return;
  ReleasePackage(It->second.Receive);
  FConnections.erase(It);
  FSendThread->DropConnection(ASocket);
  if (FConnections.empty())
    FTimeoutTimer->Stop();
}

void TXLan::ForgetAllConnections()
{
  // Takes the first record each time, since ForgetConnection erases it and an iterator kept across
  // the call would be invalid.
  while (!FConnections.empty())
    ForgetConnection(const_cast<TCustomWinSocket*>(FConnections.begin()->first));
}

// Answers true in any case; room is made by closing an old connection that has not joined.
// Admitted members are left out of the counts and are not closed here.
bool TXLan::AcceptsPendingFrom(Cardinal AAddress)
{
  // Why the oldest goes: a joining node asks at once, so a connection that has waited longest is
  // the likeliest one that never will; refusing the newcomer would let idle connections keep every
  // player out.
  TCustomWinSocket* OldestSame = nullptr;
  TCustomWinSocket* OldestAll = nullptr;
  Integer All = 0, Same = 0;
  TLanClock::time_point SameSince = TLanClock::time_point::max(), AllSince = TLanClock::time_point::max();
  for (const auto& [Socket, Connection] : FConnections) {
    if (!Connection.Accepted || Connection.Admitted)
      continue;
    ++All;
    if (Connection.Opened < AllSince) {
      AllSince = Connection.Opened;
      OldestAll = const_cast<TCustomWinSocket*>(Socket);
    }
    if (Cardinal(Connection.ID) == AAddress) {
      ++Same;
      if (Connection.Opened < SameSince) {
        SameSince = Connection.Opened;
        OldestSame = const_cast<TCustomWinSocket*>(Socket);
      }
    }
  }
  // The limit per address comes first: if it is 4, a fifth connection from one address closes that
  // address's own oldest and not a stranger's.
  TCustomWinSocket* Drop = Same >= FSettings.MaxPendingJoinsPerAddress ? OldestSame
                           : All >= FSettings.MaxPendingJoins           ? OldestAll
                                                                        : nullptr;
  if (Drop) {
    LanLog("TXLan: too many connections have not joined: the oldest, from " + LanIpToString(Integer(Drop->RemoteAddress())) +
           ", closes for one from " + LanIpToString(Integer(AAddress)));
    // Closed after the loop, because closing can erase the record from the map that the loop
    // walks.
    Drop->Close();
  }
  return true;
}

// Why: a peer that stalls half way through a package, or connects and never joins, holds a connection for ever.
void TXLan::CheckConnectionTimeouts()
{
  const auto Now = TLanClock::now();
  const auto Limit = std::chrono::milliseconds(FSettings.ReceiveTimeoutMs);
  const auto JoinLimit = std::chrono::milliseconds(FSettings.JoinTimeoutMs);
  // Late connections are gathered first and closed afterwards, as Close can erase records while
  // the map is walked. Closing one may also drop others, so each is looked up again before it is
  // touched.
  std::vector<std::pair<TCustomWinSocket*, const char*>> Late;
  for (const auto& [Socket, Connection] : FConnections) {
    const bool Pending = Connection.Accepted && !Connection.Admitted;
    // Waiting is renewed by each whole package, Opened only by the connect. A peer that keeps
    // sending packages but does not join passes this test and meets the join limit below. An
    // admitted connection between packages meets neither, so a quiet member stays.
    if ((Connection.Partial || Pending) && Now - Connection.Waiting > Limit)
      Late.emplace_back(const_cast<TCustomWinSocket*>(Socket), "TXLan: a connection waited too long for its package");
    else if (Pending && Now - Connection.Opened > JoinLimit)
      Late.emplace_back(const_cast<TCustomWinSocket*>(Socket), "TXLan: a connection did not join in time");
  }
  for (const auto& [Socket, Why] : Late)
    if (FConnections.count(Socket)) {
      LanLog(Why);
      Socket->Close();
    }
}

// Makes the record for a new connection, incoming or outgoing. A client that has just reached its
// host also sends its join request from here.
void TXLan::OnSocketConnect(TCustomWinSocket* ASocket)
{
  LanLog("TXLan.OnSocketConnect");
  // The node has one outgoing socket; a connection on another socket came in through the server
  // socket.
  const bool Accepted = ASocket != FClientSocket->Socket();
  TXLanConnection& Connection = FConnections[ASocket];
  if (!Connection.Receive)
    Connection.Receive = AcquirePackage();
  Connection.Receive->Clear();
  Connection.Accepted = Accepted;
  // On an accepted connection this address is the ID its packages are stamped with, so it also
  // becomes the member's ID once it joins.
  Connection.ID = Integer(ASocket->RemoteAddress());
  Connection.Waiting = Connection.Opened = TLanClock::now();
  // Checks at a quarter of the shorter timeout, kept between 20 and 1000 ms: timeouts of 10,000
  // and 15,000 ms give 2,500, cut to 1,000.
  if (!FTimeoutTimer->Running())
    FTimeoutTimer->Start(std::clamp(std::min(FSettings.ReceiveTimeoutMs, FSettings.JoinTimeoutMs) / 4, 20, 1000), true,
                         [this] { CheckConnectionTimeouts(); });
  // This is the connection to the public server. No join request goes out here, since JoinGame
  // sends it itself in that mode.
  if (IsPublicServerMode() && !Accepted) {
    DoStatus(leShellGetAuth);
    return;
  }
  // Why not for an accepted connection: a host's own ID would change with each one's local address.
  if (Accepted)
    return;
  // The own ID is the address this node reaches its host from.
  FOwnID = Integer(ASocket->LocalAddress());
  MyInfo()->SetID(FOwnID);
  if (FState == lsClient) {
    TXPooledPackage Request(101);
    Request->WriteString(ServerInfo()->Password());
    MyInfo()->WriteToPackage(Request.Get());
    // Target 0, because the host's ID is still unknown at this point.
    Request->SendToSocket(MyInfo()->ID(), 0, ASocket);
    FBytesSent += Request->GetDataSize();
  }
}

void TXLan::OnSocketDisconnect(TCustomWinSocket* ASocket)
{
  LanLog("TXLan.OnSocketDisconnect");
  // The info and the kind of connection are read before ForgetConnection erases the record they
  // come from.
  TXLanClientInfoBase* Info = ClientOfConnection(ASocket);
  // count is asked first because operator[] would add an empty record for an unknown socket.
  const bool Accepted = FConnections.count(ASocket) && FConnections[ASocket].Accepted;
  ForgetConnection(ASocket);
  // Losing the public server ends the session and the stay there.
  if (IsPublicServerMode() && !Accepted) {
    Shutdown(0);
    return;
  }
  // A client that loses its host has no session left. On a host only the one client goes, and the
  // rest play on.
  if (FState != lsHosting && FState != lsLocked) {
    Terminate(0);
    return;
  }
  DropClient(Info, true);
}

void TXLan::OnSocketError(TCustomWinSocket* ASocket, const String& AMessage)
{
  LanLog("TXLan.OnSocketError: " + AMessage);
  // One client's broken connection ends that client, not the session it is in.
  if (ASocket && FConnections.count(ASocket) && FConnections[ASocket].Accepted) {
    DoError(ClientOfConnection(ASocket));
    // Asked again because the error handler may have closed the connection already.
    if (FConnections.count(ASocket))
      ASocket->Close();
    return;
  }
  // Here the own connection or the session itself has failed. Terminate comes first, so the error
  // handler finds the node idle.
  Terminate(0);
  DoError(nullptr);
}

void TXLan::OnSocketRead(TCustomWinSocket* ASocket)
{
  // Why at most PackagesPerRead, and a package over its kind's limit closes the connection: one
  // flooding peer would otherwise hold the main thread or its memory; the rest waits a turn.
  for (Integer Count = 0; Count < FSettings.PackagesPerRead; ++Count) {
    // Looked up afresh in each round, because the package handled last may have closed this
    // connection and erased its record.
    auto It = FConnections.find(ASocket);
    if (It == FConnections.end() || !It->second.Receive)
      return;
    TXLanConnection& Connection = It->second;
    TXPackage* Package = Connection.Receive;
    const TXReceiveState State = Package->ReceiveFromSocket(ASocket, FSettings.Limits);
    if (State == rsRefused) {
      LanLog("TXLan: a package over the limit of its kind");
      ASocket->Close();
      return;
    }
    if (State == rsIncomplete) {
      // The wait is timed from the first bytes of a package and is not renewed by later pieces, so
      // a byte now and then does not hold off the timeout.
      if (Package->HeldSize() > 0 && !Connection.Partial) {
        Connection.Partial = true;
        Connection.Waiting = TLanClock::now();
      }
      return;
    }
    Connection.Partial = false;
    Connection.Waiting = TLanClock::now();
    FBytesReceived += Package->GetDataSize();
    TXLanClientInfoBase* Info;
    // Info stays null until the connection is admitted, which makes HandleHostPackage check the
    // password. On the outgoing connection the header names the member, as the host also sends
    // packages in the name of others.
    if (Connection.Accepted) {
      // The connection names the sender, whatever the header says (Why: else a member speaks as another).
      Package->SetSenderID(Connection.ID);
      Info = Connection.Admitted ? FindClient(Connection.ID) : nullptr;
    } else
      Info = FindClient(Package->GetSenderID());
    // Copied now, since a handler may drop the connection and give the package back before the
    // message below is written.
    const Word Kind = Package->GetKind();
    try {
      DispatchPackage(Package, Info, ASocket);
    } catch (const EXPackageRead& E) {
      // Only the broken package is lost: the connection stays and the loop goes on with the next
      // one.
      LanLog("TXLan: a broken package of kind " + std::to_string(Kind) + " (" + E.Message() + ")");
    }
  }
}

// --- handling ---------------------------------------------------------------------------------

namespace {

// Reads a node's info; its ID is the one the connection or the host named, also when the package
// breaks off after the info's own ID field.
void ReadLanClientInfo(TXLanClientInfoBase* AInfo, TXPackage* APackage, Integer AID)
{
  try {
    AInfo->ReadFromPackage(APackage);
  } catch (...) {
    AInfo->SetID(AID);
    throw;
  }
  AInfo->SetID(AID);
}

} // namespace

// Received packages and those from Deliver both pass through here, and the node's state picks the
// handler. An idle node drops them.
void TXLan::DispatchPackage(TXPackage* APackage, TXLanClientInfoBase* AInfo, TCustomWinSocket* ASocket)
{
  const Word Kind = APackage->GetKind();
  // Kinds 400 to 500 count only with the public server. In a direct session they go on to the
  // role's handler, which does nothing with them.
  if (IsPublicServerMode() && Kind >= 400 && Kind <= 500) {
    HandlePublicServerPackage(APackage);
    return;
  }
  if (FState == lsHosting || FState == lsLocked)
    HandleHostPackage(APackage, AInfo, ASocket);
  else if (FState == lsClient)
    HandleClientPackage(APackage, AInfo);
}

// The window runs from the first wrong password and is not stretched by later ones. With a limit
// of 5 and a window of 60,000 ms, the fifth failure shuts the address out until 60 seconds after
// the first.
bool TXLan::JoinRefusedFor(Cardinal AAddress)
{
  auto It = FJoinFailures.find(AAddress);
  if (It == FJoinFailures.end())
    return false;
  if (TLanClock::now() - It->second.Since > std::chrono::milliseconds(FSettings.JoinFailureWindowMs)) {
    FJoinFailures.erase(It);
    return false;
  }
  return It->second.Count >= FSettings.JoinFailureLimit;
}

void TXLan::NoteJoinFailure(Cardinal AAddress)
{
  const auto Now = TLanClock::now();
  // Only records past their window are swept; dropping a younger one would lift a refusal that is
  // still in force.
  if (FJoinFailures.size() >= 1024)
    std::erase_if(FJoinFailures, [&](const auto& AEntry) {
      return Now - AEntry.second.Since > std::chrono::milliseconds(FSettings.JoinFailureWindowMs);
    });
  TJoinFailures& Failures = FJoinFailures[AAddress];
  // A record just made has a Count of 0, so a new address and one whose window is over both begin
  // a window now.
  if (Failures.Count == 0 || Now - Failures.Since > std::chrono::milliseconds(FSettings.JoinFailureWindowMs)) {
    Failures.Count = 0;
    Failures.Since = Now;
  }
  ++Failures.Count;
}

// Answers with kind 202, on which the joining node ends its attempt. The connection is not closed
// here: the peer may ask again on it until the join timeout.
void TXLan::RefuseJoin(TCustomWinSocket* ASocket, Integer ATarget, const String& AReason)
{
  DebugErrorLog("TXLan: the join of " + LanIpToString(ATarget) + " refused: " + AReason);
  TXPooledPackage Refusal(202);
  if (!ASocket) {
    // Through the lobby: addressed to the joining node.
    Refusal->SetTargetID(ATarget);
    SendToPublicServer(Refusal.Get());
    return;
  }
  Refusal->SendToSocket(MyInfo()->ID(), ATarget, ASocket);
  FBytesSent += Refusal->GetDataSize();
}

// AInfo is null for a sender that is not a member. Of such a sender only the join request can
// change anything; its other packages are dropped.
void TXLan::HandleHostPackage(TXPackage* APackage, TXLanClientInfoBase* AInfo, TCustomWinSocket* ASocket)
{
  const Word Kind = APackage->GetKind();
  const Integer Sender = APackage->GetSenderID();
  switch (Kind) {
    case 100:
      if (AInfo) {
        ReadLanClientInfo(AInfo, APackage, Sender);
        DoClientInfoChanged(AInfo);
      }
      return;
    case 101: {
      // Read before anything is decided: the info follows the password, and AdmitJoin reads on
      // from there.
      const String Password = APackage->ReadString();
      // False for a request that came through the public server. A null socket then makes
      // RefuseJoin answer by way of that server.
      const bool Accepted = ASocket && FConnections.count(ASocket) && FConnections[ASocket].Accepted;
      // A member that asks again skips the checks and gets a fresh 201.
      if (!AInfo) {
        const Cardinal Address = Accepted ? ASocket->RemoteAddress() : 0;
        // Why throttled: wrong passwords from one address would otherwise be guessed without end.
        if (Accepted && JoinRefusedFor(Address)) {
          RefuseJoin(ASocket, Sender, "too many wrong passwords from this address; try again later");
          return;
        }
        // A game without a password holds an empty one, and the request must then carry an empty
        // one too. Failures are counted only for direct connections, where the address is known.
        if (Password != ServerInfo()->Password()) {
          if (Accepted)
            NoteJoinFailure(Address);
          RefuseJoin(Accepted ? ASocket : nullptr, Sender, "a wrong password");
          return;
        }
        // Why one connection per address: IDs are addresses, so a second would take over the first's.
        if (!AcceptsJoin() || FindClient(Sender)) {
          RefuseJoin(Accepted ? ASocket : nullptr, Sender,
                     FindClient(Sender) ? "this address is in the game already" : "the game takes no joins now (full, locked or started)");
          return;
        }
      }
      AdmitJoin(APackage, AInfo, Accepted ? ASocket : nullptr);
      return;
    }
    case 50:
      ReadStateBlob(APackage, AInfo);
      return;
    default:
      break;
  }
  // Kinds up to 1000 are the node's own and end here; what is left are game packages, heard from
  // members only.
  if (Kind <= 1000 || !AInfo)
    return;
  const Integer Target = APackage->GetTargetID();
  if (Target != 0 && Target != MyInfo()->ID() && !LanHostOnlyKind(Kind))
    Transmit(APackage, nullptr, Sender, 0);
  DoGamePackage(AInfo, APackage);
}

// Adds a member, or refreshes a known one, then tells it about the session and the session about
// it. The package must stand just behind the password.
void TXLan::AdmitJoin(TXPackage* APackage, TXLanClientInfoBase* AInfo, TCustomWinSocket* ASocket)
{
  const Integer ID = APackage->GetSenderID();
  TXLanClientInfoBase* Info = AInfo;
  if (Info) {
    ReadLanClientInfo(Info, APackage, ID);
  } else {
    // Held by the unique_ptr until the info is read whole: if the package breaks off, the
    // exception frees it and it was never listed.
    std::unique_ptr<TXLanClientInfoBase> Created = CreateClientInfo();
    ReadLanClientInfo(Created.get(), APackage, ID);
    Info = Created.release();
    FClients.push_back(Info);
    // Has to come before the 201 below, because Transmit passes over connections that are not
    // admitted.
    if (ASocket)
      FConnections[ASocket].Admitted = true;
    DoClientConnected(Info);
    // The handler may have ended the session or dropped this client, and Info is deleted then.
    // Only the pointer is compared, so a deleted info is not read.
    if (std::find(FClients.begin(), FClients.end(), Info) == FClients.end())
      return;
  }
  // Carries the host's ID and info, a count, then the ID and info of each other node;
  // HandleClientPackage reads in the same order. The count leaves out the newcomer: a host, two
  // members and the newcomer make 4 - 1 = 3 entries.
  TXPooledPackage Accept(201);
  Accept->WriteInteger(ServerInfo()->ID());
  ServerInfo()->WriteToPackage(Accept.Get());
  Accept->WriteInteger(GetClientCount() - 1);
  for (TXLanClientInfoBase* Other : FClients)
    if (Other != Info) {
      Accept->WriteInteger(Other->ID());
      Other->WriteToPackage(Accept.Get());
    }
  SendPackage(Accept.Get(), nullptr, false, Info);
  // Sent after the 201 and in the newcomer's name. It reaches the newcomer as well, which knows
  // its own ID and ignores it.
  TXPooledPackage Joined(102);
  Info->WriteToPackage(Joined.Get());
  SendPackage(Joined.Get(), Info, false, nullptr);
}

void TXLan::HandleClientPackage(TXPackage* APackage, TXLanClientInfoBase* AInfo)
{
  const Word Kind = APackage->GetKind();
  const Integer Sender = APackage->GetSenderID();
  switch (Kind) {
    case 100:
      if (AInfo)
        ReadLanClientInfo(AInfo, APackage, Sender);
      DoClientInfoChanged(AInfo);
      return;
    case 201: {
      // A reply addressed to another node does not admit this one.
      if (APackage->GetTargetID() != MyInfo()->ID())
        return;
      ServerInfo()->SetID(APackage->ReadInteger());
      ServerInfo()->ReadFromPackage(APackage);
      // A repeated 201 refreshes the session but does not list the own info twice.
      if (std::find(FClients.begin(), FClients.end(), MyInfo()) == FClients.end()) {
        FClients.push_back(MyInfo());
        DoClientConnected(MyInfo());
      }
      const Integer Count = APackage->ReadInteger();
      // The state is asked in each round, since a connect handler may end the session, which
      // empties the list.
      for (Integer I = 0; I < Count && FState == lsClient; ++I) {
        const Integer ID = APackage->ReadInteger();
        if (ID == MyInfo()->ID()) {
          // The host lists every node but this one: an entry with the own ID is skipped.
          LanAssert(false, "TXLan: the join reply lists this node");
          // Read into an info that is thrown away, only to move the read position on to the next
          // entry.
          CreateClientInfo()->ReadFromPackage(APackage);
          continue;
        }
        // A known node is refreshed in place, so pointers to its info stay valid.
        if (TXLanClientInfoBase* Known = FindClient(ID)) {
          ReadLanClientInfo(Known, APackage, ID);
          continue;
        }
        std::unique_ptr<TXLanClientInfoBase> Created = CreateClientInfo();
        ReadLanClientInfo(Created.get(), APackage, ID);
        TXLanClientInfoBase* Info = Created.release();
        FClients.push_back(Info);
        DoClientConnected(Info);
      }
      return;
    }
    case 202:
      // Set before Terminate, so that it already holds when DoTerminated runs. JoinGame clears it
      // for the next attempt.
      FJoinRefused = true;
      Terminate(1);
      return;
    case 203:
      Terminate(0);
      return;
    case 102: {
      if (Sender == MyInfo()->ID())
        return;
      // For a node already in the list, 102 only brings newer info and is not reported as a
      // connect.
      if (AInfo) {
        ReadLanClientInfo(AInfo, APackage, Sender);
        return;
      }
      std::unique_ptr<TXLanClientInfoBase> Created = CreateClientInfo();
      ReadLanClientInfo(Created.get(), APackage, Sender);
      TXLanClientInfoBase* Info = Created.release();
      FClients.push_back(Info);
      DoClientConnected(Info);
      return;
    }
    case 103:
      // Not announced again, because the host tells its members itself.
      if (Sender != MyInfo()->ID())
        DropClient(AInfo, false);
      return;
    case 200:
      ServerInfo()->ReadFromPackage(APackage);
      DoStatus(leServerInfo);
      return;
    case 50:
      ReadStateBlob(APackage, AInfo);
      return;
    default:
      // Game packages from a sender that is not in the list are dropped.
      if (Kind > 1000 && AInfo)
        DoGamePackage(AInfo, APackage);
      return;
  }
}

// Parses the bytes twice: first into a throwaway tree that is checked, then into FStateBlob. When
// a tree is refused, the last accepted one keeps its content, its ID and its sender.
void TXLan::ReadStateBlob(TXPackage* APackage, TXLanClientInfoBase* AInfo)
{
  // Why always logged: a tree that is refused comes from a faulty or hostile peer.
  const String From = LanIpToString(APackage->GetSenderID());
  // Only a member of the session hands trees to the scripts: a connection that has not joined is
  // not heard.
  if (!AInfo) {
    DebugErrorLog("TXLan: a state tree from " + From + ", which is no member of the session, dropped");
    return;
  }
  const Integer ID = APackage->ReadInteger();
  // The tree's reader stays within the payload's bytes; a broken blob changes nothing.
  const Integer Size = APackage->BytesLeft();
  const String Bytes(reinterpret_cast<const char*>(APackage->GetData() + APackage->ReadPosition()), size_t(Size));
  TStringStream Stream(Bytes);
  auto Tree = std::make_unique<TQVRParserStruct>();
  String Why;
  // The size is judged before parsing, so an oversized blob is not parsed at all, and Why already
  // holds the reason.
  if (LanStateTreeFits(nullptr, Size, &Why) && !Tree->LoadFromStream(&Stream))
    Why = "not a property tree";
  // Depth can be judged only on the parsed tree. Why is tested first because a further check would
  // overwrite a reason found above.
  if (!Why.empty() || !LanStateTreeFits(Tree.get(), Size, &Why)) {
    DebugErrorLog("TXLan: a state tree from " + From + " dropped: " + Why);
    return;
  }
  // Read again into the blob's own node, which scripts may hold a handle to.
  Tree.reset();
  // A second stream over the same bytes, as the first has been read already.
  TStringStream Again(Bytes);
  FStateBlob->Clear();
  FStateBlob->LoadFromStream(&Again);
  // The IDs are stored before DoStateReceived, so they belong to the new tree by the time it is
  // reported.
  FLastSenderID = APackage->GetSenderID();
  FLastTargetID = APackage->GetTargetID();
  FStateBlobID = ID;
  DoStateReceived(AInfo);
}
