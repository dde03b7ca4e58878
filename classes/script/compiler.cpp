// compiler.cpp - the compile entry and the statement parser.
#include "script/compiler.h"

#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"
#include "script/code_generator.h"
#include "script/host_binding.h"
#include "script/program.h"
#include "script/tokenizer.h"
#include "script/type_class.h"
#include "script/x64_linker.h"

namespace {
// Compiles script source in one pass, with no syntax tree: each parsing method reads tokens from
// T() and at once asks C() to emit code. Compile parses the optional header, opens the program,
// feeds it statement lists and calls Finish to link. StatementList passes statements to Dispatch,
// which picks a parser by the current token. Expressions go through CompileAssignment and come
// back as a value or as a label, the place to go when a condition is false. Parsers return false
// on failure and undo nothing; Compile then resets the generator and makes sure there is a
// message.
constexpr Word CmpHeaderFlag = 0x0100;

struct TCmpLoopKeywords { Byte Code; };
// Dispatch, StatementList and SingleStatement share this list. A keyword added here also needs a
// case in Dispatch, whose default branch takes it for a var declaration. Try and debug are handled
// apart because they emit no statement hook.
bool CmpIsStatementKeyword(Byte AKeyword)
{
  switch (AKeyword) {
    case kwExit: case kwBreak: case kwContinue: case kwCase: case kwWhile: case kwRepeat: case kwFor: case kwIf:
    case kwVar:
      return true;
    default:
      return false;
  }
}
// A record whose declaration is still open around the code being compiled: its layout is not
// known yet, so nothing may hold a value of it.
bool CmpIsOpenRecord(const TDSTypeBase* AType) { return AType && AType->TypeKind() == dtRecord && !AType->Finished(); }
} // namespace

TDSManager::TDSManager(const String& AName, TDSBaseObject* AOwner, Word AFlags)
  : TDSManager(AName, AOwner, AFlags, DSSandbox())
{
}

TDSManager::TDSManager(const String& AName, TDSBaseObject* AOwner, Word AFlags, TDSSandbox& ASandbox)
  : TDSUnit(AName, AOwner, AFlags), FSandbox(&ASandbox)
{
  // Set before this manager can compile or run anything, so that a run ending in an exception
  // releases the Strings held in its frames.
  FSandbox->SetAbortObserver(&DSReleaseAbortedFrames);
}

TDSManager::~TDSManager()
{
  BeginDestroy();
  // Released in the body, while the manager is still whole, because the compiler has this manager
  // as its owner.
  FCompiler.reset();
  FTokenizer.reset();
}

// Takes the sandbox's last routine signature as that of the function just created, so nothing may
// register a routine in between. Null means either that CreateFunction failed or that the
// signature did not fit.
TDSFunction* TDSManager::CheckedFunction(const String& ADeclaration, Integer AAddress)
{
  TDSFunction* F = CreateFunction(ADeclaration, AAddress);
  if (!F)
    return nullptr;
  // The adapter reads the stack as the C++ routine's parameters say: the declaration must agree.
  const bool Agrees = DSSignatureFits(F, FSandbox->RoutineSignature(FSandbox->RoutineCount() - 1));
  if (!Agrees) {
    delete F;
    return nullptr;
  }
  return F;
}

// ---- messages

void TDSManager::ReportError(const String& AFormat, Integer, Integer)
{
  // The position arguments are ignored. A text with %d gets the line and column of the token
  // before the current one; a text without it, or one reported before a tokenizer exists, is
  // stored as it stands.
  if (AFormat.find("%d") == String::npos || !FTokenizer) {
    AddMessage(AFormat);
    return;
  }
  const auto& P = FTokenizer->Previous();
  AddMessage(Format(AFormat, P.Line, P.Column));
}

void TDSManager::AddMessage(const String& AText)
{
  FMessages.push_back(AText);
  // The flag stays set until the next Compile and keeps CompilationError from adding its general
  // message.
  FError = true;
}

void TDSManager::Error(TDSMessage AMessage) { ReportError(DSMessage(AMessage)); }

void TDSManager::CompilationError()
{
  // A specific message wins: the general one is added only when a parser failed without saying
  // why. It quotes the previous and the current token, so the tokenizer must still be there.
  if (FError)
    return;
  const auto& Cur = T().Current();
  AddMessage(Format(DSMessage(dmCompilationError), Cur.Line, Cur.Column) + " Tag: " + T().Previous().Text + " " +
             Cur.Text);
}

// Only looks at the current token; AcceptKeyword is the call that also moves past it.
bool TDSManager::IsKeyword(Byte ACode) const
{
  return T().Current().Kind == tkKeyword && T().Current().Keyword == ACode;
}

// ---- the compile entry

bool TDSManager::ParseHeader(const String& AHeader, Word AOptions, TDSProgram*& AProgram, TDSVariableInfoList& AParams)
{
  T().SetText(AHeader);
  T().Next();
  Byte Kind = 0;
  if (T().AcceptKeyword(kwProcedure))
    Kind = rkProcedure;
  else if (T().AcceptKeyword(kwFunction))
    Kind = rkFunction;
  else {
    Error(dmUnknownToken);
    return false;
  }
  if (T().Current().Kind != tkIdentifier) {
    Error(dmNameExpected);
    return false;
  }
  // Copied before Next, which replaces the current token.
  const String Name = T().Current().Text;
  T().Next();
  // The parentheses are optional, and an empty pair is accepted. "procedure Run" and "procedure
  // Run()" both leave AParams empty.
  if (T().Current().Kind == tkOpenParen) {
    T().Next();
    if (!T().Accept(tkCloseParen)) {
      if (!ParseParameterList(T(), AParams, {}, {}, this)) {
        Error(dmInvalidArgument);
        return false;
      }
      if (!T().Accept(tkCloseParen)) {
        Error(dmCloseParenExpected);
        return false;
      }
    }
  }
  TDSTypeBase* Result = nullptr;
  if (Kind == rkFunction) {
    if (!T().Accept(tkColon)) {
      Error(dmUnknownToken);
      return false;
    }
    Result = ParseType(T(), this, String());
    if (!Result) {
      Error(dmInvalidType);
      return false;
    }
  }
  // The program is created only after the whole header has parsed, so on failure AProgram is still
  // null and there is nothing to free. The parameters become its variables later, in Compile.
  AProgram = new TDSProgram(Name, nullptr, Kind, Result, this, Word(AOptions | CmpHeaderFlag));
  AddFunction(AProgram);
  return true;
}

TDSProgram* TDSManager::Compile(const String& ASource, Word AOptions, const String& AHeader)
{
  // The tokenizer, the compiler and the messages are members, so one manager compiles one source
  // at a time.
  std::lock_guard<std::mutex> Lock(FLock);
  FCompiler.reset();
  FTokenizer.reset();
  FMessages.clear();
  FError = false;
  FLinkFailure.clear();
  FTokenizer = std::make_unique<TDSPasTokenizer>();
  FCompiler = std::make_unique<TDSCompiler>(String("compiler"), this, AOptions, *FSandbox);
  TDSVariableInfoList Params;
  TDSProgram* Program = nullptr;
  if (!AHeader.empty()) {
    // A bad header is the one failure reported by a null result. Later failures still return the
    // program, and the caller has to look at the error state and the messages.
    if (!ParseHeader(AHeader, AOptions, Program, Params)) {
      FCompiler.reset();
      FTokenizer.reset();
      return nullptr;
    }
  } else {
    Program = new TDSProgram(String(), nullptr, rkProcedure, nullptr, this, AOptions);
  }
  // No "Memory out" check: new and make_unique throw instead of answering nil.
  try {
    // The tokenizer that read the header is reused, now set to the start of the source.
    T().SetText(ASource);
    T().Next();
    if (!C().BeginProgram(Program, ASource)) {
      Error(dmCantCreateProgram);
    } else {
      // The parameters are created after BeginProgram has opened the outermost scope and before
      // the first statement, so that the whole source can use them.
      for (const TDSVariableInfo& P : Params)
        if (!P.Type || !Program->CreateLocal(P.Name, Word(P.Flags | dfParameter), {P.Line, P.Column}, 0, P.Type)) {
          Error(dmCantCreateProgram);
          break;
        }
      bool Ok = true;
      // A list that starts with begin returns after its matching end, so "begin A; end; begin B;
      // end" takes two turns. Any other leftover token ends the loop and is checked below.
      for (;;) {
        Ok = StatementList();
        if (!Ok || !IsKeyword(kwBegin))
          break;
      }
      if (!Ok) {
        C().Reset();
        CompilationError();
      } else if (T().Current().Kind != tkEnd) {
        C().Reset();
        CompilationError();
      } else if (!C().Finish()) {
        // The linker's reason is copied first, because Reset clears the linker.
        FLinkFailure = C().Linker().LastError();
        C().Reset();
        CompilationError();
      }
    }
  } catch (...) {
    // An exception from the parser or the generator becomes a failed compilation with a message
    // instead of reaching the caller.
    C().Reset();
    CompilationError();
  }
  FCompiler.reset();
  FTokenizer.reset();
  return Program;
}

// ---- statement lists

bool TDSManager::Terminator()
{
  // A semicolon is consumed, but the tokens that may stand in for it are left for the enclosing
  // construct: in "if A then B else C" the else stays for IfStatement.
  if (T().Accept(tkSemicolon))
    return true;
  if (T().Current().Kind == tkEnd || IsKeyword(kwElse) || IsKeyword(kwEnd))
    return true;
  Error(dmSemicolonExpected);
  return false;
}

bool TDSManager::Dispatch()
{
  // Tok refers to the tokenizer's current token, so everything needed from it, such as the hook
  // position, is read before a parser moves on.
  const TDSPasToken& Tok = T().Current();
  // Expression statements emit their own hook, because ThreePartFor also calls ExpressionStatement
  // directly.
  if (Tok.Kind == tkIdentifier || (Tok.Kind == tkKeyword && Tok.Keyword == kwSelf))
    return ExpressionStatement();
  if (Tok.Kind != tkKeyword)
    return false;
  const Byte K = Tok.Keyword;
  if (CmpIsStatementKeyword(K)) {
    if (!C().EmitStatementHook(false, Tok.Line, Tok.Column))
      return false;
    switch (K) {
      case kwExit:
      case kwBreak:
      case kwContinue: return JumpStatement(K);
      case kwCase: return CaseStatement();
      case kwWhile: return WhileStatement();
      case kwRepeat: return RepeatStatement();
      case kwFor: return ForStatement();
      case kwIf: return IfStatement();
      default: return VarDeclaration();
    }
  }
  if (K == kwTry)
    return TryStatement();
  if (K == kwDebug) {
    // The skip argument means no hook is emitted; the keyword is consumed and produces no code.
    C().EmitStatementHook(true, Tok.Line, Tok.Column);
    T().Next();
    return true;
  }
  return false;
}

bool TDSManager::StatementList()
{
  // Nested blocks recurse through here, so the nesting guard must agree before anything is read.
  const TNesting Nesting(*this);
  if (!Nesting.Ok())
    return false;
  // With begin, the list owns a scope and runs to its end, including the terminator. Without
  // begin, it stops at the first token that starts no statement and leaves that token, such as
  // until, finally or end, to the caller.
  const bool Begun = T().AcceptKeyword(kwBegin);
  if (Begun && !C().OpenScope())
    return false;
  for (;;) {
    const TDSPasToken& Tok = T().Current();
    if (Tok.Kind == tkSemicolon) {
      T().Next();
      continue;
    }
    const Byte K = Tok.Kind == tkKeyword ? Tok.Keyword : Byte(kwNone);
    // No Terminator here: the routine's body is itself a list with begin, which has already taken
    // its terminator. The same holds for the nested block below.
    if (K == kwFunction || K == kwProcedure || K == kwConstructor || K == kwDestructor) {
      if (!RoutineDeclaration())
        return false;
      continue;
    }
    if (K == kwBegin) {
      if (!StatementList())
        return false;
      continue;
    }
    if (K == kwConst || K == kwType) {
      if (!(K == kwConst ? ConstDeclaration() : TypeDeclaration()) || !Terminator())
        return false;
      continue;
    }
    const bool Starts = Tok.Kind == tkIdentifier || K == kwSelf || CmpIsStatementKeyword(K) || K == kwTry ||
                        K == kwDebug;
    if (Starts) {
      if (!Dispatch() || !Terminator())
        return false;
      continue;
    }
    // Finding no statement is no error at this level; the caller decides whether the token fits.
    if (!Begun)
      return true;
    if (!T().AcceptKeyword(kwEnd) || !C().CloseScope())
      return false;
    return Terminator();
  }
}

bool TDSManager::SingleStatement()
{
  const TNesting Nesting(*this);
  if (!Nesting.Ok())
    return false;
  const TDSPasToken& Tok = T().Current();
  // An empty statement: the semicolon is left for the caller's Terminator, as in "while A do ;".
  if (Tok.Kind == tkSemicolon)
    return true;
  // The block is handled here so that the semicolon after end stays unread. StatementList would
  // consume it, and the caller's Terminator would then ask for a second one.
  if (Tok.Kind == tkKeyword && Tok.Keyword == kwBegin) {
    T().Next();
    if (!C().OpenScope() || !StatementList() || !T().AcceptKeyword(kwEnd))
      return false;
    return C().CloseScope();
  }
  const Byte K = Tok.Kind == tkKeyword ? Tok.Keyword : Byte(kwNone);
  if (Tok.Kind == tkIdentifier || K == kwSelf || CmpIsStatementKeyword(K) || K == kwTry || K == kwDebug)
    return Dispatch();
  Error(dmUnknownToken);
  return false;
}

bool TDSManager::ExpressionStatement()
{
  const TDSPasToken& Tok = T().Current();
  // The scope limits the temporaries of the expression to this one statement.
  if (!C().EmitStatementHook(false, Tok.Line, Tok.Column) || !C().OpenScope())
    return false;
  TDSBaseObject* R = nullptr;
  if (!CompileAssignment(R))
    return false;
  // A label means a comparison whose outcome nobody uses, such as "A = B;" written as a statement.
  if (DSIsLabel(R)) {
    Error(dmInvalidExpression);
    return false;
  }
  return C().CloseScope();
}

// Falls through when the condition holds and jumps to AFalse when it does not. The caller has to
// place AFalse, which is set on every successful return.
bool TDSManager::Condition(TDSLabel*& AFalse)
{
  if (!C().OpenScope())
    return false;
  TDSBaseObject* R = nullptr;
  if (!CompileAssignment(R))
    return false;
  if (DSIsLabel(R)) {
    // The expression has already emitted its jumps, so its false label is handed on as it is.
    AFalse = static_cast<TDSLabel*>(R);
  } else if (DSIsBoolean(R) && DSIsData(R)) {
    AFalse = C().NewLabel();
    if (auto* K = dynamic_cast<TDSConstant*>(R)) {
      // A constant is decided now: true emits no test at all, false an unconditional jump. The
      // label is still created, because the caller places it in both cases.
      if (!K->BoolValue() && !C().Jump(AFalse))
        return false;
    } else {
      TDSConstant* False = C().ConstantValue(false, DSBooleanType());
      if (!C().JumpIfEqual(R, False, AFalse))
        return false;
    }
  } else {
    Error(dmExpressionExpected);
    return false;
  }
  return C().CloseScope();
}

// ---- statements

bool TDSManager::IfStatement()
{
  T().Next();
  TDSLabel* End = C().NewLabel();
  TDSLabel* False = nullptr;
  if (!Condition(False) || !T().AcceptKeyword(kwThen) || !SingleStatement())
    return false;
  // The jump over the else part is emitted even when there is none; it then lands just behind
  // itself. False is placed before the else part, so a failed condition runs that part or, without
  // one, goes on.
  if (!C().Jump(End) || !C().PlaceLabel(False))
    return false;
  if (T().AcceptKeyword(kwElse) && !SingleStatement())
    return false;
  return C().PlaceLabel(End);
}

bool TDSManager::LoopName(String& AName)
{
  // The name is optional and stands in brackets after the loop keyword, as in "while[Outer] A do",
  // so that "break(Outer)" can name this loop from an inner one. Without brackets the name is
  // empty and the call succeeds.
  AName.clear();
  if (!T().Accept(tkOpenBracket))
    return true;
  if (T().Current().Kind != tkIdentifier) {
    Error(dmInvalidLoopDeclaration);
    return false;
  }
  AName = T().Current().Text;
  T().Next();
  if (!T().Accept(tkCloseBracket)) {
    Error(dmCloseBracketExpected);
    return false;
  }
  return true;
}

// "do" and the loop's statement: Body starts it, AContinue is where "continue" and the end of
// an iteration go, AExit follows the loop.
bool TDSManager::LoopBody(const String& AName, TDSLabel* ABody, TDSLabel* AContinue, TDSLabel* AExit)
{
  if (!T().AcceptKeyword(kwDo)) {
    Error(dmInvalidLoopDeclaration);
    return false;
  }
  // The loop is registered only around its statement, so break and continue in its own condition
  // or step refer to an enclosing loop. Placing AExit last also resolves the jump of a failed
  // test.
  return C().PlaceLabel(ABody) && C().OpenLoop(AName, AContinue, AExit) && SingleStatement() && C().CloseLoop() &&
         C().Jump(AContinue) && C().PlaceLabel(AExit);
}

bool TDSManager::WhileStatement()
{
  T().Next();
  String Name;
  if (!LoopName(Name))
    return false;
  TDSLabel* Test = C().NewLabel();
  TDSLabel* Body = C().NewLabel();
  TDSLabel* Exit = nullptr;
  // The test sits before the body and is also the continue target. Exit is the false label made by
  // Condition, so a failed test and a break end at the same place.
  if (!C().PlaceLabel(Test) || !Condition(Exit))
    return false;
  return LoopBody(Name, Body, Test, Exit);
}

bool TDSManager::RepeatStatement()
{
  T().Next();
  String Name;
  if (!LoopName(Name))
    return false;
  TDSLabel* Test = C().NewLabel();
  TDSLabel* Start = C().NewLabel();
  TDSLabel* Exit = C().NewLabel();
  // Continue goes to Test, not to Start, so the until condition is still evaluated. The last
  // statement before until needs its semicolon, as Terminator does not accept until in its place.
  if (!C().PlaceLabel(Start) || !C().OpenLoop(Name, Test, Exit) || !StatementList() || !C().CloseLoop() ||
      !T().AcceptKeyword(kwUntil) || !C().PlaceLabel(Test) || !C().OpenScope())
    return false;
  TDSBaseObject* R = nullptr;
  if (!CompileAssignment(R))
    return false;
  // The sense is reversed compared with Condition: falling through means the until condition
  // holds, so that path leaves the loop, and the false path continues to the jump back to Start.
  if (DSIsLabel(R)) {
    if (!C().Jump(Exit) || !C().PlaceLabel(static_cast<TDSLabel*>(R)))
      return false;
  } else if (DSIsBoolean(R) && DSIsData(R)) {
    if (auto* K = dynamic_cast<TDSConstant*>(R)) {
      // "until true" leaves after one pass; "until false" emits no exit test and repeats until a
      // break or an exit.
      if (K->BoolValue() && !C().Jump(Exit))
        return false;
    } else if (!C().JumpIfNotEqual(R, C().ConstantValue(false, DSBooleanType()), Exit)) {
      return false;
    }
  } else {
    Error(dmExpressionExpected);
    return false;
  }
  return C().CloseScope() && C().Jump(Start) && C().PlaceLabel(Exit);
}

bool TDSManager::ForStatement()
{
  T().Next();
  String Name;
  if (!LoopName(Name))
    return false;
  // The parenthesis alone selects the three-part form, as in "for (I := 0; I < 3; I := I + 1) do".
  if (T().Current().Kind == tkOpenParen)
    return ThreePartFor(Name);
  if (T().Current().Kind != tkIdentifier && !IsKeyword(kwSelf)) {
    Error(dmInvalidLoopDeclaration);
    return false;
  }
  return CountingFor(Name);
}

bool TDSManager::CountingFor(const String& AName)
{
  TDSProgram* P = C().CurrentScriptProgram();
  // The variable is looked up from the current token without consuming it, because the same token
  // starts the assignment that CompileAssignment parses next.
  TDSBaseObject* Found = P ? P->FindAnySymbol(T().Current().Text) : nullptr;
  if (!DSIsVariable(Found)) {
    Error(dmVariableExpected);
    return false;
  }
  if (!DSIsInteger(Found)) {
    Error(dmIntegerTypeExpected);
    return false;
  }
  auto* Var = static_cast<TDSVariable*>(Found);
  TDSBaseObject* Init = nullptr;
  if (!C().OpenScope() || !CompileAssignment(Init) || !C().CloseScope())
    return false;
  const bool Up = IsKeyword(kwTo);
  if (!Up && !IsKeyword(kwDownto)) {
    Error(dmInvalidLoopDeclaration);
    return false;
  }
  T().Next();
  TDSLabel* Test = C().NewLabel();
  TDSLabel* Step = C().NewLabel();
  TDSLabel* Body = C().NewLabel();
  TDSLabel* Exit = C().NewLabel();
  // Why: the step first leaves the loop when the variable stands at its type's end, so that a
  // loop up to the type's maximum (or down to its minimum) ends instead of wrapping around.
  const Integer Bits = 8 * Var->Type()->GetSize();
  const bool Signed = Var->Type()->IsSignedType();
  Int64 Edge;
  if (Up)
    Edge = Signed ? (Int64(1) << (Bits - 1)) - 1 : (Bits >= 32 ? Int64(0xFFFFFFFF) : (Int64(1) << Bits) - 1);
  else
    Edge = Signed ? -(Int64(1) << (Bits - 1)) : 0;
  TDSConstant* EdgeValue = C().ConstantValue(Edge, Var->Type());
  TDSConstant* One = C().ConstantValue(Int64(1), DSIntegerType());
  // The code is laid out as step, test, body, so the first pass jumps over the step. Each
  // iteration then goes body, step, test.
  if (!EdgeValue || !One || !C().Jump(Test) || !C().PlaceLabel(Step) || !C().JumpIfEqual(Var, EdgeValue, Exit))
    return false;
  // The step changes the variable in place: it never passes the type's end here.
  if (Var->HasFlag(dfReadOnly)) {
    Error(dmReadOnly);
    return false;
  }
  TDSProgram* Home = C().CurrentScriptProgram();
  if (!C().CanEmit() || !(Up ? C().CurrentList()->AddTo(Home, Var, One) : C().CurrentList()->SubtractFrom(Home, Var, One)))
    return false;
  // The stop expression is compiled inside the test and so is evaluated before every iteration;
  // changing a variable it uses changes the loop's end.
  if (!C().PlaceLabel(Test) || !C().OpenScope())
    return false;
  TDSBaseObject* Stop = nullptr;
  if (!CompileAssignment(Stop) || !AsValue(Stop))
    return false;
  if (!DSIsData(Stop) || !Var->Type()->IsCompatible(DSTypeOf(Stop))) {
    Error(dmInvalidLoopDeclaration);
    return false;
  }
  // The stop value is included: "for I := 1 to 3" runs the body with 1, 2 and 3, steps to 4 and
  // then leaves. If the start already lies beyond the stop, the body never runs.
  if (!(Up ? C().JumpIfGreater(Var, Stop, Exit) : C().JumpIfLess(Var, Stop, Exit)) || !C().CloseScope())
    return false;
  // Continue goes to Step, so it still advances the variable; going to Test would repeat the same
  // value.
  return LoopBody(AName, Body, Step, Exit);
}

bool TDSManager::ThreePartFor(const String& AName)
{
  T().Next();
  // The first part may be empty or a comma-separated mix of expressions, var and const
  // declarations. It runs once, before Test.
  if (T().Current().Kind != tkSemicolon) {
    for (;;) {
      if (T().Current().Kind == tkIdentifier || IsKeyword(kwSelf)) {
        if (!ExpressionStatement())
          return false;
      } else if (IsKeyword(kwVar)) {
        if (!VarDeclaration())
          return false;
      } else if (IsKeyword(kwConst)) {
        if (!ConstDeclaration())
          return false;
      } else {
        Error(dmInvalidLoopDeclaration);
        return false;
      }
      if (!T().Accept(tkComma))
        break;
    }
  }
  if (!T().Accept(tkSemicolon)) {
    Error(dmSemicolonExpected);
    return false;
  }
  TDSLabel* Test = C().NewLabel();
  TDSLabel* Step = C().NewLabel();
  TDSLabel* Body = C().NewLabel();
  TDSLabel* Exit = nullptr;
  if (!C().PlaceLabel(Test))
    return false;
  // An empty condition leaves Exit null; it gets a label below, since break still needs a target.
  // Such a loop has no test of its own.
  if (T().Current().Kind != tkSemicolon && !Condition(Exit))
    return false;
  if (!T().Accept(tkSemicolon)) {
    Error(dmSemicolonExpected);
    return false;
  }
  if (!Exit)
    Exit = C().NewLabel();
  // The step is written before the body but runs after it. The test therefore jumps over the step
  // to Body, the body ends with a jump to Step, and the step jumps back to Test.
  if (!C().Jump(Body) || !C().PlaceLabel(Step))
    return false;
  if (T().Current().Kind != tkCloseParen) {
    for (;;) {
      if (T().Current().Kind != tkIdentifier && !IsKeyword(kwSelf)) {
        Error(dmInvalidLoopDeclaration);
        return false;
      }
      TDSBaseObject* R = nullptr;
      // Each step expression has its own scope and its result is dropped; only its side effects
      // count.
      if (!C().OpenScope() || !CompileAssignment(R) || !C().CloseScope())
        return false;
      if (!T().Accept(tkComma))
        break;
    }
  }
  if (!T().Accept(tkCloseParen)) {
    Error(dmSemicolonExpected);
    return false;
  }
  if (!C().Jump(Test))
    return false;
  return LoopBody(AName, Body, Step, Exit);
}

bool TDSManager::CaseStatement()
{
  T().Next();
  TDSLabel* End = C().NewLabel();
  TDSBaseObject* Selector = nullptr;
  // The selector is evaluated once and its value is compared with each label, so this scope stays
  // open to the end of the statement.
  if (!C().OpenScope() || !CompileAssignment(Selector) || !AsValue(Selector) || !T().AcceptKeyword(kwOf))
    return false;
  while (!IsKeyword(kwElse) && !IsKeyword(kwEnd)) {
    // Each branch has its own pair of labels: a matching value jumps to Match at once, and when
    // none of the branch's values fits, control goes on to Next.
    TDSLabel* Match = C().NewLabel();
    TDSLabel* Next = C().NewLabel();
    for (;;) {
      TDSBaseObject* V = nullptr;
      if (!C().OpenScope() || !CompileAssignment(V) || !AsValue(V))
        return false;
      if (T().Accept(tkDotDot)) {
        TDSLabel* Skip = C().NewLabel();
        TDSBaseObject* High = nullptr;
        // Both bounds are included, and the high one is evaluated only if the selector is not
        // below the low one. With "2..5", 1 goes straight to Skip, 5 goes to Match, and 7 fails
        // the second test and reaches Skip, where the next value is tried.
        if (!C().JumpIfLess(Selector, V, Skip) || !C().OpenScope() || !CompileAssignment(High) || !AsValue(High) ||
            !C().JumpIfLessEqual(Selector, High, Match) || !C().CloseScope() || !C().PlaceLabel(Skip))
          return false;
      } else if (!C().JumpIfEqual(Selector, V, Match)) {
        return false;
      }
      if (!C().CloseScope())
        return false;
      if (!T().Accept(tkComma))
        break;
    }
    // The jump to End after the statement means there is no fall-through into the following
    // branch.
    if (!T().Accept(tkColon) || !C().Jump(Next) || !C().PlaceLabel(Match) || !SingleStatement() || !C().Jump(End) ||
        !C().PlaceLabel(Next) || !Terminator())
      return false;
  }
  if (T().AcceptKeyword(kwElse)) {
    if (!SingleStatement())
      return false;
    // The semicolon after the else statement is optional, unlike the one after a branch, which
    // Terminator checks.
    T().Accept(tkSemicolon);
  }
  // End stands before CloseScope, so branches that jump there also pass the end of the selector's
  // scope.
  return T().AcceptKeyword(kwEnd) && C().PlaceLabel(End) && C().CloseScope();
}

bool TDSManager::TryStatement()
{
  T().Next();
  if (!StatementList())
    return false;
  // The finally list is emitted directly behind the first one and runs when control falls out of
  // it. A try with neither part is accepted as a plain list.
  if (T().AcceptKeyword(kwFinally)) {
    if (!StatementList())
      return false;
  } else if (T().AcceptKeyword(kwExcept)) {
    // The handler never runs: no exception reaches generated code.
    TDSLabel* Over = C().NewLabel();
    // The except part is still compiled, so errors in it are reported, but the code jumps over it.
    if (!C().Jump(Over) || !StatementList() || !C().PlaceLabel(Over))
      return false;
  }
  if (!T().AcceptKeyword(kwEnd)) {
    Error(dmEndExpected);
    return false;
  }
  return true;
}

bool TDSManager::JumpStatement(Byte AKeyword)
{
  T().Next();
  // Exit takes no name or value and does not depend on an open loop.
  if (AKeyword == kwExit)
    return C().EmitProgramExit();
  String Name;
  // Both "break" and "break()" leave the name empty; "break(Outer)" passes the name given to a
  // loop in brackets.
  if (T().Accept(tkOpenParen)) {
    if (T().Current().Kind == tkIdentifier) {
      Name = T().Current().Text;
      T().Next();
    }
    if (!T().Accept(tkCloseParen))
      return false;
  }
  if (AKeyword == kwBreak ? C().Break(Name) : C().Continue(Name))
    return true;
  Error(AKeyword == kwBreak ? dmUnknownLoopName : dmInvalidLoopDeclaration);
  return false;
}

// ---- declarations

bool TDSManager::DeclaredName(String& AName)
{
  if (T().Current().Kind != tkIdentifier) {
    Error(dmNameExpected);
    return false;
  }
  AName = T().Current().Text;
  T().Next();
  return true;
}

bool TDSManager::VarDeclaration()
{
  T().Next();
  std::vector<String> Names;
  for (;;) {
    String Name;
    if (!DeclaredName(Name))
      return false;
    Names.push_back(Name);
    if (!T().Accept(tkComma))
      break;
  }
  TDSTypeBase* Type = nullptr;
  if (T().Accept(tkColon))
    Type = ParseType(T(), C().CurrentProgram(), String());
  // The type is required even with an initial value, since nothing is inferred from it. A record
  // still being declared is refused because its size is not settled yet.
  if (!Type || CmpIsOpenRecord(Type)) {
    Error(dmInvalidType);
    return false;
  }
  const TDSPosition Pos{T().Previous().Line, T().Previous().Column};
  std::vector<TDSVariable*> Vars;
  // Names are declared from last to first: "var A, B: Integer" creates B before A, and the initial
  // value is assigned in that order too.
  for (auto It = Names.rbegin(); It != Names.rend(); ++It) {
    TDSVariable* V = C().DeclareLocal(*It, 0, Pos, Type);
    if (!V) {
      // Formatted here because this text also takes the variable's name, while ReportError fills
      // in only a line and a column.
      AddMessage(Format(DSMessage(dmCantCreateVariable), T().Previous().Line, T().Previous().Column, *It));
      return false;
    }
    Vars.push_back(V);
  }
  if (!T().Accept(tkEqual))
    return true;
  TDSBaseObject* R = nullptr;
  // The initial value is evaluated once and then assigned to each name, so a call in it runs a
  // single time for "var A, B: Integer = F()".
  if (!C().OpenScope() || !CompileAssignment(R) || !AsValue(R))
    return false;
  for (TDSVariable* V : Vars)
    if (!C().Assign(V, R))
      return false;
  return C().CloseScope();
}

bool TDSManager::ConstDeclaration()
{
  T().Next();
  String Name;
  if (!DeclaredName(Name))
    return false;
  TDSTypeCompileBase* Scope = C().CurrentProgram();
  TDSTypeBase* Declared = nullptr;
  if (T().Accept(tkColon)) {
    Declared = ParseType(T(), Scope, String());
    if (!Declared) {
      Error(dmInvalidType);
      return false;
    }
  }
  if (!T().Accept(tkEqual)) {
    Error(dmExpressionExpected);
    return false;
  }
  TDSVariant Value;
  TDSTypeBase* Type = nullptr;
  // The value must be known at compile time; no code is emitted for it.
  if (!EvaluateConstant(T(), Scope, Value, Type)) {
    Error(dmInvalidExpression);
    return false;
  }
  if (Declared) {
    if (!Declared->IsCompatible(Type)) {
      Error(dmInvalidType);
      return false;
    }
    // A constant of an integer type holds an integer: a Float value is rounded to it.
    if (Type->TypeKind() == dtFloat && Declared->TypeKind() != dtFloat)
      if (const double* D = std::get_if<double>(&Value))
        Value = Int64(Round(*D));
    // A declared type replaces the one found by the evaluation, so later uses see the type that
    // was written.
    Type = Declared;
  }
  if (!Scope || !Scope->DeclareConstant(Name, dfHost, Value, Type)) {
    Error(dmNameRedeclaration);
    return false;
  }
  return true;
}

bool TDSManager::TypeDeclaration()
{
  const TNesting Nesting(*this);
  if (!Nesting.Ok())
    return false;
  T().Next();
  String Name;
  if (!DeclaredName(Name))
    return false;
  TDSTypeCompileBase* Scope = C().CurrentProgram();
  // Inside a record the name must also be free among the record's own members.
  auto* Outer = dynamic_cast<TDSTypeClass*>(Scope);
  if (!Scope || Scope->FindTypeSymbol(Name) || (Outer && Outer->NameTaken(Name))) {
    Error(dmNameRedeclaration);
    return false;
  }
  if (!T().Accept(tkEqual)) {
    Error(dmInvalidTypeDeclaration);
    return false;
  }
  // Only arrays, records and classes can be declared; a plain alias such as "type T = Integer"
  // ends in the error below. Arrays pass their name to ParseType, where other callers pass an
  // empty one.
  if (IsKeyword(kwArray)) {
    if (!ParseType(T(), Scope, Name)) {
      Error(dmInvalidTypeDeclaration);
      return false;
    }
    return true;
  }
  if (IsKeyword(kwPacked) || IsKeyword(kwRecord) || IsKeyword(kwClass)) {
    if (!RecordDeclaration(Name)) {
      Error(dmInvalidTypeDeclaration);
      return false;
    }
    return true;
  }
  Error(dmInvalidTypeDeclaration);
  return false;
}

bool TDSManager::RecordDeclaration(const String& AName)
{
  // The alignment is a code, not a byte count: N = 2^(Code - 1). The loop below turns 1, 2, 4 and
  // 8 into 1, 2, 3 and 4, and goes up to 64 as 7. The default of 3 thus equals "packed(4)", and a
  // bare packed equals "packed(1)".
  Byte Alignment = 3;
  if (T().AcceptKeyword(kwPacked)) {
    Alignment = 1;
    if (T().Accept(tkOpenParen)) {
      if (T().Current().Kind != tkInteger) {
        Error(dmAlignSizeExpected);
        return false;
      }
      const Integer N = T().Current().IntValue;
      T().Next();
      Alignment = 0;
      for (Byte Code = 1; Code <= 7; ++Code)
        if (N == (1 << (Code - 1)))
          Alignment = Code;
      // Zero means no code matched, so a size such as 3 or 128 is refused.
      if (!Alignment) {
        Error(dmInvalidPackSize);
        return false;
      }
      if (!T().Accept(tkCloseParen)) {
        Error(dmCloseParenExpected);
        return false;
      }
    }
  }
  if (!T().AcceptKeyword(kwRecord) && !T().AcceptKeyword(kwClass))
    return false;
  // A type declared by a statement belongs to the current block; a nested type to the record
  // around it, from here on also when the declaration fails.
  TDSTypeCompileBase* Scope = C().CurrentProgram();
  auto* Type = Scope ? dynamic_cast<TDSTypeClass*>(Scope->DeclareClassType(AName, 0, Alignment)) : nullptr;
  // The record becomes the current program, so the methods and types declared inside belong to it.
  // Failures below leave it open, and the Reset in Compile ends it.
  if (!Type || !C().BeginProgram(Type, Scope->Source()))
    return false;
  const std::vector<Byte> Stops = {kwFunction, kwProcedure, kwConstructor, kwDestructor, kwType,
                                   kwPrivate,  kwProtected, kwPublic,      kwEnd};
  for (;;) {
    TDSVariableInfoList Members;
    // Fields are read like parameters up to one of the stop keywords. This repeats after each
    // visibility word, method or nested type, and the list may be empty.
    if (!ParseParameterList(T(), Members, {tkEnd}, Stops, Type))
      return false;
    for (const TDSVariableInfo& M : Members) {
      if (Type->NameTaken(M.Name)) {
        Error(dmNameRedeclaration);
        return false;
      }
      // A read-only member becomes a constant of the record instead of a field, so it must come
      // with a value.
      if (M.Flags & dfReadOnly) {
        if (!M.DefaultType) {
          Error(dmExpressionExpected);
          return false;
        }
        if (!Type->DeclareConstant(M.Name, dfHost, M.Default, M.DefaultType)) {
          Error(dmUnknownErrorCategory);
          return false;
        }
      } else if (!Type->CreateLocal(M.Name, M.Flags, {M.Line, M.Column}, 0, M.Type)) {
        Error(dmUnknownErrorCategory);
        return false;
      }
    }
    if (T().AcceptKeyword(kwPublic))
      Type->SetVisibility(dfPublic);
    else if (T().AcceptKeyword(kwProtected))
      Type->SetVisibility(dfProtected);
    else if (T().AcceptKeyword(kwPrivate))
      Type->SetVisibility(dfPrivate);
    else if (T().AcceptKeyword(kwEnd))
      break;
    else if (IsKeyword(kwFunction) || IsKeyword(kwProcedure) || IsKeyword(kwConstructor) || IsKeyword(kwDestructor)) {
      // Why: method bodies reach the fields through self, so the layout is fixed before the first
      // one; fields therefore come before methods.
      Type->FixLayout();
      if (!RoutineDeclaration())
        return false;
    } else if (IsKeyword(kwType)) {
      if (!TypeDeclaration() || !Terminator())
        return false;
    } else {
      return false;
    }
    if (T().AcceptKeyword(kwEnd))
      break;
  }
  Type->CompleteDeclaration();
  // A record that has fields but no size did not get a valid layout and is refused; an empty
  // record is allowed. Finish then makes the enclosing program current again.
  return (Type->GetSize() > 0 || Type->LocalCount() == 0) && C().Finish();
}

bool TDSManager::RoutineDeclaration()
{
  const Byte Word_ = T().Current().Keyword;
  const Byte Kind = Word_ == kwFunction ? rkFunction : Word_ == kwProcedure ? rkProcedure
                  : Word_ == kwConstructor ? rkConstructor : rkDestructor;
  T().Next();
  if (T().Current().Kind != tkIdentifier)
    return false;
  const String Name = T().Current().Text;
  T().Next();
  TDSVariableInfoList Params;
  // Constructors and destructors take no parameters here: an opening parenthesis after their name
  // fails the semicolon check further down.
  if ((Kind == rkFunction || Kind == rkProcedure) && T().Accept(tkOpenParen)) {
    if (!T().Accept(tkCloseParen)) {
      if (!ParseParameterList(T(), Params, {}, {}, C().CurrentProgram()) || !T().Accept(tkCloseParen))
        return false;
    }
  }
  TDSTypeBase* Result = nullptr;
  if (Kind == rkFunction) {
    // The result type is resolved before BeginFunction, in the scope around the routine. A record
    // that is still open is refused, so a method cannot return its own record by value.
    if (!T().Accept(tkColon) || !(Result = ParseType(T(), C().CurrentProgram(), String())) || CmpIsOpenRecord(Result))
      return false;
  }
  for (const TDSVariableInfo& P : Params)
    if (CmpIsOpenRecord(P.Type))
      return false;
  if (!T().Accept(tkSemicolon))
    return false;
  // From here the routine is the current program and receives all code until EndFunction.
  TDSProgram* F = C().BeginFunction(Name, Result, Kind);
  if (!F)
    return false;
  // Parameters are created in declaration order before the body is read, so that BeginCall can
  // match arguments to them, also when the routine calls itself.
  for (const TDSVariableInfo& P : Params)
    if (!P.Type || !F->CreateLocal(P.Name, Word(P.Flags | dfParameter), {P.Line, P.Column}, 0, P.Type))
      return false;
  // The body must follow the header at once; local variables are declared by var statements inside
  // it.
  if (!IsKeyword(kwBegin)) {
    Error(dmBeginExpected);
    return false;
  }
  // StatementList takes the body with its closing semicolon, and EndFunction then emits the exit
  // and returns to the enclosing program.
  return StatementList() && C().EndFunction();
}
