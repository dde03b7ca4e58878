// debug_log.h - the global debug log routines. Lines go to one pluggable sink (the editor's
// log window, a tool's standard error); without a sink the routines only return their text.
// Main thread only.
#pragma once

#include <functional>
#include <string_view>

#include "rtl/format.h"
#include "rtl/types.h"

// The colour pair a line is painted with, by the routine that logged it.
enum TDebugLogKind
{
  dlkPlain,        // DebugLog, the "}" of DebugLogClose
  dlkInfo,         // DebugLogInfo, DebugLogInfoPair
  dlkError,        // DebugErrorLog, DebugErrorLogFmt
  dlkTime,         // DebugTimeLog, DebugLogSeparator
  dlkOpen,         // DebugLogOpen
  dlkAssert,       // DebugAssert (logged form), highlighted lines
  dlkScript,       // DebugScriptLog
  dlkScriptError,  // DebugScriptErrorLog
  dlkScriptTime    // DebugScriptTimeLog
};

// Receives every message with its kind; the sink adds numbering and indent as it shows lines.
using TDebugLogSink = std::function<void(TDebugLogKind AKind, const String& AMessage)>;

// Replaces the sink; an empty function drops every line. Returns the previous sink.
TDebugLogSink SetDebugLogSink(TDebugLogSink ASink);
bool DebugLogHasSink();

// Each routine logs its line and returns the message, so that callers log and use it in one step.
String DebugLog(const String& AMessage);
String DebugLogInfo(const String& AMessage);
String DebugLogInfoPair(const String& AFirst, const String& ASecond);
String DebugErrorLog(const String& AMessage);
String DebugScriptLog(const String& AMessage);
String DebugScriptErrorLog(const String& AMessage);

template <class... TArgs>
String DebugErrorLogFmt(std::string_view AFormat, const TArgs&... AArgs)
{
  return DebugErrorLog(Format(AFormat, AArgs...));
}

// Nothing when ACondition holds; else the assertion text is logged as dlkAssert.
void DebugAssert(bool ACondition, const String& AMessage);
