// host_binding.cpp - declarations against host routine signatures.
#include "script/host_binding.h"

#include "script/symbols.h"

// Reduces script types to stack-slot kinds by type and, for integers, by size and signedness, then
// compares a declared function with a host signature slot by slot. The signature comes from a
// linear search of the sandbox's routines by stub address.
Byte DSHostKindOf(const TDSTypeBase* AType)
{
  if (!AType)
    return hkNone;
  switch (AType->TypeKind()) {
    case dtPointer: return hkPointer;
    case dtFloat: return hkFloat;
    case dtString: return hkString;
    case dtBoolean: return hkBoolean;
    case dtInteger:
      switch (AType->GetSize()) {
        case 1: return AType->IsSignedType() ? hkChar : hkByte;
        case 2: return AType->IsSignedType() ? hkSmallInt : hkWord;
        case 4: return AType->IsSignedType() ? hkInteger : hkLongWord;
        // Integers of other sizes, such as 8 bytes, have no slot kind.
        default: return hkNone;
      }
    default: return hkNone;
  }
}

bool DSSignatureFits(const TDSFunction* AFunction, const TDSHostSignature& ASignature)
{
  if (!AFunction || AFunction->ParamCount() != int(ASignature.Params.size()))
    return false;
  for (int I = 0; I < AFunction->ParamCount(); ++I) {
    const TDSVariable* P = AFunction->Param(I);
    const TDSHostParam& H = ASignature.Params[size_t(I)];
    if (DSHostKindOf(P->Type()) != H.Kind || P->HasFlag(dfByRef) != H.ByRef)
      return false;
  }
  // A record result also maps to hkNone, so the second test keeps it from passing as a routine
  // without a result.
  return DSHostKindOf(AFunction->ResultType()) == ASignature.Result &&
         (AFunction->ResultType() == nullptr) == (ASignature.Result == hkNone);
}

const TDSHostSignature* DSHostSignatureAt(const TDSSandbox& ASandbox, TDSGuestAddress AAddress)
{
  for (int I = 0; I < ASandbox.RoutineCount(); ++I)
    if (ASandbox.RoutineAddress(I) == AAddress)
      return &ASandbox.RoutineSignature(I);
  return nullptr;
}
