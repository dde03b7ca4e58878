// window_tool.h - the editor's --window run: one tool window made by its getter, bound as its
// table row says, driven through its controls step by step as a user would (typing, clicking,
// selecting, with the boxes answered from queues), its values printed and its picture written.
// Every message box is printed on standard output ("message: TEXT"), every input box too ("input:
// CAPTION|PROMPT|DEFAULT"; without a queued --answer it takes its default text); an exception in a
// handler or an error box ends the run with "editor: MESSAGE" on standard error and status 1,
// without a picture; so does a modal window a step's handler opens, which no step can answer.
// Main thread only.
#pragma once

#include <filesystem>

#include "editor/shell/editor_options.h"
#include "rtl/types.h"

class TMainForm;

// While it lives, a modal window does not run: the form answers mrCancel at once, and the first
// one refused is remembered by its name and caption.
class TModalRefusalScope
{
public:
  TModalRefusalScope();
  ~TModalRefusalScope();
  TModalRefusalScope(const TModalRefusalScope&) = delete;
  TModalRefusalScope& operator=(const TModalRefusalScope&) = delete;
  // The run's failure when a window was refused ("no step can answer the modal window ..."), else empty.
  String Failure() const;

private:
  String FRefused;
};

// The run of AOptions (mode emWindow) over the started main window; names are taken against
// AStartFolder. Returns the program's exit status.
int RunToolWindow(TMainForm& AMain, const TXEditorOptions& AOptions, const std::filesystem::path& AStartFolder);
