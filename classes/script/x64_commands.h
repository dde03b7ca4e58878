// x64_commands.h - the instruction emitter: a growable list of abstract instructions (a row of the
// instruction table with two operands) and markers, and the emit operations that know how script
// values are reached in memory. Operands may refer to symbols that are placed only at link time.
// Scratch registers of generated code: EAX, ECX and EDX; EBP is the frame pointer.
#pragma once

#include <vector>

#include "script/x64_library.h"

class TDSBaseObject;
class TDSBaseDataObject;
class TDSConstant;
class TDSFunction;
class TDSProgram;
class TDSTypeBase;
class TDSVariable;

// Command kinds: plain instructions and the markers the managed-variable pass works on.
enum : Byte {
  ckInstruction = 0, ckExit = 1, ckLabel = 2, ckDeclare = 3, ckBlockBegin = 4, ckBlockEnd = 5, ckJump = 6,
  ckConditionalJump = 7,
};

// Reference kinds: how the target symbol completes a displacement or an immediate.
enum : Byte {
  rfNone = 0,
  rfHostAddress = 1,                           // immediate: absolute code address, made relative when placed
  rfRelative = 2,                              // immediate: distance from the field's end to the target's code
  rfAbsolute = 3,                              // immediate: the target's code address
  rfVariable = 4,                              // displacement or immediate plus the variable's address
  rfTypeSize = 5,                              // immediate := the type's size
  rfTimesTypeSize = 6,                         // immediate *= the type's size
  rfPlusTypeSize = 7,                          // immediate += the type's size
  rfLocalsSize = 8,                            // immediate := the program's locals size
  rfParamBytes = 9,                            // immediate := the program's parameter bytes
  // Why a kind of its own: texts and stored constant values live in the script's guest memory,
  // placed at link time, so their address is known only then.
  rfConstant = 10,                             // displacement or immediate plus the constant's guest address
};

// Relations of compare-jumps: the jump is taken when the relation holds.
enum TX64Relation : Byte { relEqual, relLess, relLessEqual, relGreater, relGreaterEqual, relNotEqual };

struct TX64_Command
{
  TX64_Operand Op1;
  TX64_Operand Op2;
  const TX64_Mnemonic* Row = nullptr;          // nil for a marker
  Byte Kind = ckInstruction;
};

class TX64_Commands
{
public:
  virtual ~TX64_Commands() = default;

  // ---- the list
  void Clear() { FCommands.clear(); FDepth = 0; }
  void Reserve(int ACount);
  bool Add(const TX64_Command& ACommand);
  bool Append(const TX64_Commands* AList);
  bool InsertAt(int AIndex, const TX64_Commands* AList);
  bool SetCommand(int AIndex, const TX64_Command& ACommand);
  int Count() const { return int(FCommands.size()); }
  const TX64_Command& Command(int AIndex) const { return FCommands[size_t(AIndex)]; }
  int Depth() const { return FDepth; }
  // Appends the first row of the mnemonic that fits; false when none fits.
  bool Emit(const char* AMnemonic, const TX64_Operand& A = TX64_Operand(), const TX64_Operand& B = TX64_Operand(),
            Byte AKind = ckInstruction);

  // ---- operands
  static Byte SizeCodeOf(const TDSBaseObject* AValueOrType);
  bool ConstantOperand(const TDSConstant* AConstant, Byte ASizeCode, TX64_Operand& AOut) const;
  // AAccess: 0 the value; the indirection or more (or -1) the variable's own slot.
  bool VariableOperand(const TDSProgram* AProgram, const TDSVariable* AVariable, Integer AAccess, Byte ABase,
                       TX64_Operand& AOut);
  bool LoadRegister(const TDSProgram* AProgram, const TDSBaseObject* AValue, Byte ASizeCode, Byte ARegister,
                    TX64_Operand* AOut = nullptr);
  // Without AOut the value is pushed on the FPU stack; with it, AOut is an operand an FPU
  // instruction takes (integer values at 2 or 4 bytes, Floats at 4).
  bool LoadFloat(const TDSProgram* AProgram, const TDSBaseObject* AValue, TX64_Operand* AOut = nullptr);

  // ---- operations on a variable T and a value V
  bool AssignNumeric(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V);
  bool AddTo(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V);
  bool SubtractFrom(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V);
  bool MultiplyBy(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V);
  bool DivideBy(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V);
  bool ModuloBy(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V);
  bool AndWith(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V) { return Logic(P, T, V, "and"); }
  bool OrWith(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V) { return Logic(P, T, V, "or"); }
  bool XorWith(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V) { return Logic(P, T, V, "xor"); }
  bool NotInPlace(const TDSProgram* P, const TDSVariable* T);
  bool ShiftLeftBy(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V) { return Shift(P, T, V, "shl"); }
  bool ShiftRightBy(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V) { return Shift(P, T, V, "shr"); }

  // ---- addresses of records, arrays and their parts (in ECX)
  bool LoadAddress(const TDSProgram* P, const TDSVariable* V);
  bool AddFieldOffset(const TDSVariable* AField);
  bool AddIndex(const TDSProgram* P, const TDSBaseObject* AIndex, TDSTypeBase* AElement);
  bool StorePointer(const TDSProgram* P, const TDSVariable* APointer);
  bool AdvancePointer(const TDSProgram* P, const TDSVariable* APointer, const TDSBaseObject* AAmount);

  // ---- flow
  bool Compare(const TDSProgram* P, const TDSBaseObject* A, const TDSBaseObject* B, bool& AUnsigned,
               TX64Relation* ARelation = nullptr);
  bool CompareJump(const TDSProgram* P, TX64Relation ARelation, const TDSBaseObject* A, TDSBaseObject* ALabel,
                   const TDSBaseObject* B);
  bool JumpTo(TDSBaseObject* ALabel);
  bool DefineLabel(TDSBaseObject* ALabelOrFunction);
  bool BlockBegin();
  bool BlockEnd();
  bool DeclareMarker(TDSVariable* AVariable);
  bool ZeroVariable(const TDSProgram* P, const TDSVariable* V);

  // ---- calls
  bool PushArgument(const TDSProgram* P, const TDSVariable* AParameter, const TDSBaseObject* AValue);
  // Pushes the display and the hidden result address, calls and stores the register result into
  // AReceiver (nil for procedures).
  bool EmitCall(const TDSProgram* P, TDSFunction* AFunction, const TDSVariable* AReceiver);
  bool EmitStatementHook(uint32_t AHook, uint32_t ABlock, Integer ALine, Integer AColumn);
  bool EmitEntryHook(uint32_t AHook, uint32_t ABlock);
  // The exit: the optional exit hook (AHook 0: none), the result into its register, the exit marker.
  bool EmitExit(const TDSProgram* P, uint32_t AHook = 0, uint32_t ABlock = 0);

protected:
  std::vector<TX64_Command> FCommands;
  int FDepth = 0;

private:
  bool Logic(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V, const char* AMnemonic);
  bool Shift(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V, const char* AMnemonic);
  bool FloatOperation(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V, const char* AOperation);
  bool AddOrSubtract(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V, const char* AFloatOperation,
                     const char* AIntegerInstruction);
  bool IntegerDivide(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V, bool ARemainder);
  bool StoreFpuInto(const TDSProgram* P, const TDSVariable* T);
  bool PushHook(uint32_t AHook, const std::vector<TX64_Operand>& APushes);
};

// The level of pointers between a variable's slot and its value.
Integer X64Indirection(const TDSVariable* AVariable);
// The program whose frame holds a frame variable (nil for host and unit variables).
const TDSProgram* X64ProgramOf(const TDSBaseObject* AVariable);
