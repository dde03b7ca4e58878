// x64_linker_test.cpp - programs built through the emitter, linked into the sandbox and run.
#include <gtest/gtest.h>

#include "script/host_binding.h"
#include "script/program.h"
#include "script/sandbox/host_routine.h"
#include "script/script_cpus.h"
#include "script/x64_linker.h"

namespace {

// Builds small script programs by calling the emitter directly, then links them into a sandbox,
// runs them and checks what reached the host. The path is the same in each test that runs code:
// declare variables and constants, emit into the command list the linker made for the program,
// link, run. Linked code reports back through host routines that write to globals such as these,
// so the expected lists check both the values and their order. Other tests stop earlier and look
// at refused links, emitted commands or signature matching.
std::vector<Integer> Recorded;
String RecordedText;
void Record(Integer AValue) { Recorded.push_back(AValue); }
void RecordText(const String& AText) { RecordedText += AText + ";"; }
String Greet(const String& AName) { return "Hello, " + AName; }

// Holds the arguments of the latest Probe call. The fixture does not reset it, so it means
// something only after a run that called Probe.
struct TProbeSeen { Integer I; Byte B; int8_t C; float F; String S; };
TProbeSeen ProbeSeen;
// V stands for a script variable passed by reference: Set writes through to it. The script can
// therefore read the new value after the call, 5 becoming 1005.
void Probe(Integer I, Byte B, int8_t C, float F, const String& S, TDSVar<Integer> V)
{
  ProbeSeen = {I, B, C, F, S};
  V.Set(V.Get() + 1000);
}

// A host unit and a main program, with helpers that emit calls the way the code generator does.
class TLinkFixture
{
public:
  // The default processor kind serves the tests that are not repeated for each processor.
  explicit TLinkFixture(TDSCpuKind AKind = ckAuto) : Sb(AKind), Unit("Host", nullptr, 386), Main(new TDSProgram("main", nullptr, rkProcedure, nullptr, nullptr, 0))
  {
    // The globals outlive a fixture. Tests compare whole lists, so leftovers from an earlier test
    // or table case would make them fail.
    Recorded.clear();
    RecordedText.clear();
    RecordFn = Host("Record", DSRegisterHostRoutine(Sb, "procedure Record(V: Integer)", &Record), nullptr,
                    {{"V", DSIntegerType(), 0}});
    RecordTextFn = Host("RecordText", DSRegisterHostRoutine(Sb, "procedure RecordText(const S: String)", &RecordText),
                        nullptr, {{"S", DSStringType(), dfReadOnly}});
    // Main is registered here, so Code(Main) works at once; adding it a second time yields null.
    Linker.AddProgram(Main.get());
  }

  struct TParam { const char* Name; TDSTypeBase* Type; Word Flags; };
  // Declares a host routine to the script side. AAddress is the guest address its registration
  // returned, and a null AResult makes it a procedure. Parameters must be listed in the order of
  // the C++ routine, with matching types and flags, because nothing here compares the two.
  TDSFunction* Host(const char* AName, TDSGuestAddress AAddress, TDSTypeBase* AResult, std::vector<TParam> AParams)
  {
    auto* F = new TDSFunction(AName, &Unit, Word(dfAbsolute | dfHost), AResult ? rkFunction : rkProcedure, AResult);
    for (const TParam& P : AParams)
      F->CreateLocal(P.Name, Word(dfParameter | P.Flags), {}, 0, P.Type);
    F->SetAddress(Integer(AAddress));
    Unit.AddFunction(F);
    return F;
  }

  // A constant is declared in the program whose code uses it, so P should be the same program that
  // is passed to the emitter call.
  TDSConstant* K(TDSProgram* P, Int64 AValue, TDSTypeBase* AType = DSIntegerType()) { return P->DeclareConstant("", 0, AValue, AType); }
  TDSConstant* S(TDSProgram* P, const String& AText) { return P->DeclareConstant("", 0, AText, DSStringType()); }
  TDSVariable* Var(TDSProgram* P, TDSTypeBase* AType, const char* AName = "") { return P->CreateLocal(AName, 0, {}, 0, AType); }

  // Pushes the arguments last to first (skipping a hidden result parameter) and calls.
  bool Call(TX64_Commands& L, TDSProgram* P, TDSFunction* F, std::vector<const TDSBaseObject*> AArgs,
            const TDSVariable* AReceiver = nullptr)
  {
    // Only a script function can have its result parameter left out of this list. Bump, which
    // returns a string, is thus called with no arguments and a receiver. A host function fails the
    // cast and keeps all its declared parameters, as Greet keeps S.
    std::vector<TDSVariable*> Params;
    auto* Callee = dynamic_cast<TDSProgram*>(F);
    for (int I = 0; I < F->ParamCount(); ++I)
      if (!Callee || F->Param(I) != Callee->ResultVariable() || !Callee->HiddenResult())
        Params.push_back(F->Param(I));
    // A wrong argument count is refused before anything is emitted.
    if (Params.size() != AArgs.size())
      return false;
    // The index is tested before it is lowered, so the unsigned counter ends cleanly: two
    // arguments give 1, then 0, and an empty list gives no pass. Pushing the last one first leaves
    // the first argument at the lowest address. When a push fails, the earlier ones stay in the
    // command list, so the caller should give up on that code.
    for (size_t I = AArgs.size(); I-- > 0;)
      if (!L.PushArgument(P, Params[I], AArgs[I]))
        return false;
    return L.EmitCall(P, F, AReceiver);
  }

  // Dereferences the lookup, so P must already have been added to the linker.
  TX64_Commands& Code(TDSProgram* P) { return *Linker.FindProgram(P); }
  // Starts the code of a nested program. The tests follow its body with ReturnToParent before they
  // go on with another program.
  TX64_LinkerProg* Nested(TDSProgram* P) { return Linker.AddProgram(P); }

  // Members are destroyed in reverse order, so the linker and the main program go first and the
  // sandbox last. Linked code gives its block back to the sandbox, which must still exist then.
  TDSSandbox Sb;
  TDSTypeBase Unit;
  std::unique_ptr<TDSProgram> Main;
  TX64_Linker Linker;
  TDSFunction* RecordFn;
  TDSFunction* RecordTextFn;
};

} // namespace

// Tests that run linked code run on each processor.
using TX64_LinkerOn = TScriptCpuTest;
// Each test body has to hand GetParam() to its fixture; without it every repetition would run on
// the default processor kind.
INSTANTIATE_TEST_SUITE_P(Cpus, TX64_LinkerOn, ScriptCpus(), ScriptCpuName);

// Three calls feed each other: Inc(41) gives 42, Mul(-6, 7) gives -42, and Inc of that result
// gives -41. The last one shows that a receiver can serve as a later argument.
TEST_P(TX64_LinkerOn, LinksNestedFunctionsIntoOneBlockAndCallsEach)
{
  TLinkFixture F(GetParam());
  TDSProgram* Main = F.Main.get();
  auto* Inc = static_cast<TDSProgram*>(Main->DeclareFunction("Inc", DSIntegerType(), rkFunction));
  TDSVariable* A = Inc->CreateLocal("a", dfParameter, {}, 0, DSIntegerType());
  auto* Mul = static_cast<TDSProgram*>(Main->DeclareFunction("Mul", DSIntegerType(), rkFunction));
  TDSVariable* X = Mul->CreateLocal("x", dfParameter, {}, 0, DSIntegerType());
  TDSVariable* Y = Mul->CreateLocal("y", dfParameter, {}, 0, DSIntegerType());
  TDSVariable* T1 = F.Var(Main, DSIntegerType());
  TDSVariable* T2 = F.Var(Main, DSIntegerType());
  TDSVariable* T3 = F.Var(Main, DSIntegerType());

  TX64_Commands& IncCode = *F.Nested(Inc);
  ASSERT_TRUE(IncCode.AssignNumeric(Inc, Inc->ResultVariable(), A));
  ASSERT_TRUE(IncCode.AddTo(Inc, Inc->ResultVariable(), F.K(Inc, 1)));
  ASSERT_TRUE(IncCode.EmitExit(Inc));
  F.Linker.ReturnToParent(Inc);
  TX64_Commands& MulCode = *F.Nested(Mul);
  // Unlike Inc, this body has no EmitExit at its end, and the call must still return with the
  // product in the result.
  ASSERT_TRUE(MulCode.AssignNumeric(Mul, Mul->ResultVariable(), X));
  ASSERT_TRUE(MulCode.MultiplyBy(Mul, Mul->ResultVariable(), Y));
  F.Linker.ReturnToParent(Mul);

  TX64_Commands& L = F.Code(Main);
  ASSERT_TRUE(F.Call(L, Main, Inc, {F.K(Main, 41)}, T1));
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {T1}));
  ASSERT_TRUE(F.Call(L, Main, Mul, {F.K(Main, -6), F.K(Main, 7)}, T2));
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {T2}));
  ASSERT_TRUE(F.Call(L, Main, Inc, {T2}, T3));
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {T3}));
  ASSERT_TRUE(F.Linker.Link(F.Sb)) << F.Linker.LastError();

  // The function added last lies first, the main program last.
  ASSERT_TRUE(Main->HasCode());
  const uint32_t Base = Main->Code()->Code();
  EXPECT_EQ(uint32_t(Mul->Address()), Base);
  EXPECT_LT(Mul->Address(), Inc->Address());
  EXPECT_LT(Inc->Address(), Main->Address());
  // Three Integers of 4 bytes make the 12, placed downwards from EBP at -4, -8 and -12. The same
  // 12 is the operand of the stack adjustment in the prologue checked below.
  EXPECT_EQ(Main->FrameSize(), 12);
  EXPECT_EQ(T1->Address(), -4);
  EXPECT_EQ(T3->Address(), -12);
  EXPECT_EQ(X->Address(), 12);                 // level 1: the display entry lies at EBP + 8
  EXPECT_EQ(Y->Address(), 16);
  // The display entry counts as an argument: 4 bytes for it and 4 each for x and y.
  EXPECT_EQ(Mul->ArgumentSize(), 12);
  // prologue: push ebp; mov ebp, esp; sub esp, imm32
  const std::vector<Byte> Prologue = {0x55, 0x8B, 0xEC, 0x81, 0xEC, 12, 0, 0, 0};
  std::vector<Byte> Head(Prologue.size());
  F.Sb.ReadBytes(uint32_t(Main->Address()), Head.data(), uint32_t(Head.size()));
  EXPECT_EQ(Head, Prologue);

  Main->Run();
  EXPECT_EQ(Recorded, (std::vector<Integer>{42, -42, -41}));
}

// Covers constants, variables, a string literal and a by-reference parameter in one call. The
// parameter types differ in size and signedness, so a wrong extension or a shifted stack slot
// would show in ProbeSeen.
TEST_P(TX64_LinkerOn, PassesEveryArgumentKindToAHostRoutine)
{
  TLinkFixture F(GetParam());
  TDSProgram* Main = F.Main.get();
  TDSFunction* ProbeFn = F.Host("Probe", DSRegisterHostRoutine(F.Sb, "procedure Probe(...)", &Probe), nullptr,
                                {{"I", DSIntegerType(), 0}, {"B", DSByteType(), 0}, {"C", DSCharType(), 0},
                                 {"F", DSFloatType(), 0}, {"S", DSStringType(), dfReadOnly},
                                 {"V", DSIntegerType(), dfByRef}});
  TDSVariable* B = F.Var(Main, DSByteType());
  TDSVariable* C = F.Var(Main, DSCharType());
  TDSVariable* N = F.Var(Main, DSSmallIntType());
  TDSVariable* V = F.Var(Main, DSIntegerType());
  TX64_Commands& L = F.Code(Main);
  ASSERT_TRUE(L.AssignNumeric(Main, B, F.K(Main, 200)));
  ASSERT_TRUE(L.AssignNumeric(Main, C, F.K(Main, -1)));
  ASSERT_TRUE(L.AssignNumeric(Main, N, F.K(Main, -300)));
  ASSERT_TRUE(L.AssignNumeric(Main, V, F.K(Main, 5)));
  ASSERT_TRUE(F.Call(L, Main, ProbeFn, {F.K(Main, -123456), B, C, N, F.S(Main, "text"), V}));
  // Recording V afterwards proves that the routine changed the script's own variable and not a
  // temporary copy.
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {V}));
  ASSERT_TRUE(F.Linker.Link(F.Sb)) << F.Linker.LastError();
  Main->Run();
  EXPECT_EQ(ProbeSeen.I, -123456);
  EXPECT_EQ(ProbeSeen.B, 200);
  EXPECT_EQ(ProbeSeen.C, -1);
  EXPECT_EQ(ProbeSeen.F, -300.0f);             // an integer variable arrives as the equal single
  EXPECT_EQ(ProbeSeen.S, "text");
  EXPECT_EQ(Recorded, (std::vector<Integer>{1005}));
  EXPECT_EQ(F.Sb.LiveStrings(), 0);            // the literal lives in the constant pool
}

TEST_P(TX64_LinkerOn, FillsTheReceiverOfAStringFunctionAndReleasesIt)
{
  TLinkFixture F(GetParam());
  TDSProgram* Main = F.Main.get();
  TDSFunction* GreetFn = F.Host("Greet", DSRegisterHostRoutine(F.Sb, "function Greet(const S: String): String", &Greet),
                                DSStringType(), {{"S", DSStringType(), dfReadOnly}});
  TDSVariable* R = F.Var(Main, DSStringType());
  TX64_Commands& L = F.Code(Main);
  // The call releases whatever text the receiver holds, so R must be empty before its first use
  // and not hold leftover stack bytes.
  ASSERT_TRUE(L.ZeroVariable(Main, R));
  ASSERT_TRUE(F.Call(L, Main, GreetFn, {F.S(Main, "World")}, R));
  ASSERT_TRUE(F.Call(L, Main, F.RecordTextFn, {R}));
  // R is both argument and receiver here. Its old text has to stay alive until Greet has read it;
  // the result is "Hello, Hello, World".
  ASSERT_TRUE(F.Call(L, Main, GreetFn, {R}, R));       // the receiver's old text is released
  ASSERT_TRUE(F.Call(L, Main, F.RecordTextFn, {R}));
  // Drops the last text R holds; the count of zero live strings below depends on it.
  ASSERT_TRUE(F.Call(L, Main, DSStringType()->Destructor(), {R}));
  ASSERT_TRUE(F.Linker.Link(F.Sb)) << F.Linker.LastError();
  Main->Run();
  EXPECT_EQ(RecordedText, "Hello, World;Hello, Hello, World;");
  EXPECT_EQ(F.Sb.LiveStrings(), 0);
}

// X starts at 10, Bump adds 1 and then calls Deeper, which adds 100, giving 111. Neither function
// has X among its own variables, so both must reach the frame of Main, one from a level down and
// one from two.
TEST_P(TX64_LinkerOn, ReachesVariablesOfTheEnclosingProgramThroughTheDisplay)
{
  TLinkFixture F(GetParam());
  TDSProgram* Main = F.Main.get();
  TDSVariable* X = F.Var(Main, DSIntegerType(), "x");
  auto* Bump = static_cast<TDSProgram*>(Main->DeclareFunction("Bump", DSStringType(), rkFunction));
  auto* Deeper = static_cast<TDSProgram*>(Bump->DeclareFunction("Deeper", nullptr, rkProcedure));
  TDSVariable* R = F.Var(Main, DSStringType());

  TX64_Commands& DeeperCode = *F.Nested(Deeper);           // level 2, two levels down
  ASSERT_TRUE(DeeperCode.AddTo(Deeper, X, F.K(Deeper, 100)));
  F.Linker.ReturnToParent(Deeper);
  TX64_Commands& BumpCode = *F.Nested(Bump);               // level 1 with a hidden result address
  ASSERT_TRUE(BumpCode.AddTo(Bump, X, F.K(Bump, 1)));
  ASSERT_TRUE(F.Call(BumpCode, Bump, Deeper, {}));
  F.Linker.ReturnToParent(Bump);

  TX64_Commands& L = F.Code(Main);
  ASSERT_TRUE(L.AssignNumeric(Main, X, F.K(Main, 10)));
  ASSERT_TRUE(L.ZeroVariable(Main, R));
  // Bump is given no arguments because its hidden result is left out of the count; R supplies the
  // address instead.
  ASSERT_TRUE(F.Call(L, Main, Bump, {}, R));
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {X}));
  ASSERT_TRUE(F.Linker.Link(F.Sb)) << F.Linker.LastError();
  // The hidden result address takes EBP + 8, the place where a function without one has its
  // display entry.
  EXPECT_EQ(Bump->ResultVariable()->Address(), 8);
  Main->Run();
  EXPECT_EQ(Recorded, (std::vector<Integer>{111}));
}

// The first division must work: 70000 div 10 is 7000, and 70000 does not fit in 16 bits. The
// modulo by zero then stops the program, so the second Record is never reached and the list keeps
// one entry.
TEST_P(TX64_LinkerOn, SurfacesAGuestDivisionByZeroAsAScriptError)
{
  TLinkFixture F(GetParam());
  TDSProgram* Main = F.Main.get();
  TDSVariable* X = F.Var(Main, DSIntegerType());
  TDSVariable* Y = F.Var(Main, DSByteType());
  TX64_Commands& L = F.Code(Main);
  ASSERT_TRUE(L.AssignNumeric(Main, X, F.K(Main, 70000)));
  ASSERT_TRUE(L.AssignNumeric(Main, Y, F.K(Main, 10)));
  ASSERT_TRUE(L.DivideBy(Main, X, Y));                     // Integer div Byte divides at 32 bits
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {X}));
  ASSERT_TRUE(L.AssignNumeric(Main, Y, F.K(Main, 0)));
  ASSERT_TRUE(L.ModuloBy(Main, X, Y));
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {X}));
  ASSERT_TRUE(F.Linker.Link(F.Sb)) << F.Linker.LastError();
  try {
    Main->Run();
    FAIL() << "no error";
  } catch (const EDSScriptError& E) {
    EXPECT_NE(E.Message().find("division by zero"), String::npos) << E.Message();
  }
  EXPECT_EQ(Recorded, (std::vector<Integer>{7000}));
}

namespace {
// The host routine receives only script arguments, so the program to run is passed through this
// global. It points to a local of the test below and is valid only while that test runs.
TDSProgram* InnerProgram = nullptr;
Integer RunInnerProgram(Integer AValue)
{
  // Recorded before the inner run, so that the list shows the order in which the programs were
  // entered.
  Recorded.push_back(AValue);
  InnerProgram->Run();
  return AValue * 2;
}
}

// The main program passes 21, the inner one records 77, and the routine returns 42, to which the
// main program adds 1. The final 43 appears only if the outer run continues with its frame and
// registers intact.
TEST_P(TX64_LinkerOn, ReturnsToTheCallerAfterAHostRoutineRanAnotherProgram)
{
  TLinkFixture F(GetParam());
  TDSFunction* RunFn = F.Host("RunInner", DSRegisterHostRoutine(F.Sb, "function RunInner(V: Integer): Integer",
                                                                &RunInnerProgram), DSIntegerType(), {{"V", DSIntegerType(), 0}});
  // Inner has a linker of its own but shares the sandbox, so two linked programs exist side by
  // side. Being declared after the fixture, it is destroyed before the sandbox.
  TDSProgram Inner("inner", nullptr, rkProcedure, nullptr, nullptr, 0);
  TX64_Linker InnerLinker;
  TX64_Commands& IL = *InnerLinker.AddProgram(&Inner);
  ASSERT_TRUE(F.Call(IL, &Inner, F.RecordFn, {F.K(&Inner, 77)}));
  ASSERT_TRUE(InnerLinker.Link(F.Sb)) << InnerLinker.LastError();
  InnerProgram = &Inner;

  TDSProgram* Main = F.Main.get();
  TDSVariable* R = F.Var(Main, DSIntegerType());
  TX64_Commands& L = F.Code(Main);
  ASSERT_TRUE(F.Call(L, Main, RunFn, {F.K(Main, 21)}, R));
  ASSERT_TRUE(L.AddTo(Main, R, F.K(Main, 1)));
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {R}));
  ASSERT_TRUE(F.Linker.Link(F.Sb)) << F.Linker.LastError();
  Main->Run();
  EXPECT_EQ(Recorded, (std::vector<Integer>{21, 77, 43}));
}

// Each case compares A with B and records 1 if the jump was taken, 0 if not.
TEST_P(TX64_LinkerOn, JumpsByTheRelationAndTheSignednessOfBothValues)
{
  struct TCase { Integer A; TDSTypeBase* (*AType)(); TX64Relation Rel; Integer B; TDSTypeBase* (*BType)(); bool BConst; bool Taken; };
  // The values are chosen so that a wrong extension flips the answer. Byte 200 read as signed
  // would be -56 and so below 100; Word 65535 would be -1 and no longer greater than 1; SmallInt
  // -1 read as unsigned would be 65535 and not below 1.
  const TCase Cases[] = {
    {200, DSByteType, relLess, 100, DSIntegerType, true, false},     // a Byte of 200 is not below 100
    {200, DSByteType, relGreater, -1, DSIntegerType, true, true},
    {-1, DSCharType, relLess, 300, DSIntegerType, true, true},
    {5, DSIntegerType, relLess, 5, DSIntegerType, false, false},
    {5, DSIntegerType, relLessEqual, 5, DSIntegerType, false, true},
    {-2, DSIntegerType, relLess, 3, DSIntegerType, false, true},
    {65535, DSWordType, relGreater, 1, DSSmallIntType, false, true},
    {-1, DSSmallIntType, relLess, 1, DSWordType, false, true},
    {250, DSByteType, relGreater, 5, DSByteType, false, true},
    {7, DSIntegerType, relNotEqual, 7, DSIntegerType, true, false},
    {3, DSFloatType, relLess, 4, DSIntegerType, false, true},
    {3, DSIntegerType, relGreaterEqual, 4, DSFloatType, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(String(C.AType()->Name()) + " " + std::to_string(C.A) + " rel " + std::to_string(int(C.Rel)) + " " +
                 C.BType()->Name() + " " + std::to_string(C.B));
    // A new fixture for each case gives an empty record list and a main program without earlier
    // code.
    TLinkFixture F(GetParam());
    TDSProgram* Main = F.Main.get();
    TDSVariable* A = F.Var(Main, C.AType());
    // The cast gives both branches a common pointer type. A constant carries its own type, while a
    // variable is filled by an assignment below.
    TDSBaseObject* B = C.BConst ? static_cast<TDSBaseObject*>(F.K(Main, C.B, C.BType())) : F.Var(Main, C.BType());
    TDSLabel Taken("", nullptr, 0), Done("", nullptr, 0);
    TX64_Commands& L = F.Code(Main);
    ASSERT_TRUE(L.AssignNumeric(Main, A, F.K(Main, C.A)));
    if (!C.BConst) {
      ASSERT_TRUE(L.AssignNumeric(Main, static_cast<TDSVariable*>(B), F.K(Main, C.B)));
    }
    // When the relation fails, control falls through, records 0 and jumps over the other call to
    // Done. Otherwise it lands on Taken and records 1. Both labels are used before they are
    // defined, so forward jumps are covered too.
    ASSERT_TRUE(L.CompareJump(Main, C.Rel, A, &Taken, B));
    ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {F.K(Main, 0)}));
    ASSERT_TRUE(L.JumpTo(&Done));
    ASSERT_TRUE(L.DefineLabel(&Taken));
    ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {F.K(Main, 1)}));
    ASSERT_TRUE(L.DefineLabel(&Done));
    ASSERT_TRUE(F.Linker.Link(F.Sb)) << F.Linker.LastError();
    Main->Run();
    EXPECT_EQ(Recorded, (std::vector<Integer>{C.Taken ? 1 : 0}));
  }
}

// The float part computes (40000 + 0 + 3000000000) / 1000 = 3000040. Read as signed 32 bits,
// 3000000000 would be -1294967296, and the quotient would be negative.
TEST_P(TX64_LinkerOn, ComputesWithFloatsAndIntegers)
{
  TLinkFixture F(GetParam());
  TDSProgram* Main = F.Main.get();
  TDSVariable* X = F.Var(Main, DSFloatType());
  TDSVariable* W = F.Var(Main, DSWordType());
  TDSVariable* L32 = F.Var(Main, DSLongWordType());
  TDSVariable* I = F.Var(Main, DSIntegerType());
  TDSVariable* B = F.Var(Main, DSByteType());
  TX64_Commands& L = F.Code(Main);
  ASSERT_TRUE(L.AssignNumeric(Main, W, F.K(Main, 40000)));
  ASSERT_TRUE(L.AssignNumeric(Main, X, W));                       // Word 40000 stays positive
  ASSERT_TRUE(L.AddTo(Main, X, F.K(Main, 0, DSFloatType())));
  ASSERT_TRUE(L.AssignNumeric(Main, L32, F.K(Main, Int64(3000000000))));
  ASSERT_TRUE(L.AddTo(Main, X, L32));                             // LongWord above 2^31 stays positive
  ASSERT_TRUE(L.DivideBy(Main, X, F.K(Main, 1000)));
  ASSERT_TRUE(L.AddTo(Main, I, X));                               // stored rounded
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {I}));
  ASSERT_TRUE(L.AssignNumeric(Main, B, F.K(Main, 200)));
  ASSERT_TRUE(L.SubtractFrom(Main, B, F.K(Main, 50)));
  ASSERT_TRUE(L.ShiftLeftBy(Main, B, F.K(Main, 1)));              // 150 << 1 wraps to 44 in a Byte
  ASSERT_TRUE(L.AssignNumeric(Main, I, B));
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {I}));
  // 0x0F0F and 0xFF leaves 0x0F; xor with 0x100 then gives 0x10F.
  ASSERT_TRUE(L.AssignNumeric(Main, I, F.K(Main, 0x0F0F)));
  ASSERT_TRUE(L.AndWith(Main, I, F.K(Main, 0xFF)));
  ASSERT_TRUE(L.XorWith(Main, I, F.K(Main, 0x100)));
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {I}));
  // B still holds 44 from the byte arithmetic above and is the shift count here. Shifting right by
  // 12 drops three hex digits, leaving 0x12345.
  ASSERT_TRUE(L.AssignNumeric(Main, I, F.K(Main, 0x12345678)));
  ASSERT_TRUE(L.ShiftRightBy(Main, I, B));                        // by a variable count: 44 & 31 = 12
  ASSERT_TRUE(F.Call(L, Main, F.RecordFn, {I}));
  ASSERT_TRUE(F.Linker.Link(F.Sb)) << F.Linker.LastError();
  Main->Run();
  EXPECT_EQ(Recorded, (std::vector<Integer>{3000040, 44, 0x10F, 0x12345}));
}

TEST(TX64_Linker, RefusesProgramsItCannotLink)
{
  {
    TLinkFixture F;
    TDSLabel Nowhere("", nullptr, 0);
    // The label is never defined, so emitting the jump succeeds and only linking can find that it
    // has no target.
    ASSERT_TRUE(F.Code(F.Main.get()).JumpTo(&Nowhere));
    EXPECT_FALSE(F.Linker.Link(F.Sb));
    EXPECT_FALSE(F.Main->HasCode());
  }
  {
    // Parameters of more than 65535 bytes cannot be removed by RET.
    TLinkFixture F;
    // 17000 Integers of 4 bytes make 68000 bytes. The declaration itself is accepted; the refusal
    // comes from Link, with the limit named in the message.
    TDSTypeArray* Big = F.Main->DeclareArrayType("Big", 0, DSIntegerType(), 17000, 1);
    auto* G = static_cast<TDSProgram*>(F.Main->DeclareFunction("G", nullptr, rkProcedure));
    ASSERT_NE(G->CreateLocal("a", dfParameter, {}, 0, Big), nullptr);
    F.Nested(G);
    F.Linker.ReturnToParent(G);
    EXPECT_FALSE(F.Linker.Link(F.Sb));
    EXPECT_NE(F.Linker.LastError().find("65535"), String::npos);
  }
  {
    // A frame larger than the script stack.
    TLinkFixture F;
    // 1 << 20 Integers of 4 bytes need 4 MiB of frame.
    TDSTypeArray* Huge = F.Main->DeclareArrayType("Huge", 0, DSIntegerType(), 1 << 20, 1);
    F.Var(F.Main.get(), Huge);
    EXPECT_FALSE(F.Linker.Link(F.Sb));
  }
  TLinkFixture F;
  EXPECT_EQ(F.Linker.AddProgram(F.Main.get()), nullptr);          // already there
  F.Linker.Clear();
  EXPECT_FALSE(F.Linker.Link(F.Sb));
}

// Looks at the command list alone: nothing is linked or run, so no sandbox is needed.
TEST(TX64_Commands, EmitsTheInstructionsTheValuesNeed)
{
  TDSProgram Main("main", nullptr, rkProcedure, nullptr, nullptr, 0);
  TDSVariable* T = Main.CreateLocal("t", 0, {}, 0, DSIntegerType());
  TDSVariable* W = Main.CreateLocal("w", 0, {}, 0, DSWordType());
  TDSVariable* S = Main.CreateLocal("s", 0, {}, 0, DSStringType());
  TDSTypeArray* A12 = Main.DeclareArrayType("A12", 0, DSIntegerType(), 3, 1);
  TDSVariable* R = Main.CreateLocal("r", 0, {}, 0, A12);
  // Turns a command list into instruction names. A command without a row is a marker, which has no
  // name of its own.
  auto Names = [](const TX64_Commands& L) {
    std::vector<String> Result;
    for (int I = 0; I < L.Count(); ++I)
      Result.push_back(L.Command(I).Row ? L.Command(I).Row->Owner()->Name() : "marker");
    return Result;
  };
  using V = std::vector<String>;
  TX64_Commands L1;
  // The Word operand is first widened to 32 bits with zeros in a register, because the addition
  // works on a full Integer.
  ASSERT_TRUE(L1.AddTo(&Main, T, W));
  EXPECT_EQ(Names(L1), (V{"mov.u", "i.add"}));
  EXPECT_EQ(L1.Command(0).Row->Lead, 0x0F);                       // MOVZX into ECX
  EXPECT_EQ(L1.Command(0).Op1.Reg.Number, rECX);
  TX64_Commands L2;
  ASSERT_TRUE(L2.ZeroVariable(&Main, S));
  // A string variable is cleared in place by storing a zeroed register, while the array of three
  // Integers below goes through a call with two pushed arguments.
  EXPECT_EQ(Names(L2), (V{"xor", "mov.u"}));
  TX64_Commands L3;
  ASSERT_TRUE(L3.ZeroVariable(&Main, R));
  EXPECT_EQ(Names(L3), (V{"push", "lea", "push", "call"}));
  TX64_Commands L4;
  TDSConstant* Zero = Main.DeclareConstant("", 0, Int64(0), DSIntegerType());
  TDSConstant* Big = Main.DeclareConstant("", 0, Int64(300), DSIntegerType());
  // A shift by zero succeeds without emitting anything. A count of 300 does not fit the single
  // immediate byte of an x86 shift and is refused.
  EXPECT_TRUE(L4.ShiftLeftBy(&Main, T, Zero));
  EXPECT_EQ(L4.Count(), 0);
  EXPECT_FALSE(L4.ShiftLeftBy(&Main, T, Big));
  // A block cannot end before one has begun.
  EXPECT_FALSE(L4.BlockEnd());
  EXPECT_TRUE(L4.BlockBegin());
  EXPECT_TRUE(L4.BlockEnd());
  TDSLabel Once("", nullptr, 0);
  EXPECT_TRUE(L4.DefineLabel(&Once));
  EXPECT_FALSE(L4.DefineLabel(&Once));
  TX64_Command Bare;
  EXPECT_FALSE(L4.Add(Bare));                                     // neither row nor marker
}

// The program is linked once and run twice. The host variable keeps its value between runs, so 9
// becomes 11.
TEST_P(TX64_LinkerOn, WritesHostVariablesInPlaceAndReleasesReplacedCode)
{
  TLinkFixture F(GetParam());
  TDSHostVariable<Integer> Counter(F.Sb, 9);
  // The variable has an absolute address instead of a place in the frame of Main, so the emitted
  // addition works directly on the host's value.
  auto* X = new TDSVariable("x", &F.Unit, Word(dfAbsolute | dfHost), DSIntegerType());
  X->SetAddress(Integer(Counter.Address()));
  X->FinishDeclaration();
  TDSProgram* Main = F.Main.get();
  TX64_Commands& L = F.Code(Main);
  ASSERT_TRUE(L.AddTo(Main, X, F.K(Main, 1)));
  ASSERT_TRUE(F.Linker.Link(F.Sb)) << F.Linker.LastError();
  Main->Run();
  Main->Run();
  EXPECT_EQ(Counter.Get(), 11);
  // The address has to be read first, since the program no longer has a code block after
  // SetCode(nullptr). Getting the same address from the next allocation shows that the block was
  // freed.
  const uint32_t Old = Main->Code()->Code();
  Main->SetCode(nullptr);                      // the old block goes back to the sandbox
  EXPECT_EQ(F.Sb.AllocateCode(16), Old);
  // This test created X itself and adds it to no owner, so it deletes it once the code that used
  // it is gone.
  delete X;
}

// Each signature is looked up by the guest address stored in the declaration. Matching pairs pass,
// with and without a result; an Integer parameter against a string one fails, and an address where
// no routine was registered yields null.
TEST(DSSignatureFits, MatchesADeclarationAgainstTheTypedHostRoutine)
{
  TLinkFixture F;
  const TDSHostSignature* Sig = DSHostSignatureAt(F.Sb, TDSGuestAddress(F.RecordTextFn->Address()));
  ASSERT_NE(Sig, nullptr);
  EXPECT_TRUE(DSSignatureFits(F.RecordTextFn, *Sig));
  EXPECT_FALSE(DSSignatureFits(F.RecordFn, *Sig));
  TDSFunction* ProbeFn = F.Host("Probe", DSRegisterHostRoutine(F.Sb, "procedure Probe(...)", &Probe), nullptr,
                                {{"I", DSIntegerType(), 0}, {"B", DSByteType(), 0}, {"C", DSCharType(), 0},
                                 {"F", DSFloatType(), 0}, {"S", DSStringType(), dfReadOnly},
                                 {"V", DSIntegerType(), 0}});         // var missing in the declaration
  EXPECT_FALSE(DSSignatureFits(ProbeFn, *DSHostSignatureAt(F.Sb, TDSGuestAddress(ProbeFn->Address()))));
  TDSFunction* GreetFn = F.Host("Greet", DSRegisterHostRoutine(F.Sb, "function Greet(const S: String): String", &Greet),
                                DSStringType(), {{"S", DSStringType(), dfReadOnly}});
  EXPECT_TRUE(DSSignatureFits(GreetFn, *DSHostSignatureAt(F.Sb, TDSGuestAddress(GreetFn->Address()))));
  EXPECT_EQ(DSHostSignatureAt(F.Sb, 0x1234), nullptr);
}

namespace {
float FloatSeen = 0;
void TakeFloat(float AValue) { FloatSeen = AValue; }
}

// 4000000000 read as signed 32 bits would arrive as -294967296. A Single holds the number exactly,
// being a multiple of 256, so the test can compare for equality.
TEST_P(TX64_LinkerOn, ConvertsUnsignedValuesForFloatParametersWithoutASignFlip)
{
  TLinkFixture F(GetParam());
  TDSProgram* Main = F.Main.get();
  TDSFunction* TakeFn = F.Host("TakeFloat", DSRegisterHostRoutine(F.Sb, "procedure TakeFloat(F: Float)", &TakeFloat),
                               nullptr, {{"F", DSFloatType(), 0}});
  TDSVariable* L32 = F.Var(Main, DSLongWordType());
  TX64_Commands& L = F.Code(Main);
  ASSERT_TRUE(L.AssignNumeric(Main, L32, F.K(Main, Int64(4000000000))));
  ASSERT_TRUE(F.Call(L, Main, TakeFn, {L32}));
  ASSERT_TRUE(F.Linker.Link(F.Sb)) << F.Linker.LastError();
  Main->Run();
  EXPECT_EQ(FloatSeen, 4000000000.0f);
}
