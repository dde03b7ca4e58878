// The race list and object collection windows in this process over a copy of the sample project:
// proposals, searches, the last type removed, the modified flag across a nested editor, races and
// types the map uses kept from being freed, and files that do not read refused whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>

#include <fstream>
#include <random>

#include "game/objects/object_collection.h"
#include "platform/paths.h"
#include "player_windows_fixture.h"

namespace {

class TRaceFormsTest : public TPlayerWindowsTest
{
protected:
  TFormRaceList& RaceList()
  {
    TFormRaceList& R = *GetFormRaceList();
    R.SetClassRaces(&Races());
    R.show();
    return R;
  }
  static void SelectRace(TFormRaceList& R, int ARow)
  {
    R.ListBoxRaceList->setCurrentRow(ARow);
    R.ListBoxRaceListClick();
  }
  String File(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }
  void Noise(const char* AName) const
  {
    std::mt19937 Random(11);
    std::string Bytes(600, '\0');
    for (char& C : Bytes)
      C = char(Random());
    std::ofstream(Folder.Program() / AName, std::ios::binary) << Bytes;
  }
  // The grid's type rows as "RACE;BASE;ID|...".
  static String Rows(const QTableWidget* AGrid)
  {
    String Text;
    for (int R = 1; R < AGrid->rowCount(); ++R) {
      Text += R > 1 ? "|" : "";
      for (int C = 0; C < 3; ++C)
        Text += (C ? ";" : "") + (AGrid->item(R, C) ? QStringToAnsi(AGrid->item(R, C)->text()) : String());
    }
    return Text;
  }
};

}  // namespace

TEST_F(TRaceFormsTest, EditNameProposesDefaultStringAndSaveAsNeedsARace)
{
  TFormRaceList& R = RaceList();
  EXPECT_EQ(R.windowTitle(), "Race List");
  EXPECT_EQ(Lines(R.ListBoxRaceList), "Kingdom|Wilds|Forest");
  EXPECT_TRUE(R.MenuFileSaveAs->isEnabled());
  EXPECT_FALSE(R.ButtonRaceNameEdit->isEnabled()) << "no race shown yet";
  SelectRace(R, 1);
  EXPECT_EQ(R.EditRaceListObjectCollection->text().toStdString(), Races().GetRace(1)->ObjectCollection()->FileName());
  Dialogs->QueueInput(true, u"Northmen");
  R.ButtonRaceNameEdit->click();
  EXPECT_EQ(Proposals(), std::vector<String>{"Default String"}) << "not the race's name";
  EXPECT_EQ(Races().GetRace(1)->Name, "Northmen");
  EXPECT_EQ(Lines(R.ListBoxRaceList), "Kingdom|Northmen|Forest");
  EXPECT_TRUE(R.Modified());
  // A list without races: no Save as until one is added.
  TXRaces Empty;
  R.SetClassRaces(&Empty);
  EXPECT_FALSE(R.Modified()) << "another list starts unmodified";
  EXPECT_FALSE(R.MenuFileSaveAs->isEnabled());
  Dialogs->QueueInput(true, u"Elves");
  R.ButtonRaceAdd->click();
  EXPECT_TRUE(R.MenuFileSaveAs->isEnabled());
  EXPECT_EQ(Lines(R.ListBoxRaceList), "Elves");
  // Numbers that are none store 0.
  SelectRace(R, 0);
  R.EditRaceListPriority->setText("x");
  R.EditRaceListGlobalStateMachineInterval->setText("250");
  EXPECT_EQ(Empty.GetRace(0)->Priority, 0);
  EXPECT_EQ(Empty.GetRace(0)->GlobalStateMachineInterval, 250);
  R.SetClassRaces(nullptr);
}

TEST_F(TRaceFormsTest, AnUnsavedEditSurvivesTheNestedCollectionEditorAndTheCloseAsks)
{
  TFormRaceList& R = RaceList();
  // Only opening and closing the collection editor: nothing to ask.
  SelectRace(R, 0);
  WhenModal<TFormObjectCollection>([](TFormObjectCollection& C) { C.Close(); });
  R.ButtonRaceListObjectCollectionEditClick();
  EXPECT_FALSE(R.Modified());
  Dialogs->ClearCalls();
  R.Close();
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  // An edit, then the nested editor: the close still asks, and No leaves the file alone.
  R.show();
  SelectRace(R, 0);
  R.EditTag->setText("5");
  ASSERT_TRUE(R.Modified());
  bool Shown = false;
  WhenModal<TFormObjectCollection>([&](TFormObjectCollection& C) {
    Shown = C.ClassObjectCollection() == Races().GetRace(0)->ObjectCollection();
    C.Close();
  });
  R.ButtonRaceListObjectCollectionEditClick();
  EXPECT_TRUE(Shown);
  EXPECT_TRUE(R.Modified()) << "the re-binding keeps the flag";
  Dialogs->ClearCalls();
  Dialogs->QueueAnswer(mrNo);
  R.Close();
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Save changes ?"});
  EXPECT_EQ(Dialogs->Calls().back().Caption, u"File changed");
  EXPECT_FALSE(R.isVisible());
}

TEST_F(TRaceFormsTest, RacesThePlayersOrObjectsUseStayAndUnreadableListsAreRefused)
{
  TFormRaceList& R = RaceList();
  SelectRace(R, 0);
  R.ButtonRaceRemove->click();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("cannot be removed: the player Red plays the race Kingdom"), String::npos)
      << Dialogs->MessageTexts()[0];
  EXPECT_EQ(Races().GetRaceCount(), 3);
  EXPECT_FALSE(R.Modified());
  // Open replaces every race: not while the map uses one.
  Dialogs->QueueFileName(true, File("data/races/races.cfg"));
  R.MenuFileOpen->trigger();
  EXPECT_NE(Dialogs->MessageTexts().back().find("the races cannot be replaced"), String::npos);
  EXPECT_EQ(Races().GetRace(0)->Name, "Kingdom");
  // Without players: the unused race goes; random bytes are no race list.
  Players().ClearPlayers();
  SelectRace(R, 1);
  R.ButtonRaceRemove->click();
  EXPECT_EQ(Lines(R.ListBoxRaceList), "Kingdom|Forest");
  Noise("noise.cfg");
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, File("noise.cfg"));
  R.MenuFileOpen->trigger();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("noise.cfg: not a race list"), String::npos) << Dialogs->MessageTexts()[0];
  EXPECT_EQ(Races().GetRaceCount(), 2);
  // Save as, then Open of that file: the list again, stored relative to the program folder.
  Dialogs->QueueFileName(true, File("saved.cfg"));
  ASSERT_TRUE(R.SaveAsClick());
  EXPECT_EQ(R.Filename, ".\\saved.cfg");
  EXPECT_FALSE(R.Modified());
  Races().AddRace()->Name = "Extra";
  Dialogs->QueueFileName(true, File("saved.cfg"));
  R.MenuFileOpen->trigger();
  EXPECT_EQ(Lines(R.ListBoxRaceList), "Kingdom|Forest");
}

TEST_F(TRaceFormsTest, SearchesSelectTheLastMatchAndTheLastTypeRemovedLeavesAnEmptyRow)
{
  TXObjectCollection Types;
  for (const char* Base : {"Pike", "Bow", "Pike"}) {
    TXObjectItem* Item = Types.AddItem();
    Item->SetBaseName(Base);
    Item->SetRaceName("Kingdom");
  }
  TFormObjectCollection& C = *GetFormObjectCollection();
  C.SetClassObjectCollection(&Types);
  C.show();
  EXPECT_EQ(C.windowTitle(), "FormObjectCollection");
  EXPECT_EQ(C.StringGridObjectCollection->item(0, 2)->text(), "Base ID");
  EXPECT_EQ(Rows(C.StringGridObjectCollection), "Kingdom;Pike;0|Kingdom;Bow;0|Kingdom;Pike;0");
  C.StringGridObjectCollection->setCurrentCell(2, 0);
  Dialogs->QueueInput(true, u"Pike");
  C.MenuSearchBaseName->trigger();
  EXPECT_EQ(C.StringGridObjectCollection->currentRow(), 3) << "the later of the two";
  Dialogs->QueueInput(true, u"Enter Rase Name");
  C.MenuSearchRaceName->trigger();
  EXPECT_EQ(C.StringGridObjectCollection->currentRow(), 3) << "the untouched text finds nothing";
  Dialogs->QueueInput(true, u"kingdom");
  C.MenuSearchRaceName->trigger();
  EXPECT_EQ(C.StringGridObjectCollection->currentRow(), 3) << "case counts";
  EXPECT_EQ(Proposals(), (std::vector<String>{"Enter Base Name", "Enter Rase Name", "Enter Rase Name"}));
  // Down to the last type, then none: one empty row, the item buttons and Save as off.
  for (int I = 0; I < 3; ++I) {
    C.StringGridObjectCollection->setCurrentCell(1, 0);
    C.SpeedButtonObjectCollectionItemRemove->click();
  }
  EXPECT_EQ(Types.Count(), 0);
  EXPECT_EQ(C.StringGridObjectCollection->rowCount(), 2);
  EXPECT_EQ(Rows(C.StringGridObjectCollection), ";;");
  for (QToolButton* B : {C.SpeedButtonObjectCollectionItemRemove, C.SpeedButtonObjectCollectionItemProperties,
                         C.SpeedButtonObjectCollectionItemLodActor})
    EXPECT_FALSE(B->isEnabled());
  EXPECT_FALSE(C.MenuFileSaveAs->isEnabled());
  EXPECT_TRUE(C.Modified());
  C.SpeedButtonObjectCollectionItemAdd->click();
  EXPECT_TRUE(C.SpeedButtonObjectCollectionItemRemove->isEnabled());
  C.SetClassObjectCollection(nullptr);
}

TEST_F(TRaceFormsTest, PlacedTypesStayUnreadableCollectionsAreRefusedAndTheActorEditorIsNamedWhenAbsent)
{
  TXObjectCollection* Kingdom = Races().RaceByName("Kingdom")->ObjectCollection();
  const Integer Count = Kingdom->Count();
  TFormObjectCollection& C = *GetFormObjectCollection();
  C.SetClassObjectCollection(Kingdom);
  C.show();
  C.StringGridObjectCollection->setCurrentCell(Kingdom->IndexOfBaseName("Knight") + 1, 0);
  C.SpeedButtonObjectCollectionItemRemove->click();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("the map holds 8 game objects of it"), String::npos) << Dialogs->MessageTexts()[0];
  EXPECT_EQ(Kingdom->Count(), Count);
  Dialogs->QueueFileName(true, File("data/races/kingdom/objects.cfg"));
  C.MenuFileOpen->trigger();
  EXPECT_NE(Dialogs->MessageTexts().back().find("the types cannot be replaced"), String::npos);
  // Another race's collection, unused: random bytes are refused, the sample reads.
  TXObjectCollection* Wilds = Races().RaceByName("Wilds")->ObjectCollection();
  const Integer WildsCount = Wilds->Count();
  C.SetClassObjectCollection(Wilds);
  Noise("noise.objectcollection");
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, File("noise.objectcollection"));
  C.MenuFileOpen->trigger();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("noise.objectcollection: not an object collection"), String::npos)
      << Dialogs->MessageTexts()[0];
  EXPECT_EQ(Wilds->Count(), WildsCount);
  // The actor editor comes from the window table; without its row the status bar says so.
  C.StringGridObjectCollection->setCurrentCell(1, 0);
  C.SpeedButtonObjectCollectionItemLodActor->click();
  EXPECT_EQ(Form->StatusBar->currentMessage(), "Not available yet: TFormEditActor");
  C.SetClassObjectCollection(nullptr);
}
