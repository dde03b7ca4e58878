/*
 * Checks the debug log: its numbered and coloured lines, indentation, time stamps, sink,
 * assertions and debug keys, then its menus and the control window for debug values. Logged text
 * goes to one shared window and, if set, to a sink; hiding the window makes the log drop lines.
 * This state is global, so the fixture resets it around each test and supplies a clock that moves
 * only on request. The tests need no display and read the results from the window objects.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qvrbase/core/debug_log.h"
#include "test_support.h"

namespace {

// A fresh log with a plain window model and a clock that only moves when told to.
class TDebugLogTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The hidden state outlives a window, so it is cleared before a new one is made; otherwise the
    // new window could start hidden and drop its lines.
    SetDebugWindowHidden(false);
    FreeDebugWindow();
    DebugLogDepthReset();
    ClearDebugKeys();
    SetDebugLogClock([this] { return FClock; });
    // Has to follow SetDebugLogClock: the reset takes its start time from the current clock, and
    // the first step would otherwise be measured from another one.
    DebugTimeLogReset();
    Window = CreateDebugWindow(nullptr);
  }
  void TearDown() override
  {
    FreeDebugWindow();
    // The clock function refers to this fixture, so it must be removed before the fixture is
    // destroyed.
    SetDebugLogClock(nullptr);
    SetDebugAssertPrompt(nullptr);
    SetDebugWindowHidden(false);
    DebugLogDepthReset();
    ClearDebugKeys();
  }
  // TDateTime counts days, and a day has 86400000 milliseconds.
  void Advance(double AMilliseconds) { FClock += AMilliseconds / 86400000.0; }
  // Needs at least one line in the window.
  const String& LastLine() const { return Window->Line(Window->LineCount() - 1).Text; }

  // Belongs to the log, not to the fixture. FreeDebugWindow leaves this pointer dangling, so a
  // test that frees the window must not use it until it is set again.
  TDebugWindow* Window = nullptr;

private:
  TDateTime FClock = 46000.5;
};

}  // namespace

TEST_F(TDebugLogTest, LinesCarryTheirNumberAndTheFirstThousandAreThreeWide)
{
  // The caller gets the bare message back; the number exists in the window alone.
  EXPECT_EQ(DebugLog("hello"), "hello");
  EXPECT_EQ(Window->Line(0).Text, "  0 hello");
  // Together with hello this makes 1001 lines, numbered 0 to 1000. Numbers are padded to three
  // places and the last simply takes a fourth.
  for (int I = 1; I < 1001; ++I)
    DebugLog("x");
  EXPECT_EQ(Window->Line(999).Text.substr(0, 4), "999 ");
  EXPECT_EQ(Window->Line(1000).Text.substr(0, 5), "1000 ");
  // The newest line becomes the selected one.
  EXPECT_EQ(Window->ItemIndex(), 1000);
}

TEST_F(TDebugLogTest, EachRoutinePaintsItsLineInItsOwnColours)
{
  struct TCase { std::function<void()> Log; TDebugLogKind Kind; TDebugLogColors Colors; };
  // System colours have 0xFF in the top byte and an index in the lowest. The other values are
  // blue, green, red from high to low, so 0x000080 is a dark red and 0x800000 a dark blue.
  const TColor Window = TColor(0xFF000005u), GrayText = TColor(0xFF000011u), InfoBk = TColor(0xFF000018u);
  const TCase Cases[] = {
    {[] { DebugLog("a"); }, dlkPlain, {0, Window}},
    {[] { DebugLogInfo("a"); }, dlkInfo, {GrayText, Window}},
    {[] { DebugLogInfoPair("a", "b"); }, dlkInfo, {GrayText, Window}},
    {[] { DebugErrorLog("a"); }, dlkError, {0xFFFFFF, 0x000080}},
    {[] { DebugErrorLogFmt("a %d", 1); }, dlkError, {0xFFFFFF, 0x000080}},
    {[] { DebugTimeLog("a"); }, dlkTime, {0, 0xC0DCC0}},
    {[] { DebugLogSeparator(); }, dlkTime, {0, 0xC0DCC0}},
    {[] { DebugLogOpen("a"); DebugLogDepthReset(); }, dlkOpen, {0, InfoBk}},
    {[] { DebugScriptLog("a"); }, dlkScript, {0xFFFFFF, 0x800000}},
    {[] { DebugScriptErrorLog("a"); }, dlkScriptError, {0x0000FF, 0x800000}},
    {[] { DebugScriptTimeLog("a"); }, dlkScriptTime, {0xC0DCC0, 0x800000}},
  };
  std::vector<TDebugLogKind> Kinds;
  SetDebugLogSink([&](TDebugLogKind AKind, const String&) { Kinds.push_back(AKind); });
  for (const TCase& C : Cases) {
    C.Log();
    EXPECT_EQ(Kinds.back(), C.Kind);
    // The local colour named Window hides the fixture's member, hence the explicit this.
    EXPECT_EQ(this->Window->Line(this->Window->LineCount() - 1).Colors, C.Colors) << int(C.Kind);
    EXPECT_EQ(DebugLogKindColors(C.Kind), C.Colors);
  }
  // The sink holds a reference to the local Kinds and has to go before the test returns.
  SetDebugLogSink(nullptr);
  EXPECT_EQ(DebugLogKindColors(dlkAssert), (TDebugLogColors{0xFFFFFF, 0x0000FF}));
}

TEST_F(TDebugLogTest, NestedOpensIndentTheLinesBetweenTheBraces)
{
  DebugLogOpen("load");
  DebugLog("inside");
  DebugLogClose();
  DebugLog("after");
  // The opening line is written before the depth grows and the closing line after it has shrunk,
  // so both braces stand at the outer level. Each level indents by two spaces.
  EXPECT_EQ(Window->Line(0).Text, "  0 {    load");
  EXPECT_EQ(Window->Line(1).Text, "  1   inside");
  EXPECT_EQ(Window->Line(2).Text, "  2 }");
  EXPECT_EQ(Window->Line(3).Text, "  3 after");
}

TEST_F(TDebugLogTest, TheDepthStopsAtFourteenAndAtZero)
{
  for (int I = 0; I < 15; ++I)
    DebugLogOpen("level");
  EXPECT_EQ(DebugLogDepth(), 14);
  DebugLog("deep");
  EXPECT_EQ(LastLine(), String(" 15 ") + String(28, ' ') + "deep");
  DebugLogDepthReset();
  // A close without an open still writes its brace but leaves the depth at 0.
  DebugLogClose();
  EXPECT_EQ(DebugLogDepth(), 0);
  EXPECT_EQ(LastLine(), " 16 }");
}

TEST_F(TDebugLogTest, TimeLogsShowTheStepAndTheTotalAsMinutesSecondsAndMilliseconds)
{
  Advance(1234);
  EXPECT_EQ(DebugTimeLog("first"), "[00:01:234] TOTAL[00:01:234] first");
  Advance(61005);
  // 61005 ms are 1 minute, 1 second and 5 ms. The total adds the first step: 1234 + 61005 = 62239
  // ms.
  EXPECT_EQ(DebugTimeLog("second"), "[01:01:005] TOTAL[01:02:239] second");
  EXPECT_EQ(LastLine(), "  1 [01:01:005] TOTAL[01:02:239] second");
  Advance(10);
  // Returns the plain text, unlike DebugTimeLog, but its line carries the times. The step of 10 ms
  // shows that both routines share one time base.
  EXPECT_EQ(DebugScriptTimeLog("script"), "script");
  EXPECT_EQ(LastLine(), "  2 [00:00:010] TOTAL[01:02:249] script");
  DebugTimeLogReset();
  EXPECT_EQ(DebugTimeLog("reset"), "[00:00:000] TOTAL[00:00:000] reset");
}

TEST_F(TDebugLogTest, TheSeparatorIsTwoHundredTwentyDashes)
{
  DebugLogSeparator();
  EXPECT_EQ(LastLine(), "  0 " + String(220, '-'));
}

TEST_F(TDebugLogTest, WithoutAWindowTheRoutinesOnlyReturnTheirText)
{
  // Each routine must cope without a window and still return its text, so callers can use the
  // result in either case.
  FreeDebugWindow();
  EXPECT_EQ(DebugErrorLogFmt("%s failed (%d)", "load", 3), "load failed (3)");
  EXPECT_EQ(DebugLogInfoPair("Turn on : ", "a"), "Turn on : a");
  EXPECT_EQ(GetDebugWindow(), nullptr);
}

TEST_F(TDebugLogTest, ALineLoggedWhileHiddenIsNotThereWhenShownAgain)
{
  DebugLog("before");
  SetDebugWindowHidden(true);
  EXPECT_FALSE(Window->Visible());
  DebugLog("while hidden");
  SetDebugWindowHidden(false);
  EXPECT_TRUE(Window->Visible());
  DebugLog("after");
  ASSERT_EQ(Window->LineCount(), 2);
  // The dropped line used up no number, so numbering goes on with 1.
  EXPECT_EQ(Window->Line(1).Text, "  1 after");
}

TEST_F(TDebugLogTest, ClosingTheWindowHidesItAndDropsLines)
{
  // Closing only hides the window, so the pointer stays valid and CreateDebugWindow returns the
  // same object, still hidden.
  Window->Close();
  EXPECT_FALSE(Window->Visible());
  EXPECT_TRUE(DebugWindowHidden());
  DebugLog("dropped");
  EXPECT_EQ(Window->LineCount(), 0);
  EXPECT_EQ(CreateDebugWindow(nullptr), Window);
  EXPECT_FALSE(Window->Visible());
}

TEST_F(TDebugLogTest, TheSinkReceivesIndentedMessagesWithoutNumbers)
{
  std::vector<String> Lines;
  const TDebugLogSink Previous = SetDebugLogSink([&](TDebugLogKind, const String& AMessage) { Lines.push_back(AMessage); });
  // Setting a sink returns the one before it; here there was none.
  EXPECT_FALSE(Previous);
  EXPECT_TRUE(DebugLogHasSink());
  DebugLogOpen("a");
  DebugLog("b");
  // Removed before the comparison because the sink refers to the local Lines.
  SetDebugLogSink(nullptr);
  EXPECT_EQ(Lines, (std::vector<String>{"{    a", "  b"}));
}

TEST_F(TDebugLogTest, AnAssertionAsksAndCancelTurnsAskingOffUntilTheWindowIsShownAgain)
{
  std::vector<String> Asked;
  TDebugAssertAnswer Answer = daIgnore;
  // Answer is captured by reference, so changing the variable later changes the reply to the next
  // question.
  SetDebugAssertPrompt([&](const String& AText) { Asked.push_back(AText); return Answer; });
  DebugAssert(true, "fine");
  EXPECT_TRUE(Asked.empty());
  DebugAssert(false, "broken");
  const String Rule(23, '-');
  const String Text = "ASSERT\n\r" + Rule + "\n\rbroken\n\r" + Rule + "\n\rDebug It?";
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], Text + "\n\rCancel to disable assertion");
  // An assertion that is asked about leaves no line in the log.
  EXPECT_EQ(Window->LineCount(), 0);

  Answer = daCancel;
  // This one is still asked, and the answer turns asking off. The next failure goes to the log
  // instead, without the line about Cancel, so two questions and one line result.
  DebugAssert(false, "broken");
  EXPECT_TRUE(DebugAssertDialogsOff());
  DebugAssert(false, "broken");
  EXPECT_EQ(Asked.size(), 2u);
  ASSERT_EQ(Window->LineCount(), 1);
  EXPECT_EQ(Window->Line(0).Text, "  0 " + Text);
  EXPECT_EQ(Window->Line(0).Colors, DebugLogKindColors(dlkAssert));

  // Showing the window turns the questions on again, even though it was not hidden here.
  SetDebugWindowHidden(false);
  EXPECT_FALSE(DebugAssertDialogsOff());
  Answer = daYes;   // no debugger attached here: it continues
  DebugAssert(false, "broken");
  EXPECT_EQ(Asked.size(), 3u);
}

TEST_F(TDebugLogTest, WithoutAPromptAnAssertionIsLogged)
{
  DebugAssert(false, "unbound");
  ASSERT_EQ(Window->LineCount(), 1);
  EXPECT_NE(Window->Line(0).Text.find("unbound"), String::npos);
}

TEST_F(TDebugLogTest, DebugKeysTurnOnAndOffByListWithoutRegardToCase)
{
  DebugKeysOn("a;B");
  EXPECT_TRUE(IsDebugKeyOn("A"));
  EXPECT_TRUE(IsDebugKeyOn("b"));
  EXPECT_FALSE(IsDebugKeyOn("c"));
  // Blanks around a name and the empty entry after the last semicolon are ignored.
  DebugKeysOff(" b ;");
  EXPECT_FALSE(IsDebugKeyOn("B"));
  // Switching a key off keeps it in the list with the value 0, so it can still be offered in a
  // menu. ClearDebugKeys removes the entries themselves.
  ASSERT_EQ(DebugKeys().size(), 2u);
  EXPECT_EQ(DebugKeys()[1].Value, "0");
  ClearDebugKeys();
  EXPECT_FALSE(IsDebugKeyOn("a"));
  EXPECT_TRUE(DebugKeys().empty());
}

TEST_F(TDebugLogTest, TheWindowsKeyCommandsSwitchAndLogTheirChange)
{
  Window->DebugTurnOn("fog");
  EXPECT_TRUE(IsDebugKeyOn("FOG"));
  EXPECT_EQ(LastLine(), "  0 Turn on : fog");
  // The key is on at this point, so the toggle turns it off. Both commands log their change as an
  // info line.
  Window->ToggleDebugKey("fog");
  EXPECT_FALSE(IsDebugKeyOn("fog"));
  EXPECT_EQ(LastLine(), "  1 Turn off : fog");
  EXPECT_EQ(Window->Line(1).Colors, DebugLogKindColors(dlkInfo));
}

TEST_F(TDebugLogTest, HighlightFindAndClearWorkOnTheLines)
{
  for (const char* Text : {"alpha", "Beta", "gamma", "beta two"})
    DebugLog(Text);
  Window->SetItemIndex(0);
  // With index 0 selected the colours stay plain, while index 2 below changes to the assertion
  // colours and back.
  Window->ToggleHighlight();
  EXPECT_EQ(Window->Line(0).Colors, DebugLogKindColors(dlkPlain));
  Window->SetItemIndex(2);
  Window->ToggleHighlight();
  EXPECT_EQ(Window->Line(2).Colors, DebugLogKindColors(dlkAssert));
  Window->ToggleHighlight();
  EXPECT_EQ(Window->Line(2).Colors, DebugLogKindColors(dlkPlain));

  // Matches any part of a line in any letter case, so both Beta and beta two are coloured and
  // gamma is left alone.
  Window->HighlightContaining("BETA");
  EXPECT_EQ(Window->Line(1).Colors, DebugLogKindColors(dlkAssert));
  EXPECT_EQ(Window->Line(3).Colors, DebugLogKindColors(dlkAssert));
  EXPECT_EQ(Window->Line(2).Colors, DebugLogKindColors(dlkPlain));

  Window->SetItemIndex(0);
  // The search starts after the selected line, so repeated calls step from 0 to 1 and then to 3.
  // It does not wrap round, and a failed search leaves the selection where it was.
  EXPECT_TRUE(Window->FindNext("beta"));
  EXPECT_EQ(Window->ItemIndex(), 1);
  EXPECT_TRUE(Window->FindNext("beta"));
  EXPECT_EQ(Window->ItemIndex(), 3);
  EXPECT_FALSE(Window->FindNext("beta"));
  EXPECT_EQ(Window->ItemIndex(), 3);
  EXPECT_TRUE(Window->FindPrev("BETA"));
  EXPECT_EQ(Window->ItemIndex(), 1);
  EXPECT_FALSE(Window->FindPrev("beta"));

  Window->ClearLog();
  EXPECT_EQ(Window->LineCount(), 0);
  DebugLog("again");
  // Clearing also restarts the numbering.
  EXPECT_EQ(LastLine(), "  0 again");
}

TEST_F(TDebugLogTest, TheLogIsSavedOneLinePerLine)
{
  DebugLog("one");
  DebugLog("two");
  TTempFolder Folder;
  const String Path = Folder.Str() + "/log.txt";
  Window->SaveLog(Path);
  // Opened as binary so that the carriage returns can be compared; each line ends in CR LF on
  // every platform.
  std::ifstream File(Path, std::ios::binary);
  std::stringstream Content;
  Content << File.rdbuf();
  EXPECT_EQ(Content.str(), "  0 one\r\n  1 two\r\n");
  // SaveLog does not create a missing folder; it throws.
  EXPECT_THROW(Window->SaveLog(Folder.Str() + "/missing/log.txt"), EFCreateError);
}

TEST_F(TDebugLogTest, ADoubleClickOnTheCaptionFoldsAndUnfoldsTheWindow)
{
  Window->SetClientHeight(250);
  Window->CaptionDoubleClick();
  EXPECT_EQ(Window->ClientHeight(), 20);
  // The second double click restores 250, so folding has to remember the height it replaced.
  Window->CaptionDoubleClick();
  EXPECT_EQ(Window->ClientHeight(), 250);
  SetDebugWindowCaption("Scripts");
  EXPECT_EQ(Window->Caption(), "Scripts");
}

TEST_F(TDebugLogTest, AnInstalledFactoryMakesTheWindow)
{
  class TViewWindow : public TDebugWindow
  {
  public:
    using TDebugWindow::TDebugWindow;
    int Changes = 0;
  protected:
    void Changed() override { ++Changes; }
  };
  // The existing window has to go first, as CreateDebugWindow would return it and never ask the
  // factory.
  FreeDebugWindow();
  SetDebugWindowFactory([](TComponent* AOwner) { return std::make_unique<TViewWindow>(AOwner); });
  auto* View = dynamic_cast<TViewWindow*>(CreateDebugWindow(nullptr));
  // Withdrawn before the first assertion can leave the test, so later tests get the plain window
  // again.
  SetDebugWindowFactory(nullptr);
  ASSERT_NE(View, nullptr);
  DebugLog("seen");
  EXPECT_EQ(View->Changes, 1);
  // The fixture's old pointer was freed above and has to follow the new window.
  Window = View;
}

TEST_F(TDebugLogTest, TheKeysMenuShowsEverySwitchCheckedWhenOn)
{
  DebugKeysOn("fog;grid");
  DebugKeysOff("grid");
  const std::vector<TDebugMenuItem> Menu = DebugKeysMenu();
  // A key that was switched off is still listed, unchecked.
  ASSERT_EQ(Menu.size(), 2u);
  EXPECT_EQ(Menu[0].Caption, "fog");
  EXPECT_TRUE(Menu[0].Checked);
  EXPECT_FALSE(Menu[1].Checked);
}

TEST(DebugLogMenus, TheStateMachineMenuNestsTheStatesAfterEachParentState)
{
  // Edit and a separator always come first. A name starting with > opens a submenu that collects
  // the entries after it until the next such name; empty names and those starting with a dash
  // become disabled entries. The eight names thus give five top-level entries besides the fixed
  // two, and three nested ones.
  const std::vector<TDebugMenuItem> Menu = StateMachineMenu({"Reload", "", "-note", ">Tools", "Grid", "-off", ">More", "Last"});
  ASSERT_EQ(Menu.size(), 7u);
  EXPECT_EQ(Menu[0].Caption, "Edit");
  EXPECT_TRUE(Menu[0].Default);
  EXPECT_EQ(Menu[1].Caption, "-");
  EXPECT_EQ(Menu[2].Caption, "Reload");
  EXPECT_FALSE(Menu[3].Enabled);
  EXPECT_FALSE(Menu[4].Enabled);
  EXPECT_EQ(Menu[5].Caption, ">Tools");
  ASSERT_EQ(Menu[5].Items.size(), 2u);
  EXPECT_EQ(Menu[5].Items[0].Caption, "Grid");
  EXPECT_TRUE(Menu[5].Items[0].Enabled);
  EXPECT_FALSE(Menu[5].Items[1].Enabled);
  EXPECT_EQ(Menu[6].Caption, ">More");
  ASSERT_EQ(Menu[6].Items.size(), 1u);
  EXPECT_EQ(Menu[6].Items[0].Caption, "Last");
  EXPECT_EQ(StateMachineMenu({}).size(), 2u);
}

TEST(DebugLogMenus, TheCommandTableListsEveryCommandInMenuOrder)
{
  // The table is indexed by command, so it needs one row for each up to dwcStateMachine, the last.
  EXPECT_EQ(std::size(DebugWindowCommandTexts), std::size_t(dwcStateMachine) + 1);
  EXPECT_STREQ(DebugWindowCommandTexts[dwcFindPrev].PromptCaption, "Find next");
  EXPECT_STREQ(DebugWindowCommandTexts[dwcDebugTurnOn].PromptLabel, "Key name");
  EXPECT_EQ(DebugWindowCommandTexts[dwcClearLog].PromptCaption, nullptr);
  EXPECT_EQ(TDebugControlWindow::FloatCaption(7), "gDbgFloat7");
  EXPECT_EQ(TDebugControlWindow::BoolCaption(0), "gDbgBool0");
}

TEST(TDebugControlWindow, MinimumTwoMaximumFourAndValueThreePutTheTrackBarInTheMiddle)
{
  TDebugControlWindow* Control = ShowDebugControlWindow();
  Control->SetMinText(0, "2");
  Control->SetMaxText(0, "4");
  // (3 - 2) / (4 - 2) = 0.5, so the bar stands halfway.
  Control->ValueTextChanged(0, "3");
  const TDebugControlWindow::TFloatRow& Row = Control->Row(0);
  EXPECT_EQ(Row.TrackPosition, (Row.TrackMax - Row.TrackMin) / 2);
  EXPECT_EQ(DebugFloat(0), 3);
  FreeDebugControlWindow();
}

TEST(TDebugControlWindow, MovingTheTrackBarSetsTheValueAndItsText)
{
  TDebugControlWindow* Control = ShowDebugControlWindow();
  Control->SetMinText(1, "-1");
  Control->SetMaxText(1, "");   // no number: minimum + 1
  // The range is -1 to 0, and a quarter of the way along it is -0.75. Text set by the bar has four
  // decimals.
  Control->TrackChanged(1, Control->Row(1).TrackMax / 4);
  EXPECT_EQ(Control->Row(1).ValueText, "-0.7500");
  EXPECT_FLOAT_EQ(DebugFloat(1), -0.75f);
  Control->SetMinText(1, "5");
  Control->SetMaxText(1, "5");
  // Minimum and maximum are equal, so the position cannot be found by dividing by the range; the
  // bar goes to its start.
  Control->ValueTextChanged(1, "9");   // an empty range keeps the track bar in its range
  EXPECT_EQ(Control->Row(1).TrackPosition, Control->Row(1).TrackMin);
  Control->SetMinText(1, "0");
  Control->SetMaxText(1, "1");
  // A value above the maximum leaves the bar at its end.
  Control->ValueTextChanged(1, "7");
  EXPECT_EQ(Control->Row(1).TrackPosition, Control->Row(1).TrackMax);
  FreeDebugControlWindow();
}

TEST(TDebugControlWindow, FetchingTheWindowFillsItFromTheDebugValues)
{
  // Set before the window exists; showing it has to copy these values into its rows.
  SetDebugFloat(2, 0.25f);
  SetDebugBool(3, true);
  // The valid indices end at 7. Writing beyond them does nothing and reading there gives 0.
  SetDebugFloat(8, 1);   // outside: ignored
  EXPECT_EQ(DebugFloat(8), 0);
  TDebugControlWindow* Control = ShowDebugControlWindow();
  EXPECT_EQ(Control->Row(2).ValueText, "0.25");
  EXPECT_TRUE(Control->Checked(3));
  Control->CheckClicked(3, false);
  EXPECT_FALSE(DebugBool(3));
  EXPECT_EQ(ShowDebugControlWindow(), Control);
  FreeDebugControlWindow();
}

TEST(TDebugControlWindow, TheKeyFilterPassesNumbersOnly)
{
  // A comma is turned into the decimal point, and 0 means the key is swallowed. Backspace has to
  // pass or the field could not be edited; the letter e is refused, so exponents cannot be typed.
  EXPECT_EQ(TDebugControlWindow::FilterKey(','), '.');
  EXPECT_EQ(TDebugControlWindow::FilterKey('.'), '.');
  EXPECT_EQ(TDebugControlWindow::FilterKey('7'), '7');
  EXPECT_EQ(TDebugControlWindow::FilterKey('-'), '-');
  EXPECT_EQ(TDebugControlWindow::FilterKey('\b'), '\b');
  EXPECT_EQ(TDebugControlWindow::FilterKey('e'), 0);
  EXPECT_EQ(TDebugControlWindow::FilterKey(' '), 0);
}

TEST(DebugLog, BreakingIntoTheDebuggerWithoutOneContinues)
{
  // Holds only when the tests run outside a debugger; under one, the call below would stop there.
  // Reaching the end of the test is the check that it returns.
  EXPECT_FALSE(DebuggerAttached());
  BreakIntoDebugger();
}
