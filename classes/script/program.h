// program.h - compiled routines and their scopes: a program holds its parameters, its result
// variable, its nesting level, its linked code and a tree of program blocks (one per scope).
// A program owns its outermost block, which owns the nested blocks and what is declared in them.
#pragma once

#include "script/symbols.h"

class TDSProgramBlock;

class TDSProgram : public TDSTypeCompileBase
{
public:
  TDSProgram(const String& AName, TDSProgram* AParent, Byte ARoutineKind, TDSTypeBase* AResultType,
             TDSBaseObject* AOwner, Word AFlags);
  ~TDSProgram() override;

  // Runs the linked code; does nothing without code (never compiled, or a failed compile).
  void Run();
  Integer GetLevel() const override { return FLevel; }
  TDSVariable* CreateLocal(const String& AName, Word AFlags, TDSPosition APosition, Integer ADepth,
                           TDSTypeBase* AType) override;
  TDSConstant* DeclareConstant(const String& AName, Word AFlags, const TDSVariant& AValue, TDSTypeBase* AType) override;
  TDSTypeArray* DeclareArrayType(const String& AName, Word AFlags, TDSTypeBase* AElement, Integer AHigh, Integer ALow) override;
  TDSTypeBase* DeclareClassType(const String& AName, Word AFlags, Byte AAlignment) override;
  TDSFunction* DeclareFunction(const String& AName, TDSTypeBase* AResultType, Byte AKind) override;
  TDSBaseObject* FindSymbol(const String& AName, Byte AKind, bool ALocalOnly) override;

  TDSProgramBlock* OpenBlock();
  TDSProgramBlock* CloseBlock();               // the block current afterwards

  void* HostLink() const { return FHostLink; }
  void SetHostLink(void* ALink) { FHostLink = ALink; }
  TDSProgramBlock* OutermostBlock() const { return FOutermost; }
  TDSProgramBlock* CurrentBlock() const { return FCurrent; }
  TDSProgram* Parent() const { return FParent; }
  TDSVariable* ResultVariable() const { return FResult; }
  // True when the result travels through a hidden address (String, record or array results).
  bool HiddenResult() const;
  Integer FrameSize() const { return FFrameSize; }
  void SetFrameSize(Integer ASize) { FFrameSize = ASize; }
  Integer ArgumentSize() const { return FArgumentSize; }
  void SetArgumentSize(Integer ASize) { FArgumentSize = ASize; }
  bool HasCode() const { return FCode != nullptr && HasFlag(dfAddressSet); }

private:
  void* FHostLink = nullptr;                   // not owned
  TDSProgramBlock* FOutermost;                 // owned
  TDSProgramBlock* FCurrent;                   // not owned
  TDSProgram* FParent;                         // not owned
  Integer FLevel;
  TDSVariable* FResult = nullptr;              // owned by the outermost block or the parameter list
  Integer FFrameSize = 0;
  Integer FArgumentSize = 0;
  bool FSearching = false;
  friend class TDSProgramBlock;
};

class TDSProgramBlock : public TDSTypeCompileBase
{
public:
  TDSProgramBlock(TDSProgram* AProgram, TDSBaseObject* AOwner);
  ~TDSProgramBlock() override;

  Byte GetKind() const override { return skNone; }
  Integer GetSize() const override { return 0; }
  bool IsCompatible(const TDSTypeBase*) const override { return false; }
  void FinishDeclaration() override {}         // blocks accept declarations at any time
  String GetDeclarationText() const override { return "program block " + FName; }
  TDSVariable* CreateLocal(const String& AName, Word AFlags, TDSPosition APosition, Integer ADepth,
                           TDSTypeBase* AType) override;
  TDSConstant* DeclareConstant(const String& AName, Word AFlags, const TDSVariant& AValue, TDSTypeBase* AType) override;
  TDSTypeArray* DeclareArrayType(const String& AName, Word AFlags, TDSTypeBase* AElement, Integer AHigh, Integer ALow) override;
  TDSTypeBase* DeclareClassType(const String& AName, Word AFlags, Byte AAlignment) override;
  TDSFunction* DeclareFunction(const String& AName, TDSTypeBase* AResultType, Byte AKind) override;
  void ChildRemoved(TDSBaseObject* AChild) override;

  void AddBlock(TDSProgramBlock* ABlock) { FBlocks.push_back(ABlock); }
  int BlockCount() const { return int(FBlocks.size()); }
  TDSProgramBlock* Block(int AIndex) const { return FBlocks[size_t(AIndex)]; }
  TDSProgram* Program() const { return FProgram; }

private:
  bool NameTaken(const String& AName) { return FindLocalSymbol(AName) != nullptr; }

  std::vector<TDSProgramBlock*> FBlocks;       // owned
  TDSProgram* FProgram;                        // not owned
};

TDSProgram* DSRootProgram(TDSProgram* AProgram);
// The program of the nearest block or program up the symbol's owner chain (not the symbol itself):
// the program whose frame holds a local, and the one a record type's methods are nested in.
// Nil outside any program (a unit's symbols).
TDSProgram* DSEnclosingProgram(const TDSBaseObject* ASymbol);
