// lan_script_bench.cpp - the Lan unit's trees over loopback: a tree of 200 keys (made once) sent
// with LanSendParser, and once a peer of the same process has sent it back, read with LanSelectParser
// and the tree functions; against the same tree sent through TXLan and read from C++ in the same run.
// Counters: processor microseconds per tree of each side (the peer's echo included in both) and
// their ratio.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/script/script_bench_common.h"
#include "game/lan/record_manager.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "game/script_host/registers.h"
#include "platform/net_context.h"
#include "platform/program.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "tools/script_world/script_test_world.h"

namespace {

constexpr Integer BenchKeys = 200;
constexpr Integer BenchKeySum = BenchKeys * (BenchKeys - 1) / 2;

const char* const BenchMakeState = R"(var T, I: Integer;
T := ParserCreate('bench.tree');
for I := 0 to 199 do
  ParserSetIntValueByKey('Key' + IntToStr(I), I);
IntRegister2 := T;
)";

const char* const BenchSendState = R"(LanSendParser(IntRegister1, IntRegister2);
)";

const char* const BenchReadState = R"(var I, S: Integer;
LanSelectParser();
S := 0;
for I := 0 to 199 do
  S := S + ParserGetIntValueByKey('Key' + IntToStr(I));
IntRegister0 := S;
)";

// A TCP and UDP port nothing uses on loopback now.
Word BenchFreePort()
{
  const int S = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t L = sizeof(A);
  ::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof(A));
  ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &L);
  ::close(S);
  return ntohs(A.sin_port);
}

TXLanSettings BenchSettings(const char* AAddress, Word ATcp, Word AUdp)
{
  TXLanSettings S;
  S.BindAddress = AAddress;
  S.TcpPort = ATcp;
  S.UdpPort = AUdp;
  S.DiscoveryEnabled = false;
  return S;
}

// The peer: every tree it gets goes back with the next ID.
class TBenchEcho : public TXLanManager
{
public:
  using TXLanManager::TXLanManager;
  ~TBenchEcho() override { EndSession(); }
  void DoStateReceived(TXLanClientInfoBase* AInfo) override
  {
    TXLanManager::DoStateReceived(AInfo);
    SendParser(StateBlobID() + 1, StateBlob());
  }
};

void BM_TreeOfTwoHundredKeysSentAndReadBackFromScriptAndFromCpp(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  TXRecordManager& Lan = *World.Project().RecordManager();
  const Word Tcp = BenchFreePort(), Udp = BenchFreePort();
  Lan.ApplySettings(BenchSettings("127.0.0.1", Tcp, Udp));
  TBenchEcho Peer(nullptr, BenchSettings("127.0.0.2", Tcp, Udp));
  if (!Lan.CreateGame("") || !Peer.JoinGame("", "127.0.0.1", false) ||
      !NetPollUntil([&] { return Lan.GetClientCount() == 2 && Peer.GetClientCount() == 2; }, 10000)) {
    AState.SkipWithError("no session on loopback");
    return;
  }
  const std::unique_ptr<TXStateMachine> Send = BenchMachine(BenchSendState), Read = BenchMachine(BenchReadState);
  BenchMachine(BenchMakeState)->ExecuteState("Bench");
  TQVRParserStruct* Tree = XParserNodeOf(XIntRegister(2));
  if (!Tree || Tree->Count() != BenchKeys) {
    AState.SkipWithError("the tree was not made");
    return;
  }
  Integer ID = 0;
  const auto Echoed = [&] { return NetPollUntil([&] { return Lan.StateBlobID() == ID + 1; }, 10000); };
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    ID += 10;
    XSetIntRegister(1, ID);
    double Start = BenchNow();
    Send->ExecuteState("Bench");
    const bool ScriptEchoed = Echoed();
    Read->ExecuteState("Bench");
    Script += BenchNow() - Start;
    const Integer ScriptSum = XIntRegister(0);

    ID += 10;
    Start = BenchNow();
    Lan.SendParser(ID, Tree);
    const bool CppEchoed = Echoed();
    Integer CppSum = 0;
    for (Integer I = 0; I < BenchKeys; ++I)
      CppSum += Lan.StateBlob()->GetIntValue("Key" + IntToStr(I));
    Cpp += BenchNow() - Start;
    if (!ScriptEchoed || !CppEchoed || ScriptSum != BenchKeySum || CppSum != BenchKeySum) {
      AState.SkipWithError("a tree did not come back whole");
      return;
    }
  }
  const double Trees = double(AState.iterations());
  AState.counters["script_us"] = Script / Trees * 1e6;
  AState.counters["cpp_us"] = Cpp / Trees * 1e6;
  AState.counters["ratio"] = Script / Cpp;
  Lan.Terminate(0);
}
} // namespace

BENCHMARK(BM_TreeOfTwoHundredKeysSentAndReadBackFromScriptAndFromCpp)->Unit(benchmark::kMicrosecond);
