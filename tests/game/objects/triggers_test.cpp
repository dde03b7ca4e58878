/*
 * Checks when trigger events fire, how they survive saving and loading, and how command sets
 * merge, store themselves and accept targets. The trigger cases build a manager, give each trigger
 * a script state that bumps a variable or writes to the log, drive it with Advance, and read back
 * the variable, the log or the event's own count. A manager ticks only once it is enabled and its
 * run mode query answers true, so both come before the first frame that should count. The binary
 * cases reread each cut-off prefix of a written form and expect a read error that leaves the
 * earlier content in place.
 */
#include "game/objects/triggers.h"

#include "game/environment/date_time_manager.h"
#include "game/objects/cmds.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/state_machine.h"
#include "game/script_host/dm_script.h"
#include "objects_fixture.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

// Returns a raw pointer that the callers hand straight to AddState; nothing here deletes it.
TXScriptState* TrgState(const String& AName, const String& ACode)
{
  auto* S = new TXScriptState;
  S->SetName(AName);
  S->SetCodeText(ACode);
  return S;
}

// A trigger whose event runs "Fire", which counts its runs in the machine's variable "n".
TXTriggerEvent* TrgCountingEvent(TXTriggerManager& AManager, Byte AType, Double AStart, Double AEnd, Double APeriod)
{
  // Each call adds its own trigger with its own machine, so "n" counts the firings of this one
  // event, and the trigger's index follows the order of the calls.
  TXTrigger* T = AManager.AddTrigger();
  T->StateMachine()->AddState(TrgState("Fire", "SetIntValueByName('n', GetIntValueByName('n') + 1);"));
  TXTriggerEvent* E = T->TriggerEvents()->AddEvent();
  E->EventType = AType;
  E->StartTime = AStart;
  E->EndTime = AEnd;
  E->Period = APeriod;
  E->OnEventState = "Fire";
  E->Enabled = true;
  return E;
}

// The frame (1-based) of each firing over ACount frames of ADelta seconds.
std::vector<Integer> TrgFirings(TXTriggerManager& AManager, TXTrigger* ATrigger, Integer ACount, Double ADelta)
{
  std::vector<Integer> Frames;
  for (Integer F = 1; F <= ACount; ++F) {
    // Comparing "n" before and after the frame turns a count into frame numbers. A frame is listed
    // once even if its state ran more than once.
    const Integer Before = ATrigger->StateMachine()->GetIntValue("n");
    AManager.Advance({ADelta, ADelta * F});
    if (ATrigger->StateMachine()->GetIntValue("n") != Before)
      Frames.push_back(F);
  }
  return Frames;
}

// Enabled, inside a project in run mode.
void TrgRunning(TXTriggerManager& AManager)
{
  AManager.SetEnabled(true);
  AManager.SetRunModeQuery([] { return true; });
}

String TrgBytes(const TXTriggerManager& AManager)
{
  TStringStream Out;
  AManager.WriteToStream(&Out);
  return Out.DataString();
}

using TTriggersTest = TObjectsFixture;

} // namespace

// Each frame adds delta * 1000 / period to the event's accumulator. It fires when the sum rises
// above 1 and starts again from 0, so the excess is not carried over.
TEST_F(TTriggersTest, PeriodicEventsFireWhenTheAccumulatorPassesOne)
{
  struct TCase { Double Period; Double Delta; std::vector<Integer> Frames; };
  // With period 250 each frame adds 0.5: 0.5, 1.0, 1.5 fires on the third frame. Period 0 must
  // neither divide nor fire.
  const TCase Cases[] = {
    {400, 0.125, {4, 8}},        // 0.3125, 0.625, 0.9375, 1.25: the fourth frame, then from 0 again
    {250, 0.125, {3, 6}},        // two steps give exactly 1, which is not above 1
    {0, 0.125, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Period);
    TXTriggerManager M(nullptr);
    TrgRunning(M);
    TXDateTimeManager Clock;
    M.SetDateTimeManager(&Clock);
    TrgCountingEvent(M, tetPeriodic, 0, 0, C.Period);
    EXPECT_EQ(TrgFirings(M, M.GetTrigger(0), 8, C.Delta), C.Frames);
  }
  // Twice the game speed halves the period.
  TXTriggerManager M(nullptr);
  TrgRunning(M);
  TXDateTimeManager Fast;
  // The step of 0.3125 for period 400 becomes 0.625, and the second frame reaches 1.25.
  Fast.SetSpeedFactor(400);
  M.SetDateTimeManager(&Fast);
  TrgCountingEvent(M, tetPeriodic, 0, 0, 400);
  EXPECT_EQ(TrgFirings(M, M.GetTrigger(0), 4, 0.125), (std::vector<Integer>{2, 4}));
}

TEST_F(TTriggersTest, OneShotAndContinuousEventsKeepTheirWindows)
{
  TXTriggerManager M(nullptr);
  TrgRunning(M);
  TXTriggerEvent* Once = TrgCountingEvent(M, tetOneShot, 0, 0, 0);
  TXTriggerEvent* Always = TrgCountingEvent(M, tetContinuous, 0, 0, 0);
  // This window opens at 10 and closes before it opens, while the six frames end at 0.75, so its
  // trigger must stay at 0.
  TrgCountingEvent(M, tetContinuous, 10, 5, 0);
  TXTriggerEvent* Window = TrgCountingEvent(M, tetContinuous, 0.25, 0.5, 0);
  // Multiples of 0.125 are exact in binary, so the frames at 0.25 and 0.5 hit the window's ends
  // exactly and show that both ends belong to it.
  for (Integer F = 1; F <= 6; ++F)
    M.Advance({0.125, 0.125 * F});
  EXPECT_EQ(M.GetTrigger(0)->StateMachine()->GetIntValue("n"), 1);
  EXPECT_EQ(Once->FireCount, 1);
  EXPECT_EQ(Always->FireCount, 6);
  EXPECT_EQ(M.GetTrigger(2)->StateMachine()->GetIntValue("n"), 0);
  EXPECT_EQ(Window->FireCount, 3);             // 0.25, 0.375, 0.5

  // Loaded again, the one-shot event fires again.
  TStringStream Bytes(TrgBytes(M));
  M.ReadFromStream(&Bytes);
  M.Advance({0.125, 7});
  // The event is fetched again because Once points to the event from before the load. A count of 1
  // rather than 2 shows that the earlier firing was not carried over.
  EXPECT_EQ(M.GetTrigger(0)->TriggerEvents()->GetEvent(0)->FireCount, 1);
}

// The event is continuous and has no window, so it would fire on any frame that gets through. Each
// refused call is therefore visible in "n" or FireCount.
TEST_F(TTriggersTest, NothingTicksOutsideRunModeOrWhileDisabled)
{
  TXTriggerManager M(nullptr);
  TXTriggerEvent* E = TrgCountingEvent(M, tetContinuous, 0, 0, 0);
  M.Advance({0.1, 0.1});                      // disabled
  M.SetEnabled(true);
  M.Advance({0.1, 0.15});                     // in no project
  M.ExecuteAllEvents();
  EXPECT_EQ(M.GetTrigger(0)->StateMachine()->GetIntValue("n"), 0);
  bool Running = false;
  // The query captures Running by reference and is asked anew on later calls, so flipping the
  // variable switches the mode without setting the query again.
  M.SetRunModeQuery([&] { return Running; });
  M.Advance({0.1, 0.2});                      // the editor's mode
  M.ExecuteAllEvents();
  EXPECT_EQ(E->FireCount, 0);
  Running = true;
  M.ExecuteAllEvents();                       // runs without counting
  EXPECT_EQ(E->FireCount, 0);
  EXPECT_EQ(M.GetTrigger(0)->StateMachine()->GetIntValue("n"), 1);
  // An unknown state fires into nothing but counts.
  E->OnEventState = "none";
  M.Advance({0.1, 0.3});
  EXPECT_EQ(E->FireCount, 1);
  // The count rises although no state was found, and the machine is left without a current state.
  EXPECT_EQ(M.GetTrigger(0)->StateMachine()->CurrentState(), nullptr);
}

namespace {

// The script routines below are plain functions without a manager parameter, so they reach it
// through this pointer. It owns nothing and must be set before a state that calls them runs.
TXTriggerManager* TrgManager = nullptr;

void TrgDeleteTrigger(const String& AName)
{
  TrgManager->RemoveTrigger(TrgManager->FindTrigger(AName));
}

// The new trigger is ready to fire at once, so if it stays silent in the current pass, that is due
// to the walk and not to its settings.
void TrgAddTrigger(const String& AName)
{
  TXTrigger* T = TrgManager->AddTrigger();
  T->TriggerName = AName;
  T->StateMachine()->AddState(TrgState("Fire", "Log('added trigger ran');"));
  TXTriggerEvent* E = T->TriggerEvents()->AddEvent();
  E->EventType = tetContinuous;
  E->OnEventState = "Fire";
  E->Enabled = true;
}

// An unknown trigger name or an index past the end is ignored, so a script may call this after the
// event has gone.
void TrgDeleteEvent(const String& ATrigger, Integer AIndex)
{
  if (TXTrigger* T = TrgManager->FindTrigger(ATrigger))
    if (AIndex < T->TriggerEvents()->Count())
      T->TriggerEvents()->Delete(AIndex);
}

} // namespace

// One state removes another trigger, an event of its own list and finally its own trigger while
// the manager is still walking both lists. The script must still run to its last statement, and
// the walk must not touch what was removed.
TEST_F(TTriggersTest, StatesThatAddOrDeleteTriggersAndEventsDuringAPassAreSafe)
{
  RegisterRoutineOnce("procedure TestDeleteTrigger(const Name: String)", &TrgDeleteTrigger);
  RegisterRoutineOnce("procedure TestAddTrigger(const Name: String)", &TrgAddTrigger);
  RegisterRoutineOnce("procedure TestDeleteEvent(const Trigger: String; Index: Integer)", &TrgDeleteEvent);
  TXTriggerManager M(nullptr);
  TrgManager = &M;
  TrgRunning(M);
  // Walked from the last trigger to the first: "Killer" runs first and deletes "Victim" and itself.
  TXTrigger* Victim = M.AddTrigger();
  Victim->TriggerName = "Victim";
  Victim->StateMachine()->AddState(TrgState("Fire", "Log('victim ran');"));
  TXTrigger* Killer = M.AddTrigger();
  Killer->TriggerName = "Killer";
  Killer->StateMachine()->AddState(TrgState(
    "Fire", "TestDeleteTrigger('Victim'); TestAddTrigger('Late'); TestDeleteEvent('Killer', 0); "
            "TestDeleteTrigger('Killer'); Log('killer still running');"));
  Killer->StateMachine()->AddState(TrgState("Second", "Log('second event ran');"));
  for (TXTrigger* T : {Victim, Killer}) {
    TXTriggerEvent* E = T->TriggerEvents()->AddEvent();
    E->EventType = tetContinuous;
    E->OnEventState = "Fire";
    E->Enabled = true;
  }
  // "Second" stands before "Fire" in Killer's list, so the walk meets it after Fire has deleted it.
  TXTriggerEvent* First = Killer->TriggerEvents()->AddEvent();
  // Copying the Fire event leaves the state name as the difference between the two. Moved to index
  // 0, this event is the one that TestDeleteEvent('Killer', 0) removes.
  First->Assign(Killer->TriggerEvents()->GetEvent(0));
  First->OnEventState = "Second";
  Killer->TriggerEvents()->Items(1)->SetIndex(0);

  M.Advance({0.1, 0.1});
  EXPECT_EQ(LogCount("killer still running"), 1);
  EXPECT_EQ(LogCount("victim ran"), 0);
  EXPECT_EQ(LogCount("added trigger ran"), 0);
  EXPECT_EQ(LogCount("second event ran"), 0);
  // Two triggers stood at the start, two were removed and one was added. The added one first runs
  // in the next pass.
  EXPECT_EQ(M.GetTriggerCount(), 1);
  EXPECT_EQ(M.GetTrigger(0)->TriggerName, "Late");
  M.Advance({0.1, 0.2});
  EXPECT_EQ(LogCount("added trigger ran"), 1);
  // M is local to this test, so the pointer must not outlive it.
  TrgManager = nullptr;
}

TEST_F(TTriggersTest, BinaryAndTextFormsRoundTripAndDamagedBinariesFail)
{
  TXTriggerManager M(nullptr);
  // 0.1 and 333.3 have no exact single form, so a binary form that narrowed them would fail the
  // exact checks below.
  TXTriggerEvent* E = TrgCountingEvent(M, tetPeriodic, 0.1, 12.5, 333.3);
  E->SetName("Tick");
  M.GetTrigger(0)->TriggerName = "Clock";
  M.GetTrigger(0)->TriggerDescription = "ticks";
  M.GetTrigger(0)->FreeEventOnEnd = true;
  TrgCountingEvent(M, tetOneShot, 2, 0, 0)->Enabled = false;
  M.SetEnabled(true);
  const String Bytes = TrgBytes(M);

  TXTriggerManager Back(nullptr);
  TStringStream In(Bytes);
  Back.ReadFromStream(&In);
  EXPECT_EQ(TrgBytes(Back), Bytes);
  // The owner is a pointer and has to be set up by the load: it must be the new trigger, not the
  // one that was written.
  EXPECT_EQ(Back.GetTrigger(0)->StateMachine()->Owner(), Back.GetTrigger(0));
  EXPECT_DOUBLE_EQ(Back.GetTrigger(0)->TriggerEvents()->GetEvent(0)->Period, 333.3);

  // The text form keeps times as singles, and reads no trigger from the manager's own "Enabled".
  TQVRParserEx Document;
  M.SaveToParserStruct(Document.AddSection());
  TXTriggerManager Text(nullptr);
  Text.LoadFromParserStruct(Document.Section(0));
  ASSERT_EQ(Text.GetTriggerCount(), 2);
  EXPECT_TRUE(Text.Enabled());
  const TXTriggerEvent* T = Text.GetTrigger(0)->TriggerEvents()->GetEvent(0);
  EXPECT_EQ(T->Name(), "Tick");
  // The expected value goes through Single as well, which allows an exact comparison instead of a
  // tolerance.
  EXPECT_EQ(T->Period, Double(Single(333.3)));
  EXPECT_EQ(T->EventType, tetPeriodic);
  EXPECT_EQ(Text.GetTrigger(0)->StateMachine()->GetStateCount(), 1);
  EXPECT_EQ(Text.GetTrigger(0)->TriggerDescription, "ticks");

  for (size_t Cut = 0; Cut < Bytes.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    TStringStream Short(Bytes.substr(0, Cut));
    EXPECT_THROW(Back.ReadFromStream(&Short), EReadError);
    // Back still holds its two triggers from the full read, so a failed load must not clear or
    // half fill the manager.
    EXPECT_EQ(Back.GetTriggerCount(), 2);
  }
  // The explicit lengths are needed because the text holds zero bytes. The form is 44 bytes long
  // and must fail as a read error, not as a failed allocation.
  TStringStream Huge(String("\xFF\xFF\xFF\x0F", 4) + String(40, '\0'));
  EXPECT_THROW(Back.ReadFromStream(&Huge), EReadError);
}

TEST_F(TTriggersTest, EventsRenameOnlyToAFreeNameAndShowTheirWindow)
{
  TXTriggerEvents Events;
  TXTriggerEvent* A = Events.AddEvent();
  TXTriggerEvent* B = Events.AddEvent();
  EXPECT_EQ(A->Name(), "Event0");
  EXPECT_EQ(B->Name(), "Event1");
  // Neither a taken name nor an empty one raises an error; the event silently keeps the name it
  // had.
  B->SetName("Event0");
  B->SetName("");
  EXPECT_EQ(B->Name(), "Event1");
  B->SetName("event0");                        // the rule compares case-sensitively
  EXPECT_EQ(B->Name(), "event0");
  // Lookup ignores case while renaming does not, so "Event0" and "event0" can stand side by side
  // and the first in the list is found.
  EXPECT_EQ(Events.FindByName("EVENT0"), A);
  A->StartTime = 1.5;
  EXPECT_EQ(A->DisplayName(), "Event0 (OneShot ST=1.5)");
  A->EventType = tetPeriodic;
  A->EndTime = 3;
  A->Period = 250;
  EXPECT_EQ(A->DisplayName(), "Event0 (Periodic ST=1.5 ET=3 P=250)");
  A->EventMode = 1;
  // An event in mode 1 shows no text at all, whatever its type and times.
  EXPECT_EQ(A->DisplayName(), "");

  // Two events named alike in a file: the second keeps its default name.
  TQVRParserStruct Root;
  // ForceKey("*") makes a new entry at each call, so the two calls below give two events in one
  // list.
  TQVRParserStruct* Trigger = Root.ForceKey("TriggerManager")->ForceKey("*");
  Trigger->ForceKey("TriggerEvents")->ForceKey("*")->SetValue("Name", "Same");
  Trigger->FindKey("TriggerEvents")->ForceKey("*")->SetValue("Name", "Same");
  TXTriggerManager M(nullptr);
  M.LoadFromParserStruct(&Root);
  EXPECT_EQ(M.GetTrigger(0)->TriggerEvents()->GetEvent(1)->Name(), "Event1");
  // Keys absent from the text leave the trigger unnamed and disabled.
  EXPECT_EQ(M.GetTrigger(0)->TriggerName, "");
  EXPECT_FALSE(M.GetTrigger(0)->Enabled);
}

// Names are matched without regard to case. A has Move and Stop, B has STOP, Attack and Guard: two
// of B's three are new, which gives 4.
TEST(TXCmds, SetsMergeByNameAndKeepTheirDefault)
{
  TXCmds A, B;
  A.AddCmd()->Name = "Move";
  A.AddCmd()->Name = "Stop";
  A.SetDefaultCmdIndex(1);
  B.AddCmd()->Name = "STOP";                   // same name in other case: nothing added for it
  B.AddCmd()->Name = "Attack";
  B.AddCmd()->Name = "Guard";
  B.SetDefaultCmdIndex(0);
  A.MergeFrom(&B);
  ASSERT_EQ(A.Count(), 4);
  EXPECT_EQ(A.GetCmd(2)->Name, "Attack");
  EXPECT_EQ(A.DefaultCmdIndex(), 1);           // B's default is already here by name
  B.SetDefaultCmdIndex(2);
  TXCmds C;
  C.MergeFrom(&B);
  // C was empty and had no default, so it takes over B's default by name.
  EXPECT_EQ(C.DefaultCmd()->Name, "Guard");
  C.MergeFrom(nullptr);
  // An index of -1 or one equal to the count is ignored and the default stays at 2.
  C.SetDefaultCmdIndex(-1);
  C.SetDefaultCmdIndex(C.Count());
  EXPECT_EQ(C.DefaultCmdIndex(), 2);
  EXPECT_EQ(C.FindCmd("attack"), C.GetCmd(1));
  EXPECT_EQ(C.IndexOfName("none"), -1);
  EXPECT_EQ(C.GetCmd(9), nullptr);
}

TEST(TXCmds, AcceptsATargetUnlessItMustBePlayableAndIsNot)
{
  TXCmds Set;
  TXCmd* C = Set.AddCmd();
  TXProperties Target;
  EXPECT_TRUE(C->AcceptsTarget(&Target));
  C->NeedTargetPlayableUnit = true;
  EXPECT_FALSE(C->AcceptsTarget(&Target));
  // No target at all is accepted even when a playable one is required, so a caller that insists on
  // a target must check for null itself.
  EXPECT_TRUE(C->AcceptsTarget(nullptr));
  Target.MainProperty()->PlayableObject = true;
  EXPECT_TRUE(C->AcceptsTarget(&Target));
}

TEST(TXCmds, BinaryFormRoundTripsAndRefusesDamage)
{
  TXCmds Set;
  TXCmd* C = Set.AddCmd();
  TStringStream Empty;
  // The written set holds one untouched command, so its empty name takes just 4 bytes of length
  // and the offsets below are fixed.
  Set.WriteToStream(&Empty);
  // Default index, count, name, ID, button, 11 flags, three zero line counts, ...
  EXPECT_EQ(Empty.DataString().substr(8 + 4 + 4 + 4 + 11, 12), String(12, '\0'));
  C->Name = "Build";
  C->ID = 7;
  C->NeedTargetTerrain = true;
  C->NeedTargetClassificationUnits.Add("Worker");
  C->NeedChildrenBaseNameUnits.Add("Hammer");
  C->Hint = "Builds\r\nthings";
  C->StateName = "DoBuild";
  C->StateRun = true;
  Set.AddCmd()->Name = "Cancel";
  TStringStream Out;
  Set.WriteToStream(&Out);
  String Bytes = Out.DataString();
  // This changes the low byte of the stored index. SetDefaultCmdIndex would ignore 9 in a set of
  // two, but reading keeps it and DefaultCmd then gives null.
  Bytes[0] = 9;                                // a default index outside the set reads back as is
  TXCmds Back;
  TStringStream In(Bytes);
  Back.ReadFromStream(&In);
  EXPECT_EQ(Back.DefaultCmdIndex(), 9);
  EXPECT_EQ(Back.DefaultCmd(), nullptr);
  ASSERT_EQ(Back.Count(), 2);
  // A string list's text ends each line with a line break, while Hint is a plain string and comes
  // back without one added.
  EXPECT_EQ(Back.GetCmd(0)->NeedTargetClassificationUnits.Text(), "Worker\r\n");
  EXPECT_EQ(Back.GetCmd(0)->Hint, "Builds\r\nthings");
  EXPECT_TRUE(Back.GetCmd(0)->NeedTargetTerrain);
  TStringStream Again;
  Back.WriteToStream(&Again);
  EXPECT_EQ(Again.DataString(), Bytes);
  for (size_t Cut = 0; Cut < Bytes.size(); ++Cut) {
    TStringStream Short(Bytes.substr(0, Cut));
    EXPECT_THROW(Back.ReadFromStream(&Short), EReadError) << Cut;
    // Back keeps the two commands of the good read after each failed one.
    EXPECT_EQ(Back.Count(), 2);
  }
}
