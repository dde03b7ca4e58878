/*
 * Carries out file and folder operations on engine names with POSIX calls. A public function that
 * takes a path access first resolves the name to a native path, then acts on that path, and those
 * that add, rename or remove entries afterwards invalidate the folder index, so later lookups do
 * not rest on old listings. Most failures come back as false, -1 or an empty list. Deleting a tree
 * is the strictest path: it compares real paths with the root, then works relative to open folder
 * descriptors. The code keeps no state of its own between calls.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "rtl/strings.h"

namespace {

// Bounds the recursion of FilesDeleteContents, where each level keeps one more folder descriptor
// open. Depth 256 is still processed, 257 is refused and the deletion reports failure.
constexpr int FilesMaxTreeDepth = 256;

// "/a/b" gives "/a"; "/a" gives "/", as does a path without any slash.
String FilesParentOf(const String& APath)
{
  size_t P = APath.rfind('/');
  if (P == String::npos || P == 0)
    return "/";
  return APath.substr(0, P);
}

String FilesLeafOf(const String& APath)
{
  size_t P = APath.rfind('/');
  return P == String::npos ? APath : APath.substr(P + 1);
}

// The character after the root must be a slash: "/data" holds "/data/x" and itself, but not
// "/database". ARoot must come without a trailing slash, except for "/", which has its own case
// and does not count as within itself.
bool FilesIsWithin(const String& APath, const String& ARoot)
{
  if (ARoot == "/")
    return APath.size() > 1 && APath[0] == '/';
  return APath == ARoot || (APath.size() > ARoot.size() && APath.compare(0, ARoot.size(), ARoot) == 0 &&
                            APath[ARoot.size()] == '/');
}

// The last component of an engine name as written ("" when it ends with a separator).
String FilesWrittenLeaf(const String& AName)
{
  size_t P = AName.find_last_of("\\/");
  String Leaf = P == String::npos ? AName : AName.substr(P + 1);
  // Drops a drive prefix that no separator follows: "c:readme.txt" gives "readme.txt".
  if (Leaf.size() >= 2 && Leaf[1] == ':' && P == String::npos)
    Leaf = Leaf.substr(2);
  return Leaf;
}

// TDateTime counts days in local time, and 25569 is the day number of 1 January 1970. The offset
// is the one in force at that moment, so summer time is included. A local time of 43200 seconds
// after the epoch gives 25569.5, noon.
TDateTime FilesTimeToDateTime(const timespec& ATime)
{
  tm Local;
  time_t Seconds = ATime.tv_sec;
  localtime_r(&Seconds, &Local);
  const double Unix = double(Seconds) + double(Local.tm_gmtoff) + double(ATime.tv_nsec) / 1e9;
  return 25569.0 + Unix / 86400.0;
}

bool FilesResolve(const String& AName, String& ANative, TPathAccess AAccess)
{
  return TryResolvePath(AName, ANative, AAccess);
}

// Stats the resolved name, following links; false for an empty name, one outside the access or none there.
bool FilesStat(const String& AName, TPathAccess AAccess, struct stat& ASt)
{
  String Native;
  return !AName.empty() && FilesResolve(AName, Native, AAccess) && stat(Native.c_str(), &ASt) == 0;
}

String FilesRealPath(const String& APath)
{
  char Buffer[PATH_MAX + 1];
  return realpath(APath.c_str(), Buffer) ? String(Buffer) : String();
}

// Removes everything inside the open folder ADir, following no link. False when anything remains.
bool FilesDeleteContents(int ADir, int ADepth)
{
  if (ADepth > FilesMaxTreeDepth)
    return false;
  // closedir also closes the descriptor given to fdopendir, so the listing uses a duplicate and
  // ADir stays open for the calls below.
  int ListFd = dup(ADir);
  if (ListFd < 0)
    return false;
  DIR* D = fdopendir(ListFd);
  if (!D) {
    close(ListFd);
    return false;
  }
  // All names are read before the first removal, so the folder does not change while readdir walks
  // it.
  std::vector<String> Names;
  while (dirent* E = readdir(D)) {
    String N = E->d_name;
    if (N != "." && N != "..")
      Names.push_back(std::move(N));
  }
  closedir(D);

  bool Ok = true;
  for (const String& N : Names) {
    struct stat St;
    if (fstatat(ADir, N.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished in the meantime counts as removed. Other errors are remembered in
      // Ok while the loop goes on, so as much as possible is deleted.
      Ok = Ok && errno == ENOENT;
      continue;
    }
    if (S_ISDIR(St.st_mode)) {
      // O_NOFOLLOW makes the open fail if the entry has become a link since fstatat, so the
      // recursion does not leave the tree.
      int Sub = openat(ADir, N.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (Sub < 0) {
        Ok = false;
        continue;
      }
      const bool SubOk = FilesDeleteContents(Sub, ADepth + 1);
      close(Sub);
      if (!SubOk || unlinkat(ADir, N.c_str(), AT_REMOVEDIR) != 0)
        Ok = false;
    } else if (unlinkat(ADir, N.c_str(), 0) != 0 && errno != ENOENT) {
      Ok = false;
    }
  }
  return Ok;
}

String FilesFold(const String& S) { return AnsiLowerCase(S); }

// Matches greedily and backtracks to the last star only, letting it take one more character each
// time. For "abcb" and "*b" the star first takes "a", "b" matches too early, then the star grows
// to "abc" and the final "b" fits. Case must be folded by the caller.
bool FilesWildMatch(const String& AName, const String& AMask)
{
  size_t N = 0, M = 0, StarM = String::npos, StarN = 0;
  while (N < AName.size()) {
    if (M < AMask.size() && (AMask[M] == '?' || AMask[M] == AName[N])) {
      ++N;
      ++M;
    } else if (M < AMask.size() && AMask[M] == '*') {
      StarM = M++;
      StarN = N;
    } else if (StarM != String::npos) {
      M = StarM + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  // Stars left over at the end match nothing, so "ab" fits "ab*".
  while (M < AMask.size() && AMask[M] == '*')
    ++M;
  return M == AMask.size();
}

} // namespace

bool FileExists(const String& AName, TPathAccess AAccess)
{
  struct stat St;
  return FilesStat(AName, AAccess, St) && !S_ISDIR(St.st_mode);
}

bool DirectoryExists(const String& AName, TPathAccess AAccess)
{
  struct stat St;
  return FilesStat(AName, AAccess, St) && S_ISDIR(St.st_mode);
}

bool ForceDirectories(const String& AName, TPathAccess AAccess)
{
  String Native;
  if (AName.empty() || !FilesResolve(AName, Native, AAccess))
    return false;
  // Visits each prefix that ends before a slash or at the end of the path: "/a/b" gives "/a", then
  // "/a/b". Starting at 1 skips the leading slash.
  for (size_t P = 1; P <= Native.size(); ++P) {
    if (P < Native.size() && Native[P] != '/')
      continue;
    const String Prefix = Native.substr(0, P);
    struct stat St;
    if (stat(Prefix.c_str(), &St) == 0) {
      if (!S_ISDIR(St.st_mode))
        return false;
      continue;
    }
    // EEXIST is accepted because something else may have created the entry since the stat above.
    if (mkdir(Prefix.c_str(), 0777) != 0 && errno != EEXIST)
      return false;
    InvalidateFolderIndexOf(Prefix);
  }
  return true;
}

bool CreateDir(const String& AName, TPathAccess AAccess)
{
  String Native;
  if (AName.empty() || !FilesResolve(AName, Native, AAccess) || mkdir(Native.c_str(), 0777) != 0)
    return false;
  InvalidateFolderIndexOf(Native);
  return true;
}

bool RemoveDir(const String& AName, TPathAccess AAccess)
{
  String Native;
  if (AName.empty() || !FilesResolve(AName, Native, AAccess) || rmdir(Native.c_str()) != 0)
    return false;
  InvalidateFolderIndexOf(Native);
  InvalidateFolderIndexTree(Native);
  return true;
}

bool RenameFile(const String& AOldName, const String& ANewName, TPathAccess AAccess)
{
  String Old, New;
  if (AOldName.empty() || ANewName.empty() || !FilesResolve(AOldName, Old, AAccess) ||
      !FilesResolve(ANewName, New, AAccess))
    return false;
  struct stat OldSt, NewSt;
  // lstat looks at a link itself, so a link is renamed and not what it points to, even when its
  // target is missing.
  if (lstat(Old.c_str(), &OldSt) != 0)
    return false;
  if (lstat(New.c_str(), &NewSt) == 0) {
    if (OldSt.st_dev != NewSt.st_dev || OldSt.st_ino != NewSt.st_ino)
      return false;
    // The new name found the file itself without regard to case: a change of case only.
    const String Leaf = FilesWrittenLeaf(ANewName);
    if (Leaf.empty() || Leaf == "." || Leaf == "..")
      return false;
    const String NativeLeaf = NativeFileName(Leaf);
    // The resolved path carries the spelling found on disk, so the leaf is put back as the caller
    // wrote it: "/d/readme" becomes "/d/README". The parent "/" is handled apart to avoid a double
    // slash.
    New = FilesParentOf(New) == "/" ? "/" + NativeLeaf : FilesParentOf(New) + "/" + NativeLeaf;
    if (New == Old)
      return true;
  }
  // RENAME_NOREPLACE joins the check and the rename in one step, so a target that appears after
  // the lstat above is not overwritten.
  int R = renameat2(AT_FDCWD, Old.c_str(), AT_FDCWD, New.c_str(), RENAME_NOREPLACE);
  if (R != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // The file system cannot refuse an existing target itself.
    if (lstat(New.c_str(), &NewSt) == 0 && (OldSt.st_dev != NewSt.st_dev || OldSt.st_ino != NewSt.st_ino))
      return false;
    R = rename(Old.c_str(), New.c_str());
  }
  if (R != 0)
    return false;
  InvalidateFolderIndexOf(Old);
  InvalidateFolderIndexOf(New);
  // A moved folder takes its contents along, so indexes below the old path are dropped too.
  if (S_ISDIR(OldSt.st_mode))
    InvalidateFolderIndexTree(Old);
  return true;
}

bool DeleteFile(const String& AName, TPathAccess AAccess)
{
  String Native;
  struct stat St;
  // lstat does not report a link as a folder, so a link to a folder is deleted here as a link and
  // its target stays.
  if (AName.empty() || !FilesResolve(AName, Native, AAccess) || lstat(Native.c_str(), &St) != 0 ||
      S_ISDIR(St.st_mode) || unlink(Native.c_str()) != 0)
    return false;
  InvalidateFolderIndexOf(Native);
  return true;
}

bool DeleteFolderTree(const String& ARoot, const String& AFolder, TPathAccess AAccess)
{
  String Root, Folder;
  if (ARoot.empty() || AFolder.empty() || !FilesResolve(ARoot, Root, AAccess) ||
      !FilesResolve(AFolder, Folder, AAccess))
    return false;
  const String RealRoot = FilesRealPath(Root);
  struct stat St;
  if (RealRoot.empty() || stat(RealRoot.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
    return false;
  if (Folder == "/")
    return false;
  const String Parent = FilesParentOf(Folder);
  const String Leaf = FilesLeafOf(Folder);
  // Only the parent is resolved through links. The leaf stays as named, so that a link in its
  // place is seen as a link further down.
  const String RealParent = FilesRealPath(Parent);
  if (RealParent.empty()) {
    // Nothing to delete, but a name outside the root is refused all the same.
    return FilesIsWithin(Folder, Root) && Folder != Root;
  }
  // The parent may equal the root, which admits folders directly inside it. The root itself fails:
  // for "/data" the parent is "/", which does not lie within "/data".
  if (!FilesIsWithin(RealParent, RealRoot))
    return false;

  // The leaf is examined, opened and removed relative to this descriptor, so renaming the parent
  // meanwhile does not redirect the later steps.
  int ParentFd = open(RealParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (ParentFd < 0)
    return false;
  bool Ok;
  if (fstatat(ParentFd, Leaf.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0) {
    // A folder that is already gone counts as deleted.
    Ok = errno == ENOENT;
  } else if (S_ISLNK(St.st_mode)) {
    Ok = unlinkat(ParentFd, Leaf.c_str(), 0) == 0;
  } else if (!S_ISDIR(St.st_mode)) {
    Ok = false;  // a file is not a folder tree
  } else {
    int Dir = openat(ParentFd, Leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Ok = Dir >= 0 && FilesDeleteContents(Dir, 0);
    if (Dir >= 0)
      close(Dir);
    Ok = Ok && unlinkat(ParentFd, Leaf.c_str(), AT_REMOVEDIR) == 0;
  }
  close(ParentFd);
  // Done whatever Ok says, because a failed run may have removed part of the tree. Both spellings
  // of the path are dropped, the resolved one and the one with links followed.
  InvalidateFolderIndexTree(Folder);
  InvalidateFolderIndex(Parent);
  InvalidateFolderIndexTree(RealParent + "/" + Leaf);
  InvalidateFolderIndex(RealParent);
  return Ok;
}

std::unique_ptr<TFileStream> OpenFileStream(const String& AName, Word AMode, TPathAccess AAccess)
{
  const String Native = ResolvePath(AName, AAccess);
  auto Stream = std::make_unique<TFileStream>(Native, AMode);
  if (AMode == fmCreate)
    InvalidateFolderIndexOf(Native);
  return Stream;
}

Int64 FileSize(const String& AName, TPathAccess AAccess)
{
  struct stat St;
  // -1 stands for failure because 0 is the size of an empty file.
  if (!FilesStat(AName, AAccess, St) || S_ISDIR(St.st_mode))
    return -1;
  return Int64(St.st_size);
}

bool FileModificationTime(const String& AName, TDateTime& ATime, TPathAccess AAccess)
{
  struct stat St;
  if (!FilesStat(AName, AAccess, St))
    return false;
  ATime = FilesTimeToDateTime(St.st_mtim);
  return true;
}

bool MatchesMask(const String& AName, const String& AMask)
{
  // "*.*" takes names without a dot as well; the general matcher would demand one.
  if (AMask == "*.*" || AMask == "*")
    return true;
  const String Name = FilesFold(AName);
  const String Mask = FilesFold(AMask);
  // A closing dot in the mask stands for "no extension": "make*." matches "Makefile" because the
  // dot is cut off first. A name that has a dot is compared with the full mask.
  if (Mask.size() >= 2 && Mask.back() == '.' && Name.find('.') == String::npos)
    return FilesWildMatch(Name, Mask.substr(0, Mask.size() - 1));
  return FilesWildMatch(Name, Mask);
}

std::vector<TFolderEntry> ListFolder(const String& AFolder, const String& AMask, TFolderEntryKinds AKinds,
                                     TPathAccess AAccess)
{
  std::vector<TFolderEntry> Result;
  String Native;
  if (AFolder.empty() || !FilesResolve(AFolder, Native, AAccess))
    return Result;
  DIR* D = opendir(Native.c_str());
  if (!D)
    return Result;
  const int Fd = dirfd(D);
  while (dirent* E = readdir(D)) {
    const String N = E->d_name;
    if (N == "." || N == "..")
      continue;
    const String Name = NativeToEngineName(N);
    if (!MatchesMask(Name, AMask))
      continue;
    struct stat St;
    // The first call follows links. The second describes the link itself, so a link with a missing
    // target is still listed, as a file.
    if (fstatat(Fd, N.c_str(), &St, 0) != 0 && fstatat(Fd, N.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    TFolderEntry Entry;
    Entry.Name = Name;
    Entry.IsFolder = S_ISDIR(St.st_mode);
    if (!(AKinds & (Entry.IsFolder ? fkFolders : fkFiles)))
      continue;
    Entry.Size = Entry.IsFolder ? 0 : Int64(St.st_size);
    Entry.Time = FilesTimeToDateTime(St.st_mtim);
    Result.push_back(std::move(Entry));
  }
  closedir(D);
  // Names equal but for case fall back to an exact comparison, so their order does not depend on
  // the order readdir gave.
  std::sort(Result.begin(), Result.end(), [](const TFolderEntry& A, const TFolderEntry& B) {
    const int C = AnsiCompareText(A.Name, B.Name);
    return C != 0 ? C < 0 : A.Name < B.Name;
  });
  return Result;
}
