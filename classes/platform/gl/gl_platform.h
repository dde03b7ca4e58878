// gl_platform.h - real OpenGL contexts: headless EGL contexts (pbuffer or surfaceless), SDL2 windows,
// and the surfaces a window context is made for (an SDL2 window, or a toolkit's GL widget).
// A context is used on one thread at a time; the context current on a thread is kept per thread.
// Every headless context shares its GL objects with every other headless context, every window
// context with every other window context, and every hosted (toolkit-made) context with every other
// hosted one: EGL, SDL and the toolkit fix sharing when a context is made, so each kind keeps one
// share group and the engine's sharing lists decide which objects it hands on.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "rtl/exceptions.h"

// Raised when the platform cannot make a context, a surface or a window.
class EGLPlatformError : public Exception { public: using Exception::Exception; };

// Hosted: a context a toolkit made for its own GL widget (the Qt view of the editor).
enum class TGLContextKind { Headless, Window, Hosted };

// The requested frame buffer of a context. Counts are minimums, except Samples, which is exact
// (0: a context without a multisample buffer).
struct TGLPixelFormat
{
  Integer ColorBits = 32;
  Integer AlphaBits = 0;
  Integer DepthBits = 0;
  Integer StencilBits = 0;
  Integer AccumBits = 0;        // no accumulation buffers here: ignored
  Integer AuxBuffers = 0;       // no auxiliary buffers here: ignored
  Integer Samples = 0;
  bool DoubleBuffered = false;
  bool Stereo = false;          // no stereo buffers here: ignored
};

class TGLPlatformContext
{
public:
  virtual ~TGLPlatformContext();

  virtual TGLContextKind Kind() const = 0;
  // Deletes the GL context now (the destructor does it otherwise); false with GLPlatformLastError()
  // when the platform refuses. The object is of no further use either way.
  virtual bool Destroy() { return true; }
  // Makes this context current on the calling thread; false with GLPlatformLastError() on failure.
  virtual bool MakeCurrent() = 0;
  // Leaves the calling thread without a current context; false on failure.
  virtual bool ReleaseCurrent() = 0;
  virtual void SwapBuffers() = 0;
  // The frame buffer configuration: an identifier unique among the configurations of both kinds.
  virtual Integer PixelFormat() const = 0;
  virtual bool DoubleBuffered() const = 0;
  // Whether the configuration is accelerated (not a software rasteriser).
  bool Accelerated() const { return FAccelerated; }
  // The platform's extension words, named after the window-system extensions they stand for.
  virtual String ExtensionString() const = 0;
  virtual bool SetSwapInterval(Integer AInterval) = 0;
  virtual Integer SwapInterval() const = 0;
  // The entry point by name as this context's own platform resolves it; nullptr: ask EGL or SDL.
  virtual void* ProcAddress(const char* AName) const { (void)AName; return nullptr; }
  // Whether GL objects made in this context are visible in AOther.
  bool SharesWith(const TGLPlatformContext& AOther) const { return Kind() == AOther.Kind(); }
  // Size of the default frame buffer (0 for a surfaceless context).
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  // The frame buffer object that stands for the default frame buffer: 0, the window system's own,
  // except where a toolkit gives the view an object of its own to draw into.
  virtual unsigned DefaultFramebuffer() const { return 0; }
  // That of the current context (0 without one): what "no frame buffer object" binds.
  static unsigned CurrentDefaultFramebuffer();

  // The context current on the calling thread through this layer, or nullptr.
  static TGLPlatformContext* Current();

protected:
  static void SetCurrent(TGLPlatformContext* AContext);
  bool FAccelerated = false;
  Integer FWidth = 0;
  Integer FHeight = 0;
};

// A headless context with a pbuffer of AWidth x AHeight, or without any default frame buffer when
// AWidth or AHeight is 0 (it renders into frame buffer objects only). Compatibility profile.
// Throws EGLPlatformError when EGL has no display, no matching configuration or no context.
std::unique_ptr<TGLPlatformContext> CreateHeadlessGLContext(const TGLPixelFormat& AFormat,
                                                            Integer AWidth, Integer AHeight);

// What a window context is made for: a window that shows OpenGL. Watchers registered with
// WatchDestroy run (newest first) before the surface goes, so that what renders into it goes first.
// Why here: each surface keeps its own watchers, which stands in for the Windows message hook.
class TGLSurface
{
public:
  virtual ~TGLSurface();
  // A context that renders into this surface, made with AFormat or the nearest the surface offers.
  // Throws EGLPlatformError when there is none (yet: see Ready).
  virtual std::unique_ptr<TGLPlatformContext> CreateContext(const TGLPixelFormat& AFormat) = 0;
  // Whether contexts can be made now; a toolkit widget may need to be shown first.
  virtual bool Ready() const { return true; }
  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;

  void WatchDestroy(const void* AKey, std::function<void()> AOnDestroy);
  void UnwatchDestroy(const void* AKey);        // every watcher of AKey

protected:
  // Runs and forgets every watcher, newest first; derived destructors call it before their window goes.
  void RunDestroyWatchers();

private:
  std::vector<std::pair<const void*, std::function<void()>>> FWatchers;
};

class TGLWindow;
// A context for a window made by TGLWindow (the window's pixel format applies). Throws EGLPlatformError.
std::unique_ptr<TGLPlatformContext> CreateWindowGLContext(TGLWindow& AWindow);

// Entry point of the GL library by name, as the current context's platform resolves it; nullptr
// when the name is unknown. Needs no current context for headless contexts.
void* GLPlatformGetProcAddress(const char* AName);
// The text and the code (EGL's or 0) of the last failure of this layer on the calling thread.
String GLPlatformLastError();
Cardinal GLPlatformLastErrorCode();

// An SDL2 window with an OpenGL surface. Initialises SDL's video subsystem on first use.
class TGLWindow : public TGLSurface
{
public:
  // AFlags: further SDL_WindowFlags (resizable, borderless, ...). Throws EGLPlatformError when SDL
  // cannot make the window.
  TGLWindow(const String& ATitle, Integer AWidth, Integer AHeight, const TGLPixelFormat& AFormat,
            bool AVisible, Cardinal AFlags = 0);
  ~TGLWindow() override;                       // runs the destroy watchers first, newest first
  TGLWindow(const TGLWindow&) = delete;
  TGLWindow& operator=(const TGLWindow&) = delete;

  // The window's own pixel format applies, whatever AFormat asks.
  std::unique_ptr<TGLPlatformContext> CreateContext(const TGLPixelFormat& AFormat) override;
  void* Handle() const { return FWindow; }    // the SDL_Window
  const TGLPixelFormat& Format() const { return FFormat; }
  // The drawable size in pixels.
  Integer Width() const override;
  Integer Height() const override;

private:
  void* FWindow = nullptr;                     // owned SDL_Window
  TGLPixelFormat FFormat;
};
