/*
 * Records on disk what an installation is about to change, so that an interrupted one can be
 * undone, or tidied up if it had committed. Save writes the whole journal through a temporary
 * file, and Load accepts it only when complete and well formed. RollBackInterruptedInstall ties
 * the parts together: it loads the journal, undoes or cleans up, and deletes the journal only when
 * that succeeded, so a failed recovery can be run again. Errors travel as a bool plus a text that
 * keeps the first failure.
 */
#include "platform/install_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/paths.h"

namespace {

constexpr const char* cJournalMagic = "tervane-install-journal 1";
// InstallStagedName writes this mark and JournalIsStagedName looks for it; after a change, staged
// files left under the old mark are no longer recognised.
constexpr std::string_view cStagedMark = ".tervane-new-";

// Reads errno, so it must run before any other call that may change it.
String JournalErrno(const String& AWhat, const String& APath)
{
  return AWhat + " \"" + APath + "\": " + std::strerror(errno);
}

// Keeps the first message when several steps fail, and returns false so that callers can report
// and return in one statement.
bool JournalFail(String* AError, const String& AMessage)
{
  if (AError && AError->empty())
    *AError = AMessage;
  return false;
}

// Uses lstat, so a symbolic link counts as present even when its target is missing.
bool JournalLexists(const String& APath)
{
  struct stat St;
  return lstat(APath.c_str(), &St) == 0;
}

// Empty parts are kept: "a//b" gives "a", "" and "b", and a text ending in the separator gives an
// empty last part. Load and IsSafeRelativePath depend on this.
std::vector<String> JournalSplit(const String& ALine, char ASeparator)
{
  std::vector<String> Parts;
  size_t Start = 0;
  for (;;) {
    const size_t P = ALine.find(ASeparator, Start);
    Parts.push_back(ALine.substr(Start, P == String::npos ? String::npos : P - Start));
    if (P == String::npos)
      return Parts;
    Start = P + 1;
  }
}

bool JournalWriteAll(int AFile, const String& AText)
{
  size_t Done = 0;
  while (Done < AText.size()) {
    const ssize_t N = write(AFile, AText.data() + Done, AText.size() - Done);
    // A signal can interrupt the write before any byte went out; it is simply tried again. A short
    // write continues from Done.
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      return false;
    Done += size_t(N);
  }
  return true;
}

String JournalParent(const String& APath)
{
  const size_t P = APath.rfind('/');
  return P == String::npos || P == 0 ? String("/") : APath.substr(0, P);
}

}  // namespace

// The name stays in the target's folder, so renaming it into place moves no data: "a.pak" with
// token "12-3" becomes "a.pak.tervane-new-12-3". The token should hold only digits and "-", or
// RemoveStagedInstallFiles will not recognise the file.
String InstallStagedName(const String& ATarget, const String& AToken)
{
  return ATarget + String(cStagedMark) + AToken;
}

String InstallBackupName(const String& ATarget, const String& AToken)
{
  return ATarget + ".tervane-old-" + AToken;
}

namespace {

// A name InstallStagedName makes: something, the mark, then digits and "-" to the end.
bool JournalIsStagedName(std::string_view AName)
{
  const size_t At = AName.rfind(cStagedMark);
  // There must be text both before and after the mark; a name that is only the mark, or ends in
  // it, is not ours.
  if (At == std::string_view::npos || At == 0 || At + cStagedMark.size() == AName.size())
    return false;
  for (const char C : AName.substr(At + cStagedMark.size()))
    if (!(C >= '0' && C <= '9') && C != '-')
      return false;
  return true;
}

// Subfolders are collected first and visited after closedir, so the recursion holds one directory
// open at a time. A folder that cannot be opened is skipped without an error.
void JournalRemoveStaged(const String& AFolder, Integer ADepth, bool& AOk, String* AError)
{
  DIR* D = opendir(AFolder.c_str());
  if (!D)
    return;
  std::vector<String> Folders;
  while (dirent* E = readdir(D)) {
    const String Name = E->d_name;
    if (Name == "." || Name == "..")
      continue;
    const String Path = AFolder + "/" + Name;
    unsigned char Type = E->d_type;
    // Some file systems do not report the type in the directory entry. lstat keeps links from
    // being followed, so the walk does not leave the tree through one.
    if (Type == DT_UNKNOWN) {
      struct stat St;
      Type = lstat(Path.c_str(), &St) != 0 ? DT_UNKNOWN : S_ISDIR(St.st_mode) ? DT_DIR : S_ISREG(St.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (Type == DT_DIR)
      Folders.push_back(Path);
    else if (Type == DT_REG && JournalIsStagedName(Name)) {
      if (unlink(Path.c_str()) != 0 && errno != ENOENT)
        AOk = JournalFail(AError, JournalErrno("Cannot delete", Path));
      InvalidateFolderIndexOf(Path);
    }
  }
  closedir(D);
  // Why a depth limit: a folder tree that deep is no game's; the walk must end whatever it meets.
  if (ADepth < 64)
    for (const String& F : Folders)
      JournalRemoveStaged(F, ADepth + 1, AOk, AError);
}

}  // namespace

bool RemoveStagedInstallFiles(const String& ANativeFolder, String* AError)
{
  bool Ok = true;
  JournalRemoveStaged(ANativeFolder, 0, Ok, AError);
  return Ok;
}

// Also used on folders: a rename or deletion is durable only once the folder holding the name is
// synced. Read-only, because a folder cannot be opened for writing.
bool SyncNativePath(const String& ANativePath)
{
  const int F = open(ANativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (F < 0)
    return false;
  const bool Ok = fsync(F) == 0;
  close(F);
  return Ok;
}

// Accepts "a/b" but not "/a", "a/", "a//b" or "a/../b". Control characters are refused too, since
// tab and newline separate the journal's fields and lines.
bool IsSafeRelativePath(const String& APath)
{
  if (APath.empty() || APath.front() == '/')
    return false;
  for (unsigned char C : APath)
    if (C < 0x20 || C == 0x7F)
      return false;
  for (const String& Part : JournalSplit(APath, '/'))
    if (Part.empty() || Part == "." || Part == "..")
      return false;
  return true;
}

TInstallJournal::TInstallJournal(const String& ANativeFolder) : FFolder(ANativeFolder)
{
  // A lone "/" is kept, so the root folder does not turn into an empty path.
  while (FFolder.size() > 1 && FFolder.back() == '/')
    FFolder.pop_back();
}

String TInstallJournal::JournalPath() const
{
  return Native(cInstallJournalName);
}

bool TInstallJournal::Exists() const
{
  return JournalLexists(JournalPath());
}

// The journal on disk is replaced as a whole: until the rename an earlier one stays valid, and
// afterwards the new one is complete.
bool TInstallJournal::Save(String* AError)
{
  String Text = String(cJournalMagic) + "\n";
  for (const String& F : CreatedFolders)
    Text += "folder\t" + F + "\n";
  for (const TInstallJournalEntry& E : Entries)
    Text += String("file\t") + (E.HadOld ? "1" : "0") + "\t" + E.Target + "\t" + E.Staged + "\t" + E.Backup + "\n";
  if (Committed)
    Text += "commit\n";
  // Marks the text as complete; Load refuses a journal without it.
  Text += "end\n";
  const String Temp = JournalPath() + cInstallJournalTempSuffix;
  // A temporary left by a killed save would make O_EXCL fail below.
  unlink(Temp.c_str());
  const int F = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (F < 0)
    return JournalFail(AError, JournalErrno("Cannot create", Temp));
  // The bytes must be on disk before the rename, or a power cut could leave the journal's name on
  // an incomplete file.
  const bool Written = JournalWriteAll(F, Text) && fsync(F) == 0;
  close(F);
  if (!Written) {
    unlink(Temp.c_str());
    return JournalFail(AError, JournalErrno("Cannot write", Temp));
  }
  if (rename(Temp.c_str(), JournalPath().c_str()) != 0) {
    // Built before unlink, which could overwrite errno.
    const String Message = JournalErrno("Cannot rename", Temp);
    unlink(Temp.c_str());
    return JournalFail(AError, Message);
  }
  InvalidateFolderIndex(FFolder);
  if (!SyncNativePath(FFolder))
    return JournalFail(AError, JournalErrno("Cannot sync", FFolder));
  return true;
}

bool TInstallJournal::Load(String* AError)
{
  CreatedFolders.clear();
  Entries.clear();
  Committed = false;
  FILE* F = std::fopen(JournalPath().c_str(), "rb");
  if (!F)
    return JournalFail(AError, JournalErrno("Cannot open", JournalPath()));
  String Text;
  char Buffer[4096];
  size_t N;
  while ((N = std::fread(Buffer, 1, sizeof(Buffer), F)) > 0 && Text.size() < (64u << 20))
    Text.append(Buffer, N);
  std::fclose(F);
  const String Bad = "Damaged install journal \"" + JournalPath() + "\"";
  std::vector<String> Lines = JournalSplit(Text, '\n');
  // The smallest journal, the magic line and "end", splits into three parts because the final
  // newline leaves an empty one.
  if (Lines.size() < 3 || Lines.front() != cJournalMagic || !Lines.back().empty() || Lines[Lines.size() - 2] != "end")
    return JournalFail(AError, Bad);
  // Starts after the magic line and stops before "end" and the empty part. Once "commit" was read,
  // any further line is damage.
  for (size_t I = 1; I + 2 < Lines.size(); ++I) {
    const std::vector<String> Parts = JournalSplit(Lines[I], '\t');
    if (Parts.size() == 2 && Parts[0] == "folder" && IsSafeRelativePath(Parts[1]) && !Committed)
      CreatedFolders.push_back(Parts[1]);
    else if (Parts.size() == 5 && Parts[0] == "file" && (Parts[1] == "0" || Parts[1] == "1") &&
             IsSafeRelativePath(Parts[2]) && IsSafeRelativePath(Parts[3]) && IsSafeRelativePath(Parts[4]) && !Committed)
      Entries.push_back({Parts[2], Parts[3], Parts[4], Parts[1] == "1"});
    else if (Parts.size() == 1 && Parts[0] == "commit" && !Committed)
      Committed = true;
    else {
      // Nothing half-read is left for a caller to act on.
      CreatedFolders.clear();
      Entries.clear();
      Committed = false;
      return JournalFail(AError, Bad + " at line " + std::to_string(I + 1));
    }
  }
  return true;
}

bool TInstallJournal::Remove(String* AError)
{
  if (unlink(JournalPath().c_str()) != 0 && errno != ENOENT)
    return JournalFail(AError, JournalErrno("Cannot delete", JournalPath()));
  InvalidateFolderIndex(FFolder);
  SyncNativePath(FFolder);
  return true;
}

// Works from what is on disk rather than from how far the installation got, so it can be repeated:
// a restored backup no longer exists and a deleted file counts as done. After a failure it carries
// on with the other entries and returns false at the end.
bool UndoInstallJournal(const TInstallJournal& AJournal, String* AError)
{
  bool Ok = true;
  auto Delete = [&](const String& ARelative) {
    const String Path = AJournal.Native(ARelative);
    if (unlink(Path.c_str()) != 0 && errno != ENOENT)
      Ok = JournalFail(AError, JournalErrno("Cannot delete", Path));
    InvalidateFolderIndexOf(Path);
  };
  // Newest first, so that of two entries for one target the older state wins.
  for (auto It = AJournal.Entries.rbegin(); It != AJournal.Entries.rend(); ++It) {
    const TInstallJournalEntry& E = *It;
    const String Target = AJournal.Native(E.Target);
    const String Backup = AJournal.Native(E.Backup);
    // Looked up before anything is changed, because a staged file still present means that this
    // entry's new file never reached its target.
    const bool StagedThere = JournalLexists(AJournal.Native(E.Staged));
    if (E.HadOld) {
      // The backup exists once the target was moved aside: it goes back over whatever is there now.
      if (JournalLexists(Backup)) {
        if (rename(Backup.c_str(), Target.c_str()) != 0)
          Ok = JournalFail(AError, JournalErrno("Cannot restore", Target));
        InvalidateFolderIndexOf(Target);
      }
    } else if (!StagedThere && JournalLexists(Target)) {
      // A new file whose staged bytes were renamed into place.
      Delete(E.Target);
    }
    if (StagedThere)
      Delete(E.Staged);
  }
  // Backwards, so that "a/b" goes before "a". rmdir removes only empty folders; one that still
  // holds something makes the undo fail.
  for (auto It = AJournal.CreatedFolders.rbegin(); It != AJournal.CreatedFolders.rend(); ++It) {
    const String Path = AJournal.Native(*It);
    if (rmdir(Path.c_str()) == 0)
      InvalidateFolderIndexOf(Path);
    else if (errno != ENOENT)
      Ok = JournalFail(AError, JournalErrno("Cannot remove folder", Path));
  }
  // The renames and deletions above are made durable before the journal goes.
  std::vector<String> Folders{AJournal.Folder()};
  for (const TInstallJournalEntry& E : AJournal.Entries)
    Folders.push_back(JournalParent(AJournal.Native(E.Target)));
  // A target's folder may have just been removed, so only those still there are synced.
  for (const String& F : Folders)
    if (JournalLexists(F))
      SyncNativePath(F);
  return Ok;
}

namespace {

// The temporary a journal is written through is never the journal of record: one that a killed save
// left goes. False with AError when it cannot be removed.
bool JournalRemoveTemp(const TInstallJournal& AJournal, String* AError)
{
  const String Temp = AJournal.JournalPath() + cInstallJournalTempSuffix;
  if (unlink(Temp.c_str()) != 0 && errno != ENOENT)
    return JournalFail(AError, JournalErrno("Cannot delete", Temp));
  InvalidateFolderIndexOf(Temp);
  return true;
}

}  // namespace

TInstallRecovery RollBackInterruptedInstall(const String& ANativeFolder)
{
  TInstallRecovery Result;
  TInstallJournal Journal(ANativeFolder);
  // Without a journal no target was recorded as changed; only a leftover temporary and staged
  // files can remain.
  if (!Journal.Exists()) {
    Result.Success = JournalRemoveTemp(Journal, &Result.Error);
    // The sweep stands first in the expression so that it runs even when the temporary could not
    // be deleted.
    Result.Success = RemoveStagedInstallFiles(Journal.Folder(), &Result.Error) && Result.Success;
    return Result;
  }
  Result.Found = true;
  // A journal that cannot be read is left in place and no installed file is touched.
  if (!Journal.Load(&Result.Error)) {
    Result.Success = false;
    return Result;
  }
  Result.Committed = Journal.Committed;
  bool Ok = true;
  // After a commit the new files stay; only the backups and any staged leftovers are deleted.
  if (Journal.Committed) {
    for (const TInstallJournalEntry& E : Journal.Entries)
      for (const String& Left : {E.Backup, E.Staged}) {
        const String Path = Journal.Native(Left);
        if (unlink(Path.c_str()) != 0 && errno != ENOENT)
          Ok = JournalFail(&Result.Error, JournalErrno("Cannot delete", Path));
        InvalidateFolderIndexOf(Path);
      }
  } else
    Ok = UndoInstallJournal(Journal, &Result.Error);
  // Each step needs the one before: the journal goes only after a complete undo or clean-up, since
  // it alone names the backups a later attempt needs.
  if (Ok)
    Ok = Journal.Remove(&Result.Error);
  if (Ok)
    Ok = JournalRemoveTemp(Journal, &Result.Error);
  if (Ok)
    Ok = RemoveStagedInstallFiles(Journal.Folder(), &Result.Error);
  Result.Success = Ok;
  return Result;
}
