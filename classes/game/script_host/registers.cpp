// registers.cpp - the register variables in the host's sandbox, and the text slots.
#include "game/script_host/registers.h"

#include <algorithm>
#include <array>
#include <vector>

#include "game/script_host/dm_script.h"
#include "rtl/format.h"
#include "script/sandbox/host_routine.h"
#include "script/symbols.h"

// Scripts and the C++ accessors share these cells: the declare functions hand their addresses to
// script symbols. The rows are filled once in the constructor and keep their length from then on.
struct TXScriptRegisters
{
  std::vector<TDSHostVariable<Integer>> Ints;
  std::vector<TDSHostVariable<bool>> Bools;
  std::vector<TDSHostVariable<Single>> Floats;
  std::vector<TDSHostVariable<String>> Strings;
  TDSHostVariable<Integer> StateMachineResult;
  TDSHostVariable<Integer> SafeSleepTime;
  TDSHostVariable<Integer> LanEvent;
  bool Declared = false;
  bool LanEventDeclared = false;

  // The sleep time starts at 1, the other numbers at 0.
  explicit TXScriptRegisters(TDSSandbox& ASandbox)
    : StateMachineResult(ASandbox, 0), SafeSleepTime(ASandbox, 1), LanEvent(ASandbox, 0)
  {
    for (Integer I = 0; I < XRegisterCount; ++I) {
      Ints.emplace_back(ASandbox, 0);
      Bools.emplace_back(ASandbox, false);
      Floats.emplace_back(ASandbox, Single(0));
      Strings.emplace_back(ASandbox, String());
    }
  }
  ~TXScriptRegisters()
  {
    // The destructor body runs before the members are destroyed, so the string variables can still
    // be set here.
    for (auto& S : Strings)
      S.Set(String());
  }
};

namespace {

// A plain function as deleter lets the host own this type while its header only forward-declares
// it.
void RgFree(TXScriptRegisters* ARegisters) { delete ARegisters; }

// The accessors below work on the process's host, while the declare functions work on the host
// passed to them. The first use may create that host.
TXScriptRegisters& RgProcess() { return GetDMScript()->Registers(); }

// Guards the indexed accessors: outside the range getters give 0, false or an empty string,
// setters do nothing, and the host is not touched.
bool RgInRange(Integer AIndex) { return AIndex >= 0 && AIndex < XRegisterCount; }

// Declares one row of eight: Name0 .. Name7.
template <typename T>
void RgDeclareRow(TXDMScript& AHost, const char* AName, TDSTypeBase* AType, const std::vector<TDSHostVariable<T>>& ARow)
{
  // With AName "IntRegister" and I = 3 the script variable is IntRegister3, bound to the address
  // of the row's fourth cell.
  for (Integer I = 0; I < XRegisterCount; ++I)
    AHost.CreateHostVariable(Format("%s%d", AName, I), AType, Integer(ARow[size_t(I)].Address()));
}

} // namespace

std::unique_ptr<TXScriptRegisters, void (*)(TXScriptRegisters*)> XMakeScriptRegisters(TXDMScript& AHost)
{
  // Makes the storage only; scripts see no names until the declare functions run.
  return {new TXScriptRegisters(AHost.Sandbox()), &RgFree};
}

void XDeclareScriptRegisters(TXDMScript& AHost)
{
  TXScriptRegisters& R = AHost.Registers();
  if (R.Declared)
    return;
  // Set once per storage, so a repeated call does not create the same names again.
  R.Declared = true;
  RgDeclareRow(AHost, "IntRegister", DSIntegerType(), R.Ints);
  RgDeclareRow(AHost, "BoolRegister", DSBooleanType(), R.Bools);
  RgDeclareRow(AHost, "FloatRegister", DSFloatType(), R.Floats);
  RgDeclareRow(AHost, "StringRegister", DSStringType(), R.Strings);
  AHost.CreateHostVariable("IntStateMachineResult", DSIntegerType(), Integer(R.StateMachineResult.Address()));
  AHost.CreateHostVariable("IntSafeSleepTime", DSIntegerType(), Integer(R.SafeSleepTime.Address()));
}

Integer XIntRegister(Integer AIndex) { return RgInRange(AIndex) ? RgProcess().Ints[size_t(AIndex)].Get() : 0; }
bool XBoolRegister(Integer AIndex) { return RgInRange(AIndex) && RgProcess().Bools[size_t(AIndex)].Get(); }
Single XFloatRegister(Integer AIndex) { return RgInRange(AIndex) ? RgProcess().Floats[size_t(AIndex)].Get() : 0; }
String XStringRegister(Integer AIndex) { return RgInRange(AIndex) ? RgProcess().Strings[size_t(AIndex)].Get() : String(); }

void XSetIntRegister(Integer AIndex, Integer AValue)
{
  if (RgInRange(AIndex))
    RgProcess().Ints[size_t(AIndex)].Set(AValue);
}

void XSetBoolRegister(Integer AIndex, bool AValue)
{
  if (RgInRange(AIndex))
    RgProcess().Bools[size_t(AIndex)].Set(AValue);
}

void XSetFloatRegister(Integer AIndex, Single AValue)
{
  if (RgInRange(AIndex))
    RgProcess().Floats[size_t(AIndex)].Set(AValue);
}

void XSetStringRegister(Integer AIndex, const String& AValue)
{
  if (RgInRange(AIndex))
    RgProcess().Strings[size_t(AIndex)].Set(AValue);
}

// Reads the cell scripts know as IntStateMachineResult, so a value a script assigned shows here.
Integer XIntStateMachineResult() { return RgProcess().StateMachineResult.Get(); }
void XSetIntStateMachineResult(Integer AValue) { RgProcess().StateMachineResult.Set(AValue); }
Integer XIntSafeSleepTime() { return RgProcess().SafeSleepTime.Get(); }
void XSetIntSafeSleepTime(Integer AValue) { RgProcess().SafeSleepTime.Set(AValue); }

void XDeclareLanEvent(TXDMScript& AHost)
{
  // Has its own flag, so this variable and the register rows can be declared in either order.
  TXScriptRegisters& R = AHost.Registers();
  if (R.LanEventDeclared)
    return;
  R.LanEventDeclared = true;
  AHost.CreateHostVariable("gLanEvent", DSIntegerType(), Integer(R.LanEvent.Address()));
}

Integer XLanEvent() { return RgProcess().LanEvent.Get(); }
void XSetLanEvent(Integer AValue) { RgProcess().LanEvent.Set(AValue); }

bool XAskBeforeCommand(const std::function<void()>& ARun)
{
  // Preset to 1 so that a run that leaves the result alone counts as consent. A handler that sets
  // 0 refuses; any other value agrees. The previous result is not restored, and a nested call
  // overwrites the same cell.
  XSetIntStateMachineResult(1);
  ARun();
  return XIntStateMachineResult() != 0;
}

TXPointStateRegisters::TXPointStateRegisters(Integer AItem, Integer AOwner, Integer ASourceValue)
{
  // The old values must be saved before the integers are overwritten below. Floats 0 to 2 are
  // saved too, though they are not preset, because the state may change them.
  for (Integer I = 0; I < 3; ++I) {
    FInts[I] = XIntRegister(I);
    FFloats[I] = XFloatRegister(I);
  }
  XSetIntRegister(0, AItem);
  XSetIntRegister(1, AOwner);
  XSetIntRegister(2, ASourceValue);
}

TXPointStateRegisters::~TXPointStateRegisters()
{
  // Runs on every scope exit, exceptions included. What the state wrote to integer and float
  // registers 0 to 2 is lost; its changes to other registers stay.
  for (Integer I = 0; I < 3; ++I) {
    XSetIntRegister(I, FInts[I]);
    XSetFloatRegister(I, FFloats[I]);
  }
}

WideString& XTextSlot(Integer ASlot)
{
  static std::array<WideString, XTextSlotCount> Slots;
  // An index out of range lands on the nearest slot: -1 gives slot 0, XTextSlotCount gives the
  // last. Callers get a reference to the shared text itself, so writing through it changes what
  // later callers read.
  return Slots[size_t(std::clamp<Integer>(ASlot, 0, XTextSlotCount - 1))];
}
