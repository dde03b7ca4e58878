// sandbox_test.cpp - runs of hand-assembled guest code: host calls with every argument kind,
// results, nested runs, errors of host routines, guest faults and the string runtime.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "script/sandbox/host_routine.h"
#include "script/sandbox/guest_code.h"
#include "script/script_cpus.h"

namespace {

struct TSeen
{
  Integer I = 0; LongWord L = 0; SmallInt S = 0; Word W = 0; int8_t C = 0; Byte B = 0; bool Flag = false;
  float F = 0; String Text; Integer VarBefore = 0; TDSGuestAddress P = 0;
};
TSeen Seen;

void Probe(Integer I, LongWord L, SmallInt S, Word W, int8_t C, Byte B, bool Flag, float F, const String& Text,
           TDSVar<Integer> V, TDSPointer P)
{
  Seen = {I, L, S, W, C, B, Flag, F, Text, V.Get(), P.Address};
  V.Set(V.Get() * 2);
}

Integer Add(Integer A, Integer B) { return A + B; }
float Half(Integer A) { return float(A) / 2; }
String Greet(const String& AName) { return "Hello, " + AName; }
void Fail(Integer) { throw EConvertError("host routine failed"); }

} // namespace

using TDSSandboxOn = TScriptCpuTest;
INSTANTIATE_TEST_SUITE_P(Cpus, TDSSandboxOn, ScriptCpus(), ScriptCpuName);

TEST_P(TDSSandboxOn, HandsAHostRoutineEveryArgumentKindInDeclarationOrder)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Stub = DSRegisterHostRoutine(Sb, "procedure Probe(...)", &Probe);
  EXPECT_EQ(Sb.RoutineSignature(0).StackBytes(), 44);
  const TDSGuestAddress Text = Sb.NewString("abc");
  const TDSGuestAddress Var = Sb.AllocateStatic(4);
  Sb.Write<Integer>(Var, 21);
  TCode Code(Sb);
  // Pushed last to first; narrow values arrive widened by their own signedness.
  Code.Push(0x1234).Push(Var).Push(Text).Push(std::bit_cast<uint32_t>(2.5f)).Push(1).Push(200).Push(0xFFFFFFFF)
      .Push(65535).Push(0xFFFFFFFB).Push(0x80000000u).Push(uint32_t(-7)).Call(Stub).MovEax(77).Ret();
  EXPECT_EQ(Sb.Run(Code.Load()), 77u);
  EXPECT_EQ(Seen.I, -7);
  EXPECT_EQ(Seen.L, 0x80000000u);
  EXPECT_EQ(Seen.S, -5);
  EXPECT_EQ(Seen.W, 65535);
  EXPECT_EQ(Seen.C, -1);
  EXPECT_EQ(Seen.B, 200);
  EXPECT_TRUE(Seen.Flag);
  EXPECT_EQ(Seen.F, 2.5f);
  EXPECT_EQ(Seen.Text, "abc");
  EXPECT_EQ(Seen.VarBefore, 21);
  EXPECT_EQ(Sb.Read<Integer>(Var), 42);
  EXPECT_EQ(Seen.P, 0x1234u);
  Sb.ReleaseString(Text);
  EXPECT_EQ(Sb.LiveStrings(), 0);
}

TEST_P(TDSSandboxOn, ReturnsIntegerFloatAndStringResults)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress AddStub = DSRegisterHostRoutine(Sb, "function Add(A, B: Integer): Integer", &Add);
  const TDSGuestAddress HalfStub = DSRegisterHostRoutine(Sb, "function Half(A: Integer): Float", &Half);
  const TDSGuestAddress GreetStub = DSRegisterHostRoutine(Sb, "function Greet(const S: String): String", &Greet);
  EXPECT_EQ(Sb.FindRoutine("function Half(A: Integer): Float"), HalfStub);
  EXPECT_EQ(Sb.RoutineSignature(2).StackBytes(), 8);

  TCode A(Sb);
  A.Push(5).Push(-8).Call(AddStub).Ret();
  EXPECT_EQ(Integer(Sb.Run(A.Load())), -3);

  const TDSGuestAddress Cell = Sb.AllocateStatic(4);
  TCode H(Sb);
  H.Push(7).Call(HalfStub).Bytes({0xD9, 0x1D}).Dword(Cell).Ret();   // fstp dword [Cell]
  Sb.Run(H.Load());
  EXPECT_EQ(Sb.Read<float>(Cell), 3.5f);

  // The receiver's address is the first stack parameter, pushed last.
  const TDSGuestAddress Receiver = Sb.AllocateStatic(4);
  const TDSGuestAddress Old = Sb.NewString("old value");
  Sb.Write(Receiver, Old);
  const TDSGuestAddress Name = Sb.NewString("World");
  TCode G(Sb);
  G.Push(Name).Push(Receiver).Call(GreetStub).Ret();
  Sb.Run(G.Load());
  EXPECT_EQ(Sb.StringAt(Sb.Read<TDSGuestAddress>(Receiver)), "Hello, World");
  EXPECT_EQ(Sb.LiveStrings(), 2);              // the old value was released
  Sb.DestroyString(Receiver);
  Sb.ReleaseString(Name);
  EXPECT_EQ(Sb.LiveStrings(), 0);
}

namespace {
TDSGuestAddress InnerEntry = 0;
Integer RunInner(TDSSandbox& ASandbox, Integer AValue)
{
  return Integer(ASandbox.Run(InnerEntry, {uint32_t(AValue)})) + 1;
}
}

TEST_P(TDSSandboxOn, LetsAHostRoutineRunScriptCodeAndReturnToItsCaller)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress AddStub = DSRegisterHostRoutine(Sb, "function Add(A, B: Integer): Integer", &Add);
  const TDSGuestAddress RunStub = DSRegisterHostRoutine(Sb, "function RunInner(A: Integer): Integer", &RunInner);
  TCode Inner(Sb);
  // function (A): Add(A, 1000), stdcall with one parameter
  Inner.Bytes({0x8B, 0x44, 0x24, 0x04}).Push(1000).Bytes({0x50}).Call(AddStub).Bytes({0xC2, 0x04, 0x00});
  InnerEntry = Inner.Load();
  TCode Outer(Sb);
  Outer.Bytes({0xBB}).Dword(0x5EB5EB).Push(20).Call(RunStub)   // ebx survives the nested run
      .Bytes({0x05}).Dword(100).Bytes({0x01, 0xD8}).Ret();   // add eax, 100; add eax, ebx
  EXPECT_EQ(Sb.Run(Outer.Load()), uint32_t(20 + 1000 + 1 + 100 + 0x5EB5EB));
  EXPECT_EQ(Sb.Depth(), 0);
}

TEST_P(TDSSandboxOn, CarriesAHostErrorOutOfEveryNestingLevel)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress FailStub = DSRegisterHostRoutine(Sb, "procedure Fail(A: Integer)", &Fail);
  const TDSGuestAddress RunStub = DSRegisterHostRoutine(Sb, "function RunInner(A: Integer): Integer", &RunInner);
  TCode Inner(Sb);
  Inner.Push(1).Call(FailStub).Bytes({0xC2, 0x04, 0x00});
  InnerEntry = Inner.Load();
  TCode Outer(Sb);
  Outer.Push(1).Call(RunStub).Ret();
  EXPECT_THROW(Sb.Run(Outer.Load()), EConvertError);
  EXPECT_EQ(Sb.Depth(), 0);
  EXPECT_FALSE(Sb.CodeRunning(Outer.Address()));
  TCode After(Sb);
  After.MovEax(5).Ret();
  EXPECT_EQ(Sb.Run(After.Load()), 5u);
}

namespace {
// Sleeps on when the budget's signal cuts a sleep short.
Integer SlowAdd(Integer A, Integer B)
{
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
  while (std::chrono::steady_clock::now() < Until)
    usleep(5 * 1000);
  return A + B;
}
}

// A host call keeps every guest register but EAX; one that cannot run ends the run with its error
// and tells where the guest stood: a stub without a routine, arguments past the top of the stack,
// an error of the routine, a budget spent inside it.
TEST_P(TDSSandboxOn, KeepsTheGuestsRegistersAcrossAHostCallAndEndsOneThatCannotRun)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress AddStub = DSRegisterHostRoutine(Sb, "function Add(A, B: Integer): Integer", &Add);
  const TDSGuestAddress Cells = Sb.AllocateStatic(24);
  TCode Keep(Sb);
  const Byte Loads[] = {0xBB, 0xB9, 0xBA, 0xBE, 0xBF, 0xBD};     // mov ebx/ecx/edx/esi/edi/ebp, imm32
  const Byte Stores[] = {0x1D, 0x0D, 0x15, 0x35, 0x3D, 0x2D};    // mov [disp32], ebx/ecx/edx/esi/edi/ebp
  for (uint32_t K = 0; K < 6; ++K)
    Keep.Bytes({Loads[K]}).Dword(0x1000 + K);
  Keep.Push(3).Push(2).Call(AddStub);
  for (uint32_t K = 0; K < 6; ++K)
    Keep.Bytes({0x89, Stores[K]}).Dword(Cells + 4 * K);
  EXPECT_EQ(Sb.Run(Keep.Ret().Load()), 5u);
  for (uint32_t K = 0; K < 6; ++K)
    EXPECT_EQ(Sb.Read<uint32_t>(Cells + 4 * K), 0x1000 + K) << "register " << K;

  TDSHostSignature Pair;
  Pair.Params = {{hkInteger, false}, {hkInteger, false}};
  Pair.Result = hkInteger;
  const TDSGuestAddress NoneStub = Sb.RegisterTrap("function None(A, B: Integer): Integer", Pair, nullptr);
  const TDSGuestAddress FailStub = DSRegisterHostRoutine(Sb, "procedure Fail(A: Integer)", &Fail);
  const TDSGuestAddress SlowStub = DSRegisterHostRoutine(Sb, "function SlowAdd(A, B: Integer): Integer", &SlowAdd);
  struct TCase { const char* Name; TDSGuestAddress Stub; bool AtTop; const char* Message; };
  const TCase Cases[] = {
    {"no routine", NoneStub, false, "Script error: call of an unknown host routine"},
    {"arguments past the top", AddStub, true, "Script error"},
    {"routine's error", FailStub, false, "host routine failed"},
    {"budget", SlowStub, false, "Script run exceeded 30 ms"},
  };
  for (const TCase& C : Cases) {
    TCode Code(Sb);
    if (C.AtTop)                               // mov esp, StackTop - 4: the call's return address is the last slot
      Code.Bytes({0xBC}).Dword(TDSSandbox::StackTop - 4);
    Code.Bytes({0xBD}).Dword(0x4321).Push(1).Push(2).Call(C.Stub).Ret();   // mov ebp, $4321
    Sb.SetRunBudget(30);
    String Message;
    try {
      Sb.Run(Code.Load());
    } catch (const Exception& E) {
      Message = E.Message();
    }
    Sb.SetRunBudget(TDSSandbox::DefaultRunBudget);
    EXPECT_NE(Message.find(C.Message), String::npos) << C.Name << ": " << Message;
    EXPECT_EQ(Sb.FailureEbp(), 0x4321u) << C.Name;
    EXPECT_EQ(Sb.Run(Keep.Address()), 5u) << C.Name;   // the sandbox runs on
  }
}

namespace {
Integer NestedRuns = 0;
Integer Recurse(TDSSandbox& ASandbox, Integer)
{
  ++NestedRuns;
  return Integer(ASandbox.Run(InnerEntry, {0}));
}
}

TEST_P(TDSSandboxOn, RefusesRunsNestedDeeperThanItsLimit)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Stub = DSRegisterHostRoutine(Sb, "function Recurse(A: Integer): Integer", &Recurse);
  TCode Code(Sb);
  Code.Push(0).Call(Stub).Bytes({0xC2, 0x04, 0x00});
  InnerEntry = Code.Load();
  NestedRuns = 0;
  try {
    Sb.Run(InnerEntry, {0});
    FAIL() << "no error";
  } catch (const EDSScriptError& E) {
    EXPECT_NE(E.Message().find("nested deeper"), String::npos) << E.Message();
  }
  EXPECT_EQ(NestedRuns, TDSSandbox::MaxNesting);
  EXPECT_EQ(Sb.Depth(), 0);
}

namespace {
TDSGuestAddress NestEntry = 0;
// Runs NestEntry again AValue times, then fails: the error starts that many runs down.
void Nest(TDSSandbox& ASandbox, Integer AValue)
{
  if (AValue <= 0)
    throw EConvertError("host routine failed three runs down");
  ASandbox.Run(NestEntry, {uint32_t(AValue - 1)});
}
}

// Every fault gives this text on either processor; the code starts at CodeBase.
TEST_P(TDSSandboxOn, TurnsGuestFaultsIntoTheSameScriptErrorsOnEitherProcessor)
{
  struct TCase { std::vector<Byte> Code; const char* Message; uint32_t Budget = TDSSandbox::DefaultRunBudget; };
  const TCase Cases[] = {
    // xor ecx, ecx; mov eax, 1; cdq; idiv ecx
    {{0x31, 0xC9, 0xB8, 1, 0, 0, 0, 0x99, 0xF7, 0xF9, 0xC3}, "Script error: division by zero or quotient overflow at $00200008"},
    // mov eax, $80000000; cdq; or ecx, -1; idiv ecx: the quotient does not fit
    {{0xB8, 0, 0, 0, 0x80, 0x99, 0x83, 0xC9, 0xFF, 0xF7, 0xF9, 0xC3},
     "Script error: division by zero or quotient overflow at $00200009"},
    {{0xA1, 0x00, 0x01, 0x00, 0x00, 0xC3}, "Script error: read of unmapped address $00000100"},
    {{0xA3, 0x00, 0x00, 0x01, 0x00, 0xC3}, "Script error: write to read-only address $00010000"},
    {{0xA3, 0x00, 0x00, 0x20, 0x00, 0xC3}, "Script error: write to read-only address $00200000"},
    {{0x90, 0xE8, 0xFA, 0xFF, 0xFF, 0xFF}, "Script error: stack overflow"},   // nop; call the start
    {{0x90, 0xCC}, "Script error: breakpoint at $00200002"},
    {{0xB8, 0x00, 0x00, 0x00, 0x70, 0xFF, 0xE0}, "Script error: jump to unmapped address $70000000"},   // jmp eax
    {{0xB8, 0x00, 0x00, 0x20, 0x01, 0xFF, 0xE0}, "Script error: jump to data at address $01200000"},   // into the heap
    {{0x90, 0x0F, 0x0B}, "Script error: invalid instruction at $00200001"},                      // ud2
    // mov eax, 20 (getpid); int 80h: guest code makes no system calls
    {{0xB8, 20, 0, 0, 0, 0xCD, 0x80, 0xC3}, "Script error: processor exception 128 at $00200007"},
    {{0xEB, 0xFE}, "Script run exceeded 50 ms", 50},                                             // jmp $
  };
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Place = Sb.AllocateCode(16);   // the cases' code goes here, before After
  TCode After(Sb, 16);
  After.MovEax(5).Ret();
  After.Load();
  Sb.FreeCode(Place);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    Sb.SetRunBudget(C.Budget);
    const TDSGuestAddress At = Sb.AllocateCode(uint32_t(C.Code.size()));
    ASSERT_EQ(At, TDSSandbox::CodeBase);
    Sb.WriteBytes(At, C.Code.data(), uint32_t(C.Code.size()));
    try {
      Sb.Run(At);
      ADD_FAILURE() << "no error";
    } catch (const EDSScriptError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    // The checks after a fault run with the ordinary budget: a short one is only for the endless loop.
    Sb.SetRunBudget(TDSSandbox::DefaultRunBudget);
    EXPECT_EQ(Sb.Depth(), 0);
    EXPECT_EQ(Sb.Run(After.Address()), 5u);
    Sb.FreeCode(At);
  }
  EXPECT_THROW(Sb.Run(0x00100000), EDSScriptError);   // no code there

  // A host routine that fails three runs down: every run ends, the next one works.
  const TDSGuestAddress NestStub = DSRegisterHostRoutine(Sb, "procedure Nest(A: Integer)", &Nest);
  TCode Inner(Sb);
  Inner.Bytes({0xFF, 0x74, 0x24, 0x04}).Call(NestStub).Bytes({0xC2, 0x04, 0x00});   // push [esp+4]; Nest; ret 4
  NestEntry = Inner.Load();
  try {
    Sb.Run(NestEntry, {2});
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "host routine failed three runs down");
  }
  EXPECT_EQ(Sb.Depth(), 0);
  EXPECT_FALSE(Sb.CodeRunning(NestEntry));
  EXPECT_EQ(Sb.Run(After.Address()), 5u);
}

namespace {
// Needs the x87 stack, which the guest left full.
Integer ExtendedSquare(Integer A)
{
  volatile long double X = A;
  return Integer(X * X + 0.25L);
}
// Rounds in the x87 rounding mode of the host's control word.
Integer RoundHalf(Integer A)
{
  volatile long double X = A + 0.5L;
  return Integer(nearbyintl(X));
}
}

TEST_P(TDSSandboxOn, KeepsTheGuestsX87StackAcrossAHostCall)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Stub = DSRegisterHostRoutine(Sb, "function ExtendedSquare(A: Integer): Integer", &ExtendedSquare);
  const TDSGuestAddress Cell = Sb.AllocateStatic(4);
  TCode Code(Sb);
  for (int I = 0; I < 8; ++I)
    Code.Bytes({0xD9, 0xE8});                  // fld1: all eight registers in use
  Code.Push(12).Call(Stub).Bytes({0x89, 0xC3});   // mov ebx, eax
  for (int I = 0; I < 7; ++I)
    Code.Bytes({0xDE, 0xC1});                  // faddp
  Code.Bytes({0xDB, 0x1D}).Dword(Cell).Bytes({0x89, 0xD8}).Ret();   // fistp dword [Cell]; mov eax, ebx
  EXPECT_EQ(Sb.Run(Code.Load()), 144u);
  EXPECT_EQ(Sb.Read<Integer>(Cell), 8);

  // The host computes with its own control word and the guest gets its own back.
  const TDSGuestAddress RoundStub = DSRegisterHostRoutine(Sb, "function RoundHalf(A: Integer): Integer", &RoundHalf);
  const TDSGuestAddress Words = Sb.AllocateStatic(8);
  Sb.Write<uint16_t>(Words, 0x0B7F);            // rounding up
  Sb.Write<uint16_t>(Words + 2, 0x037F);
  TCode Round(Sb);
  Round.Bytes({0xD9, 0x2D}).Dword(Words).Push(2).Call(RoundStub)   // fldcw [Words]
      .Bytes({0xD9, 0x3D}).Dword(Words + 4).Bytes({0xD9, 0x2D}).Dword(Words + 2).Ret();   // fnstcw [Words+4]; fldcw [Words+2]
  EXPECT_EQ(Sb.Run(Round.Load()), 2u);         // 2.5 to the nearest even
  EXPECT_EQ(Sb.Read<uint16_t>(Words + 4), 0x0B7F);
}

namespace {
void ExitSeven(int) { _exit(7); }
}

// Each case runs in a fresh process, so the handler it sets is the one the sandbox finds.
TEST_P(TDSSandboxOn, LeavesSignalsOutsideGuestCodeToTheHandlerBeforeIt)
{
  if (GetParam() == ckEmulated)
    GTEST_SKIP() << "the emulator takes no signals";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TDSCpuKind Kind = GetParam();
  const auto GuestFaultThenRaise = [Kind](bool AHandler) {
    if (AHandler)
      signal(SIGTRAP, &ExitSeven);
    TDSSandbox Sb(Kind);
    const TDSGuestAddress At = Sb.AllocateCode(1);
    Sb.Write<Byte>(At, 0xCC);                  // int3 in guest code is a script error
    try {
      Sb.Run(At);
    } catch (const EDSScriptError&) {
      raise(SIGTRAP);                          // outside guest code: not the sandbox's
    }
    _exit(1);
  };
  EXPECT_EXIT(GuestFaultThenRaise(true), testing::ExitedWithCode(7), "");
  EXPECT_EXIT(GuestFaultThenRaise(false), testing::KilledBySignal(SIGTRAP), "");
}

TEST(TDSSandbox, RunsOnTheProcessorAskedForOrNamedByTheEnvironment)
{
  EXPECT_EQ(TDSSandbox(ckEmulated).CpuKind(), ckEmulated);
  const bool Native = DSNativeCpuAvailable(), Translated = DSTranslatedCpuAvailable();
  const TDSCpuKind Auto = Translated ? ckTranslated : Native ? ckNative : ckEmulated;
  EXPECT_EQ(DSDefaultCpuKind(), Auto);
  struct TCase { const char* Value; bool Throws; TDSCpuKind Kind; };
  const TCase Cases[] = {
    {"emulated", false, ckEmulated},
    {"native", !Native, ckNative},
    {"translated", !Translated, ckTranslated},
    {"auto", false, Auto},
    {"", false, Auto},
    {"quantum", true, ckAuto},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Value);
    setenv("TERVANE_SCRIPT_CPU", C.Value, 1);
    if (C.Throws) {
      EXPECT_THROW(TDSSandbox Sb, EDSScriptError);
    } else {
      TDSSandbox Sb;
      EXPECT_EQ(Sb.CpuKind(), C.Kind);
    }
  }
  unsetenv("TERVANE_SCRIPT_CPU");
}

TEST_P(TDSSandboxOn, DropsTranslationsOfFreedCodeAndFreesRunningCodeAfterItsRun)
{
  TDSSandbox Sb(GetParam());
  const std::vector<Byte> One = {0xB8, 1, 0, 0, 0, 0xC3}, Two = {0xB8, 2, 0, 0, 0, 0xC3};
  const TDSGuestAddress A = Sb.AllocateCode(6);
  Sb.WriteBytes(A, One.data(), 6);
  EXPECT_EQ(Sb.Run(A), 1u);
  Sb.FreeCode(A);
  const TDSGuestAddress B = Sb.AllocateCode(6);
  ASSERT_EQ(B, A);
  Sb.WriteBytes(B, Two.data(), 6);
  EXPECT_EQ(Sb.Run(B), 2u);
}

namespace {
TDSGuestAddress BlockToFree = 0;
bool WasRunningWhenFreed = false;
void FreeOwnCode(TDSSandbox& ASandbox)
{
  WasRunningWhenFreed = ASandbox.CodeRunning(BlockToFree);
  ASandbox.FreeCode(BlockToFree);
}
}

TEST_P(TDSSandboxOn, KeepsABlockThatIsFreedDuringItsOwnRunUntilTheRunEnds)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Stub = DSRegisterHostRoutine(Sb, "procedure FreeOwnCode", &FreeOwnCode);
  TCode Code(Sb);
  Code.Call(Stub).MovEax(9).Ret();
  BlockToFree = Code.Load();
  EXPECT_EQ(Sb.Run(BlockToFree), 9u);
  EXPECT_TRUE(WasRunningWhenFreed);
  EXPECT_THROW(Sb.Run(BlockToFree), EDSScriptError);   // freed once the run ended
}

namespace {
TDSGuestAddress CalleeToFree = 0;
void FreeCallee(TDSSandbox& ASandbox) { ASandbox.FreeCode(CalleeToFree); }
}

// A routine of a block that is not the run's entry is freed while it waits for a host call: the
// return lands on the freed bytes, INT3, on either processor.
TEST_P(TDSSandboxOn, ReturnsIntoFreedCodeAsIntoItsFreedBytes)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Stub = DSRegisterHostRoutine(Sb, "procedure FreeCallee", &FreeCallee);
  TCode Callee(Sb, 16);
  Callee.Call(Stub).MovEax(1).Ret();
  CalleeToFree = Callee.Load();
  TCode Entry(Sb, 16);
  Entry.Call(CalleeToFree).Ret();
  try {
    Sb.Run(Entry.Load());
    FAIL() << "no error";
  } catch (const EDSScriptError& E) {
    char Expected[64];
    std::snprintf(Expected, sizeof(Expected), "Script error: breakpoint at $%08X", CalleeToFree + 6);
    EXPECT_EQ(E.Message(), Expected);
  }
  TCode After(Sb, 16);
  After.MovEax(5).Ret();
  EXPECT_EQ(Sb.Run(After.Load()), 5u);
}

TEST_P(TDSSandboxOn, CountsReferencesOfScriptStrings)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress X = Sb.AllocateStatic(4), Y = Sb.AllocateStatic(4);
  Sb.SetString(X, "abc");
  EXPECT_EQ(Sb.LiveStrings(), 1);
  Sb.AssignString(Y, Sb.Read<TDSGuestAddress>(X));
  EXPECT_EQ(Sb.LiveStrings(), 1);              // shared
  Sb.AppendString(Y, Sb.Read<TDSGuestAddress>(X));
  EXPECT_EQ(Sb.StringAt(Sb.Read<TDSGuestAddress>(Y)), "abcabc");
  EXPECT_EQ(Sb.StringAt(Sb.Read<TDSGuestAddress>(X)), "abc");
  EXPECT_EQ(Sb.LiveStrings(), 2);
  const TDSGuestAddress Pool = Sb.AllocatePool(TDSSandbox::LiteralBytes("lit"));
  const TDSGuestAddress Lit = Sb.NewLiteral(Pool, "lit");
  Sb.AssignString(X, Lit);
  EXPECT_EQ(Sb.LiveStrings(), 1);
  Sb.DestroyString(X);
  EXPECT_EQ(Sb.StringAt(Lit), "lit");          // literals are never freed
  Sb.DestroyString(Y);
  EXPECT_EQ(Sb.LiveStrings(), 0);
  EXPECT_EQ(Sb.HeapLiveBlocks(), 0u);
  const String Cases[][2] = {{"abc", "abd"}, {"ab", "abc"}, {"B", "a"}, {"", "a"}, {"\x7F", "\x80"}};
  for (const auto& C : Cases) {
    const TDSGuestAddress L = Sb.NewString(C[0]), R = Sb.NewString(C[1]);
    EXPECT_LT(Sb.CompareStrings(L, R), 0) << C[0] << " < " << C[1];
    EXPECT_GT(Sb.CompareStrings(R, L), 0);
    EXPECT_EQ(Sb.CompareStrings(L, L), 0);
    Sb.ReleaseString(L);
    Sb.ReleaseString(R);
  }
}

TEST_P(TDSSandboxOn, RunsTheStringRuntimeFromGuestCode)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress S = Sb.AllocateStatic(4);
  const TDSGuestAddress A = Sb.NewString("ab"), B = Sb.NewString("cd");
  TCode Code(Sb);
  Code.Push(A).Push(S).Call(TDSSandbox::RuntimeAddress(TDSSandbox::rtStringAssign))
      .Push(B).Push(S).Call(TDSSandbox::RuntimeAddress(TDSSandbox::rtStringAppend))
      .Push(B).Push(A).Call(TDSSandbox::RuntimeAddress(TDSSandbox::rtStringLess)).Ret();
  EXPECT_EQ(Sb.Run(Code.Load()) & 0xFF, 1u);
  EXPECT_EQ(Sb.StringAt(Sb.Read<TDSGuestAddress>(S)), "abcd");
  TCode Done(Sb);
  Done.Push(S).Call(TDSSandbox::RuntimeAddress(TDSSandbox::rtStringDestroy)).Ret();
  Sb.Run(Done.Load());
  Sb.ReleaseString(A);
  Sb.ReleaseString(B);
  EXPECT_EQ(Sb.LiveStrings(), 0);
}

TEST_P(TDSSandboxOn, ChecksEveryHostAccessAgainstTheMappedRegions)
{
  TDSSandbox Sb(GetParam());
  EXPECT_THROW(Sb.Read<Integer>(0), EDSScriptError);
  EXPECT_THROW(Sb.Read<Integer>(TDSSandbox::GuardBase), EDSScriptError);
  EXPECT_THROW(Sb.Read<Integer>(TDSSandbox::StackTop - 2), EDSScriptError);
  EXPECT_THROW(Sb.ZeroFill(TDSSandbox::HeapBase, 0xFFFFFFF0u), EDSScriptError);
  EXPECT_NO_THROW(Sb.Read<Integer>(TDSSandbox::StackTop - 4));
  EXPECT_THROW(Sb.HeapFree(TDSSandbox::HeapBase + 8), EDSScriptError);
  EXPECT_THROW(Sb.StringAt(TDSSandbox::HeapBase + 0x1000), EDSScriptError);   // zero length: no string
  EXPECT_THROW(Sb.HeapAllocate(64u << 20), EDSScriptError);
}

TEST_P(TDSSandboxOn, KeepsHostVariablesInStaticSlotsAndTellsWhereAFailedRunStopped)
{
  TDSSandbox Sb(GetParam());
  TDSHostVariable<Integer> Counter(Sb, 41);
  TDSHostVariable<String> Name(Sb, "abc");
  EXPECT_EQ(Sb.Read<Integer>(Counter.Address()), 41);
  TCode Code(Sb);
  Code.Bytes({0xFF, 0x05}).Dword(Counter.Address())                // inc dword [Counter]
      .Bytes({0xBD}).Dword(0x1234).Bytes({0x31, 0xC9, 0xF7, 0xF1});  // mov ebp, $1234; xor ecx, ecx; div ecx
  EXPECT_THROW(Sb.Run(Code.Load()), EDSScriptError);
  EXPECT_EQ(Counter.Get(), 42);
  EXPECT_EQ(Sb.FailureEbp(), 0x1234u);
  EXPECT_EQ(Name.Get(), "abc");
  Name.Set("");
  EXPECT_EQ(Sb.LiveStrings(), 0);
}

TEST_P(TDSSandboxOn, StopsLargeFramesAtTheGuardInsteadOfTheHeap)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Text = Sb.NewString("heap text");
  TCode Code(Sb);
  // sub esp, 300 KiB; call the start again: every level reserves a large frame at once.
  Code.Bytes({0x81, 0xEC}).Dword(300 * 1024).Bytes({0xE8}).Dword(uint32_t(-11));
  try {
    Sb.Run(Code.Load());
    FAIL() << "no error";
  } catch (const EDSScriptError& E) {
    EXPECT_NE(E.Message().find("stack overflow"), String::npos) << E.Message();
  }
  EXPECT_EQ(Sb.StringAt(Text), "heap text");
  Sb.ReleaseString(Text);
}

namespace {
// What the host sees of its x87 after a run: the tag word (FFFFh: every register empty), TOP and
// the control word.
struct THostX87 { uint16_t Tags = 0, Top = 0, Control = 0; };
THostX87 HostX87()
{
  struct { uint16_t Control, _1, Status, _2, Tags, _3; uint32_t Rest[4]; } Env{};
  __asm__ volatile("fnstenv %0\n\tfldenv %0" : "+m"(Env));
  return {Env.Tags, uint16_t((Env.Status >> 11) & 7), Env.Control};
}
void SetHostControlWord(uint16_t AWord) { __asm__ volatile("fldcw %0" : : "m"(AWord)); }
}

// Whatever guest code leaves in the x87 (values, a moved TOP, its own control word), the host finds
// its own x87 again after the run, and the next run and its host calls start clean.
TEST_P(TDSSandboxOn, HandsTheX87BackAsTheHostHadItAfterEveryRun)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Stub = DSRegisterHostRoutine(Sb, "function ExtendedSquare(A: Integer): Integer", &ExtendedSquare);
  const TDSGuestAddress Words = Sb.AllocateStatic(4);
  Sb.Write<uint16_t>(Words, 0x0B7F);
  struct TCase { const char* Name; std::vector<Byte> Code; };
  const TCase Cases[] = {
    {"values left on the stack", {0xD9, 0xE8, 0xD9, 0xEB}},                   // fld1; fldpi
    {"TOP moved alone", {0xD9, 0xE8, 0xD9, 0xF7}},                            // fld1; fincstp
    {"a register freed", {0xD9, 0xE8, 0xDD, 0xC0}},                           // fld1; ffree st(0)
    {"pops of an empty stack", {0xDD, 0xD8, 0xDD, 0xD8}},                     // fstp st(0), twice
    {"the guest's control word", {0xD9, 0x2D, Byte(Words), Byte(Words >> 8), Byte(Words >> 16), 0x00, 0xD9, 0xE8}},
    {"FNINIT after a push", {0xD9, 0xE8, 0xDB, 0xE3}},
  };
  const THostX87 Before = HostX87();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCode Left(Sb);
    for (Byte B : C.Code)
      Left.Bytes({B});
    Left.MovEax(1).Ret();
    EXPECT_EQ(Sb.Run(Left.Load()), 1u);
    const THostX87 After = HostX87();
    EXPECT_EQ(After.Tags, 0xFFFF);
    EXPECT_EQ(After.Top, 0);
    EXPECT_EQ(After.Control, Before.Control);
    // The next run fills the stack around a host call that needs it.
    TCode Next(Sb);
    for (int I = 0; I < 7; ++I)
      Next.Bytes({0xD9, 0xE8});                // fld1
    Next.Push(12).Call(Stub);
    for (int I = 0; I < 6; ++I)
      Next.Bytes({0xDE, 0xC1});                // faddp
    Next.Bytes({0xDB, 0x1D}).Dword(Words + 0).Bytes({0xD9, 0x2D}).Dword(Words).Ret();   // fistp [Words]; fldcw [Words]
    Sb.Write<uint16_t>(Words, 0x0B7F);
    EXPECT_EQ(Sb.Run(Next.Load()), 144u);
    EXPECT_EQ(Sb.Read<Integer>(Words), 7);
    Sb.Write<uint16_t>(Words, 0x0B7F);
    Sb.FreeCode(Left.Address());
    Sb.FreeCode(Next.Address());
  }
}

namespace {
TDSGuestAddress ScaleEntry = 0;
// Runs guest code that scales its argument by 2.5 on the x87 and answers the rounded product.
Integer ScaleInGuest(TDSSandbox& ASandbox, Integer AValue)
{
  return Integer(ASandbox.Run(ScaleEntry, {uint32_t(AValue)}));
}
}

// A host routine runs guest code again, called once while the caller holds x87 values and once
// while its x87 is empty: the nested run computes with the x87 and the caller's values survive it.
TEST_P(TDSSandboxOn, RunsNestedGuestCodeBetweenTheCallersX87Values)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Stub = DSRegisterHostRoutine(Sb, "function ScaleInGuest(A: Integer): Integer", &ScaleInGuest);
  const TDSGuestAddress Cells = Sb.AllocateStatic(16);
  Sb.Write<float>(Cells, 2.5f);
  TCode Scale(Sb);
  // fild dword [esp+4]; fmul dword [Cells]; fistp dword [esp+4]; mov eax, [esp+4]; ret 4
  Scale.Bytes({0xDB, 0x44, 0x24, 0x04, 0xD8, 0x0D}).Dword(Cells)
      .Bytes({0xDB, 0x5C, 0x24, 0x04, 0x8B, 0x44, 0x24, 0x04, 0xC2, 0x04, 0x00});
  ScaleEntry = Scale.Load();
  TCode Outer(Sb);
  Outer.Bytes({0xD9, 0xE8, 0xD9, 0xEB})          // fld1; fldpi
      .Push(4).Call(Stub).Bytes({0x89, 0xC3})    // mov ebx, eax: 10
      .Bytes({0xDE, 0xC1, 0xDB, 0x1D}).Dword(Cells + 4)   // faddp; fistp [Cells+4]: 4
      .Push(6).Call(Stub)                        // 15, with the x87 empty
      .Bytes({0x01, 0xD8}).Ret();                // add eax, ebx
  EXPECT_EQ(Sb.Run(Outer.Load()), 25u);
  EXPECT_EQ(Sb.Read<Integer>(Cells + 4), 4);
  EXPECT_EQ(HostX87().Tags, 0xFFFF);
}

namespace {
// Sets the host's x87 precision flag, as long double arithmetic with a rounded result does.
void DirtyHostStatus()
{
  volatile long double X = 1;
  X = X / 3;
}
Integer DirtyInHost(Integer A)
{
  DirtyHostStatus();
  return A;
}
Integer ClearInHost(Integer A)
{
  __asm__ volatile("fnclex");
  return A;
}
TDSGuestAddress InexactEntry = 0, PlainEntry = 0;
// Runs guest code that raises the precision flag (1/pi), as a host routine that calls a script does.
Integer InexactInGuest(TDSSandbox& ASandbox, Integer A)
{
  ASandbox.Run(InexactEntry);
  return A;
}
// Runs guest code that leaves the x87 alone.
Integer PlainInGuest(TDSSandbox& ASandbox, Integer A)
{
  ASandbox.Run(PlainEntry);
  return A;
}
}

// The guest reads the x87 status word as the emulator keeps it: clear at the start of every run,
// whatever host code left in it before, and unchanged by the host code a call runs, whether the
// guest holds x87 values at the call or not.
TEST_P(TDSSandboxOn, KeepsTheGuestsX87StatusWordApartFromTheHostsCode)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Dirty = DSRegisterHostRoutine(Sb, "function DirtyInHost(A: Integer): Integer", &DirtyInHost);
  const TDSGuestAddress Clear = DSRegisterHostRoutine(Sb, "function ClearInHost(A: Integer): Integer", &ClearInHost);
  const TDSGuestAddress Nested = DSRegisterHostRoutine(Sb, "function InexactInGuest(A: Integer): Integer", &InexactInGuest);
  TCode Inexact(Sb);
  Inexact.Bytes({0xD9, 0xE8, 0xD9, 0xEB, 0xDE, 0xF9, 0xDD, 0xD8}).Ret();   // fld1; fldpi; fdivp st(1), st; fstp st(0)
  InexactEntry = Inexact.Load();
  const TDSGuestAddress Plain = DSRegisterHostRoutine(Sb, "function PlainInGuest(A: Integer): Integer", &PlainInGuest);
  TCode PlainCode(Sb);
  PlainCode.Ret();
  PlainEntry = PlainCode.Load();
  const std::initializer_list<Byte> Status = {0xDF, 0xE0, 0x0F, 0xB7, 0xC0, 0x83, 0xE0, 0x3F};   // fnstsw ax; movzx eax, ax; and eax, 3Fh
  TCode First(Sb);
  First.Bytes(Status).Ret();
  DirtyHostStatus();
  EXPECT_EQ(Sb.Run(First.Load()), 0u) << "a run starts with no exception flag";

  // fld1; fldz; fdivp st(1), st: 1/0 raises the zero divide flag and leaves infinity held
  struct TCase { const char* Name; std::vector<Byte> Before, After; TDSGuestAddress Host; uint32_t Flags; TDSGuestAddress Then = 0; };
  const TCase Cases[] = {
    {"the guest's flag over a call, x87 empty", {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9, 0xDD, 0xD8}, {}, Clear, 0x04},
    {"the host's flag, x87 empty", {}, {}, Dirty, 0},
    // the value held over the call, popped after it (fstp st(0))
    {"the guest's flag over a call, a value held", {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9}, {0xDD, 0xD8}, Clear, 0x04},
    {"the host's flag, a value held", {0xD9, 0xE8}, {0xDD, 0xD8}, Dirty, 0},
    // ffree st(0); fincstp: empty again, by a way the translation does not count
    {"the guest's flag over a call, the x87 emptied by hand", {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9, 0xDD, 0xC0, 0xD9, 0xF7},
     {}, Clear, 0x04},
    {"the host's flag, the x87 emptied by hand", {0xD9, 0xE8, 0xDD, 0xC0, 0xD9, 0xF7}, {}, Dirty, 0},
    {"nested guest code's flag, x87 empty", {}, {}, Nested, 0},
    {"the guest's flag over nested guest code", {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9, 0xDD, 0xD8}, {}, Nested, 0x04},
    {"the guest's flag over nested guest code, a value held", {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9}, {0xDD, 0xD8}, Nested, 0x04},
    {"the guest's flag over nested guest code without x87 and a call after it",
     {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9, 0xDD, 0xD8}, {}, Plain, 0x04, Clear},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCode Code(Sb);
    for (Byte B : C.Before)
      Code.Bytes({B});
    Code.Push(1).Call(C.Host);
    if (C.Then)
      Code.Push(1).Call(C.Then);
    for (Byte B : C.After)
      Code.Bytes({B});
    Code.Bytes(Status).Ret();
    EXPECT_EQ(Sb.Run(Code.Load()), C.Flags);
    Sb.FreeCode(Code.Address());
  }
}

// The engine runs the x87 with 133Fh (the processor keeps 137Fh), which computes as the guest's
// 037Fh does; another host control word is the host's again after the run, and the guest computes
// with its own meanwhile.
TEST_P(TDSSandboxOn, ComputesWithTheGuestsControlWordWhateverTheHostSet)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Stub = DSRegisterHostRoutine(Sb, "function RoundHalf(A: Integer): Integer", &RoundHalf);
  const TDSGuestAddress Cells = Sb.AllocateStatic(16);
  const uint32_t Third = std::bit_cast<uint32_t>(1.0f / 3.0f);
  TCode Code(Sb);
  // 2.5 rounded by the host, then 1/3 * 3 - 1 in the guest's precision, as a float
  Code.Push(2).Call(Stub).Bytes({0xA3}).Dword(Cells)   // mov [Cells], eax
      .Bytes({0xC7, 0x05}).Dword(Cells + 4).Dword(Third)
      .Bytes({0xD9, 0x05}).Dword(Cells + 4).Bytes({0xC7, 0x05}).Dword(Cells + 8).Dword(3)
      .Bytes({0xDA, 0x0D}).Dword(Cells + 8).Bytes({0xD9, 0xE8, 0xDE, 0xE9})   // fimul [Cells+8]; fld1; fsubp
      .Bytes({0xDD, 0x1D}).Dword(Cells + 8).Ret();        // fstp qword [Cells+8]
  const TDSGuestAddress Entry = Code.Load();
  const uint16_t Saved = HostX87().Control;
  double Expected = 0;
  for (const uint16_t Host : {uint16_t(0x037F), uint16_t(0x133F), uint16_t(0x027F)}) {
    SCOPED_TRACE(Host);
    SetHostControlWord(Host);
    const uint16_t Kept = HostX87().Control;
    Sb.Run(Entry);
    EXPECT_EQ(HostX87().Control, Kept);
    SetHostControlWord(Saved);
    EXPECT_EQ(Sb.Read<Integer>(Cells), 2);
    const double Residue = Sb.Read<double>(Cells + 8);
    if (Host == 0x037F)
      Expected = Residue;
    EXPECT_EQ(Residue, Expected);              // as the guest's 64-bit precision computes it
  }
}

namespace {
TDSGuestAddress Elsewhere = 0;
void ReturnElsewhere(TDSSandbox& ASandbox, TDSPointer ASlot) { ASandbox.Write<uint32_t>(ASlot.Address, Elsewhere); }
void LeaveEax(Integer) {}
}

// A host call returns where its return address says when it comes back (a routine may rewrite
// it), and a procedure leaves EAX as the caller had it.
TEST_P(TDSSandboxOn, ReturnsFromAHostCallWhereTheStackSays)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress Redirect = DSRegisterHostRoutine(Sb, "procedure ReturnElsewhere(Slot: Pointer)", &ReturnElsewhere);
  const TDSGuestAddress Keep = DSRegisterHostRoutine(Sb, "procedure LeaveEax(A: Integer)", &LeaveEax);
  TCode Code(Sb);
  // mov eax, esp; sub eax, 8: where the call below puts its return address
  Code.Bytes({0x89, 0xE0, 0x83, 0xE8, 0x08, 0x50}).Call(Redirect).MovEax(1).Ret();
  Elsewhere = Code.Here();
  Code.MovEax(0x1234).Push(9).Call(Keep).Ret();
  EXPECT_EQ(Sb.Run(Code.Load()), 0x1234u);
}

// Joins copy both texts into a block of the right size class; the heap's books take a block back
// once, at its start, and hand it out again.
TEST_P(TDSSandboxOn, JoinsStringsAndKeepsTheHeapsBooks)
{
  TDSSandbox Sb(GetParam());
  const TDSGuestAddress V = Sb.AllocateStatic(4);
  const TDSGuestAddress Pool = Sb.AllocatePool(TDSSandbox::LiteralBytes("Row "));
  const TDSGuestAddress Literal = Sb.NewLiteral(Pool, "Row ");
  const String Long(200, 'x');
  enum TTail : Byte { tText, tItself };
  struct TJoin { const char* Name; String Head; String Tail; bool LiteralHead; TTail Kind; };
  const TJoin Joins[] = {
    {"to an empty string", "", "abc", false, tText},       {"of an empty string", "abc", "", false, tText},
    {"to a literal", "", "17", true, tText},               {"across size classes", "0123456", Long, false, tText},
    {"of the string itself", "abcd", "abcd", false, tItself},
  };
  for (const TJoin& J : Joins) {
    SCOPED_TRACE(J.Name);
    if (J.LiteralHead)
      Sb.AssignString(V, Literal);
    else
      Sb.SetString(V, J.Head);
    const String Head = J.LiteralHead ? String("Row ") : J.Head;
    const TDSGuestAddress Tail = J.Kind == tItself ? Sb.Read<TDSGuestAddress>(V) : Sb.NewString(J.Tail);
    Sb.AppendString(V, Tail);
    const String Joined = Head + J.Tail;
    const TDSGuestAddress Ref = Sb.Read<TDSGuestAddress>(V);
    EXPECT_EQ(Sb.StringAt(Ref), Joined);
    if (Ref) {
      EXPECT_EQ(Sb.Read<Byte>(Ref + uint32_t(Joined.size())), 0);   // ends with a zero byte
    }
    if (J.Kind == tText)
      Sb.ReleaseString(Tail);
    Sb.DestroyString(V);
    EXPECT_EQ(Sb.LiveStrings(), 0);
    EXPECT_EQ(Sb.HeapLiveBlocks(), 0u);
  }
  const TDSGuestAddress A = Sb.HeapAllocate(40);
  Sb.Write<Integer>(A + 4, 7);
  EXPECT_THROW(Sb.HeapFree(A + 16), EDSScriptError);   // inside the block
  Sb.HeapFree(A);
  EXPECT_THROW(Sb.HeapFree(A), EDSScriptError);        // twice
  EXPECT_EQ(Sb.HeapAllocate(33), A);                    // the same class again, cleared
  EXPECT_EQ(Sb.Read<Integer>(A + 4), 0);
  EXPECT_EQ(Sb.HeapLiveBlocks(), 1u);
}
