// host_binding.h - checks that a routine declared by text fits the typed C++ host routine behind a
// trap stub, so that a declaration can never make the adapter read the guest stack wrongly.
#pragma once

#include "script/sandbox/sandbox.h"

class TDSFunction;
class TDSTypeBase;

// The stack-slot kind of a script type; hkNone for types no host routine takes (records, arrays).
Byte DSHostKindOf(const TDSTypeBase* AType);
// True when the parameters (kind and var-ness, in order) and the result match the signature.
bool DSSignatureFits(const TDSFunction* AFunction, const TDSHostSignature& ASignature);
// The signature of the host routine whose stub is at the function's address; nil when none is.
const TDSHostSignature* DSHostSignatureAt(const TDSSandbox& ASandbox, TDSGuestAddress AAddress);
