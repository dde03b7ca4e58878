// main.cpp - anim-tool: animation cycles played by a game object's animation controller.
//   anim-tool cycles FILE --entry NAME [--mode loop|once] [--ends N] [--seed K]
// Loads the cycles list FILE, gives a sample object an actor with every animation the list names
// (four frames each) and states for every state it names, switches to the entry and ends N animation
// cycles (default 8), printing after each the cycles, item, animation and repeat count playing, and
// the states that ran. --seed sets the global random generator first (default 0). Exit status 0 on
// success, 1 with a message for a file that does not read, an unknown entry or a malformed option,
// 2 for bad usage.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/actor_property.h"
#include "game/objects/animation_controller.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/space_partition.h"
#include "game/players/player.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/register_units.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "rtl/exceptions.h"
#include "tools/model-gen/lod_actor_sample.h"

namespace {

// Has no handler of its own in main, so it falls to the general Exception handler, which prints
// the message without the usage text.
class EAnimRefused : public Exception { public: using Exception::Exception; };
// Derives from Exception, so main must catch it first; otherwise a bad option value would be
// reported without the usage text.
class EAnimUsage : public Exception { public: using Exception::Exception; };

// Shared between the script routine, which receives only its text, and the Report lambda, which
// prints the collected events and clears them.
std::vector<String>& AnimEvents()
{
  static std::vector<String> Events;
  return Events;
}

// Runs when a state's script calls it. The parameter must stay in step with the declaration string
// that main registers.
void AnimToolEvent(const String& AText) { AnimEvents().push_back(AText); }

const char* const AnimToolUsage = "usage: anim-tool cycles FILE --entry NAME [--mode loop|once] [--ends N] [--seed K]\n";

int AnimUsage(const char* AError) { return UsageError(AnimToolUsage, AError); }

// Reads a decimal number and accepts both limits. The whole text must be used up, so "8x" fails
// because P stops before End, and a value too large for Integer fails through Error.
Integer AnimCount(const char* AOption, const char* AText, Integer AMin, Integer AMax)
{
  Integer V = 0;
  const char* End = AText + std::strlen(AText);
  const auto [P, Error] = std::from_chars(AText, End, V);
  if (Error != std::errc() || P != End || V < AMin || V > AMax)
    throw EAnimUsage(Format("%s %s: a whole number from %d to %d is needed", AOption, AText, AMin, AMax));
  return V;
}

// Every name the list's entries and transitions give their animation items and state items.
void AnimNames(const TXAnimationCyclesList& AList, std::set<String>& AAnimations, std::set<String>& AStates)
{
  // Walks every ordered pair of entries: R == C picks the entry itself, other pairs the transition
  // from R to C. Three entries give nine lookups, three entries and six possible transitions; a
  // null result is skipped.
  for (Integer R = 0; R < AList.GetCount(); ++R)
    for (Integer C = 0; C < AList.GetCount(); ++C)
      if (const TXAnimationCycles* E = R == C ? AList.GetCycles(R) : AList.GetTransitionCycles(R, C)) {
        if (E->Action() == actExecuteState)
          AStates.insert(E->ExecuteStateName);
        // Where CyclesList() is set, animation names are not collected, but the names of state
        // items still are.
        for (Integer I = 0; I < E->GetCycleCount(); ++I) {
          const TXAnimationCycleItem* Item = E->GetCycle(I);
          if (Item->Action() == actAnimation && !E->CyclesList())
            AAnimations.insert(Item->AnimationName());
          else if (Item->Action() == actExecuteState)
            AStates.insert(Item->ExecuteStateName);
        }
      }
}

// Builds a one-object world around the list and then drives its controller by hand. The locals are
// wired together by address; list, actors, machine, races, partition and clock are declared before
// the player, so they outlive it.
int AnimCycles(const String& AFile, const String& AEntry, TXAnimationCyclesMode AMode, Integer AEnds, Integer ASeed)
{
  std::ifstream In{std::filesystem::path(AFile), std::ios::binary};
  if (!In)
    throw EAnimRefused(AFile + ": no such file");
  const String Text((std::istreambuf_iterator<char>(In)), {});
  TQVRParserEx Document;
  // Text that parses but holds no section is refused too, since the list is read from section 0.
  if (!Document.LoadFromText(Text) || Document.Count() < 1)
    throw EAnimRefused(Format("%s: not a cycles list (line %d does not parse)", AFile.c_str(), Document.ErrorLine() + 1));
  TXAnimationCyclesList List;
  List.LoadFromParser(Document.Section(0));
  // Checked before the world is built, so a misspelt entry ends with a message instead of a run
  // that plays nothing.
  if (!List.FindCycles(AEntry))
    throw EAnimRefused(AFile + ": no entry " + AEntry);

  // These two names are given to the controller below, so their states must exist even when the
  // list never mentions them. The set also drops duplicates.
  std::set<String> Animations, States{"CyclesStart", "CyclesEnd"};
  AnimNames(List, Animations, States);
  std::vector<TSampleCycle> Cycles;
  Integer Frame = 0;
  // Frame ranges include both ends: the first animation gets 0 to 3, the second 4 to 7. The order
  // of Cycles matters, because Report uses the actor's animation index to look up a name in it.
  for (const String& A : Animations) {
    Cycles.emplace_back(A.c_str(), Frame, Frame + 3);
    Frame += 4;
  }
  TXLODActorLibrary Actors;
  auto* Lib = Actors.AddItem();
  Lib->SetLibActorName("AnimModel");
  // A list that names no animation leaves Frame at 0; the actor is then still made with one frame.
  Lib->SetLODActor(SampleLODActor("AnimModel", {"Body"}, Cycles, {0.5f, 0.5f, 0.5f}, std::max<Integer>(Frame, 1)));
  TXStateMachine Machine;
  for (const String& S : States) {
    auto* State = new TXScriptState;
    State->SetName(S);
    // The state OnIdle, for example, gets the code AnimToolEvent('state OnIdle'); so running it
    // leaves one line for the next report.
    State->SetCodeText("AnimToolEvent('state " + S + "');");
    Machine.AddState(State);
  }
  TXRaces Races(&Actors);
  TXRace* Race = Races.AddRace();
  Race->Name = "Sample";
  // The names set here must agree with their counterparts: "Sample" and "Dancer" with the
  // CreateGameObject call, "AnimModel" and "Body" with the library actor made above.
  TXProperties* P = Race->ObjectCollection()->AddItem()->Properties();
  P->MainProperty()->Enabled = true;
  P->MainProperty()->BaseName = "Dancer";
  P->MainProperty()->RaceName = "Sample";
  P->ActorProperty()->Enabled = true;
  P->ActorProperty()->LODActorName = "AnimModel";
  P->ActorProperty()->DefaultMeshName = "Body";
  TXStateMachineProperty* SM = P->StateMachineProperty();
  SM->Enabled = true;
  SM->Active = true;
  SM->StateMachineInterval = 100;
  SM->StateMachineProgressOption = smpoAlways;
  SM->SetStateMachine(&Machine);
  TXSpacePartition Partition(nullptr);
  Partition.SetGrid(64, 64, 8, 8);
  TXDateTimeManager Clock;
  TXPlayer Player;
  std::vector<TXPlayer*> Peers{&Player};
  Player.SetRaces(&Races);
  Player.SetSpacePartition(&Partition);
  Player.SetDateTimeManager(&Clock);
  Player.SetPeers(&Peers);
  TXGameObject* Object = Player.CreateGameObject("Sample", "Dancer", {0, 0, 0});
  if (!Object)
    throw EAnimRefused("the sample object could not be made");

  // Seeded after the object is made, so random draws during its creation cannot alter the run that
  // a given seed produces.
  SetGlobalRandomSeed(ASeed);
  TXAnimationController* C = Object->AnimationController();
  C->SetCyclesList(&List);
  C->SetEnabled(true);
  C->SetCyclesMode(AMode);
  // Set before the first switch, so the controller already knows both state names when play
  // starts.
  C->OnStateStartCyclesReached = "CyclesStart";
  C->OnStateEndCyclesReached = "CyclesEnd";
  std::printf("anim-tool: %s: %d entries; %s in %s, seed %d\n", AFile.c_str(), List.GetCount(), AEntry.c_str(),
              AnimationCyclesModeToStr(AMode).c_str(), ASeed);
  // Prints one line for the present state of the controller, followed by the events gathered since
  // the last report. An animation index outside Cycles, such as a negative one, is shown as
  // "nothing".
  const auto Report = [&](const String& AWhen) {
    const TXAnimationCycles* Active = C->GetActiveCycles();
    const Integer Animation = Object->LODProxyActor()->AnimationIndex();
    String Line = AWhen + ": ";
    if (Active)
      Line += Format("%s%s item %d repeat %d", C->GetFBCycleName().empty() ? "" : "transition ", Active->DisplayName().c_str(),
                     C->GetActiveItemIndex(), C->GetActiveRepeatCount());
    else
      Line += "no cycles";
    Line += Format(", playing %s, mode %s", Animation >= 0 && Animation < Integer(Cycles.size()) ? std::get<0>(Cycles[size_t(Animation)]) : "nothing",
                   AnimationCyclesModeToStr(C->CyclesMode()).c_str());
    for (const String& E : AnimEvents())
      Line += "; " + E;
    AnimEvents().clear();
    std::printf("%s\n", Line.c_str());
  };
  C->SwitchToAnimationCycles(AEntry, acsaDefault, acsaDefault);
  Report("start");
  // Cycle ends are signalled directly, with no game time passing between them, so N calls give N
  // reports. With 0 only the start line appears.
  for (Integer E = 1; E <= AEnds; ++E) {
    C->CycleEnded();
    Report(Format("end %d", E));
  }
  // Done while the races, actor library, state machine and cycles list are still alive, before the
  // locals are destroyed.
  Partition.FreeChildren();
  XFreeDestroyedGameObjects();
  return 0;
}

int AnimMain(int argc, char** argv)
{
  if (argc < 3 || std::strcmp(argv[1], "cycles") != 0)
    return AnimUsage("anim-tool cycles FILE is needed");
  String Entry;
  TXAnimationCyclesMode Mode = acmLoop;
  Integer Ends = 8, Seed = 0;
  // Options come in name and value pairs after FILE; a repeated option overrides the earlier one.
  for (int I = 3; I < argc; I += 2) {
    if (I + 1 >= argc)
      return AnimUsage("an option needs a value");
    const String Option = argv[I], Value = argv[I + 1];
    if (Option == "--entry")
      Entry = Value;
    else if (Option == "--mode") {
      if (Value == "loop")
        Mode = acmLoop;
      else if (Value == "once")
        Mode = acmPlayOnce;
      else
        throw EAnimUsage("--mode " + Value + ": loop or once is needed");
    } else if (Option == "--ends")
      Ends = AnimCount("--ends", argv[I + 1], 0, 100000);
    else if (Option == "--seed")
      Seed = AnimCount("--seed", argv[I + 1], 0, 0x7FFFFFFF);
    else
      return AnimUsage(("unknown option " + Option).c_str());
  }
  if (Entry.empty())
    return AnimUsage("--entry NAME is needed");
  return AnimCycles(argv[2], Entry, Mode, Ends, Seed);
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(AnimToolUsage);
  SetNativeProgramFolder(std::filesystem::current_path().string());
  SetDebugLogSink([](TDebugLogKind, const String&) {});
  SetScriptUnitsHook(&XRegisterScriptUnits);
  // Must be registered before AnimMain runs, because the state scripts made in AnimCycles call
  // this routine by name.
  GetDMScript()->RegisterRoutine("procedure AnimToolEvent(const msg: String)", &AnimToolEvent);
  try {
    return AnimMain(argc, argv);
  } catch (const EAnimUsage& E) {
    return AnimUsage(E.Message().c_str());
  } catch (const Exception& E) {
    std::fprintf(stderr, "anim-tool: %s\n", E.Message().c_str());
    return 1;
  }
}
