#include "game/render/render_objects.h"

#include "qvrbase/core/parser.h"

String HDRTypeToStr(TXHDRType AValue)
{
  return AValue < std::size(HDRTypeNames) ? HDRTypeNames[AValue] : HDRTypeNames[htNone];
}

TXHDRType StrToHDRType(const String& AText)
{
  return TXHDRType(EnumIndexOfName(HDRTypeNames, AText, htNone));
}

String ShaderTypeToStr(TXShaderType AValue)
{
  return AValue < std::size(ShaderTypeNames) ? ShaderTypeNames[AValue] : ShaderTypeNames[stNone];
}

TXShaderType StrToShaderType(const String& AText)
{
  return TXShaderType(EnumIndexOfName(ShaderTypeNames, AText, stNone));
}
