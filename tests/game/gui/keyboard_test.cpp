/*
 * Checks the keyboard state the game keeps for itself: key names, shortcut texts, keys and buttons
 * held, the caps lock and the characters typed. That state is shared by the whole process, so
 * tests that press keys use a fixture that clears it before and after. PressKey and ReleaseKey
 * feed the state, and an installed system reader lets ReleaseStaleKeys and ResetState compare it
 * with what the system reports.
 */
#include "game/gui/keyboard.h"

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/system_keyboard.h"

namespace {

struct TKeyboardTest : ::testing::Test
{
  void SetUp() override
  {
    TQVRKeyboard::ResetState();
    // The caps lock can still be on after the reset. One press toggles it off, and the release
    // keeps the key from counting as held.
    if (TQVRKeyboard::CapsLockOn()) {
      TQVRKeyboard::PressKey(VK_CAPITAL);
      TQVRKeyboard::ReleaseKey(VK_CAPITAL);
    }
  }
  void TearDown() override
  {
    // The reader goes first, or the reset inside SetUp would take the caps lock from it again.
    SetSystemKeyboardReader(nullptr);
    SetUp();
  }
};

}  // namespace

TEST(TQVRKeyboard, NamesKeysByTheTable)
{
  struct TCase { const char* Name; Integer Code; };
  // Names match in either case, and an unknown name gives 0. The function keys run on from F1 =
  // 112, so F10 is 112 + 9 = 121 and F24 is 135, while F25 has no entry.
  const TCase Cases[] = {
      {"f10", 121}, {"num5", 101}, {"F24", 135}, {"ctrl", 17}, {"a", 65}, {"7", 55}, {"\\", 220},
      {"lcontrol", 162}, {"", 0}, {"F25", 0}, {"NUM10", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(TQVRKeyboard::KeyFromName(C.Name), C.Code);
  }
  EXPECT_EQ(TQVRKeyboard::GetKeyName(65), "A");
  // A code 256 higher names the same key: 368 - 256 = 112.
  EXPECT_EQ(TQVRKeyboard::GetKeyName(112 + 256), "F1");
  EXPECT_EQ(TQVRKeyboard::GetKeyName(3), String(1, '\0'));  // unnamed: matches no typed name
}

TEST(TQVRKeyboard, ParsesShortcutTextsWithUnknownKeyNamesAsKeyZero)
{
  struct TCase
  {
    const char* Text;
    bool Parsed;
    Integer Key;
    // Bits: 0x01 shift, 0x02 alt, 0x04 ctrl, 0x08 left mouse button.
    Byte Modifiers;
  };
  // A modifier sets its bit and, if no other name follows, is the key as well: "LBUTTON+SHIFT"
  // gives 0x08 | 0x01 and key 16. The first name that is not a modifier ends the parse, so "F1+F2"
  // gives 112. An unknown name gives key 0 but keeps the modifiers before it, as in "ctrl+banana".
  const TCase Cases[] = {
      {"CTRL", true, 17, 0x04},
      {"SHIFT", true, 16, 0x01},
      {"ctrl+alt+F5", true, 116, 0x04 | 0x02},
      {"LBUTTON+SHIFT", true, 16, 0x08 | 0x01},
      {"f10", true, 121, 0},
      {"Alt+F1", true, 112, 0x02},
      {"", true, 0, 0},
      {"CTRL+", true, 17, 0x04},
      {"CTRLX", true, 0, 0},                                   // a name counts only before "+" or the end
      {"ctrl+banana", true, 0, 0x04},
      {"banana", true, 0, 0},
      {"F1+F2", true, 112, 0},
      {"ctrl alt", true, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    // Neither start value is expected by a case, so a result left unwritten shows up.
    Byte Modifiers = 0xFF;
    Integer Key = -1;
    // Parsing succeeds even for unknown names, so a caller has to look at the key for 0 to notice
    // them.
    EXPECT_EQ(TQVRKeyboard::ParseShortCut(C.Text, Modifiers, Key), C.Parsed);
    EXPECT_EQ(Key, C.Key);
    EXPECT_EQ(Modifiers, C.Modifiers);
  }
}

TEST_F(TKeyboardTest, TogglesCapsLockOnPressesOnlyAndReportsKeysAndButtonsDown)
{
  TQVRKeyboard::PressKey(VK_CAPITAL);
  TQVRKeyboard::PressKey(VK_CAPITAL);                       // held: no second toggle
  EXPECT_TRUE(TQVRKeyboard::CapsLockOn());
  EXPECT_TRUE(TQVRKeyboard::IsKeyDown(VK_CAPITAL));
  TQVRKeyboard::ReleaseKey(VK_CAPITAL);
  EXPECT_TRUE(TQVRKeyboard::CapsLockOn());
  EXPECT_FALSE(TQVRKeyboard::IsKeyDown(VK_CAPITAL));
  TQVRKeyboard::PressKey(VK_CAPITAL);
  TQVRKeyboard::ReleaseKey(VK_CAPITAL);
  EXPECT_FALSE(TQVRKeyboard::CapsLockOn());

  // A result of 0 means that no key is down, which is why the code that always reads as down must
  // not be found.
  EXPECT_EQ(TQVRKeyboard::FirstKeyPressed(0), 0);          // code 0 is skipped
  EXPECT_TRUE(TQVRKeyboard::IsKeyDown(0));                  // code 0 always reads as down
  EXPECT_TRUE(TQVRKeyboard::IsKeyDown(256));
  TQVRKeyboard::ReleaseKey(0);
  EXPECT_TRUE(TQVRKeyboard::IsKeyDown(0));
  EXPECT_EQ(TQVRKeyboard::FirstKeyPressed(0), 0);
  TQVRKeyboard::PressKey('K');
  TQVRKeyboard::PressKey(VK_LBUTTON);
  TQVRKeyboard::PressKey(VK_CONTROL);
  // The lowest code wins: the left button is 1, ctrl 17 and 'K' 75. A search from 32 passes over
  // the first two.
  EXPECT_EQ(TQVRKeyboard::FirstKeyPressed(0), VK_LBUTTON);
  EXPECT_EQ(TQVRKeyboard::FirstKeyPressed(32), 'K');
  // A start past the last code finds nothing; unlike in IsKeyDown, it does not wrap round to 0.
  EXPECT_EQ(TQVRKeyboard::FirstKeyPressed(256), 0);
  EXPECT_EQ(TQVRKeyboard::GetShiftState(), 0x08 | 0x04);
  EXPECT_TRUE(TQVRKeyboard::IsKeyDown('K' + 256));
  EXPECT_TRUE(TQVRKeyboard::ReleaseStaleKeys());             // without a system reader nothing goes
  EXPECT_TRUE(TQVRKeyboard::IsKeyDown('K'));
  TQVRKeyboard::ResetState();
  EXPECT_EQ(TQVRKeyboard::FirstKeyPressed(0), 0);
  EXPECT_EQ(TQVRKeyboard::GetShiftState(), 0);
  EXPECT_TRUE(TQVRKeyboard::IsKeyDown(0));
}

TEST_F(TKeyboardTest, ReleasesWhatTheSystemReportsUpAndTakesItsCapsLockOnReset)
{
  // The system holds 'A' and the left button, knows 'K', 'A', ctrl and the buttons, not 'Q', and
  // has the caps lock on.
  SetSystemKeyboardReader([](TSystemKeyboardState& AState) {
    // Known lists the keys the reader can speak for. In Keys, bit 0x80 means held down and bit
    // 0x01 means toggled on.
    for (Integer C : {Integer('K'), Integer('A'), Integer(VK_CONTROL), Integer(VK_LBUTTON), Integer(VK_RBUTTON), Integer(VK_CAPITAL)})
      AState.Known.set(size_t(C));
    AState.Keys['A'] = 0x80;
    AState.Keys[VK_LBUTTON] = 0x80;
    AState.Keys[VK_CAPITAL] = 0x01;
    return true;
  });
  // Of these six the system holds only 'A' and the left button. 'K', ctrl and the right button are
  // known and up, so they must be released.
  for (Integer C : {Integer('K'), Integer('A'), Integer('Q'), Integer(VK_CONTROL), Integer(VK_LBUTTON), Integer(VK_RBUTTON)})
    TQVRKeyboard::PressKey(C);
  EXPECT_TRUE(TQVRKeyboard::ReleaseStaleKeys());
  EXPECT_FALSE(TQVRKeyboard::IsKeyDown('K'));
  EXPECT_TRUE(TQVRKeyboard::IsKeyDown('A'));
  EXPECT_TRUE(TQVRKeyboard::IsKeyDown('Q'));                // unknown to the system: kept
  EXPECT_EQ(TQVRKeyboard::GetShiftState(), 0x08);           // ctrl and the right button released
  EXPECT_TRUE(TQVRKeyboard::ReleaseStaleKeys());            // code 0 always counts

  // Releasing stale keys leaves the caps lock as it was; only the reset takes it from the system.
  EXPECT_FALSE(TQVRKeyboard::CapsLockOn());
  TQVRKeyboard::ResetState();
  EXPECT_TRUE(TQVRKeyboard::CapsLockOn());
  EXPECT_FALSE(TQVRKeyboard::IsKeyDown('A'));
  SetSystemKeyboardReader(nullptr);
}

TEST_F(TKeyboardTest, GivesTheCharacterTypedWithAKeyElseTheFixedLayout)
{
  struct TCase { Integer Key; bool Shift, Caps; char Char; };
  // Shift and caps lock cancel each other on a letter. A key that types nothing, such as F1 or an
  // arrow, gives 0.
  const TCase Cases[] = {
      {'A', false, false, 'a'}, {'A', true, false, 'A'}, {'A', true, true, 'a'}, {'A', false, true, 'A'},
      {'1', true, false, '!'},  {VK_OEM_2, false, false, '/'}, {VK_NUMPAD0 + 4, false, false, '4'},
      {VK_RETURN, false, false, '\r'}, {VK_F1, false, false, 0}, {VK_LEFT, false, false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Key);
    // Clears the shift, the caps lock and the key that the previous case left set.
    SetUp();
    if (C.Caps) {
      TQVRKeyboard::PressKey(VK_CAPITAL);
      TQVRKeyboard::ReleaseKey(VK_CAPITAL);
    }
    if (C.Shift)
      TQVRKeyboard::PressKey(VK_SHIFT);
    TQVRKeyboard::PressKey(C.Key);
    EXPECT_EQ(TQVRKeyboard::KeyToChar(C.Key), C.Char);
  }
  SetUp();
  TQVRKeyboard::PressKey('E');
  // TypeChar names no key: the character goes to 'E', the key just pressed, and replaces the fixed
  // layout's 'e' until that key is released.
  TQVRKeyboard::TypeChar('\xE9');                            // a layout's own letter, in the code page
  EXPECT_EQ(TQVRKeyboard::KeyToChar('E'), '\xE9');
  TQVRKeyboard::ReleaseKey('E');
  EXPECT_EQ(TQVRKeyboard::KeyToChar('E'), 'e');
  TQVRKeyboard::PressKey(VK_CONTROL);
  TQVRKeyboard::PressKey('C');
  // With ctrl held a letter gives its control character: C is the third letter, hence 3.
  EXPECT_EQ(TQVRKeyboard::KeyToChar('C'), '\x03');
}
