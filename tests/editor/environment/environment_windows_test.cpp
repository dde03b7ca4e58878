// The environment windows in this process over a copy of the sample project: the environment,
// date-time and cadencer windows, the colour table windows, the sky, stars and moon windows, the air
// and cloud layer windows and the cloud definitions (without their GL preview, which the xvfb tests
// cover). The boxes and file dialogs are answered by the scripted dialogs, the windows' timers run
// by hand.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <QDoubleSpinBox>

#include <fstream>
#include <set>
#include <sstream>

#include "editor/environment/cloud_forms.h"
#include "editor/environment/color_table_forms.h"
#include "editor/environment/environment_forms.h"
#include "editor/environment/environment_windows.h"
#include "editor/environment/material_library_forms.h"
#include "editor/environment/part_windows.h"
#include "editor/environment/sound_library_forms.h"
#include "editor/shell/resource_form.h"
#include "editor/environment/sky_forms.h"
#include "editor/shell/tool_timer.h"
#include "editor_windows_fixture.h"
#include "forms/convert.h"
#include "rtl/codepage.h"
#include "game/environment/air.h"
#include "game/environment/clouds.h"
#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/cadencer.h"
#include "rtl/exceptions.h"

namespace {

// The fixture registers the environment windows with the base fixture and hands it a callback that
// frees the tool windows. Timers are manual from construction to destruction, so a window's
// refresh runs when a test calls AdvanceToolTimers and not by wall clock.
class TEnvironmentWindowsTest : public TEditorWindowsTest
{
protected:
  TEnvironmentWindowsTest() : TEditorWindowsTest(RegisterEnvironmentWindows, [] { FreeToolWindows(); })
  {
    // This setting lives outside the fixture object, which is why the destructor has to switch it
    // back.
    SetToolTimersManual(true);
  }
  ~TEnvironmentWindowsTest() override { SetToolTimersManual(false); }

  // Dereferences the project and its environment without a check, so the sample project must
  // already be open in Form.
  TXEnvironment& Env() const { return *Form->Project()->Environment(); }
  // An engine name in the program folder.
  String ProgramFile(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }
  void Write(const char* AName, const std::string& AText) const
  {
    // Binary mode keeps the line ends exactly as the test spells them. The stream is a temporary
    // that closes at the end of the statement, so the file is complete before a window reads it.
    std::ofstream((Folder.Program() / AName).string(), std::ios::binary) << AText;
  }
  // The error boxes the guarded handlers showed.
  std::vector<String> Errors() const
  {
    // Collects from all the message calls recorded so far, so the result is cumulative within a
    // test: a later step that shows no error leaves the size as it was.
    std::vector<String> Texts;
    for (const TScriptedDialogService::TCall& C : Dialogs->CallsOf(TScriptedDialogService::dckMessage))
      if (C.Type == mtError)
        Texts.push_back(WideToUtf8(C.Text));
    return Texts;
  }
};

// Wraks nothing but the markers around the body: the body must end its own lines, or "section.end"
// would be joined to its last one.
std::string Section(const std::string& ABody)
{
  return "section.begin\n" + ABody + "section.end\n";
}

}  // namespace

// The track bar maps position to speed as position / 500 plus a tiny 0.0000001. Read the other
// way, a multiplier of 0.3 gives 0.3 * 500 = 150.
TEST_F(TEnvironmentWindowsTest, TheCadencerSpeedFollowsTheTrackBarAndTheSlotsKeepAndRecallIt)
{
  TQVRCadencer* Cadencer = Form->Project()->Cadencer();
  Cadencer->SetTimeMultiplier(0.3);
  TFormCandencerSetup* W = GetFormCandencerSetup();
  W->SetProject(Form->Project());
  EXPECT_EQ(W->TrackBarCadencerTime->value(), 150);
  EXPECT_DOUBLE_EQ(Cadencer->TimeMultiplier(), 0.3) << "binding writes nothing";
  EXPECT_EQ(W->LabelCadencerTime->text(), "Time : 0.300");

  const bool Enabled = Cadencer->Enabled();
  // Position 1000 gives 1000 / 500 + 0.0000001 = 2.0000001. Position 0 still gives a multiplier
  // above zero, though the label, with three decimals, reads 0.000.
  const struct { int Position; double Multiplier; const char* Label; } Cases[] = {
    {0, 0.0000001, "Time : 0.000"}, {500, 1.0000001, "Time : 1.000"}, {1000, 2.0000001, "Time : 2.000"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Position);
    W->TrackBarCadencerTime->setValue(C.Position);
    EXPECT_DOUBLE_EQ(Cadencer->TimeMultiplier(), C.Multiplier);
    EXPECT_EQ(W->LabelCadencerTime->text(), C.Label);
    // Even the lowest position must not switch the cadencer on or off; speed and the enabled state
    // are separate.
    EXPECT_EQ(Cadencer->Enabled(), Enabled);
  }

  W->TrackBarCadencerTime->setValue(500);
  // Releasing the mouse on a slot stores the track bar's position in the slot's "tag" property,
  // and the slot takes over the speed label as its text.
  W->SpeedButtonTimeSlotMouseUp(0);
  EXPECT_EQ(W->SpeedButtonTimeSlots[0]->property("tag").toInt(), 500);
  EXPECT_EQ(W->SpeedButtonTimeSlots[0]->text(), "Time : 1.000");
  W->TrackBarCadencerTime->setValue(100);
  // The bar was moved away to 100 first, so a return to 500 can only come from the slot's tag. The
  // multiplier follows along with the bar.
  W->SpeedButtonTimeSlots[0]->click();
  EXPECT_EQ(W->TrackBarCadencerTime->value(), 500);
  EXPECT_DOUBLE_EQ(Cadencer->TimeMultiplier(), 1.0000001);

  // Text that is no number ends as -1 in the cadencer instead of raising an error.
  W->EditSleepLength->setText("abc");
  EXPECT_EQ(Cadencer->SleepLength(), -1);
  W->EditSleepLength->setText("15");
  EXPECT_EQ(Cadencer->SleepLength(), 15);
}

TEST_F(TEnvironmentWindowsTest, TheDateTimeWindowFollowsTheRunningClockWithoutChangingIt)
{
  // The speeds are fractional on purpose. The box shows 250.6 as 251, so a refresh that wrote its
  // boxes back would turn the clock's factor into 251 and the checks after the loop would fail.
  TXDateTimeManager& Clock = *Env().DateTimeManager();
  Clock.SetSpeedFactor(250.6f);
  Clock.SetNormalSpeedFactor(199.5f);
  TDateTimeManagerForm* W = GetDateTimeManagerForm();
  W->SetDateTimeManager(&Clock);
  EXPECT_EQ(W->UpDowns[6]->value(), 251);
  for (int Tick = 0; Tick < 10; ++Tick) {
    Clock.Advance(1);
    // The window reads the clock on its timer, so the timer has to run after the clock has
    // advanced and before the box is compared.
    AdvanceToolTimers(0.5);
    EXPECT_EQ(W->UpDowns[5]->value(), Clock.Second()) << "tick " << Tick;
  }
  EXPECT_FLOAT_EQ(Clock.SpeedFactor(), 250.6f);
  EXPECT_FLOAT_EQ(Clock.NormalSpeedFactor(), 199.5f);

  // Typed values go to the clock; a month that makes no date leaves it and shows it again.
  W->UpDowns[4]->setValue(45);
  EXPECT_EQ(Clock.Minute(), 45);
  const Word Month = Clock.Month();
  // The box holds 13 while the clock keeps its month. The box is only corrected by the next timer
  // refresh, hence the AdvanceToolTimers before the second check.
  W->UpDowns[1]->setValue(13);
  EXPECT_EQ(Clock.Month(), Month);
  AdvanceToolTimers(0.5);
  EXPECT_EQ(W->UpDowns[1]->value(), Month);
  // A value the user enters does replace the factor, in contrast to the refreshes above, which
  // left 250.6 alone.
  W->UpDowns[6]->setValue(300);
  EXPECT_FLOAT_EQ(Clock.SpeedFactor(), 300);
}

TEST_F(TEnvironmentWindowsTest, UncheckingActiveStopsTheClockWhileTheEnableBoxStaysChecked)
{
  TEnvironmentForm* E = GetEnvironmentForm();
  E->SetEnvironment(&Env());
  // Opening the date-time window through the environment window is what binds it to the
  // environment's clock; the test never calls SetDateTimeManager itself.
  E->ButtonDateTimeManagerClick();
  TDateTimeManagerForm* D = GetDateTimeManagerForm();
  EXPECT_EQ(D->DateTimeManager(), Env().DateTimeManager());
  E->CheckBoxActive->setChecked(false);
  EXPECT_FALSE(Env().Active);
  const TDateTime Before = Env().DateTimeManager()->CurrentDateTime();
  // A frame passed to an inactive environment must not reach the clock, so the date and time can
  // be compared for exact equality.
  Env().Advance({1.0, 10.0});
  AdvanceToolTimers(0.5);
  EXPECT_EQ(Env().DateTimeManager()->CurrentDateTime(), Before);
  // The box reflects the clock's own enabled state, not that of the environment around it, so it
  // stays checked although time stands still.
  EXPECT_TRUE(D->CheckBoxEnable->isChecked());
  E->CheckBoxVisible->setChecked(false);
  EXPECT_FALSE(Env().EnvVisible);
}

TEST_F(TEnvironmentWindowsTest, SaveWritesTheClockFileLastLoadedAndWithoutOneNothing)
{
  // A fresh clock of its own, not the environment's, because the test needs one that has never
  // been loaded from a file.
  TXDateTimeManager Clock;
  TDateTimeManagerForm* W = GetDateTimeManagerForm();
  W->SetDateTimeManager(&Clock);
  EXPECT_EQ(W->LabelFileName->text(), "File : (none: Save writes nothing)");
  // Lists the tree from the parent of the program folder, so a file written beside that folder is
  // noticed too. Comparing two sets shows files added or removed, not changed contents.
  const auto Files = [&] {
    std::set<std::filesystem::path> Names;
    for (const auto& E : std::filesystem::recursive_directory_iterator(Folder.Program().parent_path()))
      Names.insert(E.path());
    return Names;
  };
  const std::set<std::filesystem::path> Before = Files();
  W->ButtonSaveClick();
  EXPECT_EQ(Files(), Before);
  EXPECT_TRUE(Dialogs->CallsOf(TScriptedDialogService::dckFile).empty()) << "no dialog";
  EXPECT_TRUE(Errors().empty());

  // Loaded from a file, "Save" writes that file even after "SaveAs" to another.
  Dialogs->QueueFileName(true, ProgramFile("asked.cfg"));
  W->ButtonSaveAsClick();
  ASSERT_TRUE(std::filesystem::exists(Folder.Program() / "asked.cfg"));
  EXPECT_EQ(W->LabelFileName->text(), "File : (none: Save writes nothing)") << "SaveAs keeps the clock's file";
  Dialogs->QueueFileName(true, ProgramFile("asked.cfg"));
  W->ButtonOpenClick();
  // The dialog answered with a full name, but the label shows it relative to the program folder.
  EXPECT_EQ(W->LabelFileName->text(), "File : .\\asked.cfg");
  // The two hours tell the targets apart: 3 is saved to other.cfg by "SaveAs", then 5 goes to
  // asked.cfg by "Save". Had "SaveAs" changed the clock's file, asked.cfg would not hold 5.
  Clock.SetHour(3);
  Dialogs->QueueFileName(true, ProgramFile("other.cfg"));
  W->ButtonSaveAsClick();
  Clock.SetHour(5);
  W->ButtonSaveClick();
  // A second clock reads the files back, so the check does not depend on what the edited clock
  // still holds in memory.
  TXDateTimeManager Read;
  ASSERT_TRUE(Read.LoadFromFile(".\\asked.cfg"));
  EXPECT_EQ(Read.Hour(), 5);
  ASSERT_TRUE(Read.LoadFromFile(".\\other.cfg"));
  EXPECT_EQ(Read.Hour(), 3);
}

// Each button has to bind its window as well as show it, so the checks compare the window's part
// with the environment's by address.
TEST_F(TEnvironmentWindowsTest, TheEnvironmentWindowOpensEveryPartWindowBoundToItsPart)
{
  TEnvironmentForm* E = GetEnvironmentForm();
  E->SetEnvironment(&Env());
  E->ButtonColorTableInterfaceClick();
  EXPECT_EQ(GetColorTableInterfaceForm()->Environment(), &Env());
  E->ButtonSkyDomeClick();
  EXPECT_EQ(GetSkyDomeForm()->SkyDome(), Env().SkyDome());
  E->ButtonAirClick();
  EXPECT_EQ(GetAirForm()->Air(), Env().Air());
  E->ButtonCloudsBlockClick();
  EXPECT_EQ(GetCloudsBlockForm()->CloudsBlock(), Env().CloudsBlock());
  E->ButtonMoonClick();
  EXPECT_EQ(GetMoonForm()->Moon(), Env().Moon());
  EXPECT_EQ(GetMoonForm()->Environment(), &Env());
  EXPECT_TRUE(GetMoonForm()->isVisible());

  // The windows of the window table by name: shown when the table has them, else only said.
  const struct { void (TEnvironmentForm::*Click)(); const char* Window; } Table[] = {
    {&TEnvironmentForm::ButtonLightSourceManagerClick, "TLightSourceManagerForm"},
    {&TEnvironmentForm::ButtonLensFlareClick, "TLensFlareForm"},
    {&TEnvironmentForm::ButtonParticleCubeManagerClick, "TParticleCubeManagerForm"}};
  // The test passes whichever of these windows are registered: the lookup by name picks the
  // expectation. Clearing the status bar first keeps a message left by an earlier row from
  // satisfying the check.
  for (const auto& T : Table) {
    SCOPED_TRACE(T.Window);
    Form->StatusBar->clearMessage();
    (E->*T.Click)();
    if (FindToolWindow(T.Window))
      EXPECT_TRUE(GetToolWindow(*Form, T.Window)->isVisible());
    else
      EXPECT_EQ(Form->StatusBar->currentMessage(), QString("Not available yet: ") + T.Window);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(TEnvironmentWindowsTest, TheResourceWindowShowsTheEnvironmentSoundAndMaterialCollectionWindowsModally)
{
  RegisterEnvironmentPartWindows();             // the material collection's row
  TFormResource* R = GetFormResource();
  R->SetProject(Form->Project());
  // A row holds the button's object name, the object name of the window it should show, and a test
  // that this window is bound to the right object of the project.
  const struct { const char* Button; const char* Window; std::function<bool(QWidget&)> Bound; } Rows[] = {
    {"ButtonEnvironmentFileName", "EnvironmentForm",
     [this](QWidget& W) { return static_cast<TEnvironmentForm&>(W).Environment() == &Env(); }},
    {"ButtonSoundLibraryCollectionFileName", "FormSoundCollection",
     [this](QWidget& W) {
       return static_cast<TFormSoundCollection&>(W).ClassSoundCollection() ==
              Form->Project()->Resource()->SoundLibraryCollection();
     }},
    {"ButtonMaterialLibraryInterfaceCollectionFileName", "FormMaterialLibraryInterfaceCollection",
     [this](QWidget& W) { return static_cast<TFormMaterialLibraryInterfaceCollection&>(W).Project() == Form->Project(); }},
  };
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.Button);
    QString Shown;
    bool Bound = false;
    // The click below blocks in the modal window's event loop, so the inspection is queued
    // beforehand and runs inside that loop. Capturing the locals by reference works because they
    // outlive the click.
    QTimer::singleShot(0, [&] {
      auto* Modal = dynamic_cast<TForm*>(QApplication::activeModalWidget());
      if (!Modal)
        return;
      // Results are only recorded here and checked after the click has returned. If no modal
      // window is found, Shown stays empty and the name check fails.
      Shown = Modal->objectName();
      Bound = Row.Bound(*Modal);
      // Only this window asks a question when it closes, so only then is an answer queued;
      // otherwise it would be left over for a later dialog.
      if (Shown == "FormMaterialLibraryInterfaceCollection")
        Dialogs->QueueAnswer(mrNo);    // "Save changes to project ?"
      // Closing ends the modal loop and lets the click return.
      Modal->Close();
    });
    auto* Button = R->findChild<QPushButton*>(Row.Button);
    ASSERT_NE(Button, nullptr);
    Button->click();
    EXPECT_EQ(Shown, Row.Window);
    EXPECT_TRUE(Bound);
  }
  EXPECT_TRUE(Errors().empty());
  // The resource window is freed while the project it was bound to still exists.
  FreeFormResource();
}

TEST_F(TEnvironmentWindowsTest, OpeningADescriptionWithAMonthThatDoesNotReadIsRefusedAndChangesNothing)
{
  // Builds a month description of 24 default hours, one line each, and then damages a single
  // value.
  std::string Month;
  for (int Hour = 0; Hour < 24; ++Hour)
    Month += TXColorTableItem().ToText() + "\r\n";
  Month.replace(Month.find("20, 50"), 6, "20, 5x");
  Write("bad.txt", Month);
  // The files form a chain: env.cfg names tables.cfg, which names bad.txt, so the error arises two
  // files below the one being opened.
  Write("tables.cfg", Section("   colortable : struct.begin\n      0 = .\\bad.txt\n   struct.end\n"));
  // The visible entry stands before the one that fails. A load that applied entries as it read
  // them would already have hidden the environment when the error came.
  Write("env.cfg", Section("   visible = False\n   colortableinterface.loadfromfile = .\\tables.cfg\n"));
  TEnvironmentForm* E = GetEnvironmentForm();
  E->SetEnvironment(&Env());
  const String Tables = Env().ColorTableInterface()->FileName();
  Dialogs->QueueFileName(true, ProgramFile("env.cfg"));
  // Called directly, the handler lets the exception through. The button's click below goes through
  // the guard, which turns the same error into a box.
  EXPECT_THROW(E->ButtonOpenClick(), EReadError);
  // An opening uses up one queued file name, so the second attempt needs its own.
  Dialogs->QueueFileName(true, ProgramFile("env.cfg"));
  E->findChild<QPushButton*>("ButtonOpen")->click();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(".\\bad.txt line 1: value 54, '5x', is no whole number"), String::npos) << Errors()[0];
  // The environment and the window must both still show the state from before the failed load, and
  // the colour tables must keep their file name.
  EXPECT_TRUE(Env().EnvVisible);
  EXPECT_TRUE(E->CheckBoxVisible->isChecked());
  EXPECT_EQ(Env().ColorTableInterface()->FileName(), Tables);

  // An air file the game loads opens too: its weather 140 is kept at the air's 99.
  Write("air.cfg", Section("   weather = 140\n"));
  Write("env2.cfg", Section("   visible = False\n   air.loadfromfile = .\\air.cfg\n"));
  Dialogs->QueueFileName(true, ProgramFile("env2.cfg"));
  E->findChild<QPushButton*>("ButtonOpen")->click();
  // Still the one box from the damaged description: this opening added none.
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_FALSE(E->CheckBoxVisible->isChecked());
  EXPECT_EQ(Env().Air()->Weather(), 99);
}

// ---- colour tables

namespace {

// The colour table window bound to the environment, with months, hours and kinds selected.
TColorTableInterfaceForm* ColorWindow(TXEnvironment& AEnv, std::initializer_list<int> AMonths,
                                      std::initializer_list<int> AHours, std::initializer_list<int> AKinds)
{
  // Binding comes first, so that the selections are made in a window that already has its tables.
  TColorTableInterfaceForm* W = GetColorTableInterfaceForm();
  W->SetEnvironment(&AEnv);
  // The same steps run for the three lists; the pairs join each list box with the rows wanted in
  // it.
  for (const auto& [List, Rows] : {std::pair{W->ListBoxMonth, AMonths}, std::pair{W->ListBoxHour, AHours},
                                   std::pair{W->ListBoxType, AKinds}}) {
    List->clearSelection();
    // The Select flag adds a row without dropping the earlier ones, and the last row given becomes
    // the current one. Months {2, 3} with hours {6, 7, 8} thus leave April, hour 8, as the current
    // item.
    for (int Row : Rows)
      List->setCurrentRow(Row, QItemSelectionModel::Select);
  }
  return W;
}

}  // namespace

TEST_F(TEnvironmentWindowsTest, ApplyWritesTheShownValuesIntoEverySelectedItem)
{
  TXColorTableInterface& Tables = *Env().ColorTableInterface();
  // An index of -1 means that no static table is chosen, so the edits go to the month tables.
  Tables.SetCurrTableInd(-1);
  const String Before = Tables.GetMonthTable(2)->GetHourItem(6)->ToText();
  // Joins six fog fields into one text, so a single comparison covers them and a failure prints
  // their values.
  const auto Fog = [&](int AMonth, int AHour) {
    const TXColorTableItem& I = *Tables.GetMonthTable(AMonth)->GetHourItem(AHour);
    return std::to_string(I.FogStart) + " " + std::to_string(I.FogEnd) + " " + std::to_string(I.FogMode) + " " +
           std::to_string(I.HFogStart) + " " + std::to_string(I.HFogMode) + " " + std::to_string(I.FogDepthFactor);
  };
  // A precondition for the later check: if the two items had equal fog, copying the shown values
  // could not be told from leaving them alone.
  ASSERT_NE(Fog(2, 6), Fog(3, 8)) << "the sample's dawn hours differ in their fog";
  const String May6 = Tables.GetMonthTable(4)->GetHourItem(6)->ToText();
  // March and April, hours 6 to 8, Fog and Ambient; the controls show April 8 (the current rows).
  TColorTableInterfaceForm* W = ColorWindow(Env(), {2, 3}, {6, 7, 8}, {2, 3});
  const std::string Shown = Fog(3, 8);
  // With automatic updates off, the edits stay in the controls until Apply is clicked.
  W->CheckBoxAutoUpdate->setChecked(false);
  W->UpDownR->setValue(201);
  W->UpDownG->setValue(102);
  EXPECT_EQ(Tables.GetMonthTable(2)->GetHourItem(6)->ToText(), Before) << "nothing before Apply";
  W->ButtonApplyClick();
  // Scans all 12 * 24 = 288 items, so a write outside the selection would raise the count. The
  // selection is 2 months by 3 hours, which makes 6.
  int Written = 0;
  for (int Month = 0; Month < 12; ++Month)
    for (int Hour = 0; Hour < 24; ++Hour) {
      // Red sits in the lowest byte and green in the next. The mask 0xFFFF leaves out blue, which
      // the test has not set and which may differ.
      const TXColorTableItem& I = *Tables.GetMonthTable(Month)->GetHourItem(Hour);
      if ((I.Fog & 0xFFFF) == (201u | 102u << 8) && (I.Ambient & 0xFFFF) == (201u | 102u << 8))
        ++Written;
    }
  EXPECT_EQ(Written, 6);
  for (int Month : {2, 3})
    for (int Hour : {6, 7, 8})
      EXPECT_EQ(Fog(Month, Hour), Shown) << "the shown fog values go into every selected item: " << Month << " " << Hour;
  EXPECT_EQ(Tables.GetMonthTable(4)->GetHourItem(6)->ToText(), May6) << "an unselected month is untouched";

  // With no kind selected only the fog values are written; a factor that is not a number stores 1.0.
  const TXPackedColor Ambient7 = Tables.GetMonthTable(2)->GetHourItem(7)->Ambient;
  // Without a selected kind, Apply has no colour to write, which is why Ambient must keep its
  // value while FogEnd changes.
  W->ListBoxType->clearSelection();
  W->UpDownFogEnd->setValue(321);
  W->EditFogDepthFactor->setText("thick");
  W->ButtonApplyClick();
  for (int Month : {2, 3})
    for (int Hour : {6, 7, 8}) {
      EXPECT_EQ(Tables.GetMonthTable(Month)->GetHourItem(Hour)->FogEnd, 321);
      EXPECT_EQ(Tables.GetMonthTable(Month)->GetHourItem(Hour)->FogDepthFactor, 1.0f);
    }
  EXPECT_EQ(Tables.GetMonthTable(2)->GetHourItem(7)->Ambient, Ambient7);
  // Row 2 is the Fog kind; it is selected again because the static table's Fog colour is edited
  // next.
  W->ListBoxType->setCurrentRow(2, QItemSelectionModel::Select);

  // With AutoUpdate each change applies at once; a static table chosen takes the edits alone.
  W->CheckBoxAutoUpdate->setChecked(true);
  // The table is added behind the window's back, so UpdateControls is needed to bring it into the
  // combo box.
  Tables.StaticTables()->AddTable()->Name = "Storm";
  W->UpdateControls();
  // Entry 0 of the box is the empty one, so table n is entry n + 1. The newest table is therefore
  // entry GetCount(), while its own index is GetCount() - 1.
  W->ComboBoxTables->setCurrentIndex(Tables.StaticTables()->GetCount());
  EXPECT_EQ(Tables.CurrTableInd(), Tables.StaticTables()->GetCount() - 1);
  const String March = Tables.GetMonthTable(2)->GetHourItem(6)->ToText();
  W->UpDownB->setValue(77);
  // Blue is the third byte: the shift applies before the mask, so this reads bits 16 to 23.
  EXPECT_EQ(Tables.CurrTable()->Fog >> 16 & 0xFF, 77u);
  EXPECT_EQ(Tables.GetMonthTable(2)->GetHourItem(6)->ToText(), March);
  Tables.SetCurrTableInd(-1);
}

TEST_F(TEnvironmentWindowsTest, StaticTablesAreAddedWithTheProposedNameAndSavedAsTheInterfaceFile)
{
  TXColorTableInterface& Tables = *Env().ColorTableInterface();
  // Starting with no static tables makes the added one table 0 and entry 1 of the combo box.
  Tables.StaticTables()->Clear();
  Tables.SetCurrTableInd(-1);
  TColorTableInterfaceForm* W = ColorWindow(Env(), {0}, {12}, {0});
  W->UpdateControls();
  W->ButtonDeleteTableClick();                 // the empty entry: nothing
  Dialogs->QueueInput(true, u"StaticTable0");
  W->ButtonAddTableClick();
  // Exactly one input box also shows that deleting the empty entry asked for nothing.
  const auto Inputs = Dialogs->CallsOf(TScriptedDialogService::dckInput);
  ASSERT_EQ(Inputs.size(), 1u);
  EXPECT_EQ(WideToUtf8(Inputs[0].Caption), "Input Box");
  ASSERT_EQ(Tables.StaticTables()->GetCount(), 1);
  EXPECT_EQ(Tables.StaticTables()->GetTable(0)->Name, "StaticTable0");
  EXPECT_EQ(W->ComboBoxTables->itemText(1), "StaticTable0");

  // "Save Current Table" and "Save All Data" write the same interface file.
  Dialogs->QueueInput(true, u"statictable0");
  W->ButtonCurrentLightToTableClick();
  const std::filesystem::path File = Folder.Program() / "data" / "environment" / "colortables.cfg";
  W->ButtonSaveCurrentTableClick();
  std::stringstream One, Two;
  One << std::ifstream(File).rdbuf();
  // The file is removed between the two saves, so the second text can only come from the second
  // button.
  std::filesystem::remove(File);
  W->ButtonSaveFullClick();
  Two << std::ifstream(File).rdbuf();
  // Needed because two files that could not be read would also compare as equal.
  EXPECT_FALSE(One.str().empty());
  EXPECT_EQ(One.str(), Two.str());
  EXPECT_NE(One.str().find("StaticTable0"), std::string::npos);
}

TEST_F(TEnvironmentWindowsTest, CtrlAndADoubleClickInTheViewerSelectsMonthHourAndKind)
{
  TColorTableInterfaceForm* W = ColorWindow(Env(), {0}, {0}, {0});
  W->ButtonViewTableClick();
  TFormColorTableViewer* V = GetFormColorTableViewer();
  // The viewer changes the selection in the window it was opened from, so it must know that
  // window.
  ASSERT_EQ(V->FormParent, W);
  // A cell is divided into lines, one for each month. The click height Month * Line + Line / 2 is
  // the middle of a month's line: with a line of 16, month 4 gives 72, and 72 / 16 is 4 again.
  const int Line = V->LineHeight();
  // Row and column 0 are headers, so row 24 means hour 23 and column 13 means kind 12. The cases
  // build on each other: the expected kind 12 of the later ones is left from the first.
  const struct { int Row, Col, Month; bool Ctrl; int Hour, Kind; } Cases[] = {
    {24, 13, 4, true, 23, 12},                 // hour 23, ShadowBlendingDiffuse
    {3, 15, 9, true, 2, 12},                   // a fog column: the kind stays
    {5, 2, 1, false, 2, 12},                   // no Ctrl: only the highlighted line moves
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Row * 100 + C.Col);
    V->StringGridDblClick(C.Row, C.Col, C.Month * Line + Line / 2, C.Ctrl);
    EXPECT_EQ(V->HighlightedMonth(), C.Month);
    EXPECT_EQ(W->ListBoxHour->currentRow(), C.Hour);
    EXPECT_EQ(W->ListBoxType->currentRow(), C.Kind);
    // The double click replaces the selection instead of adding to it.
    EXPECT_EQ(W->ListBoxType->selectedItems().size(), 1);
  }
  // Month 9 comes from the second case; the third moved the highlight to month 1 but left the list
  // alone.
  EXPECT_EQ(W->ListBoxMonth->currentRow(), 9);

  // The highlighted line of a data cell is silver behind black text.
  V->resize(700, 500);
  V->StringGridColorTable->scrollToTop();
  const QImage Shot = V->grab().toImage();
  // The rectangle is in viewport coordinates, while the picture is of the whole window, so the
  // origin has to be mapped before pixels are read.
  const QRect Cell = V->StringGridColorTable->visualRect(V->StringGridColorTable->model()->index(1, 1));
  const QPoint Origin = V->StringGridColorTable->viewport()->mapTo(V, Cell.topLeft());
  int Silver = 0, White = 0;
  // Samples 116 pixels along the middle of two lines. Text covers some of them, so the checks ask
  // for more than 40 of the background colour and not for all.
  for (int X = Origin.x() + 2; X < Origin.x() + 118; ++X) {
    Silver += Shot.pixelColor(X, Origin.y() + 1 * Line + Line / 2) == QColor(192, 192, 192);
    White += Shot.pixelColor(X, Origin.y() + 3 * Line + Line / 2) == QColor(Qt::white);
  }
  EXPECT_GT(Silver, 40) << "month 1 is highlighted";
  EXPECT_GT(White, 40) << "month 3 is not";

  // A window wider and taller than the grid shows the list's background beyond the last cells, in
  // every repaint: the cells fill themselves and the viewport fills only the rest.
  QTableWidget* Grid = V->StringGridColorTable;
  // The cells' total size gives the place where the grid ends. The window is then made 200 larger
  // each way, so the points 50 beyond the last cells lie inside the viewport.
  int Width = 0, Height = 0;
  for (int C = 0; C < Grid->columnCount(); ++C)
    Width += Grid->columnWidth(C);
  for (int R = 0; R < Grid->rowCount(); ++R)
    Height += Grid->rowHeight(R);
  V->resize(Width + 200, Height + 200);
  const QColor Base = Grid->viewport()->palette().color(Grid->viewport()->backgroundRole());
  // The second picture catches a background that would be right only in the first repaint.
  for (int Shot2 = 0; Shot2 < 2; ++Shot2) {
    const QImage Whole = V->grab().toImage();
    const QPoint Beyond = Grid->viewport()->mapTo(V, QPoint(Width + 50, Height + 50));
    const QPoint Right = Grid->viewport()->mapTo(V, QPoint(Width + 50, 20));
    EXPECT_EQ(Whole.pixelColor(Beyond), Base);
    EXPECT_EQ(Whole.pixelColor(Right), Base);
  }
}

// ---- sky, stars and moon

TEST_F(TEnvironmentWindowsTest, TypedBandValuesAreStoredThroughTheBandRules)
{
  TXSkyDome& Dome = *Env().SkyDome();
  // Puts the band into a known state, so the effect of the typed start angle on the stop angle can
  // be followed.
  Dome.UpSkyDomeBand.SetStartAngle(0);
  Dome.UpSkyDomeBand.SetStopAngle(60);
  TSkyDomeForm* W = GetSkyDomeForm();
  W->SetSkyDome(&Dome);
  EXPECT_EQ(W->BandEditsUp[1]->text(), "60");
  W->BandEditsUp[0]->setText("120");
  // The start of 120 is limited to 90. The stop of 60 would then lie below the start, so it rises
  // to 90 as well.
  EXPECT_FLOAT_EQ(Dome.UpSkyDomeBand.StartAngle(), 90);
  EXPECT_FLOAT_EQ(Dome.UpSkyDomeBand.StopAngle(), 90);
  EXPECT_EQ(W->BandEditsUp[0]->text(), "120") << "until the window is filled again";
  W->BandEditsUp[2]->setText("2");
  // Two slices are raised to the minimum of three.
  EXPECT_EQ(Dome.UpSkyDomeBand.Slices(), 3);
  W->BandEditsDown[3]->setText("many");
  EXPECT_EQ(Dome.DownSkyDomeBand.Stacks(), 5);
  W->EditFocalLength->setText("x");
  EXPECT_FLOAT_EQ(Dome.FocalLength, 0);
  Dome.ScaleFactor = {1.2345678f, 0.8f, 100000000, 1};
  W->SetSkyDome(&Dome);
  // The single precision values appear with up to 15 significant digits, so 0.8f reads
  // 0.800000011920929. Trailing zeros are dropped, and the fourth component is not shown.
  EXPECT_EQ(W->EditScaleFactor->text(), "(1.2345677614212; 0.800000011920929; 100000000)");
}

TEST_F(TEnvironmentWindowsTest, OpeningTheStarMoonAndCloudWindowsStoresTheWholeNumbersShown)
{
  // The starting values are ones the boxes cannot show exactly: fractions, or numbers that may lie
  // beyond a box's maximum.
  TXStars& Stars = Env().SkyDome()->Stars;
  Stars.Radius = 1.5f;
  Stars.MaxStarsCount = 20000;
  Env().MoonAngle = 12.6f;
  Env().Moon()->SetSize(1500);
  TXCloudsBlock& Layer = *Env().CloudsBlock();
  Layer.FogDensity = 0.004f;
  Layer.Horizont = 700.4f;
  Layer.DeltaCreateTime[3] = 2.5f;
  Layer.DeltaCreateTime[4] = 3.25f;
  // The maxima are read from the boxes, so the expected values below follow the forms' limits
  // instead of repeating them.
  const Integer StarsBox = GetStarsForm()->UpDownMaxStarsCount->maximum();
  const Integer MoonBox = GetMoonForm()->UpDownSize->maximum();
  GetStarsForm()->SetStars(&Stars);
  GetMoonForm()->SetMoon(Env().Moon());
  GetMoonForm()->SetEnvironment(&Env());
  GetCloudsBlockForm()->SetCloudsBlock(&Layer);
  GetSkyDomeForm()->SetSkyDome(Env().SkyDome());
  // The refills keep their change handlers: a value that changes in its box is written back.
  EXPECT_FLOAT_EQ(Stars.Radius, 2) << "a fractional radius is stored as the whole number shown";
  EXPECT_EQ(Stars.MaxStarsCount, std::min(20000, StarsBox));
  EXPECT_FLOAT_EQ(Env().MoonAngle, 13);
  EXPECT_EQ(Env().Moon()->Size(), std::min(1500, MoonBox));
  EXPECT_FLOAT_EQ(Layer.Horizont, 700) << "a fractional horizon is stored as the whole number shown";
  EXPECT_EQ(GetCloudsBlockForm()->TrackBarFogDensity->value(), 100) << "a denser fog shows at the maximum";
  EXPECT_FLOAT_EQ(Layer.FogDensity, 0.002f) << "and is stored as the maximum";
  EXPECT_FLOAT_EQ(Layer.DeltaCreateTime[3], 2) << "halves round to the even number";
  EXPECT_FLOAT_EQ(Layer.DeltaCreateTime[4], 3) << "3.25 shown 3";
  // A value whose box already shows its whole number does not change in the box: nothing written.
  Layer.Horizont = 700.3f;
  // The box still shows 700 from before, and 700.3 rounds to 700 too. Its value does not change,
  // so no handler runs and the fraction survives.
  GetCloudsBlockForm()->SetCloudsBlock(&Layer);
  EXPECT_FLOAT_EQ(Layer.Horizont, 700.3f);

  // What is typed is stored as typed, within the ranges.
  GetStarsForm()->UpDownRadius->setValue(3);
  EXPECT_FLOAT_EQ(Stars.Radius, 3);
  GetMoonForm()->UpDownAngle->setValue(95);
  // An angle of 95 is limited to 89.
  EXPECT_FLOAT_EQ(Env().MoonAngle, 89);
  GetMoonForm()->UpDownSeed->setValue(7);
  EXPECT_EQ(Env().Moon()->Size(), std::min(1500, MoonBox)) << "another control leaves the size";
  GetCloudsBlockForm()->TrackBarFogDensity->setValue(50);
  // The bar's 100 steps cover 0 to 0.002, so a step is 0.00002 and position 50 stores 0.001. By
  // the same scale the earlier 0.004 would have needed position 200.
  EXPECT_FLOAT_EQ(Layer.FogDensity, 0.001f);
  GetCloudsBlockForm()->TrackBarFogDensity->setValue(500);
  EXPECT_FLOAT_EQ(Layer.FogDensity, 0.002f) << "the track bar ends at 0.002";
}

TEST_F(TEnvironmentWindowsTest, StarsOfTheNightHoursComeAndGoWithTheClock)
{
  TXSkyDome& Dome = *Env().SkyDome();
  Dome.Active = true;
  TStarsForm* W = GetStarsForm();
  W->SetStars(&Dome.Stars);
  // Unchecking before checking guarantees a change of the box, whatever state it was filled with,
  // so the handler is sure to run.
  W->CheckBoxActive->setChecked(false);
  W->CheckBoxActive->setChecked(true);
  W->UpDownMaxStarsCount->setValue(10000);
  W->UpDownStartHour->setValue(21);
  W->UpDownEndHour->setValue(7);
  // The counts below are running totals that must start from zero.
  Dome.Stars.Clear();
  TXDateTimeManager& Clock = *Env().DateTimeManager();
  // Sets the time, runs the given number of frames and returns the star count. Stars carry over
  // from one call to the next, so the order of the checks matters.
  const auto Frames = [&](int AHour, int AMinute, int ACount) {
    Clock.SetHour(Word(AHour));
    Clock.SetMinute(Word(AMinute));
    for (int I = 0; I < ACount; ++I)
      Dome.Advance({0.01, 1});
    return Dome.Stars.Count();
  };
  // Start hour 21 takes effect when that hour is over: nothing appears at 21:59, and from 22:00 a
  // frame adds one star.
  EXPECT_EQ(Frames(21, 59, 5), 0);
  EXPECT_EQ(Frames(22, 0, 5), 5);
  EXPECT_EQ(Frames(6, 59, 5), 10);
  // From 7:00 a frame removes one star: 10 - 3 = 7, then 7 - 2 = 5 by 8:59.
  EXPECT_EQ(Frames(7, 0, 3), 7);
  EXPECT_EQ(Frames(8, 59, 2), 5);
  // At 9:00 a single frame takes the remaining five away at once.
  EXPECT_EQ(Frames(9, 0, 1), 0);
}

// ---- air and clouds

TEST_F(TEnvironmentWindowsTest, RandomWeatherDrawsTargetsInTheRangeAndATypedTargetRestartsFromTheShownWeather)
{
  TXAir& Air = *Env().Air();
  TXDateTimeManager& Clock = *Env().DateTimeManager();
  TAirForm* W = GetAirForm();
  W->SetAir(&Air);
  W->CheckBoxActive->setChecked(true);
  // Boxes 3 and 4 are the lower and upper bound of the random target.
  W->UpDowns[3]->setValue(30);
  W->UpDowns[4]->setValue(60);
  W->UpDowns[2]->setValue(0);
  W->CheckBoxWeatherRandom->setChecked(true);
  std::set<int> Targets;
  for (int Frame = 0; Frame < 400; ++Frame) {
    Clock.SetSecond(Word(Frame % 60));
    Air.Progress();
    // A drawn interval is set back to 0, so that the frames do not have to wait for it to run out
    // before another target is drawn.
    if (Air.WeatherIntervalTarget() > 0)
      Air.SetWeatherIntervalTarget(0);
    Targets.insert(Air.WeatherTarget());
  }
  // The set is ordered, so its ends are the smallest and largest target. The lower bound 30 can be
  // drawn, the upper bound 60 cannot.
  EXPECT_GE(*Targets.begin(), 30);
  EXPECT_LE(*Targets.rbegin(), 59);
  EXPECT_GT(Targets.size(), 10u);

  // Random weather has to be off, or it could replace the targets set by hand below.
  W->CheckBoxWeatherRandom->setChecked(false);
  Clock.SetMinute(0);
  Air.SetWeather(20);
  Air.SetWeatherTarget(80);
  // 600 seconds are ten minutes from minute 0. At minute 5 the weather is 20 + (80 - 20) / 2 = 50.
  Air.SetWeatherIntervalTarget(600);
  Clock.SetMinute(5);                          // half way: 50
  Air.Progress();
  AdvanceToolTimers(0.099);
  EXPECT_EQ(W->UpDowns[0]->value(), 50);
  // Typing a target starts a new course from the weather shown, at minute 5. By minute 10 half of
  // it has passed: 50 + (10 - 50) / 2 = 30. Counted from the old start, the ten minutes would be
  // over and the weather already 10.
  W->UpDowns[1]->setValue(10);
  EXPECT_EQ(Air.WeatherStart(), 50);
  Clock.SetMinute(10);
  Air.Progress();
  EXPECT_EQ(Air.Weather(), 30) << "from 50 towards 10, half way";
}

TEST_F(TEnvironmentWindowsTest, TheCloudDefinitionsKeepTheLayersLookupUpToDate)
{
  TXCloudsBlock& Layer = *Env().CloudsBlock();
  TCloudsCollectionForm* W = GetCloudsCollectionForm();
  W->SetCloudsCollection(Layer.CloudsCollection());
  W->SetMaterialLibraryInterface(Layer.MaterialLibraryInterface());
  W->SetCloudsBlock(&Layer);
  // The test addresses the sample's definitions by position, so their number and the season of
  // number 4 are checked before anything relies on them.
  ASSERT_EQ(W->ListBoxClouds->count(), 8);
  const int Summer = 4;                        // "fair summer": weather 0..59
  ASSERT_EQ(Layer.CloudsCollection()->GetCloudItem(Summer)->Season, 2);
  // Tells whether the layer's lookup for season 2, summer, lists the given definition at that
  // weather.
  const auto Offers = [&](int AWeather, int AIndex) {
    const std::vector<Integer>& Kinds = Layer.CloudTable(2, AWeather);
    return std::find(Kinds.begin(), Kinds.end(), AIndex) != Kinds.end();
  };
  EXPECT_TRUE(Offers(40, Summer));
  // The controls edit the current row's definition, so the row must be chosen before the box is
  // changed.
  W->ListBoxClouds->setCurrentRow(Summer);
  W->UpDowns[4]->setValue(50);                 // MinWeather
  // The minimum is inclusive: at 50 the definition is offered, at 49 no longer.
  EXPECT_FALSE(Offers(49, Summer));
  EXPECT_TRUE(Offers(50, Summer));

  // Removing a definition moves the later ones up: the lookup follows at once.
  EXPECT_EQ(Layer.CloudTable(2, 55), (std::vector<Integer>{Summer, Summer + 1}));
  W->ListBoxClouds->setCurrentRow(0);
  W->ButtonRemoveCloudClick();
  EXPECT_EQ(W->ListBoxClouds->currentRow(), -1);
  // Definitions 4 and 5 have become 3 and 4. A lookup that was not rebuilt would still name the
  // old positions.
  EXPECT_EQ(Layer.CloudTable(2, 55), (std::vector<Integer>{Summer - 1, Summer}));
  // No weather may keep an index past the end of the shortened collection.
  for (int Weather = 0; Weather < 100; ++Weather)
    for (Integer Kind : Layer.CloudTable(2, Weather))
      EXPECT_LT(Kind, Layer.CloudsCollection()->Count());
  W->ButtonAddCloudClick();
  EXPECT_TRUE(Offers(0, Layer.CloudsCollection()->Count() - 1)) << "a new definition is a summer one for every weather";

  // Showing a definition writes back each value that changes in its box: fractions are stored as
  // the whole numbers shown, sizes beyond an up-down's range as its end; a box that already shows
  // the rounded value writes nothing.
  TXCloudItem& Big = *Layer.CloudsCollection()->GetCloudItem(0);
  Big.MaxWidth = 6000.5f;
  Big.Priority = 1.25f;
  Big.AlphaLerpDistance = 300.25f;
  // Gives three boxes known contents with their signals blocked, so nothing is written to a
  // definition. Field 0 gets 300, the rounded form of 300.25, while the 7 in the others differs
  // from what they are about to show.
  for (int Field : {0, 1, 9}) {
    const QSignalBlocker Quiet(W->UpDowns[size_t(Field)]);
    W->UpDowns[size_t(Field)]->setValue(Field == 0 ? 300 : 7);
  }
  W->ListBoxClouds->setCurrentRow(0);
  // 6000.5 lies beyond the box's range, so its end, 5000, is shown and written back.
  EXPECT_FLOAT_EQ(Big.MaxWidth, 5000);
  EXPECT_FLOAT_EQ(Big.Priority, 1);
  EXPECT_FLOAT_EQ(Big.AlphaLerpDistance, 300.25f) << "the box showed 300 already";
  EXPECT_EQ(W->EditName->text(), AnsiToQString(Big.Name));
}
