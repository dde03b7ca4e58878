// streams.h - the class library's byte streams: the abstract stream, files on native paths, memory and strings.
// A stream is used by one thread at a time. Paths here are native Linux paths; the platform layer resolves
// Windows-form names before a file stream is opened.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

#include "rtl/exceptions.h"
#include "rtl/types.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };
constexpr TSeekOrigin soFromBeginning = soBeginning;
constexpr TSeekOrigin soFromCurrent = soCurrent;
constexpr TSeekOrigin soFromEnd = soEnd;

// 16-bit file open modes: fmCreate alone, or one access value ORed with one sharing value.
constexpr Word fmCreate = 0xFFFF;          // create or truncate, then read and write
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;

class TStream
{
public:
  virtual ~TStream() = default;

  // Transfers up to ACount bytes at the position and advances it; returns the bytes moved (0 for ACount <= 0).
  virtual Integer Read(void* ABuffer, Integer ACount) = 0;
  virtual Integer Write(const void* ABuffer, Integer ACount) = 0;
  // Returns the new position.
  virtual Int64 Seek(Int64 AOffset, TSeekOrigin AOrigin) = 0;

  Int64 Position() const;
  void SetPosition(Int64 APosition) { Seek(APosition, soBeginning); }
  virtual Int64 Size() const;
  // The base changes nothing; file and memory streams truncate or extend.
  virtual void SetSize(Int64 ASize);

  // Raise EReadError "Stream read error" / EWriteError "Stream write error" on a short transfer.
  void ReadBuffer(void* ABuffer, Int64 ACount);
  void WriteBuffer(const void* ABuffer, Int64 ACount);
  // Copies ACount bytes from ASource at its position; ACount 0 copies the whole of ASource from its start.
  Int64 CopyFrom(TStream* ASource, Int64 ACount);

  // Little-endian typed values of their exact size; the readers raise EReadError at the end of the stream.
  template <class T> T ReadValue()
  {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, long double>);
    static_assert(std::endian::native == std::endian::little);
    T V;
    ReadBuffer(&V, sizeof(T));
    return V;
  }
  template <class T> void WriteValue(T AValue)
  {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, long double>);
    static_assert(std::endian::native == std::endian::little);
    WriteBuffer(&AValue, sizeof(T));
  }
  Byte ReadByte() { return ReadValue<Byte>(); }
  Word ReadWord() { return ReadValue<Word>(); }
  SmallInt ReadSmallInt() { return ReadValue<SmallInt>(); }
  Integer ReadInteger() { return ReadValue<Integer>(); }
  Cardinal ReadCardinal() { return ReadValue<Cardinal>(); }
  Int64 ReadInt64() { return ReadValue<Int64>(); }
  Single ReadSingle() { return ReadValue<Single>(); }
  Double ReadDouble() { return ReadValue<Double>(); }
  bool ReadBoolean() { return ReadValue<Byte>() != 0; }   // one byte, any non-zero is true
  Extended ReadExtended();                                 // ten bytes
  // AByteCount raw bytes as a string; raises EReadError when fewer are left.
  String ReadRawString(Int64 AByteCount);
  void WriteByte(Byte AValue) { WriteValue(AValue); }
  void WriteWord(Word AValue) { WriteValue(AValue); }
  void WriteSmallInt(SmallInt AValue) { WriteValue(AValue); }
  void WriteInteger(Integer AValue) { WriteValue(AValue); }
  void WriteCardinal(Cardinal AValue) { WriteValue(AValue); }
  void WriteInt64(Int64 AValue) { WriteValue(AValue); }
  void WriteSingle(Single AValue) { WriteValue(AValue); }
  void WriteDouble(Double AValue) { WriteValue(AValue); }
  void WriteBoolean(bool AValue) { WriteValue<Byte>(AValue ? 1 : 0); }
  void WriteExtended(Extended AValue);
  void WriteRawString(const String& AValue) { WriteBuffer(AValue.data(), Int64(AValue.size())); }

  // Bytes between the position and the end (0 when the position is past it).
  Int64 BytesLeft() const;
};

// A stream over an open file descriptor, which it closes.
class THandleStream : public TStream
{
public:
  explicit THandleStream(int AHandle) : FHandle(AHandle) {}
  ~THandleStream() override;

  Integer Read(void* ABuffer, Integer ACount) override;
  Integer Write(const void* ABuffer, Integer ACount) override;
  Int64 Seek(Int64 AOffset, TSeekOrigin AOrigin) override;
  Int64 Size() const override;
  void SetSize(Int64 ASize) override;   // raises EWriteError when the file cannot be resized

  int Handle() const { return FHandle; }

protected:
  int FHandle = -1;
};

// A file on a native path. fmCreate creates or truncates (EFCreateError "Cannot create file \"%s\"");
// other modes open an existing file with the access of the low bits (EFOpenError "Cannot open file \"%s\"").
// The sharing bits are accepted and not enforced. A folder is never opened as a file.
class TFileStream : public THandleStream
{
public:
  TFileStream(const String& AFileName, Word AMode);

  const String& FileName() const { return FFileName; }

private:
  String FFileName;
};

// Bytes in memory; reading, seeking and saving. The position may lie past the end; reading there gives nothing.
class TCustomMemoryStream : public TStream
{
public:
  Integer Read(void* ABuffer, Integer ACount) override;
  Int64 Seek(Int64 AOffset, TSeekOrigin AOrigin) override;
  Int64 Size() const override { return FSize; }

  void SaveToStream(TStream* AStream);
  void SaveToFile(const String& AFileName);   // native path, created or truncated
  Byte* Memory() const { return FMemory; }   // Size() bytes, nullptr when empty

protected:
  void SetPointer(Byte* AMemory, Int64 ASize) { FMemory = AMemory; FSize = ASize; }

  Byte* FMemory = nullptr;
  Int64 FSize = 0;
  Int64 FPosition = 0;
};

// A growable memory stream. Capacity is kept in whole 8 KB blocks (MemoryDelta).
class TMemoryStream : public TCustomMemoryStream
{
public:
  static constexpr Int64 MemoryDelta = 0x2000;

  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  Integer Write(const void* ABuffer, Integer ACount) override;
  void SetSize(Int64 ASize) override;

  void Clear();
  void LoadFromStream(TStream* AStream);      // the whole of AStream from its start; position 0
  void LoadFromFile(const String& AFileName); // native path
  Int64 Capacity() const { return FCapacity; }
  void SetCapacity(Int64 ACapacity);

protected:
  // Returns the block for ANewCapacity bytes (rounded up to MemoryDelta unless it equals the size);
  // raises EStreamError "Out of memory while expanding memory stream" when memory runs out.
  virtual Byte* Realloc(Int64& ANewCapacity);

private:
  Int64 FCapacity = 0;
};

// A stream over a byte string.
class TStringStream : public TStream
{
public:
  explicit TStringStream(String AData = String()) : FDataString(std::move(AData)) {}

  Integer Read(void* ABuffer, Integer ACount) override;
  Integer Write(const void* ABuffer, Integer ACount) override;   // overwrites and extends, never truncates
  Int64 Seek(Int64 AOffset, TSeekOrigin AOrigin) override;
  Int64 Size() const override { return Int64(FDataString.size()); }
  void SetSize(Int64 ASize) override;

  // Up to ACount bytes from the position.
  String ReadString(Integer ACount);
  void WriteString(const String& AValue) { WriteBuffer(AValue.data(), Int64(AValue.size())); }
  const String& DataString() const { return FDataString; }

private:
  String FDataString;
  Int64 FPosition = 0;
};
