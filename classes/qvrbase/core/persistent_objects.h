// persistent_objects.h - data objects that archive themselves as tagged values through an abstract
// writer and reader, and the growable object list that archives items of mixed classes.
// The tags are the filer's value tags (vaNull .. vaUTF8String). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/filer.h"
#include "rtl/persistent.h"
#include "rtl/streams.h"

class EInvalidFileSignature : public Exception { public: using Exception::Exception; };
class EFilerException : public Exception { public: using Exception::Exception; };

// Writes tagged values to a stream it does not own.
class TVirtualWriter
{
public:
  explicit TVirtualWriter(TStream* AStream) : FStream(AStream) {}
  virtual ~TVirtualWriter() = default;
  TStream* Stream() const { return FStream; }

  virtual void Write(const void* ABuffer, Integer ACount) = 0;   // raw bytes
  virtual void WriteInteger(Integer AValue) = 0;
  virtual void WriteBoolean(bool AValue) = 0;
  virtual void WriteString(const String& AValue) = 0;
  virtual void WriteFloat(Extended AValue) = 0;
  virtual void WriteListBegin() = 0;
  virtual void WriteListEnd() = 0;

private:
  TStream* FStream;                    // not owned
};

// Reads tagged values; every read raises EReadError on a wrong tag or short data.
class TVirtualReader
{
public:
  explicit TVirtualReader(TStream* AStream) : FStream(AStream) {}
  virtual ~TVirtualReader() = default;
  TStream* Stream() const { return FStream; }

  virtual void Read(void* ABuffer, Integer ACount) = 0;          // raw bytes
  virtual TValueType NextValue() = 0;                             // the next tag, not consumed
  virtual Integer ReadInteger() = 0;
  virtual bool ReadBoolean() = 0;
  virtual String ReadString() = 0;
  virtual Extended ReadFloat() = 0;
  virtual void ReadListBegin() = 0;
  virtual void ReadListEnd() = 0;
  virtual bool EndOfList() = 0;

private:
  TStream* FStream;                    // not owned
};

// Integers in the narrowest tag, strings of up to 255 bytes short, longer ones long.
class TBinaryWriter : public TVirtualWriter
{
public:
  using TVirtualWriter::TVirtualWriter;
  void Write(const void* ABuffer, Integer ACount) override;
  void WriteInteger(Integer AValue) override;
  void WriteBoolean(bool AValue) override;
  void WriteString(const String& AValue) override;
  void WriteFloat(Extended AValue) override;
  void WriteListBegin() override;
  void WriteListEnd() override;
};

// Reads what TBinaryWriter writes, and also wide (vaWString) and UTF-8 (vaUTF8String) strings,
// turned into 8-bit text. Lengths are checked against the bytes left; lists nest at most
// cMaxListDepth deep.
class TBinaryReader : public TVirtualReader
{
public:
  static constexpr int cMaxListDepth = 256;

  using TVirtualReader::TVirtualReader;
  void Read(void* ABuffer, Integer ACount) override;
  TValueType NextValue() override;
  Integer ReadInteger() override;
  bool ReadBoolean() override;
  String ReadString() override;
  Extended ReadFloat() override;
  void ReadListBegin() override;
  void ReadListEnd() override;
  bool EndOfList() override;

  TValueType ReadValueType();          // consumes one tag
  WideString ReadWideString();         // vaWString or vaUTF8String

protected:
  [[noreturn]] void TypeError() const;
  // Raises EReadError when fewer than ACount bytes are left.
  void CheckLeft(Int64 ACount) const;

private:
  int FListDepth = 0;
};

// Makes the writer or reader a persistent object archives itself through.
using TVirtualWriterClass = std::function<std::unique_ptr<TVirtualWriter>(TStream*)>;
using TVirtualReaderClass = std::function<std::unique_ptr<TVirtualReader>(TStream*)>;

// UTF-8 to UTF-16 by the lead byte's trailing count, never reading past the text; a cut-off
// sequence and a value above U+10FFFF become U+FFFD.
WideString ArchiveUtf8ToWide(std::string_view AText);

// Why: no reference-counted interface: C++ has no such mechanism, and objects are owned explicitly.
class TPersistentObject : public TPersistent
{
public:
  TPersistentObject() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // When the source is of exactly this class, copies it through an archive; else the base rule.
  void Assign(const TPersistent* ASource) override;
  // A new instance of the same class assigned from this one.
  std::unique_ptr<TPersistentObject> CreateClone() const;

  // Raw bytes written before the values and checked on loading; empty: none.
  virtual String FileSignature() const { return String(); }
  virtual TVirtualWriterClass BinaryWriterClass() const;
  virtual TVirtualReaderClass BinaryReaderClass() const;
  virtual void WriteToFiler(TVirtualWriter& AWriter) const { (void)AWriter; }
  virtual void ReadFromFiler(TVirtualReader& AReader) { (void)AReader; }

  // A nullptr class takes TBinaryWriter / TBinaryReader. Loading raises EInvalidFileSignature
  // "Invalid file signature" when the signature bytes differ.
  virtual void SaveToStream(TStream* AStream, const TVirtualWriterClass& AWriterClass = nullptr) const;
  virtual void LoadFromStream(TStream* AStream, const TVirtualReaderClass& AReaderClass = nullptr);
  // The class nullptr takes BinaryWriterClass / BinaryReaderClass. Raise EFCreateError or
  // EFOpenError when the file cannot be opened.
  virtual void SaveToFile(const String& AFileName, const TVirtualWriterClass& AWriterClass = nullptr) const;
  virtual void LoadFromFile(const String& AFileName, const TVirtualReaderClass& AReaderClass = nullptr);
  virtual String SaveToString() const;
  virtual void LoadFromString(const String& AData);

  // EFilerException "<class name> : unknown archive version <n>".
  [[noreturn]] void RaiseFilerException(Integer AVersion) const;
};

[[noreturn]] void RaiseArchiveVersionError(TClass AClass, Integer AVersion);

// A growable list of object pointers; it frees its items only when told to.
class TPersistentObjectList : public TPersistentObject
{
public:
  using TCompare = std::function<Integer(TPersistentObject* A, TPersistentObject* B)>;
  using TAfterCreate = std::function<void(TPersistentObject* AItem)>;

  TPersistentObjectList() = default;
  ~TPersistentObjectList() override = default;     // items are not freed
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;  // shares the items of another list
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;
  // Frees the current items, then reads; AAfterCreate sees each new item before it reads itself.
  // Raises "Broken ObjectList archive" for an unknown entry; the items read so far stay. An item
  // whose own read fails is freed with everything it read (FreeObjectTree).
  void ReadFromFilerWithEvent(TVirtualReader& AReader, const TAfterCreate& AAfterCreate);

  Integer Add(TPersistentObject* AItem);
  Integer Push(TPersistentObject* AItem) { return Add(AItem); }
  TPersistentObject* Pop();                        // nullptr when empty
  void AddNils(Integer ACount);
  Integer AddObjects(const TPersistentObjectList* AList);
  void Insert(Integer AIndex, TPersistentObject* AItem);
  void Delete(Integer AIndex);                     // nothing freed
  void DeleteItems(Integer AIndex, Integer ACount);
  void Exchange(Integer AIndex1, Integer AIndex2);
  TPersistentObject* Items(Integer AIndex) const;
  void SetItems(Integer AIndex, TPersistentObject* AItem);
  TPersistentObject* First() const;
  TPersistentObject* Last() const;
  Integer IndexOf(const TPersistentObject* AItem) const;
  Integer Remove(TPersistentObject* AItem);        // former index or -1
  void Pack();                                     // drops nil items, keeping order
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  // The item array itself, for loops that index it without checks; valid until the list changes.
  TPersistentObject** List() { return FItems.data(); }
  void SetCount(Integer ACount);                   // new slots are nil
  Integer Capacity() const { return FCapacity; }
  void SetCapacity(Integer ACapacity);             // the count is cut to it
  Integer GrowthDelta() const { return FGrowthDelta; }
  void SetGrowthDelta(Integer ADelta) { FGrowthDelta = ADelta > 0 ? ADelta : 1; }
  bool FreeCapacityOnClear() const { return FFreeCapacityOnClear; }
  void SetFreeCapacityOnClear(bool AValue) { FFreeCapacityOnClear = AValue; }

  virtual void Clear();
  void FreeItems();                                // from the last to the first
  virtual void Clean();                            // FreeItems, then Clear
  void DeleteAndFree(Integer AIndex);
  void RemoveAndFree(TPersistentObject* AItem);
  void Sort(const TCompare& ACompare);

protected:
  // Raises EListError "Invalid list index" for every index outside the list.
  [[noreturn]] virtual void Error() const;
  virtual void AfterObjectCreatedByReader(TPersistentObject* AItem) { (void)AItem; }

private:
  void CheckIndex(Integer AIndex) const;
  void Grow();

  std::vector<TPersistentObject*> FItems;          // not owned
  Integer FCapacity = 0;
  Integer FGrowthDelta = 16;
  bool FFreeCapacityOnClear = true;
};

// Frees the list's items and the list; nullptr is ignored.
void FreeListAndItems(TPersistentObjectList* AList);
// Frees the object; when it is a list, first its items the same way, at every depth (what a list
// archive reader made). nullptr is ignored.
void FreeObjectTree(TPersistentObject* AObject);
