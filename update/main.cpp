// The updater program: a display first (Qt ends the process when it finds none); its folder is the
// game folder; it finishes or undoes an install that was cut short, then shows TMainForm on the Qt
// event loop until the window closes. Exit status 1 when no display answers or the update failed
// ("The update failed." and no repeat that succeeded) or a ".pak" beside it is not an archive, else 0.
// Drawn off screen it asks nothing and ends once the steps rest.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "forms/application.h"
#include "forms/dialogs.h"
#include "platform/display.h"
#include "platform/event_loop.h"
#include "platform/install_journal.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/single_instance.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "rtl/exceptions.h"
#include "update/main_form.h"

int main(int argc, char** argv)
{
  const char* const Usage = "usage: update [JOB]\n"
                            "JOB: SERVER or BUILD;LOCALE;SERVER (default: the project's build and locale and client.cfg's server)\n";
  if (HelpAsked(argc, argv))
    return PrintUsage(Usage);
  if (argc > 2 || (argc == 2 && LooksLikeOption(argv[1])))
    return UsageError(Usage, argc > 2 ? "one job at most" : std::string("unknown option ") + argv[1]);
  SetProgramKind(pkUpdate);
  SetProgramArguments(argc, argv);
  const char* Platform = std::getenv("QT_QPA_PLATFORM");
  String Why;
  if (!(Platform && String(Platform) == "offscreen") && !DisplayReachable(&Why)) {
    std::fprintf(stderr, "update: no display: %s\n", Why.c_str());
    return 1;
  }
  // The updater keeps no log file: its errors go to standard error (a file looked for and not
  // found is none).
  SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    if ((AKind == dlkError || AKind == dlkAssert) && AMessage.rfind("FileStreamExists : ", 0) != 0)
      std::fprintf(stderr, "%s\n", AMessage.c_str());
  });
  SetCurrentDir(ProgramFolder());
  const std::vector<String> Arguments = ProgramArgumentList();
  {
    // An install cut short is put right before anything reads the game's files; the game and the
    // editor must not run meanwhile.
    TSingleInstance StartUp("TervaneStartUp");
    if (StartUp.Acquire()) {
      const TInstallRecovery Recovery = RollBackInterruptedInstall(NativeProgramFolder());
      if (!Recovery.Success)
        DebugErrorLog("update: " + Recovery.Error);
    }
  }
  TQVRApplicationFileIO FileIO(nullptr);
  try {
    FileIO.AddPaks(ProgramFolder(), false);
  } catch (const Exception& E) {
    std::fprintf(stderr, "update: %s\n", E.Message().c_str());
    return 1;
  }
  TApplication& App = Application();
  // A run no person answers (off screen, or TERVANE_UPDATE_UNATTENDED=1) shows no box: its
  // assertions are logged.
  const char* Unattended = std::getenv("TERVANE_UPDATE_UNATTENDED");
  if (PersonCanAnswer() && !(Unattended && String(Unattended) == "1"))
    InstallDebugAssertPrompt();
  int Result = 0;
  {
    TQtEventLoop Loop;
    TMainForm Form(Arguments);
    // Closing the window ends the program.
    Form.OnClosed = [&Loop] { Loop.Quit(); };
    // Drawn off screen no person sees the window: it asks nothing and closes once its steps rest.
    if (!PersonCanAnswer())
      Form.SetUnattended(true);
    Form.ClickAsTestAsks();
    Form.show();
    Form.Start();
    Loop.Run();
    Result = Form.Steps().Failed() ? 1 : 0;
  }
  (void)App;
  SetDebugAssertPrompt(nullptr);
  TApplication::Shutdown();
  return Result;
}
