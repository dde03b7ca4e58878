// The players and armies windows in this process over the players fixture: proposals, number
// defaults, relations, control modes, removal, export and import (a refused file changes nothing),
// the armies' groups and their indices, and the armies import of a cut file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "player_windows_fixture.h"
#include "game/project/game_manager.h"
#include "platform/paths.h"
#include "rtl/codepage.h"
#include "rtl/streams.h"

namespace {

// Drives the players and armies windows in the test's own process by clicking their widgets, then
// compares what the widgets show with the game objects behind them. Bound hands the fixture's
// players to the form and SelectPlayer picks one by row, where Red is row 0 and Blue row 1. Input
// and file boxes are answered by Dialogs, so an answer has to be queued before the click that
// opens the box. The click runs its handler to the end, so results can be checked on the next
// line.
class TPlayersFormsTest : public TPlayerWindowsTest
{
protected:
  TFormPlayers& Bound()
  {
    // The form is shared and freed by the fixture's FreeFormPlayers, so a test must not delete it.
    TFormPlayers& F = *GetFormPlayers();
    F.SetPlayers(&Players());
    F.show();
    return F;
  }
  void SelectPlayer(TFormPlayers& F, int ARow)
  {
    // Setting the row from code does not emit itemClicked, which Qt sends for mouse clicks, so the
    // click handler is called by hand.
    F.ListBoxPlayers->setCurrentRow(ARow);
    F.ListBoxPlayersClick();
  }
  // The scripted file boxes take engine names, while Bytes and the streams below take native
  // paths; both lead to the same folder.
  String File(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }
  // Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string,
  // which the size checks of the callers catch.
  static std::string Bytes(const std::filesystem::path& APath)
  {
    std::ifstream In(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
};

}  // namespace

TEST_F(TPlayersFormsTest, AnEmptyListProposesPlayer0AndRemovingTheLastPlayerClearsAndDisables)
{
  // This takes out the fixture's Red and Blue, so the test reaches players only through the list
  // from here on.
  Players().ClearPlayers();
  TFormPlayers& F = Bound();
  EXPECT_EQ(F.windowTitle(), "Form Players");
  Dialogs->QueueInput(true, u"Scout");
  F.ButtonPlayersAdd->click();
  EXPECT_EQ(Proposals(), std::vector<String>{"Player0"});
  // The next line reads player 0, so a wrong count has to stop the test.
  ASSERT_EQ(Players().GetPlayerCount(), 1);
  EXPECT_EQ(Players().GetPlayer(0)->Name, "Scout");
  EXPECT_EQ(Lines(F.ListBoxPlayers), "Scout");
  EXPECT_TRUE(F.EditPlayersName->isEnabled());
  EXPECT_EQ(F.EditPlayersName->text(), "Scout");
  for (QWidget* Label : std::initializer_list<QWidget*>{F.LabelPlayersFriends, F.LabelPlayersNeutral, F.LabelPlayersEnemys})
    EXPECT_TRUE(Label->isEnabled()) << "a relation list's label is enabled with it";
  // Clearing unticks the three boxes and leaves "Static player" as it is.
  F.cbStaticPlayer->setChecked(true);
  // Add left Scout selected, so Remove needs no click in the list first.
  F.ButtonPlayersRemove->click();
  EXPECT_TRUE(F.cbStaticPlayer->isChecked());
  EXPECT_EQ(Players().GetPlayerCount(), 0);
  EXPECT_EQ(F.ListBoxPlayers->count(), 0);
  for (QWidget* W : std::initializer_list<QWidget*>{F.ButtonPlayersRemove, F.EditPlayersName, F.EditPlayersPriority,
                                                     F.ComboBoxPlayersRace, F.ComboBoxPlayersControlMode, F.ButtonImport,
                                                     F.ButtonExport, F.ListBoxPlayersNeutral, F.LabelPlayersNeutral,
                                                     F.LabelPlayersFriends, F.LabelPlayersEnemys})
    EXPECT_FALSE(W->isEnabled()) << W->objectName().toStdString();
  EXPECT_EQ(F.EditPlayersName->text(), "");
  // Index -1 is Qt's mark for a combo box with nothing chosen.
  EXPECT_EQ(F.ComboBoxPlayersRace->currentIndex(), -1);
}

TEST_F(TPlayersFormsTest, NumbersThatAreNotNumbersStoreTheirDefaultsAndIntervalsBelowOneAreIgnored)
{
  TFormPlayers& F = Bound();
  SelectPlayer(F, 0);
  // The three numbers are what Red must hold after the edit, including the two that the edit does
  // not touch.
  struct TCase { QLineEdit* Edit; const char* Text; Integer Priority, Global, Groups; };
  // The rows build on each other and must keep their order. The interval 250 is stored by the
  // fourth row, and the next two show that 0 and -5 leave it at 250. In the last row x takes the
  // groups interval from 120 back to its default of 500.
  const TCase Cases[] = {
      {F.EditPlayersPriority, "x", 100, 1000, 500},
      {F.EditPlayersPriority, "7", 7, 1000, 500},
      {F.EditGlobalStateMachineInterval, "x", 7, 500, 500},
      {F.EditGlobalStateMachineInterval, "250", 7, 250, 500},
      {F.EditGlobalStateMachineInterval, "0", 7, 250, 500},
      {F.EditGlobalStateMachineInterval, "-5", 7, 250, 500},
      {F.EditPlayersGroupsStateMachineInterval, "120", 7, 250, 120},
      {F.EditPlayersGroupsStateMachineInterval, "x", 7, 250, 500},
  };
  // A start value other than the default of 500 makes the fall back to 500 visible in the third
  // row.
  Red->SetGlobalStateMachineInterval(1000);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Edit->objectName().toStdString() + "=" + C.Text);
    // setText emits textChanged but not textEdited or editingFinished, so the number has to be
    // stored as the text changes.
    C.Edit->setText(C.Text);
    EXPECT_EQ(Red->Priority, C.Priority);
    EXPECT_EQ(Red->GlobalStateMachineInterval(), C.Global);
    EXPECT_EQ(Red->GroupsStateMachineInterval(), C.Groups);
    EXPECT_EQ(C.Edit->text(), C.Text) << "the edit keeps the typed text";
  }
}

TEST_F(TPlayersFormsTest, AFriendIsListedNeitherNeutralNorEnemyAndFriendshipIsOneWay)
{
  // Green is added before Bound, so the form already finds three players when it is filled.
  TXPlayer* Green = AddPlayer("Green");
  TFormPlayers& F = Bound();
  SelectPlayer(F, 0);
  // The selected player is left out of its own relation lists.
  EXPECT_EQ(Lines(F.ListBoxPlayersNeutral), "Blue|Green");
  // The button waits for a click on a neutral player, even though the list is filled.
  EXPECT_FALSE(F.ButtonPlayersIncludeFriendPlayer->isEnabled());
  F.ListBoxPlayersNeutral->setCurrentRow(0);
  F.ListBoxPlayersNeutralClick();
  ASSERT_TRUE(F.ButtonPlayersIncludeFriendPlayer->isEnabled());
  F.ButtonPlayersIncludeFriendPlayer->click();
  // Blue has left the neutral list, so row 0 is now Green.
  F.ListBoxPlayersNeutral->setCurrentRow(0);
  F.ListBoxPlayersNeutralClick();
  F.ButtonPlayersIncludeEnemyPlayer->click();
  EXPECT_EQ(Lines(F.ListBoxPlayersFriends), "Blue");
  EXPECT_EQ(Lines(F.ListBoxPlayersEnemys), "Green");
  EXPECT_EQ(F.ListBoxPlayersNeutral->count(), 0);
  EXPECT_TRUE(Red->IsFriendPlayer(Blue));
  EXPECT_FALSE(Blue->IsFriendPlayer(Red)) << "not mirrored";
  EXPECT_FALSE(Green->IsEnemyPlayer(Red));
  // Blue sees Red as neutral still.
  SelectPlayer(F, 1);
  EXPECT_EQ(Lines(F.ListBoxPlayersNeutral), "Red|Green");
  SelectPlayer(F, 0);
  F.ListBoxPlayersFriends->setCurrentRow(0);
  // Emitting the signal, instead of calling the handler, also tests that the form is connected to
  // it.
  emit F.ListBoxPlayersFriends->itemClicked(F.ListBoxPlayersFriends->item(0));
  F.ButtonPlayersExcludeFriendPlayer->click();
  EXPECT_FALSE(Red->IsFriendPlayer(Blue));
  // Green is still an enemy, so only Blue comes back.
  EXPECT_EQ(Lines(F.ListBoxPlayersNeutral), "Blue");
}

TEST_F(TPlayersFormsTest, ControlModesAreStoredExceptLanPcAndTheGuiPlayerComboFollowsThem)
{
  TFormPlayers& F = Bound();
  SelectPlayer(F, 1);
  // The combo's rows follow the modes: 1 is cmPC, 2 is cmPlayer and 3 is cmLanPC. Changing the
  // index from code emits currentIndexChanged, so no handler is called by hand here.
  F.ComboBoxPlayersControlMode->setCurrentIndex(1);
  EXPECT_EQ(Blue->ControlMode(), cmPC);
  // findText gives -1 for a missing entry: a player under cmPC is not offered as the GUI player,
  // and one under cmPlayer is.
  EXPECT_EQ(F.ComboBoxGUIPlayer->findText("Blue"), -1);
  F.ComboBoxPlayersControlMode->setCurrentIndex(3);
  EXPECT_EQ(Blue->ControlMode(), cmPC) << "cmLanPC changes nothing";
  EXPECT_EQ(F.ComboBoxPlayersControlMode->currentText(), "cmPC") << "the stored mode shows again";
  F.ComboBoxPlayersControlMode->setCurrentIndex(2);
  EXPECT_EQ(Blue->ControlMode(), cmPlayer);
  EXPECT_NE(F.ComboBoxGUIPlayer->findText("Blue"), -1);
  F.ComboBoxGUIPlayer->setCurrentIndex(F.ComboBoxGUIPlayer->findText("Blue"));
  EXPECT_EQ(Form->Project()->GameManager()->Player(), Blue);
}

TEST_F(TPlayersFormsTest, ExportThenImportRoundTripsAPlayerAndARefusedFileChangesNothing)
{
  TFormPlayers& F = Bound();
  SelectPlayer(F, 0);
  // These are set after the selection and past the edits, so the export has to read the player
  // itself and not the texts on the form.
  Red->Priority = 42;
  Red->GlobalAfterLoadStateName = "Wake";
  const String Exported = File("red.player");
  Dialogs->QueueFileName(true, Exported);
  F.ButtonExport->click();
  const std::string Whole = Bytes(Folder.Program() / "red.player");
  ASSERT_GT(Whole.size(), 100u);
  // Blue takes Red's record: name, priority, objects and groups.
  SelectPlayer(F, 1);
  Dialogs->QueueFileName(true, Exported);
  F.ButtonImport->click();
  // The import fills the existing player object, so the fixture's Blue pointer still serves.
  EXPECT_EQ(Blue->Name, "Red");
  EXPECT_EQ(Blue->Priority, 42);
  EXPECT_EQ(Blue->GlobalAfterLoadStateName, "Wake");
  // Blue had three knights of its own; five shows that the import replaces the objects, where
  // adding would give eight.
  EXPECT_EQ(Blue->GetGameObjectCount(), 5);
  EXPECT_EQ(Blue->GroupCount(), 2);
  EXPECT_NE(Blue->FindGameObjectByCustomName("Knight4"), nullptr);

  // A 5-byte file and a record cut short (no "PlayerEnd"): refused whole.
  std::string Cut = Whole.substr(0, Whole.size() / 2);
  struct TCase { const char* Name; std::string Data; const char* Message; };
  const TCase Cases[] = {
      {"five.player", "abcde", "not a player file"},
      {"cut.player", Cut, "\"PlayerEnd\" record"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the import opens it.
    std::ofstream(Folder.Program() / C.Name, std::ios::binary) << C.Data;
    SelectPlayer(F, 0);
    Red->Name = "Red";
    // Drops the messages of the case before, so the count of one below belongs to this import
    // alone.
    Dialogs->ClearCalls();
    Dialogs->QueueFileName(true, File(C.Name));
    F.ButtonImport->click();
    // The text at index 0 is read next, so the test must stop if no message came.
    ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
    EXPECT_NE(Dialogs->MessageTexts()[0].find(C.Message), String::npos) << Dialogs->MessageTexts()[0];
    EXPECT_EQ(Red->Name, "Red");
    EXPECT_EQ(Red->GetGameObjectCount(), 5) << "the objects stay";
    EXPECT_EQ(Red->GroupCount(), 2);
    EXPECT_EQ(Red->Armies()->GetArmyCount(), 1);
  }
}

TEST_F(TPlayersFormsTest, InAndOutArmyChangeOnlyTheArmysListAndRemoveRenumbersItsGroups)
{
  // Host is army 0, so this one is army 1.
  TXArmy* Second = Red->Armies()->AddArmy();
  Second->Name = "Reserve";
  TFormArmy& A = *GetFormArmy();
  EXPECT_EQ(A.windowTitle(), "Armies");
  A.SetArmies(Red->Armies());
  A.show();
  EXPECT_EQ(Lines(A.ListBoxArmiesList), "Host|Reserve");
  // Remove without a selected army does nothing.
  A.ButtonArmyRemove->click();
  EXPECT_EQ(Red->Armies()->GetArmyCount(), 2);
  A.ListBoxArmiesList->setCurrentRow(1);
  A.ListBoxArmiesListClick();
  EXPECT_EQ(Lines(A.ListBoxOutArmy), "Vanguard|Rearguard");
  SelectRows(A.ListBoxOutArmy, {0, 1});
  A.ButtonInArmy->click();
  EXPECT_EQ(Lines(A.ListBoxInArmy), "Vanguard|Rearguard");
  EXPECT_EQ(A.ListBoxOutArmy->count(), 0);
  // Kept so that the checks below can tell whether a button touched the groups themselves.
  const Integer VanguardIndex = Vanguard->ArmyIndex, RearguardIndex = Rearguard->ArmyIndex;
  // Reserve has index 1, so a 1 here would mean that the button had moved the group as well as
  // listed it.
  EXPECT_NE(VanguardIndex, 1) << "the group's army index is not changed here";
  // Row 1 of the army's list is Rearguard, which leaves Vanguard as the only group of Reserve for
  // the removal below.
  SelectRows(A.ListBoxInArmy, {1});
  A.ButtonOutArmy->click();
  EXPECT_EQ(Lines(A.ListBoxInArmy), "Vanguard");
  EXPECT_EQ(Rearguard->ArmyIndex, RearguardIndex) << "the group stays as it is";
  EXPECT_EQ(Red->GroupCount(), 2);
  // The direction and the corners are plain edits, changed by their "...".
  EXPECT_FALSE(A.EditArmyDirection->isReadOnly());
  EXPECT_FALSE(A.EditArmyRectangle[2]->isReadOnly());
  // Host goes: Reserve becomes army 0 and its group follows.
  A.ListBoxArmiesList->setCurrentRow(0);
  A.ButtonArmyRemove->click();
  EXPECT_EQ(Lines(A.ListBoxArmiesList), "Reserve");
  // Removing an army rewrites the index of the groups listed in those that remain: Reserve moves
  // from 1 to 0, and Vanguard gets 0.
  EXPECT_EQ(Vanguard->ArmyIndex, 0);
}

TEST_F(TPlayersFormsTest, TwoGroupsOfOneNameResolveToTheFirstOfThatName)
{
  TXGroup* Twin = Red->AddGroup();
  // The name differs only in case, which shows that names are compared without regard to it.
  Twin->Name = "vanguard";
  TFormArmy& A = *GetFormArmy();
  A.SetArmies(Red->Armies());
  A.ListBoxArmiesList->setCurrentRow(0);
  A.ListBoxArmiesListClick();
  EXPECT_EQ(Lines(A.ListBoxOutArmy), "Vanguard|Rearguard|vanguard");
  // Row 2 is the twin, but the window looks the group up by the row's text and finds Vanguard
  // first.
  SelectRows(A.ListBoxOutArmy, {2});
  A.ButtonInArmy->click();
  ASSERT_EQ(Host->GetGroupCount(), 1);
  EXPECT_EQ(Host->GetGroup(0), Vanguard);
  // A group that is in no army has the index -1.
  EXPECT_EQ(Twin->ArmyIndex, -1);
  EXPECT_EQ(Lines(A.ListBoxOutArmy), "Rearguard") << "both twins' names are in the army";
}

TEST_F(TPlayersFormsTest, TheArmiesRoundTripAndAFileCutInsideARectangleChangesNothing)
{
  // A name long enough that the army count fits the bytes left of the cut file.
  Host->Name = "The Host of the Red Kingdom, gathered at the ford of Ash";
  Host->AddGroup(Vanguard);
  // The third corner has a Z of 5 and the first two have 2, so corners read in the wrong order
  // would show.
  Host->SetRectangle({TVector3f{1, 0, 2}, TVector3f{3, 0, 2}, TVector3f{3, 0, 5}, TVector3f{1, 0, 5}});
  TFormArmy& A = *GetFormArmy();
  A.SetArmies(Red->Armies());
  Dialogs->QueueFileName(true, File("red.armies"));
  A.ButtonExport->click();
  const std::string Whole = Bytes(Folder.Program() / "red.armies");
  // The record ends in the army's four corners (48 bytes), its direction (12), its reserved 8
  // bytes and the list's reserved 8: cut 20 bytes into the corners.
  ASSERT_GT(Whole.size(), 76u);
  std::ofstream(Folder.Program() / "cut.armies", std::ios::binary) << Whole.substr(0, Whole.size() - 76 + 20);
  // The file holds the long name, so an import that got as far as the name before failing would
  // show here.
  Host->Name = "Kept";
  Dialogs->QueueFileName(true, File("cut.armies"));
  A.ButtonImport->click();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("army rectangle: the record ends early"), String::npos) << Dialogs->MessageTexts()[0];
  ASSERT_EQ(Red->Armies()->GetArmyCount(), 1);
  // The same pointer means that the import reads the file to its end before it replaces an army.
  EXPECT_EQ(Red->Armies()->GetArmy(0), Host) << "the same army, untouched";
  EXPECT_EQ(Host->Name, "Kept");
  Dialogs->QueueFileName(true, File("red.armies"));
  A.ButtonImport->click();
  ASSERT_EQ(Red->Armies()->GetArmyCount(), 1);
  // The army is fetched from the list again, since an import that succeeds may put a new object in
  // place of Host.
  EXPECT_EQ(Red->Armies()->GetArmy(0)->Name, "The Host of the Red Kingdom, gathered at the ford of Ash");
  EXPECT_EQ(Red->Armies()->GetArmy(0)->Rectangle[2].Z, 5.0f);
  EXPECT_EQ(Vanguard->ArmyIndex, 0);
  EXPECT_EQ(Lines(A.ListBoxArmiesList), "The Host of the Red Kingdom, gathered at the ford of Ash");
}
