// registers.h - the script storage every state reads: the 34 host variables (eight registers of each
// of Integer, Boolean, Float and String, IntStateMachineResult and IntSafeSleepTime), the LAN
// event code gLanEvent and the 256 UTF-16 text slots.
//
// The variables live in the static region of the host's sandbox, so that scripts read and write
// them directly; host code fills registers right before it runs a state (a behaviour's handle, a
// flag) and reads answers back after the run. The storage exists from the first access; the Misc
// unit declares the names to scripts after its functions (XDeclareScriptRegisters). Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "rtl/types.h"

class TXDMScript;
struct TXScriptRegisters;

inline constexpr Integer XRegisterCount = 8;
inline constexpr Integer XTextSlotCount = 256;

// The storage of a host's variables in its sandbox (TXDMScript::Registers makes and keeps it); the
// strings are released with it.
std::unique_ptr<TXScriptRegisters, void (*)(TXScriptRegisters*)> XMakeScriptRegisters(TXDMScript& AHost);

// Declares the 34 variables, in their order, to AHost (made in its sandbox on first use); a second
// call for the same host declares nothing.
void XDeclareScriptRegisters(TXDMScript& AHost);

// The process host's registers; an index outside 0..7 reads 0, False, 0.0 or empty and writes nothing.
Integer XIntRegister(Integer AIndex);
void XSetIntRegister(Integer AIndex, Integer AValue);
bool XBoolRegister(Integer AIndex);
void XSetBoolRegister(Integer AIndex, bool AValue);
Single XFloatRegister(Integer AIndex);
void XSetFloatRegister(Integer AIndex, Single AValue);
String XStringRegister(Integer AIndex);
void XSetStringRegister(Integer AIndex, const String& AValue);
Integer XIntStateMachineResult();
void XSetIntStateMachineResult(Integer AValue);
// The pause of the Safe... log functions, in milliseconds (initially 1).
Integer XIntSafeSleepTime();
void XSetIntSafeSleepTime(Integer AValue);

inline void XSetIntRegister0(Integer AValue) { XSetIntRegister(0, AValue); }
inline void XSetBoolRegister0(bool AValue) { XSetBoolRegister(0, AValue); }
inline Integer XIntRegister0() { return XIntRegister(0); }
inline bool XBoolRegister0() { return XBoolRegister(0); }

// gLanEvent: the code of the last LAN happening the GUI root handed to its LAN state (0 at first).
// The Lan unit declares it to AHost after its functions; a second call declares nothing.
void XDeclareLanEvent(TXDMScript& AHost);
Integer XLanEvent();
void XSetLanEvent(Integer AValue);

// The before-command question of the GUI root's state: IntStateMachineResult := 1, ARun runs the
// state; the command goes ahead when the state left the variable other than 0.
bool XAskBeforeCommand(const std::function<void()>& ARun);

// What a particle effect's point state sees and answers: for its lifetime IntRegister0..2 hold
// the effect item, the owner game object and the item's source value, and FloatRegister0..2 the
// point (initially their values before); the destructor puts all six registers back.
class TXPointStateRegisters
{
public:
  TXPointStateRegisters(Integer AItem, Integer AOwner, Integer ASourceValue);
  ~TXPointStateRegisters();
  TXPointStateRegisters(const TXPointStateRegisters&) = delete;
  TXPointStateRegisters& operator=(const TXPointStateRegisters&) = delete;

  // FloatRegister0..2 as they stand now (after the state ran: the point it answered).
  Single X() const { return XFloatRegister(0); }
  Single Y() const { return XFloatRegister(1); }
  Single Z() const { return XFloatRegister(2); }

private:
  Integer FInts[3];
  Single FFloats[3];
};

// Text slot ASlot clamped into 0..255 (below 0 gives 0, above 255 gives 255); program-wide.
WideString& XTextSlot(Integer ASlot);
