/*
 * Holds start-up and restart steps that stand apart from each other and keep no state here.
 * Failures do not throw from this code: they are reported as text and, where the caller needs it,
 * as a false result. RestartProgram belongs at the very end of a run, after the log has closed.
 */
#include "forms/program_start.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "forms/dialogs.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"

bool InstallUpdatedUpdater()
{
  // No update.bin is the ordinary case: false without a log line, unlike a failed move.
  if (!FileExists("update.bin"))
    return false;
  String From, To, Error;
  if (TryResolvePath("update.bin", From, paDefault, &Error) && TryResolvePath("update.exe", To, paDefault, &Error)) {
    // rename() replaces an existing target in one step.
    if (std::rename(From.c_str(), To.c_str()) == 0) {
      // The rename went straight to the C library, so the folder's index must be told that its
      // files changed.
      InvalidateFolderIndexOf(To);
      return true;
    }
    Error = std::strerror(errno);
  }
  DebugErrorLog(String(ProgramKindName(ProgramKind())) + ": update.bin cannot be moved over update.exe: " + Error);
  return false;
}

void WarnRunTwice()
{
  // Logged before the box, which would hold the text back until someone answers.
  LogBoxText(u"Warning: Can not be run twice");
  if (PersonCanAnswer())
    MessageDlg(AnsiToWide("Can not be run twice"), mtWarning, {mbOK}, AnsiToWide("Warning"));
}

bool RestartProgram(const std::vector<String>& AArguments)
{
  String Error;
  // A negative value means the start failed; zero counts as started.
  if (StartProcess(ParamStr(0), AArguments, paAny, &Error) >= 0)
    return true;
  // The log has closed by now: the line goes straight to standard error.
  std::fprintf(stderr, "%s: the program cannot be started again: %s\n", ProgramKindName(ProgramKind()), Error.c_str());
  return false;
}

void SetUpMainViewBuffer(TQVRSceneBuffer& ABuffer)
{
  ABuffer.FogEnvironment()->SetFogStart(25.0f);
  ABuffer.FogEnvironment()->SetFogEnd(50.0f);
  ABuffer.FogEnvironment()->SetFogDistance(fdEyeRadial);
  ABuffer.SetBackgroundColor(clBlack);
  ABuffer.AmbientColor()->SetRGBA(1, 1, 1, 1);
  ABuffer.SetFogEnable(true);
  ABuffer.SetShadeModel(smSmooth);
  // Read, extended and written back, so the options already set stay on.
  TContextOptions Options = ABuffer.ContextOptions();
  Options.Include(roTwoSideLighting);
  ABuffer.SetContextOptions(Options);
}
