// keyboard.cpp - the key table, the typed characters, the key names and shortcut texts.
#include "game/gui/keyboard.h"

#include <algorithm>
#include <array>

#include "platform/input.h"
#include "platform/system_keyboard.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Keeps one table of held keys for the whole program and answers questions about keys, characters
// and shortcut texts from it. Key events change the table through PressKey and ReleaseKey, or a
// system snapshot replaces parts of it; each of these paths ends by rebuilding the shift byte from
// the modifier entries. IsKeyDown, GetShiftState and KeyToChar read that byte, so code that writes
// Keys must call KeyboardRecomputeShift afterwards. TypeChar ties a character to the key pressed
// last, so the press has to arrive before its character. A second table, built at first use, maps
// names to codes and back.
struct TKeyboardState
{
  TKeyboardState() { Keys[0] = 0x80; }
  std::array<Byte, 256> Keys{};               // bit 7 down; entry 0 always down; entry 20 bit 0 the caps lock
  std::array<char, 256> Typed{};              // the character typed with each key while it is down
  Integer LastPressed = 0;
  Byte Shift = 0;
};

TKeyboardState KeyboardTable;

struct TKeyNameRow
{
  Integer Code;
  const char* Name;
};

// The named keys; digits, letters, NUM0..NUM9 and F1..F24 are made by KeyNames.
constexpr TKeyNameRow KeyNameRows[] = {
    {1, "LBUTTON"},   {2, "RBUTTON"},   {4, "MBUTTON"},   {8, "BACK"},      {9, "TAB"},        {13, "RETURN"},
    {16, "SHIFT"},    {17, "CTRL"},     {18, "ALT"},      {19, "PAUSE"},    {27, "ESCAPE"},    {32, "SPACE"},
    {33, "PGUP"},     {34, "PGDN"},     {35, "END"},      {36, "HOME"},     {37, "LEFT"},      {38, "UP"},
    {39, "RIGHT"},    {40, "DOWN"},     {44, "SNAPSHOT"}, {45, "INS"},      {46, "DEL"},       {91, "LWIN"},
    {92, "RWIN"},     {93, "APPS"},     {106, "MUL"},     {107, "ADD"},     {109, "SUB"},      {110, "DECIMAL"},
    {111, "DIV"},     {144, "NUMLOCK"}, {145, "SCROLL"},  {160, "LSHIFT"},  {161, "RSHIFT"},   {162, "LCONTROL"},
    {163, "RCONTROL"}, {164, "LALT"},   {165, "RALT"},    {186, ";"},       {187, "="},        {188, ","},
    {189, "-"},       {190, "."},       {191, "/"},       {192, "`"},       {219, "["},        {220, "\\"},
    {221, "]"},       {222, "'"},
};

// The lambda runs once, at the first call, and the table stays unchanged after that, so the
// references GetKeyName hands out remain valid. A code without a name holds one zero character
// instead of an empty text: ParseShortCut can test Name[0], and KeyFromName finds no match for an
// empty name.
const std::array<String, 256>& KeyNames()
{
  static const std::array<String, 256> Names = [] {
    std::array<String, 256> N;
    N.fill(String(1, '\0'));
    for (Integer C = '0'; C <= '9'; ++C)
      N[size_t(C)] = String(1, char(C));
    for (Integer C = 'A'; C <= 'Z'; ++C)
      N[size_t(C)] = String(1, char(C));
    for (Integer C = 96; C <= 105; ++C)
      N[size_t(C)] = "NUM" + IntToStr(C - 96);
    // The names start at F1, hence 111: code 112 gives F1 and code 135 gives F24.
    for (Integer C = 112; C <= 135; ++C)
      N[size_t(C)] = "F" + IntToStr(C - 111);
    for (const TKeyNameRow& R : KeyNameRows)
      N[size_t(R.Code)] = R.Name;
    return N;
  }();
  return Names;
}

// Modifier keys and the shift-state bit each adds.
struct TModifierRow
{
  Integer Code;
  Byte Bit;
};
// The left and right variants, such as 160 and 161, have names but no row here, so they add no
// bit. ParseShortCut uses the same rows to tell modifiers from keys, which makes the mouse buttons
// modifiers there too.
constexpr TModifierRow ModifierRows[] = {{1, 0x08}, {2, 0x10}, {4, 0x20}, {16, 0x01}, {17, 0x04}, {18, 0x02}};

// The fixed US layout: the character of a key without and with shift.
struct TKeyCharRow
{
  Integer Code;
  char Plain, Shifted;
};
// Letters and number pad digits have no row because KeyToChar computes them before it searches
// here.
constexpr TKeyCharRow KeyCharRows[] = {
    {VK_BACK, '\b', '\b'}, {VK_TAB, '\t', '\t'},  {VK_RETURN, '\r', '\r'}, {VK_ESCAPE, '\x1B', '\x1B'},
    {VK_SPACE, ' ', ' '},  {'0', '0', ')'},       {'1', '1', '!'},         {'2', '2', '@'},
    {'3', '3', '#'},       {'4', '4', '$'},       {'5', '5', '%'},         {'6', '6', '^'},
    {'7', '7', '&'},       {'8', '8', '*'},       {'9', '9', '('},         {VK_MULTIPLY, '*', '*'},
    {VK_ADD, '+', '+'},    {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'}, {VK_DIVIDE, '/', '/'},
    {VK_OEM_1, ';', ':'},  {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
    {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'}, {VK_OEM_3, '`', '~'}, {VK_OEM_4, '[', '{'},
    {VK_OEM_5, '\\', '|'}, {VK_OEM_6, ']', '}'},  {VK_OEM_7, '\'', '"'},
};

// Starts from zero and collects the bits of the modifiers that are down, so no bit of a released
// key can linger. With 16 and 17 down the result is 0x01 | 0x04 = 0x05.
void KeyboardRecomputeShift()
{
  const auto Down = [](Integer ACode) { return (KeyboardTable.Keys[size_t(ACode)] & 0x80) != 0; };
  Byte S = 0;
  for (const TModifierRow& M : ModifierRows)
    if (Down(M.Code))
      S |= M.Bit;
  KeyboardTable.Shift = S;
}

}  // namespace

bool TQVRKeyboard::IsKeyDown(Integer ACode)
{
  for (const TModifierRow& M : ModifierRows)
    if (M.Code == ACode)
      return (KeyboardTable.Shift & M.Bit) != 0;
  return (KeyboardTable.Keys[size_t(ACode & 0xFF)] & 0x80) != 0;
}

Integer TQVRKeyboard::FirstKeyPressed(Integer AMinCode)
{
  // The search never starts at entry 0, which is always down and would be the answer every time.
  for (Integer C = std::max(AMinCode, 1); C <= 255; ++C)
    if (KeyboardTable.Keys[size_t(C)] & 0x80)
      return C;
  return 0;
}

void TQVRKeyboard::PressKey(Integer ACode)
{
  const Integer Code = ACode & 0xFF;
  Byte& Entry = KeyboardTable.Keys[size_t(Code)];
  if (Code == VK_CAPITAL) {
    // An entry that is already down means a key repeat; toggling then would flip the lock for as
    // long as the key is held. From up, 0 becomes 0x81 (down, lock on) and 1 becomes 0x80 (down,
    // lock off).
    if (!(Entry & 0x80))
      Entry = (Entry & 1) ? 0x80 : 0x81;
  } else {
    Entry = 0x80;
  }
  // The character of an earlier press is dropped. Until TypeChar brings a new one, KeyToChar falls
  // back to the fixed layout.
  KeyboardTable.Typed[size_t(Code)] = 0;
  KeyboardTable.LastPressed = Code;
  KeyboardRecomputeShift();
}

void TQVRKeyboard::ReleaseKey(Integer ACode)
{
  const Integer Code = ACode & 0xFF;
  Byte& Entry = KeyboardTable.Keys[size_t(Code)];
  // Caps lock loses its down bit but keeps bit 0, so 0x81 becomes 1 and the lock outlasts the key
  // press.
  Entry = Code == VK_CAPITAL ? Byte(Entry & 1) : Code == 0 ? Byte(0x80) : Byte(0);
  KeyboardTable.Typed[size_t(Code)] = 0;
  KeyboardRecomputeShift();
}

void TQVRKeyboard::ReadSystemState()
{
  // Only the keys the window system can tell: the others keep what the window's events made them.
  TSystemKeyboardState System;
  if (ReadSystemKeyboard(System))
    for (size_t C = 1; C < 256; ++C)
      if (System.Known[C] || C == VK_CAPITAL) {
        // Bit 0 is kept for caps lock alone, the one key whose entry uses it.
        const Byte Lock = C == VK_CAPITAL ? Byte(System.Keys[C] & 1) : Byte(0);
        KeyboardTable.Keys[C] = Byte((System.Keys[C] & 0x80) | Lock);
      }
  KeyboardRecomputeShift();
}

void TQVRKeyboard::ResetState()
{
  TSystemKeyboardState System;
  // Has to be read before the fill below, which wipes the table's own lock bit.
  const Byte Lock = ReadSystemKeyboard(System) ? Byte(System.Keys[VK_CAPITAL] & 1) : Byte(KeyboardTable.Keys[VK_CAPITAL] & 1);
  KeyboardTable.Keys.fill(0);
  KeyboardTable.Typed.fill(0);
  KeyboardTable.Keys[0] = 0x80;
  KeyboardTable.Keys[VK_CAPITAL] = Lock;
  KeyboardTable.LastPressed = 0;
  KeyboardRecomputeShift();
}

bool TQVRKeyboard::ReleaseStaleKeys()
{
  // A key counts as up only where the system can tell: without a reader nothing is released.
  TSystemKeyboardState System;
  ReadSystemKeyboard(System);
  const auto SystemUp = [&](Integer ACode) { return System.Known[size_t(ACode)] && !(System.Keys[size_t(ACode)] & 0x80); };
  // The modifiers and caps lock lie in this range. ReleaseKey rebuilds the shift byte, which
  // IsKeyDown reads for modifiers, and preserves the lock bit.
  for (Integer C = 1; C < 32; ++C)
    if (IsKeyDown(C) && SystemUp(C))
      ReleaseKey(C);
  for (Integer C = 32; C < 256; ++C)
    if ((KeyboardTable.Keys[size_t(C)] & 0x80) && SystemUp(C)) {
      KeyboardTable.Keys[size_t(C)] = 0;
      KeyboardTable.Typed[size_t(C)] = 0;
    }
  KeyboardRecomputeShift();
  // Code 0 always reads as down and never as held by the system: it always counts as released.
  return true;
}

Byte TQVRKeyboard::GetShiftState() { return KeyboardTable.Shift; }

bool TQVRKeyboard::CapsLockOn() { return (KeyboardTable.Keys[VK_CAPITAL] & 1) != 0; }

void TQVRKeyboard::TypeChar(char AChar)
{
  // LastPressed keeps its value after the key is released, so the down bit is checked as well; a
  // character that comes after the release is dropped.
  if (KeyboardTable.LastPressed != 0 && (KeyboardTable.Keys[size_t(KeyboardTable.LastPressed)] & 0x80))
    KeyboardTable.Typed[size_t(KeyboardTable.LastPressed)] = AChar;
}

char TQVRKeyboard::KeyToChar(Integer ACode)
{
  const Integer Code = ACode & 0xFF;
  if (KeyboardTable.Typed[size_t(Code)] != 0)
    return KeyboardTable.Typed[size_t(Code)];
  const bool Shift = (KeyboardTable.Shift & 0x01) != 0, Ctrl = (KeyboardTable.Shift & 0x04) != 0, Alt = (KeyboardTable.Shift & 0x02) != 0;
  if (Code >= 'A' && Code <= 'Z') {
    // Ctrl and C give 67 - 65 + 1 = 3. With alt held too, the letter comes out as usual.
    if (Ctrl && !Alt)
      return char(Code - 'A' + 1);
    // Shift and caps lock cancel each other: either one gives a capital, both together a small
    // letter.
    return Shift != CapsLockOn() ? char(Code) : char(Code - 'A' + 'a');
  }
  if (Code >= VK_NUMPAD0 && Code <= VK_NUMPAD0 + 9)
    return char('0' + Code - VK_NUMPAD0);
  for (const TKeyCharRow& R : KeyCharRows)
    if (R.Code == Code)
      return Shift ? R.Shifted : R.Plain;
  return 0;
}

Integer TQVRKeyboard::KeyFromName(std::string_view AName)
{
  const auto& Names = KeyNames();
  for (Integer C = 0; C < 256; ++C)
    if (SameText(Names[size_t(C)], AName))
      return C;
  return 0;
}

const String& TQVRKeyboard::GetKeyName(Integer ACode) { return KeyNames()[size_t(ACode & 0xFF)]; }

bool TQVRKeyboard::ParseShortCut(std::string_view AText, Byte& AModifiers, Integer& AKey)
{
  AModifiers = 0;
  AKey = 0;
  String Rest = UpperCase(AText);
  if (Rest.empty())
    return true;
  const auto& Names = KeyNames();
  for (;;) {
    Integer Code = 0;
    // A name matches only when the text ends or a "+" follows it, so F1 is not taken for the start
    // of F12.
    for (Integer C = 1; C < 256; ++C) {
      const String& Name = Names[size_t(C)];
      if (Name[0] != '\0' && Rest.size() >= Name.size() && SameText(std::string_view(Rest).substr(0, Name.size()), Name) &&
          (Rest.size() == Name.size() || Rest[Name.size()] == '+')) {
        Code = C;
        break;
      }
    }
    // An unknown name is key 0, which always reads as down: the shortcut is active whenever its
    // modifiers are held.
    if (Code == 0)
      return true;
    Rest.erase(0, Names[size_t(Code)].size());
    const TModifierRow* Modifier = nullptr;
    for (const TModifierRow& M : ModifierRows)
      if (M.Code == Code)
        Modifier = &M;
    // The first key that is not a modifier ends the parse; what follows it, as in F5+X, is
    // ignored.
    if (!Modifier) {
      AKey = Code;
      return true;
    }
    AModifiers |= Modifier->Bit;
    // A modifier at the end serves as the key too: SHIFT gives bit 0x01 and key 16. A lone "+"
    // left over is passed over, so CTRL+ reads like CTRL.
    if (Rest.size() < 2) {
      AKey = Code;
      return true;
    }
    if (Rest[0] != '+')
      return false;
    Rest.erase(0, 1);
  }
}
