/*
 * Converts HDR types to and from their names through one table.
 */
#include "game/render/render_objects.h"

#include "qvrbase/core/parser.h"

String HDRTypeToStr(TXHDRType AValue)
{
  // A value past the table's end gets htNone's name.
  return AValue < std::size(HDRTypeNames) ? HDRTypeNames[AValue] : HDRTypeNames[htNone];
}

TXHDRType StrToHDRType(const String& AText)
{
  return TXHDRType(EnumIndexOfName(HDRTypeNames, AText, htNone));
}

