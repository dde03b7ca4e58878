// blocks.cpp - blocks, loops and exits of the code generator, and the pass that constructs and
// destroys managed variables at the markers the code generator left.
#include <algorithm>
#include <map>

#include "rtl/strings.h"
#include "script/code_generator.h"
#include "script/debugger.h"
#include "script/program.h"
#include "script/sandbox/sandbox.h"
#include "script/type_class.h"
#include "script/x64_linker.h"

namespace {
// Searches the type itself, then array elements and record fields in depth, and stops at the first
// default constructor found. A null type and nesting beyond 64 levels answer false, so the
// recursion ends even for a type that contains itself.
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

// Callers treat nested arrays as one flat run of elements. For an array of 2 arrays of 3 Strings
// the innermost type is String, and the outer size divided by the String size gives 6.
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
  // The marker goes into the list before the program's block is opened, so a failed emission
  // leaves the program's nesting unchanged. PostCompile later counts these markers to know the
  // block depth.
  TDSProgram* P = CurrentScriptProgram();
  if (!P || !FCurrentList || !FCurrentList->BlockBegin())
    return false;
  P->OpenBlock();
  return true;
}

bool TDSCompiler::CloseScope()
{
  // Nothing is destroyed here. PostCompile inserts the destructions in front of this end marker,
  // once it knows which variables need them.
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
  // The list holds only loops that are still open, so two loops one after the other may share a
  // name, while a nested loop may not repeat the name of one around it. ASCII case is ignored:
  // "Outer" and "OUTER" clash.
  if (!AName.empty())
    for (const TDSCompileLoopInfo& L : I->Loops)
      if (SameText(L.Name, AName)) {
        Error(dmLoopNameRedefinition);
        return false;
      }
  I->Loops.push_back({AContinue, ABreak, AName});
  return OpenScope();
}

// Searches from the innermost loop outward: an empty name takes the nearest loop, a given name may
// leave several at once. Only a jump is emitted; PostCompile adds the destructions of the
// variables it leaves behind. Without a matching loop the answer is false and no error is reported
// here.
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
  // Same search as in Break. Which variables of the loop die on the way is decided in PostCompile
  // from the place and depth of the continue label.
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
  // The loop is removed even when closing the scope failed, so later Break and Continue calls
  // cannot find it.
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
  // Directly after an exit a second one could not be reached, so nothing is added. Any command in
  // between, such as a label that other code jumps to, makes this emit a new exit.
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
  // PostCompile searches backwards from the exit and recognises the label by its presence in this
  // set.
  FExitLabels.insert(Start);
  return FCurrentList->EmitExit(P);
}

// ---- construction and destruction

// Answers success; whether the variable needs destruction comes in ANeedsDestruction. A type with no
// constructor anywhere in it emits nothing (no address code for nested records or arrays).
bool TDSCompiler::EmitInitialize(TDSVariable* AVariable, bool& ANeedsDestruction)
{
  // Set before the constructor test, because a managed type without any constructor must still be
  // recorded for destruction.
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
  // The type's own constructor is called before those of its fields or elements.
  if (TDSFunction* Ctor = AType->DefaultConstructor())
    if (!BeginCall(Ctor, AVariable) || !EndCall())
      return false;
  if (auto* R = dynamic_cast<TDSTypeClass*>(AType)) {
    for (int I = R->LocalCount() - 1; I >= 0; --I) {
      TDSVariable* Field = R->Local(I);
      if (!Field || !BlkHasConstructor(Field->Type(), 0))
        continue;
      TDSVariable* T = nullptr;
      // The field's address is computed at run time and kept in a temporary pointer. The recursion
      // then handles that temporary like any variable, so deeper levels need no special
      // addressing.
      if (!FCurrentList->LoadAddress(P, AVariable) || !FCurrentList->AddFieldOffset(Field) ||
          !(T = NewTemporary(Field->Type(), true)) || !FCurrentList->StorePointer(P, T) ||
          !ConstructRecursive(T, Field->Type(), ADepth + 1))
        return false;
    }
  } else if (auto* A = dynamic_cast<TDSTypeArray*>(AType)) {
    TDSTypeBase* E = BlkInnermostElement(A);
    if (BlkHasConstructor(E, 0)) {
      // An element size of zero gives a count of zero instead of a division by zero.
      const Integer Count = E->GetSize() > 0 ? A->GetSize() / E->GetSize() : 0;
      TDSVariable* T = nullptr;
      if (!FCurrentList->LoadAddress(P, AVariable) || !(T = NewTemporary(E, true)) || !FCurrentList->StorePointer(P, T))
        return false;
      // Construction code is emitted once per element, not as a run-time loop, so the code grows
      // with the array. The pointer moves only between elements: three elements need two advances,
      // and it never passes the last one.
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

// The destructor of the outer type is called before those of its parts, and fields go from last to
// first. A type without a destructor is passed over, but its parts are still visited.
bool TDSCompiler::FinalizeRecursive(TDSVariable* AVariable, TDSTypeBase* AType, int ADepth)
{
  return WalkManaged(AVariable, AType, true, [this](TDSVariable* V, TDSTypeBase* T) {
    TDSFunction* Dtor = T->Destructor();
    return !Dtor || (BeginCall(Dtor, V) && EndCall());
  }, ADepth);
}

// Calls the add-reference operator or the destructor on each String inside the variable, then
// AAfter; a false from AAfter stops the walk. Fields go first to last, the order in which
// BlkFlatten lists slots, and RegisterFrameMaps pairs the two by index. Changing one order
// requires changing the other.
bool TDSCompiler::ForEachString(TDSVariable* AVariable, TDSTypeBase* AType, bool AAddRef,
                                const std::function<bool()>& AAfter, int ADepth)
{
  return WalkManaged(AVariable, AType, false, [&](TDSVariable* V, TDSTypeBase* T) {
    if (T->TypeKind() != dtString)
      return true;
    TDSFunction* F = AAddRef ? T->FindFunctionByOperator(DSStringAddRef) : T->Destructor();
    return F && BeginCall(F, V) && EndCall() && AAfter();
  }, ADepth);
}

bool TDSCompiler::WalkManaged(TDSVariable* AVariable, TDSTypeBase* AType, bool ALastFieldFirst,
                              const std::function<bool(TDSVariable*, TDSTypeBase*)>& AVisit, int ADepth)
{
  // The visitor sees a value before its parts. Nesting beyond 64 levels is a failure here, unlike
  // in BlkHasConstructor, because a walk cut short would silently leave out references.
  if (!AType || ADepth > 64 || !AVisit(AVariable, AType))
    return false;
  TDSProgram* P = EmitProgram();
  if (auto* R = dynamic_cast<TDSTypeClass*>(AType)) {
    const int Count = R->LocalCount();
    for (int K = 0; K < Count; ++K) {
      TDSVariable* Field = R->Local(ALastFieldFirst ? Count - 1 - K : K);
      if (!Field || !DSIsManagedType(Field->Type()))
        continue;
      TDSVariable* T = nullptr;
      if (!FCurrentList->LoadAddress(P, AVariable) || !FCurrentList->AddFieldOffset(Field) ||
          !(T = NewTemporary(Field->Type(), true)) || !FCurrentList->StorePointer(P, T) ||
          !WalkManaged(T, Field->Type(), ALastFieldFirst, AVisit, ADepth + 1))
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
        if (!WalkManaged(T, E, ALastFieldFirst, AVisit, ADepth + 1) ||
            (K + 1 < Count && !FCurrentList->AdvancePointer(P, T, E)))
          return false;
    }
  }
  return true;
}

bool TDSCompiler::EmitDestructions(const std::vector<TDSVariable*>& AVariables, TX64_Commands& AInto)
{
  // Emission goes through FCurrentList, so it is pointed at AInto for the duration and put back
  // whether or not a destruction failed.
  TX64_Commands* Saved = FCurrentList;
  FCurrentList = &AInto;
  bool Ok = true;
  for (size_t I = 0; Ok && I < AVariables.size(); ++I)
    Ok = EmitFinalize(AVariables[I]);
  FCurrentList = Saved;
  return Ok;
}

// ---- the pass

// One pass over the whole list with a depth counter, in place of a recursion per block: the same
// insertions at the same markers. Records {variable, marker position, depth} of what needs destruction.
bool TDSCompiler::PostCompile(TX64_LinkerProg* AList)
{
  auto* P = dynamic_cast<TDSProgram*>(AList->Program());
  if (!P)
    return true;
  // The entry code is inserted at position 1 at the end of the pass, which is inside the outermost
  // block only if the list opens with its marker.
  if (AList->Count() == 0 || AList->Command(0).Kind != ckBlockBegin)
    return false;
  FPassProgram = P;
  struct TPassGuard { TDSCompiler* C; ~TPassGuard() { C->FPassProgram = nullptr; } } Guard{this};
  TX64_Commands* SavedList = FCurrentList;
  // Several failure paths below return while FCurrentList still points at a local list; this guard
  // puts the former list back before that pointer could dangle.
  struct TListGuard { TDSCompiler* C; TX64_Commands* L; ~TListGuard() { C->FCurrentList = L; } } ListGuard{this, SavedList};

  // Records holds the variables alive at the current position and shrinks at each block end.
  // AllRecords keeps every one for the zeroing at the entry and for the frame maps.
  std::vector<TVarRecord> Records;
  std::vector<TVarRecord> AllRecords;
  int Depth = -1;
  // Why: a String passed by value is the caller's reference; the routine takes one of its own at
  // its entry and gives it back at its exits, so that assigning the parameter keeps the caller's.
  std::vector<TDSVariable*> Params;
  for (int K = 0; K < P->ParamCount(); ++K)
    if (TDSVariable* V = P->Param(K); V && V != P->ResultVariable() && !V->HasFlag(dfByRef) &&
                                      !V->HasFlag(dfReadOnly) && DSIsManagedType(V->Type()))
      Params.push_back(V);
  // Where a label stands and at which block depth; false when it is never defined.
  auto FindLabel = [&](const TDSBaseObject* ALabel, int& APos, int& ADepth) {
    // The list is scanned from the start on each call, because every insertion shifts the
    // positions of the labels behind it.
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
  // Collects, newest first, the live variables that a jump to ALabel abandons. Those in blocks
  // shallower than the label stay alive.
  auto Leaving = [&](const TDSBaseObject* ALabel, std::vector<TDSVariable*>& AOut) {
    int LabelPos = 0, LabelDepth = 0;
    if (!FindLabel(ALabel, LabelPos, LabelDepth))
      return false;
    for (auto It = Records.rbegin(); It != Records.rend(); ++It) {
      if (It->Depth < LabelDepth)
        break;
      // At the label's own depth the position decides. With a label at 10, a variable declared at
      // 14 dies when jumping back, since its declaration will run again; one declared at 6
      // survives.
      if (It->Depth > LabelDepth || It->Position >= LabelPos)
        AOut.push_back(It->Variable);
    }
    return true;
  };
  auto Insert = [&](int AAt, const TX64_Commands& ACode) { return AList->InsertAt(AAt, &ACode); };

  for (int I = 0; I < AList->Count(); ++I) {
    // A copy, not a reference, since the cases below insert into the list while still using the
    // command.
    const TX64_Command C = AList->Command(I);
    switch (C.Kind) {
      case ckBlockBegin:
        ++Depth;
        break;
      case ckBlockEnd: {
        if (Depth < 0)
          return false;
        std::vector<TDSVariable*> Dying;
        // Inner blocks have already removed their records, so those of this block are at the back.
        // Reading backwards destroys them in reverse order of declaration.
        for (auto It = Records.rbegin(); It != Records.rend() && It->Depth == Depth; ++It)
          Dying.push_back(It->Variable);
        TX64_Commands Code;
        if (!EmitDestructions(Dying, Code) || !Insert(I, Code))
          return false;
        // Steps over the inserted code back onto the marker. With the marker at 20 and 5 commands
        // inserted, it now stands at 25 and the loop goes on at 26, so generated code is not
        // processed again.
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
        // Every declared variable is zeroed here, managed or not. A declaration inside a loop is
        // reached repeatedly, so the zeroing at the entry alone would not give each round a fresh
        // start.
        const bool Ok = Code.ZeroVariable(P, V) && EmitInitialize(V, Needs);
        FCurrentList = SavedList;
        if (!Ok || !Insert(I, Code))
          return false;
        I += Code.Count();
        if (Needs) {
          // The position is that of the marker after the insertion. Later insertions all land
          // behind it, so it stays valid for the comparison in Leaving.
          Records.push_back({V, I, Depth});
          AllRecords.push_back({V, I, Depth});
        }
        break;
      }
      case ckExit: {
        std::vector<TDSVariable*> Dying;
        // An exit leaves all blocks, so every live variable is destroyed. The records stay,
        // because code after this exit can still be reached with those variables alive.
        for (auto It = Records.rbegin(); It != Records.rend(); ++It)
          Dying.push_back(It->Variable);
        if (Dying.empty() && Params.empty())
          break;
        int At = I;
        // Walks back over the plain instructions that load the result, to the label set by
        // EmitProgramExit. If another kind of command comes first, the destructions go directly
        // before the exit.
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
        if (!EmitDestructions(Dying, Code))
          return false;
        FCurrentList = &Code;
        for (TDSVariable* V : Params)
          if (!ForEachString(V, V->Type(), false, [] { return true; }, 0))
            return false;
        FCurrentList = SavedList;
        if (!Insert(At, Code))
          return false;
        I += Code.Count();
        break;
      }
      case ckJump: {
        std::vector<TDSVariable*> Dying;
        // A jump to a label that is never defined fails the whole pass.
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
        // The resulting order is: conditional jump to Taken, jump to Through, Taken, destructions,
        // jump to the old target, Through. A condition that does not hold skips the destructions
        // and continues as before.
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
  // A block was opened and never closed.
  if (Depth != -1)
    return false;
  // Every managed slot is zero from the entry on, so that a run aborted before a declaration
  // finds no stale reference in it.
  std::vector<TDSVariable*> Managed;
  for (const TVarRecord& R : AllRecords)
    Managed.push_back(R.Variable);
  TX64_Commands Zero;
  for (TDSVariable* V : Managed)
    if (!Zero.ZeroVariable(P, V))
      return false;
  // The parameters' references after the zeroing: a fault there (the stack's guard) leaves them
  // the caller's. A label after each reference marks where an aborted run must give it back.
  std::vector<TDSLabel*> Owned;
  FCurrentList = &Zero;
  // Each String in a parameter gets its own label directly after its reference is taken, so Owned
  // has one entry per String slot, in walk order.
  for (TDSVariable* V : Params)
    if (!ForEachString(V, V->Type(), true, [&] {
          TDSLabel* L = NewLabel();
          Owned.push_back(L);
          return L && Zero.DefineLabel(L);
        }, 0))
      return false;
  FCurrentList = SavedList;
  // Position 1 lies just behind the opening marker, so this runs before any declaration.
  if (!Insert(1, Zero))
    return false;
  FManaged.push_back({P, std::move(Managed), std::move(Params), std::move(Owned)});
  return true;
}

// ---- frames of aborted runs

namespace {
struct TBlkFrameMap
{
  uint32_t End = 0;
  std::vector<Integer> Strings;                // EBP offsets of the String slots
  // The String slots of value parameters: EBP offset, and the code address from which the routine
  // holds a reference of its own.
  std::vector<std::pair<Integer, uint32_t>> Params;
};
using TBlkFrameMaps = std::map<uint32_t, TBlkFrameMap>;    // code start -> map

// Maps are kept per sandbox, outside the compiler object, so DSReleaseAbortedFrames can find them
// with nothing but the sandbox.
std::map<const TDSSandbox*, TBlkFrameMaps>& BlkRegistry()
{
  static std::map<const TDSSandbox*, TBlkFrameMaps> Registry;
  return Registry;
}

void BlkFlatten(const TDSTypeBase* AType, Integer ABase, std::vector<Integer>& AOut, int ADepth)
{
  if (!AType || ADepth > 64 || AOut.size() > 1000000)
    return;
  if (AType->TypeKind() == dtString) {
    AOut.push_back(ABase);
  } else if (auto* R = dynamic_cast<const TDSTypeClass*>(AType)) {
    for (int I = 0; I < R->LocalCount(); ++I)
      if (TDSVariable* F = R->Local(I); F && DSIsManagedType(F->Type()))
        BlkFlatten(F->Type(), ABase + F->Address(), AOut, ADepth + 1);
  } else if (auto* A = dynamic_cast<const TDSTypeArray*>(AType)) {
    // Elements are laid out from ABase regardless of the lower bound. For bounds 1..3, size 4 and
    // base -40 the slots are -40, -36 and -32.
    const Integer Size = A->Element() ? A->Element()->GetSize() : 0;
    if (Size > 0 && DSIsManagedType(A->Element()))
      for (Integer K = 0; K <= A->High() - A->Low(); ++K)
        BlkFlatten(A->Element(), ABase + K * Size, AOut, ADepth + 1);
  }
}
} // namespace

void TDSCompiler::RegisterFrameMaps()
{
  auto* Main = dynamic_cast<TDSTypeCompileBase*>(FLinker->MainProgram());
  if (!Main || !Main->Code())
    return;
  const uint32_t Start = Main->Code()->Code(), End = Start + Main->Code()->CodeSize();
  TBlkFrameMaps& Maps = BlkRegistry()[FSandbox];
  // Drops maps of older code that overlaps the new range. Ends are exclusive: with new code at 200
  // to 300, a map from 100 to 200 stays and one from 150 to 250 goes.
  for (auto It = Maps.begin(); It != Maps.end();)
    It = (It->first < End && It->second.End > Start) ? Maps.erase(It) : std::next(It);
  std::vector<uint32_t> Starts;
  for (int I = 0; I < FLinker->Count(); ++I)
    if (auto* P = dynamic_cast<TDSProgram*>(FLinker->Item(I)->Program()); P && P->HasFlag(dfAddressSet))
      Starts.push_back(uint32_t(P->Address()));
  std::sort(Starts.begin(), Starts.end());
  // A routine's code reaches to the start of the next one, and the last ends with the whole
  // program. Routines without managed variables get a map too, otherwise the frame walk would stop
  // at them.
  for (size_t I = 0; I < Starts.size(); ++I)
    Maps[Starts[I]].End = I + 1 < Starts.size() ? Starts[I + 1] : End;
  for (const TManaged& Managed : FManaged) {
    if (!Managed.Program->HasFlag(dfAddressSet))
      continue;
    TBlkFrameMap& M = Maps[uint32_t(Managed.Program->Address())];
    for (TDSVariable* V : Managed.Locals)
      BlkFlatten(V->Type(), V->Address(), M.Strings, 0);
    std::vector<Integer> Slots;
    for (TDSVariable* V : Managed.Params)
      BlkFlatten(V->Type(), V->Address(), Slots, 0);
    // Slot and label belong together by index, which relies on BlkFlatten and ForEachString
    // visiting Strings in the same order.
    for (size_t K = 0; K < Slots.size() && K < Managed.Owned.size(); ++K)
      M.Params.emplace_back(Slots[K], uint32_t(Managed.Owned[K]->Address()));
  }
  FManaged.clear();
}

// Walks the chain of saved EBP values from the innermost frame outward and releases the Strings
// that each routine still holds, since an aborted run never reaches its own destructions.
void DSReleaseAbortedFrames(TDSSandbox& ASandbox, uint32_t AEip, uint32_t AEsp, uint32_t AEbp)
{
  auto Found = BlkRegistry().find(&ASandbox);
  if (Found == BlkRegistry().end())
    return;
  const TBlkFrameMaps& Maps = Found->second;
  auto MapAt = [&](uint32_t APc) -> const std::pair<const uint32_t, TBlkFrameMap>* {
    // Finds the last routine starting at or before APc. With starts 0x1000 and 0x1200, address
    // 0x11F0 gives the first; an address at or past that routine's end gives null.
    auto It = Maps.upper_bound(APc);
    if (It == Maps.begin())
      return nullptr;
    --It;
    return APc < It->second.End ? &*It : nullptr;
  };
  // The code the innermost frame runs: the caller of a host routine's stub, and before the
  // frame of a routine is built (push ebp; mov ebp, esp) its caller.
  uint32_t Pc = AEip;
  // In both cases EBP still belongs to the caller, so Pc must be the caller's as well. The return
  // address is on top of the stack on entry, and 4 bytes higher once push ebp, a one-byte
  // instruction, has run.
  if (Pc >= TDSSandbox::StubBase && Pc < TDSSandbox::StubBase + TDSSandbox::StubSize)
    Pc = ASandbox.Read<uint32_t>(AEsp);
  else if (auto* M = MapAt(Pc); M && Pc - M->first < 3)
    Pc = ASandbox.Read<uint32_t>(AEsp + (Pc == M->first ? 0 : 4));
  uint32_t Ebp = AEbp;
  // Ends at a zero EBP or at code without a map; the frame limit stops a chain that loops back on
  // itself.
  for (int Frames = 0; Ebp && Frames < 100000; ++Frames) {
    auto* M = MapAt(Pc);
    if (!M)
      break;
    auto Release = [&](Integer AOffset) {
      // The unsigned sum wraps, so negative offsets work: 0x2000 with offset -8 gives 0x1FF8.
      const uint32_t Slot = Ebp + uint32_t(AOffset);
      try {
        // The slot is cleared before the release, so the same reference cannot be given back twice
        // through it. An exception gives up this slot only, and the remaining ones are still
        // handled.
        const uint32_t Reference = ASandbox.Read<uint32_t>(Slot);
        ASandbox.Write<uint32_t>(Slot, 0);
        ASandbox.ReleaseString(Reference);
      } catch (...) {
      }
    };
    for (Integer Offset : M->second.Strings)
      Release(Offset);
    // Before its label the parameter still holds the caller's reference, which must not be
    // released here.
    for (const auto& [Offset, OwnedFrom] : M->second.Params)
      if (Pc >= OwnedFrom)
        Release(Offset);
    // The return address lies above the saved EBP, so it is read first, while Ebp still points at
    // this frame.
    Pc = ASandbox.Read<uint32_t>(Ebp + 4);
    Ebp = ASandbox.Read<uint32_t>(Ebp);
  }
}
