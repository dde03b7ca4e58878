// Sessions between nodes on 127.0.0.1 (the host), 127.0.0.2 and 127.0.0.3.
#include "lan_node_fixture.h"
#include "platform/event_loop.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"

namespace {

class TLanSessionTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Tcp = FreePort();
    Udp = FreePort();
    ASSERT_NE(Tcp, 0);
    Host = std::make_unique<TTestNode>(Settings("127.0.0.1"));
    Second = std::make_unique<TTestNode>(Settings("127.0.0.2"));
    Third = std::make_unique<TTestNode>(Settings("127.0.0.3"));
  }

  TXLanSettings Settings(const char* AAddress)
  {
    TXLanSettings S = LoopbackSettings(AAddress, Tcp, Udp, "127.0.0.9");
    S.DiscoveryEnabled = false;
    return S;
  }

  // Joins and waits until the host and the joiner both list it.
  void Join(TTestNode& ANode, const String& APassword = String())
  {
    ASSERT_TRUE(ANode->JoinGame(APassword, "127.0.0.1", false));
    ASSERT_TRUE(PollUntil([&] {
      return ANode->FindClient(Ip("127.0.0.1")) && (*Host)->FindClient(ANode.ID()) && ANode->FindClient(ANode.ID());
    }));
  }

  // A raw connection that joins like a client, from AAddress, with the fields given.
  std::unique_ptr<TRawClient> RawJoin(const char* AAddress, Integer AHeaderSender, Integer AInfoID, const String& APassword = String())
  {
    auto Raw = std::make_unique<TRawClient>("127.0.0.1", Tcp, AAddress);
    TXPackage Request;
    Request.Reset(101);
    Request.SetSenderID(AHeaderSender);
    Request.WriteString(APassword);
    TXLanClientInfoBase Info;
    Info.SetNick("raw");
    Info.SetID(AInfoID);
    Info.WriteToPackage(&Request);
    Raw->Send(PackageBytes(Request));
    return Raw;
  }

  Word Tcp = 0, Udp = 0;
  std::unique_ptr<TTestNode> Host, Second, Third;
};

} // namespace

TEST_F(TLanSessionTest, JoinsAnnouncesRelaysAndLeaves)
{
  (*Host)->ServerInfo()->SetName("Siege");
  ASSERT_TRUE((*Host)->CreateGame(""));
  Join(*Second);
  EXPECT_EQ((*Second)->ServerInfo()->Name(), "Siege");
  EXPECT_EQ((*Second)->ServerInfo()->ID(), Ip("127.0.0.1"));
  EXPECT_EQ((*Second)->OwnID(), Ip("127.0.0.2"));
  Join(*Third);
  // 201 lists every node but the newcomer, the host included; 102 tells the others.
  EXPECT_EQ(Third->Clients(), (std::vector<Integer>{Ip("127.0.0.3"), Ip("127.0.0.1"), Ip("127.0.0.2")}));
  ASSERT_TRUE(PollUntil([&] { return (*Second)->FindClient(Ip("127.0.0.3")); }));
  EXPECT_EQ(Host->Clients(), (std::vector<Integer>{Ip("127.0.0.1"), Ip("127.0.0.2"), Ip("127.0.0.3")}));

  // To a third node: client, host, then every client with target 0.
  TXPackage* ToThird = GamePackage(2000, 7);
  (*Second)->Send(ToThird, (*Second)->FindClient(Ip("127.0.0.3")), false);
  ASSERT_TRUE(PollUntil([&] { return !Third->Games.empty() && !Second->Games.empty(); }));
  EXPECT_EQ(Host->Games.at(0), (TTestNode::TGame{2000, Ip("127.0.0.2"), Ip("127.0.0.2"), Ip("127.0.0.3")}));
  EXPECT_EQ(Third->Games.at(0), (TTestNode::TGame{2000, Ip("127.0.0.2"), Ip("127.0.0.2"), 0}));
  // To everybody from a client: the host alone.
  (*Second)->Send(ToThird, nullptr, false);
  ASSERT_TRUE(PollUntil([&] { return Host->Games.size() == 2; }));
  PollFor(100);
  EXPECT_EQ(Third->Games.size(), 1u);
  ReleasePackage(ToThird);

  // Session kinds are the host's business: a client's 1121 to another client is not passed on.
  TXPackage* Go = GamePackage(1121, 0);
  (*Second)->Send(Go, (*Second)->FindClient(Ip("127.0.0.3")), false);
  ASSERT_TRUE(PollUntil([&] { return Host->Games.size() == 3; }));
  PollFor(100);
  EXPECT_EQ(Third->Games.size(), 1u);
  ReleasePackage(Go);

  (*Third)->Terminate(0);
  EXPECT_EQ((*Third)->OwnID(), 0);
  ASSERT_TRUE(PollUntil([&] { return !(*Second)->FindClient(Ip("127.0.0.3")); }));
  EXPECT_TRUE(Second->Has("disconnected 127.0.0.3"));
  EXPECT_EQ(Host->Clients(), (std::vector<Integer>{Ip("127.0.0.1"), Ip("127.0.0.2")}));

  // The host goes: its clients end their session.
  (*Host)->Terminate(0);
  ASSERT_TRUE(PollUntil([&] { return (*Second)->State() == lsIdle; }));
  EXPECT_TRUE(Second->Has("terminated 0"));
}

TEST_F(TLanSessionTest, TakesTheSenderFromTheConnectionNotTheHeader)
{
  ASSERT_TRUE((*Host)->CreateGame(""));
  Join(*Second);
  // From 127.0.0.3, claiming to be 127.0.0.2 in the header and in its info.
  std::unique_ptr<TRawClient> Raw = RawJoin("127.0.0.3", Ip("127.0.0.2"), Ip("127.0.0.2"));
  ASSERT_TRUE(PollUntil([&] { return Host->Clients().size() == 3; }));
  EXPECT_EQ(Host->Clients(), (std::vector<Integer>{Ip("127.0.0.1"), Ip("127.0.0.2"), Ip("127.0.0.3")}));
  EXPECT_EQ((*Host)->FindClient(Ip("127.0.0.2"))->Nick(), "");

  TXPackage Spoofed;
  Spoofed.Reset(2000);
  Spoofed.SetSenderID(Ip("127.0.0.2"));
  Spoofed.WriteInteger(1);
  Raw->Send(PackageBytes(Spoofed));
  ASSERT_TRUE(PollUntil([&] { return !Host->Games.empty(); }));
  EXPECT_EQ(Host->Games.at(0).From, Ip("127.0.0.3"));
  EXPECT_EQ(Host->Games.at(0).Sender, Ip("127.0.0.3"));

  // An update cut short right after its ID field, which names another node, keeps the sender's ID.
  TXPackage Cut;
  Cut.Reset(100);
  Cut.WriteString("p");
  Cut.WriteString("n");
  Cut.WriteBoolean(false);
  Cut.WriteInteger(Ip("127.0.0.2"));
  Raw->Send(PackageBytes(Cut));
  Spoofed.WriteInteger(2);
  Raw->Send(PackageBytes(Spoofed));
  ASSERT_TRUE(PollUntil([&] { return Host->Games.size() == 2; }));
  EXPECT_EQ(Host->Clients(), (std::vector<Integer>{Ip("127.0.0.1"), Ip("127.0.0.2"), Ip("127.0.0.3")}));
  EXPECT_EQ((*Host)->FindClient(Ip("127.0.0.2"))->Nick(), "");

  // A second connection from an address already in the session is refused, the first one stays.
  std::unique_ptr<TRawClient> Twin = RawJoin("127.0.0.2", Ip("127.0.0.2"), Ip("127.0.0.2"));
  const String Reply = Twin->Receive(64);
  // 202 from the host to the joining connection, with no payload.
  EXPECT_EQ(HexBytes(Reply), "00 00 00 00 CA 00 7F 00 00 01 7F 00 00 02");
  PollFor(100);
  EXPECT_EQ(Host->Clients().size(), 3u);
  EXPECT_EQ((*Second)->State(), lsClient);
}

TEST_F(TLanSessionTest, ALockedHostStillAdmitsJoinsUpToItsNodeLimit)
{
  TXLanSettings Two = Settings("127.0.0.1");
  Two.MaxNodes = 2;
  Host = std::make_unique<TTestNode>(Two);
  ASSERT_TRUE((*Host)->CreateGame(""));
  (*Host)->LockServer();
  ASSERT_EQ((*Host)->State(), lsLocked);
  Join(*Second);
  ASSERT_TRUE((*Third)->JoinGame(String(), "127.0.0.1", false));
  ASSERT_TRUE(PollUntil([&] { return (*Third)->State() == lsIdle; }));
  EXPECT_TRUE(Third->Has("terminated 1"));
  EXPECT_EQ(Host->Clients(), (std::vector<Integer>{Ip("127.0.0.1"), Ip("127.0.0.2")}));
}

TEST_F(TLanSessionTest, AnswersARepeatedJoinRequestAgain)
{
  ASSERT_TRUE((*Host)->CreateGame("secret"));
  std::unique_ptr<TRawClient> Raw = RawJoin("127.0.0.3", 0, 0, "secret");
  ASSERT_TRUE(PollUntil([&] { return Host->Clients().size() == 2; }));
  const String First = Raw->Receive(4096);
  ASSERT_GE(First.size(), 14u);
  EXPECT_EQ(Byte(First[4]), 201);
  // Admitted, any password: its info is read again and 201 comes again.
  TXPackage Again;
  Again.Reset(101);
  Again.WriteString("anything");
  TXLanClientInfoBase Info;
  Info.SetNick("renamed");
  Info.WriteToPackage(&Again);
  Raw->Send(PackageBytes(Again));
  ASSERT_TRUE(PollUntil([&] { return (*Host)->FindClient(Ip("127.0.0.3"))->Nick() == "renamed"; }));
  const String Second201 = Raw->Receive(4096);
  ASSERT_GE(Second201.size(), 14u);
  EXPECT_EQ(Byte(Second201[4]), 201);
}

TEST_F(TLanSessionTest, RefusesAWrongPasswordOnTheJoiningConnectionAloneAndThrottlesRepeats)
{
  ASSERT_TRUE((*Host)->CreateGame("secret"));
  Join(*Third, "secret");
  ASSERT_TRUE((*Second)->JoinGame("wrong", "127.0.0.1", false));
  ASSERT_TRUE(PollUntil([&] { return (*Second)->State() == lsIdle; }));
  EXPECT_TRUE(Second->Has("terminated 1"));
  EXPECT_EQ(Host->Clients(), (std::vector<Integer>{Ip("127.0.0.1"), Ip("127.0.0.3")}));
  EXPECT_EQ((*Third)->State(), lsClient);
  EXPECT_FALSE(Third->Has("connected 127.0.0.2"));

  // After five failures from one address even the right password is refused for a while.
  for (int I = 0; I < 4; ++I) {
    std::unique_ptr<TRawClient> Guess = RawJoin("127.0.0.2", 0, 0, "guess");
    EXPECT_EQ(Byte(Guess->Receive(64).c_str()[4]), 202);
  }
  std::unique_ptr<TRawClient> Right = RawJoin("127.0.0.2", 0, 0, "secret");
  EXPECT_EQ(Byte(Right->Receive(64).c_str()[4]), 202);
  std::unique_ptr<TRawClient> Elsewhere = RawJoin("127.0.0.4", 0, 0, "secret");
  EXPECT_EQ(Byte(Elsewhere->Receive(64).c_str()[4]), 201);
}

TEST_F(TLanSessionTest, AJoiningConnectionHearsNothingAndClosesWhenItNeverJoins)
{
  TXLanSettings Quick = Settings("127.0.0.1");
  Quick.ReceiveTimeoutMs = 300;
  Host = std::make_unique<TTestNode>(Quick);
  ASSERT_TRUE((*Host)->CreateGame(""));
  Join(*Second);
  TRawClient Silent("127.0.0.1", Tcp, "127.0.0.5");
  PollFor(50);
  TXPackage* News = GamePackage(2000, 1);
  (*Host)->Send(News, nullptr, false);
  ReleasePackage(News);
  ASSERT_TRUE(PollUntil([&] { return !Second->Games.empty(); }));
  // The silent one got nothing, and is closed once it has waited past the receive timeout.
  EXPECT_EQ(Silent.Receive(64, 100), "");
  EXPECT_TRUE(Silent.ClosedByPeer(3000));
  EXPECT_EQ((*Second)->State(), lsClient);
}

TEST_F(TLanSessionTest, CapsConnectionsThatHaveNotJoinedAndClosesThemAtTheirDeadlineWhateverTheySend)
{
  // The host on 127.0.0.3. Only the join deadline can close a talking connection here: its receive
  // timeout is far away.
  TXLanSettings Hosting = Settings("127.0.0.3");
  Hosting.ReceiveTimeoutMs = 60000;
  Hosting.JoinTimeoutMs = 2000;
  Host = std::make_unique<TTestNode>(Hosting);
  ASSERT_TRUE((*Host)->CreateGame(""));
  TXPackage Chatter;
  Chatter.Reset(100);
  const String ChatterBytes = PackageBytes(Chatter);
  // A hundred connections from 127.0.0.2 that never join; each beyond the address's 8 closes its
  // oldest.
  std::vector<std::unique_ptr<TRawClient>> Pending;
  for (int I = 0; I < 100; ++I) {
    Pending.push_back(std::make_unique<TRawClient>("127.0.0.3", Tcp, "127.0.0.2"));
    ASSERT_TRUE(Pending.back()->Connected());
    Pending.back()->Send(ChatterBytes);
  }
  std::vector<bool> Closed(Pending.size(), false);
  const auto CountClosed = [&] {
    Integer N = 0;
    for (size_t I = 0; I < Pending.size(); ++I) {
      Closed[I] = Closed[I] || Pending[I]->ClosedByPeer(0);
      N += Closed[I];
    }
    return N;
  };
  ASSERT_TRUE(PollUntil([&] { return CountClosed() == 92; })) << CountClosed();

  // A real client from another address joins meanwhile.
  TTestNode Player(Settings("127.0.0.1"));
  ASSERT_TRUE(Player->JoinGame("", "127.0.0.3", false));
  ASSERT_TRUE(PollUntil([&] { return (*Host)->FindClient(Player.ID()) && Player->FindClient(Player.ID()); }));
  EXPECT_EQ(CountClosed(), 92) << "the kept ones have not reached their deadline yet";

  // The kept ones keep talking and are closed at their deadline all the same; the player stays.
  ASSERT_TRUE(PollUntil([&] {
    for (size_t I = 0; I < Pending.size(); ++I)
      if (!Closed[I])
        Pending[I]->Send(ChatterBytes);
    return CountClosed() == 100;
  }, 8000));
  EXPECT_EQ(Player->State(), lsClient);
  EXPECT_TRUE((*Host)->FindClient(Player.ID()));
  // Room again: a new connection from 127.0.0.2 is kept.
  TRawClient Later("127.0.0.3", Tcp, "127.0.0.2");
  Later.Send(ChatterBytes);
  EXPECT_FALSE(Later.ClosedByPeer(300));
}

TEST_F(TLanSessionTest, ClosesAConnectionThatAnnouncesTooMuchOrStallsInAPackage)
{
  TXLanSettings Quick = Settings("127.0.0.1");
  Quick.ReceiveTimeoutMs = 300;
  Host = std::make_unique<TTestNode>(Quick);
  ASSERT_TRUE((*Host)->CreateGame(""));
  std::unique_ptr<TRawClient> Big = RawJoin("127.0.0.2", 0, 0);
  ASSERT_TRUE(PollUntil([&] { return Host->Clients().size() == 2; }));
  Big->Send(String("\x00\x00\x10\x00\x64\x00", 6) + String(8, '\0'));   // kind 100 of 1 MiB
  ASSERT_TRUE(PollUntil([&] { return Host->Clients().size() == 1; }));

  std::unique_ptr<TRawClient> Slow = RawJoin("127.0.0.3", 0, 0);
  ASSERT_TRUE(PollUntil([&] { return Host->Clients().size() == 2; }));
  Slow->Send(String("\x10\x00\x00\x00\xD0\x07", 6));
  ASSERT_TRUE(PollUntil([&] { return Host->Clients().size() == 1; }, 3000));
  EXPECT_EQ(Host->Clients(), std::vector<Integer>{Ip("127.0.0.1")});
}

TEST_F(TLanSessionTest, SkipsAJoinReplyEntryWithTheOwnID)
{
  // A host of our own that lists the joiner among the others.
  TServerSocket Fake;
  Fake.BindAddress = "127.0.0.1";
  Fake.Port = Tcp;
  TXPackage Receive;
  Fake.OnClientRead = [&](TCustomWinSocket* ASocket) {
    if (!Receive.ReadFromSocket(ASocket) || Receive.GetKind() != 101)
      return;
    TXPackage Reply;
    Reply.Reset(201);
    Reply.WriteInteger(Ip("127.0.0.1"));
    TXLanServerInfoBase().WriteToPackage(&Reply);
    Reply.WriteInteger(2);
    TXLanClientInfoBase Other;
    for (const Integer ID : {Ip("127.0.0.2"), Ip("127.0.0.1")}) {
      Reply.WriteInteger(ID);
      Other.SetNick(ID == Ip("127.0.0.2") ? "impostor" : "host");
      Other.WriteToPackage(&Reply);
    }
    Reply.SendToSocket(Ip("127.0.0.1"), Ip("127.0.0.2"), ASocket);
  };
  ASSERT_TRUE(Fake.Open());
  ASSERT_TRUE((*Second)->JoinGame("", "127.0.0.1", false));
  ASSERT_TRUE(PollUntil([&] { return Second->Clients().size() == 2; }));
  PollFor(50);
  EXPECT_EQ(Second->Clients(), (std::vector<Integer>{Ip("127.0.0.2"), Ip("127.0.0.1")}));
  EXPECT_EQ((*Second)->MyInfo()->Nick(), "");
}

TEST_F(TLanSessionTest, EndsNothingWhenIdleAndFailsToHostOnATakenPort)
{
  (*Host)->Terminate(0);
  EXPECT_TRUE(Host->Events.empty());
  TXPackage* Lost = GamePackage(2000, 1);
  (*Host)->Send(Lost, nullptr, true);
  ReleasePackage(Lost);
  EXPECT_TRUE(Host->Games.empty());

  ASSERT_TRUE((*Host)->CreateGame(""));
  TTestNode Rival(Settings("127.0.0.1"));
  EXPECT_FALSE(Rival->CreateGame(""));
  EXPECT_EQ(Rival->State(), lsIdle);
  EXPECT_EQ(Rival->GetClientCount(), 0);
}

TEST_F(TLanSessionTest, CarriesStateBlobsWithinTheirPayload)
{
  ASSERT_TRUE((*Host)->CreateGame(""));
  Join(*Second);
  TQVRParserStruct Tree;
  Tree.SetValue("Army.Name", "north");
  (*Host)->SendParser(42, &Tree);
  ASSERT_TRUE(PollUntil([&] { return (*Second)->StateBlobID() == 42; }));
  EXPECT_EQ((*Second)->StateBlob()->GetValue("Army.Name"), "north");
  EXPECT_EQ((*Second)->LastSenderID(), Ip("127.0.0.1"));

  // A blob whose tree claims more than the payload holds changes nothing.
  TXPackage Broken;
  Broken.Reset(50);
  Broken.WriteInteger(43);
  Broken.WriteInteger(1000);
  Broken.WriteBuffer("abc", 3);
  (*Host)->Send(&Broken, nullptr, false);
  TXPackage* After = GamePackage(2000, 0);
  (*Host)->Send(After, nullptr, false);
  ReleasePackage(After);
  ASSERT_TRUE(PollUntil([&] { return !Second->Games.empty(); }));
  EXPECT_EQ((*Second)->StateBlob()->GetValue("Army.Name"), "north");
}

TEST_F(TLanSessionTest, RunsOnTheEventLoopWhereItHandlesPendingMessages)
{
  TManualEventLoop Loop;
  // New sockets hook the network into the loop: its turns alone carry the session.
  Host = std::make_unique<TTestNode>(Settings("127.0.0.1"));
  Second = std::make_unique<TTestNode>(Settings("127.0.0.2"));
  ASSERT_TRUE((*Host)->CreateGame(""));
  ASSERT_TRUE((*Second)->JoinGame("", "127.0.0.1", false));
  for (int Turn = 0; Turn < 5000 && !(*Host)->FindClient(Ip("127.0.0.2")); ++Turn)
    Loop.HandleMessage();
  EXPECT_TRUE((*Host)->FindClient(Ip("127.0.0.2")));
  Host.reset();
  Second.reset();
}

namespace {

// A chain of ALevels nodes, the root the first.
void ChainTree(TQVRParserStruct& ARoot, Integer ALevels)
{
  TQVRParserStruct* Node = &ARoot;
  for (Integer I = 1; I < ALevels; ++I)
    Node = Node->ForceKey("level");
  Node->SetValue(String("deepest"));
}

// Kind 50 with AID and the tree's binary form, as SendParser writes it but without its checks.
void SendBlob(TXLan& ANode, Integer AID, const TQVRParserStruct& ATree)
{
  String Bytes;
  ATree.SaveToBytes(Bytes);
  TXPackage Blob;
  Blob.Reset(50);
  Blob.WriteInteger(AID);
  Blob.WriteBuffer(Bytes.data(), Integer(Bytes.size()));
  ANode.Send(&Blob, nullptr, false);
}

} // namespace

TEST_F(TLanSessionTest, TakesStateTreesFromMembersAloneWithinTheirBoundsIntoTheSameNode)
{
  std::vector<String> Errors;
  const TDebugLogSink Previous = SetDebugLogSink([&](TDebugLogKind AKind, const String& ALine) {
    if (AKind == dlkError)
      Errors.push_back(ALine);
  });
  // The client takes packages beyond the state tree's bound, so that the bound itself is seen.
  TXLanSettings Big = Settings("127.0.0.2");
  Big.Limits.Large = 4 * cStateTreeMaxBytes;
  ASSERT_TRUE((*Second)->ApplySettings(Big));
  ASSERT_TRUE((*Host)->CreateGame(""));
  Join(*Second);
  TQVRParserStruct* Held = (*Second)->StateBlob();

  // A connection that has not joined hands the host no tree.
  {
    TQVRParserStruct Tree;
    Tree.SetValue("Forged", "x");
    String Bytes;
    Tree.SaveToBytes(Bytes);
    TXPackage Blob;
    Blob.Reset(50);
    Blob.WriteInteger(9);
    Blob.WriteBuffer(Bytes.data(), Integer(Bytes.size()));
    TRawClient Raw("127.0.0.1", Tcp, "127.0.0.3");
    ASSERT_TRUE(Raw.Send(PackageBytes(Blob)));
    ASSERT_TRUE(PollUntil([&] { return !Errors.empty(); }));
    EXPECT_NE(Errors.back().find("127.0.0.3, which is no member of the session, dropped"), String::npos) << Errors.back();
    EXPECT_EQ((*Host)->StateBlobID(), 0);
  }

  struct TBoundCase { const char* What; Integer Levels; Integer ValueBytes; bool Taken; };
  const TBoundCase Cases[] = {
    {"32 levels", 32, 0, true},
    {"33 levels", 33, 0, false},
    {"over 1 MiB", 1, Integer(cStateTreeMaxBytes), false},
  };
  Integer ID = 100;
  for (const TBoundCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TQVRParserStruct Tree;
    ChainTree(Tree, C.Levels);
    if (C.ValueBytes)
      Tree.SetValue("Ballast", String(size_t(C.ValueBytes), 'b'));
    Errors.clear();
    SendBlob(*Host->Node, ++ID, Tree);
    // A small tree after it: once that is in, the one before has been handled.
    TQVRParserStruct Marker;
    Marker.SetValue("Marker", IntToStr(ID));
    SendBlob(*Host->Node, ID + 1000, Marker);
    ASSERT_TRUE(PollUntil([&] { return (*Second)->StateBlobID() == ID + 1000; }, 10000));
    EXPECT_EQ(Errors.empty(), C.Taken);
    if (!C.Taken) {
      EXPECT_NE(Errors.front().find("a state tree from 127.0.0.1 dropped"), String::npos) << Errors.front();
    }
    EXPECT_EQ((*Second)->StateBlob(), Held) << "the blob is one node for the node's life";
    EXPECT_EQ(Held->GetValue("Marker"), IntToStr(ID));
  }

  // The sender sends no tree its members would drop.
  TQVRParserStruct Deep;
  ChainTree(Deep, 33);
  Errors.clear();
  (*Host)->SendParser(7, &Deep);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("TXLan.SendParser: the tree is not sent: more than 32 levels deep"), String::npos) << Errors[0];
  SetDebugLogSink(Previous);
}

TEST_F(TLanSessionTest, TheEndOfASessionEmptiesTheMapTextAndKeepsThePassword)
{
  (*Host)->ServerInfo()->SetMapFile("maps\\field.map");
  ASSERT_TRUE((*Host)->CreateGame("host-pw"));
  Join(*Second, "host-pw");
  EXPECT_EQ((*Second)->ServerInfo()->MapFile(), "maps\\field.map");
  (*Host)->Terminate(0);
  ASSERT_TRUE(PollUntil([&] { return (*Second)->State() == lsIdle; }));
  EXPECT_EQ((*Host)->ServerInfo()->MapFile(), "");
  EXPECT_EQ((*Second)->ServerInfo()->MapFile(), "");
  EXPECT_EQ((*Host)->ServerInfo()->Password(), "host-pw");
  EXPECT_EQ((*Second)->ServerInfo()->Password(), "host-pw");
}
