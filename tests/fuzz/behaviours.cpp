// behaviours.cpp - fuzz target: the game's behaviours and the alpha fade effect in the binary form of
// a scene object's component stream ("BehavioursData", "EffectsData"). What loads saves the same
// stream after loading again; what fails must free everything it made.
// fuzz-link: game_objects
#include "fuzz_support.h"
#include "game/objects/alpha_fade_effect.h"
#include "game/objects/behaviours.h"
#include "game/objects/raycast_behaviour.h"
#include "game/objects/turn_behaviours.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/inertia.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

const bool BehavioursRegistered = (RegisterClass(&TQVRBaseSceneObject::StaticClass()), true);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)BehavioursRegistered;
  XRegisterBehaviourClasses();
  const std::string Bytes = FuzzBytes(AData, ASize);
  TQVRBaseSceneObject Object(nullptr);
  if (FuzzReadComponent(Bytes, Object)) {
    const String Saved = FuzzWriteComponent(Object);
    TQVRBaseSceneObject Again(nullptr);
    FuzzCheck(FuzzReadComponent(Saved, Again), "a saved object with behaviours loads again");
    FuzzCheck(FuzzWriteComponent(Again) == Saved, "a saved object with behaviours saves the same stream again");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  XRegisterBehaviourClasses();
  std::vector<TFuzzSeed> Seeds;
  TQVRBaseSceneObject Cart(nullptr);
  Cart.SetName("Cart");
  auto* R = static_cast<TXRotationBehaviour*>(XCreateBehaviourByClassName(&Cart, "TXRotationBehaviour", false, true));
  R->Mode = rbmLoop;
  R->TargetPos = {1, 2, 3};
  auto* I = static_cast<TQVRBInertia*>(XCreateBehaviourByClassName(&Cart, "TQVRBInertia", false, true));
  I->TranslationSpeed = {1, 0, 2, 0};
  I->RotationDamping.SetValues(0.5f, 0.25f, 0);
  auto* W = static_cast<TXRayCastBehaviour*>(XCreateBehaviourByClassName(&Cart, "TXRayCastBehaviour", false, true));
  W->Axis1.WheelLeft.Position = {-1, 0, 1};
  XCreateBehaviourByClassName(&Cart, "TXTiltBehaviour", false, true);
  auto* F = static_cast<TXAlphaFadeAnimationEffect*>(
      XCreateBehaviourByClassName(&Cart, "TXAlphaFadeAnimationEffect", true, true));
  F->InEndTime = 0.25f;
  Seeds.push_back({"cart.bin", FuzzWriteComponent(Cart)});
  return Seeds;
}
