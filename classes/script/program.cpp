// program.cpp - programs and program blocks.
#include "script/program.h"

#include <algorithm>

#include "script/sandbox/sandbox.h"
#include "script/type_class.h"

namespace {
// Answers true for the kinds whose result the constructor passes as a by-reference parameter
// instead of a frame local. A null type, as a procedure has, answers false.
bool PrgHiddenResultType(const TDSTypeBase* AType)
{
  if (!AType)
    return false;
  const Byte K = AType->TypeKind();
  return K == dtString || K == dtRecord || K == dtArray;
}

Word PrgProgramFlags(Word AFlags)
{
  // Debug hooks and the host flag exclude each other: dfHost with dfDebugHooks loses dfHost, while
  // dfHost alone keeps it.
  if (AFlags & dfDebugHooks)
    AFlags = Word(AFlags & ~dfHost);
  return Word((AFlags & ~(dfByRef | dfParameter | dfPointerHeld)) | dfReadOnly);
}
} // namespace

TDSProgram::TDSProgram(const String& AName, TDSProgram* AParent, Byte ARoutineKind, TDSTypeBase* AResultType,
                       TDSBaseObject* AOwner, Word AFlags)
  : TDSTypeCompileBase(AName, AOwner, PrgProgramFlags(AFlags), ARoutineKind, AResultType), FParent(AParent),
    FLevel(AParent ? AParent->FLevel + 1 : 0)
{
  // The outermost block has to exist before the result is made, because a plain result is declared
  // in it.
  FOutermost = new TDSProgramBlock(this, this);
  FCurrent = FOutermost;
  if (AResultType) {
    // A String result becomes a by-reference parameter named "result", while a result of another
    // kind becomes a local of the outermost block under the same name.
    if (PrgHiddenResultType(AResultType))
      FResult = CreateParameter("result", Word(dfParameter | dfByRef), {}, 0, AResultType);
    else
      FResult = FOutermost->CreateLocal("result", 0, {}, 0, AResultType);
  }
}

TDSProgram::~TDSProgram()
{
  BeginDestroy();
  // The program's own lists first: they also hold symbols that its blocks own.
  FreeLists();
  FLocals.ClearAndFree();
  FParams.ClearAndFree();
  // Deleting the outermost block also deletes the nested blocks, since each block deletes those it
  // opened.
  delete FOutermost;
}

// The two forms of result differ in dfParameter, which a block's CreateLocal strips from its
// locals, so the flag alone tells them apart.
bool TDSProgram::HiddenResult() const { return FResult && FResult->HasFlag(dfParameter); }

void TDSProgram::Run()
{
  if (!FCode || !HasFlag(dfAddressSet))
    return;
  FCode->Sandbox().Run(TDSGuestAddress(FAddress));
}

TDSVariable* TDSProgram::CreateLocal(const String& AName, Word AFlags, TDSPosition APosition, Integer ADepth,
                                     TDSTypeBase* AType)
{
  // A parameter belongs to the program even while a nested block is open; other variables go to
  // the innermost open block.
  if (AFlags & dfParameter)
    return CreateParameter(AName, AFlags, APosition, ADepth, AType);
  return FCurrent->CreateLocal(AName, AFlags, APosition, ADepth, AType);
}

TDSConstant* TDSProgram::DeclareConstant(const String& AName, Word AFlags, const TDSVariant& AValue, TDSTypeBase* AType)
{
  TDSConstant* C = FCurrent->DeclareConstant(AName, AFlags, AValue, AType);
  // The block owns the constant and the program lists it as well. A null answer, for a missing
  // type or a taken name, must not enter that list.
  if (C)
    FConstants.Add(C);
  return C;
}

TDSTypeArray* TDSProgram::DeclareArrayType(const String& AName, Word AFlags, TDSTypeBase* AElement, Integer AHigh,
                                           Integer ALow)
{
  TDSTypeArray* T = FCurrent->DeclareArrayType(AName, AFlags, AElement, AHigh, ALow);
  if (T)
    FTypes.Add(T);
  return T;
}

TDSTypeBase* TDSProgram::DeclareClassType(const String& AName, Word AFlags, Byte AAlignment)
{
  TDSTypeBase* T = FCurrent->DeclareClassType(AName, AFlags, AAlignment);
  if (T)
    FTypes.Add(T);
  return T;
}

TDSFunction* TDSProgram::DeclareFunction(const String& AName, TDSTypeBase* AResultType, Byte AKind)
{
  TDSFunction* F = FCurrent->DeclareFunction(AName, AResultType, AKind);
  if (F)
    FFunctions.Add(F);
  return F;
}

// The outermost block has this program as its owner, so a search climbing from the blocks arrives
// here again. FSearching marks that second entry, which then uses the inherited search instead of
// going down into the blocks without end.
TDSBaseObject* TDSProgram::FindSymbol(const String& AName, Byte AKind, bool ALocalOnly)
{
  if (FSearching || !FCurrent)
    return TDSTypeCompileBase::FindSymbol(AName, AKind, ALocalOnly);
  // The search starts in the innermost open scope and comes back up through the outermost block.
  FSearching = true;
  TDSBaseObject* Found = nullptr;
  try {
    Found = FCurrent->FindSymbol(AName, AKind, ALocalOnly);
  } catch (...) {
    // The flag must be reset on an exception too, or later searches would skip the blocks.
    FSearching = false;
    throw;
  }
  FSearching = false;
  // A local-only search may end in the block without reaching the program, so the program's own
  // symbols are asked here.
  if (!Found && ALocalOnly)
    Found = TDSTypeCompileBase::FindSymbol(AName, AKind, true);
  return Found;
}

// The new block has the current one as owner, which is the way back that CloseBlock takes. The
// parent's list keeps it after closing, until the parent is destroyed.
TDSProgramBlock* TDSProgram::OpenBlock()
{
  auto* Block = new TDSProgramBlock(this, FCurrent);
  FCurrent->AddBlock(Block);
  FCurrent = Block;
  return Block;
}

TDSProgramBlock* TDSProgram::CloseBlock()
{
  // The outermost block stays open, so a surplus call just answers it again. The cast holds
  // because OpenBlock gives each nested block another block as owner.
  if (FCurrent != FOutermost)
    FCurrent = static_cast<TDSProgramBlock*>(FCurrent->Owner());
  return FCurrent;
}

TDSProgram* DSRootProgram(TDSProgram* AProgram)
{
  while (AProgram && AProgram->Parent())
    AProgram = AProgram->Parent();
  return AProgram;
}

TDSProgram* DSEnclosingProgram(const TDSBaseObject* ASymbol)
{
  // The walk starts at the owner, so a program passed in answers the one around it: for a routine
  // declared in a block of P, the owner is that block and the answer is P.
  for (TDSBaseObject* O = ASymbol ? ASymbol->Owner() : nullptr; O; O = O->Owner()) {
    if (auto* Block = dynamic_cast<TDSProgramBlock*>(O))
      return Block->Program();
    if (auto* Program = dynamic_cast<TDSProgram*>(O))
      return Program;
  }
  return nullptr;
}

// ---- blocks

TDSProgramBlock::TDSProgramBlock(TDSProgram* AProgram, TDSBaseObject* AOwner)
  : TDSTypeCompileBase(String(), AOwner, 0, rkProcedure, nullptr), FProgram(AProgram)
{
}

TDSProgramBlock::~TDSProgramBlock()
{
  BeginDestroy();
  FreeLists();
  FLocals.ClearAndFree();
  // Nested blocks go newest first. FBlocks must not change during this walk, which is why
  // ChildRemoved leaves it alone once destruction has begun.
  for (auto It = FBlocks.rbegin(); It != FBlocks.rend(); ++It)
    delete *It;
}

void TDSProgramBlock::ChildRemoved(TDSBaseObject* AChild)
{
  TDSTypeCompileBase::ChildRemoved(AChild);
  if (!Destroying())
    FBlocks.erase(std::remove(FBlocks.begin(), FBlocks.end(), AChild), FBlocks.end());
}

TDSVariable* TDSProgramBlock::CreateLocal(const String& AName, Word AFlags, TDSPosition APosition, Integer ADepth,
                                          TDSTypeBase* AType)
{
  if (!AType || NameTaken(AName))
    return nullptr;
  // Whatever the caller passes, a block local is a writable frame variable: the three masked flags
  // are dropped and dfFrame is set.
  const Word Flags = Word((AFlags & ~(dfReadOnly | dfParameter | dfAbsolute)) | dfFrame);
  auto* V = new TDSVariable(AName, this, Flags, AType, APosition, ADepth);
  AddLocal(V);
  return V;
}

TDSConstant* TDSProgramBlock::DeclareConstant(const String& AName, Word AFlags, const TDSVariant& AValue,
                                              TDSTypeBase* AType)
{
  // Unnamed constants skip the duplicate check, so one block can hold several.
  if (!AType || (!AName.empty() && NameTaken(AName)))
    return nullptr;
  auto* C = new TDSConstant(AName, this, AFlags, AType, AValue);
  C->FinishDeclaration();
  AddConstant(C);
  return C;
}

TDSTypeArray* TDSProgramBlock::DeclareArrayType(const String& AName, Word AFlags, TDSTypeBase* AElement, Integer AHigh,
                                                Integer ALow)
{
  // Why also without element or with High below Low: such a type would have no size or a negative one.
  if (!AElement || AHigh < ALow || (!AName.empty() && NameTaken(AName)))
    return nullptr;
  // The constructor takes the low bound first, the reverse of this method's order. Equal bounds
  // pass the check above: low 3 and high 3 give one element.
  auto* T = new TDSTypeArray(AName, AElement, ALow, AHigh, this, AFlags);
  AddType(T);
  return T;
}

TDSTypeBase* TDSProgramBlock::DeclareClassType(const String& AName, Word AFlags, Byte AAlignment)
{
  if (AName.empty() || NameTaken(AName))
    return nullptr;
  auto* T = new TDSTypeClass(AName, this, AFlags, AAlignment);
  AddType(T);
  return T;
}

TDSFunction* TDSProgramBlock::DeclareFunction(const String& AName, TDSTypeBase* AResultType, Byte AKind)
{
  // Constructors and destructors are refused here, and a function must have a result type.
  if (NameTaken(AName) || AKind == rkConstructor || AKind == rkDestructor || (AKind == rkFunction && !AResultType))
    return nullptr;
  // The routine's parent is this block's program, so it lies one level deeper, while its owner is
  // the block itself. A result type given with another kind than rkFunction is dropped.
  auto* P = new TDSProgram(AName, FProgram, AKind, AKind == rkFunction ? AResultType : nullptr, this, dfHost);
  AddFunction(P);
  return P;
}
