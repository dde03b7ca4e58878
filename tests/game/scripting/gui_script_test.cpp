// The GUI root inside the sample project: its settings, its script and the sample screen, played
// with the mouse through the project's input routing, and the loading bar of a map load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/gui/background.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/buttons.h"
#include "game/gui/gui_root.h"
#include "game/gui/keyboard.h"
#include "game/gui/mini_map.h"
#include "game/gui/progress_bar.h"
#include "game/gui/space_text.h"
#include "game/gui/wide_font_collection.h"
#include "game/objects/state_machine.h"
#include "game/project/resource.h"
#include "game/materials/material_interface.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "game/project/game_manager.h"
#include "game/render/render.h"
#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/project/project_fixture.h"
#include "game/scripting/register_units.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/dummy_cube.h"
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

  // Runs script code as a state of the GUI machine; answers the "GUI:" lines it logged.
  std::vector<String> RunGui(const String& ACode)
  {
    static Integer Runs = 0;
    auto* State = new TXScriptState;
    State->SetName("Test" + IntToStr(++Runs));
    State->SetCodeText(ACode);
    Gui->StateMachine()->AddState(State);
    Log.clear();
    Gui->RunNamedState(State->Name());
    return Log;
  }
  Integer Handle(TQVRBaseGui* AElement) { return Gui->GuiHandle(AElement); }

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

TEST_F(TGuiProjectTest, AButtonThatDestroysItselfFromItsOwnPressStateIsFreedAtTheNextFrameStep)
{
  TXButton* B = Gui->AddButtonToLayer1("push", "self", 0);
  ASSERT_NE(B, nullptr);
  B->SetPositionX(300);
  B->SetPositionY(200);
  B->SetEvents(TQVRGuiControlEvents{ceMouse});
  Gui->SetElementState(B, "Dismiss");
  Viewer->Render();
  const Integer H = Handle(B);
  Log.clear();
  Click(B);
  // Its own state runs for the press, the release and the click, the button queued by the first.
  EXPECT_EQ(std::count(Log.begin(), Log.end(), String("GUI: dismiss self")), 3);
  // Detached at once, alive until the root's step.
  EXPECT_TRUE(Gui->IsQueuedForRemoval(B));
  EXPECT_EQ(Gui->Layer1()->FindChild("self"), nullptr);
  EXPECT_EQ(GetDMScript()->GUIControlFromHandle(H), B);
  Gui->Advance(TQVRProgressTimes{0.02, 0.02});
  EXPECT_EQ(Gui->RemovalQueueCount(), 0);
  EXPECT_EQ(GetDMScript()->GUIControlFromHandle(H), nullptr);
}

TEST_F(TGuiProjectTest, LooksWithoutGettersChangeAsTheScriptAsks)
{
  TXButton* B = Gui->AddButtonToLayer1("push", "look", 0);
  auto* Back = dynamic_cast<TXGuiBackground*>(Gui->AddElementToLayer1("back", "TXGuiBackground", 0));
  ASSERT_TRUE(B && Back);
  B->SetFadeTime(3);
  B->SetFadeCount(4);
  const String H = IntToStr(Handle(B)), P = IntToStr(Handle(Back));
  RunGui("SetGUIElementFadingTimes(" + H + ", -1, 2.5); SetGUIElementFadeRecursiveEnabled(" + H + ", False);"
         "SetGUIElementBackgroundMaterial(" + P + ", -4, 'panel_lb'); SetGUIElementBackgroundMaterial(" + P + ", 5, 'panel_rt');"
         "SetGUIElementBackgroundMaterial(" + P + ", 0, 'panel_tile'); SetGUIElementBackgroundMaterial(" + P + ", -5, 'panel_rt');");
  EXPECT_EQ(B->FadeTime(), 3.0f);
  EXPECT_EQ(B->FadeFreezeTime(), 2.5f);
  EXPECT_EQ(B->FadeCount(), 1);
  RunGui("SetGUIElementFadeRecursiveEnabled(" + H + ", True);");
  EXPECT_EQ(B->FadeCount(), -1);
  EXPECT_EQ(Back->MatCornerLB(), "panel_lb");
  EXPECT_EQ(Back->MatTile(), "panel_tile");
  for (const String& Other : {Back->MatCornerLT(), Back->MatCornerRT(), Back->MatCornerRB(), Back->MatSideLeft(),
                              Back->MatSideTop(), Back->MatSideRight(), Back->MatSideBottom()})
    EXPECT_NE(Other, "panel_rt");

  // The hover look is not selected from script: that name, like a misspelt one, selects the
  // disabled look; the visible properties still edit the hover look.
  for (const char* Name : {"HoverProperty", "DownPropertyy", "DISABLEPROPERTY"}) {
    RunGui("SetGUIElementCurrentProperty(" + H + ", 'UpProperty'); SetGUIElementCurrentProperty(" + H + ", '" + Name + "');");
    EXPECT_EQ(B->CurrentProperty(), B->DisableProperty()) << Name;
    EXPECT_FALSE(B->Enable()) << Name;
  }
  RunGui("SetGUIElementVisibleProperties(" + H + ", 'hoverproperty', 'push_down', 1, 2, 3, 4, 2, 1, 0.5, 0.25, 1);");
  EXPECT_EQ(B->HoverProperty()->TextureName(), "push_down");
  EXPECT_EQ(B->HoverProperty()->CursorIndex(), 2);
  EXPECT_EQ(B->HoverProperty()->TextYOffset(), 4);
  EXPECT_NE(B->DisableProperty()->TextureName(), "push_down");
}

TEST_F(TGuiProjectTest, AFontNameThatIsBothABitmapFontAndAWideFontIDGivesTheBitmapFont)
{
  TXButton* B = Gui->AddButtonToLayer1("push", "font", 0);
  // A wide font takes the bitmap font's name as its ID for the first case.
  TXWideFontCollection* Wide = Project->Resource()->WideFontCollection();
  ASSERT_NE(Wide->FindByID("Title"), nullptr);
  Wide->FindByID("Title")->SetID("DejaVu Sans 16");
  const String H = IntToStr(Handle(B));
  RunGui("SetGUIElementFont(" + H + ", 'dejavu sans 16');");
  EXPECT_NE(B->Font(), nullptr);
  EXPECT_EQ(B->FontName(), "dejavu sans 16");
  Wide->FindByID("DejaVu Sans 16")->SetID("Title");
  RunGui("SetGUIElementFont(" + H + ", 'title');");
  EXPECT_EQ(B->Font(), nullptr);
  EXPECT_NE(B->SpaceText(), nullptr);
  RunGui("SetGUIElementFont(" + H + ", 'no such font');");
  EXPECT_EQ(B->Font(), nullptr);
  EXPECT_EQ(B->SpaceText(), nullptr);
}

TEST_F(TGuiProjectTest, ShortcutsUpdateByNameAndFireOnlyWithTheModifiersTheyAllow)
{
  const Integer Before = Gui->ShortcutCount();
  RunGui("RegisterGUIShortcut(False, 'all', 'CTRL+A', 'spiDown', 'Press', 0);"
         "RegisterGUIShortcut(False, 'ALL', 'CTRL+A', 'spiDown', 'Press', 1);"
         "RegisterGUIShortcutIgnoreShift(False, 'loose', 'CTRL+B', 'ALT', 'spiDown', 'Press', 0);");
  EXPECT_EQ(Gui->ShortcutCount(), Before + 2);
  EXPECT_EQ(Gui->FindShortcut("all")->Tag, 1);
  struct TChord { std::vector<Integer> Keys; Integer Presses; };
  const TChord Chords[] = {
      {{VK_CONTROL, 'A'}, 1}, {{VK_CONTROL, VK_SHIFT, 'A'}, 0}, {{VK_CONTROL, VK_SHIFT, 'B'}, 1},
      {{VK_CONTROL, VK_MENU, 'B'}, 0}, {{VK_CONTROL, 'B'}, 1},
  };
  for (const TChord& C : Chords) {
    SCOPED_TRACE(testing::PrintToString(C.Keys));
    TQVRKeyboard::ResetState();
    Gui->ProcessShortcuts();
    Log.clear();
    for (Integer K : C.Keys)
      TQVRKeyboard::PressKey(K);
    Gui->ProcessShortcuts();
    EXPECT_EQ(Integer(std::count(Log.begin(), Log.end(), String("GUI: press"))), C.Presses);
  }
  TQVRKeyboard::ResetState();
  Gui->ProcessShortcuts();
  Gui->ClearShortcuts();
}

TEST_F(TGuiProjectTest, APressOnTheWorldRunsNoMouseDownStateAndAShortcutOnItsButtonSeesIt)
{
  RunGui("SetGUIEventStateOnMouseDown('Down'); SetGUIEventStateOnMouseUp('Down');"
         "RegisterGUIShortcutIgnoreShift(True, 'world', 'LBUTTON', '', 'spiDown', 'World', 0);");
  for (const char* Name : {"Down", "World"}) {
    auto* State = new TXScriptState;
    State->SetName(Name);
    State->SetCodeText(String("Log('GUI: ") + Name + " ' + GetGUIValue('Name'));");
    Gui->StateMachine()->AddState(State);
  }
  Log.clear();
  Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), 5, 5);
  Project->MouseUp(nullptr, mbLeft, TShiftState(), 5, 5);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), String("GUI: World world")), 1);
  EXPECT_EQ(std::count_if(Log.begin(), Log.end(), [](const String& L) { return L.rfind("GUI: Down", 0) == 0; }), 0);
  // A press an element takes is no press of the button on the world.
  Log.clear();
  Click(Gui->Layer1()->FindChild("start"));
  EXPECT_EQ(std::count(Log.begin(), Log.end(), String("GUI: World world")), 0);
  RunGui("UnregisterGUIShortcut('world'); SetGUIEventStateOnMouseDown(''); SetGUIEventStateOnMouseUp('');");
}

// The render tree draws the root without a parent; under a scene node it takes its place there.
TEST_F(TGuiProjectTest, AnElementUnderAnyParentTakesItsZOrderAmongItsSiblings)
{
  TQVRScene* Scene = Gui->Scene();
  TQVRDummyCube Holder(nullptr);
  Holder.SetScene(Scene);
  Holder.AddNewChild<TQVRDummyCube>();
  Holder.InsertChild(0, Gui);
  EXPECT_EQ(RunGui("SetGUIElementZOrder(-4, 1000); Log('GUI: ' + IntToStr(GetGUIElementZOrder(-4)));"),
            std::vector<String>{"GUI: 1"});
  EXPECT_EQ(Holder.GetChild(1), Gui);
  Holder.RemoveChild(Gui, false);
  Gui->SetScene(Scene);
  EXPECT_EQ(RunGui("SetGUIElementZOrder(-4, 1); Log('GUI: ' + IntToStr(GetGUIElementZOrder(-4)));"),
            std::vector<String>{"GUI: 0"});
}

TEST_F(TGuiProjectTest, TerrainUpdateAndSwitchingTheHorizonOnDrawTheHorizonTextureInTheCall)
{
  TXHorizonRender* H = Project->RenderTree()->HorizonRender();
  ASSERT_NE(H, nullptr);
  RunGui("SetProjectOptionAsBoolean('HorizonRenderEnabled', True);");
  TXHeightField* Field = H->HeightField();
  ASSERT_NE(Field, nullptr);
  Field->TextureChanged = false;
  RunGui("TerrainUpdate(False, True);");
  EXPECT_FALSE(Field->TextureChanged);
  // Switched off, the height field changes; switched on again, the texture is drawn at once.
  RunGui("SetProjectOptionAsBoolean('HorizonRenderEnabled', False);");
  Field->TextureChanged = true;
  RunGui("SetProjectOptionAsBoolean('HorizonRenderEnabled', True);");
  EXPECT_TRUE(H->Enabled());
  EXPECT_FALSE(Field->TextureChanged);
}

TEST_F(TGuiProjectTest, KeysMouseAndTexturesReadAsTheScriptSeesThem)
{
  TQVRKeyboard::PressKey('K');
  EXPECT_EQ(RunGui("Log('GUI: ' + IntToStr(KeyPressed(0)) + ' ' + IntToStr(KeyPressed(1)) + ' ' + IntToStr(KeyPressed(76)) + ' ' + BoolToStr(IsKeyDown(75)));"),
            std::vector<String>{"GUI: 75 75 0 True"});
  TQVRKeyboard::ResetState();

  // A point of the ground off the map's centre: the script sees z with its sign turned.
  Project->UpdateMouseRay(600, 450);
  const Single Z = Project->MouseRayZ();
  ASSERT_NE(Z, 0.0f);
  EXPECT_EQ(RunGui("var X, Y, Z: Float; GetCurrentMouseWorldCoord(X, Y, Z); Log('GUI: ' + FloatToStr(Z));"),
            std::vector<String>{"GUI: " + FloatToStr(-Z)});

  // A 256-pixel image drawn at half scale across is 128 wide.
  TXMaterialLibraryInterface* Library = Project->Resource()->ButtonCollection()->MaterialLibraryInterface();
  TQVRLibMaterial* M = Library->AddMaterial("half");
  TQVRTexture* T = M->Material()->GetTexture();
  T->SetImageClassName("TQVRBlankImage");
  static_cast<TQVRBlankImage*>(T->Image())->SetWidth(256);
  static_cast<TQVRBlankImage*>(T->Image())->SetHeight(64);
  T->SetDisabled(false);
  M->TextureScale()->SetX(0.5f);
  EXPECT_EQ(RunGui("Log('GUI: ' + IntToStr(GetGUITextureWidth('half')) + ' ' + IntToStr(GetGUITextureHeight('half')) + ' ' + IntToStr(GetGUITextureWidth('none')));"),
            std::vector<String>{"GUI: 128 64 0"});
}

TEST_F(TGuiProjectTest, SetGUICameraControlNamesTheElementThatFollowsAWorldDrag)
{
  RunGui("var H: Integer;"
         "H := AddNewElementByClassNameParent('cam', 'TXGUICameraControl', 5, -1);"
         "SetGUIElementLogicPositionRect(H, 600, 400, 100, 100); SetGUIAllowEvents(H, True, False, False);"
         "SetGUICameraControl(H);");
  TQVRBaseGuiControl* Cam = Gui->CameraControl();
  ASSERT_NE(Cam, nullptr);
  EXPECT_NE(dynamic_cast<TXGUICameraControl*>(Cam), nullptr);
  Viewer->Render();
  // A press on the world that starts a selection, then a drag into the element: it takes the mouse.
  Project->MouseMove(nullptr, TShiftState(), 300, 300);
  ASSERT_EQ(Gui->GetHoveredControl(), nullptr);
  Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), 300, 300);
  RunGui("GameManagerStartSelection('spmClear');");
  Project->MouseMove(nullptr, TShiftState({ssLeft}), 650, 450);
  EXPECT_EQ(GetMouseGuiControl(), Cam);
  Project->MouseUp(nullptr, mbLeft, TShiftState(), 650, 450);
  RunGui("SetGUICameraControl(0);");
  EXPECT_EQ(Gui->CameraControl(), nullptr);
}

// A press on the mini-map runs its state with the map point; a drag runs it again only over the
// mini-map while a button is held (the held one, left before right before middle); the release
// ends the press wherever the mouse is.
TEST_F(TGuiProjectTest, TheMiniMapsStateFollowsAPressAndADragOverItWithAButtonHeld)
{
  TXMiniMap* Map = Project->RenderTree()->MiniMap();
  Map->UpdateView();
  ASSERT_TRUE(Map->Visible());
  const Integer CX = Integer(std::lround(Map->AlignX(Gui->ViewportWidth())));
  const Integer CY = Integer(std::lround(Map->AlignY(Gui->ViewportHeight())));
  ASSERT_TRUE(Gui->IsOnMiniMap(CX, CY));
  ASSERT_FALSE(Gui->IsOnMiniMap(400, 200));
  auto* State = new TXScriptState;
  State->SetName("MapLog");
  State->SetCodeText("Log('GUI: map ' + GetGUIValue('Press') + ' ' + GetGUIValue('Key') + ' ' + GetGUIValue('X') + ' ' + GetGUIValue('Y'));");
  Gui->StateMachine()->AddState(State);
  Gui->SetStateName(gsOnPressMiniMap, "MapLog");
  Project->MouseMove(nullptr, TShiftState(), CX, CY);
  Log.clear();
  Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), CX, CY);
  Project->MouseMove(nullptr, TShiftState({ssLeft}), CX + 10, CY);
  Project->MouseMove(nullptr, TShiftState({ssLeft}), 400, 200);
  Project->MouseMove(nullptr, TShiftState({ssRight, ssMiddle}), CX, CY);
  Project->MouseMove(nullptr, TShiftState(), CX, CY + 10);
  Project->MouseUp(nullptr, mbLeft, TShiftState(), 400, 200);
  std::vector<String> Phases;
  for (const String& L : Log)
    if (L.rfind("GUI: map ", 0) == 0)
      Phases.push_back(L.substr(9, 1));
  EXPECT_EQ(Phases, (std::vector<String>{"d", "r", "r", "u"}));
  ASSERT_GE(Log.size(), 1u);
  EXPECT_EQ(Log.front(), "GUI: map d LButton 0 0");
  const auto Has = [&](const String& AText) { return std::find(Log.begin(), Log.end(), AText) != Log.end(); };
  EXPECT_TRUE(Has("GUI: map r RButton 0 0"));
}
