/*
 * Keeps an ordered list of named texts and moves it to and from three stored forms: a property
 * tree, a binary stream and text lines. Writes by name end in SetValue, which overwrites the last
 * entry of that name or appends a new one, so positions stay stable while values change. The
 * binary reader does the same work with its own name index. An entry with an empty name is the
 * exception: Add and the binary reader append it each time. The extra property tree lives apart
 * from the entries, so Clear leaves it alone, while Assign and the binary form carry it along.
 */
#include "game/objects/state_machine_stack.h"

#include <unordered_map>
#include <utility>

#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

namespace {

// Undoubles the quotes first and cuts off the outer characters afterwards: "a""b" becomes "a"b"
// and then a"b. StackQuote and ExportText are built around this order.
String StackUnquote(const String& AText)
{
  // A lone quote character is shorter than two and comes back as it is, which is why ExportText
  // may write it bare.
  if (AText.size() < 2 || AText[0] != '"')
    return AText;
  const String Undoubled = StringReplace(AText, "\"\"", "\"", TReplaceFlags{rfReplaceAll});
  // An empty quoted text is two quotes, which the undoubling has already merged into one, so it
  // has no outer pair left to cut.
  return Undoubled.size() < 2 ? String() : Undoubled.substr(1, Undoubled.size() - 2);
}

// The quoted text StackUnquote turns back into AText. A text of quotes alone needs two more: the
// undoubling pairs the outer quotes with its own.
String StackQuote(const String& AText)
{
  // For one quote this writes six; undoubling makes three and cutting the outer two leaves one.
  // The general form below would write four, which read back as an empty text.
  if (!AText.empty() && AText.find_first_not_of('"') == String::npos)
    return String(2 * AText.size() + 4, '"');
  return "\"" + StringReplace(AText, "\"", "\"\"", TReplaceFlags{rfReplaceAll}) + "\"";
}

// Name and value of a text of name "=" value; without "=" all name.
std::pair<std::string_view, std::string_view> StackSplitAtEquals(std::string_view AText)
{
  // Only the first "=" separates, so a=b=c gives the name a and the value b=c.
  const size_t Equals = AText.find('=');
  if (Equals == std::string_view::npos)
    return {AText, std::string_view()};
  return {AText.substr(0, Equals), AText.substr(Equals + 1)};
}

} // namespace

void SplitStackTextLine(std::string_view ALine, String& AName, String& AValue)
{
  // The search starts behind a leading quote, so "Hi";"a@b" gives the name Hi and the value a, CR
  // LF, b.
  const size_t Start = (!ALine.empty() && ALine[0] == '"') ? 1 : 0;
  const size_t Semicolon = ALine.find(';', Start);
  if (Semicolon == std::string_view::npos) {
    AName.clear();
    AValue = String(ALine);
  } else {
    size_t End = Semicolon;
    // End > Start covers a line such as ";x, where the quote before the semicolon is the opening
    // one; stepping back over it would make the length negative.
    if (End > Start && ALine[End - 1] == '"')
      --End;
    AName = String(ALine.substr(Start, End - Start));
    AValue = String(ALine.substr(Semicolon + 1));
  }
  AName = StackUnquote(AName);
  AValue = StringReplace(StackUnquote(AValue), "@", "\r\n", TReplaceFlags{rfReplaceAll});
}

TXStateMachineStack::TXStateMachineStack() = default;

TXStateMachineStack::~TXStateMachineStack() = default;

void TXStateMachineStack::Clear()
{
  FItems.clear();
}

void TXStateMachineStack::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return;
  for (const TXStateMachineStackItem& Item : FItems)
    AStruct->SetValue(Item.Name, Item.Value);
}

namespace {

// Accepts nullptr so that a name in "Names" without a partner in "Values" loads with an empty
// value.
String StackNodeValue(const TQVRParserStruct* ANode)
{
  return ANode && ANode->HasValue() ? ANode->Value() : String();
}

} // namespace

void TXStateMachineStack::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  // Comes before the check, so nullptr or a struct without children leaves an empty stack rather
  // than the old entries.
  Clear();
  if (!AStruct || AStruct->Count() == 0)
    return;
  // The first child alone decides which form is read; the other children are not looked at for
  // this.
  if (AStruct->Items(0)->Count() == 0) {
    for (Integer I = 0; I < AStruct->Count(); ++I) {
      const TQVRParserStruct* Child = AStruct->Items(I);
      SetValue(Child->Name(), StackNodeValue(Child));
    }
    return;
  }
  const TQVRParserStruct* Names = AStruct->FindKey("Names");
  const TQVRParserStruct* Values = AStruct->FindKey("Values");
  if (!Names || !Values)
    return;
  for (Integer I = 0; I < Names->Count(); ++I) {
    SetValue(StackNodeValue(Names->Items(I)), StackNodeValue(Values->FindKey(Names->Items(I)->Name())));
  }
}

Integer TXStateMachineStack::IndexOf(std::string_view AName) const
{
  // Counting down lets the later of two equal names win. The test runs before the decrement, so an
  // empty stack goes straight to -1.
  for (Integer I = GetCount(); I-- > 0;)
    if (SameText(FItems[size_t(I)].Name, AName))
      return I;
  return -1;
}

String TXStateMachineStack::GetName(Integer AIndex) const
{
  return IsIndexValid(AIndex) ? FItems[size_t(AIndex)].Name : String();
}

String TXStateMachineStack::GetValueInd(Integer AIndex) const
{
  return IsIndexValid(AIndex) ? FItems[size_t(AIndex)].Value : String();
}

String TXStateMachineStack::GetLine(Integer AIndex) const
{
  return IsIndexValid(AIndex) ? FItems[size_t(AIndex)].Name + "=" + FItems[size_t(AIndex)].Value : String();
}

Byte TXStateMachineStack::GetKind(Integer AIndex) const
{
  return IsIndexValid(AIndex) ? FItems[size_t(AIndex)].Kind : 0;
}

String TXStateMachineStack::GetValue(std::string_view AName) const
{
  // A missing name gives index -1 and hence an empty text, the same answer as for an entry whose
  // value is empty; Exists tells the two apart.
  return GetValueInd(IndexOf(AName));
}

Integer TXStateMachineStack::SetValue(std::string_view AName, std::string_view AValue)
{
  const Integer Index = IndexOf(AName);
  if (Index < 0) {
    FItems.push_back({String(AName), String(AValue), cStackWrittenKind});
    return GetCount() - 1;
  }
  FItems[size_t(Index)].Value = String(AValue);
  FItems[size_t(Index)].Kind = cStackWrittenKind;
  return Index;
}

void TXStateMachineStack::SetValueInd(Integer AIndex, std::string_view AValue)
{
  if (!IsIndexValid(AIndex))
    return;
  FItems[size_t(AIndex)].Value = String(AValue);
  FItems[size_t(AIndex)].Kind = cStackWrittenKind;
}

void TXStateMachineStack::SetName(Integer AIndex, std::string_view AName)
{
  // No search for the new name takes place, so two entries may end up sharing it; IndexOf then
  // finds the later one.
  if (IsIndexValid(AIndex))
    FItems[size_t(AIndex)].Name = String(AName);
}

Integer TXStateMachineStack::Add(std::string_view AName, std::string_view AValue)
{
  // SetValue would find the last unnamed entry and overwrite it, so several unnamed lines would
  // shrink to one.
  if (AName.empty()) {
    FItems.push_back({String(), String(AValue), cStackWrittenKind});
    return GetCount() - 1;
  }
  return SetValue(AName, AValue);
}

Integer TXStateMachineStack::AddLine(std::string_view AText)
{
  const auto [Name, Value] = StackSplitAtEquals(AText);
  return Add(Name, Value);
}

void TXStateMachineStack::SetKind(Integer AIndex, Byte AKind)
{
  if (IsIndexValid(AIndex))
    FItems[size_t(AIndex)].Kind = AKind;
}

void TXStateMachineStack::Delete(Integer AIndex)
{
  if (IsIndexValid(AIndex))
    FItems.erase(FItems.begin() + AIndex);
}

void TXStateMachineStack::Exchange(Integer AIndex1, Integer AIndex2)
{
  // With repeated names the order matters: a swap can change which entry IndexOf finds.
  if (IsIndexValid(AIndex1) && IsIndexValid(AIndex2))
    std::swap(FItems[size_t(AIndex1)], FItems[size_t(AIndex2)]);
}

void TXStateMachineStack::GetLines(TStrings& ALines) const
{
  ALines.BeginUpdate();
  ALines.Clear();
  for (const TXStateMachineStackItem& Item : FItems)
    ALines.Add(Item.Name + "=" + Item.Value);
  ALines.EndUpdate();
}

void TXStateMachineStack::Assign(const TXStateMachineStack& AOther)
{
  // Without this test a self-assignment would destroy the extra struct in the reset below before
  // it could be copied.
  if (&AOther == this)
    return;
  FItems = AOther.FItems;
  FParserStruct.reset();
  if (AOther.FParserStruct) {
    // Through the binary node form: an exact copy, repeated names included.
    TMemoryStream Copy;
    AOther.FParserStruct->SaveToStream(&Copy);
    // Writing left the position at the end; the load has to start at the beginning.
    Copy.SetPosition(0);
    FParserStruct = std::make_unique<TQVRParserStruct>();
    FParserStruct->LoadFromStream(&Copy);
  }
}

TQVRParserStruct* TXStateMachineStack::GetParserStruct()
{
  if (!FParserStruct)
    FParserStruct = std::make_unique<TQVRParserStruct>();
  return FParserStruct.get();
}

void TXStateMachineStack::FreeParserStruct()
{
  FParserStruct.reset();
}

void TXStateMachineStack::WriteToStream(TStream* AStream) const
{
  // Checked ahead of the header, because the count is cut to 16 bits there and the reader takes it
  // as signed.
  if (GetCount() > cStackMaxEntries)
    throw EWriteError(Format("Variable stack: %d entries do not fit the binary form (at most %d)", GetCount(),
                             cStackMaxEntries));
  const bool HasExtra = FParserStruct && FParserStruct->Count() > 0;
  // Three entries with an extra struct give 0x10003, without one 3. A struct that exists but has
  // no children counts as none.
  const Cardinal Header = (Cardinal(GetCount()) & 0xFFFF) | (HasExtra ? 0x10000u : 0u);
  AStream->WriteCardinal(Header);
  for (const TXStateMachineStackItem& Item : FItems) {
    WriteStreamString(AStream, Item.Name + "=" + Item.Value);
    AStream->WriteByte(Item.Kind);
  }
  if (HasExtra)
    FParserStruct->SaveToStream(AStream);
}

void TXStateMachineStack::ReadFromStream(TStream* AStream)
{
  Clear();
  FreeParserStruct();
  const Cardinal Header = AStream->ReadCardinal();
  const Integer Count = static_cast<SmallInt>(Header & 0xFFFF);
  // Why: the writer never stores more than 32,767 entries, so a negative count is a damaged stack,
  // which read as none would pass for an empty one (a locale table of random bytes, say).
  if (Count < 0)
    throw EReadError(Format("Variable stack: the entry count %d is negative", Count));
  std::unordered_map<String, Integer> Index;         // upper-case name -> entry
  for (Integer I = 0; I < Count; ++I) {
    const Integer Length = AStream->ReadInteger();
    if (Length < 0 || Length > AStream->BytesLeft())
      throw EReadError(Format("Variable stack: entry %d has the length %d, %d bytes are left", I, Length,
                              AStream->BytesLeft()));
    const String Line = AStream->ReadRawString(Length);
    const Byte Kind = AStream->ReadByte();
    // What AddLine does, with the names read so far indexed: a table file of 32,767 entries
    // would otherwise cost half a billion name comparisons.
    const auto [Name, Value] = StackSplitAtEquals(Line);
    // GetCount() is the position the entry takes if it is appended below. For a repeated name
    // try_emplace keeps the first position, and the later value and kind go there, so the stack
    // may end up with fewer entries than the header states.
    const auto [Found, Added] = Index.try_emplace(UpperCase(Name), GetCount());
    if (Name.empty() || Added) {
      FItems.push_back({String(Name), String(Value), Kind});
    } else {
      FItems[size_t(Found->second)].Value = String(Value);
      FItems[size_t(Found->second)].Kind = Kind;
    }
  }
  // GetParserStruct creates the struct to load into; after a failed load it is dropped again, so
  // no half-read tree stays behind.
  if ((Header >> 16) == 1 && !GetParserStruct()->LoadFromStream(AStream)) {
    FreeParserStruct();
    throw EReadError("Variable stack: the extra property-tree block is broken");
  }
}

void TXStateMachineStack::ExportText(TStream* AStream, bool AQuoted) const
{
  String Text;
  for (const TXStateMachineStackItem& Item : FItems) {
    String Value = StringReplace(Item.Value, "\r\n", "@", TReplaceFlags{rfReplaceAll});
    // Why the plain form quotes some values too: one that begins with a quote would lose it.
    if (AQuoted || (Value.size() >= 2 && Value[0] == '"'))
      Value = StackQuote(Value);
    // Why a name beginning or ending with a quote goes in quotes twice: the reader drops one quote
    // at either end of the name, then unquotes what is left.
    const bool QuoteName = !Item.Name.empty() && (Item.Name.front() == '"' || Item.Name.back() == '"');
    Text += (QuoteName ? "\"" + StackQuote(Item.Name) + "\"" : Item.Name) + ";" + Value + "\r\n";
  }
  AStream->WriteRawString(Text);
}

void TXStateMachineStack::ImportText(TStream* AStream, bool AAppend)
{
  if (!AAppend)
    Clear();
  String Name, Value;
  while (AStream->Position() < AStream->Size()) {
    SplitStackTextLine(ReadStreamLine(AStream), Name, Value);
    // When appending, a line whose name is already in the stack overwrites that entry in place;
    // lines without a name are added at the end.
    Add(Name, Value);
  }
}
