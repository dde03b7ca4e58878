// expression_parser.cpp - the expression levels of the compile entry, from assignment to designators.

#include "script/code_generator.h"
#include "script/compiler.h"
#include "script/program.h"
#include "script/tokenizer.h"
#include "script/type_class.h"

namespace {
// Parses expressions by recursive descent and emits their code on the way: each level parses the
// tighter level first, then loops over its own operators. A result is either a data symbol or a
// label. A label stands for a condition whose code falls through when true and jumps to the label
// when false; it is still unplaced, so whoever takes the result must place it or pass it on. The
// flag FComparand decides whether `and`, `or` and `xor` after an integer are bitwise. Emitting
// calls leave their result in LastResult, which is read before another call can replace it.
bool ExpIsComparison(Byte AKind)
{
  return AKind == tkEqual || AKind == tkNotEqual || AKind == tkLess || AKind == tkGreater || AKind == tkLessEqual ||
         AKind == tkGreaterEqual;
}
bool ExpIsBooleanValue(const TDSBaseObject* A) { return DSIsData(A) && DSIsBoolean(A); }
bool ExpIsIntegerValue(const TDSBaseObject* A) { return DSIsData(A) && DSIsInteger(A); }
} // namespace

// Places a condition's label by way of LabelToBoolean and swaps in the Boolean variable made
// there; data passes through untouched. Call it before emitting code for a further operand,
// because the label has to land right behind the condition's own code.
bool TDSManager::AsValue(TDSBaseObject*& AResult)
{
  if (!DSIsLabel(AResult))
    return true;
  if (!C().LabelToBoolean(static_cast<TDSLabel*>(AResult)))
    return false;
  AResult = C().LastResult();
  return true;
}

bool TDSManager::CompileAssignment(TDSBaseObject*& AResult)
{
  // A full expression (in brackets, an argument, an index) is no comparison's operand.
  const TComparand Outside(*this, false);
  TDSBaseObject* E = nullptr;
  if (!CompileBooleanOr(E))
    return false;
  while (T().Current().Kind == tkAssign) {
    T().Next();
    // A literal or a comparison on the left is refused here, before the right side is parsed or
    // any store is emitted.
    if (!DSIsVariable(E)) {
      Error(dmVariableExpected);
      return false;
    }
    TDSBaseObject* R = nullptr;
    if (!C().OpenScope() || !CompileBooleanOr(R) || !AsValue(R) || !C().Assign(E, R) || !C().CloseScope())
      return false;
  }
  AResult = E;
  return true;
}

// Short-circuits `or` by jumping over the right operand when the left one is true; `xor` needs
// both operands and evaluates both.
bool TDSManager::CompileBooleanOr(TDSBaseObject*& AResult)
{
  TDSBaseObject* E = nullptr;
  if (!CompileBooleanAnd(E))
    return false;
  for (;;) {
    const bool Or = IsKeyword(kwOr), Xor = IsKeyword(kwXor);
    // An operator after a value that is neither a label nor Boolean stays unread, for the caller
    // to deal with.
    if ((!Or && !Xor) || !(DSIsLabel(E) || ExpIsBooleanValue(E)))
      break;
    T().Next();
    TDSLabel* True = C().NewLabel();
    TDSConstant* False = C().ConstantValue(false, DSBooleanType());
    if (Or) {
      if (DSIsLabel(E)) {
        // The left condition falls through when true, so that path jumps over the right operand;
        // placing its label here lets the false path run into the right operand.
        if (!C().Jump(True) || !C().PlaceLabel(static_cast<TDSLabel*>(E)))
          return false;
      } else if (auto* K = dynamic_cast<TDSConstant*>(E)) {
        // A constant true skips the right operand at run time, though it is still parsed; a
        // constant false needs no code and runs into it.
        if (K->BoolValue() && !C().Jump(True))
          return false;
      } else if (!C().JumpIfNotEqual(E, False, True)) {
        return false;
      }
      TDSBaseObject* R = nullptr;
      if (!C().OpenScope() || !CompileBooleanAnd(R))
        return false;
      TDSLabel* Result = nullptr;
      // The right operand's false label serves for the whole `or`: it is reached when the left
      // operand was false and the right one is false too.
      if (DSIsLabel(R)) {
        Result = static_cast<TDSLabel*>(R);
      } else if (ExpIsBooleanValue(R)) {
        Result = C().NewLabel();
        if (auto* K = dynamic_cast<TDSConstant*>(R)) {
          if (!K->BoolValue() && !C().Jump(Result))
            return false;
        } else if (!C().JumpIfEqual(R, False, Result)) {
          return false;
        }
      } else {
        Error(dmBooleanTypeExpected);
        return false;
      }
      // A true left operand lands here and joins the fall-through of a true right one, so falling
      // through means true for the whole `or`.
      if (!C().CloseScope() || !C().PlaceLabel(True))
        return false;
      E = Result;
      continue;
    }
    // The left label must be placed before the right operand's code; otherwise a false left
    // operand would jump past that code and the right operand would go unevaluated.
    if (!AsValue(E))
      return false;
    TDSBaseObject* R = nullptr;
    if (!C().OpenScope() || !CompileBooleanAnd(R))
      return false;
    // Tested before AsValue, which lets data of other types pass unchanged into the compare below.
    if (!DSIsLabel(R) && !ExpIsBooleanValue(R)) {
      Error(dmBooleanTypeExpected);
      return false;
    }
    if (!AsValue(R))
      return false;
    auto* KE = dynamic_cast<TDSConstant*>(E);
    auto* KR = dynamic_cast<TDSConstant*>(R);
    // Two constants fold without a compare: true xor true gives the constant false.
    if (KE && KR) {
      TDSConstant* Value = C().ConstantValue(KE->BoolValue() != KR->BoolValue(), DSBooleanType());
      if (!C().CloseScope() || !C().PlaceLabel(True))
        return false;
      E = Value;
      continue;
    }
    // Equal operands make the exclusive or false: both operands as Boolean values and one
    // compare-jump reach the false label exactly where the per-form jump patterns would.
    TDSLabel* Result = C().NewLabel();
    if (!C().JumpIfEqual(E, R, Result) || !C().CloseScope() || !C().PlaceLabel(True))
      return false;
    E = Result;
  }
  AResult = E;
  return true;
}

// Sends each false operand of an `and` chain to one shared label. In `a and b and c` the label
// made for `a` stays the result throughout, and falling through the last test means that all three
// held.
bool TDSManager::CompileBooleanAnd(TDSBaseObject*& AResult)
{
  TDSBaseObject* E = nullptr;
  if (!CompileRelation(E))
    return false;
  while (IsKeyword(kwAnd) && (DSIsLabel(E) || ExpIsBooleanValue(E))) {
    T().Next();
    TDSConstant* False = C().ConstantValue(false, DSBooleanType());
    // A plain value becomes a condition first: a variable jumps to the new label when false, a
    // constant false jumps there unconditionally and a constant true emits nothing.
    if (!DSIsLabel(E)) {
      TDSLabel* F = C().NewLabel();
      if (auto* K = dynamic_cast<TDSConstant*>(E)) {
        if (!K->BoolValue() && !C().Jump(F))
          return false;
      } else if (!C().JumpIfEqual(E, False, F)) {
        return false;
      }
      E = F;
    }
    auto* FalseLabel = static_cast<TDSLabel*>(E);
    TDSBaseObject* R = nullptr;
    if (!C().OpenScope() || !CompileRelation(R))
      return false;
    if (DSIsLabel(R)) {
      // The right operand brings a false label of its own. Its true path hops over to N, while its
      // false path lands on that label and is sent on to FalseLabel, so the chain keeps a single
      // exit.
      TDSLabel* N = C().NewLabel();
      if (!C().Jump(N) || !C().PlaceLabel(static_cast<TDSLabel*>(R)) || !C().Jump(FalseLabel) || !C().PlaceLabel(N))
        return false;
    } else if (auto* K = dynamic_cast<TDSConstant*>(R); K && DSIsBoolean(K)) {
      if (!K->BoolValue() && !C().Jump(FalseLabel))
        return false;
    } else if (ExpIsBooleanValue(R)) {
      if (!C().JumpIfEqual(R, False, FalseLabel))
        return false;
    } else {
      Error(dmBooleanTypeExpected);
      return false;
    }
    if (!C().CloseScope())
      return false;
  }
  AResult = E;
  return true;
}

bool TDSManager::CompileRelation(TDSBaseObject*& AResult)
{
  TDSBaseObject* E = nullptr;
  if (!CompileAdditive(E))
    return false;
  // Why: in the right operand of a comparison an `and`, `or` or `xor` ends the operand and joins
  // the comparison to what follows: `x > 0 and y > 0` is `(x > 0) and (y > 0)`, while in the left
  // operand an integer mask stays bitwise: `f and 4 = 4` is `(f and 4) = 4`.
  const TComparand Right(*this, true);
  while (ExpIsComparison(T().Current().Kind)) {
    const Byte Op = T().Current().Kind;
    T().Next();
    TDSBaseObject* R = nullptr;
    // In `1 < 2 = true` the first comparison has left a label in E; it is made a Boolean variable
    // before the right operand's code, then compared like other values.
    if (!C().OpenScope() || !AsValue(E) || !CompileAdditive(R) || !AsValue(R))
      return false;
    TDSLabel* F = C().NewLabel();
    bool Ok = false;
    // The jumps test the opposite relation, since the label means false. For `x < 5`, x = 7 meets
    // greater-or-equal and jumps to F, while x = 3 falls through. The default case is
    // tkGreaterEqual, the one kind left that the loop admits.
    switch (Op) {
      case tkEqual: Ok = C().JumpIfNotEqual(E, R, F); break;
      case tkNotEqual: Ok = C().JumpIfEqual(E, R, F); break;
      case tkLess: Ok = C().JumpIfGreaterEqual(E, R, F); break;
      case tkGreater: Ok = C().JumpIfLessEqual(E, R, F); break;
      case tkLessEqual: Ok = C().JumpIfGreater(E, R, F); break;
      default: Ok = C().JumpIfLess(E, R, F); break;
    }
    if (!Ok || !C().CloseScope())
      return false;
    E = F;
  }
  AResult = E;
  return true;
}

bool TDSManager::CompileAdditive(TDSBaseObject*& AResult)
{
  TDSBaseObject* E = nullptr;
  if (!CompileMultiplicative(E))
    return false;
  for (;;) {
    const Byte K = T().Current().Kind;
    // A Boolean left operand leaves `or` and `xor` to CompileBooleanOr; an integer one takes them
    // here as bit operations, so `5 or 2` gives 7.
    const bool Bitwise = (IsKeyword(kwOr) || IsKeyword(kwXor)) && ExpIsIntegerValue(E) && !FComparand;
    if (K != tkPlus && K != tkMinus && !Bitwise)
      break;
    // Read before Next(), which moves past the keyword.
    const bool Or = IsKeyword(kwOr);
    T().Next();
    TDSBaseObject* R = nullptr;
    if (!CompileMultiplicative(R))
      return false;
    // A condition cannot be a right operand here: `1 + (a > b)` arrives as a label and is
    // reported.
    if (!DSIsData(R)) {
      Error(dmInvalidExpression);
      return false;
    }
    const bool Ok = K == tkPlus ? C().Add(E, R) : K == tkMinus ? C().Subtract(E, R) : Or ? C().BitOr(E, R) : C().BitXor(E, R);
    if (!Ok)
      return false;
    E = C().LastResult();
  }
  AResult = E;
  return true;
}

bool TDSManager::CompileMultiplicative(TDSBaseObject*& AResult)
{
  TDSBaseObject* E = nullptr;
  if (!CompileFactor(E))
    return false;
  for (;;) {
    const Byte K = T().Current().Kind;
    const Byte W = K == tkKeyword ? T().Current().Keyword : Byte(kwNone);
    // FComparand holds back `and` but not the shifts: `x > 1 shl 3` compares x with 8, whereas `x
    // > 1 and y > 1` ends the operand at `and`.
    const bool IntOp = ((W == kwAnd && !FComparand) || W == kwShl || W == kwShr) && ExpIsIntegerValue(E);
    if (K != tkStar && K != tkSlash && W != kwDiv && W != kwMod && !IntOp)
      break;
    T().Next();
    TDSBaseObject* R = nullptr;
    if (!DSIsData(E) || !CompileFactor(R) || !DSIsData(R))
      return false;
    bool Ok = false;
    if (K == tkStar)
      Ok = C().Multiply(E, R);
    else if (K == tkSlash)
      Ok = C().Divide(E, R);
    else if (W == kwDiv)
      Ok = C().IntDiv(E, R);
    else if (W == kwMod)
      Ok = C().Mod(E, R);
    else if (W == kwAnd)
      Ok = C().BitAnd(E, R);
    else if (W == kwShl)
      Ok = C().ShiftLeft(E, R);
    else
      Ok = C().ShiftRight(E, R);
    if (!Ok)
      return false;
    E = C().LastResult();
  }
  AResult = E;
  return true;
}

bool TDSManager::CompileFactor(TDSBaseObject*& AResult)
{
  // Brackets, signs, `not`, arguments and indexes come back through this method, so the nesting
  // guard stands here and stops before a token is consumed.
  const TNesting Nesting(*this);
  if (!Nesting.Ok())
    return false;
  // Copied because Next() follows, while the literal's text or number is needed afterwards.
  const TDSPasToken Tok = T().Current();
  T().Next();
  switch (Tok.Kind) {
    case tkString: AResult = C().ConstantValue(Tok.Text, DSStringType()); return AResult != nullptr;
    case tkInteger: AResult = C().ConstantValue(Int64(Tok.IntValue), DSIntegerType()); return AResult != nullptr;
    case tkFloat: {
      const double D = Tok.FloatValue;
      AResult = C().ConstantValue(D, DSFloatType());
      return AResult != nullptr;
    }
    case tkIdentifier: return CompileDesignator(nullptr, AResult);
    case tkOpenParen:
      // Restarting at the top level clears FComparand, so in `x > (a and 3)` the `and` is bitwise
      // again.
      if (!CompileAssignment(AResult))
        return false;
      if (!T().Accept(tkCloseParen)) {
        Error(dmCloseParenExpected);
        return false;
      }
      return true;
    case tkPlus: return CompileFactor(AResult);
    case tkMinus: {
      TDSBaseObject* V = nullptr;
      // The sign takes one factor, so `-a * b` is `(-a) * b`.
      if (!CompileFactor(V) || !DSIsData(V) || !C().Negate(V))
        return false;
      AResult = C().LastResult();
      return true;
    }
    case tkKeyword:
      switch (Tok.Keyword) {
        case kwTrue:
        case kwFalse: AResult = C().ConstantValue(Tok.Keyword == kwTrue, DSBooleanType()); return AResult != nullptr;
        case kwSelf: return CompileDesignator(nullptr, AResult);
        case kwNot: {
          TDSBaseObject* V = nullptr;
          // `not` also takes one factor: `not a = b` is `(not a) = b`. The operand is turned into
          // a value first, but for a Boolean variable the result is a label again.
          if (!CompileFactor(V) || !AsValue(V) || !DSIsData(V) || !C().Not(V))
            return false;
          AResult = C().LastResult();
          return true;
        }
        default: return false;
      }
    default: return false;
  }
}

// Expects the name to be consumed already and reads it as the previous token. AQualifier is the
// record before a dot, or nil for the first name of a chain.
bool TDSManager::CompileDesignator(TDSBaseObject* AQualifier, TDSBaseObject*& AResult)
{
  const TDSPasToken& Name = T().Previous();
  if (Name.Kind != tkIdentifier && !(Name.Kind == tkKeyword && Name.Keyword == kwSelf)) {
    Error(dmNameExpected);
    return false;
  }
  const String Text = Name.Kind == tkKeyword ? String("self") : Name.Text;
  // An opening bracket restricts the lookup to functions. A routine found without one is still
  // called, with no arguments.
  const bool Call = T().Current().Kind == tkOpenParen;
  TDSBaseObject* S = nullptr;
  if (!AQualifier) {
    TDSTypeCompileBase* Scope = C().CurrentProgram();
    if (Scope)
      S = Call ? static_cast<TDSBaseObject*>(Scope->FindFunctionSymbol(Text)) : Scope->FindAnySymbol(Text);
    // Inside a method a field named alone is the field of self. Why: the field symbol itself has
    // no base address; a field of another record type found so is no name here.
    if (DSIsData(S) && dynamic_cast<TDSTypeClass*>(S->Owner())) {
      TDSProgram* P = C().CurrentScriptProgram();
      TDSVariable* Self = P ? P->FindVariable("self") : nullptr;
      if (!Self || DSTypeOf(Self) != S->Owner()) {
        Error(dmUnknownName);
        return false;
      }
      if (!C().Member(Self, S))
        return false;
      S = C().LastResult();
    }
  } else {
    auto* Type = const_cast<TDSTypeBase*>(DSTypeOf(AQualifier));
    // The dot step at the end checks for a record before it recurses, so failing here means an
    // inconsistent call rather than a script error.
    if (!DSIsData(AQualifier) || !DSIsRecord(AQualifier) || !Type) {
      ReportError(DSMessage(dmParserFlowCorrupted));
      return false;
    }
    S = Call ? static_cast<TDSBaseObject*>(Type->FindLocalFunction(Text)) : Type->FindLocalSymbol(Text);
    // Hidden members are reported like names that do not exist.
    if (S && (S->HasFlag(dfPrivate) || S->HasFlag(dfProtected)))
      S = nullptr;
    if (S && DSIsData(S) && S->Owner() == Type) {
      if (!C().Member(AQualifier, S))
        return false;
      S = C().LastResult();
    } else if (S && DSIsData(S)) {
      S = nullptr;                             // a name found outside the record is no member
    }
  }
  if (!S) {
    Error(dmUnknownName);
    return false;
  }
  if (DSIsRoutine(S)) {
    auto* F = static_cast<TDSFunction*>(S);
    if (!C().BeginCall(F, AQualifier))
      return false;
    if (T().Accept(tkOpenParen) && !T().Accept(tkCloseParen)) {
      for (;;) {
        if (!C().NextParameter()) {
          Error(dmCantPassFunctionArgument);
          return false;
        }
        TDSBaseObject* A = nullptr;
        // An argument is a full expression, and AsValue lets a comparison such as `f(a > b)`
        // arrive as a Boolean value.
        if (!CompileAssignment(A) || !AsValue(A) || !C().PassArgument(A))
          return false;
        // Refuses a trailing comma, as in `f(1,)`.
        if (T().Accept(tkComma) && T().Current().Kind == tkCloseParen)
          return false;
        if (T().Accept(tkCloseParen))
          break;
      }
    }
    if (!C().EndCall())
      return false;
    S = C().LastResult();
  }
  for (;;) {
    if (DSIsVariable(S) && DSIsArray(S) && T().Current().Kind == tkOpenBracket) {
      T().Next();
      for (;;) {
        TDSBaseObject* I = nullptr;
        if (!CompileAssignment(I) || !AsValue(I) || !DSIsData(I) || !C().Index(S, I))
          return false;
        S = C().LastResult();
        // Each comma indexes the element just found, so `m[1, 2]` yields the same as `m[1][2]`.
        if (T().Accept(tkComma))
          continue;
        if (T().Accept(tkCloseBracket))
          break;
        Error(dmCloseBracketExpected);
        return false;
      }
      continue;
    }
    if (DSIsData(S) && DSIsRecord(S) && T().Current().Kind == tkDot) {
      T().Next();
      if (T().Current().Kind != tkIdentifier) {
        Error(dmNameExpected);
        return false;
      }
      T().Next();
      // The nested call consumes the rest of the chain, with the value found so far as its
      // qualifier, so its result is the final one.
      return CompileDesignator(S, AResult);
    }
    break;
  }
  AResult = S;
  return true;
}
