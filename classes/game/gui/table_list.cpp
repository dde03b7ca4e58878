/*
 * Lends a file's stream to a caller's reading callback; the stream is owned here and freed on
 * return or throw, so the callback must not keep the pointer.
 */
#include "game/gui/table_list.h"

#include "qvrbase/core/file_io.h"

bool ReadTableFile(const String& AFileName, const std::function<void(TStream* AStream)>& ARead)
{
  if (!FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (!Stream)
    throw EFOpenError(Format("Cannot open file \"%s\"", AFileName));
  try {
    ARead(Stream.get());
  } catch (const EReadError& E) {
    throw EReadError(AFileName + " - " + E.Message());
  }
  return true;
}
