// lan_lobby.cpp - the LAN node's lobby mode: the client connection leads to a public lobby server,
// the player logs in, sees players and sessions, chats, and hosts or joins a session whose packages
// the server passes on. Lobby texts are short strings. The account's password is only ever sent.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/lan/lan.h"
#include "game/lan/public_server.h"
#include "platform/sockets.h"
#include "qvrbase/core/parser.h"
#include "rtl/datetime.h"
#include "rtl/format.h"

// --- operations -------------------------------------------------------------------------------

void TXLan::PublicServerEnter(const String& AHost, Word APort)
{
  // Ends what ran before, because the client socket is about to be pointed at another host.
  Shutdown(0);
  FLobbyPort = APort;
  // A new, empty model for this visit. From here IsPublicServerMode is true, which must hold
  // before Open so that the connection's events already find the node in lobby mode.
  FPublicServer = std::make_unique<TXLanPublicServer>();
  FClientSocket->Host = AHost;
  FClientSocket->Port = APort;
  FClientSocket->Tls.Enabled = FSettings.LobbyTls;
  FClientSocket->Tls.CAFile = FSettings.LobbyCAFile;
  FClientSocket->Tls.ServerName = FSettings.LobbyServerName;
  // Hooked before Open, so that a connect or error event has its handler in place.
  HookSocketEvents();
  FClientSocket->Open();
}

void TXLan::PublicServerLeave()
{
  if (!IsPublicServerMode())
    return;
  // Terminate and the status come while the model still exists, so an override of DoStatus can
  // still read players and sessions. After the reset below, IsPublicServerMode is false.
  Terminate(0);
  DoStatus(leShutdown);
  FPublicServer.reset();
  UnhookSocketEvents();
  FClientSocket->Close();
  // The client socket outlives lobby mode, so the TLS choice made by PublicServerEnter must not
  // carry over to a later LAN join.
  FClientSocket->Tls = TTlsClientOptions();
  ForgetAllConnections();
  // The ID was the lobby server's number. Left set, it would make a later PublicServerRegister
  // send a profile change instead of a registration.
  FOwnID = 0;
  // The account's password is kept while the lobby is used, and no longer.
  WipeSecret(FMyPassword);
}

void TXLan::SendToPublicServer(TXPackage* APackage)
{
  // Logins and registrations go out before the server gave this node an ID.
  const Word Kind = APackage->GetKind();
  // The conditional binds last: kind 410 gives 0 whatever FOwnID holds, kind 406 gives FOwnID.
  const Integer Sender = Kind == 408 || Kind == 410 ? 0 : FOwnID;
  // Without a socket the package is dropped silently and the byte counter stays; callers get no
  // result.
  if (TCustomWinSocket* Socket = FClientSocket->Socket()) {
    APackage->SendToSocket(Sender, APackage->GetTargetID(), Socket);
    FBytesSent += APackage->GetDataSize();
  }
}

void TXLan::PublicServerLogin()
{
  TXPooledPackage Login(410);
  // The fields carry no names, so this order is the protocol. The answer is kind 411, which
  // LobbyLoginReply handles.
  Login->WriteShortString(cLobbyProtocolVersion);
  Login->WriteShortString(FBuildVersion);
  Login->WriteShortString(FMyEmail);
  Login->WriteShortString(FMyPassword);
  SendToPublicServer(Login.Get());
}

void TXLan::PublicServerRegister()
{
  // A node that already has an ID changes its profile instead of registering: kind 435 carries
  // neither versions nor e-mail.
  if (FOwnID != 0) {
    TXPooledPackage Profile(435);
    Profile->WriteShortString(FMyPassword);
    Profile->WriteShortString(FMyNick);
    Profile->WriteShortString(FMyCountry);
    Profile->WriteShortString(FMyProfInfo);
    SendToPublicServer(Profile.Get());
    return;
  }
  // Answered by kind 409, which shares LobbyLoginReply with the login; a successful registration
  // therefore also logs the node in.
  TXPooledPackage Register(408);
  Register->WriteShortString(cLobbyProtocolVersion);
  Register->WriteShortString(FBuildVersion);
  Register->WriteShortString(FMyEmail);
  Register->WriteShortString(FMyPassword);
  Register->WriteShortString(FMyNick);
  Register->WriteShortString(FMyCountry);
  Register->WriteShortString(FMyProfInfo);
  SendToPublicServer(Register.Get());
}

void TXLan::PublicServerUserExist(const String& AEmail)
{
  // Kind 425 answers this and becomes leShellValidEmail or leShellInvalidEmail.
  TXPooledPackage Ask(424);
  Ask->WriteShortString(AEmail);
  SendToPublicServer(Ask.Get());
}

void TXLan::PublicServerForgotPassword(const String& AEmail)
{
  TXPooledPackage Ask(441);
  Ask->WriteShortString(AEmail);
  SendToPublicServer(Ask.Get());
}

void TXLan::LobbySendMessage(Word AKind, Integer AStatus, Integer ATarget, const String& AText)
{
  // An own message is recorded and reported here, before it is sent. When the server passes it
  // back as 405 or 407, HandlePublicServerPackage reports no status for it, so it does not show up
  // twice.
  FLastSenderID = FOwnID;
  FLastTargetID = ATarget;
  FLastMessage = AText;
  DoStatus(AStatus);
  TXPooledPackage Message(AKind);
  // Must be set before SendToPublicServer, which takes the target from the package; 0 addresses
  // everybody.
  Message->SetTargetID(ATarget);
  Message->WriteShortString(AText);
  SendToPublicServer(Message.Get());
}

void TXLan::PublicServerSendMessage(Integer ATarget, const String& AText)
{
  LobbySendMessage(406, leShellMessage, ATarget, AText);
}

void TXLan::PublicServerSendSessionMessage(Integer ATarget, const String& AText)
{
  LobbySendMessage(404, leShellSessionMessage, ATarget, AText);
}

void TXLan::PublicServerUpdateClientInfo(Integer AID)
{
  // The answer, kind 403, refreshes the player in the model, and this node's own profile too when
  // AID is its own ID.
  TXPooledPackage Ask(402);
  Ask->WriteInteger(AID);
  SendToPublicServer(Ask.Get());
}

void TXLan::PublicServerUpdateMySessionInfo()
{
  TXPooledPackage Ask(420);
  SendToPublicServer(Ask.Get());
}

void TXLan::PublicServerUpdateTopUsers(Integer ACount)
{
  // Kind 434 answers with the list, which lands in the state blob.
  TXPooledPackage Ask(433);
  Ask->WriteInteger(ACount);
  SendToPublicServer(Ask.Get());
}

void TXLan::PublicServerCloseSession()
{
  // Just a host has a session to close; a client or an idle node sends nothing. FState is not
  // changed here.
  if (!IsPublicServerMode() || (FState != lsHosting && FState != lsLocked))
    return;
  TXPooledPackage Close(431);
  SendToPublicServer(Close.Get());
}

// --- replies ----------------------------------------------------------------------------------

TDateTime TXLan::LobbyReadDateTime(TXPackage* APackage)
{
  Byte Bytes[8];
  // ReadBuffer tells of missing bytes by its result, so the throw makes a short package fail here
  // in the same way as in the other reads.
  if (!APackage->ReadBuffer(Bytes, 8))
    throw EXPackageRead("ReadBuffer");
  double Value;
  // Copied rather than cast, since the byte array need not be aligned for a double. The bytes are
  // taken in the machine's own order.
  std::memcpy(&Value, Bytes, 8);
  // Why 0 for NaN or infinity: no date-time is that, and formatting it would misbehave.
  return std::isfinite(Value) ? Value : 0;
}

TXLan::TXLobbyProfile TXLan::LobbyReadProfile(TXPackage* APackage)
{
  TXLobbyProfile P;
  // The statement order is the wire order. If a read raises, no profile is returned, so the
  // callers, which store it afterwards, keep their old values.
  P.Nick = APackage->ReadShortString();
  P.Country = APackage->ReadShortString();
  P.Score = APackage->ReadInteger();
  P.Played = APackage->ReadInteger();
  P.Won = APackage->ReadInteger();
  P.Last = LobbyReadDateTime(APackage);
  P.Info = APackage->ReadShortString();
  return P;
}

void TXLan::LobbySetMyProfile(const TXLobbyProfile& AProfile)
{
  SetMyNick(AProfile.Nick);
  FMyCountry = AProfile.Country;
  FMyGameScore = AProfile.Score;
  FMyGamesPlayed = AProfile.Played;
  FMyGamesWon = AProfile.Won;
  FMyLastGame = AProfile.Last;
  FMyProfInfo = AProfile.Info;
}

void TXLan::LobbyReadSessionFields(TXPackage* APackage, TXLanPublicServerSession* ASession)
{
  // Everything is read before ASession is looked at. A null session still moves the package past
  // these fields, so that what follows, such as the member count in a login reply, is read from
  // the right place; and a package that ends early changes no session.
  const Integer MaxPlayers = APackage->ReadInteger();
  const String GameName = APackage->ReadShortString();
  const String MapName = APackage->ReadShortString();
  const Integer Money = APackage->ReadInteger();
  const bool FogOfWar = APackage->ReadBoolean();
  const Byte BattleField = APackage->ReadByte();
  if (!ASession)
    return;
  ASession->MaxPlayers = MaxPlayers;
  ASession->GameName = GameName;
  ASession->MapName = MapName;
  ASession->Money = Money;
  ASession->FogOfWar = FogOfWar;
  ASession->BattleField = BattleField;
}

void TXLan::LobbyReadStates(TXPackage* APackage, TXLanPublicServerSession* AJoin)
{
  // A count of zero or less reads nothing; one larger than the data ends with the exception of the
  // failing read.
  const Integer Count = APackage->ReadInteger();
  for (Integer I = 0; I < Count; ++I) {
    const Integer ID = APackage->ReadInteger();
    const Byte States = APackage->ReadByte();
    // Looked up after both fields are read, so an unknown ID does not shift the next pair. With
    // the pairs (7, 1) and (9, 3) and no player 7, just player 9 changes, to states 3.
    if (TXLanPublicServerClient* Player = FPublicServer->FindClient(ID)) {
      Player->States = States;
      // Kind 421 passes its session here to fill the member list; kinds 417 and 419 pass nullptr
      // and update states alone.
      if (AJoin)
        AJoin->AddMember(Player);
    }
  }
}

// Works on the session's node list, not on the lobby model, and is called where this node is the
// session's master: a member left (417) or was kicked (438).
void TXLan::LobbyDropClientInfo(Integer AID)
{
  // Why announced (103, DoClientDisconnected): else only the master drops the leaver; the others list it on.
  DropClient(FindClient(AID), true);
}

// Reads the reply in the order result, own profile, players up to an ID of 0, sessions up to a
// master ID of 0. A refusal stops after the result and leaves FOwnID as it was.
void TXLan::LobbyLoginReply(TXPackage* APackage, bool ARegistration)
{
  const Integer Sender = APackage->GetSenderID();
  const Byte Result = APackage->ReadByte();
  // Success needs both a sender ID and result 0. The numbers depend on the request: 2 is
  // leShellAuthBannedFailed for a login but leShellRegClientFailed for a registration. Result 0
  // with sender 0 ends in the general failure of either kind.
  if (Sender == 0 || Result != 0) {
    if (ARegistration)
      DoStatus(Result == 6 ? leShellRegDataFailed : Result == 4 ? leShellCoreVersionFailed
                                                    : Result == 5 ? leShellDataVersionFailed : leShellRegClientFailed);
    else
      DoStatus(Result == 2 ? leShellAuthBannedFailed : Result == 4 ? leShellCoreVersionFailed
                                                       : Result == 5 ? leShellDataVersionFailed : leShellAuthClientFailed);
    return;
  }
  const TXLobbyProfile Profile = LobbyReadProfile(APackage);
  for (Integer ID = APackage->ReadInteger(); ID != 0; ID = APackage->ReadInteger()) {
    const Byte States = APackage->ReadByte();
    const String PlayerNick = APackage->ReadShortString();
    const String PlayerCountry = APackage->ReadShortString();
    const String PlayerInfo = APackage->ReadShortString();
    // Added after the whole entry is read, so an entry cut short leaves no half-filled player in
    // the model.
    TXLanPublicServerClient* Player = FPublicServer->GetOrAddClient(ID);
    Player->States = States;
    Player->Nick = PlayerNick;
    Player->Country = PlayerCountry;
    Player->Info = PlayerInfo;
  }
  for (Integer Master = APackage->ReadInteger(); Master != 0; Master = APackage->ReadInteger()) {
    // The master is added if the player list did not name it, so the session has an owner in the
    // model.
    TXLanPublicServerSession* Session = FPublicServer->CreateSession(FPublicServer->GetOrAddClient(Master));
    LobbyReadSessionFields(APackage, Session);
    const Integer Count = APackage->ReadInteger();
    // Unknown member IDs are added as players here, whereas LobbyReadStates skips them.
    for (Integer I = 0; I < Count; ++I)
      Session->AddMember(FPublicServer->GetOrAddClient(APackage->ReadInteger()));
  }
  // Only a whole reply logs the node in (Why: a refusal with a sender would leave the node looking logged in).
  FOwnID = Sender;
  // The ID and profile are set before the status, so a handler of leShellLogged already finds
  // both.
  LobbySetMyProfile(Profile);
  DoStatus(leShellLogged);
}

void TXLan::HandlePublicServerPackage(TXPackage* APackage)
{
  if (!FPublicServer)
    return;
  const Integer Sender = APackage->GetSenderID();
  TXLanPublicServer& Model = *FPublicServer;
  switch (APackage->GetKind()) {
    case 411:
      LobbyLoginReply(APackage, false);
      return;
    case 409:
      LobbyLoginReply(APackage, true);
      return;
    case 413: {
      // A new session may come from a player not yet known, who is added; kinds 415, 417 and 419
      // ignore an unknown sender.
      TXLanPublicServerClient* Master = Model.GetOrAddClient(Sender);
      TXLanPublicServerSession* Session = Model.CreateSession(Master);
      Master->States = APackage->ReadByte();
      LobbyReadSessionFields(APackage, Session);
      DoStatus(leShellSessionCreate);
      return;
    }
    case 415: {
      TXLanPublicServerClient* Player = Model.FindClient(Sender);
      if (!Player)
        return;
      // Out of the old session first, so the player is not listed in two. If the new master is
      // unknown or has no session, the player ends up in none, but the states and the status still
      // follow.
      Model.LeaveSession(Player);
      const Integer MasterID = APackage->ReadInteger();
      TXLanPublicServerClient* Master = Model.FindClient(MasterID);
      if (Master && Master->Session())
        Master->Session()->AddMember(Player);
      Player->States = APackage->ReadByte();
      DoStatus(leShellSessionJoin);
      return;
    }
    case 417: {
      TXLanPublicServerClient* Player = Model.FindClient(Sender);
      if (!Player)
        return;
      TXLanPublicServerSession* Session = Player->Session();
      const TXLanPublicServerClient* Master = Session ? Session->GetMaster() : nullptr;
      // Kept as a number, because Session and Master may be gone after the deletion below; 0 when
      // the player was in no session.
      const Integer MasterID = Master ? Master->ID : 0;
      FLastTargetID = MasterID;
      // With master 5, a package from sender 5 ends the session even if this flag is false; from
      // sender 7 with the flag false, player 7 alone leaves.
      const bool Closed = APackage->ReadBoolean();
      const TXLanPublicServerClient* Own = Model.FindClient(FOwnID);
      const bool Mine = Session && Own && Own->Session() == Session;
      // A session whose master leaves is over, as a closed one (Why: its members would wait in a session with no host).
      if (Session && (Closed || MasterID == Sender)) {
        // The own session ends before its model entry is deleted, and just when this node belonged
        // to it.
        if (Mine)
          Terminate(0);
        // Looked up by the master's ID after Terminate rather than through the earlier pointer; a
        // negative index deletes nothing.
        const Integer Index = Model.IndexOfSessionByClientID(MasterID);
        if (Index >= 0)
          Model.DeleteSession(Model.GetSession(Index));
      } else if (Session) {
        // The host alone holds the duty to drop the leaver from the node list and announce it;
        // other members update just their model.
        const bool OwnMaster = MasterID == FOwnID;
        Model.LeaveSession(Player);
        if (OwnMaster)
          LobbyDropClientInfo(Sender);
      }
      LobbyReadStates(APackage, nullptr);
      DoStatus(leShellSessionLeave);
      return;
    }
    case 419: {
      TXLanPublicServerClient* Player = Model.FindClient(Sender);
      if (!Player)
        return;
      // Marks the model's session; the own FState is not touched here.
      if (Player->Session())
        Player->Session()->Locked = true;
      LobbyReadStates(APackage, nullptr);
      DoStatus(leShellSessionLock);
      return;
    }
    case 421: {
      TXLanPublicServerClient* Player = Model.GetOrAddClient(Sender);
      // A sender without a session becomes the master of a new one; otherwise the existing session
      // is refreshed and the listed known players join it.
      TXLanPublicServerSession* Session = Player->Session() ? Player->Session() : Model.CreateSession(Player);
      LobbyReadSessionFields(APackage, Session);
      LobbyReadStates(APackage, Session);
      DoStatus(leShellSessionInfo);
      return;
    }
    // Both kinds have the same fields and differ in the status reported. All fields are read
    // before the player is added, so a short package adds nobody.
    case 422:
    case 436: {
      const String Nick = APackage->ReadShortString();
      const String Country = APackage->ReadShortString();
      const String Info = APackage->ReadShortString();
      const Byte States = APackage->ReadByte();
      TXLanPublicServerClient* Player = Model.GetOrAddClient(Sender);
      Player->Nick = Nick;
      Player->Country = Country;
      Player->Info = Info;
      Player->States = States;
      Player->ID = Sender;
      DoStatus(APackage->GetKind() == 422 ? leShellClientConnected : leShellClientUpdateInfo);
      return;
    }
    case 423:
      // Reported before the removal, so a handler can still look the player up. The handler may
      // also leave the lobby, which frees the model; hence the new test of FPublicServer instead
      // of the use of Model.
      DoStatus(leShellClientDisconnected);
      if (FPublicServer)
        FPublicServer->RemoveClient(FPublicServer->FindClient(Sender));
      return;
    case 403: {
      const Integer ID = APackage->ReadInteger();
      TXLanPublicServerClient* Player = Model.FindClient(ID);
      if (!Player)
        return;
      const Byte States = APackage->ReadByte();
      const TXLobbyProfile Profile = LobbyReadProfile(APackage);
      Player->States = States;
      Player->Nick = Profile.Nick;
      Player->Country = Profile.Country;
      Player->Score = Profile.Score;
      Player->GamesPlayed = Profile.Played;
      Player->GamesWin = Profile.Won;
      Player->LastGame = Profile.Last;
      Player->Info = Profile.Info;
      // Without the second test, an ID of 0 would match a node that has not logged in.
      if (ID == FOwnID && FOwnID != 0)
        LobbySetMyProfile(Profile);
      DoStatus(leShellClientInfo);
      return;
    }
    case 405:
    case 407: {
      const String Text = APackage->ReadShortString();
      FLastSenderID = Sender;
      FLastTargetID = APackage->GetTargetID();
      FLastMessage = Text;
      // The own message was already reported by LobbySendMessage; for sender 7 with FOwnID 7 just
      // the last-message fields are set again.
      if (Sender != FOwnID)
        DoStatus(APackage->GetKind() == 405 ? leShellSessionMessage : leShellMessage);
      return;
    }
    case 425: {
      // Read and dropped to reach the Boolean behind it.
      APackage->ReadShortString();
      DoStatus(APackage->ReadBoolean() ? leShellValidEmail : leShellInvalidEmail);
      return;
    }
    case 428:
      // This FindClient searches the session's nodes, not the lobby model, so the team is set on
      // the record the game itself uses.
      if (TXLanClientInfoBase* Info = FindClient(Sender))
        Info->SetTeam(APackage->ReadByte());
      return;
    case 432: {
      TXLanPublicServerClient* Player = Model.FindClient(Sender);
      if (!Player || !Player->Session())
        return;
      // The session is flagged but stays in the model; kind 417 is where it is deleted.
      Player->Session()->Closed = true;
      // The value is not used, but its eight bytes must be consumed before the count.
      LobbyReadDateTime(APackage);
      const Integer Count = APackage->ReadInteger();
      for (Integer I = 0; I < Count; ++I) {
        const Integer ID = APackage->ReadInteger();
        const Integer Score = APackage->ReadInteger();
        if (TXLanPublicServerClient* Scored = Model.FindClient(ID))
          Scored->Score = Score;
      }
      DoStatus(leShellSessionClose);
      return;
    }
    case 434: {
      // The top list shares the state blob with the trees of kind 50 and replaces whatever it
      // held.
      StateBlob()->Clear();
      Byte More = 0;
      // A byte of 1 precedes an entry; another value or the end of the package ends the list,
      // which is why the read that does not raise is used. The sequence 1, entry, 1, entry, 0
      // gives two entries.
      while (APackage->TryReadByte(More) && More == 1) {
        const String Nick = APackage->ReadShortString();
        const String Country = APackage->ReadShortString();
        const Integer Score = APackage->ReadInteger();
        const Integer Games = APackage->ReadInteger();
        const Integer Wins = APackage->ReadInteger();
        const TDateTime Last = LobbyReadDateTime(APackage);
        TQVRParserStruct* Entry = StateBlob()->ForceKey("*");
        Entry->SetValue("nick", Nick);
        Entry->SetValue("country", Country);
        Entry->SetIntValue("score", Score);
        Entry->SetIntValue("games", Games);
        Entry->SetIntValue("wins", Wins);
        // Stores the time of day without the date, nn being the minutes: a value ending in .75
        // gives 18:00:00.
        Entry->SetValue("lasttime", FormatDateTime("hh:nn:ss", Last));
      }
      DoStatus(leShellUpdateTopList);
      return;
    }
    case 438: {
      // Accepted just under this node's own ID, and not before login, when both IDs could be 0.
      if (Sender != FOwnID || FOwnID == 0)
        return;
      const Integer Kicked = APackage->ReadInteger();
      const TXLanPublicServerClient* Player = Model.FindClient(Kicked);
      const TXLanPublicServerClient* Own = Model.FindClient(FOwnID);
      // The kicked player must share the session that this node masters; otherwise the node list
      // stays as it is.
      if (Player && Own && Player->Session() && Player->Session() == Own->Session() &&
          Own->Session()->GetMaster() == Own)
        LobbyDropClientInfo(Kicked);
      return;
    }
    default:
      return;
  }
}
