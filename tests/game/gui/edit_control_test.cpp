/*
 * Checks the edit box and the scroll bar of the GUI. Edit tests feed characters and virtual keys
 * straight into the control and compare the caption and the caret, whose position counts from 1: 1
 * lies before the first character, length + 1 after the last. Scroll tests click and drag the
 * bar's three buttons in a rendered scene or advance the bar by time steps. The bar's position
 * runs from 0 to 1, and PositionPixels gives the same position scaled to the length of the bar.
 */
#include "game/gui/edit_control.h"

#include "gui_fixture.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

// A stroke of the edit table: a character typed, or (from 0x100 on) a virtual key pressed.
constexpr Integer EditKey(Word AKey) { return 0x100 + AKey; }

// One row of the edit table: the box's settings, the strokes fed to it, and the caption and caret
// expected afterwards.
struct TEditCase
{
  const char* Name;
  // 0 means no limit.
  Integer MaxLength;
  // The characters that may be typed; an empty filter lets all of them through.
  const char* Filter;
  bool MultiLine;
  const char* Caption;
  Integer SelStart;                            // -1: where the caption puts it
  std::vector<Integer> Strokes;
  const char* Result;
  Integer ResultSelStart;
};

const String Digits = "0123456789";

// The offset of 0x100 keeps keys and characters apart: VK_BACK alone would be 8, the same as a
// typed character 8, but in the table it is 0x108.
void EditStroke(TXEditControl& AEdit, Integer AStroke)
{
  if (AStroke >= 0x100) {
    Word Key = Word(AStroke - 0x100);
    AEdit.DoWideKeyPress(Key, 0);
  } else {
    char C = char(AStroke);
    AEdit.DoKeyPress(C);
  }
}

// The two iterators select the vector's range constructor, so each character becomes one stroke:
// "1a2b" gives four.
std::vector<Integer> Typed(std::string_view AText) { return {AText.begin(), AText.end()}; }

}  // namespace

TEST(TXEditControl, EditsItsCaptionByCharactersAndKeyStrokes)
{
  // Some rows traced: "abcdef" with a maximum of 5 keeps five letters, and the caret stops at 6.
  // In "ab\rcd" the break is character 3; UP from 6 lands on 2, DOWN from 1 on 4, just behind the
  // break. Without a break UP goes to 1 and DOWN to length + 1. DEL with the caret set to 0 acts
  // as at 1 and removes the first character.
  const TEditCase Cases[] = {
      {"six letters, MaxLength 5", 5, "", false, "", -1, Typed("abcdef"), "abcde", 6},
      {"an eight-letter caption, MaxLength 5", 5, "", false, "abcdefgh", -1, {}, "abcde", 6},
      {"the digit filter", 0, "0123456789", false, "", -1, Typed("1a2b"), "12", 3},
      {"carriage return on one line", 0, "", false, "", -1, Typed("a\rb"), "ab", 3},
      {"carriage return in multi-line mode past the filter", 0, "0123456789", true, "", -1, Typed("1\r2"), "1\r2", 4},
      {"typing at the caret", 0, "", false, "ac", 2, Typed("b"), "abc", 3},
      {"BACK at 1", 0, "", false, "abc", 1, {EditKey(VK_BACK)}, "abc", 1},
      {"BACK before the caret", 0, "", false, "abc", -1, {EditKey(VK_LEFT), EditKey(VK_BACK)}, "ac", 2},
      {"DEL at length + 1", 0, "", false, "abc", -1, {EditKey(VK_DELETE)}, "abc", 4},
      {"DEL at the caret after HOME", 0, "", false, "abc", -1, {EditKey(VK_HOME), EditKey(VK_DELETE)}, "bc", 1},
      {"DEL with the caret set to 0", 0, "", false, "abc", 0, {EditKey(VK_DELETE)}, "bc", 1},
      {"RIGHT stops after the last character", 0, "", false, "ab", 2, {EditKey(VK_RIGHT), EditKey(VK_RIGHT)}, "ab", 3},
      {"UP without line breaks", 0, "", false, "abc", 3, {EditKey(VK_UP)}, "abc", 1},
      {"DOWN without line breaks", 0, "", false, "abc", 2, {EditKey(VK_DOWN)}, "abc", 4},
      {"UP to the line break", 0, "", true, "ab\rcd", -1, {EditKey(VK_UP)}, "ab\rcd", 2},
      {"DOWN past the line break", 0, "", true, "ab\rcd", 1, {EditKey(VK_DOWN)}, "ab\rcd", 4},
      {"END", 0, "", false, "abc", 1, {EditKey(VK_END)}, "abc", 4},
  };
  for (const TEditCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TXEditControl Edit(nullptr);
    // The order matters: the maximum must stand before the caption it cuts, and the caret comes
    // last because setting a caption moves it behind the text.
    Edit.SetMaxLength(C.MaxLength);
    Edit.SetEditFilter(C.Filter);
    Edit.SetMultiLine(C.MultiLine);
    Edit.SetCaption(C.Caption);
    // Only -1 is skipped; 0 is passed on, as one row tests just that value.
    if (C.SelStart >= 0)
      Edit.SetSelStart(C.SelStart);
    for (const Integer S : C.Strokes)
      EditStroke(Edit, S);
    EXPECT_EQ(Edit.Caption(), C.Result);
    EXPECT_EQ(Edit.SelStart(), C.ResultSelStart);
  }
}

TEST(TXEditControl, CutsItsCaptionToANewMaximumAndKeepsTheCaretInside)
{
  TXEditControl Edit(nullptr);
  EXPECT_EQ(Edit.SelStart(), 1);   // a new box: before the first character
  // A stored caret of 0 lies before the valid range and is raised to 1, the only position in an
  // empty text.
  TQVRParserStruct Keys;
  Keys.SetIntValue("SelStart", 0);
  Edit.LoadFromStruct(&Keys, false);   // read, the caret lies within the text
  EXPECT_EQ(Edit.SelStart(), 1);
  Edit.SetCaption("abcdef");
  // The caret stood at 7, behind six letters; with three letters left it is pulled back to 4.
  Edit.SetMaxLength(3);
  EXPECT_EQ(Edit.Caption(), "abc");
  EXPECT_EQ(Edit.SelStart(), 4);
  Edit.SetMaxLength(0);   // no limit
  char C = 'd';
  Edit.DoKeyPress(C);
  EXPECT_EQ(Edit.Caption(), "abcd");
  // Four letters allow positions up to 5, so 99 ends there.
  Edit.SetSelStart(99);
  EXPECT_EQ(Edit.SelStart(), 5);
}

TEST(TXEditControl, ScrollsALongCaptionToKeepTheCaretAtTheRightEdgeAndHomeScrollsBack)
{
  TGuiScene S(128, 32);
  TGuiBoxFont Box;
  auto* Edit = S.Add<TXEditControl>();
  // The box covers x from 10 to 40; its width of 30 is the room the text has before it must
  // scroll.
  PlaceGuiControl(Edit, 10, 4, 30, 20, {ceMouse, ceKeyPress, ceFocuseAble});
  Edit->SetFont(&Box.Font);
  Edit->SetEditChar('V');   // a caret glyph of the test font
  Edit->SetFocused(true);
  ASSERT_TRUE(TXEditControl::CaretVisible());
  for (const char Letter : String(8, 'A')) {
    char C = Letter;
    Edit->DoKeyPress(C);
  }
  // The pen behind eight letters, each followed by HSpace. The expected scroll is negative and
  // puts this pen at the box's right edge: a pen of 80 would give 30 - 80 = -50.
  const Integer Pen = 8 * (Box.Font.GetCharWidth('A') + Box.Font.HSpace());
  S.Render();
  EXPECT_EQ(Edit->TextScroll(), Single(30 - Pen));
  S.Render();   // the caret now sits at the right edge: no further scroll
  EXPECT_EQ(Edit->TextScroll(), Single(30 - Pen));
  // Only the box shows text: nothing is drawn left of it.
  for (Integer X = 0; X < 10; ++X)
    EXPECT_LT(S.ScreenRed(X, 12), 128) << X;
  Word Home = VK_HOME;
  // HOME resets the scroll at once; the check below reads 0 before the next render.
  Edit->DoWideKeyPress(Home, 0);
  EXPECT_EQ(Edit->TextScroll(), 0);
  S.Render();
  EXPECT_GT(S.ScreenRed(12, 12), 127);   // the first letter is back at the box's left edge
}

TEST(TXEditControl, KeepsItsKeysInTheBinaryAndTextFormsAndRefusesAStreamCutShort)
{
  TXEditControl Edit(nullptr);
  Edit.SetMaxLength(12);
  Edit.SetEditChar('_');
  // The later caption "cab" uses only letters of this filter.
  Edit.SetEditFilter("abc");
  Edit.SetCaption("cab");
  TMemoryStream Stream;
  Edit.SaveToStream(&Stream);
  TXEditControl Copy(nullptr);
  Stream.SetPosition(0);
  Copy.LoadFromStream(&Stream);
  EXPECT_EQ(Copy.MaxLength(), 12);
  EXPECT_EQ(Copy.EditChar(), '_');
  EXPECT_EQ(Copy.Caption(), "cab");
  EXPECT_EQ(Copy.SelStart(), 4);
  // The explicit length is needed because the literal contains null bytes; without it the string
  // would end after two characters.
  TStringStream Short(String("_\x01\0\0", 4));
  EXPECT_THROW(Copy.LoadFromStream(&Short), EReadError);
  // The failed load leaves the earlier caption in place.
  EXPECT_EQ(Copy.Caption(), "cab");

  TQVRParserStruct Node;
  Edit.SaveToStruct(&Node);
  TXEditControl FromKeys(nullptr);
  FromKeys.LoadFromStruct(&Node, true);
  EXPECT_EQ(FromKeys.EditFilter(), "abc");
  EXPECT_EQ(FromKeys.MaxLength(), 12);
  EXPECT_EQ(FromKeys.EditChar(), '_');
  Node.SetValue("EditChar", "");
  FromKeys.LoadFromStruct(&Node, false);   // an empty caret text keeps the caret
  EXPECT_EQ(FromKeys.EditChar(), '_');
}

namespace {

// A horizontal bar of length 100 at the top-left corner with 16 x 16 buttons.
struct TScrollScene : TGuiRootScene
{
  TScrollScene() : TGuiRootScene(128, 32)
  {
    Bar = Add<TXGuiHScroll>(Root);
    PlaceGuiControl(Bar, 0, 0, 100, 16, {});
    // All three get position (0, 0) and only differ in how they are aligned inside the bar, which
    // spreads them out to 0, 16 and 84.
    for (TXButton* B : {Bar->DecreaseButton(), Bar->ThumbButton(), Bar->IncreaseButton()})
      PlaceGuiControl(B, 0, 0, 16, 16);
    Bar->OnScroll = [this](TXGuiScroll*) { ++Scrolls; };
    Render();
  }

  TXGuiHScroll* Bar = nullptr;
  Integer Scrolls = 0;
};

}  // namespace

TEST(TXGuiScroll, StepsByItsButtonsWithinItsLength)
{
  TScrollScene S;
  // The buttons lie in the bar: decrease at its start, increase at its end, thumb after decrease.
  EXPECT_EQ(S.Bar->DecreaseButton()->ScreenRect().Left, 0);
  // The bar's length less the button's width: 100 - 16 = 84.
  EXPECT_EQ(S.Bar->IncreaseButton()->ScreenRect().Left, 84);
  EXPECT_EQ(S.Bar->ThumbButton()->ScreenRect().Left, 16);
  // 0.95 of 100 is 95 pixels. A click moves the bar by 10 pixels, so the step would reach 105 and
  // is held at 100.
  S.Bar->SetPosition(0.95f);
  S.ClickOn(S.Bar->IncreaseButton());
  EXPECT_EQ(S.Bar->PositionPixels(), 100);
  S.ClickOn(S.Bar->IncreaseButton());
  EXPECT_EQ(S.Bar->PositionPixels(), 100);
  EXPECT_EQ(S.Scrolls, 2);
  // The same at the other end: 5 pixels less a step of 10 is held at 0.
  S.Bar->SetPosition(0.05f);
  S.ClickOn(S.Bar->DecreaseButton());
  EXPECT_EQ(S.Bar->GetPosition(), 0);
  S.Render();
  // At position 0 the thumb touches the decrease button, so its left edge is that button's width.
  EXPECT_EQ(S.Bar->ThumbButton()->ScreenRect().Left, 16);
}

TEST(TXGuiScroll, ScrollsByItselfAtItsSpeedAndClampsItsPosition)
{
  TXGuiHScroll Bar(nullptr);
  Bar.SetWidth(200);
  Bar.SetAutoScrollSpeed(50);
  // A sixteenth of a second has an exact binary form, as has the 50 / 16 = 3.125 pixels scrolled
  // per frame, so the sums carry no rounding error and can be compared exactly.
  const TQVRProgressTimes Frame{1.0 / 16, 0};
  for (Integer I = 0; I < 32; ++I)
    Bar.Advance(Frame);
  // 32 frames are 2 seconds, hence 100 of 200 pixels.
  EXPECT_EQ(Bar.GetPosition(), 0.5f);
  for (Integer I = 0; I < 40; ++I)
    Bar.Advance(Frame);
  EXPECT_EQ(Bar.GetPosition(), 1);   // the end after 4 s, and there it stays
  // Values above 1 are limited to the end of the bar, here 200 pixels.
  Bar.SetPosition(2);
  EXPECT_EQ(Bar.PositionPixels(), 200);
  Bar.SetWidth(0);
  // A bar without length has no fraction to give and answers 0.
  EXPECT_EQ(Bar.GetPosition(), 0);
  Bar.Advance(Frame);                // a bar of no length does not scroll
}

TEST(TXGuiScroll, DragsItsThumbByTheCursorAlongTheTrack)
{
  TScrollScene S;
  // The drag follows this source and not the coordinates of the mouse events, which stay the same
  // throughout. Only differences count, so the start at 1000 is arbitrary.
  Integer CursorX = 1000;
  SetGuiCursorSource([&] { return TPoint{CursorX, 0}; });
  const TRect Thumb = S.Bar->ThumbButton()->ScreenRect();
  S.Mouse.Down(Thumb.Left + 4, 8);
  // The track is 100 - 3 x 16 = 52 pixels: 26 pixels of cursor are half the bar.
  CursorX += 26;
  S.Mouse.Move(Thumb.Left + 4, 8);
  EXPECT_EQ(S.Bar->GetPosition(), 0.5f);
  EXPECT_EQ(S.Scrolls, 1);
  // Far more than the 52 pixels of track, so the position stops at 1.
  CursorX += 500;
  S.Mouse.Move(Thumb.Left + 4, 8);
  EXPECT_EQ(S.Bar->GetPosition(), 1);
  S.Mouse.Up(Thumb.Left + 4, 8);
  S.Render();
  // At the end the thumb's right edge is 68 + 16 = 84, where the increase button begins.
  EXPECT_EQ(S.Bar->ThumbButton()->ScreenRect().Left, 16 + 52);
  // Buttons that fill the whole bar leave no track: the thumb stays where it is.
  S.Bar->ThumbButton()->SetWidth(80);
  // The widths now add up to 16 + 80 + 16 = 112, more than the bar's 100, so the drag below has no
  // track to divide by.
  const TRect Moved = S.Bar->ThumbButton()->ScreenRect();
  S.Mouse.Down(Moved.Left + 4, 8);
  CursorX -= 300;
  S.Mouse.Move(Moved.Left + 4, 8);
  EXPECT_EQ(S.Bar->GetPosition(), 1);
  S.Mouse.Up(Moved.Left + 4, 8);
  // The source refers to a local variable of this test, so it must be removed before the test
  // returns.
  SetGuiCursorSource(nullptr);
}

TEST(TXGuiScroll, TakesItsButtonsFromTemplatesAndForgetsAButtonFreedFromOutside)
{
  TScrollScene S;
  TXButton Template(nullptr);
  Template.SetWidth(20);
  Template.SetHeight(16);
  // Alignment and position differ from the bar's own arrangement, so the checks can tell which of
  // the two a button ended up with.
  Template.SetHAlign(halMiddle);
  Template.SetPositionX(33);
  // With false the button takes the template's alignment as it is.
  S.Bar->SetIncreaseButton(&Template, false);
  EXPECT_EQ(S.Bar->IncreaseButton()->LogicWidth(), 20);
  EXPECT_EQ(S.Bar->IncreaseButton()->HAlign(), halMiddle);
  EXPECT_FALSE(S.Bar->IncreaseButton()->AllowScroll());
  // With true it takes the size but is put back in its place in the bar: aligned to the right end,
  // at 0 instead of the template's 33.
  S.Bar->SetIncreaseButton(&Template, true);
  EXPECT_EQ(S.Bar->IncreaseButton()->HAlign(), halParentRightWidth);
  EXPECT_EQ(S.Bar->IncreaseButton()->PositionX(), 0);
  S.Bar->SetIncreaseButton(nullptr, true);   // nothing without a template
  EXPECT_EQ(S.Bar->IncreaseButton()->LogicWidth(), 20);
  S.Render();
  S.ClickOn(S.Bar->IncreaseButton());          // still wired after taking the template
  EXPECT_EQ(S.Bar->PositionPixels(), 10);

  // The bar notices that its button is gone and answers null from then on; the render that follows
  // has to cope without a thumb.
  delete S.Bar->ThumbButton();
  EXPECT_EQ(S.Bar->ThumbButton(), nullptr);
  S.Render();
  // Offers a template while there is no thumb to receive it; the call only has to return normally.
  S.Bar->SetThumbButton(&Template, true);
}
