// interval_factor.h - how fast game actors advance: the game clock's interval factor, read by the
// actors the game clock steps. 1.0 until the game clock sets its provider. Main thread.
#pragma once

#include <functional>

#include "rtl/types.h"

using TXIntervalFactorProvider = std::function<Single()>;

// Empty: the factor is 1.0 again.
void SetGameIntervalFactorProvider(TXIntervalFactorProvider AProvider);
Single GameIntervalFactor();
