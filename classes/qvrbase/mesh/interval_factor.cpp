// interval_factor.cpp - the game clock's interval factor as actors read it.
#include "qvrbase/mesh/interval_factor.h"

namespace {

TXIntervalFactorProvider& IntervalFactorProvider()
{
  static TXIntervalFactorProvider Provider;
  return Provider;
}

}  // namespace

void SetGameIntervalFactorProvider(TXIntervalFactorProvider AProvider) { IntervalFactorProvider() = std::move(AProvider); }

Single GameIntervalFactor()
{
  const TXIntervalFactorProvider& Provider = IntervalFactorProvider();
  return Provider ? Provider() : 1.0f;
}
