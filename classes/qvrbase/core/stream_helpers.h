// stream_helpers.h - length-prefixed strings, section tags and text lines in binary streams.
// A nil stream reads as empty and takes no writes.
#pragma once

#include <string_view>

#include "rtl/streams.h"

// A signed 32-bit byte count, then the bytes.
void WriteStreamString(TStream* AStream, std::string_view AText);
// Empty when fewer than 4 bytes are left for the length or the length is 0 or less. A length that
// runs past the end of the stream gives the bytes up to the end; the caller's tags judge the section.
String ReadStreamString(TStream* AStream);
// A signed 32-bit count of UTF-16 units, then the units.
void WriteStreamWideString(TStream* AStream, const WideString& AText);
WideString ReadStreamWideString(TStream* AStream);     // the whole units up to the end, like ReadStreamString

void WriteStreamInt(TStream* AStream, Integer AValue);
Integer ReadStreamInt(TStream* AStream);               // 0 when fewer than 4 bytes are left

// True when ATag comes next (compared without regard to ASCII case). The stream stays after the
// tag only when it matches and AConsume is set; otherwise it is back where it was.
bool ReadStreamTag(TStream* AStream, std::string_view ATag, bool AConsume);
// Scans forward from the position, trying every byte offset as the start of ATag. On success the
// stream stands right after the tag; on failure at the end of the stream.
bool SeekStreamTag(TStream* AStream, std::string_view ATag);

// The text, then CR LF.
void WriteStreamLine(TStream* AStream, std::string_view AText);
// The bytes up to CR or LF (a CR LF or LF CR pair is one terminator), or to the end of the stream.
String ReadStreamLine(TStream* AStream);
