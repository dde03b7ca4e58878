/*
 * Runs TSDLEventLoop on SDL's real event queue and checks where events go, what ends Run and what
 * wakes a waiting loop. An event goes to the handler registered for its window, otherwise to
 * OnEvent. Timers, posted messages and calls synchronized from a worker arrive through the same
 * loop, which has to sleep between them instead of polling. The fixture starts SDL video and a
 * hidden window for each test and ends both afterwards.
 */
#include "platform/sdl/sdl_event_loop.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <ctime>
#include <thread>

#include "platform/clock.h"
#include "rtl/threads.h"

namespace {

// SDL video with one hidden window, for the length of a test.
class TSDLWindowFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Window = SDL_CreateWindow("loop test", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(Window, nullptr) << SDL_GetError();
  }
  void TearDown() override
  {
    // Also reached when SetUp failed, in which case there may be no window. It goes before the
    // video subsystem that it belongs to.
    if (Window)
      SDL_DestroyWindow(Window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Queues a key press in AWindow as the window system would.
  static void PushKey(Cardinal AWindowID, SDL_Keycode AKey)
  {
    SDL_Event Event{};
    Event.type = SDL_KEYDOWN;
    Event.key.windowID = AWindowID;
    Event.key.keysym.sym = AKey;
    // SDL copies the event into its queue, so a local one will do. The result 1 means queued; 0
    // would mean that an event filter dropped it.
    ASSERT_EQ(SDL_PushEvent(&Event), 1) << SDL_GetError();
  }

  SDL_Window* Window = nullptr;
};

// Processor time used by all threads of the process together, in seconds. It stands still while
// they sleep, which is what sets it apart from wall time.
double ProcessSeconds()
{
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

}  // namespace

TEST_F(TSDLWindowFixture, WindowEventsReachTheHandlerOfTheirWindowWhenMessagesAreProcessed)
{
  TSDLEventLoop Loop;
  const Cardinal ID = SDL_GetWindowID(Window);
  std::vector<SDL_Keycode> Keys;
  std::vector<Uint32> Others;
  Loop.SetWindowHandler(static_cast<void*>(Window), [&](const SDL_Event& E) {
    EXPECT_EQ(E.key.windowID, ID);
    Keys.push_back(E.key.keysym.sym);
    if (E.key.keysym.sym == SDLK_b)
      Loop.RemoveWindowHandler(ID);   // a handler may remove itself
  });
  Loop.OnEvent = [&](const SDL_Event& E) {
    // Other events without a handler, such as those of the window itself, may come here too and
    // are left out of the count.
    if (E.type == SDL_KEYDOWN)
      Others.push_back(E.key.windowID);
  };
  PushKey(ID, SDLK_a);
  PushKey(ID + 100, SDLK_x);   // a window without a handler
  PushKey(ID, SDLK_b);
  PushKey(ID, SDLK_c);          // after the handler went
  EXPECT_TRUE(Loop.ProcessMessages());
  // Key a goes to the handler, x to OnEvent for want of one. Key b is still recorded by the
  // handler that removes itself, so c falls through to OnEvent with the window's own ID.
  EXPECT_EQ(Keys, (std::vector<SDL_Keycode>{SDLK_a, SDLK_b}));
  EXPECT_EQ(Others, (std::vector<Uint32>{ID + 100, ID}));
}

TEST_F(TSDLWindowFixture, QuitEventEndsRunUnlessTheProgramHandlesIt)
{
  TSDLEventLoop Loop;
  SDL_Event Quit{};
  Quit.type = SDL_QUIT;
  // Queued before Run starts, so Run has to find it and return by itself.
  SDL_PushEvent(&Quit);
  Loop.Run();
  EXPECT_TRUE(Loop.Terminated());
}

TEST_F(TSDLWindowFixture, PostedMessagesTimersAndHandedOverWorkWakeASleepingLoop)
{
  TSDLEventLoop Loop;
  std::vector<Cardinal> Seen;
  const TMessageTarget Target = Loop.AllocateTarget([&](TMessage& M) {
    Seen.push_back(M.Msg);
    if (M.Msg == WM_TIMER)
      Loop.PostMessage(M.Target, WM_USER);
  });
  Loop.SetTimer(Target, 1, 5, false);
  std::atomic<int> Synchronized{-1};
  std::thread Worker([&] {
    // The lambda runs on the loop's thread, like the message handler. Seen is therefore touched by
    // one thread and needs no lock.
    Synchronized = TThread::Synchronize(nullptr, [&] { Seen.push_back(WM_NULL); });
    Loop.PostMessage(Target, WM_USER + 1);
  });
  const Int64 Until = GetTickCount64() + 10000;
  while (Seen.size() < 4 && GetTickCount64() < Until)
    Loop.HandleMessage();
  // Joining before the loop has served the synchronized call would block both threads for good.
  Worker.join();
  ASSERT_EQ(Seen.size(), 4u);
  EXPECT_EQ(Synchronized, 1);
  // How the timer's pair and the worker's pair interleave is left open. What is checked is one of
  // each, and the order inside each pair.
  EXPECT_EQ(std::count(Seen.begin(), Seen.end(), WM_TIMER), 1);
  EXPECT_EQ(std::count(Seen.begin(), Seen.end(), WM_NULL), 1);
  // The timer's message comes after the timer, the worker's after its synchronized call.
  EXPECT_LT(std::find(Seen.begin(), Seen.end(), WM_TIMER), std::find(Seen.begin(), Seen.end(), WM_USER));
  EXPECT_LT(std::find(Seen.begin(), Seen.end(), WM_NULL), std::find(Seen.begin(), Seen.end(), WM_USER + 1));
}

TEST_F(TSDLWindowFixture, AnIdleLoopWithAWindowDoesNotSpinACore)
{
  TSDLEventLoop Loop;
  SDL_ShowWindow(Window);
  Loop.ProcessMessages();   // the window's first events
  int Idles = 0;
  // Leaves its argument as the loop passed it, so whether to sleep after an idle call is the
  // loop's own choice.
  Loop.OnIdle = [&](bool&) { ++Idles; };
  const TMessageTarget Target = Loop.AllocateTarget([&](TMessage&) { Loop.Quit(); });
  Loop.SetTimer(Target, 1, 500, false);
  const double Cpu = ProcessSeconds();
  const Int64 Start = GetTickCount64();
  Loop.Run();
  const double Wall = double(GetTickCount64() - Start) / 1000.0;
  const double Used = ProcessSeconds() - Cpu;
  // The timer is set to 500 ms, and 0.45 leaves room for coarse clocks. For a wall time of 0.5 s
  // the limit below is 0.125 s of processor time.
  EXPECT_GE(Wall, 0.45);
  // A spinning loop uses about as much processor time as wall time; a sleeping one a small share.
  EXPECT_LT(Used, Wall * 0.25) << "processor " << Used << " s in " << Wall << " s";
  EXPECT_LT(Idles, 100);
}
