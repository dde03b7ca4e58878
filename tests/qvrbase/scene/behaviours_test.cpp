// behaviours_test.cpp - behaviour and effect collections on scene objects: admission, order of
// advance, neutral parameters, the effect hooks around drawing and their streaming.
#include "qvrbase/scene/behaviours.h"

#include <gtest/gtest.h>

#include "qvrbase/scene/scene_buffer.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"
#include "rtl/streams.h"
#include "scene_fixture.h"

namespace {

// The log is one static list for the whole program, so a test that reads it must clear it first.
std::vector<std::string>& BehaviourLog()
{
  static std::vector<std::string> L;
  return L;
}

class TLoggingBehaviour : public TQVRBehaviour
{
public:
  using TQVRBehaviour::TQVRBehaviour;
  // The description is a single static object made on the first call. Its address serves as the
  // identity of the class, which is why tests can compare class pointers. Its parent entry ties it
  // to the behaviours, so their collection admits it.
  static const TQVRCollectionItemClass& StaticClass()
  {
    static const TQVRCollectionItemClass M("TLoggingBehaviour", &TQVRBehaviour::StaticClass(),
                                           FactoryOf<TLoggingBehaviour>(), {.DisplayName = "Logging"});
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  void Advance(const TQVRProgressTimes&) override { BehaviourLog().push_back("behaviour " + Name()); }
  void WriteToFiler(TWriter& AWriter) const override
  {
    // The base part goes first and the name after it; ReadFromFiler must take them back in exactly
    // this order, or the reader loses its place in the stream.
    TQVRBehaviour::WriteToFiler(AWriter);
    AWriter.WriteString(Name());
  }
  void ReadFromFiler(TReader& AReader) override
  {
    TQVRBehaviour::ReadFromFiler(AReader);
    SetName(AReader.ReadString());
  }
};

// An effect that draws around its owner, or queues itself to draw after the scene.
class TLoggingEffect : public TQVRObjectEffect
{
public:
  using TQVRObjectEffect::TQVRObjectEffect;
  static const TQVRCollectionItemClass& StaticClass()
  {
    // The parent entry is the object effect, not the behaviour, and that decides which of the two
    // collections lets it in.
    static const TQVRCollectionItemClass M("TLoggingEffect", &TQVRObjectEffect::StaticClass(),
                                           FactoryOf<TLoggingEffect>(), {.DisplayName = "Logging Effect"});
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  // Around drives both hooks at once. When it is false the effect has no hook of its own, and
  // RendersAfterScene lets the owner queue it instead.
  bool HasPreRender() const override { return Around; }
  bool HasPostRender() const override { return Around; }
  bool RendersAfterScene() const override { return true; }
  void Advance(const TQVRProgressTimes&) override { BehaviourLog().push_back("effect"); }
  void PreRender(TQVRSceneBuffer*, TQVRRenderContextInfo&) override { BehaviourLog().push_back("pre"); }
  void PostRender(TQVRSceneBuffer*, TQVRRenderContextInfo&) override { BehaviourLog().push_back("post"); }
  bool Around = false;
};

}  // namespace

TEST(TQVRBehaviours, CollectionsAppearOnFirstReadAndAdmitTheirKindOnly)
{
  TQVRBaseSceneObject Object(nullptr);
  // Asking HasBehaviours must not create the collection; the first call of Behaviours does that.
  // Effects have a separate collection, which is still absent afterwards.
  EXPECT_FALSE(Object.HasBehaviours());
  TQVRBehaviours* Behaviours = Object.Behaviours();
  EXPECT_EQ(Behaviours->Count(), 0);
  EXPECT_FALSE(Object.HasEffects());
  EXPECT_TRUE(Behaviours->CanAdd(&TLoggingBehaviour::StaticClass()));
  EXPECT_FALSE(Behaviours->CanAdd(&TLoggingEffect::StaticClass()));
  EXPECT_TRUE(Object.Effects()->CanAdd(&TLoggingEffect::StaticClass()));
  EXPECT_FALSE(Object.Effects()->CanAdd(&TLoggingBehaviour::StaticClass()));
  // The owner has no name yet, so the path starts with the collection's class name. Once the
  // object is named, the path goes through the object and its property.
  EXPECT_EQ(Behaviours->AddByClass(&TQVRBehaviour::StaticClass())->GetNamePath(), "TQVRBehaviours[0]");
  Object.SetName("Tower");
  EXPECT_EQ(Behaviours->GetNamePath(), "Tower.Behaviours");
  EXPECT_EQ(static_cast<TQVRBaseBehaviour*>(Behaviours->GetItem(0))->GetOwnerObject(), &Object);
}

TEST(TQVRBehaviours, BaseItemsGiveNeutralParameters)
{
  TQVRBehaviour Item(nullptr);
  // The base class accepts any parameter name and stores nothing, so reading the same name back
  // gives zero, false or an empty string.
  Item.SetParamBool("anything", true);
  Item.SetParamFloat("anything", 3);
  EXPECT_EQ(Item.GetParamFloat("anything"), 0);
  EXPECT_FALSE(Item.GetParamBool("anything"));
  EXPECT_EQ(Item.GetParamString("x"), "");
  // The values start at 1 so that zeros can only come from the call, which must write all four
  // outputs.
  Single X = 1, Y = 1, Z = 1, W = 1;
  Item.GetParamVector4("v", X, Y, Z, W);
  EXPECT_EQ(X + Y + Z + W, 0);
  // An item built without a collection has no owner object, so callers must allow for null.
  EXPECT_EQ(Item.GetOwnerObject(), nullptr);
}

TEST(TQVRBehaviours, ItemsAdvanceLastFirstBehavioursBeforeEffects)
{
  BehaviourLog().clear();
  TQVRBaseSceneObject Object(nullptr);
  Object.Behaviours()->AddByClass(&TLoggingBehaviour::StaticClass())->SetName("one");
  Object.Behaviours()->AddByClass(&TLoggingBehaviour::StaticClass())->SetName("two");
  Object.Effects()->AddByClass(&TLoggingEffect::StaticClass());
  // One Advance of the object runs its whole behaviour collection from the last item to the first,
  // so two comes before one, and only then the effects.
  Object.Advance({0.1, 1});
  EXPECT_EQ(BehaviourLog(), (std::vector<std::string>{"behaviour two", "behaviour one", "effect"}));
}

TEST_F(TRenderRecordFixture, EffectsDrawAroundTheirOwnerOrQueueAfterTheScene)
{
  BehaviourLog().clear();
  TQVRSceneBuffer Buffer(nullptr);
  // The render record must point to a buffer, because effects that draw after the scene are queued
  // there.
  FRci.Buffer = &Buffer;
  TQVRBaseSceneObject Root(nullptr);
  auto* Object = AddLogging(&Root, 1, {0, 0, 0});
  auto* Effect = static_cast<TLoggingEffect*>(Object->Effects()->AddByClass(&TLoggingEffect::StaticClass()));
  Effect->Around = true;
  // Drawing the owner calls the hooks on either side of its own drawing, giving one pre and one
  // post.
  Object->Render(FRci);
  EXPECT_EQ(BehaviourLog(), (std::vector<std::string>{"pre", "post"}));
  EXPECT_TRUE(Buffer.PostEffects().empty());   // it post-renders itself, so it is never queued

  Effect->Around = false;
  // The queue is not checked for repeats: two drawings of the owner leave two entries for the same
  // effect.
  Object->Render(FRci);
  Object->Render(FRci);
  EXPECT_EQ(Buffer.PostEffects().size(), 2u);   // once per drawing of the owner
}

TEST(TQVRBehaviours, CollectionsTravelAsBinaryPropertiesOfTheObject)
{
  // The stream names item classes, so they are registered before reading, when the collections
  // have to be built again from those names.
  RegisterCollectionItemClass(&TLoggingBehaviour::StaticClass());
  RegisterCollectionItemClass(&TLoggingEffect::StaticClass());
  RegisterClass(&TQVRBaseSceneObject::StaticClass());
  TQVRBaseSceneObject Source(nullptr);
  Source.SetName("Source");
  Source.Behaviours()->AddByClass(&TLoggingBehaviour::StaticClass())->SetName("walk");
  Source.Behaviours()->AddByClass(&TLoggingBehaviour::StaticClass())->SetName("run");
  Source.Effects()->AddByClass(&TLoggingEffect::StaticClass());
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &Source);
  // Writing leaves the position at the end; without going back to the start the reader would find
  // nothing.
  Stream.SetPosition(0);
  TQVRBaseSceneObject Copy(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Copy);
  // Stops the test here if items are missing, since the next lines read item 1.
  ASSERT_EQ(Copy.Behaviours()->Count(), 2);
  EXPECT_EQ(Copy.Behaviours()->GetItem(1)->Name(), "run");
  // The item comes back as its own class and not merely as the base behaviour.
  EXPECT_EQ(Copy.Behaviours()->GetItem(1)->ClassType(), &TLoggingBehaviour::StaticClass());
  EXPECT_EQ(Copy.Effects()->Count(), 1);

  // Neither collection was ever asked for, so the writer has nothing to store and must leave the
  // property out altogether.
  TQVRBaseSceneObject Empty(nullptr);
  TMemoryStream Bare;
  TWriter::WriteComponentToStream(&Bare, &Empty);
  // The length is passed explicitly because the binary stream may hold zero bytes, which would
  // otherwise cut the string short.
  const std::string Bytes(reinterpret_cast<const char*>(Bare.Memory()), size_t(Bare.Size()));
  EXPECT_EQ(Bytes.find("BehavioursData"), std::string::npos);
}
