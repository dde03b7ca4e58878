// debugger.h - the debugger hooks of compiled scripts: programs compiled with option 64 call them at
// every routine entry, before every statement and at every exit; a registered debugger gets a
// watcher through which it reads and writes the variables in view while the script waits.
// Main thread only: the hooks run on the thread that runs the script.
#pragma once

#include "script/symbols.h"

class TDSProgram;
class TDSProgramBlock;
class TDSSandbox;

// One stop of a script at a hook.
class TDSWatcher
{
public:
  TDSWatcher(TDSSandbox& ASandbox, uint32_t AFrame, TDSProgramBlock* ABlock, Integer ALine, Integer AColumn)
    : FSandbox(ASandbox), FFrame(AFrame), FBlock(ABlock), FLine(ALine), FColumn(AColumn) {}

  TDSProgram* GetProgram() const;              // nil without block
  // False when the name is unknown or the variable is not available at this stop.
  bool ReadValue(const String& AName, TDSBaseObject*& ASymbol, TDSVariant& AValue) const;
  bool WriteValue(const String& AName, const TDSVariant& AValue);

  uint32_t Frame() const { return FFrame; }
  TDSProgramBlock* Block() const { return FBlock; }
  Integer Line() const { return FLine; }
  Integer Column() const { return FColumn; }

private:
  bool AddressOf(const TDSVariable* AVariable, uint32_t& AAddress) const;

  TDSSandbox& FSandbox;
  uint32_t FFrame;
  TDSProgramBlock* FBlock;                     // not owned
  Integer FLine;
  Integer FColumn;
};

class IDSDebugger
{
public:
  virtual ~IDSDebugger() = default;
  virtual void RoutineEntered(TDSWatcher& AWatcher) = 0;
  virtual void StatementReached(TDSWatcher& AWatcher) = 0;
  virtual void RoutineLeft(TDSWatcher& AWatcher) = 0;
};

// Registers the debugger (nil clears it); not owned.
void SetDSDebugger(IDSDebugger* ADebugger);
IDSDebugger* DSDebugger();

// Guest addresses of the three hooks in a sandbox, registered there on first use.
struct TDSHookAddresses
{
  uint32_t Statement = 0, Entry = 0, Exit = 0;
};
TDSHookAddresses DSDebugHooks(TDSSandbox& ASandbox);

// The 32-bit number a hook call carries for a program block, and back (nil when unknown).
// Why a number: generated code runs in the 32-bit sandbox and cannot hold a host pointer.
uint32_t DSRegisterHookBlock(TDSProgramBlock* ABlock);
TDSProgramBlock* DSHookBlock(uint32_t AId);
