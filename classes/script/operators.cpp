// operators.cpp - operators, comparisons, assignment, indexing and record fields of the code generator.
#include <cmath>

#include "script/code_generator.h"
#include "script/program.h"
#include "script/type_class.h"

namespace {

// Type-checks the operands of an operator and emits its code into the current list. Arithmetic,
// comparison, assignment and indexing first look for an operator routine on the left operand's
// type; arithmetic then folds constants before it emits anything. The bool returned tells success,
// while the value travels in FLastResult, where the expression parser picks it up. Comparisons and
// a Boolean `not` leave a label there instead of a value. Indexing and field access leave a
// temporary that holds an address.
TDSConstant* OprConstant(TDSBaseObject* A) { return DSIsConstant(A) ? static_cast<TDSConstant*>(A) : nullptr; }
TDSTypeBase* OprType(TDSBaseObject* A) { return const_cast<TDSTypeBase*>(DSTypeOf(A)); }
Integer OprSize(TDSBaseObject* A) { TDSTypeBase* T = OprType(A); return T ? T->GetSize() : 0; }
// True for a constant only; a variable that happens to hold zero at run time does not count.
bool OprIsZero(TDSBaseObject* A)
{
  TDSConstant* C = OprConstant(A);
  return C && DSIsNumeric(C) && (DSIsFloat(C) ? C->FloatValue() == 0 : C->IntValue() == 0);
}
// Keeps the low 32 bits and reads them as signed: 2147483648 becomes -2147483648 and 4294967295
// becomes -1.
Int64 OprWrap(Int64 AValue) { return Int64(Integer(uint32_t(uint64_t(AValue)))); }

} // namespace

// Only the left operand's type is searched, so in `2 + r` an operator declared by the type of r is
// not found.
TDSFunction* TDSCompiler::HasOperator(const String& ASign, const TDSBaseObject* ALeft) const
{
  const TDSTypeBase* T = DSTypeOf(ALeft);
  return (T && DSIsData(ALeft)) ? T->FindFunctionByOperator(ASign) : nullptr;
}

// Calls the operator as a method of the left operand, with the right one as its argument; a nil
// right operand passes none.
bool TDSCompiler::CallOperator(const String& ASign, TDSBaseObject* ALeft, TDSBaseObject* ARight)
{
  TDSFunction* F = HasOperator(ASign, ALeft);
  if (!F) {
    Error(dmInvalidOperator);
    return false;
  }
  if (!BeginCall(F, ALeft))
    return false;
  if (ARight && !PassArgument(ARight))
    return false;
  return EndCall();
}

namespace {
// A LongWord beside an integer constant that is not negative.
bool OprUnsignedByConstant(TDSBaseObject* AUnsigned, TDSBaseObject* AOther)
{
  const TDSConstant* C = OprConstant(AOther);
  return DSIsInteger(AUnsigned) && !DSIsSigned(AUnsigned) && OprSize(AUnsigned) == 4 && C && DSIsInteger(C) &&
         C->IntValue() >= 0;
}
}

bool TDSCompiler::Arithmetic(TArithmetic AOp, TDSBaseObject* L, TDSBaseObject* R)
{
  if (!CanEmit() || !DSIsData(L) || !DSIsData(R))
    return false;
  // Indexed by the operator, so the signs must keep the order of the first four TArithmetic
  // values.
  static const char* const Signs[] = {"+", "-", "*", "/"};
  if (AOp <= opDivide && HasOperator(Signs[AOp], L)) {
    // The operator routine works on a copy, which is also the result, so `a + b` leaves `a` as it
    // was. Assign makes the copy and thus runs the type's own `:=` if it has one.
    TDSVariable* T = DeclareLocal(String(), 0, {}, OprType(L));
    if (!T || !Assign(T, L) || !CallOperator(Signs[AOp], T, R))
      return false;
    FLastResult = T;
    return true;
  }
  const bool IntegerOp = AOp > opDivide;
  const bool OperandsFit = IntegerOp ? (DSIsInteger(L) && DSIsInteger(R)) : (DSIsNumeric(L) && DSIsNumeric(R));
  if (!OperandsFit || !OprType(L)->IsCompatible(OprType(R))) {
    Error(dmInvalidType);
    return false;
  }
  const bool AnyFloat = DSIsFloat(L) || DSIsFloat(R);
  const bool AnySigned = DSIsSigned(L) || DSIsSigned(R);
  // Sums, products and left shifts ask for a type as wide as both operands together: Byte 255 +
  // Byte 255 is 510 and needs the two bytes. Results that cannot outgrow the wider operand ask for
  // the larger size.
  const Integer SumSize = OprSize(L) + OprSize(R), MaxSize = std::max(OprSize(L), OprSize(R));
  TDSTypeBase* Result = nullptr;
  switch (AOp) {
    case opAdd:
    case opMultiply: Result = AnyFloat ? DSFloatType() : DSBaseTypeFor(SumSize, AnySigned, dtInteger); break;
    // Why: a difference of unsigned or narrow values may be negative: it is at least a 32-bit Integer.
    case opSubtract: Result = AnyFloat ? DSFloatType() : DSIntegerType(); break;
    // `/` yields a Float even for two integers.
    case opDivide: Result = DSFloatType(); break;
    case opShiftLeft: Result = DSBaseTypeFor(SumSize, AnySigned, dtInteger); break;
    case opMod:
    case opIntDiv:
      // Why: a LongWord divided by a non-negative constant divides unsigned; signed, 2^32 - 2 div 2 gave -1.
      if (OprUnsignedByConstant(L, R) || OprUnsignedByConstant(R, L)) {
        Result = DSLongWordType();
        break;
      }
      [[fallthrough]];
    default: Result = DSBaseTypeFor(MaxSize, AnySigned, dtInteger); break;
  }
  TDSConstant* CL = OprConstant(L);
  TDSConstant* CR = OprConstant(R);
  // Only a constant divisor is known to be zero while compiling.
  if ((AOp == opMod || AOp == opIntDiv) && OprIsZero(R)) {
    Error(dmZeroDivision);
    return false;
  }
  if (CL && CR) {
    if (Result->TypeKind() == dtFloat) {
      const double A = CL->FloatValue(), B = CR->FloatValue();
      double V = 0;
      switch (AOp) {
        case opAdd: V = A + B; break;
        case opSubtract: V = A - B; break;
        case opMultiply: V = A * B; break;
        default: V = A / B; break;
      }
      return ConstantValue(V, Result) != nullptr;
    }
    const Int64 A = CL->IntValue(), B = CR->IntValue();
    Int64 V = 0;
    switch (AOp) {
      case opAdd: V = A + B; break;
      case opSubtract: V = A - B; break;
      case opMultiply: V = A * B; break;
      case opMod: V = A % B; break;
      case opIntDiv: V = A / B; break;
      // The count is taken modulo 32, so `1 shl 33` folds to 2.
      case opShiftLeft: V = Int64(uint32_t(A) << (B & 31)); break;
      // Shifts in zeros even for a negative value: -1 shr 28 folds to 15.
      case opShiftRight: V = Int64(uint32_t(A) >> (B & 31)); break;
      case opBitAnd: V = A & B; break;
      case opBitOr: V = A | B; break;
      default: V = A ^ B; break;
    }
    // Folding wraps to 32 bits: 2147483647 + 1 gives -2147483648.
    return ConstantValue(OprWrap(V), Result) != nullptr;
  }
  // One constant zero can settle the result without code for the operation. `x * 0` is 0, and so
  // is `0 div x`, where no division is emitted whatever x holds at run time.
  const bool LeftZero = OprIsZero(L), RightZero = OprIsZero(R);
  auto Zero = [&]() { return ConstantValue(Result->TypeKind() == dtFloat ? TDSVariant(0.0) : TDSVariant(Int64(0)), Result) != nullptr; };
  switch (AOp) {
    case opMultiply:
    case opBitAnd:
      if (LeftZero || RightZero)
        return Zero();
      break;
    case opDivide:
    case opMod:
    case opIntDiv:
    case opShiftLeft:
    case opShiftRight:
      if (LeftZero)
        return Zero();
      break;
    case opSubtract:
      // A narrow or unsigned right value is negated by the general path below, as an Integer.
      if (LeftZero && (DSIsFloat(R) || (DSIsSigned(R) && OprSize(R) == 4)))
        return Negate(R);
      break;
    default:
      break;
  }
  // The list's operations change their target in place, so L is first copied into a temporary of
  // the result type and R is then applied to it. Both operands keep their values.
  TDSVariable* T = NewTemporary(Result);
  TDSProgram* P = EmitProgram();
  if (!T || !FCurrentList->AssignNumeric(P, T, L))
    return false;
  bool Ok = true;
  // Subtracting a constant zero needs no more than the copy.
  if (!(AOp == opSubtract && RightZero)) {
    switch (AOp) {
      case opAdd: Ok = FCurrentList->AddTo(P, T, R); break;
      case opSubtract: Ok = FCurrentList->SubtractFrom(P, T, R); break;
      case opMultiply: Ok = FCurrentList->MultiplyBy(P, T, R); break;
      case opDivide:
      // Both divisions share DivideBy and differ in the target: T is a Float for `/` and an
      // integer for `div`.
      case opIntDiv: Ok = FCurrentList->DivideBy(P, T, R); break;
      case opMod: Ok = FCurrentList->ModuloBy(P, T, R); break;
      case opShiftLeft: Ok = FCurrentList->ShiftLeftBy(P, T, R); break;
      case opShiftRight: Ok = FCurrentList->ShiftRightBy(P, T, R); break;
      case opBitAnd: Ok = FCurrentList->AndWith(P, T, R); break;
      case opBitOr: Ok = FCurrentList->OrWith(P, T, R); break;
      default: Ok = FCurrentList->XorWith(P, T, R); break;
    }
  }
  FLastResult = T;
  return Ok;
}

bool TDSCompiler::Negate(TDSBaseObject* AValue)
{
  if (!CanEmit() || !DSIsData(AValue))
    return false;
  if (!DSIsNumeric(AValue)) {
    Error(dmInvalidType);
    return false;
  }
  if (TDSConstant* C = OprConstant(AValue)) {
    if (DSIsFloat(C))
      return ConstantValue(-C->FloatValue(), OprType(C)) != nullptr;
    // The lowest Integer has no positive counterpart: negating -2147483648 wraps back to itself.
    return ConstantValue(OprWrap(-Int64(C->IntValue())), OprType(C)) != nullptr;
  }
  // Why: a narrow or unsigned value is negated as an Integer; in its own type 0 - Byte 5 gave 251.
  TDSTypeBase* Type = DSIsFloat(AValue) ? DSFloatType()
                      : (DSIsSigned(AValue) && OprSize(AValue) == 4) ? OprType(AValue) : DSIntegerType();
  TDSVariable* T = NewTemporary(Type);
  TDSConstant* Zero = ConstantValue(Int64(0), DSIntegerType());
  TDSProgram* P = EmitProgram();
  // Computes zero minus the value in the temporary, so the operand itself is not changed.
  if (!T || !Zero || !FCurrentList->AssignNumeric(P, T, Zero) || !FCurrentList->SubtractFrom(P, T, AValue))
    return false;
  FLastResult = T;
  return true;
}

bool TDSCompiler::Not(TDSBaseObject* AValue)
{
  if (!CanEmit())
    return false;
  if (DSIsLabel(AValue)) {
    TDSLabel* L = NewLabel();
    // Inverts a condition by swapping its exits: the true path jumps to the new label, and the old
    // label is placed so that the false path falls through.
    if (!Jump(L) || !PlaceLabel(static_cast<TDSLabel*>(AValue)))
      return false;
    FLastResult = L;
    return true;
  }
  if (!DSIsData(AValue))
    return false;
  TDSConstant* C = OprConstant(AValue);
  if (DSIsBoolean(AValue)) {
    if (C)
      return ConstantValue(!C->BoolValue(), DSBooleanType()) != nullptr;
    TDSLabel* L = NewLabel();
    TDSConstant* False = ConstantValue(false, DSBooleanType());
    // A true value jumps to L and a false one falls through, which makes L the false label of the
    // negated condition.
    if (!False || !JumpIfNotEqual(AValue, False, L))
      return false;
    FLastResult = L;
    return true;
  }
  if (DSIsInteger(AValue)) {
    if (C)
      return ConstantValue(Int64(~C->IntValue()), OprType(C)) != nullptr;
    TDSVariable* T = NewTemporary(OprType(AValue));
    TDSProgram* P = EmitProgram();
    // Inverts the bits of a copy, leaving the operand intact.
    if (!T || !FCurrentList->AssignNumeric(P, T, AValue) || !FCurrentList->NotInPlace(P, T))
      return false;
    FLastResult = T;
    return true;
  }
  return false;
}

// Emits a jump to ALabel that is taken when the relation holds. CompileRelation asks for the
// opposite relation, so there the label comes to mean false. ASign and ARelation must name the
// same relation, because an operator routine is found by the sign alone.
bool TDSCompiler::CompareJump(TX64Relation ARelation, const char* ASign, TDSBaseObject* L, TDSBaseObject* R,
                              TDSLabel* ALabel)
{
  if (!CanEmit() || !ALabel || !DSIsData(L) || !DSIsData(R))
    return false;
  if (!OprType(L)->IsCompatible(OprType(R))) {
    Error(dmInvalidType);
    return false;
  }
  TDSProgram* P = EmitProgram();
  if (HasOperator(ASign, L)) {
    if (!CallOperator(ASign, L, R))
      return false;
    TDSBaseObject* B = FLastResult;
    TDSConstant* False = ConstantValue(false, DSBooleanType());
    // The operator routine has already decided the relation, so the jump just tests whether its
    // Boolean answer differs from false.
    if (!DSIsBoolean(B) || !False || !FCurrentList->CompareJump(P, relNotEqual, B, ALabel, False))
      return false;
    FLastResult = ALabel;
    return true;
  }
  const bool Numeric = DSIsNumeric(L) && DSIsNumeric(R);
  // Other types, strings among them, can be compared only through an operator routine of their
  // own.
  if (!Numeric && !(DSIsBoolean(L) && DSIsBoolean(R)))
    return false;
  // A LongWord compares with a constant that is not negative as unsigned: the constant takes its type.
  // Why (also below): a plain signed compare-jump gives wrong answers above 2^31.
  auto Unsigned32 = [](TDSBaseObject* A) { return DSIsInteger(A) && !DSIsSigned(A) && OprSize(A) == 4 && DSIsVariable(A); };
  auto NonNegative = [](TDSBaseObject* A) { TDSConstant* C = OprConstant(A); return C && DSIsInteger(C) && C->IntValue() >= 0; };
  if (Unsigned32(L) && NonNegative(R))
    R = ConstantValue(Int64(OprConstant(R)->IntValue()), DSLongWordType());
  else if (Unsigned32(R) && NonNegative(L))
    L = ConstantValue(Int64(OprConstant(L)->IntValue()), DSLongWordType());
  if (!L || !R)
    return false;
  // A LongWord against a signed variable: a negative signed value decides at once, any other
  // compares unsigned at 32 bits.
  const bool LeftWide = Unsigned32(L) && DSIsSigned(R) && DSIsVariable(R) && DSIsInteger(R);
  const bool RightWide = Unsigned32(R) && DSIsSigned(L) && DSIsVariable(L) && DSIsInteger(L);
  if (LeftWide || RightWide) {
    TDSBaseObject* Signed = LeftWide ? R : L;
    TDSLabel* Negative = NewLabel();
    TDSLabel* Done = NewLabel();
    TDSConstant* Zero = ConstantValue(Int64(0), DSIntegerType());
    TDSVariable* Widened = NewTemporary(DSLongWordType());
    // Take w = 3000000000 and i = 5 in `w > i`: i is not negative, so it is copied into a LongWord
    // and compared unsigned, and the jump is taken. Compared as signed, w would read as
    // -1294967296 and lose. The operands keep their sides, so the relation needs no mirroring.
    if (!Zero || !Widened || !FCurrentList->CompareJump(P, relLess, Signed, Negative, Zero) ||
        !FCurrentList->AssignNumeric(P, Widened, Signed) ||
        !FCurrentList->CompareJump(P, ARelation, LeftWide ? L : Widened, ALabel, LeftWide ? Widened : R) ||
        !Jump(Done) || !PlaceLabel(Negative))
      return false;
    // Here the signed operand is negative, so the LongWord is the greater one.
    const bool Holds = ARelation == relNotEqual ||
                       (LeftWide ? (ARelation == relGreater || ARelation == relGreaterEqual)
                                 : (ARelation == relLess || ARelation == relLessEqual));
    // With w = 0 and i = -1, `w > i` holds and jumps, while `w < i` emits no jump and runs on to
    // Done. Not-equal holds for such a pair and equal does not.
    if ((Holds && !Jump(ALabel)) || !PlaceLabel(Done))
      return false;
    FLastResult = ALabel;
    return true;
  }
  if (!FCurrentList->CompareJump(P, ARelation, L, ALabel, R))
    return false;
  FLastResult = ALabel;
  return true;
}

// The true path stores True and jumps past the second store; the false path enters at ACondition
// and stores False. The label is placed here, so the caller must go on with the variable and not
// place the label again.
bool TDSCompiler::LabelToBoolean(TDSLabel* ACondition)
{
  if (!CanEmit() || !ACondition)
    return false;
  TDSVariable* T = NewTemporary(DSBooleanType());
  TDSLabel* L = NewLabel();
  TDSConstant* True = ConstantValue(true, DSBooleanType());
  TDSConstant* False = ConstantValue(false, DSBooleanType());
  TDSProgram* P = EmitProgram();
  if (!T || !True || !False || !FCurrentList->AssignNumeric(P, T, True) || !Jump(L) || !PlaceLabel(ACondition) ||
      !FCurrentList->AssignNumeric(P, T, False) || !PlaceLabel(L))
    return false;
  FLastResult = T;
  return true;
}

bool TDSCompiler::Assign(TDSBaseObject* ATarget, TDSBaseObject* AValue)
{
  if (!CanEmit() || !DSIsVariable(ATarget) || !DSIsData(AValue))
    return false;
  // Tested before the operator lookup, so a type's own `:=` cannot write to a read-only target
  // either.
  if (ATarget->HasFlag(dfReadOnly)) {
    Error(dmReadOnly);
    return false;
  }
  if (HasOperator(":=", ATarget)) {
    if (!CallOperator(":=", ATarget, AValue))
      return false;
    // The target is the result, not whatever the operator routine returned.
    FLastResult = ATarget;
    return true;
  }
  // A Float is refused for a target that is not one, even where the types count as compatible, so
  // no fraction is dropped silently.
  if (!OprType(ATarget)->IsCompatible(OprType(AValue)) || (DSIsFloat(AValue) && !DSIsFloat(ATarget))) {
    Error(dmInvalidType);
    return false;
  }
  if (!FCurrentList->AssignNumeric(EmitProgram(), static_cast<TDSVariable*>(ATarget), AValue))
    return false;
  FLastResult = ATarget;
  return true;
}

bool TDSCompiler::Index(TDSBaseObject* AArray, TDSBaseObject* AIndex)
{
  if (!CanEmit() || !DSIsVariable(AArray) || !DSIsData(AIndex))
    return false;
  // An operator `[]` takes precedence over built-in indexing, and its call result is the element.
  if (HasOperator("[]", AArray))
    return CallOperator("[]", AArray, AIndex);
  auto* Type = dynamic_cast<TDSTypeArray*>(OprType(AArray));
  if (!Type)
    return false;
  if (!DSIsInteger(AIndex)) {
    Error(dmIntegerExpected);
    return false;
  }
  TDSProgram* P = EmitProgram();
  auto* A = static_cast<TDSVariable*>(AArray);
  // From here to StorePointer the list carries one running address, and each step adds to it; code
  // emitted in between must not disturb it.
  if (!FCurrentList->LoadAddress(P, A))
    return false;
  // Shifts the index so that the first element lies at offset zero: with a low bound of 3, index 5
  // adds -3 and then 5, two elements from the start.
  if (Type->Low() != 0) {
    TDSConstant* Shift = ConstantValue(OprWrap(-Int64(Type->Low())), DSIntegerType());
    if (!Shift || !FCurrentList->AddIndex(P, Shift, Type->Element()))
      return false;
  }
  if (!FCurrentList->AddIndex(P, AIndex, Type->Element()))
    return false;
  // The temporary holds the element's address, not a copy, so an assignment to it reaches the
  // array.
  TDSVariable* T = NewTemporary(Type->Element(), true);
  if (!T || !FCurrentList->StorePointer(P, T))
    return false;
  FLastResult = T;
  return true;
}

bool TDSCompiler::Member(TDSBaseObject* ARecord, TDSBaseObject* AField)
{
  if (!CanEmit() || !DSIsVariable(ARecord) || !DSIsRecord(ARecord) || !DSIsData(AField))
    return false;
  // A field's offset has meaning only within its own record type, so a field of another type is
  // refused.
  if (AField->Owner() != DSTypeOf(ARecord)) {
    Error(dmInvalidRecordUsage);
    return false;
  }
  // A constant declared in the record has no place in its memory and is returned as it is.
  if (!DSIsVariable(AField)) {
    FLastResult = AField;
    return true;
  }
  TDSProgram* P = EmitProgram();
  TDSVariable* T = nullptr;
  // Works like Index: the record's address plus the field's offset goes into a temporary, so `r.x
  // := 1` writes into the record itself.
  if (!FCurrentList->LoadAddress(P, static_cast<TDSVariable*>(ARecord)) ||
      !FCurrentList->AddFieldOffset(static_cast<TDSVariable*>(AField)) ||
      !(T = NewTemporary(static_cast<TDSVariable*>(AField)->Type(), true)) || !FCurrentList->StorePointer(P, T))
    return false;
  FLastResult = T;
  return true;
}
