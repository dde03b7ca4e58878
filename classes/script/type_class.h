// type_class.h - record types (declared with `record` or `class`): fields laid out one after the
// other, constant and type members, methods compiled as programs of their own. Values are stored
// inline; a record type is compatible only with itself. The type owns its members.
#pragma once

#include "script/symbols.h"

class TDSTypeClass : public TDSTypeCompileBase
{
public:
  // AAlignment is the alignment code: 1 gives 1 byte, 2 gives 2, 3 gives 4, ... 7 gives 64.
  TDSTypeClass(const String& AName, TDSBaseObject* AOwner, Word AFlags, Byte AAlignment = 3);
  ~TDSTypeClass() override;

  Byte GetKind() const override { return skType; }
  String GetDeclarationText() const override { return "class " + FName; }
  bool IsCompatible(const TDSTypeBase* AOther) const override { return AOther == this; }
  void FinishDeclaration() override;           // lays the fields out once
  // A declaration statement lays the fields out before its first method and takes methods until
  // it completes; a finished type takes no method otherwise.
  void FixLayout();
  void CompleteDeclaration();
  TDSBaseObject* FindSymbol(const String& AName, Byte AKind, bool ALocalOnly) override;

  TDSVariable* CreateLocal(const String& AName, Word AFlags, TDSPosition APosition, Integer ADepth,
                           TDSTypeBase* AType) override;
  TDSConstant* DeclareConstant(const String& AName, Word AFlags, const TDSVariant& AValue, TDSTypeBase* AType) override;
  TDSTypeArray* DeclareArrayType(const String& AName, Word AFlags, TDSTypeBase* AElement, Integer AHigh, Integer ALow) override;
  TDSTypeBase* DeclareClassType(const String& AName, Word AFlags, Byte AAlignment) override;
  TDSFunction* DeclareFunction(const String& AName, TDSTypeBase* AResultType, Byte AKind) override;

  Byte Alignment() const { return FAlignment; }
  Integer AlignmentBytes() const;
  // The visibility flag (dfPublic, dfProtected, dfPrivate) given to the members declared next.
  void SetVisibility(Word AVisibility) { FVisibility = AVisibility; }
  bool NameTaken(const String& AName);

private:
  Byte FAlignment;
  Word FAddedFlags = 0;
  Word FRemovedFlags = 0x05B2;                 // address set, by reference, parameter, host, absolute, frame
  Word FVisibility = dfPublic;
  bool FTakesMethods = false;                  // between FixLayout and CompleteDeclaration
};

// True when a value of the type needs construction or destruction: a constructor or destructor of
// its own, or a record or array that holds such a type.
bool DSIsManagedType(const TDSTypeBase* AType);
