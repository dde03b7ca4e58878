// input_state.h - the request flags of the interaction managers: a set of 16, in which numbers above
// 15 test false and set nothing.
#pragma once

#include "rtl/types.h"

class TXInputState
{
public:
  bool Has(Integer AFlag) const { return AFlag >= 0 && AFlag <= 15 && (FBits & (1u << AFlag)) != 0; }
  void Include(Integer AFlag) { if (AFlag >= 0 && AFlag <= 15) FBits |= Word(1u << AFlag); }
  void Exclude(Integer AFlag) { if (AFlag >= 0 && AFlag <= 15) FBits &= Word(~(1u << AFlag)); }
  void Clear() { FBits = 0; }
  bool Empty() const { return FBits == 0; }

private:
  Word FBits = 0;
};
