// effects_filer.cpp - fuzz target: the fountain, fire and lightning effects and the effect managers
// in their two stored forms. The bytes are read as a property-tree document whose every section is
// loaded by each effect and manager (what loads saves the same keys after loading again), and as the
// component stream of a scene object carrying the effects (what loads saves the same stream again).
// fuzz-link: qvr_effects
#include "fuzz_support.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/base_scene_object.h"
#include "rtl/class_registry.h"
#include "rtl/streams.h"

namespace {

const bool EffectsFilerRegistered = (RegisterClass(&TQVRBaseSceneObject::StaticClass()), true);

// The keys a loader took from ASection, as it saves them.
template <class TLoad, class TSave>
std::string EffectsFilerKeys(TLoad ALoad, TSave ASave, const TQVRParserStruct* ASection)
{
  TQVRParserEx Saved;
  TQVRParserStruct* Out = Saved.AddSection(nullptr);
  ALoad(const_cast<TQVRParserStruct*>(ASection));
  ASave(Out);
  return Saved.SaveToText();
}

// Loads the section into a fresh object made by AMake, saves it, loads that into another fresh one
// and checks that it saves the same.
template <class TMake, class TLoad, class TSave>
void EffectsFilerRoundTrip(const char* AWhat, TMake AMake, TLoad ALoad, TSave ASave, const TQVRParserStruct* ASection)
{
  auto First = AMake();
  const std::string Once = EffectsFilerKeys([&](TQVRParserStruct* S) { ALoad(*First, S); },
                                            [&](TQVRParserStruct* S) { ASave(*First, S); }, ASection);
  TQVRParserEx Again;
  FuzzCheck(Again.LoadFromText(Once) && Again.Count() == 1, "saved keys parse again");
  auto Second = AMake();
  const std::string Twice = EffectsFilerKeys([&](TQVRParserStruct* S) { ALoad(*Second, S); },
                                             [&](TQVRParserStruct* S) { ASave(*Second, S); }, Again.Section(0));
  FuzzCheck(Once == Twice, AWhat);
}

struct TEffectsCarrier
{
  TQVRBaseSceneObject Object{nullptr};
};

void EffectsFilerTree(const std::string& ABytes)
{
  TQVRParserEx Doc;
  TStringStream Stream(ABytes);
  if (!Doc.LoadFromStream(&Stream))
    return;
  for (int I = 0; I < Doc.Count() && I < 8; ++I) {
    const TQVRParserStruct* Section = Doc.Section(I);
    const auto Carrier = [] { return std::make_unique<TEffectsCarrier>(); };
    EffectsFilerRoundTrip(
        "a fountain saves the keys it loaded", Carrier,
        [](TEffectsCarrier& C, TQVRParserStruct* S) { FindOrCreateFountainFX(&C.Object, "")->LoadFromParser(S); },
        [](TEffectsCarrier& C, TQVRParserStruct* S) { FindFountainFX(&C.Object, "")->SaveToParser(S); }, Section);
    EffectsFilerRoundTrip(
        "a bolt saves the keys it loaded", Carrier,
        [](TEffectsCarrier& C, TQVRParserStruct* S) { FindOrCreateThorFX(&C.Object, "")->LoadFromParser(S); },
        [](TEffectsCarrier& C, TQVRParserStruct* S) { FindThorFX(&C.Object, "")->SaveToParser(S); }, Section);
    EffectsFilerRoundTrip(
        "a fire manager saves the keys it loaded", [] { return std::make_unique<TQVRFireFXManager>(nullptr); },
        [](TQVRFireFXManager& M, TQVRParserStruct* S) { M.LoadFromParserStruct(S); },
        [](TQVRFireFXManager& M, TQVRParserStruct* S) { M.SaveToParserStruct(S); }, Section);
    EffectsFilerRoundTrip(
        "a lightning manager saves the keys it loaded", [] { return std::make_unique<TQVRThorFXManager>(nullptr); },
        [](TQVRThorFXManager& M, TQVRParserStruct* S) { M.LoadFromParserStruct(S); },
        [](TQVRThorFXManager& M, TQVRParserStruct* S) { M.SaveToParserStruct(S); }, Section);
    EffectsFilerRoundTrip(
        "a Perlin manager saves the keys it loaded", [] { return std::make_unique<TQVRPerlinPFXManager>(nullptr); },
        [](TQVRPerlinPFXManager& M, TQVRParserStruct* S) {
          M.LifeColors()->Clear();              // as the effect collection makes its managers
          M.LoadFromParserStruct(S);
        },
        [](TQVRPerlinPFXManager& M, TQVRParserStruct* S) { M.SaveToParserStruct(S); }, Section);
  }
}

void EffectsFilerStream(const std::string& ABytes)
{
  TQVRBaseSceneObject Object(nullptr);
  if (!FuzzReadComponent(ABytes, Object))
    return;
  const std::string Saved = FuzzWriteComponent(Object);
  TQVRBaseSceneObject Again(nullptr);
  FuzzCheck(FuzzReadComponent(Saved, Again), "a saved object with effects loads again");
  FuzzCheck(FuzzWriteComponent(Again) == Saved, "a saved object with effects saves the same stream again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)EffectsFilerRegistered;
  RegisterEffectClasses();
  const std::string Bytes = FuzzBytes(AData, ASize);
  EffectsFilerTree(Bytes);
  EffectsFilerStream(Bytes);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  RegisterEffectClasses();
  std::vector<TFuzzSeed> Seeds;
  TQVRParserEx Doc;
  TQVRBaseSceneObject Carrier(nullptr);
  TQVRBFountainFX* Fountain = FindOrCreateFountainFX(&Carrier, "spray");
  Fountain->Bounding = true;
  Fountain->SetLibMaterialName("spark");
  Fountain->SaveToParser(Doc.AddSection(nullptr));
  TQVRBThorFX* Bolt = FindOrCreateThorFX(&Carrier, "bolt");
  Bolt->Target()->SetPoint(1, 2, 3);
  Bolt->SaveToParser(Doc.AddSection(nullptr));
  TQVRFireFXManager Fire(nullptr);
  Fire.SetMaxParticles(40);
  Fire.SaveToParserStruct(Doc.AddSection(nullptr));
  TQVRPerlinPFXManager Smoke(nullptr);
  Smoke.LifeColors()->Add()->SetLifeTime(2);
  Smoke.SaveToParserStruct(Doc.AddSection(nullptr));
  Seeds.push_back({"effects.tree", Doc.SaveToText()});
  TStringStream Binary;
  Doc.SaveBinaryToStream(&Binary);
  Seeds.push_back({"effects.bin", Binary.DataString()});

  TQVRFireFXManager Flames(nullptr);
  Flames.SetName("Flames");
  FindOrCreateFireFX(&Carrier, "fire")->SetManager(&Flames);
  Carrier.SetName("Torch");
  Seeds.push_back({"torch.stream", FuzzWriteComponent(Carrier)});
  return Seeds;
}
