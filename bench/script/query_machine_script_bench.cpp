// query_machine_script_bench.cpp - the QueryMachine unit from scripts beside the same work from C++
// in the same run: a dialog of 50 queries with 4 results each is built in the custom list (each
// query and result gets its table, key and handler names; the results a next query), first by one
// state run, then by the same unit routines called from C++. Counters: processor microseconds per
// dialog of each side and their ratio.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/script/script_bench_common.h"
#include "game/objects/state_machine.h"
#include "game/players/query_machine.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/families.h"
#include "game/scripting/script_query_machine.h"
#include "qvrbase/core/parser.h"
#include "platform/program.h"
#include "tools/script_world/script_test_world.h"

namespace {

constexpr Integer BenchQueries = 50, BenchResults = 4;

const char* const BenchDialogState = R"(var L, Q, Res, R, I, J: Integer;
L := QueryMachineGetCustomQueriesHandle();
QueryMachineQueriesClear(L);
for I := 1 to 50 do
begin
  Q := QueryMachineQueriesAdd(L);
  QueryMachineQuerySetTable(Q, 'dialog');
  QueryMachineQuerySetKey(Q, 'FERRY.ASK');
  QueryMachineQuerySetOnCreate(Q, 'ShowQuery');
  Res := QueryMachineQueryGetResults(Q);
  for J := 1 to 4 do
  begin
    R := QueryMachineResultsAdd(Res);
    QueryMachineResultSetTable(R, 'dialog');
    QueryMachineResultSetKey(R, 'FERRY.PAY');
    QueryMachineResultSetOnSelect(R, 'PickAnswer');
    QueryMachineResultSetNextQuery(R, 'ferry.cross');
  end;
end;
)";

// The same routines the unit's table names, called from C++.
void BenchDialogCpp(Integer AList)
{
  constexpr auto Q = &TXDMScript::CastQuery;
  constexpr auto R = &TXDMScript::CastResult;
  XQl<TXQueries>::Clear(AList);
  const String Table = "dialog", Ask = "FERRY.ASK", Show = "ShowQuery", Pay = "FERRY.PAY", Pick = "PickAnswer",
               Next = "ferry.cross";
  for (Integer I = 0; I < BenchQueries; ++I) {
    const Integer H = XQl<TXQueries>::Add(AList);
    XSet<Q, &TXQuery::Table>(H, Table);
    XSet<Q, &TXQuery::Key>(H, Ask);
    XSet<Q, &TXQuery::OnCreate>(H, Show);
    const Integer Res = ScrQueryMachineQueryGetResults(H);
    for (Integer J = 0; J < BenchResults; ++J) {
      const Integer A = XQl<TXResults>::Add(Res);
      XSet<R, &TXResult::Table>(A, Table);
      XSet<R, &TXResult::Key>(A, Pay);
      XSet<R, &TXResult::OnSelect>(A, Pick);
      XSet<R, &TXResult::NextQuery>(A, Next);
    }
  }
}

// The custom list as text, to check that both sides built the same dialog.
String BenchDump(const TXQueries& AList)
{
  TQVRParserEx Doc;
  AList.SaveToParserStruct(Doc.AddSection());
  return Doc.SaveToText();
}

void BM_DialogOfFiftyQueriesWithFourResults(benchmark::State& AState)
{
  XScriptTestWorld World(TERVANE_SOURCE_DIR, pkEngine);
  TXQueryMachine* Machine = GetDMScript()->GetQueryMachine();
  auto States = std::make_unique<TXStateMachine>();
  auto* S = new TXScriptState;
  S->SetName("Bench");
  S->SetCodeText(BenchDialogState);
  States->AddState(S);
  S->Compile();
  const Integer List = Integer(Machine->CustomQueries()->Handle());
  States->ExecuteStateIndex(0);
  const String ByScript = BenchDump(*Machine->CustomQueries());
  BenchDialogCpp(List);
  if (Machine->CustomQueries()->GetCount() != BenchQueries || BenchDump(*Machine->CustomQueries()) != ByScript) {
    AState.SkipWithError("the script and C++ dialogs differ");
    return;
  }
  double Script = 0, Cpp = 0;
  for (auto _ : AState) {
    double Start = BenchNow();
    States->ExecuteStateIndex(0);
    Script += BenchNow() - Start;
    Start = BenchNow();
    BenchDialogCpp(List);
    Cpp += BenchNow() - Start;
  }
  const double Runs = double(AState.iterations());
  AState.counters["script_us"] = Script / Runs * 1e6;
  AState.counters["cpp_us"] = Cpp / Runs * 1e6;
  AState.counters["ratio"] = Script / Cpp;
  GetDMScript()->FreeQueryMachine();
}

} // namespace

BENCHMARK(BM_DialogOfFiftyQueriesWithFourResults)->Unit(benchmark::kMillisecond);
