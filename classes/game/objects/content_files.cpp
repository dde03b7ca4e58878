/*
 * Resolves a content file name and accepts it only below the program folder, logging refusals.
 */
#include "game/objects/content_files.h"

#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"

bool XContentFileAllowed(const String& AFileName, const char* AWhat)
{
  String Native, Error;
  if (TryResolvePath(AFileName, Native, paConfined, &Error)) {
    const String Root = NativeProgramFolder();
    // The slash test keeps a root of /app from accepting /apple/x.
    if (Root == "/" || (Native.size() > Root.size() && Native.compare(0, Root.size(), Root) == 0 && Native[Root.size()] == '/'))
      return true;
    Error = "it lies outside the program folder";
  }
  DebugErrorLogFmt("%s: the file name \"%s\" is refused - %s", AWhat, AFileName, Error);
  return false;
}
