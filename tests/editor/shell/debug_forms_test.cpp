// debug_forms_test.cpp - the debug log window shows the log's lines in their colours and runs its
// pop-up menu's commands, and the control window moves the debug floats with its track bars.
#include "editor/shell/debug_forms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QApplication>

#include "forms/dialogs.h"
#include "game/objects/state_machine.h"

namespace {

// Drives the real debug log window and the debug control window through the process-wide debug
// functions, with a scripted dialog service answering the boxes they open. SetUp installs the
// window factories and creates the log window while the log is marked hidden, then clears the mark
// so that lines arrive. A test logs lines, runs commands or works the controls, and reads the
// outcome back from list items, menus, debug floats and switches. Because the windows, factories,
// keys and dialog service are shared by the whole process, TearDown puts them back after each
// test.
class TDebugFormsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    InstallDebugForms();
    SetDebugWindowHidden(true);
    Window = dynamic_cast<TfrmDebug*>(CreateDebugWindow(nullptr));
    // Also fails when the factory made some other kind of window, since the cast above then gives
    // null.
    ASSERT_NE(Window, nullptr);
    SetDebugWindowHidden(false);
    // Scripted only borrows the service whose ownership passes on here, so it is good until
    // TearDown puts Previous back.
    Previous = SetDialogService(std::unique_ptr<TDialogService>(Scripted = new TScriptedDialogService));
  }
  void TearDown() override
  {
    SetDialogService(std::move(Previous));
    FreeDebugControlWindow();
    FreeDebugWindow();
    SetDebugWindowFactory(nullptr);
    SetDebugControlWindowFactory(nullptr);
    SetDebugAssertPrompt(nullptr);
    ClearDebugKeys();
  }
  std::vector<QString> Captions(const QMenu* AMenu) const
  {
    std::vector<QString> C;
    for (const QAction* A : AMenu->actions())
      C.push_back(A->isSeparator() ? QString("-") : A->text());
    return C;
  }

  TfrmDebug* Window = nullptr;
  TScriptedDialogService* Scripted = nullptr;
  std::unique_ptr<TDialogService> Previous;
};

} // namespace

TEST_F(TDebugFormsTest, TheListShowsEachLineInItsColoursAndHighlightsOnRequest)
{
  DebugLog("plain");
  DebugErrorLog("broken");
  DebugScriptLog("script");
  QListWidget* Log = Window->Log();
  ASSERT_EQ(Log->count(), 3);
  // The number in front counts from 0 and is padded to three places, so the second line logged
  // carries 1.
  EXPECT_EQ(Log->item(1)->text(), "  1 broken");
  EXPECT_EQ(Log->item(1)->background().color(), QColor(128, 0, 0));
  EXPECT_EQ(Log->item(1)->foreground().color(), QColor(255, 255, 255));
  EXPECT_EQ(Log->item(2)->background().color(), QColor(0, 0, 128));
  EXPECT_EQ(Log->currentRow(), 2);                    // the last line is selected

  Log->setCurrentRow(0);
  Window->RunCommand(dwcHighlight);                    // not the first line
  EXPECT_NE(Log->item(0)->background().color(), QColor(255, 0, 0));
  // The line was logged as "script" and is looked for as "SCRIPT": the search must ignore case.
  Scripted->QueueInput(true, u"SCRIPT");
  Window->RunCommand(dwcHighlightContaining);
  EXPECT_EQ(Log->item(2)->background().color(), QColor(255, 0, 0));

  Window->RunCommand(dwcClearLog);
  EXPECT_EQ(Log->count(), 0);
  // Closing hides the window and drops the lines logged meanwhile.
  Window->close();
  EXPECT_TRUE(DebugWindowHidden());
  DebugLog("unseen");
  EXPECT_EQ(Log->count(), 0);
}

TEST_F(TDebugFormsTest, ThePopupMenuListsTheCommandsTheSwitchesAndTheMachinesStates)
{
  DebugKeysOn("a;b");
  // Switching "b" off leaves it in the list without its check, so the submenu still has two
  // entries.
  DebugKeysOff("b");
  TXStateMachine Machine;
  // The first character of a name steers the menu: ">" opens a submenu that takes the states after
  // it, "-" makes a disabled entry. So "Run" and ">Group" stand at the top, "Inner" and "-Off"
  // inside the group.
  for (const char* Name : {"Run", ">Group", "Inner", "-Off"}) {
    auto* State = new TXScriptState;
    State->SetName(Name);
    Machine.AddState(State);
  }
  std::vector<String> Ran;
  // Both callbacks refer to locals of this test while the window lives on until TearDown, so
  // nothing may call them after the body ends.
  Window->MachineSource = [&] { return &Machine; };
  Window->RunState = [&](const String& AName) { Ran.push_back(AName); };
  std::unique_ptr<QMenu> Menu(Window->BuildPopupMenu());
  const std::vector<QString> Top = Captions(Menu.get());
  ASSERT_EQ(Top.size(), 13u);
  EXPECT_EQ(Top.front(), "Clear Log");
  EXPECT_EQ(Top.back(), "StateMachine");
  const QMenu* Keys = Menu->actions()[9]->menu();
  ASSERT_NE(Keys, nullptr);
  ASSERT_EQ(Keys->actions().size(), 2);
  EXPECT_TRUE(Keys->actions()[0]->isChecked());
  EXPECT_FALSE(Keys->actions()[1]->isChecked());

  QMenu* States = Menu->actions()[12]->menu();
  ASSERT_NE(States, nullptr);
  EXPECT_EQ(Captions(States), (std::vector<QString>{"Edit", "-", "Run", ">Group"}));
  EXPECT_EQ(States->defaultAction()->text(), "Edit");
  QMenu* Group = States->actions()[3]->menu();
  ASSERT_NE(Group, nullptr);
  EXPECT_EQ(Captions(Group), (std::vector<QString>{"Inner", "-Off"}));
  EXPECT_FALSE(Group->actions()[1]->isEnabled());
  States->actions()[2]->trigger();
  EXPECT_EQ(Ran, std::vector<String>{"Run"});
}

TEST_F(TDebugFormsTest, TheControlWindowMovesTheDebugFloatsWithItsTrackBars)
{
  auto* Control = dynamic_cast<TFormDbgCtrl*>(ShowDebugControlWindow());
  ASSERT_NE(Control, nullptr);
  EXPECT_EQ(Control->ValueEdit(3)->objectName(), "EditgDbgFloat3");
  Control->MinEdit(3)->setText("2");
  // QLineEdit::setText does not emit textEdited, so the test emits it to stand for a person
  // typing.
  Control->MinEdit(3)->textEdited("2");
  Control->MaxEdit(3)->setText("4");
  Control->MaxEdit(3)->textEdited("4");
  Control->ValueEdit(3)->setText("3");
  Control->ValueEdit(3)->textEdited("3");
  EXPECT_FLOAT_EQ(DebugFloat(3), 3);
  const QSlider* Track = Control->TrackBar(3);
  // With the range 2 to 4, the value 3 lies halfway, and so must the slider.
  EXPECT_EQ(Track->value(), (Track->minimum() + Track->maximum()) / 2);
  // The way back: the slider's end gives the maximum, 4, written to the edit with four decimals.
  Control->TrackBar(3)->setValue(Track->maximum());
  EXPECT_FLOAT_EQ(DebugFloat(3), 4);
  EXPECT_EQ(Control->ValueEdit(3)->text(), "4.0000");

  Control->CheckBox(5)->click();
  EXPECT_TRUE(DebugBool(5));
  // A comma is typed as the decimal point; letters are dropped.
  QLineEdit* Edit = Control->ValueEdit(0);
  Edit->setText("1");
  for (const char C : {',', 'x', '5'}) {
    // The key code is 0 and only the text carries the character. Starting from "1", the comma
    // becomes ".", the "x" is dropped and the "5" is added, giving "1.5".
    QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(C)));
    QApplication::sendEvent(Edit, &Press);
  }
  EXPECT_EQ(Edit->text(), "1.5");
  // The debug values outlive the window and TearDown does not reset them.
  SetDebugFloat(3, 0);
  SetDebugBool(5, false);
}

TEST_F(TDebugFormsTest, ADoubleClickOnTheCaptionBarFoldsTheWindowTo20AndBack)
{
  Window->SetClientHeight(240);
  const auto CaptionDoubleClick = [&] {
    // The negative Y puts the point above the client area, where the caption bar is.
    QMouseEvent Click(QEvent::NonClientAreaMouseButtonDblClick, QPointF(10, -10), QPointF(10, -10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &Click);
  };
  CaptionDoubleClick();
  EXPECT_EQ(Window->ClientHeight(), 20);
  EXPECT_EQ(Window->height(), 20);
  CaptionDoubleClick();
  // The second double click must bring back the height from before the fold, so the window has to
  // remember 240.
  EXPECT_EQ(Window->ClientHeight(), 240);
  EXPECT_EQ(Window->height(), 240);
}
