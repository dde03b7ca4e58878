// symbols.cpp - symbols, lists, lookup and the built-in types.
#include "script/symbols.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>

#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"
#include "script/sandbox/sandbox.h"

namespace {

// Unnamed symbols throughout the program draw on this one counter. It is atomic, so two threads
// creating symbols at once still get different numbers; the increment comes before the use, so the
// first name is "unnamed1".
std::atomic<uint64_t> SymUnnamedCounter{0};

Integer SymToInteger(const TDSVariant& AValue)
{
  if (auto* I = std::get_if<Int64>(&AValue))
    return Integer(*I);
  if (auto* D = std::get_if<double>(&AValue))
    return Integer(Round(*D));
  if (auto* B = std::get_if<bool>(&AValue))
    return *B ? 1 : 0;
  if (auto* S = std::get_if<String>(&AValue)) {
    // from_chars leaves V alone when it fails, so the 0 here is the answer for "abc", " 5", "+5"
    // and a number too large for Integer. It stops at the first character that does not fit:
    // "12abc" gives 12.
    Integer V = 0;
    std::from_chars(S->data(), S->data() + S->size(), V);
    return V;
  }
  return 0;
}

// Unlike SymToInteger this does not parse text: a String falls through to 0.
double SymToDouble(const TDSVariant& AValue)
{
  if (auto* I = std::get_if<Int64>(&AValue))
    return double(*I);
  if (auto* D = std::get_if<double>(&AValue))
    return *D;
  if (auto* B = std::get_if<bool>(&AValue))
    return *B ? 1 : 0;
  return 0;
}

} // namespace

String DSVariantToText(const TDSVariant& AValue)
{
  if (auto* I = std::get_if<Int64>(&AValue))
    return IntToStr(*I);
  if (auto* D = std::get_if<double>(&AValue))
    return FloatToStr(*D);
  if (auto* B = std::get_if<bool>(&AValue))
    return *B ? "True" : "False";
  if (auto* S = std::get_if<String>(&AValue))
    return *S;
  return String();
}

// ---- base

TDSBaseObject::TDSBaseObject(const String& AName, TDSBaseObject* AOwner, Word AFlags)
  : FName(AName.empty() ? "unnamed" + std::to_string(++SymUnnamedCounter) : AName), FOwner(AOwner), FFlags(AFlags)
{
}

TDSBaseObject::~TDSBaseObject()
{
  // The mark is set before the owner is told. An owner that is itself being destroyed is left
  // alone: it is already freeing its lists and needs no notice. A living one drops its pointer to
  // this symbol through ChildRemoved, or its lists would keep a dangling one.
  BeginDestroy();
  if (FOwner && !FOwner->Destroying())
    FOwner->ChildRemoved(this);
}

void TDSBaseObject::ReportError(const String& AFormat, Integer AExtra1, Integer AExtra2)
{
  if (FOwner)
    FOwner->ReportError(AFormat, AExtra1, AExtra2);
}

Integer TDSBaseObject::GetLevel() const { return FOwner ? FOwner->GetLevel() : 0; }
Integer TDSBaseObject::GetSize() const { return 0; }

// The base part handles the case where the removed object is this symbol's own owner: the link is
// cleared, so that the destructor and the owner chain lookups do not go through a dead pointer.
// The overrides call this first and then clean their lists.
void TDSBaseObject::ChildRemoved(TDSBaseObject* AChild)
{
  if (AChild == FOwner && !Destroying())
    FOwner = nullptr;
}

// An address can be set once: a second call answers false and keeps the first address, until the
// flag is cleared again as ResetCode does for script routines.
bool TDSBaseObject::SetAddress(Integer AAddress)
{
  if (HasFlag(dfAddressSet))
    return false;
  FAddress = AAddress;
  FFlags |= dfAddressSet;
  return true;
}

void TDSBaseObject::FinishDeclaration() { FFlags |= dfFinished; }

// The search goes up owner by owner, and the built-in types are asked where the chain ends, so a
// symbol declared in a scope on the way hides a built-in type of the same name. A local search
// skips the owners but still finds the built-in types.
TDSBaseObject* TDSBaseObject::FindInOwnerChain(const String& AName, Byte AKind, bool ALocalOnly)
{
  if (!ALocalOnly && FOwner)
    return FOwner->FindSymbol(AName, AKind, false);
  if (AKind == skNone || AKind == skType)
    return DSFindBaseType(AName);
  return nullptr;
}

TDSBaseObject* TDSBaseObject::FindSymbol(const String& AName, Byte AKind, bool ALocalOnly)
{
  // A symbol answers to its own name when its exact kind is asked for; a search with skNone passes
  // it by and goes on to the owners.
  if (AKind != skNone && GetKind() == AKind && SameText(FName, AName))
    return this;
  return FindInOwnerChain(AName, AKind, ALocalOnly);
}

TDSFunction* TDSBaseObject::FindLocalFunction(const String& AName)
{
  // Local means that the owners are not searched. The cast turns both a failed search and a symbol
  // of another class into null, here and in the four lookups below.
  return dynamic_cast<TDSFunction*>(FindSymbol(AName, skRoutine, true));
}
TDSVariable* TDSBaseObject::FindVariable(const String& AName)
{
  return dynamic_cast<TDSVariable*>(FindSymbol(AName, skVariable, false));
}
TDSConstant* TDSBaseObject::FindConstantSymbol(const String& AName)
{
  return dynamic_cast<TDSConstant*>(FindSymbol(AName, skConstant, false));
}
TDSFunction* TDSBaseObject::FindFunctionSymbol(const String& AName)
{
  return dynamic_cast<TDSFunction*>(FindSymbol(AName, skRoutine, false));
}
TDSTypeBase* TDSBaseObject::FindTypeSymbol(const String& AName)
{
  return dynamic_cast<TDSTypeBase*>(FindSymbol(AName, skType, false));
}

// ---- lists

TDSBaseObject* TDSBaseObjectList::FindByName(const String& AName, bool AAnyOwner) const
{
  // Searched from the newest item back, so a later declaration hides an earlier one of the same
  // name. Items owned by something other than the container are skipped unless AAnyOwner is set.
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It)
    if ((AAnyOwner || (*It)->Owner() == FContainer) && SameText((*It)->Name(), AName))
      return *It;
  return nullptr;
}

void TDSBaseObjectList::ClearAndFree()
{
  // The items are moved out first, so that a destructor that reaches back into this list finds it
  // empty and does not disturb the walk. The newest go first; items with another owner are dropped
  // from the list but not deleted.
  std::vector<TDSBaseObject*> Items;
  Items.swap(FItems);
  for (auto It = Items.rbegin(); It != Items.rend(); ++It)
    if ((*It)->Owner() == FContainer)
      delete *It;
}

void TDSBaseObjectList::FinishAll()
{
  // The walk holds iterators into FItems, so the FinishDeclaration of an item must not add to this
  // list or remove from it.
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It)
    if (!(*It)->Finished())
      (*It)->FinishDeclaration();
}

// ---- data symbols

Integer TDSBaseDataObject::GetSize() const
{
  // Behind one or more pointer levels the data is a 32-bit guest address, whatever the type: a
  // by-reference parameter of a 400-byte array type takes 4 bytes.
  if (FDepth > 0)
    return 4;
  return FType ? FType->GetSize() : 0;
}

String TDSBaseDataObject::GetDeclarationText() const
{
  return FName + ": " + (FType ? FType->GetDeclarationText() : String("void"));
}

void TDSBaseDataObject::FinishDeclaration()
{
  if (Finished())
    return;
  // The flag is set before the type is visited. A type whose members lead back to this symbol then
  // finds it finished, which ends the recursion.
  TDSBaseObject::FinishDeclaration();
  if (FType && !FType->Finished())
    FType->FinishDeclaration();
}

TDSVariable::TDSVariable(const String& AName, TDSBaseObject* AOwner, Word AFlags, TDSTypeBase* AType,
                         TDSPosition APosition, Integer ADepth)
  : TDSBaseDataObject(AName, AOwner, AFlags, AType), FPosition(APosition)
{
  FDepth = ADepth;
}

String TDSVariable::GetDeclarationText() const
{
  String Prefix;
  // By reference wins over read only: a symbol with both flags is shown as "var ".
  if (HasFlag(dfByRef))
    Prefix = "var ";
  else if (HasFlag(dfReadOnly))
    Prefix = "const ";
  return Prefix + TDSBaseDataObject::GetDeclarationText();
}

// The declared type, not the kind of value passed in, decides how FInt, FFloat and FBool are
// filled; without a type, or with one of another kind, they keep their initial values. FText keeps
// the value as given: a Boolean constant made from the integer 5 has the text "5", but FBool true
// and FInt 1.
TDSConstant::TDSConstant(const String& AName, TDSBaseObject* AOwner, Word AFlags, TDSTypeBase* AType,
                         const TDSVariant& AValue)
  : TDSBaseDataObject(AName, AOwner, Word(AFlags | dfReadOnly), AType), FText(DSVariantToText(AValue)), FValue(AValue)
{
  switch (AType ? AType->TypeKind() : Byte(dtNone)) {
    case dtInteger:
    case dtPointer:
      FInt = SymToInteger(AValue);
      FFloat = FInt;
      FBool = FInt != 0;
      break;
    case dtFloat:
      FFloat = SymToDouble(AValue);
      // Rounded from the single precision value, the one Image hands out: 16777217 becomes
      // 16777216 as a float, and so does FInt. FBool follows the rounded integer, so 0.25 gives
      // FInt 0 and FBool false.
      FInt = Integer(Round(float(FFloat)));
      FBool = FInt != 0;
      break;
    case dtBoolean:
      // A value that is not a bool counts by its integer form: 2 is true, 0.25 rounds to 0 and is
      // false, and the text "True" has no leading digits and is false too.
      FBool = std::holds_alternative<bool>(AValue) ? std::get<bool>(AValue) : SymToInteger(AValue) != 0;
      FInt = FBool ? 1 : 0;
      break;
    default:
      break;
  }
}

// The constant as a 32-bit word. A Float gives its single precision bit pattern, so 1.0 is
// 3F800000h and not 1; an Integer of -1 gives FFFFFFFFh.
uint32_t TDSConstant::Image() const
{
  switch (FType ? FType->TypeKind() : Byte(dtNone)) {
    case dtFloat: return std::bit_cast<uint32_t>(float(FFloat));
    case dtBoolean: return FBool ? 1 : 0;
    default: return uint32_t(FInt);
  }
}

String TDSConstant::GetDeclarationText() const
{
  String Text = "const " + FName + " " + FText;
  if (FType)
    Text += ": " + FType->GetDeclarationText();
  return Text;
}

// ---- types

TDSTypeBase::TDSTypeBase(const String& AName, TDSBaseObject* AOwner, Word AFlags, Byte ATypeKind, bool ASigned,
                         Integer ASize)
  : TDSBaseObject(AName, AOwner, AFlags), FFunctions(this), FMethods(this), FConstants(this), FTypes(this),
    FTypeKind(ATypeKind), FSigned(ASigned), FSize(ASize)
{
}

TDSTypeBase::~TDSTypeBase()
{
  // The base destructor sets this mark too, but by then the lists are gone. Set here, it keeps the
  // children deleted next from calling ChildRemoved on a type that is half torn down.
  BeginDestroy();
  FreeLists();
}

void TDSTypeBase::FreeLists()
{
  FFunctions.ClearAndFree();
  FMethods.ClearAndFree();
  FConstants.ClearAndFree();
  FTypes.ClearAndFree();
}

Integer TDSTypeBase::GetSize() const { return FDepth > 0 ? 4 : FSize; }

void TDSTypeBase::FinishDeclaration()
{
  if (Finished())
    return;
  // The type counts as finished before its members are visited, since they may name it: the "self"
  // parameter of a String operator has the type String, and without the flag the two would finish
  // each other endlessly.
  TDSBaseObject::FinishDeclaration();
  FConstants.FinishAll();
  FTypes.FinishAll();
  FMethods.FinishAll();
  FFunctions.FinishAll();
}

// With skNone a function comes before a constant, and a constant before a type. FMethods is not
// searched: constructors and destructors are reached through FindConstructor, Destructor and
// Method.
TDSBaseObject* TDSTypeBase::SearchLists(const String& AName, Byte AKind)
{
  TDSBaseObject* Found = nullptr;
  if (AKind == skRoutine || AKind == skNone)
    Found = FFunctions.FindByName(AName);
  if (!Found && (AKind == skConstant || AKind == skNone))
    Found = FConstants.FindByName(AName);
  if (!Found && (AKind == skType || AKind == skNone))
    Found = FTypes.FindByName(AName);
  return Found;
}

TDSBaseObject* TDSTypeBase::FindSymbol(const String& AName, Byte AKind, bool ALocalOnly)
{
  if (TDSBaseObject* Found = SearchLists(AName, AKind))
    return Found;
  return TDSBaseObject::FindSymbol(AName, AKind, ALocalOnly);
}

void TDSTypeBase::ChildRemoved(TDSBaseObject* AChild)
{
  TDSBaseObject::ChildRemoved(AChild);
  if (Destroying())
    return;
  // The type does not know which list holds the child, so it is removed from all four.
  FFunctions.Remove(AChild);
  FMethods.Remove(AChild);
  FConstants.Remove(AChild);
  FTypes.Remove(AChild);
}

// Compatibility goes by kind and ignores size and sign: Byte and Float mix, while Pointer, String
// and Boolean accept just their own kind. Types of other kinds, such as arrays, are compatible
// with the very same type object alone, so two array types with equal bounds and elements are not.
bool TDSTypeBase::IsCompatible(const TDSTypeBase* AOther) const
{
  if (!AOther)
    return false;
  if (AOther == this)
    return true;
  const Byte A = FTypeKind, B = AOther->FTypeKind;
  auto Numeric = [](Byte K) { return K == dtInteger || K == dtFloat; };
  if (A == dtPointer || A == dtString || A == dtBoolean)
    return A == B;
  if (Numeric(A))
    return Numeric(B);
  return false;
}

TDSFunction* TDSTypeBase::Function(int AIndex) const { return dynamic_cast<TDSFunction*>(FFunctions.Item(AIndex)); }
TDSFunction* TDSTypeBase::Method(int AIndex) const { return dynamic_cast<TDSFunction*>(FMethods.Item(AIndex)); }
TDSConstant* TDSTypeBase::Constant(int AIndex) const { return dynamic_cast<TDSConstant*>(FConstants.Item(AIndex)); }
TDSTypeBase* TDSTypeBase::TypeItem(int AIndex) const { return dynamic_cast<TDSTypeBase*>(FTypes.Item(AIndex)); }

TDSConstant* TDSTypeBase::FindConstant(const String& AName) const
{
  return dynamic_cast<TDSConstant*>(FConstants.FindByName(AName));
}

// An operator is a function named by its sign, such as "+" or ":=", as the TDSTypeString
// constructor registers them.
TDSFunction* TDSTypeBase::FindFunctionByOperator(const String& ASign) const
{
  return dynamic_cast<TDSFunction*>(FFunctions.FindByName(ASign));
}

TDSFunction* TDSTypeBase::FindConstructor(const String& AName) const
{
  for (int I = MethodCount() - 1; I >= 0; --I)
    if (TDSFunction* F = Method(I); F && F->RoutineKind() == rkConstructor && SameText(F->Name(), AName))
      return F;
  return nullptr;
}

// The default constructor is the one that bears the type's own name.
TDSFunction* TDSTypeBase::DefaultConstructor() const { return FindConstructor(FName); }

TDSFunction* TDSTypeBase::Destructor() const
{
  // Recognised by its routine kind alone, whatever its name; if there are several, the last one
  // added is taken.
  for (int I = MethodCount() - 1; I >= 0; --I)
    if (TDSFunction* F = Method(I); F && F->RoutineKind() == rkDestructor)
      return F;
  return nullptr;
}

bool TDSLabel::Place()
{
  if (FPlaced)
    return false;
  FPlaced = true;
  return true;
}

// ---- routines

TDSFunction::TDSFunction(const String& AName, TDSBaseObject* AOwner, Word AFlags, Byte ARoutineKind,
                         TDSTypeBase* AResultType)
  : TDSLabel(AName, AOwner, AFlags), FParams(this), FResultType(AResultType), FRoutineKind(ARoutineKind)
{
}

TDSFunction::~TDSFunction()
{
  // The parameters must be freed here, while FParams still exists; the mark keeps them from
  // reporting back as they go.
  BeginDestroy();
  FParams.ClearAndFree();
}

String TDSFunction::GetDeclarationText() const
{
  // Indexed by routine kind, so the words must stay in the order of the rk constants up to
  // rkDestructor; a kind beyond that is shown as a function.
  static const char* const Words[] = {"function ", "function ", "procedure ", "constructor ", "destructor "};
  String Text = String(Words[FRoutineKind <= rkDestructor ? FRoutineKind : 0]) + FName + "(";
  for (int I = 0; I < FParams.Count(); ++I) {
    if (I)
      Text += ", ";
    Text += FParams.Item(I)->GetDeclarationText();
  }
  Text += ")";
  if (FResultType)
    Text += ":" + FResultType->GetDeclarationText();
  return Text;
}

void TDSFunction::FinishDeclaration()
{
  if (Finished())
    return;
  TDSTypeBase::FinishDeclaration();
  FParams.FinishAll();
  if (FResultType && !FResultType->Finished())
    FResultType->FinishDeclaration();
}

TDSBaseObject* TDSFunction::FindSymbol(const String& AName, Byte AKind, bool ALocalOnly)
{
  // Parameters are searched before the routine's own functions, constants and types and before its
  // owners, so a parameter hides an outer symbol of the same name.
  if (AKind == skNone || AKind == skVariable)
    if (TDSBaseObject* Found = FParams.FindByName(AName))
      return Found;
  return TDSTypeBase::FindSymbol(AName, AKind, ALocalOnly);
}

void TDSFunction::ChildRemoved(TDSBaseObject* AChild)
{
  TDSTypeBase::ChildRemoved(AChild);
  if (Destroying())
    return;
  FParams.Remove(AChild);
  // The result type is not owned here, so when it is removed the routine is left without one
  // instead of with a dangling pointer.
  if (AChild == FResultType)
    FResultType = nullptr;
}

TDSVariable* TDSFunction::Param(int AIndex) const { return dynamic_cast<TDSVariable*>(FParams.Item(AIndex)); }
TDSVariable* TDSFunction::FindParam(const String& AName) const { return dynamic_cast<TDSVariable*>(FParams.FindByName(AName)); }

TDSVariable* TDSFunction::CreateParameter(const String& AName, Word AFlags, TDSPosition APosition, Integer ADepth,
                                          TDSTypeBase* AType)
{
  // Null means that nothing was created: there is no type, the declaration is already finished, or
  // the name is taken (case does not count).
  if (!AType || Finished() || FParams.FindByName(AName))
    return nullptr;
  // The flags that say where a variable lives are not taken from the caller: they are cleared, and
  // the parameter and frame flags set. Others, such as dfByRef and dfReadOnly, pass through. By
  // reference adds a pointer level, so depth 0 becomes 1 and GetSize answers 4.
  const Word Flags = Word((AFlags & ~(dfParameter | dfHost | dfAbsolute | dfPointerHeld | dfFrame)) | dfParameter | dfFrame);
  auto* V = new TDSVariable(AName, this, Flags, AType, APosition, ADepth + ((AFlags & dfByRef) ? 1 : 0));
  FParams.Add(V);
  return V;
}

TDSVariable* TDSFunction::CreateLocal(const String& AName, Word AFlags, TDSPosition APosition, Integer ADepth,
                                      TDSTypeBase* AType)
{
  // At this level a local is simply one more parameter, added in order of the calls; the String
  // type makes its "self" and "source" this way.
  return CreateParameter(AName, AFlags, APosition, ADepth, AType);
}

// ---- code

TDSCodeBuffer::TDSCodeBuffer(TDSSandbox& ASandbox, uint32_t ACode, uint32_t ACodeSize, uint32_t APool)
  : FSandbox(&ASandbox), FCode(ACode), FCodeSize(ACodeSize), FPool(APool)
{
}

// The buffer owns its code and its pool in the sandbox; an address of 0 means there is none. The
// sandbox is not owned and must outlive the buffer.
TDSCodeBuffer::~TDSCodeBuffer()
{
  if (FCode)
    FSandbox->FreeCode(FCode);
  if (FPool)
    FSandbox->FreePool(FPool);
}

TDSTypeCompileBase::TDSTypeCompileBase(const String& AName, TDSBaseObject* AOwner, Word AFlags, Byte ARoutineKind,
                                       TDSTypeBase* AResultType)
  : TDSFunction(AName, AOwner, AFlags, ARoutineKind, AResultType), FLocals(this)
{
}

TDSTypeCompileBase::~TDSTypeCompileBase()
{
  BeginDestroy();
  FLocals.ClearAndFree();
}

void TDSTypeCompileBase::FinishDeclaration()
{
  if (Finished())
    return;
  TDSFunction::FinishDeclaration();
  FLocals.FinishAll();
}

TDSBaseObject* TDSTypeCompileBase::FindSymbol(const String& AName, Byte AKind, bool ALocalOnly)
{
  // Locals come first, then the parameters and the rest of the routine, then the owners: a local
  // hides a parameter of the same name.
  if (AKind == skNone || AKind == skVariable)
    if (TDSBaseObject* Found = FLocals.FindByName(AName))
      return Found;
  return TDSFunction::FindSymbol(AName, AKind, ALocalOnly);
}

void TDSTypeCompileBase::ChildRemoved(TDSBaseObject* AChild)
{
  TDSFunction::ChildRemoved(AChild);
  if (!Destroying())
    FLocals.Remove(AChild);
}

TDSVariable* TDSTypeCompileBase::Local(int AIndex) const { return dynamic_cast<TDSVariable*>(FLocals.Item(AIndex)); }

bool TDSTypeCompileBase::BeginCode(void* ACompileInfo, const String& ASource)
{
  // A compilation already under way is not replaced: the call answers false, and the compile info
  // and source stay as they are.
  if (FCompileInfo)
    return false;
  FCompileInfo = ACompileInfo;
  FSource = ASource;
  return true;
}

void TDSTypeCompileBase::ResetCode()
{
  // Clearing dfAddressSet lets SetAddress succeed again, and clearing dfFinished lets parameters
  // be added and FinishDeclaration run once more. Parameters and locals already declared stay.
  FFlags = Word((FFlags & ~(dfStateNew | dfAddressSet | dfFinished)) | dfStateNew);
  // This frees the sandbox memory of the old code, so an address taken from it earlier must no
  // longer be called.
  FCode.reset();
  FAddress = 0;
}

void TDSTypeCompileBase::SetCode(std::unique_ptr<TDSCodeBuffer> ACode) { FCode = std::move(ACode); }

// ---- structured built-in types

TDSTypeString::TDSTypeString(TDSTypeBase* ABooleanType) : TDSTypeBase("String", nullptr, dfAbsolute, dtString, false, 4)
{
  // One row per member: its name and routine kind, the runtime routine behind it, whether "self"
  // is passed by reference (for those that change it) or read only, whether a second String
  // "source" follows, and whether the result is Boolean.
  struct TMember
  {
    const char* Name; Byte Kind; int Runtime; bool SelfByRef; bool Source; bool Boolean;
  };
  static const TMember Members[] = {
    {"String", rkDestructor, TDSSandbox::rtStringDestroy, true, false, false},
    {"+", rkProcedure, TDSSandbox::rtStringAppend, true, true, false},
    {":=", rkProcedure, TDSSandbox::rtStringAssign, true, true, false},
    // Why a hidden member: the sandbox keeps the reference counts, and a routine takes its own
    // reference to a String it receives by value through it (see DSStringAddRef).
    {DSStringAddRef, rkProcedure, TDSSandbox::rtStringAddRef, true, false, false},
    {"=", rkFunction, TDSSandbox::rtStringEqual, false, true, true},
    {"<>", rkFunction, TDSSandbox::rtStringNotEqual, false, true, true},
    {"<", rkFunction, TDSSandbox::rtStringLess, false, true, true},
    {"<=", rkFunction, TDSSandbox::rtStringLessEqual, false, true, true},
    {">", rkFunction, TDSSandbox::rtStringGreater, false, true, true},
    {">=", rkFunction, TDSSandbox::rtStringGreaterEqual, false, true, true},
  };
  for (const TMember& M : Members) {
    // Why absolute and host beside method and read only: the members are the sandbox's runtime
    // routines at fixed addresses, called as host routines are (no display).
    auto* F = new TDSFunction(M.Name, this, Word(dfMethod | dfReadOnly | dfAbsolute | dfHost), M.Kind,
                              M.Boolean ? ABooleanType : nullptr);
    F->SetAddress(Integer(TDSSandbox::RuntimeAddress(M.Runtime)));
    F->CreateLocal("self", Word(M.SelfByRef ? dfByRef : dfReadOnly), {}, 0, this);
    if (M.Source)
      F->CreateLocal("source", dfReadOnly, {}, 0, this);
    // The destructor goes among the methods, where Destructor looks, and the operators among the
    // functions, where FindFunctionByOperator looks.
    if (M.Kind == rkDestructor)
      AddMethod(F);
    else
      AddFunction(F);
  }
  // This also finishes the members, after which CreateParameter refuses further parameters, so it
  // has to follow the loop.
  TDSTypeBase::FinishDeclaration();
}

TDSTypeArray::TDSTypeArray(const String& AName, TDSTypeBase* AElement, Integer ALow, Integer AHigh,
                           TDSBaseObject* AOwner, Word AFlags)
  : TDSTypeBase(AName, AOwner, AFlags, dtArray, false, 0), FLow(ALow), FHigh(AHigh), FElement(AElement)
{
  // An array type is complete once it is built. The element type is finished along with it.
  FinishDeclaration();
}

Integer TDSTypeArray::GetSize() const
{
  if (FDepth > 0)
    return 4;
  // Worked out in 64 bits, since the bounds may span more than 32 bits can count. Bounds 0..9 of a
  // 4-byte element give 10 * 4 = 40. Bounds in reverse order give a negative size, which is
  // answered as 0, as is one above 7FFFFFFFh.
  const Int64 Size = Int64(FElement ? FElement->GetSize() : 0) * (Int64(FHigh) - FLow + 1);
  return (Size < 0 || Size > 0x7FFFFFFF) ? 0 : Integer(Size);
}

String TDSTypeArray::GetDeclarationText() const
{
  return "array [" + std::to_string(FLow) + ".." + std::to_string(FHigh) + "] of " +
         (FElement ? FElement->GetDeclarationText() : String("void"));
}

void TDSTypeArray::FinishDeclaration()
{
  if (Finished())
    return;
  TDSTypeBase::FinishDeclaration();
  if (FElement && !FElement->Finished())
    FElement->FinishDeclaration();
}

// ---- built-in types

namespace {
TDSTypeBase* SymBuiltIn(const char* AName, Byte AKind, bool ASigned, Integer ASize)
{
  auto* T = new TDSTypeBase(AName, nullptr, dfAbsolute, AKind, ASigned, ASize);
  T->FinishDeclaration();
  return T;
}

// The order of the members matters: String_ takes Boolean for its comparison results, so Boolean
// has to be built before it. Destruction runs the other way, so String_ goes while Boolean still
// exists.
struct TSymBuiltIns
{
  std::unique_ptr<TDSTypeBase> Pointer{SymBuiltIn("Pointer", dtPointer, false, 4)};
  std::unique_ptr<TDSTypeBase> Boolean{SymBuiltIn("Boolean", dtBoolean, false, 1)};
  std::unique_ptr<TDSTypeBase> Char{SymBuiltIn("Char", dtInteger, true, 1)};
  std::unique_ptr<TDSTypeBase> Byte_{SymBuiltIn("Byte", dtInteger, false, 1)};
  std::unique_ptr<TDSTypeBase> SmallInt_{SymBuiltIn("SmallInt", dtInteger, true, 2)};
  std::unique_ptr<TDSTypeBase> Word_{SymBuiltIn("Word", dtInteger, false, 2)};
  std::unique_ptr<TDSTypeBase> Integer_{SymBuiltIn("Integer", dtInteger, true, 4)};
  std::unique_ptr<TDSTypeBase> LongWord_{SymBuiltIn("LongWord", dtInteger, false, 4)};
  std::unique_ptr<TDSTypeBase> Float{SymBuiltIn("Float", dtFloat, true, 4)};
  std::unique_ptr<TDSTypeString> String_{std::make_unique<TDSTypeString>(Boolean.get())};
};

TSymBuiltIns& SymTypes()
{
  // Built on first use, once, even when several threads get here together. The constructors of the
  // built-in types must not look one up by DSFindBaseType or the functions below, as that would
  // enter this initialisation again; this is why TDSTypeString is handed the Boolean type.
  static TSymBuiltIns Types;
  return Types;
}
} // namespace

TDSTypeBase* DSPointerType() { return SymTypes().Pointer.get(); }
TDSTypeBase* DSBooleanType() { return SymTypes().Boolean.get(); }
TDSTypeBase* DSCharType() { return SymTypes().Char.get(); }
TDSTypeBase* DSByteType() { return SymTypes().Byte_.get(); }
TDSTypeBase* DSSmallIntType() { return SymTypes().SmallInt_.get(); }
TDSTypeBase* DSWordType() { return SymTypes().Word_.get(); }
TDSTypeBase* DSIntegerType() { return SymTypes().Integer_.get(); }
TDSTypeBase* DSLongWordType() { return SymTypes().LongWord_.get(); }
TDSTypeBase* DSFloatType() { return SymTypes().Float.get(); }
TDSTypeString* DSStringType() { return SymTypes().String_.get(); }

TDSTypeBase* DSFindBaseType(const String& AName)
{
  TDSTypeBase* const Order[] = {DSIntegerType(), DSLongWordType(), DSSmallIntType(), DSWordType(), DSFloatType(),
                                DSBooleanType(), DSPointerType(), DSCharType(), DSByteType(), DSStringType()};
  for (TDSTypeBase* T : Order)
    if (SameText(T->Name(), AName))
      return T;
  return nullptr;
}

// Size and sign count for integers alone. Sizes below 2 give Char or Byte, 2 gives SmallInt or
// Word, and anything larger, 3 included, gives Integer or LongWord. Records, arrays and unknown
// kinds have no built-in type and give null.
TDSTypeBase* DSBaseTypeFor(Integer ASize, bool ASigned, Byte AKind)
{
  switch (AKind) {
    case dtPointer: return DSPointerType();
    case dtFloat: return DSFloatType();
    case dtString: return DSStringType();
    case dtBoolean: return DSBooleanType();
    case dtInteger:
      if (ASize < 2)
        return ASigned ? DSCharType() : DSByteType();
      if (ASize == 2)
        return ASigned ? DSSmallIntType() : DSWordType();
      return ASigned ? DSIntegerType() : DSLongWordType();
    default: return nullptr;
  }
}

// ---- predicates

bool DSIsLabel(const TDSBaseObject* A) { return A && A->GetKind() == skLabel; }
bool DSIsVariable(const TDSBaseObject* A) { return A && A->GetKind() == skVariable; }
bool DSIsConstant(const TDSBaseObject* A) { return A && A->GetKind() == skConstant; }
bool DSIsData(const TDSBaseObject* A) { return DSIsVariable(A) || DSIsConstant(A); }
bool DSIsType(const TDSBaseObject* A) { return A && A->GetKind() == skType; }
bool DSIsRoutine(const TDSBaseObject* A) { return A && A->GetKind() == skRoutine; }

// The kind decides, and the static casts rely on it: an object that answers skType must be a
// TDSTypeBase, and one that answers skVariable or skConstant a TDSBaseDataObject. A routine gives
// null, not its result type.
const TDSTypeBase* DSTypeOf(const TDSBaseObject* A)
{
  if (DSIsType(A))
    return static_cast<const TDSTypeBase*>(A);
  if (DSIsData(A))
    return static_cast<const TDSBaseDataObject*>(A)->Type();
  return nullptr;
}

// Null, routines and untyped data all give dtNone, so the predicates below take them and answer
// false. Pointer depth is not looked at: a variable one level deep with the type Integer still
// counts as an integer.
Byte DSTypeKindOf(const TDSBaseObject* A)
{
  const TDSTypeBase* T = DSTypeOf(A);
  return T ? T->TypeKind() : Byte(dtNone);
}

bool DSIsRecord(const TDSBaseObject* A) { return DSTypeKindOf(A) == dtRecord; }
bool DSIsArray(const TDSBaseObject* A) { return DSTypeKindOf(A) == dtArray; }
bool DSIsString(const TDSBaseObject* A) { return DSTypeKindOf(A) == dtString; }
bool DSIsInteger(const TDSBaseObject* A) { return DSTypeKindOf(A) == dtInteger; }
bool DSIsFloat(const TDSBaseObject* A) { return DSTypeKindOf(A) == dtFloat; }
bool DSIsNumeric(const TDSBaseObject* A) { return DSIsInteger(A) || DSIsFloat(A); }
bool DSIsBoolean(const TDSBaseObject* A) { return DSTypeKindOf(A) == dtBoolean; }
// This reads the type's own flag, so Float counts as signed, as does Char, which is a signed
// one-byte integer here.
bool DSIsSigned(const TDSBaseObject* A)
{
  const TDSTypeBase* T = DSTypeOf(A);
  return T && T->IsSignedType();
}
