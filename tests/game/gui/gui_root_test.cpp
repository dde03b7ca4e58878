/*
 * Tests the GUI root as a game would drive it: mouse events sent straight to the root, key states
 * set in the shared keyboard, and frame steps that move its timers. The fixture gives the root a
 * recording state for each GUI happening, and these write their parameters into one list, Runs. A
 * test provokes something, then compares the recorded states and parameters, clearing the list
 * between phases so that old runs do not count. Time passes only through Step, so delays and
 * repeats can be worked out exactly in frames.
 */
#include "game/gui/gui_root.h"

#include <functional>

#include "game/gui/buttons.h"
#include "game/gui/keyboard.h"
#include "game/gui/mini_map.h"
#include "game/script_host/registers.h"
#include "gui_fixture.h"
#include "gui_state_recorder.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/streams.h"

namespace {

// Stands in for the host of the root. Without locale and wide tables no translation takes part in
// the tests.
struct TTestGuiServices : TXGuiServices
{
  bool InRunMode() const override { return Run; }
  TXLocaleTable* MainLocaleTable() const override { return nullptr; }
  TXWideTable* MainWideTable() const override { return nullptr; }
  // Read anew by InRunMode, so a test can leave and re-enter run mode between two steps.
  bool Run = true;
};

// A GUI root over a 320 x 240 screen in run mode, with recording states for every happening.
class TGuiRootTest : public testing::Test
{
protected:
  TGuiRootTest()
  {
    // The keyboard state is static and shared by the tests of the process, so keys left down
    // elsewhere must not reach this one.
    TQVRKeyboard::ResetState();
    Root = Scene.Add<TXBaseControl>();
    Root->SetServices(&Services);
    Root->SetButtonCollection(&Buttons);
    Root->RegisterRoot();
    for (Integer S = 0; S < cGuiStateCount; ++S) {
      // State and recording state bear the same name, taken from GuiStateNames, which is what lets
      // RunsOf find the runs of a TXGuiState.
      AddRecordingStates(*Root->StateMachine(), {GuiStateNames[S]}, Runs);
      Root->SetStateName(TXGuiState(S), GuiStateNames[S]);
    }
    Mouse.Root = Root;
    // One frame is drawn before the first mouse event, as AddButton also does after placing its
    // button.
    Scene.Render();
  }
  // Some tests end with keys still down, such as Q and W in the repeat test; the reset keeps them
  // from the next test.
  ~TGuiRootTest() override { TQVRKeyboard::ResetState(); }

  // One frame step of ADt seconds.
  void Step(Double ADt)
  {
    // The root gets both the step and the running total, with the total already including the
    // step.
    Time += ADt;
    Root->Advance(TQVRProgressTimes{ADt, Time});
  }
  // The runs of one state, in order.
  std::vector<TGuiStateRun> RunsOf(TXGuiState AState) const
  {
    // The runs are copied, so a result kept in a variable survives a later Runs.clear().
    std::vector<TGuiStateRun> R;
    for (const TGuiStateRun& Run : Runs)
      if (Run.State == GuiStateNames[AState])
        R.push_back(Run);
    return R;
  }
  TXButton* AddButton(Integer AX, Integer AY)
  {
    // The last argument is the tag that reports about this button carry, checked as "7" further
    // down.
    TXButton* B = Root->AddButton("", "ok", Root->Layer1(), 7);
    PlaceGuiControl(B, AX, AY, 40, 20);
    Scene.Render();
    return B;
  }
  void Key(Word ACode, bool ADown)
  {
    // The shortcuts are processed right away and no time passes, so a press or release shows its
    // effect without a frame step.
    if (ADown)
      TQVRKeyboard::PressKey(ACode);
    else
      TQVRKeyboard::ReleaseKey(ACode);
    Root->ProcessShortcuts();
  }

  TGuiScene Scene{320, 240};
  TTestGuiServices Services;
  TXButtonCollection Buttons;
  TXBaseControl* Root = nullptr;
  // Filled by the recording states in the order they run, and emptied by the tests themselves.
  std::vector<TGuiStateRun> Runs;
  TGuiMouse Mouse{nullptr};
  Double Time = 0;
};

}  // namespace

TEST_F(TGuiRootTest, TheLayersComeFirstInDrawingOrderAndTheRootNamesThemByTheirHandles)
{
  ASSERT_EQ(Root->Count(), 3);
  // A later child is drawn over an earlier one, so layer 1 comes out on top although it has the
  // lowest number.
  EXPECT_EQ(Root->GetChild(0), Root->Layer2());
  EXPECT_EQ(Root->GetChild(1), Root->Layer3());
  EXPECT_EQ(Root->GetChild(2), Root->Layer1());
  EXPECT_EQ(Root->GuiHandle(Root), -4);
  EXPECT_EQ(Root->GuiHandle(Root->Layer1()), -1);
  EXPECT_EQ(Root->GuiHandle(Root->Layer2()), -2);
  EXPECT_EQ(Root->GuiHandle(Root->Layer3()), -3);
  // Every frame the layers take the viewport's size; freeing the children keeps them.
  Step(0.01);
  EXPECT_EQ(Root->Layer1()->LogicWidth(), 320);
  EXPECT_EQ(Root->Layer3()->LogicHeight(), 240);
  AddButton(10, 10);
  Root->FreeChildren();
  Root->ClearElements();
  EXPECT_EQ(Root->Count(), 3);
  // The button is gone from layer 1, but the layer itself is still a child of the root.
  EXPECT_EQ(Root->Layer1()->Count(), 0);
}

TEST_F(TGuiRootTest, ClickingAButtonTwiceWithinTheDoubleDelayReportsTheDoublePressSequence)
{
  TXButton* B = AddButton(10, 10);
  const String Handle = IntToStr(Root->GuiHandle(B));
  // The clicks start 0.1 s apart, well inside the double delay. (20, 20) lies on the button, which
  // covers 10 to 50 by 10 to 30.
  for (int Click = 0; Click < 2; ++Click) {
    Mouse.Down(20, 20);
    Mouse.Up(20, 20);
    Step(0.1);
  }
  std::vector<TGuiStateRun> Presses;
  // Keeps the reports about the button itself; the hook event state reports the same mouse events
  // under another Status.
  for (const TGuiStateRun& R : Runs)
    if (R.Param("Status") == "button")
      Presses.push_back(R);
  ASSERT_EQ(Presses.size(), 6u);
  // State, Press and Double of the expected runs. In the second click the press and the click say
  // "1", but the release still says "0".
  const char* Expected[6][3] = {{"StateOnPressGUI", "d", "0"},   {"StateOnUnPressGUI", "u", "0"},
                                {"StateOnClickGUI", "c", "0"},   {"StateOnPressGUI", "d", "1"},
                                {"StateOnUnPressGUI", "u", "0"}, {"StateOnClickGUI", "c", "1"}};
  for (size_t I = 0; I < 6; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Presses[I].State, Expected[I][0]);
    EXPECT_EQ(Presses[I].Param("Press"), Expected[I][1]);
    EXPECT_EQ(Presses[I].Param("Double"), Expected[I][2]);
    EXPECT_EQ(Presses[I].Param("ElementHandle"), Handle);
    EXPECT_EQ(Presses[I].Param("Tag"), "7");
    EXPECT_EQ(Presses[I].Param("Key"), "LButton");
  }
  // Past the delay the pairing is gone; a right press says so in Key.
  Step(0.6);
  Runs.clear();
  Mouse.Down(20, 20, mbRight);
  Mouse.Up(20, 20, mbRight);
  ASSERT_FALSE(RunsOf(gsOnPressGUI).empty());
  EXPECT_EQ(RunsOf(gsOnPressGUI)[0].Param("Double"), "0");
  EXPECT_EQ(RunsOf(gsOnPressGUI)[0].Param("Key"), "RButton");
  // The button's own state wins over the root's.
  Root->SetElementState(B, "StateOnChange");
  EXPECT_EQ(Root->GetElementState(B), "StateOnChange");
  Runs.clear();
  Mouse.Down(20, 20);
  // StateOnChange has taken the place of the root's press state, while the hook state runs after
  // it as before.
  EXPECT_EQ(GuiStatesRun(Runs), (std::vector<String>{"StateOnChange", "StateOnGUIHookEvent"}));
  EXPECT_EQ(Runs.back().Param("Status"), "geMouseDown");
}

TEST_F(TGuiRootTest, AHeldLetterInAFocusedControlStrikesAtOnceThenAfterTenRepeatDelaysThenEveryDelay)
{
  // Frames of 0.125 s and a delay of 0.25 s keep the timers exact.
  Root->SetKeyRepeatDelay(0.25f);
  // A bare control is enough here, since its handlers record what the root sends to it.
  auto* Edit = Scene.Add<TQVRBaseGuiControl>(Root->Layer1());
  PlaceGuiControl(Edit, 0, 0, 10, 10, {ceKeyPress, ceFocuseAble});
  Edit->SetFocused(true);
  std::vector<String> Log;
  std::vector<Integer> StrokeFrames;
  // Declared outside the loop because the stroke handler captures it by reference and notes the
  // frame in which it is called.
  Integer Frame = 0;
  Edit->OnKeyDown = [&](TQVRBaseGuiControl*, Word& K, Byte) { Log.push_back("down " + IntToStr(K)); };
  Edit->OnKeyUp = [&](TQVRBaseGuiControl*, Word& K, Byte) { Log.push_back("up " + IntToStr(K)); };
  Edit->OnKeyStroke = [&](TQVRBaseGuiControl*, Word&, Byte) { StrokeFrames.push_back(Frame); };
  Edit->OnKeyPress = [&](TQVRBaseGuiControl*, char& C) { Log.push_back(String("char ") + C); };
  TQVRKeyboard::PressKey('A');
  // 24 frames make 3 s: strokes in frame 1, in 1 + 20 = 21 and in 21 + 2 = 23. The next would fall
  // in frame 25.
  for (Frame = 1; Frame <= 24; ++Frame)
    Step(0.125);
  // Frame 1 at once; 2.5 s (20 frames) later; then every 0.25 s.
  EXPECT_EQ(StrokeFrames, (std::vector<Integer>{1, 21, 23}));
  EXPECT_EQ(Log.front(), "down 65");
  // One character for each stroke, in lower case because shift is not down.
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "char a"), 3);
  TQVRKeyboard::ReleaseKey('A');
  Step(0.125);
  // A second step after the release would reveal a key up that is reported twice.
  Step(0.125);
  EXPECT_EQ(Log.back(), "up 65");
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "up 65"), 1);
  // With the focus taken no key state runs from the frame step.
  EXPECT_TRUE(RunsOf(gsOnKeyDown).empty());
}

TEST_F(TGuiRootTest, WithoutAFocusedControlEveryHeldKeyRepeatsThroughTheKeyStateEachDelay)
{
  Root->SetKeyRepeatDelay(0.25f);
  TQVRKeyboard::PressKey('Q');
  TQVRKeyboard::PressKey('W');
  for (int Frame = 0; Frame < 4; ++Frame)
    Step(0.125);
  const std::vector<TGuiStateRun> Keys = RunsOf(gsOnKeyDown);
  // Expired in frames 1 and 3, each time once a key.
  ASSERT_EQ(Keys.size(), 4u);
  // "r" marks a repeat, and the handle 0 says that no element is concerned.
  for (const TGuiStateRun& K : Keys) {
    EXPECT_EQ(K.Param("Press"), "r");
    EXPECT_EQ(K.Param("Status"), "key");
    EXPECT_EQ(K.Param("ElementHandle"), "0");
  }
  // Within one expiry the keys come in the order of their codes, Q (81) before W (87).
  EXPECT_EQ(Keys[0].Param("Tag"), "81");
  EXPECT_EQ(Keys[1].Param("Tag"), "87");
  // Key messages come from the game manager.
  Runs.clear();
  Root->DoKeyUp('W');
  // The frame steps recorded repeats alone; the up message comes from this direct call, although
  // the keyboard still holds W as down.
  ASSERT_EQ(Runs.size(), 1u);
  EXPECT_EQ(Runs[0].Param("Press"), "u");
}

TEST_F(TGuiRootTest, ShortcutsFollowTheirRequiredAndExcludedModifiersAndTheirPressKinds)
{
  // Holds CTRL as well, although it is used for CTRL+S: a required modifier is taken out of the
  // excluded ones, as the check of Excluded below confirms.
  const String AllOthers = "SHIFT+CTRL+ALT+LBUTTON+RBUTTON+MBUTTON";
  Root->RegisterShortcut("CTRL+S", AllOthers, false, 3, "StateOnChange", "save", spiDown);
  Root->RegisterShortcut("CTRL+L", "", false, 4, "StateOnChange", "load", spiDown);
  Root->RegisterShortcut("F2", AllOthers, false, 5, "StateOnChange", "up", spiUp);
  Root->RegisterShortcut("F3", AllOthers, false, 6, "StateOnChange", "repeat", spiRepeat);
  // Refused: no state, no name, spiNone.
  Root->RegisterShortcut("F4", "", false, 0, " ", "x", spiDown);
  Root->RegisterShortcut("F4", "", false, 0, "StateOnChange", "", spiDown);
  Root->RegisterShortcut("F4", "", false, 0, "StateOnChange", "x", spiNone);
  // Four of the seven registrations were accepted.
  EXPECT_EQ(Root->ShortcutCount(), 4);
  // Empties Runs on the way out, so each call answers what happened since the one before.
  auto Names = [&] {
    std::vector<String> N;
    for (const TGuiStateRun& R : RunsOf(gsOnChange))
      N.push_back(R.Param("Name") + ":" + R.Param("Press"));
    Runs.clear();
    return N;
  };
  // An unknown key name is key 0, which always reads as down: the shortcut is active at once.
  Root->RegisterShortcut("NOKEY", "", false, 0, "StateOnChange", "x", spiDown);
  EXPECT_EQ(Root->ShortcutCount(), 5);
  Root->ProcessShortcuts();
  EXPECT_EQ(Names(), std::vector<String>{"x:d"});
  // Taken away at once, because a shortcut that reads as held would mix into the checks that
  // follow.
  Root->UnregisterShortcut("x");

  Key(VK_CONTROL, true);
  Key('S', true);
  EXPECT_EQ(Names(), std::vector<String>{"save:d"});
  Key('S', false);
  Key(VK_SHIFT, true);
  Key('S', true);
  EXPECT_TRUE(Names().empty());                          // shift is excluded
  Key('L', true);
  EXPECT_EQ(Names(), std::vector<String>{"load:d"});     // the ignore-shift variant fires
  Key('L', false);
  Key('S', false);
  Key(VK_SHIFT, false);
  Key(VK_CONTROL, false);
  ASSERT_TRUE(RunsOf(gsOnChange).empty());

  // 0x71 is the virtual key code of F2 and 0x72 that of F3. A shortcut of kind spiUp stays silent
  // on the press and fires on the release.
  Key(0x71, true);
  EXPECT_TRUE(Names().empty());
  Key(0x71, false);
  EXPECT_EQ(Names(), std::vector<String>{"up:u"});

  Root->SetKeyRepeatDelay(0.25f);
  Key(0x72, true);
  // The first "r" comes with the press itself; the delays count from there.
  EXPECT_EQ(Names(), std::vector<String>{"repeat:r"});
  Integer Repeats = 0;
  // 24 frames of 0.125 s make 3 s. The first repeat needs ten delays, 2.5 s, which leaves room for
  // two in all.
  for (int Frame = 0; Frame < 24; ++Frame) {
    Step(0.125);
    Repeats += Integer(Names().size());
    // Frame 18 is the nineteenth, at 2.375 s and so still short of 2.5 s.
    if (Frame == 18) {
      EXPECT_EQ(Repeats, 0);                             // the first after ten delays
    }
  }
  EXPECT_EQ(Repeats, 2);
  // The lookup ignores case, and so does the removal by "Save" below. The entry is read before it
  // is unregistered and not after.
  const TXShortCutInfo* Save = Root->FindShortcut("SAVE");
  ASSERT_NE(Save, nullptr);
  EXPECT_EQ(Save->Tag, 3);
  EXPECT_EQ(Save->Excluded & cGuiCtrl, 0);               // required bits are never excluded
  Root->UnregisterShortcut("Save");
  EXPECT_EQ(Root->FindShortcut("save"), nullptr);
  EXPECT_EQ(TXBaseControl::StrToShortcutPressKind("SPIUP"), spiUp);
  // An unknown word gives spiNone, the kind that RegisterShortcut refuses.
  EXPECT_EQ(TXBaseControl::StrToShortcutPressKind("other"), spiNone);
}

TEST_F(TGuiRootTest, AnElementRemovedByItsOwnStateOrDuringTheDispatchIsFreedAtTheNextFrameStep)
{
  TXButton* B = AddButton(10, 10);
  auto* Quit = new TGuiRecordingState("Quit", Runs);
  Root->StateMachine()->AddState(Quit);
  Root->SetElementState(B, "Quit");
  bool Freed = false;
  // FreeNotification makes a component tell the watcher with opRemove when it is destroyed, which
  // shows the moment of freeing without touching the freed button.
  struct TWatch : TComponent
  {
    explicit TWatch(bool& AFreed) : TComponent(nullptr), Freed(AFreed) {}
    void Notification(TComponent* A, TOperation O) override
    {
      // The component is not compared, as the watcher is registered with the button alone.
      if (O == opRemove && A)
        Freed = true;
    }
    bool& Freed;
  } Watch(Freed);
  B->FreeNotification(&Watch);
  // The button is removed from inside its own press, while the root is still passing the event on.
  // Freeing it there would pull it from under its caller.
  Quit->OnRun = [&] { Root->HideLayer(B); };
  Mouse.Down(20, 20);
  Mouse.Up(20, 20);
  // After the dispatch the button is detached, hidden and queued, but still alive, so B may still
  // be used until the next step.
  EXPECT_FALSE(Freed);
  EXPECT_EQ(Root->RemovalQueueCount(), 1);
  EXPECT_EQ(B->Parent(), nullptr);
  EXPECT_FALSE(B->Visible());
  Root->HideLayer(B);                                    // queued once
  Root->HideLayer(Root->Layer1());                       // the layers stay
  EXPECT_EQ(Root->RemovalQueueCount(), 1);
  Services.Run = false;                                  // the queue goes also outside run mode
  Step(0.01);
  EXPECT_TRUE(Freed);
  EXPECT_EQ(Root->RemovalQueueCount(), 0);
  EXPECT_EQ(Root->Layer1()->Count(), 0);
}

TEST_F(TGuiRootTest, TheProgressStateRunsWhenTheAccumulatorPassesOneAndKeepsOnlyTheFraction)
{
  struct TCase
  {
    std::vector<Double> Frames;
    std::vector<size_t> RunAfter;                        // the frames (1-based) that run the state
    // What the accumulator holds after the last frame.
    Double Left;
  };
  // First case: four frames of 0.3 give 1.2, the state runs and 0.2 stays; the fifth frame makes
  // it 0.5. In the last case 3.0 runs the state once and the other whole units are dropped.
  const TCase Cases[] = {
      {{0.3, 0.3, 0.3, 0.3, 0.3}, {4}, 0.5},
      {{0.5, 0.5}, {}, 1.0},                             // exactly one does not run it yet
      {{3.0}, {1}, 0.0},                                 // one long frame runs it once
  };
  Root->SetProgressEnabled(true);
  for (const TCase& C : Cases) {
    // Loading a zero accumulator starts each case afresh; the remainder of the case before would
    // shift the frame in which the state runs.
    const String Text = "section.begin\r\nProgressDeltaTime = 0\r\nsection.end\r\n";
    TMemoryStream Settings;
    Settings.WriteBuffer(Text.data(), Integer(Text.size()));
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    Settings.SetPosition(0);
    Root->LoadSettings(&Settings);
    std::vector<size_t> Ran;
    for (size_t F = 0; F < C.Frames.size(); ++F) {
      Runs.clear();
      Step(C.Frames[F]);
      if (!RunsOf(gsProgressGUI).empty())
        Ran.push_back(F + 1);
    }
    EXPECT_EQ(Ran, C.RunAfter);
    // Compared with a tolerance because sums of 0.3 are not exact in binary.
    EXPECT_NEAR(Root->ProgressAccumulator(), C.Left, 1e-9);
  }
}

TEST_F(TGuiRootTest, SettingsReadBackAndAMissingIntervalIsTheDefaultAndTheAccumulatorKeepsItsFraction)
{
  Root->SetProgressInterval(250);
  Root->SetKeyDoubleDelay(0.75f);
  Root->SetStateName(gsOnHintGUI, "Hinted");
  TMemoryStream Saved;
  Root->SaveSettings(&Saved);
  // The name and the delay are changed after saving, so the old values can only come back from the
  // stream.
  Root->SetStateName(gsOnHintGUI, "");
  Root->SetKeyDoubleDelay(0.5f);
  Saved.SetPosition(0);
  Root->LoadSettings(&Saved);
  EXPECT_EQ(Root->StateName(gsOnHintGUI), "Hinted");
  EXPECT_EQ(Root->ProgressInterval(), 250);
  EXPECT_FLOAT_EQ(Root->KeyDoubleDelay(), 0.75f);

  // Leaves out the interval, the hint state and the double delay to show the two treatments of a
  // missing key: the interval falls back to its default, the others stay as they are.
  const String Text = "section.begin\r\nProgressDeltaTime = 0.25\r\nStateOnKeyDown = Keys\r\nsection.end\r\n";
  TMemoryStream Other;
  Other.WriteBuffer(Text.data(), Integer(Text.size()));
  Other.SetPosition(0);
  Root->LoadSettings(&Other);
  EXPECT_EQ(Root->ProgressInterval(), 1000);             // missing: the default, not the last value
  EXPECT_DOUBLE_EQ(Root->ProgressAccumulator(), 0.25);   // a double, not an integer
  EXPECT_EQ(Root->StateName(gsOnKeyDown), "Keys");
  EXPECT_EQ(Root->StateName(gsOnHintGUI), "Hinted");     // missing state keys keep theirs
  EXPECT_FLOAT_EQ(Root->KeyDoubleDelay(), 0.75f);

  // A stream that does not parse changes nothing.
  TMemoryStream Broken;
  // The 15 bytes are one opening line, so the section is never closed and parsing fails.
  Broken.WriteBuffer("section.begin\r\n", 15);
  Broken.SetPosition(0);
  Root->LoadSettings(&Broken);
  EXPECT_EQ(Root->StateName(gsOnKeyDown), "Keys");
}

TEST_F(TGuiRootTest, TheCameraControlLetsPressesThroughAndTakesTheMouseInsideItsRectangle)
{
  // The button covers 100 to 140 by 100 to 120 and lies wholly under the camera control, which
  // covers 80 to 180 by 80 to 140.
  TXButton* B = AddButton(100, 100);
  // On the root itself, so that it is offered the mouse before the button on layer 1.
  auto* Cam = dynamic_cast<TXGUICameraControl*>(Root->HookControlEvents("cam", "TXGUICameraControl", Root, 4));
  ASSERT_NE(Cam, nullptr);
  PlaceGuiControl(Cam, 80, 80, 100, 60);
  Root->SetCameraControl(Cam);
  Scene.Render();
  std::vector<TPoint> Moves;
  Cam->OnMouseMove = [&](TQVRBaseGuiControl*, Byte, Integer AX, Integer AY) { Moves.push_back({AX, AY}); };
  // False means not taken, so the dispatch goes on to the next control.
  EXPECT_FALSE(Cam->MouseDown(Root, mbLeft, 0, 120, 110));
  EXPECT_FALSE(Cam->MouseUp(Root, mbLeft, 0, 120, 110));

  Runs.clear();
  Mouse.Move(120, 110);
  EXPECT_EQ(GetMouseGuiControl(), Cam);
  ASSERT_EQ(RunsOf(gsOnMouseEnterGUI).size(), 1u);
  EXPECT_EQ(RunsOf(gsOnMouseEnterGUI)[0].Param("ElementHandle"), IntToStr(Root->GuiHandle(Cam)));
  // The handler gets screen coordinates, not ones counted from the corner of the control at (80,
  // 80).
  EXPECT_EQ(Moves, (std::vector<TPoint>{{120, 110}}));
  // A press over it reaches the button behind it.
  Runs.clear();
  Mouse.Down(120, 110);
  Mouse.Up(120, 110);
  ASSERT_FALSE(RunsOf(gsOnPressGUI).empty());
  EXPECT_EQ(RunsOf(gsOnPressGUI)[0].Param("ElementHandle"), IntToStr(Root->GuiHandle(B)));
  // Leaving its rectangle lets the mouse go.
  Cam->MouseMove(Root, 0, 10, 10);
  // (10, 10) is outside the rectangle. The move is sent to the control directly, so it has to
  // release the mouse by itself.
  EXPECT_NE(GetMouseGuiControl(), Cam);
  EXPECT_FALSE(RunsOf(gsOnMouseLeaveGUI).empty());
  // Freeing the root's children clears it.
  Root->FreeChildren();
  // The root drops its pointer along with the freed control.
  EXPECT_EQ(Root->CameraControl(), nullptr);
}

TEST_F(TGuiRootTest, LayerTwoTakesTheMouseOverEmptySpotsAndTheHintFollowsARestOfOneSecond)
{
  Mouse.Move(200, 200);
  ASSERT_EQ(RunsOf(gsOnMouseEnterGUI).size(), 1u);
  EXPECT_EQ(RunsOf(gsOnMouseEnterGUI)[0].Param("ElementHandle"), "-2");
  EXPECT_EQ(GetMouseGuiControl(), Root->Layer2());
  // Layer 2 holds the mouse, yet a layer does not count as a hovered control.
  EXPECT_EQ(Root->GetHoveredControl(), nullptr);
  Runs.clear();
  // The press is answered as taken, so it does not fall through to what lies behind the GUI, but
  // no press or click state runs for it.
  EXPECT_TRUE(Mouse.Down(200, 200));
  Mouse.Up(200, 200);
  EXPECT_TRUE(RunsOf(gsOnPressGUI).empty());
  EXPECT_TRUE(RunsOf(gsOnClickGUI).empty());

  TXButton* B = AddButton(10, 10);
  Runs.clear();
  Mouse.Move(20, 20);
  EXPECT_EQ(Root->GetHoveredControl(), B);
  ASSERT_EQ(RunsOf(gsOnMouseLeaveGUI).size(), 1u);
  EXPECT_EQ(RunsOf(gsOnMouseLeaveGUI)[0].Param("ElementHandle"), "-2");
  // Twelve steps of 0.1 s pass the second of rest once; the hint must come a single time although
  // the mouse keeps resting.
  for (int Frame = 0; Frame < 12; ++Frame)
    Step(0.1);
  ASSERT_EQ(RunsOf(gsOnHintGUI).size(), 1u);
  EXPECT_EQ(RunsOf(gsOnHintGUI)[0].Param("ElementHandle"), IntToStr(Root->GuiHandle(B)));
}

// The mini-map as the root holds it: child 0, drawn under the layers, passed by the input, stepped
// in run mode only, kept when the elements go and freed with the root or a new mini-map.
TEST_F(TGuiRootTest, TheRootOwnsTheMiniMapAsChildZeroDrawnUnderTheLayersAndSteppedInRunModeOnly)
{
  // Its destructor writes through Freed, so the pointer has to be set before the map can be freed.
  struct TWatchedMiniMap : TXMiniMap
  {
    bool* Freed = nullptr;
    ~TWatchedMiniMap() override { *Freed = true; }
  };
  bool Freed = false;
  auto* Map = new TWatchedMiniMap;
  Map->Freed = &Freed;
  // The item is added first, so that AddPrimitive finds "unit" and does not answer null.
  Map->PrimitiveItems().Add("unit");
  TXPrimitive* P = Map->AddPrimitive("unit");
  ASSERT_NE(P, nullptr);
  P->SetBlink(3, 0.5f);
  // The root owns the map from here on; the test never deletes it.
  Root->SetMiniMap(Map);
  ASSERT_EQ(Root->Count(), 4);
  EXPECT_EQ(Root->GetChild(0), Map);
  EXPECT_EQ(Root->GetChild(1), Root->Layer2());
  Step(0.6);
  // The 0.6 s step passes one interval of 0.5 s and uses up one of three blinks. The same step
  // outside run mode changes nothing.
  EXPECT_EQ(P->BlinkCount, 2);
  Services.Run = false;
  Step(0.6);
  EXPECT_EQ(P->BlinkCount, 2);
  Services.Run = true;

  // Shown in its own white over the bottom-left 256 x 256, under a red element of layer 1.
  Map->SetUseCustomMaterial(true);
  Map->CustomMaterial()->GetTexture()->SetDisabled(true);
  Map->SetVisible(true);
  AddGuiColourMaterial(Scene.Library, "red", 0xFF0000);
  auto* Over = Root->Layer1()->AddNewChild<TQVRImageGuiControl>();
  // On the 240 high screen the map fills x 0 to 255 over the full height, so this element lies
  // wholly on it.
  PlaceGuiControl(Over, 10, 200, 20, 20);
  Over->SetMaterialLibrary(&Scene.Library);
  Over->SetLibMaterialName("red");
  Scene.Render();
  EXPECT_EQ(Scene.ScreenColor(100, 150), 0xFFFFFFu) << Scene.LitPicture();
  EXPECT_EQ(Scene.ScreenColor(20, 210), 0xFF0000u);
  // x 300 is right of the map, where the background stays black.
  EXPECT_EQ(Scene.ScreenColor(300, 50), 0u);
  Runs.clear();
  Mouse.Down(100, 150);
  Mouse.Up(100, 150);
  EXPECT_EQ(GetMouseGuiControl(), Root->Layer2()) << "the mini-map takes no input through the dispatch";
  Map->SetUseCustomMaterial(false);
  EXPECT_TRUE(Root->IsOnMiniMap(100, 150)) << "shown, also before it has a picture";
  EXPECT_FALSE(Root->IsOnMiniMap(300, 150));
  Map->SetVisible(false);
  EXPECT_FALSE(Root->IsOnMiniMap(100, 150));

  Root->ClearElements();
  Root->FreeChildren();
  // The map and the three layers survive both ways of emptying the root.
  EXPECT_EQ(Root->Count(), 4);
  EXPECT_EQ(Root->MiniMap(), Map);
  EXPECT_FALSE(Freed);
  Root->SetMiniMap(new TXMiniMap);
  EXPECT_TRUE(Freed);
  EXPECT_EQ(Root->GetChild(0), Root->MiniMap());
  // Setting null frees the map and leaves no gap, so the layers are the three children again.
  Root->SetMiniMap(nullptr);
  EXPECT_EQ(Root->Count(), 3);
}

TEST_F(TGuiRootTest, OutsideRunModeNothingButTheRemovalQueueAdvances)
{
  Services.Run = false;
  Root->SetProgressEnabled(true);
  TQVRKeyboard::PressKey('Q');
  Root->RequestRestart();
  // Five seconds in all, long enough for key repeats and the progress state to show if they ran.
  for (int Frame = 0; Frame < 10; ++Frame)
    Step(0.5);
  EXPECT_TRUE(Runs.empty());
  // A request made outside run mode is dropped, not kept until later, so it is made again below.
  EXPECT_FALSE(Root->RestartRequested());
  Services.Run = true;
  Root->RequestRestart();
  // Released first, so that no key state mixes into the restart sequence.
  TQVRKeyboard::ReleaseKey('Q');
  Step(0.01);
  EXPECT_EQ(GuiStatesRun(Runs), (std::vector<String>{"StateDestroyGUI", "StateCreateGUI", "StateUpdateGUI"}));
}

TEST_F(TGuiRootTest, CommandsAskTheBeforeStateAndLanNewsSetTheirCodeAndClient)
{
  TGuiRecordingState* Before = AddRecordingStates(*Root->StateMachine(), {"Refuse"}, Runs);
  // A result of 0 set by the state refuses the command.
  Before->OnRun = [] { XSetIntStateMachineResult(0); };
  Root->SetStateName(gsOnBeforeCmdExecute, "Refuse");
  EXPECT_FALSE(Root->DoBeforeCmdExecute(2));
  EXPECT_EQ(Runs.back().Param("Tag"), "2");
  Root->SetStateName(gsOnBeforeCmdExecute, "StateOnBeforeCmdExecute");
  // The 0 left by "Refuse" does not carry over to the next command.
  EXPECT_TRUE(Root->DoBeforeCmdExecute(1));
  Root->SetStateName(gsOnBeforeCmdExecute, "");
  // 5 is a marker: without a state the command is allowed and the result must not even be reset.
  XSetIntStateMachineResult(5);
  EXPECT_TRUE(Root->DoBeforeCmdExecute(1));
  EXPECT_EQ(XIntStateMachineResult(), 5);                // untouched without a state

  Root->DoProcessSelection(false);
  EXPECT_EQ(Runs.back().Param("Status"), "rect");
  Root->DoLanClientConnected(17);
  EXPECT_EQ(Runs.back().State, "StateOnLanChange");
  EXPECT_EQ(Runs.back().Param("Tag"), "17");
  EXPECT_EQ(Root->LanEvent(), 4);
  Root->DoLanServerListChanged();                        // no client for the server list
  EXPECT_EQ(Runs.back().Param("Tag"), "17");
  EXPECT_EQ(Root->LanEvent(), 9);
  // Each routine's code, and the tag it gives (the end reason, a client's ID, or none).
  const struct {
    std::function<void()> Event;
    Integer Code;
    const char* Tag;
  } Events[] = {
      {[&] { Root->DoLanReady(); }, 1, "17"},
      {[&] { Root->DoLanTerminated(3); }, 2, "3"},
      {[&] { Root->DoLanClientDisconnected(0); }, 3, "0"},
      {[&] { Root->DoLanClientConnected(8); }, 4, "8"},
      {[&] { Root->DoLanError(5); }, 5, "5"},
      {[&] { Root->DoLanStateReceived(6); }, 6, "6"},
      {[&] { Root->DoLanClientInfoChanged(7); }, 7, "7"},
      {[&] { Root->DoLanChange(24); }, 24, "7"},
  };
  // The order of the rows matters. DoLanReady gives no tag of its own and still shows the 17 set
  // above, and DoLanChange at the end shows the 7 of the row before it.
  for (const auto& E : Events) {
    E.Event();
    EXPECT_EQ(Root->LanEvent(), E.Code);
    EXPECT_EQ(Runs.back().Param("Tag"), E.Tag) << E.Code;
  }
  Root->SetStateName(gsOnLanChange, "");
  Root->DoLanError(5);
  EXPECT_EQ(Root->LanEvent(), 24);                       // untouched without a state
}

TEST_F(TGuiRootTest, AStateThatReloadsTheGuiFreesItsOwnMachineSafely)
{
  TGuiRecordingState* Reload = AddRecordingStates(*Root->StateMachine(), {"Reload"}, Runs);
  // Clearing the machine frees the running state itself.
  Reload->OnRun = [this] { Root->StateMachine()->Clear(); };
  Root->SetStateName(gsCreateGUI, "Reload");
  Root->DoCreateGUI();
  // The record lies in the fixture's own list, so it can be read although the state that made it
  // is gone.
  EXPECT_EQ(Runs.back().State, "Reload");
  EXPECT_EQ(Root->StateMachine()->GetStateCount(), 0);
  Root->DoCreateGUI();                                   // an unknown state runs nothing
}

TEST_F(TGuiRootTest, TheMapBlockHoldsTheSettingsNameAndRefusesNamesThatDoNotFit)
{
  TMemoryStream Block;
  Root->SaveToMapStream(&Block);
  // Four bytes of length, no text and eight of padding.
  EXPECT_EQ(Block.Size(), 12);                           // empty name and the eight zero bytes
  Block.SetPosition(0);
  Root->LoadFromMapStream(&Block);
  EXPECT_EQ(Block.Position(), 12);

  // ALength is the length written into the block, AText the number of text bytes really there, so
  // the two can be made to disagree.
  const auto Named = [](Integer ALength, Integer AText, Integer APadding) {
    auto S = std::make_unique<TMemoryStream>();
    S->WriteBuffer(&ALength, 4);
    for (Integer I = 0; I < AText + APadding; ++I)
      S->WriteBuffer("\0", 1);
    S->SetPosition(0);
    return S;
  };
  EXPECT_THROW(Root->LoadFromMapStream(Named(-1, 0, 8).get()), EReadError);
  // 20 bytes are announced, but 10 + 8 = 18 follow.
  EXPECT_THROW(Root->LoadFromMapStream(Named(20, 10, 8).get()), EReadError);      // past the end
  EXPECT_THROW(Root->LoadFromMapStream(Named(4097, 4097, 8).get()), EReadError);  // above 4 KiB
  // 4 + 4 + 7 = 15 bytes, one short of a complete block.
  EXPECT_THROW(Root->LoadFromMapStream(Named(4, 4, 7).get()), EReadError);        // no padding
  // The stream holds all 12 bytes, but the limit of 6 passed along ends the block inside the
  // padding.
  EXPECT_THROW(Root->LoadFromMapStream(Named(0, 0, 8).get(), 6), EReadError);     // the block ends first
  auto Missing = Named(4, 4, 8);
  Root->LoadFromMapStream(Missing.get());                // a file that is not there: nothing
  // The block is read to its end, 4 + 4 + 8 = 16, even if the file is missing, so whatever follows
  // in the map stream stays in step.
  EXPECT_EQ(Missing->Position(), 16);
}
