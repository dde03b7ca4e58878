// project_windows.h - the rows of the project tools in the editor's window table and their
// commands in the main window's menus: the font generator, the font and cursor collections, the
// resource configuration, the locale tables, frame capture, the project window, the about box,
// the hello screen and the second viewer. The program calls it at start, beside the other
// libraries' registrations.
#pragma once

void RegisterProjectWindows();
