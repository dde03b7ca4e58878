// object_streams.h - the checked reads of the game objects' binary forms: every count and length is
// held against the bytes left before anything is made of it, so that a damaged or crafted stream
// fails with EReadError naming what was read instead of allocating or reading past its end.
#pragma once

#include <string_view>

#include "rtl/types.h"

class TStream;
class TStrings;

// An int32 byte length and that many bytes.
String XReadString(TStream* AStream, std::string_view AWhat);
// An int32 count of entries that take at least AMinBytes each.
Integer XReadCount(TStream* AStream, Integer AMinBytes, std::string_view AWhat);
// An int32 line count, then one string per line; the list is emptied first.
void XReadStrings(TStream* AStream, TStrings& ALines, std::string_view AWhat);
void XWriteStrings(TStream* AStream, const TStrings& ALines);
