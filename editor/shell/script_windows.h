// script_windows.h - the rows of the script tools in the editor's window table and their commands
// in the main window's menus: the script editor, the state machine list, the init machine, the
// trigger editor and the evaluator. The program calls it at start, beside the other libraries'.
#pragma once

void RegisterScriptWindows();
