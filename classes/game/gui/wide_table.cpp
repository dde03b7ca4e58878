/*
 * Holds UTF-16 texts under 8-bit keys, reads them from a counted binary stream and can write the
 * same layout. LoadFromFile empties the entries, lets ReadFromStream fill them and then works out
 * the lowest and highest character unit in use. A stored text is split at its first "=" into key
 * and value, and a later entry with a non-empty key seen before replaces the earlier value.
 * Lookups by key scan the entries from the end.
 */
#include "game/gui/wide_table.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "qvrbase/core/platform_routines.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// Key and value of a text of key "=" value; without "=" all key. The key goes to the code page.
TXWideStackItem WideStackSplitAtEquals(std::u16string_view AText)
{
  const size_t Equals = AText.find(u'=');
  if (Equals == std::u16string_view::npos)
    return {WideToAnsi(AText), WideString()};
  // Only the first "=" splits: "a=b=c" gives the key "a" and the value "b=c".
  return {WideToAnsi(AText.substr(0, Equals)), WideString(AText.substr(Equals + 1))};
}

} // namespace

// --- TXWideStack ------------------------------------------------------------------------------

Integer TXWideStack::IndexOf(std::string_view AKey) const
{
  // The decrement sits in the test, so the body sees count - 1 down to 0 and an empty list is
  // skipped.
  for (Integer I = GetCount(); I-- > 0;)
    if (SameText(FItems[size_t(I)].Key, AKey))
      return I;
  return -1;
}

String TXWideStack::GetKeyAt(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].Key : String();
}

WideString TXWideStack::GetValueAt(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].Value : WideString();
}

WideString TXWideStack::GetValue(std::string_view AKey) const
{
  return GetValueAt(IndexOf(AKey));
}

void TXWideStack::SetValue(std::string_view AKey, const WideString& AValue)
{
  // An empty key is not looked up, so each call with one appends a further entry.
  const Integer Index = AKey.empty() ? -1 : IndexOf(AKey);
  if (Index >= 0)
    FItems[size_t(Index)].Value = AValue;
  else
    FItems.push_back({String(AKey), AValue});
}

void TXWideStack::AddLine(std::u16string_view AText)
{
  const TXWideStackItem Item = WideStackSplitAtEquals(AText);
  SetValue(Item.Key, Item.Value);
}

// Counts on an empty stack: the index of keys starts empty, so entries held before the call would
// not be found by it. LoadFromFile clears first.
void TXWideStack::ReadFromStream(TStream* AStream)
{
  const Integer Count = AStream->ReadInteger();
  std::unordered_map<String, Integer> Index;         // upper-case key -> entry
  for (Integer I = 0; I < Count; ++I) {
    const Integer Length = AStream->ReadInteger();
    // Worked out in 64 bits and before anything is allocated: a damaged length of 2,000,000,000
    // stands for 4,000,000,000 bytes, which a 32-bit Integer cannot hold.
    if (Length < 0 || Int64(Length) * 2 > AStream->BytesLeft())
      throw EReadError(Format("Wide table: entry %d has the length %d, %d bytes are left", I, Length,
                              AStream->BytesLeft()));
    const String Bytes = AStream->ReadRawString(Int64(Length) * 2);
    WideString Text(size_t(Length), u'\0');
    // Units are stored low byte first, and joining them by hand does not depend on the machine's
    // byte order: the bytes 0x41 0x04 give 0x0441.
    for (size_t J = 0; J < Text.size(); ++J)
      Text[J] = static_cast<WideChar>(Byte(Bytes[2 * J]) | Byte(Bytes[2 * J + 1]) << 8);
    // What AddLine does, with the keys read so far indexed, so that a large file loads in linear time.
    TXWideStackItem Item = WideStackSplitAtEquals(Text);
    // GetCount() before the push is the position the entry is about to get. A key already in the
    // map keeps its first position, and only the value there is replaced.
    const auto [Found, Added] = Index.try_emplace(UpperCase(Item.Key), GetCount());
    if (Item.Key.empty() || Added)
      FItems.push_back(std::move(Item));
    else
      FItems[size_t(Found->second)].Value = std::move(Item.Value);
  }
}

String WideTableFileBytes(const std::vector<WideString>& ATexts)
{
  TStringStream Out;
  Out.WriteInteger(Integer(ATexts.size()));
  for (const WideString& Text : ATexts) {
    // The length counts units, not bytes, as ReadFromStream expects.
    Out.WriteInteger(Integer(Text.size()));
    for (const WideChar C : Text)
      Out.WriteWord(Word(C));
  }
  return Out.DataString();
}

// --- TXWideTable ------------------------------------------------------------------------------

const TMetaClass& TXWideTable::StaticClass()
{
  static const TMetaClass M("TXWideTable", &TPersistent::StaticClass(), FactoryOf<TXWideTable>());
  return M;
}

void TXWideTable::Assign(const TPersistent* ASource)
{
  // The cast also gives null for a null source, which then goes to the base class like a source of
  // another type.
  if (const auto* Source = dynamic_cast<const TXWideTable*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

void TXWideTable::Assign(const TXWideTable& ASource)
{
  if (&ASource == this)
    return;
  FID = ASource.FID;
  FFileName = ASource.FFileName;
  FEntries = ASource.FEntries;
  FLowestCode = ASource.FLowestCode;
  FHighestCode = ASource.FHighestCode;
}

const TMetaClass& TXWideTableList::StaticClass()
{
  static const TMetaClass M("TXWideTableList", &TPersistent::StaticClass(), FactoryOf<TXWideTableList>());
  return M;
}

void TXWideTableList::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXWideTableList*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

void TXWideTable::LoadFromFile(const String& AFileName)
{
  Clear();
  try {
    ReadTableFile(AFileName, [this](TStream* AStream) { FEntries.ReadFromStream(AStream); });
  } catch (...) {
    // The entries read before the failure stay, so the range is brought in line with them before
    // the error travels on.
    UpdateCharRange();
    throw;
  }
  UpdateCharRange();
}

void TXWideTable::UpdateCharRange()
{
  // The limits start the wrong way round, so the first entry replaces both. The values "AZ" and
  // "b" end as 65 and 98.
  FLowestCode = std::numeric_limits<Integer>::max();
  FHighestCode = -std::numeric_limits<Integer>::max();
  for (Integer I = 0; I < FEntries.GetCount(); ++I) {
    WideChar Lowest = 0, Highest = 0;
    WideCharRange(FEntries.GetValueAt(I), Lowest, Highest);
    FLowestCode = std::min<Integer>(FLowestCode, Lowest);
    FHighestCode = std::max<Integer>(FHighestCode, Highest);
  }
}
