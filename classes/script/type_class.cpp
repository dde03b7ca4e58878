// type_class.cpp - record types.
#include "script/type_class.h"

#include "rtl/strings.h"
#include "script/program.h"

TDSTypeClass::TDSTypeClass(const String& AName, TDSBaseObject* AOwner, Word AFlags, Byte AAlignment)
  : TDSTypeCompileBase(AName, AOwner, AFlags, rkProcedure, nullptr), FAlignment(AAlignment)
{
  // The size stays 0 until FinishDeclaration has laid out the fields; TDSUnit::ParseType relies on
  // this to refuse an array of a record that is still open.
  FTypeKind = dtRecord;
  FSigned = false;
  FSize = 0;
}

TDSTypeClass::~TDSTypeClass()
{
  BeginDestroy();
  FreeLists();
  FLocals.ClearAndFree();
}

// Code 3 gives 1 << 2 = 4 bytes and code 7 gives 64; a code outside 1 to 7 falls back to 4.
Integer TDSTypeClass::AlignmentBytes() const
{
  return (FAlignment >= 1 && FAlignment <= 7) ? (1 << (FAlignment - 1)) : 4;
}

// Constructors and destructors are kept in FMethods, apart from the other members, so that list
// needs a search of its own.
bool TDSTypeClass::NameTaken(const String& AName)
{
  return FLocals.FindByName(AName) || SearchLists(AName, skNone) || FMethods.FindByName(AName);
}

// Fields are packed without gaps and only the total is rounded up. Fields of 1 and 4 bytes with
// 4-byte alignment get addresses 0 and 1, and the size 5 becomes (5 + 3) / 4 * 4 = 8.
void TDSTypeClass::FinishDeclaration()
{
  if (Finished())
    return;
  TDSTypeCompileBase::FinishDeclaration();
  Int64 Size = 0;
  for (int I = 0; I < LocalCount(); ++I) {
    TDSVariable* Field = Local(I);
    if (!Field)
      continue;
    Field->FinishDeclaration();
    Field->SetAddress(Integer(Size));
    Size += Field->GetSize();
  }
  const Integer Align = AlignmentBytes();
  Size = (Size + Align - 1) / Align * Align;
  // The sum is kept in 64 bits so that an oversized record is noticed instead of wrapping; it then
  // reports size 0.
  FSize = Size > 0x7FFFFFFF ? 0 : Integer(Size);
}

void TDSTypeClass::FixLayout()
{
  FinishDeclaration();
  FTakesMethods = true;
}

// Finishing again covers a record without methods, for which FixLayout may not have run; after
// FixLayout the call changes nothing.
void TDSTypeClass::CompleteDeclaration()
{
  FinishDeclaration();
  FTakesMethods = false;
}

// Constructors and destructors are found before the base class looks through its own lists, and
// only when a routine or any kind is wanted.
TDSBaseObject* TDSTypeClass::FindSymbol(const String& AName, Byte AKind, bool ALocalOnly)
{
  if (AKind == skNone || AKind == skRoutine)
    if (TDSBaseObject* Found = FMethods.FindByName(AName))
      return Found;
  return TDSTypeCompileBase::FindSymbol(AName, AKind, ALocalOnly);
}

TDSVariable* TDSTypeClass::CreateLocal(const String& AName, Word AFlags, TDSPosition APosition, Integer ADepth,
                                       TDSTypeBase* AType)
{
  // A record still being declared (one around this one) has no size yet: it cannot be a field.
  if (!AType || Finished() || NameTaken(AName) || (AType->TypeKind() == dtRecord && !AType->Finished()))
    return nullptr;
  // The caller's visibility bits are dropped and replaced by the current section's, so FVisibility
  // alone decides who sees the field.
  const Word Flags = Word(((AFlags | FAddedFlags) & ~FRemovedFlags & ~(dfPublic | dfProtected | dfPrivate)) | FVisibility);
  auto* V = new TDSVariable(AName, this, Flags, AType, APosition, ADepth);
  AddLocal(V);
  return V;
}

TDSConstant* TDSTypeClass::DeclareConstant(const String& AName, Word AFlags, const TDSVariant& AValue, TDSTypeBase* AType)
{
  if (!AType || Finished() || (!AName.empty() && NameTaken(AName)))
    return nullptr;
  auto* C = new TDSConstant(AName, this, Word(AFlags | FVisibility), AType, AValue);
  C->FinishDeclaration();
  AddConstant(C);
  return C;
}

// The high bound comes before the low one here, unlike in the TDSTypeArray constructor. Finished()
// is not tested because a member type adds nothing to the layout.
TDSTypeArray* TDSTypeClass::DeclareArrayType(const String& AName, Word AFlags, TDSTypeBase* AElement, Integer AHigh,
                                             Integer ALow)
{
  if (!AElement || AHigh < ALow || (!AName.empty() && NameTaken(AName)))
    return nullptr;
  auto* T = new TDSTypeArray(AName, AElement, ALow, AHigh, this, Word(AFlags | FVisibility));
  AddType(T);
  return T;
}

TDSTypeBase* TDSTypeClass::DeclareClassType(const String& AName, Word AFlags, Byte AAlignment)
{
  if (AName.empty() || NameTaken(AName))
    return nullptr;
  auto* T = new TDSTypeClass(AName, this, Word(AFlags | FVisibility), AAlignment);
  AddType(T);
  return T;
}

// Constructors are limited to one per name and destructors to one per type, which must carry the
// type's own name. Functions and procedures need a name that no other member has.
TDSFunction* TDSTypeClass::DeclareFunction(const String& AName, TDSTypeBase* AResultType, Byte AKind)
{
  if ((Finished() && !FTakesMethods) || (AKind == rkFunction && !AResultType))
    return nullptr;
  if (AKind == rkConstructor && FindConstructor(AName))
    return nullptr;
  if (AKind == rkDestructor && (Destructor() || !SameText(AName, FName)))
    return nullptr;
  if ((AKind == rkFunction || AKind == rkProcedure) && NameTaken(AName))
    return nullptr;
  // Why a parent: a method body may name a variable of the program around its type; without the
  // parent (and the display it brings) that variable would be read from the method's own frame.
  auto* P = new TDSProgram(AName, DSEnclosingProgram(this), AKind, AKind == rkFunction ? AResultType : nullptr, this,
                           Word(dfMethod | dfHost | FVisibility));
  // self is created before any parameter and passed by reference, so a method works on the
  // caller's record and not on a copy. On failure P is in no list yet and has to be deleted here.
  if (!P->CreateLocal("self", Word(dfParameter | dfByRef | dfReadOnly), {}, 0, this)) {
    delete P;
    return nullptr;
  }
  if (AKind == rkConstructor || AKind == rkDestructor)
    AddMethod(P);
  else
    AddFunction(P);
  return P;
}

namespace {
// Looks through array elements and record fields, so a record holding an array of records with a
// destructor counts as managed. A null type or nesting deeper than 64 levels counts as unmanaged.
bool TclManaged(const TDSTypeBase* AType, int ADepth)
{
  if (!AType || ADepth > 64)
    return false;
  if (AType->DefaultConstructor() || AType->Destructor())
    return true;
  if (auto* A = dynamic_cast<const TDSTypeArray*>(AType))
    return TclManaged(A->Element(), ADepth + 1);
  if (auto* R = dynamic_cast<const TDSTypeClass*>(AType)) {
    for (int I = 0; I < R->LocalCount(); ++I)
      if (TDSVariable* F = R->Local(I); F && TclManaged(F->Type(), ADepth + 1))
        return true;
  }
  return false;
}
} // namespace

bool DSIsManagedType(const TDSTypeBase* AType) { return TclManaged(AType, 0); }
