// The editor program. For a person: one copy of the game or the editor at a time, the program
// folder as the current folder, the engine file system with its archives, then the main window on
// the Qt event loop until it closes (and the program again when a script asked for a restart).
// The tool modes take no lock (they run beside the game and each other) and answer no box: their
// messages go to standard error.
//   editor [--tool-script FILE]
//   editor --screenshot OUT.png [--map FILE] [--frames N] [--ini FILE] [--tool-script FILE] [--menu PATH]...
//   editor --window NAME [--map FILE | --new SIZE] [--ini FILE] [STEP]... [--save-map FILE]
//          [--scene OUT.png] [--shot OUT.png]          (the steps: editor_options.h)
//   editor --window-list
// Exit status 0; 1 for a second copy, or a start or a tool run that failed; 2 for a bad option.
#include <QApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "editor/environment/environment_windows.h"
#include "editor/environment/part_windows.h"
#include "editor/map/map_windows.h"
#include "editor/objects/actor_windows.h"
#include "editor/objects/object_windows.h"
#include "editor/objects/player_windows.h"
#include "editor/shell/debug_forms.h"
#include "editor/shell/editor_options.h"
#include "editor/shell/editor_script_hooks.h"
#include "editor/shell/main_form.h"
#include "editor/shell/material_windows.h"
#include "editor/shell/project_windows.h"
#include "editor/shell/script_debugger.h"
#include "editor/shell/script_windows.h"
#include "editor/shell/staging_windows.h"
#include "editor/shell/tool_commands.h"
#include "editor/shell/window_table.h"
#include "editor/shell/window_tool.h"
#include "forms/application.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "forms/program_start.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/register_units.h"
#include "platform/files.h"
#include "platform/install_journal.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/single_instance.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace {

const char* const EditorUsage =
    "usage: editor [--tool-script FILE]\n"
    "       editor --screenshot OUT.png [--map FILE] [--frames N] [--ini FILE] [--tool-script FILE]\n"
    "              [--menu PATH]...\n"
    "       editor --window NAME [--map FILE | --new SIZE] [--ini FILE] [STEP]... [--save-map FILE]\n"
    "              [--scene OUT.png] [--shot OUT.png]\n"
    "       editor --window-list\n"
    "STEP: --set CONTROL=TEXT | --click CONTROL | --select CONTROL=ROWS | --print CONTROL | --open FILE\n"
    "      | --save FILE | --bind WHAT | --hold KEYS | --ticks N:DT | --wheel CONTROL=+N|-N | --answer A\n"
    "      | --reply A | --file A\n"
    "      | --color A\n";

int EditorFail(const String& AMessage)
{
  std::fprintf(stderr, "editor: %s\n", AMessage.c_str());
  return 1;
}

// The boxes of a tool run: the text on standard error, the default answer.
class TEditorToolDialogs : public TScriptedDialogService
{
public:
  TModalResult MessageBox(const WideString& AText, const WideString& ACaption, TMsgDlgType AType,
                          TMsgDlgButtons AButtons) override
  {
    std::fprintf(stderr, "editor: %s\n", WideToUtf8(AText).c_str());
    return TScriptedDialogService::MessageBox(AText, ACaption, AType, AButtons);
  }
};

// A name given on the command line, made absolute against the folder the program was started in.
String EditorStartName(const std::filesystem::path& AStartFolder, const String& AName)
{
  return std::filesystem::absolute(AStartFolder / std::filesystem::path(AName)).lexically_normal().string();
}

// Turns the loop until ADone or about ten seconds.
template <class F>
bool EditorWaitFor(F ADone)
{
  for (Integer I = 0; I < 1000 && !ADone(); ++I) {
    Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ADone();
}

// The tool script's states join the editor's script machine and its opening code runs; false (said
// on standard error) when it does not read or compile.
bool EditorToolScript(TMainForm& AForm, const TXEditorOptions& AOptions, const std::filesystem::path& AStartFolder)
{
  if (AOptions.ToolScript.empty())
    return true;
  try {
    AForm.ScriptHooks()->LoadToolScript(EditorStartName(AStartFolder, AOptions.ToolScript));
  } catch (const Exception& E) {
    EditorFail(E.Message());
    return false;
  }
  return true;
}

int EditorScreenshot(TMainForm& AForm, const TXEditorOptions& AOptions, const std::filesystem::path& AStartFolder)
{
  // Why: a modal window a menu opens waits for a person, and this run has none.
  const TModalRefusalScope Modals;
  AForm.show();
  TXProject* Project = AForm.Project();
  if (AForm.WindowViewer())
    EditorWaitFor([&] { return Project->Viewer()->Buffer() && Project->Viewer()->Buffer()->HasContext(); });
  AForm.ViewMainPanelResize();
  if (!AOptions.Map.empty()) {
    const String Name = NativeToEngineName(EditorStartName(AStartFolder, AOptions.Map));
    if (!std::filesystem::is_regular_file(EditorStartName(AStartFolder, AOptions.Map)))
      return EditorFail(AOptions.Map + ": no such map file");
    AForm.OpenMapFile(Name);
    if (!Project->LastMapError().empty() || Project->FileNameGameMap().empty())
      return EditorFail(AOptions.Map + " does not load: " + Project->LastMapError());
  }
  if (!EditorToolScript(AForm, AOptions, AStartFolder))
    return 1;
  for (const String& Menu : AOptions.Menus) {
    if (!AForm.ScriptHooks()->ExecuteMenu(Menu))
      return EditorFail("no menu item " + Menu);
    if (const String Failure = Modals.Failure(); !Failure.empty())
      return EditorFail(Menu + ": " + Failure);
  }
  for (Integer I = 0; I < AOptions.Frames; ++I) {
    Application().ProcessMessages();
    AForm.RenderFrame();
  }
  AForm.TimerTimer();
  const QImage Picture = AForm.WindowPicture();
  const String Output = EditorStartName(AStartFolder, AOptions.Output);
  if (Picture.isNull() || !Picture.save(Utf8ToQString(Output), "PNG"))
    return EditorFail(AOptions.Output + " cannot be written");
  std::printf("%s\n", AForm.CaptionText().c_str());
  for (Integer I = 0; I < 4; ++I)
    std::printf("panel %d: %s\n", I, AForm.StatusPanelText(I).c_str());
  return 0;
}

int EditorRun(const TXEditorOptions& AOptions, const std::filesystem::path& AStartFolder, bool& ARestart)
{
  TQVRApplicationFileIO FileIO(nullptr);
  FileIO.AddPaks(ProgramFolder(), false);
  // The GL views of the editor's windows share their objects.
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  Application();
  TQtEventLoop Loop;
  InstallDebugForms();
  CreateDebugWindow(nullptr);
  // Both debug windows are widgets: they go before the application does, on every way out.
  struct TDebugWindowsGuard
  {
    ~TDebugWindowsGuard()
    {
      FreeDebugControlWindow();
      FreeDebugWindow();
    }
  } DebugWindows;
  const bool Tool = AOptions.Mode != emUser;
  if (Tool)
    SetDialogService(std::make_unique<TEditorToolDialogs>());
  if (AOptions.Mode == emWindowList) {
    for (const String& Name : ToolWindowNames())
      std::printf("%s\n", Name.c_str());
    // The main window's tool commands: menu, caption, window class and whether it is there.
    for (const String& Line : ToolCommandListing())
      std::printf("command %s\n", Line.c_str());
    return 0;
  }
  TXMainFormStart Start;
  Start.ToolMode = Tool;
  if (!AOptions.Ini.empty()) {
    const String Native = EditorStartName(AStartFolder, AOptions.Ini);
    if (!std::filesystem::is_regular_file(Native))
      return EditorFail(AOptions.Ini + ": no such settings file");
    Start.SettingsFileName = NativeToEngineName(Native);
  }
  int Result = 0;
  // The script debugger: a person's session resumes a stopped script by hand, a window run by its
  // steps that are left (none left: the script runs on). Screenshot and tool-script runs have none.
  if (AOptions.Mode == emUser || AOptions.Mode == emWindow)
    GetFormScriptDebugger();
  {
    TMainForm Form(Start);
    if (!Form.FormCreate())
      return EditorFail("the project cannot be created");
    // A tool run says on standard error what the person's editor logs.
    if (Tool && !Form.SettingsError().empty())
      std::fprintf(stderr, "editor: %s: the defaults hold\n", Form.SettingsError().c_str());
    // The log window's "StateMachine" menu runs the states of the editor's own machine.
    auto* Debug = dynamic_cast<TfrmDebug*>(GetDebugWindow());
    if (Debug) {
      Debug->MachineSource = [&Form]() -> TXStateMachine* {
        return Form.ScriptHooks() ? &Form.ScriptHooks()->Machine() : nullptr;
      };
      Debug->RunState = [&Form](const String& AState) {
        if (Form.ScriptHooks())
          Form.ScriptHooks()->ExecuteEditorState(AState);
      };
    }
    if (AOptions.Mode == emScreenshot) {
      Result = EditorScreenshot(Form, AOptions, AStartFolder);
    } else if (AOptions.Mode == emWindow) {
      Result = RunToolWindow(Form, AOptions, AStartFolder);
    } else if (!EditorToolScript(Form, AOptions, AStartFolder)) {
      Result = 1;
    } else {
      Form.OnClosed = [&Loop] { Loop.Quit(); };
      Form.show();
      Loop.Run();
    }
    if (Debug)
      Debug->MachineSource = nullptr, Debug->RunState = nullptr;
    Form.FormDestroy();
    ARestart = Form.RestartWanted();
  }
  FreeFormScriptDebugger();
  return Result;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(EditorUsage);
  SetProgramKind(pkEditor);
  // The host's functions, constants and variables, for the scripts and the script tools.
  SetScriptUnitsHook(&XRegisterScriptUnits);
  RegisterMapWindows();
  RegisterScriptWindows();
  RegisterObjectWindows();
  RegisterActorWindows();
  RegisterPlayerWindows();
  RegisterEnvironmentWindows();
  RegisterEnvironmentPartWindows();
  RegisterMaterialWindows();
  RegisterProjectWindows();
  RegisterStagingWindows();
  SetProgramArguments(argc, argv);
  const std::vector<String> Arguments = ProgramArgumentList();
  TXEditorOptions Options;
  String Error;
  if (!ParseEditorOptions(Arguments, Options, Error))
    return UsageError(EditorUsage, Error);
  std::error_code NoFolder;
  const std::filesystem::path StartFolder = std::filesystem::current_path(NoFolder);
  if (NoFolder && Options.Mode != emUser && Options.Mode != emWindowList)
    return EditorFail("the current folder is gone: " + NoFolder.message());
  int Result = 0;
  bool Restart = false;
  {
    TSingleInstance StartUp("TervaneStartUp");
    if (Options.Mode == emUser) {
      if (!StartUp.Acquire()) {
        WarnRunTwice();
        TApplication::Shutdown();
        return 1;
      }
      const TInstallRecovery Recovery = RollBackInterruptedInstall(NativeProgramFolder());
      if (!Recovery.Success)
        DebugErrorLog("editor: " + Recovery.Error);
    }
    SetCurrentDir(ProgramFolder());
    try {
      Result = EditorRun(Options, StartFolder, Restart);
    } catch (const Exception& E) {
      Result = EditorFail(E.Message());
    } catch (const std::exception& E) {
      Result = EditorFail(E.what());
    }
    TApplication::Shutdown();
    // The lock goes before a new copy starts, so that it does not meet "Can not be run twice".
    StartUp.Release();
  }
  // The program file again, without parameters; a tool run has no person to take the new copy.
  if (Restart && Options.Mode == emUser)
    RestartProgram({});
  return Result;
}
