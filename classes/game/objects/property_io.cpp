/*
 * Moves values between a property's fields and its text tree or a binary stream. The "kept"
 * readers share one test, a node that exists and has a value, and only then touch the caller's
 * field. Vector reading finds the parent key and hands its children to the Single reader one by
 * one. The binary functions write bare values with no counts or tags, so reader and writer must
 * agree on the order and the number of items.
 */
#include "game/objects/property_io.h"

#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace {

const TQVRParserStruct* PropValueNode(const TQVRParserStruct* AStruct, std::string_view AKey)
{
  const TQVRParserStruct* Node = AStruct->FindKey(AKey);
  return Node && Node->HasValue() ? Node : nullptr;
}

constexpr const char* PropVectorNames[] = {"X", "Y", "Z", "W"};

} // namespace

void PropKept(const TQVRParserStruct* AStruct, std::string_view AKey, String& AValue)
{
  if (const TQVRParserStruct* Node = PropValueNode(AStruct, AKey))
    AValue = Node->Value();
}

void PropKept(const TQVRParserStruct* AStruct, std::string_view AKey, Integer& AValue)
{
  if (const TQVRParserStruct* Node = PropValueNode(AStruct, AKey))
    TQVRDC_Integer::TextToValue(Node->Value(), AValue);
}

void PropKept(const TQVRParserStruct* AStruct, std::string_view AKey, Single& AValue)
{
  if (const TQVRParserStruct* Node = PropValueNode(AStruct, AKey))
    TQVRDC_Single::TextToValue(Node->Value(), AValue);
}

void PropKept(const TQVRParserStruct* AStruct, std::string_view AKey, bool& AValue)
{
  if (const TQVRParserStruct* Node = PropValueNode(AStruct, AKey))
    TQVRDC_Boolean::TextToValue(Node->Value(), AValue);
}

void PropKeptVector(const TQVRParserStruct* AStruct, std::string_view AKey, Single* AValue, int ACount)
{
  const TQVRParserStruct* Node = AStruct->FindKey(AKey);
  if (!Node)
    return;
  // The bound of 4 guards the name table: with ACount 6 only the first four elements are looked
  // up, and the rest stay as they were.
  for (int I = 0; I < ACount && I < 4; ++I)
    PropKept(Node, PropVectorNames[I], AValue[I]);
}

String PropText(const TQVRParserStruct* AStruct, std::string_view AKey, const String& ADefault)
{
  const TQVRParserStruct* Node = AStruct->FindKey(AKey);
  if (!Node)
    return ADefault;
  return Node->HasValue() ? Node->Value() : String();
}

void PropList(const TQVRParserStruct* AStruct, std::string_view AKey, TStrings& ALines)
{
  AStruct->GetStrings(AKey, ALines, false);
}

void PropWriteList(TQVRParserStruct* AStruct, std::string_view AKey, const TStrings& ALines)
{
  AStruct->SetStrings(AKey, ALines, false);
}

void PropCopyChildren(const TQVRParserStruct* AFrom, TQVRParserStruct* ATo)
{
  if (!AFrom)
    return;
  // Count is read again on each pass, so ATo must not be AFrom itself: every copy appended would
  // then lengthen the loop.
  for (int I = 0; I < AFrom->Count(); ++I) {
    const TQVRParserStruct* Child = AFrom->Items(I);
    auto* Copy = new TQVRParserStruct(ATo);
    Copy->SetName(Child->Name());
    Copy->SetValue(Child->Value());
    PropCopyChildren(Child, Copy);
  }
}

void PropWriteVector(TStream* AStream, const Single* AValue, int ACount)
{
  // No length goes into the stream; PropReadVector must be called with the same ACount or
  // everything read after it shifts.
  for (int I = 0; I < ACount; ++I)
    AStream->WriteSingle(AValue[I]);
}

void PropReadVector(TStream* AStream, Single* AValue, int ACount)
{
  for (int I = 0; I < ACount; ++I)
    AValue[I] = AStream->ReadSingle();
}

void PropWriteNode(TStream* AStream, const TQVRParserStruct& ANode)
{
  ANode.SaveToStream(AStream);
}

void PropReadNode(TStream* AStream, TQVRParserStruct& ANode, std::string_view AWhat)
{
  if (!ANode.LoadFromStream(AStream))
    throw EReadError(Format("%s: the property-tree node is broken", AWhat));
}
