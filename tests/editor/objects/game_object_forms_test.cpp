// The game object editor, the children editor and the object manager in this process over the
// players fixture: the state list and a machine that is not enabled, children that are game
// objects, the topmost selected line, Remove and Move to from the bottom up, and windows that let go
// of an object another window frees.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "editor/objects/actor_windows.h"
#include "editor/objects/edit_actor_form.h"
#include "editor/shell/window_table.h"
#include "game/objects/state_machine.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "player_windows_fixture.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/scene/dummy_cube.h"

namespace {

// Adds two helpers to the shared players fixture: one opens the object manager on a player, the
// other selects lines in it. Row numbers count from 0 while the knights count from 1, so row 0 of
// player 0 is Knight1.
class TGameObjectFormsTest : public TPlayerWindowsTest
{
protected:
  TfrmObjectManager& Manager(int APlayer)
  {
    // The manager comes from a global getter, so each call binds it to this test's players again
    // before a player is chosen by index.
    TfrmObjectManager& M = *GetfrmObjectManager();
    M.SetPlayers(&Players());
    M.ComboBoxPlayers->setCurrentIndex(APlayer);
    M.show();
    return M;
  }
  // Selects the lines as clicks do, which enables the buttons.
  static void Pick(TfrmObjectManager& M, std::initializer_list<int> ARows)
  {
    // The selection is set by program, so the click handler is called by hand after it.
    SelectRows(M.ListBoxGameObjects, ARows);
    M.ListBoxGameObjectsClick();
  }
};

}  // namespace

TEST_F(TGameObjectFormsTest, TheGameObjectEditorShowsAnEnabledMachineAndDisablesEverythingElse)
{
  TfrmGameObjectEditor& E = *GetfrmGameObjectEditor();
  EXPECT_EQ(E.windowTitle(), "GameObject Editor");
  // A banner comes without an enabled machine, the case in which the editor must show no states
  // and leave its controls disabled.
  TXGameObject* Banner = Red->CreateGameObject("Kingdom", "Banner", {0, 0, 0});
  ASSERT_NE(Banner, nullptr);
  ASSERT_FALSE(Banner->GetStateMachineEnabled());
  E.SetGameObject(Banner);
  for (QWidget* W : std::initializer_list<QWidget*>{E.ComboBoxCurrentState, E.CheckBoxStateMachineActive, E.ButtonRunState,
                                                     E.ButtonStateMachineEdit, E.SpeedButtonTargetPosition})
    EXPECT_FALSE(W->isEnabled()) << W->objectName().toStdString();
  EXPECT_EQ(E.ComboBoxCurrentState->count(), 0);

  TXGameObject* K = Knight(1);
  TXStateMachine* Machine = K->GetStateMachine();
  ASSERT_TRUE(K->GetStateMachineEnabled());
  ASSERT_GE(Machine->GetStateCount(), 2);
  Machine->SetCurrentStateIndex(0);
  K->StateTargetPosition = {1, 2, 3};
  E.SetGameObject(K);
  EXPECT_TRUE(E.ButtonRunState->isEnabled());
  EXPECT_EQ(E.ComboBoxCurrentState->itemText(0), " ");
  EXPECT_EQ(E.ComboBoxCurrentState->currentIndex(), 1);
  EXPECT_EQ(E.CheckBoxStateMachineActive->isChecked(), K->GetStateMachineActive());
  EXPECT_EQ(E.EditTargetPosition->text(), "(1.000; 2.000; 3.000)");
  E.ComboBoxCurrentState->setCurrentIndex(2);
  EXPECT_EQ(Machine->CurrentStateIndex(), 1);
  E.ComboBoxCurrentState->setCurrentIndex(0);
  EXPECT_EQ(Machine->CurrentStateIndex(), -1) << "the blank line names no state";
  E.CheckBoxStateMachineActive->setChecked(false);
  EXPECT_FALSE(K->GetStateMachineActive());

  // The object manager frees the object: the editor empties.
  TfrmObjectManager& M = Manager(0);
  // Row 0 of player 0 is Knight1, the very object the editor is bound to.
  Pick(M, {0});
  M.ButtonRemove->click();
  EXPECT_EQ(E.GameObject(), nullptr);
  EXPECT_FALSE(E.ButtonRunState->isEnabled());
  EXPECT_EQ(E.ComboBoxCurrentState->count(), 0);
  E.ButtonRunState->click();   // nothing bound, nothing runs
}

TEST_F(TGameObjectFormsTest, TheChildrenEditorListsOnlyGameObjectChildrenAndAddsOnlyKnownTypes)
{
  TXGameObject* Owner = Knight(6);
  const TQVRBaseSceneObject* Scene = Owner;
  auto* Cube = new TQVRDummyCube(Owner);
  Owner->AppendChild(Cube);
  // The expected count is taken from the owner's real children by dynamic_cast, so the test does
  // not depend on how many game objects a knight starts with.
  Integer GameChildren = 0;
  for (TQVRBaseSceneObject* C : Scene->Children())
    GameChildren += dynamic_cast<TXGameObject*>(C) != nullptr;
  TfrmChildrenEditor E;
  EXPECT_EQ(E.windowTitle(), "Children Editor");
  E.SetChildrenOwner(Owner);
  EXPECT_EQ(E.ListBoxChildren->count(), GameChildren) << "the dummy cube and the proxy actor are no lines";
  EXPECT_EQ(E.ComboBoxRaceName->count(), 3);
  EXPECT_FALSE(E.ButtonRemove->isEnabled());
  // No race, or a base name the race lacks: nothing.
  E.ButtonAddGameObject->click();
  E.ComboBoxRaceName->setCurrentIndex(0);
  // Making the box editable lets the test enter a name that is not among its lines. The later
  // findText for "Banner" goes back to a listed one.
  E.ComboBoxBaseName->setEditable(true);
  E.ComboBoxBaseName->setEditText("Dragon");
  E.ButtonAddGameObject->click();
  EXPECT_EQ(E.ListBoxChildren->count(), GameChildren);
  E.ComboBoxBaseName->setCurrentIndex(E.ComboBoxBaseName->findText("Banner"));
  E.ButtonAddGameObject->click();
  ASSERT_EQ(E.ListBoxChildren->count(), GameChildren + 1);
  // The new child is expected as the last line. Only the first seven characters of its text are
  // compared, the base name and the colon.
  const int Row = E.ListBoxChildren->count() - 1;
  EXPECT_EQ(E.ListBoxChildren->item(Row)->text().toStdString().substr(0, 7), "Banner:");
  E.ListBoxChildren->setCurrentRow(Row);
  E.ListBoxChildrenClick();
  ASSERT_TRUE(E.ButtonRemove->isEnabled());
  TXGameObject* Child = E.SelectedChild();
  ASSERT_NE(Child, nullptr);
  // The game object editor on the child, then the child removed: the editor lets go.
  E.SpeedButtonStateMachine->click();
  EXPECT_EQ(GetfrmGameObjectEditor()->GameObject(), Child);
  E.ButtonRemove->click();
  EXPECT_EQ(E.ListBoxChildren->count(), GameChildren);
  EXPECT_EQ(GetfrmGameObjectEditor()->GameObject(), nullptr);
  // The owner freed: the window empties and disables.
  E.SetChildrenOwner(Owner);
  Blue->FreeGameObject(Owner);
  XFreeDestroyedGameObjects();
  EXPECT_EQ(E.ChildrenOwner(), nullptr);
  EXPECT_EQ(E.ListBoxChildren->count(), 0);
  EXPECT_FALSE(E.ButtonAddGameObject->isEnabled());
}

TEST_F(TGameObjectFormsTest, TheFirstSelectedObjectIsTheTopmostLineWhateverTheOrderOfSelection)
{
  TfrmObjectManager& M = Manager(0);
  EXPECT_EQ(M.windowTitle(), "frmObjectManager");
  EXPECT_EQ(Lines(M.ListBoxGameObjects), "Knight1|Knight2|Knight3|Knight4|Knight5");
  EXPECT_FALSE(M.ButtonSelect->isEnabled());
  // Rows 3 and 1 are Knight4 and Knight2. The lower line is given first, so an answer that
  // followed the order of selection would be Knight4.
  Pick(M, {3, 1});
  EXPECT_TRUE(M.ButtonSelect->isEnabled());
  EXPECT_EQ(M.SelectedFirstGameObject(), Knight(2));
  M.ButtonSelect->click();
  TXPickedObjects* Picked = Form->Project()->EditManager()->PickedObjects();
  ASSERT_EQ(Picked->GetCount(), 2);
  // The picked objects follow the order of the lines too: Knight2 from row 1, then Knight4 from
  // row 3.
  EXPECT_EQ(Picked->GetItem(0), Knight(2));
  EXPECT_EQ(Picked->GetItem(1), Knight(4));
  M.ButtonShow->click();
  EXPECT_EQ(Form->Project()->RenderTree()->CameraList()->MainCamera()->TargetX(), Knight(2)->Position()->X());
  M.ListBoxGameObjects->clearSelection();
  EXPECT_EQ(M.SelectedFirstGameObject(), nullptr);
}

TEST_F(TGameObjectFormsTest, RemoveAndMoveToWorkFromTheBottomLineUpAndClearEmptiesThePlayer)
{
  TfrmObjectManager& M = Manager(0);
  M.ComboBoxToPlayer->setCurrentIndex(1);
  // These rows are Knight5, Knight1 and Knight3. Taken from the top, removing row 0 would shift
  // the rest up: row 2 would then be Knight4, and row 4 would soon lie past the end. From the
  // bottom up, the rows still to come keep their numbers.
  Pick(M, {4, 0, 2});
  M.ButtonMoveToPlayer->click();
  EXPECT_EQ(Lines(M.ListBoxGameObjects), "Knight2|Knight4");
  EXPECT_EQ(Knight(1), nullptr);
  EXPECT_NE(Players().FindGameObjectByCustomName("Blue", "Knight1"), nullptr);
  EXPECT_NE(Players().FindGameObjectByCustomName("Blue", "Knight5"), nullptr);
  // Three knights came over, so Blue held three before the move.
  EXPECT_EQ(Blue->GetGameObjectCount(), 6);
  Pick(M, {0, 1});
  M.ButtonRemove->click();
  EXPECT_EQ(Red->GetGameObjectCount(), 0);
  EXPECT_EQ(M.ListBoxGameObjects->count(), 0);
  M.ComboBoxPlayers->setCurrentIndex(1);
  EXPECT_EQ(M.ListBoxGameObjects->count(), 6);
  // One line of six is selected, yet Clear takes the player's whole list and not just the
  // selection.
  Pick(M, {5});
  M.ButtonClear->click();
  EXPECT_EQ(Blue->GetGameObjectCount(), 0);
  EXPECT_EQ(M.ListBoxGameObjects->count(), 0);
}

TEST_F(TGameObjectFormsTest, TheActorButtonsNameTheMissingActorEditorAndTheCommandsOpenOnThePick)
{
  TfrmObjectManager& M = Manager(0);
  Pick(M, {0});
  // The actor windows are not registered in this fixture, so the button finds no TFormEditActor
  // and names it in the status bar instead.
  M.ButtonActor->click();
  EXPECT_EQ(Form->StatusBar->currentMessage(), "Not available yet: TFormEditActor");
  // "View In GameObject Editor" and "Select Group" on the picked knight.
  TXPickedObjects* Picked = Form->Project()->EditManager()->PickedObjects();
  Picked->Clear();
  Picked->Pick(Knight(4));
  Form->Action("EditViewInGameObjectEditorItem")->trigger();
  EXPECT_EQ(GetfrmGameObjectEditor()->GameObject(), Knight(4));
  Form->Action("EditSelectGroupItem")->trigger();
  EXPECT_EQ(GetFormGroups()->SelectedGroup(), Rearguard);
  EXPECT_EQ(Lines(GetFormGroups()->ListBoxGameObjectsOfGroup), "Knight4");
  EXPECT_EQ(Form->Action("EditViewInChildrenEditorItem")->shortcut(), QKeySequence("Ctrl+F4"));
}

TEST_F(TGameObjectFormsTest, TheActorButtonEditsTheObjectsOwnActorNotItsTypes)
{
  RegisterActorWindows();
  TXGameObject* K = Knight(1);
  // Giving the knight an actor name of its own makes GetLODActor return an actor that belongs to
  // this object, which the editor must then receive.
  ASSERT_TRUE(K->SetLODActorName("broadleaf"));
  ASSERT_NE(K->GetLODActor(), nullptr);
  TXLODActor* Own = K->GetLODActor();
  TfrmObjectManager& M = Manager(0);
  Pick(M, {0});
  TXLODActor* Edited = nullptr;
  // Queued before the click, because the click has to run an event loop itself: Edited is checked
  // right after it with no events processed in between. The function notes the edited actor and
  // closes the window so that the click can return.
  QTimer::singleShot(0, [&] {
    auto* Editor = static_cast<TFormEditActor*>(GetToolWindow(*Form, "TFormEditActor"));
    Edited = Editor->ClassLODActor();
    Editor->close();
  });
  M.ButtonActor->click();
  EXPECT_EQ(Edited, Own);
  ASSERT_NE(Edited, nullptr);
  EXPECT_EQ(Edited->LibActorName, "broadleaf");
  // The table as the other tests of the fixture know it: without the actor windows.
  FreeToolWindows();
  // The windows are freed before the table is cleared, then the object and player windows are
  // registered again.
  ClearToolWindows();
  RegisterObjectWindows();
  RegisterPlayerWindows();
}
