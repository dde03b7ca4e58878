// The groups editor in this process over the players fixture: proposals, moving members out and in,
// the current-state combo, number defaults, the collision priority's range, removing several
// groups, the target picked in the object manager, and lines that empty when another window frees
// their group or object.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "editor/objects/game_objects_grid_form.h"
#include "game/objects/collision.h"
#include "game/objects/state_machine.h"
#include "game/players/group_grid.h"
#include "game/project/scene/camera_list.h"
#include "player_windows_fixture.h"

namespace {

// Drives the groups window through its own widgets and, after each step, compares the lines it
// shows with the groups and objects behind them. Bound() points the window at the fixture's
// players and shows it, and OnGroup() goes on to select one group, so a test starts from a known
// binding. Input boxes and modal windows are answered by what a test has prepared, so each answer
// has to be in place before the click that asks for it. Several tests change the model behind the
// window's back and then check that the window has followed.
class TGroupsFormTest : public TPlayerWindowsTest
{
protected:
  TFormGroups& Bound()
  {
    TFormGroups& G = *GetFormGroups();
    G.SetPlayers(&Players());
    G.show();
    return G;
  }
  TFormGroups& OnGroup(TXGroup* AGroup)
  {
    TFormGroups& G = Bound();
    G.SetSelectedGroup(AGroup);
    return G;
  }
};

}  // namespace

// The proposed number is the player's group count at the time of the click: 0, then 1, then 2. The
// third box is cancelled, so a name is still proposed for it but the count stays at 2.
TEST_F(TGroupsFormTest, AddProposesGroupAndTheGroupCountAndTakesAnyName)
{
  TFormGroups& G = Bound();
  EXPECT_EQ(G.windowTitle(), "Groups");
  EXPECT_FALSE(G.ListBoxGroups->isEnabled()) << "no player selected yet";
  G.ComboBoxPlayers->setCurrentIndex(1);
  EXPECT_EQ(Lines(G.ListBoxGroups), "");
  // Queued before the click, because the click opens the name box and takes its answer at once.
  Dialogs->QueueInput(true, u"Squad");
  G.ButtonAddGroup->click();
  Dialogs->QueueInput(true, u"Squad");
  G.ButtonAddGroup->click();
  Dialogs->QueueInput(false);
  G.ButtonAddGroup->click();
  EXPECT_EQ(Proposals(), (std::vector<String>{"group0", "group1", "group2"}));
  EXPECT_EQ(Blue->GroupCount(), 2);
  EXPECT_EQ(Lines(G.ListBoxGroups), "Squad|Squad") << "two groups may share a name";
  // A new group's machine starts with as many states as the player's machine for groups.
  EXPECT_EQ(Blue->GetGroup(1)->StateMachine()->GetStateCount(), Blue->GroupsStateMachine()->GetStateCount());
}

// Rows 0 and 2 leave a gap between them, so a handler that moved a contiguous range, or used row
// numbers that shift while it removes lines, would move the wrong knights.
TEST_F(TGroupsFormTest, ExcludeThenIncludeMovesExactlyTheSelectedLines)
{
  TFormGroups& G = OnGroup(Vanguard);
  EXPECT_EQ(Lines(G.ListBoxGameObjectsOfGroup), "Knight1|Knight2|Knight3");
  // This list holds the player's objects outside the selected group, including Knight4, which at
  // this point is a member of Rearguard.
  EXPECT_EQ(Lines(G.ListBoxGameObjectsOfPlayer), "Knight4|Knight5");
  SelectRows(G.ListBoxGameObjectsOfGroup, {0, 2});
  G.ButtonExclude->click();
  EXPECT_EQ(Lines(G.ListBoxGameObjectsOfGroup), "Knight2");
  // The excluded knights return to their places in the player's order and are not appended at the
  // end.
  EXPECT_EQ(Lines(G.ListBoxGameObjectsOfPlayer), "Knight1|Knight3|Knight4|Knight5");
  EXPECT_EQ(Knight(1)->Group(), nullptr);
  // The player's lines agree with the objects behind them: "<" takes Knight3 and Knight4.
  SelectRows(G.ListBoxGameObjectsOfPlayer, {1, 2});
  G.ButtonInclude->click();
  EXPECT_EQ(Lines(G.ListBoxGameObjectsOfGroup), "Knight2|Knight3|Knight4");
  EXPECT_EQ(Lines(G.ListBoxGameObjectsOfPlayer), "Knight1|Knight5");
  EXPECT_EQ(Knight(4)->Group(), Vanguard);
  EXPECT_EQ(Rearguard->GetCountGameObjects(), 0) << "Knight4 left its group";
}

TEST_F(TGroupsFormTest, TheCurrentStateComboStartsWithABlankLineThatPassesABlank)
{
  TXStateMachine* Machine = Vanguard->StateMachine();
  ASSERT_GE(Machine->GetStateCount(), 1);
  Machine->SetCurrentStateIndex(-1);
  TFormGroups& G = OnGroup(Vanguard);
  EXPECT_EQ(G.ComboBoxCurrentState->count(), Machine->GetStateCount() + 1);
  EXPECT_EQ(G.ComboBoxCurrentState->itemText(0), " ");
  EXPECT_EQ(G.ComboBoxCurrentState->currentIndex(), -1) << "no current state: no line";
  Machine->SetCurrentStateIndex(0);
  // The state was changed on the machine directly, so the list's click handler is called to make
  // the window read it again.
  G.ListBoxGroupsClick();
  EXPECT_EQ(G.ComboBoxCurrentState->currentIndex(), 1) << "state 0 is the second line";
  G.ComboBoxCurrentState->setCurrentIndex(0);
  EXPECT_EQ(Machine->CurrentStateIndex(), -1) << "\" \" names no state";
  G.ComboBoxCurrentState->setCurrentIndex(1);
  EXPECT_EQ(Machine->CurrentStateIndex(), 0);
}

// A text that cannot be read puts back the field's default and does not keep the last good value:
// OffsetX goes to 3.25 and then to 0.5, StretchFactor to 3.25 and then to 0.8.
TEST_F(TGroupsFormTest, TextsThatAreNoNumbersStoreTheFieldsDefaults)
{
  TFormGroups& G = OnGroup(Vanguard);
  // Each edit takes a number (either separator for the floats), then "x".
  struct TCase { QLineEdit* Edit; std::function<double()> Field; const char* Typed; double Value, Default; };
  // Each field is read through a closure when it is checked, so one table row serves both the
  // typed value and the default.
  const TCase Cases[] = {
      {G.EditMinX, [&] { return Vanguard->MinX(); }, "3,25", 3.25, 1.0},
      {G.EditMinY, [&] { return Vanguard->MinY(); }, "3.25", 3.25, 1.0},
      {G.EditOffsetX, [&] { return Vanguard->OffsetX(); }, "3,25", 3.25, 0.5},
      {G.EditOffsetY, [&] { return Vanguard->OffsetY(); }, "3,25", 3.25, 0.5},
      {G.EditStretchFactor, [&] { return Vanguard->StretchFactor; }, "3,25", 3.25, 0.8},
      {G.EditDeltaTime, [&] { return Vanguard->DeltaTime; }, "3,25", 3.25, 1.0},
      {G.EditAngle, [&] { return Vanguard->Angle; }, "3,25", 3.25, 0},
      {G.EditPriority, [&] { return Vanguard->Priority; }, "7", 7, 0},
      {G.EditInterval, [&] { return Vanguard->Interval; }, "7", 7, 0},
      {G.EditTagControl, [&] { return Vanguard->TagControl; }, "7", 7, 0},
      {G.EditGroupTag, [&] { return Vanguard->Tag; }, "7", 7, 0},
  };
  for (const TCase& C : Cases) {
    // Adds the edit's object name to a failure, since the assertions are shared by the whole
    // table.
    SCOPED_TRACE(C.Edit->objectName().toStdString());
    C.Edit->setText(C.Typed);
    EXPECT_NEAR(C.Field(), C.Value, 1e-6);
    C.Edit->setText("x");
    EXPECT_NEAR(C.Field(), C.Default, 1e-6);
  }
  G.EditName->setText("Spearhead");
  EXPECT_EQ(Vanguard->Name, "Spearhead");
  EXPECT_EQ(G.ListBoxGroups->item(0)->text(), "Spearhead");
}

TEST_F(TGroupsFormTest, ClearingTheFormationDisablesItsSixEditsWithTheirLabels)
{
  TFormGroups& G = OnGroup(Vanguard);
  // A label is matched to its edit by the buddy link, so an edit without a label naming it as
  // buddy gives nullptr here.
  const auto LabelOf = [&](QWidget* AEdit) -> QLabel* {
    for (QLabel* Label : G.findChildren<QLabel*>())
      if (Label->buddy() == AEdit)
        return Label;
    return nullptr;
  };
  const std::vector<QLineEdit*> Six = {G.EditAngle, G.EditMinX, G.EditMinY, G.EditOffsetX, G.EditOffsetY, G.EditTagControl};
  for (QLineEdit* Edit : Six) {
    // ASSERT stops the test before the label is dereferenced, here and in the loop after the
    // clearing.
    ASSERT_NE(LabelOf(Edit), nullptr) << Edit->objectName().toStdString();
    EXPECT_TRUE(Edit->isEnabled() && LabelOf(Edit)->isEnabled()) << Edit->objectName().toStdString();
  }
  G.ClearFormationControls();
  for (QLineEdit* Edit : Six) {
    EXPECT_FALSE(Edit->isEnabled()) << Edit->objectName().toStdString();
    EXPECT_FALSE(LabelOf(Edit)->isEnabled()) << Edit->objectName().toStdString();
    EXPECT_EQ(Edit->text(), "");
  }
  EXPECT_TRUE(LabelOf(G.EditPriority)->isEnabled()) << "not a formation control";
  // Only the target object's edit is read-only; the target position is a plain edit.
  EXPECT_TRUE(G.EditStateTargetObject->isReadOnly());
  EXPECT_FALSE(G.EditStateTargetPosition->isReadOnly());
}

// Out of range texts are clamped and not refused: 300 is stored as 255 and -4 as 0, while 17
// passes unchanged.
TEST_F(TGroupsFormTest, TheCollisionPriorityStaysWithin0To255)
{
  TFormGroups& G = OnGroup(Vanguard);
  for (const auto& [Typed, Stored] : {std::pair{"300", 255}, {"-4", 0}, {"17", 17}}) {
    G.EditCollisionPriority->setText(Typed);
    // Makes the spin box read its text now; otherwise it could wait until the editing ends.
    G.UpDownCollisionPriority->interpretText();
    EXPECT_EQ(Vanguard->CollisionInterface()->Priority(), Stored) << Typed;
  }
  // From 17 a step of 1000 would reach 1017, and the spin box stops it at its maximum.
  G.UpDownCollisionPriority->stepBy(1000);
  EXPECT_EQ(Vanguard->CollisionInterface()->Priority(), 255);
}

// Third stands after the two selected groups and moves from index 2 to 0 as they go, so the
// removal must not rely on indices taken before the first deletion.
TEST_F(TGroupsFormTest, RemoveDeletesEverySelectedGroupAndOtherWindowsLetGoOfThem)
{
  TXGroup* Third = Red->AddGroup();
  Third->Name = "Third";
  TFormGroups& G = OnGroup(Rearguard);
  // The grid window on Rearguard's grid, the object manager unaffected.
  GetGameObjectsGridForm()->SetGrid(Rearguard->GameObjectsGrid());
  SelectRows(G.ListBoxGroups, {0, 1});
  G.ButtonRemoveGroup->click();
  ASSERT_EQ(Red->GroupCount(), 1);
  EXPECT_EQ(Red->GetGroup(0), Third);
  EXPECT_EQ(Lines(G.ListBoxGroups), "Third");
  EXPECT_EQ(GetGameObjectsGridForm()->Grid(), nullptr) << "the grid window let go of the freed group";
  EXPECT_FALSE(G.EditName->isEnabled());
  EXPECT_EQ(Knight(1)->Group(), nullptr);
  FreeGameObjectsGridForm();
}

// A freed member leaves an empty line in place, so the rows below keep their numbers: Knight3 is
// still row 2.
TEST_F(TGroupsFormTest, AGroupOrObjectFreedElsewhereEmptiesItsLines)
{
  TFormGroups& G = OnGroup(Vanguard);
  // The object manager frees Knight2, a member.
  TfrmObjectManager& M = *GetfrmObjectManager();
  M.SetPlayers(&Players());
  M.ComboBoxPlayers->setCurrentIndex(0);
  SelectRows(M.ListBoxGameObjects, {1});
  M.ListBoxGameObjectsClick();
  M.ButtonRemove->click();
  EXPECT_EQ(Lines(G.ListBoxGameObjectsOfGroup), "Knight1||Knight3");
  EXPECT_EQ(G.SelectedObjectsOfGroup().size(), 0u);
  SelectRows(G.ListBoxGameObjectsOfGroup, {0, 1, 2});
  EXPECT_EQ(G.SelectedObjectsOfGroup().size(), 2u) << "the emptied line stands for nothing";
  // A group deleted by the player (a script, another window) empties its line and the controls.
  Red->DeleteGroup(Vanguard);
  EXPECT_EQ(Lines(G.ListBoxGroups), "|Rearguard");
  // Vanguard is deleted from here on; the remaining checks go through the window and no longer
  // touch the pointer.
  EXPECT_EQ(G.SelectedGroup(), nullptr);
  EXPECT_FALSE(G.EditName->isEnabled());
  EXPECT_EQ(G.ListBoxGameObjectsOfGroup->count(), 0);
  G.EditPriority->setText("9");   // writes nowhere
}

TEST_F(TGroupsFormTest, TheTargetObjectIsPickedInTheObjectManagerAndNoPickKeepsIt)
{
  TFormGroups& G = OnGroup(Vanguard);
  // Set up before the click, because the click does not return until the object manager has been
  // closed. Here it closes with nothing selected.
  WhenModal<TfrmObjectManager>([](TfrmObjectManager& M) { M.Close(); });
  G.SpeedButtonStateTargetObject->click();
  EXPECT_EQ(Vanguard->StateTargetGameObject(), nullptr);
  EXPECT_EQ(G.EditStateTargetObject->text(), "");
  WhenModal<TfrmObjectManager>([](TfrmObjectManager& M) {
    M.ComboBoxPlayers->setCurrentIndex(1);
    // Row 1 is Knight7. It is chosen although row 2 is named first, so the line's place decides
    // and not the order of selection.
    SelectRows(M.ListBoxGameObjects, {2, 1});
    M.Close();
  });
  G.SpeedButtonStateTargetObject->click();
  EXPECT_EQ(Vanguard->StateTargetGameObject(), Knight(7)) << "the topmost selected line";
  EXPECT_EQ(G.EditStateTargetObject->text(), "Knight7");
  EXPECT_EQ(GetfrmObjectManager()->Players(), nullptr) << "unbound after";
  // Show puts the camera's target on the first selected member.
  SelectRows(G.ListBoxGameObjectsOfGroup, {1});
  G.ButtonShowObjectsOfGroup->click();
  TQVRBaseSceneObject* Target = Form->Project()->Camera()->TargetObject();
  ASSERT_NE(Target, nullptr);
  // The target is compared by its position with the member's, row 1 of the group being Knight2.
  EXPECT_EQ(Target->Position()->X(), Knight(2)->Position()->X());
}
