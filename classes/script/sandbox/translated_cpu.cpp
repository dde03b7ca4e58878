// translated_cpu.cpp - guest code translated to x86-64 code (translation.h) and run by the
// processor itself.
//
// The guest space: 4 GiB reserved with guards of a little over 2 GiB on both sides, as far as any
// displacement can reach; the guest regions are mapped at their offsets from one memory file with
// the guest's protections, once more 4 GiB above (an address that wraps past 4 GiB lands there,
// on the bytes the guest reaches), and a third time read and writable for the host's accessors.
// Translations live in a cache mapped twice from another memory file: written through one view,
// run through the other, never both writable and executable.
//
// A run enters through Enter, which switches to a stack of the processor's own (so that guest
// recursion never eats the thread's stack) and calls the translation of the entry. The thunks at
// the head of the cache carry host calls, lookups of guest addresses and static faults back to
// C++ on the thread's stack, below the innermost Enter. Errors never unwind through translated
// frames: the C++ side catches everything, and a failed run leaves by restoring the host stack
// that Enter saved (Abort). Faults in translated code (SIGSEGV, SIGBUS, SIGFPE) find the guest
// instruction through the lines of its unit and resume in Abort the same way.
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>

#include "rtl/format.h"
#include "script/sandbox/direct_cpu.h"
#include "script/sandbox/translation.h"

namespace {

constexpr uint64_t TcpGiB = 1ull << 30;
constexpr uint64_t TcpGuard = 2 * TcpGiB + 0x10000;
constexpr uint64_t TcpReserve = TcpGuard + 4 * TcpGiB + TcpGuard;
constexpr size_t TcpCacheSize = size_t(128) << 20;
constexpr size_t TcpStackSize = size_t(4) << 20, TcpStackGuard = size_t(64) << 10;
constexpr size_t TcpHostThunkSize = 192;        // more than the 178 bytes HostThunk writes, a multiple of 16

static_assert(offsetof(TDSTranslatedContext, HostRsp) == 0 && offsetof(TDSTranslatedContext, StackRsp) == 8 &&
              offsetof(TDSTranslatedContext, Cpu) == 16 && offsetof(TDSTranslatedContext, Base) == 24 &&
              offsetof(TDSTranslatedContext, OnTrap) == 32 && offsetof(TDSTranslatedContext, OnResolve) == 40 &&
              offsetof(TDSTranslatedContext, OnLookup) == 48 && offsetof(TDSTranslatedContext, OnFault) == 56 &&
              offsetof(TDSTranslatedContext, X87State) == 64 && offsetof(TDSTranslatedContext, OnHost) == 72 &&
              offsetof(TDSTranslatedContext, OnHostFailed) == 80 && offsetof(TDSTranslatedContext, X87Touched) == 88,
              "the thunks reach the context at these offsets");

// The guest's x87 status word to [rsp+AAt] before a host call (DSRestoreX87Status after it): 0, as
// the run started with it, while no x87 instruction ran, else as the processor holds it.
// cmp byte [r12+88], 0; jne Read; mov word [rsp+AAt], 0; jmp Call; Read: fnstsw [rsp+AAt]
constexpr std::array<Byte, 21> TcpKeepX87Status(Byte AAt)
{
  const std::array<Byte, 4> Read = DSKeepX87Status(AAt);
  return {0x41, 0x80, 0x7C, 0x24, 88, 0x00, 0x75, 9, 0x66, 0xC7, 0x44, 0x24, AAt, 0x00, 0x00, 0xEB, 4,
          Read[0], Read[1], Read[2], Read[3]};
}

struct TTcpRegion { TDSGuestAddress Base; uint32_t Size; int Prot; bool Code; };
const TTcpRegion TcpRegions[] = {
  {TDSSandbox::StubBase, TDSSandbox::StubSize, PROT_READ, true},
  {TDSSandbox::StaticBase, TDSSandbox::StaticSize, PROT_READ | PROT_WRITE, false},
  {TDSSandbox::PoolBase, TDSSandbox::PoolSize, PROT_READ, false},
  {TDSSandbox::CodeBase, TDSSandbox::CodeSize, PROT_READ, true},
  {TDSSandbox::HeapBase, TDSSandbox::HeapSize, PROT_READ | PROT_WRITE, false},
  {TDSSandbox::StackBase, TDSSandbox::StackSize, PROT_READ | PROT_WRITE, false},
};

const TTcpRegion* TcpRegionOf(uint32_t AAddress)
{
  for (const TTcpRegion& R : TcpRegions)
    if (AAddress >= R.Base && AAddress - R.Base < R.Size)
      return &R;
  return nullptr;
}

bool TcpHasLahf()
{
  unsigned A = 0, B = 0, C = 0, D = 0;
  return __get_cpuid(0x80000001u, &A, &B, &C, &D) && (C & 1u);
}

String TcpUnavailable()
{
#if defined(__x86_64__) && defined(__linux__)
  if (!TcpHasLahf())
    return "the processor has no LAHF and SAHF in 64-bit code";
  return String();
#else
  return "this is no x86-64 Linux machine";
#endif
}

// Machine code appended byte by byte, with short and near jumps placed later.
class TTcpCode
{
public:
  explicit TTcpCode(Byte* ABase) : FBase(ABase) {}
  uint32_t Here() const { return FAt; }
  TTcpCode& B(std::initializer_list<int> ABytes)
  {
    for (int X : ABytes)
      FBase[FAt++] = Byte(X);
    return *this;
  }
  TTcpCode& Bytes(std::span<const Byte> ABytes)
  {
    std::memcpy(FBase + FAt, ABytes.data(), ABytes.size());
    FAt += uint32_t(ABytes.size());
    return *this;
  }
  TTcpCode& D(uint32_t AValue) { std::memcpy(FBase + FAt, &AValue, 4); FAt += 4; return *this; }
  TTcpCode& Q(uint64_t AValue) { std::memcpy(FBase + FAt, &AValue, 8); FAt += 8; return *this; }
  uint32_t Short(std::initializer_list<int> AOpcode) { B(AOpcode); B({0}); return FAt - 1; }
  uint32_t Near(std::initializer_list<int> AOpcode) { B(AOpcode); D(0); return FAt - 4; }
  TTcpCode& Land(uint32_t AField) { FBase[AField] = Byte(FAt - (AField + 1)); return *this; }
  TTcpCode& LandNear(uint32_t AField, uint32_t ATarget)
  {
    const uint32_t Rel = ATarget - (AField + 4);
    std::memcpy(FBase + AField, &Rel, 4);
    return *this;
  }
  // A near jump or call to a place already written.
  TTcpCode& To(std::initializer_list<int> AOpcode, uint32_t ATarget) { LandNear(Near(AOpcode), ATarget); return *this; }

private:
  Byte* FBase;
  uint32_t FAt = 0;
};

class TTranslatedCpu;
thread_local TTranslatedCpu* TcpActive = nullptr;   // the innermost translated run of this thread
const int TcpSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGTRAP};
struct sigaction TcpPrevious[NSIG];

class TTranslatedCpu : public TDSDirectCpu, private IDSGuestCode
{
public:
  explicit TTranslatedCpu(TDSSandbox& ASandbox) : TDSDirectCpu(ASandbox) {}
  ~TTranslatedCpu() override;
  bool Open(String& AReason);

  TDSCpuKind Kind() const override { return ckTranslated; }
  int WriteTrapEntry(Byte* AStub) const override { return DSWriteTrapNop(AStub); }   // as the emulator's
  void WriteStop(Byte*) const override {}      // StopAddress is the exit, for either
  uint32_t Execute(TDSGuestAddress AEntry, TDSGuestAddress AEsp, TDSGuestRegisters& AStopped) override;
  void CodeReleased(TDSGuestAddress AAddress, uint32_t ASize) override;
  void Interrupt(void* AUContext) noexcept override;
  // A fault signal on this thread while this processor runs; false when it is not ours.
  bool HandleSignal(int ASignal, const siginfo_t* AInfo, ucontext_t* AContext) noexcept;

private:
  struct TUnit
  {
    uint64_t Host = 0;                         // where it runs
    uint32_t Size = 0;
    uint32_t GuestLow = 0, GuestHigh = 0;
    std::vector<TDSTranslation::TLine> Lines;
    std::vector<uint32_t> CallTargets;
    uint64_t Verified = 0;                     // the generation whose calls it reaches were all translated
    bool Dead = false;                         // its guest code was freed; its code is INT3
  };
  struct TEntryRef { uint64_t Host; uint32_t Unit; };
  struct TSite { uint64_t Field; uint32_t Target; uint32_t Unit; bool Linked; bool Dead; };
  struct TLineHit { const TUnit* Unit = nullptr; uint32_t Guest = 0; Byte Flags = 0; };

  const Byte* CodeAt(uint32_t AAddress, uint32_t& AAvailable, Byte& AFault) const override;
  void WriteThunks();
  Byte* Writable(uint64_t AHost) const { return FCacheWrite + (AHost - FCacheRun); }
  void PatchRel32(uint64_t AField, uint64_t ATarget) const
  {
    const uint32_t Rel = uint32_t(ATarget - (AField + 4));
    std::memcpy(Writable(AField), &Rel, 4);
  }
  // The translation of a guest address, translated now if need be; 0 with AError when it cannot be.
  uint64_t HostOf(uint32_t AGuest, String& AError);
  uint64_t Place(TDSTranslation& ATranslation, String& AError);
  // The host thunk of a stub, made on its first call: the cache has room for it (Place checks).
  uint64_t HostThunk(uint32_t AStub);
  // The translation of a run's entry with every routine it calls, or 0 when some code there is
  // outside the translator's subset (then said once on standard error).
  uint64_t PrepareRun(uint32_t AEntry);
  void Flush();
  bool InCache(uint64_t AHost) const { return AHost >= FCacheRun && AHost < FCacheRun + FCacheUsed; }
  TLineHit LineAt(uint64_t AHost) const;
  void Abandon(ucontext_t* AContext, const TDSFault& AFault) noexcept;
  TDSCpu& Emulator();

  static uint64_t OnTrap(TTranslatedCpu* ACpu, uint32_t AStub, uint32_t AEsp, uint32_t AEax, uint32_t AEbp) noexcept;
  static uint64_t OnHost(TTranslatedCpu* ACpu, const TDSHostBinding* ABinding, uint32_t AEax, uint32_t AEsp) noexcept;
  static void OnHostFailed(TTranslatedCpu* ACpu, uint32_t AStub, uint32_t AEsp, uint32_t AEbp) noexcept;
  static uint64_t OnResolve(TTranslatedCpu* ACpu, uint64_t AReturn, uint32_t AEsp, uint32_t AEbp) noexcept;
  static uint64_t OnLookup(TTranslatedCpu* ACpu, uint32_t AGuest, uint32_t AEsp, uint32_t AEbp) noexcept;
  static void OnFault(TTranslatedCpu* ACpu, uint32_t AAddress, uint32_t AKind, uint32_t AEsp, uint32_t AEbp) noexcept;

  // the guest space
  Byte* FReserve = nullptr;
  Byte* FBase = nullptr;                       // guest address 0
  int FMemoryFile = -1;
  size_t FMemorySize = 0;
  // the cache and the stack of translated code
  int FCacheFile = -1;
  Byte* FCacheWrite = nullptr;
  uint64_t FCacheRun = 0;
  size_t FCacheUsed = 0;
  size_t FThunksEnd = 0;
  Byte* FStack = nullptr;
  uint64_t FThunk[thCount] = {};
  uint64_t FEnter = 0, FExit = 0, FAbort = 0;
  // the translations
  std::vector<TUnit> FUnits;                   // in placement order, so by host address
  std::unordered_map<uint32_t, TEntryRef> FEntries;
  std::vector<TSite> FSites;
  std::unordered_map<uint64_t, uint32_t> FSiteByReturn;     // host return address -> site
  std::unordered_multimap<uint32_t, uint32_t> FSitesByTarget;
  std::unordered_map<uint32_t, uint64_t> FHostThunks;      // stub index -> its host thunk
  std::set<uint32_t> FRefused;                 // guest addresses that cannot be translated now
  std::set<uint32_t> FReported;                // refusals said on standard error
  uint64_t FGeneration = 1;
  // The entry the last run started from, with every routine it calls translated in that generation.
  struct TLastRun { uint32_t Guest = 0; uint64_t Host = 0; uint64_t Generation = 0; } FLastRun;
  // the runs
  TDSTranslatedContext FContext;
  std::unique_ptr<TDSCpu> FEmulator;           // runs what cannot be translated
};

void TcpOnSignal(int ASignal, siginfo_t* AInfo, void* AContext)
{
  TTranslatedCpu* Cpu = TcpActive;
  if (Cpu && Cpu->HandleSignal(ASignal, AInfo, static_cast<ucontext_t*>(AContext)))
    return;
  DSChainSignal(TcpPrevious[ASignal], ASignal, AInfo, AContext);
}

bool TcpInstallHandlers()
{
  static std::once_flag Once;
  static bool Installed = false;
  std::call_once(Once, [] {
    Installed = DSInstallFaultHandler(&TcpOnSignal, TcpSignals, int(std::size(TcpSignals)), TcpPrevious);
  });
  return Installed;
}

// ---- construction

bool TTranslatedCpu::Open(String& AReason)
{
  AReason = TcpUnavailable();
  if (!AReason.empty())
    return false;
  if (!TcpInstallHandlers()) {
    AReason = "the fault handlers cannot be installed";
    return false;
  }
  FMemorySize = TDSSandbox::StackTop - TDSSandbox::StubBase;
  void* Reserve = mmap(nullptr, TcpReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Reserve == MAP_FAILED) {
    AReason = "8 GiB of address space cannot be reserved for the guest";
    return false;
  }
  FReserve = static_cast<Byte*>(Reserve);
  FBase = FReserve + TcpGuard;
  if (!DSOpenGuestMemory(FMemorySize, FMemoryFile, FMemory, AReason))
    return false;
  for (uint64_t Mirror : {uint64_t(0), 4 * TcpGiB}) {
    Byte* At = FBase + Mirror + TDSSandbox::StubBase;
    if (mmap(At, FMemorySize, PROT_NONE, MAP_SHARED | MAP_FIXED, FMemoryFile, 0) == MAP_FAILED) {
      AReason = "the guest regions cannot be mapped";
      return false;
    }
    for (const TTcpRegion& R : TcpRegions)
      if (mprotect(FBase + Mirror + R.Base, R.Size, R.Prot) != 0) {
        AReason = "the guest regions cannot be protected";
        return false;
      }
  }
  FCacheFile = int(syscall(SYS_memfd_create, "tervane-translations", 1u));
  if (FCacheFile < 0 || ftruncate(FCacheFile, off_t(TcpCacheSize)) != 0) {
    AReason = "no memory file for the translations";
    return false;
  }
  void* Write = mmap(nullptr, TcpCacheSize, PROT_READ | PROT_WRITE, MAP_SHARED, FCacheFile, 0);
  void* Run = mmap(nullptr, TcpCacheSize, PROT_READ | PROT_EXEC, MAP_SHARED, FCacheFile, 0);
  if (Write == MAP_FAILED || Run == MAP_FAILED) {
    if (Write != MAP_FAILED)
      munmap(Write, TcpCacheSize);
    if (Run != MAP_FAILED)
      munmap(Run, TcpCacheSize);
    AReason = "the translations cannot be mapped to run";
    return false;
  }
  FCacheWrite = static_cast<Byte*>(Write);
  FCacheRun = reinterpret_cast<uint64_t>(Run);
  void* Stack = mmap(nullptr, TcpStackSize + TcpStackGuard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Stack == MAP_FAILED || mprotect(static_cast<Byte*>(Stack) + TcpStackGuard, TcpStackSize, PROT_READ | PROT_WRITE) != 0) {
    if (Stack != MAP_FAILED)
      munmap(Stack, TcpStackSize + TcpStackGuard);
    AReason = "no stack for translated code";
    return false;
  }
  FStack = static_cast<Byte*>(Stack);
  FContext.StackRsp = reinterpret_cast<uint64_t>(FStack + TcpStackGuard + TcpStackSize);
  FContext.Cpu = this;
  FContext.Base = reinterpret_cast<uint64_t>(FBase);
  FData = FBase + TDSSandbox::StubBase;
  FContext.OnTrap = reinterpret_cast<void*>(&TTranslatedCpu::OnTrap);
  FContext.OnResolve = reinterpret_cast<void*>(&TTranslatedCpu::OnResolve);
  FContext.OnLookup = reinterpret_cast<void*>(&TTranslatedCpu::OnLookup);
  FContext.OnFault = reinterpret_cast<void*>(&TTranslatedCpu::OnFault);
  FContext.OnHost = reinterpret_cast<void*>(&TTranslatedCpu::OnHost);
  FContext.OnHostFailed = reinterpret_cast<void*>(&TTranslatedCpu::OnHostFailed);
  WriteThunks();
  return true;
}

TTranslatedCpu::~TTranslatedCpu()
{
  FEmulator.reset();
  if (FStack)
    munmap(FStack, TcpStackSize + TcpStackGuard);
  if (FCacheRun)
    munmap(reinterpret_cast<void*>(FCacheRun), TcpCacheSize);
  if (FCacheWrite)
    munmap(FCacheWrite, TcpCacheSize);
  if (FCacheFile >= 0)
    close(FCacheFile);
  if (FMemory)
    munmap(FMemory, FMemorySize);
  if (FMemoryFile >= 0)
    close(FMemoryFile);
  if (FReserve)
    munmap(FReserve, TcpReserve);
}

TDSCpu& TTranslatedCpu::Emulator()
{
  if (!FEmulator)
    FEmulator = DSCreateEmulatedCpu(FSandbox, FMemory);
  return *FEmulator;
}

// The routines at the head of the cache. Register use: see translation.h; r13 keeps the stack of
// translated code while a thunk is in C++ (C++ preserves it, Enter saves it).
void TTranslatedCpu::WriteThunks()
{
  TTcpCode C(FCacheWrite);
  const uint64_t Context = reinterpret_cast<uint64_t>(&FContext);
  // movzx eax, word [rsp]; and eax, 0F3Fh; cmp eax, 033Fh: ZF when the control word at [rsp] runs the
  // x87 as 037Fh does (the bits the processor ignores aside: the engine sets 133Fh)
  const std::initializer_list<int> GuestWord = {0x0F, 0xB7, 0x04, 0x24, 0x25, 0x3F, 0x0F, 0x00, 0x00, 0x3D, 0x3F, 0x03, 0x00, 0x00};

  // Enter(context: rdi, translation: rsi, guest esp: edx) -> rax: EAX, or bit 32 when abandoned
  const uint32_t Enter = C.Here();
  C.B({0x55, 0x53, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57})   // push rbp, rbx, r12..r15
    .B({0x48, 0x83, 0xEC, 0x18})               // sub rsp, 24: [rsp] host control word, [rsp+2] set when the
                                               //   x87 was reset since, [rsp+3] outer X87Touched, [rsp+8] outer
                                               //   HostRsp, [rsp+16] outer X87State
    .B({0xD9, 0x3C, 0x24})                     // fnstcw [rsp]
    .B({0x49, 0x89, 0xFC})                     // mov r12, rdi
    .B({0x49, 0x8B, 0x04, 0x24})               // mov rax, [r12]
    .B({0x48, 0x89, 0x44, 0x24, 0x08})         // mov [rsp+8], rax
    .B({0x49, 0x8B, 0x44, 0x24, 0x40})         // mov rax, [r12+64]
    .B({0x48, 0x89, 0x44, 0x24, 0x10})         // mov [rsp+16], rax
    .B({0x41, 0x8A, 0x44, 0x24, 0x58})         // mov al, [r12+88]
    .B({0x88, 0x44, 0x24, 0x03})               // mov [rsp+3], al
    .B({0x49, 0x89, 0x24, 0x24})               // mov [r12], rsp
  // Every run starts from the x87 the emulator's starts from: empty, control word 037Fh and a clear
  // status word. The x87 is empty here (host code leaves it so at a call), but its status word holds
  // whatever earlier code, host or guest, left in it, which the guest reads with FNSTSW.
    .B({0xDB, 0xE3})                           // fninit
    .B({0xC6, 0x44, 0x24, 0x02, 0x01})         // mov byte [rsp+2], 1: the host's control word back at the end
    .B({0x49, 0xC7, 0x44, 0x24, 0x40}).D(0)    // mov qword [r12+64], 0
    .B({0x41, 0xC6, 0x44, 0x24, 0x58, 0x00})   // mov byte [r12+88], 0
    .B({0x4D, 0x8B, 0x7C, 0x24, 0x18})         // mov r15, [r12+24]
    .B({0x41, 0x89, 0xD6})                     // mov r14d, edx
    .B({0x49, 0x8B, 0x64, 0x24, 0x08})         // mov rsp, [r12+8]
    .B({0x49, 0x89, 0xF2})                     // mov r10, rsi
    .B({0x31, 0xC0, 0x31, 0xC9, 0x31, 0xD2, 0x31, 0xDB, 0x31, 0xED, 0x31, 0xF6, 0x31, 0xFF})
    .B({0x41, 0xFF, 0xD2});                    // call r10
  const uint32_t Check = C.Here();
  C.B({0x41, 0x81, 0xFB}).D(TDSSandbox::StopAddress);   // cmp r11d, StopAddress
  const uint32_t ToExit = C.Short({0x74});     // je Exit
  const uint32_t LookupCall = C.Near({0xE8});  // call Lookup: a return elsewhere runs on from here
  C.B({0x41, 0xFF, 0xD2})                      // call r10
    .To({0xE9}, Check);
  // Exit: the guest returned to StopAddress (or jumped there) with EAX
  C.Land(ToExit);
  const uint32_t Exit = C.Here();
  C.B({0x41, 0x89, 0xC1})                      // mov r9d, eax
    .B({0x49, 0x83, 0x7C, 0x24, 0x40, 0x00});  // cmp qword [r12+64], 0
  const uint32_t Clean = C.Short({0x74});      // je: the guest left the x87 as it found it
  C.B({0xDB, 0xE3})                            // fninit
    .B({0x4D, 0x8B, 0x14, 0x24, 0x41, 0xC6, 0x42, 0x02, 0x01})   // mov r10, [r12]; mov byte [r10+2], 1
    .Land(Clean)
    .B({0x4C, 0x89, 0xC8});                    // mov rax, r9
  const uint32_t Leave = C.Here();
  C.B({0x49, 0x8B, 0x24, 0x24})                // mov rsp, [r12]: the frame of Enter
    .B({0x48, 0x8B, 0x54, 0x24, 0x08})         // mov rdx, [rsp+8]
    .B({0x49, 0x89, 0x14, 0x24})               // mov [r12], rdx
    .B({0x48, 0x8B, 0x54, 0x24, 0x10})         // mov rdx, [rsp+16]
    .B({0x49, 0x89, 0x54, 0x24, 0x40})         // mov [r12+64], rdx: the outer run's X87State
    .B({0x8A, 0x54, 0x24, 0x03})               // mov dl, [rsp+3]
    .B({0x41, 0x88, 0x54, 0x24, 0x58})         // mov [r12+88], dl: and its X87Touched
    .B({0x80, 0x7C, 0x24, 0x02, 0x00});        // cmp byte [rsp+2], 0
  const uint32_t SameWord = C.Short({0x74});   // je: the host's control word is still in force
  C.B({0xD9, 0x2C, 0x24})                      // fldcw [rsp]
    .Land(SameWord)                            // DF is clear: guest code has neither STD nor POPF
    .B({0x48, 0x83, 0xC4, 0x18})               // add rsp, 24
    .B({0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5B, 0x5D, 0xC3});   // pop r15..r12, rbx, rbp; ret
  // Abort: the signal handler and failed thunks leave a run here
  const uint32_t Abort = C.Here();
  C.B({0x49, 0xBC}).Q(Context)                 // mov r12, &context
    .B({0xDB, 0xE3})                           // fninit
    .B({0x4D, 0x8B, 0x14, 0x24, 0x41, 0xC6, 0x42, 0x02, 0x01})   // mov r10, [r12]; mov byte [r10+2], 1
    .B({0x48, 0xB8}).Q(Abandoned)             // mov rax, abandoned
    .To({0xE9}, Leave);

  // The C++ side of a thunk runs on the thread's stack: mov r13, rsp; mov rsp, [r12]; mov rdi, [r12+16]
  const std::initializer_list<int> ToHost = {0x49, 0x89, 0xE5, 0x49, 0x8B, 0x24, 0x24, 0x49, 0x8B, 0x7C, 0x24, 0x10};
  const std::initializer_list<int> SaveGuest = {0x50, 0x51, 0x52, 0x56, 0x57};       // push rax, rcx, rdx, rsi, rdi
  const std::initializer_list<int> RestoreGuest = {0x5F, 0x5E, 0x5A, 0x59, 0x58};
  // back on the translation stack; 0: abort; else r10 := rax
  auto Back = [&] {
    C.B({0x4C, 0x89, 0xEC, 0x48, 0x85, 0xC0})  // mov rsp, r13; test rax, rax
      .To({0x0F, 0x84}, Abort)                 // jz Abort
      .B({0x49, 0x89, 0xC2});                  // mov r10, rax
  };

  // Lookup: r11d the guest address -> r10 its translation
  const uint32_t Lookup = C.Here();
  C.B(SaveGuest).B(ToHost)
    .B({0x44, 0x89, 0xDE, 0x44, 0x89, 0xF2, 0x89, 0xE9})   // mov esi, r11d; mov edx, r14d; mov ecx, ebp
    .B({0x41, 0xFF, 0x54, 0x24, 0x30});        // call [r12+48]
  Back();
  C.B(RestoreGuest).B({0xC3});
  C.LandNear(LookupCall, Lookup);
  // Miss: jumped to with r11d
  const uint32_t Miss = C.Here();
  C.To({0xE8}, Lookup).B({0x41, 0xFF, 0xE2});  // call Lookup; jmp r10
  // Resolve: a direct call whose callee was not placed; [rsp] the call's return
  const uint32_t Resolve = C.Here();
  C.B(SaveGuest).B(ToHost)
    .B({0x49, 0x8B, 0x75, 0x28, 0x44, 0x89, 0xF2, 0x89, 0xE9})   // mov rsi, [r13+40]; mov edx, r14d; mov ecx, ebp
    .B({0x41, 0xFF, 0x54, 0x24, 0x28});        // call [r12+40]
  Back();
  C.B(RestoreGuest).B({0x41, 0xFF, 0xE2});     // jmp r10
  // Trap: r10d the stub; guest ECX, EDX, ESI and EDI kept, EAX the result
  const uint32_t Trap = C.Here();
  C.B({0x51, 0x52, 0x56, 0x57})                // push rcx, rdx, rsi, rdi
    .B({0x49, 0x89, 0xE5})                     // mov r13, rsp
    .B({0x4D, 0x8B, 0x44, 0x24, 0x08})         // mov r8, [r12+8]
    .B({0x49, 0x89, 0x64, 0x24, 0x08})         // mov [r12+8], rsp: nested runs start below here
    .B({0x49, 0x8B, 0x24, 0x24})               // mov rsp, [r12]
    .B({0x41, 0x50, 0x48, 0x83, 0xEC, 0x78})   // push r8; sub rsp, 120: [rsp] x87 image, [rsp+108] the guest's
                                               //   x87 status word, [rsp+112] set when the image is the whole x87
    .B({0x89, 0xC1})                           // mov ecx, eax
    .B({0xC6, 0x44, 0x24, 0x70, 0x00})         // mov byte [rsp+112], 0
    .B({0x49, 0x83, 0x7C, 0x24, 0x40, 0x00});  // cmp qword [r12+64], 0
  const uint32_t Counted = C.Short({0x74});    // je Keep: the x87 as the run found it, but its status word
  // The tag word tells whether every register is free, as the host's code needs them.
  C.B({0xD9, 0x34, 0x24})                      // fnstenv [rsp], which masks the exceptions after it
    .Bytes(DSCopyX87Status(108))
    .B({0x66, 0x83, 0x7C, 0x24, 0x08, 0xFF});  // cmp word [rsp+8], 0FFFFh
  const uint32_t InUse = C.Short({0x75});      // jne Save
  C.B(GuestWord);
  const uint32_t OtherWord = C.Short({0x75});  // jne Save
  C.B({0x49, 0xC7, 0x44, 0x24, 0x40}).D(0);   // mov qword [r12+64], 0: only the status word to keep
  const uint32_t Unused = C.Short({0xEB});
  C.Land(InUse).Land(OtherWord)
    .B({0xD9, 0x2C, 0x24})                     // Save: fldcw [rsp]: the guest's control word again
    .B({0xDD, 0x34, 0x24})                     // fnsave [rsp], which leaves the x87 as fninit does
    .B({0xC6, 0x44, 0x24, 0x70, 0x01});        // mov byte [rsp+112], 1
  const uint32_t Saved = C.Short({0xEB});
  C.Land(Counted)
    .Bytes(TcpKeepX87Status(108))              // Keep
    .Land(Unused).Land(Saved)
    .B({0x49, 0x8B, 0x7C, 0x24, 0x10})         // Call: mov rdi, [r12+16]
    .B({0x44, 0x89, 0xD6, 0x44, 0x89, 0xF2, 0x41, 0x89, 0xE8})   // mov esi, r10d; mov edx, r14d; mov r8d, ebp
    .B({0x41, 0xFF, 0x54, 0x24, 0x20})         // call [r12+32]
    .B({0x80, 0x7C, 0x24, 0x70, 0x00});        // cmp byte [rsp+112], 0
  const uint32_t Unsaved = C.Short({0x74});
  C.B({0xDD, 0x24, 0x24});                     // frstor [rsp]: X87State is the guest's again
  const uint32_t Restored = C.Short({0xEB});
  C.Land(Unsaved)
    .Bytes(DSRestoreX87Status(108))
    .Land(Restored)
    .B({0x48, 0x83, 0xC4, 0x78, 0x41, 0x58})   // add rsp, 120; pop r8
    .B({0x4D, 0x89, 0x44, 0x24, 0x08})         // mov [r12+8], r8
    .B({0x48, 0x0F, 0xBA, 0xE0, 0x20})         // bt rax, 32
    .To({0x0F, 0x82}, Abort)                   // jc Abort
    .B({0x4C, 0x89, 0xEC, 0x5F, 0x5E, 0x5A, 0x59, 0xC3});   // mov rsp, r13; pop rdi, rsi, rdx, rcx; ret
  // Fault: r10d the guest address, r11d the kind
  const uint32_t Fault = C.Here();
  C.B({0x49, 0x8B, 0x24, 0x24, 0x49, 0x8B, 0x7C, 0x24, 0x10})   // mov rsp, [r12]; mov rdi, [r12+16]
    .B({0x44, 0x89, 0xD6, 0x44, 0x89, 0xDA, 0x44, 0x89, 0xF1, 0x41, 0x89, 0xE8})   // esi r10d, edx r11d, ecx r14d, r8d ebp
    .B({0x41, 0xFF, 0x54, 0x24, 0x38})         // call [r12+56]
    .To({0xE9}, Abort);

  FEnter = FCacheRun + Enter;
  FExit = FCacheRun + Exit;
  FAbort = FCacheRun + Abort;
  FThunk[thResolve] = FCacheRun + Resolve;
  FThunk[thLookup] = FCacheRun + Lookup;
  FThunk[thMiss] = FCacheRun + Miss;
  FThunk[thTrap] = FCacheRun + Trap;
  FThunk[thFault] = FCacheRun + Fault;
  FThunksEnd = (C.Here() + 63) & ~size_t(63);
  FCacheUsed = FThunksEnd;
}

// ---- translations

const Byte* TTranslatedCpu::CodeAt(uint32_t AAddress, uint32_t& AAvailable, Byte& AFault) const
{
  const TTcpRegion* R = TcpRegionOf(AAddress);
  if (!R || !R->Code) {
    AAvailable = 0;
    AFault = R ? fkFetchProtected : fkFetchUnmapped;
    return nullptr;
  }
  AAvailable = R->Base + R->Size - AAddress;
  return FMemory + (AAddress - TDSSandbox::StubBase);
}

uint64_t TTranslatedCpu::HostOf(uint32_t AGuest, String& AError)
{
  if (AGuest == TDSSandbox::StopAddress)
    return FExit;
  auto Found = FEntries.find(AGuest);
  if (Found != FEntries.end())
    return Found->second.Host;
  if (FRefused.count(AGuest)) {
    AError = "Script sandbox: the code at $" + IntToHex(AGuest, 8) + " cannot be translated";
    return 0;
  }
  TDSTranslation T;
  if (!DSTranslate(*this, AGuest, T, AError)) {
    FRefused.insert(AGuest);
    return 0;
  }
  return Place(T, AError);
}

uint64_t TTranslatedCpu::Place(TDSTranslation& T, String& AError)
{
  const size_t Size = (T.Code.size() + 15) & ~size_t(15);
  if (Size + T.Hosts.size() * TcpHostThunkSize > TcpCacheSize - FCacheUsed) {
    AError = "Script sandbox: the translation cache is full";
    return 0;
  }
  std::vector<uint64_t> Hosts;
  for (const TDSTranslation::THostField& F : T.Hosts)
    Hosts.push_back(HostThunk(F.Stub));
  const uint64_t Host = FCacheRun + FCacheUsed;
  std::memcpy(Writable(Host), T.Code.data(), T.Code.size());
  FCacheUsed += Size;
  for (const TDSTranslation::TThunkField& F : T.Thunks)
    PatchRel32(Host + F.At, FThunk[F.Thunk]);
  for (size_t K = 0; K < Hosts.size(); ++K)
    PatchRel32(Host + T.Hosts[K].At, Hosts[K]);
  const uint32_t Index = uint32_t(FUnits.size());
  TUnit U;
  U.Host = Host;
  U.Size = uint32_t(T.Code.size());
  U.GuestLow = T.GuestLow;
  U.GuestHigh = T.GuestHigh;
  U.Lines = std::move(T.Lines);
  for (const TDSTranslation::TCallField& F : T.Calls) {
    const uint32_t Site = uint32_t(FSites.size());
    const uint64_t Field = Host + F.At;
    FSites.push_back({Field, F.Target, Index, false, false});
    FSiteByReturn[Field + 4] = Site;
    FSitesByTarget.emplace(F.Target, Site);
    U.CallTargets.push_back(F.Target);
    const auto Known = FEntries.find(F.Target);
    if (Known != FEntries.end() || F.Target == TDSSandbox::StopAddress) {
      PatchRel32(Field, Known != FEntries.end() ? Known->second.Host : FExit);
      FSites.back().Linked = true;
    } else {
      PatchRel32(Field, FThunk[thResolve]);
    }
  }
  std::sort(U.CallTargets.begin(), U.CallTargets.end());
  U.CallTargets.erase(std::unique(U.CallTargets.begin(), U.CallTargets.end()), U.CallTargets.end());
  FUnits.push_back(std::move(U));
  for (const TDSTranslation::TEntry& E : T.Entries) {
    if (!FEntries.emplace(E.Guest, TEntryRef{Host + E.Host, Index}).second)
      continue;
    auto Waiting = FSitesByTarget.equal_range(E.Guest);
    for (auto It = Waiting.first; It != Waiting.second; ++It) {
      TSite& S = FSites[It->second];
      if (!S.Linked && !S.Dead) {
        PatchRel32(S.Field, Host + E.Host);
        S.Linked = true;
      }
    }
  }
  return Host + T.Entries.front().Host;
}

// The host thunk of a stub with a binding calls the binding's adapter on the thread's stack, as
// the trap thunk does but for the binding kept here instead of looked up. Guest code that holds
// x87 values at the call goes through the trap thunk, which keeps them; so does a stub without a
// binding, where the trap says so.
uint64_t TTranslatedCpu::HostThunk(uint32_t AStub)
{
  const auto Known = FHostThunks.find(AStub);
  if (Known != FHostThunks.end())
    return Known->second;
  const uint64_t Host = FCacheRun + FCacheUsed;
  TTcpCode C(Writable(Host));
  const auto To = [&](uint64_t ATarget) { return uint32_t(ATarget - Host); };
  const TDSHostBinding* Binding = BindingOf(int(AStub));
  uint32_t InUse = 0;
  if (Binding) {
    C.B({0x49, 0x83, 0x7C, 0x24, 0x40, 0x00}); // cmp qword [r12+64], 0
    InUse = C.Near({0x0F, 0x85});              // jne Trap
    C.B({0x51, 0x52, 0x56, 0x57})              // push rcx, rdx, rsi, rdi
      .B({0x49, 0x89, 0xE5})                   // mov r13, rsp
      .B({0x4D, 0x8B, 0x44, 0x24, 0x08})       // mov r8, [r12+8]
      .B({0x49, 0x89, 0x64, 0x24, 0x08})       // mov [r12+8], rsp: nested runs start below here
      .B({0x49, 0x8B, 0x24, 0x24})             // mov rsp, [r12]
      .B({0x41, 0x50, 0x48, 0x83, 0xEC, 0x28}) // push r8; sub rsp, 40: [rsp] room for an x87 image, [rsp+32] status word
      .Bytes(TcpKeepX87Status(32))
      .B({0x89, 0xC2, 0x44, 0x89, 0xF1})       // mov edx, eax; mov ecx, r14d
      .B({0x49, 0x8B, 0x7C, 0x24, 0x10})       // mov rdi, [r12+16]
      .B({0x48, 0xBE}).Q(reinterpret_cast<uint64_t>(Binding))   // mov rsi, binding
      .B({0x41, 0xFF, 0x54, 0x24, 0x48})       // call [r12+72]
      .Bytes(DSRestoreX87Status(32))
      .B({0x48, 0x83, 0xC4, 0x28, 0x41, 0x58}) // add rsp, 40; pop r8
      .B({0x4D, 0x89, 0x44, 0x24, 0x08})       // mov [r12+8], r8
      .B({0x48, 0x0F, 0xBA, 0xE0, 0x20});      // bt rax, 32
    const uint32_t Failed = C.Short({0x72});   // jc Failed
    C.B({0x4C, 0x89, 0xEC, 0x5F, 0x5E, 0x5A, 0x59, 0xC3});   // mov rsp, r13; pop rdi, rsi, rdx, rcx; ret
    C.Land(Failed)
      .B({0x49, 0x8B, 0x7C, 0x24, 0x10})       // Failed: mov rdi, [r12+16]
      .B({0xBE}).D(AStub)                      // mov esi, stub
      .B({0x44, 0x89, 0xF2, 0x89, 0xE9})       // mov edx, r14d; mov ecx, ebp
      .B({0x41, 0xFF, 0x54, 0x24, 0x50})       // call [r12+80]
      .To({0xE9}, To(FAbort));
  }
  if (Binding)
    C.LandNear(InUse, C.Here());
  C.B({0x41, 0xBA}).D(AStub)                   // Trap: mov r10d, stub
    .To({0xE9}, To(FThunk[thTrap]));            // jmp: it returns to the call
  FCacheUsed += TcpHostThunkSize;
  return FHostThunks[AStub] = Host;
}

uint64_t TTranslatedCpu::PrepareRun(uint32_t AEntry)
{
  if (FLastRun.Guest == AEntry && FLastRun.Generation == FGeneration)
    return FLastRun.Host;
  String Error;
  uint32_t Failed = AEntry;
  uint64_t Host = HostOf(AEntry, Error);
  if (Host && Host != FExit) {
    const uint32_t First = FEntries.at(AEntry).Unit;
    if (FUnits[First].Verified == FGeneration) {
      FLastRun = {AEntry, Host, FGeneration};
      return Host;
    }
    std::vector<uint32_t> Queue = {First};
    std::set<uint32_t> Seen = {First};
    for (size_t K = 0; Host && K < Queue.size(); ++K) {
      const std::vector<uint32_t> Targets = FUnits[Queue[K]].CallTargets;
      for (uint32_t Target : Targets) {
        if (Target == TDSSandbox::StopAddress)
          continue;
        if (!HostOf(Target, Error)) {
          Failed = Target;
          Host = 0;
          break;
        }
        const uint32_t Unit = FEntries.at(Target).Unit;
        if (FUnits[Unit].Verified != FGeneration && Seen.insert(Unit).second)
          Queue.push_back(Unit);
      }
    }
    if (Host) {
      for (uint32_t Unit : Queue)
        FUnits[Unit].Verified = FGeneration;
      FLastRun = {AEntry, Host, FGeneration};
    }
  }
  if (!Host && FReported.insert(Failed).second)
    std::fprintf(stderr, "%s; the emulator runs it\n", Error.c_str());
  return Host;
}

void TTranslatedCpu::Flush()
{
  FUnits.clear();
  FEntries.clear();
  FSites.clear();
  FSiteByReturn.clear();
  FSitesByTarget.clear();
  FRefused.clear();
  FHostThunks.clear();
  FCacheUsed = FThunksEnd;
  ++FGeneration;
}

void TTranslatedCpu::CodeReleased(TDSGuestAddress AAddress, uint32_t ASize)
{
  const uint64_t End = uint64_t(AAddress) + ASize;
  ++FGeneration;
  FRefused.clear();
  for (uint32_t Index = 0; Index < FUnits.size(); ++Index) {
    TUnit& U = FUnits[Index];
    if (U.Dead || U.GuestHigh <= AAddress || U.GuestLow >= End)
      continue;
    // A return into the dropped code meets INT3 there, as the emulator meets the freed bytes.
    U.Dead = true;
    std::memset(Writable(U.Host), 0xCC, U.Size);
  }
  for (auto It = FEntries.begin(); It != FEntries.end();)
    It = FUnits[It->second.Unit].Dead ? FEntries.erase(It) : std::next(It);
  for (TSite& S : FSites) {
    if (FUnits[S.Unit].Dead)
      S.Dead = true;
    else if (S.Linked && S.Target >= AAddress && S.Target < End) {
      PatchRel32(S.Field, FThunk[thResolve]);
      S.Linked = false;
    }
  }
  if (FEmulator)
    FEmulator->CodeReleased(AAddress, ASize);
}

// ---- runs

uint32_t TTranslatedCpu::Execute(TDSGuestAddress AEntry, TDSGuestAddress AEsp, TDSGuestRegisters& AStopped)
{
  BeginRun(AEntry, AEsp, AStopped);
  if (FLevel == 0 && FCacheUsed > TcpCacheSize / 4 * 3)
    Flush();
  const uint64_t Host = PrepareRun(AEntry);
  if (!Host)
    return Emulator().Execute(AEntry, AEsp, AStopped);
  FFault = TDSFault();
  FHostError = nullptr;
  const auto Enter = reinterpret_cast<uint64_t (*)(TDSTranslatedContext*, uint64_t, uint32_t)>(FEnter);
  TTranslatedCpu* const Outer = TcpActive;
  TcpActive = this;
  ++FLevel;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const uint64_t Answer = Enter(&FContext, Host, AEsp);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  --FLevel;
  TcpActive = Outer;
  return EndRun(Answer, AStopped);
}

uint64_t TTranslatedCpu::OnTrap(TTranslatedCpu* ACpu, uint32_t AStub, uint32_t AEsp, uint32_t AEax, uint32_t AEbp) noexcept
{
  const TDSGuestAddress Stub = TDSSandbox::StubBase + AStub * TDSSandbox::StubStride;
  return ACpu->HostCall(int(AStub), Stub, AEax, {Stub + 2, AEsp, AEbp}, AEsp);
}

uint64_t TTranslatedCpu::OnHost(TTranslatedCpu* ACpu, const TDSHostBinding* ABinding, uint32_t AEax, uint32_t AEsp) noexcept
{
  return ACpu->GuardedHostCall(AEsp, [&] { return ACpu->Call(*ABinding, AEsp + 4, AEax); });
}

void TTranslatedCpu::OnHostFailed(TTranslatedCpu* ACpu, uint32_t AStub, uint32_t AEsp, uint32_t AEbp) noexcept
{
  const TDSGuestAddress Stub = TDSSandbox::StubBase + AStub * TDSSandbox::StubStride;
  ACpu->HostCallFailed(int(AStub), Stub, {Stub + 2, AEsp, AEbp});
}

uint64_t TTranslatedCpu::OnResolve(TTranslatedCpu* ACpu, uint64_t AReturn, uint32_t AEsp, uint32_t AEbp) noexcept
{
  try {
    const TSite& S = ACpu->FSites.at(ACpu->FSiteByReturn.at(AReturn));
    const uint32_t Target = S.Target;
    const uint64_t Field = S.Field;
    String Error;
    const uint64_t Host = ACpu->HostOf(Target, Error);
    if (!Host) {
      ACpu->FHostError = std::make_exception_ptr(EDSScriptError(Error));
      ACpu->FStopped = {Target, AEsp, AEbp};
      return 0;
    }
    ACpu->PatchRel32(Field, Host);
    ACpu->FSites[ACpu->FSiteByReturn.at(AReturn)].Linked = true;
    return Host;
  } catch (...) {
    ACpu->FHostError = std::current_exception();
    ACpu->FStopped = {0, AEsp, AEbp};
    return 0;
  }
}

uint64_t TTranslatedCpu::OnLookup(TTranslatedCpu* ACpu, uint32_t AGuest, uint32_t AEsp, uint32_t AEbp) noexcept
{
  try {
    uint32_t Available = 0;
    Byte Fault = fkNone;
    if (AGuest != TDSSandbox::StopAddress && !ACpu->CodeAt(AGuest, Available, Fault)) {
      ACpu->FFault = {Fault, AGuest, AGuest};
      ACpu->FStopped = {AGuest, AEsp, AEbp};
      return 0;
    }
    String Error;
    const uint64_t Host = ACpu->HostOf(AGuest, Error);
    if (!Host) {
      ACpu->FHostError = std::make_exception_ptr(EDSScriptError(Error));
      ACpu->FStopped = {AGuest, AEsp, AEbp};
    }
    return Host;
  } catch (...) {
    ACpu->FHostError = std::current_exception();
    ACpu->FStopped = {AGuest, AEsp, AEbp};
    return 0;
  }
}

void TTranslatedCpu::OnFault(TTranslatedCpu* ACpu, uint32_t AAddress, uint32_t AKind, uint32_t AEsp, uint32_t AEbp) noexcept
{
  TDSFault F;
  F.Kind = Byte(AKind);
  F.Interrupt = int((AKind >> 8) & 0xFF);
  F.Eip = AAddress;
  if (F.Kind == fkFetchUnmapped || F.Kind == fkFetchProtected)
    F.Address = AAddress;
  ACpu->FFault = F;
  ACpu->FStopped = {AAddress, AEsp, AEbp};
}

// ---- faults

TTranslatedCpu::TLineHit TTranslatedCpu::LineAt(uint64_t AHost) const
{
  auto U = std::upper_bound(FUnits.begin(), FUnits.end(), AHost, [](uint64_t A, const TUnit& B) { return A < B.Host; });
  if (U == FUnits.begin())
    return {};
  --U;
  if (AHost >= U->Host + U->Size)
    return {};
  const uint32_t Offset = uint32_t(AHost - U->Host);
  auto L = std::upper_bound(U->Lines.begin(), U->Lines.end(), Offset,
                            [](uint32_t A, const TDSTranslation::TLine& B) { return A < B.Host; });
  if (L == U->Lines.begin())
    return {};
  --L;
  return {&*U, L->Guest, L->Flags};
}

void TTranslatedCpu::Abandon(ucontext_t* AContext, const TDSFault& AFault) noexcept
{
  greg_t* G = AContext->uc_mcontext.gregs;
  FFault = AFault;
  FStopped = {AFault.Eip, uint32_t(G[REG_R14]), uint32_t(G[REG_RBP])};
  G[REG_RIP] = greg_t(FAbort);
  G[REG_RSP] = greg_t(FContext.HostRsp);
  G[REG_R12] = greg_t(reinterpret_cast<uint64_t>(&FContext));
  G[REG_EFL] &= ~greg_t(0x40500);              // AC, DF and TF
}

bool TTranslatedCpu::HandleSignal(int ASignal, const siginfo_t* AInfo, ucontext_t* AContext) noexcept
{
  greg_t* G = AContext->uc_mcontext.gregs;
  const uint64_t Rip = uint64_t(G[REG_RIP]);
  if (FLevel == 0 || !InCache(Rip))
    return false;
  const uint64_t Address = reinterpret_cast<uint64_t>(AInfo->si_addr);
  const uint64_t StackLow = reinterpret_cast<uint64_t>(FStack);
  const TLineHit Hit = LineAt(Rip);
  TDSFault F;
  F.Eip = Hit.Guest;
  if ((ASignal == SIGSEGV || ASignal == SIGBUS) && Address >= StackLow && Address < StackLow + TcpStackGuard) {
    F.Kind = fkWriteUnmapped;                  // the stack of translated code is full: calls that never return
    F.Address = TDSSandbox::GuardBase;
    Abandon(AContext, F);
    return true;
  }
  if (ASignal == SIGTRAP) {
    const TLineHit Before = LineAt(Rip - 1);
    if (!Before.Unit || !Before.Unit->Dead)
      return false;
    F.Kind = fkBreakpoint;                     // INT3 where freed code was
    F.Eip = Before.Guest + 1;
    Abandon(AContext, F);
    return true;
  }
  if (!Hit.Unit)
    return false;
  if (ASignal == SIGFPE) {
    F.Kind = fkDivide;
  } else {
    const uint32_t Guest = uint32_t(Address - reinterpret_cast<uint64_t>(FBase));
    const bool Write = G[REG_ERR] & 2;
    F.Address = Guest;
    if (G[REG_TRAPNO] != 14)
      F.Kind = fkMemory;
    else if (TcpRegionOf(Guest))
      F.Kind = Write ? fkWriteProtected : fkReadProtected;
    else
      F.Kind = Write && !(Hit.Flags & TDSTranslation::lfReadFirst) ? fkWriteUnmapped : fkReadUnmapped;
  }
  Abandon(AContext, F);
  return true;
}

void TTranslatedCpu::Interrupt(void* AUContext) noexcept
{
  auto* U = static_cast<ucontext_t*>(AUContext);
  const uint64_t Rip = uint64_t(U->uc_mcontext.gregs[REG_RIP]);
  if (FLevel > 0 && InCache(Rip)) {
    const TLineHit Hit = LineAt(Rip);
    if (Hit.Unit)
      Abandon(U, {fkBudget, 0, Hit.Guest});
    return;
  }
  if (FEmulator)
    FEmulator->Interrupt(AUContext);
}

} // namespace

bool DSTranslatedCpuAvailable(String* AReason)
{
  const String Reason = TcpUnavailable();
  if (AReason)
    *AReason = Reason;
  return Reason.empty();
}

std::unique_ptr<TDSCpu> DSCreateTranslatedCpu(TDSSandbox& ASandbox, String& AReason)
{
  auto Cpu = std::make_unique<TTranslatedCpu>(ASandbox);
  if (!Cpu->Open(AReason))
    return nullptr;                            // the destructor undoes what was done
  return Cpu;
}
