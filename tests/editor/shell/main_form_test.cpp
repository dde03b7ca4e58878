// The editor's main window in this process, on a copy of the sample project: start-up and
// editor.ini, the caption, the map file commands with their boxes answered by the scripted dialogs,
// the status line, input routing and scroll bars, Test Map, the Edit commands on picked objects, the
// View switches and screenshots, the map replaced notice. The offscreen platform has no GL widgets:
// the project draws through its off-screen viewer.
#include "editor/shell/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <regex>
#include <set>

#include "editor/shell/aix_editor.h"
#include "editor_program.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "game/environment/clouds.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "game/environment/particle_cubes.h"
#include "game/environment/sky_dome.h"
#include "game/gui/mini_map.h"
#include "game/lan/lan_node_fixture.h"
#include "game/lan/record_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/world.h"
#include "game/objects/world_viewer.h"
#include "game/players/player.h"
#include "game/terrain/terrain_borders.h"
#include "qvrbase/scene/render_statistics.h"
#include "game/players/players.h"
#include "game/project/diagnostics/armies_viewer.h"
#include "game/project/edit_manager.h"
#include "game/project/game_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/project_fixture.h"
#include "game/project/scene/camera_list.h"
#include "game/render/light_shader.h"
#include "game/render/overlays.h"
#include "game/render/perf_view.h"
#include "game/render/render.h"
#include "game/render/water_types.h"
#include "game/terrain/height_field.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "platform/event_loop.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/vector_ops.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "own_x_server.h"
#include "platform/qt/desktop.h"

namespace {

// Runs TMainForm inside the test process and checks what its commands change in the project, the
// widgets and the files. The fixture sets the environment and the program kind, Start writes
// optional settings and builds the window in tool mode, and the tests then trigger actions or call
// the event handlers directly. Answers to dialogs have to be queued before the command that asks
// for them. Requests that wait for a frame are carried out by Step, which moves the fixture's
// clock on. A test that starts the window twice resets Form first, because Start builds the new
// window before its assignment would free the old one.
class TMainFormTest : public ::testing::Test
{
protected:
  TMainFormTest()
  {
    // The last argument 0 keeps a value that the environment already has.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    SetProgramKind(pkEditor);
    // The sample's races, which its resource configuration does not load yet.
    Folder.SetKey(Folder.Program() / "data" / "resources" / "resource.cfg", "RacesFileName", "races\\races.cfg");
  }
  ~TMainFormTest() override
  {
    // The window goes while the program kind is still the editor's and the project folder, event
    // loop and dialogs still exist.
    Form.reset();
    SetProgramKind(pkEngine);
  }

  // The window as the program makes it; AIni: the text of "editor.ini" (none when empty).
  TMainForm& Start(const std::string& AIni = std::string())
  {
    // AIni holds only the lines inside the section. An empty text writes nothing, so a file left
    // by an earlier Start or by the test itself is read again.
    if (!AIni.empty())
      TProjectFolder::Write(Folder.Program() / "editor.ini", "section.begin\n" + AIni + "section.end\n");
    TXMainFormStart Options;
    Options.ToolMode = true;
    Form = std::make_unique<TMainForm>(Options);
    // The pop-up menus are still filled but not shown, so a test can read their actions
    // afterwards.
    Form->ShowPopupMenus = false;
    // An ASSERT returns without a value, which a function returning a reference cannot do; hence
    // EXPECT.
    EXPECT_TRUE(Form->FormCreate());
    return *Form;
  }
  TXProject& Project() const { return *Form->Project(); }
  // A frame of the project's clock (the edit manager carries out its requests in it).
  void Step()
  {
    // Time starts at 1, so the first step runs at 1.02. The clock must go on rising between steps.
    Time += 0.02;
    Project().CadencerProgress(nullptr, 0.02, Time);
  }
  // A map of ASide cells saved at AName (an engine name), the window's map left as it was.
  void SaveSmallMap(const String& AName, Integer ASide)
  {
    // The map is made in a second project that lives only for this call, so the window's own
    // project is not touched.
    auto Other = std::unique_ptr<TXProject>(TXProject::CreateForView(nullptr, cProjectFileName, vmMemory));
    Other->NewMap(ASide, ASide, 0);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(Other->SaveMapToFile(AName));
  }
  // A player as a map makes one, with the project's managers (the project leaves them to the map).
  TXPlayer* AddPlayer(const String& AName)
  {
    TXPlayers* Players = Project().Players();
    // The references are set before AddPlayer, so the player is made by a list that already knows
    // its races, world and terrain.
    Players->Races = Project().Races();
    Players->SpacePartition = Project().RenderTree()->SpacePartition();
    Players->World = Project().Map()->World();
    Players->Terrain = Project().Terrain();
    Players->DateTimeManager = Project().DateTimeManager();
    TXPlayer* Player = Players->AddPlayer();
    Player->Name = AName;
    return Player;
  }
  TXPickedObjects& Picked() const { return *Project().EditManager()->PickedObjects(); }

  TProjectFolder Folder;
  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TMainForm> Form;
  Double Time = 1;
};

std::string PanelText(TMainForm& AForm, Integer AIndex)
{
  return AForm.StatusPanelText(AIndex);
}

}  // namespace

TEST_F(TMainFormTest, StartsOnTheSampleProjectWithANew128MapInEditMode)
{
  TMainForm& F = Start();
  // The global MainForm must point to the window just made.
  EXPECT_EQ(MainForm, &F);
  EXPECT_EQ(F.windowTitle(), "Brennick - [Untitled]");
  EXPECT_EQ(Project().Mode(), pmEdit);
  EXPECT_EQ(Project().MapWidth(), 128);
  EXPECT_EQ(Project().MapHeight(), 128);
  EXPECT_EQ(Project().Viewer()->ViewerMode(), vmMemory);
  // The bars count from the map's centre: 128 cells give -64 to 64.
  EXPECT_EQ(F.ScrollBarX->minimum(), -64);
  EXPECT_EQ(F.ScrollBarX->maximum(), 64);
  EXPECT_EQ(F.ScrollBarZ->maximum(), 64);
  EXPECT_TRUE(F.ToolsSelectionBrushSpaceItem->isChecked());
  const Byte Initial[] = {255, 255, 255, 0, 2, 0, 0, 0};
  // The brush is compared byte for byte, so a change of its size must stop the build before the
  // comparison can mislead.
  static_assert(sizeof(Initial) == sizeof(TXPaintBrush));
  EXPECT_EQ(std::memcmp(&F.TerrainBrush, Initial, sizeof(Initial)), 0);
  std::vector<int> Widths;
  // The status labels are found by object name, StatusPanel0 to StatusPanel3, and their widths are
  // listed in that order.
  for (Integer I = 0; I < 4; ++I)
    Widths.push_back(F.StatusBar->findChild<QLabel*>(QString("StatusPanel%1").arg(I))->width());
  EXPECT_EQ(Widths, (std::vector<int>{200, 750, 200, 200}));
  // Test Map keeps Ctrl+T; the View menu's Terrain has no shortcut of its own.
  EXPECT_EQ(F.ActionFileTestMap->shortcut(), QKeySequence("Ctrl+T"));
  // Goes through every action of the window, since two actions on one chord would make the
  // shortcut ambiguous in Qt.
  for (QAction* A : F.findChildren<QAction*>())
    if (A != F.ActionFileTestMap) {
      EXPECT_NE(A->shortcut(), QKeySequence("Ctrl+T")) << A->objectName().toStdString();
    }
}

TEST_F(TMainFormTest, ShowDebugBringsBackAClosedLogWindowThatTakesLinesAgain)
{
  TMainForm& F = Start();
  TDebugWindow* Debug = CreateDebugWindow(nullptr);
  Debug->Close();
  // Logged while the window is closed, so it must neither be kept nor take a line number.
  DebugLog("while closed");
  QAction* Show = F.Action("WindowShowDebugItem");
  // Closing did not go through the menu item, so its check is cleared by hand. setChecked does not
  // emit triggered; only the next line runs the command.
  Show->setChecked(false);
  Show->trigger();
  EXPECT_TRUE(Debug->Visible());
  EXPECT_FALSE(DebugWindowHidden());
  DebugLog("after show");
  Show->trigger();
  EXPECT_FALSE(Debug->Visible());
  DebugLog("after hide");
  std::vector<String> Texts;
  // The texts are copied before the window that holds the lines is freed.
  for (const TDebugLogLine& L : Debug->Lines())
    Texts.push_back(L.Text);
  FreeDebugWindow();
  // The hidden flag is shared by the process and the last trigger left it set; later tests need it
  // cleared.
  SetDebugWindowHidden(false);
  // The line logged between showing and hiding is the only one kept, and its number is 0.
  EXPECT_EQ(Texts, std::vector<String>{"  0 after show"});
}

TEST_F(TMainFormTest, EditorIniPlacesTheWindowAndDetachesOrHidesTheMenu)
{
  struct TCase { const char* Ini; bool Maximized; bool MenuShown; bool Detached; bool BottomShown; };
  // FixSize gives a window of fixed size, while FixPos without it leaves the window maximized.
  // FullScreen detaches the menu and hides the bottom panel, but with NoGUI the menu is hidden and
  // not detached. "TRUE" and "1" count as true; "on" does not.
  const TCase Cases[] = {
      {"FixSize = True\nFixSize.Width = 640\nFixSize.Height = 480\nFixSize.Left = 10\n", false, true, false, true},
      {"FixPos = True\nFixSize.Width = 640\n", true, true, false, true},
      {"FullScreen = TRUE\n", true, true, true, false},
      {"FullScreen = True\nNoGUI = True\n", true, false, false, false},
      {"NoGUI = 1\n", true, false, false, false},
      {"FullScreen = on\n", true, true, false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Ini);
    // The old window must be gone before Start writes the next settings and builds another.
    Form.reset();
    TMainForm& F = Start(C.Ini);
    EXPECT_EQ(bool(F.windowState() & Qt::WindowMaximized), C.Maximized);
    EXPECT_EQ(!F.MainMenu->isHidden(), C.MenuShown);
    // Detached means more than that a menu window exists: the menu bar must really have moved into
    // it.
    EXPECT_EQ(F.MenuForm != nullptr && F.MainMenu->parentWidget() == F.MenuForm, C.Detached);
    EXPECT_EQ(!F.MainBottomPanel->isHidden(), C.BottomShown);
    // Only the fixed-size case has geometry to check; a maximized window takes its size from the
    // screen.
    if (!C.Maximized) {
      EXPECT_EQ(F.geometry().width(), 640);
      EXPECT_EQ(F.geometry().left(), 10);
    }
  }
}

TEST_F(TMainFormTest, SaveOfAnUntitledMapAsksForANameAndOverwritingAsksFirst)
{
  TMainForm& F = Start();
  const String Name = ".\\data\\maps\\one.map";
  const auto File = Folder.Program() / "data" / "maps" / "one.map";
  // An untitled map has no name to save under, so the command must take this one from the file
  // dialog.
  Dialogs->QueueFileName(true, Name);
  F.FileSaveItem->trigger();
  ASSERT_TRUE(std::filesystem::exists(File));
  EXPECT_EQ(F.windowTitle().toStdString(), "Brennick - [" + Name + "]");
  // One file dialog for the whole save, not a second for the same name.
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).size(), 1u);

  // Save As onto the file: "OK to overwrite"; anything but Yes saves nothing.
  TProjectFolder::Write(File, "x");
  // The file now holds just "x". If it still does after the answer, nothing was written.
  for (const TModalResult Answer : {mrNo, mrCancel}) {
    // Drops the calls of the round before, so the single message counted below belongs to this
    // answer.
    Dialogs->ClearCalls();
    Dialogs->QueueFileName(true, Name);
    Dialogs->QueueAnswer(Answer);
    F.FileSaveAsExecute();
    ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
    EXPECT_EQ(Dialogs->MessageTexts()[0], "OK to overwrite " + Name);
    EXPECT_EQ(TEditorProgram::Read(File), "x");
  }
  Dialogs->QueueFileName(true, Name);
  Dialogs->QueueAnswer(mrYes);
  F.FileSaveAsExecute();
  // A real map is far longer than the one-byte marker, so the size shows that the file was
  // replaced.
  EXPECT_GT(std::filesystem::file_size(File), 100u);
  // A saved map saves under its name without a dialog.
  Dialogs->ClearCalls();
  // Set by hand, as no edit was made; the save has to clear it.
  Project().EditManager()->Changed = true;
  F.FileSaveExecute();
  EXPECT_TRUE(Dialogs->Calls().empty());
  EXPECT_FALSE(Project().EditManager()->Changed);
}

TEST_F(TMainFormTest, OpenAsksToSaveChangesAndTheCloseQueryCanKeepTheEditorOpen)
{
  TMainForm& F = Start();
  const String Small = ".\\data\\maps\\small.map";
  // 16 cells instead of the window's 128, so the width tells which map is loaded.
  SaveSmallMap(Small, 16);
  Project().EditManager()->Changed = true;
  Dialogs->QueueFileName(true, Small);
  Dialogs->QueueAnswer(mrNo);
  F.FileOpenExecute();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_EQ(Dialogs->MessageTexts()[0], "Save changes to Untitled?");
  // Answering No still opens the chosen map; only the changes are given up, and Changed is cleared
  // with them.
  EXPECT_EQ(Project().MapWidth(), 16);
  EXPECT_EQ(F.windowTitle().toStdString(), "Brennick - [" + Small + "]");
  EXPECT_FALSE(Project().EditManager()->Changed);

  Integer Closed = 0;
  F.OnClosed = [&] { ++Closed; };
  F.show();
  Project().EditManager()->Changed = true;
  Dialogs->ClearCalls();
  Dialogs->QueueAnswer(mrCancel);
  // Cancel refuses the close event, so close() returns false, the window stays and OnClosed is not
  // called.
  EXPECT_FALSE(F.close());
  // With a file name the question has a blank before its question mark; the one for an untitled
  // map has none.
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Save changes to " + Small + " ?"});
  EXPECT_TRUE(F.isVisible());
  EXPECT_EQ(Closed, 0);
  // Yes saves first, then closes.
  const auto File = Folder.Program() / "data" / "maps" / "small.map";
  // The marker text lets the size check at the end prove that Yes wrote the map before the window
  // closed.
  TProjectFolder::Write(File, "x");
  Dialogs->QueueAnswer(mrYes);
  EXPECT_TRUE(F.close());
  EXPECT_EQ(Closed, 1);
  EXPECT_GT(std::filesystem::file_size(File), 100u);
}

// A script's restart: the close request of the frame step closes the window, which then wants the
// program started again; a plain close does not.
TEST_F(TMainFormTest, TheCloseRequestClosesTheEditorAndTheRestartFlagMakesItWantARestart)
{
  for (const bool Restart : {false, true}) {
    SCOPED_TRACE(Restart);
    TMainForm& F = Start();
    Integer Closed = 0;
    F.OnClosed = [&] { ++Closed; };
    F.show();
    // The flag is global. It is set only around the step, so the round's value cannot leak into
    // other tests.
    RestartRequested = Restart;
    // This only records the request; the window closes in the following Step.
    Project().SetNeededClose(true);
    Step();
    RestartRequested = false;
    EXPECT_EQ(Closed, 1);
    F.FormDestroy();
    // RestartRequested is false again by now, so the answer must come from what the window kept
    // when it closed.
    EXPECT_EQ(F.RestartWanted(), Restart);
    Form.reset();
  }
}

TEST_F(TMainFormTest, TheMapReplacedNoticeComesBeforeEveryNewOpenAndReload)
{
  TMainForm& F = Start();
  const String Small = ".\\data\\maps\\small.map";
  SaveSmallMap(Small, 16);
  std::vector<Integer> WidthsSeen;
  // The handler notes the width of the map still loaded when the notice comes. Opening sees the
  // old 128, reloading sees 16, and New sees 16 before it makes the map of 128.
  const Cardinal Id = F.AddMapReplacedHandler([&] { WidthsSeen.push_back(Project().MapWidth()); });
  F.OpenMapFile(Small);
  F.ActionFileReloadMap->trigger();
  F.FileNewExecute();
  EXPECT_EQ(WidthsSeen, (std::vector<Integer>{128, 16, 16}));
  EXPECT_EQ(Project().MapWidth(), 128);
  // After its removal by the id that adding returned, the handler must not run: the list stays at
  // three entries.
  F.RemoveMapReplacedHandler(Id);
  F.OpenMapFile(Small);
  EXPECT_EQ(WidthsSeen.size(), 3u);
}

// The settings file is the person's own: its map opens wherever it lies, and a file that does not
// read starts the editor with every default, the reason in the debug log.
TEST_F(TMainFormTest, TheSettingsFilesMapOpensWhereverItLiesAndAFileThatDoesNotReadLeavesTheDefaults)
{
  const String Small = ".\\data\\maps\\small.map";
  {
    TMainForm& F = Start();
    SaveSmallMap(Small, 16);
    // This map lies one folder above the program folder, which is where "..\\outside.map" leads
    // from there. NativeToEngineName turns the host's path into the form the project's save takes.
    SaveSmallMap(NativeToEngineName((Folder.Program().parent_path() / "outside.map").string()), 24);
    (void)F;
  }
  Form.reset();
  TMainForm& Outside = Start("EditorMap = ..\\outside.map\n");
  // 24 cells belong only to the outside map; the inside one has 16 and a new one 128.
  EXPECT_EQ(Outside.Project()->MapWidth(), 24);
  EXPECT_EQ(Outside.windowTitle().toStdString(), "Brennick - [..\\outside.map]");
  Form.reset();
  TMainForm& Inside = Start("EditorMap = " + Small + "\n");
  EXPECT_EQ(Inside.Project()->MapWidth(), 16);
  EXPECT_EQ(Inside.windowTitle().toStdString(), "Brennick - [" + Small + "]");

  Form.reset();
  // The struct and the section are never closed, so the file does not parse. The good lines before
  // that point must not count either, which the checks of FullScreen and of the map width show.
  TProjectFolder::Write(Folder.Program() / "editor.ini",
                        "section.begin\n FullScreen = True\n EditorMap = " + Small + "\n Key : struct.begin\n");
  std::vector<String> Errors;
  // Keeps only error lines that name the settings file. The sink refers to the local Errors, so
  // the old one is put back as soon as Start is done.
  const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError && AMessage.find("editor.ini") != String::npos)
      Errors.push_back(AMessage);
  });
  TMainForm& Broken = Start();
  SetDebugLogSink(Old);
  EXPECT_FALSE(Broken.Settings().Loaded);
  EXPECT_FALSE(Broken.Settings().FullScreen);
  // isVisibleTo asks whether the menu would show with its window; the window itself is not shown
  // here.
  EXPECT_TRUE(Broken.MainMenu->isVisibleTo(&Broken));
  // EditorMap named the 16-cell map, yet the new map of 128 cells is loaded.
  EXPECT_EQ(Project().MapWidth(), 128);
  EXPECT_NE(Broken.SettingsError().find("editor.ini cannot be read"), String::npos) << Broken.SettingsError();
  ASSERT_EQ(Errors.size(), 1u);
  // The debug log gets the same reason that SettingsError returns, with the consequence added.
  EXPECT_EQ(Errors[0], Broken.SettingsError() + ": the editor starts with its defaults");
}

// A person's window holds the screen saver of its display off while it lives; a tool run leaves it.
TEST_F(TMainFormTest, APersonsWindowKeepsTheScreenSaverAwayAndAToolRunLeavesIt)
{
  const TOwnXServer X;
  // Without a display of its own the test has no screen saver to look at, so it is skipped rather
  // than failed.
  if (X.Display().empty())
    GTEST_SKIP() << "no Xvfb";
  const TDisplayScope Scope(X.Display());
  // Start builds the window in tool mode, in which no refusal object is made.
  EXPECT_EQ(Start().ScreenSaverRefusal(), nullptr);
  Form.reset();
  // Default options leave tool mode off, so this is the window as a person starts it.
  TXMainFormStart Person;
  Form = std::make_unique<TMainForm>(Person);
  ASSERT_TRUE(Form->FormCreate());
  ASSERT_NE(Form->ScreenSaverRefusal(), nullptr);
  EXPECT_TRUE(Form->ScreenSaverRefusal()->XSuspended());
  // Form is a fixture member and would outlive the local display scope and X server, so it is
  // freed here while the display still exists.
  Form.reset();
}

TEST_F(TMainFormTest, TheStatusLineShowsTheFrameStatisticsAndTheLanRatesOnceASecond)
{
  TMainForm& F = Start();
  EXPECT_TRUE(F.Timer->isActive());
  EXPECT_EQ(F.Timer->interval(), 1000);
  // The knight gives the scene a player's object, so that a sector of the space partition is
  // visited and UI rises above 0.
  ASSERT_TRUE(AddPlayer("Red")->CreateGameObject("Kingdom", "Knight", {0, 0, 0}));
  // The counters are filled by drawing, so a frame has to come before the timer's tick reads them.
  Project().Viewer()->Render(nullptr);
  // The tick is called directly instead of waiting a second for the timer.
  F.TimerTimer();
  // Two numbers are captured, T and UI; the rest of the line is checked for its shape only.
  const std::regex Line(
      R"(^\d+\.\d T:(\d+) TB:\d+ MB:\d+ UI:(\d+) I:\d+ MPT:\d+ MP:\d+ MPR:\d+ TPT:\d+ TP:\d+ TPR:\d+ SM:\d+\+\d+ SML:\d+\+\d+ BC:\d+\+\d+ BS:\d+\+\d+ BT:\d+\+\d+$)");
  std::smatch Counters;
  const std::string Statistics = PanelText(F, 1);
  ASSERT_TRUE(std::regex_match(Statistics, Counters, Line)) << Statistics;
  // The counters are the frame's: the terrain's triangles were drawn, the knight's sector visited.
  EXPECT_EQ(std::stoi(Counters[1]), RenderStatistics.Triangles + TerrainBordersPolyCount);
  EXPECT_GT(std::stoi(Counters[1]), 0);
  EXPECT_EQ(std::stoi(Counters[2]), Project().SpacePartition()->RenderStats.SectorsVisited);
  EXPECT_GT(std::stoi(Counters[2]), 0);
  // No session runs, so both rates are zero, written with three decimals.
  EXPECT_EQ(PanelText(F, 2), "Send: 0.000  Receive: 0.000");
  // A map a script loaded shows its name at the next tick.
  const String Small = ".\\data\\maps\\small.map";
  SaveSmallMap(Small, 16);
  // Loads through the project, past the window's open command, so the window can learn the name
  // only at its next tick.
  ASSERT_TRUE(Project().LoadMapFromFile(Small));
  F.TimerTimer();
  EXPECT_EQ(F.FileName(), Small);
  EXPECT_EQ(F.windowTitle().toStdString(), "Brennick - [" + Small + "]");
}

TEST_F(TMainFormTest, MouseMovesInsideTheViewReachTheProjectAndTheScrollBarsMoveTheCameraTarget)
{
  TMainForm& F = Start();
  Project().Viewer()->Render(nullptr);
  // Columns run from 0 to Width - 1, so X equal to the width is the first position outside.
  F.ViewerMouseMove(nullptr, TShiftState(), Project().Viewer()->Width(), 10);   // outside: ignored
  EXPECT_EQ(PanelText(F, 0), "");
  F.ViewerMouseMove(nullptr, TShiftState(), Project().Viewer()->Width() / 2, Project().Viewer()->Height() / 2);
  // The panel shows three signed coordinates with three decimals; the values depend on the camera,
  // so only their form is checked.
  EXPECT_TRUE(std::regex_match(PanelText(F, 0), std::regex(R"(^\(X:-?\d+\.\d{3} Y:-?\d+\.\d{3} Z:-?\d+\.\d{3}\)$)")))
      << PanelText(F, 0);
  EXPECT_EQ(Project().MouseX(), Project().Viewer()->Width() / 2);

  F.ScrollBarX->setValue(12);
  F.ScrollBarZ->setValue(-7);
  EXPECT_FLOAT_EQ(Project().Camera()->TargetX(), 12);
  // The Z bar drives the target's Y: the camera's target is given in two coordinates, and the
  // second runs along the map's depth.
  EXPECT_FLOAT_EQ(Project().Camera()->TargetY(), -7);
  // The centre button resets the camera's target and the scroll bars alike, so the two stay in
  // step.
  F.SpeedButtonCenterClick();
  EXPECT_EQ(F.ScrollBarX->value(), 0);
  EXPECT_FLOAT_EQ(Project().Camera()->TargetX(), 0);
  EXPECT_FLOAT_EQ(Project().Camera()->TargetY(), 0);

  // A right click without a move fills the object pop-up; a release elsewhere does not.
  F.ViewerMouseDown(nullptr, mbRight, TShiftState{ssRight}, 20, 20);
  // Released 5 pixels from the press: this counts as a drag, and the menu stays empty.
  F.ViewerMouseUp(nullptr, mbRight, TShiftState(), 25, 20);
  EXPECT_TRUE(F.PopupMenuGameObjectEdit->actions().isEmpty());
  F.ViewerMouseDown(nullptr, mbRight, TShiftState{ssRight}, 20, 20);
  // Same place, but Shift is held at the release, which also keeps the menu from being filled.
  F.ViewerMouseUp(nullptr, mbRight, TShiftState{ssShift}, 20, 20);
  EXPECT_TRUE(F.PopupMenuGameObjectEdit->actions().isEmpty());
  F.ViewerMouseDown(nullptr, mbRight, TShiftState{ssRight}, 20, 20);
  F.ViewerMouseUp(nullptr, mbRight, TShiftState(), 20, 20);
  ASSERT_FALSE(F.PopupMenuGameObjectEdit->actions().isEmpty());
  // Nothing is picked, so the first item is only a disabled placeholder.
  EXPECT_EQ(F.PopupMenuGameObjectEdit->actions()[0]->text(), "<none>");
  EXPECT_FALSE(F.PopupMenuGameObjectEdit->actions()[0]->isEnabled());
}

// The tile panel names the tile of the quarter under the mouse and its hint the cell's dominant tile.
TEST_F(TMainFormTest, TheTilePanelNamesTheQuarterUnderTheMouseAndItsHintTheCellsDominantTile)
{
  TMainForm& F = Start();
  TXViewer* Viewer = Project().Viewer();
  Viewer->Render(nullptr);
  const Integer X = Viewer->Width() / 2, Y = Viewer->Height() / 2;
  F.ViewerMouseMove(nullptr, TShiftState(), X, Y);
  TXTerrain* Terrain = Project().Terrain();
  const TXTerrainSet* Set = Terrain->TerrainSet();
  // The test needs two tile blocks with different names, otherwise the panel and its hint could
  // not be told apart.
  ASSERT_GT(Set->GetCount(), 1);
  ASSERT_NE(Set->GetTileBlock(0)->TileBlockName, Set->GetTileBlock(1)->TileBlockName);
  const Single RX = Project().MouseRayX(), RZ = Project().MouseRayZ();
  // Floor rather than a plain cast: -0.3 belongs to cell -1, while a cast would give 0.
  const Integer FX = Integer(std::floor(RX)), FZ = Integer(std::floor(RZ));
  TXTileRecord Record;
  // Each comparison counts as 0 or 1, so the index is twice the X half plus the Z half. With
  // fractions 0.7 and 0.2 it is 2 * 1 + 0 = 2. Just that quarter gets tile 1, which leaves tile 0
  // dominant in the cell.
  Record.Tiles[2 * (RX - Single(FX) > 0.5f) + (RZ - Single(FZ) > 0.5f)] = 1;
  TXTerrainData* Data = Terrain->TerrainData();
  // The ray's coordinates count from the map's centre, the cells from its corner, so half the size
  // is added: on 128 cells, -1 becomes 63.
  Data->SetCellTiles(FX + Data->Width() / 2, FZ + Data->Height() / 2, Record);
  Viewer->Render(nullptr);
  // The same position again: the panel is written by the mouse move, so a new one is needed after
  // the tiles change.
  F.ViewerMouseMove(nullptr, TShiftState(), X, Y);
  EXPECT_EQ(PanelText(F, 3), Set->GetTileBlock(1)->TileBlockName);
  EXPECT_EQ(F.StatusBar->findChild<QLabel*>("StatusPanel3")->toolTip().toStdString(),
            "Cell: " + Set->GetTileBlock(0)->TileBlockName);
}

namespace {

// Of the picture's pixels (every fourth), those that are not black and those green like lit grass,
// and how many colours they take.
struct TGroundLook { int Total = 0, Lit = 0, Green = 0, Colours = 0; };

// Judges a picture by counting samples instead of comparing it with a stored one, so small
// differences in drawing do no harm. The caller sets the counts against Total.
TGroundLook GroundLook(const QImage& AImage)
{
  TGroundLook L;
  std::set<QRgb> Colours;
  for (int Y = 0; Y < AImage.height(); Y += 4)
    for (int X = 0; X < AImage.width(); X += 4) {
      const QRgb P = AImage.pixel(X, Y);
      ++L.Total;
      // The comparison adds 1 or 0. A channel sum of 24, such as (8, 8, 8), still counts as black;
      // 25 is lit.
      L.Lit += qRed(P) + qGreen(P) + qBlue(P) > 24;
      // Green must be over 40 and lead red and blue by more than 10 each: (50, 61, 30) counts,
      // (50, 60, 30) does not.
      L.Green += qGreen(P) > 40 && qGreen(P) > qRed(P) + 10 && qGreen(P) > qBlue(P) + 10;
      Colours.insert(P);
    }
  L.Colours = int(Colours.size());
  return L;
}

}  // namespace

// A raise stroke in the middle of the view, its hill higher than the eye: the camera rises with the
// ground, and the view shows the lit hill, not the black of the ground seen from below. (The
// mini-map, whose picture the stroke renders anew, is off: the pictures hold the view alone.) The
// window has an editor's size, so the lens puts the near plane well within 1 of the eye.
TEST_F(TMainFormTest, AStrokeThatRaisesTheGroundOverTheEyeLeavesTheViewShowingTheLitHill)
{
  TMainForm& F = Start();
  F.show();
  F.resize(QSize(900, 700));
  // The resize reaches the view through the event loop, so the width is read only after the
  // messages are processed.
  Application().ProcessMessages();
  TXViewer* Viewer = Project().Viewer();
  ASSERT_GT(Viewer->Width(), 640);
  // The item is a toggle; the assertion below makes sure that this click switched the mini-map off
  // and not on.
  F.Action("ViewMiniMapItem")->trigger();
  ASSERT_FALSE(Project().RenderTree()->MiniMap()->Visible());
  Viewer->Render(nullptr);
  const TGroundLook Before = GroundLook(F.RenderScreenShot());
  // Establishes that the view shows grass before the stroke; without it the final check would
  // prove nothing about the hill.
  ASSERT_GT(Before.Green, Before.Total / 2) << "no grass in view";
  TXEditManager& E = *Project().EditManager();
  E.Tool = mbtHeight;
  E.HeightBrushKind = mbhRaise;
  E.BrushStrength = 2;
  E.BrushInfo.size = 10;
  const Integer X = Viewer->Width() / 2, Y = Viewer->Height() / 2;
  F.ViewerMouseDown(nullptr, mbLeft, TShiftState{ssLeft}, X, Y);
  for (Integer I = 0; I < 16; ++I) {
    // The pointer swings by one pixel between X and X + 1, so the stroke stays in place while each
    // event is a move. The step after it lets the edit manager raise the ground.
    F.ViewerMouseMove(nullptr, TShiftState{ssLeft}, X + I % 2, Y);
    Step();
  }
  const TVector4f Eye = Project().Camera()->GetWorldPosition();
  // Guards the set-up: the hill must rise over the height at which the eye began, or the camera
  // would have had no need to climb.
  ASSERT_GT(Project().Camera()->GroundHeight(0, 0), 12.f) << "the hill stands lower than the eye stood";
  // The eye keeps at least 1 above the ground straight beneath it, not only above the ground at
  // the centre.
  EXPECT_GE(Eye.Y, Project().Camera()->GroundHeight(Eye.X, Eye.Z) + 1);
  // The view is checked twice, with the button still held after the last move and again after the
  // release and one more frame.
  for (const bool Released : {false, true}) {
    SCOPED_TRACE(Released);
    if (Released) {
      F.ViewerMouseUp(nullptr, mbLeft, TShiftState(), X, Y);
      Step();
    }
    Viewer->Render(nullptr);
    const TGroundLook Look = GroundLook(F.RenderScreenShot());
    // More than nine tenths of the samples must be lit; ground seen from below would turn much of
    // the picture black.
    EXPECT_GT(Look.Lit, Look.Total * 9 / 10);
    EXPECT_GT(Look.Green, Look.Total / 2);
  }
}

// The wheel zooms no farther out than the ground the camera looks at is drawn, and no nearer in
// than a step from its target; turning it back comes back.
TEST_F(TMainFormTest, TheWheelZoomsWithinTheDistancesAtWhichTheGroundIsDrawn)
{
  TMainForm& F = Start();
  TXViewer* Viewer = Project().Viewer();
  TXCamera* Camera = Project().Camera();
  // The camera's position is measured from its target, so its length is the zoom distance.
  const auto Distance = [&] { return XVecOps::Length(Camera->Position()->GetAsAffineVector()); };
  const auto Turn = [&](Integer ANotches) {
    for (Integer I = 0; I < std::abs(ANotches); ++I) {
      bool Handled = false;
      // One notch is 120 units of wheel delta, positive for nearer. The step after it gives the
      // project a frame for each notch.
      F.ViewerMouseWheel(nullptr, TShiftState(), ANotches > 0 ? 120 : -120, TPoint{10, 10}, Handled);
      Step();
    }
  };
  const Single Start = Distance();
  Turn(-3);
  // Each notch out multiplies the distance by 1.1, so three make it 1.331 times as long.
  EXPECT_NEAR(Distance(), Start * std::pow(1.1f, 3), 1e-3f);
  Turn(3);
  EXPECT_NEAR(Distance(), Start, 1e-3f);

  // Takes the mini-map out of the picture, so that the green samples counted below come from the
  // ground.
  F.Action("ViewMiniMapItem")->trigger();
  Turn(-40);
  // Forty notches would lengthen the distance about 45 times; the limit is three quarters of the
  // camera's depth of view.
  EXPECT_LE(Distance(), 0.75f * Camera->DepthOfView() + 1e-3f);
  Viewer->Render(nullptr);
  const TGroundLook Far = GroundLook(F.RenderScreenShot());
  EXPECT_GT(Far.Green, Far.Total / 2) << "the ground is out of sight";
  // More than 20 colours rule out a view filled with one flat green.
  EXPECT_GT(Far.Colours, 20);

  Turn(80);
  // Eighty notches in are more than enough to reach the nearest distance, 1, where zooming stops.
  EXPECT_NEAR(Distance(), 1, 1e-3f);
  Turn(-1);
  // A single notch out gives 1.1 at once, so notches turned against the limit are not stored up.
  EXPECT_NEAR(Distance(), 1.1f, 1e-3f);
}

// The log window shows unless editor.ini says DisableDebug (as the sample's does), which drops the
// scripts' lines; Show Debug shows and hides it through the log's hidden flag, so a line logged after
// Show Debug arrives, and the item's check follows the window (closed by itself too) when the menu opens.
TEST_F(TMainFormTest, DisableDebugHidesTheLogWindowAndShowDebugBringsItWithTheLinesThatFollow)
{
  // The log window and the hidden flag are global, and a destructor restores them even when an
  // assertion ends the test early.
  struct TRestore
  {
    ~TRestore()
    {
      FreeDebugWindow();
      SetDebugWindowHidden(false);
    }
  } Restore;
  // The log window is made before the main window, so the test can see what the settings do to its
  // visibility.
  TDebugWindow* Debug = CreateDebugWindow(nullptr);
  TMainForm* F = &Start();
  EXPECT_TRUE(Debug->Visible());

  Form.reset();
  // The blanks in front of the key must not keep it from being read.
  F = &Start("   DisableDebug = True\n");
  QAction* Show = F->Action("WindowShowDebugItem");
  // The item's check is brought up to date when the Window menu is about to open, so the signal is
  // emitted by hand before the check is read.
  const auto Opened = [&] {
    emit F->WindowMenuItem->aboutToShow();
    return Show->isChecked();
  };
  EXPECT_FALSE(Debug->Visible());
  EXPECT_FALSE(Opened());
  const Integer Lines = Debug->LineCount();
  DebugScriptLog("Idle with 100 health");
  // A line dropped while hidden leaves the count alone; the next one, after Show Debug, raises it
  // by one.
  EXPECT_EQ(Debug->LineCount(), Lines);
  Show->trigger();
  EXPECT_TRUE(Debug->Visible());
  DebugScriptLog("Idle with 90 health");
  EXPECT_EQ(Debug->LineCount(), Lines + 1);
  EXPECT_TRUE(Opened());
  // Closed by itself and not through the item, so the check may only be trusted after the menu has
  // opened again.
  Debug->Close();
  EXPECT_FALSE(Opened());
  Show->trigger();
  EXPECT_TRUE(Debug->Visible());
  Show->trigger();
  EXPECT_FALSE(Debug->Visible());
}

TEST_F(TMainFormTest, SelectAllLeavesOutThePlayersThePaletteUnchecked)
{
  TMainForm& F = Start();
  TXPlayer* Red = AddPlayer("Red");
  TXPlayer* Blue = AddPlayer("Blue");
  TXGameObject* R1 = Red->CreateGameObject("Kingdom", "Knight", {2, 0, 2});
  TXGameObject* R2 = Red->CreateGameObject("Kingdom", "Archer", {4, 0, 2});
  TXGameObject* B1 = Blue->CreateGameObject("Kingdom", "Knight", {6, 0, 2});
  ASSERT_TRUE(R1 && R2 && B1);
  // "BLUE" must leave out the player named "Blue": the filter ignores case.
  F.SelectionFilter.UncheckedPlayers = {"BLUE"};
  F.Action("EditSelectAllItem")->trigger();
  EXPECT_EQ(Picked().GetCount(), 2);
  EXPECT_TRUE(Picked().IsPicked(R1));
  EXPECT_TRUE(Picked().IsPicked(R2));
  EXPECT_FALSE(Picked().IsPicked(B1));
  // Select All Special: the base name of the last picked object.
  F.SelectionFilter.UncheckedPlayers.clear();
  Picked().Clear();
  Picked().Pick(R1);
  // The base name of R1 is "Knight", so the other player's knight B1 joins the selection while the
  // archer R2 of the same player does not.
  F.EditSelectAllSpecialItemClick();
  EXPECT_EQ(Picked().GetCount(), 2);
  EXPECT_TRUE(Picked().IsPicked(B1));
  EXPECT_FALSE(Picked().IsPicked(R2));
  // Clear frees them.
  F.EditClearItemClick();
  // Clearing empties the selection and marks the map as changed, because it removes the objects
  // from the map.
  EXPECT_EQ(Picked().GetCount(), 0);
  EXPECT_TRUE(Project().EditManager()->Changed);
}

TEST_F(TMainFormTest, NudgesMoveByATenthTurnByTenDegreesAndScaleByAThousandth)
{
  TMainForm& F = Start();
  TXGameObject* Knight = AddPlayer("Red")->CreateGameObject("Kingdom", "Knight", {2, 0, 3});
  ASSERT_TRUE(Knight);
  Picked().Pick(Knight);
  // After the action's name come the changes expected in X, Z, roll and the two scales, then the
  // value that AimOnDrag must have afterwards.
  struct TCase { const char* Item; float DX, DZ, DRoll, DScaleX, DScaleY; bool Aim; };
  const TCase Cases[] = {
      {"NudgeMoveLeftItem", -0.1f, 0, 0, 0, 0, false},       {"NudgeMoveRightItem", 0.1f, 0, 0, 0, 0, false},
      {"NudgeMoveUpItem", 0, -0.1f, 0, 0, 0, false},          {"NudgeMoveRightDownItem", 0.1f, 0.1f, 0, 0, 0, false},
      {"NudgeRotateRightItem", 0, 0, 10, 0, 0, true},         {"NudgeRotateLeftItem", 0, 0, -10, 0, 0, true},
      {"NudgeScaleUpItem", 0, 0, 0, 0.001f, 0.001f, true},    {"NudgeScaleDownXYItem", 0, 0, 0, -0.001f, 0, true},
      {"NudgeScaleUpZItem", 0, 0, 0, 0, 0.001f, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Item);
    // The cases all work on one knight and add up, so each is measured from the values just before
    // its own nudge.
    const float X = Knight->Position()->X(), Z = Knight->Position()->Z(), Roll = Knight->RollAngle();
    const float SX = Knight->Scale()->X(), SY = Knight->Scale()->Y();
    F.Action(C.Item)->trigger();
    EXPECT_NEAR(Knight->Position()->X() - X, C.DX, 1e-5);
    EXPECT_NEAR(Knight->Position()->Z() - Z, C.DZ, 1e-5);
    EXPECT_NEAR(Knight->RollAngle() - Roll, C.DRoll, 1e-3);
    EXPECT_NEAR(Knight->Scale()->X() - SX, C.DScaleX, 1e-6);
    EXPECT_NEAR(Knight->Scale()->Y() - SY, C.DScaleY, 1e-6);
    // A move switches aiming off; turning and scaling switch it on.
    EXPECT_EQ(Project().EditManager()->AimOnDrag, C.Aim);
  }
}

TEST_F(TMainFormTest, AddToNewGroupNamesTheGroupAfterThePlayersGroupCount)
{
  TMainForm& F = Start();
  TXPlayer* Red = AddPlayer("Red");
  // Three groups that stand already make the new group's index and name differ from 0.
  for (Integer I = 0; I < 3; ++I)
    Red->AddGroup();
  TXGameObject* A = Red->CreateGameObject("Kingdom", "Knight", {2, 0, 2});
  TXGameObject* B = Red->CreateGameObject("Kingdom", "Archer", {3, 0, 2});
  ASSERT_TRUE(A && B);
  F.AddToNewGroupClick();                           // nothing picked: nothing made
  EXPECT_EQ(Red->GroupCount(), 3);
  Picked().Pick(A);
  Picked().Pick(B);
  F.Action("NudgeAddToNewGroupItem")->trigger();
  ASSERT_EQ(Red->GroupCount(), 4);
  TXGroup* Group = Red->GetGroup(3);
  // The name takes the count from before the group is added: with three groups it is "group3",
  // which is also its index.
  EXPECT_EQ(Group->Name, "group3");
  EXPECT_EQ(A->Group(), Group);
  EXPECT_EQ(B->Group(), Group);
  // The group's centre is worked out from its members.
  EXPECT_NEAR(Group->CentralPosition.X, (A->Position()->X() + B->Position()->X()) / 2, 1e-4);
  EXPECT_NEAR(Group->CentralPosition.Z, (A->Position()->Z() + B->Position()->Z()) / 2, 1e-4);
  // Select all units with group picks the members.
  Picked().Clear();
  Picked().Pick(A);
  // Only the knight is picked beforehand; the command adds the archer through the group they
  // share.
  F.SelectAllUnitsWithGroupClick();
  EXPECT_EQ(Picked().GetCount(), 2);
}

TEST_F(TMainFormTest, TestMapRunsTheMapAndComingBackKeepsThePauseSetWhileRunning)
{
  TMainForm& F = Start();
  TXPlayer* Human = AddPlayer("Human");
  // A player under a person's control is the one the game manager must take as its own when the
  // map runs.
  Human->SetControlMode(cmPlayer);
  F.ActionFileTestMap->trigger();
  EXPECT_EQ(Project().Mode(), pmRun);
  EXPECT_FALSE(F.ScrollBarX->isEnabled());
  // In run mode the camera is not the scroll bars' to move, so both are disabled.
  EXPECT_FALSE(F.ScrollBarZ->isEnabled());
  EXPECT_TRUE(F.PrintScreenHotKeysRegistered());
  EXPECT_EQ(Project().GameManager()->Player(), Human);
  // Pausing during the run is the point of the test: the way back to edit mode must not overwrite
  // it.
  Project().SetProgressPauseMode(true);
  // The same action leads both ways, so its second trigger returns to edit mode and gives up the
  // screenshot hot keys.
  F.ActionFileTestMap->trigger();
  EXPECT_EQ(Project().Mode(), pmEdit);
  EXPECT_TRUE(Project().ProgressPauseMode());
  EXPECT_TRUE(F.ScrollBarX->isEnabled());
  EXPECT_FALSE(F.PrintScreenHotKeysRegistered());
}

TEST_F(TMainFormTest, InRunModeOnlyTheFourActionShortcutsFire)
{
  TMainForm& F = Start();
  F.show();
  F.activateWindow();
  // Qt delivers shortcuts only to an active window, so the keys must not be sent before this
  // holds.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&F));
  // The spies count how often each action ran; the select command stands for the menu's ordinary
  // shortcuts.
  QSignalSpy SelectAll(F.Action("EditSelectAllItem"), &QAction::triggered);
  QSignalSpy Reload(F.ActionFileReloadMap, &QAction::triggered);
  QSignalSpy FullScreen(F.ActionWindowFullScreenWithoutMainMenu, &QAction::triggered);
  QTest::keyClick(&F, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(SelectAll.count(), 1);                  // edit mode: the menu's shortcuts

  QTest::keyClick(&F, Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(Project().Mode(), pmRun);
  QTest::keyClick(&F, Qt::Key_A, Qt::ControlModifier);
  // Still 1 from edit mode: Ctrl+A must no longer reach the menu's action while the map runs.
  EXPECT_EQ(SelectAll.count(), 1);
  QTest::keyClick(&F, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(Reload.count(), 1);
  QTest::keyClick(&F, Qt::Key_F12, Qt::ControlModifier);
  EXPECT_EQ(FullScreen.count(), 1);
  QTest::keyClick(&F, Qt::Key_T, Qt::ControlModifier);
  // Ctrl+T stays alive in run mode, otherwise the keyboard would offer no way back by it.
  EXPECT_EQ(Project().Mode(), pmEdit);
}

TEST_F(TMainFormTest, TheMainWindowsChordsWorkFromAnotherEditorWindowThatDoesNotTakeThem)
{
  TMainForm& F = Start();
  F.show();
  // A tool window as the palette is one: a tree with the focus, and a command of its own on Ctrl+R.
  QWidget Tool;
  auto* Tree = new QTreeWidget(&Tool);
  auto* Own = new QAction(&Tool);
  // Shares its chord with Reload Map, to show which window wins.
  Own->setShortcut(QKeySequence("Ctrl+R"));
  Tool.addAction(Own);
  Tool.show();
  Tool.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Tool));
  // Keys go to the tree, so a chord has to travel from there past the tool window to the main
  // window.
  Tree->setFocus();
  QSignalSpy OwnRan(Own, &QAction::triggered), Reload(F.ActionFileReloadMap, &QAction::triggered),
      Clear(F.Action("EditClearItem"), &QAction::triggered);
  // The tool window has no use for Ctrl+T, so the main window's Test Map takes it.
  QTest::keyClick(Tree, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(Project().Mode(), pmRun);
  EXPECT_TRUE(F.ActionFileTestMap->isChecked());
  QTest::keyClick(Tree, Qt::Key_R, Qt::ControlModifier);   // the window's own command, not Reload Map
  EXPECT_EQ(OwnRan.count(), 1);
  // A chord that the tool window handles must not run the main window's command as well.
  EXPECT_EQ(Reload.count(), 0);
  QTest::keyClick(Tree, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(Project().Mode(), pmEdit);
  QTest::keyClick(Tree, Qt::Key_Delete);                    // a plain key stays the window's
  // Passing Delete on would clear picked objects while a person is working in the tree.
  EXPECT_EQ(Clear.count(), 0);
}

TEST_F(TMainFormTest, GridItemsCombineAndNoneComesBackWhenTheLastGoes)
{
  TMainForm& F = Start();
  TXHeightField* Field = Project().Terrain()->HeightField();
  F.Action("GridSmallItem")->trigger();
  F.Action("GridSectorItem")->trigger();
  // The two grids are separate bits joined in one value, 16 + 2 = 18.
  EXPECT_EQ(Field->GridFlags, 16 | 2);
  EXPECT_TRUE(F.Action("GridSmallItem")->isChecked());
  EXPECT_TRUE(F.Action("GridSectorItem")->isChecked());
  EXPECT_FALSE(F.Action("GridNoneItem")->isChecked());
  F.Action("GridSmallItem")->trigger();
  F.Action("GridSectorItem")->trigger();
  // No grid is a flag of its own with the value 1, not an empty set, and it returns once the last
  // grid bit is gone.
  EXPECT_EQ(Field->GridFlags, 1);
  EXPECT_TRUE(F.Action("GridNoneItem")->isChecked());
  F.Action("GridLargeItem")->trigger();
  F.Action("GridNoneItem")->trigger();
  // Choosing None drops the other grids instead of joining them, so the value is 1 and the large
  // grid's check goes.
  EXPECT_EQ(Field->GridFlags, 1);
  EXPECT_FALSE(F.Action("GridLargeItem")->isChecked());
}

TEST_F(TMainFormTest, ViewSwitchesDriveTheProjectAndTheWaterModeAlreadySetDoesNothing)
{
  TMainForm& F = Start();
  TXHeightField* Field = Project().Terrain()->HeightField();
  TXWaterManager* Water = Project().Map()->WaterManager();
  // The names stand in the order of the mode's numeric values, so a mode can serve as index.
  const char* const Modes[] = {"wrmLow", "wrmMedium", "wrmHigh", "wrmUltra"};
  // Two steps on among four modes differ from the current one whatever it is: from 3, (3 + 2) % 4
  // = 1.
  const Integer Current = Integer(Water->ReflectionMode()), Other = (Current + 2) % 4;
  F.UpdateViewMenu();
  EXPECT_TRUE(F.Action(Modes[Current])->isChecked());
  // The flag serves as a tell-tale: applying a mode sets it, so it stays false when the chosen
  // mode was already in force.
  Field->TextureChanged = false;
  F.Action(Modes[Current])->trigger();
  EXPECT_FALSE(Field->TextureChanged);
  // Choosing the checked item again must not leave it unchecked.
  EXPECT_TRUE(F.Action(Modes[Current])->isChecked());
  F.Action(Modes[Other])->trigger();
  EXPECT_EQ(Integer(Water->ReflectionMode()), Other);
  EXPECT_TRUE(Field->TextureChanged);
  EXPECT_TRUE(F.Action(Modes[Other])->isChecked());
  EXPECT_FALSE(F.Action(Modes[Current])->isChecked());
  // wrmLow too: set, then chosen again.
  F.Action("wrmLow")->trigger();
  Field->TextureChanged = false;
  F.Action("wrmLow")->trigger();
  EXPECT_FALSE(Field->TextureChanged);

  F.Action("ViewTerrainHiddenItem")->trigger();
  // Hidden is a draw mode of its own, 2, and also switches off the field's visibility; wireframe,
  // 1, must bring it back.
  EXPECT_EQ(Field->DrawMode, 2);
  EXPECT_FALSE(Field->Visible());
  F.Action("ViewTerrainWireframeItem")->trigger();
  EXPECT_EQ(Field->DrawMode, 1);
  EXPECT_TRUE(Field->Visible());
  // The state is read first and compared with its opposite, so the test does not depend on the
  // project's default.
  const bool Shadows = Project().RenderTree()->ShadowEnable();
  F.Action("ViewShadowsItem")->trigger();
  EXPECT_EQ(Project().RenderTree()->ShadowEnable(), !Shadows);
  EXPECT_EQ(F.Action("ViewShadowsItem")->isChecked(), !Shadows);
  // Armies: the render tree's viewer shown over the project's players, then hidden again.
  F.Action("ViewArmiesItem")->trigger();
  EXPECT_TRUE(Project().RenderTree()->ArmiesViewer()->Visible());
  EXPECT_EQ(Project().RenderTree()->ArmiesViewer()->Players(), Project().Players());
  F.Action("ViewArmiesItem")->trigger();
  EXPECT_FALSE(Project().RenderTree()->ArmiesViewer()->Visible());
  const bool Fog = Project().Viewer()->Buffer()->FogEnable();
  F.Action("ViewFogEffectsItem")->trigger();
  EXPECT_EQ(Project().Viewer()->Buffer()->FogEnable(), !Fog);
  F.Action("ViewPseudoHDRItem")->trigger();
  EXPECT_EQ(Project().RenderTree()->HDRType(), htPseudoHDR);
  // The HDR items exclude each other: choosing one takes the check from the other.
  EXPECT_FALSE(F.Action("ViewNoHDRItem")->isChecked());
  F.Action("aa2x")->trigger();
  EXPECT_EQ(Project().AntiAliasing(), aa2x);
  EXPECT_TRUE(F.Action("aa2x")->isChecked());
  EXPECT_FALSE(F.Action("aaDefault")->isChecked());
}

TEST_F(TMainFormTest, TheEnvironmentAndOverlaySwitchesShowAndHideTheirParts)
{
  TMainForm& F = Start();
  TXRenderTree* Tree = Project().RenderTree();
  TXEnvironment* Env = Project().Environment();
  ASSERT_NE(Env, nullptr);
  // Pairs a menu item with a function that looks at the part itself, so the menu's check and the
  // real state are compared.
  struct TCase { const char* Item; std::function<bool()> Shown; };
  const TCase Cases[] = {
      {"ViewMiniMapItem", [&] { return Tree->MiniMap()->Visible(); }},
      {"ViewShader20Item", [&] { return Tree->LightShader()->Enabled(); }},
      {"ViewSkyItem", [&] { return Env->SkyDome()->Visible(); }},
      {"ViewCloudItem", [&] { return Env->CloudsBlock()->Visible(); }},
      {"ViewSedimentItem", [&] { return Env->ParticleCubeManager()->Visible; }},
      {"ViewAIRegionItem", [&] { return Tree->AIRegionViewer()->Visible(); }},
      {"ViewTimeItem", [&] { return Env->DateTimeManager()->Enabled(); }},
  };
  F.UpdateViewMenu();
  // Each item is triggered twice and so leaves its part as it was found for the cases after it.
  for (const TCase& C : Cases) {
    const bool Before = C.Shown();
    EXPECT_EQ(F.Action(C.Item)->isChecked(), Before) << C.Item;
    F.Action(C.Item)->trigger();
    EXPECT_EQ(C.Shown(), !Before) << C.Item;
    F.Action(C.Item)->trigger();
    EXPECT_EQ(C.Shown(), Before) << C.Item;
  }

  // Sun: off hides both flares; on again brings back the plain one even where the textured one was shown.
  Env->SetLensFlareTextured(true);
  // The flare was changed behind the menu's back, so the checks are brought up to date before the
  // Sun item is read.
  F.UpdateViewMenu();
  ASSERT_TRUE(F.Action("ViewSunItem")->isChecked());
  F.Action("ViewSunItem")->trigger();
  EXPECT_FALSE(Env->LensFlare()->Visible());
  EXPECT_FALSE(Env->TexturedLensFlare()->Visible());
  F.Action("ViewSunItem")->trigger();
  EXPECT_TRUE(Env->LensFlare()->Visible());
  EXPECT_FALSE(Env->TexturedLensFlare()->Visible());

  // Collision: the grid is rebuilt from the terrain, so the tree's world viewer has a map to draw.
  TXWorldViewer* World = Tree->WorldViewer();
  // Starts without a map, so the check after the trigger shows that the command supplied it.
  ASSERT_FALSE(World->HasMap());
  F.Action("ViewCollisionItem")->trigger();
  EXPECT_TRUE(World->Visible());
  EXPECT_TRUE(World->HasMap());
  EXPECT_EQ(World->World(), Project().Map()->World());
  // A blocked block of cells round the map's centre is drawn in the next frame.
  TXWorld* Cells = Project().Map()->World();
  // The tags are addressed by row and column, so the world's origin is first turned into a cell;
  // the loop then fills 41 x 41 cells round it.
  const TXCellPoint Centre = Cells->WorldToCell({0, 0, 0});
  for (Integer R = -20; R <= 20; ++R)
    for (Integer C = -20; C <= 20; ++C)
      Cells->SetCellTag(Centre.Y + R, Centre.X + C, 255);
  F.RenderFrame();
  EXPECT_GT(World->CellsDrawn, 0);
  F.Action("ViewCollisionItem")->trigger();
  EXPECT_FALSE(World->Visible());

  // Performances: the three views, and the LAN graphs only once a session runs.
  F.Action("ViewPerformancesItem")->trigger();
  EXPECT_TRUE(Tree->PerfView()->Visible());
  EXPECT_TRUE(Tree->PerfViewRender()->Visible());
  EXPECT_TRUE(Tree->PerfViewProgress()->Visible());
  // Without a session the graphs are not even made, so the pointers stay null.
  EXPECT_EQ(F.LanSendView, nullptr);
  F.Action("ViewPerformancesItem")->trigger();
  EXPECT_FALSE(Tree->PerfView()->Visible());
  // Once a session runs, the next click makes the two rate graphs under each other at the right;
  // the status timer gives each a sample.
  TXRecordManager* Records = Project().RecordManager();
  // The session runs on this machine alone, with ports that were free when asked for.
  ASSERT_TRUE(Records->ApplySettings(LoopbackSettings("127.0.0.1", FreePort(), FreePort(), "127.0.0.2")));
  ASSERT_TRUE(Records->CreateGame(""));
  // The views were hidden by the click before, so this one shows them again and now makes the
  // graphs too.
  F.Action("ViewPerformancesItem")->trigger();
  ASSERT_NE(F.LanSendView, nullptr);
  ASSERT_NE(F.LanReceiveView, nullptr);
  EXPECT_TRUE(F.LanSendView->Visible());
  EXPECT_EQ(F.LanSendView->Caption(), "Lan Send");
  EXPECT_EQ(F.LanSendView->HAlign(), halRightWidth);
  // The lower graph begins below the upper one: a margin of 10, that graph's height and a gap of
  // 10.
  EXPECT_EQ(F.LanReceiveView->PositionY(), 10 + F.LanSendView->LogicHeight() + 10);
  // One start value serves both graphs, as the same click made them and neither has had a tick of
  // its own since.
  const Integer Written = F.LanSendView->WritePosition();
  F.TimerTimer();
  EXPECT_EQ(F.LanSendView->WritePosition(), Written + 1);
  EXPECT_EQ(F.LanReceiveView->WritePosition(), Written + 1);
  F.Action("ViewPerformancesItem")->trigger();
  EXPECT_FALSE(F.LanReceiveView->Visible());
  // Ends the session before the fixture takes the window and its project down.
  Records->Terminate(0);
}

TEST_F(TMainFormTest, AScreenShotIsTwiceTheViewInTheScreenshotsFolderWhichIsMadeWhenMissing)
{
  TMainForm& F = Start();
  TXViewer* Viewer = Project().Viewer();
  // The size is fixed here so that the doubled picture has known measures, 2048 x 1536.
  Viewer->SetWidth(1024);
  Viewer->SetHeight(768);
  // Kept to show at the end that taking the larger picture did not leave the camera scaled.
  const Single ScaleX = Viewer->Camera()->SceneScaleX();
  // The folder must be missing at first, or the test would not show that the command makes it.
  ASSERT_FALSE(std::filesystem::exists(Folder.Program() / "screenshots"));
  ASSERT_TRUE(F.CreateScreenShotClick());
  const String Name = F.LastScreenShot();
  EXPECT_EQ(Name.rfind("screenshots\\", 0), 0u) << Name;
  // Two groups of three two-digit numbers, joined by dots and parted by a blank, form the file
  // name.
  EXPECT_TRUE(std::regex_match(Name, std::regex(R"(^screenshots\\\d\d\.\d\d\.\d\d \d\d\.\d\d\.\d\d\.bmp$)"))) << Name;
  // The name is an engine name with a backslash; leaving out its first 12 characters,
  // "screenshots\\", gives the bare file name for the host's path.
  const QImage Shot(QString::fromStdString((Folder.Program() / "screenshots" / Name.substr(12)).string()));
  ASSERT_FALSE(Shot.isNull());
  EXPECT_EQ(Shot.width(), 2048);
  EXPECT_EQ(Shot.height(), 1536);
  std::set<QRgb> Colours;
  // Every 16th pixel each way gives 128 x 96 samples, enough to tell a landscape from a blank
  // picture.
  for (int Y = 0; Y < Shot.height(); Y += 16)
    for (int X = 0; X < Shot.width(); X += 16)
      Colours.insert(Shot.pixel(X, Y));
  EXPECT_GT(Colours.size(), 20u) << "the terrain is in the picture";
  // The view and the camera are as they were; the view renders on.
  EXPECT_EQ(Viewer->Width(), 1024);
  EXPECT_EQ(Viewer->Height(), 768);
  EXPECT_FLOAT_EQ(Viewer->Camera()->SceneScaleX(), ScaleX);
  Viewer->Render(nullptr);
  // A second picture is again 2048 wide, so the doubling does not build up from one shot to the
  // next.
  EXPECT_EQ(F.RenderScreenShot().width(), 2048);
}

TEST_F(TMainFormTest, AnObjectPlacedAndNudgedOnTheStartMapIsSavedAndTheGameLoadsTheFile)
{
  // The sample start map, made empty as scripts/run makes it (its folder first).
  std::filesystem::create_directories(Folder.Program() / "data" / "maps");
  TEditorProgram Tool;
  // The tool starts in the project's program folder, because the map's path is relative to it.
  const TEditorRun Made = Tool.Run({"new", "64", "64", "data/maps/start.map"}, {}, "map-tool", Folder.Program());
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  {
    TMainForm& F = Start();
    F.OpenMapFile(Project().StartMapFile());
    // The width of 64 shows that the tool's map was opened and not the new one of 128.
    ASSERT_EQ(Project().MapWidth(), 64);
    Project().Viewer()->Render(nullptr);
    // The sample camera's restrictions keep the eye low: part of the map is in view.
    EXPECT_GT(Project().Terrain()->HeightField()->TrianglesDrawn, 0) << "the map is drawn";
    TXPlayer* Red = AddPlayer("Red");
    TXEditManager* Edit = Project().EditManager();
    // With this tool a click places an object; the brush below says of which race, kind and
    // player.
    Edit->Tool = mbtGameObject;
    TXBrushGameObject Brush;
    Brush.RaceName = "Kingdom";
    Brush.BaseName = "Knight";
    Brush.Player = Red;
    Edit->SetObjectBrush(Brush);
    Project().Viewer()->Render(nullptr);
    const Integer X = Project().Viewer()->Width() / 2, Y = Project().Viewer()->Height() / 2;
    F.ViewerMouseDown(nullptr, mbLeft, TShiftState{ssLeft}, X, Y);
    F.ViewerMouseMove(nullptr, TShiftState{ssLeft}, X, Y);
    // The step comes between press and release, so that the edit manager handles the click while
    // the button is down.
    Step();
    F.ViewerMouseUp(nullptr, mbLeft, TShiftState(), X, Y);
    // The object just placed is also the one picked, which is how the test gets hold of it and why
    // the nudge moves it.
    ASSERT_EQ(Picked().GetCount(), 1);
    auto* Knight = dynamic_cast<TXGameObject*>(Picked().GetItem(0));
    ASSERT_TRUE(Knight);
    EXPECT_EQ(Knight->GetBaseName(), "Knight");
    const float Before = Knight->Position()->X();
    // Triggered through the menu's action, so the nudge takes a person's path and marks the map as
    // changed.
    F.Action("NudgeMoveRightItem")->trigger();
    EXPECT_NEAR(Knight->Position()->X(), Before + 0.1f, 1e-5);
    EXPECT_TRUE(Edit->Changed);
    Dialogs->QueueFileName(true, ".\\data\\maps\\edited.map");
    F.FileSaveAsExecute();
    EXPECT_FALSE(Edit->Changed);
    EXPECT_EQ(F.windowTitle(), "Brennick - [.\\data\\maps\\edited.map]");
  }
  // The window and its project go before the program kind changes and a second project is made.
  Form.reset();
  // The game: the deferred map request between frames, then ten frames.
  SetProgramKind(pkEngine);
  auto Game = std::unique_ptr<TXProject>(TXProject::CreateForView(nullptr, cProjectFileName, vmMemory));
  Game->SetMode(pmRun);
  // This only asks for the map; it is loaded while the frames below run, so its name and width are
  // checked after them.
  Game->RequestMap(".\\data\\maps\\edited.map");
  for (Integer I = 0; I < 10; ++I) {
    // Goes on with the fixture's clock, so the game's time continues from the editor's last step.
    Time += 0.02;
    Game->CadencerProgress(nullptr, 0.02, Time);
    Game->Viewer()->Render(nullptr);
  }
  EXPECT_EQ(Game->FileNameGameMap(), ".\\data\\maps\\edited.map");
  EXPECT_EQ(Game->MapWidth(), 64);
  // The error text is printed on failure, to tell a load that failed from one that was not carried
  // out.
  EXPECT_TRUE(Game->LastMapError().empty()) << Game->LastMapError();
}

TEST_F(TMainFormTest, TheViewerFollowsItsPanelsSize)
{
  TMainForm& F = Start();
  F.show();
  // Larger first and then smaller, so the view must follow its panel in both directions.
  for (const QSize Size : {QSize(900, 700), QSize(640, 480)}) {
    F.resize(Size);
    Application().ProcessMessages();
    // A panel that is too narrow would make the comparisons below pass without saying much, so its
    // width is checked first.
    ASSERT_GT(F.ViewMainPanel->width(), 64);
    EXPECT_EQ(Project().Viewer()->Width(), F.ViewMainPanel->width());
    EXPECT_EQ(Project().Viewer()->Height(), F.ViewMainPanel->height());
  }
}

namespace {

// A menu item's caption without the shortcut shown after a tab.
std::string PopupCaption(const QAction* AItem)
{
  // Takes the part in front of the first tab; a caption without a tab comes back whole.
  return AItem->text().section('\t', 0, 0).toStdString();
}

}  // namespace

TEST_F(TMainFormTest, TheObjectPopUpListsTheSelectedObjectsStatesAndTheCommandsOnIt)
{
  TMainForm& F = Start();
  TXGameObject* Knight = AddPlayer("Red")->CreateGameObject("Kingdom", "Knight", {2, 0, 3});
  // The first item's submenu is built from the object's state machine, so the knight must have one
  // that is enabled.
  ASSERT_TRUE(Knight && Knight->GetStateMachineEnabled());
  TXStateMachine* Machine = Knight->GetStateMachine();
  ASSERT_GE(Machine->GetStateCount(), 2);
  // Press and release at one point without Shift, which fills the menu anew; the list returned
  // belongs to this click only.
  const auto RightClick = [&] {
    F.ViewerMouseDown(nullptr, mbRight, TShiftState{ssRight}, 20, 20);
    F.ViewerMouseUp(nullptr, mbRight, TShiftState(), 20, 20);
    return F.PopupMenuGameObjectEdit->actions();
  };
  // The twelve items that follow the object's own, in order, so the menu has 13 entries and
  // After[I] stands at position I + 1.
  const std::vector<std::string> After = {"Show StateMachine Stack", "Select Group", "Select all units with group",
                                          "View In Property Editor", "View In Actor Editor", "View In Material Editor",
                                          "View In Children Editor", "View In GameObject Editor",
                                          "View In TrackPoints Editor", "Catch Object", "Main Menu", "Create Pattern"};
  Picked().Pick(Knight);
  QList<QAction*> Items = RightClick();
  ASSERT_EQ(size_t(Items.size()), After.size() + 1);
  // The first item names the object by its base name and, in brackets, its custom name.
  EXPECT_EQ(PopupCaption(Items[0]), Knight->GetBaseName() + "  [" + Knight->GetCustomName() + "]");
  EXPECT_TRUE(Items[0]->isEnabled());
  for (size_t I = 0; I < After.size(); ++I) {
    EXPECT_EQ(PopupCaption(Items[Integer(I) + 1]), After[I]);
    EXPECT_TRUE(Items[Integer(I) + 1]->isEnabled()) << After[I];
  }
  // Position 6 is "View In Material Editor"; its shortcut is shown after a tab within the text,
  // which PopupCaption cuts off.
  EXPECT_TRUE(Items[6]->text().endsWith("\tCtrl+F3"));
  // One sub-item per state of the machine; the stack window shows the machine's variables.
  ASSERT_NE(Items[0]->menu(), nullptr);
  const QList<QAction*> States = Items[0]->menu()->actions();
  ASSERT_EQ(States.size(), Machine->GetStateCount());
  for (Integer I = 0; I < Machine->GetStateCount(); ++I)
    EXPECT_EQ(States[I]->text().toStdString(), Machine->GetStateName(I));
  Items[1]->trigger();
  // The window looks at the machine's own variables, not at a copy, so it is freed below while the
  // knight still exists.
  EXPECT_EQ(GetAIXVarsEditor()->Stack(), &Machine->Variables());
  EXPECT_TRUE(GetAIXVarsEditor()->windowTitle().endsWith(
      AnsiToQString(" [" + Knight->GetCustomName() + " :: " + Knight->GetBaseName() + "]")));
  FreeAIXVarsEditor();

  // Without a selected object: "<none>", and it and the six View In items are disabled.
  Picked().Clear();
  Items = RightClick();
  ASSERT_EQ(size_t(Items.size()), After.size() + 1);
  EXPECT_EQ(Items[0]->text(), "<none>");
  EXPECT_EQ(Items[0]->menu(), nullptr);
  // Disabled are position 0, the placeholder, and positions 4 to 9, the View In items; 1 to 3 and
  // 10 to 12 stay enabled.
  for (Integer I = 0; I <= Integer(After.size()); ++I)
    EXPECT_EQ(Items[I]->isEnabled(), I == 0 ? false : I < 4 || I > 9) << PopupCaption(Items[I]);
}

TEST_F(TMainFormTest, TheEditMenuHoldsTheViewAndReloadCommandsWithTheirShortcuts)
{
  TMainForm& F = Start();
  // An empty shortcut makes an empty QKeySequence, so those rows check that the item has none.
  const struct { const char* Name; const char* Caption; const char* Shortcut; } Rows[] = {
      {"EditViewInObjectManagerItem", "View In Object Manager", "F1"},
      {"EditViewInActorEditorItem", "View In Actor Editor", "Ctrl+F2"},
      {"EditViewInMaterialEditorItem", "View In Material Editor", "Ctrl+F3"},
      {"EditViewInTrackPointsEditorItem", "View In TrackPoints Editor", "Ctrl+F6"},
      {"EditSelectInToolPaletteItem", "Select In Tool Palette", "Ctrl+P"},
      {"EditViewInAnimationViewerItem", "View in Animation Viewer", "Ctrl+F8"},
      {"MenuItemReloadGuiMaterials", "GUI Materials", ""},
      {"MenuItemReloadSoundCollections", "Sound collections", ""},
      {"MenuItemReloadFonts", "Fonts", ""},
  };
  for (const auto& R : Rows) {
    QAction* Item = F.Action(R.Name);
    ASSERT_NE(Item, nullptr) << R.Name;
    EXPECT_EQ(Item->text().toStdString(), R.Caption);
    EXPECT_EQ(Item->shortcut(), QKeySequence(R.Shortcut)) << R.Name;
  }
  // The submenu is looked up by object name beneath the Edit menu, so it must be a descendant of
  // that menu.
  auto* Reload = F.EditMenuItem->findChild<QMenu*>("MenuItemReloadResources");
  ASSERT_NE(Reload, nullptr);
  ASSERT_GE(Reload->actions().size(), 3);
  // Compares the action itself and not its caption: the submenu holds the same object that
  // F.Action finds by name.
  EXPECT_EQ(Reload->actions()[0], F.Action("MenuItemReloadGuiMaterials"));
}
