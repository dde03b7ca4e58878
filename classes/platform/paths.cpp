/*
 * Turns engine names, 8-bit text with "\" or "/" between components and matched without regard to
 * case, into absolute native paths, and native paths back into engine names. TryResolvePath does
 * the main work: it splits the name, puts a relative one under the program folder, looks for the
 * components on disk as written and then through a cached index of each folder, and applies the
 * access rule. The folder settings and the default access sit behind one mutex, the indexes behind
 * another. The Invalidate functions drop indexes and raise the count that FolderChangeCount
 * returns.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "rtl/codepage.h"
#include "rtl/strings.h"

namespace {

// Guards the three settings below. The functions that work out the default folders run while it is
// held, so they must not call the locking getters: the mutex is not recursive.
std::mutex PathsSettingsLock;
TPathAccess PathsDefaultAccess = paConfined;
String PathsProgramFolder;   // empty: not yet known
String PathsPersonalFolder;  // empty: not yet read

// A folder index older than this (by its modification time) is trusted until the time changes;
// a younger one may miss an entry made in the same clock tick and is read again.
constexpr Int64 PathsRacyNanoseconds = 1000000000;
// When this many folders are held, the whole cache is emptied before the next one is added.
constexpr size_t PathsMaxCachedFolders = 512;

struct TPathsFolderIndex
{
  // The folder's modification time, taken before its entries were read.
  timespec MTime{};
  // The folder had changed less than PathsRacyNanoseconds before it was indexed, so the next
  // lookup reads it again.
  bool Racy = false;
  std::unordered_map<String, String> ByKey;  // folded name -> the entry name, the first in byte order
};

// Guards the cache below. It stays held while a folder is listed, so other lookups wait for that.
std::mutex PathsIndexLock;
std::unordered_map<String, TPathsFolderIndex> PathsIndexCache;

bool PathsIsSeparator(char C) { return C == '\\' || C == '/'; }

// Lexically normal native path: no empty, "." or ".." components, no trailing "/" (except "/").
String PathsNormalNative(const String& APath)
{
  std::vector<String> Parts;
  size_t I = 0;
  while (I < APath.size()) {
    size_t J = APath.find('/', I);
    if (J == String::npos)
      J = APath.size();
    String Part = APath.substr(I, J - I);
    if (Part == "..") {
      // A ".." at the root is dropped: "/a/../../b" gives "/b". Symbolic links are not looked at
      // here.
      if (!Parts.empty())
        Parts.pop_back();
    } else if (!Part.empty() && Part != ".") {
      Parts.push_back(Part);
    }
    I = J + 1;
  }
  String Result;
  for (const String& P : Parts)
    Result += "/" + P;
  return Result.empty() ? String("/") : Result;
}

String PathsJoin(const String& AFolder, const String& AName)
{
  // The root already ends in "/", so a second one would give "//name".
  return AFolder == "/" ? "/" + AName : AFolder + "/" + AName;
}

String PathsParentOf(const String& APath)
{
  // Both "/name" and "/" give "/", which is where loops that climb by this function end.
  size_t P = APath.rfind('/');
  if (P == String::npos || P == 0)
    return "/";
  return APath.substr(0, P);
}

bool PathsIsWithin(const String& APath, const String& ARoot)
{
  if (ARoot == "/")
    return true;
  // The character after the root must be "/", or "/game2/x" would count as within "/game". Both
  // paths must be normal already, since the test compares text alone.
  return APath == ARoot || (APath.size() > ARoot.size() && APath.compare(0, ARoot.size(), ARoot) == 0 &&
                            APath[ARoot.size()] == '/');
}

String PathsHomeFolder()
{
  // A HOME that is not absolute is passed over for the user database, and the temp folder is the
  // last resort.
  const char* Home = std::getenv("HOME");
  if (Home && Home[0] == '/')
    return PathsNormalNative(Home);
  passwd Entry;
  passwd* Found = nullptr;
  char Buffer[4096];
  if (getpwuid_r(getuid(), &Entry, Buffer, sizeof(Buffer), &Found) == 0 && Found && Found->pw_dir &&
      Found->pw_dir[0] == '/')
    return PathsNormalNative(Found->pw_dir);
  return NativeTempFolder();
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: "$HOME/..." or an absolute path, quoted,
// with "\" escaping the next character. Empty when absent or malformed.
String PathsReadXdgDocuments(const String& AFile, const String& AHome)
{
  constexpr off_t PathsMaxUserDirsSize = 65536;  // the real file is a few hundred bytes
  struct stat St;
  // The type is tested before opening, since reading a pipe of that name could block.
  if (stat(AFile.c_str(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_size > PathsMaxUserDirsSize)
    return String();
  std::ifstream In(AFile, std::ios::binary);
  String Line;
  String Result;
  while (std::getline(In, Line)) {
    size_t P = Line.find_first_not_of(" \t");
    if (P == String::npos || Line[P] == '#')
      continue;
    const String Key = "XDG_DOCUMENTS_DIR";
    if (Line.compare(P, Key.size(), Key) != 0)
      continue;
    P = Line.find_first_not_of(" \t", P + Key.size());
    // This also drops longer keys that begin the same: after "XDG_DOCUMENTS_DIR_X" comes "_" and
    // not "=".
    if (P == String::npos || Line[P] != '=')
      continue;
    P = Line.find_first_not_of(" \t", P + 1);
    if (P == String::npos || Line[P] != '"')
      continue;
    String Value;
    bool Closed = false;
    for (size_t I = P + 1; I < Line.size(); ++I) {
      char C = Line[I];
      if (C == '\\' && I + 1 < Line.size()) {
        Value += Line[++I];
      } else if (C == '"') {
        Closed = true;
        break;
      } else {
        Value += C;
      }
    }
    if (!Closed)
      continue;
    // "$HOME" must end the value or be followed by "/". "$HOMEX/Docs" fails here, and fails the
    // next test as well because it does not start with "/".
    if (Value.compare(0, 5, "$HOME") == 0 && (Value.size() == 5 || Value[5] == '/'))
      Result = PathsNormalNative(AHome + Value.substr(5));
    else if (!Value.empty() && Value[0] == '/')
      Result = PathsNormalNative(Value);
    // A relative value is not allowed by the format; the last valid line wins, as in the shell.
  }
  return Result;
}

String PathsDefaultPersonalFolder()
{
  const String Home = PathsHomeFolder();
  const char* Config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored in favour of ".config" in the home folder.
  const String ConfigFolder = (Config && Config[0] == '/') ? String(Config) : Home + "/.config";
  String Folder = PathsReadXdgDocuments(ConfigFolder + "/user-dirs.dirs", Home);
  return Folder.empty() ? PathsJoin(Home, "Documents") : Folder;
}

String PathsDefaultProgramFolder()
{
  char Buffer[PATH_MAX + 1];
  // readlink writes no terminating zero, so the String below is built from the length N. When the
  // link cannot be read, the current folder serves as the program folder.
  ssize_t N = readlink("/proc/self/exe", Buffer, PATH_MAX);
  if (N <= 0) {
    char* Cwd = getcwd(Buffer, sizeof(Buffer));
    return Cwd ? PathsNormalNative(Cwd) : String("/");
  }
  return PathsParentOf(PathsNormalNative(String(Buffer, size_t(N))));
}

bool PathsIsAscii(const String& AName)
{
  return std::all_of(AName.begin(), AName.end(), [](char C) { return Byte(C) < 0x80; });
}

// Engine names are 8-bit code-page text; names on disk are UTF-8. A disk name with a character the code
// page lacks, or that is not UTF-8 at all, stays as its bytes.
String PathsNativeComponent(const String& AEngineName)
{
  return PathsIsAscii(AEngineName) ? AEngineName : AnsiToUtf8(AEngineName);
}

String PathsEngineComponent(const String& ANativeName)
{
  if (PathsIsAscii(ANativeName))
    return ANativeName;
  String Ansi = Utf8ToAnsi(ANativeName);
  // The way back must give the same bytes. A conversion that lost a character would yield an
  // engine name that no longer leads to this file.
  return AnsiToUtf8(Ansi) == ANativeName ? Ansi : ANativeName;
}

// Index keys compare engine forms without regard to case.
String PathsFoldKey(const String& AEngineName) { return AnsiLowerCase(AEngineName); }

bool PathsSameTime(const timespec& A, const timespec& B)
{
  return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

// The entry of AFolder whose name equals AName without regard to case, from the folder index.
std::optional<String> PathsLookupFolded(const String& AFolder, const String& AName)
{
  // This time is taken before the listing and stored with the index. An entry made during the
  // listing changes the folder's time, so the next lookup sees a difference or finds the index
  // marked racy.
  struct stat St;
  if (stat(AFolder.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
    return std::nullopt;
  std::lock_guard<std::mutex> Guard(PathsIndexLock);
  auto It = PathsIndexCache.find(AFolder);
  // The folder is read when it was not indexed yet, was indexed too soon after a change, or has
  // another time now. Any difference counts, an earlier time included.
  if (It == PathsIndexCache.end() || It->second.Racy || !PathsSameTime(It->second.MTime, St.st_mtim)) {
    DIR* D = opendir(AFolder.c_str());
    if (!D)
      return std::nullopt;
    std::vector<String> Names;
    while (dirent* E = readdir(D)) {
      String N = E->d_name;
      if (N != "." && N != "..")
        Names.push_back(std::move(N));
    }
    closedir(D);
    // The order decides between names that differ only in case, because emplace keeps the first.
    // "Save.dat" sorts before "save.dat", so it wins whatever order readdir gives.
    std::sort(Names.begin(), Names.end());
    if (PathsIndexCache.size() >= PathsMaxCachedFolders)
      PathsIndexCache.clear();
    TPathsFolderIndex& Index = PathsIndexCache[AFolder];
    Index.ByKey.clear();
    for (const String& N : Names)
      Index.ByKey.emplace(PathsFoldKey(PathsEngineComponent(N)), N);
    Index.MTime = St.st_mtim;
    timespec Now;
    clock_gettime(CLOCK_REALTIME, &Now);
    // A change at 100.9 s read at 101.2 s gives 1000000000 - 700000000 = 300000000 ns, which is
    // racy. A time in the future gives a negative age and is racy too.
    const Int64 Age = (Int64(Now.tv_sec) - St.st_mtim.tv_sec) * 1000000000 + (Now.tv_nsec - St.st_mtim.tv_nsec);
    Index.Racy = Age < PathsRacyNanoseconds;
    // The old iterator may be the end or have been invalidated by the clear or the insertion, so
    // the entry is looked up afresh.
    It = PathsIndexCache.find(AFolder);
  }
  auto Found = It->second.ByKey.find(PathsFoldKey(AName));
  if (Found == It->second.ByKey.end())
    return std::nullopt;
  return Found->second;
}

// Returns false so that a caller can set the message and fail in one statement; AError may be
// null.
bool PathsFail(String* AError, const String& AMessage)
{
  if (AError)
    *AError = AMessage;
  return false;
}

// The realpath of the deepest existing ancestor of APath (APath itself when it exists).
String PathsRealExistingPart(const String& APath)
{
  // Climbs one component at a time until realpath succeeds, so a file about to be created is
  // judged by the folder it would go into.
  String P = APath;
  for (;;) {
    char Buffer[PATH_MAX + 1];
    if (realpath(P.c_str(), Buffer))
      return Buffer;
    if (P == "/")
      return "/";
    P = PathsParentOf(P);
  }
}

String PathsRealFolder(const String& AFolder)
{
  // A folder that realpath cannot resolve, such as one not made yet, is compared as it was given.
  char Buffer[PATH_MAX + 1];
  return realpath(AFolder.c_str(), Buffer) ? String(Buffer) : AFolder;
}

// Confined names stay inside the program, per-user or temp folder. The temp folder is shared with other
// users, so a name there must not reach outside through a symbolic link either.
bool PathsConfinedAllows(const String& ANative)
{
  // The program and personal folders are compared by path text alone; only names in the temp
  // folder go on to the realpath test below.
  const String Roots[] = {NativeProgramFolder(), NativePersonalFolder()};
  for (const String& R : Roots)
    if (PathsIsWithin(ANative, R))
      return true;
  const String Temp = NativeTempFolder();
  if (!PathsIsWithin(ANative, Temp))
    return false;
  // Real paths must be compared with real roots: if the temp folder is itself a link, its own
  // files resolve to paths outside its written name.
  const String Real = PathsRealExistingPart(ANative);
  for (const String& R : {PathsRealFolder(Temp), PathsRealFolder(Roots[0]), PathsRealFolder(Roots[1])})
    if (PathsIsWithin(Real, R))
      return true;
  return false;
}

} // namespace

TPathAccess DefaultPathAccess()
{
  std::lock_guard<std::mutex> Guard(PathsSettingsLock);
  return PathsDefaultAccess;
}

void SetDefaultPathAccess(TPathAccess AAccess)
{
  std::lock_guard<std::mutex> Guard(PathsSettingsLock);
  // paDefault is stored as paConfined, so DefaultPathAccess never hands paDefault back and
  // TryResolvePath needs to replace it only once.
  PathsDefaultAccess = AAccess == paDefault ? paConfined : AAccess;
}

String NativeProgramFolder()
{
  std::lock_guard<std::mutex> Guard(PathsSettingsLock);
  // Worked out at the first use and then kept. The default is never empty, so this happens once
  // unless SetNativeProgramFolder came first.
  if (PathsProgramFolder.empty())
    PathsProgramFolder = PathsDefaultProgramFolder();
  return PathsProgramFolder;
}

void SetNativeProgramFolder(const String& ANativeFolder)
{
  String Folder = ANativeFolder;
  // A relative folder is put below the current one, and an empty one means the current folder
  // itself.
  if (Folder.empty() || Folder[0] != '/') {
    char Buffer[PATH_MAX + 1];
    const char* Cwd = getcwd(Buffer, sizeof(Buffer));
    Folder = String(Cwd ? Cwd : "/") + "/" + Folder;
  }
  std::lock_guard<std::mutex> Guard(PathsSettingsLock);
  PathsProgramFolder = PathsNormalNative(Folder);
}

String ProgramFolder()
{
  String Name = NativeToEngineName(NativeProgramFolder());
  // The root "/" already converts to "\", so it does not get a second one.
  if (Name.empty() || Name.back() != '\\')
    Name += '\\';
  return Name;
}

String NativePersonalFolder()
{
  std::lock_guard<std::mutex> Guard(PathsSettingsLock);
  if (PathsPersonalFolder.empty())
    PathsPersonalFolder = PathsDefaultPersonalFolder();
  return PathsPersonalFolder;
}

void SetNativePersonalFolder(const String& ANativeFolder)
{
  std::lock_guard<std::mutex> Guard(PathsSettingsLock);
  // An empty folder clears the setting, and the next NativePersonalFolder call reads the default
  // again.
  PathsPersonalFolder = ANativeFolder.empty() ? String() : PathsNormalNative(ANativeFolder);
}

String GetPersonalFolder() { return NativeToEngineName(NativePersonalFolder()); }

String NativeTempFolder()
{
  const char* Tmp = std::getenv("TMPDIR");
  if (Tmp && Tmp[0] == '/')
    return PathsNormalNative(Tmp);
  return "/tmp";
}

bool IsAbsoluteName(const String& AName)
{
  if (AName.empty())
    return false;
  // "C:\x" and "C:x" both count as absolute, as does a name with a leading "/" or "\".
  return PathsIsSeparator(AName[0]) ||
         (AName.size() >= 2 && AName[1] == ':' &&
          ((AName[0] >= 'A' && AName[0] <= 'Z') || (AName[0] >= 'a' && AName[0] <= 'z')));
}

// Succeeds for names that do not exist yet, so a caller can create them. ANativePath is written
// only on success, and AError, if given, only on failure.
bool TryResolvePath(const String& AName, String& ANativePath, TPathAccess AAccess, String* AError)
{
  if (AAccess == paDefault)
    AAccess = DefaultPathAccess();
  if (AName.empty())
    return PathsFail(AError, "Empty file name");
  // System calls stop at a zero byte, so they would open another name than the one checked here.
  if (AName.find('\0') != String::npos)
    return PathsFail(AError, "File name \"" + AName.substr(0, AName.find('\0')) + "\" holds a zero byte");

  // No drives here: a drive name stands for the root.
  const bool Absolute = IsAbsoluteName(AName);
  // Skips the two characters of the drive: "C:\Data\a.txt" is matched as "Data", "a.txt" from the
  // root.
  const size_t Start = Absolute && !PathsIsSeparator(AName[0]) ? 2 : 0;

  // The base kept as it stands and the components still to match.
  std::vector<String> Base;
  if (!Absolute) {
    // The program folder is already a native path, so its components are neither converted nor
    // matched without case.
    const String Folder = NativeProgramFolder();
    for (size_t I = 1; I < Folder.size();) {
      size_t J = Folder.find('/', I);
      if (J == String::npos)
        J = Folder.size();
      Base.push_back(Folder.substr(I, J - I));
      I = J + 1;
    }
  }
  std::vector<String> Rest;
  for (size_t I = Start; I <= AName.size();) {
    size_t J = I;
    while (J < AName.size() && !PathsIsSeparator(AName[J]))
      ++J;
    String Part = AName.substr(I, J - I);
    I = J + 1;
    if (Part.empty() || Part == ".")
      continue;
    if (Part == "..") {
      // A ".." first takes back a component of the name itself. For the relative name "a\..\..\b"
      // the first ".." removes "a"; the second finds Rest empty, so confined access refuses the
      // name, while other access leaves the program folder by one level. An absolute name has an
      // empty Base and stays at the root.
      if (!Rest.empty()) {
        Rest.pop_back();
      } else if (!Absolute && AAccess == paConfined) {
        return PathsFail(AError, "File name \"" + AName + "\" climbs out of the program folder");
      } else if (!Base.empty()) {
        Base.pop_back();
      }
      continue;
    }
    Rest.push_back(std::move(Part));
  }

  String Path = "/";
  for (const String& B : Base)
    Path = PathsJoin(Path, B);
  // Most names are written as they are on disk: one test of the whole path serves them.
  String Whole = Path;
  for (const String& Part : Rest)
    Whole = PathsJoin(Whole, PathsNativeComponent(Part));
  struct stat WholeSt;
  // lstat does not follow a final link, so a link whose target is gone still counts as an existing
  // entry.
  const bool WholeExists = lstat(Whole.c_str(), &WholeSt) == 0;
  if (WholeExists)
    Path = Whole;
  bool Missing = false;
  for (const String& Part : WholeExists ? std::vector<String>() : Rest) {
    const String Exact = PathsJoin(Path, PathsNativeComponent(Part));
    struct stat St;
    // Below a component that was not found nothing can exist, so the remaining ones are added as
    // written without asking the disk.
    if (Missing || lstat(Exact.c_str(), &St) == 0) {
      Path = Exact;
      continue;
    }
    // A disk name that is not UTF-8 keeps its bytes in the engine form, so those bytes are tried
    // unconverted before the index is asked.
    const String Raw = PathsJoin(Path, Part);
    if (Raw != Exact && lstat(Raw.c_str(), &St) == 0) {
      Path = Raw;
      continue;
    }
    if (std::optional<String> Found = PathsLookupFolded(Path, Part)) {
      Path = PathsJoin(Path, *Found);
    } else {
      Missing = true;
      Path = Exact;
    }
  }

  // Tested last because it needs the path with the case found on disk. Relative names were already
  // limited by their ".." components above.
  if (Absolute && AAccess == paConfined && !PathsConfinedAllows(Path))
    return PathsFail(AError, "File name \"" + AName + "\" is outside the program, user and temp folders");
  ANativePath = Path;
  return true;
}

// The same as TryResolvePath, but a failure throws EPathError with its message.
String ResolvePath(const String& AName, TPathAccess AAccess)
{
  String Native, Error;
  if (!TryResolvePath(AName, Native, AAccess, &Error))
    throw EPathError(Error);
  return Native;
}

String NativeToEngineName(const String& ANativePath)
{
  String Name;
  size_t I = 0;
  // The empty component before the leading "/" keeps the name absolute: "/games/x" becomes
  // "\games\x".
  while (I <= ANativePath.size()) {
    size_t J = ANativePath.find('/', I);
    if (J == String::npos)
      J = ANativePath.size();
    Name += PathsEngineComponent(ANativePath.substr(I, J - I));
    if (J < ANativePath.size())
      Name += '\\';
    I = J + 1;
  }
  return Name;
}

String NativeFileName(const String& AEngineName) { return PathsNativeComponent(AEngineName); }

String ExpandFileName(const String& AName)
{
  String Native;
  // paAny lets a name outside the permitted folders be expanded as well; an empty result means the
  // name could not be resolved.
  if (!TryResolvePath(AName, Native, paAny))
    return String();
  return NativeToEngineName(Native);
}

String GetCurrentDir()
{
  char Buffer[PATH_MAX + 1];
  const char* Cwd = getcwd(Buffer, sizeof(Buffer));
  return Cwd ? NativeToEngineName(Cwd) : String();
}

bool SetCurrentDir(const String& AName)
{
  String Native;
  // This changes the folder of the whole process, but not how relative names resolve:
  // TryResolvePath puts those under the program folder.
  return TryResolvePath(AName, Native, paAny) && chdir(Native.c_str()) == 0;
}

namespace {
std::atomic<Cardinal> PathsChangeCount{0};
}  // namespace

// Raised by each call that invalidates indexes, even when none was cached. Compare it with an
// earlier value for a difference, not for greater, since it can wrap around.
Cardinal FolderChangeCount()
{
  return PathsChangeCount.load();
}

void InvalidateFolderIndex(const String& ANativeFolder)
{
  ++PathsChangeCount;
  // The cache is keyed by normal paths, so "/game/data/" must become "/game/data" to match its
  // entry.
  const String Folder = PathsNormalNative(ANativeFolder);
  std::lock_guard<std::mutex> Guard(PathsIndexLock);
  PathsIndexCache.erase(Folder);
}

void InvalidateFolderIndexOf(const String& ANativePath)
{
  // The name of an entry is held in the index of its parent folder, so that is the one dropped.
  InvalidateFolderIndex(PathsParentOf(PathsNormalNative(ANativePath)));
}

void InvalidateFolderIndexTree(const String& ANativeFolder)
{
  ++PathsChangeCount;
  const String Folder = PathsNormalNative(ANativeFolder);
  std::lock_guard<std::mutex> Guard(PathsIndexLock);
  for (auto It = PathsIndexCache.begin(); It != PathsIndexCache.end();) {
    // Matches the folder itself and those below it, but not a neighbour such as "/game/data2" for
    // "/game/data". erase returns the next entry, which keeps the loop valid.
    if (PathsIsWithin(It->first, Folder))
      It = PathsIndexCache.erase(It);
    else
      ++It;
  }
}
