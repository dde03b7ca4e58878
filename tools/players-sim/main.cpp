// players-sim - runs the players list headless: N players of one sample race, each with its sample
// objects in one progress section of the interval and its groups of those objects, advanced frame by
// frame on the game clock as the project's cadencer would.
//   players-sim [--clock FILE] [--players N] [--objects N] [--groups N] [--interval MS] [--frames F]
//               [--dt S] [--speed F] [--mode run|edit|replay] [--out TRACE.txt]
// Per frame it prints the clock's date and time, and per player its global ticks, the index range
// each section ran, the delayed states that fired, the groups that ticked and the dice. The players'
// machines come from the sample files data/players/global.aix and groups.aix of the current folder
// (built-in counting machines when they are missing). --out writes the same trace to a file.
// Exit status 0 on success; 1 with a message for a refused clock file, a count below 1, a
// non-finite or negative --dt or an unwritable trace; 2 for bad usage.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/players.h"
#include "game/scripting/register_units.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/random.h"
#include "tools/tool_world/sample_players.h"

namespace {

const char* const SimUsageText = "usage: players-sim [--clock FILE] [--players N] [--objects N] [--groups N] [--interval MS]\n"
                                 "                   [--frames F] [--dt S] [--speed F] [--mode run|edit|replay] [--out TRACE.txt]\n";

int SimUsage() { return UsageError(SimUsageText); }

class ESimRefused : public Exception { public: using Exception::Exception; };

struct TSimOptions
{
  String ClockFile, OutFile;
  Integer Players = 2, Objects = 1500, Groups = 2, Interval = 500, Frames = 12;
  Double Dt = 0.125;
  Single Speed = 200;
  bool SpeedGiven = false;
  TXProjectMode Mode = pmRun;
  bool LocalAuthority = true;
};

Integer SimCount(const char* AOption, const String& AValue)
{
  char* End = nullptr;
  const long V = std::strtol(AValue.c_str(), &End, 10);
  if (End == AValue.c_str() || *End || V < 1 || V > 1000000)
    throw EUsageError(Format("%s %s: a count of at least 1 is needed", AOption, AValue.c_str()));
  return Integer(V);
}

Double SimNumber(const char* AOption, const String& AValue)
{
  char* End = nullptr;
  const Double V = std::strtod(AValue.c_str(), &End);
  if (End == AValue.c_str() || *End)
    throw EUsageError(Format("%s %s: not a number", AOption, AValue.c_str()));
  return V;
}

// False for bad usage.
bool SimParse(int AArgc, char** AArgv, TSimOptions& AOptions)
{
  for (int I = 1; I < AArgc; ++I) {
    const String Option = AArgv[I];
    if (I + 1 >= AArgc)
      return false;
    const String Value = AArgv[++I];
    if (Option == "--clock")
      AOptions.ClockFile = Value;
    else if (Option == "--out")
      AOptions.OutFile = Value;
    else if (Option == "--players")
      AOptions.Players = SimCount("--players", Value);
    else if (Option == "--objects")
      AOptions.Objects = SimCount("--objects", Value);
    else if (Option == "--groups")
      AOptions.Groups = SimCount("--groups", Value);
    else if (Option == "--frames")
      AOptions.Frames = SimCount("--frames", Value);
    else if (Option == "--interval")
      AOptions.Interval = Integer(SimNumber("--interval", Value));
    else if (Option == "--dt") {
      AOptions.Dt = SimNumber("--dt", Value);
      if (!std::isfinite(AOptions.Dt) || AOptions.Dt < 0)
        throw EUsageError("--dt " + Value + ": a finite frame time of 0 or more seconds is needed");
    } else if (Option == "--speed") {
      AOptions.Speed = Single(SimNumber("--speed", Value));
      if (!std::isfinite(AOptions.Speed))
        throw EUsageError("--speed " + Value + ": a finite number is needed");
      AOptions.SpeedGiven = true;
    } else if (Option == "--mode") {
      if (Value == "run")
        AOptions.Mode = pmRun;
      else if (Value == "edit")
        AOptions.Mode = pmEdit;
      else if (Value == "replay")
        AOptions.Mode = pmRun, AOptions.LocalAuthority = false;
      else
        return false;
    } else
      return false;
  }
  return true;
}

// The sample machine of the data folder, or one of these states (the first counting its ticks in
// "Ticks", the second going back to the first).
void SimLoadMachine(TXStateMachine& AMachine, const String& AFileName, std::initializer_list<const char*> AStates,
                    String& ANote)
{
  AMachine.LoadFromFile(AFileName);
  if (AMachine.GetStateCount() > 0)
    return;
  for (const char* Name : AStates) {
    auto* S = new TXScriptState;
    S->SetName(Name);
    S->SetCodeText(AMachine.GetStateCount() == 0 ? String("SetIntValueByName('Ticks', GetIntValueByName('Ticks') + 1);")
                                                 : "SwitchTo('" + AMachine.GetStateName(0) + "');");
    AMachine.AddState(S);
  }
  AMachine.SetCurrentStateIndex(0);
  ANote = "(sample machines not found in data/players: built-in counting machines)";
}

String SimClockText(const TXDateTimeManager& AClock)
{
  char Text[64];
  std::snprintf(Text, sizeof(Text), "%04u-%02u-%02u %02u:%02u:%02u", AClock.Year(), AClock.Month(), AClock.Day(),
                AClock.Hour(), AClock.Minute(), AClock.Second());
  return Text;
}

class TSimTrace
{
public:
  explicit TSimTrace(const String& AFile)
  {
    if (AFile.empty())
      return;
    CheckOutputFolder(AFile);
    FFile.open(std::filesystem::path(AFile), std::ios::binary);
    if (!FFile)
      throw ESimRefused(AFile + ": cannot be written");
  }
  void Line(const String& AText)
  {
    std::fwrite(AText.data(), 1, AText.size(), stdout);
    std::fputc('\n', stdout);
    if (FFile.is_open())
      FFile << AText << '\n';
  }

private:
  std::ofstream FFile;
};

int SimMain(int AArgc, char** AArgv)
{
  TSimOptions O;
  if (!SimParse(AArgc, AArgv, O))
    return SimUsage();
  SetNativeProgramFolder(std::filesystem::current_path().string());
  SetDebugLogSink([](TDebugLogKind, const String&) {});
  SetScriptUnitsHook(&XRegisterScriptUnits);
  RandSeed = 50;

  TXDateTimeManager Clock;
  if (!O.ClockFile.empty()) {
    if (!FileStreamExists(O.ClockFile))
      throw ESimRefused(O.ClockFile + ": no such clock file");
    if (!Clock.LoadFromFile(O.ClockFile))
      throw ESimRefused(O.ClockFile + ": not a clock file (a property-tree document with a section)");
  }
  if (O.SpeedGiven)
    Clock.SetSpeedFactor(O.Speed);
  TSimTrace Trace(O.OutFile);

  // One race whose machines the players take, with one sample object type of the interval.
  String Note;
  TXStateMachine Global, Groups, Objects;
  SimLoadMachine(Global, ".\\data\\players\\global.aix", {"Watch"}, Note);
  SimLoadMachine(Groups, ".\\data\\players\\groups.aix", {"Patrol", "Regroup"}, Note);
  // The objects count their ticks; the delayed "Wake" returns to "Run".
  for (const auto& [Name, Code] : {std::pair<const char*, const char*>{"Run", ""}, {"Wake", "SwitchTo('Run');"}}) {
    auto* S = new TXScriptState;
    S->SetName(Name);
    S->SetCodeText(Code);
    Objects.AddState(S);
  }
  TXLODActorLibrary Actors;
  TXRaces Races(&Actors);
  TXRace* Race = Races.AddRace();
  Race->Name = "Sample";
  Race->SetGlobalStateMachine(&Global);
  Race->SetGroupsStateMachine(&Groups);
  Race->GlobalStateMachineEnabled = Race->GroupsStateMachineEnabled = true;
  XAddSampleType(Race, "Sentry", &Objects, O.Interval, "Run");

  TXSpacePartition Partition(nullptr);
  Partition.SetGrid(128, 128, 8, 8);
  TComponent Project(nullptr);
  TXSamplePlayersServices Services;
  Services.Mode = O.Mode;
  Services.LocalAuthority = O.LocalAuthority;
  TXPlayers Players;
  Players.Races = &Races;
  Players.SpacePartition = &Partition;
  Players.DateTimeManager = &Clock;
  Players.Services = &Services;
  Players.SetProject(&Project);

  Trace.Line(Format("players-sim: %d players of %d objects and %d groups, section of %d ms, %d frames of %s s, "
                    "speed %s, mode %s%s",
                    O.Players, O.Objects, O.Groups, O.Interval, O.Frames, FloatToStr(O.Dt).c_str(),
                    FloatToStr(Clock.SpeedFactor()).c_str(), ProjectModeToStr(O.Mode).c_str(),
                    O.LocalAuthority ? "" : " (a replay plays)"));
  if (!O.ClockFile.empty())
    Trace.Line("clock " + O.ClockFile + ": " + SimClockText(Clock));
  if (!Note.empty())
    Trace.Line(Note);
  for (Integer P = 0; P < O.Players; ++P) {
    TXPlayer* Player = Players.AddPlayer();
    for (Integer G = 0; G < O.Groups; ++G)
      Player->AddGroup();
    for (Integer I = 0; I < O.Objects; ++I) {
      TXGameObject* Unit = Player->CreateGameObject("Sample", "Sentry", {Single(I % 120 - 60), 0, Single(P * 4 - 60)});
      if (Unit)
        Player->GetGroup(I % O.Groups)->AddGameObject(Unit);
    }
  }

  Integer GlobalTotal = 0, GroupTotal = 0, FiredTotal = 0;
  Int64 Updates = 0;
  Double Time = 0;
  for (Integer F = 1; F <= O.Frames; ++F) {
    // Every player keeps one delayed state pending on its first object and on its first group.
    for (TXPlayer* P : Players.Peers()) {
      if (TXGameObject* First = P->GetGameObject(0); First && First->DelayExecuteTime <= 0)
        First->DelayExecuteState("Wake", 1.0f);
      if (TXGroup* G = P->GetGroup(0); G && G->DirectDelayExecuteTime <= 0)
        G->DelayExecuteState("Regroup", 1.5f);
    }
    struct TSeen { Integer Global; std::vector<Integer> Groups; bool ObjectPending, GroupPending; };
    std::vector<TSeen> Before;
    for (TXPlayer* P : Players.Peers()) {
      TSeen S{P->GlobalStateMachine()->GetIntValue("Ticks"), {}, P->GetGameObject(0) && P->GetGameObject(0)->DelayExecuteTime > 0,
              P->GetGroup(0) && P->GetGroup(0)->DirectDelayExecuteTime > 0};
      for (Integer G = 0; G < P->GroupCount(); ++G)
        S.Groups.push_back(P->GetGroup(G)->StateMachine()->GetIntValue("Ticks"));
      Before.push_back(S);
    }
    const TDateTime Was = Clock.CurrentDateTime();
    Clock.Advance(O.Dt);                         // the environment's step runs before the players'
    Time += O.Dt;
    Services.Time = Time;
    Players.Advance({O.Dt, Time});
    Trace.Line(Format("frame %d  %s  +%d s", F, SimClockText(Clock).c_str(),
                      Integer(Round((Clock.CurrentDateTime() - Was) * 86400.0))));
    for (size_t I = 0; I < Players.Peers().size(); ++I) {
      TXPlayer* P = Players.Peers()[I];
      const TSeen& S = Before[I];
      const Integer Global = P->GlobalStateMachine()->GetIntValue("Ticks") - S.Global;
      String Groups;
      for (Integer G = 0; G < P->GroupCount(); ++G)
        if (P->GetGroup(G)->StateMachine()->GetIntValue("Ticks") > S.Groups[size_t(G)]) {
          Groups += (Groups.empty() ? "" : ",") + P->GetGroup(G)->Name;
          ++GroupTotal;
        }
      String Fired;
      const auto Add = [&](const String& AWhat) {
        Fired += (Fired.empty() ? "" : ",") + AWhat;
        ++FiredTotal;
      };
      // Pending before the frame: a timer not above 0 now has fired.
      if (TXGameObject* First = P->GetGameObject(0); S.ObjectPending && First->DelayExecuteTime <= 0)
        Add(First->GetCustomName() + ".Wake");
      if (TXGroup* G = P->GetGroup(0); S.GroupPending && G->DirectDelayExecuteTime <= 0)
        Add(G->Name + ".Regroup");
      String Sections;
      for (Integer J = 0; J < P->Partition()->GetSectionCount(); ++J) {
        const TXProgressSection* Sec = P->Partition()->GetSection(J);
        const TXSectionSlice& L = Sec->LastSlice();
        if (L.From >= 0) {
          Sections += Format(" %d:%d..%d%s", Sec->Interval(), L.From, L.To, L.Refiled ? " (re-filed)" : "");
          Updates += L.From - L.To + 1;
        }
      }
      GlobalTotal += Global;
      P->CastCubes2d6();
      Trace.Line(Format("  %s  global %d  groups %s  delayed %s  sections%s  dice %d %d", P->Name.c_str(), Global,
                        Groups.empty() ? "-" : Groups.c_str(), Fired.empty() ? "-" : Fired.c_str(),
                        Sections.empty() ? " -" : Sections.c_str(), P->FirstCube, P->SecondCube));
    }
  }
  Trace.Line(Format("total: %d global ticks, %d group ticks, %d delayed states, ", GlobalTotal, GroupTotal,
                    FiredTotal) + std::to_string(Updates) + " object updates");
  // The objects first: their partition finds each one at once from its end.
  Partition.FreeChildren();
  XFreeDestroyedGameObjects();
  Players.ClearPlayers();
  Races.ClearRaces();
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(SimUsageText);
  try {
    return SimMain(argc, argv);
  } catch (const EUsageError& E) {
    return UsageError(SimUsageText, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "players-sim: %s\n", E.Message().c_str());
    return 1;
  }
}
