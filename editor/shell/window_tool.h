// window_tool.h - the editor's --window run: one tool window made by its getter, bound as its
// table row says, driven through its controls step by step as a user would (typing, clicking,
// selecting, with the boxes answered from queues), its values printed and its picture written.
// Every message box is printed on standard output ("message: TEXT"), every input box too ("input:
// CAPTION|PROMPT|DEFAULT"; without a queued --answer it takes its default text); an exception in a
// handler or an error box ends the run with "editor: MESSAGE" on standard error and status 1,
// without a picture. Main thread only.
#pragma once

#include <filesystem>

#include "editor/shell/editor_options.h"

class TMainForm;

// The run of AOptions (mode emWindow) over the started main window; names are taken against
// AStartFolder. Returns the program's exit status.
int RunToolWindow(TMainForm& AMain, const TXEditorOptions& AOptions, const std::filesystem::path& AStartFolder);
