/*
 * Turns the command line into start-up options, names the log and video information files, and
 * keeps the crash guard. The guard is a number under one key in a file's first section:
 * BeginCrashGuard hands back the old number and stores 1, EndCrashGuard stores 0. A start that
 * reads 1 therefore normally follows a run that did not reach EndCrashGuard.
 */
#include "engine/start_up.h"

#include <cstdio>
#include <cstdlib>

#include "game/project/profile_files.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/format.h"

namespace {

constexpr const char* cStartUpRunKey = "Run";

// The first section of the crash-guard file; a missing or empty file gives one empty section.
TQVRParserStruct* StartUpLoadGuard(TQVRParserEx& ADocument, const String& AFileName)
{
  ADocument.LoadFromFile(AFileName);
  if (ADocument.Count() == 0)
    ADocument.AddSection(nullptr);
  return ADocument.Section(0);
}

// Loads the file again before setting the key, so the other content it read is saved along with
// it. A failed write is only logged; the caller is not told.
void StartUpStoreGuard(const String& AFileName, Integer AValue)
{
  TQVRParserEx Document;
  StartUpLoadGuard(Document, AFileName)->SetIntValue(cStartUpRunKey, AValue);
  if (!Document.SaveToFile(AFileName))
    DebugErrorLog(AFileName + " cannot be written");
}

}  // namespace

const char* EngineUsage()
{
  return "usage: engine [--windowed] [--frames N] [--screenshot OUT.png] [--first-run-defaults] [--map FILE]\n"
         "              [ShowDetectInfo]\n"
         "  --windowed            a window in place of full screen\n"
         "  --frames N            close after N frames of the start map\n"
         "  --screenshot OUT.png  write the last frame as a PNG picture (with --frames, no display needed)\n"
         "  --first-run-defaults  on the first start, write this machine's settings without the dialog\n"
         "  --map FILE            start on this map (one the editor saved) in place of the project's start map;\n"
         "                        the skirmish menu comes over it and its games are played on it\n"
         "  ShowDetectInfo        the settings dialog's automatic detection shows its figures\n"
         "  --help                this text\n";
}

// Fills AOptions as it goes, so after a false return the options ahead of the bad argument are
// already set. A repeated option overwrites its earlier value.
bool ParseEngineOptions(const std::vector<String>& AArguments, TXEngineOptions& AOptions, String& AError)
{
  for (size_t I = 0; I < AArguments.size(); ++I) {
    const String& Arg = AArguments[I];
    // False for the last argument and before an empty one; an option that needs a value then fails
    // with its own message.
    const bool HasValue = I + 1 < AArguments.size() && !AArguments[I + 1].empty();
    if (Arg == "--help" || Arg == "-h") {
      // Parsing goes on, so a bad argument after this one still returns false.
      AOptions.Help = true;
    } else if (Arg == "--windowed") {
      AOptions.Windowed = true;
    } else if (Arg == "--first-run-defaults") {
      AOptions.FirstRunDefaults = true;
    } else if (SameText(Arg, "ShowDetectInfo")) {
      // The settings dialog reads it from the command line itself.
    } else if (Arg == "--frames") {
      Integer Count = 0;
      // Zero is refused because the functions below take Frames > 0 to mean that a limit was
      // given.
      if (!HasValue || !TryStrToInt(AArguments[I + 1], Count) || Count < 1) {
        AError = "--frames needs a number of frames of at least 1";
        return false;
      }
      AOptions.Frames = Count;
      // Steps over the value, or the 5 of "--frames 5" would come round as an unknown option.
      ++I;
    } else if (Arg == "--screenshot") {
      if (!HasValue) {
        AError = "--screenshot needs the name of the PNG file";
        return false;
      }
      AOptions.Screenshot = AArguments[++I];
    } else if (Arg == "--map") {
      if (!HasValue) {
        AError = "--map needs the name of the map file";
        return false;
      }
      AOptions.Map = AArguments[++I];
    } else {
      AError = "unknown option \"" + Arg + "\"";
      return false;
    }
  }
  return true;
}

bool EngineRunsWithoutDisplay(const TXEngineOptions& AOptions)
{
  return AOptions.Frames > 0 && !AOptions.Screenshot.empty();
}

bool EngineRunsUnattended(const TXEngineOptions& AOptions)
{
  const char* Script = std::getenv("TERVANE_INPUT_SCRIPT");
  // One of the three is enough here, while EngineRunsWithoutDisplay needs both frames and
  // screenshot. A variable set to nothing counts as unset.
  return AOptions.Frames > 0 || !AOptions.Screenshot.empty() || (Script && *Script);
}

bool ReadSaveToGameRoot()
{
  TQVRParserEx ProjectFile;
  ProjectFile.LoadFromFile(cProjectFileName);
  // The count is tested first, since a file that gave no section has none to ask; the answer is
  // then false.
  return ProjectFile.Count() > 0 && ProjectFile.Section(0)->GetBoolValue("SaveToGameRoot", false);
}

String EngineLogFileName(bool ASaveToGameRoot)
{
  return ResolvePath(ASaveToGameRoot ? String(".\\engine.log") : GetGameSaveFolder() + "engine.log", paAny);
}

String VideoInfoFileName(bool ASaveToGameRoot)
{
  return ASaveToGameRoot ? String(".\\video.info") : GetGameSaveFolder() + "video.info";
}

Integer BeginCrashGuard(const String& AFileName)
{
  TQVRParserEx Document;
  // Must be read before the store below replaces it; a file without the key gives 0.
  const Integer Run = StartUpLoadGuard(Document, AFileName)->GetIntValue(cStartUpRunKey, 0);
  StartUpStoreGuard(AFileName, 1);
  return Run;
}

void EndCrashGuard(const String& AFileName)
{
  StartUpStoreGuard(AFileName, 0);
}
