// script_lan.cpp - the Lan unit's host functions: LAN games (hosting, finding, joining, the start
// handshake), the public lobby, property trees between the members of a session, and record
// synchronisation.
//
// Every function acts on the project's LAN node, the record manager (which is the session manager
// and the LAN transport as well); without a project getters give their failure values and the rest
// does nothing. What the node reports reaches scripts through the GUI root's LAN state with
// gLanEvent set (registers.h), in run mode only; on a client of a running session the state runs
// only when it is flagged LanClientExecute, as every state there. A call that raises such an event
// runs that state nested, and a
// LanTerminateGame or LanShutdown from inside it ends the session once the call that raised it has
// returned. Passwords are handed to the node and never kept, logged or shown here.
#include "game/gui/gui_root.h"
#include "game/lan/public_server.h"
#include "game/lan/record_manager.h"
#include "game/lan/send_data_thread.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/script_host/binding_table.h"
#include "game/script_host/registers.h"
#include "game/scripting/families.h"
#include "game/scripting/register_units.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/datetime.h"
#include "rtl/format.h"

namespace {

TXRecordManager* LnNode()
{
  TXProject* P = GetDMScript()->Project();
  return P ? P->RecordManager() : nullptr;
}

// Runs AOperate on the node with session ends held until it returns (nothing without a node).
template <typename F>
void LnDo(F AOperate)
{
  if (TXRecordManager* L = LnNode()) {
    const TXLanEndHold Hold(L);
    AOperate(*L);
  }
}

// AGet of the node, or AFailure without one.
template <typename R, typename F>
R LnGet(F AGet, R AFailure = R())
{
  TXRecordManager* L = LnNode();
  return L ? R(AGet(*L)) : AFailure;
}

// The lobby model while the node is in lobby mode, else nil.
TXLanPublicServer* LnLobby()
{
  TXRecordManager* L = LnNode();
  return L ? L->PublicServer() : nullptr;
}

// The session's client record at AIndex, nil outside the records: the "handle" of the ...ByIndex
// functions' families (lan.decl).
TXLanClientInfoBase* LnClient(Integer AIndex)
{
  TXRecordManager* L = LnNode();
  return L ? L->GetClient(AIndex) : nullptr;
}

// ---- session state

bool ScrIsLanGame() { return LnGet<bool>([](TXRecordManager& L) { return L.State() != lsIdle; }); }
bool ScrIsLanReady() { return LnGet<bool>([](TXRecordManager& L) { return L.SessionState() == lssRunning; }); }
void ScrLanDoReady() { LnDo([](TXRecordManager& L) { L.ReportLoaded(); }); }
void ScrLanDoStart() { LnDo([](TXRecordManager& L) { L.RequestStart(); }); }
Integer ScrGetLanMode() { return LnGet<Integer>([](TXRecordManager& L) { return L.State(); }); }
Integer ScrGetLanGameState() { return LnGet<Integer>([](TXRecordManager& L) { return L.SessionState(); }); }
void ScrLanTerminateGame() { LnDo([](TXRecordManager& L) { L.RequestSessionEnd(false); }); }
void ScrLanShutdown() { LnDo([](TXRecordManager& L) { L.RequestSessionEnd(true); }); }

// ---- hosting, finding and joining

void ScrLanCreateGame(const String& APassword, const String& AGameName, const String& AMap, Integer AMaxPlayers)
{
  LnDo([&](TXRecordManager& L) {
    TXLanServerInfoBase* Info = L.ServerInfo();
    Info->SetMaxPlayers(AMaxPlayers);
    Info->SetMapFile(AMap);
    Info->SetName(AGameName);
    L.CreateGame(APassword);
  });
}

void ScrLanJoinGame(const String& APassword, const String& AHost, bool ASpectator)
{
  LnDo([&](TXRecordManager& L) { L.JoinGame(APassword, AHost, ASpectator); });
}

void ScrLanLockServer() { LnDo([](TXRecordManager& L) { L.LockServer(); }); }
void ScrLanKillClient(Integer AID) { LnDo([&](TXRecordManager& L) { L.KillClient(AID); }); }
void ScrLanSrvSetMapFile(const String& AMap) { LnDo([&](TXRecordManager& L) { L.SetServerMapFile(AMap); }); }
void ScrLanSrvSetMoney(Integer AMoney) { LnDo([&](TXRecordManager& L) { L.SetServerMoney(AMoney); }); }
void ScrLanSrvSetFogOfWarMode(bool AMode) { LnDo([&](TXRecordManager& L) { L.SetServerFogOfWarMode(AMode); }); }
void ScrLanSrvSetBattleFieldMode(Byte AMode) { LnDo([&](TXRecordManager& L) { L.SetServerBattleFieldMode(AMode); }); }

void ScrLanSrvSetClientScore(Integer AClientID, Integer AScore)
{
  LnDo([&](TXRecordManager& L) { L.SetClientScore(AClientID, AScore); });
}

// The record keeps the team as a byte, as it goes on the wire.
void ScrLanClSetMyTeam(Integer ATeam) { LnDo([&](TXRecordManager& L) { L.SetMyTeam(Byte(ATeam)); }); }
void ScrLanClSetMyScore(Integer AScore) { LnDo([&](TXRecordManager& L) { L.SetMyScore(AScore); }); }
void ScrLanRefreshServersList() { LnDo([](TXRecordManager& L) { L.RefreshServersList(); }); }

void ScrLanGetServersListToParser(Integer AParserHandle)
{
  TQVRParserStruct* Node = XParserNodeOf(AParserHandle);
  TXRecordManager* L = LnNode();
  if (!Node || !L)
    return;
  Node->Clear();
  for (Integer I = 0; I < L->GetServerCount(); ++I)
    L->GetServer(I)->SaveToStruct(Node->ForceKey("*"));
}

bool ScrLanGetServerInfoToParser(Integer AID, Integer AParserHandle)
{
  TQVRParserStruct* Node = XParserNodeOf(AParserHandle);
  TXRecordManager* L = LnNode();
  if (!Node || !L)
    return false;
  Node->Clear();
  // In a session the node's own record is the hosted game's (on a client: the game joined).
  const TXLanServerInfoBase* Info =
    L->State() != lsIdle && L->ServerInfo()->ID() == AID ? L->ServerInfo() : L->FindServer(AID);
  if (!Info)
    return false;
  Info->SaveToStruct(Node);
  return true;
}

// ---- the local node and the members

String ScrLanMyInfoHost() { return GetLocalHostName(); }
Integer ScrLanMyInfoIP() { return LnGet<Integer>([](TXRecordManager& L) { return L.GetMyIP(); }); }
Integer ScrLanMyInfoID() { return LnGet<Integer>([](TXRecordManager& L) { return L.OwnID(); }); }
bool ScrLanMyInfoSpec()
{
  return LnGet<bool>([](TXRecordManager& L) { return L.State() != lsIdle && L.MyInfo()->Spectator(); });
}
String ScrLanMyInfoName() { return LnGet<String>([](TXRecordManager& L) { return L.MyNick(); }); }
String ScrLanMyInfoPlayer() { return LnGet<String>([](TXRecordManager& L) { return L.MyInfo()->PlayerName(); }); }
String ScrLanIpToString(Integer AIP) { return LanIpToString(AIP); }
Integer ScrLanIpToInt(const String& AIP) { return LanIpToInt(AIP); }

Integer ScrLanGetClientsCount()
{
  return LnGet<Integer>([](TXRecordManager& L) { return L.State() != lsIdle ? L.GetClientCount() : 0; });
}

Integer ScrLanGetClientIndexByID(Integer AID)
{
  TXRecordManager* L = LnNode();
  for (Integer I = L ? L->GetClientCount() - 1 : -1; I >= 0; --I)
    if (L->GetClient(I)->ID() == AID)
      return I;
  return -1;
}

// ---- trees between members

void ScrLanSendParser(Integer AID, Integer AParserHandle)
{
  const TQVRParserStruct* Node = XParserNodeOf(AParserHandle);
  LnDo([&](TXRecordManager& L) {
    if (Node && L.State() != lsIdle)
      L.SendParser(AID, Node);
  });
}

Integer ScrLanSelectParser()
{
  TXRecordManager* L = LnNode();
  if (!L)
    return 0;
  GetDMScript()->SetSelectedParserNode(L->StateBlob());
  return XParserNodeHandle(L->StateBlob());
}

Integer ScrLanGetParserID() { return LnGet<Integer>([](TXRecordManager& L) { return L.StateBlobID(); }); }

// ---- the lobby account and connection

void ScrLanSetMyNick(const String& ANick) { LnDo([&](TXRecordManager& L) { L.SetMyNick(ANick); }); }
void ScrLanSetMyEmail(const String& AEmail) { LnDo([&](TXRecordManager& L) { L.SetMyEmail(AEmail); }); }
void ScrLanSetMyCountry(const String& ACountry) { LnDo([&](TXRecordManager& L) { L.SetMyCountry(ACountry); }); }
void ScrLanSetMyPassword(const String& APassword) { LnDo([&](TXRecordManager& L) { L.SetMyPassword(APassword); }); }
void ScrLanSetMyProfInfo(const String& AInfo) { LnDo([&](TXRecordManager& L) { L.SetMyProfInfo(AInfo); }); }
void ScrLanPublicServerLogin() { LnDo([](TXRecordManager& L) { L.PublicServerLogin(); }); }
void ScrLanPublicServerRegister() { LnDo([](TXRecordManager& L) { L.PublicServerRegister(); }); }

void ScrLanPublicServerEnter(const String& AHost, Integer APort)
{
  if (APort < 1 || APort > 65535) {
    DebugErrorLog(Format("LanPublicServerEnter : port %d refused: 1 to 65535 is expected", APort));
    return;
  }
  LnDo([&](TXRecordManager& L) { L.PublicServerEnter(AHost, Word(APort)); });
}

void ScrLanPublicServerLeave() { LnDo([](TXRecordManager& L) { L.PublicServerLeave(); }); }
void ScrLanPublicServerCloseSession() { LnDo([](TXRecordManager& L) { L.PublicServerCloseSession(); }); }
void ScrLanPublicServerUserExist(const String& AEmail) { LnDo([&](TXRecordManager& L) { L.PublicServerUserExist(AEmail); }); }

void ScrLanPublicServerForgotPassword(const String& AEmail)
{
  LnDo([&](TXRecordManager& L) { L.PublicServerForgotPassword(AEmail); });
}

bool ScrIsLanPublicServerMode() { return LnLobby() != nullptr; }

// ---- lobby lists

// Clears the node and adds a child "*" per item of the lobby's list, as the item writes itself.
template <typename TItem>
void LnListToParser(Integer AParserHandle, Integer (TXLanPublicServer::*ACount)() const,
                    TItem* (TXLanPublicServer::*AItem)(Integer) const)
{
  TQVRParserStruct* Node = XParserNodeOf(AParserHandle);
  TXLanPublicServer* Lobby = LnLobby();
  if (!Node || !Lobby)
    return;
  Node->Clear();
  for (Integer I = 0; I < (Lobby->*ACount)(); ++I)
    (Lobby->*AItem)(I)->SaveToStruct(Node->ForceKey("*"));
}

void ScrLanPublicServerClientsToParser(Integer AParser)
{
  LnListToParser(AParser, &TXLanPublicServer::GetClientCount, &TXLanPublicServer::GetClient);
}

void ScrLanPublicServerSessionsToParser(Integer AParser)
{
  LnListToParser(AParser, &TXLanPublicServer::GetSessionCount, &TXLanPublicServer::GetSession);
}

// The item at AIndex written into the node itself (cleared first); False, the node untouched, for
// a bad index, a handle of no node or outside lobby mode.
template <typename TItem>
bool LnItemToParser(Integer AIndex, Integer AParserHandle, TItem* (TXLanPublicServer::*AItem)(Integer) const)
{
  TQVRParserStruct* Node = XParserNodeOf(AParserHandle);
  TXLanPublicServer* Lobby = LnLobby();
  const TItem* Item = Lobby ? (Lobby->*AItem)(AIndex) : nullptr;
  if (!Node || !Item)
    return false;
  Node->Clear();
  Item->SaveToStruct(Node);
  return true;
}

bool ScrLanPublicServerGetClientInfoToParserByIndex(Integer AClientIndex, Integer APHandle)
{
  return LnItemToParser(AClientIndex, APHandle, &TXLanPublicServer::GetClient);
}

bool ScrLanPublicServerGetClientInfoToParserByClientID(Integer AClientID, Integer APHandle)
{
  TXLanPublicServer* Lobby = LnLobby();
  return Lobby && LnItemToParser(Lobby->IndexOfClientID(AClientID), APHandle, &TXLanPublicServer::GetClient);
}

bool ScrLanPublicServerGetSessionInfoToParserByIndex(Integer ASessionIndex, Integer APHandle)
{
  return LnItemToParser(ASessionIndex, APHandle, &TXLanPublicServer::GetSession);
}

bool ScrLanPublicServerGetSessionInfoToParserByClientID(Integer AClientID, Integer APHandle)
{
  TXLanPublicServer* Lobby = LnLobby();
  return Lobby && LnItemToParser(Lobby->IndexOfSessionByClientID(AClientID), APHandle, &TXLanPublicServer::GetSession);
}

// AGet of the lobby model, or AFailure outside lobby mode.
template <typename F>
Integer LnLobbyGet(F AGet, Integer AFailure)
{
  TXLanPublicServer* Lobby = LnLobby();
  return Lobby ? AGet(*Lobby) : AFailure;
}

Integer ScrLanPublicServerGetClientsCount()
{
  return LnLobbyGet([](TXLanPublicServer& S) { return S.GetClientCount(); }, 0);
}

Integer ScrLanPublicServerGetSessionsCount()
{
  return LnLobbyGet([](TXLanPublicServer& S) { return S.GetSessionCount(); }, 0);
}

Integer ScrLanPublicServerGetClientIndexByClientID(Integer AClientID)
{
  return LnLobbyGet([&](TXLanPublicServer& S) { return S.IndexOfClientID(AClientID); }, -1);
}

Integer ScrLanPublicServerGetClientIndexByClientNick(const String& ANick)
{
  return LnLobbyGet([&](TXLanPublicServer& S) { return S.IndexOfClientNick(ANick); }, -1);
}

Integer ScrLanPublicServerGetSessionIndexByClientID(Integer AClientID)
{
  return LnLobbyGet([&](TXLanPublicServer& S) { return S.IndexOfSessionByClientID(AClientID); }, -1);
}

// ---- lobby messages and requests

void ScrLanPublicServerSendMessage(Integer AIDPrivate, const String& AMessage)
{
  LnDo([&](TXRecordManager& L) { L.PublicServerSendMessage(AIDPrivate, AMessage); });
}

void ScrLanPublicServerSendSessionMessage(Integer AIDPrivate, const String& AMessage)
{
  LnDo([&](TXRecordManager& L) { L.PublicServerSendSessionMessage(AIDPrivate, AMessage); });
}

void ScrLanPublicServerUpdateClientInfo(Integer AIDClient)
{
  LnDo([&](TXRecordManager& L) { L.PublicServerUpdateClientInfo(AIDClient); });
}

void ScrLanPublicServerUpdateMySessionInfo() { LnDo([](TXRecordManager& L) { L.PublicServerUpdateMySessionInfo(); }); }
void ScrLanPublicServerUpdateTopUsers(Integer ACount) { LnDo([&](TXRecordManager& L) { L.PublicServerUpdateTopUsers(ACount); }); }
Integer ScrLanPublicServerGetRegIDFrom() { return LnGet<Integer>([](TXRecordManager& L) { return L.LastSenderID(); }); }
Integer ScrLanPublicServerGetRegIDTo() { return LnGet<Integer>([](TXRecordManager& L) { return L.LastTargetID(); }); }
String ScrLanPublicServerGetRegMessage() { return LnGet<String>([](TXRecordManager& L) { return L.LastMessage(); }); }

// ---- the lobby profile of the logged-in user

Integer ScrLanPublicServerProfScore() { return LnGet<Integer>([](TXRecordManager& L) { return L.MyGameScore(); }); }
String ScrLanPublicServerProfCountry() { return LnGet<String>([](TXRecordManager& L) { return L.MyCountry(); }); }
Integer ScrLanPublicServerProfGamesPlayed() { return LnGet<Integer>([](TXRecordManager& L) { return L.MyGamesPlayed(); }); }
Integer ScrLanPublicServerProfGamesWin() { return LnGet<Integer>([](TXRecordManager& L) { return L.MyGamesWon(); }); }

// The time of day, in the long time format.
String ScrLanPublicServerProfLastGameTime()
{
  return LnGet<String>([](TXRecordManager& L) { return FormatDateTime("hh:nn:ss", L.MyLastGame()); });
}

String ScrLanPublicServerProfInfo() { return LnGet<String>([](TXRecordManager& L) { return L.MyProfInfo(); }); }

// ---- recording and synchronisation

bool ScrGetRecordEnabled() { return LnGet<bool>([](TXRecordManager& L) { return L.RecordEnabled(); }); }
void ScrSetRecordEnabled(bool AValue) { LnDo([&](TXRecordManager& L) { L.SetRecordEnabled(AValue); }); }
bool ScrGetRecordInitializeEnabled() { return LnGet<bool>([](TXRecordManager& L) { return L.RecordInitializeEnabled(); }); }
void ScrSetRecordInitializeEnabled(bool AValue) { LnDo([&](TXRecordManager& L) { L.SetRecordInitializeEnabled(AValue); }); }

void LnBeginSynch(TXStateMachine* AMachine)
{
  TXRecordManager* L = LnNode();
  if (L && AMachine)
    L->BeginSynch(AMachine);
}

void ScrRecordSynchBegin() { LnBeginSynch(GetDMScript()->RunningStateMachine()); }

// The value is decoded as a group's packed handle, then as a game object's, then a player's; any
// other value designates nothing.
void ScrRecordSynchBeginByHandle(Integer AHandle)
{
  const TXDMScript* Host = GetDMScript();
  if (const TXGroup* G = Host->GroupFromHandle(AHandle))
    LnBeginSynch(G->StateMachine());
  else if (const TXGameObject* O = Host->CastGameObject(AHandle))
    LnBeginSynch(O->GetStateMachine());
  else if (const TXPlayer* P = Host->CastPlayer(AHandle))
    LnBeginSynch(P->GlobalStateMachine());
}

void ScrRecordSynchBeginGUI()
{
  const TXProject* P = GetDMScript()->Project();
  if (const TXBaseControl* Gui = P ? P->GuiBaseControl() : nullptr)
    LnBeginSynch(Gui->StateMachine());
}

void ScrRecordSynchBeginMAP()
{
  const TXProject* P = GetDMScript()->Project();
  if (P && P->Map())
    LnBeginSynch(P->Map()->StateMachine());
}

void ScrRecordSynchEnd() { LnDo([](TXRecordManager& L) { L.EndSynch(); }); }

// The state's index in the running machine (its current state for an empty name). A name it lacks
// adds nothing: an index of -1 would make every peer drop the frame's actions after it.
void ScrRecordSynchState(const String& AName)
{
  TXRecordManager* L = LnNode();
  TXStateMachine* M = GetDMScript()->RunningStateMachine();
  if (!L || !M)
    return;
  const Integer Index = AName.empty() ? M->CurrentStateIndex() : M->IndexOfState(AName);
  if (M->GetState(Index))
    L->SynchState(Index);
}

// The running machine's variable of that name, by index; -1 when missing or no state runs.
Integer LnVariableIndex(const String& AName)
{
  const TXStateMachine* M = GetDMScript()->RunningStateMachine();
  return M ? M->Variables().IndexOf(AName) : -1;
}

template <void (TXRecordManager::*ASynch)(Integer, bool), bool AOnlyChanged>
void LnSynchByIndexCall(Integer AIndex)
{
  if (TXRecordManager* L = LnNode())
    (L->*ASynch)(AIndex, AOnlyChanged);
}
template <void (TXRecordManager::*ASynch)(Integer, bool), bool AOnlyChanged>
inline constexpr auto LnSynchByIndex = &LnSynchByIndexCall<ASynch, AOnlyChanged>;

template <void (TXRecordManager::*ASynch)(Integer, bool), bool AOnlyChanged>
void LnSynchByNameCall(const String& AName)
{
  LnSynchByIndexCall<ASynch, AOnlyChanged>(LnVariableIndex(AName));
}
template <void (TXRecordManager::*ASynch)(Integer, bool), bool AOnlyChanged>
inline constexpr auto LnSynchByName = &LnSynchByNameCall<ASynch, AOnlyChanged>;

constexpr auto ScrRecordSynchStackIntByIndex = LnSynchByIndex<&TXRecordManager::SynchIntValue, false>;
constexpr auto ScrRecordSynchStackIntByIndexTestChanges = LnSynchByIndex<&TXRecordManager::SynchIntValue, true>;
constexpr auto ScrRecordSynchStackFloatByIndex = LnSynchByIndex<&TXRecordManager::SynchFloatValue, false>;
constexpr auto ScrRecordSynchStackFloatByIndexTestChanges = LnSynchByIndex<&TXRecordManager::SynchFloatValue, true>;
constexpr auto ScrRecordSynchStackStringByIndex = LnSynchByIndex<&TXRecordManager::SynchStringValue, false>;
constexpr auto ScrRecordSynchStackStringByIndexTestChanges = LnSynchByIndex<&TXRecordManager::SynchStringValue, true>;
constexpr auto ScrRecordSynchStackIntByName = LnSynchByName<&TXRecordManager::SynchIntValue, false>;
constexpr auto ScrRecordSynchStackIntByNameTestChanges = LnSynchByName<&TXRecordManager::SynchIntValue, true>;
constexpr auto ScrRecordSynchStackFloatByName = LnSynchByName<&TXRecordManager::SynchFloatValue, false>;
constexpr auto ScrRecordSynchStackFloatByNameTestChanges = LnSynchByName<&TXRecordManager::SynchFloatValue, true>;
constexpr auto ScrRecordSynchStackStringByName = LnSynchByName<&TXRecordManager::SynchStringValue, false>;
constexpr auto ScrRecordSynchStackStringByNameTestChanges = LnSynchByName<&TXRecordManager::SynchStringValue, true>;

void ScrRecordSynchIntRegister(Integer AIndex) { LnDo([&](TXRecordManager& L) { L.SynchIntRegister(AIndex); }); }
void ScrRecordSynchFloatRegister(Integer AIndex) { LnDo([&](TXRecordManager& L) { L.SynchFloatRegister(AIndex); }); }
void ScrRecordSynchStringRegister(Integer AIndex) { LnDo([&](TXRecordManager& L) { L.SynchStringRegister(AIndex); }); }

// ---- the sender thread

Integer ScrLanGetSendDataThreadCount() { return LnGet<Integer>([](TXRecordManager& L) { return L.SendThread()->GetCount(); }); }

void ScrLanSetSendDataThreadDeltaPriority(Integer ADeltaPriority)
{
  LnDo([&](TXRecordManager& L) { L.SendThread()->SetDeltaPriority(ADeltaPriority); });
}

const std::vector<TXBindingEntry> LanFunctions{
#include "lan_table.inc"
};

// The event codes gLanEvent takes, in their order of registration.
struct TXLanEventConstant
{
  const char* Name;
  Integer Value;
};
const TXLanEventConstant LanEventConstants[] = {
  {"leNone", 0}, {"leReady", 1}, {"leTerminated", 2}, {"leDisconnect", 3}, {"leConnect", 4}, {"leError", 5},
  {"leParser", 6}, {"leClientInfo", 7}, {"leServerInfo", 8}, {"leLocalSrvList", 9}, {"leShutdown", 10},
  {"leShellGetAuth", 11}, {"leShellValidEmail", 12}, {"leShellInvalidEmail", 13}, {"leShellLogged", 14},
  {"leShellCoreVersionFailed", 15}, {"leShellDataVersionFailed", 16}, {"leShellAuthClientFailed", 17},
  {"leShellAuthBannedFailed", 18}, {"leShellRegClientFailed", 20}, {"leShellRegDataFailed", 22},
  {"leShellMessage", 23}, {"leShellSessionMessage", 24}, {"leShellSessionCreate", 25}, {"leShellSessionJoin", 26},
  {"leShellSessionLeave", 29}, {"leShellSessionLock", 27}, {"leShellSessionClose", 28}, {"leShellSessionKick", 31},
  {"leShellSessionInfo", 30}, {"leShellClientInfo", 32}, {"leShellClientConnected", 33},
  {"leShellClientDisconnected", 34}, {"leShellClientUpdateInfo", 35}, {"leShellUpdateTopList", 36},
};

} // namespace

std::span<const TXBindingEntry> LanScriptFunctionTable() { return LanFunctions; }

void RegisterLanScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, LanFunctions);
  XDeclareLanEvent(AHost);
  for (const TXLanEventConstant& C : LanEventConstants)
    AHost.CreateConstant(Format("%s = %d", C.Name, C.Value));
}
