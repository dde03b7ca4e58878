// tool_timer.h - TXToolTimer, the periodic timer of a tool window (a refresh every N ms). In a
// person's session a QTimer fires it; in a window tool run and in tests the timers are manual:
// AdvanceToolTimers hands them time, and each fires as often as its interval fell due, so nothing
// waits on the clock and a run always does the same. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "rtl/types.h"

class QTimer;

class TXToolTimer
{
public:
  // Starts enabled.
  TXToolTimer(Integer AIntervalMs, std::function<void()> AOnTimer);
  ~TXToolTimer();
  TXToolTimer(const TXToolTimer&) = delete;
  TXToolTimer& operator=(const TXToolTimer&) = delete;

  Integer Interval() const { return FInterval; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  // Runs the handler (guarded) as the timer would.
  void Fire();

private:
  friend void AdvanceToolTimers(Double ASeconds);
  friend void SetToolTimersManual(bool AManual);
  void Sync();

  Integer FInterval;
  bool FEnabled = true;
  Double FElapsed = 0;                         // manual time since the last firing, in ms
  std::function<void()> FOnTimer;
  std::unique_ptr<QTimer> FTimer;
};

// Manual timers stop their QTimers and fire only from AdvanceToolTimers.
void SetToolTimersManual(bool AManual);
bool ToolTimersManual();
// Hands every enabled timer ASeconds; each fires once per interval that fell due (at most 10000
// times in one call).
void AdvanceToolTimers(Double ASeconds);
