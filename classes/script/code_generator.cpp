// code_generator.cpp - the program protocol, symbols and calls of the code generator.
#include "script/code_generator.h"

#include "rtl/strings.h"
#include "script/debugger.h"
#include "script/program.h"
#include "script/sandbox/sandbox.h"
#include "script/type_class.h"
#include "script/x64_linker.h"

namespace {
// Builds the code of one compilation. BeginProgram opens the main program, a nested function or a
// record; EndFunction and Finish go back to the parent, and Finish on the outermost program runs
// PostCompile on each program, then links. Instructions go to FCurrentList. During a call that
// list is redirected: BeginCall starts a separate list per argument, PassArgument moves to the
// next, and EndCall restores the caller's list and joins them. Operations that yield a value leave
// it in FLastResult, to be read before the next one. Failed steps return false without unwinding;
// Reset clears what they leave.
bool CgnIsHiddenResultParam(const TDSFunction* AFunction, const TDSVariable* AParam)
{
  auto* P = dynamic_cast<const TDSProgram*>(AFunction);
  return P && P->HiddenResult() && P->ResultVariable() == AParam;
}
} // namespace

TDSCompiler::TDSCompiler(const String& AName, TDSBaseObject* AOwner, Word AFlags, TDSSandbox& ASandbox)
  : TDSBaseObject(AName, AOwner, AFlags), FLinker(std::make_unique<TX64_Linker>()), FSandbox(&ASandbox)
{
}

TDSCompiler::~TDSCompiler()
{
  BeginDestroy();
  // Runs in the body because Reset still needs the linker and the compile records, which are
  // members.
  Reset();
}

void TDSCompiler::FinishDeclaration()
{
  TDSBaseObject::FinishDeclaration();
  for (auto& L : FLabels)
    if (!L->Finished())
      L->FinishDeclaration();
}

void TDSCompiler::Reset()
{
  // Programs point at their compile records, so this comes before FInfos is cleared. The
  // comparison leaves alone a program that is no longer tied to this record.
  for (TDSCompileProgInfo* I : FInfos)
    if (I->Program && I->Program->CompileInfo() == I)
      I->Program->EndCode();
  FCurrentProg = nullptr;
  FCurrentList = nullptr;
  FPassProgram = nullptr;
  FLinker->Clear();
  FInfos.Clear();
  FManaged.clear();
  // These are bare pointers to labels that FLabels owns, so they go before the labels do.
  FExitLabels.clear();
  FLabels.Clear();
  FLastResult = nullptr;
}

// ---- programs

TDSCompileProgInfo* TDSCompiler::Info() const
{
  // While the managed-variable pass runs, its program takes precedence over the one being parsed.
  // The cast relies on BeginProgram, which hands each program a TDSCompileProgInfo.
  TDSTypeCompileBase* P = FPassProgram ? FPassProgram : CurrentProgram();
  return P ? static_cast<TDSCompileProgInfo*>(P->CompileInfo()) : nullptr;
}

TDSTypeCompileBase* TDSCompiler::CurrentProgram() const
{
  return FCurrentProg ? dynamic_cast<TDSTypeCompileBase*>(FCurrentProg->Program()) : nullptr;
}

// Answers null while a record is the current program, since a record is no TDSProgram. CanEmit is
// then false, so no statement code can land in a record body.
TDSProgram* TDSCompiler::CurrentScriptProgram() const
{
  if (FPassProgram)
    return FPassProgram;
  return dynamic_cast<TDSProgram*>(CurrentProgram());
}

TDSProgram* TDSCompiler::EmitProgram() const { return CurrentScriptProgram(); }

// The list is also null inside a call that expects no further argument, so nothing can be emitted
// between the last PassArgument and EndCall.
bool TDSCompiler::CanEmit() const { return CurrentScriptProgram() && FCurrentList; }

uint32_t TDSCompiler::CurrentBlockId() const
{
  TDSProgram* P = CurrentScriptProgram();
  return P ? DSRegisterHookBlock(P->CurrentBlock()) : 0;
}

bool TDSCompiler::BeginProgram(TDSTypeCompileBase* AProgram, const String& ASource)
{
  // A program that already has a compile record is being compiled, and a second record would
  // replace the first.
  if (!AProgram || AProgram->CompileInfo())
    return false;
  auto Info = std::make_unique<TDSCompileProgInfo>();
  Info->Program = AProgram;
  if (!AProgram->BeginCode(Info.get(), ASource))
    return false;
  TX64_LinkerProg* L = FLinker->AddProgram(AProgram);
  if (!L) {
    // The program was given a pointer to Info, which is freed on return, so its code is ended
    // first.
    AProgram->EndCode();
    return false;
  }
  // Ownership moves to FInfos only now; up to here a failure frees the record by itself.
  FInfos.Add(Info.release());
  FCurrentProg = L;
  FCurrentList = L;
  // Records get neither a scope nor an entry hook, which is why Finish closes a scope only for a
  // TDSProgram.
  if (dynamic_cast<TDSProgram*>(AProgram)) {
    if (!OpenScope()) {
      Error(dmInternalUnknownErrorCategory);
      return false;
    }
    if (DebugHooks() && !FCurrentList->EmitEntryHook(DSDebugHooks(*FSandbox).Entry, CurrentBlockId())) {
      Error(dmInternalUnknownErrorCategory);
      return false;
    }
  }
  return true;
}

TDSProgram* TDSCompiler::BeginFunction(const String& AName, TDSTypeBase* AResultType, Byte AKind)
{
  // Inside a call the current list belongs to an argument, and opening a program would replace it.
  if (CallPending())
    return nullptr;
  TDSTypeCompileBase* Outer = CurrentProgram();
  if (!Outer)
    return nullptr;
  auto* F = dynamic_cast<TDSProgram*>(Outer->DeclareFunction(AName, AResultType, AKind));
  if (!F)
    return nullptr;
  if (!BeginProgram(F, Outer->Source()))
    return nullptr;
  return F;
}

bool TDSCompiler::EndFunction()
{
  TDSProgram* P = dynamic_cast<TDSProgram*>(CurrentProgram());
  if (!P || CallPending()) {
    Error(dmInternalUnknownErrorCategory);
    return false;
  }
  // The exit code is emitted while the outer scope opened by BeginProgram is still there; after
  // CloseScope that block is gone.
  if (!EmitProgramExit() || !CloseScope()) {
    Error(dmInternalUnknownErrorCategory);
    return false;
  }
  FCurrentProg = FLinker->ReturnToParent(P);
  FCurrentList = FCurrentProg;
  return FCurrentProg != nullptr;
}

bool TDSCompiler::Finish()
{
  TDSTypeCompileBase* P = CurrentProgram();
  if (!P)
    return false;
  if (CallPending()) {
    Error(dmInternalUnknownErrorCategory);
    return false;
  }
  if (dynamic_cast<TDSProgram*>(P) && (!EmitProgramExit() || !CloseScope())) {
    Error(dmInternalUnknownErrorCategory);
    return false;
  }
  // A nested program, such as a record, ends here: post-compilation and linking wait for the
  // outermost one.
  if (FCurrentProg->Parent()) {
    FCurrentProg = FLinker->ReturnToParent(P);
    FCurrentList = FCurrentProg;
    return true;
  }
  for (int I = 0; I < FLinker->Count(); ++I) {
    TX64_LinkerProg* L = FLinker->Item(I);
    const bool Ok = PostCompile(L);
    // EndCode runs whether or not PostCompile succeeded, and on failure the loop below ends the
    // remaining programs too, so none stays open.
    if (auto* Prog = dynamic_cast<TDSTypeCompileBase*>(L->Program()))
      Prog->EndCode();
    if (!Ok) {
      for (int J = I + 1; J < FLinker->Count(); ++J)
        if (auto* Rest = dynamic_cast<TDSTypeCompileBase*>(FLinker->Item(J)->Program()))
          Rest->EndCode();
      Error(dmPostCompilationError);
      return false;
    }
  }
  FCurrentProg = nullptr;
  FCurrentList = nullptr;
  if (!FLinker->Link(*FSandbox)) {
    // The linker keeps its reason (Linker().LastError()) for the compile entry to hand on.
    ReportError(DSMessage(dmLinkingError));
    return false;
  }
  RegisterFrameMaps();
  return true;
}

// ---- symbols

TDSVariable* TDSCompiler::DeclareLocal(const String& AName, Word AFlags, TDSPosition APosition, TDSTypeBase* AType)
{
  TDSProgram* P = CurrentScriptProgram();
  if (!P || !FCurrentList)
    return nullptr;
  // The parameter flag is stripped, so a caller passing on a parameter's flags still gets a plain
  // local.
  TDSVariable* V = P->CreateLocal(AName, Word(AFlags & ~dfParameter), APosition, 0, AType);
  if (!V)
    return nullptr;
  if (!FCurrentList->DeclareMarker(V)) {
    Error(dmCantPassArgument);
    return nullptr;
  }
  FLastResult = V;
  return V;
}

// Unlike DeclareLocal this leaves no marker in the instruction list. EndCall therefore uses it for
// unmanaged results only. APointer flags a temporary that PassArgument accepts for a by-reference
// parameter.
TDSVariable* TDSCompiler::NewTemporary(TDSTypeBase* AType, bool APointer)
{
  TDSProgram* P = CurrentScriptProgram();
  if (!P || !AType)
    return nullptr;
  // The block's identity and its count of variables: unique within the block, and no script
  // identifier starts with "@".
  TDSProgramBlock* Block = P->CurrentBlock();
  if (!Block)
    return nullptr;
  const String Name = "@tmp" + std::to_string(DSRegisterHookBlock(Block)) + std::to_string(Block->LocalCount());
  TDSVariable* V = P->CreateLocal(Name, APointer ? Word(dfPointerHeld) : Word(0), {}, 0, AType);
  FLastResult = V;
  return V;
}

TDSConstant* TDSCompiler::ConstantValue(const TDSVariant& AValue, TDSTypeBase* AType)
{
  TDSTypeCompileBase* P = FPassProgram ? FPassProgram : CurrentProgram();
  if (!P)
    return nullptr;
  TDSConstant* C = P->DeclareConstant(String(), 0, AValue, AType);
  if (C)
    FLastResult = C;
  return C;
}

TDSLabel* TDSCompiler::NewLabel()
{
  // The compiler owns the label until Reset; it has no place in the code until PlaceLabel.
  FLabels.Add(new TDSLabel(String(), this, 0));
  return FLabels.Last();
}

bool TDSCompiler::PlaceLabel(TDSLabel* ALabel)
{
  if (!CanEmit() || !ALabel || !FCurrentList->DefineLabel(ALabel))
    return false;
  // Control can arrive here from several jumps, so a value computed just before the label no
  // longer counts as the result.
  FLastResult = nullptr;
  return true;
}

bool TDSCompiler::Jump(TDSLabel* ALabel)
{
  if (!CanEmit() || !FCurrentList->JumpTo(ALabel))
    return false;
  FLastResult = ALabel;
  return true;
}

bool TDSCompiler::EmitStatementHook(bool ASkip, Integer ALine, Integer AColumn)
{
  // Without debug hooks, or when asked to skip, this succeeds without emitting, even where CanEmit
  // would be false.
  if (!DebugHooks() || ASkip)
    return true;
  if (!CanEmit())
    return false;
  return FCurrentList->EmitStatementHook(DSDebugHooks(*FSandbox).Statement, CurrentBlockId(), ALine, AColumn);
}

// ---- calls

bool TDSCompiler::CallPending() const
{
  TDSCompileProgInfo* I = Info();
  return I && !I->Calls.Empty();
}

bool TDSCompiler::BeginCall(TDSFunction* AFunction, TDSBaseObject* ASelf)
{
  if (!AFunction) {
    Error(dmInternalUnknownErrorCategory);
    return false;
  }
  TDSCompileProgInfo* I = Info();
  if (!CanEmit() || !I)
    return false;
  auto Call = std::make_unique<TDSCompilerFuncCall>();
  Call->Function = AFunction;
  Call->CallerList = FCurrentList;
  // The hidden result address is pushed by the call itself and takes no argument.
  for (int K = 0; K < AFunction->ParamCount(); ++K)
    if (TDSVariable* Param = AFunction->Param(K); Param && !CgnIsHiddenResultParam(AFunction, Param))
      Call->Params.push_back(Param);
  for (size_t K = 0; K < Call->Params.size(); ++K)
    Call->Arguments.push_back(std::make_unique<TX64_Commands>());
  Call->Next = 0;
  // A function without parameters gets no argument list, so the current list stays null until
  // EndCall.
  FCurrentList = Call->Arguments.empty() ? nullptr : Call->Arguments[0].get();
  I->Calls.Add(Call.release());
  const bool Method = AFunction->HasFlag(dfMethod) && DSIsType(AFunction->Owner());
  if (Method) {
    TDSBaseObject* Self = ASelf;
    // Without an explicit object the current program's own self is used, as when one method calls
    // another of the same record. Its type must be exactly the owner of the function.
    if (!Self)
      if (TDSProgram* P = CurrentScriptProgram())
        Self = P->FindVariable("self");
    if (!Self || DSTypeOf(Self) != AFunction->Owner()) {
      Error(dmInvalidSelf);
      return false;
    }
    // Self is parameter 0 and is passed here, so the caller goes on with the first written
    // argument.
    return PassArgument(Self);
  }
  return true;
}

TDSVariable* TDSCompiler::NextParameter() const
{
  TDSCompileProgInfo* I = Info();
  if (!I || I->Calls.Empty())
    return nullptr;
  const TDSCompilerFuncCall& C = *I->Calls.Last();
  return (C.Next >= 0 && C.Next < int(C.Params.size())) ? C.Params[size_t(C.Next)] : nullptr;
}

bool TDSCompiler::PassArgument(TDSBaseObject* AValue)
{
  if (!DSIsData(AValue)) {
    Error(dmInvalidArgument);
    return false;
  }
  TDSCompileProgInfo* I = Info();
  if (!I || I->Calls.Empty()) {
    Error(dmInvalidFunctionCall);
    return false;
  }
  TDSCompilerFuncCall& C = *I->Calls.Last();
  TDSVariable* Param = NextParameter();
  if (!Param) {
    Error(dmInvalidArgument);
    return false;
  }
  const TDSTypeBase* PT = Param->Type();
  const TDSTypeBase* VT = DSTypeOf(AValue);
  // The Float test is separate, so a Float never goes to a parameter of another type, whatever
  // IsCompatible answers.
  if (!PT || !VT || !PT->IsCompatible(VT) || (DSIsFloat(AValue) && !DSIsFloat(Param))) {
    Error(dmInvalidType);
    return false;
  }
  if (Param->HasFlag(dfByRef)) {
    const bool SelfOfMethod = C.Next == 0 && C.Function->HasFlag(dfMethod);
    const bool Temporary = AValue->Name().rfind("@tmp", 0) == 0;
    // A by-reference argument needs lasting storage. A temporary passes only if it holds a pointer
    // or is the self of a method, which lets a method be called on a computed value.
    if (!DSIsVariable(AValue) || (Temporary && !AValue->HasFlag(dfPointerHeld) && !SelfOfMethod)) {
      Error(dmCantPassArgumentVariableExpected);
      return false;
    }
    if (AValue->HasFlag(dfReadOnly) && !Param->HasFlag(dfReadOnly)) {
      Error(dmReadOnly);
      return false;
    }
    // Compatible is not enough by reference: the callee writes the caller's storage directly, and
    // a wider type would write past a narrower variable.
    if (PT != VT) {
      Error(dmInvalidType);
      return false;
    }
  }
  if (!FCurrentList || !FCurrentList->PushArgument(EmitProgram(), Param, AValue)) {
    Error(dmCantPassArgument);
    return false;
  }
  ++C.Next;
  FCurrentList = C.Next < int(C.Arguments.size()) ? C.Arguments[size_t(C.Next)].get() : nullptr;
  return true;
}

bool TDSCompiler::EndCall()
{
  TDSCompileProgInfo* I = Info();
  if (!I || I->Calls.Empty()) {
    Error(dmInvalidFunctionCall);
    return false;
  }
  std::unique_ptr<TDSCompilerFuncCall> C(I->Calls.TakeLast());
  // The caller's list is restored before any check, so a failed call does not leave an argument
  // list current.
  FCurrentList = C->CallerList;
  FLastResult = nullptr;
  if (C->Next < int(C->Params.size())) {
    Error(dmNotEnoughArguments);
    return false;
  }
  // Lists are joined last to first. For F(A, B, C) the code for C runs first and A is pushed last,
  // so side effects in arguments happen from right to left.
  for (size_t K = C->Arguments.size(); K-- > 0;)
    if (!FCurrentList->Append(C->Arguments[K].get())) {
      Error(dmInternalUnknownErrorCategory);
      return false;
    }
  TDSVariable* Receiver = nullptr;
  if (TDSTypeBase* R = C->Function->ResultType()) {
    // Every managed result is a declared local: zeroed before the call, destroyed at block end.
    Receiver = DSIsManagedType(R) ? DeclareLocal(String(), 0, {}, R) : NewTemporary(R);
    if (!Receiver) {
      Error(dmInternalUnknownErrorCategory);
      return false;
    }
  }
  if (!FCurrentList->EmitCall(EmitProgram(), C->Function, Receiver)) {
    Error(dmInternalUnknownErrorCategory);
    return false;
  }
  // Null after a call to a procedure, which has no receiver.
  FLastResult = Receiver;
  return true;
}
