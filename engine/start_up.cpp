#include "engine/start_up.h"

#include <cstdio>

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

void StartUpStoreGuard(const String& AFileName, Integer AValue)
{
  TQVRParserEx Document;
  StartUpLoadGuard(Document, AFileName)->SetIntValue(cStartUpRunKey, AValue);
  if (!Document.SaveToFile(AFileName))
    DebugErrorLog("engine: " + AFileName + " cannot be written");
}

}  // namespace

bool ParseEngineOptions(const std::vector<String>& AArguments, TXEngineOptions& AOptions, String& AError)
{
  for (size_t I = 0; I < AArguments.size(); ++I) {
    const String& Arg = AArguments[I];
    const bool HasValue = I + 1 < AArguments.size() && !AArguments[I + 1].empty();
    if (Arg == "--windowed") {
      AOptions.Windowed = true;
    } else if (Arg == "--frames") {
      Integer Count = 0;
      if (!HasValue || !TryStrToInt(AArguments[I + 1], Count) || Count < 1) {
        AError = "--frames needs a number of frames of at least 1";
        return false;
      }
      AOptions.Frames = Count;
      ++I;
    } else if (Arg == "--screenshot") {
      if (!HasValue) {
        AError = "--screenshot needs the name of the PNG file";
        return false;
      }
      AOptions.Screenshot = AArguments[++I];
    }
  }
  return true;
}

String VideoInfoFileName(bool ASaveToGameRoot)
{
  return ASaveToGameRoot ? String(".\\video.info") : GetGameSaveFolder() + "video.info";
}

Integer BeginCrashGuard(const String& AFileName)
{
  TQVRParserEx Document;
  const Integer Run = StartUpLoadGuard(Document, AFileName)->GetIntValue(cStartUpRunKey, 0);
  StartUpStoreGuard(AFileName, 1);
  return Run;
}

void EndCrashGuard(const String& AFileName)
{
  StartUpStoreGuard(AFileName, 0);
}
