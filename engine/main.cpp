// The game program: a display first (or a run that only draws its screenshot); one copy of the game
// or the editor at a time; an install cut short is put right; the log file in the user's folder of
// the game; the engine file system rooted at the program folder with its archives; then the main
// window on the SDL event loop until it closes.
//   engine [--windowed] [--frames N] [--screenshot OUT.png] [--first-run-defaults] [--map FILE]
//          [ShowDetectInfo]
// Exit status 0, 1 when no display answers, another copy runs, the start failed or the map named by
// --map is missing or does not load, 2 for an unknown or malformed option. A run that --frames,
// --screenshot or an input script drives shows no box: the text goes to standard error and the log.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/main_form.h"
#include "editor/shell/execute_form.h"
#include "engine/start_up.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/profiler_form.h"
#include "game/render/perf_view.h"
#include "game/project/profile_files.h"
#include "game/scripting/register_units.h"
#include "platform/display.h"
#include "platform/install_journal.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/sdl/sdl_event_loop.h"
#include "platform/sdl/sdl_view_window.h"
#include "platform/single_instance.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/debug_log_file.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/png_writer.h"
#include "rtl/exceptions.h"

namespace {

// A display must answer before SDL or Qt start: both end the process when they find none. A run
// that only draws its screenshot takes the off-screen drivers instead. False (said on standard
// error) when the game cannot start.
bool EngineChooseDisplay(const TXEngineOptions& AOptions)
{
  const char* Driver = std::getenv("SDL_VIDEODRIVER");
  if (Driver && String(Driver) == "offscreen")
    return true;
  String Why;
  if (DisplayReachable(&Why))
    return true;
  if (EngineRunsWithoutDisplay(AOptions)) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    return true;
  }
  std::fprintf(stderr, "engine: no display: %s (a run with --frames N and --screenshot OUT.png needs none)\n",
               Why.c_str());
  return false;
}

// The log goes to "engine.log" in the user's folder of the game; its name is said once.
void EngineOpenLog(TDebugLogFile& ALog)
{
  String Error;
  if (ALog.Open(EngineLogFileName(ReadSaveToGameRoot()), Error))
    std::printf("engine: the log is %s\n", ALog.FileName().c_str());
  else
    std::fprintf(stderr, "engine: no log file: %s\n", Error.c_str());
  std::fflush(stdout);
}

int EngineRun(const TXEngineOptions& AOptions, TSingleInstance& AStartUp, bool& ARestart)
{
  TQVRApplicationFileIO FileIO(nullptr);
  FileIO.AddPaks(ProgramFolder(), false);
  TSDLEventLoop Loop;
  UseSDLViewWindows();
  // An input script's keys are held by the script alone: the system would report them up.
  if (!std::getenv("TERVANE_INPUT_SCRIPT"))
    UseSDLSystemKeyboard();
  // No screen saver or monitor power-off while the game runs.
  SDL_DisableScreenSaver();
  int Result = 0;
  // Scripts' message boxes and dialogs, without an owner (the game's window is no Qt window) and
  // centred on the game's window; in a run a script drives, their texts go to standard error and
  // the log and none waits.
  const bool Unattended = UnattendedRun();
  TXFormScriptHooks ScriptHooks(nullptr, !Unattended);
  SetEditorHooks(&ScriptHooks);
  // With no one at the run its dialogs take their default answers and its assertions are logged.
  if (Unattended)
    SetDialogService(std::make_unique<TUnattendedDialogService>());
  else
    InstallDebugAssertPrompt();
  // The profiler's table shows in the same stay-on-top window as in the editor; the game's loop is
  // SDL's, so Qt's events reach the window at the end of every turn once it exists.
  TProfilerManager::SetShowHook([](const TProfilerRows& ARows) { ShowProfilerForm(ARows); });
  const Cardinal QtEvents = Loop.AddProcessHook([] {
    if (ProfilerForm())
      ProcessQtEvents();
  });
  {
    TMainForm Form(AOptions);
    ScriptHooks.SetCentreOn([&Form] { return Form.Window(); });
    Form.OnClosed = [&Loop](TPersistent*) { Loop.Quit(); };
    if (!Form.FormCreate()) {
      Result = Form.StartFailed() ? 1 : 0;
    } else {
      if (!Loop.Terminated())
        Loop.Run();
      if (Form.StartFailed())
        Result = 1;
      if (!AOptions.Screenshot.empty()) {
        if (Form.HasLastFrame()) {
          WriteBitmapPng(AOptions.Screenshot, Form.LastFrame());
        } else {
          std::fprintf(stderr, "engine: no frame was rendered for %s\n", AOptions.Screenshot.c_str());
          Result = 1;
        }
      }
    }
    Form.FormDestroy();
    ARestart = Form.RestartWanted();
    ScriptHooks.SetCentreOn({});
  }
  Loop.RemoveProcessHook(QtEvents);
  TProfilerManager::SetShowHook(nullptr);
  SetDebugAssertPrompt(nullptr);
  SetEditorHooks(nullptr);
  if (Unattended)
    SetDialogService(nullptr);
  // The lock goes before a new copy starts, so that it does not meet "Can not be run twice".
  AStartUp.Release();
  return Result;
}

}  // namespace

int main(int argc, char** argv)
{
  SetProgramKind(pkEngine);
  SetScriptUnitsHook(&XRegisterScriptUnits);
  SetProgramArguments(argc, argv);
  const std::vector<String> Arguments = ProgramArgumentList();
  TXEngineOptions Options;
  String Error;
  if (!ParseEngineOptions(Arguments, Options, Error))
    return UsageError(EngineUsage(), Error);
  if (Options.Help)
    return PrintUsage(EngineUsage());
  // The map is named from the folder the game was started in; the game then runs in its own folder.
  if (!Options.Map.empty()) {
    std::error_code E;
    const std::filesystem::path Map = std::filesystem::absolute(Options.Map, E).lexically_normal();
    if (E || !std::filesystem::is_regular_file(Map, E)) {
      std::fprintf(stderr, "engine: %s: no such map file\n", Options.Map.c_str());
      return 1;
    }
    Options.Map = Map.string();
  }
  if (!EngineChooseDisplay(Options))
    return 1;
  SetUnattendedRun(EngineRunsUnattended(Options));
  int Result = 0;
  bool Restart = false;
  {
    TSingleInstance StartUp("TervaneStartUp");
    if (!StartUp.Acquire()) {
      // The warning joins the log of the copy that runs, which keeps its file.
      TDebugLogFile Log("engine: ");
      String LogError;
      Log.OpenToAppend(EngineLogFileName(ReadSaveToGameRoot()), LogError);
      WarnRunTwice();
      TApplication::Shutdown();
      return 1;
    }
    const TInstallRecovery Recovery = RollBackInterruptedInstall(NativeProgramFolder());
    SetCurrentDir(ProgramFolder());
    TDebugLogFile Log("engine: ");
    EngineOpenLog(Log);
    if (!Recovery.Success)
      DebugErrorLog(Recovery.Error);
    // The half-written saves that stopped saves left in the profiles' save folders go.
    String Profiles;
    if (TryResolvePath(ProfilesFolder(ReadSaveToGameRoot()), Profiles, paAny))
      RemoveStaleSavingFiles(Profiles, 2);
    try {
      Result = EngineRun(Options, StartUp, Restart);
    } catch (const Exception& E) {
      DebugErrorLog(E.Message());
      Result = 1;
    } catch (const std::exception& E) {
      DebugErrorLog(E.what());
      Result = 1;
    }
  }
  TApplication::Shutdown();
  if (Restart)
    RestartProgram(Arguments);
  return Result;
}
