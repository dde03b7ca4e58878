// state_cache.h - the GL state cache every renderer changes OpenGL state through, so that a change
// already in force issues no call. One per scene buffer; main thread, inside its active context.
// The cache never reads OpenGL state back: it trusts that every change goes through it.
#pragma once

#include <array>

#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TQVRFBOHandle;
struct TQVRRenderContextInfo;

// The capabilities the cache knows, by index.
enum TQVRGLState
{
  glsAlphaTest, glsAutoNormal, glsBlend, glsColorMaterial, glsCullFace, glsDepthTest, glsDither, glsFog,
  glsLighting, glsLineSmooth, glsLineStipple, glsLogicOp, glsNormalize, glsPointSmooth, glsPolygonSmooth,
  glsPolygonStipple, glsScissorTest, glsStencilTest, glsTexture1D, glsTexture2D, glsTextureCubeMap,
  glsTextureRect, glsClipPlane0
};

// The OpenGL capability of a state.
Cardinal GLStateCapability(TQVRGLState AState);

// What the cache needs of a material shader on its shader stack.
class TQVRStateCacheShader
{
public:
  virtual ~TQVRStateCacheShader() = default;
  virtual bool IsApplied() const = 0;
  virtual void Apply(TQVRRenderContextInfo& ARci, void* ASender) = 0;
  virtual void Revert(TQVRRenderContextInfo& ARci) = 0;
  // Told of every capability switched while the shader is on top.
  virtual void StateEnabled(Integer AState) { (void)AState; }
  virtual void StateDisabled(Integer AState) { (void)AState; }
  // Whether the shader runs at all when applied, and the location of one of its uniforms (-1 when
  // it has none of that name).
  virtual bool ShaderEnabled() const { return true; }
  virtual Integer GetUniformLocation(const String& AName) { (void)AName; return -1; }
};

class TQVRStateCache
{
public:
  static constexpr int StackSize = 8;
  static constexpr int TextureUnits = 8;

  // Believes every capability disabled, texture 0 bound everywhere, all material colours zero,
  // the polygon modes unknown and the front face counter-clockwise.
  TQVRStateCache();
  virtual ~TQVRStateCache() = default;

  void CopyFrom(const TQVRStateCache* AOther);   // nothing for nullptr

  void EnableState(TQVRGLState AState);
  void DisableState(TQVRGLState AState);
  bool StateEnabled(TQVRGLState AState) const;
  // The caller has made AUnit active.
  void SetTextureBinding(Integer AUnit, Cardinal ATarget, Cardinal ATexture);
  void ForgetTextureBindings();
  Integer TextureBinding(Integer AUnit) const;   // -1: unknown
  void SetPolygonMode(Cardinal AFace, Cardinal AMode);
  void ForgetPolygonModes();
  Integer PolygonMode(Cardinal AFace) const;   // GL_FRONT or GL_BACK; 0: unknown
  // AFace is GL_FRONT or GL_BACK.
  void SetMaterialColors(Cardinal AFace, const TVector4f& AEmission, const TVector4f& AAmbient,
                         const TVector4f& ADiffuse, const TVector4f& ASpecular, Integer AShininess);
  void SetMaterialAlpha(Cardinal AFace, Single AAlpha);
  void RestoreDefaultMaterial();
  void SetTextureMatrix(const TMatrix4f& AMatrix);
  void ResetTextureMatrix();
  void FlipFrontFace();
  void RestoreFrontFace();
  bool FrontFaceCCW() const { return FFrontFaceCCW; }
  // After objects that changed OpenGL state behind the cache.
  void RestoreDefaults();
  // At the start of every frame.
  void RestoreAllDefaults();

  TQVRStateCacheShader* GetActiveShader() const;
  // Each stack holds StackSize entries; a push beyond raises EInvalidOperation.
  void PushShader(TQVRStateCacheShader* AShader, TQVRRenderContextInfo& ARci, void* ASender);
  void PopShader(TQVRStateCacheShader* AShader, TQVRRenderContextInfo& ARci);
  Integer ShaderStackCount() const { return FShaderCount; }
  TQVRFBOHandle* GetActiveFBO() const;
  void PushFBO(TQVRFBOHandle* AFbo);
  void PopFBO(TQVRFBOHandle* AFbo);
  Integer FrameBufferStackCount() const { return FFrameBufferCount; }

  // The GL calls the cache left out because the state asked for was in force already (for the
  // benchmarks and the frame statistics).
  Cardinal SavedCalls() const { return FSavedCalls; }
  void ResetSavedCalls() { FSavedCalls = 0; }

  void IncludeShaderState(Integer AFlag);
  void ExcludeShaderState(Integer AFlag);
  bool HasShaderState(Integer AFlag) const;
  void IncludeShaderTexture(Integer ASlot);
  // The location of the bone-matrix uniform array that the applied custom shader publishes while
  // it skins on the graphics processor (state flag 1); -1 when none does.
  Integer BoneMatricesLocation() const { return FBoneMatricesLocation; }
  void SetBoneMatricesLocation(Integer ALocation) { FBoneMatricesLocation = ALocation; }
  // Set by the water shader while it draws the water reflection: the ground draws its cheap picture.
  bool WaterReflection = false;
  Byte CustomShaderStates() const { return FCustomShaderStates; }
  Byte RequestedShaderTextures() const { return FRequestedShaderTextures; }

private:
  TVector4f FMaterialColors[2][4];             // front, back: emission, ambient, diffuse, specular
  Integer FShininess[2];
  uint32_t FEnabledStates = 0;
  std::array<Integer, TextureUnits> FTextureBindings;
  Integer FPolygonModes[2];
  bool FFrontFaceCCW = true;
  bool FTextureMatrixIsIdentity = false;
  Integer FFrameBufferCount = 0;
  std::array<TQVRFBOHandle*, StackSize> FFrameBufferStack{};     // not owned
  Integer FShaderCount = 0;
  std::array<TQVRStateCacheShader*, StackSize> FShaderStack{};   // not owned
  Byte FCustomShaderStates = 0;
  Cardinal FSavedCalls = 0;
  Byte FRequestedShaderTextures = 0;
  Integer FBoneMatricesLocation = -1;
};
