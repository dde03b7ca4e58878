/*
 * Takes over the global log's sink when constructed and hands back the earlier one when destroyed,
 * so nested instances must go in reverse order of creation. Lines reach Write through that sink.
 * Until one of the two open calls succeeds, only lines of the error kinds leave a trace, on
 * standard error.
 */
#include "qvrbase/core/debug_log_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "rtl/datetime.h"

namespace {

bool DebugLogFileIsError(TDebugLogKind AKind)
{
  return AKind == dlkError || AKind == dlkScriptError || AKind == dlkAssert;
}

}  // namespace

TDebugLogFile::TDebugLogFile(const String& AErrorPrefix) : FErrorPrefix(AErrorPrefix)
{
  FPrevious = SetDebugLogSink([this](TDebugLogKind AKind, const String& AMessage) { Write(AKind, AMessage); });
}

TDebugLogFile::~TDebugLogFile()
{
  // The sink goes back before the file is closed, so no logged line can reach Write with a closed
  // handle.
  SetDebugLogSink(std::move(FPrevious));
  if (FFile)
    std::fclose(FFile);
}

bool TDebugLogFile::Open(const String& ANativePath, String& AError)
{
  return OpenFile(ANativePath, true, AError);
}

bool TDebugLogFile::OpenToAppend(const String& ANativePath, String& AError)
{
  return OpenFile(ANativePath, false, AError);
}

bool TDebugLogFile::OpenFile(const String& ANativePath, bool AKeepPrevious, String& AError)
{
  namespace fs = std::filesystem;
  std::error_code E;
  const fs::path Path(ANativePath);
  if (Path.has_parent_path())
    fs::create_directories(Path.parent_path(), E);
  // A failed rename only sets E, which is not read: the log then continues at the end of the old
  // file.
  if (AKeepPrevious && fs::exists(Path, E))
    fs::rename(Path, fs::path(ANativePath + ".old"), E);
  // Why appending: a copy refused at its start adds its line to the running copy's file, and each
  // line then lands at the end, whoever wrote last.
  std::FILE* File = std::fopen(ANativePath.c_str(), "a");
  if (!File) {
    AError = ANativePath + ": " + std::strerror(errno);
    return false;
  }
  // The current file is closed only once the new one is open, so a failed call leaves FFile and
  // FFileName as they were.
  if (FFile)
    std::fclose(FFile);
  FFile = File;
  FFileName = ANativePath;
  return true;
}

void TDebugLogFile::Write(TDebugLogKind AKind, const String& AMessage)
{
  const bool Error = DebugLogFileIsError(AKind);
  if (FFile) {
    const String Line = FormatDateTime("hh:nn:ss.zzz", Now()) + (Error ? " error: " : " ") + AMessage + "\n";
    std::fwrite(Line.data(), 1, Line.size(), FFile);
    std::fflush(FFile);
  }
  if (Error) {
    std::fprintf(stderr, "%s%s\n", FErrorPrefix.c_str(), AMessage.c_str());
    std::fflush(stderr);
  }
}
