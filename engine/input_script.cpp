/*
 * Turns the text of an input script into a list of timed events that the main form plays back. The
 * reader takes one line at a time and splits it into words: a setting changes the script's pace,
 * while anything else must be a frame number, an action and that action's fields. A table maps
 * action words to event kinds, and the kind decides which fields are read. The first bad line ends
 * the reading with an error, and the events read before it stay in the script.
 */
#include "engine/input_script.h"

#include <sstream>

#include "game/gui/keyboard.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

struct TInputAction
{
  const char* Name;
  TXInputEventKind Kind;
};

constexpr TInputAction InputActions[] = {
  {"down", iekDown}, {"up", iekUp}, {"move", iekMove}, {"click", iekClick},
  {"key", iekKey},   {"keydown", iekKeyDown}, {"keyup", iekKeyUp}, {"wheel", iekWheel}, {"shot", iekShot},
  {"report", iekReport},
};

// The index in the name list is the button number, so the order must stay left 0, right 1, middle
// 2: playback uses it as an array index and a bit shift.
bool InputButton(const std::string& AWord, Integer& AButton)
{
  static const char* const Names[] = {"left", "right", "middle"};
  for (Integer I = 0; I < 3; ++I)
    if (AWord == Names[I]) {
      AButton = I;
      return true;
    }
  return false;
}

}  // namespace

bool ReadInputScript(const std::string& AText, const String& AName, TXInputScript& AScript, String& AError)
{
  AScript = {};
  std::istringstream Lines(AText);
  std::string Line;
  Integer Number = 0, LastFrame = 0;
  const auto Fail = [&](const String& AWhy) {
    // The line's words are outside bytes: printed escaped.
    AError = AName + ":" + IntToStr(Number) + ": " + EscapedBytes(AWhy, 256);
    return false;
  };
  while (std::getline(Lines, Line)) {
    // Skipped lines count too, so the number in an error matches the line in the file.
    ++Number;
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    std::istringstream Words(Line);
    std::string First;
    if (!(Words >> First) || First[0] == '#')
      continue;
    if (First == "fps") {
      if (!(Words >> AScript.Fps) || AScript.Fps < 1 || AScript.Fps > 1000)
        return Fail("\"fps N\" needs 1 to 1000 frames a second");
      continue;
    }
    if (First == "speed") {
      if (!(Words >> AScript.Speed) || AScript.Speed < 1 || AScript.Speed > 16)
        return Fail("\"speed N\" needs 1 to 16 times the game's pace");
      continue;
    }
    TXInputEvent E;
    if (!TryStrToInt(First, E.Frame) || E.Frame < 0)
      return Fail("a line starts with a frame number or \"fps\", not \"" + First + "\"");
    // Equal frames pass: after 130, another 130 is accepted and 129 fails. Playback stops at the
    // first event of a later frame, so it relies on this order.
    if (E.Frame < LastFrame)
      return Fail("frame " + First + " comes before frame " + IntToStr(LastFrame));
    LastFrame = E.Frame;
    std::string Action;
    Words >> Action;
    const TInputAction* Found = nullptr;
    for (const TInputAction& A : InputActions)
      if (Action == A.Name)
        Found = &A;
    if (!Found)
      return Fail("unknown action \"" + Action + "\" (down, up, move, click, key, keydown, keyup, wheel, shot, report)");
    E.Kind = Found->Kind;
    std::string Word;
    switch (E.Kind) {
    case iekDown:
    case iekUp:
    case iekClick:
      if (!(Words >> Word) || !InputButton(Word, E.Button))
        return Fail("\"" + Action + "\" needs a button: left, right or middle");
      // The button is read and the point follows: "122 up left 400 260" gives button 0, then X 400
      // and Y 260.
      [[fallthrough]];
    case iekMove:
      if (!(Words >> E.X >> E.Y))
        return Fail("\"" + Action + "\" needs a window point X Y");
      break;
    case iekWheel:
      if (!(Words >> E.Notches >> E.X >> E.Y))
        return Fail("\"wheel\" needs notches and a window point X Y");
      break;
    case iekKey:
    case iekKeyDown:
    case iekKeyUp:
      if (!(Words >> Word) || !TQVRKeyboard::ParseShortCut(Word, E.Modifiers, E.Key) || E.Key == 0)
        return Fail("\"" + Action + "\" needs a key name, as ctrl+1 or ESCAPE");
      break;
    case iekShot:
      if (!(Words >> Word))
        return Fail("\"shot\" needs the name of the PNG file");
      E.File = Word;
      break;
    case iekReport:
      break;
    }
    if (Words >> Word)
      return Fail("more than the action's fields: \"" + Word + "\"");
    AScript.Events.push_back(E);
  }
  return true;
}
