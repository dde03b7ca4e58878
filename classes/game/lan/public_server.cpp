// public_server.cpp - the lobby model: players, sessions and their structs.
#include "game/lan/public_server.h"

#include <algorithm>

#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/datetime.h"
#include "rtl/strings.h"

namespace {

// Keeps the lobby's players and sessions linked to each other and copies their fields into parser
// structs. The server's two vectors own the objects, while the link is held twice, in the
// session's member list and in the player's FSession, so AddMember, RemoveMember and DeleteSession
// change both sides together. The first member is the master, and LeaveSession relies on that to
// choose between dropping one player and deleting the whole session. Pointers to a player or
// session end with RemoveClient or DeleteSession. The names below stand in the order of the state
// bits.
const String PublicClientStateNames[] = {"scsOnline", "scsSession", "scsMaster", "scsPlayed"};

} // namespace

void TXLanPublicServerClient::SaveToStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return;
  AStruct->SetValue("Nick", Nick);
  AStruct->SetValue("Country", Country);
  AStruct->SetIntValue("ID", ID);
  AStruct->SetIntValue("Score", Score);
  // The set goes over as an array of bytes, here a single one. Bit 0 belongs to the first name, so
  // States 5 (bits 0 and 2) means scsOnline and scsMaster.
  const Byte Set[1] = {States};
  AStruct->SetSetValue("States", PublicClientStateNames, Set);
  AStruct->SetIntValue("GamesPlayed", GamesPlayed);
  AStruct->SetIntValue("GamesWin", GamesWin);
  AStruct->SetValue("LastGame", FormatDateTime("hh:nn:ss", LastGame));
  AStruct->SetValue("Info", Info);
}

void TXLanPublicServerSession::AddMember(TXLanPublicServerClient* APlayer)
{
  if (!APlayer)
    return;
  // Adding a present member must change nothing: for the master, the step below would delete this
  // very session while it is being used.
  if (APlayer->FSession == this)
    return;
  // Going through the server also deletes the old session when the player was its master. Without
  // a server only the link is undone.
  if (APlayer->FSession && FServer)
    FServer->LeaveSession(APlayer);
  else if (APlayer->FSession)
    APlayer->FSession->RemoveMember(APlayer);
  FMembers.push_back(APlayer);
  APlayer->FSession = this;
}

void TXLanPublicServerSession::RemoveMember(TXLanPublicServerClient* APlayer)
{
  auto It = std::find(FMembers.begin(), FMembers.end(), APlayer);
  if (It == FMembers.end())
    return;
  // Erasing keeps the order of the rest, so taking out the first member directly makes the second
  // one the master.
  FMembers.erase(It);
  APlayer->FSession = nullptr;
}

TXLanPublicServerClient* TXLanPublicServerSession::GetMaster() const
{
  return FMembers.empty() ? nullptr : FMembers.front();
}

TXLanPublicServerClient* TXLanPublicServerSession::GetMember(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetMemberCount() ? FMembers[size_t(AIndex)] : nullptr;
}

void TXLanPublicServerSession::SaveToStruct(TQVRParserStruct* AStruct) const
{
  const TXLanPublicServerClient* Master = GetMaster();
  // The assert is raised in the editor only; elsewhere an empty session just writes nothing.
  if (!Master && ProgramKind() == pkEditor)
    DebugAssert(false, "Master = nil");
  if (!AStruct || !Master)
    return;
  AStruct->SetValue("GameName", GameName);
  AStruct->SetValue("MapName", MapName);
  AStruct->SetIntValue("MaxPlayers", MaxPlayers);
  AStruct->SetIntValue("Money", Money);
  AStruct->SetIntValue("Master", Master->ID);
  AStruct->SetIntValue("Clients", GetMemberCount());
  AStruct->SetBoolValue("Locked", Locked);
  AStruct->SetBoolValue("Closed", Closed);
  AStruct->SetIntValue("BattleField", BattleField);
  AStruct->SetBoolValue("FogOfWar", FogOfWar);
}

TXLanPublicServer::TXLanPublicServer() = default;

TXLanPublicServer::~TXLanPublicServer()
{
  // The vectors are destroyed after this body, the sessions first, so the clients must not keep
  // pointing at them.
  for (const auto& Client : FClients)
    Client->FSession = nullptr;
}

TXLanPublicServerClient* TXLanPublicServer::GetClient(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetClientCount() ? FClients[size_t(AIndex)].get() : nullptr;
}

Integer TXLanPublicServer::IndexOfClientID(Integer AID) const
{
  // Should two clients share an ID, the one added last is found.
  for (Integer I = GetClientCount() - 1; I >= 0; --I)
    if (FClients[size_t(I)]->ID == AID)
      return I;
  return -1;
}

Integer TXLanPublicServer::IndexOfClientNick(const String& ANick) const
{
  for (Integer I = GetClientCount() - 1; I >= 0; --I)
    if (AnsiSameText(FClients[size_t(I)]->Nick, ANick))
      return I;
  return -1;
}

TXLanPublicServerSession* TXLanPublicServer::GetSession(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetSessionCount() ? FSessions[size_t(AIndex)].get() : nullptr;
}

Integer TXLanPublicServer::IndexOfSessionByClientID(Integer AID) const
{
  const TXLanPublicServerClient* Player = FindClient(AID);
  // A player in no session passes nullptr, which equals no owned session and so gives -1.
  return Player ? IndexOfSession(Player->Session()) : -1;
}

Integer TXLanPublicServer::IndexOfSession(const TXLanPublicServerSession* ASession) const
{
  for (Integer I = GetSessionCount() - 1; I >= 0; --I)
    if (FSessions[size_t(I)].get() == ASession)
      return I;
  return -1;
}

TXLanPublicServerClient* TXLanPublicServer::FindClient(Integer AID) const
{
  const Integer Index = IndexOfClientID(AID);
  return Index >= 0 ? FClients[size_t(Index)].get() : nullptr;
}

TXLanPublicServerClient* TXLanPublicServer::GetOrAddClient(Integer AID)
{
  if (TXLanPublicServerClient* Found = FindClient(AID))
    return Found;
  TXLanPublicServerClient* Added = AddClient();
  Added->ID = AID;
  return Added;
}

TXLanPublicServerClient* TXLanPublicServer::AddClient()
{
  // Each client is allocated on its own, so pointers handed out stay valid while the vector grows.
  FClients.push_back(std::make_unique<TXLanPublicServerClient>());
  return FClients.back().get();
}

void TXLanPublicServer::RemoveClient(TXLanPublicServerClient* APlayer)
{
  if (!APlayer)
    return;
  // Must come before the erase, or the session would keep a pointer to a freed player.
  LeaveSession(APlayer);
  std::erase_if(FClients, [APlayer](const auto& AClient) { return AClient.get() == APlayer; });
}

TXLanPublicServerSession* TXLanPublicServer::CreateSession(TXLanPublicServerClient* APlayer)
{
  if (!APlayer)
    return nullptr;
  LeaveSession(APlayer);
  FSessions.push_back(std::make_unique<TXLanPublicServerSession>());
  TXLanPublicServerSession* Session = FSessions.back().get();
  Session->FServer = this;
  Session->AddMember(APlayer);
  return Session;
}

void TXLanPublicServer::LeaveSession(TXLanPublicServerClient* APlayer)
{
  if (!APlayer || !APlayer->Session())
    return;
  TXLanPublicServerSession* Session = APlayer->Session();
  // With members A, B and C, A leaving ends the session for all three, while C leaving keeps A and
  // B together.
  if (Session->GetMaster() == APlayer) {
    DeleteSession(Session);
    return;
  }
  Session->RemoveMember(APlayer);
  DropIfEmpty(Session);
}

void TXLanPublicServer::DeleteSession(TXLanPublicServerSession* ASession)
{
  if (!ASession)
    return;
  // The links are cleared directly, since RemoveMember would erase from the list this loop walks.
  for (TXLanPublicServerClient* Member : ASession->FMembers)
    Member->FSession = nullptr;
  ASession->FMembers.clear();
  std::erase_if(FSessions, [ASession](const auto& ASessionItem) { return ASessionItem.get() == ASession; });
}

void TXLanPublicServer::DropIfEmpty(TXLanPublicServerSession* ASession)
{
  if (ASession && ASession->GetMemberCount() == 0)
    DeleteSession(ASession);
}
