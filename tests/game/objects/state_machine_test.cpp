/*
 * Runs small scripts inside state machines and checks what they leave behind: variables, log
 * lines, stream bytes and a text dump of the machine. States are built with SmState and given to a
 * machine, which runs them by name through the script host reached with GetDMScript(). Routines
 * registered in SetUp let a script change the very machine that is executing it. The running
 * machine and the run depth are state of the host rather than of one machine, so several tests
 * check that both return to zero. Later tests cover the binary, struct and file forms and the
 * library that keeps loaded machines by file name.
 */
#include "game/objects/state_machine.h"

#include "game/objects/state_machine_library.h"
#include "game/objects/state_machine_stack.h"
#include "game/script_host/dm_script.h"
#include "objects_fixture.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"
#include "script/program.h"

namespace {

// The state comes back as a raw pointer. The tests hand it to AddState and never delete it
// themselves.
TXScriptState* SmState(const String& AName, const String& ACode)
{
  auto* S = new TXScriptState;
  S->SetName(AName);
  S->SetCodeText(ACode);
  return S;
}

String SmBytes(const TXStateMachine& AMachine)
{
  TStringStream Out;
  AMachine.WriteToStream(&Out);
  return Out.DataString();
}

// name:owned|shared per state, then the current state and the variables.
String SmDump(const TXStateMachine& AMachine)
{
  String S;
  for (Integer I = 0; I < AMachine.GetStateCount(); ++I) {
    const TXBaseState* State = AMachine.GetState(I);
    S += State->Name() + (AMachine.OwnsState(State) ? ":own " : ":shared ");
    // Code is printed only for script states; a state of another type shows just its name and
    // ownership.
    if (const auto* Script = dynamic_cast<const TXScriptState*>(State))
      S += "[" + Script->CodeText() + "] ";
  }
  S += "current=" + AMachine.GetCurrentStateName() + " vars=";
  for (Integer I = 0; I < AMachine.GetValueCount(); ++I)
    S += AMachine.Variables().GetLine(I) + ";";
  return S;
}

// Lives as long as the process, so the test that reads it sets it to 0 before its run.
Integer SmRecompiles = 0;

// Host routines of these tests only: each acts on the running machine from inside its state.
void SmUncompileRunning()
{
  // RunningStateMachine() gives null when no machine runs, and then the routine does nothing.
  if (TXStateMachine* M = GetDMScript()->RunningStateMachine())
    M->UncompileStates();
}

// Gives the executing state a new program while its old one is still on the call stack. Changing
// the debugger flag drops the compiled program, and toggling it, rather than setting it, makes
// sure that it really changes.
void SmDebugRunning()
{
  TXStateMachine* M = GetDMScript()->RunningStateMachine();
  // A missing machine, a machine without a current state and a current state that holds no script
  // all end as null here, so none of them is counted.
  if (auto* S = M ? dynamic_cast<TXScriptState*>(M->CurrentState()) : nullptr) {
    S->SetDebuggerEnabled(!S->DebuggerEnabled());
    S->Compile();
    ++SmRecompiles;
  }
}

void SmAssignRunning(Integer AFrom)
{
  // Scripts know a machine only by its integer handle, so the source arrives as a number and is
  // turned back into a pointer; Assign runs only if both machines exist.
  TXStateMachine* M = GetDMScript()->RunningStateMachine();
  if (TXStateMachine* Source = GetDMScript()->CastStateMachine(AFrom); M && Source)
    M->Assign(Source);
}

class TStateMachineTest : public TObjectsFixture
{
protected:
  void SetUp() override
  {
    // SetUp runs again before each test of the suite, so the registrations below must accept
    // routines that are already there.
    TObjectsFixture::SetUp();
    RegisterRoutineOnce("procedure TestUncompileRunning()", &SmUncompileRunning);
    RegisterRoutineOnce("procedure TestRecompileCurrent()", &SmDebugRunning);
    RegisterRoutineOnce("procedure TestAssignRunning(From: Integer)", &SmAssignRunning);
  }
};

} // namespace

TEST_F(TStateMachineTest, RunsStatesByNameInAnyCaseAsTheRunningMachineWithoutMovingTheCurrentState)
{
  TXStateMachine M;
  // Run from Idle, this writes "Idle/<handle>" and not "Init/<handle>": ExecuteState runs a
  // state's code without making it the current one.
  M.AddState(SmState("Init", "SetValueByName('seen', CurrentState() + '/' + IntToStr(GetCurrentStateMachineHandle()));"));
  M.AddState(SmState("Idle", "SetIntValueByName('n', GetIntValueByName('n') + 1); ExecuteState('Init');"));
  M.SwitchTo("IDLE");
  // The result is the index of the state that ran, here 1 for Idle; an unknown name gives -1.
  EXPECT_EQ(M.ExecuteState("idle"), 1);
  EXPECT_EQ(M.LastFoundIndex(), 0);               // the nested run looked up Init
  EXPECT_EQ(M.IndexOfState("IDLE"), 1);
  EXPECT_EQ(M.LastFoundIndex(), 1);
  EXPECT_EQ(M.ExecuteState("Idle"), 1);           // found through the last lookup
  // Idle ran twice from the test, and each run added one. An unset variable counts as 0, so the
  // first run needs no setup.
  EXPECT_EQ(M.GetIntValue("n"), 2);
  EXPECT_EQ(M.GetValue("seen"), "Idle/" + std::to_string(M.Handle()));
  EXPECT_EQ(M.GetCurrentStateName(), "Idle");
  EXPECT_EQ(M.ExecuteState("missing"), -1);
  EXPECT_EQ(GetDMScript()->RunningStateMachineHandle(), 0u);
  EXPECT_EQ(GetDMScript()->RunDepth(), 0);

  // Two states of one name: the first in list order.
  M.AddState(SmState("init", "SetValueByName('second', '1');"));
  // The search stops at Init, index 0, and never reaches init at index 2, so the variable stays
  // unset and reads as empty text.
  M.ExecuteState("INIT");
  EXPECT_EQ(M.GetValue("second"), "");
}

TEST_F(TStateMachineTest, AGateThatRefusesKeepsEveryStateFromRunningButTheDirectOne)
{
  TXStateMachine M;
  M.AddState(SmState("S", "SetIntValueByName('n', GetIntValueByName('n') + 1);"));
  // Reset leaves the machine on its first state. Without a current state the direct call below
  // would have nothing to run.
  M.Reset();
  // The gate refuses every machine and index. Of the three calls only the direct one gets past it,
  // which is why n ends at 1 and not 3.
  SetStateRunGate([](TXStateMachine*, Integer) { return false; });
  M.ExecuteState("S");
  M.ExecuteCurrentState();
  M.ExecuteCurrentStateDirect();
  // The gate is not tied to this machine, so leaving it set would stop the states of later tests
  // too.
  SetStateRunGate(nullptr);
  EXPECT_EQ(M.GetIntValue("n"), 1);
}

TEST_F(TStateMachineTest, ASharedStateCompilesOnceForEveryMachineThatShares)
{
  TXStateMachine Type;
  Type.AddState(SmState("Walk", "SetIntValueByName('steps', GetIntValueByName('steps') + 1);"));
  // Declared after Type and therefore destroyed before it, so the state they share outlives both.
  TXStateMachine A, B;
  A.Assign(&Type);
  B.Assign(&Type);
  A.ExecuteState("Walk");
  auto* Walk = static_cast<TXScriptState*>(Type.GetState(0));
  TDSProgram* Program = Walk->Program();
  ASSERT_NE(Program, nullptr);
  // The program links back to the state and not to the machine that happened to compile it, so B
  // can run what A's call compiled.
  EXPECT_EQ(Program->HostLink(), Walk);
  B.ExecuteState("Walk");
  B.CompileStates();
  EXPECT_EQ(Walk->Program(), Program);
  EXPECT_EQ(A.GetIntValue("steps"), 1);           // each machine has its own variables
  EXPECT_EQ(B.GetIntValue("steps"), 1);
  EXPECT_EQ(Type.GetIntValue("steps"), 0);
  // A copy does not uncompile what it shares.
  A.UncompileStates();
  EXPECT_EQ(Walk->Program(), Program);
}

TEST_F(TStateMachineTest, FailingOrBlankCodeCompilesOnceAndRunsNothing)
{
  SetProgramKind(pkEngine);                        // the game's build; the fixture puts the kind back
  TXStateMachine M;
  // The second argument is missing, which makes this a syntax error at compile time.
  M.AddState(SmState("Bad", "SetValueByName('x', ;"));
  M.AddState(SmState("Blank", " \t\r\n"));
  auto* Bad = static_cast<TXScriptState*>(M.GetState(0));
  auto* Blank = static_cast<TXScriptState*>(M.GetState(1));
  M.ExecuteState("Bad");
  // Compiled() means that compiling was attempted, not that it worked. This keeps bad code from
  // being compiled again on every run.
  EXPECT_TRUE(Bad->Compiled());
  EXPECT_TRUE(GetDMScript()->ErrorFlag());
  TDSProgram* First = Bad->Program();
  M.ExecuteState("Bad");
  EXPECT_EQ(Bad->Program(), First);                // not compiled again
  EXPECT_EQ(M.GetValueCount(), 0);
  M.ExecuteState("Blank");
  EXPECT_TRUE(Blank->Compiled());
  // Code of nothing but white space counts as compiled yet has no program, so callers must expect
  // null here.
  EXPECT_EQ(Blank->Program(), nullptr);
  // The game logs nothing about it; the editor does.
  EXPECT_EQ(LogCount("Compile script error"), 0);
}

TEST_F(TStateMachineTest, NewCodeRunsOnlyOnceTheOldProgramIsUncompiled)
{
  TXStateMachine M;
  M.AddState(SmState("S", "SetValueByName('v', 'old');"));
  auto* S = static_cast<TXScriptState*>(M.GetState(0));
  M.ExecuteState("S");
  // Setting the text leaves the compiled program in place, so the next run still stores "old".
  // ClearProgram below is what makes the following run compile the new text.
  S->SetCodeText("SetValueByName('v', 'new');");
  M.ExecuteState("S");
  EXPECT_EQ(M.GetValue("v"), "old");
  S->ClearProgram();
  M.ExecuteState("S");
  EXPECT_EQ(M.GetValue("v"), "new");
  // Changing the debugger flag drops the program by itself, with no ClearProgram call.
  S->SetDebuggerEnabled(true);
  EXPECT_FALSE(S->Compiled());
}

TEST_F(TStateMachineTest, AStateThatClearsOrRebuildsItsOwnMachineReturnsSafely)
{
  {
    auto M = std::make_unique<TXStateMachine>();
    // The Log call comes after the clear in the same script, so one log line proves that the
    // program ran to its end although its state had left the machine.
    M->AddState(SmState("Die", "StateMachineClear(GetCurrentStateMachineHandle()); Log('after clear ' + CurrentState());"));
    M->AddState(SmState("Other", ""));
    M->ExecuteState("Die");
    EXPECT_EQ(M->GetStateCount(), 0);
    EXPECT_EQ(LogCount("after clear "), 1);
  }
  {
    // Source stands before M so that it outlives it: after the assignment M holds Source's state
    // as a shared one.
    TXStateMachine Source;
    Source.AddState(SmState("Fresh", "Log('fresh');"));
    TXStateMachine M;
    M.AddState(SmState("S", "TestUncompileRunning(); TestRecompileCurrent(); TestAssignRunning(" +
                                std::to_string(Source.Handle()) + "); Log('still running'); ExecuteState('Fresh');"));
    // The recompile routine works on the current state, and ExecuteState does not set one. Without
    // this Reset the counter would stay at 0.
    M.Reset();
    SmRecompiles = 0;
    M.ExecuteState("S");
    EXPECT_EQ(SmRecompiles, 1);
    EXPECT_EQ(LogCount("still running"), 1);
    EXPECT_EQ(LogCount("fresh"), 1);
    // The old state S is gone and its replacement is shared with Source. The current state was not
    // carried over, and the code text reads back with a line break at its end.
    EXPECT_EQ(SmDump(M), "Fresh:shared [Log('fresh');\r\n] current= vars=");
  }
  EXPECT_EQ(GetDMScript()->RunDepth(), 0);
  EXPECT_EQ(GetDMScript()->RunningStateMachineHandle(), 0u);
}

TEST_F(TStateMachineTest, TheRunningMachineComesBackAfterAScriptError)
{
  TXStateMachine Outer, Inner;
  // The divisor is a variable, so the script compiles and fails only while it runs.
  Inner.AddState(SmState("Boom", "var z: Integer; z := 0; SetIntValueByName('r', 1 div z);"));
  Outer.AddState(SmState("Call", "SetValueByName('before', '1');"));
  Outer.ExecuteState("Call");
  // Sets the running machine by hand, without a run, so the depth stays 0. The failing run must
  // then put back Outer's handle and not simply zero.
  GetDMScript()->SetRunningStateMachine(Outer.Handle());
  EXPECT_THROW(Inner.ExecuteState("Boom"), Exception);
  EXPECT_EQ(GetDMScript()->RunningStateMachineHandle(), Outer.Handle());
  EXPECT_EQ(GetDMScript()->RunDepth(), 0);
  // Outer is about to be destroyed, so the host must not keep its handle.
  GetDMScript()->SetRunningStateMachine(0);
}

TEST_F(TStateMachineTest, DeletingOrExchangingStatesKeepsTheCurrentStateByIdentity)
{
  TXStateMachine M;
  M.AddState(SmState("A", ""));
  M.AddState(SmState("B", ""));
  M.AddState(SmState("C", ""));
  M.SwitchTo("C");
  // A, B, C becomes C, B, A. The current state is still C, so its index goes from 2 to 0.
  M.ExchangeStates(0, 2);
  EXPECT_EQ(M.CurrentStateIndex(), 0);
  EXPECT_EQ(M.GetCurrentStateName(), "C");
  M.DeleteState(M.GetState(1));                   // B, before nothing current
  EXPECT_EQ(M.CurrentStateIndex(), 0);
  M.SwitchTo("A");
  // The list is C, A with A current at index 1; removing C moves A to index 0, and the current
  // index has to follow.
  M.DeleteState(M.GetState(0));                   // C, in front of the current one
  EXPECT_EQ(M.CurrentStateIndex(), 0);
  M.DeleteState(M.CurrentState());
  EXPECT_EQ(M.CurrentState(), nullptr);
  EXPECT_EQ(M.CurrentStateIndex(), -1);
  // With no current state this is a call without effect, not an error.
  M.ExecuteCurrentState();
  M.SwitchTo("none");
  EXPECT_EQ(M.CurrentStateIndex(), -1);
}

TEST_F(TStateMachineTest, BinaryFormKeepsOwnStatesAndReadsBackBesideTheSharedOnes)
{
  TXStateMachine Type;
  Type.AddState(SmState("Walk", "Log('w');"));
  Type.AddState(SmState("Stop", ""));
  TXStateMachine M;
  M.Assign(&Type);
  auto* Own = SmState("Mine", "Log('m');\r\nLog('n');");
  Own->SetDescription("my state");
  Own->SetRecordFlags(srfLanServerRecord | srfScenarioRecord);
  M.AddState(Own);
  M.SetValue("hp", "10");
  const String NoCurrent = SmBytes(M);
  // Count 3, kinds 0, 0, 1, and "null" for no current state.
  EXPECT_EQ(NoCurrent.substr(0, 12), String("\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12));
  EXPECT_EQ(NoCurrent.substr(12, 4), String("\x01\x00\x00\x00", 4));
  // Strings are stored as a four-byte length followed by their characters, here 4 and "null".
  EXPECT_NE(NoCurrent.find(String("\x04\x00\x00\x00null", 8)), String::npos);
  M.SwitchTo("mine");

  TXStateMachine Back;
  // The shared states must be in place before reading: the stream holds only a kind of 0 for each
  // of them, with no name or code, so the reader keeps those Back already has.
  Back.Assign(&Type);
  TStringStream In(SmBytes(M));
  Back.ReadFromStream(&In);
  EXPECT_EQ(SmDump(Back), SmDump(M));
  EXPECT_EQ(static_cast<TXScriptState*>(Back.GetState(2))->Description(), "my state");
  EXPECT_EQ(Back.GetState(2)->RecordFlags(), srfLanServerRecord | srfScenarioRecord);
  EXPECT_EQ(Back.GetState(0), Type.GetState(0));
  EXPECT_EQ(SmBytes(Back), SmBytes(M));
}

TEST_F(TStateMachineTest, TruncatedOrOversizedBinariesFailAndLeaveTheMachineAsItWas)
{
  TXStateMachine M;
  M.AddState(SmState("Mine", "Log('m');"));
  M.SwitchTo("Mine");
  M.SetValue("k", "v");
  const String Bytes = SmBytes(M);
  TXStateMachine Target;
  Target.AddState(SmState("Kept", ""));
  const String Before = SmDump(Target);
  // Tries every shorter length, from the empty stream to one byte missing. The same Target is used
  // throughout, so one failed read must not upset the next.
  for (size_t Cut = 0; Cut < Bytes.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    TStringStream In(Bytes.substr(0, Cut));
    EXPECT_THROW(Target.ReadFromStream(&In), EReadError);
    EXPECT_EQ(SmDump(Target), Before);
  }
  struct TCase { const char* What; String Bytes; };
  // Explicit lengths are needed because the literals contain zero bytes. The integers are
  // little-endian: 00 CA 9A 3B is 0x3B9ACA00, or 1,000,000,000.
  const TCase Cases[] = {
    {"a count of a billion states", String("\x00\xCA\x9A\x3B", 4) + String(16, '\0')},
    {"a negative count", String("\xFF\xFF\xFF\xFF", 4) + String(16, '\0')},
    {"a name longer than the stream", String("\x01\x00\x00\x00\x01\x00\x00\x00\xFF\xFF\xFF\x7F", 12)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TStringStream In(C.Bytes);
    EXPECT_THROW(Target.ReadFromStream(&In), EReadError);
    EXPECT_EQ(SmDump(Target), Before);
  }
}

TEST_F(TStateMachineTest, StructFormWritesEveryStateAndNeedsTwoChildrenToRead)
{
  TXStateMachine M;
  auto* S = SmState("Attack", "Log('a');\r\nLog('b');");
  S->SetRecordFlags(srfLanClientExecute);
  M.AddState(S);
  M.SwitchTo("Attack");
  M.SetValue("Target", "7");
  TQVRParserStruct Root;
  M.SaveToParserStruct(&Root);
  const TQVRParserStruct* States = Root.FindKey("States");
  // One child for the state and a last one for the current state and the variables.
  ASSERT_EQ(States->Count(), 2);
  EXPECT_EQ(States->Items(0)->GetValue("LanClientExecute"), "True");
  // Only flags that are set get a key; a flag that is off leaves none.
  EXPECT_EQ(States->Items(0)->FindKey("ScenarioRecord"), nullptr);
  // Each code line is stored as its own item with a semicolon in front.
  EXPECT_EQ(States->Items(0)->FindKey("Code")->Items(0)->Value(), ";Log('a');");
  EXPECT_EQ(States->Items(1)->GetValue("Variables.Target"), "7");

  TXStateMachine Back;
  Back.LoadFromParserStruct(&Root, false);
  EXPECT_EQ(SmDump(Back), SmDump(M));
  EXPECT_EQ(Back.GetState(0)->RecordFlags(), srfLanClientExecute);
  Back.LoadFromParserStruct(&Root, true);         // appends states, replaces the variables
  EXPECT_EQ(Back.GetStateCount(), 2);

  TXStateMachine Empty;
  Empty.SetValue("lost", "1");
  TQVRParserStruct EmptyRoot;
  Empty.SaveToParserStruct(&EmptyRoot);
  // Without states only the closing child is written. A reader needs two children, so it takes
  // nothing from this block.
  EXPECT_EQ(EmptyRoot.FindKey("States")->Count(), 1);
  TXStateMachine Reader;
  Reader.LoadFromParserStruct(&EmptyRoot, false);
  EXPECT_EQ(Reader.GetValueCount(), 0);            // not even the variables
}

TEST_F(TStateMachineTest, TheStateMachineFileRoundTripsAndAMissingSaveVariablesKeyLoadsThem)
{
  TXStateMachine M;
  auto* S = SmState("Idle", "Log('idle');");
  S->SetDescription("first\r\nsecond\r\n");
  S->SetRecordFlags(srfScenarioRecord);
  M.AddState(S);
  M.AddState(SmState("Run", "ExecuteState('Idle');"));
  M.SwitchTo("Run");
  M.SetValue("Speed", "2");
  M.SetSaveVariables(true);
  M.SaveToFile(Name("units/knight.aix"));
  TXStateMachine Back;
  // The file is found although the case differs, while FileName() keeps the spelling that was
  // passed in.
  Back.LoadFromFile(Name("UNITS/Knight.AIX"));
  EXPECT_EQ(SmDump(Back), SmDump(M));
  EXPECT_EQ(Back.GetState(0)->Description(), "first\r\nsecond\r\n");
  EXPECT_EQ(Back.FileName(), Name("UNITS/Knight.AIX"));
  EXPECT_TRUE(Back.SaveVariables());

  Write("old.aix", "section.begin\r\n   Name = A\r\nsection.end\r\n\r\nsection.begin\r\n   currentstate = a\r\n"
                   "   Variables : struct.begin\r\n      x = 1\r\n   struct.end\r\nsection.end\r\n");
  // This file has no SaveVariables key, yet x is loaded and the flag stays on; "a" also finds the
  // state named A.
  Back.LoadFromFile(Name("old.aix"));
  EXPECT_EQ(SmDump(Back), "A:own [] current=A vars=x=1;");
  EXPECT_TRUE(Back.SaveVariables());
  Back.LoadFromFile(Name("missing.aix"));         // only the name changes
  EXPECT_EQ(Back.GetStateCount(), 1);
  EXPECT_EQ(Back.FileName(), Name("missing.aix"));
}

TEST_F(TStateMachineTest, VariablesConvertAsText)
{
  TXStateMachine M;
  M.SetBoolValue("b", true);
  M.SetFloatValue("f", 0.5f);
  M.SetIntValue("i", -3);
  M.SetValue("word", "TRUE");
  M.SetValue("two", "2");
  EXPECT_EQ(M.GetValue("b"), "1");
  EXPECT_EQ(M.GetValue("f"), "0.5");
  EXPECT_EQ(M.GetIntValue("i"), -3);
  EXPECT_TRUE(M.GetBoolValue("word"));
  // Text counts as true when it is "1" or "TRUE", but "2" does not, although it is a number other
  // than zero.
  EXPECT_FALSE(M.GetBoolValue("two"));
  EXPECT_EQ(M.GetIntValue("word"), 0);
  EXPECT_FLOAT_EQ(M.GetFloatValueInd(1), 0.5f);
  EXPECT_EQ(M.GetValueInd(9), "");
  M.SetValueInd(9, "x");
  // Growing from five entries to seven adds entries with empty names; shrinking to two keeps b and
  // f, the first ones, and a negative count empties the list.
  M.SetValueCount(7);
  EXPECT_EQ(M.GetValueCount(), 7);
  EXPECT_EQ(M.GetKeyNameInd(6), "");
  M.SetValueCount(2);
  EXPECT_EQ(M.GetKeyNameInd(1), "f");
  M.SetValueCount(-1);
  EXPECT_EQ(M.GetValueCount(), 0);
}

TEST_F(TStateMachineTest, TheLibraryLoadsEachFileOnceByTheNameAsGiven)
{
  TXStateMachine Source;
  Source.AddState(SmState("Go", "Log('go');"));
  Source.SaveToFile(Name("scripts/unit.aix"));
  TXStateMachineLibrary Library;
  EXPECT_EQ(Library.IndexOfFile("x"), -1);
  TXStateMachine* First = Library.GetOrAdd(Name("scripts/unit.aix"));
  // Overwrites the file after it was loaded, so a second read would no longer give one state.
  Write("scripts/unit.aix", "changed on disk");
  EXPECT_EQ(Library.GetOrAdd(Name("SCRIPTS/Unit.aix")), First);
  EXPECT_EQ(First->GetStateCount(), 1);
  TXStateMachine* Plain = Library.GetOrAdd("scripts\\unit.aix");   // another spelling, another machine
  EXPECT_NE(Plain, First);
  TXStateMachine* Missing = Library.GetOrAdd(Name("none.aix"));
  EXPECT_EQ(Missing->GetStateCount(), 0);
  EXPECT_EQ(Missing->FileName(), Name("none.aix"));
  EXPECT_EQ(Library.GetCount(), 3);
  EXPECT_EQ(Library.GetOrAdd(Name("none.aix")), Missing);

  // A name outside the program folder is not read, but keeps its entry.
  TTempFolder Outside;
  // The file really exists out there, so an empty machine comes from the refusal and not from a
  // missing file.
  Source.SaveToFile(Outside.Str() + "/outside.aix");
  TXStateMachine* Refused = Library.GetOrAdd(Outside.Str() + "/outside.aix");
  EXPECT_EQ(Refused->GetStateCount(), 0);
  EXPECT_EQ(Library.GetOrAdd("..\\escape.aix")->GetStateCount(), 0);
  EXPECT_EQ(LogCount("is refused"), 2);
  // The three entries from before plus the two refused names.
  EXPECT_EQ(Library.GetCount(), 5);
}
