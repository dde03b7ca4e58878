// date_time_manager.h - the game calendar's clock, as far as interval-driven code needs it: how fast
// game time runs against normal speed. Main thread only.
#pragma once

#include "rtl/types.h"

class TXDateTimeManager
{
public:
  Single SpeedFactor() const { return FSpeedFactor; }
  void SetSpeedFactor(Single AValue) { FSpeedFactor = AValue; }
  Single NormalSpeedFactor() const { return FNormalSpeedFactor; }
  // SpeedFactor / NormalSpeedFactor (1 with the reset values 200 and 200).
  Single GetCurrentIntervalFactor() const { return FSpeedFactor / FNormalSpeedFactor; }

private:
  Single FSpeedFactor = 200;
  Single FNormalSpeedFactor = 200;
};
