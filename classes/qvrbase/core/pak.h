// pak.h - read-only PAK archives and the collection the engine file system searches.
// Main thread only: the unbuffered entry streams of one archive share its file stream.
#pragma once

#include <memory>
#include <vector>

#include "rtl/streams.h"

class TQVRPakCollection;
class TQVRPakFileStream;

struct TQVRPakHeader
{
  char Signature[4] = {'P', 'A', 'C', 'K'};
  Int64 DirOffset = 24;
  Integer Count = 0;
};

// One directory entry in memory.
struct TQVRPakFileTable
{
  String Name;
  Int64 Offset = 0;
  Int64 Size = 0;
};

class TQVRPak
{
public:
  static constexpr Integer cHeaderSize = 24;
  static constexpr Integer cEntrySize = 24;

  // Nothing is read until Open. The path is an engine name; "/" and "\\" become "\".
  TQVRPak(TQVRPakCollection* ACollection, const String& APath);
  ~TQVRPak();                                  // closes and leaves the collection

  // Closes first. A file that cannot be opened leaves the archive empty. Throws Exception
  // "<path> - This is not Pak file" for a foreign signature and "<path> - Broken Pak file: ..."
  // for a directory or entry outside the file; the archive is closed then.
  void Open();
  void Close();

  const String& Path() const { return FPath; }
  const String& Folder() const { return FFolder; }
  const TQVRPakHeader& Header() const { return FHeader; }
  Integer Count() const { return static_cast<Integer>(FEntries.size()); }
  const TQVRPakFileTable& Entries(Integer AIndex) const { return FEntries[static_cast<size_t>(AIndex)]; }

  String NormalizeEntryName(const String& AName) const;
  Integer IndexOfFile(const String& AName) const;    // -1 when absent
  // nullptr for an index outside the directory.
  std::unique_ptr<TQVRPakFileStream> OpenEntryStream(Integer AIndex, bool ABuffered);

private:
  friend class TQVRPakFileStream;
  friend class TQVRPakCollection;

  void ReadDirectory();
  void BuildLookup() const;

  TQVRPakCollection* FCollection;              // not owned
  String FPath;
  String FFolder;
  TQVRPakHeader FHeader;
  std::unique_ptr<TFileStream> FFile;          // shared by unbuffered entry streams
  std::vector<TQVRPakFileTable> FEntries;
  mutable std::vector<std::pair<String, Integer>> FLookup;  // folded names, sorted; empty until the first lookup
  mutable bool FLookupBuilt = false;
  TQVRPakFileStream* FLastReader = nullptr;    // not owned
  std::vector<TQVRPakFileStream*> FStreams;    // open entry streams, not owned; detached by Close
};

// A read-only stream over one entry, through the archive's file or its own memory copy.
class TQVRPakFileStream : public TStream
{
public:
  TQVRPakFileStream(TQVRPak* APak, bool ABuffered, const TQVRPakFileTable& AEntry);
  ~TQVRPakFileStream() override;

  Integer Read(void* ABuffer, Integer ACount) override;
  Integer Write(const void* ABuffer, Integer ACount) override;    // writes nothing
  Int64 Seek(Int64 AOffset, TSeekOrigin AOrigin) override;        // clamps to the entry
  Int64 Size() const override { return FEntry.Size; }
  void SetSize(Int64 ASize) override;                             // does nothing

  const TQVRPakFileTable& Entry() const { return FEntry; }

private:
  friend class TQVRPak;

  TQVRPak* FPak;                               // not owned; nullptr once the archive closed
  TQVRPakFileTable FEntry;
  std::unique_ptr<TMemoryStream> FCopy;        // buffered streams only
  Int64 FPosition = 0;
};

// The open archives; an archive opened later is searched earlier.
class TQVRPakCollection
{
public:
  TQVRPakCollection() = default;
  ~TQVRPakCollection();                        // frees the archives, the last first
  TQVRPakCollection(const TQVRPakCollection&) = delete;
  TQVRPakCollection& operator=(const TQVRPakCollection&) = delete;

  // The open archive of that path, or a new one appended and opened (an exception of Open
  // propagates; the archive then stays in the list, empty).
  TQVRPak* OpenPak(const String& APath);
  TQVRPak* FindPak(const String& APath) const;
  // nullptr when the name exists on disk or in no archive.
  std::unique_ptr<TQVRPakFileStream> OpenFile(const String& AFileName, bool ABuffered);
  TQVRPak* FindFilePak(const String& AFileName) const;

  Integer Count() const { return static_cast<Integer>(FPaks.size()); }
  TQVRPak* Paks(Integer AIndex) const { return FPaks[static_cast<size_t>(AIndex)]; }
  void RemovePak(TQVRPak* APak);               // the caller owns it afterwards
  void Clear();

private:
  friend class TQVRPak;
  std::vector<TQVRPak*> FPaks;                 // owned
};

// One file for WritePakArchive: its entry name (stored as given) and its bytes.
struct TQVRPakSource
{
  String Name;
  String Data;
};

// Writes an archive: header, the entries' data in order, then the directory. The programs only
// read archives; tools and fixtures make them with this. ASignature is "PACK" or "PACZ".
void WritePakArchive(TStream* AStream, const std::vector<TQVRPakSource>& AEntries, const String& ASignature = "PACK");
