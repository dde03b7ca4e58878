/*
 * Puts the project, resource, locale, font, cursor, capture, about, hello and second-viewer
 * windows within reach of the editor shell through menu commands and a table of named windows.
 * RegisterProjectWindows fills both; the lambdas it hands over run later, when a command is chosen
 * or a window is asked for by name. Most windows take their data from the main form at that
 * moment: a Bind function reads the current project or its resource, passes pointers to the
 * window, and only then is the window shown. Without a project the same path passes null, so
 * binding also serves to clear a window.
 */
#include "editor/shell/project_windows.h"

#include <QWidget>

#include <chrono>
#include <thread>

#include "editor/shell/capture_form.h"
#include "editor/shell/font_forms.h"
#include "editor/shell/locale_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/project_forms.h"
#include "editor/shell/resource_form.h"
#include "editor/shell/window_table.h"
#include "forms/application.h"
#include "game/gui/locale_table.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"

namespace {

// Folds "no project" into the null result, so callers test one pointer before reaching for
// collections or tables.
TXResource* ProjectResource(TMainForm& AMain)
{
  return AMain.Project() ? AMain.Project()->Resource() : nullptr;
}


// The main view draws what capture records: a main window that is not shown yet (a tool run) is
// shown at its size, and a GL view given a few seconds to make its context.
void ShowMainView(TMainForm& AMain)
{
  // A window already on screen skips the context wait and the panel resize as well.
  if (AMain.isVisible())
    return;
  AMain.show();
  Application().ProcessMessages();
  // Up to 500 rounds of 10 ms, so about five seconds at the least before giving up without an
  // error. With no WindowViewer there is no GL view to wait for and the loop never starts.
  for (int I = 0; AMain.WindowViewer() && I < 500; ++I) {
    const TQVRSceneBuffer* Buffer = AMain.Project() ? AMain.Project()->Viewer()->Buffer() : nullptr;
    if (Buffer && Buffer->HasContext())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Sleeping alone would not help: the window's events are handled on this same thread, so they
    // must be pumped between the checks for the context to appear.
    Application().ProcessMessages();
  }
  // Runs after a timeout too, once the pending events of the show have been handled.
  AMain.ViewMainPanelResize();
}

// The collection windows save to the file their library was read from.
void BindFonts(TMainForm& AMain, TFormFontCollection& AWindow)
{
  TXResource* R = ProjectResource(AMain);
  // Null is set rather than the call skipped, so the window does not keep the collection of an
  // earlier project; the file name below is emptied with it.
  AWindow.SetFontCollection(R ? R->FontCollection() : nullptr);
  AWindow.SetFileName(R ? R->LibraryFileName(R->Value(rkFontsCollectionFileName)) : String());
}

void BindCursors(TMainForm& AMain, TFormCursorCollection& AWindow)
{
  TXResource* R = ProjectResource(AMain);
  AWindow.SetCursorCollection(R ? R->CursorsCollection() : nullptr);
  AWindow.SetFileName(R ? R->LibraryFileName(R->Value(rkCursorsCollectionFileName)) : String());
}

// A modal menu command: the table's window bound by ABind, then shown modally.
template <class TWindow>
void RunModal(TMainForm& AMain, const char* AName, void (*ABind)(TMainForm&, TWindow&))
{
  // The cast gives null both when the table yields no window and when the name belongs to another
  // type; the command then does nothing. AName and TWindow must therefore describe the same table
  // entry.
  if (auto* Window = dynamic_cast<TWindow*>(GetToolWindow(AMain, AName))) {
    ABind(AMain, *Window);
    Window->ShowModal();
  }
}

// SetProject reads the profiles again, so calling it on each opening also picks up profiles added
// since the last one.
void BindProject(TMainForm& AMain, TFormProject& AWindow)
{
  AWindow.SetProject(AMain.Project());
}

void BindResource(TMainForm& AMain, TFormResource& AWindow)
{
  AWindow.SetProject(AMain.Project());
}

void BindLocaleList(TMainForm& AMain, TFormLocaleTableList& AWindow)
{
  TXResource* R = ProjectResource(AMain);
  AWindow.SetMainTable(R ? R->LocaleTable() : nullptr);
  AWindow.SetList(R ? R->LocaleTableList() : nullptr);
}

// What --bind names for the table window: "main" or "table:ID" of the resource's list.
bool BindLocaleTable(TMainForm& AMain, TFormLocaleTable& AWindow, const String& AWhat, String& AError)
{
  TXResource* R = ProjectResource(AMain);
  TXLocaleTable* Table = nullptr;
  // The rfind from position 0 is a prefix test, and substr(6) drops the six characters of
  // "table:". So "table:de" looks up the ID "de", while "mytable:de" matches neither branch and
  // leaves Table null.
  if (R && AWhat == "main")
    Table = R->LocaleTable();
  else if (R && AWhat.rfind("table:", 0) == 0)
    Table = R->LocaleTableList()->GetTable(R->LocaleTableList()->IndexOfID(AWhat.substr(6)));
  // One test covers a missing project, an unknown word and a lookup that found nothing. SetTable
  // is not reached, so the window keeps the table it had, and AError is written only here.
  if (!Table) {
    AError = "no locale table " + AWhat + " (main or table:ID names one)";
    return false;
  }
  AWindow.SetTable(Table);
  return true;
}

struct TProjectMenuCommand
{
  const char* Menu;
  const char* Name;
  const char* Caption;
  // Key into the window table; it must equal a name given to RegisterToolWindow below.
  const char* Window;
};
// The windows shown beside the main window.
const TProjectMenuCommand ProjectOpenCommands[] = {
  {"Module", "ModuleFontCollectionItem", "Font Collection", "TFormFontCollection"},
  {"Module", "ModuleCursorCollectionItem", "Cursor Collection", "TFormCursorCollection"},
  {"Tools", "ToolsCaptureItem", "Capture ...", "TFormCapture"},
  {"Window", "WindowShowSecondViewerItem", "Show Second Viewer", "TFormSecondViewer"},
};

}  // namespace

// Commands can be registered ahead of the windows they open because names are looked up only when
// a command runs.
void RegisterProjectWindows()
{
  // The three modal commands bind through RunModal and not through the opening lambdas below, so a
  // change to what a window needs belongs in its Bind function, which both paths share.
  RegisterToolMenuCommand({"Module", "ModuleProjectLibraryItem", "Project Library", "",
                           [](TMainForm& AMain) { RunModal<TFormProject>(AMain, "TFormProject", BindProject); }});
  RegisterToolMenuCommand({"Module", "ModuleResourceLibraryItem", "Resource Library", "",
                           [](TMainForm& AMain) { RunModal<TFormResource>(AMain, "TFormResource", BindResource); }});
  RegisterToolMenuCommand({"Module", "ModuleLocaleTableItem", "Locale Table", "", [](TMainForm& AMain) {
                             RunModal<TFormLocaleTableList>(AMain, "TFormLocaleTableList", BindLocaleList);
                           }});
  // Each lambda keeps its own String copy of the window name, so the stored command does not
  // depend on the loop variable.
  for (const TProjectMenuCommand& C : ProjectOpenCommands)
    RegisterToolMenuCommand({C.Menu, C.Name, C.Caption, "", [Window = String(C.Window)](TMainForm& AMain) {
                               OpenToolWindow(AMain, Window);
                             }});

  RegisterToolWindow({"TFormFontGenerator", "Font Generator", [](TMainForm&) -> QWidget* { return GetFormFontGenerator(); },
                      nullptr, FreeFormFontGenerator, nullptr, "", ""});
  RegisterToolWindow({"TFormFontCollection", "Font Collection",
                      [](TMainForm&) -> QWidget* { return GetFormFontCollection(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The static_cast has no check: it relies on AWindow being what this
                        // entry's own creating lambda returned, so both must name the same class.
                        BindFonts(AMain, static_cast<TFormFontCollection&>(AWindow));
                        ShowToolWindow(AWindow);
                      },
                      FreeFormFontCollection, nullptr, "MenuOpen", "MenuSaveAs"});
  RegisterToolWindow({"TFormCursorCollection", "Cursor Collection",
                      [](TMainForm&) -> QWidget* { return GetFormCursorCollection(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        BindCursors(AMain, static_cast<TFormCursorCollection&>(AWindow));
                        ShowToolWindow(AWindow);
                      },
                      FreeFormCursorCollection, nullptr, "MenuOpen", "MenuSaveAs"});
  RegisterToolWindow({"TFormResource", "Resource", [](TMainForm&) -> QWidget* { return GetFormResource(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        BindResource(AMain, static_cast<TFormResource&>(AWindow));
                        ShowToolWindow(AWindow);
                      },
                      FreeFormResource, nullptr, "ButtonOpen", "ButtonSave"});
  RegisterToolWindow({"TFormLocaleTableList", "Locale Table List",
                      [](TMainForm&) -> QWidget* { return GetFormLocaleTableList(nullptr, nullptr); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The window is created with two null arguments; its main table and list
                        // arrive here, on every opening.
                        BindLocaleList(AMain, static_cast<TFormLocaleTableList&>(AWindow));
                        ShowToolWindow(AWindow);
                      },
                      FreeFormLocaleTableList, nullptr, "MenuLoad", "MenuSave"});
  // The table window opens on the resource's main table; "table:ID" names one of the list.
  RegisterToolWindow({"TFormLocaleTable", "Locale Table", [](TMainForm&) -> QWidget* { return GetFormLocaleTable(nullptr); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXResource* R = ProjectResource(AMain);
                        static_cast<TFormLocaleTable&>(AWindow).SetTable(R ? R->LocaleTable() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeFormLocaleTable,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        return BindLocaleTable(AMain, static_cast<TFormLocaleTable&>(AWindow), AWhat, AError);
                      },
                      "MenuLoad", "MenuSave"});
  RegisterToolWindow({"TFormCapture", "Capture",
                      [](TMainForm& AMain) -> QWidget* { return AMain.Project() ? GetFormCapture(AMain.Project()) : nullptr; },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // Must come before the capture window appears, and can hold the caller for
                        // the whole context wait.
                        ShowMainView(AMain);
                        ShowToolWindow(AWindow);
                      },
                      FreeFormCapture, nullptr, "", ""});
  RegisterToolWindow({"TFormProject", "Project", [](TMainForm&) -> QWidget* { return GetFormProject(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        BindProject(AMain, static_cast<TFormProject&>(AWindow));
                        ShowToolWindow(AWindow);
                      },
                      FreeFormProject, nullptr, "", ""});
  RegisterToolWindow({"TAboutBox", "About", [](TMainForm& AMain) -> QWidget* { return GetAboutBox(AMain.Project()); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // GetAboutBox fills the labels only with a project; this call refreshes
                        // them on each opening, for a box made earlier as well.
                        static_cast<TAboutBox&>(AWindow).ShowVersions(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      FreeAboutBox, nullptr, "", ""});
  RegisterToolWindow({"TformHelloScreen", "Hello Screen", [](TMainForm&) -> QWidget* { return GetHelloScreen(); }, nullptr,
                      FreeHelloScreen, nullptr, "", ""});
  // No binding step here: the viewer takes its project when it is made and has no setter for
  // another, so it must be freed before one can be made for a different project. Without a project
  // no window is created.
  RegisterToolWindow({"TFormSecondViewer", "Second Viewer",
                      [](TMainForm& AMain) -> QWidget* {
                        return AMain.Project() ? GetFormSecondViewer(AMain.Project()) : nullptr;
                      },
                      nullptr, FreeFormSecondViewer, nullptr, "", ""});
}
