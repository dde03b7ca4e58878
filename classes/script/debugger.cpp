// debugger.cpp - the hooks, the watcher's frame reads and writes, and the block numbers.
#include "script/debugger.h"

#include <charconv>
#include <unordered_map>
#include <vector>

#include "rtl/format.h"
#include "rtl/numbers.h"
#include "script/program.h"
#include "script/sandbox/sandbox.h"

namespace {

// Shared by all sandboxes: a trap raised by running script code ends in DbgRun, which wraps the
// frame in a watcher and hands it to the object set here. The watcher then serves reads and writes
// by name, through AddressOf, while the script waits inside the trap. The object must outlive its
// registration; nullptr turns the hooks into no-ops.
IDSDebugger* DbgDebugger = nullptr;            // not owned

struct TDbgBlocks
{
  std::vector<TDSProgramBlock*> ById;          // id - 1 -> block; not owned
  std::unordered_map<const TDSProgramBlock*, uint32_t> Ids;
};

// A function-local static is built on first use, so blocks can be registered during static
// initialisation too.
TDbgBlocks& DbgBlocks()
{
  static TDbgBlocks Blocks;
  return Blocks;
}

// The values index Names and Slots in DSDebugHooks, so the three orders must agree.
enum TDbgHook { dhStatement, dhEntry, dhExit };

void DbgRun(TDSTrapFrame& AFrame, TDbgHook AHook)
{
  IDSDebugger* D = DbgDebugger;
  if (!D)
    return;
  TDSProgramBlock* Block = DSHookBlock(AFrame.Slot(0));
  const uint32_t Frame = AFrame.Slot(1);
  // Entry and exit traps are declared with two arguments, so slots 2 and 3 exist for a statement
  // only; the others report 0.
  const Integer Line = AHook == dhStatement ? Integer(AFrame.Slot(2)) : 0;
  const Integer Column = AHook == dhStatement ? Integer(AFrame.Slot(3)) : 0;
  TDSWatcher W(AFrame.Sandbox(), Frame, Block, Line, Column);
  switch (AHook) {
    case dhStatement: D->StatementReached(W); break;
    case dhEntry: D->RoutineEntered(W); break;
    case dhExit: D->RoutineLeft(W); break;
  }
}

Int64 DbgToInt(const TDSVariant& AValue)
{
  if (auto* I = std::get_if<Int64>(&AValue))
    return *I;
  // The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2.
  if (auto* D = std::get_if<double>(&AValue))
    return Int64(*D);
  if (auto* B = std::get_if<bool>(&AValue))
    return *B ? 1 : 0;
  if (auto* S = std::get_if<String>(&AValue)) {
    Int64 V = 0;
    if (TryStrToInt64(*S, V))
      return V;
  }
  throw EDSScriptError("Debugger: the value is not a number");
}

double DbgToFloat(const TDSVariant& AValue)
{
  if (auto* D = std::get_if<double>(&AValue))
    return *D;
  if (auto* S = std::get_if<String>(&AValue)) {
    double V = 0;
    auto R = std::from_chars(S->data(), S->data() + S->size(), V);
    // The whole text must be consumed: "12abc" stops after 12 and is refused, as is an empty
    // string.
    if (R.ec != std::errc() || R.ptr != S->data() + S->size())
      throw EDSScriptError("Debugger: the value is not a number");
    return V;
  }
  return double(DbgToInt(AValue));
}

} // namespace

void SetDSDebugger(IDSDebugger* ADebugger) { DbgDebugger = ADebugger; }
IDSDebugger* DSDebugger() { return DbgDebugger; }

uint32_t DSRegisterHookBlock(TDSProgramBlock* ABlock)
{
  // 0 is kept for "no block"; DSHookBlock turns it back into nullptr.
  if (!ABlock)
    return 0;
  TDbgBlocks& B = DbgBlocks();
  auto It = B.Ids.find(ABlock);
  if (It != B.Ids.end())
    return It->second;
  B.ById.push_back(ABlock);
  // Taken after the push, so the first block gets 1. An id is a position in ById, so entries may
  // only be appended: removing or reordering them would redirect ids already handed out.
  const uint32_t Id = uint32_t(B.ById.size());
  B.Ids[ABlock] = Id;
  return Id;
}

TDSProgramBlock* DSHookBlock(uint32_t AId)
{
  TDbgBlocks& B = DbgBlocks();
  return (AId >= 1 && AId <= B.ById.size()) ? B.ById[AId - 1] : nullptr;
}

TDSHookAddresses DSDebugHooks(TDSSandbox& ASandbox)
{
  static const char* const Names[] = {
    "procedure DSStatementHook(Block: Pointer; Frame: Pointer; Line: Integer; Column: Integer)",
    "procedure DSEntryHook(Block: Pointer; Frame: Pointer)",
    "procedure DSExitHook(Block: Pointer; Frame: Pointer)",
  };
  TDSHookAddresses A;
  uint32_t* const Slots[] = {&A.Statement, &A.Entry, &A.Exit};
  for (int K = 0; K < 3; ++K) {
    *Slots[K] = ASandbox.FindRoutine(Names[K]);
    // A sandbox that already has the routine keeps it, so repeated calls return the same
    // addresses.
    if (*Slots[K])
      continue;
    TDSHostSignature Sig;
    // Block travels as its 32-bit id rather than as a host pointer, so plain integers suffice for
    // every argument.
    Sig.Params.assign(K == dhStatement ? 4 : 2, TDSHostParam{hkInteger, false});
    const TDbgHook Hook = TDbgHook(K);
    *Slots[K] = ASandbox.RegisterTrap(Names[K], Sig, [Hook](TDSTrapFrame& F) { DbgRun(F, Hook); });
  }
  return A;
}

// ---- the watcher

TDSProgram* TDSWatcher::GetProgram() const { return FBlock ? FBlock->Program() : nullptr; }

bool TDSWatcher::AddressOf(const TDSVariable* V, uint32_t& AAddress) const
{
  try {
    uint32_t Address = 0;
    if (V->HasFlag(dfAbsolute)) {
      Address = uint32_t(V->Address());
    } else {
      if (!V->HasFlag(dfFrame) || !V->HasFlag(dfAddressSet) || V->Line() >= FLine)
        return false;
      // Why programs and not levels: a variable of another routine of the same level would be read
      // from this frame.
      const TDSProgram* Home = X64ProgramOf(V);
      const TDSProgram* Stop = GetProgram();
      if (!Home || !Stop)
        return false;
      if (Home == Stop) {
        // A negative offset works through unsigned wraparound: -8 becomes 4294967288, and the sum
        // is FFrame - 8.
        Address = FFrame + uint32_t(V->Address());
      } else {
        const TDSProgram* Outer = Stop->Parent();
        while (Outer && Outer != Home)
          Outer = Outer->Parent();
        if (!Outer)
          return false;                        // a routine that is not running here
        // The running frame holds the bases of the enclosing frames in 4-byte slots, and a hidden
        // result shifts them by one. From level 2 to a variable of level 1, K is 2 and the base is
        // read at FFrame + 8; with a hidden result K is 3 and it is at FFrame + 12.
        const Integer K = (Stop->GetLevel() - Home->GetLevel()) + 1 + (Stop->HiddenResult() ? 1 : 0);
        Address = FSandbox.Read<uint32_t>(FFrame + uint32_t(4 * K)) + uint32_t(V->Address());
      }
    }
    // Each level of depth replaces the address by the 32-bit pointer stored there, for absolute
    // variables too.
    for (Integer I = 0; I < V->Depth(); ++I)
      Address = FSandbox.Read<uint32_t>(Address);
    AAddress = Address;
    return true;
  } catch (...) {
    return false;
  }
}

bool TDSWatcher::ReadValue(const String& AName, TDSBaseObject*& ASymbol, TDSVariant& AValue) const
{
  AValue = String();
  ASymbol = nullptr;
  if (AName.empty() || !FBlock)
    return false;
  try {
    TDSBaseObject* S = FBlock->FindAnySymbol(AName);
    if (!S)
      return false;
    // Set before anything can fail, so false with a symbol means that the name is known but its
    // value could not be read.
    ASymbol = S;
    if (auto* C = dynamic_cast<TDSConstant*>(S)) {
      AValue = C->Value();
      return true;
    }
    auto* V = dynamic_cast<TDSVariable*>(S);
    if (!V)
      return true;
    uint32_t At = 0;
    if (!AddressOf(V, At))
      return false;
    const TDSTypeBase* T = V->Type();
    const Integer Size = T ? const_cast<TDSTypeBase*>(T)->GetSize() : 0;
    switch (T ? T->TypeKind() : Byte(dtNone)) {
      case dtInteger:
        switch (Size) {
          // The signedness decides the widening: the byte 255 reads as -1 in a signed type and as
          // 255 in an unsigned one.
          case 1: AValue = T->IsSignedType() ? Int64(FSandbox.Read<int8_t>(At)) : Int64(FSandbox.Read<uint8_t>(At)); break;
          case 2: AValue = T->IsSignedType() ? Int64(FSandbox.Read<int16_t>(At)) : Int64(FSandbox.Read<uint16_t>(At)); break;
          case 4: AValue = T->IsSignedType() ? Int64(FSandbox.Read<int32_t>(At)) : Int64(FSandbox.Read<uint32_t>(At)); break;
          case 8: AValue = FSandbox.Read<Int64>(At); break;
          default: return false;
        }
        return true;
      case dtFloat:
        if (Size == 4) {
          AValue = double(FSandbox.Read<float>(At));
        } else if (Size == 8) {
          AValue = FSandbox.Read<double>(At);
        } else if (Size == 10) {
          TExtendedBytes Bytes;
          FSandbox.ReadBytes(At, Bytes.data(), uint32_t(Bytes.size()));
          // Narrowing to double drops the extra precision, so writing back a value read here can
          // change its low bits.
          AValue = double(BytesToExtended(Bytes));
        } else {
          return false;
        }
        return true;
      case dtString:
        // The variable holds a reference, so its address is followed once more to reach the text.
        AValue = FSandbox.StringAt(FSandbox.Read<uint32_t>(At));
        return true;
      case dtBoolean:
        AValue = FSandbox.Read<Byte>(At) != 0;
        return true;
      default:
        // Other types still succeed, with the symbol set and the value left as an empty string.
        return true;
    }
  } catch (...) {
    return false;
  }
}

bool TDSWatcher::WriteValue(const String& AName, const TDSVariant& AValue)
{
  if (AName.empty() || !FBlock)
    return false;
  try {
    TDSBaseObject* S = FBlock->FindAnySymbol(AName);
    if (!S)
      return false;
    auto* V = dynamic_cast<TDSVariable*>(S);
    if (!V)
      return true;
    uint32_t At = 0;
    if (!AddressOf(V, At))
      return false;
    const TDSTypeBase* T = V->Type();
    const Integer Size = T ? const_cast<TDSTypeBase*>(T)->GetSize() : 0;
    switch (T ? T->TypeKind() : Byte(dtNone)) {
      case dtInteger: {
        // Converted before any write: a value that is not a number throws, and the catch below
        // returns false with the variable untouched.
        const Int64 I = DbgToInt(AValue);
        switch (Size) {
          // Only the low bits are stored, whatever the sign: 300 becomes 44, and -1 becomes 255,
          // which a signed type reads back as -1.
          case 1: FSandbox.Write<uint8_t>(At, uint8_t(I)); return true;
          case 2: FSandbox.Write<uint16_t>(At, uint16_t(I)); return true;
          case 4: FSandbox.Write<uint32_t>(At, uint32_t(I)); return true;
          case 8: FSandbox.Write<Int64>(At, I); return true;
          default: return false;
        }
      }
      case dtFloat:
        if (Size == 4) {
          FSandbox.Write<float>(At, float(DbgToFloat(AValue)));
        } else if (Size == 8) {
          FSandbox.Write<double>(At, DbgToFloat(AValue));
        } else if (Size == 10) {
          const TExtendedBytes Bytes = ExtendedToBytes(Extended(DbgToFloat(AValue)));
          FSandbox.WriteBytes(At, Bytes.data(), uint32_t(Bytes.size()));
        } else {
          return false;
        }
        return true;
      case dtString:
        // Takes the address of the variable itself, not of its text as in ReadValue, because the
        // reference is what changes.
        FSandbox.SetString(At, DSVariantToText(AValue));
        return true;
      case dtBoolean:
        // Goes through the integer conversion, so 0.5 is cut to 0 and stores false.
        FSandbox.Write<Byte>(At, DbgToInt(AValue) != 0 ? 1 : 0);
        return true;
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}
