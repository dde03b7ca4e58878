/*
 * Implements byte streams over file descriptors, memory blocks and strings. The base class builds
 * its exact transfers, copies and typed values on the virtual Read, Write and Seek, so a
 * descendant supplies just those and may override Size and SetSize. Read and Write report a short
 * transfer by their count; ReadBuffer and WriteBuffer repeat them until the count is met and raise
 * once nothing more moves. Each stream keeps one position that reads and writes share, in the
 * object or in the descriptor.
 */
#include "rtl/streams.h"

#include "rtl/numbers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr Integer StreamsCopyBlock = 0xF000;

Integer ClampTransfer(Int64 ACount)
{
  // Read and Write take a 32-bit count, so a larger Int64 request is split into steps of at most
  // INT32_MAX bytes.
  return Integer(std::min<Int64>(ACount, INT32_MAX));
}

}  // namespace

Int64 TStream::Position() const
{
  // Seek is not const, but a move by 0 from the current position changes nothing, which makes the
  // cast harmless to callers.
  return const_cast<TStream*>(this)->Seek(0, soCurrent);
}

Int64 TStream::Size() const
{
  TStream* Self = const_cast<TStream*>(this);
  // Measures by seeking to the end, then puts the position back; a descendant whose Seek has side
  // effects or is costly should override this.
  const Int64 Pos = Self->Seek(0, soCurrent);
  const Int64 Result = Self->Seek(0, soEnd);
  Self->Seek(Pos, soBeginning);
  return Result;
}

void TStream::SetSize(Int64) {}

Int64 TStream::BytesLeft() const
{
  return std::max<Int64>(0, Size() - Position());
}

void TStream::ReadBuffer(void* ABuffer, Int64 ACount)
{
  Byte* P = static_cast<Byte*>(ABuffer);
  while (ACount > 0) {
    const Integer Step = ClampTransfer(ACount);
    const Integer Got = Read(P, Step);
    // A short count is no error by itself: the loop asks again for the rest, and only a step that
    // moves nothing raises. Bytes already read stay in the buffer and the position stays advanced.
    if (Got <= 0)
      throw EReadError("Stream read error");
    P += Got;
    ACount -= Got;
  }
}

void TStream::WriteBuffer(const void* ABuffer, Int64 ACount)
{
  const Byte* P = static_cast<const Byte*>(ABuffer);
  while (ACount > 0) {
    const Integer Step = ClampTransfer(ACount);
    const Integer Put = Write(P, Step);
    if (Put <= 0)
      throw EWriteError("Stream write error");
    P += Put;
    ACount -= Put;
  }
}

Int64 TStream::CopyFrom(TStream* ASource, Int64 ACount)
{
  if (ACount == 0) {
    ASource->SetPosition(0);
    ACount = ASource->Size();
  }
  const Int64 Result = ACount;
  // The buffer is never larger than the copy needs, and at least one byte. Copying 100000 bytes
  // takes two steps, 61440 and then 38560.
  std::vector<Byte> Buffer(size_t(std::min<Int64>(std::max<Int64>(ACount, 1), StreamsCopyBlock)));
  while (ACount > 0) {
    const Integer Step = Integer(std::min<Int64>(ACount, Int64(Buffer.size())));
    ASource->ReadBuffer(Buffer.data(), Step);
    WriteBuffer(Buffer.data(), Step);
    ACount -= Step;
  }
  return Result;
}

Extended TStream::ReadExtended()
{
  TExtendedBytes Bytes;
  ReadBuffer(Bytes.data(), 10);
  return BytesToExtended(Bytes);
}

void TStream::WriteExtended(Extended AValue)
{
  const TExtendedBytes Bytes = ExtendedToBytes(AValue);
  WriteBuffer(Bytes.data(), 10);
}

String TStream::ReadRawString(Int64 AByteCount)
{
  // Checked before the string is allocated, so a bad length read from a stream raises instead of
  // requesting a huge block.
  if (AByteCount < 0 || AByteCount > BytesLeft())
    throw EReadError("Stream read error");
  String S(size_t(AByteCount), '\0');
  ReadBuffer(S.data(), AByteCount);
  return S;
}

// ---- THandleStream

THandleStream::~THandleStream()
{
  if (FHandle >= 0)
    ::close(FHandle);
}

Integer THandleStream::Read(void* ABuffer, Integer ACount)
{
  if (ACount <= 0)
    return 0;
  Integer Done = 0;
  while (Done < ACount) {
    const ssize_t R = ::read(FHandle, static_cast<Byte*>(ABuffer) + Done, size_t(ACount - Done));
    // A call interrupted by a signal before it moved anything is repeated. End of file or another
    // error ends the loop, and the bytes moved so far are returned.
    if (R < 0 && errno == EINTR)
      continue;
    if (R <= 0)
      break;
    Done += Integer(R);
  }
  return Done;
}

Integer THandleStream::Write(const void* ABuffer, Integer ACount)
{
  if (ACount <= 0)
    return 0;
  Integer Done = 0;
  while (Done < ACount) {
    const ssize_t R = ::write(FHandle, static_cast<const Byte*>(ABuffer) + Done, size_t(ACount - Done));
    if (R < 0 && errno == EINTR)
      continue;
    if (R <= 0)
      break;
    Done += Integer(R);
  }
  return Done;
}

Int64 THandleStream::Seek(Int64 AOffset, TSeekOrigin AOrigin)
{
  const int Whence = AOrigin == soBeginning ? SEEK_SET : AOrigin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t R = ::lseek(FHandle, off_t(AOffset), Whence);
  return R < 0 ? Int64(-1) : Int64(R);
}

Int64 THandleStream::Size() const
{
  struct stat St;
  if (::fstat(FHandle, &St) != 0)
    return 0;
  return Int64(St.st_size);
}

void THandleStream::SetSize(Int64 ASize)
{
  if (ASize < 0 || ::ftruncate(FHandle, off_t(ASize)) != 0)
    throw EWriteError("Stream write error");
  // ftruncate leaves the descriptor's offset where it was; without this step a later write would
  // leave a gap of zeros after the new end.
  if (Position() > ASize)
    Seek(ASize, soBeginning);
}

// ---- TFileStream

namespace {

int OpenFileStreamHandle(const String& AFileName, Word AMode)
{
  int Flags = O_CLOEXEC;
  if (AMode == fmCreate)
    Flags |= O_RDWR | O_CREAT | O_TRUNC;
  else {
    // Only the two low bits choose the access: fmOpenRead | fmShareDenyWrite is 0x20, which masks
    // to 0, read only. The value 3 is no access mode and fails like a missing file.
    switch (AMode & 3) {
    case fmOpenRead: Flags |= O_RDONLY; break;
    case fmOpenWrite: Flags |= O_WRONLY; break;
    case fmOpenReadWrite: Flags |= O_RDWR; break;
    default: return -1;
    }
  }
  int H;
  do
    H = ::open(AFileName.c_str(), Flags, 0666);
  while (H < 0 && errno == EINTR);
  if (H < 0)
    return -1;
  struct stat St;
  // Linux lets a folder be opened read-only, so the type has to be checked on the open descriptor.
  if (::fstat(H, &St) != 0 || S_ISDIR(St.st_mode)) {
    ::close(H);
    return -1;
  }
  return H;
}

}  // namespace

TFileStream::TFileStream(const String& AFileName, Word AMode)
  : THandleStream(OpenFileStreamHandle(AFileName, AMode)), FFileName(AFileName)
{
  // The base is already built with handle -1 here; its destructor runs on the throw and skips the
  // close.
  if (FHandle < 0) {
    if (AMode == fmCreate)
      throw EFCreateError("Cannot create file \"" + AFileName + "\"");
    throw EFOpenError("Cannot open file \"" + AFileName + "\"");
  }
}

// ---- TCustomMemoryStream

Integer TCustomMemoryStream::Read(void* ABuffer, Integer ACount)
{
  if (ACount <= 0 || FPosition < 0 || FPosition >= FSize)
    return 0;
  const Integer N = Integer(std::min<Int64>(ACount, FSize - FPosition));
  std::memcpy(ABuffer, FMemory + FPosition, size_t(N));
  FPosition += N;
  return N;
}

Int64 TCustomMemoryStream::Seek(Int64 AOffset, TSeekOrigin AOrigin)
{
  const Int64 Base = AOrigin == soBeginning ? 0 : AOrigin == soCurrent ? FPosition : FSize;
  Int64 Target;
  // An overflowing target saturates. Otherwise the position is kept as computed, even negative or
  // past the end, and Read and Write check it themselves.
  if (__builtin_add_overflow(Base, AOffset, &Target))
    Target = AOffset < 0 ? INT64_MIN : INT64_MAX;
  FPosition = Target;
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream* AStream)
{
  // Writes the whole content whatever this stream's own position is, and leaves that position
  // alone.
  if (FSize > 0)
    AStream->WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const String& AFileName)
{
  TFileStream F(AFileName, fmCreate);
  SaveToStream(&F);
}

// ---- TMemoryStream

TMemoryStream::~TMemoryStream()
{
  std::free(FMemory);
}

void TMemoryStream::Clear()
{
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* AStream)
{
  AStream->SetPosition(0);
  const Int64 Count = AStream->Size();
  SetSize(Count);
  if (Count != 0)
    AStream->ReadBuffer(FMemory, Count);
}

void TMemoryStream::LoadFromFile(const String& AFileName)
{
  TFileStream F(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&F);
}

void TMemoryStream::SetCapacity(Int64 ACapacity)
{
  // Realloc takes ACapacity by reference and may round it up, so FCapacity must be set after the
  // call. If it raises, FMemory, FSize and FCapacity still describe the old block.
  SetPointer(Realloc(ACapacity), FSize);
  FCapacity = ACapacity;
}

void TMemoryStream::SetSize(Int64 ASize)
{
  if (ASize < 0)
    throw EStreamError("Invalid memory stream size");
  const Int64 OldPosition = FPosition;
  const Int64 OldSize = FSize;
  SetCapacity(ASize);
  FSize = ASize;
  // Fresh bytes from realloc, and spare bytes left in the block, have no defined content, so the
  // added range is cleared.
  if (ASize > OldSize)
    std::memset(FMemory + OldSize, 0, size_t(ASize - OldSize));
  if (OldPosition > ASize)
    Seek(0, soEnd);
}

Byte* TMemoryStream::Realloc(Int64& ANewCapacity)
{
  if (ANewCapacity < 0 || ANewCapacity > INT64_MAX - MemoryDelta)
    throw EStreamError("Out of memory while expanding memory stream");
  // Rounds up to whole blocks: 10 becomes 8192 and 8193 becomes 16384. A request equal to the
  // current size is kept exact, which lets a caller trim the spare room.
  if (ANewCapacity > 0 && ANewCapacity != FSize)
    ANewCapacity = (ANewCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  Byte* Result = FMemory;
  if (ANewCapacity != FCapacity) {
    if (ANewCapacity == 0) {
      std::free(FMemory);
      Result = nullptr;
    } else {
      Result = static_cast<Byte*>(std::realloc(FMemory, size_t(ANewCapacity)));
      // A failed realloc leaves the old block allocated and FMemory still pointing to it, so the
      // destructor can free it.
      if (Result == nullptr)
        throw EStreamError("Out of memory while expanding memory stream");
    }
  }
  return Result;
}

Integer TMemoryStream::Write(const void* ABuffer, Integer ACount)
{
  // The upper limit leaves room for both the addition below and the rounding in Realloc, so
  // neither overflows.
  if (FPosition < 0 || ACount <= 0 || FPosition > INT64_MAX - MemoryDelta - ACount)
    return 0;
  const Int64 Pos = FPosition + ACount;
  if (Pos > FSize) {
    if (Pos > FCapacity)
      SetCapacity(Pos);
    // Fills the gap left by seeking past the end: with size 10 and position 15, writing 5 bytes
    // clears bytes 10 to 14 and makes the size 20.
    if (FPosition > FSize)
      std::memset(FMemory + FSize, 0, size_t(FPosition - FSize));
    FSize = Pos;
  }
  std::memcpy(FMemory + FPosition, ABuffer, size_t(ACount));
  FPosition = Pos;
  return ACount;
}

// ---- TStringStream

Integer TStringStream::Read(void* ABuffer, Integer ACount)
{
  const Int64 Size = Int64(FDataString.size());
  if (ACount <= 0 || FPosition < 0 || FPosition >= Size)
    return 0;
  const Integer N = Integer(std::min<Int64>(ACount, Size - FPosition));
  std::memcpy(ABuffer, FDataString.data() + FPosition, size_t(N));
  FPosition += N;
  return N;
}

Integer TStringStream::Write(const void* ABuffer, Integer ACount)
{
  if (ACount <= 0 || FPosition < 0)
    return 0;
  const Int64 End = FPosition + ACount;
  if (End > Int64(FDataString.size()))
    FDataString.resize(size_t(End), '\0');
  std::memcpy(FDataString.data() + FPosition, ABuffer, size_t(ACount));
  FPosition = End;
  return ACount;
}

Int64 TStringStream::Seek(Int64 AOffset, TSeekOrigin AOrigin)
{
  const Int64 Size = Int64(FDataString.size());
  const Int64 Base = AOrigin == soBeginning ? 0 : AOrigin == soCurrent ? FPosition : Size;
  Int64 Target;
  if (__builtin_add_overflow(Base, AOffset, &Target))
    Target = AOffset < 0 ? 0 : Size;
  // Unlike the memory stream, the position is kept within 0 and the size. SetSize and Write keep
  // this rule too, and ReadString needs it, because substr throws for a start past the end.
  FPosition = std::clamp<Int64>(Target, 0, Size);
  return FPosition;
}

void TStringStream::SetSize(Int64 ASize)
{
  if (ASize < 0)
    throw EStreamError("Invalid string stream size");
  FDataString.resize(size_t(ASize), '\0');
  if (FPosition > ASize)
    FPosition = ASize;
}

String TStringStream::ReadString(Integer ACount)
{
  const Int64 Size = Int64(FDataString.size());
  // A negative count gives an empty string, and a large one stops at the end: at position 4 of 6
  // bytes, a count of 10 returns 2.
  const Integer N = Integer(std::clamp<Int64>(std::min<Int64>(ACount, Size - FPosition), 0, INT32_MAX));
  String Result = FDataString.substr(size_t(FPosition), size_t(N));
  FPosition += N;
  return Result;
}
