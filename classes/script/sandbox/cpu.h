// cpu.h - the processors a sandbox runs guest code on (the code translated to x86-64, the emulated
// processor and the processor itself in compatibility mode), the faults they report in one shape,
// and the run budget they obey.
// Internal to the sandbox. A CPU belongs to one sandbox and runs on one thread at a time.
#pragma once

#include <csignal>
#include <memory>

#include "script/sandbox/sandbox.h"

// Why a run stopped before it returned; one table words each kind for both processors.
enum TDSFaultKind : Byte {
  fkNone = 0, fkDivide, fkBreakpoint, fkInterrupt, fkInvalidInstruction, fkReadUnmapped, fkWriteUnmapped,
  fkFetchUnmapped, fkWriteProtected, fkReadProtected, fkFetchProtected, fkMemory, fkBudget,
};

struct TDSFault
{
  Byte Kind = fkNone;
  uint32_t Address = 0;                        // the address touched, for memory faults
  uint32_t Eip = 0;                            // where the guest stood
  int Interrupt = 0;                           // fkInterrupt: the vector
};

// The message of a fault: a stack overflow when the address lies in the guard below the stack.
String DSFaultMessage(const TDSFault& AFault, uint32_t ABudget);

struct TDSGuestRegisters
{
  uint32_t Eip = 0, Esp = 0, Ebp = 0;
};

class TDSCpu
{
public:
  explicit TDSCpu(TDSSandbox& ASandbox) : FSandbox(ASandbox) {}
  virtual ~TDSCpu() = default;
  TDSCpu(const TDSCpu&) = delete;
  TDSCpu& operator=(const TDSCpu&) = delete;

  virtual TDSCpuKind Kind() const = 0;
  // The host view of the guest space [StubBase, StackTop): read and writable by the host whatever
  // the guest may do with it.
  Byte* Memory() const { return FMemory; }
  // Where guest code itself sees the guest space [StubBase, StackTop), for the regions it may
  // write (the static slots, the heap, the stack); Memory() when it sees that view.
  Byte* Data() const { return FData ? FData : FMemory; }
  // Writes the first bytes of a trap stub (the entry into the host), at most 7, and answers their count.
  virtual int WriteTrapEntry(Byte* AStub) const = 0;
  // Writes the stop stub at StopAddress: a run ends when the guest returns to it.
  virtual void WriteStop(Byte* ASlot) const = 0;
  // Runs from AEntry with ESP at AEsp until the guest returns to the stop stub and answers EAX.
  // Host calls go to the sandbox's Dispatch. A fault throws EDSScriptError, a host routine's error
  // comes out as thrown; either way AStopped holds the guest registers where the run stopped.
  virtual uint32_t Execute(TDSGuestAddress AEntry, TDSGuestAddress AEsp, TDSGuestRegisters& AStopped) = 0;
  // The lowest guest stack address the current host call's frame uses: nested runs start below it.
  virtual TDSGuestAddress TrapStackBottom() const = 0;
  virtual void CodeReleased(TDSGuestAddress, uint32_t) {}
  // From the budget's signal handler, on the running thread: stop guest code now if it is running.
  // Async-signal-safe.
  virtual void Interrupt(void* AUContext) noexcept = 0;

protected:
  // The host call of a stub: answers the guest's new EAX (AEax when the routine leaves it).
  uint32_t Dispatch(int AStub, TDSGuestAddress AArgs, uint32_t AEax) { return FSandbox.Dispatch(this, AStub, AArgs, AEax); }
  // A stub's binding, found once (nil: none runs there), and its host call.
  const TDSHostBinding* BindingOf(int AStub) const { return FSandbox.BindingOf(AStub); }
  uint32_t Call(const TDSHostBinding& ABinding, TDSGuestAddress AArgs, uint32_t AEax) { return FSandbox.Call(this, ABinding, AArgs, AEax); }
  TDSSandbox& FSandbox;
  Byte* FMemory = nullptr;
  Byte* FData = nullptr;
};

// The trap entry of the emulated and translated processors: a two-byte NOP (66h 90h) at the start
// of a stub calls its host routine. Answers its length.
int DSWriteTrapNop(Byte* AStub);

// AMemory: the host view of the guest space to map (another processor's, which keeps it), or nil
// for memory of its own.
std::unique_ptr<TDSCpu> DSCreateEmulatedCpu(TDSSandbox& ASandbox, Byte* AMemory = nullptr);
// Nil with AReason when this process cannot run guest code natively now.
std::unique_ptr<TDSCpu> DSCreateNativeCpu(TDSSandbox& ASandbox, String& AReason);
// Nil with AReason when this machine cannot run translated guest code.
std::unique_ptr<TDSCpu> DSCreateTranslatedCpu(TDSSandbox& ASandbox, String& AReason);

// The budget of one outermost run on this thread, armed for its lifetime. A per-thread timer
// signal sets Expired past the deadline and asks the CPU to stop; it repeats until the run ends,
// so a stop that came at a moment the guest could not be stopped is tried again.
class TDSRunBudget
{
public:
  TDSRunBudget(TDSCpu& ACpu, uint32_t AMilliseconds);  // 0: nothing is armed
  ~TDSRunBudget();
  TDSRunBudget(const TDSRunBudget&) = delete;
  TDSRunBudget& operator=(const TDSRunBudget&) = delete;
  // Whether the innermost budgeted run of this thread is out of time.
  static bool Expired();                       // inline below

private:
  friend struct TDSBudgetSignal;
  TDSCpu* FCpu;
  int64_t FDeadline = 0;                       // CLOCK_MONOTONIC nanoseconds
  volatile sig_atomic_t FExpired = 0;
  TDSRunBudget* FOuter = nullptr;
  bool FArmed = false;
};

// The innermost budgeted run of this thread; host calls read it on their way back.
extern thread_local constinit TDSRunBudget* DSCurrentBudget;
inline bool TDSRunBudget::Expired()
{
  const TDSRunBudget* R = DSCurrentBudget;
  return R && R->FExpired;
}
