// lan-tool - hosts, finds and joins LAN games, logs in at a lobby server, runs our own lobby server,
// and prints stored packages, through the engine's LAN node. Outside a network namespace of its own
// it takes only addresses in 127.0.0.0/8, so that trying it never reaches another machine.
#include <chrono>
#include <csignal>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "game/lan/lan.h"
#include "game/lan/public_server.h"
#include "platform/local_host.h"
#include "platform/net_context.h"
#include "platform/program.h"
#include "platform/sockets.h"
#include "platform/usage.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"
#include "tools/lan-tool/fake_lobby.h"

namespace {

// Parses a command line, runs one of six commands and turns exceptions into exit statuses.
// LanToolParse sorts the arguments and LanToolMain picks the command. Commands that open a node
// build its settings in LanToolSettings, where LanToolAddress limits the addresses. A networked
// command starts its node or server and waits in LanToolRun, which polls the network while
// handlers print events or note them in local variables; the command judges the outcome after the
// wait. LanToolStop is what the signal handlers share with that loop.
const char* const LanToolUsageText = "usage: lan-tool host [--name TEXT] [--map TEXT] [--max N] [--password-file FILE] [--save FILE] [NODE]\n"
                                     "       lan-tool find [NODE]\n"
                                     "       lan-tool join HOST [--password-file FILE] [--spectator] [--save FILE] [NODE]\n"
                                     "       lan-tool lobby HOST PORT --email EMAIL [--password-file FILE] [--register --nick NICK]\n"
                                     "                [--tls [--ca FILE] [--server-name NAME]] [--bind ADDR] [--seconds N]\n"
                                     "       lan-tool fake-lobby [--bind ADDR] [--port PORT] [--accounts FILE] [--cert FILE --key FILE]\n"
                                     "                [--seconds N]\n"
                                     "       lan-tool dump FILE [--all]\n"
                                     "NODE: [--bind ADDR] [--local ADDR] [--tcp PORT] [--udp PORT] [--discovery ADDR] [--seconds N]\n"
                                     "A password is the first line of FILE (\"-\": standard input), never a command-line argument.\n"
                                     "Accounts: one \"email;password;nick;country\" a line. --seconds 0 runs until interrupted.\n"
                                     "Outside a network namespace of its own (ip netns) every address must lie in 127.0.0.0/8; the\n"
                                     "defaults are then --bind 127.0.0.1 and --discovery 127.0.0.1, else any and 255.255.255.255.\n";

int LanToolUsage() { return UsageError(LanToolUsageText); }

// Input the tool refuses: exit status 1 with the message.
class ELanToolRefused : public Exception { public: using Exception::Exception; };

// A signal handler may portably write a variable of this type. LanToolRun tests it while polling
// and returns, so a command ends in the normal way and its destructors run.
volatile std::sig_atomic_t LanToolStop = 0;

// Names for the status lines of the lobby command. A code that is missing here is still printed,
// as a number without a name.
const std::map<Integer, const char*> LanToolStatusNames = {
  {leServerInfo, "leServerInfo"},
  {leShutdown, "leShutdown"},
  {leShellGetAuth, "leShellGetAuth"},
  {leShellValidEmail, "leShellValidEmail"},
  {leShellInvalidEmail, "leShellInvalidEmail"},
  {leShellLogged, "leShellLogged"},
  {leShellCoreVersionFailed, "leShellCoreVersionFailed"},
  {leShellDataVersionFailed, "leShellDataVersionFailed"},
  {leShellAuthClientFailed, "leShellAuthClientFailed"},
  {leShellAuthBannedFailed, "leShellAuthBannedFailed"},
  {leShellRegClientFailed, "leShellRegClientFailed"},
  {leShellRegDataFailed, "leShellRegDataFailed"},
  {leShellMessage, "leShellMessage"},
  {leShellSessionMessage, "leShellSessionMessage"},
  {leShellSessionCreate, "leShellSessionCreate"},
  {leShellSessionJoin, "leShellSessionJoin"},
  {leShellSessionLock, "leShellSessionLock"},
  {leShellSessionClose, "leShellSessionClose"},
  {leShellSessionLeave, "leShellSessionLeave"},
  {leShellSessionInfo, "leShellSessionInfo"},
  {leShellClientInfo, "leShellClientInfo"},
  {leShellClientConnected, "leShellClientConnected"},
  {leShellClientDisconnected, "leShellClientDisconnected"},
  {leShellClientUpdateInfo, "leShellClientUpdateInfo"},
  {leShellUpdateTopList, "leShellUpdateTopList"},
};

// The options after the command: "--key value" pairs, flags, and the plain arguments.
struct TLanToolOptions
{
  std::vector<String> Plain;
  // The key keeps its dashes. A repeated option overwrites the value before it, so the last one
  // counts.
  std::map<String, String> Values;
  std::vector<String> Flags;

  bool Has(const String& AFlag) const { return std::find(Flags.begin(), Flags.end(), AFlag) != Flags.end(); }
  std::optional<String> Value(const String& AKey) const
  {
    auto It = Values.find(AKey);
    return It == Values.end() ? std::nullopt : std::optional<String>(It->second);
  }
};

// An option must stand in one of these two tables, or the parser refuses it; the table decides
// whether the next argument is its value. The commands share both tables, so an option that
// belongs to another command is accepted and not read.
const char* const LanToolFlagNames[] = {"--spectator", "--register", "--tls", "--all"};
const char* const LanToolValueNames[] = {"--bind", "--local", "--tcp", "--udp", "--discovery", "--seconds",
                                         "--password-file", "--name", "--map", "--max", "--save", "--email",
                                         "--nick", "--ca", "--server-name", "--port", "--accounts", "--cert", "--key"};

TLanToolOptions LanToolParse(const std::vector<String>& AArgs)
{
  TLanToolOptions Options;
  for (size_t I = 0; I < AArgs.size(); ++I) {
    const String& A = AArgs[I];
    // With position 0, rfind tests just the start of the text. A single "-" does not match and
    // counts as a plain argument.
    if (A.rfind("--", 0) != 0) {
      Options.Plain.push_back(A);
      continue;
    }
    if (std::find(std::begin(LanToolFlagNames), std::end(LanToolFlagNames), A) != std::end(LanToolFlagNames)) {
      Options.Flags.push_back(A);
      continue;
    }
    if (std::find(std::begin(LanToolValueNames), std::end(LanToolValueNames), A) == std::end(LanToolValueNames))
      throw EUsageError("unknown option " + A);
    if (I + 1 >= AArgs.size())
      throw EUsageError(A + " needs a value");
    // The increment steps over the value, so it is not read as an option even when it starts with
    // two dashes: "--name --map" sets the name to "--map".
    Options.Values[A] = AArgs[++I];
  }
  return Options;
}

// Both bounds are allowed values, and the default is returned without a check against them. For
// --max with 1 to 32, 32 passes and 33 throws EUsageError.
Integer LanToolNumber(const TLanToolOptions& AOptions, const String& AKey, Integer ADefault, Integer AMin, Integer AMax)
{
  const std::optional<String> Text = AOptions.Value(AKey);
  if (!Text)
    return ADefault;
  Integer Value;
  if (!TryStrToInt(*Text, Value) || Value < AMin || Value > AMax)
    throw EUsageError(Format("%s %s: a number from %d to %d is expected", AKey, *Text, AMin, AMax));
  return Value;
}

// An address the tool may use here: in 127.0.0.0/8 unless the tool runs in a namespace of its own;
// host names only there.
String LanToolAddress(const String& AWhat, const String& AText, bool AName = false)
{
  const bool Own = InOwnNetworkNamespace();
  Cardinal Address;
  // Text that is not an IPv4 address passes only where the caller allows a name and the namespace
  // is the tool's own. Where a name is allowed but the namespace is not the tool's own it is
  // refused with ELanToolRefused; elsewhere it is bad usage.
  if (!StringToIPv4(AText, Address)) {
    if (AName && Own && !AText.empty())
      return AText;
    const String Message = AWhat + " " + AText + ": an IPv4 address like 127.0.0.2 is expected";
    // A host name is refused here, not malformed.
    if (AName && !AText.empty())
      throw ELanToolRefused(Message + " (host names only inside a network namespace of its own)");
    throw EUsageError(Message);
  }
  if (!Own && !IsLoopbackIPv4(Address))
    throw ELanToolRefused(AWhat + " " + AText + ": outside a network namespace of its own only addresses in 127.0.0.0/8 are taken");
  return AText;
}

// Without the option the password is empty and the command goes on. A file that cannot be opened
// is an error, so a mistyped path is not taken for an empty password.
String LanToolPassword(const TLanToolOptions& AOptions)
{
  const std::optional<String> File = AOptions.Value("--password-file");
  if (!File)
    return String();
  String Line;
  if (*File == "-") {
    char Buffer[1024];
    if (std::fgets(Buffer, sizeof(Buffer), stdin))
      Line = Buffer;
  } else {
    std::ifstream In(*File);
    if (!In)
      throw ELanToolRefused(*File + ": the password file cannot be read");
    std::getline(In, Line);
  }
  // fgets keeps the line end, and getline leaves the '\r' of a line that ends in "\r\n", so both
  // characters are cut here. Spaces stay part of the password.
  while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r'))
    Line.pop_back();
  return Line;
}

// Shared by host, find, join and lobby. The last two switch discovery off afterwards, but a
// --discovery address given to them is checked all the same.
TXLanSettings LanToolSettings(const TLanToolOptions& AOptions)
{
  const bool Own = InOwnNetworkNamespace();
  TXLanSettings Settings;
  Settings.BindAddress = LanToolAddress("--bind", AOptions.Value("--bind").value_or(Own ? "0.0.0.0" : "127.0.0.1"));
  if (Settings.BindAddress == "0.0.0.0")
    Settings.BindAddress.clear();
  if (const std::optional<String> Local = AOptions.Value("--local"))
    Settings.LocalAddress = LanToolAddress("--local", *Local);
  Settings.DiscoveryAddress = LanToolAddress("--discovery", AOptions.Value("--discovery").value_or(Own ? "255.255.255.255" : "127.0.0.1"));
  // The port already in Settings is the default. The upper bound of 65535 keeps the cast to Word
  // from losing bits.
  Settings.TcpPort = Word(LanToolNumber(AOptions, "--tcp", Settings.TcpPort, 1, 65535));
  Settings.UdpPort = Word(LanToolNumber(AOptions, "--udp", Settings.UdpPort, 1, 65535));
  return Settings;
}

// Polls until the time is up (0: until interrupted), ADone() holds or a signal came.
void LanToolRun(Integer ASeconds, const std::function<bool()>& ADone = [] { return false; })
{
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
  // The limit is one second longer than the run, so the clock test normally ends it first: 60
  // seconds give 61000. The longest run the commands allow, 86400 seconds, gives 86401000, which
  // still fits an Integer. For 0 seconds End is already past, hence the test of ASeconds before
  // the clock.
  NetPollUntil([&] {
    return LanToolStop || ADone() || (ASeconds > 0 && std::chrono::steady_clock::now() >= End);
  }, ASeconds > 0 ? ASeconds * 1000 + 1000 : std::numeric_limits<Integer>::max());
}

String LanToolNode(TXLanClientInfoBase* AInfo)
{
  if (!AInfo)
    return "-";
  return LanIpToString(AInfo->ID()) + (AInfo->Nick().empty() ? String() : " (" + AInfo->Nick() + ")");
}

// Prints what a node reports; with ASave, stores its game packages.
void LanToolWatch(TXLan& ANode, const std::optional<String>& ASave, std::unique_ptr<TFileStream>& ASaved)
{
  if (ASave)
    ASaved = std::make_unique<TFileStream>(*ASave, fmCreate);
  ANode.OnClientConnected = [](TXLanClientInfoBase* AInfo) { std::printf("node %s joined\n", LanToolNode(AInfo).c_str()); };
  ANode.OnClientDisconnected = [](TXLanClientInfoBase* AInfo) { std::printf("node %s left\n", LanToolNode(AInfo).c_str()); };
  ANode.OnError = [](TXLanClientInfoBase* AInfo) { std::printf("error at %s\n", LanToolNode(AInfo).c_str()); };
  // Holds a reference to the caller's pointer, which must therefore outlive the node. Without
  // --save the pointer stays null and packages are only printed.
  ANode.OnGamePackage = [&ASaved](TXLanClientInfoBase* AInfo, TXPackage* APackage) {
    std::printf("package %u from %s, %d bytes\n", unsigned(APackage->GetKind()), LanToolNode(AInfo).c_str(), APackage->GetDataSize());
    if (ASaved)
      APackage->SaveToStream(ASaved.get());
  };
  std::fflush(stdout);
}

int LanToolHost(const TLanToolOptions& AOptions)
{
  TXLanSettings Settings = LanToolSettings(AOptions);
  const Integer Seconds = LanToolNumber(AOptions, "--seconds", 60, 0, 86400);
  std::unique_ptr<TFileStream> Saved;   // before the node: its destructor may still report a package
  TXLan Node(nullptr, Settings);
  LanToolWatch(Node, AOptions.Value("--save"), Saved);
  // The game's info is filled in before CreateGame, which can fail when it is too big for a
  // datagram.
  Node.ServerInfo()->SetName(AOptions.Value("--name").value_or("lan-tool"));
  Node.ServerInfo()->SetMapFile(AOptions.Value("--map").value_or(""));
  Node.ServerInfo()->SetMaxPlayers(LanToolNumber(AOptions, "--max", 8, 1, 32));
  if (!Node.CreateGame(LanToolPassword(AOptions)))
    throw ELanToolRefused(Format("cannot host on %s:%d (the port is taken, or the game's info is too big for a datagram)",
                                 Settings.BindAddress.empty() ? String("0.0.0.0") : Settings.BindAddress, Settings.TcpPort));
  std::printf("hosting \"%s\" as %s on port %d\n", Node.ServerInfo()->Name().c_str(), LanIpToString(Node.OwnID()).c_str(),
              Settings.TcpPort);
  // Output into a pipe is buffered, so without the flush a script that waits for this line might
  // not see it while the tool runs.
  std::fflush(stdout);
  LanToolRun(Seconds);
  return 0;
}

int LanToolFind(const TLanToolOptions& AOptions)
{
  const TXLanSettings Settings = LanToolSettings(AOptions);
  TXLan Node(nullptr, Settings);
  if (Node.State() != lsIdle)
    return 1;
  Node.RefreshServersList();
  // Answers come in during this wait, so the list is read after it. The lower bound is 1 because 0
  // would tell LanToolRun to wait without a time limit.
  LanToolRun(LanToolNumber(AOptions, "--seconds", 2, 1, 3600));
  for (Integer I = 0; I < Node.GetServerCount(); ++I) {
    const TXLanServerInfoBase* Game = Node.GetServer(I);
    std::printf("%s\t%s\t%s\t%d players\t%s%s\n", LanIpToString(Game->ID()).c_str(), Game->Name().c_str(),
                Game->MapFile().c_str(), Game->MaxPlayers(), Game->Host().c_str(), Game->Secured() ? "\tsecured" : "");
  }
  if (Node.GetServerCount() == 0)
    std::printf("no games found\n");
  return 0;
}

int LanToolJoin(const TLanToolOptions& AOptions)
{
  if (AOptions.Plain.size() != 1)
    return LanToolUsage();
  const String Host = LanToolAddress("HOST", AOptions.Plain[0], true);
  TXLanSettings Settings = LanToolSettings(AOptions);
  Settings.DiscoveryEnabled = false;
  const Integer Seconds = LanToolNumber(AOptions, "--seconds", 60, 0, 86400);
  // Declared before the node: its destructor still reports to them.
  std::unique_ptr<TFileStream> Saved;
  // -1 means that no end was reported. OnTerminated stores its code here, and a code of 0 or more
  // ends the wait.
  Integer Ended = -1;
  bool Joined = false;
  TXLan Node(nullptr, Settings);
  LanToolWatch(Node, AOptions.Value("--save"), Saved);
  Node.OnTerminated = [&](Integer ACode) { Ended = ACode; };
  // The first node reported is this one, once the host has taken the join.
  Node.OnClientConnected = [&Joined, Watch = Node.OnClientConnected](TXLanClientInfoBase* AInfo) {
    // Watch is a copy of the handler LanToolWatch had set, taken before the assignment replaced
    // it, so the joined line is still printed.
    Joined = true;
    Watch(AInfo);
  };
  Node.JoinGame(LanToolPassword(AOptions), Host, AOptions.Has("--spectator"));
  LanToolRun(Seconds, [&] { return Ended >= 0; });
  if (Ended == 1)
    throw ELanToolRefused("the host refused the join");
  // With Ended below 0 nothing ended the attempt during the wait, so the message names the time.
  // Otherwise the node gave up by itself.
  if (!Joined)
    throw ELanToolRefused(Host + ": the join failed: no game took it" +
                         (Ended < 0 ? Format(" within %d seconds", Seconds) : String(" (none answers there)")));
  if (Ended == 0 && Node.GetClientCount() == 0)
    std::printf("the session ended\n");
  return 0;
}

int LanToolLobby(const TLanToolOptions& AOptions)
{
  if (AOptions.Plain.size() != 2)
    return LanToolUsage();
  const String Host = LanToolAddress("HOST", AOptions.Plain[0], true);
  Integer Port;
  if (!TryStrToInt(AOptions.Plain[1], Port) || Port < 1 || Port > 65535)
    throw EUsageError("PORT " + AOptions.Plain[1] + ": a number from 1 to 65535 is expected");
  const std::optional<String> Email = AOptions.Value("--email");
  if (!Email)
    throw ELanToolRefused("--email is needed to log in");
  TXLanSettings Settings = LanToolSettings(AOptions);
  Settings.DiscoveryEnabled = false;
  Settings.LobbyTls = AOptions.Has("--tls");
  Settings.LobbyCAFile = AOptions.Value("--ca").value_or("");
  Settings.LobbyServerName = AOptions.Value("--server-name").value_or("");
  const Integer Seconds = LanToolNumber(AOptions, "--seconds", 5, 1, 86400);

  // Derives from TXLan to catch the status codes as they come: DoStatus prints a code, records it
  // and hands it to OnStatus.
  class TLobbyToolNode : public TXLan
  {
  public:
    using TXLan::TXLan;
    // Ends the session while this object is still whole. After this destructor its members are
    // gone, and a virtual call made by the base destructor would not reach this DoStatus.
    ~TLobbyToolNode() override { EndSession(); }
    void DoStatus(Integer ACode) override
    {
      auto Name = LanToolStatusNames.find(ACode);
      std::printf("status %d %s\n", ACode, Name != LanToolStatusNames.end() ? Name->second : "");
      std::fflush(stdout);
      Statuses.push_back(ACode);
      if (OnStatus)
        OnStatus(ACode);
    }
    std::vector<Integer> Statuses;
    std::function<void(Integer)> OnStatus;
  };
  TLobbyToolNode Node(nullptr, Settings);
  bool Failed = false;
  Node.OnError = [&](TXLanClientInfoBase*) { Failed = true; };
  Node.SetMyEmail(*Email);
  Node.SetMyPassword(LanToolPassword(AOptions));
  if (const std::optional<String> Nick = AOptions.Value("--nick"))
    Node.SetMyNick(*Nick);
  bool Done = false;
  // The login or registration is sent when leShellGetAuth comes, not right after
  // PublicServerEnter. Codes from leShellLogged to leShellRegDataFailed end the wait, good or bad;
  // the range test relies on the numeric order of these constants, so a new result code must fall
  // inside it.
  Node.OnStatus = [&](Integer ACode) {
    if (ACode == leShellGetAuth) {
      if (AOptions.Has("--register"))
        Node.PublicServerRegister();
      else
        Node.PublicServerLogin();
    } else if (ACode >= leShellLogged && ACode <= leShellRegDataFailed)
      Done = true;
  };
  Node.PublicServerEnter(Host, Word(Port));
  // Done does not mean success, as a refused login sets it too. OwnID tells the cases apart below:
  // it is 0 when the player is not logged in.
  LanToolRun(Seconds, [&] { return Done || Failed; });
  if (Failed)
    throw ELanToolRefused(Format("cannot reach the lobby at %s:%d", Host, Port));
  if (Node.OwnID() == 0)
    throw ELanToolRefused("the lobby did not log this player in");
  std::printf("logged in as %d (%s)\n", Node.OwnID(), Node.MyNick().c_str());
  // Lobby may be null. Both loop conditions test it, and then nothing is listed.
  const TXLanPublicServer* Lobby = Node.PublicServer();
  for (Integer I = 0; Lobby && I < Lobby->GetClientCount(); ++I)
    std::printf("player %d %s %s\n", Lobby->GetClient(I)->ID, Lobby->GetClient(I)->Nick.c_str(), Lobby->GetClient(I)->Country.c_str());
  for (Integer I = 0; Lobby && I < Lobby->GetSessionCount(); ++I)
    std::printf("session \"%s\" of %d, %d members\n", Lobby->GetSession(I)->GameName.c_str(),
                Lobby->GetSession(I)->GetMaster() ? Lobby->GetSession(I)->GetMaster()->ID : 0, Lobby->GetSession(I)->GetMemberCount());
  Node.PublicServerLeave();
  return 0;
}

int LanToolFakeLobby(const TLanToolOptions& AOptions)
{
  TXFakeLobbyServer Server;
  Server.BindAddress = LanToolAddress("--bind", AOptions.Value("--bind").value_or("127.0.0.1"));
  // Port 0 lets the system choose a free port, so the line printed after Open asks ListeningPort
  // for the real one.
  Server.Port = Word(LanToolNumber(AOptions, "--port", 0, 0, 65535));
  const Integer Seconds = LanToolNumber(AOptions, "--seconds", 0, 0, 86400);
  if (const std::optional<String> Accounts = AOptions.Value("--accounts")) {
    std::ifstream In(*Accounts);
    if (!In)
      throw ELanToolRefused(*Accounts + ": the accounts file cannot be read");
    String Line;
    for (Integer Number = 1; std::getline(In, Line); ++Number) {
      if (!Line.empty() && Line.back() == '\r')
        Line.pop_back();
      if (Trim(Line).empty())
        continue;
      std::vector<String> Fields;
      size_t Start = 0;
      // Splits at semicolons: "e;p;n" gives e and p in the loop and n from the push after it.
      // Empty fields are kept. There is no escape, so a field cannot hold a semicolon.
      for (size_t At; (At = Line.find(';', Start)) != String::npos; Start = At + 1)
        Fields.push_back(Line.substr(Start, At - Start));
      Fields.push_back(Line.substr(Start));
      // The country may be left out, hence 3 and not 4. Fields after the fourth are ignored.
      if (Fields.size() < 3)
        throw ELanToolRefused(Format("%s: line %d: \"email;password;nick;country\" is expected", *Accounts, Number));
      TXFakeLobbyAccount Account;
      Account.Email = Fields[0];
      Account.Password = Fields[1];
      Account.Nick = Fields[2];
      Account.Country = Fields.size() > 3 ? Fields[3] : String();
      Server.AddAccount(Account);
    }
  }
  const std::optional<String> Cert = AOptions.Value("--cert"), Key = AOptions.Value("--key");
  // True when just one of the two was given. Past this test, Cert alone shows that Key has a value
  // as well, which the line below relies on.
  if (Cert.has_value() != Key.has_value())
    throw ELanToolRefused("--cert and --key go together");
  if (Cert)
    Server.Tls = {true, *Cert, *Key};
  Server.OnLog = [](const String& ALine) {
    std::printf("%s\n", ALine.c_str());
    std::fflush(stdout);
  };
  String Error;
  if (!Server.Open(&Error))
    throw ELanToolRefused(Error);
  std::printf("listening on %s:%d%s\n", Server.BindAddress.c_str(), Server.ListeningPort(), Cert ? " (TLS)" : "");
  std::fflush(stdout);
  LanToolRun(Seconds);
  return 0;
}

int LanToolDump(const TLanToolOptions& AOptions)
{
  if (AOptions.Plain.size() != 1)
    return LanToolUsage();
  const String& File = AOptions.Plain[0];
  if (!std::filesystem::is_regular_file(File))
    throw ELanToolRefused(File + ": no such file");
  TFileStream In(File, fmOpenRead | fmShareDenyWrite);
  TXPackage Package;
  for (Integer Index = 0; In.BytesLeft() > 0; ++Index) {
    // Taken before the read, which moves the position; the error and the heading both name the
    // place where the package starts.
    const Int64 Offset = In.Position();
    // A state other than rsComplete ends the dump, since the start of the next package is then not
    // known. The packages before it have been printed by now.
    if (Package.ReceiveFromStream(&In) != rsComplete)
      throw ELanToolRefused(Format("%s: the package at offset %d is cut short or longer than its kind allows", File, Integer(Offset)));
    std::printf("#%d at %d: kind %u, sender %s, target %s, %d bytes\n", Index, Integer(Offset), unsigned(Package.GetKind()),
                LanIpToString(Package.GetSenderID()).c_str(), LanIpToString(Package.GetTargetID()).c_str(), Package.GetDataSize());
    // A package of 300 bytes shows 256 in 16 rows and then reports 44 more bytes. With --all it
    // takes 19 rows, the last one with 12 bytes.
    const Integer Shown = AOptions.Has("--all") ? Package.GetDataSize() : std::min(Package.GetDataSize(), 256);
    for (Integer Row = 0; Row < Shown; Row += 16) {
      String Line = Format("  %.4x ", Row);
      for (Integer I = Row; I < std::min(Shown, Row + 16); ++I)
        Line += Format(" %.2x", Integer(Package.GetData()[I]));
      std::printf("%s\n", Line.c_str());
    }
    if (Shown < Package.GetDataSize())
      std::printf("  ... %d more bytes (--all shows them)\n", Package.GetDataSize() - Shown);
  }
  return 0;
}

int LanToolMain(const std::vector<String>& AArgs)
{
  if (AArgs.empty())
    return LanToolUsage();
  // Options are parsed before the command is looked at, so an unknown option is reported even when
  // the command is unknown too.
  const TLanToolOptions Options = LanToolParse(std::vector<String>(AArgs.begin() + 1, AArgs.end()));
  const String& Command = AArgs[0];
  if (Command == "host")
    return LanToolHost(Options);
  if (Command == "find")
    return LanToolFind(Options);
  if (Command == "join")
    return LanToolJoin(Options);
  if (Command == "lobby")
    return LanToolLobby(Options);
  if (Command == "fake-lobby")
    return LanToolFakeLobby(Options);
  if (Command == "dump")
    return LanToolDump(Options);
  return LanToolUsage();
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(LanToolUsageText);
  std::signal(SIGINT, [](int) { LanToolStop = 1; });
  std::signal(SIGTERM, [](int) { LanToolStop = 1; });
  // Writing to a connection that the other side has closed would otherwise end the process. With
  // the signal ignored, the write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  // EUsageError is caught first so that its message comes with the usage text. Other exceptions,
  // refusals among them, give one line on standard error and status 1.
  try {
    return LanToolMain(std::vector<String>(argv + 1, argv + argc));
  } catch (const EUsageError& E) {
    return UsageError(LanToolUsageText, E.Message());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "lan-tool: %s\n", E.what());
    return 1;
  }
}
