// code_generator.h - the code generator of the script compiler: it turns the parser's requests
// (declare, call, add, compare and jump, assign, index, open a block, leave a loop) into abstract
// instructions of the current program, runs the managed-variable pass over every program when the
// main program is finished, and links them all into the sandbox. Memory to memory: every value
// lives in a frame slot, nothing stays in a register from one operation to the next.
// One compiler serves one compilation; it owns its labels and compile records.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "script/messages.h"
#include "script/symbols.h"
#include "script/x64_commands.h"

class TDSProgram;
class TDSSandbox;
class TX64_Linker;
class TX64_LinkerProg;

struct TDSCompileLoopInfo
{
  TDSLabel* ContinueLabel = nullptr;           // not owned
  TDSLabel* BreakLabel = nullptr;              // not owned
  String Name;
};

struct TDSCompilerFuncCall
{
  TDSFunction* Function = nullptr;             // not owned
  TX64_Commands* CallerList = nullptr;         // not owned
  std::vector<TDSVariable*> Params;            // the parameters arguments go to, declaration order
  std::vector<std::unique_ptr<TX64_Commands>> Arguments;   // one list per parameter
  int Next = -1;                               // the parameter expected next
};

struct TDSCompileProgInfo
{
  TDSTypeCompileBase* Program = nullptr;       // not owned
  std::vector<TDSCompileLoopInfo> Loops;       // innermost last
  TDSList<TDSCompilerFuncCall> Calls;          // innermost last
};

class TDSCompiler : public TDSBaseObject
{
public:
  TDSCompiler(const String& AName, TDSBaseObject* AOwner, Word AFlags, TDSSandbox& ASandbox);
  ~TDSCompiler() override;
  Byte GetKind() const override { return skCompiler; }
  String GetDeclarationText() const override { return "x64 Compiler"; }
  void FinishDeclaration() override;

  void Error(TDSMessage AMessage) { ReportError(DSMessage(AMessage)); }

  // ---- programs
  void Reset();
  bool BeginProgram(TDSTypeCompileBase* AProgram, const String& ASource);
  TDSProgram* BeginFunction(const String& AName, TDSTypeBase* AResultType, Byte AKind);
  bool EndFunction();
  bool Finish();
  TDSTypeCompileBase* CurrentProgram() const;
  TDSProgram* CurrentScriptProgram() const;
  bool CanEmit() const;
  TX64_Commands* CurrentList() const { return FCurrentList; }

  // ---- symbols
  TDSVariable* DeclareLocal(const String& AName, Word AFlags, TDSPosition APosition, TDSTypeBase* AType);
  TDSVariable* NewTemporary(TDSTypeBase* AType, bool APointer = false);
  TDSConstant* ConstantValue(const TDSVariant& AValue, TDSTypeBase* AType);
  TDSLabel* NewLabel();
  bool PlaceLabel(TDSLabel* ALabel);
  bool Jump(TDSLabel* ALabel);
  bool EmitStatementHook(bool ASkip, Integer ALine, Integer AColumn);

  // ---- calls
  bool BeginCall(TDSFunction* AFunction, TDSBaseObject* ASelf);
  TDSVariable* NextParameter() const;
  bool PassArgument(TDSBaseObject* AValue);
  bool EndCall();
  bool CallPending() const;

  // ---- operators (results in LastResult)
  TDSFunction* HasOperator(const String& ASign, const TDSBaseObject* ALeft) const;
  bool CallOperator(const String& ASign, TDSBaseObject* ALeft, TDSBaseObject* ARight);
  bool Add(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opAdd, L, R); }
  bool Subtract(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opSubtract, L, R); }
  bool Multiply(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opMultiply, L, R); }
  bool Divide(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opDivide, L, R); }
  bool Mod(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opMod, L, R); }
  bool IntDiv(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opIntDiv, L, R); }
  bool ShiftLeft(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opShiftLeft, L, R); }
  bool ShiftRight(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opShiftRight, L, R); }
  bool BitAnd(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opBitAnd, L, R); }
  bool BitOr(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opBitOr, L, R); }
  bool BitXor(TDSBaseObject* L, TDSBaseObject* R) { return Arithmetic(opBitXor, L, R); }
  bool Negate(TDSBaseObject* AValue);
  bool Not(TDSBaseObject* AValue);
  bool JumpIfEqual(TDSBaseObject* L, TDSBaseObject* R, TDSLabel* ALabel) { return CompareJump(relEqual, "=", L, R, ALabel); }
  bool JumpIfNotEqual(TDSBaseObject* L, TDSBaseObject* R, TDSLabel* ALabel) { return CompareJump(relNotEqual, "<>", L, R, ALabel); }
  bool JumpIfLess(TDSBaseObject* L, TDSBaseObject* R, TDSLabel* ALabel) { return CompareJump(relLess, "<", L, R, ALabel); }
  bool JumpIfLessEqual(TDSBaseObject* L, TDSBaseObject* R, TDSLabel* ALabel) { return CompareJump(relLessEqual, "<=", L, R, ALabel); }
  bool JumpIfGreater(TDSBaseObject* L, TDSBaseObject* R, TDSLabel* ALabel) { return CompareJump(relGreater, ">", L, R, ALabel); }
  bool JumpIfGreaterEqual(TDSBaseObject* L, TDSBaseObject* R, TDSLabel* ALabel) { return CompareJump(relGreaterEqual, ">=", L, R, ALabel); }
  bool LabelToBoolean(TDSLabel* ACondition);
  bool Assign(TDSBaseObject* ATarget, TDSBaseObject* AValue);
  bool Index(TDSBaseObject* AArray, TDSBaseObject* AIndex);
  bool Member(TDSBaseObject* ARecord, TDSBaseObject* AField);

  // ---- blocks, loops, exits
  bool OpenScope();
  bool CloseScope();
  bool OpenLoop(const String& AName, TDSLabel* AContinue, TDSLabel* ABreak);
  bool Break(const String& AName);
  bool Continue(const String& AName);
  bool CloseLoop();
  bool EmitProgramExit();
  bool EmitInitialize(TDSVariable* AVariable, bool& ANeedsDestruction);
  bool EmitFinalize(TDSVariable* AVariable);

  TDSBaseObject* LastResult() const { return FLastResult; }
  void SetLastResult(TDSBaseObject* AResult) { FLastResult = AResult; }
  TX64_Linker& Linker() { return *FLinker; }
  TDSSandbox& Sandbox() const { return *FSandbox; }
  bool DebugHooks() const { return HasFlag(dfDebugHooks); }

private:
  enum TArithmetic : Byte { opAdd, opSubtract, opMultiply, opDivide, opMod, opIntDiv, opShiftLeft, opShiftRight,
                            opBitAnd, opBitOr, opBitXor };
  struct TVarRecord { TDSVariable* Variable; int Position; int Depth; };

  bool Arithmetic(TArithmetic AOp, TDSBaseObject* L, TDSBaseObject* R);
  bool CompareJump(TX64Relation ARelation, const char* ASign, TDSBaseObject* L, TDSBaseObject* R, TDSLabel* ALabel);
  TDSCompileProgInfo* Info() const;
  TDSProgram* EmitProgram() const;             // the program whose frame the code uses
  bool PostCompile(TX64_LinkerProg* AList);
  bool EmitDestructions(const std::vector<TDSVariable*>& AVariables, TX64_Commands& AInto);
  bool ConstructRecursive(TDSVariable* AVariable, TDSTypeBase* AType, int ADepth);
  bool FinalizeRecursive(TDSVariable* AVariable, TDSTypeBase* AType, int ADepth);
  // Calls a String member (the destructor, or DSStringAddRef) on each String slot of a value, in
  // the order the frame maps list them; AAfter runs after each call.
  bool ForEachString(TDSVariable* AVariable, TDSTypeBase* AType, bool AAddRef, const std::function<bool()>& AAfter,
                     int ADepth);
  // Visits a value, then each of its managed record fields (the last first, or in order) and array
  // elements, reached through pointer temporaries.
  bool WalkManaged(TDSVariable* AVariable, TDSTypeBase* AType, bool ALastFieldFirst,
                   const std::function<bool(TDSVariable*, TDSTypeBase*)>& AVisit, int ADepth);
  uint32_t CurrentBlockId() const;
  void RegisterFrameMaps();

  std::unique_ptr<TX64_Linker> FLinker;
  TX64_LinkerProg* FCurrentProg = nullptr;     // not owned
  TX64_Commands* FCurrentList = nullptr;       // not owned
  TDSList<TDSCompileProgInfo> FInfos;
  TDSList<TDSLabel> FLabels;
  std::set<const TDSBaseObject*> FExitLabels; // labels that open the code of an exit
  TDSBaseObject* FLastResult = nullptr;        // not owned
  TDSProgram* FPassProgram = nullptr;          // not owned: the program the pass works on
  // Per program: what the pass destroys, and the value parameters holding Strings, which the
  // routine takes a reference to at its entry (each String slot's reference after its label).
  struct TManaged { TDSProgram* Program; std::vector<TDSVariable*> Locals, Params; std::vector<TDSLabel*> Owned; };
  std::vector<TManaged> FManaged;
  TDSSandbox* FSandbox;                        // not owned
};

// The sandbox's abort observer: releases the Strings held in the script frames of a run that ends
// in an exception (a host error or a fault), so that none stays alive.
void DSReleaseAbortedFrames(TDSSandbox& ASandbox, uint32_t AEip, uint32_t AEsp, uint32_t AEbp);
