// native_cpu.cpp - guest code run by the processor itself, in 32-bit compatibility mode.
//
// The guest regions are mapped at their guest addresses (a guest address is a host address) from
// one memory file that the host also maps elsewhere, read and writable, for the accessors; the
// rest of the low 4 GiB is reserved so that nothing else of the process lands where guest code
// reaches. A page above the stack holds the 64-bit routines: Enter (from the host: save the host
// state, switch to the guest stack, far-return into the guest), Exit (the stop stub far-jumps
// there), Abort (the signal handler and failed host calls resume there) and Trap (every stub
// far-calls it; it switches to the host stack, saves the x87 state and calls NcpDispatch).
// Errors never unwind through guest frames: NcpDispatch catches everything and the run is left
// by restoring the host RSP its Enter saved.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <span>
#include <utility>

#include "rtl/format.h"
#include "script/sandbox/direct_cpu.h"

namespace {

constexpr uint16_t NcpCode32 = 0x23, NcpCode64 = 0x33, NcpData = 0x2B;
constexpr uint64_t NcpLowEnd = 0x100000000ull;
constexpr uintptr_t NcpRuntime = TDSSandbox::StackTop;    // the page of 64-bit routines
constexpr uint32_t NcpEnterAt = 0x000, NcpExitAt = 0x080, NcpAbortAt = 0x0A0, NcpTrapAt = 0x100;
constexpr int NcpStubEntryBytes = 7;           // CALL FAR 0033:Trap

class TNativeCpu;

// What the 64-bit routines read: its address is built into them.
struct TNcpContext
{
  uint64_t HostRsp = 0;                        // saved by the innermost Enter
  TNativeCpu* Cpu = nullptr;
  uint64_t (*Dispatch)(TNativeCpu*, uint32_t, uint32_t, uint32_t, uint32_t) = nullptr;
  uint16_t GuestControlWord = 0x037F;          // what the generated code expects: all exceptions masked
};
static_assert(offsetof(TNcpContext, Cpu) == 8 && offsetof(TNcpContext, Dispatch) == 16 &&
              offsetof(TNcpContext, GuestControlWord) == 24);

TNcpContext NcpContext;
std::atomic<TNativeCpu*> NcpActive{nullptr};   // the one native CPU of the process
std::atomic<bool> NcpInUse{false};

struct TNcpRegion { TDSGuestAddress Base; uint32_t Size; int Prot; };
const TNcpRegion NcpRegions[] = {
  {TDSSandbox::StubBase, TDSSandbox::StubSize, PROT_READ | PROT_EXEC},
  {TDSSandbox::StaticBase, TDSSandbox::StaticSize, PROT_READ | PROT_WRITE},
  {TDSSandbox::PoolBase, TDSSandbox::PoolSize, PROT_READ},
  {TDSSandbox::CodeBase, TDSSandbox::CodeSize, PROT_READ | PROT_EXEC},
  {TDSSandbox::HeapBase, TDSSandbox::HeapSize, PROT_READ | PROT_WRITE},
  {TDSSandbox::StackBase, TDSSandbox::StackSize, PROT_READ | PROT_WRITE},
};

// Machine code written byte by byte.
class TNcpCode
{
public:
  explicit TNcpCode(Byte* ABase) : FBase(ABase) {}
  TNcpCode& At(uint32_t AOffset) { FAt = AOffset; return *this; }
  TNcpCode& B(std::initializer_list<int> ABytes)
  {
    for (int X : ABytes)
      FBase[FAt++] = Byte(X);
    return *this;
  }
  TNcpCode& Bytes(std::span<const Byte> ABytes)
  {
    std::memcpy(FBase + FAt, ABytes.data(), ABytes.size());
    FAt += uint32_t(ABytes.size());
    return *this;
  }
  TNcpCode& D(uint32_t AValue) { std::memcpy(FBase + FAt, &AValue, 4); FAt += 4; return *this; }
  TNcpCode& Q(uint64_t AValue) { std::memcpy(FBase + FAt, &AValue, 8); FAt += 8; return *this; }
  uint32_t Here() const { return FAt; }
  // A short jump whose target Land gives later.
  uint32_t Branch(Byte AOpcode)
  {
    B({AOpcode, 0});
    return FAt - 1;
  }
  TNcpCode& Land(uint32_t ABranch)
  {
    FBase[ABranch] = Byte(FAt - (ABranch + 1));
    return *this;
  }

private:
  Byte* FBase;
  uint32_t FAt = 0;
};

bool NcpSegmentPresent()
{
  uint32_t Selector = NcpCode32, Rights = 0;
  uint8_t Valid = 0;
  asm volatile("lar %2, %0\n\tsetz %1" : "=r"(Rights), "=q"(Valid) : "r"(Selector) : "cc");
  return Valid != 0;
}

// The first mapping below 4 GiB, from /proc/self/maps; empty when there is none.
String NcpLowMapping()
{
  FILE* Maps = std::fopen("/proc/self/maps", "r");
  if (!Maps)
    return "/proc/self/maps cannot be read";
  char Line[512];
  String Found;
  while (Found.empty() && std::fgets(Line, sizeof(Line), Maps)) {
    unsigned long long Start = 0;
    if (std::sscanf(Line, "%llx-", &Start) == 1 && Start < NcpLowEnd) {
      Found = Line;
      while (!Found.empty() && (Found.back() == '\n' || Found.back() == ' '))
        Found.pop_back();
    }
  }
  std::fclose(Maps);
  return Found;
}

// ---- the trial call: a far call into a 32-bit trampoline and back, under handlers that catch
// a processor that refuses it

sigjmp_buf NcpTrialJump;
void NcpTrialFault(int) { siglongjmp(NcpTrialJump, 1); }

bool NcpTrialCall(String& AReason)
{
  const uintptr_t Page = TDSSandbox::StubBase;
  void* Memory = mmap(reinterpret_cast<void*>(Page), 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (Memory == MAP_FAILED || reinterpret_cast<uintptr_t>(Memory) != Page) {
    if (Memory != MAP_FAILED)
      munmap(Memory, 4096);
    AReason = "no page can be mapped at $00010000 for the trial call";
    return false;
  }
  TNcpCode C(static_cast<Byte*>(Memory));
  C.B({0x41, 0x57, 0x49, 0x89, 0xE7});         // push r15; mov r15, rsp
  C.B({0xFF, 0x2D}).D(0x40 - (C.Here() + 4));  // jmp far dword [rip -> 0x40]
  C.At(0x40).D(uint32_t(Page + 0x50)).B({NcpCode32, 0});
  C.At(0x50).B({0xEA}).D(uint32_t(Page + 0x60)).B({NcpCode64, 0});      // 32-bit: jmp far 0033:0x60
  C.At(0x60).B({0x4C, 0x89, 0xFC, 0x41, 0x5F, 0xB8, 42, 0, 0, 0, 0xC3});   // mov rsp, r15; pop r15; mov eax, 42; ret
  mprotect(Memory, 4096, PROT_READ | PROT_EXEC);

  const int Signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGTRAP};
  struct sigaction Old[4];
  struct sigaction Catch{};
  Catch.sa_handler = &NcpTrialFault;
  Catch.sa_flags = SA_ONSTACK | SA_NODEFER;
  sigemptyset(&Catch.sa_mask);
  for (int I = 0; I < 4; ++I)
    sigaction(Signals[I], &Catch, &Old[I]);
  sigset_t Mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &Mask);
  int Answer = 0;
  if (sigsetjmp(NcpTrialJump, 1) == 0)
    Answer = reinterpret_cast<int (*)()>(Page)();
  pthread_sigmask(SIG_SETMASK, &Mask, nullptr);
  for (int I = 0; I < 4; ++I)
    sigaction(Signals[I], &Old[I], nullptr);
  munmap(Memory, 4096);
  if (Answer != 42) {
    AReason = "the trial call into 32-bit code did not return";
    return false;
  }
  return true;
}

bool NcpTrialPassed(String& AReason)
{
  static std::once_flag Once;
  static bool Passed = false;
  static String Reason;
  std::call_once(Once, [] {
    if (!DSEnsureAltStack()) {
      Reason = "no alternate signal stack";
      return;
    }
    Passed = NcpTrialCall(Reason);
  });
  AReason = Reason;
  return Passed;
}

// ---- the system call filter: guest code needs no kernel. Every 32-bit system call, and every
// call made from below 4 GiB, where only guest code and its trampolines live, raises SIGSYS.

bool NcpInstallFilter(String& AReason)
{
  static std::once_flag Once;
  static bool Installed = false;
  static String Reason;
  std::call_once(Once, [] {
    sock_filter Filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, instruction_pointer) + 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog Program{};
    Program.len = sizeof(Filter) / sizeof(Filter[0]);
    Program.filter = Filter;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
      Reason = "no_new_privs cannot be set";
      return;
    }
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &Program) != 0) {
      Reason = "the system call filter cannot be installed";
      return;
    }
    Installed = true;
  });
  AReason = Reason;
  return Installed;
}

// ---- faults in guest code

const int NcpFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
struct sigaction NcpPrevious[NSIG];

TDSFault NcpFaultOf(int ASignal, const siginfo_t* AInfo, const greg_t* G)
{
  TDSFault F;
  F.Eip = uint32_t(G[REG_RIP]);
  switch (ASignal) {
    case SIGFPE: F.Kind = fkDivide; break;
    case SIGTRAP: F.Kind = fkBreakpoint; break;
    case SIGILL: F.Kind = fkInvalidInstruction; break;
    case SIGSYS: F.Kind = fkInterrupt; F.Interrupt = 0x80; break;
    default: {
      const long Trap = G[REG_TRAPNO], Error = G[REG_ERR];
      if (Trap == 14) {                        // page fault: present, write and fetch bits
        const bool Present = Error & 1, Write = Error & 2, Fetch = Error & 16;
        F.Address = uint32_t(reinterpret_cast<uintptr_t>(AInfo->si_addr));
        F.Kind = Fetch ? (Present ? fkFetchProtected : fkFetchUnmapped)
               : Write ? (Present ? fkWriteProtected : fkWriteUnmapped)
                       : (Present ? fkReadProtected : fkReadUnmapped);
      } else if (Trap == 13 && (Error & 2)) {  // INT n through a gate the guest may not use
        F.Kind = fkInterrupt;
        F.Interrupt = int(Error >> 3);
        F.Eip += 2;                            // as the emulator reports it: after the instruction
      } else {
        F.Kind = fkInterrupt;
        F.Interrupt = int(Trap);
      }
    }
  }
  return F;
}

class TNativeCpu : public TDSDirectCpu
{
public:
  explicit TNativeCpu(TDSSandbox& ASandbox) : TDSDirectCpu(ASandbox) {}
  ~TNativeCpu() override;
  bool Open(String& AReason);

  TDSCpuKind Kind() const override { return ckNative; }
  int WriteTrapEntry(Byte* AStub) const override
  {
    TNcpCode(AStub).B({0x9A}).D(uint32_t(NcpRuntime + NcpTrapAt)).B({NcpCode64, 0});   // call far 0033:Trap
    return NcpStubEntryBytes;
  }
  void WriteStop(Byte* ASlot) const override
  {
    TNcpCode(ASlot).B({0xEA}).D(uint32_t(NcpRuntime + NcpExitAt)).B({NcpCode64, 0});   // jmp far 0033:Exit
  }
  uint32_t Execute(TDSGuestAddress AEntry, TDSGuestAddress AEsp, TDSGuestRegisters& AStopped) override;
  void Interrupt(void* AUContext) noexcept override
  {
    auto* U = static_cast<ucontext_t*>(AUContext);
    if (InGuest(U))
      Abandon(U, {fkBudget});
  }

  bool InGuest(const ucontext_t* AContext) const
  {
    return FLevel > 0 && (AContext->uc_mcontext.gregs[REG_CSGSFS] & 0xFFFF) == NcpCode32;
  }
  // Records the fault and rewrites the context so that the thread resumes in Abort.
  void Abandon(ucontext_t* AContext, const TDSFault& AFault) noexcept
  {
    greg_t* G = AContext->uc_mcontext.gregs;
    FFault = AFault;
    FStopped = {uint32_t(G[REG_RIP]), uint32_t(G[REG_RSP]), uint32_t(G[REG_RBP])};
    G[REG_RIP] = greg_t(NcpRuntime + NcpAbortAt);
    G[REG_RSP] = greg_t(NcpContext.HostRsp);
    G[REG_CSGSFS] = (G[REG_CSGSFS] & ~greg_t(0xFFFF)) | NcpCode64;
    G[REG_EFL] &= ~greg_t(0x40500);            // AC, DF and TF
  }

  static uint64_t OnTrap(TNativeCpu* ACpu, uint32_t AReturn, uint32_t AEsp, uint32_t AEax, uint32_t AEbp) noexcept;

private:
  void WriteRuntime(Byte* APage) const;

  int FMemoryFile = -1;
  size_t FMemorySize = 0;
  bool FReserved = false;
  bool FRuntimeMapped = false;
  bool FGuestMapped = false;
};

void NcpOnSignal(int ASignal, siginfo_t* AInfo, void* AContext)
{
  auto* U = static_cast<ucontext_t*>(AContext);
  TNativeCpu* Cpu = NcpActive.load(std::memory_order_relaxed);
  if (Cpu && Cpu->InGuest(U)) {
    Cpu->Abandon(U, NcpFaultOf(ASignal, AInfo, U->uc_mcontext.gregs));
    return;
  }
  DSChainSignal(NcpPrevious[ASignal], ASignal, AInfo, AContext);
}

bool NcpInstallHandlers(String& AReason)
{
  static std::once_flag Once;
  static bool Installed = false;
  std::call_once(Once, [] {
    Installed = DSInstallFaultHandler(&NcpOnSignal, NcpFaultSignals, int(std::size(NcpFaultSignals)), NcpPrevious);
  });
  if (!Installed)
    AReason = "the fault handlers cannot be installed";
  return Installed;
}

// The x87 stack is empty whenever the host calls or is called (the ABI asks it); saving and
// restoring the x87 state is slow, so the routines do it only when the guest's stack is not empty
// (its tag word) or its control word is not the default.
void TNativeCpu::WriteRuntime(Byte* APage) const
{
  const uint64_t Context = reinterpret_cast<uint64_t>(&NcpContext);
  TNcpCode C(APage);
  std::memset(APage, 0xCC, 4096);
  // Enter(entry: rdi, guest esp: rsi) -> rax: EAX, or bit 32 set when the run was abandoned
  C.At(NcpEnterAt)
    .B({0x55, 0x53, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57})   // push rbp, rbx, r12-r15
    .B({0x48, 0x83, 0xEC, 0x10})               // sub rsp, 16: [rsp] host x87 control word, [rsp+8] outer HostRsp
    .B({0xD9, 0x3C, 0x24})                     // fnstcw [rsp]
    .B({0x48, 0xB8}).Q(Context)                // mov rax, &context
    .B({0x48, 0x8B, 0x08})                     // mov rcx, [rax]
    .B({0x48, 0x89, 0x4C, 0x24, 0x08})         // mov [rsp+8], rcx
    .B({0x48, 0x89, 0x20})                     // mov [rax], rsp
    // Every run starts from a clear status word, as the emulator's do: the x87 is empty here (the
    // host leaves it so at a call) but its status word holds whatever earlier code left in it.
    .B({0xDB, 0xE3})                           // fninit
    .B({0xD9, 0x68, 0x18})                     // fldcw [rax+24]: the guest's control word
    .B({0xB9}).D(NcpData).B({0x8E, 0xD9, 0x8E, 0xC1})   // mov ecx, data selector; mov ds, ecx; mov es, ecx
    .B({0x89, 0xF4})                           // mov esp, esi
    .B({0x6A, NcpCode32, 0x57})                // push 23h; push rdi
    .B({0x31, 0xC0, 0x31, 0xDB, 0x31, 0xC9, 0x31, 0xD2, 0x31, 0xF6, 0x31, 0xFF, 0x31, 0xED})
    .B({0x48, 0xCB});                          // retfq: into the guest
  // Exit: the stop stub far-jumps here with the guest's EAX
  // Why FNINIT whatever FXAM says: TOP moved alone (FINCSTP) or a register freed leaves ST(0) empty
  // over registers still in use.
  C.At(NcpExitAt).B({0x41, 0x89, 0xC1})        // mov r9d, eax
    .B({0xDB, 0xE3})                           // fninit
    .B({0x4C, 0x89, 0xC8});                    // mov rax, r9
  const uint32_t ToLeave = C.Branch(0xEB);     // jmp Leave
  C.At(NcpAbortAt)
    .B({0xDB, 0xE3})                           // fninit: the guest may have left anything there
    .B({0x48, 0xB8}).Q(1ull << 32);            // mov rax, abandoned
  C.Land(ToLeave)
    .B({0x48, 0xB9}).Q(Context)                // mov rcx, &context
    .B({0x48, 0x8B, 0x21})                     // mov rsp, [rcx]
    .B({0x48, 0x8B, 0x54, 0x24, 0x08})         // mov rdx, [rsp+8]
    .B({0x48, 0x89, 0x11})                     // mov [rcx], rdx
    .B({0xD9, 0x2C, 0x24, 0xFC})               // fldcw [rsp]; cld
    .B({0x48, 0x83, 0xC4, 0x10})               // add rsp, 16
    .B({0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5B, 0x5D, 0xC3});   // pop r15-r12, rbx, rbp; ret
  // Trap: far-called by a stub; [esp] the return EIP, [esp+4] CS
  C.At(NcpTrapAt)
    .B({0x89, 0xE4})                           // mov esp, esp
    .B({0x49, 0x89, 0xE2})                     // mov r10, rsp
    .B({0x49, 0xBB}).Q(Context)                // mov r11, &context
    .B({0x49, 0x8B, 0x23})                     // mov rsp, [r11]: the host stack below the innermost Enter
    .B({0x41, 0x52, 0x51, 0x52, 0x56, 0x57})   // push r10, rcx, rdx, rsi, rdi
    .B({0x48, 0x83, 0xEC, 0x70, 0xFC})         // sub rsp, 112: [rsp] the x87 image, [rsp+108] the guest's x87
                                               //   status word, [rsp+110] set when the image is the whole x87; cld
    .B({0x89, 0xC1})                           // mov ecx, eax
    // The tag word tells whether every register is free, as the host's code needs them.
    .B({0xD9, 0x34, 0x24})                     // fnstenv [rsp], which masks the exceptions after it
    .Bytes(DSCopyX87Status(108))
    .B({0x66, 0x83, 0x7C, 0x24, 0x08, 0xFF});  // cmp word [rsp+8], 0FFFFh
  const uint32_t InUse = C.Branch(0x75);       // jne Save
  C.B({0x66, 0x81, 0x3C, 0x24, 0x7F, 0x03});   // cmp word [rsp], 037Fh
  const uint32_t OtherWord = C.Branch(0x75);   // jne Save
  C.B({0xC6, 0x44, 0x24, 0x6E, 0x00});         // mov byte [rsp+110], 0: only the status word to keep
  const uint32_t ToCall = C.Branch(0xEB);      // jmp Call
  C.Land(InUse).Land(OtherWord)
    .B({0xD9, 0x2C, 0x24})                     // Save: fldcw [rsp]: the guest's control word again
    .B({0xDD, 0x34, 0x24})                     // fnsave [rsp], which leaves the x87 empty and at 037Fh
    .B({0xC6, 0x44, 0x24, 0x6E, 0x01});        // mov byte [rsp+110], 1
  C.Land(ToCall)
    .B({0x41, 0x8B, 0x32})                     // Call: mov esi, [r10]
    .B({0x44, 0x89, 0xD2})                     // mov edx, r10d
    .B({0x41, 0x89, 0xE8})                     // mov r8d, ebp
    .B({0x49, 0x8B, 0x7B, 0x08})               // mov rdi, [r11+8]
    .B({0x41, 0xFF, 0x53, 0x10})               // call [r11+16]
    .B({0x80, 0x7C, 0x24, 0x6E, 0x00});        // cmp byte [rsp+110], 0
  const uint32_t Unsaved = C.Branch(0x74);     // je
  C.B({0xDD, 0x24, 0x24});                     // frstor [rsp]
  const uint32_t Restored = C.Branch(0xEB);
  C.Land(Unsaved)
    .Bytes(DSRestoreX87Status(108))
    .Land(Restored)
    .B({0x48, 0x83, 0xC4, 0x70})               // add rsp, 112
    .B({0x5F, 0x5E, 0x5A, 0x59, 0x41, 0x5A})   // pop rdi, rsi, rdx, rcx, r10
    .B({0x48, 0x0F, 0xBA, 0xE0, 0x20});        // bt rax, 32
  const uint32_t Jump = C.Here();
  C.B({0x0F, 0x82}).D(NcpAbortAt - (Jump + 6)) // jc Abort
    .B({0x4C, 0x89, 0xD4})                     // mov rsp, r10
    .B({0xCB});                                // retf: back to the stub in 32-bit code
}

bool TNativeCpu::Open(String& AReason)
{
  FMemorySize = TDSSandbox::StackTop - TDSSandbox::StubBase;
  const uintptr_t Low = TDSSandbox::StubBase;
  void* Reserve = mmap(reinterpret_cast<void*>(Low), NcpLowEnd - Low, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (Reserve == MAP_FAILED || reinterpret_cast<uintptr_t>(Reserve) != Low) {
    if (Reserve != MAP_FAILED)
      munmap(Reserve, NcpLowEnd - Low);
    const String Other = NcpLowMapping();
    AReason = "the low 4 GiB are not free" + (Other.empty() ? String() : ": " + Other);
    return false;
  }
  FReserved = true;
  if (!DSOpenGuestMemory(FMemorySize, FMemoryFile, FMemory, AReason))
    return false;
  if (mmap(reinterpret_cast<void*>(Low), FMemorySize, PROT_NONE, MAP_SHARED | MAP_FIXED, FMemoryFile, 0) == MAP_FAILED) {
    AReason = "the guest regions cannot be mapped at their addresses";
    return false;
  }
  FGuestMapped = true;
  FData = reinterpret_cast<Byte*>(uintptr_t(TDSSandbox::StubBase));
  for (const TNcpRegion& R : NcpRegions)
    if (mprotect(reinterpret_cast<void*>(uintptr_t(R.Base)), R.Size, R.Prot) != 0) {
      AReason = "the guest regions cannot be protected";
      return false;
    }
  void* Page = mmap(reinterpret_cast<void*>(NcpRuntime), 4096, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (Page == MAP_FAILED) {
    AReason = "no page for the trampolines";
    return false;
  }
  FRuntimeMapped = true;
  WriteRuntime(static_cast<Byte*>(Page));
  if (mprotect(Page, 4096, PROT_READ | PROT_EXEC) != 0) {
    AReason = "the trampolines cannot be made executable";
    return false;
  }
  if (!NcpInstallHandlers(AReason) || !NcpInstallFilter(AReason))
    return false;
  NcpContext.Cpu = this;
  NcpContext.Dispatch = &TNativeCpu::OnTrap;
  NcpActive.store(this);
  return true;
}

TNativeCpu::~TNativeCpu()
{
  if (NcpActive.load() == this) {
    NcpActive.store(nullptr);
    NcpContext.Cpu = nullptr;
  }
  if (FMemory)
    munmap(FMemory, FMemorySize);
  if (FMemoryFile >= 0)
    close(FMemoryFile);
  if (FReserved)
    munmap(reinterpret_cast<void*>(uintptr_t(TDSSandbox::StubBase)), NcpLowEnd - TDSSandbox::StubBase);
  NcpInUse.store(false);
}

uint64_t TNativeCpu::OnTrap(TNativeCpu* ACpu, uint32_t AReturn, uint32_t AEsp, uint32_t AEax, uint32_t AEbp) noexcept
{
  const TDSGuestAddress Stub = AReturn - NcpStubEntryBytes;
  // AEsp holds the far return; the stub's own ESP, at the guest's return address, lies above it.
  const TDSGuestRegisters Here{AReturn, AEsp + 8, AEbp};
  const bool InStubs = Stub >= TDSSandbox::StubBase && (Stub - TDSSandbox::StubBase) % TDSSandbox::StubStride == 0;
  return ACpu->HostCall(InStubs ? int((Stub - TDSSandbox::StubBase) / TDSSandbox::StubStride) : -1, Stub, AEax, Here, AEsp);
}

uint32_t TNativeCpu::Execute(TDSGuestAddress AEntry, TDSGuestAddress AEsp, TDSGuestRegisters& AStopped)
{
  BeginRun(AEntry, AEsp, AStopped);
  FFault = TDSFault();
  FHostError = nullptr;
  const auto Enter = reinterpret_cast<uint64_t (*)(uint64_t, uint64_t)>(NcpRuntime + NcpEnterAt);
  ++FLevel;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const uint64_t Answer = Enter(AEntry, AEsp);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  --FLevel;
  return EndRun(Answer, AStopped);
}

String NcpUnavailable()
{
  if (NcpInUse.load())
    return "another sandbox of this process runs natively";
  if (!NcpSegmentPresent())
    return "the processor offers no 32-bit code segment (selector 0x23)";
  if (const String Other = NcpLowMapping(); !Other.empty())
    return "the low 4 GiB are not free: " + Other;
  String Reason;
  if (!NcpTrialPassed(Reason))
    return Reason;
  return String();
}

} // namespace

bool DSNativeCpuAvailable(String* AReason)
{
  const String Reason = NcpUnavailable();
  if (AReason)
    *AReason = Reason;
  return Reason.empty();
}

std::unique_ptr<TDSCpu> DSCreateNativeCpu(TDSSandbox& ASandbox, String& AReason)
{
  AReason = NcpUnavailable();
  if (!AReason.empty())
    return nullptr;
  bool Free = false;
  if (!NcpInUse.compare_exchange_strong(Free, true)) {
    AReason = "another sandbox of this process runs natively";
    return nullptr;
  }
  auto Cpu = std::make_unique<TNativeCpu>(ASandbox);
  if (!Cpu->Open(AReason))
    return nullptr;                            // the destructor undoes what was done
  return Cpu;
}
