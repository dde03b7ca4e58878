// The animation cycles editor on a cycles list made here (entries Idle, Walk and Attack, a
// transition from Idle to Walk, two movement presets): its grid and item list, the item, global and
// entry edits, the clipboard, the ".aaf" colouring, saving and loading ".acl" files and the close
// prompt, the boxes answered by the scripted dialogs. Then the editor's --window runs of it and of
// the property editor's Move tab as a separate program.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "editor/objects/animation_cycles_form.h"
#include "editor_program.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "game/environment/animation_cycles.h"
#include "game/environment/cycles_clipboard.h"
#include "game/environment/track_point_preset.h"
#include "platform/paths.h"
#include "rtl/codepage.h"

namespace {

std::string CyclesReadFile(const std::filesystem::path& APath)
{
  std::ifstream In(APath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

class TCyclesEditorTest : public ::testing::Test
{
protected:
  TCyclesEditorTest()
  {
    Presets.AddPreset()->Name = "Walk";
    Presets.AddPreset()->Name = "Run";
    Library.SetTrackPointLibrary(&Presets);
    List = Library.AddCyclesList("Knight");
    Play(List->FindOrCreate("", "Idle"), "fight", 2);
    TXAnimationCycles* Walk = List->FindOrCreate("", "Walk");
    Play(Walk, "walk", 1);
    TXAnimationCycleItem* Track = Walk->InsertCycleItem(-1);
    Track->SetRandomMode(actTrackPoint);
    Track->TrackPointMoveStep = 0.05f;
    Track->TrackPointTurnStep = 6;
    Track->TrackPointIdleName = "fight";
    TXAnimationCycles* Attack = List->FindOrCreate("", "Attack");
    Play(Attack, "fight", 1);
    Attack->InsertCycleItem(-1)->SetRandomMode(actExecuteState);
    Attack->GetCycle(1)->ExecuteStateName = "OnStrike";
    Play(List->FindOrCreate("Idle", "Walk"), "walk", 1);
  }
  ~TCyclesEditorTest() override { FreeFormAnimationCycles(); }

  static void Play(TXAnimationCycles* ACycles, const char* AName, Integer ACount)
  {
    TXAnimationCycleItem* Item = ACycles->InsertCycleItem(-1);
    Item->SetAnimationName(AName);
    Item->SetNumberCycle(ACount);
  }
  TFormAnimationCycles& Form() const { return *GetFormAnimationCycles(); }
  // A click on the cell (grid row and column, the entries from 1) on its line ALine (the global
  // line, when the cell has one, is line 0).
  void Pick(int ARow, int AColumn, int ALine = 0) const
  {
    const int Origin = Form().CellLines(ARow, AColumn).Global ? 2 : 0;
    Form().StringGridCyclesClick(ARow, AColumn, Origin + ALine * Form().LineHeight() + 1);
  }
  static QStringList Lines(const QListWidget* AList)
  {
    QStringList Result;
    for (int I = 0; I < AList->count(); ++I)
      Result << AList->item(I)->text();
    return Result;
  }
  // Every stored cell of a list as the clipboard writes it, row by row.
  static String Dump(const TXAnimationCyclesList& AList)
  {
    String Out;
    for (Integer R = 0; R < AList.GetCount(); ++R)
      for (Integer C = 0; C < AList.GetCount(); ++C)
        if (const TXAnimationCycles* E = AList.GetTransitionCycles(R, C))
          Out += E->From + ">" + E->Name() + "\n" + CyclesClipCycleText(*E);
    return Out;
  }
  String TempName(const char* AName) const { return NativeToEngineName((Temp.Path() / AName).string()); }

  TTempFolder Temp;
  TScriptedDialogs Dialogs;
  TXTrackPointLibrary Presets;
  TXAnimationsLibrary Library;
  TXAnimationCyclesList* List = nullptr;
};

}  // namespace

TEST_F(TCyclesEditorTest, BindingFillsTheGridAndThePresetsAndNilLeavesOneCell)
{
  TFormAnimationCycles& F = Form();
  F.SetCyclesList(nullptr);
  EXPECT_EQ(F.windowTitle(), "AnimationCyclesEditor");
  EXPECT_EQ(F.StringGridCycles->rowCount(), 1);
  EXPECT_EQ(F.StringGridCycles->columnCount(), 1);
  for (QWidget* W : std::initializer_list<QWidget*>{F.ListBoxAnimations, F.ButtonAddNewCycle, F.ButtonRemoveAnimation,
                                                    F.StringGridCycles, F.ComboBoxAnimationName})
    EXPECT_FALSE(W->isEnabled()) << W->objectName().toStdString();

  F.SetCyclesList(List);
  F.SetCyclesList(List);
  EXPECT_EQ(F.windowTitle(), "AnimationCyclesEditor : Knight[]");
  for (const QComboBox* Box : {F.ComboBoxAnimationTPPPresetName, F.ComboBoxAnimationGlobalTPPPresetName}) {
    QStringList Names;
    for (int I = 0; I < Box->count(); ++I)
      Names << Box->itemText(I);
    EXPECT_EQ(Names, QStringList({"Walk", "Run"}));
  }
  // Columns are the sources, rows the targets; the diagonal holds the entries.
  ASSERT_EQ(F.StringGridCycles->rowCount(), 4);
  EXPECT_EQ(F.StringGridCycles->item(0, 1)->text(), "Idle");
  EXPECT_EQ(F.StringGridCycles->item(3, 0)->text(), "Attack");
  EXPECT_EQ(F.StringGridCycles->item(2, 1)->text(), "from \"Idle\" to \"Walk\"");
  EXPECT_EQ(F.CellLines(2, 1).Lines, QStringList({"1: walk"}));
  EXPECT_EQ(F.CellLines(2, 2).Lines, QStringList({"1: walk", "TP: [0.050/6.000 - mmNone] : fight"}));
  EXPECT_TRUE(F.CellLines(1, 2).Lines.isEmpty()) << "no transition from Walk to Idle";
  const int L = F.LineHeight();
  EXPECT_EQ(L, F.StringGridCycles->fontMetrics().height() + 2);
  EXPECT_EQ(F.StringGridCycles->rowHeight(2), 2 * L + 8);
  EXPECT_EQ(F.StringGridCycles->rowHeight(0), L + 8);
  EXPECT_GE(F.StringGridCycles->columnWidth(2),
            F.StringGridCycles->fontMetrics().horizontalAdvance("TP: [0.050/6.000 - mmNone] : fight") + 8);
  // A column is its widest cell and 8 pixels: the row names in column 0.
  int Widest = 0;
  for (const char* Name : {"Idle", "Walk", "Attack"})
    Widest = std::max(Widest, F.StringGridCycles->fontMetrics().horizontalAdvance(Name));
  EXPECT_EQ(F.StringGridCycles->columnWidth(0), Widest + 8);
  // The first entry is current: its items are listed and the first is shown.
  EXPECT_EQ(F.StaticTextCyclesList->text(), "    Cycles list: from \"Idle\" to \"Idle\"");
  EXPECT_EQ(Lines(F.ListBoxAnimations), QStringList({"2: fight"}));
  EXPECT_EQ(F.ComboBoxAnimationName->currentText(), "fight");
  EXPECT_EQ(F.SpinEditAnimationPlayCount->value(), 2);
  EXPECT_TRUE(F.RadioButtonAnimationPlayAnimation->isChecked());
  EXPECT_TRUE(F.RadioButtonAnimationPlayAnimation->font().bold());
  EXPECT_FALSE(F.RadioButtonAnimationExecuteState->font().bold());
  EXPECT_TRUE(F.RadioButtonAnimationGlobalDisabled->isChecked());
  EXPECT_FALSE(F.Changed());

  // A click picks the item line under the mouse; an empty transition cell shows nothing to edit.
  Pick(2, 2, 1);
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 1);
  EXPECT_TRUE(F.RadioButtonAnimationSetupTrackPoint->isChecked());
  EXPECT_EQ(F.EditAnimationTPTurnStep->text(), "6");
  Pick(2, 2, 7);
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 1) << "below the last line: the last item";
  Pick(3, 2);
  EXPECT_EQ(F.CurrentCycles(), nullptr);
  EXPECT_FALSE(F.ComboBoxAnimationName->isEnabled());
  EXPECT_FALSE(F.RadioButtonAnimationGlobalDisabled->isEnabled());
  // A double click on a header goes to that entry's own cell.
  F.StringGridCyclesDblClick(0, 3);
  EXPECT_EQ(F.CurrentCycles(), List->FindCycles("Attack"));
  EXPECT_FALSE(F.Changed());
}

TEST_F(TCyclesEditorTest, ItemsAreAddedWhereverTheCellIsAndEditedWithoutHalfWrites)
{
  TFormAnimationCycles& F = Form();
  F.SetCyclesList(List);
  // "Add new" on an empty transition cell: the transition and its first item in one step.
  Pick(3, 2);
  F.ButtonAddAnimation->click();
  TXAnimationCycles* WalkToAttack = List->GetTransitionCycles(1, 2);
  ASSERT_NE(WalkToAttack, nullptr);
  EXPECT_EQ(WalkToAttack->From, "Walk");
  EXPECT_EQ(Lines(F.ListBoxAnimations), QStringList({"1: AnimationCycle0"}));
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 0);
  EXPECT_TRUE(F.Changed());
  F.ButtonAddAnimation->click();
  F.ButtonAddAnimation->click();
  // Removing keeps the place; removing the last leaves nothing selected.
  F.ListBoxAnimations->setCurrentRow(1);
  F.ButtonRemoveAnimation->click();
  EXPECT_EQ(Lines(F.ListBoxAnimations), QStringList({"1: AnimationCycle0", "1: AnimationCycle2"}));
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 1);
  F.ButtonRemoveAnimation->click();
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), -1);
  EXPECT_FALSE(F.ComboBoxAnimationName->isEnabled());
  // "Insert" puts the new item before the selected one; ">>" moves it, selected, down.
  F.ListBoxAnimations->setCurrentRow(0);
  F.ButtonInsertAnimation->click();
  EXPECT_EQ(Lines(F.ListBoxAnimations), QStringList({"1: AnimationCycle1", "1: AnimationCycle0"}));
  F.ButtonAnimationMoveDown->click();
  EXPECT_EQ(Lines(F.ListBoxAnimations), QStringList({"1: AnimationCycle0", "1: AnimationCycle1"}));
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 1);
  F.ButtonAnimationMoveDown->click();
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 1) << "nothing below the last";

  // The item's own edits.
  Pick(2, 2, 1);
  TXAnimationCycleItem& Track = *List->FindCycles("Walk")->GetCycle(1);
  F.EditAnimationTPMoveStep->selectAll();
  QTest::keyClicks(F.EditAnimationTPMoveStep, "1x,5");
  EXPECT_EQ(F.EditAnimationTPMoveStep->text(), "1.5") << "a step edit takes digits and separators only";
  EXPECT_EQ(Track.TrackPointMoveStep, 1.5f);
  F.EditAnimationTPMoveStep->setText("abc");
  EXPECT_EQ(Track.TrackPointMoveStep, 1.5f) << "a text that is no number keeps the value";
  F.EditAnimationTPNameStend->setText("  rest ");
  EXPECT_EQ(Track.TrackPointIdleName, "rest");
  F.ComboBoxAnimationTPMovementMode->setCurrentIndex(2);
  EXPECT_EQ(Track.TrackPointMode, mmDoTrackListLoop);
  EXPECT_EQ(Lines(F.ListBoxAnimations)[1], "TP: [1.500/6.000 - mmDoTrackListLoop] : rest");
  F.RadioButtonAnimationExecuteState->click();
  EXPECT_EQ(Track.Action(), actExecuteState);
  EXPECT_TRUE(F.RadioButtonAnimationExecuteState->font().bold());
  EXPECT_EQ(F.CellLines(2, 2).Lines[1], "Execute: ");
  Pick(2, 2, 0);
  F.SpinEditAnimationPlayCount->setValue(4);
  F.ComboBoxAnimationName->setEditText("run");
  EXPECT_EQ(List->FindCycles("Walk")->GetCycle(0)->NumberCycle(), 4);
  EXPECT_EQ(List->FindCycles("Walk")->GetCycle(0)->AnimationName(), "run");
  F.CheckBoxAnimationRandomFrame->click();
  EXPECT_TRUE(List->FindCycles("Walk")->HasOption(acoRandomFrame));

  // The entry's own setup: a global line above its items; a cycles list holds only animations.
  F.PageControlSetup->setCurrentIndex(1);
  F.RadioButtonAnimationGlobalSetupTrackPointPreset->click();
  F.ComboBoxAnimationGlobalTPPPresetName->setCurrentIndex(1);
  TXAnimationCycles& Walk = *List->FindCycles("Walk");
  EXPECT_EQ(Walk.Action(), actTrackPointPreset);
  EXPECT_EQ(Walk.TrackPointPreset(), "Run");
  EXPECT_TRUE(F.CellLines(2, 2).Global);
  EXPECT_EQ(F.CellLines(2, 2).Lines[0], "TPP: [0.000 - Run] : ");
  Pick(2, 2, 0);
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 0) << "the global line selects nothing";
  Pick(2, 2, 2);
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 1);
  F.RadioButtonAnimationGlobalCyclesList->click();
  EXPECT_TRUE(Walk.CyclesList());
  EXPECT_EQ(Walk.GetCycle(1)->Action(), actAnimation);
  EXPECT_FALSE(F.RadioButtonAnimationExecuteState->isEnabled());
  EXPECT_FALSE(F.EditAnimationGlobalTPMoveStep->isEnabled());
  EXPECT_TRUE(F.ComboBoxAnimationName->isEnabled());
}

TEST_F(TCyclesEditorTest, EntriesAreAddedRenamedMovedAndRemovedWithTheirRowsAndColumns)
{
  TFormAnimationCycles& F = Form();
  F.SetCyclesList(List);
  for (const char16_t* Answer : {u"", u"   "})
    Dialogs->QueueInput(true, Answer);
  Dialogs->QueueInput(false);
  for (int I = 0; I < 3; ++I)
    F.ButtonAddNewCycle->click();
  EXPECT_EQ(List->GetCount(), 3);
  EXPECT_FALSE(F.Changed());
  Dialogs->QueueInput(true, u"  Run ");
  F.ButtonAddNewCycle->click();
  ASSERT_EQ(List->GetCount(), 4);
  EXPECT_EQ(F.StringGridCycles->item(0, 4)->text(), "Run");
  EXPECT_TRUE(F.Changed());
  // Renaming the row's entry renames its transitions too.
  Pick(2, 2);
  Dialogs->QueueInput(true, u"Stroll");
  F.ButtonChangeRowNameCycle->click();
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckInput).back().Caption, u"Change row cycle name");
  EXPECT_EQ(F.StringGridCycles->item(2, 0)->text(), "Stroll");
  EXPECT_EQ(List->GetTransitionCycles(0, 1)->Name(), "Stroll");
  // "<<" swaps the row's entry with the one above, rows and columns, and the row follows it.
  Pick(4, 4);
  F.ButtonCycleMoveUp->click();
  EXPECT_EQ(List->GetCycles(2)->Name(), "Run");
  EXPECT_EQ(F.StringGridCycles->currentRow(), 3);
  EXPECT_EQ(F.StringGridCycles->item(0, 3)->text(), "Run");

  // "Remove Cell Cycle": a transition empties its cell, an entry goes with its row and column.
  Pick(2, 1);
  Dialogs->ClearCalls();
  Dialogs->QueueAnswer(mrYes);
  F.ButtonRemoveCellCycle->click();
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>({"Remove animation cell: from \"Idle\" to \"Stroll\""}));
  EXPECT_EQ(List->GetTransitionCycles(0, 1), nullptr);
  EXPECT_EQ(List->GetCount(), 4);
  Pick(3, 3);
  Dialogs->QueueAnswer(mrNo);
  F.ButtonRemoveCellCycle->click();
  EXPECT_EQ(List->GetCount(), 4);
  Dialogs->QueueAnswer(mrYes);
  F.ButtonRemoveCellCycle->click();
  ASSERT_EQ(List->GetCount(), 3);
  EXPECT_EQ(List->IndexOfCycles("Run"), -1);
  EXPECT_EQ(F.StringGridCycles->rowCount(), 4);
  // "Remove Row Cycles" asks with the entry's name.
  Pick(1, 2);
  Dialogs->ClearCalls();
  Dialogs->QueueAnswer(mrYes);
  F.ButtonRemoveRowCycle->click();
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>({"Remove animation cycles: Idle"}));
  EXPECT_EQ(List->GetCount(), 2);
  EXPECT_EQ(List->GetCycles(0)->Name(), "Stroll");
}

TEST_F(TCyclesEditorTest, TheClipboardCopiesItemsCyclesAndGlobalsAndTakesPlainTextAsAName)
{
  TFormAnimationCycles& F = Form();
  F.SetCyclesList(List);
  QClipboard* Clipboard = QApplication::clipboard();
  // An item copied in one cell and pasted in another.
  Pick(1, 1);
  F.MenuItemCopyItem->trigger();
  EXPECT_NE(Clipboard->text().indexOf("Class = item"), -1) << Clipboard->text().toStdString();
  Pick(3, 3, 1);
  F.MenuItemPaste->trigger();
  TXAnimationCycles& Attack = *List->FindCycles("Attack");
  ASSERT_EQ(Attack.GetCycleCount(), 3);
  EXPECT_EQ(Attack.GetCycle(2)->AnimationName(), "fight");
  EXPECT_EQ(Attack.GetCycle(2)->NumberCycle(), 2);
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 2);
  EXPECT_TRUE(F.Changed());
  Pick(3, 3, 1);
  F.MenuItemInsert->trigger();
  EXPECT_EQ(Attack.GetCycle(1)->AnimationName(), "fight") << "inserted at the selected item";
  EXPECT_EQ(Attack.GetCycle(2)->Action(), actExecuteState);

  // A whole entry pasted into an empty cell makes the transition with the entry's items only.
  Pick(2, 2);
  F.MenuItemCopyCycle->trigger();
  Pick(3, 2);
  F.MenuItemPaste->trigger();
  const TXAnimationCycles* WalkToAttack = List->GetTransitionCycles(1, 2);
  ASSERT_NE(WalkToAttack, nullptr);
  EXPECT_EQ(CyclesClipCycleText(*WalkToAttack), CyclesClipCycleText(*List->FindCycles("Walk")));
  // The entry's own item.
  TXAnimationCycles& Walk = *List->FindCycles("Walk");
  Walk.SetRandomMode(actExecuteState);
  Walk.ExecuteStateName = "OnWalk";
  Pick(2, 2);
  F.MenuItemCopyGlobal->trigger();
  Pick(1, 1);
  F.MenuItemPaste->trigger();
  EXPECT_EQ(List->FindCycles("Idle")->Action(), actExecuteState);
  EXPECT_EQ(List->FindCycles("Idle")->ExecuteStateName, "OnWalk");
  EXPECT_EQ(List->FindCycles("Idle")->GetCycleCount(), 1);

  // Plain text is one new item named by it: control characters out, at most 255 characters, the
  // blanks around it gone (the item's file form would lose them).
  const Integer Before = Attack.GetCycleCount();
  Pick(3, 3);
  Clipboard->setText(QString("  swing\tlow\r\n") + QString(300, 'x'));
  F.MenuItemPaste->trigger();
  ASSERT_EQ(Attack.GetCycleCount(), Before + 1);
  EXPECT_EQ(Attack.GetCycle(Before)->AnimationName(), "swinglow" + String(255 - 10, 'x'));
  // A document of another class pastes nothing; empty text neither.
  for (const char* Text : {"section.begin\n   Class = cell\nsection.end\n", ""}) {
    Clipboard->setText(Text);
    F.MenuItemPaste->trigger();
    EXPECT_EQ(Attack.GetCycleCount(), Before + 1) << Text;
  }

  // With an edit focused the commands are the edit's own; on the item list they are the editor's.
  F.show();
  F.activateWindow();
  QApplication::setActiveWindow(&F);
  Pick(3, 3, 0);
  F.EditAnimationTPNameStend->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), F.EditAnimationTPNameStend);
  Clipboard->setText("Hello");
  F.MenuItemPaste->trigger();
  EXPECT_EQ(F.EditAnimationTPNameStend->text(), "Hello");
  EXPECT_EQ(Attack.GetCycleCount(), Before + 1);
  F.ListBoxAnimations->setFocus();
  F.MenuItemPaste->trigger();
  EXPECT_EQ(Attack.GetCycleCount(), Before + 2);
  F.hide();

  // The commands' shortcuts; the top and bottom commands wrap.
  const std::pair<QAction*, const char*> Keys[] = {{F.MenuItemCopyItem, "Ctrl+C"},
                                                   {F.MenuItemCopyCycle, "Ctrl+Shift+C"},
                                                   {F.MenuItemCopyGlobal, "Ctrl+Alt+C"},
                                                   {F.MenuItemPaste, "Ctrl+V"},
                                                   {F.MenuItemInsert, "Ctrl+Ins"},
                                                   {F.MenuItemDeleteItem, "Ctrl+Del"},
                                                   {F.MenuItemSelectTop, "Ctrl+Up"},
                                                   {F.MenuItemSelectBottom, "Ctrl+Down"},
                                                   {F.MenuItemSelectItemSetup, "Ctrl+Left"},
                                                   {F.MenuItemSelectGlobalSetup, "Ctrl+Right"},
                                                   {F.MenuItemSave, "Ctrl+S"}};
  for (const auto& [Action, Key] : Keys)
    EXPECT_EQ(Action->shortcut(), QKeySequence(Key)) << Key;
  Pick(1, 1);
  F.MenuItemSelectTop->trigger();
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 0) << "one item: the top wraps to itself";
  Pick(3, 3, 0);
  F.MenuItemSelectTop->trigger();
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), Attack.GetCycleCount() - 1);
  F.MenuItemSelectBottom->trigger();
  EXPECT_EQ(F.ListBoxAnimations->currentRow(), 0);
  F.MenuItemSelectGlobalSetup->trigger();
  EXPECT_EQ(F.PageControlSetup->currentIndex(), 1);
  F.MenuItemDeleteItem->trigger();
  EXPECT_EQ(Attack.GetCycleCount(), Before + 1);
}

TEST_F(TCyclesEditorTest, AnimationsMissingFromALoadedListDrawRedExceptInACyclesList)
{
  TFormAnimationCycles& F = Form();
  F.SetCyclesList(List);
  const std::string Aaf = (Temp.Path() / "walk_only.aaf").string();
  std::ofstream(Aaf) << "AAF\n1\n\"walk\",0,7,-1\n";
  Dialogs->QueueFileName(true, NativeToEngineName(Aaf));
  F.ButtonLoadAAF->click();
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).back().Filter, "aaf (*.aaf)|*.aaf|All files|*.*");
  ASSERT_EQ(F.ComboBoxAnimationName->count(), 1);
  EXPECT_EQ(F.ComboBoxAnimationName->itemText(0), "walk");
  EXPECT_EQ(F.CellLines(1, 1).Colours[0], TXCyclesCellLines::lcMissing);
  EXPECT_EQ(F.CellLines(2, 2).Colours[0], TXCyclesCellLines::lcAnimation);
  EXPECT_EQ(F.CellLines(2, 2).Colours[1], TXCyclesCellLines::lcTrackPoint);
  EXPECT_EQ(F.CellLines(3, 3).Colours[1], TXCyclesCellLines::lcExecute);

  // The picture: red lines in the Idle column (Idle is current, so the grid is highlighted there:
  // the check is on Attack's "fight", away from the current cell).
  F.resize(1100, 640);
  F.show();
  const auto RedPixels = [&] {
    const QImage Picture = F.StringGridCycles->grab().toImage();
    int Red = 0;
    for (int Y = 0; Y < Picture.height(); ++Y)
      for (int X = 0; X < Picture.width(); ++X)
        // Text is smoothed: red strokes and their blend with the background.
        Red += qRed(Picture.pixel(X, Y)) > 200 && qGreen(Picture.pixel(X, Y)) < 90 && qBlue(Picture.pixel(X, Y)) < 90;
    return Red;
  };
  EXPECT_GT(RedPixels(), 20);
  // In a cycles list the items name entries: none draws red.
  for (const char* Name : {"Idle", "Attack"})
    List->FindCycles(Name)->SetCyclesListMode(true);
  List->GetTransitionCycles(0, 1)->SetCyclesListMode(true);
  Pick(2, 2);
  F.ButtonRemoveAnimation->click();  // any edit redraws the grid
  EXPECT_EQ(F.CellLines(1, 1).Colours[0], TXCyclesCellLines::lcAnimation);
  EXPECT_EQ(RedPixels(), 0);
  F.hide();

  // A file that is no animation list: its message, and the names stay.
  const std::string Bad = (Temp.Path() / "bad.aaf").string();
  std::ofstream(Bad) << "XYZ\n1\n";
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, NativeToEngineName(Bad));
  F.ButtonLoadAAF->click();
  const std::vector<String> Messages = Dialogs->MessageTexts();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("bad.aaf: Not an animation list"), String::npos) << Messages[0];
  EXPECT_EQ(F.ComboBoxAnimationName->count(), 1);
}

TEST_F(TCyclesEditorTest, SavedListsReloadEqualAndTheAnsweredSaveDialogClearsTheChangedFlag)
{
  TFormAnimationCycles& F = Form();
  F.SetCyclesList(List);
  Pick(3, 2);
  F.ButtonAddAnimation->click();
  ASSERT_TRUE(F.Changed());
  // A cancelled save dialog clears the mark too.
  EXPECT_FALSE(F.SaveClick());
  EXPECT_FALSE(F.Changed());
  F.ButtonAddAnimation->click();
  const String Saved = TempName("knight.acl");
  Dialogs->QueueFileName(true, Saved);
  F.MenuItemSave->trigger();
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).back().Filter,
            "Animation cycles lib(*.acl)|*.acl|All files|*.*");
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).back().DefaultExt, "acl");
  EXPECT_FALSE(F.Changed());
  EXPECT_EQ(F.windowTitle(), AnsiToQString("AnimationCyclesEditor : Knight[" + Saved + "]"));
  TXAnimationCyclesList Reloaded;
  Reloaded.ReadFromFile(Saved);
  EXPECT_EQ(Dump(Reloaded), Dump(*List));
  // The next save starts on the file it was saved to.
  Dialogs->QueueFileName(false);
  F.SaveClick();
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).back().FileName, ExpandFileName(Saved));

  // Closing with changes: Cancel keeps the window open; Yes with the dialog cancelled closes it,
  // and the next close asks nothing.
  F.ButtonAddAnimation->click();
  F.show();
  Dialogs->QueueAnswer(mrCancel);
  EXPECT_FALSE(F.Close());
  EXPECT_TRUE(F.isVisible());
  EXPECT_EQ(Dialogs->MessageTexts().back(), "Animation cycles changed, save it?");
  Dialogs->QueueAnswer(mrYes);
  Dialogs->QueueFileName(false);
  EXPECT_TRUE(F.Close());
  EXPECT_FALSE(F.Changed());
  F.show();
  const size_t Asked = Dialogs->MessageTexts().size();
  EXPECT_TRUE(F.Close());
  EXPECT_EQ(Dialogs->MessageTexts().size(), Asked);
  F.ButtonAddAnimation->click();
  F.show();
  Dialogs->QueueAnswer(mrYes);
  Dialogs->QueueFileName(true, Saved);
  EXPECT_TRUE(F.Close());
  EXPECT_FALSE(F.Changed());
  Reloaded.ReadFromFile(Saved);
  EXPECT_EQ(Dump(Reloaded), Dump(*List));

  // Load: a file that is no cycles list changes nothing; a good one replaces the list.
  const String Before = Dump(*List);
  std::mt19937 Random(11);
  std::string Noise(600, '\0');
  for (char& C : Noise)
    C = char(Random());
  std::ofstream((Temp.Path() / "noise.acl").string(), std::ios::binary) << Noise;
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, TempName("noise.acl"));
  F.MenuItemLoad->trigger();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("noise.acl: not an animation cycles list"), String::npos)
      << Dialogs->MessageTexts()[0];
  EXPECT_EQ(Dump(*List), Before);
  const std::filesystem::path Sample = std::filesystem::path(TERVANE_SOURCE_DIR) / "data" / "actors" / "knight.acl";
  Dialogs->QueueFileName(true, NativeToEngineName(Sample.string()));
  F.ButtonAddAnimation->click();
  F.MenuItemLoad->trigger();
  EXPECT_FALSE(F.Changed());
  ASSERT_EQ(List->GetCount(), 3);
  EXPECT_EQ(F.StringGridCycles->item(0, 3)->text(), "Attack");
  // The sample as art-gen wrote it is what the list writes.
  ASSERT_TRUE(List->SaveToFile(TempName("again.acl")));
  EXPECT_EQ(CyclesReadFile(Temp.Path() / "again.acl"), CyclesReadFile(Sample));
}

TEST(AnimationCyclesProgram, TheCyclesAndMoveWindowsRunTheirStepsAndRefuseFilesThatDoNotRead)
{
  TEditorProgram Editor;
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const std::string Shot = (Editor.Temp() / "cycles.png").string();
  const TEditorRun Run = Editor.Run({"--window", "TFormAnimationCycles", "--open", "data/actors/knight.acl", "--print",
                                     "StaticTextCyclesList", "--shot", Shot},
                                    Offscreen, "editor", TERVANE_SOURCE_DIR);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("StaticTextCyclesList=    Cycles list: from \"Idle\" to \"Idle\"\n"), std::string::npos)
      << Run.Out;
  QImage Picture(QString::fromStdString(Shot));
  ASSERT_FALSE(Picture.isNull());
  int Diagonal = 0, Green = 0;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) {
      Diagonal += Picture.pixel(X, Y) == qRgb(255, 255, 202);
      Green += Picture.pixel(X, Y) == qRgb(0, 128, 0);
    }
  EXPECT_GT(Diagonal, 1000) << "the entries' cells";
  EXPECT_GT(Green, 10) << "the track point item";

  std::mt19937 Random(7);
  std::string Noise(500, '\0');
  for (char& C : Noise)
    C = char(Random());
  const std::string Broken = (Editor.Temp() / "broken.acl").string(), NoShot = (Editor.Temp() / "no.png").string();
  WriteTestFile(Broken, Noise);
  const TEditorRun Bad =
      Editor.Run({"--window", "TFormAnimationCycles", "--open", Broken, "--shot", NoShot}, Offscreen);
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_NE(Bad.Err.find("broken.acl: not an animation cycles list"), std::string::npos) << Bad.Err;
  EXPECT_FALSE(std::filesystem::exists(NoShot));
  const std::string Aaf = (Editor.Temp() / "bad.aaf").string();
  WriteTestFile(Aaf, "AFF\n1\n\"walk\",0,7,-1\n");
  const TEditorRun BadAaf = Editor.Run(
      {"--window", "TFormAnimationCycles", "--file", Aaf, "--click", "LoadAAF", "--shot", NoShot}, Offscreen);
  EXPECT_EQ(BadAaf.Status, 1);
  EXPECT_NE(BadAaf.Err.find("bad.aaf: Not an animation list (the first line is not \"AAF\")"), std::string::npos)
      << BadAaf.Err;
  EXPECT_FALSE(std::filesystem::exists(NoShot));

  // The Move tab reads "." as the decimal point: "1,5" is no number and stores the default.
  const std::string Move = (Editor.Temp() / "move.png").string();
  const TEditorRun Step =
      Editor.Run({"--window", "TFormProperties", "--bind", "type:Kingdom/Knight", "--set", "EditMoveStep=1,5", "--bind",
                  "type:Kingdom/Knight", "--print", "EditMoveStep", "--shot", Move},
                 Offscreen);
  ASSERT_EQ(Step.Status, 0) << Step.Err;
  EXPECT_NE(Step.Out.find("EditMoveStep=0\n"), std::string::npos) << Step.Out;
  EXPECT_TRUE(std::filesystem::exists(Move));
}
