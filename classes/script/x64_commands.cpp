// x64_commands.cpp - the command list and the emit operations.
#include "script/x64_commands.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "script/program.h"
#include "script/sandbox/sandbox.h"

namespace {

// Works on a copy, so the operand passed in keeps its state. The displacement or immediate already
// set stays beside the reference; AddIndex relies on that to carry a constant index together with
// its element type.
TX64_Operand CmdRef(TX64_Operand AOperand, TDSBaseObject* ATarget, Byte AKind)
{
  AOperand.RefTarget = ATarget;
  AOperand.RefKind = AKind;
  return AOperand;
}

// Operands hold a non-const target while most emit methods receive const symbols; the cast bridges
// the two, and nothing here writes through the result.
TDSBaseObject* CmdMutable(const TDSBaseObject* A) { return const_cast<TDSBaseObject*>(A); }

// A value of pointer depth 1 or more counts 4 bytes whatever it points to, so a pointer to a
// 100-byte record has size 4. A value without a type has size 0.
Integer CmdValueSize(const TDSBaseObject* AValue)
{
  const TDSTypeBase* T = DSTypeOf(AValue);
  if (!T)
    return 0;
  return T->Depth() > 0 ? 4 : const_cast<TDSTypeBase*>(T)->GetSize();
}

Byte CmdValueSizeCode(const TDSBaseObject* AValue) { return SizeToSizeCode(CmdValueSize(AValue)); }

// Values of these kinds do not go through a single register: LoadRegister refuses them, and
// PushArgument copies them slot by slot.
bool CmdIsRecordLike(const TDSBaseObject* A) { return DSIsRecord(A) || DSIsArray(A); }

// Nil means "not of this kind", so callers use the result both as a test and as the cast pointer.
const TDSVariable* CmdVariable(const TDSBaseObject* A) { return DSIsVariable(A) ? static_cast<const TDSVariable*>(A) : nullptr; }
const TDSConstant* CmdConstant(const TDSBaseObject* A) { return DSIsConstant(A) ? static_cast<const TDSConstant*>(A) : nullptr; }

// A negative displacement names scratch space below the stack top without moving ESP. A value put
// there must be used before the next push or call, which would overwrite it.
TX64_Operand CmdEsp(Integer ADisplacement, Byte ASizeCode) { return X64Mem(rESP, ADisplacement, ASizeCode); }

// Results of these kinds travel through an address the caller pushes, not through EAX or the FPU.
// EmitCall uses this test both to push that address and to skip storing a result afterwards.
bool CmdHiddenResultType(const TDSTypeBase* AType)
{
  return AType && (AType->TypeKind() == dtString || AType->TypeKind() == dtRecord || AType->TypeKind() == dtArray);
}

} // namespace

// The number of loads between the variable's slot and its value: one per pointer level, plus one
// when the slot holds the address of the variable. Depth 1 with dfPointerHeld gives 2.
Integer X64Indirection(const TDSVariable* AVariable)
{
  return AVariable->Depth() + (AVariable->HasFlag(dfPointerHeld) ? 1 : 0);
}

const TDSProgram* X64ProgramOf(const TDSBaseObject* AVariable) { return DSEnclosingProgram(AVariable); }

// ---- the list

void TX64_Commands::Reserve(int ACount)
{
  // Why doubling: code generation must stay linear; a fixed step of 512 copies the whole list at
  // every step, which made a block holding 100000 Strings take 14 s to compile instead of 1 s.
  if (size_t(ACount) > FCommands.capacity())
    FCommands.reserve(std::max(size_t(ACount) + 512, FCommands.capacity() * 2));
}

bool TX64_Commands::Add(const TX64_Command& ACommand)
{
  // An encoded command must carry operands of the kinds its row was made for. Labels, block
  // markers, declarations and exits have no row, so they must set another kind than ckInstruction
  // to be accepted.
  if (ACommand.Row) {
    if (ACommand.Row->Op1.Kind != ACommand.Op1.Kind || ACommand.Row->Op2.Kind != ACommand.Op2.Kind)
      return false;
  } else if (ACommand.Kind == ckInstruction) {
    return false;
  }
  Reserve(Count() + 1);
  FCommands.push_back(ACommand);
  return true;
}

// Copies the commands and leaves FDepth alone, so the block count stays right when the appended
// list has as many block ends as block begins.
bool TX64_Commands::Append(const TX64_Commands* AList)
{
  if (!AList)
    return false;
  FCommands.insert(FCommands.end(), AList->FCommands.begin(), AList->FCommands.end());
  return true;
}

// An index equal to Count() is valid and inserts at the end. Commands from AIndex on move up, so
// indexes the caller noted for them are out of date afterwards.
bool TX64_Commands::InsertAt(int AIndex, const TX64_Commands* AList)
{
  if (!AList || AIndex < 0 || AIndex > Count())
    return false;
  FCommands.insert(FCommands.begin() + AIndex, AList->FCommands.begin(), AList->FCommands.end());
  return true;
}

// Replaces an existing entry without the row check that Add makes; the caller must pass a command
// whose row and operands agree.
bool TX64_Commands::SetCommand(int AIndex, const TX64_Command& ACommand)
{
  if (AIndex < 0 || AIndex >= Count())
    return false;
  FCommands[size_t(AIndex)] = ACommand;
  return true;
}

// Finds the encoding from the mnemonic and both operands; with no match the list stays unchanged.
// Longer operations chain several calls, so when one of them returns false, its earlier commands
// may already be in the list.
bool TX64_Commands::Emit(const char* AMnemonic, const TX64_Operand& A, const TX64_Operand& B, Byte AKind)
{
  TX64_Command C;
  C.Row = X64Library().FindEncoding(AMnemonic, A, B);
  if (!C.Row)
    return false;
  C.Op1 = A;
  C.Op2 = B;
  C.Kind = AKind;
  return Add(C);
}

// ---- operands

Byte TX64_Commands::SizeCodeOf(const TDSBaseObject* AValueOrType) { return CmdValueSizeCode(AValueOrType); }

bool TX64_Commands::ConstantOperand(const TDSConstant* AConstant, Byte ASizeCode, TX64_Operand& AOut) const
{
  if (!AConstant)
    return false;
  AOut = X64Imm(Integer(AConstant->Image()), ASizeCode);
  // A String's operand is a reference to the constant, not its image. An empty text stays a plain
  // immediate 0 with no reference.
  if (DSIsString(AConstant)) {
    AOut.Immediate = 0;
    if (!AConstant->ValueText().empty())
      AOut = CmdRef(AOut, CmdMutable(AConstant), rfConstant);
  }
  return true;
}

bool TX64_Commands::VariableOperand(const TDSProgram* AProgram, const TDSVariable* V, Integer AAccess, Byte ABase,
                                    TX64_Operand& AOut)
{
  if (!V || !V->Type() || !V->Type()->Finished())
    return false;
  // AAccess counts the pointer levels left in place: 0 reaches the value, N the slot, and a
  // negative argument becomes N + 1, the slot treated as 32 bits even when N is 0. The operand may
  // depend on ABase, so ABase must not hold a live value and must survive until the operand is
  // used.
  const Integer N = X64Indirection(V);
  if (AAccess < 0)
    AAccess = N + 1;
  if (AAccess > N + 1)
    return false;
  // Anything above the value itself is a 32-bit pointer. Records and arrays also get the 32-bit
  // code because callers take their address or walk them in 4-byte parts.
  const Byte Size = (AAccess > 0 || CmdIsRecordLike(V)) ? Byte(sc32) : CmdValueSizeCode(V);
  TX64_Operand M;
  if (V->HasFlag(dfAbsolute)) {
    M = CmdRef(X64Abs(0, sc32), CmdMutable(V), rfVariable);
  } else {
    const TDSProgram* Home = X64ProgramOf(V);
    if (!Home || !AProgram)
      return false;
    // The program's own variables are addressed from EBP directly and leave ABase untouched at
    // this point.
    if (Home == AProgram) {
      M = CmdRef(X64Mem(rEBP, 0, sc32), CmdMutable(V), rfVariable);
    } else {
      // A variable of another program is reachable just when that program has a lower level; a
      // sibling's frame at the same level is refused.
      if (Home->GetLevel() >= AProgram->GetLevel())
        return false;
      // Finds the outer frame pointer in the display that EmitCall pushed. From level 3 to level 1
      // the slot is 3, so it is read at [EBP + 12]. A hidden result address is pushed after the
      // display and shifts it by one slot, to [EBP + 16].
      const Integer Slot = (AProgram->GetLevel() - Home->GetLevel()) + (AProgram->HiddenResult() ? 2 : 1);
      if (!Emit("mov.u", X64Reg(ABase, sc32), X64Mem(rEBP, 4 * Slot, sc32)))
        return false;
      M = CmdRef(X64Mem(ABase, 0, sc32), CmdMutable(V), rfVariable);
    }
  }
  // Makes N - AAccess loads through ABase in total. With N = 2 and AAccess = 0, the first fetches
  // the slot, the loop runs once, and the operand becomes [ABase], the value.
  if (AAccess < N) {
    if (!Emit("mov.u", X64Reg(ABase, sc32), M))
      return false;
    for (Integer I = 0; I < N - 1 - AAccess; ++I)
      if (!Emit("mov.u", X64Reg(ABase, sc32), X64Mem(ABase, 0, sc32)))
        return false;
    M = X64Mem(ABase, 0, sc32);
  }
  // Set last because the loads above work on 32-bit pointers; the final operand alone has the
  // value's size.
  M.SizeCode = Size;
  AOut = M;
  return true;
}

bool TX64_Commands::LoadRegister(const TDSProgram* AProgram, const TDSBaseObject* AValue, Byte ASizeCode, Byte ARegister,
                                 TX64_Operand* AOut)
{
  if (!DSIsData(AValue) || CmdIsRecordLike(AValue))
    return false;
  const bool Signed = DSIsSigned(AValue);
  const char* Mov = Signed ? "mov.s" : "mov.u";
  // A constant has no size of its own here: without a requested size it is loaded as 32 bits.
  if (const TDSConstant* C = CmdConstant(AValue)) {
    const Byte Size = ASizeCode ? ASizeCode : Byte(sc32);
    TX64_Operand I;
    if (!ConstantOperand(C, Size, I) || !Emit(Mov, X64Reg(ARegister, Size), I))
      return false;
    if (AOut)
      *AOut = X64Reg(ARegister, Size);
    return true;
  }
  const TDSVariable* V = CmdVariable(AValue);
  const Byte Own = CmdValueSizeCode(V);
  // Size code 0 asks for the value's own size. ARegister also serves as the address base, so a
  // load changes no other register.
  const Byte Size = ASizeCode ? ASizeCode : Own;
  TX64_Operand M;
  if (!VariableOperand(AProgram, V, 0, ARegister, M))
    return false;
  // A narrower request reads just the low bytes, which come first in memory. For a wider one the
  // operand keeps its own size and the move extends it: an unsigned byte 200 becomes 200, a signed
  // byte -56 stays -56.
  if (SizeCodeToSize(Size) < SizeCodeToSize(Own))
    M.SizeCode = Size;
  if (!Emit(Mov, X64Reg(ARegister, Size), M))
    return false;
  if (AOut)
    *AOut = X64Reg(ARegister, Size);
  return true;
}

bool TX64_Commands::LoadFloat(const TDSProgram* AProgram, const TDSBaseObject* AValue, TX64_Operand* AOut)
{
  if (!DSIsNumeric(AValue))
    return false;
  const bool IsFloat = DSIsFloat(AValue);
  if (const TDSConstant* C = CmdConstant(AValue)) {
    const TX64_Operand Stored = CmdRef(X64Abs(0, sc32), CmdMutable(C), rfConstant);
    // With AOut nothing is pushed on the FPU: the caller gets an operand to use in its next FPU
    // instruction. Without AOut the value ends up on top of the FPU stack.
    if (AOut) {
      *AOut = Stored;
      return true;
    }
    if (C->FloatValue() == 1.0)
      return Emit("f.load.1");
    // Negative zero compares equal to 0.0, so the sign bit is tested too; otherwise -0.0 would be
    // loaded as +0.0.
    if (C->FloatValue() == 0.0 && !std::signbit(C->FloatValue()))
      return Emit("f.load.0");
    return Emit(IsFloat ? "f.load.f" : "f.load.i", Stored);
  }
  const TDSVariable* V = CmdVariable(AValue);
  const Integer Size = CmdValueSize(V);
  TX64_Operand M;
  // Read as a signed word, 40000 would become -25536. Signed words need no detour and are loaded
  // straight from their variable.
  if (!IsFloat && (Size == 1 || (Size == 2 && !DSIsSigned(V)))) {
    // Why: FILD has no byte form and reads words signed; the value goes through [ESP - 4] widened.
    if (!LoadRegister(AProgram, V, sc32, rEAX) || !Emit("mov.u", CmdEsp(-4, sc32), X64Reg(rEAX, sc32)))
      return false;
    M = CmdEsp(-4, sc32);
  } else if (!IsFloat && Size == 4 && !DSIsSigned(V)) {
    // An unsigned 32-bit value is loaded as the 64-bit integer it is. Why: FILD reads signed.
    if (!LoadRegister(AProgram, V, sc32, rEAX) || !Emit("mov.u", CmdEsp(-8, sc32), X64Reg(rEAX, sc32)) ||
        !Emit("mov.u", CmdEsp(-4, sc32), X64Imm(0, sc32)))
      return false;
    // The low half lies at [ESP - 8] and the zero high half at [ESP - 4]. FloatOperation and
    // Compare recognise this case by the sc64 code and load the operand first.
    M = CmdEsp(-8, sc64);
  } else if (!VariableOperand(AProgram, V, 0, rEAX, M)) {
    return false;
  }
  if (AOut) {
    *AOut = M;
    return true;
  }
  return Emit(IsFloat ? "f.load.f" : "f.load.i", M);
}

// ---- arithmetic

bool TX64_Commands::StoreFpuInto(const TDSProgram* P, const TDSVariable* T)
{
  TX64_Operand M;
  // The address is built in EDX after the value is already on the FPU, so integer registers used
  // while calculating are free again.
  if (!VariableOperand(P, T, 0, rEDX, M))
    return false;
  if (DSIsFloat(T))
    return Emit("f.store.f.pop", M);
  if (M.SizeCode == sc16 || M.SizeCode == sc32)
    return Emit("f.store.i.pop", M);
  if (M.SizeCode != sc8)
    return false;
  // The FPU has no byte store, so the value is stored as 32 bits below ESP and its low byte moved
  // through AL. EAX is used because EDX may be the base of M.
  return Emit("f.store.i.pop", CmdEsp(-4, sc32)) && Emit("mov.u", X64Reg(rEAX, sc8), CmdEsp(-4, sc8)) &&
         Emit("mov.u", M, X64Reg(rEAX, sc8));
}

bool TX64_Commands::FloatOperation(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V, const char* AOp)
{
  TX64_Operand M;
  // The target goes on the FPU first and the other side stays in memory, so subtract and divide
  // calculate T op V in that order.
  if (!LoadFloat(P, T) || !LoadFloat(P, V, &M))
    return false;
  const String Op = AOp;
  if (DSIsFloat(V)) {
    if (!Emit(("f." + Op + ".f").c_str(), M))
      return false;
  } else if (M.SizeCode == sc64) {
    // x87 arithmetic takes integer operands of 16 and 32 bits at most, so a 64-bit one is loaded
    // on top first. The popping form then leaves the result, with T as the left side, on top for
    // StoreFpuInto.
    if (!Emit("f.load.i", M) || !Emit(("f." + Op + ".f.pop").c_str(), X64St(1), X64St(0)))
      return false;
  } else if (!Emit(("f." + Op + ".i").c_str(), M)) {
    return false;
  }
  return StoreFpuInto(P, T);
}

bool TX64_Commands::AssignNumeric(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V)
{
  const bool Numeric = DSIsNumeric(T) && DSIsNumeric(V);
  const bool Boolean = DSIsBoolean(T) && DSIsBoolean(V);
  if (!Numeric && !Boolean)
    return false;
  const bool TF = DSIsFloat(T), VF = DSIsFloat(V);
  // A Float is not assigned to an integer implicitly; the caller gets false.
  if (!TF && VF)
    return false;
  TX64_Operand M;
  if (TF && !VF) {
    // The conversion to single happens while compiling: the integer constant 1 is stored as the
    // bit pattern 3F800000 hexadecimal, with no FPU instruction.
    if (const TDSConstant* C = CmdConstant(V)) {
      return VariableOperand(P, T, 0, rEDX, M) &&
             Emit("mov.u", M, X64Imm(Integer(std::bit_cast<uint32_t>(float(C->FloatValue()))), sc32));
    }
    return LoadFloat(P, V) && StoreFpuInto(P, T);
  }
  // Everything here moves in the target's width: wider integers lose their high bytes, narrower
  // ones are extended. Float to Float also passes this way, as a plain copy of the bits.
  const Byte Size = CmdValueSizeCode(T);
  if (const TDSConstant* C = CmdConstant(V)) {
    TX64_Operand I;
    return ConstantOperand(C, Size, I) && VariableOperand(P, T, 0, rEDX, M) && Emit("mov.u", M, I);
  }
  // The value is fetched into ECX before the target's address is built in EDX, so neither step
  // overwrites the other.
  return LoadRegister(P, V, Size, rECX) && VariableOperand(P, T, 0, rEDX, M) && Emit("mov.u", M, X64Reg(rECX, Size));
}

namespace {
bool CmdIntegerPair(const TDSBaseObject* T, const TDSBaseObject* V) { return DSIsInteger(T) && DSIsInteger(V); }
}

bool TX64_Commands::AddTo(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V)
{
  // The two names select between instruction families: FloatOperation builds its FPU mnemonics
  // around the first, the second is used as it stands for integers.
  return AddOrSubtract(P, T, V, "add", "i.add");
}

bool TX64_Commands::SubtractFrom(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V)
{
  return AddOrSubtract(P, T, V, "sub", "i.sub");
}

// T := T op V for add and subtract: on the FPU when either side is a Float, else with V as an
// immediate or in ECX.
bool TX64_Commands::AddOrSubtract(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V,
                                  const char* AFloatOperation, const char* AIntegerInstruction)
{
  if (DSIsFloat(T) || DSIsFloat(V))
    return DSIsNumeric(T) && DSIsNumeric(V) && FloatOperation(P, T, V, AFloatOperation);
  if (!CmdIntegerPair(T, V))
    return false;
  // The target's width decides the operation, and the result wraps there: a Byte of 250 plus 10
  // becomes 4.
  const Byte Size = CmdValueSizeCode(T);
  TX64_Operand I, M;
  if (const TDSConstant* C = CmdConstant(V)) {
    if (!ConstantOperand(C, Size, I))
      return false;
  } else if (!LoadRegister(P, V, Size, rECX, &I)) {
    return false;
  }
  return VariableOperand(P, T, 0, rEDX, M) && Emit(AIntegerInstruction, M, I);
}

bool TX64_Commands::MultiplyBy(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V)
{
  if (DSIsFloat(T) || DSIsFloat(V))
    return DSIsNumeric(T) && DSIsNumeric(V) && FloatOperation(P, T, V, "mul");
  if (!CmdIntegerPair(T, V))
    return false;
  // The product's low part returns in AL, AX or EAX according to the target's size and is written
  // back; the high part is dropped.
  const Byte Size = CmdValueSizeCode(T);
  TX64_Operand M;
  // The operand's base is ECX: the one-operand multiply overwrites EDX.
  return LoadRegister(P, V, Size, rEAX) && VariableOperand(P, T, 0, rECX, M) &&
         Emit(DSIsSigned(T) ? "i.mul.s" : "i.mul.u", M) && Emit("mov.u", M, X64Reg(rEAX, Size));
}

bool TX64_Commands::IntegerDivide(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V, bool ARemainder)
{
  if (!CmdIntegerPair(T, V))
    return false;
  // Both operands widened to 32 bits. Why: a narrow divisor would divide an uncleared EDX:EAX or
  // overflow AL (a division fault).
  // A non-negative constant divisor divides an unsigned dividend unsigned.
  const TDSConstant* C = CmdConstant(V);
  // With an unsigned T of 4000000000 and the constant 10, an unsigned division gives 400000000; a
  // signed one would see -294967296 and give -29496729. A signed variable as divisor still makes
  // the division signed.
  const bool Signed = DSIsSigned(T) || (DSIsSigned(V) && !(C && C->IntValue() >= 0));
  TX64_Operand M;
  // The dividend needs EDX:EAX, so EDX is filled just before dividing, by sign extension or with
  // zero. Afterwards EAX holds the quotient and EDX the remainder, which is why the target's
  // address is built in ECX, the divisor being spent.
  return LoadRegister(P, T, sc32, rEAX) && LoadRegister(P, V, sc32, rECX) &&
         (Signed ? Emit("i.extend.s", X64Reg(rEAX, sc32)) : Emit("xor", X64Reg(rEDX, sc32), X64Reg(rEDX, sc32))) &&
         Emit(Signed ? "i.div.s" : "i.div.u", X64Reg(rECX, sc32)) && VariableOperand(P, T, 0, rECX, M) &&
         Emit("mov.u", M, X64Reg(ARemainder ? rEDX : rEAX, M.SizeCode));
}

bool TX64_Commands::DivideBy(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V)
{
  if (DSIsFloat(T) || DSIsFloat(V))
    return DSIsNumeric(T) && DSIsNumeric(V) && FloatOperation(P, T, V, "div");
  return IntegerDivide(P, T, V, false);
}

bool TX64_Commands::ModuloBy(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V)
{
  // Integers only: with a Float on either side the pair test in IntegerDivide refuses.
  return IntegerDivide(P, T, V, true);
}

bool TX64_Commands::Logic(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V, const char* AMnemonic)
{
  if (!(CmdIntegerPair(T, V) || (DSIsBoolean(T) && DSIsBoolean(V))))
    return false;
  // The right side is brought to the target's width in ECX, and the instruction then works
  // directly on the target in memory.
  const Byte Size = CmdValueSizeCode(T);
  TX64_Operand M;
  return LoadRegister(P, V, Size, rECX) && VariableOperand(P, T, 0, rEDX, M) && Emit(AMnemonic, M, X64Reg(rECX, Size));
}

bool TX64_Commands::NotInPlace(const TDSProgram* P, const TDSVariable* T)
{
  TX64_Operand M;
  return !CmdIsRecordLike(T) && VariableOperand(P, T, 0, rEDX, M) && Emit("not", M);
}

bool TX64_Commands::Shift(const TDSProgram* P, const TDSVariable* T, const TDSBaseObject* V, const char* AMnemonic)
{
  if (!CmdIntegerPair(T, V))
    return false;
  const String Name = AMnemonic;
  TX64_Operand M;
  if (const TDSConstant* C = CmdConstant(V)) {
    const Integer Count = C->IntValue();
    // Shifting by 0 changes nothing, so it succeeds without emitting a command. Other constants
    // must fit the one-byte immediate, hence the limit of 255.
    if (Count == 0)
      return true;
    if (Count < 0 || Count > 255)
      return false;
    if (!VariableOperand(P, T, 0, rEDX, M))
      return false;
    return Count == 1 ? Emit((Name + ".1").c_str(), M) : Emit((Name + ".c8").c_str(), M, X64Imm(Count, sc8));
  }
  // The count is loaded in its own size because the instruction reads CL alone. ECX is taken by
  // the count, so the target is addressed through EDX.
  return LoadRegister(P, V, 0, rECX) && VariableOperand(P, T, 0, rEDX, M) && Emit((Name + ".cl").c_str(), M);
}

// ---- addresses

bool TX64_Commands::LoadAddress(const TDSProgram* P, const TDSVariable* V)
{
  // Starts an address calculation in ECX. AddFieldOffset and AddIndex then extend it in place, and
  // StorePointer saves it; commands emitted between these steps must leave ECX alone.
  TX64_Operand M;
  if (!CmdIsRecordLike(V) || !VariableOperand(P, V, 0, rECX, M))
    return false;
  M.SizeCode = sc32;
  return Emit("lea", X64Reg(rECX, sc32), M);
}

bool TX64_Commands::AddFieldOffset(const TDSVariable* AField)
{
  // The immediate is 0 with a reference to the field, so the offset itself is not read here.
  if (!AField || !Emit("i.add", X64Reg(rECX, sc32), CmdRef(X64Imm(0, sc32), CmdMutable(AField), rfVariable)))
    return false;
  // A field that holds a pointer is followed to its end, so ECX finishes at the field's value and
  // not at the pointer's slot.
  for (Integer I = 0; I < X64Indirection(AField); ++I)
    if (!Emit("mov.u", X64Reg(rECX, sc32), X64Mem(rECX, 0, sc32)))
      return false;
  return true;
}

bool TX64_Commands::AddIndex(const TDSProgram* P, const TDSBaseObject* AIndex, TDSTypeBase* AElement)
{
  if (!DSIsInteger(AIndex) || !AElement)
    return false;
  // For a constant index the scaling is left to the reference, so no multiply is emitted. Index 3
  // with 8-byte elements stands for 24. The index is used as given: no low bound is subtracted
  // here.
  if (const TDSConstant* C = CmdConstant(AIndex))
    return Emit("i.add", X64Reg(rECX, sc32), CmdRef(X64Imm(C->IntValue(), sc32), AElement, rfTimesTypeSize));
  // The multiply overwrites EDX:EAX, so the size and the index sit there and the running address
  // in ECX survives to receive the product.
  return Emit("mov.u", X64Reg(rEAX, sc32), CmdRef(X64Imm(0, sc32), AElement, rfTypeSize)) &&
         LoadRegister(P, AIndex, sc32, rEDX) && Emit("i.mul.u", X64Reg(rEDX, sc32)) &&
         Emit("i.add", X64Reg(rECX, sc32), X64Reg(rEAX, sc32));
}

bool TX64_Commands::StorePointer(const TDSProgram* P, const TDSVariable* APointer)
{
  TX64_Operand M;
  // Access -1 selects the pointer variable's own slot, so the address in ECX replaces the pointer
  // and not the data it points to.
  return VariableOperand(P, APointer, -1, rEDX, M) && Emit("mov.u", M, X64Reg(rECX, sc32));
}

bool TX64_Commands::AdvancePointer(const TDSProgram* P, const TDSVariable* APointer, const TDSBaseObject* AAmount)
{
  // The amount is in bytes and is not scaled by the pointed-to type: a type stands for its size,
  // while a constant or variable is added as it is. Loading a variable overwrites ECX.
  TX64_Operand Amount;
  if (DSIsType(AAmount))
    Amount = CmdRef(X64Imm(0, sc32), CmdMutable(AAmount), rfTypeSize);
  else if (const TDSConstant* C = CmdConstant(AAmount))
    Amount = X64Imm(C->IntValue(), sc32);
  else if (!LoadRegister(P, AAmount, sc32, rECX, &Amount))
    return false;
  TX64_Operand M;
  return VariableOperand(P, APointer, -1, rEDX, M) && Emit("i.add", M, Amount);
}

// ---- flow

bool TX64_Commands::Compare(const TDSProgram* P, const TDSBaseObject* A, const TDSBaseObject* B, bool& AUnsigned,
                            TX64Relation*)
{
  if (!DSIsData(A) || !DSIsData(B))
    return false;
  if (DSIsFloat(A) || DSIsFloat(B)) {
    if (!DSIsNumeric(A) || !DSIsNumeric(B))
      return false;
    TX64_Operand M;
    if (!LoadFloat(P, A) || !LoadFloat(P, B, &M))
      return false;
    bool Ok;
    if (DSIsFloat(B))
      Ok = Emit("f.cmp.f.pop", M);
    else if (M.SizeCode == sc64)
      Ok = Emit("f.load.i", M) && Emit("f.xch", X64St(1)) && Emit("f.cmp.f.pop.pop");
    else
      Ok = Emit("f.cmp.i.pop", M);
    // The FPU status copied by SAHF sets the carry and zero flags as an unsigned comparison does,
    // so Float comparisons need the jb and ja family even for negative numbers. EAX is overwritten
    // on the way.
    AUnsigned = true;
    return Ok && Emit("f.store.sw") && Emit("sahf");
  }
  const bool NumericPair = DSIsNumeric(A) && DSIsNumeric(B);
  const bool BooleanPair = DSIsBoolean(A) && DSIsBoolean(B);
  if (!NumericPair && !BooleanPair)
    return false;
  const bool SA = DSIsSigned(A), SB = DSIsSigned(B);
  const TDSConstant* CA = CmdConstant(A);
  const TDSConstant* CB = CmdConstant(B);
  // Variables of this type cannot be widened to a signed 32-bit value, since half their range
  // would turn negative; they are kept out of the widening branch.
  auto Unsigned32 = [](const TDSBaseObject* X) { return !DSIsSigned(X) && !DSIsConstant(X) && CmdValueSize(X) == 4; };
  Byte W;
  bool Widened = false;
  if (SA != SB && !Unsigned32(A) && !Unsigned32(B)) {
    // Mixed signedness: both widened to 32 bits and compared signed. Why: at the narrow width a
    // Byte of 200 would read as -56 to a signed jump.
    W = sc32;
    Widened = true;
    AUnsigned = false;
  } else {
    // The wider side sets the width so that neither is cut. A constant counts with the size found
    // from its value, not from its type. Taking the maximum relies on size codes rising with size.
    if (CA && CB)
      W = std::max(ImmediateSizeCode(Integer(CA->Image()), SA), ImmediateSizeCode(Integer(CB->Image()), SB));
    else if (CA)
      W = std::max(ImmediateSizeCode(Integer(CA->Image()), SA), CmdValueSizeCode(B));
    else if (CB)
      W = std::max(ImmediateSizeCode(Integer(CB->Image()), SB), CmdValueSizeCode(A));
    else
      W = std::max(CmdValueSizeCode(A), CmdValueSizeCode(B));
    AUnsigned = !SA && !SB;
  }
  if (W == scNone)
    W = sc32;
  TX64_Operand First, Second;
  // The left side may stay in memory when its width already fits. A constant on the left must go
  // into EAX, because cmp takes no immediate there.
  if (!Widened && !CA && CmdValueSizeCode(A) == W) {
    if (!VariableOperand(P, CmdVariable(A), 0, rEAX, First))
      return false;
  } else if (!LoadRegister(P, A, W, rEAX, &First)) {
    return false;
  }
  if (CB) {
    if (!ConstantOperand(CB, W, Second))
      return false;
  } else if (!Widened && First.Kind == okRegister && CmdValueSizeCode(B) == W) {
    if (!VariableOperand(P, CmdVariable(B), 0, rECX, Second))
      return false;
  } else if (!LoadRegister(P, B, W, rECX, &Second)) {
    return false;
  }
  return Emit("cmp", First, Second);
}

bool TX64_Commands::CompareJump(const TDSProgram* P, TX64Relation ARelation, const TDSBaseObject* A,
                                TDSBaseObject* ALabel, const TDSBaseObject* B)
{
  if (!ALabel)
    return false;
  // Moves a lone constant to the right, where it can be an immediate, and mirrors the relation: 5
  // < X becomes X > 5. Equal and not equal read the same both ways.
  if (DSIsConstant(A) && !DSIsConstant(B)) {
    std::swap(A, B);
    switch (ARelation) {
      case relLess: ARelation = relGreater; break;
      case relLessEqual: ARelation = relGreaterEqual; break;
      case relGreater: ARelation = relLess; break;
      case relGreaterEqual: ARelation = relLessEqual; break;
      default: break;
    }
  }
  bool Unsigned = false;
  if (!Compare(P, A, B, Unsigned))
    return false;
  // Both tables are indexed by the relation's value, so their order must follow TX64Relation:
  // equal, less, less or equal, greater, greater or equal, not equal.
  static const char* const Signed[] = {"je", "jl", "jle", "jg", "jge", "jne"};
  static const char* const Plain[] = {"je", "jb", "jbe", "ja", "jae", "jne"};
  return Emit((Unsigned ? Plain : Signed)[ARelation], CmdRef(X64Imm(0, sc32), ALabel, rfRelative), TX64_Operand(),
              ckConditionalJump);
}

bool TX64_Commands::JumpTo(TDSBaseObject* ALabel)
{
  return ALabel && Emit("jmp", CmdRef(X64Imm(0, sc32), ALabel, rfRelative), TX64_Operand(), ckJump);
}

bool TX64_Commands::DefineLabel(TDSBaseObject* ALabelOrFunction)
{
  if (!ALabelOrFunction)
    return false;
  // A label may refuse to be placed, and then no command is added. Functions skip this test and
  // use the same command to mark their entry.
  if (ALabelOrFunction->GetKind() == skLabel && !static_cast<TDSLabel*>(ALabelOrFunction)->Place())
    return false;
  TX64_Command C;
  C.Kind = ckLabel;
  C.Op1.RefTarget = ALabelOrFunction;
  return Add(C);
}

bool TX64_Commands::BlockBegin()
{
  TX64_Command C;
  C.Kind = ckBlockBegin;
  if (!Add(C))
    return false;
  // Counted after Add has succeeded, so FDepth agrees with the markers in the list; BlockEnd uses
  // it to refuse an end without an open block.
  ++FDepth;
  return true;
}

bool TX64_Commands::BlockEnd()
{
  if (FDepth == 0)
    return false;
  TX64_Command C;
  C.Kind = ckBlockEnd;
  if (!Add(C))
    return false;
  --FDepth;
  return true;
}

bool TX64_Commands::DeclareMarker(TDSVariable* AVariable)
{
  if (!AVariable)
    return false;
  // Carries no encoding, just the variable in the first operand: it records the position in the
  // list where the variable is declared.
  TX64_Command C;
  C.Kind = ckDeclare;
  C.Op1.RefTarget = AVariable;
  return Add(C);
}

bool TX64_Commands::ZeroVariable(const TDSProgram* P, const TDSVariable* V)
{
  if (!V || !V->Type() || !V->Type()->Finished())
    return false;
  const Integer Size = CmdValueSize(V);
  TX64_Operand M;
  if (Size == 0)
    return true;
  // Why sizes 1, 2 and 4 only: x86 has no 3-byte register store; any other size calls ZeroFill.
  if (Size == 1 || Size == 2 || Size == 4) {
    const Byte Code = SizeToSizeCode(Size);
    if (!Emit("xor", X64Reg(rECX, Code), X64Reg(rECX, Code)) || !VariableOperand(P, V, 0, rEDX, M))
      return false;
    // Needed for small records and arrays, for which VariableOperand returns the 32-bit code: a
    // 2-byte record would otherwise have 4 bytes cleared, two of them beyond it.
    M.SizeCode = Code;
    return Emit("mov.u", M, X64Reg(rECX, Code));
  }
  // The size is pushed before the address, so the address lies next to the return address when
  // ZeroFill starts. A 12-byte record pushes 12, then its address.
  if (!Emit("push", X64Imm(Size, sc32)) || !VariableOperand(P, V, 0, rEAX, M))
    return false;
  M.SizeCode = sc32;
  return Emit("lea", X64Reg(rEAX, sc32), M) && Emit("push", X64Reg(rEAX, sc32)) &&
         Emit("call", CmdRef(X64Imm(Integer(TDSSandbox::RuntimeAddress(TDSSandbox::rtZeroFill)), sc32), nullptr,
                             rfHostAddress));
}

// ---- calls

bool TX64_Commands::PushArgument(const TDSProgram* P, const TDSVariable* AParameter, const TDSBaseObject* AValue)
{
  if (!AParameter || !DSIsData(AValue))
    return false;
  TX64_Operand M;
  if (AParameter->HasFlag(dfByRef)) {
    // By reference the callee needs an address, so a constant is refused here.
    const TDSVariable* V = CmdVariable(AValue);
    if (!V || !VariableOperand(P, V, 0, rEAX, M))
      return false;
    M.SizeCode = sc32;
    return Emit("lea", X64Reg(rEAX, sc32), M) && Emit("push", X64Reg(rEAX, sc32));
  }
  const bool ToFloat = DSIsFloat(AParameter) && !DSIsFloat(AValue);
  if (const TDSConstant* C = CmdConstant(AValue)) {
    if (ToFloat)
      return Emit("push", X64Imm(Integer(std::bit_cast<uint32_t>(float(C->FloatValue()))), sc32));
    return ConstantOperand(C, sc32, M) && Emit("push", M);
  }
  const TDSVariable* V = CmdVariable(AValue);
  if (CmdIsRecordLike(V)) {
    // Rounded up to whole 4-byte slots: 10 bytes take 3. The last part is pushed first, at offsets
    // 8, 4 and 0, so the copy lies on the stack in the same order as in memory.
    const Integer Slots = (CmdValueSize(V) + 3) / 4;
    if (!VariableOperand(P, V, 0, rEAX, M))
      return false;
    for (Integer K = Slots - 1; K >= 0; --K) {
      TX64_Operand Part = M;
      Part.Mem.Displacement += 4 * K;
      Part.SizeCode = sc32;
      if (!Emit("push", Part))
        return false;
    }
    return true;
  }
  if (ToFloat && CmdValueSize(V) == 4 && !DSIsSigned(V)) {
    // An unsigned 32-bit value converts as the 64-bit integer it is; the slot keeps the single.
    // Why: loaded as a 32-bit integer, 4000000000 would arrive as -294967296.
    return LoadRegister(P, V, sc32, rEAX) && Emit("push", X64Imm(0, sc32)) && Emit("push", X64Reg(rEAX, sc32)) &&
           Emit("f.load.i", CmdEsp(0, sc64)) && Emit("i.add", X64Reg(rESP, sc32), X64Imm(4, sc32)) &&
           Emit("f.store.f.pop", CmdEsp(0, sc32));
  }
  // The integer is pushed, loaded from its slot and converted back into the same slot, so the
  // argument still takes exactly 4 bytes.
  if (ToFloat) {
    return LoadRegister(P, V, sc32, rEAX) && Emit("push", X64Reg(rEAX, sc32)) && Emit("f.load.i", CmdEsp(0, sc32)) &&
           Emit("f.store.f.pop", CmdEsp(0, sc32));
  }
  // Four-byte values, Floats included, are pushed straight from memory; narrower ones are extended
  // first because a stack slot is 32 bits.
  if (CmdValueSize(V) == 4)
    return VariableOperand(P, V, 0, rEAX, M) && Emit("push", M);
  return LoadRegister(P, V, sc32, rEAX) && Emit("push", X64Reg(rEAX, sc32));
}

bool TX64_Commands::EmitCall(const TDSProgram* P, TDSFunction* F, const TDSVariable* R)
{
  if (!F || !P)
    return false;
  // Just script programs without dfAbsolute get a display; other functions receive the arguments
  // and, where needed, the result address. Arguments must have been pushed before this method
  // runs.
  auto* Callee = dynamic_cast<TDSProgram*>(F);
  if (Callee && !F->HasFlag(dfAbsolute)) {
    // The display: the frame pointers of levels 0 .. callee level - 1, outermost first.
    // Why methods too: a method is nested in the program that declares its type and reads that
    // program's variables through it; without it they would be read from its own frame.
    const Integer L = P->GetLevel(), Lc = Callee->GetLevel();
    const Integer H = P->HiddenResult() ? 1 : 0;
    // Frames below the caller's level are copied from its own display, with the slot rule of
    // VariableOperand; its own level is EBP. A level 2 program calling another at level 2 pushes
    // [EBP + 12], then [EBP + 8]. A callee needing a level above the caller's is refused.
    for (Integer K = 0; K < Lc; ++K) {
      if (K == L) {
        if (!Emit("push", X64Reg(rEBP, sc32)))
          return false;
      } else if (K < L) {
        if (!Emit("push", X64Mem(rEBP, 4 * ((L - K) + 1 + H), sc32)))
          return false;
      } else {
        return false;
      }
    }
  }
  TDSTypeBase* Result = F->ResultType();
  TX64_Operand M;
  // The address is the last push before the call, which is why a program with a hidden result
  // finds its display one slot higher.
  if (CmdHiddenResultType(Result)) {
    if (!R || !VariableOperand(P, R, 0, rEAX, M))
      return false;
    M.SizeCode = sc32;
    if (!Emit("lea", X64Reg(rEAX, sc32), M) || !Emit("push", X64Reg(rEAX, sc32)))
      return false;
  }
  if (!Emit("call", CmdRef(X64Imm(0, sc32), F, rfRelative)))
    return false;
  // A hidden result has already been written through the pushed address, so nothing is left to
  // store.
  if (!Result || CmdHiddenResultType(Result))
    return true;
  // Any other result needs a variable to receive it. Its address is built in EDX because EAX still
  // holds the returned value.
  if (!R || !VariableOperand(P, R, 0, rEDX, M))
    return false;
  // A Float comes back on top of the FPU stack; storing it with a pop also keeps that stack from
  // filling up over repeated calls.
  if (Result->TypeKind() == dtFloat)
    return Emit("f.store.f.pop", M);
  return Emit("mov.u", M, X64Reg(rEAX, SizeToSizeCode(Result->GetSize())));
}

bool TX64_Commands::PushHook(uint32_t AHook, const std::vector<TX64_Operand>& APushes)
{
  // Pushed in list order, so the last operand ends up next to the return address.
  for (const TX64_Operand& O : APushes)
    if (!Emit("push", O))
      return false;
  return Emit("call", CmdRef(X64Imm(Integer(AHook), sc32), nullptr, rfHostAddress));
}

bool TX64_Commands::EmitStatementHook(uint32_t AHook, uint32_t ABlock, Integer ALine, Integer AColumn)
{
  // On entry the hook finds, from the return address upward, the block, the frame pointer, the
  // line and the column.
  return PushHook(AHook, {X64Imm(AColumn, sc32), X64Imm(ALine, sc32), X64Reg(rEBP, sc32), X64Imm(Integer(ABlock), sc32)});
}

bool TX64_Commands::EmitEntryHook(uint32_t AHook, uint32_t ABlock)
{
  return PushHook(AHook, {X64Reg(rEBP, sc32), X64Imm(Integer(ABlock), sc32)});
}

bool TX64_Commands::EmitExit(const TDSProgram* P, uint32_t AHook, uint32_t ABlock)
{
  // An exit directly after another could not be reached in sequence, so it is dropped together
  // with its hook call.
  if (!FCommands.empty() && FCommands.back().Kind == ckExit)
    return true;
  // The hook runs before the result is loaded, since a call may overwrite EAX. Hook address 0
  // means no hook.
  if (AHook && !PushHook(AHook, {X64Reg(rEBP, sc32), X64Imm(Integer(ABlock), sc32)}))
    return false;
  const TDSVariable* R = P ? P->ResultVariable() : nullptr;
  // Puts the result where EmitCall looks for it: a Float on the FPU stack, anything else in EAX in
  // its own size. A hidden result is skipped, as it was returned through the caller's address.
  if (R && !P->HiddenResult()) {
    if (DSIsFloat(R) ? !LoadFloat(P, R) : !LoadRegister(P, R, 0, rEAX))
      return false;
  }
  TX64_Command C;
  C.Kind = ckExit;
  return Add(C);
}
