// Hostile peers against a real session: the project's record manager hosts on 127.0.0.1, a real
// client node on 127.0.0.2 joins and plays "Wilds", and raw connections from other loopback
// addresses misbehave. After every attack the host and the real client play on to the session's end.
// Every loop is bounded in time and count.
#include <gtest/gtest.h>

#include <functional>

#include "game/lan/lan_manager.h"
#include "game/lan/lan_node_fixture.h"
#include "game/lan/record_manager.h"
#include "game/objects/races.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project_fixture.h"
#include "qvrbase/core/debug_log.h"

namespace {

// A member grid order (action 4) for group AGroup of player APlayer, with ACols columns.
void WriteGridOrder(TXPackage& APackage, Byte APlayer, Byte AGroup, SmallInt ACols)
{
  APackage.WriteByte(raGroupGrid);
  APackage.WriteByte(APlayer);
  APackage.WriteByte(AGroup);
  APackage.WriteSmallInt(ACols);
  APackage.WriteByte(0);
  APackage.WriteSmallInt(1);
  APackage.WriteSmallInt(9);
  APackage.WriteByte(0);
  APackage.WriteByte(0);
}

// The real client: a session node that counts the host's frame packages.
class TRealClient : public TXLanManager
{
public:
  using TXLanManager::TXLanManager;
  void ReceiveGamePackage(TXPackage* APackage) override
  {
    ++Frames;
    ReleasePackage(APackage);
  }
  void DoTerminated(Integer ACode) override
  {
    Terminated = ACode;
    TXLanManager::DoTerminated(ACode);
  }
  Integer Frames = 0;
  Integer Terminated = -1;
};

// A raw connection from AAddress that joins with a client info naming APlayer.
std::unique_ptr<TRawClient> RawMember(Word APort, const char* AAddress, const String& APlayer)
{
  auto Raw = std::make_unique<TRawClient>("127.0.0.1", APort, AAddress);
  TXPackage Join;
  Join.Reset(101);
  Join.WriteString(String());
  TXLanClientInfo Info;
  Info.SetPlayerName(APlayer);
  Info.SetNick("hostile");
  Info.WriteToPackage(&Join);
  Raw->Send(PackageBytes(Join));
  return Raw;
}

void RawSend(TRawClient& ARaw, Word AKind, const std::function<void(TXPackage&)>& AWrite = nullptr)
{
  TXPackage P;
  P.Reset(AKind);
  if (AWrite)
    AWrite(P);
  ARaw.Send(PackageBytes(P));
}

class THostilePeerTest : public TProjectTest
{
protected:
  void SetUp() override
  {
    Project = Start();
    Project->NewMap(64, 64, 0);
    R = Project->RecordManager();
    // Kingdom (the host's), Wilds (the real client's) and Marsh (nobody's yet), two groups each.
    for (const char* Name : {"Kingdom", "Wilds", "Marsh"}) {
      TXPlayer* P = Project->Players()->AddPlayer();
      P->Name = Name;
      P->SetPlayerRace(Project->Races()->RaceByName("Kingdom"));
      for (Integer G = 0; G < 2; ++G) {
        TXGroup* Group = P->AddGroup();
        for (Integer I = 0; I < 3; ++I)
          Group->AddGameObject(P->CreateGameObject("Kingdom", "Swordsman", {Single(I) * 2, 0, Single(G) * 4}));
        Group->GameObjectsGrid()->SetGridCols(3);
        Group->GameObjectsGrid()->Rebuild();
      }
    }
    R->Clean();
    Tcp = FreePort();
    ASSERT_NE(Tcp, 0);
    TXLanSettings S = LoopbackSettings("127.0.0.1", Tcp, FreePort(), "127.0.0.9");
    S.DiscoveryEnabled = false;
    ASSERT_TRUE(R->ApplySettings(S));
    R->ServerInfo()->SetMapFile("maps\\duel.map");
    R->ServerInfo()->SetMaxPlayers(8);
    ASSERT_TRUE(R->CreateGame(String()));
    R->GetMyInfo()->SetPlayerName("Kingdom");

    TXLanSettings C = LoopbackSettings("127.0.0.2", Tcp, FreePort(), "127.0.0.9");
    C.DiscoveryEnabled = false;
    Client = std::make_unique<TRealClient>(nullptr, C);
  }
  void TearDown() override
  {
    Client.reset();
    Project.reset();
  }

  // The real client joins playing "Wilds".
  void JoinClient()
  {
    ASSERT_TRUE(Client->JoinGame(String(), "127.0.0.1", false));
    Client->GetMyInfo()->SetPlayerName("Wilds");
    ASSERT_TRUE(PollUntil([&] { return Client->SessionState() == lssWaiting && Client->GetClientCount() >= 2; }));
  }
  // Every listed node asks to start and reports the map loaded; the raw members by their bytes.
  void RunSession(const std::vector<TRawClient*>& ARaw)
  {
    R->RequestStart();
    Client->RequestStart();
    for (TRawClient* Raw : ARaw)
      RawSend(*Raw, lkRequestStart);
    ASSERT_TRUE(PollUntil([&] { return R->SessionState() == lssLoading && Client->SessionState() == lssLoading; }));
    R->ReportLoaded();
    Client->ReportLoaded();
    for (TRawClient* Raw : ARaw)
      RawSend(*Raw, lkLoaded);
    ASSERT_TRUE(PollUntil([&] { return R->SessionState() == lssRunning && Client->SessionState() == lssRunning; }));
    Project->SetMode(pmRun);
    ASSERT_EQ(R->Mode(), rmLanSession);
  }
  // The host's frames until APredicate holds (at most ALimit of them, 10 ms apart).
  bool HostFrames(const std::function<bool()>& APredicate, Integer ALimit = 300)
  {
    for (Integer I = 0; I < ALimit; ++I) {
      PollFor(10);
      R->EndFrame();
      if (APredicate())
        return true;
    }
    return false;
  }
  // The host carries out the real client's grid order and the client hears the frame; then the host
  // ends the session and the client ends with it, normally.
  void PlayOnToTheEnd(SmallInt ACols)
  {
    TXGameObjectsGrid* Grid = Project->Players()->GetPlayer(1)->GetGroup(0)->GameObjectsGrid();
    TXSharedPackage Order = SharePackage(AcquirePackage());
    Order->Reset(lkFrame);
    WriteGridOrder(*Order, 1, 0, ACols);
    const Integer Heard = Client->Frames;
    Client->SendGamePackage(Order);
    EXPECT_TRUE(HostFrames([&] { return Grid->GridCols() == ACols && Client->Frames > Heard; }))
      << "the host carries the real client's order out and sends it back";
    EXPECT_EQ(R->SessionState(), lssRunning);
    R->Terminate(0);
    EXPECT_TRUE(PollUntil([&] { return Client->State() == lsIdle; }));
    EXPECT_EQ(Client->Terminated, 0);
  }
  // Whether any record of the host holds an action that names player APlayer's groups.
  bool Recorded(Byte APlayer) const
  {
    for (Integer I = 0; I < R->RecordCount(); ++I)
      for (const String& Line : TXRecordManager::DescribeActions(const_cast<TXPackage*>(R->GetRecord(I))))
        if (Line.find(Format(" group %d.", Integer(APlayer))) != String::npos)
          return true;
    return false;
  }

  std::unique_ptr<TXProject> Project;
  TXRecordManager* R = nullptr;
  std::unique_ptr<TRealClient> Client;
  Word Tcp = 0;
};

TEST_F(THostilePeerTest, AMembersPackagesThatNameWhatDoesNotExistAreRefusedAndTheSessionGoesOn)
{
  JoinClient();
  std::unique_ptr<TRawClient> Raw = RawMember(Tcp, "127.0.0.3", "Marsh");
  ASSERT_TRUE(PollUntil([&] { return R->GetClientCount() == 3; }));
  RunSession({Raw.get()});
  ASSERT_EQ(R->AssignedPlayer(Ip("127.0.0.3")), "Marsh");

  std::vector<String> Errors;
  const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind AKind, const String& AText) {
    if (AKind == dlkError)
      Errors.push_back(AText);
  });
  struct TCase { const char* What; std::function<void(TXPackage&)> Write; };
  const TCase Cases[] = {
    {"group 9 of its own player", [](TXPackage& P) { WriteGridOrder(P, 2, 9, 2); }},
    {"group 254 of its own player", [](TXPackage& P) { WriteGridOrder(P, 2, 254, 2); }},
    {"player 9", [](TXPackage& P) { WriteGridOrder(P, 9, 0, 2); }},
    {"a state run of its group 9", [](TXPackage& P) {
       P.WriteByte(raSynch); P.WriteByte(soGroup); P.WriteByte(2); P.WriteByte(9); P.WriteInt24(0); P.WriteByte(0);
       P.WriteVector({0, 0, 0}); P.WriteFloat(0); P.WriteByte(0); }},
    {"a state run of its group aimed at group 9", [](TXPackage& P) {
       P.WriteByte(raSynch); P.WriteByte(soGroup); P.WriteByte(2); P.WriteByte(0); P.WriteInt24(0); P.WriteByte(1);
       P.WriteByte(2); P.WriteByte(9); P.WriteVector({0, 0, 0}); P.WriteFloat(0); P.WriteByte(1); P.WriteSmallInt(0);
       P.WriteByte(0); }},
    {"a stretch brush of its group 9", [](TXPackage& P) {
       P.WriteByte(raStretchBrush); P.WriteByte(2); P.WriteByte(9); P.WriteFloat(0); P.WriteVector({0, 0, 0});
       P.WriteSmallInt(1); P.WriteBoolean(false); P.WriteBoolean(false); }},
    {"the three bytes 09 00 09", [](TXPackage& P) { P.WriteByte(9); P.WriteByte(0); P.WriteByte(9); }},
  };
  for (const TCase& C : Cases) {
    RawSend(*Raw, lkFrame, C.Write);
    Errors.clear();
    ASSERT_TRUE(HostFrames([&] { return R->ReceivedCount() == 0 && !Errors.empty(); }, 100)) << C.What;
    EXPECT_NE(Errors.back().find("from 127.0.0.3 refused at action"), String::npos) << C.What << ": " << Errors.back();
    EXPECT_EQ(R->SessionState(), lssRunning) << C.What;
  }
  SetDebugLogSink(Old);
  EXPECT_FALSE(Recorded(2)) << "none of the hostile member's orders";
  PlayOnToTheEnd(2);
}

TEST_F(THostilePeerTest, APlayerGoesToOneMemberAtTheStartAndItsOrdersComeFromThatMemberAlone)
{
  JoinClient();
  // A member naming the real client's player (in other letters) is admitted; the start gives it none.
  std::unique_ptr<TRawClient> Impostor = RawMember(Tcp, "127.0.0.3", "wilds");
  std::unique_ptr<TRawClient> Raw = RawMember(Tcp, "127.0.0.5", "Marsh");
  ASSERT_TRUE(PollUntil([&] { return R->GetClientCount() == 4; }));
  ASSERT_FALSE(Impostor->Receive(65536).empty()) << "admitted (201)";
  ASSERT_FALSE(Raw->Receive(65536).empty()) << "admitted (201)";
  RunSession({Impostor.get(), Raw.get()});
  EXPECT_EQ(R->AssignedPlayer(Ip("127.0.0.3")), "");
  RawSend(*Impostor, lkFrame, [&](TXPackage& P) { WriteGridOrder(P, 1, 1, 1); });
  ASSERT_TRUE(HostFrames([&] { return R->ReceivedCount() == 0; }, 100));
  EXPECT_FALSE(Recorded(1));

  // A member of "Marsh" that names "Wilds" once the game runs still plays "Marsh" alone.
  RawSend(*Raw, 100, [](TXPackage& P) {
    TXLanClientInfo Info;
    Info.SetPlayerName("Wilds");
    Info.WriteToPackage(&P);
  });
  ASSERT_TRUE(PollUntil([&] { return R->FindClient(Ip("127.0.0.5"))->PlayerName() == "Wilds"; }));
  EXPECT_EQ(R->AssignedPlayer(Ip("127.0.0.2")), "Wilds");
  EXPECT_EQ(R->AssignedPlayer(Ip("127.0.0.5")), "Marsh");
  // Its orders for Wilds' and Kingdom's groups are refused; its own group's grid is carried out.
  TXGameObjectsGrid* Marsh = Project->Players()->GetPlayer(2)->GetGroup(1)->GameObjectsGrid();
  for (Byte Player : {Byte(1), Byte(0), Byte(2)}) {
    RawSend(*Raw, lkFrame, [&](TXPackage& P) { WriteGridOrder(P, Player, 1, 1); });
    ASSERT_TRUE(HostFrames([&] { return R->ReceivedCount() == 0; }, 100));
  }
  ASSERT_TRUE(HostFrames([&] { return Marsh->GridCols() == 1; }, 100));
  EXPECT_FALSE(Recorded(1));
  EXPECT_FALSE(Recorded(0));
  EXPECT_TRUE(Recorded(2));
  PlayOnToTheEnd(2);
}

TEST_F(THostilePeerTest, ARealClientJoinsWhileSixtyFourConnectionsThatNeverJoinStand)
{
  // 8 from each of 8 addresses: the caps on connections that have not joined, in all and per address.
  std::vector<std::unique_ptr<TRawClient>> Idle;
  for (Integer A = 0; A < 8; ++A)
    for (Integer I = 0; I < 8; ++I) {
      Idle.push_back(std::make_unique<TRawClient>("127.0.0.1", Tcp, Format("127.0.0.%d", 10 + A).c_str()));
      ASSERT_TRUE(Idle.back()->Connected());
    }
  PollFor(200);
  Integer Open = 0;
  for (const auto& C : Idle)
    Open += !C->ClosedByPeer(0);
  EXPECT_EQ(Open, 64) << "all kept while they fit the caps";

  JoinClient();
  // One more joins at the cap too, from an address of the idle ones.
  std::unique_ptr<TRawClient> Raw = RawMember(Tcp, "127.0.0.10", "Marsh");
  ASSERT_TRUE(PollUntil([&] { return R->GetClientCount() == 3; }, 2000)) << "admitted while the idle ones stand";
  // The idle ones close at the join deadline; the members stay.
  ASSERT_TRUE(PollUntil([&] {
    for (const auto& C : Idle)
      if (!C->ClosedByPeer(0))
        return false;
    return true;
  }, 8000));
  EXPECT_EQ(R->GetClientCount(), 3);
  RunSession({Raw.get()});
  PlayOnToTheEnd(1);
}

}  // namespace
