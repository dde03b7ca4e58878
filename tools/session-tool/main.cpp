// session-tool - plays a game together and watches it again: makes the sample map, records scripted
// orders into a replay, plays a replay back, hosts and joins a LAN session on loopback addresses
// (the host's orders, the client's requests), and lists the record section of a saved game. Every
// run steps fixed frames of 1/60 s and can write a digest of what each frame package left.
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>

#include "game/lan/record_manager.h"
#include "game/lan/send_data_thread.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/register_units.h"
#include "platform/local_host.h"
#include "platform/net_context.h"
#include "platform/sockets.h"
#include "platform/usage.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "rtl/streams.h"
#include "tools/session-tool/session.h"
#include "tools/tool_project/tool_project.h"

namespace {

const char* const SessionUsageText =
  "usage: session-tool make-sample OUT.map\n"
  "       session-tool record MAP --orders FILE --frames N --save OUT.map [--digest OUT.txt]\n"
  "       session-tool replay FILE [--digest OUT.txt]\n"
  "       session-tool host MAP|--gen DESCRIPTOR [--orders FILE] --frames N [--clients N] [--player NAME]\n"
  "                [--save OUT.map] [--digest OUT.txt] NODE\n"
  "       session-tool join HOST [--orders FILE] --frames N [--player NAME] [--save OUT.map] [--digest OUT.txt] NODE\n"
  "       session-tool dump FILE\n"
  "NODE: [--bind ADDR] [--local ADDR] [--tcp PORT] [--udp PORT] [--discovery ADDR] [--seconds N] [--fps N]\n"
  "Orders: one \"FRAME move PLAYER GROUP X Z\", \"FRAME grid PLAYER GROUP COLS\" or \"FRAME state OBJECTID STATE\" a line.\n"
  "The player a node plays: --player (host: Kingdom, join: Wilds); a node naming a player an earlier node plays\n"
  "plays none. host waits for --clients nodes (default 1) before it asks to start; join runs at least N frames and on\n"
  "until the host has closed the session and every package it sent is played. --seconds (default 120)\n"
  "bounds each wait for the other nodes. --fps (1 to 1000, default 60) paces the node's frames in real time; each\n"
  "frame steps the game 1/60 s whatever the pace. Outside a network namespace of its own every address must lie in\n"
  "127.0.0.0/8.\n";

int SessionUsage() { return UsageError(SessionUsageText); }

struct TOptions
{
  std::vector<std::string> Plain;
  std::map<std::string, std::string> Values;
  std::optional<std::string> Value(const std::string& AKey) const
  {
    auto It = Values.find(AKey);
    return It == Values.end() ? std::nullopt : std::optional<std::string>(It->second);
  }
  Integer Number(const std::string& AKey, Integer ADefault, Integer AMin, Integer AMax) const
  {
    const auto Text = Value(AKey);
    if (!Text)
      return ADefault;
    Integer N = 0;
    if (!TryStrToInt(*Text, N) || N < AMin || N > AMax)
      throw EUsageError(Format("%s %s: a number from %d to %d is expected", AKey.c_str(), Text->c_str(), AMin, AMax));
    return N;
  }
};

const char* const SessionValueNames[] = {"--orders", "--frames", "--save", "--digest", "--gen", "--clients", "--player",
                                         "--bind", "--local", "--tcp", "--udp", "--discovery", "--seconds", "--fps"};

// False for an unknown option or one without its value.
bool ParseOptions(int AArgc, char** AArgv, int AFirst, TOptions& AOptions)
{
  for (int I = AFirst; I < AArgc; ++I) {
    const std::string A = AArgv[I];
    if (A.rfind("--", 0) != 0) {
      AOptions.Plain.push_back(A);
      continue;
    }
    if (std::find(std::begin(SessionValueNames), std::end(SessionValueNames), A) == std::end(SessionValueNames) ||
        I + 1 >= AArgc)
      return false;
    AOptions.Values[A] = AArgv[++I];
  }
  return true;
}

// An address the tool may use: in 127.0.0.0/8 unless it runs in a network namespace of its own.
String NodeAddress(const std::string& AWhat, const std::string& AText)
{
  Cardinal Address = 0;
  if (!StringToIPv4(AText, Address))
    throw EUsageError(AWhat + " " + AText + ": an IPv4 address like 127.0.0.2 is expected");
  if (!InOwnNetworkNamespace() && !IsLoopbackIPv4(Address))
    throw Exception(AWhat + " " + AText + ": outside a network namespace of its own only addresses in 127.0.0.0/8 are taken");
  return AText;
}

TXLanSettings NodeSettings(const TOptions& AOptions)
{
  TXLanSettings S;
  S.BindAddress = NodeAddress("--bind", AOptions.Value("--bind").value_or("127.0.0.1"));
  if (const auto Local = AOptions.Value("--local"))
    S.LocalAddress = NodeAddress("--local", *Local);
  S.DiscoveryAddress = NodeAddress("--discovery", AOptions.Value("--discovery").value_or("127.0.0.1"));
  S.TcpPort = Word(AOptions.Number("--tcp", S.TcpPort, 1, 65535));
  S.UdpPort = Word(AOptions.Number("--udp", S.UdpPort, 1, 65535));
  return S;
}

void LoadMap(TXProject& AProject, const String& AName)
{
  if (!AProject.LoadMapFromFile(AName))
    throw Exception(AName + ": " + (AProject.LastMapError().empty() ? String("no such map file") : AProject.LastMapError()));
}

void SaveReplay(TSessionRun& ARun, const std::string& AOut, const String& ASource)
{
  TXProject& P = ARun.Project();
  P.RecordManager()->RecordTree()->SetIntValue("Frames", ARun.Frames());
  if (!P.SaveReplayToFile(ToolOutputName(AOut), ASource))
    throw Exception(AOut + ": the replay cannot be written: " + P.LastMapError());
}

void EndRun(TSessionRun& ARun, const TOptions& AOptions)
{
  ARun.Finish();
  for (const std::string& Line : ARun.Skipped())
    std::printf("skipped %s\n", Line.c_str());
  if (const auto Digest = AOptions.Value("--digest")) {
    CheckOutputFolder(*Digest);
    ARun.WriteDigest(*Digest);
  }
  std::printf("frames %d, records %d\n", ARun.Frames(), ARun.Project().RecordManager()->RecordCount());
}

int MakeSample(const std::string& AOut)
{
  TSessionRun Run;
  SessionMakeSample(Run.Project());
  if (!Run.Project().SaveMapToFile(ToolOutputName(AOut)))
    throw Exception(AOut + ": the map cannot be written: " + Run.Project().LastMapError());
  std::printf("sample map %s\n", AOut.c_str());
  return 0;
}

int Record(const TOptions& AOptions)
{
  const auto Orders = AOptions.Value("--orders");
  const auto Save = AOptions.Value("--save");
  if (AOptions.Plain.size() != 1 || !Orders || !Save || !AOptions.Value("--frames"))
    return SessionUsage();
  const Integer Frames = AOptions.Number("--frames", 0, 1, 1000000);
  TSessionRun Run;
  Run.SetOrders(SessionReadOrders(*Orders));
  const String Map = ToolEngineName(AOptions.Plain[0]);
  LoadMap(Run.Project(), Map);
  Run.Project().SetMode(pmRun);
  while (Run.Frames() < Frames)
    Run.Frame();
  EndRun(Run, AOptions);
  SaveReplay(Run, *Save, Map);
  return 0;
}

int Replay(const TOptions& AOptions)
{
  if (AOptions.Plain.size() != 1)
    return SessionUsage();
  TSessionRun Run;
  LoadMap(Run.Project(), ToolEngineName(AOptions.Plain[0]));
  if (Run.Project().GameMapType() != gmtReplay)
    throw Exception(AOptions.Plain[0] + ": not a replay");
  const Integer Frames = Run.Project().RecordManager()->RecordTree()->GetIntValue("Frames", 0);
  Run.Project().SetMode(pmRun);
  while (Run.Frames() < Frames)
    Run.Frame();
  EndRun(Run, AOptions);
  return 0;
}

// ---- LAN ----

const char* const SessionStateNames[] = {"none", "waiting", "loading", "running"};

// Polls and steps nothing until ADone holds; Exception with AWhat after the time is up.
void WaitFor(TXRecordManager& ARecords, Integer ASeconds, const char* AWhat, const std::function<bool()>& ADone)
{
  if (!NetPollUntil([&] { return ADone() || ARecords.State() == lsIdle; }, ASeconds * 1000) || !ADone()) {
    if (ARecords.JoinRefused())
      throw Exception("the host refused the join");
    throw Exception(Format("%s did not happen", AWhat));
  }
}

// Prints each session state as the node passes it.
struct TStatePrinter
{
  TXRecordManager& Records;
  Integer Last = -1;
  void operator()()
  {
    const Integer Now = Records.SessionState();
    if (Now != Last)
      std::printf("state %s\n", SessionStateNames[Now]);
    std::fflush(stdout);
    Last = Now;
  }
};

// The map the session asked for, loaded (or generated) here; the map the run starts from.
String LoadSessionMap(TXProject& AProject)
{
  if (AProject.NeededMap()) {
    const String Name = AProject.NeededMapFileName();
    std::printf("map request file %s\n", Name.c_str());
    if (Name.find("..") != String::npos || !SameText(Name.substr(Name.size() > 4 ? Name.size() - 4 : 0), ".map"))
      throw Exception(Name + ": the session's map must be a .map file without \"..\"");
    LoadMap(AProject, Name);
    return Name;
  }
  if (!AProject.NeededGenMap())
    throw Exception("the session asked for no map");
  const TXGenMapRequest R = AProject.NeededGen();
  std::printf("map request generate width %d height %d cells %d key %lld season %d water %d zone %s preset %s\n", R.Width,
              R.Height, R.NumCells, static_cast<long long>(R.RandKey), R.SeasonInd, R.WaterInd, R.Zone.c_str(),
              R.Preset.c_str());
  if (!AProject.GenerateMap(R))
    throw Exception("the map generation failed: " + AProject.LastMapError());
  return String();
}

// A client plays on after its frames until the host's close has come and every package is played;
// when no package arrives or is played for ASeconds, the host is gone and the run fails. Frames go at
// most at AFps a second (60 by default, as the game's clock steps them): a node running ahead as fast
// as it can would end the session before a slower node's requests reach it.
void PlayFrames(TSessionRun& ARun, Integer AFrames, bool AClient, Integer ASeconds, Integer AFps)
{
  TXRecordManager& R = *ARun.Project().RecordManager();
  auto Progress = [&] { return std::pair{R.RecordCount(), R.ReceivedCount()}; };
  auto Last = Progress();
  auto Since = std::chrono::steady_clock::now();
  const std::chrono::microseconds Tick(1000000 / AFps);
  auto Due = Since;
  while (ARun.Frames() < AFrames || (AClient && (R.State() != lsIdle || R.ReceivedCount() > 0))) {
    const auto Now = std::chrono::steady_clock::now();
    if (Due > Now)
      NetPollUntil([] { return false; }, Integer(std::chrono::duration_cast<std::chrono::milliseconds>(Due - Now).count()));
    Due = std::max(Due, Now) + Tick;
    ARun.Frame();
    if (ARun.Frames() <= AFrames || Progress() != Last) {
      Last = Progress();
      Since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - Since > std::chrono::seconds(ASeconds))
      throw Exception("the session's end did not happen");
  }
}

int Lan(const std::string& ACommand, const TOptions& AOptions)
{
  const bool Host = ACommand == "host";
  const auto Gen = AOptions.Value("--gen");
  if (AOptions.Plain.size() != (Host && Gen ? 0u : 1u) || !AOptions.Value("--frames"))
    return SessionUsage();
  const Integer Frames = AOptions.Number("--frames", 0, 1, 1000000);
  const Integer Seconds = AOptions.Number("--seconds", 120, 1, 3600);
  const Integer Clients = AOptions.Number("--clients", 1, 0, 30);
  const Integer Fps = AOptions.Number("--fps", 60, 1, 1000);
  TSessionRun Run;
  TXProject& P = Run.Project();
  TXRecordManager& R = *P.RecordManager();
  if (const auto Orders = AOptions.Value("--orders"))
    Run.SetOrders(SessionReadOrders(*Orders));
  if (!R.ApplySettings(NodeSettings(AOptions)))
    throw Exception("the node's settings were not taken");
  TStatePrinter Print{R};
  if (Host) {
    R.ServerInfo()->SetName("session-tool");
    R.ServerInfo()->SetMaxPlayers(Clients + 1);
    R.ServerInfo()->SetMapFile(Gen ? String(*Gen) : ToolEngineName(AOptions.Plain[0]));
    if (!R.CreateGame(String()))
      throw Exception("the game cannot be hosted");
    R.GetMyInfo()->SetPlayerName(AOptions.Value("--player").value_or("Kingdom"));
    Print();
    WaitFor(R, Seconds, "the clients' joins", [&] { return R.GetClientCount() >= Clients + 1; });
  } else {
    if (!R.JoinGame(String(), NodeAddress("HOST", AOptions.Plain[0]), false))
      throw Exception(AOptions.Plain[0] + ": the join failed");
    // The player this node plays for goes with the join request, which is sent once connected.
    R.GetMyInfo()->SetPlayerName(AOptions.Value("--player").value_or("Wilds"));
    WaitFor(R, Seconds, "the join", [&] { return R.SessionState() == lssWaiting && R.GetClientCount() > 0; });
    Print();
  }
  R.RequestStart();
  // A start this node refuses (the session's map cannot be made here) ends the wait at once.
  WaitFor(R, Seconds, "the start", [&] { return R.SessionState() != lssWaiting || !R.LastRefusal().empty(); });
  if (!R.LastRefusal().empty())
    throw Exception("the start was refused: " + R.LastRefusal());
  Print();
  String Source = LoadSessionMap(P);
  if (Source.empty() && AOptions.Value("--save")) {
    // Why saved first: the replay starts from the map the game started from.
    Source = ToolOutputName(*AOptions.Value("--save") + ".start.map");
    if (!P.SaveMapToFile(Source))
      throw Exception("the generated map cannot be written: " + P.LastMapError());
  }
  R.ReportLoaded();
  WaitFor(R, Seconds, "the go", [&] { return R.SessionState() == lssRunning; });
  Print();
  P.SetMode(pmRun);
  PlayFrames(Run, Frames, !Host, Seconds, Fps);
  if (Host) {
    // Why drained first: the close must not overtake the last frame packages.
    NetPollUntil([&] { return !R.SendThread() || R.SendThread()->GetCount() == 0; }, Seconds * 1000);
    R.Terminate(0);
    NetPollUntil([] { return false; }, 200);
  }
  Print();
  EndRun(Run, AOptions);
  if (const auto Save = AOptions.Value("--save"))
    SaveReplay(Run, *Save, Source);
  return 0;
}

// ---- dump ----

int Dump(const std::string& AFile)
{
  TSessionRun Run;
  TXProject& P = Run.Project();
  LoadMap(P, ToolEngineName(AFile));
  const TXRecordManager& R = *P.RecordManager();
  std::printf("map type %s\nclock %.6f\nrecords %d\n", GameMapTypeNames[P.GameMapType()], R.Clock(), R.RecordCount());
  for (Integer I = 0; I < R.RecordCount(); ++I) {
    TXPackage* Rec = const_cast<TXPackage*>(R.GetRecord(I));
    std::printf("record %d stamp %.6f bytes %d\n", I, Double(Rec->TimeStamp()), Rec->GetDataSize());
    for (const String& Line : TXRecordManager::DescribeActions(Rec))
      std::printf("  %s\n", Line.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(SessionUsageText);
  // The machines' states compile against every unit, as in the game.
  SetScriptUnitsHook(&XRegisterScriptUnits);
  if (argc < 3)
    return SessionUsage();
  const std::string Command = argv[1];
  TOptions Options;
  if (!ParseOptions(argc, argv, 2, Options))
    return SessionUsage();
  return RunRefusingFailures("session-tool", [&] {
    if (Command == "make-sample" && Options.Plain.size() == 1 && Options.Values.empty())
      return MakeSample(Options.Plain[0]);
    if (Command == "record")
      return Record(Options);
    if (Command == "replay")
      return Replay(Options);
    if (Command == "host" || Command == "join")
      return Lan(Command, Options);
    if (Command == "dump" && Options.Plain.size() == 1)
      return Dump(Options.Plain[0]);
    return SessionUsage();
  }, SessionUsageText);
}
