// net_context.h - the one network context of the process: every socket of sockets.h waits in it,
// and NetPoll runs the handlers that are due. It never runs on a thread of its own: when an event loop
// exists, the sockets hook the context into it, which then polls it where it handles pending messages
// (and wakes every few milliseconds while sockets wait); tools and tests without a loop call NetPoll.
// Main thread.
#pragma once

#include <functional>
#include <memory>

#include "rtl/types.h"

// Runs the socket and timer handlers that are due, at most AMaxHandlers of them; never waits.
// Returns how many ran.
Integer NetPoll(Integer AMaxHandlers = 1024);
// Polls until ADone() holds or ATimeoutMs passed, sleeping a millisecond between idle polls;
// returns ADone(). For tools and tests.
bool NetPollUntil(const std::function<bool()>& ADone, Integer ATimeoutMs);
// The number of NetPoll calls so far: sockets count their per-poll budgets by it.
uint64_t NetPollCount();

// A one-shot or periodic timer whose handler runs in NetPoll. Stop (or destruction) cancels it.
class TNetTimer
{
public:
  TNetTimer();
  ~TNetTimer();
  TNetTimer(const TNetTimer&) = delete;
  TNetTimer& operator=(const TNetTimer&) = delete;

  void Start(Integer AIntervalMs, bool APeriodic, std::function<void()> AHandler);
  void Stop();
  bool Running() const;

  struct TImpl;

private:
  std::shared_ptr<TImpl> F;
};
