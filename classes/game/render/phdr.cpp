// phdr.cpp - the pseudo-HDR chain: capture, blur passes and the tone-map composite.
#include "game/render/phdr.h"

#include "platform/gl/gl_platform.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"

namespace {

// Creates (or re-creates) a chain texture of the size and format with clamped edges and linear filters.
void PHDRMakeTexture(TQVRTextureHandle& ATexture, Cardinal ATarget, Integer AWidth, Integer AHeight, GLenum AInternal,
                     GLenum AFormat, GLenum AType)
{
  // A fresh name is made on each call instead of respecifying the old one, so a frame buffer that
  // held the previous name must be given the new texture again.
  ATexture.ReleaseName();
  ATexture.AllocateName();
  glBindTexture(ATarget, ATexture.Name());
  glTexParameteri(ATarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(ATarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(ATarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(ATarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Sampling a depth texture in luminance mode puts the depth value in red, green and blue alike,
  // so a program can read it from any of the three.
  if (AFormat == GL_DEPTH_COMPONENT)
    glTexParameteri(ATarget, GL_DEPTH_TEXTURE_MODE_ARB, GL_LUMINANCE);
  // Null pixels reserve storage only. The contents stay undefined until a pass or a capture draws
  // into the texture.
  glTexImage2D(ATarget, 0, GLint(AInternal), AWidth, AHeight, 0, AFormat, AType, nullptr);
  glBindTexture(ATarget, 0);
}

// The three blur textures and the scene texture share this 8-bit RGB format, so no chain texture
// keeps an alpha channel or values above 1.
void PHDRMakeColorTexture(TQVRTextureHandle& ATexture, Cardinal ATarget, Integer AWidth, Integer AHeight)
{
  PHDRMakeTexture(ATexture, ATarget, AWidth, AHeight, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
}

// A colour texture as the frame buffer's attachment 0 with a depth buffer of its own; raises the
// completeness failure.
void PHDRAttachColor(TQVRFBOHandle& AFbo, Cardinal ATarget, const TQVRTextureHandle& ATexture, Integer AWidth,
                     Integer AHeight)
{
  AFbo.AttachTextureTarget(ATarget, ATexture.Name(), AWidth, AHeight, nullptr, false);
}

// Saves a capability of the state cache and switches it.
struct TPHDRSavedState
{
  TQVRStateCache* Cache;
  TQVRGLState State;
  bool Was;
  // Was is filled in the initializer list, before the body switches the capability, so it holds
  // the value from before the pass.
  TPHDRSavedState(TQVRStateCache* ACache, TQVRGLState AState, bool AOn)
    : Cache(ACache), State(AState), Was(ACache->StateEnabled(AState))
  {
    AOn ? Cache->EnableState(State) : Cache->DisableState(State);
  }
  // Nothing restores on destruction: each user has to call this by hand after its last draw, or
  // the switched state leaks into the rest of the frame.
  void Restore() const { Was ? Cache->EnableState(State) : Cache->DisableState(State); }
};

// Maps a quad centred on the origin to the whole viewport. With a width of 200 the scale is 2/200,
// so the corner at x = 100 lands on clip coordinate 1 and the one at -100 on -1. The projection is
// plain identity, and the matrix mode is left at modelview.
void PHDRPushOrtho(Single AWidth, Single AHeight)
{
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glScalef(2 / AWidth, 2 / AHeight, 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

// Undoes one PHDRPushOrtho and must be paired with it, since each call pops one level of both
// stacks. Modelview comes last so that it is the current mode afterwards.
void PHDRPopOrtho()
{
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace

// Only the wrapper objects are made here; the textures get their names later, from PrepareCapture
// and RenderBlurPasses.
TXPHDR::TXPHDR()
  : FGauss(std::make_unique<TXPHDRGaussShader>()), FFilter(std::make_unique<TXPHDRFilterShader>()),
    FToneMap(std::make_unique<TXPHDRToneMapShader>()), FMaterialLibrary(std::make_unique<TQVRMaterialLibrary>(nullptr)),
    FSceneTexture(std::make_unique<TQVRTextureHandle>()), FDepthTexture(std::make_unique<TQVRTextureHandle>()),
    FBlurA(std::make_unique<TQVRTextureHandle>()), FBlurB(std::make_unique<TQVRTextureHandle>()),
    FBlurC(std::make_unique<TQVRTextureHandle>()), FMultisampleFBO(std::make_unique<TQVRFBOHandle>()),
    FCaptureFBO(std::make_unique<TQVRFBOHandle>()), FBlurFBOA(std::make_unique<TQVRFBOHandle>()),
    FBlurFBOB(std::make_unique<TQVRFBOHandle>()), FBlurFBOC(std::make_unique<TQVRFBOHandle>()),
    FMultisampleColor(std::make_unique<TQVRRBOHandle>()), FMultisampleDepth(std::make_unique<TQVRRBOHandle>())
{
  // Set once, because ReallocateMultisampleBuffers fills in only size and sample mode. The colour
  // format is the one PHDRMakeColorTexture gives the scene texture that the multisample image is
  // blitted into.
  FMultisampleColor->SetStorageFormat(GL_RGB8);
  FMultisampleDepth->SetStorageFormat(GL_DEPTH_COMPONENT);
}

TXPHDR::~TXPHDR()
{
  // This has to come before ReleaseBuffers, which would otherwise release the textures in its own
  // order, all frame buffers first.
  if (ProgramKind() == pkEngine && GetGLVendorKind() != 2)
    ReleaseClassOneTextures();
  ReleaseBuffers();
}

// Why: drivers of the other class fault when a texture goes while a frame buffer still holds it,
// so each colour texture is released with its frame buffer reset and the errors drained.
void TXPHDR::ReleaseClassOneTextures()
{
  const std::pair<TQVRTextureHandle*, TQVRFBOHandle*> Pairs[] = {
    {FSceneTexture.get(), FCaptureFBO.get()}, {FBlurA.get(), FBlurFBOA.get()}, {FBlurB.get(), FBlurFBOB.get()},
    {FBlurC.get(), FBlurFBOC.get()}};
  // Texture first, then its frame buffer's render buffer and name, pair by pair. A texture without
  // a name was not created, so its pair is skipped.
  for (const auto& [Texture, Fbo] : Pairs) {
    if (Texture->Name() == 0)
      continue;
    Texture->ReleaseName();
    Fbo->FreeRenderBuffer();
    Fbo->ReleaseName();
    // The drain stops after six reads, so a driver that keeps reporting an error cannot hold the
    // destructor in an endless loop.
    for (int I = 0; I < 6 && glGetError() != GL_NO_ERROR; ++I) {
    }
  }
}

// Needs loaded GL extensions, so the answer is meaningful only once a context exists.
// FCaptureRefused is never set back in this class, so after one refusal the result stays false for
// the life of the object.
bool TXPHDR::HDRSupport() const
{
  return !FCaptureRefused && GL_EXT_framebuffer_object && GL_ARB_shader_objects && GL_ARB_fragment_shader &&
         GL_ARB_vertex_shader && GL_ARB_texture_float && (GL_EXT_texture_rectangle || GL_ARB_texture_non_power_of_two);
}

bool TXPHDR::DOFSupport() const { return HDRSupport() && GL_ARB_draw_buffers; }

bool TXPHDR::GetMultisampleSupport()
{
  return GL_EXT_framebuffer_object && GL_EXT_framebuffer_multisample && GL_EXT_framebuffer_blit;
}

bool TXPHDR::UseMultisample(const TQVRRenderContextInfo& ARci)
{
  // A negative FMaxSamples means not asked yet. The query waits until the first call because it
  // needs a current context, and its answer is kept. Without the extension Max stays 0, which
  // fails the test for more than one sample.
  if (FMaxSamples < 0) {
    GLint Max = 0;
    if (GL_EXT_framebuffer_multisample)
      glGetIntegerv(GL_MAX_SAMPLES_EXT, &Max);
    FMaxSamples = Max;
  }
  // A missing buffer counts as aaDefault, which turns multisampling down.
  const TQVRAntiAliasing AA = ARci.Buffer ? ARci.Buffer->AntiAliasing() : aaDefault;
  return FMaxSamples > 1 && GetMultisampleSupport() && AA != aaDefault && AA != aaNone && GetGLVendorKind() == 2;
}

Cardinal TXPHDR::SceneTextureName() const { return FSceneTexture->Name(); }
Cardinal TXPHDR::DepthTextureName() const { return FDepthTexture->Name(); }

Cardinal TXPHDR::BlurTextureName(Integer AIndex) const
{
  const TQVRTextureHandle* T[] = {FBlurA.get(), FBlurB.get(), FBlurC.get()};
  // Any index outside 0 to 2 gives 0, the same answer as a texture that does not exist yet.
  return AIndex >= 0 && AIndex < 3 ? T[AIndex]->Name() : 0;
}

// Only records the size and raises flags; the GL work happens in the next PrepareCapture. The blur
// flag is left out because SetBlurSize tracks the quarter size by itself. An unchanged size
// returns early, which keeps the per-frame call from rebuilding everything.
void TXPHDR::SetSize(Integer AWidth, Integer AHeight)
{
  if (AWidth == FWidth && AHeight == FHeight)
    return;
  FWidth = AWidth;
  FHeight = AHeight;
  FSAAReallocationNeeded = BaseTextureReallocationNeeded = DepthTextureReallocationNeeded = true;
}

// Called at the start of each blur run; a repeated size costs nothing, and a new one makes
// RenderBlurPasses rebuild all three blur textures.
void TXPHDR::SetBlurSize(Integer AWidth, Integer AHeight)
{
  if (AWidth == FBlurWidth && AHeight == FBlurHeight)
    return;
  FBlurWidth = AWidth;
  FBlurHeight = AHeight;
  BlurTextureReallocationNeeded = true;
}

bool TXPHDR::LoadProgramFiles(const String& AFileName)
{
  TQVRParserEx Document;
  // The tests run left to right and stop at the first failure, so a missing file is never opened.
  if (AFileName.empty() || !FileStreamExists(AFileName) || !Document.LoadFromFile(AFileName))
    return false;
  if (!XReadPHDRProgramList(Document.Section(0), *FGauss, *FFilter, *FToneMap))
    return false;
  // Stored last, so the name is that of the last list that was read successfully.
  ShaderLibFileName = AFileName;
  return true;
}

void TXPHDR::ReloadPrograms()
{
  // The casts give the braced list a single element type, which the range loop needs. Freeing the
  // program after its text is re-read forces a new build, for otherwise the old compiled program
  // would stay in use.
  for (TXPHDRShaderBase* S : {static_cast<TXPHDRShaderBase*>(FGauss.get()), static_cast<TXPHDRShaderBase*>(FFilter.get()),
                              static_cast<TXPHDRShaderBase*>(FToneMap.get())}) {
    S->LoadProgramTexts();
    S->FreeProgram();
  }
}

void TXPHDR::ClearLibraries()
{
  // GammaTexture points at a material, so it is dropped before the library that holds the curves
  // is cleared; RenderToneMap would otherwise follow it into a removed material.
  FToneMap->GammaTexture = nullptr;
  FMaterialLibrary->Materials()->Clear();
  MaterialLibraryFileName.clear();
  ShaderLibFileName.clear();
  FGauss->Files = {};
  FFilter->Files = {};
  FToneMap->Files = {};
  for (TXPHDRShaderBase* S : {static_cast<TXPHDRShaderBase*>(FGauss.get()), static_cast<TXPHDRShaderBase*>(FFilter.get()),
                              static_cast<TXPHDRShaderBase*>(FToneMap.get())})
    S->FreeProgram();
}

// Frame buffers go first, then the render buffers and textures they had attached. The wrappers
// survive, so the object can be used again after this.
void TXPHDR::ReleaseBuffers()
{
  for (TQVRFBOHandle* F : {FMultisampleFBO.get(), FCaptureFBO.get(), FBlurFBOA.get(), FBlurFBOB.get(), FBlurFBOC.get()}) {
    F->FreeRenderBuffer();
    F->ReleaseName();
  }
  for (TQVRRBOHandle* R : {FMultisampleColor.get(), FMultisampleDepth.get()})
    R->ReleaseName();
  for (TQVRTextureHandle* T : {FSceneTexture.get(), FDepthTexture.get(), FBlurA.get(), FBlurB.get(), FBlurC.get()})
    T->ReleaseName();
  // With every flag raised, the next PrepareCapture and RenderBlurPasses create the objects anew.
  InvalidateBuffers();
  // The attachment vanished with the capture frame buffer. Left true, the flag would make
  // PrepareCapture try to detach from a frame buffer that has no name.
  FDepthTextureAttached = false;
}

void TXPHDR::InvalidateBuffers()
{
  FSAAReallocationNeeded = BlurTextureReallocationNeeded = BaseTextureReallocationNeeded =
    DepthTextureReallocationNeeded = true;
}

// Enabled turns false through HDRSupport from here on, so the remaining frame operations return at
// once. Clearing FApplyed keeps EndCapture from popping a frame buffer that BeginCapture did not
// push.
void TXPHDR::CaptureRefused(const String& AWhy)
{
  FCaptureRefused = true;
  FApplyed = false;
  DebugErrorLog("Pseudo-HDR switched off: the driver refuses its frame buffer (" + AWhy + ")");
}

// ---- reallocation

void TXPHDR::ReallocateBaseTexture()
{
  // The texture is replaced under a new name, so the old capture frame buffer is dropped as well
  // and attached afresh below. Its depth texture attachment goes with it, hence the cleared flag.
  PHDRMakeColorTexture(*FSceneTexture, TexTarget, FWidth, FHeight);
  FCaptureFBO->FreeRenderBuffer();
  FCaptureFBO->ReleaseName();
  FDepthTextureAttached = false;
  BaseTextureReallocationNeeded = false;
  PHDRAttachColor(*FCaptureFBO, TexTarget, *FSceneTexture, FWidth, FHeight);
}

// Detaching comes first because PHDRMakeTexture releases the old name, which must not still hang
// on the capture frame buffer. The caller has to attach the new texture; FDepthTextureAttached is
// false afterwards.
void TXPHDR::ReallocateDepthTexture()
{
  if (FDepthTextureAttached)
    DetachDepthTexture();
  PHDRMakeTexture(*FDepthTexture, TexTarget, FWidth, FHeight, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
  DepthTextureReallocationNeeded = false;
}

void TXPHDR::AttachDepthTexture()
{
  FCaptureFBO->BindFramebuffer();
  FCaptureFBO->AttachTexture2D(GL_DEPTH_ATTACHMENT_EXT, TexTarget, FDepthTexture->Name(), 0);
  // Set before the check, so the flag matches the real attachment even when CheckCompleteness
  // raises.
  FDepthTextureAttached = true;
  FCaptureFBO->CheckCompleteness();
  FCaptureFBO->UnbindFramebuffer();
}

// Clears the depth texture from the attachment point and puts the frame buffer's own depth render
// buffer back, so that captures without depth of field still have a depth test.
void TXPHDR::DetachDepthTexture()
{
  FCaptureFBO->BindFramebuffer();
  FCaptureFBO->AttachTexture2D(GL_DEPTH_ATTACHMENT_EXT, TexTarget, 0, 0);
  FDepthTextureAttached = false;
  FCaptureFBO->AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, FCaptureFBO->RenderBuffer());
  FCaptureFBO->CheckCompleteness();
  FCaptureFBO->UnbindFramebuffer();
}

void TXPHDR::ReallocateMultisampleBuffers(const TQVRRenderContextInfo& ARci)
{
  const TQVRAntiAliasing AA = ARci.Buffer ? ARci.Buffer->AntiAliasing() : aaNone;
  // Releasing the name forces new storage with the current size and sample count. Both buffers get
  // the same size and mode, as the attachments of one multisample frame buffer must agree in their
  // samples.
  for (TQVRRBOHandle* R : {FMultisampleColor.get(), FMultisampleDepth.get()}) {
    R->ReleaseName();
    R->SetStorageWidth(FWidth);
    R->SetStorageHeight(FHeight);
    R->SetSampleMode(AA);
  }
  // The frame buffer object itself is kept across reallocations; only its two attachments are
  // replaced.
  if (FMultisampleFBO->Name() == 0)
    FMultisampleFBO->AllocateName();
  FMultisampleFBO->BindFramebuffer();
  FMultisampleFBO->AttachRenderBuffer(GL_COLOR_ATTACHMENT0_EXT, FMultisampleColor.get());
  FMultisampleFBO->AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, FMultisampleDepth.get());
  FSAAReallocationNeeded = false;
  FMultisampleFBO->CheckCompleteness();
  FMultisampleFBO->UnbindFramebuffer();
}

void TXPHDR::ReallocateBlurTextures()
{
  const std::pair<TQVRTextureHandle*, TQVRFBOHandle*> Pairs[] = {
    {FBlurA.get(), FBlurFBOA.get()}, {FBlurB.get(), FBlurFBOB.get()}, {FBlurC.get(), FBlurFBOC.get()}};
  // The three pairs are rebuilt together, so they share one size. In each, the frame buffer is
  // released before PHDRMakeColorTexture replaces the texture it held.
  BlurTextureReallocationNeeded = false;
  for (const auto& [Texture, Fbo] : Pairs) {
    Fbo->FreeRenderBuffer();
    Fbo->ReleaseName();
    PHDRMakeColorTexture(*Texture, TexTarget, FBlurWidth, FBlurHeight);
    PHDRAttachColor(*Fbo, TexTarget, *Texture, FBlurWidth, FBlurHeight);
  }
}

// ---- the frame

void TXPHDR::PrepareCapture(TQVRRenderContextInfo& ARci)
{
  SetSize(ARci.ViewPortWidth, ARci.ViewPortHeight);
  // The colour render buffer's sample mode doubles as the record of the last seen anti-aliasing
  // setting. A change raises the flag here, but the buffers are rebuilt only when multisampling is
  // really used.
  if (ARci.Buffer && ARci.Buffer->AntiAliasing() != FMultisampleColor->SampleMode()) {
    FSAAReallocationNeeded = true;
    FMultisampleColor->SetSampleMode(ARci.Buffer->AntiAliasing());
  }
  // A new scene texture means a new capture frame buffer, so the depth texture is detached and
  // released first and the steps below build it again if depth of field is on.
  if (BaseTextureReallocationNeeded) {
    if (FDepthTextureAttached)
      DetachDepthTexture();
    FDepthTexture->ReleaseName();
    ReallocateBaseTexture();
  }
  // Why before the push: attaching binds and unbinds the frame buffer directly.
  if (DOFEnabled()) {
    // A size change raises this flag too. The other branch serves the case where the depth texture
    // was released above although only the base texture was flagged.
    if (DepthTextureReallocationNeeded)
      ReallocateDepthTexture();
    else if (FDepthTexture->Name() == 0)
      PHDRMakeTexture(*FDepthTexture, TexTarget, FWidth, FHeight, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
    if (!FDepthTextureAttached)
      AttachDepthTexture();
  } else if (FDepthTextureAttached) {
    // Depth of field was switched off: drawing goes back to the render buffer, while the texture
    // is kept for the next time it is wanted.
    DetachDepthTexture();
  }
  // Decided once per capture and kept in the member, because EndCapture must pop the same frame
  // buffer that BeginCapture pushed even if settings change in between.
  FMultisampleOpen = UseMultisample(ARci);
  if (FMultisampleOpen && FSAAReallocationNeeded)
    ReallocateMultisampleBuffers(ARci);
}

void TXPHDR::BeginCapture(TQVRRenderContextInfo& ARci, TQVRBaseSceneObject* ATree)
{
  (void)ATree;
  if (!Enabled() || !ARci.GLStates)
    return;
  // All that can fail on a frame buffer happens inside this block, before anything is pushed, so a
  // refusal leaves the state cache's stack untouched.
  try {
    PrepareCapture(ARci);
  } catch (const Exception& E) {
    CaptureRefused(E.Message());
    return;
  }
  // Marks the capture open; EndCapture does nothing without it.
  FApplyed = true;
  ARci.GLStates->PushFBO(FMultisampleOpen ? FMultisampleFBO.get() : FCaptureFBO.get());
  if (DOFEnabled() && !FMultisampleOpen)
    FCaptureFBO->SetDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  // Why the colour too: nothing here paints a sky over the whole frame, and a capture that keeps
  // the last frame's colour leaves trails where nothing draws.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void TXPHDR::EndCapture(TQVRRenderContextInfo& ARci)
{
  if (!FApplyed)
    return;
  // Cleared at once, so a second EndCapture in the same frame pops nothing.
  FApplyed = false;
  if (!FMultisampleOpen) {
    ARci.GLStates->PopFBO(FCaptureFBO.get());
    return;
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, TGLPlatformContext::CurrentDefaultFramebuffer());
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, FMultisampleFBO->Name());
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, FCaptureFBO->Name());
  // Resolves the samples into the scene texture, and depth into whatever depth attachment the
  // capture frame buffer has. Source and target rectangles are equal because a multisample blit
  // may not scale, and a blit that includes depth must use GL_NEAREST.
  glBlitFramebufferEXT(0, 0, FWidth, FHeight, 0, 0, FWidth, FHeight, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, TGLPlatformContext::CurrentDefaultFramebuffer());
  ARci.GLStates->PopFBO(FMultisampleFBO.get());
}

// Draws a quad centred on the origin, so it fills the target only under a PHDRPushOrtho of the
// same size. The texture target is unbound and disabled afterwards, ready for the next pass to
// bind another source.
void TXPHDR::DrawTexturedQuad(TQVRTextureHandle& ATexture, Single AWidth, Single AHeight)
{
  glBindTexture(TexTarget, ATexture.Name());
  glEnable(TexTarget);
  const Single W = AWidth / 2, H = AHeight / 2;
  glBegin(GL_QUADS);
  glTexCoord2f(1, 0);
  glVertex2f(W, -H);
  glTexCoord2f(1, 1);
  glVertex2f(W, H);
  glTexCoord2f(0, 1);
  glVertex2f(-W, H);
  glTexCoord2f(0, 0);
  glVertex2f(-W, -H);
  glEnd();
  glBindTexture(TexTarget, 0);
  glDisable(TexTarget);
}

// Draws ASource into ATarget once. With no shader given, the one already pushed by the caller
// stays active, which lets the blur loops push the Gauss program a single time; with none pushed
// it is a plain copy. Source and target must belong to different textures, since reading a texture
// while drawing into it is undefined.
void TXPHDR::RenderPass(TQVRRenderContextInfo& ARci, TXPHDRShaderBase* AShader, TQVRTextureHandle& ASource,
                        TQVRFBOHandle& ATarget)
{
  if (AShader)
    ARci.GLStates->PushShader(AShader->CacheShader(), ARci, nullptr);
  ARci.GLStates->PushFBO(&ATarget);
  DrawTexturedQuad(ASource, Single(FBlurWidth), Single(FBlurHeight));
  ARci.GLStates->PopFBO(&ATarget);
  if (AShader)
    ARci.GLStates->PopShader(AShader->CacheShader(), ARci);
  ++FLastPassCount;
}

void TXPHDR::RenderBlurPasses(TQVRRenderContextInfo& ARci)
{
  if (!Enabled() || !ARci.GLStates || FSceneTexture->Name() == 0)
    return;
  // Integer quarters: a viewport of 1366 by 768 gives 341 by 192.
  SetBlurSize(ARci.ViewPortWidth / 4, ARci.ViewPortHeight / 4);
  if (BlurTextureReallocationNeeded) {
    try {
      ReallocateBlurTextures();
    } catch (const Exception& E) {
      CaptureRefused(E.Message());
      return;
    }
  }
  FLastPassCount = 0;
  PHDRPushOrtho(Single(FBlurWidth), Single(FBlurHeight));
  glViewport(0, 0, FBlurWidth, FBlurHeight);
  TQVRStateCache* C = ARci.GLStates;
  // Lighting, blending and depth test would all alter or reject the full-screen quads, so they are
  // off for every pass.
  const TPHDRSavedState Saved[] = {{C, glsLighting, false}, {C, glsBlend, false}, {C, glsDepthTest, false}};
  // White keeps the unshaded copy true to its source, since fixed-function texturing multiplies by
  // the current colour by default.
  glColor4f(1, 1, 1, 1);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  // C receives the filtered bright parts and B the plain reduced copy. Both read the scene
  // texture, so they must run before the blur loops, which only work on these two.
  RenderPass(ARci, FFilter.get(), *FSceneTexture, *FBlurFBOC);
  RenderPass(ARci, nullptr, *FSceneTexture, *FBlurFBOB);
  C->PushShader(FGauss->CacheShader(), ARci, nullptr);
  // Each iteration goes C to A and back to C, so the result always ends in C whatever the count.
  // With 5 iterations here and 5 below, FLastPassCount ends at 2 + 10 + 10 = 22.
  for (Integer I = 0; I < NumPassesHDRBlur; ++I) {
    RenderPass(ARci, nullptr, *FBlurC, *FBlurFBOA);
    RenderPass(ARci, nullptr, *FBlurA, *FBlurFBOC);
  }
  // The same ping-pong for B. Scratch texture A is free again because the bloom image has already
  // returned to C.
  for (Integer I = 0; I < NumPassesBlur; ++I) {
    RenderPass(ARci, nullptr, *FBlurB, *FBlurFBOA);
    RenderPass(ARci, nullptr, *FBlurA, *FBlurFBOB);
  }
  C->PopShader(FGauss->CacheShader(), ARci);
  for (const TPHDRSavedState& S : Saved)
    S.Restore();
  glViewport(0, 0, ARci.ViewPortWidth, ARci.ViewPortHeight);
  PHDRPopOrtho();
  // The quads bound textures with direct GL calls, behind the state cache's back; without this the
  // cache could skip a binding it wrongly believes is in place.
  C->ForgetTextureBindings();
}

void TXPHDR::RenderToneMap(TQVRRenderContextInfo& ARci)
{
  // A blur texture without a name means no blur pass has made its images yet, so there is nothing
  // to mix.
  if (!Enabled() || !ARci.GLStates || FSceneTexture->Name() == 0 || FBlurB->Name() == 0)
    return;
  PHDRPushOrtho(Single(ARci.ViewPortWidth), Single(ARci.ViewPortHeight));
  TQVRStateCache* C = ARci.GLStates;
  const TPHDRSavedState Saved[] = {
    {C, glsDepthTest, false}, {C, glsLighting, false}, {C, glsBlend, true}, {C, glsTexture2D, false}};
  // Depth of field takes part only if a depth texture exists; otherwise unit 3 stays empty.
  const bool DOF = DOFEnabled() && FDepthTexture->Name() != 0;
  Cardinal CurveTexture = 0;
  if (GammaEnabled() && FToneMap->GammaTexture)
    if (TQVRTexture* T = FToneMap->GammaTexture->Material()->GetTexture())
      CurveTexture = T->GetHandle();
  // The index is the texture unit: 0 scene, 1 blurred copy, 2 bloom, 3 depth, 4 colour curve. A
  // zero name leaves its unit alone, both here and in the clean-up loop.
  const Cardinal Units[] = {FSceneTexture->Name(), FBlurB->Name(), FBlurC->Name(), DOF ? FDepthTexture->Name() : 0,
                            CurveTexture};
  for (int U = 0; U < 5; ++U)
    if (Units[U] != 0) {
      glActiveTextureARB(GL_TEXTURE0_ARB + U);
      glBindTexture(TexTarget, Units[U]);
      glEnable(TexTarget);
    }
  C->PushShader(FToneMap->CacheShader(), ARci, nullptr);
  const Single W = Single(FWidth) / 2, H = Single(FHeight) / 2;
  // Units 0 to 2 always get coordinates and unit 3 only with depth of field. The curve on unit 4
  // gets none from the quad.
  const int CoordUnits = DOF ? 4 : 3;
  const auto Corner = [&](Single AS, Single AT, Single AX, Single AY) {
    for (int U = 0; U < CoordUnits; ++U)
      glMultiTexCoord2fARB(GL_TEXTURE0_ARB + U, AS, AT);
    // The vertex call comes last because it emits the vertex with the coordinates set so far.
    glVertex2f(AX, AY);
  };
  glBegin(GL_QUADS);
  Corner(1, 0, W, -H);
  Corner(1, 1, W, H);
  Corner(0, 1, -W, H);
  Corner(0, 0, -W, -H);
  glEnd();
  C->PopShader(FToneMap->CacheShader(), ARci);
  // Counts down so that unit 0 is active at the end. It is always visited, since the scene
  // texture's name was checked to be non-zero at the top.
  for (int U = 4; U >= 0; --U)
    if (Units[U] != 0) {
      glActiveTextureARB(GL_TEXTURE0_ARB + U);
      glBindTexture(TexTarget, 0);
      glDisable(TexTarget);
    }
  for (const TPHDRSavedState& S : Saved)
    S.Restore();
  PHDRPopOrtho();
  C->ForgetTextureBindings();
}
