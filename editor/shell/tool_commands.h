// tool_commands.h - the table of the main window's tool commands (the Tools, Advanced, Module,
// Window and Help menus): each command's menu, action name, caption and shortcut, the window class
// it opens through the window table, what that window is bound to and how it is shown. A command
// whose window is not in the window table says "Not available yet: CLASS" in the status bar; a
// tool library's menu command of the same menu and name (or caption) runs in the row's place.
// Main thread only.
#pragma once

#include <vector>

#include "rtl/types.h"

class TMainForm;

enum TXToolShow : Byte
{
  tsBeside,         // shown beside the main window
  tsModal,          // shown modally, closed before the command ends
  tsModalUnbound    // modal, and unbound (the row's Unbind) once it closed
};

// Flags of a command.
inline constexpr Byte tcfEditOnly = 1;          // only in pmEdit
inline constexpr Byte tcfSetsModified = 2;      // first sets the edit manager's modified flag
inline constexpr Byte tcfLibraryCommand = 4;    // only a tool library's own command runs it
inline constexpr Byte tcfNoCommand = 8;         // an item without a command

struct TXToolCommand
{
  const char* Menu;                            // "Tools", "Advanced", "Module", "Window", "Help"
  const char* Name;                            // the action's object name
  const char* Caption;
  const char* Shortcut;
  const char* Window;                          // the window class; nullptr for the main window's own
  const char* BoundTo;                         // what the window edits
  TXToolShow Show = tsBeside;
  Byte Flags = 0;
  void (*Own)(TMainForm& AMain) = nullptr;     // the main window's own command
};

// Every command, in menu order.
const std::vector<TXToolCommand>& ToolCommandTable();
const TXToolCommand* FindToolCommand(const String& AName);
// One line per command with a window: "MENU|CAPTION|CLASS|registered" (or "not registered").
std::vector<String> ToolCommandListing();
