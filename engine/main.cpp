// The game program: one copy of the game or the editor at a time; an install cut short is put right;
// the engine file system rooted at the program folder with its archives; then the main window on
// the SDL event loop until it closes.
//   engine [--windowed] [--frames N] [--screenshot OUT.png] [ShowDetectInfo]
// Exit status 0, 1 when another copy runs or the start failed, 2 for a malformed option.
#include <SDL2/SDL.h>

#include <cstdio>
#include <memory>

#include "engine/main_form.h"
#include "engine/start_up.h"
#include "forms/application.h"
#include "game/scripting/register_units.h"
#include "platform/install_journal.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/sdl/sdl_event_loop.h"
#include "platform/sdl/sdl_view_window.h"
#include "platform/single_instance.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "rtl/exceptions.h"
#include "tools/tool_png/png_writer.h"

namespace {

int EngineRun(const TXEngineOptions& AOptions, TSingleInstance& AStartUp, bool& ARestart)
{
  TQVRApplicationFileIO FileIO(nullptr);
  FileIO.AddPaks(ProgramFolder(), false);
  TSDLEventLoop Loop;
  UseSDLViewWindows();
  // No screen saver or monitor power-off while the game runs.
  SDL_DisableScreenSaver();
  int Result = 0;
  {
    TMainForm Form(AOptions);
    Form.OnClosed = [&Loop](TPersistent*) { Loop.Quit(); };
    if (Form.FormCreate()) {
      if (!Loop.Terminated())
        Loop.Run();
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
  }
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
  if (!ParseEngineOptions(Arguments, Options, Error)) {
    std::fprintf(stderr, "engine: %s\nusage: engine [--windowed] [--frames N] [--screenshot OUT.png]\n", Error.c_str());
    return 2;
  }
  int Result = 0;
  bool Restart = false;
  {
    TSingleInstance StartUp("TervaneStartUp");
    if (!StartUp.Acquire()) {
      WarnRunTwice();
      TApplication::Shutdown();
      return 1;
    }
    const TInstallRecovery Recovery = RollBackInterruptedInstall(NativeProgramFolder());
    if (!Recovery.Success)
      DebugErrorLog("engine: " + Recovery.Error);
    SetCurrentDir(ProgramFolder());
    try {
      Result = EngineRun(Options, StartUp, Restart);
    } catch (const Exception& E) {
      std::fprintf(stderr, "engine: %s\n", E.Message().c_str());
      Result = 1;
    } catch (const std::exception& E) {
      std::fprintf(stderr, "engine: %s\n", E.what());
      Result = 1;
    }
  }
  TApplication::Shutdown();
  if (Restart)
    RestartProgram(Arguments);
  return Result;
}
