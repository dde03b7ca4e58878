// shadow_map.h - the sun's shadow: a scene object of the render tree and the parent of the world it
// shadows (the horizon render, the terrain, the group overlays and the space partition). It takes
// the settings the render tree gives it every frame (the shadow light, colour and view heights),
// sizes the shadow texture, which only powers of two change, and draws its children itself: the
// depth of the objects and the terrain from the light (an orthographic light view, warped towards
// the camera), then the horizon, the terrain, the group overlays, the objects and the ground cover
// with that texture projected on unit 3 and its light shader pushed around them. It owns the light
// shader. Main thread only, inside a rendering context when drawing.
#pragma once

#include <vector>
#include <memory>

#include "game/render/light_shader.h"
#include "game/terrain/terrain_services.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/scene/base_scene_object.h"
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
// The light box's half sides scaled by the footprint's largest |x| and |z| in the light's clip
// space (each only above 1e-5), so that the box just holds the footprint.
void TightenExtents(const TQuadXZ& AQuad, Single& AHalfWidth, Single& AHalfHeight);
// The four view sections (points in world space) through the light's clip matrix, merged into one
// quad with the clip x and y in its X-Z plane: the first and the third always, the second and the
// fourth where AMerged says so; the empty quad when the sections' near and far edges do not run
// parallel (a rolled camera), and a section left at the origin stays out.
TQuadXZ FootprintInLightSpace(const TQuadXZ* const (&ASections)[4], const bool (&AMerged)[4], const TMatrix4f& AClip);

class TQVRFBOHandle;
class TQVRTextureHandle;
class TXTerrain;

// gluLookAt's and glOrtho's matrices, GL layout (TMatrix4f rows are the GL columns); an up vector
// along the view is replaced by one across it.
TMatrix4f XLookAtMatrix(const TVector3f& AEye, const TVector3f& ATarget, TVector3f AUp);
TMatrix4f XOrthoMatrix(Single ALeft, Single ARight, Single ABottom, Single ATop, Single ANear, Single AFar);

// Whether a driver of vendor class 1 falls in the version and renderer band whose shadow pass draws
// objects without blending and alpha test.
bool XShadowPassWorkaroundBand(Integer AVersion, Integer ARenderer);
// Whether the depth pass on this driver (vendor kind, version and renderer numbers) draws its objects
// with blending and alpha test off and the render record's IgnoreBlendingRequests set: a driver that
// is not of vendor kind 2 in that band.
bool XShadowPassIgnoresBlending(Integer AVendorKind, Integer AVersion, Integer ARenderer);

class TXShadowMap : public TQVRBaseSceneObject, public TXTerrainShadowMap
{
public:
  explicit TXShadowMap(TComponent* AOwner = nullptr);
  ~TXShadowMap() override;
  TXShadowMap(const TXShadowMap&) = delete;
  TXShadowMap& operator=(const TXShadowMap&) = delete;

  // Its four children, set by the render tree as it makes them (each may be missing; children of
  // the map are freed with it).
  TQVRBaseSceneObject* HorizonRender = nullptr;
  TXTerrain* Terrain = nullptr;
  // The group overlays (highlights, selection marks, zones): drawn on the ground, before the objects.
  TQVRBaseSceneObject* GroupDataViewer = nullptr;
  TQVRBaseSceneObject* SpacePartition = nullptr;

  // The driver has what the depth pass needs; probed again on every call until it has.
  bool IsUsable();
  // Shadowed and usable.
  bool GetShadowed() { return Shadowed && IsUsable(); }
  // The driver reports "GL_EXT_framebuffer_object".
  static bool EXTFrameBufferObject();
  // Frame buffers on a driver of vendor class 1: the frame buffer carries a colour texture beside
  // the depth texture.
  bool ColorAndDepthPath() const { return FColorAndDepthPath; }
  // The children in the map's own order: the shadow case (the depth pass, then the world with the
  // shadow texture) when shadowed and drawing itself, else the plain one.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void RenderWorld(TQVRRenderContextInfo& ARci, bool ADrawSelf = true);
  // Nothing: the children are drawn by RenderContent alone, in the map's order.
  void RenderChildRange(Integer, Integer, TQVRRenderContextInfo&) override {}
  // Never hit: pick rays pass through to the children.
  bool IntersectRay(const TVector4f&, const TVector4f&, TVector4f*, TVector4f*) override { return false; }
  // Whether the last RenderWorld took the shadow case.
  bool LastWorldShadowed() const { return FLastWorldShadowed; }
  // The depth of the space partition and the terrain from the light into the shadow texture.
  void RenderShadowPass(TQVRRenderContextInfo& ARci);
  // The light's projection and view for the camera's matrices (GL layout): the box of the view
  // frustum's FitLightView along the light, LightDepth deep, tightened (TightenExtents) to the merge
  // of the view's four horizontal sections in the light's clip space, and warped by the trapezoid of
  // that merge towards the camera; the warped square is fitted round the merge's corners where they
  // would leave it.
  void ComputeLightMatrices(const TMatrix4f& ACameraProjection, const TMatrix4f& ACameraView);
  const TMatrix4f& LightProjection() const { return FLightProjection; }
  const TMatrix4f& LightView() const { return FLightView; }
  // Whether the last ComputeLightMatrices warped the projection.
  bool Warped() const { return FWarped; }
  // Unit 3: the shadow texture with world-space eye planes and the light's texture matrix.
  void ApplyShadowTexture(TQVRRenderContextInfo& ARci);
  void RemoveShadowTexture(TQVRRenderContextInfo& ARci);
  void AllocateTextures();
  void ReleaseTextures();
  TQVRTextureHandle* DepthTexture() const { return FDepthTexture.get(); }
  // On vendor class 1 with the light shader on: an empty batch with lighting off, so that the driver
  // takes the uniforms just sent (the game objects call it after theirs).
  void FlushShaderState();
  // The cadencer's time, handed to the light shader as its time.
  Single ShaderTime = 0;
  // Keeps the new time as ShaderTime, then advances the children.
  void Advance(const TQVRProgressTimes& ATimes) override;

  // The light shader the world is drawn with (owned).
  TXLightShader* LightShader() const { return FLightShader.get(); }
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

  bool BlendingShadow = false;               // the render tree sets it
  bool Shadowed = false;
  TVector4f BlendingDiffuse{84.0f / 255, 84.0f / 255, 84.0f / 255, 1};
  TVector3f LightPosition{}, LightTarget{}, LightUp{0, 1, 0};
  Single LightDepth = 100;
  Single FrustumMaxWidth = 10, FrustumMaxHeight = 10, FrustumZOffset = 0;
  Single SpaceHeightScale = 1;
  Single SpaceMinHeight = 0, SpaceMaxHeight = 0;   // the ground heights the view footprint was cut between
  Single PolygonOffsetScale = 2, PolygonOffsetBias = 2;
  Single CriticalAltitude = 0.07f, CorrectAltitude = 0.07f, AddHeight = 3;
  Single MinShadowedHeight = 0, AvShadowedHeight = 0, MaxShadowedHeight = 0;   // stored only

private:
  void PushLightShader(TQVRRenderContextInfo& ARci, TXShaderTarget ATarget, bool AShadowed);
  void PopLightShader(TQVRRenderContextInfo& ARci);
  bool LightShaderOn() const;
  void RenderCover(TQVRRenderContextInfo& ARci, bool AShadowed);

  struct TSuspended
  {
    bool ShaderPopped = false, UnitDisabled = false;
    TXShaderType Level = stNone;
    TXShaderTarget Target = stDef;
    Integer ID = 0;
  };
  Integer FDepthTextureWidth = 1024, FDepthTextureHeight = 1024;
  std::vector<TSuspended> FSuspended;       // innermost last
  TMatrix4f FLightProjection = IdentityMatrix4f, FLightView = IdentityMatrix4f;
  std::unique_ptr<TXLightShader> FLightShader;
  std::unique_ptr<TQVRTextureHandle> FDepthTexture, FColorTexture;
  std::unique_ptr<TQVRFBOHandle> FFrameBuffer;
  bool FUsable = false, FColorAndDepthPath = false, FWarped = false, FShaderPushed = false, FLastWorldShadowed = false;
};
