// shell-tool - the game shell's start-up pieces on their own: writes and prints the hardware
// description of this machine, and opens the settings dialog on a program folder (or takes
// pictures of its pages without waiting for a person).
#include <QImage>
#include <QStackedWidget>
#include <QTabWidget>

#include <cstdio>
#include <filesystem>

#include "engine/config_dialog.h"
#include "engine/hardware_info.h"
#include "engine/screen_modes.h"
#include "forms/application.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/display_modes.h"
#include "rtl/codepage.h"

namespace {

// Picks one of two commands from the arguments and returns its result as the exit status. The
// hardware command saves the detected description and echoes the saved file; the dialog command
// enters a program folder, adds its paks, and then either runs the settings form modally or takes
// pictures of its pages. The dialog path depends on its order: folder, file access, display modes
// and application come before the form, and the form is gone before the application shuts down.
// Exceptions from either command end in main as a message and status 1.
const char* const ShellToolUsageText = "usage: shell-tool hardware [FILE]\n"
                                       "       shell-tool dialog ROOT [--shots DIR]\n";

int ShellToolUsage() { return UsageError(ShellToolUsageText); }

int ShellToolFail(const String& AReason)
{
  std::fprintf(stderr, "shell-tool: %s\n", AReason.c_str());
  return 1;
}

// Detects this machine, writes the description and prints the file.
int ShellToolHardware(const String& AFileName)
{
  CheckOutputFolder(AFileName);
  TXHardwareInfo Info;
  if (!Info.SaveToFile(AFileName))
    return ShellToolFail(AFileName + ": cannot be written");
  // Printed from the file just saved, not from Info, so the output shows what was really stored.
  std::fputs(LoadTextFromFile(AFileName).c_str(), stdout);
  // A missing OpenGL context is only a warning: the description has been written, so the status
  // stays 0.
  if (!Info.GLAvailable())
    std::fputs("shell-tool: no OpenGL context could be made\n", stderr);
  return 0;
}

bool ShellToolShot(QWidget* AWidget, const std::filesystem::path& AFolder, const char* AName)
{
  const std::filesystem::path Path = AFolder / AName;
  const bool Saved = AWidget->grab().save(QString::fromStdString(Path.string()), "PNG");
  std::printf("%s %s\n", Saved ? "wrote" : "cannot write", Path.string().c_str());
  return Saved;
}

// Pictures of the profile page and of every option page; the dialog's boxes answer by themselves
// and are printed.
int ShellToolShots(TFormConfig& AForm, const std::filesystem::path& AFolder)
{
  std::error_code Error;
  // The error code keeps this call from throwing and is not looked at: if the folder cannot be
  // made, the pictures fail to save and are reported one by one.
  std::filesystem::create_directories(AFolder, Error);
  AForm.show();
  // Pending events are handled before the grab, so that the form is laid out as a user would see
  // it.
  Application().ProcessMessages();
  bool Saved = ShellToolShot(&AForm, AFolder, "profile.png");
  AForm.ActivateProfile();
  // Activating the profile is expected to bring up the options step; without it the page pictures
  // would show the wrong step.
  if (AForm.PageControlSetupStep->currentWidget() != AForm.TabSheetSetupConfig)
    return ShellToolFail("the profile cannot be activated");
  // Indexed by page position, so the order here must follow the order of the tabs.
  const char* const Names[] = {"settings-video.png", "settings-effects.png", "settings-control.png",
                               "settings-sound.png", "settings-interface.png"};
  for (int I = 0; I < AForm.PageControl->count(); ++I) {
    AForm.PageControl->setCurrentIndex(I);
    Application().ProcessMessages();
    // The picture is taken before the old value is tested; the other way round, one failed save
    // would skip all later pages.
    Saved = ShellToolShot(&AForm, AFolder, Names[I]) && Saved;
  }
  AForm.hide();
  return Saved ? 0 : 1;
}

int ShellToolDialog(const String& ARoot, const String& AShots)
{
  std::error_code Error;
  // Made absolute before the current folder changes; a path that does not exist sets Error.
  const std::filesystem::path Root = std::filesystem::canonical(ARoot, Error);
  if (Error || !std::filesystem::is_directory(Root))
    return ShellToolFail(ARoot + ": not a folder");
  SetNativeProgramFolder(Root.string());
  if (!SetCurrentDir(NativeToEngineName(Root.string())))
    return ShellToolFail(ARoot + ": cannot be entered");
  TQVRApplicationFileIO FileIO(nullptr);
  FileIO.AddPaks(ProgramFolder(), false);
  String ModesError;
  if (CollectSDLDisplayModes(&ModesError) == 0)
    std::fprintf(stderr, "shell-tool: no display modes (%s)\n", ModesError.c_str());

  // Called for its effect: Qt needs its application object before the first widget is constructed.
  Application();
  TScriptedDialogService* Scripted = nullptr;
  if (!AShots.empty()) {
    auto Service = std::make_unique<TScriptedDialogService>();
    // The service is handed over on the next line; this borrowed pointer is kept to read the
    // collected messages at the end.
    Scripted = Service.get();
    SetDialogService(std::move(Service));
  }
  int Status = 0;
  {
    TFormConfig Form;
    if (!AShots.empty()) {
      Status = ShellToolShots(Form, std::filesystem::path(AShots));
    } else {
      const TModalResult Result = Form.ShowModal();
      std::printf("%s\n", Result == mrOk ? "applied" : "cancelled");
      Status = Result == mrOk ? 0 : 1;
    }
  }
  if (Scripted)
    for (const String& Text : Scripted->MessageTexts())
      std::fprintf(stderr, "message: %s\n", Text.c_str());
  TApplication::Shutdown();
  return Status;
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(ShellToolUsageText);
  SetProgramArguments(argc, argv);
  SetDefaultPathAccess(paAny);
  SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    // Error lines that begin with FileStreamExists are dropped, as are all other kinds of message.
    if (AKind == dlkError && AMessage.rfind("FileStreamExists", 0) != 0)
      std::fprintf(stderr, "log: %s\n", AMessage.c_str());
  });
  if (argc < 2)
    return ShellToolUsage();
  const String Command = argv[1];
  try {
    if (Command == "hardware" && argc <= 3)
      return ShellToolHardware(argc == 3 ? String(argv[2]) : String("hardware.info"));
    // Exactly three arguments or five with --shots in fourth place; anything else falls through to
    // the usage text.
    if (Command == "dialog" && (argc == 3 || (argc == 5 && String(argv[3]) == "--shots")))
      return ShellToolDialog(argv[2], argc == 5 ? String(argv[4]) : String());
  } catch (const std::exception& E) {
    return ShellToolFail(E.what());
  }
  return ShellToolUsage();
}
