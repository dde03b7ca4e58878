// post_fx.cpp - the manager, effect and renderer that the post-scene effects share, and the
// registration of the effect classes.
#include "qvrbase/effects/post_fx.h"

#include <algorithm>

#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/fx_fields.h"
#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/effects/proc_texture_noise.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "rtl/class_registry.h"
#include "rtl/random.h"

namespace {

// Registered when the program starts; the routine is called again by programs whose linker left
// this unit's initialiser out.
const bool PostFXClassesRegistered = (RegisterEffectClasses(), true);

}  // namespace

// Done makes repeat calls harmless, which matters because the initialiser above and other programs
// may both call this. The class descriptions are fetched through StaticClass, whose local statics
// are built on first use, so running during program start does not depend on the order of other
// units.
void RegisterEffectClasses()
{
  static bool Done = false;
  if (Done)
    return;
  Done = true;
  for (TClass C : {static_cast<TClass>(&TQVRBFountainFX::StaticClass()), static_cast<TClass>(&TQVRBFireFX::StaticClass()),
                   static_cast<TClass>(&TQVRBThorFX::StaticClass())})
    RegisterCollectionItemClass(C);
  RegisterClasses({&TQVRPerlinPFXManager::StaticClass(), &TQVRFountainFXManager::StaticClass(),
                   &TQVRFireFXManager::StaticClass(), &TQVRThorFXManager::StaticClass()});
  RegisterProcTextureNoise();
}

// Reads the right and up axes of the camera in the coordinates of the current modelview matrix.
// OpenGL returns the matrix by columns, so the first and second rows are gathered across M[0] to
// M[2]. The axes are not normalised: a uniform scale of 2 in the matrix gives axes of length 2.
void FXCameraAxes(TVector3f& ARight, TVector3f& AUp)
{
  TMatrix4f M;
  glGetFloatv(GL_MODELVIEW_MATRIX, &M[0].X);
  ARight = {M[0].X, M[1].X, M[2].X};
  AUp = {M[0].Y, M[1].Y, M[2].Y};
}

// Sets the state and does not restore it, so the caller has to. The three blending modes switch
// the alpha test on but leave its function as it was. For a source of 0.6 with alpha 0.5 over 0.3,
// transparency gives 0.45 and additive 0.6.
void FXApplyBlendingMode(TBlendingMode AMode)
{
  const bool Blends = AMode == bmTransparency || AMode == bmAdditive || AMode == bmModulate;
  if (Blends) {
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
  } else {
    glDisable(GL_BLEND);
    AMode == bmOpaque ? glDisable(GL_ALPHA_TEST) : glEnable(GL_ALPHA_TEST);
  }
  switch (AMode) {
  case bmTransparency:
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    break;
  case bmAdditive:
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    break;
  case bmModulate:
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    break;
  case bmAlphaTest50:
    glAlphaFunc(GL_GEQUAL, 0.5f);
    break;
  case bmAlphaTest100:
    glAlphaFunc(GL_GEQUAL, 1.0f);
    break;
  default:
    break;
  }
}

Integer FXRandomRange(Integer AMin, Integer AMax)
{
  // An empty or reversed range returns AMin without drawing a random number: (5, 5) and (5, 2)
  // both give 5.
  return AMax > AMin ? AMin + RandomInteger(AMax - AMin) : AMin;
}

// ---- TQVRPostFXManager ----

const TMetaClass& TQVRPostFXManager::StaticClass()
{
  using C = TQVRPostFXManager;
  static const TMetaClass M("TQVRPostFXManager", &TQVRCadencedComponent::StaticClass(), FactoryOf<C>(),
                            {StringProperty<C>("ManagerName", &C::ManagerName, &C::SetManagerName, String())});
  return M;
}

TQVRPostFXManager::TQVRPostFXManager(TComponent* AOwner) : TQVRCadencedComponent(AOwner)
{
  (void)PostFXClassesRegistered;
}

TQVRPostFXManager::~TQVRPostFXManager()
{
  SetBaseRenderer(nullptr);
  // The links are cleared directly, because SetBaseManager would erase from FEffects while this
  // loop walks it. The effects themselves are not deleted.
  for (TQVRPostFXEffect* Effect : FEffects)
    Effect->FManager = nullptr;
  FEffects.clear();
}

void TQVRPostFXManager::SetBaseRenderer(TQVRPostFXRenderer* AValue)
{
  // Leaves the old renderer before joining the new one, so a manager is drawn by one renderer at
  // most.
  if (FRenderer == AValue)
    return;
  if (FRenderer)
    FRenderer->UnregisterManager(this);
  FRenderer = AValue;
  if (FRenderer)
    FRenderer->RegisterManager(this);
}

// Does not take the effect off an earlier manager; SetBaseManager does that first.
void TQVRPostFXManager::RegisterEffect(TQVRPostFXEffect* AEffect)
{
  if (std::find(FEffects.begin(), FEffects.end(), AEffect) == FEffects.end())
    FEffects.push_back(AEffect);
  AEffect->FManager = this;
}

void TQVRPostFXManager::UnregisterEffect(TQVRPostFXEffect* AEffect)
{
  std::erase(FEffects, AEffect);
  // The link is cleared only if it still points here, so removal from an old manager cannot cut a
  // newer link.
  if (AEffect->FManager == this)
    AEffect->FManager = nullptr;
}

void TQVRPostFXManager::RenderEffects(TQVRRenderContextInfo& ARci)
{
  // Runs backwards so that an effect that removes itself shifts only entries already drawn. If the
  // last of three takes another with it, one is left, index 1 is skipped and index 0 is still
  // drawn.
  for (Integer I = EffectCount() - 1; I >= 0; --I) {
    if (I >= EffectCount())
      continue;                                 // an effect drawn before left the manager
    TQVRPostFXEffect* Effect = FEffects[size_t(I)];
    // Reloaded for each effect, so that the owner's matrix multiplied in below does not carry over
    // to the next. This overwrites the current matrix, which DrawGeometry saves and restores
    // around the call.
    if (ARci.ModelViewMatrix)
      glLoadMatrixf(&(*ARci.ModelViewMatrix)[0].X);
    if (TQVRBaseSceneObject* Owner = Effect->GetOwnerObject())
      glMultMatrixf(&(*Owner->WorldMatrixPtr())[0].X);
    Effect->RenderAfterScene(ARci.Buffer, ARci);
  }
}

// ---- TQVRPostFXEffect ----

const TQVRCollectionItemClass& TQVRPostFXEffect::StaticClass()
{
  static const TQVRCollectionItemClass M("TQVRPostFXEffect", &TQVRObjectPostEffect::StaticClass(), {}, {});
  return M;
}

TQVRPostFXEffect::~TQVRPostFXEffect()
{
  SetBaseManager(nullptr);
}

void TQVRPostFXEffect::SetBaseManager(TQVRPostFXManager* AValue)
{
  if (FManager == AValue)
    return;
  if (FManager)
    FManager->UnregisterEffect(this);
  if (AValue)
    AValue->RegisterEffect(this);
}

void TQVRPostFXEffect::PostRender(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci)
{
  // With a renderer set, RenderEffects draws this effect, and drawing here too would show and step
  // it twice a frame.
  if (FManager && !FManager->BaseRenderer())
    RenderAfterScene(ABuffer, ARci);
}

// ---- TQVRPostFXRenderer ----

const TMetaClass& TQVRPostFXRenderer::StaticClass()
{
  static const TMetaClass M("TQVRPostFXRenderer", &TQVRBaseSceneObject::StaticClass(), {}, {});
  return M;
}

TQVRPostFXRenderer::TQVRPostFXRenderer(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  IncludeObjectStyle(osDirectDraw);
  // Effects are placed by their owners' world matrices, so this object's own position and bounds
  // say nothing about whether they can be seen.
  IncludeObjectStyle(osNoVisibilityCulling);
}

TQVRPostFXRenderer::~TQVRPostFXRenderer()
{
  // Each call comes back through UnregisterManager, which shortens the list and ends the loop.
  // That holds only while every listed manager names this renderer as its own, so managers should
  // join through SetBaseRenderer.
  while (!FManagers.empty())
    FManagers.back()->SetBaseRenderer(nullptr);
}

void TQVRPostFXRenderer::RegisterManager(TQVRPostFXManager* AManager)
{
  if (std::find(FManagers.begin(), FManagers.end(), AManager) == FManagers.end())
    FManagers.push_back(AManager);
}

void TQVRPostFXRenderer::UnregisterManager(TQVRPostFXManager* AManager)
{
  std::erase(FManagers, AManager);
}

void TQVRPostFXRenderer::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  // Why not in a depth pass: the effects step inside their draw, and would age twice a frame.
  if (ARci.IgnoreMaterials)
    return;
  glPushMatrix();
  // The count is checked again because a draw may make managers leave the list.
  for (Integer I = ManagerCount() - 1; I >= 0; --I)
    if (I < ManagerCount())
      FManagers[size_t(I)]->RenderEffects(ARci);
  glPopMatrix();
}
