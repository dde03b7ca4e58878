// debug_log_file.h - the debug log's destination in a program without a log window: every line goes
// to a file with its time, flushed at once so that a crash keeps what came before it, and the lines
// of error level also go to standard error. The previous run's file is kept beside it as "<name>.old".
// One per program; it is the log's sink while it lives. Main thread only.
#pragma once

#include <cstdio>

#include "qvrbase/core/debug_log.h"

class TDebugLogFile
{
public:
  // AErrorPrefix leads every line on standard error ("engine: ").
  explicit TDebugLogFile(const String& AErrorPrefix);
  // Puts the previous sink back and closes the file.
  ~TDebugLogFile();
  TDebugLogFile(const TDebugLogFile&) = delete;
  TDebugLogFile& operator=(const TDebugLogFile&) = delete;

  // Opens ANativePath for writing, its folder made when missing, the previous file kept as
  // "<name>.old". False with AError when it cannot be made; the error lines still reach standard
  // error then.
  bool Open(const String& ANativePath, String& AError);
  // Opens ANativePath to add lines at its end, as it is (the log of another copy that is running);
  // false with AError when it cannot be opened or made.
  bool OpenToAppend(const String& ANativePath, String& AError);
  const String& FileName() const { return FFileName; }

private:
  bool OpenFile(const String& ANativePath, bool AKeepPrevious, String& AError);
  void Write(TDebugLogKind AKind, const String& AMessage);

  String FErrorPrefix;
  String FFileName;
  std::FILE* FFile = nullptr;
  TDebugLogSink FPrevious;
};
