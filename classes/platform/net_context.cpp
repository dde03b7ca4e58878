// net_context.cpp - the network context, its polling and its timers.
#include "platform/net_context.h"

#include <chrono>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/net_asio.h"
#include "rtl/threads.h"

namespace {

// How often the event loop wakes to poll while sockets wait: it sleeps until a message or a timer.
constexpr Cardinal cNetWakeIntervalMs = 5;

struct TNetState
{
  asio::io_context Context;
  std::vector<std::function<void()>> Resume;
  uint64_t Polls = 0;
  TEventLoop* Loop = nullptr;        // the loop polling the context, not owned
  Cardinal Hook = 0;
  TMessageTarget Target = 0;
  bool Waking = false;
};

TNetState& NetState()
{
  static TNetState State;
  return State;
}

} // namespace

asio::io_context& NetContext() { return NetState().Context; }

void NetPost(std::function<void()> AWork)
{
  asio::post(NetContext(), std::move(AWork));
}

void NetResumeNextPoll(std::function<void()> AWork)
{
  NetState().Resume.push_back(std::move(AWork));
}

bool NetIsMainThread() { return IsMainThread(); }

void NetEnsurePolled()
{
  TNetState& State = NetState();
  TEventLoop* Loop = TEventLoop::Main();
  if (!Loop || !IsMainThread())
    return;
  if (State.Loop != Loop || !Loop->TargetExists(State.Target)) {
    // A new loop (or the first one): hook into it. An old loop's ids died with it; target numbers are
    // never reused, so a new loop at an old one's address is told apart by the target.
    State.Loop = Loop;
    State.Waking = false;
    State.Target = Loop->AllocateTarget([](TMessage&) {});
    State.Hook = Loop->AddPollingHook([] {
      TNetState& Current = NetState();
      const bool Worked = NetPoll() > 0;
      // Nothing left to wait for: the loop may sleep until the next socket opens.
      if (Current.Context.stopped() && Current.Resume.empty() && Current.Waking && Current.Loop == TEventLoop::Main()) {
        Current.Loop->KillTimer(Current.Target, 1);
        Current.Waking = false;
      }
      return Worked;
    });
  }
  if (!State.Waking) {
    State.Waking = true;
    Loop->SetTimer(State.Target, 1, cNetWakeIntervalMs, true);
  }
}

uint64_t NetPollCount() { return NetState().Polls; }

Integer NetPoll(Integer AMaxHandlers)
{
  TNetState& State = NetState();
  ++State.Polls;
  std::vector<std::function<void()>> Resume;
  Resume.swap(State.Resume);
  for (std::function<void()>& Work : Resume)
    Work();
  Integer Count = 0;
  State.Context.restart();
  // poll_one, not poll: a socket that stays ready could keep poll running for ever.
  while (Count < AMaxHandlers && State.Context.poll_one() > 0)
    ++Count;
  return Count;
}

bool NetPollUntil(const std::function<bool()>& ADone, Integer ATimeoutMs)
{
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (!ADone()) {
    if (std::chrono::steady_clock::now() >= End)
      return false;
    if (NetPoll() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// --- timers -----------------------------------------------------------------------------------

struct TNetTimer::TImpl : std::enable_shared_from_this<TNetTimer::TImpl>
{
  asio::steady_timer Timer{NetContext()};
  std::function<void()> Handler;
  Integer Interval = 0;
  bool Periodic = false;
  bool Running = false;
  uint64_t Generation = 0;

  void Arm()
  {
    Timer.expires_after(std::chrono::milliseconds(Interval));
    std::weak_ptr<TImpl> Self = shared_from_this();
    const uint64_t Armed = Generation;
    Timer.async_wait([Self, Armed](const asio::error_code& AError) {
      std::shared_ptr<TImpl> Impl = Self.lock();
      if (AError || !Impl || !Impl->Running || Impl->Generation != Armed)
        return;
      if (Impl->Periodic)
        Impl->Arm();
      else
        Impl->Running = false;
      std::function<void()> Handler = Impl->Handler;
      Handler();
    });
  }
};

TNetTimer::TNetTimer() : F(std::make_shared<TImpl>()) {}

TNetTimer::~TNetTimer() { Stop(); }

void TNetTimer::Start(Integer AIntervalMs, bool APeriodic, std::function<void()> AHandler)
{
  NetEnsurePolled();
  Stop();
  F->Handler = std::move(AHandler);
  F->Interval = std::max(0, AIntervalMs);
  F->Periodic = APeriodic;
  F->Running = true;
  F->Arm();
}

void TNetTimer::Stop()
{
  F->Running = false;
  ++F->Generation;
  F->Timer.cancel();
}

bool TNetTimer::Running() const { return F->Running; }
