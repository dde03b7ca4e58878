/*
 * Builds the paths of the profiles folder and of per-user file copies, and sweeps a folder tree
 * for half-written saves that no writer holds any more.
 */
#include "game/project/profile_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "qvrbase/core/debug_log.h"

#include "qvrbase/core/platform_routines.h"
#include "rtl/file_names.h"

String ProfilesFolder(bool ASaveToGameRoot)
{
  return ASaveToGameRoot ? String(".\\data\\profiles\\") : GetGameSaveFolder() + "profiles\\";
}

String PerUserFileName(const String& AName)
{
  const String Name = ExtractFileName(AName);
  // Names such as "." and ".." are refused, since they would lead to the save folder itself or its
  // parent.
  if (Name.find_first_not_of('.') == String::npos)
    return String();
  return GetGameSaveFolder() + Name;
}

Integer RemoveStaleSavingFiles(const String& ANativeFolder, Integer ADepth)
{
  namespace fs = std::filesystem;
  std::error_code E;
  Integer Removed = 0;
  const auto Now = fs::file_time_type::clock::now();
  for (fs::directory_iterator It(ANativeFolder, E), End; !E && It != End; It.increment(E)) {
    const fs::path Path = It->path();
    // Links to folders are not entered, which keeps the sweep inside the given tree and free of
    // loops.
    if (It->is_directory(E) && !It->is_symlink(E)) {
      if (ADepth > 0)
        Removed += RemoveStaleSavingFiles(Path.string(), ADepth - 1);
      continue;
    }
    const String Name = Path.filename().string();
    const size_t Suffix = String(cSavingSuffix).size();
    if (!It->is_regular_file(E) || Name.size() <= Suffix || Name.compare(Name.size() - Suffix, Suffix, cSavingSuffix) != 0)
      continue;
    const auto Changed = fs::last_write_time(Path, E);
    // A file with a time in the future has a negative age and stays.
    if (E || Now - Changed < std::chrono::seconds(cSavingStaleSeconds))
      continue;
    // Why the lock: a save being written holds it, however long its disk takes.
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (Fd < 0)
      continue;
    // LOCK_NB makes a held lock fail at once instead of waiting; the lock taken here lasts until
    // the close below, past the removal.
    if (::flock(Fd, LOCK_EX | LOCK_NB) == 0 && fs::remove(Path, E) && !E) {
      DebugLog("A half-written save that a stopped save left removed: " + Path.string());
      ++Removed;
    }
    ::close(Fd);
  }
  return Removed;
}
