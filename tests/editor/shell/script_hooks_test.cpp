// The editor's side of the Editor unit, in this process on a copy of the sample project: scripts
// clicking, adding and freeing main-menu items, the script-built dialog shown modally and closed from
// a timer, a map asked for from a state, input posted to the editor's own widgets, the send-keys
// notation, the debug window's editor machine, the sample tool script, and the game build, where
// none of this reaches the editor.
#include "editor/shell/editor_script_hooks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include "editor/shell/main_form.h"
#include "forms_test_support.h"
#include "game/objects/state_machine.h"
#include "game/project/edit_manager.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "game/scripting/editor_hooks.h"
#include "game/scripting/register_units.h"
#include "script/units.h"
#include "platform/event_loop.h"
#include "platform/qt_gl/qt_view_window.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/cadencer.h"

namespace {

class TScriptHooksTest : public ::testing::Test
{
protected:
  TScriptHooksTest()
  {
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    SetProgramKind(pkEditor);
    // The host with its units, as the editor has it.
    SetScriptUnitsHook(&XRegisterScriptUnits);
  }
  ~TScriptHooksTest() override
  {
    Form.reset();
    SetProgramKind(pkEngine);
  }

  // The window as a person's editor makes it (dialogs are shown); AIni: "editor.ini"'s keys.
  TMainForm& Start(const std::string& AIni = std::string())
  {
    if (!AIni.empty())
      TProjectFolder::Write(Folder.Program() / "editor.ini", "section.begin\n" + AIni + "section.end\n");
    Form = std::make_unique<TMainForm>();
    Form->ShowPopupMenus = false;
    EXPECT_TRUE(Form->FormCreate());
    return *Form;
  }
  TXEditorScriptHooks& Hooks() const { return *Form->ScriptHooks(); }
  TXProject& Project() const { return *Form->Project(); }

  // Runs ACode as a state of the editor's machine; answers the script log lines it wrote.
  std::vector<String> Run(const String& ACode)
  {
    AddState("Run" + IntToStr(++FRuns), ACode);
    std::vector<String> Lines;
    const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
      if (AKind == dlkScript || AKind == dlkScriptError)
        Lines.push_back(AMessage);
    });
    Hooks().ExecuteEditorState("Run" + IntToStr(FRuns));
    SetDebugLogSink(Old);
    return Lines;
  }
  void AddState(const String& AName, const String& ACode)
  {
    auto* State = new TXScriptState;
    State->SetName(AName);
    State->SetCodeText(ACode);
    Hooks().Machine().AddState(State);
  }
  // The script log lines written while AWork runs (the posted input delivered, say).
  std::vector<String> Logged(const std::function<void()>& AWork)
  {
    std::vector<String> Lines;
    const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
      if (AKind == dlkScript)
        Lines.push_back(AMessage);
    });
    AWork();
    SetDebugLogSink(Old);
    return Lines;
  }
  void ProcessEvents()
  {
    for (Integer I = 0; I < 3; ++I)
      QApplication::processEvents();
  }
  void Step()
  {
    Time += 0.02;
    Project().CadencerProgress(nullptr, 0.02, Time);
  }
  void SaveSmallMap(const String& AName, Integer ASide)
  {
    auto Other = std::unique_ptr<TXProject>(TXProject::CreateForView(nullptr, cProjectFileName, vmMemory));
    Other->NewMap(ASide, ASide, 0);
    ASSERT_TRUE(Other->SaveMapToFile(AName));
  }
  // Closes the dialog from the event loop: AAct gets the form while it is shown.
  void WhenTheDialogShows(std::function<void(TExecuteForm&)> AAct)
  {
    QTimer::singleShot(0, [this, AAct] {
      TExecuteForm* F = Hooks().Form();
      ASSERT_NE(F, nullptr);
      ASSERT_TRUE(F->isVisible());
      AAct(*F);
    });
  }

  TProjectFolder Folder;
  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TMainForm> Form;
  Integer FRuns = 0;
  Double Time = 1;
};

}  // namespace

TEST_F(TScriptHooksTest, AMenuPathFindsItsItemByCaptionInAnyCaseAndClicksIt)
{
  Start();
  // File, Save of an untitled map asks where to save.
  EXPECT_EQ(Run("Log(BoolToStr(EditorExecuteMenu('file\\save')));"), std::vector<String>{"True"});
  const auto Files = Dialogs->CallsOf(TScriptedDialogService::dckFile);
  ASSERT_EQ(Files.size(), 1u);
  EXPECT_EQ(Files[0].Text, u"Save As");
  EXPECT_EQ(Run("Log(BoolToStr(EditorExecuteMenu('Nothing\\Save')) + ' ' + BoolToStr(EditorExecuteMenu('File\\Nothing')) + ' ' + "
                "BoolToStr(EditorExecuteMenu('')));"),
            std::vector<String>{"False False False"});
  // The last part counts too, a single letter as much as a caption; hot-key markers are ignored.
  AddState("StateX", "Log('X ran');");
  Run("EditorRegisterMenu('File\\X', 'StateX', '');");
  EXPECT_EQ(Run("EditorExecuteMenu('&file\\x');"), std::vector<String>{"X ran"});
  EXPECT_NE(Hooks().FindMenuItem("File\\Save As..."), nullptr);
  EXPECT_EQ(Hooks().FindMenuItem("File\\Save As"), nullptr);
}

// A click from a state that runs inside the frame step (a map object's, say) may replace the map
// under it: it comes right after the frame.
TEST_F(TScriptHooksTest, AMenuClickFromInsideTheFrameStepComesAfterTheFrame)
{
  Start();
  AddState("RunTool", "Log('RunTool ran');");
  Run("EditorRegisterMenu('Tools\\My tool', 'RunTool', '');");
  TQVRCadencer* Clock = Project().Cadencer();
  const TQVRProgressEvent Was = Clock->OnProgress;
  std::vector<String> InFrame;
  bool Found = false, Busy = false;
  Clock->SetFPS(50);
  Clock->SetEnabled(true);
  // One click, in the first step the progress makes.
  Clock->OnProgress = [&](TQVRCadencer*, Double, Double) {
    if (Busy)
      return;
    Busy = Clock->IsBusy();
    InFrame = Logged([&] { Found = Hooks().ExecuteMenu("Tools\\My tool"); });
  };
  Clock->Progress();
  Clock->OnProgress = Was;
  ASSERT_TRUE(Busy);
  EXPECT_TRUE(Found);
  EXPECT_TRUE(InFrame.empty());
  EXPECT_EQ(Logged([&] { ProcessEvents(); }), std::vector<String>{"RunTool ran"});
}

TEST_F(TScriptHooksTest, ARegisteredItemRunsItsStateAndTakesItsShortcutFromTheItemThatHadIt)
{
  TMainForm& F = Start();
  const Integer Menus = F.MainMenu->actions().size();
  AddState("RunTool", "Log('RunTool ran');");
  Run("EditorRegisterMenu('Tools\\My tool', 'RunTool', '');");
  QAction* Item = Hooks().FindMenuItem("Tools\\My tool");
  ASSERT_NE(Item, nullptr);
  EXPECT_EQ(F.MainMenu->actions().size(), Menus);   // the Tools menu was there
  EXPECT_TRUE(Item->shortcut().isEmpty());
  EXPECT_EQ(Item->statusTip().toStdString(), "RunTool");
  EXPECT_EQ(Run("EditorExecuteMenu('Tools\\My tool');"), std::vector<String>{"RunTool ran"});
  EXPECT_EQ(Logged([&] { Item->trigger(); }), std::vector<String>{"RunTool ran"});

  // A missing path is made, menu by menu.
  Run("EditorRegisterMenu('Scripts\\Deep\\Item', 'RunTool', 'ctrl+alt+F5');");
  EXPECT_EQ(F.MainMenu->actions().size(), Menus + 1);
  ASSERT_NE(Hooks().FindMenuItem("Scripts\\Deep\\Item"), nullptr);
  EXPECT_EQ(Hooks().FindMenuItem("Scripts\\Deep\\Item")->shortcut(), QKeySequence("Ctrl+Alt+F5"));

  // Ctrl+S moves from File, Save to the script's item; registering it again leaves it without.
  Run("EditorRegisterMenu('Tools\\Saver', 'RunTool', 'Ctrl+S');");
  QAction* Saver = Hooks().FindMenuItem("Tools\\Saver");
  EXPECT_EQ(Saver->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_TRUE(F.FileSaveItem->shortcut().isEmpty());
  Run("EditorRegisterMenu('Tools\\Saver', 'RunTool', 'Ctrl+S');");
  EXPECT_TRUE(Saver->shortcut().isEmpty());
  // A key name the keyboard does not know parses as key 0: the item takes that shortcut (its
  // modifiers with no key) in place of the one it had.
  Run("EditorRegisterMenu('Scripts\\Deep\\Item', 'RunTool', 'ctrl+nokey');");
  EXPECT_NE(Hooks().FindMenuItem("Scripts\\Deep\\Item")->shortcut(), QKeySequence("Ctrl+Alt+F5"));

  // Freeing: a script's menu goes with its items; the editor's own command only leaves the menu.
  Run("EditorUnRegisterMenu('Scripts'); EditorUnRegisterMenu('Tools\\Selection Brush'); EditorUnRegisterMenu('Nothing\\At all');");
  EXPECT_EQ(Hooks().FindMenuItem("Scripts"), nullptr);
  EXPECT_EQ(F.MainMenu->actions().size(), Menus);
  EXPECT_EQ(Hooks().FindMenuItem("Tools\\Selection Brush"), nullptr);
  ASSERT_NE(F.ToolsSelectionBrushSpaceItem, nullptr);
  EXPECT_EQ(F.ToolsSelectionBrushSpaceItem->shortcut(), QKeySequence("Space"));
  EXPECT_NE(Hooks().FindMenuItem("Tools\\My tool"), nullptr);
}

TEST_F(TScriptHooksTest, TheDialogShowsWhatTheScriptBuiltAndWhatThePersonLeftReachesTheScript)
{
  Start();
  TQVRCadencer* Clock = Project().Cadencer();
  Clock->SetEnabled(true);
  bool HeldWhileShown = false;
  WhenTheDialogShows([&](TExecuteForm& D) {
    HeldWhileShown = !Clock->Enabled();
    EXPECT_EQ(D.windowTitle().toStdString(), "Place");
    auto* Radius = qobject_cast<QLineEdit*>(D.Control("radius"));
    auto* Colour = qobject_cast<QComboBox*>(D.Control("colour"));
    auto* Keep = qobject_cast<QCheckBox*>(D.Control("keep"));
    ASSERT_TRUE(Radius && Colour && Keep);
    EXPECT_EQ(Radius->text().toStdString(), "4");
    EXPECT_EQ(Colour->count(), 2);
    EXPECT_EQ(Colour->currentText().toStdString(), "green");
    EXPECT_EQ(Keep->text().toStdString(), "keep");
    // Under one another at the left margin, the buttons below the last.
    EXPECT_EQ(Radius->x(), 16);
    EXPECT_EQ(Radius->width(), D.ClientWidth() - 32);
    EXPECT_LT(Radius->y(), Colour->y());
    EXPECT_LT(Colour->y(), Keep->y());
    EXPECT_LT(Keep->geometry().bottom(), D.ButtonOk->y());
    EXPECT_EQ(D.ButtonOk->y(), D.height() - 33);
    EXPECT_EQ(D.ButtonOk->x(), 53);
    EXPECT_EQ(D.ButtonCancel->x(), 187);
    EXPECT_TRUE(D.ButtonOk->isEnabled());
    EXPECT_TRUE(SaveShot(&D, "execute_form"));
    Radius->setText("7.5");
    Colour->setCurrentIndex(0);
    Keep->setChecked(true);
    D.ButtonOk->click();
  });
  const std::vector<String> Lines = Run(
      "EditorFormClear('Place'); AddEditorFormInput('radius', 'Radius', '4'); AddEditorControl('colour', '', 'list'); "
      "AddEditorControlValue('red'); AddEditorControlValue('green'); SetEditorControlValue('green'); "
      "AddEditorControl('keep', '', 'check'); "
      "Log(BoolToStr(EditorFormExecute()) + ' ' + GetEditorFormValue('radius') + ' ' + GetEditorFormValue('colour') + ' ' + "
      "GetEditorFormValue('keep'));");
  EXPECT_EQ(Lines, std::vector<String>{"True 7.5 red True"});
  EXPECT_TRUE(HeldWhileShown);
  EXPECT_TRUE(Clock->Enabled());
  ASSERT_NE(Hooks().Form(), nullptr);
  EXPECT_FALSE(Hooks().Form()->ButtonOk->isEnabled());
  EXPECT_EQ(Hooks().Form()->parentWidget(), Form.get());

  // Cancel keeps the values the person left too.
  WhenTheDialogShows([](TExecuteForm& D) {
    qobject_cast<QLineEdit*>(D.Control("radius"))->setText("9");
    D.ButtonCancel->click();
  });
  EXPECT_EQ(Run("Log(BoolToStr(EditorFormExecute()) + ' ' + GetEditorFormValue('radius'));"), std::vector<String>{"False 9"});
}

TEST_F(TScriptHooksTest, OnlyTheButtonsWithCaptionsShowAndALoneButtonIsCentred)
{
  Start();
  struct TButtonCase
  {
    const char* Names;
    bool OkShown, CancelShown;
    const char* Caption;               // of the lone button
    const char* Result;
  };
  const TButtonCase Cases[] = {
    {"'Go', ''", true, false, "Go", "True"},
    {"'', ''", false, true, "Close", "False"},
    {"'', 'Stop'", false, true, "Stop", "False"},
  };
  for (const TButtonCase& C : Cases) {
    SCOPED_TRACE(C.Names);
    WhenTheDialogShows([&](TExecuteForm& D) {
      EXPECT_EQ(D.ButtonOk->isVisible(), C.OkShown);
      EXPECT_EQ(D.ButtonCancel->isVisible(), C.CancelShown);
      QPushButton* Lone = C.OkShown ? D.ButtonOk : D.ButtonCancel;
      EXPECT_EQ(Lone->text().toStdString(), C.Caption);
      EXPECT_EQ(Lone->x(), (D.ClientWidth() - Lone->width()) / 2);
      EXPECT_EQ(Lone->y(), D.height() - 33);
      Lone->click();
    });
    EXPECT_EQ(Run(String("EditorFormClear('Buttons'); SetEditorFormButtonNames(") + C.Names + "); Log(BoolToStr(EditorFormExecute()));"),
              std::vector<String>{C.Result});
  }
}

// A map a script names opens once the script returned, after the notice, in edit mode (a test map's
// run mode too) with its name in the caption and no changes.
TEST_F(TScriptHooksTest, AMapAskedForFromAStateOpensInEditModeOnceTheScriptReturned)
{
  TMainForm& F = Start();
  SaveSmallMap(".\\data\\maps\\small.map", 16);
  std::vector<Integer> WidthsSeen;
  F.AddMapReplacedHandler([&] { WidthsSeen.push_back(Project().MapWidth()); });
  F.ActionFileTestMap->trigger();
  ASSERT_EQ(Project().Mode(), pmRun);
  Project().EditManager()->Changed = true;
  Run("EditorLoadMap('.\\data\\maps\\small.map');");
  EXPECT_EQ(Project().MapWidth(), 128);
  EXPECT_TRUE(WidthsSeen.empty());
  ProcessEvents();
  EXPECT_EQ(Project().MapWidth(), 16);
  EXPECT_EQ(WidthsSeen, std::vector<Integer>{128});
  EXPECT_EQ(F.windowTitle().toStdString(), "Brennick - [.\\data\\maps\\small.map]");
  EXPECT_EQ(Project().Mode(), pmEdit);
  EXPECT_FALSE(Project().EditManager()->Changed);
}

// A name outside the program and user folders opens nothing; a map that does not load, or is not
// there, keeps the edited one with its name and its unsaved changes.
TEST_F(TScriptHooksTest, AMapAScriptNamesThatDoesNotOpenKeepsTheEditedOneWithItsChanges)
{
  TMainForm& F = Start();
  SaveSmallMap(".\\data\\maps\\small.map", 16);
  Run("EditorLoadMap('.\\data\\maps\\small.map');");
  ProcessEvents();
  SaveSmallMap(NativeToEngineName((Folder.Program().parent_path() / "outside.map").string()), 24);
  TProjectFolder::Write(Folder.Program() / "data" / "maps" / "broken.map", "no map");
  const String Names[] = {"..\\outside.map", ".\\data\\maps\\broken.map", ".\\data\\maps\\absent.map"};
  for (const String& Name : Names) {
    SCOPED_TRACE(Name);
    Project().EditManager()->Changed = true;
    Run("EditorLoadMap('" + Name + "');");
    ProcessEvents();
    EXPECT_EQ(Project().MapWidth(), 16);
    EXPECT_TRUE(Project().EditManager()->Changed);
    EXPECT_EQ(F.windowTitle().toStdString(), "Brennick - [.\\data\\maps\\small.map]");
    EXPECT_EQ(F.FileName(), ".\\data\\maps\\small.map");
  }
}

TEST_F(TScriptHooksTest, SavingAsWritesTheNamedMapAndShowsItsName)
{
  TMainForm& F = Start();
  Run("EditorSaveMapAs('.\\data\\maps\\saved.map');");
  EXPECT_TRUE(std::filesystem::exists(Folder.Program() / "data" / "maps" / "saved.map"));
  EXPECT_EQ(F.windowTitle().toStdString(), "Brennick - [.\\data\\maps\\saved.map]");
  // Outside the program and save folders a script writes nothing.
  const auto Outside = Folder.Program().parent_path() / "outside.map";
  Run("EditorSaveMapAs('" + NativeToEngineName(Outside.string()) + "');");
  EXPECT_FALSE(std::filesystem::exists(Outside));
  // Once the person saved there through the file dialog, it may.
  Dialogs->QueueFileName(true, NativeToEngineName(Outside.string()));
  F.FileSaveAsExecute();
  std::filesystem::remove(Outside);
  Run("EditorSaveMapAs('" + NativeToEngineName(Outside.string()) + "');");
  EXPECT_TRUE(std::filesystem::exists(Outside));
}

TEST_F(TScriptHooksTest, PostedInputReachesTheEditorsOwnWidgetsAfterTheScript)
{
  TMainForm& F = Start();
  F.show();
  ProcessEvents();
  QToolButton* Center = F.SpeedButtonCenter;
  const QPoint At = Center->mapTo(&F, Center->rect().center());
  QSignalSpy Clicked(Center, &QToolButton::clicked);
  Run("EditorMouseMove(" + IntToStr(At.x()) + ", " + IntToStr(At.y()) + "); EditorMousePress(0, 0); EditorMousePress(7, 0);");
  EXPECT_EQ(Clicked.count(), 0);   // nothing before the script returned
  EXPECT_EQ(Hooks().PendingInput(), 3);
  ProcessEvents();
  EXPECT_EQ(Clicked.count(), 1);
  EXPECT_LE((Hooks().PointerPosition() - At).manhattanLength(), 1);
  // Down and up apart.
  Run("EditorMousePress(0, 1);");
  ProcessEvents();
  EXPECT_EQ(Clicked.count(), 1);
  Run("EditorMousePress(0, 2);");
  ProcessEvents();
  EXPECT_EQ(Clicked.count(), 2);

  // Keys go to the widget with the focus.
  TForm Window;
  auto* Edit = new QLineEdit(&Window);
  Window.show();
  QApplication::setActiveWindow(&Window);
  Edit->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), Edit);
  QSignalSpy Returned(Edit, &QLineEdit::returnPressed);
  // "abC", Enter, "x", two to the left and a backspace there.
  Run("EditorKeyboardType('ab+c{ENTER}x{LEFT 2}{BS}');");
  ProcessEvents();
  EXPECT_EQ(Edit->text().toStdString(), "aCx");
  EXPECT_EQ(Returned.count(), 1);
  // A malformed text types nothing and says why.
  const std::pair<const char*, const char*> Faults[] = {{"xy{ENTER", "No Close"}, {"+(ab", "No Close"}, {"{NOKEY}", "Invalid KeyName"}};
  for (const auto& [Bad, Message] : Faults) {
    SCOPED_TRACE(Bad);
    Dialogs->ClearCalls();
    Run(String("EditorKeyboardType('") + Bad + "');");
    ProcessEvents();
    EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{Message});
  }
  EXPECT_EQ(Edit->text().toStdString(), "aCx");
}

TEST_F(TScriptHooksTest, AShortcutFromAScriptRunsTheCommandThatHasIt)
{
  TMainForm& F = Start();
  F.show();
  QApplication::setActiveWindow(&F);
  F.ViewMainPanel->setFocus();
  AddState("RunTool", "Log('RunTool ran');");
  Run("EditorRegisterMenu('Tools\\My tool', 'RunTool', 'Ctrl+Shift+T');");
  EXPECT_TRUE(Run("EditorExecuteShortCut('ctrl+shift+T'); EditorExecuteShortCut('ctrl+nokey');").empty());
  EXPECT_EQ(Logged([&] { ProcessEvents(); }), std::vector<String>{"RunTool ran"});
}

TEST_F(TScriptHooksTest, AShortcutsMouseButtonsGoDownBeforeItsKeyAndUpAfterIt)
{
  TMainForm& F = Start();
  F.show();
  QApplication::setActiveWindow(&F);
  F.ViewMainPanel->setFocus();
  ProcessEvents();
  QWidget* Under = F.SpeedButtonCenter;
  const QPoint At = Under->mapTo(&F, Under->rect().center());
  struct TRecorder : QObject
  {
    QObject* Mouse = nullptr;
    std::vector<String> Seen;
    bool eventFilter(QObject* AReceiver, QEvent* AEvent) override
    {
      const QEvent::Type T = AEvent->type();
      if (AReceiver == Mouse && (T == QEvent::MouseButtonPress || T == QEvent::MouseButtonRelease))
        Seen.push_back(String(T == QEvent::MouseButtonPress ? "down " : "up ") +
                       IntToStr(Integer(static_cast<QMouseEvent*>(AEvent)->button())));
      else if (T == QEvent::KeyPress && AReceiver == QApplication::focusWidget())
        Seen.push_back("key " + IntToStr(static_cast<QKeyEvent*>(AEvent)->key()));
      return false;
    }
  } Recorder;
  Recorder.Mouse = Under;
  Run("EditorMouseMove(" + IntToStr(At.x()) + ", " + IntToStr(At.y()) + "); EditorMousePress(1, 1);");
  ProcessEvents();
  qApp->installEventFilter(&Recorder);
  Run("EditorExecuteShortCut('LBUTTON+MBUTTON+T');");
  ProcessEvents();
  qApp->removeEventFilter(&Recorder);
  const std::vector<String> Expected = {"up 2", "down 1", "down 4", "key " + IntToStr(Qt::Key_T), "up 1", "up 4"};
  EXPECT_EQ(Recorder.Seen, Expected);
}

TEST_F(TScriptHooksTest, TheGameBuildNeitherClicksNorTypesNorOpensMaps)
{
  TMainForm& F = Start();
  F.show();
  AddState("RunTool", "Log('RunTool ran');");
  const QPoint At = F.SpeedButtonCenter->mapTo(&F, F.SpeedButtonCenter->rect().center());
  QSignalSpy Clicked(F.SpeedButtonCenter, &QToolButton::clicked);
  Dialogs->ClearCalls();
  SetProgramKind(pkEngine);
  // The game's log writes nothing: the answer goes into the machine's variables.
  Run("EditorRegisterMenu('Tools\\Game tool', 'RunTool', 'Ctrl+G'); EditorMouseMove(" + IntToStr(At.x()) + ", " +
      IntToStr(At.y()) + "); EditorMousePress(0, 0); EditorKeyboardType('abc'); EditorExecuteShortCut('Ctrl+S'); "
      "EditorLoadMap('.\\data\\maps\\small.map'); EditorSaveMap(); "
      "SetValueByName('Menu', BoolToStr(EditorExecuteMenu('File\\Save')));");
  EXPECT_EQ(Hooks().Machine().GetValue("Menu"), "False");
  EXPECT_EQ(Hooks().PendingInput(), 0);
  ProcessEvents();
  SetProgramKind(pkEditor);
  EXPECT_EQ(Clicked.count(), 0);
  EXPECT_EQ(Hooks().FindMenuItem("Tools\\Game tool"), nullptr);
  EXPECT_EQ(Project().MapWidth(), 128);
  EXPECT_TRUE(Dialogs->Calls().empty());
}

TEST_F(TScriptHooksTest, TheDebugWindowsMachineLoadsItsFileAndRunsTheAutoRunState)
{
  TProjectFolder::Write(Folder.Program() / "scripts" / "editor.aix",
                        "section.begin\n   Name = Hello\n   Code : struct.begin\n      [*] = ;Log('hello from editor.aix');\n"
                        "   struct.end\nsection.end\n\nsection.begin\n   CurrentState = Hello\nsection.end\n");
  std::vector<String> Lines;
  const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkScript)
      Lines.push_back(AMessage);
  });
  Start("   AutoRunState = Hello\n");
  SetDebugLogSink(Old);
  EXPECT_EQ(Lines, std::vector<String>{"hello from editor.aix"});
  EXPECT_EQ(Hooks().Machine().GetStateCount(), 1);
}

TEST_F(TScriptHooksTest, TheSampleToolAddsItsMenuItemAndItsDialogsValuesReachTheScript)
{
  Start();
  const auto Tool = std::filesystem::path(TERVANE_SOURCE_DIR) / "data" / "scripts" / "editor_tool.txt";
  EXPECT_EQ(Logged([&] { Hooks().LoadToolScript(Tool.string()); }), std::vector<String>{"editor tool: Tools\\Place ring registered"});
  QAction* Item = Hooks().FindMenuItem("Tools\\Place ring");
  ASSERT_NE(Item, nullptr);
  EXPECT_EQ(Item->shortcut(), QKeySequence("Ctrl+Shift+R"));
  WhenTheDialogShows([](TExecuteForm& D) {
    qobject_cast<QLineEdit*>(D.Control("radius"))->setText("2");
    qobject_cast<QComboBox*>(D.Control("colour"))->setCurrentIndex(2);
    D.ButtonOk->click();
  });
  EXPECT_EQ(Logged([&] { Item->trigger(); }), std::vector<String>{"editor tool: a blue ring of radius 2 at 0, 0"});
  // A tool script that does not compile adds nothing.
  const auto Broken = Folder.Program() / "broken.txt";
  TProjectFolder::Write(Broken, "Log('start');\n// state: Bad\nLog(;\n");
  const Integer States = Hooks().Machine().GetStateCount();
  EXPECT_THROW(Hooks().LoadToolScript(Broken.string()), Exception);
  EXPECT_EQ(Hooks().Machine().GetStateCount(), States);
}

TEST(ParseSendKeys, TurnsTheNotationIntoStrokes)
{
  struct TKeysCase
  {
    const char* Text;
    std::vector<TXKeyStroke> Strokes;
  };
  const TKeysCase Cases[] = {
    {"ab", {{0, 'a', 0}, {0, 'b', 0}}},
    {"+ab", {{0, 'a', 1}, {0, 'b', 0}}},
    {"^%(xy)z", {{0, 'x', 6}, {0, 'y', 6}, {0, 'z', 0}}},
    {"~{TAB}", {{VK_RETURN, '\r', 0}, {VK_TAB, '\t', 0}}},
    {"{+}{}}{{}", {{0, '+', 0}, {0, '}', 0}, {0, '{', 0}}},
    {"+{f12}{left 3}", {{VK_F1 + 11, 0, 1}, {VK_LEFT, 0, 0}, {VK_LEFT, 0, 0}, {VK_LEFT, 0, 0}}},
    {"", {}},
  };
  for (const TKeysCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    std::vector<TXKeyStroke> Strokes;
    String Error;
    EXPECT_TRUE(ParseSendKeys(C.Text, Strokes, Error)) << Error;
    EXPECT_EQ(Strokes, C.Strokes);
  }
  const std::pair<const char*, const char*> Faults[] = {
    {"{ENTER", "No Close"}, {"(ab", "No Close"}, {"{", "No Close"}, {"{F17}", "Invalid KeyName"},
    {"{x 1001}", "Invalid KeyName"}, {"{NOKEY}", "Invalid KeyName"},
  };
  for (const auto& [Text, Message] : Faults) {
    SCOPED_TRACE(Text);
    std::vector<TXKeyStroke> Strokes;
    String Error;
    EXPECT_FALSE(ParseSendKeys(Text, Strokes, Error));
    EXPECT_EQ(Error, Message);
  }
}

// The game's hooks: the dialog has no owner, is centred on the game's window and goes with the
// hooks; the message box goes through the dialog service.
TEST(TXFormScriptHooks, TheGamesDialogHasNoOwnerAndTheMessageIsABox)
{
  TScriptedDialogs Dialogs;
  QPointer<TExecuteForm> Shown;
  QWidget GameWindow;
  GameWindow.setGeometry(140, 90, 640, 360);
  GameWindow.show();
  TQtViewForm View(&GameWindow);
  {
    TXFormScriptHooks Hooks;
    Hooks.SetCentreOn([&View] { return &View; });
    TXScriptDialog D;
    D.Caption = "Game";
    D.Controls.push_back({"name", "Name", dckEdit, "Knight", {}, false});
    QTimer::singleShot(0, [&] {
      Shown = Hooks.Form();
      ASSERT_TRUE(Shown);
      EXPECT_EQ(Shown->parentWidget(), nullptr);
      const TPoint Origin = View.ClientOrigin();
      const QPoint Centre = QRect(Origin.X, Origin.Y, View.ClientWidth(), View.ClientHeight()).center();
      // Within the frame's margins of the game window's centre (the screen's lies far from it).
      EXPECT_LE((Shown->frameGeometry().center() - Centre).manhattanLength(), 8);
      qobject_cast<QLineEdit*>(Shown->Control("name"))->setText("Archer");
      Shown->ButtonOk->click();
    });
    EXPECT_TRUE(Hooks.ExecuteDialog(D));
    EXPECT_EQ(D.Controls[0].Text, "Archer");
    Hooks.ShowMessage("Hello");
    EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Hello"});
  }
  EXPECT_FALSE(Shown);
}
