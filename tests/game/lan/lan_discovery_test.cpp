// Games announced and found by datagrams between nodes on 127.0.0.1 and 127.0.0.2.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lan_node_fixture.h"
#include "platform/local_host.h"

namespace {

// A raw datagram socket on AAddress for sending crafted packages and counting answers.
class TRawDatagram
{
public:
  // Port 0 lets the system pick a source port; a fixed one lets the socket take packages sent to
  // that port. A failed bind is only recorded, so a test that depends on the source address asks
  // Bound() before it sends.
  TRawDatagram(const char* AAddress, Word APort = 0)
  {
    FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in Local{};
    Local.sin_family = AF_INET;
    Local.sin_port = htons(APort);
    inet_pton(AF_INET, AAddress, &Local.sin_addr);
    const int One = 1;
    ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
    FBound = ::bind(FSocket, reinterpret_cast<sockaddr*>(&Local), sizeof(Local)) == 0;
    // Receiving gives up after 1,000 microseconds, which is what ends the loop in Drain once the
    // queue is empty.
    timeval Short{0, 1000};
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &Short, sizeof(Short));
  }
  ~TRawDatagram() { ::close(FSocket); }
  TRawDatagram(const TRawDatagram&) = delete;
  TRawDatagram& operator=(const TRawDatagram&) = delete;

  bool Bound() const { return FBound; }
  void SendTo(const char* AAddress, Word APort, const String& ABytes)
  {
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(APort);
    inet_pton(AF_INET, AAddress, &To.sin_addr);
    ::sendto(FSocket, ABytes.data(), ABytes.size(), 0, reinterpret_cast<sockaddr*>(&To), sizeof(To));
  }
  // Datagrams waiting now.
  Integer Drain()
  {
    Integer Count = 0;
    char Buffer[2048];
    while (::recv(FSocket, Buffer, sizeof(Buffer), 0) > 0)
      ++Count;
    return Count;
  }

private:
  int FSocket = -1;
  bool FBound = false;
};

String ServerInfoDatagram(Word AKind, const String& AName, Integer ASender)
{
  TXLanServerInfoBase Info;
  Info.SetName(AName);
  TXPackage Package;
  Package.Reset(AKind);
  Package.SetSenderID(ASender);
  Info.WriteToPackage(&Package);
  return PackageBytes(Package);
}

class TLanDiscoveryTest : public ::testing::Test
{
protected:
  // The nodes of a test share these two ports and are told apart by their loopback address.
  // FreePort gives 0 after 50 failed attempts, and the assertion then stops the test before its
  // body runs.
  void SetUp() override
  {
    Tcp = FreePort();
    Udp = FreePort();
    ASSERT_NE(Tcp, 0);
    ASSERT_NE(Udp, 0);
  }

  Word Tcp = 0, Udp = 0;
};

} // namespace

TEST(LanAddresses, ConvertsDottedTextAndTellsLocalNetworkSources)
{
  // The first part of the address is the lowest byte: 10 is 0x0A at the bottom and 3 is 0x03 at
  // the top.
  EXPECT_EQ(LanIpToInt("10.0.0.3"), 0x0300000A);
  EXPECT_EQ(LanIpToString(0x0300000A), "10.0.0.3");
  EXPECT_EQ(LanIpToInt("10.0.0"), 0);
  EXPECT_EQ(LanIpToInt("256.0.0.1"), 0);
  const struct { const char* Address; bool Local; } Sources[] = {
    {"127.0.0.2", true}, {"10.1.2.3", true}, {"172.16.0.1", true}, {"172.31.255.1", true}, {"172.32.0.1", false},
    {"192.168.1.7", true}, {"169.254.3.3", true}, {"8.8.8.8", false}, {"192.169.0.1", false}, {"255.255.255.255", false},
  };
  for (const auto& S : Sources)
    EXPECT_EQ(IsLocalNetworkIPv4(Cardinal(LanIpToInt(S.Address))), S.Local) << S.Address;
  // The networks of the machine's own interfaces, whatever their addresses.
  const std::vector<TIPv4Subnet> Subnets = LocalIPv4Subnets();
  ASSERT_FALSE(Subnets.empty());
  for (const TIPv4Subnet& S : Subnets) {
    EXPECT_TRUE(IsLocalNetworkIPv4(S.Address)) << LanIpToString(Integer(S.Address));
    const Cardinal Neighbour = (S.Address & S.Mask) | (~S.Mask & 0x5A5A5A5A);
    EXPECT_TRUE(IsLocalNetworkIPv4(Neighbour)) << LanIpToString(Integer(Neighbour));
  }
}

TEST_F(TLanDiscoveryTest, FindsAGameAnnouncedFromTheNetworkOfAnInterfaceOutsideThePrivateRanges)
{
  const Cardinal Own = DefaultRouteIPv4();
  const Cardinal A = Own & 0xFF, B = Own >> 8 & 0xFF;
  // An address in one of these ranges would be accepted for the range alone and prove nothing
  // about the interface's network.
  if (Own == 0 || A == 127 || A == 10 || (A == 172 && B >= 16 && B <= 31) || (A == 192 && B == 168) || (A == 169 && B == 254))
    GTEST_SKIP() << "every interface of this machine is in a private range";
  const String Address = LanIpToString(Integer(Own));
  TTestNode Seeker(LoopbackSettings("127.0.0.2", Tcp, Udp, "127.0.0.1"));
  TRawDatagram Source(Address.c_str());
  ASSERT_TRUE(Source.Bound()) << Address;
  Source.SendTo("127.0.0.2", Udp, ServerInfoDatagram(2, "wide", 0));
  ASSERT_TRUE(PollUntil([&] { return Seeker->GetServerCount() == 1; })) << Address;
  // The package names sender 0, so the ID can only come from the address the datagram was sent
  // from.
  EXPECT_EQ(Seeker->GetServer(0)->ID(), Integer(Own));
  EXPECT_EQ(Seeker->GetServer(0)->Name(), "wide");
}

TEST_F(TLanDiscoveryTest, FindsAnnouncedGamesKeepsOneEntryPerHostAndForgetsLockedOnes)
{
  TTestNode Host(LoopbackSettings("127.0.0.1", Tcp, Udp, "127.0.0.2"));
  TTestNode Seeker(LoopbackSettings("127.0.0.2", Tcp, Udp, "127.0.0.1"));
  Host->ServerInfo()->SetName("Siege");
  ASSERT_TRUE(Host->CreateGame(""));
  ASSERT_TRUE(PollUntil([&] { return Seeker->GetServerCount() == 1; }));
  EXPECT_EQ(Seeker->GetServer(0)->ID(), Ip("127.0.0.1"));
  EXPECT_EQ(Seeker->GetServer(0)->Name(), "Siege");

  // Kind 4 from the same host updates its entry.
  Host->SetServerMapFile(".\\maps\\second.map");
  ASSERT_TRUE(PollUntil([&] { return Seeker->GetServer(0) && Seeker->GetServer(0)->MapFile() == ".\\maps\\second.map"; }));
  EXPECT_EQ(Seeker->GetServerCount(), 1);

  // A search is answered by the open host.
  Seeker->RefreshServersList();
  // The list is emptied at once, before any polling, so the entry that comes back must have
  // arrived after the search.
  EXPECT_EQ(Seeker->GetServerCount(), 0);
  ASSERT_TRUE(PollUntil([&] { return Seeker->GetServerCount() == 1; }));

  // Locked, the game leaves the lists and no longer answers.
  Host->LockServer();
  ASSERT_TRUE(PollUntil([&] { return Seeker->GetServerCount() == 0; }));
  Seeker->RefreshServersList();
  // Absence cannot be waited for, so the test polls for a fixed time and then looks.
  PollFor(200);
  EXPECT_EQ(Seeker->GetServerCount(), 0);
}

TEST_F(TLanDiscoveryTest, AHostIgnoresItsOwnAnnouncementsAndAnswers)
{
  // The host is given its own address as the peer, so what it sends out comes back to it.
  TTestNode Host(LoopbackSettings("127.0.0.1", Tcp, Udp, "127.0.0.1"));
  ASSERT_TRUE(Host->CreateGame(""));
  Host->RefreshServersList();
  Host->SendServerInfo();
  PollFor(200);
  EXPECT_EQ(Host->GetServerCount(), 0);
  // No list change at all also rules out an entry that was added and removed again between the
  // checks.
  EXPECT_EQ(Host.ListChanges, 0);
  Host->Terminate(0);
  PollFor(100);
  EXPECT_EQ(Host->GetServerCount(), 0);
}

TEST_F(TLanDiscoveryTest, AnswersOneSearchPerSourceASecondAndSurvivesAFlood)
{
  TTestNode Host(LoopbackSettings("127.0.0.1", Tcp, Udp, "127.0.0.9"));
  ASSERT_TRUE(Host->CreateGame(""));
  // Bound to the discovery port on its own address, so it gets an answer sent either to that port
  // or to the source port of the search.
  TRawDatagram Asker("127.0.0.5", Udp);
  ASSERT_TRUE(Asker.Bound());
  TXPackage Search;
  Search.Reset(1);
  for (int I = 0; I < 50; ++I)
    Asker.SendTo("127.0.0.1", Udp, PackageBytes(Search));
  PollFor(200);
  EXPECT_EQ(Asker.Drain(), 1);

  // 10,000 announcements from one source: one entry, and each poll handles at most its budget.
  TTestNode Seeker(LoopbackSettings("127.0.0.2", Tcp, Udp, "127.0.0.1"));
  const String Announcement = ServerInfoDatagram(2, "flood", 0);
  // Nothing is polled while these are sent, so they pile up and the single NetPoll below faces a
  // long queue.
  for (int I = 0; I < 10000; ++I)
    Asker.SendTo("127.0.0.2", Udp, Announcement);
  const Integer Before = Seeker.ListChanges;
  NetPoll();
  EXPECT_LE(Seeker.ListChanges - Before, Seeker->Settings().DatagramBudget);
  PollFor(300);
  EXPECT_EQ(Seeker->GetServerCount(), 1);

  // Announcements from 300 sources: at most 256 games are listed.
  for (int I = 0; I < 300; ++I) {
    const String Address = "127.0." + std::to_string(1 + I / 250) + "." + std::to_string(1 + I % 250);
    TRawDatagram Source(Address.c_str());
    Source.SendTo("127.0.0.2", Udp, Announcement);
    if (I % 20 == 19)
      PollFor(5);   // keep the receive buffer from overflowing: every source must arrive
  }
  PollFor(300);
  EXPECT_EQ(Seeker->GetServerCount(), 256);

  // Still answering.
  Seeker->RefreshServersList();
  ASSERT_TRUE(PollUntil([&] { return Seeker->GetServerCount() == 1; }));
}

TEST_F(TLanDiscoveryTest, DropsDatagramsThatAreNotOneWholePackage)
{
  TTestNode Seeker(LoopbackSettings("127.0.0.2", Tcp, Udp, "127.0.0.1"));
  TRawDatagram Source("127.0.0.6");
  const String Good = ServerInfoDatagram(2, "good", 0);
  Source.SendTo("127.0.0.2", Udp, Good.substr(0, Good.size() - 1));
  Source.SendTo("127.0.0.2", Udp, Good + "x");
  // The length 6 is passed because the literal contains zero bytes, at which a String made from
  // the pointer alone would end.
  Source.SendTo("127.0.0.2", Udp, String("\x05\x00\x00\x00\x02\x00", 6) + String(13, '\0'));   // fields cut short
  PollFor(200);
  EXPECT_EQ(Seeker->GetServerCount(), 0);
  // The untouched package gets through on the same path, so the earlier ones were dropped for
  // their content.
  Source.SendTo("127.0.0.2", Udp, Good);
  ASSERT_TRUE(PollUntil([&] { return Seeker->GetServerCount() == 1; }));
}

TEST_F(TLanDiscoveryTest, RefusesToHostAGameWhoseInfoDoesNotFitADatagram)
{
  TTestNode Host(LoopbackSettings("127.0.0.1", Tcp, Udp, "127.0.0.2"));
  // Each text alone would fit the 65,507 bytes that a UDP datagram can carry over IPv4; the 80,000
  // of both together do not.
  Host->ServerInfo()->SetName(String(40000, 'n'));
  Host->ServerInfo()->SetMapFile(String(40000, 'm'));
  EXPECT_FALSE(Host->CreateGame(""));
  EXPECT_EQ(Host->State(), lsIdle);
  EXPECT_EQ(Host->GetClientCount(), 0);
}
