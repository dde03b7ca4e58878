// The game object's property kinds applied at creation and on change, copying an object, the
// partition's change callback, and its relative geometry.
#include <cmath>
#include <fstream>

#include "game/environment/sound_library.h"
#include "game/objects/collision_property.h"
#include "game/objects/fall_behaviours.h"
#include "game/objects/track_point.h"
#include "game/environment/track_point_preset.h"
#include "game/materials/material_interface.h"
#include "game/render/pfx.h"
#include "game/terrain/decals.h"
#include "qvrbase/effects/fire_fx.h"
#include "game/terrain/season_set.h"
#include "game_object_fixture.h"
#include "platform/paths.h"
#include "test_support.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/sound/sound_manager.h"

namespace {

// Gives two players the same small libraries of sounds, effects, selection materials, decals and
// seasons, so that a type's properties can find what they name. The members are public because the
// case table's lambdas are not members and reach them through a reference to the fixture.
class TGameObjectPropertiesTest : public TGameObjectTest
{
public:   // the cases' checks read the managers
  void SetUp() override
  {
    TGameObjectTest::SetUp();
    // The actor's materials, a summer and a winter list of the same two looks.
    for (const char* Name : {"Green", "Brown", "Snow", "Ice"})
      FMaterials.Materials()->Add()->SetName(Name);
    // The season lists, the saved record and the automatic children all name their looks out of
    // these four.
    FActors.GetItem(0)->LODActor()->Material()->SetMaterialLibrary(&FMaterials);
    // A sound library with one sample.
    TXSoundLibraryItem* Lib = FSounds.AddLibrary();
    Lib->SetNameLibrary("Steps");
    Lib->SoundLibrary()->Samples()->AddSample()->SetName("Gravel");
    // The selection materials' interface file: loading it is what marks the item loaded.
    std::ofstream(FFolder.Path() / "selections.mli") << "section.begin\r\n   Material.Name = Ring\r\nsection.end\r\n"
                                                     << "section.begin\r\n   Material.Name = Square\r\nsection.end\r\n";
    // The item is called Selections while the selection case asks for "selections", so that case
    // also shows that the lookup ignores letter case.
    FInterfaces.AddItem("Selections", NativeToEngineName((FFolder.Path() / "selections.mli").string()));
    FDecals.SetSpacePartition(&FDecalSpace);
    FDecals.SetDecalCollection(&FDecalLibrary);
    // The decals tell their item by their width.
    for (const auto& [Name, Width] : {std::pair{"Mud", 3.0f}, std::pair{"Sand", 5.0f}}) {
      TXDecalItem* Item = FDecalLibrary.AddItem();
      Item->Name = Name;
      Item->Decal()->SetWidth(Width);
    }
    // Three effect sources, each of its own fire manager.
    FPfx.SetEnabled(true);
    // A source only names its manager, so the library needs this collection to turn the name into
    // one.
    FEffects.SetPFXCollection(&FPfx);
    for (const char* Name : {"Fire", "Smoke", "Sparks"}) {
      TXPFXItem* Item = FPfx.AddItem();
      Item->SetPFXType(pfxFire);
      Item->SetName(Name);
      TXPFXLibSource* Source = FEffects.AddLibSource();
      // Source and manager share one name here, so a single word in a type's source list leads
      // through to its own fire manager.
      Source->LibSourceName = Source->LibManagerName = Name;
    }
    // Both players refer to the same library objects, so a season set on FSeasons or a decal
    // counted in FDecals is common to both.
    for (TXPlayer* P : {&FPlayer, &FOther}) {
      P->SoundLibraries = &FSounds;
      P->PFXSourceLibrary = &FEffects;
      P->MaterialInterfaces = &FInterfaces;
      P->DecalManager = &FDecals;
      P->SeasonSet = &FSeasons;
    }
  }
  // The base tears down first, and only then are the remaining decals cleared. The effect library
  // is a member of this class and dies before the base fixture's players, so both of them let go
  // of it here.
  void TearDown() override
  {
    TGameObjectTest::TearDown();
    FDecals.Clear();
    for (TXPlayer* P : {&FPlayer, &FOther})
      P->PFXSourceLibrary = nullptr;
  }


  // The order of these members matters, because they are destroyed from the bottom up: the decal
  // manager goes before the space and the collection it was given, and the effect library before
  // its manager collection.
  TQVRMaterialLibrary FMaterials{nullptr};
  TXSoundLibraryCollection FSounds;
  TXPFXCollection FPfx;
  TXPFXSourceLibrary FEffects;
  TTempFolder FFolder;
  TXMaterialLibraryInterfaceCollection FInterfaces;
  TXPatternSpace FDecalSpace;
  TXDecalCollection FDecalLibrary;
  TXDecalManager FDecals;
  TXSeasonSet FSeasons;

  // A walking type that turns fast, so that its walks run straight.
  void AddWalkerType(const String& AName, Integer AInterval)
  {
    // AInterval is handed on to AddType: the archers use 0, the riders 100.
    TXProperties* P = AddType(AName, {{"Idle", ""}}, AInterval)->Properties();
    P->MoveProperty()->Enabled = true;
    P->MoveProperty()->MoveStep = 0.5f;
    P->MoveProperty()->MoveStepInterval = 100;
    // How near counts as arrived. The archers' final check allows 0.06, just above this 0.05.
    P->MoveProperty()->EpsilonDistance = 0.05f;
    P->RotateProperty()->Enabled = true;
    P->RotateProperty()->TurnStep = 90;
    P->RotateProperty()->TurnStepInterval = 100;
  }
};

// The list dies at the end of the statement that calls this, so a setter given *Lines(...) has to
// copy the strings and may not keep a pointer to the list.
std::unique_ptr<TStringList> Lines(std::initializer_list<const char*> AItems)
{
  auto L = std::make_unique<TStringList>();
  for (const char* I : AItems)
    L->Add(I);
  return L;
}

// Looks for an emitter whose tag is -1, so one with another tag is passed over. The result is null
// when the object has no behaviours or none of them matches.
TQVRBSoundEmitter* EmitterOf(TXGameObject* AObject)
{
  if (!AObject->HasBehaviours())
    return nullptr;
  TQVRBehaviours* B = AObject->Behaviours();
  for (Integer I = 0; I < B->Count(); ++I)
    if (auto* E = dynamic_cast<TQVRBSoundEmitter*>(B->GetItem(I)); E && E->Tag() == -1)
      return E;
  return nullptr;
}

// The effects of the sources' managers, on every object.
Integer SourceEffects(const TXPFXCollection& ACollection)
{
  // The static_cast holds because SetUp gives every item of the collection the fire type. An item
  // of another type would need a check here.
  Integer N = 0;
  for (Integer I = 0; I < ACollection.Count(); ++I)
    N += static_cast<const TQVRFireFXManager*>(ACollection.GetItem(I)->Manager())->EffectCount();
  return N;
}

} // namespace

// Each kind: how the type sets it, what the new object shows, then a changed property applied to the
// living object and what it shows then.
TEST_F(TGameObjectPropertiesTest, EachPropertyKindAppliesAtCreationAndOnChange)
{
  // One row of the table, run in the order Type, Created, Change, Changed. Type edits the type's
  // set before the object exists; Change edits a separate set, which is then applied to the living
  // object. The last two steps therefore see what the first two left behind.
  struct TCase
  {
    const char* Kind;
    std::function<void(TXProperties*)> Type;
    std::function<void(TGameObjectPropertiesTest&, TXGameObject*)> Created;
    std::function<void(TXProperties*)> Change;   // edits a copy of the type's property
    std::function<void(TGameObjectPropertiesTest&, TXGameObject*, TXProperties*)> Changed;
  };
  // The particle case gives this class as a string, so it must be registered before the first
  // object is made.
  TXPhysicalFallBehaviour::StaticClass();   // registered by class
  const std::vector<TCase> Cases = {
      {"sound",
       [](TXProperties* P) {
         P->SoundProperty()->Enabled = true;
         P->SoundProperty()->SoundLibraryName = "Steps";
         P->SoundProperty()->SoundSourceName = "Gravel";
         P->SoundProperty()->SoundVolume = 0.5f;
         P->SoundProperty()->SoundRadius = 7;
       },
       [](TGameObjectPropertiesTest&, TXGameObject* G) {
         TQVRBSoundEmitter* E = EmitterOf(G);
         ASSERT_NE(E, nullptr);
         EXPECT_EQ(E->Source()->SoundName(), "Gravel");
         EXPECT_FLOAT_EQ(E->Source()->Volume(), 0.5f);
         EXPECT_FLOAT_EQ(E->Source()->VolumeRadius(), 7);
         EXPECT_NE(G->GetSoundLibrary(), nullptr);
       },
       [](TXProperties* P) { P->SoundProperty()->SoundVolume = 0.25f; },
       [](TGameObjectPropertiesTest&, TXGameObject* G, TXProperties*) {
         ASSERT_NE(EmitterOf(G), nullptr);
         EXPECT_FLOAT_EQ(EmitterOf(G)->Source()->Volume(), 0.25f) << "the same emitter takes the new volume";
         // Still one behaviour, so the change did not add a second emitter beside the first.
         EXPECT_EQ(G->Behaviours()->Count(), 1);
       }},
      {"particle effects",
       [](TXProperties* P) {
         P->PFXProperty()->Enabled = true;
         // The blanks around the names are trimmed, so this gives two sources, Fire and Smoke.
         P->PFXProperty()->LibSourceName = " Fire, Smoke ";
         P->PFXProperty()->BehaviourClass = "TXPhysicalFallBehaviour";
       },
       [](TGameObjectPropertiesTest& T, TXGameObject* G) {
         EXPECT_EQ(SourceEffects(T.FPfx), 2);
         // The source is called Smoke; finding it as "smoke" shows that effect names ignore letter
         // case too.
         EXPECT_NE(FindFireFX(G, "smoke"), nullptr) << "each under its name";
         ASSERT_TRUE(G->HasBehaviours());
         EXPECT_GE(G->Behaviours()->IndexOfClass(&TXPhysicalFallBehaviour::StaticClass()), 0);
       },
       [](TXProperties* P) {
         // Sparks is new, the blank is skipped and Fire is already on the object. Smoke is no
         // longer listed but keeps its effect, so the count goes from 2 to 3.
         P->PFXProperty()->LibSourceName = "Sparks,,Fire";
         P->PFXProperty()->BehaviourClass = "NoSuchBehaviour";
       },
       [](TGameObjectPropertiesTest& T, TXGameObject* G, TXProperties*) {
         EXPECT_EQ(SourceEffects(T.FPfx), 3) << "one new source; a key is placed once";
         // The one behaviour left is the fall behaviour made at creation; changing the class name
         // does not remove it.
         EXPECT_EQ(G->Behaviours()->Count(), 1) << "an unknown class makes nothing";
       }},
      {"selection",
       [](TXProperties* P) {
         P->SelectionProperty()->Enabled = true;
         P->SelectionProperty()->MaterialLibraryName = "selections";
         P->SelectionProperty()->MaterialName = "Ring";
       },
       [](TGameObjectPropertiesTest& T, TXGameObject* G) {
         const TXSelectionProperty* S = G->Properties()->SelectionProperty();
         TXMaterialLibraryInterfaceItem* I = T.FInterfaces.FindItemByName("Selections");
         EXPECT_TRUE(I->MaterialLibraryInterfaceLoaded());
         // The property's material must point at the very library the interface item holds, not at
         // a copy with the same names.
         EXPECT_EQ(S->Material()->MaterialLibrary(), I->MaterialLibraryInterface()->MaterialLibrary());
         EXPECT_EQ(S->Material()->LibMaterialName(), "Ring");
       },
       [](TXProperties* P) { P->SelectionProperty()->MaterialName = "Square"; },
       [](TGameObjectPropertiesTest& T, TXGameObject*, TXProperties* AChanged) {
         // The check reads the changed set and not the object's own, because applying a property
         // resolves the material of the property that was passed in.
         const TQVRMaterial* M = AChanged->SelectionProperty()->Material();
         EXPECT_EQ(M->MaterialLibrary(), T.FInterfaces.FindItemByName("Selections")->MaterialLibraryInterface()->MaterialLibrary());
         EXPECT_EQ(M->LibMaterialName(), "Square");
       }},
      {"decal",
       [](TXProperties* P) {
         P->DecalProperty()->Enabled = true;
         P->DecalProperty()->DefaultDecalName = "Mud";
       },
       [](TGameObjectPropertiesTest& T, TXGameObject* G) {
         ASSERT_NE(G->Decal(), nullptr);
         EXPECT_FLOAT_EQ(G->Decal()->Width(), 3) << "made from Mud";
         EXPECT_EQ(T.FDecals.GetCount(), 1);
         EXPECT_FLOAT_EQ(G->Decal()->Position()->X(), G->Position()->X());
         // Only the object is moved here; the decal has to take the new place from it.
         G->Position()->SetAsAffineVector({5, 0, -2});
         EXPECT_FLOAT_EQ(G->Decal()->Position()->X(), 5) << "the decal follows the object";
         EXPECT_FLOAT_EQ(G->Decal()->Position()->Z(), -2);
       },
       [](TXProperties* P) {
         // The random choice has just one name to draw from, so the outcome is certain: Sand, 5
         // wide, in place of the default Mud.
         P->DecalProperty()->RandomDecal = true;
         P->DecalProperty()->SetDecalLibraryNames(*Lines({"Sand"}));
       },
       [](TGameObjectPropertiesTest& T, TXGameObject* G, TXProperties*) {
         ASSERT_NE(G->Decal(), nullptr);
         EXPECT_FLOAT_EQ(G->Decal()->Width(), 5) << "made from Sand";
         EXPECT_EQ(T.FDecals.GetCount(), 1) << "the old decal was deleted";
       }},
      {"season material",
       [](TXProperties* P) {
         P->MaterialProperty()->Enabled = true;
         TXMeshMaterialProperty* M = P->MaterialProperty()->AddMesh();
         M->DefaultMaterialName = "Brown";
         M->UseSeasonMaterial = true;
         // Looks are matched by their place in the lists. Brown is second in summer, so winter
         // gives the second entry, Ice; Green is first, so it gives Snow. Keep the two lists in
         // the same order.
         M->SetUseableSummerMaterials(*Lines({"Green", "Brown"}));
         M->SetUseableWinterMaterials(*Lines({"Snow", "Ice"}));
       },
       [](TGameObjectPropertiesTest& T, TXGameObject* G) {
         EXPECT_EQ(G->GetMaterialName(), "Brown") << "summer";
         // Season 0 is summer, 1 autumn and 2 winter. Setting the number alone is not enough for
         // the object: ApplySeasonMaterial makes it choose again.
         T.FSeasons.SetSeason(2);
         G->ApplySeasonMaterial();
         EXPECT_EQ(G->GetMaterialName(), "Ice") << "the winter look in the same place";
         T.FSeasons.SetSeason(1);
         G->ApplySeasonMaterial();
         EXPECT_EQ(G->GetMaterialName(), "Ice") << "autumn has no list: nothing changes";
         // Winter is set again for the change step, where the new default Green, first in its
         // list, has to come out as Snow.
         T.FSeasons.SetSeason(2);
       },
       [](TXProperties* P) { P->MaterialProperty()->GetMesh(0)->DefaultMaterialName = "Green"; },
       [](TGameObjectPropertiesTest&, TXGameObject* G, TXProperties*) { EXPECT_EQ(G->GetMaterialName(), "Snow"); }},
  };
  // Serves as position and name at once. The five cases make Knight3 to Knight7, so no case meets
  // the type of an earlier one.
  Single X = 3;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Kind);
    const String Name = Format("Knight%d", Integer(X));
    TXObjectItem* Type = AddType(Name, {{"Idle", ""}});
    C.Type(Type->Properties());
    TXGameObject* G = FPlayer.CreateGameObject("Kingdom", Name, {X, 0, 0});
    ASSERT_NE(G, nullptr);
    C.Created(*this, G);
    // A changed copy of the type's set: its enabled properties are its own.
    TXProperties Changed(Type->Properties());
    C.Change(&Changed);
    // Goes through all the property slots but applies only those this set owns. A slot it merely
    // takes from the type's set was not changed and is left out.
    for (Byte S = 0; S < psCount; ++S)
      if (Changed.Owns(Changed.Slot(TXPropertySlot(S))))
        G->ApplyProperty(Changed.Slot(TXPropertySlot(S)));
    C.Changed(*this, G, &Changed);
    // Destroy is followed by the call that really frees destroyed objects, because the counts
    // below are about a freed object. It also happens while Changed, whose properties were applied
    // to the object, is still in scope.
    G->Destroy();
    XFreeDestroyedGameObjects();
    EXPECT_EQ(SourceEffects(FPfx), 0) << "a freed object's effects end";
    EXPECT_EQ(FDecals.GetCount(), 0) << "a freed object's decal goes with it";
    // Back to summer, since the season set is shared by all the cases and the season case leaves
    // it on winter.
    FSeasons.SetSeason(0);
    X += 1;
  }
}

TEST_F(TGameObjectPropertiesTest, AssignCopiesTheObjectAndSharesNothingThatDiesWithTheSource)
{
  // Run executes the counting script, which adds one to n. That is how the copy's machine is later
  // shown to work: 41 becomes 42.
  TXObjectItem* Type = AddType("Scout", {{"Idle", ""}, {"Run", cCount}});
  Type->Properties()->MoveProperty()->Enabled = true;
  Type->Properties()->CollisionMaskProperty()->Enabled = true;
  TXGameObject* Source = FPlayer.CreateGameObject("Kingdom", "Scout", {4, 0, 6});
  ASSERT_NE(Source, nullptr);
  // From here on the source gets a value that differs from a new object's in each part that is
  // checked on the copy, so a part that Assign forgot would show up as a default.
  Source->TrackPoint()->AddPoint({10, 0, 0});
  Source->StateTargetPosition = {1, 2, 3};
  Source->CollidedTag = 7;
  Source->CollidedExecNl.ceRQ = 2;
  Source->SetVirtualDirection({0, 0, 1});
  Source->GetStateMachine()->SetIntValue("n", 41);
  Source->Scale()->SetAsAffineVector({2, 2, 2});
  Source->SetCustomName("Original");

  // Made without an owner and put into the partition by hand, where CreateGameObject would
  // normally do the setting up. The player, the type and the rest must then come from Assign.
  auto* Copy = new TXGameObject(nullptr);
  FPartition.AppendChild(Copy);
  Copy->Assign(Source);
  EXPECT_EQ(Copy->Player(), &FPlayer);
  EXPECT_TRUE(Copy->TopLevel());
  EXPECT_GT(Copy->UniqId, 0);
  // The id is the one thing that must not be copied, as two living objects would otherwise answer
  // to the same number.
  EXPECT_NE(Copy->UniqId, Source->UniqId);
  EXPECT_FLOAT_EQ(Copy->Position()->X(), 4);
  EXPECT_FLOAT_EQ(Copy->Position()->Z(), 6);
  EXPECT_FLOAT_EQ(Copy->Scale()->X(), 2);
  EXPECT_EQ(Copy->StateTargetPosition.Y, 2);
  EXPECT_EQ(Copy->CollidedTag, 7);
  EXPECT_EQ(Copy->CollidedExecNl.ceRQ, 2);
  EXPECT_EQ(Copy->VirtualDirection.Z, 1);
  // The LOD actor is shared on purpose, unlike the parts checked below.
  EXPECT_EQ(Copy->GetLODActor(), Source->GetLODActor());
  // Copies, not shares: the set hangs on the type's, the machine, track point and interface are its own.
  ASSERT_NE(Copy->Properties(), nullptr);
  // The copy's set hangs on the type's set and not on the source's, so it stays valid when the
  // source is freed.
  EXPECT_EQ(Copy->Properties()->Owner(), Type->Properties());
  EXPECT_NE(Copy->GetStateMachine(), Source->GetStateMachine());
  EXPECT_EQ(Copy->GetStateMachine()->Owner(), Copy);
  EXPECT_EQ(Copy->GetStateMachine()->GetIntValue("n"), 41);
  EXPECT_NE(Copy->TrackPoint(), Source->TrackPoint());
  EXPECT_EQ(Copy->TrackPoint()->Owner(), Copy);
  EXPECT_EQ(Copy->TrackPoint()->GetPointCount(), 1);
  EXPECT_TRUE(Copy->HasOwnCollisionInterface());
  EXPECT_NE(Copy->CollisionInterface(), Source->CollisionInterface());
  // Now the copy is changed and the source read: a track point that was secretly shared would show
  // two points on both.
  Copy->TrackPoint()->AddPoint({20, 0, 0});
  Copy->SetCustomName("Copy");
  EXPECT_EQ(Source->TrackPoint()->GetPointCount(), 1);
  EXPECT_EQ(Source->GetCustomName(), "Original");
  // The source goes; the copy lives on (the sanitizer build sees any use of what the source freed).
  Source->Destroy();
  XFreeDestroyedGameObjects();
  Copy->ExecuteState("Run");
  EXPECT_EQ(Copy->GetStateMachine()->GetIntValue("n"), 42);
  EXPECT_EQ(Copy->GetCustomName(), "Copy");
  EXPECT_EQ(Copy->GetBaseName(), "Scout");
  Copy->LODProxyActor()->OnFrameChanged(Copy->LODProxyActor());   // bound to the copy, not the source
  // The partition is not a game object, so Assign must leave the copy as it is; the custom name
  // stands for the rest.
  Copy->Assign(&FPartition);                                      // another class: nothing
  EXPECT_EQ(Copy->GetCustomName(), "Copy");
}

TEST_F(TGameObjectPropertiesTest, TheChangeCallbackHearsOfWatchedSectorsOnceAStepWithTheOldRange)
{
  // 64 sectors of 2 a side; sector (32, 32) holds x and z 0..2.
  struct TCall { Integer MinX, MinY, MaxX, MaxY; };
  std::vector<TCall> Calls;
  // Records the four numbers in the order the callback passes them: lowest x and y, then highest x
  // and y. The lambda holds a reference to the local Calls, so it must be taken off before the
  // test returns.
  FPartition.OnChange = [&](TXSpaceChild*, Integer A, Integer B, Integer C, Integer D) { Calls.push_back({A, B, C, D}); };
  AddType("Post", {{"Idle", ""}});
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Post", {1, 0, 1});   // a 1 x 1 box inside (32, 32)
  ASSERT_NE(G, nullptr);
  TXSpaceChild* C = G->SpaceChild();
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->MinIndexX, 32);
  EXPECT_EQ(C->MaxIndexX, 32);
  EXPECT_TRUE(Calls.empty()) << "nobody watches";
  // A count above zero makes a sector watched. Only (33, 33) is watched at first, while the post
  // stands in (32, 32).
  FPartition.GetSector(33, 33)->SetNotifyCount(2);
  FPartition.GetSector(33, 33)->SetNotifyCount(-1);
  EXPECT_EQ(FPartition.GetSector(33, 33)->NotifyCount(), 2) << "a negative count is ignored";
  // Growing from one sector to four (the box reaches past x and z 2) enters the watched one.
  G->Position()->SetAsAffineVector({2, 0, 2});
  // At (2, 2) the box reaches from 1.5 to 2.5, across the border at 2, and so covers sectors 32
  // and 33 both ways.
  G->TrackPointMoved();
  EXPECT_EQ(C->MaxIndexX, 33);
  ASSERT_EQ(Calls.size(), 1u);
  // The callback gets the range from before the move, 32 to 32, although the child itself already
  // holds the new one.
  EXPECT_EQ(Calls[0].MinX, 32);
  EXPECT_EQ(Calls[0].MinY, 32);
  EXPECT_EQ(Calls[0].MaxX, 32);
  EXPECT_EQ(Calls[0].MaxY, 32);
  // Moving within the same four sectors says nothing; leaving the watched one does.
  G->Position()->SetAsAffineVector({2.1f, 0, 2.1f});
  G->TrackPointMoved();
  EXPECT_EQ(Calls.size(), 1u);
  // The box now spans -3.5 to -2.5 and lies in sector 30, which holds -4 to -2, well away from the
  // watched one.
  G->Position()->SetAsAffineVector({-3, 0, -3});
  G->TrackPointMoved();
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[1].MaxX, 33);
  // Unwatched moves stay silent; leaving the partition from a watched sector is heard.
  FPartition.GetSector(33, 33)->SetNotifyCount(0);
  G->Position()->SetAsAffineVector({2, 0, 2});
  G->TrackPointMoved();
  EXPECT_EQ(Calls.size(), 2u);
  // The post still covers 32 to 33, so its removal has to be heard from this sector, again with
  // the range it is leaving.
  FPartition.GetSector(32, 32)->SetNotifyCount(1);
  G->Destroy();
  XFreeDestroyedGameObjects();
  ASSERT_EQ(Calls.size(), 3u);
  EXPECT_EQ(Calls[2].MinX, 32);
  EXPECT_EQ(Calls[2].MaxX, 33);
  // Growing by its scale into the watched sector is heard once; a grid rebuild tells nobody.
  TXGameObject* H = FPlayer.CreateGameObject("Kingdom", "Post", {1, 0, 1});
  ASSERT_NE(H, nullptr);
  FPartition.GetSector(33, 33)->SetNotifyCount(1);
  Calls.clear();
  // Three times the size reaches from -0.5 to 2.5, into sector 33. No TrackPointMoved is needed
  // here: changing the scale files the object anew by itself.
  H->Scale()->SetVector(3, 3, 3);
  EXPECT_EQ(H->SpaceChild()->MaxIndexX, 33);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].MaxX, 32);
  // The same grid with the same measures, so only the rebuilding is tested: the objects are filed
  // again but the count of calls stays at one.
  FPartition.SetGrid(FPartition.Width(), FPartition.Height(), FPartition.StepX(), FPartition.StepY());
  EXPECT_EQ(Calls.size(), 1u);
  // Calls is about to go out of scope while the partition lives on in the fixture.
  FPartition.OnChange = nullptr;
}

TEST_F(TGameObjectPropertiesTest, ATurnedObjectIsFiledInTheSectorsItsTurnedBoxCovers)
{
  AddType("Post", {{"Idle", ""}});
  struct TRange { Integer MinX, MinY, MaxX, MaxY; };
  // Takes a copy of the four indices, because the child overwrites its own at the next filing.
  const auto RangeOf = [](const TXSpaceChild* C) { return TRange{C->MinIndexX, C->MinIndexY, C->MaxIndexX, C->MaxIndexY}; };
  // A long post lies along x (10 sectors' halves), a tall one stands along y; each turns once.
  const struct { const char* Turn; TVector3f Scale; bool ByDirection; TVector3f To; } Cases[] = {
      {"heading +x", {10, 1, 1}, true, {1, 0, 0}},
      {"up +x", {1, 10, 1}, false, {1, 0, 0}}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Turn);
    TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Post", {1, 0, 1});
    ASSERT_NE(G, nullptr);
    G->Scale()->SetVector(Case.Scale.X, Case.Scale.Y, Case.Scale.Z);
    TXSpaceChild* C = G->SpaceChild();
    ASSERT_NE(C, nullptr);
    // Read after the scaling and before the turn, so that the two ranges differ by the turn alone.
    const TRange Before = RangeOf(C);
    if (Case.ByDirection)
      G->Direction()->SetVector(Case.To.X, Case.To.Y, Case.To.Z);
    else
      G->Up()->SetVector(Case.To.X, Case.To.Y, Case.To.Z);
    const TRange Turned = RangeOf(C);
    // Files the object again by force. If the turn had not already done so, the range read just
    // before would differ from the one read after.
    C->UpdateSectors();
    const TRange Refiled = RangeOf(C);
    EXPECT_EQ(Turned.MinX, Refiled.MinX);
    EXPECT_EQ(Turned.MinY, Refiled.MinY);
    EXPECT_EQ(Turned.MaxX, Refiled.MaxX);
    EXPECT_EQ(Turned.MaxY, Refiled.MaxY);
    if (Case.ByDirection) {
      // The post is 10 long around x = 1, so it runs from -4 to 6 and spans several sectors in x
      // but one in z. Turned to face +x, it must cover just as many in z and only one in x.
      EXPECT_GT(Before.MaxX - Before.MinX, 2);
      EXPECT_EQ(Before.MaxY, Before.MinY);
      EXPECT_EQ(Turned.MaxX, Turned.MinX);
      EXPECT_EQ(Turned.MaxY - Turned.MinY, Before.MaxX - Before.MinX);
    } else {
      // Standing upright, the post's length lies along y, which the sectors do not divide, so it
      // fills one sector. Tipped over towards x, it covers several.
      EXPECT_EQ(Before.MaxX, Before.MinX);
      EXPECT_GT(Turned.MaxX - Turned.MinX, 2);
    }
    G->Destroy();
    XFreeDestroyedGameObjects();
  }
}

TEST_F(TGameObjectPropertiesTest, TheWorldSideAxisIsUpCrossDirectionOfTheTurnedObject)
{
  AddType("Marker", {{"Idle", ""}});
  TXGameObject* A = FPlayer.CreateGameObject("Kingdom", "Marker", {3, 0, 1});
  ASSERT_NE(A, nullptr);
  // (direction, expected side axis) with up +y.
  const std::pair<TVector3f, TVector3f> Cases[] = {{{0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, -1}}, {{0, 0, -1}, {-1, 0, 0}}};
  for (const auto& [Direction, Side] : Cases) {
    A->Direction()->SetVector(Direction.X, Direction.Y, Direction.Z);
    // The order of the product decides the sign. For direction +x, (0, 1, 0) x (1, 0, 0) gives (0,
    // 0, -1); the other way round it would be +z.
    const TVector3f S = A->GetWorldSideAxis();
    EXPECT_NEAR(S.X, Side.X, 1e-5) << Direction.X << " " << Direction.Z;
    EXPECT_NEAR(S.Y, Side.Y, 1e-5);
    EXPECT_NEAR(S.Z, Side.Z, 1e-5);
  }
}

// The save-state record carries the object's decal (its name and its settings) and its material. A
// reader with a decal reads into it; one without gets one from the decal manager first; both keep the
// read name.
TEST_F(TGameObjectPropertiesTest, TheSavedRecordCarriesTheDecalIntoAnObjectWithOrWithoutOneAndTheMaterialByName)
{
  TXObjectItem* Muddy = AddType("Muddy", {{"Idle", ""}});
  Muddy->Properties()->DecalProperty()->Enabled = true;
  Muddy->Properties()->DecalProperty()->DefaultDecalName = "Mud";
  AddType("Bare", {{"Idle", ""}});
  TXGameObject* A = FPlayer.CreateGameObject("Kingdom", "Muddy", {1, 0, 1});
  ASSERT_TRUE(A && A->Decal());
  // Mud is 3 wide, and a new Muddy object starts with that. A width of 7 after reading can only
  // have come from the record.
  A->Decal()->SetWidth(7);
  A->Decal()->SetTexRollAngle(30);
  const String Name = A->Decal()->DecalName();   // the manager's name for it
  TStringStream S;
  A->WriteToStream(&S);
  for (const char* Type : {"Muddy", "Bare"}) {
    SCOPED_TRACE(Type);
    TXGameObject* B = FPlayer.CreateGameObject("Kingdom", Type, {4, 0, 4});
    ASSERT_TRUE(B);
    // Both readers use the same stream, so it has to be set back to the start each time.
    S.SetPosition(0);
    String Fault;
    ASSERT_TRUE(B->ReadFromStream(&S, &Fault)) << Fault;
    ASSERT_NE(B->Decal(), nullptr);
    EXPECT_EQ(B->Decal()->DecalName(), Name);
    EXPECT_FLOAT_EQ(B->Decal()->Width(), 7);
    EXPECT_FLOAT_EQ(B->Decal()->TexRollAngle(), 30);
    // The record also moved B to where A stood, so the decal must not stay at the place B was
    // created.
    EXPECT_FLOAT_EQ(B->Decal()->Position()->X(), B->Position()->X()) << "it follows the read position";
  }
  // The material goes by its name: one the library holds is taken, the index follows it.
  A->SetMaterialName("Snow");
  ASSERT_EQ(A->GetMaterialName(), "Snow");
  TStringStream M;
  A->WriteToStream(&M);
  M.SetPosition(0);
  // This type has no material property, so Snow cannot come from its defaults.
  TXGameObject* D = FPlayer.CreateGameObject("Kingdom", "Bare", {3, 0, 3});
  ASSERT_TRUE(D->ReadFromStream(&M));
  EXPECT_EQ(D->GetMaterialName(), "Snow");
  // An object without decal still writes the single "null".
  TXGameObject* Plain = FPlayer.CreateGameObject("Kingdom", "Bare", {0, 0, 0});
  TStringStream P;
  Plain->WriteToStream(&P);
  std::vector<String> Trace;
  P.SetPosition(0);
  TXGameObject* C = FPlayer.CreateGameObject("Kingdom", "Bare", {2, 0, 2});
  // The third argument collects a readable line for each value read, which lets the test see that
  // the null decal was really in the record and not just skipped.
  ASSERT_TRUE(C->ReadFromStream(&P, nullptr, &Trace));
  EXPECT_NE(std::find(Trace.begin(), Trace.end(), "decal: \"null\""), Trace.end());
  EXPECT_EQ(C->Decal(), nullptr);
}

TEST_F(TGameObjectPropertiesTest, RelativeGeometryFollowsTheVirtualVectorsAndTheEditorNudges)
{
  AddType("Marker", {{"Idle", ""}});
  TXGameObject* A = FPlayer.CreateGameObject("Kingdom", "Marker", {0, 0, 0});
  TXGameObject* B = FPlayer.CreateGameObject("Kingdom", "Marker", {0, 0, 5});
  ASSERT_TRUE(A && B);
  // Direction +z, up +y: the virtual direction (1, 0, 0) turns into up x direction = +x.
  const TVector3f D = A->GetTransformedVirtualDirection();
  EXPECT_NEAR(D.X, 1, 1e-5);
  EXPECT_NEAR(D.Z, 0, 1e-5);
  // Without another object there is no side, and the answer is 0.
  EXPECT_EQ(A->GetRelativePosition(nullptr), 0);
  EXPECT_EQ(A->GetRelativePosition(B), 1) << "+z lies to the left of a heading of +x";
  B->SetVirtualDirection({0, 0, -1});
  // B's virtual direction comes out as -z in the world, which is a right angle to A's +x.
  EXPECT_NEAR(A->GetRelativeAngle(B), 90, 1e-3);
  A->SetVirtualUp({0, 0, 1});
  EXPECT_NEAR(A->GetTransformedVirtualUp().Z, 1, 1e-5) << "the new up shows at the next query";
  // Moves along the transformed virtual direction, here +x, so x goes from 0 to 2.
  A->VirtualMove(2);
  EXPECT_NEAR(A->Position()->X(), 2, 1e-5);
  // Circling a centre keeps the distance and never passes the pole of the up axis.
  A->Position()->SetAsAffineVector({3, 0, 0});
  // Forty pitches of 10 degrees would add up to 400 and go over the top if nothing stopped them.
  for (int I = 0; I < 40; ++I) {
    A->MoveAround({0, 0, 0}, -10, 15);
    const TVector4f& P = A->Position()->AsVector();
    EXPECT_NEAR(std::sqrt(P.X * P.X + P.Y * P.Y + P.Z * P.Z), 3, 1e-3);
    // The orbit stops 0.025 radians short of the axis, so at radius 3 the height stays below 3 *
    // cos(0.025), about 2.999. The small addition allows for rounding.
    EXPECT_LT(P.Y, 3 * std::cos(0.025f) + 1e-4);
  }
  // No change keeps the place; a turn goes clockwise by -turnDelta about up; a pitch towards up.
  const Single H = 3 * std::sqrt(0.5f);
  // H is 3 * sqrt(0.5), about 2.121: pitching 45 degrees on a circle of radius 3 splits the
  // distance equally between x and y.
  const struct { Single Pitch, Turn; TVector3f Want; } Orbits[] = {
      {0, 0, {3, 0, 0}}, {0, 90, {0, 0, -3}}, {-45, 0, {H, H, 0}}};
  for (const auto& O : Orbits) {
    SCOPED_TRACE(std::to_string(O.Pitch) + " " + std::to_string(O.Turn));
    A->Position()->SetAsAffineVector({3, 0, 0});
    A->MoveAround({0, 0, 0}, O.Pitch, O.Turn);
    EXPECT_NEAR(A->Position()->X(), O.Want.X, 1e-4);
    EXPECT_NEAR(A->Position()->Y(), O.Want.Y, 1e-4);
    EXPECT_NEAR(A->Position()->Z(), O.Want.Z, 1e-4);
  }
  // Quarters of a target for a heading of +x (the direction from the target to the object decides
  // the side); a field of view above 90 degrees counts as 90.
  A->SetVirtualUp({0, 1, 0});
  A->Position()->SetAsAffineVector({0, 0, 0});
  struct TQuarterCase { TVector3f Target; Single Fov; Byte Quarter; };
  // The border cases use (-5, 0, 4.2), which lies about 40 degrees off straight behind. A field of
  // 90 reaches 45 to each side, so it is back; one of 60 reaches 30, so it is right; 120 is cut to
  // 90 and gives back again. A target straight overhead counts as front.
  const TQuarterCase Quarters[] = {
      {{0, 3, 0}, 90, rqFront},     {{5, 0, 0}, 90, rqFront},     {{-5, 0, 0}, 90, rqBack},
      {{0, 0, 5}, 90, rqRight},     {{0, 0, -5}, 90, rqLeft},     {{-5, 0, 4.2f}, 90, rqBack},
      {{-5, 0, 4.2f}, 120, rqBack}, {{-5, 0, 4.2f}, 60, rqRight},
  };
  for (const TQuarterCase& Q : Quarters) {
    SCOPED_TRACE(std::to_string(Q.Target.X) + " " + std::to_string(Q.Target.Z) + " fov " + std::to_string(Q.Fov));
    EXPECT_EQ(A->GetRelativeQuarterToPoint(Q.Fov, Q.Target), Q.Quarter);
    // The same question asked about an object instead of a point. B is put exactly on the target,
    // so both ways must agree.
    B->Position()->SetAsAffineVector(Q.Target);
    EXPECT_EQ(A->GetRelativeQuarterExt(B, Q.Fov), Q.Quarter);
    // The short form takes no field of view and behaves like 90, so it is compared only in those
    // rows.
    if (Q.Fov == 90) {
      EXPECT_EQ(A->GetRelativeQuarter(B), Q.Quarter);
    }
  }
  A->NudgeXPlus();
  A->NudgeZMinus();
  A->ScaleUpXY();
  A->RotateRight();
  // The object stood at the origin, so one nudge each way shows the step of 0.1 directly.
  EXPECT_NEAR(A->Position()->X(), 0.1f, 1e-6);
  EXPECT_NEAR(A->Position()->Z(), -0.1f, 1e-6);
  // One scaling step multiplies x by 1.001. The z scale must not move, since this command works on
  // x and y only.
  EXPECT_NEAR(A->Scale()->X(), 1.001f, 1e-6);
  EXPECT_NEAR(A->Scale()->Z(), 1, 1e-6);
  EXPECT_NEAR(A->RollAngle(), 10, 1e-4);
}


TEST_F(TGameObjectPropertiesTest, ACompletedCollectingPointSendsOnTheMembersStillBeforeIt)
{
  TXObjectItem* Type = AddType("Pikeman", {{"Idle", ""}});
  Type->Properties()->MoveProperty()->Enabled = true;
  TXGroup* Group = FPlayer.AddGroup();
  std::vector<TXGameObject*> Members;
  for (Integer I = 0; I < 3; ++I) {
    TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Pikeman", {Single(I), 0, 0});
    ASSERT_NE(G, nullptr);
    for (Integer P = 0; P < 4; ++P)
      G->TrackPoint()->AddPoint({Single(I), 0, Single(P * 5)});
    // Marks the third of the four points as collecting point 1. The members are then set to index
    // 3, which is already past it.
    G->TrackPoint()->Points[2].GreenIndex = 1;
    G->TrackPoint()->SetCurrentPointIndex(3);
    Group->AddGameObject(G);
    Members.push_back(G);
  }
  // As a new route starts the count.
  Group->CancelCollecting();
  Group->MakeCollectingPoints = true;
  Group->SetCollectingIndex(1);
  Group->SetAlignIndex(1);
  // All three have to report the same point before the group counts it as complete and goes on to
  // the next.
  for (TXGameObject* G : Members)
    Group->MemberReachedCollectingPoint(G, 1);
  EXPECT_EQ(Group->CollectingIndex(), 2);
  for (TXGameObject* G : Members)
    EXPECT_EQ(G->TrackPoint()->CurrentPointIndex(), 3) << "a member past its collecting point keeps its place";
  // The next point: a member still before it is sent on past it.
  Members[0]->TrackPoint()->Points[1].GreenIndex = 2;
  // For this member collecting point 2 is its route point 1, and index 0 is still before that, so
  // completion sends it to the point after, index 2. The other two have no point marked 2 and stay
  // at 3.
  Members[0]->TrackPoint()->SetCurrentPointIndex(0);
  for (TXGameObject* G : Members)
    Group->MemberReachedCollectingPoint(G, 2);
  EXPECT_EQ(Members[0]->TrackPoint()->CurrentPointIndex(), 2);
  EXPECT_EQ(Members[1]->TrackPoint()->CurrentPointIndex(), 3);
  EXPECT_EQ(Group->CollectingIndex(), 3);
}

TEST_F(TGameObjectPropertiesTest, MembersWalkingOverTheirCollectingPointCompleteItOnce)
{
  AddWalkerType("Archer", 0);
  TXGroup* Group = FPlayer.AddGroup();
  // The groups machine: one state counts completions.
  TXStateMachine& Machine = *FMachines.emplace_back(std::make_unique<TXStateMachine>());
  auto* Reached = new TXScriptState;
  Reached->SetName("Reached");
  // Each run of this state adds one to n, so n is the number of completions the group announced.
  Reached->SetCodeText(cCount);
  Machine.AddState(Reached);
  Group->SetStateMachine(&Machine);
  std::vector<TXGameObject*> Members;
  for (Integer I = 0; I < 2; ++I) {
    TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Archer", {0, 0, Single(I * 3)});
    ASSERT_NE(G, nullptr);
    TXTrackPoint* T = G->TrackPoint();
    T->AddPoint({4, 0, Single(I * 3)});
    // The routes end at x = 8 and x = 12. Both pass their collecting point at x = 4 on the way, so
    // the count has to come from walking over it and not from stopping there.
    T->AddPoint({8 + Single(I * 4), 0, Single(I * 3)});   // the second walks farther
    T->Points[0].GreenIndex = 1;
    T->SetCurrentPointIndex(0);
    T->SetMovementMode(mmDoTrackOnce);
    Group->AddGameObject(G);
    Members.push_back(G);
  }
  Group->CancelCollecting();                     // as a new route starts the count
  Group->MakeCollectingPoints = true;
  Group->SetCollectingIndex(1);
  Group->SetAlignIndex(1);
  Group->StateCollectingPointReached = "Reached";
  // Runs until the farther walker has finished. Twelve units in steps of 0.5 are 24 steps, so the
  // limit of 100 frames only ends a walk that never arrives.
  for (int I = 0; I < 100 && Members[1]->TrackPoint()->GetMovementMode() != mmNone; ++I)
    Frame(0.1);
  EXPECT_EQ(Members[1]->TrackPoint()->GetMovementMode(), mmNone);
  // Two members crossed the point, but the group's state ran once.
  EXPECT_EQ(Group->StateMachine()->GetIntValue("n"), 1);
  EXPECT_EQ(Group->CollectingIndex(), 2);
  EXPECT_NEAR(Members[1]->Position()->X(), 12, 0.06f);
}

TEST_F(TGameObjectPropertiesTest, AFollowerKeepsPaceWithItsFlagmanToTheAlignPoint)
{
  AddWalkerType("Rider", 100);
  // One slow speed range, quick to change speed; slowing within 2 of the end.
  TXTrackPointPreset Preset = SampleWalkPreset(0.1f, 0.5f, 0);
  Preset.SlowSpeedDist = 2;
  TXGroup* Group = FPlayer.AddGroup();
  Group->SetMinY(1);
  Group->SetCollectingIndex(1);                  // as a route sets them
  Group->SetAlignIndex(1);
  // Builds a rider with its animation, preset and route and adds it to the group. AGreen is the
  // index of the route point that becomes collecting point 1; a negative value marks none.
  auto Walker = [&](const TVector3f& AAt, const std::vector<TVector3f>& APoints, Integer AGreen) {
    TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Rider", AAt);
    G->LODProxyActor()->SetAnimationMode(aamLoop);
    G->LODProxyActor()->PlayAnimationByName("Walk", true);
    TXTrackPoint* T = G->TrackPoint();
    T->SetPreset(&Preset);
    for (const TVector3f& Q : APoints)
      T->AddPoint(Q);
    if (AGreen >= 0)
      T->Points[size_t(AGreen)].GreenIndex = 1;
    Group->AddGameObject(G);
    return G;
  };
  // The route ends at the collecting point 1 (index 1); the distances stop there.
  TXGameObject* Leader = Walker({0, 0, 0}, {{4, 0, 0}, {8, 0, 0}, {30, 0, 0}}, 1);
  // The first leg takes the follower from x = 0 to its collecting point at x = 20. The flagman has
  // only 8 to go, so the follower must be the faster one to arrive together.
  TXGameObject* Follower = Walker({0, 0, 6}, {{10, 0, 6}, {20, 0, 6}, {40, 0, 6}, {60, 0, 6}}, 1);
  Group->SetFlagman(Leader);
  TXTrackPoint* F = Follower->TrackPoint();
  F->Points[2].GreenIndex = 2;
  F->SetCurrentPointIndex(0);
  F->UpdateTargetPoint();
  F->UpdateMoveDistances();
  EXPECT_NEAR(F->MoveDistanceToEnd, 20, 1e-3) << "to the collecting point, not the route's end";
  EXPECT_NEAR(F->MoveDistanceToAlign, 20, 1e-3);
  // The route now counts up to the second marked point, at x = 40, while the align index stays at
  // 1. This is the only place in the test where the two distances differ.
  Group->SetCollectingIndex(2);
  F->UpdateMoveDistances();
  EXPECT_NEAR(F->MoveDistanceToEnd, 40, 1e-3) << "to the next collecting point";
  EXPECT_NEAR(F->MoveDistanceToAlign, 20, 1e-3) << "to the align point before it";
  Group->SetCollectingIndex(1);
  // The flagman stands: a follower far from the align point hurries at the preset's top speed. (The
  // riders' section runs every 100 ms: frames of 0.15 s update them in each frame.)
  F->SetMovementMode(mmDoTrackOnce);
  // The first number is the length of the frame, the second the running total, so each later call
  // raises the second by 0.15.
  FPlayer.Advance({0.15, 0.15});
  EXPECT_FLOAT_EQ(F->MoveStep, 0.5f) << "the group does not ask for it yet";
  Group->EnabledAlignToFlagman = true;
  FPlayer.Advance({0.15, 0.3});
  EXPECT_FLOAT_EQ(F->MoveStep, Preset.MaxMoveStep);
  // Both walking: the follower's speed is the flagman's scaled by their distances to the align point.
  Leader->TrackPoint()->SetCurrentPointIndex(0);
  Leader->TrackPoint()->SetMovementMode(mmDoTrackOnce);
  FPlayer.Advance({0.15, 0.45});
  const TXTrackPoint* L = Leader->TrackPoint();
  // The distance is the divisor in the next check, so it must not be close to zero.
  ASSERT_GT(L->MoveDistanceToAlign, 1);
  // The follower's distance is well over twice the flagman's, and its speed is the flagman's
  // target speed times that ratio, kept within 0.1 to 1. The tolerance leaves room for the
  // distances changing within the frame.
  EXPECT_NEAR(F->MoveStep, std::clamp(F->MoveDistanceToAlign * L->TargetSpeed / L->MoveDistanceToAlign, 0.1f, 1.0f), 0.02f);
  EXPECT_GT(F->MoveStep, L->MoveStep) << "the follower, farther from the align point, walks faster";
  // Without the flag the follower returns to its own pace.
  Group->EnabledAlignToFlagman = false;
  FPlayer.Advance({0.15, 0.6});
  EXPECT_FLOAT_EQ(F->MoveStep, 0.5f);
  EXPECT_EQ(Group->UnitMaxAlign(), Follower) << "the rear member is the one farthest from the align point";
  EXPECT_EQ(Group->UnitMinAlign(), Leader);
}

TEST_F(TGameObjectPropertiesTest, AnAutomaticChildWearsItsEntrysMaterialOnTheVariantOfItsMesh)
{
  TXObjectItem* Parent = AddType("Keep", {});
  TXObjectItem* Guard = AddType("Sentry", {});
  TXMaterialProperty* Materials = Guard->Properties()->MaterialProperty();
  Materials->Enabled = true;
  // One entry for each mesh variant, all Green, so that any other look on a child must come from
  // the parent's entry.
  for (Integer I = 0; I < 3; ++I)
    Materials->AddMesh()->DefaultMaterialName = "Green";
  TXAutoChildrenProperty* Auto = Parent->Properties()->AutoChildrenProperty();
  Auto->Enabled = true;
  TXMeshChildrenProperty* Mesh = Auto->AddMesh();
  // Three ways to choose the look: a fixed name, a random pick from a list, and neither, which
  // falls back on the type's own Green. The random list holds only Ice, so that result is certain
  // as well.
  const struct { const char* Mesh; const char* Material; bool Random; const char* Want; } Cases[] = {
      {"BodyB", "Snow", false, "Snow"}, {"BodyC", "", true, "Ice"}, {"BodyC", "", false, "Green"}};
  for (const auto& C : Cases) {
    TXChildProperty* E = Mesh->AddChild();
    E->RaceName = "Kingdom";
    E->BaseName = "Sentry";
    E->DefaultMeshName = C.Mesh;
    E->DefaultMaterialName = C.Material;
    E->RandomMaterialName = C.Random;
    if (C.Random)
      E->Materials.Add("Ice");
  }
  TXGameObject* K = FPlayer.CreateGameObject("Kingdom", "Keep", {0, 0, 0});
  ASSERT_NE(K, nullptr);
  ASSERT_EQ(K->GetChildCount(), 3);
  for (Integer I = 0; I < 3; ++I) {
    EXPECT_EQ(K->GetChild(I)->GetActorName(), Cases[I].Mesh) << I;
    EXPECT_EQ(K->GetChild(I)->GetMaterialName(), Cases[I].Want) << I;
  }
  // The type's own entries are left as they were.
  EXPECT_EQ(Materials->GetMesh(1)->DefaultMaterialName, "Green");
}
