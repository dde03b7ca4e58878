// units.h - script units: the symbol tables through which the host exposes routines, constants,
// variables and types to scripts by declaration text, and the declaration parsers the registration
// and the statement parser share (type references, constant expressions, parameter lists).
// A unit owns everything registered in it; removed symbols are the caller's to free.
#pragma once

#include <memory>
#include <vector>

#include "script/symbols.h"

class TDSPasTokenizer;
class TDSTypeClass;

// One entry of a parsed parameter list.
struct TDSVariableInfo
{
  String Name;
  Word Flags = 0;                              // dfByRef for var, dfReadOnly for const
  TDSTypeBase* Type = nullptr;                 // nil when none was written; not owned
  Integer Depth = 0;
  TDSVariant Default;                          // empty when none
  TDSTypeBase* DefaultType = nullptr;          // not owned
  Integer Column = 0;
  Integer Line = 0;
};
using TDSVariableInfoList = std::vector<TDSVariableInfo>;

class TDSUnit : public TDSTypeBase
{
public:
  TDSUnit(const String& AName, TDSBaseObject* AOwner, Word AFlags);
  ~TDSUnit() override;
  // The host's unit: kind 0, size 0, flags 386.
  static std::unique_ptr<TDSUnit> CreateUnit(const String& AName, TDSBaseObject* AOwner);

  Byte GetKind() const override { return skUnit; }
  TDSBaseObject* FindSymbol(const String& AName, Byte AKind, bool ALocalOnly) override;
  void ChildRemoved(TDSBaseObject* AChild) override;

  virtual void AddSymbol(TDSVariable* AVariable);
  // Nil when the address is 0 or the text is refused.
  virtual TDSFunction* CreateFunction(const String& ADeclaration, Integer AAddress);
  virtual TDSConstant* CreateConstant(const String& ADefinition);            // "Name = ConstantExpression"
  virtual TDSConstant* CreateConstantValue(const String& AName, TDSTypeBase* AType, const TDSVariant& AValue);
  virtual TDSTypeArray* CreateArrayType(const String& AName, Integer ALow, TDSTypeBase* AElement, Integer AHigh);
  virtual TDSTypeClass* CreateClassType(const String& AName, Byte AAlignment);
  virtual TDSVariable* CreateVariable(const String& AName, TDSTypeBase* AType, Integer ADepth);
  virtual TDSVariable* CreateHostVariable(const String& AName, TDSTypeBase* AType, Integer AAddress);

  TDSVariable* GetSymbol(int AIndex) const;
  int GetSymbolCount() const { return FVariables.Count(); }
  bool RemoveSymbol(TDSVariable* AVariable) { return FVariables.Remove(AVariable); }

  // The shared declaration parsers: the tokenizer's current token is the construct's first token;
  // on return the current token is the first one after it.
  static TDSTypeBase* ParseType(TDSPasTokenizer& ATokenizer, TDSBaseObject* AScope, const String& AName);
  static bool EvaluateConstant(TDSPasTokenizer& ATokenizer, TDSBaseObject* AScope, TDSVariant& AValue,
                               TDSTypeBase*& AType);
  // Stops with success at a token whose kind is in AKindStops or whose keyword is in AKeywordStops.
  static bool ParseParameterList(TDSPasTokenizer& ATokenizer, TDSVariableInfoList& AList,
                                 const std::vector<Byte>& AKindStops, const std::vector<Byte>& AKeywordStops,
                                 TDSBaseObject* AScope);

protected:
  TDSBaseObjectList FVariables;
};
