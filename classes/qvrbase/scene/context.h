// context.h - rendering contexts with nested activation and object sharing, the context manager,
// and the handles that own OpenGL object names and free them in the context that made them.
// Contexts render on the thread that activates them; the current context is kept per thread and
// the manager's registry is the only structure guarded by a lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "rtl/exceptions.h"
#include "rtl/sets.h"

class TGLPlatformContext;
class TQVRContextHandle;
class TQVRContextManager;
class TQVRRBOHandle;

// Context and handle misuse.
class EQVRContext : public Exception { public: using Exception::Exception; };
// GLSL compile failures: the handle's class name, ": " and the info log.
class EQVRShader : public EQVRContext { public: using EQVRContext::EQVRContext; };
// A pending OpenGL error, raised only while IgnoreGLErrors is off.
class EOpenGLError : public Exception { public: using Exception::Exception; };

enum TQVRAntiAliasing { aaDefault, aaNone, aa2x, aa2xHQ, aa4x, aa4xHQ };
enum TQVRRenderTextureTarget { rttCubeMap, rtt1D, rtt2D };
enum TQVRRenderTextureFormat { rtfRGB, rtfRGBA };
enum TQVRContextOption { rcoDoubleBuffered, rcoStereo };

using TQVRContextOptions = TSet<TQVRContextOption, rcoStereo>;

// On in every program: pending GL errors are drained, not raised.
extern bool IgnoreGLErrors;
bool GLReleaseSuppressed();
// While on, Leave keeps the GL context current and render-buffer and frame-buffer handles skip
// their GL deletion; DestroyRenderContext turns it off.
void SetGLReleaseSuppressed(bool AValue);

// Reads glGetError; drains up to 7 more pending errors; raises EOpenGLError with the text of the
// first unless IgnoreGLErrors is on.
void RaiseOnGLError();
// Reads glGetError until it returns 0, at most 7 reads.
void DrainGLErrors();

class TQVRContext
{
public:
  TQVRContext();                               // registers with the context manager
  virtual ~TQVRContext();                      // unregisters; derived classes destroy the GL context
  TQVRContext(const TQVRContext&) = delete;
  TQVRContext& operator=(const TQVRContext&) = delete;

  // Pixel-format settings: the setters raise "Cannot alter an active context" while active and
  // take effect at the next creation.
  Integer ColorBits() const { return FColorBits; }
  void SetColorBits(Integer AValue);
  Integer AlphaBits() const { return FAlphaBits; }
  void SetAlphaBits(Integer AValue);
  Integer DepthBits() const { return FDepthBits; }
  void SetDepthBits(Integer AValue);
  Integer StencilBits() const { return FStencilBits; }
  void SetStencilBits(Integer AValue);
  Integer AccumBits() const { return FAccumBits; }
  void SetAccumBits(Integer AValue);
  Integer AuxBuffers() const { return FAuxBuffers; }
  void SetAuxBuffers(Integer AValue);
  TQVRAntiAliasing AntiAliasing() const { return FAntiAliasing; }
  void SetAntiAliasing(TQVRAntiAliasing AValue);
  TQVRContextOptions Options() const { return FOptions; }
  void SetOptions(TQVRContextOptions AValue);
  bool RenderTexture() const { return FRenderTexture; }
  void SetRenderTexture(bool AValue);
  bool RenderDepthTexture() const { return FRenderDepthTexture; }
  void SetRenderDepthTexture(bool AValue);
  bool RenderTextureMipMap() const { return FRenderTextureMipMap; }
  void SetRenderTextureMipMap(bool AValue);
  TQVRRenderTextureFormat RenderTextureFormat() const { return FRenderTextureFormat; }
  void SetRenderTextureFormat(TQVRRenderTextureFormat AValue);
  TQVRRenderTextureTarget RenderTextureTarget() const { return FRenderTextureTarget; }
  void SetRenderTextureTarget(TQVRRenderTextureTarget AValue);

  TQVRContextManager* Manager() const { return FManager; }
  Integer ActivationCount() const { return FActivationCount; }
  Byte Acceleration() const { return FAcceleration;}   // 0 unknown, 1 hardware, 2 generic
  const std::vector<TQVRContext*>& SharingList() const { return FSharingList; }
  const std::vector<TQVRContextHandle*>& OwnedHandles() const { return FOwnedHandles; }

  bool IsActive() const { return FActivationCount > 0; }
  void SetActive(bool AFlag);                  // false leaves every nested activation
  // ADC: the window (a TGLSurface) or nullptr for a context that renders into frame buffer objects.
  void CreateForDC(void* ADC);
  void CreateOffscreen(void* AOutputDC, Integer AWidth, Integer AHeight);
  void ShareObjectsWith(TQVRContext* AOther);
  void PropagateSharingList();
  TQVRContext* FindSharingContext() const;
  // Makes the context current on the first activation. When another context was current, the
  // last Leave makes that one current again if it is still active.
  void Enter();
  void Leave();                                // "Unbalanced context activations" below zero
  void DestroyRenderContext();

  virtual void BindToTexture() = 0;
  virtual void ReleaseFromTexture() = 0;
  virtual void SetPbufferCubeFace(Integer AFace) = 0;
  virtual bool IsValid() const = 0;
  virtual void SwapBuffers() = 0;
  virtual void* GetOutputDC() const = 0;

protected:
  virtual void CreateOnDC(void* ADC) = 0;
  virtual void CreateOffscreenContext(void* AOutputDC, Integer AWidth, Integer AHeight) = 0;
  virtual void ShareWith(TQVRContext* AOther) = 0;
  virtual void DestroyGLContext() = 0;
  virtual void MakeCurrent() = 0;
  virtual void ReleaseCurrent() = 0;

  void SetAcceleration(Byte AValue) { FAcceleration = AValue; }

private:
  friend class TQVRContextHandle;
  friend class TQVRContextManager;
  void CheckInactive() const;

  Integer FColorBits = 32;
  Integer FAlphaBits = 0;
  Integer FDepthBits = 0;
  Integer FStencilBits = 0;
  Integer FAccumBits = 0;
  Integer FAuxBuffers = 0;
  TQVRAntiAliasing FAntiAliasing = aaDefault;
  TQVRContextOptions FOptions;
  TQVRContextManager* FManager = nullptr;      // not owned
  Integer FActivationCount = 0;
  std::vector<TQVRContext*> FSharingList;       // not owned
  std::vector<TQVRContextHandle*> FOwnedHandles; // not owned
  bool FRenderTexture = false;
  bool FRenderDepthTexture = false;
  bool FRenderTextureMipMap = false;
  TQVRRenderTextureFormat FRenderTextureFormat = rtfRGB;
  TQVRRenderTextureTarget FRenderTextureTarget = rtt2D;
  Byte FAcceleration = 0;
  TQVRContext* FPrevious = nullptr;            // current before the first Enter; not owned
};

// The context current on the calling thread, or nullptr.
TQVRContext* GetCurrentRenderContext();

// When off, DestroyGLContext keeps the platform context alive (it is never freed).
extern bool DeleteWGLContexts;
// How many platform contexts DestroyGLContext has kept so far.
Integer KeptWGLContextCount();

// The rendering context of this platform: a window context for a TGLSurface, a headless context
// without a default frame buffer for no window, and a headless pbuffer context off screen.
// Render-to-texture binding is not offered (the WGL_ARB_render_texture flag stays off).
class TQVRWin32Context : public TQVRContext
{
public:
  TQVRWin32Context();
  ~TQVRWin32Context() override;                // destroys the GL context first

  // Why empty: pbuffers here are never bound as textures; render-to-texture goes through frame
  // buffer objects.
  void BindToTexture() override {}
  void ReleaseFromTexture() override {}
  void SetPbufferCubeFace(Integer) override {}
  bool IsValid() const override { return FRenderingContext != nullptr; }
  void SwapBuffers() override;
  void* GetOutputDC() const override { return FOutputDC; }
  TGLPlatformContext* RenderingContext() const { return FRenderingContext.get(); }

protected:
  void CreateOnDC(void* ADC) override;
  void CreateOffscreenContext(void* AOutputDC, Integer AWidth, Integer AHeight) override;
  void ShareWith(TQVRContext* AOther) override;
  void DestroyGLContext() override;
  void MakeCurrent() override;
  void ReleaseCurrent() override;

private:
  void TakePlatformContext(std::unique_ptr<TGLPlatformContext> AContext, void* AOutputDC);
  // Why no WGL fields: the platform context (EGL, SDL or Qt) holds the context and its pbuffer, and
  // a TGLPixelFormat stands for the WGL attribute lists.
  std::unique_ptr<TGLPlatformContext> FRenderingContext;
  void* FOutputDC = nullptr;                   // not owned
};

using TQVRContextClass = std::function<std::unique_ptr<TQVRContext>()>;
// Appends a context class to the classes of new contexts (TQVRWin32Context is registered at start).
void AddRenderContextClass(TQVRContextClass AClass);

class TQVRContextManager
{
public:
  TQVRContextManager();
  ~TQVRContextManager();

  // A new context of the first registered class with this manager, or nullptr without a class.
  std::unique_ptr<TQVRContext> NewContext();
  Integer ContextCount() const;
  void RegisterContext(TQVRContext* AContext);     // "Invalid context registration" when listed
  void UnregisterContext(TQVRContext* AContext);   // the same message when not listed
  // Frees the global manager when no context is registered any more.
  static void Terminate();

private:
  friend class TQVRContext;
  mutable std::mutex FLock;
  std::vector<TQVRContext*> FList;             // not owned
};

// The global context manager; made on first use, nullptr after Terminate freed it.
TQVRContextManager* QVRContextManager();

// Owns one OpenGL object name, made while a context was current and freed in that context.
class TQVRContextHandle
{
public:
  TQVRContextHandle() = default;
  virtual ~TQVRContextHandle();
  TQVRContextHandle(const TQVRContextHandle&) = delete;
  TQVRContextHandle& operator=(const TQVRContextHandle&) = delete;

  // A new handle of kind T with its name made; "Auto-allocation failed" when AFailIfZero is set
  // and no name came.
  template <class T, class... TArgs>
  static std::unique_ptr<T> CreateAllocated(bool AFailIfZero, TArgs&&... AArgs)
  {
    auto Result = std::make_unique<T>(std::forward<TArgs>(AArgs)...);
    Result->AllocateName();
    if (AFailIfZero && Result->Name() == 0)
      throw EQVRContext("Auto-allocation failed");
    return Result;
  }

  Cardinal Name() const { return FName; }
  TQVRContext* OwnerContext() const { return FOwnerContext; }
  virtual const char* ClassName() const { return "TQVRContextHandle"; }
  virtual bool IsTransferable() const { return true; }

  // Makes a name in the current context, which becomes the owner. Needs Name 0.
  void AllocateName();
  // Frees the name in its owner, activating the owner for it when needed.
  void ReleaseName();
  // A name without an owner, not listed; freed by ReleaseUntrackedName in the current context.
  void AllocateUntrackedName();
  void ReleaseUntrackedName();

protected:
  virtual Cardinal GenerateName() = 0;
  virtual void DeleteName() = 0;               // in the current context
  void SetName(Cardinal AName) { FName = AName; }
  // Drops the name and the owner without deleting anything in OpenGL.
  void ForgetName();

private:
  friend class TQVRContext;
  TQVRContext* FOwnerContext = nullptr;        // not owned
  Cardinal FName = 0;
};

class TQVRVirtualHandle : public TQVRContextHandle
{
public:
  using TQVRHandleEvent = std::function<void(TQVRVirtualHandle& AHandle, Cardinal& AName)>;
  ~TQVRVirtualHandle() override;
  const char* ClassName() const override { return "TQVRVirtualHandle"; }
  TQVRHandleEvent OnAllocate;
  TQVRHandleEvent OnFree;

protected:
  Cardinal GenerateName() override;
  void DeleteName() override;
};

// Records what ADraw sends into the display list AName; the list is closed also when ADraw throws.
void CompileDisplayList(Cardinal AName, const std::function<void()>& ADraw);

class TQVRListHandle : public TQVRContextHandle
{
public:
  ~TQVRListHandle() override;
  const char* ClassName() const override { return "TQVRListHandle"; }

protected:
  Cardinal GenerateName() override;
  void DeleteName() override;
};

// A buffer object (vertex or index data kept by the driver).
class TQVRBufferHandle : public TQVRContextHandle
{
public:
  ~TQVRBufferHandle() override;
  const char* ClassName() const override { return "TQVRBufferHandle"; }

protected:
  Cardinal GenerateName() override;
  void DeleteName() override;
};

class TQVRTextureHandle : public TQVRContextHandle
{
public:
  ~TQVRTextureHandle() override;
  const char* ClassName() const override { return "TQVRTextureHandle"; }

protected:
  Cardinal GenerateName() override;
  void DeleteName() override;
};

class TQVROcclusionQueryHandle : public TQVRContextHandle
{
public:
  ~TQVROcclusionQueryHandle() override;
  const char* ClassName() const override { return "TQVROcclusionQueryHandle"; }
  bool Active() const { return FActive; }
  void BeginQuery();
  void EndQuery();
  Integer GetPassedSamples();

protected:
  Cardinal GenerateName() override;
  void DeleteName() override;

private:
  bool FActive = false;
};

class TQVRGLSLHandle : public TQVRContextHandle
{
public:
  ~TQVRGLSLHandle() override;
  const char* ClassName() const override { return "TQVRGLSLHandle"; }
  String GetInfoLog() const;

protected:
  void DeleteName() override;
};

class TQVRShaderHandle : public TQVRGLSLHandle
{
public:
  explicit TQVRShaderHandle(Cardinal AShaderType = 0) : FShaderType(AShaderType) {}
  const char* ClassName() const override { return "TQVRShaderHandle"; }
  Cardinal ShaderType() const { return FShaderType; }
  void SetShaderSource(const String& ASource);
  bool CompileShader();                        // true when the compile status is set

protected:
  Cardinal GenerateName() override;

private:
  Cardinal FShaderType;
};

class TQVRVertexShaderHandle : public TQVRShaderHandle
{
public:
  TQVRVertexShaderHandle() : TQVRShaderHandle(0x8B31) {}
  const char* ClassName() const override { return "TQVRVertexShaderHandle"; }
};

class TQVRFragmentShaderHandle : public TQVRShaderHandle
{
public:
  TQVRFragmentShaderHandle() : TQVRShaderHandle(0x8B30) {}
  const char* ClassName() const override { return "TQVRFragmentShaderHandle"; }
};

class TQVRProgramHandle : public TQVRGLSLHandle
{
public:
  const char* ClassName() const override { return "TQVRProgramHandle"; }
  void AttachShader(const TQVRShaderHandle& AShader);
  // Compiles ASource in a temporary shader handle of kind T and attaches it; EQVRShader with the
  // class name and the info log when it fails (or warns, with AFailOnWarning). The program is
  // unchanged after a failure.
  template <class T>
  void CompileAndAttachShader(const String& ASource, bool AFailOnWarning)
  {
    CompileAndAttach(CreateAllocated<T>(true), ASource, AFailOnWarning);
  }
  // The same with an untracked temporary name: "Couldn't allocate <class>" when no name came.
  template <class T>
  void CompileAndAttachShaderUntracked(const String& ASource, bool AFailOnWarning)
  {
    auto Shader = std::make_unique<T>();
    Shader->AllocateUntrackedName();
    if (Shader->Name() == 0)
      throw EQVRShader(String("Couldn't allocate ") + Shader->ClassName());
    CompileAndAttach(std::move(Shader), ASource, AFailOnWarning);
  }
  bool LinkProgram();
  bool ValidateProgram();
  Integer GetAttribLocation(const String& AName) const;
  Integer GetUniformLocation(const String& AName) const;
  void UseProgram();
  void StopUsingProgram();
  // Setters by name look the location up on every call; the matrix is passed untransposed.
  void SetUniform1f(const String& AName, Single AValue);
  void SetUniform1i(const String& AName, Integer AValue);
  void SetUniform2f(const String& AName, const TTexPoint& AValue);
  void SetUniform4f(const String& AName, const TVector4f& AValue);
  void SetUniform1fAt(Integer ALocation, Single AValue);
  void SetUniform1iAt(Integer ALocation, Integer AValue);
  void SetUniform2fAt(Integer ALocation, const TTexPoint& AValue);
  void SetUniform3fAt(Integer ALocation, const TVector3f& AValue);
  void SetUniform4fAt(Integer ALocation, const TVector4f& AValue);
  void SetUniformMatrix4fAt(Integer ALocation, const TMatrix4f& AValue);

protected:
  Cardinal GenerateName() override;

private:
  void CompileAndAttach(std::unique_ptr<TQVRShaderHandle> AShader, const String& ASource, bool AFailOnWarning);
};

class TQVRRBOHandle : public TQVRContextHandle
{
public:
  ~TQVRRBOHandle() override;
  const char* ClassName() const override { return "TQVRRBOHandle"; }
  Cardinal StorageFormat() const { return FStorageFormat; }
  void SetStorageFormat(Cardinal AValue);
  Integer StorageWidth() const { return FStorageWidth; }
  void SetStorageWidth(Integer AValue);
  Integer StorageHeight() const { return FStorageHeight; }
  void SetStorageHeight(Integer AValue);
  TQVRAntiAliasing SampleMode() const { return FSampleMode; }
  void SetSampleMode(TQVRAntiAliasing AValue);
  bool StorageAllocated() const { return FStorageAllocated; }
  // Makes the storage (multisampled by SampleMode where the driver can) unless it exists.
  void AllocateStorage();
  // Forgets the name without deleting it.
  void AbandonName();

protected:
  Cardinal GenerateName() override;
  void DeleteName() override;

private:
  Cardinal FStorageFormat = 0x81A6;            // GL_DEPTH_COMPONENT24
  Integer FStorageWidth = 512;
  Integer FStorageHeight = 512;
  bool FStorageAllocated = false;
  TQVRAntiAliasing FSampleMode = aaNone;
};

class TQVRFBOHandle : public TQVRContextHandle
{
public:
  ~TQVRFBOHandle() override;
  const char* ClassName() const override { return "TQVRFBOHandle"; }
  bool Bound() const { return FBound; }
  TQVRRBOHandle* RenderBuffer() const { return FRenderBuffer; }
  bool RenderBufferIsExternal() const { return FRenderBufferIsExternal; }
  bool DepthOnly() const { return FDepthOnly; }

  void BindFramebuffer();
  void UnbindFramebuffer();
  void SetDrawBuffer(Cardinal ABuffer);
  void SetDrawBuffers(Integer ACount, const Cardinal* ABuffers);
  void SetReadBuffer(Cardinal ABuffer);
  // Raises Exception with the status text unless the bound frame buffer is complete (it stays bound).
  void CheckCompleteness();
  void AttachRenderBuffer(Cardinal AAttachment, TQVRRBOHandle* ARenderBuffer);
  std::unique_ptr<TQVRRBOHandle> CreateRenderBuffer(Cardinal AAttachment, Cardinal AFormat, Integer AWidth,
                                                    Integer AHeight);
  void AttachTexture1D(Cardinal AAttachment, Cardinal ATarget, Cardinal ATexture, Integer ALevel);
  void AttachTexture2D(Cardinal AAttachment, Cardinal ATarget, Cardinal ATexture, Integer ALevel);
  void AttachTexture3D(Cardinal AAttachment, Cardinal ATarget, Cardinal ATexture, Integer ALevel, Integer ALayer);
  // ARenderBuffer, when given, stays the caller's; without it a depth buffer is made and owned
  // (unless depth-only).
  void AttachTextureTarget(Cardinal ATarget, Cardinal ATexture, Integer AWidth, Integer AHeight,
                           TQVRRBOHandle* ARenderBuffer, bool ADepthOnly);
  void AttachColorAndDepthTextures(Cardinal ATarget, Cardinal ADepthTexture, Cardinal AColorTexture,
                                   Integer AWidth, Integer AHeight, TQVRRBOHandle* ARenderBuffer);
  void FreeRenderBuffer();
  // Forgets the names of the frame buffer and its owned render buffer without deleting them.
  void AbandonNames();

protected:
  Cardinal GenerateName() override;
  void DeleteName() override;

private:
  void PrepareRenderBuffer(Integer AWidth, Integer AHeight, TQVRRBOHandle* ARenderBuffer, bool ADepthOnly);
  void AttachTextureByTarget(Cardinal AAttachment, Cardinal ATarget, Cardinal ATexture);
  void ClearState();
  bool FBound = false;
  TQVRRBOHandle* FRenderBuffer = nullptr;      // owned unless external
  std::unique_ptr<TQVRRBOHandle> FOwnedRenderBuffer;
  bool FRenderBufferIsExternal = false;
  bool FDepthOnly = false;
};
