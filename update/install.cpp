/*
 * Puts downloaded files and the contents of zip archives into the game folder so that a failure
 * can be undone. Install first rolls back an interrupted earlier run, then Plan works out each
 * target with its staged and backup names, and the journal of that plan is saved before Stage
 * writes new content under the staged names. Commit then swaps the files in by renaming and
 * deletes the backups last. FStaged and FPlannedFolders carry the plan through these steps, and
 * the journal is rebuilt from them whenever it is needed, so they must stay complete until the
 * install is committed or discarded. Names from items and archives have to pass IsSafeServerName
 * before they are resolved to a path.
 */
#include "update/install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "platform/install_journal.h"
#include "platform/paths.h"
#include "rtl/file_names.h"
#include "rtl/streams.h"
#include "rtl/strings.h"
#include "update/zip_file.h"

namespace {

// Splits at both kinds of slash and keeps empty components: "a/b/" gives "a", "b" and "".
// IsSafeServerName relies on the empty ones to refuse "a//b".
std::vector<String> InstallComponents(const String& AName)
{
  std::vector<String> Parts;
  String Part;
  for (char C : AName) {
    if (C == '\\' || C == '/') {
      Parts.push_back(Part);
      Part.clear();
    } else
      Part += C;
  }
  Parts.push_back(Part);
  return Parts;
}

// The components that name a file or folder: "." ones dropped; a trailing empty one dropped.
std::vector<String> InstallNameParts(const String& AName)
{
  std::vector<String> Parts;
  for (const String& P : InstallComponents(AName))
    if (!P.empty() && P != ".")
      Parts.push_back(P);
  return Parts;
}

// Reads errno, so it has to be called before anything else that may change it, such as a clean-up.
String InstallErrno(const String& AWhat, const String& AName)
{
  return AWhat + " \"" + AName + "\": " + std::strerror(errno);
}

// Returns false so that a caller can store the message and leave in one statement; AError may be
// null.
bool InstallFail(String* AError, const String& AMessage)
{
  if (AError)
    *AError = AMessage;
  return false;
}

// Recognizes an ELF file or a script with a "#!" line, which decides whether the staged file gets
// execute permission.
bool InstallIsProgram(const Byte* AData, size_t ACount)
{
  return (ACount >= 4 && std::memcmp(AData, "\x7f" "ELF", 4) == 0) || (ACount >= 2 && AData[0] == '#' && AData[1] == '!');
}

// The name in folder ANativeFolder that equals AName without regard to ASCII case; the first in
// byte order when several do. Empty when none.
String InstallFindCaseless(const String& ANativeFolder, const String& AName)
{
  // A folder that cannot be opened gives the same answer as one without a match.
  DIR* D = opendir(ANativeFolder.c_str());
  if (!D)
    return String();
  String Best;
  // readdir promises no order, so the whole folder is read and the smallest match kept; with
  // "Data" and "data" present it is "Data" on each run.
  while (dirent* E = readdir(D)) {
    const String N = E->d_name;
    if (N != "." && N != ".." && SameText(N, AName) && (Best.empty() || N < Best))
      Best = N;
  }
  closedir(D);
  return Best;
}

String InstallParent(const String& ANativePath)
{
  const size_t P = ANativePath.rfind('/');
  return P == String::npos || P == 0 ? String("/") : ANativePath.substr(0, P);
}

// The process number separates processes and the counter separates calls within one, so two
// targets of one install do not get the same token.
String InstallToken()
{
  static std::atomic<unsigned> Counter{0};
  return std::to_string(getpid()) + "-" + std::to_string(++Counter) + "-" + std::to_string(std::rand() & 0xFFFF);
}

// A staged file being written; closes (without syncing) when not finished.
class TInstallStageFile
{
public:
  // Takes over the open descriptor from OpenStaged; the name is used in messages.
  explicit TInstallStageFile(std::pair<int, String> AFile) : FFile(AFile.first), FName(AFile.second) {}
  ~TInstallStageFile() { if (FFile >= 0) close(FFile); }

  // The kind of file is judged from the first block that is not empty, so that block must hold the
  // leading four bytes for an ELF file to be noticed.
  void Write(const Byte* AData, size_t ACount)
  {
    if (!FSawFirst && ACount > 0) {
      FProgram = InstallIsProgram(AData, ACount);
      FSawFirst = true;
    }
    // write may take less than asked or be interrupted by a signal, so the loop goes on with the
    // remainder.
    while (ACount > 0) {
      const ssize_t N = write(FFile, AData, ACount);
      if (N < 0 && errno == EINTR)
        continue;
      if (N <= 0)
        throw EUpdateInstall(InstallErrno("Cannot write", FName));
      AData += N;
      ACount -= size_t(N);
    }
  }
  // fchmod sets the exact mode, which the mode given to open does not because the umask reduces
  // it. The sync puts the content on disk before Commit gives the file its final name.
  void Finish()
  {
    if (fchmod(FFile, FProgram ? 0755 : 0644) != 0 || fsync(FFile) != 0)
      throw EUpdateInstall(InstallErrno("Cannot write", FName));
    // The member is cleared before close, so that the destructor does not close the same number
    // again when close fails and this throws.
    const int F = FFile;
    FFile = -1;
    if (close(F) != 0)
      throw EUpdateInstall(InstallErrno("Cannot write", FName));
  }

private:
  int FFile;
  String FName;
  bool FSawFirst = false;
  bool FProgram = false;
};

}  // namespace

// Accepts relative names such as "data\a.txt" and refuses "\a", "C:\a", "..\a", "a//b" and ".".
// With AFolderAllowed one trailing slash is accepted, so "data/" passes but "data//" does not.
bool IsSafeServerName(const String& AName, bool AFolderAllowed)
{
  if (AName.empty() || AName.front() == '\\' || AName.front() == '/')
    return false;
  // The character is taken as unsigned so that the bytes of UTF-8 letters, 0x80 and above, do not
  // count as control characters.
  for (unsigned char C : AName)
    if (C < 0x20 || C == 0x7F || C == ':')
      return false;
  std::vector<String> Parts = InstallComponents(AName);
  if (AFolderAllowed && Parts.size() > 1 && Parts.back().empty())
    Parts.pop_back();
  bool Named = false;
  for (const String& P : Parts) {
    if (P.empty() || P == "..")
      return false;
    Named = Named || P != ".";
  }
  return Named;
}

String GameFileName(const String& AName)
{
  const std::vector<String> Parts = InstallNameParts(AName);
  if (Parts.size() == 1 && (SameText(Parts[0], "update.exe") || SameText(Parts[0], "update")))
    return "update.bin";
  String Result;
  for (const String& P : Parts)
    Result += (Result.empty() ? "" : "\\") + P;
  return Result;
}

// Walks down from the root and takes over the spelling found on disk, so "DATA\a.txt" leads to an
// existing "data" folder. A ".." component is not looked for here; callers must have refused it
// with IsSafeServerName. ANativePath is set on success alone.
bool ResolveBelow(const String& ANativeRoot, const String& AName, String& ANativePath, String* AError)
{
  const std::vector<String> Parts = InstallNameParts(AName);
  if (Parts.empty())
    return InstallFail(AError, "Empty name \"" + AName + "\"");
  String Path = ANativeRoot;
  bool Missing = false;
  for (size_t I = 0; I < Parts.size(); ++I) {
    const String Name = NativeFileName(Parts[I]);
    // Below a missing folder nothing can exist, so the remaining components are appended as they
    // are.
    if (Missing) {
      Path += "/" + Name;
      continue;
    }
    struct stat St;
    String Found = Name;
    // The exact spelling is tried first; the folder is searched without regard to case when that
    // fails.
    if (lstat((Path + "/" + Name).c_str(), &St) != 0) {
      Found = InstallFindCaseless(Path, Name);
      if (Found.empty() || lstat((Path + "/" + Found).c_str(), &St) != 0) {
        Missing = true;
        Path += "/" + Name;
        continue;
      }
    }
    Path += "/" + Found;
    // lstat looks at the link itself, so a link is refused at any depth, the last component
    // included, and cannot lead a write out of the root.
    if (S_ISLNK(St.st_mode))
      return InstallFail(AError, "\"" + AName + "\" leads through the symbolic link \"" + Path + "\"");
    if (I + 1 < Parts.size() && !S_ISDIR(St.st_mode))
      return InstallFail(AError, "\"" + AName + "\": \"" + Path + "\" is no folder");
  }
  ANativePath = Path;
  return true;
}

// realpath resolves links in the root and removes a trailing slash. Relative names are cut off at
// FRoot.size() + 1, which counts on exactly one slash after the root.
TUpdateInstaller::TUpdateInstaller(const String& ANativeGameFolder)
{
  char* Real = realpath(ANativeGameFolder.c_str(), nullptr);
  FRoot = Real ? String(Real) : ANativeGameFolder;
  std::free(Real);
}

// Called after a change on disk is complete. Install resets the count, so the first step of each
// install is number 1.
void TUpdateInstaller::FileStep()
{
  ++FSteps;
  if (OnFileStep)
    OnFileStep(FSteps);
}

// ANativeFolder must be the root or lie below it. The levels are created from the top down, and
// one that exists is checked again, since it may have changed after planning.
void TUpdateInstaller::EnsureFolders(const String& ANativeFolder)
{
  if (ANativeFolder.size() <= FRoot.size())
    return;
  String Path = FRoot;
  for (const String& Part : InstallNameParts(ANativeFolder.substr(FRoot.size() + 1))) {
    Path += "/" + Part;
    struct stat St;
    if (lstat(Path.c_str(), &St) == 0) {
      if (S_ISLNK(St.st_mode) || !S_ISDIR(St.st_mode))
        throw EUpdateInstall("\"" + Path + "\" is no folder");
      continue;
    }
    if (mkdir(Path.c_str(), 0755) != 0)
      throw EUpdateInstall(InstallErrno("Cannot create the folder", Path));
    InvalidateFolderIndexOf(Path);
    FileStep();
  }
}

// Resolves a name while also respecting folders that are planned but not on disk yet. If
// "Data\a.txt" planned "Data", a later "data\b.txt" finds no such folder on disk, matches the
// planned one and becomes "Data/b.txt". With APlan new folders are added, parents before children;
// without it an unplanned folder is an error.
String TUpdateInstaller::PlannedPath(const String& AName, bool AFolder, bool APlan)
{
  String Native, Error;
  if (!ResolveBelow(FRoot, AName, Native, &Error))
    throw EUpdateInstall(Error);
  const std::vector<String> Parts = InstallNameParts(Native.substr(FRoot.size() + 1));
  String Path = FRoot;
  for (size_t I = 0; I < Parts.size(); ++I) {
    String Next = Path + "/" + Parts[I];
    // The last component counts as a folder just for folder entries; for a file it is the target
    // itself.
    const bool Folder = AFolder || I + 1 < Parts.size();
    struct stat St;
    if (lstat(Next.c_str(), &St) != 0) {
      const String Relative = Next.substr(FRoot.size() + 1);
      const auto Planned = std::find_if(FPlannedFolders.begin(), FPlannedFolders.end(),
                                        [&](const String& P) { return SameText(P, Relative); });
      if (Planned != FPlannedFolders.end())
        Next = FRoot + "/" + *Planned;
      else if (Folder && APlan)
        FPlannedFolders.push_back(Relative);
      else if (Folder)
        throw EUpdateInstall("\"" + Relative + "\" was not planned: the archive changed while it was installed");
    }
    Path = Next;
  }
  return Path;
}

void TUpdateInstaller::PlanTarget(const String& AName)
{
  const String Native = PlannedPath(AName, false, true);
  // Two entries whose names differ only in case share one target. Stage then writes the same
  // staged file twice, and the later entry wins.
  for (const TStaged& S : FStaged)
    if (SameText(S.Target, Native))
      return;
  TStaged S;
  S.Target = Native;
  S.Relative = Native.substr(FRoot.size() + 1);
  struct stat St;
  if (lstat(Native.c_str(), &St) == 0) {
    if (!S_ISREG(St.st_mode))
      throw EUpdateInstall("\"" + S.Relative + "\" exists and is no plain file");
    // Tells Commit to move the old file to the backup name first, and goes into the journal for an
    // undo.
    S.HadOld = true;
  }
  const String Token = InstallToken();
  S.Staged = InstallStagedName(Native, Token);
  S.Backup = InstallBackupName(Native, Token);
  FStaged.push_back(S);
}

// Creates the target's parent folders as a side effect, so OpenStaged can follow directly. The
// reference stays valid because Stage adds nothing to FStaged.
TUpdateInstaller::TStaged& TUpdateInstaller::StagedTarget(const String& AName)
{
  const String Native = PlannedPath(AName, false, false);
  for (TStaged& S : FStaged)
    if (SameText(S.Target, Native)) {
      EnsureFolders(InstallParent(Native));
      return S;
    }
  throw EUpdateInstall("\"" + AName + "\" was not planned: the archive changed while it was installed");
}

std::pair<int, String> TUpdateInstaller::OpenStaged(TStaged& AStaged)
{
  // The first write of a target makes a new file; a later entry for the same target rewrites it.
  const int Mode = AStaged.Created ? O_TRUNC : O_CREAT | O_EXCL;
  // O_EXCL makes the first open fail if something already has the staged name, and O_NOFOLLOW
  // refuses a link there on a rewrite.
  const int F = open(AStaged.Staged.c_str(), O_WRONLY | Mode | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (F < 0)
    throw EUpdateInstall(InstallErrno("Cannot create", AStaged.Staged));
  AStaged.Created = true;
  InvalidateFolderIndexOf(AStaged.Staged);
  return {F, AStaged.Relative};
}

// Stores paths relative to the root: with the root "/g", "/g/data/a" is cut at 3 and becomes
// "data/a". The staged and backup names must therefore lie below the root too.
TInstallJournal TUpdateInstaller::MakeJournal() const
{
  TInstallJournal Journal(FRoot);
  Journal.CreatedFolders = FPlannedFolders;
  for (const TStaged& S : FStaged)
    Journal.Entries.push_back({S.Relative, S.Staged.substr(FRoot.size() + 1), S.Backup.substr(FRoot.size() + 1), S.HadOld});
  return Journal;
}

void TUpdateInstaller::Discard()
{
  TInstallJournal Journal = MakeJournal();
  // Why keep the journal on a failed undo: the next start tries again from it.
  if (UndoInstallJournal(Journal))
    Journal.Remove();
  FStaged.clear();
  FPlannedFolders.clear();
}

void TUpdateInstaller::Commit()
{
  TInstallJournal Journal = MakeJournal();
  // The root is included even if no target lies directly in it, as new top-level folders are
  // entered there. The set keeps a folder shared by several targets from being synced repeatedly.
  std::set<String> Folders{FRoot};
  for (const TStaged& S : FStaged)
    Folders.insert(InstallParent(S.Target));
  for (const String& F : FPlannedFolders)
    Folders.insert(FRoot + "/" + F);
  for (const String& F : Folders)
    SyncNativePath(F);
  // Discard empties FStaged while the loop below runs over it, so the lambda must throw and not
  // return. The message is built before the call, while the entry and errno are still intact.
  auto Undo = [&](const String& AMessage) {
    Discard();
    throw EUpdateInstall(AMessage);
  };
  // An old file goes to its backup name, then the staged file takes its place. RENAME_NOREPLACE
  // makes either rename fail instead of overwriting a file that appeared after planning.
  for (const TStaged& S : FStaged) {
    if (S.HadOld) {
      if (renameat2(AT_FDCWD, S.Target.c_str(), AT_FDCWD, S.Backup.c_str(), RENAME_NOREPLACE) != 0)
        Undo(InstallErrno("Cannot move aside", S.Relative));
      FileStep();
    }
    if (renameat2(AT_FDCWD, S.Staged.c_str(), AT_FDCWD, S.Target.c_str(), RENAME_NOREPLACE) != 0)
      Undo(InstallErrno("Cannot replace", S.Relative));
    InvalidateFolderIndexOf(S.Target);
    FileStep();
  }
  for (const String& F : Folders)
    SyncNativePath(F);
  // This save is the turning point: if it fails everything is moved back, and after it nothing
  // here undoes the install. The backups must therefore exist until it has succeeded.
  Journal.Committed = true;
  String Error;
  if (!Journal.Save(&Error))
    Undo(Error);
  FileStep();
  for (const TStaged& S : FStaged) {
    if (S.HadOld)
      unlink(S.Backup.c_str());
    InvalidateFolderIndexOf(S.Backup);
    FInstalled.push_back(S.Relative);
  }
  // Removed after the backups, so an interruption between the two still leaves a journal that
  // names them.
  Journal.Remove();
  FileStep();
  FStaged.clear();
  FPlannedFolders.clear();
}

namespace {

bool InstallIsZip(const TInstallItem& AItem)
{
  return SameText(ExtractFileExt(AItem.File), ".zip");
}

void InstallLoadZip(const TInstallItem& AItem, TZipFile& AZip)
{
  TFileStream Source(AItem.Source, fmOpenRead | fmShareDenyWrite);
  AZip.LoadFromStream(&Source);
}

String InstallEntryPath(const String& AName)
{
  return ".\\" + StringReplace(AName, "/", "\\", TReplaceFlags{rfReplaceAll});
}

// AName must not be empty; callers run IsSafeServerName first, which refuses an empty name.
bool InstallIsFolderEntry(const String& AName)
{
  return AName.back() == '/' || AName.back() == '\\';
}

}  // namespace

// Writes no files; it collects targets and folders. A refused item name is passed over, while a
// refused archive entry is also listed in FSkipped. FCurrent names the entry at work for the
// message Install builds.
void TUpdateInstaller::Plan(const std::vector<TInstallItem>& AItems)
{
  for (const TInstallItem& Item : AItems) {
    if (!IsSafeServerName(Item.File))
      continue;
    FCurrent = Item.File;
    if (!InstallIsZip(Item)) {
      PlanTarget(GameFileName(Item.File));
      continue;
    }
    TZipFile Zip;
    InstallLoadZip(Item, Zip);
    for (Integer I = 0; I < Zip.GetCount(); ++I) {
      const String& Name = Zip.GetName(I);
      FCurrent = Item.File + ": " + Name;
      if (!IsSafeServerName(Name, true))
        FSkipped.push_back(InstallEntryPath(Name));
      else if (InstallIsFolderEntry(Name))
        PlannedPath(Name, true, true);
      else
        PlanTarget(GameFileName(Name));
    }
  }
  FCurrent.clear();
}

// Repeats the walk of Plan with the same name checks and writes the content. Archives are read
// again, so an entry that was not there before is refused by StagedTarget or PlannedPath.
void TUpdateInstaller::Stage(const std::vector<TInstallItem>& AItems)
{
  std::unique_ptr<Byte[]> Buffer(new Byte[1 << 20]);
  for (const TInstallItem& Item : AItems) {
    if (!IsSafeServerName(Item.File))
      continue;
    FCurrent = Item.File;
    if (InstallIsZip(Item)) {
      TZipFile Zip;
      InstallLoadZip(Item, Zip);
      // An empty archive gives -1, which the progress event receives as its end, and the loop does
      // not run.
      const Integer Last = Zip.GetCount() - 1;
      if (OnProgress)
        OnProgress(0, Last);
      for (Integer I = 0; I <= Last; ++I) {
        const String& Name = Zip.GetName(I);
        // Reported before the name check, so refused entries are announced as well.
        if (OnEntry)
          OnEntry(InstallEntryPath(Name));
        if (OnProgress)
          OnProgress(I, Last);
        if (!IsSafeServerName(Name, true))
          continue;
        FCurrent = Item.File + ": " + Name;
        if (InstallIsFolderEntry(Name)) {
          EnsureFolders(PlannedPath(Name, true, false));
          continue;
        }
        TInstallStageFile Out(OpenStaged(StagedTarget(GameFileName(Name))));
        // The content arrives block by block and goes straight to the staged file. If extraction
        // throws, Finish is skipped, the destructor closes the file and Install discards it.
        Zip.Extract(I, [&Out](const Byte* AData, size_t ACount) { Out.Write(AData, ACount); });
        Out.Finish();
        FileStep();
      }
    } else {
      TStaged& S = StagedTarget(GameFileName(Item.File));
      const int In = open(Item.Source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (In < 0)
        throw EUpdateInstall(InstallErrno("Cannot open", Item.Source));
      struct TCloser { int F; ~TCloser() { close(F); } } InGuard{In};
      TInstallStageFile Out(OpenStaged(S));
      for (;;) {
        const ssize_t N = read(In, Buffer.get(), 1 << 20);
        if (N < 0 && errno == EINTR)
          continue;
        if (N < 0)
          throw EUpdateInstall(InstallErrno("Cannot read", Item.Source));
        if (N == 0)
          break;
        Out.Write(Buffer.get(), size_t(N));
      }
      Out.Finish();
      FileStep();
    }
  }
  FCurrent.clear();
}

void TUpdateInstaller::Install(const std::vector<TInstallItem>& AItems)
{
  FStaged.clear();
  FPlannedFolders.clear();
  FInstalled.clear();
  FSkipped.clear();
  FSteps = 0;
  FCurrent.clear();
  // An install cut short before this one is put right first; staged files it left go.
  const TInstallRecovery Recovery = RollBackInterruptedInstall(FRoot);
  if (!Recovery.Success)
    throw EUpdateInstall(Recovery.Error);
  try {
    Plan(AItems);
    // Saved before Stage creates the first file or folder, so that an interruption at any later
    // point finds their names on disk.
    TInstallJournal Journal = MakeJournal();
    String Error;
    if (!Journal.Save(&Error))
      throw EUpdateInstall(Error);
    FileStep();
    Stage(AItems);
  } catch (const EUpdateInstall&) {
    Discard();
    throw;
  } catch (const Exception& E) {
    // Errors raised by this installer carry their own text and pass unchanged above; a general
    // library error gets the current item or entry put before it.
    const String Message = FCurrent.empty() ? E.Message() : FCurrent + ": " + E.Message();
    Discard();
    throw EUpdateInstall(Message);
  } catch (const std::exception& E) {
    Discard();
    throw EUpdateInstall(E.what());
  }
  // Stands outside the try block because Commit discards on its own failures; inside, Discard
  // would run a second time on an emptied plan.
  Commit();
}
