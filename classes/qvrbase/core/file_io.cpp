/*
 * Routes file access through one place: existence checks and opens ask the global
 * TQVRApplicationFileIO, which knows the open archives, and use the disk alone when there is none.
 * CreateFileStream tries an archive stream first, then opens the disk file, and the loaders of
 * TDataFile build on it. Two pieces of state are shared without a lock, the global object and the
 * last file name found on disk, so the code belongs on one thread. Code that creates or replaces a
 * file here must also refresh the folder index and drop the kept name. Archives have to be added
 * before their entries can be found.
 */
#include "qvrbase/core/file_io.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/pak.h"
#include "rtl/file_names.h"
#include "rtl/strings.h"

namespace {

// Set by the constructor and cleared by the destructor of the object itself. Null is a normal
// state, in which the functions below work on the disk alone.
TQVRApplicationFileIO* GApplicationFileIO = nullptr;
// An empty string means that no name is kept.
String GPlainFileExistsLast;
Cardinal GPlainFileExistsChanges = 0;     // FolderChangeCount() when the name was kept

bool FileIOLogs()
{
  return ProgramKind() != pkEngine;
}

} // namespace

TQVRApplicationFileIO* ApplicationFileIO()
{
  return GApplicationFileIO;
}

void InvalidatePlainFileExistsCache()
{
  GPlainFileExistsLast.clear();
}

// Keeps hits but not misses: a name that was not found is asked of the disk again each time, so a
// file that appears later is noticed.
bool PlainFileExists(const String& AFileName)
{
  if (AFileName.empty())
    return false;
  // The kept answer counts while FolderChangeCount() is the same as when it was stored; a
  // differing count sends the question back to the disk.
  if (!GPlainFileExistsLast.empty() && GPlainFileExistsChanges == FolderChangeCount() &&
      AnsiSameText(AFileName, GPlainFileExistsLast))
    return true;
  if (!::FileExists(AFileName))
    return false;
  GPlainFileExistsLast = AFileName;
  GPlainFileExistsChanges = FolderChangeCount();
  return true;
}

// Splits the name at both kinds of slash and judges the parts. ".\data\fonts\a.fnt" leaves "data",
// "fonts" and "a.fnt" and passes; "data" alone has one part and fails, since it names no file
// inside the folder.
bool IsDataFolderName(std::string_view AName)
{
  if (IsAbsoluteName(String(AName)))
    return false;
  std::vector<std::string_view> Parts;
  size_t Start = 0;
  // Runs one step past the last character so that the part after the final slash is handled too.
  for (size_t I = 0; I <= AName.size(); ++I)
    if (I == AName.size() || AName[I] == '\\' || AName[I] == '/') {
      const std::string_view Part = AName.substr(Start, I - Start);
      // Refused wherever it stands, even where the path would still end inside the folder, as in
      // "data\a\..\b".
      if (Part == "..")
        return false;
      if (!Part.empty() && Part != ".")
        Parts.push_back(Part);
      Start = I + 1;
    }
  return Parts.size() >= 2 && SameText(Parts.front(), "data");
}

bool CanWriteFile(const String& AFileName)
{
  (void)AFileName;
  return true;
}

bool FileStreamExists(const String& AFileName)
{
  bool Found = false;
  if (!AFileName.empty())
    Found = GApplicationFileIO ? GApplicationFileIO->FileExists(AFileName) : PlainFileExists(AFileName);
  if (!Found && FileIOLogs())
    DebugErrorLog("FileStreamExists : " + AFileName);
  return Found;
}

// The existence check comes first, so a missing file is logged as a miss and no open is tried. The
// stream is freed on return, so ARead must not keep the pointer.
bool ReadFileStream(const String& AFileName, const std::function<bool(TStream*)>& ARead)
{
  if (!FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  return Stream && ARead(Stream.get());
}

std::vector<String> ListFoldersHolding(const String& AFolder, const String& AFileName)
{
  std::vector<String> Names;
  // Disk folders are added before archive ones, so when the two differ in case the disk spelling
  // is the one kept.
  const auto Add = [&Names](const String& AName) {
    for (const String& N : Names)
      if (AnsiSameText(N, AName))
        return;
    Names.push_back(AName);
  };
  const String Folder = IncludeTrailingBackslash(AFolder);
  for (const TFolderEntry& Entry : ListFolder(Folder, "*", fkFolders))
    if (FileExists(Folder + Entry.Name + "\\" + AFileName))
      Add(Entry.Name);
  TQVRPakCollection* Paks = GApplicationFileIO ? GApplicationFileIO->PakCollection() : nullptr;
  for (Integer P = 0; Paks && P < Paks->Count(); ++P) {
    const TQVRPak* Pak = Paks->Paks(P);
    // Folder and entry names go through the same normalising and lower-casing, otherwise the
    // prefix comparison below could miss entries that differ in form alone.
    const String Prefix = AnsiLowerCase(Pak->NormalizeEntryName(Folder));
    for (Integer I = 0; I < Pak->Count(); ++I) {
      const String Name = Pak->NormalizeEntryName(Pak->Entries(I).Name);
      if (Name.size() <= Prefix.size() || AnsiLowerCase(Name.substr(0, Prefix.size())) != Prefix)
        continue;
      const String Rest = Name.substr(Prefix.size());
      const size_t Slash = Rest.find('\\');
      // Keeps entries exactly one folder deep. A rest of "a\map.prj" gives "a"; "map.prj" has no
      // folder, and "a\b\map.prj" lies too deep.
      if (Slash == 0 || Slash == String::npos || Rest.find('\\', Slash + 1) != String::npos)
        continue;
      if (AnsiSameText(Rest.substr(Slash + 1), AFileName))
        Add(Rest.substr(0, Slash));
    }
  }
  std::stable_sort(Names.begin(), Names.end(),
                   [](const String& A, const String& B) { return AnsiCompareText(A, B) < 0; });
  return Names;
}

bool CreateFolderPath(const String& APath)
{
  const String Path = ExcludeTrailingBackslash(APath);
  // Paths under three characters, such as "." or "C:", count as present, and so does the empty
  // path that a bare file name yields.
  if (Path.size() < 3 || DirectoryExists(Path))
    return true;
  InvalidatePlainFileExistsCache();
  return ForceDirectories(Path);
}

// Tries the archives, then the disk, and turns exceptions into nullptr, so callers test the
// pointer instead of catching.
std::unique_ptr<TStream> CreateFileStream(const String& AFileName, Word AMode, bool ABuffered)
{
  std::unique_ptr<TStream> Stream;
  try {
    if (GApplicationFileIO)
      Stream = GApplicationFileIO->CreatePakStream(AFileName, AMode, ABuffered);
    if (!Stream) {
      // Opening a file for writing does not create its parent folders, so this must come before
      // the open. Its result is not tested: if the folder is still missing, the open itself fails.
      if (IsWriteMode(AMode))
        CreateFolderPath(ExtractFilePath(AFileName));
      // The buffered stream resolves the name and refreshes the folder index itself, so the steps
      // of the other branch are not repeated for it.
      if (ABuffered)
        Stream = std::make_unique<TQVRSaveMemoryStream>(AFileName, AMode);
      else {
        const String Native = ResolvePath(AFileName);
        Stream = std::make_unique<TFileStream>(Native, AMode);
        if (IsWriteMode(AMode)) {
          InvalidateFolderIndexOf(Native);
          InvalidatePlainFileExistsCache();
        }
      }
    }
  } catch (const EPathError& E) {
    // A refused name is logged in every program: the message names it and says why.
    DebugErrorLog("CreateFileStream : " + E.Message());
    // Returns at once so that the general message below does not log the same failure a second
    // time.
    return nullptr;
  } catch (const std::exception&) {
    Stream.reset();
  }
  if (!Stream && FileIOLogs())
    DebugErrorLog("CreateFileStream : " + AFileName);
  return Stream;
}

bool ReplaceFileContents(const String& AFileName, std::string_view ABytes)
{
  String Native;
  if (!TryResolvePath(AFileName, Native))
    return false;
  namespace fs = std::filesystem;
  std::error_code E;
  const fs::path Target(Native);
  fs::create_directories(Target.parent_path(), E);
  // The temporary file lies in the target's own folder, which keeps the rename within one volume.
  // For "x.prj" it is "x.prj.writing".
  const fs::path Temp = Target.parent_path() / (Target.filename().string() + ".writing");
  bool Ok = false;
  try {
    // The stream lives inside the try block, so the file is closed before the rename; Windows
    // would refuse to rename it while open like this.
    TFileStream Out(Temp.string(), fmCreate);
    Out.WriteBuffer(ABytes.data(), Int64(ABytes.size()));
    Ok = true;
  } catch (const std::exception&) {
  }
  if (Ok) {
    // The call sets or clears E itself, so an error left by create_directories does not count
    // here.
    fs::rename(Temp, Target, E);
    Ok = !E;
  }
  if (!Ok)
    fs::remove(Temp, E);
  // Done after a failure as well, since folders or the temporary file may have been created on the
  // way.
  InvalidateFolderIndexOf(Native);
  InvalidatePlainFileExistsCache();
  return Ok;
}

// Writes whole blocks of four, then the rest: 7 gives 4 and 3. A count of zero or less writes
// nothing.
void WriteStreamPadding(TStream* AStream, Int64 ACount)
{
  static const Byte Zeros[4] = {};
  for (; ACount >= 4; ACount -= 4)
    AStream->WriteBuffer(Zeros, 4);
  if (ACount > 0)
    AStream->WriteBuffer(Zeros, ACount);
}

Integer ChooseWriteBufferSize()
{
  return 1 << 20;
}

// --- TQVRProgressStream ----------------------------------------------------------------------

TQVRProgressStream::TQVRProgressStream(std::unique_ptr<TStream> AStream, TProgressEvent AOnProgress)
  : FStream(std::move(AStream)), FOnProgress(std::move(AOnProgress))
{
}

Integer TQVRProgressStream::Read(void* ABuffer, Integer ACount)
{
  // The event is raised after the transfer, so a handler that calls GetPercent sees the new
  // position. It is raised for a short or empty read too.
  const Integer Result = FStream->Read(ABuffer, ACount);
  if (FOnProgress)
    FOnProgress(this);
  return Result;
}

Integer TQVRProgressStream::Write(const void* ABuffer, Integer ACount)
{
  const Integer Result = FStream->Write(ABuffer, ACount);
  if (FOnProgress)
    FOnProgress(this);
  return Result;
}

Int64 TQVRProgressStream::Seek(Int64 AOffset, TSeekOrigin AOrigin)
{
  return FStream->Seek(AOffset, AOrigin);
}

Integer TQVRProgressStream::GetPercent()
{
  // The event is set aside while size and position are asked for and put back before the result is
  // worked out.
  TProgressEvent Saved = std::move(FOnProgress);
  FOnProgress = nullptr;
  const Int64 Size = FStream->Size();
  const Int64 Position = FStream->Position();
  FOnProgress = std::move(Saved);
  if (Size <= 0)
    return 0;
  // With size 200 and position 50 this is 0.5 * 50 = 25. A position beyond the end gives more than
  // 100.
  return static_cast<Integer>(std::lround(100.0 / double(Size) * double(Position)));
}

// --- TQVRMemoryStream ------------------------------------------------------------------------

TQVRMemoryStream::TQVRMemoryStream() = default;

TQVRMemoryStream::TQVRMemoryStream(const String& AFileName, Word AMode) : FFileName(AFileName), FMode(AMode)
{
  // In a write mode the file is not touched here; its content is written by the destructor.
  // Without a name this is a plain memory stream.
  if (!FFileName.empty() && !(FMode & 1)) {
    LoadFromFile(ResolvePath(FFileName));
    SetPosition(0);
  }
}

TQVRMemoryStream::~TQVRMemoryStream()
{
  if (FFileName.empty() || !(FMode & 1))
    return;
  // An exception must not leave a destructor, since that would end the program, so a failed save
  // is logged and the caller is not told.
  try {
    const String Native = ResolvePath(FFileName);
    SaveToFile(Native);
    InvalidateFolderIndexOf(Native);
    InvalidatePlainFileExistsCache();
  } catch (const std::exception& E) {
    DebugErrorLog("TQVRMemoryStream : " + FFileName + " - " + E.what());
  }
}

Int64 TQVRMemoryStream::GrowCapacity(Int64 ANeeded)
{
  // 1000 needed bytes give 1250, 20 give 36 and 8 give 12. The spare room saves a reallocation on
  // each of many small writes.
  const Int64 Extra = ANeeded > 64 ? ANeeded / 4 : ANeeded > 8 ? 16 : 4;
  return ANeeded + Extra;
}

Integer TQVRMemoryStream::Write(const void* ABuffer, Integer ACount)
{
  if (ACount > 0) {
    const Int64 Needed = Position() + ACount;
    if (Needed > Capacity())
      SetCapacity(GrowCapacity(Needed));
  }
  return TMemoryStream::Write(ABuffer, ACount);
}

// --- TQVRSaveMemoryStream --------------------------------------------------------------------

TQVRSaveMemoryStream::TQVRSaveMemoryStream(const String& AFileName, Word AMode, Integer ABufferSize)
  : FFileName(AFileName), FMode(AMode)
{
  if (FFileName.empty())
    return;
  const String Native = ResolvePath(FFileName);
  // The file is opened now, not at the first flush, so a name that cannot be written throws from
  // the constructor.
  if (FMode & 1) {
    FFile = std::make_unique<TFileStream>(Native, FMode);
    InvalidateFolderIndexOf(Native);
    InvalidatePlainFileExistsCache();
    // A negative size takes the default, while 0 turns buffering off and sends each write straight
    // to the file.
    FBufferSize = ABufferSize < 0 ? ChooseWriteBufferSize() : ABufferSize;
    SetCapacity(FBufferSize);
  } else {
    LoadFromFile(Native);
    SetPosition(0);
  }
}

TQVRSaveMemoryStream::~TQVRSaveMemoryStream()
{
  try {
    Flush();
  } catch (const std::exception& E) {
    DebugErrorLog("TQVRSaveMemoryStream : " + FFileName + " - " + E.what());
  }
}

void TQVRSaveMemoryStream::Flush()
{
  if (FFile && FBuffered > 0) {
    const Integer Count = FBuffered;
    // Cleared before the write, so bytes that failed once are not sent again by the destructor.
    // The position goes back to 0 so that the next block overwrites this one. FBuffered gives the
    // length, because the stream's own size may still be that of a longer earlier block.
    FBuffered = 0;
    SetPosition(0);
    FFile->WriteBuffer(Memory(), Count);
  }
}

Integer TQVRSaveMemoryStream::Write(const void* ABuffer, Integer ACount)
{
  if (FFile && FBufferSize == 0)
    return FFile->Write(ABuffer, ACount);
  if (ACount <= 0)
    return 0;
  // Flushes before the limit is passed: with 1,048,000 bytes held of 1,048,576, a write of 1,000
  // first empties the buffer. A single write larger than the buffer is held whole and leaves with
  // the next flush. The Int64 sum cannot overflow.
  if (FFile && Int64(FBuffered) + ACount > FBufferSize)
    Flush();
  const Integer Result = TMemoryStream::Write(ABuffer, ACount);
  FBuffered += Result;
  return Result;
}

// --- TQVRApplicationFileIO -------------------------------------------------------------------

TQVRApplicationFileIO::TQVRApplicationFileIO(TComponent* AOwner) : TComponent(AOwner)
{
  // The old object goes first: its destructor clears the global pointer, which is set to the new
  // object afterwards.
  if (GApplicationFileIO)
    GApplicationFileIO->Discard();
  GApplicationFileIO = this;
  FPakCollection = std::make_unique<TQVRPakCollection>();
}

TQVRApplicationFileIO::~TQVRApplicationFileIO()
{
  if (GApplicationFileIO == this)
    GApplicationFileIO = nullptr;
}

const TMetaClass& TQVRApplicationFileIO::StaticClass()
{
  static const TMetaClass Meta("TQVRApplicationFileIO", &TComponent::StaticClass(), FactoryOf<TQVRApplicationFileIO>());
  return Meta;
}

void TQVRApplicationFileIO::Discard()
{
  // The object must have been created with new, and nothing may touch it after this call.
  delete this;
}

std::unique_ptr<TStream> TQVRApplicationFileIO::CreatePakStream(const String& AFileName, Word AMode, bool ABuffered)
{
  // Archives serve reading alone; nullptr sends CreateFileStream on to the disk.
  if (!IsReadMode(AMode))
    return nullptr;
  return FPakCollection->OpenFile(AFileName, ABuffered);
}

bool TQVRApplicationFileIO::FileExists(const String& AFileName)
{
  return PlainFileExists(AFileName) || FPakCollection->FindFilePak(AFileName) != nullptr;
}

namespace {

// AVisited holds the real paths of the folders listed so far: folder links that lead back up the
// tree (or to one folder twice) are listed once, and the depth has a ceiling besides.
void FileIOCollectPaks(const String& AFolder, bool ARecursive, int ADepth, std::vector<String>& AOut,
                       std::set<std::string>& AVisited)
{
  if (ARecursive) {
    String Native;
    std::error_code Error;
    if (TryResolvePath(AFolder, Native)) {
      const std::filesystem::path Real = std::filesystem::canonical(Native, Error);
      // A folder whose real path is already in the set is skipped, which stops links that form a
      // loop. If the real path cannot be found, the folder is still listed and the depth limit is
      // what ends the descent.
      if (!Error && !AVisited.insert(Real.string()).second)
        return;
    }
  }
  for (const TFolderEntry& E : ListFolder(AFolder, "*.*", fkAll)) {
    if (E.IsFolder) {
      if (ARecursive && ADepth < 32 && E.Name != "." && E.Name != "..")
        FileIOCollectPaks(AFolder + E.Name + "\\", ARecursive, ADepth + 1, AOut, AVisited);
    } else if (AnsiSameText(ExtractFileExt(E.Name), ".pak"))
      AOut.push_back(AFolder + E.Name);
  }
}

} // namespace

void TQVRApplicationFileIO::AddPaks(const String& AFolder, bool ARecursive)
{
  std::vector<String> Files;
  std::set<std::string> Visited;
  FileIOCollectPaks(IncludeTrailingBackslash(AFolder), ARecursive, 0, Files, Visited);
  // Whole paths are compared, so with subfolders the folder names take part in the order, not just
  // the archive names.
  std::stable_sort(Files.begin(), Files.end(), [](const String& A, const String& B) { return AnsiCompareText(A, B) < 0; });
  AddPakFiles(Files);
}

void TQVRApplicationFileIO::AddPakFiles(const std::vector<String>& AFileNames)
{
  // An exception from OpenPak ends the loop, so the names after it are not opened.
  for (const String& Name : AFileNames)
    FPakCollection->OpenPak(Name);
}

// --- TDataFile -------------------------------------------------------------------------------

TDataFile::TDataFile(TPersistent* AOwner) : FOwner(AOwner)
{
}

const TMetaClass& TDataFile::StaticClass()
{
  static const TMetaClass Meta("TDataFile", &TPersistent::StaticClass(), FactoryOf<TDataFile>());
  return Meta;
}

std::unique_ptr<TDataFile> TDataFile::CreateCopy(TPersistent* AOwner) const
{
  // Creates through the class of the actual object, so a derived class has to override ClassType
  // to get its own kind. The new object gets the owner but none of this one's content or source
  // name.
  TPersistent* Made = ClassType()->Create(AOwner);
  TDataFile* Copy = dynamic_cast<TDataFile*>(Made);
  if (!Copy)
    delete Made;
  return std::unique_ptr<TDataFile>(Copy);
}

void TDataFile::LoadFromFile(const String& AFileName)
{
  // Set before the open, so the source name changes even when the file cannot be opened.
  FSourceName = ExtractFileName(AFileName);
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone, false);
  // CreateFileStream reports failure by nullptr; here it becomes an exception, so a caller cannot
  // mistake it for a loaded file.
  if (!Stream)
    throw EFOpenError("Cannot open file \"" + AFileName + "\"");
  LoadFromStream(Stream.get());
}

void TDataFile::SaveToFile(const String& AFileName)
{
  FSourceName = ExtractFileName(AFileName);
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate, false);
  if (!Stream)
    throw EFCreateError("Cannot create file \"" + AFileName + "\"");
  SaveToStream(Stream.get());
}

void TDataFile::SaveToStream(TStream*)
{
  // The base writes nothing and raises the assertion in programs other than the engine. A class
  // that can export overrides this method, and Capabilities to report dfcWrite.
  if (ProgramKind() != pkEngine)
    DebugAssert(false, "Export for " + ClassName() + " not available.");
}
