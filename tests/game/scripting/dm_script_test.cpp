// dm_script_test.cpp - the script host on its own: handles, registration, program runs and their
// nesting and errors on every processor, the globals file, and the host's context.
#include "game/script_host/dm_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "game/script_host/binding_table.h"
#include "game/script_host/handles.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"
#include "script/host_binding.h"
#include "script/program.h"
#include "script/script_cpus.h"
#include "test_support.h"

namespace {

// ---- routines of the fixture tables

TXDMScript* DmHost = nullptr;                  // the host the routines act on
TDSProgram* DmProgram = nullptr;               // what DmRecurse runs again
// Counts calls of the routines below. The THostOn constructor sets it back to 0, so counts do not
// carry over between hosts.
Integer DmCalls = 0;

void DmCount() { ++DmCalls; }
String DmPair(Integer A, Integer B) { return IntToStr(A) + ":" + IntToStr(B); }
void DmNothing() { ++DmCalls; }
// Throws from inside a host routine, so the exception has to cross the running script to get back
// to whoever called RunProgram.
void DmFail() { throw EDSScriptError("DmFail: the file cannot be opened"); }
// Has no stop condition of its own. When DmProgram calls this routine, the recursion ends when
// RunProgram refuses to nest deeper and throws.
void DmRecurse()
{
  ++DmCalls;
  DmHost->RunProgram(DmProgram);
}
// Leaves its outputs alone, as a routine that cannot act does.
bool DmTryGet(TDSVar<Integer>, TDSVar<String>) { return false; }
// Reads each variable before assigning it, so it tests the way in as well as the way out: 5
// becomes 6 and 'keep' becomes 'keep!'.
void DmSet(TDSVar<Integer> AValue, TDSVar<String> AText)
{
  AValue.Set(AValue.Get() + 1);
  AText.Set(AText.Get() + "!");
}
// The arguments of the latest DmNote call. Scripts hand their values to the tests this way, and a
// later call overwrites an earlier one.
Integer DmSeen = 0;
String DmSeenText;
void DmNote(Integer AValue, const String& AText)
{
  DmSeen = AValue;
  DmSeenText = AText;
}

// Each entry pairs a declaration in script syntax with a C++ signature, and the two have to agree
// in parameters and result. The mask says which program gets the routine: DmNothing goes to the
// editor and DmFail to the engine. Some texts begin with a space or leave out the parentheses, and
// they register all the same.
const TXBindingEntry DmTable[] = {
  {10, bbAll, "procedure DmCount()", &XBind<void()>::Entry<DmCount>},
  {20, bbAll, " function DmPair(a, b: Integer): String", &XBind<String(Integer, Integer)>::Entry<DmPair>},
  {30, bbEditor, "procedure DmNothing", &XBind<void()>::Entry<DmNothing>},
  {40, bbEngine, "procedure DmFail()", &XBind<void()>::Entry<DmFail>},
  {50, bbAll, "procedure DmRecurse()", &XBind<void()>::Entry<DmRecurse>},
  {60, bbAll, " function DmTryGet(var v: Integer; var s: String): Boolean", &XBind<bool(TDSVar<Integer>, TDSVar<String>)>::Entry<DmTryGet>},
  {70, bbAll, "procedure DmSet(var v: Integer; var s: String)", &XBind<void(TDSVar<Integer>, TDSVar<String>)>::Entry<DmSet>},
  {80, bbAll, "procedure DmNote(v: Integer; const s: String)", &XBind<void(Integer, const String&)>::Entry<DmNote>},
};

// A host on a sandbox of its own with the fixture table, registered as the given program.
struct THostOn
{
  explicit THostOn(TDSCpuKind AKind, TProgramKind AProgram = pkEngine) : Sandbox(AKind), Host(Sandbox)
  {
    // Registration filters the table by the current program kind, so the kind is set just before
    // it. It is global, hence the return to pkEngine straight after.
    SetProgramKind(AProgram);
    Sandbox.SetRunBudget(0);
    XRegisterBindingTable(Host, DmTable);
    SetProgramKind(pkEngine);
    DmHost = &Host;
    DmCalls = 0;
  }
  ~THostOn() { DmHost = nullptr; }
  // Compile errors come back through the host's flag and not as an exception. The expectation
  // turns them into a test failure that shows the first message, if there is one. The caller
  // passes the program to FreeProgram when done.
  TDSProgram* Compile(const String& AText)
  {
    TDSProgram* P = Host.CompileScript(AText, 128);
    EXPECT_FALSE(Host.ErrorFlag()) << (Host.Messages().empty() ? String() : Host.Messages()[0]);
    return P;
  }

  // The host is built on the sandbox, so the sandbox must be declared first: it is then
  // constructed before the host and destroyed after it.
  TDSSandbox Sandbox;
  TXDMScript Host;
};

std::vector<String> DmCaptureLog(const std::function<void()>& AWork)
{
  std::vector<String> Log;
  // The sink writes into the local Log by reference, so the old sink has to be back in place
  // before this function returns.
  TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind, const String& M) { Log.push_back(M); });
  AWork();
  SetDebugLogSink(Old);
  return Log;
}

} // namespace

TEST(TXHandleRegistry, AStaleForgedOrForeignHandleResolvesToNothing)
{
  // The second member names the ancestor class, which lets a TXUnit handle resolve where a game
  // object is asked for but not where a state machine is.
  static const TXHandleClass Unit{"TXUnit", &XHandleClassGameObject};
  TXHandleRegistry R;
  int A = 0, B = 0;
  const Cardinal HA = R.Register(&A, &Unit);
  EXPECT_GE(HA, TXHandleRegistry::MinHandle);
  // Object handles keep the top bit clear. Packed group handles have it set, so the two kinds
  // cannot be confused.
  EXPECT_EQ(HA & 0x80000000u, 0u);
  EXPECT_EQ(R.Resolve(HA, &Unit), &A);
  EXPECT_EQ(R.Resolve(HA, &XHandleClassGameObject), &A);   // a descendant passes for its ancestor
  EXPECT_EQ(R.Resolve(HA, &XHandleClassStateMachine), nullptr);
  R.Release(HA);
  const Cardinal HB = R.Register(&B, &Unit);                // the slot is reused, aged
  // The index bits are equal because the slot is the same one. The handles still differ in their
  // other bits, and that is why the old handle no longer resolves although its slot is in use
  // again.
  EXPECT_EQ(HB & TXHandleRegistry::IndexMask, HA & TXHandleRegistry::IndexMask);
  EXPECT_EQ(R.Resolve(HA, &Unit), nullptr);
  EXPECT_EQ(R.Resolve(HB, &Unit), &B);
  // Null, all bits set, the next slot, a live handle with one bit flipped, and the packed group
  // handle for (0, 0).
  for (Cardinal Forged : {0u, 0xFFFFFFFFu, HB + 1, HB ^ (1u << 25), 0x80008000u})
    EXPECT_EQ(R.Resolve(Forged, &Unit), nullptr) << Forged;
  // HA names the slot that B now occupies. Releasing by index alone would drop B, and the count
  // would fall to 0.
  R.Release(HA);                                            // stale: ignored
  EXPECT_EQ(R.LiveCount(), 1);
  {
    TXScriptHandle Held;
    const Cardinal First = Held.Get(&A, &Unit);
    // The first Get registers its object in the shared registry. A later Get returns that same
    // handle even when it is given another object, so the handle still resolves to A.
    EXPECT_EQ(Held.Get(&B, &Unit), First);                  // made once
    EXPECT_EQ(XHandles().Resolve(Held.Value(), &Unit), &A);
  }
}

TEST(TXHandleRegistry, PacksGroupHandlesByPosition)
{
  EXPECT_EQ(XPackGroupHandle(0, 0), -2147450880);
  // The first number sits in the low half and the second in the high half, each with the top bit
  // of its half set as a marker: 2 gives 0x8002 and 3 gives 0x8003, together 0x80038002.
  EXPECT_EQ(Cardinal(XPackGroupHandle(2, 3)), 0x80038002u);
  // A half has 15 bits for its number, so 0x8000 does not fit; packing then returns 0, which does
  // not unpack as a group.
  EXPECT_EQ(XPackGroupHandle(0x8000, 0), 0);
  Integer P = -1, G = -1;
  EXPECT_TRUE(XUnpackGroupHandle(Integer(0x80038002u), P, G));
  EXPECT_EQ(P, 2);
  EXPECT_EQ(G, 3);
  // A group handle needs both markers. These have neither, just the low one, just the high one,
  // and again neither: the last value works out as 0x7FFF7FFC.
  for (Cardinal NoGroup : {0u, 0x00008000u, 0x80000000u, 0xFFFFFFFCu & 0x7FFF7FFFu})
    EXPECT_FALSE(XUnpackGroupHandle(Integer(NoGroup), P, G)) << NoGroup;
}

TEST(TXDMScript, AProgramFreedWhileItRunsIsFreedWhenItsOutermostRunReturns)
{
  THostOn H(ckEmulated);
  // A lambda converts to a plain function pointer only if it captures nothing, so it reaches the
  // host and the program through globals.
  H.Host.RegisterRoutine("procedure TestFreeWhileRunning()", +[] {
    ++DmCalls;
    DmHost->FreeProgram(DmProgram);
  });
  // The first call asks for the program to be freed while its code is still running. The second
  // must still execute and ask again, which makes the count 2.
  DmProgram = H.Compile("TestFreeWhileRunning(); TestFreeWhileRunning();");
  ASSERT_NE(DmProgram, nullptr);
  DmProgram->SetHostLink(&DmCalls);
  H.Host.RunProgram(DmProgram);
  EXPECT_EQ(DmCalls, 2);
  EXPECT_FALSE(H.Host.ProgramRunning(DmProgram));
  EXPECT_EQ(H.Host.RunDepth(), 0);
}

TEST(TXDMScript, RegistersDeclarationsAsWrittenAndLogsRefusalsOnlyInTheEditor)
{
  struct TCase { const char* Text; bool Registers; };
  // The order matters: the last case is refused because the second has already taken SameText,
  // although the parameter names differ. The stray parenthesis in the first case and the calling
  // convention in the third are accepted.
  const TCase Cases[] = {
    {"function GetCurrentAIRegionHandle : Integer)", true},
    {" function SameText(const s1: String; const s2: String): Boolean", true},
    {" function Sqrt(const val: Float): Float; stdcall", true},
    {" function SameText(const a: String; const b: String): Boolean", false},   // the name is taken
  };
  for (const TProgramKind Kind : {pkEditor, pkEngine}) {
    SCOPED_TRACE(ProgramKindName(Kind));
    SetProgramKind(Kind);
    TXDMScript Host;
    const std::vector<String> Log = DmCaptureLog([&] {
      // The address only has to be non-zero here, as these functions are not called. Address 0 is
      // refused below.
      for (const TCase& C : Cases)
        EXPECT_EQ(Host.CreateFunction(C.Text, Integer(TDSSandbox::StubBase)) != nullptr, C.Registers) << C.Text;
      EXPECT_EQ(Host.CreateFunction("procedure NoRoutine()", 0), nullptr);
      // A routine that does not fit its text is refused and logged once.
      EXPECT_EQ(Host.RegisterRoutine("procedure Misfit(a: Float)", +[](Integer) {}), nullptr);
      // Float in a declaration corresponds to Single in C++. The same text with an Integer
      // parameter is the misfit above.
      EXPECT_NE(Host.RegisterRoutine("procedure Fits(a: Float)", +[](Single) {}), nullptr);
    });
    const std::vector<String> Expected = {"TXDMScript.CreateFunction( function SameText(const a: String; const b: String): Boolean)",
                                          "TXDMScript.CreateFunction(procedure NoRoutine())",
                                          "TXDMScript.CreateFunction(procedure Misfit(a: Float))"};
    // The refusals are the same in both programs, as the checks inside the lambda show; the engine
    // just logs nothing.
    EXPECT_EQ(Log, Kind == pkEditor ? Expected : std::vector<String>());
    const TDSFunction* F = Host.FindLocalFunction("GetCurrentAIRegionHandle");
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->ParamCount(), 0);
    EXPECT_EQ(F->ResultType(), DSIntegerType());
  }
  // The kind is global, so it is put back for the tests that follow.
  SetProgramKind(pkEngine);
}

TEST(TXDMScript, RegistersATableForTheRunningProgramWithTheStackBytesOfEachSignature)
{
  for (const TProgramKind Kind : {pkEditor, pkEngine}) {
    THostOn H(ckEmulated, Kind);
    EXPECT_EQ(H.Host.FindLocalFunction("DmNothing") != nullptr, Kind == pkEditor);
    EXPECT_EQ(H.Host.FindLocalFunction("DmFail") != nullptr, Kind == pkEngine);
    // Looks up the signature stored at the function's guest address and gives the bytes its
    // arguments take on the stack, or -1 if there is none.
    const auto Pops = [&](const char* AName) {
      const TDSHostSignature* Sig = DSHostSignatureAt(H.Sandbox, TDSGuestAddress(H.Host.FindLocalFunction(AName)->Address()));
      return Sig ? Sig->StackBytes() : -1;
    };
    EXPECT_EQ(Pops("DmPair"), 12);           // the receiver and two Integers
    EXPECT_EQ(Pops("DmCount"), 0);
    // Each var parameter is passed as a 4-byte address, whatever its type, so the String takes no
    // more room than the Integer.
    EXPECT_EQ(Pops("DmSet"), 8);
  }
  // The stack stays balanced over many calls, and the String comes back whole.
  THostOn H(ckEmulated);
  // The loop body is the one assignment, so DmNote runs once, after the loop, with i at its last
  // value. A call that removed too few or too many bytes would add up its error a thousand times.
  TDSProgram* P = H.Compile("var i: Integer; var s: String; for i := 1 to 1000 do s := DmPair(i, -i); DmNote(i, s);");
  H.Host.RunProgram(P);
  EXPECT_EQ(DmSeenText, "1000:-1000");
  H.Host.FreeProgram(P);
}

TEST(TXDMScript, AVarOutputIsWrittenOnlyWhenTheRoutineAssignsIt)
{
  THostOn H(ckEmulated);
  // DmTryGet returns false, so DmNote first sees 5 and 'keep'. DmSet then makes them 6 and
  // 'keep!', and the last DmNote overwrites what the first one recorded.
  TDSProgram* P = H.Compile("var v: Integer; var s: String; v := 5; s := 'keep';"
                            "if not DmTryGet(v, s) then DmNote(v, s); DmSet(v, s); DmNote(v, s);");
  H.Host.RunProgram(P);
  EXPECT_EQ(DmSeen, 6);
  EXPECT_EQ(DmSeenText, "keep!");
  // A second program without DmSet, so the values left untouched by DmTryGet are what DmNote
  // records last.
  TDSProgram* Q = H.Compile("var v: Integer; var s: String; v := 5; s := 'keep'; DmTryGet(v, s); DmNote(v, s);");
  H.Host.RunProgram(Q);
  EXPECT_EQ(DmSeen, 5);
  EXPECT_EQ(DmSeenText, "keep");
  H.Host.FreeProgram(P);
  H.Host.FreeProgram(Q);
}

using TXDMScriptOn = TScriptCpuTest;
// Runs each TEST_P of this suite once for every processor kind that ScriptCpus lists.
INSTANTIATE_TEST_SUITE_P(Cpus, TXDMScriptOn, ScriptCpus(), ScriptCpuName);

TEST_P(TXDMScriptOn, AnErrorARoutineRaisesEndsTheRunAndReachesTheStateRunner)
{
  THostOn H(GetParam(), pkEngine);
  // The DmCount after DmFail must not run, so the count stays at 1.
  TDSProgram* P = H.Compile("DmCount(); DmFail(); DmCount();");
  {
    // Sets the running machine's handle for this block. The handle must outlast the error, since
    // the code that catches it still needs to know which machine was running; it goes back to 0
    // when the scope ends.
    TXRunningMachineScope Running(H.Host, 0x100042);
    try {
      H.Host.RunProgram(P);
      ADD_FAILURE() << "the run went on";
    } catch (const EDSScriptError& E) {
      EXPECT_EQ(E.Message(), "DmFail: the file cannot be opened");
    }
    EXPECT_EQ(H.Host.RunningStateMachineHandle(), 0x100042u);
  }
  EXPECT_EQ(H.Host.RunningStateMachineHandle(), 0u);
  EXPECT_EQ(H.Host.RunDepth(), 0);
  EXPECT_EQ(DmCalls, 1);
  // The processor is as it was: the next run goes through.
  TDSProgram* Q = H.Compile("DmCount(); DmNote(7, DmPair(1, 2));");
  H.Host.RunProgram(Q);
  EXPECT_EQ(DmCalls, 2);
  EXPECT_EQ(DmSeenText, "1:2");
  H.Host.FreeProgram(P);
  H.Host.FreeProgram(Q);
}

TEST_P(TXDMScriptOn, RunsNestSixtyFourDeepAndTheNextLevelIsAScriptError)
{
  THostOn H(GetParam());
  // The program has to be in DmProgram before the run, because DmRecurse starts whatever is stored
  // there.
  DmProgram = H.Compile("DmRecurse();");
  try {
    H.Host.RunProgram(DmProgram);
    ADD_FAILURE() << "the recursion did not stop";
  } catch (const EDSScriptError& E) {
    EXPECT_NE(E.Message().find("nested deeper than 64 levels"), String::npos) << E.Message();
  }
  // Each permitted run calls DmRecurse once. The outermost run is level 1, level 64 makes the 64th
  // call, and the run that call starts is refused before it executes anything.
  EXPECT_EQ(DmCalls, TDSSandbox::MaxNesting);
  // The error passes through every nested run, and each must undo its own step on the way out, in
  // the host and in the sandbox alike.
  EXPECT_EQ(H.Host.RunDepth(), 0);
  EXPECT_EQ(H.Sandbox.Depth(), 0);
  H.Host.FreeProgram(DmProgram);
}

// ---- the globals file

namespace {

struct TGlobalsFile
{
  TTempFolder Folder;
  String Write(const std::string& AName, const std::string& AText) const
  {
    const std::string Path = (Folder.Path() / AName).string();
    std::ofstream(Path, std::ios::binary) << AText;
    return NativeToEngineName(Path);
  }
};

// The position of a section decides its meaning: the first holds constants, the second variables,
// and a third is ignored. Several lines are there to be refused: an expression that does not
// parse, names already held by host functions or a constant, and a type name that is not built in.
const char* const DmAllTypes = "section.begin\r\n   MaxUnits = 200\r\n   Title = 'Tervane'\r\n   Speed = 1.5\r\n"
                               "   DmPair = 1\r\n   Broken = 1 +\r\nsection.end\r\n"
                               "section.begin\r\n   vInteger = Integer\r\n   vLongWord = longword\r\n   vSmallInt = SmallInt\r\n"
                               "   vWord = Word\r\n   vFloat = Float\r\n   vBoolean = Boolean\r\n   vPointer = Pointer\r\n"
                               "   vChar = Char\r\n   vByte = Byte\r\n   vString = String\r\n   vSingle = Single\r\n"
                               "   DmCount = Integer\r\n   MaxUnits = Integer\r\nsection.end\r\n"
                               "section.begin\r\n   Ignored = Integer\r\nsection.end\r\n";

// The value of a global variable as its storage holds it.
template <typename T>
T DmGlobal(THostOn& AHost, const char* AName)
{
  // A variable that is not found gives T(), which is 0 or an empty string.
  const TDSVariable* V = AHost.Host.FindVariable(AName);
  if (!V)
    return T();
  // A String variable holds the guest address of its text, so it takes two reads. Other types are
  // read in place, and T must have the width of the script type: Byte for a Boolean, Word for a
  // Word.
  if constexpr (std::is_same_v<T, String>)
    return AHost.Sandbox.StringAt(AHost.Sandbox.Read<TDSGuestAddress>(TDSGuestAddress(V->Address())));
  else
    return AHost.Sandbox.Read<T>(TDSGuestAddress(V->Address()));
}

} // namespace

TEST(TXDMScript, LoadsTheGlobalConstantsAndVariablesOfEveryBuiltInType)
{
  TGlobalsFile F;
  THostOn H(ckEmulated);
  // The directory is not created, so the write fails quietly and the name leads to no file.
  // Loading it must leave the host unchanged, as must the empty file that follows.
  H.Host.LoadGlobal(F.Write("absent-dir/none.cfg", ""));
  H.Host.LoadGlobal(F.Write("empty.cfg", ""));
  EXPECT_EQ(H.Host.ConstantCount(), 0);
  H.Host.LoadGlobal(F.Write("one.cfg", "section.begin\r\n   MaxUnits = 100\r\nsection.end\r\n"));
  ASSERT_NE(H.Host.FindConstant("MaxUnits"), nullptr);
  EXPECT_EQ(H.Host.FindConstant("MaxUnits")->IntValue(), 100);
  EXPECT_EQ(H.Host.GetSymbolCount(), 0);

  H.Host.LoadGlobal(F.Write("all.cfg", DmAllTypes));
  EXPECT_EQ(H.Host.FindConstant("maxunits")->IntValue(), 200);          // replaced
  EXPECT_EQ(H.Host.FindConstant("Title")->ValueText(), "Tervane");
  EXPECT_EQ(H.Host.FindConstant("Broken"), nullptr);                  // does not parse: skipped
  EXPECT_EQ(H.Host.FindConstant("DmPair"), nullptr);                  // a host function's name
  for (const char* Name : {"vInteger", "vLongWord", "vSmallInt", "vWord", "vFloat", "vBoolean", "vPointer", "vChar",
                           "vByte", "vString"})
    EXPECT_NE(H.Host.FindVariable(Name), nullptr) << Name;
  EXPECT_EQ(H.Host.FindVariable("vSingle"), nullptr);                 // not a built-in type name
  EXPECT_EQ(H.Host.FindVariable("Ignored"), nullptr);                 // a third section
  EXPECT_EQ(H.Host.FindVariable("DmCount"), nullptr);                 // the host function stays
  EXPECT_NE(H.Host.FindLocalFunction("DmCount"), nullptr);
  EXPECT_EQ(H.Host.FindVariable("MaxUnits"), nullptr);                // the constant holds the name

  // Scripts read and write them; the sizes are the types' own.
  TDSProgram* P = H.Compile("vInteger := MaxUnits + 1; vString := Title + '!'; vBoolean := True; vFloat := Speed;"
                            "vByte := 250; vWord := 65000;");
  H.Host.RunProgram(P);
  H.Host.FreeProgram(P);
  EXPECT_EQ(DmGlobal<Integer>(H, "vInteger"), 201);
  EXPECT_EQ(DmGlobal<String>(H, "vString"), "Tervane!");
  EXPECT_EQ(DmGlobal<Byte>(H, "vBoolean"), 1);
  EXPECT_EQ(DmGlobal<Single>(H, "vFloat"), 1.5f);
  // 250 and 65000 lie above the signed limits of 127 and 32767, so they come back right only if
  // Byte and Word are stored unsigned.
  EXPECT_EQ(DmGlobal<Byte>(H, "vByte"), 250);
  EXPECT_EQ(DmGlobal<Word>(H, "vWord"), 65000);

  // Reloading keeps the values and adds what is new; constants take their new values.
  H.Host.ReloadGlobal(F.Write("more.cfg", "section.begin\r\n   MaxUnits = 300\r\nsection.end\r\n"
                                          "section.begin\r\n   vInteger = Integer\r\n   vNew = Integer\r\nsection.end\r\n"));
  EXPECT_EQ(DmGlobal<Integer>(H, "vInteger"), 201);
  EXPECT_EQ(DmGlobal<String>(H, "vString"), "Tervane!");
  EXPECT_NE(H.Host.FindVariable("vNew"), nullptr);
  EXPECT_EQ(H.Host.FindConstant("MaxUnits")->IntValue(), 300);

  // Loading again makes every variable new: zero and empty, the old text released.
  const Integer Strings = H.Sandbox.LiveStrings();
  const uint32_t Blocks = H.Sandbox.HeapLiveBlocks();
  H.Host.LoadGlobal(F.Write("all.cfg", DmAllTypes));
  EXPECT_EQ(DmGlobal<Integer>(H, "vInteger"), 0);
  EXPECT_EQ(DmGlobal<String>(H, "vString"), "");
  EXPECT_EQ(DmGlobal<Byte>(H, "vBoolean"), 0);
  EXPECT_EQ(H.Sandbox.LiveStrings(), Strings - 1);
  EXPECT_EQ(H.Sandbox.HeapLiveBlocks(), Blocks - 1);                  // vString's text; vNew stays
}

TEST(TXDMScript, StorageOfGlobalsReplacedDuringARunOutlivesTheRun)
{
  TGlobalsFile F;
  // Static, because the routine registered below cannot capture and has to find the name on its
  // own.
  static String File;
  File = F.Write("g.cfg", "section.begin\r\nsection.end\r\nsection.begin\r\n   gTurn = Integer\r\nsection.end\r\n");
  THostOn H(ckEmulated);
  H.Host.LoadGlobal(File);
  H.Host.RegisterRoutine("procedure DmReload()", +[] { DmHost->LoadGlobal(File); });
  const uint32_t Blocks = H.Sandbox.HeapLiveBlocks();
  // The code was compiled against the first gTurn: its second write must not land in the new one.
  TDSProgram* P = H.Compile("gTurn := 1; DmReload(); gTurn := 2;");
  H.Host.RunProgram(P);
  H.Host.FreeProgram(P);
  // Both assignments go to the first gTurn's storage, which must therefore stay allocated until
  // the run ends. The variable found now is the one DmReload created, still at 0.
  EXPECT_EQ(DmGlobal<Integer>(H, "gTurn"), 0);
  EXPECT_EQ(H.Sandbox.HeapLiveBlocks(), Blocks);                      // the old storage is gone now
}

TEST(TXDMScript, StartsWithAnEmptyContextAndKeepsTheCapacityOfItsLists)
{
  TXDMScript Host;
  EXPECT_EQ(Host.SelectedParserNode(), Host.ParserRoot());
  ASSERT_NE(Host.ParserRoot(), nullptr);
  EXPECT_EQ(Host.ParserRoot()->Parent(), nullptr);
  EXPECT_EQ(Host.FileStream(), nullptr);
  EXPECT_EQ(Host.GetQueryMachine(), nullptr);                          // no maker installed
  EXPECT_EQ(Host.FindObjectByName("anything"), nullptr);
  EXPECT_EQ(Host.Project(), nullptr);
  EXPECT_EQ(Host.Thruster(), 0.0f);
  EXPECT_FALSE(Host.PlayingScenarioImmediately());
  // The list is filled once so that it has room for 100 entries. Clearing it and adding one must
  // not reallocate, which also shows that RayCastList gives access to the host's own list and not
  // to a copy.
  Host.RayCastList().assign(100, 1);
  const size_t Capacity = Host.RayCastList().capacity();
  Host.RayCastList().clear();
  Host.RayCastList().push_back(2);
  EXPECT_EQ(Host.RayCastList().capacity(), Capacity);
  // The stream is passed as a unique pointer, so the host owns it from here on.
  Host.SetFileStream(std::make_unique<TMemoryStream>());
  EXPECT_NE(Host.FileStream(), nullptr);
}
