// The lobby mode against our own lobby server on 127.0.0.1, in plain TCP and in TLS.
#include <tuple>

#include "game/lan/public_server.h"

#include "lan_node_fixture.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "test_support.h"
#include "tls_fixture.h"
#include "tools/lan-tool/fake_lobby.h"

namespace {

// A node that keeps the status codes it reported, and what the model held at each.
class TLobbyNode : public TXLan
{
public:
  explicit TLobbyNode(const TXLanSettings& ASettings) : TXLan(nullptr, ASettings) {}
  // The session is ended here, while the vectors below exist and virtual calls still reach the
  // overrides of this class; by the time the base destructor runs, both are gone.
  ~TLobbyNode() override { EndSession(); }

  // Takes the place of the base handler, while the three overrides below record and then pass the
  // call on. On a player going offline it also counts the model's players, inside the call,
  // because the count is different afterwards.
  void DoStatus(Integer ACode) override
  {
    Statuses.push_back(ACode);
    if (ACode == leShellClientDisconnected && PublicServer())
      ModelAtOffline = PublicServer()->GetClientCount();
  }
  void DoError(TXLanClientInfoBase* AInfo) override
  {
    ++Errors;
    TXLan::DoError(AInfo);
  }
  void DoClientDisconnected(TXLanClientInfoBase* AInfo) override
  {
    Disconnected.push_back(AInfo->ID());
    TXLan::DoClientDisconnected(AInfo);
  }
  void DoGamePackage(TXLanClientInfoBase* AInfo, TXPackage* APackage) override
  {
    Games.push_back(APackage->GetKind());
    TXLan::DoGamePackage(AInfo, APackage);
  }

  // Looks through the whole history, so a code reported earlier satisfies a wait at once. A test
  // that expects the same code again has to clear Statuses first or compare its size.
  bool Reported(Integer ACode) const { return std::find(Statuses.begin(), Statuses.end(), ACode) != Statuses.end(); }

  std::vector<Integer> Statuses;
  std::vector<Integer> Disconnected;
  std::vector<Word> Games;
  Integer Errors = 0;
  Integer ModelAtOffline = -1;
};

class TLanLobbyTest : public ::testing::Test
{
protected:
  // The accounts differ so that the tests can tell whose data arrives: the 7 is read back as
  // Beta's game score and puts Beta first in the top list.
  void SetUp() override
  {
    Lobby.AddAccount({"alpha@example.org", "alpha-pw", "Alpha", "NL", "first"});
    Lobby.AddAccount({"beta@example.org", "beta-pw", "Beta", "SE", "second", 7});
    TXFakeLobbyAccount Banned;
    Banned.Email = "banned@example.org";
    Banned.Password = "pw";
    Banned.Nick = "Banned";
    Banned.Banned = true;
    Lobby.AddAccount(Banned);
  }

  // Not part of SetUp, because a test may have to set the lobby's certificate or log handler
  // before it starts to listen. A failed assertion leaves only this helper; the test goes on.
  void Open()
  {
    String Error;
    ASSERT_TRUE(Lobby.Open(&Error)) << Error;
  }

  // Discovery is switched off, so that datagrams cannot mix with what comes through the lobby. The
  // TCP port is freshly picked on each call.
  TXLanSettings NodeSettings(const char* AAddress)
  {
    TXLanSettings S = LoopbackSettings(AAddress, FreePort(), 0, "127.0.0.9");
    S.DiscoveryEnabled = false;
    return S;
  }

  // Returns once the lobby asks for a login or the node reports an error, so a refused connection
  // need not use up the whole time-out; the caller checks which of the two it was. AAddress counts
  // only when ASettings is null.
  std::unique_ptr<TLobbyNode> Enter(const char* AAddress, const TXLanSettings* ASettings = nullptr)
  {
    auto Node = std::make_unique<TLobbyNode>(ASettings ? *ASettings : NodeSettings(AAddress));
    Node->PublicServerEnter("127.0.0.1", Lobby.ListeningPort());
    EXPECT_TRUE(PollUntil([&] { return Node->Reported(leShellGetAuth) || Node->Errors > 0; }));
    return Node;
  }

  // Meant for a node's first successful login: the wait looks at the whole history, so a second
  // one on the same node would seem done at once.
  void Login(TLobbyNode& ANode, const String& AEmail, const String& APassword)
  {
    ANode.SetMyEmail(AEmail);
    ANode.SetMyPassword(APassword);
    ANode.PublicServerLogin();
    ASSERT_TRUE(PollUntil([&] { return ANode.Reported(leShellLogged); }));
  }

  // A member of the fixture, so it outlives the nodes, which are locals of the test bodies.
  TXFakeLobbyServer Lobby;
};

} // namespace

TEST_F(TLanLobbyTest, LogsInSeesThePlayersOnlineAndChats)
{
  Open();
  std::unique_ptr<TLobbyNode> Alpha = Enter("127.0.0.2");
  ASSERT_TRUE(Alpha->IsPublicServerMode());
  EXPECT_EQ(Alpha->OwnID(), 0);
  Login(*Alpha, "alpha@example.org", "alpha-pw");
  EXPECT_NE(Alpha->OwnID(), 0);
  EXPECT_EQ(Alpha->MyNick(), "Alpha");
  EXPECT_EQ(Alpha->MyCountry(), "NL");

  std::unique_ptr<TLobbyNode> Beta = Enter("127.0.0.3");
  Login(*Beta, "beta@example.org", "beta-pw");
  EXPECT_EQ(Beta->MyGameScore(), 7);
  // No polling is needed: when the login is reported, the model already holds the players online.
  // Alpha is in it, Beta itself is not.
  ASSERT_EQ(Beta->PublicServer()->GetClientCount(), 1);
  EXPECT_EQ(Beta->PublicServer()->IndexOfClientNick("ALPHA"), 0);
  ASSERT_TRUE(PollUntil([&] { return Alpha->Reported(leShellClientConnected); }));
  EXPECT_EQ(Alpha->PublicServer()->GetClient(Alpha->PublicServer()->IndexOfClientID(Beta->OwnID()))->Nick, "Beta");

  Alpha->PublicServerSendMessage(Beta->OwnID(), "hello");
  EXPECT_TRUE(Alpha->Reported(leShellMessage));
  ASSERT_TRUE(PollUntil([&] { return Beta->Reported(leShellMessage); }));
  EXPECT_EQ(Beta->LastMessage(), "hello");
  EXPECT_EQ(Beta->LastSenderID(), Alpha->OwnID());

  Beta->PublicServerUserExist("alpha@example.org");
  ASSERT_TRUE(PollUntil([&] { return Beta->Reported(leShellValidEmail); }));
  Beta->PublicServerUserExist("nobody@example.org");
  ASSERT_TRUE(PollUntil([&] { return Beta->Reported(leShellInvalidEmail); }));
  Beta->PublicServerUpdateTopUsers(5);
  ASSERT_TRUE(PollUntil([&] { return Beta->Reported(leShellUpdateTopList); }));
  // Five were asked for but the lobby has three accounts, and the banned one is counted too.
  ASSERT_EQ(Beta->StateBlob()->Count(), 3);
  EXPECT_EQ(Beta->StateBlob()->Items(0)->GetValue("nick"), "Beta");

  // Offline: reported while the model still holds the player.
  EXPECT_TRUE(Beta->HasMyPassword());
  Beta->PublicServerLeave();
  EXPECT_TRUE(Beta->Reported(leShutdown));
  EXPECT_FALSE(Beta->IsPublicServerMode());
  EXPECT_FALSE(Beta->HasMyPassword()) << "the account's password goes with the lobby";
  ASSERT_TRUE(PollUntil([&] { return Alpha->Reported(leShellClientDisconnected); }));
  // One player during the report, none after it: the status comes before the removal.
  EXPECT_EQ(Alpha->ModelAtOffline, 1);
  EXPECT_EQ(Alpha->PublicServer()->GetClientCount(), 0);
}

TEST_F(TLanLobbyTest, ReportsEachRefusalAndStaysLoggedOut)
{
  Open();
  // 411 answers a login and 409 a registration. Sender 5 checks that an ID in a refusal is not
  // taken as the node's own. The row with result 0 and sender 0 shows that a login without an ID
  // is a refusal too.
  const struct { Word Kind; Byte Result; Integer Sender; Integer Status; } Refusals[] = {
    {411, 2, 5, leShellAuthBannedFailed}, {411, 4, 5, leShellCoreVersionFailed}, {411, 5, 5, leShellDataVersionFailed},
    {411, 1, 5, leShellAuthClientFailed}, {411, 0, 0, leShellAuthClientFailed},  {409, 6, 5, leShellRegDataFailed},
    {409, 4, 5, leShellCoreVersionFailed}, {409, 5, 5, leShellDataVersionFailed}, {409, 3, 5, leShellRegClientFailed},
  };
  const auto* Current = &Refusals[0];
  // Returning false leaves a package to the lobby's normal handling, so entering still works; true
  // means that the handler has dealt with it.
  Lobby.OnPackage = [&](TCustomWinSocket* ASocket, TXPackage* APackage) {
    if (APackage->GetKind() != 410 && APackage->GetKind() != 408)
      return false;
    TXPackage Reply;
    Reply.Reset(Current->Kind);
    Reply.WriteByte(Current->Result);
    Reply.WriteShortString("Nick");          // a refusal's other fields are never taken
    Lobby.SendTo(ASocket, &Reply, Current->Sender, 0);
    return true;
  };
  std::unique_ptr<TLobbyNode> Node = Enter("127.0.0.2");
  for (const auto& R : Refusals) {
    SCOPED_TRACE(std::to_string(R.Kind) + " " + std::to_string(R.Result));
    Current = &R;
    // Cleared so that the comparison below proves exactly one status for each refusal.
    Node->Statuses.clear();
    if (R.Kind == 411)
      Node->PublicServerLogin();
    else
      Node->PublicServerRegister();
    ASSERT_TRUE(PollUntil([&] { return !Node->Statuses.empty(); }));
    EXPECT_EQ(Node->Statuses, std::vector<Integer>{R.Status});
    EXPECT_EQ(Node->OwnID(), 0);
    EXPECT_EQ(Node->MyNick(), "");
  }

  // And by the server itself: a wrong password, a banned account, a registration that exists.
  Lobby.OnPackage = nullptr;
  for (const auto& [Email, Password, Status] : {std::tuple{"alpha@example.org", "guess", leShellAuthClientFailed},
                                                std::tuple{"banned@example.org", "pw", leShellAuthBannedFailed}}) {
    Node->Statuses.clear();
    Node->SetMyEmail(Email);
    Node->SetMyPassword(Password);
    Node->PublicServerLogin();
    ASSERT_TRUE(PollUntil([&] { return !Node->Statuses.empty(); }));
    EXPECT_EQ(Node->Statuses.back(), Status);
  }
  Node->Statuses.clear();
  Node->SetMyEmail("beta@example.org");
  Node->SetMyNick("Again");
  Node->PublicServerRegister();
  ASSERT_TRUE(PollUntil([&] { return !Node->Statuses.empty(); }));
  EXPECT_EQ(Node->Statuses.back(), leShellRegClientFailed);
  EXPECT_EQ(Node->OwnID(), 0);
}

TEST_F(TLanLobbyTest, PlaysASessionThroughTheLobby)
{
  Open();
  std::unique_ptr<TLobbyNode> Alpha = Enter("127.0.0.2");
  Login(*Alpha, "alpha@example.org", "alpha-pw");
  std::unique_ptr<TLobbyNode> Beta = Enter("127.0.0.3");
  Login(*Beta, "beta@example.org", "beta-pw");

  Alpha->ServerInfo()->SetName("Lobby game");
  ASSERT_TRUE(Alpha->CreateGame(""));
  ASSERT_TRUE(PollUntil([&] { return Beta->PublicServer()->GetSessionCount() == 1; }));
  EXPECT_EQ(Beta->PublicServer()->GetSession(0)->GameName, "Lobby game");
  EXPECT_EQ(Beta->PublicServer()->GetSession(0)->GetMaster()->ID, Alpha->OwnID());

  // The master's lobby ID, written as text, stands where a LAN join has the host's IP address.
  ASSERT_TRUE(Beta->JoinGame("", IntToStr(Alpha->OwnID()), false));
  ASSERT_TRUE(PollUntil([&] { return Beta->FindClient(Alpha->OwnID()) && Alpha->FindClient(Beta->OwnID()); }));
  EXPECT_EQ(Beta->ServerInfo()->Name(), "Lobby game");
  ASSERT_TRUE(PollUntil([&] { return Alpha->PublicServer()->GetSession(0)->GetMemberCount() == 2; }));

  // The test releases the frame itself after sending it; Send does not take it over.
  TXPackage* Frame = GamePackage(1200, 5);
  Alpha->Send(Frame, nullptr, false);
  ReleasePackage(Frame);
  ASSERT_TRUE(PollUntil([&] { return !Beta->Games.empty(); }));
  EXPECT_EQ(Beta->Games.at(0), 1200);

  // The joiner leaves: its master takes its node out as if it had left the LAN session.
  const Integer BetaID = Beta->OwnID();
  Beta->Terminate(0);
  ASSERT_TRUE(PollUntil([&] { return Alpha->Disconnected.size() == 1; }));
  EXPECT_EQ(Alpha->Disconnected.at(0), BetaID);
  EXPECT_EQ(Alpha->GetClientCount(), 1);
  EXPECT_TRUE(Alpha->Reported(leShellSessionLeave));

  // The master leaves: the session is gone for everybody.
  Alpha->Terminate(0);
  ASSERT_TRUE(PollUntil([&] { return Beta->PublicServer()->GetSessionCount() == 0; }));
  // The former master is still online and in the model; only its session is null.
  EXPECT_EQ(Beta->PublicServer()->GetClient(Beta->PublicServer()->IndexOfClientID(Alpha->OwnID()))->Session(), nullptr);
}

TEST_F(TLanLobbyTest, AHostInLobbyModeNeverAnswersASearch)
{
  Open();
  const Word Udp = FreePort();
  // Discovery is on and the seeker below uses the same UDP port, so a silent host can be put down
  // to lobby mode.
  TXLanSettings HostSettings = NodeSettings("127.0.0.2");
  HostSettings.DiscoveryEnabled = true;
  HostSettings.UdpPort = Udp;
  std::unique_ptr<TLobbyNode> Host = Enter("127.0.0.2", &HostSettings);
  Login(*Host, "alpha@example.org", "alpha-pw");
  ASSERT_TRUE(Host->CreateGame(""));
  // Without this a host that failed to open its game would pass the test.
  ASSERT_EQ(Host->State(), lsHosting);
  TTestNode Seeker(LoopbackSettings("127.0.0.3", FreePort(), Udp, "127.0.0.2"));
  Seeker->RefreshServersList();
  PollFor(200);
  EXPECT_EQ(Seeker->GetServerCount(), 0);
}

TEST_F(TLanLobbyTest, FollowsTheModelCasesOfTheReplies)
{
  Open();
  std::unique_ptr<TLobbyNode> Node = Enter("127.0.0.2");
  Login(*Node, "alpha@example.org", "alpha-pw");
  TCustomWinSocket* ToNode = nullptr;
  // Takes the node's connection from a package it sends and keeps the lobby from answering, so
  // from here on only the replies scripted below reach the node.
  Lobby.OnPackage = [&](TCustomWinSocket* ASocket, TXPackage*) {
    ToNode = ASocket;
    return true;
  };
  Node->PublicServerUpdateMySessionInfo();
  ASSERT_TRUE(PollUntil([&] { return ToNode != nullptr; }));
  // Sends a reply and waits for its status (briefly, for replies that report none).
  auto Send = [&](Word AKind, Integer ASender, const std::function<void(TXPackage&)>& AFill, Integer AWaitMs = 2000) {
    TXPackage P;
    P.Reset(AKind);
    AFill(P);
    // Counted before sending, so that earlier statuses do not end the wait. When the time runs out
    // nothing fails; the caller checks the outcome.
    const size_t Before = Node->Statuses.size();
    Lobby.SendTo(ToNode, &P, ASender, 0);
    PollUntil([&] { return Node->Statuses.size() > Before; }, AWaitMs);
  };
  auto Online = [&](Integer AID, const char* ANick) {
    // The player's ID travels as the sender of the package, not as one of its fields.
    Send(422, AID, [&](TXPackage& P) {
      P.WriteShortString(ANick);
      P.WriteShortString("");
      P.WriteShortString("");
      P.WriteByte(1);
    });
  };
  // Gives null both for an unknown player and for one without a session.
  auto SessionOf = [&](Integer AID) {
    TXLanPublicServerClient* Player = Node->PublicServer()->FindClient(AID);
    return Player ? Player->Session() : nullptr;
  };
  Online(50, "Master");
  Online(51, "Member");
  Send(413, 50, [](TXPackage& P) {
    P.WriteByte(5);
    P.WriteInteger(4);
    P.WriteShortString("game");
    P.WriteShortString("map");
    P.WriteInteger(100);
    P.WriteBoolean(true);
    P.WriteByte(1);
  });
  // Must hold before the sessions are compared: two players without one would both give null and
  // count as equal.
  ASSERT_NE(SessionOf(50), nullptr);
  // The session is named by its master's ID, and the sender of the package is the one who joins.
  const auto Join = [](TXPackage& P) {
    P.WriteInteger(50);
    P.WriteByte(3);
  };
  Send(415, 51, Join);
  ASSERT_EQ(SessionOf(51), SessionOf(50));
  // Joining the session it is in: it leaves and rejoins, the session stays.
  Send(415, 51, Join);
  EXPECT_EQ(SessionOf(51), SessionOf(50));
  EXPECT_EQ(SessionOf(50)->GetMemberCount(), 2);
  // A 415 of an unknown player is ignored.
  const size_t Statuses = Node->Statuses.size();
  // No status is expected, so the wait is cut to 200 ms instead of the usual 2 seconds.
  Send(415, 99, Join, 200);
  EXPECT_EQ(Node->Statuses.size(), Statuses);

  // The master leaves without closing: the session is deleted and its members lose it.
  Send(417, 50, [](TXPackage& P) {
    P.WriteBoolean(false);
    P.WriteInteger(0);
  });
  EXPECT_EQ(Node->PublicServer()->GetSessionCount(), 0);
  EXPECT_EQ(SessionOf(51), nullptr);
  EXPECT_EQ(Node->LastTargetID(), 50);

  // A top list with no entries empties the tree.
  Node->StateBlob()->SetValue("Old", "x");
  Send(434, 0, [](TXPackage& P) { P.WriteByte(0); });
  EXPECT_EQ(Node->Statuses.back(), leShellUpdateTopList);
  EXPECT_EQ(Node->StateBlob()->Count(), 0);

  // A player's info with a date-time that is not a number reads as 0.
  Send(403, 0, [](TXPackage& P) {
    P.WriteInteger(51);
    P.WriteByte(1);
    P.WriteShortString("Member");
    P.WriteShortString("DE");
    P.WriteInteger(1);
    P.WriteInteger(2);
    P.WriteInteger(3);
    // The length is given because the bytes include zeros; 8 is the size of a double.
    P.WriteBuffer("\x00\x00\x00\x00\x00\x00\xF8\x7F", 8);
    P.WriteShortString("info");
  });
  EXPECT_EQ(Node->PublicServer()->FindClient(51)->LastGame, 0.0);
  EXPECT_EQ(Node->PublicServer()->FindClient(51)->Country, "DE");
}

TEST_F(TLanLobbyTest, TalksTLSWithACertificateItTrustsAndRefusesAnotherOne)
{
  const TTempFolder Folder;
  const TTestAuthority Trusted = MakeTestAuthority(Folder.Str(), "trusted");
  const TTestAuthority Other = MakeTestAuthority(Folder.Str(), "other");
  // Has to be set before Open, which starts the listening side with it.
  Lobby.Tls = {true, Trusted.CertificateFile, Trusted.KeyFile};
  Open();
  TXLanSettings Settings = NodeSettings("127.0.0.2");
  Settings.LobbyTls = true;
  Settings.LobbyCAFile = Trusted.CAFile;
  std::unique_ptr<TLobbyNode> Node = Enter("127.0.0.2", &Settings);
  ASSERT_TRUE(Node->Reported(leShellGetAuth));
  Login(*Node, "alpha@example.org", "alpha-pw");
  EXPECT_EQ(Node->MyNick(), "Alpha");

  // Only the authority's file changes, so the refusal is due to the certificate.
  Settings.LobbyCAFile = Other.CAFile;
  std::unique_ptr<TLobbyNode> Wary = Enter("127.0.0.3", &Settings);
  EXPECT_FALSE(Wary->Reported(leShellGetAuth));
  EXPECT_EQ(Wary->Errors, 1);
  EXPECT_EQ(Lobby.OnlineCount(), 1);

  // Plain TCP against the TLS server gets no further either.
  std::unique_ptr<TLobbyNode> Plain = Enter("127.0.0.4");
  Plain->SetMyEmail("alpha@example.org");
  Plain->SetMyPassword("alpha-pw");
  Plain->PublicServerLogin();
  PollFor(200);
  EXPECT_FALSE(Plain->Reported(leShellLogged));
}

TEST_F(TLanLobbyTest, NeverLogsThePassword)
{
  // Program kind and log sink are global, so both are kept and put back for the tests that follow.
  const TProgramKind Before = ProgramKind();
  SetProgramKind(pkEditor);
  std::vector<String> Lines;
  const TDebugLogSink Previous = SetDebugLogSink([&](TDebugLogKind, const String& ALine) { Lines.push_back(ALine); });
  Lobby.OnLog = [&](const String& ALine) { Lines.push_back(ALine); };
  Open();
  {
    // The inner block destroys the node while the sink is still in place, so lines logged on the
    // way out are caught too.
    std::unique_ptr<TLobbyNode> Node = Enter("127.0.0.2");
    Login(*Node, "alpha@example.org", "alpha-pw");
    Node->SetMyPassword("wrong-pw");
    Node->PublicServerLogin();
    PollFor(100);
    Node->PublicServerLeave();
  }
  SetDebugLogSink(Previous);
  SetProgramKind(Before);
  // With no lines the loop below would check nothing and pass.
  ASSERT_FALSE(Lines.empty());
  for (const String& Line : Lines) {
    EXPECT_EQ(Line.find("alpha-pw"), String::npos) << Line;
    EXPECT_EQ(Line.find("wrong-pw"), String::npos) << Line;
  }
}

// A session without members writes no keys; the editor build asserts that it has no master, the game
// stays silent.
TEST(TXLanPublicServerSession, WithoutMembersWritesNothingAndTheEditorAssertsItsMissingMaster)
{
  const TProgramKind Before = ProgramKind();
  std::vector<std::pair<TDebugLogKind, String>> Lines;
  const TDebugLogSink Previous =
      SetDebugLogSink([&](TDebugLogKind AKind, const String& ALine) { Lines.emplace_back(AKind, ALine); });
  const TXLanPublicServerSession Empty;
  // Both kinds log into the same list, so the single line expected below also shows that the
  // engine was silent.
  for (const TProgramKind Kind : {pkEngine, pkEditor}) {
    SetProgramKind(Kind);
    TQVRParserStruct Tree;
    Empty.SaveToStruct(&Tree);
    EXPECT_EQ(Tree.Count(), 0);
  }
  SetProgramKind(Before);
  SetDebugLogSink(Previous);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Lines[0].first, dlkAssert);
  EXPECT_NE(Lines[0].second.find("Master = nil"), String::npos);
}
