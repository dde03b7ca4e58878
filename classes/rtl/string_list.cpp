/*
 * Keeps lists of text lines, each with an untyped object pointer, and converts them to and from
 * plain text, delimited text, streams and files. The base class builds its operations on virtual
 * calls such as Count, Get, Insert and Delete, which the derived list supplies over a vector of
 * heap-allocated items. A single edit there is bracketed by Changing and Changed, which stay
 * silent while an update is open. Bulk operations close their update on the throwing path too,
 * since a missed EndUpdate would leave the events off.
 */
#include "rtl/string_list.h"

#include <climits>
#include <memory>
#include <new>

#include "rtl/list.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

// ---- TStrings

const TMetaClass& TStrings::StaticClass()
{
  static const TMetaClass M("TStrings", &TPersistent::StaticClass(), {});
  return M;
}

void TStrings::Error(const char* AMessage, Integer AData)
{
  String Text(AMessage);
  const size_t At = Text.find("%d");
  if (At != String::npos)
    Text.replace(At, 2, std::to_string(AData));
  throw EStringListError(Text);
}

Integer TStrings::Add(const String& AValue)
{
  const Integer Result = Count();
  Insert(Result, AValue);
  return Result;
}

Integer TStrings::AddObject(const String& AValue, void* AObject)
{
  const Integer Result = Add(AValue);
  PutObject(Result, AObject);
  return Result;
}

void TStrings::AddStrings(const TStrings* AStrings)
{
  BeginUpdate();
  try {
    for (Integer I = 0; I < AStrings->Count(); ++I)
      AddObject(AStrings->Get(I), AStrings->GetObject(I));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::InsertObject(Integer AIndex, const String& AValue, void* AObject)
{
  Insert(AIndex, AValue);
  PutObject(AIndex, AObject);
}

void TStrings::Put(Integer AIndex, const String& AValue)
{
  // Delete drops the object along with the line, so the pointer is fetched first and handed back
  // with the new text.
  void* Object = GetObject(AIndex);
  Delete(AIndex);
  InsertObject(AIndex, AValue, Object);
}

void TStrings::Exchange(Integer AIndex1, Integer AIndex2)
{
  BeginUpdate();
  try {
    const String Temp = Get(AIndex1);
    void* TempObject = GetObject(AIndex1);
    Put(AIndex1, Get(AIndex2));
    PutObject(AIndex1, GetObject(AIndex2));
    Put(AIndex2, Temp);
    PutObject(AIndex2, TempObject);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ANewIndex is the position after removal: in a, b, c, Move(0, 2) deletes a, leaving b, c, then
// inserts it at 2 to give b, c, a.
void TStrings::Move(Integer ACurIndex, Integer ANewIndex)
{
  if (ACurIndex == ANewIndex)
    return;
  BeginUpdate();
  try {
    const String Temp = Get(ACurIndex);
    void* TempObject = GetObject(ACurIndex);
    // The target is checked before Delete, so a bad index raises while the line is still in the
    // list.
    if (ANewIndex < 0 || ANewIndex >= Count())
      Error("List index out of bounds (%d)", ANewIndex);
    Delete(ACurIndex);
    InsertObject(ANewIndex, Temp, TempObject);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

Integer TStrings::CompareStrings(const String& A, const String& B) const
{
  return AnsiCompareText(A, B);
}

Integer TStrings::IndexOf(const String& AValue) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (CompareStrings(Get(I), AValue) == 0)
      return I;
  return -1;
}

Integer TStrings::IndexOfName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I) {
    const String S = Get(I);
    // Only the first separator splits, so with '=' the line "a=b=c" has the name "a" and the value
    // "b=c".
    const size_t P = S.find(FNameValueSeparator);
    if (P != String::npos && CompareStrings(S.substr(0, P), AName) == 0)
      return I;
  }
  return -1;
}

Integer TStrings::IndexOfObject(const void* AObject) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (GetObject(I) == AObject)
      return I;
  return -1;
}

bool TStrings::Equals(const TStrings* AStrings) const
{
  if (AStrings->Count() != Count())
    return false;
  for (Integer I = 0; I < Count(); ++I)
    if (Get(I) != AStrings->Get(I))
      return false;
  return true;
}

String TStrings::Names(Integer AIndex) const
{
  const String S = Get(AIndex);
  const size_t P = S.find(FNameValueSeparator);
  return P == String::npos ? String() : S.substr(0, P);
}

String TStrings::Values(const String& AName) const
{
  const Integer I = IndexOfName(AName);
  return I < 0 ? String() : ValueFromIndex(I);
}

void TStrings::SetValues(const String& AName, const String& AValue)
{
  const Integer I = IndexOfName(AName);
  if (!AValue.empty()) {
    const String Line = AName + FNameValueSeparator + AValue;
    if (I < 0)
      Add(Line);
    else
      Put(I, Line);
  } else if (I >= 0)
    Delete(I);
}

String TStrings::ValueFromIndex(Integer AIndex) const
{
  const String S = Get(AIndex);
  const size_t P = S.find(FNameValueSeparator);
  return P == String::npos ? String() : S.substr(P + 1);
}

void TStrings::SetValueFromIndex(Integer AIndex, const String& AValue)
{
  if (!AValue.empty()) {
    if (AIndex < 0)
      AIndex = Add(String());
    Put(AIndex, Names(AIndex) + FNameValueSeparator + AValue);
  } else if (AIndex >= 0)
    Delete(AIndex);
}

String TStrings::Text() const
{
  String Result;
  for (Integer I = 0; I < Count(); ++I) {
    Result += Get(I);
    Result += "\r\n";
  }
  return Result;
}

void TStrings::SetText(const String& AValue)
{
  BeginUpdate();
  try {
    Clear();
    size_t P = 0;
    const size_t N = AValue.size();
    // An empty line survives between two line ends: "a\r\n\r\nb" gives "a", then an empty line
    // from offset 3, then "b".
    while (P < N) {
      const size_t Start = P;
      while (P < N && AValue[P] != '\r' && AValue[P] != '\n')
        ++P;
      Add(AValue.substr(Start, P - Start));
      // CR is skipped before LF so that the pair counts as one line end; LF followed by CR counts
      // as two.
      if (P < N && AValue[P] == '\r')
        ++P;
      if (P < N && AValue[P] == '\n')
        ++P;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

String TStrings::DelimitedText() const
{
  // A lone empty line is written as two quote characters, since plain joining would give an empty
  // string, which SetDelimitedText reads as no lines.
  if (Count() == 1 && Get(0).empty())
    return String(2, FQuoteChar);
  String Result;
  for (Integer I = 0; I < Count(); ++I) {
    const String S = Get(I);
    bool Quote = false;
    // Unsigned bytes keep codes from 0x80 up above the blank; as signed chars they would be
    // negative and force quotes.
    for (unsigned char C : S)
      if (C <= ' ' || C == Byte(FQuoteChar) || C == Byte(FDelimiter)) {
        Quote = true;
        break;
      }
    if (I > 0)
      Result += FDelimiter;
    if (Quote) {
      Result += FQuoteChar;
      for (char C : S) {
        Result += C;
        if (C == FQuoteChar)
          Result += C;
      }
      Result += FQuoteChar;
    } else
      Result += S;
  }
  return Result;
}

// Each pass of the main loop reads one field, then skips blanks and at most one delimiter. With
// the default characters, a b,"c,d" gives a, b and c,d: the blank after a ends that field just as
// a comma would.
void TStrings::SetDelimitedText(const String& AValue)
{
  const size_t N = AValue.size();
  auto At = [&](size_t I) { return I < N ? static_cast<unsigned char>(AValue[I]) : 0u; };
  // The bound test matters: At returns 0 past the end, which would pass as a blank and keep the
  // skipping loops running forever.
  auto Blank = [&](size_t I) { return I < N && At(I) <= ' '; };
  BeginUpdate();
  try {
    Clear();
    size_t P = 0;
    while (Blank(P))
      ++P;
    while (P < N) {
      String S;
      if (AValue[P] == FQuoteChar) {
        ++P;
        while (P < N) {
          if (AValue[P] == FQuoteChar) {
            if (P + 1 < N && AValue[P + 1] == FQuoteChar) {
              S += FQuoteChar;
              P += 2;
              continue;
            }
            ++P;
            break;
          }
          S += AValue[P++];
        }
      } else {
        const size_t Start = P;
        while (P < N && At(P) > ' ' && AValue[P] != FDelimiter)
          ++P;
        S = AValue.substr(Start, P - Start);
      }
      Add(S);
      while (Blank(P))
        ++P;
      if (P < N && AValue[P] == FDelimiter) {
        // The loop ends once P reaches N, so the empty field after a final delimiter has to be
        // added here: "a," gives "a" and an empty line.
        if (P + 1 == N)
          Add(String());
        do
          ++P;
        while (Blank(P));
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

String TStrings::CommaText() const
{
  TStrings* Self = const_cast<TStrings*>(this);
  const AnsiChar OldDelimiter = FDelimiter, OldQuote = FQuoteChar;
  Self->FDelimiter = ',';
  Self->FQuoteChar = '"';
  String Result = DelimitedText();
  Self->FDelimiter = OldDelimiter;
  Self->FQuoteChar = OldQuote;
  return Result;
}

void TStrings::SetCommaText(const String& AValue)
{
  // SetDelimitedText reads both characters from the object, so they are switched for the call and
  // put back whether it returns or throws.
  const AnsiChar OldDelimiter = FDelimiter, OldQuote = FQuoteChar;
  FDelimiter = ',';
  FQuoteChar = '"';
  try {
    SetDelimitedText(AValue);
  } catch (...) {
    FDelimiter = OldDelimiter;
    FQuoteChar = OldQuote;
    throw;
  }
  FDelimiter = OldDelimiter;
  FQuoteChar = OldQuote;
}

void TStrings::LoadFromStream(TStream* AStream)
{
  BeginUpdate();
  try {
    // The stream is read before SetText runs Clear, so a failed read leaves the old lines in
    // place. SetText's own update nests inside this one and raises no further events.
    SetText(AStream->ReadRawString(AStream->BytesLeft()));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::SaveToStream(TStream* AStream) const
{
  AStream->WriteRawString(Text());
}

void TStrings::LoadFromFile(const String& AFileName)
{
  TFileStream Stream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&Stream);
}

void TStrings::SaveToFile(const String& AFileName) const
{
  TFileStream Stream(AFileName, fmCreate);
  SaveToStream(&Stream);
}

void TStrings::BeginUpdate()
{
  if (FUpdateCount == 0)
    SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate()
{
  if (FUpdateCount == 0)
    return;
  --FUpdateCount;
  if (FUpdateCount == 0)
    SetUpdateState(false);
}

void TStrings::Assign(const TPersistent* ASource)
{
  const TStrings* Source = dynamic_cast<const TStrings*>(ASource);
  if (Source == nullptr) {
    TPersistent::Assign(ASource);
    return;
  }
  // Assigning a list to itself must stop here: Clear would empty the source before it is copied.
  if (Source == this)
    return;
  BeginUpdate();
  try {
    Clear();
    FDelimiter = Source->FDelimiter;
    FQuoteChar = Source->FQuoteChar;
    FNameValueSeparator = Source->FNameValueSeparator;
    AddStrings(Source);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- TStringList

const TMetaClass& TStringList::StaticClass()
{
  static const TMetaClass M("TStringList", &TStrings::StaticClass(), FactoryOf<TStringList>());
  return M;
}

TStringList::~TStringList()
{
  for (TStringItem* Item : FList)
    delete Item;
}

void TStringList::CheckIndex(Integer AIndex) const
{
  if (AIndex < 0 || AIndex >= Count())
    Error("List index out of bounds (%d)", AIndex);
}

void TStringList::Changed()
{
  if (UpdateCount() == 0 && OnChange)
    OnChange(this);
}

void TStringList::Changing()
{
  if (UpdateCount() == 0 && OnChanging)
    OnChanging(this);
}

void TStringList::SetUpdateState(bool AUpdating)
{
  // Why: BeginUpdate calls this before counting and EndUpdate after, so the events fire once.
  if (AUpdating) {
    if (OnChanging)
      OnChanging(this);
  } else if (OnChange)
    OnChange(this);
}

Integer TStringList::CompareStrings(const String& A, const String& B) const
{
  return FCaseSensitive ? AnsiCompareStr(A, B) : AnsiCompareText(A, B);
}

Integer TStringList::Add(const String& AValue)
{
  // The base AddObject calls Add, the reverse of this. Without the AddObject override below, the
  // two would call each other without end.
  return AddObject(AValue, nullptr);
}

// Find fills Result whether or not it finds the line. On a match, dupIgnore returns the existing
// index and drops AObject, while dupAccept inserts ahead of the equal lines already there. Error
// does not return, so dupError cannot fall into dupAccept.
Integer TStringList::AddObject(const String& AValue, void* AObject)
{
  Integer Result;
  if (!FSorted)
    Result = Count();
  else if (Find(AValue, Result)) {
    switch (FDuplicates) {
    case dupIgnore: return Result;
    case dupError: Error("String list does not allow duplicates", 0);
    case dupAccept: break;
    }
  }
  InsertItem(Result, AValue, AObject);
  return Result;
}

void TStringList::Insert(Integer AIndex, const String& AValue)
{
  if (FSorted)
    Error("Operation not allowed on sorted list", 0);
  if (AIndex < 0 || AIndex > Count())
    Error("List index out of bounds (%d)", AIndex);
  InsertItem(AIndex, AValue, nullptr);
}

void TStringList::Grow()
{
  SetCapacity(FCapacity + ListGrowthDelta(FCapacity));
}

void TStringList::InsertItem(Integer AIndex, const String& AValue, void* AObject)
{
  Changing();
  if (Count() == FCapacity)
    Grow();
  // The unique_ptr frees the item if the vector insert throws; it lets go only once the list holds
  // the pointer.
  auto Item = std::make_unique<TStringItem>(TStringItem{AValue, AObject});
  FList.insert(FList.begin() + AIndex, Item.get());
  Item.release();
  Changed();
}

void TStringList::Delete(Integer AIndex)
{
  CheckIndex(AIndex);
  Changing();
  delete FList[size_t(AIndex)];
  FList.erase(FList.begin() + AIndex);
  Changed();
}

void TStringList::Clear()
{
  if (FList.empty())
    return;
  Changing();
  for (TStringItem* Item : FList)
    delete Item;
  // The vector is emptied before SetCapacity(0), which refuses a capacity below Count().
  FList.clear();
  SetCapacity(0);
  Changed();
}

void TStringList::Exchange(Integer AIndex1, Integer AIndex2)
{
  CheckIndex(AIndex1);
  CheckIndex(AIndex2);
  Changing();
  std::swap(FList[size_t(AIndex1)], FList[size_t(AIndex2)]);
  Changed();
}

void TStringList::Move(Integer ACurIndex, Integer ANewIndex)
{
  // Checked before the base Move, which would delete the line and only then meet the refusal in
  // Insert, losing it.
  if (FSorted && ACurIndex != ANewIndex)
    Error("Operation not allowed on sorted list", 0);
  TStrings::Move(ACurIndex, ANewIndex);
}

Integer TStringList::IndexOf(const String& AValue) const
{
  if (!FSorted)
    return TStrings::IndexOf(AValue);
  Integer Result;
  return Find(AValue, Result) ? Result : -1;
}

bool TStringList::Find(const String& AValue, Integer& AIndex) const
{
  bool Result = false;
  Integer L = 0, H = Count() - 1;
  while (L <= H) {
    const Integer I = (L + H) / 2;
    const Integer C = CompareStrings(FList[size_t(I)]->FString, AValue);
    if (C < 0)
      L = I + 1;
    else {
      H = I - 1;
      if (C == 0) {
        Result = true;
        if (FDuplicates != dupAccept)
          L = I;
      }
    }
  }
  AIndex = L;
  return Result;
}

void TStringList::QuickSort(Integer L, Integer R, const TStringListSortCompare& ACompare)
{
  // The class library's quicksort (middle pivot). The bounds on I and J keep an inconsistent compare
  // inside the list; a consistent one never reaches them.
  Integer I;
  do {
    I = L;
    Integer J = R;
    Integer P = (L + R) / 2;
    do {
      while (I < R && ACompare(this, I, P) < 0)
        ++I;
      while (J > L && ACompare(this, J, P) > 0)
        --J;
      if (I <= J) {
        std::swap(FList[size_t(I)], FList[size_t(J)]);
        if (P == I)
          P = J;
        else if (P == J)
          P = I;
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J)
      QuickSort(L, J, ACompare);
    L = I;
  } while (I < R);
}

void TStringList::Sort()
{
  CustomSort([](TStringList* AList, Integer A, Integer B) {
    return AList->CompareStrings(AList->FList[size_t(A)]->FString, AList->FList[size_t(B)]->FString);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& ACompare)
{
  if (Count() <= 1)
    return;
  Changing();
  QuickSort(0, Count() - 1, ACompare);
  Changed();
}

void TStringList::SetSorted(bool AValue)
{
  if (FSorted == AValue)
    return;
  if (AValue)
    Sort();
  FSorted = AValue;
}

void TStringList::SetCaseSensitive(bool AValue)
{
  if (FCaseSensitive == AValue)
    return;
  // Set before Sort, because CompareStrings reads the flag; a sorted list needs the new order for
  // Find to work.
  FCaseSensitive = AValue;
  if (FSorted)
    Sort();
}

void TStringList::SetCapacity(Integer AValue)
{
  if (AValue < Count() || AValue > INT32_MAX / 16)
    Error("List capacity out of bounds (%d)", AValue);
  try {
    // reserve never reduces capacity, so spare room is first given up, then taken again up to
    // AValue.
    if (size_t(AValue) < FList.capacity())
      FList.shrink_to_fit();
    FList.reserve(size_t(AValue));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
  // Stored last, so a failed allocation leaves the old figure.
  FCapacity = AValue;
}

String TStringList::Get(Integer AIndex) const
{
  CheckIndex(AIndex);
  return FList[size_t(AIndex)]->FString;
}

void TStringList::Put(Integer AIndex, const String& AValue)
{
  // New text could break the order Find relies on; objects play no part in it, so PutObject has no
  // such check.
  if (FSorted)
    Error("Operation not allowed on sorted list", 0);
  CheckIndex(AIndex);
  Changing();
  FList[size_t(AIndex)]->FString = AValue;
  Changed();
}

void* TStringList::GetObject(Integer AIndex) const
{
  CheckIndex(AIndex);
  return FList[size_t(AIndex)]->FObject;
}

void TStringList::PutObject(Integer AIndex, void* AObject)
{
  CheckIndex(AIndex);
  Changing();
  FList[size_t(AIndex)]->FObject = AObject;
  Changed();
}
