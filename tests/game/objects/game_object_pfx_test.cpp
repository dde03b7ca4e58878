// Game objects and the particle-effect library: the type's particle property makes its sources'
// effects, which go with the object; a lightning effect's point state runs through the registers.
#include <gtest/gtest.h>

#include <vector>

#include "game/objects/behaviours.h"
#include "game/render/pfx.h"
#include "game/script_host/handles.h"
#include "game/script_host/registers.h"
#include "game_object_fixture.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/particle_source.h"

namespace {

// What the point state saw, and what it answers: the point's x is its number, y and z fixed.
struct TPointSeen
{
  // The callbacks fill this by position from integer registers 0, 1 and 2, so the field order has
  // to match the register order.
  Integer Handle = 0, Point = 0, MaxPoints = 0;
};
// The script routines are plain functions without a user pointer, so they reach their record
// through this static. It outlives a test, which is why SetUp empties it.
std::vector<TPointSeen>& PointsSeen()
{
  static std::vector<TPointSeen> Seen;
  return Seen;
}

// For point 3 of a bolt this answers (3, 0.5, 2), written to float registers 0 to 2.
void PfxAnswerPoint()
{
  PointsSeen().push_back({XIntRegister(0), XIntRegister(1), XIntRegister(2)});
  XSetFloatRegister(0, Single(XIntRegister(1)));
  XSetFloatRegister(1, 0.5f);
  XSetFloatRegister(2, 2);
}

// The state frees the effect it is calculating.
void PfxFreeBolt()
{
  PointsSeen().push_back({XIntRegister(0), XIntRegister(1), XIntRegister(2)});
  // The handle resolves to the address of the behaviour base, so the untyped pointer is cast to
  // that class and not to the lightning class. A handle that resolves to null deletes nothing.
  if (void* Bolt = XHandles().Resolve(Cardinal(XIntRegister(0)), &XHandleClassThorEffect))
    delete static_cast<TQVRBaseBehaviour*>(Bolt);
}

class TGameObjectPfxTest : public TGameObjectTest
{
protected:
  void SetUp() override
  {
    TGameObjectTest::SetUp();
    RegisterRoutineOnce("procedure PfxAnswerPoint()", &PfxAnswerPoint);
    RegisterRoutineOnce("procedure PfxFreeBolt()", &PfxFreeBolt);
    PointsSeen().clear();
    FCollection.SetEnabled(true);
    // Writing out the first std::pair fixes the element type; the braced entries after it could
    // not be deduced alone.
    for (const auto& [Name, Type] : {std::pair{"Flames", pfxFire}, {"Smoke", pfxPerlin}, {"Storm", pfxThor}}) {
      TXPFXItem* Item = FCollection.AddItem();
      Item->SetPFXType(Type);
      Item->SetName(Name);
    }
    FLibrary.SetPFXCollection(&FCollection);
    for (const auto& [Name, Manager] : {std::pair{"torch", "Flames"}, {"smoke", "Smoke"}, {"storm_bolt", "Storm"}}) {
      TXPFXLibSource* S = FLibrary.AddLibSource();
      S->LibSourceName = Name;
      S->LibManagerName = Manager;
    }
    FPlayer.PFXSourceLibrary = &FLibrary;
  }
  void TearDown() override
  {
    // FLibrary belongs to this class and is destroyed before the base fixture's members, so the
    // player must drop its pointer first.
    FPlayer.PFXSourceLibrary = nullptr;
    TGameObjectTest::TearDown();
  }

  // Declared before the library that refers to it, so it is destroyed after it.
  TXPFXCollection FCollection;
  TXPFXSourceLibrary FLibrary;
};

}  // namespace

TEST_F(TGameObjectPfxTest, ATypesParticlePropertyPutsEachNamedSourceOnTheObject)
{
  TXObjectItem* Type = AddType("Brazier", {{"Idle", ""}});
  TXPFXProperty* P = Type->Properties()->PFXProperty();
  P->Enabled = true;
  // Names are split at commas and the blank one between them makes nothing: three entries, two
  // effects.
  P->LibSourceName = "torch, ,smoke";
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Brazier", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  TQVRBFireFX* Fire = FindFireFX(G, "torch");
  TQVRSourcePFXEffect* Smoke = FindSourcePFXEffect(G, "smoke");
  ASSERT_NE(Fire, nullptr);
  ASSERT_NE(Smoke, nullptr);
  EXPECT_EQ(Fire->Manager(), FCollection.FindItemByName("Flames")->Manager());
  EXPECT_EQ(Smoke->Manager(), FCollection.FindItemByName("Smoke")->Manager());
  EXPECT_EQ(G->Effects()->Count(), 2);
  auto* Flames = static_cast<TQVRFireFXManager*>(FCollection.FindItemByName("Flames")->Manager());
  EXPECT_EQ(Flames->EffectCount(), 1);
  G->DestroyDetached();
  EXPECT_EQ(Flames->EffectCount(), 0) << "the object's effects go with it";
}

TEST_F(TGameObjectPfxTest, ALightningStateShapesEachPointThroughTheRegistersAndPutsThemBack)
{
  AddType("Tower", {{"Idle", ""}, {"Point", "PfxAnswerPoint();"}, {"Quiet", ""}, {"Free", "PfxFreeBolt();"}});
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Tower", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  // Made straight from the library, without a type property: the source comes first, then the name
  // the effect is later found by.
  auto* Bolt = dynamic_cast<TQVRBThorFX*>(FLibrary.CreateSourceEffect(G, "storm_bolt", "bolt"));
  ASSERT_NE(Bolt, nullptr);
  auto* Storm = static_cast<TQVRThorFXManager*>(FCollection.FindItemByName("Storm")->Manager());
  Storm->SetMaxPoints(8);
  Bolt->Wildness = 0;
  Bolt->Target()->SetPoint(0, 0, 4);            // straight along Z: the points are not turned

  // Marker values for the restore checks: the integers add up to 11 + 12 + 13 = 36 and the floats
  // to 7 + 8 + 9 = 24.
  XSetIntRegister(0, 11);
  XSetIntRegister(1, 12);
  XSetIntRegister(2, 13);
  for (Integer I = 0; I < 3; ++I)
    XSetFloatRegister(I, Single(7 + I));
  Bolt->OnCalcPointState = "Point";
  ASSERT_TRUE(Storm->CalcPoints(Bolt));
  // One call for each of the 8 points that SetMaxPoints allows, numbered 0 to 7.
  ASSERT_EQ(PointsSeen().size(), 8u);
  for (Integer I = 0; I < 8; ++I) {
    EXPECT_EQ(PointsSeen()[size_t(I)].Point, I);
    EXPECT_EQ(PointsSeen()[size_t(I)].MaxPoints, 8);
    EXPECT_FLOAT_EQ(Storm->Point(I).X, Single(I));
    EXPECT_FLOAT_EQ(Storm->Point(I).Z, 2);
  }
  // One handle answers for the effect's own class and for the behaviour class, but gives null when
  // asked for as a game object.
  EXPECT_EQ(XHandles().Resolve(Cardinal(PointsSeen()[0].Handle), &XHandleClassThorEffect), static_cast<TQVRBaseBehaviour*>(Bolt));
  EXPECT_EQ(XHandles().Resolve(Cardinal(PointsSeen()[0].Handle), &XHandleClassBehaviour), static_cast<TQVRBaseBehaviour*>(Bolt));
  EXPECT_EQ(XHandles().Resolve(Cardinal(PointsSeen()[0].Handle), &XHandleClassGameObject), nullptr);
  EXPECT_EQ(XIntRegister(0) + XIntRegister(1) + XIntRegister(2), 36) << "the integers are put back";
  EXPECT_EQ(XFloatRegister(0) + XFloatRegister(1) + XFloatRegister(2), 24) << "and the floats";

  Bolt->OnCalcPointState = "Quiet";             // the floats untouched: the point takes what they held
  ASSERT_TRUE(Storm->CalcPoints(Bolt));
  // The last answer of the first run was (7, 0.5, 2). Reading 8 and 9 for y and z shows that the
  // point starts from the restored registers and not from that answer.
  EXPECT_FLOAT_EQ(Storm->Point(3).X, 7);
  EXPECT_FLOAT_EQ(Storm->Point(3).Y, 8);
  EXPECT_FLOAT_EQ(Storm->Point(3).Z, 9);

  PointsSeen().clear();
  Bolt->OnCalcPointState = "Free";              // the state frees the bolt: the calculation ends
  EXPECT_FALSE(Storm->CalcPoints(Bolt));
  // The bolt goes during the first call, so no second point is asked for and no points are kept.
  EXPECT_EQ(PointsSeen().size(), 1u);
  EXPECT_EQ(Storm->PointCount(), 0);
  EXPECT_EQ(FindThorFX(G, "bolt"), nullptr);
  EXPECT_EQ(XHandles().Resolve(Cardinal(PointsSeen()[0].Handle), &XHandleClassThorEffect), nullptr)
      << "the stale handle reaches nothing";
  // The registers are restored even when the calculation is cut short.
  EXPECT_EQ(XIntRegister(0), 11);
}
