// state_text.cpp - splitting a script file into its opening code and its states.
#include "game/scripting/state_text.h"

// Walks the text once, line by line, adding code to the part that Into points at: the opening code
// until a marker line switches it. Markers count only at the very start of a line, and a repeated
// name makes another entry.
TXStateText XSplitStateText(const String& AText)
{
  TXStateText Result;
  const String Mark = "// state: ", GuiMark = "// gui state: ", NodeMark = "// lan: ";
  String* Into = &Result.Start;
  size_t At = 0;
  while (At < AText.size()) {
    size_t End = AText.find('\n', At);
    End = End == String::npos ? AText.size() : End + 1;
    const String Line = AText.substr(At, End - At);
    At = End;
    String Bare = Line;
    while (!Bare.empty() && (Bare.back() == '\n' || Bare.back() == '\r'))
      Bare.pop_back();
    if (Bare.rfind(Mark, 0) == 0) {
      Result.States.push_back({Bare.substr(Mark.size()), String()});
      // Taken anew after each push_back, which may move the strings already in the vector.
      Into = &Result.States.back().second;
    } else if (Bare.rfind(GuiMark, 0) == 0) {
      Result.GuiStates.push_back({Bare.substr(GuiMark.size()), String()});
      Into = &Result.GuiStates.back().second;
    } else if (Bare.rfind(NodeMark, 0) == 0) {
      Result.Node += " " + Bare.substr(NodeMark.size());
    } else {
      *Into += Line;
    }
  }
  return Result;
}
