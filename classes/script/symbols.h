// symbols.h - everything the script compiler knows by name: the symbol class tree, the owner chain
// through which names are looked up, the symbol lists, the flags word and the built-in types.
// A container owns the symbols it created; the built-in types live for the whole process.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "rtl/types.h"

class TDSSandbox;
class TDSTypeBase;
class TDSTypeString;
class TDSTypeArray;
class TDSFunction;
class TDSVariable;
class TDSConstant;

// Flags word of a symbol.
enum : Word {
  dfStateNew = 0x0001, dfAddressSet = 0x0002, dfFinished = 0x0004, dfReadOnly = 0x0008, dfByRef = 0x0010,
  dfParameter = 0x0020, dfDebugHooks = 0x0040, dfHost = 0x0080, dfAbsolute = 0x0100, dfPointerHeld = 0x0200,
  dfFrame = 0x0400, dfMethod = 0x0800, dfPublic = 0x1000, dfProtected = 0x2000, dfPrivate = 0x4000,
  dfDestroying = 0x8000,
};

// Symbol kinds (TDSBaseObject::GetKind).
enum : Byte { skNone = 0, skCompiler = 1, skUnit = 2, skRoutine = 3, skVariable = 4, skConstant = 5, skType = 6, skLabel = 7 };
// Type kinds.
enum : Byte { dtNone = 0, dtPointer = 1, dtInteger = 2, dtFloat = 3, dtString = 4, dtBoolean = 5, dtArray = 6, dtRecord = 7 };
// Routine kinds.
enum : Byte { rkFunction = 1, rkProcedure = 2, rkConstructor = 3, rkDestructor = 4 };

// A compile-time value: empty, integer, float, Boolean or text.
using TDSVariant = std::variant<std::monostate, Int64, double, bool, String>;
String DSVariantToText(const TDSVariant& AValue);

struct TDSPosition
{
  Integer Line = 0;
  Integer Column = 0;
};

class TDSBaseObject
{
public:
  TDSBaseObject(const String& AName, TDSBaseObject* AOwner, Word AFlags);
  virtual ~TDSBaseObject();                    // marks itself destroying and leaves its owner's lists
  TDSBaseObject(const TDSBaseObject&) = delete;
  TDSBaseObject& operator=(const TDSBaseObject&) = delete;

  virtual void ReportError(const String& AFormat, Integer AExtra1 = 0, Integer AExtra2 = 0);
  virtual Integer GetLevel() const;
  virtual Integer GetSize() const;
  virtual void ChildRemoved(TDSBaseObject* AChild);
  virtual bool SetAddress(Integer AAddress);   // once; false when already set
  virtual Byte GetKind() const { return skNone; }
  virtual String GetDeclarationText() const { return String(); }
  virtual void FinishDeclaration();
  virtual TDSBaseObject* FindSymbol(const String& AName, Byte AKind, bool ALocalOnly);

  TDSBaseObject* FindLocalSymbol(const String& AName) { return FindSymbol(AName, skNone, true); }
  TDSFunction* FindLocalFunction(const String& AName);
  TDSBaseObject* FindAnySymbol(const String& AName) { return FindSymbol(AName, skNone, false); }
  TDSVariable* FindVariable(const String& AName);
  TDSConstant* FindConstantSymbol(const String& AName);
  TDSFunction* FindFunctionSymbol(const String& AName);
  TDSTypeBase* FindTypeSymbol(const String& AName);

  const String& Name() const { return FName; }
  TDSBaseObject* Owner() const { return FOwner; }
  Integer Depth() const { return FDepth; }
  void SetDepth(Integer ADepth) { FDepth = ADepth; }
  Word Flags() const { return FFlags; }
  void SetFlags(Word AFlags) { FFlags = AFlags; }
  bool HasFlag(Word AFlag) const { return (FFlags & AFlag) != 0; }
  Integer Address() const { return FAddress; }
  bool Finished() const { return HasFlag(dfFinished); }

protected:
  void BeginDestroy() { FFlags |= dfDestroying; }
  bool Destroying() const { return HasFlag(dfDestroying); }
  TDSBaseObject* FindInOwnerChain(const String& AName, Byte AKind, bool ALocalOnly);

  String FName;
  TDSBaseObject* FOwner;                       // not owned
  Integer FDepth = 0;
  Word FFlags;
  Integer FAddress = 0;
};

// The compiler's owning list of pointers: it frees its items from the last to the first. The two
// stack helpers serve the code generator's stacks (programs being compiled, open calls).
template <typename T>
class TDSList
{
public:
  TDSList() = default;
  virtual ~TDSList() { Clear(); }
  TDSList(const TDSList&) = delete;
  TDSList& operator=(const TDSList&) = delete;

  void Add(T* AItem) { FItems.push_back(AItem); }
  bool Remove(T* AItem)                        // without freeing
  {
    for (auto It = FItems.begin(); It != FItems.end(); ++It)
      if (*It == AItem) {
        FItems.erase(It);
        return true;
      }
    return false;
  }
  int Count() const { return int(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  T* Item(int AIndex) const { return AIndex < 0 || AIndex >= Count() ? nullptr : FItems[size_t(AIndex)]; }
  T* Last() const { return FItems.empty() ? nullptr : FItems.back(); }
  // Takes the last item out without freeing it (the caller owns it); nil when empty.
  T* TakeLast()
  {
    if (FItems.empty())
      return nullptr;
    T* Item = FItems.back();
    FItems.pop_back();
    return Item;
  }
  // Frees the items, the last first, and empties the list.
  virtual void Clear()
  {
    std::vector<T*> Items;
    Items.swap(FItems);
    for (auto It = Items.rbegin(); It != Items.rend(); ++It)
      delete *It;
  }
  // Clears the list and frees it; AList becomes nil.
  static void FreeAll(TDSList*& AList)
  {
    if (!AList)
      return;
    AList->Clear();
    delete AList;
    AList = nullptr;
  }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

protected:
  std::vector<T*> FItems;
};

// A list of symbols that belongs to a container and frees only the members the container owns.
class TDSBaseObjectList : public TDSList<TDSBaseObject>
{
public:
  explicit TDSBaseObjectList(TDSBaseObject* AContainer) : FContainer(AContainer) {}
  ~TDSBaseObjectList() override { ClearAndFree(); }

  TDSBaseObject* FindByName(const String& AName, bool AAnyOwner = true) const;   // newest first
  void ClearAndFree();                         // frees the members owned by the container, newest first
  void Clear() override { ClearAndFree(); }
  void FinishAll();                            // finishes every member, last to first

private:
  TDSBaseObject* FContainer;                   // not owned
};

class TDSBaseDataObject : public TDSBaseObject
{
public:
  TDSBaseDataObject(const String& AName, TDSBaseObject* AOwner, Word AFlags, TDSTypeBase* AType)
    : TDSBaseObject(AName, AOwner, AFlags), FType(AType) {}
  Integer GetSize() const override;
  String GetDeclarationText() const override;
  void FinishDeclaration() override;
  TDSTypeBase* Type() const { return FType; }

protected:
  TDSTypeBase* FType;                          // not owned
};

class TDSVariable : public TDSBaseDataObject
{
public:
  TDSVariable(const String& AName, TDSBaseObject* AOwner, Word AFlags, TDSTypeBase* AType, TDSPosition APosition = {},
              Integer ADepth = 0);
  Byte GetKind() const override { return skVariable; }
  String GetDeclarationText() const override;
  Integer Line() const { return FPosition.Line; }
  Integer Column() const { return FPosition.Column; }

private:
  TDSPosition FPosition;
};

class TDSConstant : public TDSBaseDataObject
{
public:
  TDSConstant(const String& AName, TDSBaseObject* AOwner, Word AFlags, TDSTypeBase* AType, const TDSVariant& AValue);
  Byte GetKind() const override { return skConstant; }
  String GetDeclarationText() const override;
  const String& ValueText() const { return FText; }
  Integer IntValue() const { return FInt; }
  bool BoolValue() const { return FBool; }
  double FloatValue() const { return FFloat; }
  const TDSVariant& Value() const { return FValue; }
  // The 32-bit image generated code uses: integer value, 0/1, the bits of the single.
  uint32_t Image() const;

private:
  String FText;
  Integer FInt = 0;
  bool FBool = false;
  double FFloat = 0;
  TDSVariant FValue;
};

class TDSTypeBase : public TDSBaseObject
{
public:
  TDSTypeBase(const String& AName, TDSBaseObject* AOwner, Word AFlags, Byte ATypeKind = dtNone, bool ASigned = false,
              Integer ASize = 0);
  ~TDSTypeBase() override;
  Byte GetKind() const override { return skType; }
  Integer GetSize() const override;
  String GetDeclarationText() const override { return FName; }
  void FinishDeclaration() override;
  TDSBaseObject* FindSymbol(const String& AName, Byte AKind, bool ALocalOnly) override;
  void ChildRemoved(TDSBaseObject* AChild) override;

  virtual void AddType(TDSBaseObject* AType) { FTypes.Add(AType); }
  virtual void AddConstant(TDSBaseObject* AConstant) { FConstants.Add(AConstant); }
  virtual void AddFunction(TDSBaseObject* AFunction) { FFunctions.Add(AFunction); }
  virtual void AddMethod(TDSBaseObject* AMethod) { FMethods.Add(AMethod); }
  virtual bool IsCompatible(const TDSTypeBase* AOther) const;

  Byte TypeKind() const { return FTypeKind; }
  bool IsSignedType() const { return FSigned; }
  int FunctionCount() const { return FFunctions.Count(); }
  TDSFunction* Function(int AIndex) const;
  int MethodCount() const { return FMethods.Count(); }
  TDSFunction* Method(int AIndex) const;
  int ConstantCount() const { return FConstants.Count(); }
  TDSConstant* Constant(int AIndex) const;
  int TypeCount() const { return FTypes.Count(); }
  TDSTypeBase* TypeItem(int AIndex) const;
  TDSConstant* FindConstant(const String& AName) const;
  bool RemoveConstant(TDSConstant* AConstant) { return FConstants.Remove(static_cast<TDSBaseObject*>(AConstant)); }
  TDSFunction* DefaultConstructor() const;
  TDSFunction* Destructor() const;
  TDSFunction* FindConstructor(const String& AName) const;
  TDSFunction* FindFunctionByOperator(const String& ASign) const;   // a member of the function list by name

protected:
  TDSBaseObject* SearchLists(const String& AName, Byte AKind);
  void FreeLists();

  TDSBaseObjectList FFunctions;
  TDSBaseObjectList FMethods;
  TDSBaseObjectList FConstants;
  TDSBaseObjectList FTypes;
  Byte FTypeKind;
  bool FSigned;
  Integer FSize;
};

class TDSLabel : public TDSTypeBase
{
public:
  TDSLabel(const String& AName, TDSBaseObject* AOwner, Word AFlags)
    : TDSTypeBase(AName, AOwner, Word(AFlags | dfReadOnly)) {}
  Byte GetKind() const override { return skLabel; }
  String GetDeclarationText() const override { return "Label " + FName; }
  bool IsCompatible(const TDSTypeBase*) const override { return false; }
  bool Placed() const { return FPlaced; }
  bool Place();                                // once; false when already placed

private:
  bool FPlaced = false;
};

class TDSFunction : public TDSLabel
{
public:
  TDSFunction(const String& AName, TDSBaseObject* AOwner, Word AFlags, Byte ARoutineKind, TDSTypeBase* AResultType);
  ~TDSFunction() override;
  Byte GetKind() const override { return skRoutine; }
  String GetDeclarationText() const override;
  void FinishDeclaration() override;
  TDSBaseObject* FindSymbol(const String& AName, Byte AKind, bool ALocalOnly) override;
  void ChildRemoved(TDSBaseObject* AChild) override;
  virtual TDSVariable* CreateLocal(const String& AName, Word AFlags, TDSPosition APosition, Integer ADepth,
                                   TDSTypeBase* AType);

  int ParamCount() const { return FParams.Count(); }
  TDSVariable* Param(int AIndex) const;
  TDSVariable* FindParam(const String& AName) const;
  TDSTypeBase* ResultType() const { return FResultType; }
  Byte RoutineKind() const { return FRoutineKind; }

protected:
  TDSVariable* CreateParameter(const String& AName, Word AFlags, TDSPosition APosition, Integer ADepth, TDSTypeBase* AType);

  TDSBaseObjectList FParams;
  TDSTypeBase* FResultType;                    // not owned
  Byte FRoutineKind;
};

// Linked code in a sandbox: one code block and its constant pool block, freed with the buffer.
class TDSCodeBuffer
{
public:
  TDSCodeBuffer(TDSSandbox& ASandbox, uint32_t ACode, uint32_t ACodeSize, uint32_t APool);
  ~TDSCodeBuffer();
  TDSCodeBuffer(const TDSCodeBuffer&) = delete;
  TDSCodeBuffer& operator=(const TDSCodeBuffer&) = delete;
  TDSSandbox& Sandbox() const { return *FSandbox; }
  uint32_t Code() const { return FCode; }
  uint32_t CodeSize() const { return FCodeSize; }

private:
  TDSSandbox* FSandbox;                        // not owned; outlives the buffer
  uint32_t FCode;
  uint32_t FCodeSize;
  uint32_t FPool;                              // 0 when none
};

class TDSTypeCompileBase : public TDSFunction
{
public:
  TDSTypeCompileBase(const String& AName, TDSBaseObject* AOwner, Word AFlags, Byte ARoutineKind, TDSTypeBase* AResultType);
  ~TDSTypeCompileBase() override;
  void FinishDeclaration() override;
  TDSBaseObject* FindSymbol(const String& AName, Byte AKind, bool ALocalOnly) override;
  void ChildRemoved(TDSBaseObject* AChild) override;

  virtual void AddLocal(TDSVariable* AVariable) { FLocals.Add(static_cast<TDSBaseObject*>(AVariable)); }
  virtual TDSConstant* DeclareConstant(const String&, Word, const TDSVariant&, TDSTypeBase*) { return nullptr; }
  virtual TDSTypeArray* DeclareArrayType(const String&, Word, TDSTypeBase*, Integer, Integer) { return nullptr; }
  virtual TDSTypeBase* DeclareClassType(const String&, Word, Byte) { return nullptr; }
  virtual TDSFunction* DeclareFunction(const String&, TDSTypeBase*, Byte) { return nullptr; }
  virtual bool BeginCode(void* ACompileInfo, const String& ASource);
  virtual void EndCode() { FCompileInfo = nullptr; }
  virtual void ResetCode();
  virtual void SetCode(std::unique_ptr<TDSCodeBuffer> ACode);

  int LocalCount() const { return FLocals.Count(); }
  TDSVariable* Local(int AIndex) const;
  const String& Source() const { return FSource; }
  void* CompileInfo() const { return FCompileInfo; }
  TDSCodeBuffer* Code() const { return FCode.get(); }

protected:
  String FSource;
  void* FCompileInfo = nullptr;                // not owned: the code generator's record
  std::unique_ptr<TDSCodeBuffer> FCode;
  TDSBaseObjectList FLocals;
};

// The member that takes one reference more to the String in its variable: what a routine does at
// its entry for the Strings it receives by value, so that they are its own. No script can name it.
inline constexpr const char* DSStringAddRef = "@addref";

class TDSTypeString : public TDSTypeBase
{
public:
  explicit TDSTypeString(TDSTypeBase* ABooleanType);   // the built-in String with its member routines
};

class TDSTypeArray : public TDSTypeBase
{
public:
  TDSTypeArray(const String& AName, TDSTypeBase* AElement, Integer ALow, Integer AHigh, TDSBaseObject* AOwner, Word AFlags);
  Integer GetSize() const override;
  String GetDeclarationText() const override;
  bool IsCompatible(const TDSTypeBase* AOther) const override { return AOther == this; }
  void FinishDeclaration() override;
  Integer Low() const { return FLow; }
  Integer High() const { return FHigh; }
  TDSTypeBase* Element() const { return FElement; }

private:
  Integer FLow, FHigh;
  TDSTypeBase* FElement;                       // not owned
};

// The built-in types.
TDSTypeBase* DSPointerType();
TDSTypeBase* DSBooleanType();
TDSTypeBase* DSCharType();
TDSTypeBase* DSByteType();
TDSTypeBase* DSSmallIntType();
TDSTypeBase* DSWordType();
TDSTypeBase* DSIntegerType();
TDSTypeBase* DSLongWordType();
TDSTypeBase* DSFloatType();
TDSTypeString* DSStringType();
TDSTypeBase* DSFindBaseType(const String& AName);
TDSTypeBase* DSBaseTypeFor(Integer ASize, bool ASigned, Byte AKind);

// Predicates on symbols and on the type of data symbols.
bool DSIsLabel(const TDSBaseObject* A);
bool DSIsVariable(const TDSBaseObject* A);
bool DSIsConstant(const TDSBaseObject* A);
bool DSIsData(const TDSBaseObject* A);
bool DSIsType(const TDSBaseObject* A);
bool DSIsRoutine(const TDSBaseObject* A);
const TDSTypeBase* DSTypeOf(const TDSBaseObject* A);  // a type itself, or a data symbol's type
Byte DSTypeKindOf(const TDSBaseObject* A);
bool DSIsRecord(const TDSBaseObject* A);
bool DSIsArray(const TDSBaseObject* A);
bool DSIsString(const TDSBaseObject* A);
bool DSIsInteger(const TDSBaseObject* A);
bool DSIsFloat(const TDSBaseObject* A);
bool DSIsNumeric(const TDSBaseObject* A);
bool DSIsBoolean(const TDSBaseObject* A);
bool DSIsSigned(const TDSBaseObject* A);
