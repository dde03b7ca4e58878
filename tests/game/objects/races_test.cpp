/*
 * Loads, searches, copies and saves races and the object types they hold, using text files the
 * tests write first. Data runs down a chain of names: a races file names a race's state machine
 * and collection files, the collection names one property file per type, and a property file may
 * name a script. The types' machines draw their states from one library held by TXRaces, while
 * base name and category lookups go through a race's collection. Files must be written before the
 * load that reaches their names.
 */
#include "game/objects/races.h"

#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "game/objects/state_machine_property.h"
#include "objects_fixture.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace {

// The helpers spell out the text forms by hand, so loading is checked against text that no save
// routine of the tested classes produced.
class TRacesTest : public TObjectsFixture
{
protected:
  // A property file of one type: its base name, category and optional script.
  void WriteType(const String& AFile, const String& ABaseName, const String& ACategory, const String& AScript = String())
  {
    // The actor name is derived from the base name: "Knight" gives "KnightModel". A test that
    // wants the actor found must add a library entry of exactly that derived name.
    String Text = "section.begin\r\n   ClassName = MainProperty\r\n   BaseName = " + ABaseName +
                  "\r\nsection.end\r\n\r\nsection.begin\r\n   ClassName = StringProperty\r\n   CategorieName = " +
                  ACategory + "\r\nsection.end\r\n\r\nsection.begin\r\n   ClassName = ActorProperty\r\n"
                  "   LODActorName = " + ABaseName + "Model\r\nsection.end\r\n";
    // Without a script the StateMachineProperty section is left out altogether, rather than
    // written with an empty file name.
    if (!AScript.empty())
      Text += "\r\nsection.begin\r\n   ClassName = StateMachineProperty\r\n   Enabled = True\r\n"
              "   StateMachine.LoadFromFile = " + AScript + "\r\nsection.end\r\n";
    Write(AFile, Text);
  }
  // Numbers the entries from 0 in the order given, so the position in AProperties becomes the
  // type's index after loading. The blank line at the end matters: one test compares this text
  // byte for byte with a saved collection.
  void WriteCollection(const String& AFile, std::initializer_list<const char*> AProperties)
  {
    String Text = "section.begin\r\n   ObjectItems : struct.begin\r\n";
    int I = 0;
    for (const char* P : AProperties)
      Text += "      [" + std::to_string(I++) + "].PropertiesFileName = " + P + "\r\n";
    Write(AFile, Text + "   struct.end\r\nsection.end\r\n\r\n");
  }
  // Writes the smallest useful machine: one section defines the state, and a second names that
  // same state as current.
  void WriteMachine(const String& AFile, const String& AState)
  {
    Write(AFile, "section.begin\r\n   Name = " + AState + "\r\nsection.end\r\n\r\nsection.begin\r\n"
                 "   CurrentState = " + AState + "\r\nsection.end\r\n");
  }
};

} // namespace

// Follows one races file through all its levels. Race 0 has everything, race 1 has a collection
// file that does not exist, and race 2 repeats race 0's name in another case.
TEST_F(TRacesTest, ARacesFileLoadsItsRacesMachinesAndTypes)
{
  WriteMachine("races/k/global.aix", "Start");
  WriteMachine("races/k/unit.aix", "Walk");
  WriteType("races/k/knight.prop", "Knight", "Units", ".\\races\\k\\unit.aix");
  // Same script as the knight's but in other letter case; the library count of 2 further down
  // holds only if both spellings lead to one entry.
  WriteType("races/k/archer.prop", "Archer", "Units", ".\\RACES\\K\\UNIT.aix");
  WriteType("races/k/tower.prop", "Tower", "Buildings");
  WriteCollection("races/k/objects.cfg", {".\\races\\k\\knight.prop", ".\\races\\k\\archer.prop",
                                          ".\\races\\k\\tower.prop", ".\\races\\k\\missing.prop"});
  // The two "*" children of Description become two lines, each ended by a line break. Kingdom
  // gives no Priority and no GroupsStateMachineInterval, so the 100 and 500 expected below are
  // defaults.
  Write("races/races.cfg",
        "section.begin\r\n   Name = Kingdom\r\n   Description : struct.begin\r\n      * = first\r\n      * = second\r\n"
        "   struct.end\r\n   Enabled = True\r\n   GlobalStateMachine.LoadFromFile = .\\races\\k\\global.aix\r\n"
        "   ObjectCollection.LoadFromFile = .\\races\\k\\objects.cfg\r\n   GlobalStateMachineInterval = 250\r\n"
        "section.end\r\n\r\n"
        "section.begin\r\n   Name = Wilds\r\n   Priority = 5\r\n   Tag = 7\r\n"
        "   ObjectCollection.LoadFromFile = .\\races\\w\\none.cfg\r\nsection.end\r\n\r\n"
        "section.begin\r\n   Name = kingdom\r\nsection.end\r\n");
  // Declared before Races, which gets a pointer to it: locals are destroyed in reverse order, so
  // the library outlives its user.
  TXLODActorLibrary Actors;
  Actors.AddItem()->SetLibActorName("KnightModel");
  TXRaces Races(&Actors);
  Races.LoadFromFile(Name("races/races.cfg"));
  ASSERT_EQ(Races.GetRaceCount(), 3);
  // Both race 0 and race 2 match when case is ignored, and the earlier one must win.
  TXRace* K = Races.RaceByName("KINGDOM");
  EXPECT_EQ(K, Races.GetRace(0));
  EXPECT_EQ(K->Description, "first\r\nsecond\r\n");
  EXPECT_EQ(K->Priority, 100);
  EXPECT_TRUE(K->Enabled);
  EXPECT_EQ(K->GlobalStateMachineInterval, 250);
  EXPECT_EQ(K->GroupsStateMachineInterval, 500);
  EXPECT_EQ(K->GlobalStateMachine()->GetCurrentStateName(), "Start");
  EXPECT_EQ(K->GlobalStateMachine()->Owner(), nullptr);
  EXPECT_EQ(K->DisplayName(), "0 - Kingdom");
  // A collection file that cannot be loaded leaves the race in place with no types and an empty
  // file name; the rest of its section still counts.
  TXRace* W = Races.GetRace(1);
  EXPECT_EQ(W->Priority, 5);
  EXPECT_EQ(W->Tag, 7);
  EXPECT_EQ(W->CountObjectCollection(), 0);
  EXPECT_EQ(W->ObjectCollection()->FileName(), "");
  EXPECT_EQ(Races.GetRace(2)->Tag, 0);

  // Four types (the missing property file gives defaults); both units share the library's states
  // (the file named in two spellings of case) and have machines of their own.
  ASSERT_EQ(K->CountObjectCollection(), 4);
  EXPECT_EQ(K->ObjectCollection()->FileName(), Name("races\\k\\objects.cfg"));
  TXObjectItem* Knight = K->FindObjectByBaseName("knight");
  TXObjectItem* Archer = K->FindObjectByBaseName("ARCHER");
  ASSERT_NE(Knight, nullptr);
  ASSERT_NE(Archer, nullptr);
  EXPECT_EQ(Knight->RaceName(), "Kingdom");
  EXPECT_EQ(Knight->DisplayName(), "0 - 0 - Knight");
  TXStateMachine* KM = Knight->Properties()->StateMachineProperty()->StateMachine();
  TXStateMachine* AM = Archer->Properties()->StateMachineProperty()->StateMachine();
  EXPECT_NE(KM, AM);
  EXPECT_EQ(KM->GetState(0), AM->GetState(0));
  // One entry for global.aix and one for unit.aix, although three machines were loaded from them.
  EXPECT_EQ(Races.StateMachineLibrary()->GetCount(), 2);
  EXPECT_EQ(K->GetObjectItem(3)->PropertiesFileName(), Name("races\\k\\missing.prop"));
  EXPECT_EQ(K->GetObjectBaseName(3), "");
  // Index 9 is past the four types and gives an empty string, just as the type with no property
  // file does at index 3.
  EXPECT_EQ(K->GetObjectBaseName(9), "");

  // The level-of-detail library entry: found and cached for the knight, none for the archer.
  EXPECT_EQ(Knight->LODActorLibItem(), Actors.GetItem(0));
  // A request gives the item's actor (not loaded yet) and flags the item.
  EXPECT_EQ(Knight->LODActorRequest(), Actors.GetItem(0)->LODActor());
  EXPECT_TRUE(Actors.GetItem(0)->LODActorRequested());
  EXPECT_FALSE(Actors.GetItem(0)->LODActorLoaded());
  Knight->LODActor();
  // One load request in total, after both the LODActorRequest and the LODActor call.
  EXPECT_EQ(Actors.GetItem(0)->LoadRequests(), 1);
  EXPECT_EQ(Archer->LODActorLibItem(), nullptr);
  EXPECT_FALSE(Archer->LODActorLoaded());
  EXPECT_EQ(Archer->LODActorFileName(), "");

  TStringList Categories;
  K->ObjectCollection()->ListCategories(Categories, "");
  // Each category appears once, in order of first use. The empty third line comes from the type
  // whose property file is missing.
  EXPECT_EQ(Categories.Text(), "Units\r\nBuildings\r\n\r\n");
  K->ObjectCollection()->ListCategories(Categories, "Wilds");
  // The list held three lines before this call, so a filter that matches nothing must also clear
  // what was there.
  EXPECT_EQ(Categories.Count(), 0);
  std::vector<TXObjectItem*> Units;
  K->ObjectCollection()->ListCategoryItems(Units, "UNITS");
  EXPECT_EQ(Units, (std::vector<TXObjectItem*>{Knight, Archer}));
}

// A lookup ignores case, returns the lowest matching index, and must stay right when a type is
// renamed or deleted after an earlier lookup.
TEST_F(TRacesTest, BaseNameLookupsFindTheEarliestTypeAndNeverAStaleOne)
{
  TXObjectCollection C;
  C.AddItem()->SetBaseName("Wolf");
  C.AddItem()->SetBaseName("WOLF");
  C.AddItem()->SetBaseName("");
  EXPECT_EQ(C.IndexOfBaseName("wolf"), 0);
  // Type 2 does have an empty base name, yet searching for an empty name finds nothing.
  EXPECT_EQ(C.IndexOfBaseName(""), -1);
  C.GetItem(0)->SetBaseName("Bear");            // renamed after the index was built
  // With type 0 now "Bear", the search has to fall through to "WOLF" at index 1.
  EXPECT_EQ(C.IndexOfBaseName("Wolf"), 1);
  EXPECT_EQ(C.IndexOfBaseName("bear"), 0);
  C.Delete(0);
  EXPECT_EQ(C.IndexOfBaseName("Bear"), -1);
  // Deleting type 0 moves "WOLF" from index 1 to 0, so a remembered index would point past the
  // end.
  EXPECT_EQ(C.FindByBaseName("wolf"), C.GetItem(0));
}

TEST_F(TRacesTest, CollectionsSaveTheirTypesAndRacesRenameAndCopyThem)
{
  WriteType("a.prop", "A", "X");
  WriteType("b.prop", "B", "Y");
  WriteCollection("objects.cfg", {".\\a.prop", ".\\b.prop"});
  Write("gap.cfg", "section.begin\r\n   ObjectItems : struct.begin\r\n      [0].Other = x\r\n"
                   "      [1].PropertiesFileName = .\\a.prop\r\n   struct.end\r\nsection.end\r\n");
  TXRaces Races;
  TXRace* R = Races.AddRace();
  R->Name = "Kingdom";
  R->ObjectCollection()->LoadFromFile(Name("objects.cfg"));
  R->ObjectCollection()->SaveToFile(Name("again.cfg"));
  TXObjectCollection Back;
  Back.LoadFromFile(Name("again.cfg"));
  ASSERT_EQ(Back.Count(), 2);
  EXPECT_EQ(Back.GetItem(0)->PropertiesFileName(), ".\\a.prop");
  EXPECT_EQ(Back.GetItem(1)->PropertiesFileName(), ".\\b.prop");
  EXPECT_EQ(Read("again.cfg"), Read("objects.cfg"));
  // Back already holds two types; ending with one shows that loading replaces the contents instead
  // of adding to them.
  Back.LoadFromFile(Name("gap.cfg"));
  EXPECT_EQ(Back.Count(), 1);                   // a child without "PropertiesFileName" adds nothing

  R->ObjectCollection()->SetRace(R);
  EXPECT_EQ(R->GetObjectItem(1)->RaceName(), "Kingdom");

  // The interval of 900 and the tag of 3 differ from the 500 and 0 a race has by default, so a
  // field that Assign skipped would show.
  R->GroupsStateMachineEnabled = true;
  R->GlobalStateMachineInterval = 100;
  R->GroupsStateMachineInterval = 900;
  R->Tag = 3;
  TXRace* Copy = Races.AddRace();
  Copy->Assign(R);
  EXPECT_TRUE(Copy->GroupsStateMachineEnabled);
  EXPECT_EQ(Copy->GlobalStateMachineInterval, 100);
  EXPECT_EQ(Copy->GroupsStateMachineInterval, 900);
  EXPECT_EQ(Copy->Tag, 3);
  EXPECT_EQ(Copy->CountObjectCollection(), 2);
  // The copied collection must belong to the copy, not to the race it was copied from.
  EXPECT_EQ(Copy->ObjectCollection()->Race(), Copy);
  // Frees the source race, so R must not be used from here on. The copy's collection still reports
  // the name, which it now gets from its own race.
  Races.DeleteRace(0);
  EXPECT_EQ(Copy->ObjectCollection()->RaceName(), "Kingdom");

  // The races file keeps every race's names.
  Races.SaveToFile(Name("races.cfg"));
  TXRaces Loaded;
  Loaded.LoadFromFile(Name("races.cfg"));
  Loaded.SaveToFile(Name("races2.cfg"));
  EXPECT_EQ(Read("races2.cfg"), Read("races.cfg"));
}

TEST_F(TRacesTest, ContentNamesOutsideTheProgramFolderAreRefused)
{
  // The file really exists here, so the empty file name expected below comes from the refusal and
  // not from a file that was not found.
  TTempFolder Outside;
  std::ofstream(Outside.Path() / "objects.cfg") << "section.begin\r\nsection.end\r\n";
  Write("races.cfg", "section.begin\r\n   Name = R\r\n   ObjectCollection.LoadFromFile = " + Outside.Str() +
                         "/objects.cfg\r\nsection.end\r\n");
  WriteCollection("objects.cfg", {"..\\..\\etc\\passwd"});
  TXRaces Races;
  Races.LoadFromFile(Name("races.cfg"));
  EXPECT_EQ(Races.GetRace(0)->ObjectCollection()->FileName(), "");
  Races.GetRace(0)->ObjectCollection()->LoadFromFile(Name("objects.cfg"));
  // A refused property file does not remove its type: the item stays in the collection and keeps
  // the name as written, so saving would not lose it.
  EXPECT_EQ(Races.GetRace(0)->CountObjectCollection(), 1);
  EXPECT_EQ(Races.GetRace(0)->GetObjectItem(0)->PropertiesFileName(), "..\\..\\etc\\passwd");
  // One refusal for the collection's full path outside the folder, one for the property name that
  // climbs out with "..".
  EXPECT_EQ(LogCount("is refused"), 2);
}
