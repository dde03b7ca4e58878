// script_debugger.h - TFormScriptDebugger, the debugger of scripts compiled with the debugger hooks:
// registered with the script compiler when the editor starts, it stops a script at a breakpoint or a
// step, shows the running program with the stop line, the watched names and the running machine's
// variables, and holds the script inside its own call (a nested event loop, the main window
// disabled, the project's frames paused) until Run, Step Over or Step Into. While stopped a second
// stop is refused (the nested script runs on, logged) and the stopped program is not run again.
// TFormScriptEvaluate runs a loose piece of script once (compile errors go to the debug log).
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "forms/form.h"
#include "script/debugger.h"

class QAction;
class QPoint;
class QLabel;
class QCheckBox;
class QEventLoop;
class QListWidget;
class QToolButton;
class TDSProgram;
class TXCodeView;
class TXScriptState;

class TFormScriptDebugger : public TForm, public IDSDebugger
{
public:
  explicit TFormScriptDebugger(QWidget* AParent = nullptr);
  ~TFormScriptDebugger() override;

  // ---- the compiler's hooks
  void RoutineEntered(TDSWatcher& AWatcher) override;
  void StatementReached(TDSWatcher& AWatcher) override;
  void RoutineLeft(TDSWatcher& AWatcher) override;

  bool IsIdle() const { return !FCurrent || !FCurrent->GetProgram(); }
  bool Stopped() const { return !IsIdle(); }
  Integer Depth() const { return FDepth; }
  Integer StopLine() const { return FStopLine; }
  // The state the outermost stopped program belongs to; nil when none.
  TXScriptState* StoppedState() const;
  bool IsBreakpoint(Integer ALine) const;
  void SetBreakpoint(Integer ALine, bool AOn);

  // ---- commands (each does nothing unless stopped)
  void StepOver();
  void StepInto();
  void RunToBreakpoint();
  void DeleteAllBreakpoints();
  void ToggleDebugger();
  void Evaluate();
  void AddWatch();                           // asks for the name
  void AddWatchName(const String& AName);
  void RemoveWatch();
  void EditWatch();
  void AddStackVariable();                   // asks "Name = value"
  void EditStackVariable(Integer AIndex);
  void RemoveStackVariable();
  void RefreshView();
  void GutterClick(Integer ALine);           // 0-based

  const std::vector<String>& WatchNames() const { return FWatchNames; }
  QListWidget* WatchList() const { return FWatches; }
  QListWidget* StackList() const { return FStack; }
  TXCodeView* CodeView() const { return FCode; }
  // A line of the watch or stack list as the last refresh left it (the variable it carries, nil
  // for none), to mark the lines that changed.
  struct TListLine
  {
    QString Text;
    const void* Variable = nullptr;
  };

  // Called inside every stop, from the stop's own loop (the script waits meanwhile): a tool run
  // hands the stop to the steps it has left.
  std::function<void()> OnStop;
  // A resume was asked for in this stop (the script runs on once the stop's loop ends).
  bool ResumeRequested() const { return FResume; }

  // Stops refused while stopped, for the log and tests.
  Integer RefusedStops() const { return FRefusedStops; }
  // The hint of the word at APoint of the code view: a variable's value, a carriage return and its
  // declaration (AVariable set), another symbol's declaration; empty when none or not stopped.
  String HintAt(const QPoint& APoint, bool& AVariable) const;

protected:
  void FormCloseQuery(bool& ACanClose) override;
  // The code view's hints under the mouse; Ctrl + click watches the word.
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
  void CreateControls();
  QAction* AddAction(const char* AName, const QString& ACaption, const QString& AShortcut, std::function<void()> ARun);
  void SetStopped(bool AStopped);
  void Resume(bool ARun);
  void MarkLines();
  void MarkChangedLines();

  TDSWatcher* FCurrent = nullptr;            // the watcher of the stop; not owned
  QEventLoop* FLoop = nullptr;               // the stop's loop while it runs
  Integer FDepth = 0;
  uint32_t FStepOverFrame = 0;
  bool FRun = false;
  bool FResume = false;
  Integer FStopLine = -1;
  Integer FRefusedStops = 0;
  bool FPausedProgress = false;
  std::vector<String> FWatchNames;
  std::vector<TListLine> FPreviousWatches, FPreviousStack;

  TXCodeView* FCode = nullptr;
  QListWidget* FWatches = nullptr;
  QListWidget* FStack = nullptr;
  QToolButton* FDebuggerButton = nullptr;
  std::vector<QAction*> FStopActions;
};

class TFormScriptEvaluate : public TForm
{
public:
  explicit TFormScriptEvaluate(QWidget* AParent = nullptr);

  // Compiles the editor's lines as a state of their own and runs it once; "Auto Close" then closes
  // the window.
  void ExecuteScript();
  void LoadScript();
  void SaveScript();
  void InsertSymbol(const String& AName, const String& ADeclaration);

  TXCodeView* CodeView() const { return FCode; }
  QCheckBox* AutoClose() const { return FAutoClose; }
  QLabel* HintLabel() const { return FHint; }

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
  TXCodeView* FCode = nullptr;
  QCheckBox* FAutoClose = nullptr;
  QLabel* FHint = nullptr;
};

// Made and registered with the compiler at start (the program's one debugger), unregistered and
// freed at the end.
TFormScriptDebugger* GetFormScriptDebugger();
// The debugger when it was made; nil before.
TFormScriptDebugger* FindFormScriptDebugger();
void FreeFormScriptDebugger();
// A new evaluator window (freed when closed), shown.
TFormScriptEvaluate* ShowScriptEvaluate();
