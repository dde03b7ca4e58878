// translation.h - guest IA-32 code translated into x86-64 code for the translated processor.
//
// Translated code keeps the guest registers EAX..EDI (ESP excepted) in the low halves of the same
// host registers, their upper halves zero; guest ESP lives in r14d, the base of the guest space in
// r15 and the run's context (TDSTranslatedContext) in r12. A guest address A is reached as
// [r15 + A]; r11 and r10 are scratch. The host stack holds one return address per guest call:
// CALL writes the guest return address on the guest stack and calls the callee's translation,
// RET pops the guest address into r11d and returns, and the caller checks r11d against the address
// it expects. Flags live as the guest leaves them, except across CALL and RET.
//
// A direct call of a host routine's stub calls the stub's host thunk, which the processor makes
// once per stub: it holds the stub's binding and calls its adapter (thTrap, with r10d the stub's
// index, does the same for any stub, looking the binding up on each call).
//
// A unit is the code reachable from one entry without following calls; it is position independent
// but for the rel32 fields listed in Thunks, Calls and Hosts, which the processor fills in when it
// places the unit. Internal to the sandbox; no state.
#pragma once

#include <cstddef>
#include <vector>

#include "rtl/types.h"

// What translated code and the thunks find through r12.
struct TDSTranslatedContext
{
  uint64_t HostRsp = 0;                        // the host stack at the innermost entry into guest code
  uint64_t StackRsp = 0;                       // where the next nested run starts on the translation stack
  void* Cpu = nullptr;                         // not owned
  uint64_t Base = 0;                           // host address of guest address 0
  void* OnTrap = nullptr;                      // the processor's routines the thunks call
  void* OnResolve = nullptr;
  void* OnLookup = nullptr;
  void* OnFault = nullptr;
  // 0 while the x87 is as the run found it (stack empty, a control word that computes as 037Fh
  // does); else what guest code did to it since: each x87 instruction adds what it pushes less
  // what it pops, and one the count cannot follow (the control word loaded, TOP moved, a register
  // freed) sets bit 62, so that only FNINIT or a look at the processor brings it back to 0. Host
  // calls and the end of a run look at the x87 only when it is not 0.
  uint64_t X87State = 0;
  void* OnHost = nullptr;                      // what the host thunks of the stubs call
  void* OnHostFailed = nullptr;
  // 0 while the x87 control and status words are those the run started with (037Fh and 0), so
  // that a host call need not read them; each x87 instruction of guest code sets it to 1.
  uint64_t X87Touched = 0;
};
constexpr int32_t DSTrnX87StateOffset = int32_t(offsetof(TDSTranslatedContext, X87State));
constexpr int32_t DSTrnX87TouchedOffset = int32_t(offsetof(TDSTranslatedContext, X87Touched));

// The routines translated code jumps or calls into. Lookup: r11d the guest address, answers its
// translation in r10. Miss: jumped to with r11d, continues at its translation. Trap: r10d the
// stub's index. Fault: jumped to with r10d the guest address and r11d the fault kind, the vector
// in bits 8..15. Resolve: the target of a direct call whose callee is not placed yet.
enum TDSThunk : Byte { thResolve = 0, thLookup, thMiss, thTrap, thFault, thCount };

// Where guest code may run: the host bytes at AAddress and how many may run as code from there.
// Zero bytes: AFault says why (fkFetchUnmapped or fkFetchProtected).
class IDSGuestCode
{
public:
  virtual ~IDSGuestCode() = default;
  virtual const Byte* CodeAt(uint32_t AAddress, uint32_t& AAvailable, Byte& AFault) const = 0;
};

struct TDSTranslation
{
  struct TThunkField { uint32_t At; Byte Thunk; };         // a rel32 field to a thunk
  struct TCallField { uint32_t At; uint32_t Target; };     // a direct call's rel32 field and its guest target
  struct THostField { uint32_t At; uint32_t Stub; };       // a rel32 field to the host thunk of a stub (its index)
  // Where the code of a guest instruction starts. Flags: lfReadFirst when its memory operand is
  // read before it is written (a fault there is a read fault).
  struct TLine { uint32_t Host; uint32_t Guest; Byte Flags; };
  struct TEntry { uint32_t Guest; uint32_t Host; };        // a place other code may jump or return to
  enum : Byte { lfReadFirst = 1 };

  uint32_t Entry = 0;
  uint32_t GuestLow = 0, GuestHigh = 0;        // the guest bytes translated: [GuestLow, GuestHigh)
  std::vector<Byte> Code;
  std::vector<TThunkField> Thunks;
  std::vector<TCallField> Calls;
  std::vector<THostField> Hosts;
  std::vector<TLine> Lines;                    // by host offset
  std::vector<TEntry> Entries;                 // the entry first
};

// Translates the unit at AEntry; false with AError naming the guest address and bytes of the
// first instruction it does not take.
bool DSTranslate(const IDSGuestCode& ACode, uint32_t AEntry, TDSTranslation& AOut, String& AError);
