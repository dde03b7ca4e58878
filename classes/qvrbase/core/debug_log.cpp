#include "qvrbase/core/debug_log.h"

#include <utility>

namespace {

TDebugLogSink& DebugLogSinkRef()
{
  static TDebugLogSink Sink;
  return Sink;
}

String DebugLogEmit(TDebugLogKind AKind, const String& AMessage)
{
  const TDebugLogSink& Sink = DebugLogSinkRef();
  if (Sink)
    Sink(AKind, AMessage);
  return AMessage;
}

} // namespace

TDebugLogSink SetDebugLogSink(TDebugLogSink ASink)
{
  return std::exchange(DebugLogSinkRef(), std::move(ASink));
}

bool DebugLogHasSink()
{
  return static_cast<bool>(DebugLogSinkRef());
}

String DebugLog(const String& AMessage) { return DebugLogEmit(dlkPlain, AMessage); }
String DebugLogInfo(const String& AMessage) { return DebugLogEmit(dlkInfo, AMessage); }
String DebugLogInfoPair(const String& AFirst, const String& ASecond) { return DebugLogEmit(dlkInfo, AFirst + ASecond); }
String DebugErrorLog(const String& AMessage) { return DebugLogEmit(dlkError, AMessage); }
String DebugScriptLog(const String& AMessage) { return DebugLogEmit(dlkScript, AMessage); }
String DebugScriptErrorLog(const String& AMessage) { return DebugLogEmit(dlkScriptError, AMessage); }

void DebugAssert(bool ACondition, const String& AMessage)
{
  if (ACondition)
    return;
  const String Rule(23, '-');
  DebugLogEmit(dlkAssert, "ASSERT\n\r" + Rule + "\n\r" + AMessage + "\n\r" + Rule + "\n\rDebug It?");
}
