// guest_instruction.h - the IA-32 instructions the translator takes, decoded into one record: the
// script compiler's closed subset and the plain integer and x87 forms around it. Bytes outside it
// are refused (the code then runs on the emulator); the few that only fault (INT3, INT n, UD2)
// decode as traps. Internal to the sandbox; no state.
#pragma once

#include "rtl/types.h"

// How the translator writes an instruction.
enum TDSGuestForm : Byte {
  gfPlain = 0,                                 // re-encoded as it stands, its operands mapped
  gfLea,
  gfPush,                                      // the source: OpcodeRegister, the ModRM operand or Immediate
  gfPop,                                       // the destination: OpcodeRegister or the ModRM operand
  gfLeave,
  gfCall,                                      // direct (Target) or through the ModRM operand
  gfJump,                                      // direct (Target) or through the ModRM operand
  gfBranch,                                    // Jcc to Target on Condition
  gfReturn,                                    // RET PopBytes
  gfInterrupt,                                 // INT Vector
  gfBreakpoint,                                // INT3
  gfInvalid,                                   // UD2
};

// What an instruction does to its memory operand.
enum TDSGuestAccess : Byte { gaNone = 0, gaRead, gaWrite, gaReadWrite };

struct TDSGuestMemory
{
  int8_t Base = -1;                            // register number; -1: none
  int8_t Index = -1;                           // -1: none
  Byte Scale = 0;                              // the index's shift, 0..3
  int32_t Displacement = 0;
};

struct TDSGuestInstruction
{
  uint32_t Address = 0;
  Byte Length = 0;
  Byte Form = gfPlain;
  bool Operand16 = false;                      // 66h: 16-bit operands
  Byte Opcode[2] = {};                         // the opcode to write (0Fh first for two-byte opcodes)
  Byte OpcodeLength = 0;
  // The ModRM operands. Reg names a register when RegSize is set (8, 16 or 32), else it is the
  // opcode's digit. Rm is a register when RmIsRegister, else Memory.
  bool HasModRM = false;
  Byte Reg = 0;
  Byte RegSize = 0;
  bool RmIsRegister = false;
  Byte Rm = 0;
  Byte RmSize = 0;
  TDSGuestMemory Memory;
  Byte Access = gaNone;
  // A register in the opcode's low bits (B8+r, 91+r, 0F C8+r, and PUSH r, POP r).
  int8_t OpcodeRegister = -1;
  Byte OpcodeRegisterSize = 0;
  uint32_t Immediate = 0;                      // sign-extended where the instruction extends it
  Byte ImmediateLength = 0;                    // the bytes written after the operand
  uint32_t Target = 0;                         // direct jumps and calls
  Byte Condition = 0;                          // Jcc: the condition code, 0..15
  uint16_t PopBytes = 0;                       // RET n
  Byte Vector = 0;                             // INT n
};

enum TDSDecodeResult : Byte { drDecoded = 0, drRefused, drTruncated };

// Decodes the instruction at AAddress from ABytes, of which AAvailable bytes may be read.
// drTruncated when the instruction runs past them.
TDSDecodeResult DSDecodeGuest(const Byte* ABytes, uint32_t AAvailable, uint32_t AAddress, TDSGuestInstruction& AOut);
