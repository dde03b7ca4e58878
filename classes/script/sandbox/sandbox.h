// sandbox.h - the IA-32 sandbox that runs compiled script code: one 32-bit CPU (the code translated
// to x86-64, the processor itself in compatibility mode, or an emulated one) with one guest address
// space (trap stubs, host
// variables, constant pool, code, heap, stack), the trap stubs through which guest code calls host
// routines, the reference-counted script strings and the runs, nested runs, run budget and faults.
// Host code reaches guest bytes only through the bounds-checked accessors here. One thread at a
// time (the main thread).
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "rtl/exceptions.h"

class TDSCpu;

// A fault in script code (division by zero, a bad address, the stack guard) or a refused run.
class EDSScriptError : public Exception { public: using Exception::Exception; };

using TDSGuestAddress = uint32_t;

// What a host routine takes or gives in one stack slot, as its declaration says.
enum TDSHostKind : Byte {
  hkNone = 0, hkInteger, hkLongWord, hkSmallInt, hkWord, hkChar, hkByte, hkBoolean, hkFloat, hkString,
  hkPointer,
};

struct TDSHostParam
{
  Byte Kind = hkNone;
  bool ByRef = false;                          // a var parameter: the slot holds the variable's address
};

struct TDSHostSignature
{
  std::vector<TDSHostParam> Params;            // declaration order
  Byte Result = hkNone;                        // hkString: the receiver's address is the first slot
  Integer StackBytes() const;                  // what the routine removes with RET n
};

class TDSSandbox;

// Which processor runs guest code. ckAuto: TERVANE_SCRIPT_CPU ("translated", "native" or
// "emulated") when set, else translated where this machine runs x86-64 code (DSTranslatedCpuAvailable),
// else native where the processor can run it (DSNativeCpuAvailable), else emulated.
enum TDSCpuKind : Byte { ckAuto = 0, ckNative, ckEmulated, ckTranslated };
const char* DSCpuKindName(TDSCpuKind AKind);            // "auto", "native", "emulated", "translated"
bool DSCpuKindFromName(const String& AName, TDSCpuKind& AKind);
// Whether a translated sandbox can be made here; AReason says why not.
bool DSTranslatedCpuAvailable(String* AReason = nullptr);
// Whether a native sandbox can be made now; AReason says why not. Only one native sandbox lives
// in a process at a time (its regions sit at their guest addresses).
bool DSNativeCpuAvailable(String* AReason = nullptr);
// What ckAuto resolves to now; throws EDSScriptError when TERVANE_SCRIPT_CPU names no processor.
TDSCpuKind DSDefaultCpuKind();

// The view of the guest stack a host routine gets: slot 0 is the first stack parameter. The
// frame keeps the routine's EAX: the caller's until SetResult replaces it.
class TDSTrapFrame
{
public:
  TDSTrapFrame(TDSSandbox& ASandbox, TDSGuestAddress AArgs, uint32_t AEax = 0)
    : FSandbox(ASandbox), FArgs(AArgs), FResult(AEax)
  {
  }
  TDSSandbox& Sandbox() const { return FSandbox; }
  TDSGuestAddress Args() const { return FArgs; }
  uint32_t Slot(int AIndex) const;             // inline below
  void SetResult(uint32_t AEAX) { FResult = AEAX; }
  uint32_t Result() const { return FResult; }
  void SetFloatResult(float AValue);           // inline below

private:
  TDSSandbox& FSandbox;
  TDSGuestAddress FArgs;
  uint32_t FResult;
};

using TDSTrapHandler = std::function<void(TDSTrapFrame&)>;

// What a stub runs, bound when the routine is registered: the adapter reads the arguments from
// AArgs (the host view of the routine's stack slots, checked as one block before the call), calls
// what the binding holds and answers the new EAX (AEax when the routine leaves EAX alone). It may
// throw; the processor that trapped ends the run with the error.
struct TDSHostBinding;
using TDSHostAdapter = uint32_t (*)(TDSSandbox& ASandbox, const TDSHostBinding& ABinding, const Byte* AArgs, uint32_t AEax);
using TDSAnyRoutine = void (*)();              // a routine pointer kept untyped; the adapter knows its type
// Slot AIndex of an adapter's arguments.
inline uint32_t DSArgSlot(const Byte* AArgs, int AIndex)
{
  uint32_t Value;
  std::memcpy(&Value, AArgs + 4 * AIndex, 4);
  return Value;
}
struct TDSHostBinding
{
  TDSHostAdapter Adapter = nullptr;
  TDSAnyRoutine Routine = nullptr;             // the typed routine the adapter calls
  const void* Data = nullptr;                  // or what else it needs (a handler); not owned
  uint32_t ArgBytes = 0;                       // the slots the adapter reads
};

class TDSSandbox
{
public:
  // The guest address space; every region is page-aligned.
  static constexpr TDSGuestAddress StubBase = 0x00010000, StubSize = 0x00040000;
  static constexpr TDSGuestAddress StaticBase = 0x00050000, StaticSize = 0x00010000;
  static constexpr TDSGuestAddress PoolBase = 0x00060000, PoolSize = 0x00100000;
  static constexpr TDSGuestAddress CodeBase = 0x00200000, CodeSize = 0x01000000;
  static constexpr TDSGuestAddress HeapBase = 0x01200000, HeapSize = 0x02000000;
  // The guard below the stack is larger than any frame the linker accepts (MaxFrame), so that a
  // frame reserved with one subtraction can never step over it into the heap.
  static constexpr TDSGuestAddress GuardBase = 0x03200000, GuardSize = 0x00100000;
  static constexpr TDSGuestAddress StackBase = 0x03300000, StackSize = 0x00100000;
  static constexpr uint32_t MaxFrame = 0x00080000;
  static constexpr TDSGuestAddress StackTop = StackBase + StackSize;
  static constexpr TDSGuestAddress StubStride = 16;
  static constexpr int MaxNesting = 64;

  // Runtime routines at fixed stub slots, the same in every sandbox.
  enum TRuntime : int {
    rtStop = 0, rtStringDestroy, rtStringAppend, rtStringAssign, rtStringEqual, rtStringNotEqual,
    rtStringLess, rtStringLessEqual, rtStringGreater, rtStringGreaterEqual, rtZeroFill, rtStringAddRef,
    rtCount,
  };
  static constexpr int FirstHostStub = 64;     // stubs below are reserved for the runtime
  static constexpr TDSGuestAddress RuntimeAddress(int ARuntime) { return StubBase + TDSGuestAddress(ARuntime) * StubStride; }
  static constexpr TDSGuestAddress StopAddress = StubBase;

  static constexpr uint32_t DefaultRunBudget = 10000;   // milliseconds

  // Throws EDSScriptError when the processor asked for (or forced by TERVANE_SCRIPT_CPU) cannot run.
  explicit TDSSandbox(TDSCpuKind AKind = ckAuto);
  ~TDSSandbox();
  TDSSandbox(const TDSSandbox&) = delete;
  TDSSandbox& operator=(const TDSSandbox&) = delete;

  // ---- guest memory; every accessor throws EDSScriptError outside the mapped regions
  bool IsMapped(TDSGuestAddress AAddress, uint32_t ALength) const;
  // Why inline: host routines reach their arguments and strings through here on every call; the
  // stack, the heap and the constant pool are answered at once, the rest by the full check.
  [[gnu::always_inline]] Byte* HostPointer(TDSGuestAddress AAddress, uint32_t ALength)
  {
    if ((AAddress - StackBase < StackSize && ALength <= StackSize - (AAddress - StackBase)) ||
        (AAddress - HeapBase < HeapSize && ALength <= HeapSize - (AAddress - HeapBase)))
      return FData + (AAddress - StubBase);
    if (AAddress - PoolBase < PoolSize && ALength <= PoolSize - (AAddress - PoolBase))
      return FMemory + (AAddress - StubBase);
    return CheckedHostPointer(AAddress, ALength);
  }
  [[gnu::always_inline]] const Byte* HostPointer(TDSGuestAddress AAddress, uint32_t ALength) const
  {
    return const_cast<TDSSandbox*>(this)->HostPointer(AAddress, ALength);
  }
  // The guest address of a host pointer into the guest space (one HostPointer gave).
  TDSGuestAddress GuestAddressOf(const Byte* AHost) const
  {
    const uintptr_t At = reinterpret_cast<uintptr_t>(AHost), Data = reinterpret_cast<uintptr_t>(FData);
    const uintptr_t View = At - Data < StackTop - StubBase ? Data : reinterpret_cast<uintptr_t>(FMemory);
    return TDSGuestAddress(At - View) + StubBase;
  }
  void ReadBytes(TDSGuestAddress AAddress, void* AInto, uint32_t ALength) const;
  void WriteBytes(TDSGuestAddress AAddress, const void* AFrom, uint32_t ALength);
  template <typename T> T Read(TDSGuestAddress AAddress) const
  {
    T Value;
    std::memcpy(&Value, HostPointer(AAddress, sizeof(T)), sizeof(T));
    return Value;
  }
  template <typename T> void Write(TDSGuestAddress AAddress, const T& AValue)
  {
    std::memcpy(HostPointer(AAddress, sizeof(T)), &AValue, sizeof(T));
  }
  void ZeroFill(TDSGuestAddress AAddress, uint32_t ALength);

  // ---- static slots for host variables: never freed
  TDSGuestAddress AllocateStatic(uint32_t ASize, uint32_t AAlign = 4);

  // ---- heap for script strings and global variables
  TDSGuestAddress HeapAllocate(uint32_t ASize);          // zero-filled
  void HeapFree(TDSGuestAddress AAddress);
  uint32_t HeapLiveBlocks() const { return FHeapLive; }

  // ---- code and constant pool blocks, exact length; freed only when no run of the code is active
  TDSGuestAddress AllocateCode(uint32_t ASize);
  void FreeCode(TDSGuestAddress AAddress);
  TDSGuestAddress AllocatePool(uint32_t ASize);
  void FreePool(TDSGuestAddress AAddress);
  bool CodeRunning(TDSGuestAddress AAddress) const;

  // ---- script strings: the reference is the address of the text; 0 is the empty string
  TDSGuestAddress NewString(const String& AText);        // reference count 1
  TDSGuestAddress NewLiteral(TDSGuestAddress APoolAddress, const String& AText);  // writes a literal at a pool address, answers its reference
  static uint32_t LiteralBytes(const String& AText) { return uint32_t(AText.size()) + 9; }
  String StringAt(TDSGuestAddress AReference) const;
  Integer StringLength(TDSGuestAddress AReference) const;
  void AddRefString(TDSGuestAddress AReference);
  void ReleaseString(TDSGuestAddress AReference);
  void AssignString(TDSGuestAddress AVariable, TDSGuestAddress ASource);   // the variable holds a reference
  void SetString(TDSGuestAddress AVariable, const String& AText);
  void AppendString(TDSGuestAddress AVariable, TDSGuestAddress ASource);
  void DestroyString(TDSGuestAddress AVariable);
  Integer CompareStrings(TDSGuestAddress A, TDSGuestAddress B) const;     // bytes as unsigned
  Integer LiveStrings() const { return FLiveStrings; }

  // ---- host routines
  // The stub's guest address; the handler reads its arguments through the frame.
  TDSGuestAddress RegisterTrap(const String& ADeclaration, const TDSHostSignature& ASignature, TDSTrapHandler AHandler);
  // The same with an adapter of its own (host_routine.h makes them); ABinding.ArgBytes is set
  // from the signature.
  TDSGuestAddress RegisterHost(const String& ADeclaration, const TDSHostSignature& ASignature, TDSHostBinding ABinding);
  int RoutineCount() const { return int(FRoutines.size()); }
  const String& RoutineDeclaration(int AIndex) const { return FRoutines[size_t(AIndex)].Declaration; }
  const TDSHostSignature& RoutineSignature(int AIndex) const { return FRoutines[size_t(AIndex)].Signature; }
  TDSGuestAddress RoutineAddress(int AIndex) const { return StubBase + TDSGuestAddress(FirstHostStub + AIndex) * StubStride; }
  TDSGuestAddress FindRoutine(const String& ADeclaration) const;    // 0 when none has that text

  // ---- runs
  TDSCpuKind CpuKind() const;                            // never ckAuto
  // Runs from the entry until it returns and answers EAX. Guest faults and errors of host routines
  // come out as exceptions, with the CPU state of any enclosing run restored first. An outermost
  // run that takes longer than the run budget stops with EDSScriptError "Script run exceeded N ms";
  // inside a host routine it stops when the routine returns to guest code.
  uint32_t Run(TDSGuestAddress AEntry, const std::vector<uint32_t>& AArgs = {});
  int Depth() const { return FDepth; }
  uint32_t RunBudget() const { return FRunBudget; }      // milliseconds; 0: no budget
  void SetRunBudget(uint32_t AMilliseconds) { FRunBudget = AMilliseconds; }
  // EBP and ESP of the guest when the last failed run stopped, for walking the aborted frames.
  uint32_t FailureEbp() const { return FFailureEbp; }
  uint32_t FailureEsp() const { return FFailureEsp; }
  // The scratch cell a Float-returning stub loads onto the FPU stack.
  static constexpr TDSGuestAddress FloatCell = StaticBase;
  void SetFloatCell(float AValue) { std::memcpy(FData + (FloatCell - StubBase), &AValue, sizeof(AValue)); }
  // Called when a run ends in an exception, before the CPU state of the enclosing run comes back,
  // with EIP, ESP and EBP as they stood; what it throws is ignored.
  using TAbortObserver = std::function<void(TDSSandbox&, uint32_t AEip, uint32_t AEsp, uint32_t AEbp)>;
  void SetAbortObserver(TAbortObserver AObserver) { FAbortObserver = std::move(AObserver); }

private:
  struct TRoutine { String Declaration; TDSHostSignature Signature; };
  struct TRangeAllocator
  {
    struct TBlock
    {
      uint32_t Size = 0;
      int Runs = 0;                            // code blocks: the runs active in it
    };
    TDSGuestAddress Base = 0;
    std::map<TDSGuestAddress, uint32_t> Free;            // start -> length
    std::map<TDSGuestAddress, TBlock> Used;
    TDSGuestAddress Allocate(uint32_t ASize);
    uint32_t Release(TDSGuestAddress AAddress);          // the length freed; 0 when unknown
  };
  // The code block of a run's entry, remembered for the next run of the same entry.
  struct TRunEntry
  {
    TDSGuestAddress Entry = 0;
    TRangeAllocator::TBlock* Block = nullptr;            // not owned; a node of FCode.Used
  };
  static constexpr int RunEntryCacheSize = 64;

  Byte* CheckedHostPointer(TDSGuestAddress AAddress, uint32_t ALength);
  void WriteStub(int AIndex, const TDSHostSignature& ASignature);
  void InstallRuntime();
  void Bind(int AStub, const TDSHostSignature& ASignature, TDSHostBinding ABinding);
  TDSGuestAddress AllocateHeapBlock(uint32_t ASize);     // not cleared
  uint32_t HeapBlockCapacity(TDSGuestAddress AAddress) const;   // 0 when no heap block starts there
  uint32_t StringRefCount(TDSGuestAddress AReference) const;
  // The text of a string reference with its length; throws for a bad reference (never for 0, which
  // callers answer themselves).
  const Byte* StringText(TDSGuestAddress AReference, Integer& ALength) const;
  TDSGuestAddress JoinStrings(const Byte* A, Integer ALengthA, const Byte* B, Integer ALengthB);
  TRangeAllocator::TBlock* CodeBlockOf(TDSGuestAddress AEntry);
  void ReleaseCodeNow(TDSGuestAddress AAddress);
  [[noreturn]] void UnknownRoutine(int AStub) const;
  friend class TDSCpu;
  friend class TDSTrapFrame;
  // The binding of a stub, nil when none runs there. It never moves (FBindings is reserved whole)
  // and never changes once made, so translated code may keep its address.
  const TDSHostBinding* BindingOf(int AStub) const
  {
    return size_t(AStub) < FBindings.size() && FBindings[size_t(AStub)].Adapter ? &FBindings[size_t(AStub)] : nullptr;
  }
  // Calls the host routine of a stub for ACpu, the processor that trapped; AArgs is the guest
  // address of its first stack parameter, AEax the guest's EAX. Answers the new EAX.
  uint32_t Dispatch(TDSCpu* ACpu, int AStub, TDSGuestAddress AArgs, uint32_t AEax)
  {
    const TDSHostBinding* Binding = BindingOf(AStub);
    if (!Binding)
      UnknownRoutine(AStub);
    return Call(ACpu, *Binding, AArgs, AEax);
  }
  // The same for a binding the caller found (BindingOf) beforehand.
  uint32_t Call(TDSCpu* ACpu, const TDSHostBinding& ABinding, TDSGuestAddress AArgs, uint32_t AEax)
  {
    const Byte* Args = ABinding.ArgBytes ? HostPointer(AArgs, ABinding.ArgBytes) : nullptr;
    struct TTrapScope
    {
      TDSSandbox& S;
      TDSCpu* Outer;
      ~TTrapScope() { S.FTrapCpu = Outer; }
    } Scope{*this, FTrapCpu};
    FTrapCpu = ACpu;
    const uint32_t Eax = ABinding.Adapter(*this, ABinding, Args, AEax);
    FFailureEbp = FFailureEsp = 0;             // a failure the host routine caught is over
    return Eax;
  }

  std::unique_ptr<TDSCpu> FCpu;
  TDSCpu* FTrapCpu = nullptr;                  // the one whose host call runs innermost; not owned
  Byte* FMemory = nullptr;                     // host view of [StubBase, StackTop), owned by the CPU
  // The view guest code reads and writes the static slots, the heap and the stack through, the
  // CPU's (TDSCpu::Data). The host reaches those regions through it too: a load through another
  // view of a page the guest has just stored to waits for the store to leave the processor.
  Byte* FData = nullptr;
  int FDepth = 0;
  uint32_t FRunBudget = DefaultRunBudget;
  uint32_t FFailureEbp = 0;
  uint32_t FFailureEsp = 0;
  TDSGuestAddress FStaticNext = StaticBase + 16;
  std::vector<TRoutine> FRoutines;             // the host routines, from FirstHostStub on
  std::vector<TDSHostBinding> FBindings;       // by stub: the runtime's, then the host routines'; reserved for every stub
  std::deque<TDSTrapHandler> FHandlers;        // what RegisterTrap's bindings call
  // The heap's books, one byte per 16 bytes of the heap: 1 + the size class where a live block
  // starts, else 0. Kept on the host side, where guest code cannot reach it.
  std::unique_ptr<Byte, void (*)(void*)> FHeapClass{nullptr, nullptr};
  uint32_t FHeapLive = 0;
  std::vector<std::vector<TDSGuestAddress>> FHeapFree;    // per size class
  TDSGuestAddress FHeapNext = HeapBase;
  TRangeAllocator FCode;
  TRangeAllocator FPool;
  std::vector<TDSGuestAddress> FCodeFreeLater;
  TRunEntry FRunEntries[RunEntryCacheSize];
  Integer FLiveStrings = 0;
  TAbortObserver FAbortObserver;
};

inline void TDSTrapFrame::SetFloatResult(float AValue) { FSandbox.SetFloatCell(AValue); }
inline uint32_t TDSTrapFrame::Slot(int AIndex) const { return FSandbox.Read<uint32_t>(FArgs + TDSGuestAddress(AIndex) * 4); }

// The sandbox of the running program: scripts and host routines registered with the compiler share it.
TDSSandbox& DSSandbox();
