// The LOD actor library: names, the library and rule files, loading on request, animation groups
// and material library interfaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/mesh/model_files.h"
#include "qvrbase/mesh/render_seams.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "rtl/streams.h"
#include "rtl/strings.h"
#include "test_support.h"
#include "tools/model-gen/model_samples.h"

namespace {

// Material library interfaces over plain material libraries, found by name in any case; like the
// game's, the collection is a persistent object and each interface stands for one (its library).
class TTestInterface : public TXMaterialInterfaceLink
{
public:
  bool GetMaterialLibraryInterfaceLoaded() const override { return Loaded; }
  // Keeps the flag and loads nothing, so a test can see whether the actor asked for its interface.
  void SetMaterialLibraryInterfaceLoaded(bool AValue) override { Loaded = AValue; }
  TQVRMaterialLibrary* MaterialLibrary() const override { return Library.get(); }
  // The library stands for the interface, so a published property that gives the interface reads
  // as this library.
  TPersistent* InterfaceObject() const override { return Library.get(); }
  bool Loaded = false;
  std::unique_ptr<TQVRMaterialLibrary> Library = std::make_unique<TQVRMaterialLibrary>(nullptr);
};

class TTestInterfaces : public TPersistent, public TXMaterialInterfaceLookup
{
public:
  TXMaterialInterfaceLink* FindItemByName(const String& AName) override
  {
    // The interface handed out belongs to the collection, so callers must not free it. Any other
    // name gives null.
    return SameText(AName, "units") ? &Units : nullptr;
  }
  TTestInterface Units;
};

// Makes a temporary folder the program folder and puts one mesh and one actor file there. Log
// messages are gathered in Log, so a test can check what was reported.
class TLibraryFolder : public testing::Test
{
protected:
  void SetUp() override
  {
    // The formats are registered before any actor is loaded, so that the .osm mesh named in the
    // actor file finds its reader.
    RegisterModelFileFormats();
    FOldFolder = NativeProgramFolder();
    SetNativeProgramFolder(FTemp.Str());
    // The sink holds a pointer to this fixture, so TearDown has to put the old one back before the
    // fixture is destroyed. The program folder is global as well and is restored there.
    FOldSink = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) { Log += AMessage + "\n"; });
    std::filesystem::create_directories(FTemp.Path() / "actors");
    Write("actors/bar.osm", SampleMorphBarOSM(3, 4));
    Write("actors/knight.actor", "section.begin\r\n"
                                 "  ActorList.Items.0.LODList.Items.0.DistanceMin = 0\r\n"
                                 "  ActorList.Items.0.LODList.Items.0.DistanceMax = 100\r\n"
                                 "  ActorList.Items.0.LODList.Items.0.MeshObjects.LoadFromFile = .\\actors\\bar.osm\r\n"
                                 "section.end\r\n");
  }
  void TearDown() override
  {
    SetDebugLogSink(FOldSink);
    SetNativeProgramFolder(FOldFolder);
  }
  void Write(const String& AName, const String& ABytes)
  {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the folder index is dropped. An index made earlier would not list the new file.
    std::ofstream(FTemp.Path() / AName, std::ios::binary) << ABytes;
    InvalidateFolderIndexTree(FTemp.Str());
  }
  static void Read(TXLODActorLibrary& ALibrary, const String& AText)
  {
    TStringStream S(AText);
    ALibrary.LoadFromStream(&S);
  }
  static void Rules(TXLODActorLibrary& ALibrary, const String& AText)
  {
    TStringStream S(AText);
    ALibrary.LoadAAGroupPatterns(&S);
  }

  TTempFolder FTemp;
  String FOldFolder;
  TDebugLogSink FOldSink;
  String Log;
  // Declared last and therefore destroyed first, while the temporary folder still exists.
  TXLODActorLibrary Library;
};

// Items 0 and 2 have the same name but for case, and item 2 has no group. Item 1 holds requests
// back and names no file, so it cannot load.
const char* const cLibraryFile = "section.begin\r\n  LODActorName = knight_walk\r\n"
                                 "  LODActorFileName = .\\actors\\knight.actor\r\n  AAGroup = 0\r\nsection.end\r\n"
                                 "section.begin\r\n  LODActorName = knight_fight\r\n  HoldRequested = True\r\n"
                                 "  AAGroup = 1\r\nsection.end\r\n"
                                 "section.begin\r\n  LODActorName = Knight_Walk\r\nsection.end\r\n";

} // namespace

TEST_F(TLibraryFolder, NamesFindTheLowestIndexAndTheIndexIsRebuiltAfterAnAdd)
{
  Read(Library, cLibraryFile);
  ASSERT_EQ(Library.Count(), 3);
  // Items 0 and 2 both match without regard to case, and the lower index wins.
  EXPECT_EQ(Library.IndexOfName("KNIGHT_WALK"), 0);
  EXPECT_EQ(Library.IndexOfName(""), -1);
  EXPECT_EQ(Library.FindByName("nobody"), nullptr);
  TXLODActorLibItem* New = Library.AddItem();
  EXPECT_EQ(New->LibActorName(), "LibActor4");
  // Renamed after the add but before the next search, and still found under the new name: the
  // index is rebuilt by the search that follows an add, not by the add itself.
  New->SetLibActorName("archer");
  EXPECT_EQ(Library.FindByName("archer"), New);
  New->SetLibActorName("bowman");
  EXPECT_EQ(Library.FindByName("bowman"), nullptr);   // listed under its old name until the next add
  EXPECT_EQ(Library.FindByName("archer"), New);
  Library.AddItem();
  EXPECT_EQ(Library.FindByName("bowman"), New);
  // The first item of an empty library is LibActor1.
  TXLODActorLibrary Empty;
  EXPECT_EQ(Empty.AddItem()->LibActorName(), "LibActor1");
}

TEST_F(TLibraryFolder, TheLibraryFileAppendsAndSavesGroupsOnlyWhereSet)
{
  Read(Library, cLibraryFile);
  Read(Library, cLibraryFile);
  EXPECT_EQ(Library.Count(), 6);
  EXPECT_TRUE(Library.GetItem(1)->HoldRequested());
  // An item whose entry has no group line gets -1, which means no group and is not written when
  // saving.
  EXPECT_EQ(Library.GetItem(2)->AAGroup(), -1);
  TStringStream Out;
  Library.SaveToStream(&Out);
  const String Text = Out.DataString();
  TXLODActorLibrary Again;
  Read(Again, Text);
  ASSERT_EQ(Again.Count(), 6);
  EXPECT_EQ(Again.GetItem(1)->AAGroup(), 1);
  EXPECT_EQ(Again.GetItem(2)->AAGroup(), -1);
  EXPECT_EQ(Again.GetItem(0)->LODActorFileName(), ".\\actors\\knight.actor");
  size_t Groups = 0;
  for (size_t P = Text.find("AAGroup"); P != String::npos; P = Text.find("AAGroup", P + 1))
    ++Groups;
  // Two of the three items have a group and the file was read twice, so four lines are expected.
  // Writing -1 as well would make six.
  EXPECT_EQ(Groups, 4u);
}

TEST_F(TLibraryFolder, ActorsLoadOnRequestAndUnloadWithTheMap)
{
  Read(Library, cLibraryFile);
  TXLODActorLibItem* Knight = Library.GetItem(0);
  TXLODActor* Actor = Knight->LODActor();
  EXPECT_EQ(Actor->LibItemOwner, Knight);
  EXPECT_EQ(Actor->MeshObjectsLibrary, &Library.MeshObjectsLibrary());
  Knight->FlagRequested();
  // The state is a set of bits: 2 for requested and 1 for loaded, so 3 is both.
  EXPECT_EQ(Knight->State(), 2);
  Knight->SetLODActorLoaded(true);
  EXPECT_EQ(Knight->State(), 3);
  EXPECT_EQ(Actor->ActorCount(), 1);
  // The mesh goes into the pool of the library, which its actors share, and not into the actor
  // alone.
  EXPECT_EQ(Library.MeshObjectsLibrary().GetCount(), 1);
  const Integer Loads = Knight->LoadRequests();
  Knight->SetLODActorFileName(".\\ACTORS\\KNIGHT.ACTOR");
  EXPECT_EQ(Knight->LoadRequests(), Loads);   // the same name in other case does not reload
  Knight->SetLODActorLoaded(true);
  EXPECT_EQ(Knight->LoadRequests(), Loads);   // loaded: only the request bit

  // A held item ignores requests; an item without a file stays requested only.
  TXLODActorLibItem* Held = Library.GetItem(1);
  Held->FlagRequested();
  EXPECT_EQ(Held->State(), 0);
  // A direct load passes over the hold but fails without a file. The request bit it set stays, so
  // the state is 2.
  EXPECT_FALSE(Held->LoadLODActor());
  EXPECT_EQ(Held->State(), 2);

  // Clears both bits, the actor's variants and the shared meshes, but keeps the items and their
  // actors, so the same pointers can load again below.
  Library.UnloadAll();
  EXPECT_EQ(Knight->State(), 0);
  EXPECT_EQ(Actor->ActorCount(), 0);
  EXPECT_EQ(Library.MeshObjectsLibrary().GetCount(), 0);

  // The published state loads the actor again; the request bit and the hold are read-only.
  const TMetaClass& Class = TXLODActorLibItem::StaticClass();
  Class.FindProperty("LODActorLoaded")->Set(*Knight, TPropValue(Int64(1)));
  EXPECT_EQ(Knight->State(), 3);
  EXPECT_EQ(std::get<Int64>(Class.FindProperty("LODActorRequested")->Get(*Knight)), 1);
  // An empty Set marks a property that can be read but not assigned.
  EXPECT_FALSE(Class.FindProperty("LODActorRequested")->Set);
  EXPECT_FALSE(Class.FindProperty("HoldRequested")->Set);
  EXPECT_EQ(std::get<TPersistent*>(Class.FindProperty("LODActor")->Get(*Knight)), Actor);
}

TEST_F(TLibraryFolder, GroupMembersSwapTheirPatternInTheName)
{
  Read(Library, cLibraryFile);
  Rules(Library, "section.begin\r\n  _walk = 0\r\n  _fight = 1\r\nsection.end\r\n");
  // A member is found by swapping its group's pattern in the name for that of another group:
  // knight_walk with _walk replaced by _fight gives knight_fight. Patterns and items must both be
  // read before this call.
  Library.BuildAAGroups();
  TXLODActor* Walk = Library.GetItem(0)->LODActor();
  ASSERT_EQ(Walk->AAGroups.size(), 2u);
  // There is one slot for each pattern, and an actor stands in the slot of its own group.
  EXPECT_EQ(Walk->AAGroups[0], Walk);
  EXPECT_EQ(Walk->AAGroups[1], Library.GetItem(1)->LODActor());
  EXPECT_EQ(Library.GetItem(1)->LODActor()->AAGroups[0], Walk);
  // The name contains _walk, but the group decides: with -1 the slots stay null.
  EXPECT_EQ(Library.GetItem(2)->LODActor()->AAGroups[0], nullptr);   // no group of its own
}

TEST_F(TLibraryFolder, RuleFilesSkipBadNumbersAndGroupsAboveTheCeiling)
{
  Rules(Library, "section.begin\r\n  _walk = 0\r\n  _fight = 2\r\n  _oops = x\r\n  _neg = -1\r\n"
                 "  _huge = 2000000000\r\nsection.end\r\n");
  // The list reaches up to the highest group accepted, 2, which makes three slots. The text value,
  // the negative number and the one above the ceiling are skipped; without the ceiling _huge would
  // ask for two thousand million slots.
  ASSERT_EQ(Library.AAGroupPatterns().size(), 3u);
  EXPECT_EQ(Library.AAGroupPatterns()[1], "");
  EXPECT_EQ(Library.AAGroupPatterns()[2], "_fight");
  EXPECT_NE(Log.find("_huge"), String::npos) << Log;
  // An item in the empty group keeps its name in every slot: it finds itself.
  TXLODActorLibItem* Item = Library.AddItem();
  Item->SetLibActorName("knight");
  Item->SetAAGroup(1);
  EXPECT_EQ(Library.FindAAGroupMember(Item, 0), Item);
  // A slot past the end of the list gives null.
  EXPECT_EQ(Library.FindAAGroupMember(Item, 5), nullptr);
}

TEST_F(TLibraryFolder, InterfacesGiveTheActorMaterialItsLibraryAndLoadWithTheActor)
{
  TTestInterfaces Interfaces;
  Read(Library, cLibraryFile);
  TXLODActorLibItem* Knight = Library.GetItem(0);
  Knight->SetMaterialLibraryInterfaceName("Units");
  EXPECT_EQ(Knight->MaterialLibraryInterface(), nullptr);   // no collection yet
  const TMetaClass& Item = TXLODActorLibItem::StaticClass();
  const auto Published = [&](const char* AName) { return std::get<TPersistent*>(Item.FindProperty(AName)->Get(*Knight)); };
  EXPECT_EQ(Published("MaterialLibraryInterfaceCollection"), nullptr);
  // The interface name was set before there was a collection, so setting the collection has to
  // look up the names of existing items again and pass the library on to the actor's material.
  Library.SetMaterialLibraryInterfaceCollection(&Interfaces);
  EXPECT_EQ(Knight->MaterialLibraryInterface(), &Interfaces.Units);
  EXPECT_EQ(Published("MaterialLibraryInterfaceCollection"), static_cast<TPersistent*>(&Interfaces));
  EXPECT_EQ(Published("MaterialLibraryInterface"), Interfaces.Units.Library.get());
  EXPECT_FALSE(Item.FindProperty("MaterialLibraryInterface")->Set);
  EXPECT_EQ(Knight->LODActor()->Material()->MaterialLibrary(), Interfaces.Units.Library.get());
  Knight->SetLODActorLoaded(true);
  EXPECT_TRUE(Interfaces.Units.Loaded);
  // A name the collection does not know clears the link, and the material loses its library
  // instead of keeping the former one.
  Knight->SetMaterialLibraryInterfaceName("none");
  EXPECT_EQ(Knight->LODActor()->Material()->MaterialLibrary(), nullptr);
  EXPECT_EQ(Published("MaterialLibraryInterface"), nullptr);

  TXDummyCollection Parent(nullptr);
  // The parent is given to the actors that exist and is remembered for later ones, as the added
  // item shows.
  Library.SetDummyCollection(&Parent);
  EXPECT_EQ(Knight->LODActor()->Parent(), &Parent);
  EXPECT_EQ(Library.AddItem()->LODActor()->Parent(), &Parent);
  // The parent is local to the test and the library is not, so every actor is detached before the
  // parent is destroyed.
  Library.SetDummyCollection(nullptr);
  EXPECT_EQ(Parent.Count(), 0);
}

TEST_F(TLibraryFolder, AssignedItemsShareTheirActorsVariants)
{
  Read(Library, cLibraryFile);
  Library.GetItem(0)->SetLODActorLoaded(true);
  {
    TXLODActorLibrary Copy;
    Copy.Assign(&Library);
    ASSERT_EQ(Copy.Count(), 3);
    EXPECT_EQ(Copy.GetItem(0)->State(), 3);
    // The copy points at the same variant and does not load a second one, which is why its item is
    // in state 3 without a load.
    EXPECT_EQ(Copy.GetItem(0)->LODActor()->GetActor(0), Library.GetItem(0)->LODActor()->GetActor(0));
    EXPECT_EQ(Copy.FindByName("knight_fight"), Copy.GetItem(1));
  }
  // The copy is gone by now, and its end must not have emptied the variant the original still
  // uses.
  EXPECT_GT(Library.GetItem(0)->LODActor()->GetLODActorItem(0, 0)->MeshObjects().Count(), 0);
}

// The sample project's actors, read from the source tree.
TEST(TXLODActorLibrarySample, TheKnightLoadsItsThreeLevelsItsImposterAndItsGroup)
{
  const String Old = NativeProgramFolder();
  SetNativeProgramFolder(TERVANE_SOURCE_DIR);
  RegisterModelFileFormats();
  {
    // The block destroys the library before the program folder is set back.
    TXLODActorLibrary Library;
    Library.LoadAAGroupPatternsFromFile(".\\data\\actors\\aagroups.cfg");
    Library.LoadFromFile(".\\data\\actors\\actors.medium.cfg");
    // Called last because it needs the patterns from the first file as well as the names and
    // groups of the items from the second.
    Library.BuildAAGroups();
    TXLODActorLibItem* Knight = Library.FindByName("knight");
    ASSERT_NE(Knight, nullptr);
    EXPECT_TRUE(Knight->LoadLODActor());
    TXLODActor* Actor = Knight->LODActor();
    ASSERT_EQ(Actor->ActorCount(), 1);
    TXLODActorCollection* Body = Actor->GetActor(0);
    ASSERT_EQ(Body->Count(), 3);
    EXPECT_EQ(Body->GetLODItem(0)->ListMode(), 0);   // morph near
    EXPECT_EQ(Body->GetLODItem(1)->ListMode(), 2);   // skinned middle
    EXPECT_EQ(Body->GetLODItem(2)->ListMode(), 0);   // pooled far, drawn as the near level it shares
    // The far level has no mesh data of its own: both levels return the same pointer, so a change
    // to one would show in the other.
    EXPECT_EQ(Body->GetLODItem(0)->MeshData(), Body->GetLODItem(2)->MeshData());
    EXPECT_GT(Body->GetLODItem(1)->MeshObjects().Count(), 0);
    EXPECT_TRUE(Body->Impostored);
    EXPECT_EQ(Actor->Animations()->Count(), 2);
    EXPECT_EQ(Actor->Animations()->GetItem(1)->AAGroup(), 1);
    EXPECT_GT(Actor->TransformationFrameList().GetTransformCount(), 0);
    EXPECT_EQ(Actor->AAGroups.size(), 2u);
    // Slot 1 is the fight group, whose member was found by name although only the knight itself
    // was loaded here.
    EXPECT_EQ(Actor->AAGroups[1], Library.FindByName("knight_fight")->LODActor());
  }
  SetNativeProgramFolder(Old);
}
