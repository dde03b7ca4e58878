// compiler.h - the compile entry of the script language: a unit holding the host's routines,
// constants and variables that compiles script text into a linked program, in one pass, with a
// recursive-descent parser that drives the code generator directly. Compilations are serialised by
// the manager's lock; the messages and the error flag keep the outcome of the last one.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "script/messages.h"
#include "script/sandbox/host_routine.h"
#include "script/units.h"

class TDSCompiler;
class TDSLabel;
class TDSPasTokenizer;
class TDSProgram;
class TDSSandbox;
class TDSTypeClass;

class TDSManager : public TDSUnit
{
public:
  explicit TDSManager(const String& AName = "DMScript", TDSBaseObject* AOwner = nullptr, Word AFlags = 386);
  TDSManager(const String& AName, TDSBaseObject* AOwner, Word AFlags, TDSSandbox& ASandbox);
  ~TDSManager() override;

  // Compiles the source; nil only when the header cannot be parsed. A program is returned also when
  // the compilation failed: test ErrorFlag. The caller owns the program.
  virtual TDSProgram* Compile(const String& ASource, Word AOptions, const String& AHeader = String());
  // Formats AFormat with the last consumed token's line and column; the extras stay unused, as
  // the one message with a name in it ("Can't create variable %s") is formatted by its caller.
  void ReportError(const String& AFormat, Integer AExtra1 = 0, Integer AExtra2 = 0) override;
  void AddMessage(const String& AText);        // a finished text: callers format it

  const std::vector<String>& Messages() const { return FMessages; }
  bool ErrorFlag() const { return FError; }
  // Why the last compilation did not link ("the locals of F take ... bytes"), for the host's log:
  // the message itself is the fixed text. Empty when it linked or failed earlier.
  const String& LinkFailure() const { return FLinkFailure; }
  TDSSandbox& Sandbox() const { return *FSandbox; }
  // The run budget of the programs compiled here (their sandbox's), in milliseconds; 0: none.
  uint32_t RunBudget() const { return FSandbox->RunBudget(); }
  void SetRunBudget(uint32_t AMilliseconds) { FSandbox->SetRunBudget(AMilliseconds); }

  // Registers a typed C++ routine under its declaration text; nil when the text is refused or does
  // not match the routine's parameters.
  template <typename R, typename... A>
  TDSFunction* RegisterFunction(const String& ADeclaration, R (*AFunction)(A...))
  {
    return CheckedFunction(ADeclaration, Integer(DSRegisterHostRoutine(*FSandbox, ADeclaration, AFunction)));
  }
  // The same for a routine known at compile time: its stub calls it without an indirection.
  template <auto ARoutine>
  TDSFunction* RegisterFixedFunction(const String& ADeclaration)
  {
    return CheckedFunction(ADeclaration, Integer(DSRegisterFixedHostRoutine<ARoutine>(*FSandbox, ADeclaration)));
  }

private:
  TDSFunction* CheckedFunction(const String& ADeclaration, Integer AAddress);
  TDSPasTokenizer& T() const { return *FTokenizer; }
  TDSCompiler& C() const { return *FCompiler; }
  void Error(TDSMessage AMessage);
  void CompilationError();
  bool IsKeyword(Byte ACode) const;
  bool ParseHeader(const String& AHeader, Word AOptions, TDSProgram*& AProgram, TDSVariableInfoList& AParams);

  // ---- statements
  bool StatementList();
  bool SingleStatement();
  bool Dispatch();                            // the statements both lists accept; false on failure
  bool Terminator();
  bool ExpressionStatement();
  bool Condition(TDSLabel*& AFalse);
  bool IfStatement();
  bool WhileStatement();
  bool RepeatStatement();
  bool ForStatement();
  bool CountingFor(const String& AName);
  bool ThreePartFor(const String& AName);
  bool CaseStatement();
  bool TryStatement();
  bool JumpStatement(Byte AKeyword);
  bool LoopName(String& AName);
  bool LoopBody(const String& AName, TDSLabel* ABody, TDSLabel* AContinue, TDSLabel* AExit);
  bool DeclaredName(String& AName);           // the name after the keyword; reports and skips another token
  bool VarDeclaration();
  bool ConstDeclaration();
  bool TypeDeclaration();
  bool RecordDeclaration(const String& AName);
  bool RoutineDeclaration();

  // ---- expressions
public:
  bool CompileAssignment(TDSBaseObject*& AResult);
  bool CompileBooleanOr(TDSBaseObject*& AResult);
  bool CompileBooleanAnd(TDSBaseObject*& AResult);
  bool CompileRelation(TDSBaseObject*& AResult);
  bool CompileAdditive(TDSBaseObject*& AResult);
  bool CompileMultiplicative(TDSBaseObject*& AResult);
  bool CompileFactor(TDSBaseObject*& AResult);
  bool CompileDesignator(TDSBaseObject* AQualifier, TDSBaseObject*& AResult);

private:
  bool AsValue(TDSBaseObject*& AResult);      // a condition becomes a Boolean temporary

  // Expressions, statements and declarations nest at most this deep, so that deep input cannot
  // exhaust the stack: the level past it fails with "Memory out".
  static constexpr int MaxNesting = 512;
  class TNesting {
  public:
    explicit TNesting(TDSManager& AManager) : FManager(AManager), FOk(++AManager.FDepth <= MaxNesting)
    {
      if (!FOk)
        AManager.Error(dmMemoryOut);
    }
    ~TNesting() { --FManager.FDepth; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;
    bool Ok() const { return FOk; }

  private:
    TDSManager& FManager;
    bool FOk;
  };

  // While the right operand of a comparison is compiled, `and`, `or` and `xor` end it instead of
  // joining integers bitwise (CompileRelation); a nested full expression starts outside again.
  class TComparand {
  public:
    TComparand(TDSManager& AManager, bool AComparand) : FManager(AManager), FSaved(AManager.FComparand)
    {
      AManager.FComparand = AComparand;
    }
    ~TComparand() { FManager.FComparand = FSaved; }
    TComparand(const TComparand&) = delete;
    TComparand& operator=(const TComparand&) = delete;

  private:
    TDSManager& FManager;
    bool FSaved;
  };

  std::unique_ptr<TDSCompiler> FCompiler;
  std::unique_ptr<TDSPasTokenizer> FTokenizer;
  std::mutex FLock;                            // held for the whole of Compile
  std::vector<String> FMessages;
  bool FError = false;
  String FLinkFailure;
  int FDepth = 0;
  bool FComparand = false;
  TDSSandbox* FSandbox;                        // not owned
};
