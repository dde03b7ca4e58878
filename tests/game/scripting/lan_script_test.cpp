// lan_script_test.cpp - the Lan unit in sessions: the script world's LAN node (127.0.0.1) hosts
// from scripts and a session manager of the test's own (127.0.0.2) is its peer, on ports the system
// chose; the lobby is our own test lobby. Every happening reaches the scripts through the GUI root's
// LAN state, which the tests write.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/gui/gui_root.h"
#include "game/lan/lan_node_fixture.h"
#include "game/lan/record_manager.h"
#include "game/lan/send_data_thread.h"
#include "game/objects/state_machine.h"
#include "game/project/project.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "script_world_fixture.h"
#include "tools/lan-tool/fake_lobby.h"

namespace {

// The peer: a session manager that keeps the game kinds it got and what its frame packages hold.
class TLanScriptPeer : public TXLanManager
{
public:
  explicit TLanScriptPeer(const TXLanSettings& ASettings) : TXLanManager(nullptr, ASettings)
  {
    OnGamePackage = [this](TXLanClientInfoBase*, TXPackage* APackage) {
      // What it delivered to itself is not what it got.
      if (APackage->GetSenderID() == MyInfo()->ID())
        return;
      Kinds.push_back(APackage->GetKind());
      if (APackage->GetKind() == lkFrame)
        for (const String& Line : TXRecordManager::DescribeActions(APackage))
          Actions.push_back(Line);
    };
  }
  ~TLanScriptPeer() override { EndSession(); }

  std::vector<Word> Kinds;
  std::vector<String> Actions;
};

// Another player at the lobby: it logs in as soon as the lobby asks.
class TLanScriptLobbyPlayer : public TXLan
{
public:
  explicit TLanScriptLobbyPlayer(const TXLanSettings& ASettings) : TXLan(nullptr, ASettings) {}
  ~TLanScriptLobbyPlayer() override { EndSession(); }
  void DoStatus(Integer ACode) override
  {
    if (ACode == leShellGetAuth)
      PublicServerLogin();
  }
};

class TLanScriptTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    TXProject& P = World().Project();
    Lan = P.RecordManager();
    Saved = Lan->Settings();
    const Word Tcp = FreePort(), Udp = FreePort();
    ASSERT_TRUE(Tcp != 0 && Udp != 0);
    ASSERT_TRUE(Lan->ApplySettings(LoopbackSettings("127.0.0.1", Tcp, Udp, "127.0.0.2")));
    Peer = std::make_unique<TLanScriptPeer>(LoopbackSettings("127.0.0.2", Tcp, Udp, "127.0.0.1"));
    Peer->SetMyNick("Peer");
    // The session's map is not loaded here: the request is taken and the world stays.
    MapRequest = Lan->OnMapRequest;
    Lan->OnMapRequest = [](const TXLanMapRequest&) { return true; };
    Sink = SetDebugLogSink([this](TDebugLogKind AKind, const String& AMessage) {
      if (AKind == dlkScript || AKind == dlkScriptError)
        Lines.push_back(AMessage);
      else if (AKind == dlkError || AKind == dlkAssert)
        Errors.push_back(AMessage);
    });
    // LAN happenings reach the GUI root in run mode only.
    P.SetMode(pmRun);
  }

  void TearDown() override
  {
    TXProject& P = World().Project();
    Lan->Shutdown(0);
    Peer.reset();
    P.SetMode(pmNone);
    Lan->OnMapRequest = MapRequest;
    Lan->ApplySettings(Saved);
    Script("SetGUIEventStateOnLanChange('Lan');");
    SetDebugLogSink(Sink);
  }

  // The script lines ACode logged, also kept in Lines.
  std::vector<String> Script(const String& ACode)
  {
    const std::vector<String> Logged = World().Run(ACode);
    Lines.insert(Lines.end(), Logged.begin(), Logged.end());
    return Logged;
  }

  // From now on the GUI root's LAN state runs ACode (a client of a running session too).
  void OnLanEvent(const String& ACode)
  {
    const String Name = "TestLan" + IntToStr(++States);
    World().AddGuiState(Name, ACode, srfLanClientExecute);
    Script("SetGUIEventStateOnLanChange('" + Name + "');");
  }

  bool Logged(const String& ALine) const { return std::find(Lines.begin(), Lines.end(), ALine) != Lines.end(); }
  bool WaitForLine(const String& ALine) { return PollUntil([&] { return Logged(ALine); }, 10000); }

  // Hosts from C++, lets the peer join and takes both through the handshake until the session runs.
  void RunSession()
  {
    ASSERT_TRUE(Lan->CreateGame(""));
    ASSERT_TRUE(Peer->JoinGame("", "127.0.0.1", false));
    ASSERT_TRUE(PollUntil([&] { return Peer->GetClientCount() == 2 && Lan->GetClientCount() == 2; }));
    Lan->RequestStart();
    Peer->RequestStart();
    ASSERT_TRUE(PollUntil([&] { return Lan->SessionState() == lssLoading && Peer->SessionState() == lssLoading; }));
    Lan->ReportLoaded();
    Peer->ReportLoaded();
    ASSERT_TRUE(PollUntil([&] { return Lan->SessionState() == lssRunning && Peer->SessionState() == lssRunning; }));
  }

  TXRecordManager* Lan = nullptr;
  std::unique_ptr<TLanScriptPeer> Peer;
  std::vector<String> Lines, Errors;

private:
  TXLanSettings Saved;
  std::function<bool(const TXLanMapRequest&)> MapRequest;
  TDebugLogSink Sink;
  Integer States = 0;
};

// The LAN state of most tests: the code, and the client or the end reason it names.
const char* const LanEventLog = "if gLanEvent = leTerminated then\n"
                                "  Log('lan 2 reason ' + GetGUIValue('Tag'))\n"
                                "else if (gLanEvent >= 3) and (gLanEvent <= 7) then\n"
                                "  Log('lan ' + IntToStr(gLanEvent) + ' ' + LanIpToString(GetGUIIntValue('Tag')))\n"
                                "else\n"
                                "  Log('lan ' + IntToStr(gLanEvent));\n";

} // namespace

TEST_F(TLanScriptTest, AScriptHostsStartsAndEndsAGameAndEachHandshakeStepSendsOnlyInItsOwnState)
{
  OnLanEvent(LanEventLog);
  EXPECT_EQ(Script("Log(BoolToStr(IsLanGame()) + ' ' + IntToStr(GetLanMode()));\n"
                   "LanSetMyNick('Scripted');\n"
                   "LanCreateGame('', 'Scripted game', '.\\data\\maps\\duel.map', 4);\n"
                   "Log(BoolToStr(IsLanGame()) + ' ' + IntToStr(GetLanMode()) + ' ' + IntToStr(GetLanGameState()));"),
            (std::vector<String>{"False 0", "lan 4 127.0.0.1", "True 2 1"}));
  ASSERT_TRUE(Peer->JoinGame("", "127.0.0.1", false));
  ASSERT_TRUE(WaitForLine("lan 4 127.0.0.2"));
  EXPECT_EQ(Script("var T: Integer;\n"
                   "T := ParserCreate('lan.info');\n"
                   "Log(BoolToStr(LanGetServerInfoToParser(LanMyInfoID(), T)) + ' ' + ParserGetValueByKeyByHandle(T, 'Name') + ' ' +\n"
                   "    ParserGetValueByKeyByHandle(T, 'MaxPlayers') + ' ' + ParserGetValueByKeyByHandle(T, 'MapFile'));\n"
                   "Log(IntToStr(LanGetClientsCount()) + ' ' + LanGetClientNameByIndex(1) + ' ' +\n"
                   "    BoolToStr(LanGetClientHostByIndex(1) = LanGetClientNameByIndex(1)) + ' ' +\n"
                   "    IntToStr(LanGetClientIndexByID(LanIpToInt('127.0.0.2'))) + ' ' + BoolToStr(LanGetClientSpecByIndex(1)));\n"
                   "ParserFree('lan.info');"),
            (std::vector<String>{"True Scripted game 4 .\\data\\maps\\duel.map", "2 Peer True 1 False"}));
  // Two records of one ID: the search from the last finds the later.
  TXLanClientInfoBase* Own = Lan->GetClient(0);
  const Integer OwnID = Own->ID();
  Own->SetID(Ip("127.0.0.2"));
  EXPECT_EQ(Script("Log(IntToStr(LanGetClientIndexByID(LanIpToInt('127.0.0.2'))));"), std::vector<String>{"1"});
  Own->SetID(OwnID);

  // Waiting (1): being loaded sends nothing, asking to start does. A package sent before the ask would
  // have reached the peer before it.
  Script("LanDoReady();\nLanDoStart();");
  ASSERT_TRUE(PollUntil([&] { return !Peer->Kinds.empty(); }));
  EXPECT_EQ(Peer->Kinds, (std::vector<Word>{lkRequestStart}));
  Peer->RequestStart();
  ASSERT_TRUE(PollUntil([&] { return Peer->SessionState() == lssLoading; }));
  // Loading (2): asking to start again sends nothing, being loaded does.
  EXPECT_EQ(Script("LanDoStart();\nLanDoReady();\nLog(IntToStr(GetLanGameState()));"), std::vector<String>{"2"});
  ASSERT_TRUE(PollUntil([&] { return Peer->Kinds.size() >= 3; }));
  EXPECT_EQ(Peer->Kinds, (std::vector<Word>{lkRequestStart, lkStart, lkLoaded}));
  Peer->ReportLoaded();
  ASSERT_TRUE(WaitForLine("lan 1"));
  EXPECT_EQ(Script("Log(BoolToStr(IsLanReady()) + ' ' + IntToStr(GetLanGameState()));\n"
                   "LanLockServer();\n"
                   "Log(IntToStr(GetLanMode()));"),
            (std::vector<String>{"True 3", "3"}));

  Lines.clear();
  EXPECT_EQ(Script("LanTerminateGame();\nLog(BoolToStr(IsLanGame()) + ' ' + IntToStr(GetLanMode()));"),
            (std::vector<String>{"lan 2 reason 0", "lan 3 127.0.0.1", "lan 3 127.0.0.2", "False 0"}));
  ASSERT_TRUE(PollUntil([&] { return Peer->State() == lsIdle; }));
}

TEST_F(TLanScriptTest, TreesGoBetweenTheMembersAndTheReceivedOneKeepsItsHandle)
{
  OnLanEvent("if gLanEvent = leParser then\n"
             "  Log('tree ' + IntToStr(LanGetParserID()) + ' from ' + LanIpToString(GetGUIIntValue('Tag')) + ' and ' +\n"
             "      LanIpToString(LanPublicServerGetRegIDFrom()) + ', selected: ' +\n"
             "      BoolToStr(LanSelectParser() = ParserGetActiveParserHandle()) + ' ' + ParserGetValueByKey('Army.Name'));\n");
  RunSession();
  Script("var T: Integer;\n"
         "T := ParserCreate('lan.army');\n"
         "ParserSetValueByKey('Army.Name', 'north');\n"
         "ParserSetIntValueByKey('Army.Size', 40);\n"
         "LanSendParser(41, T);\n"
         "LanSendParser(42, 0);\n"
         "ParserFree('lan.army');\n"
         "SetIntValueByName('Received', LanSelectParser());");
  ASSERT_TRUE(PollUntil([&] { return Peer->StateBlobID() == 41; }));
  EXPECT_EQ(Peer->StateBlob()->GetIntValue("Army.Size"), 40);

  for (const char* Name : {"south", "east"}) {
    TQVRParserStruct Tree;
    Tree.SetValue("Army.Name", Name);
    Peer->SendParser(Name[0] == 's' ? 50 : 51, &Tree);
  }
  ASSERT_TRUE(WaitForLine("tree 51 from 127.0.0.2 and 127.0.0.2, selected: True east"));
  EXPECT_TRUE(Logged("tree 50 from 127.0.0.2 and 127.0.0.2, selected: True south"));
  // A handle taken before the trees came reads the last one.
  EXPECT_EQ(Script("Log(ParserGetValueByKeyByHandle(GetIntValueByName('Received'), 'Army.Name'));"), std::vector<String>{"east"});
}

TEST_F(TLanScriptTest, ASessionEndAskedForInsideTheLanStateComesOnceTheStateHasReturned)
{
  // The peer's join raises the state while the host admits it, deep inside the LAN node.
  OnLanEvent(String(LanEventLog) +
             "if (gLanEvent = leConnect) and (GetGUIIntValue('Tag') <> LanMyInfoID()) then\n"
             "begin\n"
             "  LanTerminateGame();\n"
             "  Log('asked, still ' + BoolToStr(IsLanGame()));\n"
             "end;\n");
  Script("LanCreateGame('', 'Short', '', 2);");
  ASSERT_TRUE(Peer->JoinGame("", "127.0.0.1", false));
  ASSERT_TRUE(WaitForLine("lan 2 reason 0"));
  const auto Asked = std::find(Lines.begin(), Lines.end(), "asked, still True");
  ASSERT_NE(Asked, Lines.end());
  EXPECT_LT(Asked - Lines.begin(), std::find(Lines.begin(), Lines.end(), "lan 2 reason 0") - Lines.begin());
  EXPECT_EQ(Lan->State(), lsIdle);
  EXPECT_FALSE(Lan->SessionEndPending());
  ASSERT_TRUE(PollUntil([&] { return Peer->State() == lsIdle; }));
  EXPECT_EQ(Peer->GetClientCount(), 0) << "the end came before the host's answer to the join";
}

TEST_F(TLanScriptTest, SynchronisationBlocksBeginOnlyForTheOwnersAHandleNamesAndReachThePeer)
{
  // Recording (run mode without a session): the blocks land in the frame package.
  const auto FrameActions = [&] {
    TXPackage Copy;
    Copy.Assign(Lan->FramePackage());
    return TXRecordManager::DescribeActions(&Copy);
  };
  Script("IntRegister0 := 77;\n"
         "RecordSynchBeginByHandle(123456);\n"
         "RecordSynchState('');\n"
         "RecordSynchIntRegister(0);\n"
         "RecordSynchEnd();\n"
         "RecordSynchBeginByHandle(-1);\n"
         "RecordSynchEnd();");
  EXPECT_TRUE(FrameActions().empty()) << "values that designate no owner begin nothing";

  Script("StateMachineStateAdd(GetCurrentStateMachineHandle(), 'Marked');\n"
         "SwitchTo('Marked');\n"
         "RecordSynchBeginByHandle(GetIntValueByName('GroupHandle'));\n"
         "RecordSynchState('NoSuchState');\n"
         "RecordSynchState('');\n"
         "RecordSynchState('Marked');\n"
         "RecordSynchIntRegister(0);\n"
         "RecordSynchIntRegister(8);\n"
         "RecordSynchStackIntByName('NoSuchVariable');\n"
         "RecordSynchEnd();\n"
         "RecordSynchBeginByHandle(GetIntValueByName('PlayerHandle'));\n"
         "RecordSynchEnd();");
  std::vector<String> Actions = FrameActions();
  ASSERT_EQ(Actions.size(), 2u);
  const Integer Marked = World().Machine().IndexOfState("Marked");
  ASSERT_GE(Marked, 0);
  // The missing state, register 8 and the missing variable add nothing.
  EXPECT_EQ(Actions[0], Format("synchronised state run of group 0.0 state %d state %d register 0", Marked, Marked));
  EXPECT_EQ(Actions[1], "synchronised state run of player 0");
  // A second begin while a block is open begins nothing.
  Errors.clear();
  Script("RecordSynchBeginByHandle(GetIntValueByName('ObjectHandle'));\nRecordSynchBeginGUI();\nRecordSynchEnd();");
  Actions = FrameActions();
  ASSERT_EQ(Actions.size(), 3u);
  EXPECT_EQ(Actions[2].rfind("synchronised state run of object ", 0), 0u) << Actions[2];
  ASSERT_FALSE(Errors.empty());
  EXPECT_NE(Errors.back().find("TXRecordManager.BeginSynch in progress"), String::npos) << Errors.back();
  Lan->ClearRecords();
  Lan->RestoreRecordEnabled();

  // In a running session the host's frame takes the block to the peer.
  RunSession();
  World().Project().SetMode(pmRun);   // as a map load in run mode ends: the session's record mode
  ASSERT_EQ(Lan->Mode(), rmLanSession);
  Script("RecordSynchBeginGUI();\nRecordSynchIntRegister(0);\nRecordSynchEnd();");
  Lan->EndFrame();
  ASSERT_TRUE(PollUntil([&] { return !Peer->Actions.empty(); }));
  EXPECT_NE(std::find(Peer->Actions.begin(), Peer->Actions.end(), "synchronised state run of the GUI register 0"), Peer->Actions.end())
    << Peer->Actions.front();
}

TEST_F(TLanScriptTest, TheSendersStepIsSetAsTheScriptAsksAndNeverBelowOne)
{
  TSendDataThread* Sender = Lan->SendThread();
  const TProgramKind Kinds[] = {pkEditor, pkEngine};
  Script("LanSetSendDataThreadDeltaPriority(50);");
  EXPECT_EQ(Sender->DeltaPriority(), 50);
  // The game's sender runs one level higher, as the game's threads do.
  const Integer Levels[2][2] = {{3, 4}, {4, 4}};
  for (size_t K = 0; K < 2; ++K) {
    EXPECT_EQ(TSendDataThread::LevelForBacklog(120, Sender->DeltaPriority(), Kinds[K]), Levels[K][0]);
    EXPECT_EQ(TSendDataThread::LevelForBacklog(500, Sender->DeltaPriority(), Kinds[K]), Levels[K][1]);
  }
  Script("LanSetSendDataThreadDeltaPriority(7);\nLanSetSendDataThreadDeltaPriority(0);\nLanSetSendDataThreadDeltaPriority(-3);");
  EXPECT_EQ(Sender->DeltaPriority(), 7);
  Script("LanSetSendDataThreadDeltaPriority(50);");
}

TEST_F(TLanScriptTest, AScriptLogsInAtTheLobbyListsItsPlayersAndChatsAndItsOwnMessageComesFirst)
{
  TXFakeLobbyServer Lobby;
  Lobby.AddAccount({"scout@example.org", "scout-pw", "Scout", "NL", "scouting"});
  Lobby.AddAccount({"beta@example.org", "beta-pw", "Beta", "SE", "second", 7});
  String Error;
  ASSERT_TRUE(Lobby.Open(&Error)) << Error;
  OnLanEvent("if gLanEvent = leShellGetAuth then LanPublicServerLogin()\n"
             "else if gLanEvent = leShellLogged then Log('logged in as ' + LanMyInfoName() + ' from ' + LanPublicServerProfCountry() + ', ' + LanPublicServerProfInfo())\n"
             "else if gLanEvent = leShellClientConnected then Log('player connected: ' + IntToStr(LanPublicServerGetClientsCount()))\n"
             "else if gLanEvent = leShellMessage then\n"
             "begin\n"
             "  Log('message ' + LanPublicServerGetRegMessage() + ' from ' + IntToStr(LanPublicServerGetRegIDFrom()) + ' to ' +\n"
             "      IntToStr(LanPublicServerGetRegIDTo()) + ', mine: ' + BoolToStr(LanPublicServerGetRegIDFrom() = LanMyInfoID()));\n"
             "  if LanPublicServerGetRegMessage() = 'bye' then\n"
             "  begin\n"
             "    LanShutdown();\n"
             "    Log('still in the lobby: ' + BoolToStr(IsLanPublicServerMode()));\n"
             "  end;\n"
             "end\n"
             "else if gLanEvent = leShutdown then Log('left the lobby');\n");
  Script("LanSetMyEmail('scout@example.org');\n"
         "LanSetMyPassword('scout-pw');\n"
         "LanPublicServerEnter('127.0.0.1', " + IntToStr(Lobby.ListeningPort()) + ");");
  ASSERT_TRUE(WaitForLine("logged in as Scout from NL, scouting"));
  const Integer ScoutID = Lan->OwnID();
  ASSERT_NE(ScoutID, 0);

  TXLanSettings BetaSettings = LoopbackSettings("127.0.0.3", FreePort(), 0, "127.0.0.9");
  BetaSettings.DiscoveryEnabled = false;
  TLanScriptLobbyPlayer Beta(BetaSettings);
  Beta.SetMyEmail("beta@example.org");
  Beta.SetMyPassword("beta-pw");
  Beta.PublicServerEnter("127.0.0.1", Lobby.ListeningPort());
  ASSERT_TRUE(PollUntil([&] { return Beta.OwnID() != 0; }));
  ASSERT_TRUE(WaitForLine("player connected: 1"));
  const Integer BetaID = Beta.OwnID();
  EXPECT_EQ(Script("var T: Integer;\n"
                   "T := ParserCreate('lobby.players');\n"
                   "LanPublicServerClientsToParser(T);\n"
                   "Log(IntToStr(ParserGetCountByHandle(T)) + ' ' + ParserGetValueByKeyByHandle(ParserSelectByHandleByIndex(T, 0), 'Nick') + ' ' +\n"
                   "    IntToStr(LanPublicServerGetClientIndexByClientNick('BETA')) + ' ' + BoolToStr(LanPublicServerGetClientInfoToParserByClientID(" + IntToStr(BetaID) + ", T)) + ' ' +\n"
                   "    ParserGetValueByKeyByHandle(T, 'Country') + ' ' + ParserGetValueByKeyByHandle(T, 'Info'));\n"
                   "ParserFree('lobby.players');"),
            std::vector<String>{"1 Beta 0 True SE second"});

  // The own message is reported before it leaves.
  EXPECT_EQ(Script("LanPublicServerSendMessage(" + IntToStr(BetaID) + ", 'hello');"),
            std::vector<String>{"message hello from " + IntToStr(ScoutID) + " to " + IntToStr(BetaID) + ", mine: True"});
  ASSERT_TRUE(PollUntil([&] { return Beta.LastMessage() == "hello"; }));
  EXPECT_EQ(Beta.LastSenderID(), ScoutID);
  Beta.PublicServerSendMessage(ScoutID, "hi back");
  ASSERT_TRUE(WaitForLine("message hi back from " + IntToStr(BetaID) + " to " + IntToStr(ScoutID) + ", mine: False"));

  // Leaving from inside the state that the own message raised: the message still goes, then the
  // lobby is left.
  EXPECT_EQ(Script("LanPublicServerSendMessage(" + IntToStr(BetaID) + ", 'bye');\nLog('after: ' + BoolToStr(IsLanPublicServerMode()));"),
            (std::vector<String>{"message bye from " + IntToStr(ScoutID) + " to " + IntToStr(BetaID) + ", mine: True",
                                 "still in the lobby: True", "left the lobby", "after: False"}));
  ASSERT_TRUE(PollUntil([&] { return Beta.LastMessage() == "bye"; }));
  Beta.PublicServerLeave();
}
