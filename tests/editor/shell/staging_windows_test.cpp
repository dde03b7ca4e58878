// The windows that stage and tune the game, in this process over the sample project: a map with two
// players (a group of two named knights and a scout), two stored camera views, a camera track of
// four points and a scenario of five actions; the GUI settings file of the sample. Then the main
// window's tool commands walked through their menu items. Boxes are answered by scripted dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "editor/shell/ai_region_form.h"
#include "editor/shell/apply_fields.h"
#include "editor/shell/camera_forms.h"
#include "editor/shell/camera_track_forms.h"
#include "editor/shell/editor_script_hooks.h"
#include "editor/shell/gui_editor.h"
#include "editor/shell/material_windows.h"
#include "editor/shell/project_windows.h"
#include "rtl/streams.h"
#include "editor/shell/scenario_forms.h"
#include "editor/shell/script_windows.h"
#include "editor/shell/staging_windows.h"
#include "editor/shell/tool_commands.h"
#include "editor/shell/track_point_library_form.h"
#include "editor/shell/window_slot.h"
#include "editor_program.h"
#include "editor_windows_fixture.h"
#include "forms/convert.h"
#include "game/environment/track_point_preset.h"
#include "game/gui/gui_root.h"
#include "game/gui/keyboard.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/players/ai_regions.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/camera_track.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/resource.h"
#include "game/project/scenario.h"
#include "game/project/scene/camera_list.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/editor_hooks.h"
#include "game/scripting/register_units.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "rtl/format.h"

namespace {

// Handed to the fixture's base as its registration callback. Open and the menu commands find
// windows by their registered class name, so a group left out here makes Open fail, and its menu
// items answer "Not available yet" instead of showing a window.
void RegisterShellWindows()
{
  SetScriptUnitsHook(&XRegisterScriptUnits);
  RegisterScriptWindows();
  RegisterMaterialWindows();
  RegisterProjectWindows();
  RegisterStagingWindows();
}

// Finds a control by name and type and records a failure naming it if there is none. The callers
// use the result at once without a check, so AName must name a control that really is a T.
template <class T>
T* Ctl(QWidget* AWindow, const char* AName)
{
  T* Control = FindControl<T>(AWindow, AName);
  EXPECT_TRUE(Control) << AName;
  return Control;
}

QString Text(QWidget* AWindow, const char* AName)
{
  return Ctl<QLineEdit>(AWindow, AName)->text();
}

// Replaces the whole text in one step. QLineEdit::setText emits textChanged but sends no key
// events, so the key filters of an edit are not exercised this way; the camera window's test uses
// QTest::keyClicks for those.
void Type(QWidget* AWindow, const char* AName, const char* AText)
{
  Ctl<QLineEdit>(AWindow, AName)->setText(QString::fromUtf8(AText));
}

// QAbstractButton::click does nothing on a disabled button, so a click that must have an effect
// also proves that the button was enabled.
void Click(QWidget* AWindow, const char* AName)
{
  Ctl<QPushButton>(AWindow, AName)->click();
}

// Collects the row texts in display order, so that a comparison with a QStringList checks count,
// order and wording in one go.
QStringList Lines(const QListWidget* AList)
{
  QStringList Rows;
  for (int I = 0; I < AList->count(); ++I)
    Rows << AList->item(I)->text();
  return Rows;
}

// The default locale of the program's numbers for its life, the previous one after.
struct TLocaleScope
{
  // FSaved has no initialiser on purpose: members are built before the constructor's body runs,
  // and a default-constructed QLocale is the default in force at that moment. It therefore holds
  // the previous locale by the time setDefault replaces it.
  explicit TLocaleScope(const QLocale& ALocale) { QLocale::setDefault(ALocale); }
  ~TLocaleScope() { QLocale::setDefault(FSaved); }
  QLocale FSaved;
};

// The next modal form to run: AAct is done to it once it is up, then it is closed.
void OnModal(std::function<void(TForm&)> AAct = nullptr)
{
  // A zero timer fires once an event loop runs, and that is the modal form's own loop. OnModal
  // must therefore be called before the statement that opens the form, since that statement does
  // not return until the form is closed.
  QTimer::singleShot(0, [AAct] {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* F = dynamic_cast<TForm*>(W); F && F->Modal()) {
        // The action runs while the form is still up and before any result is set, so it sees the
        // form as a user would.
        if (AAct)
          AAct(*F);
        F->SetModalResult(mrCancel);
        // A window that asks before it closes ("Save changes?") is told no.
        if (F->ModalResult() == mrNone) {
          // Queued only when the first cancel was turned back to mrNone. Queuing it beforehand
          // would leave an unused answer behind for forms that close without asking, and a later
          // box would take it.
          dynamic_cast<TScriptedDialogService&>(Dialogs()).QueueAnswer(mrNo);
          F->SetModalResult(mrCancel);
        }
        return;
      }
    // Reached when the timer fires in some loop while no modal form is up, so a window that failed
    // to open is reported rather than passed over.
    ADD_FAILURE() << "no modal window came up";
  });
}

// The fixture for the window tests: the base gets the callbacks that register and free the tool
// windows, and Stage fills the project before the test body runs. The pointers to players, group,
// track and scenario are borrowed from the project, so they must not be used after a test has
// deleted the object or replaced the map.
class TStagingTest : public TEditorWindowsTest
{
protected:
  // Stage is a separate void function because GoogleTest's ASSERT macros return from the function
  // they stand in and cannot be used in a constructor. The null initialisers of the members have
  // already run at this point, so they do not wipe what Stage assigns.
  TStagingTest() : TEditorWindowsTest(RegisterShellWindows, FreeToolWindows) { Stage(); }

  // This and the three list accessors below ask the form and project anew on each call instead of
  // keeping a reference, so they follow the project to its current objects.
  TXProject& P() const { return *Form->Project(); }
  TXCameraList& Cameras() const { return *P().CameraList(); }
  TXCameraTrackList& Tracks() const { return *P().Map()->CameraTrackList(); }
  TXScenarioList& Scenarios() const { return *P().ScenarioList(); }
  String Engine(const std::filesystem::path& ANative) const { return NativeToEngineName(ANative.string()); }
  std::filesystem::path Temp(const char* AName) const { return Folder.Program() / AName; }

  // Opens a registered window by its class name and hands it back as T. AName and T must belong
  // together: the cast yields null for a window of another class, and the result is dereferenced
  // right after the check.
  template <class T>
  T& Open(const char* AName)
  {
    auto* W = dynamic_cast<T*>(OpenToolWindow(*Form, AName));
    EXPECT_TRUE(W) << AName;
    return *W;
  }

  // Builds the data whose numbers the tests rely on. Changing a name, a count or the order of the
  // actions here changes expectations in many of them.
  void Stage()
  {
    TXPlayers* Players = P().Players();
    TXRace* Kingdom = P().Races()->RaceByName("Kingdom");
    Red = Players->AddPlayer();
    Red->Name = "Red";
    Red->SetPlayerRace(Kingdom);
    Blue = Players->AddPlayer();
    Blue->Name = "Blue";
    Blue->SetPlayerRace(Kingdom);
    Guards = Red->AddGroup();
    for (const char* Name : {"Captain", "Guard"}) {
      TXGameObject* Knight = Red->CreateGameObject("Kingdom", "Knight", {2, 0, 3});
      // A failure leaves Stage at once. As this happens while the fixture is being constructed,
      // GoogleTest then skips the test body, so no test runs on half-built data.
      ASSERT_TRUE(Knight);
      Knight->SetCustomName(Name);
      Guards->AddGameObject(Knight);
    }
    Blue->CreateGameObject("Kingdom", "Knight", {-4, 0, 1})->SetCustomName("Scout");
    Cameras().AddInfo("North");
    Cameras().AddInfo("South");
    Flyover = Tracks().AddTrack();
    Flyover->Name = "Flyover";
    for (int I = 0; I < 4; ++I) {
      TXCameraTrackPoint* Point = Flyover->AddPoint();
      // The targets come out as (0, 0, 0), (4, 0, 1), (8, 0, 4) and (12, 0, 9), each with an eye
      // coordinate of height 10 and a Z larger by 6. The points differ, so the target path has a
      // length above zero, which the travel time test divides up.
      Point->TargetCoord()->SetPoint(Single(4 * I), 0, Single(I * I));
      Point->LocalEyeCoord()->SetPoint(Single(4 * I), 10, Single(I * I) + 6);
    }
    Intro = Scenarios().AddScenario();
    Intro->ScenarioName = "Intro";
    // The order matters: the casts below take index 1 for the camera, 2 for the track and 3 for
    // the group action, and the tests use the same indexes. The plain actions at both ends let the
    // offset test watch the first and the last.
    for (const char* Class : {"TXAction", "TXActionCamera", "TXActionCameraTrack", "TXActionGroup", "TXAction"})
      Intro->AddAction(Class)->DeltaTime = 0.5;
    static_cast<TXActionCamera*>(Intro->GetAction(1))->CameraName = "North";
    static_cast<TXActionCameraTrack*>(Intro->GetAction(2))->CameraTrackName = "Flyover";
    auto* March = static_cast<TXActionGroup*>(Intro->GetAction(3));
    // The group was given no name of its own here, so its name is read back from the object; the
    // tests do the same instead of spelling it out.
    March->GroupName = Guards->Name;
    March->PlayerName = "Red";
    March->SMStateName = "March";
    Scenarios().AddScenario()->ScenarioName = "Outro";
  }

  TXPlayer* Red = nullptr;
  TXPlayer* Blue = nullptr;
  TXGroup* Guards = nullptr;
  TXCameraTrack* Flyover = nullptr;
  TXScenario* Intro = nullptr;
};

}  // namespace

// ---- scenarios

TEST_F(TStagingTest, TheScenarioListPlaysAndRecordsOnlyItsCurrentScenarioWithTheProgressBar)
{
  auto& W = Open<TFormScenarios>("TFormScenarios");
  auto* Combo = Ctl<QComboBox>(&W, "CurrentScenarioComboBox");
  auto* Bar = Ctl<QProgressBar>(&W, "ProgressBar");
  // Packs the four enabled states into one text in the order Play, Stop, Pause, Record. "1001" is
  // a chosen scenario at rest, "0110" one that plays and "1100" one that is paused.
  const auto Enabled = [&] {
    std::string State;
    for (const char* B : {"ButtonPlay", "ButtonStop", "ButtonPause", "ButtonRecord"})
      State += Ctl<QPushButton>(&W, B)->isEnabled() ? '1' : '0';
    return State;
  };
  EXPECT_EQ(Lines(Ctl<QListWidget>(&W, "CurrentScenarioListBox")), QStringList({"Intro", "Outro"}));
  // Three entries for two scenarios: the first one is empty and stands for no current scenario, so
  // Intro is at index 1.
  ASSERT_EQ(Combo->count(), 3);
  EXPECT_EQ(Combo->currentIndex(), 0);
  EXPECT_EQ(Enabled(), "0000") << "the empty entry disables the four play buttons";

  Combo->setCurrentIndex(1);
  EXPECT_EQ(Scenarios().GetCurrentScenario(), Intro);
  EXPECT_EQ(Enabled(), "1001");
  EXPECT_EQ(Bar->maximum(), 5);
  Click(&W, "ButtonPlay");
  EXPECT_EQ(Intro->Mode(), TXScenarioProgressMode::spmPlaying);
  EXPECT_EQ(Enabled(), "0110");
  // The actions are 0.5 apart, so they fall due at 0.5, 1.0 and 1.5. Two steps of 0.6 reach 1.2,
  // which passes two of them and leaves index 2 as the current one.
  Scenarios().Advance({0.6, 1});
  Scenarios().Advance({0.6, 2});
  EXPECT_EQ(Intro->CurrentActionIndex(), 2);
  EXPECT_EQ(Bar->value(), 2) << "the bar follows the played actions";
  // Paused, it keeps its place; Play goes on from there.
  Click(&W, "ButtonPause");
  EXPECT_EQ(Intro->Mode(), TXScenarioProgressMode::spmNone);
  EXPECT_EQ(Enabled(), "1100");
  Click(&W, "ButtonPlay");
  // Still 2 after the second Play: a pause keeps the position, where a fresh start would have gone
  // back to the beginning.
  EXPECT_EQ(Intro->CurrentActionIndex(), 2);
  Click(&W, "ButtonStop");
  EXPECT_EQ(Enabled(), "1001");

  // A scenario that is no longer the list's current one only updates the bar.
  Scenarios().SetCurrentIndex(1);
  // Moves the index by hand to a place the bar does not show yet. After the click the bar stands
  // at 4 although the mode stays spmNone, which separates updating the bar from playing.
  Intro->SetCurrentActionIndex(4);
  Click(&W, "ButtonPlay");
  EXPECT_EQ(Intro->Mode(), TXScenarioProgressMode::spmNone);
  EXPECT_EQ(Bar->value(), 4);
  Scenarios().SetCurrentScenario(Intro);

  // Record afresh drops the actions; a recorded action moves the bar on, wrapping at its end.
  Click(&W, "ButtonRecord");
  EXPECT_EQ(Intro->Mode(), TXScenarioProgressMode::spmRecording);
  EXPECT_EQ(Intro->ActionCount(), 0);
  Intro->AddAction("TXAction");
  // The callback is called directly, as a recorder would after adding an action. With one action
  // the maximum is 1, and the bar's step from the first action wraps back to 0.
  Scenarios().OnActionRecorded(Intro);
  EXPECT_EQ(Bar->maximum(), 1);
  EXPECT_EQ(Bar->value(), 0);
  W.hide();
  // Tests the callback itself for being empty: the window had set it while visible and takes it
  // away when hidden.
  EXPECT_FALSE(Scenarios().OnActionRecorded) << "a hidden window hears of nothing";
}

// Dialog answers are queued before the click that needs them, because the scripted service must
// have one ready while the click is still being handled. The saved file holds three scenarios and
// is used again for the merge.
TEST_F(TStagingTest, TheScenarioListAddsRemovesAndRefusesAFileItCannotRead)
{
  auto& W = Open<TFormScenarios>("TFormScenarios");
  auto* List = Ctl<QListWidget>(&W, "CurrentScenarioListBox");
  EXPECT_FALSE(Ctl<QPushButton>(&W, "ButtonRemove")->isEnabled());
  Dialogs->QueueInput(true, u"Siege");
  Click(&W, "ButtonAdd");
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckInput).back().Caption, u"Input Box");
  EXPECT_EQ(Lines(List), QStringList({"Intro", "Outro", "Siege"}));
  // Saved, removed and opened again.
  Dialogs->QueueFileName(true, Engine(Temp("scenarios.cfg")));
  Click(&W, "ButtonSave");
  List->setCurrentRow(0);
  EXPECT_TRUE(Ctl<QPushButton>(&W, "ButtonEdit")->isEnabled());
  Click(&W, "ButtonRemove");
  EXPECT_EQ(Lines(List), QStringList({"Outro", "Siege"}));
  Dialogs->QueueFileName(true, Engine(Temp("scenarios.cfg")));
  Click(&W, "ButtonMerge");
  // Merging appends without looking for equal names: the two that were left plus the three from
  // the file give five, with Outro and Siege twice.
  EXPECT_EQ(Lines(List), QStringList({"Outro", "Siege", "Intro", "Outro", "Siege"}));
  // Index 2 is the Intro that came from the file. Its five actions show that the file carries the
  // contents of a scenario and not only its name.
  EXPECT_EQ(Scenarios().GetScenario(2)->ActionCount(), 5);
  std::ofstream(Temp("noise.cfg")) << "section.begin\n  Scenarios : struct.begin\n";
  Dialogs->QueueFileName(true, Engine(Temp("noise.cfg")));
  Click(&W, "ButtonOpen");
  EXPECT_EQ(Dialogs->MessageTexts().back(), Engine(Temp("noise.cfg")) + ": not a scenario file");
  // The count is unchanged, so the refused file was found unreadable before the existing list was
  // given up.
  EXPECT_EQ(Scenarios().GetCount(), 5);
}

// Walks one window through no scenario, a scenario without a selected action, a selected group
// action, the time offsets, an insertion and finally a new map. The steps build on each other: the
// offsets start from the times the earlier edits left behind.
TEST_F(TStagingTest, TheScenarioWindowEditsTheSelectedActionOfItsClassAndOffsetsTimes)
{
  TFormScenario& W = *GetFormScenario();
  W.SetScenario(nullptr);
  EXPECT_FALSE(Ctl<QListWidget>(&W, "ListBoxActions")->isEnabled());
  EXPECT_EQ(Text(&W, "EditOffsetDeltaTime"), "0");
  W.SetScenario(Intro);
  auto* List = Ctl<QListWidget>(&W, "ListBoxActions");
  const QString Group = AnsiToQString(Guards->Name);
  // A line is the time with two decimals, the class without its "TXAction" prefix, and then the
  // fields of that class, each followed by a semicolon. The plain class keeps just "Action".
  EXPECT_EQ(Lines(List), QStringList({"0.50;Action;", "0.50;Camera;North;", "0.50;CameraTrack;Flyover;",
                                      "0.50;Group;" + Group + ";Red;March;", "0.50;Action;"}));
  EXPECT_EQ(List->currentRow(), -1);
  EXPECT_FALSE(Ctl<QLineEdit>(&W, "EditDeltaTime")->isEnabled());
  // The insert buttons need a selected action to insert before, while Clear needs only a scenario.
  EXPECT_FALSE(Ctl<QPushButton>(&W, "ButtonInsCamera")->isEnabled());
  EXPECT_TRUE(Ctl<QPushButton>(&W, "ButtonClear")->isEnabled());

  // A group action: the camera box is off, and a camera name typed there changes nothing.
  W.SetAction(Intro->GetAction(3));
  EXPECT_TRUE(W.IsGroupAction());
  EXPECT_FALSE(Ctl<QWidget>(&W, "GroupBoxCamera")->isEnabled());
  EXPECT_TRUE(Ctl<QWidget>(&W, "GroupBoxGroup")->isEnabled());
  Type(&W, "EditCameraName", "South");
  Type(&W, "EditStateName", "Hold");
  // The comma is read as a decimal separator, so this must store 2.5 and show as "2.50" in the
  // list line.
  Type(&W, "EditDeltaTime", "2,5");
  Ctl<QPlainTextEdit>(&W, "MemoVariables")->setPlainText("Speed=2\nMood=calm");
  auto* March = static_cast<TXActionGroup*>(Intro->GetAction(3));
  EXPECT_EQ(March->SMStateName, "Hold");
  EXPECT_DOUBLE_EQ(March->DeltaTime, 2.5);
  EXPECT_EQ(March->SMVariables, (std::vector<String>{"Speed=2", "Mood=calm"}));
  // The memo's lines as typed, blank ones too; the break at the very end starts no line.
  const std::pair<const char*, std::vector<String>> Memos[] = {
      {"Speed=2\n\nMood=calm\n", {"Speed=2", "", "Mood=calm"}}, {"\n", {""}}, {"", {}}};
  for (const auto& [Text, Lines] : Memos) {
    SCOPED_TRACE(Text);
    Ctl<QPlainTextEdit>(&W, "MemoVariables")->setPlainText(Text);
    EXPECT_EQ(March->SMVariables, Lines);
  }
  Ctl<QPlainTextEdit>(&W, "MemoVariables")->setPlainText("Speed=2\nMood=calm");
  EXPECT_EQ(List->item(3)->text(), "2.50;Group;" + Group + ";Red;Hold;");
  // Index 1 is the real camera action. The name typed while the group action was selected must not
  // have landed there either.
  EXPECT_EQ(static_cast<TXActionCamera*>(Intro->GetAction(1))->CameraName, "North");
  Type(&W, "EditDeltaTime", "soon");
  // A time that does not read is stored as 0 instead of leaving the previous 2.5 in place.
  EXPECT_DOUBLE_EQ(March->DeltaTime, 0);

  // Offsets apply only when 0 <= from <= to < count.
  struct TOffset { const char* From; const char* To; double First, Last; };
  // The rows run on the same scenario, so each starts from the times the one before left. 3..1 is
  // reversed and 7 is not below the count of 5, so neither changes anything. From 1 with an empty
  // end reaches the last action, 0.5 + 1 = 1.5. An unreadable start counts as 0, so x..0 moves
  // only the first action.
  const TOffset Offsets[] = {{"3", "1", 0.5, 0.5}, {"1", "7", 0.5, 0.5}, {"1", "", 0.5, 1.5}, {"x", "0", 1.5, 1.5}};
  for (const TOffset& O : Offsets) {
    SCOPED_TRACE(std::string(O.From) + ".." + O.To);
    Type(&W, "EditOffsetDeltaTimeFrom", O.From);
    Type(&W, "EditOffsetDeltaTimeTo", O.To);
    Type(&W, "EditOffsetDeltaTime", "1");
    Click(&W, "ButtonDoOffsetDeltaTime");
    EXPECT_DOUBLE_EQ(Intro->GetAction(0)->DeltaTime, O.First);
    EXPECT_DOUBLE_EQ(Intro->GetAction(4)->DeltaTime, O.Last);
  }

  // Inserted before the selection; removed; the lines rebuilt with nothing selected.
  W.SetAction(Intro->GetAction(1));
  Click(&W, "ButtonInsGroup");
  EXPECT_EQ(Intro->ActionCount(), 6);
  EXPECT_TRUE(dynamic_cast<TXActionGroup*>(Intro->GetAction(1)));
  // The rebuilt list has no selection, so the new action must be selected before it can be edited.
  EXPECT_EQ(List->currentRow(), -1);
  // A new map frees the scenarios: the window lets go of this one.
  Form->NotifyMapReplaced();
  EXPECT_EQ(W.Scenario(), nullptr);
}

// ---- the track point preset library

TEST_F(TStagingTest, TheTrackPointLibraryNamesAddsAndRemovesPresetsKeepingItsLineAndScroll)
{
  TXTrackPointLibrary Library;
  TFormTrackPointLibrary& W = *GetFormTrackPointLibrary();
  auto* List = Ctl<QListWidget>(&W, "ListBoxPresets");
  // Typed before a library is bound, to show that filling from an empty one does not clear the
  // edit.
  Type(&W, "EditName", "kept");
  W.SetLibrary(&Library);
  EXPECT_EQ(List->count(), 0);
  EXPECT_EQ(Text(&W, "EditName"), "kept") << "an empty library leaves the name edit";
  // With nothing selected, neither the removal nor the double click may do anything. The empty
  // status bar proves the latter, since a double click that tried to open the preset editor would
  // leave a message there.
  Click(&W, "ButtonRemove");
  W.ListBoxDblClick();
  EXPECT_TRUE(Form->StatusMessage().empty());

  // Forty lines are more than the list shows at once, which gives its scroll bar a range to be
  // kept later. Each new preset becomes the selected line, so the last index is 39.
  for (int I = 0; I < 40; ++I)
    Click(&W, "ButtonAddNew");
  EXPECT_EQ(List->currentRow(), 39);
  EXPECT_EQ(Text(&W, "EditName"), "noname");
  Click(&W, "ButtonRemove");
  EXPECT_EQ(List->currentRow(), 38) << "the new last line";
  EXPECT_EQ(Library.GetPresetCount(), 39);
  // The list must be laid out before its scroll bar has a range; until then a value of 7 would be
  // clamped away.
  W.show();
  List->setCurrentRow(20);
  // Set after the row is selected, because selecting a row may scroll the list by itself.
  List->verticalScrollBar()->setValue(7);
  Type(&W, "EditName", "Trot");
  EXPECT_EQ(Library.GetPreset(20)->Name, "Trot");
  EXPECT_EQ(List->item(20)->text(), "Trot");
  EXPECT_EQ(List->item(19)->text(), "noname");
  W.FillList(nullptr);
  EXPECT_EQ(List->verticalScrollBar()->value(), 7);
  EXPECT_EQ(List->currentRow(), 20);

  // The preset editor is the object tools' window: without it the status bar says so; with it the
  // preset opens modally and its move infos are sorted afterwards.
  W.ListBoxDblClick();
  EXPECT_EQ(Form->StatusMessage(), "Not available yet: TFormTrackPointPreset");
  String Bound;
  // Registers a plain TForm under the preset editor's class name. Its bind callback records the
  // text that says what to open, and returning true lets the window come up.
  RegisterToolWindow({"TFormTrackPointPreset", "Preset", [](TMainForm&) -> QWidget* { return GetSlotWindow<TForm>(); },
                      nullptr, [] { FreeSlotWindow<TForm>(); },
                      [&](TMainForm&, QWidget&, const String& AWhat, String&) {
                        Bound = AWhat;
                        return true;
                      },
                      "", ""});
  TXTrackPointPreset* Trot = Library.GetPreset(20);
  // The steps are added in descending order, 3 and then 1, so that a first entry of 1 after
  // closing can only come from the sort.
  Trot->AddMoveInfo()->MoveStep = 3;
  Trot->AddMoveInfo()->MoveStep = 1;
  OnModal();
  W.ListBoxDblClick();
  EXPECT_EQ(Bound, "preset#20") << "the selected line, whatever presets share its name";
  EXPECT_EQ(Trot->GetMoveInfo(0)->MoveStep, 1);
}

// ---- camera tracks

TEST_F(TStagingTest, TheTrackListAddsNamesChoosesAndLetsGoOfTracksTheGameFrees)
{
  auto& W = Open<TCameraTrackListEditForm>("TCameraTrackListEditForm");
  auto* List = Ctl<QListWidget>(&W, "ListBoxTracks");
  EXPECT_EQ(Lines(List), QStringList({"Flyover"}));
  // The false answer is a cancelled box. The track is added all the same and keeps the default
  // name, numbered 1 here because Flyover is already track 0.
  Dialogs->QueueInput(false);
  Click(&W, "ButtonAdd");
  EXPECT_EQ(Tracks().GetTrack(1)->Name, "CameraTrack1") << "a cancelled box keeps the default";
  TCameraTrackEditForm& Track = *GetCameraTrackEditForm();
  EXPECT_EQ(Track.CameraTrack(), Tracks().GetTrack(1));
  // A row beyond the tracks (the game removed one) leaves the current track.
  List->setCurrentRow(1);
  Click(&W, "ButtonSetCurrent");
  EXPECT_EQ(Tracks().CurrentTrackIndex(), 1);
  // Makes track 0 current before track 1 is deleted, while the list keeps its selected row 1. A
  // click that used that stale row would then show as an index other than 0.
  Tracks().SetCurrentTrackIndex(0);
  Tracks().DeleteTrack(1);
  EXPECT_EQ(Track.CameraTrack(), nullptr) << "the freed track is let go";
  Click(&W, "ButtonSetCurrent");
  EXPECT_EQ(Tracks().CurrentTrackIndex(), 0);
  // Saved and loaded in the list's own form; a file that is no list is refused, the tracks kept.
  W.Refresh();
  Dialogs->QueueFileName(true, Engine(Temp("tracks.cam")));
  Click(&W, "ButtonSave");
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).back().DefaultExt, "") << "the chosen name as it is";
  // Empties the list so that the track and its four points can only have come back from the file.
  Tracks().Clear();
  Dialogs->QueueFileName(true, Engine(Temp("tracks.cam")));
  Click(&W, "ButtonLoad");
  EXPECT_EQ(Lines(List), QStringList({"Flyover"}));
  EXPECT_EQ(Tracks().GetTrack(0)->PointCount(), 4);
  std::ofstream(Temp("noise.cam"), std::ios::binary) << std::string("\x01\xff\xff\xff\x7f", 5);
  Dialogs->QueueFileName(true, Engine(Temp("noise.cam")));
  Click(&W, "ButtonLoad");
  EXPECT_FALSE(Dialogs->MessageTexts().empty());
  EXPECT_EQ(Tracks().GetCount(), 1);
  // A new map: the window is unbound.
  Form->NotifyMapReplaced();
  EXPECT_EQ(W.CameraTrackList(), nullptr);
  EXPECT_EQ(List->count(), 0);
}

// Starts with a track without points, then binds Flyover for the ranges, the travel time, the
// fallback values and the camera. The travel time is only a way of entering a step; what the track
// stores is the step.
TEST_F(TStagingTest, TheTrackWindowShowsItsRangesAndTurnsATravelTimeIntoAStep)
{
  TCameraTrackEditForm& W = *GetCameraTrackEditForm();
  TXCameraTrack* Empty = Tracks().AddTrack();
  W.SetCameraTrack(Empty);
  auto* Start = Ctl<QSpinBox>(&W, "UpDownSmoothStartPoint");
  // The highest point index, hence -1 for a track without points. The spin box must stay at 0
  // nevertheless and show no negative index.
  EXPECT_EQ(W.PointRangeMax(), -1);
  EXPECT_EQ(Start->text(), "0");
  Start->stepUp();
  EXPECT_EQ(Start->value(), 0);

  W.SetCameraTrack(Flyover);
  EXPECT_EQ(Lines(Ctl<QListWidget>(&W, "ListBoxPoints")), QStringList({"0", "1", "2", "3"}));
  EXPECT_EQ(W.PointRangeMax(), 3);
  Ctl<QSpinBox>(&W, "UpDownSmoothEndPoint")->setValue(3);
  EXPECT_EQ(Flyover->SmoothEndPoint, 3);
  ASSERT_GT(Flyover->TargetPathLength(), 0);
  Type(&W, "EditSmoothMoveTime", "7");
  const Single Step = Flyover->SmoothMoveStep;
  // Step = path length * (2 * factor + 1) * interval in seconds / time. With a length of 14, a
  // factor of 0.5, an interval of 100 ms and a time of 7 that is 14 * 2 * 0.1 / 7 = 0.4.
  const Single Expected = Flyover->TargetPathLength() * (2 * Flyover->AccelerationFactor + 1) *
                          (Flyover->SmoothMoveStepInterval / 1000.f) / 7;
  EXPECT_FLOAT_EQ(Step, Expected);
  // The edit shows the step rounded to three decimals. The exact comparison below then proves that
  // filling the edit did not store this rounded value in the track.
  EXPECT_EQ(Text(&W, "EditSmoothTargetMoveStep"), AnsiToQString(FloatToStr(std::round(Double(Step) * 1000) / 1000)));
  EXPECT_EQ(Flyover->SmoothMoveStep, Step) << "the shown step is not written back";
  EXPECT_EQ(Text(&W, "EditSmoothMoveTime"), "7");
  // Refreshed, a step shows the general float text of the stored single.
  Flyover->AccelerationFactor = 0.3f;
  W.SetCameraTrack(Flyover);
  // A single cannot hold 0.3 exactly; printed with the digits of a double it reads like this. The
  // step above was rounded for display, the factor is not.
  EXPECT_EQ(Text(&W, "EditAccelerationFactor"), "0.300000011920929");
  // Texts that are not numbers write the defaults.
  Type(&W, "EditSmoothTargetMoveStepInterval", "soon");
  Type(&W, "EditAccelerationFactor", "");
  EXPECT_EQ(Flyover->SmoothMoveStepInterval, 100);
  EXPECT_FLOAT_EQ(Flyover->AccelerationFactor, 0.5f);

  // Viewing a point puts the camera there; the point window copies the camera back.
  Ctl<QListWidget>(&W, "ListBoxPoints")->setCurrentRow(2);
  W.ButtonViewClick();
  EXPECT_EQ(Flyover->CurrentIndex(), 2);
  TQVRCamera* Camera = Tracks().Camera();
  ASSERT_TRUE(Camera);
  // The height of 10 that Stage gave the eye of each point, so the camera really stands at the
  // viewed point.
  EXPECT_FLOAT_EQ(Camera->Position()->Y(), 10);
  W.ButtonEditClick();
  TCameraTrackPointEdit& Point = *GetCameraTrackPointEdit();
  EXPECT_EQ(Point.CameraTrackPoint(), Flyover->GetPoint(2));
  EXPECT_EQ(Point.CurrentCamera(), Camera);
  // Moves the camera away from the point first, so that the text checked below can come only from
  // the camera and not from the stored point.
  Camera->Position()->SetPoint(1, 2, 3);
  Point.GetCurrentClick(false);
  EXPECT_EQ(Text(&Point, "EditLocalEyeCoord"), "(1; 2; 3)");
  Type(&Point, "EditLocalMoveStep", "fast");
  EXPECT_FLOAT_EQ(Flyover->GetPoint(2)->LocalMoveStep, 1.0f);
  Flyover->DeletePoint(2);
  EXPECT_EQ(Point.CameraTrackPoint(), nullptr) << "the freed point is let go";
}

// ---- camera windows

// The edit view's lens is the map's focal length times the view's width / 640; a saved map holds the
// map's own: opened again, the view has the same lens.
TEST_F(TStagingTest, TheEditViewsLensFollowsItsWidthAndAMapSavedWithItKeepsTheMapsFocalLength)
{
  ASSERT_EQ(P().Mode(), pmEdit);
  TXCamera* Camera = P().Camera();
  Camera->SetFocalLength(40);
  P().SetMode(pmEdit);
  // With a view 800 wide this would be 40 * 800 / 640 = 50. The width is read from the viewer, so
  // the test does not depend on a certain size.
  const Single Lens = 40.0f * Single(P().Viewer()->Width()) / 640;
  // At a width of 640 the factor would be 1, and a scaled lens could not be told from an unscaled
  // one.
  ASSERT_NE(P().Viewer()->Width(), 640);
  EXPECT_FLOAT_EQ(Camera->FocalLength(), Lens);
  P().SetMode(pmEdit);
  EXPECT_FLOAT_EQ(Camera->FocalLength(), Lens) << "entering edit mode again does not scale the lens again";
  TMemoryStream Saved;
  P().SaveMapToStream(&Saved);
  EXPECT_FLOAT_EQ(Camera->FocalLength(), Lens);
  // A different value in between, so that the lens after loading must come from the stream.
  Camera->SetFocalLength(80);
  // Writing left the position at the end of the stream; reading has to begin at the start.
  Saved.SetPosition(0);
  ASSERT_TRUE(P().LoadMapFromStream(&Saved));
  P().SetMode(pmEdit);
  // Had the scaled lens been saved, entering edit mode would scale it a second time: with a width
  // of 800, 50 would become 62.5 instead of returning to 50.
  EXPECT_FLOAT_EQ(P().Camera()->FocalLength(), Lens);
}

// Follows one camera record through the window: filling, storing with OK, taking over the view, a
// field that does not read, the wheel, and the record being freed. The parts share the record
// North and build on what the earlier ones stored in it.
TEST_F(TStagingTest, TheCameraInfoWindowStoresNamesLensAndMarksAsTheRecordHoldsThem)
{
  TCameraInfoEditForm& W = *GetCameraInfoEditForm();
  TXCameraInfo* North = Cameras().GetInfoByName("North");
  // Written in lower case on purpose: the player combo must still settle on "Red", so the name is
  // matched without regard to case.
  North->MarkPlayerName = "red";
  North->MarkCustomName = "Captain";
  W.SetCameraInfo(North);
  auto* Marks = Ctl<QComboBox>(&W, "ComboBoxMarkObject");
  auto* Players = Ctl<QComboBox>(&W, "ComboBoxPlayer");
  EXPECT_EQ(Players->currentText(), "Red");
  EXPECT_EQ(Marks->count(), 2);
  EXPECT_EQ(Marks->currentText(), "Captain");
  // Another player refills the marks; OK keeps a mark that player has not.
  Players->setCurrentIndex(1);
  // Blue has only the scout, so "Captain" is not among the marks and nothing is selected. The
  // record must still keep "Captain" on OK, because an empty selection does not mean that the mark
  // was cleared.
  EXPECT_EQ(Marks->count(), 1);
  EXPECT_EQ(Marks->currentIndex(), -1);
  // A 25-character name is stored as its first 20, each of them whole.
  const QString Long = QString::fromUtf8("Северная сторожевая башня");
  ASSERT_EQ(Long.size(), 25);
  Ctl<QLineEdit>(&W, "EditCameraName")->setText(Long);
  W.ButtonOKClick();
  EXPECT_EQ(North->MarkPlayerName, "Blue");
  EXPECT_EQ(North->MarkCustomName, "Captain");
  // The limit counts characters. These letters take two bytes each in UTF-8, so a cut by bytes
  // would store fewer of them or split one.
  EXPECT_EQ(North->Name, QStringToAnsi(Long.left(20)));

  // "Get" takes the camera's view once through the controls: the lens in whole numbers; in edit mode
  // the view takes it times its width / 640, the record keeps the map's own.
  TXCamera* Camera = P().Camera();
  Camera->SetFocalLength(35.6f);
  W.ButtonGetClick();
  // 35.6 is rounded to 36 because the lens passes through a control for whole numbers. The view
  // then gets 36 scaled by its width, for instance 45 at 800.
  EXPECT_FLOAT_EQ(North->FocalLength, 36);
  ASSERT_EQ(P().Mode(), pmEdit);
  EXPECT_FLOAT_EQ(Camera->FocalLength(), 36.0f * Single(P().Viewer()->Width()) / 640);
  // The second click finds the scaled lens in the view. Storing that would make the record grow
  // with each click, so it must stay at 36.
  W.ButtonGetClick();
  EXPECT_FLOAT_EQ(North->FocalLength, 36) << "the view's lens is not stored";
  // A number that does not read stops the storing there: the fields before it are stored, the
  // ones after it keep their values.
  const Single Distance0 = North->TrackingDistance;
  const bool Tracking0 = North->Tracking;
  Ctl<QLineEdit>(&W, "EditCameraName")->setText("Renamed");
  // The edits are stored in order: name, move speed, turn speed, tracking, tracking distance. The
  // unreadable one sits in the middle, so there are fields on both sides of it to check.
  Type(&W, "EditMoveSpeedToMark", "3");
  Type(&W, "EditTurnSpeedToMark", "q");
  Ctl<QCheckBox>(&W, "CheckBoxTracking")->setChecked(!Tracking0);
  Type(&W, "EditTrackingDistance", "99");
  Click(&W, "ButtonOK");
  EXPECT_EQ(Dialogs->MessageTexts().back(), "TurnSpeedToMark: 'q' is not a valid floating point value");
  EXPECT_EQ(North->Name, "Renamed");
  EXPECT_FLOAT_EQ(North->MoveSpeedToMark, 3);
  EXPECT_EQ(North->Tracking, Tracking0);
  EXPECT_FLOAT_EQ(North->TrackingDistance, Distance0);
  Type(&W, "EditTurnSpeedToMark", "0.3");
  W.ButtonOKClick();
  // Only the faulty text was corrected; the 99 typed earlier was still in its edit and is stored
  // now.
  EXPECT_FLOAT_EQ(North->TrackingDistance, 99);
  // The speeds and the distance show in the general float text of the stored single.
  W.UpdateControls();
  EXPECT_EQ(Text(&W, "EditTurnSpeedToMark"), "0.300000011920929");
  EXPECT_EQ(Text(&W, "EditTrackingDistance"), "99");
  // The window keeps its size.
  W.show();
  const QSize Fixed = W.size();
  W.resize(Fixed + QSize(100, 60));
  EXPECT_EQ(W.size(), Fixed);

  // The wheel steps only the tracking distance: whole numbers by 10, others by 0.1.
  auto* Distance = Ctl<QLineEdit>(&W, "EditTrackingDistance");
  Distance->setText("40");
  Distance->setFocus();
  // 120 is one notch of a wheel in Qt. "40" is whole, so it steps by 10 to 50; "1.5" is not, so
  // one notch back gives 1.4. The edit must have the focus, as the wheel acts on the focused
  // control.
  W.FormMouseWheel(120);
  EXPECT_EQ(Distance->text(), "50");
  Distance->setText("1.5");
  W.FormMouseWheel(-120);
  EXPECT_EQ(Distance->text(), "1.4");

  // The list frees the record, or a new map comes: the window lets go of it.
  Cameras().DeleteInfoByName("South");
  EXPECT_EQ(W.CameraInfo(), North);
  // Deletes by the record's present name, since the steps above renamed it.
  Cameras().DeleteInfoByName(North->Name);
  EXPECT_EQ(W.CameraInfo(), nullptr);
  W.SetCameraInfo(Cameras().GetInfo(Cameras().AddInfo("East")));
  Form->NotifyMapReplaced();
  EXPECT_EQ(W.CameraInfo(), nullptr);
  EXPECT_FALSE(W.isEnabled());
}

TEST_F(TStagingTest, TheCameraWindowAppliesFieldByFieldUpToAFieldThatDoesNotReadAndKeepsTheTargetHeightAboveItsMinimum)
{
  // Comes before the window is opened, so that its first texts already use the comma. As the first
  // local it is also the last to be destroyed, which restores the locale after everything else
  // here is done.
  const TLocaleScope German(QLocale(QLocale::German, QLocale::Germany));
  auto& W = Open<TCameraEditForm>("TCameraEditForm");
  TXCamera* Camera = P().Camera();
  ASSERT_EQ(W.Camera(), Camera);
  const QChar Separator = ',';
  // Builds the expected text: seven decimals with a point, then the point replaced by the locale's
  // separator, so 99 becomes "99,0000000".
  const auto Shown = [&](double AValue) { return AnsiToQString(Format("%0.7f", AValue)).replace('.', Separator); };
  EXPECT_EQ(Text(&W, "EditDistToGroups"), Shown(Camera->DistToGroups));
  EXPECT_EQ(Text(&W, "EditElasticIntervalTime"), "500");

  // A field that does not read stops the storing there, named: what was applied before it stays,
  // a block not yet applied keeps all of its old values.
  const Single Velocity = Camera->Elastic.MoveVelocity;
  // LeftX and DistToGroups are stored before MaxFarDOF is reached, so both keep their new values
  // although the click as a whole fails.
  Type(&W, "EditRestrictLeftX", "-7");
  Type(&W, "EditDistToGroups", "99");
  Type(&W, "EditMaxFarDOF", "far");
  EXPECT_TRUE(ChangeMarked(W.Edit(cefRestrictLeftX)));
  Click(&W, "ButtonOK");
  EXPECT_EQ(Dialogs->MessageTexts().back(), "MaxFarDOF: 'far' is not a valid floating point value");
  EXPECT_FLOAT_EQ(Camera->Restrict.LeftX, -7);
  EXPECT_FLOAT_EQ(Camera->DistToGroups, 99);
  // The change marks are cleared by the refresh that follows a complete store. A mark that is
  // still set tells the user that the window has not been taken over in full.
  EXPECT_TRUE(ChangeMarked(W.Edit(cefRestrictLeftX))) << "no refresh after the failure";
  Type(&W, "EditRestrictLeftX", "-8");
  // The velocity itself is readable, but the step of the same block is not. The elastic values are
  // collected first and assigned together, so the camera must keep its old velocity while LeftX,
  // which lies outside the block, changes to -8.
  Type(&W, "EditElasticMoveVelocity", "7");
  Type(&W, "EditElasticMoveStep", "x1");
  Click(&W, "ButtonOK");
  EXPECT_EQ(Dialogs->MessageTexts().back(), "Move Step: 'x1' is not a valid floating point value");
  EXPECT_FLOAT_EQ(Camera->Restrict.LeftX, -8);
  EXPECT_FLOAT_EQ(Camera->Elastic.MoveVelocity, Velocity) << "the elastic block goes in whole";
  Type(&W, "EditElasticMoveStep", "0.1");
  Type(&W, "EditRestrictLeftX", "-7");
  Type(&W, "EditMaxFarDOF", "300");
  // A target height below the new minimum is raised to it.
  Type(&W, "EditRestrictTargetHeightMin", "5");
  Type(&W, "EditRestrictTargetHeight", "2");
  W.ButtonOKClick();
  EXPECT_FLOAT_EQ(Camera->Restrict.LeftX, -7);
  EXPECT_FLOAT_EQ(Camera->DistToGroups, 99);
  EXPECT_FLOAT_EQ(Camera->MaxFarDOF, 300);
  // The typed height of 2 lies below the new minimum of 5, so both the camera and the edit end up
  // at 5.
  EXPECT_FLOAT_EQ(Camera->HeightTarget(), 5);
  EXPECT_EQ(Text(&W, "EditRestrictTargetHeight"), Shown(5));
  EXPECT_EQ(Text(&W, "EditRestrictTargetHeightMin"), Shown(5));
  EXPECT_EQ(Text(&W, "EditDistToGroups"), Shown(99));
  EXPECT_FALSE(ChangeMarked(W.Edit(cefRestrictLeftX)));

  // The key filters: "." gives the locale's separator, letters are dropped; an integer edit drops both.
  QLineEdit* Float = W.Edit(cefElasticMoveVelocity);
  Float->clear();
  // Real key events, so the filter sees each character: the point becomes a comma and the x is
  // dropped, leaving "1,5". In the whole-number edit below, "4.2a0" loses both the point and the
  // letter and becomes "420".
  QTest::keyClicks(Float, "1.5x");
  EXPECT_EQ(Float->text(), QString("1") + Separator + "5");
  QLineEdit* Whole = W.Edit(cefElasticIntervalTime);
  Whole->clear();
  QTest::keyClicks(Whole, "4.2a0");
  EXPECT_EQ(Whole->text(), "420");

  // The wheel over the focused edit.
  struct TWheel { TXCameraEditField Field; const char* Text; int Delta; const char* After; bool CLocale; };
  // Whole numbers move by 10 and the others by 0.1. Only the direction of the wheel counts: -240
  // takes 1,0 to 0,9 and not to 0,8. The last row shows an edit that the wheel leaves alone.
  const TWheel Wheels[] = {
      {cefElasticIntervalTime, "500", 120, "510", false},
      {cefElasticIntervalTime, "500", -120, "490", false},
      {cefRestrictLeftX, "1.0000000", 120, "1.1000000", true},
      {cefRestrictLeftX, "1,0000000", -240, "0,9000000", false},
      {cefDistToGroups, "35.0000000", 120, "35.0000000", true},
  };
  for (const TWheel& C : Wheels) {
    SCOPED_TRACE(CameraEditFieldName(C.Field));
    // The text of a row must use the separator of the locale in force. This inner scope ends with
    // the row and puts the German default back.
    const TLocaleScope Numbers(C.CLocale ? QLocale::c() : QLocale(QLocale::German, QLocale::Germany));
    W.Edit(C.Field)->setText(C.Text);
    W.Edit(C.Field)->setFocus();
    W.FormMouseWheel(C.Delta);
    EXPECT_EQ(W.Edit(C.Field)->text(), C.After);
  }

  // Without a camera the window is off and keeps its texts.
  const QString Before = Text(&W, "EditMaxFarDOF");
  W.SetCamera(nullptr);
  EXPECT_FALSE(W.isEnabled());
  EXPECT_EQ(Text(&W, "EditMaxFarDOF"), Before);
}

// Writes the camera's values to a file and reads them back. No locale is set here, and "0,25" must
// be read as 0.25 all the same.
TEST_F(TStagingTest, TheCameraConfigurationGoesOutAndComesBackAndAFileThatDoesNotReadIsRefused)
{
  auto& W = Open<TCameraEditForm>("TCameraEditForm");
  TXCamera* Camera = P().Camera();
  Type(&W, "EditElasticIntervalTime", "640");
  Type(&W, "EditPowerDOF", "0,25");
  W.ButtonOKClick();
  Dialogs->QueueFileName(true, Engine(Temp("camera.cfg")));
  W.ButtonSaveToFileClick();
  // Both values are changed behind the window's back, so finding 640 and 0.25 again proves that
  // they came from the file.
  Camera->Elastic.IntervalTime = 1;
  Camera->PowerDOF = 9;
  Dialogs->QueueFileName(true, Engine(Temp("camera.cfg")));
  W.ButtonLoadFromFileClick();
  EXPECT_EQ(Camera->Elastic.IntervalTime, 640);
  EXPECT_FLOAT_EQ(Camera->PowerDOF, 0.25f);
  EXPECT_EQ(Text(&W, "EditElasticIntervalTime"), "640");
  std::ofstream(Temp("noise.cfg")) << "section.begin\n RestrictInfo : struct.begin\n";
  Dialogs->QueueFileName(true, Engine(Temp("noise.cfg")));
  W.ButtonLoadFromFileClick();
  EXPECT_EQ(Dialogs->MessageTexts().back(), Engine(Temp("noise.cfg")) + ": not a camera configuration file");
  // The refused file must leave the camera as it was; its struct is begun but not ended.
  EXPECT_EQ(Camera->Elastic.IntervalTime, 640);
}

// ---- the GUI state editor

TEST_F(TStagingTest, TheGuiEditorTrimsStatesTakesDefaultsAndShowsAnOpenedFileWhole)
{
  TGUIEditor& W = *GetGUIEditor();
  W.SetBaseControl(nullptr);
  for (const TXGuiEditorState& S : GuiEditorStates) {
    // The name of the edit is built from the state's label, so the label "ProgressGUI" leads to
    // "EditProgressGUI". A state added to the table without such an edit fails here.
    auto* Edit = Ctl<QLineEdit>(&W, (String("Edit") + S.Label).c_str());
    EXPECT_FALSE(Edit->isEnabled()) << S.Label;
    EXPECT_TRUE(Edit->text().isEmpty()) << S.Label;
  }
  EXPECT_FALSE(Ctl<QPushButton>(&W, "ButtonOpen")->isEnabled());

  TXBaseControl* Root = P().GuiBaseControl();
  W.SetBaseControl(Root);
  Type(&W, "EditProgressGUI", "  Tick  ");
  // The blanks around the name are cut before it is stored, since a state is looked up by its
  // exact name.
  EXPECT_EQ(Root->StateName(gsProgressGUI), "Tick");
  // Empty texts store defaults: 0.2 for the repeat delay and 0 for the progress interval. The
  // comma in the wait delay below is read as a decimal point.
  Type(&W, "EditKeyRepeatDelay", "");
  Type(&W, "EditProgressInterval", "");
  Type(&W, "EditHintWaitDelay", "1,75");
  EXPECT_FLOAT_EQ(Root->KeyRepeatDelay(), 0.2f);
  EXPECT_EQ(Root->ProgressInterval(), 0);
  EXPECT_FLOAT_EQ(Root->HintWaitDelay(), 1.75f);
  Ctl<QCheckBox>(&W, "CheckBoxProgressEnabled")->setChecked(true);
  EXPECT_TRUE(Root->ProgressEnabled());

  // The sample's settings fill every field, the state machine file too.
  Dialogs->QueueFileName(true, ".\\data\\gui\\gui.cfg");
  Click(&W, "ButtonOpen");
  EXPECT_EQ(Text(&W, "EditStateMachineFileName"), ".\\data\\scripts\\gui.sm");
  EXPECT_EQ(Text(&W, "EditProgressGUI"), "Tick");
  EXPECT_EQ(Text(&W, "EditOnPressMiniMap"), "MiniMap");
  EXPECT_EQ(Text(&W, "EditStateOnLanChange"), "Lan");
  EXPECT_EQ(Text(&W, "EditOnCmdBeforeExecute"), "");
  EXPECT_EQ(Text(&W, "EditProgressInterval"), "1000");
  EXPECT_EQ(Text(&W, "EditHintWaitDelay"), "1.0000");
  // Filling the edits changes their texts, which would normally store them. The root must still
  // hold the value from the file.
  EXPECT_FLOAT_EQ(Root->HintWaitDelay(), 1.0f) << "filling writes nothing back";
  // This file was never written, so the message speaks of a missing file and not of one that does
  // not read.
  Dialogs->QueueFileName(true, Engine(Temp("gui.cfg")));
  Click(&W, "ButtonOpen");
  EXPECT_EQ(Dialogs->MessageTexts().back(), Engine(Temp("gui.cfg")) + ": no such GUI settings file");
  // The mini-map editor is the map tools' window.
  W.ButtonMiniMapClick();
  EXPECT_EQ(Form->StatusMessage(), "Not available yet: TMiniMapEditor");
}

// ---- AI regions

TEST_F(TStagingTest, TheAIRegionWindowStoresWhatIsTypedAndShowsTheRectangleNormalised)
{
  auto& W = Open<TFormAIRegion>("TFormAIRegion");
  auto* List = Ctl<QListWidget>(&W, "ListBoxAIRegions");
  Dialogs->QueueInput(true, u"Gate");
  Click(&W, "ButtonAdd");
  EXPECT_EQ(Lines(List), QStringList({"Gate"}));
  EXPECT_FALSE(Ctl<QLineEdit>(&W, "EditMinX")->isEnabled()) << "nothing is selected";
  TXAIRegion* Gate = P().AIRegionManager()->AIRegions()->GetAIRegion(0);
  for (const char* State : {"In", "Out"}) {
    auto* S = new TXScriptState;
    S->SetName(State);
    Gate->StateMachine()->AddState(S);
  }
  List->setCurrentRow(0);
  // setCurrentRow does not emit itemClicked, and the window shows a region in answer to that
  // click, so the signal is sent by hand.
  emit List->itemClicked(List->item(0));
  EXPECT_TRUE(Ctl<QLineEdit>(&W, "EditMinX")->isEnabled());
  // The two states added above and an empty first entry, which stands for no state.
  EXPECT_EQ(Ctl<QComboBox>(&W, "ComboBoxOnInclude")->count(), 3);

  // Empty texts take the defaults; Min above Max is kept as typed until the region is shown again.
  struct TEmpty { const char* Edit; Single (TXAIRegion::*Get)() const; Single Default; };
  // Each row names an edit, the getter of the region value behind it and the value an empty text
  // stores. The getter is a member pointer, so one loop serves both edits.
  const TEmpty Empties[] = {{"EditMinX", &TXAIRegion::MinX, -1}, {"EditMaxX", &TXAIRegion::MaxX, 1}};
  for (const TEmpty& E : Empties) {
    Type(&W, E.Edit, "");
    EXPECT_FLOAT_EQ((Gate->*E.Get)(), E.Default) << E.Edit;
  }
  Type(&W, "EditInterval", "");
  EXPECT_EQ(Gate->Interval, 1000);
  // Min is now above Max, 5 against 1, and is stored as typed. Swapping at once would disturb a
  // user who is about to type the other bound; ShowRegion then displays 1 and 5.
  Type(&W, "EditMinX", "5");
  EXPECT_FLOAT_EQ(Gate->MinX(), 5);
  EXPECT_FLOAT_EQ(Gate->MaxX(), 1);
  W.ShowRegion();
  EXPECT_EQ(Text(&W, "EditMinX"), "1");
  EXPECT_EQ(Text(&W, "EditMaxX"), "5");
  Type(&W, "EditNotifyState", "  Alarm ");
  EXPECT_EQ(Gate->NotifyState, "Alarm");
  auto* Include = Ctl<QComboBox>(&W, "ComboBoxOnInclude");
  Include->setCurrentIndex(1);
  EXPECT_EQ(Gate->OnInclude, "In");
  Include->setCurrentIndex(0);
  EXPECT_EQ(Gate->OnInclude, "") << "the empty first entry";

  // A rectangle dragged from the lower right to the upper left.
  Click(&W, "ButtonGetAreaFromTerran");
  TXEditManager* Edit = P().EditManager();
  EXPECT_TRUE(Edit->AreaPickRunning());
  P().Viewer()->Render(nullptr);
  // Three quarters and one quarter of the view, so the drag ends left of and above its start and
  // both axes have to be put in order.
  const Integer X1 = P().Viewer()->Width() * 3 / 4, Y1 = P().Viewer()->Height() * 3 / 4;
  const Integer X2 = P().Viewer()->Width() / 4, Y2 = P().Viewer()->Height() / 4;
  const TVector3f A = P().ScreenToTerrainPoint(X1, Y1), B = P().ScreenToTerrainPoint(X2, Y2);
  DragOverTheView(P(), X1, Y1, X2, Y2);
  EXPECT_FALSE(Edit->AreaPickRunning());
  EXPECT_FLOAT_EQ(Gate->MinX(), std::min(A.X, B.X));
  EXPECT_FLOAT_EQ(Gate->MaxX(), std::max(A.X, B.X));
  // The region's Y is the terrain's Z with its sign turned. Terrain Z values of 2 and 5 give -2
  // and -5, so the minimum is -5: the negation also swaps which corner is the lower bound.
  EXPECT_FLOAT_EQ(Gate->MinY(), std::min(-A.Z, -B.Z));
  EXPECT_FLOAT_EQ(Gate->MaxY(), std::max(-A.Z, -B.Z));
  EXPECT_LT(Gate->MinX(), Gate->MaxX());

  // Saved and loaded: nothing selected afterwards.
  Dialogs->QueueFileName(true, Engine(Temp("regions.cfg")));
  Click(&W, "ButtonSave");
  Dialogs->QueueFileName(true, Engine(Temp("regions.cfg")));
  Click(&W, "ButtonLoad");
  EXPECT_EQ(Lines(List), QStringList({"Gate"}));
  EXPECT_EQ(List->currentRow(), -1);
  EXPECT_FALSE(Ctl<QPushButton>(&W, "ButtonRemove")->isEnabled());
  // A new map: the window is unbound.
  Form->NotifyMapReplaced();
  EXPECT_EQ(W.Manager(), nullptr);
  EXPECT_FALSE(Ctl<QPushButton>(&W, "ButtonAdd")->isEnabled());
}

// ---- the tool commands of the main window

TEST_F(TStagingTest, EveryRegisteredCommandOpensItsWindowBoundToTheCurrentMapAndTheOthersSaySo)
{
  Integer Opened = 0;
  for (const TXToolCommand& C : ToolCommandTable()) {
    // Commands without a window, and those flagged as library commands or as no command, are left
    // to other paths than a menu item that opens a window.
    if (!C.Window || (C.Flags & (tcfLibraryCommand | tcfNoCommand)))
      continue;
    SCOPED_TRACE(C.Name);
    QAction* Item = Form->Action(C.Name);
    ASSERT_TRUE(Item);
    if (!FindToolWindow(C.Window)) {
      Item->trigger();
      EXPECT_EQ(Form->StatusMessage(), String("Not available yet: ") + C.Window);
      continue;
    }
    QWidget* First = nullptr;
    // The second round must find the same window again, which shows that a window is kept after
    // closing and not built anew.
    for (int Time = 0; Time < 2; ++Time) {
      bool Modal = false;
      if (C.Show != tsBeside)
        OnModal([&](TForm&) { Modal = true; });
      Item->trigger();
      QWidget* Window = GetToolWindow(*Form, C.Window);
      EXPECT_TRUE(C.Show == tsBeside ? Window->isVisible() : Modal);
      if (Time == 0)
        First = Window;
      EXPECT_EQ(Window, First) << "one window, made on first use";
    }
    ++Opened;
  }
  // Without a lower bound the loop would also pass if the windows were not registered and each row
  // took the status bar branch.
  EXPECT_GE(Opened, 20);
  EXPECT_EQ(GetCameraEditForm()->Camera(), P().Camera());
  EXPECT_EQ(GetFormScenarios()->ScenarioList(), P().ScenarioList());
  EXPECT_EQ(GetCameraTrackListEditForm()->CameraTrackList(), &Tracks());
  EXPECT_EQ(GetFormAIRegion()->Manager(), P().AIRegionManager());
  EXPECT_EQ(GetGUIEditor()->BaseControl(), P().GuiBaseControl());
  EXPECT_EQ(GetFormTrackPointLibrary()->Library(), P().Resource()->TrackPointLibrary());
  EXPECT_TRUE(P().EditManager()->Changed) << "G&UI... marks the map changed";
  // After a new map the commands bind the windows to it again.
  Form->NotifyMapReplaced();
  // The notification comes first, so the windows let go of the old map's objects before these are
  // replaced. They stay unbound until their command is used again.
  P().NewMap(32, 32, 0);
  EXPECT_EQ(GetFormAIRegion()->Manager(), nullptr);
  Form->Action("AdvancedAIRegionItem")->trigger();
  EXPECT_EQ(GetFormAIRegion()->Manager(), P().AIRegionManager());
}

TEST_F(TStagingTest, ObjectManagerRunsOnlyInEditModeAndEditorHelpWantsItsFolder)
{
  Integer Shown = 0;
  bool Unbound = false;
  // The last callback is the one for unbinding. It sets a flag here, so the test can tell that the
  // window was released after it closed.
  RegisterToolWindow({"TfrmObjectManager", "Object Manager", [](TMainForm&) -> QWidget* { return GetSlotWindow<TForm>(); },
                      nullptr, [] { FreeSlotWindow<TForm>(); }, nullptr, "", "", nullptr,
                      [&](QWidget&) { Unbound = true; }});
  QAction* Manager = Form->Action("AdvancedObjectManagerItem");
  EXPECT_EQ(Manager->shortcut(), QKeySequence("F11"));
  P().SetMode(pmRun);
  // No OnModal is prepared for this trigger: in run mode nothing may open. Shown must therefore be
  // exactly 1 after the second trigger, the one in edit mode.
  Manager->trigger();
  P().SetMode(pmEdit);
  OnModal([&](TForm&) { ++Shown; });
  Manager->trigger();
  EXPECT_EQ(Shown, 1);
  EXPECT_TRUE(Unbound) << "unbound once closed";

  // A script item takes F11 from the older item.
  TXShortCut F11;
  ASSERT_TRUE(TQVRKeyboard::ParseShortCut("F11", F11.Modifiers, F11.Key));
  Form->ScriptHooks()->RegisterMenu("Advanced\\Inspect", "Inspect", &F11);
  EXPECT_EQ(Form->ScriptHooks()->FindMenuItem("Advanced\\Inspect")->shortcut(), QKeySequence("F11"));
  // A key sequence held by two actions would be ambiguous in Qt and trigger neither, so the older
  // item has to give it up.
  EXPECT_TRUE(Manager->shortcut().isEmpty());

  Form->Action("HelpEditorHelpItem")->trigger();
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Help files not found"});
  std::filesystem::create_directories(Folder.Program() / "help");
  Form->Action("HelpEditorHelpItem")->trigger();
  // Still the one message from the first attempt: once the folder exists, the command has nothing
  // to complain about.
  EXPECT_EQ(Dialogs->MessageTexts().size(), 1u);
}

// ---- the program's window runs

TEST(StagingWindowsProgram, TheToolListsTheCommandsStepsTheWheelPlaysTheSampleScenarioAndRefusesBadInput)
{
  TEditorProgram Editor;
  // Lets the program run without a display: Qt draws into memory and EGL works without a window
  // surface.
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const TEditorRun List = Editor.Run({"--window-list"}, Offscreen);
  ASSERT_EQ(List.Status, 0) << List.Err;
  for (const char* Line : {"command Advanced|Camera...|TCameraEditForm|registered\n",
                           "command Advanced|Scenario...|TFormScenarios|registered\n",
                           "command Module|TrackPoint Library|TFormTrackPointLibrary|registered\n", "TGUIEditor\n"})
    EXPECT_NE(List.Out.find(Line), std::string::npos) << Line;
  size_t Commands = 0;
  // Counts the listed commands and compares them with the table, so a command that is left out or
  // printed twice is noticed even if the four lines above are present.
  for (size_t At = List.Out.find("command "); At != std::string::npos; At = List.Out.find("command ", At + 1))
    ++Commands;
  EXPECT_EQ(Commands, ToolCommandListing().size());

  const std::string Shot = (Editor.Temp() / "camera.png").string();
  // The arguments are carried out in the order given, so each --print shows the result of the
  // --wheel before it. One step up takes 500 to 510, and two steps down take 30 to 29.8.
  const TEditorRun Wheel = Editor.Run({"--window", "TCameraEditForm", "--wheel", "EditElasticIntervalTime=+1", "--print",
                                       "EditElasticIntervalTime", "--wheel", "EditRestrictSphereLength=-2", "--print",
                                       "EditRestrictSphereLength", "--shot", Shot},
                                      Offscreen);
  ASSERT_EQ(Wheel.Status, 0) << Wheel.Err;
  EXPECT_NE(Wheel.Out.find("EditElasticIntervalTime=510\n"), std::string::npos) << Wheel.Out;
  EXPECT_NE(Wheel.Out.find("EditRestrictSphereLength=29.8000000\n"), std::string::npos) << Wheel.Out;
  // More than four colours mean that the window was really drawn; an empty picture would have far
  // fewer.
  EXPECT_GT(PictureColours(Shot), 4u);

  const std::string Scenarios = std::string(TERVANE_SOURCE_DIR) + "/data/scenarios/start.cfg";
  const TEditorRun Play = Editor.Run({"--window", "TFormScenarios", "--open", Scenarios, "--set",
                                      "CurrentScenarioComboBox=Village tour", "--click", "ButtonPlay", "--ticks", "30:0.5",
                                      "--print", "ProgressBar"},
                                     Offscreen);
  ASSERT_EQ(Play.Status, 0) << Play.Err;
  // The bar shows the action index against the number of actions, so 3/4 is the last action of a
  // scenario that has four.
  EXPECT_NE(Play.Out.find("ProgressBar=3/4\n"), std::string::npos) << Play.Out;

  const std::string Noise = (Editor.Temp() / "noise.cfg").string();
  WriteTestFile(Noise, "section.begin\n ElasticInfo : struct.begin\n");
  struct TCase { std::vector<std::string> Args; const char* Says; };
  // Each row makes the program end with status 1 and say why on its error output. The third one
  // shows that --wheel demands a sign: a plain 2 is refused rather than taken as +2.
  const TCase Cases[] = {
      {{"--window", "TCameraEditForm", "--open", Noise}, "not a camera configuration file"},
      {{"--window", "TCameraEditForm", "--set", "EditMinFarDOF=near", "--click", "ButtonOK"}, "MinFarDOF: 'near' is not"},
      {{"--window", "TCameraEditForm", "--wheel", "EditDistToGroups=2"}, "--wheel takes CONTROL=+N or CONTROL=-N"},
      {{"--window", "TFormScenarios", "--open", Noise}, "not a scenario file"},
  };
  for (const TCase& C : Cases) {
    const TEditorRun Run = Editor.Run(C.Args, Offscreen);
    EXPECT_EQ(Run.Status, 1) << C.Says;
    EXPECT_NE(Run.Err.find(C.Says), std::string::npos) << Run.Err;
  }
}
