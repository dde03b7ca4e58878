// zip_file.h - zip archives read whole into memory by walking their records from the start, and
// the inflated, CRC-checked bytes of each entry. The compression method is not consulted: every
// entry inflates as deflate data, so a stored entry (other than an empty one) fails as invalid
// deflate data or with a CRC error; encrypted entries, sizes in data descriptors and ZIP64 archives
// are refused naming the entry.
// Every size a header states is checked against the bytes that follow before it is used, and an
// entry never inflates past the size its header states. One thread at a time.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

class TStream;

// A malformed or unsupported archive; the message names the entry when one is concerned.
class EZipFileError : public Exception { public: using Exception::Exception; };
// "CRC Error in "<name>"." - the data of an entry does not match its CRC-32 or its size.
class EZipFileCRCError : public EZipFileError { public: using EZipFileError::EZipFileError; };

// The standard CRC-32 (reflected 0xEDB88320, initial all ones, final inversion); 0 for no bytes.
Cardinal ZipCrc32(std::string_view ABytes);

inline constexpr Cardinal cZipLocalSignature = 0x04034b50;
inline constexpr Cardinal cZipCentralSignature = 0x02014b50;
inline constexpr Cardinal cZipEndSignature = 0x06054b50;

// The 26 bytes a local header and a central record share.
struct TZipHeaderBlock
{
  Word VersionNeeded = 0;
  Word Flags = 0;
  Word Method = 0;
  Word ModTime = 0;
  Word ModDate = 0;
  Cardinal Crc32 = 0;
  Cardinal CompressedSize = 0;
  Cardinal UncompressedSize = 0;
  Word FileNameLength = 0;
  Word ExtraFieldLength = 0;
};

struct TLocalFile
{
  Cardinal Signature = cZipLocalSignature;
  TZipHeaderBlock Header;
  String FileName;
  String ExtraField;
  size_t DataOffset = 0;                       // the stored data: Header.CompressedSize bytes of the archive
};

struct TFileHeader
{
  Cardinal Signature = cZipCentralSignature;
  Word VersionMadeBy = 0;
  TZipHeaderBlock Header;
  Word FileCommentLength = 0;
  Word DiskNumberStart = 0;
  Word InternalAttributes = 0;
  Cardinal ExternalAttributes = 0;
  Cardinal LocalHeaderOffset = 0;
  String FileName;
  String ExtraField;
  String FileComment;
};

struct TZipEndRecord
{
  Cardinal Signature = 0;                      // 0 when the archive has none
  Word ThisDisk = 0;
  Word CentralDisk = 0;
  Word EntriesOnDisk = 0;
  Word TotalEntries = 0;
  Cardinal CentralSize = 0;
  Cardinal CentralOffset = 0;
  Word CommentLength = 0;
  String Comment;
};

// The caps outside archives are held to.
inline constexpr Integer cZipMaxEntries = 65535;
inline constexpr Int64 cZipMaxArchiveSize = Int64(4) << 30;

class TZipFile
{
public:
  TZipFile();
  ~TZipFile();

  // Reads the file (others may read it meanwhile). Throws the stream layer's error when it cannot be
  // opened (AFileName is an engine name) and EZipFileError when it is malformed.
  void LoadFromFile(const String& AFileName);
  // Reads the archive from the stream's position to its end; an empty or foreign stream gives no
  // entries. Throws EZipFileError for an archive that is cut short, unsupported or oversized.
  void LoadFromStream(TStream* AStream);
  // The same from bytes in memory.
  void LoadFromBytes(String ABytes);

  Integer GetCount() const { return Integer(FLocalFiles.size()); }
  // The name of entry AIndex as stored ("/" between folders); the caller keeps AIndex in range.
  const String& GetName(Integer AIndex) const { return FLocalFiles[size_t(AIndex)].FileName; }
  const TLocalFile& LocalFile(Integer AIndex) const { return FLocalFiles[size_t(AIndex)]; }
  const std::vector<TFileHeader>& CentralRecords() const { return FCentral; }
  const TZipEndRecord& EndRecord() const { return FEnd; }

  // The uncompressed bytes of entry AIndex. Throws Exception "Index out of range." outside
  // 0..count-1, EZipFileCRCError when the data does not match its CRC-32 or declared size, and
  // EZipFileError for deflate data that is not valid.
  String GetUncompressed(Integer AIndex) const;
  // The same in pieces, as they inflate: ASink gets each piece (at most 256 KB); the checks run as
  // the pieces pass, so the last call may be followed by an exception.
  void Extract(Integer AIndex, const std::function<void(const Byte* AData, size_t ACount)>& ASink) const;

private:
  void Parse();

  String FData;                                // the archive's bytes
  std::vector<TLocalFile> FLocalFiles;
  std::vector<TFileHeader> FCentral;           // at most one slot per local entry
  TZipEndRecord FEnd;
};
