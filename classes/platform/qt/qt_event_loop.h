// qt_event_loop.h - the event loop over Qt: Qt delivers widget and window events itself; posted
// messages, timers, handed-over work and the hooks run from Qt's own loop (a posted event, a precise
// single-shot timer re-armed for the next timer due, 0 ms for one due now), and the idle event runs
// (as a low-priority posted event) after Qt handled whatever happened. It works the same whether Run or
// QApplication::exec drives. Qt does not say whether it handled events, so ProcessMessages counts only
// this loop's own work.
// Main thread only, except what event_loop.h lets any thread call.
#pragma once

#include <memory>

#include "platform/event_loop.h"

class TQtEventLoopPrivate;

class TQtEventLoop : public TEventLoop
{
public:
  // Needs the application object (QCoreApplication or a descendant); raises EEventLoop without one.
  TQtEventLoop();
  ~TQtEventLoop() override;

  // One pass of Qt's loop, waiting for an event when none is pending.
  void HandleMessage() override;
  // Qt's loop until Quit.
  void Run() override;

protected:
  // Qt's pending events: widget input and paints, and with them this loop's own work.
  bool DispatchNativeEvents() override;
  void WaitForEvents(Integer ATimeoutMs) override;
  void WakeUp() override;
  void TimersChanged() override;
  void QuitRequested() override;

private:
  friend class TQtEventLoopPrivate;
  std::unique_ptr<TQtEventLoopPrivate> FPrivate;
};
