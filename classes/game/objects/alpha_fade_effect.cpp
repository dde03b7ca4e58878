// alpha_fade_effect.cpp - the alpha fade animation effect.
#include "game/objects/alpha_fade_effect.h"

#include "game/objects/game_object.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/filer.h"
#include "rtl/strings.h"

// The settings by name, in their file and struct order, with their fixed defaults.
struct TXAlphaFadeAnimationEffect::TSetting
{
  const char* Name;
  // Exactly one of Float and Bool is set in each row, and every loop over the table tells the kind
  // of a setting by which one is not null.
  Single TXAlphaFadeAnimationEffect::*Float;
  bool TXAlphaFadeAnimationEffect::*Bool;
  // Holds the default of a switch too, as 0 or 1; LoadFromParser turns it into a bool by comparing
  // it with 0.
  Single Default;
};

// The binary stream carries no names, so the row order is its format: moving or inserting a row
// makes older streams read into the wrong fields. The defaults repeat the member initialisers in
// the class, so change both together.
const TXAlphaFadeAnimationEffect::TSetting TXAlphaFadeAnimationEffect::Settings[] = {
    {"InEnabled", nullptr, &TXAlphaFadeAnimationEffect::InEnabled, 1},
    {"OutEnabled", nullptr, &TXAlphaFadeAnimationEffect::OutEnabled, 1},
    {"InStartTime", &TXAlphaFadeAnimationEffect::InStartTime, nullptr, 0},
    {"InEndTime", &TXAlphaFadeAnimationEffect::InEndTime, nullptr, 0.5f},
    {"InStartAlpha", &TXAlphaFadeAnimationEffect::InStartAlpha, nullptr, 0},
    {"InEndAlpha", &TXAlphaFadeAnimationEffect::InEndAlpha, nullptr, 1},
    {"OutStartTime", &TXAlphaFadeAnimationEffect::OutStartTime, nullptr, 0.8f},
    {"OutEndTime", &TXAlphaFadeAnimationEffect::OutEndTime, nullptr, 1},
    {"OutStartAlpha", &TXAlphaFadeAnimationEffect::OutStartAlpha, nullptr, 1},
    {"OutEndAlpha", &TXAlphaFadeAnimationEffect::OutEndAlpha, nullptr, 0},
    {"ZWrite", nullptr, &TXAlphaFadeAnimationEffect::ZWrite, 0},
};

namespace {

// The alpha of one window at progress AP: start and end included, applied only to a window whose
// end lies after its start.
bool InWindow(bool AEnabled, Single AStart, Single AEnd, Single AStartAlpha, Single AEndAlpha, Single AP, Single& AAlpha)
{
  // Written as !(AEnd > AStart) so that an empty or reversed window, or one with a NaN bound, is
  // turned down before the division below. AAlpha keeps its value whenever false is returned.
  if (!AEnabled || !(AEnd > AStart) || AP < AStart || AP > AEnd)
    return false;
  // With the default fade-in (0 to 0.5, alpha 0 to 1) progress 0.25 gives 0 + 1 * 0.5 = 0.5; with
  // the default fade-out (0.8 to 1, alpha 1 to 0) progress 0.9 also gives about 0.5.
  AAlpha = AStartAlpha + (AEndAlpha - AStartAlpha) * ((AP - AStart) / (AEnd - AStart));
  return true;
}

}  // namespace

const TQVRCollectionItemClass& TXAlphaFadeAnimationEffect::StaticClass()
{
  static const TQVRCollectionItemClass M("TXAlphaFadeAnimationEffect", &TQVRObjectPrePostEffect::StaticClass(),
                                         FactoryOf<TXAlphaFadeAnimationEffect>(),
                                         {.DisplayName = "AlphaFadeAnimationEffect",
                                          .DisplayDescription = "alpha fade animation using frame as lerp factor",
                                          .IsUniqueItem = true});
  return M;
}

TXAlphaFadeAnimationEffect::TXAlphaFadeAnimationEffect(TQVRCollection* ACollection) : TQVRObjectPrePostEffect(ACollection)
{
}

void TXAlphaFadeAnimationEffect::Assign(const TPersistent* ASource)
{
  // A null source or one of another class copies no settings, but the base class still gets its
  // turn below.
  if (auto* S = dynamic_cast<const TXAlphaFadeAnimationEffect*>(ASource))
    for (const TSetting& E : Settings) {
      if (E.Float)
        this->*E.Float = S->*E.Float;
      else
        this->*E.Bool = S->*E.Bool;
    }
  TQVRObjectPrePostEffect::Assign(ASource);
}

void TXAlphaFadeAnimationEffect::WriteToFiler(TWriter& AWriter) const
{
  // Values go out bare, with no count or names, and the base part follows them; ReadFromFiler must
  // keep the same order and the same choice of kind.
  for (const TSetting& E : Settings) {
    if (E.Float)
      AWriter.WriteSingle(this->*E.Float);
    else
      AWriter.WriteBoolean(this->*E.Bool);
  }
  TQVRObjectPrePostEffect::WriteToFiler(AWriter);
}

void TXAlphaFadeAnimationEffect::ReadFromFiler(TReader& AReader)
{
  for (const TSetting& E : Settings) {
    if (E.Float)
      this->*E.Float = AReader.ReadSingle();
    else
      this->*E.Bool = AReader.ReadBoolean();
  }
  TQVRObjectPrePostEffect::ReadFromFiler(AReader);
}

void TXAlphaFadeAnimationEffect::SetParamBool(const String& AName, bool AValue)
{
  // Both kind and name must match, so a float setting's name given here changes nothing. An
  // unknown name is ignored too.
  for (const TSetting& E : Settings)
    if (E.Bool && SameText(AName, E.Name))
      this->*E.Bool = AValue;
}

void TXAlphaFadeAnimationEffect::SetParamFloat(const String& AName, Single AValue)
{
  for (const TSetting& E : Settings)
    if (E.Float && SameText(AName, E.Name))
      this->*E.Float = AValue;
}

bool TXAlphaFadeAnimationEffect::GetParamBool(const String& AName)
{
  for (const TSetting& E : Settings)
    if (E.Bool && SameText(AName, E.Name))
      return this->*E.Bool;
  // An unknown name gives the same answer as a setting that is switched off.
  return false;
}

Single TXAlphaFadeAnimationEffect::GetParamFloat(const String& AName)
{
  for (const TSetting& E : Settings)
    if (E.Float && SameText(AName, E.Name))
      return this->*E.Float;
  return 0;
}

bool TXAlphaFadeAnimationEffect::LoadFromParser(TQVRParserStruct* AStruct)
{
  // Without a struct the settings keep their present values.
  if (!AStruct)
    return false;
  for (const TSetting& E : Settings) {
    if (E.Float)
      this->*E.Float = AStruct->GetFloatValue(E.Name, E.Default);
    else
      this->*E.Bool = AStruct->GetBoolValue(E.Name, E.Default != 0);
  }
  return true;
}

bool TXAlphaFadeAnimationEffect::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  for (const TSetting& E : Settings) {
    if (E.Float)
      AStruct->SetFloatValue(E.Name, this->*E.Float);
    else
      AStruct->SetBoolValue(E.Name, this->*E.Bool);
  }
  return true;
}

bool TXAlphaFadeAnimationEffect::WindowAlpha(Single AProgress, Single& AAlpha) const
{
  // The second window is only tried when the first does not apply. With the defaults, progress 0.6
  // lies in neither, so the result is false and AAlpha stays as the caller set it.
  return InWindow(InEnabled, InStartTime, InEndTime, InStartAlpha, InEndAlpha, AProgress, AAlpha) ||
         InWindow(OutEnabled, OutStartTime, OutEndTime, OutStartAlpha, OutEndAlpha, AProgress, AAlpha);
}

bool TXAlphaFadeAnimationEffect::OwnerProgress(Single& AProgress) const
{
  const auto* G = XAsGameObject(GetOwnerObject());
  const TXLODProxyActor* Proxy = G ? G->LODProxyActor() : nullptr;
  // A range of one frame has no share played to interpolate by, so it counts as no progress, and
  // AProgress is left alone.
  if (!Proxy || Proxy->EndFrame() <= Proxy->StartFrame())
    return false;
  AProgress = Proxy->GetAnimationProgress();
  return true;
}

void TXAlphaFadeAnimationEffect::BeginFade(TQVRRenderContextInfo& ARci)
{
  // A second begin before the end must not get through: it would record colour material as already
  // on, and EndFade would then leave it on.
  if (FFadeActive || ARci.IgnoreMaterials || !ARci.GLStates)
    return;
  FColorMaterialBefore = ARci.GLStates->StateEnabled(glsColorMaterial);
  ARci.GLStates->EnableState(glsColorMaterial);
  // Makes the current colour, or the colour of each vertex, drive ambient and diffuse on both
  // faces, so that the alpha also reaches lit surfaces.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  FFadeActive = true;
}

void TXAlphaFadeAnimationEffect::EndFade(TQVRRenderContextInfo& ARci)
{
  // PostRender calls this even when PreRender found no window and began nothing; the colour state
  // is then not ours to reset.
  if (!FFadeActive)
    return;
  if (ARci.GLStates) {
    if (FColorMaterialBefore)
      ARci.GLStates->EnableState(glsColorMaterial);
    else
      ARci.GLStates->DisableState(glsColorMaterial);
  }
  // The current colour outlives the draw, so without this reset the last alpha would carry over to
  // whatever is drawn next.
  glColor4f(1, 1, 1, 1);
  FFadeActive = false;
}

void TXAlphaFadeAnimationEffect::SaveDepthMask()
{
  GLboolean Mask = GL_TRUE;
  // There is a single slot for the saved mask, so each save needs its restore before the next
  // save.
  glGetBooleanv(GL_DEPTH_WRITEMASK, &Mask);
  FSavedDepthMask = Mask == GL_TRUE;
  glDepthMask(GL_FALSE);
}

void TXAlphaFadeAnimationEffect::RestoreDepthMask() const
{
  // Puts back what was found instead of plain GL_TRUE, so a caller that had depth writes off keeps
  // them off.
  glDepthMask(FSavedDepthMask ? GL_TRUE : GL_FALSE);
}

void TXAlphaFadeAnimationEffect::PreRender(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci)
{
  TQVRObjectPrePostEffect::PreRender(ABuffer, ARci);
  if (ARci.IgnoreMaterials)
    return;
  // Comes before the progress test, so depth writes are off even when no window applies.
  // PostRender repeats the same ZWrite test, so ZWrite must not change between the two hooks.
  if (!ZWrite)
    SaveDepthMask();
  Single P = 0, Alpha = 1;
  if (!OwnerProgress(P) || !WindowAlpha(P, Alpha))
    return;
  BeginFade(ARci);
  glColor4f(1, 1, 1, Alpha);
}

void TXAlphaFadeAnimationEffect::PostRender(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci)
{
  TQVRObjectPrePostEffect::PostRender(ABuffer, ARci);
  if (ARci.IgnoreMaterials)
    return;
  EndFade(ARci);
  if (!ZWrite)
    RestoreDepthMask();
}

void TXAlphaFadeAnimationEffect::BatchPostRender(TQVRRenderContextInfo& ARci)
{
  TQVRObjectPrePostEffect::BatchPostRender(ARci);
  TXMeshObjectsData* Batch = GetCurrentMeshBatch();
  if (ARci.IgnoreMaterials || !Batch)
    return;
  if (Batch->Library())
    Batch->Library()->AddPoolEffect(this);
  TVectorList& Colors = Batch->BatchColors();
  const Integer Positions = Batch->BatchPositions().Count();
  // Vertices without a colour get opaque white, so that colours and positions match one to one and
  // the owner's part can be counted back from the end.
  for (Integer I = Colors.Count(); I < Positions; ++I)
    Colors.Add({1, 1, 1, 1});
  const auto* G = XAsGameObject(GetOwnerObject());
  // Why clamped: the owner's vertices are the batch's last ones; an actor without mesh objects or a
  // count beyond the batch must not be read out of bounds.
  const Integer N = std::min(G ? XGameObjectBatchVertexCount(G) : 0, Colors.Count());
  const bool OwnColors = G && XGameObjectHasOwnColors(G);
  // With 100 colours and 24 owner vertices the loops below touch 76 to 99 and leave earlier
  // objects in the batch alone.
  const Integer First = Colors.Count() - N;
  Single P = 0, Alpha = 1;
  if (!OwnerProgress(P)) {
    if (!OwnColors)
      for (Integer I = First; I < Colors.Count(); ++I)
        Colors[I] = {1, 1, 1, 1};
    return;
  }
  // Outside both windows the object is drawn at full opacity: own colours stay as they are, others
  // become white.
  if (!WindowAlpha(P, Alpha))
    Alpha = 1;
  for (Integer I = First; I < Colors.Count(); ++I) {
    // Own colours keep their RGB and scale their alpha, so a vertex at 0.5 faded by 0.5 ends at
    // 0.25.
    if (OwnColors)
      Colors[I].W *= Alpha;
    else
      Colors[I] = {1, 1, 1, Alpha};
  }
}

void TXAlphaFadeAnimationEffect::PoolPreRender(TQVRRenderContextInfo& ARci)
{
  if (ARci.IgnoreMaterials)
    return;
  if (!ZWrite)
    SaveDepthMask();
  // No glColor4f follows here as it does in PreRender: each object's alpha is already in the batch
  // colours written by BatchPostRender.
  BeginFade(ARci);
}

void TXAlphaFadeAnimationEffect::PoolPostRender(TQVRRenderContextInfo& ARci)
{
  if (ARci.IgnoreMaterials)
    return;
  EndFade(ARci);
  if (!ZWrite)
    RestoreDepthMask();
}

void TXAlphaFadeAnimationEffect::AddParamInfos(TQVRParamList& AList) const
{
  for (const TSetting& E : Settings)
    AList.push_back({E.Name, E.Bool ? pkBool : pkFloat});
}
