// The script tools in this process: the state machine script editor over a machine of five states
// (one with a compile error on line 2, one blank, one debug-flagged with a loop over i), its
// variables window and the symbol pop-up; the debugger stopping that loop and the evaluator; the
// state machine list, the init machine and the trigger editor over the sample project. Then the
// editor's --window run of them as a separate program. Boxes are answered by the scripted dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>
#include <set>

#include "editor/shell/aix_editor.h"
#include "editor/shell/code_view.h"
#include "editor/shell/main_form.h"
#include "editor/shell/script_debugger.h"
#include "editor/shell/script_fields.h"
#include "editor/shell/state_machine_forms.h"
#include "editor/shell/trigger_editor.h"
#include "editor_program.h"
#include "own_x_server.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "game/objects/state_machine_stack.h"
#include "game/objects/triggers.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/register_units.h"
#include "platform/event_loop.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/codepage.h"
#include "script/units.h"

namespace {

// The host with its units, as the editor has it.
TXDMScript* Host()
{
  SetScriptUnitsHook(&XRegisterScriptUnits);
  return GetDMScript();
}

// The five states of the fixture machine, in order.
const char* const FixtureStates[][2] = {
    {"Begin", "var n: Integer = 1;\nn := n + 1;"},
    {"Broken", "var a: Integer;\na := 1;\nb := 2;\na := 3;"},
    {"Empty", ""},
    {"Loop",
     "var i: Integer;\n"                              // 0
     "var Sum: Integer = 0;\n"                        // 1
     "procedure Add(var S: Integer; V: Integer);\n"   // 2
     "begin\n"                                        // 3
     "   S := S + V;\n"                               // 4
     "end;\n"                                         // 5
     "for i := 0 to 2 do\n"                           // 6
     "begin\n"                                        // 7
     "   Add(Sum, i);\n"                              // 8
     "end;\n"                                         // 9
     "SetIntValueByName('Sum', Sum);"},               // 10
    {"Last", "Log('last');"},
};

void FillFixture(TXStateMachine& AMachine, const String& AFileName = "fixture.aix")
{
  AMachine.Clear();
  AMachine.SetFileName(AFileName);
  for (const auto& [Name, Code] : FixtureStates) {
    auto* S = new TXScriptState;
    S->SetName(Name);
    S->SetCodeText(Code);
    AMachine.AddState(S);
  }
  static_cast<TXScriptState*>(AMachine.GetState(3))->SetDebuggerEnabled(true);
}

QStringList Rows(const QListWidget* AList)
{
  QStringList Lines;
  for (int I = 0; I < AList->count(); ++I)
    Lines << AList->item(I)->text();
  return Lines;
}

std::pair<int, int> Caret(const TXCodeView* AView)
{
  int Line = 0, Index = 0;
  AView->getCursorPosition(&Line, &Index);
  return {Line, Index};
}

class TScriptToolsTest : public ::testing::Test
{
protected:
  TScriptToolsTest()
  {
    SetProgramKind(pkEditor);
    Host();
    FillFixture(Machine);
    Editor.show();
    Editor.SetStateMachine(&Machine);
  }
  ~TScriptToolsTest() override
  {
    Editor.SetStateMachine(nullptr);
    SetProgramKind(pkEngine);
  }
  TXScriptState* State(Integer AIndex) const { return static_cast<TXScriptState*>(Machine.GetState(AIndex)); }
  QStringList Messages() const { return Rows(Editor.MessagesList()); }

  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  TXStateMachine Machine;
  TAIXEditor Editor;
};

TEST_F(TScriptToolsTest, CompilingListsTheMessagesAndAMessageLeadsToItsStateLineAndColumn)
{
  Editor.SelectState(2);
  Editor.ACCompileScriptExecute();
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Compiled."});
  EXPECT_TRUE(Messages().isEmpty());

  Editor.SelectState(4);
  Editor.CompileAllScripts();
  ASSERT_FALSE(Messages().isEmpty());
  EXPECT_TRUE(Messages()[0].startsWith("state : [Broken] ")) << Messages()[0].toStdString();
  EXPECT_TRUE(Messages()[0].toLower().contains("line: 2")) << Messages()[0].toStdString();
  EXPECT_TRUE(Editor.MessagesList()->item(0)->data(Qt::UserRole + 1).toBool());
  // The first message was jumped to: its state is shown with the caret on the line it names.
  EXPECT_EQ(Editor.ItemIndex(), 1);
  Integer Line = 0, Column = 0;
  MessagePosition(QStringToAnsi(Messages()[0]), Line, Column);
  EXPECT_EQ(Caret(Editor.CodeView()), std::make_pair(2, int(Column) - 1));

  struct { const char* Text; Integer Line, Column; Integer State; } Jumps[] = {
      {"state : [Loop] Syntax error: Line: 12, Column: 4: x", 12, 4, 3},
      {"state : [LAST] no position", 0, 0, 4},
      {"no state and no line", 0, 0, 4},
  };
  for (const auto& J : Jumps) {
    Editor.MessagesList()->clear();
    Editor.MessagesList()->addItem(J.Text);
    Editor.MessagesList()->setCurrentRow(0);
    Editor.JumpToMessage();
    MessagePosition(J.Text, Line, Column);
    EXPECT_EQ(std::make_pair(Line, Column), std::make_pair(J.Line, J.Column)) << J.Text;
    EXPECT_EQ(Editor.ItemIndex(), J.State) << J.Text;
    // The caret stands where the state's text allows.
    const int Lines = Editor.CodeView()->lines();
    EXPECT_EQ(Caret(Editor.CodeView()).first, std::min<int>(J.Line, Lines - 1)) << J.Text;
  }
}

TEST_F(TScriptToolsTest, TheStateListAddsDeletesMovesAndRebindingReselectsTheRememberedIndex)
{
  Editor.SelectState(3);
  FillFixture(Machine);                        // the same file, states made anew
  Editor.SetStateMachine(&Machine);
  EXPECT_EQ(Editor.ItemIndex(), 3);
  TXStateMachine Other;
  FillFixture(Other, "other.aix");
  Editor.SetStateMachine(&Other);
  EXPECT_EQ(Editor.ItemIndex(), 0);
  Editor.SetStateMachine(&Machine);

  // Move up is offered on the first item but does nothing there.
  Editor.SelectState(0);
  EXPECT_TRUE(Editor.Action("ActionMoveUp")->isEnabled());
  Editor.MoveState(-1);
  EXPECT_EQ(Machine.GetStateName(0), "Begin");
  Editor.MoveState(1);
  EXPECT_EQ(Machine.GetStateName(1), "Begin");
  EXPECT_EQ(Editor.ItemIndex(), 1);
  EXPECT_EQ(Rows(Editor.StatesList())[1], "Begin");
  EXPECT_FALSE(Editor.Action("ActionMoveDown")->isEnabled() && Editor.ItemIndex() == 4);

  // The name edit renames the state and its line; the edit of the code goes to the state at once.
  QTest::keyClicks(Editor.findChild<QLineEdit*>("EditName"), "X");
  EXPECT_EQ(Machine.GetStateName(1), "BeginX");
  EXPECT_EQ(Rows(Editor.StatesList())[1], "BeginX");
  Editor.CodeView()->setText("Log('a');   \nLog('b');");
  EXPECT_EQ(State(1)->CodeText(), "Log('a');\r\nLog('b');\r\n");
  EXPECT_TRUE(Editor.Modified());

  // A click in the margin toggles a breakpoint; removing one moves the last into its place.
  for (Integer Line : {2, 0, 1, 2})
    Editor.SynEditGutterClick(Line);
  EXPECT_EQ(State(1)->Breakpoints(), (TXBreakpoints{1, 0}));

  // Deleting the last selects the new last; deleting the only state hides the panel.
  Editor.SelectState(4);
  Dialogs->QueueAnswer(mrYes);
  Editor.DeleteState();
  EXPECT_EQ(Machine.GetStateCount(), 4);
  EXPECT_EQ(Editor.ItemIndex(), 3);
  while (Machine.GetStateCount() > 1) {
    Dialogs->QueueAnswer(mrYes);
    Editor.DeleteState();
  }
  EXPECT_TRUE(Editor.StatePanel()->isVisible());
  Dialogs->QueueAnswer(mrNo);
  Editor.DeleteState();
  EXPECT_EQ(Machine.GetStateCount(), 1);
  Dialogs->QueueAnswer(mrYes);
  Editor.DeleteState();
  EXPECT_EQ(Machine.GetStateCount(), 0);
  EXPECT_FALSE(Editor.StatePanel()->isVisible());
  Editor.AddState();
  EXPECT_EQ(Machine.GetStateName(0), "NewState");
  EXPECT_TRUE(Editor.StatePanel()->isVisible());
}

TEST_F(TScriptToolsTest, FindNextAndPrevOfStateNamesWrapAsTheListRules)
{
  // Enter in the edit line finds the next state and leaves the focus there.
  QApplication::setActiveWindow(&Editor);
  Editor.SelectState(0);
  Editor.FindStateEdit()->setFocus();
  Editor.FindStateEdit()->setText("last");
  QTest::keyClick(Editor.FindStateEdit(), Qt::Key_Return);
  EXPECT_EQ(Editor.ItemIndex(), 4);
  EXPECT_EQ(QApplication::focusWidget(), Editor.FindStateEdit());

  // Names: Begin Broken Empty Loop Last.
  struct { const char* Text; Integer From; bool Next; Integer Selected; Integer Position; } Cases[] = {
      {"l", 3, true, 3, 3},        // Loop and Last match: from Loop the search restarts at 0 and finds Loop
      {"zzz", 1, true, 1, 4},      // no match: the position ends at the last index, nothing selected anew
      {"b", 1, false, 1, 1},       // from 1 Find prev restarts at the last index: Broken before Begin
      {"begin", 1, false, 0, 0},   // only index 0 matches: found on the way down from the last
      {"zzz", 2, false, 2, 0},
  };
  for (const auto& C : Cases) {
    Editor.SelectState(C.From == 0 ? 1 : 0);
    Editor.SelectState(C.From);
    ASSERT_EQ(Editor.FindStatePosition(), C.From);
    Editor.FindStateEdit()->setText(C.Text);
    if (C.Next)
      Editor.FindStateNext(true);
    else
      Editor.FindStatePrev(true);
    EXPECT_EQ(Editor.ItemIndex(), C.Selected) << C.Text;
    EXPECT_EQ(Editor.FindStatePosition(), C.Position) << C.Text;
  }
}

TEST_F(TScriptToolsTest, CodeSearchAndReplaceRunAcrossStates)
{
  Editor.SelectState(0);
  Editor.SearchInAllStates("integer", {});
  const QStringList Hits = Messages();
  ASSERT_EQ(Hits.size(), 6) << Hits.join("\n").toStdString();   // Begin 1, Broken 1, Loop 4
  EXPECT_EQ(Hits[0], "state : [Begin] Text = 'integer'   [line: 0 column: 15]");
  EXPECT_EQ(Hits[5], "state : [Loop] Text = 'integer'   [line: 2 column: 41]");
  Editor.SearchInAllStates("integer", {true, false});
  EXPECT_TRUE(Messages().isEmpty());
  Editor.SearchInAllStates("Integ", {false, true});
  EXPECT_TRUE(Messages().isEmpty());
  // A hit leads to its place like a compiler message, the caret behind it.
  Editor.SearchInAllStates("Sum", {true, true});
  Editor.MessagesList()->setCurrentRow(1);
  Editor.JumpToMessage();
  EXPECT_EQ(Editor.ItemIndex(), 3);
  EXPECT_EQ(Caret(Editor.CodeView()), std::make_pair(8, 10));

  // The shown state finds from its caret; the whole-word hit skips "Add".
  Editor.SelectState(3);
  Editor.CodeView()->setCursorPosition(0, 0);
  EXPECT_TRUE(Editor.FindInShownState("S", {true, true}));
  EXPECT_EQ(Caret(Editor.CodeView()), std::make_pair(2, 19));
  EXPECT_FALSE(Editor.FindInShownState("nothing", {}));

  // Prompted replace: No, Yes, then All for the rest.
  Editor.SelectState(1);
  Dialogs->QueueAnswer(mrNo);
  Dialogs->QueueAnswer(mrYes);
  Dialogs->QueueAnswer(mrAll);
  Editor.findChild<QLineEdit*>("EditFindText", Qt::FindChildrenRecursively);
  auto* Dialog = Editor.findChild<QDialog*>("ReplaceDialog");
  ASSERT_NE(Dialog, nullptr);
  Dialog->findChild<QLineEdit*>("EditFindText")->setText("a");
  Dialog->findChild<QLineEdit*>("EditReplaceText")->setText("b");
  Dialog->findChild<QCheckBox*>("CheckBoxWholeWord")->setChecked(true);
  Dialog->findChild<QPushButton*>("ButtonReplace")->click();
  EXPECT_EQ(State(1)->CodeText(), "var a: Integer;\r\nb := 1;\r\nb := 2;\r\nb := 3;\r\n");

  // Across states only the shown state's change marks the window modified, also where another
  // state's code view was made before.
  Editor.SetStateMachine(&Machine);
  Editor.SelectState(3);
  Editor.SelectState(0);
  ASSERT_FALSE(Editor.Modified());
  Editor.ReplaceInAllStates("Sum", "Total", {true, true});
  EXPECT_FALSE(Editor.Modified());
  EXPECT_EQ(Editor.ItemIndex(), 0);
  EXPECT_NE(State(3)->CodeText().find("Add(Total, i);"), String::npos);
  EXPECT_EQ(State(3)->CodeText().find("Sum;"), String::npos) << State(3)->CodeText();
  EXPECT_NE(State(3)->CodeText().find("'Total'"), String::npos);   // inside the quotes Sum is a word too
  Editor.ReplaceInAllStates("Total", "Sum", {true, true});
  EXPECT_FALSE(Editor.Modified());
  Editor.ReplaceInAllStates("n + 1", "n + 2", {});
  EXPECT_TRUE(Editor.Modified());
}

TEST_F(TScriptToolsTest, AutoFormatIndentsBlocksAndTheWordRulesHold)
{
  struct { std::vector<String> In, Out; } Cases[] = {
      {{"if a then", "begin", "x;", "end else begin", "y;", "end;"},
       {"if a then", "begin", "   x;", "end else begin", "   y;", "end;"}},
      {{"repeat", "i := i + 1;", "until i > 3;", "beginning;"}, {"repeat", "   i := i + 1;", "until i > 3;", "beginning;"}},
      {{"  end;", "case x of", "1: y;", "end;"}, {"end;", "case x of", "   1: y;", "end;"}},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(AutoFormatLines(C.In), C.Out);
  EXPECT_EQ(FindWholeWord("End", "x;end"), 3);
  EXPECT_EQ(FindWholeWord("end", "x_end end_x"), 0);
  EXPECT_EQ(FindWholeWord("end", "'end'"), 0);

  Editor.SelectState(3);
  Editor.ToolButtonAutoFormatClick();
  EXPECT_NE(State(3)->CodeText().find("begin\r\n   S := S + V;\r\nend;"), String::npos) << State(3)->CodeText();
  EXPECT_EQ(Editor.CodeView()->text(8), "   Add(Sum, i);\n");
}

TEST_F(TScriptToolsTest, CtrlSpaceOpensThePopupWithTheWordAtTheCaretAndInsertsTheChoice)
{
  Editor.SelectState(4);                        // "Log('last');"
  TXCodeView* View = Editor.CodeView();
  // The word at the very start has no delimiter before it.
  View->setCursorPosition(0, 2);
  EXPECT_EQ(Editor.GetWordAtCaret(false), "");
  View->setCursorPosition(0, 7);
  EXPECT_EQ(Editor.GetWordAtCaret(false), "last");

  TFrmScriptFields* Popup = GetFrmScriptFields();
  Popup->HidePopup();
  QTest::keyClick(View, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(Popup->isVisible());
  View->setText("Log('last');");
  View->setCursorPosition(0, 2);
  QTest::keyClick(View, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(Popup->isVisible());
  EXPECT_EQ(Popup->Edit()->text(), "");
  EXPECT_EQ(View->text(), "Log('last');");    // the space was swallowed
  QTest::keyClicks(Popup->Edit(), "inttostr");
  ASSERT_GE(Popup->List()->currentRow(), 0);
  QTest::keyClick(Popup->Edit(), Qt::Key_Return);
  EXPECT_FALSE(Popup->isVisible());
  EXPECT_EQ(View->text(), "LoIntToStrg('last');");
  EXPECT_NE(Editor.HintLabel()->text().indexOf("IntToStr"), -1);
}

TEST(ScriptFields, TheListFiltersUnderItsHeadingsAndFindsFunctionsOnly)
{
  TXDMScript* Host = ::Host();
  TFrmScriptFields Popup;
  Popup.ShowFor("");
  EXPECT_EQ(Popup.List()->currentRow(), -1);
  const QStringList All = Rows(Popup.List());
  EXPECT_EQ(All[0], "---- DMScript ----");
  EXPECT_EQ(All[1], "---- Function ----");
  EXPECT_EQ(All.size(), 4 + Host->FunctionCount() + Host->ConstantCount() + Host->GetSymbolCount());
  String Chosen;
  Popup.OnSetText = [&](const String& AName, const String&) { Chosen = AName; };
  QTest::keyClick(Popup.Edit(), Qt::Key_Return);   // nothing selected: only hides
  EXPECT_EQ(Chosen, "");
  EXPECT_FALSE(Popup.isVisible());

  Popup.ShowFor("inttostr");
  const QStringList Few = Rows(Popup.List());
  EXPECT_TRUE(Few.contains("---- Constants ----") && Few.contains("---- Variables ----"));
  const int First = Popup.List()->currentRow();
  ASSERT_GE(First, 2);
  EXPECT_TRUE(Few[First].contains("IntToStr")) << Few[First].toStdString();
  // Down from the last line wraps to the first heading; Up from there to the last.
  Popup.List()->setCurrentRow(Popup.List()->count() - 1);
  QTest::keyClick(Popup.Edit(), Qt::Key_Down);
  EXPECT_EQ(Popup.List()->currentRow(), 0);
  QTest::keyClick(Popup.Edit(), Qt::Key_Up);
  EXPECT_EQ(Popup.List()->currentRow(), Popup.List()->count() - 1);

  ASSERT_GT(Host->ConstantCount(), 0);
  EXPECT_EQ(Popup.FindFunctionDeclaration(Host->Constant(0)->Name()), "");
  EXPECT_EQ(Popup.FindFunctionDeclaration(" inttostr "), Host->FindFunctionSymbol("IntToStr")->GetDeclarationText());
  EXPECT_EQ(Popup.FindFunctionDeclaration(""), "");
}

TEST(AIXVarsEditor, ApplyKeepsTheLaterOfTwoKeysAndDropsEmptyKeys)
{
  TXStateMachineStack Stack;
  Stack.SetValue("old", "1");
  TAIXVarsEditor Vars;
  Vars.SetStack(&Stack);
  QTableWidget* Grid = Vars.Grid();
  EXPECT_EQ(Grid->rowCount(), 3);
  EXPECT_EQ(Grid->item(0, 1)->text(), "Keys");
  EXPECT_EQ(Grid->item(1, 1)->text(), "old");
  Grid->setRowCount(5);
  const char* const Cells[][2] = {{"a", "1"}, {"", "lost"}, {"a", "2"}, {"b", "3"}};
  for (int R = 0; R < 4; ++R)
    for (int C = 0; C < 2; ++C)
      Grid->setItem(R + 1, C + 1, new QTableWidgetItem(Cells[R][C]));
  Vars.Apply();
  ASSERT_EQ(Stack.GetCount(), 2);
  EXPECT_EQ(Stack.GetValue("a"), "2");
  EXPECT_EQ(Stack.GetValue("b"), "3");
  EXPECT_EQ(Grid->rowCount(), 4);
  Vars.RemoveAll();
  EXPECT_EQ(Stack.GetCount(), 0);
}

// ---- the debugger

// Runs the queued actions, one a stop, while a script is stopped.
class TStopScript
{
public:
  explicit TStopScript(TFormScriptDebugger& ADebugger) : FDebugger(ADebugger)
  {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (!FDebugger.Stopped() || FBusy)
        return;
      if (FSteps.empty()) {
        ADD_FAILURE() << "a stop without a step at line " << FDebugger.StopLine();
        FDebugger.RunToBreakpoint();
        return;
      }
      auto Step = std::move(FSteps.front());
      FSteps.pop_front();
      FBusy = true;
      Step(FDebugger);
      FBusy = false;
    });
    FTimer.start();
  }
  void Then(std::function<void(TFormScriptDebugger&)> AStep) { FSteps.push_back(std::move(AStep)); }
  bool Done() const { return FSteps.empty(); }

private:
  TFormScriptDebugger& FDebugger;
  QTimer FTimer;
  std::deque<std::function<void(TFormScriptDebugger&)>> FSteps;
  bool FBusy = false;
};

TEST_F(TScriptToolsTest, TheDebuggerStopsAtBreakpointsStepsWatchesAndRefusesANestedStop)
{
  TFormScriptDebugger Debugger;
  SetDSDebugger(&Debugger);
  TXScriptState* Loop = State(3);
  // Without breakpoints a debugged state runs through.
  Machine.ExecuteState("Loop");
  EXPECT_EQ(Machine.GetIntValue("Sum"), 3);
  EXPECT_EQ(Debugger.Depth(), 0);

  Loop->Breakpoints() = {8};
  TXScriptState Other;                          // another debugged state, run while the loop is stopped
  Other.SetCodeText("var k: Integer = 1;\nk := k + 1;");
  Other.SetDebuggerEnabled(true);
  Other.Breakpoints() = {0, 1};
  TStopScript Stops(Debugger);
  std::vector<QStringList> Watches;
  Stops.Then([&](TFormScriptDebugger& D) {
    EXPECT_EQ(D.StopLine(), 8);
    EXPECT_EQ(D.StoppedState(), Loop);
    EXPECT_TRUE(D.windowTitle().startsWith("Script Debuger: State = Loop  Prog = "));
    D.AddWatchName("i");
    D.AddWatchName("nothing");
    D.AddWatchName("I");                        // already watched
    // The stop line is drawn navy with red text (a breakpoint too); other breakpoints red.
    QImage Shot = D.CodeView()->grab().toImage();
    EXPECT_TRUE(SaveShot(&D, "debugger_stop"));
    bool Navy = false;
    for (int Y = 0; Y < Shot.height() && !Navy; ++Y)
      for (int X = Shot.width() / 2; X < Shot.width() && !Navy; ++X)
        Navy = Shot.pixelColor(X, Y) == QColor(0, 0, 0x80);
    EXPECT_TRUE(Navy);
    // The word under the mouse: a variable's value and declaration; Ctrl + click watches it.
    TXCodeView* View = D.CodeView();
    const long Pos = View->positionFromLineIndex(8, 8);
    const QPoint At(int(View->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0, Pos)) + 2,
                    int(View->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0, Pos)) + 4);
    bool Variable = false;
    EXPECT_TRUE(D.HintAt(At, Variable).rfind("0\r", 0) == 0) << D.HintAt(At, Variable);
    EXPECT_TRUE(Variable);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::ControlModifier, At);
    EXPECT_EQ(D.WatchNames().back(), "Sum");
    D.WatchList()->setCurrentRow(2);
    D.RemoveWatch();
    Watches.push_back(Rows(D.WatchList()));
    // A second stop is refused and the stopped program is not run again meanwhile.
    Other.Execute();
    EXPECT_EQ(D.RefusedStops(), 2);
    Machine.ExecuteState("Loop");
    EXPECT_EQ(D.StopLine(), 8);
    D.StepInto();
  });
  Stops.Then([&](TFormScriptDebugger& D) {
    EXPECT_EQ(D.StopLine(), 4);                 // inside Add
    D.StepOver();                               // its last statement: the caller's next one stops
  });
  Stops.Then([&](TFormScriptDebugger& D) {
    EXPECT_EQ(D.StopLine(), 8);                 // the caller's next statement: the loop's next round
    Watches.push_back(Rows(D.WatchList()));
    // Stack variables: "a = 5" names "a " (the blank kept); "=5" is refused.
    Dialogs->QueueInput(true, u"a = 5");
    D.AddStackVariable();
    Dialogs->QueueInput(true, u"=5");
    D.AddStackVariable();
    EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Invalid format"});
    EXPECT_EQ(Machine.Variables().GetValue("a "), "5");
    EXPECT_TRUE(Rows(D.StackList()).contains("1: a  = 5")) << Rows(D.StackList()).join("|").toStdString();
    D.Close();                                  // closing runs on to the next breakpoint
  });
  Stops.Then([&](TFormScriptDebugger& D) {
    Watches.push_back(Rows(D.WatchList()));
    D.RunToBreakpoint();
  });
  Machine.ExecuteState("Loop");
  EXPECT_TRUE(Stops.Done());
  EXPECT_EQ(Machine.GetIntValue("Sum"), 3);
  ASSERT_EQ(Watches.size(), 3u);
  EXPECT_EQ(Watches[0], (QStringList{"i: i = 0", "nothing = <nil>"}));
  EXPECT_EQ(Watches[1][0], "i: i = 1");
  EXPECT_EQ(Watches[2][0], "i: i = 2");
  EXPECT_FALSE(Debugger.Stopped());
  EXPECT_EQ(GetDMScript()->HeldProgram(), nullptr);
  EXPECT_FALSE(Debugger.isVisible());
  SetDSDebugger(nullptr);
}

TEST_F(TScriptToolsTest, TheListsMarkWhatChangedTakeEnterAndEmptyDoubleClicksAndAFarStopIsCentred)
{
  TFormScriptDebugger Debugger;
  SetDSDebugger(&Debugger);
  State(3)->Breakpoints() = {8};
  const auto Marked = [](QListWidget* AList) {
    QStringList Out;
    for (int R = 0; R < AList->count(); ++R)
      if (AList->item(R)->data(Qt::UserRole + 2).toBool())
        Out << AList->item(R)->text();
    return Out;
  };
  {
  TStopScript Stops(Debugger);
  Stops.Then([&](TFormScriptDebugger& D) {
    // A double click under the last line adds a watch as "+" does.
    Dialogs->QueueInput(true, u"i");
    QTest::mouseDClick(D.WatchList()->viewport(), Qt::LeftButton, {}, QPoint(4, D.WatchList()->viewport()->height() - 4));
    D.AddWatchName("Sum");
    D.AddWatchName("nothing");
    EXPECT_EQ(Rows(D.WatchList()), (QStringList{"i: i = 0", "i: Sum = 0", "nothing = <nil>"}));
    Machine.Variables().SetValue("v", "1");
    D.RefreshView();
    Machine.Variables().SetValue("v", "2");        // shown as changed at the next refresh
    D.RunToBreakpoint();
  });
  Stops.Then([&](TFormScriptDebugger& D) {
    EXPECT_EQ(Marked(D.WatchList()), QStringList{"i: i = 1"}) << "Sum is still 0";
    EXPECT_EQ(Marked(D.StackList()), QStringList{"0: v = 2"});
    D.RunToBreakpoint();
  });
  Stops.Then([&](TFormScriptDebugger& D) {
    EXPECT_EQ(Marked(D.WatchList()), (QStringList{"i: i = 2", "i: Sum = 1"}));
    EXPECT_TRUE(Marked(D.StackList()).isEmpty());
    // Enter on the watch list edits the selected watch.
    D.WatchList()->setCurrentRow(1);
    D.WatchList()->setFocus();
    Dialogs->QueueInput(true, u"10");
    QTest::keyClick(D.WatchList(), Qt::Key_Return);
    EXPECT_EQ(Rows(D.WatchList())[1], "i: Sum = 10");
    D.RunToBreakpoint();
  });
  Machine.ExecuteState("Loop");
  EXPECT_TRUE(Stops.Done());
  EXPECT_EQ(Machine.GetIntValue("Sum"), 12);
  }

  // A stop far below the top scrolls its line to the middle of the view.
  TXScriptState Long;
  String Code = "var x: Integer = 0;\n";
  for (int I = 1; I < 120; ++I)
    Code += "x := x + 1;\n";
  Long.SetCodeText(Code);
  Long.SetDebuggerEnabled(true);
  Long.Breakpoints() = {100};
  TStopScript Far(Debugger);
  Far.Then([&](TFormScriptDebugger& D) {
    const int Visible = int(D.CodeView()->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
    ASSERT_GT(Visible, 3);
    EXPECT_EQ(D.CodeView()->firstVisibleLine(), 100 - (Visible - 1) / 2);
    EXPECT_EQ(Caret(D.CodeView()).first, 100);
    D.RunToBreakpoint();
  });
  Long.Execute();
  EXPECT_TRUE(Far.Done());
  SetDSDebugger(nullptr);
}

TEST(ScriptEvaluate, CompileErrorsGoToTheLogAndAutoCloseClosesAfterEveryRun)
{
  Host();
  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  SetProgramKind(pkEditor);
  std::vector<String> Errors;
  const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind, const String& AMessage) {
    if (AMessage.find("Compile script error") != String::npos)
      Errors.push_back(AMessage);
  });
  TXStateMachine Machine;
  TXRunningMachineScope Running(*GetDMScript(), Machine.Handle());
  {
    // Unchecked "Auto Close": the window stays after a run, and shows no message of its own.
    TFormScriptEvaluate Evaluate;
    Evaluate.show();
    EXPECT_TRUE(Evaluate.AutoClose()->isChecked());
    Evaluate.AutoClose()->setChecked(false);
    Evaluate.CodeView()->setText("var x: Integer;\ny := 1;");
    Evaluate.ExecuteScript();
    EXPECT_TRUE(Evaluate.isVisible());
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_TRUE(Evaluate.findChildren<QListWidget*>().isEmpty());
    Evaluate.CodeView()->setText("SetIntValueByName('x', 7);");
    Evaluate.ExecuteScript();
    EXPECT_TRUE(Evaluate.isVisible());
    EXPECT_EQ(Machine.GetIntValue("x"), 7);
    // Checked: it closes after the run, also after one that did not compile.
    Evaluate.AutoClose()->setChecked(true);
    Evaluate.CodeView()->setText("y := ;");
    Evaluate.ExecuteScript();
    EXPECT_FALSE(Evaluate.isVisible());
    EXPECT_EQ(Errors.size(), 2u);
  }
  SetDebugLogSink(Old);
  SetProgramKind(pkEngine);
}

// ---- the windows over a project

class TScriptProjectTest : public ::testing::Test
{
protected:
  TScriptProjectTest()
  {
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    SetProgramKind(pkEditor);
    Host();
    Folder.SetKey(Folder.Program() / "data" / "resources" / "resource.cfg", "RacesFileName", "races\\races.cfg");
    TXMainFormStart Options;
    Options.ToolMode = true;
    Form = std::make_unique<TMainForm>(Options);
    Form->ShowPopupMenus = false;
    EXPECT_TRUE(Form->FormCreate());
  }
  ~TScriptProjectTest() override
  {
    FreeAIXEditor();
    FreeFormTriggerEditor();
    FreeFormInitMachine();
    FreeFormStateMachines();
    Form.reset();
    SetProgramKind(pkEngine);
  }
  TXProject& Project() const { return *Form->Project(); }
  void NewMap()
  {
    Form->NotifyMapReplaced();
    Project().NewMap(16, 16, 0);
    Application().ProcessMessages();
  }
  String Engine(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }

  TProjectFolder Folder;
  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TMainForm> Form;
};

TEST_F(TScriptProjectTest, TheTriggerEditorEditsEventsExportsAndImportsAndEmptiesWithTheMap)
{
  TFormTriggerEditor* Triggers = GetFormTriggerEditor();
  const auto Control = [&](const char* AName) { return Triggers->findChild<QWidget*>(AName); };
  const auto Edit = [&](const char* AName) { return Triggers->findChild<QLineEdit*>(AName); };
  auto* List = Triggers->findChild<QListWidget*>("ListBoxTriggers");
  auto* Events = Triggers->findChild<QListWidget*>("ListBoxEvents");
  // Without a project everything is empty and disabled but the file buttons, which do nothing.
  for (const char* Name : {"ListBoxTriggers", "ButtonAddTrigger", "ListBoxEvents", "ButtonAddEvent", "EditEventName",
                           "ComboBoxEventType", "CheckBoxEventEnabled", "ButtonStateMachine"})
    EXPECT_FALSE(Control(Name)->isEnabled()) << Name;
  EXPECT_TRUE(Control("ButtonExportBin")->isEnabled());
  static_cast<QPushButton*>(Control("ButtonExportBin"))->click();
  EXPECT_TRUE(Dialogs->Calls().empty());

  // The window keeps its size.
  Triggers->show();
  const QSize Fixed = Triggers->size();
  Triggers->resize(Fixed + QSize(120, 80));
  EXPECT_EQ(Triggers->size(), Fixed);

  // A trigger or an event added joins its list; what is selected stays.
  Triggers->SetProject(&Project());
  Dialogs->QueueInput(true, u"Gate");
  static_cast<QPushButton*>(Control("ButtonAddTrigger"))->click();
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckInput).back().Text, u"Prompt");
  EXPECT_EQ(Rows(List), QStringList{"Gate"});
  EXPECT_EQ(Triggers->GetSelectedTrigger(), nullptr);
  EXPECT_FALSE(Edit("EditTriggerName")->isEnabled());
  List->setCurrentRow(0);
  Dialogs->QueueInput(true, u"Open");
  static_cast<QPushButton*>(Control("ButtonAddEvent"))->click();
  Dialogs->QueueInput(true, u"Close");
  static_cast<QPushButton*>(Control("ButtonAddEvent"))->click();
  EXPECT_EQ(Rows(Events), (QStringList{"Open (OneShot ST=0)", "Close (OneShot ST=0)"}));
  EXPECT_EQ(Triggers->GetSelectedEvent(), nullptr);
  EXPECT_FALSE(Edit("EditEventName")->isEnabled());
  Events->setCurrentRow(1);
  static_cast<QComboBox*>(Control("ComboBoxEventType"))->setCurrentIndex(tetPeriodic);
  Edit("EditEventStartTime")->setText("1,5");
  Edit("EditEventEndTime")->setText("5");
  Edit("EditEventPeriod")->setText("0.5");
  EXPECT_EQ(Events->item(1)->text(), "Close (Periodic ST=1.5 ET=5 P=0.5)");
  Edit("EditEventStartTime")->setText("");
  Edit("EditEventName")->setText("Open");       // taken by the other event: refused
  EXPECT_EQ(Events->item(1)->text(), "Close (Periodic ST=0 ET=5 P=0.5)");
  Edit("EditOnEventState")->setText(" Run ");
  TXTrigger* Gate = Project().Map()->TriggerManager()->GetTrigger(0);
  EXPECT_EQ(Gate->TriggerName, "Gate");
  EXPECT_EQ(Gate->TriggerEvents()->GetEvent(1)->OnEventState, " Run ");

  // Export and import in both forms give the same triggers back.
  for (bool Text : {false, true}) {
    const String File = Engine(Text ? "triggers.txt" : "triggers.bin");
    Dialogs->QueueFileName(true, File);
    static_cast<QPushButton*>(Control(Text ? "ButtonExportText" : "ButtonExportBin"))->click();
    Project().Map()->TriggerManager()->ClearTriggers();
    Triggers->SetProject(&Project());
    Dialogs->QueueFileName(true, File);
    static_cast<QPushButton*>(Control(Text ? "ButtonImportText" : "ButtonImportBin"))->click();
    ASSERT_EQ(List->count(), 1) << Text;
    List->setCurrentRow(0);
    EXPECT_EQ(Rows(Events), (QStringList{"Open (OneShot ST=0)", "Close (Periodic ST=0 ET=5 P=0.5)"})) << Text;
  }

  // Removing the trigger empties both field groups.
  Events->setCurrentRow(0);
  EXPECT_TRUE(Edit("EditEventName")->isEnabled());
  static_cast<QPushButton*>(Control("ButtonRemoveTrigger"))->click();
  EXPECT_EQ(List->count(), 0);
  EXPECT_EQ(Edit("EditTriggerName")->text(), "");
  EXPECT_FALSE(Edit("EditEventName")->isEnabled());
  EXPECT_EQ(Edit("EditEventName")->text(), "");

  // A new map: the window lets go of the old triggers and shows the new map's (none).
  Dialogs->QueueInput(true, u"Doomed");
  static_cast<QPushButton*>(Control("ButtonAddTrigger"))->click();
  List->setCurrentRow(0);
  NewMap();
  EXPECT_EQ(List->count(), 0);
  EXPECT_TRUE(List->isEnabled());
  EXPECT_EQ(Triggers->GetSelectedTrigger(), nullptr);
}

TEST_F(TScriptProjectTest, AStopDisablesTheMainWindowAndPausesTheFramesUntilTheScriptRunsOn)
{
  TFormScriptDebugger Debugger;
  SetDSDebugger(&Debugger);
  TXStateMachine* Machine = Project().Map()->StateMachine();
  FillFixture(*Machine);
  static_cast<TXScriptState*>(Machine->GetState(3))->Breakpoints() = {8};
  Project().Cadencer()->SetEnabled(true);
  TStopScript Stops(Debugger);
  bool Seen = false;
  Stops.Then([&](TFormScriptDebugger& D) {
    Seen = true;
    EXPECT_FALSE(Form->isEnabled());
    EXPECT_FALSE(Project().Cadencer()->Enabled());
    D.Close();
  });
  Stops.Then([&](TFormScriptDebugger& D) { D.Close(); });
  Stops.Then([&](TFormScriptDebugger& D) {
    static_cast<TXScriptState*>(Machine->GetState(3))->Breakpoints().clear();
    D.RunToBreakpoint();
  });
  Machine->ExecuteState("Loop");
  EXPECT_TRUE(Seen);
  EXPECT_TRUE(Stops.Done());
  EXPECT_TRUE(Form->isEnabled());
  EXPECT_TRUE(Project().Cadencer()->Enabled());
  SetDSDebugger(nullptr);
}

TEST_F(TScriptProjectTest, TheMapsMachinesUnbindWithTheMapAndRenamesShowInTheList)
{
  // The script editor bound to the map's machine after "No" on closing.
  TAIXEditor* Editor = GetAIXEditor();
  Editor->show();
  TXStateMachine* MapMachine = Project().Map()->StateMachine();
  FillFixture(*MapMachine);
  Editor->SetStateMachine(MapMachine, true);
  Editor->AddState();
  Dialogs->QueueAnswer(mrNo);
  EXPECT_TRUE(Editor->Close());
  EXPECT_EQ(Editor->StateMachine(), MapMachine);
  NewMap();
  EXPECT_EQ(Editor->StateMachine(), nullptr);
  EXPECT_EQ(Editor->StateCount(), 0);
  Editor->AddState();                            // nothing to add to
  EXPECT_EQ(Editor->StateCount(), 0);

  // The init machine stores the start state as typed and follows the new map.
  TFormInitMachine* Init = GetFormInitMachine();
  Init->SetProject(&Project());
  Init->StartStateEdit()->setText("NoSuchState");
  EXPECT_EQ(Project().Map()->StartState(), "NoSuchState");
  NewMap();
  EXPECT_TRUE(Init->StartStateEdit()->isEnabled());
  EXPECT_EQ(Init->StartStateEdit()->text(), "");

  // The list of the library shows a machine saved under a new name; Reload without a project is idle.
  TXStateMachineLibrary Library;
  TXStateMachine* Machine = Library.GetMachine(Library.AddMachine());
  FillFixture(*Machine, Engine("first.aix"));
  TFormStateMachines* List = GetFormStateMachines();
  List->ReloadGlobalClick();
  EXPECT_EQ(Machine->GetState(0)->Compiled(), false);
  List->SetLibrary(&Library);
  Machine->CompileStates();
  List->ReloadGlobalClick();                     // no project yet
  EXPECT_TRUE(Machine->GetState(0)->Compiled());
  List->SetProject(&Project());
  List->ReloadGlobalClick();
  EXPECT_FALSE(Machine->GetState(0)->Compiled());
  Editor->SetStateMachine(Machine);
  Dialogs->QueueFileName(true, Engine("second.aix"));
  Editor->SaveFileAs();
  EXPECT_EQ(Machine->FileName(), Engine("second.aix"));
  EXPECT_EQ(Rows(List->List()), QStringList{AnsiToQString(Engine("second.aix"))});
  EXPECT_EQ(Library.IndexOfFile(Engine("second.aix")), 0);
  Editor->SetStateMachine(nullptr);

  // Loading: a missing file and one that is no machine are refused, the machine kept.
  Editor->SetStateMachine(Machine);
  TProjectFolder::Write(Folder.Program() / "bad.aix", "not a machine");
  Dialogs->ClearCalls();
  Editor->LoadFile(Engine("missing.aix"));
  Editor->LoadFile(Engine("bad.aix"));
  EXPECT_EQ(Dialogs->MessageTexts().size(), 2u) << (Dialogs->MessageTexts().empty() ? "" : Dialogs->MessageTexts()[0]);
  EXPECT_EQ(Machine->GetStateCount(), 5);
  // The machine's own file of no state loads as none.
  TXStateMachine Empty;
  Empty.SaveToFile(Engine("empty.aix"));
  Editor->LoadFile(Engine("empty.aix"));
  EXPECT_EQ(Editor->StateCount(), 0);
  Editor->LoadFile(Engine("second.aix"));
  EXPECT_EQ(Editor->StateCount(), 5);
  Editor->SetStateMachine(nullptr);
}

// ---- the --window runs

// Escape held down on the editor's display, as a person holds it, stops the search in all states.
TEST(ScriptToolsProgram, EscapeHeldDownStopsTheSearchInAllStates)
{
  const TOwnXServer X;
  if (X.Display().empty())
    GTEST_SKIP() << "no Xvfb";
  TEditorProgram Editor;
  const std::vector<std::string> Args = {"--window", "TAIXEditor", "--open",
                                         std::string(TERVANE_SOURCE_DIR) + "/data/scripts/sample_machine.aix",
                                         "--click", "ActionSearchAll", "--set", "EditFindText=Total", "--click",
                                         "ButtonFind", "--print", "ListBoxMessages"};
  const std::vector<std::string> Env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + X.Display()};
  const TEditorRun Free = Editor.Run(Args, Env);
  ASSERT_EQ(Free.Status, 0) << Free.Err;
  EXPECT_NE(Free.Out.find("ListBoxMessages=state : [Start] Text = 'Total'   [line: 2 column: 25]|"), std::string::npos)
      << Free.Out;
  const TOwnXKeyHold Escape(X, "Escape");
  const TEditorRun Held = Editor.Run(Args, Env);
  ASSERT_EQ(Held.Status, 0) << Held.Err;
  EXPECT_NE(Held.Out.find("ListBoxMessages=\n"), std::string::npos) << Held.Out;
}

TEST(ScriptToolsProgram, WindowRunsCompileTheSampleEditTriggersAndRefuseBadFiles)
{
  TEditorProgram Editor;
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const TEditorRun List = Editor.Run({"--window-list"}, Offscreen);
  for (const char* Name : {"TAIXEditor\n", "TFormTriggerEditor\n", "TFormInitMachine\n", "TFormStateMachines\n"})
    EXPECT_NE(List.Out.find(Name), std::string::npos) << Name;

  const std::string Sample = std::string(TERVANE_SOURCE_DIR) + "/data/scripts/sample_machine.aix";
  const std::string Broken = (Editor.Temp() / "broken.aix").string();
  std::string Text;
  {
    std::ifstream In(Sample, std::ios::binary);
    Text.assign(std::istreambuf_iterator<char>(In), {});
  }
  const size_t At = Text.find("Log('sample machine: started');");
  ASSERT_NE(At, std::string::npos);
  Text.replace(At, 31, "Log('sample machine: started'");
  // A second broken state: the first message is selected, the other shows its error colour.
  const size_t Report = Text.find("GetIntValueByName('Total')));");
  ASSERT_NE(Report, std::string::npos);
  Text.replace(Report, 29, "GetIntValueByName('Total'));");
  WriteTestFile(Broken, Text);
  const std::string Shot = (Editor.Temp() / "aix.png").string();
  const TEditorRun Aix = Editor.Run({"--window", "TAIXEditor", "--open", Broken, "--click", "ToolButtonCompileAll",
                                     "--print", "ListBoxMessages", "--print", "ListBoxStates", "--shot", Shot},
                                    Offscreen);
  // A person's edit of the shown state in the code view, compiled.
  const TEditorRun Typed = Editor.Run({"--window", "TAIXEditor", "--open", Sample, "--select", "ListBoxStates=Idle",
                                       "--set", "SynEdit=var k: Integer;\\nk := ;", "--click", "ToolButtonCompile",
                                       "--print", "ListBoxMessages"},
                                      Offscreen);
  EXPECT_EQ(Typed.Status, 0) << Typed.Err;
  EXPECT_NE(Typed.Out.find("ListBoxMessages=state : [Idle] Syntax error: Line: "), std::string::npos) << Typed.Out;
  ASSERT_EQ(Aix.Status, 0) << Aix.Err;
  EXPECT_NE(Aix.Out.find("ListBoxStates=Start|Count|Report|Idle\n"), std::string::npos) << Aix.Out;
  EXPECT_NE(Aix.Out.find("ListBoxMessages=state : [Start] "), std::string::npos) << Aix.Out;
  QImage Picture(QString::fromStdString(Shot));
  ASSERT_FALSE(Picture.isNull());
  // The error line of the message list is drawn red, the comment of the code green.
  std::set<QRgb> Colours;
  bool Red = false, Green = false;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) {
      const QColor C = Picture.pixelColor(X, Y);
      Colours.insert(C.rgb());
      Red = Red || (C.red() > 200 && C.green() < 40 && C.blue() < 40);
      Green = Green || (C.green() > 100 && C.red() < 40 && C.blue() < 40);
    }
  EXPECT_TRUE(Red);
  EXPECT_TRUE(Green);
  EXPECT_GT(Colours.size(), 8u);

  const std::string TriggerShot = (Editor.Temp() / "triggers.png").string();
  const TEditorRun Triggers = Editor.Run(
      {"--window", "TFormTriggerEditor", "--click", "ButtonAddTrigger", "--select", "ListBoxTriggers=#0", "--click",
       "ButtonAddEvent", "--select", "ListBoxEvents=#0", "--set", "ComboBoxEventType=tetPeriodic", "--set",
       "EditEventStartTime=1", "--set", "EditEventEndTime=5", "--set", "EditEventPeriod=0.5", "--print",
       "ListBoxEvents", "--shot", TriggerShot},
      Offscreen);
  ASSERT_EQ(Triggers.Status, 0) << Triggers.Err;
  EXPECT_NE(Triggers.Out.find("input: Input Box|Prompt|Trigger0\n"), std::string::npos) << Triggers.Out;
  EXPECT_NE(Triggers.Out.find("ListBoxEvents=Event0 (Periodic ST=1 ET=5 P=0.5)\n"), std::string::npos) << Triggers.Out;
  EXPECT_FALSE(QImage(QString::fromStdString(TriggerShot)).isNull());

  const TEditorRun Imported = Editor.Run({"--window", "TFormTriggerEditor", "--file",
                                        std::string(TERVANE_SOURCE_DIR) + "/data/scripts/sample_triggers.txt",
                                        "--click", "ButtonImportText", "--select", "ListBoxTriggers=#1", "--print",
                                        "ListBoxTriggers", "--print", "ListBoxEvents"},
                                       Offscreen);
  ASSERT_EQ(Imported.Status, 0) << Imported.Err;
  EXPECT_NE(Imported.Out.find("ListBoxTriggers=Gate|Watch\nListBoxEvents=Round (Periodic ST=5 ET=30 P=1000)\n"),
            std::string::npos)
      << Imported.Out;

  const std::string Junk = (Editor.Temp() / "junk.bin").string();
  WriteTestFile(Junk, std::string("\xff\xff\xff\x7f", 4));
  for (const auto& Args : {std::vector<std::string>{"--window", "TAIXEditor", "--open", Junk},
                           std::vector<std::string>{"--window", "TFormTriggerEditor", "--open", Junk}}) {
    const TEditorRun Refused = Editor.Run(Args, Offscreen);
    EXPECT_EQ(Refused.Status, 1) << Args[1];
    EXPECT_NE(Refused.Err.find("editor: "), std::string::npos) << Refused.Err;
  }
}

// A window run holds a debugged state at its breakpoint: the steps left run in the stop (watches,
// Run to the next round), the picture shows the debugger there, and the script then runs to its end.
TEST(ScriptToolsProgram, AWindowRunStepsThroughAStopAndPicturesTheDebugger)
{
  TEditorProgram Editor;
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const std::string Sample = std::string(TERVANE_SOURCE_DIR) + "/data/scripts/sample_machine.aix";
  const std::string Shot = (Editor.Temp() / "stop.png").string();
  const TEditorRun Run = Editor.Run({"--window", "TAIXEditor", "--open", Sample, "--select", "ListBoxStates=Count", "--set",
                                     "CheckBoxDebugger=1", "--select", "SynEdit=8", "--click", "ActionExecuteState",
                                     "--answer", "i", "--click", "ListBoxWatchesAdd", "--print", "ListBoxWatches", "--click",
                                     "ToolButtonRun", "--print", "ListBoxWatches", "--shot", Shot},
                                    Offscreen);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("ListBoxWatches=i: i = 0\nListBoxWatches=i: i = 1\n"), std::string::npos) << Run.Out;
  QImage Picture(QString::fromStdString(Shot));
  ASSERT_FALSE(Picture.isNull());
  // The stop line is navy.
  Integer Navy = 0;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X)
      Navy += QColor(Picture.pixel(X, Y)) == QColor(0, 0, 0x80);
  EXPECT_GT(Navy, 500);
  // A step that fails inside the stop ends the run with its message; the script is let go.
  const TEditorRun Bad = Editor.Run({"--window", "TAIXEditor", "--open", Sample, "--select", "ListBoxStates=Count", "--set",
                                     "CheckBoxDebugger=1", "--select", "SynEdit=8", "--click", "ActionExecuteState",
                                     "--click", "NoSuchButton"},
                                    Offscreen);
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_NE(Bad.Err.find("no button or menu item NoSuchButton"), std::string::npos) << Bad.Err;
}

}  // namespace
