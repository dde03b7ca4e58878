// symbols_test.cpp - symbols, lookup through the owner chain, built-in types; programs and blocks.
#include <gtest/gtest.h>

#include "script/program.h"
#include "rtl/strings.h"
#include "script/sandbox/sandbox.h"

// Exercises the script's symbol classes directly in memory: built-in types, constants, routines
// with their parameters and results, labels, and programs with nested blocks. Symbols are made by
// constructors or through a program's declaring methods, and are then looked up by name without
// regard to case. A refused declaration shows as a null pointer, so the tests compare pointers to
// tell which symbol was found or whether one was made. In the scope tests the order of calls
// matters: OpenBlock and CloseBlock decide which block receives a declaration, and the same lookup
// answers differently before and after them.
TEST(TDSTypeBase, KnowsTheTenBuiltInTypes)
{
  struct TCase { const char* Name; Byte Kind; bool Signed; Integer Size; };
  const TCase Cases[] = {
    {"Pointer", dtPointer, false, 4}, {"Boolean", dtBoolean, false, 1}, {"Char", dtInteger, true, 1},
    {"Byte", dtInteger, false, 1}, {"SmallInt", dtInteger, true, 2}, {"Word", dtInteger, false, 2},
    {"Integer", dtInteger, true, 4}, {"LongWord", dtInteger, false, 4}, {"Float", dtFloat, true, 4},
    {"String", dtString, false, 4},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The finder gets a lowercased key, while Name() must still return the declared spelling:
    // "SmallInt" is searched as "smallint" but compared as "SmallInt".
    TDSTypeBase* T = DSFindBaseType(LowerCase(C.Name));
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->Name(), C.Name);
    EXPECT_EQ(T->TypeKind(), C.Kind);
    EXPECT_EQ(T->IsSignedType(), C.Signed);
    EXPECT_EQ(T->GetSize(), C.Size);
    EXPECT_TRUE(T->Finished());
    EXPECT_TRUE(T->HasFlag(dfAbsolute));
  }
  EXPECT_EQ(DSFindBaseType("Extended"), nullptr);
  // Size, signedness and kind together select the type: one signed byte of kind dtInteger is Char,
  // because Char counts as an integer in the table above.
  EXPECT_EQ(DSBaseTypeFor(1, true, dtInteger), DSCharType());
  EXPECT_EQ(DSBaseTypeFor(2, false, dtInteger), DSWordType());
  // None of the ten types is an 8-byte integer, and the answer falls back to Integer instead of
  // null. An array kind, in contrast, has no built-in type and gives null.
  EXPECT_EQ(DSBaseTypeFor(8, true, dtInteger), DSIntegerType());
  EXPECT_EQ(DSBaseTypeFor(4, false, dtString), DSStringType());
  EXPECT_EQ(DSBaseTypeFor(4, false, dtArray), nullptr);
}

TEST(TDSTypeBase, DecidesCompatibilityByKind)
{
  // Both arrays have the same bounds and element type but are separate objects. An array is
  // compatible with itself and not with its twin, so identity counts here and not structure. The
  // size is 3 elements of 4 bytes, 12 in total.
  TDSTypeArray A("", DSIntegerType(), 1, 3, nullptr, 0), B("", DSIntegerType(), 1, 3, nullptr, 0);
  EXPECT_TRUE(DSIntegerType()->IsCompatible(DSFloatType()));
  EXPECT_TRUE(DSByteType()->IsCompatible(DSLongWordType()));
  EXPECT_FALSE(DSIntegerType()->IsCompatible(DSBooleanType()));
  // Char has the kind dtInteger, so a single character does not pass for a String.
  EXPECT_FALSE(DSStringType()->IsCompatible(DSCharType()));
  EXPECT_TRUE(DSPointerType()->IsCompatible(DSPointerType()));
  EXPECT_TRUE(A.IsCompatible(&A));
  EXPECT_FALSE(A.IsCompatible(&B));
  EXPECT_EQ(A.GetSize(), 12);
  EXPECT_EQ(A.GetDeclarationText(), "array [1..3] of Integer");
}

TEST(TDSTypeString, CarriesItsMemberRoutinesAtTheRuntimeStubs)
{
  TDSTypeString* S = DSStringType();
  EXPECT_EQ(S->FunctionCount(), 9);    // the operators and the reference a value parameter takes
  ASSERT_NE(S->Destructor(), nullptr);
  EXPECT_EQ(S->Destructor()->Name(), "String");
  // Depth 1 is one level of reference, the same depth a var parameter has in the TDSFunction test.
  EXPECT_EQ(S->Destructor()->Param(0)->Depth(), 1);
  // The member routines have no script body; their addresses must equal the sandbox's runtime
  // entries, or generated calls would go elsewhere.
  EXPECT_EQ(S->Destructor()->Address(), Integer(TDSSandbox::RuntimeAddress(TDSSandbox::rtStringDestroy)));
  TDSFunction* GreaterEqual = S->FindFunctionByOperator(">=");
  ASSERT_NE(GreaterEqual, nullptr);
  EXPECT_EQ(GreaterEqual->Address(), Integer(TDSSandbox::RuntimeAddress(TDSSandbox::rtStringGreaterEqual)));
  EXPECT_EQ(GreaterEqual->ResultType(), DSBooleanType());
  EXPECT_EQ(GreaterEqual->GetDeclarationText(), "function >=(const self: String, const source: String):Boolean");
  EXPECT_TRUE(GreaterEqual->HasFlag(dfMethod | dfReadOnly));
  EXPECT_EQ(S->DefaultConstructor(), nullptr);
}

TEST(TDSConstant, FillsEveryFormFromTheValueByItsType)
{
  // The whole-number form drops the fraction: 2.5 gives 2 and 0.4 gives 0. The truth value agrees
  // with that form, so 0.4 counts as false although it is not zero.
  TDSConstant F1("a", nullptr, 0, DSFloatType(), 2.5), F2("b", nullptr, 0, DSFloatType(), 0.4);
  EXPECT_EQ(F1.IntValue(), 2);
  EXPECT_TRUE(F1.BoolValue());
  EXPECT_EQ(F2.IntValue(), 0);
  EXPECT_FALSE(F2.BoolValue());
  // The image holds the bits of a single-precision float: 2.5 is 1.25 times 2, which gives the
  // exponent field 128 and the pattern 0x40200000.
  EXPECT_EQ(F1.Image(), 0x40200000u);
  TDSConstant I("c", nullptr, 0, DSIntegerType(), Int64(-3));
  EXPECT_EQ(I.FloatValue(), -3.0);
  // An integer's image is its two's complement: 2^32 - 3 is 0xFFFFFFFD.
  EXPECT_EQ(I.Image(), 0xFFFFFFFDu);
  EXPECT_TRUE(I.HasFlag(dfReadOnly));
  EXPECT_EQ(I.GetDeclarationText(), "const c -3: Integer");
  TDSConstant B("d", nullptr, 0, DSBooleanType(), true);
  EXPECT_EQ(B.Image(), 1u);
  TDSConstant S("e", nullptr, 0, DSStringType(), String("txt"));
  EXPECT_EQ(S.ValueText(), "txt");
}

TEST(TDSFunction, WritesItsDeclarationAndRefusesDuplicateParameters)
{
  // The operator | promotes the flags to int, so the result is cast back to Word.
  TDSFunction F("F", nullptr, Word(dfHost | dfAbsolute), rkFunction, DSBooleanType());
  TDSVariable* A = F.CreateLocal("a", Word(dfParameter | dfByRef), {}, 0, DSIntegerType());
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->Depth(), 1);
  EXPECT_EQ(A->GetSize(), 4);
  EXPECT_TRUE(A->HasFlag(dfParameter | dfFrame));
  // Names are compared without case, so "A" collides with the parameter "a". The next call is
  // refused for another reason, its missing type.
  EXPECT_EQ(F.CreateLocal("A", dfParameter, {}, 0, DSIntegerType()), nullptr);
  EXPECT_EQ(F.CreateLocal("b", dfParameter, {}, 0, nullptr), nullptr);
  EXPECT_EQ(F.GetDeclarationText(), "function F(var a: Integer):Boolean");
  // Finishing closes the parameter list: "c" is a new name with a valid type and is still refused.
  F.FinishDeclaration();
  EXPECT_EQ(F.CreateLocal("c", dfParameter, {}, 0, DSIntegerType()), nullptr);
  EXPECT_EQ(F.FindSymbol("F", skRoutine, false), &F);
}

TEST(TDSBaseObject, NamesUnnamedSymbolsUniquely)
{
  TDSLabel A("", nullptr, 0), B("", nullptr, 0);
  // rfind with start position 0 can match at the beginning only, so a result of 0 means the name
  // starts with "unnamed".
  EXPECT_EQ(A.Name().rfind("unnamed", 0), 0u);
  EXPECT_NE(A.Name(), B.Name());
  EXPECT_TRUE(A.SetAddress(5));
  // An address can be set once. The second call reports failure and must leave the 5 in place;
  // Place() follows the same rule.
  EXPECT_FALSE(A.SetAddress(6));
  EXPECT_EQ(A.Address(), 5);
  EXPECT_TRUE(A.Place());
  EXPECT_FALSE(A.Place());
}

TEST(TDSProgram, DeclaresTheResultByItsType)
{
  TDSProgram Main("main", nullptr, rkProcedure, nullptr, nullptr, 0);
  EXPECT_EQ(Main.ResultVariable(), nullptr);
  TDSFunction* F = Main.DeclareFunction("F", DSStringType(), rkFunction);
  TDSFunction* G = Main.DeclareFunction("G", DSIntegerType(), rkFunction);
  ASSERT_TRUE(F && G);
  // DeclareFunction returns the base pointer, but the object a program makes is itself a
  // TDSProgram, which the cast relies on.
  auto* PF = static_cast<TDSProgram*>(F);
  auto* PG = static_cast<TDSProgram*>(G);
  ASSERT_NE(PF->ResultVariable(), nullptr);
  // A String result travels through a hidden by-reference parameter, which counts in ParamCount.
  // An Integer result is an ordinary local of the outermost block instead, so G has one local and
  // no parameters.
  EXPECT_TRUE(PF->ResultVariable()->HasFlag(dfParameter | dfByRef));
  EXPECT_TRUE(PF->HiddenResult());
  EXPECT_EQ(PF->ParamCount(), 1);
  EXPECT_FALSE(PG->HiddenResult());
  EXPECT_EQ(PG->ParamCount(), 0);
  EXPECT_EQ(PG->OutermostBlock()->LocalCount(), 1);
  EXPECT_EQ(Main.DeclareFunction("H", nullptr, rkFunction), nullptr);
  EXPECT_EQ(Main.DeclareFunction("C", nullptr, rkConstructor), nullptr);
  Main.Run();                                  // no code: nothing happens
  EXPECT_FALSE(Main.HasCode());
}

TEST(TDSProgram, LooksNamesUpFromTheInnermostScope)
{
  TDSProgram Main("main", nullptr, rkProcedure, nullptr, nullptr, 0);
  TDSVariable* X = Main.CreateLocal("x", 0, {1, 2}, 0, DSIntegerType());
  ASSERT_NE(X, nullptr);
  // The variable was created with flags 0, so CreateLocal itself must have added the frame flag.
  EXPECT_TRUE(X->HasFlag(dfFrame));
  EXPECT_EQ(Main.CreateLocal("X", 0, {}, 0, DSIntegerType()), nullptr);        // twice in one block
  EXPECT_EQ(Main.CreateLocal("integer", 0, {}, 0, DSIntegerType()), nullptr);  // a built-in type's name
  EXPECT_EQ(Main.DeclareFunction("x", nullptr, rkProcedure), nullptr);         // named like a variable
  Main.OpenBlock();
  // An inner block may reuse a name of an outer one; a duplicate is refused within the same block,
  // as "X" was above.
  TDSVariable* Inner = Main.CreateLocal("x", 0, {}, 0, DSByteType());
  ASSERT_NE(Inner, nullptr);
  EXPECT_EQ(Main.FindVariable("x"), Inner);
  EXPECT_NE(Main.DeclareConstant("K", 0, Int64(1), DSIntegerType()), nullptr);
  Main.CloseBlock();
  Main.OpenBlock();
  TDSConstant* K2 = Main.DeclareConstant("K", 0, Int64(2), DSIntegerType());
  ASSERT_NE(K2, nullptr);
  Main.CloseBlock();
  EXPECT_EQ(Main.FindVariable("x"), X);
  // Constants of closed blocks can still be found, unlike variables: the inner "x" is gone, while
  // "k" yields the later of the two sibling declarations.
  EXPECT_EQ(Main.FindConstantSymbol("k"), K2);                                  // the later one
  EXPECT_EQ(Main.OutermostBlock()->BlockCount(), 2);
  // With no inner block open, CloseBlock stays at the outermost block and returns it.
  EXPECT_EQ(Main.CloseBlock(), Main.OutermostBlock());

  auto* F = static_cast<TDSProgram*>(Main.DeclareFunction("F", nullptr, rkProcedure));
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->GetLevel(), 1);
  // F has no "x" yet, so the search climbs to Main. Once F declares its own, that one hides Main's
  // for F, while Main still sees X.
  EXPECT_EQ(F->FindVariable("x"), X);                                           // the enclosing program's
  TDSVariable* Own = F->CreateLocal("x", 0, {}, 0, DSIntegerType());
  EXPECT_EQ(F->FindVariable("x"), Own);
  auto* G = static_cast<TDSProgram*>(F->DeclareFunction("G", nullptr, rkProcedure));
  EXPECT_EQ(G->GetLevel(), 2);
  EXPECT_EQ(DSRootProgram(G), &Main);
  EXPECT_EQ(G->FindFunctionSymbol("F"), F);
  EXPECT_EQ(Main.FindVariable("x"), X);
}

TEST(TDSProgram, KeepsRoutinesDeclaredInABlockVisibleAndFreesThemOnce)
{
  // Main lives on the heap so that its destruction happens inside the test, where a double free of
  // F would surface.
  auto* Main = new TDSProgram("main", nullptr, rkProcedure, nullptr, nullptr, 0);
  Main->OpenBlock();
  TDSFunction* F = Main->DeclareFunction("F", nullptr, rkProcedure);
  Main->CreateLocal("v", 0, {}, 0, DSIntegerType());
  Main->CloseBlock();
  // Closing the block hides its variable but not its routine.
  EXPECT_EQ(Main->FindFunctionSymbol("F"), F);
  EXPECT_EQ(Main->FindVariable("v"), nullptr);
  delete Main;                                 // nested routines are freed once, with their block
}

TEST(TDSBaseObject, LeavesItsOwnersListsWhenFreed)
{
  TDSTypeBase Unit("Host", nullptr, 386);
  auto* P = new TDSProgram("P", nullptr, rkProcedure, nullptr, &Unit, 0);
  Unit.AddFunction(P);
  EXPECT_EQ(Unit.FindFunctionSymbol("p"), P);
  // P is freed before its owner and must take itself off the unit's list; otherwise Unit would
  // keep a dangling pointer and use it in the lookup below.
  delete P;
  EXPECT_EQ(Unit.FunctionCount(), 0);
  EXPECT_EQ(Unit.FindFunctionSymbol("p"), nullptr);
}
