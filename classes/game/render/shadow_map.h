// shadow_map.h - the sun's shadow: the settings the render tree gives it every frame (the shadow
// light, colour and view heights) and the shadow texture's size, which only powers of two change.
// Held by the render tree. Main thread only.
#pragma once

#include "game/render/light_shader.h"
#include "game/terrain/terrain_services.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

// The largest power of two not above AValue (1 for values below 2).
Integer FloorPowerOfTwo(Integer AValue);

// The trapezoid-to-square warp of trapezoidal shadow maps, in the light's clip space: the matrix
// (TMatrix4f rows as glMultMatrix takes them) that maps the trapezoid with top edge AT1-AT2 and
// base edge AB1-AB2 onto [-1, 1] x [-1, 1], base at y = -1; for parallel sides a box fit.
TMatrix4f TrapezoidToSquare(const TVector2f& AT1, const TVector2f& AT2, const TVector2f& AB1, const TVector2f& AB2);
// Whether a footprint quad (points 1 to 4 in the X-Z plane) is warped: its first point lies off the
// origin and edge 1-2 is not shorter than edge 3-4 by more than 1e-5.
bool ShadowQuadWarped(const TVector3f (&AQuad)[4]);

class TXShadowMap : public TXTerrainShadowMap
{
public:
  // The light shader the world is drawn with (not owned; the render tree's).
  TXLightShader* LightShader = nullptr;
  // The driver reports "GL_ARB_shadow_ambient".
  static bool ARBShadowAmbient();
  // Around drawing that takes no shadow: an applied light shader is popped (and the shadow texture's
  // unit 3 switched off when it shadows), or, shadowed through the ambient compare alone, unit 3 is
  // switched off. ResumeShadows puts back what SuspendShadows took, with the same level, target and ID.
  void SuspendShadows(TQVRRenderContextInfo& ARci) override;
  void ResumeShadows(TQVRRenderContextInfo& ARci) override;

  // The texture's width; setting it sizes both sides to FloorPowerOfTwo(max(AValue, 128)).
  Integer ShadowMapResolution() const { return FDepthTextureWidth; }
  void SetShadowMapResolution(Integer AValue);
  Integer GetShadowMapResolution() const { return ShadowMapResolution(); }
  Integer DepthTextureWidth() const { return FDepthTextureWidth; }
  Integer DepthTextureHeight() const { return FDepthTextureHeight; }
  // Only powers of two are taken, and each change marks the textures for making again.
  void SetDepthTextureWidth(Integer AValue);
  void SetDepthTextureHeight(Integer AValue);
  // Both, only when both are powers of two and differ from the current size.
  void SetDepthTextureSize(Integer AWidth, Integer AHeight);
  bool ReallocateDepthTextureHandleNeeded = true;
  void SetupShadowLight() {}

  bool BlendingShadow = true;
  bool Shadowed = false;
  TVector4f BlendingDiffuse{84.0f / 255, 84.0f / 255, 84.0f / 255, 1};
  TVector3f LightPosition{}, LightTarget{}, LightUp{0, 1, 0};
  Single LightDepth = 100;
  Single FrustumMaxWidth = 10, FrustumMaxHeight = 10, FrustumZOffset = 0;
  Single SpaceHeightScale = 1;
  Single SpaceMinHeight = 0, SpaceMaxHeight = 0;   // the ground heights the view footprint was cut between
  Single PolygonOffsetScale = 2, PolygonOffsetBias = 2;
  Single CriticalAltitude = 0.07f, CorrectAltitude = 0.07f, AddHeight = 3;

private:
  struct TSuspended
  {
    bool ShaderPopped = false, UnitDisabled = false;
    TXShaderType Level = stNone;
    TXShaderTarget Target = stDef;
    Integer ID = 0;
  };
  Integer FDepthTextureWidth = 1024, FDepthTextureHeight = 1024;
  TSuspended FSuspended;
};
