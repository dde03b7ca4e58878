/*
 * Turns the bytes of a zip archive into a table of entries and inflates single entries on request.
 * LoadFromFile and LoadFromStream end in LoadFromBytes, which keeps the whole archive and has
 * Parse walk it once from front to back: local headers with their data, central records, end
 * record. An entry holds an offset into the kept bytes, not a copy of its data, so Extract reads
 * from the buffer that the next load replaces. The table comes from the local headers alone;
 * central and end records are kept for callers and never used to find data.
 */
#include "update/zip_file.h"

#include <zlib.h>

#include <cstring>
#include <memory>

#include "platform/files.h"
#include "rtl/streams.h"

namespace {

constexpr Word cZipFlagEncrypted = 0x0001;
constexpr Word cZipFlagDataDescriptor = 0x0008;
constexpr Word cZipExtraZip64 = 0x0001;
// The output buffer of one inflate call, and so the largest piece a sink receives.
constexpr size_t cZipPieceSize = 256 * 1024;

String ZipEntryText(const String& AName)
{
  return "Zip entry \"" + AName + "\": ";
}

// Reads little-endian fields from the archive bytes; every read is checked against the end.
class TZipCursor
{
public:
  explicit TZipCursor(const String& AData) : FData(AData) {}

  size_t Position() const { return FPos; }
  // Holds only while FPos is within FData; past the end the unsigned difference would wrap to a
  // huge count and Has would accept anything.
  size_t Left() const { return FData.size() - FPos; }
  bool Has(size_t ACount) const { return Left() >= ACount; }

  // False at the end (fewer than four bytes left).
  bool NextWord(Cardinal& AWord)
  {
    if (!Has(4))
      return false;
    AWord = Get<Cardinal>();
    return true;
  }
  // Does not check the end itself: the caller asks Has first, once for a whole group of fields.
  // The copy through memcpy is needed because fields lie at unaligned offsets.
  template <class T> T Get()
  {
    T V;
    std::memcpy(&V, FData.data() + FPos, sizeof(T));
    FPos += sizeof(T);
    return V;
  }
  // substr would shorten the result at the end while FPos still moves by the full ACount, so
  // ACount must have passed Has.
  String Bytes(size_t ACount)
  {
    String S = FData.substr(FPos, ACount);
    FPos += ACount;
    return S;
  }
  void Skip(size_t ACount) { FPos += ACount; }

  // Goes field by field because the struct has padding that the archive lacks: five Words take 10
  // bytes, but the Cardinal after them is aligned to offset 12. The caller has checked for the 26
  // bytes.
  void ReadBlock(TZipHeaderBlock& ABlock)
  {
    ABlock.VersionNeeded = Get<Word>();
    ABlock.Flags = Get<Word>();
    ABlock.Method = Get<Word>();
    ABlock.ModTime = Get<Word>();
    ABlock.ModDate = Get<Word>();
    ABlock.Crc32 = Get<Cardinal>();
    ABlock.CompressedSize = Get<Cardinal>();
    ABlock.UncompressedSize = Get<Cardinal>();
    ABlock.FileNameLength = Get<Word>();
    ABlock.ExtraFieldLength = Get<Word>();
  }

private:
  // A reference, so the string must outlive the cursor and stay unchanged while it is in use.
  const String& FData;
  size_t FPos = 0;
};

// Walks blocks of a two-byte id, a two-byte size and the data: a block of size 5 at 0 moves P to
// 9. A size that runs past the field just ends the walk, as do fewer than four bytes left over.
bool ZipHasZip64Extra(const String& AExtra)
{
  size_t P = 0;
  while (P + 4 <= AExtra.size()) {
    Word Id, Size;
    std::memcpy(&Id, AExtra.data() + P, 2);
    std::memcpy(&Size, AExtra.data() + P + 2, 2);
    if (Id == cZipExtraZip64)
      return true;
    P += 4 + Size;
  }
  return false;
}

// ABytesLeft counts from the first data byte, after name and extra field. The all-ones sizes are
// tested before the comparison with ABytesLeft, so that a ZIP64 entry is reported as such and not
// as a cut archive.
void ZipCheckLocalEntry(const TLocalFile& AEntry, size_t ABytesLeft)
{
  const TZipHeaderBlock& H = AEntry.Header;
  const String Where = ZipEntryText(AEntry.FileName);
  if (H.Flags & cZipFlagEncrypted)
    throw EZipFileError(Where + "encrypted entries are not supported");
  if (H.Flags & cZipFlagDataDescriptor)
    throw EZipFileError(Where + "sizes in a data descriptor are not supported");
  if (H.CompressedSize == 0xFFFFFFFFu || H.UncompressedSize == 0xFFFFFFFFu || ZipHasZip64Extra(AEntry.ExtraField))
    throw EZipFileError(Where + "ZIP64 archives are not supported");
  if (H.CompressedSize > ABytesLeft)
    throw EZipFileError(Where + "the archive ends inside its data");
}

[[noreturn]] void ZipCrcError(const String& AName)
{
  throw EZipFileCRCError("CRC Error in \"" + AName + "\".");
}

}  // namespace

Cardinal ZipCrc32(std::string_view ABytes)
{
  uLong Crc = crc32(0L, Z_NULL, 0);
  const Bytef* P = reinterpret_cast<const Bytef*>(ABytes.data());
  size_t Left = ABytes.size();
  while (Left > 0) {
    // zlib takes the length as a uInt, so larger input goes in blocks of at most 1 GiB: 2.5 GiB
    // takes three rounds.
    const uInt N = uInt(std::min<size_t>(Left, 1u << 30));
    Crc = crc32(Crc, P, N);
    P += N;
    Left -= N;
  }
  return Cardinal(Crc);
}

TZipFile::TZipFile() = default;
TZipFile::~TZipFile() = default;

void TZipFile::LoadFromFile(const String& AFileName)
{
  std::unique_ptr<TFileStream> File = OpenFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(File.get());
}

void TZipFile::LoadFromStream(TStream* AStream)
{
  const Int64 Left = AStream->BytesLeft();
  // Refused before the buffer is allocated; exactly 4 GB still passes.
  if (Left > cZipMaxArchiveSize)
    throw EZipFileError("The archive is larger than " + std::to_string(cZipMaxArchiveSize >> 30) + " GB");
  String Bytes(size_t(Left), '\0');
  AStream->ReadBuffer(Bytes.data(), Left);
  LoadFromBytes(std::move(Bytes));
}

void TZipFile::LoadFromBytes(String ABytes)
{
  FData = std::move(ABytes);
  FLocalFiles.clear();
  FCentral.clear();
  FEnd = TZipEndRecord();
  try {
    // FData must be in place by now, since the cursor refers to it. A throw drops the entries
    // gathered so far, so GetCount is 0 after a failed load; an early return from Parse is no
    // error and keeps them.
    Parse();
  } catch (...) {
    FLocalFiles.clear();
    FCentral.clear();
    FData.clear();
    throw;
  }
}

void TZipFile::Parse()
{
  TZipCursor C(FData);
  Cardinal Word32 = 0;
  // The first local header, looked for word by word.
  for (;;) {
    // Moves four bytes at a time, so a signature is found at offset 8 but not at offset 6.
    // Reaching the end here leaves the archive without entries.
    if (!C.NextWord(Word32))
      return;
    if (Word32 == cZipLocalSignature)
      break;
  }
  while (Word32 == cZipLocalSignature) {
    if (Integer(FLocalFiles.size()) >= cZipMaxEntries)
      throw EZipFileError("The archive holds more than " + std::to_string(cZipMaxEntries) + " entries");
    TLocalFile Entry;
    if (!C.Has(26))
      throw EZipFileError("The archive ends inside a local header");
    C.ReadBlock(Entry.Header);
    if (!C.Has(size_t(Entry.Header.FileNameLength) + Entry.Header.ExtraFieldLength))
      throw EZipFileError("The archive ends inside a local header");
    Entry.FileName = C.Bytes(Entry.Header.FileNameLength);
    Entry.ExtraField = C.Bytes(Entry.Header.ExtraFieldLength);
    // Must come before the Skip below: it ensures that CompressedSize fits in what is left, which
    // keeps the cursor within the data.
    ZipCheckLocalEntry(Entry, C.Left());
    // With a header at 0, a five-letter name, no extra field and 10 stored bytes, the data starts
    // at 4 + 26 + 5 = 35 and the next signature is read at 45.
    Entry.DataOffset = C.Position();
    C.Skip(Entry.Header.CompressedSize);
    FLocalFiles.push_back(std::move(Entry));
    // An archive that stops after its last entry's data is accepted, without central directory or
    // end record.
    if (!C.NextWord(Word32))
      return;
  }
  // One word that is not a central record is skipped there.
  if (Word32 != cZipCentralSignature && !C.NextWord(Word32))
    return;
  while (Word32 == cZipCentralSignature) {
    TFileHeader Record;
    if (!C.Has(2 + 26 + 16))
      throw EZipFileError("The archive ends inside its central directory");
    Record.VersionMadeBy = C.Get<Word>();
    C.ReadBlock(Record.Header);
    Record.FileCommentLength = C.Get<Word>();
    Record.DiskNumberStart = C.Get<Word>();
    Record.InternalAttributes = C.Get<Word>();
    Record.ExternalAttributes = C.Get<Cardinal>();
    Record.LocalHeaderOffset = C.Get<Cardinal>();
    const size_t Tail = size_t(Record.Header.FileNameLength) + Record.Header.ExtraFieldLength + Record.FileCommentLength;
    if (!C.Has(Tail))
      throw EZipFileError("The archive ends inside its central directory");
    Record.FileName = C.Bytes(Record.Header.FileNameLength);
    Record.ExtraField = C.Bytes(Record.Header.ExtraFieldLength);
    Record.FileComment = C.Bytes(Record.FileCommentLength);
    // Why records beyond the local entries are dropped: the table has one slot per local entry.
    if (FCentral.size() < FLocalFiles.size())
      FCentral.push_back(std::move(Record));
    if (!C.NextWord(Word32))
      return;
  }
  if (Word32 == cZipEndSignature) {
    // The fixed fields after the signature: five Words and two Cardinals, 18 bytes.
    if (!C.Has(18))
      throw EZipFileError("The archive ends inside its end record");
    FEnd.Signature = Word32;
    FEnd.ThisDisk = C.Get<Word>();
    FEnd.CentralDisk = C.Get<Word>();
    FEnd.EntriesOnDisk = C.Get<Word>();
    FEnd.TotalEntries = C.Get<Word>();
    FEnd.CentralSize = C.Get<Cardinal>();
    FEnd.CentralOffset = C.Get<Cardinal>();
    FEnd.CommentLength = C.Get<Word>();
    if (!C.Has(FEnd.CommentLength))
      throw EZipFileError("The archive ends inside its comment");
    FEnd.Comment = C.Bytes(FEnd.CommentLength);
  }
}

void TZipFile::Extract(Integer AIndex, const std::function<void(const Byte* AData, size_t ACount)>& ASink) const
{
  if (AIndex < 0 || AIndex >= GetCount())
    throw Exception("Index out of range.");
  const TLocalFile& E = FLocalFiles[size_t(AIndex)];
  const Byte* Stored = reinterpret_cast<const Byte*>(FData.data()) + E.DataOffset;
  const size_t Expected = E.Header.UncompressedSize;
  uLong Crc = crc32(0L, Z_NULL, 0);
  {
    z_stream Z{};
    // Negative window bits select raw deflate, without zlib header or checksum, which is why the
    // CRC is computed here.
    if (inflateInit2(&Z, -MAX_WBITS) != Z_OK)
      throw EZipFileError(ZipEntryText(E.FileName) + "cannot start inflating");
    // Frees the zlib state on every way out, including an exception thrown by ASink.
    struct TEnd { z_stream* S; ~TEnd() { inflateEnd(S); } } EndGuard{&Z};
    std::unique_ptr<Byte[]> Piece(new Byte[cZipPieceSize]);
    size_t In = E.Header.CompressedSize;
    Z.next_in = const_cast<Bytef*>(Stored);
    size_t Produced = 0;
    int R = Z_OK;
    while (R != Z_STREAM_END) {
      // In counts the input not yet handed over. next_in is set once, as inflate advances it
      // itself and the blocks are contiguous.
      if (Z.avail_in == 0 && In > 0) {
        const size_t N = std::min<size_t>(In, 1u << 30);
        Z.avail_in = uInt(N);
        In -= N;
      }
      Z.next_out = Piece.get();
      Z.avail_out = uInt(cZipPieceSize);
      R = inflate(&Z, Z_NO_FLUSH);
      if (R == Z_NEED_DICT || R == Z_DATA_ERROR || R == Z_MEM_ERROR)
        throw EZipFileError(ZipEntryText(E.FileName) + "invalid deflate data");
      const size_t Got = cZipPieceSize - Z.avail_out;
      // Tested before ASink sees the piece, which also keeps the subtraction from wrapping. With
      // 300000 bytes stated and 262144 produced, a second piece of 37856 passes and one of 37857
      // throws.
      if (Got > Expected - Produced)
        ZipCrcError(E.FileName);            // more than the header states
      if (Got > 0) {
        Crc = crc32(Crc, Piece.get(), uInt(Got));
        ASink(Piece.get(), Got);
        Produced += Got;
      }
      // No further progress is possible; the size and CRC checks below decide. An empty stored
      // entry leaves here in the first round with 0 bytes and CRC 0, and passes.
      if (R == Z_BUF_ERROR || (R == Z_OK && Got == 0 && Z.avail_in == 0 && In == 0))
        break;                              // the data ends before the stream does
    }
    if (Produced != Expected)
      ZipCrcError(E.FileName);
  }
  if (Cardinal(Crc) != E.Header.Crc32)
    ZipCrcError(E.FileName);
}

String TZipFile::GetUncompressed(Integer AIndex) const
{
  String Result;
  // Result grows with the bytes that really inflate, so a large size in the header reserves
  // nothing by itself. If Extract throws, the caller gets no partial text.
  Extract(AIndex, [&Result](const Byte* AData, size_t ACount) {
    Result.append(reinterpret_cast<const char*>(AData), ACount);
  });
  return Result;
}
