// The GUI root inside the sample project: its settings, its script and the sample screen, played
// with the mouse through the project's input routing, and the loading bar of a map load.
#include <gtest/gtest.h>

#include "game/gui/gui_root.h"
#include "game/gui/progress_bar.h"
#include "game/project/game_manager.h"
#include "game/render/render.h"
#include "game/project/project_fixture.h"
#include "game/scripting/register_units.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/viewer.h"

namespace {

// The sample project in run mode on a new map, viewed at 800 x 600, with the GUI's log lines kept.
class TGuiProjectTest : public TProjectTest
{
protected:
  void SetUp() override
  {
    SetScriptUnitsHook(&XRegisterScriptUnits);
    Project = Start();
    FPrevious = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) {
      if (AMessage.find("GUI:") != String::npos)
        Log.push_back(AMessage.substr(AMessage.find("GUI:")));
    });
    Viewer = Project->Viewer();
    Viewer->SetWidth(800);
    Viewer->SetHeight(600);
    if (!Viewer->Buffer())
      GTEST_SKIP() << "no memory viewer here";
    Project->NewMap(32, 32, 0);
    Project->SetMode(pmRun);
    Gui = Project->GuiBaseControl();
    Viewer->Render();
  }
  void TearDown() override { SetDebugLogSink(FPrevious); }

  // A left click at the middle of what the element drew, as the view window passes it on.
  void Click(const TQVRBaseGui* AElement)
  {
    const TRect& R = AElement->ScreenRect();
    const Integer X = (R.Left + R.Right) / 2, Y = (R.Top + R.Bottom) / 2;
    Project->MouseMove(nullptr, TShiftState(), X, Y);
    Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), X, Y);
    Project->MouseUp(nullptr, mbLeft, TShiftState(), X, Y);
  }

  std::unique_ptr<TXProject> Project;
  TXViewer* Viewer = nullptr;
  TXBaseControl* Gui = nullptr;
  std::vector<String> Log;

private:
  TDebugLogSink FPrevious;
};

}  // namespace

TEST_F(TGuiProjectTest, TheSampleScreenComesUpWithRunModeAndItsButtonsRunTheHookStateWithTheirHandles)
{
  ASSERT_EQ(Gui->StateName(gsOnGUIHookEvent), "Hook");
  EXPECT_EQ(Gui->SettingsFileName(), ".\\data\\gui\\gui.cfg");
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.front(), "GUI: create");
  TQVRBaseGuiControl* Start = Gui->Layer1()->FindChild("start");
  TQVRBaseGuiControl* Quit = Gui->Layer1()->FindChild("quit");
  ASSERT_NE(Start, nullptr);
  ASSERT_NE(Quit, nullptr);
  ASSERT_GT(Start->ScreenRect().Right, Start->ScreenRect().Left);

  Log.clear();
  Click(Start);
  const String Handle = IntToStr(Gui->GuiHandle(Start));
  EXPECT_EQ(Log, (std::vector<String>{"GUI: hook geMouseDown element " + Handle, "GUI: hook geMouseUp element " + Handle,
                                      "GUI: hook geClick element " + Handle}));
  EXPECT_FALSE(Project->NeededClose());

  // A press where no element is goes to the world; the Quit button asks the program to close.
  Log.clear();
  Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), 5, 5);
  EXPECT_TRUE(Project->GameManager()->KeyHeld(VK_LBUTTON));
  Project->MouseUp(nullptr, mbLeft, TShiftState(), 5, 5);
  EXPECT_EQ(Log, std::vector<String>{"GUI: enter"});     // layer 2 under the mouse, no press state
  Click(Quit);
  EXPECT_TRUE(Project->NeededClose());
}

TEST_F(TGuiProjectTest, AMapLoadShowsTheBarThroughItsStagesAndInputMeanwhileRunsNoGuiState)
{
  const String Name = ".\\data\\maps\\bar.map";
  ASSERT_TRUE(Project->SaveMapToFile(Name));
  TXProgressBar* Bar = Project->RenderTree()->ProgressBar();
  TQVRBaseGuiControl* Quit = Gui->Layer1()->FindChild("quit");
  ASSERT_NE(Quit, nullptr);
  const TRect R = Quit->ScreenRect();
  std::vector<Integer> Totals;
  bool Shown = true;
  Integer Injected = 0;
  Bar->OnChange = [&](Integer, Integer ATotal) {
    Totals.push_back(ATotal);
    Shown = Shown && Bar->Visible();
    // The window messages handled while the map loads find the project in pmNone (the last stages
    // report after run mode is back).
    if (Project->Mode() != pmNone)
      return;
    ++Injected;
    Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), (R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
    Project->MouseUp(nullptr, mbLeft, TShiftState(), (R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
    Word Key = 'Q';
    Project->KeyDown(nullptr, Key, TShiftState());
    Project->KeyUp(nullptr, Key, TShiftState());
  };
  Log.clear();
  ASSERT_TRUE(Project->LoadMapFromFile(Name));
  ASSERT_TRUE(Bar->Loaded());
  EXPECT_GT(Injected, 1);
  EXPECT_TRUE(Shown);
  EXPECT_FALSE(Bar->Visible());
  ASSERT_FALSE(Totals.empty());
  EXPECT_TRUE(std::is_sorted(Totals.begin(), Totals.end())) << testing::PrintToString(Totals);
  EXPECT_EQ(Totals.back(), 100);
  EXPECT_NE(std::find(Totals.begin(), Totals.end(), 65), Totals.end());   // the file read: 65 of 100
  EXPECT_FALSE(Project->NeededClose());
  // Only the load's own destroy, create (run mode again) and update ran.
  EXPECT_EQ(Log, (std::vector<String>{"GUI: destroy", "GUI: create", "GUI: update"}));
  EXPECT_EQ(Project->Mode(), pmRun);
}
