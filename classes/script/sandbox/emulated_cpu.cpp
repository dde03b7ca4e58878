// emulated_cpu.cpp - the IA-32 processor emulated by unicorn: the fallback and the reference.
#include <sys/mman.h>

#include <unicorn/unicorn.h>

#include <cstring>
#include <vector>

#include "rtl/format.h"
#include "script/sandbox/cpu.h"

namespace {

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
  explicit TEmulatedCpu(TDSSandbox& ASandbox);
  ~TEmulatedCpu() override;

  TDSCpuKind Kind() const override { return ckEmulated; }
  int WriteTrapEntry(Byte* AStub) const override
  {
    AStub[0] = 0xCD;                           // INT 80h: the trap
    AStub[1] = 0x80;
    return 2;
  }
  void WriteStop(Byte*) const override {}      // the emulator stops when EIP reaches StopAddress
  uint32_t Execute(TDSGuestAddress AEntry, TDSGuestAddress AEsp, TDSGuestRegisters& AStopped) override;
  TDSGuestAddress TrapStackBottom() const override { return Reg(UC_X86_REG_ESP); }
  void SetTrapResult(uint32_t AEAX) override { uc_reg_write(FUc, UC_X86_REG_EAX, &AEAX); }
  void CodeReleased(TDSGuestAddress AAddress, uint32_t ASize) override
  {
    uc_ctl_remove_cache(FUc, uint64_t(AAddress), uint64_t(AAddress) + ASize);
  }
  void Interrupt(void*) noexcept override
  {
    if (FExecuting)
      uc_emu_stop(FUc);
  }

  static void OnInterrupt(uc_engine* AUc, uint32_t AIntNo, void* AUser);
  static bool OnInvalid(uc_engine* AUc, uc_mem_type AType, uint64_t AAddress, int, int64_t, void* AUser);

private:
  uint32_t Reg(int ARegister) const
  {
    uint32_t Value = 0;
    uc_reg_read(FUc, ARegister, &Value);
    return Value;
  }
  void SetReg(int ARegister, uint32_t AValue) { uc_reg_write(FUc, ARegister, &AValue); }
  [[noreturn]] void Fail(const TDSFault& AFault) const
  {
    throw EDSScriptError(DSFaultMessage(AFault, FSandbox.RunBudget()));
  }

  uc_engine* FUc = nullptr;
  size_t FMemorySize = 0;
  size_t FHookIntr = 0;
  size_t FHookInvalid = 0;
  std::vector<uc_context*> FContexts;          // one per nesting level
  int FLevel = 0;
  volatile sig_atomic_t FExecuting = 0;
  int FPendingTrap = -1;
  TDSFault FFault;
};

TEmulatedCpu::TEmulatedCpu(TDSSandbox& ASandbox) : TDSCpu(ASandbox)
{
  FMemorySize = TDSSandbox::StackTop - TDSSandbox::StubBase;
  void* Memory = mmap(nullptr, FMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Memory == MAP_FAILED)
    throw EDSScriptError("Script sandbox: no memory for the guest address space");
  FMemory = static_cast<Byte*>(Memory);
  const uc_err Err = uc_open(UC_ARCH_X86, UC_MODE_32, &FUc);
  if (Err != UC_ERR_OK) {
    munmap(FMemory, FMemorySize);
    throw EDSScriptError(String("Script sandbox: ") + uc_strerror(Err));
  }
  try {
    for (const TEmuRegion& R : EmuRegions)
      EmuCheck(uc_mem_map_ptr(FUc, R.Base, R.Size, R.Perms, FMemory + (R.Base - TDSSandbox::StubBase)),
               "mapping guest memory");
    EmuCheck(uc_hook_add(FUc, &FHookIntr, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0),
             "interrupt hook");
    EmuCheck(uc_hook_add(FUc, &FHookInvalid, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&OnInvalid), this, 1, 0),
             "memory hook");
  } catch (...) {
    uc_close(FUc);
    munmap(FMemory, FMemorySize);
    throw;
  }
}

TEmulatedCpu::~TEmulatedCpu()
{
  for (uc_context* C : FContexts)
    uc_context_free(C);
  uc_close(FUc);
  munmap(FMemory, FMemorySize);
}

void TEmulatedCpu::OnInterrupt(uc_engine* AUc, uint32_t AIntNo, void* AUser)
{
  auto* C = static_cast<TEmulatedCpu*>(AUser);
  uint32_t Eip = 0;
  uc_reg_read(AUc, UC_X86_REG_EIP, &Eip);
  if (AIntNo == 0x80 && Eip >= TDSSandbox::StubBase + 2 && Eip < TDSSandbox::StubBase + TDSSandbox::StubSize &&
      (Eip - 2 - TDSSandbox::StubBase) % TDSSandbox::StubStride == 0) {
    C->FPendingTrap = int((Eip - 2 - TDSSandbox::StubBase) / TDSSandbox::StubStride);
  } else {
    C->FFault.Kind = AIntNo == 0 ? fkDivide : AIntNo == 3 ? fkBreakpoint : fkInterrupt;
    C->FFault.Interrupt = int(AIntNo);
    C->FFault.Eip = Eip;
  }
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
  SetReg(UC_X86_REG_ESP, AEsp);
  SetReg(UC_X86_REG_EBP, 0);
  uint32_t Result = 0;
  try {
    uint64_t Pc = AEntry;
    for (;;) {
      FPendingTrap = -1;
      FFault = TDSFault();
      if (TDSRunBudget::Expired())
        Fail({fkBudget});
      FExecuting = 1;
      const uc_err Err = uc_emu_start(FUc, Pc, TDSSandbox::StopAddress, 0, 0);
      FExecuting = 0;
      if (FPendingTrap >= 0) {
        const int Stub = FPendingTrap;
        Dispatch(Stub, Reg(UC_X86_REG_ESP) + 4);
        Pc = TDSSandbox::StubBase + TDSGuestAddress(Stub) * TDSSandbox::StubStride + 2;
        continue;
      }
      if (FFault.Kind != fkNone)
        Fail(FFault);
      if (Err == UC_ERR_INSN_INVALID)
        Fail({fkInvalidInstruction, 0, Reg(UC_X86_REG_EIP)});
      if (Err != UC_ERR_OK)
        throw EDSScriptError(String("Script error: ") + uc_strerror(Err) + " at $" + IntToHex(Reg(UC_X86_REG_EIP), 8));
      if (Reg(UC_X86_REG_EIP) == TDSSandbox::StopAddress)
        break;
      if (TDSRunBudget::Expired())
        Fail({fkBudget});
      throw EDSScriptError("Script error: the run stopped at $" + IntToHex(Reg(UC_X86_REG_EIP), 8));
    }
    Result = Reg(UC_X86_REG_EAX);
  } catch (...) {
    FExecuting = 0;
    AStopped = {Reg(UC_X86_REG_EIP), Reg(UC_X86_REG_ESP), Reg(UC_X86_REG_EBP)};
    uc_context_restore(FUc, Saved);
    --FLevel;
    throw;
  }
  uc_context_restore(FUc, Saved);
  --FLevel;
  return Result;
}

} // namespace

std::unique_ptr<TDSCpu> DSCreateEmulatedCpu(TDSSandbox& ASandbox) { return std::make_unique<TEmulatedCpu>(ASandbox); }
