// fake_lobby.cpp - the lobby server of the tests and of lan-tool.
#include "tools/lan-tool/fake_lobby.h"

#include <algorithm>
#include <cstring>

#include "game/lan/package.h"
#include "rtl/strings.h"

namespace {

// Answers the lobby client's packages out of state held in memory. Read gathers a connection's
// bytes into that connection's own package object and gives a finished one to OnPackage, then to
// Handle, which answers by kind or passes a session package on. FPlayers is keyed by socket and
// FSessions by the master's ID; a player points at its account by index and at its session by
// Master, so these links must change together. Login turns a connection into a player with an ID,
// and LeaveSession and Gone take the links apart again.
constexpr const char* cFakeLobbyProtocol = "1.0.0.7";

// Login and registration results the client tells apart.
enum TFakeLobbyResult : Byte { flOk = 0, flWrongPassword = 1, flBanned = 2, flExists = 3, flCoreVersion = 4, flDataVersion = 5, flBadData = 6 };

void WriteFakeDateTime(TXPackage* APackage, TDateTime AValue)
{
  Byte Bytes[8];
  std::memcpy(Bytes, &AValue, 8);
  APackage->WriteBuffer(Bytes, 8);
}

} // namespace

TXFakeLobbyServer::TXFakeLobbyServer()
{
  FServer.OnClientConnect = [this](TCustomWinSocket* ASocket) {
    TPlayer& Player = FPlayers[ASocket];
    // Receive lives as long as the connection's entry, so a package that arrives in pieces is
    // carried over from one Read to the next.
    Player.Receive = std::make_unique<TXPackage>();
    Player.Receive->Clear();
    Log("connection from " + IPv4ToString(ASocket->RemoteAddress()));
  };
  FServer.OnClientRead = [this](TCustomWinSocket* ASocket) { Read(ASocket); };
  FServer.OnClientDisconnect = [this](TCustomWinSocket* ASocket) { Gone(ASocket); };
}

TXFakeLobbyServer::~TXFakeLobbyServer() = default;

bool TXFakeLobbyServer::Open(String* AError)
{
  FServer.BindAddress = BindAddress;
  FServer.Port = Port;
  FServer.Tls = Tls;
  return FServer.Open(AError);
}

void TXFakeLobbyServer::Close() { FServer.Close(); }
Word TXFakeLobbyServer::ListeningPort() const { return FServer.ListeningPort(); }
void TXFakeLobbyServer::AddAccount(const TXFakeLobbyAccount& AAccount) { FAccounts.push_back(AAccount); }

Integer TXFakeLobbyServer::OnlineCount() const
{
  return Integer(std::count_if(FPlayers.begin(), FPlayers.end(), [](const auto& AEntry) { return AEntry.second.ID != 0; }));
}

void TXFakeLobbyServer::Log(const String& ALine) const
{
  if (OnLog)
    OnLog(ALine);
}

// A null socket is skipped, which lets callers pass in the result of SocketOf for a player who has
// gone.
void TXFakeLobbyServer::SendTo(TCustomWinSocket* ASocket, const TXPackage* APackage, Integer ASenderID, Integer ATargetID)
{
  if (ASocket)
    APackage->SendToSocket(ASenderID, ATargetID, ASocket);
}

// Connections that have not logged in carry ID 0, so without the test for 0 a search for 0 would
// find one of them.
TCustomWinSocket* TXFakeLobbyServer::SocketOf(Integer AID) const
{
  for (const auto& [Socket, Player] : FPlayers)
    if (Player.ID == AID && AID != 0)
      return Socket;
  return nullptr;
}

// As in SocketOf, 0 finds nobody. The pointer leads into FPlayers and dies when Gone erases that
// entry.
TXFakeLobbyServer::TPlayer* TXFakeLobbyServer::PlayerOf(Integer AID)
{
  for (auto& [Socket, Player] : FPlayers)
    if (Player.ID == AID && AID != 0)
      return &Player;
  return nullptr;
}

void TXFakeLobbyServer::SendToAll(const TXPackage* APackage, Integer ASenderID, Integer ATargetID, Integer AExcept)
{
  for (const auto& [Socket, Player] : FPlayers)
    if (Player.ID != 0 && Player.ID != AExcept)
      SendTo(Socket, APackage, ASenderID, ATargetID);
}

// The value 1 is set for each player, 2 is added in a session and 4 for its master: an idle player
// gives 1, a member 1 + 2 = 3, the master 1 + 2 + 4 = 7.
Byte TXFakeLobbyServer::StatesOf(const TPlayer& APlayer) const
{
  Byte States = 1;
  if (APlayer.Master != 0)
    States |= 2;
  if (APlayer.Master == APlayer.ID && APlayer.ID != 0)
    States |= 4;
  return States;
}

void TXFakeLobbyServer::WriteStatesList(TXPackage* APackage, const TSession& ASession) const
{
  APackage->WriteInteger(Integer(ASession.Members.size()));
  for (const Integer ID : ASession.Members) {
    APackage->WriteInteger(ID);
    const TPlayer* Player = const_cast<TXFakeLobbyServer*>(this)->PlayerOf(ID);
    // 0 marks a member whose connection is gone. StatesOf cannot return it, since it starts from
    // 1.
    APackage->WriteByte(Player ? StatesOf(*Player) : 0);
  }
}

// The order of the fields is part of the protocol and is shared by the login reply and the kinds
// 413 and 421.
void TXFakeLobbyServer::WriteSessionFields(TXPackage* APackage, const TSession& ASession) const
{
  APackage->WriteInteger(ASession.MaxPlayers);
  APackage->WriteShortString(ASession.GameName);
  APackage->WriteShortString(ASession.MapName);
  APackage->WriteInteger(ASession.Money);
  APackage->WriteBoolean(ASession.FogOfWar);
  APackage->WriteByte(ASession.BattleField);
}

void TXFakeLobbyServer::Read(TCustomWinSocket* ASocket)
{
  // Takes at most 256 packages in one call, so a busy connection cannot hold the thread in this
  // loop.
  for (int Count = 0; Count < 256; ++Count) {
    // Gone erases the entry together with its Receive, so the entry is looked up on each pass and
    // nothing is kept from the pass before.
    auto It = FPlayers.find(ASocket);
    if (It == FPlayers.end())
      return;
    TXPackage* Package = It->second.Receive.get();
    const TXReceiveState State = Package->ReceiveFromSocket(ASocket);
    if (State == rsRefused) {
      Log("a package over its limit: closing");
      ASocket->Close();
      return;
    }
    if (State != rsComplete)
      return;
    // The connection names the sender.
    Package->SetSenderID(It->second.ID);
    // A handler that reads past the end of a package ends in EXPackageRead. The connection stays
    // open and the loop goes on to the next package.
    try {
      if (!OnPackage || !OnPackage(ASocket, Package))
        Handle(ASocket, It->second, Package);
    } catch (const EXPackageRead& E) {
      Log("a broken package of kind " + std::to_string(Package->GetKind()) + ": " + E.Message());
    }
  }
}

void TXFakeLobbyServer::Login(TCustomWinSocket* ASocket, TPlayer& APlayer, TXPackage* APackage, bool ARegister)
{
  const String Protocol = APackage->ReadShortString();
  const String Build = APackage->ReadShortString();
  const String Email = APackage->ReadShortString();
  const String Password = APackage->ReadShortString();
  String Nick, Country, Info;
  if (ARegister) {
    Nick = APackage->ReadShortString();
    Country = APackage->ReadShortString();
    Info = APackage->ReadShortString();
  }
  Byte Result = flOk;
  auto Account = std::find_if(FAccounts.begin(), FAccounts.end(), [&](const TXFakeLobbyAccount& A) { return SameText(A.Email, Email); });
  // The first test that fails picks the result. The order also protects the iterator: Banned is
  // read only after the branch before it has caught an email without an account. An unknown email
  // and a wrong password get the same answer.
  if (Protocol != cFakeLobbyProtocol)
    Result = flCoreVersion;
  else if (!DataVersion.empty() && Build != DataVersion)
    Result = flDataVersion;
  else if (ARegister && (Email.empty() || Nick.empty()))
    Result = flBadData;
  else if (ARegister && Account != FAccounts.end())
    Result = flExists;
  else if (!ARegister && (Account == FAccounts.end() || Account->Password != Password))
    Result = flWrongPassword;
  else if (!ARegister && Account->Banned)
    Result = flBanned;
  const Word ReplyKind = ARegister ? 409 : 411;
  TXPooledPackage Reply(ReplyKind);
  if (Result != flOk) {
    Log(String(ARegister ? "registration" : "login") + " of " + Email + " refused with " + std::to_string(Result));
    Reply->WriteByte(Result);
    SendTo(ASocket, Reply.Get(), 0, 0);
    return;
  }
  if (ARegister) {
    // push_back can move the elements and invalidate the iterator found above, so Account is taken
    // anew from the end.
    FAccounts.push_back({Email, Password, Nick, Country, Info});
    Account = FAccounts.end() - 1;
  }
  // From here on PlayerOf finds this connection and SendToAll reaches it. The counter only goes
  // up, so a later login does not get an ID that was given before.
  APlayer.ID = FNextID++;
  // An index stays right when FAccounts grows; an iterator or a pointer might not.
  APlayer.Account = Integer(Account - FAccounts.begin());
  Log(Email + " logged in as " + std::to_string(APlayer.ID));
  Reply->WriteByte(flOk);
  Reply->WriteShortString(Account->Nick);
  Reply->WriteShortString(Account->Country);
  Reply->WriteInteger(Account->Score);
  Reply->WriteInteger(Account->GamesPlayed);
  Reply->WriteInteger(Account->GamesWin);
  WriteFakeDateTime(Reply.Get(), Account->LastGame);
  Reply->WriteShortString(Account->Info);
  for (const auto& [Socket, Other] : FPlayers) {
    if (Other.ID == 0 || Other.ID == APlayer.ID)
      continue;
    const TXFakeLobbyAccount& A = FAccounts[size_t(Other.Account)];
    Reply->WriteInteger(Other.ID);
    Reply->WriteByte(StatesOf(Other));
    Reply->WriteShortString(A.Nick);
    Reply->WriteShortString(A.Country);
    Reply->WriteShortString(A.Info);
  }
  // An ID of 0 ends the list of players. IDs start at 1001, so it cannot be taken for one; the
  // list of sessions below ends the same way.
  Reply->WriteInteger(0);
  for (const auto& [Master, Session] : FSessions) {
    Reply->WriteInteger(Master);
    WriteSessionFields(Reply.Get(), Session);
    Reply->WriteInteger(Integer(Session.Members.size()));
    for (const Integer ID : Session.Members)
      Reply->WriteInteger(ID);
  }
  Reply->WriteInteger(0);
  SendTo(ASocket, Reply.Get(), APlayer.ID, 0);
  // The other players hear of the newcomer by 422, whose sender ID says who it is. The newcomer is
  // left out, as its own reply has told it already.
  TXPooledPackage Online(422);
  Online->WriteShortString(Account->Nick);
  Online->WriteShortString(Account->Country);
  Online->WriteShortString(Account->Info);
  Online->WriteByte(StatesOf(APlayer));
  SendToAll(Online.Get(), APlayer.ID, 0, APlayer.ID);
}

// Takes the player out of its session and tells the players online by 417. When the master leaves,
// the session ends for its members too; otherwise it goes on without the player. A player in no
// session changes nothing and sends nothing.
void TXFakeLobbyServer::LeaveSession(TPlayer& APlayer)
{
  if (APlayer.Master == 0)
    return;
  const Integer Master = APlayer.Master;
  auto It = FSessions.find(Master);
  const bool Closed = Master == APlayer.ID;
  TXPooledPackage Left(417);
  Left->WriteBoolean(Closed);
  if (It != FSessions.end()) {
    if (Closed) {
      // The members are freed before the states are written, so the list in 417 shows them as 1
      // and no longer as 3.
      for (const Integer ID : It->second.Members)
        if (TPlayer* Member = PlayerOf(ID))
          Member->Master = 0;
    } else
      std::erase(It->second.Members, APlayer.ID);
  }
  // Not left to the loop above, because Gone passes a player already taken out of FPlayers, whom
  // PlayerOf does not find.
  APlayer.Master = 0;
  if (It != FSessions.end())
    WriteStatesList(Left.Get(), It->second);
  else
    Left->WriteInteger(0);
  SendToAll(Left.Get(), APlayer.ID, 0);
  // Erased last, since the list of states is still read through It.
  if (Closed && It != FSessions.end())
    FSessions.erase(It);
}

// Login, registration and the question whether an email exists work without an ID; the rest needs
// a logged-in player. A kind outside 400 to 500 runs through the switch and is passed on within
// the session.
void TXFakeLobbyServer::Handle(TCustomWinSocket* ASocket, TPlayer& APlayer, TXPackage* APackage)
{
  const Word Kind = APackage->GetKind();
  if (Kind == 410 || Kind == 408) {
    Login(ASocket, APlayer, APackage, Kind == 408);
    return;
  }
  if (Kind == 424) {
    const String Email = APackage->ReadShortString();
    const bool Exists = std::any_of(FAccounts.begin(), FAccounts.end(), [&](const auto& A) { return SameText(A.Email, Email); });
    TXPooledPackage Reply(425);
    Reply->WriteShortString(Email);
    Reply->WriteBoolean(Exists);
    SendTo(ASocket, Reply.Get(), 0, 0);
    return;
  }
  if (APlayer.ID == 0) {
    Log("kind " + std::to_string(Kind) + " before a login: ignored");
    return;
  }
  // The reference holds through the switch because no case adds an account, which could move the
  // vector's elements.
  TXFakeLobbyAccount& Account = FAccounts[size_t(APlayer.Account)];
  switch (Kind) {
    case 441:
      Log("a password reminder for " + APackage->ReadShortString());
      return;
    case 402: {
      const Integer ID = APackage->ReadInteger();
      const TPlayer* Other = PlayerOf(ID);
      if (!Other)
        return;
      const TXFakeLobbyAccount& A = FAccounts[size_t(Other->Account)];
      TXPooledPackage Reply(403);
      Reply->WriteInteger(ID);
      Reply->WriteByte(StatesOf(*Other));
      Reply->WriteShortString(A.Nick);
      Reply->WriteShortString(A.Country);
      Reply->WriteInteger(A.Score);
      Reply->WriteInteger(A.GamesPlayed);
      Reply->WriteInteger(A.GamesWin);
      WriteFakeDateTime(Reply.Get(), A.LastGame);
      Reply->WriteShortString(A.Info);
      SendTo(ASocket, Reply.Get(), 0, 0);
      return;
    }
    case 404:
    case 406: {
      const String Text = APackage->ReadShortString();
      TXPooledPackage Reply(Kind == 404 ? 405 : 407);
      Reply->WriteShortString(Text);
      // A target comes before the kind. Without one, 406 goes to the other players online and 404
      // to the other members of the sender's session. Outside a session 404 reaches nobody, as no
      // session has the key 0.
      const Integer Target = APackage->GetTargetID();
      if (Target != 0)
        SendTo(SocketOf(Target), Reply.Get(), APlayer.ID, Target);
      else if (Kind == 406)
        SendToAll(Reply.Get(), APlayer.ID, 0, APlayer.ID);
      else if (auto It = FSessions.find(APlayer.Master); It != FSessions.end())
        for (const Integer ID : It->second.Members)
          if (ID != APlayer.ID)
            SendTo(SocketOf(ID), Reply.Get(), APlayer.ID, 0);
      return;
    }
    case 412: {
      // A player is in one session at a time, and a master's session is stored under its own ID,
      // so the old one is left or closed before the new one is stored.
      LeaveSession(APlayer);
      TSession Session;
      Session.MaxPlayers = APackage->ReadInteger();
      APackage->ReadShortString();                 // the session's password: this server keeps none
      Session.GameName = APackage->ReadShortString();
      Session.MapName = APackage->ReadShortString();
      Session.Money = APackage->ReadInteger();
      Session.FogOfWar = APackage->ReadBoolean();
      Session.BattleField = APackage->ReadByte();
      Session.Members = {APlayer.ID};
      FSessions[APlayer.ID] = Session;
      APlayer.Master = APlayer.ID;
      TXPooledPackage Created(413);
      Created->WriteByte(StatesOf(APlayer));
      WriteSessionFields(Created.Get(), Session);
      SendToAll(Created.Get(), APlayer.ID, 0);
      return;
    }
    case 414: {
      const Integer Master = APackage->ReadInteger();
      auto It = FSessions.find(Master);
      if (It == FSessions.end() || It->second.Locked)
        return;
      // Joining the same session again adds no second entry to Members, but 415 is still sent.
      if (APlayer.Master != Master) {
        LeaveSession(APlayer);
        It = FSessions.find(Master);
        if (It == FSessions.end())
          return;
        It->second.Members.push_back(APlayer.ID);
      }
      APlayer.Master = Master;
      TXPooledPackage Joined(415);
      Joined->WriteInteger(Master);
      Joined->WriteByte(StatesOf(APlayer));
      SendToAll(Joined.Get(), APlayer.ID, 0);
      return;
    }
    case 416:
      LeaveSession(APlayer);
      return;
    case 418: {
      // The key is the player's own ID, so this finds a session only for its master.
      auto It = FSessions.find(APlayer.ID);
      if (It == FSessions.end())
        return;
      It->second.Locked = true;
      TXPooledPackage Locked(419);
      WriteStatesList(Locked.Get(), It->second);
      SendToAll(Locked.Get(), APlayer.ID, 0);
      return;
    }
    case 420:
    case 426: {
      auto It = FSessions.find(APlayer.Master);
      if (It == FSessions.end())
        return;
      // Only the master's 426 changes the session. From a member it changes nothing, yet 421 still
      // goes to the players online, while 420 is answered to the asker alone.
      if (Kind == 426 && APlayer.Master == APlayer.ID) {
        It->second.GameName = APackage->ReadShortString();
        It->second.MapName = APackage->ReadShortString();
        It->second.Money = APackage->ReadInteger();
        It->second.FogOfWar = APackage->ReadBoolean();
        It->second.BattleField = APackage->ReadByte();
      }
      TXPooledPackage Info(421);
      WriteSessionFields(Info.Get(), It->second);
      WriteStatesList(Info.Get(), It->second);
      if (Kind == 420)
        SendTo(ASocket, Info.Get(), APlayer.Master, 0);
      else
        SendToAll(Info.Get(), APlayer.Master, 0);
      return;
    }
    case 427: {
      const Byte Team = APackage->ReadByte();
      auto It = FSessions.find(APlayer.Master);
      if (It == FSessions.end())
        return;
      TXPooledPackage Reply(428);
      Reply->WriteByte(Team);
      for (const Integer ID : It->second.Members)
        SendTo(SocketOf(ID), Reply.Get(), APlayer.ID, 0);
      return;
    }
    case 431: {
      auto It = FSessions.find(APlayer.ID);
      if (It == FSessions.end())
        return;
      // Reports the members' scores as they stand. The session itself stays in FSessions until its
      // master leaves.
      TXPooledPackage Closed(432);
      WriteFakeDateTime(Closed.Get(), 0);
      Closed->WriteInteger(Integer(It->second.Members.size()));
      for (const Integer ID : It->second.Members) {
        const TPlayer* Member = PlayerOf(ID);
        Closed->WriteInteger(ID);
        Closed->WriteInteger(Member ? FAccounts[size_t(Member->Account)].Score : 0);
      }
      SendToAll(Closed.Get(), APlayer.ID, 0);
      return;
    }
    case 433: {
      Integer Count = APackage->ReadInteger();
      std::vector<const TXFakeLobbyAccount*> Top;
      for (const TXFakeLobbyAccount& A : FAccounts)
        Top.push_back(&A);
      std::stable_sort(Top.begin(), Top.end(), [](auto* A, auto* B) { return A->Score > B->Score; });
      TXPooledPackage Reply(434);
      for (const TXFakeLobbyAccount* A : Top) {
        // Count is tested and then lowered. With 2 rows asked for and 3 accounts the tests see 2,
        // 1 and 0, and the loop stops after two rows.
        if (Count-- <= 0)
          break;
        // A byte of 1 announces a row and the 0 after the loop ends the list, so no count has to
        // be sent.
        Reply->WriteByte(1);
        Reply->WriteShortString(A->Nick);
        Reply->WriteShortString(A->Country);
        Reply->WriteInteger(A->Score);
        Reply->WriteInteger(A->GamesPlayed);
        Reply->WriteInteger(A->GamesWin);
        WriteFakeDateTime(Reply.Get(), A->LastGame);
      }
      Reply->WriteByte(0);
      SendTo(ASocket, Reply.Get(), 0, 0);
      return;
    }
    case 435: {
      Account.Password = APackage->ReadShortString();
      Account.Nick = APackage->ReadShortString();
      Account.Country = APackage->ReadShortString();
      Account.Info = APackage->ReadShortString();
      TXPooledPackage Changed(436);
      Changed->WriteShortString(Account.Nick);
      Changed->WriteShortString(Account.Country);
      Changed->WriteShortString(Account.Info);
      Changed->WriteByte(StatesOf(APlayer));
      SendToAll(Changed.Get(), APlayer.ID, 0);
      return;
    }
    case 437: {
      const Integer Kicked = APackage->ReadInteger();
      TPlayer* Other = PlayerOf(Kicked);
      // The player must be in the sender's own session, and a master cannot remove itself this
      // way.
      if (!Other || Other->Master != APlayer.ID || Kicked == APlayer.ID)
        return;
      TXPooledPackage Confirmed(438);
      Confirmed->WriteInteger(Kicked);
      SendTo(ASocket, Confirmed.Get(), APlayer.ID, 0);
      LeaveSession(*Other);
      return;
    }
    case 439: {
      const Integer ID = APackage->ReadInteger();
      const Integer Score = APackage->ReadInteger();
      if (TPlayer* Scored = PlayerOf(ID))
        FAccounts[size_t(Scored->Account)].Score = Score;
      return;
    }
    default:
      break;
  }
  // Lobby kinds that no case took stop here and are not passed on as session packages.
  if (Kind >= 400 && Kind <= 500)
    return;
  // A session package travels as in a star: a member's goes to the master (who passes on what is
  // for others), the master's to the member it names or to every member.
  auto It = FSessions.find(APlayer.Master);
  if (It == FSessions.end())
    return;
  const Integer Target = APackage->GetTargetID();
  if (APlayer.ID != APlayer.Master) {
    SendTo(SocketOf(APlayer.Master), APackage, APlayer.ID, Target);
    return;
  }
  // Target 0 means the members other than the master. A target outside the session matches nobody,
  // and the package is dropped.
  for (const Integer ID : It->second.Members)
    if (ID != APlayer.ID && (Target == 0 || Target == ID))
      SendTo(SocketOf(ID), APackage, APlayer.ID, Target);
}

void TXFakeLobbyServer::Gone(TCustomWinSocket* ASocket)
{
  auto It = FPlayers.find(ASocket);
  if (It == FPlayers.end())
    return;
  // Moved out and erased first, so that the sends below do not find the closed socket in FPlayers.
  TPlayer Player = std::move(It->second);
  FPlayers.erase(It);
  if (Player.ID == 0)
    return;
  // Comes before 423, so the session is settled when the others hear that the player is offline.
  // 423 has no fields; its sender ID says who it was.
  LeaveSession(Player);
  TXPooledPackage Offline(423);
  SendToAll(Offline.Get(), Player.ID, 0);
  Log(std::to_string(Player.ID) + " went offline");
}
