// The sender thread: its levels, whole packages with the right headers, and a peer that reads
// nothing, which holds up no other and is closed at the send timeout.
#include "game/lan/send_data_thread.h"

#include <tuple>

#include "lan_node_fixture.h"
#include "rtl/streams.h"

namespace {

// Restores the program kind a test changed.
class TProgramKindScope
{
public:
  // The initializer reads the current kind before the body replaces it, so the destructor puts
  // back the earlier value even when an ASSERT leaves the test early.
  explicit TProgramKindScope(TProgramKind AKind) : FBefore(ProgramKind()) { SetProgramKind(AKind); }
  ~TProgramKindScope() { SetProgramKind(FBefore); }

private:
  TProgramKind FBefore;
};

// A server on 127.0.0.1 with one accepted connection from a raw client.
class TSendFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Server.BindAddress = "127.0.0.1";
    ASSERT_TRUE(Server.Open());
    Peer = std::make_unique<TRawClient>("127.0.0.1", Server.ListeningPort());
    // A client's connect can complete before the server has accepted it, so Connection(0) is only
    // taken once the server counts one active connection.
    ASSERT_TRUE(PollUntil([&] { return Server.ActiveConnections() == 1; }));
    Connection = Server.SharedConnection(Server.Connection(0));
  }

  TServerSocket Server;
  std::unique_ptr<TRawClient> Peer;
  std::shared_ptr<TCustomWinSocket> Connection;
};

} // namespace

TEST(TSendDataThread, RisesOneLevelPerDeltaQueuedAndRunsTheGamesSenderOneHigher)
{
  // The level is 1 plus the whole deltas queued, one more for pkEngine, and capped at 4. With a
  // delta of 50, 49 queued gives 1 and 2, 120 gives 1 + 2 = 3 and 4, and 150 gives 4 for both
  // because the engine's 5 is cut.
  const struct { Integer Queued; Integer Editor; Integer Engine; } Levels[] = {
    {0, 1, 2}, {10, 1, 2}, {49, 1, 2}, {50, 2, 3}, {120, 3, 4}, {150, 4, 4}, {100000, 4, 4},
  };
  for (const auto& L : Levels) {
    EXPECT_EQ(TSendDataThread::LevelForBacklog(L.Queued, 50, pkEditor), L.Editor) << L.Queued;
    EXPECT_EQ(TSendDataThread::LevelForBacklog(L.Queued, 50, pkEngine), L.Engine) << L.Queued;
  }
  TSendDataThread Thread;
  EXPECT_EQ(Thread.DeltaPriority(), 50);
  // Zero and negative deltas are refused and leave the old value in place; 1 is the smallest that
  // is accepted.
  EXPECT_FALSE(Thread.SetDeltaPriority(0));
  EXPECT_FALSE(Thread.SetDeltaPriority(-5));
  EXPECT_EQ(Thread.DeltaPriority(), 50);
  EXPECT_TRUE(Thread.SetDeltaPriority(1));
  EXPECT_EQ(Thread.DeltaPriority(), 1);
}

TEST_F(TSendFixture, SetsItsLevelForWhatIsStillQueuedAfterASend)
{
  for (const TProgramKind Kind : {pkEditor, pkEngine}) {
    const TProgramKindScope Scope(Kind);
    // The level comes from the count after the send: 11 queued leaves 10, under one delta of 50,
    // and 121 leaves 120, two whole deltas.
    for (const auto& [Queued, Editor, Engine] : {std::tuple{11, 1, 2}, std::tuple{121, 3, 4}}) {
      TSendDataThread Thread;
      TXSharedPackage Package = SharePackage(GamePackage(1200, 1));
      for (Integer I = 0; I < Queued; ++I)
        Thread.Add(Package, 1, 2, Connection);
      // The test calls SendNext itself and never calls EnsureStarted, so exactly one package
      // leaves the queue before the count is checked.
      ASSERT_TRUE(Thread.SendNext());
      EXPECT_EQ(Thread.GetCount(), Queued - 1);
      EXPECT_EQ(Thread.PriorityLevel(), Kind == pkEditor ? Editor : Engine) << Queued;
    }
  }
}

TEST_F(TSendFixture, SendsEachPackageWholeWithItsOwnIDsAndLeavesTheSharedPackageAsItWas)
{
  TXPackage* Frame = AcquirePackage();
  Frame->Reset(1200);
  // A sender ID that none of the queued sends uses (they run from 1 to 20), so a send that wrote
  // its own ID into the shared package would show in the byte comparison.
  Frame->SetSenderID(77);
  Frame->WriteString(String(3000, 'f'));
  const String Recorded = PackageBytes(*Frame);
  TXSharedPackage Shared = SharePackage(Frame);
  TSendDataThread Thread;
  Thread.EnsureStarted();
  for (Integer I = 1; I <= 20; ++I)
    Thread.Add(Shared, I, 100 + I, Connection);
  String Received;
  // TCP keeps no package boundaries, so the pieces are gathered until 20 packages' worth of bytes
  // has arrived.
  ASSERT_TRUE(PollUntil([&] {
    Received += Peer->Receive(65536, 50);
    return Received.size() >= 20 * Recorded.size();
  }));
  EXPECT_EQ(PackageBytes(*Shared), Recorded);
  for (Integer I = 0; I < 20; ++I) {
    TXPackage Got;
    TStringStream Stream(Received.substr(size_t(I) * Recorded.size(), Recorded.size()));
    ASSERT_TRUE(Got.LoadFromStream(&Stream));
    EXPECT_EQ(Got.GetSenderID(), I + 1);
    EXPECT_EQ(Got.GetTargetID(), 101 + I);
    EXPECT_EQ(Got.ReadString(), String(3000, 'f'));
  }
}

TEST(TSendDataThread, ClosesAPeerThatReadsNothingAtTheTimeoutWhileAnotherReceivesAll)
{
  const Word Tcp = FreePort();
  TXLanSettings HostSettings = LoopbackSettings("127.0.0.1", Tcp, FreePort(), "127.0.0.9");
  HostSettings.DiscoveryEnabled = false;
  // Every node here runs on the test's one thread: a stall of that thread holds the reader's backlog
  // as still as the deaf node's, so the timeout leaves room for a loaded machine.
  HostSettings.SendTimeoutMs = 3000;
  // The 300 frames of 60000 bytes come to about 18 MB for each peer, far below this 256 MB, so the
  // deaf peer's backlog does not reach the limit before the send timeout can act.
  HostSettings.MaxPendingOutput = 256 * 1024 * 1024;
  TTestNode Host(HostSettings);
  TXLanSettings ClientSettings = HostSettings;
  ClientSettings.BindAddress = "127.0.0.2";
  TTestNode Reader(ClientSettings);
  ASSERT_TRUE(Host->CreateGame(""));
  ASSERT_TRUE(Reader->JoinGame("", "127.0.0.1", false));
  ASSERT_TRUE(PollUntil([&] { return Reader->FindClient(Ip("127.0.0.1")) != nullptr; }));

  // A node that joins and then never reads.
  TRawClient Deaf("127.0.0.1", Tcp, "127.0.0.3");
  TXPackage Request;
  Request.Reset(101);
  Request.WriteString("");
  TXLanClientInfoBase().WriteToPackage(&Request);
  Deaf.Send(PackageBytes(Request));
  // The host must list the deaf node before the frames are queued, or they would not be addressed
  // to it and no send to it could stall.
  ASSERT_TRUE(PollUntil([&] { return Host->FindClient(Ip("127.0.0.3")) != nullptr; }));

  constexpr Integer Frames = 300;
  for (Integer I = 0; I < Frames; ++I) {
    TXPackage* Frame = AcquirePackage();
    Frame->Reset(2001);
    Frame->WriteInteger(I);
    Frame->WriteBuffer(String(60000, 'x').data(), 60000);
    Host->SendQueued(SharePackage(Frame), nullptr, false);
  }
  // The reader must get all 300 frames although the deaf peer takes none of its share.
  ASSERT_TRUE(PollUntil([&] { return Reader.Games.size() == size_t(Frames); }, 20000));
  // Allows 10 seconds for a 3 second timeout, as the polling shares the thread with the nodes.
  ASSERT_TRUE(PollUntil([&] { return Host->FindClient(Ip("127.0.0.3")) == nullptr; }, 10000));
  EXPECT_TRUE(Host.Has("error 127.0.0.3"));
  // The reader also drops the deaf node from its list, and its own session must survive that.
  ASSERT_TRUE(PollUntil([&] { return Reader->FindClient(Ip("127.0.0.3")) == nullptr; }));
  EXPECT_EQ(Reader->State(), lsClient);
}
