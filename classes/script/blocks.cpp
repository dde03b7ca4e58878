// blocks.cpp - blocks, loops and exits of the code generator, and the pass that constructs and
// destroys managed variables at the markers the code generator left.
#include "rtl/strings.h"
#include "script/code_generator.h"
#include "script/debugger.h"
#include "script/program.h"
#include "script/type_class.h"
#include "script/x64_linker.h"

namespace {
bool BlkHasConstructor(const TDSTypeBase* AType, int ADepth)
{
  if (!AType || ADepth > 64)
    return false;
  if (AType->DefaultConstructor())
    return true;
  if (auto* A = dynamic_cast<const TDSTypeArray*>(AType))
    return BlkHasConstructor(A->Element(), ADepth + 1);
  if (auto* R = dynamic_cast<const TDSTypeClass*>(AType))
    for (int I = 0; I < R->LocalCount(); ++I)
      if (TDSVariable* F = R->Local(I); F && BlkHasConstructor(F->Type(), ADepth + 1))
        return true;
  return false;
}

TDSTypeBase* BlkInnermostElement(TDSTypeArray* AArray)
{
  TDSTypeBase* T = AArray->Element();
  while (auto* Inner = dynamic_cast<TDSTypeArray*>(T))
    T = Inner->Element();
  return T;
}
} // namespace

bool TDSCompiler::OpenScope()
{
  TDSProgram* P = CurrentScriptProgram();
  if (!P || !FCurrentList || !FCurrentList->BlockBegin())
    return false;
  P->OpenBlock();
  return true;
}

bool TDSCompiler::CloseScope()
{
  TDSProgram* P = CurrentScriptProgram();
  if (!P || !FCurrentList || !FCurrentList->BlockEnd())
    return false;
  P->CloseBlock();
  return true;
}

bool TDSCompiler::OpenLoop(const String& AName, TDSLabel* AContinue, TDSLabel* ABreak)
{
  TDSCompileProgInfo* I = Info();
  if (!I)
    return false;
  if (!AName.empty())
    for (const TDSCompileLoopInfo& L : I->Loops)
      if (SameText(L.Name, AName)) {
        Error(dmLoopNameRedefinition);
        return false;
      }
  I->Loops.push_back({AContinue, ABreak, AName});
  return OpenScope();
}

bool TDSCompiler::Break(const String& AName)
{
  TDSCompileProgInfo* I = Info();
  if (!I)
    return false;
  for (auto It = I->Loops.rbegin(); It != I->Loops.rend(); ++It)
    if (AName.empty() || SameText(It->Name, AName))
      return Jump(It->BreakLabel);
  return false;
}

bool TDSCompiler::Continue(const String& AName)
{
  TDSCompileProgInfo* I = Info();
  if (!I)
    return false;
  for (auto It = I->Loops.rbegin(); It != I->Loops.rend(); ++It)
    if (AName.empty() || SameText(It->Name, AName))
      return Jump(It->ContinueLabel);
  return false;
}

bool TDSCompiler::CloseLoop()
{
  TDSCompileProgInfo* I = Info();
  if (!I || I->Loops.empty())
    return false;
  const bool Ok = CloseScope();
  I->Loops.pop_back();
  return Ok;
}

bool TDSCompiler::EmitProgramExit()
{
  if (CallPending()) {
    Error(dmCantExit);
    return false;
  }
  FLastResult = nullptr;
  TDSProgram* P = CurrentScriptProgram();
  if (!P || !FCurrentList)
    return false;
  if (FCurrentList->Count() > 0 && FCurrentList->Command(FCurrentList->Count() - 1).Kind == ckExit)
    return true;
  // The exit hook has the shape of the entry hook's call.
  if (DebugHooks() && !FCurrentList->EmitEntryHook(DSDebugHooks(Sandbox()).Exit, CurrentBlockId()))
    return false;
  // Why: the pass inserts the destructions at this label, before the result is loaded into its
  // register, so that destructor calls cannot overwrite the result.
  TDSLabel* Start = NewLabel();
  if (!FCurrentList->DefineLabel(Start))
    return false;
  FExitLabels.insert(Start);
  return FCurrentList->EmitExit(P);
}

// ---- construction and destruction

bool TDSCompiler::EmitInitialize(TDSVariable* AVariable, bool& ANeedsDestruction)
{
  ANeedsDestruction = AVariable && DSIsManagedType(AVariable->Type());
  if (!AVariable || !BlkHasConstructor(AVariable->Type(), 0))
    return true;
  return ConstructRecursive(AVariable, AVariable->Type(), 0);
}

bool TDSCompiler::ConstructRecursive(TDSVariable* AVariable, TDSTypeBase* AType, int ADepth)
{
  if (ADepth > 64)
    return false;
  TDSProgram* P = EmitProgram();
  if (TDSFunction* Ctor = AType->DefaultConstructor())
    if (!BeginCall(Ctor, AVariable) || !EndCall())
      return false;
  if (auto* R = dynamic_cast<TDSTypeClass*>(AType)) {
    for (int I = R->LocalCount() - 1; I >= 0; --I) {
      TDSVariable* Field = R->Local(I);
      if (!Field || !BlkHasConstructor(Field->Type(), 0))
        continue;
      TDSVariable* T = nullptr;
      if (!FCurrentList->LoadAddress(P, AVariable) || !FCurrentList->AddFieldOffset(Field) ||
          !(T = NewTemporary(Field->Type(), true)) || !FCurrentList->StorePointer(P, T) ||
          !ConstructRecursive(T, Field->Type(), ADepth + 1))
        return false;
    }
  } else if (auto* A = dynamic_cast<TDSTypeArray*>(AType)) {
    TDSTypeBase* E = BlkInnermostElement(A);
    if (BlkHasConstructor(E, 0)) {
      const Integer Count = E->GetSize() > 0 ? A->GetSize() / E->GetSize() : 0;
      TDSVariable* T = nullptr;
      if (!FCurrentList->LoadAddress(P, AVariable) || !(T = NewTemporary(E, true)) || !FCurrentList->StorePointer(P, T))
        return false;
      for (Integer K = 0; K < Count; ++K)
        if (!ConstructRecursive(T, E, ADepth + 1) || (K + 1 < Count && !FCurrentList->AdvancePointer(P, T, E)))
          return false;
    }
  }
  return true;
}

bool TDSCompiler::EmitFinalize(TDSVariable* AVariable)
{
  return AVariable && FinalizeRecursive(AVariable, AVariable->Type(), 0);
}

bool TDSCompiler::FinalizeRecursive(TDSVariable* AVariable, TDSTypeBase* AType, int ADepth)
{
  if (!AType || ADepth > 64)
    return false;
  TDSProgram* P = EmitProgram();
  if (TDSFunction* Dtor = AType->Destructor())
    if (!BeginCall(Dtor, AVariable) || !EndCall())
      return false;
  if (auto* R = dynamic_cast<TDSTypeClass*>(AType)) {
    for (int I = R->LocalCount() - 1; I >= 0; --I) {
      TDSVariable* Field = R->Local(I);
      if (!Field || !DSIsManagedType(Field->Type()))
        continue;
      TDSVariable* T = nullptr;
      if (!FCurrentList->LoadAddress(P, AVariable) || !FCurrentList->AddFieldOffset(Field) ||
          !(T = NewTemporary(Field->Type(), true)) || !FCurrentList->StorePointer(P, T) ||
          !FinalizeRecursive(T, Field->Type(), ADepth + 1))
        return false;
    }
  } else if (auto* A = dynamic_cast<TDSTypeArray*>(AType)) {
    TDSTypeBase* E = BlkInnermostElement(A);
    if (DSIsManagedType(E)) {
      const Integer Count = E->GetSize() > 0 ? A->GetSize() / E->GetSize() : 0;
      TDSVariable* T = nullptr;
      if (!FCurrentList->LoadAddress(P, AVariable) || !(T = NewTemporary(E, true)) || !FCurrentList->StorePointer(P, T))
        return false;
      for (Integer K = 0; K < Count; ++K)
        if (!FinalizeRecursive(T, E, ADepth + 1) || (K + 1 < Count && !FCurrentList->AdvancePointer(P, T, E)))
          return false;
    }
  }
  return true;
}

bool TDSCompiler::EmitDestructions(const std::vector<TDSVariable*>& AVariables, TX64_Commands& AInto)
{
  TX64_Commands* Saved = FCurrentList;
  FCurrentList = &AInto;
  bool Ok = true;
  for (TDSVariable* V : AVariables)
    if (!EmitFinalize(V)) {
      Ok = false;
      break;
    }
  FCurrentList = Saved;
  return Ok;
}

// ---- the pass

bool TDSCompiler::PostCompile(TX64_LinkerProg* AList)
{
  auto* P = dynamic_cast<TDSProgram*>(AList->Program());
  if (!P)
    return true;
  if (AList->Count() == 0 || AList->Command(0).Kind != ckBlockBegin)
    return false;
  FPassProgram = P;
  struct TPassGuard { TDSCompiler* C; ~TPassGuard() { C->FPassProgram = nullptr; } } Guard{this};
  TX64_Commands* SavedList = FCurrentList;
  struct TListGuard { TDSCompiler* C; TX64_Commands* L; ~TListGuard() { C->FCurrentList = L; } } ListGuard{this, SavedList};

  std::vector<TVarRecord> Records;
  int Depth = -1;
  // Where a label stands and at which block depth; false when it is never defined.
  auto FindLabel = [&](const TDSBaseObject* ALabel, int& APos, int& ADepth) {
    int D = -1;
    for (int K = 0; K < AList->Count(); ++K) {
      const TX64_Command& C = AList->Command(K);
      if (C.Kind == ckBlockBegin)
        ++D;
      else if (C.Kind == ckBlockEnd)
        --D;
      else if (C.Kind == ckLabel && C.Op1.RefTarget == ALabel) {
        APos = K;
        ADepth = D;
        return true;
      }
    }
    return false;
  };
  auto Leaving = [&](const TDSBaseObject* ALabel, std::vector<TDSVariable*>& AOut) {
    int LabelPos = 0, LabelDepth = 0;
    if (!FindLabel(ALabel, LabelPos, LabelDepth))
      return false;
    for (auto It = Records.rbegin(); It != Records.rend(); ++It) {
      if (It->Depth < LabelDepth)
        break;
      if (It->Depth > LabelDepth || It->Position >= LabelPos)
        AOut.push_back(It->Variable);
    }
    return true;
  };
  auto Insert = [&](int AAt, const TX64_Commands& ACode) { return AList->InsertAt(AAt, &ACode); };

  for (int I = 0; I < AList->Count(); ++I) {
    const TX64_Command C = AList->Command(I);
    switch (C.Kind) {
      case ckBlockBegin:
        ++Depth;
        break;
      case ckBlockEnd: {
        if (Depth < 0)
          return false;
        std::vector<TDSVariable*> Dying;
        for (auto It = Records.rbegin(); It != Records.rend() && It->Depth == Depth; ++It)
          Dying.push_back(It->Variable);
        TX64_Commands Code;
        if (!EmitDestructions(Dying, Code) || !Insert(I, Code))
          return false;
        I += Code.Count();
        while (!Records.empty() && Records.back().Depth == Depth)
          Records.pop_back();
        --Depth;
        break;
      }
      case ckDeclare: {
        auto* V = dynamic_cast<TDSVariable*>(C.Op1.RefTarget);
        if (!V)
          return false;
        TX64_Commands Code;
        FCurrentList = &Code;
        bool Needs = false;
        const bool Ok = Code.ZeroVariable(P, V) && EmitInitialize(V, Needs);
        FCurrentList = SavedList;
        if (!Ok || !Insert(I, Code))
          return false;
        I += Code.Count();
        if (Needs)
          Records.push_back({V, I, Depth});
        break;
      }
      case ckExit: {
        std::vector<TDSVariable*> Dying;
        for (auto It = Records.rbegin(); It != Records.rend(); ++It)
          Dying.push_back(It->Variable);
        if (Dying.empty())
          break;
        int At = I;
        for (int K = I - 1; K >= 0; --K) {
          const TX64_Command& Prev = AList->Command(K);
          if (Prev.Kind == ckLabel && FExitLabels.count(Prev.Op1.RefTarget)) {
            At = K + 1;
            break;
          }
          if (Prev.Kind != ckInstruction)
            break;
        }
        TX64_Commands Code;
        if (!EmitDestructions(Dying, Code) || !Insert(At, Code))
          return false;
        I += Code.Count();
        break;
      }
      case ckJump: {
        std::vector<TDSVariable*> Dying;
        if (!Leaving(C.Op1.RefTarget, Dying))
          return false;
        TX64_Commands Code;
        if (!EmitDestructions(Dying, Code) || !Insert(I, Code))
          return false;
        I += Code.Count();
        break;
      }
      case ckConditionalJump: {
        std::vector<TDSVariable*> Dying;
        if (!Leaving(C.Op1.RefTarget, Dying))
          return false;
        if (Dying.empty())
          break;
        // The taken branch leaves through a detour that destroys what the jump leaves behind.
        TDSLabel* Taken = NewLabel();
        TDSLabel* Through = NewLabel();
        TX64_Command Redirected = C;
        Redirected.Op1.RefTarget = Taken;
        TX64_Commands Code;
        if (!AList->SetCommand(I, Redirected) || !Code.JumpTo(Through) || !Code.DefineLabel(Taken) ||
            !EmitDestructions(Dying, Code) || !Code.JumpTo(C.Op1.RefTarget) || !Code.DefineLabel(Through) ||
            !Insert(I + 1, Code))
          return false;
        I += Code.Count();
        break;
      }
      default:
        break;
    }
  }
  return Depth == -1;
}
