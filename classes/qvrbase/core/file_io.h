// file_io.h - the engine file system: every file is opened through CreateFileStream, which also
// serves read requests from the PAK archives beside the program (files on disk always win), and
// the stream classes loaders and savers use. Names are engine names (".\data\x.prj"), resolved by
// the platform path layer. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "rtl/component.h"
#include "rtl/persistent.h"
#include "rtl/streams.h"

class TQVRPakCollection;

// A read mode has access bits 0 (any sharing); a write mode has bit 0 set (write, and fmCreate).
constexpr bool IsReadMode(Word AMode) { return (AMode & 3) == 0; }
constexpr bool IsWriteMode(Word AMode) { return (AMode & 1) != 0; }

// The stream for AFileName in AMode, or nullptr (logged as "CreateFileStream : <name>"). Read modes
// take an archive entry when no file of that name is on disk; write modes create the missing folders.
// ABuffered reads the whole file (or entry) into memory, or writes behind through a 1 MB buffer.
// Never throws.
std::unique_ptr<TStream> CreateFileStream(const String& AFileName, Word AMode = fmOpenRead | fmShareDenyNone,
                                          bool ABuffered = false);
// A file on disk or an entry in an open archive; misses are logged as "FileStreamExists : <name>".
bool FileStreamExists(const String& AFileName);
// Asked before a file is written: every name may be; a write that fails reports it itself.
bool CanWriteFile(const String& AFileName);
// Opens an existing file (or archive entry) for reading, writers shut out, and answers what ARead
// says of its stream; false, without calling ARead, when it is missing or does not open.
bool ReadFileStream(const String& AFileName, const std::function<bool(TStream*)>& ARead);
// A file on disk. Keeps the last name it found (compared without regard to case) and answers it at
// once until the file layer creates, renames or deletes a file.
// Why: a cache never cleared answers true for a file the program has deleted itself.
bool PlainFileExists(const String& AFileName);
// Forgets the name PlainFileExists keeps; the file layer calls it on every change it makes.
void InvalidatePlainFileExistsCache();
// The names of the sub-folders of AFolder (engine form) that hold a file named AFileName, on disk
// or in an open archive, each once (the disk's spelling first), sorted without regard to case.
std::vector<String> ListFoldersHolding(const String& AFolder, const String& AFileName);
// A relative name whose first folder is the program's "data" folder and that never climbs out of
// it (no ".." part): the only names content may give for files it pulls in (fonts, layouts).
bool IsDataFolderName(std::string_view AName);
// Creates a folder with every missing parent; true for an empty or very short path or an existing folder.
bool CreateFolderPath(const String& APath);
// Writes ABytes to a temporary file beside the engine name AFileName and renames it over the file,
// so that a failed write leaves the old file whole. False (the temporary removed) on any failure.
bool ReplaceFileContents(const String& AFileName, std::string_view ABytes);
// ACount zero bytes.
void WriteStreamPadding(TStream* AStream, Int64 ACount);
// The write-behind buffer of TQVRSaveMemoryStream: 1 MB.
// Why: a 64-bit process has no 2 GB chunk map of free address space to measure; 1 MB is its ceiling.
Integer ChooseWriteBufferSize();

// Forwards to the stream it owns and reports every read and write through OnProgress.
class TQVRProgressStream : public TStream
{
public:
  using TProgressEvent = std::function<void(TQVRProgressStream* ASender)>;

  TQVRProgressStream(std::unique_ptr<TStream> AStream, TProgressEvent AOnProgress);

  Integer Read(void* ABuffer, Integer ACount) override;
  Integer Write(const void* ABuffer, Integer ACount) override;
  Int64 Seek(Int64 AOffset, TSeekOrigin AOrigin) override;
  Int64 Size() const override { return FStream->Size(); }
  void SetSize(Int64 ASize) override { FStream->SetSize(ASize); }

  // 100 / size * position, rounded; 0 for an empty stream.
  Integer GetPercent();
  const TProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TProgressEvent AEvent) { FOnProgress = std::move(AEvent); }
  TStream* Stream() const { return FStream.get(); }

private:
  std::unique_ptr<TStream> FStream;
  TProgressEvent FOnProgress;
};

// A memory stream bound to a file: loaded from it in modes without bit 0, saved to it at
// destruction in modes with bit 0. Grows by a quarter beyond what a write needs.
class TQVRMemoryStream : public TMemoryStream
{
public:
  TQVRMemoryStream();
  // Throws when the file cannot be loaded.
  TQVRMemoryStream(const String& AFileName, Word AMode);
  ~TQVRMemoryStream() override;

  Integer Write(const void* ABuffer, Integer ACount) override;
  // The capacity a write asks for when it needs ANeeded bytes (before 8 KB rounding).
  static Int64 GrowCapacity(Int64 ANeeded);

  const String& FileName() const { return FFileName; }
  Word Mode() const { return FMode; }

private:
  String FFileName;
  Word FMode = 0;
};

// In a write mode, buffers writes and passes them to the file in blocks of the buffer size (the
// last block when flushed or freed); position and size concern the buffer only. Otherwise the
// whole file is loaded into memory.
class TQVRSaveMemoryStream : public TMemoryStream
{
public:
  // Throws when the file cannot be opened. ABufferSize -1 takes ChooseWriteBufferSize().
  TQVRSaveMemoryStream(const String& AFileName, Word AMode, Integer ABufferSize = -1);
  ~TQVRSaveMemoryStream() override;      // flushes; a failure there is logged

  Integer Write(const void* ABuffer, Integer ACount) override;
  // Writes the buffered bytes to the file; throws EWriteError when the file takes fewer.
  void Flush();

private:
  String FFileName;
  Word FMode = 0;
  std::unique_ptr<TFileStream> FFile;    // write modes only
  Integer FBuffered = 0;
  Integer FBufferSize = 0;               // the flush threshold; the memory block may be larger
};

// The global file system object; creating one replaces (frees) the previous.
class TQVRApplicationFileIO : public TComponent
{
public:
  explicit TQVRApplicationFileIO(TComponent* AOwner);
  ~TQVRApplicationFileIO() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRPakCollection* PakCollection() const { return FPakCollection.get(); }
  // An archive entry for a read mode when no file of that name is on disk; else nullptr.
  std::unique_ptr<TStream> CreatePakStream(const String& AFileName, Word AMode, bool ABuffered);
  bool FileExists(const String& AFileName);
  // Opens every ".pak" of AFolder (engine form with trailing "\"; subfolders too when ARecursive)
  // in name order, so the alphabetically last archive wins a clash.
  void AddPaks(const String& AFolder, bool ARecursive);
  // Opens the archives in list order. Throws the message of the first that is not a readable PAK
  // file ("<path> - This is not Pak file"); that archive stays in the collection, closed.
  void AddPakFiles(const std::vector<String>& AFileNames);
  void Discard();

private:
  std::unique_ptr<TQVRPakCollection> FPakCollection;
};

// The global instance, nullptr when none.
TQVRApplicationFileIO* ApplicationFileIO();

enum TDataFileCapability { dfcRead = 1, dfcWrite = 2 };

// Base of loadable data files (models, sounds).
class TDataFile : public TPersistent
{
public:
  using TOwnerArg = TPersistent*;
  explicit TDataFile(TPersistent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // A set of TDataFileCapability; the base reads only.
  virtual int Capabilities() const { return dfcRead; }
  // A new instance of the same class with AOwner.
  std::unique_ptr<TDataFile> CreateCopy(TPersistent* AOwner) const;
  // Both throw what the stream routines throw; a file that cannot be opened raises EFOpenError.
  virtual void LoadFromFile(const String& AFileName);
  virtual void SaveToFile(const String& AFileName);
  virtual void LoadFromStream(TStream* AStream) = 0;
  virtual void SaveToStream(TStream* AStream);

  TPersistent* Owner() const { return FOwner; }
  const String& SourceName() const { return FSourceName; }
  void SetSourceName(const String& AName) { FSourceName = AName; }

private:
  TPersistent* FOwner;                   // not owned
  String FSourceName;
};
