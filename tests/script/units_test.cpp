// units_test.cpp - host registration by declaration text, constant expressions, type references,
// parameter lists and record layout.
#include <gtest/gtest.h>

#include "script/program.h"
#include "script/tokenizer.h"
#include "script/type_class.h"
#include "script/units.h"

namespace {
// Registers host routines, constants and variables in a unit, parses types and parameter lists,
// and lays out records, checking both what is accepted and what is refused. Each unit test creates
// its own unit, so names collide within a test but not between tests, and later declarations may
// refer to earlier ones. The parsing methods read from a tokenizer already standing on the first
// token and leave it on the token that ended the construct. The address below is stored and
// compared, not called; it has to differ from zero because a routine without an address is
// refused.
constexpr Integer UnitTestAddress = 0x10400;
}

TEST(TDSUnit, RegistersRoutinesByDeclarationText)
{
  auto U = TDSUnit::CreateUnit("Host", nullptr);
  EXPECT_EQ(U->Flags(), 386);
  // The leading blank, the blanks around the colon and the lowercase "boolean" are deliberate:
  // none of them may stop the registration.
  TDSFunction* F = U->CreateFunction(" function GetCameraExist(const CameraName: String) : boolean", UnitTestAddress);
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->RoutineKind(), rkFunction);
  EXPECT_EQ(F->ResultType(), DSBooleanType());
  ASSERT_EQ(F->ParamCount(), 1);
  EXPECT_TRUE(F->Param(0)->HasFlag(dfReadOnly));
  EXPECT_EQ(F->Param(0)->Type(), DSStringType());
  EXPECT_EQ(F->Address(), UnitTestAddress);
  EXPECT_EQ(U->FindFunctionSymbol("getcameraexist"), F);

  // "a, b: Integer" makes two parameters from one type, so there are three in total, and the
  // calling convention at the end is accepted.
  TDSFunction* G = U->CreateFunction("function F(a, b: Integer; var c: Float): Boolean; stdcall;", UnitTestAddress);
  ASSERT_NE(G, nullptr);
  ASSERT_EQ(G->ParamCount(), 3);
  EXPECT_TRUE(G->Param(2)->HasFlag(dfByRef));
  EXPECT_EQ(G->Param(2)->Depth(), 1);
  EXPECT_EQ(G->Param(1)->Name(), "b");

  struct TCase { const char* Text; bool Registers; };
  // A stray closing parenthesis is tolerated, but a missing colon, an untyped parameter or an
  // unknown type is not. GetCameraExist fails because the unit already holds it from above, and
  // "Integer" because it names a built-in type.
  const TCase Cases[] = {
    {"function GetCurrentAIRegionHandle : Integer)", true},
    {"procedure NoArgs()", true},
    {"procedure Bare", true},
    {"function GetX(a : Integer) Boolean", false},
    {"procedure P(a)", false},
    {"procedure Q(a: Integer; a: Integer)", false},
    {"function GetCameraExist: Integer", false},
    {"function Integer: Integer", false},
    {"var X: Integer", false},
    {"function R(a: Unknown): Integer", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(U->CreateFunction(C.Text, UnitTestAddress) != nullptr, C.Registers);
  }
  EXPECT_EQ(U->CreateFunction("procedure NoAddress", 0), nullptr);
}

TEST(TDSUnit, EvaluatesConstantDefinitions)
{
  auto U = TDSUnit::CreateUnit("Host", nullptr);
  struct TCase { const char* Text; TDSTypeBase* Type; const char* Value; };
  // The order matters: X2 reads N from the second row, 16 * 2 + 1 = 33. Floats are kept in single
  // precision, hence the changed digits of pi. Division drops the fraction towards zero, so -7 div
  // 2 is -3 and the remainder is -1. "and" binds tighter than "or": 6 and 3 is 2, then 2 or 8 is
  // 10. shr fills with zeros, so 32 set bits shifted by 28 leave 15.
  const TCase Cases[] = {
    {"pi=3.14159265358979", DSFloatType(), "3.14159274101257"},
    {"N = 1 shl 4", DSIntegerType(), "16"},
    {"S = 'a' + 'b'", DSStringType(), "ab"},
    {"H = 7 / 2", DSFloatType(), "3.5"},
    {"M = -7 mod 2", DSIntegerType(), "-1"},
    {"D = -7 div 2", DSIntegerType(), "-3"},
    {"B = (1 < 2) and not false", DSBooleanType(), "True"},
    {"X2 = N * 2 + 1", DSIntegerType(), "33"},
    {"Bits = 6 and 3 or 8", DSIntegerType(), "10"},
    {"R = $FFFFFFFF shr 28", DSIntegerType(), "15"},
    {"Cmp = 'abc' < 'abd'", DSBooleanType(), "True"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TDSConstant* K = U->CreateConstant(C.Text);
    ASSERT_NE(K, nullptr);
    EXPECT_EQ(K->Type(), C.Type);
    EXPECT_EQ(K->ValueText(), C.Value);
  }
  // These run against the same unit as the table above, so "N = 2" fails on its name although its
  // value is fine.
  for (const char* Bad : {"X = 1 div 0", "Y = 1 / 0", "Z = 'a' - 'b'", "W = 1 + 'a'", "V = Unknown", "N = 2", "= 1",
                          "U = (1", "T = not 'a'"}) {
    SCOPED_TRACE(Bad);
    EXPECT_EQ(U->CreateConstant(Bad), nullptr);
  }
}

TEST(TDSUnit, RefusesVariableNamesAlreadyTaken)
{
  auto U = TDSUnit::CreateUnit("Host", nullptr);
  ASSERT_NE(U->CreateFunction("procedure Go", UnitTestAddress), nullptr);
  ASSERT_NE(U->CreateConstant("Limit = 3"), nullptr);
  TDSVariable* V = U->CreateHostVariable("IntRegister0", DSIntegerType(), 0x50020);
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->Address(), 0x50020);
  EXPECT_TRUE(V->HasFlag(dfAbsolute));
  // The count covers variables; the routine and the constant registered before do not add to it.
  EXPECT_EQ(U->GetSymbolCount(), 1);
  EXPECT_EQ(U->FindVariable("intregister0"), V);
  // One name space serves all four kinds: a routine, a constant, a built-in type and an existing
  // variable each block a new variable.
  for (const char* Name : {"Go", "Limit", "Integer", "IntRegister0"})
    EXPECT_EQ(U->CreateVariable(Name, DSIntegerType(), 0), nullptr) << Name;
  // Removing a symbol takes it off the unit's list without freeing it, so the caller must delete
  // it.
  EXPECT_TRUE(U->RemoveSymbol(V));
  EXPECT_EQ(U->GetSymbolCount(), 0);
  delete V;
}

TEST(TDSUnit, ParsesArrayTypesAndParameterLists)
{
  auto U = TDSUnit::CreateUnit("Host", nullptr);
  U->CreateConstant("Top = 9");
  TDSPasTokenizer T;
  T.SetText("array [3..Top] of array [0..1] of Word ;");
  T.Next();
  auto* A = dynamic_cast<TDSTypeArray*>(TDSUnit::ParseType(T, U.get(), "TGrid"));
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->Low(), 3);
  EXPECT_EQ(A->High(), 9);
  // The bounds 3..9 give 7 elements, and each is an array of two 2-byte words, so 7 * 4 = 28
  // bytes.
  EXPECT_EQ(A->GetSize(), 7 * 4);
  EXPECT_EQ(T.Current().Kind, tkSemicolon);
  // A type parsed with a name is entered into the unit under that name.
  EXPECT_EQ(U->FindTypeSymbol("TGrid"), A);

  // The last range has 2^31 elements of 4 bytes, more than a 32-bit size can express, and must be
  // refused instead of wrapping round.
  for (const char* Bad : {"array [5..1] of Integer", "array [1..'a'] of Integer", "array [1..2] Integer",
                          "array [1..2] of Nothing", "Nothing", "array [0..$7FFFFFFF] of Integer"}) {
    SCOPED_TRACE(Bad);
    T.SetText(Bad);
    T.Next();
    EXPECT_EQ(TDSUnit::ParseType(T, U.get(), ""), nullptr);
  }

  // "var" covers both a and b, "const" starts a new group with a default value, and c has no type
  // at all.
  T.SetText("var a, b: Integer; const s: String = 'x'; c ) tail");
  T.Next();
  TDSVariableInfoList L;
  ASSERT_TRUE(TDSUnit::ParseParameterList(T, L, {tkCloseParen}, {}, U.get()));
  ASSERT_EQ(L.size(), 4u);
  EXPECT_EQ(L[0].Flags, dfByRef);
  EXPECT_EQ(L[1].Name, "b");
  EXPECT_EQ(L[2].Flags, dfReadOnly);
  EXPECT_EQ(std::get<String>(L[2].Default), "x");
  // A missing type is no error at this level; it is left null for the caller to judge.
  // CreateFunction refuses it, as "procedure P(a)" shows.
  EXPECT_EQ(L[3].Type, nullptr);
  EXPECT_EQ(T.Current().Kind, tkCloseParen);
}

TEST(TDSTypeClass, LaysFieldsOutWithoutPaddingAndRoundsTheTotal)
{
  struct TCase { Byte Alignment; Integer Size; };
  // The Byte at 0 and the Integer at 1 take 5 bytes without a gap. The totals match rounding up to
  // 2^(Alignment - 1): code 1 keeps 5, codes 3 and 4 give 8, and code 5 gives 16.
  const TCase Cases[] = {{3, 8}, {1, 5}, {4, 8}, {5, 16}};
  for (const TCase& C : Cases) {
    TDSTypeClass R("R", nullptr, 0, C.Alignment);
    TDSVariable* A = R.CreateLocal("a", 0, {}, 0, DSByteType());
    TDSVariable* B = R.CreateLocal("b", 0, {}, 0, DSIntegerType());
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(R.CreateLocal("A", 0, {}, 0, DSIntegerType()), nullptr);
    // Finishing computes the size and closes the record, which is why the field "c" is refused
    // below.
    R.FinishDeclaration();
    EXPECT_EQ(R.GetSize(), C.Size);
    EXPECT_EQ(A->Address(), 0);
    EXPECT_EQ(B->Address(), 1);
    EXPECT_EQ(R.TypeKind(), dtRecord);
    EXPECT_EQ(R.GetKind(), skType);
    EXPECT_EQ(R.CreateLocal("c", 0, {}, 0, DSIntegerType()), nullptr);
  }
}

TEST(TDSTypeClass, KnowsManagedFieldsAndItsMethods)
{
  TDSTypeClass R("R", nullptr, 0);
  R.CreateLocal("n", 0, {}, 0, DSIntegerType());
  EXPECT_FALSE(DSIsManagedType(&R));
  // The answer follows the fields present at the moment: one String field turns the open record
  // into a managed type.
  R.CreateLocal("s", 0, {}, 0, DSStringType());
  EXPECT_TRUE(DSIsManagedType(&R));
  EXPECT_FALSE(DSIsManagedType(DSIntegerType()));
  EXPECT_TRUE(DSIsManagedType(DSStringType()));

  // A destructor must carry the record's own name, and a record accepts one of them.
  EXPECT_EQ(R.DeclareFunction("X", nullptr, rkDestructor), nullptr);
  TDSFunction* D = R.DeclareFunction("R", nullptr, rkDestructor);
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(R.Destructor(), D);
  EXPECT_EQ(D->Param(0)->Name(), "self");
  EXPECT_TRUE(D->Param(0)->HasFlag(dfByRef));
  EXPECT_EQ(R.DeclareFunction("R", nullptr, rkDestructor), nullptr);
  EXPECT_EQ(R.DeclareFunction("f", nullptr, rkFunction), nullptr);
  // The refused attempt before must leave nothing behind, or the name "f" would already be taken
  // here.
  EXPECT_NE(R.DeclareFunction("f", DSIntegerType(), rkFunction), nullptr);
  EXPECT_EQ(R.DeclareFunction("n", nullptr, rkProcedure), nullptr);
  // The visibility applies to members declared from here on.
  R.SetVisibility(dfPrivate);
  TDSVariable* Hidden = R.CreateLocal("hidden", 0, {}, 0, DSIntegerType());
  ASSERT_NE(Hidden, nullptr);
  EXPECT_TRUE(Hidden->HasFlag(dfPrivate));
  TDSTypeArray Arr("", &R, 1, 3, nullptr, 0);   // finishes the element type
  // An array is managed when its element type is.
  EXPECT_TRUE(DSIsManagedType(&Arr));
  EXPECT_TRUE(R.Finished());
}
