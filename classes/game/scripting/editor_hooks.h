// editor_hooks.h - what the Editor unit's host functions need of the program around the engine:
// the editor's main menu, its map commands and its own windows for synthetic input (the editor
// only), the modal message box and the script-built dialog (both programs). Each program installs
// its hooks at start-up; without hooks (the tools, the tests' script world) the menu functions
// answer False, input goes nowhere, and the dialog and the message box return at once unseen, so a
// run never waits for a person. Main thread only; the hooks are not owned.
#pragma once

#include <vector>

#include "rtl/types.h"

// ---- the script-built dialog as the scripts fill it (the program's form shows it)

enum TXDialogControlKind : Byte { dckEdit, dckList, dckCheck };

struct TXDialogControl
{
  String Key;                                  // the name scripts address it by (any case)
  String Label;                                // shown above it, or as a check box's caption
  TXDialogControlKind Kind = dckEdit;
  String Text;                                 // an edit's or a list's text
  std::vector<String> Choices;                 // a list's choices
  bool Checked = false;                        // a check box's state
};

struct TXScriptDialog
{
  String Caption;
  String OkCaption = "Ok", CancelCaption = "Cancel";
  bool OkVisible = true, CancelVisible = true;
  std::vector<TXDialogControl> Controls;       // in the order added, top to bottom
  Integer Current = -1;                        // the control the value functions act on; -1: none

  // The index of the control named AKey (without regard to case), -1 when none.
  Integer IndexOf(const String& AKey) const;
};

// ---- the program's side

// A shortcut as the keyboard parses it: the shift-state bits (0 shift, 1 alt, 2 ctrl, 3 to 5 the
// mouse buttons) and a virtual-key code.
struct TXShortCut
{
  Byte Modifiers = 0;
  Integer Key = 0;
};

class TXEditorHooks
{
public:
  virtual ~TXEditorHooks() = default;

  // Menu paths are captions separated by "\", compared without regard to case and "&" markers.
  // Clicks the item reached; False when a part of the path is not found.
  virtual bool ExecuteMenu(const String& APath) { (void)APath; return false; }
  // The item at APath (its missing parts made) runs the state AState of the editor's script
  // machine; AShortCut (nullptr when the text did not parse) becomes its shortcut and leaves the
  // item that had it before.
  virtual void RegisterMenu(const String& APath, const String& AState, const TXShortCut* AShortCut)
  {
    (void)APath, (void)AState, (void)AShortCut;
  }
  // Frees the item at APath with its sub-items; nothing when a part is not found.
  virtual void UnRegisterMenu(const String& APath) { (void)APath; }
  // Opening AFileName (an engine name the caller confined) as the edited map, in edit mode.
  virtual void LoadMap(const String& AFileName) { (void)AFileName; }
  // The File, Save command; saving the map as AFileName (an engine name the caller confined).
  virtual void SaveMap() {}
  virtual void SaveMapAs(const String& AFileName) { (void)AFileName; }

  // Input posted to the program's own windows, delivered after the running script returns. The
  // pointer position is in client coordinates of the main window.
  virtual void MouseMove(Integer AX, Integer AY) { (void)AX, (void)AY; }
  // AButton 0 left, 1 right, 2 middle; APress 0 down and up, 1 down, 2 up.
  virtual void MousePress(Integer AButton, Integer APress) { (void)AButton, (void)APress; }
  // Keys in the send-keys notation, to the window that has the focus.
  virtual void KeyboardType(const String& AKeys) { (void)AKeys; }
  virtual void ExecuteShortCut(const TXShortCut& AShortCut) { (void)AShortCut; }

  // A modal box with AText and an OK button; returns when it is closed.
  virtual void ShowMessage(const String& AText) { (void)AText; }
  // Shows the dialog modally; what the person left in the controls is written back into it. True
  // when it was closed with the OK button.
  virtual bool ExecuteDialog(TXScriptDialog& ADialog) { (void)ADialog; return false; }
};

// Installs the program's hooks (nullptr: none); the caller keeps them alive while installed.
void SetEditorHooks(TXEditorHooks* AHooks);
TXEditorHooks* EditorHooks();                  // nullptr when none are installed
