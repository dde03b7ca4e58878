// x64_library.h - the x86 instruction table of the script back end: abstract mnemonics, each with an
// ordered list of encoding rows parsed from short text lines, and the encoder of one instruction.
// The table is built on first use and read-only afterwards.
#pragma once

#include <memory>
#include <vector>

#include "script/tokenizer.h"

class TDSBaseObject;
class TX64_LibMnemonics;

enum TX64SizeCode : Byte { scNone = 0, sc8 = 1, sc16 = 2, sc32 = 3, sc64 = 4, sc80 = 5, sc128 = 6 };
enum TX64OperandKind : Byte { okNone = 0, okRegister = 1, okMemory = 2, okConstant = 3 };
enum TX64RegisterClass : Byte { rcNone = 0, rcGeneral = 1, rcMMX = 2, rcXMM = 3, rcFPU = 4, rcDebug = 7 };
enum TX64RegisterNumber : Byte { rEAX = 0, rECX = 1, rEDX = 2, rEBX = 3, rESP = 4, rEBP = 5, rESI = 6, rEDI = 7 };
enum TX64ModRMCode : Byte { mrNone = 0, mrDigit0 = 1, mrReg = 9, mrPlus = 10 };

Byte SizeToSizeCode(Integer ASize);
Integer SizeCodeToSize(Byte ACode);
Byte ImmediateSizeCode(Integer AValue, bool ASigned);
Byte ClampRegisterNumber(Integer ANumber);
Byte ClampScale(Integer AScale);

struct TX64_Register
{
  Byte Class = rcNone;
  Byte Number = 0;
};

// Scale is the SIB field (0..3 for x1..x8); an index of class rcNone means none.
struct TX64_Memory
{
  TX64_Register Base;
  TX64_Register Index;
  Byte Scale = 0;
  Integer Displacement = 0;
};

// What an operand of a table row accepts.
struct TX64_OperandClass
{
  Byte Kind = okNone;
  Byte NumberSort = 0;                         // 1 integer, 2 floating: read, not used
  Byte SizeCode = scNone;
  Byte RegClass = rcNone;
  Byte RegSet = 0;                             // bit n: register number n allowed
};

// One operand of an emitted instruction, with the symbolic reference completed at link time.
struct TX64_Operand
{
  Byte Kind = okNone;
  Byte SizeCode = scNone;
  TX64_Register Reg;
  TX64_Memory Mem;
  Integer Immediate = 0;
  TDSBaseObject* RefTarget = nullptr;          // not owned
  Byte RefKind = 0;
};

TX64_Operand X64Reg(Byte ANumber, Byte ASizeCode);      // a general register
TX64_Operand X64St(Byte ANumber);                       // an x87 stack register
TX64_Operand X64Mem(Byte ABase, Integer ADisplacement, Byte ASizeCode);
TX64_Operand X64Abs(Integer AAddress, Byte ASizeCode);  // memory at an absolute address
TX64_Operand X64Imm(Integer AValue, Byte ASizeCode);

class TX64_Token : public TDSToken
{
public:
  void Clear() override;
  void Assign(const TDSToken& ASource) override;
  // True when the whole text names an operand class; fills OperandClass.
  bool ReadOperandClass();
  static Byte ModRMCode(const String& AText);

  TX64_OperandClass OperandClass;
};

class TX64_Tokenizer : public TDSTokenizer
{
public:
  TX64_Tokenizer();
  const TX64_Token& Current() const { return static_cast<const TX64_Token&>(*FCurrent); }

protected:
  void CreateTokens() override;
  void ScanToken() override;
};

// One encoding row.
class TX64_Mnemonic
{
public:
  explicit TX64_Mnemonic(TX64_LibMnemonics* AOwner) : FOwner(AOwner) {}
  bool Parse(const String& ALine);             // false for a line that breaks the grammar
  bool Fits(const TX64_Operand& A, const TX64_Operand& B) const;

  TX64_LibMnemonics* Owner() const { return FOwner; }
  Byte ModRM = mrNone;
  bool PrOperand = false;
  bool PrAddress = false;
  bool HasLead = false;
  Byte Lead = 0;
  Byte Opcode = 0;
  TX64_OperandClass Op1;
  TX64_OperandClass Op2;

private:
  TX64_LibMnemonics* FOwner;                   // not owned
};

class TX64_LibMnemonics
{
public:
  explicit TX64_LibMnemonics(String AName) : FName(std::move(AName)) {}
  const String& Name() const { return FName; }
  bool AddRow(const String& ALine);
  TX64_LibMnemonics& Add(const String& ALine) { AddRow(ALine); return *this; }
  int Count() const { return int(FRows.size()); }
  const TX64_Mnemonic& Row(int AIndex) const { return *FRows[size_t(AIndex)]; }

private:
  String FName;
  std::vector<std::unique_ptr<TX64_Mnemonic>> FRows;
};

class TX64_Library
{
public:
  TX64_Library();                              // fills the table
  TX64_LibMnemonics& Mnemonics(const String& AName);       // created empty when absent
  TX64_LibMnemonics* FindMnemonics(const String& AName) const;
  const TX64_Mnemonic* FindEncoding(const String& AName, const TX64_Operand& A,
                                    const TX64_Operand& B = TX64_Operand()) const;
  int Count() const { return int(FList.size()); }
  const TX64_LibMnemonics& Item(int AIndex) const { return *FList[size_t(AIndex)]; }

private:
  std::vector<std::unique_ptr<TX64_LibMnemonics>> FList;
};

TX64_Library& X64Library();

// One encoded instruction; the field positions let the stream record fix-ups.
struct TX64_Encoded
{
  std::vector<Byte> Bytes;
  int DispPos = -1;                            // -1: no displacement
  int DispSize = 0;
  int ImmPos = -1;                             // -1: no immediate
  int ImmSize = 0;
};

// Encodes a row with its operands; false when the pairing cannot be encoded.
bool X64Encode(const TX64_Mnemonic& ARow, const TX64_Operand& A, const TX64_Operand& B, TX64_Encoded& AOut);
