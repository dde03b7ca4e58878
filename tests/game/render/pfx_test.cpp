// The particle-effect collection and its source library: items and their managers, creating,
// finding and deleting effects by manager and by source name, the switch, and both files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/render/pfx.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/particle_source.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// A collection with one enabled item of each kind, named after the kind.
struct TPfxFixture
{
  TPfxFixture()
  {
    // The switch must be on before any test asks for an effect: while it is off, creation gives
    // null both through the collection and through the library.
    Collection.SetEnabled(true);
    // The order of the kinds fixes the items' indices, Perlin 0 to Fountain 4; tests that address
    // an item by number, such as Thor at 3, depend on it.
    for (TXPFXType T : {pfxPerlin, pfxFire, pfxTracer, pfxThor, pfxFountain}) {
      TXPFXItem* Item = Collection.AddItem();
      Item->SetPFXType(T);
      // Dropping three characters turns a type name such as pfxFire into Fire, the short name by
      // which the tests look items up.
      Item->SetName(String(PFXTypeNames[T]).substr(3));
    }
    static_cast<TXTracerFXManager*>(Collection.FindItemByName("Tracer")->Manager())->AddPreset();
    Library.SetPFXCollection(&Collection);
  }
  // The source refers to its manager by name only, and the name is not checked here, so a test can
  // also add a source whose manager does not exist.
  TXPFXLibSource* AddSource(const String& AName, const String& AManager)
  {
    TXPFXLibSource* S = Library.AddLibSource();
    S->LibSourceName = AName;
    S->LibManagerName = AManager;
    return S;
  }
  // Members are destroyed in reverse order: first the object with its effects, then the library,
  // which points at the collection, and last the collection with its items.
  TXPFXCollection Collection;
  TXPFXSourceLibrary Library;
  TQVRBaseSceneObject Object{nullptr};
};

}  // namespace

TEST(TXPFXCollection, ItemsAreNamedByCountTheFirstOfANameIsFoundAndOnlyANewKindReplacesTheManager)
{
  TXPFXCollection C;
  // A default name takes the number of items already there, so the first item ends in 0 and the
  // second in 1.
  TXPFXItem* A = C.AddItem();
  TXPFXItem* B = C.AddItem();
  EXPECT_EQ(A->Name(), "PFXManager0");
  EXPECT_EQ(B->Name(), "PFXManager1");
  EXPECT_EQ(A->PFXType(), pfxNone);
  EXPECT_EQ(A->Manager(), nullptr);
  A->SetName("Torch");
  // The two names now differ only in case. Duplicates are accepted, and the search ignores case
  // and stops at the earlier item.
  B->SetName("TORCH");
  EXPECT_EQ(C.FindItemByName("torch"), A);
  EXPECT_EQ(C.GetItem(2), nullptr);
  EXPECT_EQ(C.GetItem(-1), nullptr);

  A->SetPFXType(pfxFire);
  auto* Fire = static_cast<TQVRFireFXManager*>(A->Manager());
  EXPECT_EQ(Fire->ManagerName(), "Torch");
  Fire->FireRadius = 7;
  A->SetPFXType(pfxFire);
  EXPECT_EQ(A->Manager(), Fire);
  EXPECT_EQ(Fire->FireRadius, 7) << "the same kind keeps the manager and its settings";
  // Another kind puts a new manager in place of the old one, so the Fire pointer must not be used
  // from here on.
  A->SetPFXType(pfxThor);
  EXPECT_EQ(A->PFXType(), pfxThor);
  EXPECT_NE(dynamic_cast<TQVRThorFXManager*>(A->Manager()), nullptr);
  EXPECT_TRUE(C.HasThorFXManager("torch"));
  EXPECT_FALSE(C.HasFireFXManager("torch"));
  A->SetPFXType(pfxNone);
  EXPECT_EQ(A->Manager(), nullptr);
}

TEST(TXPFXCollection, ItemsTakeTheLinksOfTheirKindOnly)
{
  TXPFXCollection C;
  TQVRFireFXRenderer FireRenderer(nullptr);
  TXTracerFXRenderer TracerRenderer(nullptr);
  Single Asked = 0;
  // The fire renderer is set before the fire item exists and the tracer renderer after the tracer
  // item, so the links must reach later items as well as those already there.
  C.SetFireFXRenderer(&FireRenderer);
  // The lambda stores its first argument in Asked, so calling the function through the tracer
  // manager proves that the manager received this very callback.
  C.SetRayCastFunction([&](Single AX, Single) { return Asked = AX; });
  TXPFXItem* Fire = C.AddItem();
  Fire->SetPFXType(pfxFire);
  TXPFXItem* Tracer = C.AddItem();
  Tracer->SetPFXType(pfxTracer);
  C.SetTracerFXRenderer(&TracerRenderer);
  EXPECT_EQ(static_cast<TQVRFireFXManager*>(Fire->Manager())->Renderer(), &FireRenderer);
  EXPECT_EQ(FireRenderer.ManagerCount(), 1);
  auto* T = static_cast<TXTracerFXManager*>(Tracer->Manager());
  EXPECT_EQ(T->Renderer(), &TracerRenderer);
  ASSERT_TRUE(T->RayCastFunction);
  T->RayCastFunction(3, 4);
  EXPECT_EQ(Asked, 3);
  // Both renderers are declared after the collection and so are destroyed before it; clearing must
  // already have taken the managers off their lists.
  C.Clear();
  EXPECT_EQ(FireRenderer.ManagerCount(), 0);
  EXPECT_EQ(TracerRenderer.ManagerCount(), 0);
}

TEST(TXPFXCollection, CreateEffectFindsOrMakesTheKindsEffectByKeyAndBindsIt)
{
  TPfxFixture F;
  const char* Kinds[] = {"Perlin", "Fire", "Tracer", "Thor", "Fountain"};
  for (const char* K : Kinds) {
    SCOPED_TRACE(K);
    // An empty key creates an effect only if the object has none of that kind; a key that is given
    // must match an effect's name, ignoring case, or a new effect is made.
    TQVRObjectPostEffect* First = F.Collection.CreateEffect(&F.Object, K, "");
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(F.Collection.CreateEffect(&F.Object, K, ""), First) << "an empty key takes the first";
    TQVRObjectPostEffect* Named = F.Collection.CreateEffect(&F.Object, K, "a");
    EXPECT_NE(Named, First);
    EXPECT_EQ(Named->Name(), "a");
    EXPECT_EQ(F.Collection.CreateEffect(&F.Object, K, "A"), Named);
  }
  // Four calls for each of the five kinds leave only two effects each, the unnamed one and a: 5 *
  // 2 = 10.
  EXPECT_EQ(F.Object.Effects()->Count(), 10);
  TQVRCadencedComponent* Fire = F.Collection.FindItemByName("Fire")->Manager();
  EXPECT_EQ(FindFireFX(&F.Object, "a")->Manager(), Fire);
  EXPECT_EQ(FindSourcePFXEffect(&F.Object, "")->Manager(), F.Collection.FindItemByName("Perlin")->Manager());
  EXPECT_TRUE(FindThorFX(&F.Object, "")->OnCalcPoint);
  EXPECT_TRUE(FindFountainFX(&F.Object, "")->OnCalcFloor);
  EXPECT_EQ(FindTracerFX(&F.Object, "")->GetManager(), F.Collection.FindItemByName("Tracer")->Manager());

  F.Collection.AddItem()->SetName("Empty");
  EXPECT_EQ(F.Collection.CreateEffect(&F.Object, "Empty", ""), nullptr) << "pfxNone";
  EXPECT_EQ(F.Collection.CreateEffect(&F.Object, "Nobody", ""), nullptr);
  EXPECT_EQ(F.Collection.CreateEffect(nullptr, "Fire", ""), nullptr);
}

TEST(TXPFXCollection, ATracerWithAManagerKeepsItThroughCreateEffectButTheLibraryRebindsIt)
{
  TPfxFixture F;
  TXPFXItem* Second = F.Collection.AddItem();
  Second->SetPFXType(pfxTracer);
  Second->SetName("Tracer2");
  auto* First = static_cast<TXTracerFXManager*>(F.Collection.FindItemByName("Tracer")->Manager());
  auto* Other = static_cast<TXTracerFXManager*>(Second->Manager());
  auto* E = static_cast<TXTracerFX*>(F.Collection.CreateEffect(&F.Object, "Tracer", "trail"));
  EXPECT_EQ(E->GetManager(), First);
  EXPECT_EQ(F.Collection.CreateEffect(&F.Object, "Tracer2", "trail"), E);
  EXPECT_EQ(E->GetManager(), First) << "kept";
  F.AddSource("trail", "Tracer2");
  // CreateEffect above found the tracer by key and left its manager alone; the library instead
  // sets the manager its source names, so the same effect moves to Tracer2.
  EXPECT_EQ(F.Library.CreateSourceEffect(&F.Object, "trail", "trail"), E);
  EXPECT_EQ(E->GetManager(), Other) << "rebound";
  EXPECT_EQ(First->GetParticle(0)->Effect(), nullptr) << "the old ribbon fades on its own";
}

TEST(TXPFXCollection, ANewKindLeavesTheOldManagersEffectsWithoutManager)
{
  TPfxFixture F;
  auto* Smoke = static_cast<TQVRSourcePFXEffect*>(F.Collection.CreateEffect(&F.Object, "Perlin", "smoke"));
  auto* Flame = static_cast<TQVRBFireFX*>(F.Collection.CreateEffect(&F.Object, "Fire", "flame"));
  ASSERT_NE(Smoke->Manager(), nullptr);
  // One item changes to another kind and one to none; in both cases the effects stay on the object
  // and must lose their pointer to the manager that is gone.
  F.Collection.FindItemByName("Perlin")->SetPFXType(pfxFire);
  F.Collection.FindItemByName("Fire")->SetPFXType(pfxNone);
  EXPECT_EQ(Smoke->Manager(), nullptr);
  EXPECT_EQ(Flame->Manager(), nullptr);
  Smoke->Burst(0, 5);                        // no manager: no particles, no fault
  // The item is still called Perlin but now makes fire effects. The search goes by kind as well as
  // key, so the source effect named smoke does not match and a fire effect is made.
  EXPECT_NE(dynamic_cast<TQVRBFireFX*>(F.Collection.CreateEffect(&F.Object, "Perlin", "smoke")), nullptr)
      << "a fire item now";
  TXPFXItem* Item = F.Collection.AddItem();
  Item->SetPFXType(pfxPerlin);
  auto* Manager = static_cast<TQVRParticleFXManager*>(Item->Manager());
  {
    TQVRSourcePFXEffect Loose(nullptr);      // freed before its manager: the manager forgets it
    Loose.SetManager(Manager);
  }
  // Replacing the manager after Loose is destroyed is the point here: a manager that still listed
  // the effect would reach into freed memory.
  Item->SetPFXType(pfxFire);
}

TEST(TXPFXCollection, DisabledNothingIsCreatedButDeleteEffectStillFrees)
{
  TPfxFixture F;
  F.AddSource("torch", "Fire");
  ASSERT_NE(F.Collection.CreateEffect(&F.Object, "Fire", "x"), nullptr);
  F.Collection.SetEnabled(false);
  EXPECT_EQ(F.Collection.CreateEffect(&F.Object, "Fire", "y"), nullptr);
  EXPECT_EQ(F.Library.CreateSourceEffect(&F.Object, "torch", "torch"), nullptr);
  EXPECT_EQ(F.Object.Effects()->Count(), 1);
  F.Collection.DeleteEffect(&F.Object, "Fire", "x");
  EXPECT_EQ(F.Object.Effects()->Count(), 0);
  F.Collection.DeleteEffect(&F.Object, "Fire", "x");          // nothing left: nothing happens
  F.Collection.DeleteEffect(&F.Object, "Nobody", "x");
}

TEST(TXPFXSourceLibrary, ASourceMakesItsKindsEffectFromItsTemplate)
{
  TPfxFixture F;
  TXPFXLibSource* Smoke = F.AddSource("smoke", "Perlin");
  Smoke->SourceData()->SetParticleInterval(0.5f);
  Smoke->SourceData()->SetLifeTime(3);
  TXPFXLibSource* Storm = F.AddSource("storm", "Thor");
  Storm->ThorData()->Wildness = 3;
  Storm->ThorData()->OnCalcPointState = "Point";
  Storm->ThorData()->Target()->SetPoint(1, 2, 3);
  TXPFXLibSource* Spray = F.AddSource("spray", "Fountain");
  Spray->FountainData()->MaxParticles = 12;
  Spray->FountainData()->SetLibMaterialName("spark");
  F.AddSource("ghost", "NoSuchManager");

  // The source is found whatever the case of the name, and its template's values are copied to the
  // new effect.
  auto* S = dynamic_cast<TQVRSourcePFXEffect*>(F.Library.CreateSourceEffect(&F.Object, "SMOKE", "smoke"));
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->Name(), "smoke");
  EXPECT_EQ(S->ParticleInterval(), 0.5f);
  EXPECT_EQ(S->LifeTime(), 3);
  auto* T = dynamic_cast<TQVRBThorFX*>(F.Library.CreateSourceEffect(&F.Object, "storm", "storm"));
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->Wildness, 3);
  EXPECT_EQ(T->OnCalcPointState, "Point");
  EXPECT_EQ(T->Target()->Z(), 3);
  EXPECT_TRUE(T->OnCalcPoint) << "the collection's point callback";
  EXPECT_EQ(T->Manager(), F.Collection.FindItemByName("Thor")->Manager());
  auto* U = dynamic_cast<TQVRBFountainFX*>(F.Library.CreateSourceEffect(&F.Object, "spray", "spray"));
  ASSERT_NE(U, nullptr);
  EXPECT_EQ(U->MaxParticles, 12);
  EXPECT_EQ(U->LibMaterialName(), "spark");
  EXPECT_EQ(F.Library.CreateSourceEffect(&F.Object, "ghost", "ghost"), nullptr) << "a source naming no item";
  EXPECT_EQ(F.Library.CreateSourceEffect(&F.Object, "nothing", "nothing"), nullptr);
  EXPECT_EQ(F.Library.CreateSourceEffect(nullptr, "smoke", "smoke"), nullptr);
  EXPECT_EQ(F.Object.Effects()->Count(), 3);

  // The index is worked out from the manager's name: Thor is item 3. Setting an index writes the
  // name back, and one outside the collection, such as 99, empties it.
  EXPECT_EQ(Storm->LibManagerIndex(), 3);
  Storm->SetLibManagerIndex(1);
  EXPECT_EQ(Storm->LibManagerName, "Fire");
  Storm->SetLibManagerIndex(99);
  EXPECT_EQ(Storm->LibManagerName, "");

  F.Library.RemoveSourceEffects(&F.Object);
  EXPECT_EQ(F.Object.Effects()->Count(), 0);
}

TEST(TXPFXCollection, BothFilesReadBackAndBadSectionsGiveItemsWithoutManager)
{
  TTempFolder Temp;
  const String Previous = NativeProgramFolder();
  // Relative names resolve against the program folder, which is shared by the whole process; the
  // previous one is put back at the end.
  SetNativeProgramFolder(Temp.Str());
  const String Dir = ".";
  {
    TPfxFixture F;
    static_cast<TQVRThorFXManager*>(F.Collection.FindItemByName("Thor")->Manager())->SetMaxPoints(12);
    static_cast<TXTracerFXManager*>(F.Collection.FindItemByName("Tracer")->Manager())->MinStep = 0.5f;
    TXPFXLibSource* S = F.AddSource("storm_bolt", "Thor");
    S->ThorData()->Wildness = 2;
    // The source names a Thor manager, yet its fountain template must survive the file as well:
    // the unused template is stored beside the one in use.
    S->FountainData()->Gravity = 3;
    ASSERT_TRUE(F.Collection.SaveToFile(Dir + "\\pfx.collection"));
    ASSERT_TRUE(F.Library.SaveToFile(Dir + "\\pfx.sources"));
  }
  TXPFXCollection C;
  TXPFXSourceLibrary L;
  L.SetPFXCollection(&C);
  ASSERT_TRUE(C.LoadFromFile(Dir + "\\pfx.collection"));
  ASSERT_TRUE(L.LoadFromFile(Dir + "\\pfx.sources"));
  ASSERT_EQ(C.Count(), 5);
  EXPECT_EQ(C.GetItem(3)->Name(), "Thor");
  EXPECT_EQ(static_cast<TQVRThorFXManager*>(C.GetItem(3)->Manager())->MaxPoints(), 12);
  EXPECT_EQ(static_cast<TXTracerFXManager*>(C.GetItem(2)->Manager())->MinStep, 0.5f);
  EXPECT_EQ(static_cast<TQVRThorFXManager*>(C.GetItem(3)->Manager())->ManagerName(), "Thor");
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetItem(0)->LibSourceName, "storm_bolt");
  EXPECT_EQ(L.GetItem(0)->ThorData()->Wildness, 2);
  EXPECT_EQ(L.GetItem(0)->FountainData()->Gravity, 3);
  EXPECT_EQ(L.GetItem(0)->PFXItem(), C.GetItem(3));

  // Four sections: no kind, an unknown kind, a kind in other letter case, and a name of 300
  // characters.
  std::ofstream(Temp.Path() / "odd.collection")
      << "section.begin\nName = Lost\nsection.end\n"
         "section.begin\nName = Strange\nPFXType = pfxSmoke\nsection.end\n"
         "section.begin\nName = Sparks\nPFXType = PFXFIRE\nsection.end\n"
         "section.begin\nName = " << std::string(300, 'L') << "\nPFXType = pfxFire\nsection.end\n";
  ASSERT_TRUE(C.LoadFromFile(Dir + "\\odd.collection"));
  ASSERT_EQ(C.Count(), 4);
  EXPECT_EQ(C.GetItem(3)->Name(), String(300, 'L')) << "a long name is kept whole";
  EXPECT_EQ(C.GetItem(0)->Manager(), nullptr);
  EXPECT_EQ(C.GetItem(0)->Name(), "PFXManager0") << "the section is not read further";
  EXPECT_EQ(C.GetItem(1)->Manager(), nullptr);
  EXPECT_EQ(C.GetItem(2)->PFXType(), pfxFire);
  EXPECT_EQ(C.GetItem(2)->Name(), "Sparks");

  EXPECT_FALSE(C.LoadFromFile(Dir + "\\missing.collection"));
  EXPECT_EQ(C.Count(), 4) << "a missing file changes nothing";
  std::ofstream(Temp.Path() / "broken.collection") << "section.begin\nName = x\n";
  try {
    C.LoadFromFile(Dir + "\\broken.collection");
    ADD_FAILURE() << "a broken collection reads";
  } catch (const EReadError& E) {
    // The file's name, then the reason with the line counted from 1.
    EXPECT_EQ(E.Message().rfind(Dir + "\\broken.collection: particle-effect collection: not a property-tree document (line ", 0), 0u)
        << E.Message();
  }
  // A document that cannot be parsed leaves the four items read before it in place.
  EXPECT_EQ(C.Count(), 4);
  SetNativeProgramFolder(Previous);
}
