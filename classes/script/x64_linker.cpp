// x64_linker.cpp - frames, the instruction stream, fix-ups and the link.
#include "script/x64_linker.h"

#include <string>
#include <unordered_map>

#include "rtl/format.h"
#include "script/program.h"
#include "script/sandbox/sandbox.h"

namespace {

// Rounds a byte count up to a multiple of four by adding 3 and clearing the two low bits: 5
// becomes 8, while 8 and 0 stay as they are.
Integer LnkRound4(Integer ASize) { return (ASize + 3) & ~3; }

// Stores the low ASize bytes of the value, lowest byte first, over bytes already present. There is
// no range check here, so the caller must make sure that the field lies inside the code.
void LnkPut(std::vector<Byte>& ACode, uint32_t APosition, uint32_t AValue, int ASize)
{
  for (int I = 0; I < ASize; ++I)
    ACode[APosition + uint32_t(I)] = Byte(AValue >> (8 * I));
}

} // namespace

// ---- one program

bool TX64_LinkerProg::EmitCode(TX64_InstrStream& AStream)
{
  auto* P = dynamic_cast<TDSProgram*>(FProgram);
  // A program object that is not a TDSProgram adds no code, and that counts as success.
  if (!P)
    return true;
  // The label goes in ahead of the prologue, so a call to the routine lands on its push of EBP.
  if (!AStream.DefineLabel(P))
    return false;
  // A routine must end in an exit, or execution would run on into whatever code follows it in the
  // stream. An empty routine gets one too.
  if ((Count() == 0 || Command(Count() - 1).Kind != ckExit) && !EmitExit(P))
    return false;
  // The frame size is not known yet, because Link lays out frames only after all code is emitted.
  // The zero is a placeholder that ResolveReferences replaces with FrameSize.
  TX64_Operand LocalsSize = X64Imm(0, sc32);
  LocalsSize.RefTarget = P;
  LocalsSize.RefKind = rfLocalsSize;
  if (!AStream.Emit("push", X64Reg(rEBP, sc32)) || !AStream.Emit("mov.u", X64Reg(rEBP, sc32), X64Reg(rESP, sc32)) ||
      !AStream.Emit("i.sub", X64Reg(rESP, sc32), LocalsSize))
    return false;
  // The callee removes its own arguments through the operand of RET, which is 16 bits wide; this
  // is why LayoutFrame limits the argument size.
  TX64_Operand ParamBytes = X64Imm(0, sc16);
  ParamBytes.RefTarget = P;
  ParamBytes.RefKind = rfParamBytes;
  for (int I = 0; I < Count(); ++I) {
    const TX64_Command& C = Command(I);
    if (C.Kind == ckExit) {
      // Each exit command expands in place into the whole epilogue. Restoring ESP from EBP drops
      // the locals whatever their size, so the frame size is not needed here.
      if (!AStream.Emit("mov.u", X64Reg(rESP, sc32), X64Reg(rEBP, sc32)) || !AStream.Emit("pop", X64Reg(rEBP, sc32)) ||
          !AStream.Emit("ret", ParamBytes))
        return false;
    } else if (!AStream.Add(C)) {
      return false;
    }
  }
  return true;
}

namespace {
// The offset is passed by reference and only grows, so nested and sibling blocks never share stack
// space. Starting at 12, locals of 1 and 6 bytes get the addresses -16 and -24.
bool LnkLayoutBlock(TDSProgramBlock* ABlock, Integer& AOffset)
{
  for (int I = 0; I < ABlock->LocalCount(); ++I) {
    TDSVariable* V = ABlock->Local(I);
    AOffset += LnkRound4(V->GetSize());
    if (!V->SetAddress(-AOffset))
      return false;
  }
  for (int I = 0; I < ABlock->BlockCount(); ++I)
    if (!LnkLayoutBlock(ABlock->Block(I), AOffset))
      return false;
  return true;
}
}

bool TX64_LinkerProg::LayoutFrame(String& AError)
{
  auto* P = dynamic_cast<TDSProgram*>(FProgram);
  if (!P)
    return true;
  const String Name = FParent ? P->Name() : String("the script");
  const String Limit = Format("the script stack holds at most %d bytes of locals a routine", Integer(TDSSandbox::MaxFrame));
  // Why 64 bits: locals of a few gigabytes would wrap a 32-bit sum into a frame that seems to fit.
  Int64 Total = 0;
  // Only the routine's own locals are summed here; those of its blocks are added by LnkLayoutBlock
  // and compared with the limit further down.
  for (int I = 0; I < P->LocalCount(); ++I)
    Total += (Int64(P->Local(I)->GetSize()) + 3) & ~Int64(3);
  if (Total > Int64(TDSSandbox::MaxFrame)) {
    AError = Format("the locals of %s take %s bytes, but ", Name.c_str(), std::to_string(Total).c_str()) + Limit;
    return false;
  }
  Integer Offset = 0;
  for (int I = 0; I < P->LocalCount(); ++I) {
    TDSVariable* V = P->Local(I);
    // The offset grows before the address is taken, because a variable extends upwards from its
    // address: a first local of 4 bytes sits at EBP-4 and ends just below the saved EBP.
    Offset += LnkRound4(V->GetSize());
    if (!V->SetAddress(-Offset))
      return false;
  }
  if (!LnkLayoutBlock(P->OutermostBlock(), Offset))
    return false;
  P->SetFrameSize(Offset);
  if (Offset > Integer(TDSSandbox::MaxFrame)) {
    AError = Format("the locals of %s take %d bytes, but ", Name.c_str(), Offset) + Limit;
    return false;
  }
  const bool Hidden = P->HiddenResult();
  // Parameters start after one four-byte slot per level and one more for a hidden result. With
  // level 1 and a hidden result the offset starts at 8, so the first parameter lies at EBP+16.
  Offset = 4 * (P->GetLevel() + (Hidden ? 1 : 0));
  for (int I = 0; I < P->ParamCount(); ++I) {
    TDSVariable* V = P->Param(I);
    // The hidden result address has its own place next to the return address.
    if (Hidden && V == P->ResultVariable()) {
      if (!V->SetAddress(8))
        return false;
      continue;
    }
    // The 8 skips the saved EBP and the return address.
    if (!V->SetAddress(Offset + 8))
      return false;
    Offset += LnkRound4(V->GetSize());
  }
  // This total includes the level and hidden result slots, since RET must remove everything the
  // caller pushed. In the example above, two parameters of 4 bytes give 16.
  P->SetArgumentSize(Offset);
  if (Offset > 65535) {                        // RET removes at most 65535 bytes
    AError = Format("the parameters of %s take %d bytes, more than the 65535 a routine can take", Name.c_str(), Offset);
    return false;
  }
  return true;
}

// ---- the stream

bool TX64_InstrStream::PlaceConstants(TDSSandbox& ASandbox, uint32_t& APool, String& AError)
{
  // Works in two passes, since the pool can be allocated only once its full size is known. Offsets
  // are keyed by constant object, so repeated references to one constant share one place.
  std::vector<const TDSConstant*> Constants;
  std::unordered_map<const TDSBaseObject*, uint32_t> Offsets;
  uint32_t Size = 0;
  for (const TX64_Command& C : FCommands)
    for (const TX64_Operand* O : {&C.Op1, &C.Op2}) {
      if (O->RefKind != rfConstant || Offsets.count(O->RefTarget))
        continue;
      const auto* K = dynamic_cast<const TDSConstant*>(O->RefTarget);
      if (!K) {
        AError = "a constant reference names no constant";
        return false;
      }
      Offsets[K] = Size;
      Constants.push_back(K);
      Size += DSIsString(K) ? ((TDSSandbox::LiteralBytes(K->ValueText()) + 3) & ~3u) : 4;
    }
  APool = 0;
  // Without constants the pool address stays 0, which Assemble takes as nothing to free.
  if (Size == 0)
    return true;
  try {
    APool = ASandbox.AllocatePool(Size);
  } catch (const Exception& E) {
    AError = E.Message();
    return false;
  }
  std::unordered_map<const TDSBaseObject*, uint32_t> Addresses;
  for (const TDSConstant* K : Constants) {
    const uint32_t At = APool + Offsets[K];
    // For a string, the references use the address NewLiteral returns and not the start of its
    // place in the pool.
    if (DSIsString(K))
      Addresses[K] = ASandbox.NewLiteral(At, K->ValueText());
    else {
      ASandbox.Write<uint32_t>(At, K->Image());
      Addresses[K] = At;
    }
  }
  for (TX64_Command& C : FCommands)
    for (TX64_Operand* O : {&C.Op1, &C.Op2})
      if (O->RefKind == rfConstant) {
        // The address is added to what the operand already holds, so an offset into the constant
        // survives. Clearing the reference then keeps the later passes from handling it again.
        if (O->Kind == okMemory)
          O->Mem.Displacement += Integer(Addresses[O->RefTarget]);
        else
          O->Immediate += Integer(Addresses[O->RefTarget]);
        O->RefKind = rfNone;
        O->RefTarget = nullptr;
      }
  return true;
}

bool TX64_InstrStream::ResolveReferences(String& AError)
{
  for (auto It = FCommands.rbegin(); It != FCommands.rend(); ++It)
    for (TX64_Operand* O : {&It->Op1, &It->Op2}) {
      // This relies on the order of the reference kinds: those below rfVariable are left alone,
      // and Assemble turns the code references among them into fix-ups.
      if (O->RefKind < rfVariable)
        continue;
      TDSBaseObject* T = O->RefTarget;
      if (!T) {
        AError = "a reference without target";
        return false;
      }
      switch (O->RefKind) {
        case rfVariable:
          // Locals and parameters get their addresses in LayoutFrame, so that must have run
          // before.
          if (!DSIsVariable(T) || !T->HasFlag(dfAddressSet)) {
            AError = "the variable " + T->Name() + " has no address";
            return false;
          }
          if (O->Kind == okMemory)
            O->Mem.Displacement += T->Address();
          else
            O->Immediate += T->Address();
          break;
        case rfTypeSize:
        case rfTimesTypeSize:
        case rfPlusTypeSize: {
          auto* Type = dynamic_cast<TDSTypeBase*>(T);
          if (!Type || !Type->Finished()) {
            AError = "the type " + T->Name() + " is not declared completely";
            return false;
          }
          const Integer Size = Type->GetSize();
          // With an immediate of 3 and a type of 8 bytes, the three kinds give 8, 24 and 11 in the
          // order of the tests; the first ignores the old value.
          O->Immediate = O->RefKind == rfTypeSize ? Size : O->RefKind == rfTimesTypeSize ? O->Immediate * Size
                                                                                           : O->Immediate + Size;
          break;
        }
        case rfLocalsSize:
        case rfParamBytes: {
          auto* P = dynamic_cast<TDSProgram*>(T);
          if (!P || !P->Finished()) {
            AError = "the routine " + T->Name() + " is not declared completely";
            return false;
          }
          O->Immediate = O->RefKind == rfLocalsSize ? P->FrameSize() : P->ArgumentSize();
          break;
        }
        default:
          AError = "an unknown reference kind";
          return false;
      }
      O->RefKind = rfNone;
      O->RefTarget = nullptr;
    }
  return true;
}

// Encodes everything at offsets from zero, then allocates code space of exactly that size, gives
// the labels their addresses, patches the fix-ups and copies the result into the sandbox. The
// constants and references go first because the encoder needs the final operand values.
std::unique_ptr<TDSCodeBuffer> TX64_InstrStream::Assemble(TDSSandbox& ASandbox, String& AError)
{
  uint32_t Pool = 0;
  if (!PlaceConstants(ASandbox, Pool, AError))
    return nullptr;
  // Used while the pool still belongs to this method. Once the buffer exists, failures return
  // directly and the buffer's destruction does the cleanup.
  auto Fail = [&](const String& AMessage) -> std::unique_ptr<TDSCodeBuffer> {
    AError = AMessage;
    if (Pool)
      ASandbox.FreePool(Pool);
    return nullptr;
  };
  if (!ResolveReferences(AError))
    return Fail(AError);
  FCode.clear();
  FLabels.clear();
  FFixups.clear();
  for (const TX64_Command& C : FCommands) {
    if (C.Kind == ckLabel) {
      // A label takes no bytes; its position is that of the next instruction encoded.
      FLabels.push_back({uint32_t(FCode.size()), C.Op1.RefTarget});
      continue;
    }
    if (!C.Row)
      continue;
    TX64_Encoded E;
    if (!X64Encode(*C.Row, C.Op1, C.Op2, E))
      return Fail("an instruction of " + C.Row->Owner()->Name() + " cannot be encoded");
    for (const TX64_Operand* O : {&C.Op1, &C.Op2}) {
      if (O->RefKind < rfHostAddress || O->RefKind > rfAbsolute)
        continue;
      const bool Memory = O->Kind == okMemory;
      const int Pos = Memory ? E.DispPos : E.ImmPos;
      const int Size = Memory ? E.DispSize : E.ImmSize;
      if (Pos < 0)
        return Fail("a reference to code has no field");
      // Positions from the encoder count from the start of the instruction, so the current code
      // size is added. The operand's own value is kept for host addresses, which are computed from
      // it.
      FFixups.push_back({uint32_t(FCode.size()) + uint32_t(Pos), O->RefKind, Size, O->RefTarget,
                         uint32_t(Memory ? O->Mem.Displacement : O->Immediate)});
    }
    FCode.insert(FCode.end(), E.Bytes.begin(), E.Bytes.end());
  }
  if (FCode.empty())
    return Fail("no code");
  uint32_t Base = 0;
  try {
    Base = ASandbox.AllocateCode(uint32_t(FCode.size()));
  } catch (const Exception& E) {
    return Fail(E.Message());
  }
  auto Buffer = std::make_unique<TDSCodeBuffer>(ASandbox, Base, uint32_t(FCode.size()), Pool);
  Pool = 0;                                    // the buffer frees it from here on
  // All labels need their addresses before the first fix-up is computed, because a jump may lead
  // forward.
  for (auto It = FLabels.rbegin(); It != FLabels.rend(); ++It)
    if (!It->Target || !It->Target->SetAddress(Integer(Base + It->Position))) {
      AError = "a label or routine is defined twice";
      return nullptr;
    }
  for (auto It = FFixups.rbegin(); It != FFixups.rend(); ++It) {
    const TFixup& F = *It;
    if (F.Position + uint32_t(F.Size) > FCode.size()) {
      AError = "a fix-up lies outside the code";
      return nullptr;
    }
    // Relative values count from the end of the field. With base 4096, position 5 and size 4 the
    // end is 4105: a target at 4128 gives 23, and one at 4096 gives -9 through unsigned
    // wrap-around.
    const uint32_t End = Base + F.Position + uint32_t(F.Size);
    uint32_t Value;
    if (F.Kind == rfHostAddress) {
      Value = F.Previous - End;
    } else {
      if (!F.Target || !F.Target->HasFlag(dfAddressSet)) {
        AError = "a jump or call to " + (F.Target ? F.Target->Name() : String("nothing")) + ", which has no code";
        return nullptr;
      }
      Value = F.Kind == rfRelative ? uint32_t(F.Target->Address()) - End : uint32_t(F.Target->Address());
    }
    LnkPut(FCode, F.Position, Value, F.Size);
  }
  ASandbox.WriteBytes(Base, FCode.data(), uint32_t(FCode.size()));
  return Buffer;
}

// ---- the linker

TX64_Linker::TX64_Linker() = default;
TX64_Linker::~TX64_Linker() = default;

// The new program becomes the current one, with the previous current one as its parent, and the
// first ever added becomes the main program. Null or an already known program returns null and
// changes nothing.
TX64_LinkerProg* TX64_Linker::AddProgram(TDSBaseObject* AProgram)
{
  if (!AProgram || FindProgram(AProgram))
    return nullptr;
  FPrograms.push_back(std::make_unique<TX64_LinkerProg>(AProgram, this, FCurrent));
  FCurrent = FPrograms.back().get();
  if (!FMain)
    FMain = AProgram;
  return FCurrent;
}

TX64_LinkerProg* TX64_Linker::ReturnToParent(TDSBaseObject* AProgram)
{
  TX64_LinkerProg* L = FindProgram(AProgram);
  // The main program has no parent to return to, so the current program stays as it is.
  if (!L || AProgram == FMain)
    return nullptr;
  FCurrent = L->Parent();
  return FCurrent;
}

TX64_LinkerProg* TX64_Linker::FindProgram(const TDSBaseObject* AProgram) const
{
  for (const auto& L : FPrograms)
    if (L->Program() == AProgram)
      return L.get();
  return nullptr;
}

void TX64_Linker::Clear()
{
  FMain = nullptr;
  FCurrent = nullptr;
  FPrograms.clear();
}

bool TX64_Linker::Link(TDSSandbox& ASandbox)
{
  FLastError.clear();
  if (!FMain) {
    FLastError = "no main program";
    return false;
  }
  TX64_InstrStream Stream;
  bool Ok = true;
  const int N = Count();
  // ResolveReferences rejects type sizes and frame sizes of unfinished declarations, so all
  // programs are finished before any code is emitted.
  for (int I = N - 1; I >= 0; --I)
    if (!Item(I)->Program()->Finished())
      Item(I)->Program()->FinishDeclaration();
  for (int I = N - 1; I >= 0 && Ok; --I)
    if (!Item(I)->EmitCode(Stream)) {
      FLastError = "the code of " + Item(I)->Program()->Name() + " cannot be emitted";
      Ok = false;
    }
  for (int I = N - 1; I >= 0 && Ok; --I)
    if (!Item(I)->LayoutFrame(FLastError)) {
      // LayoutFrame can fail without a message when a variable refuses its address.
      if (FLastError.empty())
        FLastError = "the frame of " + Item(I)->Program()->Name() + " cannot be laid out";
      Ok = false;
    }
  std::unique_ptr<TDSCodeBuffer> Buffer;
  if (Ok) {
    Buffer = Stream.Assemble(ASandbox, FLastError);
    Ok = Buffer != nullptr;
  }
  auto* Main = dynamic_cast<TDSTypeCompileBase*>(FMain);
  if (Ok && Main) {
    // One buffer holds the code of all routines, and the main program takes ownership of it.
    Main->SetCode(std::move(Buffer));
    return true;
  }
  // On failure the new buffer is released first, then ResetCode runs on every program that can
  // hold code, not just the one that failed.
  Buffer.reset();
  for (int I = 0; I < N; ++I)
    if (auto* P = dynamic_cast<TDSTypeCompileBase*>(Item(I)->Program()))
      P->ResetCode();
  // The text is still empty here only if every step succeeded but the main program is not a
  // TDSTypeCompileBase.
  if (FLastError.empty())
    FLastError = "the main program cannot hold code";
  return false;
}
