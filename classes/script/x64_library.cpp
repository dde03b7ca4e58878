// x64_library.cpp - the instruction table, its line parser and the encoder.
#include "script/x64_library.h"

#include <cctype>
#include <cstring>

namespace {

// Takes a copy and lowers it byte by byte. The cast to unsigned char matters because std::tolower
// is undefined for negative values other than EOF, which a plain char above 127 can become.
String X64Lower(const String& S)
{
  String R = S;
  for (char& C : R)
    C = char(std::tolower(static_cast<unsigned char>(C)));
  return R;
}

bool X64SameText(const String& A, const char* B) { return X64Lower(A) == X64Lower(B); }

// One row of the table in text form. Line is read by TX64_Mnemonic::Parse in a fixed order:
// optional "args:" with up to two operand classes, "code:" with a hexadecimal opcode, then
// optional "prefix:" and "modRM:". The modRM text is "/r" for a register in the reg field, "/0" to
// "/7" for a fixed digit there, or "/+" for a register number added to the opcode.
struct TX64TableLine { const char* Mnemonic; const char* Line; };

// The table: rows are tried in this order. No 16-bit forms of jumps, calls or pushes: in 32-bit
// code they truncate EIP or misalign the stack. Register pairs of cmp, and, or and xor use the
// "r, r/m" opcodes, so that the first operand is the one in ModRM.reg.
const TX64TableLine X64Table[] = {
#define X64_MOV(M, W16, W32)                                                        \
  {M, "args: gr_8, gr_8 code: $8A modRM:\"/r\""},                                   \
  {M, "args: gr_8, m_8 code: $8A modRM:\"/r\""},                                    \
  {M, "args: gr_8, c_8 code: $B0 modRM:\"/+\""},                                    \
  {M, "args: m_8, gr_8 code: $88 modRM:\"/r\""},                                    \
  {M, "args: m_8, c_8 code: $C6 modRM:\"/0\""},                                     \
  {M, "args: gr_16, gr_16 code: $8B prefix: prOperand modRM:\"/r\""},               \
  {M, "args: gr_16, m_16 code: $8B prefix: prOperand modRM:\"/r\""},                \
  {M, "args: gr_16, c_16 code: $B8 prefix: prOperand modRM:\"/+\""},               \
  {M, "args: m_16, gr_16 code: $89 prefix: prOperand modRM:\"/r\""},                \
  {M, "args: m_16, c_16 code: $C7 prefix: prOperand modRM:\"/0\""},                 \
  {M, "args: gr_32, gr_32 code: $8B modRM:\"/r\""},                                 \
  {M, "args: gr_32, m_32 code: $8B modRM:\"/r\""},                                  \
  {M, "args: gr_32, c_32 code: $B8 modRM:\"/+\""},                                  \
  {M, "args: m_32, gr_32 code: $89 modRM:\"/r\""},                                  \
  {M, "args: m_32, c_32 code: $C7 modRM:\"/0\""},                                   \
  {M, "args: gr_16, gr_8 code: " W16 " prefix: prOperand modRM:\"/r\""},           \
  {M, "args: gr_16, m_8 code: " W16 " prefix: prOperand modRM:\"/r\""},            \
  {M, "args: gr_32, gr_8 code: " W16 " modRM:\"/r\""},                              \
  {M, "args: gr_32, m_8 code: " W16 " modRM:\"/r\""},                               \
  {M, "args: gr_32, gr_16 code: " W32 " modRM:\"/r\""},                             \
  {M, "args: gr_32, m_16 code: " W32 " modRM:\"/r\""}
  X64_MOV("mov.s", "$0FBE", "$0FBF"),
  X64_MOV("mov.u", "$0FB6", "$0FB7"),
#undef X64_MOV
  {"nop", "code: $90"},
  {"push", "args: c_8 code: $6A"},
  {"push", "args: m_32 code: $FF modRM:\"/6\""},
  {"push", "args: gr_32 code: $50 modRM:\"/+\""},
  {"push", "args: c_32 code: $68"},
  {"pop", "args: m_16 code: $8F prefix: prOperand modRM:\"/0\""},
  {"pop", "args: gr_16 code: $58 prefix: prOperand modRM:\"/+\""},
  {"pop", "args: m_32 code: $8F modRM:\"/0\""},
  {"pop", "args: gr_32 code: $58 modRM:\"/+\""},
  {"lea", "args: gr_16, m_16 code: $8D prefix: prOperand modRM:\"/r\""},
  {"lea", "args: gr_32, m_32 code: $8D modRM:\"/r\""},
#define X64_ADD(M, R8, R, MC8, MC, D)                                               \
  {M, "args: gr_8, gr_8 code: " R8 " modRM:\"/r\""},                                \
  {M, "args: gr_8, m_8 code: " R8 " modRM:\"/r\""},                                 \
  {M, "args: gr_8, c_8 code: $80 modRM:\"" D "\""},                                 \
  {M, "args: m_8, c_8 code: $80 modRM:\"" D "\""},                                  \
  {M, "args: m_8, gr_8 code: " MC8 " modRM:\"/r\""},                                \
  {M, "args: gr_16, gr_16 code: " R " prefix: prOperand modRM:\"/r\""},             \
  {M, "args: gr_16, m_16 code: " R " prefix: prOperand modRM:\"/r\""},              \
  {M, "args: gr_16, c_16 code: $81 prefix: prOperand modRM:\"" D "\""},             \
  {M, "args: m_16, c_16 code: $81 prefix: prOperand modRM:\"" D "\""},              \
  {M, "args: m_16, gr_16 code: " MC " prefix: prOperand modRM:\"/r\""},             \
  {M, "args: gr_32, gr_32 code: " R " modRM:\"/r\""},                               \
  {M, "args: gr_32, m_32 code: " R " modRM:\"/r\""},                                \
  {M, "args: gr_32, c_32 code: $81 modRM:\"" D "\""},                               \
  {M, "args: m_32, c_32 code: $81 modRM:\"" D "\""},                                \
  {M, "args: m_32, gr_32 code: " MC " modRM:\"/r\""}
  X64_ADD("i.add", "$02", "$03", "$00", "$01", "/0"),
  X64_ADD("i.sub", "$2A", "$2B", "$28", "$29", "/5"),
#undef X64_ADD
#define X64_ONE(M, D)                                                               \
  {M, "args: gr_8 code: $F6 modRM:\"" D "\""},                                      \
  {M, "args: m_8 code: $F6 modRM:\"" D "\""},                                       \
  {M, "args: gr_16 code: $F7 prefix: prOperand modRM:\"" D "\""},                   \
  {M, "args: m_16 code: $F7 prefix: prOperand modRM:\"" D "\""},                    \
  {M, "args: gr_32 code: $F7 modRM:\"" D "\""},                                     \
  {M, "args: m_32 code: $F7 modRM:\"" D "\""}
  X64_ONE("i.mul.u", "/4"),
  {"i.mul.s", "args: gr_8 code: $F6 modRM:\"/5\""},
  {"i.mul.s", "args: m_8 code: $F6 modRM:\"/5\""},
  {"i.mul.s", "args: gr_16 code: $F7 prefix: prOperand modRM:\"/5\""},
  {"i.mul.s", "args: m_16 code: $F7 prefix: prOperand modRM:\"/5\""},
  {"i.mul.s", "args: gr_16, gr_16 code: $0FAF prefix: prOperand modRM:\"/r\""},
  {"i.mul.s", "args: gr_16, m_16 code: $0FAF prefix: prOperand modRM:\"/r\""},
  {"i.mul.s", "args: gr_16, c_16 code: $69 prefix: prOperand modRM:\"/r\""},
  {"i.mul.s", "args: gr_32 code: $F7 modRM:\"/5\""},
  {"i.mul.s", "args: m_32 code: $F7 modRM:\"/5\""},
  {"i.mul.s", "args: gr_32, gr_32 code: $0FAF modRM:\"/r\""},
  {"i.mul.s", "args: gr_32, m_32 code: $0FAF modRM:\"/r\""},
  {"i.mul.s", "args: gr_32, c_32 code: $69 modRM:\"/r\""},
  X64_ONE("i.div.u", "/6"),
  X64_ONE("i.div.s", "/7"),
  X64_ONE("not", "/2"),
#undef X64_ONE
  {"i.extend.s", "args: ax code: $99 prefix: prOperand"},
  {"i.extend.s", "args: eax code: $99"},
  {"int3", "code: $CC"},
  {"ret", "args: c_16 code: $C2"},
  {"ret", "code: $C3"},
  {"call", "args: c_32 code: $E8"},
  {"call", "args: gr_32 code: $FF modRM:\"/2\""},
  {"call", "args: m_32 code: $FF modRM:\"/2\""},
  {"jmp", "args: c_8 code: $EB"},
  {"jmp", "args: m_32 code: $FF modRM:\"/4\""},
  {"jmp", "args: gr_32 code: $FF modRM:\"/4\""},
  {"jmp", "args: c_32 code: $E9"},
  {"cmp", "args: m_8, gr_8 code: $38 modRM:\"/r\""},
  {"cmp", "args: m_8, c_8 code: $80 modRM:\"/7\""},
  {"cmp", "args: gr_8, gr_8 code: $3A modRM:\"/r\""},
  {"cmp", "args: gr_8, m_8 code: $3A modRM:\"/r\""},
  {"cmp", "args: gr_8, c_8 code: $80 modRM:\"/7\""},
  {"cmp", "args: m_16, c_8 code: $83 prefix: prOperand modRM:\"/7\""},
  {"cmp", "args: m_16, c_16 code: $81 prefix: prOperand modRM:\"/7\""},
  {"cmp", "args: m_16, gr_16 code: $39 prefix: prOperand modRM:\"/r\""},
  {"cmp", "args: gr_16, c_8 code: $83 prefix: prOperand modRM:\"/7\""},
  {"cmp", "args: gr_16, c_16 code: $81 prefix: prOperand modRM:\"/7\""},
  {"cmp", "args: gr_16, m_16 code: $3B prefix: prOperand modRM:\"/r\""},
  {"cmp", "args: gr_16, gr_16 code: $3B prefix: prOperand modRM:\"/r\""},
  {"cmp", "args: m_32, gr_32 code: $39 modRM:\"/r\""},
  {"cmp", "args: m_32, c_8 code: $83 modRM:\"/7\""},
  {"cmp", "args: m_32, c_32 code: $81 modRM:\"/7\""},
  {"cmp", "args: gr_32, c_8 code: $83 modRM:\"/7\""},
  {"cmp", "args: gr_32, c_32 code: $81 modRM:\"/7\""},
  {"cmp", "args: gr_32, m_32 code: $3B modRM:\"/r\""},
  {"cmp", "args: gr_32, gr_32 code: $3B modRM:\"/r\""},
  {"sahf", "code: $9E"},
#define X64_JCC(M, C8, C32) {M, "args: c_8 code: " C8}, {M, "args: c_32 code: " C32}
  X64_JCC("je", "$74", "$0F84"), X64_JCC("jne", "$75", "$0F85"), X64_JCC("jle", "$7E", "$0F8E"),
  X64_JCC("jbe", "$76", "$0F86"), X64_JCC("jl", "$7C", "$0F8C"), X64_JCC("jb", "$72", "$0F82"),
  X64_JCC("jge", "$7D", "$0F8D"), X64_JCC("jae", "$73", "$0F83"), X64_JCC("jg", "$7F", "$0F8F"),
  X64_JCC("ja", "$77", "$0F87"),
#undef X64_JCC
#define X64_LOGIC(M, AC8, AC, R8, R, M8R, MR, D)                                    \
  {M, "args: al, c_8 code: " AC8},                                                  \
  {M, "args: ax, c_16 code: " AC " prefix: prOperand"},                             \
  {M, "args: eax, c_32 code: " AC},                                                 \
  {M, "args: gr_8, c_8 code: $80 modRM:\"" D "\""},                                 \
  {M, "args: gr_16, c_16 code: $81 prefix: prOperand modRM:\"" D "\""},             \
  {M, "args: gr_32, c_32 code: $81 modRM:\"" D "\""},                               \
  {M, "args: m_8, c_8 code: $80 modRM:\"" D "\""},                                  \
  {M, "args: m_16, c_16 code: $81 prefix: prOperand modRM:\"" D "\""},              \
  {M, "args: m_32, c_32 code: $81 modRM:\"" D "\""},                                \
  {M, "args: gr_16, c_8 code: $83 prefix: prOperand modRM:\"" D "\""},              \
  {M, "args: gr_32, c_8 code: $83 modRM:\"" D "\""},                                \
  {M, "args: m_16, c_8 code: $83 prefix: prOperand modRM:\"" D "\""},               \
  {M, "args: m_32, c_8 code: $83 modRM:\"" D "\""},                                 \
  {M, "args: gr_8, gr_8 code: " R8 " modRM:\"/r\""},                                \
  {M, "args: gr_16, gr_16 code: " R " prefix: prOperand modRM:\"/r\""},             \
  {M, "args: gr_32, gr_32 code: " R " modRM:\"/r\""},                               \
  {M, "args: m_8, gr_8 code: " M8R " modRM:\"/r\""},                                \
  {M, "args: m_16, gr_16 code: " MR " prefix: prOperand modRM:\"/r\""},             \
  {M, "args: m_32, gr_32 code: " MR " modRM:\"/r\""},                               \
  {M, "args: gr_8, m_8 code: " R8 " modRM:\"/r\""},                                 \
  {M, "args: gr_16, m_16 code: " R " prefix: prOperand modRM:\"/r\""},              \
  {M, "args: gr_32, m_32 code: " R " modRM:\"/r\""}
  X64_LOGIC("and", "$24", "$25", "$22", "$23", "$20", "$21", "/4"),
  X64_LOGIC("or", "$0C", "$0D", "$0A", "$0B", "$08", "$09", "/1"),
  X64_LOGIC("xor", "$34", "$35", "$32", "$33", "$30", "$31", "/6"),
#undef X64_LOGIC
#define X64_SHIFT(M, D)                                                             \
  {M ".1", "args: gr_8 code: $D0 modRM:\"" D "\""},                                 \
  {M ".1", "args: m_8 code: $D0 modRM:\"" D "\""},                                  \
  {M ".1", "args: gr_16 code: $D1 prefix: prOperand modRM:\"" D "\""},              \
  {M ".1", "args: m_16 code: $D1 prefix: prOperand modRM:\"" D "\""},               \
  {M ".1", "args: gr_32 code: $D1 modRM:\"" D "\""},                                \
  {M ".1", "args: m_32 code: $D1 modRM:\"" D "\""},                                 \
  {M ".c8", "args: gr_8, c_8 code: $C0 modRM:\"" D "\""},                           \
  {M ".c8", "args: m_8, c_8 code: $C0 modRM:\"" D "\""},                            \
  {M ".c8", "args: gr_16, c_8 code: $C1 prefix: prOperand modRM:\"" D "\""},        \
  {M ".c8", "args: m_16, c_8 code: $C1 prefix: prOperand modRM:\"" D "\""},         \
  {M ".c8", "args: gr_32, c_8 code: $C1 modRM:\"" D "\""},                          \
  {M ".c8", "args: m_32, c_8 code: $C1 modRM:\"" D "\""},                           \
  {M ".cl", "args: gr_8 code: $D2 modRM:\"" D "\""},                                \
  {M ".cl", "args: m_8 code: $D2 modRM:\"" D "\""},                                 \
  {M ".cl", "args: gr_16 code: $D3 prefix: prOperand modRM:\"" D "\""},             \
  {M ".cl", "args: m_16 code: $D3 prefix: prOperand modRM:\"" D "\""},              \
  {M ".cl", "args: gr_32 code: $D3 modRM:\"" D "\""},                               \
  {M ".cl", "args: m_32 code: $D3 modRM:\"" D "\""}
  X64_SHIFT("shl", "/4"),
  X64_SHIFT("shr", "/5"),
#undef X64_SHIFT
  {"f.load.f", "args: m_32 code: $D9 modRM:\"/0\""},
  {"f.load.f", "args: m_64 code: $DD modRM:\"/0\""},
  {"f.load.f", "args: m_80 code: $DB modRM:\"/5\""},
  {"f.load.f", "args: st code: $D9C0 modRM:\"/+\""},
  {"f.load.i", "args: m_16 code: $DF modRM:\"/0\""},
  {"f.load.i", "args: m_32 code: $DB modRM:\"/0\""},
  {"f.load.i", "args: m_64 code: $DF modRM:\"/5\""},
  {"f.load.1", "code: $D9E8"}, {"f.load.0", "code: $D9EE"}, {"f.load.pi", "code: $D9EB"},
  {"f.load.log2e", "code: $D9EA"}, {"f.load.loge2", "code: $D9ED"}, {"f.load.log210", "code: $D9E9"},
  {"f.load.log102", "code: $D9EC"},
  {"f.store.f", "args: m_32 code: $D9 modRM:\"/2\""},
  {"f.store.f", "args: m_64 code: $DD modRM:\"/2\""},
  {"f.store.f", "args: st code: $DDD0 modRM:\"/+\""},
  {"f.store.f.pop", "args: m_32 code: $D9 modRM:\"/3\""},
  {"f.store.f.pop", "args: m_64 code: $DD modRM:\"/3\""},
  {"f.store.f.pop", "args: m_80 code: $DB modRM:\"/7\""},
  {"f.store.f.pop", "args: st code: $DDD8 modRM:\"/+\""},
  {"f.store.i", "args: m_16 code: $DF modRM:\"/2\""},
  {"f.store.i", "args: m_32 code: $DB modRM:\"/2\""},
  {"f.store.i.pop", "args: m_16 code: $DF modRM:\"/3\""},
  {"f.store.i.pop", "args: m_32 code: $DB modRM:\"/3\""},
  {"f.store.i.pop", "args: m_64 code: $DF modRM:\"/7\""},
  {"f.store.sw", "code: $DFE0"},
  {"f.store.sw", "args: m_16 code: $DD modRM:\"/7\""},
#define X64_FARITH(M, D, ST0ST, STST0, POP)                                         \
  {M, "args: m_32 code: $D8 modRM:\"" D "\""},                                      \
  {M, "args: m_64 code: $DC modRM:\"" D "\""},                                      \
  {M, "args: st0, st code: " ST0ST " modRM:\"/+\""},                                \
  {M, "args: st, st0 code: " STST0 " modRM:\"/+\""},                                \
  {M ".pop", "args: st, st0 code: " POP " modRM:\"/+\""}
  X64_FARITH("f.add.f", "/0", "$D8C0", "$DCC0", "$DEC0"),
  X64_FARITH("f.sub.f", "/4", "$D8E0", "$DCE8", "$DEE8"),
  X64_FARITH("f.mul.f", "/1", "$D8C8", "$DCC8", "$DEC8"),
  X64_FARITH("f.div.f", "/6", "$D8F0", "$DCF8", "$DEF8"),
#undef X64_FARITH
#define X64_FINT(M, D) {M, "args: m_16 code: $DE modRM:\"" D "\""}, {M, "args: m_32 code: $DA modRM:\"" D "\""}
  X64_FINT("f.add.i", "/0"), X64_FINT("f.sub.i", "/4"), X64_FINT("f.mul.i", "/1"), X64_FINT("f.div.i", "/6"),
  X64_FINT("f.cmp.i", "/2"), X64_FINT("f.cmp.i.pop", "/3"),
#undef X64_FINT
  {"f.xch", "args: st code: $D9C8 modRM:\"/+\""},
  {"f.cmp.f", "args: m_32 code: $D8 modRM:\"/2\""},
  {"f.cmp.f", "args: m_64 code: $DC modRM:\"/2\""},
  {"f.cmp.f", "args: st code: $D8D0 modRM:\"/+\""},
  {"f.cmp.f.pop", "args: m_32 code: $D8 modRM:\"/3\""},
  {"f.cmp.f.pop", "args: m_64 code: $DC modRM:\"/3\""},
  {"f.cmp.f.pop", "args: st code: $D8D8 modRM:\"/+\""},
  {"f.cmp.f.pop.pop", "code: $DED9"},
  {"f.wait", "code: $9B"},
  {"f.init", "code: $DBE3"},
  {"f.free", "args: st code: $DDC0"},
};

// Number is the value the processor expects in a three-bit register field, so it repeats across
// widths: eax, ax and al are all 0.
struct TX64RegName { const char* Name; Byte SizeCode; Byte Number; };
// For byte registers the numbers 4 to 7 mean ah, ch, dh and bh, not the low bytes of esp, ebp, esi
// and edi. A byte operand made from register number 6 therefore addresses dh.
const TX64RegName X64RegNames[] = {
  {"eax", sc32, 0}, {"ecx", sc32, 1}, {"edx", sc32, 2}, {"ebx", sc32, 3},
  {"esp", sc32, 4}, {"ebp", sc32, 5}, {"esi", sc32, 6}, {"edi", sc32, 7},
  {"ax", sc16, 0}, {"cx", sc16, 1}, {"dx", sc16, 2}, {"bx", sc16, 3},
  {"sp", sc16, 4}, {"bp", sc16, 5}, {"si", sc16, 6}, {"di", sc16, 7},
  {"al", sc8, 0}, {"cl", sc8, 1}, {"dl", sc8, 2}, {"bl", sc8, 3},
  {"ah", sc8, 4}, {"ch", sc8, 5}, {"dh", sc8, 6}, {"bh", sc8, 7},
};

} // namespace

// ---- small helpers

Byte SizeToSizeCode(Integer ASize)
{
  // Only sizes an operand class can name get a code; 0, 3 or a record of 12 bytes gives scNone.
  // The case 10 serves the 80-bit FPU memory form.
  switch (ASize) {
    case 1: return sc8;
    case 2: return sc16;
    case 4: return sc32;
    case 8: return sc64;
    case 10: return sc80;
    case 16: return sc128;
    default: return scNone;
  }
}

Integer SizeCodeToSize(Byte ACode)
{
  // The position in the array is the size code, so the array has to stay in step with the
  // numbering of the sc constants.
  static const Integer Sizes[] = {0, 1, 2, 4, 8, 10, 16};
  // The top bit is masked off before the lookup, so a code with and without it gives the same
  // size. A masked code of 7 or more gives 0 instead of reading past the array.
  const Byte Code = ACode & 0x7F;
  return Code < 7 ? Sizes[Code] : 0;
}

// Finds the narrowest code that holds the value. Signedness changes the answer: 200 needs sc16
// when signed but sc8 when unsigned, while -1 is sc8 when signed and, seen as 4294967295, sc32
// when unsigned.
Byte ImmediateSizeCode(Integer AValue, bool ASigned)
{
  // Zero has no width of its own here. A caller that needs an immediate field for it must choose a
  // size itself, because the constant classes of the table all name a width.
  if (AValue == 0)
    return scNone;
  if (ASigned) {
    if (AValue >= -128 && AValue <= 127)
      return sc8;
    if (AValue >= -32768 && AValue <= 32767)
      return sc16;
    return sc32;
  }
  const uint32_t U = uint32_t(AValue);
  if (U <= 255)
    return sc8;
  if (U <= 65535)
    return sc16;
  return sc32;
}

// Out-of-range numbers fall back to 0, which is EAX in the general class, rather than being
// wrapped into range.
Byte ClampRegisterNumber(Integer ANumber) { return (ANumber < 0 || ANumber > 7) ? 0 : Byte(ANumber); }
// The scale is the exponent stored in the SIB byte, not the factor: 0, 1, 2 and 3 multiply the
// index by 1, 2, 4 and 8. Anything else is treated as 0.
Byte ClampScale(Integer AScale) { return (AScale < 0 || AScale > 3) ? 0 : Byte(AScale); }

// The number is stored unchecked; X64FitsClass later refuses 8 and above, so no row is found for
// such an operand.
TX64_Operand X64Reg(Byte ANumber, Byte ASizeCode)
{
  TX64_Operand O;
  O.Kind = okRegister;
  O.SizeCode = ASizeCode;
  O.Reg = {rcGeneral, ANumber};
  return O;
}

TX64_Operand X64St(Byte ANumber)
{
  TX64_Operand O;
  O.Kind = okRegister;
  // The "st" classes in the table carry no width, and X64FitsClass compares widths for equality,
  // so a stack register has to carry none either.
  O.SizeCode = scNone;
  O.Reg = {rcFPU, ANumber};
  return O;
}

// ASizeCode is the width of the data at the address, which selects the row; the address itself is
// 32 bits in either case.
TX64_Operand X64Mem(Byte ABase, Integer ADisplacement, Byte ASizeCode)
{
  TX64_Operand O;
  O.Kind = okMemory;
  O.SizeCode = ASizeCode;
  O.Mem.Base = {rcGeneral, ABase};
  O.Mem.Displacement = ADisplacement;
  return O;
}

// Leaves base and index unset, which X64PutRM turns into the form with a bare 32-bit address.
TX64_Operand X64Abs(Integer AAddress, Byte ASizeCode)
{
  TX64_Operand O;
  O.Kind = okMemory;
  O.SizeCode = ASizeCode;
  O.Mem.Displacement = AAddress;
  return O;
}

// ASizeCode decides both which rows match and how many bytes X64PutImm writes. The value is not
// checked against it: 300 with sc8 is written as the single byte 44.
TX64_Operand X64Imm(Integer AValue, Byte ASizeCode)
{
  TX64_Operand O;
  O.Kind = okConstant;
  O.SizeCode = ASizeCode;
  O.Immediate = AValue;
  return O;
}

// ---- tokens of table lines

void TX64_Token::Clear()
{
  // The operand class is reset along with the base fields so that a reused token does not carry
  // the class of an earlier word.
  TDSToken::Clear();
  OperandClass = TX64_OperandClass();
}

void TX64_Token::Assign(const TDSToken& ASource)
{
  TDSToken::Assign(ASource);
  // The source may be a plain token without an operand class. The class is then reset, not left at
  // its old value.
  const auto* X = dynamic_cast<const TX64_Token*>(&ASource);
  OperandClass = X ? X->OperandClass : TX64_OperandClass();
}

// Converts the quoted modRM text of a table line. "/6" gives mrDigit0 + 6, and X64Encode subtracts
// mrDigit0 again to get the reg field, so the eight digit codes must stay consecutive. Unknown
// text gives mrNone, which Parse treats as an error.
Byte TX64_Token::ModRMCode(const String& AText)
{
  if (AText == "/r")
    return mrReg;
  if (AText == "/+")
    return mrPlus;
  if (AText.size() == 2 && AText[0] == '/' && AText[1] >= '0' && AText[1] <= '7')
    return Byte(mrDigit0 + (AText[1] - '0'));
  return mrNone;
}

// Tries to read the token's text as an operand class and fills OperandClass only on success. Exact
// register names come first; otherwise a prefix is followed by an optional register digit, an
// optional i or f, and for the sized kinds an underscore and the width in bits.
bool TX64_Token::ReadOperandClass()
{
  const String S = X64Lower(Text);
  TX64_OperandClass C;
  for (const TX64RegName& R : X64RegNames)
    if (S == R.Name) {
      // A named register becomes a set with one bit, so "eax" accepts just register 0 at 32 bits.
      // X64Encode also relies on such one-bit sets to recognise a fixed register.
      C = {okRegister, 0, R.SizeCode, rcGeneral, Byte(1u << R.Number)};
      OperandClass = C;
      return true;
    }
  struct TPrefix { const char* Name; Byte Kind; Byte RegClass; bool Sized; };
  static const TPrefix Prefixes[] = {
    {"xmm", okRegister, rcXMM, false}, {"mm", okRegister, rcMMX, false}, {"dr", okRegister, rcDebug, false},
    {"gr", okRegister, rcGeneral, true}, {"st", okRegister, rcFPU, false},
    {"m", okMemory, rcNone, true}, {"c", okConstant, rcNone, true},
  };
  // A prefix that matches but is followed by something unexpected moves on to the next one. This
  // keeps the keywords "code" and "modRM" out: they start with c and m, but no underscore follows
  // where one is required, so they remain identifiers.
  for (const TPrefix& P : Prefixes) {
    const size_t L = std::strlen(P.Name);
    if (S.compare(0, L, P.Name) != 0)
      continue;
    size_t I = L;
    C = TX64_OperandClass();
    C.Kind = P.Kind;
    C.RegClass = P.RegClass;
    if (P.Kind == okRegister) {
      // Without a digit the class accepts all eight registers. With one it narrows to a single
      // bit: "st" gives 255, "st0" gives 1 and "st3" gives 8.
      C.RegSet = 255;
      if (I < S.size() && S[I] >= '0' && S[I] <= '7') {
        C.RegSet = Byte(1u << (S[I] - '0'));
        ++I;
      }
    }
    // Records whether the class is marked as integer (1) or floating point (2). X64FitsClass does
    // not look at this mark, so it cannot tell two rows apart.
    if (I < S.size() && (S[I] == 'i' || S[I] == 'f')) {
      C.NumberSort = S[I] == 'i' ? 1 : 2;
      ++I;
    }
    if (P.Sized) {
      if (I >= S.size() || S[I] != '_')
        continue;
      // The rest of the text must be exactly one of the known widths. 80 bits is accepted for
      // memory alone, constants stop at 32 and registers at 64.
      const String Digits = S.substr(I + 1);
      Integer Bits = 0;
      if (Digits == "8") Bits = 8;
      else if (Digits == "16") Bits = 16;
      else if (Digits == "32") Bits = 32;
      else if (Digits == "64") Bits = 64;
      else if (Digits == "80" && P.Kind == okMemory) Bits = 80;
      else continue;
      if (P.Kind == okConstant && Bits > 32)
        continue;
      if (P.Kind == okRegister && Bits > 64)
        continue;
      C.SizeCode = SizeToSizeCode(Bits / 8);
      I = S.size();
    }
    // Leftover characters mean the word is not a class: "st8" stops before the 8, since register
    // digits end at 7.
    if (I != S.size())
      continue;
    OperandClass = C;
    return true;
  }
  return false;
}

// The call is qualified because virtual dispatch during construction of the base class would not
// reach this override. Creating the tokens here ensures that all three have the derived type
// before scanning starts.
TX64_Tokenizer::TX64_Tokenizer() { TX64_Tokenizer::CreateTokens(); }

void TX64_Tokenizer::CreateTokens()
{
  FPrevious = std::make_unique<TX64_Token>();
  FCurrent = std::make_unique<TX64_Token>();
  FLookahead = std::make_unique<TX64_Token>();
}

void TX64_Tokenizer::ScanToken()
{
  TDSTokenizer::ScanToken();
  // The static cast is valid only because CreateTokens put TX64_Token objects into all three
  // slots; replacing one with a plain TDSToken would break it.
  auto& T = static_cast<TX64_Token&>(*FLookahead);
  // The reclassification happens while the token is still the lookahead, so Parse sees the final
  // kind by the time the token becomes current.
  if (T.Kind == tkIdentifier && T.ReadOperandClass())
    T.Kind = tkOperandClass;
}

// ---- rows

bool TX64_Mnemonic::Parse(const String& ALine)
{
  if (ALine.empty())
    return false;
  // Reads the line strictly left to right with one current token. Members are filled on the way,
  // so a false result leaves the row partly set; AddRow discards the row in that case.
  TX64_Tokenizer Tok;
  Tok.SetText(ALine);
  Tok.Next();
  // Keywords are compared without regard to case, and only identifiers count, so a word already
  // recognised as an operand class never matches one.
  auto Word = [&](const char* AWord) {
    return Tok.Current().Kind == tkIdentifier && X64SameText(Tok.Current().Text, AWord);
  };
  auto ReadClass = [&](TX64_OperandClass& AInto) {
    if (Tok.Current().Kind != tkOperandClass)
      return false;
    AInto = Tok.Current().OperandClass;
    Tok.Next();
    // A register class needs both a register class and at least one permitted register, otherwise
    // no operand could ever match it.
    return !(AInto.Kind == okRegister && (AInto.RegClass == rcNone || AInto.RegSet == 0));
  };
  // Classes left at their default stand for absent operands, and X64FitsClass then requires the
  // operand to be absent too.
  Op1 = Op2 = TX64_OperandClass();
  if (Word("args")) {
    Tok.Next();
    if (!Tok.Accept(tkColon))
      return false;
    if (Tok.Current().Kind == tkOperandClass) {
      if (!ReadClass(Op1))
        return false;
      // A comma commits the line to a second operand; without one the row takes a single operand.
      if (Tok.Accept(tkComma) && !ReadClass(Op2))
        return false;
    }
  }
  if (!Word("code"))
    return false;
  Tok.Next();
  if (!Tok.Accept(tkColon))
    return false;
  const TDSToken& Code = Tok.Current();
  // The opcode must be written with a leading $ and fit in two bytes. Decimal numbers are
  // rejected.
  if (Code.Kind != tkInteger || Code.Text.empty() || Code.Text[0] != '$' || Code.IntValue < 0 || Code.IntValue > 65535)
    return false;
  // Splits a two-byte code into a lead byte and the opcode proper. $0FAF becomes lead $0F and
  // opcode $AF, while $8A has no lead. In the FPU rows the second byte already contains the ModRM
  // bits: with "/+", $D9C0 and register 3 give D9 C3.
  HasLead = Code.IntValue >= 256;
  Lead = Byte(Code.IntValue >> 8);
  Opcode = Byte(Code.IntValue & 0xFF);
  Tok.Next();
  PrOperand = PrAddress = false;
  if (Word("prefix")) {
    Tok.Next();
    if (!Tok.Accept(tkColon))
      return false;
    // Any number of prefix words may follow in either order; the first other word ends the loop
    // and is left for the modRM check.
    for (;;) {
      if (Word("prOperand"))
        PrOperand = true;
      else if (Word("prAddress"))
        PrAddress = true;
      else
        break;
      Tok.Next();
    }
  }
  ModRM = mrNone;
  if (Word("modRM")) {
    Tok.Next();
    if (!Tok.Accept(tkColon))
      return false;
    if (Tok.Current().Kind == tkString) {
      const String Text = Tok.Current().Text;
      // An empty text is accepted and means no ModRM handling, whereas a text that ModRMCode does
      // not know fails the row.
      if (!Text.empty()) {
        ModRM = TX64_Token::ModRMCode(Text);
        if (ModRM == mrNone)
          return false;
      }
      Tok.Next();
    }
  }
  return true;
}

namespace {
// Widths must be equal; nothing is widened. An immediate 5 tagged sc8 does not match "gr_32,
// c_32", so "i.add" finds no row for a 32-bit register with it until it is tagged sc32.
bool X64FitsClass(const TX64_OperandClass& AClass, const TX64_Operand& AOperand)
{
  if (AClass.Kind != AOperand.Kind)
    return false;
  // Reached only when the operand is absent as well, since the kinds were already found equal.
  if (AClass.Kind == okNone)
    return true;
  if (AClass.SizeCode != AOperand.SizeCode)
    return false;
  if (AClass.Kind == okRegister)
    return AClass.RegClass == AOperand.Reg.Class && AOperand.Reg.Number < 8 &&
           (AClass.RegSet & (1u << AOperand.Reg.Number)) != 0;
  return true;
}
} // namespace

// Both positions have to agree, including absence. This is how "ret" with a 16-bit constant picks
// $C2 and "ret" without operands picks $C3.
bool TX64_Mnemonic::Fits(const TX64_Operand& A, const TX64_Operand& B) const
{
  return X64FitsClass(Op1, A) && X64FitsClass(Op2, B);
}

bool TX64_LibMnemonics::AddRow(const String& ALine)
{
  // Each row is a separate heap object, so its address stays the same as more rows are added.
  // FindEncoding hands out such addresses, and TX64_Command keeps them in Row.
  auto Row = std::make_unique<TX64_Mnemonic>(this);
  if (!Row->Parse(ALine))
    return false;
  FRows.push_back(std::move(Row));
  return true;
}

// ---- the table

TX64_Library::TX64_Library()
{
  // Rows keep the order of the table, which is their priority in FindEncoding. A line that does
  // not parse adds no row, and its operand form is then simply not found.
  for (const TX64TableLine& L : X64Table)
    Mnemonics(L.Mnemonic).AddRow(L.Line);
}

TX64_LibMnemonics* TX64_Library::FindMnemonics(const String& AName) const
{
  const String Name = X64Lower(AName);
  // Searching from the end finds the group added last at once, which is the usual case while the
  // constructor adds the rows of one mnemonic in sequence.
  for (auto It = FList.rbegin(); It != FList.rend(); ++It)
    if (X64Lower((*It)->Name()) == Name)
      return It->get();
  return nullptr;
}

// Finds or creates the group, so a name gets one entry even if its rows are scattered over the
// table. Names that differ only in case share it.
TX64_LibMnemonics& TX64_Library::Mnemonics(const String& AName)
{
  if (TX64_LibMnemonics* M = FindMnemonics(AName))
    return *M;
  FList.push_back(std::make_unique<TX64_LibMnemonics>(AName));
  return *FList.back();
}

// Returns the first matching row, so order decides between overlapping forms. "and eax, c_32"
// takes the $25 row, which has no ModRM byte, because it stands before the general $81 row. Null
// means an unknown mnemonic or no row for these kinds and widths.
const TX64_Mnemonic* TX64_Library::FindEncoding(const String& AName, const TX64_Operand& A, const TX64_Operand& B) const
{
  const TX64_LibMnemonics* M = FindMnemonics(AName);
  if (!M)
    return nullptr;
  for (int I = 0; I < M->Count(); ++I)
    if (M->Row(I).Fits(A, B))
      return &M->Row(I);
  return nullptr;
}

TX64_Library& X64Library()
{
  // The table is parsed once, on the first call, and the same object serves later calls. The
  // language guarantees that this initialisation runs once even with concurrent first calls.
  static TX64_Library Library;
  return Library;
}

// ---- the encoder

namespace {

// Writes the low ASize bytes, lowest first, as x86 expects. -8 in one byte is F8 and in four bytes
// F8 FF FF FF.
void X64Put(std::vector<Byte>& AOut, uint32_t AValue, int ASize)
{
  for (int I = 0; I < ASize; ++I)
    AOut.push_back(Byte(AValue >> (8 * I)));
}

// Every code other than sc8 and sc16 yields four bytes, including scNone.
int X64ImmBytes(Byte ASizeCode) { return ASizeCode == sc8 ? 1 : ASizeCode == sc16 ? 2 : 4; }

// ModRM (with reg already chosen), SIB and displacement for the r/m operand.
bool X64PutRM(const TX64_Operand& ARM, Byte AReg, TX64_Encoded& AOut)
{
  std::vector<Byte>& B = AOut.Bytes;
  // Mode 3, the top bits $C0, says that the r/m field is a register. "mov eax, ecx" through $8B
  // has reg 0 and r/m 1, so the bytes are 8B C1.
  if (ARM.Kind == okRegister) {
    B.push_back(Byte(0xC0 | (AReg << 3) | (ARM.Reg.Number & 7)));
    return true;
  }
  if (ARM.Kind != okMemory)
    return false;
  TX64_Memory M = ARM.Mem;
  const bool HasBase = M.Base.Class != rcNone;
  const bool HasIndex = M.Index.Class != rcNone;
  // Index number 4 in a SIB byte means "no index", so ESP cannot be encoded as one.
  if (HasIndex && (M.Index.Number & 7) == rESP)
    return false;
  if (!HasBase && !HasIndex) {
    // With mode 0 the r/m value 5 does not mean EBP but a plain 32-bit address. DispPos is an
    // offset into the finished bytes, prefixes included, at which the field can be completed
    // later.
    B.push_back(Byte((AReg << 3) | 5));
    AOut.DispPos = int(B.size());
    AOut.DispSize = 4;
    X64Put(B, uint32_t(M.Displacement), 4);
    return true;
  }
  if (!HasBase) {
    // [index * scale + disp32]: SIB with no base.
    B.push_back(Byte((AReg << 3) | 4));
    // With mode 0 a SIB base of 5 means "no base", and four displacement bytes must then follow
    // even when they are zero. For index ECX, scale 2 and displacement 16 the SIB byte is $8D,
    // followed by 10 00 00 00.
    B.push_back(Byte((ClampScale(M.Scale) << 6) | ((M.Index.Number & 7) << 3) | 5));
    AOut.DispPos = int(B.size());
    AOut.DispSize = 4;
    X64Put(B, uint32_t(M.Displacement), 4);
    return true;
  }
  const Byte Base = M.Base.Number & 7;
  Byte Mod;
  int DispSize;
  // EBP is excluded because mode 0 with r/m 5 is taken by the bare address. A zero displacement on
  // EBP thus becomes mode 1 with one zero byte. Otherwise the shortest field wins: "mov eax,
  // [ebp-8]" is 8B 45 F8, with DispPos 2 and DispSize 1, while [ebp-200] takes four bytes.
  if (M.Displacement == 0 && Base != rEBP) {
    Mod = 0;
    DispSize = 0;
  } else if (M.Displacement >= -128 && M.Displacement <= 127) {
    Mod = 1;
    DispSize = 1;
  } else {
    Mod = 2;
    DispSize = 4;
  }
  // The r/m value 4 announces a SIB byte, so a base of ESP can be expressed only inside one. "mov
  // eax, [esp]" becomes 8B 04 24, where index 4 stands for none.
  const bool NeedSIB = Base == rESP || HasIndex;
  B.push_back(Byte((Mod << 6) | (AReg << 3) | (NeedSIB ? 4 : Base)));
  if (NeedSIB) {
    const Byte Index = HasIndex ? Byte(M.Index.Number & 7) : Byte(4);
    B.push_back(Byte(((HasIndex ? ClampScale(M.Scale) : 0) << 6) | (Index << 3) | Base));
  }
  if (DispSize) {
    AOut.DispPos = int(B.size());
    AOut.DispSize = DispSize;
    X64Put(B, uint32_t(M.Displacement), DispSize);
  }
  return true;
}

void X64PutImm(const TX64_Operand& AImm, TX64_Encoded& AOut)
{
  const int Size = X64ImmBytes(AImm.SizeCode);
  // The position is taken before writing, so it marks the first byte of the field. Displacement
  // and immediate are recorded separately because an instruction can contain both.
  AOut.ImmPos = int(AOut.Bytes.size());
  AOut.ImmSize = Size;
  X64Put(AOut.Bytes, uint32_t(AImm.Immediate), Size);
}

TX64_Operand X64Normalized(TX64_Operand A)
{
  // An index without a base and with factor 1 is the same address as a base alone. Moving it saves
  // the SIB byte and the forced 32-bit displacement, and it lets ESP through, which is allowed as
  // a base but not as an index.
  if (A.Kind == okMemory && A.Mem.Index.Class != rcNone && A.Mem.Base.Class == rcNone && A.Mem.Scale == 0) {
    A.Mem.Base = A.Mem.Index;
    A.Mem.Index = TX64_Register();
  }
  return A;
}

} // namespace

// Turns a row and its operands into bytes in the fixed x86 order: prefixes, lead byte, opcode,
// ModRM with SIB and displacement, immediate. The row is not matched against the operands here, so
// it should come from FindEncoding. AOut is reset first, and after a false result it may hold a
// partial encoding.
bool X64Encode(const TX64_Mnemonic& ARow, const TX64_Operand& AOp1, const TX64_Operand& AOp2, TX64_Encoded& AOut)
{
  AOut = TX64_Encoded();
  const TX64_Operand A = X64Normalized(AOp1);
  const TX64_Operand B = X64Normalized(AOp2);
  std::vector<Byte>& Out = AOut.Bytes;
  // Prefix 66 switches a 32-bit instruction to 16-bit operands and 67 switches the address size.
  // They must precede the lead byte: a 16-bit "i.mul.s" on two registers starts with 66 0F AF.
  if (ARow.PrOperand)
    Out.push_back(0x66);
  if (ARow.PrAddress)
    Out.push_back(0x67);
  if (ARow.HasLead)
    Out.push_back(ARow.Lead);
  // The reg field holds the digit, which extends the opcode, and the first operand goes into r/m.
  // "cmp [ebp-8], 5" with an 8-bit constant and digit 7 is 83 7D F8 05.
  if (ARow.ModRM >= mrDigit0 && ARow.ModRM < mrReg) {
    Out.push_back(ARow.Opcode);
    if (A.Kind != okRegister && A.Kind != okMemory)
      return false;
    if (!X64PutRM(A, Byte(ARow.ModRM - mrDigit0), AOut))
      return false;
    if (B.Kind == okConstant)
      X64PutImm(B, AOut);
    return true;
  }
  if (ARow.ModRM == mrReg) {
    Out.push_back(ARow.Opcode);
    // A memory operand can only go into r/m, so here the second operand supplies the reg field. In
    // the other form, two registers included, the first operand is in reg; the row's opcode has to
    // have the matching direction.
    if (A.Kind == okMemory && B.Kind == okRegister)
      return X64PutRM(A, Byte(B.Reg.Number & 7), AOut);
    if (A.Kind == okRegister && (B.Kind == okRegister || B.Kind == okMemory))
      return X64PutRM(B, Byte(A.Reg.Number & 7), AOut);
    return false;
  }
  if (ARow.ModRM == mrPlus) {
    if (A.Kind != okRegister)
      return false;
    // Why: in the "st0, st" rows the first register is fixed and the second one varies.
    const bool FirstFixed = (ARow.Op1.RegSet & (ARow.Op1.RegSet - 1)) == 0;
    // In "st, st0" and "gr_32, c_32" the first set is 255, so the first operand supplies the
    // number: "mov ecx, 5" is B9 05 00 00 00. In "st0, st" the set is 1, so the second does:
    // "f.add.f" on st0 and st2 is D8 C2.
    const Byte Number = (FirstFixed && B.Kind == okRegister) ? B.Reg.Number : A.Reg.Number;
    Out.push_back(Byte(ARow.Opcode + (Number & 7)));
    if (B.Kind == okConstant)
      X64PutImm(B, AOut);
    return true;
  }
  // Rows without ModRM text have at most an immediate after the opcode. Registers they name, such
  // as eax in the short "and" form, are implied by the opcode and produce no bytes, so the
  // constant may be either operand.
  Out.push_back(ARow.Opcode);
  if (A.Kind == okConstant)
    X64PutImm(A, AOut);
  else if (B.Kind == okConstant)
    X64PutImm(B, AOut);
  return true;
}
