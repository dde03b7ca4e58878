/*
 * Stores objects as a stream of tagged values and reads them back, and provides a list of such
 * objects that can be stored the same way. Each value starts with a one-byte tag, so the reader
 * can check what comes next or peek at it before choosing how to read. An object's save puts the
 * file signature first and then calls its WriteToFiler; a load compares the signature and calls
 * ReadFromFiler, so both must handle the same values in the same order. The list holds plain
 * pointers: removing an item or clearing the list leaves the object alive, and deletion happens
 * just in the methods that free.
 */
#include "qvrbase/core/persistent_objects.h"

#include <algorithm>

#include "qvrbase/core/file_io.h"
#include "rtl/class_registry.h"
#include "rtl/codepage.h"
#include "rtl/format.h"

// --- TBinaryWriter ---------------------------------------------------------------------------

namespace {

void ArchiveWriteTag(TStream* AStream, TValueType ATag)
{
  AStream->WriteByte(static_cast<Byte>(ATag));
}

} // namespace

// Copies raw bytes with no tag, so the reader must already know the length. SaveToStream relies on
// this for the signature, which is compared byte for byte on loading.
void TBinaryWriter::Write(const void* ABuffer, Integer ACount)
{
  Stream()->WriteBuffer(ABuffer, ACount);
}

// Picks the narrowest tag that holds the value: 100 goes out as vaInt8 with one byte, 200 as
// vaInt16, 40000 as vaInt32. ReadInteger accepts all three, so callers needn't care which was
// chosen.
void TBinaryWriter::WriteInteger(Integer AValue)
{
  TStream* S = Stream();
  if (AValue >= -128 && AValue <= 127) {
    ArchiveWriteTag(S, vaInt8);
    S->WriteValue<int8_t>(static_cast<int8_t>(AValue));
  } else if (AValue >= -32768 && AValue <= 32767) {
    ArchiveWriteTag(S, vaInt16);
    S->WriteSmallInt(static_cast<SmallInt>(AValue));
  } else {
    ArchiveWriteTag(S, vaInt32);
    S->WriteInteger(AValue);
  }
}

void TBinaryWriter::WriteBoolean(bool AValue)
{
  ArchiveWriteTag(Stream(), AValue ? vaTrue : vaFalse);
}

void TBinaryWriter::WriteString(const String& AValue)
{
  TStream* S = Stream();
  // The short form keeps its length in one byte, so 255 characters is its limit; a text of 256
  // takes vaLString and a 32-bit length.
  if (AValue.size() <= 255) {
    ArchiveWriteTag(S, vaString);
    S->WriteByte(static_cast<Byte>(AValue.size()));
  } else {
    ArchiveWriteTag(S, vaLString);
    S->WriteInteger(static_cast<Integer>(AValue.size()));
  }
  S->WriteRawString(AValue);
}

void TBinaryWriter::WriteFloat(Extended AValue)
{
  ArchiveWriteTag(Stream(), vaExtended);
  Stream()->WriteExtended(AValue);
}

void TBinaryWriter::WriteListBegin()
{
  ArchiveWriteTag(Stream(), vaList);
}

// The end mark is a bare vaNull tag. EndOfList recognises the end by it, so no item of a list may
// begin with that tag.
void TBinaryWriter::WriteListEnd()
{
  ArchiveWriteTag(Stream(), vaNull);
}

// --- TBinaryReader ---------------------------------------------------------------------------

void TBinaryReader::TypeError() const
{
  throw EReadError("TBinaryReader, read type error");
}

// Called after a length is read and before memory is set aside for it. The count is 64-bit so that
// a caller can multiply a 32-bit length without overflow.
void TBinaryReader::CheckLeft(Int64 ACount) const
{
  const Int64 Left = Stream()->BytesLeft();
  // Why: a damaged length would ask for more bytes than the archive holds.
  if (ACount < 0 || ACount > Left)
    throw EReadError(Format("TBinaryReader, length %d runs past the end of the archive (%d bytes left)", ACount, Left));
}

void TBinaryReader::Read(void* ABuffer, Integer ACount)
{
  Stream()->ReadBuffer(ABuffer, ACount);
}

TValueType TBinaryReader::ReadValueType()
{
  return static_cast<TValueType>(Stream()->ReadByte());
}

// Peeks by reading the tag and stepping back one byte, so the stream must be able to seek
// backwards. The next read meets the same tag again.
TValueType TBinaryReader::NextValue()
{
  const TValueType Tag = ReadValueType();
  Stream()->Seek(-1, soCurrent);
  return Tag;
}

Integer TBinaryReader::ReadInteger()
{
  switch (ReadValueType()) {
    case vaInt8:
      return Stream()->ReadValue<int8_t>();
    case vaInt16:
      return Stream()->ReadSmallInt();
    case vaInt32:
      return Stream()->ReadInteger();
    default:
      // TypeError throws, so control never runs off the end of the function without a result.
      TypeError();
  }
}

bool TBinaryReader::ReadBoolean()
{
  switch (ReadValueType()) {
    case vaFalse:
      return false;
    case vaTrue:
      return true;
    default:
      TypeError();
  }
}

// Decodes UTF-8 by adding up the whole bytes, marker bits included, and then subtracting the sum
// of those markers for the sequence length. For C3 A9, (C3 << 6) + A9 is 3169 hex; less 3080 it
// leaves E9, the code of é.
WideString ArchiveUtf8ToWide(std::string_view AText)
{
  static const uint32_t Offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
  WideString W;
  // Enough for any input: a sequence of one to three bytes gives one unit, and a four-byte one
  // gives at most two.
  W.reserve(AText.size());
  size_t I = 0;
  while (I < AText.size()) {
    const Byte Lead = static_cast<Byte>(AText[I]);
    // The lead byte alone decides the length. Anything below C0 counts as a single byte, including
    // a continuation byte met out of place, which becomes the unit of the same number.
    const int Trailing = Lead < 0xC0 ? 0 : Lead < 0xE0 ? 1 : Lead < 0xF0 ? 2 : Lead < 0xF8 ? 3 : Lead < 0xFC ? 4 : 5;
    // A sequence cut off by the end of the text becomes one replacement character and ends the
    // decoding, so the loop below never reads past the last byte.
    if (I + size_t(Trailing) >= AText.size()) {
      W.push_back(u'\xFFFD');
      break;
    }
    uint32_t V = 0;
    for (int K = 0; K <= Trailing; ++K)
      V = (V << 6) + static_cast<Byte>(AText[I + size_t(K)]);
    I += size_t(Trailing) + 1;
    V -= Offsets[Trailing];
    if (V <= 0xFFFF)
      W.push_back(static_cast<WideChar>(V));
    else if (V <= 0x10FFFF) {
      // Splits a code above FFFF into a surrogate pair. 1F600 less 10000 is F600; its upper bits
      // give D83D and its low ten bits DE00.
      V -= 0x10000;
      W.push_back(static_cast<WideChar>(0xD800 + (V >> 10)));
      W.push_back(static_cast<WideChar>(0xDC00 + (V & 0x3FF)));
    } else
      W.push_back(u'\xFFFD');
  }
  return W;
}

WideString TBinaryReader::ReadWideString()
{
  switch (ReadValueType()) {
    case vaWString: {
      const Integer Count = Stream()->ReadInteger();
      // The product is taken in 64 bits: a length of 40000000 hex would overflow when doubled in
      // 32. A negative length is refused here too, before the string is sized.
      CheckLeft(Int64(Count) * 2);
      WideString W(size_t(Count), u'\0');
      for (WideChar& C : W)
        C = static_cast<WideChar>(Stream()->ReadWord());
      return W;
    }
    case vaUTF8String: {
      const Integer Count = Stream()->ReadInteger();
      CheckLeft(Count);
      return ArchiveUtf8ToWide(Stream()->ReadRawString(Count));
    }
    default:
      TypeError();
  }
}

String TBinaryReader::ReadString()
{
  // Only peeks, because ReadWideString expects to read the tag itself. The 8-bit cases therefore
  // have to consume it first.
  switch (NextValue()) {
    case vaString: {
      ReadValueType();
      const Byte Count = Stream()->ReadByte();
      CheckLeft(Count);
      return Stream()->ReadRawString(Count);
    }
    case vaLString: {
      ReadValueType();
      const Integer Count = Stream()->ReadInteger();
      CheckLeft(Count);
      return Stream()->ReadRawString(Count);
    }
    case vaWString:
    case vaUTF8String:
      return WideToAnsi(ReadWideString());
    default:
      ReadValueType();
      TypeError();
  }
}

// Accepts vaExtended alone; a number stored with an integer tag raises the type error instead of
// being converted.
Extended TBinaryReader::ReadFloat()
{
  if (ReadValueType() != vaExtended)
    TypeError();
  return Stream()->ReadExtended();
}

void TBinaryReader::ReadListBegin()
{
  if (ReadValueType() != vaList)
    TypeError();
  // Why: lists nested without limit in a damaged archive would overflow the stack.
  if (++FListDepth > cMaxListDepth)
    throw EReadError(Format("TBinaryReader, lists nested deeper than %d", cMaxListDepth));
}

void TBinaryReader::ReadListEnd()
{
  if (ReadValueType() != vaNull)
    TypeError();
  // Undoes the count made by ReadListBegin, so the limit applies to lists open at once and not to
  // the total read.
  if (FListDepth > 0)
    --FListDepth;
}

bool TBinaryReader::EndOfList()
{
  return NextValue() == vaNull;
}

// --- TPersistentObject -----------------------------------------------------------------------

const TMetaClass& TPersistentObject::StaticClass()
{
  static const TMetaClass Meta("TPersistentObject", &TPersistent::StaticClass(), FactoryOf<TPersistentObject>());
  return Meta;
}

TVirtualWriterClass TPersistentObject::BinaryWriterClass() const
{
  return [](TStream* AStream) -> std::unique_ptr<TVirtualWriter> { return std::make_unique<TBinaryWriter>(AStream); };
}

TVirtualReaderClass TPersistentObject::BinaryReaderClass() const
{
  return [](TStream* AStream) -> std::unique_ptr<TVirtualReader> { return std::make_unique<TBinaryReader>(AStream); };
}

// Without a writer class this uses TBinaryWriter directly and doesn't ask BinaryWriterClass();
// SaveToFile is the one that does. The same holds for LoadFromStream and LoadFromFile.
void TPersistentObject::SaveToStream(TStream* AStream, const TVirtualWriterClass& AWriterClass) const
{
  std::unique_ptr<TVirtualWriter> Writer =
    AWriterClass ? AWriterClass(AStream) : std::make_unique<TBinaryWriter>(AStream);
  const String Signature = FileSignature();
  if (!Signature.empty())
    Writer->Write(Signature.data(), static_cast<Integer>(Signature.size()));
  WriteToFiler(*Writer);
}

void TPersistentObject::LoadFromStream(TStream* AStream, const TVirtualReaderClass& AReaderClass)
{
  std::unique_ptr<TVirtualReader> Reader =
    AReaderClass ? AReaderClass(AStream) : std::make_unique<TBinaryReader>(AStream);
  const String Signature = FileSignature();
  if (!Signature.empty()) {
    String Found(Signature.size(), '\0');
    // The signature is taken from the stream itself, not through the reader. A short read counts
    // as a mismatch, so a file smaller than the signature gives the same exception as a wrong one.
    if (AStream->Read(Found.data(), static_cast<Integer>(Found.size())) != static_cast<Integer>(Found.size()) ||
        Found != Signature)
      throw EInvalidFileSignature("Invalid file signature");
  }
  ReadFromFiler(*Reader);
}

void TPersistentObject::SaveToFile(const String& AFileName, const TVirtualWriterClass& AWriterClass) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate, false);
  if (!Stream)
    throw EFCreateError("Cannot create file \"" + AFileName + "\"");
  SaveToStream(Stream.get(), AWriterClass ? AWriterClass : BinaryWriterClass());
}

void TPersistentObject::LoadFromFile(const String& AFileName, const TVirtualReaderClass& AReaderClass)
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, false);
  if (!Stream)
    throw EFOpenError("Cannot open file \"" + AFileName + "\"");
  LoadFromStream(Stream.get(), AReaderClass ? AReaderClass : BinaryReaderClass());
}

String TPersistentObject::SaveToString() const
{
  TStringStream Stream;
  SaveToStream(&Stream);
  return Stream.DataString();
}

void TPersistentObject::LoadFromString(const String& AData)
{
  TStringStream Stream(AData);
  LoadFromStream(&Stream);
}

// Between objects of exactly the same class, copies by saving the source to a string and loading
// it here, so whatever the class doesn't write isn't copied. The string is complete before loading
// starts, so assigning an object to itself works. Other sources go to the inherited method.
void TPersistentObject::Assign(const TPersistent* ASource)
{
  if (ASource && ASource->ClassType() == ClassType()) {
    LoadFromString(static_cast<const TPersistentObject*>(ASource)->SaveToString());
    return;
  }
  TPersistent::Assign(ASource);
}

std::unique_ptr<TPersistentObject> TPersistentObject::CreateClone() const
{
  TPersistent* Made = ClassType()->Create(nullptr);
  std::unique_ptr<TPersistentObject> Clone(dynamic_cast<TPersistentObject*>(Made));
  // When the cast fails, Clone is empty and owns nothing, so the object just made has to be
  // deleted by hand.
  if (!Clone) {
    delete Made;
    return nullptr;
  }
  // A virtual step decides how deep the clone goes: for a plain TPersistentObjectList it copies
  // pointers, so the clone shares its items with the original.
  Clone->Assign(this);
  return Clone;
}

void RaiseArchiveVersionError(TClass AClass, Integer AVersion)
{
  throw EFilerException(AClass->ClassName() + " : unknown archive version " + IntToStr(AVersion));
}

void TPersistentObject::RaiseFilerException(Integer AVersion) const
{
  RaiseArchiveVersionError(ClassType(), AVersion);
}

// --- TPersistentObjectList -------------------------------------------------------------------

const TMetaClass& TPersistentObjectList::StaticClass()
{
  static const TMetaClass Meta("TPersistentObjectList", &TPersistentObject::StaticClass(),
                               FactoryOf<TPersistentObjectList>());
  return Meta;
}

void TPersistentObjectList::Error() const
{
  throw EListError("Invalid list index");
}

void TPersistentObjectList::CheckIndex(Integer AIndex) const
{
  // Why: an index outside the list would read or write outside the array.
  if (AIndex < 0 || AIndex >= Count())
    Error();
}

// Makes room for one more item by a fixed step, not by doubling. FCapacity is the list's own
// figure, and the vector may have reserved more.
void TPersistentObjectList::Grow()
{
  if (Count() >= FCapacity)
    SetCapacity(FCapacity + FGrowthDelta);
}

void TPersistentObjectList::SetCapacity(Integer ACapacity)
{
  if (ACapacity < 0)
    ACapacity = 0;
  // A capacity below the count cuts off the last items without deleting them, so the caller must
  // still hold or have freed them.
  if (ACapacity < Count())
    FItems.resize(size_t(ACapacity));
  FItems.reserve(size_t(ACapacity));
  FCapacity = ACapacity;
}

Integer TPersistentObjectList::Add(TPersistentObject* AItem)
{
  Grow();
  FItems.push_back(AItem);
  return Count() - 1;
}

TPersistentObject* TPersistentObjectList::Pop()
{
  if (FItems.empty())
    return nullptr;
  TPersistentObject* Item = FItems.back();
  FItems.pop_back();
  return Item;
}

void TPersistentObjectList::AddNils(Integer ACount)
{
  if (ACount > 0)
    SetCount(Count() + ACount);
}

// Returns the index of the first item added, which is the old count, or 0 when there is no list.
Integer TPersistentObjectList::AddObjects(const TPersistentObjectList* AList)
{
  if (!AList)
    return 0;
  const Integer First = Count();
  // Works from a copy, because AList may be this list and inserting a vector's own range into
  // itself is not allowed.
  const std::vector<TPersistentObject*> Items = AList->FItems;
  if (First + Integer(Items.size()) > FCapacity)
    SetCapacity(First + Integer(Items.size()));
  FItems.insert(FItems.end(), Items.begin(), Items.end());
  return First;
}

void TPersistentObjectList::Insert(Integer AIndex, TPersistentObject* AItem)
{
  // An index equal to the count is valid here, unlike in CheckIndex, and appends.
  if (AIndex < 0 || AIndex > Count())
    Error();
  Grow();
  FItems.insert(FItems.begin() + AIndex, AItem);
}

void TPersistentObjectList::Delete(Integer AIndex)
{
  CheckIndex(AIndex);
  FItems.erase(FItems.begin() + AIndex);
}

void TPersistentObjectList::DeleteItems(Integer AIndex, Integer ACount)
{
  if (ACount <= 0)
    return;
  CheckIndex(AIndex);
  // A count reaching past the end is cut short: with 5 items, index 3 and count 10, Last is 5 and
  // items 3 and 4 go.
  const Integer Last = std::min(Count(), AIndex + ACount);
  FItems.erase(FItems.begin() + AIndex, FItems.begin() + Last);
}

void TPersistentObjectList::Exchange(Integer AIndex1, Integer AIndex2)
{
  CheckIndex(AIndex1);
  CheckIndex(AIndex2);
  std::swap(FItems[size_t(AIndex1)], FItems[size_t(AIndex2)]);
}

TPersistentObject* TPersistentObjectList::Items(Integer AIndex) const
{
  CheckIndex(AIndex);
  return FItems[size_t(AIndex)];
}

void TPersistentObjectList::SetItems(Integer AIndex, TPersistentObject* AItem)
{
  CheckIndex(AIndex);
  FItems[size_t(AIndex)] = AItem;
}

TPersistentObject* TPersistentObjectList::First() const
{
  return Items(0);
}

TPersistentObject* TPersistentObjectList::Last() const
{
  // On an empty list this asks for index -1, so it raises the list error; Pop returns nullptr
  // instead.
  return Items(Count() - 1);
}

Integer TPersistentObjectList::IndexOf(const TPersistentObject* AItem) const
{
  const auto It = std::find(FItems.begin(), FItems.end(), AItem);
  return It == FItems.end() ? -1 : Integer(It - FItems.begin());
}

// Takes out the first match only and returns the index it had, or -1. Passing nullptr removes the
// first empty slot.
Integer TPersistentObjectList::Remove(TPersistentObject* AItem)
{
  const Integer Index = IndexOf(AItem);
  if (Index >= 0)
    FItems.erase(FItems.begin() + Index);
  return Index;
}

void TPersistentObjectList::Pack()
{
  FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
}

// Growing fills the new slots with nil; shrinking drops the pointers without deleting the objects.
void TPersistentObjectList::SetCount(Integer ACount)
{
  if (ACount < 0)
    ACount = 0;
  if (ACount > FCapacity)
    SetCapacity(ACount);
  FItems.resize(size_t(ACount), nullptr);
}

void TPersistentObjectList::Clear()
{
  FItems.clear();
  if (FFreeCapacityOnClear) {
    FItems.shrink_to_fit();
    FCapacity = 0;
  }
}

// Deletes from last to first and leaves the count unchanged with every slot nil. An object must
// not be in the list twice, since the second slot would be deleted as well.
void TPersistentObjectList::FreeItems()
{
  for (size_t I = FItems.size(); I-- > 0;) {
    delete FItems[I];
    FItems[I] = nullptr;
  }
}

void TPersistentObjectList::Clean()
{
  FreeItems();
  Clear();
}

void TPersistentObjectList::DeleteAndFree(Integer AIndex)
{
  TPersistentObject* Item = Items(AIndex);
  // The slot goes before the object does, so the list no longer holds the pointer while the
  // destructor runs.
  Delete(AIndex);
  delete Item;
}

void TPersistentObjectList::RemoveAndFree(TPersistentObject* AItem)
{
  if (Remove(AItem) >= 0)
    delete AItem;
}

// Quicksort around the middle item. The scans stop at the range's ends, so a compare function that
// is not a consistent order (say, one that never answers 0) only gives some order, never a step
// outside the list; each pass shrinks the range, so it always ends.
void TPersistentObjectList::Sort(const TCompare& ACompare)
{
  if (FItems.size() < 2 || !ACompare)
    return;
  struct TRange
  {
    size_t L, R;
  };
  // Ranges still to be sorted wait here instead of on the call stack, so a badly split long list
  // can't exhaust it.
  std::vector<TRange> Pending{{0, FItems.size() - 1}};
  while (!Pending.empty()) {
    size_t L = Pending.back().L;
    const size_t R = Pending.back().R;
    Pending.pop_back();
    while (L < R) {
      size_t I = L, J = R;
      // The pointer is kept, not the index, because the swaps may move the pivot item.
      TPersistentObject* const Pivot = FItems[(L + R) / 2];
      for (;;) {
        while (I < R && ACompare(FItems[I], Pivot) < 0)
          ++I;
        while (J > L && ACompare(FItems[J], Pivot) > 0)
          --J;
        if (I <= J) {
          std::swap(FItems[I], FItems[J]);
          ++I;
          if (J == 0)
            break;
          --J;
        }
        if (I > J)
          break;
      }
      // The left part is put aside and the loop goes on with the right part.
      if (L < J)
        Pending.push_back({L, J});
      L = I;
    }
  }
}

void TPersistentObjectList::Assign(const TPersistent* ASource)
{
  // A source that is exactly the plain list class has its pointers copied, so both lists then
  // refer to the same objects and only one may free them. The objects held here before are dropped
  // without being deleted. A descendant list goes through the archive instead, which creates new
  // items.
  if (ASource && ASource->ClassType() == &TPersistentObjectList::StaticClass()) {
    const auto* Source = static_cast<const TPersistentObjectList*>(ASource);
    FFreeCapacityOnClear = Source->FFreeCapacityOnClear;
    FGrowthDelta = Source->FGrowthDelta;
    FItems = Source->FItems;
    // Taking the larger of the two figures keeps SetCapacity from cutting off items just copied.
    SetCapacity(std::max(Source->FCapacity, Count()));
    return;
  }
  TPersistentObject::Assign(ASource);
}

// Writes version 0 and then the items between list marks. The first item of a class is preceded by
// the class name, later ones by the class's index in order of first appearance: classes TA, TB, TA
// give "TA", "TB", 0. The table is local, so a nested list starts its own.
void TPersistentObjectList::WriteToFiler(TVirtualWriter& AWriter) const
{
  AWriter.WriteInteger(0);
  AWriter.WriteListBegin();
  std::vector<TClass> Classes;
  for (const TPersistentObject* Item : FItems) {
    if (!Item) {
      // Nil is marked by a Boolean, a tag that neither a class name nor an index has, so the
      // reader can tell the three apart by peeking.
      AWriter.WriteBoolean(false);
      AWriter.WriteInteger(0);
      continue;
    }
    const auto It = std::find(Classes.begin(), Classes.end(), Item->ClassType());
    if (It == Classes.end()) {
      Classes.push_back(Item->ClassType());
      AWriter.WriteString(Item->ClassName());
    } else
      AWriter.WriteInteger(Integer(It - Classes.begin()));
    Item->WriteToFiler(AWriter);
  }
  AWriter.WriteListEnd();
}

void TPersistentObjectList::ReadFromFiler(TVirtualReader& AReader)
{
  ReadFromFilerWithEvent(AReader, [this](TPersistentObject* AItem) { AfterObjectCreatedByReader(AItem); });
}

void TPersistentObjectList::ReadFromFilerWithEvent(TVirtualReader& AReader, const TAfterCreate& AAfterCreate)
{
  // The old items are deleted before anything is read, so a load that fails doesn't bring them
  // back; items read before the failure stay in the list.
  Clean();
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  AReader.ReadListBegin();
  std::vector<TClass> Classes;
  auto CreateAndRead = [&](TClass AClass) {
    std::unique_ptr<TPersistent> Made(AClass->Create(nullptr));
    auto* Item = dynamic_cast<TPersistentObject*>(Made.get());
    if (!Item)
      throw EFilerException("Broken ObjectList archive");
    // From here the catch block is responsible for the item, until Add hands it to the list.
    Made.release();
    try {
      // Runs before the item reads its data, so the callback can prepare the item but sees none of
      // its stored values.
      if (AAfterCreate)
        AAfterCreate(Item);
      Item->ReadFromFiler(AReader);
    } catch (...) {
      // The item may itself be a list that has already read some items, and a plain delete isn't
      // relied on to free those.
      FreeObjectTree(Item);
      throw;
    }
    Add(Item);
  };
  while (!AReader.EndOfList()) {
    switch (AReader.NextValue()) {
      case vaInt8:
      case vaInt16:
      case vaInt32: {
        const Integer Index = AReader.ReadInteger();
        // Why: a class index outside the classes met so far would read outside the table.
        if (Index < 0 || Index >= Integer(Classes.size()))
          throw EFilerException("Broken ObjectList archive");
        CreateAndRead(Classes[size_t(Index)]);
        break;
      }
      case vaString:
      case vaLString: {
        const TClass Class = FindClass(AReader.ReadString());
        if (!Class->InheritsFrom(&TPersistentObject::StaticClass()) || Class->IsAbstract())
          throw EFilerException("Broken ObjectList archive");
        // Registered before the item is read, in the order WriteToFiler met the classes, so the
        // stored indexes point at the same entries.
        Classes.push_back(Class);
        CreateAndRead(Class);
        break;
      }
      case vaFalse:
      case vaTrue: {
        AReader.ReadBoolean();
        // Why: only nil travels as a plain value; any other number was a pointer of another run.
        if (AReader.ReadInteger() != 0)
          throw EFilerException("Broken ObjectList archive");
        Add(nullptr);
        break;
      }
      default:
        throw Exception("Broken ObjectList archive");
    }
  }
  AReader.ReadListEnd();
}

// Deletes the items one level deep; for an item that is itself a list, FreeObjectTree is the one
// that goes down into it.
void FreeListAndItems(TPersistentObjectList* AList)
{
  if (!AList)
    return;
  AList->Clean();
  delete AList;
}

// Frees children before their parent, at any depth. Nil slots pass through harmlessly, as the cast
// yields nullptr and deleting nullptr does nothing.
void FreeObjectTree(TPersistentObject* AObject)
{
  if (auto* List = dynamic_cast<TPersistentObjectList*>(AObject)) {
    for (Integer I = List->Count() - 1; I >= 0; --I)
      FreeObjectTree(List->Items(I));
    // Drops the pointers to the freed children, so the list holds none of them when it is
    // destroyed.
    List->Clear();
  }
  delete AObject;
}
