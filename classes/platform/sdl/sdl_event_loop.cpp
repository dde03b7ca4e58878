// sdl_event_loop.cpp - SDL2 back end of the event loop.
#include "platform/sdl/sdl_event_loop.h"

#include <SDL2/SDL.h>

namespace {

// The window an event belongs to, 0 for none.
Cardinal SDLEventWindowID(const SDL_Event& AEvent)
{
  switch (AEvent.type) {
  case SDL_WINDOWEVENT:
    return AEvent.window.windowID;
  case SDL_KEYDOWN:
  case SDL_KEYUP:
    return AEvent.key.windowID;
  case SDL_TEXTEDITING:
    return AEvent.edit.windowID;
  case SDL_TEXTINPUT:
    return AEvent.text.windowID;
  case SDL_MOUSEMOTION:
    return AEvent.motion.windowID;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP:
    return AEvent.button.windowID;
  case SDL_MOUSEWHEEL:
    return AEvent.wheel.windowID;
  case SDL_DROPFILE:
  case SDL_DROPTEXT:
  case SDL_DROPBEGIN:
  case SDL_DROPCOMPLETE:
    return AEvent.drop.windowID;
  default:
    // Registered user events name their window too. Other types, such as SDL_QUIT, give 0 and go
    // straight to OnEvent.
    return AEvent.type >= SDL_USEREVENT ? AEvent.user.windowID : 0;
  }
}

}  // namespace

TSDLEventLoop::TSDLEventLoop()
{
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
    throw EEventLoop(String("Unable to start SDL events: ") + SDL_GetError());
  FWakeEvent = SDL_RegisterEvents(1);
  // SDL_RegisterEvents gives this value when its user event numbers are used up. The destructor
  // does not run after a throw here, so the subsystem is released first.
  if (FWakeEvent == Cardinal(-1)) {
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    throw EEventLoop("Unable to register an SDL event for the event loop");
  }
  AttachWakeHook();
}

TSDLEventLoop::~TSDLEventLoop()
{
  DetachWakeHook();
  // Drops a wake event still queued, since its type means nothing once this loop is gone.
  SDL_FlushEvent(FWakeEvent);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void TSDLEventLoop::SetWindowHandler(Cardinal AWindowID, TSDLEventHandler AHandler)
{
  if (AHandler)
    FWindowHandlers[AWindowID] = std::make_shared<TSDLEventHandler>(std::move(AHandler));
  else
    FWindowHandlers.erase(AWindowID);
}

void TSDLEventLoop::SetWindowHandler(void* AWindow, TSDLEventHandler AHandler)
{
  SetWindowHandler(Cardinal(SDL_GetWindowID(static_cast<SDL_Window*>(AWindow))), std::move(AHandler));
}

void TSDLEventLoop::Dispatch(const SDL_Event& AEvent)
{
  if (const Cardinal Window = SDLEventWindowID(AEvent)) {
    auto It = FWindowHandlers.find(Window);
    if (It != FWindowHandlers.end()) {
      // Why a copy: the handler may remove itself.
      const std::shared_ptr<TSDLEventHandler> Handler = It->second;
      (*Handler)(AEvent);
      return;
    }
  }
  if (OnEvent)
    OnEvent(AEvent);
  else if (AEvent.type == SDL_QUIT)
    Quit();
}

bool TSDLEventLoop::DispatchNativeEvents()
{
  SDL_PumpEvents();
  bool Any = false;
  SDL_Event Event;
  // Why SDL_PeepEvents: unlike SDL_PollEvent it does not pump again, so events that keep arriving
  // wait for the next turn.
  while (SDL_PeepEvents(&Event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (Event.type == FWakeEvent) {
      // Cleared as the wake event leaves the queue, so that the next WakeUp pushes a new one. A
      // wake event does not count as work in the result.
      FWakePending = false;
      continue;
    }
    Any = true;
    try {
      Dispatch(Event);
    } catch (...) {
      // A failing handler costs only its own event; the loop goes on with the next one.
      HandleException(this, std::current_exception());
    }
  }
  return Any;
}

void TSDLEventLoop::WaitForEvents(Integer ATimeoutMs)
{
  // With a null pointer SDL leaves the event in the queue, where DispatchNativeEvents finds it.
  if (ATimeoutMs < 0)
    SDL_WaitEvent(nullptr);
  else
    SDL_WaitEventTimeout(nullptr, ATimeoutMs);
}

void TSDLEventLoop::WakeUp()
{
  // One wake event in the queue is enough.
  if (FWakePending.exchange(true))
    return;
  SDL_Event Event{};
  Event.type = FWakeEvent;
  // 0 means an event filter dropped the event, a negative value an error. Clearing the flag lets a
  // later WakeUp try again.
  if (SDL_PushEvent(&Event) <= 0)
    FWakePending = false;
}
