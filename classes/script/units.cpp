// units.cpp - script units, host registration and the shared declaration parsers.
#include "script/units.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "rtl/strings.h"
#include "script/program.h"
#include "script/tokenizer.h"
#include "script/type_class.h"

namespace {

constexpr Word UnitRegisteredFlags = 384;      // dfHost | dfAbsolute

// A value and its type while a constant expression is evaluated.
struct TUnitValue
{
  TDSVariant Value;
  TDSTypeBase* Type = nullptr;
};

// Used for every failure inside the evaluator, from a wrong operand type to a division by zero.
// EvaluateConstant catches it and reports false, so callers of the parsers never see it.
struct EUnitConstant : std::runtime_error
{
  EUnitConstant() : std::runtime_error("constant expression") {}
};

// The tests below go by the declared type, whereas the readers after them go by the alternative
// stored in the variant and throw when it does not fit.
Byte UnitKind(const TUnitValue& A) { return A.Type ? A.Type->TypeKind() : Byte(dtNone); }
bool UnitIsInt(const TUnitValue& A) { return UnitKind(A) == dtInteger; }
bool UnitIsNum(const TUnitValue& A) { return UnitKind(A) == dtInteger || UnitKind(A) == dtFloat; }
bool UnitIsBool(const TUnitValue& A) { return UnitKind(A) == dtBoolean; }
bool UnitIsStr(const TUnitValue& A) { return UnitKind(A) == dtString; }

// A float loses its fraction (2.9 becomes 2) and a boolean becomes 1 or 0; a string is refused.
Int64 UnitInt(const TUnitValue& A)
{
  if (auto* I = std::get_if<Int64>(&A.Value))
    return *I;
  if (auto* D = std::get_if<double>(&A.Value))
    return Int64(*D);
  if (auto* B = std::get_if<bool>(&A.Value))
    return *B ? 1 : 0;
  throw EUnitConstant();
}

// Booleans are not converted here, unlike in UnitInt.
double UnitFloat(const TUnitValue& A)
{
  if (auto* I = std::get_if<Int64>(&A.Value))
    return double(*I);
  if (auto* D = std::get_if<double>(&A.Value))
    return *D;
  throw EUnitConstant();
}

bool UnitBool(const TUnitValue& A)
{
  if (auto* B = std::get_if<bool>(&A.Value))
    return *B;
  throw EUnitConstant();
}

String UnitStr(const TUnitValue& A)
{
  if (auto* S = std::get_if<String>(&A.Value))
    return *S;
  throw EUnitConstant();
}

// Integers are computed in 32-bit two's complement, as generated code does.
TUnitValue UnitIntResult(Int64 AValue, TDSTypeBase* AType) { return {TDSVariant(Int64(Integer(uint32_t(AValue)))), AType}; }

// A recursive-descent evaluator that computes while it parses. Precedence rises from Disjunction
// through Conjunction, Relation, Additive and Multiplicative to Factor, and each level stops at
// the first token it cannot use, which stays current for its caller. The words and, or and xor are
// handled at two levels: next to integers they are bitwise and bind tightly, next to booleans they
// bind more loosely than comparisons.
class TUnitEvaluator
{
public:
  TUnitEvaluator(TDSPasTokenizer& ATokenizer, TDSBaseObject* AScope) : T(ATokenizer), Scope(AScope) {}

  TUnitValue Expression() { return Disjunction(); }

private:
  bool IsKeyword(Byte ACode) const { return T.Current().Kind == tkKeyword && T.Current().Keyword == ACode; }

  TUnitValue Disjunction()
  {
    TUnitValue L = Conjunction();
    for (;;) {
      const Byte K = T.Current().Keyword;
      // With a left operand that is not boolean the keyword is left unread, for the caller to deal
      // with.
      if (T.Current().Kind != tkKeyword || (K != kwOr && K != kwXor) || !UnitIsBool(L))
        return L;
      T.Next();
      // The right side is parsed even when the left already settles the result, because its tokens
      // must be consumed.
      TUnitValue R = Conjunction();
      if (!UnitIsBool(R))
        throw EUnitConstant();
      L = {TDSVariant(K == kwOr ? (UnitBool(L) || UnitBool(R)) : (UnitBool(L) != UnitBool(R))), DSBooleanType()};
    }
  }

  TUnitValue Conjunction()
  {
    TUnitValue L = Relation();
    // In "true and 1 = 1" the left side is boolean, so Multiplicative leaves the word alone and
    // the comparison on the right is evaluated as a whole.
    while (IsKeyword(kwAnd) && UnitIsBool(L)) {
      T.Next();
      TUnitValue R = Relation();
      if (!UnitIsBool(R))
        throw EUnitConstant();
      L = {TDSVariant(UnitBool(L) && UnitBool(R)), DSBooleanType()};
    }
    return L;
  }

  // Comparisons chain from the left: "1 < 2 = true" first yields true and then compares it with
  // true.
  TUnitValue Relation()
  {
    TUnitValue L = Additive();
    for (;;) {
      const Byte K = T.Current().Kind;
      if (K != tkEqual && K != tkNotEqual && K != tkLess && K != tkGreater && K != tkLessEqual && K != tkGreaterEqual)
        return L;
      T.Next();
      TUnitValue R = Additive();
      // Every operand pair is reduced to -1, 0 or 1 so that one switch serves all types. An
      // integer against a float is compared as floats, and false sorts before true.
      int C = 0;
      if (UnitIsNum(L) && UnitIsNum(R)) {
        if (UnitIsInt(L) && UnitIsInt(R))
          C = UnitInt(L) < UnitInt(R) ? -1 : UnitInt(L) > UnitInt(R) ? 1 : 0;
        else
          C = UnitFloat(L) < UnitFloat(R) ? -1 : UnitFloat(L) > UnitFloat(R) ? 1 : 0;
      } else if (UnitIsStr(L) && UnitIsStr(R)) {
        C = CompareStr(UnitStr(L), UnitStr(R));
        C = C < 0 ? -1 : C > 0 ? 1 : 0;
      } else if (UnitIsBool(L) && UnitIsBool(R)) {
        C = int(UnitBool(L)) - int(UnitBool(R));
      } else {
        throw EUnitConstant();
      }
      bool B = false;
      switch (K) {
        case tkEqual: B = C == 0; break;
        case tkNotEqual: B = C != 0; break;
        case tkLess: B = C < 0; break;
        case tkGreater: B = C > 0; break;
        case tkLessEqual: B = C <= 0; break;
        default: B = C >= 0; break;
      }
      L = {TDSVariant(B), DSBooleanType()};
    }
  }

  TUnitValue Additive()
  {
    TUnitValue L = Multiplicative();
    for (;;) {
      const Byte K = T.Current().Kind;
      // Only an integer on the left makes or and xor bitwise at this level; after a boolean they
      // are left for Disjunction.
      const bool Bitwise = (IsKeyword(kwOr) || IsKeyword(kwXor)) && UnitIsInt(L);
      if (K != tkPlus && K != tkMinus && !Bitwise)
        return L;
      // The keyword is saved because the next two calls move the tokenizer on.
      const Byte Word_ = T.Current().Keyword;
      T.Next();
      TUnitValue R = Multiplicative();
      if (Bitwise) {
        if (!UnitIsInt(R))
          throw EUnitConstant();
        const Int64 V = Word_ == kwOr ? (UnitInt(L) | UnitInt(R)) : (UnitInt(L) ^ UnitInt(R));
        L = UnitIntResult(V, L.Type);
      } else if (UnitIsStr(L) && UnitIsStr(R) && K == tkPlus) {
        L = {TDSVariant(UnitStr(L) + UnitStr(R)), DSStringType()};
      } else if (UnitIsInt(L) && UnitIsInt(R)) {
        // The sum is formed in 64 bits and cut to 32, so 2147483647 + 1 gives -2147483648.
        L = UnitIntResult(K == tkPlus ? UnitInt(L) + UnitInt(R) : UnitInt(L) - UnitInt(R), L.Type);
      } else if (UnitIsNum(L) && UnitIsNum(R)) {
        // With mixed operands the float's type wins, so 3 + 0.5 is a float 3.5 whichever side the
        // integer is on.
        TDSTypeBase* Type = UnitIsInt(L) ? R.Type : L.Type;
        L = {TDSVariant(K == tkPlus ? UnitFloat(L) + UnitFloat(R) : UnitFloat(L) - UnitFloat(R)), Type};
      } else {
        throw EUnitConstant();
      }
    }
  }

  TUnitValue Multiplicative()
  {
    TUnitValue L = Factor();
    for (;;) {
      const Byte K = T.Current().Kind;
      // Anything other than a keyword token counts as kwNone, so the comparisons below need no
      // separate kind test.
      const Byte W = T.Current().Kind == tkKeyword ? T.Current().Keyword : Byte(kwNone);
      const bool IntOp = (W == kwAnd || W == kwShl || W == kwShr) && UnitIsInt(L);
      if (K != tkStar && K != tkSlash && W != kwDiv && W != kwMod && !IntOp)
        return L;
      T.Next();
      TUnitValue R = Factor();
      if (K == tkStar || K == tkSlash) {
        if (!UnitIsNum(L) || !UnitIsNum(R))
          throw EUnitConstant();
        if (K == tkStar && UnitIsInt(L) && UnitIsInt(R)) {
          L = UnitIntResult(UnitInt(L) * UnitInt(R), L.Type);
        } else if (K == tkStar) {
          L = {TDSVariant(UnitFloat(L) * UnitFloat(R)), DSFloatType()};
        } else {
          // Why: `/` always divides in floating point, so its result is a Float, as in code.
          if (UnitFloat(R) == 0)
            throw EUnitConstant();
          L = {TDSVariant(UnitFloat(L) / UnitFloat(R)), DSFloatType()};
        }
        continue;
      }
      if (!UnitIsInt(L) || !UnitIsInt(R))
        throw EUnitConstant();
      const Integer A = Integer(UnitInt(L)), B = Integer(UnitInt(R));
      Int64 V = 0;
      switch (W) {
        case kwDiv:
        case kwMod:
          // Besides a zero divisor, the lowest integer divided by -1 is refused, since the
          // quotient does not fit in 32 bits and the C++ operation would be undefined.
          if (B == 0 || (A == INT32_MIN && B == -1))
            throw EUnitConstant();
          // Division truncates toward zero, so -7 div 2 is -3 and -7 mod 2 is -1.
          V = W == kwDiv ? A / B : A % B;
          break;
        case kwAnd: V = A & B; break;
        // Only the low five bits of the count are used, so 1 shl 33 equals 1 shl 1 = 2, and the
        // shift stays defined for any count.
        case kwShl: V = Int64(uint32_t(A) << (B & 31)); break;
        // The unsigned shift fills with zeros: -1 shr 28 is 15.
        default: V = Int64(uint32_t(A) >> (B & 31)); break;
      }
      L = UnitIntResult(V, L.Type);
    }
  }

  TUnitValue Factor()
  {
    // Nesting is bounded so that deep input cannot exhaust the stack.
    struct TDepthGuard {
      int& D;
      explicit TDepthGuard(int& A) : D(A)
      {
        if (++D > 512) {
          // A constructor that throws never gets its destructor call, so the count is taken back
          // by hand.
          --D;
          throw EUnitConstant();
        }
      }
      ~TDepthGuard() { --D; }
    } Guard(Depth);
    // A copy, not a reference: T.Next() refills the current slot, and the cases below read Tok
    // after that call.
    const TDSPasToken Tok = T.Current();
    switch (Tok.Kind) {
      case tkString:
        T.Next();
        return {TDSVariant(Tok.Text), DSStringType()};
      case tkInteger:
        T.Next();
        return {TDSVariant(Int64(Tok.IntValue)), DSIntegerType()};
      case tkFloat: {
        T.Next();
        // The token holds single precision, so 0.1 enters the computation as the nearest Single
        // widened to double.
        const double D = Tok.FloatValue;
        return {TDSVariant(D), DSFloatType()};
      }
      case tkIdentifier: {
        T.Next();
        // Names resolve only to constants visible from the scope; without a scope any identifier
        // makes the expression fail.
        TDSConstant* C = Scope ? Scope->FindConstantSymbol(Tok.Text) : nullptr;
        if (!C || !C->Type())
          throw EUnitConstant();
        return {C->Value(), C->Type()};
      }
      case tkOpenParen: {
        T.Next();
        TUnitValue V = Expression();
        if (!T.Accept(tkCloseParen))
          throw EUnitConstant();
        return V;
      }
      case tkPlus: {
        T.Next();
        // The sign applies to the next factor alone, so it binds tighter than any binary operator.
        return Factor();
      }
      case tkMinus: {
        T.Next();
        TUnitValue V = Factor();
        if (UnitIsInt(V))
          return UnitIntResult(-UnitInt(V), V.Type);
        if (UnitKind(V) == dtFloat)
          return {TDSVariant(-UnitFloat(V)), V.Type};
        throw EUnitConstant();
      }
      case tkKeyword:
        if (Tok.Keyword == kwTrue || Tok.Keyword == kwFalse) {
          T.Next();
          return {TDSVariant(Tok.Keyword == kwTrue), DSBooleanType()};
        }
        if (Tok.Keyword == kwNot) {
          T.Next();
          TUnitValue V = Factor();
          // For an integer this is the bitwise complement, so not 0 is -1; for a boolean or a
          // float it is logical, and not 0.0 is true.
          if (UnitIsInt(V))
            return UnitIntResult(~UnitInt(V), V.Type);
          if (UnitIsBool(V))
            return {TDSVariant(!UnitBool(V)), V.Type};
          if (UnitKind(V) == dtFloat)
            return {TDSVariant(UnitFloat(V) == 0), DSBooleanType()};
          throw EUnitConstant();
        }
        break;
      default:
        break;
    }
    // Reached by any token that cannot start an operand, among them tkEnd and tkInvalid, so empty
    // or malformed input fails here.
    throw EUnitConstant();
  }

  TDSPasTokenizer& T;
  TDSBaseObject* Scope;                        // not owned
  int Depth = 0;
};

// The public type member of the record named so (the newest one), nil when none.
TDSTypeBase* UnitNestedType(const TDSTypeBase* ARecord, const String& AName)
{
  // The search runs from the newest member back and the first match decides: a private or
  // protected one gives null even if an older public type has the same name.
  for (int I = ARecord->TypeCount() - 1; I >= 0; --I) {
    TDSTypeBase* Member = ARecord->TypeItem(I);
    if (Member && !Member->Name().empty() && SameText(Member->Name(), AName))
      return Member->HasFlag(dfPrivate) || Member->HasFlag(dfProtected) ? nullptr : Member;
  }
  return nullptr;
}

} // namespace

// ---- the unit

TDSUnit::TDSUnit(const String& AName, TDSBaseObject* AOwner, Word AFlags)
  : TDSTypeBase(AName, AOwner, AFlags, dtNone, false, 0), FVariables(this)
{
}

TDSUnit::~TDSUnit()
{
  BeginDestroy();
  FVariables.ClearAndFree();
  FreeLists();
}

std::unique_ptr<TDSUnit> TDSUnit::CreateUnit(const String& AName, TDSBaseObject* AOwner)
{
  return std::make_unique<TDSUnit>(AName, AOwner, Word(386));
}

TDSBaseObject* TDSUnit::FindSymbol(const String& AName, Byte AKind, bool ALocalOnly)
{
  if (AKind == skNone || AKind == skVariable)
    if (TDSBaseObject* Found = FVariables.FindByName(AName))
      return Found;
  return TDSTypeBase::FindSymbol(AName, AKind, ALocalOnly);
}

void TDSUnit::ChildRemoved(TDSBaseObject* AChild)
{
  TDSTypeBase::ChildRemoved(AChild);
  // While the unit is being destroyed its variable list is emptied by ClearAndFree, so children
  // must not be taken out of it one by one.
  if (!Destroying())
    FVariables.Remove(AChild);
}

void TDSUnit::AddSymbol(TDSVariable* AVariable) { FVariables.Add(AVariable); }

TDSVariable* TDSUnit::GetSymbol(int AIndex) const { return dynamic_cast<TDSVariable*>(FVariables.Item(AIndex)); }

// Registers a host routine from its script header, such as "function Add(A, B: Integer): Integer".
// Any syntax error, a name already in the unit or address 0 gives null. Reading stops after the
// result type, so a closing semicolon is optional.
TDSFunction* TDSUnit::CreateFunction(const String& ADeclaration, Integer AAddress)
{
  if (AAddress == 0)
    return nullptr;
  TDSPasTokenizer T;
  T.SetText(ADeclaration);
  T.Next();
  Byte Kind = 0;
  if (T.AcceptKeyword(kwFunction))
    Kind = rkFunction;
  else if (T.AcceptKeyword(kwProcedure))
    Kind = rkProcedure;
  else
    return nullptr;
  if (T.Current().Kind != tkIdentifier)
    return nullptr;
  const String Name = T.Current().Text;
  T.Next();
  if (FindLocalSymbol(Name))
    return nullptr;
  TDSVariableInfoList Params;
  if (T.Current().Kind == tkOpenParen) {
    T.Next();
    // Handles an empty pair of parentheses before ParseParameterList, which without stop tokens
    // insists on at least one name.
    if (!T.Accept(tkCloseParen)) {
      if (!ParseParameterList(T, Params, {}, {}, this) || !T.Accept(tkCloseParen))
        return nullptr;
    }
  }
  TDSTypeBase* Result = nullptr;
  if (Kind == rkFunction) {
    if (!T.Accept(tkColon))
      return nullptr;
    Result = ParseType(T, this, String());
    if (!Result)
      return nullptr;
  }
  // Held by a unique_ptr until the end, so a parameter that is refused below frees the half-built
  // function. The unit takes over with AddFunction, after which the pointer is released.
  auto F = std::make_unique<TDSFunction>(Name, this, UnitRegisteredFlags, Kind, Result);
  F->SetAddress(AAddress);
  // A parameter written without a type is valid for ParseParameterList but refused here.
  for (const TDSVariableInfo& P : Params)
    if (!P.Type || !F->CreateLocal(P.Name, Word(P.Flags | dfParameter), {P.Line, P.Column}, 0, P.Type))
      return nullptr;
  F->FinishDeclaration();
  AddFunction(F.get());
  return F.release();
}

// Takes a definition such as "Max = 10 * 2" and stores the computed value, here 20. The expression
// sees the constants reachable from this unit, so a definition may build on earlier ones.
TDSConstant* TDSUnit::CreateConstant(const String& ADefinition)
{
  TDSPasTokenizer T;
  T.SetText(ADefinition);
  T.Next();
  if (T.Current().Kind != tkIdentifier)
    return nullptr;
  const String Name = T.Current().Text;
  T.Next();
  if (!T.Accept(tkEqual))
    return nullptr;
  TDSVariant Value;
  TDSTypeBase* Type = nullptr;
  if (!EvaluateConstant(T, this, Value, Type))
    return nullptr;
  return CreateConstantValue(Name, Type, Value);
}

// An empty name skips the duplicate check, so any number of unnamed constants can exist side by
// side. The type is taken as given and not compared with the value.
TDSConstant* TDSUnit::CreateConstantValue(const String& AName, TDSTypeBase* AType, const TDSVariant& AValue)
{
  if (!AType || (!AName.empty() && FindLocalSymbol(AName)))
    return nullptr;
  auto* C = new TDSConstant(AName, this, UnitRegisteredFlags, AType, AValue);
  C->FinishDeclaration();
  AddConstant(C);
  return C;
}

// Mind the argument order: the element type stands between the bounds, while DeclareArrayType of a
// record takes element, high, low. Equal bounds are valid and give one element.
TDSTypeArray* TDSUnit::CreateArrayType(const String& AName, Integer ALow, TDSTypeBase* AElement, Integer AHigh)
{
  if (!AElement || AHigh < ALow || (!AName.empty() && FindLocalSymbol(AName)))
    return nullptr;
  auto* A = new TDSTypeArray(AName, AElement, ALow, AHigh, this, UnitRegisteredFlags);
  AddType(A);
  return A;
}

// The record comes back unfinished: fields can be added until FinishDeclaration fixes their
// addresses and the size.
TDSTypeClass* TDSUnit::CreateClassType(const String& AName, Byte AAlignment)
{
  if (AName.empty() || FindLocalSymbol(AName))
    return nullptr;
  auto* C = new TDSTypeClass(AName, this, UnitRegisteredFlags, AAlignment);
  AddType(C);
  return C;
}

TDSVariable* TDSUnit::CreateVariable(const String& AName, TDSTypeBase* AType, Integer ADepth)
{
  if (!AType || AName.empty() || FindAnySymbol(AName))
    return nullptr;
  auto* V = new TDSVariable(AName, this, UnitRegisteredFlags, AType, {}, ADepth);
  V->FinishDeclaration();
  AddSymbol(V);
  return V;
}

// The address can be set afterwards because CreateVariable hands back the variable that the unit
// already holds; a refused name or type gives null.
TDSVariable* TDSUnit::CreateHostVariable(const String& AName, TDSTypeBase* AType, Integer AAddress)
{
  TDSVariable* V = CreateVariable(AName, AType, 0);
  if (V)
    V->SetAddress(AAddress);
  return V;
}

// ---- declaration parsers

TDSTypeBase* TDSUnit::ParseType(TDSPasTokenizer& ATokenizer, TDSBaseObject* AScope, const String& AName)
{
  TDSPasTokenizer& T = ATokenizer;
  // The bounds of each `array [..] of` level, outermost first: read in a loop, so that deeply nested
  // array types cannot exhaust the stack.
  std::vector<std::pair<Integer, Integer>> Levels;
  while (T.Current().Kind != tkIdentifier) {
    if (!T.AcceptKeyword(kwArray) || !T.Accept(tkOpenBracket))
      return nullptr;
    TDSVariant LowV, HighV;
    TDSTypeBase *LowT = nullptr, *HighT = nullptr;
    // Each bound is a full constant expression that must be an integer, so named constants and
    // arithmetic are allowed.
    if (!EvaluateConstant(T, AScope, LowV, LowT) || !LowT || LowT->TypeKind() != dtInteger || !T.Accept(tkDotDot))
      return nullptr;
    if (!EvaluateConstant(T, AScope, HighV, HighT) || !HighT || HighT->TypeKind() != dtInteger)
      return nullptr;
    const Integer Low = Integer(std::get<Int64>(LowV)), High = Integer(std::get<Int64>(HighV));
    if (High < Low || !T.Accept(tkCloseBracket) || !T.AcceptKeyword(kwOf))
      return nullptr;
    Levels.emplace_back(Low, High);
  }
  const String Name = T.Current().Text;
  T.Next();
  // Without a scope only the base types are known, and array types cannot be built at all, because
  // no owner exists for them.
  TDSTypeBase* Type = AScope ? AScope->FindTypeSymbol(Name) : DSFindBaseType(Name);
  // A type declared inside a record is named through it from outside: TOuter.TInner.
  while (Type && T.Current().Kind == tkDot && dynamic_cast<TDSTypeClass*>(Type)) {
    T.Next();
    if (T.Current().Kind != tkIdentifier)
      return nullptr;
    Type = UnitNestedType(Type, T.Current().Text);
    T.Next();
  }
  // Counts down from the innermost level, using each result as the element of the next level out.
  for (size_t I = Levels.size(); I-- > 0 && Type;) {
    const auto [Low, High] = Levels[I];
    TDSTypeBase* Element = Type;
    // Cleared so that a scope that can hold no types ends the loop with null instead of passing
    // the element off as the array.
    Type = nullptr;
    // A record still being declared has size 0 and cannot be an element yet.
    if (Element->GetSize() <= 0)
      return nullptr;
    // A size the 32-bit address space cannot hold is refused here rather than wrapping later.
    if ((Int64(High) - Low + 1) * Element->GetSize() > 0x10000000)
      return nullptr;
    // Only the outermost level takes the requested name; the inner arrays stay unnamed.
    const String LevelName = I == 0 ? AName : String();
    if (auto* Unit = dynamic_cast<TDSUnit*>(AScope))
      Type = Unit->CreateArrayType(LevelName, Low, Element, High);
    else if (auto* Compiled = dynamic_cast<TDSTypeCompileBase*>(AScope))
      Type = Compiled->DeclareArrayType(LevelName, 0, Element, High, Low);
  }
  return Type;
}

// The boundary between the throwing evaluator and parsers that work with return values. On failure
// both outputs are reset, but the tokenizer stays where the error was found and is not rewound.
bool TDSUnit::EvaluateConstant(TDSPasTokenizer& ATokenizer, TDSBaseObject* AScope, TDSVariant& AValue,
                               TDSTypeBase*& AType)
{
  try {
    TUnitEvaluator E(ATokenizer, AScope);
    TUnitValue V = E.Expression();
    if (!V.Type)
      throw EUnitConstant();
    AValue = V.Value;
    AType = V.Type;
    return true;
  } catch (...) {
    AValue = String();
    AType = nullptr;
    return false;
  }
}

// Reads groups such as "var A, B: Integer; C: Integer" and appends one entry per name. It ends
// with true at a stop token, which it leaves unread, or after a group that no semicolon follows.
// Entries appended before an error remain in the list.
bool TDSUnit::ParseParameterList(TDSPasTokenizer& ATokenizer, TDSVariableInfoList& AList,
                                 const std::vector<Byte>& AKindStops, const std::vector<Byte>& AKeywordStops,
                                 TDSBaseObject* AScope)
{
  TDSPasTokenizer& T = ATokenizer;
  for (;;) {
    // This reference follows the current slot, so it is used only before the first call that can
    // advance the tokenizer.
    const TDSPasToken& C = T.Current();
    if (std::find(AKindStops.begin(), AKindStops.end(), C.Kind) != AKindStops.end())
      return true;
    if (C.Kind == tkKeyword && std::find(AKeywordStops.begin(), AKeywordStops.end(), C.Keyword) != AKeywordStops.end())
      return true;
    Word Flags = 0;
    // Both words may be given, but only in this order, and their flags apply to every name of the
    // group.
    if (T.AcceptKeyword(kwVar))
      Flags |= dfByRef;
    if (T.AcceptKeyword(kwConst))
      Flags |= dfReadOnly;
    // Type and default come after the names, so the start of the group is remembered and its
    // entries are completed once both are known.
    const size_t First = AList.size();
    for (;;) {
      if (T.Current().Kind != tkIdentifier)
        return false;
      TDSVariableInfo Info;
      Info.Name = T.Current().Text;
      Info.Flags = Flags;
      Info.Column = T.Current().Column;
      Info.Line = T.Current().Line;
      AList.push_back(Info);
      T.Next();
      if (!T.Accept(tkComma))
        break;
    }
    TDSTypeBase* Type = nullptr;
    // The type may be left out, in which case it stays null and the caller decides whether to
    // accept that.
    if (T.Accept(tkColon)) {
      Type = ParseType(T, AScope, String());
      if (!Type)
        return false;
    }
    TDSVariant Default;
    TDSTypeBase* DefaultType = nullptr;
    if (T.Accept(tkEqual) && !EvaluateConstant(T, AScope, Default, DefaultType))
      return false;
    for (size_t I = First; I < AList.size(); ++I) {
      AList[I].Type = Type;
      AList[I].Default = Default;
      AList[I].DefaultType = DefaultType;
    }
    // After a semicolon the loop tests the stop tokens again, so a trailing semicolon is valid
    // only in front of one of them.
    if (!T.Accept(tkSemicolon))
      return true;
  }
}
