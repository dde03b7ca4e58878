// registers.cpp - the register variables, kept in the host's sandbox.
#include "game/scripting/registers.h"

#include "game/scripting/dm_script.h"
#include "script/sandbox/host_routine.h"
#include "script/symbols.h"

namespace {

struct TRegisters
{
  TDSHostVariable<Integer> Int;
  TDSHostVariable<bool> Bool;

  explicit TRegisters(TXDMScript& AHost) : Int(AHost.Sandbox(), 0), Bool(AHost.Sandbox(), false)
  {
    AHost.CreateHostVariable("IntRegister0", DSIntegerType(), Integer(Int.Address()));
    AHost.CreateHostVariable("BoolRegister0", DSBooleanType(), Integer(Bool.Address()));
  }
};

// Why never freed: the variables live in the host's sandbox, which lives to the end.
TRegisters* Declared = nullptr;

TRegisters& Registers()
{
  GetDMScript();
  return *Declared;
}

}  // namespace

void XDeclareScriptRegisters(TXDMScript& AHost)
{
  if (!Declared)
    Declared = new TRegisters(AHost);
}

void XSetIntRegister0(Integer AValue) { Registers().Int.Set(AValue); }
void XSetBoolRegister0(bool AValue) { Registers().Bool.Set(AValue); }
Integer XIntRegister0() { return Registers().Int.Get(); }
bool XBoolRegister0() { return Registers().Bool.Get(); }
