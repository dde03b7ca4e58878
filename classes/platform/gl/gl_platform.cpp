/*
 * Creates OpenGL contexts by two routes: headless ones through EGL, drawing into a pbuffer or no
 * surface, and window ones through SDL. Creation picks a format, shares with an earlier context of
 * the same kind where one is usable, makes the new context current just long enough to read its
 * renderer name, then puts the thread's previous context back. Which context is current is kept in
 * a thread-local pointer beside what EGL and SDL remember, so switches have to go through
 * MakeCurrent and ReleaseCurrent to keep them in step. Refused creations throw EGLPlatformError,
 * while failed switches return false and leave a text for the thread. A window runs its destroy
 * watchers before its SDL window goes, which lets its contexts release themselves in time.
 */
#include "platform/gl/gl_platform.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Thread-local because a GL context is current per thread. Not owned: a context that is destroyed
// while current on the calling thread clears it first.
thread_local TGLPlatformContext* PlatformCurrent = nullptr;
// Success does not clear the text or the code, so they mean something only right after a call that
// reported failure.
thread_local String PlatformLastError;
thread_local Cardinal PlatformLastErrorCode = 0;

constexpr unsigned GLRendererEnum = 0x1F01;
using TGetStringFn = const unsigned char* (*)(unsigned);

// Text and code are replaced together, so a failure without a number (SDL gives only text) does
// not keep the code of an earlier one.
void SetPlatformError(const String& AText, Cardinal ACode = 0)
{
  PlatformLastError = AText;
  PlatformLastErrorCode = ACode;
}

// eglGetError also resets the error, so this must run directly after the failed call and only
// once; ACode hands out the same value because a second read would give success. With 0x3003 the
// result ends in " (EGL error 0x3003)".
String EGLErrorText(const String& AWhat, Cardinal* ACode = nullptr)
{
  const Cardinal Error = static_cast<Cardinal>(eglGetError());
  if (ACode)
    *ACode = Error;
  char Code[32];
  snprintf(Code, sizeof Code, "0x%04X", Error);
  return AWhat + " (EGL error " + Code + ")";
}

// Matches whole names in a space-separated list, since one extension name can begin another:
// "EGL_KHR_create_context" is found in "EGL_KHR_create_context_no_error", but the next character
// is "_", so it does not count. A null list, as eglQueryString returns on failure, holds nothing.
// AWord must not be empty, because the search advances by its length.
bool HasWord(const char* AList, const char* AWord)
{
  if (!AList)
    return false;
  const size_t Len = strlen(AWord);
  for (const char* P = AList; (P = strstr(P, AWord)) != nullptr; P += Len) {
    const bool Starts = P == AList || P[-1] == ' ';
    const bool Ends = P[Len] == 0 || P[Len] == ' ';
    if (Starts && Ends)
      return true;
  }
  return false;
}

// A null name counts as software, so a context that cannot be asked is reported as not
// accelerated. The names are searched inside the string, with regard to case, because drivers add
// versions and other details around them.
bool IsSoftwareRenderer(const char* ARenderer)
{
  if (!ARenderer)
    return true;
  for (const char* Name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR"})
    if (strstr(ARenderer, Name))
      return true;
  return false;
}

// SDL remembers its current context and skips making it current again; a headless context made
// current behind its back must clear that memory first.
void ForgetSDLCurrent()
{
  // Without this, going from a window context to a headless one and back would leave the headless
  // one current: SDL would still remember the window context and skip the switch.
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentContext())
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
}

// One EGL display for every headless context, and one context that is never made current but
// keeps the share group of all headless contexts alive.
struct THeadlessDisplay
{
  // Stays EGL_NO_DISPLAY when no display could be initialized; Error then holds the reason for
  // each later creation.
  EGLDisplay Display = EGL_NO_DISPLAY;
  // Made by the first CreateHeadlessGLContext under its own lock, not during display set-up,
  // because it may need a configuration.
  EGLContext ShareRoot = EGL_NO_CONTEXT;
  bool CreateContextExt = false;
  // Needed for a context without a pbuffer, which is made current with no surface at all.
  bool Surfaceless = false;
  // Lets ShareRoot be created without tying it to one configuration.
  bool NoConfig = false;
  String Error;
};

// Sets up the display once for the process, whichever thread comes first. It tries the surfaceless
// platform, then the device platform, then the default display, and a candidate counts only when
// eglInitialize accepts it. A failure is kept as well: call_once does not run again after the
// early return, so later callers get the same Error.
THeadlessDisplay& HeadlessDisplay()
{
  static THeadlessDisplay Result;
  static std::once_flag Once;
  std::call_once(Once, [] {
    // Client extensions are asked with EGL_NO_DISPLAY because they decide which kind of display
    // can be requested before one exists.
    const char* Client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto GetPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay D = EGL_NO_DISPLAY;
    if (GetPlatformDisplay && HasWord(Client, "EGL_MESA_platform_surfaceless")) {
      D = GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (D != EGL_NO_DISPLAY && !eglInitialize(D, nullptr, nullptr))
        D = EGL_NO_DISPLAY;
    }
    // Looks at no more than eight devices and stops at the first whose display initializes; one
    // that fails is put back to EGL_NO_DISPLAY so that the loop goes on.
    if (D == EGL_NO_DISPLAY && GetPlatformDisplay && HasWord(Client, "EGL_EXT_platform_device")) {
      auto QueryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
      EGLDeviceEXT Devices[8];
      EGLint Count = 0;
      if (QueryDevices && QueryDevices(8, Devices, &Count))
        for (EGLint I = 0; I < Count && D == EGL_NO_DISPLAY; ++I) {
          D = GetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, Devices[I], nullptr);
          if (D != EGL_NO_DISPLAY && !eglInitialize(D, nullptr, nullptr))
            D = EGL_NO_DISPLAY;
        }
    }
    if (D == EGL_NO_DISPLAY) {
      D = eglGetDisplay(EGL_DEFAULT_DISPLAY);
      if (D != EGL_NO_DISPLAY && !eglInitialize(D, nullptr, nullptr))
        D = EGL_NO_DISPLAY;
    }
    if (D == EGL_NO_DISPLAY) {
      // The text is built here because the EGL error belongs to this thread and would be out of
      // reach for a later caller on another one.
      Result.Error = EGLErrorText("No EGL display for headless OpenGL");
      return;
    }
    // Display extensions can be read only from an initialized display, so this follows the search.
    const char* Ext = eglQueryString(D, EGL_EXTENSIONS);
    Result.Display = D;
    Result.CreateContextExt = HasWord(Ext, "EGL_KHR_create_context");
    Result.Surfaceless = HasWord(Ext, "EGL_KHR_surfaceless_context");
    Result.NoConfig = HasWord(Ext, "EGL_KHR_no_config_context") || HasWord(Ext, "EGL_MESA_configless_context");
  });
  return Result;
}

// Asks for a compatibility profile when the display can express it, else takes what the driver
// gives by default. Returns EGL_NO_CONTEXT when both are refused, with the EGL error still unread
// for the caller's message.
EGLContext CreateCompatibilityContext(THeadlessDisplay& ADisplay, EGLConfig AConfig, EGLContext AShare)
{
  // The bound API is per-thread state and starts as OpenGL ES, so it is set before each creation;
  // otherwise a new thread would get an ES context.
  eglBindAPI(EGL_OPENGL_API);
  if (ADisplay.CreateContextExt) {
    const EGLint Attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                              EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT_KHR, EGL_NONE};
    EGLContext C = eglCreateContext(ADisplay.Display, AConfig, AShare, Attribs);
    if (C != EGL_NO_CONTEXT)
      return C;
  }
  return eglCreateContext(ADisplay.Display, AConfig, AShare, nullptr);
}

// Bits per channel and samples per pixel. ChooseHeadlessConfig lowers these values step by step
// when nothing matches.
struct TConfigRequest
{
  EGLint Red, Green, Blue, Alpha, Depth, Stencil, Samples;
};

// The EGL form of the WGL pixel-format attributes. Why RGBA only, without float colour or
// palettes: EGL offers no colour-index formats, and no caller asks for float colour buffers.
TConfigRequest ConfigRequestOf(const TGLPixelFormat& AFormat)
{
  TConfigRequest R{};
  // A depth of 24 or 32 asks for 8/8/8, and 16 or less for 5/6/5.
  const bool Deep = AFormat.ColorBits > 16;
  R.Red = Deep ? 8 : 5;
  R.Green = Deep ? 8 : 6;
  R.Blue = Deep ? 8 : 5;
  // Negative sizes become 0 here and below, because eglChooseConfig reads -1 as EGL_DONT_CARE.
  R.Alpha = AFormat.AlphaBits > 0 ? AFormat.AlphaBits : 0;
  R.Depth = std::max(0, AFormat.DepthBits);
  R.Stencil = std::max(0, AFormat.StencilBits);
  R.Samples = std::max(0, AFormat.Samples);
  return R;
}

// Chooses the configuration nearest to the request: exact colour sizes and sample count first,
// in EGL's own order otherwise. EGL_NO_CONFIG_KHR when none matches.
EGLConfig ChooseHeadlessConfigOnce(EGLDisplay ADisplay, const TConfigRequest& R, bool APbuffer)
{
  // EGL takes the channel, depth and stencil sizes as minimums and sorts deeper colour first, so a
  // 5/6/5 request can list 8/8/8 ahead of it. The scoring below corrects that order. A surface
  // type of 0 sets no condition, which suits contexts without a surface.
  const EGLint Attribs[] = {
      EGL_SURFACE_TYPE, APbuffer ? EGL_PBUFFER_BIT : 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
      EGL_RED_SIZE, R.Red, EGL_GREEN_SIZE, R.Green, EGL_BLUE_SIZE, R.Blue, EGL_ALPHA_SIZE, R.Alpha,
      EGL_DEPTH_SIZE, R.Depth, EGL_STENCIL_SIZE, R.Stencil,
      EGL_SAMPLE_BUFFERS, R.Samples > 0 ? 1 : 0, EGL_SAMPLES, R.Samples, EGL_NONE};
  EGLint Count = 0;
  // The first call, without an array, only counts the matches; the second fills an array of that
  // size.
  if (!eglChooseConfig(ADisplay, Attribs, nullptr, 0, &Count) || Count <= 0)
    return EGL_NO_CONFIG_KHR;
  std::vector<EGLConfig> Configs(Count);
  eglChooseConfig(ADisplay, Attribs, Configs.data(), Count, &Count);
  EGLConfig Best = EGL_NO_CONFIG_KHR;
  // The lowest score wins. A colour mismatch (4) outweighs samples and alpha together (2 + 1). For
  // 5/6/5 without alpha or samples, an 8/8/8/8 configuration scores 4 + 1 = 5 and an exact one 0.
  // The strict comparison keeps EGL's first choice on a tie.
  int BestScore = 1 << 30;
  for (EGLint I = 0; I < Count; ++I) {
    EGLint Red = 0, Green = 0, Blue = 0, Samples = 0, Alpha = 0;
    eglGetConfigAttrib(ADisplay, Configs[I], EGL_RED_SIZE, &Red);
    eglGetConfigAttrib(ADisplay, Configs[I], EGL_GREEN_SIZE, &Green);
    eglGetConfigAttrib(ADisplay, Configs[I], EGL_BLUE_SIZE, &Blue);
    eglGetConfigAttrib(ADisplay, Configs[I], EGL_SAMPLES, &Samples);
    eglGetConfigAttrib(ADisplay, Configs[I], EGL_ALPHA_SIZE, &Alpha);
    int Score = 0;
    if (Red != R.Red || Green != R.Green || Blue != R.Blue)
      Score += 4;
    if (Samples != R.Samples)
      Score += 2;
    // Only unrequested alpha costs a point; a requested size is already a minimum in the attribute
    // list.
    if (R.Alpha == 0 && Alpha != 0)
      Score += 1;
    if (Score < BestScore) {
      BestScore = Score;
      Best = Configs[I];
    }
  }
  return Best;
}

// The fallbacks of a pixel-format choice: samples dropped, then less depth, then less colour.
// Why no acceleration step: the request never asks for acceleration, so slow configurations are
// candidates from the start; the acceleration is read afterwards.
EGLConfig ChooseHeadlessConfig(EGLDisplay ADisplay, const TGLPixelFormat& AFormat, bool APbuffer)
{
  // Each step keeps the reductions made before it. Depth 32 with 4 samples is tried as given, then
  // with 0 samples, then with depth 24, then 16, and last with 5/6/5 colour. Alpha and stencil are
  // never lowered, so a request can still end without a match.
  TConfigRequest R = ConfigRequestOf(AFormat);
  EGLConfig C = ChooseHeadlessConfigOnce(ADisplay, R, APbuffer);
  if (C == EGL_NO_CONFIG_KHR && R.Samples > 0) {
    R.Samples = 0;
    C = ChooseHeadlessConfigOnce(ADisplay, R, APbuffer);
  }
  if (C == EGL_NO_CONFIG_KHR && R.Depth > 31) {
    R.Depth = 24;
    C = ChooseHeadlessConfigOnce(ADisplay, R, APbuffer);
  }
  // Catches both a depth of 24 from the request and the 24 set by the step above.
  if (C == EGL_NO_CONFIG_KHR && R.Depth > 23) {
    R.Depth = 16;
    C = ChooseHeadlessConfigOnce(ADisplay, R, APbuffer);
  }
  if (C == EGL_NO_CONFIG_KHR && R.Red == 8) {
    R.Red = 5;
    R.Green = 6;
    R.Blue = 5;
    C = ChooseHeadlessConfigOnce(ADisplay, R, APbuffer);
  }
  return C;
}

// Owns its EGL context and its surface, if it has one, but not the display, which all headless
// contexts share.
class THeadlessContext final : public TGLPlatformContext
{
public:
  THeadlessContext(THeadlessDisplay& ADisplay, EGLConfig AConfig, EGLContext AContext, EGLSurface ASurface,
                   Integer AWidth, Integer AHeight)
      : FDisplay(ADisplay), FConfig(AConfig), FContext(AContext), FSurface(ASurface)
  {
    FWidth = AWidth;
    FHeight = AHeight;
    // The EGL configuration identifier serves as the pixel format number that PixelFormat returns.
    eglGetConfigAttrib(FDisplay.Display, FConfig, EGL_CONFIG_ID, &FConfigId);
    EGLint Samples = 0;
    // Read from the chosen configuration rather than the request, because the fallbacks may have
    // dropped the samples.
    eglGetConfigAttrib(FDisplay.Display, FConfig, EGL_SAMPLES, &Samples);
    FMultisample = Samples > 0;
  }

  ~THeadlessContext() override { Destroy(); }

  TGLContextKind Kind() const override { return TGLContextKind::Headless; }

  // The handles are given up even when EGL reports a failure, so a second call, such as the one
  // from the destructor, finds no context and returns true.
  bool Destroy() override
  {
    if (FContext == EGL_NO_CONTEXT)
      return true;
    // EGL only marks a context for deletion while it is current, and PlatformCurrent would be left
    // pointing at a dead object, so it is released first.
    if (Current() == this) {
      eglMakeCurrent(FDisplay.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      SetCurrent(nullptr);
    }
    const bool Deleted = eglDestroyContext(FDisplay.Display, FContext) == EGL_TRUE;
    if (!Deleted) {
      Cardinal Code = 0;
      // The error is read before eglDestroySurface below can replace it.
      const String Text = EGLErrorText("eglDestroyContext failed", &Code);
      SetPlatformError(Text, Code);
    }
    FContext = EGL_NO_CONTEXT;
    if (FSurface != EGL_NO_SURFACE)
      eglDestroySurface(FDisplay.Display, FSurface);
    FSurface = EGL_NO_SURFACE;
    return Deleted;
  }

  bool MakeCurrent() override
  {
    // SDL's memory is cleared before the EGL switch: done afterwards, SDL's own release could undo
    // the switch.
    ForgetSDLCurrent();
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(FDisplay.Display, FSurface, FSurface, FContext)) {
      Cardinal Code = 0;
      const String Text = EGLErrorText("eglMakeCurrent failed", &Code);
      SetPlatformError(Text, Code);
      return false;
    }
    // Recorded only after EGL has accepted the switch; SetCurrent itself switches nothing.
    SetCurrent(this);
    return true;
  }

  bool ReleaseCurrent() override
  {
    if (!eglMakeCurrent(FDisplay.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
      SetPlatformError(EGLErrorText("eglMakeCurrent failed"));
      return false;
    }
    SetCurrent(nullptr);
    return true;
  }

  // A pbuffer or surfaceless context has no screen to present to, which matches DoubleBuffered
  // being false and the swap interval staying 0.
  void SwapBuffers() override {}
  Integer PixelFormat() const override { return FConfigId; }
  bool DoubleBuffered() const override { return false; }

  // Each name ends with a space so that more can be appended. The pbuffer names appear only for
  // headless contexts, the swap-control name only for window contexts.
  String ExtensionString() const override
  {
    String S = "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_pbuffer WGL_EXT_pbuffer ";
    if (FMultisample)
      S += "WGL_ARB_multisample ";
    return S;
  }

  bool SetSwapInterval(Integer) override { return false; }
  Integer SwapInterval() const override { return 0; }

  // Must run while this context is current, since glGetString answers null without one and that
  // counts as software. Acceleration needs both signs: a configuration not marked slow and a
  // renderer name that is not a known software one.
  void ProbeAcceleration()
  {
    EGLint Caveat = EGL_NONE;
    eglGetConfigAttrib(FDisplay.Display, FConfig, EGL_CONFIG_CAVEAT, &Caveat);
    auto GetString = reinterpret_cast<TGetStringFn>(eglGetProcAddress("glGetString"));
    FAccelerated = Caveat != EGL_SLOW_CONFIG && GetString &&
                   !IsSoftwareRenderer(reinterpret_cast<const char*>(GetString(GLRendererEnum)));
  }

private:
  THeadlessDisplay& FDisplay;
  EGLConfig FConfig;
  EGLContext FContext;
  EGLSurface FSurface;
  EGLint FConfigId = 0;
  bool FMultisample = false;
};

// SDL's off-screen driver gives a window a pbuffer of the size it was made with and keeps it when
// the window grows (full screen, a new mode): a window context there draws into a frame buffer
// object of the window's present size instead, which stands for the window's own.
bool SDLSurfaceKeepsFirstSize()
{
  // Without running SDL video there is no driver to ask, and the answer is false.
  const char* Driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  return Driver && strcmp(Driver, "offscreen") == 0;
}

// Frame buffer objects are not shared between contexts, so each TWindowContext holds its own, and
// Bind must run with that context current.
class TWindowFramebuffer
{
public:
  // Makes or grows the object to AWidth x AHeight on the current context and binds it where the
  // window's own frame buffer is bound (an object the context's drawing bound stays bound); false
  // when the context offers no frame buffer objects.
  bool Bind(Integer AWidth, Integer AHeight, bool AAlpha, bool ADepthStencil)
  {
    // The lookup waits for the first Bind because entry points are asked for with a context
    // current.
    if (!FLoaded)
      Load();
    // Returns before any binding is touched, so the context's state stays as it was.
    if (!FGenFramebuffers || !FBindFramebuffer || !FGenRenderbuffers || !FBindRenderbuffer || !FRenderbufferStorage ||
        !FFramebufferRenderbuffer || !FCheckFramebufferStatus || !FGetIntegerv)
      return false;
    // A window can report a size of 0, for which no complete frame buffer could be made.
    AWidth = std::max<Integer>(AWidth, 1);
    AHeight = std::max<Integer>(AHeight, 1);
    int Bound = 0, Renderbuffer = 0;
    FGetIntegerv(cFramebufferBinding, &Bound);
    // The names are generated once and only their storage changes later, so Name gives the same
    // number after a resize.
    if (FName == 0) {
      FGenFramebuffers(1, &FName);
      FGenRenderbuffers(2, FBuffers);
    }
    FBindFramebuffer(cFramebuffer, FName);
    // Storage is replaced when the window shrinks as well as when it grows, and its old contents
    // are lost. The first call gets here in any case, because the stored size starts at 0 and the
    // clamped one is at least 1.
    if (AWidth != FWidth || AHeight != FHeight) {
      // The renderbuffer binding is drawing state too, so it is saved here and put back after the
      // storage is set.
      FGetIntegerv(cRenderbufferBinding, &Renderbuffer);
      FBindRenderbuffer(cRenderbuffer, FBuffers[0]);
      FRenderbufferStorage(cRenderbuffer, AAlpha ? cRGBA8 : cRGB8, AWidth, AHeight);
      FFramebufferRenderbuffer(cFramebuffer, cColorAttachment0, cRenderbuffer, FBuffers[0]);
      // One packed buffer serves both attachments, so asking for depth or stencil alone provides
      // both.
      if (ADepthStencil) {
        FBindRenderbuffer(cRenderbuffer, FBuffers[1]);
        FRenderbufferStorage(cRenderbuffer, cDepth24Stencil8, AWidth, AHeight);
        FFramebufferRenderbuffer(cFramebuffer, cDepthAttachment, cRenderbuffer, FBuffers[1]);
        FFramebufferRenderbuffer(cFramebuffer, cStencilAttachment, cRenderbuffer, FBuffers[1]);
      }
      FBindRenderbuffer(cRenderbuffer, unsigned(Renderbuffer));
      // The size is stored even if the check below fails, so an incomplete object is not rebuilt
      // until the size changes.
      FWidth = AWidth;
      FHeight = AHeight;
      FComplete = FCheckFramebufferStatus(cFramebuffer) == cFramebufferComplete;
    }
    // With Bound 0, a complete object stays bound in place of the window's buffer. With Bound 7
    // and FName 3, the drawing had its own object, so 7 is bound again. An incomplete object
    // always gives way to the earlier binding.
    if (!FComplete || (Bound != 0 && unsigned(Bound) != FName))
      FBindFramebuffer(cFramebuffer, unsigned(Bound));
    return FComplete;
  }
  // The object's name; 0 while it is not complete.
  unsigned Name() const { return FComplete ? FName : 0; }

private:
  static constexpr unsigned cFramebuffer = 0x8D40, cRenderbuffer = 0x8D41, cRGB8 = 0x8051, cRGBA8 = 0x8058,
                            cDepth24Stencil8 = 0x88F0, cColorAttachment0 = 0x8CE0, cDepthAttachment = 0x8D00,
                            cStencilAttachment = 0x8D20, cFramebufferComplete = 0x8CD5, cFramebufferBinding = 0x8CA6,
                            cRenderbufferBinding = 0x8CA7;
  template <class F>
  static void Entry(F& AEntry, const char* AName, const char* AExtName)
  {
    // Tries the core name first, then the EXT one for drivers that offer these functions only as
    // an extension.
    AEntry = reinterpret_cast<F>(SDL_GL_GetProcAddress(AName));
    if (!AEntry)
      AEntry = reinterpret_cast<F>(SDL_GL_GetProcAddress(AExtName));
  }
  void Load()
  {
    // Set before the lookups, so missing functions are not searched for again on each Bind.
    FLoaded = true;
    Entry(FGenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
    Entry(FBindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
    Entry(FGenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT");
    Entry(FBindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT");
    Entry(FRenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
    Entry(FFramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT");
    Entry(FCheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    FGetIntegerv = reinterpret_cast<void (*)(unsigned, int*)>(SDL_GL_GetProcAddress("glGetIntegerv"));
  }

  bool FLoaded = false, FComplete = false;
  unsigned FName = 0;
  unsigned FBuffers[2] = {};                   // colour, depth and stencil
  Integer FWidth = 0, FHeight = 0;
  void (*FGenFramebuffers)(int, unsigned*) = nullptr;
  void (*FBindFramebuffer)(unsigned, unsigned) = nullptr;
  void (*FGenRenderbuffers)(int, unsigned*) = nullptr;
  void (*FBindRenderbuffer)(unsigned, unsigned) = nullptr;
  void (*FRenderbufferStorage)(unsigned, unsigned, int, int) = nullptr;
  void (*FFramebufferRenderbuffer)(unsigned, unsigned, unsigned, unsigned) = nullptr;
  unsigned (*FCheckFramebufferStatus)(unsigned) = nullptr;
  void (*FGetIntegerv)(unsigned, int*) = nullptr;
};

// Live window contexts: a new one shares with any of them.
std::mutex WindowContextsLock;
// Not owned: the constructor adds and the destructor removes. WindowContextsLock guards the list
// itself.
std::vector<class TWindowContext*> WindowContexts;

// Owns the SDL context but not the window, and either may go first. If the window does, its
// watcher calls WindowGone and this object lives on without a context: MakeCurrent then fails and
// ReleaseCurrent only clears the pointer.
class TWindowContext final : public TGLPlatformContext
{
public:
  TWindowContext(TGLWindow& AWindow, SDL_GLContext AContext) : FWindow(&AWindow), FContext(AContext)
  {
    // The callback captures this object, so the destructor has to unwatch under the same key.
    AWindow.WatchDestroy(this, [this] { WindowGone(); });
    // SDL reports these sizes for the context that is current, so the constructor must run while
    // AContext is.
    int R = 0, G = 0, B = 0, A = 0, D = 0, S = 0, Ms = 0, Db = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &R);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &G);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &B);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &A);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &D);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &S);
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &Ms);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &Db);
    // Window formats get identifiers above every EGL configuration identifier.
    FPixelFormat = 0x40000000 | (R & 15) << 24 | (G & 15) << 20 | (B & 15) << 16 | (A & 15) << 12 |
                   (D & 63) << 6 | (S & 15) << 2 | (Db ? 2 : 0) | (Ms > 0 ? 1 : 0);
    FMultisample = Ms > 0;
    FDoubleBuffered = Db != 0;
    FAlpha = A > 0;
    FDepthStencil = D > 0 || S > 0;
    FStandIn = SDLSurfaceKeepsFirstSize();
    // Joins the list last, with its fields filled in, because from here on another creation may
    // choose it as its sharing partner.
    std::lock_guard<std::mutex> Guard(WindowContextsLock);
    WindowContexts.push_back(this);
  }

  ~TWindowContext() override
  {
    {
      // Leaves the list before its SDL context is deleted, so that no new context tries to share
      // with it. The inner block drops the lock before the rest of the clean-up.
      std::lock_guard<std::mutex> Guard(WindowContextsLock);
      WindowContexts.erase(std::remove(WindowContexts.begin(), WindowContexts.end(), this), WindowContexts.end());
    }
    // A null window means WindowGone has already run and the SDL context is deleted. Otherwise the
    // watcher is removed first, so that the window cannot call into a destroyed object later.
    if (FWindow) {
      FWindow->UnwatchDestroy(this);
      WindowGone();
    }
  }

  // The window goes before its context: the SDL context goes with it.
  void WindowGone()
  {
    // The SDL window still exists here, as the watchers run before it is destroyed, so the context
    // can be released through its handle.
    if (Current() == this) {
      SDL_GL_MakeCurrent(static_cast<SDL_Window*>(FWindow->Handle()), nullptr);
      SetCurrent(nullptr);
    }
    SDL_GL_DeleteContext(FContext);
    FContext = nullptr;
    FWindow = nullptr;
  }

  TGLContextKind Kind() const override { return TGLContextKind::Window; }

  bool MakeCurrent() override
  {
    if (!FWindow) {
      SetPlatformError("The window of the context is gone");
      return false;
    }
    return BindOnWindow(FContext, this);
  }

  bool ReleaseCurrent() override
  {
    // WindowGone has already deleted the SDL context, so only the recorded pointer is left to
    // clear.
    if (!FWindow) {
      SetCurrent(nullptr);
      return true;
    }
    return BindOnWindow(nullptr, nullptr);
  }

  void SwapBuffers() override
  {
    if (FWindow)
      SDL_GL_SwapWindow(static_cast<SDL_Window*>(FWindow->Handle()));
  }
  Integer PixelFormat() const override { return FPixelFormat; }
  bool DoubleBuffered() const override { return FDoubleBuffered; }
  unsigned DefaultFramebuffer() const override { return FStandIn ? FFramebuffer.Name() : 0; }

  String ExtensionString() const override
  {
    String S = "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_EXT_swap_control ";
    if (FMultisample)
      S += "WGL_ARB_multisample ";
    return S;
  }

  // The interval applies to the context current on the calling thread, as the swap-control
  // extension does.
  bool SetSwapInterval(Integer AInterval) override { return SDL_GL_SetSwapInterval(AInterval) == 0; }
  Integer SwapInterval() const override { return SDL_GL_GetSwapInterval(); }

  // Must run while this context is current. SDL offers no counterpart to EGL's slow-configuration
  // mark, so the renderer name alone decides.
  void ProbeAcceleration()
  {
    auto GetString = reinterpret_cast<TGetStringFn>(SDL_GL_GetProcAddress("glGetString"));
    FAccelerated = GetString && !IsSoftwareRenderer(reinterpret_cast<const char*>(GetString(GLRendererEnum)));
  }

  // Null once the window is gone, which is how CreateWindowGLContext passes over such contexts.
  SDL_Window* Window() const { return FWindow ? static_cast<SDL_Window*>(FWindow->Handle()) : nullptr; }
  SDL_GLContext Context() const { return FContext; }

private:
  // Makes AContext (nullptr: none) current on the window; ACurrent is then the current platform context.
  bool BindOnWindow(SDL_GLContext AContext, TGLPlatformContext* ACurrent)
  {
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(FWindow->Handle()), AContext) != 0) {
      SetPlatformError(String("SDL_GL_MakeCurrent failed: ") + SDL_GetError());
      return false;
    }
    if (AContext && FStandIn)
      FFramebuffer.Bind(FWindow->Width(), FWindow->Height(), FAlpha, FDepthStencil);
    SetCurrent(ACurrent);
    return true;
  }

  TGLWindow* FWindow;                          // not owned; nullptr once the window is gone
  SDL_GLContext FContext;
  // Packs the sizes reported by SDL, so equal formats give equal numbers. For 8/8/8 colour, no
  // alpha, depth 24, stencil 8, double buffering and no samples: 0x40000000 | 0x08880000 | 24 << 6
  // (0x600) | 8 << 2 (0x20) | 2 = 0x48880622.
  Integer FPixelFormat = 0;
  bool FMultisample = false;
  bool FDoubleBuffered = false;
  bool FAlpha = false, FDepthStencil = false;
  bool FStandIn = false;                       // draws into FFramebuffer (SDLSurfaceKeepsFirstSize)
  TWindowFramebuffer FFramebuffer;
};

// Makes the thread's previous context current again after a creation changed it.
void RestorePlatformCurrent(TGLPlatformContext* APrevious)
{
  // With no previous context, the new one is released instead, so the thread ends with none
  // current, as it began.
  if (APrevious) {
    APrevious->MakeCurrent();
    return;
  }
  if (TGLPlatformContext* Now = TGLPlatformContext::Current())
    Now->ReleaseCurrent();
}

}  // namespace

TGLPlatformContext::~TGLPlatformContext() = default;

TGLPlatformContext* TGLPlatformContext::Current() { return PlatformCurrent; }

unsigned TGLPlatformContext::CurrentDefaultFramebuffer()
{
  return PlatformCurrent ? PlatformCurrent->DefaultFramebuffer() : 0;
}

void TGLPlatformContext::SetCurrent(TGLPlatformContext* AContext) { PlatformCurrent = AContext; }

String GLPlatformLastError() { return PlatformLastError; }

Cardinal GLPlatformLastErrorCode() { return PlatformLastErrorCode; }

// Both sizes must be positive for a pbuffer; 640 x 0, for example, asks for a surfaceless context,
// which reports a size of 0 x 0.
std::unique_ptr<TGLPlatformContext> CreateHeadlessGLContext(const TGLPixelFormat& AFormat, Integer AWidth,
                                                            Integer AHeight)
{
  THeadlessDisplay& D = HeadlessDisplay();
  if (D.Display == EGL_NO_DISPLAY)
    throw EGLPlatformError(D.Error);
  const bool Pbuffer = AWidth > 0 && AHeight > 0;
  if (!Pbuffer && !D.Surfaceless)
    throw EGLPlatformError("The EGL display offers no surfaceless contexts");
  const EGLConfig Config = ChooseHeadlessConfig(D.Display, AFormat, Pbuffer);
  if (Config == EGL_NO_CONFIG_KHR)
    throw EGLPlatformError("No EGL configuration matches the pixel format");

  // Without the lock two threads could each create a root, and their contexts would end up in
  // separate share groups.
  static std::mutex RootLock;
  {
    std::lock_guard<std::mutex> Guard(RootLock);
    if (D.ShareRoot == EGL_NO_CONTEXT) {
      // Where the display allows it, the root has no configuration; otherwise it takes that of the
      // first request, and later contexts must be compatible with it to share.
      D.ShareRoot = CreateCompatibilityContext(D, D.NoConfig ? EGL_NO_CONFIG_KHR : Config, EGL_NO_CONTEXT);
      if (D.ShareRoot == EGL_NO_CONTEXT)
        throw EGLPlatformError(EGLErrorText("Unable to create an OpenGL context"));
    }
  }
  EGLContext Context = CreateCompatibilityContext(D, Config, D.ShareRoot);
  if (Context == EGL_NO_CONTEXT)
    throw EGLPlatformError(EGLErrorText("Unable to create an OpenGL context"));
  EGLSurface Surface = EGL_NO_SURFACE;
  if (Pbuffer) {
    const EGLint Attribs[] = {EGL_WIDTH, AWidth, EGL_HEIGHT, AHeight, EGL_NONE};
    Surface = eglCreatePbufferSurface(D.Display, Config, Attribs);
    if (Surface == EGL_NO_SURFACE) {
      // The text is taken before eglDestroyContext can replace the error. No object owns the
      // context yet, so it is destroyed by hand.
      const String Text = EGLErrorText("Unable to create a pbuffer");
      eglDestroyContext(D.Display, Context);
      throw EGLPlatformError(Text);
    }
  }
  // From here Result owns the context and surface, and the throw below releases both.
  auto Result = std::make_unique<THeadlessContext>(D, Config, Context, Surface, Pbuffer ? AWidth : 0,
                                                   Pbuffer ? AHeight : 0);
  // Read before the switch, which overwrites the pointer.
  TGLPlatformContext* Previous = TGLPlatformContext::Current();
  if (!Result->MakeCurrent())
    throw EGLPlatformError(GLPlatformLastError());
  Result->ProbeAcceleration();
  RestorePlatformCurrent(Previous);
  return Result;
}

std::unique_ptr<TGLPlatformContext> CreateWindowGLContext(TGLWindow& AWindow)
{
  TGLPlatformContext* Previous = TGLPlatformContext::Current();
  SDL_Window* Window = static_cast<SDL_Window*>(AWindow.Handle());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  TWindowContext* ShareWith = nullptr;
  {
    std::lock_guard<std::mutex> Guard(WindowContextsLock);
    // One partner with a live window is enough, because sharing with it joins its whole share
    // group.
    for (TWindowContext* C : WindowContexts)
      if (C->Window()) {
        ShareWith = C;
        break;
      }
  }
  // SDL shares with whichever context is current at creation, so the partner is made current
  // first. If that fails, the new context is created without sharing rather than refused.
  if (ShareWith && SDL_GL_MakeCurrent(ShareWith->Window(), ShareWith->Context()) != 0)
    ShareWith = nullptr;
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, ShareWith ? 1 : 0);
  SDL_GLContext Context = SDL_GL_CreateContext(Window);
  // The attribute is global to SDL and is reset at once, so that later creations do not share by
  // accident.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  if (!Context) {
    // SDL's error is copied before the restore makes further SDL calls that could change it.
    const String Text = String("Unable to create an OpenGL context for the window: ") + SDL_GetError();
    RestorePlatformCurrent(Previous);
    throw EGLPlatformError(Text);
  }
  // SDL_GL_CreateContext has left the new context current, which the constructor relies on to read
  // the format.
  auto Result = std::make_unique<TWindowContext>(AWindow, Context);
  if (Result->MakeCurrent())
    Result->ProbeAcceleration();
  RestorePlatformCurrent(Previous);
  // SDL made contexts current above without PlatformCurrent knowing. If Result's MakeCurrent
  // failed, the restore found nothing to release, so SDL's own current context is cleared here.
  if (!Previous)
    SDL_GL_MakeCurrent(Window, nullptr);
  return Result;
}

// A function the current context supplies itself comes first, then the loader of its kind. With no
// context current the lookup goes to EGL.
void* GLPlatformGetProcAddress(const char* AName)
{
  TGLPlatformContext* Now = TGLPlatformContext::Current();
  if (Now)
    if (void* Own = Now->ProcAddress(AName))
      return Own;
  if (Now && Now->Kind() == TGLContextKind::Window)
    return SDL_GL_GetProcAddress(AName);
  return reinterpret_cast<void*>(eglGetProcAddress(AName));
}

TGLSurface::~TGLSurface() = default;

// Keys need not be unique: UnwatchDestroy removes every callback registered under the key.
void TGLSurface::WatchDestroy(const void* AKey, std::function<void()> AOnDestroy)
{
  FWatchers.emplace_back(AKey, std::move(AOnDestroy));
}

void TGLSurface::UnwatchDestroy(const void* AKey)
{
  FWatchers.erase(std::remove_if(FWatchers.begin(), FWatchers.end(),
                                 [AKey](const auto& W) { return W.first == AKey; }),
                  FWatchers.end());
}

void TGLSurface::RunDestroyWatchers()
{
  // Watchers unwatch while they run: take one at a time.
  while (!FWatchers.empty()) {
    // The callback is moved out and removed before it runs, so it may change the list freely. The
    // last one added runs first, and one added meanwhile runs too.
    auto Watcher = std::move(FWatchers.back());
    FWatchers.pop_back();
    Watcher.second();
  }
}

TGLWindow::TGLWindow(const String& ATitle, Integer AWidth, Integer AHeight, const TGLPixelFormat& AFormat,
                     bool AVisible, Cardinal AFlags)
    : FFormat(AFormat)
{
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw EGLPlatformError(String("Unable to start SDL video: ") + SDL_GetError());
  const bool Deep = AFormat.ColorBits > 16;
  // SDL chooses the window's pixel format from these attributes, so they are set before the window
  // is created. The reset removes what an earlier window or context left behind.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, Deep ? 8 : 5);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, Deep ? 8 : 6);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, Deep ? 8 : 5);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, std::max(0, AFormat.AlphaBits));
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, std::max(0, AFormat.DepthBits));
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, std::max(0, AFormat.StencilBits));
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, AFormat.Samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, std::max(0, AFormat.Samples));
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, AFormat.DoubleBuffered ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  const Uint32 Flags = SDL_WINDOW_OPENGL | (AVisible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN) | AFlags;
  SDL_Window* W = SDL_CreateWindow(ATitle.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, AWidth,
                                   AHeight, Flags);
  // Dropping multisampling is the only fallback here; depth and colour stay as requested.
  if (!W && AFormat.Samples > 0) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    W = SDL_CreateWindow(ATitle.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, AWidth, AHeight, Flags);
  }
  if (!W)
    throw EGLPlatformError(String("Unable to create the window: ") + SDL_GetError());
  FWindow = W;
}

TGLWindow::~TGLWindow()
{
  // Comes before the SDL window is destroyed, because the contexts still use its handle to release
  // themselves.
  RunDestroyWatchers();
  if (FWindow)
    SDL_DestroyWindow(static_cast<SDL_Window*>(FWindow));
}

// The format argument is ignored: the window's format was fixed when it was created, and its
// contexts follow it.
std::unique_ptr<TGLPlatformContext> TGLWindow::CreateContext(const TGLPixelFormat&)
{
  return CreateWindowGLContext(*this);
}

Integer TGLWindow::Width() const
{
  int W = 0, H = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(FWindow), &W, &H);
  return W;
}

Integer TGLWindow::Height() const
{
  int W = 0, H = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(FWindow), &W, &H);
  return H;
}
