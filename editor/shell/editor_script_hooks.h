// editor_script_hooks.h - the editor's side of the Editor unit: main-menu items that scripts click,
// add and free, the map file commands, input posted to the editor's own windows (never to the
// desktop), and the debug window's editor state machine on which script menu items run their
// states. The main window makes and installs the hooks at start-up and removes them before it goes.
// Input a script posts is delivered in order after the running script returns. Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QPoint>

#include "editor/shell/execute_form.h"

class QAction;
class QObject;
class QWidget;
class TMainForm;
class TXStateMachine;

// One key stroke of the send-keys notation: a virtual-key code or a character, with the shift-state
// bits (0 shift, 1 alt, 2 ctrl) held for it.
struct TXKeyStroke
{
  Word Key = 0;                                // 0: the character alone
  char Char = 0;                               // the text typed, 0 for a key without one
  Byte Shift = 0;
  bool operator==(const TXKeyStroke&) const = default;
};

// "+", "^" and "%" hold Shift, Ctrl and Alt for the next key or a group in parentheses; "~" is
// Enter; "{NAME}" a special key ("{ENTER}", "{F5}", "{+}"), "{NAME N}" it N times (1 to 1000).
// False for an unclosed "{" or "(" (AError "No Close") and an unknown name or count ("Invalid
// KeyName").
bool ParseSendKeys(const String& AText, std::vector<TXKeyStroke>& AStrokes, String& AError);

class TXEditorScriptHooks : public TXFormScriptHooks
{
public:
  // AToolMode: a tool run, which shows no dialog (TXFormScriptHooks).
  TXEditorScriptHooks(TMainForm& AMain, bool AToolMode);
  ~TXEditorScriptHooks() override;

  bool ExecuteMenu(const String& APath) override;
  void RegisterMenu(const String& APath, const String& AState, const TXShortCut* AShortCut) override;
  void UnRegisterMenu(const String& APath) override;
  // The map opens once no script runs (after the one that asked, and never under a script that
  // stopped in the debugger), as OpenMapFile opens it.
  void LoadMap(const String& AFileName) override;
  void SaveMap() override;
  void SaveMapAs(const String& AFileName) override;
  void MouseMove(Integer AX, Integer AY) override;
  void MousePress(Integer AButton, Integer APress) override;
  void KeyboardType(const String& AKeys) override;
  void ExecuteShortCut(const TXShortCut& AShortCut) override;

  // The main-menu item at APath, nullptr when a part is not found.
  QAction* FindMenuItem(const String& APath) const;
  // ScriptMenuExecuteClick: runs the state named by the item's hint.
  void ScriptMenuExecuteClick(QAction* AItem);

  // The debug window's editor state machine, loaded from "scripts\editor.aix" of the program folder
  // when that file exists.
  TXStateMachine& Machine() const { return *FMachine; }
  // Runs the named state once with the debug window as the machine's owner; nothing for an empty or
  // unknown name. A script error passes to the caller.
  void ExecuteEditorState(const String& AName);
  // Adds the states of a tool script (state_text.h; a state of a name the machine has replaces it)
  // and runs its opening code once. Throws Exception when the file does not read or some code does
  // not compile; the machine is then as it was.
  void LoadToolScript(const String& ANativeFileName);

  // The pointer position the next press uses, in client coordinates of the main window, after the
  // round trip through the 0..65535 scale.
  QPoint PointerPosition() const;
  // Input still waiting for the event loop.
  Integer PendingInput() const { return Integer(FInput.size()); }

private:
  void Post(std::function<void()> AInput);
  // Posts AWork; delivered while a script run is open, it waits for the next turn of 50 ms.
  void PostWhenNoScriptRuns(std::function<void()> AWork);
  void DeliverInput();
  void SendKey(Integer AQtKey, Byte AShift, const String& AText);
  // A mouse event of the type (a QEvent::Type) at the main window's point, to the widget there.
  void SendMouse(Integer AType, const QPoint& AAt, Integer AButton);
  QAction* MakeItem(QAction* AParent, const String& ACaption);

  TMainForm& FMain;
  std::unique_ptr<TXStateMachine> FMachine;
  std::deque<std::function<void()>> FInput;
  bool FDelivering = false;
  std::unique_ptr<QObject> FContext;           // the delivery timers' context: they end with the hooks
  Integer FAbsoluteX = 0, FAbsoluteY = 0;      // the synthetic pointer on the 0..65535 scale
  Integer FButtons = 0;                        // Qt::MouseButtons held down
};
