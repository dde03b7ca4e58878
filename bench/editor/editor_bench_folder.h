// editor_bench_folder.h - what the editor benchmarks set up first: a headless Qt and OpenAL, the
// editor's program kind, the source tree as the program folder and a temporary documents folder
// (removed at the end), the application and scripted dialogs; and the main window of a tool run
// with its view at a size.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/shell/main_form.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "game/project/profile_files.h"
#include "game/project/project.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/viewer.h"

struct TEditorBenchFolder
{
  explicit TEditorBenchFolder(const char* AName)
  {
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    SetProgramKind(pkEditor);
    SetNativeProgramFolder(TERVANE_SOURCE_DIR);
    SetCurrentDir(NativeToEngineName(TERVANE_SOURCE_DIR));
    Documents = std::filesystem::temp_directory_path() / (std::string(AName) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(Documents);
    SetNativePersonalFolder(Documents.string());
    ResetGameSaveFolder();
    Application();
    SetDialogService(std::make_unique<TScriptedDialogService>());
  }
  ~TEditorBenchFolder() { std::filesystem::remove_all(Documents); }
  TEditorBenchFolder(const TEditorBenchFolder&) = delete;
  TEditorBenchFolder& operator=(const TEditorBenchFolder&) = delete;

  std::filesystem::path Documents;
  TManualEventLoop Loop;
};

// The main window as a tool run starts it (no settings file), its view AWidth x AHeight, one frame drawn.
inline std::unique_ptr<TMainForm> MakeEditorBenchForm(Integer AWidth, Integer AHeight)
{
  TXMainFormStart Start;
  Start.SettingsFileName = ".\\absent-editor.ini";
  Start.ToolMode = true;
  auto Form = std::make_unique<TMainForm>(Start);
  Form->FormCreate();
  Form->Project()->Viewer()->SetWidth(AWidth);
  Form->Project()->Viewer()->SetHeight(AHeight);
  Form->RenderFrame();
  return Form;
}
