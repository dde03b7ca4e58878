// state_text.h - script files that hold several states: the opening code first, then each state
// after a line "// state: NAME" (the name is the rest of the line). script-host runs such files, and
// the editor takes tool scripts in this form into its script machine. script-host's files may also
// hold GUI states ("// gui state: NAME FLAGS...") and a LAN node's options ("// lan: OPTIONS").
#pragma once

#include <utility>
#include <vector>

#include "rtl/types.h"

struct TXStateText
{
  String Start;                                            // the code before the first state line
  std::vector<std::pair<String, String>> States;           // name, code; in file order
  std::vector<std::pair<String, String>> GuiStates;        // the head after "// gui state: ", code
  String Node;                                             // the "// lan: " lines' rests, each after a blank
};

// Line ends (LF or CR LF) stay in the code; a state line's own end is dropped.
TXStateText XSplitStateText(const String& AText);
