/*
 * Registers the script tools with the main window: menu commands that open them and window table
 * rows that create, open, free and in one case bind them. Opening a project-bound tool first gives
 * it the current project, library or machine, then shows it, so the window does not keep working
 * on what an earlier opening left. The script editor can also be pointed at a chosen machine by a
 * text, which BindAIXEditor resolves. The evaluator differs from the rest, as it deletes itself on
 * closing and is tracked by a guarded pointer.
 */
#include "editor/shell/script_windows.h"

#include <QPointer>

#include "editor/shell/aix_editor.h"
#include "editor/shell/main_form.h"
#include "editor/shell/script_debugger.h"
#include "editor/shell/state_machine_forms.h"
#include "editor/shell/trigger_editor.h"
#include "editor/shell/window_table.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "game/objects/triggers.h"
#include "game/players/query_machine.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "rtl/strings.h"

namespace {


TXStateMachineLibrary* MainLibrary(TMainForm& AMain)
{
  // Null when there is no project or the project has no races; callers either test for it or pass
  // the null on to the list window.
  TXProject* P = AMain.Project();
  return P && P->Races() ? P->Races()->StateMachineLibrary() : nullptr;
}

// What --bind names for the script editor: "map" (the map's machine), "trigger:NAME" (a trigger's)
// or "library:FILE" (a machine of the races' library, loaded on first use).
bool BindAIXEditor(TMainForm& AMain, TAIXEditor& AEditor, const String& AWhat, String& AError)
{
  TXProject* P = AMain.Project();
  TXMap* Map = P ? P->Map() : nullptr;
  // Without a map, "map" matches no branch and ends in the error below.
  if (AWhat == "map" && Map) {
    AEditor.SetStateMachine(Map->StateMachine(), true);
    return true;
  }
  // The prefix is 8 characters long, so "trigger:Gate" looks up "Gate". An unknown trigger falls
  // through to the error, and the editor keeps the machine it had.
  if (AWhat.rfind("trigger:", 0) == 0 && Map)
    if (TXTrigger* T = Map->TriggerManager()->FindTrigger(AWhat.substr(8))) {
      AEditor.SetStateMachine(T->StateMachine(), true);
      return true;
    }
  // "library:" is 8 characters too. Unlike the trigger lookup, this one goes through GetOrAdd, so
  // an unknown name is not turned away here; only a missing library leads to the error.
  if (AWhat.rfind("library:", 0) == 0)
    if (TXStateMachineLibrary* L = MainLibrary(AMain)) {
      AEditor.SetStateMachine(L->GetOrAdd(AWhat.substr(8)));
      return true;
    }
  AError = "no state machine " + AWhat + " (map, trigger:NAME or library:FILE names one)";
  return false;
}

// The evaluator the window table opened (each evaluator frees itself when closed).
QPointer<TFormScriptEvaluate>& EvaluateWindow()
{
  // QPointer turns null by itself when the window is destroyed, so a closed evaluator is never
  // reached through a stale pointer.
  static QPointer<TFormScriptEvaluate> Window;
  return Window;
}

}  // namespace

void RegisterScriptWindows()
{
  // Goes through the window table by name, so the menu runs the same open step as the table and
  // the project is set in one place. The name must match the row registered below.
  RegisterToolMenuCommand({"Advanced", "AdvancedInitMapItem", "Init Map...", "", [](TMainForm& AMain) {
                             OpenToolWindow(AMain, "TFormInitMachine");
                           }});
  // Opens the shared script editor modally on the query machine. The editor is the same instance
  // the window table uses, so it stays on this machine until another one is set.
  RegisterToolMenuCommand({"Advanced", "AdvancedQueryStateMachineItem", "Query State Machine...", "",
                           [](TMainForm&) {
                             TXQueryMachine* Query = GetDMScript()->GetQueryMachine();
                             if (!Query)
                               return;
                             TAIXEditor* Editor = GetAIXEditor();
                             Editor->SetStateMachine(Query->StateMachine());
                             Editor->ShowModal();
                           }});
  RegisterToolMenuCommand({"Advanced", "AdvancedTriggerItem", "Trigger", "", [](TMainForm& AMain) {
                             OpenToolWindow(AMain, "TFormTriggerEditor");
                           }});
  // Sets the list up as its table row does, but shows it modally, which is why it does not go
  // through OpenToolWindow.
  RegisterToolMenuCommand({"Module", "ModuleStateMachinesItem", "StateMachines Collection", "", [](TMainForm& AMain) {
                             TFormStateMachines* List = GetFormStateMachines();
                             List->SetProject(AMain.Project());
                             List->SetLibrary(MainLibrary(AMain));
                             List->ShowModal();
                           }});
  // The script editor of the window table opens on the map's own machine.
  RegisterToolWindow({"TAIXEditor", "AIX Editor", [](TMainForm&) -> QWidget* { return GetAIXEditor(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // Without a project or map the editor is given a null machine, which
                        // replaces whatever it showed before.
                        TXProject* P = AMain.Project();
                        static_cast<TAIXEditor&>(AWindow).SetStateMachine(P && P->Map() ? P->Map()->StateMachine() : nullptr,
                                                                          true);
                        ShowToolWindow(AWindow);
                      },
                      [] {
                        // One row frees two windows: the variables editor has no row of its own
                        // here, and it goes before the script editor.
                        FreeAIXVarsEditor();
                        FreeAIXEditor();
                      },
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        return BindAIXEditor(AMain, static_cast<TAIXEditor&>(AWindow), AWhat, AError);
                      },
                      "ActionOpen", "ActionSaveAs"});
  RegisterToolWindow({"TFormStateMachines", "StateMachines Collection",
                      [](TMainForm&) -> QWidget* { return GetFormStateMachines(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        auto& List = static_cast<TFormStateMachines&>(AWindow);
                        List.SetProject(AMain.Project());
                        List.SetLibrary(MainLibrary(AMain));
                        ShowToolWindow(AWindow);
                      },
                      FreeFormStateMachines, nullptr, "", ""});
  RegisterToolWindow({"TFormInitMachine", "Init Machine", [](TMainForm&) -> QWidget* { return GetFormInitMachine(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormInitMachine&>(AWindow).SetProject(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      FreeFormInitMachine, nullptr, "", ""});
  RegisterToolWindow({"TFormTriggerEditor", "Trigger Editor", [](TMainForm&) -> QWidget* { return GetFormTriggerEditor(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormTriggerEditor&>(AWindow).SetProject(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      FreeFormTriggerEditor, nullptr, "ButtonImportBin", "ButtonExportBin"});
  // This row has no open step, because ShowScriptEvaluate already shows the window it makes. The
  // free step may run after the user closed the evaluator: the pointer is null by then, and
  // deleting null does nothing.
  RegisterToolWindow({"TFormScriptEvaluate", "Evaluate",
                      [](TMainForm&) -> QWidget* {
                        // Reuses the evaluator while it lives and makes a new one after it was
                        // closed.
                        if (!EvaluateWindow())
                          EvaluateWindow() = ShowScriptEvaluate();
                        return EvaluateWindow().data();
                      },
                      nullptr, [] { delete EvaluateWindow().data(); }, nullptr, "ButtonLoadScript", "ButtonSaveScript"});
}
