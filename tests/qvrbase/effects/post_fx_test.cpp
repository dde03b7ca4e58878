// The pattern the fountain, fire and lightning effects share: creation by class name, binding to a
// manager and a renderer, and the links that go when any of the three is freed first.
#include "effects_fixture.h"

#include "qvrbase/scene/collections.h"

template <class TKind>
class TPostFXKindTest : public ::testing::Test
{
};
using TPostFXKinds = ::testing::Types<TFountainKind, TFireKind, TThorKind>;
TYPED_TEST_SUITE(TPostFXKindTest, TPostFXKinds);

TYPED_TEST(TPostFXKindTest, IsCreatedByClassNameInAnObjectsEffects)
{
  using TEffect = typename TypeParam::TEffect;
  RegisterEffectClasses();
  const TClass Class = FindCollectionItemClass(TEffect::StaticClass().ClassName());
  ASSERT_EQ(Class, &TEffect::StaticClass());
  TQVRBaseSceneObject Object(nullptr);
  auto* Made = dynamic_cast<TEffect*>(Object.Effects()->AddByClass(Class));
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Made->GetOwnerObject(), &Object);
}

TYPED_TEST(TPostFXKindTest, FindsByKeyIgnoringCaseAndCreatesNamedOrUnnamed)
{
  using TEffect = typename TypeParam::TEffect;
  TQVRBaseSceneObject Object(nullptr);
  EXPECT_EQ(FindPostFX<TEffect>(&Object, ""), nullptr);
  EXPECT_FALSE(Object.HasEffects()) << "finding makes no effect";
  TEffect* Sparks = FindOrCreatePostFX<TEffect>(&Object, "Sparks");
  EXPECT_EQ(Sparks->Name(), "Sparks");
  EXPECT_EQ(FindPostFX<TEffect>(&Object, "SPARKS"), Sparks);
  EXPECT_EQ(FindPostFX<TEffect>(&Object, "other"), nullptr);
  EXPECT_EQ(FindPostFX<TEffect>(&Object, ""), Sparks) << "an empty key takes the first of the class";
  TEffect* Other = FindOrCreatePostFX<TEffect>(&Object, "other");
  EXPECT_NE(Other, Sparks);
  EXPECT_EQ(Object.Effects()->Count(), 2);
  TQVRBaseSceneObject Bare(nullptr);
  EXPECT_EQ(FindOrCreatePostFX<TEffect>(&Bare, "")->Name(), "");
}

TYPED_TEST(TPostFXKindTest, FreeingAnyOfTheThreeFirstLeavesNoDanglingLink)
{
  using TEffect = typename TypeParam::TEffect;
  using TManager = typename TypeParam::TManager;
  using TRenderer = typename TypeParam::TRenderer;
  TQVRBaseSceneObject Object(nullptr);
  auto* Effect = FindOrCreatePostFX<TEffect>(&Object, "");

  // The manager goes first: the effect is unbound, the renderer forgets it.
  auto Renderer = std::make_unique<TRenderer>(nullptr);
  auto Manager = std::make_unique<TManager>(nullptr);
  Manager->SetRenderer(Renderer.get());
  Effect->SetManager(Manager.get());
  Effect->SetManager(Manager.get());
  EXPECT_EQ(Manager->EffectCount(), 1) << "an effect is bound once";
  EXPECT_EQ(Renderer->ManagerCount(), 1);
  Manager.reset();
  EXPECT_EQ(Effect->Manager(), nullptr);
  EXPECT_EQ(Renderer->ManagerCount(), 0);

  // The renderer goes first: the manager has none.
  Manager = std::make_unique<TManager>(nullptr);
  Manager->SetRenderer(Renderer.get());
  Renderer.reset();
  EXPECT_EQ(Manager->Renderer(), nullptr);

  // The effect goes first: the manager holds nothing.
  Effect->SetManager(Manager.get());
  Object.Effects()->Clear();
  EXPECT_EQ(Manager->EffectCount(), 0);

  // A cadencer freed first leaves the manager unsubscribed.
  auto Cadencer = std::make_unique<TQVRCadencer>(nullptr);
  Manager->SetCadencer(Cadencer.get());
  Cadencer.reset();
  EXPECT_EQ(Manager->Cadencer(), nullptr);
}

TYPED_TEST(TPostFXKindTest, KeepsTheClockTimesWithoutMovingAnything)
{
  using TManager = typename TypeParam::TManager;
  TManager Manager(nullptr);
  Manager.Advance({0.25, 3.5});
  EXPECT_EQ(Manager.Times().DeltaTime, 0.25);
  EXPECT_EQ(Manager.Times().NewTime, 3.5);
}
