// emulated_cpu.cpp - the IA-32 processor emulated by unicorn: the fallback and the reference.
// A stub starts with a two-byte NOP (DSWriteTrapNop), where a code hook over the stubs and the
// code calls the host; the hook also keeps the address of each instruction, which a fault needs. Host calls run inside that hook, and a nested run starts the emulator again
// from there; errors never cross the library's frames: the hook keeps them and stops the emulator.
// The library takes only so many starts inside one another: deeper runs stop the emulator for each
// host call and start it again after.
#include <sys/mman.h>

#include <unicorn/unicorn.h>

#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "rtl/format.h"
#include "script/sandbox/cpu.h"

namespace {

constexpr int EmuHookLevels = 16;              // runs nested this deep call the host from the hook
constexpr int EmuTrapBytes = 2;

struct TEmuRegion { TDSGuestAddress Base; uint32_t Size; uint32_t Perms; };
const TEmuRegion EmuRegions[] = {
  {TDSSandbox::StubBase, TDSSandbox::StubSize, UC_PROT_READ | UC_PROT_EXEC},
  {TDSSandbox::StaticBase, TDSSandbox::StaticSize, UC_PROT_READ | UC_PROT_WRITE},
  {TDSSandbox::PoolBase, TDSSandbox::PoolSize, UC_PROT_READ},
  {TDSSandbox::CodeBase, TDSSandbox::CodeSize, UC_PROT_READ | UC_PROT_EXEC},
  {TDSSandbox::HeapBase, TDSSandbox::HeapSize, UC_PROT_READ | UC_PROT_WRITE},
  {TDSSandbox::StackBase, TDSSandbox::StackSize, UC_PROT_READ | UC_PROT_WRITE},
};

void EmuCheck(uc_err AErr, const char* AWhat)
{
  if (AErr != UC_ERR_OK)
    throw EDSScriptError(String("Script sandbox: ") + AWhat + ": " + uc_strerror(AErr));
}

Byte EmuAccessFault(int AType)
{
  switch (AType) {
    case UC_MEM_READ_UNMAPPED: return fkReadUnmapped;
    case UC_MEM_WRITE_UNMAPPED: return fkWriteUnmapped;
    case UC_MEM_FETCH_UNMAPPED: return fkFetchUnmapped;
    case UC_MEM_WRITE_PROT: return fkWriteProtected;
    case UC_MEM_READ_PROT: return fkReadProtected;
    case UC_MEM_FETCH_PROT: return fkFetchProtected;
    default: return fkMemory;
  }
}

class TEmulatedCpu : public TDSCpu
{
public:
  TEmulatedCpu(TDSSandbox& ASandbox, Byte* AMemory);
  ~TEmulatedCpu() override;

  TDSCpuKind Kind() const override { return ckEmulated; }
  int WriteTrapEntry(Byte* AStub) const override { return DSWriteTrapNop(AStub); }
  void WriteStop(Byte*) const override {}      // the emulator stops when EIP reaches StopAddress
  uint32_t Execute(TDSGuestAddress AEntry, TDSGuestAddress AEsp, TDSGuestRegisters& AStopped) override;
  TDSGuestAddress TrapStackBottom() const override { return Reg(UC_X86_REG_ESP); }
  // The host call of a stub from the emulator, with EAX in and out.
  void HostCall(int AStub)
  {
    const uint32_t Eax = Reg(UC_X86_REG_EAX);
    const uint32_t Result = Dispatch(AStub, Reg(UC_X86_REG_ESP) + 4, Eax);
    if (Result != Eax)
      uc_reg_write(FUc, UC_X86_REG_EAX, &Result);
  }
  void CodeReleased(TDSGuestAddress AAddress, uint32_t ASize) override
  {
    uc_ctl_remove_cache(FUc, uint64_t(AAddress), uint64_t(AAddress) + ASize);
  }
  void Interrupt(void*) noexcept override
  {
    if (FExecuting)
      uc_emu_stop(FUc);
  }
  // The state a run starts from: the registers cleared, the x87 stack empty with its control word
  // as generated code expects it.
  void ResetRegisters(TDSGuestAddress AEsp);

  static void OnCode(uc_engine* AUc, uint64_t AAddress, uint32_t ASize, void* AUser);
  static void OnInterrupt(uc_engine* AUc, uint32_t AIntNo, void* AUser);
  static bool OnInvalid(uc_engine* AUc, uc_mem_type AType, uint64_t AAddress, int, int64_t, void* AUser);

private:
  uint32_t Reg(int ARegister) const
  {
    uint32_t Value = 0;
    uc_reg_read(FUc, ARegister, &Value);
    return Value;
  }
  [[noreturn]] void Fail(const TDSFault& AFault) const
  {
    throw EDSScriptError(DSFaultMessage(AFault, FSandbox.RunBudget()));
  }

  uc_engine* FUc = nullptr;
  size_t FMemorySize = 0;
  bool FOwnsMemory = false;
  size_t FHookCode = 0;
  size_t FHookIntr = 0;
  size_t FHookInvalid = 0;
  std::vector<uc_context*> FContexts;          // one per nesting level
  int FLevel = 0;
  volatile sig_atomic_t FExecuting = 0;
  int FPendingTrap = -1;
  uint32_t FAt = 0;                            // the instruction the code hook saw last
  TDSFault FFault;
  std::exception_ptr FHostError;               // what a host routine threw, kept across the library
  TDSGuestRegisters FHostErrorAt;
};

TEmulatedCpu::TEmulatedCpu(TDSSandbox& ASandbox, Byte* AMemory) : TDSCpu(ASandbox)
{
  FMemorySize = TDSSandbox::StackTop - TDSSandbox::StubBase;
  if (AMemory) {
    FMemory = AMemory;
  } else {
    void* Memory = mmap(nullptr, FMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (Memory == MAP_FAILED)
      throw EDSScriptError("Script sandbox: no memory for the guest address space");
    FMemory = static_cast<Byte*>(Memory);
    FOwnsMemory = true;
  }
  const uc_err Err = uc_open(UC_ARCH_X86, UC_MODE_32, &FUc);
  if (Err != UC_ERR_OK) {
    if (FOwnsMemory)
      munmap(FMemory, FMemorySize);
    throw EDSScriptError(String("Script sandbox: ") + uc_strerror(Err));
  }
  try {
    for (const TEmuRegion& R : EmuRegions)
      EmuCheck(uc_mem_map_ptr(FUc, R.Base, R.Size, R.Perms, FMemory + (R.Base - TDSSandbox::StubBase)),
               "mapping guest memory");
    EmuCheck(uc_hook_add(FUc, &FHookCode, UC_HOOK_CODE, reinterpret_cast<void*>(&OnCode), this,
                         TDSSandbox::StubBase, TDSSandbox::CodeBase + TDSSandbox::CodeSize - 1),
             "code hook");
    EmuCheck(uc_hook_add(FUc, &FHookIntr, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0),
             "interrupt hook");
    EmuCheck(uc_hook_add(FUc, &FHookInvalid, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&OnInvalid), this, 1, 0),
             "memory hook");
  } catch (...) {
    uc_close(FUc);
    if (FOwnsMemory)
      munmap(FMemory, FMemorySize);
    throw;
  }
}

TEmulatedCpu::~TEmulatedCpu()
{
  for (uc_context* C : FContexts)
    uc_context_free(C);
  uc_close(FUc);
  if (FOwnsMemory)
    munmap(FMemory, FMemorySize);
}

void TEmulatedCpu::ResetRegisters(TDSGuestAddress AEsp)
{
  static int Ids[] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX, UC_X86_REG_EBP,
                      UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_ESP, UC_X86_REG_FPCW, UC_X86_REG_FPSW,
                      UC_X86_REG_FPTAG};
  uint32_t Zero = 0, Esp = AEsp, ControlWord = 0x037F, Empty = 0xFFFF;
  void* const Values[] = {&Zero, &Zero, &Zero, &Zero, &Zero, &Zero, &Zero, &Esp, &ControlWord, &Zero, &Empty};
  uc_reg_write_batch(FUc, Ids, Values, int(sizeof(Ids) / sizeof(Ids[0])));
}

void TEmulatedCpu::OnCode(uc_engine* AUc, uint64_t AAddress, uint32_t, void* AUser)
{
  auto* C = static_cast<TEmulatedCpu*>(AUser);
  C->FAt = uint32_t(AAddress);
  if (AAddress >= TDSSandbox::StubBase + TDSSandbox::StubSize ||
      (AAddress - TDSSandbox::StubBase) % TDSSandbox::StubStride != 0 || AAddress == TDSSandbox::StopAddress)
    return;                                    // guest code, the rest of a stub, or the end of the run
  const int Stub = int((AAddress - TDSSandbox::StubBase) / TDSSandbox::StubStride);
  if (C->FLevel > EmuHookLevels) {
    C->FPendingTrap = Stub;
    uc_emu_stop(AUc);
    return;
  }
  // The host call, here: the emulator goes on with the stub unless the call failed.
  const uint32_t Esp = C->Reg(UC_X86_REG_ESP);
  try {
    C->HostCall(Stub);
    if (!TDSRunBudget::Expired())
      return;
    C->FFault.Kind = fkBudget;
  } catch (...) {
    C->FHostError = std::current_exception();
    C->FHostErrorAt = {uint32_t(AAddress) + EmuTrapBytes, Esp, C->Reg(UC_X86_REG_EBP)};
  }
  uc_emu_stop(AUc);
}

void TEmulatedCpu::OnInterrupt(uc_engine* AUc, uint32_t AIntNo, void* AUser)
{
  auto* C = static_cast<TEmulatedCpu*>(AUser);
  uint32_t Eip = 0;
  uc_reg_read(AUc, UC_X86_REG_EIP, &Eip);
  C->FFault.Kind = AIntNo == 0 ? fkDivide : AIntNo == 3 ? fkBreakpoint : fkInterrupt;
  C->FFault.Interrupt = int(AIntNo);
  C->FFault.Eip = Eip;
  uc_emu_stop(AUc);
}

bool TEmulatedCpu::OnInvalid(uc_engine* AUc, uc_mem_type AType, uint64_t AAddress, int, int64_t, void* AUser)
{
  auto* C = static_cast<TEmulatedCpu*>(AUser);
  C->FFault.Kind = EmuAccessFault(int(AType));
  C->FFault.Address = uint32_t(AAddress);
  uc_emu_stop(AUc);
  return false;
}

uint32_t TEmulatedCpu::Execute(TDSGuestAddress AEntry, TDSGuestAddress AEsp, TDSGuestRegisters& AStopped)
{
  if (size_t(FLevel) >= FContexts.size()) {
    uc_context* Context = nullptr;
    EmuCheck(uc_context_alloc(FUc, &Context), "context");
    FContexts.push_back(Context);
  }
  uc_context* Saved = FContexts[size_t(FLevel)];
  EmuCheck(uc_context_save(FUc, Saved), "saving the CPU state");
  ++FLevel;
  ResetRegisters(AEsp);
  const sig_atomic_t OuterExecuting = FExecuting;
  uint32_t Result = 0;
  bool HostError = false;
  try {
    FFault = TDSFault();
    FHostError = nullptr;
    if (TDSRunBudget::Expired())
      Fail({fkBudget});
    uint64_t Pc = AEntry;
    uc_err Err;
    for (;;) {
      FPendingTrap = -1;
      FExecuting = 1;
      Err = uc_emu_start(FUc, Pc, TDSSandbox::StopAddress, 0, 0);
      FExecuting = OuterExecuting;
      if (FPendingTrap < 0 || FHostError || FFault.Kind != fkNone)
        break;
      const int Stub = FPendingTrap;
      HostCall(Stub);
      if (TDSRunBudget::Expired())
        Fail({fkBudget});
      Pc = TDSSandbox::StubBase + TDSGuestAddress(Stub) * TDSSandbox::StubStride + EmuTrapBytes;
    }
    if (FHostError) {
      HostError = true;
      AStopped = FHostErrorAt;
      std::rethrow_exception(std::exchange(FHostError, nullptr));
    }
    if (FFault.Kind != fkNone)
      Fail(FFault);
    if (Err == UC_ERR_INSN_INVALID)
      Fail({fkInvalidInstruction, 0, Reg(UC_X86_REG_EIP)});
    if (Err != UC_ERR_OK)
      throw EDSScriptError(String("Script error: ") + uc_strerror(Err) + " at $" + IntToHex(Reg(UC_X86_REG_EIP), 8));
    if (Reg(UC_X86_REG_EIP) != TDSSandbox::StopAddress) {
      if (TDSRunBudget::Expired())
        Fail({fkBudget});
      throw EDSScriptError("Script error: the run stopped at $" + IntToHex(Reg(UC_X86_REG_EIP), 8));
    }
    Result = Reg(UC_X86_REG_EAX);
  } catch (...) {
    FExecuting = OuterExecuting;
    // Why FAt: after a fault of a read or a write the library answers the start of the
    // instructions it translated together, not the one that faulted (after a fetch, the target).
    const bool Memory = FFault.Kind >= fkReadUnmapped && FFault.Kind <= fkMemory && FFault.Kind != fkFetchUnmapped &&
                        FFault.Kind != fkFetchProtected;
    if (!HostError)
      AStopped = {Memory ? FAt : Reg(UC_X86_REG_EIP), Reg(UC_X86_REG_ESP), Reg(UC_X86_REG_EBP)};
    uc_context_restore(FUc, Saved);
    --FLevel;
    throw;
  }
  uc_context_restore(FUc, Saved);
  --FLevel;
  return Result;
}

} // namespace

std::unique_ptr<TDSCpu> DSCreateEmulatedCpu(TDSSandbox& ASandbox, Byte* AMemory)
{
  return std::make_unique<TEmulatedCpu>(ASandbox, AMemory);
}
