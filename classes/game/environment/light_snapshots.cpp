// light_snapshots.cpp - plain records of the scene's light sources.
#include "game/environment/light_snapshots.h"

#include <iterator>

#include "game/environment/environment.h"
#include "game/environment/light_patterns.h"
#include "game/environment/light_sources.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/textures.h"
#include "rtl/numbers.h"

namespace {

TVector4f SnapLerp(const TVector4f& A, const TVector4f& B, Single AT)
{
  TVector4f Out;
  Vec4Lerp(A, B, Out, AT);
  return Out;
}

// The factor is not clamped, so one past 1 overshoots the target.
Single SnapLerp(Single A, Single B, Single AT) { return A + (B - A) * AT; }

}  // namespace

void TXLightSourceData::CaptureFrom(const TQVRLightSource* ALight)
{
  // A null light leaves the record as it was. For the list's capture that means an entry with
  // default values, which keeps later entries at the same positions as their lights.
  if (!ALight)
    return;
  Position = ALight->Position()->AsVector();
  SpotDirection = ALight->SpotDirection()->AsVector();
  SpotExponent = ALight->SpotExponent();
  SpotCutOff = ALight->SpotCutOff();
  ConstAttenuation = ALight->ConstAttenuation();
  LinearAttenuation = ALight->LinearAttenuation();
  QuadraticAttenuation = ALight->QuadraticAttenuation();
  Shining = ALight->Shining();
  Ambient = ALight->Ambient()->Color();
  Diffuse = ALight->Diffuse()->Color();
  Specular = ALight->Specular()->Color();
  LightStyle = ALight->LightStyle();
}

// Writes the fields that CaptureFrom reads. A new field has to be added to both, to the two parser
// methods and to XBlendLight, or it gets lost on one of the ways.
void TXLightSourceData::ApplyTo(TQVRLightSource* ALight) const
{
  if (!ALight)
    return;
  ALight->Position()->SetVector4(Position.X, Position.Y, Position.Z, Position.W);
  ALight->SpotDirection()->SetVector4(SpotDirection.X, SpotDirection.Y, SpotDirection.Z, SpotDirection.W);
  ALight->SetSpotExponent(SpotExponent);
  ALight->SetSpotCutOff(SpotCutOff);
  ALight->SetConstAttenuation(ConstAttenuation);
  ALight->SetLinearAttenuation(LinearAttenuation);
  ALight->SetQuadraticAttenuation(QuadraticAttenuation);
  ALight->SetShining(Shining);
  ALight->Ambient()->SetColor(Ambient);
  ALight->Diffuse()->SetColor(Diffuse);
  ALight->Specular()->SetColor(Specular);
  ALight->SetLightStyle(LightStyle);
}

void TXLightSourceData::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  // The present values serve as defaults, so a missing key keeps its field.
  Position = AStruct->GetVectorValue("Position", Position);
  SpotDirection = AStruct->GetVectorValue("SpotDirection", SpotDirection);
  SpotExponent = AStruct->GetFloatValue("SpotExponent", SpotExponent);
  SpotCutOff = AStruct->GetFloatValue("SpotCutOff", SpotCutOff);
  ConstAttenuation = AStruct->GetFloatValue("ConstAttenuation", ConstAttenuation);
  LinearAttenuation = AStruct->GetFloatValue("LinearAttenuation", LinearAttenuation);
  QuadraticAttenuation = AStruct->GetFloatValue("QuadraticAttenuation", QuadraticAttenuation);
  Shining = AStruct->GetBoolValue("Shining", Shining);
  Ambient = AStruct->GetVectorValue("Ambient", Ambient);
  Diffuse = AStruct->GetVectorValue("Diffuse", Diffuse);
  Specular = AStruct->GetVectorValue("Specular", Specular);
  // The style is stored by name. A missing key yields the name of the present style, and a name
  // that matches none of the three below changes nothing.
  const String Style = AStruct->GetStringValue("LightStyle", LightStyleNames[LightStyle]);
  for (Integer I = 0; I < 3; ++I)
    if (Style == LightStyleNames[I])
      LightStyle = TLightStyle(I);
}

void TXLightSourceData::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  AStruct->SetVectorValue("Position", Position);
  AStruct->SetVectorValue("SpotDirection", SpotDirection);
  AStruct->SetFloatValue("SpotExponent", SpotExponent);
  AStruct->SetFloatValue("SpotCutOff", SpotCutOff);
  AStruct->SetFloatValue("ConstAttenuation", ConstAttenuation);
  AStruct->SetFloatValue("LinearAttenuation", LinearAttenuation);
  AStruct->SetFloatValue("QuadraticAttenuation", QuadraticAttenuation);
  AStruct->SetBoolValue("Shining", Shining);
  AStruct->SetVectorValue("Ambient", Ambient);
  AStruct->SetVectorValue("Diffuse", Diffuse);
  AStruct->SetVectorValue("Specular", Specular);
  AStruct->SetValue("LightStyle", LightStyleNames[LightStyle]);
}

void XBlendLight(TQVRLightSource* ALight, const TXLightSourceData* ASource, const TXLightSourceData* ATarget, Single AT)
{
  // Without a light, or without a snapshot on either side, there is nothing to write.
  if (!ALight || (!ASource && !ATarget))
    return;
  // With one side only there is nothing to blend with, so that side is applied in full, whatever
  // the factor.
  if (!ASource || !ATarget) {
    (ASource ? ASource : ATarget)->ApplyTo(ALight);
    return;
  }
  // The result is collected in a local record, so ASource and ATarget stay untouched and serve the
  // next frame again.
  TXLightSourceData D;
  D.Position = SnapLerp(ASource->Position, ATarget->Position, AT);
  D.SpotDirection = SnapLerp(ASource->SpotDirection, ATarget->SpotDirection, AT);
  D.SpotExponent = SnapLerp(ASource->SpotExponent, ATarget->SpotExponent, AT);
  D.SpotCutOff = SnapLerp(ASource->SpotCutOff, ATarget->SpotCutOff, AT);
  D.ConstAttenuation = SnapLerp(ASource->ConstAttenuation, ATarget->ConstAttenuation, AT);
  D.LinearAttenuation = SnapLerp(ASource->LinearAttenuation, ATarget->LinearAttenuation, AT);
  D.QuadraticAttenuation = SnapLerp(ASource->QuadraticAttenuation, ATarget->QuadraticAttenuation, AT);
  // Halves round to even, so at exactly 0.5 the result is off in both directions: a light going
  // off is dark already, and one coming on is still dark.
  D.Shining = Round(SnapLerp(ASource->Shining ? 1.0f : 0.0f, ATarget->Shining ? 1.0f : 0.0f, AT)) == 1;
  D.Ambient = SnapLerp(ASource->Ambient, ATarget->Ambient, AT);
  D.Diffuse = SnapLerp(ASource->Diffuse, ATarget->Diffuse, AT);
  D.Specular = SnapLerp(ASource->Specular, ATarget->Specular, AT);
  // A style has no values in between; at exactly 0.5 it is still the source's.
  D.LightStyle = AT > 0.5f ? ATarget->LightStyle : ASource->LightStyle;
  D.ApplyTo(ALight);
}

// ---- TXLightSourceDataList

TXLightSourceData* TXLightSourceDataList::AddData()
{
  // The records are held by pointer, so an address returned here stays valid when further ones are
  // added.
  FItems.push_back(std::make_unique<TXLightSourceData>());
  return FItems.back().get();
}

TXLightSourceData* TXLightSourceDataList::GetData(Integer AIndex) const
{
  // A role index outside the list, such as -1, gives nullptr, which BlendLightsOn relies on.
  return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].get() : nullptr;
}

void TXLightSourceDataList::Assign(const TXLightSourceDataList* ASource)
{
  // Assigning a list to itself would empty it at Clear() before the copy.
  if (!ASource || ASource == this)
    return;
  Clear();
  // The records are copied, not shared, so later changes to the source do not reach this list. The
  // owner is not taken over.
  for (const auto& Item : ASource->FItems)
    FItems.push_back(std::make_unique<TXLightSourceData>(*Item));
  MainIndex = ASource->MainIndex;
  ShadowIndex = ASource->ShadowIndex;
  LensFlareIndex = ASource->LensFlareIndex;
  MoonIndex = ASource->MoonIndex;
  Attached = ASource->Attached;
}

TXLightSourceManager* TXLightSourceDataList::Manager() const
{
  // The manager is looked up at every call, so the list follows a change of the library's
  // environment. Without an owner or environment the three methods below do nothing.
  const TXEnvironment* E = FOwner ? FOwner->Environment() : nullptr;
  return E ? E->LightSourceManager() : nullptr;
}

void TXLightSourceDataList::CaptureFromEnvironment()
{
  if (TXLightSourceManager* M = Manager())
    CaptureFrom(*M);
}

void TXLightSourceDataList::ApplyToEnvironment() const
{
  if (TXLightSourceManager* M = Manager())
    ApplyTo(*M);
}

void TXLightSourceDataList::BlendLights(const TXLightSourceDataList* ATarget, Single AT) const
{
  if (TXLightSourceManager* M = Manager())
    BlendLightsOn(*M, ATarget, AT);
}

void TXLightSourceDataList::CaptureFrom(const TXLightSourceManager& AManager)
{
  Clear();
  // Records are stored in the manager's order, because the role indexes copied below refer to
  // positions.
  const Integer Count = AManager.GetCount();
  for (Integer I = 0; I < Count; ++I)
    AddData()->CaptureFrom(AManager.GetLightSource(I));
  MainIndex = AManager.MainIndex;
  ShadowIndex = AManager.ShadowIndex;
  LensFlareIndex = AManager.LensFlareIndex;
  MoonIndex = AManager.MoonIndex;
  Attached = AManager.Attached;
}

namespace {

void SnapSetRoles(TXLightSourceManager& AManager, const TXLightSourceDataList& AList)
{
  AManager.MainIndex = AList.MainIndex;
  AManager.ShadowIndex = AList.ShadowIndex;
  AManager.LensFlareIndex = AList.LensFlareIndex;
  AManager.MoonIndex = AList.MoonIndex;
  AManager.Attached = AList.Attached;
}

}  // namespace

void TXLightSourceDataList::ApplyTo(TXLightSourceManager& AManager) const
{
  // With equal counts the existing light objects are kept and just get new values. Only a
  // different count rebuilds them, after which pointers to the old lights must not be used.
  if (GetCount() != AManager.GetCount()) {
    AManager.ClearLights();
    for (Integer I = 0; I < GetCount(); ++I)
      AManager.AddLightSource();
  }
  for (Integer I = 0; I < GetCount(); ++I)
    FItems[size_t(I)]->ApplyTo(AManager.GetLightSource(I));
  // The roles come last, when the lights their indexes refer to are in place.
  SnapSetRoles(AManager, *this);
}

// Moves the lights that hold a role from this snapshot towards ATarget. Lights without a role are
// not interpolated; they take their values when the set is rebuilt here or when the pattern is
// finally applied.
void TXLightSourceDataList::BlendLightsOn(TXLightSourceManager& AManager, const TXLightSourceDataList* ATarget,
                                          Single AT) const
{
  // A target without lights leaves the scene's lights alone, as the application of such a pattern
  // does.
  if (!ATarget || ATarget->GetCount() == 0)
    return;
  // The number of lights and the role indexes cannot be interpolated, so they are taken from one
  // side. From two lights to three, the manager has two up to 0.5 and three from the first frame
  // past it. An empty snapshot uses the target from the start.
  const TXLightSourceDataList& Structure = AT > 0.5f || GetCount() == 0 ? *ATarget : *this;
  if (Structure.GetCount() != AManager.GetCount())
    Structure.ApplyTo(AManager);
  // Needed even without a rebuild, since equal counts may still go with different roles. It
  // precedes the loop so that the manager's role getters answer for the chosen side.
  SnapSetRoles(AManager, Structure);
  struct TRole
  {
    // The same member serves both lists, so a role can sit at a different index on each side.
    Integer TXLightSourceDataList::*Index;
    TQVRLightSource* (TXLightSourceManager::*Light)() const;
  };
  // The order counts when one light holds two roles with different snapshots: the later role's
  // values remain.
  static constexpr TRole Roles[] = {
    {&TXLightSourceDataList::MainIndex, &TXLightSourceManager::GetMainLight},
    {&TXLightSourceDataList::ShadowIndex, &TXLightSourceManager::GetShadowLight},
    {&TXLightSourceDataList::LensFlareIndex, &TXLightSourceManager::GetLensFlareLight},
    {&TXLightSourceDataList::MoonIndex, &TXLightSourceManager::GetMoonLight},
  };
  // A light in two roles with the same snapshots on both sides (the main light casting the shadow)
  // takes the same values twice: the second blend is skipped while no role between wrote it.
  struct TBlend
  {
    TQVRLightSource* Light;
    const TXLightSourceData *Source, *Target;
  };
  // Each role adds at most one entry, so the array cannot overflow.
  TBlend Done[std::size(Roles)];
  size_t Count = 0;
  for (const TRole& R : Roles) {
    // Snapshots are paired by role and not by position: a main light at index 0 here blends with
    // the one at index 2 there if that is the target's main light.
    const TXLightSourceData* Mine = GetData(this->*R.Index);
    const TXLightSourceData* Theirs = ATarget->GetData(ATarget->*R.Index);
    // A role that one side lacks takes the other side's snapshot for both ends, so its values
    // stand still during the blend. If both lack it, XBlendLight returns without writing.
    const TBlend B{(AManager.*R.Light)(), Mine ? Mine : Theirs, Theirs ? Theirs : Mine};
    // The search keeps the latest entry for this light, not the first. If main wrote A to B,
    // shadow C to D and the flare role wants A to B again, the last write was C to D, so the flare
    // role has to blend once more.
    const TBlend* Last = nullptr;
    for (size_t K = 0; K < Count; ++K)
      if (Done[K].Light == B.Light)
        Last = &Done[K];
    if (Last && Last->Source == B.Source && Last->Target == B.Target)
      continue;
    XBlendLight(B.Light, B.Source, B.Target, AT);
    Done[Count++] = B;
  }
}

void TXLightSourceDataList::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  // Clearing comes before the null check on purpose, so a pattern without a light section ends
  // with an empty list and not with its earlier lights.
  Clear();
  if (!AStruct)
    return;
  if (const TQVRParserStruct* Lights = AStruct->FindKey("lights"))
    for (int I = 0; I < Lights->Count(); ++I)
      AddData()->LoadFromParserStruct(Lights->Items(I));
  // A missing role index keeps the list's present value. The indexes are not checked against the
  // number of lights here; GetData does that on use.
  MainIndex = AStruct->GetIntValue("MainIndex", MainIndex);
  ShadowIndex = AStruct->GetIntValue("ShadowIndex", ShadowIndex);
  LensFlareIndex = AStruct->GetIntValue("LensFlareIndex", LensFlareIndex);
  MoonIndex = AStruct->GetIntValue("MoonIndex", MoonIndex);
  Attached = AStruct->GetBoolValue("Attached", Attached);
}

void TXLightSourceDataList::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  TQVRParserStruct* Lights = AStruct->ForceKey("lights");
  // The shared key "*" is enough because loading goes by position, and that order keeps the role
  // indexes below correct.
  for (const auto& Item : FItems)
    Item->SaveToParserStruct(Lights->ForceKey("*"));
  AStruct->SetIntValue("MainIndex", MainIndex);
  AStruct->SetIntValue("ShadowIndex", ShadowIndex);
  AStruct->SetIntValue("LensFlareIndex", LensFlareIndex);
  AStruct->SetIntValue("MoonIndex", MoonIndex);
  AStruct->SetBoolValue("Attached", Attached);
}
