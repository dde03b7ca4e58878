// The session manager: the generated-map descriptor, and the start handshake between nodes on
// 127.0.0.1 (the host) and 127.0.0.2 with the kinds that arrive in the wrong state or from the wrong
// node.
#include <gtest/gtest.h>

#include "game/lan/lan_manager.h"
#include "lan_node_fixture.h"

namespace {

String Descriptor(const std::vector<String>& AFields)
{
  String Text;
  for (size_t I = 0; I < AFields.size(); ++I)
    Text += (I ? "|" : "") + AFields[I];
  return Text;
}

// 20 fields: 4..10 are width, height, cells, key low, key high, season, water.
std::vector<String> Fields(const String& AWidth = "128")
{
  return {"0", "maps\\gen.map", "Zone", "Preset", AWidth, "128", "4", "7", "0", "1", "2", "info.cfg", "t.trg", "v.snd",
          "a.cfg", "init.aix", "Start", "gui.cfg", "GuiStart", "Noon"};
}

TEST(TLanDescriptor, SplitsTwentyFieldsIntoTheRequestAndTakesFewerAsAFileName)
{
  TXLanMapRequest R;
  String Error, Dropped;
  ASSERT_TRUE(LanMapRequestFromText(Descriptor(Fields()), R, Error, &Dropped));
  EXPECT_TRUE(R.Generate);
  EXPECT_EQ(std::tie(R.Width, R.Height, R.NumCells, R.RandKey, R.SeasonInd, R.WaterInd),
            std::make_tuple(128, 128, 4, Int64(7), 1, 2));
  EXPECT_EQ(R.Zone, "Zone");
  EXPECT_EQ(R.InitMachineState, "Start");
  EXPECT_EQ(R.LightName, "Noon");
  EXPECT_EQ(Dropped, "");

  std::vector<String> Keyed = Fields();
  Keyed[7] = "5";
  Keyed[8] = "1";
  ASSERT_TRUE(LanMapRequestFromText(Descriptor(Keyed), R, Error));
  // The key is put together from two 32-bit halves, low 5 and high 1: 4294967296 + 5 = 4294967301.
  // The cast comes before the shift, since shifting a 32-bit 1 by 32 is undefined.
  EXPECT_EQ(R.RandKey, (Int64(1) << 32) + 5);

  // A width that is no number falls back to a default, whereas a number out of range is refused,
  // as the next test shows.
  ASSERT_TRUE(LanMapRequestFromText(Descriptor(Fields("x")), R, Error));
  EXPECT_EQ(R.Width, 256) << "a width that is no number";

  // With 19 fields the whole text, separators included, becomes the file name. R still has
  // Generate set from the calls before, so this also shows that it is cleared.
  std::vector<String> Short = Fields();
  Short.pop_back();
  ASSERT_TRUE(LanMapRequestFromText(Descriptor(Short), R, Error));
  EXPECT_FALSE(R.Generate);
  EXPECT_EQ(R.MapFileName, Descriptor(Short));
}

TEST(TLanDescriptor, RefusesSizesOutOfRangeAndDropsUnsafeFileNames)
{
  struct TCase { Integer Field; String Value; bool Valid; };
  // Both sides of the limits: 16 to 1024 for width and height (fields 4 and 5), 1 to 16 for the
  // cells (field 6). 15 and 1025 fail where 16 and 1024 pass.
  const TCase Cases[] = {{4, "15", false}, {4, "1025", false}, {5, "8", false}, {6, "0", false}, {6, "17", false},
                         {4, "16", true},  {5, "1024", true}, {6, "16", true}};
  for (const TCase& C : Cases) {
    std::vector<String> F = Fields();
    F[size_t(C.Field)] = C.Value;
    TXLanMapRequest R;
    String Error;
    EXPECT_EQ(LanMapRequestFromText(Descriptor(F), R, Error), C.Valid) << C.Field << " " << C.Value;
    EXPECT_EQ(Error.empty(), C.Valid);
  }
  std::vector<String> F = Fields();
  // Four ways for a name to be dropped: a path that climbs out, an absolute path, a drive letter,
  // and an ending other than the .aix of the default. The request itself stays valid with these
  // names empty.
  F[1] = "..\\..\\etc\\x.map";
  F[11] = "/etc/passwd.cfg";
  F[12] = "c:\\t.trg";
  F[15] = "init.txt";
  TXLanMapRequest R;
  String Error, Dropped;
  ASSERT_TRUE(LanMapRequestFromText(Descriptor(F), R, Error, &Dropped));
  EXPECT_EQ(std::tie(R.MapFile, R.MapInfoFile, R.TrigFile, R.InitMachineFile),
            std::make_tuple(String(), String(), String(), String()));
  EXPECT_EQ(R.SndVolFile, "v.snd") << "the safe names stay";
  EXPECT_EQ(Dropped, "1 \"..\\..\\etc\\x.map\", 11 \"/etc/passwd.cfg\", 12 \"c:\\t.trg\", 15 \"init.txt\"");
}

// A session manager with what it asked the project for.
class TManagerNode
{
public:
  // The handlers capture this, so the object must stay where it was built; the fixture holds it
  // through a pointer and a test as a local.
  explicit TManagerNode(const TXLanSettings& ASettings) : Node(std::make_unique<TXLanManager>(nullptr, ASettings))
  {
    Node->OnMapRequest = [this](const TXLanMapRequest& ARequest) {
      Requests.push_back(ARequest.Generate ? "generate" : ARequest.MapFileName);
      return Accept;
    };
    Node->OnGamePackage = [this](TXLanClientInfoBase*, TXPackage* APackage) { Kinds.push_back(APackage->GetKind()); };
  }
  TXLanManager* operator->() const { return Node.get(); }

  std::unique_ptr<TXLanManager> Node;
  std::vector<String> Requests;
  std::vector<Word> Kinds;
  bool Accept = true;
};

class TLanManagerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Tcp = FreePort();
    ASSERT_NE(Tcp, 0);
    Host = std::make_unique<TManagerNode>(Settings("127.0.0.1"));
    Client = std::make_unique<TManagerNode>(Settings("127.0.0.2"));
  }
  // The nodes share the TCP port because a join names just the host's address. Each gets a UDP
  // port of its own, and discovery is off.
  TXLanSettings Settings(const char* AAddress)
  {
    TXLanSettings S = LoopbackSettings(AAddress, Tcp, FreePort(), "127.0.0.9");
    S.DiscoveryEnabled = false;
    return S;
  }
  // AMap may also be a generated-map descriptor, which travels in the same field as a file name.
  void HostGame(const String& AMap = "maps\\duel.map")
  {
    (*Host)->ServerInfo()->SetName("duel");
    (*Host)->ServerInfo()->SetMapFile(AMap);
    (*Host)->ServerInfo()->SetMaxPlayers(4);
    ASSERT_TRUE((*Host)->CreateGame(String()));
  }
  // JoinGame only starts the join, so the helper polls until both nodes list two clients,
  // themselves and each other.
  void Join()
  {
    ASSERT_TRUE((*Client)->JoinGame(String(), "127.0.0.1", false));
    ASSERT_TRUE(PollUntil([&] { return (*Host)->GetClientCount() == 2 && (*Client)->GetClientCount() == 2; }));
  }

  Word Tcp = 0;
  std::unique_ptr<TManagerNode> Host, Client;
};

TEST_F(TLanManagerTest, TheHostAloneGoesToLoadingAtOnce)
{
  HostGame();
  EXPECT_EQ((*Host)->SessionState(), lssWaiting);
  EXPECT_EQ((*Host)->GetMyInfo()->IsHost, 1);
  (*Host)->RequestStart();
  EXPECT_EQ((*Host)->SessionState(), lssLoading);
  EXPECT_EQ(Host->Requests, (std::vector<String>{"maps\\duel.map"}));
  (*Host)->RequestStart();
  EXPECT_EQ(Host->Requests.size(), 1u) << "a late start request changes nothing";
  (*Host)->ReportLoaded();
  EXPECT_EQ((*Host)->SessionState(), lssRunning);
}

TEST_F(TLanManagerTest, HostAndClientShakeHandsAndAJoinWhileLoadingIsRefused)
{
  HostGame();
  Join();
  (*Host)->RequestStart();
  PollFor(100);
  EXPECT_EQ((*Host)->SessionState(), lssWaiting) << "the client has not asked yet";
  (*Client)->GetMyInfo()->SetPlayerName("Wilds");
  (*Client)->SendMyClientInfo();
  (*Client)->RequestStart();
  // Loading starts when both the host and the client have asked; the host's own request above
  // stayed pending until now.
  ASSERT_TRUE(PollUntil([&] { return (*Client)->SessionState() == lssLoading && (*Host)->SessionState() == lssLoading; }));
  EXPECT_EQ(Client->Requests, (std::vector<String>{"maps\\duel.map"}));
  EXPECT_EQ((*Host)->AssignedPlayer((*Client)->MyInfo()->ID()), "Wilds");
  // A later change of the client's info does not move the player the host assigned.
  (*Client)->GetMyInfo()->SetPlayerName("Kingdom");
  (*Client)->SendMyClientInfo();
  PollFor(100);
  EXPECT_EQ((*Host)->AssignedPlayer((*Client)->MyInfo()->ID()), "Wilds");

  // A third node that joins now would wait for ever: refused as a wrong password is.
  TManagerNode Late(Settings("127.0.0.3"));
  // True says only that the attempt has begun; the refusal arrives later and takes the node back
  // to idle.
  ASSERT_TRUE(Late->JoinGame(String(), "127.0.0.1", false));
  ASSERT_TRUE(PollUntil([&] { return Late->State() == lsIdle; }));
  EXPECT_EQ((*Host)->GetClientCount(), 2);

  (*Client)->ReportLoaded();
  PollFor(100);
  EXPECT_EQ((*Host)->SessionState(), lssLoading) << "the host has not loaded yet";
  (*Host)->ReportLoaded();
  // The client has reported before but runs only once the host has loaded too; the host is then
  // already running, so its state is read without a wait.
  ASSERT_TRUE(PollUntil([&] { return (*Client)->SessionState() == lssRunning; }));
  EXPECT_EQ((*Host)->SessionState(), lssRunning);
}

TEST_F(TLanManagerTest, ADescriptorTheNodeRefusesTakesItBackToWaiting)
{
  std::vector<String> F = Fields();
  F[4] = "4096";
  HostGame(Descriptor(F));
  (*Host)->RequestStart();
  EXPECT_EQ((*Host)->SessionState(), lssWaiting);
  // The size check refuses 4096, which is above 1024, before the project is asked for a map.
  EXPECT_TRUE(Host->Requests.empty());
  EXPECT_NE((*Host)->LastRefusal().find("4096 x 128"), String::npos) << (*Host)->LastRefusal();
}

}  // namespace
