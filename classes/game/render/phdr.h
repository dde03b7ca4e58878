// phdr.h - the pseudo-HDR post-processing chain of the render tree: the frame is captured into a
// texture, a bright-pass filter and a ping-pong blur at a quarter of the viewport make a bloom image
// and a blurred copy, and one screen quad through the tone-map program mixes the three. The chain
// owns its programs, its colour-curve material library and its twelve GL objects; the preset
// collection is the map's. Main thread, inside a rendering context for the frame operations.
#pragma once

#include <memory>

#include "game/render/phdr_programs.h"

class TQVRBaseSceneObject;
class TQVRFBOHandle;
class TQVRMaterialLibrary;
class TQVRRBOHandle;
class TQVRTextureHandle;
class TXPHDRCollection;
struct TQVRRenderContextInfo;

class TXPHDR
{
public:
  TXPHDR();
  ~TXPHDR();
  TXPHDR(const TXPHDR&) = delete;
  TXPHDR& operator=(const TXPHDR&) = delete;

  // The driver runs the chain (frame buffers, GLSL, float textures, non-power-of-two or rectangle
  // textures), and no capture frame buffer was refused since.
  bool HDRSupport() const;
  // HDRSupport and "GL_ARB_draw_buffers".
  bool DOFSupport() const;
  bool Enabled() const { return FEnabled && HDRSupport(); }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  // A capture is open.
  bool Applyed() const { return FApplyed; }
  bool DOFEnabled() const { return FToneMap->DOFEnable() && DOFSupport(); }
  void SetDOFEnabled(bool AValue) { FToneMap->SetDOFEnable(AValue && DOFSupport()); }
  bool ContrastEnabled() const { return FToneMap->ContEnable(); }
  void SetContrastEnabled(bool AValue) { FToneMap->SetContEnable(AValue); }
  bool GammaEnabled() const { return FToneMap->GammaEnable(); }
  void SetGammaEnabled(bool AValue) { FToneMap->SetGammaEnable(AValue); }

  TXPHDRGaussShader* GaussShader() const { return FGauss.get(); }
  TXPHDRFilterShader* FilterShader() const { return FFilter.get(); }
  TXPHDRToneMapShader* ToneMapShader() const { return FToneMap.get(); }
  Integer NumPassesBlur = 5;                   // blur iterations of the scene copy
  Integer NumPassesHDRBlur = 5;                // blur iterations of the bloom image
  Cardinal TexTarget = 0x0DE1;                 // GL_TEXTURE_2D, of every chain texture
  bool FSAAReallocationNeeded = true, BlurTextureReallocationNeeded = true, BaseTextureReallocationNeeded = true,
       DepthTextureReallocationNeeded = true;

  TXPHDRCollection* PHDRCollection() const { return FPresets; }
  void SetPHDRCollection(TXPHDRCollection* AValue) { FPresets = AValue; }
  // The materials whose textures are colour curves.
  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary.get(); }
  String MaterialLibraryFileName, ShaderLibFileName;
  // Fills the replacement program names from the program list file and loads their texts; a
  // missing file or one without sections changes nothing (false).
  bool LoadProgramFiles(const String& AFileName);
  // The programs re-read their texts and are built anew at the next frame.
  void ReloadPrograms();
  // The colour curves, the replacement programs and both file names go (resource reset).
  void ClearLibraries();

  Integer CaptureWidth() const { return FWidth; }
  Integer CaptureHeight() const { return FHeight; }
  Integer BlurWidth() const { return FBlurWidth; }
  Integer BlurHeight() const { return FBlurHeight; }
  void SetSize(Integer AWidth, Integer AHeight);
  void SetBlurSize(Integer AWidth, Integer AHeight);
  bool DepthTextureAttached() const { return FDepthTextureAttached; }
  // "GL_EXT_framebuffer_object", "GL_EXT_framebuffer_multisample" and "GL_EXT_framebuffer_blit".
  static bool GetMultisampleSupport();
  // Only on NVIDIA drivers with more than one sample and the buffer anti-aliased.
  bool UseMultisample(const TQVRRenderContextInfo& ARci);
  // The blur and copy passes the last RenderBlurPasses drew.
  Integer LastPassCount() const { return FLastPassCount; }
  // GL names of the chain textures, 0 before they exist (for tests and tools).
  Cardinal SceneTextureName() const;
  Cardinal DepthTextureName() const;
  Cardinal BlurTextureName(Integer AIndex) const;   // 0 A (scratch), 1 B (blurred copy), 2 C (bloom)

  // The frame's operations, in the render tree's order; each does nothing unless Enabled. A capture
  // frame buffer the driver refuses switches HDRSupport off for good (one debug-log line); the frame
  // is then drawn plainly. A program that does not build raises EQVRShader with its info log.
  void BeginCapture(TQVRRenderContextInfo& ARci, TQVRBaseSceneObject* ATree);
  void EndCapture(TQVRRenderContextInfo& ARci);
  void RenderBlurPasses(TQVRRenderContextInfo& ARci);
  void RenderToneMap(TQVRRenderContextInfo& ARci);
  // The GL objects go; the next capture makes them again.
  void ReleaseBuffers();
  // Marks every buffer for reallocation (before a map loads).
  void InvalidateBuffers();

private:
  void PrepareCapture(TQVRRenderContextInfo& ARci);
  void ReallocateBaseTexture();
  void ReallocateDepthTexture();
  void AttachDepthTexture();
  void DetachDepthTexture();
  void ReallocateMultisampleBuffers(const TQVRRenderContextInfo& ARci);
  void ReallocateBlurTextures();
  void RenderPass(TQVRRenderContextInfo& ARci, TXPHDRShaderBase* AShader, TQVRTextureHandle& ASource,
                  TQVRFBOHandle& ATarget);
  void DrawTexturedQuad(TQVRTextureHandle& ATexture, Single AWidth, Single AHeight);
  void CaptureRefused(const String& AWhy);
  void ReleaseClassOneTextures();

  std::unique_ptr<TXPHDRGaussShader> FGauss;
  std::unique_ptr<TXPHDRFilterShader> FFilter;
  std::unique_ptr<TXPHDRToneMapShader> FToneMap;
  std::unique_ptr<TQVRMaterialLibrary> FMaterialLibrary;
  std::unique_ptr<TQVRTextureHandle> FSceneTexture, FDepthTexture, FBlurA, FBlurB, FBlurC;
  std::unique_ptr<TQVRFBOHandle> FMultisampleFBO, FCaptureFBO, FBlurFBOA, FBlurFBOB, FBlurFBOC;
  std::unique_ptr<TQVRRBOHandle> FMultisampleColor, FMultisampleDepth;
  TXPHDRCollection* FPresets = nullptr;        // not owned
  Integer FWidth = 800, FHeight = 600, FBlurWidth = 200, FBlurHeight = 150;
  Integer FMaxSamples = -1;
  Integer FLastPassCount = 0;
  bool FDepthTextureAttached = false;
  bool FEnabled = false;
  bool FApplyed = false;
  bool FMultisampleOpen = false;               // the open capture draws into the multisample buffers
  bool FCaptureRefused = false;
};
