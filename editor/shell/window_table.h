// window_table.h - the table of the editor's tool windows, by class name ("TPaletteForm"): how each
// is made on first use and how it is bound to what it edits in the main window's current project
// and shown. The libraries of the tools (editor/map, editor/objects, editor/environment) add their
// rows at start-up (the program calls their registration before it makes the main window); the main
// window's menu items and the program's window modes open windows only through this table, so a
// window that is not built yet is simply absent.
// A tool window reaches the project as MainForm->Project() whenever it acts, and subscribes to
// MainForm->AddMapReplacedHandler to drop what it holds of the map before the map is replaced.
// Main thread only. Windows made through the table belong to their rows (freed at shutdown).
#pragma once

#include <functional>
#include <vector>

#include "rtl/types.h"

class QImage;
class QWidget;
class TMainForm;

struct TXToolWindowRow
{
  String Name;                                 // the window's class name
  String Caption;                              // its menu caption, for lists
  // The window's getter: made on first use, always the same window afterwards.
  std::function<QWidget*(TMainForm& AMain)> Get;
  // Binds the window to its object in AMain's project and shows it (modal windows return when
  // closed). Empty: Get, then show.
  std::function<void(TMainForm& AMain, QWidget& AWindow)> Open;
  // Frees the window the getter made (FreeToolWindows runs it before the project goes).
  std::function<void()> Free;
  // Binds the window to what AWhat names (each window's forms, such as "pattern:NAME"); false with
  // AError when AWhat names nothing it can edit. Empty: the window takes no other binding.
  std::function<bool(TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError)> Bind;
  // The controls of the window's open and save-as commands (they ask for the file), if any.
  String OpenCommand, SaveAsCommand;
  // The picture of the window's own 3D view for --scene; empty: the main window's view.
  std::function<QImage(QWidget& AWindow)> Scene = nullptr;
  // Binds the window to nothing: the main window's commands that unbind a modal window once it
  // closed call it. Empty: the window keeps its binding.
  std::function<void(QWidget& AWindow)> Unbind = nullptr;
};

// A command a tool library adds to a menu of the main window: AMenu is "Layer", "Tools",
// "Advanced", "Module", "Window", "Edit" or "View Selection" (the Edit menu's sub-menu); Name
// becomes the action's object name. A "File" command takes the place of the File menu's own command
// of its name (FileNewItem).
struct TXToolMenuCommand
{
  String Menu, Name, Caption, Shortcut;
  std::function<void(TMainForm& AMain)> Run;
};

// Adds the row, or replaces the row of the same name (case ignored).
void RegisterToolWindow(TXToolWindowRow ARow);
// Removes every row and menu command (tests).
void ClearToolWindows();
// Menu commands are added before the main window makes its menus, in the order they appear.
void RegisterToolMenuCommand(TXToolMenuCommand ACommand);
const std::vector<TXToolMenuCommand>& ToolMenuCommands();
// The command of that menu and name; nullptr when none.
const TXToolMenuCommand* FindToolMenuCommand(const String& AMenu, const String& AName);
// Frees every window the rows made, the last registered first.
void FreeToolWindows();
const TXToolWindowRow* FindToolWindow(const String& AName);
// The names of the rows, in the order they were added.
std::vector<String> ToolWindowNames();
// The window of the row made on first use; nullptr when no row has the name.
QWidget* GetToolWindow(TMainForm& AMain, const String& AName);
// Gets, binds and shows the window; nullptr when no row has the name.
QWidget* OpenToolWindow(TMainForm& AMain, const String& AName);
// Shows a tool window beside the main window and brings it to the front (a row's bind ends so);
// over a modal form it is lent to that form for the while, so it takes input too.
void ShowToolWindow(QWidget& AWindow);
// Shows a tool window modally until it closes (a window a row's bind showed beside the main window
// is hidden first).
void ShowToolWindowModal(QWidget& AWindow);
