// lens_flare.cpp - procedural and textured lens flares.
#include "qvrbase/effects/lens_flare.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/random.h"

namespace {

constexpr Single FlarePi = 3.14159265358979f;
// The older occlusion-test extension.
constexpr GLenum GL_OCCLUSION_TEST_HP = 0x8165, GL_OCCLUSION_TEST_RESULT_HP = 0x8166;

// T is not held to 0..1, so a value outside that range extrapolates past A or B.
Single FlareLerp(Single A, Single B, Single T) { return A + (B - A) * T; }
// Rounds to the nearest integer, with exact halves going to the even one in the default rounding
// mode: 0 to 5 at T = 0.5 gives 2.5 and so 2, while 3 to 4 gives 3.5 and so 4. The sum is done in
// Single, so integers above 2^24 may lose their lowest digits.
Integer FlareLerpInt(Integer A, Integer B, Single T) { return Integer(std::nearbyint(FlareLerp(Single(A), Single(B), T))); }
// Changes over at the halfway point. At exactly 0.5 the value is 0.5, which rounds to 0, so a
// blend between differing flags is false there in both directions.
bool FlareLerpBool(bool A, bool B, Single T) { return FlareLerpInt(A ? 1 : 0, B ? 1 : 0, T) == 1; }
TVector4f FlareLerpColor(const TVector4f& A, const TVector4f& B, Single T)
{
  return {FlareLerp(A.X, B.X, T), FlareLerp(A.Y, B.Y, T), FlareLerp(A.Z, B.Z, T), FlareLerp(A.W, B.W, T)};
}

void FlareColor(const TQVRColor* AColor) { glColor4fv(AColor->GetColorPtr()); }

// Flares are drawn in the view only, never in the water's reflection.
bool FlareInReflection(const TQVRRenderContextInfo& ARci) { return ARci.GLStates && ARci.GLStates->WaterReflection; }

// The light's screen place: in front of the camera, projected through the buffer's matrices.
TQVRFlareScreen FlareProject(TQVRRenderContextInfo& ARci, TQVRBaseSceneObject& AFlare, Single AOffsetX, Single AOffsetY)
{
  TQVRFlareScreen S;
  S.Width = ARci.ViewPortWidth;
  S.Height = ARci.ViewPortHeight;
  const TVector4f P = AFlare.GetWorldPosition(), C = ARci.CameraPosition, D = ARci.CameraDirection;
  // The sign of the dot product of the view direction and the vector from the camera to the flare.
  // A flare exactly in the plane through the camera counts as not in front.
  S.InFront = D.X * (P.X - C.X) + D.Y * (P.Y - C.Y) + D.Z * (P.Z - C.Z) > 0;
  if (S.InFront && ARci.Buffer) {
    S.Window = ARci.Buffer->ProjectPoint4(P);
    // From window pixels to pixels from the viewport centre: in a viewport 800 wide, window X 600
    // gives CX 200. The offsets are in pixels too. When the flare is behind the camera or there is
    // no buffer, CX, CY and Window keep the values the struct starts with.
    S.CX = S.Window.X - Single(S.Width) / 2 + AOffsetX;
    S.CY = S.Window.Y - Single(S.Height) / 2 + AOffsetY;
  }
  return S;
}

// Pixels from the viewport centre while it lives; clip plane 0 off. Everything else restored, and
// for a textured flare the blend function left at source alpha / one minus source alpha.
class TFlareScreenSpace
{
public:
  TFlareScreenSpace(TQVRRenderContextInfo& ARci, const TQVRFlareScreen& AScreen, bool AAdditive, bool ATextured = false)
    : FTextured(ATextured)
  {
    // The attribute stack does not hold the matrices, so those are pushed separately. Between them
    // they cover everything changed below, and the destructor undoes both.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Maps half the viewport to 1: with a width of 800, x = 400 becomes 400 * 2 / 800 = 1, the
    // right edge. The lower bound of 1 keeps an empty viewport from dividing by zero.
    glScalef(2 / Single(std::max(AScreen.Width, 1)), 2 / Single(std::max(AScreen.Height, 1)), 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The base projection goes into the model-view matrix, so it applies to the pixel coordinates
    // before the scale above does.
    const TMatrix4f Base = ARci.Buffer ? ARci.Buffer->BaseProjectionMatrix() : IdentityMatrix4f;
    glLoadMatrixf(&Base[0].X);
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    // Flares are overlays: with depth writes off they leave the scene's depth values as they were,
    // which the occlusion test depends on.
    glDepthMask(GL_FALSE);
    if (AAdditive) {
      glEnable(GL_BLEND);
      // Additive blending: the source is weighted by its alpha and added to the frame, so
      // overlapping parts brighten each other and alpha 0 adds nothing.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
  }
  // The matrices are popped before the attributes, because glPopAttrib also brings back the
  // caller's matrix mode. The blend function for textured flares comes last: set any earlier, it
  // would be undone by glPopAttrib.
  ~TFlareScreenSpace()
  {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    if (FTextured)
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // A copy would pop the matrix and attribute stacks a second time.
  TFlareScreenSpace(const TFlareScreenSpace&) = delete;
  TFlareScreenSpace& operator=(const TFlareScreenSpace&) = delete;

private:
  bool FTextured;
};

// Whether the occlusion test's quad lies wholly outside the view, drawn in pixels from the viewport
// centre (the base projection the identity, as outside picking): then it can count no sample.
bool FlareQuadOutsideView(const TQVRFlareScreen& AScreen, const TMatrix4f& ABase)
{
  // With another base matrix the pixel coordinates do not map straight to the viewport, so the
  // comparison below would not hold. Answering false merely means that the quad gets drawn.
  if (!IsIdentityMatrix(ABase))
    return false;
  const Single HalfW = Single(std::max(AScreen.Width, 1)) / 2, HalfH = Single(std::max(AScreen.Height, 1)) / 2;
  // The quad reaches 2 pixels from its centre on each axis. With a width of 800, CX = 403 puts its
  // left tip at 401, beyond 400 and so outside; CX = 401 puts it at 399, and the quad must be
  // drawn.
  return AScreen.CX - 2 > HalfW || AScreen.CX + 2 < -HalfW || AScreen.CY - 2 > HalfH || AScreen.CY + 2 < -HalfH;
}

// The occlusion test of both kinds: a quad of four pixels' extent at the far plane counted by a
// query (or the older test), else one depth value read. Answers whether the light shows. A quad
// outside the view counts nothing, so it is not drawn: reading a query's result waits until
// everything drawn before it is finished.
bool FlareLightShows(TQVRRenderContextInfo& ARci, const TQVRFlareScreen& AScreen,
                     std::unique_ptr<TQVROcclusionQueryHandle>& AQuery, bool AUseQuery)
{
  const bool Queries = AUseQuery && (GL_ARB_occlusion_query || GL_HP_occlusion_test);
  if (Queries && FlareQuadOutsideView(AScreen, ARci.Buffer ? ARci.Buffer->BaseProjectionMatrix() : IdentityMatrix4f))
    return false;
  // Without queries, the light shows when the depth at its pixel is still 1, the farthest value.
  // Depth starts at 0, so a read that delivers nothing counts as hidden. Y is rounded as a
  // distance from the top edge, which matters at halves: with a height of 600, 100.5 gives 600 -
  // 500 = 100, not 101.
  if (!Queries) {
    GLfloat Depth = 0;
    glReadPixels(GLint(std::lround(AScreen.Window.X)), GLint(AScreen.Height - std::lround(AScreen.Height - AScreen.Window.Y)),
                 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &Depth);
    return Depth >= 1;
  }
  // The handle is made at the first test and then kept by the caller's unique_ptr, so later frames
  // reuse the same query.
  if (!AQuery)
    AQuery = std::make_unique<TQVROcclusionQueryHandle>();
  if (AQuery->Name() == 0 && GL_ARB_occlusion_query)
    AQuery->AllocateName();
  // Query objects are not shared between GL contexts, so a name owned by a context other than the
  // current one must not be used here.
  const bool UseQuery = GL_ARB_occlusion_query && AQuery->Name() != 0 &&
                        (AQuery->OwnerContext() == nullptr || AQuery->OwnerContext() == GetCurrentRenderContext());
  // These three groups hold the colour mask, the depth function and mask, and the enable flags,
  // which is all the test changes.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  // The surrounding screen space has switched the depth test off, and without it every sample of
  // the quad would pass. The colour and depth masks above keep the quad itself out of the frame.
  glEnable(GL_DEPTH_TEST);
  // Less-or-equal is needed because the quad lies at the far plane: it must pass where the depth
  // buffer still holds the far value, which a plain less would refuse.
  glDepthFunc(GL_LEQUAL);
  if (UseQuery)
    AQuery->BeginQuery();
  else
    glEnable(GL_OCCLUSION_TEST_HP);
  const Single X = AScreen.CX, Y = AScreen.CY;
  glBegin(GL_QUADS);
  glVertex3f(X + 2, Y, 1);
  glVertex3f(X, Y + 2, 1);
  glVertex3f(X - 2, Y, 1);
  glVertex3f(X, Y - 2, 1);
  glEnd();
  bool Shows;
  if (UseQuery) {
    AQuery->EndQuery();
    // One visible sample is enough, so a light that is partly covered still shows.
    Shows = AQuery->GetPassedSamples() > 0;
  } else {
    glDisable(GL_OCCLUSION_TEST_HP);
    GLboolean Result = GL_FALSE;
    glGetBooleanv(GL_OCCLUSION_TEST_RESULT_HP, &Result);
    Shows = Result != GL_FALSE;
  }
  glDepthFunc(GL_LESS);
  glPopAttrib();
  return Shows;
}

// A fan from the centre colour to the rim colour.
void FlareFan(Single ACX, Single ACY, Single ARadiusX, Single ARadiusY, const TQVRFlareGradient& AGradient,
              const std::vector<Single>& ACos, const std::vector<Single>& ASin)
{
  // The tables hold both 0 and 360 degrees, so the last rim vertex meets the first and the fan
  // closes without an extra vertex. Different radii give an ellipse.
  glBegin(GL_TRIANGLE_FAN);
  FlareColor(AGradient.FromColor());
  glVertex2f(ACX, ACY);
  FlareColor(AGradient.ToColor());
  for (size_t I = 0; I < ACos.size(); ++I)
    glVertex2f(ACX + ARadiusX * ACos[I], ACY + ARadiusY * ASin[I]);
  glEnd();
}

// The place of a secondary disc for a random a in -1..1.
Single FlareSecondaryScale(Single AA) { return AA >= 0 ? 0.8f * AA : AA; }

}  // namespace

// ---- TQVRFlareGradient

TQVRFlareGradient::TQVRFlareGradient(TPersistent* AOwner)
  : TQVRUpdateAbleObject(AOwner), FFrom(std::make_unique<TQVRColor>(this)), FTo(std::make_unique<TQVRColor>(this))
{
}

TQVRFlareGradient::TQVRFlareGradient(TPersistent* AOwner, const TVector4f& AFrom, const TVector4f& ATo)
  : TQVRFlareGradient(AOwner)
{
  FFrom->Initialize(AFrom);
  FTo->Initialize(ATo);
}

TQVRFlareGradient::~TQVRFlareGradient() = default;

// Copies colour values into this gradient's own two colour objects, so the gradients stay
// independent afterwards. A source of another type, or null, goes to the base class.
void TQVRFlareGradient::Assign(const TPersistent* ASource)
{
  if (const auto* G = dynamic_cast<const TQVRFlareGradient*>(ASource)) {
    FFrom->SetColor(G->FFrom->Color());
    FTo->SetColor(G->FTo->Color());
    return;
  }
  TQVRUpdateAbleObject::Assign(ASource);
}

// Blends all four components, alpha included. A or B may be this gradient itself, since each
// blended colour is worked out before it is stored.
void TQVRFlareGradient::BlendBetween(const TQVRFlareGradient& A, const TQVRFlareGradient& B, Single AT)
{
  FFrom->SetColor(FlareLerpColor(A.FFrom->Color(), B.FFrom->Color(), AT));
  FTo->SetColor(FlareLerpColor(A.FTo->Color(), B.FTo->Color(), AT));
}

// No node leaves the gradient alone, but a missing key or component reads as 1 rather than keeping
// its current value: a "fromcolor" holding only Red = 0.5 gives (0.5, 1, 1, 1), and no "fromcolor"
// at all gives opaque white.
void TQVRFlareGradient::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  for (const auto& [Key, Color] : {std::pair{"fromcolor", FFrom.get()}, std::pair{"tocolor", FTo.get()}}) {
    const TQVRParserStruct* C = ANode->FindKey(Key);
    const auto Part = [&](const char* AName) { return C ? C->GetFloatValue(AName, 1) : 1.f; };
    Color->SetColor({Part("Red"), Part("Green"), Part("Blue"), Part("Alpha")});
  }
}

void TQVRFlareGradient::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (!ANode)
    return;
  // The key and component names must match those in LoadFromParserStruct, which would otherwise
  // read 1 for what it does not find.
  for (const auto& [Key, Color] : {std::pair{"fromcolor", FFrom.get()}, std::pair{"tocolor", FTo.get()}}) {
    TQVRParserStruct* C = ANode->ForceKey(Key);
    C->SetFloatValue("Red", Color->Red());
    C->SetFloatValue("Green", Color->Green());
    C->SetFloatValue("Blue", Color->Blue());
    C->SetFloatValue("Alpha", Color->Alpha());
  }
}

// ---- TQVRLensFlare

const TMetaClass& TQVRLensFlare::StaticClass()
{
  static const TMetaClass M("TQVRLensFlare", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TQVRLensFlare>());
  return M;
}

TQVRLensFlare::TQVRLensFlare(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  // With additive blending, a rim alpha of 0 fades a disc out smoothly, as in the first, third and
  // fourth gradients. The last one is the reverse: nothing at the centre and 0.15 at the rim,
  // which gives a hollow disc.
  FGradients = {std::make_unique<TQVRFlareGradient>(this, TVector4f{1, 1, 0.8f, 0.3f}, TVector4f{1, 0.2f, 0, 0}),
                std::make_unique<TQVRFlareGradient>(this, TVector4f{0.5f, 0.2f, 0, 0.1f}, TVector4f{0.5f, 0.4f, 0, 0.1f}),
                std::make_unique<TQVRFlareGradient>(this, TVector4f{1, 1, 1, 0.2f}, TVector4f{0.2f, 0, 1, 0}),
                std::make_unique<TQVRFlareGradient>(this, TVector4f{1, 0.8f, 0.5f, 0.05f}, TVector4f{0.5f, 0.2f, 0, 0}),
                std::make_unique<TQVRFlareGradient>(this, TVector4f{0, 0.2f, 1, 0}, TVector4f{0, 0.8f, 0.2f, 0.15f})};
  // DrawGeometry moves FCurrSize on as it draws and places everything by the current camera, so it
  // has to run for each frame instead of being replayed from a recording.
  FObjectStyle.Include(osDirectDraw);
  // Secondary discs land across the view, far from the flare's own position, so the object's place
  // and extent do not tell whether any part of it is visible.
  FObjectStyle.Include(osNoVisibilityCulling);
  BuildTables();
}

// Takes this flare's events off the render point, which would otherwise go on calling a destroyed
// object.
TQVRLensFlare::~TQVRLensFlare() { SetPreRenderPoint(nullptr); }

// The old point's event is removed before the new one is added, so the flare is registered with
// one point at most. The point is not owned; its free event clears the pointer when it goes first.
void TQVRLensFlare::SetPreRenderPoint(TQVRRenderPoint* AValue)
{
  if (AValue == FPreRenderPoint)
    return;
  if (FPreRenderPoint)
    FPreRenderPoint->RemoveRenderEvent(TQVRRenderPointEvent::Of<&TQVRLensFlare::PreRenderEvent>(this));
  FPreRenderPoint = AValue;
  if (FPreRenderPoint)
    FPreRenderPoint->AddRenderEvent(TQVRRenderPointEvent::Of<&TQVRLensFlare::PreRenderEvent>(this),
                                    TQVRRenderPointFreeEvent::Of<&TQVRLensFlare::PreRenderPointFreed>(this));
}

// 0 means there is no usable texture: PreRenderEvent then tries to build one, and RenderRays draws
// lines instead.
Cardinal TQVRLensFlare::RaysTexture() const { return FRaysTexture ? FRaysTexture->Name() : 0; }

void TQVRLensFlare::PreRenderEvent(TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci)
{
  // Once a name exists the texture is reused. If the build gave up, for instance because the
  // viewport was too small, the name is still 0 and the next event tries again.
  if (RaysTexture() == 0)
    PreRenderRaysTexture(ARci);
}

void TQVRLensFlare::PreRenderPointFreed(TQVRBaseSceneObject* ASender)
{
  if (ASender == FPreRenderPoint)
    FPreRenderPoint = nullptr;
}

void TQVRLensFlare::PreRenderRaysTexture(TQVRRenderContextInfo& ARci)
{
  // The power of two for Size, doubled when 1.5 x Size passes it (the odd rays are that long).
  Integer N = 1;
  // For FSize 40, N is 64 and 60 fits, so it stays 64; for FSize 50, 75 passes 64 and N becomes
  // 128. A size of 0 or less leaves N at 1, which is turned away below.
  while (N < FSize)
    N *= 2;
  if (Single(FSize) * 1.5f > Single(N))
    N *= 2;
  GLint MaxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &MaxSize);
  // The rays are read back from the frame: a texture larger than the viewport would take pixels
  // from outside it, which hold nothing defined.
  while (N > 1 && (N > MaxSize || N + 4 > ARci.ViewPortWidth || N + 4 > ARci.ViewPortHeight))
    N /= 2;
  // Leaving here keeps the texture name at 0, so the rays are still drawn, as lines.
  if (N < 2 || FRaysCos.empty())
    return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit is one pixel with the origin at the lower left, so the drawing coordinates below
  // match those glReadPixels takes.
  glOrtho(0, ARci.ViewPortWidth, 0, ARci.ViewPortHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CLIP_PLANE0);
  glDisable(GL_BLEND);
  // Blending is off at this point, so the quad overwrites its area with black and alpha 0; what
  // the frame held there would otherwise end up in the texture.
  glColor4f(0, 0, 0, 0);
  // Two spare pixels on each side: for N = 128 the cleared square is 132 wide, the read starts at
  // (2, 2), and the rays' centre lies at 64 + 2 = 66, the middle of the part that is read.
  const Single Side = Single(N + 4);
  glBegin(GL_QUADS);
  glVertex2f(0, 0);
  glVertex2f(Side, 0);
  glVertex2f(Side, Side);
  glVertex2f(0, Side);
  glEnd();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  {
    const TRandSeedKeeper Keeper;
    // Starting from FSeed gives the same ray lengths whenever the texture is built from the same
    // settings.
    RandSeed = FSeed;
    TQVRFlareScreen Centre;
    Centre.CX = Centre.CY = Single(N / 2 + 2);
    // A size of N / 2 makes the texture's half side stand for one flare size, which is the scale
    // RenderRays stretches it to.
    DrawRayLines(Centre, Single(N / 2));
  }
  // Four bytes a pixel make each row a multiple of 4, so GL's default row alignment adds no
  // padding and this size is exact.
  std::vector<Byte> Pixels(size_t(N) * size_t(N) * 4);
  glReadPixels(2, 2, N, N, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
  if (!FRaysTexture)
    FRaysTexture = std::make_unique<TQVRTextureHandle>();
  FRaysTexture->AllocateName();
  glBindTexture(GL_TEXTURE_2D, FRaysTexture->Name());
  // Clamping to the edge keeps linear filtering from mixing in border colour at the sides of the
  // quad; plain clamping is the fallback where that mode is not available.
  const GLint Wrap = GL_EXT_texture_edge_clamp || GL_VERSION_1_2 ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, Wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, Wrap);
  // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and without them the
  // texture would count as incomplete and not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, N, N, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

void TQVRLensFlare::BuildTables()
{
  // Both ends of 0..360 degrees are included.
  const auto Fill = [](std::vector<Single>& ACos, std::vector<Single>& ASin, Integer ACount) {
    ACos.resize(size_t(ACount));
    ASin.resize(size_t(ACount));
    for (Integer I = 0; I < ACount; ++I) {
      // Dividing by ACount - 1 puts the last entry at 360 degrees: 5 entries give 0, 90, 180, 270
      // and 360, hence four segments. A single entry is angle 0, which avoids a division by zero.
      const Single A = ACount > 1 ? 2 * FlarePi * Single(I) / Single(ACount - 1) : 0;
      ACos[size_t(I)] = std::cos(A);
      ASin[size_t(I)] = std::sin(A);
    }
  };
  Fill(FCos, FSin, FResolution);
  // DrawRayLines draws one ray for each entry, so a resolution of 20 makes 400 rays.
  Fill(FRaysCos, FRaysSin, 20 * FResolution);
}

// FCurrSize is left alone here: DrawGeometry brings it to the new size, cutting it at once when a
// visible flare becomes smaller.
void TQVRLensFlare::SetSize(Integer AValue) { FSize = AValue; MarkStructureChanged(); }
void TQVRLensFlare::SetSeed(Integer AValue) { FSeed = AValue; MarkStructureChanged(); }
void TQVRLensFlare::SetSqueeze(Single AValue) { FSqueeze = AValue; MarkStructureChanged(); }
void TQVRLensFlare::SetNumStreaks(Integer AValue) { FNumStreaks = AValue; MarkStructureChanged(); }
void TQVRLensFlare::SetStreakWidth(Single AValue) { FStreakWidth = AValue; MarkStructureChanged(); }
void TQVRLensFlare::SetStreakAngle(Single AValue) { FStreakAngle = AValue; MarkStructureChanged(); }
void TQVRLensFlare::SetNumSecs(Integer AValue) { FNumSecs = AValue; MarkStructureChanged(); }

void TQVRLensFlare::SetAutoZTest(bool AValue)
{
  if (AValue == FAutoZTest)
    return;
  FAutoZTest = AValue;
  MarkStructureChanged();
}

void TQVRLensFlare::SetElements(TFlareElements AValue)
{
  if (AValue == FElements)
    return;
  FElements = AValue;
  MarkStructureChanged();
}

void TQVRLensFlare::SetResolution(Integer AValue)
{
  // Why held: 0 or less would size the tables negatively, a huge value exhausts memory.
  AValue = std::clamp(AValue, 1, 4096);
  if (AValue == FResolution)
    return;
  FResolution = AValue;
  MarkStructureChanged();
  // The fans, the ring and the rays take their vertex counts from the tables, so a new resolution
  // shows only after they are rebuilt.
  BuildTables();
}

// Goes through the setters, so the angle tables follow the resolution and the change is reported.
// The render point, the query and the rays texture are not copied; they remain this flare's own.
void TQVRLensFlare::Assign(const TPersistent* ASource)
{
  if (const auto* F = dynamic_cast<const TQVRLensFlare*>(ASource)) {
    for (size_t I = 0; I < FGradients.size(); ++I)
      FGradients[I]->Assign(F->FGradients[I].get());
    SetSize(F->FSize);
    SetSeed(F->FSeed);
    SetSqueeze(F->FSqueeze);
    SetNumStreaks(F->FNumStreaks);
    SetStreakWidth(F->FStreakWidth);
    SetStreakAngle(F->FStreakAngle);
    SetNumSecs(F->FNumSecs);
    SetResolution(F->FResolution);
    SetAutoZTest(F->FAutoZTest);
    SetElements(F->FElements);
    Dynamic = F->Dynamic;
    SetVisible(F->Visible());
    return;
  }
  TQVRBaseSceneObject::Assign(ASource);
}

void TQVRLensFlare::BlendBetween(const TQVRLensFlare& A, const TQVRLensFlare& B, Single AT)
{
  for (size_t I = 0; I < FGradients.size(); ++I)
    FGradients[I]->BlendBetween(*A.FGradients[I], *B.FGradients[I], AT);
  SetSize(FlareLerpInt(A.FSize, B.FSize, AT));
  // Each in-between seed starts its own random sequence, so the secondaries and rays jump from one
  // layout to another during a blend instead of gliding.
  SetSeed(FlareLerpInt(A.FSeed, B.FSeed, AT));
  SetSqueeze(FlareLerp(A.FSqueeze, B.FSqueeze, AT));
  SetNumStreaks(FlareLerpInt(A.FNumStreaks, B.FNumStreaks, AT));
  SetStreakWidth(FlareLerp(A.FStreakWidth, B.FStreakWidth, AT));
  SetStreakAngle(FlareLerp(A.FStreakAngle, B.FStreakAngle, AT));
  SetNumSecs(FlareLerpInt(A.FNumSecs, B.FNumSecs, AT));
  SetResolution(FlareLerpInt(A.FResolution, B.FResolution, AT));
  SetAutoZTest(FlareLerpBool(A.FAutoZTest, B.FAutoZTest, AT));
  Dynamic = FlareLerpBool(A.Dynamic, B.Dynamic, AT);
  SetVisible(FlareLerpBool(A.Visible(), B.Visible(), AT));
  // A set of elements cannot be blended, so it switches: up to and including 0.5 it is A's, above
  // that B's.
  SetElements(AT > 0.5f ? B.FElements : A.FElements);
}

void TQVRLensFlare::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRBaseSceneObject::Advance(ATimes);
  // Only remembered here; DrawGeometry turns it into growth or shrinking once it knows whether the
  // light shows.
  FDeltaTime = Single(ATimes.DeltaTime);
}

// Shares its state with DrawGeometry: this method finds FInFront and FNotOccluded, from which
// DrawGeometry works out FCurrSize, and the glow and secondaries here are drawn at that size.
void TQVRLensFlare::RenderFlare(TQVRRenderContextInfo& ARci)
{
  if (!Visible() || FlareInReflection(ARci))
    return;
  const TQVRFlareScreen S = FlareProject(ARci, *this, 0, 0);
  FInFront = S.InFront;
  if (!S.InFront) {
    // A light behind the camera counts as hidden, so DrawGeometry lets the flare shrink away.
    FNotOccluded = false;
    return;
  }
  // Must come before the occlusion test, whose quad is given in this pixel space.
  TFlareScreenSpace Space(ARci, S, true);
  // Dynamic also chooses the kind of test: an occlusion query when set and supported, else a
  // single depth read.
  if (FAutoZTest)
    FNotOccluded = FlareLightShows(ARci, S, FQuery, Dynamic);
  const TRandSeedKeeper Keeper;
  // The same seed each frame keeps the secondaries from flickering. The glow draws no random
  // numbers, so switching it on or off does not move them.
  RandSeed = FSeed;
  if (HasFlareElement(FElements, feGlow) && FCurrSize > 0)
    RenderGlow(S);
  if (HasFlareElement(FElements, feSecondaries))
    RenderSecondaries(S);
}

void TQVRLensFlare::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  // A flare behind the camera is left only when it has shrunk to nothing; until then the size
  // below must keep falling.
  if (FlareInReflection(ARci) || (!FInFront && FCurrSize <= 0))
    return;
  const bool Shows = FInFront && FNotOccluded;
  // A tenth of a second takes the flare from nothing to full: with FSize 50 and a frame of 0.02 s,
  // the step is 0.02 * 10 * 50 = 10 pixels, so five frames.
  const Single Step = FDeltaTime * 10 * Single(FSize);
  if (Dynamic)
    FCurrSize = Shows ? std::min(Single(FSize), FCurrSize + Step) : std::max(0.f, FCurrSize - Step);
  else
    FCurrSize = Shows ? Single(FSize) : 0;
  FLastStreaks = 0;
  // Comes after the size update, so a flare that is not drawn still grows or shrinks.
  if (!FInFront || FCurrSize <= 0 || !Visible())
    return;
  const TQVRFlareScreen S = FlareProject(ARci, *this, 0, 0);
  TFlareScreenSpace Space(ARci, S, true);
  const TRandSeedKeeper Keeper;
  // Neither the ring nor the streaks use random numbers, so the rays get the same sequence
  // whichever elements are on.
  RandSeed = FSeed;
  if (HasFlareElement(FElements, feRing))
    RenderRing(S);
  if (HasFlareElement(FElements, feStreaks))
    RenderStreaks(S);
  if (HasFlareElement(FElements, feRays))
    RenderRays(S);
}

void TQVRLensFlare::RenderGlow(const TQVRFlareScreen& AScreen)
{
  // FSqueeze scales the height only: below 1 the glow is a flat ellipse.
  FlareFan(AScreen.CX, AScreen.CY, FCurrSize, FCurrSize * FSqueeze, *GlowGradient(), FCos, FSin);
}

void TQVRLensFlare::RenderSecondaries(const TQVRFlareScreen& AScreen)
{
  for (Integer N = 1; N <= FNumSecs; ++N) {
    // Places the disc on the line through the light and the viewport centre. The random value runs
    // from -1 up to 1 and its positive half is shortened: 0.5 becomes 0.4 of the way to the light,
    // while -0.5 lies as far on the other side of the centre.
    const Single A = FlareSecondaryScale(Single(2 * Random() - 1));
    // The third, sixth and so on take the glow's colours.
    const TQVRFlareGradient& G = N % 3 == 0 ? *GlowGradient() : *SecondariesGradient();
    // Between 0.025 and 0.275 of the current size: for 100, from 2.5 to just under 27.5 pixels.
    // Each disc takes exactly two random numbers, place first, so raising FNumSecs adds discs
    // without moving the earlier ones.
    const Single Radius = (Single(Random()) + 0.1f) * FCurrSize * 0.25f;
    FlareFan(AScreen.CX * A, AScreen.CY * A, Radius, Radius, G, FCos, FSin);
  }
}

void TQVRLensFlare::RenderStreaks(const TQVRFlareScreen& AScreen)
{
  glEnable(GL_LINE_SMOOTH);
  // GL does not accept a change of line width between glBegin and glEnd.
  glLineWidth(FStreakWidth);
  glBegin(GL_LINES);
  for (Integer K = 0; K < FNumStreaks; ++K) {
    // FStreakAngle is in degrees and turns the whole set; the streaks are spread evenly over the
    // circle. Four streaks at 45 point to 45, 135, 225 and 315 degrees. With no streaks the loop
    // body, and so the division, is not reached.
    const Single T = FStreakAngle * FlarePi / 180 + Single(K) * 2 * FlarePi / Single(FNumStreaks);
    FlareColor(StreaksGradient()->FromColor());
    glVertex2f(AScreen.CX, AScreen.CY);
    FlareColor(StreaksGradient()->ToColor());
    // Streaks reach one and a half times the current size, squeezed vertically like the glow.
    glVertex2f(AScreen.CX + 1.5f * FCurrSize * std::cos(T), AScreen.CY + FSqueeze * 1.5f * FCurrSize * std::sin(T));
    ++FLastStreaks;
  }
  glEnd();
}

void TQVRLensFlare::RenderRays(const TQVRFlareScreen& AScreen)
{
  if (RaysTexture() == 0) {
    DrawRayLines(AScreen, FCurrSize);
    return;
  }
  // The quad's half side is the current size, so the rays in the texture grow and shrink with the
  // flare.
  const Single S = FCurrSize;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, RaysTexture());
  // Takes colour and alpha from the texture alone; otherwise the last colour set by the ring or
  // the streaks would tint the rays.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(AScreen.CX - S, AScreen.CY - S);
  glTexCoord2f(1, 0);
  glVertex2f(AScreen.CX + S, AScreen.CY - S);
  glTexCoord2f(1, 1);
  glVertex2f(AScreen.CX + S, AScreen.CY + S);
  glTexCoord2f(0, 1);
  glVertex2f(AScreen.CX - S, AScreen.CY + S);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

void TQVRLensFlare::DrawRayLines(const TQVRFlareScreen& AScreen, Single ASize)
{
  glLineWidth(1);
  glBegin(GL_LINES);
  for (size_t I = 0; I < FRaysCos.size(); ++I) {
    // Even rays reach at most ASize, odd ones at most 1.5 times that, which gives the burst an
    // uneven edge. One random number goes to each ray, so the lengths follow from the seed and the
    // table size.
    const Single L = ASize * Single(Random()) * (I % 2 == 0 ? 1.f : 1.5f);
    FlareColor(RaysGradient()->FromColor());
    glVertex2f(AScreen.CX, AScreen.CY);
    FlareColor(RaysGradient()->ToColor());
    glVertex2f(AScreen.CX + L * FRaysCos[I], AScreen.CY + L * FRaysSin[I] * FSqueeze);
  }
  glEnd();
}

void TQVRLensFlare::RenderRing(const TQVRFlareScreen& AScreen)
{
  // The ring is two bands meeting at the radius 0.6 * R, each 0.6 * F wide. For a current size of
  // 150, F is 10 and the edges lie at 84, 90 and 96 pixels.
  const Single R = FCurrSize, F = FCurrSize / 15;
  const TQVRColor* Inner = GlowGradient()->ToColor();
  const TQVRColor* Rim = RingGradient()->FromColor();
  const auto Vertex = [&](Single AScale, Single AX, Single AY) { glVertex2f(AScreen.CX + AScale * AX, AScreen.CY + AScale * AY); };
  // Equal to the table's entry 0, so the first pass gives quads of no width and each later one
  // joins the previous angle to the next.
  Single PX = 0.6f, PY = 0;
  glBegin(GL_QUADS);
  for (size_t I = 0; I < FCos.size(); ++I) {
    const Single QX = 0.6f * FCos[I], QY = 0.6f * FSin[I] * FSqueeze;
    // The colour runs from the glow's outer colour at both edges to the ring's colour in the
    // middle, where the two bands share their vertices.
    FlareColor(Inner);
    Vertex(R - F, PX, PY);
    FlareColor(Rim);
    Vertex(R, PX, PY);
    Vertex(R, QX, QY);
    FlareColor(Inner);
    Vertex(R - F, QX, QY);
    FlareColor(Rim);
    Vertex(R, PX, PY);
    Vertex(R, QX, QY);
    FlareColor(Inner);
    Vertex(R + F, QX, QY);
    Vertex(R + F, PX, PY);
    PX = QX;
    PY = QY;
  }
  glEnd();
}

// ---- TQVRTextureLensFlare

const TMetaClass& TQVRTextureLensFlare::StaticClass()
{
  static const TMetaClass M("TQVRTextureLensFlare", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TQVRTextureLensFlare>());
  return M;
}

TQVRTextureLensFlare::TQVRTextureLensFlare(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  // Each slot gets a texture object at once, so the code below uses FImages without null checks;
  // whether a slot has a picture is for Drawable to tell.
  for (auto& I : FImages)
    I = std::make_unique<TQVRTexture>(this);
  FObjectStyle.Include(osDirectDraw);
  FObjectStyle.Include(osNoVisibilityCulling);
  Randomize();
  // A seed from 465 to 2464, so new flares usually differ in their secondaries until SetSeed fixes
  // the layout.
  FSeed = Random(2000) + 465;
}

TQVRTextureLensFlare::~TQVRTextureLensFlare() = default;

void TQVRTextureLensFlare::SetImage(TImage AImage, const TQVRTexture* AValue)
{
  FImages[AImage]->Assign(AValue);
  MarkStructureChanged();
}

bool TQVRTextureLensFlare::LoadImageFromFile(TImage AImage, const String& AFileName)
{
  // A missing file is refused before anything changes, so the slot keeps its former image.
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  TQVRTexture& T = *FImages[AImage];
  if (T.Image()->ClassType() != &TQVRPicFileImage::StaticClass())
    T.SetImageClassName("TQVRPicFileImage");
  // The image is asked for again, since setting the class name may have replaced the object.
  T.Image()->LoadFromFile(AFileName);
  // Drawable turns down a texture that is not enabled, so the picture would not show without this.
  T.SetDisabled(false);
  MarkStructureChanged();
  // True tells that the file was there, not that its content could be decoded.
  return true;
}

void TQVRTextureLensFlare::SetSize(Integer AValue)
{
  FSize = AValue;
  // The flare takes the new size at once instead of growing to it; DrawGeometry still shrinks it
  // if the light is hidden.
  FCurrSize = Single(AValue);
  MarkStructureChanged();
}

void TQVRTextureLensFlare::SetNumSecs(Integer AValue)
{
  if (AValue == FNumSecs)
    return;
  FNumSecs = AValue;
  MarkStructureChanged();
}

void TQVRTextureLensFlare::SetAutoZTest(bool AValue)
{
  if (AValue == FAutoZTest)
    return;
  FAutoZTest = AValue;
  MarkStructureChanged();
}

void TQVRTextureLensFlare::SetSeed(Integer AValue)
{
  FSeed = AValue;
  MarkStructureChanged();
}

void TQVRTextureLensFlare::Assign(const TPersistent* ASource)
{
  if (const auto* F = dynamic_cast<const TQVRTextureLensFlare*>(ASource)) {
    SetSize(F->FSize);
    SetSeed(F->FSeed);
    SetNumSecs(F->FNumSecs);
    SetAutoZTest(F->FAutoZTest);
    for (size_t I = 0; I < FImages.size(); ++I)
      FImages[I]->Assign(F->FImages[I].get());
    Placement = F->Placement;
    SetVisible(F->Visible());
    return;
  }
  TQVRBaseSceneObject::Assign(ASource);
}

void TQVRTextureLensFlare::BlendBetween(const TQVRTextureLensFlare& A, const TQVRTextureLensFlare& B, bool ASwitchImages,
                                        Single AT)
{
  SetSize(FlareLerpInt(A.FSize, B.FSize, AT));
  SetSeed(FlareLerpInt(A.FSeed, B.FSeed, AT));
  SetNumSecs(FlareLerpInt(A.FNumSecs, B.FNumSecs, AT));
  SetAutoZTest(FlareLerpBool(A.FAutoZTest, B.FAutoZTest, AT));
  SetVisible(FlareLerpBool(A.Visible(), B.Visible(), AT));
  const auto L = [AT](Single AA, Single AB) { return FlareLerp(AA, AB, AT); };
  const TPlacement &P = A.Placement, &Q = B.Placement;
  TPlacement& R = Placement;
  // Blended through member pointers. A setting of TPlacement that is in neither this list nor the
  // next keeps its present value, so a new one has to be added here.
  for (auto M : {&TPlacement::GlowScaleX, &TPlacement::GlowScaleY, &TPlacement::GlowSecScaleX, &TPlacement::GlowSecScaleY,
                 &TPlacement::RaysScaleX, &TPlacement::RaysScaleY, &TPlacement::RingScaleX, &TPlacement::RingScaleY,
                 &TPlacement::RingMulX, &TPlacement::RingMulY, &TPlacement::SecondariesScaleX,
                 &TPlacement::SecondariesScaleY, &TPlacement::OffsetX, &TPlacement::OffsetY})
    R.*M = L(P.*M, Q.*M);
  for (auto M : {&TPlacement::SecScaleX, &TPlacement::SecScaleY, &TPlacement::SecMulX, &TPlacement::SecMulY})
    for (size_t I = 0; I < 6; ++I)
      (R.*M)[I] = L((P.*M)[I], (Q.*M)[I]);
  if (ASwitchImages) {
    // Images switch instead of blending: A's up to and including 0.5, since the half rounds to 0,
    // and B's after that.
    const TQVRTextureLensFlare& From = FlareLerpInt(0, 1, AT) == 1 ? B : A;
    for (size_t I = 0; I < FImages.size(); ++I)
      FImages[I]->Assign(From.FImages[I].get());
  }
}

// Asks for the handles ahead of drawing, so the work of a first use need not fall in the frame
// that shows the flare.
void TQVRTextureLensFlare::PrepareTextures()
{
  for (size_t I = 0; I < FImages.size(); ++I)
    if (Drawable(TImage(I)))
      FImages[I]->GetHandle();
}

bool TQVRTextureLensFlare::Drawable(TImage AImage) const
{
  TQVRTexture* T = FImages[AImage].get();
  // A picture file's image loads when first uploaded: its name says it has one.
  return T->IsEnabled() && T->Image() && (!T->Image()->GetResourceName().empty() || T->Image()->GetWidth() > 0);
}

void TQVRTextureLensFlare::DrawImage(TImage AImage, Single ACX, Single ACY, Single AHalfW, Single AHalfH)
{
  if (!Drawable(AImage))
    return;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, FImages[AImage]->GetHandle());
  // Modulating by white leaves the texture's colour and alpha unchanged, whatever colour was set
  // before.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(ACX - AHalfW, ACY - AHalfH);
  glTexCoord2f(1, 0);
  glVertex2f(ACX + AHalfW, ACY - AHalfH);
  glTexCoord2f(1, 1);
  glVertex2f(ACX + AHalfW, ACY + AHalfH);
  glTexCoord2f(0, 1);
  glVertex2f(ACX - AHalfW, ACY + AHalfH);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

void TQVRTextureLensFlare::Advance(const TQVRProgressTimes& ATimes)
{
  FDeltaTime = ATimes.DeltaTime;
  TQVRBaseSceneObject::Advance(ATimes);
}

void TQVRTextureLensFlare::RenderFlare(TQVRRenderContextInfo& ARci)
{
  if (!Visible() || FlareInReflection(ARci))
    return;
  const TQVRFlareScreen S = FlareProject(ARci, *this, Placement.OffsetX, Placement.OffsetY);
  // FInFront and FNotOccluded are found here for DrawGeometry, which in turn sets the FCurrSize
  // used below.
  FInFront = S.InFront;
  if (!S.InFront) {
    FNotOccluded = false;
    return;
  }
  TFlareScreenSpace Space(ARci, S, true, true);
  // With the test off, any light in front of the camera counts as visible.
  FNotOccluded = FAutoZTest ? FlareLightShows(ARci, S, FQuery, true) : true;
  // Comes after the test on purpose of order: a flare shrunk to nothing must still have its
  // visibility found, or DrawGeometry could not grow it again.
  if (FCurrSize <= 0)
    return;
  const TRandSeedKeeper Keeper;
  RandSeed = FSeed;
  const Single Sz = FCurrSize;
  const TPlacement& P = Placement;
  glEnable(GL_ALPHA_TEST);
  DrawImage(imGlowSec, S.CX, S.CY, Sz * P.GlowSecScaleX, Sz * P.GlowSecScaleY);
  for (Integer N = 0; N < FNumSecs; ++N) {
    const Single A = FlareSecondaryScale(Single(2 * Random() - 1));
    // A factor from 0.1 to just under 0.6 of the flare's size, drawn after the place, so each disc
    // uses two random numbers in a fixed order.
    const Single K = 0.5f * Single(Random()) + 0.1f;
    DrawImage(imSecondaries, S.CX * A, S.CY * A, Sz * K * P.SecondariesScaleX, Sz * K * P.SecondariesScaleY);
  }
  // The cast relies on the six images from imSec0 on being consecutive in TImage. A multiplier of
  // 1 puts the image on the light, 0 at the viewport centre, and a negative one on the opposite
  // side.
  for (size_t I = 0; I < 6; ++I)
    DrawImage(TImage(imSec0 + I), S.CX * P.SecMulX[I], S.CY * P.SecMulY[I], Sz * P.SecScaleX[I], Sz * P.SecScaleY[I]);
}

void TQVRTextureLensFlare::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (FlareInReflection(ARci) || (!FInFront && FCurrSize <= 0))
    return;
  // Below one millisecond the flare switches at once, which also keeps a zero out of the division
  // below.
  if (InterpTime < 1) {
    FCurrSize = FNotOccluded ? Single(FSize) : 0;
  } else {
    // InterpTime is the time for a full change in milliseconds: with 500, a frame of 0.02 s and
    // FSize 100, the step is 0.02 * 1000 / 500 * 100 = 4 pixels.
    const Single Step = Single(FDeltaTime * 1000 / InterpTime) * Single(FSize);
    if (FNotOccluded && FCurrSize < Single(FSize))
      FCurrSize += Step;
    else if (!FNotOccluded && FCurrSize > 0)
      FCurrSize -= Step;
  }
  // Cuts off what the last step overshot at either end. A negative FSize is raised to 0 because
  // std::clamp needs an upper bound no lower than the lower one.
  FCurrSize = std::clamp(FCurrSize, 0.f, Single(std::max(FSize, 0)));
  if (!FInFront || FCurrSize <= 0 || !Visible())
    return;
  const TQVRFlareScreen S = FlareProject(ARci, *this, Placement.OffsetX, Placement.OffsetY);
  TFlareScreenSpace Space(ARci, S, true, true);
  glEnable(GL_ALPHA_TEST);
  const Single Sz = FCurrSize;
  const TPlacement& P = Placement;
  DrawImage(imGlow, S.CX, S.CY, Sz * P.GlowScaleX, Sz * P.GlowScaleY);
  DrawImage(imRays, S.CX, S.CY, Sz * P.RaysScaleX, Sz * P.RaysScaleY);
  // The multipliers slide the ring along the line between the viewport centre and the light, as
  // for the six secondary images; the glow and the rays stay on the light.
  DrawImage(imRing, S.CX * P.RingMulX, S.CY * P.RingMulY, Sz * P.RingScaleX, Sz * P.RingScaleY);
}
