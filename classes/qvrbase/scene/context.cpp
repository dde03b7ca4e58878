/*
 * Implements the life cycle of OpenGL rendering contexts and of the GL object names made in them.
 * Enter and Leave count activations per context and keep one current context per thread; a context
 * entered on top of another hands control back when it is left. A handle that allocates a name
 * joins the list of the current context, which lets DestroyRenderContext delete the name or pass
 * it to a context of the same sharing group. The platform work goes through TGLPlatformContext,
 * and the first activation after a creation loads the extension entry points. A context must be
 * created before it is entered, and its settings are fixed while it is active.
 */
#include "qvrbase/scene/context.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/gl/gl_platform.h"
#include "qvrbase/scene/opengl.h"

// While true, RaiseOnGLError only reads the pending errors away; set to false, it throws
// EOpenGLError for the first of them.
bool IgnoreGLErrors = true;
// When false, DestroyGLContext moves the platform context to the kept list instead of destroying
// it.
bool DeleteWGLContexts = true;

namespace {

// One value per thread: entering a context on one thread does not change what another thread sees
// as current.
thread_local TQVRContext* CurrentContext = nullptr;
// While set, Leave does not call ReleaseCurrent, and render and frame buffer handles drop their
// names without a GL deletion. DestroyRenderContext clears it on success and on failure, so a
// setting lasts for one destruction at most.
bool ReleaseSuppressed = false;

// A function-local static is built at first use, so a class can be registered from the static
// initialiser of another unit, whatever the initialisation order.
std::mutex& ContextClassesLock()
{
  static std::mutex Lock;
  return Lock;
}

std::vector<TQVRContextClass>& ContextClasses()
{
  static std::vector<TQVRContextClass> Classes;
  return Classes;
}

// Returns the pointer by reference so that Terminate can null it. The new runs once only: after
// Terminate has deleted the manager this yields nullptr, which is why the callers in the context's
// constructor and destructor test it.
TQVRContextManager*& GlobalManager()
{
  static TQVRContextManager* Manager = new TQVRContextManager;
  return Manager;
}

// Platform contexts kept alive while DeleteWGLContexts is off.
std::vector<std::unique_ptr<TGLPlatformContext>>& KeptPlatformContexts()
{
  static std::vector<std::unique_ptr<TGLPlatformContext>> Kept;
  return Kept;
}

// The pixel format and vendor of the last context made current: a change reloads the binding.
Integer LastPixelFormat = 0;
String LastVendor;

// Registers the default context class during static initialisation and gives the manager up at
// program exit.
struct TContextUnitStart
{
  TContextUnitStart()
  {
    AddRenderContextClass([] { return std::unique_ptr<TQVRContext>(new TQVRWin32Context); });
  }
  ~TContextUnitStart() { TQVRContextManager::Terminate(); }
} ContextUnitStart;

void RemoveFrom(std::vector<TQVRContext*>& AList, TQVRContext* AContext)
{
  AList.erase(std::remove(AList.begin(), AList.end(), AContext), AList.end());
}

bool Contains(const std::vector<TQVRContext*>& AList, const TQVRContext* AContext)
{
  return std::find(AList.begin(), AList.end(), AContext) != AList.end();
}

// Copies the settings into the request for the platform. The HQ modes ask for the same sample
// count as their plain forms, so aa4xHQ gives 4; the difference is made later by the filter hint
// in MakeCurrent. Modes not listed ask for 0 samples.
TGLPixelFormat PixelFormatOf(const TQVRContext& AContext)
{
  TGLPixelFormat F;
  F.ColorBits = AContext.ColorBits();
  F.AlphaBits = AContext.AlphaBits();
  F.DepthBits = AContext.DepthBits();
  F.StencilBits = AContext.StencilBits();
  F.AccumBits = AContext.AccumBits();
  F.AuxBuffers = AContext.AuxBuffers();
  switch (AContext.AntiAliasing()) {
    case aa2x: case aa2xHQ: F.Samples = 2; break;
    case aa4x: case aa4xHQ: F.Samples = 4; break;
    default: F.Samples = 0; break;
  }
  F.DoubleBuffered = AContext.Options().Contains(rcoDoubleBuffered);
  F.Stereo = AContext.Options().Contains(rcoStereo);
  return F;
}

String GLErrorText(GLenum AError)
{
  // gluErrorString is an entry point that may not be loaded, and it may know no text for the code.
  // Then the number is shown: 0x0502 becomes "OpenGL error 0x0502".
  const GLubyte* S = gluErrorString ? gluErrorString(AError) : nullptr;
  if (S)
    return reinterpret_cast<const char*>(S);
  char Text[32];
  snprintf(Text, sizeof Text, "OpenGL error 0x%04X", AError);
  return Text;
}

}  // namespace

bool GLReleaseSuppressed() { return ReleaseSuppressed; }
void SetGLReleaseSuppressed(bool AValue) { ReleaseSuppressed = AValue; }

void RaiseOnGLError()
{
  // Without loaded GL libraries the entry point is null and there is nothing to report.
  if (!glGetError)
    return;
  const GLenum First = glGetError();
  if (First == GL_NO_ERROR)
    return;
  // GL can hold several error flags, so the rest are cleared lest a later check blame the wrong
  // call. The limit of 7 ends the loop where glGetError keeps returning an error, as it may with
  // no current context.
  for (int I = 0; I < 7 && glGetError() != GL_NO_ERROR; ++I) {
  }
  if (!IgnoreGLErrors)
    throw EOpenGLError(GLErrorText(First));
}

// Called before a deletion so that RaiseOnGLError afterwards reports errors of that deletion and
// not older ones.
void DrainGLErrors()
{
  if (!glGetError)
    return;
  for (int I = 0; I < 7 && glGetError() != GL_NO_ERROR; ++I) {
  }
}

TQVRContext* GetCurrentRenderContext() { return CurrentContext; }

void AddRenderContextClass(TQVRContextClass AClass)
{
  std::lock_guard<std::mutex> Guard(ContextClassesLock());
  ContextClasses().push_back(std::move(AClass));
}

// TQVRContext

TQVRContext::TQVRContext()
{
  // The manager is gone after Terminate; a context made then works unregistered.
  if (TQVRContextManager* M = QVRContextManager())
    M->RegisterContext(this);
}

TQVRContext::~TQVRContext()
{
  // GetCurrentRenderContext must not go on returning a destroyed object.
  if (CurrentContext == this)
    CurrentContext = nullptr;
  // Handles may outlive their context. Clearing the back pointer keeps their later release from
  // touching the list of a freed object.
  for (TQVRContextHandle* H : FOwnedHandles)
    H->FOwnerContext = nullptr;
  if (TQVRContextManager* M = QVRContextManager()) {
    // This guard must end before UnregisterContext is called below, because that method takes the
    // same non-recursive mutex.
    std::lock_guard<std::mutex> Guard(M->FLock);
    // A context entered on top of this one would otherwise try to make it current again in its
    // Leave.
    for (TQVRContext* C : M->FList)
      if (C->FPrevious == this)
        C->FPrevious = nullptr;
  }
  if (TQVRContextManager* M = QVRContextManager()) {
    // A destructor must not throw, so a context missing from the list is accepted here.
    try {
      M->UnregisterContext(this);
    } catch (const EQVRContext&) {
    }
  }
}

void TQVRContext::CheckInactive() const
{
  if (IsActive())
    throw EQVRContext("Cannot alter an active context");
}

// The bit depths, sample mode and options go into the pixel format when the platform context is
// created. Each generated setter therefore throws on an active context and leaves the field as it
// was.
#define QVR_CONTEXT_SETTER(Setter, Field, Type) \
  void TQVRContext::Setter(Type AValue)         \
  {                                             \
    CheckInactive();                            \
    Field = AValue;                             \
  }
QVR_CONTEXT_SETTER(SetColorBits, FColorBits, Integer)
QVR_CONTEXT_SETTER(SetAlphaBits, FAlphaBits, Integer)
QVR_CONTEXT_SETTER(SetDepthBits, FDepthBits, Integer)
QVR_CONTEXT_SETTER(SetStencilBits, FStencilBits, Integer)
QVR_CONTEXT_SETTER(SetAccumBits, FAccumBits, Integer)
QVR_CONTEXT_SETTER(SetAuxBuffers, FAuxBuffers, Integer)
QVR_CONTEXT_SETTER(SetAntiAliasing, FAntiAliasing, TQVRAntiAliasing)
QVR_CONTEXT_SETTER(SetOptions, FOptions, TQVRContextOptions)
QVR_CONTEXT_SETTER(SetRenderTexture, FRenderTexture, bool)
QVR_CONTEXT_SETTER(SetRenderDepthTexture, FRenderDepthTexture, bool)
QVR_CONTEXT_SETTER(SetRenderTextureMipMap, FRenderTextureMipMap, bool)
QVR_CONTEXT_SETTER(SetRenderTextureFormat, FRenderTextureFormat, TQVRRenderTextureFormat)
QVR_CONTEXT_SETTER(SetRenderTextureTarget, FRenderTextureTarget, TQVRRenderTextureTarget)
#undef QVR_CONTEXT_SETTER

void TQVRContext::SetActive(bool AFlag)
{
  // A loop because activations nest: switching off a context entered three times takes three Leave
  // calls. Switching on an already active context does nothing and does not raise its count.
  while (IsActive() != AFlag) {
    if (AFlag)
      Enter();
    else
      Leave();
  }
}

void TQVRContext::CreateForDC(void* ADC)
{
  if (IsValid())
    throw EQVRContext("Context already created");
  // Reset first, so a failed creation leaves 0 and not the value of an earlier context.
  FAcceleration = 0;
  CreateOnDC(ADC);
  // The sharing list holds the context itself as well. When it is copied to the other members of
  // the group, each of them then knows this context too.
  if (!Contains(FSharingList, this))
    FSharingList.push_back(this);
}

void TQVRContext::CreateOffscreen(void* AOutputDC, Integer AWidth, Integer AHeight)
{
  if (IsValid())
    throw EQVRContext("Context already created");
  FAcceleration = 0;
  CreateOffscreenContext(AOutputDC, AWidth, AHeight);
  if (!Contains(FSharingList, this))
    FSharingList.push_back(this);
}

void TQVRContext::ShareObjectsWith(TQVRContext* AOther)
{
  if (!IsValid())
    throw EQVRContext("Context not created");
  // ShareWith raises for a context that cannot share, so such a context never gets into the list.
  ShareWith(AOther);
  if (AOther && !Contains(FSharingList, AOther)) {
    FSharingList.push_back(AOther);
    PropagateSharingList();
  }
}

// Gives each other member a full copy of this list. With A's list holding A and B, B ends up with
// A and B too, so either can take over the other's handles.
void TQVRContext::PropagateSharingList()
{
  for (TQVRContext* C : FSharingList)
    if (C != this)
      C->FSharingList = FSharingList;
}

// The list includes this context, so the search skips it; nullptr means no other context can keep
// the names alive.
TQVRContext* TQVRContext::FindSharingContext() const
{
  for (TQVRContext* C : FSharingList)
    if (C != this)
      return C;
  return nullptr;
}

void TQVRContext::Enter()
{
  // Only the outermost Enter touches the platform; nested ones just count.
  if (FActivationCount == 0) {
    if (!IsValid())
      throw EQVRContext("Context not created");
    // Read before MakeCurrent. If that throws, the count is still 0 and CurrentContext is
    // unchanged, so the failed Enter needs no Leave.
    TQVRContext* Previous = CurrentContext;
    MakeCurrent();
    // Remembered for Leave: with A entered and then B, B keeps A here and leaving B makes A
    // current again.
    FPrevious = Previous != this ? Previous : nullptr;
    CurrentContext = this;
  }
  ++FActivationCount;
}

void TQVRContext::Leave()
{
  // Why: an unbalanced Leave must not push the count below zero, or the next Enter would not
  // make the context current.
  if (FActivationCount <= 0)
    throw EQVRContext("Unbalanced context activations");
  --FActivationCount;
  if (FActivationCount > 0)
    return;
  if (!IsValid())
    throw EQVRContext("Context not created");
  TQVRContext* Previous = FPrevious;
  FPrevious = nullptr;
  // Why: a context still entered when this one was entered on top must be current again, or its
  // later GL calls would go to no context.
  if (Previous && Previous->IsActive() && Previous->IsValid()) {
    // No ReleaseCurrent is needed on this path, since making another context current replaces this
    // one on the thread.
    Previous->MakeCurrent();
    CurrentContext = Previous;
    return;
  }
  if (!ReleaseSuppressed)
    ReleaseCurrent();
  CurrentContext = nullptr;
}

// Deletes or hands over the names while the context is current, leaves the sharing group, unwinds
// the activations and only then destroys the platform context. The context that was current before
// is left first and entered again at the end, also when something throws.
void TQVRContext::DestroyRenderContext()
{
  TQVRContext* Old = CurrentContext != this ? CurrentContext : nullptr;
  if (Old)
    Old->Leave();
  try {
    Enter();
    if (TQVRContext* Sharing = FindSharingContext()) {
      // The names live on in the sharing group, so nothing is deleted: the handles just change
      // owner and will be released through the other context.
      for (auto It = FOwnedHandles.rbegin(); It != FOwnedHandles.rend(); ++It) {
        (*It)->FOwnerContext = Sharing;
        Sharing->FOwnedHandles.push_back(*It);
      }
    } else {
      // A deletion may free further handles of this list (a frame buffer its render buffer):
      // take one at a time from the end.
      while (!FOwnedHandles.empty()) {
        // The handle is taken off the list before DeleteName, and its name and owner are cleared
        // after it. Its own destructor later finds no name and does nothing.
        TQVRContextHandle* H = FOwnedHandles.back();
        FOwnedHandles.pop_back();
        H->DeleteName();
        H->FName = 0;
        H->FOwnerContext = nullptr;
      }
    }
    FOwnedHandles.clear();
    // The order matters: the others must receive the list without this context, and only then may
    // its own copy be emptied. Emptying it first would leave nobody to propagate to.
    RemoveFrom(FSharingList, this);
    PropagateSharingList();
    FSharingList.clear();
    // Undoes the Enter above and also any activations the caller still held, so the context is no
    // longer current when it is destroyed.
    SetActive(false);
    DestroyGLContext();
  } catch (...) {
    if (Old)
      Old->Enter();
    ReleaseSuppressed = false;
    FAcceleration = 0;
    throw;
  }
  if (Old)
    Old->Enter();
  ReleaseSuppressed = false;
  FAcceleration = 0;
}

// TQVRWin32Context

TQVRWin32Context::TQVRWin32Context() = default;

TQVRWin32Context::~TQVRWin32Context()
{
  // This has to happen here and not in the base destructor, where the overrides of this class,
  // such as DestroyGLContext, can no longer be reached.
  if (IsValid()) {
    try {
      DestroyRenderContext();
    } catch (const Exception&) {
      // The exception must not leave the destructor, so the platform context is simply dropped.
      FRenderingContext.reset();
    }
  }
}

void TQVRWin32Context::TakePlatformContext(std::unique_ptr<TGLPlatformContext> AContext, void* AOutputDC)
{
  FRenderingContext = std::move(AContext);
  FOutputDC = AOutputDC;
  // The next MakeCurrent reloads the entry points.
  LastPixelFormat = 0;
}

// Why no pixel-format descriptor, tool window or legacy context: the surface (an SDL window or a Qt
// view) or EGL chooses the nearest configuration for the TGLPixelFormat, and EGL and SDL load the
// extension entry points without a temporary context.
void TQVRWin32Context::CreateOnDC(void* ADC)
{
  if (!LoadGLLibraries())
    throw EQVRContext("The OpenGL libraries cannot be loaded");
  std::unique_ptr<TGLPlatformContext> C;
  try {
    // ADC must be a TGLSurface pointer passed as void*. Without one a headless context of size 0 x
    // 0 is made.
    if (ADC)
      C = static_cast<TGLSurface*>(ADC)->CreateContext(PixelFormatOf(*this));
    else
      C = CreateHeadlessGLContext(PixelFormatOf(*this), 0, 0);
  } catch (const EGLPlatformError& E) {
    throw EQVRContext(E.Message());
  }
  // 1 marks an accelerated context and 2 an unaccelerated one; 0 stands until a creation succeeds.
  SetAcceleration(C->Accelerated() ? 1 : 2);
  TakePlatformContext(std::move(C), ADC);
  // The context goes before its window.
  if (ADC)
    static_cast<TGLSurface*>(ADC)->WatchDestroy(this, [this] { DestroyRenderContext(); });
}

// Why one message for every failure: one EGL call makes the configuration, the pbuffer and the
// context; the pbuffer's DC and RC of WGL do not exist here.
void TQVRWin32Context::CreateOffscreenContext(void* AOutputDC, Integer AWidth, Integer AHeight)
{
  (void)AOutputDC;
  if (!LoadGLLibraries())
    throw EQVRContext("The OpenGL libraries cannot be loaded");
  // Checked before any platform call, so a zero or negative size ends in the same message as a
  // failed creation.
  if (AWidth <= 0 || AHeight <= 0)
    throw Exception("Unabled to create pbuffer.");
  std::unique_ptr<TGLPlatformContext> C;
  try {
    C = CreateHeadlessGLContext(PixelFormatOf(*this), AWidth, AHeight);
  } catch (const EGLPlatformError& E) {
    throw Exception("Unabled to create pbuffer.");
  }
  TakePlatformContext(std::move(C), nullptr);
  SetAcceleration(1);
}

void TQVRWin32Context::ShareWith(TQVRContext* AOther)
{
  // The cast also yields nullptr for a null AOther, so sharing with nothing raises as well.
  auto* Other = dynamic_cast<TQVRWin32Context*>(AOther);
  if (!Other)
    throw Exception("Incompatible contexts");
  // Contexts of one kind share a group from their creation; contexts of two kinds cannot share.
  // Why a raise: going on as if they shared would report a failed share as success.
  if (Other->FRenderingContext && FRenderingContext && !FRenderingContext->SharesWith(*Other->FRenderingContext))
    throw Exception("Incompatible contexts");
}

void TQVRWin32Context::DestroyGLContext()
{
  // The surface holds a callback that captures this context; it must be withdrawn before the
  // context goes, or the closing surface would call into it.
  if (FOutputDC)
    static_cast<TGLSurface*>(FOutputDC)->UnwatchDestroy(this);
  FOutputDC = nullptr;
  if (!FRenderingContext)
    return;
  if (!DeleteWGLContexts) {
    // Moving the pointer away leaves this object without a platform context, while the kept one
    // lives until the program ends.
    KeptPlatformContexts().push_back(std::move(FRenderingContext));
    return;
  }
  // Destroy is called explicitly because its result is needed. The object is released before the
  // throw, so the context is gone even when the deletion is reported as failed.
  const bool Deleted = FRenderingContext->Destroy();
  FRenderingContext.reset();
  if (!Deleted)
    throw EQVRContext("Delete context failed");
}

Integer KeptWGLContextCount() { return Integer(KeptPlatformContexts().size()); }

void TQVRWin32Context::MakeCurrent()
{
  if (!FRenderingContext->MakeCurrent()) {
    char Text[512];
    // snprintf cuts the text at 511 characters, so a long platform message cannot overrun the
    // buffer.
    snprintf(Text, sizeof Text, "Context activation failed: %X, %s", GLPlatformLastErrorCode(),
             GLPlatformLastError().c_str());
    throw EQVRContext(Text);
  }
  const Integer Format = FRenderingContext->PixelFormat();
  // Contexts of the same format reuse the loaded entry points, which keeps repeated activations
  // cheap. TakePlatformContext zeroes LastPixelFormat to get past this test after a creation.
  if (Format != LastPixelFormat) {
    const GLubyte* VendorText = glGetString ? glGetString(GL_VENDOR) : nullptr;
    const String Vendor = VendorText ? reinterpret_cast<const char*>(VendorText) : "";
    // Another vendor means another driver: all entry points and capabilities are loaded again.
    // With the same vendor only the WGL part is refreshed.
    if (Vendor != LastVendor) {
      LoadGLExtensionEntryPoints();
      DetectGLCapabilities();
      LastVendor = Vendor;
    } else {
      LoadWGLExtensionEntryPoints();
      DetectWGLCapabilities();
    }
    // Stored last, so a load that throws is tried again at the next activation.
    LastPixelFormat = Format;
  }
  // Set at each activation, outside the format test, because the hint is state of the single
  // context.
  if ((AntiAliasing() == aa2xHQ || AntiAliasing() == aa4xHQ) && GL_ARB_multisample &&
      GL_NV_multisample_filter_hint)
    glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
}

void TQVRWin32Context::ReleaseCurrent()
{
  if (!FRenderingContext->ReleaseCurrent())
    throw Exception("Context deactivation failed");
}

void TQVRWin32Context::SwapBuffers()
{
  // Does nothing without a platform context or for a single-buffered one.
  if (FRenderingContext && Options().Contains(rcoDoubleBuffered))
    FRenderingContext->SwapBuffers();
}

// TQVRContextManager

TQVRContextManager* QVRContextManager() { return GlobalManager(); }

TQVRContextManager::TQVRContextManager() = default;
TQVRContextManager::~TQVRContextManager() = default;

// Makes a context of the class registered first, or returns nullptr when none is registered. The
// factory is copied under the lock and called after it is released, so the constructor may take
// other locks freely.
std::unique_ptr<TQVRContext> TQVRContextManager::NewContext()
{
  TQVRContextClass Class;
  {
    std::lock_guard<std::mutex> Guard(ContextClassesLock());
    if (ContextClasses().empty())
      return nullptr;
    Class = ContextClasses().front();
  }
  std::unique_ptr<TQVRContext> Result = Class();
  Result->FManager = this;
  return Result;
}

Integer TQVRContextManager::ContextCount() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return static_cast<Integer>(FList.size());
}

void TQVRContextManager::RegisterContext(TQVRContext* AContext)
{
  std::lock_guard<std::mutex> Guard(FLock);
  // Each context is listed once; a second registration raises and leaves the list as it was.
  if (Contains(FList, AContext))
    throw EQVRContext("Invalid context registration");
  FList.push_back(AContext);
}

void TQVRContextManager::UnregisterContext(TQVRContext* AContext)
{
  std::lock_guard<std::mutex> Guard(FLock);
  if (!Contains(FList, AContext))
    throw EQVRContext("Invalid context registration");
  RemoveFrom(FList, AContext);
}

void TQVRContextManager::Terminate()
{
  TQVRContextManager*& M = GlobalManager();
  // While contexts are still listed the manager stays alive, because their destructors lock it and
  // unregister from it.
  if (M && M->ContextCount() == 0) {
    delete M;
    M = nullptr;
  }
}

// TQVRContextHandle

TQVRContextHandle::~TQVRContextHandle()
{
  // Derived handles release their names in their own destructors, where DeleteName still
  // reaches their kind; a name left here is only forgotten.
  if (FOwnerContext) {
    // Without this the context would keep a pointer to a destroyed handle and use it in
    // DestroyRenderContext.
    auto& L = FOwnerContext->FOwnedHandles;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
  }
}

// Does nothing when the handle has a name already. The context current on this thread becomes the
// owner; if generation yields 0, the handle stays without name and owner and a later call tries
// again.
void TQVRContextHandle::AllocateName()
{
  if (FName != 0)
    return;
  FName = GenerateName();
  if (FName != 0) {
    FOwnerContext = CurrentContext;
    if (FOwnerContext)
      FOwnerContext->FOwnedHandles.push_back(this);
  }
}

// Deletes the name in a context that knows it. If the current context is the owner or shares with
// it, that is done directly; otherwise the current context is left, the owner entered for the
// deletion, and the former one entered again. Calling it twice is harmless because the name is 0
// afterwards.
void TQVRContextHandle::ReleaseName()
{
  if (FName == 0)
    return;
  TQVRContext* Owner = FOwnerContext;
  if (!Owner) {
    // Made while no engine context was current: freed in whatever context is current.
    DeleteName();
    FName = 0;
    return;
  }
  auto& L = Owner->FOwnedHandles;
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  TQVRContext* Current = CurrentContext;
  if (Current == Owner || (Current && Contains(Current->FSharingList, Owner))) {
    DeleteName();
  } else if (Owner->IsValid()) {
    // Why only a valid owner is entered: entering a destroyed context would raise from a destructor;
    // a name whose context is gone is simply dropped.
    if (Current)
      Current->Leave();
    try {
      Owner->Enter();
      // The inner try keeps Enter and Leave of the owner balanced when the deletion throws.
      try {
        DeleteName();
      } catch (...) {
        Owner->Leave();
        throw;
      }
      Owner->Leave();
    } catch (...) {
      // Restores the caller's context before passing the error on, and clears the name so that the
      // destructor does not try the deletion again.
      if (Current)
        Current->Enter();
      FName = 0;
      FOwnerContext = nullptr;
      throw;
    }
    if (Current)
      Current->Enter();
  }
  FName = 0;
  FOwnerContext = nullptr;
}

// Leaves the GL object alone: the handle just stops referring to it, and no context needs to be
// current.
void TQVRContextHandle::ForgetName()
{
  if (FOwnerContext) {
    auto& L = FOwnerContext->FOwnedHandles;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
  }
  FName = 0;
  FOwnerContext = nullptr;
}

// The name belongs to no context's list, so DestroyRenderContext neither deletes it nor hands it
// over. The caller must release it with a suitable context current. Call it only without a name,
// as a name held before is overwritten.
void TQVRContextHandle::AllocateUntrackedName()
{
  FName = GenerateName();
  FOwnerContext = nullptr;
}

void TQVRContextHandle::ReleaseUntrackedName()
{
  if (FName != 0)
    DeleteName();
  FName = 0;
  FOwnerContext = nullptr;
}

// Handle kinds

namespace {

// One name from a glGen* entry point; 0 when the driver lacks it.
GLuint ContextGenerateOne(void (*AGen)(GLsizei, GLuint*))
{
  // Stays 0 when the entry point is missing, which AllocateName takes as no name.
  GLuint Name = 0;
  if (AGen)
    AGen(1, &Name);
  return Name;
}

void ContextDeleteOne(void (*ADelete)(GLsizei, const GLuint*), GLuint AName) { ADelete(1, &AName); }

// The status a glGetObjectParameterivARB query gives an object: compiled, linked or validated.
bool ContextObjectStatus(GLhandleARB AObject, GLenum AStatus)
{
  GLint Status = 0;
  glGetObjectParameterivARB(AObject, AStatus, &Status);
  return Status != 0;
}

// A render-buffer storage setting: a change asks for new storage.
template<class T>
void ContextChangeStorage(T& AField, T AValue, bool& AAllocated)
{
  if (AField != AValue) {
    AField = AValue;
    AAllocated = false;
  }
}

}  // namespace

TQVRVirtualHandle::~TQVRVirtualHandle() { ReleaseName(); }

// The name comes from the OnAllocate callback; without one the result is 0 and the handle stays
// unallocated.
Cardinal TQVRVirtualHandle::GenerateName()
{
  Cardinal Name = 0;
  if (OnAllocate)
    OnAllocate(*this, Name);
  return Name;
}

void TQVRVirtualHandle::DeleteName()
{
  DrainGLErrors();
  if (OnFree) {
    // The callback works on a local copy; the stored name is cleared by whoever called DeleteName.
    Cardinal Name_ = Name();
    OnFree(*this, Name_);
  }
  RaiseOnGLError();
}

void CompileDisplayList(Cardinal AName, const std::function<void()>& ADraw)
{
  glNewList(AName, GL_COMPILE);
  try {
    ADraw();
  } catch (...) {
    // The list must be closed even when ADraw throws, or the GL commands that follow would still
    // be recorded into it and not executed.
    glEndList();
    throw;
  }
  glEndList();
}

TQVRListHandle::~TQVRListHandle() { ReleaseName(); }

Cardinal TQVRListHandle::GenerateName() { return glGenLists ? glGenLists(1) : 0; }

void TQVRListHandle::DeleteName()
{
  DrainGLErrors();
  glDeleteLists(Name(), 1);
  RaiseOnGLError();
}

TQVRBufferHandle::~TQVRBufferHandle() { ReleaseName(); }

Cardinal TQVRBufferHandle::GenerateName() { return ContextGenerateOne(glGenBuffersARB); }

void TQVRBufferHandle::DeleteName()
{
  // Reads away an error flag left by earlier calls, so that the check after the deletion does not
  // report it.
  glGetError();
  ContextDeleteOne(glDeleteBuffersARB, Name());
  RaiseOnGLError();
}

TQVRTextureHandle::~TQVRTextureHandle() { ReleaseName(); }

Cardinal TQVRTextureHandle::GenerateName() { return ContextGenerateOne(glGenTextures); }

void TQVRTextureHandle::DeleteName()
{
  glGetError();
  ContextDeleteOne(glDeleteTextures, Name());
  RaiseOnGLError();
}

TQVROcclusionQueryHandle::~TQVROcclusionQueryHandle() { ReleaseName(); }

Cardinal TQVROcclusionQueryHandle::GenerateName() { return ContextGenerateOne(glGenQueriesARB); }

void TQVROcclusionQueryHandle::DeleteName()
{
  glGetError();
  ContextDeleteOne(glDeleteQueriesARB, Name());
  RaiseOnGLError();
}

void TQVROcclusionQueryHandle::BeginQuery()
{
  glBeginQueryARB(GL_SAMPLES_PASSED_ARB, Name());
  FActive = true;
}

void TQVROcclusionQueryHandle::EndQuery()
{
  FActive = false;
  glEndQueryARB(GL_SAMPLES_PASSED_ARB);
}

Integer TQVROcclusionQueryHandle::GetPassedSamples()
{
  // Call it after EndQuery. Asking for the result makes GL wait until the count is ready, so an
  // early call can stall the caller.
  GLuint Result = 0;
  glGetQueryObjectuivARB(Name(), GL_QUERY_RESULT_ARB, &Result);
  return static_cast<Integer>(Result);
}

TQVRGLSLHandle::~TQVRGLSLHandle() { ReleaseName(); }

void TQVRGLSLHandle::DeleteName()
{
  DrainGLErrors();
  glDeleteObjectARB(Name());
  RaiseOnGLError();
}

String TQVRGLSLHandle::GetInfoLog() const
{
  GLint Length = 0;
  glGetObjectParameterivARB(Name(), GL_OBJECT_INFO_LOG_LENGTH_ARB, &Length);
  if (Length <= 0)
    return String();
  // The reported length includes the closing zero, the written count does not: for a log of "ok"
  // the length is 3, the count 2, and the string is cut to 2. The clamp keeps an odd count from
  // the driver within the buffer.
  String Log(static_cast<size_t>(Length), '\0');
  GLsizei Written = 0;
  glGetInfoLogARB(Name(), Length, &Written, Log.data());
  Log.resize(static_cast<size_t>(std::clamp<GLsizei>(Written, 0, Length)));
  return Log;
}

Cardinal TQVRShaderHandle::GenerateName()
{
  return glCreateShaderObjectARB ? glCreateShaderObjectARB(FShaderType) : 0;
}

void TQVRShaderHandle::SetShaderSource(const String& ASource)
{
  const GLcharARB* Text = ASource.c_str();
  // The null length array tells GL that the text ends at its zero character.
  glShaderSourceARB(Name(), 1, &Text, nullptr);
}

bool TQVRShaderHandle::CompileShader()
{
  glCompileShaderARB(Name());
  return ContextObjectStatus(Name(), GL_OBJECT_COMPILE_STATUS_ARB);
}

Cardinal TQVRProgramHandle::GenerateName()
{
  return glCreateProgramObjectARB ? glCreateProgramObjectARB() : 0;
}

void TQVRProgramHandle::AttachShader(const TQVRShaderHandle& AShader) { glAttachObjectARB(Name(), AShader.Name()); }

// Takes over the shader, which must already have a name. Compiles it, attaches it to this program
// and releases it; on failure it throws EQVRShader with the class name and the log, and nothing is
// attached.
void TQVRProgramHandle::CompileAndAttach(std::unique_ptr<TQVRShaderHandle> AShader, const String& ASource,
                                         bool AFailOnWarning)
{
  AShader->SetShaderSource(ASource);
  bool Ok = AShader->CompileShader();
  const String Log = AShader->GetInfoLog();
  if (Ok && AFailOnWarning) {
    String Lower = Log;
    // Compares a lower-case copy, so "Warning" and "WARNING" count too, while the message keeps
    // the original text. The cast to unsigned char is needed because tolower is undefined for
    // negative values.
    for (char& C : Lower)
      C = static_cast<char>(tolower(static_cast<unsigned char>(C)));
    Ok = Lower.find("warning") == String::npos;
  }
  // A shader name may be tracked by a context or not, and each kind has its own release. After
  // either the name is 0, so the shader's destructor has nothing left to delete.
  const auto ReleaseShader = [&AShader] {
    if (AShader->OwnerContext())
      AShader->ReleaseName();
    else
      AShader->ReleaseUntrackedName();
  };
  if (!Ok) {
    const String Message = String(AShader->ClassName()) + ": " + Log;
    ReleaseShader();
    throw EQVRShader(Message);
  }
  AttachShader(*AShader);
  // GL keeps a deleted shader object for as long as it is attached to a program, so it can be
  // released before linking.
  ReleaseShader();
  RaiseOnGLError();
}

// Call it after the shaders are attached. Uniform locations can be asked for only once linking has
// succeeded, and a new link can change them.
bool TQVRProgramHandle::LinkProgram()
{
  glLinkProgramARB(Name());
  return ContextObjectStatus(Name(), GL_OBJECT_LINK_STATUS_ARB);
}

bool TQVRProgramHandle::ValidateProgram()
{
  glValidateProgramARB(Name());
  return ContextObjectStatus(Name(), GL_OBJECT_VALIDATE_STATUS_ARB);
}

Integer TQVRProgramHandle::GetAttribLocation(const String& AName) const
{
  return glGetAttribLocationARB(Name(), AName.c_str());
}

Integer TQVRProgramHandle::GetUniformLocation(const String& AName) const
{
  // The result is -1 for a name the linked program does not use; GL silently ignores a uniform set
  // at -1.
  return glGetUniformLocationARB(Name(), AName.c_str());
}

void TQVRProgramHandle::UseProgram() { glUseProgramObjectARB(Name()); }
void TQVRProgramHandle::StopUsingProgram() { glUseProgramObjectARB(0); }

// The setters by name look the location up at each call; code that sets a uniform often can fetch
// it once and use the At forms. The program must be in use, as GL writes to the active one.
void TQVRProgramHandle::SetUniform1f(const String& AName, Single AValue)
{
  SetUniform1fAt(GetUniformLocation(AName), AValue);
}

void TQVRProgramHandle::SetUniform1i(const String& AName, Integer AValue)
{
  SetUniform1iAt(GetUniformLocation(AName), AValue);
}

void TQVRProgramHandle::SetUniform2f(const String& AName, const TTexPoint& AValue)
{
  SetUniform2fAt(GetUniformLocation(AName), AValue);
}

void TQVRProgramHandle::SetUniform4f(const String& AName, const TVector4f& AValue)
{
  SetUniform4fAt(GetUniformLocation(AName), AValue);
}

void TQVRProgramHandle::SetUniform1fAt(Integer ALocation, Single AValue) { glUniform1fARB(ALocation, AValue); }
void TQVRProgramHandle::SetUniform1iAt(Integer ALocation, Integer AValue) { glUniform1iARB(ALocation, AValue); }

void TQVRProgramHandle::SetUniform2fAt(Integer ALocation, const TTexPoint& AValue)
{
  glUniform2fARB(ALocation, AValue.S, AValue.T);
}

void TQVRProgramHandle::SetUniform3fAt(Integer ALocation, const TVector3f& AValue)
{
  glUniform3fARB(ALocation, AValue.X, AValue.Y, AValue.Z);
}

void TQVRProgramHandle::SetUniform4fAt(Integer ALocation, const TVector4f& AValue)
{
  glUniform4fARB(ALocation, AValue.X, AValue.Y, AValue.Z, AValue.W);
}

void TQVRProgramHandle::SetUniformMatrix4fAt(Integer ALocation, const TMatrix4f& AValue)
{
  // Passes the address of the first of 16 consecutive floats. With GL_FALSE nothing is transposed,
  // so V[0] becomes the first column of the shader's matrix.
  glUniformMatrix4fvARB(ALocation, 1, GL_FALSE, &AValue.V[0].X);
}

// Render buffers

TQVRRBOHandle::~TQVRRBOHandle() { ReleaseName(); }

Cardinal TQVRRBOHandle::GenerateName() { return ContextGenerateOne(glGenRenderbuffersEXT); }

void TQVRRBOHandle::DeleteName()
{
  glGetError();
  if (!ReleaseSuppressed)
    ContextDeleteOne(glDeleteRenderbuffersEXT, Name());
  // A name allocated later is a new object without storage, so AllocateStorage must run again for
  // it.
  FStorageAllocated = false;
  RaiseOnGLError();
}

// Like the three setters below, it only marks the storage as outdated when the value really
// changes. The name is kept, and AllocateStorage sets the new storage on it.
void TQVRRBOHandle::SetStorageFormat(Cardinal AValue) { ContextChangeStorage(FStorageFormat, AValue, FStorageAllocated); }

void TQVRRBOHandle::SetStorageWidth(Integer AValue) { ContextChangeStorage(FStorageWidth, AValue, FStorageAllocated); }

void TQVRRBOHandle::SetStorageHeight(Integer AValue) { ContextChangeStorage(FStorageHeight, AValue, FStorageAllocated); }

void TQVRRBOHandle::SetSampleMode(TQVRAntiAliasing AValue) { ContextChangeStorage(FSampleMode, AValue, FStorageAllocated); }

// Creates the name if needed and gives it storage with the best sample mode the driver offers.
// Does nothing when the storage is up to date or no name could be made; otherwise the render
// buffer stays bound afterwards.
void TQVRRBOHandle::AllocateStorage()
{
  if (Name() == 0)
    AllocateName();
  if (Name() == 0 || FStorageAllocated)
    return;
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, Name());
  enum { Plain, Multi, Coverage } Kind = Plain;
  GLint Samples = 0;
  if (FSampleMode != aaNone && GL_EXT_framebuffer_multisample && GL_EXT_framebuffer_blit) {
    GLint Max = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &Max);
    // Falls back to what GL_MAX_SAMPLES_EXT allows: aa4x with a maximum of 2 gets 2 samples, and
    // aa2x with a maximum of 1 stays plain.
    switch (FSampleMode) {
      case aa2x:
        if (Max >= 2) { Kind = Multi; Samples = 2; }
        break;
      case aa2xHQ:
        if (Max >= 2) { Kind = Coverage; Samples = 2; }
        break;
      case aa4x:
        if (Max >= 4) { Kind = Multi; Samples = 4; }
        else if (Max >= 2) { Kind = Multi; Samples = 2; }
        break;
      case aa4xHQ:
        if (Max >= 4) { Kind = Coverage; Samples = 4; }
        else if (Max >= 2) { Kind = Coverage; Samples = 2; }
        break;
      default:
        break;
    }
  }
  // Without the coverage extension the HQ modes use ordinary multisampling with the sample count
  // already chosen, so aa4xHQ still gets 4 when the maximum is 4.
  if (Kind == Coverage && !GL_NV_framebuffer_multisample_coverage)
    Kind = Multi;
  switch (Kind) {
    case Plain:
      glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, FStorageFormat, FStorageWidth, FStorageHeight);
      break;
    case Multi:
      glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, Samples, FStorageFormat, FStorageWidth,
                                          FStorageHeight);
      break;
    case Coverage:
      glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER_EXT, Samples, Samples, FStorageFormat,
                                                 FStorageWidth, FStorageHeight);
      break;
  }
  FStorageAllocated = true;
}

void TQVRRBOHandle::AbandonName()
{
  ForgetName();
  FStorageAllocated = false;
}

// Frame buffers

namespace {

struct TFramebufferStatusText
{
  GLenum Status;
  const char* Text;
};

const TFramebufferStatusText FramebufferStatusTexts[] = {
    {0x8CD6, "Incomplete attachment"},   {0x8CD7, "Missing attachment"},
    {0x8CD8, "Duplicate attachment"},    {0x8CD9, "Incomplete dimensions"},
    {0x8CDA, "Incomplete formats"},      {0x8CDB, "Incomplete draw buffer"},
    {0x8CDC, "Incomplete read buffer"},  {0x8CDD, "Framebuffer unsupported"},
    {0x8D56, "Incomplete multisample buffer"},
};

}  // namespace

TQVRFBOHandle::~TQVRFBOHandle()
{
  // DeleteName frees the owned render buffer too, but a handle without a name never gets there;
  // the reset covers that case.
  ReleaseName();
  FOwnedRenderBuffer.reset();
}

Cardinal TQVRFBOHandle::GenerateName() { return ContextGenerateOne(glGenFramebuffersEXT); }

void TQVRFBOHandle::ClearState()
{
  FBound = false;
  FRenderBuffer = nullptr;
  FRenderBufferIsExternal = false;
  FDepthOnly = false;
}

void TQVRFBOHandle::DeleteName()
{
  glGetError();
  // The owned render buffer goes first. Its destructor takes it off its context's list, which is
  // why DestroyRenderContext takes handles one at a time.
  FreeRenderBuffer();
  if (!ReleaseSuppressed)
    ContextDeleteOne(glDeleteFramebuffersEXT, Name());
  SetName(0);
  ClearState();
  RaiseOnGLError();
}

void TQVRFBOHandle::BindFramebuffer()
{
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Name());
  FBound = true;
}

// Why not 0: where a toolkit gives the view a frame buffer object of its own, that is the default.
void TQVRFBOHandle::UnbindFramebuffer()
{
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, TGLPlatformContext::CurrentDefaultFramebuffer());
  FBound = false;
}

void TQVRFBOHandle::SetDrawBuffer(Cardinal ABuffer) { glDrawBuffer(ABuffer); }

void TQVRFBOHandle::SetDrawBuffers(Integer ACount, const Cardinal* ABuffers) { glDrawBuffersARB(ACount, ABuffers); }

void TQVRFBOHandle::SetReadBuffer(Cardinal ABuffer) { glReadBuffer(ABuffer); }

// Examines the frame buffer that is bound, so call it between BindFramebuffer and
// UnbindFramebuffer. A status not in the table raises the general message.
void TQVRFBOHandle::CheckCompleteness()
{
  const GLenum Status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (Status == GL_FRAMEBUFFER_COMPLETE_EXT)
    return;
  for (const TFramebufferStatusText& T : FramebufferStatusTexts)
    if (T.Status == Status)
      throw Exception(T.Text);
  throw Exception("Framebuffer object status is invalid");
}

void TQVRFBOHandle::AttachRenderBuffer(Cardinal AAttachment, TQVRRBOHandle* ARenderBuffer)
{
  if (!ARenderBuffer)
    return;
  // Storage comes first, because AllocateStorage also creates the name that is attached below. The
  // attachment goes to the bound frame buffer.
  if (!ARenderBuffer->StorageAllocated())
    ARenderBuffer->AllocateStorage();
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, AAttachment, GL_RENDERBUFFER_EXT, ARenderBuffer->Name());
}

std::unique_ptr<TQVRRBOHandle> TQVRFBOHandle::CreateRenderBuffer(Cardinal AAttachment, Cardinal AFormat,
                                                                 Integer AWidth, Integer AHeight)
{
  // The caller owns the result and must keep it for as long as the frame buffer uses it.
  auto Result = std::make_unique<TQVRRBOHandle>();
  Result->SetStorageFormat(AFormat);
  Result->SetStorageWidth(AWidth);
  Result->SetStorageHeight(AHeight);
  AttachRenderBuffer(AAttachment, Result.get());
  return Result;
}

void TQVRFBOHandle::AttachTexture1D(Cardinal AAttachment, Cardinal ATarget, Cardinal ATexture, Integer ALevel)
{
  glFramebufferTexture1DEXT(GL_FRAMEBUFFER_EXT, AAttachment, ATarget, ATexture, ALevel);
}

void TQVRFBOHandle::AttachTexture2D(Cardinal AAttachment, Cardinal ATarget, Cardinal ATexture, Integer ALevel)
{
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, AAttachment, ATarget, ATexture, ALevel);
}

void TQVRFBOHandle::AttachTexture3D(Cardinal AAttachment, Cardinal ATarget, Cardinal ATexture, Integer ALevel,
                                    Integer ALayer)
{
  glFramebufferTexture3DEXT(GL_FRAMEBUFFER_EXT, AAttachment, ATarget, ATexture, ALevel, ALayer);
}

void TQVRFBOHandle::AttachTextureByTarget(Cardinal AAttachment, Cardinal ATarget, Cardinal ATexture)
{
  if (ATarget == GL_TEXTURE_1D)
    AttachTexture1D(AAttachment, ATarget, ATexture, 0);
  else if (ATarget == GL_TEXTURE_3D)
    AttachTexture3D(AAttachment, ATarget, ATexture, 0, 0);
  else
    AttachTexture2D(AAttachment, ATarget, ATexture, 0);
}

// Leaves the frame buffer bound for the texture attachments that follow. Given a render buffer, it
// resizes and attaches that one; given none, it makes its own 24-bit depth buffer, except with
// ADepthOnly, where the texture will serve as the depth attachment.
void TQVRFBOHandle::PrepareRenderBuffer(Integer AWidth, Integer AHeight, TQVRRBOHandle* ARenderBuffer,
                                        bool ADepthOnly)
{
  if (Name() == 0)
    AllocateName();
  // Frees an owned buffer from an earlier call; one supplied by the caller is only forgotten.
  FreeRenderBuffer();
  FRenderBuffer = ARenderBuffer;
  FRenderBufferIsExternal = ARenderBuffer != nullptr;
  FDepthOnly = ADepthOnly;
  BindFramebuffer();
  if (!ARenderBuffer && !ADepthOnly) {
    FOwnedRenderBuffer = CreateRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT24, AWidth, AHeight);
    FRenderBuffer = FOwnedRenderBuffer.get();
  } else if (ARenderBuffer) {
    // With an unchanged size the setters do not touch the storage, so one external buffer can
    // serve several frame buffers without being allocated anew.
    ARenderBuffer->SetStorageWidth(AWidth);
    ARenderBuffer->SetStorageHeight(AHeight);
    AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, ARenderBuffer);
  }
}

void TQVRFBOHandle::AttachTextureTarget(Cardinal ATarget, Cardinal ATexture, Integer AWidth, Integer AHeight,
                                        TQVRRBOHandle* ARenderBuffer, bool ADepthOnly)
{
  PrepareRenderBuffer(AWidth, AHeight, ARenderBuffer, ADepthOnly);
  AttachTextureByTarget(ADepthOnly ? GL_DEPTH_ATTACHMENT_EXT : GL_COLOR_ATTACHMENT0_EXT, ATarget, ATexture);
  if (ADepthOnly) {
    // With no colour attachment, the draw and read buffers must be off, or the completeness check
    // would fail.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  CheckCompleteness();
  UnbindFramebuffer();
}

void TQVRFBOHandle::AttachColorAndDepthTextures(Cardinal ATarget, Cardinal ADepthTexture, Cardinal AColorTexture,
                                                Integer AWidth, Integer AHeight, TQVRRBOHandle* ARenderBuffer)
{
  PrepareRenderBuffer(AWidth, AHeight, ARenderBuffer, false);
  // Attached after PrepareRenderBuffer, so the texture takes the place of the render buffer at the
  // depth attachment point.
  AttachTextureByTarget(GL_DEPTH_ATTACHMENT_EXT, ATarget, ADepthTexture);
  AttachTextureByTarget(GL_COLOR_ATTACHMENT0_EXT, ATarget, AColorTexture);
  CheckCompleteness();
  UnbindFramebuffer();
}

void TQVRFBOHandle::FreeRenderBuffer()
{
  // An external buffer belongs to the caller and is never freed here.
  if (FRenderBuffer && !FRenderBufferIsExternal && FOwnedRenderBuffer)
    FOwnedRenderBuffer.reset();
  FRenderBuffer = nullptr;
  FRenderBufferIsExternal = false;
}

void TQVRFBOHandle::AbandonNames()
{
  // The render buffer must forget its name before the reset; otherwise its destructor would try to
  // delete the name in GL.
  if (FOwnedRenderBuffer)
    FOwnedRenderBuffer->AbandonName();
  FOwnedRenderBuffer.reset();
  ForgetName();
  ClearState();
}
