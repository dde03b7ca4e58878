// property_io.h - the text and binary rules the property kinds share: reading a key "kept" (a missing
// key or text the convertor rejects leaves the field as it was), with a default, as a list or an
// enumeration name, vectors of X, Y, Z children, and the binary forms of vectors, lists and nodes.
// Used by the property kinds only.
#pragma once

#include <span>
#include <string_view>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TStream;
class TStrings;

// ---- text: reading
void PropKept(const TQVRParserStruct* AStruct, std::string_view AKey, String& AValue);
void PropKept(const TQVRParserStruct* AStruct, std::string_view AKey, Integer& AValue);
void PropKept(const TQVRParserStruct* AStruct, std::string_view AKey, Single& AValue);
void PropKept(const TQVRParserStruct* AStruct, std::string_view AKey, bool& AValue);
// Children "X", "Y", "Z" (up to ACount of them); a missing key or component keeps its value.
void PropKeptVector(const TQVRParserStruct* AStruct, std::string_view AKey, Single* AValue, int ACount);
inline void PropKept(const TQVRParserStruct* AStruct, std::string_view AKey, TVector3f& AValue)
{
  PropKeptVector(AStruct, AKey, &AValue.X, 3);
}
// The key's text; a missing key gives ADefault, a node without a value (a struct) empty text.
String PropText(const TQVRParserStruct* AStruct, std::string_view AKey, const String& ADefault = String());
// The lines of the key's children; a missing key empties the list.
void PropList(const TQVRParserStruct* AStruct, std::string_view AKey, TStrings& ALines);
// An enumeration by value name: an unknown name or a missing key keeps the value.
template <class E>
void PropNameKept(const TQVRParserStruct* AStruct, std::string_view AKey, TEnumNames ANames, E& AValue)
{
  if (const TQVRParserStruct* Node = AStruct->FindKey(AKey); Node && Node->HasValue())
    AValue = E(EnumIndexOfNameFromLast(ANames, Node->Value(), Integer(AValue)));
}
// The same, an unknown name or a missing key giving ADefault.
template <class E>
E PropNameDefault(const TQVRParserStruct* AStruct, std::string_view AKey, TEnumNames ANames, E ADefault)
{
  const TQVRParserStruct* Node = AStruct->FindKey(AKey);
  return Node && Node->HasValue() ? E(EnumIndexOfNameFromLast(ANames, Node->Value(), Integer(ADefault))) : ADefault;
}
// A copy of every child of AFrom (names, values and subtrees, repeated names kept) appended to ATo.
void PropCopyChildren(const TQVRParserStruct* AFrom, TQVRParserStruct* ATo);

// ---- text: writing
inline void PropWrite(TQVRParserStruct* AStruct, std::string_view AKey, const String& AValue) { AStruct->SetValue(AKey, AValue); }
inline void PropWrite(TQVRParserStruct* AStruct, std::string_view AKey, const char* AValue) { AStruct->SetValue(AKey, AValue); }
inline void PropWrite(TQVRParserStruct* AStruct, std::string_view AKey, Integer AValue) { AStruct->SetIntValue(AKey, AValue); }
inline void PropWrite(TQVRParserStruct* AStruct, std::string_view AKey, Single AValue) { AStruct->SetFloatValue(AKey, AValue); }
inline void PropWrite(TQVRParserStruct* AStruct, std::string_view AKey, bool AValue) { AStruct->SetBoolValue(AKey, AValue); }
inline void PropWrite(TQVRParserStruct* AStruct, std::string_view AKey, const TVector3f& AValue)
{
  AStruct->SetAffineVectorValue(AKey, AValue);
}
void PropWriteList(TQVRParserStruct* AStruct, std::string_view AKey, const TStrings& ALines);
inline void PropWriteName(TQVRParserStruct* AStruct, std::string_view AKey, TEnumNames ANames, Integer AValue)
{
  AStruct->SetValue(AKey, EnumValueName(ANames, AValue));
}

// ---- binary
void PropWriteVector(TStream* AStream, const Single* AValue, int ACount);
void PropReadVector(TStream* AStream, Single* AValue, int ACount);
// The binary node form; a broken one throws EReadError naming AWhat.
void PropWriteNode(TStream* AStream, const TQVRParserStruct& ANode);
void PropReadNode(TStream* AStream, TQVRParserStruct& ANode, std::string_view AWhat);
