// sdl_event_loop.h - the event loop over SDL2: window and input events reach the handler registered
// for their window when pending messages are processed; an idle loop sleeps in SDL_WaitEventTimeout.
// Main thread only (SDL delivers events to the thread that started its video), except what
// event_loop.h lets any thread call.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/event_loop.h"

union SDL_Event;

// Receives the SDL events of one window: window events (shown, exposed, resized, focus, close),
// keys, text input, mouse motion, buttons and wheel, and drops.
using TSDLEventHandler = std::function<void(const SDL_Event& AEvent)>;

class TSDLEventLoop : public TEventLoop
{
public:
  // Starts SDL's event subsystem; raises EEventLoop when SDL cannot.
  TSDLEventLoop();
  ~TSDLEventLoop() override;

  // AWindowID: SDL_GetWindowID of the window. Replaces the window's handler; an empty handler removes it.
  // A handler may change the handlers (its own too) while it runs.
  void SetWindowHandler(Cardinal AWindowID, TSDLEventHandler AHandler);
  // The same for a window given by its SDL_Window (TGLWindow::Handle()).
  void SetWindowHandler(void* AWindow, TSDLEventHandler AHandler);
  void RemoveWindowHandler(Cardinal AWindowID) { SetWindowHandler(AWindowID, TSDLEventHandler()); }

  // Events of no window with a handler (quit, devices, events of windows without one). When it is not
  // set, SDL_QUIT (the last window closed, or an interrupt) quits the loop.
  TSDLEventHandler OnEvent;

protected:
  bool DispatchNativeEvents() override;
  void WaitForEvents(Integer ATimeoutMs) override;
  void WakeUp() override;

private:
  void Dispatch(const SDL_Event& AEvent);

  Cardinal FWakeEvent = 0;                      // the SDL user event type that only wakes the loop
  std::atomic<bool> FWakePending{false};
  std::map<Cardinal, std::shared_ptr<TSDLEventHandler>> FWindowHandlers;
};
