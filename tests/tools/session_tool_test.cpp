// session-tool as people run it, on the sample project from the top of the source tree: the sample
// map recorded with the sample orders and replayed to the same digests, the record section listed, a
// host and a client process on 127.0.0.1 and 127.0.0.2 that play the same records, and the input it
// refuses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <chrono>
#include <sstream>
#include <thread>
#include <tuple>

#include "tool_run.h"

namespace {

class TSessionTool : public ::testing::Test
{
protected:
  TToolRun Run(const std::vector<std::string>& AArgs, const TTempFolder& AFolder) { return RunTool(AFolder, "session-tool", AArgs); }
  TToolRun Run(const std::vector<std::string>& AArgs) { return Run(AArgs, T); }
  std::string P(const char* AName) const { return (T.Path() / AName).string(); }
  void MakeSample()
  {
    const TToolRun Made = Run({"make-sample", P("sample.map")});
    ASSERT_EQ(Made.Status, 0) << Made.Err;
  }
  // The lines of a digest that describe packages, without the final state.
  static std::vector<std::string> Lines(const std::string& AText)
  {
    std::vector<std::string> L;
    std::istringstream In(AText);
    for (std::string Line; std::getline(In, Line);)
      L.push_back(Line);
    return L;
  }

  // The middle of the objects FIRST..LAST (unique ids) in a digest's final lines, and the largest
  // distance of one of them from a point.
  struct TSpread
  {
    double X = 0, Z = 0, Far = 0;
  };
  static TSpread Spread(const std::string& ADigest, int AFirst, int ALast, double AX, double AZ)
  {
    TSpread S;
    int N = 0;
    std::istringstream In(ADigest);
    for (std::string Line; std::getline(In, Line);) {
      std::istringstream Words(Line);
      std::string Word;
      int Id = 0;
      double X = 0, Y = 0, Z = 0;
      if (!(Words >> Word >> Id >> X >> Y >> Z) || Word != "object" || Id < AFirst || Id > ALast)
        continue;
      S.X += X;
      S.Z += Z;
      S.Far = std::max(S.Far, std::hypot(X - AX, Z - AZ));
      ++N;
    }
    if (N > 0) {
      S.X /= N;
      S.Z /= N;
    }
    return S;
  }

  TTempFolder T;
  const TProjectToolScope Scope{T};
};

// The groups walk after their moves (the sample's group state "Walk" sets them off), and the replay
// walks them to the same places, step for step.
TEST_F(TSessionTool, RecordsTheSampleOrdersAndTheReplayPlaysBackToTheSameDigests)
{
  MakeSample();
  const TToolRun Recorded = Run({"record", P("sample.map"), "--orders", "data/lan/orders.txt", "--frames", "600", "--save",
                                 P("replay.map"), "--digest", P("record.txt")});
  ASSERT_EQ(Recorded.Status, 0) << Recorded.Err;
  const TToolRun Replayed = Run({"replay", P("replay.map"), "--digest", P("replay.txt")});
  ASSERT_EQ(Replayed.Status, 0) << Replayed.Err;
  const std::string Record = ToolsReadFile(P("record.txt"));
  ASSERT_EQ(Record.rfind("1 ", 0), 0u) << Record;
  EXPECT_GT(Lines(Record).size(), 45u) << "packages, the final line and 40 objects";
  EXPECT_EQ(ToolsReadFile(P("replay.txt")), Record);
  // Kingdom's first group (objects 1 to 10, from x -12 to -5.6 and z -5 to -3.4) walked to -2, -12
  // and then to its last move's point, -10, 0, where it stands in its formation.
  const TSpread First = Spread(Record, 1, 10, -10, 0);
  EXPECT_NEAR(First.X, -10, 1) << Record;
  EXPECT_NEAR(First.Z, 1, 1.5) << Record;
  EXPECT_LT(First.Far, 3) << Record;

  const TToolRun Dump = Run({"dump", P("replay.map")});
  ASSERT_EQ(Dump.Status, 0) << Dump.Err;
  for (const char* Line : {"map type gmtReplay\n", "clock 0.000000\n", "  group move group 0.0 key ", "member grid rebuilt group 0.0 columns 2",
                           "  synchronised state run of object 3 state ", "  synchronised state run of group 0.0 state ",
                           "  track-point move object 1 point "})
    EXPECT_NE(Dump.Out.find(Line), std::string::npos) << Line << Dump.Out;
}

TEST_F(TSessionTool, AHostAndAClientPlayTheSameRecordsAndEachReplaysToItsOwnDigests)
{
  MakeSample();
  ToolsWrite(P("client.txt"), "30 grid Wilds 1 3\n70 state 30 Mark\n120 grid Wilds 0 4\n");
  const std::string Tcp = std::to_string(FreeLoopbackPort());
  TTempFolder HostFolder, ClientFolder;
  TToolRun Host;
  std::thread HostThread([&] {
    Host = Run({"host", P("sample.map"), "--orders", "data/lan/orders.txt", "--frames", "600", "--save", P("host.map"),
                "--digest", P("host.txt"), "--bind", "127.0.0.1", "--tcp", Tcp, "--udp", std::to_string(FreeLoopbackPort()),
                "--seconds", "60"},
               HostFolder);
  });
  TToolRun Client;
  // The host may not listen yet: the join is tried again until it does.
  for (int Attempt = 0; Attempt < 40; ++Attempt) {
    Client = Run({"join", "127.0.0.1", "--orders", P("client.txt"), "--frames", "600", "--save", P("client.map"), "--digest",
                  P("client.txt.digest"), "--bind", "127.0.0.2", "--tcp", Tcp, "--udp", std::to_string(FreeLoopbackPort()),
                  "--seconds", "60"},
                 ClientFolder);
    if (Client.Status == 0 || Client.Err.find("the join") == std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  HostThread.join();
  ASSERT_EQ(Host.Status, 0) << Host.Err;
  ASSERT_EQ(Client.Status, 0) << Client.Err;
  for (const TToolRun* R : {&Host, &Client})
    EXPECT_NE(R->Out.find("state waiting\nstate loading\nmap request file "), std::string::npos) << R->Out;
  EXPECT_NE(Host.Out.find("state running\n"), std::string::npos) << Host.Out;

  // The same packages in the same order: the listings match but for the stamps, which each node takes
  // from its own clock.
  auto Listing = [&](const char* AMap) {
    std::string Out = Run({"dump", P(AMap)}).Out, Kept;
    std::istringstream In(Out);
    for (std::string Line; std::getline(In, Line);)
      if (Line.rfind("record ", 0) != 0 && Line.rfind("clock ", 0) != 0)
        Kept += Line + "\n";
    return Kept;
  };
  const std::string HostRecords = Listing("host.map");
  EXPECT_EQ(Listing("client.map"), HostRecords);
  EXPECT_NE(HostRecords.find("member grid rebuilt group 1.1 columns 3"), std::string::npos) << "the client's request" << HostRecords;

  // Each node's replay plays back to that node's own digests (on the client: no action twice).
  for (const auto& [Map, Digest] : {std::pair{"host.map", "host.txt"}, std::pair{"client.map", "client.txt.digest"}}) {
    const TToolRun Replayed = Run({"replay", P(Map), "--digest", P("again.txt")});
    ASSERT_EQ(Replayed.Status, 0) << Replayed.Err;
    EXPECT_EQ(ToolsReadFile(P("again.txt")), ToolsReadFile(P(Digest))) << Map;
  }
}

// The digest without the packages' stamps, which each node takes from its own clock.
std::string SessionUnstamped(const std::string& ADigest)
{
  std::string Out;
  std::istringstream In(ADigest);
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Words(Line);
    std::string Number, Stamp, Rest;
    if (Words >> Number >> Stamp && !Number.empty() && std::isdigit(static_cast<unsigned char>(Number[0])) &&
        std::getline(Words, Rest))
      Line = Number + Rest;
    Out += Line + "\n";
  }
  return Out;
}

// What a client's digest shares with the host's: each package's carried hash (states tags, links, the
// groups' orders, the players' keys; the point indices and states between the host's packages are
// the client's own walk's), the final line, and the objects' places.
struct TSessionShared
{
  std::string Carried;
  std::map<int, std::pair<double, double>> Places;
};
TSessionShared SessionShared(const std::string& ADigest)
{
  TSessionShared S;
  std::istringstream In(ADigest);
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Words(Line);
    std::string First, Second, Third, Fourth;
    Words >> First >> Second;
    double X = 0, Y = 0, Z = 0;
    if (First == "final")
      S.Carried += Line + "\n";
    else if (First == "object" && Words >> X >> Y >> Z)
      S.Places[std::stoi(Second)] = {X, Z};
    else if (!First.empty() && std::isdigit(static_cast<unsigned char>(First[0])) && Words >> Third >> Fourth)
      S.Carried += First + " " + Fourth + "\n";
  }
  return S;
}

// A host and two clients that pace their frames differently (a client plays several of the host's
// packages in one of its frames, or runs frames with none) end with the host's digest: every package
// leaves the same carried state on every node, and the end, after the host's two walks, is the same
// (its point indices and states too), with the soldiers in the host's places. Each client walks the
// groups itself between the host's packages, so the moves go to standing groups. Two sessions at
// once, the paces swapped.
TEST_F(TSessionTool, AHostAndTwoClientsAtOtherFrameRatesEndWithTheSameDigests)
{
  MakeSample();
  ToolsWrite(P("moves.txt"), "10 move Kingdom 0 -9 -9\n20 move Wilds 1 15 9\n60 grid Kingdom 1 2\n80 state 3 Mark\n200 state 25 Mark\n");
  ToolsWrite(P("wilds.txt"), "30 grid Wilds 1 3\n70 state 30 Mark\n71 state 31 Mark\n120 grid Wilds 0 4\n200 grid Wilds 1 2\n");
  ToolsWrite(P("watcher.txt"), "45 state 5 Mark\n");
  struct TSession
  {
    const char* Tag;
    const char* WildsFps;
    const char* WatcherFps;
    TTempFolder Folder;
    TToolRun Host, Wilds, Watcher;
    std::string Tcp = std::to_string(FreeLoopbackPort());
  };
  TSession Sessions[2] = {{"a", "30", "240", {}, {}, {}, {}}, {"b", "240", "30", {}, {}, {}, {}}};
  const char* Addresses[2][3] = {{"127.0.0.1", "127.0.0.2", "127.0.0.3"}, {"127.0.0.4", "127.0.0.5", "127.0.0.6"}};
  auto Name = [&](const TSession& S, const char* AWhat) { return P((std::string(S.Tag) + "-" + AWhat).c_str()); };
  auto Join = [&](TSession& S, const char* APlayer, const char* AOrders, const char* AFps, const char* ABind, const char* AWhat) {
    std::vector<std::string> Args = {"join", Addresses[&S - Sessions][0], "--player", APlayer, "--frames", "450", "--fps", AFps,
                                     "--digest", Name(S, AWhat), "--bind", ABind, "--tcp", S.Tcp,
                                     "--udp", std::to_string(FreeLoopbackPort()), "--seconds", "60"};
    if (AOrders) {
      Args.push_back("--orders");
      Args.push_back(P(AOrders));
    }
    TToolRun R;
    // The host may not listen yet: the join is tried again until it does.
    for (int Attempt = 0; Attempt < 40; ++Attempt) {
      R = Run(Args, S.Folder);
      if (R.Status == 0 || R.Err.find("the join") == std::string::npos || R.Err.find("refused") != std::string::npos)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return R;
  };
  std::vector<std::thread> Nodes;
  for (TSession& S : Sessions) {
    const char* const* A = Addresses[&S - Sessions];
    Nodes.emplace_back([&, A] {
      S.Host = Run({"host", P("sample.map"), "--clients", "2", "--orders", P("moves.txt"), "--frames", "450", "--digest",
                    Name(S, "host.txt"), "--bind", A[0], "--tcp", S.Tcp, "--udp", std::to_string(FreeLoopbackPort()), "--seconds", "60"},
                   S.Folder);
    });
    Nodes.emplace_back([&, A] {
      std::thread Other([&] { S.Watcher = Join(S, "Watcher", "watcher.txt", S.WatcherFps, A[2], "watcher.txt"); });
      S.Wilds = Join(S, "Wilds", "wilds.txt", S.WildsFps, A[1], "wilds.txt");
      Other.join();
    });
  }
  for (std::thread& T : Nodes)
    T.join();
  for (const TSession& S : Sessions) {
    SCOPED_TRACE(S.Tag);
    ASSERT_EQ(S.Host.Status, 0) << S.Host.Err;
    ASSERT_EQ(S.Wilds.Status, 0) << S.Wilds.Err;
    ASSERT_EQ(S.Watcher.Status, 0) << S.Watcher.Err;
    const std::string Host = SessionUnstamped(ToolsReadFile(Name(S, "host.txt")));
    EXPECT_NE(Host.find("final "), std::string::npos) << Host;
    EXPECT_GT(Lines(Host).size(), 60u) << "packages, the final line and 40 objects";
    // The walks ended at their points: Kingdom's first group (objects 1 to 10) and Wilds' second
    // (31 to 40, from x 12 to 18.4 and z 5 to 6.6).
    for (const auto& [First, Last, X, Z] : {std::tuple{1, 10, -9.0, -9.0}, std::tuple{31, 40, 15.0, 9.0}}) {
      const TSpread Walked = Spread(Host, First, Last, X, Z);
      EXPECT_LT(std::hypot(Walked.X - X, Walked.Z - Z), 1.5) << First << Host;
      EXPECT_LT(Walked.Far, 3) << First << Host;
    }
    // Where they stand after the walks: the host's places, but for the pushes of soldiers that touch
    // (collision inertia), which every node makes itself.
    const TSessionShared Hosted = SessionShared(ToolsReadFile(Name(S, "host.txt")));
    ASSERT_EQ(Hosted.Places.size(), 40u);
    for (const char* Client : {"wilds.txt", "watcher.txt"}) {
      SCOPED_TRACE(Client);
      const TSessionShared Shared = SessionShared(ToolsReadFile(Name(S, Client)));
      EXPECT_EQ(Shared.Carried, Hosted.Carried);
      ASSERT_EQ(Shared.Places.size(), Hosted.Places.size());
      for (const auto& [Id, Place] : Hosted.Places) {
        EXPECT_NEAR(Shared.Places.at(Id).first, Place.first, 0.2) << "object " << Id;
        EXPECT_NEAR(Shared.Places.at(Id).second, Place.second, 0.2) << "object " << Id;
      }
    }
  }
}

TEST_F(TSessionTool, RefusesADamagedRecordSectionAFailedJoinAndBadOrders)
{
  MakeSample();
  ASSERT_EQ(Run({"record", P("sample.map"), "--orders", "data/lan/orders.txt", "--frames", "120", "--save", P("r.map")}).Status, 0);
  std::string Bytes = ToolsReadFile(P("r.map"));
  const size_t At = Bytes.find("GameMapRecordBegin");
  ASSERT_NE(At, std::string::npos);
  // The record count, after the marker, the type byte, the empty tree, the clock and 108 bytes.
  const size_t Tree = At + std::string("GameMapRecordBegin").size() + 1;
  const size_t End = Bytes.find("GameMapRecordEnd");
  Bytes.replace(Tree + 4, End - Tree - 4 - 4, std::string(End - Tree - 8, '\xFF'));
  ToolsWrite(P("broken.map"), Bytes);
  const TToolRun Broken = Run({"dump", P("broken.map")});
  EXPECT_EQ(Broken.Status, 1);
  EXPECT_NE(Broken.Err.find("session-tool: "), std::string::npos) << Broken.Err;

  const TToolRun Lonely = Run({"join", "127.0.0.1", "--frames", "10", "--tcp", std::to_string(FreeLoopbackPort()), "--seconds", "2"});
  EXPECT_EQ(Lonely.Status, 1) << Lonely.Out;

  ToolsWrite(P("bad.txt"), "10 move Kingdom\n");
  const TToolRun Bad = Run({"record", P("sample.map"), "--orders", P("bad.txt"), "--frames", "10", "--save", P("x.map")});
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_NE(Bad.Err.find("bad.txt:1: \"FRAME move PLAYER GROUP X Z\" is expected"), std::string::npos) << Bad.Err;
  // A start refused here ends the wait at once, with the reason (not the wait's end after --seconds).
  const TToolRun Refused = Run({"host", "--gen", "0|a.map|Z|P|0|128|4|7|0|1|2|||||||||", "--frames", "1", "--clients", "0",
                                "--tcp", std::to_string(FreeLoopbackPort()), "--seconds", "600"});
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_NE(Refused.Err.find("session-tool: the start was refused: a generated map of 0 x 128 with 4 cells (each side 16 "
                             "to 1024, cells 1 to 16)"),
            std::string::npos)
    << Refused.Err;
}

}  // namespace
