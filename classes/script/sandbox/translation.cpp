// translation.cpp - the x86-64 encoder and the translation of one unit: the reachable guest
// instructions are found first, then written in address order.
#include "script/sandbox/translation.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <span>

#include "script/sandbox/cpu.h"
#include "script/sandbox/guest_instruction.h"

namespace {

// Host registers with a role in translated code.
enum : int { TrnR10 = 10, TrnR11 = 11, TrnR12 = 12, TrnEsp = 14, TrnBase = 15 };

// Guest ESP lives in r14; the other 16- and 32-bit registers keep their numbers.
int TrnMap(int AGuest) { return AGuest == 4 ? TrnEsp : AGuest; }

// The r/m operand of an encoded instruction: a register, or [Base + Index << Scale + Disp]
// (-1: no base or no index).
struct TTrnRm
{
  bool IsRegister = false;
  int Reg = 0;
  int Base = -1, Index = -1, Scale = 0;
  int32_t Disp = 0;
};
TTrnRm TrnReg(int AReg) { TTrnRm R; R.IsRegister = true; R.Reg = AReg; return R; }
TTrnRm TrnMem(int ABase, int AIndex, int32_t ADisp, int AScale = 0)
{
  TTrnRm R;
  R.Base = ABase;
  R.Index = AIndex;
  R.Scale = AScale;
  R.Disp = ADisp;
  return R;
}
// The guest stack slot at ESP + ADisp.
TTrnRm TrnStack(int32_t ADisp) { return TrnMem(TrnBase, TrnEsp, ADisp); }

class TTrnAsm
{
public:
  explicit TTrnAsm(std::vector<Byte>& ACode) : FCode(ACode) {}
  uint32_t Here() const { return uint32_t(FCode.size()); }
  void B(Byte AByte) { FCode.push_back(AByte); }
  void Bytes(std::initializer_list<Byte> ABytes) { FCode.insert(FCode.end(), ABytes); }
  void Imm(uint32_t AValue, int ASize)
  {
    for (int I = 0; I < ASize; ++I)
      B(Byte(AValue >> (8 * I)));
  }
  void D(uint32_t AValue) { Imm(AValue, 4); }
  void PatchD(uint32_t AAt, uint32_t AValue)
  {
    for (int I = 0; I < 4; ++I)
      FCode[AAt + uint32_t(I)] = Byte(AValue >> (8 * I));
  }

  // [66h] [REX] opcode ModRM [SIB] [disp] with ModRM.reg = AReg (a register or a digit). False when
  // the operands need a REX prefix but AHighBytes says an 8-bit register 4..7 (AH..BH) takes part.
  bool Encode(bool AOperand16, std::span<const Byte> AOpcode, int AReg, const TTrnRm& ARm, bool AHighBytes = false)
  {
    const bool R = AReg >= 8;
    const bool X = !ARm.IsRegister && ARm.Index >= 8;
    const bool Bx = ARm.IsRegister ? ARm.Reg >= 8 : ARm.Base >= 8;
    if ((R || X || Bx) && AHighBytes)
      return false;
    if (AOperand16)
      B(0x66);
    if (R || X || Bx)
      B(Byte(0x40 | (R << 2) | (X << 1) | int(Bx)));
    for (Byte O : AOpcode)
      B(O);
    const int Reg = (AReg & 7) << 3;
    if (ARm.IsRegister) {
      B(Byte(0xC0 | Reg | (ARm.Reg & 7)));
      return true;
    }
    const int32_t Disp = ARm.Disp;
    const bool NoBase = ARm.Base < 0;
    const int Mod = NoBase ? 0 : (Disp == 0 && (ARm.Base & 7) != 5) ? 0 : (Disp >= -128 && Disp <= 127) ? 1 : 2;
    if (ARm.Index < 0 && !NoBase && (ARm.Base & 7) != 4) {
      B(Byte((Mod << 6) | Reg | (ARm.Base & 7)));
    } else {
      B(Byte((Mod << 6) | Reg | 4));
      const int Index = ARm.Index < 0 ? 4 : (ARm.Index & 7);
      B(Byte((ARm.Scale << 6) | (Index << 3) | (NoBase ? 5 : (ARm.Base & 7))));
    }
    if (Mod == 1)
      B(Byte(Disp));
    else if (Mod == 2 || NoBase)
      D(uint32_t(Disp));
    return true;
  }
  bool Encode(bool AOperand16, Byte AOpcode, int AReg, const TTrnRm& ARm, bool AHighBytes = false)
  {
    const Byte Op[1] = {AOpcode};
    return Encode(AOperand16, Op, AReg, ARm, AHighBytes);
  }

  // mov r32, imm32 (r 0..15)
  void MovImm(int AReg, uint32_t AValue)
  {
    if (AReg >= 8)
      B(0x41);
    B(Byte(0xB8 + (AReg & 7)));
    D(AValue);
  }

private:
  std::vector<Byte>& FCode;
};

// The host operand of a guest memory operand plus AExtra. One with an index is first computed
// into ATemp, so that it wraps at 4 GiB as the guest's does.
TTrnRm TrnGuestMemory(TTrnAsm& A, const TDSGuestMemory& M, int ATemp, int32_t AExtra = 0)
{
  const int32_t Disp = int32_t(uint32_t(M.Displacement) + uint32_t(AExtra));
  if (M.Index < 0)
    return TrnMem(TrnBase, M.Base < 0 ? -1 : TrnMap(M.Base), Disp);
  A.Encode(false, 0x8D, ATemp, TrnMem(M.Base < 0 ? -1 : TrnMap(M.Base), TrnMap(M.Index), Disp, M.Scale));
  return TrnMem(TrnBase, ATemp, 0);
}

String TrnHex(uint32_t AValue)
{
  char Buffer[16];
  std::snprintf(Buffer, sizeof(Buffer), "$%08X", AValue);
  return Buffer;
}

// An address the discovery pass reached: a decoded instruction, the place where code runs out, or
// where a unit grown too large goes on in another.
struct TTrnItem
{
  TDSGuestInstruction I;
  bool NoCode = false;                         // a fetch fault at FaultAddress
  bool Elsewhere = false;                      // the code from here is translated when it runs
  uint32_t FaultAddress = 0;
  Byte FaultKind = fkNone;
};

// The instructions one unit takes at most: code that runs on that far (a long stretch of zero
// bytes, say) goes on in a unit of its own when it gets there.
constexpr size_t TrnMaxInstructions = 16384;

class TTrnUnit
{
public:
  TTrnUnit(const IDSGuestCode& ACode, TDSTranslation& AOut) : FCode(ACode), FOut(AOut), FAsm(AOut.Code) {}
  bool Run(uint32_t AEntry, String& AError);

private:
  bool Discover(uint32_t AEntry, String& AError);
  bool FallsThrough(const TTrnItem& AItem) const;
  // The two-byte NOP at the start of a stub (DSWriteTrapNop) is its host call.
  static bool IsStubTrap(const TDSGuestInstruction& I)
  {
    return I.Form == gfPlain && I.Operand16 && I.OpcodeLength == 1 && I.Opcode[0] == 0x90 &&
           I.Address >= TDSSandbox::StubBase && I.Address < TDSSandbox::StubBase + TDSSandbox::StubSize &&
           (I.Address - TDSSandbox::StubBase) % TDSSandbox::StubStride == 0;
  }
  bool Emit(const TTrnItem& AItem, String& AError);
  bool EmitPlain(const TDSGuestInstruction& I);
  void EmitLea(const TDSGuestInstruction& I);
  void EmitPush(const TDSGuestInstruction& I);
  void EmitPop(const TDSGuestInstruction& I);
  void EmitCall(const TDSGuestInstruction& I);
  void EmitJumpTo(uint32_t ATarget, int AShort, std::initializer_list<Byte> ALong);
  void EmitFault(uint32_t AAddress, Byte AKind, Byte AVector = 0);
  void EmitThunk(std::initializer_list<Byte> AOpcode, Byte AThunk);
  void EmitReturnCheck(uint32_t AReturn);
  void EmitX87Count(int AEffect);
  void EmitX87Touched();
  // mov r11d, <the ModRM source> (a register or memory through r10)
  void LoadR11(const TDSGuestInstruction& I);

  const IDSGuestCode& FCode;
  TDSTranslation& FOut;
  TTrnAsm FAsm;
  std::map<uint32_t, TTrnItem> FItems;
  std::set<uint32_t> FLabels;
  std::map<uint32_t, uint32_t> FLabelHost;     // guest label -> host offset
  struct TFixup { uint32_t At; uint32_t Target; };
  std::vector<TFixup> FFixups;
};

bool TTrnUnit::FallsThrough(const TTrnItem& AItem) const
{
  if (AItem.NoCode || AItem.Elsewhere)
    return false;
  switch (AItem.I.Form) {
    case gfJump: case gfReturn: case gfBreakpoint: case gfInvalid: return false;
    case gfInterrupt: return false;            // a processor exception: the run ends
    default: return true;
  }
}

bool TTrnUnit::Discover(uint32_t AEntry, String& AError)
{
  std::vector<uint32_t> Work = {AEntry};
  FLabels.insert(AEntry);
  while (!Work.empty()) {
    const uint32_t At = Work.back();
    Work.pop_back();
    if (FItems.count(At))
      continue;
    TTrnItem Item;
    if (FItems.size() >= TrnMaxInstructions) {
      Item.Elsewhere = true;
      Item.I.Address = At;
      FItems.emplace(At, Item);
      continue;
    }
    uint32_t Available = 0;
    Byte Fault = fkNone;
    const Byte* Bytes = FCode.CodeAt(At, Available, Fault);
    TDSDecodeResult Result = drTruncated;
    if (Available)
      Result = DSDecodeGuest(Bytes, Available, At, Item.I);
    if (Result == drRefused) {
      String Shown;
      for (uint32_t K = 0; K < Available && K < 8; ++K) {
        char Hex[4];
        std::snprintf(Hex, sizeof(Hex), K ? " %02X" : "%02X", Bytes[K]);
        Shown += Hex;
      }
      AError = "Script sandbox: the translator does not take the instruction at " + TrnHex(At) + " (" + Shown + ")";
      return false;
    }
    if (Result == drTruncated) {
      Item.NoCode = true;
      Item.FaultAddress = At + Available;
      if (Available) {
        uint32_t Rest = 0;
        FCode.CodeAt(Item.FaultAddress, Rest, Fault);
      }
      Item.FaultKind = Fault;
      Item.I.Address = At;
      FItems.emplace(At, Item);
      continue;
    }
    const TDSGuestInstruction& I = Item.I;
    const uint32_t Next = At + I.Length;
    if (I.Form == gfBranch || (I.Form == gfJump && !I.HasModRM)) {
      FLabels.insert(I.Target);
      Work.push_back(I.Target);
    }
    if (I.Form == gfCall)
      FLabels.insert(Next);                    // returns land here
    const bool Continues = FallsThrough(Item);
    FItems.emplace(At, Item);
    if (Continues)
      Work.push_back(Next);
  }
  return true;
}

void TTrnUnit::EmitThunk(std::initializer_list<Byte> AOpcode, Byte AThunk)
{
  FAsm.Bytes(AOpcode);
  FOut.Thunks.push_back({FAsm.Here(), AThunk});
  FAsm.D(0);
}

void TTrnUnit::EmitFault(uint32_t AAddress, Byte AKind, Byte AVector)
{
  FAsm.MovImm(TrnR10, AAddress);
  FAsm.MovImm(TrnR11, uint32_t(AKind) | uint32_t(AVector) << 8);
  EmitThunk({0xE9}, thFault);
}

void TTrnUnit::EmitJumpTo(uint32_t ATarget, int AShort, std::initializer_list<Byte> ALong)
{
  auto Known = FLabelHost.find(ATarget);
  if (Known != FLabelHost.end()) {
    const int64_t Rel = int64_t(Known->second) - int64_t(FAsm.Here() + 2);
    if (Rel >= -128) {
      FAsm.B(Byte(AShort));
      FAsm.B(Byte(int8_t(Rel)));
      return;
    }
  }
  FAsm.Bytes(ALong);
  FFixups.push_back({FAsm.Here(), ATarget});
  FAsm.D(0);
}

void TTrnUnit::LoadR11(const TDSGuestInstruction& I)
{
  if (I.RmIsRegister)
    FAsm.Encode(false, 0x89, TrnMap(I.Rm), TrnReg(TrnR11));          // mov r11d, r32
  else
    FAsm.Encode(false, 0x8B, TrnR11, TrnGuestMemory(FAsm, I.Memory, TrnR10));
}

// What an x87 instruction does to the depth of the x87 stack (pushes less pops), TrnX87Lost when
// it changes what that count cannot follow, TrnX87Reset for FNINIT (DSDecodeGuest took it).
constexpr int TrnX87Lost = 100, TrnX87Reset = 101;
int TrnX87Effect(const TDSGuestInstruction& I)
{
  const Byte Op = I.Opcode[0];
  if (I.OpcodeLength == 1) {                   // a memory operand: by the digit
    const int D = I.Reg;
    switch (Op) {
      case 0xD8: case 0xDA: case 0xDC: case 0xDE: return D == 3 ? -1 : 0;             // FCOMP, FICOMP
      case 0xD9: return D == 0 ? 1 : D == 3 ? -1 : D == 5 ? TrnX87Lost : 0;         // FLD, FSTP, FLDCW
      case 0xDB: return D == 0 || D == 5 ? 1 : D == 1 || D == 3 || D == 7 ? -1 : 0;  // FILD, FLD m80; FISTTP, FISTP, FSTP m80
      case 0xDD: return D == 0 ? 1 : D == 1 || D == 3 ? -1 : 0;                      // FLD m64; FISTTP, FSTP
      default: return D == 0 || D == 4 || D == 5 ? 1 : D == 2 ? 0 : -1;              // DF: FILD, FBLD; FIST; the pops
    }
  }
  const Byte M = I.Opcode[1];                  // a register form: by the second byte
  switch (Op) {
    case 0xD8: return M >= 0xD8 && M <= 0xDF ? -1 : 0;                                 // FCOMP ST(i)
    case 0xD9:
      if (M <= 0xC7 || (M >= 0xE8 && M <= 0xEE) || M == 0xF2 || M == 0xF4 || M == 0xFB)
        return 1;                              // FLD ST(i), the constants, FPTAN, FXTRACT, FSINCOS
      if (M == 0xF1 || M == 0xF3 || M == 0xF9)
        return -1;                             // FYL2X, FPATAN, FYL2XP1
      return M == 0xF6 || M == 0xF7 ? TrnX87Lost : 0;                                 // FDECSTP, FINCSTP
    case 0xDA: return M == 0xE9 ? -2 : 0;                                              // FUCOMPP
    case 0xDB: return M == 0xE3 ? TrnX87Reset : 0;                                     // FNINIT
    case 0xDD: return M <= 0xC7 ? TrnX87Lost : M >= 0xD8 && (M <= 0xDF || M >= 0xE8) ? -1 : 0;   // FFREE; FSTP, FUCOMP
    case 0xDE: return M == 0xD9 ? -2 : -1;                                             // FCOMPP; the arithmetic pops
    case 0xDF: return M >= 0xE8 ? -1 : 0;                                              // FUCOMIP, FCOMIP
    default: return 0;
  }
}

// X87State += AEffect: mov r10, [r12 + X87State]; lea r10, [r10 + e]; mov [r12 + X87State], r10,
// which leave the guest's flags as they are.
void TTrnUnit::EmitX87Count(int AEffect)
{
  if (AEffect == 0)
    return;
  FAsm.Bytes({0x4D, 0x8B, 0x54, 0x24, Byte(DSTrnX87StateOffset), 0x4D, 0x8D, 0x52, Byte(int8_t(AEffect)),
              0x4D, 0x89, 0x54, 0x24, Byte(DSTrnX87StateOffset)});
}

// mov byte [r12 + X87Touched], 1: the x87 words may differ from those the run started with.
void TTrnUnit::EmitX87Touched() { FAsm.Bytes({0x41, 0xC6, 0x44, 0x24, Byte(DSTrnX87TouchedOffset), 1}); }

// lea r14d, [r14 + ADelta]
void TrnMoveEsp(TTrnAsm& A, int32_t ADelta) { A.Encode(false, 0x8D, TrnEsp, TrnMem(TrnEsp, -1, ADelta)); }

void TTrnUnit::EmitReturnCheck(uint32_t AReturn)
{
  FOut.Lines.push_back({FAsm.Here(), AReturn, 0});
  FAsm.Bytes({0x41, 0x81, 0xFB});              // cmp r11d, imm32
  FAsm.D(AReturn);
  EmitThunk({0x0F, 0x85}, thMiss);             // jne Miss
}

// A direct call of a host routine's stub (DSWriteTrapNop, then FLD of the float cell for a Float
// result, then RET n): the stub's bytes, or false when the target is no such stub.
struct TTrnStub { bool Float = false; uint16_t PopBytes = 0; };
bool TrnStubAt(const IDSGuestCode& ACode, uint32_t ATarget, TTrnStub& AStub)
{
  if (ATarget < TDSSandbox::StubBase || ATarget - TDSSandbox::StubBase >= TDSSandbox::StubSize ||
      (ATarget - TDSSandbox::StubBase) % TDSSandbox::StubStride != 0 || ATarget == TDSSandbox::StopAddress)
    return false;
  uint32_t Available = 0;
  Byte Fault = fkNone;
  const Byte* B = ACode.CodeAt(ATarget, Available, Fault);
  if (!B || Available < TDSSandbox::StubStride || B[0] != 0x66 || B[1] != 0x90)
    return false;
  uint32_t At = 2;
  const uint32_t Cell = TDSSandbox::FloatCell;
  const Byte Load[6] = {0xD9, 0x05, Byte(Cell), Byte(Cell >> 8), Byte(Cell >> 16), Byte(Cell >> 24)};
  AStub.Float = std::memcmp(B + At, Load, sizeof(Load)) == 0;
  if (AStub.Float)
    At += sizeof(Load);
  if (B[At] == 0xC3) {
    AStub.PopBytes = 0;
    return true;
  }
  if (B[At] != 0xC2)
    return false;
  AStub.PopBytes = uint16_t(B[At + 1] | B[At + 2] << 8);
  return true;
}

// A call of a stub runs its host call here through the stub's host thunk, as the stub would: the
// return address is pushed and popped again (a host routine may have rewritten it, which then
// returns elsewhere).
void TTrnUnit::EmitCall(const TDSGuestInstruction& I)
{
  const uint32_t Return = I.Address + I.Length;
  if (I.HasModRM)
    LoadR11(I);                                // the target, read before the push
  FAsm.Encode(false, 0xC7, 0, TrnStack(-4));   // mov dword [esp - 4], return
  FAsm.D(Return);
  TrnMoveEsp(FAsm, -4);
  TTrnStub Stub;
  if (!I.HasModRM && TrnStubAt(FCode, I.Target, Stub)) {
    FAsm.B(0xE8);                              // call the stub's host thunk
    FOut.Hosts.push_back({FAsm.Here(), (I.Target - TDSSandbox::StubBase) / TDSSandbox::StubStride});
    FAsm.D(0);
    FOut.Lines.push_back({FAsm.Here(), Return, 0});   // where the host call returns, as into the caller
    if (Stub.Float) {
      EmitX87Touched();
      EmitX87Count(1);
      FAsm.Encode(false, 0xD9, 0, TrnMem(TrnBase, -1, int32_t(TDSSandbox::FloatCell)));   // fld dword [r15 + FloatCell]
    }
    FAsm.Encode(false, 0x8B, TrnR11, TrnStack(0));                // mov r11d, [esp]
    TrnMoveEsp(FAsm, 4 + Stub.PopBytes);
    EmitReturnCheck(Return);
    return;
  }
  if (I.HasModRM) {
    EmitThunk({0xE8}, thLookup);
    FAsm.Bytes({0x41, 0xFF, 0xD2});            // call r10
  } else {
    FAsm.B(0xE8);
    FOut.Calls.push_back({FAsm.Here(), I.Target});
    FAsm.D(0);
  }
  EmitReturnCheck(Return);
}

void TTrnUnit::EmitPush(const TDSGuestInstruction& I)
{
  const bool W = I.Operand16;
  const int Size = W ? 2 : 4;
  if (I.OpcodeRegister >= 0) {
    FAsm.Encode(W, 0x89, TrnMap(I.OpcodeRegister), TrnStack(-Size));
  } else if (I.HasModRM) {
    if (I.RmIsRegister) {
      FAsm.Encode(W, 0x89, TrnMap(I.Rm), TrnStack(-Size));
    } else {
      FAsm.Encode(W, 0x8B, TrnR11, TrnGuestMemory(FAsm, I.Memory, TrnR10));
      FAsm.Encode(W, 0x89, TrnR11, TrnStack(-Size));
    }
  } else {
    FAsm.Encode(false, 0xC7, 0, TrnStack(-4));
    FAsm.D(I.Immediate);
  }
  TrnMoveEsp(FAsm, -Size);
}

void TTrnUnit::EmitPop(const TDSGuestInstruction& I)
{
  const bool W = I.Operand16;
  const int Size = W ? 2 : 4;
  const int Reg = I.OpcodeRegister >= 0 ? I.OpcodeRegister : I.RmIsRegister ? I.Rm : -1;
  if (Reg >= 0) {
    FAsm.Encode(W, 0x8B, TrnMap(Reg), TrnStack(0));
    if (Reg != 4)                              // pop esp: the value read wins over the step
      TrnMoveEsp(FAsm, Size);
    return;
  }
  // pop m: the address is computed with ESP after the pop
  FAsm.Encode(W, 0x8B, TrnR11, TrnStack(0));
  const bool EspBased = I.Memory.Base == 4;
  FAsm.Encode(W, 0x89, TrnR11, TrnGuestMemory(FAsm, I.Memory, TrnR10, EspBased ? Size : 0));
  TrnMoveEsp(FAsm, Size);
}

void TTrnUnit::EmitLea(const TDSGuestInstruction& I)
{
  const TDSGuestMemory& M = I.Memory;
  const int Reg = TrnMap(I.Reg);
  if (M.Base < 0 && M.Index < 0) {
    if (I.Operand16) {
      FAsm.B(0x66);
      if (Reg >= 8)
        FAsm.B(0x41);
      FAsm.B(Byte(0xB8 + (Reg & 7)));
      FAsm.Imm(uint32_t(M.Displacement), 2);
    } else {
      FAsm.MovImm(Reg, uint32_t(M.Displacement));
    }
    return;
  }
  FAsm.Encode(I.Operand16, 0x8D, Reg,
              TrnMem(M.Base < 0 ? -1 : TrnMap(M.Base), M.Index < 0 ? -1 : TrnMap(M.Index), M.Displacement, M.Scale));
}

bool TTrnUnit::EmitPlain(const TDSGuestInstruction& I)
{
  const std::span<const Byte> Opcode(I.Opcode, I.OpcodeLength);
  const bool X87 = I.Opcode[0] >= 0xD8 && I.Opcode[0] <= 0xDF;
  const int Effect = X87 ? TrnX87Effect(I) : 0;
  if (X87)
    EmitX87Touched();
  if (Effect == TrnX87Lost) {
    FAsm.Encode(false, 0xC6, 0, TrnMem(TrnR12, -1, DSTrnX87StateOffset + 7));   // mov byte [r12 + X87State + 7], 40h
    FAsm.B(0x40);
  } else if (Effect != TrnX87Reset) {
    EmitX87Count(Effect);
  }
  if (I.OpcodeRegister >= 0) {
    const int Reg = I.OpcodeRegisterSize == 8 ? I.OpcodeRegister : TrnMap(I.OpcodeRegister);
    if (I.Operand16)
      FAsm.B(0x66);
    if (Reg >= 8)
      FAsm.B(0x41);
    for (int K = 0; K + 1 < I.OpcodeLength; ++K)
      FAsm.B(I.Opcode[K]);
    FAsm.B(Byte(I.Opcode[I.OpcodeLength - 1] | (Reg & 7)));
  } else if (I.HasModRM) {
    const int Reg = I.RegSize == 0 ? I.Reg : I.RegSize == 8 ? I.Reg : TrnMap(I.Reg);
    const bool High = (I.RegSize == 8 && I.Reg >= 4) || (I.RmIsRegister && I.RmSize == 8 && I.Rm >= 4);
    TTrnRm Rm;
    if (I.RmIsRegister)
      Rm = TrnReg(I.RmSize == 8 ? I.Rm : TrnMap(I.Rm));
    else
      Rm = TrnGuestMemory(FAsm, I.Memory, TrnR11);
    if (!FAsm.Encode(I.Operand16, Opcode, Reg, Rm, High))
      return false;
  } else {
    if (I.Operand16)
      FAsm.B(0x66);
    for (Byte O : Opcode)
      FAsm.B(O);
  }
  FAsm.Imm(I.Immediate, I.ImmediateLength);
  if (Effect == TrnX87Reset)
    FAsm.Bytes({0x49, 0xC7, 0x44, 0x24, Byte(DSTrnX87StateOffset), 0, 0, 0, 0});   // mov qword [r12 + X87State], 0
  return true;
}

bool TTrnUnit::Emit(const TTrnItem& AItem, String& AError)
{
  if (AItem.NoCode) {
    EmitFault(AItem.FaultAddress, AItem.FaultKind);
    return true;
  }
  if (AItem.Elsewhere) {
    FAsm.MovImm(TrnR11, AItem.I.Address);
    EmitThunk({0xE9}, thMiss);
    return true;
  }
  const TDSGuestInstruction& I = AItem.I;
  switch (I.Form) {
    case gfPlain:
      if (IsStubTrap(I)) {
        FAsm.MovImm(TrnR10, (I.Address - TDSSandbox::StubBase) / TDSSandbox::StubStride);
        EmitThunk({0xE8}, thTrap);
        return true;
      }
      if (!EmitPlain(I)) {
        AError = "Script sandbox: the translator does not take the high byte register at " + TrnHex(I.Address);
        return false;
      }
      return true;
    case gfLea: EmitLea(I); return true;
    case gfPush: EmitPush(I); return true;
    case gfPop: EmitPop(I); return true;
    case gfLeave:
      FAsm.Encode(false, 0x89, 5, TrnReg(TrnR11));                  // mov r11d, ebp
      FAsm.Encode(false, 0x8B, 5, TrnMem(TrnBase, TrnR11, 0));       // mov ebp, [r11]
      FAsm.Encode(false, 0x8D, TrnEsp, TrnMem(TrnR11, -1, 4));       // lea r14d, [r11 + 4]
      return true;
    case gfCall: EmitCall(I); return true;
    case gfJump:
      if (I.HasModRM) {
        LoadR11(I);
        EmitThunk({0xE9}, thMiss);
      } else {
        EmitJumpTo(I.Target, 0xEB, {0xE9});
      }
      return true;
    case gfBranch: EmitJumpTo(I.Target, 0x70 + I.Condition, {0x0F, Byte(0x80 + I.Condition)}); return true;
    case gfReturn:
      FAsm.Encode(false, 0x8B, TrnR11, TrnStack(0));                // mov r11d, [esp]
      TrnMoveEsp(FAsm, 4 + I.PopBytes);
      FAsm.B(0xC3);
      return true;
    case gfInterrupt: EmitFault(I.Address + I.Length, fkInterrupt, I.Vector); return true;
    case gfBreakpoint: EmitFault(I.Address + I.Length, fkBreakpoint); return true;
    case gfInvalid: EmitFault(I.Address, fkInvalidInstruction); return true;
    default: break;
  }
  AError = "Script sandbox: no translation for the instruction at " + TrnHex(I.Address);
  return false;
}

bool TTrnUnit::Run(uint32_t AEntry, String& AError)
{
  FOut = TDSTranslation();
  FOut.Entry = AEntry;
  if (!Discover(AEntry, AError))
    return false;
  // A fall-through to anything but the next instruction in address order becomes a jump.
  for (auto It = FItems.begin(); It != FItems.end(); ++It) {
    const TTrnItem& Item = It->second;
    if (!FallsThrough(Item))
      continue;
    const uint32_t Next = It->first + Item.I.Length;
    auto After = std::next(It);
    if (After == FItems.end() || After->first != Next)
      FLabels.insert(Next);
  }
  FOut.GuestLow = FItems.begin()->first;
  FOut.GuestHigh = FItems.begin()->first;
  for (auto It = FItems.begin(); It != FItems.end(); ++It) {
    const uint32_t At = It->first;
    const TTrnItem& Item = It->second;
    if (FLabels.count(At)) {
      FLabelHost[At] = FAsm.Here();
      if (At == AEntry)
        FOut.Entries.insert(FOut.Entries.begin(), {At, FAsm.Here()});
      else
        FOut.Entries.push_back({At, FAsm.Here()});
    }
    const Byte Flags = Item.I.Access == gaReadWrite ? TDSTranslation::lfReadFirst : 0;
    FOut.Lines.push_back({FAsm.Here(), At, Flags});
    if (!Emit(Item, AError))
      return false;
    const uint32_t End = At + (Item.NoCode || Item.Elsewhere ? 1 : Item.I.Length);
    if (End > FOut.GuestHigh)
      FOut.GuestHigh = End;
    if (!FallsThrough(Item))
      continue;
    const uint32_t Next = At + Item.I.Length;
    auto After = std::next(It);
    if (After == FItems.end() || After->first != Next)
      EmitJumpTo(Next, 0xEB, {0xE9});
  }
  for (const TFixup& F : FFixups)
    FAsm.PatchD(F.At, FLabelHost.at(F.Target) - (F.At + 4));
  return true;
}

} // namespace

bool DSTranslate(const IDSGuestCode& ACode, uint32_t AEntry, TDSTranslation& AOut, String& AError)
{
  TTrnUnit Unit(ACode, AOut);
  return Unit.Run(AEntry, AError);
}
