// phdr_presets.cpp - pseudo-HDR presets, their blends and their collection.
#include "game/render/phdr_presets.h"

#include <algorithm>
#include <cmath>

#include "game/environment/light_patterns.h"
#include "game/render/phdr.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/streams.h"

namespace {

using TN = TXPHDRNumbers;
// The numbers by kind, for the blends.
constexpr Single TN::*PresetSingles[] = {
  &TN::BlurOffset, &TN::ContrastBright, &TN::ContrastSaturate, &TN::ContrastContrast, &TN::ContrastAvgLumR,
  &TN::ContrastAvgLumG, &TN::ContrastAvgLumB, &TN::ContrastAfterBlur, &TN::ContrastVignetteInner,
  &TN::ContrastVignetteOuter, &TN::ContrastVignetteAdjust, &TN::TMBlurOpacity, &TN::TMHDRIntencity, &TN::TMBrightMax,
  &TN::FocalLength, &TN::FocalDNear, &TN::FocalDFar, &TN::HDRFilterStart, &TN::HDRFilterEnd, &TN::HDRSmoothStart,
  &TN::HDRSmoothEnd, &TN::GammaFade};
// Every number has to appear in one of these three tables: XLerpPHDRNumbers walks them and nothing
// else, so a field missing here would keep its default in each blend.
constexpr Integer TN::*PresetCounts[] = {&TN::BlurNumPasses, &TN::HDRNumPasses};
constexpr TVector4f TN::*PresetColors[] = {&TN::TMMulColor, &TN::HDRFilterColor};

// T is not clamped, so a value outside 0 to 1 extrapolates beyond A or B.
Single PresetLerp(Single A, Single B, Single T) { return A + (B - A) * T; }

// Halves to even: the default rounding mode.
Integer PresetRound(Single AValue) { return Integer(std::nearbyint(AValue)); }

// A Boolean blended as 0 and 1.
bool PresetLerpBool(bool A, bool B, Single T) { return PresetRound(PresetLerp(A ? 1.f : 0.f, B ? 1.f : 0.f, T)) == 1; }

// One visit of every stored key in file order; AField is called with the key and the field.
template <class TItem, class TVisit>
void VisitPresetKeys(TItem& I, TVisit&& AField)
{
  // Reader and writer share this list, which keeps the stored keys the same in both directions.
  // TItem is const when saving and mutable when loading. GammaTexName is handled by the callers,
  // because loading it has to go through SetGammaTexName.
  AField("Name", I.Name);
  AField("Enabled", I.Enabled);
  AField("BlurOffset", I.BlurOffset);
  AField("BlurNumPasses", I.BlurNumPasses);
  AField("HDRNumPasses", I.HDRNumPasses);
  AField("ContrastBright", I.ContrastBright);
  AField("ContrastSaturate", I.ContrastSaturate);
  AField("ContrastContrast", I.ContrastContrast);
  AField("ContrastAvgLumR", I.ContrastAvgLumR);
  AField("ContrastAvgLumG", I.ContrastAvgLumG);
  AField("ContrastAvgLumB", I.ContrastAvgLumB);
  AField("ContrastAfterBlur", I.ContrastAfterBlur);
  AField("ContrastVignetteInner", I.ContrastVignetteInner);
  AField("ContrastVignetteOuter", I.ContrastVignetteOuter);
  AField("ContrastVignetteAdjust", I.ContrastVignetteAdjust);
  AField("TMBlurOpacity", I.TMBlurOpacity);
  AField("TMHDRIntencity", I.TMHDRIntencity);
  AField("TMMulColor", I.TMMulColor);
  AField("TMBrightMax", I.TMBrightMax);
  AField("DOFEnable", I.DOFEnable);
  AField("FocalLength", I.FocalLength);
  AField("FocalDNear", I.FocalDNear);
  AField("FocalDFar", I.FocalDFar);
  AField("HDRFilterColor", I.HDRFilterColor);
  AField("HDRFilterStart", I.HDRFilterStart);
  AField("HDRFilterEnd", I.HDRFilterEnd);
  AField("HDRSmoothStart", I.HDRSmoothStart);
  AField("HDRSmoothEnd", I.HDRSmoothEnd);
  AField("ContrastEnabled", I.ContrastEnabled);
  AField("TwoSideHDREnabled", I.TwoSideHDREnabled);
  AField("SecondHDRIndex", I.SecondHDRIndex);
  AField("GammaEnabled", I.GammaEnabled);
  AField("GammaFade", I.GammaFade);
}

// The overload is picked by the field's type. Each passes the field's present value as the
// fallback, so a key absent from the file leaves the field as it was; defaults must therefore be
// in place before the visit.
struct TPresetReader
{
  const TQVRParserStruct* Node;
  void operator()(const char* AKey, String& AValue) const { AValue = Node->GetValue(AKey, AValue); }
  void operator()(const char* AKey, bool& AValue) const { AValue = Node->GetBoolValue(AKey, AValue); }
  void operator()(const char* AKey, Integer& AValue) const { AValue = Node->GetIntValue(AKey, AValue); }
  void operator()(const char* AKey, Single& AValue) const { AValue = Node->GetFloatValue(AKey, AValue); }
  void operator()(const char* AKey, TVector4f& AValue) const { AValue = Node->GetColorValue(AKey, AValue, 4); }
};

// Counterpart of TPresetReader with the same set of types. A new field type needs an overload in
// both.
struct TPresetWriter
{
  TQVRParserStruct* Node;
  void operator()(const char* AKey, const String& AValue) const { Node->SetValue(AKey, AValue); }
  void operator()(const char* AKey, bool AValue) const { Node->SetBoolValue(AKey, AValue); }
  void operator()(const char* AKey, Integer AValue) const { Node->SetIntValue(AKey, AValue); }
  void operator()(const char* AKey, Single AValue) const { Node->SetFloatValue(AKey, AValue); }
  void operator()(const char* AKey, const TVector4f& AValue) const { Node->SetColorValue(AKey, AValue, 4); }
};

// What every apply sets, in ApplyTo's order.
void PresetApplyValues(TXPHDR& AChain, const TXPHDRNumbers& N, bool AEnabled, bool AContrast, bool AGamma, bool AWithDOF,
                       TQVRLibMaterial* ACurve)
{
  TXPHDRToneMapShader& T = *AChain.ToneMapShader();
  AChain.SetEnabled(AEnabled);
  T.ToneBlurOpacity = N.TMBlurOpacity;
  T.ToneHDRIntencity = N.TMHDRIntencity;
  T.ToneMulColor = N.TMMulColor;
  T.ToneBrightMax = N.TMBrightMax;
  // Without AWithDOF the three focal values already in the tone-map program stay, which lets a
  // caller drive them separately through SetDOFValues. The chain's depth-of-field switch is not
  // touched either way.
  if (AWithDOF) {
    T.DOFFocalLength = N.FocalLength;
    T.DOFFocalDNear = N.FocalDNear;
    T.DOFFocalDFar = N.FocalDFar;
  }
  T.ContBright = N.ContrastBright;
  T.ContSaturate = N.ContrastSaturate;
  T.ContContrast = N.ContrastContrast;
  T.ContAvgLumR = N.ContrastAvgLumR;
  T.ContAvgLumG = N.ContrastAvgLumG;
  T.ContAvgLumB = N.ContrastAvgLumB;
  T.ContAfterBlur = N.ContrastAfterBlur;
  T.ContVignetteInner = N.ContrastVignetteInner;
  T.ContVignetteOuter = N.ContrastVignetteOuter;
  T.ContVignetteAdjust = N.ContrastVignetteAdjust;
  AChain.SetContrastEnabled(AContrast);
  AChain.GaussShader()->Offset = N.BlurOffset;
  // The counts go straight into the loops of RenderBlurPasses, where each unit costs two passes.
  AChain.NumPassesBlur = N.BlurNumPasses;
  AChain.NumPassesHDRBlur = N.HDRNumPasses;
  TXPHDRFilterShader& F = *AChain.FilterShader();
  F.FilterColor = N.HDRFilterColor;
  F.FilterStart = N.HDRFilterStart;
  F.FilterEnd = N.HDRFilterEnd;
  F.SmoothStart = N.HDRSmoothStart;
  F.SmoothEnd = N.HDRSmoothEnd;
  AChain.SetGammaEnabled(AGamma);
  T.GammaFade = N.GammaFade;
  // May be null; RenderToneMap then leaves the curve unit unbound.
  T.GammaTexture = ACurve;
}

}  // namespace

// Mixes field by field through the member tables: AT = 0 gives A, AT = 1 gives B. Pass counts are
// blended as fractions and rounded with halves to even, so 5 and 2 at 0.5 give 3.5 and then 4,
// while 5 and 4 give 4.5 and also 4.
TXPHDRNumbers XLerpPHDRNumbers(const TXPHDRNumbers& A, const TXPHDRNumbers& B, Single AT)
{
  TXPHDRNumbers R;
  for (Single TN::*M : PresetSingles)
    R.*M = PresetLerp(A.*M, B.*M, AT);
  for (Integer TN::*M : PresetCounts)
    R.*M = PresetRound(PresetLerp(Single(A.*M), Single(B.*M), AT));
  for (TVector4f TN::*M : PresetColors)
    R.*M = {PresetLerp((A.*M).X, (B.*M).X, AT), PresetLerp((A.*M).Y, (B.*M).Y, AT), PresetLerp((A.*M).Z, (B.*M).Z, AT),
            PresetLerp((A.*M).W, (B.*M).W, AT)};
  return R;
}

// ---- TXPHDRItem

void TXPHDRItem::SetGammaTexName(const String& AValue)
{
  FGammaTexName = AValue;
  // The cached material belongs to the old name; clearing it makes ResolveGamma look the new one
  // up.
  FGammaMaterial = nullptr;
}

// Overwrites the whole item: defaults first, then the keys found in the node. A null node leaves
// the item unchanged.
void TXPHDRItem::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  TXPHDRItem Defaults;
  Defaults.Name = "HDRDefName";
  // These replace the item's built-in focal values for presets that come from a file without such
  // keys.
  Defaults.FocalLength = 128;
  Defaults.FocalDNear = Defaults.FocalDFar = 256;
  // The cast limits this assignment to the numbers; name and switches are set one by one below.
  static_cast<TXPHDRNumbers&>(*this) = Defaults;
  Name = Defaults.Name;
  Enabled = Defaults.Enabled;
  DOFEnable = ContrastEnabled = TwoSideHDREnabled = GammaEnabled = false;
  SecondHDRIndex = -1;
  // Must follow the defaults, since TPresetReader falls back on what the fields hold at this
  // moment.
  VisitPresetKeys(*this, TPresetReader{ANode});
  // A file may carry any integer, and each count becomes a number of draw passes per frame, so it
  // is held between 0 and cMaxPHDRPasses.
  BlurNumPasses = std::clamp(BlurNumPasses, 0, cMaxPHDRPasses);
  HDRNumPasses = std::clamp(HDRNumPasses, 0, cMaxPHDRPasses);
  SetGammaTexName(ANode->GetValue("GammaTexName", String()));
}

void TXPHDRItem::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (!ANode)
    return;
  VisitPresetKeys(*this, TPresetWriter{ANode});
  ANode->SetValue("GammaTexName", FGammaTexName);
}

// Looks the curve up on first use and keeps the pointer, because this runs on every apply. A name
// the library does not know is cleared, which stops the search from being repeated. AChain must
// not be null; the three apply methods check that beforehand.
TQVRLibMaterial* TXPHDRItem::ResolveGamma(TXPHDR* AChain)
{
  if (!FGammaTexName.empty() && !FGammaMaterial) {
    FGammaMaterial = AChain->MaterialLibrary()->FindMaterial(FGammaTexName);
    if (!FGammaMaterial)
      FGammaTexName.clear();
  }
  return FGammaMaterial;
}

// Null when the two-sided switch is off, when the index names no preset, or when it names this
// very item, so callers need just one test.
const TXPHDRItem* TXPHDRItem::TwoSidedPartner(const TXPHDRCollection& ACollection) const
{
  if (!TwoSideHDREnabled)
    return nullptr;
  const TXPHDRItem* S = ACollection.GetPreset(SecondHDRIndex);
  return S != this ? S : nullptr;
}

// AX is the weight of this item, not of the partner: 1 gives its own numbers and 0 the partner's.
// With a BlurOffset of 2 here and 1 in the partner, AX = 0.25 gives 1.25. Without a partner AX has
// no effect.
TXPHDRNumbers TXPHDRItem::Effective(const TXPHDRCollection& ACollection, Single AX) const
{
  const TXPHDRItem* S = TwoSidedPartner(ACollection);
  return S ? XLerpPHDRNumbers(*S, *this, AX) : static_cast<const TXPHDRNumbers&>(*this);
}

void TXPHDRItem::ApplyTo(TXPHDR* AChain, bool AWithDOF)
{
  if (AChain)
    PresetApplyValues(*AChain, *this, Enabled, ContrastEnabled, GammaEnabled, AWithDOF, ResolveGamma(AChain));
}

// Does nothing without a partner, since the plain numbers were already set by ApplyTo when the
// preset became current. Only the numbers are mixed; the switches and the colour curve stay those
// of this item at any AX.
void TXPHDRItem::ApplyTwoSided(TXPHDR* AChain, const TXPHDRCollection& ACollection, bool AWithDOF, Single AX)
{
  if (AChain && TwoSidedPartner(ACollection))
    PresetApplyValues(*AChain, Effective(ACollection, AX), Enabled, ContrastEnabled, GammaEnabled, AWithDOF,
                      ResolveGamma(AChain));
}

void TXPHDRItem::ApplyBlended(TXPHDR* AChain, const TXPHDRCollection& ACollection, TXPHDRItem* AOther, bool AWithDOF,
                              Single AB, Single AX)
{
  if (!AChain || !AOther)
    return;
  // Each side first settles its own two-sided mix with the same AX, and only then are the two
  // results blended by AB.
  const TXPHDRNumbers P = Effective(ACollection, AX), Q = AOther->Effective(ACollection, AX);
  TXPHDRNumbers N = XLerpPHDRNumbers(P, Q, AB);
  TQVRLibMaterial* Curve;
  // The fade passes through 0 where the curve changes.
  if (AB >= 0.5f) {
    // Replaces the blended GammaFade, since two curves cannot be mixed, only swapped at the
    // midpoint. With a fade of 0.8 on both sides, AB = 0.25 gives 0.8 * 0.5 = 0.4 of the first
    // curve, 0.5 gives 0, and 0.75 gives 0.4 of the second.
    N.GammaFade = Q.GammaFade * (AB - 0.5f) * 2;
    Curve = AOther->ResolveGamma(AChain);
  } else {
    N.GammaFade = P.GammaFade * (1 - 2 * AB);
    Curve = ResolveGamma(AChain);
  }
  // A switch that differs between the presets is on only while the blend is on the far side of the
  // midpoint: at exactly 0.5 the value 0.5 rounds to the even 0, so it is off whichever side had
  // it on.
  PresetApplyValues(*AChain, N, PresetLerpBool(Enabled, AOther->Enabled, AB),
                    PresetLerpBool(ContrastEnabled, AOther->ContrastEnabled, AB),
                    PresetLerpBool(GammaEnabled, AOther->GammaEnabled, AB), AWithDOF, Curve);
}

// ---- TXPHDRCollection

TXPHDRCollection::TXPHDRCollection() = default;

TXPHDRCollection::~TXPHDRCollection() = default;

// A newly set chain receives the current preset at once, so it does not run on its own defaults.
// The chain is not owned, and null is allowed because ApplyTo ignores it.
void TXPHDRCollection::SetHDR(TXPHDR* AValue)
{
  FHDR = AValue;
  if (TXPHDRItem* P = GetPreset(FCurrentHDRIndex))
    P->ApplyTo(FHDR, true);
}

// The collection owns the item. The returned pointer stays valid while more presets are added, as
// the vector moves only its unique_ptr elements.
TXPHDRItem* TXPHDRCollection::AddPreset()
{
  FItems.push_back(std::make_unique<TXPHDRItem>());
  return FItems.back().get();
}

// Destroys the items, so pointers obtained from AddPreset or GetPreset must not be used after it.
void TXPHDRCollection::ClearPresets() { FItems.clear(); }

// The single bounds check of the class: other methods pass unchecked indices, including -1 for
// none, and test for null.
TXPHDRItem* TXPHDRCollection::GetPreset(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetPresetCount() ? FItems[size_t(AIndex)].get() : nullptr;
}

void TXPHDRCollection::DeletePreset(Integer AIndex)
{
  if (!GetPreset(AIndex))
    return;
  FItems.erase(FItems.begin() + AIndex);
  // Keeps stored indices on the same presets after the erase. Deleting preset 2 turns a reference
  // to 2 into -1 and one to 3 into 2, while 1 stays.
  const auto Shift = [AIndex](Integer& ARef) {
    if (ARef == AIndex)
      ARef = -1;
    else if (ARef > AIndex)
      --ARef;
  };
  for (auto& P : FItems)
    Shift(P->SecondHDRIndex);
  // Noted before the shift, which turns a matching current index into -1 and would hide that the
  // current preset was the one removed.
  const bool WasCurrent = FCurrentHDRIndex == AIndex;
  Shift(FCurrentHDRIndex);
  if (WasCurrent)
    ReapplyCurrentPreset();
}

// A valid index applies the preset completely, focal values included. Any other index is the way
// to select none: the chain is switched off and -1 is stored.
void TXPHDRCollection::SetCurrentHDRIndex(Integer AIndex)
{
  if (TXPHDRItem* P = GetPreset(AIndex)) {
    P->ApplyTo(FHDR, true);
    FCurrentHDRIndex = AIndex;
    return;
  }
  if (FHDR)
    FHDR->SetEnabled(false);
  FCurrentHDRIndex = -1;
}

void TXPHDRCollection::UpdateCurrentPreset(bool AWithDOF, Single AX)
{
  TXPHDRItem* P = GetPreset(FCurrentHDRIndex);
  if (!P || !FHDR)
    return;
  // A pinned value overrides the caller's AX for both branches below.
  AX = PinnedBackLight.value_or(AX);
  // While the light patterns blend toward a target whose HDRIndex names a preset, the current
  // preset is mixed with that one. In all other cases only the two-sided mix is refreshed.
  if (FLightPatterns)
    if (const TXLightPattern* Target = FLightPatterns->GetBlendToPattern())
      if (TXPHDRItem* Q = GetPreset(Target->HDRIndex)) {
        P->ApplyBlended(FHDR, *this, Q, AWithDOF, FLightPatterns->BlendToPatternLerp(), AX);
        return;
      }
  P->ApplyTwoSided(FHDR, *this, AWithDOF, AX);
}

// Sets the focal values in the tone-map program and also in the presets that feed the next update.
// Otherwise UpdateCurrentPreset with AWithDOF would bring the old numbers back on its next call.
void TXPHDRCollection::SetDOFValues(Single ALength, Single ANear, Single AFar)
{
  if (!FHDR)
    return;
  TXPHDRToneMapShader& T = *FHDR->ToneMapShader();
  T.DOFFocalLength = ALength;
  T.DOFFocalDNear = ANear;
  T.DOFFocalDFar = AFar;
  const auto Write = [&](TXPHDRItem* AItem) {
    if (AItem) {
      AItem->FocalLength = ALength;
      AItem->FocalDNear = ANear;
      AItem->FocalDFar = AFar;
    }
  };
  TXPHDRItem* P = GetPreset(FCurrentHDRIndex);
  Write(P);
  // The partner gets the same values whether or not the two-sided switch is on, so a mix of the
  // two yields them unchanged at any AX.
  if (P)
    Write(GetPreset(P->SecondHDRIndex));
  if (FLightPatterns)
    if (const TXLightPattern* Target = FLightPatterns->GetBlendToPattern())
      Write(GetPreset(Target->HDRIndex));
}

bool TXPHDRCollection::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (AFileName.empty() || !FileStreamExists(AFileName) || !Document.LoadFromFile(AFileName))
    return false;
  if (!LoadFromDocument(Document))
    return false;
  // Remembered only after a successful load, so a failed one keeps the earlier name.
  FFileName = AFileName;
  return true;
}

bool TXPHDRCollection::LoadFromDocument(const TQVRParserEx& ADocument)
{
  const TQVRParserStruct* Section = ADocument.Section(0);
  if (!Section)
    return false;
  // Presets are appended to those already held, so replacing a collection needs ClearPresets
  // first. A section without an "Items" key adds none and still counts as loaded.
  if (const TQVRParserStruct* Items = Section->FindKey("Items"))
    for (int I = 0; I < Items->Count(); ++I)
      AddPreset()->LoadFromParserStruct(Items->Items(I));
  // Has to follow the items, because an index without a preset behind it switches the chain off. A
  // file without the key selects preset 0.
  SetCurrentHDRIndex(Section->GetIntValue("CurrentHDRIndex", 0));
  return true;
}

// Writes the layout LoadFromDocument reads: the index and the "Items" list in one section. An
// index of -1 is stored as it is and selects no preset when loaded.
void TXPHDRCollection::SaveToDocument(TQVRParserEx& ADocument) const
{
  TQVRParserStruct* Section = ADocument.AddSection();
  Section->SetIntValue("CurrentHDRIndex", FCurrentHDRIndex);
  TQVRParserStruct* Items = Section->ForceKey("Items");
  for (const auto& P : FItems)
    P->SaveToParserStruct(Items->ForceKey("*"));
}

bool TXPHDRCollection::SaveToFile(const String& AFileName) const
{
  TQVRParserEx Document;
  SaveToDocument(Document);
  // The text is built completely in memory before the file is touched.
  return ReplaceFileContents(AFileName, Document.SaveToText());
}

// A map keeps the chosen index alone, not the presets, so it relies on the preset collection being
// the same when it is loaded.
void TXPHDRCollection::SaveToMapStream(TStream* AStream) const
{
  if (AStream)
    AStream->WriteInteger(FCurrentHDRIndex);
}

// Reads exactly the one integer SaveToMapStream wrote, which keeps the stream in step for whatever
// follows. The presets must be loaded beforehand, or the index finds nothing and the chain is
// switched off.
void TXPHDRCollection::LoadFromMapStream(TStream* AStream)
{
  if (AStream)
    SetCurrentHDRIndex(AStream->ReadInteger());
}
