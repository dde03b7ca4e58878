// quest-tool - the quest and dialog machine of a set-up, headless.
//   quest-tool list SETUP.cfg [--custom FILE] [--quest FILE] [--locale TABLE.txt]
//   quest-tool run SETUP.cfg --seconds S [--mode run|edit] [--custom FILE] [--quest FILE]
// list prints the library, custom and quest queries with their IDs, their texts and their results;
// run loads the set-up, the custom and the quest files, shows the quest log's queries (their create
// handlers) and plays S seconds in frames of 0.1 s, logging every handler the machine runs with the
// event it runs for. File names are the current folder's (which stands for the program folder);
// the custom and quest files default to "custom.cfg" and "quest.cfg" beside the set-up, the locale
// tables to every "@key" text file "*.txt" there (its ID the file's base name).
// Exit status 0 on success; 1 with a message for a file that does not read; 2 for bad usage.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "game/environment/date_time_manager.h"
#include "game/gui/locale_table.h"
#include "game/objects/state_machine.h"
#include "game/players/players.h"
#include "game/players/query_machine.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/register_units.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "tools/tool_world/sample_players.h"

namespace {

const char* const QtUsageText =
    "usage: quest-tool list SETUP.cfg [--custom FILE] [--quest FILE] [--locale TABLE.txt]\n"
    "       quest-tool run SETUP.cfg --seconds S [--mode run|edit] [--custom FILE] [--quest FILE] [--locale TABLE.txt]\n";

class EQtUsage : public Exception { public: using Exception::Exception; };

struct TQtOptions
{
  String Command, SetUp, Custom, Quest;
  std::vector<String> Locales;
  Double Seconds = -1;
  TXProjectMode Mode = pmRun;
};

TQtOptions QtParse(int AArgc, char** AArgv)
{
  TQtOptions O;
  if (AArgc < 3)
    throw EQtUsage("a command and a set-up file are needed");
  O.Command = AArgv[1];
  O.SetUp = AArgv[2];
  if (O.Command != "list" && O.Command != "run")
    throw EQtUsage("unknown command " + O.Command);
  for (int I = 3; I < AArgc; ++I) {
    const String Option = AArgv[I];
    if (I + 1 >= AArgc)
      throw EQtUsage("unknown or incomplete option " + Option);
    const String Value = AArgv[++I];
    if (Option == "--custom")
      O.Custom = Value;
    else if (Option == "--quest")
      O.Quest = Value;
    else if (Option == "--locale")
      O.Locales.push_back(Value);
    else if (Option == "--seconds" && O.Command == "run") {
      char* End = nullptr;
      O.Seconds = std::strtod(Value.c_str(), &End);
      if (End == Value.c_str() || *End || !std::isfinite(O.Seconds) || O.Seconds < 0 || O.Seconds > 36000)
        throw EQtUsage("--seconds " + Value + ": 0 to 36000 seconds are needed");
    } else if (Option == "--mode" && O.Command == "run") {
      if (Value != "run" && Value != "edit")
        throw EQtUsage("--mode " + Value + ": run or edit is needed");
      O.Mode = Value == "run" ? pmRun : pmEdit;
    } else
      throw EQtUsage("unknown or incomplete option " + Option);
  }
  if (O.Command == "run" && O.Seconds < 0)
    throw EQtUsage("run needs --seconds");
  return O;
}

// The native file the command line names, which must exist.
std::filesystem::path QtExisting(const String& AName, const char* AWhat)
{
  const std::filesystem::path P = std::filesystem::absolute(AName).lexically_normal();
  if (!std::filesystem::is_regular_file(P))
    throw Exception(AName + ": no such " + AWhat);
  return P;
}

// The machine of a set-up with its locale tables, custom and quest files, over a players list that
// gives it the mode and the clock.
struct TQtMachine
{
  TXDateTimeManager Clock;
  TXSamplePlayersServices Services;
  TXPlayers Players;
  TXLocaleTableList Tables;
  std::unique_ptr<TXQueryMachine> Machine;

  explicit TQtMachine(const TQtOptions& O)
  {
    Players.DateTimeManager = &Clock;
    Players.Services = &Services;
    Services.Mode = O.Mode;
    Machine = std::make_unique<TXQueryMachine>(&Players, nullptr);
    Machine->SetLocaleTables(&Tables);
  }
  void Load(const TQtOptions& O)
  {
    const std::filesystem::path SetUp = QtExisting(O.SetUp, "set-up file");
    std::vector<std::filesystem::path> Texts;
    for (const String& L : O.Locales)
      Texts.push_back(QtExisting(L, "locale text"));
    if (O.Locales.empty())
      for (const auto& E : std::filesystem::directory_iterator(SetUp.parent_path()))
        if (E.is_regular_file() && E.path().extension() == ".txt")
          Texts.push_back(E.path());
    std::sort(Texts.begin(), Texts.end());
    for (const auto& T : Texts) {
      TXLocaleTable* Table = Tables.AddTable();
      Table->SetID(T.stem().string());
      // A table named on the command line must hold keys; one found beside the set-up may be any text.
      if (!Table->ImportText(NativeToEngineName(T.string()), false) || (!O.Locales.empty() && Table->GetCount() == 0))
        throw Exception(T.string() + ": not a locale text file (\"@key\" lines)");
    }
    Machine->LoadFromParserFile(NativeToEngineName(SetUp.string()));
    const auto Beside = [&](const String& AGiven, const char* ADefault) -> String {
      if (!AGiven.empty())
        return NativeToEngineName(QtExisting(AGiven, "file").string());
      const std::filesystem::path P = SetUp.parent_path() / ADefault;
      return std::filesystem::exists(P) ? NativeToEngineName(P.string()) : String();
    };
    if (const String Custom = Beside(O.Custom, "custom.cfg"); !Custom.empty())
      Machine->LoadCustomFromParserFile(Custom);
    if (const String Quest = Beside(O.Quest, "quest.cfg"); !Quest.empty())
      Machine->LoadQuestFromParserFile(Quest);
  }
};

void QtPrintList(const char* ATitle, const TXQueries& AList)
{
  std::printf("%s (%d)\n", ATitle, AList.GetCount());
  for (Integer I = 0; I < AList.GetCount(); ++I) {
    const TXQuery* Q = AList.GetQuery(I);
    std::printf("  %s  [%s]  %s\n", Q->ID.c_str(), Q->GetCaptionValue().c_str(), Q->GetKeyValue().c_str());
    for (Integer R = 0; R < Q->Results()->GetCount(); ++R) {
      const TXResult* Answer = Q->Results()->GetResult(R);
      std::printf("    %s  %s%s\n", Answer->ID.c_str(), Answer->GetKeyValue().c_str(),
                  Answer->NextQuery.empty() ? "" : ("  -> " + Answer->NextQuery).c_str());
    }
  }
}

String QtEventText(const TXQueryMachine& AMachine)
{
  const TXExecutedEvent* E = AMachine.CurrentEvent();
  if (!E)
    return "no event";
  return String(E->Query() ? "query " + E->Query()->ID : E->Result() ? "result " + E->Result()->ID : String("a freed object")) + " " + QueryEventKindNames[E->Kind];
}

// Logs every handler the machine runs; the gate lets each run.
TXQueryMachine* QtLogged = nullptr;
Double QtTime = 0;
bool QtLogGate(TXStateMachine* AMachine, Integer AIndex)
{
  if (QtLogged && AMachine == QtLogged->StateMachine())
    std::printf("%7.2f s  %s  (%s)\n", QtTime, AMachine->GetStateName(AIndex).c_str(), QtEventText(*QtLogged).c_str());
  return true;
}

int QtMain(const TQtOptions& O)
{
  SetNativeProgramFolder(std::filesystem::current_path().string());
  SetScriptUnitsHook(&XRegisterScriptUnits);
  SetStateRunGate(&QtLogGate);
  if (O.Command == "list") {
    SetStateRunGate(nullptr);
    TQtMachine M(O);
    M.Load(O);
    std::printf("set-up %s: machine %s, %d states, %d query files\n", O.SetUp.c_str(),
                M.Machine->StateMachine()->FileName().c_str(), M.Machine->StateMachine()->GetStateCount(),
                Integer(M.Machine->QueryFiles().size()));
    QtPrintList("library", *M.Machine->Library());
    QtPrintList("custom", *M.Machine->CustomQueries());
    QtPrintList("quest", *M.Machine->QuestQueries());
    return 0;
  }
  // The log starts before the loads, which run the set-up's initial and after-load handlers.
  struct TQtGateOwner
  {
    std::unique_ptr<TQtMachine> M;
    ~TQtGateOwner()
    {
      QtLogged = nullptr;
      SetStateRunGate(nullptr);
    }
  } Run{std::make_unique<TQtMachine>(O)};
  QtLogged = Run.M->Machine.get();
  Run.M->Load(O);
  TXQueryMachine& Machine = *Run.M->Machine;
  std::printf("%7.2f s  loaded: %d library, %d custom, %d quest queries; mode %s\n", QtTime, Machine.Library()->GetCount(),
              Machine.GetCustomQueryCount(), Machine.GetQuestQueryCount(), O.Mode == pmRun ? "run" : "edit");
  for (Integer I = 0; I < Machine.GetQuestQueryCount(); ++I)
    Machine.QuestQueries()->GetQuery(I)->DoCreateExecute();
  const Integer Frames = Integer(std::llround(O.Seconds * 10));
  for (Integer F = 1; F <= Frames; ++F) {
    QtTime = F * 0.1;
    Run.M->Clock.Advance(0.1);
    Machine.Advance({0.1, QtTime});
  }
  String Variables;
  for (Integer I = 0; I < Machine.StateMachine()->GetValueCount(); ++I)
    Variables += " " + Machine.StateMachine()->GetKeyNameInd(I) + "=" + Machine.StateMachine()->GetValueInd(I);
  std::printf("%7.2f s  done; variables:%s\n", QtTime, Variables.empty() ? " none" : Variables.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(QtUsageText);
  try {
    return QtMain(QtParse(argc, argv));
  } catch (const EQtUsage& E) {
    return UsageError(QtUsageText, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "quest-tool: %s\n", E.Message().c_str());
    return 1;
  }
}
