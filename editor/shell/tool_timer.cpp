/*
 * Runs periodic handlers either from a QTimer or from time handed in by the caller. Each timer
 * enters itself in one shared list for its lifetime; switching modes walks that list to start or
 * stop the QTimers, and advancing walks it to fire what is due.
 */
#include "editor/shell/tool_timer.h"

#include <QTimer>

#include <algorithm>
#include <vector>

#include "forms/form.h"

namespace {

bool ToolTimersAreManual = false;

std::vector<TXToolTimer*>& ToolTimerList()
{
  static std::vector<TXToolTimer*> Timers;
  return Timers;
}

}  // namespace

TXToolTimer::TXToolTimer(Integer AIntervalMs, std::function<void()> AOnTimer)
    : FInterval(std::max<Integer>(AIntervalMs, 1)), FOnTimer(std::move(AOnTimer)), FTimer(std::make_unique<QTimer>())
{
  FTimer->setInterval(FInterval);
  QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Fire(); });
  ToolTimerList().push_back(this);
  Sync();
}

TXToolTimer::~TXToolTimer()
{
  std::vector<TXToolTimer*>& Timers = ToolTimerList();
  Timers.erase(std::remove(Timers.begin(), Timers.end(), this), Timers.end());
}

void TXToolTimer::SetEnabled(bool AValue)
{
  FEnabled = AValue;
  // Setting the state, even to the same value, starts a new interval.
  FElapsed = 0;
  Sync();
}

void TXToolTimer::Sync()
{
  if (FEnabled && !ToolTimersAreManual)
    FTimer->start();
  else
    FTimer->stop();
}

void TXToolTimer::Fire()
{
  if (FOnTimer)
    GuardedCall(FOnTimer);
}

void SetToolTimersManual(bool AManual)
{
  ToolTimersAreManual = AManual;
  for (TXToolTimer* Timer : ToolTimerList())
    Timer->Sync();
}

bool ToolTimersManual()
{
  return ToolTimersAreManual;
}

void AdvanceToolTimers(Double ASeconds)
{
  // A copy: a handler may make or free timers.
  const std::vector<TXToolTimer*> Timers = ToolTimerList();
  for (TXToolTimer* Timer : Timers) {
    const std::vector<TXToolTimer*>& Live = ToolTimerList();
    if (std::find(Live.begin(), Live.end(), Timer) == Live.end() || !Timer->FEnabled)
      continue;
    Timer->FElapsed += ASeconds * 1000;
    // With a 100 ms interval, 0.25 s fires twice and leaves 50 ms for the next call. The interval
    // is taken off before Fire, so a handler that calls SetEnabled resets FElapsed to 0 and ends
    // the loop.
    for (Integer Fired = 0; Timer->FElapsed >= Timer->FInterval && Fired < 10000; ++Fired) {
      Timer->FElapsed -= Timer->FInterval;
      Timer->Fire();
      // The handler may have freed its own timer, so this is checked before the loop condition
      // reads it again.
      if (std::find(Live.begin(), Live.end(), Timer) == Live.end())
        break;
    }
  }
}
