// sandbox.cpp - the guest regions, traps, strings and runs, over either processor.
#include "script/sandbox/sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "rtl/strings.h"
#include "script/sandbox/cpu.h"

namespace {

String SbxHex(uint64_t AValue)
{
  // The value is cut to 32 bits and padded to eight digits, so 0x1234 becomes "$00001234". That is
  // nine characters and a terminator, within the 16-byte buffer.
  char Buffer[16];
  std::snprintf(Buffer, sizeof(Buffer), "$%08X", unsigned(AValue));
  return Buffer;
}

// Where strings and arguments live first: IsMapped tries them in this order.
struct TSbxRegion { TDSGuestAddress Base; uint32_t Size; };
// The stack guard range has no entry here, so an address that falls only in the guard counts as
// unmapped.
const TSbxRegion SbxRegions[] = {
  {TDSSandbox::HeapBase, TDSSandbox::HeapSize}, {TDSSandbox::PoolBase, TDSSandbox::PoolSize},
  {TDSSandbox::StackBase, TDSSandbox::StackSize}, {TDSSandbox::StaticBase, TDSSandbox::StaticSize},
  {TDSSandbox::CodeBase, TDSSandbox::CodeSize}, {TDSSandbox::StubBase, TDSSandbox::StubSize},
};

constexpr int SbxSizeClasses = 21;             // 16 bytes << 0 .. 20: up to 16 MiB
// A string block needs 9 bytes beyond its text: 8 of header and a closing zero. At the limit of
// 16777200 bytes that makes 16777209, which still fits the largest class of 16777216.
constexpr uint32_t SbxMaxString = (16u << 20) - 16;

struct TSbxKindName { TDSCpuKind Kind; const char* Name; };
const TSbxKindName SbxKindNames[] = {
  {ckAuto, "auto"}, {ckNative, "native"}, {ckEmulated, "emulated"}, {ckTranslated, "translated"},
};

} // namespace

const char* DSCpuKindName(TDSCpuKind AKind)
{
  for (const TSbxKindName& K : SbxKindNames)
    if (K.Kind == AKind)
      return K.Name;
  return "unknown";
}

// AKind is written only on a match; on false the caller's value stays as it was.
bool DSCpuKindFromName(const String& AName, TDSCpuKind& AKind)
{
  for (const TSbxKindName& K : SbxKindNames)
    if (SameText(AName, K.Name)) {
      AKind = K.Kind;
      return true;
    }
  return false;
}

namespace {
// The processor TERVANE_SCRIPT_CPU forces; ckAuto when it is unset, empty or "auto".
TDSCpuKind SbxForcedKind()
{
  TDSCpuKind Kind = ckAuto;
  const char* Asked = std::getenv("TERVANE_SCRIPT_CPU");
  if (Asked && *Asked && !DSCpuKindFromName(Asked, Kind))
    throw EDSScriptError(String("Script sandbox: TERVANE_SCRIPT_CPU is '") + Asked +
                         "', not translated, native or emulated");
  return Kind;
}
} // namespace

// Answers from the availability checks alone and creates no processor. The sandbox constructor
// tries the kinds in the same order but goes by whether creation succeeds.
TDSCpuKind DSDefaultCpuKind()
{
  const TDSCpuKind Kind = SbxForcedKind();
  if (Kind != ckAuto)
    return Kind;
  if (DSTranslatedCpuAvailable())
    return ckTranslated;
  return DSNativeCpuAvailable() ? ckNative : ckEmulated;
}

// The wording of every fault, the same for both processors. Memory faults name the address
// touched and not the instruction: the emulator knows only the start of the instructions it
// translated together.
String DSFaultMessage(const TDSFault& AFault, uint32_t ABudget)
{
  const String At = " at " + SbxHex(AFault.Eip), Address = SbxHex(AFault.Address);
  // A range test over the enum: the memory faults must stay contiguous, from fkReadUnmapped
  // through fkMemory, for this to hold.
  const bool Memory = AFault.Kind >= fkReadUnmapped && AFault.Kind <= fkMemory;
  // Running off the low end of the stack lands in the guard just below StackBase, so any memory
  // fault there is reported as an overflow, whether it was a read, a write or a fetch.
  if (Memory && AFault.Address >= TDSSandbox::GuardBase && AFault.Address < TDSSandbox::StackBase)
    return "Script error: stack overflow";
  switch (AFault.Kind) {
    case fkDivide: return "Script error: division by zero or quotient overflow" + At;
    case fkBreakpoint: return "Script error: breakpoint" + At;
    case fkInterrupt: return "Script error: processor exception " + std::to_string(AFault.Interrupt) + At;
    case fkInvalidInstruction: return "Script error: invalid instruction" + At;
    case fkReadUnmapped: return "Script error: read of unmapped address " + Address;
    case fkWriteUnmapped: return "Script error: write to unmapped address " + Address;
    case fkFetchUnmapped: return "Script error: jump to unmapped address " + Address;
    case fkWriteProtected: return "Script error: write to read-only address " + Address;
    case fkReadProtected: return "Script error: read of protected address " + Address;
    case fkFetchProtected: return "Script error: jump to data at address " + Address;
    case fkBudget: return "Script run exceeded " + std::to_string(ABudget) + " ms";
    default: return "Script error: invalid memory access at " + Address;
  }
}

int DSWriteTrapNop(Byte* AStub)
{
  // 66 90 is a single two-byte NOP: an operand-size prefix on the one-byte NOP. The returned
  // length tells the caller where to go on writing.
  AStub[0] = 0x66;
  AStub[1] = 0x90;
  return 2;
}

Integer TDSHostSignature::StackBytes() const
{
  // Every parameter takes one 4-byte slot, and a String result adds a slot of its own. Two
  // parameters and a String result give 12 bytes, the count that WriteStub puts in the stub's RET.
  return Integer(Params.size() + (Result == hkString ? 1 : 0)) * 4;
}

// ---- construction

TDSSandbox::TDSSandbox(TDSCpuKind AKind)
{
  // The environment is consulted only when the caller left the choice open; an explicit kind wins
  // over it.
  if (AKind == ckAuto)
    AKind = SbxForcedKind();
  // Forced covers a kind named by the caller or by the environment. A forced kind that cannot be
  // created is an error with its reason, while the automatic choice drops the reason and moves on
  // to the next processor.
  const bool Forced = AKind != ckAuto;
  if (AKind == ckAuto || AKind == ckTranslated) {
    String Reason;
    FCpu = DSCreateTranslatedCpu(*this, Reason);
    if (!FCpu && Forced)
      throw EDSScriptError("Script sandbox: translated scripts cannot run here: " + Reason);
  }
  if (!FCpu && (AKind == ckAuto || AKind == ckNative)) {
    String Reason;
    FCpu = DSCreateNativeCpu(*this, Reason);
    if (!FCpu && Forced)
      throw EDSScriptError("Script sandbox: the native processor cannot run scripts here: " + Reason);
  }
  if (!FCpu)
    FCpu = DSCreateEmulatedCpu(*this);
  FMemory = FCpu->Memory();
  FData = FCpu->Data();
  // Offset 0 of FMemory is guest address StubBase, so this fills the stub region with INT3 and a
  // call to a stub not yet written traps. It has to come before WriteStop, whose bytes it would
  // otherwise overwrite.
  std::memset(FMemory, 0xCC, StubSize);
  FCpu->WriteStop(FMemory);
  FCode.Base = CodeBase;
  FCode.Free[CodeBase] = CodeSize;
  FPool.Base = PoolBase;
  FPool.Free[PoolBase] = PoolSize;
  // One free list per size class; AllocateHeapBlock indexes this without checking the list's size.
  FHeapFree.resize(SbxSizeClasses);
  // calloc: the zero pages are only made where the heap is used.
  FHeapClass = {static_cast<Byte*>(std::calloc(HeapSize / 16, 1)), &std::free};
  if (!FHeapClass)
    throw EDSScriptError("Script sandbox: no memory for the heap's books");
  // Comes last because writing the runtime's stubs needs the processor and the guest memory in
  // place.
  InstallRuntime();
}

TDSSandbox::~TDSSandbox() = default;

TDSCpuKind TDSSandbox::CpuKind() const { return FCpu->Kind(); }

// ---- memory

bool TDSSandbox::IsMapped(TDSGuestAddress AAddress, uint32_t ALength) const
{
  // The test subtracts instead of adding address and length, so a huge ALength cannot wrap around
  // and pass. The whole range must lie in one region; a zero length is accepted even at the
  // region's end address.
  for (const TSbxRegion& R : SbxRegions)
    if (AAddress >= R.Base && AAddress - R.Base <= R.Size && ALength <= R.Size - (AAddress - R.Base))
      return true;
  return false;
}

namespace {
[[noreturn, gnu::noinline, gnu::cold]] void SbxBadString(TDSGuestAddress AReference)
{
  throw EDSScriptError("Script error: bad string reference " + SbxHex(AReference));
}

[[noreturn, gnu::noinline, gnu::cold]] void SbxTooLong(size_t ALength)
{
  throw EDSScriptError("Script error: a string of " + std::to_string(ALength) + " bytes is too long");
}

[[noreturn, gnu::noinline, gnu::cold]] void SbxUnmapped(TDSGuestAddress AAddress, uint32_t ALength)
{
  throw EDSScriptError("Script error: access to " + std::to_string(ALength) + " bytes at unmapped address " +
                       SbxHex(AAddress));
}
} // namespace

Byte* TDSSandbox::CheckedHostPointer(TDSGuestAddress AAddress, uint32_t ALength)
{
  if (!IsMapped(AAddress, ALength))
    SbxUnmapped(AAddress, ALength);
  // Static variables are reached through FData and every other region through FMemory. Both views
  // use the same offset, counted from StubBase.
  const bool Data = AAddress >= StaticBase && AAddress - StaticBase < StaticSize;
  return (Data ? FData : FMemory) + (AAddress - StubBase);
}

void TDSSandbox::ReadBytes(TDSGuestAddress AAddress, void* AInto, uint32_t ALength) const
{
  std::memcpy(AInto, HostPointer(AAddress, ALength), ALength);
}

void TDSSandbox::WriteBytes(TDSGuestAddress AAddress, const void* AFrom, uint32_t ALength)
{
  std::memcpy(HostPointer(AAddress, ALength), AFrom, ALength);
}

void TDSSandbox::ZeroFill(TDSGuestAddress AAddress, uint32_t ALength)
{
  std::memset(HostPointer(AAddress, ALength), 0, ALength);
}

TDSGuestAddress TDSSandbox::AllocateStatic(uint32_t ASize, uint32_t AAlign)
{
  // Zero or a value that is not a power of two would break the mask below, so it falls back to 4.
  if (AAlign == 0 || (AAlign & (AAlign - 1)) != 0)
    AAlign = 4;
  // Rounds up to the alignment: with an alignment of 8, an offset of 13 becomes (13 + 7) & ~7 =
  // 16.
  const TDSGuestAddress At = (FStaticNext + AAlign - 1) & ~(AAlign - 1);
  if (ASize > StaticBase + StaticSize - At)
    throw EDSScriptError("Script sandbox: no room for a host variable of " + std::to_string(ASize) + " bytes");
  FStaticNext = At + ASize;
  ZeroFill(At, ASize);
  return At;
}

// ---- heap

TDSGuestAddress TDSSandbox::AllocateHeapBlock(uint32_t ASize)
{
  // Picks the smallest power-of-two class that holds the request: 0 to 16 bytes give class 0, 20
  // bytes give class 1 with 32. Requests above 16 MiB run off the end and are refused.
  int Class = 0;
  while (Class < SbxSizeClasses && (16u << Class) < ASize)
    ++Class;
  if (Class == SbxSizeClasses)
    throw EDSScriptError("Script error: a heap block of " + std::to_string(ASize) + " bytes is too large");
  const uint32_t Size = 16u << Class;
  TDSGuestAddress At;
  // A freed block of the same class is reused first, the latest one freed before the others.
  // Blocks are neither split nor merged, so a block keeps its class for good.
  if (!FHeapFree[size_t(Class)].empty()) {
    At = FHeapFree[size_t(Class)].back();
    FHeapFree[size_t(Class)].pop_back();
  } else {
    // Compares with the room left instead of adding Size to FHeapNext, which could pass the end of
    // the region.
    if (Size > HeapBase + HeapSize - FHeapNext)
      throw EDSScriptError("Script error: the script heap is exhausted");
    At = FHeapNext;
    FHeapNext += Size;
  }
  // The table has one byte per 16 bytes of heap, and only the byte at a block's start is set. The
  // class is stored plus one so that zero can mean "no live block starts here".
  FHeapClass.get()[(At - HeapBase) / 16] = Byte(Class + 1);
  ++FHeapLive;
  return At;
}

TDSGuestAddress TDSSandbox::HeapAllocate(uint32_t ASize)
{
  const TDSGuestAddress At = AllocateHeapBlock(ASize);
  // Clears the full capacity and not just ASize, since a reused block still holds its former
  // contents. The string routines call AllocateHeapBlock directly and skip this, as they write
  // what they need themselves.
  ZeroFill(At, HeapBlockCapacity(At));
  return At;
}

uint32_t TDSSandbox::HeapBlockCapacity(TDSGuestAddress AAddress) const
{
  // An address below HeapBase wraps to a large unsigned number, so the one comparison rejects both
  // sides. Zero means that no live block starts at the address.
  if (AAddress - HeapBase >= HeapSize || AAddress % 16 != 0)
    return 0;
  const Byte Class = FHeapClass.get()[(AAddress - HeapBase) / 16];
  return Class ? 16u << (Class - 1) : 0;
}

void TDSSandbox::HeapFree(TDSGuestAddress AAddress)
{
  // A second release of the same block is caught here as well, because the first one set its class
  // byte to zero.
  if (!HeapBlockCapacity(AAddress))
    throw EDSScriptError("Script error: release of " + SbxHex(AAddress) + ", which is no heap block");
  Byte& Class = FHeapClass.get()[(AAddress - HeapBase) / 16];
  FHeapFree[size_t(Class - 1)].push_back(AAddress);
  Class = 0;
  --FHeapLive;
}

// ---- code and pool blocks

TDSGuestAddress TDSSandbox::TRangeAllocator::Allocate(uint32_t ASize)
{
  // Sizes are rounded up to 16. A request above 0xFFFFFFF0 wraps to zero here and is refused like
  // an empty one, so it cannot come back as a small block.
  const uint32_t Size = (ASize + 15) & ~15u;
  if (Size == 0)
    return 0;
  // First fit in address order. The block is cut from the front of the free range and the
  // remainder goes back under its new start.
  for (auto It = Free.begin(); It != Free.end(); ++It) {
    if (It->second < Size)
      continue;
    const TDSGuestAddress At = It->first;
    const uint32_t Rest = It->second - Size;
    Free.erase(It);
    if (Rest)
      Free[At + Size] = Rest;
    Used[At] = TBlock{Size, 0};
    return At;
  }
  return 0;
}

uint32_t TDSSandbox::TRangeAllocator::Release(TDSGuestAddress AAddress)
{
  // Takes the start of a block only; an address inside one, or one already released, yields 0 and
  // changes nothing.
  auto It = Used.find(AAddress);
  if (It == Used.end())
    return 0;
  const uint32_t Size = It->second.Size;
  Used.erase(It);
  auto Next = Free.emplace(AAddress, Size).first;
  auto After = std::next(Next);
  // Joins the range with its free neighbours so that large requests can be met again. Releasing
  // 0x120 of size 0x10 between free 0x100 (0x20) and 0x130 (0x40) first gives 0x120 (0x50), then
  // 0x100 (0x70).
  if (After != Free.end() && Next->first + Next->second == After->first) {
    Next->second += After->second;
    Free.erase(After);
  }
  if (Next != Free.begin()) {
    auto Before = std::prev(Next);
    if (Before->first + Before->second == Next->first) {
      Before->second += Next->second;
      Free.erase(Next);
    }
  }
  // This is the size of the released block itself, not of the merged range; ReleaseCodeNow wipes
  // exactly this many bytes.
  return Size;
}

TDSGuestAddress TDSSandbox::AllocateCode(uint32_t ASize)
{
  const TDSGuestAddress At = FCode.Allocate(ASize);
  if (!At)
    throw EDSScriptError("Script sandbox: no room for " + std::to_string(ASize) + " bytes of code");
  return At;
}

void TDSSandbox::FreeCode(TDSGuestAddress AAddress)
{
  // Code with a run in progress must stay in place, because the guest would return into it. Its
  // address is queued, and the end of the block's last run releases it.
  if (CodeRunning(AAddress)) {
    FCodeFreeLater.push_back(AAddress);
    return;
  }
  ReleaseCodeNow(AAddress);
}

void TDSSandbox::ReleaseCodeNow(TDSGuestAddress AAddress)
{
  // The cached entries point at blocks inside FCode.Used, and Release is about to erase one of
  // them. All are cleared, since several entries may refer to the same block.
  for (TRunEntry& E : FRunEntries)
    E = TRunEntry();
  const uint32_t Size = FCode.Release(AAddress);
  if (!Size)
    return;
  // Stale calls into the range fault, and the translations of the old code are dropped.
  std::memset(FMemory + (AAddress - StubBase), 0xCC, Size);
  // The processor is told after the bytes are overwritten, so whatever it reads from the range
  // from then on is the INT3 fill.
  FCpu->CodeReleased(AAddress, Size);
}

bool TDSSandbox::CodeRunning(TDSGuestAddress AAddress) const
{
  auto It = FCode.Used.find(AAddress);
  return It != FCode.Used.end() && It->second.Runs > 0;
}

TDSSandbox::TRangeAllocator::TBlock* TDSSandbox::CodeBlockOf(TDSGuestAddress AEntry)
{
  // A small direct-mapped cache in front of the map search: entries with the same slot simply
  // replace each other. Failed searches are not stored, so code allocated later at that address is
  // still found.
  TRunEntry& Cached = FRunEntries[(AEntry >> 4) % RunEntryCacheSize];
  if (Cached.Block && Cached.Entry == AEntry)
    return Cached.Block;
  // upper_bound finds the first block that starts beyond the entry, so the one before it is the
  // only candidate. AEntry may lie anywhere inside that block, not just at its start.
  auto It = FCode.Used.upper_bound(AEntry);
  if (It == FCode.Used.begin())
    return nullptr;
  --It;
  if (AEntry - It->first >= It->second.Size)
    return nullptr;
  Cached = {AEntry, &It->second};
  return Cached.Block;
}

TDSGuestAddress TDSSandbox::AllocatePool(uint32_t ASize)
{
  const TDSGuestAddress At = FPool.Allocate(ASize);
  if (!At)
    throw EDSScriptError("Script sandbox: the constant pool is full");
  // Clears the same rounded size that Allocate reserved, so a reused pool block starts out zero up
  // to its end.
  std::memset(FMemory + (At - StubBase), 0, (ASize + 15) & ~15u);
  return At;
}

void TDSSandbox::FreePool(TDSGuestAddress AAddress) { FPool.Release(AAddress); }

// ---- strings

TDSGuestAddress TDSSandbox::NewString(const String& AText)
{
  // The empty string is the reference 0 and owns no block; the other string routines rely on this.
  if (AText.empty())
    return 0;
  if (AText.size() > SbxMaxString)
    SbxTooLong(AText.size());
  // Layout: a 4-byte count, a 4-byte length, the text, then a zero byte. "abc" needs 12 bytes and
  // gets a 16-byte block with the header {1, 3}. The reference points at the text, 8 bytes into
  // the block.
  const TDSGuestAddress Block = AllocateHeapBlock(uint32_t(AText.size()) + 9);
  Byte* At = FData + (Block - StubBase);
  const Integer Header[2] = {1, Integer(AText.size())};
  std::memcpy(At, Header, sizeof(Header));
  std::memcpy(At + 8, AText.data(), AText.size());
  At[8 + AText.size()] = 0;
  // The new string starts with a count of 1, which belongs to the caller: it must be stored in a
  // variable or released.
  ++FLiveStrings;
  return Block + 8;
}

TDSGuestAddress TDSSandbox::NewLiteral(TDSGuestAddress APoolAddress, const String& AText)
{
  if (AText.empty())
    return 0;
  // The count of -1 marks a literal: AddRefString and ReleaseString both leave it alone. The
  // caller must have reserved the text's length plus 9 bytes at APoolAddress.
  Write<Integer>(APoolAddress, -1);
  Write<Integer>(APoolAddress + 4, Integer(AText.size()));
  WriteBytes(APoolAddress + 8, AText.data(), uint32_t(AText.size()));
  Write<Byte>(APoolAddress + 8 + uint32_t(AText.size()), 0);
  return APoolAddress + 8;
}

uint32_t TDSSandbox::StringRefCount(TDSGuestAddress AReference) const
{
  // A reference below 8 would wrap around when the header offset is subtracted.
  if (AReference < 8)
    SbxBadString(AReference);
  return Read<uint32_t>(AReference - 8);
}

const Byte* TDSSandbox::StringText(TDSGuestAddress AReference, Integer& ALength) const
{
  if (AReference < 8)
    SbxBadString(AReference);
  const Byte* Header = HostPointer(AReference - 8, 8);
  std::memcpy(&ALength, Header + 4, 4);
  // Guest code can hand over any number as a reference, so the length read from the header is
  // checked before use. Zero is refused too, since an empty string has no header at all.
  if (ALength <= 0 || !IsMapped(AReference, uint32_t(ALength)))
    SbxBadString(AReference);
  return Header + 8;
}

Integer TDSSandbox::StringLength(TDSGuestAddress AReference) const
{
  Integer Length = 0;
  if (AReference)
    StringText(AReference, Length);
  return Length;
}

String TDSSandbox::StringAt(TDSGuestAddress AReference) const
{
  if (!AReference)
    return String();
  Integer Length = 0;
  const Byte* Text = StringText(AReference, Length);
  return String(reinterpret_cast<const char*>(Text), size_t(Length));
}

void TDSSandbox::AddRefString(TDSGuestAddress AReference)
{
  if (!AReference)
    return;
  const Integer Count = Integer(StringRefCount(AReference));
  // Literals (-1) and freed strings (0) keep their count.
  if (Count > 0)
    Write<Integer>(AReference - 8, Count + 1);
}

void TDSSandbox::ReleaseString(TDSGuestAddress AReference)
{
  if (!AReference)
    return;
  const Integer Count = Integer(StringRefCount(AReference));
  if (Count < 0)
    return;                                    // a literal of the constant pool
  if (Count == 0)
    throw EDSScriptError("Script error: release of a freed string at " + SbxHex(AReference));
  if (Count > 1) {
    Write<Integer>(AReference - 8, Count - 1);
    return;
  }
  // HeapFree comes first: it throws if no live heap block starts there, and the count is then left
  // as it was. The zero written afterwards lets a later release report a freed string for as long
  // as the block is not reused.
  HeapFree(AReference - 8);
  Write<Integer>(AReference - 8, 0);
  --FLiveStrings;
}

void TDSSandbox::AssignString(TDSGuestAddress AVariable, TDSGuestAddress ASource)
{
  const TDSGuestAddress Old = Read<TDSGuestAddress>(AVariable);
  // With the same reference on both sides the count stays as it is, and the string is not released
  // while still in use.
  if (Old == ASource)
    return;
  // Called for its checks alone: a bad source throws here, before any count or the variable has
  // changed.
  StringLength(ASource);
  AddRefString(ASource);
  // The variable gets its new value before the old string is released, so it does not hold a freed
  // reference if the release throws.
  Write<TDSGuestAddress>(AVariable, ASource);
  ReleaseString(Old);
}

void TDSSandbox::SetString(TDSGuestAddress AVariable, const String& AText)
{
  // Checks the variable before the string is made; an unmapped address found later would leave a
  // string that nothing refers to.
  HostPointer(AVariable, 4);
  const TDSGuestAddress New = NewString(AText);
  const TDSGuestAddress Old = Read<TDSGuestAddress>(AVariable);
  Write<TDSGuestAddress>(AVariable, New);
  ReleaseString(Old);
}

TDSGuestAddress TDSSandbox::JoinStrings(const Byte* A, Integer ALengthA, const Byte* B, Integer ALengthB)
{
  // Added as size_t, because two Integer lengths could overflow their own type before the limit is
  // checked.
  const size_t Length = size_t(ALengthA) + size_t(ALengthB);
  if (Length > SbxMaxString)
    SbxTooLong(Length);
  const TDSGuestAddress Block = AllocateHeapBlock(uint32_t(Length) + 9);
  Byte* At = FData + (Block - StubBase);
  const Integer Header[2] = {1, Integer(Length)};
  std::memcpy(At, Header, sizeof(Header));
  // A may be null when its length is 0, and memcpy must not be given a null pointer.
  if (ALengthA)
    std::memcpy(At + 8, A, size_t(ALengthA));
  std::memcpy(At + 8 + ALengthA, B, size_t(ALengthB));
  At[8 + Length] = 0;
  ++FLiveStrings;
  return Block + 8;
}

void TDSSandbox::AppendString(TDSGuestAddress AVariable, TDSGuestAddress ASource)
{
  if (!ASource)
    return;
  Integer Added = 0;
  const Byte* Tail = StringText(ASource, Added);
  const TDSGuestAddress Old = Read<TDSGuestAddress>(AVariable);
  Integer Had = 0;
  const Byte* Head = Old ? StringText(Old, Had) : nullptr;
  // Appending builds a new string, so other holders of the old one see no change. Appending a
  // variable to itself works too, as both texts are copied before the old reference is released.
  const TDSGuestAddress New = JoinStrings(Head, Had, Tail, Added);
  Write<TDSGuestAddress>(AVariable, New);
  ReleaseString(Old);
}

void TDSSandbox::DestroyString(TDSGuestAddress AVariable)
{
  const TDSGuestAddress Old = Read<TDSGuestAddress>(AVariable);
  // Cleared before the release, so destroying the same variable again finds 0 and does nothing.
  Write<TDSGuestAddress>(AVariable, 0);
  ReleaseString(Old);
}

Integer TDSSandbox::CompareStrings(TDSGuestAddress A, TDSGuestAddress B) const
{
  Integer LA = 0, LB = 0;
  const Byte* TA = A ? StringText(A, LA) : nullptr;
  const Byte* TB = B ? StringText(B, LB) : nullptr;
  const Integer Common = LA < LB ? LA : LB;
  if (Common > 0) {
    // Bytes compare as unsigned values, without regard to locale. If the common part is equal the
    // shorter string comes first: "ab" against "abc" gives -1, and an empty string precedes any
    // other.
    const int R = std::memcmp(TA, TB, size_t(Common));
    if (R != 0)
      return R < 0 ? -1 : 1;
  }
  return LA < LB ? -1 : LA > LB ? 1 : 0;
}

// ---- stubs and host routines

void TDSSandbox::WriteStub(int AIndex, const TDSHostSignature& ASignature)
{
  const Integer Bytes = ASignature.StackBytes();
  // RET n holds its count in 16 bits.
  if (Bytes > 65535)
    throw EDSScriptError("Script sandbox: a host routine's arguments exceed 65535 bytes");
  Byte Stub[StubStride];
  std::memset(Stub, 0xCC, sizeof(Stub));
  // N is the length of the processor's own trap code. StubStride must leave room behind it for up
  // to 9 bytes: 6 to load a float and 3 to return.
  int N = FCpu->WriteTrapEntry(Stub);
  // A float result is expected on top of the x87 stack, so the stub loads it from FloatCell once
  // the trap is over.
  if (ASignature.Result == hkFloat) {
    Stub[N++] = 0xD9;                          // FLD DWORD PTR [FloatCell]
    Stub[N++] = 0x05;
    for (int I = 0; I < 4; ++I)
      Stub[N++] = Byte(FloatCell >> (8 * I));
  }
  if (Bytes) {
    // The routine removes its own arguments. For 12 bytes this writes C2 0C 00, low byte first.
    Stub[N++] = 0xC2;                          // RET n
    Stub[N++] = Byte(Bytes);
    Stub[N++] = Byte(Bytes >> 8);
  } else {
    Stub[N++] = 0xC3;
  }
  std::memcpy(FMemory + (StubBase + TDSGuestAddress(AIndex) * StubStride - StubBase), Stub, sizeof(Stub));
}

void TDSSandbox::Bind(int AStub, const TDSHostSignature& ASignature, TDSHostBinding ABinding)
{
  WriteStub(AStub, ASignature);
  ABinding.ArgBytes = uint32_t(ASignature.StackBytes());
  // Bindings are indexed by stub number; slots skipped by the growth hold an empty binding.
  if (FBindings.size() <= size_t(AStub))
    FBindings.resize(size_t(AStub) + 1);
  FBindings[size_t(AStub)] = ABinding;
}

TDSGuestAddress TDSSandbox::RegisterHost(const String& ADeclaration, const TDSHostSignature& ASignature,
                                         TDSHostBinding ABinding)
{
  // The stub number follows from the count of routines, so FRoutines[I] belongs to stub
  // FirstHostStub + I. FindRoutine depends on this order, and entries must not be removed or
  // moved.
  const int Index = FirstHostStub + int(FRoutines.size());
  if (TDSGuestAddress(Index + 1) * StubStride > StubSize)
    throw EDSScriptError("Script sandbox: no room for more host routines");
  // Binding comes before the list entry, so if it throws the routine is not listed and the next
  // registration takes the same stub.
  Bind(Index, ASignature, ABinding);
  FRoutines.push_back({ADeclaration, ASignature});
  return StubBase + TDSGuestAddress(Index) * StubStride;
}

namespace {
// The adapter of a handler that reads its arguments through a trap frame.
uint32_t SbxCallHandler(TDSSandbox& ASandbox, const TDSHostBinding& ABinding, const Byte* AArgs, uint32_t AEax)
{
  TDSTrapFrame Frame(ASandbox, AArgs ? ASandbox.GuestAddressOf(AArgs) : 0, AEax);
  (*static_cast<const TDSTrapHandler*>(ABinding.Data))(Frame);
  return Frame.Result();
}
} // namespace

TDSGuestAddress TDSSandbox::RegisterTrap(const String& ADeclaration, const TDSHostSignature& ASignature,
                                         TDSTrapHandler AHandler)
{
  TDSHostBinding B;
  if (AHandler) {
    // The binding keeps a pointer to the stored handler, so elements of FHandlers must stay at
    // their address when more are added.
    FHandlers.push_back(std::move(AHandler));
    B.Adapter = &SbxCallHandler;
    B.Data = &FHandlers.back();
  }
  return RegisterHost(ADeclaration, ASignature, B);
}

TDSGuestAddress TDSSandbox::FindRoutine(const String& ADeclaration) const
{
  // Declarations must match exactly, and the first one registered wins. 0 means not found.
  for (size_t I = 0; I < FRoutines.size(); ++I)
    if (FRoutines[I].Declaration == ADeclaration)
      return RoutineAddress(int(I));
  return 0;
}

namespace {
// The runtime's routines, adapters of their own: the string operators run on every statement
// that touches a String.
template <bool (*ATest)(Integer)>
uint32_t SbxCompare(TDSSandbox& S, const TDSHostBinding&, const Byte* AArgs, uint32_t)
{
  // Both arguments are string references, not variables. One ordering by CompareStrings serves all
  // six operators; ATest turns its -1, 0 or 1 into the Boolean.
  return ATest(S.CompareStrings(DSArgSlot(AArgs, 0), DSArgSlot(AArgs, 1))) ? 1 : 0;
}
bool SbxEqual(Integer R) { return R == 0; }
bool SbxNotEqual(Integer R) { return R != 0; }
bool SbxLess(Integer R) { return R < 0; }
bool SbxLessEqual(Integer R) { return R <= 0; }
bool SbxGreater(Integer R) { return R > 0; }
bool SbxGreaterEqual(Integer R) { return R >= 0; }

uint32_t SbxDestroy(TDSSandbox& S, const TDSHostBinding&, const Byte* AArgs, uint32_t AEax)
{
  S.DestroyString(DSArgSlot(AArgs, 0));
  // A routine without a result hands back the EAX value it was given, as do the other procedures
  // below.
  return AEax;
}
uint32_t SbxAppend(TDSSandbox& S, const TDSHostBinding&, const Byte* AArgs, uint32_t AEax)
{
  S.AppendString(DSArgSlot(AArgs, 0), DSArgSlot(AArgs, 1));
  return AEax;
}
uint32_t SbxAssign(TDSSandbox& S, const TDSHostBinding&, const Byte* AArgs, uint32_t AEax)
{
  S.AssignString(DSArgSlot(AArgs, 0), DSArgSlot(AArgs, 1));
  return AEax;
}
uint32_t SbxAddRef(TDSSandbox& S, const TDSHostBinding&, const Byte* AArgs, uint32_t AEax)
{
  // The argument is the address of a String variable, so the reference has to be read from it
  // first.
  S.AddRefString(S.Read<TDSGuestAddress>(DSArgSlot(AArgs, 0)));
  return AEax;
}
uint32_t SbxZeroFill(TDSSandbox& S, const TDSHostBinding&, const Byte* AArgs, uint32_t AEax)
{
  S.ZeroFill(DSArgSlot(AArgs, 0), DSArgSlot(AArgs, 1));
  return AEax;
}
} // namespace

void TDSSandbox::InstallRuntime()
{
  // Reserves a slot for every stub the region can hold, so that binding host routines later does
  // not reallocate the table.
  FBindings.reserve(StubSize / StubStride);
  auto Add = [&](int AIndex, std::vector<TDSHostParam> AParams, Byte AResult, TDSHostAdapter AAdapter) {
    TDSHostSignature Sig;
    Sig.Params = std::move(AParams);
    Sig.Result = AResult;
    TDSHostBinding B;
    B.Adapter = AAdapter;
    Bind(AIndex, Sig, B);
  };
  // SelfVar passes the address of a String variable, Str the string reference itself; the adapters
  // read their slots accordingly.
  const TDSHostParam SelfVar{hkString, true}, Str{hkString, false};
  Add(rtStringDestroy, {SelfVar}, hkNone, &SbxDestroy);                // destructor String
  Add(rtStringAppend, {SelfVar, Str}, hkNone, &SbxAppend);             // procedure +(source: String)
  Add(rtStringAssign, {SelfVar, Str}, hkNone, &SbxAssign);             // procedure :=(source: String)
  Add(rtStringAddRef, {SelfVar}, hkNone, &SbxAddRef);                  // procedure @addref: one reference more
  const std::pair<int, TDSHostAdapter> Compares[] = {                  // function <op>(source: String): Boolean
    {rtStringEqual, &SbxCompare<&SbxEqual>}, {rtStringNotEqual, &SbxCompare<&SbxNotEqual>},
    {rtStringLess, &SbxCompare<&SbxLess>}, {rtStringLessEqual, &SbxCompare<&SbxLessEqual>},
    {rtStringGreater, &SbxCompare<&SbxGreater>}, {rtStringGreaterEqual, &SbxCompare<&SbxGreaterEqual>},
  };
  for (const auto& C : Compares)
    Add(C.first, {Str, Str}, hkBoolean, C.second);
  Add(rtZeroFill, {{hkPointer, false}, {hkInteger, false}}, hkNone, &SbxZeroFill);   // procedure ZeroFill(Address: Pointer; Count: Integer)
  // Covers every stub number below FirstHostStub, with empty bindings where nothing was added. The
  // runtime's own numbers must stay below that limit, or this would cut them off.
  FBindings.resize(FirstHostStub);
}

// ---- runs

void TDSSandbox::UnknownRoutine(int AStub) const
{
  throw EDSScriptError("Script error: call of an unknown host routine at " +
                       SbxHex(StubBase + TDSGuestAddress(AStub) * StubStride));
}

uint32_t TDSSandbox::Run(TDSGuestAddress AEntry, const std::vector<uint32_t>& AArgs)
{
  if (FDepth >= MaxNesting)
    throw EDSScriptError("Script error: script runs nested deeper than " + std::to_string(MaxNesting) + " levels");
  TRangeAllocator::TBlock* const Block = CodeBlockOf(AEntry);
  if (!Block)
    throw EDSScriptError("Script error: no script code at " + SbxHex(AEntry));

  // Nested runs continue on the guest stack below the frame of the host call.
  const TDSGuestAddress OuterEsp = !FDepth ? StackTop : (FTrapCpu ? FTrapCpu : FCpu.get())->TrapStackBottom();
  // Leaves 16 bytes free below the outer frame and rounds down to 4: 0x1003 becomes 0xFF3, then
  // 0xFF0.
  TDSGuestAddress Esp = (OuterEsp - 16) & ~3u;
  // One slot per argument and one for the return address. The check below also asks for 64 bytes
  // to spare, and it is made before anything is written to the stack.
  const uint32_t Needed = uint32_t(AArgs.size() + 1) * 4;
  if (Esp < StackBase + Needed + 64)
    throw EDSScriptError("Script error: stack overflow on entry to " + SbxHex(AEntry));
  // Pushed from last to first, so the first argument ends up right above the return address.
  for (auto A = AArgs.rbegin(); A != AArgs.rend(); ++A) {
    Esp -= 4;
    Write<uint32_t>(Esp, *A);
  }
  Esp -= 4;
  // The return address of the entry routine: its final RET goes to the stop code and not back into
  // a script.
  Write<uint32_t>(Esp, StopAddress);

  FFailureEbp = FFailureEsp = 0;
  ++FDepth;
  // Counted before execution starts, so a FreeCode from a host routine during the run is put off.
  ++Block->Runs;
  // Code freed while it ran goes once no run of it is left; the block stays in FCode until then.
  auto Leave = [&]() {
    --FDepth;
    if (--Block->Runs != 0)
      return;
    // The queue may hold blocks that outer runs still use, so each is checked by itself. The index
    // stays put after an erase, as the next element has moved into its place.
    for (size_t I = 0; I < FCodeFreeLater.size();)
      if (!CodeRunning(FCodeFreeLater[I])) {
        ReleaseCodeNow(FCodeFreeLater[I]);
        FCodeFreeLater.erase(FCodeFreeLater.begin() + long(I));
      } else {
        ++I;
      }
  };
  uint32_t Result = 0;
  std::exception_ptr Failure;
  TDSGuestRegisters Stopped;
  try {
    std::optional<TDSRunBudget> Budget;
    // The outermost run alone sets a budget; nested runs spend the same time. The budget ends with
    // the try block, so it is already gone when the handler below runs.
    if (FDepth == 1)
      Budget.emplace(*FCpu, FRunBudget);
    Result = FCpu->Execute(AEntry, Esp, Stopped);
  } catch (...) {
    Failure = std::current_exception();
    // The innermost run to fail records its registers. Outer runs that the same exception passes
    // through find them set and keep them.
    if (!FFailureEbp) {
      FFailureEbp = Stopped.Ebp;
      FFailureEsp = Stopped.Esp;
    }
    // The observer is called before Leave, so the failed run still counts and code whose release
    // was put off is still in place.
    if (FAbortObserver) {
      // An exception from the observer is dropped, so the caller gets the script's own failure.
      try {
        FAbortObserver(*this, Stopped.Eip, Stopped.Esp, Stopped.Ebp);
      } catch (...) {
      }
    }
  }
  Leave();
  // Rethrown only after Leave, so depth and run counts are right again by the time a caller
  // catches it.
  if (Failure)
    std::rethrow_exception(Failure);
  return Result;
}

TDSSandbox& DSSandbox()
{
  // Why: never destroyed, so that code buffers of programs freed late at exit still find it.
  static TDSSandbox* Sandbox = new TDSSandbox;
  return *Sandbox;
}
