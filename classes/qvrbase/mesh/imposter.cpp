// imposter.cpp - imposters, their builders and the static builder's texture atlas.
#include "qvrbase/mesh/imposter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/format.h"

// Shows scene objects as textured billboards: a builder draws an object into a texture, and an
// imposter puts that texture on a quad facing the viewer. Imposters stand in their builder's
// register; a released texture name makes the next render point pass build them again. The static
// builder packs views from rings of directions into an atlas and picks a cell by view direction.
// Drawing runs either through BeginRender, Render and EndRender or through BeginBatch, AddToBatch
// and FlushBatch. Both begin with SetupRender, and the closing call pops the attributes it pushed.
const char* const ImposterOptionNames[4] = {"impoBlended", "impoAlphaTest", "impoPerspectiveCorrection", "impoRotated"};

namespace {

// The two filters excluded here read the base level alone. For the others the texture needs its
// smaller levels, or OpenGL treats it as incomplete.
bool ImposterIsMipmapFilter(TQVRMinFilter AFilter) { return AFilter != miNearest && AFilter != miLinear; }

// The table is indexed by the enum's ordinal, so its order must follow TQVRMinFilter.
GLint ImposterMinFilterGL(TQVRMinFilter AFilter)
{
  static const GLint Filters[6] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                   GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
  return Filters[AFilter];
}

GLint ImposterMagFilterGL(TQVRMagFilter AFilter) { return AFilter == maNearest ? GL_NEAREST : GL_LINEAR; }

// Light 0 stands for the whole lighting here, both when a texture is built and when it is compared
// or lit. Callers take null as no light.
TQVRLightSource* ImposterFirstLight(const TQVRRenderContextInfo& ARci)
{
  return ARci.Scene ? ARci.Scene->Lights()[0] : nullptr;
}

// The builder's Render and StillValid both ask here, so the recorded ambient colour and the
// current one come from the same source.
TVector4f ImposterBufferAmbient(const TQVRRenderContextInfo& ARci)
{
  return ARci.Buffer && ARci.Buffer->AmbientColor() ? ARci.Buffer->AmbientColor()->Color() : ARci.SceneAmbientColor;
}

Single ImposterRGBDistance(const TVector4f& A, const TVector4f& B)
{
  return Vec3LengthXYZ(A.X - B.X, A.Y - B.Y, A.Z - B.Z);
}

// The constructor adds an imposter's address and the destructor removes it. Exists can therefore
// test a pointer without reading through it.
std::unordered_set<const void*>& ImposterLiveSet()
{
  static std::unordered_set<const void*> Live;
  return Live;
}

// The smallest power of two not below AValue: 33 gives 64, 32 stays 32, and 0 or less gives 1. The
// bound of 1 << 30 stops the shift before it overflows.
Integer ImposterNextPowerOfTwo(Integer AValue)
{
  Integer Result = 1;
  while (Result < AValue && Result < (1 << 30))
    Result <<= 1;
  return Result;
}

} // namespace

// The result counts in half heights of the quad. For irTop, -1 moves the quad down until its top
// edge lies on the position; for irBottom, 1 moves it up until its bottom edge does.
Single ImposterReferenceOffset(TImposterReference AReference)
{
  return AReference == irTop ? -1.0f : AReference == irBottom ? 1.0f : 0.0f;
}

// An approximation without a library call: exact at multiples of 45 degrees and up to about 4
// degrees off between them. For AY = 1, AX = 0 it gives pi/4 + pi/4 = pi/2. The small addend keeps
// the divisor from being 0 when both arguments are 0.
Single ImposterArcTan2(Single AY, Single AX)
{
  const Single Q = std::fabs(AY) + 1e-10f;
  Single Angle = AX >= 0 ? cPiDiv4 - cPiDiv4 * (AX - Q) / (AX + Q) : c3PiDiv4 - cPiDiv4 * (AX + Q) / (Q - AX);
  return AY < 0 ? -Angle : Angle;
}

// ---- TImposter ----

TImposter::TImposter(TQVRImposterBuilder* ABuilder) : FBuilder(ABuilder), FTexture(std::make_unique<TQVRTextureHandle>())
{
  ImposterLiveSet().insert(this);
  if (FBuilder) {
    // The register holds plain pointers, so the destructor must take this one out again through
    // Unregister.
    FBuilder->FRegister.push_back(this);
    if (FBuilder->UsesFrameBuffers())
      FFrameBuffer = std::make_unique<TQVRFBOHandle>();
  }
}

TImposter::~TImposter()
{
  if (FBuilder)
    FBuilder->Unregister(this);
  ImposterLiveSet().erase(this);
}

// Gives back one request. While the builder lives it does the counting; once it is gone the
// imposter counts for itself and is deleted on its last release. An imposter that did not come
// from RequestImposterFor is not deleted here, because FRequested is false.
void TImposter::ReleaseRequest(TImposter* AImposter)
{
  if (!AImposter)
    return;
  if (AImposter->FBuilder)
    return AImposter->FBuilder->ReleaseImposter(AImposter);
  if (--AImposter->FRequestCount <= 0 && AImposter->FRequested)
    delete AImposter;
}

bool TImposter::Exists(const void* AImposter) { return ImposterLiveSet().count(AImposter) != 0; }

TSIBLigthing TImposter::Lighting() const { return FBuilder ? FBuilder->Lighting() : siblNoLighting; }

bool TImposter::IsHandleAllocated() const { return FTexture->Name() != 0; }

// Losing the texture name is what marks an imposter for rebuilding: IsHandleAllocated turns false
// and the next PrepareImposters makes its picture again.
void TImposter::ReleaseHandles()
{
  FTexture->ReleaseName();
  if (FFrameBuffer)
    FFrameBuffer->ReleaseName();
}

void TImposter::SetFrameBufferEnabled(bool AValue)
{
  if (AValue && !FFrameBuffer)
    FFrameBuffer = std::make_unique<TQVRFBOHandle>();
  else if (!AValue)
    FFrameBuffer.reset();
}

// Makes the name and sets the parameters, and does nothing once a name exists. The storage comes
// afterwards, from AllocateTextureStorage or LoadFromBitmap.
void TImposter::PrepareTexture(TQVRRenderContextInfo& ARci)
{
  (void)ARci;
  if (FTexture->Name() != 0)
    return;
  FTexture->AllocateName();
  glBindTexture(GL_TEXTURE_2D, FTexture->Name());
  // Without clamping, filtering at the border of the texture would mix in texels from the opposite
  // edge.
  const GLint Clamp = GL_VERSION_1_2 || GL_EXT_texture_edge_clamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, Clamp);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, Clamp);
  const TQVRMinFilter Min = FBuilder ? FBuilder->MinFilter() : miNearest;
  const TQVRMagFilter Mag = FBuilder ? FBuilder->MagFilter() : maNearest;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, ImposterMinFilterGL(Min));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, ImposterMagFilterGL(Mag));
  ApplyTextureAnisotropy(GL_TEXTURE_2D, TextureFilteringQuality());
}

// Compares the lighting of now with what the builder recorded when it drew the texture. Only
// static lighting is drawn into the texture, so the other two modes return true at once. Colour
// differences are distances over red, green and blue: from (0.2, 0.2, 0.2) to (0.3, 0.2, 0.2) is
// 0.1.
bool TImposter::StillValid(TQVRRenderContextInfo& ARci, Single AColorTolerance, Single ALightMoveTolerance) const
{
  const TSIBLigthing L = Lighting();
  if (L == siblNoLighting || L == siblLocalLighting)
    return true;
  if (ImposterRGBDistance(ImposterBufferAmbient(ARci), FBuiltAmbient) > AColorTolerance)
    return false;
  // With no light in the scene the ambient test above has already decided.
  TQVRLightSource* Light = ImposterFirstLight(ARci);
  if (!Light)
    return true;
  const TVector4f P = Light->GetWorldPosition();
  if (Vec3LengthXYZ(P.X - FBuiltLightPosition.X, P.Y - FBuiltLightPosition.Y, P.Z - FBuiltLightPosition.Z) > ALightMoveTolerance)
    return false;
  if (ImposterRGBDistance(Light->Ambient()->Color(), FBuiltLightAmbient) > AColorTolerance)
    return false;
  return ImposterRGBDistance(Light->Diffuse()->Color(), FBuiltLightDiffuse) <= AColorTolerance;
}

// Finds the one normal that the whole quad is lit with and sets the material. It starts from the
// plane of the quad, so FCorners must be set first. If there is a material and a light, that
// normal is replaced by a mix of the direction back to the viewer and the light's spot direction.
void TImposter::PrepareLighting(TQVRRenderContextInfo& ARci)
{
  FLightUsed = false;
  TVector4f N;
  Vec4Sub(FCorners[1], FCorners[0], N);
  TVector4f E;
  Vec4Sub(FCorners[2], FCorners[0], E);
  TVector4f PlaneNormal;
  Vec4Cross(N, E, PlaneNormal);
  Vec4NormalizeInPlace(PlaneNormal);
  FNormal = {PlaneNormal.X, PlaneNormal.Y, PlaneNormal.Z};
  if (!FImpostoredMaterial)
    return;
  TQVRMaterial* Material = FImpostoredMaterial->Material();
  TQVRLightSource* Light = ImposterFirstLight(ARci);
  if (!Light) {
    // Applying the face properties can change culling, so its state is kept for EndLighting to
    // bring back.
    FCullFaceBefore = ARci.GLStates && ARci.GLStates->StateEnabled(glsCullFace);
    Material->ApplyFaceProperties(ARci);
    return;
  }
  FLightUsed = true;
  TVector4f V = ARci.CameraDirection;
  V.W = 0;
  Vec4NormalizeInPlace(V);
  // The light's height is dropped; what counts is its horizontal direction from the world origin.
  TVector4f P = Light->GetWorldPosition();
  P.Y = 0;
  P.W = 0;
  const Single PLen = Vec3Length(P);
  // F lies between 0 and 0.5. It is 0.5 when the light's direction is the one the camera looks
  // along, 0.25 at right angles to it and 0 when opposite. A light straight above the origin has
  // length 0 and gives 0 instead of a division by zero.
  const Single F = PLen > 0 ? ((Vec4Dot(V, P) + PLen) / (2 * PLen)) * 0.5f : 0.0f;
  TVector4f Back;
  Vec4Negate(V, Back);
  Vec4NormalizeInPlace(Back);
  TVector4f Spot = Light->SpotDirection()->AsVector();
  Spot.W = 0;
  Vec4NormalizeInPlace(Spot);
  TVector4f Mixed;
  Vec4Lerp(Back, Spot, Mixed, F);
  Vec4NormalizeInPlace(Mixed);
  FNormal = {Mixed.X, Mixed.Y, Mixed.Z};
  const TQVRFaceProperties* Front = Material->FrontProperties();
  const TVector4f White{1, 1, 1, 1};
  TVector4f Ambient, Diffuse;
  // The same F pulls the colours towards white: a diffuse value of 0.4 with F = 0.25 becomes 0.4 +
  // 0.6 x 0.25 = 0.55.
  Vec4Lerp(Front->Ambient()->Color(), White, Ambient, F);
  Vec4Lerp(Front->Diffuse()->Color(), White, Diffuse, F);
  if (ARci.GLStates)
    ARci.GLStates->SetMaterialColors(GL_FRONT, Front->Emission()->Color(), Ambient, Diffuse, Front->Specular()->Color(),
                                     Front->Shininess());
  else
    glColor4fv(&Diffuse.X);
}

// Undoes what PrepareLighting set. FLightUsed tells which of its two branches ran, so it is
// cleared only after it has been read.
void TImposter::EndLighting(TQVRRenderContextInfo& ARci)
{
  if (FImpostoredMaterial && ARci.GLStates) {
    ARci.GLStates->RestoreDefaultMaterial();
    // Without a light the material's face properties were applied: their polygon modes and
    // culling go too.
    if (!FLightUsed) {
      ARci.GLStates->SetPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      if (FCullFaceBefore)
        ARci.GLStates->EnableState(glsCullFace);
      else
        ARci.GLStates->DisableState(glsCullFace);
    }
  }
  FLightUsed = false;
}

// Sets the state that single quads and batches share and computes the corner offsets from the
// current modelview matrix, so the camera must be in place before the call. The push saves enable
// flags only: the blend function, alpha function and texture environment stay as set here after
// the pop.
void TImposter::SetupRender(TQVRRenderContextInfo& ARci)
{
  const TSIBLigthing L = Lighting();
  const TImposterOptions Options = FBuilder ? FBuilder->ImposterOptions() : TImposterOptions{};
  glPushAttrib(GL_ENABLE_BIT);
  // With local lighting GL_LIGHTING keeps the caller's setting, because the quad is lit as it is
  // drawn. In the other modes light is switched off.
  if (L == siblLocalLighting) {
    glEnable(GL_CULL_FACE);
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
  }
  glEnable(GL_TEXTURE_2D);
  if (Options.Contains(impoAlphaTest)) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, FBuilder->AlphaTreshold());
  } else {
    glDisable(GL_ALPHA_TEST);
  }
  if (Options.Contains(impoBlended)) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  glBindTexture(GL_TEXTURE_2D, FTexture->Name());
  // The bind above goes round the state cache, so the cache is told the name as well.
  if (ARci.GLStates)
    ARci.GLStates->SetTextureBinding(0, GL_TEXTURE_2D, FTexture->Name());
  const TQVRMinFilter Min = FBuilder ? FBuilder->MinFilter() : miNearest;
  // The filters are set on each setup, so a filter changed on the builder takes effect without a
  // rebuild of the texture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, ImposterMinFilterGL(Min));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, ImposterMagFilterGL(FBuilder ? FBuilder->MagFilter() : maNearest));
  // The flag is cleared whenever the picture is made anew, so the smaller levels are generated
  // once, at the first draw after that.
  if (!FMipmapsReady) {
    FMipmapsReady = true;
    if (FFrameBuffer && ImposterIsMipmapFilter(Min) && glGenerateMipmapEXT)
      glGenerateMipmapEXT(GL_TEXTURE_2D);
  }
  // Modulating multiplies the texture by the current colour, so a colour set after this white one
  // tints the billboard. Replacing ignores the current colour.
  if (L != siblLocalLighting) {
    if (FModulated) {
      glColor4f(1, 1, 1, 1);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    } else {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
  }
  // The matrix is stored by columns, so these elements are its first two rows: the viewer's right
  // and up axes in the space the quads are given in. Normalising takes out any scale in the
  // matrix.
  TMatrix4f M;
  glGetFloatv(GL_MODELVIEW_MATRIX, &M[0][0]);
  FRight = {M[0][0], M[1][0], M[2][0], 0};
  FUp = {M[0][1], M[1][1], M[2][1], 0};
  Vec4NormalizeInPlace(FRight);
  Vec4NormalizeInPlace(FUp);
  Single S = FSize;
  if (Options.Contains(impoPerspectiveCorrection)) {
    // D is 1 for a level view and falls as the view tilts. The up axis is drawn towards the
    // world's Y axis by |D|, and the quad grows by 1 / D within 1 to 1.414: D = 0.8 gives 1.25,
    // while D = 0.5 would give 2 and is held at 1.414. D = 0 takes the upper limit without
    // dividing.
    const Single D = FUp.Y;
    TVector4f Lerped;
    Vec4Lerp(FUp, TVector4f{0, 1, 0, 0}, Lerped, std::fabs(D));
    Vec4Normalized(Lerped, FUp);
    S = std::clamp(D != 0 ? 1 / D : 1.414f, 1.0f, 1.414f) * FSize;
  }
  // The root shares the aspect ratio between both sides and keeps the area: a ratio of 4 gives W =
  // 2, so the half width is 2 S and the half height S / 2.
  const Single W = std::sqrt(FAspectRatio);
  const Single Wide = W * S, High = S / W;
  const Single Off = ImposterReferenceOffset(FBuilder ? FBuilder->ImposterReference() : irCenter) * S / W;
  // Corners are offsets from a billboard's position, so one setup serves many quads. FOffset is
  // subtracted because the object was shifted by the build offset when its texture was drawn.
  auto Corner = [&](Single ARight, Single AUp) {
    TVector4f C{FRight.X * ARight + FUp.X * AUp, FRight.Y * ARight + FUp.Y * AUp, FRight.Z * ARight + FUp.Z * AUp, 0};
    Vec4SubInPlace(C, FOffset);
    C.W = 0;
    return C;
  };
  // The order is upper right, upper left, lower left, lower right. RenderQuad and WriteQuad list
  // their texture coordinates in the same order, so the two must change together.
  FCorners[0] = Corner(Wide, High + Off);
  FCorners[1] = Corner(-Wide, High + Off);
  FCorners[2] = Corner(-Wide, Off - High);
  FCorners[3] = Corner(Wide, Off - High);
  if (L == siblLocalLighting)
    PrepareLighting(ARci);
}

// Leaves glBegin open, so until EndRender just vertex data may be sent; OpenGL refuses state
// changes in between.
void TImposter::BeginRender(TQVRRenderContextInfo& ARci)
{
  SetupRender(ARci);
  glBegin(GL_QUADS);
}

// ARect holds the low texture coordinates in X and Y and the high ones in Z and W. Corner 0, the
// upper right, therefore takes (Z, W).
void TImposter::RenderQuad(const TVector4f& ARect, const TVector4f& APosition, Single AScale)
{
  const Single U[4] = {ARect.Z, ARect.X, ARect.X, ARect.Z};
  const Single V[4] = {ARect.W, ARect.W, ARect.Y, ARect.Y};
  const bool Local = Lighting() == siblLocalLighting;
  for (int I = 0; I < 4; ++I) {
    if (Local)
      glNormal3fv(&FNormal.X);
    glTexCoord2f(U[I], V[I]);
    glVertex3f(APosition.X + FCorners[I].X * AScale, APosition.Y + FCorners[I].Y * AScale,
               APosition.Z + FCorners[I].Z * AScale);
  }
}

// A plain imposter has a single view, so it shows the whole texture whatever the direction.
void TImposter::Render(TQVRRenderContextInfo& ARci, const TVector4f& APosition, Single AScale, const TVector4f& AViewDirection)
{
  (void)ARci;
  (void)AViewDirection;
  RenderQuad({0, 0, 1, 1}, APosition, AScale);
}

// glEnd has to come first, since attributes cannot be popped inside glBegin. The lighting is
// undone after the pop.
void TImposter::EndRender(TQVRRenderContextInfo& ARci)
{
  glEnd();
  glPopAttrib();
  if (Lighting() == siblLocalLighting)
    EndLighting(ARci);
}

// Quad AIndex owns vertices 4 x AIndex to 4 x AIndex + 3: quad 2 writes 8 to 11 and needs 12
// entries. The growth here covers an index beyond the room that BeginBatch made.
void TImposter::WriteQuad(const TVector4f& ARect, const TVector4f& APosition, Single AScale, Integer AIndex)
{
  const Integer Needed = 4 * AIndex + 4;
  if (FVertices.Count() < Needed) {
    FVertices.SetCount(Needed);
    FTexCoords.SetCount(Needed);
  }
  const bool Local = FBuilder && FBuilder->Lighting() == siblLocalLighting;
  // The normals have a size test of their own, because the other arrays may have grown while the
  // lighting was not local.
  if (Local && FNormals.Count() < Needed)
    FNormals.SetCount(Needed);
  const Single U[4] = {ARect.Z, ARect.X, ARect.X, ARect.Z};
  const Single V[4] = {ARect.W, ARect.W, ARect.Y, ARect.Y};
  // The corners in locals: the arrays written cannot be taken to alias them.
  TVector4f Corners[4];
  std::copy(std::begin(FCorners), std::end(FCorners), Corners);
  // The pointers are taken after the SetCount calls, which can move the arrays.
  TVector3f* __restrict Vertices = FVertices.List() + 4 * AIndex;
  TVector3f* __restrict Tex = FTexCoords.List() + 4 * AIndex;
  for (int I = 0; I < 4; ++I) {
    Vertices[I] = {APosition.X + Corners[I].X * AScale, APosition.Y + Corners[I].Y * AScale,
                   APosition.Z + Corners[I].Z * AScale};
    Tex[I] = {U[I], V[I], 0};
  }
  if (Local)
    for (int I = 0; I < 4; ++I)
      FNormals[4 * AIndex + I] = FNormal;
}

void TImposter::AddToBatch(const TVector4f& APosition, const TVector4f& AViewDirection, Integer AIndex, Single AScale)
{
  (void)AViewDirection;
  WriteQuad({0, 0, 1, 1}, APosition, AScale, AIndex);
}

namespace {
// The longest of the three axis rows: lengths 1, 2 and 1 give 2, so an unevenly scaled object gets
// a quad for its largest scale.
Single ImposterMatrixScale(const TMatrix4f& AMatrix)
{
  return std::max({Vec3Length(AMatrix[0]), Vec3Length(AMatrix[1]), Vec3Length(AMatrix[2])});
}
} // namespace

// Row 3 of the matrix is the position. The rotation has no effect here, since there is one view
// for all headings.
void TImposter::AddRotatedToBatch(TQVRRenderContextInfo& ARci, const TMatrix4f& AMatrix, Integer AIndex)
{
  (void)ARci;
  WriteQuad({0, 0, 1, 1}, AMatrix[3], ImposterMatrixScale(AMatrix), AIndex);
}

// Makes room for the larger of the two counts at four vertices a quad: 10 requests and ACount = 3
// give 40. The arrays do not shrink, so FlushBatch must be told how many quads were really
// written.
void TImposter::BeginBatch(TQVRRenderContextInfo& ARci, Integer ACount)
{
  const Integer Needed = 4 * std::max(FRequestCount, ACount);
  if (FVertices.Count() < Needed) {
    FVertices.SetCount(Needed);
    FTexCoords.SetCount(Needed);
  }
  if (Lighting() == siblLocalLighting && FNormals.Count() < Needed)
    FNormals.SetCount(Needed);
  SetupRender(ARci);
}

void TImposter::FlushBatch(TQVRRenderContextInfo& ARci, Integer ACount)
{
  // The count is held to the size of the vertex array, so a larger ACount cannot make OpenGL read
  // past its end.
  const Integer Vertices = std::min(4 * ACount, FVertices.Count());
  const bool Local = Lighting() == siblLocalLighting;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, FVertices.List());
  if (Local) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, FNormals.List());
  }
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Coordinates are stored as three floats of which two are used, so the stride of 12 bytes steps
  // over the third.
  glTexCoordPointer(2, GL_FLOAT, 12, FTexCoords.List());
  const bool Lock = GL_EXT_compiled_vertex_array && glLockArraysEXT;
  // An empty batch skips the lock, which does not accept a count of 0, and the draw call, but
  // still goes through the clean-up below.
  if (Vertices > 0) {
    if (Lock)
      glLockArraysEXT(0, Vertices);
    glDrawArrays(GL_QUADS, 0, Vertices);
    if (Lock)
      glUnlockArraysEXT();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  if (Local)
    glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glPopAttrib();
  if (Local)
    EndLighting(ARci);
}

// ---- TQVRImposterBuilder ----

const TMetaClass& TQVRImposterBuilder::StaticClass()
{
  using C = TQVRImposterBuilder;
  auto Names = [](const auto& ANames) { return std::vector<String>(std::begin(ANames), std::end(ANames)); };
  // The filters' declared defaults (the linear ones) differ from the constructor's nearest ones.
  static const TMetaClass M(
      "TQVRImposterBuilder", &TQVRUpdateAbleComponent::StaticClass(), nullptr,
      {ObjectProperty<C>("RenderPoint", &C::RenderPoint, &C::SetRenderPoint),
       ObjectProperty<C>("BackColor", &C::BackColor, nullptr),
       ObjectProperty<C>("BuildOffset", &C::BuildOffset, nullptr),
       SetProperty<C>("ImposterOptions", Names(ImposterOptionNames), &C::ImposterOptions, &C::SetImposterOptions),
       EnumProperty<C>("ImposterReference", {"irCenter", "irTop", "irBottom"}, &C::ImposterReference,
                       &C::SetImposterReference, irCenter),
       FloatProperty<C>("AlphaTreshold", &C::AlphaTreshold, &C::SetAlphaTreshold),
       ObjectProperty<C>("PixelBuffer", &C::PixelBuffer, &C::SetPixelBuffer),
       BooleanProperty<C>("FBOEnable", &C::FBOEnable, &C::SetFBOEnable, true),
       EnumProperty<C>("MagFilter", Names(MagFilterNames), &C::MagFilter, &C::SetMagFilter, maLinear),
       EnumProperty<C>("MinFilter", Names(MinFilterNames), &C::MinFilter, &C::SetMinFilter, miLinear),
       EnumProperty<C>("Compression", Names(TextureCompressionNames), &C::Compression, &C::SetCompression, tcDefault),
       FloatProperty<C>("MinDistance", &C::MinDistance, &C::SetMinDistance),
       EnumProperty<C>("Lighting", {"siblNoLighting", "siblStaticLighting", "siblLocalLighting"}, &C::Lighting,
                       &C::SetLighting, siblStaticLighting)});
  return M;
}

TQVRImposterBuilder::TQVRImposterBuilder(TComponent* AOwner)
    : TQVRUpdateAbleComponent(AOwner), FBackColor(std::make_unique<TQVRColor>(this, TVector4f{0, 0, 0, 0})),
      FBuildOffset(std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 0, 1}, csPoint))
{
}

void TQVRImposterBuilder::SetBackColor(const TQVRColor* AValue)
{
  if (AValue != FBackColor.get())
    FBackColor->Assign(AValue);
}

void TQVRImposterBuilder::SetBuildOffset(const TQVRCoordinates* AValue)
{
  if (AValue != FBuildOffset.get())
    FBuildOffset->Assign(AValue);
}

TQVRImposterBuilder::~TQVRImposterBuilder()
{
  // The render point is left first, so it keeps no event that leads to a destroyed builder. The
  // imposters are then detached rather than deleted; requested ones live on until their last
  // ReleaseRequest.
  SetRenderPoint(nullptr);
  UnregisterAll();
}

bool TQVRImposterBuilder::UsesFrameBuffers() const { return FFBOEnable && GL_EXT_framebuffer_object; }

std::unique_ptr<TImposter> TQVRImposterBuilder::CreateNewImposter() { return std::make_unique<TImposter>(this); }

TImposter* TQVRImposterBuilder::FindImposterFor(TQVRBaseSceneObject* AObject, TQVRLibMaterial* AMaterial) const
{
  for (TImposter* I : FRegister)
    if (I->FImpostoredObject == AObject && I->FImpostoredMaterial == AMaterial)
      return I;
  return nullptr;
}

// Requests for the same object and material share one imposter: two requests return the same
// pointer with a count of 2, and the second release frees it. Each request therefore needs its own
// release. A null object gives null.
TImposter* TQVRImposterBuilder::RequestImposterFor(TQVRBaseSceneObject* AObject, TQVRLibMaterial* AMaterial)
{
  if (!AObject)
    return nullptr;
  TImposter* Result = FindImposterFor(AObject, AMaterial);
  if (!Result) {
    Result = CreateNewImposter().release();   // freed by its last release (FRequested)
    Result->FRequested = true;
    Result->FImpostoredObject = AObject;
    Result->FImpostoredMaterial = AMaterial;
    // Asks to be told when the object goes away, so that Notification can free the imposter that
    // refers to it.
    AObject->FreeNotification(this);
  }
  ++Result->FRequestCount;
  return Result;
}

void TQVRImposterBuilder::ReleaseImposter(TImposter* AImposter)
{
  if (!AImposter || --AImposter->FRequestCount > 0)
    return;
  FreeImposter(AImposter);
}

// An imposter made by RequestImposterFor is deleted; one created elsewhere is merely taken out of
// the register and remains its owner's.
void TQVRImposterBuilder::FreeImposter(TImposter* AImposter)
{
  if (AImposter->FRequested)
    delete AImposter;   // its destructor leaves the register
  else
    Unregister(AImposter);
}

// Clearing FBuilder makes the imposter fall back to its defaults without a builder: no lighting,
// nearest filters and a centred reference.
void TQVRImposterBuilder::Unregister(TImposter* AImposter)
{
  const auto It = std::find(FRegister.begin(), FRegister.end(), AImposter);
  if (It != FRegister.end()) {
    FRegister.erase(It);
    AImposter->FBuilder = nullptr;
  }
}

void TQVRImposterBuilder::UnregisterAll()
{
  for (TImposter* I : FRegister)
    I->FBuilder = nullptr;
  FRegister.clear();
}

// Drops the texture and frame buffer names of the registered imposters, so a setter that reports a
// change causes their rebuild at the next pass.
void TQVRImposterBuilder::ReportChange(TPersistent* ASender)
{
  for (TImposter* I : FRegister)
    I->ReleaseHandles();
  TQVRUpdateAbleComponent::ReportChange(ASender);
}

void TQVRImposterBuilder::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove) {
    if (AComponent == FRenderPoint)
      FRenderPoint = nullptr;
    if (AComponent == static_cast<TComponent*>(FPixelBuffer))
      FPixelBuffer = nullptr;
    for (size_t I = FRegister.size(); I-- > 0;)
      if (I < FRegister.size() && FRegister[I]->FImpostoredObject == AComponent)
        FreeImposter(FRegister[I]);
  }
  TQVRUpdateAbleComponent::Notification(AComponent, AOperation);
}

// Moves the builder's events from the old render point to the new one. If the old point kept its
// event, it would go on calling PrepareImposters.
void TQVRImposterBuilder::SetRenderPoint(TQVRRenderPoint* AValue)
{
  if (AValue == FRenderPoint)
    return;
  if (FRenderPoint)
    FRenderPoint->RemoveRenderEvent(TQVRRenderPointEvent::Of<&TQVRImposterBuilder::RenderPointPass>(this));
  FRenderPoint = AValue;
  if (FRenderPoint) {
    FRenderPoint->FreeNotification(this);
    FRenderPoint->AddRenderEvent(TQVRRenderPointEvent::Of<&TQVRImposterBuilder::RenderPointPass>(this),
                                 TQVRRenderPointFreeEvent::Of<&TQVRImposterBuilder::RenderPointFreed>(this));
  }
}

void TQVRImposterBuilder::RenderPointPass(TQVRBaseSceneObject* ASender, TQVRRenderContextInfo& ARci)
{
  (void)ASender;
  PrepareImposters(ARci);
}

void TQVRImposterBuilder::RenderPointFreed(TQVRBaseSceneObject* ASender)
{
  if (ASender == FRenderPoint)
    FRenderPoint = nullptr;
}

void TQVRImposterBuilder::SetPixelBuffer(TQVRMemoryViewer* AValue)
{
  FPixelBuffer = AValue;
  if (AValue)
    AValue->FreeNotification(this);
}

// The reference shifts the projection the samples are drawn with, so existing textures no longer
// fit and are released.
void TQVRImposterBuilder::SetImposterReference(TImposterReference AValue)
{
  if (AValue == FImposterReference)
    return;
  FImposterReference = AValue;
  ReportChange(this);
}

void TQVRImposterBuilder::SetLighting(TSIBLigthing AValue)
{
  if (AValue == FLighting)
    return;
  FLighting = AValue;
  ReportChange(this);
}

void TQVRImposterBuilder::SetMinDistance(Single AValue)
{
  FMinDistance = AValue;
  FMinDistance2 = AValue * AValue;
}

// Without the extension a request for frame buffers counts as false. Texture storage is made
// differently for the two ways of drawing, so the names are released and the pictures made again.
void TQVRImposterBuilder::SetFBOEnable(bool AValue)
{
  if (AValue && !GL_EXT_framebuffer_object)
    AValue = false;
  if (AValue == FFBOEnable)
    return;
  FFBOEnable = AValue;
  for (TImposter* I : FRegister) {
    I->FTexture->ReleaseName();
    I->SetFrameBufferEnabled(AValue);
  }
}

// Chooses the internal format. With frame buffers on and no loading handler the result is plain
// RGBA, since a compressed texture cannot be drawn into. As a side effect the compressed case sets
// the driver's compression hint.
Cardinal TQVRImposterBuilder::TextureFormat() const
{
  TQVRTextureCompression C = tcNone;
  if (GL_ARB_texture_compression && GetGLVendorKind() != 2)
    C = FCompression == tcDefault ? tcNone : FCompression;   // no global default: none
  if (C == tcNone || (FFBOEnable && !OnLoadingImposter))
    return GL_RGBA8;
  glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, C == tcStandard ? GL_DONT_CARE : C == tcHighQuality ? GL_NICEST : GL_FASTEST);
  return GL_COMPRESSED_RGBA_ARB;
}

// Expects a texture that already has its name. For a frame buffer no pixels are passed, because
// the clear before the first sample fills the texture. Otherwise it starts from zeroed bytes, so
// cells that receive no copy stay transparent black.
void TQVRImposterBuilder::AllocateTextureStorage(Integer AWidth, Integer AHeight, TImposter* AImposter)
{
  glBindTexture(GL_TEXTURE_2D, AImposter->FTexture->Name());
  if (AImposter->FFrameBuffer) {
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(TextureFormat()), AWidth, AHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (ImposterIsMipmapFilter(FMinFilter) && glGenerateMipmapEXT)
      glGenerateMipmapEXT(GL_TEXTURE_2D);
    // The texture is attached after its storage exists, since a frame buffer is complete only with
    // an attachment that has a size.
    AImposter->FFrameBuffer->AttachTextureTarget(GL_TEXTURE_2D, AImposter->FTexture->Name(), AWidth, AHeight, nullptr, false);
    return;
  }
  const std::vector<Byte> Buffer(size_t(AWidth) * size_t(AHeight) * 4);
  if (!ImposterIsMipmapFilter(FMinFilter)) {
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(TextureFormat()), AWidth, AHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, Buffer.data());
  } else if (GL_SGIS_generate_mipmap) {
    // Must be set before the upload: from then on the driver rebuilds the smaller levels when the
    // base level changes, the copied samples included.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(TextureFormat()), AWidth, AHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, Buffer.data());
  } else {
    gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(TextureFormat()), AWidth, AHeight, GL_RGBA, GL_UNSIGNED_BYTE, Buffer.data());
  }
}

// Gives a picture to the registered imposters that have an object but no texture name, from the
// loading handler's bitmap or, without one, by drawing the object.
void TQVRImposterBuilder::PrepareImposters(TQVRRenderContextInfo& ARci)
{
  // A copy is walked because the handlers and the drawing can change FRegister, which would
  // invalidate an iterator into it.
  const std::vector<TImposter*> Imposters = FRegister;
  for (TImposter* I : Imposters) {
    if (!I->FImpostoredObject || I->IsHandleAllocated())
      continue;
    std::unique_ptr<TQVRBitmap32> Bitmap =
        OnLoadingImposter ? OnLoadingImposter(this, I->FImpostoredObject, I->FImpostoredMaterial, I) : nullptr;
    if (Bitmap)
      LoadFromBitmap(I, *Bitmap);
    else
      Render(ARci, I->FImpostoredObject, I, I->FImpostoredMaterial);
    if (OnImposterLoaded)
      OnImposterLoaded(this, I->FImpostoredObject, I->FImpostoredMaterial, I);
  }
}

void TQVRImposterBuilder::LoadFromBitmap(TImposter* AImposter, const TQVRBitmap32& ABitmap)
{
  // An empty record is enough, since PrepareTexture does not use it.
  TQVRRenderContextInfo Rci;
  AImposter->PrepareTexture(Rci);
  glBindTexture(GL_TEXTURE_2D, AImposter->FTexture->Name());
  const_cast<TQVRBitmap32&>(ABitmap).UploadAsTexture(GL_TEXTURE_2D, FMinFilter, TextureFormat());
  AImposter->FMipmapsReady = false;
}

// ---- coronas ----

const TMetaClass& TQVRStaticImposterBuilderCorona::StaticClass()
{
  using C = TQVRStaticImposterBuilderCorona;
  static const TMetaClass M("TQVRStaticImposterBuilderCorona", &TCollectionItem::StaticClass(),
                            FactoryOf<TQVRStaticImposterBuilderCorona>(),
                            {IntegerProperty<C>("Samples", &C::Samples, &C::SetSamples, 8),
                             FloatProperty<C>("Elevation", &C::Elevation, &C::SetElevation)});
  return M;
}

TQVRStaticImposterBuilderCorona::TQVRStaticImposterBuilderCorona(TCollection* ACollection) : TCollectionItem(ACollection) {}

void TQVRStaticImposterBuilderCorona::Assign(const TPersistent* ASource)
{
  if (const auto* Other = dynamic_cast<const TQVRStaticImposterBuilderCorona*>(ASource)) {
    // The fields are set directly rather than through the setters, so one Changed call reports
    // both.
    FSamples = Other->FSamples;
    FElevation = Other->FElevation;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(ASource);
}

String TQVRStaticImposterBuilderCorona::DisplayName() const
{
  return Format("%.1f\xB0 / %d samples", Double(FElevation), FSamples);
}

void TQVRStaticImposterBuilderCorona::SetSamples(Integer AValue)
{
  // At least one sample, because the builder divides the circle by this number.
  AValue = std::max(AValue, 1);
  if (AValue == FSamples)
    return;
  FSamples = AValue;
  Changed(false);
}

void TQVRStaticImposterBuilderCorona::SetElevation(Single AValue)
{
  // At 90 degrees the eye would lie on the Y axis, parallel to the up vector given to gluLookAt,
  // and the tangent that selects the ring would have no bound.
  AValue = std::clamp(AValue, -89.0f, 89.0f);
  if (AValue == FElevation)
    return;
  FElevation = AValue;
  Changed(false);
}

const TMetaClass& TQVRStaticImposterBuilderCoronas::StaticClass()
{
  static const TMetaClass M("TQVRStaticImposterBuilderCoronas", &TCollection::StaticClass(), nullptr);
  return M;
}

TQVRStaticImposterBuilderCoronas::TQVRStaticImposterBuilderCoronas(TQVRStaticImposterBuilder* AOwner)
    : TCollection(&TQVRStaticImposterBuilderCorona::StaticClass()), FBuilder(AOwner)
{
}

TPersistent* TQVRStaticImposterBuilderCoronas::GetOwner() const { return FBuilder; }

TQVRStaticImposterBuilderCorona* TQVRStaticImposterBuilderCoronas::AddCorona(Integer ASamples, Single AElevation)
{
  // The bracket holds back the reports of the three changes until EndUpdate, so the builder does
  // not release its textures for each of them.
  BeginUpdate();
  TQVRStaticImposterBuilderCorona* C = Add();
  C->SetSamples(ASamples);
  C->SetElevation(AElevation);
  EndUpdate();
  return C;
}

// The atlas layout follows from the rings, so a change to one of them is passed on as a change of
// the builder.
void TQVRStaticImposterBuilderCoronas::Update(TCollectionItem* AItem)
{
  TCollection::Update(AItem);
  if (FBuilder)
    FBuilder->ReportChange(FBuilder);
}

Integer TQVRStaticImposterBuilderCoronas::TotalSamples() const
{
  Integer Result = 0;
  for (Integer I = 0; I < Count(); ++I)
    Result += GetItem(I)->Samples();
  return Result;
}

// A ring's base index is the number of samples before it: rings of 8, 6 and 4 samples start at 0,
// 8 and 14. The builder's Render numbers its cells in the same collection order.
void TQVRStaticImposterBuilderCoronas::AssignBaseIndices()
{
  Integer Base = 0;
  for (Integer I = 0; I < Count(); ++I) {
    GetItem(I)->SetSampleBaseIndex(Base);
    Base += GetItem(I)->Samples();
  }
}

// Sorts the rings by elevation and sets the limit between neighbours at the tangent of their mean
// angle: rings at 0 and 30 degrees meet at tan 15 = 0.268. Keeping tangents spares the lookup an
// arc tangent for each view.
void TQVRStaticImposterBuilderCoronas::BuildLookupTable()
{
  FLookup.clear();
  for (Integer I = 0; I < Count(); ++I)
    FLookup.push_back({0, 0, GetItem(I)});
  // An exchange sort: equal elevations keep their order.
  for (size_t I = 0; I + 1 < FLookup.size(); ++I)
    for (size_t J = I + 1; J < FLookup.size(); ++J)
      if (FLookup[J].Corona->Elevation() < FLookup[I].Corona->Elevation())
        std::swap(FLookup[I], FLookup[J]);
  if (FLookup.empty())
    return;
  // The outermost limits stand for infinity. With a single ring both fall on the same entry.
  FLookup.front().Lower = -1e30f;
  FLookup.back().Upper = 1e30f;
  for (size_t J = 0; J + 1 < FLookup.size(); ++J) {
    const Single Bound =
        std::tan(0.5f * (FLookup[J].Corona->Elevation() + FLookup[J + 1].Corona->Elevation()) * cPiDiv180);
    FLookup[J].Upper = Bound;
    FLookup[J + 1].Lower = Bound;
  }
}

// A ring covers the tangents above its lower limit up to and including its upper one, so a tangent
// exactly on a limit belongs to the lower ring. Without rings the result is null.
TQVRStaticImposterBuilderCorona* TQVRStaticImposterBuilderCoronas::CoronaForTangent(Single AT) const
{
  if (FLookup.empty())
    return nullptr;
  if (FLookup.size() == 1 || AT <= FLookup.front().Upper)
    return FLookup.front().Corona;
  if (AT > FLookup.back().Lower)
    return FLookup.back().Corona;
  for (const TLookup& L : FLookup)
    if (AT > L.Lower && AT <= L.Upper)
      return L.Corona;
  return FLookup.front().Corona;   // a NaN tangent (a view from the object's centre)
}

// ---- TQVRStaticImposterBuilder ----

const TMetaClass& TQVRStaticImposterBuilder::StaticClass()
{
  using C = TQVRStaticImposterBuilder;
  // Makes a Stored test that keeps a property out of the stream while its value is 1.
  auto NotOne = [](Single (C::*AGet)() const) {
    return [AGet](const TPersistent& AObject) { return (static_cast<const C&>(AObject).*AGet)() != 1; };
  };
  static const TMetaClass M(
      "TQVRStaticImposterBuilder", &TQVRImposterBuilder::StaticClass(), FactoryOf<TQVRStaticImposterBuilder>(),
      {ObjectProperty<C>("Coronas", [](const C& A) { return const_cast<C&>(A).FCoronas.get(); }, nullptr),
       IntegerProperty<C>("SampleSize", &C::SampleSize, &C::SetSampleSize, 32),
       [&] {
         TPropInfo P = FloatProperty<C>("SamplingRatioBias", &C::SamplingRatioBias, &C::SetSamplingRatioBias);
         P.Stored = NotOne(&C::SamplingRatioBias);
         return P;
       }(),
       [&] {
         TPropInfo P = FloatProperty<C>("SamplesAlphaScale", &C::SamplesAlphaScale, &C::SetSamplesAlphaScale);
         P.Stored = NotOne(&C::SamplesAlphaScale);
         return P;
       }(),
       // A written value is dropped: the text always describes the current texture.
       [] {
         TPropInfo P = StringProperty<C>("TextureSizeInfo", [](const C& A) { return const_cast<C&>(A).GetTextureSizeInfo(); },
                                         [](C&, const String&) {});
         P.Stored = [](const TPersistent&) { return false; };
         return P;
       }()});
  return M;
}

TQVRStaticImposterBuilder::TQVRStaticImposterBuilder(TComponent* AOwner)
    : TQVRImposterBuilder(AOwner), FCoronas(std::make_unique<TQVRStaticImposterBuilderCoronas>(this))
{
  FCoronas->BeginUpdate();
  FCoronas->Add();
  FCoronas->EndUpdate();
}

TQVRStaticImposterBuilder::~TQVRStaticImposterBuilder()
{
  // The imposters are detached before the rings go and while this class still exists, because a
  // static imposter looks up its cells here as long as its builder is set.
  UnregisterAll();
  FCoronas.reset();
}

std::unique_ptr<TImposter> TQVRStaticImposterBuilder::CreateNewImposter() { return std::make_unique<TStaticImposter>(this); }

void TQVRStaticImposterBuilder::SetCoronas(const TQVRStaticImposterBuilderCoronas& AValue)
{
  FCoronas->Assign(&AValue);
  ReportChange(this);
}

void TQVRStaticImposterBuilder::SetSampleSize(Integer AValue)
{
  // Rounds up to a power of two and then clamps: 33 gives 64, 3 gives 4 and then 8, and 5000 gives
  // 8192 and then 1024.
  AValue = std::clamp(ImposterNextPowerOfTwo(std::max(AValue, 1)), 8, 1024);
  if (AValue == FSampleSize)
    return;
  FSampleSize = AValue;
  ReportChange(this);
}

void TQVRStaticImposterBuilder::SetSamplingRatioBias(Single AValue)
{
  // The lower limit keeps the reciprocal finite. PrepareImposter multiplies by that reciprocal, so
  // a bias of 2 halves the billboard size.
  AValue = std::clamp(AValue, 0.1f, 10.0f);
  if (AValue == FSamplingRatioBias)
    return;
  FSamplingRatioBias = AValue;
  FInvSamplingRatioBias = 1 / AValue;
  ReportChange(this);
}

void TQVRStaticImposterBuilder::SetSamplesAlphaScale(Single AValue)
{
  if (AValue == FSamplesAlphaScale)
    return;
  FSamplesAlphaScale = AValue;
  ReportChange(this);
}

// Tries the power-of-two sizes from one sample up to the limit and keeps the smallest area that
// holds the samples; on equal areas the shorter long side wins. Eight samples of 32 need 8192
// texels: 32 x 256 is found first, 64 x 128 replaces it, and 128 x 64 is no better. If nothing
// fits, the width stays 0.
TImposterTextureSize TQVRStaticImposterBuilder::ComputeOptimalTextureSize(Integer AMaxSize) const
{
  Integer Max = AMaxSize;
  // A limit of 0 or less means that the driver is asked; 16384 serves when it gives no answer.
  if (Max <= 0) {
    Max = 16384;
    if (GetCurrentRenderContext() || glGetIntegerv) {
      GLint Driver = 0;
      if (glGetIntegerv)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &Driver);
      if (Driver > 0)
        Max = Driver;
    }
  }
  // Counted in 64 bits, because 2048 samples of 1024 x 1024 already make 2^31.
  const int64_t Needed = int64_t(FCoronas->TotalSamples()) * FSampleSize * FSampleSize;
  const int64_t Start = ImposterNextPowerOfTwo(FSampleSize);
  int64_t Best = INT64_MAX;
  TImposterTextureSize Result;
  for (int64_t W = Start; W <= Max; W *= 2)
    for (int64_t H = Start; H <= Max; H *= 2) {
      const int64_t Area = W * H;
      if (Area < Needed)
        continue;
      if (Area < Best) {
        Best = Area;
        Result = {Integer(W), Integer(H)};
      } else if (Area == Best) {
        if (std::max(W, H) < std::max<int64_t>(Result.Width, Result.Height))
          Result = {Integer(W), Integer(H)};
        else
          break;
      } else {
        // A greater height only enlarges the area, so the rest of this column is skipped.
        break;
      }
    }
  return Result;
}

// Halves the sample size, which quarters the texels needed, until the samples fit or the size is
// down to 8. It can therefore change FSampleSize for later builds too. A width of 0 tells the
// caller that even the last size did not fit.
TImposterTextureSize TQVRStaticImposterBuilder::FitTextureSize(Integer AMaxSize)
{
  TImposterTextureSize Size = ComputeOptimalTextureSize(AMaxSize);
  while (Size.Width == 0 && FSampleSize > 8) {
    // Why the field and not the setter: the setter's report would release the texture being built.
    FSampleSize /= 2;
    DebugLog(Format("Imposter samples (%d) do not fit the largest texture: sample size lowered to %d",
                    FCoronas->TotalSamples(), FSampleSize));
    Size = ComputeOptimalTextureSize(AMaxSize);
  }
  return Size;
}

// The percentage is the share of the texture the samples fill, and it is left out when they fill
// it completely: 6 samples of 32 give "64 x 128 (75.0%)".
String TQVRStaticImposterBuilder::GetTextureSizeInfo()
{
  const TImposterTextureSize S = ComputeOptimalTextureSize();
  String Result = Format("%d x %d", S.Width, S.Height);
  const int64_t Used = int64_t(FCoronas->TotalSamples()) * FSampleSize * FSampleSize;
  const int64_t Area = int64_t(S.Width) * S.Height;
  if (Area > 0 && Used < Area)
    Result += Format(" (%.1f%%)", 100.0 * Double(Used) / Double(Area));
  return Result;
}

// Derives the atlas layout from FTextureSize, which must be set before the call, and the
// imposter's own size and offset. A texture of 64 x 128 with samples of 32 has 2 cells per row and
// 4 rows, so a cell measures 0.5 x 0.25 in texture coordinates.
void TQVRStaticImposterBuilder::PrepareImposter(TImposter* AImposter)
{
  FCoronas->BuildLookupTable();
  FCoronas->AssignBaseIndices();
  FSamplesPerRow = std::max(FTextureSize.Width / FSampleSize, 1);
  FRows = std::max(FTextureSize.Height / FSampleSize, 1);
  FSampleWidth = 1.0f / Single(FSamplesPerRow);
  FSampleHeight = 1.0f / Single(FRows);
  Single Size = 0;
  if (AImposter->OnGetSize)
    Size = AImposter->OnGetSize(AImposter);
  else if (AImposter->FImpostoredObject)
    Size = AImposter->FImpostoredObject->GetBoundingSphereRadius();
  AImposter->FSize = Size * FInvSamplingRatioBias;
  // With the reference at the top or bottom edge the quad reaches two half heights to one side of
  // the position, so half the size still spans the full radius there.
  if (ImposterReference() != irCenter)
    AImposter->FSize *= 0.5f;
  AImposter->FOffset = BuildOffset()->AsVector();
  AImposter->FOffset.W = 0;
  // The rectangles of the cells the rings use, so a billboard costs no division for its cell.
  FCellRects.resize(size_t(std::clamp(FCoronas->TotalSamples(), 0, cCachedCellRects)));
  for (size_t I = 0; I < FCellRects.size(); ++I)
    FCellRects[I] = ComputeCellRect(Cardinal(I));
}

TVector4f TQVRStaticImposterBuilder::CellRect(Cardinal ACell) const
{
  return ACell < FCellRects.size() ? FCellRects[ACell] : ComputeCellRect(ACell);
}

// Cells are numbered row by row. With 2 cells per row and 4 rows, cell 5 is column 1 of row 2 and
// gives (0.5, 0.5, 1, 0.75). Render places its samples by the same rule.
TVector4f TQVRStaticImposterBuilder::ComputeCellRect(Cardinal ACell) const
{
  const Cardinal Column = ACell % Cardinal(FSamplesPerRow);
  const Cardinal Row = ACell / Cardinal(FSamplesPerRow);
  const Single U = Single(Column) * FSampleWidth, V = Single(Row) * FSampleHeight;
  return {U, V, U + FSampleWidth, V + FSampleHeight};
}

// ADirection points from the object to the viewer. Its slope chooses the ring, its angle about the
// Y axis less AHeading chooses the sample, and the ring's base index turns that into a cell
// number.
Cardinal TQVRStaticImposterBuilder::CellForDirection(const TVector4f& ADirection, Single AHeading) const
{
  // One ring needs no elevation (most builders have one).
  const TQVRStaticImposterBuilderCorona* Corona = FCoronas->OnlyCorona();
  if (!Corona)
    Corona = FCoronas->CoronaForTangent(ADirection.Y / std::sqrt(ADirection.X * ADirection.X + ADirection.Z * ADirection.Z));
  if (!Corona)
    return 0;
  // Adding pi moves the range from -pi..pi to 0..2 pi. With 8 samples and no heading, a view along
  // +X gives A = pi and so sample 4.
  Single A = ImposterArcTan2(ADirection.Z, ADirection.X) + cPi - AHeading;
  if (!(A >= 0 && A < c2Pi))                    // only a heading takes it out of [0, 2 pi)
    A -= c2Pi * std::floor(A / c2Pi);
  const Integer Samples = Corona->Samples();
  // Round to nearest, ties to even, without branches (the views come in any order); a NaN
  // direction gives sample 0.
  Single X = Single(Samples) * A * (1 / c2Pi);
  X = X >= 0 ? std::min(X, Single(Samples)) : 0;
  Integer K = Integer(X + 0.5f);
  // Takes back a tie that was rounded up to an odd number: 2.5 becomes 3 and then 2, while 3.5
  // becomes 4 and stays.
  K -= Integer(Single(K) - X == 0.5f) & K & 1;
  // The cap keeps K inside its ring, since K equal to Samples would name the first cell of the
  // next ring.
  return Cardinal(std::min(K, Samples - 1) + Corona->SampleBaseIndex());
}

void TQVRStaticImposterBuilder::LoadFromBitmap(TImposter* AImposter, const TQVRBitmap32& ABitmap)
{
  TQVRImposterBuilder::LoadFromBitmap(AImposter, ABitmap);
  // The bitmap's size becomes the atlas size, so its cells must lie in the same rows and columns
  // that Render would fill.
  FTextureSize = {ABitmap.Width(), ABitmap.Height()};
  PrepareImposter(AImposter);
}

namespace {

// The imposter's samples drawn in the builder's pixel buffer: its scene buffer takes the look of
// the buffer being drawn, and its context is current while the samples are made; the main
// context comes back when it goes.
class TImposterPixelBuffer
{
public:
  // Enters the pixel buffer's context (made on first use, attached to AScene); Active() is false
  // when that fails, and the samples are then drawn in the main context.
  TImposterPixelBuffer(TQVRMemoryViewer& AViewer, const TQVRRenderContextInfo& ARci, TQVRScene* AScene)
    : FBuffer(*AViewer.Buffer()), FRci(ARci)
  {
    if (const TQVRSceneBuffer* From = ARci.Buffer) {
      FBuffer.SetBackgroundColor(From->BackgroundColor());
      FBuffer.AmbientColor()->SetColor(From->AmbientColor()->Color());
      TContextOptions Options = From->ContextOptions();
      // The copied samples take their transparency from the alpha of the buffer they are drawn in,
      // so that buffer needs an alpha channel.
      Options.Include(roDestinationAlpha);
      FBuffer.SetContextOptions(Options);
      FBuffer.SetFaceCulling(From->FaceCulling());
      FBuffer.SetLighting(From->Lighting());
      FBuffer.SetShadeModel(From->ShadeModel());
    }
    try {
      if (!FBuffer.HasContext()) {
        AViewer.EnsureContext();
        FBuffer.AttachToScene(AScene);
      }
      FBuffer.RenderingContext()->Enter();
    } catch (const Exception& E) {
      DebugErrorLog("Imposter samples are drawn in the main context: the pixel buffer failed: " + E.Message());
      return;
    }
    // Set after Enter has succeeded, so the destructor leaves only a context that was entered.
    FActive = true;
    FRci.Buffer = &FBuffer;
    FRci.GLStates = FBuffer.StateCache();
  }
  ~TImposterPixelBuffer()
  {
    if (FActive)
      FBuffer.RenderingContext()->Leave();
  }
  // A copy would leave the context a second time.
  TImposterPixelBuffer(const TImposterPixelBuffer&) = delete;
  TImposterPixelBuffer& operator=(const TImposterPixelBuffer&) = delete;

  bool Active() const { return FActive; }
  // The render record of the main buffer with the pixel buffer's buffer and state cache.
  TQVRRenderContextInfo& Rci() { return FRci; }
  const TVector4f& Ambient() const { return FBuffer.AmbientColor()->Color(); }

private:
  TQVRSceneBuffer& FBuffer;
  TQVRRenderContextInfo FRci;
  bool FActive = false;
};

}  // namespace

// Draws the object once for each sample and collects the pictures in the imposter's texture. With
// a frame buffer each sample goes straight to its cell through the viewport. Otherwise it is drawn
// in the middle of the current buffer, or of the pixel buffer, and copied over. Matrices,
// attributes and the bound frame buffer are brought back at the end.
void TQVRStaticImposterBuilder::Render(TQVRRenderContextInfo& AMainRci, TQVRBaseSceneObject* AObject, TImposter* AImposter,
                                       TQVRLibMaterial* AMaterial)
{
  (void)AMaterial;
  // An imposter requested before a context was current (objects are set up before the first
  // frame) gets its frame buffer now: the copy path would clear the frame being drawn.
  if (!AImposter->FFrameBuffer && UsesFrameBuffers()) {
    AImposter->FTexture->ReleaseName();        // its storage is made again for the frame buffer
    AImposter->SetFrameBufferEnabled(true);
  }
  const bool UseFBO = AImposter->FFrameBuffer != nullptr;
  // Why only with a current engine context: leaving the pixel buffer must make it current again.
  std::optional<TImposterPixelBuffer> Pixels;
  if (!UseFBO && PixelBuffer() && WGL_ARB_pbuffer && GetCurrentRenderContext())
    Pixels.emplace(*PixelBuffer(), AMainRci, AMainRci.Scene ? AMainRci.Scene : AObject ? AObject->Scene() : nullptr);
  const bool InPixelBuffer = Pixels && Pixels->Active();
  TQVRRenderContextInfo& ARci = InPixelBuffer ? Pixels->Rci() : AMainRci;
  TQVRStateCache* Cache = ARci.GLStates;
  // The copy way needs the buffer behind an active frame buffer object. That object is unbound for
  // the time being and bound again on both ways out.
  TQVRFBOHandle* Remembered = !InPixelBuffer && Cache ? Cache->GetActiveFBO() : nullptr;
  if (!UseFBO && Remembered)
    Remembered->UnbindFramebuffer();
  // The lighting the texture is built under.
  AImposter->FBuiltAmbient = ImposterBufferAmbient(AMainRci);
  if (TQVRLightSource* Light = ImposterFirstLight(ARci)) {
    const TVector4f P = Light->GetWorldPosition();
    AImposter->FBuiltLightPosition = {P.X, P.Y, P.Z};
    AImposter->FBuiltLightDirection = Light->SpotDirection()->AsVector();
    AImposter->FBuiltLightAmbient = Light->Ambient()->Color();
    AImposter->FBuiltLightDiffuse = Light->Diffuse()->Color();
  }
  // Comes before anything that uses FSampleSize below, since fitting can lower it.
  FTextureSize = FitTextureSize();
  if (FTextureSize.Width == 0) {
    DebugErrorLog(Format("Imposter of %d samples cannot be built: no texture holds them", FCoronas->TotalSamples()));
    if (Remembered)
      Remembered->BindFramebuffer();
    return;
  }
  PrepareImposter(AImposter);
  // An object without extent would give an empty projection, so 1 takes the place of a size of 0.
  const Single D = AImposter->FSize > 0 ? AImposter->FSize : 1.0f;
  if (!AImposter->IsHandleAllocated()) {
    AImposter->PrepareTexture(ARci);
    AllocateTextureStorage(FTextureSize.Width, FTextureSize.Height, AImposter);
  }
  if (UseFBO) {
    if (Cache)
      Cache->PushFBO(AImposter->FFrameBuffer.get());
    else
      AImposter->FFrameBuffer->BindFramebuffer();
    // This push is the outer one of two; the second pop at the end belongs to it.
    glPushAttrib(GL_VIEWPORT_BIT);
    glViewport(0, 0, FSampleSize, FSampleSize);
  }
  GLint MaxLights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &MaxLights);
  GLint Viewport[4] = {0, 0, FSampleSize, FSampleSize};
  glGetIntegerv(GL_VIEWPORT, Viewport);
  const Single W = Single(Viewport[2]), H = Single(Viewport[3]);

  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
  const TVector4f& Back = BackColor()->Color();
  glClearColor(Back.X, Back.Y, Back.Z, Back.W);
  // Only static lighting is drawn into the texture. With local lighting the quad is lit later, and
  // light in the texture would count twice.
  if (Lighting() == siblNoLighting || Lighting() == siblLocalLighting)
    glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  if (InPixelBuffer)
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, &Pixels->Ambient().X);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  const Single Off = D * ImposterReferenceOffset(ImposterReference());
  // The volume grows with the viewport, so that one sample's pixels span 2 x D: 800 pixels with
  // samples of 32 show 50 D, and 32 of them cover 2 D. The eye stands 2 D away, between the near
  // plane at 0.5 D and the far plane at 5 D.
  glOrtho(-W * D / Single(FSampleSize), W * D / Single(FSampleSize), Off - H * D / Single(FSampleSize),
          Off + H * D / Single(FSampleSize), D * 0.5, D * 5.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The object appears in the middle of the viewport, so the copy starts there: (800 - 32) / 2 =
  // 384.
  const Integer CopyX = (Viewport[2] - FSampleSize) / 2, CopyY = (Viewport[3] - FSampleSize) / 2;
  // The scale acts on the alpha of copied pixels. It is set back to 1 after the loop, because it
  // would affect later uploads too.
  glPixelTransferf(GL_ALPHA_SCALE, FSamplesAlphaScale);
  // glClear ignores the viewport, so the atlas is cleared once before the loop; clearing for each
  // sample would wipe those already drawn. The copy way clears for each sample instead.
  if (UseFBO)
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);

  // Counts on across the rings in collection order, which must agree with AssignBaseIndices or the
  // lookup would show another view.
  Cardinal Cell = 0;
  for (Integer C = 0; C < FCoronas->Count(); ++C) {
    const TQVRStaticImposterBuilderCorona* Corona = FCoronas->GetItem(C);
    for (Integer J = 0; J < Corona->Samples(); ++J, ++Cell) {
      const Integer X = Integer(Cell % Cardinal(FSamplesPerRow)) * FSampleSize;
      const Integer Y = Integer(Cell / Cardinal(FSamplesPerRow)) * FSampleSize;
      TVector3f Eye;
      // The Z axis is tilted by the ring's elevation, turned by its share of the circle and scaled
      // by -2 D to give the eye. With 8 samples, J = 2 is a turn of 90 degrees.
      Vec3RotateAroundX(ZAxis3f, Eye, Corona->Elevation() * cPiDiv180);
      Vec3RotateAroundYInPlace(Eye, c2Pi * Single(J) / Single(Corona->Samples()));
      Vec3ScaleInPlace(Eye, -2 * D);
      if (UseFBO)
        glViewport(X, Y, FSampleSize, FSampleSize);
      else
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glLoadIdentity();
      gluLookAt(Eye.X, Eye.Y, Eye.Z, 0, 0, 0, 0, 1, 0);
      // Lights are applied after the camera is set, because OpenGL transforms a light's position
      // by the modelview matrix of that moment.
      if (Lighting() == siblStaticLighting && ARci.Scene)
        ARci.Scene->ApplyLights(MaxLights);
      glTranslatef(BuildOffset()->X(), BuildOffset()->Y(), BuildOffset()->Z());
      // A render handler takes the place of the object's own drawing.
      if (AImposter->OnRender)
        AImposter->OnRender(ARci, AImposter);
      else if (AObject)
        AObject->RenderContent(ARci, true, false);
      // Brings the state back to defaults, so what one sample sets does not carry over to the
      // next.
      if (Cache)
        Cache->RestoreDefaults();
      if (!UseFBO) {
        glBindTexture(GL_TEXTURE_2D, AImposter->FTexture->Name());
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, X, Y, CopyX, CopyY, FSampleSize, FSampleSize);
      }
    }
  }

  glPixelTransferf(GL_ALPHA_SCALE, 1);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  if (Cache) {
    // Textures were bound here without the cache, so what it remembers of the bindings may no
    // longer hold.
    Cache->RestoreDefaults();
    Cache->ForgetTextureBindings();
  }
  if (UseFBO) {
    glPopAttrib();
    if (Cache)
      Cache->PopFBO(AImposter->FFrameBuffer.get());
    else
      AImposter->FFrameBuffer->UnbindFramebuffer();
  } else {
    // Removes the last sample from the buffer, which is also where the copy way without a pixel
    // buffer draws the frame.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // The lights were last placed with a sample's camera, so they are applied again under the
  // restored modelview matrix.
  if (Lighting() == siblStaticLighting && ARci.Scene)
    ARci.Scene->ApplyLights(MaxLights);
  if (!UseFBO && Remembered)
    Remembered->BindFramebuffer();
  AImposter->FMipmapsReady = false;
  // Pixels leaves the pixel buffer's context on return: the main one is current again.
}

// ---- TStaticImposter ----

TStaticImposter::TStaticImposter(TQVRImposterBuilder* ABuilder)
    : TImposter(ABuilder), FStaticBuilder(dynamic_cast<const TQVRStaticImposterBuilder*>(ABuilder))
{
}

// FStaticBuilder is not cleared when the builder goes, but FBuilder is, so it decides. With null
// the methods below fall back to the whole texture.
const TQVRStaticImposterBuilder* TStaticImposter::StaticBuilder() const { return FBuilder ? FStaticBuilder : nullptr; }

void TStaticImposter::Render(TQVRRenderContextInfo& ARci, const TVector4f& APosition, Single AScale,
                             const TVector4f& AViewDirection)
{
  const TQVRStaticImposterBuilder* B = StaticBuilder();
  if (!B)
    return TImposter::Render(ARci, APosition, AScale, AViewDirection);
  // The view direction picks the cell, so a viewer who walks round the object sees the sample
  // drawn from nearest that side.
  RenderQuad(B->CellRect(B->CellForDirection(AViewDirection)), APosition, AScale);
}

void TStaticImposter::AddToBatch(const TVector4f& APosition, const TVector4f& AViewDirection, Integer AIndex, Single AScale)
{
  const TQVRStaticImposterBuilder* B = StaticBuilder();
  if (!B)
    return TImposter::AddToBatch(APosition, AViewDirection, AIndex, AScale);
  WriteQuad(B->CellRect(B->CellForDirection(AViewDirection)), APosition, AScale, AIndex);
}

// Takes the view direction from the camera's position and subtracts the object's own heading, so
// turning the object changes the sample as walking round it would. With 8 samples a heading of
// pi/2 lowers the sample number by 2: 4 becomes 2.
void TStaticImposter::AddRotatedToBatch(TQVRRenderContextInfo& ARci, const TMatrix4f& AMatrix, Integer AIndex)
{
  const TQVRStaticImposterBuilder* B = StaticBuilder();
  if (!B)
    return TImposter::AddRotatedToBatch(ARci, AMatrix, AIndex);
  TVector4f D;
  Vec4SubXYZ(ARci.CameraPosition, AMatrix[3], D);
  // The heading is the angle of the matrix's second row in the XZ plane.
  TVector4f Heading = AMatrix[1];
  Heading.W = 0;
  Vec4NormalizeInPlace(Heading);
  const Cardinal Cell = B->CellForDirection(D, ImposterArcTan2(Heading.Z, Heading.X));
  WriteQuad(B->CellRect(Cell), AMatrix[3], ImposterMatrixScale(AMatrix), AIndex);
}
