// guest_instruction.cpp - the opcode tables of the accepted IA-32 forms and their decoder.
#include "script/sandbox/guest_instruction.h"

#include <array>

namespace {

// What a row of the opcode maps says about its instruction.
enum : uint32_t {
  // Set by GdRow in each row it makes. It tells a listed opcode without other flags, such as 90,
  // from a zero-filled entry, which the decoder refuses.
  GdKnown = 1u << 0,
  GdModRM = 1u << 1,
  GdByte = 1u << 2,                            // 8-bit operands
  GdImm8 = 1u << 3,
  GdImmZ = 1u << 4,                            // 16 or 32 bits, as the operand size
  GdImm16 = 1u << 5,
  GdReg = 1u << 6,                             // ModRM.reg is a register
  GdRead = 1u << 7,                            // of the ModRM operand, when in memory
  GdWrite = 1u << 8,
  GdOpcodeReg = 1u << 9,                       // a register in the opcode's low bits
  GdNo16 = 1u << 10,                           // 66h refused
  GdMoffs = 1u << 11,                          // MOV with a 32-bit address (A0..A3)
  GdIncDec = 1u << 12,                         // INC r, DEC r (40..4F), written as FF /0, /1
  GdRegisterOnly = 1u << 13,                   // a memory operand refused (BT r/m, r reaches past it)
  GdRm8 = 1u << 14,                            // the ModRM operand has 8 bits whatever the operand size
  GdRm16 = 1u << 15,
  GdGroup = 1u << 16,                          // the digit picks the instruction: Group says how
  GdX87 = 1u << 17,
  GdRel8 = 1u << 18,
  GdRel32 = 1u << 19,
};

// Groups whose ModRM.reg digit picks the instruction: bit n for digit n.
struct TGdGroup { Byte Valid; Byte Reads; Byte Writes; Byte Immediate; };
// These values index GdGroups, so a new group needs its row at the same position.
enum : Byte { GdgNone = 0, Gdg1, Gdg2, Gdg3, Gdg4, Gdg5, GdgMov, GdgPop, Gdg8, GdgCount };
// FF, for example, has Valid 57h, binary 0101 0111: digits 0, 1, 2, 4 and 6 pass, while 3 and 5
// (far CALL and JMP) and 7 are refused. Its Writes 03h marks INC and DEC alone as storing to the
// operand.
const TGdGroup GdGroups[GdgCount] = {
  {0, 0, 0, 0},
  {0xFF, 0xFF, 0x7F, 0},                       // 80, 81, 83: ADD OR ADC SBB AND SUB XOR CMP
  {0xBF, 0xFF, 0xBF, 0},                       // C0, C1, D0..D3: ROL ROR RCL RCR SHL SHR - SAR
  {0xFD, 0xFD, 0x0C, 0x01},                    // F6, F7: TEST - NOT NEG MUL IMUL DIV IDIV
  {0x03, 0x03, 0x03, 0},                       // FE: INC DEC
  {0x57, 0x57, 0x03, 0},                       // FF: INC DEC CALL - JMP - PUSH
  {0x01, 0x00, 0x01, 0},                       // C6, C7: MOV
  {0x01, 0x00, 0x01, 0},                       // 8F: POP
  {0xF0, 0xF0, 0xE0, 0},                       // 0F BA: BT BTS BTR BTC
};

struct TGdOpcode { Byte Form; uint32_t Flags; Byte Group; };

constexpr TGdOpcode GdRow(Byte AForm, uint32_t AFlags, Byte AGroup = GdgNone) { return {AForm, AFlags | GdKnown, AGroup}; }

// The table starts zeroed, so whatever is not listed is refused: segment overrides, LOCK and REP
// prefixes, string instructions, port access. Adding a row is what admits an opcode.
constexpr std::array<TGdOpcode, 256> GdMakeOneByte()
{
  std::array<TGdOpcode, 256> T{};
  // Each operation takes the first six opcodes of its block of eight. Offsets 6 and 7 stay
  // refused; they hold segment register pushes and pops, prefixes and decimal adjustments.
  for (int Op = 0; Op < 0x40; Op += 8) {       // ADD OR ADC SBB AND SUB XOR CMP
    // CMP (38h) only compares, so its memory operand is read and not written.
    const uint32_t Store = Op == 0x38 ? 0u : uint32_t(GdWrite);
    T[Op + 0] = GdRow(gfPlain, GdModRM | GdByte | GdReg | GdRead | Store);
    T[Op + 1] = GdRow(gfPlain, GdModRM | GdReg | GdRead | Store);
    T[Op + 2] = GdRow(gfPlain, GdModRM | GdByte | GdReg | GdRead);
    T[Op + 3] = GdRow(gfPlain, GdModRM | GdReg | GdRead);
    T[Op + 4] = GdRow(gfPlain, GdByte | GdImm8);
    T[Op + 5] = GdRow(gfPlain, GdImmZ);
  }
  for (int R = 0; R < 8; ++R) {
    T[0x40 + R] = GdRow(gfPlain, GdIncDec);
    T[0x48 + R] = GdRow(gfPlain, GdIncDec);
    T[0x50 + R] = GdRow(gfPush, GdOpcodeReg);
    T[0x58 + R] = GdRow(gfPop, GdOpcodeReg);
    T[0xB0 + R] = GdRow(gfPlain, GdOpcodeReg | GdByte | GdImm8);
    T[0xB8 + R] = GdRow(gfPlain, GdOpcodeReg | GdImmZ);
  }
  // Starts at 1 because 90 is NOP and has a row of its own, without a register.
  for (int R = 1; R < 8; ++R)
    T[0x90 + R] = GdRow(gfPlain, GdOpcodeReg);   // XCHG eAX, r
  for (int C = 0; C < 16; ++C)
    T[0x70 + C] = GdRow(gfBranch, GdRel8 | GdNo16);
  T[0x68] = GdRow(gfPush, GdImmZ | GdNo16);
  T[0x69] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdImmZ);
  T[0x6A] = GdRow(gfPush, GdImm8 | GdNo16);
  T[0x6B] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdImm8);
  T[0x80] = GdRow(gfPlain, GdModRM | GdByte | GdImm8 | GdGroup, Gdg1);
  T[0x81] = GdRow(gfPlain, GdModRM | GdImmZ | GdGroup, Gdg1);
  T[0x83] = GdRow(gfPlain, GdModRM | GdImm8 | GdGroup, Gdg1);
  T[0x84] = GdRow(gfPlain, GdModRM | GdByte | GdReg | GdRead);
  T[0x85] = GdRow(gfPlain, GdModRM | GdReg | GdRead);
  T[0x86] = GdRow(gfPlain, GdModRM | GdByte | GdReg | GdRead | GdWrite);
  T[0x87] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdWrite);
  T[0x88] = GdRow(gfPlain, GdModRM | GdByte | GdReg | GdWrite);
  T[0x89] = GdRow(gfPlain, GdModRM | GdReg | GdWrite);
  T[0x8A] = GdRow(gfPlain, GdModRM | GdByte | GdReg | GdRead);
  T[0x8B] = GdRow(gfPlain, GdModRM | GdReg | GdRead);
  // LEA computes an address without touching memory, hence neither GdRead nor GdWrite.
  T[0x8D] = GdRow(gfLea, GdModRM | GdReg);
  T[0x8F] = GdRow(gfPop, GdModRM | GdWrite | GdGroup, GdgPop);
  T[0x90] = GdRow(gfPlain, 0);
  T[0x98] = GdRow(gfPlain, 0);                 // CWDE (CBW)
  T[0x99] = GdRow(gfPlain, 0);                 // CDQ (CWD)
  T[0x9B] = GdRow(gfPlain, GdNo16);            // FWAIT
  T[0x9E] = GdRow(gfPlain, GdNo16);            // SAHF
  T[0x9F] = GdRow(gfPlain, GdNo16);            // LAHF
  T[0xA0] = GdRow(gfPlain, GdMoffs | GdByte | GdRead);
  T[0xA1] = GdRow(gfPlain, GdMoffs | GdRead);
  T[0xA2] = GdRow(gfPlain, GdMoffs | GdByte | GdWrite);
  T[0xA3] = GdRow(gfPlain, GdMoffs | GdWrite);
  T[0xA8] = GdRow(gfPlain, GdByte | GdImm8);
  T[0xA9] = GdRow(gfPlain, GdImmZ);
  T[0xC0] = GdRow(gfPlain, GdModRM | GdByte | GdImm8 | GdGroup, Gdg2);
  T[0xC1] = GdRow(gfPlain, GdModRM | GdImm8 | GdGroup, Gdg2);
  T[0xC2] = GdRow(gfReturn, GdImm16 | GdNo16);
  T[0xC3] = GdRow(gfReturn, GdNo16);
  T[0xC6] = GdRow(gfPlain, GdModRM | GdByte | GdImm8 | GdGroup, GdgMov);
  T[0xC7] = GdRow(gfPlain, GdModRM | GdImmZ | GdGroup, GdgMov);
  T[0xC9] = GdRow(gfLeave, GdNo16);
  T[0xCC] = GdRow(gfBreakpoint, GdNo16);
  T[0xCD] = GdRow(gfInterrupt, GdImm8 | GdNo16);
  T[0xD0] = GdRow(gfPlain, GdModRM | GdByte | GdGroup, Gdg2);
  T[0xD1] = GdRow(gfPlain, GdModRM | GdGroup, Gdg2);
  T[0xD2] = GdRow(gfPlain, GdModRM | GdByte | GdGroup, Gdg2);
  T[0xD3] = GdRow(gfPlain, GdModRM | GdGroup, Gdg2);
  for (int Op = 0xD8; Op <= 0xDF; ++Op)
    T[Op] = GdRow(gfPlain, GdX87 | GdNo16);
  T[0xE8] = GdRow(gfCall, GdRel32 | GdNo16);
  T[0xE9] = GdRow(gfJump, GdRel32 | GdNo16);
  T[0xEB] = GdRow(gfJump, GdRel8 | GdNo16);
  T[0xF5] = GdRow(gfPlain, GdNo16);            // CMC
  T[0xF6] = GdRow(gfPlain, GdModRM | GdByte | GdGroup, Gdg3);
  T[0xF7] = GdRow(gfPlain, GdModRM | GdGroup, Gdg3);
  T[0xF8] = GdRow(gfPlain, GdNo16);            // CLC
  T[0xF9] = GdRow(gfPlain, GdNo16);            // STC
  T[0xFC] = GdRow(gfPlain, GdNo16);            // CLD
  T[0xFE] = GdRow(gfPlain, GdModRM | GdByte | GdGroup, Gdg4);
  T[0xFF] = GdRow(gfPlain, GdModRM | GdGroup, Gdg5);
  return T;
}

constexpr std::array<TGdOpcode, 256> GdMakeTwoByte()
{
  std::array<TGdOpcode, 256> T{};
  T[0x0B] = GdRow(gfInvalid, GdNo16);          // UD2
  for (int C = 0; C < 16; ++C) {
    T[0x40 + C] = GdRow(gfPlain, GdModRM | GdReg | GdRead);              // CMOVcc
    T[0x80 + C] = GdRow(gfBranch, GdRel32 | GdNo16);
    T[0x90 + C] = GdRow(gfPlain, GdModRM | GdRm8 | GdWrite | GdNo16);   // SETcc
  }
  // With the bit number in a register, a memory operand is not confined to its own dword: bit 100
  // lies in the dword 12 bytes further on. The decoded access would then name the wrong place, so
  // only register operands pass.
  T[0xA3] = GdRow(gfPlain, GdModRM | GdReg | GdRegisterOnly);           // BT
  T[0xAB] = GdRow(gfPlain, GdModRM | GdReg | GdRegisterOnly);           // BTS
  T[0xB3] = GdRow(gfPlain, GdModRM | GdReg | GdRegisterOnly);           // BTR
  T[0xBB] = GdRow(gfPlain, GdModRM | GdReg | GdRegisterOnly);           // BTC
  T[0xA4] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdWrite | GdImm8); // SHLD
  T[0xA5] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdWrite);
  T[0xAC] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdWrite | GdImm8); // SHRD
  T[0xAD] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdWrite);
  T[0xAF] = GdRow(gfPlain, GdModRM | GdReg | GdRead);                   // IMUL r, r/m
  // The two operands differ in size: RegSize follows the operand size, while GdRm8 or GdRm16 fixes
  // RmSize.
  T[0xB6] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdRm8);           // MOVZX
  T[0xB7] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdRm16);
  // Unlike the forms with a register bit number, an immediate one is taken modulo the operand size
  // and stays inside the operand, so memory is allowed here.
  T[0xBA] = GdRow(gfPlain, GdModRM | GdImm8 | GdGroup, Gdg8);
  T[0xBC] = GdRow(gfPlain, GdModRM | GdReg | GdRead);                   // BSF
  T[0xBD] = GdRow(gfPlain, GdModRM | GdReg | GdRead);                   // BSR
  T[0xBE] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdRm8);           // MOVSX
  T[0xBF] = GdRow(gfPlain, GdModRM | GdReg | GdRead | GdRm16);
  for (int R = 0; R < 8; ++R)
    T[0xC8 + R] = GdRow(gfPlain, GdOpcodeReg | GdNo16);                 // BSWAP
  return T;
}

constexpr std::array<TGdOpcode, 256> GdOneByte = GdMakeOneByte();
constexpr std::array<TGdOpcode, 256> GdTwoByte = GdMakeTwoByte();

// x87 memory forms by opcode (D8..DF) and digit: R read, W write, - refused (the environment
// and state images, whose layout differs between modes, and the undefined digits).
const char* const GdX87Memory[8] = {
  "RRRRRRRR", "R-WW-R-W", "RRRRRRRR", "RWWW-R-W", "RRRRRRRR", "RWWW---W", "RRRRRRRR", "RWWWRRWW",
};
// x87 register forms: ranges of the second byte, by opcode.
struct TGdX87Range { Byte Opcode, Low, High; };
// Ranges include both ends, and a byte in none of them is refused. A range of one value admits a
// single instruction: DE D9 is FCOMPP, and its neighbours DE D8 and DE DA are refused.
const TGdX87Range GdX87Registers[] = {
  {0xD8, 0xC0, 0xFF},
  {0xD9, 0xC0, 0xD0}, {0xD9, 0xE0, 0xE1}, {0xD9, 0xE4, 0xE5}, {0xD9, 0xE8, 0xEE}, {0xD9, 0xF0, 0xFF},
  {0xDA, 0xC0, 0xDF}, {0xDA, 0xE9, 0xE9},
  {0xDB, 0xC0, 0xDF}, {0xDB, 0xE2, 0xE3}, {0xDB, 0xE8, 0xF7},
  {0xDC, 0xC0, 0xCF}, {0xDC, 0xE0, 0xFF},
  {0xDD, 0xC0, 0xC7}, {0xDD, 0xD0, 0xEF},
  {0xDE, 0xC0, 0xCF}, {0xDE, 0xD9, 0xD9}, {0xDE, 0xE0, 0xFF},
  {0xDF, 0xE0, 0xE0}, {0xDF, 0xE8, 0xF7},
};

// The architecture's limit for one instruction. The longest forms accepted here, such as C7 with
// ModRM, SIB, a 32-bit displacement and a 32-bit immediate, take 11 bytes.
constexpr int GdMaxLength = 15;

// Reads the bytes of one instruction; Fail() once it ran past the available ones.
class TGdReader
{
public:
  TGdReader(const Byte* ABytes, uint32_t AAvailable)
    : FBytes(ABytes), FAvailable(AAvailable < GdMaxLength ? AAvailable : GdMaxLength) {}
  bool Has(uint32_t ACount) const { return FAt + ACount <= FAvailable; }
  // Past the end it answers 0 and sets FShort, which stays set, so a series of reads can be
  // followed by one test of Short(). Until that test the values read may be made up.
  Byte U8() { return Has(1) ? FBytes[FAt++] : (FShort = true, 0); }
  // Little-endian: the bytes 78 56 34 12 give 12345678h.
  uint32_t Unsigned(int ASize)
  {
    uint32_t V = 0;
    for (int I = 0; I < ASize; ++I)
      V |= uint32_t(U8()) << (8 * I);
    return V;
  }
  // Sign-extends from ASize bytes: a single F0h gives -16, which is FFFFFFF0h as a dword.
  int32_t Signed(int ASize)
  {
    const uint32_t V = Unsigned(ASize);
    if (ASize == 1)
      return int8_t(V);
    if (ASize == 2)
      return int16_t(V);
    return int32_t(V);
  }
  bool Short() const { return FShort; }
  uint32_t At() const { return FAt; }

private:
  const Byte* FBytes;
  uint32_t FAvailable;
  uint32_t FAt = 0;
  bool FShort = false;
};

// Reads the ModRM byte, then the SIB byte if there is one, then the displacement, in the order
// they are encoded. For 44 24 08, ModRM 44h gives Mod 1, Reg 0, Rm 4; SIB 24h gives base 4 and no
// index; the displacement is 8: [esp+8]. It expects a freshly reset instruction, since without a
// SIB byte the index is not set here.
void GdReadModRM(TGdReader& R, TDSGuestInstruction& I)
{
  const Byte M = R.U8();
  const int Mod = M >> 6, Rm = M & 7;
  I.HasModRM = true;
  I.Reg = (M >> 3) & 7;
  if (Mod == 3) {
    I.RmIsRegister = true;
    I.Rm = Byte(Rm);
    return;
  }
  TDSGuestMemory& Mem = I.Memory;
  int DispSize = Mod == 1 ? 1 : Mod == 2 ? 4 : 0;
  if (Rm == 4) {
    const Byte Sib = R.U8();
    const int Base = Sib & 7, Index = (Sib >> 3) & 7;
    Mem.Scale = Sib >> 6;
    // Index 4 would be ESP, which cannot be an index; the encoding means there is none.
    Mem.Index = Index == 4 ? -1 : int8_t(Index);
    // Base 5 with Mod 0 stands for no base and a 32-bit displacement. [ebp] itself has to be
    // encoded with Mod 1 and a displacement of 0.
    if (Base == 5 && Mod == 0) {
      Mem.Base = -1;
      DispSize = 4;
    } else {
      Mem.Base = int8_t(Base);
    }
  } else if (Rm == 5 && Mod == 0) {
    // A plain 32-bit address. In 64-bit mode the same ModRM byte means an address relative to RIP,
    // so the bytes cannot simply be copied into 64-bit code.
    Mem.Base = -1;
    DispSize = 4;
  } else {
    Mem.Base = int8_t(Rm);
  }
  // Without an index the scale bits have no effect; clearing them gives such operands one form.
  if (Mem.Index < 0)
    Mem.Scale = 0;
  Mem.Displacement = DispSize ? R.Signed(DispSize) : 0;
}

bool GdX87RegisterForm(Byte AOpcode, Byte AModRM)
{
  for (const TGdX87Range& X : GdX87Registers)
    if (X.Opcode == AOpcode && AModRM >= X.Low && AModRM <= X.High)
      return true;
  return false;
}

Byte GdAccess(bool ARead, bool AWrite)
{
  return ARead && AWrite ? gaReadWrite : ARead ? gaRead : AWrite ? gaWrite : gaNone;
}

} // namespace

// Takes the prefix and opcode first, looks up the row, then reads operands as its flags say, and
// immediates and branch offsets last, following the encoding. AOut is reset at the start and
// filled along the way, so it is complete only with drDecoded.
TDSDecodeResult DSDecodeGuest(const Byte* ABytes, uint32_t AAvailable, uint32_t AAddress, TDSGuestInstruction& AOut)
{
  AOut = TDSGuestInstruction();
  TDSGuestInstruction& I = AOut;
  I.Address = AAddress;
  TGdReader R(ABytes, AAvailable);
  Byte Op = R.U8();
  // One 66h is taken, and only in front of the opcode. A second one is looked up as an opcode and
  // refused, having no row.
  if (Op == 0x66) {
    I.Operand16 = true;
    Op = R.U8();
  }
  bool TwoByte = false;
  if (Op == 0x0F) {
    TwoByte = true;
    Op = R.U8();
  }
  // Must come before the lookup: a missing byte reads as 0, which is the valid opcode of an ADD.
  if (R.Short())
    return drTruncated;
  const TGdOpcode& Row = TwoByte ? GdTwoByte[Op] : GdOneByte[Op];
  const uint32_t F = Row.Flags;
  if (!(F & GdKnown) || (I.Operand16 && (F & GdNo16)))
    return drRefused;
  I.Form = Row.Form;
  const Byte Full = I.Operand16 ? 16 : 32;
  const Byte Size = (F & GdByte) ? 8 : Full;
  if (TwoByte) {
    I.Opcode[0] = 0x0F;
    I.Opcode[1] = Op;
    I.OpcodeLength = 2;
  } else {
    I.Opcode[0] = Op;
    I.OpcodeLength = 1;
  }

  if (F & GdX87) {
    // The next byte is peeked at directly in ABytes, past the reader's own bounds check, so its
    // presence is tested first.
    if (!R.Has(1))
      return drTruncated;
    // From C0h up, Mod is 3: the whole byte selects a register form. Below that it is an ordinary
    // ModRM byte with a memory operand.
    if (ABytes[R.At()] >= 0xC0) {
      const Byte M = R.U8();
      if (!GdX87RegisterForm(Op, M))
        return drRefused;
      I.Opcode[1] = M;                         // copied whole: no operand to map
      I.OpcodeLength = 2;
    } else {
      GdReadModRM(R, I);
      // The digit picks the letter: D9 7D FC has ModRM 7Dh, digit 7, and the last letter of the D9
      // string is W, a store (FNSTCW).
      const char A = GdX87Memory[Op - 0xD8][I.Reg];
      if (A == '-')
        return drRefused;
      I.Access = A == 'R' ? gaRead : gaWrite;
    }
  } else if (F & GdIncDec) {
    // In 64-bit mode 40..4F are REX prefixes, so the equivalent FF form is described instead,
    // although no ModRM byte was read. 49h becomes FF /1 with Rm 1, DEC ECX.
    I.Opcode[0] = 0xFF;
    I.HasModRM = true;
    I.Reg = Op >= 0x48 ? 1 : 0;
    I.RmIsRegister = true;
    I.Rm = Op & 7;
    I.RmSize = Full;
  } else if (F & GdMoffs) {
    // Indexed by the opcode less A0h, giving the ModRM form of the same MOV with register 0 as the
    // other operand: A1 becomes 8B, a load of EAX, and A3 becomes 89, a store.
    static const Byte Opcodes[4] = {0x8A, 0x8B, 0x88, 0x89};
    I.Opcode[0] = Opcodes[Op - 0xA0];
    I.HasModRM = true;
    I.Reg = 0;
    I.RegSize = Size;
    I.RmSize = Size;
    // The address has four bytes even after 66h, which changes the operand size and not the
    // address size.
    I.Memory.Displacement = R.Signed(4);
    I.Access = (F & GdRead) ? gaRead : gaWrite;
  } else if (F & GdOpcodeReg) {
    I.OpcodeRegister = int8_t(Op & 7);
    I.OpcodeRegisterSize = Size;
    // The register bits are cleared so that the opcode can be combined with another register: B9
    // is kept as B8 with OpcodeRegister 1. Indexing by the length reaches the second byte for
    // BSWAP, where 0F C9 becomes 0F C8.
    I.Opcode[I.OpcodeLength - 1] = Byte(Op & ~7);
  } else if (F & GdModRM) {
    GdReadModRM(R, I);
    if (F & GdReg)
      I.RegSize = Size;
    I.RmSize = (F & GdRm8) ? 8 : (F & GdRm16) ? 16 : Size;
    bool Read = F & GdRead, Write = F & GdWrite;
    if (F & GdGroup) {
      const TGdGroup& G = GdGroups[Row.Group];
      if (!(G.Valid & (1u << I.Reg)))
        return drRefused;
      Read = G.Reads & (1u << I.Reg);
      Write = G.Writes & (1u << I.Reg);
      // Only TEST in F6 and F7 has an immediate, which is known once the digit is read, so its
      // length is set here and its bytes are read below: 1 for F6, 4 for F7, or 2 after 66h.
      if (G.Immediate & (1u << I.Reg))
        I.ImmediateLength = Size == 8 ? 1 : Full / 8;
      if (Row.Group == Gdg5 && I.Reg >= 2) {   // FF /2 CALL, /4 JMP, /6 PUSH
        // A 16-bit CALL or JMP would cut the target to 16 bits and is refused; a 16-bit PUSH of
        // the operand passes.
        if (I.Reg != 6 && I.Operand16)
          return drRefused;
        I.Form = I.Reg == 2 ? gfCall : I.Reg == 4 ? gfJump : gfPush;
      }
    }
    // Access describes memory only, so a register operand has none whatever the row or group says.
    I.Access = I.RmIsRegister ? Byte(gaNone) : GdAccess(Read, Write);
    if (!I.RmIsRegister && (F & GdRegisterOnly))
      return drRefused;
    if (I.Form == gfLea && I.RmIsRegister)
      return drRefused;
  }

  // Immediates follow ModRM, SIB and displacement, so they can be read only after the operand
  // branch above.
  if (F & GdImm8) {
    I.ImmediateLength = 1;
    I.Immediate = uint32_t(R.Signed(1));
  } else if (F & GdImmZ) {
    I.ImmediateLength = Full / 8;
    I.Immediate = uint32_t(R.Signed(Full / 8));
  } else if (F & GdImm16) {
    // RET n: the count of argument bytes is unsigned and goes to PopBytes, not to Immediate.
    I.PopBytes = uint16_t(R.Unsigned(2));
  } else if (I.ImmediateLength) {              // a group's immediate (TEST r/m, imm)
    I.Immediate = uint32_t(R.Signed(I.ImmediateLength));
  }
  if (F & (GdRel8 | GdRel32)) {
    const int32_t Rel = R.Signed((F & GdRel8) ? 1 : 4);
    // Offsets count from the next instruction. The offset is the last field, so At() is already
    // the full length: E8 FB FF FF FF at 1000h gives 1000h + 5 - 5 = 1000h. The unsigned sum wraps
    // at 32 bits, as EIP does.
    I.Target = AAddress + R.At() + uint32_t(Rel);
  }
  if (I.Form == gfBranch)
    I.Condition = Op & 15;
  if (I.Form == gfInterrupt) {
    // The number moves to Vector and the length is cleared, so INT n carries no immediate operand.
    I.Vector = Byte(I.Immediate);
    I.ImmediateLength = 0;
  }
  if (I.Form == gfPush && (F & GdImm8))
    I.ImmediateLength = 4;                     // PUSH imm8 pushes the sign-extended dword
  // Covers the operand, immediate and offset reads above, where a missing byte was taken as 0.
  if (R.Short())
    return drTruncated;
  I.Length = Byte(R.At());
  return drDecoded;
}
