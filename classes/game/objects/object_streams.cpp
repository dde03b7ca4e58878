/*
 * Reads and writes strings and string lists as an int32 count or byte length followed by the data,
 * with XReadStrings built from XReadCount and XReadString and mirrored by XWriteStrings.
 */
#include "game/objects/object_streams.h"

#include "qvrbase/core/stream_helpers.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

String XReadString(TStream* AStream, std::string_view AWhat)
{
  if (AStream->BytesLeft() < 4)
    throw EReadError(Format("%s: the length is cut off", AWhat));
  const Integer Length = AStream->ReadInteger();
  if (Length < 0 || Length > AStream->BytesLeft())
    throw EReadError(Format("%s: the length %d does not fit the %d bytes left", AWhat, Length, AStream->BytesLeft()));
  return AStream->ReadRawString(Length);
}

Integer XReadCount(TStream* AStream, Integer AMinBytes, std::string_view AWhat)
{
  if (AStream->BytesLeft() < 4)
    throw EReadError(Format("%s: the count is cut off", AWhat));
  const Integer Count = AStream->ReadInteger();
  // The product is taken in Int64, since 1,073,741,824 entries of 4 bytes would wrap to 0 in 32
  // bits and pass the test.
  if (Count < 0 || Int64(Count) * AMinBytes > AStream->BytesLeft())
    throw EReadError(Format("%s: the count %d does not fit the %d bytes left", AWhat, Count, AStream->BytesLeft()));
  return Count;
}

void XReadStrings(TStream* AStream, TStrings& ALines, std::string_view AWhat)
{
  ALines.Clear();
  // 4 is the least a line can take: an empty string still has its length field.
  const Integer Count = XReadCount(AStream, 4, AWhat);
  for (Integer I = 0; I < Count; ++I)
    ALines.Add(XReadString(AStream, AWhat));
}

void XWriteStrings(TStream* AStream, const TStrings& ALines)
{
  AStream->WriteInteger(ALines.Count());
  for (Integer I = 0; I < ALines.Count(); ++I)
    WriteStreamString(AStream, ALines.Strings(I));
}
