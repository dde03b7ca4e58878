// x64_library_test.cpp - the instruction table rows, checked one by one against the system assembler.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "script/x64_library.h"
#include "test_support.h"

// Compares the instruction table's encodings with those of the system assembler and pins down how
// rows are parsed, chosen and sized. The main test makes sample operands for each row, encodes
// them with X64Encode and writes the same instruction as Intel text. The collected text is
// assembled in one run, and a label before each instruction lets the test cut its bytes out of the
// flat binary. The other tests start no program and compare fixed bytes, rows and codes. The
// environment declared here is passed on to the tools that are started.
extern char** environ;

namespace {

// Runs a program with an argument vector, standard output into AOutput; the exit status or -1.
int RunProgram(const std::vector<String>& AArgs, const String& AOutput)
{
  // The pointers borrow the characters of AArgs, which must stay alive and unchanged until the
  // spawn call returns. The list has to end with a null pointer.
  std::vector<char*> Argv;
  for (const String& A : AArgs)
    Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // Descriptor 1 is redirected in the child, so the tool's output lands in the file while its
  // error messages still appear with the test's own.
  posix_spawn_file_actions_addopen(&Actions, 1, AOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t Pid = 0;
  // The program is searched in PATH and started without a shell, so paths need no quoting. Failure
  // comes back as a nonzero return value, not through errno.
  const int Spawned = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Spawned != 0)
    return -1;
  int Status = 0;
  if (waitpid(Pid, &Status, 0) < 0)
    return -1;
  // A child ended by a signal has no exit status and reports -1, so a caller that compares with 0
  // sees a failure.
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

bool HaveAssembler()
{
  return access("/usr/bin/as", X_OK) == 0 && access("/usr/bin/nm", X_OK) == 0 && access("/usr/bin/objcopy", X_OK) == 0;
}

// The first index is the size code and the second the processor's register number. Row 0 stays
// empty because the 8-bit names stand at code 1. Numbers 4 to 7 mean ah to bh in the 8-bit row,
// not parts of esp to edi.
const char* const RegNames[4][8] = {
  {}, {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"},
  {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"},
  {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"},
};

const char* PtrName(Byte ASizeCode)
{
  switch (ASizeCode) {
    case sc8: return "BYTE PTR";
    case sc16: return "WORD PTR";
    case sc32: return "DWORD PTR";
    case sc64: return "QWORD PTR";
    case sc80: return "TBYTE PTR";
    default: return "";
  }
}

// ASet is a bit mask in which bit N stands for register N. The preferred register wins if it is in
// the set, otherwise the lowest member does: set 8 with preference 1 gives register 3. An empty
// set gives 0, which looks the same as register 0.
Byte FirstInSet(Byte ASet, Byte APreferred)
{
  if (ASet & (1u << APreferred))
    return APreferred;
  for (Byte N = 0; N < 8; ++N)
    if (ASet & (1u << N))
      return N;
  return 0;
}

// One instance of a row: operands and the Intel text the assembler reads for it.
struct TInstance
{
  String Mnemonic;
  int Row = 0;
  TX64_Operand A, B;
  String Text;
};

// The operand and its text are built side by side from the same choices, so both encoders are
// asked for the same instruction. A class without an operand leaves the text empty, and the caller
// then writes nothing for it.
TX64_Operand MakeOperand(const TX64_OperandClass& C, int AIndex, bool ANoRegisterAdded, String& AText)
{
  TX64_Operand O;
  switch (C.Kind) {
    case okRegister:
      if (C.RegClass == rcFPU) {
        // The number 3 is tried only where the row adds the register to its opcode; in other rows
        // st(0) is used.
        const Byte N = ANoRegisterAdded ? 0 : FirstInSet(C.RegSet, 3);
        O = X64St(N);
        AText = "st(" + std::to_string(N) + ")";
      } else {
        // The two operands prefer different registers, 1 and 2, so an encoding that swaps them
        // yields different bytes.
        const Byte N = FirstInSet(C.RegSet, AIndex == 0 ? 1 : 2);
        O = X64Reg(N, C.SizeCode);
        AText = RegNames[C.SizeCode][N];
      }
      break;
    case okMemory:
      // The displacement 0x12 fits one signed byte, so the short displacement form is expected.
      O = X64Mem(rEBX, 0x12, C.SizeCode);
      AText = String(PtrName(C.SizeCode)) + " [ebx+0x12]";
      break;
    case okConstant: {
      // The value fills its width with differing bytes, which exposes a wrong byte order or a
      // wrong immediate size. It is written in decimal, so 0x12 appears as 18.
      const Integer V = C.SizeCode == sc8 ? 0x12 : C.SizeCode == sc16 ? 0x1234 : 0x12345678;
      O = X64Imm(V, C.SizeCode);
      AText = std::to_string(V);
      break;
    }
    default:
      break;
  }
  return O;
}

// Translates a table name into the assembler's mnemonic. Names that are in neither the map nor one
// of the special cases, such as "push", are already the Intel name and pass unchanged.
String IntelName(const String& AName, const TInstance& AInst)
{
  static const std::map<String, String> Names = {
    {"i.add", "add"}, {"i.sub", "sub"}, {"i.mul.u", "mul"}, {"i.mul.s", "imul"}, {"i.div.u", "div"},
    {"i.div.s", "idiv"}, {"f.load.f", "fld"}, {"f.load.i", "fild"}, {"f.load.1", "fld1"}, {"f.load.0", "fldz"},
    {"f.load.pi", "fldpi"}, {"f.load.log2e", "fldl2e"}, {"f.load.loge2", "fldln2"}, {"f.load.log210", "fldl2t"},
    {"f.load.log102", "fldlg2"}, {"f.store.f", "fst"}, {"f.store.f.pop", "fstp"}, {"f.store.i", "fist"},
    {"f.store.i.pop", "fistp"}, {"f.store.sw", "fnstsw"}, {"f.add.f", "fadd"}, {"f.sub.f", "fsub"},
    {"f.mul.f", "fmul"}, {"f.div.f", "fdiv"}, {"f.add.f.pop", "faddp"}, {"f.sub.f.pop", "fsubp"},
    {"f.mul.f.pop", "fmulp"}, {"f.div.f.pop", "fdivp"}, {"f.add.i", "fiadd"}, {"f.sub.i", "fisub"},
    {"f.mul.i", "fimul"}, {"f.div.i", "fidiv"}, {"f.xch", "fxch"}, {"f.cmp.f", "fcom"}, {"f.cmp.f.pop", "fcomp"},
    {"f.cmp.i", "ficom"}, {"f.cmp.i.pop", "ficomp"}, {"f.cmp.f.pop.pop", "fcompp"}, {"f.wait", "fwait"},
    {"f.init", "fninit"}, {"f.free", "ffree"},
  };
  if (AName == "mov.s" || AName == "mov.u") {
    // A move between different sizes has to widen the value, and there the sign matters: movsx or
    // movzx. With equal sizes both table names mean a plain mov.
    if (AInst.B.Kind != okNone && AInst.B.SizeCode != AInst.A.SizeCode)
      return AName == "mov.s" ? "movsx" : "movzx";
    return "mov";
  }
  // The operand size selects the instruction: cwd extends ax into dx:ax, cdq extends eax into
  // edx:eax.
  if (AName == "i.extend.s")
    return AInst.A.SizeCode == sc16 ? "cwd" : "cdq";
  // The part after the dot tells where the shift count comes from; the test adds the count as an
  // operand.
  if (AName.rfind("shl.", 0) == 0 || AName.rfind("shr.", 0) == 0)
    return AName.substr(0, 3);
  auto It = Names.find(AName);
  return It != Names.end() ? It->second : AName;
}

bool IsRelative(const String& AName)
{
  // Short names beginning with j cover conditional jumps such as "je". The caller still checks for
  // a constant operand, because a jump through a register or memory has no distance to adjust.
  return AName == "call" || AName == "jmp" || (AName.size() <= 3 && AName[0] == 'j');
}

} // namespace

TEST(TX64_Library, EncodesEveryRowAsTheSystemAssemblerDoes)
{
  if (!HaveAssembler())
    GTEST_SKIP() << "binutils (as, nm, objcopy) not installed: the row check needs them";
  TX64_Library& Lib = X64Library();
  std::vector<TInstance> Instances;
  std::vector<std::vector<Byte>> Mine;
  std::ostringstream Source;
  Source << ".intel_syntax noprefix\n.text\n";
  for (int M = 0; M < Lib.Count(); ++M) {
    const TX64_LibMnemonics& Mn = Lib.Item(M);
    for (int R = 0; R < Mn.Count(); ++R) {
      const TX64_Mnemonic& Row = Mn.Row(R);
      TInstance I;
      I.Mnemonic = Mn.Name();
      I.Row = R;
      String TA, TB;
      const bool NoRegisterAdded = Row.ModRM != mrPlus;
      I.A = MakeOperand(Row.Op1, 0, NoRegisterAdded, TA);
      I.B = MakeOperand(Row.Op2, 1, NoRegisterAdded, TB);
      TX64_Encoded E;
      const bool Encoded = X64Encode(Row, I.A, I.B, E);
      // A /r row has room for a register and a register or memory operand, but none for a
      // constant. Skipping it here leaves both lists untouched, so Mine and Instances keep the
      // same index for the same row.
      if (Row.ModRM == mrReg && I.B.Kind == okConstant) {
        EXPECT_FALSE(Encoded) << I.Mnemonic << " row " << R << ": a constant cannot pair with /r";
        continue;
      }
      ASSERT_TRUE(Encoded) << I.Mnemonic << " row " << R;
      String Text = IntelName(I.Mnemonic, I);
      const String Name = I.Mnemonic;
      // The assembler counts from the start of the instruction when it reads ".+N", so the length
      // is added to cancel what it subtracts: a 2-byte jump with the immediate 18 is written
      // ".+20".
      if (IsRelative(Name) && I.A.Kind == okConstant) {
        // The immediate is the distance from the end of the instruction.
        TA = ".+" + std::to_string(I.A.Immediate + Integer(E.Bytes.size()));
      }
      if (Name == "ret" && I.A.Kind == okConstant)
        TA = std::to_string(I.A.Immediate);
      // In these names the count is part of the name, so it is not among the row's operands. The
      // assembler needs it spelled out: "shl.1" gets the operand 1 and "shl.cl" gets cl.
      const bool Shift = Name.rfind("shl.", 0) == 0 || Name.rfind("shr.", 0) == 0;
      if (Shift && Name.substr(4) == "1")
        TB = "1";
      if (Shift && Name.substr(4) == "cl")
        TB = "cl";
      // The form without a memory operand stores into ax, which the opcode implies but the text
      // must name.
      if (Name == "f.store.sw" && I.A.Kind == okNone)
        TA = "ax";
      // The operand has done its work by choosing between cwd and cdq; the assembler takes neither
      // with an operand.
      if (Name == "i.extend.s")
        TA.clear();
      // An operation between two registers has two valid encodings, since either register can sit
      // in the reg field. These opcodes put the destination there, and {load} asks the assembler
      // for that form; without it the bytes could differ while the meaning is the same. Opcodes
      // behind a lead byte belong to other instructions and are left out.
      static const std::vector<Byte> TwoWay = {0x8A, 0x8B, 0x02, 0x03, 0x2A, 0x2B, 0x3A, 0x3B, 0x22, 0x23, 0x0A, 0x0B, 0x32, 0x33};
      if (Row.ModRM == mrReg && I.A.Kind == okRegister && I.B.Kind == okRegister && !Row.HasLead &&
          std::find(TwoWay.begin(), TwoWay.end(), Row.Opcode) != TwoWay.end())
        Text = "{load} " + Text;
      if (!TA.empty())
        Text += " " + TA;
      if (!TB.empty())
        Text += ", " + TB;
      I.Text = Text;
      // The label number is the index the row is about to get in Instances, so this line has to
      // come before the push_back.
      Source << "r" << Instances.size() << ": " << Text << "\n";
      Instances.push_back(I);
      Mine.push_back(E.Bytes);
    }
  }
  // A closing label marks where the last row ends.
  Source << "rend: nop\n";

  TTempFolder Folder;
  const String S = Folder.Str() + "/rows.s", O = Folder.Str() + "/rows.o", Bin = Folder.Str() + "/rows.bin";
  const String Syms = Folder.Str() + "/rows.sym", Log = Folder.Str() + "/as.log";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the assembler opens it.
  std::ofstream(S) << Source.str();
  // The rows hold 32-bit code, hence --32. The Intel mnemonic setting matters for the subtract and
  // divide forms on st registers, whose names are swapped in the AT&T convention.
  if (RunProgram({"as", "--32", "-mmnemonic=intel", "-msyntax=intel", "-mnaked-reg", "-o", O, S}, Log) != 0) {
    std::filesystem::copy_file(S, std::filesystem::temp_directory_path() / "tervane-x64-rows.s",
                               std::filesystem::copy_options::overwrite_existing);
    FAIL() << "the assembler refused the rows; they are kept in the temp folder as tervane-x64-rows.s";
  }
  // Copying the bare .text section makes a label's address in the unlinked object, which counts
  // from 0, equal to its offset in this file.
  ASSERT_EQ(RunProgram({"objcopy", "-O", "binary", "-j", ".text", O, Bin}, Log), 0);
  ASSERT_EQ(RunProgram({"nm", O}, Syms), 0);
  std::map<String, size_t> Offsets;
  {
    std::ifstream In(Syms);
    String Address, Type, Name;
    // Each line of nm holds a hexadecimal address, a type letter and a name, so three reads make
    // one entry.
    while (In >> Address >> Type >> Name)
      Offsets[Name] = size_t(std::stoul(Address, nullptr, 16));
  }
  std::ifstream In(Bin, std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::vector<char> Code((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  for (size_t K = 0; K < Instances.size(); ++K) {
    const size_t From = Offsets["r" + std::to_string(K)];
    // A row ends where the next label begins, or at "rend" for the last one. Because the length
    // comes from the assembler, a missing or surplus byte shows as well as a wrong one.
    const size_t To = Offsets[K + 1 < Instances.size() ? "r" + std::to_string(K + 1) : "rend"];
    // The check comes first because iterators past the end of Code would be undefined behaviour.
    ASSERT_LE(To, Code.size());
    const std::vector<Byte> Theirs(Code.begin() + long(From), Code.begin() + long(To));
    EXPECT_EQ(Mine[K], Theirs) << Instances[K].Mnemonic << " row " << Instances[K].Row << ": " << Instances[K].Text;
  }
}

TEST(TX64_Library, EncodesTheFrameInstructionsOfGeneratedCode)
{
  // A missing row or a failed encoding yields an empty vector, so it appears as a mismatch with
  // the expected bytes instead of a null dereference.
  auto Bytes = [](const char* AName, const TX64_Operand& A, const TX64_Operand& B = TX64_Operand()) {
    const TX64_Mnemonic* Row = X64Library().FindEncoding(AName, A, B);
    TX64_Encoded E;
    if (!Row || !X64Encode(*Row, A, B, E))
      return std::vector<Byte>{};
    return E.Bytes;
  };
  using V = std::vector<Byte>;
  // The second byte packs mode, reg and r/m: 0xEC is 11 101 100, which means register mode, ebp
  // (5) as destination and esp (4) as source.
  EXPECT_EQ(Bytes("mov.u", X64Reg(rEBP, sc32), X64Reg(rESP, sc32)), (V{0x8B, 0xEC}));
  EXPECT_EQ(Bytes("push", X64Reg(rEBP, sc32)), (V{0x55}));
  EXPECT_EQ(Bytes("ret", X64Imm(8, sc16)), (V{0xC2, 0x08, 0x00}));
  // 0x4D selects a one-byte displacement, ecx and the base ebp; 0xF8 is -8 as a signed byte.
  EXPECT_EQ(Bytes("mov.u", X64Reg(rECX, sc32), X64Mem(rEBP, -8, sc32)), (V{0x8B, 0x4D, 0xF8}));
  // ebp cannot be a base without a displacement, because that pattern means an absolute address. A
  // zero byte has to be written even for offset 0.
  EXPECT_EQ(Bytes("mov.u", X64Reg(rECX, sc32), X64Mem(rEBP, 0, sc32)), (V{0x8B, 0x4D, 0x00}));
  // The r/m value of esp announces an extra byte that describes the base, so 0x24 follows.
  EXPECT_EQ(Bytes("mov.u", X64Reg(rECX, sc32), X64Mem(rESP, 0, sc32)), (V{0x8B, 0x0C, 0x24}));
  // 0x200 does not fit a signed byte, so the displacement takes four bytes, lowest first.
  EXPECT_EQ(Bytes("mov.u", X64Reg(rECX, sc32), X64Mem(rEBP, 0x200, sc32)), (V{0x8B, 0x8D, 0x00, 0x02, 0x00, 0x00}));
  // Here the pattern that ebp had to avoid is wanted: mode 0 with r/m 5, followed by the 32-bit
  // address.
  EXPECT_EQ(Bytes("mov.u", X64Reg(rEAX, sc32), X64Abs(0x10000, sc32)), (V{0x8B, 0x05, 0x00, 0x00, 0x01, 0x00}));
  // 200 needs the wide immediate: as a sign-extended byte, 0xC8 would mean -56.
  EXPECT_EQ(Bytes("i.sub", X64Reg(rESP, sc32), X64Imm(200, sc32)), (V{0x81, 0xEC, 0xC8, 0, 0, 0}));
  // The prefix 0x66 switches the operation to 16 bits. ebx can be a base without a displacement,
  // so no further byte follows.
  EXPECT_EQ(Bytes("and", X64Mem(rEBX, 0, sc16), X64Reg(rECX, sc16)), (V{0x66, 0x21, 0x0B}));
  // Register pairs keep the first operand first: cmp eax, ecx and xor cl, dl.
  EXPECT_EQ(Bytes("cmp", X64Reg(rEAX, sc32), X64Reg(rECX, sc32)), (V{0x3B, 0xC1}));
  EXPECT_EQ(Bytes("xor", X64Reg(rECX, sc8), X64Reg(rEDX, sc8)), (V{0x32, 0xCA}));
}

TEST(TX64_Library, PicksTheFirstRowThatFitsTheOperands)
{
  TX64_Library& Lib = X64Library();
  // cl has to take the general form, 0x80 with the digit 4 in the reg field, while al gets the
  // short form 0x24 made for the accumulator. The second lookup also shows that the case of the
  // name does not matter.
  const TX64_Mnemonic* Row = Lib.FindEncoding("and", X64Reg(rECX, sc8), X64Imm(3, sc8));
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->Opcode, 0x80);
  EXPECT_EQ(Row->ModRM, mrDigit0 + 4);
  Row = Lib.FindEncoding("AND", X64Reg(rEAX, sc8), X64Imm(3, sc8));
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->Opcode, 0x24);
  EXPECT_EQ(Lib.FindEncoding("push", X64Imm(1, sc16)), nullptr);   // no 16-bit pushes
  EXPECT_EQ(Lib.FindEncoding("jmp", X64Imm(1, sc16)), nullptr);    // no 16-bit jumps
  EXPECT_EQ(Lib.FindEncoding("call", X64Imm(1, sc16)), nullptr);
  EXPECT_EQ(Lib.FindEncoding("je", X64Imm(1, sc16)), nullptr);
  EXPECT_EQ(Lib.FindEncoding("no.such", X64Imm(1, sc8)), nullptr);
  // Sign extension works on the accumulator, so ecx matches no row.
  EXPECT_EQ(Lib.FindEncoding("i.extend.s", X64Reg(rECX, sc32)), nullptr);
}

TEST(TX64_Mnemonic, RejectsLinesThatBreakTheGrammar)
{
  struct TCase { const char* Line; bool Valid; };
  // A line is an optional args list with commas between operand classes, then a required code in
  // hexadecimal with $, then optional prefix and modRM parts. A comma promises another operand,
  // "138" lacks the $, $10000 exceeds two bytes, and the digit after the slash ends at 7.
  const TCase Cases[] = {
    {"args: gr_8, gr_8 code: $8A prefix: modRM:\"/r\"", true},
    {"code: $90", true},
    {"args: code: $C3", true},
    {"code: $D9E8 trailing words are ignored", true},
    {"", false},
    {"args: gr_8, code: $8A", false},
    {"args: gr_8 code: 138", false},
    {"args: gr_8 code: $10000", false},
    {"args: gr_8 code: $8A modRM:\"/8\"", false},
    {"args: grx_8 code: $8A", false},
    {"args: gr_8 $8A", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    TX64_LibMnemonics M("test");
    EXPECT_EQ(M.AddRow(C.Line), C.Valid);
    // A rejected line must not leave a partly filled row behind.
    EXPECT_EQ(M.Count(), C.Valid ? 1 : 0);
  }
  TX64_LibMnemonics M("test");
  // A two-byte code is split: $0F21 gives the lead byte 0x0F and the opcode 0x21.
  M.Add("args: m_16, gr_16 code: $0F21 prefix: prOperand prAddress modRM:\"/r\"");
  ASSERT_EQ(M.Count(), 1);
  EXPECT_TRUE(M.Row(0).PrOperand && M.Row(0).PrAddress && M.Row(0).HasLead);
  EXPECT_EQ(M.Row(0).Lead, 0x0F);
  EXPECT_EQ(M.Row(0).Opcode, 0x21);
  EXPECT_EQ(M.Row(0).Op2.SizeCode, sc16);
}

TEST(TX64_Library, SizeCodesAndImmediateWidths)
{
  EXPECT_EQ(SizeToSizeCode(10), sc80);
  EXPECT_EQ(SizeToSizeCode(3), scNone);
  // 0x83 is the 32-bit code 3 with the top bit set, and the size is still 4 bytes, so that bit
  // does not count.
  EXPECT_EQ(SizeCodeToSize(0x83), 4);
  // Zero needs no immediate. For other values signedness decides the width: 200 exceeds the signed
  // byte limit of 127 and takes 16 bits, but as unsigned it fits 8. An unsigned -1 has all 32 bits
  // set and needs the full width.
  EXPECT_EQ(ImmediateSizeCode(0, true), scNone);
  EXPECT_EQ(ImmediateSizeCode(-128, true), sc8);
  EXPECT_EQ(ImmediateSizeCode(200, true), sc16);
  EXPECT_EQ(ImmediateSizeCode(200, false), sc8);
  EXPECT_EQ(ImmediateSizeCode(-1, false), sc32);
  EXPECT_EQ(ImmediateSizeCode(70000, true), sc32);
}

TEST(TX64_Token, ReadsOperandClassesAndLeavesOtherWordsAlone)
{
  struct TCase { const char* Text; bool IsClass; Byte Kind; Byte Size; Byte RegClass; Byte Set; };
  // Set is a mask with one bit for each allowed register: 255 admits all eight, gr3 gives 1 << 3 =
  // 8, ebp is number 5 and gives 32, and dh is number 6 and gives 64. Near misses must stay
  // ordinary words: c_64 has no such constant size, gr_32x has a letter too many, and st8 lies
  // beyond st7.
  const TCase Cases[] = {
    {"gr_8", true, okRegister, sc8, rcGeneral, 255}, {"GR_32", true, okRegister, sc32, rcGeneral, 255},
    {"gr3_32", true, okRegister, sc32, rcGeneral, 8}, {"m_80", true, okMemory, sc80, rcNone, 0},
    {"c_16", true, okConstant, sc16, rcNone, 0}, {"st", true, okRegister, scNone, rcFPU, 255},
    {"st5", true, okRegister, scNone, rcFPU, 32}, {"ebp", true, okRegister, sc32, rcGeneral, 32},
    {"dh", true, okRegister, sc8, rcGeneral, 64}, {"xmm2", true, okRegister, scNone, rcXMM, 4},
    {"c_64", false, 0, 0, 0, 0}, {"code", false, 0, 0, 0, 0}, {"m_12", false, 0, 0, 0, 0},
    {"gr_32x", false, 0, 0, 0, 0}, {"st8", false, 0, 0, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TX64_Token T;
    T.Text = C.Text;
    ASSERT_EQ(T.ReadOperandClass(), C.IsClass);
    if (!C.IsClass)
      continue;
    EXPECT_EQ(T.OperandClass.Kind, C.Kind);
    EXPECT_EQ(T.OperandClass.SizeCode, C.Size);
    EXPECT_EQ(T.OperandClass.RegClass, C.RegClass);
    EXPECT_EQ(T.OperandClass.RegSet, C.Set);
  }
  EXPECT_EQ(TX64_Token::ModRMCode("/7"), mrDigit0 + 7);
  // A digit outside 0 to 7 does not fit the three-bit reg field, so it maps to mrNone.
  EXPECT_EQ(TX64_Token::ModRMCode("/8"), mrNone);
}
